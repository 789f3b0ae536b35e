/*
 * Reads numbers and switches that come from outside. The text overload trims the text, skips one
 * leading '+', and parses the rest with std::from_chars. The var overload takes whole numbers and
 * bools as they are, checks that doubles are finite, and sends strings through the text parser.
 * The whole-number and switch readers build on the var overload.
 */
#include "core/StoredNumber.h"

#include <charconv>
#include <cmath>

std::optional<double> storedNumber (const juce::String& untrimmed)
{
    // the whole text must be one number; a number too large for a double is not one
    const auto text = untrimmed.trim();
    const auto* first = text.toRawUTF8();
    const auto* last = first + text.getNumBytesAsUTF8();

    // one sign at most: a '+' the parser does not take, so it is skipped, but never before a '-'
    if (first != last && *first == '+')
        if (++first != last && *first == '-')
            return std::nullopt;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);

    // Empty text and a lone "+" both end with first == last. "12abc" stops early, so end != last
    // and it is refused.
    if (first == last || error != std::errc() || end != last || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

std::optional<double> storedNumber (const juce::var& value)
{
    // A bool reads as 0 or 1.
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<double> (value);

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    if (! value.isString())
        return std::nullopt;

    return storedNumber (value.toString());
}

std::optional<int> storedWholeNumber (const juce::var& value)
{
    const auto number = storedNumber (value);

    if (! number)
        return std::nullopt;

    // The value is clamped before the cast because an int cannot hold a larger double. For
    // example, 3e9 gives 1000000000 and -2.7 gives -2.
    return static_cast<int> (std::trunc (juce::jlimit (-1.0e9, 1.0e9, *number)));
}

std::optional<bool> storedSwitch (const juce::var& value)
{
    if (value.isString())
    {
        const auto word = value.toString().trim();

        if (word.equalsIgnoreCase ("true") || word.equalsIgnoreCase ("yes"))
            return true;

        if (word.equalsIgnoreCase ("false") || word.equalsIgnoreCase ("no"))
            return false;
    }

    const auto number = storedNumber (value);

    if (! number)
        return std::nullopt;

    // "0.9" truncates to 0, so it is off; "-1.5" is on.
    return std::trunc (*number) != 0.0;
}
