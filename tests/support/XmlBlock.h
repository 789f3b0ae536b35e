#pragma once

#include <juce_core/juce_core.h>

// A block framed as the framework frames XML for a host ("VC2!", the text's length, the text, a
// zero byte), around any text, even one too deep or too large for the framework's XML reader.
inline juce::MemoryBlock xmlBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
