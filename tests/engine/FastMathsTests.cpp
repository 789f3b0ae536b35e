#include "engine/FastMaths.h"
#include "engine/MemberLanes.h"
#include "engine/SineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The voices' approximations against the library functions (and against double precision, for
// their stated bounds), and their four-lane forms against the scalar forms, bit for bit.

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Every float step of [from, to] at a spacing of `step` (plus the ends).
std::vector<float> sweep (double from, double to, double step)
{
    std::vector<float> xs;
    for (auto x = from; x <= to; x += step)
        xs.push_back (static_cast<float> (x));
    xs.push_back (static_cast<float> (to));
    while (xs.size() % 4 != 0)
        xs.push_back (0.0f);
    return xs;
}

// Runs f's lanes form over xs four at a time and requires the scalar form's bits in each lane.
template <typename Scalar, typename Lanes>
void expectLanesMatchScalar (const std::vector<float>& xs, Scalar scalar, Lanes lanes)
{
    for (size_t i = 0; i + 4 <= xs.size(); i += 4)
    {
        alignas (16) float out[4];
        store4 (out, lanes (load4 (&xs[i])));
        for (size_t j = 0; j < 4; ++j)
            ASSERT_EQ (bitsOf (out[j]), bitsOf (scalar (xs[i + j]))) << xs[i + j];
    }
}
} // namespace

TEST (FastMaths, TanhIsWithinFourTenMillionthsOfTheLibrary)
{
    // 4e-7 is -128 dB against full scale: far below the float noise of the signal path itself.
    constexpr double bound = 4.0e-7;
    auto xs = sweep (-20.0, 20.0, 1.0e-4);
    for (auto x = 1.0e-30f; x < 1.0e-2f; x *= 1.5f)
    {
        xs.push_back (x);
        xs.push_back (-x);
    }

    double worstAgainstExact = 0.0, worstAgainstLibrary = 0.0;
    for (const auto x : xs)
    {
        const auto y = tanhApproximation (x);
        const auto exact = std::tanh (static_cast<double> (x));
        ASSERT_LE (std::abs (y - exact), bound) << x;
        ASSERT_LE (std::abs (y - exact), bound * std::max (std::abs (exact), 1.0e-38)) << "relative, at " << x;
        ASSERT_LE (std::abs (y), 1.0f) << x;
        ASSERT_EQ (tanhApproximation (-x), -y) << x;  // odd
        worstAgainstExact = std::max (worstAgainstExact, std::abs (y - exact));
        worstAgainstLibrary = std::max (worstAgainstLibrary, static_cast<double> (std::abs (y - std::tanh (x))));
    }

    EXPECT_LT (worstAgainstLibrary, bound + 1.2e-7);  // the library's tanhf is itself within 1.2e-7
    EXPECT_GT (worstAgainstExact, 1.0e-8);            // the sweep reached the approximation's error
    EXPECT_EQ (tanhApproximation (0.0f), 0.0f);
    EXPECT_EQ (tanhApproximation (std::numeric_limits<float>::infinity()), tanhApproximation (100.0f));
    EXPECT_EQ (tanhApproximation (-std::numeric_limits<float>::infinity()), -tanhApproximation (100.0f));
    EXPECT_NEAR (tanhApproximation (100.0f), 1.0f, bound);
}

TEST (FastMaths, Exp2IsWithinTwoTenMillionthsOfTheLibrary)
{
    constexpr double bound = 2.0e-7;  // relative: about 1.7 units in the last place
    auto xs = sweep (-30.0, 30.0, 1.0e-4);
    for (const auto x : sweep (-126.0, 126.0, 0.0137))
        xs.push_back (x);

    for (const auto x : xs)
    {
        const auto y = static_cast<double> (exp2Approximation (x));
        const auto exact = std::exp2 (static_cast<double> (x));
        ASSERT_LE (std::abs (y - exact), bound * exact) << x;
        ASSERT_LE (std::abs (y - static_cast<double> (std::exp2 (x))), (bound + 6.0e-8) * exact) << x;
    }

    EXPECT_EQ (exp2Approximation (0.0f), 1.0f);
    EXPECT_EQ (exp2Approximation (3.0f), 8.0f);
    EXPECT_EQ (exp2Approximation (-200.0f), exp2Approximation (-126.0f));  // beyond the range: its end
    EXPECT_EQ (exp2Approximation (200.0f), exp2Approximation (126.0f));
}

TEST (FastMaths, LanesGiveTheScalarResultsBitForBit)
{
    auto xs = sweep (-40.0, 40.0, 0.00371);
    for (const auto x : { 0.0f, -0.0f, 0.5f, -0.5f, 1.0e-30f, 7.9053111f, -7.9053111f, 126.0f, -126.0f, 1000.0f, -1000.0f })
        xs.push_back (x);
    while (xs.size() % 4 != 0)
        xs.push_back (1.0f);

    expectLanesMatchScalar (xs, [] (float x) { return tanhApproximation (x); }, [] (Lanes4 x) { return tanhApproximation (x); });
    expectLanesMatchScalar (xs, [] (float x) { return exp2Approximation (x); }, [] (Lanes4 x) { return exp2Approximation (x); });
    expectLanesMatchScalar (xs, [] (float x) { return truncatedFloor (x); }, [] (Lanes4 x) { return floor4 (x); });
    expectLanesMatchScalar (xs, [] (float x) { return fract (x); }, [] (Lanes4 x) { return fractNear4 (x); });

    const auto wholes = sweep (-126.0, 127.0, 1.0);
    expectLanesMatchScalar (wholes, [] (float n) { return powerOfTwo (n); }, [] (Lanes4 n) { return powerOfTwo4 (n); });
    for (const auto n : wholes)
        ASSERT_EQ (powerOfTwo (n), std::ldexp (1.0f, static_cast<int> (n))) << n;

    alignas (16) const float mixed[] = { 0.0f, -0.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
    EXPECT_EQ (nonZeroLanes4 (load4 (mixed)), 0b1100u);
}

TEST (FastMaths, TheSineTableReadsItsStepsAsThePlainInterpolation)
{
    SineTable table;
    fillSineTable (table);

    // value and rise side by side give the bits of values[i] + (values[i + 1] - values[i]) * frac
    auto xs = sweep (-3.0, 3.0, 1.0 / 8192.0 + 1.0e-7);
    for (const auto x : { -1.0e-9f, 0.9999999f, 1.0f, -1.0f })
        xs.push_back (x);
    for (const auto x : xs)
    {
        const auto p = fract (x) * 4096.0f;
        const auto i = static_cast<int> (std::min (std::max (p, 0.0f), 4095.0f));
        const auto plain = table.values[static_cast<size_t> (i)]
                           + (table.values[static_cast<size_t> (i) + 1] - table.values[static_cast<size_t> (i)]) * (p - static_cast<float> (i));
        ASSERT_EQ (bitsOf (lookupSine (table, x)), bitsOf (plain)) << x;
    }

    while (xs.size() % 4 != 0)
        xs.push_back (0.25f);
    expectLanesMatchScalar (xs, [&table] (float x) { return lookupSineOfFraction (table, fract (x)); },
                            [&table] (Lanes4 x) { return lookupSineOfFraction4 (table, fractNear4 (x)); });
}
