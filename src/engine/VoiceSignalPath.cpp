#include "engine/Voice.h"

#include "engine/MemberLanes.h"
#include "engine/VoiceMaths.h"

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

// The amplitude envelope's step; false when the release ended here (the caller then resets the
// voice).
bool Voice::stepAmplitudeEnvelope() noexcept
{
    const auto releasing = ampStage == EnvelopeStage::release;
    stepEnvelope (ampLevel, ampStage, ampAttackStep, ampDecayStep, ampSustain, ampReleaseFactor);

    if (releasing && ampStage == EnvelopeStage::idle)
        return false;

    shapedLevel = std::abs (ampCurve - 0.5f) < 1.0e-6f ? ampLevel : shapeLevel (ampCurveMemory, ampLevel, ampCurveExponent);
    return true;
}

//==================================================================================================
// A stretch of samples at a time, in passes: the sources (envelopes, members, noise, tone), the
// filter settings, the filters, the output. Within a pass the samples hang together only through
// short recurrences, so the work of one sample overlaps the next one's instead of waiting on its
// long chain of dependent steps. Each sample takes the steps of a tick in the same order, with the
// same results.
void Voice::render (const SineTable& table, double sampleRate, juce::Random& random,
                    float* left, float* right, float* levelSquared, int numSamples) noexcept
{
    constexpr int stretch = 32;
    VoiceSource sources[stretch];
    FilterSettings settings[stretch];
    StereoSample filtered[stretch];

    for (int start = 0; start < numSamples && active; start += stretch)
    {
        const auto span = std::min (stretch, numSamples - start);
        auto count = 0;
        auto ended = false;

        for (; count < span; ++count)
        {
            if (! tickSource (table, random, sources[count]))
            {
                ended = true;
                break;
            }

            levelSquared[start + count] += shapedLevel * shapedLevel;
        }

        for (int i = 0; i < count; ++i)
            stepFilterSettings (sources[i], table, sampleRate, settings[i]);

        applyFilters (sources, settings, count, sampleRate, filtered);

        for (int i = 0; i < count; ++i)
        {
            const auto out = finishSample (sources[i], filtered[i]);
            left[start + i] += out.left;
            right[start + i] += out.right;
        }

        if (ended)
            reset();  // the sample in which the release ends is silent
    }
}

StereoSample Voice::tick (const SineTable& table, double sampleRate, juce::Random& random) noexcept
{
    if (! active)
        return {};

    VoiceSource source;
    if (! tickSource (table, random, source))
    {
        reset();
        return {};
    }

    FilterSettings settings;
    stepFilterSettings (source, table, sampleRate, settings);
    StereoSample filtered;
    applyFilters (&source, &settings, 1, sampleRate, &filtered);
    return finishSample (source, filtered);
}

// The first half of a sample: envelopes, members, bow noise and the tone low-pass. False when the
// release ends at this sample (the caller then resets the voice).
bool Voice::tickSource (const SineTable& sine, juce::Random& random, VoiceSource& source) noexcept
{
    if (! stepAmplitudeEnvelope())
        return false;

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

    source = { toneLeft, toneRight, e4, motionPhase, pulseGain * shapedLevel * swellGain * voiceGain };
    return true;
}

// The end of a sample: the output gain and the take-over fade.
StereoSample Voice::finishSample (const VoiceSource& source, StereoSample filtered) noexcept
{
    const auto a = source.gain;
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
        {
            // held while the materials rest
            if (referenceMaths || q != materialNormMemory.level)
                materialNormMemory = { q, 0.0f, 1.0f / std::sqrt (q * 0.38f + 1.0f) };
            mn = materialNormMemory.shaped;
        }
    }

    // Each row's level in this sample; 0 skips the row (its threshold is not reached). Padded to
    // whole lane groups.
    alignas (16) float level[PartialRow::count + 2];
    level[PartialRow::count] = level[PartialRow::count + 1] = 0.0f;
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

    if (k <= 2 && ! referenceMaths)
        d[0] = sumPackedRows (k, p[0], motionLanes, level, sine);
    else if (groups == 1)
        addRows<1> (d, p, motionLanes, level, sine);
    else
        addRows<2> (d, p, motionLanes, level, sine);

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

    // the member weights, held while the level rests (as in the sustain)
    if (referenceMaths || ampLevel != weightLevel || groups > weightGroups)
    {
        const auto amp = broadcast4 (ampLevel);
        for (int h = 0; h < groups; ++h)
            store4 (memberWeight + 4 * h, clamp01x4 ((amp - load4 (onsetDelay + 4 * h)) / load4 (onsetSpan + 4 * h)) / amp
                                              * load4 (memberLevel + 4 * h));
        weightLevel = ampLevel;
        weightGroups = groups;
    }

    alignas (16) float left[members], right[members];
    for (int h = 0; h < groups; ++h)
    {
        const auto weight = load4 (memberWeight + 4 * h);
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

// Every row above its threshold adds its table read to each member lane of the first `groups`
// groups, in row order.
template <int groups>
forcedinline void Voice::addRows (Lanes4* d, const Lanes4* p, Lanes4 motionLanes, const float* level, const SineTable& sine) noexcept
{
    for (int r = 0; r < PartialRow::count; ++r)
    {
        if (level[r] == 0.0f)
            continue;

        const auto& row = partials[r];
        const auto u = broadcast4 (level[r]);
        const auto kind = PartialRow::phaseOf[r];

        for (int h = 0; h < groups; ++h)
        {
            // (ratio * p + motion * mp) + offset without the terms that are 0 for this row; the
            // phases stay within a few dozen cycles, so their fraction needs no range check
            auto phase = load4 (row.ratio + 4 * h) * p[h];
            if (kind == PartialRow::Phase::motion)
                phase = phase + load4 (row.motion + 4 * h) * motionLanes;
            else if (kind == PartialRow::Phase::offset)
                phase = phase + load4 (row.offset + 4 * h);

            d[h] = d[h] + lookupSineOfFraction4 (sine, fractNear4 (phase)) * (load4 (row.gain + 4 * h) * u);
        }
    }
}

// The partial rows of one or two members (k) four reads at a time: the same reads and products as
// the member lanes above, each member's rows summed in row order as there. Silent members give 0.
Lanes4 Voice::sumPackedRows (int k, Lanes4 phases, Lanes4 motionLanes, const float* level, const SineTable& sine) noexcept
{
    // the rows whose level is not 0 (the levels were just stored one by one: they are gathered
    // into lanes rather than loaded as lanes, which would wait for the stores)
    uint32_t rowMask = 0;
    for (int r = 0; r < PartialRow::count; r += 4)
        rowMask |= nonZeroLanes4 (lanes4 (level[r], level[r + 1], level[r + 2], level[r + 3])) << r;

    if (packed.stale || rowMask != packed.rowMask || k != packed.members)
        packRows (k, rowMask);

    const auto count = packed.count;
    const auto padded = (count + 3) & ~3;
    const auto* row = packed.row;

    alignas (16) float memberPhases[4];
    store4 (memberPhases, phases);
    const auto p = lanes4 (memberPhases[0], memberPhases[k - 1], memberPhases[0], memberPhases[k - 1]);

    alignas (16) float values[PackedRows::capacity];
    for (int n = 0; n < padded; n += 4)
    {
        // the padding's rows read row 0 with a gain of 0
        const auto levels = lanes4 (level[row[n]], level[row[n + 1]], level[row[n + 2]], level[row[n + 3]]);
        const auto phase = load4 (packed.ratio + n) * p + load4 (packed.motion + n) * motionLanes + load4 (packed.offset + n);
        store4 (values + n, lookupSineOfFraction4 (sine, fractNear4 (phase)) * (load4 (packed.gain + n) * levels));
    }

    float sums[2] {};
    if (k == 1)
    {
        for (int n = 0; n < count; ++n)
            sums[0] += values[n];
    }
    else
    {
        for (int n = 0; n < count; n += 2)
        {
            sums[0] += values[n];
            sums[1] += values[n + 1];
        }
    }

    return lanes4 (sums[0], sums[1], 0.0f, 0.0f);
}

