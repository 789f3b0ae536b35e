#include "HostSessionSupport.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

// The "JUCEPrivateData" trailer that JUCE's VST3 wrapper appends to the component state and reads
// back before the plug-in sees the state: the plug-in's block, an int64 zero, the private part (a
// ValueTree in binary form), the int64 size of the private part, the identifier. Crafted trailers
// go through JUCE's VST3 hosting as a DAW hands over a project's state.
namespace
{
const char identifier[] = "JUCEPrivateData";
constexpr size_t identifierSize = sizeof (identifier) - 1;

// The component state without the wrapper's trailer: the plug-in's own block.
juce::MemoryBlock withoutTrailer (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = state.getSize();

    if (size < identifierSize + 16 || std::memcmp (bytes + size - identifierSize, identifier, identifierSize) != 0)
        throw std::runtime_error ("the component state has no trailer");

    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - identifierSize - 8);
    return { bytes, size - identifierSize - 16 - privateSize };
}

// `block`, then a trailer around `privatePart` whose size field says `sizeField`.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& block, const juce::MemoryBlock& privatePart, juce::uint64 sizeField)
{
    juce::MemoryOutputStream out;
    out.write (block.getData(), block.getSize());
    out.writeInt64 (0);
    out.write (privatePart.getData(), privatePart.getSize());
    out.writeInt64 ((juce::int64) sizeField);
    out.write (identifier, identifierSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock withTrailer (const juce::MemoryBlock& block, const juce::MemoryBlock& privatePart)
{
    return withTrailer (block, privatePart, privatePart.getSize());
}

// The private part as the wrapper writes it, with room to pad it to a given size.
juce::MemoryBlock privateTree (bool bypass, int paddingBytes = 0)
{
    juce::ValueTree tree (identifier);
    tree.setProperty ("Bypass", bypass, nullptr);

    if (paddingBytes > 0)
        tree.setProperty ("padding", juce::String::repeatedString ("x", paddingBytes), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock privateTreeOfSize (bool bypass, size_t bytes)
{
    const auto bare = privateTree (bypass, 1).getSize();
    // a longer padding string grows its var's length field once, past 127 bytes
    for (int padding = (int) (bytes - bare) - 2; padding <= (int) (bytes - bare) + 1; ++padding)
        if (padding > 0 && privateTree (bypass, padding).getSize() == bytes)
            return privateTree (bypass, padding);

    throw std::runtime_error ("no padding gives that size");
}

// Nodes named "a", one inside the other: per level the name, no properties, one child.
juce::MemoryBlock nestedTree (int levels)
{
    juce::MemoryOutputStream out;

    for (int level = 0; level < levels; ++level)
    {
        out.writeString ("a");
        out.writeCompressedInt (0);
        out.writeCompressedInt (level + 1 < levels ? 1 : 0);
    }

    return out.getMemoryBlock();
}

// A node whose only property is an array that says it holds 2^31 - 1 elements.
juce::MemoryBlock hugeArrayTree()
{
    juce::MemoryOutputStream out;
    out.writeString (identifier);
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (6);  // the var's size: its marker and the element count
    out.writeByte (7);           // an array
    out.writeCompressedInt (std::numeric_limits<int>::max());
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// A node that says it has 2^31 - 1 children.
juce::MemoryBlock manyChildrenTree()
{
    juce::MemoryOutputStream out;
    out.writeString (identifier);
    out.writeCompressedInt (0);
    out.writeCompressedInt (std::numeric_limits<int>::max());
    return out.getMemoryBlock();
}

// The plug-in's own state with "mainAir" at 0.8, and the trailer the wrapper wrote after it.
struct SavedState
{
    juce::MemoryBlock block;
    juce::MemoryBlock componentState;
};

SavedState savedState()
{
    HostSession source (bundle());

    if (! source.isLoaded())
        throw std::runtime_error (source.getError().toStdString());

    parameterOf (source, "mainAir").setValueNotifyingHost (0.8f);
    const auto state = componentStateOf (source);
    return { withoutTrailer (state), state };
}

struct Case
{
    const char* what;
    juce::MemoryBlock componentState;
    bool pluginStateRestored;  // "mainAir" comes back as saved
    bool bypassed;             // the wrapper's Bypass parameter is on
};

void restoreAndCheck (const Case& c)
{
    SCOPED_TRACE (c.what);
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    auto& air = parameterOf (session, "mainAir");
    auto& bypass = parameterOf (session, "Bypass");
    const auto airBefore = air.getValue();
    ASSERT_GT (std::abs (airBefore - 0.8f), 0.01f);

    session.restoreState (hostStateOf (c.componentState));

    EXPECT_NEAR (air.getValue(), c.pluginStateRestored ? 0.8f : airBefore, 1.0e-6f);
    EXPECT_EQ (bypass.getValue() >= 0.5f, c.bypassed);

    if (c.bypassed)
        bypass.setValueNotifyingHost (0.0f);

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 60), 0.4);
    const auto audio = session.render (note, 0.2);
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.001f);
}
} // namespace

TEST (StateTrailer, SizeThatDoesNotFitLeavesTheWholeBlockToThePlugIn)
{
    const auto saved = savedState();
    const auto& block = saved.block;
    const auto bypassOn = privateTree (true);
    const auto overhead = identifierSize + 16;

    // the whole component state is the trailer: zero, private part, size, identifier
    const auto exactFit = withTrailer ({}, bypassOn);
    const auto exactFitSize = exactFit.getSize();

    const Case cases[] = {
        { "the wrapper's own trailer", saved.componentState, true, false },
        { "no trailer", block, true, false },
        { "a size larger than the block", withTrailer (block, bypassOn, block.getSize() + 4096), true, false },
        { "a size that wraps below zero", withTrailer (block, bypassOn, ~(juce::uint64) 15), true, false },
        { "a size one larger than fits", withTrailer (block, bypassOn, block.getSize() + bypassOn.getSize() + 1), true, false },
        { "a size exactly fitting, nothing left for the plug-in", exactFit, false, true },
        { "a size one larger than exactly fitting", withTrailer ({}, bypassOn, exactFitSize - overhead + 1), false, false },
    };

    for (const auto& c : cases)
        restoreAndCheck (c);
}

TEST (StateTrailer, PrivatePartIsReadOnlyWhenSmallAndPlain)
{
    const auto saved = savedState();
    const auto& block = saved.block;
    constexpr size_t limit = 4096;

    const Case cases[] = {
        { "Bypass on", withTrailer (block, privateTree (true)), true, true },
        { "Bypass on, a private part at the limit", withTrailer (block, privateTreeOfSize (true, limit)), true, true },
        { "Bypass on, a private part one byte over the limit", withTrailer (block, privateTreeOfSize (true, limit + 1)), true, false },
        { "200,000 levels", withTrailer (block, nestedTree (200000)), true, false },
        { "as many levels as fit in the limit", withTrailer (block, nestedTree ((int) limit / 4)), true, false },
        { "an array of 2^31 - 1 elements", withTrailer (block, hugeArrayTree()), true, false },
        { "2^31 - 1 children", withTrailer (block, manyChildrenTree()), true, false },
    };

    for (const auto& c : cases)
        restoreAndCheck (c);
}
