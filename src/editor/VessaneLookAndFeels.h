#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws every text button of the editor. The style follows the button's component ID:
// "tab-button", "effect-toggle", "primary-action", "secondary-action", "panic-action", and a
// default style for buttons without an ID. Each style has fixed colours: the buttons' own colour
// IDs, the background colour argument and the enabled state are not looked at.
class VessaneButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    // The box the text is fitted into, in the button's coordinates.
    static juce::Rectangle<int> getTextBox (const juce::String& componentId, int width, int height);
    static float getTextHeight (const juce::String& componentId, int width, bool toggleState);
};

// Draws the popup menus of the category and preset boxes; favourite presets ("★ " prefix) get a
// faint plate of their own.
class VessaneComboLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
};

// The module's one instance of each. They hold no state, so every editor shares them; they are
// built on first use (after the framework's colours exist) and outlive every editor.
VessaneButtonLookAndFeel& getVessaneButtonLookAndFeel();
VessaneComboLookAndFeel& getVessaneComboLookAndFeel();
