/*
 * Checks the 32-preset factory bank the processor builds, and the recipe functions that build
 * presets from a timbre family, an articulation, a space and matrix routings. expectedBank fixes
 * names, categories and order. The worked checks compare single fields of named presets with the
 * values their recipe gives, first in the record and then after the preset has been applied to the
 * parameters. The recipe tests pin the edge rules: numbers a recipe does not know change nothing,
 * relative changes clamp to the unit range except the scaled ones, and routings go into the first
 * free slot.
 */
#include "PresetTestSupport.h"

#include "engine/ModulationTargetTable.h"
#include "presets/FactoryRecipe.h"

namespace
{
struct BankEntry
{
    const char* name;
    const char* category;
};

// Entry i must match factoryPresets[i]. Categories come in blocks of four, so the category list
// follows their order of first appearance.
const BankEntry expectedBank[] = {
    { "Aurelium Thread", "Luminous Filaments" },      { "Veyra Canticle", "Luminous Filaments" },
    { "Radiant Impulse", "Luminous Filaments" },      { "Glass Ascension", "Luminous Filaments" },
    { "Obsidian Veil", "Umbral Fibres" },             { "Vesper Canticle", "Umbral Fibres" },
    { "Ashen Impulse", "Umbral Fibres" },             { "Hollow Overtone", "Umbral Fibres" },
    { "Lunar Resonance", "Resonant Vessels" },        { "Cavern Canticle", "Resonant Vessels" },
    { "Stone Impulse", "Resonant Vessels" },          { "Resonant Ghost", "Resonant Vessels" },
    { "Abyssal Drift", "Abyssal Tirel" },             { "Void Canticle", "Abyssal Tirel" },
    { "Titan Impulse", "Abyssal Tirel" },             { "Frozen Overtone", "Abyssal Tirel" },
    { "Radiant Swarm", "Clustered Strands" },         { "Midnight Array", "Clustered Strands" },
    { "Abyssal Array", "Clustered Strands" },         { "Divided Constellation", "Clustered Strands" },
    { "Nearfield Convergence", "Grand Convergences" }, { "Grand Tirel Field", "Grand Convergences" },
    { "Rising Event Horizon", "Grand Convergences" }, { "Impact Constellation", "Grand Convergences" },
    { "Perigee Impact", "Fractured Gestures" },       { "Crystal Phase", "Fractured Gestures" },
    { "Friction Scar", "Fractured Gestures" },        { "Impulse Engine", "Fractured Gestures" },
    { "Xenon Filament Mass", "Vessane Realms" },      { "Void Gravity Array", "Vessane Realms" },
    { "Crystal Tirel Halo", "Vessane Realms" },       { "Vessane Grand Tirel", "Vessane Realms" },
};

// The matrix of a preset: its own routings in slots 1.., then the six MIDI routings, then empty.
void expectMatrix (const PresetRecord& preset, std::vector<ExpectedRouting> own)
{
    // Own routings come first, then the six MIDI routings, and every slot after them must be
    // disabled.
    for (const auto& routing : defaultMidiRoutingsForTest)
        own.push_back (routing);

    for (size_t k = 0; k < PresetRecord::numMatrixSlots; ++k)
    {
        // An empty slot is compared against a blank routing: source 0, amount 0 and the target
        // index that the empty name gives.
        const auto expected = k < own.size() ? own[k] : ExpectedRouting { 0, "", 0.0f };
        // Slot numbers in the messages are 1-based, like the slot parameters (matrix1Target is
        // slot index 0).
        EXPECT_EQ (preset.matrixEnabled[k], k < own.size()) << preset.name << " slot " << k + 1;
        EXPECT_EQ (preset.matrixSource[k], expected.source) << preset.name << " slot " << k + 1;
        EXPECT_EQ (preset.matrixTarget[k], getMatrixTargetIndex (expected.target)) << preset.name << " slot " << k + 1;
        EXPECT_EQ (preset.matrixAmount[k], expected.amount) << preset.name << " slot " << k + 1;
    }
}

int sourcesSwitchedOn (const PresetRecord& preset)
{
    int count = 0;

    // Counts the switched-on sources from lfo1 to motionEnv4.
    for (int source = PresetSource::lfo1; source <= PresetSource::motionEnv4; ++source)
        count += preset.*sourceSwitchOf (source) ? 1 : 0;

    return count;
}

const PresetRecord& bankPreset (const VessaneTirelAudioProcessor& processor, const char* name)
{
    const auto index = processor.findPresetIndex (name);
    // If the name is missing, this reports it and the negative index, cast to size_t, makes at()
    // throw, so the test fails instead of reading out of range.
    EXPECT_GE (index, 0) << name;
    return processor.factoryPresets.at (static_cast<size_t> (index));
}

// Allows for rounding in recipe values built from several float steps.
constexpr float tolerance = 1.0e-6f;
} // namespace

TEST (FactoryBank, HoldsThe32PresetsInOrder)
{
    auto processor = makeProcessor();
    ASSERT_EQ (processor->factoryPresets.size(), std::size (expectedBank));
    ASSERT_EQ (processor->getFactoryPresetCount(), 32);

    for (size_t i = 0; i < std::size (expectedBank); ++i)
    {
        EXPECT_EQ (processor->factoryPresets[i].name, expectedBank[i].name) << i;
        EXPECT_EQ (processor->factoryPresets[i].category, expectedBank[i].category) << i;
    }

    EXPECT_EQ (processor->getPresetCategories(),
               juce::StringArray ({ "All Sounds", "Luminous Filaments", "Umbral Fibres", "Resonant Vessels", "Abyssal Tirel",
                                    "Clustered Strands", "Grand Convergences", "Fractured Gestures", "Vessane Realms" }));
}

TEST (FactoryBank, IsTheSameInEveryInstance)
{
    auto first = makeProcessor();
    auto second = makeProcessor();
    // Building again on the same instance must leave 32 presets, equal to a fresh instance's.
    second->buildFactoryPresets();  // rebuilding replaces, it does not append
    ASSERT_EQ (second->factoryPresets.size(), 32u);

    for (size_t i = 0; i < first->factoryPresets.size(); ++i)
        expectSameRecord (first->factoryPresets[i], second->factoryPresets[i]);
}

TEST (FactoryBank, AureliumThreadIsBaseFamilyZeroArticulationZeroSpaceOne)
{
    auto processor = makeProcessor();
    const auto& preset = bankPreset (*processor, "Aurelium Thread");
    EXPECT_EQ (preset.mainGesture, 0.0f);
    EXPECT_EQ (preset.mainField, 1.0f / 6.0f);
    EXPECT_EQ (preset.mainDynamics, 0.64f);
    EXPECT_EQ (preset.mainBrightness, 0.7f);
    EXPECT_EQ (preset.mainEnsembleCore, 0);
    EXPECT_EQ (preset.filter1Cutoff, 13200.0f);
    EXPECT_EQ (preset.reverbType, 1);
    EXPECT_EQ (preset.reverbMix, 0.11f);
    // With no own routings, no source is switched on and the matrix holds only the MIDI routings.
    EXPECT_EQ (sourcesSwitchedOn (preset), 0);
    expectMatrix (preset, {});
}

TEST (FactoryBank, OwnRoutingsComeFirstAndSwitchTheirSourceOn)
{
    auto processor = makeProcessor();

    const auto& veyra = bankPreset (*processor, "Veyra Canticle");
    expectMatrix (veyra, { { PresetSource::motionEnv1, "gestureBowPressure", 0.045f } });
    EXPECT_TRUE (veyra.modEnv1Enabled);
    EXPECT_EQ (sourcesSwitchedOn (veyra), 1);
    EXPECT_EQ (veyra.modEnv1Velocity, 0.52f);

    const auto& grand = bankPreset (*processor, "Vessane Grand Tirel");
    expectMatrix (grand, { { PresetSource::lfo1, "gestureMotion", 0.035f }, { PresetSource::random1, "ensembleToneVariation", 0.03f } });
    EXPECT_TRUE (grand.lfo1Enabled);
    EXPECT_TRUE (grand.rnd1Enabled);
    EXPECT_EQ (sourcesSwitchedOn (grand), 2);
    EXPECT_TRUE (grand.dimension);
    EXPECT_EQ (grand.mainEnsembleCore, 6);
}

TEST (FactoryBank, WorkedChecksAcrossFamiliesArticulationsAndSpaces)
{
    auto processor = makeProcessor();

    // family 0, articulation 6, space 0: the family's spread is below the cap and stays
    const auto& radiant = bankPreset (*processor, "Radiant Impulse");
    EXPECT_EQ (radiant.mainSpread, 0.18f);
    EXPECT_EQ (radiant.filter1Cutoff, 11800.0f);
    EXPECT_EQ (radiant.reverbType, 0);
    EXPECT_EQ (radiant.reverbMix, 0.06f);
    EXPECT_EQ (radiant.mainGesture, 5.0f / 6.0f);

    // articulation 7 on family 0, in single precision
    const auto& glass = bankPreset (*processor, "Glass Ascension");
    // Cutoffs are compared exactly; the following fields are compared near, because their float
    // steps may round.
    EXPECT_EQ (glass.filter1Cutoff, 16896.0f);
    EXPECT_NEAR (glass.shapeWood, 0.38f, tolerance);
    EXPECT_NEAR (glass.mainBrightness, 0.92f, tolerance);
    EXPECT_NEAR (glass.mainAir, 0.74f, tolerance);
    EXPECT_NEAR (glass.shapeFundamental, 0.22f, tolerance);
    // The preset's own setting overrides the space's.
    EXPECT_EQ (glass.reverbMix, 0.24f);  // own setting over the space's 0.22

    // articulation 5 on family 5
    EXPECT_EQ (bankPreset (*processor, "Friction Scar").filter1Cutoff, 10736.0f);

    // family 8 gives core 3, the own setting 4
    EXPECT_EQ (bankPreset (*processor, "Divided Constellation").mainEnsembleCore, 4);

    // space 5 switches dimension and delay on
    const auto& gravity = bankPreset (*processor, "Void Gravity Array");
    EXPECT_TRUE (gravity.dimension);
    EXPECT_TRUE (gravity.delayEnabled);
    EXPECT_EQ (gravity.delayType, 5);
    EXPECT_EQ (gravity.mainField, 1.0f);
    EXPECT_TRUE (gravity.reverb);

    // articulation 11 halves the chorus mix and raises the wood of family 8
    const auto& engine = bankPreset (*processor, "Impulse Engine");
    EXPECT_NEAR (engine.chorusMix, 0.035f, tolerance);
    EXPECT_NEAR (engine.shapeWood, 0.94f, tolerance);
    EXPECT_EQ (engine.reverbMix, 0.05f);

    // space 2 switches the ensemble effect on
    const auto& swarm = bankPreset (*processor, "Radiant Swarm");
    EXPECT_TRUE (swarm.ensemble);
    EXPECT_EQ (swarm.ensembleMix, 0.1f);
    EXPECT_EQ (swarm.mainField, 1.0f / 3.0f);
}

TEST (FactoryBank, WorkedChecksHoldAfterApplying)
{
    auto processor = makeProcessor();
    auto& p = *processor;

    p.selectPresetByIndex (p.findPresetIndex ("Glass Ascension"));
    // Each value must survive the parameters' own ranges and snapping.
    EXPECT_PARAMETER (p, "filter1Cutoff", 16896.0f);
    EXPECT_PARAMETER (p, "shapeWood", 0.38f);
    EXPECT_PARAMETER (p, "mainField", 0.5f);
    EXPECT_PARAMETER (p, "reverbType", 2.0f);

    p.selectPresetByIndex (p.findPresetIndex ("Void Gravity Array"));
    EXPECT_PARAMETER (p, "mainField", 1.0f);
    EXPECT_PARAMETER (p, "delayType", 5.0f);
    EXPECT_PARAMETER (p, "delayEnabled", 1.0f);
    EXPECT_PARAMETER (p, "rnd2Enabled", 1.0f);
    EXPECT_PARAMETER (p, "matrix1Target", (float) getMatrixTargetIndex ("ensembleResonanceVariation"));
    // One own routing in slot 1 and the six MIDI routings in slots 2 to 7 leave slot 8 disabled.
    EXPECT_PARAMETER (p, "matrix7Source", (float) PresetSource::aftertouch);
    EXPECT_PARAMETER (p, "matrix8Enabled", 0.0f);

    p.selectPresetByIndex (p.findPresetIndex ("Impulse Engine"));
    EXPECT_PARAMETER (p, "chorusMix", 0.035f);
    EXPECT_PARAMETER (p, "mainGesture", 5.0f / 6.0f);
}

TEST (FactoryRecipe, UnknownNumbersLeaveTheRecordUnchanged)
{
    const auto base = makeBasePreset();

    // The unary + turns each captureless lambda into a function pointer, so the list has a single
    // type. Each lambda is tried on a fresh copy of the base. The cases are space 6 and -1,
    // families 9 and 6, articulations 3 and 14, slot 13, an unknown target and "output", none of
    // which is accepted.
    for (const auto& apply : { +[] (PresetRecord& r) { applySpace (r, 6); }, +[] (PresetRecord& r) { applySpace (r, -1); },
                               +[] (PresetRecord& r) { applyTimbreFamily (r, 9); }, +[] (PresetRecord& r) { applyTimbreFamily (r, 6); },
                               +[] (PresetRecord& r) { applyArticulation (r, 3); }, +[] (PresetRecord& r) { applyArticulation (r, 14); },
                               +[] (PresetRecord& r) { setFactoryMatrixSlot (r, 13, PresetSource::lfo1, "mainAir", 0.5f); },
                               +[] (PresetRecord& r) { setFactoryMatrixSlot (r, 1, PresetSource::lfo1, "noSuchTarget", 0.5f); },
                               +[] (PresetRecord& r) { addMatrixRouting (r, PresetSource::lfo1, "output", 0.5f); } })
    {
        auto record = base;
        apply (record);
        expectSameRecord (record, base);
    }
}

TEST (FactoryRecipe, RelativeChangesClampToTheUnitRangeExceptTheScaledOnes)
{
    PresetRecord record;
    record.shapeFundamental = 0.1f;
    record.filter1Cutoff = 16000.0f;
    applyArticulation (record, 7);
    // Articulation 7 would push the fundamental below 0, so it clamps to 0. The cutoff is a scaled
    // field and is not held to the unit range.
    EXPECT_EQ (record.shapeFundamental, 0.0f);
    EXPECT_EQ (record.filter1Cutoff, 19000.0f);

    record = PresetRecord {};
    record.filter1Cutoff = 16000.0f;
    record.shapeFundamental = 0.96f;
    applyArticulation (record, 5);
    EXPECT_EQ (record.filter1Cutoff, 18000.0f);
    applyArticulation (record, 10);
    // 0.96 raised past 1 clamps to 1.
    EXPECT_EQ (record.shapeFundamental, 1.0f);
    EXPECT_EQ (record.mainGesture, 5.0f / 6.0f);

    record.chorusMix = 3.0f;  // outside the range: halved, not clamped
    applyArticulation (record, 11);
    EXPECT_EQ (record.chorusMix, 1.5f);
}

TEST (FactoryRecipe, FamiliesSetTheirEnsembleCoreAndBody)
{
    // Family 6 is absent because the recipe does not know it.
    const std::pair<int, int> cores[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 2 }, { 5, 2 }, { 7, 2 }, { 8, 3 } };

    for (const auto& [family, core] : cores)
    {
        auto record = makeBasePreset();
        // Starting from core 6 shows that every family writes its core, including the families
        // that write 0.
        record.mainEnsembleCore = 6;
        applyTimbreFamily (record, family);
        EXPECT_EQ (record.mainEnsembleCore, core) << family;
    }

    PresetRecord one, eight;
    applyTimbreFamily (one, 1);
    applyTimbreFamily (eight, 8);
    EXPECT_EQ (one.filter1Cutoff, 9000.0f);
    EXPECT_EQ (eight.filter1Cutoff, 9000.0f);
    EXPECT_EQ (one.shapeEvenHarmonics, 0.68f);
    EXPECT_EQ (eight.shapeEvenHarmonics, 0.68f);
    // "-": family 5 does not write the octave distribution, family 8 not the harmonic focus
    PresetRecord five;
    five.ensembleOctaveDistribution = 0.33f;
    eight.shapeHarmonicFocus = 0.11f;
    applyTimbreFamily (five, 5);
    applyTimbreFamily (eight, 8);
    EXPECT_EQ (five.ensembleOctaveDistribution, 0.33f);
    EXPECT_EQ (eight.shapeHarmonicFocus, 0.11f);
}

TEST (FactoryRecipe, MatrixRoutingsFillTheFirstFreeSlots)
{
    PresetRecord record;

    // a disabled slot is free even when it still holds a routing
    record.matrixSource[0] = 3;
    record.matrixTarget[0] = 40;
    record.matrixAmount[0] = 0.4f;
    record.matrixEnabled[1] = true;  // enabled but without a source: free as well
    record.matrixTarget[1] = 12;
    addMatrixRouting (record, PresetSource::modWheel, "mainAir", 3.0f);
    EXPECT_TRUE (record.matrixEnabled[0]);
    EXPECT_EQ (record.matrixSource[0], PresetSource::modWheel);
    EXPECT_EQ (record.matrixTarget[0], getMatrixTargetIndex ("mainAir"));
    EXPECT_EQ (record.matrixAmount[0], 1.0f);

    // Eleven more routings fill slots 1 to 11, which leaves all 12 slots taken.
    for (int i = 0; i < 11; ++i)
        addMatrixRouting (record, PresetSource::lfo2, "mainDensity", -0.2f);

    EXPECT_EQ (record.matrixSource[11], PresetSource::lfo2);
    const auto full = record;
    // With every slot taken, the routing is dropped and the record stays the same.
    addMatrixRouting (record, PresetSource::aftertouch, "mainDynamics", 1.0f);
    expectSameRecord (record, full);

    // a fixed slot overwrites whatever is there and switches its source on
    record.lfo3Enabled = false;
    // Slot numbers are 1-based, so 12 writes index 11. The amount -4 clamps to -1.
    setFactoryMatrixSlot (record, 12, PresetSource::lfo3, "shapeCrystal", -4.0f);
    EXPECT_TRUE (record.lfo3Enabled);
    EXPECT_EQ (record.matrixSource[11], PresetSource::lfo3);
    EXPECT_EQ (record.matrixAmount[11], -1.0f);
}
