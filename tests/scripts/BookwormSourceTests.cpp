// scripts/windows/bookworm-source.sh: the deb-src entry for bookworm made from the machine's own apt
// sources, run by bash on apt folders written for each case; what it prints is then read by apt
// itself, so a stanza apt would refuse fails here too.

#include "support/ScratchFolder.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// VESSANE_SOURCE_DIR is a build-time definition, so the script is run from the source tree rather
// than from an installed copy.
const fs::path script = fs::path (VESSANE_SOURCE_DIR) / "scripts" / "windows" / "bookworm-source.sh";

// A folder of the test's own (see ScratchFolder), as a path
struct TempFolder
{
    // scratch is declared first, so it exists before path is initialised from it; an invalid
    // folder throws during construction, so no test runs against an empty path.
    ScratchFolder scratch { "vessane-bookworm-source" };
    fs::path path = scratch.isValid() ? fs::path (scratch.get().getFullPathName().toStdString())
                                      : throw std::runtime_error ("mkdtemp failed");
};

// Parent folders are created first, so case files under sources.list.d or the check folder can be
// written directly; binary mode keeps "\n" untranslated.
void writeFile (const fs::path& file, const std::string& text)
{
    fs::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << text;
}

// Runs a program to its end, its standard output and error collected apart
subprocess::Result run (const std::vector<std::string>& command)
{
    // Only the command is set, and every other option keeps its default.
    subprocess::Options options;
    options.command = command;
    return subprocess::run (options);
}

// Splits every "URIs:" line into its whitespace-separated words, so "URIs: a b" gives {a, b}. The
// expected apt index targets are built from this list.
std::vector<std::string> urisOf (const std::string& stanza)
{
    std::istringstream lines (stanza);
    std::vector<std::string> uris;
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("URIs:", 0) == 0)
            for (std::istringstream words (line.substr (5)); words >> line;)
                uris.push_back (line);
    return uris;
}

// The files of an apt folder, by their path inside it
using AptFiles = std::vector<std::pair<std::string, std::string>>;

// name also becomes the test's name, and each entry in files is a path relative to the apt folder
// paired with its text.
struct Case
{
    const char* name;
    AptFiles files;
    std::string expected; // the stanza, or empty when the script must refuse
};

// Lets gtest print a failing case by its name.
std::ostream& operator<< (std::ostream& out, const Case& c) { return out << c.name; }

// Two deb822 stanzas: the main archive with two suites and a comment line inside the stanza, then
// a security-only stanza.
const std::string debianSources = "Types: deb\n"
                                  "# http://snapshot.debian.org/archive/debian/20250520T000000Z\n"
                                  "URIs: http://deb.debian.org/debian\n"
                                  "Suites: bookworm bookworm-updates\n"
                                  "Components: main\n"
                                  "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
                                  "\n"
                                  "Types: deb\n"
                                  "URIs: http://deb.debian.org/debian-security\n"
                                  "Suites: bookworm-security\n"
                                  "Components: main\n"
                                  "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n";

// A one-line entry with no bracketed options.
const std::string internalBookworm = "deb http://mirror.example.internal/debian bookworm main\n";

// Builds an expected output stanza: deb-src, the given URIs, always suite bookworm and component
// main, then any carried-over fields. stanza("u") gives exactly four lines.
std::string stanza (const std::string& uris, const std::string& rest = "")
{
    return "Types: deb-src\nURIs: " + uris + "\nSuites: bookworm\nComponents: main\n" + rest;
}

// An inline Signed-By value written as deb822 continuation lines; the expected output repeats it
// unchanged.
const std::string keyBlock = " -----BEGIN PGP PUBLIC KEY BLOCK-----\n"
                             " .\n"
                             " mDMEZoblekAbCdEfGhIjKlMnOpQrStUvWxYz0123456789\n"
                             " =q7Xw\n"
                             " -----END PGP PUBLIC KEY BLOCK-----\n";

// Across the cases, the output always names suite bookworm and component main whatever the input
// lists. Only the first usable entry is used, and Signed-By, Trusted and Check-Valid-Until are
// carried over. Sources that are security-only, disabled, deb-src-only, commented out, in files
// whose names apt ignores, or absent are refused. In the last case the files are listed out of
// precedence order, so sources.list still winning shows that write order does not decide.
const Case cases[] = {
    { "Deb822SeveralSuitesWithACommentInside",
      { { "sources.list.d/debian.sources", debianSources } },
      stanza ("http://deb.debian.org/debian", "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n") },

    { "Deb822OwnMirrorsBothTypesAndFieldNamesInAnyCase",
      { { "sources.list.d/internal.sources",
          "types: deb deb-src\n"
          "uris: http://mirror.example.internal/debian http://proxy.example.internal:3142/debian\n"
          "suites: bookworm-updates\n bookworm\n"
          "components: contrib main\n"
          "signed-by: /etc/apt/keyrings/internal.gpg\n" } },
      stanza ("http://mirror.example.internal/debian http://proxy.example.internal:3142/debian",
              "Signed-By: /etc/apt/keyrings/internal.gpg\n") },

    { "OneLineWithSignedByAndOtherOptions",
      { { "sources.list",
          "# the machine's mirror\n"
          "deb [arch=amd64 signed-by=/etc/apt/keyrings/internal.gpg] http://mirror.example.internal/debian bookworm main contrib\n" } },
      stanza ("http://mirror.example.internal/debian", "Signed-By: /etc/apt/keyrings/internal.gpg\n") },

    { "OneLineWithoutOptionsHasNoSignedBy",
      { { "sources.list.d/mirror.list", internalBookworm } },
      stanza ("http://mirror.example.internal/debian") },

    { "OneLineTrustCarriedOverWithSpacedBracketsAndATrailingComment",
      { { "sources.list", "deb [ trusted=yes check-valid-until=no ] file:/srv/mirror/debian bookworm main # local\n" } },
      stanza ("file:/srv/mirror/debian", "Trusted: yes\nCheck-Valid-Until: no\n") },

    { "InlineKeyCarriedOverLineForLine",
      { { "sources.list.d/internal.sources",
          "Types: deb\nURIs: http://mirror.example.internal/debian\nSuites: bookworm\nComponents: main\n"
          "Signed-By:\n" + keyBlock } },
      stanza ("http://mirror.example.internal/debian", "Signed-By:\n" + keyBlock) },

    { "SecuritySuiteOnlyRefused",
      { { "sources.list", "deb http://mirror.example.internal/debian-security bookworm-security main\n" },
        { "sources.list.d/security.sources",
          "Types: deb\nURIs: http://mirror.example.internal/debian-security\nSuites: bookworm-security\n"
          "Components: main\n" } },
      "" },

    { "DisabledStanzaRefused",
      { { "sources.list.d/internal.sources",
          "Enabled: no\nTypes: deb\nURIs: http://mirror.example.internal/debian\nSuites: bookworm\nComponents: main\n" } },
      "" },

    { "DisabledStanzaPassedOver",
      { { "sources.list.d/internal.sources",
          "Types: deb\nURIs: http://old.example.internal/debian\nSuites: bookworm\nComponents: main\nEnabled: No\n"
          "\n"
          "Types: deb\nURIs: http://mirror.example.internal/debian\nSuites: bookworm\nComponents: main\n" } },
      stanza ("http://mirror.example.internal/debian") },

    { "DebSrcOnlyRefused",
      { { "sources.list", "deb-src http://mirror.example.internal/debian bookworm main\n" },
        { "sources.list.d/src.sources",
          "Types: deb-src\nURIs: http://mirror.example.internal/debian\nSuites: bookworm\nComponents: main\n" } },
      "" },

    { "DebSrcPassedOverForADebEntry",
      { { "sources.list", "deb-src http://src.example.internal/debian bookworm main\n" + internalBookworm } },
      stanza ("http://mirror.example.internal/debian") },

    { "FilesThatAreNotAptSourcesIgnored",
      { { "sources.list.d/a.list.disabled-by-farm", internalBookworm },
        { "sources.list.d/b.sources.disabled-by-farm", debianSources },
        { "sources.list.d/c.list.save", internalBookworm },
        { "sources.list.d/d.sources~", debianSources },
        { "sources.list.d/mirror.lst", internalBookworm } },
      "" },

    { "CommentedOutEntriesRefused",
      { { "sources.list", "# deb http://mirror.example.internal/debian bookworm main\n"
                          "#deb http://mirror.example.internal/debian bookworm main\n" },
        { "sources.list.d/internal.sources",
          "# Types: deb\n# URIs: http://mirror.example.internal/debian\n# Suites: bookworm\n# Components: main\n" } },
      "" },

    { "NoSourcesAtAllRefused", {}, "" },

    { "OtherReposForBookwormAndTheCdromPassedOver",
      { { "sources.list",
          "deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main\n"
          "deb [signed-by=/etc/apt/keyrings/tools.gpg] https://tools.example.internal/linux/debian bookworm stable # not the main archive\n" },
        { "sources.list.d/internal.sources",
          "Types: deb\nURIs: cdrom:/media/cdrom/\nSuites: bookworm\nComponents: main\n"
          "\n"
          "Types: deb\nURIs: http://mirror.example.internal/debian\nSuites: bookworm\nComponents: main\n" } },
      stanza ("http://mirror.example.internal/debian") },

    { "SourcesListFirstThenTheFolderByName",
      { { "sources.list.d/00-other.list", "deb http://second.example.internal/debian bookworm main\n" },
        { "sources.list.d/zz-other.sources",
          "Types: deb\nURIs: http://third.example.internal/debian\nSuites: bookworm\nComponents: main\n" },
        { "sources.list", "deb http://first.example.internal/debian bookworm main\n" } },
      stanza ("http://first.example.internal/debian") },
};

// Empty fixture, needed only so TEST_P can take a Case parameter.
class BookwormSource : public testing::TestWithParam<Case>
{
};

TEST_P (BookwormSource, PrintsTheStanzaOfTheFirstBookwormDebEntryOrRefuses)
{
    // Each case gets its own folder, and sources.list.d is created even when no files are written,
    // so the no-sources case still has a folder to search.
    const auto& c = GetParam();
    TempFolder work;
    const auto apt = work.path / "apt";
    fs::create_directories (apt / "sources.list.d");
    for (const auto& [name, text] : c.files)
        writeFile (apt / name, text);

    // The apt folder is passed as the script's argument instead of the machine's /etc/apt.
    const auto outcome = run ({ "bash", script.string(), apt.string() });

    // A refusal must exit with 1, print nothing to stdout and name what was searched for and the
    // folder searched.
    if (c.expected.empty())
    {
        EXPECT_EQ (outcome.ending, 1);
        EXPECT_EQ (outcome.out, "");
        // what was looked for, and where
        EXPECT_NE (outcome.err.find ("bookworm"), std::string::npos) << outcome.err;
        EXPECT_NE (outcome.err.find ("deb"), std::string::npos) << outcome.err;
        EXPECT_NE (outcome.err.find ((apt / "sources.list.d").string()), std::string::npos) << outcome.err;
        return;
    }

    // Success must exit with 0, stay silent on stderr and print exactly the expected stanza.
    ASSERT_EQ (outcome.ending, 0) << outcome.err;
    EXPECT_EQ (outcome.err, "");
    EXPECT_EQ (outcome.out, c.expected);

    // apt reads the stanza as written and finds the bookworm sources at each mirror
    const auto parts = work.path / "check" / "sources.list.d";
    const auto lists = work.path / "check" / "lists";
    writeFile (parts / "bookworm-src.sources", outcome.out);
    fs::create_directories (lists / "partial");
    // indextargets with --no-release-info lists the index files apt would fetch, one URI per line,
    // without needing downloaded Release files.
    const auto aptGet = run ({ "apt-get", "-o", "Dir::Etc::SourceList=/dev/null", "-o", "Dir::Etc::SourceParts=" + parts.string(),
                               "-o", "Dir::State::Lists=" + lists.string(), "-o", "Dir::Cache=" + (work.path / "check" / "cache").string(),
                               "indextargets", "--no-release-info", "--format", "$(URI)" });
    ASSERT_EQ (aptGet.ending, 0) << aptGet.err;
    // Each URI gives one Sources index for bookworm main, in stanza order; the two-mirror case
    // therefore expects two lines.
    std::string expectedTargets;
    for (const auto& uri : urisOf (c.expected))
        expectedTargets += uri + "/dists/bookworm/main/source/Sources\n";
    EXPECT_EQ (aptGet.out, expectedTargets) << aptGet.err;
}

// Each case runs as its own test, named from Case::name, so the names must stay valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P (AptRoots, BookwormSource, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// The result depends on the machine, so only the exit codes 0 or 1 are accepted, and the default
// folder must match an explicit /etc/apt in exit, stdout and stderr.
TEST (BookwormSourceScript, ReadsEtcAptWhenGivenNoFolder)
{
    // The default folder is the machine's own; whatever it holds, the answer must match the
    // script's answer for /etc/apt given by name.
    const auto byDefault = run ({ "bash", script.string() });
    const auto byName = run ({ "bash", script.string(), "/etc/apt" });
    EXPECT_TRUE (byDefault.ending.exitedWith (0) || byDefault.ending.exitedWith (1)) << byDefault.ending;
    EXPECT_EQ (byDefault.ending.describe(), byName.ending.describe());
    EXPECT_EQ (byDefault.out, byName.out);
    EXPECT_EQ (byDefault.err, byName.err);
}
} // namespace
