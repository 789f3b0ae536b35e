/*
 * Voice methods that fill the per-member lane tables the voice renders from. computePartialLanes
 * rewrites every partial row and resets all gains to 1, so setSoundingMembers must run after it to
 * restore the Nyquist fades of the wood, glass, metal and crystal rows. Both mark `packed` stale,
 * and packRows clears that flag when it rebuilds the flat arrays for k members.
 * computePanCorrections fills centreOffset and the side corrections for every count up to
 * unisonCount, and setPanGains reads them at index k.
 */
#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

// The voice's tables of its eight unison members: what each partial row reads in each member lane,
// the pan corrections per count of sounding members, and the increments, Nyquist fades and pan
// gains of the members that sound.

namespace
{
constexpr float pi = 3.14159265358979f;

float square (float x) noexcept { return x * x; }
} // namespace

// For each count k, centreOffset[k] shifts every pan so the weighted mean pan sits at 0.5, and
// each side's correction pulls that side's sine-law power towards the mean of both sides. With one
// member at pan 0.3 the offset is 0.2, the shifted pan is 0.5, and both corrections come out as 1.
void Voice::computePanCorrections() noexcept
{
    for (int k = 1; k <= unisonCount; ++k)
    {
        if (k == 1)
        {
            centreOffset[1] = 0.5f - memberPan[0];
        }
        else
        {
            float weightSum = 0.0f, panSum = 0.0f;

            for (int i = 0; i < k; ++i)
            {
                const auto q = depthWeight[i] * memberGain[i];
                weightSum += q;
                panSum += q * memberPan[i];
            }

            // When the total weight is below 1.0e-5 the offset stays at 0 rather than dividing by
            // a near-zero sum.
            centreOffset[k] = weightSum > 1.0e-5f ? 0.5f - panSum / weightSum : 0.0f;
        }

        float left = 0.0f, right = 0.0f;

        for (int i = 0; i < k; ++i)
        {
            const auto q = depthWeight[i] * memberGain[i];
            const auto p = clamp01 (centreOffset[k] + memberPan[i]);
            left += q * q * square (std::sin ((1.0f - p) * pi * 0.5f));
            right += q * q * square (std::sin (p * pi * 0.5f));
        }

        const auto mean = (left + right) / 2.0f;
        // The square root is taken because left and right are sums of squared gains, the floor
        // keeps a silent side from dividing by zero, and the clamp holds corrections in 0.8..1.25.
        // With left 0.5 and right 0.3, the mean of 0.4 gives 0.894 on the left and 1.155 on the
        // right.
        leftCorrection[k] = std::clamp (std::sqrt (mean / std::max (left, 1.0e-6f)), 0.8f, 1.25f);
        rightCorrection[k] = std::clamp (std::sqrt (mean / std::max (right, 1.0e-6f)), 0.8f, 1.25f);
    }
}

void Voice::computePartialLanes() noexcept
{
    using namespace PartialRow;
    const auto B = inharmonicity * inharmonicity;
    const auto cp = (contactPosition - 0.5f) * 0.052f;
    const auto bowRate = bowSpeed * 0.5f + 0.75f;

    for (auto& row : partials)
    {
        // Every lane is reset first, so lanes from `members` on keep ratio 0 and gain 1, and rows
        // given no gain below keep unit gain.
        std::fill (std::begin (row.ratio), std::end (row.ratio), 0.0f);
        std::fill (std::begin (row.motion), std::end (row.motion), 0.0f);
        std::fill (std::begin (row.offset), std::end (row.offset), 0.0f);
        std::fill (std::begin (row.gain), std::end (row.gain), 1.0f);
    }

    for (int i = 0; i < members; ++i)
    {
        const auto fi = static_cast<float> (i);
        // Spreads lanes linearly from -0.5 to +0.5 across unisonCount, scaled by tension, and the
        // max keeps a unisonCount of 1 from dividing by zero. With unisonCount 3, lanes 0, 1 and 2
        // get -0.5, 0 and +0.5 before scaling.
        const auto st = (fi / static_cast<float> (std::max (unisonCount - 1, 1)) - 0.5f) * tension * 0.018f;
        const auto rv = stretchHash[i] * resonanceVariation * 0.068f;
        const auto tv = toneHash[i] * toneVariation * 0.3f + 1.0f;
        const auto h = bowHash[i];

        partials[secondHarmonic].ratio[i] = 2.0f + st + rv + cp + (0.004f * fi + 0.012f) * B;
        partials[secondHarmonic].gain[i] = tv;
        partials[PartialRow::fundamental].ratio[i] = 1.0f;
        partials[thirdHarmonic].ratio[i] = 3.0f + 1.7f * st - 0.75f * rv + 1.7f * cp + (0.006f * fi + 0.031f) * B;
        // The second-harmonic gain is tv and the third-harmonic gain is 2 - tv, so each lane's
        // pair sums to 2.
        partials[thirdHarmonic].gain[i] = 2.0f - tv;
        partials[lowerOctave].ratio[i] = 0.5f;
        partials[upperOctave].ratio[i] = 2.0f;
        partials[upperOctave].offset[i] = 0.13f * fi;
        partials[PartialRow::cavity].ratio[i] = 0.006f * B + 0.5f;
        partials[PartialRow::cavity].offset[i] = 0.031f * fi;
        partials[PartialRow::wood].ratio[i] = 0.018f * B + 1.5f;
        partials[PartialRow::wood].motion[i] = 0.08f;
        partials[PartialRow::glass].ratio[i] = 0.085f * B + 4.01f;
        partials[PartialRow::glass].offset[i] = 0.07f * fi;
        partials[PartialRow::metal].ratio[i] = 0.18f * B + 5.37f;
        partials[PartialRow::metal].motion[i] = -0.13f;
        partials[PartialRow::crystal].ratio[i] = 0.24f * B + 7.03f;
        partials[PartialRow::crystal].motion[i] = 0.21f;
        partials[PartialRow::shimmer].ratio[i] = 3.0f * frost + 9.02f;
        partials[PartialRow::shimmer].motion[i] = 0.34f;
        partials[PartialRow::frost].ratio[i] = 0.35f * B + 13.07f;
        partials[PartialRow::frost].motion[i] = -0.19f;
        partials[brightness].ratio[i] = 0.03f * B + 4.03f;
        partials[brightness].motion[i] = 0.11f;
        partials[airLow].ratio[i] = 0.075f * B + 7.97f;
        partials[airLow].motion[i] = 0.27f;
        partials[airHigh].ratio[i] = 0.125f * B + 11.09f;
        partials[airHigh].motion[i] = -0.18f;
        partials[bow].ratio[i] = (2.0f * std::abs (h) + 6.0f) * bowRate;
        partials[bow].motion[i] = 0.2f * fi + 0.7f;
        // Keeps the sign of h, so h = 0.5 gives 0.5 * (0.19 + 0.62) = 0.405.
        partials[bow].gain[i] = h * (0.38f * std::abs (h) + 0.62f);
        partials[PartialRow::scrape].ratio[i] = 8.0f * gestureEdge + 10.0f + 1.5f * fi;
        partials[PartialRow::scrape].motion[i] = 3.0f * bowSpeed + 2.0f;
        partials[grain].ratio[i] = 13.0f * std::abs (toneHash[i]) + 17.0f;
        partials[grain].motion[i] = -(0.4f * fi + 1.3f);
    }

    packed.stale = true;
}

// Outside release this returns unisonCount. In release it thins as ampLevel falls: below 0.01 it
// gives one member, below 0.04 at most two, and below 0.14 at most four. With unisonCount 8 and
// ampLevel 0.1 it returns 4.
int Voice::soundingMemberCount() const noexcept
{
    auto k = unisonCount;

    if (ampStage == EnvelopeStage::release)
    {
        if (ampLevel < 0.01f)
            k = 1;
        else if (ampLevel < 0.04f)
            k = std::min (k, 2);
        else if (ampLevel < 0.14f && k > 4)
            k = 4;
    }

    return k;
}

// The increments of k sounding members. Their detunes are centred on the note: the mean detune of
// the sounding members is taken out, so the ensemble plays the note's pitch whatever its size and
// stays on it while members fall silent in the release.
void Voice::setSoundingMembers (int k) noexcept
{
    using namespace PartialRow;
    const auto rate = segmentRate;

    float detuneSum = 0.0f;
    for (int i = 0; i < k; ++i)
        detuneSum += memberDetune[i];
    // The max keeps k = 0 from dividing by zero, and the centre is then 0.
    const auto centre = detuneSum / static_cast<float> (std::max (k, 1));

    for (int i = 0; i < members; ++i)
    {
        // The increment is in cycles per sample, clamped to [0, 0.45]. With no detune offset,
        // noteFrequency 440 and rate 48000 it is 0.00917.
        const auto inc = std::clamp (std::exp2 (detuneScale * (memberDetune[i] - centre) / 1200.0f) * noteFrequency / rate, 0.0f, 0.45f);
        memberIncrement[i] = inc;
        // Every lane keeps its increment in memberIncrement, while lanes from k on get a zero
        // sounding increment and a zero lane flag.
        soundingIncrement[i] = i < k ? inc : 0.0f;
        soundingLane[i] = i < k ? 1.0f : 0.0f;

        // The fade is 1 while |inc * multiple| is at most 0.38, 0 from 0.48 up, and linear in
        // between. For example, inc 0.08 with multiple 5.37 gives 0.4296 and a fade of 0.504.
        const auto fade = [inc] (float multiple) { return clamp01 ((0.48f - std::abs (inc * multiple)) / 0.1f); };
        partials[PartialRow::wood].gain[i] = fade (1.5f);
        partials[PartialRow::glass].gain[i] = fade (4.01f);
        partials[PartialRow::metal].gain[i] = fade (5.37f);
        partials[PartialRow::crystal].gain[i] = fade (7.03f);
    }

    soundingMembers = k;
    packed.stale = true;
}

// Copies lanes 0..k-1 of each row whose bit is set in rowMask, in row order, into consecutive
// packed entries. It then zero-pads to a multiple of 4, while count keeps the unpadded total.
// Three rows with k = 3 give a count of 9 and 12 filled entries.
void Voice::packRows (int k, uint32_t rowMask) noexcept
{
    auto n = 0;

    for (int r = 0; r < PartialRow::count; ++r)
    {
        if ((rowMask & (1u << r)) == 0)
            continue;

        for (int i = 0; i < k; ++i, ++n)
        {
            packed.ratio[n] = partials[r].ratio[i];
            packed.motion[n] = partials[r].motion[i];
            packed.offset[n] = partials[r].offset[i];
            packed.gain[n] = partials[r].gain[i];
            packed.row[n] = r;
        }
    }

    packed.count = n;

    for (; n % 4 != 0; ++n)
    {
        packed.ratio[n] = packed.motion[n] = packed.offset[n] = packed.gain[n] = 0.0f;
        packed.row[n] = 0;
    }

    packed.rowMask = rowMask;
    packed.members = k;
    packed.stale = false;
}

// Uses the same clamped, shifted pan as computePanCorrections, so centreOffset[k] must already be
// computed for this k. Lanes from k on get zero gain on both sides.
void Voice::setPanGains (int k, const SineTable& sine) noexcept
{
    for (int i = 0; i < members; ++i)
    {
        const auto h = clamp01 (memberPan[i] + centreOffset[k]);
        panLeft[i] = i < k ? lookupSine (sine, (1.0f - h) * 0.25f) : 0.0f;
        panRight[i] = i < k ? lookupSine (sine, h * 0.25f) : 0.0f;
    }

    panMembers = k;
}
