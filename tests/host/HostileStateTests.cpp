#include "HostSessionSupport.h"

#include "core/XmlLimits.h"
#include "host/SystemPath.h"
#include "support/CpuTime.h"
#include "support/ManyNames.h"
#include "support/PeakMemory.h"
#include "support/ScratchFolder.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// States from strangers, handed to the plug-in through JUCE's VST3 hosting as a DAW hands over a
// project's state, and to the command-line host's --load-state.
namespace
{
using namespace std::string_literals;

juce::String repeated (const char* piece, int times) { return juce::String::repeatedString (piece, times); }

const juce::String stateStart ("<VessaneTirelParameters currentPresetName=\"Hostile\">");
const juce::String stateEnd ("</VessaneTirelParameters>");

juce::MemoryBlock deepPluginState() { return xmlBlock (stateStart + repeated ("<a>", 30000) + repeated ("</a>", 30000) + stateEnd); }

juce::MemoryBlock ampersandPluginState()
{
    return xmlBlock ("<VessaneTirelParameters currentPresetName=\"" + repeated ("&amp;", (8 << 20) / 5) + "\"/>");
}

const std::string rawStart = stateStart.toStdString();
const std::string rawEnd = stateEnd.toStdString();

// The plug-in's state at its largest, filled with elements of the given shape of names.
juce::MemoryBlock pluginStateOfNames (manyNames::Shape shape)
{
    return xmlBlock (rawStart + manyNames::elements (shape, xmlLimits::maxStateBytes - 9 - rawStart.size() - rawEnd.size()) + rawEnd);
}

std::vector<juce::String> parameterTexts (HostSession& session)
{
    std::vector<juce::String> texts;

    for (auto* parameter : session.getInstance().getParameters())
        texts.push_back (parameter->getCurrentValueAsText());

    return texts;
}

juce::String componentStateText (HostSession& session)
{
    const auto component = componentStateOf (session);
    const auto text = textOfXmlBlock (component.getData(), component.getSize());
    return text ? juce::String::fromUTF8 (text->bytes, (int) text->numBytes) : juce::String();
}
} // namespace

TEST (HostileState, IsIgnoredAndANoteStillPlays)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    parameterOf (session, "mainAir").setValueNotifyingHost (0.8f);
    const auto before = parameterTexts (session);
    const auto stateBefore = componentStateText (session);
    ASSERT_TRUE (stateBefore.contains ("currentPresetName=\"Aurelium Thread\""));

    struct Case
    {
        const char* what;
        juce::MemoryBlock pluginState;
    };

    // Read by the framework's XML reader, the first kills the process (it recurses 30,000 times on
    // this thread), the second keeps it busy for many seconds, the hidden levels overflow its
    // stack and the hidden instruction makes it loop for good.
    const Case cases[] = {
        { "30,000 levels", deepPluginState() },
        { "8 MB of &amp;", ampersandPluginState() },
        { "broken UTF-8 in a value", xmlBlock ("<a><a x=\"&\xbb\xbb") },
        { "300,000 levels behind a zero byte", xmlBlock (rawStart + "&#x\0"s + repeated ("<a>", 300000).toStdString()) },
        { "a processing instruction behind a zero byte", xmlBlock (rawStart + "\xf1\0<?x?>y"s + rawEnd) },
        { "an ampersand before an element", xmlBlock (rawStart + "&<a>&#x;" + rawEnd) },
        { "a megabyte of distinct attribute names", pluginStateOfNames (manyNames::Shape::distinctAttributeNames) },
        { "a megabyte of distinct element names", pluginStateOfNames (manyNames::Shape::distinctElementNames) },
    };

    for (const auto& c : cases)
    {
        session.restoreState (hostStateOf (c.pluginState));

        EXPECT_EQ (parameterTexts (session), before) << c.what;
        EXPECT_EQ (componentStateText (session), stateBefore) << c.what;

        EXPECT_GT (levelOfANote (session), 0.001f) << c.what;
    }

    // Nor does any cost more than restoring the largest state that is read, a megabyte of a
    // thousand names used again and again: refused, the costliest (8 MB, which the host reads
    // before the plug-in refuses it) takes a quarter of that and the others a twentieth; read
    // without the limit on distinct names, a megabyte of new names takes a third more than it (the
    // framework inserts each new name in its sorted pool). The cost is this thread's CPU time, on
    // which JUCE's hosting restores a state, the least of three rounds: no bound in seconds holds
    // on a busy machine. The control changes the sound, so it is restored after the checks above.
    std::vector<std::function<void()>> restores { [&, control = hostStateOf (pluginStateOfNames (manyNames::Shape::repeatedNames))]
                                                  { session.restoreState (control); } };

    for (const auto& c : cases)
        restores.push_back ([&, hostState = hostStateOf (c.pluginState)] { session.restoreState (hostState); });

    const auto costs = cpuTime::leastOfEach (3, restores);

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_LT (costs[i + 1], costs[0]) << cases[i].what << ": " << costs[i + 1] << " s of CPU time against " << costs[0] << " s";
}

TEST (HostileState, AttributesNamedBase64AreIgnoredAndSizeNothing)
{
    // The framework's value tree decoded an attribute named "base64:..." as a block of the size its
    // text states, allocated before a character was read: the 49 bytes of the first state asked
    // for 2^64-1 and ended the host, and each "300000000." took 300 MB.
    const auto tiny = xmlBlock ("<VessaneTirelParameters base64:x=\"-1.\"/>");
    ASSERT_EQ (tiny.getSize(), 49u);

    const auto withParameter = [] (const juce::String& attributes)
    {
        return xmlBlock ("<VessaneTirelParameters " + attributes + "><PARAM id=\"mainAir\" value=\"0.123\" " + attributes
                         + "/></VessaneTirelParameters>");
    };

    // each is restored after the plain state beside it, from the same parameter values: it must
    // leave every parameter as that one does, and the peak memory of its restore where that one's is
    struct Case
    {
        const char* what;
        juce::MemoryBlock pluginState, plain;
    };

    const Case cases[] = {
        { "the 49 bytes", tiny, xmlBlock ("<VessaneTirelParameters/>") },
        { "a size of -1 on both elements", withParameter ("base64:x=\"-1.\""), withParameter ("") },
        { "three of 300 MB on both elements",
          withParameter ("base64:x=\"300000000.\" base64:y=\"300000000.AAAA\" base64:value=\"300000000.\""), withParameter ("") },
    };

    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    auto& mainAir = parameterOf (session, "mainAir");

    const auto restored = [&] (const juce::MemoryBlock& pluginState)
    {
        mainAir.setValueNotifyingHost (0.9f);
        const auto growth = peakMemory::growthDuring ([&] { session.restoreState (hostStateOf (pluginState)); });
        return std::make_pair (parameterTexts (session), growth);
    };

    for (const auto& c : cases)
    {
        const auto [plainTexts, plainGrowth] = restored (c.plain);
        const auto [texts, growth] = restored (c.pluginState);
        EXPECT_EQ (texts, plainTexts) << c.what;

        if (growth && plainGrowth)
            EXPECT_LT (*growth, *plainGrowth + (32u << 20)) << c.what;

        EXPECT_GT (levelOfANote (session), 0.001f) << c.what;
    }

    // the parameter in the states took effect
    EXPECT_NEAR (mainAir.getValue(), 0.123f, 1.0e-6f);
}

TEST (HostileState, StoredNumbersLoadAsTheyRead)
{
    // each number is read once, by the plug-in's reader: the framework's reader of numbers in text
    // took "0e400" for infinity and overflowed on a long exponent
    struct Case { const char* id; const char* stored; const char* text; };
    const Case cases[] = {
        { "osc1Fine", "0e400", "0.00" },
        { "osc1Fine", "-0e400", "0.00" },
        { "mainAir", "0e9999999999", "0.000" },
        { "osc1Fine", "1e300", "12.00" },
        { "mainAir", "5e-1", "0.500" },
    };

    for (const auto& c : cases)
    {
        HostSession session (bundle());
        ASSERT_TRUE (session.isLoaded()) << session.getError();
        auto& parameter = parameterOf (session, c.id);
        parameter.setValueNotifyingHost (0.7f);

        session.restoreState (hostStateOf (xmlBlock (juce::String ("<VessaneTirelParameters matrixTargetSchemaVersion=\"2\"><PARAM id=\"")
                                                     + c.id + "\" value=\"" + c.stored + "\"/></VessaneTirelParameters>")));
        EXPECT_EQ (parameter.getCurrentValueAsText(), c.text) << c.id << "=\"" << c.stored << "\"";
    }
}

TEST (HostileState, LoadStateRefusesWithAReasonAndLoadsOurOwn)
{
    const ScratchFolder scratch { "vessane-host-states" };
    ASSERT_TRUE (scratch.isValid());
    const auto& folder = scratch.get();

    juce::MemoryBlock own;
    {
        HostSession source (bundle());
        ASSERT_TRUE (source.isLoaded()) << source.getError();
        parameterOf (source, "mainAir").setValueNotifyingHost (0.8f);
        own = source.saveState();
    }

    const auto padded = [] (size_t bytes)
    {
        const auto text = stateStart + stateEnd;
        return xmlBlock (text + juce::String::repeatedString (" ", (int) (bytes - 9 - text.getNumBytesAsUTF8())));
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        const char* reason;  // nothing for a file that loads
    };

    // our own component state with text and elements around it in the host's XML: JUCE's writer
    // fails on such mixed content when it writes it again on one line
    const auto ownComponent = HostSession::componentStateIn (*readXmlBlock (own.getData(), own.getSize()).element);
    ASSERT_TRUE (ownComponent.has_value());
    const auto mixed = xmlBlock ("<VST3PluginState>x<a/>y<IComponent>" + ownComponent->toBase64Encoding() + "</IComponent>z<b>w<c/></b></VST3PluginState>");

    // our own component state with elements of the given shape of names after it, 1.9 MB in all
    const auto ownAmongNames = [&] (manyNames::Shape shape)
    {
        const auto start = "<VST3PluginState><IComponent>" + ownComponent->toBase64Encoding().toStdString() + "</IComponent>";
        const std::string end = "</VST3PluginState>";
        return xmlBlock (start + manyNames::elements (shape, 1900 * 1024 - start.size() - end.size()) + end);
    };

    const Case cases[] = {
        { "our own", own, nullptr },
        { "our own among text and elements", mixed, nullptr },
        { "a plug-in state at the limit", hostStateOf (padded (xmlLimits::maxStateBytes)), nullptr },
        { "a plug-in state over the limit", hostStateOf (padded (xmlLimits::maxStateBytes + 1)), "the plug-in's state in it is not read: it is larger than 1048576 bytes" },
        // the limit is on the plug-in's block, as the plug-in measures it, not on the trailer after it
        { "a plug-in state at the limit with the wrapper's trailer",
          hostStateOf (trailer::withTrailer (padded (xmlLimits::maxStateBytes), trailer::privateTree (false))), nullptr },
        { "a plug-in state over the limit with the wrapper's trailer",
          hostStateOf (trailer::withTrailer (padded (xmlLimits::maxStateBytes + 1), trailer::privateTree (false))),
          "the plug-in's state in it is not read: it is larger than 1048576 bytes" },
        { "a plug-in state of another root element", hostStateOf (xmlBlock ("<Foo><PARAM id=\"mainAir\" value=\"0.123\"/></Foo>")),
          "the plug-in's state in it is not read: its document element is <Foo>, not <VessaneTirelParameters>" },
        { "a plug-in state 30,000 levels deep", hostStateOf (deepPluginState()), "the plug-in's state in it is not read: elements are nested deeper than 64 levels" },
        { "8 MB of &amp;", hostStateOf (ampersandPluginState()), "; a host state of this plug-in holds at most 2097152" },
        { "the host's XML 100 levels deep", xmlBlock ("<VST3PluginState>" + repeated ("<a>", 100) + repeated ("</a>", 100) + "</VST3PluginState>"),
          "its XML is not read: elements are nested deeper than 64 levels" },
        { "the host's XML with a DOCTYPE", xmlBlock ("<!DOCTYPE VST3PluginState><VST3PluginState/>"), "its XML is not read: it holds a DOCTYPE declaration" },
        { "the host's XML hiding levels behind a zero byte", xmlBlock ("<VST3PluginState>&#x\0"s + repeated ("<a>", 300000).toStdString()),
          "its XML is not read: " },
        { "a plug-in state of broken UTF-8", hostStateOf (xmlBlock ("<a><a x=\"&\xbb\xbb")), "the plug-in's state in it is not read: " },
        { "no plug-in state", xmlBlock ("<VST3PluginState/>"), "it holds no state of the plug-in" },
        // the framework keeps each name in a sorted array, one insertion a new name: minutes for these
        { "our own among 1.9 MB of distinct attribute names", ownAmongNames (manyNames::Shape::distinctAttributeNames),
          "its XML is not read: it holds more than 4096 distinct names of elements and attributes" },
        { "our own among 1.9 MB of distinct element names", ownAmongNames (manyNames::Shape::distinctElementNames),
          "its XML is not read: it holds more than 4096 distinct names of elements and attributes" },
        { "our own among 1.9 MB of names repeated", ownAmongNames (manyNames::Shape::repeatedNames), nullptr },
        { "a plug-in state of a megabyte of distinct attribute names", hostStateOf (pluginStateOfNames (manyNames::Shape::distinctAttributeNames)),
          "the plug-in's state in it is not read: it holds more than 4096 distinct names of elements and attributes" },
        // JUCE's base64 reader allocates the size written before the '.' before it reads on
        { "a component state of -1 bytes", xmlBlock ("<VST3PluginState><IComponent>-1.</IComponent></VST3PluginState>"),
          "its <IComponent> is not read: it does not start with a size in bytes (a decimal number) and a '.'" },
        { "a component state of 3,000,000,000 bytes", xmlBlock ("<VST3PluginState><IComponent>3000000000.</IComponent></VST3PluginState>"),
          "its <IComponent> is not read: it states 3000000000 bytes, more than the plug-in reads (1052703)" },
        { "a component state of a size with a sign", xmlBlock ("<VST3PluginState><IComponent>+4.AAAAAA</IComponent></VST3PluginState>"),
          "its <IComponent> is not read: it does not start with a size" },
        { "a component state one byte longer than its characters",
          xmlBlock ("<VST3PluginState><IComponent>" + juce::String (ownComponent->getSize() + 1)
                    + ownComponent->toBase64Encoding().fromFirstOccurrenceOf (".", true, false) + "</IComponent></VST3PluginState>"),
          "characters of base64, but" },
        { "a component state with a character outside base64", xmlBlock ("<VST3PluginState><IComponent>3.AAA*</IComponent></VST3PluginState>"),
          "its <IComponent> is not read: it states 3 bytes, which JUCE writes in 4 characters of base64, but 4 characters follow the '.', not all of them base64" },
        { "a controller state of -1 bytes after our own",
          xmlBlock ("<VST3PluginState><IComponent>" + ownComponent->toBase64Encoding() + "</IComponent><IEditController>-1.</IEditController></VST3PluginState>"),
          "its <IEditController> is not read: it does not start with a size" },
        { "a controller state of 300,000,000 bytes after our own",
          xmlBlock ("<VST3PluginState><IComponent>" + ownComponent->toBase64Encoding() + "</IComponent><IEditController>300000000.</IEditController></VST3PluginState>"),
          "its <IEditController> is not read: it states 300000000 bytes, more than the plug-in reads" },
        // the most the plug-in reads: its block at the limit and the largest private part the wrapper reads
        { "a component state of the most the plug-in reads",
          hostStateOf (trailer::withTrailer (padded (xmlLimits::maxStateBytes), trailer::privateTreeOfSize (false, 4096))), nullptr },
        { "a component state one byte larger",
          hostStateOf (trailer::withTrailer (padded (xmlLimits::maxStateBytes), trailer::privateTreeOfSize (false, 4097))),
          "its <IComponent> is not read: it states 1052704 bytes, more than the plug-in reads (1052703)" },
        { "not a host state", juce::MemoryBlock (16, true), "it is not a host state written by --save-state" },
    };

    // what --load-state does with a file: its bytes, within the limit, then the host state in them
    const auto loadStateFile = [] (HostSession& session, const juce::File& file, juce::String& error)
    {
        const auto path = file.getFullPathName().toStdString();
        const auto read = systemPath::readRegularFile (path, HostSession::maxStateFileBytes, "a host state of this plug-in");

        if (! read.bytes)
        {
            error = "cannot read " + path + ": " + read.refusal;
            return false;
        }

        return session.loadState (*read.bytes, error);
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("state.bin");
        ASSERT_TRUE (file.replaceWithData (c.file.getData(), c.file.getSize()));

        HostSession session (bundle());
        ASSERT_TRUE (session.isLoaded()) << session.getError();
        const auto before = parameterTexts (session);
        juce::String error;
        const auto loaded = loadStateFile (session, file, error);

        if (c.reason == nullptr)
        {
            EXPECT_TRUE (loaded) << c.what << ": " << error;
            continue;
        }

        EXPECT_FALSE (loaded) << c.what;
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
        EXPECT_EQ (parameterTexts (session), before) << c.what;
    }

    HostSession session (bundle());
    juce::String error;
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    EXPECT_FALSE (loadStateFile (session, folder.getChildFile ("missing.bin"), error));
    EXPECT_TRUE (error.startsWith ("cannot read") && error.endsWith (": it does not exist")) << error;

    // a named pipe is refused before it is opened (opening it would wait for a writer for good)
    const auto pipe = folder.getChildFile ("state.pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (loadStateFile (session, pipe, error));
    EXPECT_TRUE (error.startsWith ("cannot read") && error.endsWith (": it is a named pipe (FIFO), not a regular file")) << error;

    // our own state brought its sound along
    const auto file = folder.getChildFile ("own.bin");
    ASSERT_TRUE (file.replaceWithData (own.getData(), own.getSize()));
    ASSERT_TRUE (loadStateFile (session, file, error)) << error;
    EXPECT_NEAR (parameterOf (session, "mainAir").getValue(), 0.8f, 1.0e-6f);
}
