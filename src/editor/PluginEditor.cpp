#include "editor/PluginEditor.h"

VessaneTirelAudioProcessorEditor::VessaneTirelAudioProcessorEditor (VessaneTirelAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
    setSize (1180, 720);
}

VessaneTirelAudioProcessorEditor::~VessaneTirelAudioProcessorEditor() = default;

void VessaneTirelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff05070b));
}

juce::AudioProcessorEditor* VessaneTirelAudioProcessor::createEditor()
{
    return new VessaneTirelAudioProcessorEditor (*this);
}
