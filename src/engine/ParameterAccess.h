#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <functional>

// How the engine reads the plug-in's parameters without knowing the plug-in. Each parameter is
// resolved once, when its reader is built on the message thread, into a handle: the atomic plain
// value the host and the editor write, the parameter's range (its skew or custom mapping and its
// legal values) and its row in the modulation target table. The audio thread then reads through
// the handle: no string is built, no map is searched.
struct ParameterHandle
{
    const std::atomic<float>* value = nullptr;              // nullptr: no parameter has the ID
    const juce::NormalisableRange<float>* range = nullptr;  // the parameter's own range
    int targetIndex = 0;                                    // modulation target row, 0 = none
};

// Resolves a parameter ID to its handle; the plug-in core supplies it, tests may supply their own.
using ParameterResolver = std::function<ParameterHandle (const char* parameterId)>;

// The parameter's current plain value, or the fallback when it is missing. A value that is not
// finite (a host or a file may deliver one) also reads as the fallback, so no NaN reaches the
// sound.
inline float readRawParameter (const ParameterHandle& handle, float fallback) noexcept
{
    if (handle.value == nullptr)
        return fallback;

    const auto v = handle.value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

// The plain value with this block's modulation offset of its target applied in the parameter's
// normalised domain: the value is snapped and normalised through the parameter's own range, the
// offset added, the result clamped to 0..1 and mapped back to a legal plain value.
// `modulationSums` holds one offset per target row.
inline float readModulatedParameter (const ParameterHandle& handle, float fallback,
                                     const float* modulationSums) noexcept
{
    const auto v = readRawParameter (handle, fallback);

    if (handle.targetIndex == 0 || handle.value == nullptr || handle.range == nullptr)
        return v;

    const auto s = modulationSums[handle.targetIndex];

    if (std::abs (s) <= 0.0000001f)
        return v;

    const auto& range = *handle.range;
    const auto p = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (v)) + s);
    return range.snapToLegalValue (range.convertFrom0to1 (p));
}
