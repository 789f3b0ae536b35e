/*
 * GoogleTest checks of the processor's host state: the layout of the binary block from
 * getStateInformation, exact round trips, and how setStateInformation treats unreadable, foreign,
 * malformed and old-schema input. The helpers save and restore blocks, turn XML text into a
 * framework state block, snapshot every parameter's plain value in layout order, and read or set
 * one parameter in plain units. The state and param helpers assemble XML text so each test
 * controls exactly which root attributes and PARAM children a restore sees. Many tests compare
 * snapshots taken before and after a restore to show that a rejected block changes no parameter
 * and leaves the preset name as it was.
 */
#include "support/ProcessorFixture.h"
#include "core/StoredNumber.h"
#include "core/XmlLimits.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::MemoryBlock saveState (VessaneTirelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VessaneTirelAudioProcessor& p, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int length.
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// A state block made from XML text, as the framework writes it.
juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    // copyXmlToBinary puts the framework's header in front of the XML text. BlockLayout checks
    // that layout byte by byte.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Every parameter's plain value, in layout order.
std::vector<float> snapshot (VessaneTirelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // convertFrom0to1 turns each normalised value into the parameter's own units, so a
        // mismatch reads in meaningful numbers.
        values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    }
    return values;
}

float plain (VessaneTirelAudioProcessor& p, const juce::String& id)
{
    // This reads the plain value the tree holds, not the normalised one.
    return p.parameters.getRawParameterValue (id)->load();
}

void setPlain (VessaneTirelAudioProcessor& p, const juce::String& id, float v)
{
    auto* param = p.parameters.getParameter (id);
    // The caller passes a plain value, which is converted to 0..1 before the host is notified.
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

juce::String param (const juce::String& id, const juce::String& value)
{
    // No escaping is applied, which lets tests place malformed numbers and odd text directly into
    // the value attribute.
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

juce::String state (const juce::String& rootAttributes, const juce::String& children,
                    const juce::String& root = "VessaneTirelParameters")
{
    // An empty rootAttributes still leaves a space after the tag name. Passing a different root
    // lets tests check rejection of other tags and acceptance of a lower-case tag.
    return "<" + root + " " + rootAttributes + ">" + children + "</" + root + ">";
}
} // namespace

TEST (HostState, BlockLayout)
{
    VessaneTirelAudioProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The block must hold at least the 8-byte header plus a terminating zero.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text: the block size minus the 8 header bytes and the final
    // zero, hence minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text after the header is a single line holding the XML declaration and the root element,
    // which carries the target schema version and the factory flag.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VessaneTirelParameters"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("matrixTargetSchemaVersion=\"2\""));
    EXPECT_TRUE (text.contains ("currentPresetIsFactory=\"1\""));
}

TEST (HostState, RoundTripReproducesEverything)
{
    VessaneTirelAudioProcessor a;
    // move every parameter away from where a new instance starts
    juce::Random random (42);
    // Every parameter gets a random normalised value. infinite and breathe are then forced off,
    // because every restore turns those two off and the comparison would otherwise fail on them.
    for (auto* param : a.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    setPlain (a, "infinite", 0.0f);
    setPlain (a, "breathe", 0.0f);
    a.currentPresetName = "My Sound";
    a.currentPresetCategory = "User";
    a.currentPresetIsFactory = false;

    VessaneTirelAudioProcessor b;
    restore (b, saveState (a));

    const auto va = snapshot (a), vb = snapshot (b);
    ASSERT_EQ (va.size(), vb.size());
    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_FLOAT_EQ (va[i], vb[i]) << "parameter " << i;

    EXPECT_EQ (b.currentPresetName, "My Sound");
    EXPECT_EQ (b.currentPresetCategory, "User");
    EXPECT_FALSE (b.currentPresetIsFactory);
}

TEST (HostState, UnreadableBlocksChangeNothing)
{
    VessaneTirelAudioProcessor p;
    setPlain (p, "mainAir", 0.3f);
    p.currentPresetName = "Kept";
    const auto before = snapshot (p);
    const auto good = saveState (p);

    std::vector<juce::MemoryBlock> bad;
    // The rejected inputs are: a header with no text, each of the four magic bytes flipped in
    // turn, a length of 0 or -5, a header followed by text that is not XML, and valid XML under a
    // different root tag.
    bad.emplace_back (good.getData(), 8);                     // 8 bytes
    for (int byte = 0; byte < 4; ++byte)                       // wrong magic, any byte
    {
        juce::MemoryBlock b (good);
        static_cast<uint8_t*> (b.getData())[byte] ^= 0x5a;
        bad.push_back (b);
    }
    for (int32_t length : { 0, -5 })                           // length 0 or negative
    {
        juce::MemoryBlock b (good);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &length, 4);
        bad.push_back (b);
    }
    {
        juce::MemoryBlock b;                                   // text that is no XML
        const char text[] = "VC2!\x10\0\0\0this is not xml!!";
        b.append (text, sizeof (text));
        bad.push_back (b);
    }
    bad.push_back (stateFromXml (state ("currentPresetName=\"X\"", param ("mainAir", "0.9"), "OtherRoot")));

    for (const auto& b : bad)
    {
        restore (p, b);
        EXPECT_EQ (snapshot (p), before);
        EXPECT_EQ (p.currentPresetName, "Kept");
    }

    // A null data pointer with a non-zero size must also leave everything as it was.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (p), before);
}

TEST (HostState, LongLengthFieldReadsToTheEndAndLowerCaseRootIsAccepted)
{
    VessaneTirelAudioProcessor p;
    auto block = stateFromXml (state ("currentPresetName=\"Lower\" matrixTargetSchemaVersion=\"2\"",
                                      param ("mainAir", "0.25"), "vessanetirelparameters"));
    // A length of 1 << 30, far past the end of the block, is still accepted. The text is read up
    // to the block's end, and a lower-case root name still matches.
    const uint32_t huge = 1u << 30;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);
    restore (p, block);
    EXPECT_EQ (p.currentPresetName, "Lower");
    EXPECT_FLOAT_EQ (plain (p, "mainAir"), 0.25f);
}

TEST (HostState, AbsentPropertiesKeepOrClearThePresetFields)
{
    VessaneTirelAudioProcessor p;
    p.currentPresetName = "Before";
    p.currentPresetCategory = "Cat";
    p.currentPresetIsFactory = true;
    // The state has no name, category or factory attribute. Name and category keep their earlier
    // values, while the factory flag becomes false.
    restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"", param ("mainAir", "0.5"))));
    EXPECT_EQ (p.currentPresetName, "Before");
    EXPECT_EQ (p.currentPresetCategory, "Cat");
    EXPECT_FALSE (p.currentPresetIsFactory);
}

TEST (HostState, SchemaOneTargetsAreMigrated)
{
    // Schema-1 migration, as these expectations show: 127 becomes 0, anything above 127 drops by
    // one (130 becomes 129), anything below 127 stays, and results are held to 0..206, so 300
    // gives 206 and -4 gives 0.
    EXPECT_EQ (VessaneTirelAudioProcessor::migrateMatrixTarget (127, 1), 0);
    EXPECT_EQ (VessaneTirelAudioProcessor::migrateMatrixTarget (130, 1), 129);
    EXPECT_EQ (VessaneTirelAudioProcessor::migrateMatrixTarget (126, 1), 126);
    EXPECT_EQ (VessaneTirelAudioProcessor::migrateMatrixTarget (300, 1), 206);
    EXPECT_EQ (VessaneTirelAudioProcessor::migrateMatrixTarget (-4, 1), 0);

    // The schema number is the whole part of a stored number; a text that is no number counts as
    // absent. A preset file's reader reads it the same way, so both run through this table.
    struct Case { const char* schema; const char* target; float expected; };
    // With no schema attribute the state is treated as schema 1. The schema's whole part is used,
    // so 1.5 and 1.6 count as 1, " 2.9" counts as 2 and 0.02e2 counts as 2. Text such as abc or
    // 2abc, and the extreme values in the last two rows, all migrate as schema 1. A nan target
    // gives 0 and 1e30 gives 206.
    const Case cases[] = { { "", "130", 129 }, { "", "126", 126 }, { "", "300", 206 }, { "", "-4", 0 },
                           { "matrixTargetSchemaVersion=\"1\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\"2\"", "130", 130 },
                           { "", "nan", 0 }, { "", "1e30", 206 },
                           { "matrixTargetSchemaVersion=\"1.5\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\"1.6\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\"abc\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\"2abc\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\" 2.9\"", "128", 128 },
                           { "matrixTargetSchemaVersion=\"0.02e2\"", "128", 128 },
                           { "matrixTargetSchemaVersion=\"-2147483648\"", "128", 127 },
                           { "matrixTargetSchemaVersion=\"2e9999999999\"", "128", 127 } };

    for (const auto& c : cases)
    {
        VessaneTirelAudioProcessor p;
        restore (p, stateFromXml (state (c.schema, param ("matrix5Target", c.target))));
        EXPECT_FLOAT_EQ (plain (p, "matrix5Target"), c.expected) << "host state: " << c.schema << " " << c.target;

        // The same case is fed to presetFromTree as a preset file's attribute, so host state and
        // preset file must agree. matrix5Target lands in matrixTarget[4].
        const auto preset = p.presetFromTree (juce::ValueTree::fromXml (juce::String ("<P ") + c.schema + " matrix5Target=\"" + c.target + "\"/>"));
        EXPECT_EQ (preset.matrixTarget[4], (int) c.expected) << "preset file: " << c.schema << " " << c.target;
    }
}

TEST (HostState, OnlyWhatTheReaderUsesIsKept)
{
    VessaneTirelAudioProcessor a;
    setPlain (a, "mainAir", 0.3f);
    setPlain (a, "matrix2Target", 40.0f);
    a.currentPresetName = "Own";
    const auto own = saveState (a);

    // a state of our own comes back exactly as it went in
    VessaneTirelAudioProcessor b;
    restore (b, own);
    // A state the processor wrote itself must restore and re-save to identical bytes.
    EXPECT_EQ (saveState (b), own);

    // one with a thousand children and attributes nobody reads restores the same sound, and the
    // next save is its usual self
    auto text = juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (own.getData()) + 8));
    // The text gains an unknown root attribute, an extra attribute on every PARAM, 500 unknown
    // nested elements and 500 PARAMs with an id no parameter has. None of these may change the
    // sound or appear in the next save.
    text = text.replace ("<VessaneTirelParameters ", "<VessaneTirelParameters unknown=\"1\" ")
               .replace ("<PARAM ", "<PARAM extra=\"x\" ")
               .replace ("</VessaneTirelParameters>", juce::String::repeatedString ("<Unknown a=\"1\"><Inner/></Unknown>", 500)
                                                         + juce::String::repeatedString (param ("noSuchParameter", "1"), 500)
                                                         + "</VessaneTirelParameters>");
    VessaneTirelAudioProcessor c;
    restore (c, stateFromXml (text));
    EXPECT_EQ (snapshot (c), snapshot (a));
    EXPECT_EQ (c.currentPresetName, "Own");
    EXPECT_EQ (saveState (c), own);
}

TEST (HostState, SchemaOneSlotAtTheRemovedTargetIsSwitchedOff)
{
    VessaneTirelAudioProcessor p;
    // With no schema attribute the state reads as schema 1, so target 127 migrates to 0. The slot
    // is then switched off even though it has a source and an amount.
    restore (p, stateFromXml (state ("", param ("matrix3Target", "127") + param ("matrix3Source", "2")
                                             + param ("matrix3Amount", "0.5"))));
    EXPECT_EQ (plain (p, "matrix3Target"), 0.0f);
    EXPECT_EQ (plain (p, "matrix3Enabled"), 0.0f);

    // a saved state is at the current schema from then on
    const auto block = saveState (p);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8));
    EXPECT_TRUE (text.contains ("matrixTargetSchemaVersion=\"2\""));
}

TEST (HostState, MissingSwitchesAreRepaired)
{
    {
        VessaneTirelAudioProcessor p;
        // With no lfo2Enabled child the switch is turned on, overriding the 0 set just before the
        // restore. An explicit 0 in the state is kept.
        setPlain (p, "lfo2Enabled", 0.0f);
        restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"", param ("mainAir", "0.5"))));
        EXPECT_EQ (plain (p, "lfo2Enabled"), 1.0f);
    }
    {
        VessaneTirelAudioProcessor p;
        restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"", param ("lfo2Enabled", "0"))));
        EXPECT_EQ (plain (p, "lfo2Enabled"), 0.0f);
    }

    struct Case { const char* target; const char* amount; float enabled; };
    // A missing matrix4Enabled is derived from the slot: it is on only when both the target and
    // the amount are non-zero. Target 10 with amount 0.5 gives 1, while amount 0 or target 0 gives
    // 0.
    for (const auto& c : { Case { "10", "0.5", 1.0f }, Case { "10", "0", 0.0f }, Case { "0", "0.5", 0.0f } })
    {
        VessaneTirelAudioProcessor p;
        restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"",
                                         param ("matrix4Source", "3") + param ("matrix4Target", c.target)
                                             + param ("matrix4Amount", c.amount))));
        EXPECT_EQ (plain (p, "matrix4Enabled"), c.enabled) << c.target << " " << c.amount;
    }
}

TEST (HostState, InfiniteAndBreatheAreOffAfterEveryRestore)
{
    VessaneTirelAudioProcessor p;
    restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"",
                                     param ("infinite", "1") + param ("breathe", "1"))));
    EXPECT_EQ (plain (p, "infinite"), 0.0f);
    EXPECT_EQ (plain (p, "breathe"), 0.0f);
}

TEST (HostState, NonFiniteAndGarbageValuesCountAsAbsent)
{
    VessaneTirelAudioProcessor p;
    setPlain (p, "mainAir", 0.9f);
    // nan, inf, -inf, a word, and a number followed by extra characters all count as absent. Those
    // parameters therefore take their defaults; mainAir does not keep its earlier 0.9.
    restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"",
                                     param ("mainAir", "nan") + param ("mainDensity", "inf")
                                         + param ("mainTension", "garbage") + param ("output", "-inf")
                                         + param ("reverbMix", "0.5x"))));

    for (auto* parameter : p.getParameters())
        ASSERT_TRUE (std::isfinite (parameter->getValue()));

    auto defaultOf = [&] (const char* id)
    {
        auto* param = p.parameters.getParameter (id);
        return param->convertFrom0to1 (param->getDefaultValue());
    };
    for (auto* id : { "mainAir", "mainDensity", "mainTension", "output", "reverbMix" })
        EXPECT_FLOAT_EQ (plain (p, id), defaultOf (id)) << id;
}

TEST (HostState, FuzzedBlocksNeverCrashOrLeaveNaN)
{
    VessaneTirelAudioProcessor source;
    const auto good = saveState (source);
    std::mt19937 rng (1234);

    VessaneTirelAudioProcessor p;

    // The 300 rounds are mixed. Every third round uses 0 to 399 random bytes, and on even rounds a
    // correct header is patched in when the block is longer than 8 bytes. The other rounds mutate
    // 1 to 8 text bytes of a valid block. Two thirds of the mutations use characters found in
    // numbers, tags and nan/inf words, and the rest use random bytes.
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        juce::MemoryBlock block;

        if (iteration % 3 == 0)
        {
            // random bytes, sometimes with a valid header
            block.setSize (static_cast<size_t> (rng() % 400));
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<uint8_t*> (block.getData())[i] = static_cast<uint8_t> (rng());
            if (block.getSize() > 8 && iteration % 2 == 0)
            {
                const uint32_t magic = 0x21324356, length = static_cast<uint32_t> (block.getSize() - 9);
                std::memcpy (block.getData(), &magic, 4);
                std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
            }
        }
        else
        {
            // a valid block with a few bytes of its text mutated
            block = good;
            auto* bytes = static_cast<uint8_t*> (block.getData());
            const auto mutations = 1 + rng() % 8;
            for (unsigned m = 0; m < mutations; ++m)
            {
                // Positions run from 8 to size minus 2, so the header and the final zero byte are
                // never touched.
                const auto at = 8 + rng() % (block.getSize() - 9);
                const char replacements[] = "0123456789.-eE\"<>/ naifNAI";
                bytes[at] = static_cast<uint8_t> (rng() % 3 == 0 ? rng() : replacements[rng() % (sizeof (replacements) - 1)]);
            }
        }

        const auto before = snapshot (p);
        const auto nameBefore = p.currentPresetName;
        // One processor is reused for every round, so each restore starts from whatever the
        // previous round left.
        restore (p, block);

        for (auto* parameter : p.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << "iteration " << iteration;

        // a block that was ignored leaves the sound as it was
        const auto xml = readXmlBlock (block.getData(), block.getSize()).element;
        if (xml == nullptr || ! xml->hasTagName ("VessaneTirelParameters"))
        {
            EXPECT_EQ (snapshot (p), before);
            EXPECT_EQ (p.currentPresetName, nameBefore);
        }
    }
}

TEST (HostState, EachStoredNumberIsReadOnceAndUsedAsRead)
{
    // The value read from the stored text is the value the parameter gets: zero stays zero however
    // long its exponent, a finite number beyond single precision is brought into range, and what
    // is no finite number counts as absent.
    struct Case { const char* id; const char* stored; float expected; };
    // Zero with any exponent stays zero. 1e300 fits a double but not a float, and is brought to
    // osc1Fine's edge of 12 or -12. 1e400, hex notation and 1e-400 count as absent and fall back
    // to the default: 0 for osc1Fine and 0.48 for mainAir. Surrounding spaces and a leading plus
    // sign are accepted.
    const Case cases[] = {
        { "osc1Fine", "0e400", 0.0f },           { "osc1Fine", "-0e400", 0.0f },
        { "mainAir", "0e9999999999", 0.0f },      { "mainAir", "-0e99999999999999999999", 0.0f },
        { "osc1Fine", "1e300", 12.0f },           { "osc1Fine", "-1e300", -12.0f },
        { "osc1Fine", "3.5e0", 3.5f },            { "mainAir", " 25e-2 ", 0.25f },
        { "osc1Fine", "+1.5", 1.5f },             { "filter1Cutoff", "2.5e3", 2500.0f },
        { "osc1Fine", "1e400", 0.0f },            { "mainAir", "0x1p-1", 0.48f },
        { "mainAir", "1e-400", 0.48f },           { "osc1Fine", "12 ", 12.0f },
    };

    for (const auto& c : cases)
    {
        VessaneTirelAudioProcessor p;
        // Setting 0.7 first makes a value that counts as absent visibly fall back to the default
        // instead of keeping 0.7.
        setPlain (p, c.id, 0.7f);
        // the parameter's default stands in for a value that counts as absent
        restore (p, stateFromXml (state ("matrixTargetSchemaVersion=\"2\"", param (c.id, c.stored))));
        EXPECT_FLOAT_EQ (plain (p, c.id), c.expected) << c.id << "=\"" << c.stored << "\"";

        // and the next save holds that number, not the stored text
        const auto block = saveState (p);
        const auto saved = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()));
        const auto child = saved.getChildWithProperty ("id", c.id);
        // The re-saved text is read back with storedNumber. -99 stands for an unreadable value, so
        // it can never match an expected result.
        EXPECT_FLOAT_EQ (storedNumber (child.getProperty ("value")).value_or (-99.0), c.expected) << c.id << "=\"" << c.stored << "\"";
    }

    // the factory flag is a stored switch: a number's whole part, or a word
    struct Flag { const char* stored; bool expected; };
    // A whole part of 0, as in 0.5 and 0e400, reads false, while -2147483648 is non-zero and reads
    // true. Among the words, yes reads true, while False and abc read false.
    for (const auto& f : { Flag { "1", true }, Flag { "0", false }, Flag { "0e400", false }, Flag { "0.5", false },
                           Flag { "-2147483648", true }, Flag { "yes", true }, Flag { "False", false }, Flag { "abc", false } })
    {
        VessaneTirelAudioProcessor p;
        restore (p, stateFromXml (state (juce::String ("currentPresetIsFactory=\"") + f.stored + "\"", {})));
        EXPECT_EQ (p.currentPresetIsFactory, f.expected) << f.stored;
    }
}

TEST (HostState, OurOwnStatesComeBackByteForByte)
{
    // every factory sound, and one with every parameter somewhere of its own
    std::vector<juce::MemoryBlock> own;
    {
        VessaneTirelAudioProcessor a;

        // Every factory preset is applied and saved in turn. One random state is added at the end,
        // with infinite and breathe forced off because restore turns those two off.
        for (int i = 0; i < (int) a.factoryPresets.size(); ++i)
        {
            a.applyPreset (a.factoryPresets[(size_t) i]);
            own.push_back (saveState (a));
        }

        juce::Random random (7);
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        setPlain (a, "infinite", 0.0f);
        setPlain (a, "breathe", 0.0f);
        own.push_back (saveState (a));
    }

    for (size_t i = 0; i < own.size(); ++i)
    {
        VessaneTirelAudioProcessor b;
        restore (b, own[i]);
        // Restoring and then saving must reproduce each block exactly, byte for byte.
        EXPECT_EQ (saveState (b), own[i]) << "state " << i;
    }
}
