#include "host/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <optional>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String systemReason (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

juce::String textOf (const std::string& path)
{
    return juce::String::fromUTF8 (path.c_str());
}

// What a path that is not a regular file is, for a refusal.
juce::String kindOf (mode_t mode)
{
    if (S_ISFIFO (mode)) return "a named pipe (FIFO)";
    if (S_ISCHR (mode))  return "a character device";
    if (S_ISBLK (mode))  return "a block device";
    if (S_ISDIR (mode))  return "a folder";
    if (S_ISSOCK (mode)) return "a socket";
    return "not a regular file";
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr (0, slash);
}

std::string linkTextOf (const std::string& path)
{
    char text[PATH_MAX];
    const auto length = readlink (path.c_str(), text, sizeof (text));
    return length < 0 ? std::string() : std::string (text, (size_t) length);
}

// Whether the user may make (and rename) files in the folder; else the reason, in `why`.
bool mayMakeFilesIn (const std::string& folder, juce::String& why)
{
    if (access (folder.c_str(), W_OK | X_OK) == 0)
        return true;

    const auto error = errno;
    why = "cannot make a file in " + textOf (folder) + ": " + systemReason (error);
    return false;
}

// The file that writing `path` writes, and the permission bits of the one there (0 for a new
// file), or the reason the path is refused. Nothing is opened.
struct Resolved
{
    std::string target;
    bool exists = false;
    mode_t permissions = 0;
};

std::optional<Resolved> resolve (const std::string& path, juce::String& why)
{
    struct stat info {};

    if (lstat (path.c_str(), &info) != 0)
    {
        if (const auto error = errno; error != ENOENT)
        {
            why = systemReason (error);
            return std::nullopt;
        }

        // a new file, in a folder that must exist
        const auto folder = folderOf (path);
        struct stat folderInfo {};

        if (stat (folder.c_str(), &folderInfo) != 0)
        {
            const auto error = errno;
            why = error == ENOENT ? "the folder " + textOf (folder) + " does not exist"
                                  : "the folder " + textOf (folder) + ": " + systemReason (error);
            return std::nullopt;
        }

        if (! S_ISDIR (folderInfo.st_mode))
        {
            why = textOf (folder) + " is not a folder";
            return std::nullopt;
        }

        if (! mayMakeFilesIn (folder, why))
            return std::nullopt;

        return Resolved { path, false, 0 };
    }

    Resolved resolved { path, true, 0 };

    if (S_ISLNK (info.st_mode))
    {
        const auto link = "it is a symbolic link to " + textOf (linkTextOf (path));

        if (stat (path.c_str(), &info) != 0)
        {
            const auto error = errno;
            why = error == ENOENT ? link + ", which leads to nothing; a dangling link is not followed"
                                  : link + ": " + systemReason (error);
            return std::nullopt;
        }

        if (! S_ISREG (info.st_mode))
        {
            why = link + ", which leads to " + kindOf (info.st_mode) + ", not a regular file";
            return std::nullopt;
        }

        // the file at the end of the chain of links, which is renamed over; the links stay
        char* end = realpath (path.c_str(), nullptr);

        if (end == nullptr)
        {
            const auto error = errno;
            why = link + ": " + systemReason (error);
            return std::nullopt;
        }

        resolved.target = end;
        std::free (end);
    }
    else if (! S_ISREG (info.st_mode))
    {
        why = "it is " + kindOf (info.st_mode) + ", not a regular file";
        return std::nullopt;
    }

    if (access (resolved.target.c_str(), W_OK) != 0)
    {
        const auto error = errno;
        why = systemReason (error);
        return std::nullopt;
    }

    // the new file is made beside the one finally written, and renamed over it
    if (! mayMakeFilesIn (folderOf (resolved.target), why))
        return std::nullopt;

    // not the set-user-ID, set-group-ID and sticky bits: the new file is no program, and may have
    // another owner
    resolved.permissions = info.st_mode & 0777;
    return resolved;
}

juce::String cannotWrite (const juce::File& path, const juce::String& why)
{
    return "cannot write " + path.getFullPathName() + ": " + why;
}

// The new files not yet in place, for the thread that waits for SIGINT, SIGTERM and SIGHUP. A new
// file is made and noted, and renamed or removed and forgotten, under the lock, so that a signal
// finds every new file there is and nothing else.
std::mutex pendingLock;
std::vector<std::string> pendingFiles;

void forgetPending (const std::string& path)
{
    pendingFiles.erase (std::remove (pendingFiles.begin(), pendingFiles.end(), path), pendingFiles.end());
}
} // namespace

//==================================================================================================
class OutputFile::Stream : public juce::OutputStream
{
public:
    explicit Stream (OutputFile& f) : file (f) {}

    void flush() override {}

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (file.writeError != 0)
            return false;

        if (lseek (file.fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            file.writeError = errno;
            return false;
        }

        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        auto* bytes = static_cast<const char*> (data);

        while (file.writeError == 0 && numBytes > 0)
        {
            const auto written = ::write (file.fd, bytes, numBytes);

            if (written < 0)
            {
                if (errno != EINTR)
                    file.writeError = errno;

                continue;
            }

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return file.writeError == 0;
    }

private:
    OutputFile& file;
    juce::int64 position = 0;
};

//==================================================================================================
juce::String OutputFile::refusalOf (const juce::String& given, juce::File& path)
{
    path = juce::File::getCurrentWorkingDirectory().getChildFile (given);

    // the framework's paths drop a "/" at the end, which says that the path is a folder
    if (given.endsWith ("/"))
        return "cannot write " + path.getFullPathName() + "/: a path that ends in \"/\" names a folder, not a file";

    juce::String why;
    return resolve (path.getFullPathName().toStdString(), why) ? juce::String() : cannotWrite (path, why);
}

bool OutputFile::nameTheSameFile (const juce::File& a, const juce::File& b)
{
    const auto pathA = a.getFullPathName().toStdString(), pathB = b.getFullPathName().toStdString();
    struct stat infoA {}, infoB {};
    const auto existsA = stat (pathA.c_str(), &infoA) == 0, existsB = stat (pathB.c_str(), &infoB) == 0;

    if (existsA || existsB)
        return existsA && existsB && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

    const auto nameOf = [] (const std::string& path) { return path.substr (path.rfind ('/') + 1); };
    return nameOf (pathA) == nameOf (pathB) && stat (folderOf (pathA).c_str(), &infoA) == 0
           && stat (folderOf (pathB).c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

void OutputFile::removeNewFilesOnSignals()
{
    // A handler could run on any thread at any moment, between the making of a new file and its
    // noting too. So the signals are blocked here, before any other thread exists (every thread
    // inherits the block), and one thread waits for them and takes the lock.
    sigset_t signals;
    sigemptyset (&signals);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction current {};

        if (sigaction (signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset (&signals, signal);
    }

    // nothing to wait for when the process was started to ignore all three
    if (sigisemptyset (&signals) || pthread_sigmask (SIG_BLOCK, &signals, nullptr) != 0)
        return;

    std::thread ([signals]
    {
        int signal = 0;

        if (sigwait (&signals, &signal) != 0)
            return;

        // the lock is kept: no new file is made or put in place after this
        pendingLock.lock();

        for (const auto& path : pendingFiles)
            unlink (path.c_str());

        // the signal once more, with its default action, which ends the process with its status
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction (signal, &byDefault, nullptr);
        sigset_t only;
        sigemptyset (&only);
        sigaddset (&only, signal);
        pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
        raise (signal);
    }).detach();
}

std::unique_ptr<OutputFile> OutputFile::begin (const juce::File& path, juce::String& error)
{
    juce::String why;
    const auto resolved = resolve (path.getFullPathName().toStdString(), why);

    if (! resolved)
    {
        error = cannotWrite (path, why);
        return nullptr;
    }

    // Created exclusively under a name no other file has, with the bits a new file gets (the
    // umask applies) or the replaced file's bits, which the umask may have narrowed.
    const auto folder = folderOf (resolved->target);
    const auto mode = resolved->exists ? resolved->permissions : (mode_t) 0666;
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = folder + "/.vessane-host-" + juce::String::toHexString (random.nextInt64()).toStdString() + ".tmp";
        int fd = -1, openError = 0;

        {
            const std::lock_guard<std::mutex> lock (pendingLock);
            fd = open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

            if (fd >= 0)
                pendingFiles.push_back (temporary);
            else
                openError = errno;
        }

        if (fd < 0)
        {
            if (openError == EEXIST)
                continue;

            error = cannotWrite (path, "cannot make a file in " + textOf (folder) + ": " + systemReason (openError));
            return nullptr;
        }

        std::unique_ptr<OutputFile> file (new OutputFile (path, resolved->target, temporary, fd));

        if (resolved->exists && fchmod (fd, mode) != 0)
        {
            const auto chmodError = errno;
            error = cannotWrite (path, "cannot keep its permissions: " + systemReason (chmodError));
            return nullptr;
        }

        return file;
    }

    error = cannotWrite (path, "no unused name for a new file in " + textOf (folder));
    return nullptr;
}

OutputFile::OutputFile (const juce::File& p, std::string t, std::string temp, int f)
    : path (p), target (std::move (t)), temporary (std::move (temp)), fd (f)
{
}

OutputFile::~OutputFile()
{
    if (! committed)
        removeTemporary();
}

void OutputFile::removeTemporary()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
    const std::lock_guard<std::mutex> lock (pendingLock);
    unlink (temporary.c_str());
    forgetPending (temporary);
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<Stream> (*this);
}

juce::String OutputFile::writeFailure() const
{
    return writeError != 0 ? cannotWrite (path, systemReason (writeError)) : "cannot write " + path.getFullPathName();
}

bool OutputFile::commit (juce::String& error)
{
    if (committed)
        return true;

    auto failWith = [this, &error] (const juce::String& message)
    {
        error = message;
        removeTemporary();
        return false;
    };

    if (writeError != 0 || fd < 0)
        return failWith (writeFailure());

    // a disk that is full or gone shows here at the latest
    const auto synced = fsync (fd) == 0 ? 0 : errno;
    const auto closed = ::close (fd) == 0 ? 0 : errno;
    fd = -1;

    if (synced != 0 || closed != 0)
    {
        writeError = synced != 0 ? synced : closed;
        return failWith (writeFailure());
    }

    // what is at the path now: it may have been replaced meanwhile
    struct stat info {};

    if (lstat (target.c_str(), &info) == 0 && ! S_ISREG (info.st_mode))
        return failWith (cannotWrite (path, textOf (target) + " has become "
                                                + (S_ISLNK (info.st_mode) ? juce::String ("a symbolic link") : kindOf (info.st_mode))
                                                + " while it was being written; it is left as it is"));

    int renameError = 0;

    {
        const std::lock_guard<std::mutex> lock (pendingLock);

        if (rename (temporary.c_str(), target.c_str()) == 0)
        {
            committed = true;
            forgetPending (temporary);
        }
        else
        {
            renameError = errno;
        }
    }

    if (! committed)
        return failWith (cannotWrite (path, systemReason (renameError)));

    // the rename is an entry of the folder: on the disk only once the folder is synced
    const auto folder = folderOf (target);
    const auto folderFd = open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto syncError = folderFd < 0 ? errno : fsync (folderFd) == 0 ? 0 : errno;

    if (folderFd >= 0)
        ::close (folderFd);

    if (syncError != 0)
    {
        error = cannotWrite (path, "the new file is in place, but its folder " + textOf (folder)
                                       + " could not be synced to the disk: " + systemReason (syncError));
        return false;
    }

    return true;
}

bool OutputFile::write (const juce::File& path, const void* data, size_t numBytes, juce::String& error)
{
    auto file = begin (path, error);

    if (file == nullptr)
        return false;

    if (! file->createStream()->write (data, numBytes))
    {
        error = file->writeFailure();
        return false;
    }

    return file->commit (error);
}
