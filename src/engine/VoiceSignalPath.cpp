#include "engine/Voice.h"

#include "engine/FastMaths.h"
#include "engine/MemberLanes.h"

#include <algorithm>
#include <cmath>

namespace
{
// The factor an auxiliary envelope puts on its layers: 1 at half level, 0.12..1.88 at the ends,
// scaled by the amount and, around a velocity of 0.5, by the velocity.
float envelopeScaler (float e, float amount, float velocity, float sensitivity) noexcept
{
    return std::clamp ((2.0f * clamp01 (e) - 1.0f) * std::clamp (amount, -1.0f, 1.0f)
                           * std::clamp ((velocity - 0.5f) * (sensitivity - 0.5f) * 2.0f + 1.0f, 0.35f, 1.65f) * 0.76f
                           + 1.0f,
                       0.12f, 1.88f);
}
} // namespace

// The amplitude envelope's step; false when the release ended here (the voice is then reset).
bool Voice::stepAmplitudeEnvelope() noexcept
{
    switch (ampStage)
    {
        case EnvelopeStage::release:
            ampLevel *= ampReleaseFactor;
            if (ampLevel < envelopeFloor)
            {
                reset();
                return false;
            }
            break;

        case EnvelopeStage::attack:
            ampLevel += ampAttackStep;
            if (ampLevel >= 1.0f)
            {
                ampLevel = 1.0f;
                ampStage = (ampSustain < 0.99999f && ampDecayStep > 0.0f) ? EnvelopeStage::decay : EnvelopeStage::sustain;
            }
            break;

        case EnvelopeStage::decay:
            ampLevel -= ampDecayStep;
            if (ampLevel <= ampSustain)
            {
                ampLevel = ampSustain;
                ampStage = EnvelopeStage::sustain;
            }
            break;

        default:
            break;
    }

    shapedLevel = std::abs (ampCurve - 0.5f) < 1.0e-6f ? ampLevel : shapeLevel (ampCurveMemory, ampLevel, ampCurveExponent);
    return true;
}

// A curve holds its last result while the level rests (as in the sustain).
float Voice::shapeLevel (CurveMemory& memory, float level, float exponent) const noexcept
{
    if (referenceMaths)
        return applyCurveExponent (level, exponent);

    if (level != memory.level || exponent != memory.exponent)
        memory = { level, exponent, applyCurveExponent (level, exponent) };

    return memory.shaped;
}

// tanh of a filter's drive gain, computed again only when the smoothed drive moves.
float Voice::driveNorm (int filter, float gain) noexcept
{
    if (referenceMaths)
        return std::tanh (gain);

    if (gain != driveGainMemory[filter])
    {
        driveGainMemory[filter] = gain;
        driveNormMemory[filter] = std::tanh (gain);
    }

    return driveNormMemory[filter];
}

float Voice::tanhOf (float x) const noexcept
{
    return referenceMaths ? std::tanh (x) : tanhApproximation (x);
}

Lanes4 Voice::tanhOf (Lanes4 x) const noexcept
{
    if (! referenceMaths)
        return tanhApproximation (x);

    alignas (16) float lanes[4];
    store4 (lanes, x);
    for (auto& lane : lanes)
        lane = std::tanh (lane);
    return load4 (lanes);
}

Lanes4 Voice::exp2Of (Lanes4 x) const noexcept
{
    if (! referenceMaths)
        return exp2Approximation (x);

    alignas (16) float lanes[4];
    store4 (lanes, x);
    for (auto& lane : lanes)
        lane = std::exp2 (lane);
    return load4 (lanes);
}

//==================================================================================================
void Voice::render (const SineTable& table, double sampleRate, juce::Random& random,
                    float* left, float* right, float* levelSquared, int numSamples) noexcept
{
    for (int n = 0; n < numSamples && active; ++n)
    {
        const auto out = tick (table, sampleRate, random);
        left[n] += out.left;
        right[n] += out.right;
        levelSquared[n] += shapedLevel * shapedLevel;
    }
}

StereoSample Voice::tick (const SineTable& table, double sampleRate, juce::Random& random) noexcept
{
    if (! active || ! stepAmplitudeEnvelope())
        return {};

    const auto& sine = table;

    const auto e1 = gestureEnvelope.tick();
    const auto e2 = bodyEnvelope.tick();
    const auto e3 = spectralEnvelope.tick();
    const auto e4 = filterEnvelope.tick();

    const auto L = envelopeEnabled[0] ? envelopeScaler (e1, envelopeAmount[0], velocity, envelopeVelocity[0]) : 1.0f;
    const auto M = envelopeEnabled[1] ? envelopeScaler (e2, envelopeAmount[1], velocity, envelopeVelocity[1]) : 1.0f;
    const auto N = envelopeEnabled[2] ? envelopeScaler (e3, envelopeAmount[2], velocity, envelopeVelocity[2]) : 1.0f;
    EnvelopeFactors factors;
    factors.gesture = L;
    factors.gestureLayer = (L - 1.0f) * 0.58f + 1.0f;
    factors.bodyFundamental = (M - 1.0f) * 0.72f + 1.0f;
    factors.bodyHarmonic = (M - 1.0f) * 0.92f + 1.0f;
    factors.spectral = (N - 1.0f) * 0.86f + 1.0f;
    factors.spectralSecond = (factors.spectral - 1.0f) * 0.48f + 1.0f;

    transientLevel *= transientDecay;

    const auto s = smoothingCoefficient;
    const float materialTargets[] = { wood, glass, metal, crystal, shapeGrain, shapeEdge };
    for (int n = 0; n < 6; ++n)
        materialSmoothed[n] += (materialTargets[n] - materialSmoothed[n]) * s;
    evenGain += (evenGainTarget - evenGain) * s;
    oddGain += (oddGainTarget - oddGain) * s;
    toneCoefficient += (toneCoefficientTarget - toneCoefficient) * s;

    pulsePhase = fract (pulsePhase + pulseIncrement);
    motionPhase = fract (motionPhase + motionIncrement);

    // Pulse and swell: each is exactly 1 when its depth is 0, so the table read is skipped then.
    auto pulseGain = 1.0f;
    if (pulseDepth != 0.0f)
    {
        const auto x = lookupSine (sine, pulsePhase);
        const auto y = pulseShapeAmount != 0.0f ? x + (tanhOf (x * pulseDrive) * pulseNorm - x) * pulseShapeAmount : x;
        pulseGain = 1.0f - (0.5f - 0.5f * y) * pulseDepth;
    }

    const auto swellGain = swellDepth != 0.0f ? lookupSine (sine, clamp01 (ampLevel) * 0.5f) * swellDepth * 0.35f + 1.0f : 1.0f;

    const auto k = soundingMemberCount();
    if (k != soundingMembers)
        setSoundingMembers (k);

    auto sum = mixMembers (k, motionPhase, sine, factors);

    if (bowNoiseLevel > 1.0e-6f || breathLevel > 1.0e-6f)
    {
        const auto w = 2.0f * random.nextFloat() - 1.0f;
        noiseFast += (bowSpeed * 0.095f + 0.055f) * (w - noiseFast);
        noiseSlow += (bowSpeed * 0.012f + 0.006f) * (w - noiseSlow);
        const auto band = noiseFast - noiseSlow;
        const auto n = band * breathLevel * airLayer * (materialSmoothed[5] * 0.105f + 0.045f) * (ampLevel * 0.75f + 0.25f) * factors.spectral
                       + (bowVariation * 0.16f + 0.92f) * band * bowNoiseLevel * (ampLevel * 0.72f + 0.28f) * L;
        sum.left += n;
        sum.right += n;
    }

    const auto c = std::clamp (((N - 1.0f) * 0.32f + 1.0f) * toneCoefficient, 1.0e-5f, 1.0f);
    toneLeft += (sum.left - toneLeft) * c;
    toneRight += (sum.right - toneRight) * c;

    const auto filtered = processFilterSection (toneLeft, toneRight, e4, motionPhase, sine, sampleRate);

    const auto a = pulseGain * shapedLevel * swellGain * voiceGain;
    StereoSample out { a * filtered.left, a * filtered.right };

    if (stealCountdown > 0)
    {
        const auto fade = static_cast<float> (stealCountdown) / 64.0f;
        out.left += fade * stealLeft;
        out.right += fade * stealRight;
        --stealCountdown;
    }

    lastOutLeft = out.left;
    lastOutRight = out.right;
    return out;
}

//==================================================================================================
// The unison members of one sample, eight lanes side by side (two groups of four): the phases
// advance, every partial row above its threshold adds its table read in each lane, and the lanes
// are weighted, panned and summed. The lane arithmetic holds no branch; the silent lanes (from k
// on) keep their phase and carry pan gains of 0, so a group of four silent lanes adds nothing and
// is skipped altogether.
StereoSample Voice::mixMembers (int k, float mp, const SineTable& sine, const EnvelopeFactors& f) noexcept
{
    constexpr int maxGroups = members / 4;
    const auto groups = referenceMaths ? maxGroups : (k + 3) / 4;

    Lanes4 p[maxGroups];
    for (int h = 0; h < groups; ++h)
    {
        p[h] = fract4 (load4 (memberPhase + 4 * h) + load4 (soundingIncrement + 4 * h));
        store4 (memberPhase + 4 * h, p[h]);
    }

    // Every member weight is P / ampLevel, or 0 at a level this low: the sum is then silent.
    if (ampLevel <= 1.0e-5f)
        return {};

    using namespace PartialRow;
    const auto woodS = materialSmoothed[0], glassS = materialSmoothed[1], metalS = materialSmoothed[2];
    const auto crystalS = materialSmoothed[3], grainS = materialSmoothed[4], edgeS = materialSmoothed[5];
    const auto L = f.gesture, sN = f.spectral;

    auto mn = 1.0f;
    {
        const auto q = woodS * woodS + glassS * glassS + metalS * metalS + crystalS * crystalS;
        if (q > 1.0e-6f)
            mn = 1.0f / std::sqrt (q * 0.38f + 1.0f);
    }

    // Each row's level in this sample; 0 skips the row (its threshold is not reached).
    float level[PartialRow::count];
    level[secondHarmonic] = evenGain * layer2Mix * f.bodyHarmonic * f.gestureLayer * f.spectralSecond;
    level[PartialRow::fundamental] = layer1Mix * fundamental * f.bodyFundamental;
    level[thirdHarmonic] = oddGain * layer3Mix * f.bodyHarmonic * f.gestureLayer * sN;
    level[lowerOctave] = octaveDown > 1.0e-6f ? octaveDown * layer1Mix * f.bodyFundamental : 0.0f;
    level[upperOctave] = octaveUp > 1.0e-6f ? octaveUp * layer3Mix * sN : 0.0f;
    level[PartialRow::cavity] = cavity > 1.0e-6f ? cavity * 0.105f * bodyWeight * f.bodyHarmonic : 0.0f;
    level[PartialRow::wood] = woodS > 1.0e-5f ? (1.18f - 0.12f * spectralTilt) * woodS * 0.12f * mn * f.bodyHarmonic : 0.0f;
    level[PartialRow::glass] = glassS > 1.0e-5f ? glassS * 0.092f * airLayer * mn * sN : 0.0f;
    level[PartialRow::metal] = metalS > 1.0e-5f ? metalS * 0.084f * (edgeS * 0.56f + 0.72f) * mn * sN : 0.0f;
    level[PartialRow::crystal] = crystalS > 1.0e-5f ? (airLayer * 0.3f + 0.7f) * crystalS * 0.074f * mn * sN : 0.0f;
    level[PartialRow::shimmer] = shimmer > 1.0e-5f ? shimmer * 0.066f * airLayer * sN : 0.0f;
    level[PartialRow::frost] = frost > 1.0e-5f ? frost * 0.058f * (edgeS * 0.44f + 0.72f) * sN : 0.0f;
    level[brightness] = brightPartialLevel > 1.0e-5f ? brightPartialLevel * (edgeS * 0.18f + 0.82f) * sN : 0.0f;
    {
        const auto air = airPartialLevel > 1.0e-5f ? airPartialLevel * (shimmer * 0.22f + 0.78f) * sN : 0.0f;
        level[airLow] = 0.64f * air;
        level[airHigh] = 0.36f * air;
    }
    {
        const auto aX = bowVariation * 0.036f * bowPressure + bowPartialLevel;
        level[bow] = aX > 1.0e-5f ? aX * L : 0.0f;
    }
    level[PartialRow::scrape] = scrape > 1.0e-5f ? scrape * (friction * 0.064f + 0.026f) * L : 0.0f;
    level[grain] = (gestureGrain > 1.0e-5f || grainS > 1.0e-5f)
                       ? (edgeS * 0.036f + 0.014f) * grainS * airLayer * sN + (gestureEdge * 0.04f + 0.018f) * gestureGrain * L
                       : 0.0f;

    const auto motionLanes = broadcast4 (mp);
    Lanes4 d[maxGroups] = { broadcast4 (0.0f), broadcast4 (0.0f) };

    for (int r = 0; r < PartialRow::count; ++r)
    {
        if (level[r] == 0.0f)
            continue;

        const auto& row = partials[r];
        const auto u = broadcast4 (level[r]);

        for (int h = 0; h < groups; ++h)
        {
            const auto phase = load4 (row.ratio + 4 * h) * p[h] + load4 (row.motion + 4 * h) * motionLanes + load4 (row.offset + 4 * h);
            d[h] = d[h] + lookupSine4 (sine, phase) * (load4 (row.gain + 4 * h) * u);
        }
    }

    if (drive > 1.0e-6f)
        for (int h = 0; h < groups; ++h)
            d[h] = tanhOf (broadcast4 (memberDriveGain) * d[h]) / broadcast4 (memberDriveNorm);

    if (transientLevel > 1.0e-4f)
    {
        const auto u = broadcast4 (transientLevel * transientGain * L);
        for (int h = 0; h < groups; ++h)
            d[h] = d[h] + lookupSine4 (sine, load4 (transientOffset + 4 * h) + broadcast4 (5.0f) * p[h]) * u;
    }

    const float* gainLeft = panLeft;
    const float* gainRight = panRight;
    alignas (16) float movingLeft[members], movingRight[members];

    if (motionAmount > 1.0e-6f)
    {
        // m (i) for the sounding members, 0 for the others; their mean is taken out of the pans
        alignas (16) float offset[members] {};
        for (int h = 0; h < groups; ++h)
            store4 (offset + 4 * h, lookupSine4 (sine, motionLanes + load4 (motionOffset + 4 * h))
                                        * broadcast4 (motionAmount) * load4 (soundingLane + 4 * h));

        auto offsetSum = 0.0f;
        for (int i = 0; i < k; ++i)
            offsetSum += offset[i];

        const auto centre = broadcast4 (centreOffset[k]);
        const auto mean = broadcast4 (offsetSum / static_cast<float> (std::max (k, 1)));
        for (int h = 0; h < groups; ++h)
        {
            const auto pan = clamp01x4 (load4 (memberPan + 4 * h) + centre + load4 (offset + 4 * h) - mean);
            const auto sounding = load4 (soundingLane + 4 * h);
            store4 (movingLeft + 4 * h, lookupSine4 (sine, (broadcast4 (1.0f) - pan) * broadcast4 (0.25f)) * sounding);
            store4 (movingRight + 4 * h, lookupSine4 (sine, pan * broadcast4 (0.25f)) * sounding);
        }

        gainLeft = movingLeft;
        gainRight = movingRight;
    }
    else if (panMembers != k)
    {
        setPanGains (k, sine);
    }

    const auto amp = broadcast4 (ampLevel);
    alignas (16) float left[members], right[members];
    for (int h = 0; h < groups; ++h)
    {
        const auto weight = clamp01x4 ((amp - load4 (onsetDelay + 4 * h)) / load4 (onsetSpan + 4 * h)) / amp
                            * load4 (memberLevel + 4 * h);
        store4 (left + 4 * h, d[h] * load4 (gainLeft + 4 * h) * weight);
        store4 (right + 4 * h, d[h] * load4 (gainRight + 4 * h) * weight);
    }

    StereoSample sum;
    for (int i = 0; i < 4 * groups; ++i)
    {
        sum.left += left[i];
        sum.right += right[i];
    }

    sum.left *= leftCorrection[k];
    sum.right *= rightCorrection[k];
    return sum;
}

//==================================================================================================
// The two filters with their routing and balance, the low focus and the air damping, faded in and
// out by the filters' gates. With both gates closed the tone low-pass output passes untouched.
//
// The coefficients of the four filter channels (filter 1 left and right, filter 2 left and right)
// are computed side by side in four lanes; each filter drives its two channels side by side.
StereoSample Voice::processFilterSection (float dryLeft, float dryRight, float filterEnvelopeLevel,
                                          float mp, const SineTable& sine, double sampleRate) noexcept
{
    const auto s = smoothingCoefficient;
    cutoff1 += (cutoff1Target - cutoff1) * s;
    cutoff2 += (cutoff2Target - cutoff2) * s;
    resonance1 += (resonance1Target - resonance1) * s;
    resonance2 += (resonance2Target - resonance2) * s;
    drive1 += (drive1Target - drive1) * s;
    drive2 += (drive2Target - drive2) * s;
    balance += (balanceTarget - balance) * s;

    filterGate[0] += (filterEnabledTarget[0] - filterGate[0]) * s;
    filterGate[1] += (filterEnabledTarget[1] - filterGate[1]) * s;
    const auto g1 = clamp01 (filterGate[0]);
    const auto g2 = clamp01 (filterGate[1]);
    const auto any = 1.0f - (1.0f - g1) * (1.0f - g2);

    if (any <= 1.0e-5f)
        return { dryLeft, dryRight };

    const auto rate = static_cast<float> (sampleRate);
    const auto e4 = std::abs (filterEnvCurve - 0.5f) < 1.0e-6f ? filterEnvelopeLevel
                                                                : shapeLevel (filterCurveMemory, filterEnvelopeLevel, filterEnvCurveExponent);
    const auto noteOffset = static_cast<float> (note) - 60.0f;
    const auto vo = (velocity - 0.5f) * filterVelocity * 24.0f;
    const auto ea = clamp01 (std::clamp ((velocity - 0.5f) * filterEnvVelocity * 1.3f + 1.0f, 0.35f, 1.65f) * e4);
    const auto mo = lookupSine (sine, mp * 0.37f + 0.13f) * filterMotion * 8.0f;
    const auto ht = noteOffset * harmonicTracking * 0.2f;
    const auto sp = filterStereo * 7.0f;
    const auto o1 = noteOffset * keyTrack1 + formantShift + ht + ea * envAmount1 * 48.0f + vo + mo;
    const auto o2 = noteOffset * keyTrack2 + formantShift + ht + ea * envAmount2 * 48.0f + vo + mo;

    // Cutoffs: the stereo spread opens filter 1 to the right and filter 2 to the left; each is
    // limited to 20 Hz .. 0.42 * rate.
    alignas (16) const float semitones[] = { o1 - sp, o1 + sp, o2 + 0.72f * sp, o2 - 0.72f * sp };
    alignas (16) const float cutoffs[] = { cutoff1, cutoff1, cutoff2, cutoff2 };
    const auto fc = min4 (max4 (exp2Of (load4 (semitones) / broadcast4 (12.0f)) * load4 (cutoffs), broadcast4 (20.0f)),
                          broadcast4 (0.42f * rate));
    const auto k1 = FilterModels::damping (model1, resonance1);
    const auto k2 = FilterModels::damping (model2, resonance2);
    alignas (16) const float damping[] = { k1, k1, k2, k2 };
    const auto g = prewarpedGain4 (fc, sampleRate);
    const auto k = load4 (damping);
    const auto a1 = broadcast4 (1.0f) / (broadcast4 (1.0f) + g * (g + k));
    const auto a2 = g * a1;
    alignas (16) float a1s[4], a2s[4], a3s[4];
    store4 (a1s, a1);
    store4 (a2s, a2);
    store4 (a3s, g * a2);
    const auto coefficients = [&] (int channel) { return FilterCoefficients { damping[channel], a1s[channel], a2s[channel], a3s[channel] }; };

    // A filter's drive on both channels at once: tanh (v * x) / tanh (v).
    const auto drivePair = [this] (int filter, float gain, StereoSample x)
    {
        if (gain <= FilterModels::drivenAbove)
            return x;

        alignas (16) const float in[] = { x.left, x.right, 0.0f, 0.0f };
        alignas (16) float out[4];
        store4 (out, tanhOf (broadcast4 (gain) * load4 (in)) / broadcast4 (driveNorm (filter, gain)));
        return StereoSample { out[0], out[1] };
    };

    StereoSample y1 { dryLeft, dryRight };
    if (g1 > 1.0e-5f)
    {
        const auto x = drivePair (0, FilterModels::driveGain (model1, drive1), y1);
        y1.left = processDrivenFilterStage (x.left, filterStates[0], filterStates[2], coefficients (0), model1, mode1, slope1);
        y1.right = processDrivenFilterStage (x.right, filterStates[1], filterStates[3], coefficients (1), model1, mode1, slope1);
    }

    StereoSample x2 { dryLeft, dryRight };
    if (routing == 0)
    {
        x2.left = dryLeft + (y1.left - dryLeft) * g1;
        x2.right = dryRight + (y1.right - dryRight) * g1;
    }

    StereoSample y2 = x2;
    if (g2 > 1.0e-5f)
    {
        const auto x = drivePair (1, FilterModels::driveGain (model2, drive2), x2);
        y2.left = processDrivenFilterStage (x.left, filterStates[4], filterStates[6], coefficients (2), model2, mode2, slope2);
        y2.right = processDrivenFilterStage (x.right, filterStates[5], filterStates[7], coefficients (3), model2, mode2, slope2);
    }

    const auto norm = std::max (any, 1.0e-5f);
    const auto both = g1 * g2;
    const auto mixLeft = ((1.0f - g1) * g2 * y2.left + (1.0f - g2) * g1 * y1.left
                          + both * (y2.left * balance + y1.left * (1.0f - balance))) / norm;
    const auto rightBlend = routing == 2 ? y1.right * balance + y2.right * (1.0f - balance)
                                         : y2.right * balance + y1.right * (1.0f - balance);
    const auto mixRight = ((1.0f - g1) * g2 * y2.right + (1.0f - g2) * g1 * y1.right + both * rightBlend) / norm;

    lowFocusLeft += (mixLeft - lowFocusLeft) * lowFocusCoefficient;
    lowFocusRight += (mixRight - lowFocusRight) * lowFocusCoefficient;
    airLeft += (mixLeft + lowFocusLeft * lowFocus * 0.38f - airLeft) * airCoefficient;
    airRight += (mixRight + lowFocusRight * lowFocus * 0.38f - airRight) * airCoefficient;

    return { dryLeft + (airLeft - dryLeft) * any, dryRight + (airRight - dryRight) * any };
}
