#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A number stored in a host state or a preset file, or nothing when the value is absent, is not
// a number as a whole ("0.5x", "abc"), or is not finite ("nan", "inf", "1e999"). Text is read
// independently of the locale.
std::optional<double> storedNumber (const juce::var& value);
