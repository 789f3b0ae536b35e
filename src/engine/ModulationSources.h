#pragma once

#include "engine/ModulationSourceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

constexpr int numModulationSourceOutputs = 9;

// The nine source values of a block: LFO 1-3 (-1..1), random source 1-2 (-1..1), motion
// envelope 1-4 (0..1).
using ModulationSourceOutputs = std::array<float, numModulationSourceOutputs>;

// The matrix's time-varying sources: three LFOs, two random sources that hold a new random value
// each cycle and glide towards it, and four motion envelopes shared by the whole keyboard (every
// note restarts their attack; they release when the last key is up and the sustain pedal is up).
// Runs on the audio thread; nothing is allocated after construction.
class ModulationSources
{
public:
    enum EnvelopeStage : int32_t { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    // Raises the rate to at least 1 Hz and ends in a reset.
    void prepare (double newSampleRate);

    // LFO phases and smoothing to 0, the random generators to their fixed seeds (so the random
    // sequences repeat after every reset), envelopes idle, keys and pedal up, outputs 0.
    void reset() noexcept;

    // Advances the sources over one block, splitting it at the MIDI events so that notes start and
    // release the envelopes at their sample positions, and fills `result` with the block's
    // outputs. In a block of 0 samples the events still act on the keys, the pedal and the
    // envelopes' stages, but no time passes and the outputs stay as they were.
    void process (ModulationSourceOutputs& result, int numSamples,
                  const ModulationSourceSettings& settings, const juce::MidiBuffer& midi) noexcept;

    const ModulationSourceOutputs& getOutputs() const noexcept { return outputs; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getHeldKeys() const noexcept { return heldKeys; }
    bool isSustainPedalDown() const noexcept { return sustainPedal; }
    int getEnvelopeStage (int envelope) const noexcept { return envelopeStates[(size_t) envelope].stage; }
    float getEnvelopeLevel (int envelope) const noexcept { return envelopeStates[(size_t) envelope].level; }

private:
    struct LfoState
    {
        double phase = 0.0;     // 0..1
        float smoothed = 0.0f;  // smoothed value before depth
    };

    struct RandomState
    {
        double phase = 0.0;
        float smoothed = 0.0f;
        float held = 0.0f;               // the value the source glides towards, -1..1
        uint32_t state = 0x9E3779B9u;    // xorshift32 generator
    };

    struct EnvelopeState
    {
        float level = 0.0f;
        float velocity = 1.0f;  // of the note that last started the envelope
        int32_t stage = idle;
    };

    // Per-block values derived from the settings.
    struct LfoBlock
    {
        bool on = false;
        double increment = 0.0;  // cycles per sample
        float phaseOffset = 0.0f, depth = 0.0f, bend = 0.0f, bias = 0.0f, smoothing = 1.0f;
        int shape = 0;
    };

    struct RandomBlock
    {
        bool on = false;
        double increment = 0.0;
        float depth = 0.0f, biasOffset = 0.0f, smoothing = 1.0f;
    };

    struct EnvelopeBlock
    {
        bool on = false;
        float attackStep = 0.0f, decayStep = 0.0f, sustain = 0.0f, releaseFactor = 0.0f;
        float curve = 0.5f, velocityAmount = 0.0f;
    };

    void deriveBlock (const ModulationSourceSettings& settings) noexcept;
    void silenceSourcesThatAreOff() noexcept;
    void tick (int count) noexcept;
    void tickLfo (int index, int count) noexcept;
    void tickRandomSource (int index, int count) noexcept;
    void tickEnvelope (int index, int count) noexcept;
    void handleMidi (const uint8_t* data, int numBytes) noexcept;
    void releaseEnvelopes() noexcept;
    void allKeysUp() noexcept;
    void updateEnvelopeOutputs() noexcept;

    double sampleRate = 44100.0;
    std::array<LfoState, numLfos> lfoStates {};
    std::array<RandomState, numRandomSources> randomStates {};
    std::array<EnvelopeState, numMotionEnvelopes> envelopeStates {};
    std::array<bool, 128> keyDown {};
    int32_t heldKeys = 0;
    bool sustainPedal = false;
    ModulationSourceOutputs outputs {};

    std::array<LfoBlock, numLfos> lfoBlocks {};
    std::array<RandomBlock, numRandomSources> randomBlocks {};
    std::array<EnvelopeBlock, numMotionEnvelopes> envelopeBlocks {};
};
