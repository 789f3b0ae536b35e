#include "BundleCopy.h"
#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

// What the built vessane-host says when the system refuses it something it needs: a module that
// does not load, descriptors or memory that run out. Each case runs in a scratch folder of its own.
namespace
{
// The same run in a mount namespace of its own, where `folder` is mounted again with noexec: no
// file of it may be mapped as a program.
subprocess::Options onANoexecMount (const std::string& folder, subprocess::Options options)
{
    options.command.insert (options.command.begin(),
                            { "unshare", "-m", "/bin/sh", "-c",
                              "mount --make-rprivate / && mount --bind \"$1\" \"$1\" && mount -o remount,bind,noexec \"$1\" && shift && exec \"$@\"",
                              "sh", folder });
    return options;
}
} // namespace

// Where the module of a bundle does not load, the tool says why as the system does, not that it
// found no plug-in: a library the module needs is missing, the module lies on a file system that
// maps no programs, or descriptors run out before the module can be opened.
TEST (HostTool, AModuleThatDoesNotLoadIsReportedWithTheSystemsReason)
{
    const auto notLoaded = [] (const BundleCopy& copy) { return "vessane-host: cannot load " + copy.bundle + ": its module " + copy.module; };

    {
        SCOPED_TRACE ("a library it needs is missing");
        const BundleCopy copy { "vessane-tool-limits" };
        ASSERT_TRUE (copy.isValid());
        subprocess::Options patch;
        patch.command = { "patchelf", "--add-needed", "libvessane-missing.so.1", copy.module };
        const auto patched = subprocess::run (patch);
        ASSERT_EQ (patched.ending, 0) << patched.describe();

        const auto run = subprocess::run (toolRun ({ "--plugin", copy.bundle, "--save-state", copy.folder + "/s.bin" }));
        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, notLoaded (copy) + " does not load: libvessane-missing.so.1: cannot open shared object file: No such file or directory\n");
        EXPECT_EQ (namesIn (copy.folder), std::vector<std::string> { juce::File (copy.bundle).getFileName().toStdString() });
    }

    {
        SCOPED_TRACE ("a file system that maps no programs");
        const BundleCopy copy { "vessane-tool-limits" };
        ASSERT_TRUE (copy.isValid());

        if (const auto why = whyNoBindMount())
        {
            std::cout << "[ SKIPPED  ] a noexec mount: " << *why << std::endl;
        }
        else
        {
            const auto run = subprocess::run (onANoexecMount (copy.folder, toolRun ({ "--plugin", copy.bundle, "--save-state", copy.folder + "/s.bin" })));
            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_TRUE (startsWith (run.err, notLoaded (copy) + " does not load: ")) << run.err;
            EXPECT_NE (run.err.find ("failed to map segment from shared object"), std::string::npos) << run.err;
        }
    }

    {
        // With few descriptors, a run fails part of the way: where it fails at the module, the
        // reason is that no more files can be opened. Every run either writes or says why.
        SCOPED_TRACE ("descriptors that run out");
        const BundleCopy copy { "vessane-tool-limits" };
        ASSERT_TRUE (copy.isValid());
        bool metAtTheModule = false;

        for (rlim_t descriptors = 4; descriptors <= 24; ++descriptors)
        {
            SCOPED_TRACE ("ulimit -n " + std::to_string (descriptors));
            auto options = toolRun ({ "--plugin", copy.bundle, "--save-state", copy.folder + "/s.bin" });
            options.maxOpenFiles = descriptors;
            const auto run = subprocess::run (options);

            // (at the least, the system's loader of programs may find no descriptor for a library)
            EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::exited) << run.describe();

            // a failure says what failed it: never that no plug-in was found, nor that a folder moved
            if (run.ending == 1)
                EXPECT_NE (run.err.find (systemReason (EMFILE)), std::string::npos) << run.err;

            metAtTheModule = metAtTheModule || run.err == notLoaded (copy) + " cannot be opened: " + systemReason (EMFILE) + "\n";
        }

        EXPECT_TRUE (metAtTheModule) << "no limit met the module's opening";
    }
}

// A module cut short (a copy that failed part of the way), anywhere from a few kilobytes to a byte
// before the end of the last bytes the loader maps from it, is refused before it is loaded, with
// the reason and exit status 1: the loader would fault inside dlopen. No new file is left, and the
// old files stay as they were.
TEST (HostTool, AModuleCutShortIsRefusedBeforeItIsLoaded)
{
    const struct
    {
        const char* name;
        std::uint64_t (*cutAt) (std::uint64_t segmentsEnd);
    } cuts[] = {
        { "at 4 KB", [] (std::uint64_t) -> std::uint64_t { return 4096; } },
        { "a byte before the end of its loadable segments", [] (std::uint64_t end) { return end - 1; } },
    };

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.name);
        const BundleCopy copy { "vessane-tool-limits" };
        ASSERT_TRUE (copy.isValid());

        // where the module's loadable segments end, by its own headers (the build's: whole, of the
        // tool's class)
        const auto module = bytesOf (copy.module);
        ElfW (Ehdr) header {};
        ASSERT_GE (module.size(), sizeof (header));
        std::memcpy (&header, module.data(), sizeof (header));
        std::uint64_t segmentsEnd = 0;

        for (size_t index = 0; index < header.e_phnum; ++index)
        {
            ElfW (Phdr) segment {};
            ASSERT_LE (header.e_phoff + (index + 1) * sizeof (segment), module.size());
            std::memcpy (&segment, module.data() + header.e_phoff + index * sizeof (segment), sizeof (segment));

            if (segment.p_type == PT_LOAD)
                segmentsEnd = std::max<std::uint64_t> (segmentsEnd, segment.p_offset + segment.p_filesz);
        }

        const auto cutAt = cut.cutAt (segmentsEnd);
        ASSERT_LT (cutAt, segmentsEnd);
        ASSERT_EQ (truncate (copy.module.c_str(), (off_t) cutAt), 0) << systemReason (errno);
        std::ofstream (copy.folder + "/out.wav") << "old";
        std::ofstream (copy.folder + "/s.bin") << "old";

        const auto run = subprocess::run (toolRun ({ "--plugin", copy.bundle, "--render", copy.folder + "/out.wav", "--tail", "0",
                                                     "--save-state", copy.folder + "/s.bin" }));
        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, "vessane-host: cannot load " + copy.bundle + ": its module " + copy.module + " is cut short: it holds "
                                + std::to_string (cutAt) + " bytes, but its loadable segments reach to byte " + std::to_string (segmentsEnd) + "\n");
        EXPECT_EQ (namesIn (copy.folder), (std::vector<std::string> { juce::File (copy.bundle).getFileName().toStdString(), "out.wav", "s.bin" }));
        EXPECT_EQ (bytesOf (copy.folder + "/out.wav"), "old");
        EXPECT_EQ (bytesOf (copy.folder + "/s.bin"), "old");
    }
}

// A small stack (`ulimit -s 64`; the C library gives each thread it starts a stack of that size
// too) is enough for a run that reads a MIDI file or a host state: nothing the tool reads is held on
// the stack. (Below about 20 KB the framework itself cannot start: its initialiser overflows the
// first thread's stack.)
TEST (HostTool, ReadsItsInputsWithASmallStack)
{
    ScratchFolder scratch { "vessane-tool-limits" };
    ASSERT_TRUE (scratch.isValid());
    const auto folder = scratch.get().getFullPathName().toStdString();
    std::ofstream (folder + "/in.mid") << oneNoteMidiFile();
    const auto saved = subprocess::run (toolRun ({ "--save-state", folder + "/in.bin" }));
    ASSERT_EQ (saved.ending, 0) << saved.describe();

    for (const auto& [input, output] : { std::pair<std::vector<std::string>, Output> { { "--midi", folder + "/in.mid" }, outputs[0] },
                                         { { "--load-state", folder + "/in.bin" }, outputs[1] } })
    {
        SCOPED_TRACE (input[0]);
        auto arguments = output.arguments (folder + "/out");
        arguments.insert (arguments.end(), input.begin(), input.end());
        auto options = toolRun (arguments);
        options.maxStackBytes = 64 * 1024;

        const auto run = subprocess::run (options);
        EXPECT_EQ (run.ending, 0) << run.describe();
        EXPECT_TRUE (startsWith (bytesOf (folder + "/out"), output.magic));
    }
}

// Memory that runs out at any point of a run (a limit on the address space, swept from where the
// system cannot start the tool to where it runs through) ends the tool with a status and the
// reason, never by a signal: no new file is left, and the old files stay as they were. (Where the
// plug-in's own message thread cannot be started, its framework waits ten seconds for it before it
// goes on: the runs go side by side, each in a folder of its own.)
TEST (HostTool, MemoryThatRunsOutLeavesTheOldFilesAndNoNewOne)
{
    ScratchFolder scratch { "vessane-tool-limits" };
    ASSERT_TRUE (scratch.isValid());
    const auto root = scratch.get().getFullPathName().toStdString();
    std::ofstream (root + "/in.mid") << oneNoteMidiFile();

    struct Run
    {
        rlim_t megabytes;
        std::string folder;
        std::unique_ptr<subprocess::Process> tool;
    };

    std::vector<Run> runs;

    for (rlim_t megabytes = 8; megabytes <= 96; megabytes += 2)
    {
        const auto folder = root + "/" + std::to_string (megabytes);
        ASSERT_EQ (mkdir (folder.c_str(), 0755), 0);
        std::ofstream (folder + "/out.wav") << "old";
        std::ofstream (folder + "/s.bin") << "old";
        auto options = toolRun ({ "--midi", root + "/in.mid", "--render", folder + "/out.wav", "--tail", "0.1", "--save-state", folder + "/s.bin" });
        options.maxAddressSpaceBytes = megabytes * 1024 * 1024;
        options.deadline = std::chrono::minutes (10);  // twenty seconds of those waits, side by side on a busy machine
        runs.push_back ({ megabytes, folder, std::make_unique<subprocess::Process> (options) });
    }

    bool failedForWantOfMemory = false, wrote = false;

    for (auto& run : runs)
    {
        SCOPED_TRACE ("ulimit -v " + std::to_string (run.megabytes * 1024));
        const auto result = run.tool->finish();

        ASSERT_EQ (result.ending.kind, subprocess::Ending::Kind::exited) << result.describe();
        EXPECT_EQ (namesIn (run.folder), (std::vector<std::string> { "out.wav", "s.bin" }));

        if (result.ending == 0)
        {
            wrote = true;
            EXPECT_TRUE (startsWith (bytesOf (run.folder + "/out.wav"), "RIFF"));
            EXPECT_TRUE (startsWith (bytesOf (run.folder + "/s.bin"), "VC2!"));
            continue;
        }

        EXPECT_EQ (bytesOf (run.folder + "/out.wav"), "old");
        EXPECT_EQ (bytesOf (run.folder + "/s.bin"), "old");
        failedForWantOfMemory = failedForWantOfMemory || result.err == "vessane-host: out of memory: an allocation failed\n";
    }

    EXPECT_TRUE (failedForWantOfMemory) << "no limit ran out of memory part of the way";
    EXPECT_TRUE (wrote) << "no limit let the run through";
}
