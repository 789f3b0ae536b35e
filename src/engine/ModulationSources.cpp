#include "engine/ModulationSources.h"

void ModulationSources::prepare (double newSampleRate)
{
    sampleRate = juce::jmax (1.0, newSampleRate);
    reset();
}

void ModulationSources::reset() {}
