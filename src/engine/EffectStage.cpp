/*
 * Implements the frame shared by every effect stage: wet targets that hold their level while a
 * tail rings out, per-effect tail levels, and the rest-and-wake cycle that lets a silent stage
 * cost nothing. The chain calls wakeFor before a stage's chunk and finishBlock once after the
 * block's last chunk. finishBlock updates the tails, counts quiet samples and may call rest. Rest
 * zeroes the stage's filter states and starts clearing its lines. continueClearing then spends a
 * per-block budget on them, and wakeFor finishes whatever is left before the stage runs again.
 */
#include "engine/EffectStage.h"

using namespace EffectMath;

// When enabled, the wet level is remembered. When disabled but still ringing, the remembered level
// is returned, so switching an effect off lets it decay instead of cutting its wet to zero.
float EffectTail::wetTarget (bool enabled, float wet) noexcept
{
    if (enabled)
    {
        heldWet = wet;
        return wet;
    }

    if (isActive())
        return heldWet;

    heldWet = 0.0f;
    return 0.0f;
}

// The level decays by 0.94 per block and is raised to the effect's fed input times its held wet,
// or to its output peak. For example, 0.1 with no input and no output becomes 0.094.
void EffectTail::update (bool enabled, bool inputActive, float inputPeak, float outputPeak) noexcept
{
    const auto feeding = enabled && inputActive;
    const auto contribution = feeding ? inputPeak * heldWet : 0.0f;
    const auto peak = std::isfinite (outputPeak) ? outputPeak : 0.0f;
    level = std::max ({ level * 0.94f, contribution, peak });

    // Once the level falls below silence, heldWet is dropped too, unless input is still feeding.
    // isActive then turns false and wetTarget returns 0.
    if (level < silenceLevel)
    {
        level = 0.0f;

        if (! feeding)
            heldWet = 0.0f;
    }
}

// Lines are stored in the order given. The counts bound every later loop over settings,
// coefficients and tails.
EffectStage::EffectStage (std::initializer_list<DelayLine*> stageLines, int numStageSettings,
                          int numStageCoefficients, int numStageEffects)
    : numSettings (numStageSettings),
      numCoefficients (numStageCoefficients),
      numEffects (numStageEffects)
{
    for (auto* line : stageLines)
        lines[static_cast<size_t> (numLines++)] = line;
}

// restSpan is the largest size() of the stage's lines, in samples. A stage must stay quiet that
// long before resting, so nothing its lines still hold can sound.
void EffectStage::linesAllocated (double sampleRate) noexcept
{
    samplesPerSecond = static_cast<float> (sampleRate);
    samplesPerMs = static_cast<float> (0.001 * sampleRate);
    secondsPerSample = static_cast<float> (1.0 / sampleRate);
    restSpan = 0;

    for (int i = 0; i < numLines; ++i)
        restSpan = std::max<int64_t> (restSpan, lines[static_cast<size_t> (i)]->size());
}

// The stage starts at rest with its lines clearing, so the first input above silence wakes it onto
// silent lines.
void EffectStage::resetFrame() noexcept
{
    for (auto& s : settings)
        s = {};

    for (auto& t : tails)
        t = {};

    outputPeaks = {};
    stageInputPeak = 0.0f;
    ranThisBlock = false;
    quietSamples = 0;
    resting = true;
    clearStates();

    for (int i = 0; i < numLines; ++i)
        lines[static_cast<size_t> (i)]->beginClearing();
}

// The guard keeps a stage that is already resting from restarting the clearing of its lines each
// block.
void EffectStage::rest() noexcept
{
    if (resting)
        return;

    resting = true;
    clearStates();

    for (int i = 0; i < numLines; ++i)
        lines[static_cast<size_t> (i)]->beginClearing();
}

// Both target and current value are checked, so a wet level still gliding down keeps the chain
// running until it drops below silentWet.
bool EffectStage::isAudible() const noexcept
{
    if (anyTailActive())
        return true;

    for (int e = 0; e < numEffects; ++e)
    {
        const auto& wet = settings[static_cast<size_t> (wetSetting[static_cast<size_t> (e)])];

        if (wet.target > silentWet || wet.value > silentWet)
            return true;
    }

    return false;
}

void EffectStage::primeSettings() noexcept
{
    for (int i = 0; i < numSettings; ++i)
        settings[static_cast<size_t> (i)].value = settings[static_cast<size_t> (i)].target;
}

void EffectStage::primeCoefficients() noexcept
{
    for (int i = 0; i < numCoefficients; ++i)
        coefficients[static_cast<size_t> (i)].value = coefficients[static_cast<size_t> (i)].target;
}

// The stage-wide switch `enabled` decides whether the tail takes the new wet level or holds the
// old one.
void EffectStage::setWet (int effect, float wet) noexcept
{
    const auto e = static_cast<size_t> (effect);
    settings[static_cast<size_t> (wetSetting[e])].target = tails[e].wetTarget (enabled, wet);
}

bool EffectStage::anyTailActive() const noexcept
{
    for (int e = 0; e < numEffects; ++e)
        if (tails[static_cast<size_t> (e)].isActive())
            return true;

    return false;
}

// A disabled stage never wakes for input, even if its tail is still active.
bool EffectStage::wantsInput() const noexcept
{
    if (! enabled)
        return false;

    for (int e = 0; e < numEffects; ++e)
        if (settings[static_cast<size_t> (wetSetting[static_cast<size_t> (e)])].target > silentWet)
            return true;

    return false;
}

// Clearing is finished at once before running, so a woken stage reads silence rather than
// half-cleared old content.
bool EffectStage::wakeFor (float inputPeak) noexcept
{
    if (resting && inputPeak > silenceLevel && wantsInput())
    {
        for (int i = 0; i < numLines; ++i)
            lines[static_cast<size_t> (i)]->finishClearing();

        resting = false;
        quietSamples = 0;
    }

    return ! resting;
}

// The kept factors are (1 - coefficient)^n, so one call equals n calls to next. With a coefficient
// of 0.01 over 256 samples, about 7.6% of the distance remains.
void EffectStage::skipChunk (const EffectChunk& chunk) noexcept
{
    for (int i = 0; i < numSettings; ++i)
        settings[static_cast<size_t> (i)].skip (chunk.smoothingKept);

    for (int i = 0; i < numCoefficients; ++i)
        coefficients[static_cast<size_t> (i)].skip (chunk.glideKept);
}

// Tails are updated even while resting, so their levels keep decaying while the stage does no
// work.
void EffectStage::finishBlock (bool inputActive, float dryInputPeak, int numSamples) noexcept
{
    auto outputPeak = 0.0f;

    for (int e = 0; e < numEffects; ++e)
    {
        const auto peak = outputPeaks[static_cast<size_t> (e)];
        tails[static_cast<size_t> (e)].update (enabled, inputActive, dryInputPeak, peak);
        outputPeak = std::max (outputPeak, std::isfinite (peak) ? peak : 0.0f);
    }

    if (! resting)
    {
        // A disabled stage counts no input, so only its own output keeps it awake.
        const auto inputPeak = enabled ? std::max (dryInputPeak, stageInputPeak) : 0.0f;

        if (inputPeak > silenceLevel || outputPeak > silenceLevel)
            quietSamples = 0;
        else
            quietSamples += numSamples;

        // A stage that did not run this block rests at once. Otherwise it rests only after
        // restSpan quiet samples.
        if (! ranThisBlock || quietSamples >= restSpan)
            rest();
    }

    outputPeaks = {};
    stageInputPeak = 0.0f;
    ranThisBlock = false;
}

// The budget is spent on lines in order, and each line gets only what earlier lines left.
int EffectStage::continueClearing (int budget) noexcept
{
    auto cleared = 0;

    for (int i = 0; i < numLines && cleared < budget; ++i)
        cleared += lines[static_cast<size_t> (i)]->continueClearing (budget - cleared);

    return cleared;
}
