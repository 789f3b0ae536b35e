/*
 * Runs impulses and noise through the full EffectsChain with a single stage switched on, and
 * measures where and how loudly the output appears. delayOnly and reverbOnly start from
 * everyEffectOff and enable one stage each. ChainRig processes the signal in place in blocks, and
 * several tests call run over consecutive sample ranges with different blocks to change settings
 * partway through a signal. The delay tests check echo timing per type, ping-pong alternation,
 * feedback decay and what remains after switching off. The chain and reverb tests check
 * performance modes 2 and 3 against mode 0.
 */
#include "EffectsTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace effectsTest;

namespace
{
// Delay alone at mix 0.65. The time is in seconds, so 0.1 means 4800 samples at the rig's 48 kHz.
EffectParameterBlock delayOnly (int type, float time, float feedback)
{
    auto block = everyEffectOff();
    block.delayEnabled = true;
    block.delayType = type;
    block.delayTime = time;
    block.delayFeedback = feedback;
    block.delayMix = 0.65f;
    return block;
}

// Reverb alone, at the record's default amount, size, damping and mix, in the given performance
// mode.
EffectParameterBlock reverbOnly (int type, int performanceMode)
{
    auto block = everyEffectOff();
    block.reverb = true;
    block.reverbType = type;
    block.performanceMode = performanceMode;
    return block;
}
} // namespace

TEST (DelayStage, AnImpulseReturnsAfterTheDelayTimeForEveryType)
{
    const auto time = 0.1f;
    const auto leftSamples = time * static_cast<float> (sampleRate);

    for (int type = 0; type < 6; ++type)
    {
        SCOPED_TRACE (type);
        const auto& settings = getDelayTypeSettings (type);
        // The lines are modulated, so an echo may land up to modDepthMs away from the nominal
        // time. For example, a 1 ms depth widens the window by 48 samples, plus 2.
        const auto tolerance = settings.modDepthMs * 0.001f * static_cast<float> (sampleRate) + 2.0f;
        // Type 2 gets only a left impulse and feedback 0.5, so its right echo is expected at twice
        // the left time (9600 samples for 0.1 s).
        const auto pingPong = type == 2;
        // the right line runs at its own ratio ("Ping Pong" feeds it only from the left line)
        const auto rightSamples = pingPong ? 2.0f * leftSamples : leftSamples * settings.rightRatio;

        ChainRig rig;
        Stereo s (samples (0.35));
        s.left[0] = 0.5f;
        s.right[0] = pingPong ? 0.0f : 0.5f;
        rig.run (s, delayOnly (type, time, pingPong ? 0.5f : 0.0f), 128);

        // nothing before the first line's time (the width mixes each line into both sides)
        std::vector<float> both (s.size());

        for (size_t i = 0; i < s.size(); ++i)
            both[i] = std::abs (s.left[i]) + std::abs (s.right[i]);

        // The search starts at index 1, so it skips index 0, where the input impulses were placed.
        // The first sample above 1e-3 must then be the earlier of the two lines' echoes.
        const auto first = static_cast<float> (firstAbove (both, 1.0e-3f, 1));
        EXPECT_NEAR (first, std::min (leftSamples, rightSamples), tolerance);

        const auto around = [&] (const std::vector<float>& x, float centre) {
            // Peak within tolerance plus 2 samples on either side of an expected echo.
            return peak (x, static_cast<size_t> (centre - tolerance - 2.0f), static_cast<size_t> (centre + tolerance + 2.0f));
        };
        EXPECT_GT (around (s.left, leftSamples), 0.05f);
        EXPECT_GT (around (s.right, rightSamples), 0.02f);
    }
}

TEST (DelayStage, PingPongAlternatesBetweenTheSides)
{
    ChainRig rig;
    Stereo s (samples (0.45));
    s.left[0] = 0.5f;  // left alone: it enters the left line as the mono sum
    // Ping-pong with feedback 0.6. Echoes must come left at 1×, right at 2× and left at 3× the 0.1
    // s time, and each ±10-sample window must stay near silent on the opposite side.
    rig.run (s, delayOnly (2, 0.1f, 0.6f), 64);

    // 4800 samples, the spacing between echo windows.
    const auto t = samples (0.1);
    const auto window = [&] (const std::vector<float>& x, size_t k) { return peak (x, k * t - 10, k * t + 10); };

    EXPECT_GT (window (s.left, 1), 1.0e-2f);
    EXPECT_LT (window (s.right, 1), 1.0e-6f);
    EXPECT_GT (window (s.right, 2), 1.0e-3f);
    EXPECT_LT (window (s.left, 2), 1.0e-6f);
    EXPECT_GT (window (s.left, 3), 1.0e-4f);
}

// With the feedback capped, each left echo must fall to between 0.4 and 0.7 of the one before, and
// nothing above 1e-5 may remain after 3 s.
TEST (DelayStage, FeedbackDecays)
{
    ChainRig rig;
    Stereo s (samples (4.0));
    s.left[0] = s.right[0] = 0.8f;
    rig.run (s, delayOnly (0, 0.05f, 0.9f), 256);  // "Stereo" caps 0.9 at 0.62

    // 2400 samples per echo. The loop checks echoes 2 to 7 against their predecessor.
    const auto t = samples (0.05);
    auto previous = peak (s.left, t - 20, t + 20);
    EXPECT_GT (previous, 0.05f);

    for (size_t k = 2; k < 8; ++k)
    {
        const auto echo = peak (s.left, k * t - 20, k * t + 20);
        EXPECT_LT (echo, previous * 0.7f) << k;
        EXPECT_GT (echo, previous * 0.4f) << k;
        previous = echo;
    }

    EXPECT_LT (peak (s.left, samples (3.0)), 1.0e-5f);
}

TEST (DelayStage, AQuietEchoAfterALongTimeStillComes)
{
    // a long time and a quiet note: the delay must not be put to rest before its echoes return
    ChainRig rig;
    Stereo s (samples (3.0));
    s.left[0] = s.right[0] = 0.01f;
    // A 0.01 impulse with 1.2 s time and feedback 0.5. The first echo near sample 57600 must
    // exceed 1e-3, and the second near 115200 must exceed 5e-4.
    rig.run (s, delayOnly (0, 1.2f, 0.5f), 64);

    EXPECT_GT (peak (s.left, samples (1.19), samples (1.21)), 1.0e-3f);
    EXPECT_GT (peak (s.left, samples (2.39), samples (2.41)), 5.0e-4f);
}

TEST (DelayStage, SwitchedOffWaitingAndOnAgainGivesNoStaleEcho)
{
    // Feedback 0 here, so only the direct echo of each impulse can appear.
    const auto on = delayOnly (0, 1.2f, 0.0f);
    auto off = on;
    off.delayEnabled = false;

    ChainRig rig;
    Stereo s (samples (6.0));
    s.left[0] = s.right[0] = 0.8f;
    const auto second = samples (3.0);
    s.left[second] = s.right[second] = 0.8f;

    // Three runs over consecutive ranges. On for the first 2400 samples, so the first impulse
    // enters the 1.2 s line. Off until 3 s, past the moment that echo would return. Then on again,
    // with a second impulse at 3 s.
    rig.run (s, on, 64, 0, samples (0.05));
    rig.run (s, off, 64, samples (0.05), second);  // off before the echo returns
    rig.run (s, on, 64, second);

    // the first impulse does not come back; the second one does, after the delay time
    EXPECT_LT (peak (s.left, second + 8, second + samples (1.15)), 1.0e-6f);
    // The second impulse's own echo, about 57600 samples later, must still come through.
    EXPECT_GT (peak (s.left, second + samples (1.15), second + samples (1.25)), 0.05f);
}

// In modes 2 and 3, with every stage switched on except reverb, the left output must match the
// noisy input bit for bit.
TEST (EffectsChain, SaverModesSilenceEveryEffectButTheReverb)
{
    for (const int mode : { 2, 3 })
    {
        SCOPED_TRACE (mode);
        auto block = everyEffectOn();
        block.reverb = false;
        block.performanceMode = mode;

        ChainRig rig;
        // Fixed seed, so every run sees the same input.
        std::mt19937 random (4);
        std::uniform_real_distribution<float> uniform (-0.9f, 0.9f);
        Stereo s (samples (0.5));

        for (size_t i = 0; i < s.size(); ++i)
            s.left[i] = s.right[i] = uniform (random);

        // Copy taken before processing, since run works in place.
        const auto input = s;
        rig.run (s, block);
        EXPECT_EQ (std::memcmp (s.left.data(), input.left.data(), s.size() * sizeof (float)), 0);
    }
}

TEST (EffectsChain, EffectsRemovedByASaverModeRingOut)
{
    ChainRig rig;
    Stereo s (samples (3.0));
    s.left[0] = s.right[0] = 0.8f;
    auto full = delayOnly (0, 0.2f, 0.0f);
    auto saver = full;
    saver.performanceMode = 2;

    // The impulse enters the 0.2 s line in full mode. Switching to mode 2 at 0.05 s must still let
    // its echo out at 0.2 s, and from 2 s onward the output must be exactly 0.
    rig.run (s, full, 256, 0, samples (0.05));
    rig.run (s, saver, 256, samples (0.05));

    // the echo already in the line still sounds; the stage then falls silent
    EXPECT_GT (peak (s.left, samples (0.19), samples (0.21)), 0.05f);
    EXPECT_EQ (peak (s.left, samples (2.0)), 0.0f);
}

// For modes 0, 2 and 3 and all six types: output finite and under 1.2, audible between 0.15 and
// 0.25 s, quieter at 0.5–0.6 s than at 0.1–0.2 s, and below 1e-5 after 5.5 s.
TEST (ReverbStage, EveryModeAndTypeLeavesAFiniteDecayingTail)
{
    for (const int mode : { 0, 2, 3 })
    {
        for (int type = 0; type < 6; ++type)
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " type " << type);
            ChainRig rig;
            Stereo s (samples (6.0));
            s.left[0] = 0.9f;
            s.right[0] = -0.5f;
            rig.run (s, reverbOnly (type, mode), 256);

            EXPECT_TRUE (allFiniteAndBelow (s.left, 1.2f));
            EXPECT_GT (peak (s.left, samples (0.15), samples (0.25)), 1.0e-4f);
            EXPECT_LT (peak (s.left, samples (0.5), samples (0.6)), peak (s.left, samples (0.1), samples (0.2)));
            EXPECT_LT (peak (s.left, samples (5.5)), 1.0e-5f);
        }
    }
}

TEST (ReverbStage, SaverModesLowerTheWetCeiling)
{
    // with a full mix the wet is 0.72, 0.48 in "CPU Saver" and 0.30 in "Ultra Saver"; the tail's
    // level (the network has more gain per line with fewer lines) falls with the ceiling
    float tails[4] = {};

    // Half a second of noise at full amount and mix. The tail is measured from 0.55 to 0.7 s,
    // after the noise stops.
    for (const int mode : { 0, 2, 3 })
    {
        auto block = reverbOnly (2, mode);
        block.reverbMix = block.reverbAmount = 1.0f;
        ChainRig rig;
        std::mt19937 random (9);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        Stereo s (samples (1.0));

        for (size_t i = 0; i < samples (0.5); ++i)
            s.left[i] = s.right[i] = uniform (random);

        rig.run (s, block);
        // Indexed directly by mode number.
        tails[mode] = peak (s.left, samples (0.55), samples (0.7));
    }

    // Tails must shrink from mode 0 to 2 to 3 while staying audible in mode 3.
    EXPECT_GT (tails[0], tails[2]);
    EXPECT_GT (tails[2], tails[3]);
    EXPECT_GT (tails[3], 1.0e-3f);
}

TEST (ReverbStage, ChangingModeMidTailStaysFiniteAndLinesComeBackSilent)
{
    ChainRig rig;
    Stereo s (samples (3.0));
    s.left[0] = s.right[0] = 0.9f;
    // On type 5, the mode goes from 0 to 3 at 0.3 s and back to 0 at 1.0 s while the tail is still
    // sounding.
    rig.run (s, reverbOnly (5, 0), 256, 0, samples (0.3));
    rig.run (s, reverbOnly (5, 3), 256, samples (0.3), samples (1.0));
    rig.run (s, reverbOnly (5, 0), 256, samples (1.0));

    EXPECT_TRUE (allFiniteAndBelow (s.left, 1.2f));
    // After 2.5 s the tail must be below 1e-4.
    EXPECT_LT (peak (s.left, samples (2.5)), 1.0e-4f);
}
