#pragma once

#include "BundleCopy.h"

#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

// How a run of the built vessane-host ended, and what it wrote to its standard output and error.
struct ToolRun
{
    subprocess::Ending ending;  // EXPECT_EQ (run.ending, 0): a crash equals no exit status
    juce::String out, err;
};

// How the built tool is run: with the umask 027, so that the permission bits a file gets are
// known, and with a limit on the size of the files it writes when one is given. A minute is more
// than any of these runs takes; one that opened a named pipe for writing would wait for a reader
// for ever.
inline subprocess::Options toolRun (const std::vector<std::string>& arguments, std::optional<rlim_t> maxFileBytes = std::nullopt)
{
    subprocess::Options options;
    options.command = { VESSANE_HOST_TOOL };
    options.command.insert (options.command.end(), arguments.begin(), arguments.end());
    options.deadline = std::chrono::minutes (1);
    options.umask = 027;
    options.maxFileBytes = maxFileBytes;
    return options;
}

// The two outputs, each with what the tool's arguments are for a path.
struct Output
{
    const char* name;
    std::vector<std::string> (*arguments) (const std::string& path);
    const char* magic;  // what a file written by it starts with
};

inline const Output outputs[] = {
    { "--render", [] (const std::string& path) { return std::vector<std::string> { "--render", path, "--tail", "0" }; }, "RIFF" },
    { "--save-state", [] (const std::string& path) { return std::vector<std::string> { "--save-state", path }; }, "VC2!" },
};

// The bytes of a Standard MIDI File of one note (a render of it is short).
inline std::string oneNoteMidiFile()
{
    return std::string ("MThd\0\0\0\6\0\0\0\1\0\x60", 14)
           + std::string ("MTrk\0\0\0\x0c\0\x90\x3c\x64\x60\x80\x3c\0\0\xff\x2f\0", 20);
}

inline bool startsWith (const std::string& text, const std::string& start)
{
    return text.compare (0, start.size(), start) == 0;
}

// Where a run as another user meets the checkout and the build folder closed: both, or the one that
// holds the other.
inline std::vector<std::string> checkoutAndBuildFolders()
{
    const juce::File source (VESSANE_SOURCE_FOLDER), build (VESSANE_BUILD_FOLDER);

    if (build == source || build.isAChildOf (source))
        return { source.getFullPathName().toStdString() };

    if (source.isAChildOf (build))
        return { build.getFullPathName().toStdString() };

    return { source.getFullPathName().toStdString(), build.getFullPathName().toStdString() };
}

// Why a run as another user cannot meet the checkout and the build folder closed here (the system
// makes no mount namespace for the test, as in a chroot or a container without the privilege), or
// nothing. Asked once.
inline const std::optional<std::string>& whyTheCheckoutCannotBeClosed()
{
    static const auto why = []() -> std::optional<std::string>
    {
        subprocess::Options probe;
        probe.command = { "/bin/true" };
        probe.userWhenRoot = subprocess::nobody();
        probe.closedFoldersWhenRoot = checkoutAndBuildFolders();
        const auto run = subprocess::run (probe);
        return run.ending == 0 ? std::nullopt : std::optional<std::string> (run.describe());
    }();

    return why;
}

// The tool run as the user "nobody" where the tests run as root, so that it meets the permission
// bits a user meets (root may write nearly anywhere): the copies of the tool and the bundle are
// run (the latter given with --plugin, unless the arguments give a bundle), as the build's own may
// sit where that user cannot reach them. The run meets the checkout and the build folder closed
// where the system lets it, so that a run that reached into them fails wherever they are.
inline subprocess::Options asNobody (const BundleCopy& copy, subprocess::Options options)
{
    EXPECT_TRUE (copy.isValid());
    EXPECT_EQ (options.command.front(), VESSANE_HOST_TOOL) << "a run of the built tool";
    options.command.front() = copy.tool;

    if (std::find (options.command.begin(), options.command.end(), "--plugin") == options.command.end())
        options.command.insert (options.command.begin() + 1, { "--plugin", copy.bundle });

    options.userWhenRoot = subprocess::nobody();

    if (! whyTheCheckoutCannotBeClosed())
        options.closedFoldersWhenRoot = checkoutAndBuildFolders();

    return options;
}

// The same run with a bind mount of `from` onto `onto` (a file onto a file, a folder onto a
// folder), made in a mount namespace of the run's own, so that it is gone with the run.
inline subprocess::Options withBindMount (const std::string& from, const std::string& onto, subprocess::Options options)
{
    options.command.insert (options.command.begin(), { "unshare", "-m", "/bin/sh", "-c",
                                                       "mount --make-rprivate / && mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                                                       "sh", from, onto });
    return options;
}

// Why a test cannot make a bind mount here (it needs the privilege to make a mount namespace),
// or nothing.
inline std::optional<std::string> whyNoBindMount()
{
    subprocess::Options probe;
    probe.command = { "/bin/true" };
    const auto run = subprocess::run (withBindMount ("/", "/", probe));
    return run.ending == 0 ? std::nullopt : std::optional<std::string> ("this system lets the test make none: " + run.describe());
}

// Runs the built vessane-host with these arguments to its end.
inline ToolRun runTool (const juce::StringArray& arguments)
{
    subprocess::Options options;
    options.command = { VESSANE_HOST_TOOL };

    for (const auto& argument : arguments)
        options.command.push_back (argument.toStdString());

    const auto result = subprocess::run (options);
    return { result.ending, juce::String::fromUTF8 (result.out.data(), (int) result.out.size()),
             juce::String::fromUTF8 (result.err.data(), (int) result.err.size()) };
}
