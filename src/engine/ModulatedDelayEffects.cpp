/*
 * Four stereo modulated-delay stages, all built the same way on the shared stage base: prepare
 * sizes the delay lines in seconds, reset restarts the frame and LFO phases, clearStates zeroes
 * filter and feedback memories, setTargets (and setCoefficientTargets where present) hands
 * parameter-block values to smoothed targets, and process runs the chunk sample by sample. Each
 * process copies settings, coefficients and states into locals, loops over the chunk, then writes
 * every local back, so a local left out of the write-back loses that chunk's progress. Samples
 * whose wet level is at or below silentWet, with no tail ringing, still advance the smoothers but
 * neither read nor write the lines nor move the LFO.
 */
#include "engine/ModulatedDelayEffects.h"

using namespace EffectMath;

//==============================================================================
// Chorus: two lines read by one LFO, each output mostly from its own line, with a little
// low-passed cross feedback.

ChorusStage::ChorusStage() : EffectStage ({ &lineL, &lineR }, numStageSettings, 0, 1)
{
    // Output 0 of this stage takes its wet level from the wet setting, which setWet (0, ...)
    // targets.
    wetSetting[0] = wet;
}

void ChorusStage::prepare (double sampleRate)
{
    // Longest read: baseMs 12 plus depthMs 5.65 gives 17.65 ms, and the cross read at 1.07 times
    // that is about 18.9 ms, well inside the 60 ms line.
    lineL.allocate (0.06, sampleRate);
    lineR.allocate (0.06, sampleRate);
    linesAllocated (sampleRate);
}

void ChorusStage::reset() noexcept
{
    resetFrame();
    // Restarting the phase at 0 makes the sweep after a reset the same each time.
    phase = 0.0f;
}

void ChorusStage::clearStates() noexcept
{
    // Only the cross-feedback low-pass memories are cleared; the phase is left to reset.
    feedbackL = feedbackR = 0.0f;
}

void ChorusStage::setTargets (const EffectParameterBlock& block) noexcept
{
    settings[amount].target = clamp01 (block.chorusAmount);
    // The rate times secondsPerSample is the phase step per sample, so this range bounds the LFO
    // step.
    settings[rate].target = clampTo (block.chorusRate, 0.01f, 1.2f);
    settings[depth].target = clamp01 (block.chorusDepth);
    setWet (0, wetLevel (0.3f, 0.7f, block.chorusAmount, block.chorusMix, 0.72f));
}

void ChorusStage::process (const EffectChunk& chunk) noexcept
{
    // A resting stage hands the chunk to skipChunk and leaves its smoothers and states untouched.
    if (isResting())
        return skipChunk (chunk);

    // Working on local copies keeps the smoothers and states out of memory during the loop; they
    // are stored back after it.
    auto sAmount = settings[amount], sRate = settings[rate], sDepth = settings[depth], sWet = settings[wet];
    auto fbL = feedbackL, fbR = feedbackR, p = phase, peak = outputPeaks[0];
    const auto k = chunk.smoothing;
    // Read once per chunk, so a tail that starts or stops mid-chunk is seen only from the next
    // chunk.
    const auto ringing = anyTailActive();
    // When disabled the send is multiplied by 0, so the lines get only their feedback and drain
    // while still being read.
    const auto gate = enabled ? 1.0f : 0.0f;
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto a = sAmount.next (k);
        const auto r = sRate.next (k);
        const auto d = sDepth.next (k);
        const auto w = sWet.next (k);

        // The smoothers above have already stepped, so targets are reached on schedule even
        // through silent stretches.
        if (w <= silentWet && ! ringing)
            continue;

        ran = true;
        // For an LFO value in -1..1: with amount 1 and depth 1, depthMs = 5.65 and baseMs = 12, so
        // d1 sweeps 6.35..17.65 ms; with both 0 it sweeps 6.05..6.95 ms.
        const auto depthMs = d * (2.4f + 2.8f * a) + 0.45f;
        const auto baseMs = 6.5f + 5.5f * a;
        const auto d1 = (lfoSine (p) * depthMs + baseMs) * samplesPerMs;
        // The right tap's LFO runs 0.22 to 0.5 of a cycle ahead of the left as amount goes from 0
        // to 1.
        const auto d2 = (lfoSine (p + 0.22f + 0.28f * a) * depthMs + baseMs) * samplesPerMs;

        // The cross reads use 1.07 and 0.93 times the delay so they do not land on the same point
        // as the other side's own tap.
        const auto wetL = 0.76f * lineL.read (d1) + 0.24f * lineR.read (1.07f * d1);
        const auto wetR = 0.76f * lineR.read (d2) + 0.24f * lineL.read (0.93f * d2);

        // lowPass updates fbL in place; each line is fed back from the opposite side's wet output.
        lowPass (fbL, wetR, 0.08f);
        lowPass (fbR, wetL, 0.08f);
        // Writing after every read means the reads see only earlier samples.
        lineL.write (gate * chunk.sendLeft[i] + 0.055f * fbL);
        lineR.write (gate * chunk.sendRight[i] + 0.055f * fbR);

        mixWet (chunk, i, w, 0.22f, wetL, wetR, peak);
        // The phase is advanced after use, so the first sample of a chunk uses the phase stored by
        // the last.
        p = advancePhase (p, r * secondsPerSample);
    }

    settings[amount] = sAmount, settings[rate] = sRate, settings[depth] = sDepth, settings[wet] = sWet;
    feedbackL = fbL, feedbackR = fbR, phase = p, outputPeaks[0] = peak;
    // Ored rather than assigned, so several chunks in one block keep a true result.
    ranThisBlock = ranThisBlock || ran;
}

//==============================================================================
// Ensemble: four taps on two LFOs at related rates, the right taps offset in phase by the
// spread, a widened and softened output.

EnsembleStage::EnsembleStage() : EffectStage ({ &lineL, &lineR }, numStageSettings, 0, 1)
{
    wetSetting[0] = wet;
}

void EnsembleStage::prepare (double sampleRate)
{
    lineL.allocate (0.09, sampleRate);
    lineR.allocate (0.09, sampleRate);
    linesAllocated (sampleRate);
}

void EnsembleStage::reset() noexcept
{
    resetFrame();
    phaseA = 0.0f;
    // Starting phaseB 0.37 of a cycle from phaseA keeps the two LFOs from lining up.
    phaseB = 0.37f;
}

void EnsembleStage::clearStates() noexcept
{
    outputL = outputR = 0.0f;
}

void EnsembleStage::setTargets (const EffectParameterBlock& block) noexcept
{
    settings[amount].target = clamp01 (block.ensembleAmount);
    settings[rate].target = clampTo (block.ensembleRate, 0.01f, 1.2f);
    settings[depth].target = clamp01 (block.ensembleDepth);
    settings[spread].target = clamp01 (block.ensembleSpread);
    setWet (0, wetLevel (0.28f, 0.72f, block.ensembleAmount, block.ensembleMix, 0.68f));
}

void EnsembleStage::process (const EffectChunk& chunk) noexcept
{
    if (isResting())
        return skipChunk (chunk);

    auto sAmount = settings[amount], sRate = settings[rate], sDepth = settings[depth];
    auto sSpread = settings[spread], sWet = settings[wet];
    auto stateL = outputL, stateR = outputR, pA = phaseA, pB = phaseB, peak = outputPeaks[0];
    const auto k = chunk.smoothing;
    const auto ringing = anyTailActive();
    const auto gate = enabled ? 1.0f : 0.0f;
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto a = sAmount.next (k);
        const auto r = sRate.next (k);
        const auto d = sDepth.next (k);
        const auto s = sSpread.next (k);
        const auto w = sWet.next (k);

        if (w <= silentWet && ! ringing)
            continue;

        ran = true;
        // With amount 1 and depth 1, depthA = 11.1 ms and depthB = 8.6 ms; the deepest read is
        // 16.2 + 11.1 = 27.3 ms, inside the 90 ms line.
        const auto depthA = (4.3f + 5.6f * a) * d + 1.2f;
        const auto depthB = (3.2f + 4.2f * a) * d + 0.8f;
        // Left-to-right phase offset of 0.14 to 0.5 cycle as spread goes from 0 to 1.
        const auto offset = 0.14f + 0.36f * s;
        const auto shiftedB = pB + 0.31f;

        const auto tL1 = lineL.read ((lfoSine (shiftedB) * depthA + 15.0f) * samplesPerMs);
        const auto tL2 = lineL.read ((lfoSine (pA) * depthB + 8.5f) * samplesPerMs);
        const auto tR1 = lineR.read ((lfoSine (shiftedB + offset) * depthA + 16.2f) * samplesPerMs);
        const auto tR2 = lineR.read ((lfoSine (pA + offset) * depthB + 9.3f) * samplesPerMs);

        const auto l = 0.58f * tL2 + 0.42f * tL1;
        const auto r2 = 0.58f * tR2 + 0.42f * tR1;
        const auto mid = (l + r2) * 0.5f;
        // Spread widens the side part by up to 1.72 times at spread 1.
        const auto side = (l - r2) * 0.5f * (1.0f + 0.72f * s);
        // Here lowPass's returned new state is the filtered value fed to saturate.
        const auto wetL = 0.94f * saturate (1.08f * lowPass (stateL, mid + side, 0.2f));
        const auto wetR = 0.94f * saturate (1.08f * lowPass (stateR, mid - side, 0.2f));

        // Each line is written with 2.5 to 10 percent of the other channel's send, rising with
        // spread.
        const auto cross = 0.025f + 0.075f * s;
        const auto inL = gate * chunk.sendLeft[i];
        const auto inR = gate * chunk.sendRight[i];
        lineL.write ((1.0f - cross) * inL + cross * inR);
        lineR.write ((1.0f - cross) * inR + cross * inL);

        mixWet (chunk, i, w, 0.2f, wetL, wetR, peak);
        pA = advancePhase (pA, r * secondsPerSample);
        // pB runs at 0.61 to 0.83 times pA's rate, rising with spread.
        pB = advancePhase (pB, (0.61f + 0.22f * s) * r * secondsPerSample);
    }

    settings[amount] = sAmount, settings[rate] = sRate, settings[depth] = sDepth;
    settings[spread] = sSpread, settings[wet] = sWet;
    outputL = stateL, outputR = stateR, phaseA = pA, phaseB = pB, outputPeaks[0] = peak;
    ranThisBlock = ranThisBlock || ran;
}

//==============================================================================
// Dimension: each output channel mostly from the opposite line, four taps on two slow LFOs,
// band-limited between a low cut and a tone filter.

DimensionStage::DimensionStage()
    : EffectStage ({ &lineL, &lineR }, numStageSettings, numStageCoefficients, 1)
{
    wetSetting[0] = wet;
}

void DimensionStage::prepare (double sampleRate)
{
    lineL.allocate (0.11, sampleRate);
    lineR.allocate (0.11, sampleRate);
    linesAllocated (sampleRate);
}

void DimensionStage::reset() noexcept
{
    resetFrame();
    // Distinct starting phases keep the two LFOs apart from the first sample.
    phaseA = 0.19f;
    phaseB = 0.63f;
}

void DimensionStage::clearStates() noexcept
{
    lowCutL = lowCutR = toneL = toneR = 0.0f;
}

void DimensionStage::setTargets (const EffectParameterBlock& block) noexcept
{
    settings[amount].target = clamp01 (block.dimensionAmount);
    settings[rate].target = clampTo (block.dimensionRate, 0.01f, 1.2f);
    settings[depth].target = clamp01 (block.dimensionDepth);
    settings[spread].target = clamp01 (block.dimensionSpread);
    setWet (0, wetLevel (0.3f, 0.7f, block.dimensionAmount, block.dimensionMix, 0.64f));
}

void DimensionStage::setCoefficientTargets (const EffectParameterBlock& block) noexcept
{
    // Corners run 120..240 Hz with spread for the low cut and 3800..16500 Hz with tone; the block
    // values are clamped here as well as in setTargets.
    coefficients[lowCut].target =
        onePoleCoefficient (120.0f + 120.0f * clamp01 (block.dimensionSpread), samplesPerSecond);
    coefficients[tone].target =
        onePoleCoefficient (3800.0f + 12700.0f * clamp01 (block.dimensionTone), samplesPerSecond);
}

void DimensionStage::process (const EffectChunk& chunk) noexcept
{
    if (isResting())
        return skipChunk (chunk);

    auto sAmount = settings[amount], sRate = settings[rate], sDepth = settings[depth];
    auto sSpread = settings[spread], sWet = settings[wet];
    auto cLow = coefficients[lowCut], cTone = coefficients[tone];
    auto lowL = lowCutL, lowR = lowCutR, tL = toneL, tR = toneR;
    auto pA = phaseA, pB = phaseB, peak = outputPeaks[0];
    const auto k = chunk.smoothing;
    const auto ringing = anyTailActive();
    const auto gate = enabled ? 1.0f : 0.0f;
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto a = sAmount.next (k);
        const auto r = sRate.next (k);
        const auto d = sDepth.next (k);
        const auto s = sSpread.next (k);
        const auto w = sWet.next (k);
        // Coefficients step without the chunk's smoothing and before the silence check, so they
        // keep moving through skipped samples.
        const auto lowCoefficient = cLow.next();
        const auto toneCoefficient = cTone.next();

        if (w <= silentWet && ! ringing)
            continue;

        ran = true;
        const auto depthMs = (1.8f + 2.8f * a) * d + 0.4f;
        const auto offset = 0.18f + 0.42f * s;

        // Left output is 0.32 of lineL (tapA) and 0.68 of lineR (tapB), and the right output
        // mirrors it, so each side comes mostly from the opposite line.
        const auto tapA = lineL.read ((lfoSine (pB) * 0.65f * depthMs + 13.0f + 11.0f * s) * samplesPerMs);
        const auto tapB = lineR.read ((lfoSine (pA) * depthMs + 5.0f + 7.5f * s) * samplesPerMs);
        const auto tapC = lineR.read ((lfoSine (pB + offset) * 0.65f * depthMs + 15.0f + 12.0f * s) * samplesPerMs);
        const auto tapD = lineL.read ((lfoSine (pA + offset) * depthMs + 6.5f + 9.0f * s) * samplesPerMs);

        const auto l = 0.32f * tapA + 0.68f * tapB;
        const auto r2 = 0.32f * tapC + 0.68f * tapD;
        // Subtracting the low-passed signal removes the lows; the tone low-pass then trims the
        // highs.
        const auto wetL = lowPass (tL, l - lowPass (lowL, l, lowCoefficient), toneCoefficient);
        const auto wetR = lowPass (tR, r2 - lowPass (lowR, r2, lowCoefficient), toneCoefficient);

        // No feedback: the lines carry only the gated send.
        lineL.write (gate * chunk.sendLeft[i]);
        lineR.write (gate * chunk.sendRight[i]);

        mixWet (chunk, i, w, 0.16f, wetL, wetR, peak);
        pA = advancePhase (pA, r * secondsPerSample);
        pB = advancePhase (pB, 0.617f * r * secondsPerSample);
    }

    settings[amount] = sAmount, settings[rate] = sRate, settings[depth] = sDepth;
    settings[spread] = sSpread, settings[wet] = sWet;
    coefficients[lowCut] = cLow, coefficients[tone] = cTone;
    lowCutL = lowL, lowCutR = lowR, toneL = tL, toneR = tR;
    phaseA = pA, phaseB = pB, outputPeaks[0] = peak;
    ranThisBlock = ranThisBlock || ran;
}

//==============================================================================
// Glass and glow: the glass pair rings through cross-coupled feedback above a low cut, the glow
// pair blooms through saturated, low-passed cross feedback; the two are mixed with a shared,
// normalising gain.

GlassGlowStage::GlassGlowStage()
    : EffectStage ({ &glassLineL, &glassLineR, &glowLineL, &glowLineR }, numStageSettings,
                   numStageCoefficients, 2)
{
    // Two outputs, each with its own wet setting and peak slot.
    wetSetting[glass] = glassWet;
    wetSetting[glow] = glowWet;
}

void GlassGlowStage::prepare (double sampleRate)
{
    // Deepest glass read: 23 + 47 + 0.73 * 2.8 = about 72 ms in a 220 ms line; deepest glow read:
    // 61 + 161 = 222 ms in a 360 ms line.
    glassLineL.allocate (0.22, sampleRate);
    glassLineR.allocate (0.22, sampleRate);
    glowLineL.allocate (0.36, sampleRate);
    glowLineR.allocate (0.36, sampleRate);
    linesAllocated (sampleRate);
}

void GlassGlowStage::reset() noexcept
{
    resetFrame();
    phase = 0.31f;
}

void GlassGlowStage::clearStates() noexcept
{
    colourL = colourR = warmthL = warmthR = returnL = returnR = 0.0f;
}

void GlassGlowStage::setTargets (const EffectParameterBlock& block) noexcept
{
    settings[glassAmount].target = clamp01 (block.sparkleAmount);
    settings[colour].target = clamp01 (block.sparkleColor);
    settings[motion].target = clamp01 (block.sparkleMotion);
    setWet (glass, wetLevel (0.2f, 0.8f, block.sparkleAmount, block.sparkleMix, 0.42f));
    settings[glowAmount].target = clamp01 (block.glowAmount);
    settings[warmth].target = clamp01 (block.glowWarmth);
    settings[bloom].target = clamp01 (block.glowBloom);
    setWet (glow, wetLevel (0.22f, 0.78f, block.glowAmount, block.glowMix, 0.44f));
}

void GlassGlowStage::setCoefficientTargets (const EffectParameterBlock& block) noexcept
{
    // Colour moves the glass low cut over 900..7700 Hz, warmth the glow low-pass over 450..5050
    // Hz.
    coefficients[glassColour].target =
        onePoleCoefficient (900.0f + 6800.0f * clamp01 (block.sparkleColor), samplesPerSecond);
    coefficients[glowWarmth].target =
        onePoleCoefficient (450.0f + 4600.0f * clamp01 (block.glowWarmth), samplesPerSecond);
}

void GlassGlowStage::process (const EffectChunk& chunk) noexcept
{
    if (isResting())
        return skipChunk (chunk);

    // The whole settings set is copied and restored as one at the end of the loop.
    auto s = settings;
    auto cColour = coefficients[glassColour], cWarmth = coefficients[glowWarmth];
    auto cL = colourL, cR = colourR, hL = warmthL, hR = warmthR, rL = returnL, rR = returnR;
    auto p = phase, glassPeak = outputPeaks[glass], glowPeak = outputPeaks[glow];
    const auto k = chunk.smoothing;
    const auto ringing = anyTailActive();
    const auto gate = enabled ? 1.0f : 0.0f;
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto g = s[glassAmount].next (k);
        const auto c = s[colour].next (k);
        const auto m = s[motion].next (k);
        const auto wg = s[glassWet].next (k);
        const auto h = s[glowAmount].next (k);
        const auto warm = s[warmth].next (k);
        const auto b = s[bloom].next (k);
        const auto wh = s[glowWet].next (k);
        const auto colourCoefficient = cColour.next();
        const auto warmthCoefficient = cWarmth.next();

        // Either output being audible is enough to run both halves.
        if (wg <= silentWet && wh <= silentWet && ! ringing)
            continue;

        ran = true;
        const auto inL = gate * chunk.sendLeft[i];
        const auto inR = gate * chunk.sendRight[i];

        // glass: a low cut into two cross-coupled lines, each output from the opposite line
        const auto highL = inL - lowPass (cL, inL, colourCoefficient);
        const auto highR = inR - lowPass (cR, inR, colourCoefficient);
        const auto mod = lfoSine (p) * 2.8f * m;
        // Each line is read for the opposite output and its read value is fed back into the other
        // line, forming one loop across both lines with gain ring (0.12..0.44) per pass.
        const auto n = glassLineR.read ((18.0f + 42.0f * c + mod) * samplesPerMs);
        const auto o = glassLineL.read ((23.0f + 47.0f * c - 0.73f * mod) * samplesPerMs);
        const auto drive = 0.45f + 0.55f * g;
        const auto ring = 0.12f + 0.32f * g;
        glassLineL.write (highL * drive + ring * n);
        glassLineR.write (highR * drive + ring * o);
        const auto glassGain = 1.1f + 1.4f * g;
        const auto glassL = saturate (glassGain * n);
        const auto glassR = saturate (glassGain * o);
        glassPeak = std::max (glassPeak, std::max (std::abs (glassL), std::abs (glassR)));

        // glow: a low-pass into two lines fed back through their low-passed, saturated returns
        const auto warmL = lowPass (hL, inL, warmthCoefficient);
        const auto warmR = lowPass (hR, inR, warmthCoefficient);
        const auto vL = glowLineL.read ((52.0f + 145.0f * b) * samplesPerMs);
        const auto vR = glowLineR.read ((61.0f + 161.0f * b) * samplesPerMs);
        // Used directly as the one-pole coefficient, not through onePoleCoefficient, so it does
        // not depend on the sample rate.
        const auto returnCoefficient = 0.06f + 0.18f * warm;
        lowPass (rL, vL, returnCoefficient);
        lowPass (rR, vR, returnCoefficient);
        const auto feed = 0.35f + 0.65f * h;
        const auto bloomFeedback = 0.18f + 0.43f * b;
        // Each glow line is fed its side's warmed input plus 0.18 to 0.61 of the opposite return.
        glowLineL.write (saturate (feed * warmL + bloomFeedback * rR));
        glowLineR.write (saturate (bloomFeedback * rL + feed * warmR));
        const auto glowL = 0.72f * vL + 0.28f * rR;
        const auto glowR = 0.72f * vR + 0.28f * rL;
        glowPeak = std::max (glowPeak, std::max (std::abs (glowL), std::abs (glowR)));

        // Dry and both wets are scaled together; with both wets at 1, norm = 1 / 1.4, about 0.714.
        const auto norm = 1.0f / (1.0f + 0.18f * wg + 0.22f * wh);
        chunk.left[i] = (chunk.left[i] + wg * glassL + wh * glowL) * norm;
        chunk.right[i] = (chunk.right[i] + wg * glassR + wh * glowR) * norm;
        // The phase step is 0.025 + 0.24 times motion, times secondsPerSample.
        p = advancePhase (p, (0.025f + 0.24f * m) * secondsPerSample);
    }

    settings = s;
    coefficients[glassColour] = cColour, coefficients[glowWarmth] = cWarmth;
    colourL = cL, colourR = cR, warmthL = hL, warmthR = hR, returnL = rL, returnR = rR;
    phase = p, outputPeaks[glass] = glassPeak, outputPeaks[glow] = glowPeak;
    ranThisBlock = ranThisBlock || ran;
}
