/*
 * Tests the processor's preset library: how the factory bank is listed by category, how user
 * presets join after it, and how selecting, copying, favouriting and resetting work. Each test
 * builds a fresh processor and pushes user presets straight into userPresets. Preset indices
 * therefore run through the 32 factory presets first (0 to 31), then through userPresets from 32
 * on. The same combined indexing is used by findPresetIndex, selectPresetByIndex and
 * getPresetCopy.
 */
#include "PresetTestSupport.h"

namespace
{
// Only the name, category and mainAir 0.123 are set, and every other field keeps the record's
// defaults, so EXPECT_PARAMETER on mainAir shows that this record, not a factory one, was applied.
PresetRecord userPreset (const char* name, const char* category)
{
    PresetRecord record;
    record.name = name;
    record.category = category;
    record.mainAir = 0.123f;
    return record;
}
} // namespace

TEST (PresetLibrary, NewProcessorListsTheFactoryBank)
{
    auto processor = makeProcessor();
    const auto categories = processor->getPresetCategories();
    // With no user presets and no favourites, only the nine factory categories are listed.
    EXPECT_EQ (categories.size(), 9);
    EXPECT_FALSE (categories.contains ("User"));
    EXPECT_FALSE (categories.contains ("Favourites"));

    const auto all = processor->filterPresets ("All Sounds");
    ASSERT_EQ (all.size(), 32);

    // "All Sounds" keeps bank order, so entry i must be the name of factoryPresets[i].
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (all[i], processor->factoryPresets[static_cast<size_t> (i)].name);

    EXPECT_EQ (processor->filterPresets ("Umbral Fibres"),
               juce::StringArray ({ "Obsidian Veil", "Vesper Canticle", "Ashen Impulse", "Hollow Overtone" }));
    // An empty category and an unknown one both give an empty list rather than falling back to all
    // presets.
    EXPECT_TRUE (processor->filterPresets ("User").isEmpty());
    EXPECT_TRUE (processor->filterPresets ("Nowhere").isEmpty());
}

TEST (PresetLibrary, UserPresetsFollowTheFactoryBank)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.userPresets.push_back (userPreset ("Obsidian Veil", "Umbral Fibres"));
    p.userPresets.push_back (userPreset ("Odd One", "Elsewhere"));

    // "User" is appended last once user presets exist, but a user preset's own category
    // ("Elsewhere") is not added to the list even though filtering by it still finds the preset.
    EXPECT_EQ (p.getPresetCategories().strings.getLast(), "User");
    EXPECT_FALSE (p.getPresetCategories().contains ("Elsewhere"));
    EXPECT_EQ (p.filterPresets ("User"), juce::StringArray ({ "Obsidian Veil", "Odd One" }));
    EXPECT_EQ (p.filterPresets ("Elsewhere"), juce::StringArray ({ "Odd One" }));

    // A user preset in a factory category follows that category's four factory presets: 4 + 1 = 5,
    // so it sits at index 4.
    const auto umbral = p.filterPresets ("Umbral Fibres");
    ASSERT_EQ (umbral.size(), 5);
    EXPECT_EQ (umbral[4], "Obsidian Veil");

    // 32 factory + 2 user = 34, with the user presets at 32 and 33 in push order.
    const auto all = p.filterPresets ("All Sounds");
    ASSERT_EQ (all.size(), 34);
    EXPECT_EQ (all[32], "Obsidian Veil");
    EXPECT_EQ (all[33], "Odd One");

    // lookups prefer the factory list and are exact
    EXPECT_EQ (p.findPresetIndex ("Obsidian Veil"), 4);
    // "Odd One" exists only in the user list, at 32 + 1 = 33; matching is case- and
    // whitespace-exact, and an empty name finds nothing.
    EXPECT_EQ (p.findPresetIndex ("Odd One"), 33);
    EXPECT_EQ (p.findPresetIndex ("aurelium thread"), -1);
    EXPECT_EQ (p.findPresetIndex ("Aurelium Thread "), -1);
    EXPECT_EQ (p.findPresetIndex (""), -1);
}

TEST (PresetLibrary, SelectingByIndexSetsTheCurrentPreset)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.userPresets.push_back (userPreset ("Mine", "User"));

    // 31 is the last factory preset, and mainDensity 0.92 shows its values were written to the
    // parameters.
    p.selectPresetByIndex (31);
    EXPECT_EQ (p.getCurrentPresetName(), "Vessane Grand Tirel");
    EXPECT_EQ (p.currentPresetIndex, 31);
    EXPECT_TRUE (p.currentPresetIsFactory);
    EXPECT_PARAMETER (p, "mainDensity", 0.92f);

    // Index 32 is userPresets[0], so the factory flag drops and the user record's mainAir reaches
    // the parameter.
    p.selectPresetByIndex (32);
    EXPECT_EQ (p.getCurrentPresetName(), "Mine");
    EXPECT_EQ (p.getCurrentPresetCategory(), "User");
    EXPECT_EQ (p.currentPresetIndex, 32);
    EXPECT_FALSE (p.currentPresetIsFactory);
    EXPECT_PARAMETER (p, "mainAir", 0.123f);

    // out of range: the current sound stays, the flag is cleared
    p.selectPresetByIndex (3);
    // "infinite" is changed after preset 3 is applied, so the captured record can be checked for
    // whether an out-of-range selection touches the sound.
    p.setParameterPlain ("infinite", 1.0f);
    const auto before = p.capturePreset();

    // With one user preset, 33 is already one past the end; -1 and 1000 cover the other side and a
    // far value.
    for (const int outside : { -1, 33, 1000 })
    {
        // Forcing the flag on before each call shows that the out-of-range selection itself clears
        // it.
        p.currentPresetIsFactory = true;
        p.selectPresetByIndex (outside);
        EXPECT_EQ (p.currentPresetIndex, outside);
        EXPECT_FALSE (p.currentPresetIsFactory);
        // The captured record is unchanged, yet "infinite" reads 0, so that parameter lies outside
        // the record and is reset even by a selection that applies nothing.
        expectSameRecord (p.capturePreset(), before);
        EXPECT_PARAMETER (p, "infinite", 0.0f);
    }

    // The name still belongs to preset 3 after all the out-of-range selections.
    EXPECT_EQ (p.getCurrentPresetName(), "Glass Ascension");
}

TEST (PresetLibrary, GetPresetCopyFallsBackToTheCurrentSound)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.userPresets.push_back (userPreset ("Mine", "User"));
    // Out-of-range indices return the current sound as capturePreset sees it, instead of failing.
    expectSameRecord (p.getPresetCopy (5), p.factoryPresets[5]);
    expectSameRecord (p.getPresetCopy (32), p.userPresets[0]);
    expectSameRecord (p.getPresetCopy (-3), p.capturePreset());
}

TEST (PresetLibrary, FavouritesToggleByName)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.userPresets.push_back (userPreset ("Lunar Resonance", "User"));
    EXPECT_TRUE (p.filterPresets ("Favourites").isEmpty());

    // "Lunar Resonance" exists in both lists; findPresetIndex picks the factory one, and
    // toggleFavourite returns the new state.
    p.selectPresetByIndex (p.findPresetIndex ("Lunar Resonance"));
    EXPECT_FALSE (p.isCurrentPresetFavourite());
    EXPECT_TRUE (p.toggleFavourite());
    EXPECT_TRUE (p.isFavourite ("Lunar Resonance"));
    EXPECT_FALSE (p.isFavourite ("lunar resonance"));
    // Favourites are stored by exact name, so the factory and the user preset sharing it are both
    // listed.
    EXPECT_EQ (p.filterPresets ("Favourites"), juce::StringArray ({ "Lunar Resonance", "Lunar Resonance" }));

    EXPECT_FALSE (p.toggleFavourite());
    EXPECT_TRUE (p.favourites.isEmpty());
    EXPECT_TRUE (p.filterPresets ("Favourites").isEmpty());

    // any current name can be marked, even one no list shows
    p.changeProgramName (0, "Generated");
    EXPECT_TRUE (p.toggleFavourite());
    EXPECT_TRUE (p.filterPresets ("Favourites").isEmpty());
}

TEST (PresetLibrary, ResetAppliesTheFirstPresetBeforeRaisingTheFlag)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    // Starting from another preset with an edited parameter shows that the reset really reapplies
    // preset 0 (mainDynamics back to 0.64) besides setting the pending flag.
    p.selectPresetByIndex (12);
    p.setParameterPlain ("mainDynamics", 0.01f);
    ASSERT_FALSE (p.isResetPending());

    p.resetToFirstPreset();
    EXPECT_TRUE (p.isResetPending());
    EXPECT_EQ (p.getCurrentPresetName(), "Aurelium Thread");
    EXPECT_EQ (p.currentPresetIndex, 0);
    EXPECT_TRUE (p.currentPresetIsFactory);
    EXPECT_PARAMETER (p, "mainDynamics", 0.64f);
}
