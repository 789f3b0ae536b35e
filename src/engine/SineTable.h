#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// One cycle of a sine in 4096 steps plus a closing entry, so that interpolation never reads past
// the end: entry i = sin (i / 4096 * 2 pi). Every oscillator of the voices reads it.
using SineTable = std::array<float, 4097>;

inline void fillSineTable (SineTable& table) noexcept
{
    constexpr float twoPi = 6.283185307179586f;

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::sin (static_cast<float> (i) * (1.0f / 4096.0f) * twoPi);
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

// sin (2 pi x), read from the table at x cycles with linear interpolation.
inline float lookupSine (const float* table, float x) noexcept
{
    const auto p = fract (x) * 4096.0f;
    const auto positive = p > 0.0f ? p : 0.0f;
    const auto limited = positive < 4095.0f ? positive : 4095.0f;
    const auto i = static_cast<int32_t> (limited);
    const auto a = table[i];
    return a + (table[i + 1] - a) * (p - static_cast<float> (i));
}
