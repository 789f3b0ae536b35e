#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/PluginProcessor.h"

// The plug-in's window (placeholder until the editor lands: a plain panel).
class VessaneTirelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VessaneTirelAudioProcessorEditor (VessaneTirelAudioProcessor& processorToEdit);
    ~VessaneTirelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VessaneTirelAudioProcessor& processor;
};
