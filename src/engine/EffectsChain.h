#pragma once

#include "engine/EffectParameterBlock.h"

// The effects after the voices (placeholder: passes the signal through).
class EffectsChain
{
public:
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void process (float* left, float* right, int numSamples, const EffectParameterBlock& block);

private:
    double sampleRate = 44100.0;
    int blockSize = 1;
};
