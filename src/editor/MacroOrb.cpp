/*
 * Runs the seven-state macro orb. A hidden slider stores state s as s / 6, and every paint reads
 * the state back from it. Mouse down opens a host gesture and sets the state from the pointer's
 * angle around the sphere's centre; drags keep setting it, and mouse up closes the gesture. The
 * wheel steps one state and opens its own gesture only when none is open already. The layout flows
 * from resized, which sizes the slider's square, to getCentre and getFitSide, and hit testing, the
 * drawn area and painting all build on those two.
 */
#include "editor/MacroOrb.h"

using namespace EditorStyle;

namespace
{
// One row per state, indexed 0..6: the name and ARGB colour shown by the GESTURE orb, then those
// shown by the FIELD orb.
struct OrbStateRow
{
    const char* gestureName;
    juce::uint32 gestureColour;
    const char* fieldName;
    juce::uint32 fieldColour;
};

constexpr OrbStateRow orbStates[] = {
    { "Sustain", 0xffcad2e8, "Narrow",   0xffbcc6de },
    { "Bow",     0xffacbcdc, "Section",  0xff9eaed0 },
    { "Pulse",   0xffbec8e0, "Wide",     0xffe0e6f2 },
    { "Tremolo", 0xff78344c, "Halo",     0xff7e3850 },
    { "Swell",   0xffd8e0ee, "Orbit",    0xff602c40 },
    { "Strike",  0xff8e4058, "Void",     0xff462634 },
    { "Hybrid",  0xffd6dcee, "Infinite", 0xffdce4f0 },
};

// Offsets the filaments' wobble, so that the two orbs' nests differ.
constexpr float filamentPhaseGesture = 0.0f, filamentPhaseField = 1.2f;

void drawFittedLine (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
{
    // Rounds the float box to whole units and draws a single centred line, shrunk to fit the box.
    g.drawFittedText (text, juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h)),
                      juce::Justification::centred, 1);
}
} // namespace

MacroOrb::MacroOrb (const juce::String& orbName)
    : name (orbName)
{
    setName (orbName);

    // A range of 0..1 with an interval of 1/6 snaps the value onto the seven states.
    setUpValueSlider (slider, 0.0, 1.0, 1.0 / 6.0, 0.0);
    // The slider takes no clicks, so every mouse event reaches the orb's own handlers.
    slider.setInterceptsMouseClicks (false, false);
    slider.onValueChange = [this] { repaint(); };

    addAndMakeVisible (slider);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

int MacroOrb::getState() const
{
    // Rounding undoes the s / 6 storage, so 0.5 gives state 3; the clamp covers values outside
    // 0..1.
    return juce::jlimit (0, 6, juce::roundToInt (slider.getValue() * 6.0));
}

juce::Colour MacroOrb::getStateColour (int state) const
{
    // The clamp makes any int a valid row index.
    const auto& row = orbStates[juce::jlimit (0, 6, state)];
    return juce::Colour (isField() ? row.fieldColour : row.gestureColour);
}

juce::String MacroOrb::getStateName (int state) const
{
    const auto& row = orbStates[juce::jlimit (0, 6, state)];
    return isField() ? row.fieldName : row.gestureName;
}

juce::Point<float> MacroOrb::getCentre() const
{
    const auto s = slider.getBounds().toFloat();
    // An 8-unit margin is kept inside the slider; a 200 by 200 slider at (10, 10) gives A = 184
    // and a centre of (110, 110).
    const auto A = juce::jmax (s.getWidth() - 16.0f, 0.0f), B = juce::jmax (s.getHeight() - 16.0f, 0.0f);
    return { s.getX() + 8.0f + A / 2.0f, s.getY() + 8.0f + B / 2.0f };
}

float MacroOrb::getFitSide() const
{
    const auto s = slider.getBounds().toFloat();
    // The smaller of the inner width and height, never negative; 184 for that same slider.
    return juce::jmin (juce::jmax (s.getWidth() - 16.0f, 0.0f), juce::jmax (s.getHeight() - 16.0f, 0.0f));
}

void MacroOrb::writeState (int state)
{
    // The synchronous notification runs the slider's listeners, including the repaint, before this
    // returns.
    slider.setValue ((double) juce::jlimit (0, 6, state) / 6.0, juce::sendNotificationSync);
}

void MacroOrb::setStateFromPosition (juce::Point<float> position)
{
    const auto offset = position - getCentre();

    // A pointer within 12 units of the centre changes nothing.
    if (std::hypot (offset.x, offset.y) < 12.0f)
        return;

    const auto current = getState();
    const auto arc = arcPositionForAngle (screenAngle (offset), current);

    // In the empty bottom sector, the end state chosen by arcPositionForAngle is written directly.
    if (arc.inGap)
    {
        writeState (arc.gapState);
        return;
    }

    // a drag moves one state once the pointer is 0.76 of a step past it; a pointer 1.35 steps or
    // more away (a click far from the current state) jumps straight to the nearest state
    const auto f = 6.0f * arc.t - (float) current;
    int next = current;

    // For example, with current = 2, t = 0.5 gives f = 1, which is past 0.76 but under 1.35, so
    // the state becomes 3. t = 0.9 gives f = 3.4, which jumps to round(5.4) = 5.
    if (std::abs (f) >= 1.35f)
        next = juce::roundToInt (6.0f * arc.t);
    else if (f >= 0.76f)
        next = current + 1;
    else if (f <= -0.76f)
        next = current - 1;

    writeState (next);
}

void MacroOrb::stepState (int delta)
{
    // The result is clamped, so stepping past either end stays at 0 or 6.
    if (delta != 0)
        writeState (juce::jlimit (0, 6, getState() + delta));
}

void MacroOrb::mouseDown (const juce::MouseEvent& event)
{
    // The gesture is opened before the state changes, so the host sees the change inside the
    // touch.
    gesture.begin();
    setStateFromPosition (event.position);
}

void MacroOrb::mouseDrag (const juce::MouseEvent& event)
{
    setStateFromPosition (event.position);
}

void MacroOrb::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

void MacroOrb::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Whichever wheel axis moved more is used, so horizontal scrolling also steps; a positive
    // delta steps up.
    const auto d = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;

    if (std::abs (d) < 1.0e-4f)
        return;

    // A wheel step during a drag stays inside the drag's gesture; otherwise the step gets its own
    // begin and end.
    const auto wasTouching = gesture.isActive();
    gesture.begin();
    stepState (d > 0.0f ? 1 : -1);

    if (! wasTouching)
        gesture.end();
}

bool MacroOrb::hitTest (int x, int y)
{
    const auto c = getCentre();
    // The hit radius is 1.24 times the sphere's radius, so with a fit side of 184 the sphere's
    // radius is 86 and clicks up to 106.64 away count.
    return std::hypot ((float) x - c.x, (float) y - c.y) <= 1.24f * (getFitSide() - 12.0f) / 2.0f;
}

void MacroOrb::resized()
{
    // The side is the smaller of the width and height minus 48, clamped to 140..318, so a 300 by
    // 260 orb gets a centred 212 square.
    const auto side = juce::jlimit (140, 318, juce::jmin (getWidth(), getHeight()) - 48);
    slider.setBounds (getWidth() / 2 - side / 2, getHeight() / 2 - side / 2, side, side);
}

juce::Rectangle<int> MacroOrb::getDrawnArea() const
{
    // the halo's square and the state names' boxes, with a margin for the text's antialiasing
    const auto centre = getCentre();
    const auto m = getFitSide();
    const auto r = juce::jmax (m - 12.0f, 0.0f) / 2.0f;
    // The halo reaches 14 beyond the sphere on every side, as paint draws it.
    auto area = juce::Rectangle<float> (2.0f * r + 28.0f, 2.0f * r + 28.0f).withCentre (centre);

    // These boxes are the same 72 by 16 boxes, at 0.84 r, that paint uses for the state names.
    for (int i = 0; i <= 6; ++i)
        area = area.getUnion (juce::Rectangle<float> (72.0f, 16.0f).withCentre (pointAtAngle (centre, 0.84f * r, sevenStateAngle (i))));

    return area.expanded (2.0f).getSmallestIntegerContainer();
}

void MacroOrb::paint (juce::Graphics& g)
{
    const auto centre = getCentre();
    const auto cx = centre.x, cy = centre.y;
    const auto m = getFitSide();
    // The sphere is inset 6 units inside the fit square on each side.
    const auto d = juce::jmax (m - 12.0f, 0.0f);
    const auto r = d / 2.0f;
    const auto L = cx - m / 2.0f + 6.0f, T = cy - m / 2.0f + 6.0f;
    const juce::Rectangle<float> sphere (L, T, d, d);

    // the window repaints the core display next door many times a second, and its area overlaps
    // this component's bounds
    if (! g.clipRegionIntersects (getDrawnArea()))
        return;

    const auto s = getState();
    const auto c = getStateColour (s);
    const juce::Colour base (isField() ? 0xff1c2a42 : 0xff462232);
    // The state colour is mixed into dark bases by 36, 24 and 16 percent to get the three shades.
    const auto c1 = base.interpolatedWith (c, 0.36f);
    const auto c2 = juce::Colour (0xff1c222f).interpolatedWith (c, 0.24f);
    const auto c3 = juce::Colour (0xff0b0e14).interpolatedWith (c.darker (0.62f), 0.16f);

    // halo and sphere
    g.setColour (withAlphaByte (c, 38));
    g.fillEllipse (L - 14.0f, T - 14.0f, d + 28.0f, d + 28.0f);

    // A radial gradient whose highlight sits at 18 and 12 percent of d from the sphere's top-left
    // corner.
    juce::ColourGradient sphereFill (withAlphaByte (c1, 240), L + 0.18f * d, T + 0.12f * d,
                                     withAlphaByte (c3, 252), L + d, T + d, true);
    sphereFill.addColour (0.32, withAlphaByte (c2, 199));
    sphereFill.addColour (0.68, juce::Colour (0xf50c1018));
    g.setGradientFill (sphereFill);
    g.fillEllipse (sphere);

    // the nest of filaments
    const auto phase = isField() ? filamentPhaseField : filamentPhaseGesture;
    const auto filamentColour = c.interpolatedWith (juce::Colours::white, 0.08f);

    for (int n = 0; n <= 17; ++n)
    {
        const auto I = (float) n / 17.0f;
        const auto radius = (0.24f + 0.58f * I) * r;
        const auto from = 42.0f * I - 150.0f;
        const auto to = from + 58.0f + 14.0f * std::sin (8.0f * I + phase);
        strokeIfLine (g, centredArc (centre, radius, from, to),
                      withAlphaByte (filamentColour, juce::roundToInt (255.0f * (0.052f + 0.08f * (1.0f - I)))), 1.4f);
    }

    // core
    const auto k = juce::jmax (d - 0.68f * r, 0.0f);
    // The core's diameter k is 0.66 d and it starts 0.34 r (0.17 d) in from the corner, so it
    // shares the sphere's centre.
    const auto coreX = L + 0.34f * r, coreY = T + 0.34f * r;
    juce::ColourGradient coreFill (withAlphaByte (c, 92), coreX, coreY, juce::Colour (0xf50b0e14), coreX + k, coreY + k, true);
    coreFill.addColour (0.48, withAlphaByte (c2.interpolatedWith (c, 0.18f), 87));
    g.setGradientFill (coreFill);
    g.fillEllipse (coreX, coreY, k, k);

    // rims
    g.setColour (black (107));
    // Three rims: a dark outer one 3 wide, a coloured one 2 units in, and a faint one 15 units in.
    g.drawEllipse (sphere, 3.0f);
    g.setColour (withAlphaByte (c, 97));
    g.drawEllipse (L + 2.0f, T + 2.0f, juce::jmax (d - 4.0f, 0.0f), juce::jmax (d - 4.0f, 0.0f), 1.7f);
    g.setColour (white (18));
    g.drawEllipse (L + 15.0f, T + 15.0f, juce::jmax (d - 30.0f, 0.0f), juce::jmax (d - 30.0f, 0.0f), 1.0f);

    // state markers and names
    for (int i = 0; i <= 6; ++i)
    {
        const auto ci = getStateColour (i);
        const auto current = i == s;
        const auto angle = sevenStateAngle (i);
        const auto dotCentre = pointAtAngle (centre, 0.66f * r, angle);
        const auto labelCentre = pointAtAngle (centre, 0.84f * r, angle);
        // The current state's dot is 9 units across and the others 5.6, each on a dark backing
        // disc; only the current one gets a glow.
        const auto dot = juce::Rectangle<float> (current ? 9.0f : 5.6f, current ? 9.0f : 5.6f).withCentre (dotCentre);

        g.setColour (black (current ? 143 : 117));
        g.fillEllipse (dot.expanded (current ? 4.0f : 2.0f));

        if (current)
        {
            g.setColour (withAlphaByte (ci, 51));
            g.fillEllipse (dot.expanded (7.0f));
        }

        g.setColour (withAlphaByte (ci, current ? 245 : 76));
        g.fillEllipse (dot);

        g.setFont (plainFont (current ? 10.6f : 9.4f));
        g.setColour (current ? withAlphaByte (ci, 255) : white (184));
        drawFittedLine (g, getStateName (i), labelCentre.x - 36.0f, labelCentre.y - 8.0f, 72.0f, 16.0f);
    }

    // needle
    const auto angle = sevenStateAngle (s);
    // The needle runs from 0.2 r to 0.54 r, staying inside the marker dots at 0.66 r.
    const auto needleStart = pointAtAngle (centre, 0.2f * r, angle);
    const auto needleEnd = pointAtAngle (centre, 0.54f * r, angle);
    // Its shadow is drawn first, 1.5 units lower.
    strokeIfLine (g, linePath (needleStart.translated (0.0f, 1.5f), needleEnd.translated (0.0f, 1.5f)), black (107), 4.0f);
    strokeIfLine (g, linePath (needleStart, needleEnd), withAlphaByte (c, 240), 2.5f);

    // caption and the current state's name
    g.setFont (plainFont (isField() ? 28.0f : 25.0f));
    g.setColour (juce::Colour (0xe0aebad6));
    // Both text boxes are the sphere's height and centre their line, so starting them at T - 13
    // and T + 25 puts the caption 13 units above the centre and the state name 25 units below it.
    drawFittedLine (g, name, L + 16.0f, T - 13.0f, juce::jmax (d - 32.0f, 0.0f), d);

    g.setFont (plainFont (14.0f));
    g.setColour (withAlphaByte (c.brighter (0.12f), 240));
    drawFittedLine (g, getStateName (s).toUpperCase(), L + 16.0f, T + 25.0f, juce::jmax (d - 32.0f, 0.0f), d);
}
