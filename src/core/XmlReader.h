#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The reader of XML that comes from outside: preset files shared between users, the states hosts
// hand back, and the host-state files of the command-line host. The bytes go to expat as they
// are, never through the framework's own XML reader (which recurses once per nested element,
// reads past the end of some broken texts and can loop forever on others).
//
// Only juce_core and expat are needed here: the command-line host compiles this file too.
namespace xmlLimits
{
// The deepest element nesting read (the document element is level 1), with a wide margin over the
// one and two levels of our own files and states.
constexpr int maxNesting = 64;

// The most attributes one element may carry, with a wide margin over the 291 of a preset file.
// The framework's element and value tree find each attribute by a search through the ones before
// it, so a megabyte of attributes on one element would take seconds.
constexpr int maxAttributes = 1024;

// The most distinct element and attribute names one document may hold, with a wide margin over the
// 300 or so of a preset file and the ten of a host state. The framework keeps every name it is
// given in one sorted array for the whole process, inserting each new one in its place, so a
// document of a hundred thousand names would take seconds to read, and a host state of a quarter
// of a million, minutes. The names are counted before any reaches the framework.
constexpr int maxDistinctNames = 4096;
} // namespace xmlLimits

enum class XmlEncoding
{
    declared, // found from a byte-order mark or the XML declaration, as for any XML file
    utf8      // always UTF-8, as the framework's binary XML blocks hold it
};

struct XmlReadResult
{
    std::unique_ptr<juce::XmlElement> element; // the document element, or nothing when refused
    juce::String error;                        // why it was refused
};

// Reads one XML document of exactly numBytes bytes (a zero byte inside is an error, not its end)
// into the framework's element tree: elements with their attributes in document order, and text
// that is not only white space as text elements (character references and the five predefined
// entities resolved). Refused, with a reason: anything that is not well-formed, broken UTF-8,
// elements nested deeper than maxNesting or with more than maxAttributes attributes, more than
// maxDistinctNames distinct names of elements and attributes together, and any DOCTYPE
// declaration (so no entity is ever declared). Processing instructions and comments are skipped.
// The time it takes grows in proportion to the text's size, whatever names it holds: the
// framework keeps every name it is given in one pool for the whole process, so once more than 1024
// distinct names were read since it last did so (by the reads of every thread together, each
// document's distinct names counted once), a read first has that pool drop the names nothing holds
// any more, and documents of new names read one after another leave no pool behind that grows.
XmlReadResult readXml (const void* data, size_t numBytes, XmlEncoding encoding = XmlEncoding::declared);
