#include "host/OutputFile.h"
#include "host/ReplacedFile.h"
#include "host/SignalStack.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using systemPath::Descriptor;
using systemPath::identityOf;
using systemPath::kindOf;
using systemPath::systemReason;

namespace
{
// A folder in a message: as it was reached, or "the working folder".
std::string placeOf (const std::string& folderText)
{
    return folderText.empty() ? std::string ("the working folder") : folderText;
}

// The folder reached through `part` (a link's text up to its last "/") from the folder reached
// as `from` (empty: the working folder), for messages.
std::string joined (const std::string& from, const std::string& part)
{
    if (part == ".")
        return from;

    return part[0] == '/' || from.empty() ? part : from + "/" + part;
}

std::string linkTextAt (int folder, const std::string& name)
{
    std::string text (PATH_MAX, '\0');
    const auto length = readlinkat (folder, name.c_str(), text.data(), text.size());
    return length < 0 || (size_t) length >= text.size() ? std::string() : text.substr (0, (size_t) length);
}

// What a path leads to as the system resolves it: the folder of the file finally written (held
// open), that file's name in it, and the file when there is one. A chain of links is followed by
// the system first, and then hop by hop to learn the folder and name of its end.
struct Resolution
{
    Descriptor folder;
    std::string folderText;  // for messages; empty for the working folder
    std::string name;
    std::string shownTarget;
    struct stat folderInfo {};
    std::optional<struct stat> file;
};

// Nothing, with the reason in `why`, where the path leads to no place a file may be written; and
// in `lookError`, the errno where the system failed to look (descriptors or memory ran out, a
// folder on the way may not be searched) rather than finding that the path names nothing or
// something else.
std::optional<Resolution> resolve (const std::string& given, std::string& why, int* lookError = nullptr)
{
    const auto noteLookError = [lookError] (int error)
    {
        if (lookError != nullptr && error != ENOENT && error != ENOTDIR && error != ELOOP)
            *lookError = error;
    };

    const auto [folderPart, name] = systemPath::splitLast (given);
    Resolution resolution;
    resolution.folder = Descriptor (open (folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    resolution.folderText = given.find ('/') == std::string::npos ? std::string() : folderPart;
    resolution.name = name;
    resolution.shownTarget = given;

    if (! resolution.folder.isOpen())
    {
        const auto error = errno;
        noteLookError (error);
        why = error == ENOENT ? "the folder " + folderPart + " does not exist" : "the folder " + folderPart + ": " + systemReason (error);
        return std::nullopt;
    }

    struct stat info {};

    if (fstatat (resolution.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (const auto error = errno; error != ENOENT)
        {
            noteLookError (error);
            why = systemReason (error);
            return std::nullopt;
        }
    }
    else if (S_ISLNK (info.st_mode))
    {
        const auto link = "it is a symbolic link to " + linkTextAt (resolution.folder.get(), name);
        struct stat end {};

        if (fstatat (resolution.folder.get(), name.c_str(), &end, 0) != 0)
        {
            const auto error = errno;
            noteLookError (error);
            why = error == ENOENT ? link + ", which leads to nothing; a dangling link is not followed" : link + ": " + systemReason (error);
            return std::nullopt;
        }

        if (! S_ISREG (end.st_mode))
        {
            why = link + ", which leads to " + kindOf (end.st_mode) + ", not a regular file";
            return std::nullopt;
        }

        // the end of the chain, hop by hop: the links stay, and the file there is renamed over
        const std::string changedOrNameless = ", whose end has no name to be reached by (as a link of /proc to a deleted file has none), "
                                              "or which changed while it was being followed";

        for (int hop = 0;; ++hop)
        {
            const auto text = linkTextAt (resolution.folder.get(), resolution.name);

            if (hop == 40 || text.empty() || text.back() == '/')
            {
                why = link + changedOrNameless;
                return std::nullopt;
            }

            const auto [part, last] = systemPath::splitLast (text);
            Descriptor next (openat (resolution.folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

            if (! next.isOpen() || fstatat (next.get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                noteLookError (errno);
                why = link + changedOrNameless;
                return std::nullopt;
            }

            resolution.folder = std::move (next);
            resolution.folderText = joined (resolution.folderText, text.find ('/') == std::string::npos ? "." : part);
            resolution.name = last;

            if (S_ISLNK (info.st_mode))
                continue;

            if (! S_ISREG (info.st_mode) || identityOf (info) != identityOf (end))
            {
                why = link + changedOrNameless;
                return std::nullopt;
            }

            break;
        }

        resolution.shownTarget = resolution.folderText.empty() ? resolution.name : resolution.folderText + "/" + resolution.name;
        resolution.file = info;
    }
    else if (! S_ISREG (info.st_mode))
    {
        why = "it is " + kindOf (info.st_mode) + ", not a regular file";
        return std::nullopt;
    }
    else
    {
        resolution.file = info;
    }

    if (fstat (resolution.folder.get(), &resolution.folderInfo) != 0)
    {
        noteLookError (errno);
        why = "the folder " + placeOf (resolution.folderText) + ": " + systemReason (errno);
        return std::nullopt;
    }

    return resolution;
}

// Whether a path resolved again leads where it led at the check: to the same folder and name.
bool leadsTo (const std::optional<Resolution>& resolution, const systemPath::Identity& folder, const std::string& name)
{
    return resolution && identityOf (resolution->folderInfo) == folder && resolution->name == name;
}

// A new file's name in its folder, for messages.
std::string shownNewFile (const std::string& folderText, const std::string& temporary)
{
    return folderText.empty() ? temporary : folderText + "/" + temporary;
}

// Whether this process may replace a file that is not its user's in a folder with the sticky bit
// that is not its user's either: only with the capability to override file ownership (root has
// it, unless taken away).
bool mayOverrideOwnership()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

    if (syscall (SYS_capget, &header, data) != 0)
        return geteuid() == 0;

    return (data[CAP_TO_INDEX (CAP_FOWNER)].effective & CAP_TO_MASK (CAP_FOWNER)) != 0;
}

// The attributes (STATX_ATTR_*) that the system reports of a file in the folder, or of the folder
// itself for an empty name; none where it reports none.
juce::uint64 attributesOf (int folder, const std::string& name)
{
    struct statx info {};
    const auto reported = statx (folder, name.c_str(), AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0), STATX_BASIC_STATS, &info) == 0;
    return reported ? info.stx_attributes & info.stx_attributes_mask : 0;
}

// Why the user may not make the new file in the resolved folder and rename it over the file
// there; empty when they may.
std::string whyNotWritable (const Resolution& resolution)
{
    const auto folder = resolution.folder.get();

    const auto fileAttributes = resolution.file ? attributesOf (folder, resolution.name) : 0;

    if (resolution.file && faccessat (folder, resolution.name.c_str(), W_OK, 0) != 0)
    {
        const auto error = errno;
        return (fileAttributes & STATX_ATTR_IMMUTABLE) != 0 ? "it is marked immutable, and may not be changed (" + systemReason (error) + ")"
                                                            : systemReason (error);
    }

    const auto where = "cannot make a file in " + placeOf (resolution.folderText) + ": ";

    if (resolution.folderInfo.st_nlink == 0)
        return where + "it has been deleted";

    if (faccessat (folder, ".", W_OK | X_OK, 0) != 0)
        return where + systemReason (errno);

    // The rename takes the new file's name out of the folder and replaces the file: a folder
    // marked append-only allows neither, though files may be made in it (one marked immutable is
    // refused above, as the user may not write it) ...
    if ((attributesOf (folder, "") & STATX_ATTR_APPEND) != 0)
        return where + "it is marked append-only, so that nothing in it may be renamed (" + systemReason (EPERM) + ")";

    if (! resolution.file)
        return {};

    // ... a file marked append-only may not be replaced, nor one that a file system is mounted on
    if ((fileAttributes & STATX_ATTR_APPEND) != 0)
        return "it is marked append-only, and may not be replaced (" + systemReason (EPERM) + ")";

    if ((fileAttributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return "a file system is mounted on it, and it may not be replaced (" + systemReason (EBUSY) + ")";

    // ... and in a folder with the sticky bit, only the file's owner, the folder's owner and a
    // privileged user may replace it
    const auto user = geteuid();

    if ((resolution.folderInfo.st_mode & S_ISVTX) != 0 && user != resolution.folderInfo.st_uid
        && user != resolution.file->st_uid && ! mayOverrideOwnership())
        return "it belongs to another user, in " + placeOf (resolution.folderText)
               + ", whose sticky bit lets only its owner, the folder's owner and a privileged user replace it ("
               + systemReason (EPERM) + ")";

    return {};
}

// The fault signals: a thread meets one where it runs (a bad address, a page of a mapped file past
// its end, an instruction that cannot run, a division by zero, abort, a trap, a system call that a
// filter forbids), and where it comes blocked or ignored the system ends the process at once,
// whatever handler it has. So they are never blocked: each has a handler (endOnAFault).
constexpr int faultSignalNumbers[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS };

sigset_t faultSignals()
{
    sigset_t signals;
    sigemptyset (&signals);

    for (const auto signal : faultSignalNumbers)
        sigaddset (&signals, signal);

    return signals;
}

// The new files not yet in place, for whatever ends the process before they are: the thread that
// waits for signals, the handler of a fault (on any thread, at any moment: it may take no lock, as
// the faulting thread may be the one that holds it, and may read nothing that another thread may be
// changing), and the end on an error. A table that nothing allocates, read without a lock: a slot
// holds a file's folder, descriptor and name, and a state that says who may touch them.
//
//     free -> making -> pending -> settling -> free       (made, then renamed or removed)
//                                  settling -> pending    (not renamed: still at its name)
//                       pending -> ended                  (taken by an ending, for good)
//
// Only the thread that makes a file moves its slot out of making and settling, and it writes the
// folder, descriptor and name only while making, before the move to pending publishes them. An
// ending takes each pending slot by a compare-and-swap and reads its fields only once it has; the
// holder, whose own move out of pending is then refused, never touches the file again and waits for
// the end. A slot that is making or settling is waited for: its holder is in the middle of a few
// system calls. The holder makes its moves with the fault signals blocked in its thread, so that no
// handler runs in the middle of one on that thread (none of it faults; one sent from outside goes
// to another thread, which waits for the move, or comes once the move is made).
enum SlotState : int { freeSlot, making, pending, settling, ended };

struct NewFileSlot
{
    std::atomic<int> state { freeSlot };
    int folder = -1;
    int fd = -1;       // open for writing, to empty the file where it cannot be removed
    char name[64] {};
};

// Never destroyed (a signal may come while the process exits, after its statics have gone), and
// made before anything runs: constant-initialised. The tool makes two new files; a slot is free
// again once its file is in place or removed.
NewFileSlot newFiles[16];

// Set by the first ending: from then on no new file is made, and none is put in place.
std::atomic<bool> newFilesEnding { false };

// Where a holder's move is refused, the process is ending on another thread, which removes the
// file: this thread waits for that end.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        pause();
}

// The fault signals blocked in the calling thread while it moves a slot of its file.
class FaultsHeldBack
{
public:
    FaultsHeldBack()
    {
        const auto faults = faultSignals();
        pthread_sigmask (SIG_BLOCK, &faults, &before);
    }

    ~FaultsHeldBack() { pthread_sigmask (SIG_SETMASK, &before, nullptr); }

    FaultsHeldBack (const FaultsHeldBack&) = delete;
    FaultsHeldBack& operator= (const FaultsHeldBack&) = delete;

private:
    sigset_t before;
};

// Makes a new file of this name in the folder, exclusively, noted in a free slot from the moment it
// exists: the slot's index and the file's descriptor, or -1 with the errno in `error` (0 where no
// slot is free).
int makeNewFile (int folder, const std::string& name, mode_t mode, int& fd, int& error)
{
    fd = -1;
    error = 0;

    if (name.size() >= sizeof (NewFileSlot::name))
    {
        error = ENAMETOOLONG;
        return -1;
    }

    const FaultsHeldBack held;

    for (int index = 0; index < (int) std::size (newFiles); ++index)
    {
        auto& slot = newFiles[index];
        int state = freeSlot;

        if (! slot.state.compare_exchange_strong (state, making))
            continue;

        // an ending that began before the slot was taken looked at it while it was free
        if (newFilesEnding.load())
        {
            slot.state.store (freeSlot);
            waitForTheEnd();
        }

        slot.folder = folder;
        std::memcpy (slot.name, name.c_str(), name.size() + 1);
        fd = openat (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        error = fd >= 0 ? 0 : errno;
        slot.fd = fd;
        slot.state.store (fd >= 0 ? pending : freeSlot);
        return fd >= 0 ? index : -1;
    }

    return -1;
}

// A holder's move of its pending slot to settling, for the rename or removal of its file: the slot
// is free once done() says the file is gone from its name, and pending again otherwise.
class Settling
{
public:
    explicit Settling (int index) : slot (newFiles[index])
    {
        int state = pending;

        if (! slot.state.compare_exchange_strong (state, settling))
            waitForTheEnd();
    }

    ~Settling() { slot.state.store (gone ? freeSlot : pending); }

    void done() { gone = true; }

    Settling (const Settling&) = delete;
    Settling& operator= (const Settling&) = delete;

private:
    const FaultsHeldBack held;  // before the move, and until after the move back
    NewFileSlot& slot;
    bool gone = false;
};

// Removes every new file not yet in place (one that cannot be removed, as its folder was made
// read-only meanwhile, is at least emptied), for the ends of the process, and no file is made or put
// in place after this. Only system calls and atomics: a handler of a signal may call it, on any
// thread, as may two endings at once. A slot whose holder is moving it is waited for, ten seconds
// at most in all (a file system that never answers would hold the end for ever).
void removeEveryNewFile()
{
    newFilesEnding.store (true);
    int waitedMilliseconds = 0;

    for (auto& slot : newFiles)
    {
        for (;;)
        {
            int state = slot.state.load();

            if (state == pending && ! slot.state.compare_exchange_strong (state, ended))
                continue;

            if (state == pending || state == ended)
            {
                if (unlinkat (slot.folder, slot.name, 0) != 0 && errno != ENOENT)
                    [[maybe_unused]] const auto emptied = ftruncate (slot.fd, 0);

                break;
            }

            if (state == freeSlot || waitedMilliseconds >= 10000)
                break;

            const timespec millisecond { 0, 1000 * 1000 };
            nanosleep (&millisecond, nullptr);
            ++waitedMilliseconds;
        }
    }
}

// The files this run has put in place, as given on the command line, to name the one that a later
// output of the run finds at its own name. Only the thread that puts files in place touches it.
struct PlacedFile
{
    systemPath::Identity identity;
    std::string given;
};

std::vector<PlacedFile>& placedFiles = *new std::vector<PlacedFile>();

// Puts the new file `temporary` at `name` in the folder only while nothing has that name, so that
// a file that has appeared there since the check (another program's, or the tool's other output on
// a file system that takes two names for one, as one that folds case does) is never replaced: 0,
// or the errno (EEXIST for a name that is taken).
// A file system that takes no flags for a rename (it says EINVAL; an old kernel ENOSYS) gets the
// name as a hard link to the new file, which never replaces either, and then the new file's own
// name is removed (its errno, should that fail, in `temporaryLeft`). On one that makes no hard
// links either (vfat says EPERM), the name is looked at once more and the new file renamed there
// when it is still free: a file made at the name between that look and the rename would be
// replaced, as nothing that such a file system offers can prevent.
int putAtFreeName (int folder, const std::string& temporary, const std::string& name, int& temporaryLeft)
{
    if (renameat2 (folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;

    if (const auto error = errno; error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;

    if (linkat (folder, temporary.c_str(), folder, name.c_str(), 0) == 0)
    {
        temporaryLeft = unlinkat (folder, temporary.c_str(), 0) == 0 ? 0 : errno;
        return 0;
    }

    if (const auto error = errno; error != EPERM && error != ENOSYS && error != EOPNOTSUPP)
        return error;

    struct stat info {};

    if (fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;

    if (const auto error = errno; error != ENOENT)
        return error;

    return renameat (folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

// Why a new file did not take its name (EEXIST): what is there now, named where it is a file this
// run has put in place.
std::string whatHasAppearedAt (int folder, const std::string& name)
{
    const auto reason = " (" + systemReason (EEXIST) + "); it is left as it is";
    struct stat info {};

    if (fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        for (const auto& placed : placedFiles)
            if (placed.identity == identityOf (info))
                return systemPath::shown (placed.given) + ", which this run has just put in place, is at its name: this file system "
                       "takes the two names for one (as one that folds case does)" + reason;
    }

    return "a file has appeared at its name since the tool started" + reason;
}

// The signals the thread of removeNewFilesOnSignals waits for.
sigset_t& waitedSignals()
{
    static sigset_t signals = []
    {
        sigset_t none;
        sigemptyset (&none);
        return none;
    }();

    return signals;
}

// Every signal whose default action ends a process, with a core dump or without. SIGKILL and SIGSTOP
// cannot be caught; the others' default actions stop, continue or do nothing.
sigset_t endingSignals()
{
    sigset_t signals;
    sigemptyset (&signals);

    for (const auto signal : { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                               SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                               SIGIO, SIGPWR, SIGSYS })
        sigaddset (&signals, signal);

    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset (&signals, signal);

    return signals;
}

// The thread that waits for the signals, while it does.
pthread_t waitingThread {};
bool waiting = false;

// What the waiting thread is asked to stop by: the highest signal it waits for, sent to it alone by
// this process with this value.
constexpr int stopValue = 0x56540001;

int stopSignal()
{
    for (int signal = NSIG - 1; signal > 0; --signal)
        if (sigismember (&waitedSignals(), signal) == 1)
            return signal;

    return 0;
}

void* waitForSignals (void*)
{
    const auto signals = waitedSignals();

    for (;;)
    {
        siginfo_t info {};
        const auto signal = sigwaitinfo (&signals, &info);

        if (signal < 0)
            continue;

        if (signal == stopSignal() && info.si_code == SI_QUEUE && info.si_pid == getpid() && info.si_value.sival_int == stopValue)
            return nullptr;

        OutputFile::endAsSignal (signal);
    }
}

// The fault signals that the process was started to ignore or to hold blocked. Such a signal sent
// from outside is dropped, as it would have been; one that the process meets itself cannot be held
// back, and ends it all the same.
sigset_t faultsHeldBackAtStart {};

// The handler of every fault signal, on the thread that meets it (on that thread's alternate stack,
// where it has one: SignalStack.h): the new files are removed, and the signal ends the process as
// it does. A fault sent by another process (kill, sigqueue, tgkill) comes here too, on any thread
// that does not block it; one that this process raised (abort, raise) is its own.
void endOnAFault (int signal, siginfo_t* info, void*)
{
    const auto sent = info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL);

    if (sent && info->si_pid != getpid() && sigismember (&faultsHeldBackAtStart, signal) == 1)
        return;

    OutputFile::endAsSignal (signal);
}
} // namespace

//==================================================================================================
std::unique_ptr<OutputPlace> OutputPlace::check (const std::string& given, std::string& refusal)
{
    std::unique_ptr<OutputPlace> place (new OutputPlace());
    place->given = given;

    if (given.empty())
    {
        refusal = place->refusal ("an empty path names no file");
        return nullptr;
    }

    // the system names no file by a path this long (open and stat refuse it), though it would
    // follow one a folder at a time
    if (given.size() >= PATH_MAX)
    {
        refusal = place->refusal (systemReason (ENAMETOOLONG));
        return nullptr;
    }

    // the system would take the "/" to say that the path is a folder
    if (given.back() == '/')
    {
        refusal = place->refusal ("a path that ends in \"/\" names a folder, not a file");
        return nullptr;
    }

    std::string why;
    auto resolution = resolve (given, why);

    if (resolution)
        why = whyNotWritable (*resolution);

    if (! why.empty())
    {
        refusal = place->refusal (why);
        return nullptr;
    }

    place->folder = std::move (resolution->folder);
    place->folderText = resolution->folderText;
    place->name = resolution->name;
    place->shownTarget = resolution->shownTarget;
    place->folderIdentity = identityOf (resolution->folderInfo);

    if (resolution->file)
    {
        place->file = identityOf (*resolution->file);
        // not the set-user-ID, set-group-ID and sticky bits: the new file is no program, and may
        // have another owner
        place->permissions = resolution->file->st_mode & 0777;
        place->owner = resolution->file->st_uid;
        place->group = resolution->file->st_gid;

        // read now, before anything is loaded, to be given to the new file
        auto acl = replacedFile::extendedAclOf (place->folder.get(), place->name, *place->file, why);

        if (! acl)
        {
            refusal = place->refusal ("cannot keep its ACL: " + why);
            return nullptr;
        }

        place->acl = std::move (*acl);
    }

    return place;
}

bool OutputPlace::isFile (const systemPath::Identity& other) const
{
    return file && *file == other;
}

bool OutputPlace::isSameFileAs (const OutputPlace& other) const
{
    if (file || other.file)
        return file && other.file && *file == *other.file;

    return folderIdentity == other.folderIdentity && name == other.name;
}

bool OutputPlace::isFileOf (const systemPath::Contents& contents) const
{
    return file && contents.holdsFile (*file);
}

bool OutputPlace::wouldBeMadeIn (const systemPath::Contents& contents) const
{
    return contents.holdsFolder (folderIdentity);
}

std::string OutputPlace::refusal (const std::string& why) const
{
    return "cannot write " + systemPath::shown (given) + ": " + why;
}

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
std::string OutputFile::removeNewFilesOnSignals()
{
    // A signal the process was started to ignore, or to hold blocked, never ends it: it is left so
    // (but a fault that the process meets itself, which it cannot go on from).
    sigset_t blockedAtStart;
    sigemptyset (&blockedAtStart);
    pthread_sigmask (SIG_BLOCK, nullptr, &blockedAtStart);

    const auto heldBackAtStart = [&blockedAtStart] (int signal)
    {
        struct sigaction current {};
        return sigismember (&blockedAtStart, signal) == 1 || (sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN);
    };

    // A fault is met by the thread that runs into it, at any moment, and cannot wait (the system ends
    // the process where it comes blocked): each fault signal is unblocked, and its handler runs on
    // the thread, on an alternate stack (this one's here; every other thread's is given it as it
    // starts), so that it runs where the thread's own stack is exhausted too. It reaches the new
    // files through a table that it reads without a lock.
    signalStack::use (signalStack::map());
    const auto faults = faultSignals();
    struct sigaction onAFault {};
    onAFault.sa_sigaction = endOnAFault;
    onAFault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset (&onAFault.sa_mask);

    for (const auto signal : faultSignalNumbers)
    {
        if (heldBackAtStart (signal))
            sigaddset (&faultsHeldBackAtStart, signal);

        sigaction (signal, &onAFault, nullptr);
    }

    pthread_sigmask (SIG_UNBLOCK, &faults, nullptr);

    // Any other signal could come at any moment, to any thread, and a handler could not wait for a
    // file being made or put in place. So those signals are blocked here, before any other thread
    // exists (every thread inherits the block), and one thread waits for them.
    auto signals = endingSignals();

    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember (&signals, signal) == 1 && (sigismember (&faults, signal) == 1 || heldBackAtStart (signal)))
            sigdelset (&signals, signal);

    // nothing to wait for when the process was started to ignore them all
    if (sigisemptyset (&signals) || pthread_sigmask (SIG_BLOCK, &signals, nullptr) != 0)
        return {};

    // `ulimit -t` sets the hard limit on CPU time with the soft one, and at the hard limit the
    // system sends SIGKILL, which no process can catch, where the soft one's SIGXCPU would come: a
    // timer of the process's CPU time sends SIGXCPU a little before the hard limit (by a quarter of
    // it, a second at most), unless the soft limit comes before that
    if (rlimit cpu {}; sigismember (&signals, SIGXCPU) == 1 && getrlimit (RLIMIT_CPU, &cpu) == 0 && cpu.rlim_max != RLIM_INFINITY)
    {
        const auto hard = (double) cpu.rlim_max;
        const auto at = hard - std::min (1.0, hard / 4.0);
        sigevent event {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGXCPU;
        timer_t timer {};

        if (at > 0.0 && (cpu.rlim_cur == RLIM_INFINITY || (double) cpu.rlim_cur > at)
            && timer_create (CLOCK_PROCESS_CPUTIME_ID, &event, &timer) == 0)
        {
            itimerspec when {};
            when.it_value.tv_sec = (time_t) at;
            when.it_value.tv_nsec = (long) ((at - std::floor (at)) * 1.0e9);
            timer_settime (timer, TIMER_ABSTIME, &when, nullptr);
        }
    }

    waitedSignals() = signals;

    // The waiting thread needs little stack: a small one is still made where memory is short.
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 128 * 1024);
    const auto started = pthread_create (&waitingThread, &attributes, waitForSignals, nullptr);
    pthread_attr_destroy (&attributes);

    if (started != 0)
    {
        // no thread would take them: the signals are left as they were
        pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);
        sigemptyset (&waitedSignals());
        return "cannot start the thread that waits for signals: " + systemReason (started);
    }

    waiting = true;
    return {};
}

void OutputFile::giveSignalsTheirDefaultActionsBack()
{
    // a fault on another thread is ending the process: this one does not end it otherwise meanwhile
    if (newFilesEnding.load())
        waitForTheEnd();

    if (! waiting)
        return;

    // The waiting thread is asked to stop by a signal of its set sent to it alone, which it tells
    // from any other by its sender and value; one it has taken before ends the process, and this
    // waits for ever. Where the request cannot be sent (the system's queue of signals is full), a
    // signal that the thread takes from now on still ends the process, though perhaps only after
    // this returns.
    sigval value {};
    value.sival_int = stopValue;

    if (pthread_sigqueue (waitingThread, stopSignal(), value) == 0)
        pthread_join (waitingThread, nullptr);

    waiting = false;

    // one aimed at this thread, then each one pending for the process or sent from now on, ends the
    // process by its default action
    endOnASignalAimedAtThisThread();
    pthread_sigmask (SIG_UNBLOCK, &waitedSignals(), nullptr);
}

void OutputFile::endWithError (const char* reason)
{
    removeEveryNewFile();

    for (const auto* text : { "vessane-host: ", reason, "\n" })
        for (size_t done = 0, size = std::strlen (text); done < size;)
        {
            const auto written = ::write (STDERR_FILENO, text + done, size - done);

            if (written <= 0 && errno != EINTR)
                break;

            done += (size_t) std::max<ssize_t> (0, written);
        }

    _exit (1);
}

void OutputFile::endOnASignalAimedAtThisThread()
{
    const auto signals = waitedSignals();
    const timespec none {};
    siginfo_t info {};

    for (int signal; (signal = sigtimedwait (&signals, &info, &none)) > 0;)
    {
        // the tool's own writes meet SIGPIPE and SIGXFSZ in this thread, from the system on the
        // tool's behalf, and report their failures: those are no reason to end
        const auto ownWrite = (signal == SIGPIPE || signal == SIGXFSZ) && info.si_code == SI_USER && info.si_pid == getpid();

        if (! ownWrite)
            endAsSignal (signal);
    }
}

bool OutputFile::removesNewFilesOn (int signal)
{
    return sigismember (&waitedSignals(), signal) == 1;
}

void OutputFile::endAsSignal (int signal)
{
    removeEveryNewFile();

    // the signal once more, with its default action, which ends the process with its status
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction (signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, signal);
    pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
    raise (signal);

    // only a signal whose default action does not end the process comes back here
    _exit (128 + signal);
}

std::unique_ptr<OutputFile> OutputFile::begin (const OutputPlace& place, std::string& error)
{
    // this file's own descriptor of the folder, held until its new file is renamed or removed
    Descriptor folder (fcntl (place.folder.get(), F_DUPFD_CLOEXEC, 0));

    if (! folder.isOpen())
    {
        error = place.refusal ("cannot make a file in " + placeOf (place.folderText) + ": " + systemReason (errno));
        return nullptr;
    }

    // Created exclusively under a name no other file has, with the bits a new file gets (the
    // umask applies); one that replaces a file with its owner's bits alone, until it has been
    // given the group, bits and ACL it keeps: no one else can open it before that.
    const auto mode = place.file ? place.permissions & (mode_t) 0700 : (mode_t) 0666;
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto temporary = ".vessane-host-" + juce::String::toHexString (random.nextInt64()).toStdString() + ".tmp";
        int fd = -1, openError = 0;
        const auto slot = makeNewFile (folder.get(), temporary, mode, fd, openError);

        if (slot < 0)
        {
            if (openError == EEXIST)
                continue;

            error = place.refusal ("cannot make a file in " + placeOf (place.folderText) + ": "
                                   + (openError != 0 ? systemReason (openError) : std::string ("the tool has no room to note another new file")));
            return nullptr;
        }

        std::unique_ptr<OutputFile> file (new OutputFile (place, std::move (folder), temporary, fd, slot));

        // the owner and group first: a change of them by a user other than root clears the bits
        // set-user-ID and set-group-ID, which the new file never gets anyway
        if (place.file)
        {
            std::string why;
            const auto kept = replacedFile::keepOwnerAndGroup (fd, place.owner, place.group, why);
            const auto notKept = kept ? replacedFile::keepPermissionsAndAcl (fd, place.permissions, place.acl, place.owner, *kept) : "group: " + why;

            if (! notKept.empty())
            {
                error = place.refusal ("cannot keep its " + notKept) + file->discard();
                return nullptr;
            }
        }

        return file;
    }

    error = place.refusal ("no unused name for a new file in " + placeOf (place.folderText));
    return nullptr;
}

OutputFile::OutputFile (const OutputPlace& p, Descriptor f, std::string temp, int d, int s)
    : place (p), folder (std::move (f)), temporary (std::move (temp)), fd (d), slot (s)
{
}

OutputFile::~OutputFile()
{
    discard();
}

std::string OutputFile::discard()
{
    if (committed || fd < 0)
        return {};

    int error = 0, emptyError = 0;

    {
        Settling settling (slot);

        // a folder made read-only, or marked immutable or append-only, meanwhile keeps the new file:
        // it is emptied, and the reason says so
        if (unlinkat (folder.get(), temporary.c_str(), 0) != 0 && errno != ENOENT)
        {
            error = errno;
            emptyError = ftruncate (fd, 0) == 0 ? 0 : errno;
        }

        settling.done();
    }

    ::close (fd);
    fd = -1;

    if (error == 0)
        return {};

    return "; the new file " + shownNewFile (place.folderText, temporary)
           + " could not be removed (" + systemReason (error) + ")"
           + (emptyError == 0 ? " and is left empty" : " nor emptied (" + systemReason (emptyError) + ")");
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    return std::make_unique<Stream> (*this);
}

std::string OutputFile::writeFailure() const
{
    return writeError != 0 ? place.refusal (systemReason (writeError)) : "cannot write " + systemPath::shown (place.given);
}

bool OutputFile::commit (std::string& error)
{
    if (committed)
        return true;

    endOnASignalAimedAtThisThread();

    auto failWith = [this, &error] (const std::string& message)
    {
        error = message + discard();
        return false;
    };

    if (writeError != 0 || fd < 0)
        return failWith (writeFailure());

    // a disk that is full or gone shows here at the latest
    if (fsync (fd) != 0)
    {
        writeError = errno;
        return failWith (writeFailure());
    }

    // what is at the name now: it may have been replaced meanwhile
    struct stat info {};

    if (fstatat (folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && ! S_ISREG (info.st_mode))
        return failWith (place.refusal (place.shownTarget + " has become " + kindOf (info.st_mode)
                                        + " while it was being written; it is left as it is"));

    // and the path must still lead there: a folder moved or replaced meanwhile is not written in
    std::string why;
    int lookError = 0;
    const auto again = resolve (place.given, why, &lookError);

    if (! again && lookError != 0)
        return failWith (place.refusal ("the path cannot be looked at once more before the new file is put in place (" + why
                                        + "); nothing was written"));

    if (! leadsTo (again, place.folderIdentity, place.name))
        return failWith (place.refusal ("the path no longer leads where it led when the tool started (a folder or link on it was "
                                        "moved or replaced" + (again ? std::string() : ": " + why) + "); nothing was written"));

    // the new file as the system knows it, for an output of this run that finds it at its name
    // (asked now: some file systems know a file no more by a descriptor once its first name is gone)
    struct stat newFile {};
    const auto newFileKnown = fstat (fd, &newFile) == 0;

    // the last moment a signal aimed at this thread can keep the old file
    endOnASignalAimedAtThisThread();
    int renameError = 0, temporaryLeft = 0;

    {
        Settling settling (slot);

        // a file replaces the old one; a new one takes its name only while no file has it
        if (place.file)
            renameError = renameat (folder.get(), temporary.c_str(), folder.get(), place.name.c_str()) == 0 ? 0 : errno;
        else
            renameError = putAtFreeName (folder.get(), temporary, place.name, temporaryLeft);

        if (renameError == 0)
        {
            committed = true;
            settling.done();
        }
    }

    if (! committed && renameError == EEXIST && ! place.file)
        return failWith (place.refusal (whatHasAppearedAt (folder.get(), place.name)));

    if (! committed)
        return failWith (place.refusal (systemReason (renameError)));

    if (newFileKnown)
        placedFiles.push_back ({ identityOf (newFile), place.given });

    // No look before the rename can close the instant between it and the rename: a folder moved
    // then has the new file put in place in it, where it has gone. The path is looked at once more,
    // so that such a run at least says where the file went.
    // (where the system fails to look, as descriptors run out, nothing is said of it)
    lookError = 0;
    const auto after = resolve (place.given, why, &lookError);
    const auto movedMeanwhile = after ? ! leadsTo (after, place.folderIdentity, place.name) : lookError == 0;

    // The rename is an entry of the folder: on the disk only once the folder is synced. A folder
    // the user may make files in but not read cannot be opened to be synced: its file system is.
    const Descriptor folderToSync (openat (folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto syncError = folderToSync.isOpen() ? (fsync (folderToSync.get()) == 0 ? 0 : errno)
                                                 : (syncfs (fd) == 0 ? 0 : errno);
    const auto closeError = ::close (fd) == 0 ? 0 : errno;
    fd = -1;

    if (movedMeanwhile)
    {
        // where the folder is now, as the system names the held folder
        const auto now = linkTextAt (AT_FDCWD, "/proc/self/fd/" + std::to_string (folder.get()));
        error = place.refusal ("the new file went in place in the folder that the path led to when it was last looked at, which was "
                               "moved or replaced in the instant before the rename"
                               + (now.empty() ? std::string() : ": it is now " + now + "/" + place.name));
        return false;
    }

    if (temporaryLeft != 0)
    {
        error = place.refusal ("the new file is in place, but its temporary name "
                               + shownNewFile (place.folderText, temporary)
                               + " could not be removed: " + systemReason (temporaryLeft));
        return false;
    }

    if (syncError != 0 || closeError != 0)
    {
        error = place.refusal ("the new file is in place, but its folder " + placeOf (place.folderText)
                               + " could not be synced to the disk: " + systemReason (syncError != 0 ? syncError : closeError));
        return false;
    }

    return true;
}

bool OutputFile::write (const void* data, size_t numBytes, std::string& error)
{
    if (createStream()->write (data, numBytes))
        return true;

    error = writeFailure() + discard();
    return false;
}
