#include "BundleCopy.h"
#include "FolderState.h"
#include "ToolRun.h"

#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

// A fault anywhere in the process (here in the plug-in's module, inside the system's loader, as
// JUCE's VST3 hosting loads it) removes the new files and ends the built vessane-host by the
// fault's own signal, on whichever thread meets it, with whatever stack that thread has left: the
// old files stay as they were. Where the tool was started to ignore or to hold blocked a fault
// signal, a fault of its own ends it all the same (the system would not let it go on), and the new
// files are removed first.
TEST (HostTool, AFaultWhileTheModuleLoadsRemovesTheNewFilesAndEndsTheToolByItsSignal)
{
    struct Case
    {
        const char* fault;  // as the faulting module reads it (tests/host/fault/FaultingModule.cpp)
        int signal;
        std::vector<int> ignored = {}, blocked = {};
    };

    const Case cases[] = {
        { "segv", SIGSEGV },
        { "bus", SIGBUS },
        { "ill", SIGILL },
        { "fpe", SIGFPE },
        { "abort", SIGABRT },
#if defined (__x86_64__) || defined (__i386__) || defined (__aarch64__)
        { "trap", SIGTRAP },
#endif
        { "sys", SIGSYS },
        { "stack", SIGSEGV },
        { "thread-stack", SIGSEGV },
        { "segv", SIGSEGV, { SIGSEGV } },
        { "bus", SIGBUS, {}, { SIGBUS } },
        { "abort", SIGABRT, { SIGABRT } },
    };

    BundleCopy copy { "vessane-tool-fault" };
    ASSERT_TRUE (copy.isValid());
    std::error_code copied;
    std::filesystem::copy_file (VESSANE_FAULTING_MODULE, copy.module, std::filesystem::copy_options::overwrite_existing, copied);
    ASSERT_FALSE (copied) << copied.message();

    // the runs go side by side, each in a folder of its own with its old outputs in place
    std::vector<std::unique_ptr<subprocess::Process>> runs;
    const auto folderOf = [&copy] (size_t index) { return copy.folder + "/" + std::to_string (index); };

    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& c = cases[index];
        const auto folder = folderOf (index);
        ASSERT_EQ (mkdir (folder.c_str(), 0755), 0);
        std::ofstream (folder + "/out.wav") << "old";
        std::ofstream (folder + "/s.bin") << "old";

        auto options = toolRun ({ "--plugin", copy.bundle, "--render", folder + "/out.wav", "--tail", "0", "--save-state", folder + "/s.bin" });
        options.environment = { std::string ("VESSANE_TEST_FAULT=") + c.fault };
        options.ignoredSignals = c.ignored;
        options.blockedSignals = c.blocked;
        // the stack a recursion exhausts, whatever the tests run with (with no limit, it would take
        // memory until it met another mapping)
        options.maxStackBytes = 8 * 1024 * 1024;
        runs.push_back (std::make_unique<subprocess::Process> (options));
    }

    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (std::string (c.fault) + (c.ignored.empty() ? "" : ", ignored at start") + (c.blocked.empty() ? "" : ", blocked at start"));
        const auto run = runs[index]->finish();
        const auto folder = folderOf (index);

        EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
        EXPECT_EQ (run.ending.value, c.signal) << run.ending;
        EXPECT_EQ (namesIn (folder), (std::vector<std::string> { "out.wav", "s.bin" }));
        EXPECT_EQ (bytesOf (folder + "/out.wav"), "old");
        EXPECT_EQ (bytesOf (folder + "/s.bin"), "old");
    }
}
