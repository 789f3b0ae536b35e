#pragma once

#include "engine/FastMaths.h"
#include "engine/Voice.h"

#include <cmath>

// The voice's small per-sample helpers, shared by its signal path and its filter section. Each
// takes the plain formula when the voice renders by reference maths.

// A curve holds its last result while the level rests (as in the sustain).
forcedinline float Voice::shapeLevel (CurveMemory& memory, float level, float exponent) const noexcept
{
    if (referenceMaths)
        return applyCurveExponent (level, exponent);

    if (level != memory.level || exponent != memory.exponent)
        memory = { level, exponent, applyCurveExponent (level, exponent) };

    return memory.shaped;
}

// tanh of a filter's drive gain, computed again only when the smoothed drive moves.
forcedinline float Voice::driveNorm (int filter, float gain) noexcept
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

forcedinline float Voice::tanhOf (float x) const noexcept
{
    return referenceMaths ? std::tanh (x) : tanhApproximation (x);
}

forcedinline Lanes4 Voice::tanhOf (Lanes4 x) const noexcept
{
    if (! referenceMaths)
        return tanhApproximation (x);

    alignas (16) float lanes[4];
    store4 (lanes, x);
    for (auto& lane : lanes)
        lane = std::tanh (lane);
    return load4 (lanes);
}

forcedinline Lanes4 Voice::exp2Of (Lanes4 x) const noexcept
{
    if (! referenceMaths)
        return exp2Approximation (x);

    alignas (16) float lanes[4];
    store4 (lanes, x);
    for (auto& lane : lanes)
        lane = std::exp2 (lane);
    return load4 (lanes);
}
