#pragma once

#include "host/SystemPath.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The files that the command-line host writes (--render's WAV, --save-state's host state), by one
// rule for both. A path is handed to the system as the bytes given (SystemPath.h).
//
// - A path that exists and is not a regular file (a named pipe, a device, a socket, a folder) is
//   refused and left as it is; it is never opened (opening a named pipe for writing waits for a
//   reader).
// - A symbolic link stays a link: the chain of links is followed and the regular file at its end
//   is what gets written. A link to anything else is refused, and so is a dangling link: the file
//   it names is not created, as that is a place the command line does not name, chosen by whoever
//   made the link (anyone can, in a shared folder).
// - A path that does not exist yet is made as a new file; its folder must exist. An empty path,
//   and one given with a "/" at its end (which names a folder), are refused.
// - The folder the new file is made in must be one the user may make files in (it must exist: a
//   deleted working folder is refused), a file that is replaced one the user may write, and both
//   must let the rename happen: not a folder marked append-only, not a file marked append-only or
//   with a file system mounted on it, and in a folder with the sticky bit only a file of the user's
//   own (or any, in a folder of the user's own). All checked before anything else happens.
// - The folder is held open from that check on: the new contents go to a file of a unique name,
//   created exclusively in that folder before the plug-in is loaded (a folder the system makes no
//   file in is refused then), and renamed over the file there only when complete, after the path
//   has been resolved once more and still leads to that folder and name; the folder is then
//   synced, so that the rename is on the disk too. A write that fails, and a folder moved or
//   replaced meanwhile, leave the old file as it was and no new file anywhere (one that a folder
//   made read-only keeps is emptied and named). No look closes the instant before the rename: a
//   folder moved then gets the new file where it has gone, and the look after the rename says so.
// - A replaced file keeps its permission bits and its ACL (a folder's default ACL is not added to
//   one that had none), and its group where the user may give it that group (a member of it, or
//   root; root keeps its owner too). Where the owner or the group cannot be kept (the new file is
//   then the user's, of their own group or the folder's), no one but the user may read or write
//   the new file who could not read or write the old one: the old owner and those of the old group
//   may fall into the new file's group, a named group's entry or its others, and as who is in which
//   group cannot be known, each of those is narrowed to the least that anyone who may fall into it
//   got (replacedFile::keepPermissionsAndAcl). The ACL of a file the user may write but not read
//   is read all the same (where /proc is mounted). What cannot be read or kept is refused before
//   the plug-in is loaded.
// - Every signal whose default action ends the process, and that the process was not started to
//   ignore or to hold blocked, removes a new file not yet in place, then ends the tool as the
//   signal does (removeNewFilesOnSignals). So does a fault that the process meets itself, on any
//   thread, in the plug-in's module too (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS),
//   whether or not it was started to ignore or block that signal, as the system lets no process go
//   on from one: its handler runs on the thread's alternate stack, so that a stack overflow is
//   caught too. SIGKILL and SIGSTOP cannot be caught. An error that nothing handles (memory that runs
//   out) removes the new files too, and ends the tool with exit status 1 (endWithError).
//
// The host is built for Linux only (the Windows build makes the module and the Wine test host), so
// this is written against POSIX.

// Where an output goes: its path as the system resolves it, checked before anything is loaded.
class OutputPlace
{
public:
    // The place that `given` (as on the command line) names, or nothing with "cannot write <path>:
    // <why>" in `refusal`. Nothing is opened but the folder, which is held (a file to be replaced is
    // reached, to read its ACL, by a descriptor that opens nothing; where /proc is not mounted, it
    // is opened for reading).
    static std::unique_ptr<OutputPlace> check (const std::string& given, std::string& refusal);

    const std::string& getGiven() const { return given; }

    // Whether the file written exists and is this one.
    bool isFile (const systemPath::Identity& file) const;

    // Whether two places name one file: the same file where both exist (links followed, so a link
    // and what it leads to, or two hard links, are one file), or the same name in the same folder
    // where neither exists yet.
    bool isSameFileAs (const OutputPlace& other) const;

    // Whether the file written is one of these contents (where it exists), and whether it is made,
    // or would be, in one of its folders.
    bool isFileOf (const systemPath::Contents& contents) const;
    bool wouldBeMadeIn (const systemPath::Contents& contents) const;

    // "cannot write <path>: <why>"
    std::string refusal (const std::string& why) const;

private:
    friend class OutputFile;
    OutputPlace() = default;

    std::string given;                // as on the command line, for messages
    systemPath::Descriptor folder;    // the folder of the file finally written (O_PATH)
    std::string folderText;           // that folder as reached, for messages; empty for the working folder
    std::string name;                 // the file's name in it
    std::string shownTarget;          // the file finally written, for messages: the path, or the end of its links
    systemPath::Identity folderIdentity;
    std::optional<systemPath::Identity> file;  // the file there, when one is replaced
    mode_t permissions = 0;           // its permission bits (with an ACL, the group's are the ACL's mask)
    uid_t owner = 0;                  // its owner and group
    gid_t group = 0;
    std::vector<char> acl;            // its ACL in libacl's external form; empty when it has none but its bits
};

class OutputFile
{
public:
    // Has every signal whose default action ends the process (but those it was started to ignore
    // or to hold blocked) remove the new file of every OutputFile not yet in place and then end the
    // process with the signal's own status. To be called first in main, before any thread is
    // started: the signals are blocked in every thread, and a thread of its own waits for them; but
    // the fault signals, which the system delivers at once to the thread that meets the fault (and
    // where that thread blocks one, ends the process by it), have a handler that runs on that
    // thread, on its alternate stack (SignalStack.h: the calling thread gets one here, every thread
    // started later gets its own as it starts, ThreadSignalStacks.cpp in the tool). A fault signal
    // sent from outside that the process was started to ignore or hold blocked is dropped; one that
    // the process meets itself ends it all the same. Empty, or why the waiting thread could not be
    // started (the other signals are then left as they were).
    static std::string removeNewFilesOnSignals();

    // Once no new file is left to remove (all in place, or removed): the waiting thread stops, and
    // the signals are unblocked in the calling thread with their default actions, so that one that
    // comes from now on, or came and is pending, ends the process as it does. A signal the waiting
    // thread has taken before, or a fault being handled on another thread, ends the process there;
    // this then never returns. The fault signals keep their handler, which finds no file to remove
    // and ends the process as the signal's default action does.
    static void giveSignalsTheirDefaultActionsBack();

    // Ends the process on an error that nothing can handle (an exception at the top of a thread):
    // the new files not yet in place are removed, "vessane-host: <reason>" is written to the
    // standard error, and the exit status is 1. Nothing here allocates.
    [[noreturn]] static void endWithError (const char* reason);

    // A signal sent to one thread (as tgkill sends one) stays pending there, blocked, where the
    // waiting thread never sees it: a thread that works for long calls this now and then, and ends
    // the process as such a signal, aimed at it, does (and as one sent to the process that the
    // waiting thread has not taken yet does). The SIGPIPE and SIGXFSZ that the system sends the
    // thread for its own failed writes are taken and dropped: those failures are reported.
    static void endOnASignalAimedAtThisThread();

    // Whether `signal` is one of those: not one the process was started to ignore or hold blocked.
    static bool removesNewFilesOn (int signal);

    // Removes the new files not yet in place and ends the process as `signal` does: for a signal
    // the process meets in a thread of its own (SIGPIPE, from a write to a closed pipe), which the
    // waiting thread never sees, as for those that thread takes and for a fault. Only system calls
    // and atomics: the handler of a fault calls it, on any thread, at any moment. From then on no
    // new file is made and none is put in place; a thread that would waits for the end.
    [[noreturn]] static void endAsSignal (int signal);

    // Makes the new file in the place's folder, before anything is loaded or rendered, so that a
    // folder the system makes no file in (a full or read-only file system, one of the kernel's own)
    // is refused first; one that replaces a file is given at once what it keeps of it. Nothing,
    // with the reason in `error`, when it cannot be made or given that.
    static std::unique_ptr<OutputFile> begin (const OutputPlace& place, std::string& error);

    // Removes the new file unless commit() put it in place.
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    const OutputPlace& getPlace() const { return place; }

    // A stream into the new file (it can seek, as a WAV writer needs), for a writer that takes its
    // stream over; it must be gone before this is. A write that fails makes every later one and
    // commit() fail.
    std::unique_ptr<juce::OutputStream> createStream();

    // Why writing failed: "cannot write <path>: <the system's reason>".
    std::string writeFailure() const;

    // Puts the new file in place: it is flushed to the disk; what is at the file's name in the
    // folder is looked at (a name that has become anything but a regular file is left alone); the
    // path is resolved again and must still lead to that folder and name; the new file is renamed
    // over the old, and the folder is synced (its file system, where the user may not read the
    // folder). False, with the reason in `error`, when a write failed or any of this did; the new
    // file is then removed (unless only the sync failed, or the path was found to lead elsewhere
    // once the file was in place: the reason then says that the new file is in place, and where).
    // A new output, whose name was free at the check, takes its name only while it is still free
    // (a rename that replaces nothing; where the file system takes no such rename, a hard link,
    // and where it makes none, a last look just before the rename). A file that has appeared at
    // the name during the render is not replaced: another program's, or the tool's other output on
    // a file system that takes two names for one (as vfat, exFAT, SMB shares and ext4 with casefold
    // take "Out.wav" and "out.wav"). The commit then fails with the reason, which names that other
    // output where it is one, and the tool exits with status 1; the file found there is left as it
    // is and the new file removed. An output put in place before stays in place.
    bool commit (std::string& error);

    // Writes the bytes; false, with the reason in `error`, when that fails (the new file is then
    // removed).
    bool write (const void* data, size_t numBytes, std::string& error);

    // Removes the new file, which is not to be put in place. Empty, or what is to be added to the
    // reason of the failure: a new file that its folder, made read-only meanwhile, keeps is emptied,
    // and named.
    std::string discard();

private:
    class Stream;

    OutputFile (const OutputPlace& place, systemPath::Descriptor folder, std::string temporary, int fd, int slot);

    const OutputPlace& place;
    systemPath::Descriptor folder;  // the place's folder, held by this file's own descriptor
    std::string temporary;          // the new file's name in it
    int fd = -1;                    // the new file, open until it is in place or removed
    int slot = -1;                  // where the ends of the process find it while it is neither
    int writeError = 0;             // the errno of the first write or seek that failed
    bool committed = false;
};
