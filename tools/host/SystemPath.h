#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// Paths from the command line, handed to the system as the bytes given: no "~" expanded, no ".."
// taken out as text, nothing decoded into text and back (the framework's juce::File does all
// three, and roots a relative path at "/" when the working folder has been deleted). A relative
// path means what it means to the system in the working folder, a deleted one included. The
// framework is given a juce::File only of a path that the system has resolved, and only when that
// juce::File holds the path exactly.
//
// The host is built for Linux only, so this is written against POSIX and Linux's /proc.
namespace systemPath
{
// A file as the system knows it: every name of it (links followed, hard links, bind mounts) has
// the same device and inode.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator== (const Identity& other) const { return device == other.device && inode == other.inode; }
    bool operator!= (const Identity& other) const { return ! operator== (other); }
};

Identity identityOf (const struct stat& info);

// A descriptor, closed when this goes.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor (int fd) : fd (fd) {}
    ~Descriptor() { reset(); }

    Descriptor (Descriptor&& other) noexcept : fd (other.release()) {}
    Descriptor& operator= (Descriptor&& other) noexcept;

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    int release();
    void reset();

private:
    int fd = -1;
};

// How a path is named in a message: its bytes as given ("" for an empty one).
std::string shown (const std::string& path);

// The system's words for an errno.
std::string systemReason (int error);

// What something that is not a regular file is, for a refusal: "a named pipe (FIFO)", "a folder".
std::string kindOf (mode_t mode);

// The folder part and the last name of a path as the system splits it: "a/b/c" is "a/b" and "c",
// "c" is "." and "c", "/c" is "/" and "c". The path must not end in "/".
std::pair<std::string, std::string> splitLast (const std::string& path);

// The contents of a regular file (a link to one is fine) of at most maxBytes, and the file that
// was read; or why it is not read: it does not exist, it is something else (a named pipe, a
// device, a folder: refused before it is opened, as opening a named pipe waits for a writer), or
// it is larger ("it holds N bytes; <what> holds at most maxBytes"). Reading stops a byte past the
// limit, so a file that grows meanwhile is never read whole either.
struct ReadFile
{
    std::optional<juce::MemoryBlock> bytes;
    Identity identity;
    std::string refusal;
};

ReadFile readRegularFile (const std::string& path, juce::int64 maxBytes, const char* what);

// The full path of what `path` names, as the system resolves it, as the framework's juce::File:
// for the bundle that the framework loads. Nothing, with the reason in `refusal`, when the path
// names nothing, when the system gives no full path that names the same file (one in a deleted
// folder), or when a juce::File cannot hold that path exactly (bytes that are not UTF-8).
std::optional<juce::File> resolvedForFramework (const std::string& path, std::string& refusal);

// What lies within a folder (the plug-in bundle) and the folder itself, to keep outputs away
// from it: the identities of the folder and every folder below it, and of every file below it,
// links followed (each folder is walked once, however many links lead to it). A `path` that is not
// a folder gives its own identity alone. Where the walk does not reach every entry, the contents
// are not known, and `gap` says why: it stops at maxEntries (a bundle holds a handful; a link to
// "/" in one would lead everywhere), and at anything it cannot read or follow (a folder the user
// may not read, an entry that cannot be looked at, a loop of links, a link through a file, a link
// whose end cannot be looked at). A link whose end does not exist leads to no file of the folder,
// and is no gap.
struct Contents
{
    static constexpr size_t maxEntries = 65536;

    std::vector<Identity> folders, files;
    std::string gap;  // empty when every entry was reached

    bool isComplete() const { return gap.empty(); }

    bool holdsFolder (const Identity& folder) const;
    bool holdsFile (const Identity& file) const;
};

Contents contentsOf (const std::string& path);
} // namespace systemPath
