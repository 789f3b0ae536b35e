/*
 * These tests cover the preset file path. savePresetFile writes XML with a fixed declaration, root
 * and key order, adds the record to the user presets and makes it the current sound.
 * presetFromTree builds a record from any tree: absent or non-finite keys fall back to defaults or
 * to older keys, matrix targets of older schemas migrate, and matrix values are clamped.
 * openPresetFile must refuse missing, malformed, non-regular or unreadable files, and a failed
 * save must leave both the processor and any earlier file unchanged, as ProcessorSnapshot checks.
 * The PresetFile fixture gives each test a fresh processor and scratch folder, and the fuzz test
 * ends the file.
 */
#include "PresetTestSupport.h"

#include "core/ParameterLayout.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <map>

namespace
{
// Gives an invalid ValueTree when the text does not parse, so callers need no null check of their
// own.
juce::ValueTree treeFromXml (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The same per-row snapshot as in the apply tests; each file keeps its own copy inside its
// anonymous namespace.
std::map<juce::String, float> allParameterValues (const VessaneTirelAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        values[row->id] = parameterValue (processor, row->id);

    return values;
}

// Everything a failed load or save must leave alone.
struct ProcessorSnapshot
{
    // Taken before an operation that is expected to fail: all parameter values, the number of user
    // presets, and the current name, category, factory flag and index.
    explicit ProcessorSnapshot (const VessaneTirelAudioProcessor& p)
        : values (allParameterValues (p)), userPresetCount (p.userPresets.size()), name (p.currentPresetName),
          category (p.currentPresetCategory), isFactory (p.currentPresetIsFactory), index (p.currentPresetIndex)
    {
    }

    // `what` names the failing file or case in the failure messages, because one snapshot is
    // checked against many cases.
    void expectUnchanged (const VessaneTirelAudioProcessor& p, const std::string& what) const
    {
        EXPECT_EQ (allParameterValues (p), values) << what;
        EXPECT_EQ (p.userPresets.size(), userPresetCount) << what;
        EXPECT_EQ (p.currentPresetName, name) << what;
        EXPECT_EQ (p.currentPresetCategory, category) << what;
        EXPECT_EQ (p.currentPresetIsFactory, isFactory) << what;
        EXPECT_EQ (p.currentPresetIndex, index) << what;
    }

    std::map<juce::String, float> values;
    size_t userPresetCount;
    juce::String name, category;
    bool isFactory;
    int index;
};

// Every float of a record finite and every matrix value within its range.
void expectSaneRecord (const PresetRecord& record)
{
    // The ranges are the same ones the apply test shows for the matrix: source 0 to 11, target 0
    // to 206, amount -1 to 1, and output 0 to 1. Because this is a void helper, an ASSERT failure
    // returns from the helper only, not from the calling test.
    for (const auto& field : presetFields)
        ASSERT_TRUE (std::isfinite (field.member.get (record))) << field.parameterId;

    for (size_t k = 0; k < PresetRecord::numMatrixSlots; ++k)
    {
        ASSERT_GE (record.matrixSource[k], 0);
        ASSERT_LE (record.matrixSource[k], 11);
        ASSERT_GE (record.matrixTarget[k], 0);
        ASSERT_LE (record.matrixTarget[k], 206);
        ASSERT_GE (record.matrixAmount[k], -1.0f);
        ASSERT_LE (record.matrixAmount[k], 1.0f);
    }

    ASSERT_GE (record.output, 0.0f);
    ASSERT_LE (record.output, 1.0f);
}

// Fixture that gives each test its own processor and scratch folder; SetUp stops the test when the
// folder could not be made.
class PresetFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch.isValid()); }

    // Writes the text as a child of the scratch folder; a failed write is reported, but the file
    // is still returned.
    juce::File write (const juce::String& fileName, const juce::String& text)
    {
        const auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    std::unique_ptr<VessaneTirelAudioProcessor> processor = makeProcessor();
    ScratchFolder scratch { "vessane-preset-files" };
    // Members are initialised in declaration order, so `scratch` already exists when `folder`
    // reads it; reordering these two lines would read an unconstructed member.
    juce::File folder = scratch.get();
};
} // namespace

TEST_F (PresetFile, SavedFileHasTheDeclarationTheRootAndTheKeysInOrder)
{
    auto& p = *processor;
    p.selectPresetByIndex (25);  // "Crystal Phase": glass on, one own routing
    const auto file = folder.getChildFile ("Shimmer.vxpreset");
    ASSERT_TRUE (p.savePresetFile (file, "Shimmer", "User"));

    const auto text = file.loadFileAsString();
    // The exact bytes are pinned: the declaration, CRLF, a blank line, and then the root tag.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VessaneTirelPreset "));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VessaneTirelPreset");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    // Expected order: 4 header keys, the voice fields and then the effects fields in presetFields
    // order, sparkleMix placed right after glassMix, and 12 matrix slots × 4 keys. That is 4 + 238
    // + 1 + 48 = 291.
    juce::StringArray expectedKeys { "name", "category", "matrixTargetSchemaVersion", "output" };

    for (const auto section : { PresetSection::voice, PresetSection::effects })
        for (const auto& field : presetFields)
            if (field.section == section)
            {
                expectedKeys.add (field.fileKey);

                if (juce::String (field.fileKey) == "glassMix")
                    expectedKeys.add ("sparkleMix");
            }

    for (int slot = 1; slot <= 12; ++slot)
        for (const char* suffix : { "Enabled", "Source", "Target", "Amount" })
            expectedKeys.add (matrixParameterId (slot, suffix));

    // Both counts are asserted before the loop, so expectedKeys[i] can never run past the end.
    ASSERT_EQ (xml->getNumAttributes(), 291);
    ASSERT_EQ (expectedKeys.size(), 291);

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedKeys[i]) << i;

    // value forms
    EXPECT_EQ (xml->getStringAttribute ("name"), "Shimmer");
    EXPECT_EQ (xml->getStringAttribute ("matrixTargetSchemaVersion"), "2");
    // Switches are written as "1" or "0" and stepped values as whole numbers; floats are written
    // closely enough to read back to the identical float, as the two checks below show.
    EXPECT_EQ (xml->getStringAttribute ("atmosphereEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("delayEnabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("mainEnsembleCore"), "5");
    EXPECT_EQ (xml->getStringAttribute ("matrix1Source"), "4");
    EXPECT_EQ (xml->getStringAttribute ("glassMix"), xml->getStringAttribute ("sparkleMix"));
    // unisonVoices belongs to the older settings that have no file key and so never appear in a
    // file.
    EXPECT_FALSE (xml->hasAttribute ("unisonVoices"));
    EXPECT_EQ ((float) xml->getDoubleAttribute ("filter1Cutoff"), parameterValue (p, "filter1Cutoff"));
    EXPECT_EQ ((float) xml->getDoubleAttribute ("mainAir"), parameterValue (p, "mainAir"));

    // the saved record joins the user presets and becomes the current sound
    ASSERT_EQ (p.userPresets.size(), 1u);
    EXPECT_EQ (p.getCurrentPresetName(), "Shimmer");
    EXPECT_FALSE (p.currentPresetIsFactory);
    // Saving makes the record the current sound and clears the factory flag, but it leaves
    // currentPresetIndex at the selected 25.
    EXPECT_EQ (p.currentPresetIndex, 25);
}

TEST_F (PresetFile, ReadingASavedFileGivesTheSameRecord)
{
    auto& p = *processor;

    for (const int index : { 0, 25, 31 })
    {
        p.selectPresetByIndex (index);
        // 13 lands in the in-memory user record (checked below) but not in the file, so the
        // expected record resets every field without a file key to its default.
        p.setParameterPlain ("unisonVoices", 13.0f);  // older settings stay out of files
        const auto file = folder.getChildFile ("RoundTrip" + juce::String (index) + ".vxpreset");
        ASSERT_TRUE (p.savePresetFile (file, "Round Trip", "Tests"));

        auto expected = p.userPresets.back();
        EXPECT_EQ (expected.unisonVoices, 13);
        const PresetRecord defaults;

        for (const auto& field : presetFields)
            if (field.fileKey == nullptr)
                field.member.set (expected, field.member.get (defaults));

        const auto loaded = p.presetFromTree (juce::ValueTree::fromXml (*juce::parseXML (file)));
        expectSameRecord (loaded, expected);

        // and through the file call, into a fresh processor
        auto other = makeProcessor();
        ASSERT_TRUE (other->openPresetFile (file));
        expectSameRecord (other->userPresets.back(), expected);
        EXPECT_EQ (other->getCurrentPresetName(), "Round Trip");
        EXPECT_EQ (other->getCurrentPresetCategory(), "Tests");
        EXPECT_FALSE (other->currentPresetIsFactory);
        EXPECT_EQ (other->currentPresetIndex, 0);
        EXPECT_PARAMETER (*other, "mainDynamics", expected.mainDynamics);
        // The 13 does not survive the trip through the file: the fresh processor ends at 8, not
        // 13, and not factory zero's 1.
        EXPECT_PARAMETER (*other, "unisonVoices", 8.0f);
    }
}

TEST_F (PresetFile, SavingWithEmptyNamesUsesTheDefaults)
{
    // Empty strings fall back to "Vessane User Preset" and "User", and the record is listed under
    // that category.
    ASSERT_TRUE (processor->savePresetFile (folder.getChildFile ("x.vxpreset"), "", ""));
    EXPECT_EQ (processor->userPresets.back().name, "Vessane User Preset");
    EXPECT_EQ (processor->userPresets.back().category, "User");
    EXPECT_EQ (processor->filterPresets ("User"), juce::StringArray ("Vessane User Preset"));
}

TEST_F (PresetFile, AnyRootLoadsAndAbsentKeysTakeTheirDefaults)
{
    auto& p = *processor;
    // The root tag is not checked and the child element is ignored. Opening the same file twice
    // appends two identical records rather than replacing the first.
    const auto file = write ("other.xml", "<?xml version=\"1.0\"?>\n<SomethingElse mainAir=\"0.3\"><child/></SomethingElse>");
    ASSERT_TRUE (p.openPresetFile (file));
    ASSERT_TRUE (p.openPresetFile (file));

    ASSERT_EQ (p.userPresets.size(), 2u);  // the same file twice: listed twice
    auto expected = PresetRecord();
    // Loading from a file gives the category "User" when none is stored, whereas presetFromTree
    // keeps an empty name and category as given (checked at the end).
    expected.category = "User";
    expected.mainAir = 0.3f;
    expectSameRecord (p.userPresets[0], expected);
    EXPECT_EQ (p.filterPresets ("User"), juce::StringArray ({ "Aurelium Thread", "Aurelium Thread" }));
    EXPECT_PARAMETER (p, "mainAir", 0.3f);
    EXPECT_PARAMETER (p, "mainGesture", 0.5f);

    const auto empty = p.presetFromTree (treeFromXml ("<VessaneTirelPreset name=\"\" category=\"\"/>"));
    EXPECT_EQ (empty.name, "");
    EXPECT_EQ (empty.category, "");
}

TEST_F (PresetFile, OlderKeysStandInForAbsentOnes)
{
    const auto& p = *processor;
    // Wraps the given attributes in a root named "P", to show that any root tag is read.
    const auto read = [&p] (const char* attributes)
    {
        return p.presetFromTree (treeFromXml (juce::String ("<P ") + attributes + "/>"));
    };

    // The older "gain" key is read only when "output" is absent; both keys are clamped into 0 to 1
    // (1.2 gives 1, -3 gives 0). With neither key the default 0.8181818 applies.
    EXPECT_EQ (read ("gain=\"1.2\"").output, 1.0f);
    EXPECT_EQ (read ("gain=\"0.5\"").output, 0.5f);
    EXPECT_EQ (read ("output=\"0.25\" gain=\"0.5\"").output, 0.25f);
    EXPECT_EQ (read ("").output, 0.8181818f);
    EXPECT_EQ (read ("output=\"-3\"").output, 0.0f);

    // When both keys are present, glassMix wins over sparkleMix; sparkleMix alone is used, and
    // with neither the default 0.24 applies.
    EXPECT_EQ (read ("glassMix=\"0.3\" sparkleMix=\"0.5\"").sparkleMix, 0.3f);
    EXPECT_EQ (read ("sparkleMix=\"0.5\"").sparkleMix, 0.5f);
    EXPECT_EQ (read ("").sparkleMix, 0.24f);

    // The older filterEnabled key sets both filter switches unless filter2Enabled is given
    // explicitly; with no key at all, filter 1 stays off.
    const auto both = read ("filterEnabled=\"1\"");
    EXPECT_TRUE (both.filter1Enabled);
    EXPECT_TRUE (both.filter2Enabled);
    const auto first = read ("filterEnabled=\"1\" filter2Enabled=\"0\"");
    EXPECT_TRUE (first.filter1Enabled);
    EXPECT_FALSE (first.filter2Enabled);
    EXPECT_FALSE (read ("").filter1Enabled);
}

TEST_F (PresetFile, MatrixTargetsOfOlderFilesMigrate)
{
    const auto& p = *processor;

    struct Case
    {
        const char* schema;  // "" for an older file without the key
        int storedTarget;
        const char* enabled;
        int target;
        bool on;
    };

    // Files without the schema key: the stored target 127 turns the slot off with target 0, 128
    // becomes 127, 300 ends at 206, -5 at 0, and 40 stays. With schema "2" nothing shifts and only
    // the clamp applies; schema "3" also reads unshifted.
    const Case cases[] = {
        { "", 127, "1", 0, false },  // the removed target: the slot goes off
        { "", 128, "1", 127, true },  { "", 300, "1", 206, true }, { "", -5, "1", 0, true },
        { "", 40, "1", 40, true },    { "2", 127, "1", 127, true }, { "2", 300, "1", 206, true },
        { "3", 128, "0", 128, false },
    };

    for (const auto& c : cases)
    {
        juce::String xml ("<P matrix1Source=\"2\" matrix1Amount=\"0.5\" matrix1Target=\"" + juce::String (c.storedTarget)
                          + "\" matrix1Enabled=\"" + c.enabled + "\"");

        // An empty schema means the key is left out entirely. An empty value would instead be read
        // as garbage, which the next test shows reads as version 1.
        if (*c.schema != 0)
            xml << " matrixTargetSchemaVersion=\"" << c.schema << "\"";

        const auto record = p.presetFromTree (treeFromXml (xml + "/>"));
        EXPECT_EQ (record.matrixTarget[0], c.target) << c.schema << " " << c.storedTarget;
        EXPECT_EQ (record.matrixEnabled[0], c.on) << c.schema << " " << c.storedTarget;
    }
}

TEST_F (PresetFile, MatrixValuesAreLimitedAndAMissingSwitchFollowsTheRouting)
{
    const auto& p = *processor;
    const auto read = [&p] (const char* attributes)
    {
        return p.presetFromTree (treeFromXml (juce::String ("<P matrixTargetSchemaVersion=\"2\" ") + attributes + "/>"));
    };

    // With no matrix1Enabled key, the slot is on only when both the source and the amount are
    // non-zero; target 10 is the same in all three reads.
    const auto routed = read ("matrix1Source=\"3\" matrix1Target=\"10\" matrix1Amount=\"0.5\"");
    EXPECT_TRUE (routed.matrixEnabled[0]);
    EXPECT_FALSE (read ("matrix1Source=\"3\" matrix1Target=\"10\" matrix1Amount=\"0\"").matrixEnabled[0]);
    EXPECT_FALSE (read ("matrix1Source=\"0\" matrix1Target=\"10\" matrix1Amount=\"0.5\"").matrixEnabled[0]);

    // Source and amount are clamped when read, which is why the record already holds 11, -1, 0 and
    // 1.
    const auto clamped = read ("matrix2Source=\"15\" matrix2Amount=\"-3\" matrix3Source=\"-2\" matrix3Amount=\"4\"");
    EXPECT_EQ (clamped.matrixSource[1], 11);
    EXPECT_EQ (clamped.matrixAmount[1], -1.0f);
    EXPECT_EQ (clamped.matrixSource[2], 0);
    EXPECT_EQ (clamped.matrixAmount[2], 1.0f);

    // values outside a parameter's range stay in the record until applied
    EXPECT_EQ (read ("mainEnsembleCore=\"12\" filter1Cutoff=\"90000\"").mainEnsembleCore, 12);
    EXPECT_EQ (read ("filter1Cutoff=\"90000\"").filter1Cutoff, 90000.0f);
}

TEST_F (PresetFile, ValuesThatAreNotFiniteNumbersCountAsAbsent)
{
    const auto& p = *processor;
    const PresetRecord defaults;

    // Covers NaN and infinity spellings, overflow such as 1e999, trailing junk, empty or blank
    // values, doubled signs, a bare dot, an incomplete exponent and hex. Every one of these must
    // read as absent.
    for (const char* garbage : { "nan", "NaN", "inf", "-inf", "1e999", "-1e400", "abc", "0.5abc", "", " ", "--1", "+-1", ".", "1e", "0x10" })
    {
        const auto xml = juce::String ("<P mainAir=\"") + garbage + "\" mainEnsembleCore=\"" + garbage + "\" chorusEnabled=\""
                         + garbage + "\" output=\"" + garbage + "\" gain=\"0.5\" matrix1Amount=\"" + garbage
                         + "\" matrix1Source=\"" + garbage + "\" matrixTargetSchemaVersion=\"" + garbage
                         + "\" matrix1Target=\"127\"/>";
        const auto record = p.presetFromTree (treeFromXml (xml));
        EXPECT_EQ (record.mainAir, defaults.mainAir) << garbage;
        EXPECT_EQ (record.mainEnsembleCore, defaults.mainEnsembleCore) << garbage;
        EXPECT_EQ (record.chorus, defaults.chorus) << garbage;
        // Because output counts as absent, the "gain" key in the same tree supplies 0.5.
        EXPECT_EQ (record.output, 0.5f) << garbage;        // falls back to the older key
        EXPECT_EQ (record.matrixAmount[0], 0.0f) << garbage;
        EXPECT_EQ (record.matrixSource[0], 0) << garbage;
        // A garbage schema reads as version 1, so the stored 127 is the removed target and becomes
        // 0.
        EXPECT_EQ (record.matrixTarget[0], 0) << garbage;  // schema garbage reads as version 1
    }

    // the forms the framework reads stay readable
    const auto record = p.presetFromTree (treeFromXml ("<P mainAir=\" 0.25 \" mainEnsembleCore=\"4.9\" chorusEnabled=\"false\" "
                                                       "delayEnabled=\"true\" reverbEnabled=\"0\" filter1Cutoff=\"1.5e3\"/>"));
    EXPECT_EQ (record.mainAir, 0.25f);
    // "4.9" becomes 4: an integer field truncates rather than rounds. Surrounding spaces,
    // true/false and exponent forms are all read.
    EXPECT_EQ (record.mainEnsembleCore, 4);
    EXPECT_FALSE (record.chorus);
    EXPECT_TRUE (record.delayEnabled);
    EXPECT_FALSE (record.reverb);
    EXPECT_EQ (record.filter1Cutoff, 1500.0f);

    // zero is zero however long its exponent, in every kind of field
    const auto zeros = p.presetFromTree (treeFromXml ("<P mainAir=\"0e400\" mainEnsembleCore=\"0e400\" "
                                                      "chorusEnabled=\"0e9999999999\" matrix1Source=\"0e400\" matrix1Amount=\"0e400\"/>"));
    EXPECT_EQ (zeros.mainAir, 0.0f);
    EXPECT_EQ (zeros.mainEnsembleCore, 0);
    EXPECT_FALSE (zeros.chorus);
    EXPECT_EQ (zeros.matrixSource[0], 0);
    EXPECT_EQ (zeros.matrixAmount[0], 0.0f);

    // typed values of a tree built in code: a NaN double is absent too
    juce::ValueTree tree ("P");
    tree.setProperty ("mainAir", std::numeric_limits<double>::quiet_NaN(), nullptr);
    // An array var is not a number, so mainDensity reads as absent; a double var and a bool var
    // are read directly.
    tree.setProperty ("mainDensity", juce::var (juce::Array<juce::var> { 1, 2 }), nullptr);
    tree.setProperty ("mainTension", 0.75, nullptr);
    tree.setProperty ("chorusEnabled", false, nullptr);
    const auto typed = p.presetFromTree (tree);
    EXPECT_EQ (typed.mainAir, defaults.mainAir);
    EXPECT_EQ (typed.mainDensity, defaults.mainDensity);
    EXPECT_EQ (typed.mainTension, 0.75f);
    EXPECT_FALSE (typed.chorus);
}

TEST_F (PresetFile, FailedLoadsChangeNothing)
{
    auto& p = *processor;
    p.selectPresetByIndex (9);
    // An extra user record and a non-zero selection make the snapshot state differ from a fresh
    // processor's.
    p.userPresets.push_back (PresetRecord());
    const ProcessorSnapshot before (p);

    juce::MemoryBlock randomBytes;
    // The fixed seed makes the 4096 random bytes the same on every run.
    juce::Random random (1234);

    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = static_cast<char> (random.nextInt (256));
        randomBytes.append (&byte, 1);
    }

    const auto randomFile = folder.getChildFile ("random.vxpreset");
    ASSERT_TRUE (randomFile.replaceWithData (randomBytes.getData(), randomBytes.getSize()));

    // a truncated file that ends inside a huge attribute value (within the size limit)
    const auto truncated = write ("huge.vxpreset", "<VessaneTirelPreset name=\"" + juce::String::repeatedString ("9", 512 << 10));

    // A missing file, a directory, plain text, an unclosed tag, an empty file, random bytes, the
    // truncated file and a default File(); each one must fail without changing the snapshot.
    const juce::File failures[] = {
        folder.getChildFile ("missing.vxpreset"),
        folder,
        write ("text.vxpreset", "this is not a preset"),
        write ("broken.vxpreset", "<VessaneTirelPreset name=\"x\" mainAir=\"0.3\""),
        write ("empty.vxpreset", ""),
        randomFile,
        truncated,
        juce::File(),
    };

    for (const auto& file : failures)
    {
        EXPECT_FALSE (p.openPresetFile (file)) << file.getFullPathName();
        before.expectUnchanged (p, file.getFileName().toStdString());
    }
}

TEST_F (PresetFile, OnlyRegularFilesAreOpened)
{
    auto& p = *processor;
    const auto real = folder.getChildFile ("Real.vxpreset");
    ASSERT_TRUE (p.savePresetFile (real, "Real", "User"));
    // Selecting preset 9 after the save moves the current name away from "Real", so the final
    // check proves the linked file was actually read.
    p.selectPresetByIndex (9);
    const ProcessorSnapshot before (p);

    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // A FIFO, a dangling link, a two-link loop and a link to the real file; /dev/null is added
    // below as a character device.
    ASSERT_EQ (mkfifo (path ("pipe.vxpreset").toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink (path ("gone.vxpreset").toRawUTF8(), path ("dangling.vxpreset").toRawUTF8()), 0);
    ASSERT_EQ (symlink (path ("loopB.vxpreset").toRawUTF8(), path ("loopA.vxpreset").toRawUTF8()), 0);
    ASSERT_EQ (symlink (path ("loopA.vxpreset").toRawUTF8(), path ("loopB.vxpreset").toRawUTF8()), 0);
    ASSERT_EQ (symlink (real.getFullPathName().toRawUTF8(), path ("link.vxpreset").toRawUTF8()), 0);

    std::vector<juce::File> refused { folder.getChildFile ("pipe.vxpreset"), folder.getChildFile ("dangling.vxpreset"),
                                      folder.getChildFile ("loopA.vxpreset"), juce::File ("/dev/null") };

    // Mode 0 blocks only non-root users, so the unreadable case is added only when not running as
    // root.
    if (geteuid() != 0)  // root reads any file
    {
        const auto unreadable = write ("unreadable.vxpreset", real.loadFileAsString());
        ASSERT_EQ (chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);
        refused.push_back (unreadable);
    }

    for (const auto& file : refused)
    {
        // a read of the pipe would wait for a writer for good: give it one if the load has not
        // returned after a generous while, so that the test fails instead of hanging
        auto load = std::async (std::launch::async, [&p, file] { return p.openPresetFile (file); });

        if (load.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << file.getFileName() << " blocked the load";
            // Opening the FIFO for writing with O_NONBLOCK succeeds once a reader is waiting, and
            // closing it right away gives that reader end of file, so load.get() below can return.
            close (open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
        }

        EXPECT_FALSE (load.get()) << file.getFileName();
        before.expectUnchanged (p, file.getFileName().toStdString());
    }

    // a link to a regular file is followed
    ASSERT_TRUE (p.openPresetFile (folder.getChildFile ("link.vxpreset")));
    EXPECT_EQ (p.getCurrentPresetName(), "Real");
}

TEST_F (PresetFile, AHugeWellFormedValueLoadsAsAbsent)
{
    auto& p = *processor;
    // 400 << 10 = 409600 digits per value.
    const auto digits = juce::String::repeatedString ("7", 400 << 10);  // two of them stay within the size limit
    const auto file = write ("long.vxpreset", "<VessaneTirelPreset name=\"Long\" mainAir=\"" + digits + "\" mainDensity=\"0." + digits + "\"/>");
    ASSERT_TRUE (p.openPresetFile (file));
    // All sevens as a whole number overflows float and reads as absent, giving the default;
    // "0.777…" is finite and is kept at about 0.7777778.
    EXPECT_EQ (p.userPresets.back().mainAir, PresetRecord().mainAir);
    EXPECT_NEAR (p.userPresets.back().mainDensity, 0.7777778f, 1.0e-6f);
}

TEST_F (PresetFile, FailedSavesChangeNothingAndKeepTheOldFile)
{
    auto& p = *processor;
    p.selectPresetByIndex (4);
    const ProcessorSnapshot before (p);

    EXPECT_FALSE (p.savePresetFile (folder.getChildFile ("no/such/folder/x.vxpreset"), "X", "User"));
    before.expectUnchanged (p, "missing folder");
    // The failed save must not create the missing folders along the way.
    EXPECT_FALSE (folder.getChildFile ("no").exists());

    EXPECT_FALSE (p.savePresetFile (folder, "X", "User"));
    before.expectUnchanged (p, "a folder as target");
    EXPECT_TRUE (folder.isDirectory());

    const auto emptyFolder = folder.getChildFile ("empty.vxpreset");
    ASSERT_TRUE (emptyFolder.createDirectory());
    // A directory that carries a preset name stays a directory, and the save fails.
    EXPECT_FALSE (p.savePresetFile (emptyFolder, "X", "User"));
    EXPECT_TRUE (emptyFolder.isDirectory());

    EXPECT_FALSE (p.savePresetFile (juce::File(), "X", "User"));
    before.expectUnchanged (p, "no file");

    // a full disk: the write stops short, the earlier file of that name stays as it was
    const auto existing = write ("keep.vxpreset", "the earlier preset");
    rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);
    // The write limit is 2000 bytes, well below a 291-attribute file. Ignoring SIGXFSZ makes an
    // oversized write fail with an error instead of ending the process. The limit and the handler
    // are restored before any check runs.
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = 2000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto saved = p.savePresetFile (existing, "Keep", "User");
    setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (saved);
    before.expectUnchanged (p, "full disk");
    EXPECT_EQ (existing.loadFileAsString(), "the earlier preset");
    // Only keep.vxpreset counts: the earlier failed saves created no file, and the empty.vxpreset
    // directory is not matched by findFiles.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);  // no temporary left behind

    // and with room again the same save replaces it
    EXPECT_TRUE (p.savePresetFile (existing, "Keep", "User"));
    EXPECT_TRUE (existing.loadFileAsString().contains ("name=\"Keep\""));
}

// Mutated trees and mutated file text never crash and never give a value that is not finite or
// a matrix value out of range; applying the result leaves every parameter finite.
TEST_F (PresetFile, FuzzedTreesAndFilesGiveSaneRecords)
{
    auto& p = *processor;
    // A fixed seed, so any failing mutation sequence can be reproduced.
    juce::Random random (20240611);
    const juce::String garbage[] = { "nan", "inf", "-1e39", "1e39", "", "x", "-0", "1e-50", "2147483648", "-2147483649",
                                     "99999999999999999999", "0.5", "true", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), "<", "127", "300" };

    for (int round = 0; round < 300; ++round)
    {
        // Starts from one of the 32 factory presets turned into a tree.
        auto tree = p.presetToTree (p.factoryPresets[static_cast<size_t> (random.nextInt (32))]);

        if (random.nextBool())
            tree.removeProperty ("matrixTargetSchemaVersion", nullptr);

        const auto mutations = 1 + random.nextInt (40);

        for (int m = 0; m < mutations; ++m)
        {
            const auto key = tree.getPropertyName (random.nextInt (tree.getNumProperties()));
            const auto kind = random.nextInt (5);

            if (kind == 0)
                tree.removeProperty (key, nullptr);
            else if (kind == 1)
                tree.setProperty (key, garbage[random.nextInt ((int) std::size (garbage))], nullptr);
            else if (kind == 2)
                tree.setProperty (key, (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (80) - 20), nullptr);
            else if (kind == 3)
                tree.setProperty (key, random.nextInt(), nullptr);
            else
                tree.setProperty (key, std::numeric_limits<double>::quiet_NaN(), nullptr);
        }

        const auto record = p.presetFromTree (tree);
        expectSaneRecord (record);
        p.applyPreset (record);
    }

    for (const auto& [id, value] : allParameterValues (p))
        EXPECT_TRUE (std::isfinite (value)) << id;

    // byte-level damage to a saved file
    const auto file = folder.getChildFile ("fuzz.vxpreset");
    ASSERT_TRUE (p.savePresetFile (file, "Fuzz", "User"));
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));

    for (int round = 0; round < 150; ++round)
    {
        auto damaged = original;
        auto* bytes = static_cast<char*> (damaged.getData());

        // Between 1 and 8 random positions are overwritten, possibly the same position more than
        // once.
        for (int flips = 1 + random.nextInt (8); --flips >= 0;)
            bytes[random.nextInt ((int) damaged.getSize())] = static_cast<char> (random.nextInt (256));

        if (random.nextBool())
            damaged.setSize (static_cast<size_t> (random.nextInt ((int) damaged.getSize())));

        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
        const auto users = p.userPresets.size();
        const auto loaded = p.openPresetFile (file);
        // A load either fails and adds no record, or succeeds and adds exactly one, which must
        // pass the sanity check.
        EXPECT_EQ (p.userPresets.size(), users + (loaded ? 1u : 0u));

        if (loaded)
            expectSaneRecord (p.userPresets.back());
    }

    for (const auto& [id, value] : allParameterValues (p))
        EXPECT_TRUE (std::isfinite (value)) << id;
}
