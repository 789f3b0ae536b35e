/*
 * Tests one Voice and its helpers directly, outside the engine: the four-lane fract and sine
 * lookup against their scalar forms, envelope rates at edge times, voice settings at their
 * extremes, and how filter state is handled. VoiceBench fills a sine table and starts a note with
 * a seeded random. Its run method ticks the voice one sample at a time at 48 kHz, so tests read
 * the voice's fields after a known number of samples.
 */
#include "VoiceEngineFixture.h"

#include "engine/MemberLanes.h"
#include "engine/Voice.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

// The raw bits of a float, so comparing them tells -0.0 from 0.0 and matches NaN with NaN.
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// A voice started with a block, ready to tick.
struct VoiceBench
{
    explicit VoiceBench (const VoiceParameterBlock& b, int note = 60) : block (b)
    {
        fillSineTable (table);
        voice.noteOn (note, 1, 0.8f, 1, block, rate, random);
    }

    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
            voice.tick (table, rate, random);
    }

    VoiceParameterBlock block;
    SineTable table;
    juce::Random random { 3 };
    Voice voice;
};

// The release time a per-sample factor gives; a float factor this close to 1 holds it to about 0.3 %.
float secondsOfRelease (float factor)
{
    // Solves factor^n = 2e-5 for n samples, then divides by the rate: the time a per-sample
    // multiplier takes to fall to 2e-5 of where it started.
    return static_cast<float> (std::log (2.0e-5) / std::log (static_cast<double> (factor)) / rate);
}
} // namespace

TEST (Voice, MemberLanesGiveTheScalarResultsBitForBit)
{
    SineTable table;
    fillSineTable (table);

    const float inf = std::numeric_limits<float>::infinity();
    // The chosen inputs include signed zeros, values around 2^23 where a float has no fractional
    // part, huge values, infinities and NaN; 4000 random values from -50 to 50 follow, padded with
    // 0.5 to fill the last group of four lanes.
    std::vector<float> xs = { 0.0f, -0.0f, 0.25f, -0.25f, 1.0f, -1.0f, 3.0f, 0.9999999f, -1.0e-9f, 1.0e-9f,
                              8388607.5f, 8388608.0f, -8388609.0f, 1.0e30f, -1.0e30f, inf, -inf,
                              std::numeric_limits<float>::quiet_NaN() };
    juce::Random random (11);
    for (int i = 0; i < 4000; ++i)
        xs.push_back ((random.nextFloat() - 0.5f) * 100.0f);
    while (xs.size() % 4 != 0)
        xs.push_back (0.5f);

    for (size_t i = 0; i < xs.size(); i += 4)
    {
        alignas (16) float f[4], s[4];
        store4 (f, fract4 (load4 (&xs[i])));
        store4 (s, lookupSine4 (table, load4 (&xs[i])));

        for (size_t j = 0; j < 4; ++j)
        {
            const auto x = xs[i + j];
            ASSERT_EQ (bitsOf (f[j]), bitsOf (fract (x))) << x;
            ASSERT_EQ (bitsOf (s[j]), bitsOf (lookupSine (table, x))) << x;
            ASSERT_TRUE (f[j] >= 0.0f && f[j] <= 1.0f) << x;  // NaN and whole numbers give 0
            // Only inputs below 1000 in magnitude are checked against std::sin, to within 2e-6.
            if (std::abs (x) < 1000.0f)
                ASSERT_NEAR (s[j], std::sin (2.0 * juce::MathConstants<double>::pi * x), 2.0e-6) << x;
        }
    }

    // fract wraps negative values upward, so -0.25 gives 0.75.
    EXPECT_EQ (fract (-0.25f), 0.75f);
    EXPECT_EQ (fract (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Entry 1024 is a quarter of the 4096-entry cycle, the peak of the sine.
    EXPECT_EQ (table[1024], 1.0f);
    EXPECT_EQ (table[4096], std::sin (6.283185307179586f));  // closes the cycle
}

TEST (Voice, EnvelopeTimesOfZeroEndTheirStageAtTheFirstSample)
{
    VoiceEnvelope envelope;
    computeEnvelopeRates (rate, envelope, 0.0f, 0.0f, 0.6f, 0.0f, 4.0f, 8.0f, 12.0f);
    envelope.stage = EnvelopeStage::attack;

    // A zero attack reaches 1 on the very first tick.
    EXPECT_EQ (envelope.tick(), 1.0f);
    EXPECT_EQ (envelope.stage, EnvelopeStage::sustain);  // no decay time: straight to sustain

    envelope.stage = EnvelopeStage::release;
    // A zero release drops to 0 and goes idle in a single tick.
    EXPECT_EQ (envelope.tick(), 0.0f);
    EXPECT_EQ (envelope.stage, EnvelopeStage::idle);

    // A release of 1.5 stretches to 2.5 times its scale.
    computeEnvelopeRates (rate, envelope, 0.5f, 0.5f, 0.5f, 1.5f, 4.0f, 8.0f, 12.0f);
    // 30 s is 2.5 times the last time argument, 12.
    EXPECT_NEAR (secondsOfRelease (envelope.releaseFactor), 30.0f, 0.1f);
    // The attack step is the reciprocal of the attack time in samples; here the time is 0.25 * 4 +
    // 0.001 = 1.001 s.
    EXPECT_NEAR (1.0f / (envelope.attackStep * static_cast<float> (rate)), 0.25f * 4.0f + 0.001f, 1.0e-4f);
}

TEST (Voice, SettingsAtTheirEdges)
{
    auto block = defaultVoiceBlock();

    // The shortest attack: (0.22 * 0.004 * 0.72) / 0.999 s is raised to 2 ms.
    block.mainAttack = 0.0f;
    block.gestureBloomTime = 0.0f;
    block.mainGesture = 5.0f / 6.0f;
    // A step of 1/96 per sample reaches full level in 96 samples, which is 2 ms at 48 kHz.
    EXPECT_FLOAT_EQ (VoiceBench (block).voice.ampAttackStep, 1.0f / 96.0f);

    // "mainRelease" 1.5 gives 30 s whatever the gesture; 1 gives the first stretch alone.
    for (int gesture = 0; gesture < 7; ++gesture)
    {
        block.mainGesture = static_cast<float> (gesture) / 6.0f;
        block.mainRelease = 1.5f;
        EXPECT_NEAR (secondsOfRelease (VoiceBench (block).voice.ampReleaseFactor), 30.0f, 0.1f) << gesture;
    }
    block.mainGesture = 0.0f;
    block.mainRelease = 1.0f;
    // The release formula with a release of 1: (1 * 7.6 + 0.08) * 1.25 = 9.6 s.
    EXPECT_NEAR (secondsOfRelease (VoiceBench (block).voice.ampReleaseFactor), (7.6f + 0.08f) * 1.25f, 0.05f);

    // Core 0 has one member; Ultra Saver never more than two.
    block.mainDensity = 1.0f;
    block.performanceMode = 0;
    block.mainEnsembleCore = 0.0f;
    EXPECT_EQ (VoiceBench (block).voice.unisonCount, 1);
    block.performanceMode = 3;
    for (int core = 0; core < 7; ++core)
    {
        block.mainEnsembleCore = static_cast<float> (core);
        EXPECT_LE (VoiceBench (block).voice.unisonCount, 2) << core;
    }

    // Without phase divergence every member starts at half a cycle.
    block.ensemblePhaseDivergence = 0.0f;
    const VoiceBench started (block);
    for (int i = 0; i < Voice::members; ++i)
        EXPECT_EQ (started.voice.memberPhase[i], 0.5f);
}

TEST (Voice, SustainAtFullLevelSkipsTheDecay)
{
    auto block = defaultVoiceBlock();
    block.envAmpDecay = 0.5f;
    block.envAmpSustain = 1.0f;
    VoiceBench bench (block);
    // With sustain at full level the decay step is zero, so the level never moves below 1.
    EXPECT_EQ (bench.voice.ampDecayStep, 0.0f);

    bench.run (static_cast<int> (0.5 * rate));
    EXPECT_EQ (bench.voice.ampStage, EnvelopeStage::sustain);
    // After 0.5 s the voice sits in sustain at exactly 1.
    EXPECT_EQ (bench.voice.ampLevel, 1.0f);
}

TEST (Voice, FiltersOffLeaveTheFilterStatesAtRest)
{
    auto block = defaultVoiceBlock();
    block.filter1Cutoff = 500.0f;
    VoiceBench bench (block);
    // 4800 samples, which is 0.1 s.
    bench.run (4800);

    for (const auto& state : bench.voice.filterStates)
        EXPECT_TRUE (state.ic1 == 0.0f && state.ic2 == 0.0f);
    EXPECT_EQ (bench.voice.lowFocusLeft, 0.0f);
    EXPECT_EQ (bench.voice.airRight, 0.0f);
    EXPECT_LT (bench.voice.cutoff1, 600.0f);  // the smoothed values still glide
}

TEST (Voice, ChangingAFilterChoiceClearsTheFilterAndItsGate)
{
    auto block = defaultVoiceBlock();
    block.filter1Enabled = true;
    block.filter1Cutoff = 800.0f;
    VoiceBench bench (block);
    bench.run (4800);
    ASSERT_GT (bench.voice.filterGate[0], 0.9f);  // faded in over the 18 ms smoothing
    ASSERT_NE (bench.voice.filterStates[0].ic2, 0.0f);

    block.filter1Mode = 2;
    // A new filter1Mode clears the gate and both stage states in the same update.
    bench.voice.updateParameters (block, rate, 0.0f);
    EXPECT_EQ (bench.voice.filterGate[0], 0.0f);
    EXPECT_EQ (bench.voice.filterStates[0].ic1, 0.0f);
    EXPECT_EQ (bench.voice.filterStates[0].ic2, 0.0f);

    bench.voice.updateParameters (block, rate, 0.0f);  // the same choices again: nothing cleared
    bench.run (100);
    EXPECT_GT (bench.voice.filterGate[0], 0.0f);
}

TEST (Voice, TheNotchIsTheSumOfLowAndHighPass)
{
    // Three copies of one state, so each mode starts from the same values.
    FilterStageState a { 0.3f, -0.2f }, b = a, c = a;
    const auto low = tickStateVariableFilter (a, 0.7f, 0.4f, 1.2f, 0);
    const auto high = tickStateVariableFilter (b, 0.7f, 0.4f, 1.2f, 2);
    // Mode 3 gives exactly the sum of mode 0 and mode 2.
    EXPECT_FLOAT_EQ (tickStateVariableFilter (c, 0.7f, 0.4f, 1.2f, 3), low + high);
    // a and c have each ticked once from the same start, so this compares mode 9 with mode 3 from
    // matching states: the test expects them to give the same result.
    EXPECT_FLOAT_EQ (tickStateVariableFilter (c, 0.7f, 0.4f, 1.2f, 9), tickStateVariableFilter (a, 0.7f, 0.4f, 1.2f, 3));
}
