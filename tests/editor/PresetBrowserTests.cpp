// The preset browser row: the boxes, "<" and ">", the favourite star.
#include "EditorTestSupport.h"

namespace
{
// Prefixes the preset box puts before each name, followed by a space: `filled` for a favourite and
// `hollow` otherwise. The star button shows the same characters without the space.
const juce::String filled = juce::String::charToString (0x2605) + " ";
const juce::String hollow = juce::String::charToString (0x2606) + " ";

// Reads every item's text in index order, so that a test can search a combo box's whole list with
// StringArray::contains.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}
} // namespace

TEST_F (EditorTest, OpensWithEveryCategoryAndEveryPresetUnstarred)
{
    auto& categories = Access::categoryBox (*editor);
    auto& presets = Access::presetBox (*editor);

    ASSERT_EQ (categories.getNumItems(), 9);
    EXPECT_EQ (categories.getItemText (0), "All Sounds");
    EXPECT_EQ (categories.getText(), "All Sounds");
    EXPECT_FALSE (itemTexts (categories).contains ("Favourites"));

    // The box is checked item by item against the processor's own filtered list, not against fixed
    // names, so only the first name is fixed by this test.
    const auto names = processor->filterPresets ("All Sounds");
    ASSERT_EQ (presets.getNumItems(), 32);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (presets.getItemText (i), hollow + names[i]);
        // Item IDs are 1-based list positions: item 0 has ID 1 and item 31 has ID 32. The stepping
        // tests below read positions through getSelectedId on this basis.
        EXPECT_EQ (presets.getItemId (i), i + 1);
    }

    // ID 1 means the first preset, "Aurelium Thread", is current when the editor opens. The
    // favourite test below starts from this state.
    EXPECT_EQ (presets.getSelectedId(), 1);
    EXPECT_EQ (presets.getText(), hollow + "Aurelium Thread");
    EXPECT_EQ (Access::favouriteButton (*editor).getButtonText(), juce::String::charToString (0x2606));
}

TEST_F (EditorTest, StepButtonsLoadTheNeighboursWithWrapAround)
{
    const auto names = processor->filterPresets ("All Sounds");

    // onClick runs the button's handler directly. Starting at position 0, next goes to 1 (ID 2).
    // Two previous clicks go 1 → 0 → 31, wrapping to the last of 32 (ID 32). Next from 31 wraps
    // back to 0 (ID 1).
    Access::nextPresetButton (*editor).onClick();
    EXPECT_EQ (processor->getCurrentPresetName(), names[1]);
    // currentPresetIndex indexes the processor's full preset table, not the filtered list, so it
    // is compared with findPresetIndex of the name.
    EXPECT_EQ (processor->currentPresetIndex, processor->findPresetIndex (names[1]));
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 2);

    Access::previousPresetButton (*editor).onClick();
    Access::previousPresetButton (*editor).onClick();
    EXPECT_EQ (processor->getCurrentPresetName(), names[31]);
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 32);

    Access::nextPresetButton (*editor).onClick();
    EXPECT_EQ (processor->getCurrentPresetName(), names[0]);
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1);
}

TEST_F (EditorTest, ChoosingACategoryLoadsWhatItsListShowsSelected)
{
    auto& categories = Access::categoryBox (*editor);
    const auto all = itemTexts (categories);

    // a category without the current preset: its first preset is loaded
    const auto other = all[all.size() - 1];
    // Guards the premise of the first half: the loaded preset must not belong to the chosen
    // category.
    ASSERT_NE (other, processor->getCurrentPresetCategory());
    // Since IDs are 1-based positions, all.size() selects the last item. sendNotificationSync runs
    // the editor's change handler before the call returns.
    categories.setSelectedId (all.size(), juce::sendNotificationSync);

    const auto names = processor->filterPresets (other);
    ASSERT_FALSE (names.isEmpty());
    EXPECT_EQ (processor->getCurrentPresetName(), names[0]);
    EXPECT_EQ (Access::presetBox (*editor).getNumItems(), names.size());
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1);

    // the category of the current preset: the same preset again, its stored values restored
    Access::nextPresetButton (*editor).onClick();
    const auto current = processor->getCurrentPresetName();
    // mainAir is moved off the preset's stored value. After the three category selections the name
    // must be unchanged and mainAir back to the stored value, showing that the preset was reloaded
    // rather than just kept.
    setPlain ("mainAir", 0.0f);
    categories.setSelectedId (all.size(), juce::sendNotificationSync);
    categories.setSelectedId (1, juce::sendNotificationSync);
    categories.setSelectedId (all.size(), juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentPresetName(), current);
    EXPECT_EQ (getPlain ("mainAir"), processor->getPresetCopy (processor->currentPresetIndex).mainAir);
}

TEST_F (EditorTest, StarMarksTheCurrentPresetAsFavourite)
{
    auto& star = Access::favouriteButton (*editor);

    // One click makes the current preset a favourite. The processor, the star's text and item 0's
    // prefix all change, while item 1 keeps the hollow prefix.
    star.onClick();
    EXPECT_TRUE (processor->isFavourite ("Aurelium Thread"));
    EXPECT_EQ (star.getButtonText(), juce::String::charToString (0x2605));
    EXPECT_EQ (Access::presetBox (*editor).getItemText (0), filled + "Aurelium Thread");
    EXPECT_EQ (Access::presetBox (*editor).getItemText (1).substring (0, 2), hollow);

    // A second click undoes the first, bringing back the hollow prefix and the hollow star.
    star.onClick();
    EXPECT_FALSE (processor->isFavourite ("Aurelium Thread"));
    EXPECT_EQ (star.getButtonText(), juce::String::charToString (0x2606));
    EXPECT_EQ (Access::presetBox (*editor).getItemText (0), hollow + "Aurelium Thread");
}

TEST_F (EditorTest, OpensOnAPresetOfNoListWithoutLoadingAnything)
{
    // a restored state naming a user preset of an earlier instance
    editor.reset();
    // A name and category that match no item in this instance's lists.
    processor->currentPresetName = "Someone's Pad";
    processor->currentPresetCategory = "User";
    setPlain ("mainAir", 0.123f);
    // Building the editor here must load nothing. The boxes fall back to "All Sounds" with ID 1
    // shown selected, while the processor keeps its name and the mainAir value set above.
    editor = std::make_unique<VessaneTirelAudioProcessorEditor> (*processor);

    EXPECT_EQ (Access::categoryBox (*editor).getText(), "All Sounds");
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1);
    EXPECT_EQ (processor->getCurrentPresetName(), "Someone's Pad");
    EXPECT_NEAR (getPlain ("mainAir"), 0.123f, 0.001f);
}
