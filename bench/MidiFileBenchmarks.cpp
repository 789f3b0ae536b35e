#include "host/MidiFileReader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The command-line host's path from a MIDI file to the plug-in's blocks, without the plug-in:
// reading the file, its ticks in seconds, and every message put into its block (512 samples at
// 48 kHz) to the file's end. Three shapes, each at n and 2n, that took the framework's path
// time growing with the square of n.

namespace
{
juce::MemoryBlock fileOf (const std::vector<juce::MidiMessageSequence>& tracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);

    for (const auto& track : tracks)
        file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

void note (juce::MidiMessageSequence& track, int channel, int key, double onTick, double offTick)
{
    track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 90), onTick));
    track.addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (channel, key), offTick));
}

// (a) n tempo changes in track 0, n notes in track 1 between them
juce::MemoryBlock tempoChangesAndNotes (int n)
{
    std::vector<juce::MidiMessageSequence> tracks (2);

    for (int i = 0; i < n; ++i)
    {
        tracks[0].addEvent (juce::MidiMessage (juce::MidiMessage::tempoMetaEvent (400000 + (i % 7) * 20000), i * 10.0));
        note (tracks[1], 1, 48 + i % 36, i * 10.0 + 2, i * 10.0 + 8);
    }

    return fileOf (tracks);
}

// (b) n notes at one instant, released together a quarter note later
juce::MemoryBlock notesAtOneInstant (int n)
{
    std::vector<juce::MidiMessageSequence> tracks (1);

    for (int i = 0; i < n; ++i)
        tracks[0].addEvent (juce::MidiMessage (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 90), 0.0));

    for (int i = 0; i < n; ++i)
        tracks[0].addEvent (juce::MidiMessage (juce::MidiMessage::noteOff (1 + i % 16, i % 128), 480.0));

    return fileOf (tracks);
}

// (c) n tracks of ten notes each
juce::MemoryBlock manyTracks (int n)
{
    std::vector<juce::MidiMessageSequence> tracks ((size_t) n);

    for (int t = 0; t < n; ++t)
        for (int i = 0; i < 10; ++i)
            note (tracks[(size_t) t], 1 + t % 16, 36 + (t + i) % 60, i * 480.0 + t % 480, i * 480.0 + 470);

    return fileOf (tracks);
}

void readAndSchedule (benchmark::State& state, juce::MemoryBlock (*shape) (int))
{
    const auto file = shape ((int) state.range (0));
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    juce::MidiBuffer block;
    size_t messages = 0;

    for (auto _ : state)
    {
        const auto read = readMidiFile (file.getData(), file.getSize());

        if (! read.performance)
        {
            state.SkipWithError (read.error.toRawUTF8());
            return;
        }

        MidiBlockScheduler scheduler (*read.performance, sampleRate);
        const auto total = (int) std::ceil (read.performance->endSeconds * sampleRate) + 1;

        for (int start = 0; start < total;)
        {
            start += scheduler.fillBlock (block, start, blockSize);
            benchmark::DoNotOptimize (block.data.size());
        }

        messages = read.performance->messages.size();
    }

    state.counters["messages"] = (double) messages;
    state.counters["fileBytes"] = (double) file.getSize();
}
} // namespace

BENCHMARK_CAPTURE (readAndSchedule, tempoChangesAndNotes, tempoChangesAndNotes)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readAndSchedule, notesAtOneInstant, notesAtOneInstant)->Arg (25000)->Arg (50000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (readAndSchedule, manyTracks, manyTracks)->Arg (2000)->Arg (4000)->Unit (benchmark::kMillisecond);
