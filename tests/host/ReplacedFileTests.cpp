#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <acl/libacl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a file that the built vessane-host replaces keeps: its permission bits and its ACL, its
// group where the user is a member of that group (root keeps its owner too), and where the group
// cannot be kept, the new file's group gets no more than the old file gave others. Each case
// makes its file in a scratch folder of its own; the tool runs as "nobody", with the group "audio"
// as a supplementary group or without it, or as root.
namespace
{
const uid_t nobodyUser = subprocess::nobody().first;
const gid_t nobodyGroup = subprocess::nobody().second;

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

struct Replaced
{
    const char* name;
    bool ofTheGroupAudio;  // the old file's group is "audio", else nobody's own
    mode_t mode;
    const char* acl;       // the old file's ACL, set after its bits; nothing for none
    const char* folderDefaultAcl;  // the folder's default ACL, or nothing
    enum class Runs { asNobody, asNobodyInAudio, asRoot } runs;

    // afterwards
    bool groupIsAudio;
    mode_t keptMode;
    const char* keptAcl;
};

const Replaced replacedFiles[] = {
    { "an ACL", false, 0600, "u::rw-,u:daemon:r--,g::---,m::r--,o::---", nullptr, Replaced::Runs::asNobody,
      false, 0640, "user::rw-,user:daemon:r--,group::---,mask::r--,other::---" },
    // read without opening the file, which the user may not read
    { "the ACL of a file the user may write but not read", false, 0200, "u::-w-,u:daemon:r--,g::---,m::r--,o::---", nullptr,
      Replaced::Runs::asNobody, false, 0240, "user::-w-,user:daemon:r--,group::---,mask::r--,other::---" },
    { "the group, for a member of it", true, 0660, nullptr, nullptr, Replaced::Runs::asNobodyInAudio,
      true, 0660, "user::rw-,group::rw-,other::---" },
    { "the owner and the group, for root", true, 0640, nullptr, nullptr, Replaced::Runs::asRoot,
      true, 0640, "user::rw-,group::r--,other::---" },
    // the group cannot be kept: the new file's group gets what others got
    { "no group for a user outside it, 664", true, 0664, nullptr, nullptr, Replaced::Runs::asNobody,
      false, 0644, "user::rw-,group::r--,other::r--" },
    { "no group for a user outside it, 660", true, 0660, nullptr, nullptr, Replaced::Runs::asNobody,
      false, 0600, "user::rw-,group::---,other::---" },
    { "an ACL and no group for a user outside it", true, 0664, "u::rw-,u:daemon:r--,g::rw-,m::rw-,o::r--", nullptr,
      Replaced::Runs::asNobody, false, 0664, "user::rw-,user:daemon:r--,group::r--,mask::rw-,other::r--" },
    // the folder's default ACL would give daemon what the old file did not
    { "no ACL from the folder's default", false, 0640, nullptr, "u::rwx,u:daemon:rw-,g::---,m::rw-,o::---",
      Replaced::Runs::asNobody, false, 0640, "user::rw-,group::r--,other::---" },
};
} // namespace

TEST (OutputPath, AReplacedFileKeepsItsAclAndGroupOrItsGroupGetsNoMoreThanOthersGot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user and group and run the tool as that user";

    const BundleCopy copy { "vessane-replaced-file" };
    const auto* audio = getgrnam ("audio");
    const std::optional<gid_t> audioGroup = audio != nullptr ? std::optional<gid_t> (audio->gr_gid) : std::nullopt;

    for (const auto& c : replacedFiles)
    {
        const auto needsAudio = c.ofTheGroupAudio || c.groupIsAudio || c.runs == Replaced::Runs::asNobodyInAudio;

        if (needsAudio && ! audioGroup)
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": this system has no group \"audio\"" << std::endl;
            continue;
        }

        for (const auto& output : outputs)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + output.name);
            ScratchFolder scratch { "vessane-replaced-file" };
            ASSERT_TRUE (scratch.isValid());
            const auto folder = scratch.get().getFullPathName().toStdString();
            const auto path = folder + "/out";
            const auto group = c.ofTheGroupAudio ? *audioGroup : nobodyGroup;

            std::ofstream (path) << "old";
            ASSERT_EQ (chmod (folder.c_str(), 0777) | chown (path.c_str(), nobodyUser, group) | chmod (path.c_str(), c.mode), 0)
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

            auto options = toolRun (output.arguments (path));

            if (c.runs != Replaced::Runs::asRoot)
                options = asNobody (copy, options);

            if (c.runs == Replaced::Runs::asNobodyInAudio)
                options.groupsWhenRoot = { *audioGroup };

            const auto run = subprocess::run (options);
            ASSERT_EQ (run.ending, 0) << run.describe();

            struct stat info {};
            ASSERT_EQ (lstat (path.c_str(), &info), 0);
            EXPECT_TRUE (startsWith (bytesOf (path), output.magic)) << "the file was replaced";
            EXPECT_EQ (info.st_uid, nobodyUser);
            EXPECT_EQ (info.st_gid, c.groupIsAudio ? *audioGroup : nobodyGroup);
            EXPECT_EQ (info.st_mode & 07777, c.keptMode) << std::oct << (info.st_mode & 07777);
            EXPECT_EQ (aclOf (path), c.keptAcl);
            EXPECT_EQ (namesIn (folder), std::vector<std::string> { "out" });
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
