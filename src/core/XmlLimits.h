#pragma once

#include "core/XmlReader.h"

#include <optional>

// Limits for what comes from outside: preset files shared between users and the states hosts hand
// back. Everything this plug-in writes is small: a preset file is one element of about 11 KB, a
// host state two levels and about 19 KB.
//
// Only juce_core and expat are needed here: the command-line host compiles this file too.
namespace xmlLimits
{
// A larger preset file is refused by its size, before it is read.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// A larger state block from the host is ignored as a whole, before its text is read.
constexpr size_t maxStateBytes = 1024 * 1024;
} // namespace xmlLimits

// The text inside a block in the framework's binary XML form (juce::AudioProcessor::copyXmlToBinary:
// the magic number "VC2!", a 32-bit little-endian length, the UTF-8 text, a zero byte): the bytes
// the length gives, cut to the end of the block, without zero bytes at their end. Nothing for a
// block that is not of that form.
struct XmlBlockText
{
    const char* bytes;
    size_t numBytes;
};

std::optional<XmlBlockText> textOfXmlBlock (const void* data, size_t sizeInBytes);

// The document element of such a block's text, read as UTF-8 by readXml; it ends at its length.
XmlReadResult readXmlBlock (const void* data, size_t sizeInBytes);

// The contents of a regular file (a link to one is fine) of at most maxBytes. Anything else (a
// named pipe, a device, a folder) and a larger file are refused before they are opened, and
// reading stops one byte past the limit, so a file that grows meanwhile is never read whole either.
std::optional<juce::MemoryBlock> readFileWithin (const juce::File& file, juce::int64 maxBytes);
