#pragma once

#include "engine/DelayAndReverb.h"
#include "engine/EffectParameterBlock.h"
#include "engine/ModulatedDelayEffects.h"

#include <vector>

// The stereo effects unit after the voices. Per sample: a three-band saturator drives the effect
// sends (the dry signal stays unsaturated); chorus, ensemble, dimension, and glass and glow take
// the sends and mix their wet output into a running pair; the delay and then the reverb take that
// pair; an output limiter ends the chain. An effect that is switched off (or removed by the
// performance mode) rings out at its last wet level. With every effect off and silent the buffer
// is left as it is.
//
// `prepare` sizes every buffer; `reset` clears without allocating; `process` allocates nothing,
// takes no lock and runs on blocks of any length.
class EffectsChain
{
public:
    EffectsChain() = default;

    // The chain works in chunks of its own, so its buffers do not depend on the host's block size.
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset() noexcept;

    // Processes numSamples samples in place. right may be null, or equal to left, for a mono
    // output: the chain then runs on a copy of left as its right channel and folds the two.
    void process (float* left, float* right, int numSamples, const EffectParameterBlock& block) noexcept;

private:
    // The chain works through a block in chunks of at most this many samples.
    static constexpr int chunkLength = 256;

    void setParameters (const EffectParameterBlock& block) noexcept;
    void processChunk (float* left, float* right, int numSamples, float inputPeak) noexcept;
    void computeSends (const float* left, const float* right, int numSamples, bool wanted) noexcept;
    void continueClearing (int budget) noexcept;

    template <typename Function>
    void forEachStage (Function&& function)
    {
        function (static_cast<EffectStage&> (chorus));
        function (static_cast<EffectStage&> (ensemble));
        function (static_cast<EffectStage&> (dimension));
        function (static_cast<EffectStage&> (glassGlow));
        function (static_cast<EffectStage&> (delay));
        function (static_cast<EffectStage&> (reverb));
    }

    double sampleRate = 44100.0;
    bool smoothersPrimed = false;
    bool coefficientsPrimed = false;
    float smoothingCoefficient = 1.0f;  // per sample, 30 ms

    // What the settings' and coefficients' glides keep of their distance over a chunk of
    // `keptLength` samples, for stages that do not run in it.
    int keptLength = 0;
    float smoothingKept = 0.0f;
    float glideKept = 1.0f;

    ChorusStage chorus;
    EnsembleStage ensemble;
    DimensionStage dimension;
    GlassGlowStage glassGlow;
    DelayStage delay;
    ReverbStage reverb;

    // The send saturator's band splits (left, right) and their coefficients.
    float splitLow[2] = {};
    float splitMid[2] = {};
    float lowSplitCoefficient = 0.0f;
    float midSplitCoefficient = 0.0f;

    std::vector<float> sendLeft, sendRight;  // one chunk of sends
    std::vector<float> scratch;              // one chunk of the right channel of a mono block
};
