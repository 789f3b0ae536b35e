#include "engine/EffectsChain.h"

#include <algorithm>

void EffectsChain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = std::max (1, maximumBlockSize);
    reset();
}

void EffectsChain::reset() {}

void EffectsChain::process (float*, float*, int, const EffectParameterBlock&) {}
