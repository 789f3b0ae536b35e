#pragma once

#include "engine/SineTable.h"

#include <cstdint>
#include <cstring>

#if ! defined(VESSANE_SCALAR_LANES) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
 #define VESSANE_SSE2_LANES 1
 #include <emmintrin.h>
#else
 #define VESSANE_SSE2_LANES 0
#endif

// floor (x) for |x| < 2^31, and 2^n for whole numbers n in -126..127: the scalar forms of floor4
// and powerOfTwo4 below, with the same results.
inline float truncatedFloor (float x) noexcept
{
    const auto truncated = static_cast<float> (static_cast<int32_t> (x));
    return truncated > x ? truncated - 1.0f : truncated;
}

inline float powerOfTwo (float n) noexcept
{
    const auto bits = static_cast<uint32_t> (static_cast<int32_t> (n) + 127) << 23;
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

// Four unison members side by side: one SSE2 register on x86-64, four floats elsewhere (or when
// VESSANE_SCALAR_LANES is defined). Every
// operation is the single-precision IEEE operation of each lane, and min and max follow the SSE2
// rule (a < b ? a : b and a > b ? a : b), so both paths give the same bits. A voice's eight
// members are two of these.
struct Lanes4
{
#if VESSANE_SSE2_LANES
    __m128 v;
#else
    float v[4];
#endif
};

#if VESSANE_SSE2_LANES

inline Lanes4 load4 (const float* p) noexcept                { return { _mm_loadu_ps (p) }; }
inline void store4 (float* p, Lanes4 a) noexcept             { _mm_storeu_ps (p, a.v); }
inline Lanes4 broadcast4 (float x) noexcept                  { return { _mm_set1_ps (x) }; }
// Four values made into lanes in registers (a vector load of values just stored one by one would
// wait for the stores).
inline Lanes4 lanes4 (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
inline Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept        { return { _mm_add_ps (a.v, b.v) }; }
inline Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept        { return { _mm_sub_ps (a.v, b.v) }; }
inline Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept        { return { _mm_mul_ps (a.v, b.v) }; }
inline Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept        { return { _mm_div_ps (a.v, b.v) }; }
inline Lanes4 min4 (Lanes4 a, Lanes4 b) noexcept             { return { _mm_min_ps (a.v, b.v) }; }
inline Lanes4 max4 (Lanes4 a, Lanes4 b) noexcept             { return { _mm_max_ps (a.v, b.v) }; }

// x - floor (x) in each lane; 0 for |x| >= 2^23 (whole numbers) and for a NaN.
inline Lanes4 fract4 (Lanes4 x) noexcept
{
    const auto magnitude = _mm_and_ps (x.v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const auto inRange = _mm_cmplt_ps (magnitude, _mm_set1_ps (8388608.0f));
    const auto xc = _mm_and_ps (x.v, inRange);
    const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (xc));
    const auto floored = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, xc), _mm_set1_ps (1.0f)));
    return { _mm_sub_ps (xc, floored) };
}

// fract4 for lanes known to lie within +-2^23 (and not NaN): the same bits, fewer steps.
inline Lanes4 fractNear4 (Lanes4 x) noexcept
{
    const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v));
    const auto floored = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x.v), _mm_set1_ps (1.0f)));
    return { _mm_sub_ps (x.v, floored) };
}

// sin (2 pi f) in each lane for f = fract (x) as fract4 gives it, from the table with linear
// interpolation (as lookupSine): each lane takes the value and rise of its step in one 64-bit load.
inline Lanes4 lookupSineOfFraction4 (const SineTable& table, Lanes4 f) noexcept
{
    const auto p = _mm_mul_ps (f.v, _mm_set1_ps (4096.0f));
    const auto limited = _mm_min_ps (_mm_max_ps (p, _mm_setzero_ps()), _mm_set1_ps (4095.0f));
    const auto index = _mm_cvttps_epi32 (limited);

    // The four offsets go through memory: a volatile read keeps the compiler from turning the
    // store into lane extractions, which cost more than four loads.
    alignas (16) uint32_t offsets[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (offsets), _mm_slli_epi32 (index, 1));  // a step is two floats
    const volatile uint32_t* offset = offsets;

    const auto* steps = table.valueAndRise.data();
    const auto step = [steps] (uint32_t n)
    {
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (steps + n)));
    };
    const auto low = _mm_unpacklo_ps (step (offset[0]), step (offset[1]));   // value 0, value 1, rise 0, rise 1
    const auto high = _mm_unpacklo_ps (step (offset[2]), step (offset[3]));  // value 2, value 3, rise 2, rise 3
    const auto values = _mm_movelh_ps (low, high);
    const auto rises = _mm_movehl_ps (high, low);
    return { _mm_add_ps (values, _mm_mul_ps (rises, _mm_sub_ps (p, _mm_cvtepi32_ps (index)))) };
}

// Bit i set where lane i is not 0 (a NaN counts as not 0).
inline uint32_t nonZeroLanes4 (Lanes4 x) noexcept
{
    return static_cast<uint32_t> (_mm_movemask_ps (_mm_cmpneq_ps (x.v, _mm_setzero_ps())));
}

// True when every lane of a equals the same lane of b (a NaN equals nothing).
inline bool sameLanes4 (Lanes4 a, Lanes4 b) noexcept         { return _mm_movemask_ps (_mm_cmpneq_ps (a.v, b.v)) == 0; }

// Lanes of all ones where a > b, of zeros elsewhere (and for a NaN): a mask for select4.
inline Lanes4 greaterThan4 (Lanes4 a, Lanes4 b) noexcept     { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline Lanes4 andMask4 (Lanes4 a, Lanes4 b) noexcept         { return { _mm_and_ps (a.v, b.v) }; }

// a where the mask's lanes are all ones, b where they are zeros.
inline Lanes4 select4 (Lanes4 mask, Lanes4 a, Lanes4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}

// Lanes 0 and 1 of a with lanes 2 and 3 of b.
inline Lanes4 halves4 (Lanes4 a, Lanes4 b) noexcept          { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) }; }

inline Lanes4 floor4 (Lanes4 x) noexcept
{
    const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v));
    return { _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x.v), _mm_set1_ps (1.0f))) };
}

inline Lanes4 powerOfTwo4 (Lanes4 n) noexcept
{
    const auto exponent = _mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127));
    return { _mm_castsi128_ps (_mm_slli_epi32 (exponent, 23)) };
}

#else

namespace LaneDetail
{
template <typename F>
inline Lanes4 each (F f) noexcept
{
    Lanes4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = f (i);
    return r;
}
} // namespace LaneDetail

inline Lanes4 load4 (const float* p) noexcept                { return LaneDetail::each ([p] (int i) { return p[i]; }); }
inline void store4 (float* p, Lanes4 a) noexcept             { for (int i = 0; i < 4; ++i) p[i] = a.v[i]; }
inline Lanes4 broadcast4 (float x) noexcept                  { return LaneDetail::each ([x] (int) { return x; }); }
inline Lanes4 lanes4 (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
inline Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept        { return LaneDetail::each ([&] (int i) { return a.v[i] + b.v[i]; }); }
inline Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept        { return LaneDetail::each ([&] (int i) { return a.v[i] - b.v[i]; }); }
inline Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept        { return LaneDetail::each ([&] (int i) { return a.v[i] * b.v[i]; }); }
inline Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept        { return LaneDetail::each ([&] (int i) { return a.v[i] / b.v[i]; }); }
inline Lanes4 min4 (Lanes4 a, Lanes4 b) noexcept             { return LaneDetail::each ([&] (int i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; }); }
inline Lanes4 max4 (Lanes4 a, Lanes4 b) noexcept             { return LaneDetail::each ([&] (int i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; }); }

inline Lanes4 fract4 (Lanes4 x) noexcept                     { return LaneDetail::each ([&] (int i) { return fract (x.v[i]); }); }
inline Lanes4 fractNear4 (Lanes4 x) noexcept                 { return fract4 (x); }
inline Lanes4 lookupSineOfFraction4 (const SineTable& table, Lanes4 f) noexcept { return LaneDetail::each ([&] (int i) { return lookupSineOfFraction (table, f.v[i]); }); }
inline uint32_t nonZeroLanes4 (Lanes4 x) noexcept
{
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= (x.v[i] != 0.0f ? 1u : 0u) << i;
    return mask;
}

namespace LaneDetail
{
inline uint32_t bitsOf (float x) noexcept { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
inline float floatOf (uint32_t b) noexcept { float x; std::memcpy (&x, &b, sizeof x); return x; }
} // namespace LaneDetail

inline bool sameLanes4 (Lanes4 a, Lanes4 b) noexcept         { return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3]; }
inline Lanes4 greaterThan4 (Lanes4 a, Lanes4 b) noexcept     { return LaneDetail::each ([&] (int i) { return LaneDetail::floatOf (a.v[i] > b.v[i] ? 0xffffffffu : 0u); }); }
inline Lanes4 andMask4 (Lanes4 a, Lanes4 b) noexcept         { return LaneDetail::each ([&] (int i) { return LaneDetail::floatOf (LaneDetail::bitsOf (a.v[i]) & LaneDetail::bitsOf (b.v[i])); }); }
inline Lanes4 select4 (Lanes4 mask, Lanes4 a, Lanes4 b) noexcept { return LaneDetail::each ([&] (int i) { return LaneDetail::bitsOf (mask.v[i]) != 0 ? a.v[i] : b.v[i]; }); }
inline Lanes4 halves4 (Lanes4 a, Lanes4 b) noexcept          { return LaneDetail::each ([&] (int i) { return i < 2 ? a.v[i] : b.v[i]; }); }
inline Lanes4 floor4 (Lanes4 x) noexcept                     { return LaneDetail::each ([&] (int i) { return truncatedFloor (x.v[i]); }); }
inline Lanes4 powerOfTwo4 (Lanes4 n) noexcept                { return LaneDetail::each ([&] (int i) { return powerOfTwo (n.v[i]); }); }

#endif

// sin (2 pi x) in each lane from the table, with linear interpolation (as lookupSine).
inline Lanes4 lookupSine4 (const SineTable& table, Lanes4 x) noexcept
{
    return lookupSineOfFraction4 (table, fract4 (x));
}

inline Lanes4 clamp01x4 (Lanes4 x) noexcept
{
    return min4 (max4 (x, broadcast4 (0.0f)), broadcast4 (1.0f));
}
