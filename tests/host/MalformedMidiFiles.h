#pragma once

#include "host/MidiFileReader.h"

#include <vector>

// MIDI files the command-line host refuses, each with what its reason must name. In hex: spaces
// and the bars between chunks are only for reading.
struct MalformedMidiFile
{
    const char* name;   // also the name of its seed in tests/fuzz/corpus (midi-<name>.mid)
    const char* hex;
    std::vector<const char*> reasonNames;
    bool throughTheTool;  // among the files the tool itself is run on
};

// a header of format 0, one track, 480 ticks a quarter note; "...01e0" with another division
#define VESSANE_MIDI_HEADER "4d546864 00000006 0000 0001 01e0 | "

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
    };

    return files;
}

#undef VESSANE_MIDI_HEADER

inline juce::MemoryBlock bytesOfHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}
