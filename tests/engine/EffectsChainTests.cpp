/*
 * Tests the effects chain by feeding seeded stereo or mono buffers through ChainRig, either in
 * blocks via run or by calling chain.process directly, with EffectParameterBlock settings built
 * from everyEffectOn and everyEffectOff. The checks cover bit-for-bit passthrough when no effect
 * is audible, and output that stays finite and below 1.2 despite NaN, infinite and huge input.
 * They also cover mono output as the average of the two limited channels, no allocation once the
 * rig exists, reset matching a fresh chain, and tails that ring out and then fall silent. sameBits
 * compares raw bytes, so exact equality is demanded, including the sign of zero.
 */
#include "EffectsTestRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace effectsTest;

namespace
{
// Fills each channel with independent uniform samples between -amplitude and amplitude from a
// seeded mt19937. The same seed always gives the same buffer, so two runs can be compared bit for
// bit.
Stereo noise (size_t n, float amplitude, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Stereo s (n);

    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = uniform (random);
        s.right[i] = uniform (random);
    }

    return s;
}

// Checks the sizes first, so memcmp never reads past the shorter vector. Comparing bytes treats
// -0.0f and 0.0f as different.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (EffectsChain, EveryEffectOffLeavesTheBufferBitForBit)
{
    // Every effect is switched on but with every mix at 0, so this block and the all-off block
    // must both leave the input untouched, even at amplitude 3 above the limiter's knee.
    auto silentMixes = everyEffectOn();  // switched on, but every wet level is 0
    silentMixes.chorusMix = silentMixes.ensembleMix = silentMixes.dimensionMix = 0.0f;
    silentMixes.delayMix = silentMixes.reverbMix = silentMixes.sparkleMix = silentMixes.glowMix = 0.0f;

    for (const auto& block : { everyEffectOff(), silentMixes })
    {
        ChainRig rig;
        auto input = noise (samples (0.5), 3.0f);  // well above the limiter's knee
        // A negative zero, so sameBits catches any stage that rewrites it, for instance as +0.0f.
        input.left[100] = -0.0f;
        auto output = input;
        rig.run (output, block, 128);
        EXPECT_TRUE (sameBits (output.left, input.left));
        EXPECT_TRUE (sameBits (output.right, input.right));

        auto mono = input.left;
        rig.runMono (mono, block, 100);
        EXPECT_TRUE (sameBits (mono, input.left));
    }
}

TEST (EffectsChain, NonFiniteSamplesNeverReachTheOutputEvenWithEveryEffectOff)
{
    for (const auto& block : { everyEffectOff(), everyEffectOn() })
    {
        ChainRig rig;
        auto s = noise (1024, 0.5f);
        s.left[3] = notANumber;
        s.right[500] = inf;
        s.left[900] = -inf;
        const auto input = s;
        rig.run (s, block, 256);

        EXPECT_TRUE (allFiniteAndBelow (s.left, 1.2f));
        EXPECT_TRUE (allFiniteAndBelow (s.right, 1.2f));

        // Only when chorus is off: NaN and infinite samples become exactly 0, and their finite
        // neighbours keep their exact input values.
        if (! block.chorus)
        {
            EXPECT_EQ (s.left[3], 0.0f);
            EXPECT_EQ (s.right[500], 0.0f);
            EXPECT_EQ (s.left[4], input.left[4]);  // the finite samples are untouched
        }
    }
}

TEST (EffectsChain, EmptyOrMissingBuffersAreLeftAlone)
{
    ChainRig rig;
    float left[4] = { 2.0f, notANumber, -3.0f, 0.5f };
    float right[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    const auto block = everyEffectOn();

    // Covers a zero length, a null left pointer and a negative length. None of them may touch
    // either buffer, not even the NaN in left[1].
    rig.chain.process (left, right, 0, block);
    rig.chain.process (nullptr, right, 4, block);
    rig.chain.process (left, right, -5, block);

    EXPECT_EQ (left[0], 2.0f);
    EXPECT_TRUE (std::isnan (left[1]));
    EXPECT_EQ (right[3], 1.0f);
}

TEST (EffectsChain, HotInputNeverLeavesTheLimiterOrTurnsNonFinite)
{
    // 24 notes at full velocity sum far above full scale; the limiter holds every effect's output
    // below 1.2, and NaN, infinite and huge samples must not poison any stage
    struct Case
    {
        const char* name;
        void (*enable) (EffectParameterBlock&);
    };

    // Each case turns on one effect at its strongest settings, starting from everyEffectOff;
    // "everything" starts from everyEffectOn instead. The lambdas capture nothing, so they convert
    // to plain function pointers.
    const Case cases[] = {
        { "chorus", [] (EffectParameterBlock& b) { b.chorus = true; b.chorusAmount = 1.0f; b.chorusMix = 1.0f; } },
        { "ensemble", [] (EffectParameterBlock& b) { b.ensemble = true; b.ensembleAmount = 1.0f; b.ensembleMix = 1.0f; } },
        { "dimension", [] (EffectParameterBlock& b) { b.dimension = true; b.dimensionAmount = 1.0f; b.dimensionMix = 1.0f; } },
        { "glass and glow", [] (EffectParameterBlock& b) { b.sparkleGlowEnabled = true; b.sparkleAmount = b.glowAmount = 1.0f; b.sparkleMix = b.glowMix = 1.0f; b.glowBloom = 1.0f; } },
        { "delay Dub", [] (EffectParameterBlock& b) { b.delayEnabled = true; b.delayType = 4; b.delayFeedback = 0.9f; b.delayMix = 1.0f; b.delayTime = 0.05f; } },
        { "delay Cloud", [] (EffectParameterBlock& b) { b.delayEnabled = true; b.delayType = 5; b.delayFeedback = 0.9f; b.delayMix = 1.0f; b.delayTime = 1.2f; } },
        { "reverb Plate", [] (EffectParameterBlock& b) { b.reverb = true; b.reverbType = 3; b.reverbAmount = b.reverbSize = b.reverbMix = 1.0f; } },
        { "reverb Cloud", [] (EffectParameterBlock& b) { b.reverb = true; b.reverbType = 5; b.reverbAmount = b.reverbSize = b.reverbMix = 1.0f; } },
        { "everything", [] (EffectParameterBlock& b) { b = everyEffectOn(); b.reverbAmount = b.reverbSize = 1.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto block = everyEffectOff();
        c.enable (block);
        ChainRig rig;

        auto s = noise (samples (2.0), 24.0f, 7);

        // Between 0.5 s and 1.5 s, every 37th sample is replaced by an extreme chosen by (i / 37)
        // % 7. The right channel takes the entry three further on, five samples later. For
        // example, with i / 37 = 10, left gets inf and right gets 1.0e-40f, a denormal.
        for (size_t i = samples (0.5); i < samples (1.5); i += 37)
        {
            const float extremes[] = { 1.0e5f, -1.0e5f, notANumber, inf, -inf, 3.0e38f, 1.0e-40f };
            s.left[i] = extremes[(i / 37) % 7];
            s.right[i + 5] = extremes[(i / 37 + 3) % 7];
        }

        // 64 alternating samples of about the largest float, so any sum or difference of
        // neighbours inside a stage overflows.
        for (size_t i = samples (1.0); i < samples (1.0) + 64; ++i)  // the largest floats, both sides
            s.left[i] = s.right[i] = (i % 2 == 0 ? 3.4e38f : -3.4e38f);

        rig.run (s, block, 256);
        EXPECT_TRUE (allFiniteAndBelow (s.left, 1.2f));
        EXPECT_TRUE (allFiniteAndBelow (s.right, 1.2f));

        // the stage still sounds afterwards: an impulse after a pause brings back wet signal
        Stereo after (samples (2.5));
        after.left[samples (2.0)] = after.right[samples (2.0)] = 0.5f;
        rig.run (after, block, 256);
        EXPECT_TRUE (allFiniteAndBelow (after.left, 1.2f));
        EXPECT_GT (peak (after.left, samples (2.0) + 100), 1.0e-4f);
    }
}

TEST (EffectsChain, MonoBlocksAverageTheTwoLimitedChannels)
{
    const auto block = everyEffectOn();
    const auto input = noise (samples (0.3), 0.8f, 3);

    ChainRig stereoRig;
    Stereo stereo (input.size());
    stereo.left = input.left;
    stereo.right = input.left;
    // The reference run uses identical channels, processed in blocks of 256.
    stereoRig.run (stereo, block, 256);

    for (const bool rightEqualsLeft : { false, true })
    {
        ChainRig monoRig;
        auto mono = input.left;

        // Blocks of 256 match the reference run, with a shorter last block. The right pointer is
        // either null or aliases left, and both forms must behave as mono.
        for (size_t i = 0; i < mono.size(); i += 256)
        {
            const auto n = static_cast<int> (std::min<size_t> (256, mono.size() - i));
            monoRig.chain.process (mono.data() + i, rightEqualsLeft ? mono.data() + i : nullptr, n, block);
        }

        auto differsFromInput = false;

        for (size_t i = 0; i < mono.size(); ++i)
        {
            // Exact float equality: the mono result must be computed as (left + right) * 0.5 of
            // the limited channels.
            ASSERT_EQ (mono[i], (stereo.left[i] + stereo.right[i]) * 0.5f) << i;
            differsFromInput = differsFromInput || std::abs (mono[i] - input.left[i]) > 1.0e-3f;
        }

        // Makes sure the effects changed the signal somewhere by more than 1.0e-3, so the equality
        // above cannot pass on a plain copy.
        EXPECT_TRUE (differsFromInput);
    }
}

TEST (EffectsChain, AnyBlockSizeAfterOnePrepareAndNoAllocation)
{
    // The rig is built with 512, yet the blocks below go up to 4096. Their sizes add up to 11070,
    // which stays within the 20000 samples, as the ASSERT_LE checks.
    ChainRig rig (512);
    const auto block = everyEffectOn();
    auto s = noise (20000, 0.7f, 5);
    std::vector<float> mono (s.left);

    // Created after the rig and buffers, so only allocations made by process and reset during its
    // lifetime are counted.
    AllocationCounter counter;

    size_t position = 0;

    for (const int n : { 1, 2, 3, 17, 64, 255, 256, 257, 511, 512, 1000, 4096, 4096 })
    {
        ASSERT_LE (position + static_cast<size_t> (n), s.size());
        rig.chain.process (s.left.data() + position, s.right.data() + position, n, block);
        // The same chain alternates between the stereo buffers and the mono copy, block by block.
        rig.chain.process (mono.data() + position, nullptr, n, block);
        position += static_cast<size_t> (n);
    }

    rig.chain.reset();
    rig.chain.process (s.left.data(), s.right.data(), 4096, block);

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (allFiniteAndBelow (s.left, 1.2f));
    EXPECT_TRUE (allFiniteAndBelow (mono, 1.2f));
}

TEST (EffectsChain, ResetSoundsLikeAFreshChain)
{
    const auto block = everyEffectOn();
    ChainRig used;
    auto loud = noise (samples (1.0), 0.9f, 11);
    // The loud run fills the chain's state before reset. After reset, the same input must produce
    // the same bits as a fresh rig.
    used.run (loud, block);
    used.chain.reset();

    const auto input = noise (samples (0.5), 0.5f, 12);
    auto a = input;
    auto b = input;
    used.run (a, block);
    ChainRig fresh;
    fresh.run (b, block);

    EXPECT_TRUE (sameBits (a.left, b.left));
    EXPECT_TRUE (sameBits (a.right, b.right));
}

TEST (EffectsChain, SwitchedOffEffectRingsOutAtItsLastWet)
{
    auto on = everyEffectOff();
    on.chorus = true;
    // Only chorus is audible, with glowMix at 0. The off block differs from the on block only in
    // chorus, and the input is zeroed from 0.5 s onwards.
    on.glowMix = 0.0f;
    auto off = on;
    off.chorus = false;

    ChainRig rig;
    auto s = noise (samples (1.0), 0.5f, 2);
    std::fill (s.left.begin() + static_cast<long> (samples (0.5)), s.left.end(), 0.0f);
    std::fill (s.right.begin() + static_cast<long> (samples (0.5)), s.right.end(), 0.0f);
    rig.run (s, on, 256, 0, samples (0.5));
    rig.run (s, off, 256, samples (0.5));

    // the chorus lines (up to about 12 ms) still sound after the input stops, then fall silent
    EXPECT_GT (peak (s.left, samples (0.5), samples (0.5) + 400), 1.0e-3f);
    // From 0.8 s the output must be exactly 0, with no residue left as tiny values.
    EXPECT_EQ (peak (s.left, samples (0.8)), 0.0f);
}

TEST (EffectsChain, AnInfiniteSampleDoesNotHoldTheTailsOpen)
{
    auto on = everyEffectOff();
    on.chorus = true;
    const auto off = everyEffectOff();

    ChainRig rig;
    // Only left[1000] is infinite, and it falls within the first 0.2 s, while chorus is on.
    auto s = noise (samples (3.0), 2.0f, 6);  // above the limiter's knee
    s.left[1000] = inf;
    rig.run (s, on, 256, 0, samples (0.2));
    rig.run (s, off, 256, samples (0.2), samples (2.0));

    // once the chorus has rung out, the chain is idle again: the buffer passes unlimited
    const auto input = s;
    // Only the last second is compared, and it must match the input exactly even at amplitude 2.
    // This requires the tail holding the infinite sample to have ended by 2.0 s.
    rig.run (s, off, 256, samples (2.0));
    EXPECT_EQ (std::memcmp (s.left.data() + samples (2.0), input.left.data() + samples (2.0),
                            (s.size() - samples (2.0)) * sizeof (float)), 0);
}
