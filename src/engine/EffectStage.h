#pragma once

#include "engine/DelayLine.h"
#include "engine/EffectMath.h"

#include <array>
#include <cstdint>
#include <initializer_list>

// A setting that follows its per-block target sample by sample (a 30 ms one-pole glide).
struct SmoothedSetting
{
    float value = 0.0f;
    float target = 0.0f;

    float next (float coefficient) noexcept
    {
        value += (target - value) * coefficient;

        if (std::abs (target - value) < 1.0e-7f)
            value = target;

        return value;
    }

    // Many steps at once: `kept` is the share of the distance that many steps leave.
    void skip (float kept) noexcept
    {
        value = target + (value - target) * kept;

        if (std::abs (target - value) < 1.0e-7f)
            value = target;
    }
};

// A filter coefficient that glides to its per-block target by a fixed share per sample, so that a
// change of type or tone moves the filter smoothly.
struct GlidingCoefficient
{
    static constexpr float glidePerSample = 0.0025f;

    float value = 0.1f;
    float target = 0.1f;

    float next() noexcept
    {
        value += (target - value) * glidePerSample;
        return value;
    }

    void skip (float kept) noexcept { value = target + (value - target) * kept; }
};

// How long an effect keeps sounding once it stops receiving input: `level` follows the effect's
// activity and decays per block, `heldWet` is the wet level it rings out at.
struct EffectTail
{
    float level = 0.0f;
    float heldWet = 0.0f;

    bool isActive() const noexcept { return level > EffectMath::silenceLevel || heldWet > EffectMath::silentWet; }

    // The wet level to glide to this block, given whether the effect is enabled and its wet level.
    float wetTarget (bool enabled, float wet) noexcept;

    // Once per block, with the block's input peak and the largest wet output of the effect.
    void update (bool enabled, bool inputActive, float inputPeak, float outputPeak) noexcept;
};

// What the chain hands each stage for a run of samples (at most its chunk length).
struct EffectChunk
{
    float* left = nullptr;             // the running pair, mixed into in place
    float* right = nullptr;
    const float* sendLeft = nullptr;   // the saturated sends of the dry input
    const float* sendRight = nullptr;
    int numSamples = 0;
    float smoothing = 1.0f;            // per-sample coefficient of the settings' glide
    float smoothingKept = 0.0f;        // (1 - smoothing)^numSamples
    float glideKept = 1.0f;            // (1 - 0.0025)^numSamples
};

// The frame every stage of the effects chain shares: its lines, its smoothed settings, its
// gliding filter coefficients, the tail of each of its effects (one, or two for glass and glow),
// and its rest.
//
// Rest: a stage whose input and output have stayed silent for as long as its longest line can
// remember, or which has stopped running (its wet gone and its tails idle), goes to rest. Its
// lines are then cleared a slice per block and it costs nothing until input comes back; a stage
// that comes back starts from silence instead of replaying what its lines held.
class EffectStage
{
public:
    virtual ~EffectStage() = default;
    EffectStage (const EffectStage&) = delete;
    EffectStage& operator= (const EffectStage&) = delete;

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    // True while any wet level (target or current) is above silence or any tail is active: the
    // chain must run.
    bool isAudible() const noexcept;

    void primeSettings() noexcept;
    void primeCoefficients() noexcept;

    // Call before the stage's chunk: wakes a resting stage when it has input to take. Returns
    // whether the stage runs in this chunk.
    bool wakeFor (float inputPeak) noexcept;

    // True when the stage rests and would wake for input above silence.
    bool waitsForInput() const noexcept { return resting && wantsInput(); }

    // Moves the settings and coefficients over a chunk the stage does not run.
    void skipChunk (const EffectChunk& chunk) noexcept;

    // Once per block, after its last chunk: tails and rest.
    void finishBlock (bool inputActive, float dryInputPeak, int numSamples) noexcept;

    // Sends a stage that has stopped sounding to rest (when the chain itself has nothing to do).
    void rest() noexcept;

    // Clears up to `budget` samples of lines left behind by a rest; returns how many it cleared.
    int continueClearing (int budget) noexcept;

    bool isResting() const noexcept { return resting; }

protected:
    EffectStage (std::initializer_list<DelayLine*> stageLines, int numStageSettings,
                 int numStageCoefficients, int numStageEffects);

    // After the stage has sized its lines for `sampleRate` (message thread).
    void linesAllocated (double sampleRate) noexcept;

    // Clears the frame's state: settings, tails and rest, and the stage's filter states; the lines
    // are cleared in slices. The stage sets its own starting phases.
    void resetFrame() noexcept;

    // Sets effect e's wet target from its wet level and switch, holding the last wet while its
    // tail rings out.
    void setWet (int effect, float wet) noexcept;

    bool anyTailActive() const noexcept;

    // Each stage zeroes its filter states here when it goes to rest (its phases stand still).
    virtual void clearStates() noexcept = 0;

    // The wet level of an effect from its amount and mix: (base + slope * amount) * mix, within
    // [0, cap].
    static float wetLevel (float base, float slope, float amount, float mix, float cap) noexcept
    {
        return EffectMath::clampTo ((base + slope * EffectMath::clamp01 (amount)) * mix, 0.0f, cap);
    }

    // Mixes an effect's wet pair into sample i of the running pair, the dry dipped by `dip` times
    // the wet level `w`, and raises `peak` to the wet pair's largest magnitude.
    static void mixWet (const EffectChunk& chunk, int i, float w, float dip, float wetL, float wetR,
                        float& peak) noexcept
    {
        peak = std::max (peak, std::max (std::abs (wetL), std::abs (wetR)));
        chunk.left[i] = (1.0f - dip * w) * chunk.left[i] + w * wetL;
        chunk.right[i] = (1.0f - dip * w) * chunk.right[i] + w * wetR;
    }

    static constexpr int maxSettings = 8;
    static constexpr int maxCoefficients = 3;
    static constexpr int maxEffects = 2;

    std::array<SmoothedSetting, maxSettings> settings;
    std::array<GlidingCoefficient, maxCoefficients> coefficients;
    std::array<int, maxEffects> wetSetting {};    // the settings that hold each effect's wet
    std::array<float, maxEffects> outputPeaks {}; // largest wet output of each effect this block
    float stageInputPeak = 0.0f;                  // largest input taken this block (delay, reverb)
    float samplesPerSecond = 44100.0f;
    float samplesPerMs = 44.1f;
    float secondsPerSample = 1.0f / 44100.0f;
    bool enabled = false;
    bool ranThisBlock = false;

private:
    bool wantsInput() const noexcept;

    std::array<DelayLine*, 10> lines {};
    std::array<EffectTail, maxEffects> tails {};
    int numLines = 0;
    int numSettings = 0;
    int numCoefficients = 0;
    int numEffects = 0;
    bool resting = true;
    int64_t quietSamples = 0;
    int64_t restSpan = 0;
};
