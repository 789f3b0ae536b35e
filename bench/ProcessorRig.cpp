/*
 * Drives the processor one block at a time at a fixed rate, with MIDI from a schedule, and times
 * each block by this thread's CPU clock. A running sample clock passes each block's start to the
 * schedule. prepareMidi clears and refills the shared MidiBuffer; processPrepared then renders the
 * block and advances the clock. Keeping these two steps apart lets timeBlocks time only the
 * rendering. playNotes, render and renderUntilSilent all go through processNextBlock, so the clock
 * stays in step with every block rendered.
 */
#include "ProcessorRig.h"

#include <algorithm>
#include <ctime>

namespace
{
// CPU time of this thread: what the audio thread itself spends, whatever else the machine runs.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}
} // namespace

void addNoteOn (juce::MidiBuffer& midi, int note, int position, int velocity)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
}

void addNoteOff (juce::MidiBuffer& midi, int note, int position)
{
    midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
}

ProcessorRig::ProcessorRig()
{
    plugin->prepareToPlay (sampleRate, blockSize);
    // Reserves 4096 bytes of event storage up front, so filling a block's MIDI seldom has to grow
    // the buffer.
    midi.ensureSize (4096);
}

ProcessorRig::~ProcessorRig()
{
    plugin->releaseResources();
}

void ProcessorRig::setPlain (const char* parameterId, float plainValue)
{
    auto* parameter = plugin->parameters.getParameter (parameterId);

    if (parameter == nullptr)
    {
        std::fprintf (stderr, "no parameter \"%s\"\n", parameterId);
        // Aborts so that a misspelled ID stops the run instead of timing a processor left at the
        // wrong settings.
        std::abort();
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ProcessorRig::processNextBlock (const MidiSchedule& schedule)
{
    prepareMidi (schedule);
    processPrepared();
}

void ProcessorRig::prepareMidi (const MidiSchedule& schedule)
{
    // Without this, the previous block's events would be played again.
    midi.clear();

    if (schedule)
        schedule (clock, midi);
}

void ProcessorRig::processPrepared()
{
    plugin->processBlock (buffer, midi);
    // Advances only after processing, so the next schedule sees the next block's start: after
    // three blocks, clock is 768.
    clock += blockSize;
}

void ProcessorRig::playNotes (const std::vector<int>& notes, bool on)
{
    processNextBlock ([&notes, on] (int64_t, juce::MidiBuffer& events)
    {
        for (auto note : notes)
            on ? addNoteOn (events, note, 0) : addNoteOff (events, note, 0);
    });
}

void ProcessorRig::render (double seconds, const MidiSchedule& schedule)
{
    // Truncates: 1.0 s / (256 / 48000) = 187.5 gives 187 blocks.
    const auto blocks = static_cast<int64_t> (seconds / blockSeconds);

    for (int64_t b = 0; b < blocks; ++b)
        processNextBlock (schedule);
}

bool ProcessorRig::renderUntilSilent (double maxSeconds)
{
    const auto blocks = static_cast<int64_t> (maxSeconds / blockSeconds);

    for (int64_t b = 0; b < blocks; ++b)
    {
        processNextBlock ({});

        // An empty Range is 0 to 0, so the block counts as silent only when both channels are
        // exactly zero throughout.
        if (buffer.findMinMax (0, 0, blockSize) == juce::Range<float>()
            && buffer.findMinMax (1, 0, blockSize) == juce::Range<float>())
            return true;
    }

    return false;
}

void ProcessorRig::run (benchmark::State& state, const MidiSchedule& schedule)
{
    timeBlocks (state, [&] { prepareMidi (schedule); }, [&] { processPrepared(); });
}

void timeBlocks (benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& block)
{
    double total = 0.0, worst = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        prepare();
        const auto start = threadSeconds();
        block();
        const auto seconds = threadSeconds() - start;
        total += seconds;
        worst = std::max (worst, seconds);
        ++blocks;
    }

    // From the blocks' own CPU times, so neither the host's part nor the clock reads count.
    const auto audioSeconds = static_cast<double> (blocks) * ProcessorRig::blockSeconds;
    // For example, 1000 blocks are about 5.333 s of audio; 0.8 s of CPU gives 15%.
    state.counters["percentOfCore"] = audioSeconds > 0.0 ? 100.0 * total / audioSeconds : 0.0;
    // Both guards keep a run with no iterations, or an unmeasurably fast one, from dividing by
    // zero.
    state.counters["worstBlockRatio"] = blocks > 0 && total > 0.0 ? worst / (total / static_cast<double> (blocks)) : 0.0;
}
