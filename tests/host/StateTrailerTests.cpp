#include "HostSessionSupport.h"
#include "support/PeakMemory.h"
#include "support/XmlBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

// The "JUCEPrivateData" trailer that JUCE's VST3 wrapper appends to the component state and reads
// back before the plug-in sees the state: the plug-in's block, an int64 zero, the private part (a
// ValueTree in binary form), the int64 size of the private part, the identifier. Crafted trailers
// go through JUCE's VST3 hosting as a DAW hands over a project's state.
namespace
{
using namespace trailer;

// The component state without the wrapper's trailer: the plug-in's own block.
juce::MemoryBlock withoutTrailer (const juce::MemoryBlock& state)
{
    auto block = HostSession::pluginStateIn (state);

    if (block.getSize() == state.getSize())
        throw std::runtime_error ("the component state has no trailer");

    return block;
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

// A count as the framework writes one (a byte of sign and length, then the bytes of the number),
// here with any length and sign: 0x84 0 0 0 0x80 says "minus 2^31", which the framework's reader
// negates.
juce::MemoryBlock rawCount (std::initializer_list<int> bytes)
{
    juce::MemoryOutputStream out;

    for (auto b : bytes)
        out.writeByte ((char) b);

    return out.getMemoryBlock();
}

const auto minusTwoToThe31 = rawCount ({ 0x84, 0, 0, 0, 0x80 });

// The wrapper's node with the given count of properties, "Bypass" on (its value's size given as
// it is), and the given count of children.
juce::MemoryBlock treeWithCounts (const juce::MemoryBlock& properties, const juce::MemoryBlock& valueSize,
                                  const juce::MemoryBlock& children)
{
    juce::MemoryOutputStream out;
    out.writeString (identifier);
    out << properties;
    out.writeString ("Bypass");
    out << valueSize;
    out.writeByte (2);  // true
    out << children;
    return out.getMemoryBlock();
}

// The wrapper's node holding the given properties in order, duplicates and all, each value as the
// framework writes a var.
juce::MemoryBlock treeOfProperties (const std::vector<std::pair<const char*, juce::var>>& properties)
{
    juce::MemoryOutputStream out;
    out.writeString (identifier);
    out.writeCompressedInt ((int) properties.size());

    for (const auto& [name, value] : properties)
    {
        out.writeString (name);
        value.writeToStream (out);
    }

    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// What the framework's own tree of a private part gives the wrapper for Bypass:
// static_cast<bool> (getProperty ("Bypass", var (false))).
bool frameworksBypassOf (const juce::MemoryBlock& privatePart)
{
    return static_cast<bool> (juce::ValueTree::readFromData (privatePart.getData(), privatePart.getSize())
                                  .getProperty ("Bypass", juce::var (false)));
}

// Bypass as the wrapper in the built bundle reads it from a trailer holding the private part. The
// parameter is first set against what is expected, so that a part the wrapper leaves unread shows.
bool bypassReadFrom (HostSession& session, const juce::MemoryBlock& privatePart, bool expected)
{
    auto& bypass = parameterOf (session, "Bypass");
    bypass.setValueNotifyingHost (expected ? 0.0f : 1.0f);
    session.restoreState (hostStateOf (withTrailer ({}, privatePart)));
    return bypass.getValue() >= 0.5f;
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

    EXPECT_GT (levelOfANote (session), 0.001f);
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
        { "Bypass on, counts as the framework writes them",
          withTrailer (block, treeWithCounts (rawCount ({ 1, 1 }), rawCount ({ 1, 1 }), rawCount ({ 0 }))), true, true },
        { "a count of properties of minus 2^31",
          withTrailer (block, treeWithCounts (minusTwoToThe31, rawCount ({ 1, 1 }), rawCount ({ 0 }))), true, false },
        { "a value's size of minus 2^31",
          withTrailer (block, treeWithCounts (rawCount ({ 1, 1 }), minusTwoToThe31, rawCount ({ 0 }))), true, false },
        { "a count of children of minus 2^31",
          withTrailer (block, treeWithCounts (rawCount ({ 1, 1 }), rawCount ({ 1, 1 }), minusTwoToThe31)), true, false },
        { "a count of 2^32 - 1, negative as an int",
          withTrailer (block, treeWithCounts (rawCount ({ 4, 0xff, 0xff, 0xff, 0xff }), rawCount ({ 1, 1 }), rawCount ({ 0 }))), true, false },
        { "a count of five bytes",
          withTrailer (block, treeWithCounts (rawCount ({ 5, 1, 0, 0, 0, 0 }), rawCount ({ 1, 1 }), rawCount ({ 0 }))), true, false },
        { "a count cut off by the end of the private part",
          withTrailer (block, treeWithCounts (rawCount ({ 1, 1 }), rawCount ({ 1, 1 }), rawCount ({ 2, 0 }))), true, false },
        // 38 bytes: no plug-in block, a private part of a name and a count of minus 2^31
        { "the bare trailer with a count of minus 2^31",
          withTrailer ({}, rawCount ({ 'X', 0, 0x84, 0, 0, 0, 0x80 })), false, false },
    };

    for (const auto& c : cases)
        restoreAndCheck (c);
}

// The wrapper reads Bypass from the private part without building the framework's tree of it;
// what it reads must be what that tree gave, static_cast<bool> (getProperty ("Bypass", false)),
// for a plain value of any type, and of several properties of that name the one the tree keeps.
TEST (StateTrailer, BypassIsReadAsTheFrameworksTreeReadsIt)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();

    juce::MemoryBlock someBytes;
    someBytes.append ("\x01\x02", 2);

    using Properties = std::vector<std::pair<const char*, juce::var>>;

    struct ValueCase
    {
        const char* what;
        Properties properties;
        bool bypassed;
    };

    const ValueCase cases[] = {
        { "true", { { "Bypass", true } }, true },
        { "false", { { "Bypass", false } }, false },
        { "an int of 1", { { "Bypass", 1 } }, true },
        { "an int of 0", { { "Bypass", 0 } }, false },
        { "an int of -7", { { "Bypass", -7 } }, true },
        { "an int64 of 2^40", { { "Bypass", (juce::int64) 1 << 40 } }, true },
        { "an int64 of 0", { { "Bypass", (juce::int64) 0 } }, false },
        { "a double of 0.25", { { "Bypass", 0.25 } }, true },
        { "a double of 0", { { "Bypass", 0.0 } }, false },
        { "the text \"1\"", { { "Bypass", "1" } }, true },
        { "the text \" True \"", { { "Bypass", " True " } }, true },
        { "the text \"yes\"", { { "Bypass", "yes" } }, true },
        { "the text \"0\"", { { "Bypass", "0" } }, false },
        { "the text \"on\"", { { "Bypass", "on" } }, false },
        { "an empty text", { { "Bypass", "" } }, false },
        { "a block of bytes", { { "Bypass", someBytes } }, false },
        { "void", { { "Bypass", juce::var() } }, false },
        { "undefined", { { "Bypass", juce::var::undefined() } }, false },
        { "no Bypass", { { "Other", true } }, false },
        { "\"bypass\", another name", { { "bypass", true } }, false },
        { "true, then other properties", { { "Bypass", true }, { "Bypass2", false }, { "x", "Bypass" } }, true },
        { "true, then false", { { "Bypass", true }, { "Bypass", false } }, false },
        { "false, then true", { { "Bypass", false }, { "Other", false }, { "Bypass", true } }, true },
        { "true, then void", { { "Bypass", true }, { "Bypass", juce::var() } }, false },
        { "the text \"1\", then the int 1", { { "Bypass", "1" }, { "Bypass", 1 } }, true },
        // a later value replaces the stored one only when it is not equal to it with the same type;
        // doubles within DBL_EPSILON of each other are equal, so the first of them stays
        { "the double 0, then 1e-300", { { "Bypass", 0.0 }, { "Bypass", 1e-300 } }, false },
        { "the double 1e-300, then 0", { { "Bypass", 1e-300 }, { "Bypass", 0.0 } }, true },
        { "the double 1e-17, then 0", { { "Bypass", 1e-17 }, { "Bypass", 0.0 } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto privatePart = treeOfProperties (c.properties);

        // the table is what the framework's tree reads
        ASSERT_EQ (frameworksBypassOf (privatePart), c.bypassed);
        EXPECT_EQ (bypassReadFrom (session, privatePart, c.bypassed), c.bypassed);
    }
}

// The same comparison over many private parts drawn at random (the seed is fixed, so that a
// failure comes back): one to four properties, each of a name the walk must tell apart from
// "Bypass" or of that name, each of a value from values that sit at the edges of the framework's
// equality (doubles a DBL_EPSILON apart or less, NaN, -0, the same number in another type, texts
// that read as true or false).
TEST (StateTrailer, BypassOfRandomPlainPartsIsWhatTheFrameworksTreeReads)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();

    juce::MemoryBlock someBytes;
    someBytes.append ("\x01", 1);

    const char* const names[] = { "Bypass", "Bypass", "Bypass", "bypass", "Bypass ", "Other" };
    const juce::var values[] = { true, false, 0, 1, -1, (juce::int64) 0, (juce::int64) 1 << 40, 0.0, -0.0, 1e-300, -1e-300, 1e-17,
                                 2.2e-16, 0.5, 1.0, 1.0 + 2.2e-16, std::numeric_limits<double>::quiet_NaN(), "", "0", "1", "true",
                                 " yes ", someBytes, juce::var(), juce::var::undefined() };

    std::mt19937 random (20261217);

    for (int part = 0; part < 3000; ++part)
    {
        std::vector<std::pair<const char*, juce::var>> properties;
        const auto count = 1 + (int) (random() % 4);

        for (int i = 0; i < count; ++i)
            properties.emplace_back (names[random() % std::size (names)], values[random() % std::size (values)]);

        const auto privatePart = treeOfProperties (properties);
        const auto expected = frameworksBypassOf (privatePart);

        if (bypassReadFrom (session, privatePart, expected) != expected)
        {
            juce::String shown;

            for (const auto& [name, value] : properties)
                shown << name << "=" << value.toString() << " (" << (value.isDouble() ? "double" : value.isString() ? "text" : "other") << ") ";

            ADD_FAILURE() << "part " << part << ": " << shown << "reads " << (expected ? "on" : "off") << " in the framework's tree";
        }
    }
}

// Trailers one after another, each of 800 names no trailer before held, "Bypass" after them: the
// wrapper finds Bypass in each without handing a name to the plug-in's pool of names, so the memory
// stays where the first restore leaves it. (The framework's tree of the private part pooled every
// name until the pool was next garbage-collected, at most every 30 seconds: 500 such trailers grew
// the peak by 22 MB.)
TEST (StateTrailer, TrailersOfNewNamesLeaveNoNamesBehind)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    auto& bypass = parameterOf (session, "Bypass");
    constexpr int numTrailers = 500;
    constexpr int namesATrailer = 800;

    const auto restore = [&] (int trailer)
    {
        const auto on = trailer % 2 == 1;
        session.restoreState (hostStateOf (withTrailer ({}, privateTreeOfNames (trailer * namesATrailer, namesATrailer, on))));
        EXPECT_EQ (bypass.getValue() >= 0.5f, on) << "trailer " << trailer;
    };

    // the first, with what the hosting and the wrapper make once
    restore (0);

    const auto growth = peakMemory::growthDuring ([&]
    {
        for (int trailer = 1; trailer <= numTrailers; ++trailer)
            restore (trailer);
    });

    bypass.setValueNotifyingHost (0.0f);
    EXPECT_GT (levelOfANote (session), 0.001f);

    if (! growth)
        GTEST_SKIP() << "the system keeps no peak memory that can be reset";

    EXPECT_LT (*growth, (size_t) 4 << 20);
}
