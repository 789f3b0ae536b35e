/*
 * Turns the normalised envelope settings into the per-sample steps that stepEnvelope uses. Attack
 * and decay times become linear increments over their length in samples, and release becomes a
 * multiplier that reaches the envelope floor. The curve helpers map a 0..1 setting to a power
 * applied to a level.
 */
#include "engine/VoiceEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// Seconds of an attack or decay setting (0..1); 0 when the stage is skipped.
float stageSeconds (float setting, float scale) noexcept
{
    const auto t = std::min (setting, 1.0f);
    // With setting 0.5 and scale 2, the stage lasts 0.25 * 2 + 0.001 = 0.501 seconds.
    return (setting < 0.0f || t <= 1.0e-6f) ? 0.0f : t * t * scale + 0.001f;
}

// Seconds of a release setting (0..1.5); 0 when the release ends at once.
float releaseSeconds (float setting, float scale) noexcept
{
    const auto r = std::min (setting, 1.5f);

    if (setting < 0.0f || r <= 1.0e-6f)
        return 0.0f;

    if (r <= 1.0f)
        return r * r * scale + 0.001f;

    // At r = 1 this matches the square branch, so the time is continuous. At r = 1.5, stretch is 1
    // and the time reaches 2.5 * scale.
    const auto t1 = scale + 0.001f;
    const auto stretch = 2.0f * (r - 1.0f);
    return t1 + (2.5f * scale - t1) * stretch * stretch;
}
} // namespace

float releaseFactorFor (float sampleRate, float seconds) noexcept
{
    // The factor raised to rate * seconds equals the floor. Clamping the sample count to at least
    // 1 keeps the factor at or above the floor.
    return std::exp (std::log (envelopeFloor) / std::max (sampleRate * seconds, 1.0f));
}

void computeEnvelopeRates (double sampleRate, VoiceEnvelope& envelope, float attack, float decay,
                           float sustain, float release, float attackScale, float decayScale,
                           float releaseScale) noexcept
{
    const auto rate = static_cast<float> (sampleRate);
    const auto ta = stageSeconds (attack, attackScale);
    const auto td = stageSeconds (decay, decayScale);
    const auto tr = releaseSeconds (release, releaseScale);

    envelope.attackStep = ta > 0.0f ? 1.0f / std::max (rate * ta, 1.0f) : 1.0f;
    envelope.sustain = clamp01 (sustain);
    // A sustain of about 1 gets no decay step, matching stepEnvelope, which then goes from attack
    // straight to sustain.
    envelope.decayStep = (td > 0.0f && envelope.sustain < 0.99999f)
                             ? (1.0f - envelope.sustain) / std::max (rate * td, 1.0f)
                             : 0.0f;
    envelope.releaseFactor = tr > 0.0f ? releaseFactorFor (rate, tr) : 0.0f;
}

float curveExponent (float curve) noexcept
{
    // Curve 0 gives exp2 (1) = 2, and curve 1 gives 0.5.
    return std::exp2 ((0.5f - clamp01 (curve)) * 2.0f);
}

float applyCurveExponent (float x, float exponent) noexcept
{
    return std::pow (clamp01 (x), exponent);
}
