#include "host/MidiFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>

namespace
{
// What an event of a track is, as far as ordering, timing and playing go.
enum class Kind : std::uint8_t
{
    noteOn,         // 0x9n with a velocity above 0
    noteOff,        // 0x8n, or 0x9n with velocity 0
    message,        // another channel message, or a whole sysex
    tempo,          // meta 0x51
    timeSignature,  // meta 0x58
    unplayed        // any other meta event, or a sysex packet that is not a whole sysex
};

struct TrackEvent
{
    std::int64_t tick;
    std::uint32_t offset;  // the bytes of a played event (noteOn, noteOff, message) in the file's byte store
    std::uint32_t size;
    std::uint32_t microsecondsPerQuarterNote;  // of a tempo event
    Kind kind;

    bool isPlayed() const { return kind == Kind::noteOn || kind == Kind::noteOff || kind == Kind::message; }
};

struct Refusal
{
    juce::String reason;
};

[[noreturn]] void refuse (const juce::String& reason) { throw Refusal { reason }; }

juce::String tooLarge (juce::int64 fileSize)
{
    return "the file holds " + juce::String (fileSize) + " bytes; a MIDI file may hold at most " + juce::String (maxMidiFileBytes);
}

juce::String hexByte (int byte) { return "0x" + juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase(); }

std::uint32_t bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
std::uint32_t littleEndian32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
bool isTag (const juce::uint8* p, const char* tag) { return std::memcmp (p, tag, 4) == 0; }

// The Standard MIDI File inside a RIFF "RMID" file: its "data" chunk. Only the RIFF's own bytes,
// as its size states them, are walked: a chunk starts within them and ends within them; what
// follows them is not read. A chunk of odd size has a pad byte after it, which is not part of the
// next chunk; one that ends the RIFF may lack it.
std::pair<const juce::uint8*, size_t> unwrapRiff (const juce::uint8* data, size_t size)
{
    if (size < 12 || ! isTag (data + 8, "RMID"))
        refuse ("a RIFF file that is not an RMID file");

    // compared before anything is added to it, so that no sum wraps, whatever size_t holds
    const auto riffSize = littleEndian32 (data + 4);

    if (riffSize < 4 || riffSize > size - 8)
        refuse ("a RIFF file whose size, " + juce::String (8 + (juce::int64) riffSize) + " bytes, does not fit its "
                + juce::String ((juce::int64) size) + " bytes and its form type");

    const auto riffEnd = 8 + (size_t) riffSize;

    // pos <= riffEnd throughout: each step stays within the RIFF, the pad byte only when it is there
    for (size_t pos = 12; riffEnd - pos >= 8;)
    {
        const auto chunkSize = (size_t) littleEndian32 (data + pos + 4);
        const auto room = riffEnd - pos - 8;

        if (chunkSize > room)
            refuse ("the RIFF chunk at byte " + juce::String ((juce::int64) pos) + " is cut off: it says "
                    + juce::String ((juce::int64) chunkSize) + " bytes, the RIFF holds " + juce::String ((juce::int64) room)
                    + " after its header");

        if (isTag (data + pos, "data"))
            return { data + pos + 8, chunkSize };

        pos += 8 + chunkSize + ((chunkSize & 1) != 0 && chunkSize < room ? 1 : 0);
    }

    refuse ("an RMID file without a \"data\" chunk within its RIFF size of " + juce::String ((juce::int64) riffEnd) + " bytes");
}

// The file's timing: ticks a quarter note, or SMPTE frames a second and ticks a frame.
struct Division
{
    int ticksPerQuarterNote = 0;  // 0 for SMPTE time
    int ticksPerSecond = 0;       // SMPTE time
};

class TrackReader
{
public:
    TrackReader (const juce::uint8* fileStart, const juce::uint8* trackStart, size_t trackSize, int trackNumber,
                 std::vector<juce::uint8>& byteStore)
        : file (fileStart), p (trackStart), end (trackStart + trackSize), track (trackNumber), bytes (byteStore)
    {
    }

    std::vector<TrackEvent> read()
    {
        std::vector<TrackEvent> events;

        while (p < end)
        {
            eventStart = p;
            tick += readNumber ("delta-time");

            if (p == end)
                fail ("a delta-time with no event after it at the track's end");

            const auto first = *p;

            if (first == 0xff)
                events.push_back (readMeta());
            else if (first == 0xf0 || first == 0xf7)
                events.push_back (readSysex());
            else if (first >= 0xf0)
                fail ("status byte " + hexByte (first) + " (a system common or real-time message) in a track");
            else
                events.push_back (readChannelMessage());
        }

        return events;
    }

private:
    [[noreturn]] void fail (const juce::String& what) const
    {
        refuse ("track " + juce::String (track) + ", tick " + juce::String (tick) + " (byte "
                + juce::String ((juce::int64) (eventStart - file)) + "): " + what);
    }

    // A variable-length number: seven bits a byte, at most four bytes.
    std::uint32_t readNumber (const char* what)
    {
        std::uint32_t value = 0;

        for (int i = 0; i < 4; ++i)
        {
            if (p == end)
                fail (juce::String (what) + " cut off by the track's end");

            const auto byte = *p++;
            value = (value << 7) | (byte & 0x7fu);

            if ((byte & 0x80) == 0)
                return value;
        }

        fail (juce::String (what) + ": a variable-length number longer than four bytes");
    }

    // The length of a meta event or sysex packet and the bytes it covers, within the track.
    const juce::uint8* readLengthAndData (const char* what, std::uint32_t& length)
    {
        length = readNumber (what);

        if (length > (size_t) (end - p))
            fail (juce::String (what) + " of " + juce::String (length) + " bytes cut off by the track's end");

        const auto* data = p;
        p += length;
        return data;
    }

    TrackEvent readMeta()
    {
        ++p;

        if (p == end)
            fail ("a meta event cut off by the track's end");

        const auto type = *p++;
        std::uint32_t length = 0;
        const auto* data = readLengthAndData ("a meta event", length);

        if (type == 0x51)
        {
            if (length != 3)
                fail ("a tempo event of " + juce::String (length) + " data bytes (a tempo has three)");

            const auto micros = ((std::uint32_t) data[0] << 16) | ((std::uint32_t) data[1] << 8) | data[2];
            return { tick, 0, 0, micros, Kind::tempo };
        }

        return { tick, 0, 0, 0, type == 0x58 ? Kind::timeSignature : Kind::unplayed };
    }

    TrackEvent readSysex()
    {
        const auto status = *p++;
        std::uint32_t length = 0;
        const auto* data = readLengthAndData ("a sysex packet", length);

        // played only when whole: 0xF0, data bytes, 0xF7, within what a block's buffer holds
        const auto isWhole = status == 0xf0 && length > 0 && data[length - 1] == 0xf7 && length + 1 <= MidiPerformance::maxMessageBytes
                             && std::all_of (data, data + length - 1, [] (auto byte) { return byte < 0x80; });

        if (! isWhole)
            return { tick, 0, 0, 0, Kind::unplayed };

        const auto offset = store (&status, 1);
        store (data, length);
        return { tick, offset, length + 1, 0, Kind::message };
    }

    // Running status as the framework reads it: the last channel status of the track, kept across
    // meta events and sysex.
    TrackEvent readChannelMessage()
    {
        if (*p >= 0x80)
            runningStatus = *p++;
        else if (runningStatus == 0)
            fail ("data byte " + hexByte (*p) + " with no status byte before it");

        const auto status = runningStatus;
        const auto numDataBytes = (status & 0xe0) == 0xc0 ? 1u : 2u;  // program change and channel pressure: one

        if ((size_t) (end - p) < numDataBytes)
            fail ("a channel message " + hexByte (status) + " cut off by the track's end");

        for (std::uint32_t i = 0; i < numDataBytes; ++i)
            if (p[i] >= 0x80)
                fail ("a channel message " + hexByte (status) + " whose data byte " + hexByte (p[i]) + " is a status byte");

        auto kind = Kind::message;

        if ((status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && p[1] == 0))
            kind = Kind::noteOff;
        else if ((status & 0xf0) == 0x90)
            kind = Kind::noteOn;

        const auto offset = store (&status, 1);
        store (p, numDataBytes);
        p += numDataBytes;
        return { tick, offset, numDataBytes + 1, 0, kind };
    }

    std::uint32_t store (const juce::uint8* data, size_t size)
    {
        const auto offset = (std::uint32_t) bytes.size();
        bytes.insert (bytes.end(), data, data + size);
        return offset;
    }

    const juce::uint8* file;
    const juce::uint8* p;
    const juce::uint8* end;
    const juce::uint8* eventStart = nullptr;
    int track;
    std::vector<juce::uint8>& bytes;
    std::int64_t tick = 0;
    juce::uint8 runningStatus = 0;
};

// The order of a track's events. By tick, and at one tick in file order, with one exception,
// decided for each key (channel and note) by that key's own events alone: where the key was
// sounding before the tick and the tick's first note-off of the key comes after the tick's first
// note-on of the key, that note-off goes just before that note-on. That is a note struck again
// where the file ends it, its note-off written after the new note-on: the note-off ends the note
// that was sounding, and the new one sounds until its own note-off. Any other note-off stays where
// the file has it, so a note whose note-on and note-off share a tick, on a key that was silent,
// ends there. Then, as the framework reads with its matching note-offs, a note-off goes before
// each note-on of a key whose last note-on has had no note-off yet.
//
// The order of two events thus depends on nothing but their own keys' events: other keys, other
// channels, controllers and meta events at the tick never change it. (The framework puts every
// note-off of a tick before its note-ons, with std::stable_sort and a comparison that is no strict
// weak order once another event shares the tick, so that its order there is undefined and changes
// with unrelated events; and it moves the note-off of a note that starts and ends at one tick
// before the note-on, so that the note sounds on.)
//
// One TrackOrder orders the tracks of a file in turn, each from silence.
class TrackOrder
{
public:
    void order (std::vector<TrackEvent>& events, std::vector<juce::uint8>& bytes)
    {
        std::stable_sort (events.begin(), events.end(), [] (const TrackEvent& a, const TrackEvent& b) { return a.tick < b.tick; });

        std::vector<TrackEvent> ordered;
        ordered.reserve (events.size());

        auto append = [&] (const TrackEvent& event)
        {
            if (isNote (event))
            {
                const auto key = keyOf (event, bytes);

                if (event.kind == Kind::noteOn && sounding[key])
                {
                    const juce::uint8 noteOff[] = { (juce::uint8) (0x80 | (key >> 7)), (juce::uint8) (key & 0x7f), 0 };
                    ordered.push_back ({ event.tick, (std::uint32_t) bytes.size(), 3, 0, Kind::noteOff });
                    bytes.insert (bytes.end(), noteOff, noteOff + 3);
                }

                sounding[key] = event.kind == Kind::noteOn;
            }

            ordered.push_back (event);
        };

        for (size_t begin = 0; begin < events.size(); ++tickNumber)
        {
            auto end = begin + 1;

            while (end < events.size() && events[end].tick == events[begin].tick)
                ++end;

            // which note-off of each key moves, with `sounding` as it was before the tick
            for (auto i = begin; i < end; ++i)
            {
                if (! isNote (events[i]))
                    continue;

                const auto key = keyOf (events[i], bytes);
                auto& atTick = keys[key];

                if (atTick.tick != tickNumber)
                    atTick = { tickNumber, none, none, false };

                if (events[i].kind == Kind::noteOn)
                {
                    if (atTick.firstNoteOn == none)
                        atTick.firstNoteOn = i;
                }
                else
                {
                    if (! atTick.hadNoteOff && atTick.firstNoteOn != none && sounding[key])
                        atTick.movedNoteOff = i;

                    atTick.hadNoteOff = true;
                }
            }

            for (auto i = begin; i < end; ++i)
            {
                if (isNote (events[i]))
                {
                    const auto& atTick = keys[keyOf (events[i], bytes)];

                    if (i == atTick.movedNoteOff)
                        continue;

                    if (i == atTick.firstNoteOn && atTick.movedNoteOff != none)
                        append (events[atTick.movedNoteOff]);
                }

                append (events[i]);
            }

            begin = end;
        }

        // the next track starts with every key silent: only the keys this one played are reset
        for (const auto& event : ordered)
            if (isNote (event))
                sounding[keyOf (event, bytes)] = false;

        events = std::move (ordered);
    }

private:
    static constexpr auto none = std::numeric_limits<size_t>::max();
    static constexpr size_t numKeys = 16 * 128;

    static bool isNote (const TrackEvent& event) { return event.kind == Kind::noteOn || event.kind == Kind::noteOff; }

    static size_t keyOf (const TrackEvent& event, const std::vector<juce::uint8>& bytes)
    {
        return (size_t) ((bytes[event.offset] & 0x0f) * 128 + bytes[event.offset + 1]);
    }

    // what the tick in hand holds of a key, valid where `tick` is that tick's number (counted over
    // all tracks): the index of its first note-on, and of the note-off that goes before it
    struct KeyAtTick
    {
        size_t tick = none;
        size_t firstNoteOn = none;
        size_t movedNoteOff = none;
        bool hadNoteOff = false;
    };

    std::vector<KeyAtTick> keys = std::vector<KeyAtTick> (numKeys);
    std::vector<bool> sounding = std::vector<bool> (numKeys, false);  // whose last note-on has had no note-off yet
    size_t tickNumber = 0;
};

// Ticks to seconds as juce::MidiFile::convertTimestampTicksToSeconds computes them, with the same
// operations in the same order, so that each time is the same to the bit. The framework walks its
// tempo map (the tempo and time-signature events of all tracks, by tick) from the start for every
// event; here the state that walk reaches after each tick of the map is kept, and each event looks
// up the last one before its tick.
class TickConverter
{
public:
    TickConverter (const std::vector<std::vector<TrackEvent>>& tracks, Division d)
        : division (d), tickLength (d.ticksPerQuarterNote > 0 ? 1.0 / d.ticksPerQuarterNote : 0.0)
    {
        if (division.ticksPerQuarterNote == 0)
            return;

        // the map's order: the tempo events of every track in turn, then the time signatures, each
        // added after those at the same tick
        std::vector<const TrackEvent*> map;

        for (auto kind : { Kind::tempo, Kind::timeSignature })
            for (const auto& track : tracks)
                for (const auto& event : track)
                    if (event.kind == kind)
                        map.push_back (&event);

        std::stable_sort (map.begin(), map.end(), [] (const TrackEvent* a, const TrackEvent* b) { return a->tick < b->tick; });

        // before the map's first tick: the framework's start
        steps.push_back ({ std::numeric_limits<std::int64_t>::min(), 0.0, 0.0, 0.5 * tickLength });
        double lastTime = 0, correctedTime = 0;
        auto secondsPerTick = steps.front().secondsPerTick;

        for (size_t i = 0; i < map.size();)
        {
            const auto tick = map[i]->tick;
            const auto eventTime = (double) tick;
            correctedTime += (eventTime - lastTime) * secondsPerTick;
            lastTime = eventTime;

            // the last tempo at this tick holds from here
            for (; i < map.size() && map[i]->tick == tick; ++i)
                if (map[i]->kind == Kind::tempo)
                    secondsPerTick = tickLength * (map[i]->microsecondsPerQuarterNote / 1000000.0);

            steps.push_back ({ tick, lastTime, correctedTime, secondsPerTick });
        }
    }

    double seconds (std::int64_t tick) const
    {
        const auto time = (double) tick;

        if (division.ticksPerQuarterNote == 0)
            return time / division.ticksPerSecond;

        // the state after the last tick of the map before this one
        const auto& step = *(std::partition_point (steps.begin(), steps.end(), [tick] (const Step& s) { return s.tick < tick; }) - 1);
        return step.correctedTime + (time - step.lastTime) * step.secondsPerTick;
    }

private:
    struct Step
    {
        std::int64_t tick;
        double lastTime, correctedTime, secondsPerTick;
    };

    Division division;
    double tickLength;
    std::vector<Step> steps;
};

Division readDivision (std::uint16_t value)
{
    if ((value & 0x8000) == 0)
    {
        if (value == 0)
            refuse ("a division of 0 ticks a quarter note: the file defines no time");

        return { value, 0 };
    }

    const auto frames = -(int) (std::int8_t) (value >> 8);
    const auto ticksPerFrame = value & 0xff;

    if (frames != 24 && frames != 25 && frames != 29 && frames != 30)
        refuse ("SMPTE time of " + juce::String (frames) + " frames a second (24, 25, 29 or 30 are defined): the file defines no time");

    if (ticksPerFrame == 0)
        refuse ("SMPTE time with 0 ticks a frame: the file defines no time");

    return { 0, frames * ticksPerFrame };
}

MidiPerformance readStandardMidiFile (const juce::uint8* const file, const size_t fileSize)
{
    if ((juce::int64) fileSize > maxMidiFileBytes)
        refuse (tooLarge ((juce::int64) fileSize));

    const juce::uint8* data = file;
    size_t size = fileSize;

    if (size >= 4 && isTag (data, "RIFF"))
        std::tie (data, size) = unwrapRiff (data, size);

    if (size < 14 || ! isTag (data, "MThd"))
        refuse ("not a Standard MIDI File: no \"MThd\" header of 14 bytes or more at its start");

    const auto headerSize = (size_t) bigEndian32 (data + 4);

    if (headerSize < 6 || headerSize > size - 8)
        refuse ("a header of " + juce::String ((juce::int64) headerSize) + " bytes (at least 6, within the file)");

    const auto format = juce::ByteOrder::bigEndianShort (data + 8);
    const auto numTracks = juce::ByteOrder::bigEndianShort (data + 10);
    const auto division = readDivision (juce::ByteOrder::bigEndianShort (data + 12));

    if (format > 2)
        refuse ("format " + juce::String (format) + " (formats 0, 1 and 2 are defined)");

    if (format == 0 && numTracks != 1)
        refuse ("a format 0 file with " + juce::String (numTracks) + " tracks (it has one)");

    std::vector<juce::uint8> bytes;
    std::vector<std::vector<TrackEvent>> tracks;
    TrackOrder trackOrder;

    for (size_t pos = 8 + headerSize; pos < size;)
    {
        const auto at = " at byte " + juce::String ((juce::int64) (data + pos - file));

        if (size - pos < 8)
            refuse ("a chunk header cut off by the file's end" + at);

        const auto chunkSize = (size_t) bigEndian32 (data + pos + 4);

        if (chunkSize > size - pos - 8)
            refuse ((isTag (data + pos, "MTrk") ? "track " + juce::String (tracks.size() + 1) : juce::String ("a chunk"))
                    + at + " cut off: it says " + juce::String ((juce::int64) chunkSize) + " bytes, the file holds "
                    + juce::String ((juce::int64) (size - pos - 8)) + " after its header");

        if (isTag (data + pos, "MTrk"))
        {
            tracks.push_back (TrackReader (file, data + pos + 8, chunkSize, (int) tracks.size() + 1, bytes).read());
            trackOrder.order (tracks.back(), bytes);
        }

        pos += 8 + chunkSize;
    }

    if (tracks.size() != numTracks)
        refuse ("the header says " + juce::String (numTracks) + " tracks and the file holds " + juce::String (tracks.size()));

    // every track's events by time, then, as the framework's sequence sorts them (stably, by
    // seconds), track after track at the same time
    const TickConverter converter (tracks, division);
    MidiPerformance performance;

    for (const auto& track : tracks)
    {
        for (const auto& event : track)
        {
            const auto seconds = converter.seconds (event.tick);

            if (! (std::isfinite (seconds) && seconds >= 0.0))
                refuse ("tick " + juce::String (event.tick) + " has no time in seconds");

            performance.endSeconds = std::max (performance.endSeconds, seconds);

            if (event.isPlayed())
                performance.messages.push_back ({ seconds, event.offset, event.size });
        }
    }

    std::stable_sort (performance.messages.begin(), performance.messages.end(),
                      [] (const MidiPerformance::Message& a, const MidiPerformance::Message& b) { return a.seconds < b.seconds; });
    performance.bytes = std::move (bytes);
    return performance;
}
} // namespace

MidiFileRead readMidiFile (const void* data, size_t sizeInBytes)
{
    try
    {
        return { readStandardMidiFile (static_cast<const juce::uint8*> (data), sizeInBytes), {} };
    }
    catch (const Refusal& refusal)
    {
        return { std::nullopt, refusal.reason };
    }
}
