/*
 * Shows an About panel over the editor, sized from the editor's content scale and centred in the
 * overlay. The panel's bounds are recomputed from the current size wherever they are needed: for
 * layout, painting and hit-testing. The Close button and any click outside the panel both call the
 * editor's hideAbout.
 */
#include "editor/AboutOverlay.h"

#include "editor/PluginEditor.h"
#include "editor/VessaneLookAndFeels.h"

#include <cmath>

using namespace EditorStyle;

namespace
{
// The panel's text, top to bottom: a row takes its height from what is left of the content area,
// a gap (empty text) only takes room.
struct AboutRow
{
    const char* text;
    float height;
    float fontHeight;
    juce::uint32 colour;
};

constexpr AboutRow aboutRows[] = {
    { "Vessane Tirel",          32.0f, 24.0f, 0xffc2cae0 },
    { "by Oblek Audio",         22.0f, 14.0f, 0xff843a52 },
    { "",                       10.0f,  0.0f, 0 },
    { "Version 1.0.1",          19.0f, 13.0f, 0xffb2bcd6 },
    { "",                       10.0f,  0.0f, 0 },
    { "Ensemble Strings Synth", 19.0f, 13.0f, 0xffb2bcd6 },
};

// Half away from zero, as the panel's sizes are rounded.
int roundHalfAway (float value) { return (int) std::lround (value); }
} // namespace

AboutOverlay::AboutOverlay (VessaneTirelAudioProcessorEditor& owner)
    : editor (owner)
{
    closeButton.setButtonText ("Close");
    // The destructor clears this look-and-feel again, so the button holds no pointer to it past
    // the overlay's own lifetime.
    closeButton.setLookAndFeel (&getVessaneButtonLookAndFeel());
    closeButton.onClick = [this] { editor.hideAbout(); };

    addAndMakeVisible (closeButton);
    // The overlay takes clicks for itself and its button, so mouseUp below sees clicks outside the
    // panel.
    setInterceptsMouseClicks (true, true);
}

AboutOverlay::~AboutOverlay()
{
    closeButton.setLookAndFeel (nullptr);
}

float AboutOverlay::getPanelScale() const
{
    // An editor content scale of 2.0 is limited to 1.35 here, so the panel never grows past 1.35
    // times its base size.
    return juce::jlimit (0.85f, 1.35f, editor.getContentScale());
}

juce::Rectangle<int> AboutOverlay::getPanelBounds() const
{
    const auto s = getPanelScale();
    const auto W = getWidth(), H = getHeight();
    // The panel keeps at least 24 px clear on each side. With s = 1 and W = 400, pw = min (430,
    // 352) = 352, and a width under 48 gives 0.
    const auto pw = juce::jmin (roundHalfAway (430.0f * s), juce::jmax (W - 48, 0));
    const auto ph = juce::jmin (roundHalfAway (250.0f * s), juce::jmax (H - 48, 0));
    return { W / 2 - pw / 2, H / 2 - ph / 2, pw, ph };
}

void AboutOverlay::resized()
{
    const auto panel = getPanelBounds();
    const auto s = getPanelScale();
    // The button is centred in a bottom strip of at most 42 px. With s = 1 and ph = 250, bh = 25,
    // so the button's top is py + 250 - 42 + 8 = py + 216.
    const auto strip = juce::jmin (panel.getHeight(), 42);
    const auto bw = roundHalfAway (86.0f * s), bh = roundHalfAway (25.0f * s);

    closeButton.setBounds (panel.getX() + (panel.getWidth() - bw) / 2,
                           panel.getY() + panel.getHeight() - strip + (strip - bh) / 2, bw, bh);
}

void AboutOverlay::mouseUp (const juce::MouseEvent& event)
{
    const auto panel = getPanelBounds().toFloat();
    const auto p = event.position;

    // A release inside the panel does nothing. The Close button is a child, so it handles its own
    // clicks.
    if (p.x >= panel.getX() && p.x < panel.getRight() && p.y >= panel.getY() && p.y < panel.getBottom())
        return;

    editor.hideAbout();
}

void AboutOverlay::paint (juce::Graphics& g)
{
    const auto panel = getPanelBounds().toFloat();
    const auto px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();

    g.fillAll (black (173));

    g.setColour (black (107));
    // A darker copy offset 8 px down acts as the panel's shadow.
    g.fillRoundedRectangle (px, py + 8.0f, pw, ph, 18.0f);

    juce::ColourGradient fill (juce::Colour (0xf50e121a), px, py, juce::Colour (0xfa0a0d13), px + pw, py + ph, false);
    fill.addColour (0.48, juce::Colour (0xfa0c1017));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (panel, 18.0f);

    g.setColour (juce::Colour (0x4c9cb0d2));
    g.drawRoundedRectangle (panel, 18.0f, 1.5f);
    g.setColour (white (41));
    // The inner outline is inset by 3 px with radius 15 (18 - 3), so it follows the outer curve.
    g.drawRoundedRectangle (px + 3.0f, py + 3.0f, juce::jmax (pw - 6.0f, 0.0f), juce::jmax (ph - 6.0f, 0.0f), 15.0f, 1.0f);

    auto y = py + 22.0f;
    // There is a 22 px margin at the top and bottom. The rows need 112 px, so at ph = 250 every
    // row gets its full height.
    auto available = juce::jmax (ph - 44.0f, 0.0f);

    for (const auto& row : aboutRows)
    {
        // When the panel is short, the later rows shrink and then vanish. For example, at ph = 100
        // there are 56 px available: the title takes 32, the byline 22, the first gap 2, and the
        // remaining rows 0.
        const auto height = juce::jmin (available, row.height);

        // A gap row only advances y.
        if (*row.text != 0)
        {
            g.setFont (plainFont (row.fontHeight));
            g.setColour (juce::Colour (row.colour));
            g.drawText (row.text, juce::Rectangle<float> (px + 24.0f, y, juce::jmax (pw - 48.0f, 0.0f), height),
                        juce::Justification::centred, true);
        }

        y += height;
        available -= height;
    }
}
