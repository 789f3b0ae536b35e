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
// Times are the framework's (juce::MidiFile: the tempo events of all tracks), computed in linear
// time (n log n for the sorts): a file juce::MidiFile reads gives the same messages (its note-offs
// added before a note-on of a key already sounding too) at the same seconds to the bit.
//
// The order is the framework's too, except at a tick of a track where the file has a note-off
// after a note-on: the framework puts every note-off of a tick before its note-ons, with a
// comparison that is no order once anything else shares the tick, so that its order there changes
// with unrelated events, and a note whose note-on and note-off share a tick sounds on. Here a
// track's events go by tick and, at one tick, in file order, with one move decided for each key
// (channel and note) by its own events alone: where the key was sounding before the tick and the
// tick's first note-off of the key comes after the tick's first note-on of it, that note-off goes
// just before that note-on (a note struck again where the file ends it: the old note ends, the new
// one sounds until its own note-off). Every other note-off stays where the file has it: a note of
// no length on a silent key ends at its tick. Then a note-off goes before each note-on of a key
// still sounding; at one time, tracks go in file order. Other keys, other channels, controllers
// and meta events never change the order of a key's events.
//
// Of a RIFF file only the bytes its size states are read: the first "data" chunk among them (a
// chunk of odd size is followed by a pad byte, which the last may lack). A RIFF size that does not
// fit the file, a chunk that runs past it and no "data" chunk within it are refused.

// The largest MIDI file read: far more than any performance needs. A larger file is refused before
// it is read.
constexpr juce::int64 maxMidiFileBytes = 4 * 1024 * 1024;

struct MidiFileRead
{
    std::optional<MidiPerformance> performance;
    juce::String error;  // why the file is refused, when it is
};

// A file's bytes (the command-line host reads them with systemPath::readRegularFile, within
// maxMidiFileBytes).
MidiFileRead readMidiFile (const void* data, size_t sizeInBytes);
