#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers that come from outside (a host state, a preset file, the command line) are read here,
// once: the value read is the value the plug-in uses, and what reaches the framework afterwards is
// that value, never the text it came from (the framework's own reader of numbers in text turns any
// exponent beyond a double's range into an infinity, whatever the digits before it, and overflows
// on long exponents and integers).

// A number stored in a host state or a preset file, or nothing when the value is absent, is not
// a number as a whole ("0.5x", "abc"), or is not finite ("nan", "inf", "1e999"). Text is read
// independently of the locale.
std::optional<double> storedNumber (const juce::var& value);
std::optional<double> storedNumber (const juce::String& text);

// A stored whole number: the whole part of a stored number, limited to +-1e9.
std::optional<int> storedWholeNumber (const juce::var& value);

// A stored switch: on for "true" and "yes", off for "false" and "no" (in any letter case), else on
// exactly when the whole part of a stored number is not 0.
std::optional<bool> storedSwitch (const juce::var& value);
