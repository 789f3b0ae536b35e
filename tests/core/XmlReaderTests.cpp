#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "core/StoredTree.h"
#include "core/XmlLimits.h"
#include "support/CpuTime.h"
#include "support/ManyNames.h"
#include "support/PeakMemory.h"
#include "support/ScratchFolder.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace
{
using namespace std::string_literals;

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

// `levels` elements, one inside the other, the outermost with the given start and end tag.
std::string nested (const std::string& startTag, const std::string& endTag, int levels)
{
    return startTag + repeated ("<a>", levels - 1) + repeated ("</a>", levels - 1) + endTag;
}

XmlReadResult read (const std::string& bytes, XmlEncoding encoding = XmlEncoding::declared)
{
    return readXml (bytes.data(), bytes.size(), encoding);
}

// A reader whose cost grows in proportion to the text's size reads a text in about the CPU time
// that 16 texts of the same shape and a sixteenth of its size take one after the other, up to two
// or three times that (a large text's memory is fresh from the system and its tables outgrow the
// caches, the more so on a busy machine); a cost growing with the size squared takes 16 times as
// long. A ratio of CPU times holds on a busy machine, where a bound in seconds does not.
constexpr double linearAtMost = 6.0;

std::vector<float> parameterValues (const VessaneTirelAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

// The two readers of XML from outside, each given a whole text: a preset file loaded with LOAD,
// and a host state restored. A text read names the current preset "Read"; a text refused leaves
// everything as it was.
struct Readers : public ::testing::Test
{
    using Reader = std::function<void (VessaneTirelAudioProcessor&, const std::string&)>;

    void SetUp() override { ASSERT_TRUE (scratch.isValid()); }

    struct Named
    {
        const char* name;
        std::string startTag, endTag;
        Reader read;
    };

    std::vector<Named> readers()
    {
        return {
            { "preset file", "<VessaneTirelPreset name=\"Read\">", "</VessaneTirelPreset>",
              [this] (VessaneTirelAudioProcessor& p, const std::string& bytes)
              {
                  ASSERT_TRUE (presetFile.replaceWithData (bytes.data(), bytes.size()));
                  p.openPresetFile (presetFile);
              } },
            { "host state", "<VessaneTirelParameters currentPresetName=\"Read\">", "</VessaneTirelParameters>",
              [] (VessaneTirelAudioProcessor& p, const std::string& bytes)
              {
                  const auto block = xmlBlock (bytes);
                  p.setStateInformation (block.getData(), (int) block.getSize());
              } },
        };
    }

    // Reads the text and checks that it was read, or refused with nothing changed.
    static void expectRead (const Named& reader, VessaneTirelAudioProcessor& p, const std::string& text, bool read,
                            const std::string& what, bool onSmallStack = false)
    {
        p.currentPresetName = "Before";
        const auto before = parameterValues (p);
        const auto userPresets = p.userPresets.size();

        if (onSmallStack)
        {
            // A reader that recursed once per nested element would overflow this thread's stack
            // and take the test down with it.
            struct SmallStack : public juce::Thread
            {
                explicit SmallStack (std::function<void()> f) : juce::Thread ("small stack", 256 * 1024), call (std::move (f)) {}
                void run() override { call(); }
                std::function<void()> call;
            } thread ([&] { reader.read (p, text); });

            ASSERT_TRUE (thread.startThread());
            thread.waitForThreadToExit (-1);
        }
        else
        {
            reader.read (p, text);
        }

        if (read)
        {
            EXPECT_EQ (p.currentPresetName, "Read") << reader.name << ": " << what;
            return;
        }

        EXPECT_EQ (p.currentPresetName, "Before") << reader.name << ": " << what;
        EXPECT_EQ (parameterValues (p), before) << reader.name << ": " << what;
        EXPECT_EQ (p.userPresets.size(), userPresets) << reader.name << ": " << what;
    }

    ScratchFolder scratch { "vessane-xml-reader" };
    juce::File folder = scratch.get();
    juce::File presetFile = folder.getChildFile ("read.vxpreset"); // where the preset file reader writes its text
};
} // namespace

// Texts the reader reads and texts it refuses, among them those on which the framework's own
// reader, or a walk copying its steps, loops for good, reads past the end of the text or nests
// without limit.
TEST (XmlReader, ReadsWellFormedTextAndRefusesTheRest)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
    };

    const auto deep = [] (int levels) { return nested ("<r>", "</r>", levels); };

    const Case cases[] = {
        { "one element", "<r/>", true },
        { "a declaration, comments and white space around it", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c --><r/>\r\n<!-- c -->\n", true },
        { "64 levels", deep (64), true },
        { "65 levels", deep (65), false },
        { "65 levels, the deepest an empty element", "<r>" + repeated ("<a>", 63) + "<a/>" + repeated ("</a>", 63) + "</r>", false },
        { "siblings do not nest", "<r>" + repeated ("<a></a><b/>", 5000) + "</r>", true },
        { "tags inside comments, CDATA, PIs and values", "<r a=\"&lt;a>\"><!--<a><a>--><![CDATA[<a><a>]]><?p <a><a>?></r>", true },
        { "a processing instruction before text", "<a><?x?>y</a>", true },
        { "nothing", "", false },
        { "only white space", " \r\n", false },
        { "only a UTF-8 byte-order mark", "\xef\xbb\xbf", false },
        { "cut off in the start tag", "<r a=\"1\"", false },
        { "cut off after the start tag", "<r>", false },
        { "text after the document element", "<r/>x", false },
        { "a second document element", "<r/><r/>", false },
        { "an unused DOCTYPE", "<!DOCTYPE r><r/>", false },
        { "an entity declared in a DOCTYPE", "<!DOCTYPE r [<!ENTITY a \"xx&a;\">]><r>&a;</r>", false },
        { "an undeclared entity", "<r>&a;</r>", false },
        { "a zero byte inside the text", "<r>\0<a></a></r>"s, false },
        { "300,000 levels behind a zero byte", "<r>&#x\0"s + repeated ("<a>", 300000), false },
        { "a processing instruction behind a zero byte", "<r>\xf1\0<?x?>y</r>"s, false },
        { "broken UTF-8 in a value", "<a><a x=\"&\xbb\xbb", false },
        { "broken UTF-8 around an entity", "<a>&\xff" "aaa\xff" "aaa\xff;", false },
        { "broken UTF-8 in a DOCTYPE", "<!DOCTYPE\xfb>", false },
        { "a character reference cut off", "<r>&#x", false },
        { "a lead byte at the end", "<r>\xf1", false },
        { "a value cut off after a broken byte", "<a a=\"\xff", false },
        { "an ampersand before an element", "<r>&<a>&#x;</r>", false },
        { "a reference to a character XML forbids", "<r>&#x1;</r>", false },
        { "an encoding expat does not know", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><r/>", false },
    };

    for (const auto& c : cases)
    {
        const auto result = read (c.text);
        EXPECT_EQ (result.element != nullptr, c.read) << c.what << ": " << result.error;
        EXPECT_EQ (result.error.isEmpty(), c.read) << c.what;
    }

    // a giant text is refused at once, without recursion
    EXPECT_TRUE (read (deep (1000000)).error.contains ("deeper than 64 levels"));

    // as many attributes on one element as the limit allows, and one more
    std::string attributes;

    for (int i = 0; i < xmlLimits::maxAttributes; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    EXPECT_NE (read ("<r" + attributes + "/>").element, nullptr);
    EXPECT_TRUE (read ("<r" + attributes + " b=\"\"/>").error.contains ("more than 1024 attributes"));
    EXPECT_TRUE (read ("<!DOCTYPE r><r/>").error.contains ("DOCTYPE"));
}

// Names of elements and attributes are counted together, each distinct name once, up to the limit:
// beyond it the framework's pool of names would cost a time growing with their number squared.
TEST (XmlReader, DistinctNamesAreCountedUpToTheLimit)
{
    const auto limit = xmlLimits::maxDistinctNames;

    // elements <e0/> <e1/> ..., each a name of its own
    const auto elementsNamed = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<e" + std::to_string (i) + "/>";

        return text;
    };

    // elements <p> of a thousand attributes each, named a0, a1, ... in turn
    const auto attributesNamed = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += (i % 1000 == 0 ? (i > 0 ? "/><p" : "<p") : "") + " a"s + std::to_string (i) + "=\"\"";

        return text + "/>";
    };

    // <e0 e0=""/> ...: a name that is both an element's and an attribute's counts once
    const auto bothNamed = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<e" + std::to_string (i) + " e" + std::to_string (i) + "=\"\"/>";

        return text;
    };

    // the document element <r> counts too
    struct Case
    {
        const char* what;
        std::string children;
        bool read;
    };

    const Case cases[] = {
        { "element names at the limit", elementsNamed (limit - 1), true },
        { "element names over the limit", elementsNamed (limit), false },
        { "attribute names at the limit", attributesNamed (limit - 2), true },
        { "attribute names over the limit", attributesNamed (limit - 1), false },
        { "names of both at the limit", bothNamed (limit - 1), true },
        { "an attribute's name over the limit after the elements' names", elementsNamed (limit - 1) + "<e0 x=\"\"/>", false },
        { "a thousand names again and again", manyNames::elements (manyNames::Shape::repeatedNames, 1 << 20), true },
    };

    for (const auto& c : cases)
    {
        const auto result = read ("<r>" + c.children + "</r>");
        EXPECT_EQ (result.element != nullptr, c.read) << c.what << ": " << result.error;

        if (! c.read)
        {
            EXPECT_TRUE (result.error.contains ("more than 4096 distinct names of elements and attributes")) << c.what << ": " << result.error;
        }
    }
}

// What the readers take from the tree: attributes in their order with entities and character
// references resolved, text as text elements, children in their order.
TEST (XmlReader, BuildsTheTreeTheReadersUse)
{
    const auto result = read ("<?xml version=\"1.0\"?>\n<r z=\"&amp;&#65;&#x42;&lt;&quot;\" a='1' \xc3\xa9=\"\xe2\x98\x85\">\n"
                              "  <first id=\"1\"/>\n  <?skipped pi?><!-- skipped -->\n"
                              "  <second>one &lt;two&gt; <![CDATA[<three>]]></second>\n</r>");
    ASSERT_NE (result.element, nullptr) << result.error;
    const auto& r = *result.element;

    EXPECT_EQ (r.getTagName(), "r");
    ASSERT_EQ (r.getNumAttributes(), 3);
    EXPECT_EQ (r.getAttributeName (0), "z");
    EXPECT_EQ (r.getAttributeValue (0), "&AB<\"");
    EXPECT_EQ (r.getAttributeName (1), "a");
    EXPECT_EQ (r.getAttributeName (2), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
    EXPECT_EQ (r.getAttributeValue (2), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")));

    // white space between elements makes no text elements
    ASSERT_EQ (r.getNumChildElements(), 2);
    EXPECT_EQ (r.getChildElement (0)->getTagName(), "first");
    EXPECT_EQ (r.getChildElement (0)->getStringAttribute ("id"), "1");
    EXPECT_EQ (r.getChildElement (1)->getAllSubText(), "one <two> <three>");

    // a wide element is read whole, in time in proportion to its width (the framework's element
    // appends a child by walking its list of children)
    const auto wide = [] (size_t bytes) { return "<r>" + repeated ("<a b=\"1\"/>x", (int) bytes / 11) + "</r>"; };
    {
        const auto wideRead = read (wide (1100000));
        ASSERT_NE (wideRead.element, nullptr);
        EXPECT_EQ (wideRead.element->getNumChildElements(), 200000);
        EXPECT_EQ (wideRead.element->getChildElement (199999)->getText(), "x");
    }
    {
        // the sixteenths' trees are kept until the last is read: both then take the same fresh
        // memory from the system, which costs more than memory used again
        const auto whole = wide (1100000), sixteenth = wide (1100000 / 16);
        const auto ratio = cpuTime::ratio (5, [&] { read (whole); }, [&]
        {
            std::vector<XmlReadResult> trees;

            for (int i = 0; i < 16; ++i)
                trees.push_back (read (sixteenth));
        });
        EXPECT_LT (ratio, linearAtMost);
    }

    // the value tree the readers make of it: attributes as text in their order, child elements
    // without the text
    const auto tree = storedTreeOf (r);
    EXPECT_EQ (tree.getType().toString(), "r");
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "z");
    EXPECT_EQ (tree.getProperty ("z"), juce::var ("&AB<\""));
    EXPECT_EQ (tree.getPropertyName (1).toString(), "a");
    EXPECT_TRUE (tree.getProperty ("a").isString());
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getProperty ("id"), juce::var ("1"));
    EXPECT_EQ (tree.getChild (1).getType().toString(), "second");
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 0);

    // an attribute the framework's tree would decode as base64, allocating the size its text
    // states before reading a character, stays text under its own name
    const auto base64 = read ("<r base64:x=\"-1.\" base64:y=\"300000000.AAAA\"><c base64:z=\"3000000000.\"/></r>");
    ASSERT_NE (base64.element, nullptr) << base64.error;
    const auto kept = storedTreeOf (*base64.element);
    ASSERT_EQ (kept.getNumProperties(), 2);
    EXPECT_EQ (kept.getProperty ("base64:x"), juce::var ("-1."));
    EXPECT_EQ (kept.getProperty ("base64:y"), juce::var ("300000000.AAAA"));
    EXPECT_FALSE (kept.hasProperty ("x"));
    EXPECT_EQ (kept.getChild (0).getProperty ("base64:z"), juce::var ("3000000000."));
}

// Preset files are read in the encoding they declare or mark; blocks from hosts always as UTF-8.
TEST (XmlReader, EncodingOfFilesAndBlocks)
{
    const std::string utf16 { "\xff\xfe<\0r\0 \0a\0=\0\"\0\xe9\0\"\0/\0>\0", 22 };
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\"/>";
    const std::string utf8Bom = "\xef\xbb\xbf<r a=\"\xc3\xa9\"/>";
    const auto e = juce::String::charToString ((juce::juce_wchar) 0xe9);

    for (const auto& text : { utf16, latin1, utf8Bom })
    {
        const auto result = read (text);
        ASSERT_NE (result.element, nullptr) << result.error;
        EXPECT_EQ (result.element->getStringAttribute ("a"), e);
    }

    EXPECT_EQ (read (latin1, XmlEncoding::utf8).element, nullptr);
    EXPECT_EQ (read (utf16, XmlEncoding::utf8).element, nullptr);
    EXPECT_NE (read (utf8Bom, XmlEncoding::utf8).element, nullptr);

    // a block's text ends at its length, or at the block's end without the framework's terminating
    // zero byte; a zero byte inside it is read, and refused
    const auto readBlock = [] (const std::string& text, int lengthChange)
    {
        auto block = xmlBlock (text);
        const auto length = (juce::uint32) ((int) text.size() + lengthChange);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return readXmlBlock (block.getData(), block.getSize()).element != nullptr;
    };

    EXPECT_TRUE (readBlock ("<r/>", 0));
    EXPECT_TRUE (readBlock ("<r/>", 1000));
    EXPECT_TRUE (readBlock ("<r/>\0\0"s, 0));
    EXPECT_FALSE (readBlock ("<r/>\0 "s, 0));
    EXPECT_FALSE (readBlock ("<r>\0</r>"s, 0));
    EXPECT_FALSE (readBlock ("<r/>", -1));
}

TEST (XmlReader, OurOwnFilesAndStatesReadBackAsTheyWereWritten)
{
    VessaneTirelAudioProcessor p;
    const auto presetTree = p.presetToTree (p.capturePreset());
    const auto preset = presetTree.createXml()->toString().toStdString();
    juce::MemoryBlock state;
    p.getStateInformation (state);

    const auto presetRead = read (preset);
    ASSERT_NE (presetRead.element, nullptr) << presetRead.error;
    EXPECT_TRUE (storedTreeOf (*presetRead.element).isEquivalentTo (presetTree));

    const auto stateRead = readXmlBlock (state.getData(), state.getSize());
    ASSERT_NE (stateRead.element, nullptr) << stateRead.error;
    const auto written = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    EXPECT_TRUE (stateRead.element->isEquivalentTo (written.get(), false));
    EXPECT_TRUE (storedTreeOf (*stateRead.element).isEquivalentTo (juce::ValueTree::fromXml (*written)));

    EXPECT_LT (preset.size(), (size_t) xmlLimits::maxPresetFileBytes / 50);
    EXPECT_LT (state.getSize(), xmlLimits::maxStateBytes / 50);
}

TEST_F (Readers, BrokenTextChangesNothing)
{
    VessaneTirelAudioProcessor p;

    for (const auto& reader : readers())
    {
        const auto start = reader.startTag.substr (0, reader.startTag.size() - 1);

        const std::pair<const char*, std::string> cases[] = {
            { "broken UTF-8 in a value", start + " x=\"&\xbb\xbb\">" + reader.endTag },
            { "broken UTF-8 around an entity", reader.startTag + "&\xff" "aaa\xff" "aaa\xff;" + reader.endTag },
            { "an ampersand before an element", reader.startTag + "&<a>&#x;" + reader.endTag },
            { "300,000 levels behind a zero byte", reader.startTag + "&#x\0"s + repeated ("<a>", 300000) },
            { "a processing instruction behind a zero byte", reader.startTag + "\xf1\0<?x?>y"s + reader.endTag },
            { "a DOCTYPE", "<!DOCTYPE r>" + reader.startTag + reader.endTag },
            { "cut off", start },
            { "only a byte-order mark", "\xef\xbb\xbf" },
        };

        for (const auto& [what, text] : cases)
            expectRead (reader, p, text, false, what);

        // the same document, well-formed, is read
        expectRead (reader, p, "\xef\xbb\xbf" + reader.startTag + "<?x?>y" + reader.endTag, true, "well-formed");
    }
}

TEST_F (Readers, TooDeepIsRefused)
{
    VessaneTirelAudioProcessor p;

    for (const auto& reader : readers())
        for (const auto levels : { 10, 64, 65, 5000, 100000 })
            expectRead (reader, p, nested (reader.startTag, reader.endTag, levels), levels <= xmlLimits::maxNesting,
                        std::to_string (levels) + " levels", levels == 100000);
}

TEST_F (Readers, TooLargeIsRefusedBeforeReadingAndLargeIsReadInLinearTime)
{
    VessaneTirelAudioProcessor p;

    for (const auto& reader : readers())
    {
        const auto isPreset = juce::String (reader.name) == "preset file";
        const auto limit = isPreset ? (size_t) xmlLimits::maxPresetFileBytes : xmlLimits::maxStateBytes;
        // the preset file's whole size; the state block's text plus its 9 bytes of framing
        const auto framing = isPreset ? size_t { 0 } : size_t { 9 };
        const auto start = reader.startTag.substr (0, reader.startTag.size() - 1);
        // the document with `attributes` (ending in a space) in its start tag, padded with spaces
        // to the given size
        const auto filled = [&] (const std::string& attributes, size_t bytes)
        {
            const auto text = start + " " + attributes + ">" + reader.endTag;
            return text + std::string (bytes - framing - text.size(), ' ');
        };

        expectRead (reader, p, filled ("", limit), true, "at the limit");
        expectRead (reader, p, filled ("", limit + 1), false, "one byte over the limit");

        // documents of a given size: one attribute of "&amp;" again and again, which is read; as
        // many attributes as fit, far more than an element may carry, refused by their number
        const auto entities = [&] (size_t bytes) { return filled ("v=\"" + repeated ("&amp;", (int) (bytes - 200) / 5) + "\" ", bytes); };
        const auto attributes = [&] (size_t bytes)
        {
            std::string text;

            for (int i = 0; text.size() < bytes - 200; ++i)
                text += "a" + std::to_string (i) + "=\"\" ";

            return filled (text, bytes);
        };

        // 8 MB of "&amp;", which would be read, is refused by its size before any of it is read as
        // XML: the file by the reader of files within a size, the block with that reason
        const auto eightMegabytes = entities ((8 << 20) + 200);
        expectRead (reader, p, eightMegabytes, false, "8 MB of &amp;");

        if (isPreset)
            EXPECT_FALSE (readFileWithin (presetFile, xmlLimits::maxPresetFileBytes));
        else
            EXPECT_EQ (readStateBlock (xmlBlock (eightMegabytes).getData(), eightMegabytes.size() + framing).error, "it is larger than 1048576 bytes");

        expectRead (reader, p, entities (limit), true, "a megabyte of &amp;");
        expectRead (reader, p, attributes (limit), false, "a megabyte of attributes");

        // and either costs time in proportion to its size
        for (const auto& [what, documentOfSize] : { std::pair<const char*, std::function<std::string (size_t)>> { "a megabyte of &amp;", entities },
                                                    { "a megabyte of attributes", attributes } })
        {
            const auto whole = documentOfSize (limit), sixteenth = documentOfSize (limit / 16);
            const auto ratio = cpuTime::ratio (5, [&] { reader.read (p, whole); }, [&]
            {
                for (int i = 0; i < 16; ++i)
                    reader.read (p, sixteenth);
            });
            EXPECT_LT (ratio, linearAtMost) << reader.name << ": " << what << ": " << ratio;
        }
    }
}

// A megabyte of names each new, as attributes or as elements, is refused as soon as it passes the
// limit, with nothing changed; the same megabyte with its names repeated is read.
TEST_F (Readers, ManyDistinctNamesAreRefused)
{
    VessaneTirelAudioProcessor p;

    for (const auto& reader : readers())
    {
        // the preset file's whole size; the state block's text plus its 9 bytes of framing
        const auto size = (size_t) xmlLimits::maxPresetFileBytes - 9 - reader.startTag.size() - reader.endTag.size();

        for (const auto shape : { manyNames::Shape::distinctAttributeNames, manyNames::Shape::distinctElementNames, manyNames::Shape::repeatedNames })
            expectRead (reader, p, reader.startTag + manyNames::elements (shape, size) + reader.endTag,
                        shape == manyNames::Shape::repeatedNames, manyNames::nameOf (shape));
    }
}

// An attribute named "base64:..." is text like any other, and unknown: the framework's tree took
// it for a block of the size its text states and allocated that before reading a character (2^64-1
// bytes for "-1.", which ended the host; 300 MB for "300000000.", on each of up to 1024 such
// attributes). The rest of the text is read, and the read's peak memory stays where a plain text
// leaves it.
TEST_F (Readers, AttributesNamedBase64AreTextAndSizeNothing)
{
    VessaneTirelAudioProcessor p;
    auto& mainAir = *p.parameters.getParameter ("mainAir");

    const struct
    {
        const char* what;
        std::string attributes;
    } cases[] = {
        { "no such attribute", "" },
        { "a size of -1", "base64:x=\"-1.\"" },
        { "a size past an int", "base64:x=\"3000000000.\"" },
        { "three of 300 MB", "base64:x=\"300000000.\" base64:y=\"300000000.AAAA\" base64:z=\"300000000.\"" },
        { "one named as a field", "base64:mainAir=\"300000000.\" base64:value=\"300000000.\"" },
    };

    for (const auto& reader : readers())
    {
        const auto isPreset = std::string (reader.name) == "preset file";
        const auto start = reader.startTag.substr (0, reader.startTag.size() - 1);
        std::optional<size_t> plainGrowth;

        for (const auto& c : cases)
        {
            // the attributes on the document element, and in a state on the parameter's child too
            const auto text = isPreset ? start + " mainAir=\"0.123\" " + c.attributes + ">" + reader.endTag
                                       : start + " " + c.attributes + "><PARAM id=\"mainAir\" value=\"0.123\" " + c.attributes + "/>"
                                             + reader.endTag;
            mainAir.setValueNotifyingHost (0.9f);

            const auto growth = peakMemory::growthDuring ([&] { expectRead (reader, p, text, true, c.what); });
            EXPECT_NEAR (mainAir.getValue(), 0.123f, 1.0e-6f) << reader.name << ": " << c.what;

            if (! growth)
                continue; // the system keeps no peak that can be reset

            if (! plainGrowth)
                plainGrowth = growth;
            else
                EXPECT_LT (*growth, *plainGrowth + (32u << 20)) << reader.name << ": " << c.what;
        }
    }
}

// Documents of 1024 distinct names each, all but the document element's and its attribute's new,
// read one after another by both readers in turn. No one of them holds more than 1024 names, but
// together they hand the framework's pool of names a name per element, and the pool keeps each
// until it is garbage-collected. Counted across documents, the names have the pool collected
// often enough that the memory stays about where one document leaves it (under 1 MB here); with
// only a document of more than 1024 names having it collected, 200 such documents grew the peak
// by 18 MB.
TEST_F (Readers, DocumentsOfNewNamesOneAfterAnotherLeaveThePoolCollected)
{
    VessaneTirelAudioProcessor p;
    const auto both = readers();
    constexpr int numDocuments = 200;
    constexpr int newNamesADocument = 1022;
    // long names, so that what the pool keeps of each shows in the memory
    const std::string padding (24, 'x');

    const auto growth = peakMemory::growthDuring ([&]
    {
        for (int document = 0; document < numDocuments; ++document)
        {
            const auto& reader = both[(size_t) document % both.size()];
            std::string inside;

            for (int i = 0; i < newNamesADocument; ++i)
                inside += "<d" + std::to_string (document) + "_" + std::to_string (i) + padding + "/>";

            expectRead (reader, p, reader.startTag + inside + reader.endTag, true, "document " + std::to_string (document));
            p.userPresets.clear();
        }
    });

    if (! growth)
        GTEST_SKIP() << "the system keeps no peak memory that can be reset";

    EXPECT_LT (*growth, (size_t) 4 << 20);
}
