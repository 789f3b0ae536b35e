#include "core/XmlLimits.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

std::optional<XmlBlockText> textOfXmlBlock (const void* data, size_t sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return std::nullopt;

    // A length past the block's end reads to its end, which holds the framework's terminating zero
    // byte: zero bytes that end the text end it, a zero byte anywhere else stays in it.
    const auto* text = static_cast<const char*> (data) + 8;
    auto numBytes = std::min (sizeInBytes - 8, (size_t) length);

    while (numBytes > 0 && text[numBytes - 1] == 0)
        --numBytes;

    return XmlBlockText { text, numBytes };
}

XmlReadResult readXmlBlock (const void* data, size_t sizeInBytes)
{
    const auto text = textOfXmlBlock (data, sizeInBytes);

    if (! text)
        return { nullptr, "it is not an XML block" };

    return readXml (text->bytes, text->numBytes, XmlEncoding::utf8);
}

// Whether the path leads (through any symbolic links) to a regular file. Reading a named pipe
// waits for a writer that may never come, and a device may never end.
static bool isRegularFile (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    return file != juce::File() && stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #else
    return file.existsAsFile();
   #endif
}

std::optional<juce::MemoryBlock> readFileWithin (const juce::File& file, juce::int64 maxBytes)
{
    if (! isRegularFile (file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryOutputStream out;

    if (out.writeFromInputStream (in, maxBytes + 1) > maxBytes)
        return std::nullopt;

    return out.getMemoryBlock();
}
