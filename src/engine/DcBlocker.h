#pragma once

#include "engine/VoiceFilter.h"

#include <cmath>

// Takes the steady offset out of one channel: a two-pole Butterworth high-pass, the voices'
// trapezoidal state-variable filter in its high-pass mode with k = sqrt (2) and the corner
// prewarped exactly.
//
// The corner of 8 Hz keeps the magnitude response within 0.03 dB of unity from 30 Hz up (0.022 dB
// down at 30 Hz, 0.11 dB at 20 Hz) at every sample rate, and an offset that appears at once has
// fallen below 1e-4 of itself after 0.27 s, with one undershoot of 21 % on the way. Two poles
// rather than one: the offset rises and falls with the voices' level, and the level's slow motion
// (swells, pulses, modulation around 1 Hz) would pass a one-pole whose corner is low enough for that
// flatness (about 11 dB down at 1 Hz for a 3.5 Hz corner); two poles take 36 dB off at 1 Hz.
//
// The state stays finite: a sample that is not finite passes through as it is and clears the
// state, and a state that has decayed below 1e-15 is cleared, so silence after a sound returns to
// exact zeros instead of running into denormals.
class DcBlocker
{
public:
    static constexpr double cornerHz = 8.0;

    DcBlocker() noexcept : DcBlocker (44100.0) {}
    explicit DcBlocker (double sampleRate) noexcept { prepare (sampleRate); }

    void prepare (double sampleRate) noexcept
    {
        constexpr double pi = 3.141592653589793;
        constexpr float butterworthDamping = 1.4142135f;
        coefficients = filterCoefficients (static_cast<float> (std::tan (pi * cornerHz / sampleRate)), butterworthDamping);
        reset();
    }

    void reset() noexcept { state = {}; }

    float process (float x) noexcept
    {
        constexpr int32_t highPass = 2;
        const auto y = tickStateVariableFilter (state, x, coefficients, highPass);

        if (! std::isfinite (y) || (std::abs (state.ic1) < 1.0e-15f && std::abs (state.ic2) < 1.0e-15f))
            reset();

        return y;
    }

private:
    FilterCoefficients coefficients {};
    FilterStageState state;
};
