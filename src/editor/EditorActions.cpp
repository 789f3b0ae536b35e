// RESET, INSPIRE and EVOLVE, the performance-mode tabs and the about overlay's actions. PANIC,
// the effect toggles and the output ring are wired in the constructor.
#include "editor/PluginEditor.h"

void VessaneTirelAudioProcessorEditor::setUpTabButton (juce::TextButton& tab, int index)
{
    tab.setComponentID ("tab-button");
    tab.setClickingTogglesState (false);

    // the tabs never toggle themselves: their state follows the parameter
    tab.onClick = [this, index]
    {
        setPerformanceMode (audioProcessor.parameters, index);
        updateTabButtons();
        updateEffectAvailability();
    };
}

void VessaneTirelAudioProcessorEditor::setPerformanceMode (juce::AudioProcessorValueTreeState& parameters, int mode)
{
    const auto m = juce::jlimit (0, 3, mode);

    if (auto* performanceMode = parameters.getParameter ("performanceMode"))
    {
        performanceMode->beginChangeGesture();
        performanceMode->setValueNotifyingHost (performanceMode->convertTo0to1 ((float) m));
        performanceMode->endChangeGesture();
    }

    if (auto* cpuSaver = parameters.getParameter ("cpuSaver"))
        cpuSaver->setValueNotifyingHost (cpuSaver->convertTo0to1 (m >= 2 ? 1.0f : 0.0f));
}

void VessaneTirelAudioProcessorEditor::resetToFirstPreset()
{
    audioProcessor.resetToFirstPreset();
    categoryBox.setText (audioProcessor.getCurrentPresetCategory(), juce::dontSendNotification);
    refreshPresetLists();
}

void VessaneTirelAudioProcessorEditor::applyGeneratedPreset (const PresetRecord& record, const juce::String& shownText)
{
    audioProcessor.applyPreset (record);

    // a generated sound is in no list and is no factory preset, whatever was loaded before it
    audioProcessor.currentPresetIsFactory = false;

    presetBox.setText (shownText, juce::dontSendNotification);
    updateFavouriteButton();
}
