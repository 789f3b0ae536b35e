#pragma once

#include "engine/MemberLanes.h"

// Approximations of tanh and exp2 for the voices' per-sample work, for one float or four lanes.
// Both forms run the same operations in the same order, so a lane gives the bits the scalar
// form gives. Error bounds against the exact functions (checked by the engine's tests):
//   tanhApproximation: absolute and relative error below 4e-7 for every finite x (-128 dB; the
//     library's tanhf is within 1.1e-7). Odd, within [-1, 1]. A NaN gives -1.
//   exp2Approximation: relative error below 2e-7 for x in -126..126 (the library's exp2f is within
//     6e-8); x beyond that range is taken at its end.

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

// a + b * x
template <typename T>
inline T linear (float a, float b, T x) noexcept { return splat (a, x) + splat (b, x) * x; }

// The polynomials are evaluated in Estrin's form: pairs of terms first, then pairs of pairs, which
// keeps the chain of dependent steps short.
template <typename T>
inline T tanhRational (T x) noexcept
{
    // beyond +-7.9053111 tanh rounds to +-1 in single precision
    const auto limit = 7.90531110763549805f;
    x = lower (upper (x, splat (-limit, x)), splat (limit, x));
    const auto z = x * x;
    const auto z2 = z * z;
    const auto z4 = z2 * z2;

    // x times a numerator of degree 6 in z over a denominator of degree 3 in z
    const auto p01 = linear (4.89352455891786e-03f, 6.37261928875436e-04f, z);
    const auto p23 = linear (1.48572235717979e-05f, 5.12229709037114e-08f, z);
    const auto p45 = linear (-8.60467152213735e-11f, 2.00018790482477e-13f, z);
    const auto p = (p01 + p23 * z2) + (p45 + splat (-2.76076847742355e-16f, x) * z2) * z4;
    const auto q01 = linear (4.89352518554385e-03f, 2.26843463243900e-03f, z);
    const auto q23 = linear (1.18534705686654e-04f, 1.19825839466702e-06f, z);
    const auto q = q01 + q23 * z2;
    return x * p / q;
}

template <typename T>
inline T exp2Polynomial (T x) noexcept
{
    x = lower (upper (x, splat (-126.0f, x)), splat (126.0f, x));

    // 2^x = 2^n * 2^f with n the nearest whole number and |f| <= 0.5, 2^f of degree 6
    const auto n = wholeBelow (x + splat (0.5f, x));
    const auto f = x - n;
    const auto f2 = f * f;
    const auto f4 = f2 * f2;
    const auto e01 = linear (1.0f, 6.931472028550421e-1f, f);
    const auto e23 = linear (2.402264791363012e-1f, 5.550332471162809e-2f, f);
    const auto e45 = linear (9.618437357674640e-3f, 1.339887440266574e-3f, f);
    const auto e = (e01 + e23 * f2) + (e45 + splat (1.535336188319500e-4f, x) * f2) * f4;
    return e * twoToThe (n);
}
} // namespace ApproximationDetail

inline float tanhApproximation (float x) noexcept { return ApproximationDetail::tanhRational (x); }
inline Lanes4 tanhApproximation (Lanes4 x) noexcept { return ApproximationDetail::tanhRational (x); }
inline float exp2Approximation (float x) noexcept { return ApproximationDetail::exp2Polynomial (x); }
inline Lanes4 exp2Approximation (Lanes4 x) noexcept { return ApproximationDetail::exp2Polynomial (x); }
