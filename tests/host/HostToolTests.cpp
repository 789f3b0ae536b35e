#include "FolderState.h"
#include "HostSessionSupport.h"
#include "MalformedMidiFiles.h"
#include "ToolRun.h"

#include "core/ParameterLayout.h"
#include "support/ScratchFolder.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <map>
#include <set>

// The command-line host: how it finds the plug-in's parameters behind the wrapper's numeric IDs,
// what it lists, and how the built tool answers on its command line.
namespace
{
// The lines of a parameter listing by their ID column, each split into its columns.
std::map<juce::String, juce::StringArray> linesById (const juce::String& listing)
{
    std::map<juce::String, juce::StringArray> lines;

    for (const auto& line : juce::StringArray::fromLines (listing.trimEnd()))
    {
        const auto columns = juce::StringArray::fromTokens (line, "\t", {});
        lines[columns[1]] = columns;
    }

    return lines;
}

} // namespace

TEST (HostTool, EveryLayoutIdFindsItsOwnHostedParameter)
{
    // the number that the wrapper gives "mainAir", as a host sees it
    EXPECT_EQ (HostSession::hostedParameterIdOf ("mainAir"), 830993617u);

    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    std::set<juce::AudioProcessorParameter*> found;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
    {
        juce::String reason;
        auto* parameter = session.findParameter (row->id, reason);
        ASSERT_NE (parameter, nullptr) << row->id << ": " << reason;
        EXPECT_EQ (parameter->getParameterIndex(), row->position) << row->id;
        EXPECT_EQ (parameter->getName (128), row->name) << row->id;
        EXPECT_EQ (session.getParameterId (*parameter), row->id);
        found.insert (parameter);
    }

    EXPECT_EQ (found.size(), static_cast<size_t> (numParameterRows));
}

TEST (HostTool, FindsByUniqueDisplayNameAndRefusesTheRest)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();

    struct Case
    {
        const char* idOrName;
        const char* foundId;              // nullptr: refused
        std::vector<const char*> named;   // what the refusal names
    };

    const Case cases[] = {
        { "Main Air", "mainAir", {} },
        { "Amp Decay", nullptr, { "decay", "envAmpDecay" } },
        { "Body Resonance", nullptr, { "resonance", "tirelBodyResonance" } },
        { "mainair", nullptr, { "mainair" } },
        { "", nullptr, {} },
    };

    for (const auto& c : cases)
    {
        juce::String reason;
        auto* parameter = session.findParameter (c.idOrName, reason);

        if (c.foundId != nullptr)
        {
            ASSERT_NE (parameter, nullptr) << c.idOrName << ": " << reason;
            EXPECT_EQ (session.getParameterId (*parameter), c.foundId);
        }
        else
        {
            EXPECT_EQ (parameter, nullptr) << c.idOrName;
            EXPECT_FALSE (reason.isEmpty()) << c.idOrName;

            for (auto* id : c.named)
                EXPECT_TRUE (reason.contains (id)) << reason;

            EXPECT_TRUE (session.setParameter (c.idOrName, 0.5f).failed()) << c.idOrName;
        }
    }

    // the wrapper's own parameters go by their hosted IDs
    juce::String reason;
    auto* bypass = session.findParameter ("Bypass", reason);
    ASSERT_NE (bypass, nullptr) << reason;
    const auto hostedId = session.getParameterId (*bypass);
    EXPECT_TRUE (hostedId.containsOnly ("0123456789")) << hostedId;
    EXPECT_EQ (session.findParameter (hostedId, reason), bypass);

    // values are normalised
    for (auto value : { -0.1f, 1.5f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (session.setParameter ("mainAir", value).failed()) << value;
}

TEST (HostTool, ValuesSetByIdComeBackFromASavedStateInTheListing)
{
    struct Case
    {
        const char* id;
        float value;
    };

    const Case cases[] = {
        { "mainGesture", 0.5f },       // the first parameter
        { "matrix12Enabled", 1.0f },   // the last
        { "tirelBodyDrive", 0.9f },    // a legacy parameter, which nothing in the sound reads
        { "decay", 0.75f },            // "Amp Decay" ...
        { "envAmpDecay", 0.25f },      // ... and the other "Amp Decay"
    };

    juce::MemoryBlock state;
    std::map<juce::String, juce::StringArray> fresh;  // what a new instance (factory preset 0) lists
    {
        HostSession session (bundle());
        ASSERT_TRUE (session.isLoaded()) << session.getError();
        fresh = linesById (session.listParameters());
        const auto& params = session.getInstance().getParameters();

        for (const auto& c : cases)
        {
            ASSERT_TRUE (session.setParameter (c.id, c.value).wasOk()) << c.id;
            const auto* parameter = params[findParameterRow (c.id)->position];
            EXPECT_NEAR (parameter->getValue(), c.value, 1.0e-3f) << c.id;
        }

        state = session.saveState();
    }

    HostSession restored (bundle());
    ASSERT_TRUE (restored.isLoaded()) << restored.getError();
    restored.restoreState (state);
    const auto listing = restored.listParameters();

    EXPECT_TRUE (listing.startsWith ("index\tid\tname\tdefault\tdefault text\tvalue\ttext\n"));
    const auto lines = linesById (listing);
    EXPECT_EQ (lines.size(), static_cast<size_t> (restored.getInstance().getParameters().size()) + 1);

    for (const auto& [id, columns] : lines)
        EXPECT_EQ (columns.size(), 7) << id;

    for (const auto& c : cases)
    {
        const auto& columns = lines.at (c.id);
        EXPECT_NEAR (columns[5].getFloatValue(), c.value, 1.0e-3f) << c.id;
        EXPECT_NE (columns[6], columns[4]) << c.id << ": the current text differs from the default's";
        EXPECT_NE (columns[6], fresh.at (c.id)[6]) << c.id << ": and from a new instance's";
    }

    const auto& untouched = lines.at ("mainAir");
    EXPECT_EQ (untouched[2], "Main Air");
    EXPECT_EQ (untouched[5], fresh.at ("mainAir")[5]);
    EXPECT_EQ (untouched[6], fresh.at ("mainAir")[6]);
}

TEST (HostTool, HelpPrintsTheUsageTheReadmeShows)
{
    const auto readme = juce::File (VESSANE_README).loadFileAsString();
    ASSERT_TRUE (readme.isNotEmpty());

    for (const auto* flag : { "--help", "-h" })
    {
        const auto run = runTool ({ flag });
        EXPECT_EQ (run.ending, 0) << flag;
        EXPECT_TRUE (readme.contains ("```\n" + run.out + "```")) << flag << " printed:\n" << run.out;

        for (const auto* option : { "--plugin", "--load-state", "--set", "--describe", "--params", "--render",
                                    "--midi", "--tail", "--save-state", "--help", "-h" })
            EXPECT_TRUE (run.out.contains (option)) << option;
    }
}

TEST (HostTool, AWrongCommandLinePrintsTheUsageToStderrAndFails)
{
    const auto usage = runTool ({ "--help" }).out;
    ASSERT_TRUE (usage.isNotEmpty());

    const juce::StringArray commandLines[] = {
        { "--frobnicate" },
        { "--describe", "extra" },
        { "--render" },                 // a value missing
        { "--set", "mainAir" },         // no "="
        { "--set", "mainAir=loud" },    // no number
        { "--set", "mainAir=1.5" },     // not normalised
        { "--set", "mainAir=1e400" },   // no finite number
        { "--set", "mainAir=nan" },
        { "--set", "mainAir=0x1p-1" },  // not a decimal number
        { "--tail", "-1" },             // seconds below 0
        { "--tail", "1e400" },
        { "--tail", "3601" },           // longer than a render may last
        { "--tail", "2s" },
        { "--tail", "" },
        { "--render", "a.wav", "--render", "b.wav" },  // one of the two would go unheeded
        { "--save-state", "a.bin", "--save-state", "b.bin" },
        { "--midi", "a.mid", "--midi", "b.mid" },
        { "--tail", "1", "--tail", "2" },
    };

    for (const auto& arguments : commandLines)
    {
        const auto failed = runTool (arguments);
        EXPECT_EQ (failed.ending, 2) << arguments.joinIntoString (" ");
        EXPECT_TRUE (failed.err.contains (usage)) << failed.err;
        EXPECT_TRUE (failed.err.startsWith ("vessane-host: ")) << failed.err;
        EXPECT_TRUE (failed.out.isEmpty()) << failed.out;
    }
}

// What the user asked to see must reach them: a standard output that cannot be written (a full
// disk, none at all, a pipe whose reader has gone while SIGPIPE is ignored) fails the run with the
// reason; where SIGPIPE has its default action, the pipe ends the tool as SIGPIPE does.
TEST (HostTool, AStandardOutputThatCannotBeWrittenFailsTheRun)
{
    struct Case
    {
        const char* name;
        void (*direct) (subprocess::Options&);
        int error;  // the errno the reason names, or 0 where SIGPIPE ends the tool
    };

    const Case cases[] = {
        { "a full disk", [] (subprocess::Options& o) { o.outputTo = "/dev/full"; }, ENOSPC },
        { "no standard output", [] (subprocess::Options& o) { o.outputClosed = true; }, EBADF },
        { "a pipe with no reader, SIGPIPE ignored", [] (subprocess::Options& o) { o.outputToAPipeWithNoReader = true; o.ignoredSignals = { SIGPIPE }; }, EPIPE },
        { "a pipe with no reader", [] (subprocess::Options& o) { o.outputToAPipeWithNoReader = true; }, 0 },
    };

    for (const auto& c : cases)
    {
        for (const auto* argument : { "--help", "--describe", "--params" })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + argument);
            auto options = toolRun ({ argument });
            c.direct (options);
            const auto run = subprocess::run (options);

            if (c.error == 0)
            {
                EXPECT_EQ (run.ending.kind, subprocess::Ending::Kind::signalled) << run.describe();
                EXPECT_EQ (run.ending.value, SIGPIPE) << run.ending;
                continue;
            }

            EXPECT_EQ (run.ending, 1) << run.describe();
            EXPECT_EQ (run.err, "vessane-host: cannot write to the standard output: " + std::string (std::strerror (c.error)) + "\n");
        }
    }
}

// The tool shows no window and asks no display server anything: one that takes the connection and
// never answers (listening on the abstract socket that Xlib tries first for its display) does not
// hold it.
TEST (HostTool, ADisplayThatNeverAnswersDoesNotHoldTheTool)
{
    const auto listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (listener, 0);
    int display = -1;

    for (int candidate = 4000 + (int) (getpid() % 2000); display < 0 && candidate < 8000; ++candidate)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto name = "/tmp/.X11-unix/X" + std::to_string (candidate);
        std::memcpy (address.sun_path + 1, name.data(), name.size());  // abstract: no file is made

        if (bind (listener, reinterpret_cast<const sockaddr*> (&address), (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size())) == 0
            && listen (listener, 8) == 0)
            display = candidate;
    }

    ASSERT_GE (display, 0) << "no display number was free";

    auto options = toolRun ({ "--describe" });
    options.environment = { "DISPLAY=:" + std::to_string (display) };
    const auto run = subprocess::run (options);
    close (listener);

    EXPECT_EQ (run.ending, 0) << run.describe();
    EXPECT_NE (run.out.find ("name: Vessane Tirel"), std::string::npos) << run.out;
}

TEST (HostTool, NumbersOnTheCommandLineAreReadOnce)
{
    // what --set reads is what the parameter gets: zero however long its exponent, and the forms
    // of a decimal number whatever the machine's locale
    const auto run = runTool ({ "--set", "mainAir=0e9999999999", "--set", "mainDensity= 25e-2 ", "--set", "mainSpread=+1",
                                "--tail", "0e400", "--params" });
    ASSERT_EQ (run.ending, 0) << run.err;
    const auto lines = linesById (run.out);
    EXPECT_EQ (lines.at ("mainAir")[5], "0.000000");
    EXPECT_EQ (lines.at ("mainDensity")[5], "0.250000");
    EXPECT_EQ (lines.at ("mainSpread")[5], "1.000000");
}

TEST (HostTool, AStateThePlugInWouldIgnoreIsRefusedWithItsReason)
{
    ScratchFolder scratch { "vessane-host-tool" };
    ASSERT_TRUE (scratch.isValid());
    const auto file = scratch.getChildFile ("foo.bin");
    const auto state = hostStateOf (xmlBlock ("<Foo><PARAM id=\"mainAir\" value=\"0.123\"/></Foo>"));
    ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));

    const auto run = runTool ({ "--load-state", file.getFullPathName(), "--params" });
    EXPECT_EQ (run.ending, 1);
    EXPECT_TRUE (run.err.contains ("its document element is <Foo>, not <VessaneTirelParameters>")) << run.err;
}

TEST (HostTool, AHostStateWhoseBase64SizeIsWrongIsRefusedBeforeItIsDecoded)
{
    // JUCE's base64 reader allocates the size written before the '.' before it reads a character:
    // these ended the tool
    ScratchFolder scratch { "vessane-host-tool" };
    ASSERT_TRUE (scratch.isValid());

    const std::pair<const char*, const char*> cases[] = {
        { "-1.", "its <IComponent> is not read: it does not start with a size in bytes (a decimal number) and a '.'" },
        { "3000000000.", "its <IComponent> is not read: it states 3000000000 bytes, more than the plug-in reads (1052703)" },
    };

    for (const auto& [text, reason] : cases)
    {
        const auto file = scratch.getChildFile ("size.bin");
        const auto state = xmlBlock (juce::String ("<VST3PluginState><IComponent>") + text + "</IComponent></VST3PluginState>");
        ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));

        const auto run = runTool ({ "--load-state", file.getFullPathName(), "--params" });
        EXPECT_EQ (run.ending, 1) << text << ": " << run.err;
        EXPECT_TRUE (run.err.contains (reason)) << text << ": " << run.err;
    }
}

TEST (HostTool, RunsTheReadmeExample)
{
    ScratchFolder scratch { "vessane-host-tool" };
    ASSERT_TRUE (scratch.isValid());
    const auto state = scratch.getChildFile ("s.bin").getFullPathName();

    const auto saved = runTool ({ "--save-state", state });
    ASSERT_EQ (saved.ending, 0) << saved.err;

    const auto listed = runTool ({ "--load-state", state, "--set", "mainAir=0.8", "--params" });
    ASSERT_EQ (listed.ending, 0) << listed.err;
    const auto mainAir = linesById (listed.out).at ("mainAir");
    EXPECT_EQ (mainAir[2], "Main Air");
    EXPECT_NEAR (mainAir[5].getFloatValue(), 0.8f, 1.0e-3f);

    const auto ambiguous = runTool ({ "--set", "Amp Decay=0.5", "--params" });
    EXPECT_EQ (ambiguous.ending, 1);
    EXPECT_TRUE (ambiguous.err.contains ("decay") && ambiguous.err.contains ("envAmpDecay")) << ambiguous.err;
}

TEST (HostTool, RefusesMalformedMidiFilesWithTheFaultAndWritesNothing)
{
    ScratchFolder scratch { "vessane-host-tool" };
    ASSERT_TRUE (scratch.isValid());
    const auto wav = scratch.getChildFile ("out.wav");

    std::vector<std::pair<juce::File, std::vector<const char*>>> files;

    for (const auto& malformed : malformedMidiFiles())
    {
        if (! malformed.throughTheTool)
            continue;

        const auto file = scratch.getChildFile (juce::String (malformed.name) + ".mid");
        const auto bytes = bytesOfHex (malformed.hex);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        files.push_back ({ file, malformed.reasonNames });
    }

    // over the size limit: refused by its size
    const auto large = scratch.getChildFile ("large.mid");
    ASSERT_TRUE (large.replaceWithData (juce::MemoryBlock (maxMidiFileBytes + 1, true).getData(), (size_t) maxMidiFileBytes + 1));
    files.push_back ({ large, { "4194305 bytes", "at most 4194304" } });

    for (const auto& [file, names] : files)
    {
        const auto run = runTool ({ "--render", wav.getFullPathName(), "--midi", file.getFullPathName() });
        EXPECT_EQ (run.ending, 1) << file.getFileName() << ": " << run.err;
        EXPECT_TRUE (run.err.startsWith ("vessane-host: cannot read MIDI file " + file.getFullPathName() + ": ")) << run.err;

        for (const auto* name : names)
            EXPECT_TRUE (run.err.contains (name)) << run.err << " does not name " << name;

        EXPECT_FALSE (wav.exists()) << file.getFileName();
    }
}

// The runs of the tool as another user run copies of the tool and the bundle that this user can
// reach, and meet the checkout and the build folder closed, as a checkout in root's home (0700) is
// to everyone but root: so they run, and a test that reached into the build folder as that user
// fails, wherever the checkout is.
TEST (HostTool, RunsAsAnotherUserReachNothingOfTheCheckout)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs the tool as another user";

    if (const auto& why = whyTheCheckoutCannotBeClosed())
        GTEST_SKIP() << "this system closes no folder to a run of the tests (it makes them no mount namespace): " << *why;

    const BundleCopy copy { "vessane-host-tool" };
    ASSERT_TRUE (copy.isValid());

    const auto described = subprocess::run (asNobody (copy, toolRun ({ "--describe" })));
    EXPECT_EQ (described.ending, 0) << described.describe();

    // the build's own bundle, and the build's own tool, are out of that user's reach
    const auto builtBundle = subprocess::run (asNobody (copy, toolRun ({ "--plugin", VESSANE_VST3_BUNDLE, "--describe" })));
    EXPECT_EQ (builtBundle.ending, 1) << builtBundle.describe();
    EXPECT_EQ (builtBundle.err, "vessane-host: cannot load " VESSANE_VST3_BUNDLE ": " + systemReason (EACCES) + "\n");

    auto builtTool = asNobody (copy, toolRun ({ "--help" }));
    builtTool.command.front() = VESSANE_HOST_TOOL;
    const auto help = subprocess::run (builtTool);
    EXPECT_EQ (help.ending.kind, subprocess::Ending::Kind::notStarted) << help.describe();
    EXPECT_NE (help.ending.why.find (systemReason (EACCES)), std::string::npos) << help.describe();
}
