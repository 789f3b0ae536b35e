#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/VoiceParameterBlock.h"

// The 24-voice engine (placeholder until the voices land: renders silence).
class VoiceEngine
{
public:
    void prepare (double newSampleRate, int numOutputChannels);
    void reset();
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      const VoiceParameterBlock& block);

private:
    double sampleRate = 44100.0;
    int numChannels = 2;
};
