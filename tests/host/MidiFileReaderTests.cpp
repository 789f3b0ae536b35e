#include "MalformedMidiFiles.h"

#include "host/HostSession.h"
#include "host/MidiFileReader.h"
#include "host/SystemPath.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

// The command-line host's reader of MIDI files: what it refuses, and that the files the framework's
// reader reads give the same messages at the same samples as the framework's path (juce::MidiFile,
// its tick-to-second conversion and a sequence of all tracks, scheduled block by block with
// MidiBuffer::addEvent), which the tool used before, wherever the framework's order at one tick is
// defined and keeps each note to its own note-off; the order at one tick is tested on its own.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// What a render hands the plug-in: each message at its sample from the render's start.
using Schedule = std::vector<std::pair<juce::int64, std::vector<juce::uint8>>>;

void appendBlock (const juce::MidiBuffer& block, int start, Schedule& schedule)
{
    for (const auto metadata : block)
        schedule.push_back ({ start + metadata.samplePosition, { metadata.data, metadata.data + metadata.numBytes } });
}

int totalSamples (double endSeconds) { return (int) std::ceil ((juce::jmax (0.0, endSeconds) + 0.5) * sampleRate); }

// The tool's path before: every non-meta message added to its block's buffer by addEvent.
Schedule frameworkSchedule (const juce::MidiMessageSequence& sequence)
{
    Schedule schedule;
    juce::MidiBuffer midi;
    int next = 0;

    for (int start = 0, total = totalSamples (sequence.getEndTime()); start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        midi.clear();

        for (; next < sequence.getNumEvents(); ++next)
        {
            const auto& message = sequence.getEventPointer (next)->message;
            const auto position = (int) std::llround (message.getTimeStamp() * sampleRate);

            if (position >= start + n)
                break;

            if (! message.isMetaEvent())
                midi.addEvent (message, juce::jmax (0, position - start));
        }

        appendBlock (midi, start, schedule);
    }

    return schedule;
}

Schedule scheduleOf (const MidiPerformance& performance)
{
    Schedule schedule;
    juce::MidiBuffer midi;
    MidiBlockScheduler scheduler (performance, sampleRate);

    for (int start = 0, total = totalSamples (performance.endSeconds); start < total;)
    {
        const auto length = scheduler.fillBlock (midi, start, juce::jmin (blockSize, total - start));
        appendBlock (midi, start, schedule);
        start += length;
    }

    return schedule;
}

// The framework's reading of a file: the tracks in seconds, merged into one sorted sequence.
juce::MidiMessageSequence frameworkSequence (const juce::MemoryBlock& file)
{
    juce::MidiFile midiFile;
    juce::MemoryInputStream in (file, false);

    if (! midiFile.readFrom (in))
        throw std::runtime_error ("the framework does not read the file");

    midiFile.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence sequence;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        sequence.addSequence (*midiFile.getTrack (t), 0.0);

    sequence.sort();
    return sequence;
}

// A header's time format of SMPTE time: the frames a second, negated, in its high byte and the
// ticks a frame in its low byte (built without shifting a negative number).
short smpteTimeFormat (int framesPerSecond, int ticksPerFrame)
{
    return (short) (-framesPerSecond * 256 + ticksPerFrame);
}

juce::MemoryBlock written (const std::vector<juce::MidiMessageSequence>& tracks, int format, short timeFormat = 480)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (const auto& track : tracks)
        file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out, format);

    // the header's time format as given, in its place after "MThd", its size, the format and the
    // count of tracks (the framework's setter of SMPTE time shifts a negative number)
    auto bytes = out.getMemoryBlock();
    const auto division = static_cast<juce::uint16> (timeFormat);
    bytes[12] = static_cast<char> (division >> 8);
    bytes[13] = static_cast<char> (division & 0xff);
    return bytes;
}

juce::MidiMessage at (juce::MidiMessage message, double tick) { return { message, tick }; }

juce::MidiMessageSequence trackOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiMessageSequence track;

    for (const auto& m : messages)
        track.addEvent (m);

    return track;
}

juce::MidiMessage tempo (int microseconds) { return juce::MidiMessage::tempoMetaEvent (microseconds); }

// Four tracks of random events with seeded times: tempo changes (odd tempos, several at one tick,
// in two tracks), time signatures between them, notes that overlap and repeat, note-offs and
// note-ons and other messages at the same ticks, controllers, pitch bend, channel and key
// pressure, program changes and sysex. At each tick of a track the note-offs come first, then
// the rest in random order: the order the framework's reading keeps as it is, and so does the
// reader's.
std::vector<juce::MidiMessageSequence> randomTracks (juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<juce::MidiMessageSequence> tracks (4);

    for (int i = 0; i < 3000; ++i)
    {
        const auto tick = (double) (random.nextInt (2000) * 7);
        auto& track = tracks[(size_t) random.nextInt (4)];
        const auto channel = 1 + random.nextInt (3);
        const auto note = 60 + random.nextInt (6);
        const auto value = random.nextInt (128);

        switch (random.nextInt (12))
        {
            case 0: track.addEvent (at (tempo (100000 + random.nextInt (900001)), tick)); break;
            case 1: track.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (3, 8), tick)); break;
            case 2: track.addEvent (at (juce::MidiMessage::controllerEvent (channel, random.nextInt (120), value), tick)); break;
            case 3: track.addEvent (at (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), tick)); break;
            case 4: track.addEvent (at (juce::MidiMessage::channelPressureChange (channel, value), tick)); break;
            case 5: track.addEvent (at (juce::MidiMessage::aftertouchChange (channel, note, value), tick)); break;
            case 6: track.addEvent (at (juce::MidiMessage::programChange (channel, value), tick)); break;
            case 7: { const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x09, (juce::uint8) value }; track.addEvent (at (juce::MidiMessage::createSysExMessage (sysex, 4), tick)); break; }
            case 8: track.addEvent (at (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0), tick)); break;
            case 9: track.addEvent (at (juce::MidiMessage::noteOff (channel, note), tick)); break;
            default: track.addEvent (at (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + value % 127)), tick)); break;
        }
    }

    for (auto& track : tracks)
    {
        std::vector<juce::MidiMessage> events;

        for (const auto* event : track)
            events.push_back (event->message);

        std::stable_sort (events.begin(), events.end(), [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
        {
            return a.getTimeStamp() < b.getTimeStamp() || (a.getTimeStamp() == b.getTimeStamp() && a.isNoteOff() && ! b.isNoteOff());
        });

        track.clear();

        for (const auto& event : events)
            track.addEvent (event);
    }

    return tracks;
}

// The reader's performance of a file matches the framework's reading of `reference` (the same
// file, or one the framework reads that holds the same): the messages, their seconds to the bit,
// the end, and what each block gets.
void expectAsTheFramework (const juce::MemoryBlock& file, const juce::MemoryBlock& reference, const char* what)
{
    const auto read = readMidiFile (file.getData(), file.getSize());
    ASSERT_TRUE (read.performance.has_value()) << what << ": " << read.error;
    const auto& performance = *read.performance;

    const auto sequence = frameworkSequence (reference);
    const auto expected = MidiPerformance::of (sequence);
    ASSERT_GT (expected.messages.size(), 0u) << what;

    EXPECT_EQ (performance.endSeconds, sequence.getEndTime()) << what;
    ASSERT_EQ (performance.messages.size(), expected.messages.size()) << what;

    for (size_t i = 0; i < expected.messages.size(); ++i)
    {
        const auto& m = performance.messages[i];
        const auto& e = expected.messages[i];
        ASSERT_EQ (m.seconds, e.seconds) << what << ", message " << i;
        ASSERT_EQ (m.size, e.size) << what << ", message " << i;
        ASSERT_EQ (std::memcmp (&performance.bytes[m.offset], &expected.bytes[e.offset], m.size), 0) << what << ", message " << i;
    }

    const auto schedule = scheduleOf (performance);
    EXPECT_EQ (schedule, frameworkSchedule (sequence)) << what;
    EXPECT_EQ (schedule.size(), expected.messages.size()) << what << ": the render takes every message";
}

// `file` with its header made `extra` bytes longer, and with a chunk of another type before its
// first track.
juce::MemoryBlock withLongerHeaderAndAnAlienChunk (const juce::MemoryBlock& file, int extra)
{
    juce::MemoryOutputStream out;
    const auto* bytes = static_cast<const char*> (file.getData());
    out.write (bytes, 4);
    out.writeIntBigEndian (6 + extra);
    out.write (bytes + 8, 6);

    for (int i = 0; i < extra; ++i)
        out.writeByte ((char) 0xa5);

    out.write ("XFIH", 4);
    out.writeIntBigEndian (3);
    out.write ("\xff\x2f\x00", 3);
    out.write (bytes + 14, file.getSize() - 14);
    return out.getMemoryBlock();
}

juce::MemoryBlock asRmid (const juce::MemoryBlock& file)
{
    juce::MemoryOutputStream out;
    const auto dataSize = (int) file.getSize();
    const auto padded = dataSize + (dataSize & 1);
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + padded + 8 + 4);
    out.write ("RMID", 4);
    out.write ("data", 4);
    out.writeInt (dataSize);
    out << file;

    if (dataSize & 1)
        out.writeByte (0);

    out.write ("INFO", 4);  // a chunk after the data
    out.writeInt (4);
    out.writeInt (0);
    return out.getMemoryBlock();
}
// A format 0 file of one track (formatZeroFile): the events, their bytes in hex, at their ticks.
juce::MemoryBlock trackFile (const std::vector<std::pair<int, juce::String>>& events)
{
    std::vector<std::pair<int, std::vector<juce::uint8>>> messages;

    for (const auto& [at, hex] : events)
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);
        messages.push_back ({ at, { bytes.begin(), bytes.end() } });
    }

    return formatZeroFile (messages);
}

// The messages a performance plays, in order: each at its seconds, in hex.
std::vector<std::pair<double, juce::String>> playedBy (const MidiPerformance& performance)
{
    std::vector<std::pair<double, juce::String>> played;

    for (const auto& m : performance.messages)
        played.push_back ({ m.seconds, juce::String::toHexString (performance.bytes.data() + m.offset, (int) m.size, 0) });

    return played;
}
} // namespace

TEST (MidiFileReader, RefusesMalformedFilesNamingTheFault)
{
    for (const auto& file : malformedMidiFiles())
    {
        const auto bytes = bytesOfHex (file.hex);
        const auto read = readMidiFile (bytes.getData(), bytes.getSize());
        EXPECT_FALSE (read.performance.has_value()) << file.name;

        for (const auto* name : file.reasonNames)
            EXPECT_TRUE (read.error.contains (name)) << file.name << ": " << read.error << " does not name " << name;
    }

    // a file over the limit, before it is read
    juce::MemoryBlock large (maxMidiFileBytes + 1, true);
    EXPECT_TRUE (readMidiFile (large.getData(), large.getSize()).error.contains (juce::String (maxMidiFileBytes)));
}

TEST (MidiFileReader, ReadsWhatTheFrameworkReadsAsItDid)
{
    using M = juce::MidiMessage;

    // running status (the framework's writer uses it), controllers, pitch bend, channel and key
    // pressure, a program change, a sysex; a sounding note struck again at the tick of its
    // note-off, written before it, a note-on of velocity 0, a note-on of a key already sounding
    // (the framework adds its note-off)
    const juce::uint8 sysex[] = { 0x41, 0x10, 0x42, 0x12 };
    const auto messages = trackOf ({ at (M::noteOn (1, 60, (juce::uint8) 90), 0), at (M::noteOn (1, 64, (juce::uint8) 80), 0),
                                     at (M::controllerEvent (1, 1, 64), 120), at (M::pitchWheel (1, 9000), 240),
                                     at (M::channelPressureChange (1, 50), 240), at (M::aftertouchChange (1, 60, 30), 300),
                                     at (M::programChange (2, 5), 360), at (M::createSysExMessage (sysex, 4), 400),
                                     at (M::noteOn (1, 60, (juce::uint8) 70), 480), at (M::noteOff (1, 60), 480),
                                     at (M::noteOn (1, 67, (juce::uint8) 70), 480),
                                     at (M::noteOn (1, 64, (juce::uint8) 0), 600), at (M::noteOn (1, 67, (juce::uint8) 100), 720),
                                     at (M::noteOff (1, 67), 960) });

    // a tempo map in track 0 of a format 1 file, with a time signature between the changes, and
    // notes in two tracks at the same ticks
    const auto tempoMap = trackOf ({ at (tempo (500000), 0), at (M::timeSignatureMetaEvent (3, 4), 100),
                                     at (tempo (333333), 241), at (tempo (712345), 479), at (tempo (600000), 479) });
    const auto notes = trackOf ({ at (M::noteOn (1, 48, (juce::uint8) 90), 0), at (M::noteOff (1, 48), 479),
                                  at (M::noteOn (1, 50, (juce::uint8) 90), 500), at (M::noteOff (1, 50), 1000) });
    const auto moreNotes = trackOf ({ at (M::noteOn (2, 72, (juce::uint8) 90), 241), at (M::noteOff (2, 72), 479) });

    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "format 0", written ({ messages }, 0) },
        { "format 1 with a tempo map", written ({ tempoMap, notes, moreNotes }, 1) },
        { "format 2", written ({ notes, tempoMap, moreNotes }, 2) },
        { "SMPTE 25 fps", written ({ messages, notes }, 1, smpteTimeFormat (25, 40)) },
        { "SMPTE 29 fps", written ({ notes }, 0, smpteTimeFormat (29, 80)) },
        { "random events in four tracks", written (randomTracks (1), 1) },
        { "random events in four tracks, again", written (randomTracks (2), 1) },
    };

    for (const auto& [what, file] : files)
    {
        expectAsTheFramework (file, file, what);

        // the framework reads neither a longer header nor a chunk of another type, which the format allows
        expectAsTheFramework (withLongerHeaderAndAnAlienChunk (file, 4), file, what);
        expectAsTheFramework (asRmid (file), file, what);
    }

    // the tool's built-in phrase goes to the plug-in as before
    const auto demo = HostSession::demoPhrase();
    EXPECT_EQ (scheduleOf (MidiPerformance::of (demo)), frameworkSchedule (demo));

    // without an end-of-track event
    const auto noEnd = bytesOfHex ("4d546864 00000006 0000 0001 01e0 | 4d54726b 0000000b 00 903c64 8360 3c00 00 3e40");
    expectAsTheFramework (noEnd, noEnd, "no end of track");
}

TEST (MidiFileReader, AFileIsReadOnlyWhenItIsRegularAndWithinTheLimit)
{
    ScratchFolder scratch { "vessane-midi-reader" };
    ASSERT_TRUE (scratch.isValid());

    const auto file = scratch.getChildFile ("a.mid");
    const auto notes = written ({ trackOf ({ at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0),
                                             at (juce::MidiMessage::noteOff (1, 60), 480) }) }, 0);
    ASSERT_TRUE (file.replaceWithData (notes.getData(), notes.getSize()));

    // as the command-line host reads one: its bytes within the limit, then the MIDI in them
    const auto readMidiFileAt = [] (const juce::File& at) -> MidiFileRead
    {
        const auto bytes = systemPath::readRegularFile (at.getFullPathName().toStdString(), maxMidiFileBytes, "a MIDI file");

        if (! bytes.bytes)
            return { std::nullopt, bytes.refusal };

        return readMidiFile (bytes.bytes->getData(), bytes.bytes->getSize());
    };

    const auto read = readMidiFileAt (file);
    ASSERT_TRUE (read.performance.has_value()) << read.error;
    EXPECT_EQ (read.performance->endSeconds, 0.5);

    const auto folder = readMidiFileAt (scratch.get());
    EXPECT_FALSE (folder.performance.has_value());
    EXPECT_EQ (folder.error, "it is a folder, not a regular file");

    // a file over the limit is refused by its size: its bytes are never read
    const auto large = scratch.getChildFile ("large.mid");
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.write (notes.getData(), notes.getSize()));
        ASSERT_TRUE (out.writeRepeatedByte (0, (size_t) maxMidiFileBytes + 1 - notes.getSize()));
    }
    const auto refused = readMidiFileAt (large);
    EXPECT_FALSE (refused.performance.has_value());
    EXPECT_TRUE (refused.error.contains ("4194305 bytes") && refused.error.contains ("4194304")) << refused.error;
}

TEST (MidiFileReader, ReadsTheDataChunkWithinTheRiffOfAnyShape)
{
    const auto bare = bytesOfHex (smfOf35BytesHex);
    const auto expected = readMidiFile (bare.getData(), bare.getSize());
    ASSERT_TRUE (expected.performance.has_value()) << expected.error;
    ASSERT_EQ (expected.performance->messages.size(), 2u);

    for (const auto& file : riffWrappedMidiFiles())
    {
        const auto bytes = bytesOfHex (file.hex);
        const auto read = readMidiFile (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (read.performance.has_value()) << file.name << ": " << read.error;
        EXPECT_EQ (playedBy (*read.performance), playedBy (*expected.performance)) << file.name;
        EXPECT_EQ (read.performance->endSeconds, expected.performance->endSeconds) << file.name;
    }
}

// Key 60 on channel 1 is the key of each case; a note-on of velocity 0x50 strikes it again. The
// events of the tick are read after the ones before it, at tick 0.
TEST (MidiFileReader, OrdersEventsAtOneTickByEachKeysOwnEvents)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> before, atTick, played;  // `played`: what the tick plays, in order
    };

    const Case cases[] {
        // a note of no length ends where it starts, whatever else is at its tick
        { "a note of no length on a silent key", {}, { "903c64", "803c00" }, { "903c64", "803c00" } },
        { "the same with controllers before it and between", {}, { "b00140", "903c64", "b00141", "803c00" },
          { "b00140", "903c64", "b00141", "803c00" } },
        { "the same with another key, another channel, a meta event and a sysex between", {},
          { "903c64", "903e64", "913c64", "ff0100", "f0037e7ff7", "803c00" }, { "903c64", "903e64", "913c64", "f07e7ff7", "803c00" } },
        { "the same with another key struck again around it", { "903e64" }, { "903e50", "903c64", "803e00", "803c00" },
          { "803e00", "903e50", "903c64", "803c00" } },
        { "a note of no length on another channel, the key sounding on the first", { "903c64" }, { "913c64", "813c00" },
          { "913c64", "813c00" } },
        { "a note-off of a silent key before its note-on", {}, { "803c00", "903c64" }, { "803c00", "903c64" } },

        // a sounding note struck again where the file ends it: the note-off ends the old note
        { "a sounding note struck again, its note-off after the new note-on", { "903c64" }, { "903c50", "803c00" }, { "803c00", "903c50" } },
        { "the same with controllers, other keys and a meta event between", { "903c64", "903e64" },
          { "b00140", "903c50", "803e00", "ff0100", "b00141", "803c00" }, { "b00140", "803c00", "903c50", "803e00", "b00141" } },
        { "the same with a note-on of velocity 0 for the note-off", { "903c64" }, { "903c50", "903c00" }, { "903c00", "903c50" } },
        { "the same, the new note ended at the tick too", { "903c64" }, { "903c50", "803c00", "803c00" }, { "803c00", "903c50", "803c00" } },
        { "a sounding note struck again, its note-off first", { "903c64" }, { "803c00", "b00140", "903c50" }, { "803c00", "b00140", "903c50" } },
        { "a sounding note struck again without a note-off: one is added", { "903c64" }, { "b00140", "903c50" },
          { "b00140", "803c00", "903c50" } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<int, juce::String>> events;

        for (const auto* e : c.before)
            events.push_back ({ 0, e });

        for (const auto* e : c.atTick)
            events.push_back ({ 24, e });

        const auto file = trackFile (events);
        const auto read = readMidiFile (file.getData(), file.getSize());
        ASSERT_TRUE (read.performance.has_value()) << c.what << ": " << read.error;

        const auto played = playedBy (*read.performance);
        ASSERT_EQ (played.size(), c.before.size() + c.played.size()) << c.what;
        std::vector<juce::String> atTick;

        for (auto i = c.before.size(); i < played.size(); ++i)
        {
            EXPECT_EQ (played[i].first, played.back().first) << c.what;
            atTick.push_back (played[i].second);
        }

        EXPECT_EQ (atTick, std::vector<juce::String> (c.played.begin(), c.played.end())) << c.what;
        EXPECT_GT (played.back().first, 0.0) << c.what;
    }
}

TEST (MidiFileReader, UnrelatedEventsNeverChangeTheOrderOfAKeysEvents)
{
    // notes of keys 60 and 61 on channel 1, several at a tick in any order, struck again and of
    // no length; then the same file with other keys, channels, controllers, pitch bend, meta
    // events and sysex among them
    const char* notes[] = { "903c64", "803c00", "903c00", "903d50", "803d00" };
    const char* unrelated[] = { "b00140", "b0407f", "e00040", "913c64", "813c00", "903e64", "803e00", "ff0100", "f0037e7ff7" };

    auto isOfTheKeys = [] (const juce::String& hex)
    {
        return (hex.startsWith ("80") || hex.startsWith ("90")) && (hex.substring (2, 4) == "3c" || hex.substring (2, 4) == "3d");
    };

    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        juce::Random random (seed);
        std::vector<std::pair<int, juce::String>> alone, among;

        for (int tick = 0; tick < 40; ++tick)
        {
            for (int n = random.nextInt (5); --n >= 0;)
            {
                while (random.nextBool())
                    among.push_back ({ tick, unrelated[random.nextInt ((int) std::size (unrelated))] });

                alone.push_back ({ tick, notes[random.nextInt ((int) std::size (notes))] });
                among.push_back (alone.back());
            }
        }

        const auto aloneFile = trackFile (alone), amongFile = trackFile (among);
        const auto readAlone = readMidiFile (aloneFile.getData(), aloneFile.getSize());
        const auto readAmong = readMidiFile (amongFile.getData(), amongFile.getSize());
        ASSERT_TRUE (readAlone.performance.has_value() && readAmong.performance.has_value()) << readAlone.error << readAmong.error;

        auto keysOnly = playedBy (*readAmong.performance);
        keysOnly.erase (std::remove_if (keysOnly.begin(), keysOnly.end(), [&] (const auto& m) { return ! isOfTheKeys (m.second); }),
                        keysOnly.end());
        EXPECT_EQ (keysOnly, playedBy (*readAlone.performance)) << "seed " << seed;
    }
}
