#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// One cycle of a sine in 4096 steps plus a closing entry, so that interpolation never reads past
// the end: entry i = sin (i / 4096 * 2 pi). Every oscillator of the voices reads it.
//
// Beside the entries the table keeps, for each of the 4096 steps, its start value and its rise to
// the next entry side by side: a read then takes one pair from memory instead of two entries, and
// the rise is the same float subtraction an interpolation would make, so reads give the same bits.
struct SineTable
{
    static constexpr int steps = 4096;

    std::array<float, steps + 1> values {};     // entry i = sin (i / 4096 * 2 pi)
    std::array<float, 2 * steps> valueAndRise {};  // values[i], values[i + 1] - values[i]

    float operator[] (size_t i) const noexcept { return values[i]; }
};

inline void fillSineTable (SineTable& table) noexcept
{
    constexpr float twoPi = 6.283185307179586f;

    for (size_t i = 0; i < table.values.size(); ++i)
        table.values[i] = std::sin (static_cast<float> (i) * (1.0f / 4096.0f) * twoPi);

    for (size_t i = 0; i < SineTable::steps; ++i)
    {
        table.valueAndRise[2 * i] = table.values[i];
        table.valueAndRise[2 * i + 1] = table.values[i + 1] - table.values[i];
    }
}

// x - floor (x). Exact for every float: values of 2^23 and beyond are whole numbers (0), and so is
// a value that is not a number (0), which keeps a stray NaN from reaching the table index. The
// member lanes (MemberLanes.h) compute the same, four at a time.
inline float fract (float x) noexcept
{
    const auto xc = std::abs (x) < 8388608.0f ? x : 0.0f;
    const auto truncated = static_cast<float> (static_cast<int32_t> (xc));
    return xc - (truncated > xc ? truncated - 1.0f : truncated);
}

// sin (2 pi f) for f = fract (x), read from the table with linear interpolation:
// p = f * 4096, i = p truncated (limited to 0..4095), values[i] + (values[i + 1] - values[i]) * (p - i).
inline float lookupSineOfFraction (const SineTable& table, float f) noexcept
{
    const auto p = f * 4096.0f;
    const auto positive = p > 0.0f ? p : 0.0f;
    const auto limited = positive < 4095.0f ? positive : 4095.0f;
    const auto i = static_cast<int32_t> (limited);
    const auto* step = table.valueAndRise.data() + 2 * i;
    return step[0] + step[1] * (p - static_cast<float> (i));
}

// sin (2 pi x), read from the table at x cycles.
inline float lookupSine (const SineTable& table, float x) noexcept
{
    return lookupSineOfFraction (table, fract (x));
}
