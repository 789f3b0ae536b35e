#include "host/ReplacedFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

using systemPath::Descriptor;
using systemPath::identityOf;
using systemPath::systemReason;

namespace replacedFile
{
namespace
{
// An ACL of libacl's, freed when this goes.
struct FreeAcl
{
    void operator() (std::remove_pointer_t<acl_t>* acl) const { acl_free (acl); }
};

using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, FreeAcl>;

bool noAclsHere (int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// The permission bits with the group's narrowed to what the others get.
mode_t withGroupNarrowedToOthers (mode_t permissions)
{
    return (permissions & ~(mode_t) 070) | (permissions & (permissions << 3) & 070);
}

// Narrows an ACL's entry for the file's group (not that of a named group) to the permissions of
// its entry for others; false, with errno set, when that fails.
bool narrowGroupEntryToOthers (acl_t acl)
{
    acl_entry_t entry = nullptr, groupEntry = nullptr, othersEntry = nullptr;

    for (int which = ACL_FIRST_ENTRY; acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag = ACL_UNDEFINED_TAG;

        if (acl_get_tag_type (entry, &tag) != 0)
            return false;

        if (tag == ACL_GROUP_OBJ)
            groupEntry = entry;
        else if (tag == ACL_OTHER)
            othersEntry = entry;
    }

    acl_permset_t group = nullptr, others = nullptr;

    if (groupEntry == nullptr || othersEntry == nullptr)
    {
        errno = EINVAL;
        return false;
    }

    if (acl_get_permset (groupEntry, &group) != 0 || acl_get_permset (othersEntry, &others) != 0)
        return false;

    for (const auto permission : { ACL_READ, ACL_WRITE, ACL_EXECUTE })
        if (acl_get_perm (others, permission) == 0 && acl_delete_perm (group, permission) != 0)
            return false;

    return acl_set_permset (groupEntry, group) == 0;
}
} // namespace

std::optional<std::vector<char>> extendedAclOf (int folder, const std::string& name, const systemPath::Identity& file, std::string& why)
{
    const auto reach = [folder, &name, &file, &why] (int flags)
    {
        Descriptor reached (openat (folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};

        if (! reached.isOpen() || fstat (reached.get(), &info) != 0 || identityOf (info) != file)
        {
            // ELOOP: the name has become a link
            why = ! reached.isOpen() && errno != ENOENT && errno != ELOOP ? systemReason (errno)
                                                                          : "it was removed or replaced while it was being looked at";
            reached.reset();
        }

        return reached;
    };

    const auto reached = reach (O_PATH);

    if (! reached.isOpen())
        return std::nullopt;

    Acl acl (acl_get_file (("/proc/self/fd/" + std::to_string (reached.get())).c_str(), ACL_TYPE_ACCESS));

    if (acl == nullptr && errno == ENOENT)
    {
        // O_NONBLOCK: a lease on the file is not waited for
        const auto opened = reach (O_RDONLY | O_NONBLOCK | O_NOCTTY);

        if (! opened.isOpen())
            return std::nullopt;

        acl.reset (acl_get_fd (opened.get()));
    }

    if (acl == nullptr)
    {
        if (noAclsHere (errno))
            return std::vector<char>();

        why = systemReason (errno);
        return std::nullopt;
    }

    if (acl_equiv_mode (acl.get(), nullptr) == 0)
        return std::vector<char>();

    std::vector<char> external ((size_t) std::max<ssize_t> (0, acl_size (acl.get())));

    if (external.empty() || acl_copy_ext (external.data(), acl.get(), (ssize_t) external.size()) < 0)
    {
        why = systemReason (errno);
        return std::nullopt;
    }

    return external;
}

std::optional<bool> keepOwnerAndGroup (int fd, uid_t owner, gid_t group, std::string& why)
{
    if (fchown (fd, owner, group) == 0 || fchown (fd, (uid_t) -1, group) == 0)
        return true;

    // not a member of the group; or a group that has no number in this user namespace, which no
    // one here is a member of
    if (errno == EPERM || errno == EINVAL)
        return false;

    why = systemReason (errno);
    return std::nullopt;
}

std::string keepPermissionsAndAcl (int fd, mode_t permissions, const std::vector<char>& external, bool groupKept)
{
    const auto bits = groupKept || ! external.empty() ? permissions : withGroupNarrowedToOthers (permissions);

    if (fchmod (fd, bits) != 0)
        return "permissions: " + systemReason (errno);

    Acl acl;

    if (! external.empty())
    {
        acl.reset (acl_copy_int (external.data()));

        if (acl == nullptr || (! groupKept && ! narrowGroupEntryToOthers (acl.get())))
            return "ACL: " + systemReason (errno);
    }
    else
    {
        // a folder with a default ACL gives its entries to every file made in it: the replaced
        // file had none, so the new file has none either
        const auto inherited = acl_extended_fd (fd);

        if (inherited == 0 || (inherited < 0 && noAclsHere (errno)))
            return {};

        if (inherited > 0)
            acl.reset (acl_from_mode (bits));
    }

    if (acl == nullptr || acl_set_fd (fd, acl.get()) != 0)
        return "ACL: " + systemReason (errno);

    return {};
}
} // namespace replacedFile
