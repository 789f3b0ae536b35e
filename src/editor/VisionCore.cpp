/*
 * Draws an animated sphere that also works as a seven-mode selector. A hidden, mouse-transparent
 * slider holds the mode 0..6. Mouse presses and drags map the pointer's angle to a mode and set
 * the slider, whose callback updates the mode label and repaints. A 33 ms timer advances phase and
 * repaints either the sphere alone or the whole halo area, depending on whether the halo colour
 * changed. Each paint reads the parameters listed in paletteInputs to build a three-colour
 * palette, which flowColour blends with the phase for every animated layer. The mode names' glyphs
 * are cached and rebuilt only when the bounds or mode change.
 */
#include "editor/VisionCore.h"

#include "core/PluginProcessor.h"

#include <initializer_list>

using namespace EditorStyle;

namespace
{
struct ModeRow
{
    const char* name;
    juce::uint32 colour;
};

// The row index is the mode number, which is why every lookup clamps to 0..6.
constexpr ModeRow modes[] = {
    { "Solo Seed",  0xff74364e },
    { "Chamber",    0xffcedcee },
    { "Section",    0xff9caed0 },
    { "Grand",      0xffb2beda },
    { "Divisi",     0xff602e42 },
    { "Spectral",   0xff462634 },
    { "Otherworld", 0xffdce4f0 },
};

// The palette's inputs in the order of VisionCore::Input: the parameter and, for the four effect
// amounts that count only while their effect is on, its switch.
struct PaletteInputRow
{
    const char* amountId;
    const char* switchId;
};

// Each row's index must match the Input constant (releaseIn, glowIn and so on) that getPalette
// reads, or an amount would tint the wrong colour.
constexpr PaletteInputRow paletteInputs[] = {
    { "mainGesture",     nullptr },
    { "mainField",       nullptr },
    { "mainDynamics",    nullptr },
    { "mainDensity",     nullptr },
    { "mainSpread",      nullptr },
    { "mainTension",     nullptr },
    { "mainBrightness",  nullptr },
    { "mainAir",         nullptr },
    { "mainRelease",     nullptr },
    { "glowAmount",      nullptr },
    { "sparkleAmount",   nullptr },
    { "chorusAmount",    "chorus" },
    { "ensembleAmount",  "ensemble" },
    { "dimensionAmount", "dimension" },
    { "reverbAmount",    "reverb" },
};

struct WeightedColour
{
    juce::Colour colour;
    float weight;
};

// The weighted average of red, green and blue (weights below 0 count as 0), opaque.
juce::Colour mix (std::initializer_list<WeightedColour> terms)
{
    // Sums each channel weighted by its term, then divides by the total. For example, red with
    // weight 1 and blue with weight 3 gives (0.25, 0, 0.75).
    float r = 0.0f, g = 0.0f, b = 0.0f, total = 0.0f;

    for (const auto& term : terms)
    {
        const auto w = juce::jmax (term.weight, 0.0f);
        r += w * term.colour.getFloatRed();
        g += w * term.colour.getFloatGreen();
        b += w * term.colour.getFloatBlue();
        total += w;
    }

    // An empty list or all-zero weights would divide by zero, so black is returned instead.
    if (total <= 0.0f)
        return juce::Colours::black;

    return juce::Colour::fromFloatRGBA (r / total, g / total, b / total, 1.0f);
}

// The display's measures: the sphere's diameter D and radius R, centred in the component.
struct Geometry
{
    // D is the shorter side minus 24, which leaves a 12 px margin. For example, bounds of 300 x
    // 260 give D = 236 and R = 118.
    explicit Geometry (juce::Rectangle<int> bounds)
        : centre (bounds.toFloat().getCentre()),
          D ((float) juce::jmin (bounds.getWidth(), bounds.getHeight()) - 24.0f),
          R (D / 2.0f)
    {
    }

    juce::Point<float> centre;
    float D, R;
};

} // namespace

VisionCore::VisionCore (VessaneTirelAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    setName ("ENSEMBLE CORE");

    for (size_t i = 0; i < paletteSources.size(); ++i)
    {
        // The atomic pointers are cached once here so readInputs does not look up parameters by ID
        // on each frame.
        paletteSources[i].amount = processor.parameters.getRawParameterValue (paletteInputs[i].amountId);

        if (paletteInputs[i].switchId != nullptr)
            paletteSources[i].enabled = processor.parameters.getRawParameterValue (paletteInputs[i].switchId);
    }

    headingLabel.setText ("ENSEMBLE CORE", juce::dontSendNotification);
    headingLabel.setJustificationType (juce::Justification::centred);
    headingLabel.setColour (juce::Label::textColourId, white (194));
    headingLabel.setFont (plainFont (15.0f));
    headingLabel.setInterceptsMouseClicks (false, false);

    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setFont (plainFont (19.0f));
    modeLabel.setInterceptsMouseClicks (false, false);

    setUpValueSlider (slider, 0.0, 6.0, 1.0, 3.0);
    // The slider takes no mouse input; the component's own mouse handlers set its value instead.
    slider.setInterceptsMouseClicks (false, false);

    // The slider only holds the mode; in its transparent colours it draws nothing that shows, but
    // the framework would still build and fill its arcs with every frame of the animation. At
    // alpha 0 it skips painting it altogether.
    slider.setAlpha (0.0f);
    slider.onValueChange = [this]
    {
        updateModeLabel();
        repaint();
    };

    addAndMakeVisible (slider);
    addAndMakeVisible (headingLabel);
    addAndMakeVisible (modeLabel);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    updateModeLabel();
    // A 33 ms period gives roughly 30 animation frames per second.
    startTimer (33);
}

VisionCore::~VisionCore()
{
    // Stopping the timer first keeps timerCallback from running while the members are being
    // destroyed.
    stopTimer();
}

// An out-of-range mode clamps to the nearest end, so -1 gives the first row.
juce::String VisionCore::getModeName (int mode)
{
    return modes[juce::jlimit (0, 6, mode)].name;
}

juce::Colour VisionCore::getModeColour (int mode)
{
    return juce::Colour (modes[juce::jlimit (0, 6, mode)].colour);
}

int VisionCore::getMode() const
{
    // Rounds the slider value, so 2.6 reads as mode 3.
    return juce::jlimit (0, 6, juce::roundToInt (slider.getValue()));
}

void VisionCore::updateModeLabel()
{
    const auto mode = getMode();
    modeLabel.setText (getModeName (mode), juce::dontSendNotification);
    modeLabel.setColour (juce::Label::textColourId, withAlphaByte (getModeColour (mode), 240));
}

void VisionCore::setModeFromPosition (juce::Point<float> position)
{
    const auto offset = position - getLocalBounds().toFloat().getCentre();

    // Presses within 12 px of the centre are ignored, because the angle there changes sharply with
    // tiny moves.
    if (std::hypot (offset.x, offset.y) < 12.0f)
        return;

    const auto arc = arcPositionForAngle (screenAngle (offset), getMode());
    // Inside the gap, the gapState from arcPositionForAngle is used as it is. Otherwise t is
    // scaled to 0..6 and rounded, so t = 0.5 gives mode 3.
    const auto mode = arc.inGap ? arc.gapState : juce::jlimit (0, 6, juce::roundToInt (6.0f * arc.t));
    // The synchronous notification runs onValueChange before this returns, so the label and
    // repaint follow at once.
    slider.setValue ((double) mode, juce::sendNotificationSync);
}

void VisionCore::mouseDown (const juce::MouseEvent& event)
{
    // Paired with gesture.end() in mouseUp, so every value set during the drag falls between the
    // two calls.
    gesture.begin();
    setModeFromPosition (event.position);
}

void VisionCore::mouseDrag (const juce::MouseEvent& event)
{
    setModeFromPosition (event.position);
}

void VisionCore::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

bool VisionCore::hitTest (int x, int y)
{
    const Geometry geometry (getLocalBounds());
    // The clickable area is a circle 8 px wider than the sphere's radius; corners outside it do
    // not count as hits.
    return std::hypot ((float) x - geometry.centre.x, (float) y - geometry.centre.y) <= geometry.R + 8.0f;
}

void VisionCore::resized()
{
    slider.setBounds (getLocalBounds());
    headingLabel.setBounds (0, -8, getWidth(), 24);
    // The mode label is 36 px tall, centred vertically across the full width.
    modeLabel.setBounds (0, getHeight() / 2 - 18, getWidth(), 36);
}

void VisionCore::advancePhase()
{
    // At 0.045 per 33 ms tick, phase advances about 1.36 per second.
    phase += 0.045f;

    // set back to 0 rather than reduced by 32 pi: the animation jumps once about every 74 s
    if (phase > 100.53097f)
        phase = 0.0f;
}

juce::Rectangle<int> VisionCore::getAnimatedArea() const
{
    // only the sphere and its halo move; the heading above them stays as it is
    const Geometry geometry (getLocalBounds());
    // A square of side D + 32, matching the halo ellipse that reaches 16 px past the sphere,
    // clipped to the component.
    return juce::Rectangle<float> (geometry.D + 32.0f, geometry.D + 32.0f).withCentre (geometry.centre)
               .getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

juce::Rectangle<int> VisionCore::getSphereArea() const
{
    // the sphere with its rim's outer half and antialiasing; the filaments, arcs, core, rings,
    // dots and needle all lie inside it, the names and the heading do not move
    const Geometry geometry (getLocalBounds());
    return juce::Rectangle<float> (geometry.D, geometry.D).withCentre (geometry.centre).expanded (3.0f)
               .getSmallestIntegerContainer().getIntersection (getAnimatedArea());
}

juce::Colour VisionCore::haloColour (const Palette& palette, float phase)
{
    return withAlphaByte (flowColour (palette, 0.63f * phase, 0.47f * phase, 0.22f), 46);
}

juce::Rectangle<int> VisionCore::advanceAnimation()
{
    advancePhase();

    const auto halo = haloColour (getPalette(), phase);
    // When the halo colour is unchanged, only the smaller sphere area is repainted and the halo
    // ring outside it is left alone.
    const auto haloMoved = halo != lastHaloColour;
    lastHaloColour = halo;
    return haloMoved ? getAnimatedArea() : getSphereArea();
}

void VisionCore::timerCallback()
{
    // The phase does not advance while the component is hidden, so the animation resumes where it
    // stopped.
    if (! isShowing())
        return;

    repaint (advanceAnimation());
}

std::array<float, VisionCore::numInputs> VisionCore::readInputs() const
{
    std::array<float, numInputs> values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& source = paletteSources[i];
        // A switch counts as on at 0.5 or above, and a row without a switch is always on. A
        // missing amount, or an amount whose switch is off, reads 0.
        const auto on = source.enabled == nullptr || source.enabled->load (std::memory_order_relaxed) >= 0.5f;
        values[i] = (source.amount != nullptr && on) ? source.amount->load (std::memory_order_relaxed) : 0.0f;
    }

    return values;
}

VisionCore::Palette VisionCore::getPalette() const
{
    const auto v = readInputs();
    const auto colour = [] (juce::uint32 argb) { return juce::Colour (argb); };

    // Each base weight keeps a colour present when its input is 0, and a rising input adds weight
    // to that colour. c also mixes in a and b at a fixed 0.6 each.
    const auto a = mix ({ { colour (0xffd8deec), 0.9f + 1.8f * v[releaseIn] },
                          { colour (0xff8c4058), 0.72f + 1.55f * v[brightnessIn] },
                          { colour (0xffe2e6f2), 0.45f + 1.4f * v[sparkleIn] },
                          { colour (0xff9cb0d2), 0.3f + 0.9f * v[fieldIn] },
                          { colour (0xffde9751), 0.2f + 0.85f * v[reverbIn] } });

    const auto b = mix ({ { colour (0xff9cb0d2), 0.85f + 1.75f * v[densityIn] },
                          { colour (0xffacbcdc), 0.8f + 1.55f * v[spreadIn] },
                          { colour (0xff90445c), 0.72f + 1.4f * v[tensionIn] },
                          { colour (0xffacbcdc), 0.5f + 1.25f * v[airIn] },
                          { colour (0xffc2cae0), 0.42f + 1.55f * v[glowIn] },
                          { colour (0xffa04e66), 0.3f + 1.05f * v[gestureIn] },
                          { colour (0xffacbcdc), 0.16f + 0.9f * v[dimensionIn] } });

    const auto c = mix ({ { colour (0xffa04e66), 0.9f + 1.4f * v[dynamicsIn] },
                          { colour (0xffe99f55), 0.35f + 1.05f * v[chorusIn] },
                          { colour (0xffe8c07b), 0.22f + 0.95f * v[ensembleIn] },
                          { colour (0xffc2cae0), 0.28f + 1.15f * v[glowIn] },
                          { a, 0.6f },
                          { b, 0.6f } });

    return { a, b, c };
}

juce::Colour VisionCore::flowColour (const Palette& palette, float a1, float a2, float baseMix)
{
    // t1 swings over 0..1 around 0.5. t2 stays within baseMix ± 0.25, clamped; for example,
    // baseMix 0.22 with sin = -1 gives -0.03, which clamps to 0.
    const auto t1 = juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * std::sin (a1));
    const auto t2 = juce::jlimit (0.0f, 1.0f, baseMix + 0.25f * std::sin (a2));
    // Blends a toward b by t1, then moves that result toward c by t2.
    return palette.a.interpolatedWith (palette.b, t1).interpolatedWith (palette.c, t2);
}

void VisionCore::layOutModeNames()
{
    const auto n = getMode();

    // The cache is rebuilt only when the bounds or the mode change, since the current mode's name
    // uses a larger font.
    if (modeNames.bounds == getLocalBounds() && modeNames.mode == n)
        return;

    modeNames.bounds = getLocalBounds();
    modeNames.mode = n;
    const Geometry geometry (getLocalBounds());

    for (int i = 0; i <= 6; ++i)
    {
        // Names sit at 0.84 R, outside the marker dots at 0.66 R.
        const auto q = pointAtAngle (geometry.centre, 0.84f * geometry.R, sevenStateAngle (i));
        // A 68 x 16 box centred on that point, rounded to whole pixels.
        const juce::Rectangle<int> box (juce::roundToInt (q.x - 34.0f), juce::roundToInt (q.y - 8.0f), 68, 16);
        auto& glyphs = modeNames.glyphs[(size_t) i];

        // as the graphics context's fitted text lays it out: centred, one line
        modeNames.boxes[(size_t) i] = box;
        glyphs.clear();
        glyphs.addFittedText (plainFont (i == n ? 10.6f : 9.6f), getModeName (i), (float) box.getX(), (float) box.getY(),
                              (float) box.getWidth(), (float) box.getHeight(), juce::Justification::centred, 1);
    }
}

// Layers are drawn back to front: halo, sphere, filaments, accent arcs, core, rings, markers and
// names, and the needle last.
void VisionCore::paint (juce::Graphics& g)
{
    const Geometry geometry (getLocalBounds());
    const auto centre = geometry.centre;
    const auto D = geometry.D, R = geometry.R;
    const auto L = centre.x - R, T = centre.y - R;
    const auto p = phase;
    const auto palette = getPalette();
    const auto flow = [&palette] (float a1, float a2, float baseMix) { return flowColour (palette, a1, a2, baseMix); };
    const auto polar = [&centre] (float rx, float ry, float radians)
    {
        return juce::Point<float> (centre.x + rx * std::cos (radians), centre.y + ry * std::sin (radians));
    };

    // halo and sphere
    g.setColour (haloColour (palette, p));
    g.fillEllipse (L - 16.0f, T - 16.0f, D + 32.0f, D + 32.0f);

    // A radial gradient whose centre and edge points circle around the sphere's centre at
    // different rates as the phase moves.
    juce::ColourGradient sphere (withAlphaByte (flow (0.52f * p + 0.6f, 0.41f * p + 1.8f, 0.34f).darker (0.8f), 240),
                                 polar (0.46f * R, 0.42f * R, 0.34f * p + 1.15f),
                                 juce::Colour (0xfb0b0e14),
                                 polar (0.52f * R, 0.48f * R, 0.28f * p + 4.05f), true);
    sphere.addColour (0.27, withAlphaByte (flow (0.71f * p + 2.2f, 0.57f * p + 0.9f, 0.28f), 87));
    sphere.addColour (0.58, withAlphaByte (flow (0.49f * p + 4.1f, 0.66f * p + 1.7f, 0.38f).darker (0.82f), 219));
    g.setGradientFill (sphere);
    g.fillEllipse (L, T, D, D);

    g.setColour (black (92));
    g.drawEllipse (L, T, D, D, 3.2f);

    // filaments
    for (int i = 0; i <= 25; ++i)
    {
        // Filament t runs 0..1 over the 26 filaments. Their radius grows from 0.3 R to 0.8 R,
        // their alpha falls from 0.35 to 0.11 of 255, and their width narrows from 2.6 to 1.5.
        const auto t = (float) i / 25.0f;
        const auto radius = (0.3f + 0.5f * t + 0.025f * std::sin (1.4f * p + 11.0f * t)) * R;
        const auto start = 332.0f * t - 144.0f + 18.0f * std::sin (7.0f * t + p);
        const auto end = start + 70.0f + 48.0f * std::sin (0.7f * p + 8.7f * t);
        const auto colour = flow (0.82f * p + 10.0f * t, 0.57f * p + 6.6f * t, 0.22f + 0.14f * std::sin (0.31f * p + 9.0f * t));
        strokeIfLine (g, centredArc (centre, radius, start, end),
                      withAlphaByte (colour, juce::roundToInt (255.0f * (0.11f + 0.24f * (1.0f - t)))), 2.6f - 1.1f * t);
    }

    // accent arcs
    strokeIfLine (g, centredArc (centre, 0.43f * R, 16.0f * std::sin (0.8f * p) - 142.0f, 28.0f + 20.0f * std::cos (0.6f * p)),
                  withAlphaByte (flow (1.14f * p + 0.2f, 0.63f * p + 1.6f, 0.16f), 138), 5.8f);
    strokeIfLine (g, centredArc (centre, 0.33f * R, 22.0f + 20.0f * std::cos (0.9f * p), 196.0f + 14.0f * std::sin (0.7f * p)),
                  withAlphaByte (flow (0.93f * p + 2.7f, 0.74f * p + 0.5f, 0.18f), 143), 5.2f);

    // core and its highlight
    const auto K = juce::jmax (D - 0.72f * R, 0.0f);
    juce::ColourGradient core (withAlphaByte (flow (0.77f * p + 1.0f, 0.48f * p + 2.2f, 0.24f).brighter (0.12f), 122),
                               polar (0.21f * R, 0.19f * R, 0.58f * p + 2.1f),
                               withAlphaByte (flow (0.68f * p + 3.9f, 0.58f * p + 4.8f, 0.2f).brighter (0.06f), 117),
                               polar (0.23f * R, 0.21f * R, 0.51f * p + 5.0f), true);
    core.addColour (0.35, withAlphaByte (flow (0.59f * p + 5.4f, 0.43f * p + 1.4f, 0.3f), 66));
    core.addColour (0.52, withAlphaByte (flow (0.86f * p + 2.9f, 0.69f * p + 3.5f, 0.42f).darker (1.04f), 214));
    g.setGradientFill (core);
    g.fillEllipse (L + 0.36f * R, T + 0.36f * R, K, K);

    g.setColour (withAlphaByte (flow (1.02f * p + 0.9f, 0.88f * p + 2.6f, 0.26f), 51));
    // The highlight is 0.32 K wide at an offset of 0.34 K, so its centre lies at 0.5 K, the core's
    // centre.
    g.fillEllipse (L + 0.36f * R + 0.34f * K, T + 0.36f * R + 0.34f * K, 0.32f * K, 0.32f * K);

    // hairline and ring
    g.setColour (white (18));
    // A faint hairline 16 px inside the sphere's rim, clamped at 0 for small sizes.
    g.drawEllipse (L + 16.0f, T + 16.0f, juce::jmax (D - 32.0f, 0.0f), juce::jmax (D - 32.0f, 0.0f), 1.0f);
    g.setColour (withAlphaByte (flow (0.94f * p + 4.4f, 0.67f * p + 0.8f, 0.24f), 112));
    g.drawEllipse (L + 2.0f, T + 2.0f, juce::jmax (D - 4.0f, 0.0f), juce::jmax (D - 4.0f, 0.0f), 2.0f);

    // mode markers and names
    const auto n = getMode();
    // Refreshes the cache before the loop below reads its boxes and glyphs.
    layOutModeNames();

    for (int i = 0; i <= 6; ++i)
    {
        const auto mi = getModeColour (i);
        const auto current = i == n;
        const auto angle = sevenStateAngle (i);
        const auto dotSide = current ? 10.0f : 6.0f;
        // Each dot sits at 0.66 R; the current mode's dot is 10 px wide instead of 6 and gets an
        // extra coloured glow.
        const auto dot = juce::Rectangle<float> (dotSide, dotSide).withCentre (pointAtAngle (centre, 0.66f * R, angle));

        g.setColour (black (133));
        g.fillEllipse (dot.expanded (current ? 4.0f : 2.0f));

        if (current)
        {
            g.setColour (withAlphaByte (mi, 61));
            g.fillEllipse (dot.expanded (7.0f));
        }

        g.setColour (withAlphaByte (mi, current ? 245 : 82));
        g.fillEllipse (dot);

        // The cached glyphs are skipped when the repainted area does not touch their box.
        if (g.clipRegionIntersects (modeNames.boxes[(size_t) i]))
        {
            g.setColour (current ? withAlphaByte (mi, 255) : white (189));
            modeNames.glyphs[(size_t) i].draw (g);
        }
    }

    // needle
    const auto needleAngle = sevenStateAngle (n);
    const auto from = pointAtAngle (centre, 0.18f * R, needleAngle);
    const auto to = pointAtAngle (centre, 0.54f * R, needleAngle);
    // A dark copy drawn 1.5 px lower gives the needle its shadow, and the coloured stroke is drawn
    // over it.
    strokeIfLine (g, linePath (from.translated (0.0f, 1.5f), to.translated (0.0f, 1.5f)), black (107), 4.2f);
    strokeIfLine (g, linePath (from, to), withAlphaByte (getModeColour (n), 240), 2.6f);
}
