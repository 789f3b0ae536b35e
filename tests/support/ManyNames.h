#pragma once

#include <string>

// Elements to put inside a document element, of exactly the given size (padded with spaces), in
// the shapes whose names cost a reader of XML: every name a new one, as attributes or as elements,
// and the same size with a thousand names used again and again.
namespace manyNames
{
enum class Shape
{
    distinctAttributeNames,  // <p n0="" ... n999=""/><p n1000="" ...
    distinctElementNames,    // <e0/><e1/><e2/>...
    repeatedNames            // <p n0="" ... n999=""/><p n0="" ... n999=""/>...
};

constexpr const char* nameOf (Shape shape)
{
    return shape == Shape::distinctAttributeNames ? "distinct attribute names"
         : shape == Shape::distinctElementNames   ? "distinct element names"
                                                  : "names repeated";
}

// A thousand attributes an element: within what one element may carry.
constexpr int attributesAnElement = 1000;

inline std::string elements (Shape shape, size_t bytes)
{
    std::string text;
    text.reserve (bytes);
    std::string piece;

    for (long name = 0;; )
    {
        piece.clear();

        if (shape == Shape::distinctElementNames)
        {
            piece = "<e" + std::to_string (name++) + "/>";
        }
        else
        {
            piece = "<p";

            for (int i = 0; i < attributesAnElement; ++i)
                piece += " n" + std::to_string (shape == Shape::repeatedNames ? i : name++) + "=\"\"";

            piece += "/>";
        }

        if (text.size() + piece.size() > bytes)
            break;

        text += piece;
    }

    return text + std::string (bytes - text.size(), ' ');
}
} // namespace manyNames
