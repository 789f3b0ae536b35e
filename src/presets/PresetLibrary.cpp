/*
 * Answers the preset browser's queries over two lists, factory presets then user presets, which
 * share one combined index where user entries follow the factory ones. Favourites are a list of
 * names, so every preset whose name is a favourite counts as one. Lookups by name stop at the
 * first match, searching the factory list first.
 */
#include "core/PluginProcessor.h"

namespace
{
const juce::String allSounds ("All Sounds");
const juce::String favouritesCategory ("Favourites");
const juce::String userCategory ("User");
} // namespace

bool VessaneTirelAudioProcessor::isFavourite (const juce::String& name) const
{
    return favourites.contains (name);
}

bool VessaneTirelAudioProcessor::isCurrentPresetFavourite() const
{
    return isFavourite (currentPresetName);
}

bool VessaneTirelAudioProcessor::toggleFavourite()
{
    if (isCurrentPresetFavourite())
        favourites.removeString (currentPresetName);
    else
        favourites.add (currentPresetName);

    return isCurrentPresetFavourite();
}

juce::StringArray VessaneTirelAudioProcessor::getPresetCategories() const
{
    // All Sounds comes first, then each factory category in order of first use, then User only
    // when a user preset exists. Favourites is not listed here, though filterPresets accepts it.
    juce::StringArray categories { allSounds };

    for (const auto& preset : factoryPresets)
        categories.addIfNotAlreadyThere (preset.category);

    if (! userPresets.empty())
        categories.addIfNotAlreadyThere (userCategory);

    return categories;
}

juce::StringArray VessaneTirelAudioProcessor::filterPresets (const juce::String& category) const
{
    const auto passes = [this, &category] (const PresetRecord& preset)
    {
        return category == allSounds || preset.category == category
               || (category == favouritesCategory && isFavourite (preset.name));
    };

    juce::StringArray names;

    for (const auto& preset : factoryPresets)
        if (passes (preset))
            names.add (preset.name);

    // The User category takes every user preset whatever its stored category, so a user preset
    // saved under a factory category shows under both.
    for (const auto& preset : userPresets)
        if (category == userCategory || passes (preset))
            names.add (preset.name);

    return names;
}

int VessaneTirelAudioProcessor::findPresetIndex (const juce::String& name) const
{
    int index = 0;

    for (const auto* list : { &factoryPresets, &userPresets })
        for (const auto& preset : *list)
        {
            if (preset.name == name)
                return index;

            ++index;
        }

    return -1;
}

PresetRecord VessaneTirelAudioProcessor::getPresetCopy (int combinedIndex) const
{
    const auto numFactory = static_cast<int> (factoryPresets.size());
    const auto numUser = static_cast<int> (userPresets.size());

    if (combinedIndex >= 0 && combinedIndex < numFactory)
        return factoryPresets[static_cast<size_t> (combinedIndex)];

    if (combinedIndex >= numFactory && combinedIndex < numFactory + numUser)
        return userPresets[static_cast<size_t> (combinedIndex - numFactory)];

    // An index in neither list, such as -1 from findPresetIndex, yields the current sound rather
    // than a stored preset.
    return capturePreset();
}

void VessaneTirelAudioProcessor::selectPresetByIndex (int combinedIndex)
{
    // an index outside both lists re-applies the current sound
    applyPreset (getPresetCopy (combinedIndex));
    currentPresetIndex = combinedIndex;
    currentPresetIsFactory = combinedIndex >= 0 && combinedIndex < getFactoryPresetCount();
}

int VessaneTirelAudioProcessor::getFactoryPresetCount() const
{
    return static_cast<int> (factoryPresets.size());
}
