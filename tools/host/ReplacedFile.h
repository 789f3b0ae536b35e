#pragma once

#include "host/SystemPath.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// What a new output file keeps of the file it replaces: its owner and group, as far as the system
// lets the user give them, its permission bits and its ACL; and, where the owner or the group
// cannot be kept, nothing granted to anyone but the user that the old file did not grant them.
// (The command-line host, which replaces a file by renaming a new one over it.)
namespace replacedFile
{
// The ACL of the file to be replaced, in libacl's external form, where it grants more than its
// permission bits say (it has entries for named users or groups); empty where it has none, and
// where its file system keeps none. The file may be one the user may write but not read: it is
// reached by a descriptor that opens nothing (O_PATH), and its ACL read by that descriptor's name
// in /proc, which the system follows to the file itself; where /proc is not mounted, it is opened
// for reading instead. Nothing, with the reason in `why`, when the ACL cannot be read or the name
// no longer leads to the file that was checked.
std::optional<std::vector<char>> extendedAclOf (int folder, const std::string& name, const systemPath::Identity& file, std::string& why);

// What a new file kept of the owner and the group of the file it replaces.
struct Kept
{
    bool owner = false, group = false;
};

// Gives a new file the owner and the group of the file it replaces, as far as the system lets the
// user: a privileged user (root) keeps both, as GNU's tools do; any other keeps the group where
// they are a member of it, and the owner where it is theirs. What was kept; nothing, with the
// reason in `why`, when the system refuses for another reason than that.
std::optional<Kept> keepOwnerAndGroup (int fd, uid_t owner, gid_t group, std::string& why);

// Gives a new file the permission bits and the ACL (in libacl's external form; none when empty) of
// the file it replaces, whose owner was `owner`. Where the owner or the group was not kept, those
// who belonged to the old file's owner or group may fall into another class of the new file (its
// group, a named group's entry, its others): each class is narrowed so that no one who may fall
// into it gets more than they got before, whatever groups they are in. The new file's owner, the
// user, keeps the old owner's permissions. Empty, or what could not be kept and why:
// "permissions: <reason>", "ACL: <reason>".
std::string keepPermissionsAndAcl (int fd, mode_t permissions, const std::vector<char>& external, uid_t owner, Kept kept);
} // namespace replacedFile
