#pragma once

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A processor prepared as a host prepares it (48 kHz, 256-sample stereo blocks), driven block by
// block with parameter changes and MIDI the way a host drives it, and timed per block.
class ProcessorRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr double blockSeconds = blockSize / sampleRate;

    // Writes the MIDI of the block that starts at `blockStart` (samples since the rig began) into
    // `midi`, with positions inside the block.
    using MidiSchedule = std::function<void (int64_t blockStart, juce::MidiBuffer& midi)>;

    ProcessorRig();
    ~ProcessorRig();

    // Sets a parameter by ID to a plain value, as the host does (normalised, notifying).
    void setPlain (const char* parameterId, float plainValue);

    // Renders one block that starts with note ons (or offs) of the notes at velocity 100.
    void playNotes (const std::vector<int>& notes, bool on);

    // Renders `seconds` of audio with the schedule's MIDI (untimed: settling, attacks, tails).
    void render (double seconds, const MidiSchedule& schedule = {});

    // Renders blocks until one comes out all zeros or `maxSeconds` have passed; true when silent.
    bool renderUntilSilent (double maxSeconds);

    // The benchmark loop over the processor: one block an iteration (see timeBlocks).
    void run (benchmark::State& state, const MidiSchedule& schedule = {});

    // Renders the next block with the schedule's MIDI.
    void processNextBlock (const MidiSchedule& schedule);

    VessaneTirelAudioProcessor& processor() { return *plugin; }

private:
    std::unique_ptr<VessaneTirelAudioProcessor> plugin = std::make_unique<VessaneTirelAudioProcessor>();
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int64_t clock = 0;  // samples rendered

    // The two halves of processNextBlock: the host's MIDI for the block, then the block itself.
    void prepareMidi (const MidiSchedule& schedule);
    void processPrepared();
};

// The benchmark loop: one block of ProcessorRig::blockSize samples an iteration. `prepare` (the
// host's part: MIDI, input) runs untimed, then `block` runs timed by this thread's CPU clock.
// Reports the fraction of real time used (CPU seconds per second of audio, in percent) as
// "percentOfCore", and the slowest block's CPU time over the mean block's as "worstBlockRatio".
void timeBlocks (benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& block);

// Notes a host sends: a note on or off at a sample position of the block.
void addNoteOn (juce::MidiBuffer& midi, int note, int position, int velocity = 100);
void addNoteOff (juce::MidiBuffer& midi, int note, int position);
