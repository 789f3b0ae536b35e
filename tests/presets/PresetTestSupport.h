#pragma once

#include "core/PluginProcessor.h"
#include "presets/PresetFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

inline std::unique_ptr<VessaneTirelAudioProcessor> makeProcessor()
{
    return std::make_unique<VessaneTirelAudioProcessor>();
}

// The plain value a parameter holds after being written with v: snapped to its step, clamped to
// its range and passed through its normalised form, as a write through setParameterPlain leaves it.
inline float storedValue (const VessaneTirelAudioProcessor& processor, const juce::String& id, float v)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter == nullptr ? v : parameter->convertFrom0to1 (parameter->convertTo0to1 (v));
}

inline float parameterValue (const VessaneTirelAudioProcessor& processor, const juce::String& id)
{
    return processor.getRawParameter (id, std::numeric_limits<float>::quiet_NaN());
}

// Tolerance for values that went through a parameter's normalised form.
inline float storedTolerance (float expected)
{
    return 1.0e-5f * std::max (1.0f, std::abs (expected));
}

#define EXPECT_PARAMETER(processor, id, value)                                                         \
    EXPECT_NEAR (parameterValue (processor, id), storedValue (processor, id, value),                   \
                 storedTolerance (value)) << "parameter " << id

// Every value of two records, compared exactly (names and categories included).
inline void expectSameRecord (const PresetRecord& a, const PresetRecord& b)
{
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.category, b.category);

    for (const auto& field : presetFields)
        EXPECT_EQ (field.member.get (a), field.member.get (b)) << field.parameterId;

    EXPECT_EQ (a.matrixEnabled, b.matrixEnabled);
    EXPECT_EQ (a.matrixSource, b.matrixSource);
    EXPECT_EQ (a.matrixTarget, b.matrixTarget);
    EXPECT_EQ (a.matrixAmount, b.matrixAmount);
}

struct ExpectedRouting
{
    int source;
    const char* target;  // "" for an empty slot
    float amount;
};

// The six MIDI routings every factory preset carries after its own routings.
inline const ExpectedRouting defaultMidiRoutingsForTest[] = {
    { PresetSource::modWheel, "mainBrightness", 1.0f },          { PresetSource::modWheel, "mainAir", 0.82f },
    { PresetSource::modWheel, "gestureHarmonicExcitation", 0.72f }, { PresetSource::aftertouch, "mainDynamics", 1.0f },
    { PresetSource::aftertouch, "gestureBowPressure", 0.86f },   { PresetSource::aftertouch, "gestureSwellDepth", 0.7f },
};
