// The look-and-feels, the about overlay and a few pixels of the whole window that matter.
#include "EditorTestSupport.h"

#include "editor/VessaneLookAndFeels.h"

namespace
{
using Access = EditorTestAccess;

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds());
}

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// An effect toggle drawn alone by the button look-and-feel.
juce::Image drawEffectToggle (bool on)
{
    juce::TextButton toggle ("CHORUS");
    toggle.setComponentID ("effect-toggle");
    toggle.setLookAndFeel (&getVessaneButtonLookAndFeel());
    toggle.setToggleState (on, juce::dontSendNotification);
    toggle.setSize (184, 25);
    auto image = snapshot (toggle);
    toggle.setLookAndFeel (nullptr);
    return image;
}

// One popup-menu item drawn by the combo look-and-feel on black.
juce::Image drawMenuItem (const juce::String& text, bool highlighted)
{
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    getVessaneComboLookAndFeel().drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, false, false,
                                                    text, {}, nullptr, nullptr);
    return image;
}
} // namespace

TEST (ButtonLookAndFeel, FitsTheTextByStyleAndWidth)
{
    using LookAndFeel = VessaneButtonLookAndFeel;

    // the favourite star (26 wide) and SAVE (48) use the narrow box; wide buttons keep 18 each side
    EXPECT_EQ (LookAndFeel::getTextBox ("", 26, 30), juce::Rectangle<int> (4, 0, 18, 30));
    EXPECT_FLOAT_EQ (LookAndFeel::getTextHeight ("", 26, false), 16.0f);
    EXPECT_EQ (LookAndFeel::getTextBox ("", 48, 30), juce::Rectangle<int> (4, 0, 40, 30));
    EXPECT_FLOAT_EQ (LookAndFeel::getTextHeight ("", 48, false), 13.0f);
    EXPECT_EQ (LookAndFeel::getTextBox ("primary-action", 184, 25), juce::Rectangle<int> (18, 0, 148, 25));

    // an effect toggle keeps its text clear of the status light
    EXPECT_EQ (LookAndFeel::getTextBox ("effect-toggle", 184, 25), juce::Rectangle<int> (18, 0, 130, 25));
    EXPECT_EQ (LookAndFeel::getTextBox ("effect-toggle", 30, 25), juce::Rectangle<int> (4, 0, 4, 25));

    EXPECT_EQ (LookAndFeel::getTextBox ("tab-button", 54, 27), juce::Rectangle<int> (10, 0, 34, 27));
    EXPECT_FLOAT_EQ (LookAndFeel::getTextHeight ("tab-button", 54, true), 13.4f);
    EXPECT_FLOAT_EQ (LookAndFeel::getTextHeight ("tab-button", 54, false), 12.8f);
}

TEST (ButtonLookAndFeel, EffectToggleLightsGreenWhenOn)
{
    // the light's centre: (0.8 + W - 16, 0.8 + H / 2) with W = 182.4, H = 23.4
    const auto on = pixelAt (drawEffectToggle (true), 167.2f, 12.5f);
    const auto off = pixelAt (drawEffectToggle (false), 167.2f, 12.5f);

    EXPECT_GT (on.getGreen(), 180);
    EXPECT_GT (on.getGreen(), on.getRed() + 80);
    EXPECT_GT (on.getGreen(), on.getBlue() + 40);
    EXPECT_LT (off.getGreen(), 140);
    EXPECT_GT (off.getBlue(), off.getGreen());
}

TEST (ComboLookAndFeel, FavouritePresetsGetAPlateOfTheirOwn)
{
    // left of the text, inside the item's plate
    const auto favourite = pixelAt (drawMenuItem (juce::String::charToString (0x2605) + " Aurelium Thread", false), 7.0f, 12.0f);
    const auto plain = pixelAt (drawMenuItem (juce::String::charToString (0x2606) + " Aurelium Thread", false), 7.0f, 12.0f);
    const auto highlighted = pixelAt (drawMenuItem (juce::String::charToString (0x2606) + " Aurelium Thread", true), 7.0f, 12.0f);

    EXPECT_EQ (plain, juce::Colours::black);
    EXPECT_GT (brightness (favourite), 0);
    EXPECT_GT (brightness (highlighted), 0);
    EXPECT_FLOAT_EQ (getVessaneComboLookAndFeel().getPopupMenuFont().getHeight(), 13.0f);
}

TEST_F (EditorTest, AboutPanelScalesWithTheWindowWithinItsLimits)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> panel, close;
    };

    // 0.75 and 2.0 are clamped to 0.85 and 1.35; halves round away from zero
    for (const auto& c : { Case { 1180, 720, { 375, 235, 430, 250 }, { 547, 451, 86, 25 } },
                           Case { 885, 540, { 259, 164, 366, 213 }, { 405, 345, 73, 21 } },
                           Case { 2360, 1440, { 890, 551, 581, 338 }, { 1122, 851, 116, 34 } } })
    {
        editor->setSize (c.width, c.height);
        editor->showAbout();
        auto* overlay = Access::aboutOverlay (*editor);
        EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (overlay->getPanelBounds(), c.panel) << c.width;
        EXPECT_EQ (overlay->getCloseButton().getBounds(), c.close) << c.width;
    }

    // a window too small for the panel keeps 24 pixels of dimmed margin round it
    auto* overlay = Access::aboutOverlay (*editor);
    overlay->setBounds (0, 0, 300, 200);
    EXPECT_EQ (overlay->getPanelBounds(), juce::Rectangle<int> (24, 24, 252, 152));
}

TEST_F (EditorTest, AboutOverlayHidesOnCloseOrAClickOutsideThePanel)
{
    auto* overlay = Access::aboutOverlay (*editor);
    EXPECT_FALSE (overlay->isVisible());

    Access::aboutButton (*editor).onClick();
    EXPECT_TRUE (overlay->isVisible());

    // inside the panel, away from the button: nothing happens
    clickAt (*overlay, { 400.0f, 250.0f });
    EXPECT_TRUE (overlay->isVisible());

    // on the dimmed margin: hidden
    clickAt (*overlay, { 20.0f, 20.0f });
    EXPECT_FALSE (overlay->isVisible());

    editor->showAbout();
    overlay->getCloseButton().onClick();
    EXPECT_FALSE (overlay->isVisible());

    // shown, then resized: the panel follows the window's middle
    editor->showAbout();
    editor->setSize (1770, 1080);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (overlay->getPanelBounds().getCentre(), juce::Point<int> (885, 540));
}

TEST_F (EditorTest, PictureCoversTheBandsDimsUnderTheOverlayAndLightsTheEffects)
{
    // a host forcing 1400 x 720: the background fills the empty bands too
    editor->setSize (1400, 720);
    auto image = snapshot (*editor);

    for (const auto& point : { juce::Point<int> (20, 700), juce::Point<int> (1380, 20), juce::Point<int> (60, 360) })
    {
        const auto band = image.getPixelAt (point.x, point.y);
        EXPECT_EQ (band.getAlpha(), 255) << point.toString();
        EXPECT_NEAR (band.getRed(), 0x0b, 2);
        EXPECT_NEAR (band.getBlue(), 0x15, 3);
    }

    // the chorus toggle is on in the first preset, the ensemble toggle off: their lights
    // (design (954 + 167.2, y + 12.5), moved 110 right by the band)
    ASSERT_TRUE (Access::toggles (*editor)[0]->getToggleState());
    ASSERT_FALSE (Access::toggles (*editor)[1]->getToggleState());
    const auto chorusLight = pixelAt (image, 110.0f + 954.0f + 167.2f, 568.0f + 12.5f);
    const auto ensembleLight = pixelAt (image, 110.0f + 954.0f + 167.2f, 601.0f + 12.5f);
    EXPECT_GT (chorusLight.getGreen(), chorusLight.getRed() + 80);
    EXPECT_LT (ensembleLight.getGreen(), 140);

    // the overlay dims everything outside its panel to 82/255 of its brightness
    editor->setSize (1180, 720);
    const auto before = snapshot (*editor);
    editor->showAbout();
    const auto after = snapshot (*editor);

    for (const auto& point : { juce::Point<int> (300, 250), juce::Point<int> (1121, 580), juce::Point<int> (20, 20) })
    {
        const auto bright = before.getPixelAt (point.x, point.y), dim = after.getPixelAt (point.x, point.y);
        EXPECT_NEAR (dim.getGreen(), bright.getGreen() * 82 / 255, 2) << point.toString();
    }
}
