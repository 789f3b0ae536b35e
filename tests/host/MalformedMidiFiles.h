#pragma once

#include "host/MidiFileReader.h"

#include <utility>
#include <vector>

// MIDI files the command-line host refuses, each with what its reason must name; and RIFF wrappers
// of odd shapes that it reads. In hex: spaces and the bars between chunks are only for reading.
struct MalformedMidiFile
{
    const char* name;   // also the name of its seed in tests/fuzz/corpus (midi-<name>.mid)
    const char* hex;
    std::vector<const char*> reasonNames;
    bool throughTheTool;  // among the files the tool itself is run on
};

// A format 0 file of one track, 480 ticks a quarter note (a tick is 1/960 s at the 120 beats a
// minute of a file without a tempo): the messages, as a track holds them, at their ticks, in this
// order, and an end-of-track event.
inline juce::MemoryBlock formatZeroFile (const std::vector<std::pair<int, std::vector<juce::uint8>>>& events)
{
    juce::MemoryOutputStream track;
    int tick = 0;

    for (const auto& [at, bytes] : events)
    {
        const auto delta = (juce::uint32) (at - tick);
        tick = at;

        for (int shift = 21; shift > 0; shift -= 7)
            if (delta >> shift)
                track.writeByte ((char) (0x80 | ((delta >> shift) & 0x7f)));

        track.writeByte ((char) (delta & 0x7f));
        track.write (bytes.data(), bytes.size());
    }

    track.write ("\x00\xff\x2f\x00", 4);

    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.getDataSize());
    out << track.getMemoryBlock();
    return out.getMemoryBlock();
}

// a header of format 0, one track, 480 ticks a quarter note; "...01e0" with another division
#define VESSANE_MIDI_HEADER "4d546864 00000006 0000 0001 01e0 | "

// a whole Standard MIDI File of an odd size, 35 bytes, to put in RIFF wrappers: middle C for a
// quarter note
#define VESSANE_SMF_OF_35_BYTES VESSANE_MIDI_HEADER "4d54726b 0000000d 00 903c64 8360 803c00 00 ff2f00"

inline const std::vector<MalformedMidiFile>& malformedMidiFiles()
{
    static const std::vector<MalformedMidiFile> files {
        // a track that ends right after a sysex's 0xF0: the framework made a one-byte sysex of it
        { "bare-sysex", "4d546864000000060000000101e04d54726b0000000200f0", { "track 1", "tick 0", "sysex" }, true },
        // the framework read the tempo from bytes that are not there
        { "tempo-without-data", VESSANE_MIDI_HEADER "4d54726b 00000004 00 ff5100", { "track 1", "tick 0", "tempo", "0 data bytes" }, true },
        { "tempo-of-one-byte", VESSANE_MIDI_HEADER "4d54726b 0000000a 00 903c64 8360 ff5101 07", { "tick 480", "tempo", "1 data byte" }, false },
        // no defined time: the framework took ticks as seconds, or made them NaN or infinite
        { "division-0", "4d546864 00000006 0000 0001 0000 | 4d54726b 00000008 00 903c64 60 803c00", { "division of 0" }, true },
        { "smpte-0-ticks-a-frame", "4d546864 00000006 0000 0001 e700 | 4d54726b 00000008 00 903c64 60 803c00", { "0 ticks a frame" }, true },
        { "smpte-23-frames", "4d546864 00000006 0000 0001 e928 | 4d54726b 00000004 00 ff2f00", { "23 frames" }, false },
        // the framework ended these tracks where the fault is, silently
        { "five-byte-delta-time", VESSANE_MIDI_HEADER "4d54726b 0000000c 00 903c64 81808080 00 803c00", { "track 1", "tick 0", "four bytes" }, true },
        { "running-status-without-status", VESSANE_MIDI_HEADER "4d54726b 00000007 00 3c64 00 803c00", { "track 1", "tick 0", "0x3C", "no status" }, true },
        { "32768-tracks-for-one", "4d546864 00000006 0001 8000 01e0 | 4d54726b 00000004 00 ff2f00", { "32768 tracks", "holds 1" }, true },
        { "cut-off-track", VESSANE_MIDI_HEADER "4d54726b 00000010 00 903c64", { "track 1", "cut off", "16 bytes" }, true },
        { "fault-in-the-second-track", "4d546864 00000006 0001 0002 01e0 | 4d54726b 00000004 00 ff2f00 | 4d54726b 00000009 00 903c64 8740 903c 90",
          { "track 2", "tick 960", "0x90", "status byte" }, false },
        { "system-common-status", VESSANE_MIDI_HEADER "4d54726b 00000006 00 f4 00 ff2f00", { "tick 0", "0xF4" }, false },
        { "channel-message-cut-off", VESSANE_MIDI_HEADER "4d54726b 00000003 00 903c", { "cut off" }, false },
        { "meta-event-cut-off", VESSANE_MIDI_HEADER "4d54726b 00000005 00 ff0105 41", { "meta event", "cut off" }, false },
        { "delta-time-without-event", VESSANE_MIDI_HEADER "4d54726b 00000005 00 ff2f00 00", { "no event" }, false },
        { "bytes-after-the-last-chunk", VESSANE_MIDI_HEADER "4d54726b 00000004 00 ff2f00 | 4d54", { "chunk header cut off" }, false },
        { "format-3", "4d546864 00000006 0003 0001 01e0 | 4d54726b 00000004 00 ff2f00", { "format 3" }, false },
        { "format-0-with-two-tracks", "4d546864 00000006 0000 0002 01e0 | 4d54726b 00000004 00 ff2f00 | 4d54726b 00000004 00 ff2f00",
          { "format 0", "2 tracks" }, false },
        { "short-header", "4d546864 00000005 0000 0001 01 | 4d54726b 00000004 00 ff2f00", { "header of 5 bytes" }, false },
        { "not-a-midi-file", "3c3f786d6c2076657273696f6e3d22312e30223f3e", { "not a Standard MIDI File" }, false },
        { "riff-without-data", "52494646 04000000 524d4944", { "without a \"data\" chunk" }, false },
        { "riff-shorter-than-its-form-type", "52494646 00000000 524d4944", { "RIFF", "8 bytes" }, false },
        { "riff-longer-than-the-file", "52494646 10000000 524d4944", { "RIFF", "24 bytes" }, false },
        // the walk of the chunks stepped over the pad byte of a chunk that ends the RIFF, past its end,
        // and read on past the file (it ended the tool); a "data" chunk after the RIFF was read too
        { "riff-odd-chunk-ending-the-riff", "52494646 0d000000 524d4944 | 6a756e6b 01000000 00", { "without a \"data\" chunk", "21 bytes" }, true },
        { "riff-data-past-its-size", "52494646 0d000000 524d4944 | 6a756e6b 01000000 00 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES,
          { "without a \"data\" chunk", "21 bytes" }, true },
        { "riff-chunk-size-that-wraps", "52494646 10000000 524d4944 | 6a756e6b ffffffff 00000000", { "RIFF chunk at byte 12", "cut off", "4294967295" }, true },
        { "riff-data-longer-than-the-riff", "52494646 16000000 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES,
          { "RIFF chunk at byte 12", "cut off", "35 bytes", "holds 10" }, false },
        { "riff-size-of-4-gigabytes", "52494646 ffffffff 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES, { "4294967303 bytes", "55 bytes" }, false },
        // the next chunk starts after the pad byte, which is missing here
        { "riff-odd-chunk-without-its-pad-byte", "52494646 39000000 524d4944 | 6a756e6b 01000000 7f | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES " 00",
          { "RIFF chunk at byte 22", "cut off" }, false },
        { "riff-data-of-0-bytes", "52494646 0c000000 524d4944 | 64617461 00000000", { "not a Standard MIDI File" }, false },
        { "riff-of-one-odd-byte", "52494646 05000000 524d4944 | 00", { "without a \"data\" chunk", "13 bytes" }, false },
    };

    return files;
}

// RIFF wrappers of odd shapes around the 35-byte file above that the reader reads, as it reads
// that file alone. Also seeds in tests/fuzz/corpus (midi-<name>.mid).
struct RiffWrappedMidiFile
{
    const char* name;
    const char* hex;
};

inline const std::vector<RiffWrappedMidiFile>& riffWrappedMidiFiles()
{
    static const std::vector<RiffWrappedMidiFile> files {
        { "riff-odd-data-and-its-pad-byte", "52494646 30000000 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES " 00" },
        // a chunk that ends the RIFF needs no pad byte; one after the RIFF is not read
        { "riff-odd-data-ending-the-riff", "52494646 2f000000 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES },
        { "riff-odd-data-with-its-pad-byte-past-the-riff", "52494646 2f000000 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES " 00" },
        { "riff-odd-chunk-and-its-pad-byte-before-the-data",
          "52494646 3a000000 524d4944 | 6a756e6b 01000000 7f 00 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES " 00" },
        { "riff-data-then-bytes-shorter-than-a-chunk", "52494646 33000000 524d4944 | 64617461 23000000 " VESSANE_SMF_OF_35_BYTES " 00 616263" },
    };

    return files;
}

// that file alone
inline constexpr const char* smfOf35BytesHex = VESSANE_SMF_OF_35_BYTES;

#undef VESSANE_MIDI_HEADER
#undef VESSANE_SMF_OF_35_BYTES

inline juce::MemoryBlock bytesOfHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}
