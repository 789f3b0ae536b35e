#pragma once

#include "engine/SineTable.h"

#include <algorithm>
#include <cmath>

// The small operations the effect stages share: one-pole filters, the rational saturator, the
// output limiter, the LFO shape and phase arithmetic. Everything here but onePoleCoefficient runs
// per sample and calls no transcendental function (the limiter calls exp only above 0.98).
namespace EffectMath
{
// A level at or below which a signal counts as silent for the effects (about -90 dBFS).
constexpr float silenceLevel = 3.0e-5f;

// A wet level at or below which an effect adds nothing.
constexpr float silentWet = 1.0e-6f;

// x limited to [low, high]; NaN gives low.
inline float clampTo (float x, float low, float high) noexcept
{
    return x > low ? (x < high ? x : high) : low;
}

inline float clamp01 (float x) noexcept { return clampTo (x, 0.0f, 1.0f); }

// The per-sample coefficient of a one-pole low-pass with its corner at `frequency` Hz.
inline float onePoleCoefficient (float frequency, double sampleRate) noexcept
{
    const auto rate = static_cast<float> (std::max (sampleRate, 8000.0));
    const auto corner = std::max (std::min (frequency, 0.45f * rate), 1.0f);
    const auto c = 1.0f - std::exp (-6.2831855f * corner / rate);
    return std::max (std::min (c, 1.0f), 1.0e-6f);
}

// One step of a one-pole low-pass: moves `state` toward x and returns it.
inline float lowPass (float& state, float x, float coefficient) noexcept
{
    state += (x - state) * coefficient;
    return state;
}

// A soft rational saturator, odd, unity slope at 0, 172/171 at |x| >= 4.
inline float saturate (float x) noexcept
{
    x = x < -4.0f ? -4.0f : (x > 4.0f ? 4.0f : x);
    const auto x2 = x * x;
    return (x2 + 27.0f) * x / (9.0f * x2 + 27.0f);
}

inline float saturateDriven (float x, float drive) noexcept
{
    const auto d = std::max (drive, 1.0f);
    return saturate (d * x) / d;
}

// The output limiter: transparent up to 0.98, then bending smoothly toward 1.2, which it never
// reaches (in single precision the curve itself rounds to 1.2 for large input, hence the cap).
// A NaN or infinite sample gives 0.
inline float softLimit (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const auto magnitude = std::abs (x);

    if (magnitude <= 0.98f)
        return x;

    constexpr float ceiling = 1.19999993f;  // the float just below 1.2
    const auto limited = std::min (0.98f + 0.22f * (1.0f - std::exp (-4.0f * (magnitude - 0.98f))),
                                   ceiling);
    return x < 0.0f ? -limited : limited;
}

// A parabolic approximation of -sin(2 pi phase), within +-1.
inline float lfoSine (float phase) noexcept
{
    const auto u = 2.0f * fract (phase) - 1.0f;
    const auto y = 4.0f * u * (1.0f - std::abs (u));
    return y + 0.225f * (y * std::abs (y) - y);
}

// The phase one step on, in cycles within [0, 1).
inline float advancePhase (float phase, float increment) noexcept
{
    return fract (phase + increment);
}
} // namespace EffectMath
