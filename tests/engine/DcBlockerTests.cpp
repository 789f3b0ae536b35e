#include "engine/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double twoPi = 6.283185307179586;

// The blocker's gain at `frequency` in decibels: the energy of a sine it has filtered for a second
// (by then its start has died away) against the energy of the same stretch of its input, over the
// next 0.5 s.
double measuredGainDecibels (double sampleRate, double frequency)
{
    DcBlocker blocker (sampleRate);
    const auto settle = static_cast<int> (sampleRate);
    const auto measure = static_cast<int> (sampleRate * 0.5);
    double inputEnergy = 0.0, outputEnergy = 0.0;

    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = static_cast<float> (std::sin (twoPi * frequency * n / sampleRate));
        const auto y = blocker.process (x);
        if (n >= settle)
        {
            inputEnergy += static_cast<double> (x) * x;
            outputEnergy += static_cast<double> (y) * y;
        }
    }

    return 10.0 * std::log10 (outputEnergy / inputEnergy);
}
} // namespace

TEST (DcBlocker, PassesEverythingFrom30HzUpWithinATenthOfADecibel)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto frequency : { 30.0, 45.0, 110.0, 1000.0, 12000.0 })
        {
            const auto gain = measuredGainDecibels (sampleRate, frequency);
            EXPECT_GT (gain, -0.1) << sampleRate << " Hz, " << frequency << " Hz";
            EXPECT_LT (gain, 0.01) << sampleRate << " Hz, " << frequency << " Hz";
        }

    // below the band it does cut: the corner is not vanishingly low
    EXPECT_LT (measuredGainDecibels (48000.0, 2.0), -3.0);
}

TEST (DcBlocker, AnOffsetDiesAwayWithinHalfASecond)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        DcBlocker blocker (sampleRate);
        const auto halfSecond = static_cast<int> (sampleRate * 0.5);

        // an offset that comes, and goes again
        for (const auto offset : { 1.0f, 0.0f })
        {
            float largestLate = 0.0f;
            for (int n = 0; n < halfSecond; ++n)
            {
                const auto y = blocker.process (offset);
                if (n >= halfSecond * 3 / 4)
                    largestLate = std::max (largestLate, std::abs (y));
            }
            EXPECT_LT (largestLate, 1.0e-4f) << sampleRate << " Hz, offset " << offset;
        }

        // and what remains after it has gone ends in exact zeros rather than denormals
        float last = 1.0f;
        for (int n = 0; n < halfSecond * 2; ++n)
            last = blocker.process (0.0f);
        EXPECT_EQ (last, 0.0f) << sampleRate;
    }
}

TEST (DcBlocker, ResetAndNonFiniteSamplesClearTheState)
{
    DcBlocker blocker (48000.0);
    for (int n = 0; n < 100; ++n)
        blocker.process (0.5f);
    blocker.reset();
    EXPECT_EQ (blocker.process (0.0f), 0.0f);  // nothing carried over

    // a non-finite sample passes as it is and leaves nothing behind
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        blocker.process (0.3f);
        EXPECT_FALSE (std::isfinite (blocker.process (bad)));
        EXPECT_EQ (blocker.process (0.0f), 0.0f);
        EXPECT_TRUE (std::isfinite (blocker.process (0.25f)));
    }
}
