// The preset browser row (category and preset boxes, "<" and ">", the favourite star) and the
// SAVE and LOAD dialogs. The boxes are the only state: every rebuild asks the processor again.
#include "editor/PluginEditor.h"

using namespace EditorStyle;

namespace
{
const juce::String allSounds ("All Sounds");
const juce::String presetExtension (".vxpreset");
} // namespace

juce::String VessaneTirelAudioProcessorEditor::getShownCategory() const
{
    const auto text = categoryBox.getText();
    return text.isEmpty() ? allSounds : text;
}

void VessaneTirelAudioProcessorEditor::refreshPresetLists()
{
    auto category = getShownCategory();

    categoryBox.clear (juce::dontSendNotification);
    const auto categories = audioProcessor.getPresetCategories();

    for (int i = 0; i < categories.size(); ++i)
        if (categories[i].isNotEmpty())
            categoryBox.addItem (categories[i], i + 1);

    if (! categories.contains (category))
        category = allSounds;

    categoryBox.setText (category, juce::dontSendNotification);

    // item k always stands for entry k - 1 of the list; the star prefix is never parsed back
    presetBox.clear (juce::dontSendNotification);
    const auto names = audioProcessor.filterPresets (category);

    for (int k = 0; k < names.size(); ++k)
    {
        const auto favourite = audioProcessor.isFavourite (names[k]);
        presetBox.addItem ((favourite ? filledStar() : hollowStar()) + " " + names[k], k + 1);
    }

    // a rebuild never loads: a current preset outside the list shows the first one as selected
    auto selected = audioProcessor.getCurrentPresetName();

    if (! names.contains (selected) && ! names.isEmpty())
        selected = names[0];

    const auto position = names.indexOf (selected);

    if (selected.isNotEmpty() && position >= 0)
        presetBox.setSelectedId (position + 1, juce::dontSendNotification);

    updateFavouriteButton();
}

void VessaneTirelAudioProcessorEditor::loadSelectedPreset()
{
    const auto names = audioProcessor.filterPresets (getShownCategory());
    const auto id = presetBox.getSelectedId();

    if (id < 1 || id > names.size())
        return;

    const auto index = audioProcessor.findPresetIndex (names[id - 1]);

    if (index >= 0)
    {
        audioProcessor.selectPresetByIndex (index);
        refreshPresetLists();
    }
}

void VessaneTirelAudioProcessorEditor::stepPreset (int delta)
{
    const auto names = audioProcessor.filterPresets (getShownCategory());
    const auto n = names.size();

    if (n == 0)
        return;

    auto current = presetBox.getSelectedId();

    if (current < 1 || current > n)
    {
        const auto position = names.indexOf (audioProcessor.getCurrentPresetName());
        current = position >= 0 ? position + 1 : 1;
    }

    const auto target = (n + delta + current - 1) % n + 1;

    // the box sends no change for the item it already shows (a one-item list): load it directly
    if (target == presetBox.getSelectedId())
        loadSelectedPreset();
    else
        presetBox.setSelectedId (target, juce::sendNotificationSync);
}

void VessaneTirelAudioProcessorEditor::updateFavouriteButton()
{
    favouriteButton.setButtonText (audioProcessor.isCurrentPresetFavourite() ? filledStar() : hollowStar());
    favouriteButton.repaint();
}

void VessaneTirelAudioProcessorEditor::toggleCurrentFavourite()
{
    audioProcessor.toggleFavourite();
    refreshPresetLists();
}

//==================================================================================================
juce::File VessaneTirelAudioProcessorEditor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Oblek Audio")
        .getChildFile ("Vessane Tirel")
        .getChildFile ("Presets");
}

void VessaneTirelAudioProcessorEditor::setPresetFileDialog (std::shared_ptr<PresetFileDialog> dialog)
{
    if (presetFileDialog != nullptr)
        presetFileDialog->closeAll();

    presetFileDialog = std::move (dialog);
}

void VessaneTirelAudioProcessorEditor::launchSaveDialog()
{
    auto name = audioProcessor.getCurrentPresetName();

    if (name.isEmpty())
        name = "Vessane Tirel Preset";

    const PresetFileDialog::Request request { PresetFileDialog::Purpose::save, "Save Vessane Tirel preset",
                                              getPresetFolder().getChildFile (name + presetExtension), "*.vxpreset" };

    // the editor closes its dialogs as it goes; a result that arrives anyway finds no editor and
    // saves nothing
    presetFileDialog->open (request, [editor = SafePointer<VessaneTirelAudioProcessorEditor> (this)] (const juce::File& chosen)
    {
        if (editor != nullptr)
            editor->handleSaveResult (chosen);
    });
}

void VessaneTirelAudioProcessorEditor::launchLoadDialog()
{
    const PresetFileDialog::Request request { PresetFileDialog::Purpose::load, "Load Vessane Tirel preset",
                                              getPresetFolder(), "*.vxpreset" };

    presetFileDialog->open (request, [editor = SafePointer<VessaneTirelAudioProcessorEditor> (this)] (const juce::File& chosen)
    {
        if (editor != nullptr)
            editor->handleLoadResult (chosen);
    });
}

void VessaneTirelAudioProcessorEditor::handleSaveResult (const juce::File& chosen)
{
    if (chosen.getFullPathName().isNotEmpty())
    {
        // "Pad 1.5" keeps its whole name: the extension is appended, never swapped for the ".5"
        // (which would write "Pad 1.vxpreset" over another preset); "Soft.VXPRESET" stays as it is
        const auto file = chosen.hasFileExtension (presetExtension) ? chosen
                                                                    : juce::File (chosen.getFullPathName() + presetExtension);

        if (audioProcessor.savePresetFile (file, file.getFileNameWithoutExtension(), "User"))
        {
            categoryBox.setText ("User", juce::dontSendNotification);
            refreshPresetLists();
        }
    }
}

void VessaneTirelAudioProcessorEditor::handleLoadResult (const juce::File& chosen)
{
    if (chosen.getFullPathName().isNotEmpty() && audioProcessor.openPresetFile (chosen))
    {
        categoryBox.setText ("User", juce::dontSendNotification);
        refreshPresetLists();
    }
}
