// The component's state, as a host saves and restores it with a project: the module's own state
// comes back, the framework's Bypass is read from the last of its kind in a trailer of many names,
// and states from strangers (text expat refuses, nesting beyond the limit, trailers
// of the framework's whose size or private part the patched wrapper refuses, an attribute that the
// framework's value tree would take for a block of any size) change nothing and crash nothing.

#include "WinTest.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace Steinberg;

namespace
{
// A host's stream in memory.
class ByteStream : public HostObject<IBStream>
{
public:
    ByteStream() : HostObject (IBStream_iid) {}
    explicit ByteStream (std::string data) : HostObject (IBStream_iid), bytes (std::move (data)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = static_cast<int64> (bytes.size()) - position;
        const auto count = static_cast<int32> (std::max<int64> (0, std::min<int64> (numBytes, available)));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);
        if (bytes.size() < end)
            bytes.resize (end);
        std::memcpy (&bytes[static_cast<size_t> (position)], buffer, static_cast<size_t> (numBytes));
        position = static_cast<int64> (end);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64> (bytes.size());
        position = std::clamp<int64> (base + pos, 0, static_cast<int64> (bytes.size()));
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }

    std::string bytes;

private:
    int64 position = 0;
};

const std::string trailerIdentifier = "JUCEPrivateData";

std::string littleEndian (std::uint64_t value, int numBytes)
{
    std::string out;
    for (int i = 0; i < numBytes; ++i)
        out += static_cast<char> ((value >> (8 * i)) & 0xff);
    return out;
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// <e0/><e1/> ...: each element a name of its own
std::string elementsNamedApart (int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += "<e" + std::to_string (i) + "/>";

    return text;
}

// The framework's binary XML block around a text.
std::string xmlBlock (const std::string& text)
{
    return "VC2!" + littleEndian (text.size(), 4) + text + std::string (1, '\0');
}

// The module's own block, then the framework's trailer around a private part, with a size field.
std::string withTrailer (const std::string& block, const std::string& privatePart, std::uint64_t sizeField)
{
    return block + littleEndian (0, 8) + privatePart + littleEndian (sizeField, 8) + trailerIdentifier;
}

// A private tree in the framework's binary form nested `levels` deep: per level the type's name
// with its zero byte, no properties, one child.
std::string deepPrivateTree (int levels)
{
    return repeated (std::string ("a\0\0\x01\x01", 5), levels - 1) + std::string ("a\0\0\0", 4);
}

// The wrapper's private part: its type, the given properties (each a name and a var as the
// framework writes one) counted in two bytes, no children.
std::string privatePart (const std::string& properties, int numProperties)
{
    return trailerIdentifier + std::string (1, '\0') + "\x02" + littleEndian (static_cast<std::uint64_t> (numProperties), 2) + properties
         + std::string (1, '\0');
}

// A property "Bypass" of a bool, as the framework writes it: the name, a size of 1, the marker
// (2 true, 3 false).
std::string bypassProperty (bool on)
{
    return std::string ("Bypass\0\x01\x01", 9) + (on ? "\x02" : "\x03");
}

// 800 void properties of names of three characters, each its own, then Bypass off and on again:
// the framework's tree keeps on, a later value that is not equal to the one stored before it.
std::string privatePartOfNamesThenBypassOn()
{
    std::string properties;
    for (int i = 0; i < 800; ++i)
        properties += std::string { static_cast<char> (1 + i % 127), static_cast<char> (1 + i / 127), '\x01', '\0', '\0' };
    return privatePart (properties + bypassProperty (false) + bypassProperty (true), 802);
}

// The Bypass the wrapper wrote into a saved state's trailer: 1 on, 0 off, -1 none found.
int bypassSavedIn (const std::string& state)
{
    const std::string written ("Bypass\0\x01\x01", 9);
    const auto at = state.rfind (written);
    if (at == std::string::npos || at + written.size() >= state.size())
        return -1;
    const auto marker = state[at + written.size()];
    return marker == '\x02' ? 1 : marker == '\x03' ? 0 : -1;
}

std::string savedState (Vst::IComponent& component)
{
    ByteStream stream;
    return component.getState (&stream) == kResultOk ? stream.bytes : std::string();
}

void restore (Vst::IComponent& component, const std::string& state)
{
    ByteStream stream (state);
    component.setState (&stream);
}

// The module's own block inside its saved state (the trailer taken off), or nothing.
std::string ownBlockOf (const std::string& state)
{
    if (state.size() < 8 + 16 + trailerIdentifier.size() || state.compare (0, 4, "VC2!") != 0)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*> (state.data());
    const auto length = static_cast<size_t> (bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    return length + 9 <= state.size() ? state.substr (0, length + 9) : std::string();
}
} // namespace

void checkState (CheckLog& log, Vst::IComponent& component)
{
    const auto saved = savedState (component);
    const auto own = ownBlockOf (saved);
    log.expect (! own.empty(), "getState writes the module's block (" + std::to_string (saved.size()) + " bytes)");
    log.expect (saved.size() > trailerIdentifier.size() && saved.compare (saved.size() - trailerIdentifier.size(), std::string::npos, trailerIdentifier) == 0,
                "and the framework's trailer after it");

    // the same state under another preset name of the same length, restored and saved again
    const std::string name = "currentPresetName=\"Aurelium Thread\"";
    const std::string renamed = "currentPresetName=\"Wintest Restore\"";
    auto changed = saved;
    const auto at = changed.find (name);
    if (! log.expect (at != std::string::npos, "the saved state names the current preset \"Aurelium Thread\""))
        return;
    changed.replace (at, name.size(), renamed);
    restore (component, changed);
    const auto restored = savedState (component);
    log.expect (restored.find (renamed) != std::string::npos, "setState of it is read: the preset is called \"Wintest Restore\" now");

    const auto restoredBlock = ownBlockOf (restored);

    // Bypass read by the patched wrapper's walk of the private part, never a tree of the framework's
    const auto bypassState = [&] (const std::string& part)
    {
        restore (component, withTrailer (restoredBlock, part, part.size()));
        return savedState (component);
    };
    const auto bypassOn = bypassState (privatePartOfNamesThenBypassOn());
    log.expect (bypassSavedIn (bypassOn) == 1 && bypassOn.find (renamed) != std::string::npos,
                "setState of a trailer of 800 names, then Bypass off and on, turns Bypass on and restores the block");
    log.expect (bypassSavedIn (bypassState (privatePart (bypassProperty (false), 1))) == 0,
                "setState of the wrapper's own trailer with Bypass off turns it off");
    struct Hostile
    {
        const char* what;
        std::string state;
    };
    const Hostile hostile[] = {
        { "broken UTF-8 in a value", "VC2!" + littleEndian (12, 4) + "<a><a x=\"&\xbb\xbb" },
        { "65 levels of elements", xmlBlock ("<VessaneTirelParameters currentPresetName=\"Deep\">" + repeated ("<a>", 64) + repeated ("</a>", 64)
                                             + "</VessaneTirelParameters>") },
        { "a trailer whose size is larger than the state", withTrailer (restoredBlock, "", restored.size() * 2) },
        { "a trailer whose size wraps below zero", withTrailer (restoredBlock, "", ~std::uint64_t { 0 } - 15) },
        { "a private part nested 200,000 levels deep", withTrailer (restoredBlock, deepPrivateTree (200000), 200000ull * 5 - 1) },
        { "4,097 distinct names of elements", xmlBlock ("<VessaneTirelParameters currentPresetName=\"Deep\">" + elementsNamedApart (4095)
                                                     + "</VessaneTirelParameters>") },
        // 49 bytes the framework's value tree would decode as a block of 2^64-1 bytes, ending the
        // host; read as text, it is an unknown attribute. Last, so the note played next follows it.
        { "an attribute named base64:x of \"-1.\" (49 bytes)", xmlBlock ("<VessaneTirelParameters base64:x=\"-1.\"/>") },
    };

    for (const auto& h : hostile)
    {
        restore (component, h.state);
        const auto after = savedState (component);
        log.expect (after.find (renamed) != std::string::npos && after.find ("\"Deep\"") == std::string::npos,
                    std::string ("setState of ") + h.what + " returns and changes nothing");
    }
}
