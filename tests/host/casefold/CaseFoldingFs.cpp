// A file system that folds case, as vfat, exFAT, SMB shares and ext4 with casefold do, for the
// tests of the command-line host's outputs: a FUSE pass-through of a backing folder in which every
// name is folded to lower case (ASCII) before it reaches that folder, so that "Out.wav" and
// "out.wav" are one file. Names are not kept in the case given (the backing folder shows them
// folded), which is all the tests need.
//
//     vessane_casefold_fs [--no-rename-flags] [--no-links] <backing folder> <mount point>
//
// --no-rename-flags refuses a rename with flags (RENAME_NOREPLACE) with EINVAL, as a file system
// that takes none does; --no-links refuses hard links with EPERM, as vfat does. It runs in the
// foreground, single-threaded, and prints "mounted" on its standard output once the kernel has
// reached it; it ends when the mount is taken away, or on SIGTERM, which it is also sent when the
// process that started it ends (it unmounts then).

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
int backing = -1;  // the backing folder
bool renameFlags = true, links = true;

// The path in the backing folder, relative to it: every name folded. "/" is the folder itself.
std::string folded (const char* path)
{
    std::string relative (path[0] == '/' ? path + 1 : path);

    for (auto& c : relative)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return relative.empty() ? std::string (".") : relative;
}

int result (int returned)
{
    return returned < 0 ? -errno : 0;
}

void* onInit (fuse_conn_info*, fuse_config* config)
{
    // the backing file's inode numbers, nothing cached (a name and its folded twin must always
    // lead to the file there is now), and a file removed while open is removed at once
    config->use_ino = 1;
    config->readdir_ino = 1;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    config->hard_remove = 1;
    // a file open under a name that has since been removed (a new file linked at its final name,
    // then its own name removed) is reached by its descriptor alone
    config->nullpath_ok = 1;

    std::printf ("mounted\n");
    std::fflush (stdout);
    return nullptr;
}

int onGetattr (const char* path, struct stat* info, fuse_file_info* file)
{
    if (file != nullptr)
        return result (fstat ((int) file->fh, info));

    return result (fstatat (backing, folded (path).c_str(), info, AT_SYMLINK_NOFOLLOW));
}

int onOpendir (const char* path, fuse_file_info* file)
{
    const auto fd = openat (backing, folded (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return -errno;

    file->fh = (uint64_t) fd;
    return 0;
}

// Every entry at once, read afresh through a descriptor of its own.
int onReaddir (const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags)
{
    const auto fd = openat ((int) file->fh, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return -errno;

    auto* dir = fdopendir (fd);

    if (dir == nullptr)
    {
        const auto error = errno;
        close (fd);
        return -error;
    }

    while (const auto* entry = ::readdir (dir))
    {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t) DTTOIF (entry->d_type);

        if (fill (buffer, entry->d_name, &info, 0, (fuse_fill_dir_flags) 0) != 0)
            break;
    }

    closedir (dir);
    return 0;
}

int onFsyncdir (const char*, int dataOnly, fuse_file_info* file)
{
    return result (dataOnly != 0 ? fdatasync ((int) file->fh) : ::fsync ((int) file->fh));
}

int onReleasedir (const char*, fuse_file_info* file)
{
    close ((int) file->fh);
    return 0;
}

int onOpen (const char* path, fuse_file_info* file)
{
    const auto fd = openat (backing, folded (path).c_str(), file->flags | O_CLOEXEC);

    if (fd < 0)
        return -errno;

    file->fh = (uint64_t) fd;
    return 0;
}

int onCreate (const char* path, mode_t mode, fuse_file_info* file)
{
    // O_EXCL as the caller gave it
    const auto fd = openat (backing, folded (path).c_str(), file->flags | O_CREAT | O_CLOEXEC, mode);

    if (fd < 0)
        return -errno;

    file->fh = (uint64_t) fd;
    return 0;
}

int onRead (const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto got = pread ((int) file->fh, buffer, size, offset);
    return got < 0 ? -errno : (int) got;
}

int onWrite (const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto written = pwrite ((int) file->fh, buffer, size, offset);
    return written < 0 ? -errno : (int) written;
}

int onTruncate (const char* path, off_t size, fuse_file_info* file)
{
    if (file != nullptr)
        return result (ftruncate ((int) file->fh, size));

    const auto fd = openat (backing, folded (path).c_str(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return -errno;

    const auto truncated = result (ftruncate (fd, size));
    close (fd);
    return truncated;
}

int onFsync (const char*, int dataOnly, fuse_file_info* file)
{
    return result (dataOnly != 0 ? fdatasync ((int) file->fh) : ::fsync ((int) file->fh));
}

int onFlush (const char*, fuse_file_info*)
{
    return 0;
}

int onRelease (const char*, fuse_file_info* file)
{
    close ((int) file->fh);
    return 0;
}

int onUnlink (const char* path)
{
    return result (unlinkat (backing, folded (path).c_str(), 0));
}

int onRename (const char* from, const char* to, unsigned int flags)
{
    if (flags != 0 && ! renameFlags)
        return -EINVAL;

    return result (renameat2 (backing, folded (from).c_str(), backing, folded (to).c_str(), flags));
}

int onLink (const char* from, const char* to)
{
    if (! links)
        return -EPERM;

    return result (linkat (backing, folded (from).c_str(), backing, folded (to).c_str(), 0));
}

int onSymlink (const char* target, const char* path)
{
    return result (symlinkat (target, backing, folded (path).c_str()));
}

int onReadlink (const char* path, char* buffer, size_t size)
{
    if (size == 0)
        return -EINVAL;

    const auto length = readlinkat (backing, folded (path).c_str(), buffer, size - 1);

    if (length < 0)
        return -errno;

    buffer[length] = '\0';
    return 0;
}

int onMkdir (const char* path, mode_t mode)
{
    return result (mkdirat (backing, folded (path).c_str(), mode));
}

int onRmdir (const char* path)
{
    return result (unlinkat (backing, folded (path).c_str(), AT_REMOVEDIR));
}

int onStatfs (const char*, struct statvfs* info)
{
    return result (fstatvfs (backing, info));
}

int onUtimens (const char* path, const timespec times[2], fuse_file_info* file)
{
    if (file != nullptr)
        return result (futimens ((int) file->fh, times));

    return result (utimensat (backing, folded (path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int onChmod (const char* path, mode_t mode, fuse_file_info* file)
{
    if (file != nullptr)
        return result (fchmod ((int) file->fh, mode));

    return result (fchmodat (backing, folded (path).c_str(), mode, 0));
}

int onChown (const char* path, uid_t user, gid_t group, fuse_file_info* file)
{
    if (file != nullptr)
        return result (fchown ((int) file->fh, user, group));

    return result (fchownat (backing, folded (path).c_str(), user, group, AT_SYMLINK_NOFOLLOW));
}
} // namespace

int main (int argc, char* argv[])
{
    // a test that dies leaves no mount behind
    if (prctl (PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1)
        return 1;

    int next = 1;

    for (; next < argc && std::strncmp (argv[next], "--", 2) == 0; ++next)
    {
        if (std::strcmp (argv[next], "--no-rename-flags") == 0)
            renameFlags = false;
        else if (std::strcmp (argv[next], "--no-links") == 0)
            links = false;
        else
            break;
    }

    if (argc - next != 2)
    {
        std::fprintf (stderr, "usage: %s [--no-rename-flags] [--no-links] <backing folder> <mount point>\n", argv[0]);
        return 2;
    }

    backing = ::open (argv[next], O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (backing < 0)
    {
        std::fprintf (stderr, "%s: %s: %s\n", argv[0], argv[next], std::strerror (errno));
        return 1;
    }

    fuse_operations operations {};
    operations.init = onInit;
    operations.getattr = onGetattr;
    operations.opendir = onOpendir;
    operations.readdir = onReaddir;
    operations.fsyncdir = onFsyncdir;
    operations.releasedir = onReleasedir;
    operations.open = onOpen;
    operations.create = onCreate;
    operations.read = onRead;
    operations.write = onWrite;
    operations.truncate = onTruncate;
    operations.fsync = onFsync;
    operations.flush = onFlush;
    operations.release = onRelease;
    operations.unlink = onUnlink;
    operations.rename = onRename;
    operations.link = onLink;
    operations.symlink = onSymlink;
    operations.readlink = onReadlink;
    operations.mkdir = onMkdir;
    operations.rmdir = onRmdir;
    operations.statfs = onStatfs;
    operations.utimens = onUtimens;
    operations.chmod = onChmod;
    operations.chown = onChown;

    // the kernel checks permissions by the modes the backing files have
    char* fuseArguments[] = { argv[0], const_cast<char*> ("-f"), const_cast<char*> ("-s"), const_cast<char*> ("-o"),
                              const_cast<char*> ("default_permissions,fsname=vessane-casefold,subtype=casefold"), argv[next + 1], nullptr };
    return fuse_main (6, fuseArguments, &operations, nullptr);
}
