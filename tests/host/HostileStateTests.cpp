#include "HostSessionSupport.h"

#include "core/XmlLimits.h"
#include "support/ScratchFolder.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>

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
    // stack and the hidden instruction makes it loop for good; the time bound is generous.
    const Case cases[] = {
        { "30,000 levels", deepPluginState() },
        { "8 MB of &amp;", ampersandPluginState() },
        { "broken UTF-8 in a value", xmlBlock ("<a><a x=\"&\xbb\xbb") },
        { "300,000 levels behind a zero byte", xmlBlock (rawStart + "&#x\0"s + repeated ("<a>", 300000).toStdString()) },
        { "a processing instruction behind a zero byte", xmlBlock (rawStart + "\xf1\0<?x?>y"s + rawEnd) },
        { "an ampersand before an element", xmlBlock (rawStart + "&<a>&#x;" + rawEnd) },
    };

    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        session.restoreState (hostStateOf (c.pluginState));
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0) << c.what;

        EXPECT_EQ (parameterTexts (session), before) << c.what;
        EXPECT_EQ (componentStateText (session), stateBefore) << c.what;

        juce::MidiMessageSequence note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        note.addEvent (juce::MidiMessage::noteOff (1, 60), 0.4);
        const auto audio = session.render (note, 0.2);
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.001f) << c.what;
    }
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
        { "not a host state", juce::MemoryBlock (16, true), "it is not a host state written by --save-state" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("state.bin");
        ASSERT_TRUE (file.replaceWithData (c.file.getData(), c.file.getSize()));

        HostSession session (bundle());
        ASSERT_TRUE (session.isLoaded()) << session.getError();
        const auto before = parameterTexts (session);
        juce::String error;
        const auto loaded = session.loadStateFile (file, error);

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
    EXPECT_FALSE (session.loadStateFile (folder.getChildFile ("missing.bin"), error));
    EXPECT_TRUE (error.startsWith ("cannot read")) << error;

    // a named pipe is refused before it is opened (opening it would wait for a writer for good)
    const auto pipe = folder.getChildFile ("state.pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (session.loadStateFile (pipe, error));
    EXPECT_TRUE (error.startsWith ("cannot read")) << error;

    // our own state brought its sound along
    const auto file = folder.getChildFile ("own.bin");
    ASSERT_TRUE (file.replaceWithData (own.getData(), own.getSize()));
    ASSERT_TRUE (session.loadStateFile (file, error)) << error;
    EXPECT_NEAR (parameterOf (session, "mainAir").getValue(), 0.8f, 1.0e-6f);
}
