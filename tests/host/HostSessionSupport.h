#pragma once

#include "host/HostSession.h"

#include <optional>
#include <stdexcept>

// What the host-level tests share about a loaded session.

// The VST3 bundle of this build.
inline juce::File bundle() { return juce::File (VESSANE_VST3_BUNDLE); }

// The parameter with this ID or display name, found as the command-line host finds it; throws when
// there is none.
inline juce::AudioProcessorParameter& parameterOf (HostSession& session, const juce::String& idOrName)
{
    juce::String reason;

    if (auto* parameter = session.findParameter (idOrName, reason))
        return *parameter;

    throw std::runtime_error (reason.toStdString());
}

// The RMS level of the first output channel while a note is held for 0.4 s and 0.2 s after it, as
// the session renders it; not finite when any of those samples is not.
inline float levelOfANote (HostSession& session)
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 60), 0.4);
    const auto audio = session.render (note, 0.2);
    return audio.getRMSLevel (0, 0, audio.getNumSamples());
}

// The plug-in's component state (its own block and the wrapper's trailer) as the session saves it;
// throws when the saved state holds none.
inline juce::MemoryBlock componentStateOf (HostSession& session)
{
    const auto state = session.saveState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto component = xml != nullptr ? HostSession::componentStateIn (*xml) : std::nullopt;

    if (! component)
        throw std::runtime_error ("the saved state holds no component state");

    return *component;
}

// The "JUCEPrivateData" trailer that JUCE's VST3 wrapper appends to the component state and reads
// back before the plug-in sees the state: the plug-in's block, an int64 zero, the private part (a
// ValueTree in binary form), the int64 size of the private part, the identifier.
namespace trailer
{
inline const char identifier[] = "JUCEPrivateData";
inline constexpr size_t identifierSize = sizeof (identifier) - 1;

// `block`, then a trailer around `privatePart` whose size field says `sizeField`.
inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& block, const juce::MemoryBlock& privatePart, juce::uint64 sizeField)
{
    juce::MemoryOutputStream out;
    out.write (block.getData(), block.getSize());
    out.writeInt64 (0);
    out.write (privatePart.getData(), privatePart.getSize());
    out.writeInt64 ((juce::int64) sizeField);
    out.write (identifier, identifierSize);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& block, const juce::MemoryBlock& privatePart)
{
    return withTrailer (block, privatePart, privatePart.getSize());
}

// The private part as the wrapper writes it, with room to pad it to a given size.
inline juce::MemoryBlock privateTree (bool bypass, int paddingBytes = 0)
{
    juce::ValueTree tree (identifier);
    tree.setProperty ("Bypass", bypass, nullptr);

    if (paddingBytes > 0)
        tree.setProperty ("padding", juce::String::repeatedString ("x", paddingBytes), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock privateTreeOfSize (bool bypass, size_t bytes)
{
    const auto bare = privateTree (bypass, 1).getSize();
    // a longer padding string grows its var's length field once, past 127 bytes
    for (int padding = (int) (bytes - bare) - 2; padding <= (int) (bytes - bare) + 1; ++padding)
        if (padding > 0 && privateTree (bypass, padding).getSize() == bytes)
            return privateTree (bypass, padding);

    throw std::runtime_error ("no padding gives that size");
}

// A private part of `count` void properties whose names are the `first`th and following of
// 127^3 names of three characters (1 to 127 each, valid UTF-8), no two alike, so that private
// parts one after another hold names none before held; then, when given, "Bypass" with that
// value. The first character changes fastest, so that the names, in order, fall all through a
// sorted list of those before them. 800 names and Bypass fit in the 4096 bytes the wrapper reads.
inline juce::MemoryBlock privateTreeOfNames (int first, int count, std::optional<bool> bypass = {})
{
    constexpr int numCharacters = 127;

    if (first < 0 || count < 0 || first + count > numCharacters * numCharacters * numCharacters)
        throw std::runtime_error ("there are not that many names of three characters");

    juce::MemoryOutputStream out;
    out.writeString (identifier);
    out.writeCompressedInt (count + (bypass ? 1 : 0));

    for (int i = first; i < first + count; ++i)
    {
        const char name[] = { (char) (1 + i % numCharacters), (char) (1 + i / numCharacters % numCharacters),
                              (char) (1 + i / (numCharacters * numCharacters)), 0 };
        out.write (name, sizeof (name));
        out.writeCompressedInt (0);  // void
    }

    if (bypass)
    {
        out.writeString ("Bypass");
        juce::var (*bypass).writeToStream (out);
    }

    out.writeCompressedInt (0);  // children
    return out.getMemoryBlock();
}
} // namespace trailer

