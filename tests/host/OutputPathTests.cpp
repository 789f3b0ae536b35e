#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// What the built vessane-host does with the paths it writes (--render's WAV, --save-state's host
// state): only a regular file is written, a link to one stays a link, and what is there is replaced
// only by a complete new file. Each case makes its paths in a scratch folder of its own.
namespace
{
//==================================================================================================
// A path the tool refuses: what makes it, and what the refusal says after "cannot write <path>: ".
struct RefusedPath
{
    const char* name;
    const char* reason;
    bool mayBeUnavailable;  // the test is skipped when this system does not let it be made
    // makes the path to write in `folder` and anything it leads to; the system's reason when that fails
    std::string (*make) (const std::string& folder, std::string& path);
};

std::string failure (int result)
{
    return result == 0 ? std::string() : systemReason (errno);
}

const RefusedPath refusedPaths[] = {
    { "NamedPipe", "it is a named pipe (FIFO), not a regular file", false,
      [] (const std::string& folder, std::string& path) { path = folder + "/out"; return failure (mkfifo (path.c_str(), 0644)); } },
    { "EmptyFolder", "it is a folder, not a regular file", false,
      [] (const std::string& folder, std::string& path) { path = folder + "/out"; return failure (mkdir (path.c_str(), 0755)); } },
    { "Socket", "it is a socket, not a regular file", false,
      [] (const std::string& folder, std::string& path)
      {
          path = folder + "/out";
          sockaddr_un address {};
          address.sun_family = AF_UNIX;

          if (path.size() >= sizeof (address.sun_path))
              return std::string ("the path is too long for a socket");

          std::strcpy (address.sun_path, path.c_str());
          const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
          const auto made = failure (fd < 0 ? -1 : bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)));
          close (fd);
          return made;
      } },
    // the numbers of the null device: were it ever opened, what is written would go nowhere
    { "CharacterDevice", "it is a character device, not a regular file", true,
      [] (const std::string& folder, std::string& path)
      {
          path = folder + "/out";
          return failure (mknod (path.c_str(), S_IFCHR | 0644, makedev (1, 3)));
      } },
    { "DanglingLink", "it is a symbolic link to absent.wav, which leads to nothing; a dangling link is not followed", false,
      [] (const std::string& folder, std::string& path) { path = folder + "/out"; return failure (symlink ("absent.wav", path.c_str())); } },
    // a chain of links is followed to its end
    { "LinksToANamedPipe", "it is a symbolic link to hop, which leads to a named pipe (FIFO), not a regular file", false,
      [] (const std::string& folder, std::string& path)
      {
          path = folder + "/out";
          return failure (mkfifo ((folder + "/pipe").c_str(), 0644) | symlink ("pipe", (folder + "/hop").c_str())
                          | symlink ("hop", path.c_str()));
      } },
    { "MissingFolder", "/absent does not exist", false,
      [] (const std::string& folder, std::string& path) { path = folder + "/absent/out"; return std::string(); } },
    // the framework's paths drop the "/": without a look at the text, these would make or replace
    // "out"
    { "TrailingSlashOnAFile", "a path that ends in \"/\" names a folder, not a file", false,
      [] (const std::string& folder, std::string& path)
      {
          path = folder + "/out/";
          std::ofstream (folder + "/out") << "old";
          return std::string();
      } },
    { "TrailingSlashOnNothing", "a path that ends in \"/\" names a folder, not a file", false,
      [] (const std::string& folder, std::string& path) { path = folder + "/out/"; return std::string(); } },
};

void PrintTo (const RefusedPath& refused, std::ostream* os)
{
    *os << refused.name;
}

// Removes what is at the path, unless it is a folder, before the scratch folder goes: JUCE's
// File::deleteRecursively takes a socket for a folder (it tests the bit of S_IFDIR, which S_IFSOCK
// holds too), fails to remove it, and so leaves the scratch folder behind.
struct RemovedFirst
{
    const std::string& path;

    ~RemovedFirst()
    {
        struct stat info {};

        if (! path.empty() && lstat (path.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode))
            unlink (path.c_str());
    }
};

class RefusedOutputPath : public testing::TestWithParam<RefusedPath>
{
};

TEST_P (RefusedOutputPath, IsLeftAsItWasWithTheReason)
{
    const auto& refused = GetParam();

    for (const auto& output : outputs)
    {
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        std::string path;
        const RemovedFirst removedFirst { path };

        if (const auto problem = refused.make (folder, path); ! problem.empty())
        {
            if (refused.mayBeUnavailable)
                GTEST_SKIP() << "this system does not let a test make one in its scratch folder: " << problem;

            FAIL() << "cannot make it: " << problem;
        }

        const auto before = stateOfFolder (folder);
        const auto run = subprocess::run (toolRun (output.arguments (path)));

        EXPECT_EQ (run.ending, 1) << output.name << ": " << run.err;
        EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + path + ": ")) << output.name << ": " << run.err;
        EXPECT_NE (run.err.find (refused.reason), std::string::npos) << output.name << ": " << run.err;
        EXPECT_EQ (stateOfFolder (folder), before) << output.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, RefusedOutputPath, testing::ValuesIn (refusedPaths),
                          [] (const testing::TestParamInfo<RefusedPath>& info) { return std::string (info.param.name); });
} // namespace

//==================================================================================================
TEST (OutputPath, ARegularFileIsReplacedWithItsPermissionsAndALinkToOneStaysALink)
{
    // The bits 0606 are ones the tool's umask (027) would narrow: they are kept all the same. A
    // new file gets what a new file gets under that umask.
    struct Case
    {
        const char* name;
        const char* path;     // in the scratch folder: what the tool is given
        const char* written;  // the regular file written
        bool existing;
        mode_t mode;          // its permission bits afterwards
    };

    const Case cases[] = {
        { "a regular file", "out", "out", true, 0606 },
        { "a link to a link to a file in another folder", "out", "sub/real", true, 0606 },
        { "a new file", "out", "out", false, 0640 },
    };

    for (const auto& output : outputs)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (output.name) + ", " + c.name);
            ScratchFolder scratch { "vessane-output-path" };
            ASSERT_TRUE (scratch.isValid());
            const auto folder = scratch.get().getFullPathName().toStdString();
            const auto path = folder + "/" + c.path;
            const auto written = folder + "/" + c.written;

            if (c.existing)
            {
                ASSERT_EQ (mkdir ((folder + "/sub").c_str(), 0755), 0);
                std::ofstream (written) << "old";
                ASSERT_EQ (chmod (written.c_str(), c.mode), 0);
            }

            if (path != written)
                ASSERT_EQ (symlink ("sub/hop", path.c_str()) | symlink ("real", (folder + "/sub/hop").c_str()), 0);

            const auto linksBefore = path != written ? stateOf (path) + stateOf (folder + "/sub/hop") : std::string();
            const auto run = subprocess::run (toolRun (output.arguments (path)));
            ASSERT_EQ (run.ending, 0) << run.err;

            struct stat info {};
            ASSERT_EQ (lstat (written.c_str(), &info), 0);
            EXPECT_TRUE (S_ISREG (info.st_mode));
            EXPECT_EQ (info.st_mode & 07777, c.mode) << std::oct << (info.st_mode & 07777);
            const auto bytes = bytesOf (written);
            EXPECT_TRUE (startsWith (bytes, output.magic)) << bytes.substr (0, 16);
            EXPECT_GT (bytes.size(), 1000u);

            if (path != written)
                EXPECT_EQ (stateOf (path) + stateOf (folder + "/sub/hop"), linksBefore);

            // nothing else left in either folder
            EXPECT_EQ (namesIn (folder), (c.existing ? std::vector<std::string> { "out", "sub" } : std::vector<std::string> { "out" }));

            if (c.existing)
                EXPECT_EQ (namesIn (folder + "/sub"), (path != written ? std::vector<std::string> { "hop", "real" }
                                                                       : std::vector<std::string>()));
        }
    }
}

TEST (OutputPath, AWriteThatFailsLeavesWhatWasThere)
{
    // A kilobyte is less than any WAV or state the tool writes: the write fails with EFBIG part of
    // the way. The tool starts with SIGXFSZ at its default action, which would end it there: it
    // ignores the signal itself, so that the failure takes its own path.
    const auto fileTooLarge = systemReason (EFBIG);

    for (const auto& output : outputs)
    {
        for (const bool existing : { true, false })
        {
            SCOPED_TRACE (std::string (output.name) + (existing ? ", over an old file" : ", at a new path"));
            ScratchFolder scratch { "vessane-output-path" };
            ASSERT_TRUE (scratch.isValid());
            const auto folder = scratch.get().getFullPathName().toStdString();
            const auto path = folder + "/out";

            if (existing)
            {
                std::ofstream (path) << std::string (2000, 'o');
                ASSERT_EQ (chmod (path.c_str(), 0640), 0);
            }

            const auto before = stateOfFolder (folder);
            const auto run = subprocess::run (toolRun (output.arguments (path), 1024));

            EXPECT_EQ (run.ending, 1) << run.err;
            EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + path + ": " + fileTooLarge)) << run.err;
            EXPECT_EQ (stateOfFolder (folder), before);
        }
    }
}

// The path is looked at again just before the new file is put in place: what has appeared at it
// while the render ran (from the moment the new file appears beside it, ten minutes of sound being
// rendered) is left as it is. A named pipe is no file to replace; a file made at a name that was
// free when the tool started is not replaced either (another program's).
TEST (OutputPath, WhatAppearsAtThePathWhileTheRenderRunsIsLeftAlone)
{
    struct Case
    {
        const char* name;
        std::string (*make) (const std::string& path);  // the system's reason where it fails
        std::string reason;                              // after "cannot write <path>: "
    };

    const Case cases[] = {
        { "a named pipe", [] (const std::string& path) { return mkfifo (path.c_str(), 0644) == 0 ? std::string() : systemReason (errno); },
          "@ has become a named pipe (FIFO) while it was being written" },
        { "a file", [] (const std::string& path) { std::ofstream (path) << "another program's"; return std::string(); },
          "a file has appeared at its name since the tool started (" + systemReason (EEXIST) + "); it is left as it is" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        const auto path = folder + "/out.wav";

        subprocess::Process tool (toolRun ({ "--render", path, "--tail", "600" }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (namesIn (folder).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        ASSERT_EQ (namesIn (folder).size(), 1u) << "no new file appeared while the tool rendered";
        ASSERT_EQ (c.make (path), "") << "the render ended before the path changed";
        const auto appeared = stateOf (path);

        const auto run = tool.finish();
        auto reason = c.reason;

        if (const auto at = reason.find ('@'); at != std::string::npos)
            reason.replace (at, 1, path);

        EXPECT_EQ (run.ending, 1) << run.err;
        EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + path + ": " + reason)) << run.err;
        EXPECT_EQ (namesIn (folder), std::vector<std::string> { "out.wav" });
        // a WAV of ten minutes put over it would make a message of a few hundred megabytes
        const auto now = stateOf (path);
        EXPECT_TRUE (now == appeared) << "out.wav is now: " << now.substr (0, 200) << "...";
    }
}

//==================================================================================================
namespace
{
// A render of ten minutes of sound (a few seconds' work), or of as many seconds as given, over an
// old file in a scratch folder, started with these options; `started` returns once its new file
// has appeared beside the old.
struct LongRender
{
    explicit LongRender (subprocess::Options options = toolRun ({}), const char* seconds = "600")
    {
        if (! scratch.isValid())
            return;

        folder = scratch.get().getFullPathName().toStdString();
        path = folder + "/out.wav";
        std::ofstream (path) << "old";
        before = stateOfFolder (folder);
        options.command = toolRun ({ "--render", path, "--tail", seconds }).command;
        tool = std::make_unique<subprocess::Process> (options);
    }

    bool started() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (namesIn (folder).size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        return namesIn (folder).size() == 2;
    }

    // Waits for the tool to end: by `signal`, leaving the folder as it was before it started.
    void expectEndedBy (int signal) const
    {
        const auto run = tool->finish();
        EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
        EXPECT_EQ (run.ending.value, signal) << run.ending;
        EXPECT_EQ (stateOfFolder (folder), before);
    }

    ScratchFolder scratch { "vessane-output-path" };
    std::string folder, path, before;
    std::unique_ptr<subprocess::Process> tool;
};
} // namespace

// Every signal whose default action ends a process, and that a process can catch, removes the new
// file and ends the tool as the signal does. (SIGSEGV, SIGBUS and the like come here from outside,
// as `kill` sends them; a fault the tool meets itself is HostToolFaultTests.cpp's.) So does one sent
// to the thread that renders alone.
TEST (OutputPath, AnInterruptedRenderLeavesWhatWasThereAndEndsAsTheSignalDoes)
{
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                               SIGPIPE, SIGIO, SIGPWR, SIGSTKFLT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS,
                               SIGRTMIN, SIGRTMAX })
    {
        SCOPED_TRACE (subprocess::Ending::nameOfSignal (signal));
        LongRender render;
        ASSERT_TRUE (render.scratch.isValid());
        ASSERT_TRUE (render.started()) << "no new file appeared while the tool rendered";
        ASSERT_TRUE (render.tool->sendSignal (signal));
        render.expectEndedBy (signal);
    }

    // a signal sent to the tool's first thread alone, where the render runs
    for (const auto signal : { SIGTERM, SIGSEGV, SIGUSR1, SIGPIPE, SIGXFSZ })
    {
        SCOPED_TRACE (subprocess::Ending::nameOfSignal (signal) + " to the first thread");
        LongRender render;
        ASSERT_TRUE (render.scratch.isValid());
        ASSERT_TRUE (render.started()) << "no new file appeared while the tool rendered";
        ASSERT_TRUE (render.tool->sendSignalToItsFirstThread (signal));
        render.expectEndedBy (signal);
    }
}

// A limit on CPU time, set as `ulimit -t` sets it (the system sends SIGKILL at its hard limit, which
// no process can catch), ends the tool by SIGXCPU part of the way through the render: the tool
// asks for that signal before the hard limit (a second of CPU time is the least that limit takes). A signal the tool was started to ignore (as
// nohup starts it), or to hold blocked, stays so.
TEST (OutputPath, ACpuTimeLimitLeavesWhatWasThereAndAnIgnoredSignalIsIgnored)
{
    {
        // fifty minutes of sound, far more work than a second of CPU time on any machine
        auto options = toolRun ({});
        options.maxCpuSeconds = 1;
        LongRender render (options, "3000");
        ASSERT_TRUE (render.scratch.isValid());
        EXPECT_TRUE (render.started()) << "the limit came before the render";
        render.expectEndedBy (SIGXCPU);
    }

    {
        // (a fault signal too, sent from outside: one the tool meets itself ends it all the same,
        // HostToolFaultTests.cpp)
        auto options = toolRun ({});
        options.ignoredSignals = { SIGHUP, SIGQUIT, SIGSEGV };
        options.blockedSignals = { SIGUSR1, SIGBUS };
        LongRender render (options);
        ASSERT_TRUE (render.scratch.isValid());
        ASSERT_TRUE (render.started()) << "no new file appeared while the tool rendered";

        for (const auto signal : { SIGHUP, SIGQUIT, SIGUSR1, SIGSEGV, SIGBUS })
            ASSERT_TRUE (render.tool->sendSignal (signal)) << subprocess::Ending::nameOfSignal (signal);

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        ASSERT_EQ (namesIn (render.folder).size(), 2u) << "the render went on";
        ASSERT_TRUE (render.tool->sendSignal (SIGTERM));
        render.expectEndedBy (SIGTERM);
    }
}

// The new file is made, renamed and removed in the folder that was checked, held open: a folder
// renamed, or replaced by a link to another, while the render runs is not written in, and no new
// file is left anywhere, whether the render ends or a signal ends it.
TEST (OutputPath, AFolderMovedOrReplacedWhileTheRenderRunsGetsNoFileAndKeepsNoNewFile)
{
    struct Case
    {
        const char* name;
        bool byALink;       // "out" becomes a link to another folder, "elsewhere"
        bool bySignal;      // SIGTERM ends the render, else it runs to its end
    };

    const Case cases[] = {
        { "renamed, the render ends", false, false },
        { "renamed, SIGTERM", false, true },
        { "replaced by a link to another folder, the render ends", true, false },
        { "replaced by a link to another folder, SIGTERM", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        ASSERT_EQ (mkdir ((folder + "/out").c_str(), 0755) | mkdir ((folder + "/elsewhere").c_str(), 0755), 0);
        std::ofstream (folder + "/out/o.wav") << "old";

        // by a path relative to the scratch folder, where the tool runs
        auto options = toolRun ({ "--render", "out/o.wav", "--tail", "600" });
        options.workingFolder = folder;
        subprocess::Process tool (options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (namesIn (folder + "/out").size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        ASSERT_EQ (namesIn (folder + "/out").size(), 2u) << "no new file appeared while the tool rendered";
        ASSERT_EQ (rename ((folder + "/out").c_str(), (folder + "/moved").c_str()), 0) << systemReason (errno);

        if (c.byALink)
            ASSERT_EQ (symlink ("elsewhere", (folder + "/out").c_str()), 0) << systemReason (errno);

        if (c.bySignal)
            ASSERT_TRUE (tool.sendSignal (SIGTERM));

        const auto run = tool.finish();

        if (c.bySignal)
        {
            EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
            EXPECT_EQ (run.ending.value, SIGTERM) << run.ending;
        }
        else
        {
            EXPECT_EQ (run.ending, 1) << run.err;
            EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write out/o.wav: the path no longer leads where it led when the tool started"))
                << run.err;
        }

        // the old file in the moved folder, nothing new in either folder: the new file gone
        EXPECT_EQ (namesIn (folder + "/moved"), std::vector<std::string> { "o.wav" });
        EXPECT_EQ (bytesOf (folder + "/moved/o.wav"), "old");
        EXPECT_EQ (namesIn (folder + "/elsewhere"), std::vector<std::string>());
        const auto expected = c.byALink ? std::vector<std::string> { "elsewhere", "moved", "out" }
                                        : std::vector<std::string> { "elsewhere", "moved" };
        EXPECT_EQ (namesIn (folder), expected);
    }
}

// An output that is a file the tool reads, or the other output, is refused before anything is
// loaded: the file stays as it was. A state updated in place is what users do, and is written.
TEST (OutputPath, AFileTheToolReadsOrWritesBesidesIsRefusedButAStateIsUpdatedInPlace)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;  // "@" stands for the scratch folder
        const char* refused;                 // the path refused, or nothing when the run succeeds
        const char* reason;
    };

    const Case cases[] = {
        { "the MIDI file as the WAV", { "--midi", "@/in.mid", "--render", "@/in.mid" }, "@/in.mid", "it is the MIDI file that --midi reads" },
        { "a link to the MIDI file as the WAV", { "--midi", "@/link.mid", "--render", "@/in.mid" }, "@/in.mid", "it is the MIDI file that --midi reads" },
        { "a hard link of the MIDI file as the state", { "--midi", "@/in.mid", "--save-state", "@/hard.mid" }, "@/hard.mid", "it is the MIDI file that --midi reads" },
        { "the state read as the WAV", { "--load-state", "@/s.bin", "--render", "@/s.bin" }, "@/s.bin", "it is the state that --load-state reads" },
        { "both outputs at one new path, one through a link to its folder", { "--render", "@/x", "--save-state", "@/here/x" }, "@/here/x",
          "--render writes that file too" },
        { "both outputs at one file, one through a link", { "--render", "@/s.bin", "--save-state", "@/link.bin" }, "@/link.bin", "--render writes that file too" },
        { "the state updated in place", { "--load-state", "@/s.bin", "--set", "mainAir=0.25", "--save-state", "@/s.bin" }, nullptr, nullptr },
    };

    const auto in = [] (const std::string& text, const std::string& folder)
    {
        return text[0] == '@' ? folder + text.substr (1) : text;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();

        // a MIDI file and its links, a state of the tool's own and a link to it, and a link to the
        // folder itself
        const auto made = subprocess::run (toolRun ({ "--save-state", folder + "/s.bin" }));
        ASSERT_EQ (made.ending, 0) << made.err;
        std::ofstream (folder + "/in.mid") << "MThd";
        ASSERT_EQ (symlink ("in.mid", (folder + "/link.mid").c_str()) | link ((folder + "/in.mid").c_str(), (folder + "/hard.mid").c_str())
                       | symlink ("s.bin", (folder + "/link.bin").c_str()) | symlink (".", (folder + "/here").c_str()),
                   0);
        const auto before = stateOfFolder (folder);

        std::vector<std::string> arguments;

        for (const auto& argument : c.arguments)
            arguments.push_back (in (argument, folder));

        const auto run = subprocess::run (toolRun (arguments));

        if (c.refused != nullptr)
        {
            EXPECT_EQ (run.ending, 1) << run.err;
            EXPECT_EQ (run.err, "vessane-host: cannot write " + in (c.refused, folder) + ": " + c.reason + "\n");
            EXPECT_EQ (stateOfFolder (folder), before);
        }
        else
        {
            ASSERT_EQ (run.ending, 0) << run.err;
            const auto listed = subprocess::run (toolRun ({ "--load-state", folder + "/s.bin", "--params" }));
            EXPECT_NE (listed.out.find ("\tmainAir\tMain Air\t"), std::string::npos);
            EXPECT_NE (listed.out.find ("\t0.250000\t"), std::string::npos) << "the state holds the new value";
        }
    }
}

namespace
{
// Attributes of a file or folder (chattr's: append-only, immutable), set by the system's own call and
// cleared again when this goes, so that the scratch folder can be removed. `set` says whether this
// system let the test set them (root, on a file system that keeps them).
struct FileAttributes
{
    FileAttributes (const std::string& p, int f) : path (p), flags (f) { set = change (true); }
    ~FileAttributes() { if (set) change (false); }

    bool change (bool on) const
    {
        const auto fd = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int current = 0;
        const auto changed = fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &current) == 0
                             && (current = on ? current | flags : current & ~flags, ioctl (fd, FS_IOC_SETFLAGS, &current) == 0);

        if (fd >= 0)
            close (fd);

        return changed;
    }

    std::string path;
    int flags;
    bool set = false;
};
} // namespace

// What the rename of the new file over the old would not be allowed to do is refused before
// anything is rendered: replacing a file marked append-only or immutable, or one with a file system
// mounted on it, and renaming in a folder marked append-only.
TEST (OutputPath, AFileTheRenameMayNotReplaceIsRefusedBeforeAnythingIsRendered)
{
    struct Case
    {
        const char* name;
        const char* path;     // in the scratch folder, made with "old" in it where it is a file
        const char* marked;   // what is marked, or nothing for a file system mounted on the path
        int flags;
        std::string reason;
    };

    const Case cases[] = {
        { "an append-only file", "s.bin", "s.bin", FS_APPEND_FL, "it is marked append-only, and may not be replaced (" + systemReason (EPERM) + ")" },
        { "an immutable file", "s.bin", "s.bin", FS_IMMUTABLE_FL, "it is marked immutable, and may not be changed (" + systemReason (EPERM) + ")" },
        { "a file in an append-only folder", "shut/s.bin", "shut", FS_APPEND_FL,
          "cannot make a file in @/shut: it is marked append-only, so that nothing in it may be renamed (" + systemReason (EPERM) + ")" },
        { "a new file in an append-only folder", "shut/new.bin", "shut", FS_APPEND_FL,
          "cannot make a file in @/shut: it is marked append-only, so that nothing in it may be renamed (" + systemReason (EPERM) + ")" },
        { "a file with a file system mounted on it", "s.bin", nullptr, 0,
          "a file system is mounted on it, and it may not be replaced (" + systemReason (EBUSY) + ")" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        const auto path = folder + "/" + c.path;
        ASSERT_EQ (mkdir ((folder + "/shut").c_str(), 0755), 0);
        std::ofstream (folder + "/shut/s.bin") << "old";
        std::ofstream (folder + "/s.bin") << "old";
        std::ofstream (folder + "/other.bin") << "other";

        const FileAttributes marked (folder + "/" + (c.marked != nullptr ? c.marked : "other.bin"), c.flags);
        auto options = toolRun ({ "--render", folder + "/out.wav", "--tail", "0", "--save-state", path });

        const auto unavailable = c.marked == nullptr ? whyNoBindMount()
                               : marked.set ? std::nullopt
                                            : std::optional<std::string> ("this system does not let the test mark it (root, and a file system that keeps the marks)");

        if (unavailable)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << *unavailable << std::endl;
            continue;
        }

        if (c.marked == nullptr)
            options = withBindMount (folder + "/other.bin", path, options);

        const auto before = stateOfFolder (folder);
        const auto run = subprocess::run (options);
        auto reason = c.reason;

        if (const auto at = reason.find ('@'); at != std::string::npos)
            reason.replace (at, 1, folder);

        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, "vessane-host: cannot write " + path + ": " + reason + "\n");
        EXPECT_EQ (stateOfFolder (folder), before) << "nothing rendered, nothing written";
    }
}

// The folder of a new file must be one the user may write: checked before the render, so a state
// refused there costs no WAV. (Run as "nobody" when the tests run as root, who may write anywhere.)
TEST (OutputPath, AFolderTheUserMayNotWriteIsRefusedBeforeAnythingIsRendered)
{
    ScratchFolder scratch { "vessane-output-path" };
    ASSERT_TRUE (scratch.isValid());
    const auto folder = scratch.get().getFullPathName().toStdString();
    const auto readOnly = folder + "/ro";
    ASSERT_EQ (chmod (folder.c_str(), 0777) | mkdir (readOnly.c_str(), 0755), 0);
    // a file the user may write, in a folder the user may not: it cannot be replaced by a new one
    std::ofstream (readOnly + "/s.bin") << "old";
    ASSERT_EQ (chmod ((readOnly + "/s.bin").c_str(), 0666) | chmod (readOnly.c_str(), 0555), 0);
    const BundleCopy copy { "vessane-output-path" };

    const auto before = stateOfFolder (folder);

    for (const auto& saved : { readOnly + "/s.bin", readOnly + "/new.bin" })
    {
        const auto run = subprocess::run (asNobody (copy, toolRun ({ "--render", folder + "/out.wav", "--save-state", saved })));
        EXPECT_EQ (run.ending, 1) << run.err;
        EXPECT_EQ (run.err, "vessane-host: cannot write " + saved + ": cannot make a file in " + readOnly + ": " + systemReason (EACCES) + "\n");
        EXPECT_EQ (stateOfFolder (folder), before) << "nothing rendered, nothing written";
    }

    chmod (readOnly.c_str(), 0755);
}

// A folder the system makes no file in, though the user passes the check of its permission bits
// (root does, on /proc), is refused before anything is rendered: the new files are made before the
// plug-in is loaded.
TEST (OutputPath, AFolderTheSystemMakesNoFileInIsRefusedBeforeAnythingIsRendered)
{
    ScratchFolder scratch { "vessane-output-path" };
    ASSERT_TRUE (scratch.isValid());
    const auto folder = scratch.get().getFullPathName().toStdString();
    const auto saved = "/proc/vessane-host-" + std::to_string (getpid()) + ".bin";
    const auto before = stateOfFolder (folder);

    const auto run = subprocess::run (toolRun ({ "--render", folder + "/out.wav", "--tail", "0", "--save-state", saved }));
    EXPECT_EQ (run.ending, 1) << run.describe();
    EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + saved + ": cannot make a file in /proc: ")) << run.err;
    EXPECT_EQ (stateOfFolder (folder), before) << "nothing rendered, nothing written";
}

// Run as "nobody" where the tests run as root: a folder the user may make files in but not read
// is written in (its file system is synced, as the folder cannot be opened to be), and a folder
// made read-only while the render runs keeps the new files, each emptied and named, whether the
// render ends or SIGTERM ends it.
TEST (OutputPath, AFolderTheUserMayWriteButNotReadIsWrittenAndOneMadeReadOnlyKeepsAnEmptyNewFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can change the folder of another user's render";

    const BundleCopy copy { "vessane-output-path" };

    {
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        const auto unreadable = folder + "/unreadable";
        ASSERT_EQ (chmod (folder.c_str(), 0755) | mkdir (unreadable.c_str(), 0755) | chmod (unreadable.c_str(), 0333), 0);

        const auto run = subprocess::run (asNobody (copy, toolRun ({ "--render", unreadable + "/x.wav", "--tail", "0",
                                                               "--save-state", unreadable + "/s.bin" })));
        EXPECT_EQ (run.ending, 0) << run.describe();
        EXPECT_TRUE (startsWith (bytesOf (unreadable + "/x.wav"), "RIFF"));
        EXPECT_TRUE (startsWith (bytesOf (unreadable + "/s.bin"), "VC2!"));
        EXPECT_EQ (namesIn (unreadable), (std::vector<std::string> { "s.bin", "x.wav" }));
    }

    for (const bool bySignal : { false, true })
    {
        SCOPED_TRACE (bySignal ? "SIGTERM" : "the render ends");
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        const auto shut = folder + "/shut";
        ASSERT_EQ (chmod (folder.c_str(), 0755) | mkdir (shut.c_str(), 0755) | chmod (shut.c_str(), 0777), 0);

        subprocess::Process tool (asNobody (copy, toolRun ({ "--render", shut + "/x.wav", "--tail", "600", "--save-state", shut + "/s.bin" })));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (namesIn (shut).size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        ASSERT_EQ (namesIn (shut).size(), 2u) << "no new files appeared while the tool rendered";
        const auto newFiles = namesIn (shut);
        ASSERT_EQ (chmod (shut.c_str(), 0555), 0);

        if (bySignal)
            ASSERT_TRUE (tool.sendSignal (SIGTERM));

        const auto run = tool.finish();
        chmod (shut.c_str(), 0755);

        if (bySignal)
        {
            EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
            EXPECT_EQ (run.ending.value, SIGTERM) << run.ending;
        }
        else
        {
            // the WAV's new file first, then the state's: each named
            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + shut + "/x.wav: " + systemReason (EACCES) + "; the new file "))
                << run.err;

            for (const auto& newFile : newFiles)
                EXPECT_NE (run.err.find ("the new file " + shut + "/" + newFile + " could not be removed (" + systemReason (EACCES)
                                         + ") and is left empty"),
                           std::string::npos)
                    << run.err;
        }

        EXPECT_EQ (namesIn (shut), newFiles);

        for (const auto& newFile : newFiles)
            EXPECT_EQ (bytesOf (shut + "/" + newFile), "");
    }
}

// What the render reports is printed once both outputs are in place: a standard output that cannot
// be written (a full disk, a pipe whose reader has gone) costs neither, and one the tool was
// started without is refused before anything is done, as is an output that is the file the
// standard output goes to.
TEST (OutputPath, AStandardOutputThatCannotBeWrittenCostsNoOutput)
{
    struct Case
    {
        const char* name;
        void (*direct) (subprocess::Options&);
        bool written;  // both outputs are written
        int status;    // the exit status, or -1 where SIGPIPE ends the tool
        const char* err;
    };

    const Case cases[] = {
        { "a full disk", [] (subprocess::Options& o) { o.outputTo = "/dev/full"; }, true, 1, "No space left on device" },
        { "a pipe with no reader", [] (subprocess::Options& o) { o.outputToAPipeWithNoReader = true; }, true, -1, nullptr },
        { "no standard output", [] (subprocess::Options& o) { o.outputClosed = true; }, false, 1, "Bad file descriptor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch { "vessane-output-path" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        auto options = toolRun ({ "--render", folder + "/out.wav", "--tail", "0", "--save-state", folder + "/s.bin" });
        c.direct (options);
        const auto run = subprocess::run (options);

        if (c.status < 0)
        {
            EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
            EXPECT_EQ (run.ending.value, SIGPIPE) << run.ending;
        }
        else
        {
            EXPECT_EQ (run.ending, c.status) << run.describe();
            EXPECT_NE (run.err.find ("vessane-host: cannot write to the standard output: " + std::string (c.err)), std::string::npos) << run.err;
        }

        const auto expected = c.written ? std::vector<std::string> { "out.wav", "s.bin" } : std::vector<std::string>();
        EXPECT_EQ (namesIn (folder), expected);
    }

    // a standard output that is a file, where the tool prints, is not replaced by an output
    ScratchFolder scratch { "vessane-output-path" };
    ASSERT_TRUE (scratch.isValid());
    const auto printedTo = scratch.get().getFullPathName().toStdString() + "/x";
    std::ofstream (printedTo) << "old";
    auto options = toolRun ({ "--describe", "--save-state", printedTo });
    options.outputTo = printedTo;
    const auto run = subprocess::run (options);
    EXPECT_EQ (run.ending, 1) << run.describe();
    EXPECT_EQ (run.err, "vessane-host: cannot write " + printedTo + ": it is the file that the standard output goes to, where the tool prints\n");
    EXPECT_EQ (bytesOf (printedTo), "old");
}
