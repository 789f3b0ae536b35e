/*
 * Draws the editor's text buttons and popup menus with colours fixed in code. drawButtonBackground
 * first lays a shadow under every button, then picks a style by component ID. "tab-button" goes to
 * drawTabBackground. IDs listed in accentStyles get accent rings, a plate and gradient stops whose
 * alphas come from getAccentAlphas. Every other ID gets a neutral gradient, and "effect-toggle"
 * also gets a status light. drawButtonText picks a colour by ID and fits the text using the static
 * getTextHeight and getTextBox. Shared instances come from function-local statics, and
 * useEditorTypeface sets the default sans-serif face for each platform.
 */
#include "editor/VessaneLookAndFeels.h"

#include "editor/EditorStyle.h"

#if JUCE_WINDOWS
 #include <EditorFont.h>
#endif

using namespace EditorStyle;

namespace
{
// The buttons with an accent: their colour and whether they are drawn strong.
struct AccentStyle
{
    // Compared with the button's component ID by findAccentStyle.
    const char* componentId;
    // Every use passes this through withAlphaByte with an alpha byte from getAccentAlphas.
    juce::uint32 accent;
    // Selects wider ring strokes, a smaller plate inset and the stronger alpha set.
    bool strong;
};

// findAccentStyle searches this in order, so only the first row with a given ID is ever used.
constexpr AccentStyle accentStyles[] = {
    { "primary-action",   0xff984860, true },
    { "secondary-action", 0xffc6cee4, false },
    { "panic-action",     0xffd44248, true },
};

// Returns a pointer into the static table, valid for the whole program, or nullptr when the ID is
// not listed; drawButtonBackground then falls back to the neutral style.
const AccentStyle* findAccentStyle (const juce::String& componentId)
{
    for (const auto& style : accentStyles)
        if (componentId == style.componentId)
            return &style;

    return nullptr;
}

// Alpha bytes of an accent button, as [strong][down].
struct AccentAlphas
{
    // Each value is an alpha byte (0..255) applied to the accent colour for one part of the
    // button.
    int ring, innerRing, plate, top, gradientStop, border, borderHighlighted;
};

// Pressing lowers only ring, innerRing, plate and top; gradientStop and both borders stay the
// same. For example, a strong button's ring alpha is 76 up and 61 down.
AccentAlphas getAccentAlphas (bool strong, bool down)
{
    if (strong)
        return down ? AccentAlphas { 61, 34, 17, 61, 46, 138, 199 } : AccentAlphas { 76, 42, 21, 87, 46, 138, 199 };

    return down ? AccentAlphas { 41, 22, 11, 41, 26, 87, 122 } : AccentAlphas { 51, 28, 14, 56, 26, 87, 122 };
}

// Builds an inset rectangle whose size is clamped at 0, so a tiny button gives an empty rectangle
// instead of a negative one. With W = 100, inset 1.2 and loss 0.8, the rectangle spans 1.2..100.4,
// which is 0.4 inside the body's right edge at 100.8.
juce::Rectangle<float> insetBody (float inset, float W, float H, float widthLoss, float heightLoss)
{
    return { inset, inset, juce::jmax (W - widthLoss, 0.0f), juce::jmax (H - heightLoss, 0.0f) };
}

// A selected tab gets two blue rings, a blue top stop and an underline bar. An unselected tab gets
// only a faint white top, brighter on hover, and there the down state changes nothing.
void drawTabBackground (juce::Graphics& g, float W, float H, bool on, bool highlighted, bool down)
{
    const juce::Colour tabBlue (0xff9cb0d2);
    juce::Colour top;

    if (on)
    {
        g.setColour (withAlphaByte (tabBlue, down ? 51 : 76));
        g.drawRoundedRectangle (insetBody (1.2f, W, H, 0.8f, 0.8f), 9.0f, 2.4f);
        g.setColour (juce::Colour (0x1f9cb0d2));
        g.drawRoundedRectangle (insetBody (3.0f, W, H, 4.4f, 4.4f), 7.5f, 1.4f);
        top = withAlphaByte (tabBlue, down ? 46 : 66);
    }
    else
    {
        top = white (highlighted ? 20 : 10);
    }

    // The gradient runs diagonally across the body from its top-left to its bottom-right corner,
    // fading from the top colour to black.
    juce::ColourGradient gradient (top, 0.8f, 0.8f, black (158), 0.8f + W, 0.8f + H, false);
    gradient.addColour (0.42, withAlphaByte (juce::Colour (0xff0e121a), on ? 245 : 224));
    gradient.addColour (0.78, juce::Colour (0xf50a0e14));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.8f, 0.8f, W, H, 9.0f);

    g.setColour (on ? juce::Colour (0x949cb0d2) : white (highlighted ? 61 : 31));
    g.drawRoundedRectangle (insetBody (1.3f, W, H, 1.0f, 1.0f), 9.0f, 1.0f);

    if (on)
    {
        g.setColour (juce::Colour (0xeb9cb0d2));
        // The underline bar is 2 px tall and sits just above the bottom edge, with 10 px cleared
        // at each end (x from 10.8, width W - 20).
        g.fillRoundedRectangle (10.8f, H - 2.2f, juce::jmax (W - 20.0f, 0.0f), 2.0f, 1.0f);
    }
}

// Draws four layers centred on one point: a dark shadow, a glow that is wider when on, the core,
// and a thin rim.
void drawStatusLight (juce::Graphics& g, float W, float H, bool on)
{
    // For a 120 x 30 button, W = 118.4 and H = 28.4, so the light is centred at (103.2, 15.0).
    const auto light = juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ 0.8f + W - 16.0f, 0.8f + H / 2.0f });
    const juce::Colour colour (on ? 0xff52e07e : 0xff465c80);

    g.setColour (black (122));
    g.fillEllipse (light.expanded (3.0f));
    g.setColour (withAlphaByte (colour, on ? 107 : 41));
    g.fillEllipse (light.expanded (on ? 5.0f : 2.0f));
    g.setColour (withAlphaByte (colour, on ? 245 : 128));
    g.fillEllipse (light);
    g.setColour (white (on ? 140 : 41));
    g.drawEllipse (light.reduced (0.7f), 1.0f);
}
} // namespace

//==================================================================================================
void VessaneButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool isHighlighted, bool isDown)
{
    const auto& id = button.getComponentID();
    // W and H leave 0.8 px on each side, so strokes drawn at the body's edge stay inside the
    // component.
    const auto W = juce::jmax ((float) button.getWidth() - 1.6f, 0.0f);
    const auto H = juce::jmax ((float) button.getHeight() - 1.6f, 0.0f);

    // The shadow is drawn 2 px below the body so it shows as a dark lip under it. It comes before
    // the tab branch, so tabs get it too.
    g.setColour (black (87));
    g.fillRoundedRectangle (0.8f, 2.8f, W, H, 9.0f);

    if (id == "tab-button")
    {
        drawTabBackground (g, W, H, button.getToggleState(), isHighlighted, isDown);
        // Tabs return here, so they get neither the shared border and inner line nor the status
        // light.
        return;
    }

    const auto* accentStyle = findAccentStyle (id);
    auto top = white (isDown ? 14 : 22);
    auto border = white (isHighlighted ? 76 : 46);

    // The gradient is built field by field because its early stops depend on the style; stops are
    // added in rising order.
    juce::ColourGradient gradient;
    gradient.point1 = { 0.8f, 0.8f };
    gradient.point2 = { 0.8f + W, 0.8f + H };
    gradient.isRadial = false;

    if (accentStyle != nullptr)
    {
        const juce::Colour accent (accentStyle->accent);
        const auto strong = accentStyle->strong;
        const auto alphas = getAccentAlphas (strong, isDown);
        // k is the plate's inset from the body. A strong plate starts 4.8 px in and is 8 px
        // smaller in each dimension.
        const auto k = strong ? 4.0f : 4.8f;

        g.setColour (withAlphaByte (accent, alphas.ring));
        g.drawRoundedRectangle (insetBody (1.8f, W, H, 2.0f, 2.0f), 9.0f, strong ? 3.0f : 2.2f);
        g.setColour (withAlphaByte (accent, alphas.innerRing));
        g.drawRoundedRectangle (insetBody (3.4f, W, H, 5.2f, 5.2f), 8.0f, strong ? 2.0f : 1.5f);
        g.setColour (withAlphaByte (accent, alphas.plate));
        g.fillRoundedRectangle (insetBody (0.8f + k, W, H, 2.0f * k, 2.0f * k), 6.6f);

        top = withAlphaByte (accent, alphas.top);
        border = withAlphaByte (accent, isHighlighted ? alphas.borderHighlighted : alphas.border);
        gradient.addColour (0.0, top);
        gradient.addColour (0.18, withAlphaByte (accent, alphas.gradientStop));
    }
    else
    {
        // The neutral style has a single top stop before the dark stops that every style shares.
        gradient.addColour (0.0, top);
    }

    gradient.addColour (0.42, juce::Colour (0xeb0d1018));
    gradient.addColour (1.0, black (148));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.8f, 0.8f, W, H, 9.0f);

    g.setColour (border);
    g.drawRoundedRectangle (insetBody (1.3f, W, H, 1.0f, 1.0f), 9.0f, 1.1f);
    g.setColour (black (87));
    g.drawRoundedRectangle (insetBody (2.8f, W, H, 4.0f, 4.0f), 7.0f, 1.0f);

    // The light is drawn last so it sits over the gradient and borders.
    if (id == "effect-toggle")
        drawStatusLight (g, W, H, button.getToggleState());
}

// Tabs keep 10 px margins. Buttons up to 60 px wide get 4 px margins, wider ones 18 px, and
// "effect-toggle" loses another 18 px on the right to clear its light. For example, an effect
// toggle 120 px wide gets x 18 and width 66.
juce::Rectangle<int> VessaneButtonLookAndFeel::getTextBox (const juce::String& componentId, int width, int height)
{
    const auto h = juce::jmax (height, 0);

    if (componentId == "tab-button")
        return { 10, 0, juce::jmax (width - 20, 0), h };

    auto box = width <= 60 ? juce::Rectangle<int> (4, 0, juce::jmax (width - 8, 0), h)
                           : juce::Rectangle<int> (18, 0, juce::jmax (width - 36, 0), h);

    if (componentId == "effect-toggle")
        box.setWidth (juce::jmax (box.getWidth() - 18, 0));

    return box;
}

// A selected tab uses a slightly larger text height. Other buttons use 13 when wider than 36 px,
// and 16 otherwise.
float VessaneButtonLookAndFeel::getTextHeight (const juce::String& componentId, int width, bool toggleState)
{
    if (componentId == "tab-button")
        return toggleState ? 13.4f : 12.8f;

    return width > 36 ? 13.0f : 16.0f;
}

// The pressed state does not affect the text, only its highlight and toggle state do.
void VessaneButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool)
{
    const auto& id = button.getComponentID();
    const auto on = button.getToggleState();
    juce::Colour colour;

    if (id == "tab-button")
        colour = on ? juce::Colour (0xf5b8c2da) : white (isHighlighted ? 199 : 133);
    else if (id == "panic-action")
        colour = withAlphaByte (juce::Colour (0xffffdadc), isHighlighted ? 255 : 240);
    else if (id == "primary-action")
        colour = withAlphaByte (juce::Colour (0xffc2cae0), isHighlighted ? 250 : 230);
    else if (id == "secondary-action")
        colour = withAlphaByte (juce::Colour (0xffe6eaf4), isHighlighted ? 235 : 209);
    else
        colour = white (isHighlighted ? 235 : 194);

    g.setColour (colour);
    g.setFont (plainFont (getTextHeight (id, button.getWidth(), on)));
    // The text is limited to one line, and drawFittedText may shrink or truncate it to fit the
    // box.
    g.drawFittedText (button.getButtonText(), getTextBox (id, button.getWidth(), button.getHeight()),
                      juce::Justification::centred, 1);
}

//==================================================================================================
void VessaneComboLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A vertical gradient with three stops, then a 1 px border around the whole menu.
    juce::ColourGradient gradient (juce::Colour (0xfa0d1118), 0.0f, 0.0f,
                                   juce::Colour (0xfa0a0d13), 0.0f, (float) height, false);
    gradient.addColour (0.45, juce::Colour (0xfa0c0f16));
    g.setGradientFill (gradient);
    g.fillRect (0, 0, width, height);

    g.setColour (white (26));
    g.drawRect (0, 0, width, height, 1);
}

void VessaneComboLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                 bool isActive, bool isHighlighted, bool, bool,
                                                 const juce::String& text, const juce::String&,
                                                 const juce::Drawable*, const juce::Colour* textColour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // A separator is a single horizontal line through the middle with 10 px margins, and nothing
    // else is drawn for it.
    if (isSeparator)
    {
        g.setColour (white (26));
        g.drawLine ((float) (x + 10), (float) y + (float) h / 2.0f,
                    (float) (x + 10 + juce::jmax (w - 20, 0)), (float) y + (float) h / 2.0f, 1.0f);
        return;
    }

    const juce::Rectangle<float> plate ((float) (x + 4), (float) (y + 1),
                                        (float) juce::jmax (w - 8, 0), (float) juce::jmax (h - 2, 0));
    // This prefix test is the only thing that makes an item a favourite; it changes both the plate
    // and the text colour.
    const auto favourite = text.startsWith (filledStar());

    // A highlighted item gets a diagonal gradient plate, a plain favourite gets a flat faint
    // plate, and any other item gets no plate.
    if (isHighlighted)
    {
        juce::ColourGradient gradient (white (favourite ? 41 : 26), plate.getTopLeft(),
                                       black (20), plate.getBottomRight(), false);
        gradient.addColour (0.45, withAlphaByte (juce::Colour (favourite ? 0xffc8d0e6 : 0xffa45268), 36));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (plate, 7.0f);
    }
    else if (favourite)
    {
        g.setColour (juce::Colour (0x14c8d0e6));
        g.fillRoundedRectangle (plate, 7.0f);
    }

    // A colour passed in by the caller replaces the default, but the alpha and brightness changes
    // below still apply to it.
    auto colour = textColour != nullptr ? *textColour : juce::Colour (favourite ? 0xffc8d0e6 : 0xffb2bcd6);

    // An inactive item gets alpha 89 whether or not it is highlighted.
    if (! isActive)
        colour = withAlphaByte (colour, 89);
    else if (isHighlighted)
        colour = colour.brighter (0.18f);
    else
        colour = withAlphaByte (colour, favourite ? 245 : 209);

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    // The text is inset 12 px on each side and kept to one line.
    g.drawFittedText (text, { x + 12, y, juce::jmax (w - 24, 0), juce::jmax (h, 0) },
                      juce::Justification::centredLeft, 1);
}

juce::Font VessaneComboLookAndFeel::getPopupMenuFont()
{
    return plainFont (13.0f);
}

//==================================================================================================
VessaneButtonLookAndFeel& getVessaneButtonLookAndFeel()
{
    // Built on the first call and destroyed during static destruction; C++11 makes this first
    // construction thread-safe.
    static VessaneButtonLookAndFeel instance;
    return instance;
}

VessaneComboLookAndFeel& getVessaneComboLookAndFeel()
{
    static VessaneComboLookAndFeel instance;
    return instance;
}

// On Linux the typeface name is set on every call. On Windows the embedded font is registered only
// when the default typeface is not already DejaVu Sans, so it is not created again for every
// editor.
void EditorStyle::useEditorTypeface()
{
   #if JUCE_LINUX || JUCE_BSD
    // the framework drops its cached typefaces only when the name changes; asked again for every
    // editor because the default look-and-feel is rebuilt when the module's GUI restarts
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
   #elif JUCE_WINDOWS
    // the Windows module carries DejaVu Sans (Verdana, the framework's default there, has no stars);
    // the look-and-feel holds the registered face until the module's GUI shuts down
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // The test reads the name of the typeface the default look-and-feel gives a
    // default-constructed Font.
    if (lookAndFeel.getTypefaceForFont (juce::Font())->getName() != "DejaVu Sans")
        lookAndFeel.setDefaultSansSerifTypeface (
            juce::Typeface::createSystemTypefaceFor (EditorFont::DejaVuSans_ttf, EditorFont::DejaVuSans_ttfSize));
   #endif
}
