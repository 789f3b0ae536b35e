#pragma once

#include "engine/MemberLanes.h"

// Approximations of tanh and exp2 for the voices' per-sample work, for one float or four lanes.
// Both forms run the same operations in the same order, so a lane gives the bits the scalar
// form gives. Error bounds against the exact functions (checked by the engine's tests):
//   tanhApproximation: absolute and relative error below 4e-7 for every finite x (-128 dB; the
//     library's tanhf is within 1.1e-7). Odd, within [-1, 1]. A NaN gives -1.
//   exp2Approximation: relative error below 1.2e-7 for x in -126..126 (the library's exp2f is
//     within 6e-8); x beyond that range is taken at its end.

namespace ApproximationDetail
{
inline float splat (float c, float) noexcept { return c; }
inline Lanes4 splat (float c, Lanes4) noexcept { return broadcast4 (c); }
inline float lower (float a, float b) noexcept { return a < b ? a : b; }
inline Lanes4 lower (Lanes4 a, Lanes4 b) noexcept { return min4 (a, b); }
inline float upper (float a, float b) noexcept { return a > b ? a : b; }
inline Lanes4 upper (Lanes4 a, Lanes4 b) noexcept { return max4 (a, b); }
inline float wholeBelow (float x) noexcept { return truncatedFloor (x); }
inline Lanes4 wholeBelow (Lanes4 x) noexcept { return floor4 (x); }
inline float twoToThe (float n) noexcept { return powerOfTwo (n); }
inline Lanes4 twoToThe (Lanes4 n) noexcept { return powerOfTwo4 (n); }

// p * x + c, the step of a polynomial in Horner form
template <typename T>
inline T hornerStep (T p, T x, float c) noexcept { return p * x + splat (c, x); }

template <typename T>
inline T tanhRational (T x) noexcept
{
    // beyond +-7.9053111 tanh rounds to +-1 in single precision
    const auto limit = 7.90531110763549805f;
    x = lower (upper (x, splat (-limit, x)), splat (limit, x));
    const auto x2 = x * x;

    // odd numerator of degree 13, even denominator of degree 6
    auto p = splat (-2.76076847742355e-16f, x);
    p = hornerStep (p, x2, 2.00018790482477e-13f);
    p = hornerStep (p, x2, -8.60467152213735e-11f);
    p = hornerStep (p, x2, 5.12229709037114e-08f);
    p = hornerStep (p, x2, 1.48572235717979e-05f);
    p = hornerStep (p, x2, 6.37261928875436e-04f);
    p = hornerStep (p, x2, 4.89352455891786e-03f);
    p = p * x;

    auto q = splat (1.19825839466702e-06f, x);
    q = hornerStep (q, x2, 1.18534705686654e-04f);
    q = hornerStep (q, x2, 2.26843463243900e-03f);
    q = hornerStep (q, x2, 4.89352518554385e-03f);
    return p / q;
}

template <typename T>
inline T exp2Polynomial (T x) noexcept
{
    x = lower (upper (x, splat (-126.0f, x)), splat (126.0f, x));

    // 2^x = 2^n * 2^f with n the nearest whole number and |f| <= 0.5
    const auto n = wholeBelow (x + splat (0.5f, x));
    const auto f = x - n;
    auto p = splat (1.535336188319500e-4f, x);
    p = hornerStep (p, f, 1.339887440266574e-3f);
    p = hornerStep (p, f, 9.618437357674640e-3f);
    p = hornerStep (p, f, 5.550332471162809e-2f);
    p = hornerStep (p, f, 2.402264791363012e-1f);
    p = hornerStep (p, f, 6.931472028550421e-1f);
    p = hornerStep (p, f, 1.0f);
    return p * twoToThe (n);
}
} // namespace ApproximationDetail

inline float tanhApproximation (float x) noexcept { return ApproximationDetail::tanhRational (x); }
inline Lanes4 tanhApproximation (Lanes4 x) noexcept { return ApproximationDetail::tanhRational (x); }
inline float exp2Approximation (float x) noexcept { return ApproximationDetail::exp2Polynomial (x); }
inline Lanes4 exp2Approximation (Lanes4 x) noexcept { return ApproximationDetail::exp2Polynomial (x); }
