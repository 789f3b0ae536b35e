#pragma once

#include "host/SystemPath.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// What a new output file keeps of the file it replaces: its owner and group, as far as the system
// lets the user give them, its permission bits and its ACL; and, where the group cannot be kept,
// nothing granted to the new file's group that the old file did not grant everyone. (The command-
// line host, which replaces a file by renaming a new one over it.)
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

// Gives a new file the owner and the group of the file it replaces, as far as the system lets the
// user: a privileged user (root) keeps both, as GNU's tools do; any other keeps the group where
// they are a member of it. Whether the group is kept; nothing, with the reason in `why`, when the
// system refuses for another reason than that.
std::optional<bool> keepOwnerAndGroup (int fd, uid_t owner, gid_t group, std::string& why);

// Gives a new file the permission bits and the ACL (in libacl's external form; none when empty) of
// the file it replaces. Where the group could not be kept, the new file's group (the user's own, or
// the folder's) is granted nothing that the old file did not grant everyone: the group's
// permissions (the bits, or an ACL's entry for the file's group, where the bits of the group are
// the ACL's mask) are narrowed to what the old file gave others. Empty, or what could not be kept
// and why: "permissions: <reason>", "ACL: <reason>".
std::string keepPermissionsAndAcl (int fd, mode_t permissions, const std::vector<char>& external, bool groupKept);
} // namespace replacedFile
