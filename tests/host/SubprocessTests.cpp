#include "support/Subprocess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

// The runner every test starts its child processes with: a child that a signal ends is a failure
// that names the signal, whatever the test process does with that signal itself.
namespace
{
subprocess::Result runShell (const char* script, std::chrono::milliseconds deadline = std::chrono::minutes (1))
{
    subprocess::Options options;
    options.command = { "/bin/sh", "-c", script };
    options.deadline = deadline;
    return subprocess::run (options);
}

// Ignores a signal in the test process while it lives; children start with the default action.
struct IgnoredSignal
{
    explicit IgnoredSignal (int n) : number (n) { previous = std::signal (number, SIG_IGN); }
    ~IgnoredSignal() { std::signal (number, previous); }

    int number;
    void (*previous) (int);
};
} // namespace

TEST (Subprocess, ASignalIsAFailureThatNamesIt)
{
    // SIGXFSZ and SIGPIPE are ignored here, as a test that limits file sizes might: the child
    // still meets their default action
    const IgnoredSignal ignoredFileSize (SIGXFSZ), ignoredPipe (SIGPIPE);

    const struct
    {
        const char* script;
        const char* name;
    } cases[] = {
        { "echo done; kill -SEGV $$", "SIGSEGV" },
        { "echo done; kill -ABRT $$", "SIGABRT" },
        { "kill -XFSZ $$", "SIGXFSZ" },
        { "kill -PIPE $$", "SIGPIPE" },
    };

    for (const auto& c : cases)
    {
        const auto run = runShell (c.script);
        EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << c.script << ": " << run.ending;
        EXPECT_FALSE (run.succeeded()) << c.script;
        EXPECT_NE (run.ending.describe().find (c.name), std::string::npos) << run.ending;

        // the message of a test that expected success names the signal
        EXPECT_NONFATAL_FAILURE (EXPECT_EQ (run.ending, 0), c.name);
    }
}

TEST (Subprocess, TellsExitStatusStreamsDeadlineAndAMissingProgram)
{
    const auto exited = runShell ("echo out; echo err >&2; exit 3");
    EXPECT_EQ (exited.ending, 3);
    EXPECT_NE (exited.ending, 0);
    EXPECT_EQ (exited.out, "out\n");
    EXPECT_EQ (exited.err, "err\n");

    const auto succeeded = runShell ("exit 0");
    EXPECT_TRUE (succeeded.succeeded()) << succeeded.ending;

    // a child that outlives its deadline is killed, and that is no exit status either
    const auto late = runShell ("echo started; exec sleep 60", std::chrono::milliseconds (300));
    EXPECT_EQ (late.ending.kind, subprocess::Ending::Kind::timedOut) << late.ending;
    EXPECT_EQ (late.out, "started\n");
    EXPECT_NE (late.ending, 0);

    // a grandchild that keeps the streams open does not hold the runner once the child ended
    const auto leftBehind = runShell ("sleep 30 & echo gone", std::chrono::seconds (20));
    EXPECT_EQ (leftBehind.ending, 0);
    EXPECT_EQ (leftBehind.out, "gone\n");

    subprocess::Options missing;
    missing.command = { "/nonexistent/vessane-no-such-program" };
    const auto notStarted = subprocess::run (missing);
    EXPECT_EQ (notStarted.ending.kind, subprocess::Ending::Kind::notStarted);
    EXPECT_NE (notStarted.ending.describe().find ("No such file"), std::string::npos) << notStarted.ending;
}

TEST (Subprocess, ReadsAServersFirstLineWhileItRuns)
{
    subprocess::Options options;
    options.command = { "/bin/sh", "-c", "echo 42; exec sleep 60" };
    subprocess::Process server (options);

    EXPECT_EQ (server.readLine (std::chrono::seconds (30)), std::optional<std::string> ("42"));
    EXPECT_TRUE (server.sendSignal (SIGTERM));
    EXPECT_EQ (server.finish().ending.kind, subprocess::Ending::Kind::signalled);
}
