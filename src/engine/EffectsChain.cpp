/*
 * Runs the effects after the voices over one block: it measures and sanitizes the input, applies
 * the parameter block to the six stages, and when no stage is audible leaves the buffer alone.
 * Otherwise it works through the block in chunks of at most chunkLength samples. In each chunk a
 * three-band saturator builds the sends, the four send stages mix their wet into the running pair,
 * the delay and then the reverb take that pair, and a soft limiter ends it. prepare must run
 * before process does any work, and the reset flags make the first processed block snap settings
 * and coefficients to their targets.
 */
#include "engine/EffectsChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>

using namespace EffectMath;

namespace
{
// Input beyond this magnitude is taken at it (infinity and NaN as 0), so no filter of the chain
// can overflow; the limiter gives the same output either way.
constexpr float inputBound = 1.0e6f;

// 2e6 becomes 1e6, -3e7 becomes -1e6, and NaN or either infinity becomes 0.
float sanitize (float x) noexcept
{
    if (std::abs (x) <= inputBound)
        return x;

    return std::isfinite (x) ? (x < 0.0f ? -inputBound : inputBound) : 0.0f;
}

// Each sample is sanitized first, so a NaN cannot reach std::max and an infinite sample counts as
// the bound.
float peakOf (const float* samples, int numSamples) noexcept
{
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (sanitize (samples[i])));

    return peak;
}

void silenceNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

// Samples of line memory cleared per block after stages go to rest.
int clearingBudget (int numSamples) noexcept { return std::max (16384, 4 * numSamples); }
} // namespace

// The sample rate is floored at 8000 Hz before any stage sizes its lines from it.
void EffectsChain::prepare (double newSampleRate, [[maybe_unused]] int maximumBlockSize)
{
    sampleRate = std::max (newSampleRate, 8000.0);

    chorus.prepare (sampleRate);
    ensemble.prepare (sampleRate);
    dimension.prepare (sampleRate);
    glassGlow.prepare (sampleRate);
    delay.prepare (sampleRate);
    reverb.prepare (sampleRate);

    // Buffers are one chunk long whatever the host's block size, because process never hands more
    // than chunkLength samples to a chunk.
    sendLeft.assign (chunkLength, 0.0f);
    sendRight.assign (chunkLength, 0.0f);
    scratch.assign (chunkLength, 0.0f);

    // This is a 30 ms one-pole glide. At 44100 Hz, 1 - exp(-1/1323) ≈ 0.000756 per sample.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (static_cast<float> (sampleRate) * 0.03f));
    lowSplitCoefficient = onePoleCoefficient (160.0f, sampleRate);
    midSplitCoefficient = onePoleCoefficient (2100.0f, sampleRate);
    // Zero forces the kept factors to be recomputed on the next chunk, since the smoothing
    // coefficient may have changed with the rate.
    keptLength = 0;
    reset();
    // Clearing everything here leaves no slices for the audio thread.
    continueClearing (INT_MAX);  // the lines are new and silent: no slices left for the audio thread
}

// Clearing the primed flags makes the next processed block start at its targets instead of gliding
// from zero.
void EffectsChain::reset() noexcept
{
    chorus.reset();
    ensemble.reset();
    dimension.reset();
    glassGlow.reset();
    delay.reset();
    reverb.reset();

    std::fill (std::begin (splitLow), std::end (splitLow), 0.0f);
    std::fill (std::begin (splitMid), std::end (splitMid), 0.0f);
    std::fill (scratch.begin(), scratch.end(), 0.0f);
    smoothersPrimed = false;
    coefficientsPrimed = false;
}

// Performance modes 0 and 1 keep every effect, and 2 and above keep only the reverb. Every stage
// still receives targets, so a switched-off stage can ring out at its held wet level.
void EffectsChain::setParameters (const EffectParameterBlock& block) noexcept
{
    const auto fullMode = block.performanceMode < 2;  // the saver modes keep only the reverb

    chorus.setEnabled (block.chorus && fullMode);
    ensemble.setEnabled (block.ensemble && fullMode);
    dimension.setEnabled (block.dimension && fullMode);
    glassGlow.setEnabled (block.sparkleGlowEnabled && fullMode);
    delay.setEnabled (block.delayEnabled && fullMode);
    reverb.setEnabled (block.reverb);

    chorus.setTargets (block);
    ensemble.setTargets (block);
    dimension.setTargets (block);
    glassGlow.setTargets (block);
    delay.setTargets (block);
    reverb.setTargets (block);
}

// Stages draw from one shared budget in chain order. If chorus clears 10000 of 16384, ensemble
// gets the remaining 6384.
void EffectsChain::continueClearing (int budget) noexcept
{
    forEachStage ([&budget] (EffectStage& stage) { budget -= stage.continueClearing (budget); });
}

void EffectsChain::process (float* left, float* right, int numSamples,
                            const EffectParameterBlock& block) noexcept
{
    if (left == nullptr || numSamples < 1 || sampleRate <= 0.0)
        return;

    // For mono, the chunk loop copies left into scratch as the right channel and averages the pair
    // back into left.
    const auto mono = right == nullptr || right == left;

    // scratch is empty only before prepare. Such a block gets only non-finite samples zeroed.
    if (scratch.empty())  // not prepared: nothing to run on
    {
        silenceNonFinite (left, numSamples);

        if (! mono)
            silenceNonFinite (right, numSamples);

        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    // One peak covers the whole block. It wakes the send stages in every chunk and feeds
    // finishBlock.
    const auto inputPeak = mono ? peakOf (left, numSamples)
                                : std::max (peakOf (left, numSamples), peakOf (right, numSamples));
    const auto inputActive = inputPeak > silenceLevel;

    setParameters (block);

    if (! smoothersPrimed)
    {
        forEachStage ([] (EffectStage& stage) { stage.primeSettings(); });
        smoothersPrimed = true;
    }

    // Clearing runs before the audibility check, so lines keep being cleared in silent blocks too.
    // A 512-sample block gets max(16384, 2048) = 16384 samples.
    continueClearing (clearingBudget (numSamples));

    auto audible = false;
    forEachStage ([&audible] (EffectStage& stage) { audible = audible || stage.isAudible(); });

    if (! audible)
    {
        // The buffer stays as the voices left it, but for samples that are not finite.
        forEachStage ([] (EffectStage& stage) { stage.rest(); });
        silenceNonFinite (left, numSamples);

        if (! mono)
            silenceNonFinite (right, numSamples);

        return;
    }

    // Types and coefficient targets are set only on audible blocks, so coefficients are primed
    // here, after their first targets exist, and not together with the settings.
    delay.setType (block.delayType);
    reverb.setType (block.reverbType, block.reverbDamp, block.performanceMode);
    dimension.setCoefficientTargets (block);
    glassGlow.setCoefficientTargets (block);

    if (! coefficientsPrimed)
    {
        forEachStage ([] (EffectStage& stage) { stage.primeCoefficients(); });
        coefficientsPrimed = true;
    }

    // A 600-sample block runs as chunks of 256, 256 and 88.
    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const auto length = std::min (chunkLength, numSamples - offset);
        auto* chunkLeft = left + offset;
        auto* chunkRight = mono ? scratch.data() : right + offset;

        if (mono)
            std::copy (chunkLeft, chunkLeft + length, chunkRight);

        processChunk (chunkLeft, chunkRight, length, inputPeak);

        if (mono)
            for (int i = 0; i < length; ++i)
                chunkLeft[i] = (chunkLeft[i] + chunkRight[i]) * 0.5f;
    }

    // Runs once after the last chunk with the whole block's length, so quiet samples are counted
    // per block.
    forEachStage ([=] (EffectStage& stage) { stage.finishBlock (inputActive, inputPeak, numSamples); });
}

void EffectsChain::processChunk (float* left, float* right, int numSamples, float inputPeak) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = sanitize (left[i]);
        right[i] = sanitize (right[i]);
    }

    EffectChunk chunk;
    chunk.left = left;
    chunk.right = right;
    chunk.sendLeft = sendLeft.data();
    chunk.sendRight = sendRight.data();
    chunk.numSamples = numSamples;
    chunk.smoothing = smoothingCoefficient;
    // std::pow is recomputed only when the chunk length changes. Usually only a block's last,
    // shorter chunk does that.
    if (numSamples != keptLength)  // almost every chunk has the same length
    {
        keptLength = numSamples;
        smoothingKept = static_cast<float> (std::pow (1.0 - smoothingCoefficient, numSamples));
        glideKept = static_cast<float> (std::pow (1.0 - GlidingCoefficient::glidePerSample, numSamples));
    }

    chunk.smoothingKept = smoothingKept;
    chunk.glideKept = glideKept;

    // the stages on the sends wake for the block's dry input
    auto sendsWanted = chorus.wakeFor (inputPeak);
    // wakeFor is on the left of ||, so every send stage gets its wake check even when an earlier
    // one already wants the sends.
    sendsWanted = ensemble.wakeFor (inputPeak) || sendsWanted;
    sendsWanted = dimension.wakeFor (inputPeak) || sendsWanted;
    sendsWanted = glassGlow.wakeFor (inputPeak) || sendsWanted;
    // The band splits run even when no sends are wanted, so their filter state stays continuous
    // for when a stage wakes.
    computeSends (left, right, numSamples, sendsWanted);

    chorus.process (chunk);
    ensemble.process (chunk);
    dimension.process (chunk);
    glassGlow.process (chunk);

    // the delay and the reverb wake for the running pair
    if (delay.waitsForInput())
        delay.wakeFor (std::max (peakOf (left, numSamples), peakOf (right, numSamples)));

    delay.process (chunk);

    // The reverb's wake peak is measured after the delay has mixed in, so delay output alone can
    // wake it. Peaks are computed only for a stage that is resting and wants input.
    if (reverb.waitsForInput())
        reverb.wakeFor (std::max (peakOf (left, numSamples), peakOf (right, numSamples)));

    reverb.process (chunk);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = softLimit (left[i]);
        right[i] = softLimit (right[i]);
    }
}

// Low is a one-pole lowpass at 160 Hz, mid a one-pole lowpass at 2100 Hz of what low leaves, and
// high the remainder, so low + mid + high equals the input exactly before saturation.
void EffectsChain::computeSends (const float* left, const float* right, int numSamples, bool wanted) noexcept
{
    const float* inputs[] = { left, right };
    float* sends[] = { sendLeft.data(), sendRight.data() };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto low = splitLow[channel];
        auto mid = splitMid[channel];
        const auto* x = inputs[channel];
        auto* send = sends[channel];

        for (int i = 0; i < numSamples; ++i)
        {
            low += (x[i] - low) * lowSplitCoefficient;
            mid += (x[i] - low - mid) * midSplitCoefficient;

            if (wanted)
            {
                const auto high = x[i] - low - mid;
                send[i] = 0.98f * saturate (1.12f * low) + 0.96f * saturate (1.34f * mid)
                        + 0.84f * saturate (1.54f * high);
            }
        }

        // Split state is kept per channel across chunks and blocks, and only reset clears it.
        splitLow[channel] = low;
        splitMid[channel] = mid;
    }
}
