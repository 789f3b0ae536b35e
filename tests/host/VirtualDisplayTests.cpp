#include "HostDisplay.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

// The tests' Xvfb goes with the test process that started it, however that process ends: a test
// that crashes while its display runs must fail at once, not leave a server behind that holds the
// test runner's output open.
namespace
{
// What /proc tells of a process: its name, its state (R, S, Z for one that ended and waits to be
// reaped...), its parent, and when it started, which tells it from a later process given the same
// number.
struct ProcessInfo
{
    std::string name;
    char state = '?';
    pid_t parent = 0;
    unsigned long long startTime = 0;
};

std::optional<ProcessInfo> lookAt (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;

    if (! std::getline (file, text))
        return std::nullopt;

    // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it
    const auto open = text.find ('('), close = text.rfind (')');

    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;

    ProcessInfo info;
    info.name = text.substr (open + 1, close - open - 1);
    std::istringstream fields (text.substr (close + 1));
    fields >> info.state >> info.parent;

    // the start time is the 22nd field; the parent was the 4th
    std::string skipped;

    for (int field = 5; field < 22; ++field)
        fields >> skipped;

    fields >> info.startTime;
    return fields ? std::optional<ProcessInfo> (info) : std::nullopt;
}

// The Xvfb this process started, or 0.
pid_t ourServer()
{
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        const auto name = entry.path().filename().string();

        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        const auto pid = (pid_t) std::stol (name);

        if (const auto info = lookAt (pid); info && info->name == "Xvfb" && info->parent == getpid())
            return pid;
    }

    return 0;
}

// Whether the socket of an X server on this display number is left with no server behind it (one
// of a later server that took the number answers).
bool socketLeftBehind (int display)
{
    const auto path = "/tmp/.X11-unix/X" + std::to_string (display);
    struct stat info {};

    if (lstat (path.c_str(), &info) != 0)
        return false;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
    const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto refused = fd >= 0 && connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
                      && errno == ECONNREFUSED;

    if (fd >= 0)
        ::close (fd);

    return refused;
}

constexpr const char* endingVariable = "VESSANE_DISPLAY_TEST_ENDING";
constexpr const char* serverLine = "our Xvfb:";

// What the test below runs in a child of its own, a copy of the test process that the
// environment names how it is to end: starts the display, says which Xvfb serves it, and ends by
// that signal (or returns, for 0).
void serveUntilThisProcessEnds (const char* ending)
{
    juce::String problem;

    if (! HostDisplay::VirtualDisplay::ensure (problem))
    {
        std::cout << "no display: " << problem << std::endl;
        return;
    }

    const auto server = ourServer();
    ASSERT_NE (server, 0) << "no Xvfb of this process's own";
    const auto info = lookAt (server);
    ASSERT_TRUE (info.has_value());

    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).substring (1);
    std::cout << serverLine << " " << server << " " << info->startTime << " " << display << std::endl;

    if (const auto signal = std::atoi (ending); signal != 0)
    {
        // a crash leaves no core file behind
        const rlimit noCore { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCore);
        std::signal (signal, SIG_DFL);
        std::raise (signal);
    }
}
} // namespace

TEST (VirtualDisplay, GoesWithItsProcessHoweverItEnds)
{
    if (const auto* ending = std::getenv (endingVariable))
        return serveUntilThisProcessEnds (ending);

    const struct
    {
        int signal;  // 0: the process returns from main
        const char* what;
    } cases[] = {
        { SIGSEGV, "a crash" },
        { SIGKILL, "a kill, as a test runner's at its timeout" },
        { 0, "a normal end" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // the child starts a display of its own, not this process's
        subprocess::Options options;
        options.command = { std::filesystem::read_symlink ("/proc/self/exe").string(),
                            "--gtest_filter=VirtualDisplay.GoesWithItsProcessHoweverItEnds" };
        options.environment = { "DISPLAY=", "VESSANE_TEST_DISPLAY=", std::string (endingVariable) + "=" + std::to_string (c.signal) };
        const auto run = subprocess::run (options);

        if (const auto none = run.out.find ("no display: "); none != std::string::npos)
            GTEST_SKIP() << run.out.substr (none);

        if (c.signal != 0)
        {
            EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
            EXPECT_EQ (run.ending.value, c.signal) << run.describe();
        }
        else
            EXPECT_EQ (run.ending, 0) << run.describe();

        const auto said = run.out.find (serverLine);
        ASSERT_NE (said, std::string::npos) << run.out << run.describe();
        std::istringstream fields (run.out.substr (said + std::string (serverLine).size()));
        pid_t server = 0;
        unsigned long long startTime = 0;
        int display = -1;
        fields >> server >> startTime >> display;
        ASSERT_TRUE (fields) << run.out;

        // gone, or ended and waiting for whoever adopted it to reap it (which a container's first
        // process may never do); the deadline only keeps a server that stays from holding the run
        const auto stillOurs = [&]
        {
            const auto info = lookAt (server);
            return info && info->startTime == startTime && info->state != 'Z' && info->state != 'X';
        };

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (stillOurs() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (stillOurs())
        {
            ADD_FAILURE() << "Xvfb " << server << " outlived its test process";
            ::kill (server, SIGTERM);
            continue;
        }

        // it ended by SIGTERM, and took its socket away
        EXPECT_FALSE (socketLeftBehind (display)) << "/tmp/.X11-unix/X" << display << " was left behind";
    }
}
