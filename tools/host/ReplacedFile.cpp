#include "host/ReplacedFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <type_traits>
#include <utility>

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

// The permissions of an ACL's entry as a class's bits in a mode (read 4, write 2, execute 1).
constexpr std::pair<acl_perm_t, unsigned> permissionBits[] = { { ACL_READ, 4 }, { ACL_WRITE, 2 }, { ACL_EXECUTE, 1 } };

// An entry's permissions as bits; nothing, with errno set, when they cannot be read.
std::optional<unsigned> bitsOf (acl_entry_t entry)
{
    acl_permset_t set = nullptr;

    if (acl_get_permset (entry, &set) != 0)
        return std::nullopt;

    unsigned bits = 0;

    for (const auto& [permission, bit] : permissionBits)
    {
        const auto granted = acl_get_perm (set, permission);

        if (granted < 0)
            return std::nullopt;

        bits |= granted > 0 ? bit : 0;
    }

    return bits;
}

// Takes from an entry the permissions that are not among `allowed`; false, with errno set, when
// that fails.
bool narrow (acl_entry_t entry, unsigned allowed)
{
    acl_permset_t set = nullptr;

    if (acl_get_permset (entry, &set) != 0)
        return false;

    for (const auto& [permission, bit] : permissionBits)
        if ((allowed & bit) == 0 && acl_delete_perm (set, permission) != 0)
            return false;

    return acl_set_permset (entry, set) == 0;
}

// Narrows the ACL of a new file (the old file's, or the one its bits stand for) where the owner or
// the group of the old file was not kept, so that no one but the user gets more from it than from
// the old file. Who is in which group cannot be known, so each class is narrowed to the least that
// anyone who may fall into it got before:
// - group not kept: a member of the old group who is in no named group falls to the others, who
//   get no more than the old group did; a member of the new group may have been anyone who was
//   not the owner (one of others, the old group or a named group), and gets no more than the
//   least of those.
// - owner not kept: the old owner meets the ACL's entry for them by name, if it has one, which
//   gets no more than the owner did; else they may be in the new group or any named group, or be
//   one of others, which all get no more than the owner did.
// The entry for the owner (the user now) and those of other named users are left as they are, and
// so is the mask. False, with errno set, when that fails.
bool narrowForWhatIsNotKept (acl_t acl, uid_t formerOwner, Kept kept)
{
    acl_entry_t entry = nullptr, groupEntry = nullptr, othersEntry = nullptr, formerOwnerEntry = nullptr;
    std::optional<unsigned> owner, group, others;
    unsigned mask = 07;
    std::vector<std::pair<acl_entry_t, unsigned>> namedGroups;

    for (int which = ACL_FIRST_ENTRY; acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        const auto bits = bitsOf (entry);

        if (! bits || acl_get_tag_type (entry, &tag) != 0)
            return false;

        if (tag == ACL_USER_OBJ)
        {
            owner = bits;
        }
        else if (tag == ACL_GROUP_OBJ)
        {
            group = bits;
            groupEntry = entry;
        }
        else if (tag == ACL_OTHER)
        {
            others = bits;
            othersEntry = entry;
        }
        else if (tag == ACL_MASK)
        {
            mask = *bits;
        }
        else if (tag == ACL_GROUP)
        {
            namedGroups.emplace_back (entry, *bits);
        }
        else if (tag == ACL_USER)
        {
            auto* const user = static_cast<uid_t*> (acl_get_qualifier (entry));

            if (user == nullptr)
                return false;

            if (*user == formerOwner)
                formerOwnerEntry = entry;

            acl_free (user);
        }
    }

    if (! owner || ! group || ! others)
    {
        errno = EINVAL;
        return false;
    }

    auto newGroup = *group, newOthers = *others, newNamedGroups = 07u;

    if (! kept.group)
    {
        auto leastOfAnyone = *others & *group & mask;

        for (const auto& named : namedGroups)
            leastOfAnyone &= named.second & mask;

        newOthers &= *group & mask;
        newGroup &= leastOfAnyone;
    }

    if (! kept.owner)
    {
        if (formerOwnerEntry != nullptr)
        {
            if (! narrow (formerOwnerEntry, *owner))
                return false;
        }
        else
        {
            newGroup &= *owner;
            newOthers &= *owner;
            newNamedGroups &= *owner;
        }
    }

    for (const auto& named : namedGroups)
        if (! narrow (named.first, newNamedGroups))
            return false;

    return narrow (groupEntry, newGroup) && narrow (othersEntry, newOthers);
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

std::optional<Kept> keepOwnerAndGroup (int fd, uid_t owner, gid_t group, std::string& why)
{
    // EPERM: not root, and not a member of the group; EINVAL: a group that has no number in this
    // user namespace, which no one here is a member of. The new file stays the user's then.
    if (fchown (fd, owner, group) != 0 && fchown (fd, (uid_t) -1, group) != 0 && errno != EPERM && errno != EINVAL)
    {
        why = systemReason (errno);
        return std::nullopt;
    }

    // what was kept is what the file has now: a user other than root keeps the owner only where
    // the old file was theirs
    struct stat info {};

    if (fstat (fd, &info) != 0)
    {
        why = systemReason (errno);
        return std::nullopt;
    }

    return Kept { info.st_uid == owner, info.st_gid == group };
}

std::string keepPermissionsAndAcl (int fd, mode_t permissions, const std::vector<char>& external, uid_t owner, Kept kept)
{
    Acl acl (external.empty() ? acl_from_mode (permissions) : acl_copy_int (external.data()));
    auto bits = permissions;

    if (acl == nullptr || (! (kept.owner && kept.group) && ! narrowForWhatIsNotKept (acl.get(), owner, kept)))
        return "ACL: " + systemReason (errno);

    const auto extended = acl_equiv_mode (acl.get(), &bits);

    if (extended < 0)
        return "ACL: " + systemReason (errno);

    if (fchmod (fd, bits) != 0)
        return "permissions: " + systemReason (errno);

    if (extended == 0)
    {
        // a folder with a default ACL gives its entries to every file made in it: the replaced
        // file had none, so the new file has none either
        const auto inherited = acl_extended_fd (fd);

        if (inherited == 0 || (inherited < 0 && noAclsHere (errno)))
            return {};

        if (inherited < 0)
            return "ACL: " + systemReason (errno);
    }

    if (acl_set_fd (fd, acl.get()) != 0)
        return "ACL: " + systemReason (errno);

    return {};
}
} // namespace replacedFile
