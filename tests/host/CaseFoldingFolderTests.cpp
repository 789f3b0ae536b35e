#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The built vessane-host's outputs on a folder whose file system folds case, as vfat and exFAT
// (USB drives), SMB shares and ext4 with casefold do: there two new names that differ only in case
// are one file. The folder is the tests' own FUSE pass-through (vessane_casefold_fs), mounted
// where /dev/fuse can be used.
namespace
{
// A scratch folder holding a backing folder and a mount of the case-folding file system over it,
// started with these options of its own; the mount is taken away when this goes, whatever the test
// did (and the file system ends itself should the test process die).
class CaseFoldingFolder
{
public:
    explicit CaseFoldingFolder (const std::vector<std::string>& options = {})
    {
        if (! scratch.isValid())
        {
            whyNot = "no scratch folder";
            return;
        }

        const auto folder = scratch.get().getFullPathName().toStdString();
        backing = folder + "/backing";
        mountPoint = folder + "/mounted";

        if (mkdir (backing.c_str(), 0755) != 0 || mkdir (mountPoint.c_str(), 0755) != 0)
        {
            whyNot = "the folders: " + systemReason (errno);
            return;
        }

        if (access ("/dev/fuse", R_OK | W_OK) != 0)
        {
            whyNot = "/dev/fuse cannot be used here: " + systemReason (errno);
            return;
        }

        subprocess::Options run;
        run.command = { VESSANE_CASEFOLD_FS };
        run.command.insert (run.command.end(), options.begin(), options.end());
        run.command.insert (run.command.end(), { backing, mountPoint });
        // a deadline for a file system the test failed to take away, far beyond any test's length
        run.deadline = std::chrono::minutes (30);
        fileSystem = std::make_unique<subprocess::Process> (run);

        // it says so once the kernel has reached it; it ends at once where the mount fails
        if (const auto line = fileSystem->readLine (std::chrono::minutes (1)); line != "mounted")
        {
            fileSystem->sendSignal (SIGTERM);
            whyNot = "the case-folding file system was not mounted: " + fileSystem->finish().describe();
            return;
        }

        if (! isMounted())
            whyNot = "the case-folding file system said that it was mounted, but " + mountPoint + " is no mount";
    }

    ~CaseFoldingFolder()
    {
        // it unmounts itself on SIGTERM; the mount of one that has died (whose mount point can no
        // longer be looked at) is detached
        if (fileSystem != nullptr)
        {
            fileSystem->sendSignal (SIGTERM);
            fileSystem->finish();
            umount2 (mountPoint.c_str(), MNT_DETACH);
        }
    }

    CaseFoldingFolder (const CaseFoldingFolder&) = delete;
    CaseFoldingFolder& operator= (const CaseFoldingFolder&) = delete;

    // Why the folder cannot be had here, or nothing: the caller says so and skips.
    std::optional<std::string> whyNot;

    std::string backing;     // the folder as stored, every name folded to lower case
    std::string mountPoint;  // the folder that folds case

private:
    bool isMounted() const
    {
        struct stat mounted {}, backingInfo {};
        return ! mountPoint.empty() && stat (mountPoint.c_str(), &mounted) == 0 && stat (backing.c_str(), &backingInfo) == 0
               && mounted.st_dev != backingInfo.st_dev;
    }

    ScratchFolder scratch { "vessane-casefold" };
    std::unique_ptr<subprocess::Process> fileSystem;
};
} // namespace

// --render Out.wav --save-state out.wav, both new: both are complete before either goes in place,
// the WAV first; the state then finds the WAV at its name, which is not replaced. The tool exits
// with status 1 and the reason, and no new file is left. Each way the tool has of putting a new
// file at a free name is taken: a rename that replaces nothing, a hard link where the file system
// takes no flags for a rename (as NFS), and a last look before a rename where it makes no hard
// links either (as vfat). Names that differ in more than case are both written.
TEST (CaseFoldingFolder, TwoNewOutputsThatAreOneFileFailWithTheFirstInPlace)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    };

    const Case cases[] = {
        { "a rename that replaces nothing", {} },
        { "no flags for a rename: a hard link", { "--no-rename-flags" } },
        { "no flags for a rename nor hard links: a last look", { "--no-rename-flags", "--no-links" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CaseFoldingFolder folder (c.options);

        if (folder.whyNot)
        {
            std::cout << "[ SKIPPED  ] " << *folder.whyNot << std::endl;
            GTEST_SKIP() << *folder.whyNot;
        }

        const auto wav = folder.mountPoint + "/Out.wav", state = folder.mountPoint + "/out.wav";
        const auto run = subprocess::run (toolRun ({ "--render", wav, "--tail", "0", "--save-state", state }));

        EXPECT_EQ (run.ending, 1) << run.describe();
        // after the render's report and warnings
        EXPECT_NE (run.err.find ("vessane-host: cannot write " + state + ": " + wav + ", which this run has just put in place, "
                                 "is at its name: this file system takes the two names for one"),
                   std::string::npos) << run.err;
        EXPECT_EQ (namesIn (folder.backing), std::vector<std::string> { "out.wav" });
        EXPECT_EQ (bytesOf (folder.backing + "/out.wav").substr (0, 4), "RIFF");

        // names the file system keeps apart: both in place, and no new file's own name left beside
        ASSERT_EQ (mkdir ((folder.mountPoint + "/Apart").c_str(), 0755), 0) << systemReason (errno);
        const auto apart = subprocess::run (toolRun ({ "--render", folder.mountPoint + "/Apart/Take.wav", "--tail", "0",
                                                       "--save-state", folder.mountPoint + "/Apart/Take.state" }));

        EXPECT_EQ (apart.ending, 0) << apart.describe();
        EXPECT_EQ (namesIn (folder.backing + "/apart"), (std::vector<std::string> { "take.state", "take.wav" }));
        EXPECT_EQ (bytesOf (folder.backing + "/apart/take.wav").substr (0, 4), "RIFF");
        EXPECT_EQ (bytesOf (folder.backing + "/apart/take.state").substr (0, 4), "VC2!");
    }
}
