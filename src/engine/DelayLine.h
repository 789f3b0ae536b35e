#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A float ring buffer with an integer write index: the memory of every effect stage. Its length
// is fixed when the sample rate is known; reads interpolate linearly between two samples.
struct DelayLine
{
    std::vector<float> buffer;
    int32_t writeIndex = 0;  // position of the next write

    // The samples a line needs to hold `seconds` at `sampleRate`, with a margin for interpolation.
    static int32_t lengthFor (double seconds, double sampleRate) noexcept
    {
        return std::max (static_cast<int32_t> (std::ceil (sampleRate * seconds)) + 16, 8);
    }

    // Message thread only: sizes the line and fills it with silence.
    void allocate (double seconds, double sampleRate)
    {
        buffer.assign (static_cast<size_t> (lengthFor (seconds, sampleRate)), 0.0f);
        writeIndex = 0;
        samplesToClear = 0;
    }

    int32_t size() const noexcept { return static_cast<int32_t> (buffer.size()); }

    // Stores x (a NaN or infinite value as 0) and advances the write index.
    void write (float x) noexcept
    {
        const auto length = size();

        if (static_cast<uint32_t> (writeIndex) >= static_cast<uint32_t> (length))  // also below 0
        {
            if (length == 0)
                return;

            writeIndex = 0;
        }

        buffer[static_cast<size_t> (writeIndex)] = std::isfinite (x) ? x : 0.0f;

        if (++writeIndex == length)
            writeIndex = 0;
    }

    // The signal `delay` samples back, clamped to [1, size - 2]. A read after this sample's write
    // with delay 1 returns that sample; a read before it returns the previous one.
    float read (float delay) const noexcept
    {
        const auto length = size();

        if (length < 4)
            return 0.0f;

        const auto d = delay >= 1.0f ? std::min (delay, static_cast<float> (length - 2)) : 1.0f;
        const auto whole = static_cast<int32_t> (d);
        const auto fraction = d - static_cast<float> (whole);

        auto newer = writeIndex - whole;      // the sample `whole` back
        newer += newer < 0 ? length : 0;
        auto older = newer - 1;               // and the one before it
        older += older < 0 ? length : 0;

        const auto a = buffer[static_cast<size_t> (newer)];
        return a + (buffer[static_cast<size_t> (older)] - a) * fraction;
    }

    // Silence in slices, so a long line costs the audio thread no more than `budget` samples of
    // work per call. The line must not be read or written until `isClearing` is false.
    void beginClearing() noexcept
    {
        writeIndex = 0;
        samplesToClear = size();
    }

    bool isClearing() const noexcept { return samplesToClear > 0; }

    // Clears up to `budget` more samples; returns how many it cleared.
    int32_t continueClearing (int32_t budget) noexcept
    {
        const auto count = std::min (std::max (budget, 0), samplesToClear);
        const auto start = buffer.begin() + (size() - samplesToClear);
        std::fill (start, start + count, 0.0f);
        samplesToClear -= count;
        return count;
    }

    void finishClearing() noexcept { continueClearing (samplesToClear); }

private:
    int32_t samplesToClear = 0;  // the tail of the buffer still to be silenced
};
