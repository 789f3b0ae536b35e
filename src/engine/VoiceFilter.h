#pragma once

#include "engine/VoiceParameterBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The voice's filter stages: a trapezoidal-integration state-variable filter in three models
// ("Silk", "Ladder", "Ripple"), four modes (low, band, high pass, notch) and two slopes (12 and
// 24 dB, the second a cascade of the first).

struct FilterStageState
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;
};

// tan (x) for the prewarp of 0 <= x <= 0.42 pi.
inline float tanApprox (float x) noexcept
{
    const auto x2 = x * x;
    return x * (1.0f + x2 * (0.3333314f + 0.1333924f * x2));
}

// One sample of the state-variable filter with prewarped gain g and damping k; mode 0 (or below)
// low pass, 1 band pass, 2 high pass, 3 (or above) notch.
inline float tickStateVariableFilter (FilterStageState& state, float x, float g, float k, int32_t mode) noexcept
{
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    const auto a2 = g * a1;
    const auto a3 = g * a2;

    const auto dx = x - state.ic2;
    const auto band = a1 * state.ic1 + a2 * dx;
    const auto low = state.ic2 + a2 * state.ic1 + a3 * dx;

    state.ic1 = 2.0f * band - state.ic1;
    state.ic2 = 2.0f * low - state.ic2;

    if (mode <= 0)
        return low;
    if (mode == 1)
        return band;

    const auto high = x - k * band - low;
    return mode == 2 ? high : low + high;
}

// One filter of a voice channel: the main stage and, at the steeper slope, the cascade stage.
inline float processFilterStage (float x, FilterStageState& main, FilterStageState& cascade, float cutoff,
                                 float resonance, float drive, int32_t model, int32_t mode, int32_t slope,
                                 double sampleRate) noexcept
{
    constexpr float pi = 3.14159265358979f;
    constexpr float resonanceReach[] = { 1.66f, 1.92f, 1.78f };
    constexpr float driveReach[] = { 3.0f, 6.0f, 4.2f };

    const auto rate = static_cast<float> (std::max (sampleRate, 8000.0));
    const auto fc = cutoff < 18.0f ? 18.0f : std::min (cutoff, 0.42f * rate);
    const auto g = std::clamp (tanApprox (pi * fc / rate), 1.0e-4f, 3.0f);
    const auto m = std::clamp (model, 0, 2);
    const auto k = std::clamp (2.0f - clamp01 (resonance) * resonanceReach[m], 0.08f, 2.0f);

    const auto v = driveReach[m] * clamp01 (drive) + 1.0f;
    if (v > 1.0001f)
        x = std::tanh (v * x) / std::tanh (v);

    auto y = tickStateVariableFilter (main, x, g, k, mode);

    if (m == 1)
        y = main.ic2 * 0.12f + y * 0.88f;
    else if (m == 2)
        y = (x - main.ic2) * 0.14f + y * 0.86f;

    if (slope != 0)
        y = tickStateVariableFilter (cascade, y, g, k, mode);

    return y;
}
