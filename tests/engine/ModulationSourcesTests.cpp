/*
 * Tests for ModulationSources, which turns sample rate, per-block settings and MIDI into a fixed
 * set of modulation outputs from LFOs, random sources and motion envelopes. The fixture owns one
 * engine, a settings struct, an output array and a MIDI buffer. Each test calls prepare first,
 * which resets all state, and then runs blocks through process. MIDI added before a block is
 * applied at its sample positions inside that block and then cleared. Most expected values are
 * worked out at 1000 Hz, where a sample count maps directly to seconds and phase.
 */
#include "engine/ModulationSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Output slots the tests read: LFO 0 at 0, random sources from 3 (source r at 3 + r) and envelopes
// from 5 (envelope e at 5 + e).
constexpr int lfoOutput = 0;
constexpr int randomOutput = 3;
constexpr int envelopeOutput = 5;

// Builds an enabled LFO with full depth and no smoothing; bend 0.5 and bias 0.5 are neutral, so
// the raw shape shows through, as the first shaping case confirms.
LfoSettings makeLfo (int shape, float rate, float phase = 0.0f)
{
    LfoSettings lfo;
    lfo.enabled = true;
    lfo.rate = rate;
    lfo.depth = 1.0f;
    lfo.phase = phase;
    lfo.smooth = 0.0f;
    lfo.bend = 0.5f;
    lfo.bias = 0.5f;
    lfo.shape = shape;
    return lfo;
}

// Enabled random source with the same neutral depth, smoothing and bias as makeLfo.
RandomSourceSettings makeRandom (float rate)
{
    RandomSourceSettings random;
    random.enabled = true;
    random.rate = rate;
    random.depth = 1.0f;
    random.smooth = 0.0f;
    random.bias = 0.5f;
    return random;
}

// Curve 0.5 passes the level through unchanged and velocity 0 ignores note velocity, so the output
// equals the envelope level.
MotionEnvelopeSettings makeEnvelope (float attack, float decay, float sustain, float release)
{
    MotionEnvelopeSettings envelope;
    envelope.enabled = true;
    envelope.attack = attack;
    envelope.decay = decay;
    envelope.sustain = sustain;
    envelope.release = release;
    envelope.curve = 0.5f;
    envelope.velocity = 0.0f;
    return envelope;
}

// memcpy gives the exact bit pattern of a float without breaking aliasing rules, so reset values
// can be compared bit for bit rather than within a tolerance.
uint32_t bitsOf (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Each test reuses one engine across blocks, so state such as phase, held keys and the pedal
// carries over unless prepare is called again.
class ModulationSourcesTest : public ::testing::Test
{
protected:
    void prepare (double rate) { sources.prepare (rate); }

    // Runs one block with the MIDI added so far, then forgets that MIDI.
    void run (int numSamples)
    {
        sources.process (out, numSamples, settings, midi);
        midi.clear();
    }

    void noteOn (int note, int position = 0, int velocity = 127)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
    }

    // Note-offs go out on a different channel from note-ons, and the tests still expect the key to
    // count as up.
    void noteOff (int note, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOff (2, note), position);
    }

    void controller (int number, int value, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (3, number, value), position);
    }

    // Both helpers read motion envelope 0 only.
    int stage() const { return sources.getEnvelopeStage (0); }
    float level() const { return sources.getEnvelopeLevel (0); }

    ModulationSources sources;
    ModulationSourceSettings settings;
    ModulationSourceOutputs out {};
    juce::MidiBuffer midi;
};

//==================================================================================================
// LFOs

struct LfoCase
{
    int shape;
    float phase;
    int samples;  // at 1 Hz and 1000 Hz: the phase is samples / 1000
    float expected;
};

TEST_F (ModulationSourcesTest, LfoShapesFollowThePhase)
{
    // The stepped shape is expected to hold a sine sampled in sixteenths of a cycle: these are the
    // values of steps one and two.
    const float stepOne = std::sin (6.2831855f / 16.0f);
    const float stepTwo = std::sin (6.2831855f * 2.0f / 16.0f);

    // At 1 Hz and 1000 Hz, 250 samples is phase 0.25, so sine gives 1. Shape 1 reads as a triangle
    // from -1 at phase 0 to 1 at 0.5, and 100 samples gives -1 + 4 * 0.1 = -0.6. Shape 2 is a saw
    // 2p - 1. Shape 3 at 60 samples (0.06) is still step 0, at 100 step 1 and at 130 step 2.
    // Offsets add to the phase: 0.5 + 0.25 gives sine -1.
    const LfoCase cases[] = {
        { 0, 0.0f, 250, 1.0f },   { 0, 0.0f, 750, -1.0f },  { 0, 0.0f, 500, 0.0f },
        { 1, 0.0f, 500, 1.0f },   { 1, 0.0f, 250, 0.0f },   { 1, 0.0f, 100, -0.6f },
        { 2, 0.0f, 250, -0.5f },  { 2, 0.0f, 750, 0.5f },
        { 3, 0.0f, 60, 0.0f },    { 3, 0.0f, 100, stepOne }, { 3, 0.0f, 130, stepTwo },
        { 0, 0.25f, 500, -1.0f }, { 2, 0.5f, 250, 0.5f },
        { -3, 0.0f, 250, 1.0f },  { 7, 0.0f, 130, stepTwo },  // shapes below 0 are sine, above 3 stepped
    };

    for (const auto& c : cases)
    {
        // Re-preparing for each case restarts the phase at zero, so the cases do not affect one
        // another.
        prepare (1000.0);
        settings.lfos[0] = makeLfo (c.shape, 1.0f, c.phase);
        run (c.samples);
        EXPECT_NEAR (out[lfoOutput], c.expected, 1.0e-3f) << "shape " << c.shape << " after " << c.samples;
    }
}

// 48000 samples at 1 Hz is exactly one cycle, so the phase wraps back to the 0.25 offset, where
// the sine peaks.
TEST_F (ModulationSourcesTest, SineWithQuarterPhaseOffsetPeaksWhenThePhaseWraps)
{
    prepare (48000.0);
    settings.lfos[0] = makeLfo (0, 1.0f, 0.25f);
    run (48000);
    EXPECT_NEAR (out[lfoOutput], 1.0f, 1.0e-4f);
}

struct ShapingCase
{
    float bend, bias, depth;
    int samples;  // a saw at 1 Hz and 1000 Hz: 250 gives -0.5, 750 gives 0.5
    float expected;
};

TEST_F (ModulationSourcesTest, BendBiasAndDepthShapeTheWaveform)
{
    // The saw is read as u = 0.75 on a 0..1 scale. Bend 1 gives u^5 and bend 0.75 gives u^3, and
    // values near 0.5 stay in a dead band. Bias 1 adds 0.6, so -0.5 becomes 0.1 and 0.5 becomes
    // 1.1, which clips to 1. Bias 0 takes -0.5 down to -1.1, which clips to -1. Depth then scales
    // the result: 0.5 * 0.5 = 0.25.
    const ShapingCase cases[] = {
        { 0.5f, 0.5f, 1.0f, 750, 0.5f },
        { 1.0f, 0.5f, 1.0f, 750, 2.0f * std::pow (0.75f, 5.0f) - 1.0f },                 // u^5
        { 0.0f, 0.5f, 1.0f, 750, 2.0f * (1.0f - std::pow (0.25f, 5.0f)) - 1.0f },        // 1 - (1 - u)^5
        { 0.75f, 0.5f, 1.0f, 750, 2.0f * std::pow (0.75f, 3.0f) - 1.0f },
        { 0.5004f, 0.5f, 1.0f, 750, 0.5f },                                              // inside the dead band
        { 0.5f, 1.0f, 1.0f, 250, 0.1f },                                                 // bias adds 0.6
        { 0.5f, 1.0f, 1.0f, 750, 1.0f },                                                 // and clips at 1
        { 0.5f, 0.0f, 1.0f, 250, -1.0f },
        { 0.5f, 0.5f, 0.5f, 750, 0.25f },
        { 0.5f, 1.0f, 0.0f, 750, 0.0f },
    };

    for (const auto& c : cases)
    {
        prepare (1000.0);
        settings.lfos[0] = makeLfo (2, 1.0f);
        settings.lfos[0].bend = c.bend;
        settings.lfos[0].bias = c.bias;
        settings.lfos[0].depth = c.depth;
        run (c.samples);
        EXPECT_NEAR (out[lfoOutput], c.expected, 1.0e-3f) << "bend " << c.bend << " bias " << c.bias << " depth " << c.depth;
    }
}

TEST_F (ModulationSourcesTest, SmoothingGlidesWithItsTimeConstant)
{
    // a saw at its slowest rate is almost constant at 0.5 with phase offset 0.75
    prepare (1000.0);
    // At 0.001 Hz with offset 0.75, 350 samples move the phase by only 0.00035, so the target is
    // about 0.5. A one-pole smoother with a 0.35 s time constant reaches 1 - e^-1 of it after 350
    // samples.
    settings.lfos[0] = makeLfo (2, 0.001f, 0.75f);
    settings.lfos[0].smooth = 1.0f;  // 0.35 s
    run (350);
    EXPECT_NEAR (out[lfoOutput], 0.5f * (1.0f - std::exp (-1.0f)), 2.0e-3f);

    // prepare clears the smoother as well as the phase, and the LFO settings from above are kept.
    // With smoothing 0, the first sample already gives the target of 0.5.
    prepare (1000.0);
    settings.lfos[0].smooth = 0.0f;
    run (1);
    EXPECT_NEAR (out[lfoOutput], 0.5f, 1.0e-3f);
}

TEST_F (ModulationSourcesTest, RateIsLimitedToItsRange)
{
    const auto sawAfter = [this] (float rate, int samples)
    {
        prepare (1000.0);
        settings.lfos[0] = makeLfo (2, rate);
        run (samples);
        return out[lfoOutput];
    };

    // 20 Hz over 10 samples is phase 0.2, a saw value of -0.6. 1000 Hz gives the same value, so
    // rates above 20 Hz are clamped to 20 Hz.
    EXPECT_NEAR (sawAfter (20.0f, 10), -0.6f, 1.0e-4f);
    EXPECT_FLOAT_EQ (sawAfter (1000.0f, 10), sawAfter (20.0f, 10));
    EXPECT_NEAR (sawAfter (0.001f, 1000), -0.998f, 1.0e-4f);
    // 0.001 Hz over 1000 samples is phase 0.001, a saw value of -0.998. Zero and NaN match it, so
    // both are raised to the 0.001 Hz floor.
    EXPECT_FLOAT_EQ (sawAfter (0.0f, 1000), sawAfter (0.001f, 1000));
    EXPECT_FLOAT_EQ (sawAfter (std::numeric_limits<float>::quiet_NaN(), 1000), sawAfter (0.001f, 1000));
}

TEST_F (ModulationSourcesTest, SwitchedOffLfoOutputsZeroAndKeepsItsPhase)
{
    prepare (1000.0);
    settings.lfos[0] = makeLfo (2, 1.0f);
    run (100);
    settings.lfos[0].enabled = false;
    // While disabled the LFO outputs exactly zero and its phase does not advance, so it resumes
    // from 100 samples.
    run (500);
    EXPECT_EQ (out[lfoOutput], 0.0f);

    settings.lfos[0].enabled = true;
    run (150);
    EXPECT_NEAR (out[lfoOutput], -0.5f, 1.0e-4f);  // 250 samples of running in all
}

//==================================================================================================
// Random sources

TEST_F (ModulationSourcesTest, RandomSourcesDrawFromTheirResetSeeds)
{
    // At 100 Hz and 1 Hz, the 350 samples cover 3.5 cycles. Each source shows its held reset value
    // and then three draws, and the two sources follow different sequences.
    const std::vector<float> expected[numRandomSources] = {
        { -0.016084731f, -0.20848852f, -0.58026717f, 0.07535655f },
        { 0.74565518f, 0.018141508f, -0.3373123f, -0.30715295f },
    };

    for (int round = 0; round < 2; ++round)  // a reset repeats the sequences
    {
        prepare (100.0);
        settings.randoms[0] = makeRandom (1.0f);
        settings.randoms[1] = makeRandom (1.0f);
        std::vector<float> seen[numRandomSources];

        // Consecutive values are recorded only when they change, so a held value appears once
        // however many samples it lasts.
        for (int sample = 0; sample < 350; ++sample)
        {
            run (1);

            for (int r = 0; r < numRandomSources; ++r)
                if (seen[r].empty() || seen[r].back() != out[(size_t) (randomOutput + r)])
                    seen[r].push_back (out[(size_t) (randomOutput + r)]);
        }

        for (int r = 0; r < numRandomSources; ++r)
        {
            // The counts must match exactly before elements are compared, so a draw that is
            // missing or extra fails here rather than as a confusing value mismatch.
            ASSERT_EQ (seen[r].size(), expected[r].size());

            for (size_t i = 0; i < expected[r].size(); ++i)
                EXPECT_NEAR (seen[r][i], expected[r][i], 1.0e-6f) << "source " << r << " value " << i;
        }

        // until the first draw the held values are exactly the reset values
        EXPECT_EQ (bitsOf (seen[0][0]), 0xBC83C420u);
        EXPECT_EQ (bitsOf (seen[1][0]), 0x3F3EE342u);
    }
}

TEST_F (ModulationSourcesTest, RandomSourceDrawsOncePerCycle)
{
    prepare (1000.0);
    settings.randoms[0] = makeRandom (1.0f);
    int firstChange = -1;

    // The loop stops at the first change, which leaves the output holding the second value of the
    // sequence.
    for (int sample = 1; sample <= 1100 && firstChange < 0; ++sample)
    {
        run (1);

        if (out[randomOutput] != -0.016084731f)
            firstChange = sample;
    }

    // At 1000 Hz and 1 Hz a cycle is 1000 samples, and a tolerance of one sample allows for where
    // the wrap lands.
    EXPECT_NEAR (firstChange, 1000, 1);
    EXPECT_NEAR (out[randomOutput], -0.20848852f, 1.0e-6f);
}

TEST_F (ModulationSourcesTest, RandomSmoothingBiasAndDepth)
{
    prepare (1000.0);
    settings.randoms[0] = makeRandom (0.001f);
    settings.randoms[0].smooth = 0.5f;
    run (1);
    // Expected one-pole coefficient for smoothing 0.5: a time constant of 0.6015 s, about 601.5
    // samples at 1000 Hz. One sample from zero moves the output only about 0.00166 of the way to
    // the held value.
    const auto coefficient = 1.0f - std::exp (-1.0f / (1000.0f * (0.25f * 2.4f + 0.0015f)));
    EXPECT_NEAR (out[randomOutput], -0.016084731f * coefficient, 1.0e-7f);

    prepare (1000.0);
    settings.randoms[0] = makeRandom (0.001f);
    settings.randoms[0].smooth = 0.0001f;  // at most 0.0001: no smoothing
    settings.randoms[0].bias = 1.0f;
    settings.randoms[0].depth = 0.5f;
    run (1);
    // Bias 1 adds 0.6 to the held value and depth 0.5 halves the sum, giving about 0.292.
    EXPECT_NEAR (out[randomOutput], (-0.016084731f + 0.6f) * 0.5f, 1.0e-6f);
}

//==================================================================================================
// Motion envelopes

TEST_F (ModulationSourcesTest, DefaultEnvelopeRunsThroughItsStages)
{
    // At 48000 Hz, an attack of 0.08 s is 3840 samples and a decay of 0.42 s is 20160 samples. The
    // release of 1.4 s is exponential.
    prepare (48000.0);
    settings.envelopes[0] = makeEnvelope (0.08f, 0.42f, 0.62f, 1.4f);

    noteOn (60);
    run (1920);
    EXPECT_EQ (stage(), ModulationSources::attack);
    EXPECT_NEAR (out[envelopeOutput], 0.5f, 1.0e-3f);  // attack step 1/3840

    run (1930);
    EXPECT_EQ (stage(), ModulationSources::decay);
    // 3850 samples in is ten past the attack, and nine linear decay steps of 0.38 / 20160 have
    // been taken from 1 toward the sustain of 0.62.
    EXPECT_NEAR (level(), 1.0f - 0.38f / 20160.0f * 9.0f, 1.0e-3f);

    run (20160 + 100);  // the decay steps add up in single precision, so allow a little more
    EXPECT_EQ (stage(), ModulationSources::sustain);
    EXPECT_FLOAT_EQ (out[envelopeOutput], 0.62f);

    noteOff (60);
    // The expected release multiplies the level each sample by a factor that would reach 0.00001
    // of the start after the release time. After 1.33 of 1.4 s, 0.62 has fallen to about 0.62 *
    // 1.8e-5, below the bound here, but the envelope is still above the idle threshold.
    run (static_cast<int> (48000 * 1.33));
    EXPECT_EQ (stage(), ModulationSources::release);
    EXPECT_GT (level(), 0.0f);
    EXPECT_LT (out[envelopeOutput], 0.62f * 1.0e-4f);

    run (static_cast<int> (48000 * 0.02));  // 0.62 falls below 0.00001 after about 1.34 s
    EXPECT_EQ (stage(), ModulationSources::idle);
    EXPECT_EQ (out[envelopeOutput], 0.0f);
}

TEST_F (ModulationSourcesTest, FullSustainGoesFromAttackStraightToSustain)
{
    prepare (1000.0);
    // With sustain at 1, the 100-sample attack ends at full level and the decay stage is skipped.
    settings.envelopes[0] = makeEnvelope (0.1f, 1.0f, 1.0f, 0.1f);
    noteOn (60);
    run (101);
    EXPECT_EQ (stage(), ModulationSources::sustain);
    EXPECT_EQ (out[envelopeOutput], 1.0f);
}

TEST_F (ModulationSourcesTest, EnvelopesReleaseOnlyWhenTheLastKeyIsUpAndThePedalIsUp)
{
    prepare (1000.0);
    settings.envelopes[0] = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);

    // two keys, one released: held; the second release starts it
    noteOn (60);
    noteOn (64);
    run (100);
    noteOff (60);
    run (10);
    EXPECT_EQ (stage(), ModulationSources::sustain);
    // Only the key that is still down is counted.
    EXPECT_EQ (sources.getHeldKeys(), 1);
    noteOff (64);
    run (10);
    EXPECT_EQ (stage(), ModulationSources::release);

    // with the pedal down releasing every key holds; lifting the pedal releases
    noteOn (60);
    // Controller 64 is the sustain pedal: 127 and 100 count as down, 0 and 10 as up.
    controller (64, 127);
    run (100);
    noteOff (60);
    run (10);
    EXPECT_EQ (stage(), ModulationSources::sustain);
    controller (64, 0);
    run (10);
    EXPECT_EQ (stage(), ModulationSources::release);
    EXPECT_FALSE (sources.isSustainPedalDown());

    // a key pressed twice counts once
    noteOn (60);
    // The second note-on for key 60 at sample 10 must not raise the count, or the single note-off
    // below would leave the envelope held.
    noteOn (60, 10);
    run (100);
    EXPECT_EQ (sources.getHeldKeys(), 1);
    noteOff (60);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::release);
}

TEST_F (ModulationSourcesTest, NewNoteRestartsTheAttackFromTheCurrentLevel)
{
    prepare (1000.0);
    // Attack step 0.001 per sample, so 500 samples reach 0.5. A hundred samples of the one-second
    // release then bring it to about 0.5 * 10^-0.5 ≈ 0.158.
    settings.envelopes[0] = makeEnvelope (1.0f, 1.0f, 1.0f, 1.0f);
    noteOn (60);
    run (500);
    noteOff (60);
    run (100);
    const auto releasing = level();
    ASSERT_GT (releasing, 0.0f);
    ASSERT_LT (releasing, 0.5f);

    noteOn (62);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::attack);
    // The new note continues the attack from the released level instead of jumping back to zero.
    EXPECT_NEAR (level(), releasing + 0.001f, 1.0e-6f);
}

TEST_F (ModulationSourcesTest, AllSoundOffSilencesAndAllNotesOffReleases)
{
    prepare (1000.0);
    settings.envelopes[0] = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);
    settings.envelopes[1] = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);

    noteOn (60);
    controller (64, 127);
    run (100);
    // Controller 120 drops both envelopes straight to idle and clears the held keys and the pedal,
    // even though the pedal was down.
    controller (120, 0);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::idle);
    EXPECT_EQ (out[envelopeOutput], 0.0f);
    EXPECT_EQ (out[envelopeOutput + 1], 0.0f);
    EXPECT_EQ (sources.getHeldKeys(), 0);
    EXPECT_FALSE (sources.isSustainPedalDown());

    // all notes off releases with the pedal up ...
    noteOn (60);
    noteOn (61);
    run (100);
    // Controller 123 releases every key at once; with the pedal up that starts the release.
    controller (123, 0);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::release);
    EXPECT_EQ (sources.getHeldKeys(), 0);

    // ... and with the pedal down only clears the keys, so lifting the pedal releases
    noteOn (60);
    controller (64, 100);
    run (100);
    controller (123, 0);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::sustain);
    EXPECT_EQ (sources.getHeldKeys(), 0);
    controller (64, 10);
    run (1);
    EXPECT_EQ (stage(), ModulationSources::release);
}

struct CurveCase
{
    float sustain, curve, velocityAmount;
    int velocity;
    float expected;
};

TEST_F (ModulationSourcesTest, CurveAndVelocityShapeTheOutput)
{
    // Sustain 0.25 with curve 0 gives 0.0625 and with curve 1 gives 0.5. Velocity scales the
    // output by 1 + (v / 127 - 1) * amount, so 64 at amount 0.5 gives about 0.752. Velocity 1
    // would give about 0.008 and is raised to 0.05.
    const CurveCase cases[] = {
        { 0.25f, 0.5f, 0.0f, 127, 0.25f },
        { 0.25f, 0.0f, 0.0f, 127, 0.0625f },  // square
        { 0.25f, 1.0f, 0.0f, 127, 0.5f },     // square root
        { 1.0f, 0.5f, 1.0f, 64, 64.0f / 127.0f },
        { 1.0f, 0.5f, 0.5f, 64, 1.0f + (64.0f / 127.0f - 1.0f) * 0.5f },
        { 1.0f, 0.5f, 1.0f, 1, 0.05f },       // the velocity factor never falls below 0.05
        { 1.0f, 0.5f, 0.0f, 1, 1.0f },
    };

    for (const auto& c : cases)
    {
        prepare (1000.0);
        settings.envelopes[0] = makeEnvelope (0.01f, 0.01f, c.sustain, 1.0f);
        settings.envelopes[0].curve = c.curve;
        settings.envelopes[0].velocity = c.velocityAmount;
        noteOn (60, 0, c.velocity);
        run (100);
        EXPECT_NEAR (out[envelopeOutput], c.expected, 1.0e-5f) << "curve " << c.curve << " velocity " << c.velocity;
    }
}

TEST_F (ModulationSourcesTest, BlockIsSplitAtEventPositions)
{
    prepare (1000.0);
    settings.envelopes[0] = makeEnvelope (1.0f, 1.0f, 1.0f, 1.0f);  // attack step 0.001

    // Only samples 100 to 199 run the attack, at 0.001 each, ending at 0.1.
    noteOn (60, 100);
    run (200);
    EXPECT_NEAR (out[envelopeOutput], 0.1f, 1.0e-5f);

    // note-on at 50, note-off at 150: 100 samples of attack, then 50 of release
    prepare (1000.0);
    noteOn (60, 50);
    noteOff (60, 150);
    run (200);
    EXPECT_EQ (stage(), ModulationSources::release);
    // The note runs 100 samples of attack to 0.1, then 50 samples of release with the per-sample
    // factor of a one-second release.
    EXPECT_NEAR (level(), 0.1f * std::pow (std::pow (0.00001f, 1.0f / 1000.0f), 50.0f), 1.0e-5f);

    // an event beyond the block end is handled after the whole block has run
    prepare (1000.0);
    // Position 500 lies past the 200-sample block, so the note starts only after the block, while
    // the output is still zero. The next block gives 100 samples of attack.
    noteOn (60, 500);
    run (200);
    EXPECT_EQ (stage(), ModulationSources::attack);
    EXPECT_EQ (out[envelopeOutput], 0.0f);
    run (100);
    EXPECT_NEAR (out[envelopeOutput], 0.1f, 1.0e-5f);
}

TEST_F (ModulationSourcesTest, ZeroSampleBlockHandlesItsEventsWithoutAdvancing)
{
    prepare (1000.0);
    settings.lfos[0] = makeLfo (2, 1.0f);
    settings.envelopes[0] = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);
    noteOn (60);
    run (100);
    // The whole output array is copied so that the empty blocks can be checked to change nothing
    // at all.
    const auto before = out;

    // the note-off of an empty block still counts the key as up and releases
    noteOff (60);
    run (0);
    EXPECT_EQ (out, before);
    EXPECT_EQ (sources.getHeldKeys(), 0);
    EXPECT_EQ (stage(), ModulationSources::release);
    EXPECT_EQ (level(), 0.5f);

    // A negative sample count is treated like zero and leaves the outputs untouched.
    run (-5);
    EXPECT_EQ (out, before);

    run (10);
    EXPECT_LT (level(), 0.5f);
    // Only the 100 + 10 processed samples move the LFO phase, to 0.11, giving a saw value of
    // -0.78.
    EXPECT_NEAR (out[lfoOutput], -0.78f, 1.0e-4f);  // 110 samples of running

    // pedal and all sound off in empty blocks
    noteOn (60);
    controller (64, 127);
    run (0);
    EXPECT_TRUE (sources.isSustainPedalDown());
    EXPECT_EQ (stage(), ModulationSources::attack);
    controller (120, 0);
    run (0);
    EXPECT_EQ (stage(), ModulationSources::idle);
    EXPECT_FALSE (sources.isSustainPedalDown());
}

TEST_F (ModulationSourcesTest, EverySourceOffOrBypassedOutputsZero)
{
    prepare (1000.0);

    // Offset 0.6 keeps the saw away from zero: after 100 samples the phase is 0.7, giving 0.4, so
    // the nonzero check below holds for the LFOs.
    for (auto& lfo : settings.lfos)
        lfo = makeLfo (2, 1.0f, 0.6f);

    for (auto& random : settings.randoms)
        random = makeRandom (1.0f);

    for (auto& envelope : settings.envelopes)
        envelope = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);

    noteOn (60);
    run (100);

    for (const auto value : out)
        ASSERT_NE (value, 0.0f);

    // Bypass silences every output and also returns the envelopes to idle.
    settings.bypass = true;
    run (10);

    for (const auto value : out)
        EXPECT_EQ (value, 0.0f);

    EXPECT_EQ (stage(), ModulationSources::idle);  // an envelope that is off goes back to idle

    settings.bypass = false;
    for (auto& envelope : settings.envelopes)
        envelope.enabled = false;
    for (auto& lfo : settings.lfos)
        lfo.enabled = false;
    for (auto& random : settings.randoms)
        random.enabled = false;

    run (10);

    for (const auto value : out)
        EXPECT_EQ (value, 0.0f);
}

TEST_F (ModulationSourcesTest, PrepareRaisesTheRateAndResets)
{
    // Rates below 1 Hz and NaN are raised to 1 Hz.
    prepare (0.25);
    EXPECT_EQ (sources.getSampleRate(), 1.0);
    prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (sources.getSampleRate(), 1.0);

    prepare (1000.0);
    settings.envelopes[0] = makeEnvelope (0.01f, 0.01f, 0.5f, 1.0f);
    noteOn (60);
    controller (64, 127);
    run (100);
    // A second prepare with a valid rate resets envelopes, held keys, the pedal and every output.
    prepare (44100.0);
    EXPECT_EQ (sources.getSampleRate(), 44100.0);
    EXPECT_EQ (stage(), ModulationSources::idle);
    EXPECT_EQ (sources.getHeldKeys(), 0);
    EXPECT_FALSE (sources.isSustainPedalDown());
    for (const auto value : sources.getOutputs())
        EXPECT_EQ (value, 0.0f);
}

TEST_F (ModulationSourcesTest, ExtremeSettingsAndMessagesStayFinite)
{
    // Every extreme is fed into every field. The fuzz loop requires the outputs to stay finite and
    // within -1..1.
    const float extremes[] = { 0.0f, 1.0e5f, -1.0e5f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    prepare (48000.0);
    // A fixed seed makes the sequence of picks, and so any failure, repeatable.
    juce::Random random (7);

    for (int block = 0; block < 300; ++block)
    {
        const auto pick = [&] { return extremes[random.nextInt (6)]; };

        for (auto& lfo : settings.lfos)
            lfo = { true, pick(), pick(), pick(), pick(), pick(), pick(), random.nextInt ({ -5, 9 }) };
        for (auto& r : settings.randoms)
            r = { true, pick(), pick(), pick(), pick() };
        for (auto& envelope : settings.envelopes)
            envelope = { true, pick(), pick(), pick(), pick(), pick(), pick() };

        // Data bytes go up to 255, which is outside the normal MIDI range for notes and
        // velocities.
        const juce::uint8 note[] = { 0x90, static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)) };
        const juce::uint8 off[] = { 0x80, static_cast<juce::uint8> (random.nextInt (256)), 0 };
        const juce::uint8 truncated[] = { 0x90 };
        // Positions up to 63 and block lengths of 0 to 64 mean that some events fall past the end
        // of the block. The one-byte note-on is a truncated message.
        midi.addEvent (note, 3, random.nextInt (64));
        midi.addEvent (truncated, 1, 10);
        midi.addEvent (off, 3, random.nextInt (64));
        run (random.nextInt (65));

        for (const auto value : out)
        {
            ASSERT_TRUE (std::isfinite (value));
            ASSERT_LE (std::abs (value), 1.0f);
        }
    }
}
} // namespace
