#include "engine/VoiceEngine.h"

void VoiceEngine::prepare (double newSampleRate, int numOutputChannels)
{
    sampleRate = newSampleRate;
    numChannels = juce::jlimit (1, 2, numOutputChannels);
    reset();
}

void VoiceEngine::reset() {}

void VoiceEngine::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer&,
                               const VoiceParameterBlock&)
{
    buffer.clear();
}
