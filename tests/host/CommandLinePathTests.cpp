#include "BundleCopy.h"
#include "FolderState.h"
#include "ToolRun.h"

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The built vessane-host hands every path on its command line to the system as the bytes given: the
// file it writes or reads is the one the system names (the reference, which each test learns by
// opening the path itself), or the path is refused with the reason before anything is loaded; no
// other file changes. Each case runs in a scratch folder of its own, laid out as:
//
//   <scratch>/victim              a file one folder up from where the tool runs
//   <scratch>/home/               the tool's HOME
//   <scratch>/work/               where the tool runs
//   <scratch>/work/~/             a folder named "~"
//   <scratch>/work/sub/
//   <scratch>/work/there/inner/
//   <scratch>/work/lnk            a link to there/inner
namespace
{
// Every entry below a folder, by its path relative to it: what it is, and for a regular file its
// kind, inode, size, time and bytes (a folder only as one: its entries change its time).
std::map<std::string, std::string> entriesBelow (const std::string& folder, const std::string& prefix = {})
{
    std::map<std::string, std::string> entries;

    for (const auto& name : namesIn (folder))
    {
        const auto path = folder + "/" + name;
        const auto relative = prefix + name;
        struct stat info {};

        if (lstat (path.c_str(), &info) != 0)
            continue;

        if (S_ISDIR (info.st_mode))
        {
            entries[relative] = "a folder";
            entries.merge (entriesBelow (path, relative + "/"));
        }
        else
        {
            entries[relative] = stateOf (path);
        }
    }

    return entries;
}

// What was added from one listing to the next, and whether anything there before changed.
std::vector<std::string> addedTo (const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                                  bool& changed)
{
    std::vector<std::string> added;
    changed = false;

    for (const auto& [path, what] : after)
    {
        const auto old = before.find (path);

        if (old == before.end())
            added.push_back (path);
        else
            changed = changed || old->second != what;
    }

    changed = changed || after.size() - added.size() != before.size();
    return added;
}

struct Layout
{
    Layout()
    {
        if (! scratch.isValid())
            return;

        root = scratch.get().getFullPathName().toStdString();
        work = root + "/work";
        std::ofstream (root + "/victim") << "precious";

        for (const auto* folder : { "/home", "/work", "/work/~", "/work/sub", "/work/there", "/work/there/inner" })
            made = made && mkdir ((root + folder).c_str(), 0755) == 0;

        made = made && symlink ("there/inner", (work + "/lnk").c_str()) == 0;
        workFd = open (work.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }

    ~Layout()
    {
        if (workFd >= 0)
            close (workFd);
    }

    bool isValid() const { return scratch.isValid() && made && workFd >= 0; }

    // The tool, run in the work folder with the scratch's HOME.
    subprocess::Options tool (const std::vector<std::string>& arguments) const
    {
        auto options = toolRun (arguments);
        options.workingFolder = work;
        options.environment = { "HOME=" + root + "/home" };
        return options;
    }

    ScratchFolder scratch { "vessane-command-line-path" };
    std::string root, work;
    bool made = true;
    int workFd = -1;
};

// How a path is named in a refusal: as given, an empty one as "".
std::string refusalStart (const char* option, const std::string& path, const char* verb)
{
    return path.empty() ? "vessane-host: " + std::string (option) + " \"\": "
                        : "vessane-host: " + std::string (verb) + path + ": ";
}

//==================================================================================================
struct Spelling
{
    const char* name;
    std::string path;
};

void PrintTo (const Spelling& spelling, std::ostream* os)
{
    *os << spelling.name;
}

// Spellings the framework's paths would take apart as text: overlong UTF-8 for "../", ".." after a
// link or a folder that is not there, a "~", an empty path, bytes that are not UTF-8 at all.
const Spelling spellings[] = {
    { "OverlongDotsAndSlash", "\xc0\xae\xc0\xae\xc0\xafvictim" },
    { "OverlongDotsAndSlashWithinAPath", "sub/\xc0\xae\xc0\xae\xc0\xafvictim" },
    { "DotDotAfterALink", "lnk/../x" },
    { "DotDotAfterAFolderThatIsNotThere", "nosuch/../y" },
    { "QuotedTilde", "~/s" },
    { "Empty", "" },
    { "NotUtf8", "\xff\xfe\x80name" },
    { "TheRoot", "/" },
    { "DotsAndDoubleSlashes", ".//sub/./x" },
    { "UpAndBackIntoTheWorkingFolder", "../work/z" },
};

class OutputSpelling : public testing::TestWithParam<Spelling>
{
};

TEST_P (OutputSpelling, WritesTheFileTheSystemNamesOrIsRefused)
{
    const auto& path = GetParam().path;

    for (const auto& output : outputs)
    {
        SCOPED_TRACE (output.name);
        const Layout layout;
        ASSERT_TRUE (layout.isValid());
        const auto before = entriesBelow (layout.root);

        // the reference: the file the system makes of the path, if it makes one
        const auto fd = openat (layout.workFd, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        bool changed = false;
        std::vector<std::string> reference;

        if (fd >= 0)
        {
            close (fd);
            reference = addedTo (before, entriesBelow (layout.root), changed);
            ASSERT_EQ (reference.size(), 1u);
            ASSERT_EQ (unlinkat (layout.workFd, path.c_str(), 0), 0);
            ASSERT_EQ (entriesBelow (layout.root), before);
        }

        const auto run = subprocess::run (layout.tool (output.arguments (path)));
        const auto after = entriesBelow (layout.root);
        const auto added = addedTo (before, after, changed);
        EXPECT_FALSE (changed) << "a file that was there changed";

        if (reference.empty())
        {
            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_TRUE (startsWith (run.err, refusalStart (output.name, path, "cannot write "))) << run.err;
            EXPECT_EQ (after, before);
            continue;
        }

        ASSERT_EQ (run.ending, 0) << run.describe();
        EXPECT_EQ (added, reference);

        if (added.size() == 1)
            EXPECT_TRUE (startsWith (bytesOf (layout.root + "/" + added.front()), output.magic)) << added.front();

        if (std::string (output.name) == "--render")
            EXPECT_NE (run.out.find (" to " + path + "\n"), std::string::npos) << "the path as given: " << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P (Spellings, OutputSpelling, testing::ValuesIn (spellings),
                          [] (const testing::TestParamInfo<Spelling>& info) { return std::string (info.param.name); });

//==================================================================================================
// An input spelled so that the framework would read another file (the decoy, relative to the
// scratch folder) than the one the system names (relative to the work folder; none when the
// system names nothing there).
struct InputSpelling
{
    const char* name;
    std::string path;
    const char* systemFile;
    const char* decoy;
};

void PrintTo (const InputSpelling& spelling, std::ostream* os)
{
    *os << spelling.name;
}

const InputSpelling inputSpellings[] = {
    { "QuotedTilde", "~/in", "~/in", "home/in" },
    { "OverlongDotsAndSlash", "\xc0\xae\xc0\xae\xc0\xafin", "\xc0\xae\xc0\xae\xc0\xafin", "in" },
    { "DotDotAfterALink", "lnk/../in", "there/in", "work/in" },
    { "DotDotAfterAFolderThatIsNotThere", "nosuch/../in", nullptr, "work/in" },
    { "NotUtf8", "\xff\xfe\x80in", "\xff\xfe\x80in", nullptr },
    { "Missing", "in", nullptr, "home/in" },
};

class InputSpellingTest : public testing::TestWithParam<InputSpelling>
{
};

// --load-state and --midi read the file the system names; where it names none, the tool says that
// the file does not exist, before anything is loaded.
TEST_P (InputSpellingTest, ReadsTheFileTheSystemNames)
{
    const auto& spelling = GetParam();
    const Layout layout;
    ASSERT_TRUE (layout.isValid());

    // two states, told apart by Main Air; a MIDI file and a file that is none
    const auto quarter = layout.root + "/quarter.bin", threeQuarters = layout.root + "/three-quarters.bin";
    ASSERT_EQ (subprocess::run (toolRun ({ "--set", "mainAir=0.25", "--save-state", quarter })).ending, 0);
    ASSERT_EQ (subprocess::run (toolRun ({ "--set", "mainAir=0.75", "--save-state", threeQuarters })).ending, 0);

    struct Input
    {
        const char* option;
        std::string meant, decoy;            // the bytes of the file the system names, and of the decoy
        std::vector<std::string> arguments;  // after the option and its path
        const char* refusal;                 // how a refusal names the file
        std::function<void (const subprocess::Result&)> readTheFile;
    };

    const Input inputs[] = {
        { "--load-state", bytesOf (quarter), bytesOf (threeQuarters), { "--params" }, "cannot read ",
          [] (const subprocess::Result& run)
          {
              EXPECT_NE (run.out.find ("\tmainAir\tMain Air\t0.480000\t0.480\t0.250000\t0.250\n"), std::string::npos)
                  << "the state the system names holds Main Air at 0.25:\n" << run.out.substr (0, 2000);
          } },
        { "--midi", oneNoteMidiFile(), "MThd", { "--render", layout.root + "/out.wav", "--tail", "0" }, "cannot read MIDI file ",
          [] (const subprocess::Result& run) { EXPECT_NE (run.out.find ("rendered 0.5 s"), std::string::npos) << run.out; } },
    };

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.option);

        if (spelling.systemFile != nullptr)
            std::ofstream (layout.work + "/" + spelling.systemFile, std::ios::binary) << input.meant;

        if (spelling.decoy != nullptr)
            std::ofstream (layout.root + "/" + spelling.decoy, std::ios::binary) << input.decoy;

        // the reference: what the system opens, if anything
        const auto fd = openat (layout.workFd, spelling.path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string opened;

        if (fd >= 0)
        {
            char bytes[64] {};
            opened.assign (bytes, (size_t) std::max<ssize_t> (0, read (fd, bytes, sizeof (bytes))));
            close (fd);
        }

        ASSERT_EQ (opened.empty(), spelling.systemFile == nullptr) << "the table says what the system names";

        auto arguments = std::vector<std::string> { input.option, spelling.path };
        arguments.insert (arguments.end(), input.arguments.begin(), input.arguments.end());
        const auto before = entriesBelow (layout.root);
        const auto run = subprocess::run (layout.tool (arguments));

        if (spelling.systemFile == nullptr)
        {
            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_EQ (run.err, "vessane-host: " + std::string (input.refusal) + spelling.path + ": it does not exist\n");
            EXPECT_EQ (entriesBelow (layout.root), before) << "nothing is rendered";
            continue;
        }

        ASSERT_EQ (run.ending, 0) << run.describe();
        input.readTheFile (run);
    }
}

INSTANTIATE_TEST_SUITE_P (Spellings, InputSpellingTest, testing::ValuesIn (inputSpellings),
                          [] (const testing::TestParamInfo<InputSpelling>& info) { return std::string (info.param.name); });

//==================================================================================================
std::string unusedName (const char* what)
{
    std::random_device random;
    return "vessane-deleted-folder-" + std::to_string (getpid()) + "-" + std::to_string (random()) + what;
}
} // namespace

// Run from a folder that has been deleted, the tool makes no file in it (the system makes none
// there) and reads none from it; a relative path still means what it means to the system: "../x"
// is a file of the folder the deleted one was in. None of the names is made in "/", where the
// framework's paths would root them.
TEST (CommandLinePath, ADeletedWorkingFolderGetsNoFileAndGivesNone)
{
    const Layout layout;
    ASSERT_TRUE (layout.isValid());
    const auto gone = layout.root + "/gone";
    const auto state = unusedName (".bin"), wav = unusedName (".wav"), midi = unusedName (".mid");

    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the refusal, or nothing
    };

    const Case cases[] = {
        { { "--save-state", state }, 1, "vessane-host: cannot write " + state + ": cannot make a file in the working folder: it has been deleted\n" },
        { { "--render", wav }, 1, "vessane-host: cannot write " + wav + ": cannot make a file in the working folder: it has been deleted\n" },
        { { "--load-state", state }, 1, "vessane-host: cannot read " + state + ": it does not exist\n" },
        { { "--midi", midi, "--render", "../" + wav, "--tail", "0" }, 1, "vessane-host: cannot read MIDI file " + midi + ": it does not exist\n" },
        { { "--save-state", "../" + state, "--render", "../" + wav, "--tail", "0" }, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.front() + " " + c.arguments[1]);
        ASSERT_EQ (mkdir (gone.c_str(), 0755), 0);

        // the child deletes its own working folder, then becomes the tool
        auto options = layout.tool (c.arguments);
        options.command.insert (options.command.begin(), { "/bin/sh", "-c", "rmdir \"$1\" && shift && exec \"$@\"", "sh", gone });
        options.workingFolder = gone;
        const auto run = subprocess::run (options);

        EXPECT_EQ (run.ending, c.status) << run.describe();

        if (! c.err.empty())
            EXPECT_EQ (run.err, c.err);

        for (const auto& name : { state, wav, midi })
        {
            struct stat info {};
            EXPECT_NE (lstat (("/" + name).c_str(), &info), 0) << "/" << name << " was made";
            unlink (("/" + name).c_str());
        }
    }

    // the last case wrote both, one folder up from the deleted one
    EXPECT_TRUE (startsWith (bytesOf (layout.root + "/" + state), "VC2!"));
    EXPECT_TRUE (startsWith (bytesOf (layout.root + "/" + wav), "RIFF"));
}

// No output may be a file of the plug-in bundle that the tool loads, however it is named: the
// module itself, a new file within the bundle, a hard or symbolic link to the module elsewhere.
TEST (CommandLinePath, AFileOfTheLoadedBundleIsRefusedBeforeAnythingIsLoaded)
{
    const BundleCopy copy { "vessane-command-line-path" };
    ASSERT_TRUE (copy.isValid());
    const auto& folder = copy.folder;
    const auto& bundle = copy.bundle;
    const auto& module = copy.module;
    const juce::File built (VESSANE_VST3_BUNDLE);
    const auto inBundle = module.substr (bundle.size());  // "/Contents/<machine>-linux/<name>.so"
    ASSERT_EQ (link (module.c_str(), (folder + "/hard.so").c_str()) | symlink (module.c_str(), (folder + "/link.so").c_str())
                   | symlink (bundle.c_str(), (folder + "/link.vst3").c_str()),
               0);

    const auto builtModule = built.getFullPathName().toStdString() + inBundle;
    ASSERT_EQ (symlink (builtModule.c_str(), (folder + "/built.so").c_str()), 0);

    // a bundle whose Contents is a link to a folder elsewhere (the copy's own, the files the
    // framework loads)
    const auto linked = folder + "/linked/" + built.getFileName().toStdString();
    ASSERT_EQ (mkdir ((folder + "/linked").c_str(), 0755) | mkdir (linked.c_str(), 0755)
                   | symlink ((bundle + "/Contents").c_str(), (linked + "/Contents").c_str()),
               0);

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string refused;
        std::string bundle;  // as the refusal names it
        bool isNew = false;  // a new file, which would be made in a folder of the bundle
    };

    const Case cases[] = {
        { "the module", { "--plugin", bundle, "--render", module }, module, bundle },
        { "the module, spelled with a ..", { "--plugin", bundle, "--save-state", bundle + "/Contents/../Contents" + inBundle.substr (9) },
          bundle + "/Contents/../Contents" + inBundle.substr (9), bundle },
        { "a new file in the bundle", { "--plugin", bundle, "--save-state", bundle + "/Contents/s.bin" }, bundle + "/Contents/s.bin", bundle, true },
        { "a hard link of the module", { "--plugin", bundle, "--render", folder + "/hard.so" }, folder + "/hard.so", bundle },
        { "a link to the module", { "--plugin", bundle, "--save-state", folder + "/link.so" }, folder + "/link.so", bundle },
        { "the module, the bundle given by a link", { "--plugin", folder + "/link.vst3", "--render", module }, module, folder + "/link.vst3" },
        { "the module, reached by the bundle through a link to a folder", { "--plugin", linked, "--save-state", module }, module, linked },
        { "a new file in a folder the bundle reaches through a link", { "--plugin", linked, "--render", linked + "/Contents/new.wav" },
          linked + "/Contents/new.wav", linked, true },
        // the build's own bundle, loaded when no --plugin is given (were the refusal missing, the
        // limit on file sizes would keep the module whole all the same)
        { "a link to the built module", { "--save-state", folder + "/built.so" }, folder + "/built.so", VESSANE_VST3_BUNDLE },
    };

    const auto builtBefore = stateOfFolder (built.getFullPathName().toStdString());

    // a run the tool must refuse with exactly this message, changing nothing in the scratch folder
    const auto expectRefused = [&folder] (const subprocess::Options& options, const std::string& message)
    {
        const auto before = stateOfFolder (folder);
        const auto run = subprocess::run (options);
        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, "vessane-host: " + message + "\n");
        EXPECT_EQ (stateOfFolder (folder), before);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRefused (toolRun (c.arguments, 1024), "cannot write " + c.refused + (c.isNew ? ": it would be made in a folder of" : ": it is a file of")
                                                        + " the plug-in bundle that the tool loads, " + c.bundle);
    }

    EXPECT_EQ (stateOfFolder (built.getFullPathName().toStdString()), builtBefore);

    // a folder of the bundle mounted elsewhere is the same folder (where the test may mount one:
    // in a mount namespace of the tool's own)
    const auto mounted = folder + "/mounted";
    ASSERT_EQ (mkdir (mounted.c_str(), 0755), 0);
    if (const auto why = whyNoBindMount())
    {
        std::cout << "[ SKIPPED  ] a bind mount: " << *why << std::endl;
    }
    else
    {
        expectRefused (withBindMount (bundle + "/Contents", mounted, toolRun ({ "--plugin", bundle, "--save-state", mounted + "/s.bin" })),
                       "cannot write " + mounted + "/s.bin: it would be made in a folder of the plug-in bundle that the tool loads, " + bundle);
    }

    // the copy loads: what was refused was the path
    const auto rendered = subprocess::run (toolRun ({ "--plugin", bundle, "--render", folder + "/out.wav", "--tail", "0" }));
    EXPECT_EQ (rendered.ending, 0) << rendered.describe();

    // a bundle that leads everywhere (a link to "/" in it) cannot be walked to its end (it meets
    // the limit on entries, or a folder of the system's that cannot be read first): an output is
    // refused rather than checked against part of it
    const auto everywhere = folder + "/everywhere/" + built.getFileName().toStdString();
    ASSERT_EQ (mkdir ((folder + "/everywhere").c_str(), 0755) | mkdir (everywhere.c_str(), 0755)
                   | symlink ("/", (everywhere + "/root").c_str()),
               0);
    {
        const auto before = stateOfFolder (folder);
        const auto run = subprocess::run (toolRun ({ "--plugin", everywhere, "--save-state", folder + "/s.bin" }));
        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_TRUE (startsWith (run.err, "vessane-host: cannot write " + folder + "/s.bin: the plug-in bundle that the tool loads, "
                                              + everywhere + ", cannot be walked to its end ("))
            << run.err;
        EXPECT_TRUE (juce::String (run.err).endsWith ("), so it is not known whether this is one of its files\n")) << run.err;
        EXPECT_EQ (stateOfFolder (folder), before);
    }

    // a folder that is no bundle (a home folder given by mistake) is refused before its files are
    // walked, and nothing is written
    expectRefused (toolRun ({ "--plugin", folder, "--save-state", folder + "/s.bin" }),
                   "cannot load " + folder + ": no VST3 plug-in found in " + folder + " (a VST3 bundle's name ends in .vst3)");
}

namespace
{
// Makes a symbolic link in `folder` to what `targetOf` gives for its name, under a name that the
// system lists before `first` (a walk of the folder meets it first): names are tried until one is.
// False when none is.
bool linkListedBefore (const std::string& folder, const std::string& first, const std::function<std::string (const std::string&)>& targetOf)
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const auto name = "link" + std::to_string (attempt);

        if (symlink (targetOf (name).c_str(), (folder + "/" + name).c_str()) != 0)
            return false;

        if (const auto listed = namesInListedOrder (folder);
            std::find (listed.begin(), listed.end(), name) < std::find (listed.begin(), listed.end(), first))
            return true;

        unlink ((folder + "/" + name).c_str());
    }

    return false;
}
} // namespace

// Where the walk of the bundle cannot reach every entry, no output can be known to be none of its
// files: each is refused. A folder the user may not read and a link whose end the user may not
// look at (run as "nobody", who owns the copy), a loop of links, and a link through a file, each
// met before the module's folder.
TEST (CommandLinePath, AnOutputIsRefusedWhereTheBundleCannotBeWalkedToItsEnd)
{
    struct Case
    {
        const char* name;
        bool asNobody;
        // makes the gap in the copy: what the refusal says of it, or nothing when it cannot be made
        std::optional<std::string> (*make) (const BundleCopy& copy);
        std::vector<std::string> (*outputs) (const BundleCopy& copy);
    };

    const auto theModule = [] (const BundleCopy& copy) { return std::vector<std::string> { "--render", copy.module, "--tail", "0" }; };

    const auto unreadableMachineFolder = [] (const BundleCopy& copy) -> std::optional<std::string>
    {
        if (chmod (copy.machineFolder.c_str(), 0311) != 0)
            return std::nullopt;

        return copy.machineFolder + " is a folder that cannot be read";
    };

    const Case cases[] = {
        { "a folder the user may not read", true, unreadableMachineFolder, theModule },
        { "a new file in a folder the user may not read", true, unreadableMachineFolder,
          [] (const BundleCopy& copy) { return std::vector<std::string> { "--save-state", copy.machineFolder + "/s.bin" }; } },
        { "a link whose end cannot be looked at", true,
          [] (const BundleCopy& copy) -> std::optional<std::string>
          {
              // to a folder behind one that only root may enter: the system says EACCES, not ENOENT
              const auto closed = juce::File (copy.folder).getSiblingFile ("closed").getFullPathName().toStdString();
              std::string name;

              if (mkdir (closed.c_str(), 0700) != 0 || mkdir ((closed + "/inner").c_str(), 0755) != 0
                  || ! linkListedBefore (copy.bundle + "/Contents", copy.machine, [&] (const std::string& link)
                                         {
                                             name = link;
                                             return closed + "/inner";
                                         }))
                  return std::nullopt;

              return copy.bundle + "/Contents/" + name + " is a link whose end cannot be looked at: " + systemReason (EACCES);
          },
          theModule },
        { "a loop of links", false,
          [] (const BundleCopy& copy) -> std::optional<std::string>
          {
              // a link that leads to itself
              if (! linkListedBefore (copy.bundle + "/Contents", copy.machine, [] (const std::string& name) { return name; }))
                  return std::nullopt;

              return systemReason (ELOOP);
          },
          theModule },
        { "a link through a file", false,
          [] (const BundleCopy& copy) -> std::optional<std::string>
          {
              // through the module, a file, as if it were a folder
              const auto through = copy.machine + "/" + copy.moduleName + "/sub";

              if (! linkListedBefore (copy.bundle + "/Contents", copy.machine, [&through] (const std::string&) { return through; }))
                  return std::nullopt;

              return systemReason (ENOTDIR);
          },
          theModule },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const BundleCopy copy { "vessane-command-line-path" };
        ASSERT_TRUE (copy.isValid());

        if (c.asNobody)
        {
            if (geteuid() != 0)
            {
                std::cout << "[ SKIPPED  ] " << c.name << ": only root can make a bundle of another user's" << std::endl;
                continue;
            }

            subprocess::Options chown;
            chown.command = { "chown", "-R", "65534:65534", copy.bundle };
            ASSERT_EQ (subprocess::run (chown).ending, 0);
        }

        const auto gap = c.make (copy);
        ASSERT_TRUE (gap.has_value()) << "cannot make it: " << systemReason (errno);

        const auto arguments = c.outputs (copy);
        std::vector<std::string> command { "--plugin", copy.bundle };
        command.insert (command.end(), arguments.begin(), arguments.end());
        auto options = toolRun (command);

        if (c.asNobody)
            options = asNobody (copy, options);

        const auto moduleBefore = stateOf (copy.module);
        const auto run = subprocess::run (options);
        chmod (copy.machineFolder.c_str(), 0755);

        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, "vessane-host: cannot write " + arguments[1] + ": the plug-in bundle that the tool loads, " + copy.bundle
                                + ", cannot be walked to its end (" + *gap + "), so it is not known whether this is one of its files\n");
        EXPECT_EQ (stateOf (copy.module), moduleBefore);
        EXPECT_EQ (namesIn (copy.machineFolder), std::vector<std::string> { copy.moduleName });
    }
}

// In a folder with the sticky bit (a shared folder such as /tmp), a user may replace only a file of
// their own (or any, in a folder of their own): another's is refused before the render, which
// would otherwise run to its end and then fail at the rename. Run as "nobody" when the tests run
// as root; the folder and the other file are root's.
TEST (CommandLinePath, AnotherUsersFileInAStickyFolderIsRefusedBeforeAnythingIsRendered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make the files of two users";

    ScratchFolder scratch { "vessane-command-line-path" };
    ASSERT_TRUE (scratch.isValid());
    const auto folder = scratch.get().getFullPathName().toStdString();
    const auto sticky = folder + "/shared";
    ASSERT_EQ (chmod (folder.c_str(), 0755) | mkdir (sticky.c_str(), 0755) | chmod (sticky.c_str(), 01777), 0);

    for (const auto* name : { "/roots.bin", "/nobodys.bin" })
        std::ofstream (sticky + name) << "old";

    ASSERT_EQ (chmod ((sticky + "/roots.bin").c_str(), 0666) | chown ((sticky + "/nobodys.bin").c_str(), 65534, 65534), 0);
    const BundleCopy copy { "vessane-command-line-path" };

    const auto refusal = "vessane-host: cannot write " + sticky + "/roots.bin: it belongs to another user, in " + sticky
                         + ", whose sticky bit lets only its owner, the folder's owner and a privileged user replace it ("
                         + systemReason (EPERM) + ")\n";
    const auto before = stateOfFolder (folder);

    for (const auto& arguments : { std::vector<std::string> { "--render", sticky + "/new.wav", "--tail", "0", "--save-state", sticky + "/roots.bin" },
                                   std::vector<std::string> { "--render", sticky + "/roots.bin", "--tail", "0" } })
    {
        const auto run = subprocess::run (asNobody (copy, toolRun (arguments)));
        EXPECT_EQ (run.ending, 1) << run.describe();
        EXPECT_EQ (run.err, refusal);
        EXPECT_EQ (stateOfFolder (folder), before) << "nothing rendered, nothing written";
    }

    const auto own = subprocess::run (asNobody (copy, toolRun ({ "--save-state", sticky + "/nobodys.bin" })));
    EXPECT_EQ (own.ending, 0) << own.describe();
    EXPECT_TRUE (startsWith (bytesOf (sticky + "/nobodys.bin"), "VC2!"));
}
