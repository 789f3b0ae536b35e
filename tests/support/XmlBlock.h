#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A block framed as the framework frames XML for a host ("VC2!", the text's length, the text, a
// zero byte), around any bytes: a text too deep or too large for any reader, broken UTF-8 and
// zero bytes too.
inline juce::MemoryBlock xmlBlock (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock xmlBlock (const juce::String& text) { return xmlBlock (text.toStdString()); }
inline juce::MemoryBlock xmlBlock (const char* text) { return xmlBlock (std::string (text)); }

// A host's state as JUCE's VST3 hosting stores it: the component's state in base64 under
// "IComponent" in its XML, framed as above.
inline juce::MemoryBlock hostStateOf (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    return xmlBlock (state.toString (juce::XmlElement::TextFormat().singleLine()));
}
