/*
 * Paints one small macro knob. A name label sits on top and a square slider below takes the mouse
 * input, while paint draws the body, track, value arc, modulation arc, cap and pointer around the
 * slider's bounds. The slider gives the value position, and any change to it repaints the knob.
 * setModulationValue stores an offset from −1 to 1, which paint shows as a second arc from the
 * value to the value plus that offset. Every angle comes from scaleAngle, so both ends of the
 * range meet at the same point.
 */
#include "editor/SmallMacroKnob.h"

using namespace EditorStyle;

namespace
{
// The knob's scale is a full circle starting at the bottom: position p sits at 90 + 360 p degrees.
float scaleAngle (float position) { return 90.0f + 360.0f * position; }

// An arc of straight segments around a centre, from one screen angle to another (backwards when
// the end lies below the start).
juce::Path makeArcPath (juce::Point<float> centre, float radius, float startDegrees, float endDegrees, int segments)
{
    juce::Path path;
    path.startNewSubPath (pointAtAngle (centre, radius, startDegrees));

    // Point i lies at fraction i / segments of the sweep, so the last point lands exactly on the
    // end angle. For example, 90 to 450 degrees in 120 segments advances 3 degrees per step.
    for (int i = 1; i <= segments; ++i)
        path.lineTo (pointAtAngle (centre, radius, startDegrees + (endDegrees - startDegrees) * (float) i / (float) segments));

    return path;
}
} // namespace

SmallMacroKnob::SmallMacroKnob (const juce::String& knobName, juce::Colour accent)
    : name (knobName), accentColour (accent)
{
    setName (knobName);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, white (199));
    nameLabel.setFont (plainFont (11.2f));

    setUpValueSlider (slider, 0.0, 1.0, 0.001, 0.5);
    // The arcs and pointer are drawn by this component, not by the slider, so a value change must
    // repaint the knob itself.
    slider.onValueChange = [this] { repaint(); };

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (slider);
}

void SmallMacroKnob::setModulationValue (float amount)
{
    // Offsets beyond ±1 are clipped before they are compared or stored.
    const auto a = juce::jlimit (-1.0f, 1.0f, amount);

    // Changes under 0.0005 neither repaint nor update the stored value. Going from 0.3 to 0.3003
    // leaves 0.3 in place, but small steps that build up past the threshold still get through.
    if (std::abs (a - modulationValue) >= 0.0005f)
    {
        modulationValue = a;
        repaint();
    }
}

float SmallMacroKnob::getValuePosition()
{
    // Using the proportion of length means a skewed range still gives the visual position rather
    // than the raw value. Clamping keeps the arcs inside 0..1.
    return juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (slider.getValue()));
}

juce::Colour SmallMacroKnob::getValueColour (float t) const
{
    const auto bright = accentColour.brighter (0.22f);
    const auto low = accentColour.interpolatedWith (juce::Colour (0xffc6cee4), 0.34f);
    const auto high = accentColour.interpolatedWith (juce::Colour (0xffacbcdc), 0.4f);

    // Two blends give the colour: t = 0 gives low, 0.5 gives bright and 1 gives high. For example,
    // t = 0.25 lies halfway between low and bright.
    return t < 0.5f ? low.interpolatedWith (bright, 2.0f * t)
                    : bright.interpolatedWith (high, 2.0f * (t - 0.5f));
}

void SmallMacroKnob::resized()
{
    nameLabel.setBounds (0, 6, getWidth(), 16);
    // The slider is a square of side c. For the 80 × 100 upper knobs, c = min(72, 72) = 72 at (4,
    // 24). For the 72 × 82 lower knobs, c = min(54, 64) = 54 at (9, 24).
    const auto c = juce::jmin (getHeight() - 28, getWidth() - 8);
    slider.setBounds (getWidth() / 2 - c / 2, getHeight() / 2 + 10 - c / 2, c, c);
}

void SmallMacroKnob::paint (juce::Graphics& g)
{
    // All geometry comes from the slider square minus a 4-pixel margin. With a side of 72, A = 64,
    // D = 71.68, R = 28.8 and rc = 19.2. L and T lie D / 2 before the centre, so the body circle
    // is centred on it.
    const auto s = slider.getBounds().toFloat();
    const auto A = juce::jmax (s.getWidth() - 8.0f, 0.0f);
    const auto B = juce::jmax (s.getHeight() - 8.0f, 0.0f);
    const juce::Point<float> centre (s.getX() + 4.0f + A / 2.0f, s.getY() + 4.0f + B / 2.0f);
    const auto D = 1.12f * A;
    const auto L = centre.x - 0.56f * A, T = centre.y - 0.56f * A;
    const auto R = 0.45f * A;
    const auto rc = 0.3f * A;
    const auto v = getValuePosition();

    // body
    g.setColour (black (87));
    // The shadow is the same circle shifted 3 pixels down, drawn before the body so the body
    // covers all but its lower edge.
    g.fillEllipse (L, T + 3.0f, D, D);
    juce::ColourGradient body (white (31), L, T, black (168), L + D, T + D, false);
    body.addColour (0.42, juce::Colour (0xc711151e));
    g.setGradientFill (body);
    g.fillEllipse (L, T, D, D);
    g.setColour (white (20));
    g.drawEllipse (L + 2.0f, T + 2.0f, juce::jmax (D - 4.0f, 0.0f), juce::jmax (D - 4.0f, 0.0f), 1.1f);

    // track
    const auto track = makeArcPath (centre, R, 90.0f, 450.0f, 120);
    // The full-circle track is drawn twice, first as a wide dark stroke and then as a narrow light
    // stroke on top.
    strokeIfLine (g, track, black (138), 8.0f);
    strokeIfLine (g, track, white (17), 4.8f);

    // value arc in 96 pieces, its colour changing along the scale; the last piece ends at v
    for (int j = 0; j < 96 && (float) j / 96.0f < v; ++j)
    {
        // Piece j runs from j / 96 to (j + 1) / 96, and the last piece is cut at v. With v = 0.5
        // the loop draws pieces 0 to 47, each coloured by where it starts. With v = 0 it draws
        // nothing.
        const auto piece = makeArcPath (centre, R, scaleAngle ((float) j / 96.0f),
                                        scaleAngle (juce::jmin (v, (float) (j + 1) / 96.0f)), 4);
        const auto k = getValueColour ((float) j / 96.0f);
        strokeIfLine (g, piece, withAlphaByte (k, 46), 9.2f);
        strokeIfLine (g, piece, withAlphaByte (k, 237), 4.6f);
    }

    // modulation arc from the value to where the modulation moved it
    const auto m = modulationValue;

    // Below 0.0035 the offset draws nothing. The end point is clamped to the scale, so v = 0.9
    // with m = 0.3 draws from 0.9 to 1, and v = 1 with any positive m draws nothing. The colour
    // follows the sign of m.
    if (std::abs (m) > 0.0035f)
    {
        const auto e = juce::jlimit (0.0f, 1.0f, v + m);

        if (std::abs (e - v) > 0.002f)
        {
            const auto arc = makeArcPath (centre, R, scaleAngle (v), scaleAngle (e), 42);
            const juce::Colour colour (m >= 0.0f ? 0xff5c2a3e : 0xffe6eaf4);
            strokeIfLine (g, arc, withAlphaByte (colour, 51), 9.2f);
            strokeIfLine (g, arc, withAlphaByte (colour, 219), 4.6f);
            strokeIfLine (g, arc, white (51), 1.1f);
        }
    }

    // accent ring and cap
    g.setColour (withAlphaByte (accentColour, 66));
    // The accent ring sits 8 pixels inside the body's edge. Its size is clamped at zero, like
    // every other inset here, so tiny knobs still draw.
    g.drawEllipse (L + 8.0f, T + 8.0f, juce::jmax (D - 16.0f, 0.0f), juce::jmax (D - 16.0f, 0.0f), 1.1f);

    const juce::Rectangle<float> cap (centre.x - rc, centre.y - rc, 2.0f * rc, 2.0f * rc);
    juce::ColourGradient capFill (white (61), centre.x, centre.y - rc, juce::Colour (0xfa090c12), centre.x, centre.y + rc, false);
    capFill.addColour (0.52, juce::Colour (0xf211141d));
    g.setGradientFill (capFill);
    g.fillEllipse (cap);
    g.setColour (black (115));
    g.drawEllipse (cap, 2.0f);
    g.setColour (white (31));
    const auto innerSide = juce::jmax (2.0f * rc - 8.0f, 0.0f);
    g.drawEllipse (juce::Rectangle<float> (innerSide, innerSide).withCentre (centre), 1.0f);

    // pointer
    const auto angle = scaleAngle (v);
    // The pointer runs from 0.18 to 0.78 of the cap radius along the value's angle. A copy 1 pixel
    // lower is drawn dark first, as its shadow.
    const auto from = pointAtAngle (centre, 0.18f * rc, angle);
    const auto to = pointAtAngle (centre, 0.78f * rc, angle);
    strokeIfLine (g, linePath (from.translated (0.0f, 1.0f), to.translated (0.0f, 1.0f)), black (87), 2.9f);
    strokeIfLine (g, linePath (from, to), white (230), 2.0f);
}
