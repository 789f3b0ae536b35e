#pragma once

#include "host/MidiPerformance.h"

#include <optional>

// The command-line host's reader of Standard MIDI Files (formats 0, 1 and 2; also inside a RIFF
// "RMID" file). It reads a whole file or refuses it with the reason: what is wrong and where (the
// track, counted from 1 in file order, the tick and the byte of the file).
//
// Only what a file states exactly is read. Refused: a header that is not one, a division of 0 or
// an SMPTE time that is not 24, 25, 29 or 30 frames a second with at least one tick a frame (no
// time is defined), a chunk cut off by the file's end, a count of tracks that is not the header's,
// a variable-length number longer than four bytes, a data byte with no status before it, a channel
// message whose data bytes are cut off or are status bytes, a meta event or sysex cut off by its
// track's end, a tempo event whose data is not three bytes, and the status bytes of system common
// and real-time messages (0xF1-0xF6, 0xF8-0xFE). A track is read to its chunk's end (an
// end-of-track event may be missing); other chunk types are skipped.
//
// Sysex comes in packets, each with its length. A packet that holds a whole sysex (0xF0, data
// bytes, 0xF7) is played; the parts of a sysex split over several packets and the 0xF7 "escape"
// packets are read but not played, as meta events are not.
//
// Times are the framework's (juce::MidiFile: the tempo events of all tracks, and its note-offs
// added before a note-on of a key already sounding), computed in linear time (n log n for the
// sorts): a file juce::MidiFile reads gives the same messages, in the same order, at the same
// seconds to the bit.

// The largest MIDI file read: far more than any performance needs. A larger file is refused before
// it is read.
constexpr juce::int64 maxMidiFileBytes = 4 * 1024 * 1024;

struct MidiFileRead
{
    std::optional<MidiPerformance> performance;
    juce::String error;  // why the file is refused, when it is
};

MidiFileRead readMidiFile (const void* data, size_t sizeInBytes);

// A regular file (a link to one is fine) of at most maxMidiFileBytes, read as above.
MidiFileRead readMidiFile (const juce::File& file);
