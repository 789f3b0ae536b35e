#pragma once

#include "engine/ModulationSources.h"
#include "engine/ModulationTargetTable.h"
#include "engine/ParameterAccess.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

constexpr int numMatrixSlots = 12;
constexpr int numMatrixSources = 12;  // 0 Off, LFO 1-3, Random 1-2, Motion Env 1-4, Mod Wheel, Aftertouch

// The 12-slot modulation matrix: once per block it reads the sources' settings, runs the
// modulation sources, and turns their values, the mod wheel and the aftertouch into one offset
// per modulation target, in that target's normalised (0..1) domain. Every parameter it reads is
// resolved once at construction; the per-block step builds no string, searches no map and
// allocates nothing.
class ModulationMatrix
{
public:
    explicit ModulationMatrix (const ParameterResolver& resolve);

    // The processor's rate (the mod wheel and aftertouch smoothing use at least 8000 Hz).
    void prepare (double processorSampleRate) noexcept;

    // The mod wheel and aftertouch, targets and smoothed values, to 0.
    void clearMidiModulation() noexcept;

    // The sums, the display and the mod wheel and aftertouch to 0.
    void clearModulationState() noexcept;

    // Takes the block's controller 1, 120, 121 and pressure messages (the last of a block counts)
    // and moves the smoothed mod wheel and aftertouch one block towards them (15 ms time constant).
    void scanModulationMidi (const juce::MidiBuffer& midi, int numSamples) noexcept;

    // The per-block step: reads the sources' settings (with the previous block's sums on the
    // targets among them), runs `sources` over the block, and rebuilds the sums and the display.
    void runModulation (int numSamples, const juce::MidiBuffer& midi, ModulationSources& sources) noexcept;

    // A parameter's plain value with this block's offset of its target applied.
    float getModulatedParameter (const ParameterHandle& handle, float fallback) const noexcept
    {
        return readModulatedParameter (handle, fallback, modulationSums.data());
    }

    // A parameter's plain value without modulation.
    static float getRawParameter (const ParameterHandle& handle, float fallback) noexcept
    {
        return readRawParameter (handle, fallback);
    }

    // One offset per target row, each in [-0.95, 0.95]; row 0 is always 0.
    const float* getModulationSums() const noexcept { return modulationSums.data(); }

    // The last block's clamped sum of a target row, safe to read from any thread; 0 outside 0..206.
    float getModulationDisplay (int targetIndex) const noexcept;

    float getModWheel() const noexcept { return modWheel; }
    float getModWheelTarget() const noexcept { return modWheelTarget; }
    float getAftertouch() const noexcept { return aftertouch; }
    float getAftertouchTarget() const noexcept { return aftertouchTarget; }

    // The settings the last `runModulation` handed to the sources.
    const ModulationSourceSettings& getSourceSettings() const noexcept { return sourceSettings; }

private:
    struct LfoHandles { ParameterHandle enabled, rate, depth, phase, smooth, bend, bias, shape; };
    struct RandomSourceHandles { ParameterHandle enabled, rate, depth, smooth, bias; };
    struct MotionEnvelopeHandles { ParameterHandle enabled, attack, decay, sustain, release, curve, velocity; };
    struct SlotHandles { ParameterHandle enabled, source, target, amount; };

    void readSourceSettings (bool bypass) noexcept;
    LfoSettings readLfoSettings (int index, bool bypass) const noexcept;
    RandomSourceSettings readRandomSourceSettings (int index, bool bypass) const noexcept;
    MotionEnvelopeSettings readMotionEnvelopeSettings (int index, bool bypass) const noexcept;
    void addSlots (const ModulationSourceOutputs& outputs) noexcept;
    void publishSums() noexcept;

    ParameterHandle bypassHandle;
    std::array<LfoHandles, numLfos> lfoHandles;
    std::array<RandomSourceHandles, numRandomSources> randomHandles;
    std::array<MotionEnvelopeHandles, numMotionEnvelopes> envelopeHandles;
    std::array<SlotHandles, numMatrixSlots> slotHandles;

    std::array<float, numModulationTargets> modulationSums {};
    std::array<std::atomic<float>, numModulationTargets> modulationDisplay;
    float modWheelTarget = 0.0f, modWheel = 0.0f;
    float aftertouchTarget = 0.0f, aftertouch = 0.0f;
    double sampleRate = 44100.0;

    ModulationSourceSettings sourceSettings;
};
