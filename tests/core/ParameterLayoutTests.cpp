/*
 * Checks the parameter table from three sides: the rows read directly through parameterRowsBegin,
 * parameterRowsEnd and findParameterRow; the rows against the modulation target table and the LFO
 * rate mapping functions; and the layout after createParameterLayout has been installed in a
 * juce::AudioProcessorValueTreeState on a stub processor. The table tests index rows by position,
 * so they depend on the first test proving that position equals index. The helpers
 * isLegacyPosition, isFloatKind and isMatrixSlotId give several tests one shared rule for which
 * rows may be modulation targets. The hosted tests use a fixture that Google Test builds anew for
 * each test, so each test starts from the layout defaults.
 */
#include "core/ParameterLayout.h"
#include "engine/ModulationTargetTable.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace
{
// Positions of the parameters that no part of the sound reads.
bool isLegacyPosition (int p)
{
    // The positions are written out as numbers, so inserting a row shifts the layout and these
    // ranges must change with it. They cover 24 + 14 + 5 + 1 + 10 + 14 + 28 = 96 positions, which
    // is the count that CountPerKind expects.
    return (p >= 18 && p <= 41) || (p >= 72 && p <= 85) || (p >= 94 && p <= 98) || p == 105
        || (p >= 107 && p <= 116) || (p >= 153 && p <= 166) || (p >= 185 && p <= 212);
}

bool isFloatKind (ParameterKind kind)
{
    // These are the three kinds the host builds as juce::AudioParameterFloat, as
    // HoldsTheRowsInOrderWithTheirNames checks, so they are the only kinds that can be continuous
    // modulation targets.
    return kind == ParameterKind::Float || kind == ParameterKind::Skewed || kind == ParameterKind::LfoRate;
}

bool isMatrixSlotId (const std::string& id)
{
    // rfind starting at position 0 only matches at the start, so this is a prefix test. Every slot
    // row matches it, including "matrix1Amount" and "matrix12Enabled", not only the source and
    // target choices.
    return id.rfind ("matrix", 0) == 0;
}

const ParameterRow& rowOf (const char* id)
{
    // Looks the row up by ID, so the returned position is the row's place in the layout.
    const auto* row = findParameterRow (id);
    EXPECT_NE (row, nullptr) << id;
    // On a failed lookup a static default-built row is returned, so callers can still read fields
    // without dereferencing null. The failure is already recorded above with the ID.
    static const ParameterRow none {};
    return row != nullptr ? *row : none;
}

// A processor that only owns the parameter state, so the layout is seen as the host sees it.
struct ParameterHost final : StubProcessor
{
    // Member initialisation runs after the StubProcessor base is built, and the value-tree state
    // adds every parameter from createParameterLayout to that processor. host.getParameters()
    // therefore lists them in layout order. No undo manager is attached.
    juce::AudioProcessorValueTreeState parameters { *this, nullptr, "VessaneTirelParameters", createParameterLayout() };
};

struct HostedLayout : ::testing::Test
{
    // Google Test constructs a new fixture for each TEST_F, so values set with
    // setValueNotifyingHost in one test never carry into another.
    ParameterHost host;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = host.parameters.getParameter (id);
        // Records which ID is missing from the value-tree state before the pointer is
        // dereferenced.
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The table

TEST (ParameterRows, AreInLayoutOrderWithUniqueIds)
{
    // This is an assert and not an expectation, because the loop below indexes numParameterRows
    // rows from the start pointer and would read past the table if the two disagreed.
    ASSERT_EQ (parameterRowsEnd() - parameterRowsBegin(), numParameterRows);
    EXPECT_EQ (numParameterRows, 385);
    EXPECT_STREQ (parameterRowsBegin()->id, "mainGesture");
    EXPECT_STREQ ((parameterRowsEnd() - 1)->id, "matrix12Enabled");

    std::set<std::string> ids;

    for (int i = 0; i < numParameterRows; ++i)
    {
        const auto& row = parameterRowsBegin()[i];
        // Other tests index parameterRowsBegin() by a row's position field. That is only valid
        // while each row's position equals its index.
        EXPECT_EQ (row.position, i);
        // set::insert returns false in .second when the ID is already present, which is how a
        // duplicate is reported.
        EXPECT_TRUE (ids.insert (row.id).second) << "duplicate ID " << row.id;
        // Comparing addresses shows that lookup returns the row stored in the table itself, not an
        // equal row from elsewhere.
        EXPECT_EQ (findParameterRow (row.id), &row);
    }

    // Lookup is case-sensitive, and an empty ID or a null pointer finds nothing instead of
    // failing.
    EXPECT_EQ (findParameterRow ("MainGesture"), nullptr);
    EXPECT_EQ (findParameterRow (""), nullptr);
    EXPECT_EQ (findParameterRow (nullptr), nullptr);
}

TEST (ParameterRows, CountPerKind)
{
    // std::map value-initialises a missing count to 0, so a kind with no rows reads as 0 instead
    // of being absent.
    std::map<ParameterKind, int> count;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        ++count[row->kind];

    // The six counts add up to 290 + 5 + 3 + 26 + 24 + 37 = 385, the full row count, so every row
    // has one of these six kinds.
    EXPECT_EQ (count[ParameterKind::Float], 290);
    EXPECT_EQ (count[ParameterKind::Skewed], 5);
    EXPECT_EQ (count[ParameterKind::LfoRate], 3);
    EXPECT_EQ (count[ParameterKind::Choice], 26);
    EXPECT_EQ (count[ParameterKind::ChoiceFromList], 24);
    EXPECT_EQ (count[ParameterKind::Bool], 37);

    int legacy = 0;
    for (int p = 0; p < numParameterRows; ++p)
        legacy += isLegacyPosition (p) ? 1 : 0;
    EXPECT_EQ (legacy, 96);
}

TEST (ParameterRows, SpotChecksOfEveryFamilyAndKind)
{
    using K = ParameterKind;
    // Holds each expected row field by field. The values are float literals, so the exact
    // comparisons below are against the same single-precision values the table should hold.
    struct Case { int position; const char* id; const char* name; K kind; float min, max, step, defaultValue; };
    const Case cases[] = {
        { 0, "mainGesture", "Main Gesture", K::Float, 0.0f, 1.0f, 1.0f / 6.0f, 0.0f },
        { 1, "mainField", "Main Field", K::Float, 0.0f, 1.0f, 1.0f / 6.0f, 0.0f },
        { 2, "mainDynamics", "Main Dynamics", K::Float, 0.0f, 1.0f, 0.001f, 0.58f },
        { 9, "mainRelease", "Main Release", K::Float, 0.0f, 1.5f, 0.001f, 0.62f },
        { 10, "mainEnsembleCore", "Main Ensemble Core", K::Choice, 0.0f, 6.0f, 1.0f, 3.0f },
        { 11, "output", "Output", K::Float, 0.0f, 1.0f, 0.001f, 0.8181818f },
        { 13, "ensembleAmount", "Ensemble Amount", K::Float, 0.0f, 1.0f, 0.001f, 0.0f },
        { 16, "sparkleAmount", "Glass Amount", K::Float, 0.0f, 1.0f, 0.001f, 0.22f },
        { 18, "waveType", "String 1 Wave", K::Choice, 0.0f, 4.0f, 1.0f, 0.0f },
        { 19, "osc2WaveType", "String 2 Wave", K::Choice, 0.0f, 4.0f, 1.0f, 2.0f },
        { 20, "osc2Coarse", "String 2 Coarse", K::Float, -24.0f, 24.0f, 1.0f, 0.0f },
        { 25, "whiteNoiseMix", "White Mix", K::Float, 0.0f, 1.0f, 0.0001f, 0.02f },
        { 28, "noiseFilterCutoff", "Noise Damping", K::Float, 20.0f, 20000.0f, 1.0f, 9000.0f },
        { 32, "decay", "Amp Decay", K::Float, 0.001f, 12.0f, 0.001f, 0.38f },
        { 35, "velocityToAmp", "Vel->Amp", K::Float, 0.0f, 1.0f, 0.001f, 0.0f },
        { 38, "resonance", "Body Resonance", K::Float, 0.01f, 2.0f, 0.001f, 0.16f },
        { 41, "filterKeyTrack", "Filter Keytrack", K::Float, 0.0f, 1.0f, 0.001f, 0.25f },
        { 42, "delayTime", "Delay Time", K::Float, 0.02f, 1.2f, 0.001f, 0.46f },
        { 43, "delayFeedback", "Delay Feedback", K::Float, 0.0f, 0.9f, 0.001f, 0.28f },
        { 44, "delayMix", "Delay Mix", K::Float, 0.0f, 0.7f, 0.001f, 0.12f },
        { 50, "reverbMix", "Reverb Mix", K::Float, 0.0f, 1.0f, 0.001f, 0.32f },
        { 51, "lfo1Rate", "LFO1 Rate", K::LfoRate, 0.001f, 20.0f, 0.0001f, 0.08f },
        { 57, "lfo1Shape", "LFO1 Shape", K::Choice, 0.0f, 3.0f, 1.0f, 0.0f },
        { 59, "lfo2Depth", "LFO2 Depth", K::Float, 0.0f, 1.0f, 0.001f, 0.03f },
        { 65, "lfo3Rate", "LFO3 Rate", K::LfoRate, 0.001f, 20.0f, 0.0001f, 0.16f },
        { 71, "lfo3Shape", "LFO3 Shape", K::Choice, 0.0f, 3.0f, 1.0f, 0.0f },
        { 76, "env3Attack", "ENV3 Attack", K::Float, 0.02f, 24.0f, 0.001f, 1.2f },
        { 79, "env3Release", "ENV3 Release", K::Float, 0.08f, 30.0f, 0.001f, 2.9f },
        { 81, "engine2Mode", "RES2 Mode", K::Choice, 0.0f, 4.0f, 1.0f, 2.0f },
        { 85, "engine3Mix", "ENG3 Mix", K::Float, 0.0f, 1.0f, 0.001f, 0.22f },
        { 86, "rnd1Rate", "RND1 Rate", K::Float, 0.001f, 1.0f, 0.001f, 0.18f },
        { 87, "rnd2Rate", "RND2 Rate", K::Float, 0.001f, 1.0f, 0.001f, 0.1f },
        { 93, "rnd2Bias", "RND2 Bias", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 94, "legacyFilter1Mode", "Legacy FILT1 Mode", K::Choice, 0.0f, 3.0f, 1.0f, 3.0f },
        { 97, "infinite", "Legacy Hold Disabled", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 99, "modulationBypass", "Modulation Bypass", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 100, "chorus", "Chorus", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 104, "delayEnabled", "Delay Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 105, "cpuSaver", "CPU Saver", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 106, "performanceMode", "Performance Mode", K::Choice, 0.0f, 3.0f, 1.0f, 1.0f },
        { 108, "softClipEnabled", "Soft Clip", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 109, "pulseWidth", "Pulse / Excite Width", K::Float, 0.05f, 0.95f, 0.001f, 0.5f },
        { 116, "filterSlope", "Filter Slope", K::Choice, 0.0f, 1.0f, 1.0f, 1.0f },
        { 117, "matrix1Source", "Matrix 1 Source", K::ChoiceFromList, 0.0f, 11.0f, 1.0f, 0.0f },
        { 118, "matrix1Target", "Matrix 1 Target", K::ChoiceFromList, 0.0f, 206.0f, 1.0f, 0.0f },
        { 119, "matrix1Amount", "Matrix 1 Amount", K::Float, -1.0f, 1.0f, 0.001f, 1.0f },
        { 150, "matrix12Source", "Matrix 12 Source", K::ChoiceFromList, 0.0f, 11.0f, 1.0f, 0.0f },
        { 152, "matrix12Amount", "Matrix 12 Amount", K::Float, -1.0f, 1.0f, 0.001f, 1.0f },
        { 153, "auraCharacter", "Resonance Character", K::Choice, 0.0f, 3.0f, 1.0f, 0.0f },
        { 156, "auraRate", "Resonance Rate", K::Float, 0.008f, 0.22f, 0.001f, 0.045f },
        { 161, "env2Amount", "Filter Env Amount", K::Float, 0.0f, 1.0f, 0.001f, 0.22f },
        { 166, "osc1Coarse", "String 1 Coarse", K::Float, -24.0f, 24.0f, 1.0f, 0.0f },
        { 167, "reverbType", "Reverb Type", K::Choice, 0.0f, 5.0f, 1.0f, 2.0f },
        { 168, "delayType", "Delay Type", K::Choice, 0.0f, 5.0f, 1.0f, 0.0f },
        { 178, "sparkleColor", "Glass Color", K::Float, 0.0f, 1.0f, 0.001f, 0.62f },
        { 184, "sparkleGlowEnabled", "Glass & Glow Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 185, "tirelBodyModalQ", "Body Modal Q", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 197, "tirelBodyResonance", "Body Resonance", K::Float, 0.0f, 1.0f, 0.001f, 0.52f },
        { 212, "tirelStringOvertone", "String Overtone", K::Float, 0.0f, 1.0f, 0.001f, 0.3f },
        { 213, "ensembleSectionSize", "Section Size", K::Float, 0.0f, 1.0f, 0.001f, 0.66f },
        { 218, "ensembleOctaveDistribution", "Octave Distribution", K::Float, -1.0f, 1.0f, 0.001f, 0.0f },
        { 222, "ensemblePhaseDivergence", "Phase Divergence", K::Float, 0.0f, 1.0f, 0.001f, 1.0f },
        { 232, "ensembleLayer1Mix", "Foundation Layer", K::Float, 0.0f, 1.0f, 0.001f, 0.82f },
        { 236, "ensembleSectionWeight", "Section Weight", K::Float, 0.0f, 1.0f, 0.001f, 0.58f },
        { 237, "gestureBowPressure", "Bow Pressure", K::Float, 0.0f, 1.0f, 0.001f, 0.34f },
        { 255, "gestureRetrigger", "Retrigger Behaviour", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 260, "gestureVelocity", "Gesture Velocity", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 261, "shapeFundamental", "Shape Fundamental", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 284, "shapeDrive", "Shape Drive", K::Float, 0.0f, 1.0f, 0.001f, 0.0f },
        { 285, "envAmpDecay", "Amp Decay", K::Float, 0.0f, 1.0f, 0.001f, 0.0f },
        { 286, "envAmpSustain", "Amp Sustain", K::Float, 0.0f, 1.0f, 0.001f, 1.0f },
        { 292, "envGestureRelease", "Gesture Env Release", K::Float, 0.0f, 1.5f, 0.001f, 0.3f },
        { 299, "envBodyAmount", "Body Env Amount", K::Float, -1.0f, 1.0f, 0.001f, 0.0f },
        { 306, "envSpectralVelocity", "Spectral Env Velocity", K::Float, 0.0f, 1.0f, 0.001f, 0.5f },
        { 307, "filter1Enabled", "Filter One Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 309, "filterRouting", "Filter Routing", K::Choice, 0.0f, 2.0f, 1.0f, 0.0f },
        { 311, "filter1Mode", "Filter One Mode", K::Choice, 0.0f, 3.0f, 1.0f, 0.0f },
        { 313, "filter1Cutoff", "Filter One Cutoff", K::Skewed, 20.0f, 20000.0f, 1.0f, 10000.0f },
        { 317, "filter1EnvAmount", "Filter One Envelope", K::Float, -1.0f, 1.0f, 0.001f, 0.0f },
        { 321, "filter2Slope", "Filter Two Slope", K::Choice, 0.0f, 1.0f, 1.0f, 0.0f },
        { 322, "filter2Cutoff", "Filter Two Cutoff", K::Skewed, 20.0f, 20000.0f, 1.0f, 6500.0f },
        { 327, "filterBalance", "Filter Balance", K::Float, 0.0f, 1.0f, 0.001f, 0.35f },
        { 328, "filterEnvAttack", "Filter Envelope Attack", K::Skewed, 0.001f, 10.0f, 0.001f, 0.05f },
        { 331, "filterEnvRelease", "Filter Envelope Release", K::Skewed, 0.001f, 45.0f, 0.001f, 2.0f },
        { 334, "filterFormantShift", "Filter Formant Shift", K::Float, -24.0f, 24.0f, 0.01f, 0.0f },
        { 336, "filterLowFocus", "Filter Low End Focus", K::Float, -1.0f, 1.0f, 0.001f, 0.0f },
        { 339, "filterMotion", "Filter Motion", K::Float, 0.0f, 1.0f, 0.001f, 0.0f },
        { 340, "modEnv1Attack", "Motion Env 1 Attack", K::Float, 0.001f, 30.0f, 0.001f, 0.08f },
        { 343, "modEnv1Release", "Motion Env 1 Release", K::Float, 0.001f, 45.0f, 0.001f, 1.4f },
        { 361, "modEnv4Release", "Motion Env 4 Release", K::Float, 0.001f, 45.0f, 0.001f, 12.0f },
        { 363, "modEnv4Velocity", "Motion Env 4 Velocity", K::Float, 0.0f, 1.0f, 0.001f, 0.08f },
        { 364, "lfo1Enabled", "LFO 1 Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 367, "rnd1Enabled", "Random 1 Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 372, "modEnv4Enabled", "Motion Env 4 Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 1.0f },
        { 373, "matrix1Enabled", "Matrix 1 Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
        { 384, "matrix12Enabled", "Matrix 12 Enabled", K::Bool, 0.0f, 1.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Indexes by position and does not look up by ID, so a row that kept its ID but moved in
        // the layout also fails.
        const auto& row = parameterRowsBegin()[c.position];
        EXPECT_STREQ (row.id, c.id);
        EXPECT_STREQ (row.name, c.name);
        EXPECT_EQ (row.kind, c.kind);
        EXPECT_EQ (row.min, c.min);
        EXPECT_EQ (row.max, c.max);
        EXPECT_EQ (row.step, c.step);
        EXPECT_EQ (row.defaultValue, c.defaultValue);
    }
}

// Every default lies in its range and on its step; the one exception is "output", whose default
// is 9/11 (+3 dB) rather than a multiple of its step.
TEST (ParameterRows, DefaultsLieInsideTheRangeAndOnTheStep)
{
    std::set<std::string> offStep;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
    {
        SCOPED_TRACE (row->id);
        EXPECT_LT (row->min, row->max);
        EXPECT_GE (row->defaultValue, row->min);
        EXPECT_LE (row->defaultValue, row->max);
        EXPECT_GT (row->step, 0.0f);

        // Computed in double so that only the default's own rounding counts. For example,
        // mainDynamics gives 0.58 / 0.001, which is about 580 and within 0.001 of a whole step.
        // output gives 0.8181818 / 0.001 = 818.18, which is 0.18 off a step.
        const auto stepsFromMin = (static_cast<double> (row->defaultValue) - row->min) / row->step;

        // The 0.001 tolerance absorbs the float rounding of defaults like 0.58f, while still
        // catching a default that sits part of the way between two steps.
        if (std::abs (stepsFromMin - std::round (stepsFromMin)) > 0.001)
            offStep.insert (row->id);

        // Only skewed rows use centre. A centre strictly inside the range is needed for the skew
        // derived from it, which SkewedRangesPutTheirCentreAtHalfway checks.
        if (row->kind == ParameterKind::Skewed)
        {
            EXPECT_GT (row->centre, row->min);
            EXPECT_LT (row->centre, row->max);
        }
    }

    // The comparison is of whole sets, so a second off-step row fails here, and so does output
    // moving onto its step.
    EXPECT_EQ (offStep, std::set<std::string> { "output" });
}

TEST (ParameterRows, ChoiceRowsMatchTheirOptionLists)
{
    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
    {
        const bool isChoice = row->kind == ParameterKind::Choice || row->kind == ParameterKind::ChoiceFromList;
        // A row carries a choice list exactly when it is a choice kind. A Float or Bool row with a
        // list fails, and so does a choice row without one.
        EXPECT_EQ (row->choices != ChoiceList::none, isChoice) << row->id;

        if (isChoice)
            EXPECT_EQ (getChoiceTexts (row->choices).size(), juce::roundToInt (row->max) + 1) << row->id;

        if (row->kind == ParameterKind::ChoiceFromList)
            EXPECT_TRUE (row->choices == ChoiceList::matrixSources || row->choices == ChoiceList::matrixTargets);
    }
}

// ---------------------------------------------------------------------------------------------
// The modulation targets against the layout

TEST (ParameterRows, EveryTargetIsAnActiveFloatParameter)
{
    // Index 0 is skipped because it is the "Off" entry of the target list and names no parameter.
    for (int i = 1; i < numModulationTargets; ++i)
    {
        const auto& target = getModulationTarget (i);
        SCOPED_TRACE (target.parameterId);
        const auto* row = findParameterRow (target.parameterId);
        ASSERT_NE (row, nullptr);
        EXPECT_TRUE (isFloatKind (row->kind));
        // A target may not be a legacy row or a matrix slot row. As a result a slot's own amount
        // can never be chosen as a modulation destination.
        EXPECT_FALSE (isLegacyPosition (row->position));
        EXPECT_FALSE (isMatrixSlotId (row->id));
    }
}

TEST (ParameterRows, EveryActiveFloatIsATargetExceptTheStatesOutputAndAmounts)
{
    // The two seven-state controls and output are excluded by name. Matrix slot amounts are
    // excluded by the prefix rule instead.
    const std::set<std::string> notTargets { "mainGesture", "mainField", "output" };

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
    {
        const std::string id = row->id;
        const bool expected = isFloatKind (row->kind) && ! isLegacyPosition (row->position)
                           && ! isMatrixSlotId (id) && notTargets.count (id) == 0;
        // getMatrixTargetIndex gives 0 for an ID that is not a target. Together with the test
        // above, this makes the targets exactly the set of rows described by expected.
        EXPECT_EQ (getMatrixTargetIndex (row->id) != 0, expected) << id;
    }
}

// Within the macro and voice-detail families the targets follow the layout's order.
TEST (ParameterRows, VoiceTargetsFollowTheLayoutOrder)
{
    // Starting at -1 lets a target at position 0 pass the strictly-greater check.
    int lastPosition = -1;

    // Only targets 1 to 126 are held to layout order. Targets after 126 may appear in any order
    // relative to the layout.
    for (int i = 1; i <= 126; ++i)
    {
        const int position = rowOf (getModulationTarget (i).parameterId).position;
        EXPECT_GT (position, lastPosition) << getModulationTarget (i).parameterId;
        lastPosition = position;
    }
}

// ---------------------------------------------------------------------------------------------
// Ranges

TEST (ParameterRanges, LfoRateFollowsASquareLawSnappedToATenThousandthHertz)
{
    // from runs a normalised value through the square law start + (end - start) * t² and then
    // snaps the result to the 0.0001 Hz grid. to is the inverse. For example, t = 0.25 gives 0.001
    // + 19.999 * 0.0625 = 1.2509375, which snaps to 1.2509.
    const auto from = [] (float t) { return lfoRateSnap (lfoRateStart, lfoRateEnd, lfoRateFrom0To1 (lfoRateStart, lfoRateEnd, t)); };
    const auto to = [] (float rate) { return lfoRateTo0To1 (lfoRateStart, lfoRateEnd, rate); };

    EXPECT_FLOAT_EQ (from (0.0f), 0.001f);
    EXPECT_FLOAT_EQ (from (0.25f), 1.2509f);
    // Before snapping, t = 0.5 gives 0.001 + 19.999 * 0.25 = 5.00075, which lies halfway between
    // two grid points and is expected to snap up to 5.0008.
    EXPECT_NEAR (lfoRateFrom0To1 (lfoRateStart, lfoRateEnd, 0.5f), 5.00075f, 1.0e-6f);
    EXPECT_FLOAT_EQ (from (0.5f), 5.0008f);
    EXPECT_FLOAT_EQ (from (1.0f), 20.0f);
    // The inverse takes a square root. For 0.08 Hz this is sqrt(0.079 / 19.999) ≈ 0.06285, and for
    // 1 Hz it is sqrt(0.999 / 19.999) ≈ 0.22350.
    EXPECT_NEAR (to (0.08f), 0.0628506f, 1.0e-6f);
    EXPECT_NEAR (to (1.0f), 0.2235005f, 1.0e-6f);

    // outside the range, and values that are not numbers, land on the range
    EXPECT_FLOAT_EQ (from (-1.0f), 0.001f);
    // Clamping happens before squaring. Without it, t = -1 would square to 1 and give 20 Hz
    // instead of the 0.001 Hz the previous line expects.
    EXPECT_FLOAT_EQ (from (2.0f), 20.0f);
    // NaN goes to the bottom of the range in the mapping, in the inverse and in the snap function
    // itself.
    EXPECT_FLOAT_EQ (from (std::nanf ("")), 0.001f);
    EXPECT_FLOAT_EQ (to (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (to (100.0f), 1.0f);
    EXPECT_FLOAT_EQ (to (std::nanf ("")), 0.0f);
    EXPECT_FLOAT_EQ (lfoRateSnap (lfoRateStart, lfoRateEnd, 1000.0f), 20.0f);
    EXPECT_FLOAT_EQ (lfoRateSnap (lfoRateStart, lfoRateEnd, std::nanf ("")), 0.001f);

    // a snapped rate is a multiple of 0.0001 Hz (to single precision) and stays put when snapped
    // again, and the mapping is monotonic
    float last = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const auto rate = from ((float) i / 1000.0f);
        const auto multiple = std::round ((double) rate / 0.0001) * 0.0001;
        // The tolerance scales with the rate and is about two single-precision steps, because a
        // float cannot hold most multiples of 0.0001 exactly.
        EXPECT_NEAR (rate, multiple, rate * 2.5e-7) << rate;
        // Snapping must be idempotent, so a stored rate does not drift when it passes through the
        // range again.
        EXPECT_EQ (lfoRateSnap (lfoRateStart, lfoRateEnd, rate), rate);
        // Uses greater-or-equal, so neighbouring inputs may snap to the same rate, but the rate
        // must never fall as t rises.
        EXPECT_GE (rate, last);
        last = rate;
    }
}

// ---------------------------------------------------------------------------------------------
// The layout as the host sees it

TEST_F (HostedLayout, HoldsTheRowsInOrderWithTheirNames)
{
    const auto& list = host.getParameters();
    ASSERT_EQ (list.size(), numParameterRows);

    for (int i = 0; i < numParameterRows; ++i)
    {
        const auto& row = parameterRowsBegin()[i];
        // The processor's list holds base-class parameter pointers. A null result here means a
        // parameter that is not ranged.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        // The host index equals the row position, so hosts that address parameters by index see
        // the table's order.
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), juce::String());

        // each starts at its default; the parameter state reads it back snapped to the step
        const auto& range = p->getNormalisableRange();
        // getDefaultValue is normalised, so it is compared with the row default converted through
        // the parameter's own range.
        EXPECT_NEAR (p->getDefaultValue(), p->convertTo0to1 (row.defaultValue), 1.0e-6f) << row.id;
        // The value-tree state stores plain values snapped to the range. For output this reads
        // 0.818, not the row's 0.8181818.
        EXPECT_NEAR (host.parameters.getRawParameterValue (row.id)->load(), range.snapToLegalValue (row.defaultValue), 1.0e-6f) << row.id;

        EXPECT_FLOAT_EQ (range.start, row.min) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.max) << row.id;

        // The lambda is invoked at once so the switch can return per kind. The return after the
        // switch covers a kind value outside the enumerators.
        const bool isExpectedClass = [&]
        {
            switch (row.kind)
            {
                case ParameterKind::Float:
                case ParameterKind::Skewed:
                case ParameterKind::LfoRate: return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
                case ParameterKind::Choice:
                case ParameterKind::ChoiceFromList: return dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
                case ParameterKind::Bool: return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
            }
            return false;
        }();
        EXPECT_TRUE (isExpectedClass) << row.id;
    }
}

TEST_F (HostedLayout, OutputDefaultsToPlusThreeDecibels)
{
    // The parameter is built with 9/11 of the -24..+9 dB span; the framework snaps defaults to
    // the step, so the host and the parameter state see 0.818 (+2.994 dB).
    auto* output = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("output"));
    ASSERT_NE (output, nullptr);
    // The range is 0 to 1, so normalised and plain values are the same number here. get() still
    // returns the unsnapped 9/11, while the normalised default and the stored value return the
    // snapped 0.818.
    EXPECT_FLOAT_EQ (output->get(), 9.0f / 11.0f);
    EXPECT_FLOAT_EQ (parameter ("output").getDefaultValue(), 0.818f);
    EXPECT_FLOAT_EQ (host.parameters.getRawParameterValue ("output")->load(), 0.818f);
}

TEST_F (HostedLayout, ShowsDefaultsAsTheirTexts)
{
    struct Case { const char* id; const char* text; };
    const Case cases[] = {
        { "mainGesture", "0.0000000" },  // 1/6 is no decimal step: seven places
        { "mainDynamics", "0.580" },
        { "output", "0.818" },
        { "mainEnsembleCore", "Grand" },
        { "performanceMode", "Optimal" },
        { "reverbType", "Hall" },
        { "engine1Mode", "Modal Table" },
        { "osc2WaveType", "Tri" },
        { "filterSlope", "24 dB" },
        { "filter1Slope", "12 dB" },
        { "chorus", "On" },
        { "modulationBypass", "Off" },
        { "matrix1Source", "Off" },
        { "matrix12Target", "Off" },
        { "filter1Cutoff", "10000" },
        { "filterFormantShift", "0.00" },
        { "whiteNoiseMix", "0.0200" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.text)) << c.id;
    }
}

TEST_F (HostedLayout, MatrixSlotsOfferTheSourceAndTargetLists)
{
    const auto sources = getMatrixSourceNames();
    const juce::StringArray expectedSources { "Off", "LFO 1", "LFO 2", "LFO 3", "Random 1", "Random 2",
                                              "Motion Env 1", "Motion Env 2", "Motion Env 3", "Motion Env 4",
                                              "Mod Wheel", "Aftertouch" };
    // The twelve names match the row range 0 to 11 of every matrix source choice.
    EXPECT_EQ (sources, expectedSources);

    const auto targets = getMatrixTargetNames();
    // The display list has one name per modulation target, including index 0, so a target's choice
    // index and its target-table index are the same number.
    ASSERT_EQ (targets.size(), numModulationTargets);

    for (int i = 0; i < numModulationTargets; ++i)
        EXPECT_EQ (targets[i], juce::String (getModulationTarget (i).displayName));

    for (int n = 1; n <= 12; ++n)
    {
        // Builds the slot IDs as "matrix" + n + "Source" and "matrix" + n + "Target", which
        // matches the row IDs from "matrix1Source" to "matrix12Target".
        const auto slot = "matrix" + juce::String (n);
        auto* source = dynamic_cast<juce::AudioParameterChoice*> (host.parameters.getParameter (slot + "Source"));
        auto* target = dynamic_cast<juce::AudioParameterChoice*> (host.parameters.getParameter (slot + "Target"));
        ASSERT_NE (source, nullptr);
        ASSERT_NE (target, nullptr);
        EXPECT_EQ (source->choices, expectedSources);
        EXPECT_EQ (target->choices, targets);
        // Index 0 is "Off" in both lists, so every slot starts with no connection.
        EXPECT_EQ (source->getIndex(), 0);
        EXPECT_EQ (target->getIndex(), 0);
    }

    auto& target = parameter ("matrix3Target");
    // A normalised value of 1.0 selects the last entry of each list. For targets this is "Motion
    // Env 4 Velocity", and for sources it is "Aftertouch".
    EXPECT_EQ (target.getText (1.0f, 100), "Motion Env 4 Velocity");
    EXPECT_EQ (parameter ("matrix3Source").getText (1.0f, 100), "Aftertouch");
}

TEST_F (HostedLayout, ChoicesShowTheirOptionTexts)
{
    struct Case { const char* id; juce::StringArray options; };
    const Case cases[] = {
        { "mainEnsembleCore", { "Solo Seed", "Chamber", "Section", "Grand", "Divisi", "Spectral", "Otherworld" } },
        { "performanceMode", { "Full", "Optimal", "CPU Saver", "Ultra Saver" } },
        { "delayType", { "Stereo", "Tape", "Ping Pong", "Diffuse", "Dub", "Cloud" } },
        { "lfo2Shape", { "Sine", "Triangle", "Saw", "Stepped" } },
        { "filter2Model", { "Silk", "Ladder", "Ripple" } },
        { "filter1Mode", { "Low Pass", "Band Pass", "High Pass", "Notch" } },
        { "engine2Mode", { "String", "Modal", "Body Modal", "Modal Table", "Low Modal" } },
        { "engine3Mode", { "Utility", "Body Table", "Bright Utility WT", "Utility Modal", "Hybrid" } },
        { "legacyFilter2Mode", { "Off", "LP12", "BP", "HP" } },
        { "filter3Mode", { "Off", "Clip", "Ladder Tone", "Allpass" } },
        { "filterMode", { "LP", "BP", "HP" } },
        { "filterModel", { "SVF", "Ladder" } },
        { "auraCharacter", { "Octave Body", "Subharmonic Body", "Glass Third", "Metal Fifth" } },
    };

    for (const auto& c : cases)
    {
        // A null cast fails the case, as does an ID with no parameter, since both reach the same
        // null check.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (host.parameters.getParameter (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->choices, c.options) << c.id;
    }
}

TEST_F (HostedLayout, SkewedRangesPutTheirCentreAtHalfway)
{
    struct Case { const char* id; float centre; float skew; };
    // The expected skew follows from the centre as log 0.5 / log((centre - min) / (max - min)).
    // For filter1Cutoff: (1000 - 20) / 19980 ≈ 0.04905, ln ≈ -3.0150, and -0.6931 / -3.0150 ≈
    // 0.2299.
    const Case cases[] = {
        { "filter1Cutoff", 1000.0f, 0.2299045f },
        { "filter2Cutoff", 1000.0f, 0.2299045f },
        { "filterEnvAttack", 0.4f, 0.2151776f },
        { "filterEnvDecay", 0.8f, 0.2152580f },
        { "filterEnvRelease", 1.2f, 0.1912050f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_NEAR (range.skew, c.skew, 1.0e-6f);
        // With a one-sided skew, normalised 0.5 maps to the centre and not to the middle of a
        // symmetric curve.
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.centre * 1.0e-5f);
        EXPECT_NEAR (p.convertTo0to1 (c.centre), 0.5f, 1.0e-5f);
        // The row's centre must be the value the hosted range was actually built from.
        EXPECT_EQ (rowOf (c.id).centre, c.centre);
    }

    EXPECT_FLOAT_EQ (parameter ("filter1Cutoff").convertFrom0to1 (0.5f), 1000.0f);
    // Both cutoff defaults, 10000 and 6500, lie above the 1000 Hz centre, so their normalised
    // defaults exceed 0.5.
    EXPECT_GT (parameter ("filter1Cutoff").getDefaultValue(), 0.5f);
    EXPECT_GT (parameter ("filter2Cutoff").getDefaultValue(), 0.5f);
}

TEST_F (HostedLayout, LfoRateParametersUseTheSquareLaw)
{
    for (const char* id : { "lfo1Rate", "lfo2Rate", "lfo3Rate" })
    {
        SCOPED_TRACE (id);
        auto& p = parameter (id);
        // The interval is 0, so the 0.0001 Hz grid checked below does not come from a plain step
        // on the range.
        EXPECT_EQ (p.getNormalisableRange().interval, 0.0f);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.0f), 0.001f);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.25f), 1.2509f);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.5f), 5.0008f);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (1.0f), 20.0f);
        EXPECT_NEAR (p.convertTo0to1 (1.0f), 0.2235005f, 1.0e-6f);
    }

    // Matches to (0.08) above, the normalised position of lfo1Rate's 0.08 Hz default under the
    // square law.
    EXPECT_NEAR (parameter ("lfo1Rate").getDefaultValue(), 0.0628506f, 1.0e-6f);

    // a rate set by the host is held on the 0.0001 Hz grid
    auto& rate = parameter ("lfo2Rate");
    rate.setValueNotifyingHost (0.3f);
    const auto plain = host.parameters.getRawParameterValue ("lfo2Rate")->load();
    // Normalised 0.3 gives 0.001 + 19.999 * 0.3² = 1.80091 Hz before snapping, so the stored value
    // must be within one grid step of that.
    EXPECT_NEAR (plain, 0.001f + 19.999f * 0.09f, 0.0001f);
    EXPECT_NEAR ((double) plain / 0.0001, std::round ((double) plain / 0.0001), 0.01);
}

TEST_F (HostedLayout, SevenStateControlsTakeOnlySevenValues)
{
    // Both rows have step 1/6 over 0 to 1, so the only legal values are 0, 1/6, up to 1, which are
    // seven states.
    for (const char* id : { "mainGesture", "mainField" })
    {
        auto& p = parameter (id);
        const auto* raw = host.parameters.getRawParameterValue (id);

        for (int i = 0; i <= 100; ++i)
        {
            p.setValueNotifyingHost ((float) i / 100.0f);
            const auto v = raw->load();
            // The state is rounded to the nearest sixth. For example, i = 30 gives 0.3 * 6 = 1.8,
            // which is state 2, stored as 1/3.
            const auto state = std::round (v * 6.0f);
            EXPECT_NEAR (v, state / 6.0f, 1.0e-6f) << id << " at " << i;
            // The stored state must be the one nearest the value the host sent, not merely some
            // legal sixth.
            EXPECT_EQ (state, std::round ((float) i / 100.0f * 6.0f)) << id << " at " << i;
        }
    }
}

TEST_F (HostedLayout, SnapsHostValuesToTheStepAndRange)
{
    auto& feedback = parameter ("delayFeedback");
    // The normalised maximum maps to the row maximum of 0.9, not to 1.0.
    feedback.setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (host.parameters.getRawParameterValue ("delayFeedback")->load(), 0.9f);

    auto& coarse = parameter ("osc2Coarse");
    coarse.setValueNotifyingHost (0.51f);  // -24 + 48 * 0.51 = 0.48 semitones
    EXPECT_FLOAT_EQ (host.parameters.getRawParameterValue ("osc2Coarse")->load(), 0.0f);

    auto& core = parameter ("mainEnsembleCore");
    // The normalised value 1.0 selects the last index, 6, and shows that option's text.
    core.setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (host.parameters.getRawParameterValue ("mainEnsembleCore")->load(), 6.0f);
    EXPECT_EQ (core.getCurrentValueAsText(), "Otherworld");
}
