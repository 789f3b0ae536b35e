#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/DcBlocker.h"
#include "engine/SineTable.h"
#include "engine/Voice.h"
#include "engine/VoiceConstants.h"
#include "engine/VoiceParameterBlock.h"

#include <array>
#include <cstdint>

// The instrument's sound source: 24 voices with voice allocation and stealing, the MIDI of notes,
// pitch bend and the two voice controllers (120, 123), and the mix of the voices with a
// voice-count normaliser, the macro tone factors, a soft clip, the output gain and a DC blocker.
//
// prepare and reset run on the message thread while the host is not processing (reset also on
// the audio thread); renderBlock on the audio thread, without allocating or locking.
class VoiceEngine
{
public:
    VoiceEngine();

    // The host's sample rate (raised to at least 8000 Hz) and output channel count (limited to
    // 1..2); ends with a reset.
    void prepare (double newSampleRate, int numOutputChannels);

    // Silences every voice, clears the DC blockers and returns the counter, the bend, the
    // normaliser and the smoothers to their start (gain 1, macros 0.5).
    void reset() noexcept;

    // Replaces the buffer's contents with the block's voice output, handling the MIDI events at
    // their sample positions. Channel 0 (and channel 1 when prepared for two) is written, and only
    // the channels the buffer has: a buffer narrower than prepared gets the mono mix in its one
    // channel, a buffer with none gets nothing, though the voices still run.
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      const VoiceParameterBlock& block) noexcept;

    // Fixes the sequence of the engine's random generator (tests and benchmarks compare renders).
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // Renders every voice by the plain formulas (see Voice::referenceMaths): tests compare the
    // usual rendering against it.
    void setReferenceMaths (bool usePlainFormulas) noexcept
    {
        for (auto& voice : voices)
            voice.referenceMaths = usePlainFormulas;
    }

    const Voice& getVoice (int index) const noexcept { return voices[static_cast<size_t> (index)]; }
    int countActiveVoices() const noexcept;
    float getPitchBend() const noexcept { return pitchBend; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }

    static constexpr int numVoices = VoiceConstants::numVoices;

private:
    // Renders count samples from position start on into the first numChannels channels.
    void renderSegment (float* const* outputs, int numChannels, int start, int count,
                        const VoiceParameterBlock& block) noexcept;

    // One MIDI message from its raw bytes.
    void handleMidiEvent (const juce::uint8* data, int numBytes, const VoiceParameterBlock& block) noexcept;

    // Whether the voices act on a message: notes, pitch bend and controllers 120 and 123. Only
    // these split the block; aftertouch streams, the other controllers and system messages
    // belong to the modulation sources or nobody and leave the voices' settings as they are.
    static bool voicesActOn (const juce::uint8* data, int numBytes) noexcept;

    // The voice to start among the first `limit` voices: the first idle one, else the quietest
    // releasing one, else the oldest note.
    Voice& allocateVoice (int limit) noexcept;

    // Every voice stops at once and the DC blockers let go of what they hold: the engine is silent
    // from the next sample on (all sound off, and the start of a reset).
    void silenceVoices() noexcept;

    std::array<Voice, numVoices> voices;
    SineTable sineTable {};
    juce::Random random;
    double sampleRate = 44100.0;
    int channels = 2;
    uint64_t noteOnCounter = 0;
    float pitchBend = 0.0f;  // semitones, -2..2
    float normaliser = 1.0f, normaliserFall = 1.0f, normaliserRise = 1.0f;

    juce::SmoothedValue<float> outputGainSmoother, brightnessSmoother, airSmoother, dynamicsSmoother, tensionSmoother;

    // The lower octave and cavity rows read half a sine and restart with the member's cycle, so
    // the voices' sum carries a steady offset. It is taken out of each channel after the soft clip
    // and the output gain, before the effects: the clip keeps the asymmetry that the offset gives
    // it (part of the sound), where a signal centred before it would be clipped differently and
    // leave an offset of its own; the effects, their limiter and their tails get the signal without
    // it. The mono mix averages the two blocked channels, as it averages the two unblocked ones.
    std::array<DcBlocker, 2> dcBlockers {};

    // The voices' sums of one stretch of a segment, mixed once every voice has added to them.
    static constexpr int chunkSize = 128;
    std::array<float, chunkSize> mixLeft {}, mixRight {}, mixLevel {};
};
