#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a file that the built vessane-host replaces keeps: its permission bits and its ACL, its
// group where the user is a member of that group (root keeps its owner too), and where the owner or
// the group cannot be kept, no one but the user may read or write the new file who could not read
// or write the old one. Each case makes its file in a scratch folder of its own; the tool runs as
// "nobody", with a supplementary group or without, or as root.
namespace
{
const uid_t nobodyUser = subprocess::nobody().first;
const gid_t nobodyGroup = subprocess::nobody().second;

// A user and a group that no account here has: someone who is only what their groups make them.
const uid_t noOnesUser = 4242;
const gid_t noOnesGroup = 4242;

// A file's ACL as text ("user::rw-,user:daemon:r--,group::---,mask::r--,other::---"): for a file
// without one, the entries its permission bits stand for. Why it cannot be read, in brackets.
std::string aclOf (const std::string& path)
{
    const auto acl = acl_get_file (path.c_str(), ACL_TYPE_ACCESS);

    if (acl == nullptr)
        return "(" + systemReason (errno) + ")";

    auto* text = acl_to_any_text (acl, nullptr, ',', 0);
    const std::string result = text != nullptr ? text : "(" + systemReason (errno) + ")";
    acl_free (text);
    acl_free (acl);
    return result;
}

// Sets an ACL given as text, of the access or the default type; the system's reason when it fails.
std::string setAcl (const std::string& path, const char* text, acl_type_t type)
{
    const auto acl = acl_from_text (text);

    if (acl == nullptr)
        return "acl_from_text: " + systemReason (errno);

    const auto set = acl_set_file (path.c_str(), type, acl) == 0;
    const auto error = errno;
    acl_free (acl);
    return set ? std::string() : systemReason (error);
}

std::optional<uid_t> userNamed (const char* name)
{
    const auto* user = getpwnam (name);
    return user != nullptr ? std::optional<uid_t> (user->pw_uid) : std::nullopt;
}

std::optional<gid_t> groupNamed (const char* name)
{
    const auto* group = getgrnam (name);
    return group != nullptr ? std::optional<gid_t> (group->gr_gid) : std::nullopt;
}

// Someone whose access to the old and the new file is looked at: a user (one no account has, where
// none is named) and their groups, by name (the first also the user's group; no one's, where none).
struct Someone
{
    const char* name;
    const char* user;
    std::vector<const char*> groups;
};

const Someone everyoneLookedAt[] = {
    { "daemon", "daemon", { "daemon" } },
    { "daemon, a member of bin too", "daemon", { "daemon", "bin" } },
    { "a member of root", nullptr, { "root" } },
    { "a member of daemon", nullptr, { "daemon" } },
    { "a member of bin", nullptr, { "bin" } },
    { "a member of audio", nullptr, { "audio" } },
    { "a member of nogroup", nullptr, { "nogroup" } },
    { "a member of nogroup and bin", nullptr, { "nogroup", "bin" } },
    { "anyone else", nullptr, {} },
};

// What each of everyoneLookedAt (of those whose names are known here) may do with the file at
// `path`, as the system decides it for a process of their user and groups: "rw", "r", "w" or "".
// One run looks for everyone, a line each, by setpriv as each of them: it is given the path, then
// the user, the group and the other groups (each after a comma) of each.
std::vector<std::pair<const char*, std::string>> whoMayDoWhat (const std::string& path)
{
    subprocess::Options options;
    options.command = { "/bin/sh", "-c",
                        "path=$1; shift\n"
                        "while [ $# -gt 0 ]; do\n"
                        "    setpriv --reuid=\"$1\" --regid=\"$2\" --groups=\"$2$3\" -- \\\n"
                        "        /bin/sh -c 'test -r \"$1\" && printf r; test -w \"$1\" && printf w; echo' sh \"$path\" || exit\n"
                        "    shift 3\n"
                        "done",
                        "sh", path };
    std::vector<std::pair<const char*, std::string>> result;

    for (const auto& someone : everyoneLookedAt)
    {
        const auto user = someone.user != nullptr ? userNamed (someone.user) : noOnesUser;
        std::vector<gid_t> groups;

        for (const auto* group : someone.groups)
            if (const auto id = groupNamed (group))
                groups.push_back (*id);

        if (! user || groups.size() != someone.groups.size())
            continue;

        std::string others;

        for (size_t i = 1; i < groups.size(); ++i)
            others += "," + std::to_string (groups[i]);

        const auto group = groups.empty() ? noOnesGroup : groups.front();
        result.emplace_back (someone.name, std::string());
        options.command.insert (options.command.end(), { std::to_string (*user), std::to_string (group), others });
    }

    const auto run = subprocess::run (options);
    EXPECT_EQ (run.ending, 0) << run.describe();
    std::istringstream lines (run.out);

    for (auto& [name, access] : result)
        EXPECT_TRUE (std::getline (lines, access)) << "nothing said for " << name;

    return result;
}

struct Replaced
{
    const char* name;
    const char* owner;  // the old file's owner and group, by name
    const char* group;
    mode_t mode;
    const char* acl;               // the old file's ACL, set after its bits; nothing for none
    const char* folderGroup;       // the group of a folder with the set-group-ID bit; nothing for none
    const char* folderDefaultAcl;  // the folder's default ACL, or nothing
    enum class Runs { asNobody, asRoot } runs;
    const char* alsoIn;  // a supplementary group nobody runs with, or nothing

    // afterwards: the owner is nobody (root keeps it, and nobody owns the new files it makes)
    const char* keptGroup;
    mode_t keptMode;
    const char* keptAcl;
};

const Replaced replacedFiles[] = {
    { "an ACL", "nobody", "nogroup", 0600, "u::rw-,u:daemon:r--,g::---,m::r--,o::---", nullptr, nullptr, Replaced::Runs::asNobody,
      nullptr, "nogroup", 0640, "user::rw-,user:daemon:r--,group::---,mask::r--,other::---" },
    // read without opening the file, which the user may not read
    { "the ACL of a file the user may write but not read", "nobody", "nogroup", 0200, "u::-w-,u:daemon:r--,g::---,m::r--,o::---",
      nullptr, nullptr, Replaced::Runs::asNobody, nullptr, "nogroup", 0240,
      "user::-w-,user:daemon:r--,group::---,mask::r--,other::---" },
    { "the group, for a member of it", "nobody", "audio", 0660, nullptr, nullptr, nullptr, Replaced::Runs::asNobody, "audio",
      "audio", 0660, "user::rw-,group::rw-,other::---" },
    { "the owner and the group, for root", "nobody", "audio", 0640, nullptr, nullptr, nullptr, Replaced::Runs::asRoot, nullptr,
      "audio", 0640, "user::rw-,group::r--,other::---" },
    { "the group and not the owner, for a member of it", "daemon", "audio", 0664, nullptr, nullptr, nullptr,
      Replaced::Runs::asNobody, "audio", "audio", 0664, "user::rw-,group::rw-,other::r--" },
    // the folder's default ACL would give daemon what the old file did not
    { "no ACL from the folder's default", "nobody", "nogroup", 0640, nullptr, nullptr, "u::rwx,u:daemon:rw-,g::---,m::rw-,o::---",
      Replaced::Runs::asNobody, nullptr, "nogroup", 0640, "user::rw-,group::r--,other::---" },

    // The group cannot be kept: the old group's members, where they are in no named group, fall to
    // the others, who get no more than they got; the new group's members may come from the old
    // group, a named group or the others, and get no more than the least of them.
    { "no group for a user outside it, 664", "nobody", "audio", 0664, nullptr, nullptr, nullptr, Replaced::Runs::asNobody,
      nullptr, "nogroup", 0644, "user::rw-,group::r--,other::r--" },
    { "no group for a user outside it, 660", "nobody", "audio", 0660, nullptr, nullptr, nullptr, Replaced::Runs::asNobody,
      nullptr, "nogroup", 0600, "user::rw-,group::---,other::---" },
    { "no group for a user outside it, 604", "nobody", "daemon", 0604, nullptr, nullptr, nullptr, Replaced::Runs::asNobody,
      nullptr, "nogroup", 0600, "user::rw-,group::---,other::---" },
    { "an ACL and no group for a user outside it", "nobody", "audio", 0664, "u::rw-,u:daemon:r--,g::rw-,m::rw-,o::r--", nullptr,
      nullptr, Replaced::Runs::asNobody, nullptr, "nogroup", 0664, "user::rw-,user:daemon:r--,group::r--,mask::rw-,other::r--" },
    { "an ACL that gives the group nothing, and no group", "nobody", "daemon", 0644, "u::rw-,u:daemon:r--,g::---,m::r--,o::r--",
      nullptr, nullptr, Replaced::Runs::asNobody, nullptr, "nogroup", 0640,
      "user::rw-,user:daemon:r--,group::---,mask::r--,other::---" },
    { "an ACL that gives a named group less than others, and no group", "nobody", "daemon", 0644,
      "u::rw-,g::r--,g:bin:---,m::r--,o::r--", nullptr, nullptr, Replaced::Runs::asNobody, nullptr, "nogroup", 0644,
      "user::rw-,group::---,group:bin:---,mask::r--,other::r--" },
    { "the folder's group in place of one the user is outside", "nobody", "bin", 0604, nullptr, "daemon", nullptr,
      Replaced::Runs::asNobody, nullptr, "daemon", 0600, "user::rw-,group::---,other::---" },

    // The owner cannot be kept either (the user wrote the old file through another class): the
    // old owner meets their own named entry where the ACL has one, else may be in any group or
    // among the others, and gets no more than the owner got.
    { "no owner and no group, written through the others", "root", "root", 0646, nullptr, nullptr, nullptr,
      Replaced::Runs::asNobody, nullptr, "nogroup", 0644, "user::rw-,group::r--,other::r--" },
    { "no owner and no group, an owner who got nothing", "daemon", "daemon", 0066, nullptr, nullptr, nullptr,
      Replaced::Runs::asNobody, nullptr, "nogroup", 0000, "user::---,group::---,other::---" },
    { "no owner, written through the group", "daemon", "daemon", 0064, nullptr, nullptr, nullptr, Replaced::Runs::asNobody,
      "daemon", "daemon", 0000, "user::---,group::---,other::---" },
    { "no owner, who has a named entry", "daemon", "daemon", 0600, "u::r--,u:daemon:rw-,u:nobody:rw-,g::---,m::rw-,o::---", nullptr,
      nullptr, Replaced::Runs::asNobody, nullptr, "nogroup", 0460,
      "user::r--,user:daemon:r--,user:nobody:rw-,group::---,mask::rw-,other::---" },
    { "no owner, written through a named group", "daemon", "daemon", 0000, "u::---,g::---,g:bin:rw-,m::rw-,o::---", nullptr, nullptr,
      Replaced::Runs::asNobody, "bin", "nogroup", 0060, "user::---,group::---,group:bin:---,mask::rw-,other::---" },
};
} // namespace

TEST (OutputPath, AReplacedFileKeepsItsAclAndGroupAndNoOneButTheUserGainsWhereItsOwnerOrGroupIsNotKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user and group and run the tool as that user";

    const BundleCopy copy { "vessane-replaced-file" };

    for (const auto& c : replacedFiles)
    {
        const auto owner = userNamed (c.owner);
        const auto group = groupNamed (c.group), keptGroup = groupNamed (c.keptGroup);
        const auto folderGroup = c.folderGroup != nullptr ? groupNamed (c.folderGroup) : gid_t (0);
        const auto alsoIn = c.alsoIn != nullptr ? groupNamed (c.alsoIn) : nobodyGroup;

        if (! owner || ! group || ! keptGroup || ! folderGroup || ! alsoIn)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": this system lacks a user or group of the case" << std::endl;
            continue;
        }

        for (const auto& output : outputs)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + output.name);
            ScratchFolder scratch { "vessane-replaced-file" };
            ASSERT_TRUE (scratch.isValid());
            const auto folder = scratch.get().getFullPathName().toStdString();
            const auto path = folder + "/out";

            std::ofstream (path) << "old";
            ASSERT_EQ (chown (folder.c_str(), 0, *folderGroup) | chmod (folder.c_str(), c.folderGroup != nullptr ? 02777 : 0777)
                           | chown (path.c_str(), *owner, *group) | chmod (path.c_str(), c.mode),
                       0)
                << systemReason (errno);

            std::string noAcls;

            if (c.acl != nullptr)
                noAcls = setAcl (path, c.acl, ACL_TYPE_ACCESS);

            if (noAcls.empty() && c.folderDefaultAcl != nullptr)
                noAcls = setAcl (folder, c.folderDefaultAcl, ACL_TYPE_DEFAULT);

            if (! noAcls.empty())
            {
                std::cout << "[ SKIPPED  ] " << c.name << ", " << output.name << ": the scratch folder's file system keeps no ACL here: "
                          << noAcls << std::endl;
                continue;
            }

            const auto before = whoMayDoWhat (path);
            auto options = toolRun (output.arguments (path));

            if (c.runs == Replaced::Runs::asNobody)
                options = asNobody (copy, options);

            if (c.alsoIn != nullptr)
                options.groupsWhenRoot = { *alsoIn };

            const auto run = subprocess::run (options);
            ASSERT_EQ (run.ending, 0) << run.describe();

            struct stat info {};
            ASSERT_EQ (lstat (path.c_str(), &info), 0);
            EXPECT_TRUE (startsWith (bytesOf (path), output.magic)) << "the file was replaced";
            EXPECT_EQ (info.st_uid, nobodyUser);
            EXPECT_EQ (info.st_gid, *keptGroup);
            EXPECT_EQ (info.st_mode & 07777, c.keptMode) << std::oct << (info.st_mode & 07777);
            EXPECT_EQ (aclOf (path), c.keptAcl);
            EXPECT_EQ (namesIn (folder), std::vector<std::string> { "out" });

            // no one but the user may do more than before
            const auto after = whoMayDoWhat (path);
            std::vector<std::string> gains;
            ASSERT_EQ (after.size(), before.size());

            for (size_t i = 0; i < after.size(); ++i)
                if (after[i].second.find_first_not_of (before[i].second) != std::string::npos)
                    gains.push_back (std::string (after[i].first) + ": \"" + before[i].second + "\" before, \"" + after[i].second
                                     + "\" now");

            EXPECT_EQ (gains, std::vector<std::string>());
        }
    }
}

namespace
{
// The run as "nobody" (no supplementary groups), in a mount namespace of its own where /proc is
// not mounted.
subprocess::Options asNobodyWithoutProc (const BundleCopy& copy, subprocess::Options options)
{
    options = asNobody (copy, options);
    options.withoutProcWhenRoot = true;
    return options;
}
} // namespace

// Where /proc is not mounted, the ACL is read by opening the file: a file the user may not read is
// refused, before anything is rendered, as its ACL cannot be kept.
TEST (OutputPath, WithoutProcTheAclOfAFileTheUserMayNotReadCannotBeKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user and take /proc away from a run";

    const BundleCopy copy { "vessane-replaced-file" };

    if (const auto run = subprocess::run (asNobodyWithoutProc (copy, toolRun ({ "--help" })));
        run.ending.kind == subprocess::Ending::Kind::notStarted)
        GTEST_SKIP() << "this system lets the test take /proc away from no run: " << run.describe();

    for (const bool readable : { true, false })
    {
        SCOPED_TRACE (readable ? "a file the user may read" : "a file the user may not read");
        ScratchFolder scratch { "vessane-replaced-file" };
        ASSERT_TRUE (scratch.isValid());
        const auto folder = scratch.get().getFullPathName().toStdString();
        const auto path = folder + "/s.bin";
        const auto acl = readable ? "u::rw-,u:daemon:r--,g::---,m::r--,o::---" : "u::-w-,u:daemon:r--,g::---,m::r--,o::---";
        std::ofstream (path) << "old";
        ASSERT_EQ (chmod (folder.c_str(), 0777) | chown (path.c_str(), nobodyUser, nobodyGroup), 0) << systemReason (errno);

        if (const auto noAcls = setAcl (path, acl, ACL_TYPE_ACCESS); ! noAcls.empty())
            GTEST_SKIP() << "the scratch folder's file system keeps no ACL here: " << noAcls;

        const auto before = stateOfFolder (folder);
        const auto aclBefore = aclOf (path);
        const auto run = subprocess::run (asNobodyWithoutProc (copy, toolRun ({ "--render", folder + "/out.wav", "--tail", "0",
                                                                          "--save-state", path })));

        if (readable)
        {
            ASSERT_EQ (run.ending, 0) << run.describe();
            EXPECT_TRUE (startsWith (bytesOf (path), "VC2!"));
        }
        else
        {
            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_EQ (run.err, "vessane-host: cannot write " + path + ": cannot keep its ACL: " + systemReason (EACCES) + "\n");
            EXPECT_EQ (stateOfFolder (folder), before) << "nothing rendered, nothing written";
        }

        EXPECT_EQ (aclOf (path), aclBefore);
    }
}
