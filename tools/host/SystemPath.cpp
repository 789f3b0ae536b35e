#include "host/SystemPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace systemPath
{
Identity identityOf (const struct stat& info)
{
    return { info.st_dev, info.st_ino };
}

Descriptor& Descriptor::operator= (Descriptor&& other) noexcept
{
    if (this != &other)
    {
        reset();
        fd = other.release();
    }

    return *this;
}

int Descriptor::release()
{
    const auto released = fd;
    fd = -1;
    return released;
}

void Descriptor::reset()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

std::string shown (const std::string& path)
{
    return path.empty() ? std::string ("\"\"") : path;
}

std::string systemReason (int error)
{
    return std::strerror (error);
}

std::string kindOf (mode_t mode)
{
    if (S_ISFIFO (mode)) return "a named pipe (FIFO)";
    if (S_ISCHR (mode))  return "a character device";
    if (S_ISBLK (mode))  return "a block device";
    if (S_ISDIR (mode))  return "a folder";
    if (S_ISSOCK (mode)) return "a socket";
    if (S_ISLNK (mode))  return "a symbolic link";
    return "not a regular file";
}

std::pair<std::string, std::string> splitLast (const std::string& path)
{
    const auto slash = path.rfind ('/');

    if (slash == std::string::npos)
        return { ".", path };

    return { slash == 0 ? std::string ("/") : path.substr (0, slash), path.substr (slash + 1) };
}

ReadFile readRegularFile (const std::string& path, juce::int64 maxBytes, const char* what)
{
    ReadFile read;

    const auto refuse = [&read] (const std::string& why)
    {
        read.refusal = why;
        return read;
    };

    const auto notRegular = [] (mode_t mode) { return "it is " + kindOf (mode) + ", not a regular file"; };

    const auto tooLarge = [maxBytes, what] (juce::int64 size)
    {
        return "it holds " + std::to_string (size) + " bytes; " + what + " holds at most " + std::to_string (maxBytes);
    };

    if (path.empty())
        return refuse ("an empty path names no file");

    // what is there is looked at before it is opened
    struct stat info {};

    if (stat (path.c_str(), &info) != 0)
    {
        const auto error = errno;
        return refuse (error == ENOENT ? std::string ("it does not exist") : systemReason (error));
    }

    if (! S_ISREG (info.st_mode))
        return refuse (notRegular (info.st_mode));

    if (info.st_size > maxBytes)
        return refuse (tooLarge (info.st_size));

    // and again once open: it may have been replaced meanwhile (without O_NONBLOCK, opening a named
    // pipe put there would wait for a writer)
    Descriptor fd (open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));

    if (! fd.isOpen())
    {
        const auto error = errno;
        return refuse (error == ENOENT ? std::string ("it does not exist") : systemReason (error));
    }

    if (fstat (fd.get(), &info) != 0)
        return refuse (systemReason (errno));

    if (! S_ISREG (info.st_mode))
        return refuse (notRegular (info.st_mode));

    // the chunk is on the heap: a thread's stack may be small (`ulimit -s`)
    juce::MemoryOutputStream out;
    std::vector<char> chunk (65536);

    for (;;)
    {
        const auto got = ::read (fd.get(), chunk.data(), chunk.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return refuse (systemReason (errno));

        if (got == 0)
            break;

        out.write (chunk.data(), (size_t) got);

        if ((juce::int64) out.getDataSize() > maxBytes)
            return refuse (tooLarge ((juce::int64) out.getDataSize()) + " (it grew while it was read)");
    }

    read.identity = identityOf (info);
    read.bytes = out.getMemoryBlock();
    return read;
}

std::optional<juce::File> resolvedForFramework (const std::string& path, std::string& refusal)
{
    if (path.empty())
    {
        refusal = "an empty path names no file";
        return std::nullopt;
    }

    Descriptor opened (open (path.c_str(), O_PATH | O_CLOEXEC));
    struct stat info {};

    if (! opened.isOpen() || fstat (opened.get(), &info) != 0)
    {
        const auto error = errno;
        refusal = error == ENOENT ? std::string ("it does not exist") : systemReason (error);
        return std::nullopt;
    }

    // the system's own full path of what it opened (where /proc is not mounted, the one realpath
    // makes of the path), checked to name that same file (a file in a deleted folder has none)
    const auto link = "/proc/self/fd/" + std::to_string (opened.get());
    char text[PATH_MAX + 1];
    const auto length = readlink (link.c_str(), text, sizeof (text));
    auto full = length > 0 && length < (ssize_t) sizeof (text) ? std::string (text, (size_t) length) : std::string();

    if (length < 0 && errno == ENOENT && realpath (path.c_str(), text) != nullptr)
        full = text;

    struct stat named {};

    if (full.empty() || full[0] != '/' || stat (full.c_str(), &named) != 0 || identityOf (named) != identityOf (info))
    {
        refusal = "the system gives no full path that names it";
        return std::nullopt;
    }

    // the framework reads its paths as UTF-8 text, and takes some apart ("~", "..", overlong
    // encodings): only a path that comes back byte for byte is handed over
    if (! juce::CharPointer_UTF8::isValidString (full.data(), (int) full.size()))
    {
        refusal = "its full path, " + full + ", is not UTF-8 text, and the framework holds a path only as text";
        return std::nullopt;
    }

    juce::File file (juce::String::fromUTF8 (full.data(), (int) full.size()));

    if (file.getFullPathName().toStdString() != full)
    {
        refusal = "its full path, " + full + ", is not one the framework holds exactly";
        return std::nullopt;
    }

    return file;
}

bool Contents::holdsFolder (const Identity& folder) const
{
    return std::find (folders.begin(), folders.end(), folder) != folders.end();
}

bool Contents::holdsFile (const Identity& file) const
{
    return std::find (files.begin(), files.end(), file) != files.end();
}

namespace
{
thread_local Contents* contentsBeingWalked = nullptr;

// The walk reports every link whose end it could not look at as one that leads to nothing
// (FTW_SLN), but only a link whose end does not exist (ENOENT) is one: no file of the bundle lies
// there. An end that cannot be looked at (behind a folder the user may not search) may be anything,
// and is a gap.
int noteLinkWithoutEnd (const char* path, Contents& contents)
{
    struct stat end {};

    if (stat (path, &end) == 0)
        contents.gap = std::string (path) + " is a link whose end changed while the walk looked at it";
    else if (errno != ENOENT)
        contents.gap = std::string (path) + " is a link whose end cannot be looked at: " + systemReason (errno);

    return contents.gap.empty() ? 0 : 1;
}

int noteEntry (const char* path, const struct stat* info, int type, FTW*)
{
    auto& contents = *contentsBeingWalked;

    if (contents.folders.size() + contents.files.size() >= Contents::maxEntries)
    {
        contents.gap = "it holds more than " + std::to_string (Contents::maxEntries) + " files and folders, through its links";
        return 1;
    }

    switch (type)
    {
        case FTW_D:   contents.folders.push_back (identityOf (*info)); return 0;
        case FTW_F:   contents.files.push_back (identityOf (*info)); return 0;
        case FTW_SL:  return 0;  // a link the walk does not follow (none: links are followed)
        case FTW_SLN: return noteLinkWithoutEnd (path, contents);
        case FTW_DNR: contents.gap = std::string (path) + " is a folder that cannot be read"; return 1;
        case FTW_NS:  contents.gap = std::string (path) + " cannot be looked at"; return 1;
        default:      contents.gap = std::string (path) + " is of a kind the walk does not know"; return 1;
    }
}
} // namespace

Contents contentsOf (const std::string& path)
{
    Contents contents;
    struct stat info {};

    if (stat (path.c_str(), &info) != 0)
    {
        contents.gap = "it cannot be looked at: " + systemReason (errno);
        return contents;
    }

    if (! S_ISDIR (info.st_mode))
    {
        contents.files.push_back (identityOf (info));
        return contents;
    }

    // links are followed, to files and folders alike (the module may be reached through a link to
    // a folder); the walk visits a folder once, however many links lead to it. It fails part of
    // the way (-1) on an entry it cannot follow: a loop of links, a link through a file.
    contentsBeingWalked = &contents;
    errno = 0;
    const auto walked = nftw (path.c_str(), noteEntry, 16, 0);
    const auto error = errno;
    contentsBeingWalked = nullptr;

    if (walked != 0 && contents.gap.empty())
        contents.gap = error != 0 ? systemReason (error) : std::string ("the walk stopped part of the way");

    return contents;
}
} // namespace systemPath
