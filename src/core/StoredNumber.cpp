#include "core/StoredNumber.h"

#include <charconv>
#include <cmath>

std::optional<double> storedNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<double> (value);

    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    if (! value.isString())
        return std::nullopt;

    // the whole text must be one number; a number too large for a double is not one
    const auto text = value.toString().trim();
    const auto* first = text.toRawUTF8();
    const auto* last = first + text.getNumBytesAsUTF8();

    // one sign at most: a '+' the parser does not take, so it is skipped, but never before a '-'
    if (first != last && *first == '+')
        if (++first != last && *first == '-')
            return std::nullopt;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);

    if (first == last || error != std::errc() || end != last || ! std::isfinite (number))
        return std::nullopt;

    return number;
}
