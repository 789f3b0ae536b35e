/*
 * Shared helpers for the effects stage tests: a fixed 48 kHz rate, parameter blocks with every
 * stage off or on, a two-channel buffer, and a ChainRig that prepares an EffectsChain once and
 * then feeds it a signal in blocks. Tests fill a Stereo, call run once or over several consecutive
 * ranges, and then measure the processed buffer in place with peak and firstAbove.
 */
#pragma once

#include "engine/EffectsChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A prepared effects chain with helpers that run whole signals through it block by block.
namespace effectsTest
{
constexpr double sampleRate = 48000.0;

// Sets only the six stage switches and performanceMode; every other field keeps its record
// default.
inline EffectParameterBlock everyEffectOff()
{
    EffectParameterBlock block;
    block.chorus = block.ensemble = block.dimension = false;
    block.delayEnabled = block.reverb = block.sparkleGlowEnabled = false;
    block.performanceMode = 0;
    return block;
}

// All six switches on, reverb included, so tests that want reverb off must clear it themselves.
inline EffectParameterBlock everyEffectOn()
{
    auto block = everyEffectOff();
    block.chorus = block.ensemble = block.dimension = true;
    block.delayEnabled = block.reverb = block.sparkleGlowEnabled = true;
    block.ensembleAmount = block.dimensionAmount = 0.7f;
    block.delayMix = 0.4f;
    block.delayFeedback = 0.6f;
    return block;
}

struct Stereo
{
    std::vector<float> left, right;

    // Both channels get the same length, and size reports the left one.
    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// Truncates, so samples(0.1) is 4800.
inline size_t samples (double seconds) { return static_cast<size_t> (seconds * sampleRate); }

struct ChainRig
{
    EffectsChain chain;

    // Prepared once for blocks of up to maximumBlockSize; the block sizes the tests pass to run
    // stay within 512.
    explicit ChainRig (int maximumBlockSize = 512) { chain.prepare (sampleRate, maximumBlockSize); }

    // Runs [start, end) of the signal through the chain in blocks of `blockSize`.
    void run (Stereo& s, const EffectParameterBlock& block, int blockSize = 256, size_t start = 0,
              size_t end = SIZE_MAX)
    {
        // end is clamped to the buffer, so SIZE_MAX means "to the end". The last block is
        // shortened to what remains: 1000 samples at 256 go as 256, 256, 256 and 232.
        end = std::min (end, s.size());

        for (auto i = start; i < end; i += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (static_cast<size_t> (blockSize), end - i));
            // Processes in place, so the caller's buffer holds the output afterwards.
            chain.process (s.left.data() + i, s.right.data() + i, n, block);
        }
    }

    void runMono (std::vector<float>& s, const EffectParameterBlock& block, int blockSize = 256)
    {
        for (size_t i = 0; i < s.size(); i += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (static_cast<size_t> (blockSize), s.size() - i));
            // A null right pointer asks the chain for one channel only.
            chain.process (s.data() + i, nullptr, n, block);
        }
    }
};

// Largest magnitude over [start, end), with end clamped to the buffer. An empty range gives 0.
inline float peak (const std::vector<float>& x, size_t start = 0, size_t end = SIZE_MAX)
{
    auto p = 0.0f;

    for (auto i = start; i < std::min (end, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));

    return p;
}

// The first index at or after `start` whose magnitude exceeds `threshold`, or SIZE_MAX.
inline size_t firstAbove (const std::vector<float>& x, float threshold, size_t start = 0)
{
    for (auto i = start; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;

    return SIZE_MAX;
}

inline bool allFiniteAndBelow (const std::vector<float>& x, float bound)
{
    // False as soon as any sample is NaN or infinite, or reaches the bound in magnitude.
    return std::all_of (x.begin(), x.end(), [bound] (float v) { return std::isfinite (v) && std::abs (v) < bound; });
}
} // namespace effectsTest
