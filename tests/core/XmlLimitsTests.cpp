/*
 * Tests the XML guards that run before any parse. It checks the isXmlSafeToParse nesting walk
 * directly on crafted texts. It also checks the size and depth limits through the two ways outside
 * XML comes in: the preset file opener and setStateInformation. The Readers fixture gives both
 * paths a temporary folder and a lambda each. expectRead plants a sentinel name and snapshots the
 * parameters and user presets, then runs a reader and expects either the name "Read" or all three
 * left unchanged.
 */
#include "core/PluginProcessor.h"
#include "core/XmlLimits.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace
{
// `levels` elements, one inside the other, the outermost with the given start and end tag.
juce::String nested (const juce::String& startTag, const juce::String& endTag, int levels)
{
    // Callers pass levels of 1 or more; for example, levels 3 with <r> and </r> gives
    // <r><a><a></a></a></r>, which is three elements deep.
    return startTag + juce::String::repeatedString ("<a>", levels - 1) + juce::String::repeatedString ("</a>", levels - 1) + endTag;
}

// Captures every parameter's normalized value in published order, so two snapshots compare element
// by element.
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
    using Reader = std::function<void (VessaneTirelAudioProcessor&, const juce::String&)>;

    void SetUp() override
    {
        // Each test gets a fresh child of the temp directory, and TearDown removes it along with
        // whatever the preset reader wrote there.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vessane-xml-limits", "", false);
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    struct Named
    {
        const char* name;
        juce::String startTag, endTag;
        Reader read;
    };

    std::vector<Named> readers()
    {
        return {
            { "preset file", "<VessaneTirelPreset name=\"Read\">", "</VessaneTirelPreset>",
              [this] (VessaneTirelAudioProcessor& p, const juce::String& text)
              {
                  // The preset path goes through a real file, so the text is written to disk first
                  // and its byte count is the file's size.
                  const auto file = folder.getChildFile ("read.vxpreset");
                  ASSERT_TRUE (file.replaceWithText (text));
                  p.openPresetFile (file);
              } },
            { "host state", "<VessaneTirelParameters currentPresetName=\"Read\">", "</VessaneTirelParameters>",
              [] (VessaneTirelAudioProcessor& p, const juce::String& text)
              {
                  // The state path takes the text wrapped by xmlBlock into the binary form
                  // setStateInformation expects.
                  const auto block = xmlBlock (text);
                  p.setStateInformation (block.getData(), (int) block.getSize());
              } },
        };
    }

    // Reads the text and checks that it was read, or refused with nothing changed.
    static void expectRead (const Named& reader, VessaneTirelAudioProcessor& p, const juce::String& text, bool read,
                            const std::string& what, bool onSmallStack = false)
    {
        // The same processor is reused across calls, so the name is set to "Before" first;
        // otherwise a "Read" left by an earlier call would hide a refusal.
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
            // Waits without a timeout, so the checks below see the reader's finished effects.
            thread.waitForThreadToExit (-1);
        }
        else
        {
            reader.read (p, text);
        }

        // A successful read only checks the name, since the text it read may legitimately change
        // parameter values.
        if (read)
        {
            EXPECT_EQ (p.currentPresetName, "Read") << reader.name << ": " << what;
            return;
        }

        // A refusal must leave the name, every parameter and the number of user presets untouched,
        // so no partial apply can pass.
        EXPECT_EQ (p.currentPresetName, "Before") << reader.name << ": " << what;
        EXPECT_EQ (parameterValues (p), before) << reader.name << ": " << what;
        EXPECT_EQ (p.userPresets.size(), userPresets) << reader.name << ": " << what;
    }

    juce::File folder;
};
} // namespace

TEST (XmlLimits, TheWalkCountsNestingAsTheReaderDoes)
{
    const auto deep = [] (int levels) { return nested ("<r>", "</r>", levels); };
    const auto repeated = [] (const char* piece, int times) { return juce::String::repeatedString (piece, times); };

    struct Case
    {
        const char* what;
        juce::String text;
        bool safe;
    };

    // The default limit is 64 levels: deep(64) passes, and deep(65) fails with or without a
    // declaration before it. The markup-in-comment cases add 500 fake opens before 63 real levels
    // and must still pass, because nothing inside comments, CDATA, processing instructions, a
    // DOCTYPE or quoted values counts. With '/>' or '>' inside a value, 70 unclosed <a> plus <r>
    // make 71 levels, so those characters must not end a tag. Text after '&' is walked as markup,
    // so 100 opens fail and 10 pass.
    const Case cases[] = {
        { "nothing", "", true },
        { "64 levels", deep (64), true },
        { "65 levels", deep (65), false },
        { "65 levels after a declaration", "<?xml version=\"1.0\"?> " + deep (65), false },
        { "siblings do not nest", "<r>" + repeated ("<a></a>", 5000) + "</r>", true },
        { "self-closing tags do not nest", "<r>" + repeated ("<a b=\"1\"/>", 5000) + "</r>", true },
        { "self-closing with space", "<r>" + repeated ("<a />", 5000) + "</r>", true },
        { "tags inside a comment", "<r><!--" + repeated ("<a>", 500) + "-->" + deep (63) + "</r>", true },
        { "tags inside CDATA", "<r><![CDATA[" + repeated ("<a>", 500) + "]]></r>", true },
        { "tags inside a processing instruction", "<r><?p " + repeated ("<a>", 500) + "?></r>", true },
        { "tags inside a DOCTYPE", "<!DOCTYPE r [" + repeated ("<!ELEMENT a ANY>", 500) + "]><r/>", true },
        { "tags inside quoted values", "<r a=\"" + repeated ("&lt;a>", 500) + "\" b='" + repeated ("/>", 500) + "'/>", true },
        { "'/>' inside a value does not close the tag", "<r>" + repeated ("<a b=\"/>\">", 70) + "</r>", false },
        { "'>' inside a value does not end the tag", "<r>" + repeated ("<a b='x>'>", 70) + "</r>", false },
        { "end tags close", "<r>" + repeated ("<a></a>", 100) + deep (63) + "</r>", true },
        { "an entity whose name is markup", "<r>&" + repeated ("<a>", 100) + ";</r>", false },
        { "a short one", "<r>&" + repeated ("<a>", 10) + ";</r>", true },
        // the framework's reader never returns from this one
        { "a processing instruction before text", "<a><?x?>y</a>", false },
        // nor from this one: its entity expands itself until the stack overflows
        { "an entity declared in a DOCTYPE and used", "<!DOCTYPE r [x <!ENTITY a \"xx&a;\">]><r>&a;</r>", false },
        { "a DOCTYPE whose entities are not used", "<!DOCTYPE r [<!ENTITY a \"x\">]><r b=\"&amp;\">&lt;</r>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isXmlSafeToParse (c.text), c.safe) << c.what;

    // a giant text is walked at once, without recursion
    EXPECT_FALSE (isXmlSafeToParse (deep (1000000)));
}

TEST (XmlLimits, OurOwnFilesAndStatesAreOneAndTwoLevelsDeep)
{
    VessaneTirelAudioProcessor p;
    // The preset is written out as a preset file would hold it, so real output can be measured
    // against the limits.
    const auto preset = p.presetToTree (p.capturePreset()).createXml()->toString();
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto stateText = textOfXmlBlock (state.getData(), state.getSize());
    ASSERT_TRUE (stateText.has_value());

    // The second argument is the nesting limit: a preset is one level deep and a state two, so a
    // limit of 1 must refuse the state.
    EXPECT_TRUE (isXmlSafeToParse (preset, 1));
    EXPECT_TRUE (isXmlSafeToParse (*stateText, 2));
    EXPECT_FALSE (isXmlSafeToParse (*stateText, 1));
    // The processor's own output must stay under a fiftieth of each byte limit, keeping the limits
    // far above anything it writes itself.
    EXPECT_LT (preset.getNumBytesAsUTF8(), (size_t) xmlLimits::maxPresetFileBytes / 50);
    EXPECT_LT (state.getSize(), xmlLimits::maxStateBytes / 50);
}

TEST_F (Readers, TooDeepIsRefusedBeforeParsing)
{
    VessaneTirelAudioProcessor p;

    // Nesting up to xmlLimits::maxNesting must be read. Only the 100000-level text runs on the
    // small stack, where a reader that recursed per element would crash.
    for (const auto& reader : readers())
        for (const auto levels : { 10, 64, 65, 5000, 100000 })
            expectRead (reader, p, nested (reader.startTag, reader.endTag, levels), levels <= xmlLimits::maxNesting,
                        std::to_string (levels) + " levels", levels == 100000);
}

TEST_F (Readers, TooLargeIsRefusedBeforeParsing)
{
    VessaneTirelAudioProcessor p;

    for (const auto& reader : readers())
    {
        const auto limit = juce::String (reader.name) == "preset file" ? (size_t) xmlLimits::maxPresetFileBytes : xmlLimits::maxStateBytes;
        // the preset file's whole size; the state block's text plus its 9 bytes of framing
        const auto framing = juce::String (reader.name) == "preset file" ? size_t { 0 } : size_t { 9 };
        const auto padded = [&] (size_t bytes)
        {
            const auto text = reader.startTag + reader.endTag;
            // Pads with one-byte spaces so the text plus framing totals exactly `bytes`; for
            // example, a 60-byte tag pair with 9 bytes of framing gets limit minus 69 spaces.
            return text + juce::String::repeatedString (" ", (int) (bytes - framing - text.getNumBytesAsUTF8()));
        };

        expectRead (reader, p, padded (limit), true, "at the limit");
        // One byte more must already be refused, which pins the check as "at most the limit".
        expectRead (reader, p, padded (limit + 1), false, "one byte over the limit");

        // 8 MB of "&amp;" takes the framework's reader many seconds; refused by its size, it takes
        // no time worth measuring (the bound is generous)
        const auto start = std::chrono::steady_clock::now();
        // Dropping the start tag's '>' lets the v attribute be appended, and (8 << 20) / 5 =
        // 1677721 copies of the five-byte "&amp;" come to 8388605 bytes.
        expectRead (reader, p, reader.startTag.dropLastCharacters (1) + " v=\"" + juce::String::repeatedString ("&amp;", (8 << 20) / 5) + "\">" + reader.endTag,
                    false, "8 MB of &amp;");
        // The bound covers the whole expectRead call, including the file write on the preset path.
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0) << reader.name;
    }
}
