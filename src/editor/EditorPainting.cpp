/*
 * Paints the editor in two layers: a cached backdrop image and, drawn live on top of it, the
 * output ring. The backdrop holds the gradient, the ribbon band, the divider line and the browser
 * panel's frames. It is rebuilt only when the image is null or the physical pixel scale has
 * changed, and the ribbon path itself is built once for the whole program. The timer callback
 * polls the parameters to keep the performance tabs, the effect controls' enabled state and alpha,
 * and the knobs' modulation display in step. getPerformanceMode reads the mode parameter, falls
 * back on cpuSaver, and otherwise answers 1.
 */
#include "editor/PluginEditor.h"

using namespace EditorStyle;

namespace
{
// Every arc of the ribbon, around both orbs and the core display, uses this one radius in design
// units.
constexpr float ribbonRadius = 180.0f;
// The core's centre lies midway between the orbs in x, since (243 + 937) / 2 = 590, and 60 units
// higher.
const juce::Point<float> leftOrbCentre { 243.0f, 250.0f }, rightOrbCentre { 937.0f, 250.0f }, coreCentre { 590.0f, 190.0f };

// Points around a circle from one angle to another (degrees), the start being the path's
// current point.
void addArcPoints (juce::Path& path, juce::Point<float> centre, float fromDegrees, float toDegrees, int steps)
{
    // k starts at 1 because the start point is already the current point. For -42 to -302 in 96
    // steps, each step turns by -260 / 96, about -2.71 degrees, and the last point lands exactly
    // on toDegrees.
    for (int k = 1; k <= steps; ++k)
        path.lineTo (pointAtAngle (centre, ribbonRadius, fromDegrees + (float) k / (float) steps * (toDegrees - fromDegrees)));
}

// The direction of travel along an arc of falling angle at a point of the circle.
juce::Point<float> travelDirection (float degrees)
{
    // The derivative of (cos a, sin a) is (-sin a, cos a), and negating it gives the unit
    // direction for a falling angle. Every arc in the ribbon runs from a higher angle to a lower
    // one.
    const auto radians = juce::degreesToRadians (degrees);
    return { std::sin (radians), -std::cos (radians) };
}

// A smooth bridge from one circle to the next, leaving and arriving along the arcs.
void addBridgeCurve (juce::Path& path, juce::Point<float> fromCentre, float fromDegrees,
                     juce::Point<float> toCentre, float toDegrees, float tangentLength, float pull)
{
    const auto start = pointAtAngle (fromCentre, ribbonRadius, fromDegrees);
    const auto end = pointAtAngle (toCentre, ribbonRadius, toDegrees);
    const auto span = end - start;
    // The first control point leaves start along the outgoing arc, and the second arrives at end
    // along the next arc, both tangentLength away. Adding span * pull moves each control point
    // toward the other end of the chord, by 8 percent of its length when pull is 0.08.
    path.cubicTo (start + travelDirection (fromDegrees) * tangentLength + span * pull,
                  end - travelDirection (toDegrees) * tangentLength - span * pull,
                  end);
}

// The luminous band round the left orb, under the core display, round the right orb and back over
// the core display. It never changes, so it is built once.
const juce::Path& getRibbonPath()
{
    // A function-local static, built on the first call (thread-safe since C++11) and then shared
    // by every later paint.
    static const juce::Path ribbon = []
    {
        juce::Path path;
        path.startNewSubPath (pointAtAngle (leftOrbCentre, ribbonRadius, -42.0f));
        addArcPoints (path, leftOrbCentre, -42.0f, -302.0f, 96);
        // Each bridge starts at the angle where the previous arc stopped and ends at the angle
        // where the next arc starts, so the outline stays continuous. The last bridge lands back
        // on -42 on the left orb, where the subpath began.
        addBridgeCurve (path, leftOrbCentre, -302.0f, coreCentre, 130.0f, 24.0f, 0.08f);
        addArcPoints (path, coreCentre, 130.0f, 50.0f, 56);
        addBridgeCurve (path, coreCentre, 50.0f, rightOrbCentre, 122.0f, 24.0f, 0.08f);
        addArcPoints (path, rightOrbCentre, 122.0f, -138.0f, 96);
        addBridgeCurve (path, rightOrbCentre, -138.0f, coreCentre, -40.0f, 22.0f, 0.06f);
        addArcPoints (path, coreCentre, -40.0f, -140.0f, 64);
        addBridgeCurve (path, coreCentre, -140.0f, leftOrbCentre, -42.0f, 22.0f, 0.06f);
        // The last bridge already ends at the start point, so the closing segment has zero length.
        path.closeSubPath();
        return path;
    }();

    return ribbon;
}

// Enables or disables a control and sets its alpha; neither call repaints when nothing changed.
void setControlState (juce::Component& component, bool enabled, float alpha)
{
    component.setEnabled (enabled);
    component.setAlpha (alpha);
}
} // namespace

//==================================================================================================
void VessaneTirelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The backdrop is kept in physical pixels so it stays sharp on dense displays; for example, a
    // 600-wide editor at scale 1.5 gives a 900-pixel-wide image.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelWidth = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto pixelHeight = juce::roundToInt ((float) getHeight() * pixelScale);

    // resized() drops the backdrop; a new pixel scale redraws it too
    if (backdrop.isNull() || backdropPixelScale != pixelScale)
    {
        // Cleared first, so that an editor with no area is left with no image instead of a stale
        // one.
        backdrop = {};

        if (pixelWidth > 0 && pixelHeight > 0)
        {
            // false leaves the new pixels uncleared, because paintBackdrop starts by filling the
            // local bounds.
            backdrop = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
            juce::Graphics backdropGraphics (backdrop);
            // This scale lets paintBackdrop draw in logical coordinates onto the physical-pixel
            // image.
            backdropGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
            paintBackdrop (backdropGraphics);
        }

        // Stored after the redraw, so the comparison above tests the scale the current image was
        // made at.
        backdropPixelScale = pixelScale;
    }

    if (backdrop.isValid())
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixelScale));

    // The saved state takes the content transform off again when paint returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (getContentTransform());
    // Drawn on every paint rather than into the backdrop, because it follows the output slider's
    // value.
    paintOutputRing (g);
}

void VessaneTirelAudioProcessorEditor::paintBackdrop (juce::Graphics& g)
{
    // This gradient runs corner to corner in window coordinates, before the content transform is
    // applied.
    juce::ColourGradient background (juce::Colour (0xff0b0e15), 0.0f, 0.0f,
                                     juce::Colour (0xff0c0f16), (float) getWidth(), (float) getHeight(), false);
    background.addColour (0.5, juce::Colour (0xff0a0d13));
    g.setGradientFill (background);
    g.fillRect (getLocalBounds());

    juce::Graphics::ScopedSaveState saved (g);
    // Everything after this point is drawn in design coordinates.
    g.addTransform (getContentTransform());

    paintRibbon (g);

    g.setColour (white (15));
    g.drawLine (24.0f, 608.0f, 1156.0f, 608.0f, 1.0f);

    paintBrowserPanel (g);
}

void VessaneTirelAudioProcessorEditor::paintRibbon (juce::Graphics& g)
{
    const auto& ribbon = getRibbonPath();

    // A shadow: the same band filled 7 units lower, before the body is drawn over it.
    g.setColour (black (87));
    g.fillPath (ribbon, juce::AffineTransform::translation (0.0f, 7.0f));

    // Both end points have x = 0, so the body's shading runs vertically from y 10 to y 430.
    juce::ColourGradient body (white (33), 0.0f, 10.0f, black (76), 0.0f, 430.0f, false);
    body.addColour (0.43, juce::Colour (0x85425678));
    g.setGradientFill (body);
    g.fillPath (ribbon);

    // The wide dark edge is stroked first and the thin light lines over it, with mitered joins and
    // butt ends.
    const struct
    {
        juce::Colour colour;
        float width;
    } strokes[] = { { black (87), 6.0f }, { white (46), 1.3f }, { juce::Colour (0x219cb0d2), 2.8f } };

    for (const auto& stroke : strokes)
    {
        g.setColour (stroke.colour);
        g.strokePath (ribbon, juce::PathStrokeType (stroke.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void VessaneTirelAudioProcessorEditor::paintBrowserPanel (juce::Graphics& g)
{
    // The panel's top is 11 units (34 - 23) below the subtitle label's bottom; the panel is 570
    // wide and 46 high, starting at x 177.
    const auto t = (float) (subtitleLabel.getBottom() + 34 - 23);

    juce::ColourGradient fill (white (14), 177.0f, t, black (148), 747.0f, t + 46.0f, false);
    fill.addColour (0.45, juce::Colour (0xf0160f0c));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (177.0f, t, 570.0f, 46.0f, 12.0f);

    g.setColour (black (92));
    // An inner dark outline, inset 2 with radius 10, lies under the outer light one.
    g.drawRoundedRectangle (179.0f, t + 2.0f, 566.0f, 42.0f, 10.0f, 1.0f);
    g.setColour (white (38));
    g.drawRoundedRectangle (177.0f, t, 570.0f, 46.0f, 12.0f, 1.1f);

    // frames: both step buttons, category, preset, favourite, SAVE, LOAD
    const std::pair<float, float> frames[] = { { 185.0f, 70.0f }, { 268.0f, 108.0f }, { 386.0f, 200.0f },
                                               { 595.0f, 26.0f }, { 629.0f, 48.0f }, { 685.0f, 48.0f } };
    g.setColour (white (26));

    // Each frame is 30 high and starts 8 below the panel's top, which centres it in the 46-unit
    // height (8 + 30 + 8).
    for (const auto& [x, width] : frames)
        g.drawRoundedRectangle (x, t + 8.0f, width, 30.0f, 7.0f, 1.0f);

    // The captions sit in the top 11 units of the category and preset frames, whose x and width
    // they repeat.
    const auto captionY = juce::roundToInt (t + 8.0f);
    g.setFont (plainFont (10.0f));
    g.setColour (white (117));
    g.drawFittedText ("CATEGORY", { 268, captionY, 108, 11 }, juce::Justification::centredLeft, 1);
    g.drawFittedText ("PRESET", { 386, captionY, 200, 11 }, juce::Justification::centredLeft, 1);
}

void VessaneTirelAudioProcessorEditor::paintOutputRing (juce::Graphics& g)
{
    const auto bounds = outputSlider.getBounds().toFloat();

    // Nothing is drawn until the slider has been given a size.
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    const auto cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const auto r = 0.42f * bounds.getWidth();
    const auto d = 2.0f * r;
    const auto v = (float) outputSlider.getValue();
    // The slider's 0..1 value maps to decibels: 0 gives -24.0, 0.5 gives -7.5 and 1 gives +9.0.
    const auto level = -24.0f + 33.0f * v;

    g.setColour (black (89));
    g.fillEllipse (cx - r, cy - r + 3.0f, d, d);

    juce::ColourGradient face (white (56), cx - r, cy - r, juce::Colour (0xfa090c12), cx + r, cy + r, false);
    face.addColour (0.48, juce::Colour (0xeb11141d));
    g.setGradientFill (face);
    g.fillEllipse (cx - r, cy - r, d, d);

    g.setColour (white (33));
    // jmax keeps the inner ring's size from going negative on a very small slider.
    g.drawEllipse (cx - r + 3.0f, cy - r + 3.0f, juce::jmax (d - 6.0f, 0.0f), juce::jmax (d - 6.0f, 0.0f), 1.0f);

    // the pointer sweeps from 132 degrees (lower left) over the top to 408 (lower right)
    const auto angle = 132.0f + 276.0f * v;
    // pointAtAngle counts clockwise from +x, so v = 0.5 gives 270 degrees, pointing straight up,
    // and 408 is 48 degrees past a full turn. The pointer runs from 0.18 r to 0.78 r.
    const juce::Point<float> centre (cx, cy);
    g.setColour (white (224));
    g.drawLine ({ pointAtAngle (centre, 0.18f * r, angle), pointAtAngle (centre, 0.78f * r, angle) }, 2.0f);

    // The level bar sits 10 units to the right of the ring.
    const auto bx = bounds.getRight() + 10.0f, by = bounds.getY() + 11.0f;
    g.setColour (black (87));
    g.fillRoundedRectangle (bx, by, 88.0f, 22.0f, 6.0f);
    juce::ColourGradient bar (juce::Colour (0xffa4b4d6), bx + 5.0f, by + 11.0f, juce::Colour (0xffc6cee4), bx + 88.0f, by + 11.0f, false);
    g.setGradientFill (bar);
    // The fill is inset 5 units and grows to 78 * v, so v = 1 reaches 83 of the bar's 88 units.
    g.fillRoundedRectangle (bx + 5.0f, by + 7.0f, 78.0f * v, 8.0f, 2.0f);
    g.setColour (white (31));
    g.drawRoundedRectangle (bx, by, 88.0f, 22.0f, 6.0f, 1.0f);

    g.setFont (plainFont (11.0f));
    g.setColour (juce::Colours::white.withAlpha (0.78f));
    g.drawFittedText ("OUTPUT", { juce::roundToInt (bx), juce::roundToInt (by - 18.0f), 70, 14 }, juce::Justification::centredLeft, 1);
    g.setColour (juce::Colours::white.withAlpha (0.54f));
    // The value box ends at bx + 88 (30 + 58), so the number is right-aligned with the bar's right
    // edge and shown with one decimal.
    g.drawFittedText (juce::String (level, 1) + " dB", { juce::roundToInt (bx + 30.0f), juce::roundToInt (by - 18.0f), 58, 14 },
                      juce::Justification::centredRight, 1);
}

//==================================================================================================
void VessaneTirelAudioProcessorEditor::timerCallback()
{
    // The parameters are polled here rather than listened to, so changes made by the host or by
    // automation show up within one timer tick.
    updateTabButtons();
    updateEffectAvailability();
    updateKnobModulation();
}

// A binding whose targetIndex is 0 or less always shows zero modulation.
void VessaneTirelAudioProcessorEditor::updateKnobModulation()
{
    // the knobs repaint only when their amount moved by 0.0005 or more
    for (const auto& binding : knobBindings)
        binding.knob->setModulationValue (binding.targetIndex > 0 ? audioProcessor.getModulationDisplay (binding.targetIndex) : 0.0f);
}

int VessaneTirelAudioProcessorEditor::getPerformanceMode (juce::AudioProcessorValueTreeState& parameters)
{
    if (auto* mode = parameters.getRawParameterValue ("performanceMode"))
        return juce::jlimit (0, 3, juce::roundToInt (mode->load()));

    if (auto* cpuSaver = parameters.getRawParameterValue ("cpuSaver"))
        return cpuSaver->load() >= 0.5f ? 2 : 1;

    return 1;
}

void VessaneTirelAudioProcessorEditor::updateTabButtons()
{
    const auto mode = getPerformanceMode (audioProcessor.parameters);
    // The order of this array matches the mode values 0..3 that setPerformanceMode writes.
    juce::TextButton* tabs[] = { &fullModeButton, &optimalModeButton, &cpuSaverModeButton, &ultraSaverModeButton };

    // neither call repaints when nothing changed
    for (int i = 0; i < 4; ++i)
    {
        tabs[i]->setToggleState (mode == i, juce::dontSendNotification);
        // Every tab but the selected one is dimmed to 0.72.
        tabs[i]->setAlpha (mode == i ? 1.0f : 0.72f);
    }
}

void VessaneTirelAudioProcessorEditor::updateEffectAvailability()
{
    // Modes 2 and 3 are the saver modes.
    const auto mode = getPerformanceMode (audioProcessor.parameters);

    // the saver modes switch chorus, ensemble, dimension and glass off; Ultra Saver also thins
    // the reverb, whose controls stay live but dimmed
    for (auto* control : std::initializer_list<juce::Component*> { &chorusToggle, &chorusKnob, &ensembleToggle, &dimensionToggle, &shimmerKnob })
        setControlState (*control, mode < 2, mode < 2 ? 1.0f : 0.3f);

    // The reverb controls stay enabled in every mode; only mode 3 dims them, to 0.68.
    for (auto* control : std::initializer_list<juce::Component*> { &reverbToggle, &reverbKnob })
        setControlState (*control, true, mode >= 3 ? 0.68f : 1.0f);
}
