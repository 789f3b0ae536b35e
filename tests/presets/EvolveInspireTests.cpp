/*
 * Tests the processor's two generators, evolvePreset and inspirePreset, which build a new
 * PresetRecord from a juce::Random and leave the processor as it was. Every test starts from
 * preset 31, chosen in SetUp. The tests compare each generated record with the captured one
 * through presetFields, whose evolve rules give each field's width and range. Several tests replay
 * the same seed through floatDraws to tie a field to a particular draw, so they depend on the
 * order in which each generator consumes random numbers. The same seed must always give the same
 * record.
 */
#include "PresetTestSupport.h"

#include "core/ParameterLayout.h"
#include "engine/ModulationTargetTable.h"

#include <set>

namespace
{
// The sequence of nextFloat draws a seed gives, to check which draw a field took.
std::vector<float> floatDraws (juce::int64 seed, int count)
{
    // This uses the same seed as the generator's Random, so draws[i] matches the generator's i-th
    // draw, provided each draw advances the sequence by one step.
    juce::Random random (seed);
    std::vector<float> draws;

    for (int i = 0; i < count; ++i)
        draws.push_back (random.nextFloat());

    return draws;
}

bool inParameterRange (const PresetField& field, float value)
{
    // A parameter ID with no row counts as out of range, so an unknown field fails the test.
    const auto* row = findParameterRow (field.parameterId);
    return row != nullptr && value >= row->min && value <= row->max;
}

class Generators : public ::testing::Test
{
protected:
    // Index 31 is "Vessane Grand Tirel", the last entry of the factory bank.
    void SetUp() override { processor->selectPresetByIndex (31); }

    std::unique_ptr<VessaneTirelAudioProcessor> processor = makeProcessor();
};
} // namespace

TEST_F (Generators, EvolveMovesEachFloatWithinItsWidthAndRange)
{
    const auto before = processor->capturePreset();

    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        juce::Random random (seed);
        const auto evolved = processor->evolvePreset (random);
        EXPECT_EQ (evolved.name, "Evolved Vessane");
        EXPECT_EQ (evolved.category, "User");

        for (const auto& field : presetFields)
        {
            const auto was = field.member.get (before);
            const auto now = field.member.get (evolved);
            const auto& rule = field.evolve;

            // A field without a moving rule must keep its value. The two filter switches are
            // exempt, because evolve may flip one of them, as tested below.
            if (! rule.moves())
            {
                const bool filterSwitch = field.member.onOff == &PresetRecord::filter1Enabled
                                          || field.member.onOff == &PresetRecord::filter2Enabled;

                if (! filterSwitch)
                {
                    EXPECT_EQ (now, was) << field.parameterId;
                }

                continue;
            }

            // ASSERT ends the test at the first field that leaves its range, instead of reporting
            // the same fault for all 200 seeds.
            ASSERT_GE (now, rule.low) << field.parameterId;
            ASSERT_LE (now, rule.high) << field.parameterId;

            if (rule.scaled)
            {
                // Scaled fields move by a factor of at most 2^width in either direction, and the
                // factors 1.0001 and 0.9999 absorb float rounding. For example, with width 0.16, a
                // cutoff of 1000 may land between about 895 and 1117.
                EXPECT_LE (now, was * std::pow (2.0f, rule.width) * 1.0001f) << field.parameterId;
                EXPECT_GE (now, was * std::pow (2.0f, -rule.width) * 0.9999f) << field.parameterId;
            }
            else
            {
                // Unscaled fields move additively, by at most the width.
                EXPECT_LE (std::abs (now - was), rule.width * 1.0001f) << field.parameterId;
            }
        }

        // Evolve never touches the modulation matrix.
        EXPECT_EQ (evolved.matrixEnabled, before.matrixEnabled);
        EXPECT_EQ (evolved.matrixSource, before.matrixSource);
        EXPECT_EQ (evolved.matrixTarget, before.matrixTarget);
        EXPECT_EQ (evolved.matrixAmount, before.matrixAmount);
    }

    // nothing of the processor changes
    expectSameRecord (processor->capturePreset(), before);
    EXPECT_EQ (processor->getCurrentPresetName(), "Vessane Grand Tirel");
}

TEST_F (Generators, EvolveDrawsInTheRecordsOrder)
{
    const auto before = processor->capturePreset();

    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        // 212 draws cover the highest index read below (209).
        const auto draws = floatDraws (seed, 212);
        juce::Random random (seed);
        const auto evolved = processor->evolvePreset (random);

        // the first draw moves GESTURE; draw 104 decides the filter switch; the draws after it
        // (one more when a switch flipped) move the filter cutoff and, last, the glow mix
        const auto gesture = juce::jlimit (0.0f, 1.0f, before.mainGesture + (draws[0] * 2.0f - 1.0f) * 0.1f);
        EXPECT_EQ (evolved.mainGesture, gesture) << seed;

        // A flip consumes one extra draw (105), so every later draw moves up one index when draw
        // 104 is below 0.08.
        const auto flipped = draws[104] < 0.08f;
        const auto cutoffDraw = draws[flipped ? 106 : 105];
        const auto cutoff = juce::jlimit (20.0f, 20000.0f, std::pow (2.0f, (cutoffDraw * 2.0f - 1.0f) * 0.16f) * before.filter1Cutoff);
        EXPECT_EQ (evolved.filter1Cutoff, cutoff) << seed;

        const auto glowDraw = draws[flipped ? 209 : 208];
        const auto glowMix = juce::jlimit (0.0f, 0.24f, (glowDraw * 2.0f - 1.0f) * 0.015f + before.glowMix);
        EXPECT_EQ (evolved.glowMix, glowMix) << seed;
        // A switch has changed exactly when draw 104 said so.
        EXPECT_EQ ((evolved.filter1Enabled != before.filter1Enabled) || (evolved.filter2Enabled != before.filter2Enabled), flipped);
    }
}

TEST_F (Generators, EvolveFlipsAtMostOneFilterInAboutEightPercentOfCalls)
{
    const auto before = processor->capturePreset();
    int flips = 0;
    constexpr int calls = 4000;

    for (juce::int64 seed = 1; seed <= calls; ++seed)
    {
        juce::Random random (seed * 7919);
        const auto evolved = processor->evolvePreset (random);
        // Each call may change at most one of the two switches. That one changed switch is what
        // the 8 % is measured on.
        const auto changed = (evolved.filter1Enabled != before.filter1Enabled ? 1 : 0) + (evolved.filter2Enabled != before.filter2Enabled ? 1 : 0);
        ASSERT_LE (changed, 1);
        flips += changed;
    }

    // For 4000 calls, 0.08 ± 0.015 allows between 260 and 380 flips.
    EXPECT_NEAR (flips / (double) calls, 0.08, 0.015);
}

TEST_F (Generators, EvolveEdgesStayInside)
{
    auto record = processor->capturePreset();
    // Fields are put at or near their range edges, so each evolved value can be checked against
    // the side it cannot cross.
    record.mainGesture = 0.0f;
    record.mainField = 1.0f;
    record.filter1Cutoff = 20000.0f;
    record.filter2Cutoff = 20.0f;
    record.lfo1Rate = 5.0f;
    record.modEnv4Release = 12.0f;
    record.sparkleMix = 0.5f;
    processor->applyPreset (record);

    for (juce::int64 seed = 1; seed <= 100; ++seed)
    {
        juce::Random random (seed);
        const auto evolved = processor->evolvePreset (random);
        EXPECT_GE (evolved.mainGesture, 0.0f);
        EXPECT_LE (evolved.mainGesture, 0.1f);
        EXPECT_GE (evolved.mainField, 0.9f);
        // 20000 × 2^-0.16 ≈ 17900 is the lowest a cutoff at the top can fall, and 20 × 2^0.16 ≈
        // 22.35 is the highest one at the bottom can rise.
        EXPECT_GE (evolved.filter1Cutoff, 17900.0f);
        EXPECT_LE (evolved.filter1Cutoff, 20000.0f);
        EXPECT_GE (evolved.filter2Cutoff, 20.0f);
        EXPECT_LE (evolved.filter2Cutoff, 22.35f);
        EXPECT_NEAR (evolved.lfo1Rate, 5.0f, 0.0301f);
        EXPECT_NEAR (evolved.modEnv4Release, 12.0f, 0.1001f);
        EXPECT_LE (evolved.sparkleMix, 0.22f);
    }

    juce::Random first (99), second (99);
    // Two Randoms with equal seeds must give identical records.
    expectSameRecord (processor->evolvePreset (first), processor->evolvePreset (second));
}

TEST_F (Generators, InspireKeepsItsPromises)
{
    auto& p = *processor;
    // Both values are set before the capture, so the record that inspire must keep for these
    // fields holds them.
    p.setParameterPlain ("unisonVoices", 12.0f);
    p.setParameterPlain ("output", 0.4f);
    const auto before = p.capturePreset();
    // Indexed by the number of recipe routings found, 0 to 3.
    std::array<int, 4> routingCounts {};

    for (juce::int64 seed = 1; seed <= 600; ++seed)
    {
        juce::Random random (seed);
        const auto inspired = p.inspirePreset (random);
        EXPECT_EQ (inspired.name, "Inspired Vessane");
        EXPECT_EQ (inspired.category, "User");
        EXPECT_TRUE (inspired.reverb);

        // the older settings and the output level are the captured ones
        for (const auto& field : presetFields)
        {
            if (field.section == PresetSection::older)
            {
                EXPECT_EQ (field.member.get (inspired), field.member.get (before)) << field.parameterId;
            }
        }

        // every value lies within its parameter's range
        for (const auto& field : presetFields)
            ASSERT_TRUE (inParameterRange (field, field.member.get (inspired))) << field.parameterId << " seed " << seed;

        // at most one of the three modulated effects, the others silent
        EXPECT_LE ((int) inspired.chorus + (int) inspired.ensemble + (int) inspired.dimension, 1);
        // An effect that is off must have an amount plus mix of zero.
        EXPECT_TRUE (inspired.chorus || inspired.chorusAmount + inspired.chorusMix == 0.0f);
        EXPECT_TRUE (inspired.ensemble || inspired.ensembleAmount + inspired.ensembleMix == 0.0f);
        EXPECT_TRUE (inspired.dimension || inspired.dimensionAmount + inspired.dimensionMix == 0.0f);

        EXPECT_LE (inspired.filter2Cutoff, 17000.0f);

        // recipe routings (sources 1..9), then the six MIDI routings, then empty slots
        size_t k = 0;
        std::set<int> routedSources;

        // Recipe routings are the leading enabled slots with a source no higher than motionEnv4.
        // The loop stops at the first disabled slot or at the first slot with a higher source,
        // where the MIDI routings start.
        while (k < PresetRecord::numMatrixSlots && inspired.matrixEnabled[k] && inspired.matrixSource[k] <= PresetSource::motionEnv4)
        {
            EXPECT_GE (inspired.matrixSource[k], PresetSource::lfo1);
            EXPECT_GT (inspired.matrixTarget[k], 0);
            EXPECT_GT (std::abs (inspired.matrixAmount[k]), 0.0f);
            routedSources.insert (inspired.matrixSource[k]);
            ++k;
        }

        // ASSERT, because k then indexes routingCounts, which has four entries.
        ASSERT_LE (k, 3u);
        ++routingCounts[k];

        // The MIDI routings follow straight after the recipe ones, so the slot they start in moves
        // with k.
        for (const auto& midi : defaultMidiRoutingsForTest)
        {
            EXPECT_TRUE (inspired.matrixEnabled[k]);
            EXPECT_EQ (inspired.matrixSource[k], midi.source);
            EXPECT_EQ (inspired.matrixTarget[k], getMatrixTargetIndex (midi.target));
            EXPECT_EQ (inspired.matrixAmount[k], midi.amount);
            ++k;
        }

        for (; k < PresetRecord::numMatrixSlots; ++k)
        {
            EXPECT_FALSE (inspired.matrixEnabled[k]);
            EXPECT_EQ (inspired.matrixSource[k], 0);
        }

        // exactly the routed sources are switched on
        for (int source = PresetSource::lfo1; source <= PresetSource::motionEnv4; ++source)
            EXPECT_EQ (inspired.*sourceSwitchOf (source), routedSources.count (source) == 1) << "source " << source;
    }

    // routing limits 0..3 with the chances 25, 45, 25 and 5 % (a recipe writes every routing
    // its limit allows, so the count of recipe routings is the limit)
    EXPECT_NEAR (routingCounts[0] / 600.0, 0.25, 0.06);
    // Out of 600 calls these are about 150, 270, 150 and 30. The tolerances are ±36 for the first
    // three and ±18 for the last.
    EXPECT_NEAR (routingCounts[1] / 600.0, 0.45, 0.06);
    EXPECT_NEAR (routingCounts[2] / 600.0, 0.25, 0.06);
    EXPECT_NEAR (routingCounts[3] / 600.0, 0.05, 0.03);

    // After 600 calls the processor still holds the captured preset.
    expectSameRecord (p.capturePreset(), before);
}

TEST_F (Generators, InspireDrawsTheMacrosFirst)
{
    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        const auto draws = floatDraws (seed, 12);
        juce::Random random (seed);
        const auto inspired = processor->inspirePreset (random);

        // Draw 0 picks a gesture state from cumulative bounds. For example, 0.8 passes 0.34, 0.68
        // and 0.76 but not 0.81, which gives state 3 and a gesture of 0.5; a draw of 0.94 or more
        // gives state 6, a gesture of 1.0.
        const float bounds[] = { 0.34f, 0.68f, 0.76f, 0.81f, 0.9f, 0.94f };
        int state = 0;
        while (state < 6 && draws[0] >= bounds[state])
            ++state;

        EXPECT_EQ (inspired.mainGesture, state / 6.0f) << seed;
        // Draw 1 is spread uniformly over 0.18..0.82. Draws 2 to 8 are consumed but not checked
        // here.
        EXPECT_EQ (inspired.mainField, draws[1] * 0.64f + 0.18f) << seed;
        EXPECT_EQ (inspired.mainRelease, draws[9] * 0.66f + 0.24f) << seed;
        // draw 10 is the ensemble core (an integer); draw 11 the section size
        EXPECT_EQ (inspired.ensembleSectionSize,
                   juce::jlimit (0.2f, 0.95f, draws[11] * 0.12f + (inspired.mainDensity * 0.72f + 0.16f))) << seed;
    }

    juce::Random first (4242), second (4242);
    expectSameRecord (processor->inspirePreset (first), processor->inspirePreset (second));
}

TEST_F (Generators, AppliedGeneratedSoundsSnapIntoTheParameters)
{
    auto& p = *processor;

    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        juce::Random random (seed);
        const auto inspired = p.inspirePreset (random);
        p.applyPreset (inspired);
        EXPECT_EQ (p.getCurrentPresetName(), "Inspired Vessane");
        // Applying snaps mainField to sixths: 0.45 becomes round(2.7) / 6 = 0.5.
        EXPECT_PARAMETER (p, "mainField", std::round (inspired.mainField * 6.0f) / 6.0f);

        // Evolve continues with the same Random and works from the sound just applied.
        const auto evolved = p.evolvePreset (random);
        p.applyPreset (evolved);
        EXPECT_EQ (p.getCurrentPresetName(), "Evolved Vessane");
        // The index stays at 31, where SetUp put it.
        EXPECT_EQ (p.currentPresetIndex, 31);  // generated sounds join no list and move no index
        EXPECT_TRUE (p.userPresets.empty());
    }
}
