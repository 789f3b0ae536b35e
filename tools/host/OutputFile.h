#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// A file that the command-line host writes (--render's WAV, --save-state's host state), by one
// rule for both:
//
// - A path that exists and is not a regular file (a named pipe, a device, a socket, a folder) is
//   refused and left as it is; it is never opened (opening a named pipe for writing waits for a
//   reader).
// - A symbolic link stays a link: the chain of links is followed and the regular file at its end
//   is what gets written. A link to anything else is refused, and so is a dangling link: the file
//   it names is not created, as that is a place the command line does not name, chosen by whoever
//   made the link (anyone can, in a shared folder).
// - A path that does not exist yet is made as a new file; its folder must exist. A path given
//   with a "/" at its end names a folder, and is refused.
// - The folder the new file is made in must be one the user may write, and a file that is
//   replaced one the user may write too: both are checked before anything else happens.
// - The new contents go to a file of a unique name, created exclusively in the folder of the file
//   finally written, and renamed over that file only when complete; the folder is then synced, so
//   that the rename is on the disk too. A write that fails leaves the old file as it was and no new
//   file behind. A replaced file keeps its permission bits.
// - SIGINT, SIGTERM and SIGHUP remove a new file not yet in place, then end the tool as the
//   signal does (removeNewFilesOnSignals).
//
// The host is built for Linux only (the Windows build makes the module and the Wine test host), so
// this is written against POSIX.
class OutputFile
{
public:
    // "cannot write <path>: <why>" when the path, as the command line gives it (relative to the
    // working folder), is refused, else empty; `path` is set to the file it names. Nothing is
    // opened.
    static juce::String refusalOf (const juce::String& given, juce::File& path);

    // Whether two paths name one file: the same file on the same device where both exist (links
    // followed, so a link and what it leads to, or two hard links, are one file), or the same name
    // in the same folder where neither exists yet.
    static bool nameTheSameFile (const juce::File& a, const juce::File& b);

    // Has SIGINT, SIGTERM and SIGHUP remove the new file of every OutputFile not yet in place and
    // then end the process with the signal's own status. To be called first in main, before any
    // thread is started: the signals are blocked in every thread, and a thread of its own waits for
    // them. A signal the process was started to ignore stays ignored.
    static void removeNewFilesOnSignals();

    // Checks the path again and makes the new file beside the one finally written. Nothing, with
    // the reason in `error`, when the path is refused or the new file cannot be made.
    static std::unique_ptr<OutputFile> begin (const juce::File& path, juce::String& error);

    // Removes the new file unless commit() put it in place.
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    // A stream into the new file (it can seek, as a WAV writer needs), for a writer that takes its
    // stream over; it must be gone before this is. A write that fails makes every later one and
    // commit() fail.
    std::unique_ptr<juce::OutputStream> createStream();

    // Why writing failed: "cannot write <path>: <the system's reason>".
    juce::String writeFailure() const;

    // Puts the new file in place: it is flushed to the disk, the path is checked once more (a path
    // that has become anything but a regular file is left alone), the new file is renamed over the
    // one finally written, and the folder is synced. False, with the reason in `error`, when a
    // write failed or any of this did; the new file is then removed (unless only the folder's sync
    // failed: the reason then says that the new file is in place).
    bool commit (juce::String& error);

    // begin(), the bytes, commit().
    static bool write (const juce::File& path, const void* data, size_t numBytes, juce::String& error);

private:
    class Stream;

    OutputFile (const juce::File& path, std::string target, std::string temporary, int fd);
    void removeTemporary();

    juce::File path;        // as given, for messages
    std::string target;     // the file finally written: the path, or the end of its links
    std::string temporary;  // the new file beside it
    int fd = -1;
    int writeError = 0;     // the errno of the first write or seek that failed
    bool committed = false;
};
