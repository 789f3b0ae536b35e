#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The one way the tests run a program as a child process and learn how it ended. JUCE's
// ChildProcess reads a child killed by a signal as exit status 0, so a crash of the tool, the
// scenario host or a script would pass as success: here a signal is an ending of its own, which
// equals no exit status and is printed by its name.
namespace subprocess
{
// How a child ended: it exited with a status, a signal ended it, it was killed because it did not
// end in time, or it never started.
struct Ending
{
    enum class Kind { notStarted, exited, signalled, timedOut };

    Kind kind = Kind::notStarted;
    int value = -1;          // the exit status, or the signal's number
    std::string why;         // why it did not start

    bool exitedWith (int status) const { return kind == Kind::exited && value == status; }

    // `EXPECT_EQ (run.ending, 0)`: only an exit with that status is equal to it.
    friend bool operator== (const Ending& ending, int status) { return ending.exitedWith (status); }
    friend bool operator!= (const Ending& ending, int status) { return ! ending.exitedWith (status); }

    friend std::ostream& operator<< (std::ostream& os, const Ending& ending) { return os << ending.describe(); }

    std::string describe() const
    {
        switch (kind)
        {
            case Kind::exited:    return "exited with status " + std::to_string (value);
            case Kind::signalled: return "killed by signal " + nameOfSignal (value);
            case Kind::timedOut:  return "did not end in time and was killed";
            case Kind::notStarted: break;
        }

        return "did not start: " + why;
    }

    static std::string nameOfSignal (int number)
    {
        const char* abbreviation = sigabbrev_np (number);
        const char* description = sigdescr_np (number);
        return std::to_string (number) + " (" + (abbreviation != nullptr ? "SIG" + std::string (abbreviation) : std::string ("?"))
               + (description != nullptr ? ", " + std::string (description) : std::string()) + ")";
    }
};

struct Result
{
    Ending ending;
    std::string out, err;  // what it wrote to its standard output and error, where collected

    bool succeeded() const { return ending.exitedWith (0); }

    // How it ended and the last of what it wrote to its standard error: for a failure's message.
    std::string describe() const
    {
        const auto tail = err.size() > 4000 ? "..." + err.substr (err.size() - 4000) : err;
        return ending.describe() + (tail.empty() ? std::string() : "; its standard error:\n" + tail);
    }
};

struct Options
{
    // The program, found on PATH when it holds no slash, and its arguments.
    std::vector<std::string> command;

    // The child is killed when it has not ended this long after it started: a deadline for
    // something that must end, generous, never a measure of speed.
    std::chrono::milliseconds deadline = std::chrono::minutes (2);

    // Its standard output and error are collected, or left to be the test's own.
    bool collectOut = true, collectErr = true;

    // Where its standard output goes in place of being collected: a file (opened for writing), no
    // stream at all (it starts with the descriptor closed), or a pipe whose reader has gone.
    std::optional<std::string> outputTo;
    bool outputClosed = false, outputToAPipeWithNoReader = false;

    std::optional<mode_t> umask;        // the file mode creation mask it starts with
    std::optional<rlim_t> maxFileBytes;  // a limit on the size of the files it writes (RLIMIT_FSIZE)

    // A limit on the CPU time it may use, in seconds, set as `ulimit -t` sets it: both the soft
    // limit of RLIMIT_CPU, at which the system sends SIGXCPU, and the hard one, at which it sends
    // SIGKILL.
    std::optional<rlim_t> maxCpuSeconds;

    // Limits on its address space, in bytes (`ulimit -v`, which counts kilobytes), on the
    // descriptors it may hold open (`ulimit -n`), and on its first thread's stack, in bytes
    // (`ulimit -s`, which counts kilobytes; the C library gives each thread it starts a stack of that
    // size too).
    std::optional<rlim_t> maxAddressSpaceBytes, maxOpenFiles, maxStackBytes;

    // The folder it starts in (the test's own when none is given).
    std::optional<std::string> workingFolder;

    // Variables of its environment ("NAME=value"), in place of the test's own of those names.
    std::vector<std::string> environment;

    // Signals it starts ignoring, as a shell's background job starts ignoring SIGINT and SIGQUIT
    // and nohup SIGHUP, and signals it starts with blocked; every other signal starts with its
    // default action, unblocked.
    std::vector<int> ignoredSignals, blockedSignals;

    // When the test runs as root: the user and group the child runs as, so that it meets the
    // permission bits a user does (root is allowed nearly everything), and its supplementary
    // groups (none when empty). Ignored when not root.
    std::optional<std::pair<uid_t, gid_t>> userWhenRoot;
    std::vector<gid_t> groupsWhenRoot;

    // When the test runs as root: folders the child meets closed, each covered by an empty folder
    // that only root may enter (as a checkout in root's home is closed to every other user), and
    // whether it meets no /proc; both in a mount namespace of the child's own, which goes with it.
    // Folders inside one another are given as the outermost alone. Ignored when not root.
    std::vector<std::string> closedFoldersWhenRoot;
    bool withoutProcWhenRoot = false;

    // The signal the child is sent when the thread that started it ends, so that no child
    // outlives its test however the test ends (a crash, a kill, an exit that runs no destructor);
    // 0 for none. The system ties it to that thread, not to the process: a child that must last
    // longer than a thread of the test's own is started by the main thread. SIGTERM lets a program
    // clean up after itself (Xvfb removes its socket, the case-folding file system
    // unmounts); a child that ignores or blocks it lives on.
    int signalWhenTheTestEnds = SIGTERM;
};

// The user and group "nobody" (65534 on Debian), for Options::userWhenRoot.
inline std::pair<uid_t, gid_t> nobody() { return { 65534, 65534 }; }

// A running child. Its standard input is /dev/null; every signal it starts with has its default
// action and none is blocked (but those the options name), whatever the test process has set up.
// It is killed when this goes before it ended.
class Process
{
public:
    explicit Process (const Options& options) : deadline (std::chrono::steady_clock::now() + options.deadline)
    {
        start (options);
    }

    ~Process()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            reap (0);
        }

        closeStreams();
    }

    Process (const Process&) = delete;
    Process& operator= (const Process&) = delete;

    // Sends the child a signal while it runs; false when it has ended.
    bool sendSignal (int number) { return pid > 0 && ::kill (pid, number) == 0; }

    // Sends the signal to the child's first thread alone, as tgkill does (not to the process).
    bool sendSignalToItsFirstThread (int number) { return pid > 0 && syscall (SYS_tgkill, pid, pid, number) == 0; }

    // The next line the child writes to its standard output (without its end), or nothing when it
    // ends its output first or the time given passes.
    std::optional<std::string> readLine (std::chrono::milliseconds within)
    {
        const auto end = std::min (deadline, std::chrono::steady_clock::now() + within);

        for (;;)
        {
            if (const auto newline = result.out.find ('\n', consumedOut); newline != std::string::npos)
            {
                auto line = result.out.substr (consumedOut, newline - consumedOut);
                consumedOut = newline + 1;
                return line;
            }

            if (outFd < 0 || ! collectUntil (end, true))
                return std::nullopt;
        }
    }

    // Waits until the child ends (at most until its deadline, then it is killed), collecting its
    // streams, and tells how it ended.
    Result finish()
    {
        while (pid > 0)
        {
            const auto slice = std::min (deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds (50));

            // returns at once when both streams are closed: the child may still run
            if (! collectUntil (slice, false) && outFd < 0 && errFd < 0)
                std::this_thread::sleep_until (std::min (slice, std::chrono::steady_clock::now() + std::chrono::milliseconds (5)));

            if (reap (WNOHANG))
                break;

            if (std::chrono::steady_clock::now() >= deadline)
            {
                ::kill (pid, SIGKILL);
                reap (0);
                result.ending = { Ending::Kind::timedOut, -1, {} };
            }
        }

        // what it wrote before it ended (a process it started may still hold the streams: only
        // what is there now is read)
        drain();
        closeStreams();
        return result;
    }

private:
    void start (const Options& options)
    {
        if (options.command.empty())
        {
            result.ending.why = "no program given";
            return;
        }

        // everything the child needs is made before fork: after it, the child calls only what is
        // safe between fork and exec in a process of many threads
        std::vector<std::string> words (options.command);
        std::vector<char*> argv;

        for (auto& word : words)
            argv.push_back (word.data());

        argv.push_back (nullptr);

        // the test's environment, with the options' variables in place of its own of those names
        std::vector<std::string> variables;

        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string text (*variable);
            const auto sameName = [&text] (const std::string& given)
            {
                return text.compare (0, given.find ('=') + 1, given, 0, given.find ('=') + 1) == 0;
            };

            if (std::none_of (options.environment.begin(), options.environment.end(), sameName))
                variables.push_back (text);
        }

        variables.insert (variables.end(), options.environment.begin(), options.environment.end());
        std::vector<char*> envp;

        for (auto& variable : variables)
            envp.push_back (variable.data());

        envp.push_back (nullptr);

        int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 }, execPipe[2] = { -1, -1 };
        const auto nullInput = open ("/dev/null", O_RDONLY | O_CLOEXEC);
        auto outputFile = options.outputTo ? open (options.outputTo->c_str(), O_WRONLY | O_CLOEXEC) : -1;

        if (int noReader[2] = { -1, -1 }; options.outputToAPipeWithNoReader && pipe2 (noReader, O_CLOEXEC) == 0)
        {
            ::close (noReader[0]);
            outputFile = noReader[1];
        }

        const auto collectOut = options.collectOut && ! options.outputTo && ! options.outputClosed && ! options.outputToAPipeWithNoReader;

        if (nullInput < 0 || ((options.outputTo || options.outputToAPipeWithNoReader) && outputFile < 0)
            || (collectOut && pipe2 (outPipe, O_CLOEXEC) != 0)
            || (options.collectErr && pipe2 (errPipe, O_CLOEXEC) != 0) || pipe2 (execPipe, O_CLOEXEC) != 0)
        {
            result.ending.why = std::strerror (errno);

            for (const auto fd : { nullInput, outputFile, outPipe[0], outPipe[1], errPipe[0], errPipe[1], execPipe[0], execPipe[1] })
                if (fd >= 0)
                    ::close (fd);

            return;
        }

        const auto asUser = options.userWhenRoot.has_value() && geteuid() == 0;
        const auto user = options.userWhenRoot.value_or (std::pair<uid_t, gid_t> { 0, 0 });
        const auto* groups = options.groupsWhenRoot.data();
        const auto groupCount = options.groupsWhenRoot.size();
        const auto hidesFromUser = geteuid() == 0 && (! options.closedFoldersWhenRoot.empty() || options.withoutProcWhenRoot);

        const auto parent = getpid();
        pid = fork();

        if (pid == 0)
        {
            dup2 (nullInput, STDIN_FILENO);

            if (outPipe[1] >= 0)
                dup2 (outPipe[1], STDOUT_FILENO);

            if (outputFile >= 0)
                dup2 (outputFile, STDOUT_FILENO);

            if (options.outputClosed)
                ::close (STDOUT_FILENO);

            if (errPipe[1] >= 0)
                dup2 (errPipe[1], STDERR_FILENO);

            struct sigaction byDefault {}, ignored {};
            byDefault.sa_handler = SIG_DFL;
            ignored.sa_handler = SIG_IGN;

            for (int number = 1; number < NSIG; ++number)
                if (number != SIGKILL && number != SIGSTOP)
                    sigaction (number, &byDefault, nullptr);

            for (const auto number : options.ignoredSignals)
                sigaction (number, &ignored, nullptr);

            sigset_t blocked;
            sigemptyset (&blocked);

            for (const auto number : options.blockedSignals)
                sigaddset (&blocked, number);

            sigprocmask (SIG_SETMASK, &blocked, nullptr);

            if (options.umask)
                ::umask (*options.umask);

            if (options.maxFileBytes)
            {
                const rlimit limit { *options.maxFileBytes, *options.maxFileBytes };
                setrlimit (RLIMIT_FSIZE, &limit);
            }

            for (const auto& [resource, value] : { std::pair { RLIMIT_CPU, options.maxCpuSeconds },
                                                   std::pair { RLIMIT_AS, options.maxAddressSpaceBytes },
                                                   std::pair { RLIMIT_NOFILE, options.maxOpenFiles },
                                                   std::pair { RLIMIT_STACK, options.maxStackBytes } })
            {
                if (value)
                {
                    const rlimit limit { *value, *value };
                    setrlimit (resource, &limit);
                }
            }

            // what failed, and the errno, go to the parent through the exec pipe
            const auto failAt = [&execPipe] (Stage stage)
            {
                const int failure[2] = { errno, (int) stage };
                [[maybe_unused]] const auto written = ::write (execPipe[1], failure, sizeof (failure));
                _exit (127);
            };

            if (options.workingFolder && chdir (options.workingFolder->c_str()) != 0)
                failAt (Stage::workingFolder);

            // the mounts first, while the child may still make them: private to its namespace, so
            // that nothing of them reaches the test's
            if (hidesFromUser)
            {
                if (unshare (CLONE_NEWNS) != 0 || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || (options.withoutProcWhenRoot && umount2 ("/proc", MNT_DETACH) != 0))
                    failAt (Stage::mounts);

                for (const auto& folder : options.closedFoldersWhenRoot)
                    if (mount ("vessane-closed", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0700,size=4k") != 0)
                        failAt (Stage::mounts);
            }

            // the system calls themselves: the C library's wrappers would ask every thread of the
            // parent to change its user too
            if (asUser && (syscall (SYS_setgroups, groupCount, groups) != 0 || syscall (SYS_setgid, user.second) != 0
                           || syscall (SYS_setuid, user.first) != 0))
                failAt (Stage::user);

            // after the change of user, which clears it; a parent that ended before it was set
            // sends nothing, and the child ends at once
            if (options.signalWhenTheTestEnds != 0)
            {
                if (prctl (PR_SET_PDEATHSIG, options.signalWhenTheTestEnds) != 0)
                    failAt (Stage::tiedToTheTest);

                if (getppid() != parent)
                    _exit (127);
            }

            execvpe (argv[0], argv.data(), envp.data());
            failAt (Stage::program);
        }

        const auto forkError = errno;

        for (const auto fd : { nullInput, outputFile, outPipe[1], errPipe[1], execPipe[1] })
            if (fd >= 0)
                ::close (fd);

        outFd = outPipe[0];
        errFd = errPipe[0];

        if (pid < 0)
        {
            ::close (execPipe[0]);
            closeStreams();
            result.ending.why = "fork: " + std::string (std::strerror (forkError));
            return;
        }

        // the exec pipe closes when exec succeeds, or carries the reason it failed
        int failure[2] = { 0, 0 };
        ssize_t got;

        do
            got = ::read (execPipe[0], failure, sizeof (failure));
        while (got < 0 && errno == EINTR);

        ::close (execPipe[0]);

        if (got == (ssize_t) sizeof (failure))
        {
            static const char* const stages[] = { "", "cannot start in its working folder: ", "cannot become its user: ",
                                                  "cannot make its mounts: ", "cannot be tied to the end of the test: " };
            reap (0);
            closeStreams();
            result.ending = { Ending::Kind::notStarted, -1,
                              options.command.front() + ": " + stages[std::clamp (failure[1], 0, 4)] + std::strerror (failure[0]) };
            return;
        }
    }

    // What the child failed at before its program started.
    enum class Stage { program, workingFolder, user, mounts, tiedToTheTest };

    // Reads what the streams hold until `end`, or until a line is complete when `untilLine`; false
    // when nothing more can come (both streams closed) or the time passed.
    bool collectUntil (std::chrono::steady_clock::time_point end, bool untilLine)
    {
        for (;;)
        {
            pollfd wanted[2];
            nfds_t count = 0;

            for (const auto fd : { outFd, errFd })
                if (fd >= 0)
                    wanted[count++] = { fd, POLLIN, 0 };

            if (count == 0)
                return false;

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

            if (left <= 0)
                return false;

            const auto ready = poll (wanted, count, (int) left);

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready <= 0)
                return false;

            for (nfds_t i = 0; i < count; ++i)
            {
                if (wanted[i].revents == 0)
                    continue;

                const auto isOut = wanted[i].fd == outFd;

                if (! readOnce (isOut ? outFd : errFd, isOut ? result.out : result.err) && isOut && untilLine)
                    return false;

                if (isOut && untilLine)
                    return true;
            }
        }
    }

    // Reads what one stream holds now into `into`; false once it is closed.
    static bool readOnce (int& fd, std::string& into)
    {
        char buffer[8192];
        ssize_t got;

        do
            got = ::read (fd, buffer, sizeof (buffer));
        while (got < 0 && errno == EINTR);

        if (got > 0)
        {
            into.append (buffer, (size_t) got);
            return true;
        }

        if (got < 0 && errno == EAGAIN)
            return true;

        ::close (fd);
        fd = -1;
        return false;
    }

    void drain()
    {
        for (auto* fd : { &outFd, &errFd })
        {
            if (*fd < 0)
                continue;

            fcntl (*fd, F_SETFL, fcntl (*fd, F_GETFL) | O_NONBLOCK);
            std::string& into = fd == &outFd ? result.out : result.err;

            while (*fd >= 0)
            {
                const auto before = into.size();

                if (! readOnce (*fd, into) || into.size() == before)
                    break;
            }
        }
    }

    // Collects the child's ending; false when it has not ended yet (with WNOHANG).
    bool reap (int flags)
    {
        int status = 0;
        pid_t got;

        do
            got = waitpid (pid, &status, flags);
        while (got < 0 && errno == EINTR);

        if (got == 0)
            return false;

        pid = -1;

        if (got < 0)
            result.ending = { Ending::Kind::notStarted, -1, "waitpid: " + std::string (std::strerror (errno)) };
        else if (WIFSIGNALED (status))
            result.ending = { Ending::Kind::signalled, WTERMSIG (status), {} };
        else
            result.ending = { Ending::Kind::exited, WEXITSTATUS (status), {} };

        return true;
    }

    void closeStreams()
    {
        for (auto* fd : { &outFd, &errFd })
            if (*fd >= 0)
            {
                ::close (*fd);
                *fd = -1;
            }
    }

    std::chrono::steady_clock::time_point deadline;
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    size_t consumedOut = 0;  // the part of result.out that readLine has given
    Result result;
};

// Runs the program to its end.
inline Result run (const Options& options)
{
    return Process (options).finish();
}
} // namespace subprocess
