#pragma once

#include "engine/MemberLanes.h"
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

inline Lanes4 tanApprox4 (Lanes4 x) noexcept
{
    const auto x2 = x * x;
    return x * (broadcast4 (1.0f) + x2 * (broadcast4 (0.3333314f) + broadcast4 (0.1333924f) * x2));
}

// One sample's coefficients of the state-variable filter with prewarped gain g and damping k.
struct FilterCoefficients
{
    float k, a1, a2, a3;
};

inline FilterCoefficients filterCoefficients (float g, float k) noexcept
{
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    const auto a2 = g * a1;
    return { k, a1, a2, g * a2 };
}

namespace FilterModels
{
constexpr float resonanceReach[] = { 1.66f, 1.92f, 1.78f };  // "Silk", "Ladder", "Ripple"
constexpr float driveReach[] = { 3.0f, 6.0f, 4.2f };

inline float damping (int32_t model, float resonance) noexcept
{
    return std::clamp (2.0f - clamp01 (resonance) * resonanceReach[std::clamp (model, 0, 2)], 0.08f, 2.0f);
}

// The gain in front of the drive's tanh; the input is driven when it is above 1.0001.
inline float driveGain (int32_t model, float drive) noexcept
{
    return driveReach[std::clamp (model, 0, 2)] * clamp01 (drive) + 1.0f;
}

constexpr float drivenAbove = 1.0001f;
} // namespace FilterModels

// One sample of the state-variable filter; mode 0 (or below) low pass, 1 band pass, 2 high pass,
// 3 (or above) notch.
inline float tickStateVariableFilter (FilterStageState& state, float x, const FilterCoefficients& c, int32_t mode) noexcept
{
    const auto dx = x - state.ic2;
    const auto band = c.a1 * state.ic1 + c.a2 * dx;
    const auto low = state.ic2 + c.a2 * state.ic1 + c.a3 * dx;

    state.ic1 = 2.0f * band - state.ic1;
    state.ic2 = 2.0f * low - state.ic2;

    if (mode <= 0)
        return low;
    if (mode == 1)
        return band;

    const auto high = x - c.k * band - low;
    return mode == 2 ? high : low + high;
}

inline float tickStateVariableFilter (FilterStageState& state, float x, float g, float k, int32_t mode) noexcept
{
    return tickStateVariableFilter (state, x, filterCoefficients (g, k), mode);
}

// One filter of a voice channel after its drive: the main stage with the model's colour and, at
// the steeper slope, the cascade stage with the same coefficients.
inline float processDrivenFilterStage (float x, FilterStageState& main, FilterStageState& cascade,
                                       const FilterCoefficients& c, int32_t model, int32_t mode, int32_t slope) noexcept
{
    const auto m = std::clamp (model, 0, 2);
    auto y = tickStateVariableFilter (main, x, c, mode);

    if (m == 1)
        y = main.ic2 * 0.12f + y * 0.88f;
    else if (m == 2)
        y = (x - main.ic2) * 0.14f + y * 0.86f;

    if (slope != 0)
        y = tickStateVariableFilter (cascade, y, c, mode);

    return y;
}

// The prewarped gain of a cutoff in Hz: the cutoff limited to 18 Hz .. 0.42 * rate, rate at least
// 8000 Hz.
inline float prewarpedGain (float cutoff, double sampleRate) noexcept
{
    constexpr float pi = 3.14159265358979f;
    const auto rate = static_cast<float> (std::max (sampleRate, 8000.0));
    const auto fc = cutoff < 18.0f ? 18.0f : std::min (cutoff, 0.42f * rate);
    return std::clamp (tanApprox (pi * fc / rate), 1.0e-4f, 3.0f);
}

// The same for four cutoffs at once, with the same bits.
inline Lanes4 prewarpedGain4 (Lanes4 cutoff, double sampleRate) noexcept
{
    constexpr float pi = 3.14159265358979f;
    const auto rate = broadcast4 (static_cast<float> (std::max (sampleRate, 8000.0)));
    const auto fc = min4 (max4 (cutoff, broadcast4 (18.0f)), broadcast4 (0.42f) * rate);
    return min4 (max4 (tanApprox4 (broadcast4 (pi) * fc / rate), broadcast4 (1.0e-4f)), broadcast4 (3.0f));
}

// One filter of a voice channel: drive, the main stage and, at the steeper slope, the cascade
// stage. The voice computes the same in steps, several channels at a time.
inline float processFilterStage (float x, FilterStageState& main, FilterStageState& cascade, float cutoff,
                                 float resonance, float drive, int32_t model, int32_t mode, int32_t slope,
                                 double sampleRate) noexcept
{
    const auto g = prewarpedGain (cutoff, sampleRate);
    const auto k = FilterModels::damping (model, resonance);
    const auto v = FilterModels::driveGain (model, drive);

    if (v > FilterModels::drivenAbove)
        x = std::tanh (v * x) / std::tanh (v);

    return processDrivenFilterStage (x, main, cascade, filterCoefficients (g, k), model, mode, slope);
}
