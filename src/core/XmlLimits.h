#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Limits for XML that comes from outside: preset files shared between users and the states hosts
// hand back. The framework's XML reader calls itself once for every nested element, so a text
// nested thousands of levels deep overflows the stack of the thread reading it, and it slows down
// sharply on large texts. Everything this plug-in writes is small and shallow: a preset file is
// one element of about 11 KB, a host state two levels and about 19 KB.
//
// Only juce_core is needed here: the command-line host compiles this file too.
namespace xmlLimits
{
// The deepest element nesting read, with a wide margin over the two levels of our own texts.
constexpr int maxNesting = 64;

// A larger preset file is refused by its size, before it is read.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// A larger state block from the host is ignored as a whole. The framework's reader needs about a
// quarter of a second for a megabyte of "&amp;" and four times as long for every doubling beyond.
constexpr size_t maxStateBytes = 1024 * 1024;
} // namespace xmlLimits

// Whether the framework's XML reader can read the text without nesting elements deeper than
// maxLevels (the document element is level 1) and without running forever. The text is walked
// once, without recursion, the way the framework's reader walks it. Text the walk cannot bound
// is refused: entities declared in a DOCTYPE and used in the document, and a processing
// instruction followed by text inside an element, on which the framework's reader never returns.
bool isXmlSafeToParse (const juce::String& text, int maxLevels = xmlLimits::maxNesting);

// The framework's XML reader (juce::parseXML) for a text that isXmlSafeToParse, else nothing.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The text of a block in the framework's binary XML form (juce::AudioProcessor::copyXmlToBinary:
// the magic number "VC2!", a 32-bit little-endian length, the UTF-8 text), read as the framework's
// getXmlFromBinary reads it; nothing for a block that is not of that form.
std::optional<juce::String> textOfXmlBlock (const void* data, size_t sizeInBytes);

// The contents of a regular file (a link to one is fine) of at most maxBytes. Anything else (a
// named pipe, a device, a folder) and a larger file are refused before they are opened, and
// reading stops one byte past the limit, so a file that grows meanwhile is never read whole either.
std::optional<juce::MemoryBlock> readFileWithin (const juce::File& file, juce::int64 maxBytes);
