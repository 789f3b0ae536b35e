#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// LFOs, random sources and motion envelopes (placeholder until the modulation step lands).
class ModulationSources
{
public:
    void prepare (double newSampleRate);
    void reset();

private:
    double sampleRate = 44100.0;
};
