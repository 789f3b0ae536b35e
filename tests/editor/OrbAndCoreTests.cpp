// The seven-state orbs and the ensemble-core display: pointer mapping, wheel, hit areas,
// animation and the host gestures around the user's changes.
#include "EditorTestSupport.h"

namespace
{
// A point at a screen angle (degrees, clockwise from +x) and distance from a centre.
juce::Point<float> at (juce::Point<float> centre, float degrees, float distance)
{
    const auto radians = juce::degreesToRadians (degrees);
    return { centre.x + distance * std::cos (radians), centre.y + distance * std::sin (radians) };
}

// An orb laid out as in the editor, at a given state.
struct OrbAtState
{
    MacroOrb orb { "GESTURE" };

    explicit OrbAtState (int state)
    {
        orb.setSize (450, 390);
        orb.getSlider().setValue (state / 6.0, juce::sendNotificationSync);
    }

    int pointAt (float degrees, float distance = 100.0f)
    {
        orb.setStateFromPosition (at (orb.getCentre(), degrees, distance));
        return orb.getState();
    }
};

// The angle of a fractional position t (0..1) on the seven-state arc.
float arcAngle (float t) { return 124.0f + 292.0f * t; }
} // namespace

TEST (MacroOrb, LaysOutItsSphereInTheMiddle)
{
    MacroOrb orb ("FIELD");
    orb.setSize (450, 390);
    EXPECT_EQ (orb.getSlider().getBounds(), juce::Rectangle<int> (66, 36, 318, 318));
    EXPECT_EQ (orb.getCentre(), juce::Point<float> (225.0f, 195.0f));
    EXPECT_FLOAT_EQ (orb.getFitSide() - 12.0f, 290.0f);

    // the hit area is a circle 24 % larger than the sphere (radius 179.8)
    EXPECT_TRUE (orb.hitTest (225 + 179, 195));
    EXPECT_FALSE (orb.hitTest (225 + 181, 195));
    EXPECT_FALSE (orb.hitTest (0, 0));
}

TEST (MacroOrb, DrawsNothingOutsideTheAreaItReports)
{
    // the orb skips painting when the clip misses this area, so it has to hold every pixel drawn
    for (const char* name : { "GESTURE", "FIELD" })
    {
        for (const auto& size : { juce::Point<int> (450, 390), juce::Point<int> (338, 293), juce::Point<int> (180, 120) })
        {
            for (int state : { 0, 3, 6 })
            {
                MacroOrb orb (name);
                orb.setSize (size.x, size.y);
                orb.getSlider().setValue (state / 6.0, juce::sendNotificationSync);

                juce::Image picture (juce::Image::ARGB, size.x, size.y, true);
                {
                    juce::Graphics g (picture);
                    orb.paintEntireComponent (g, false);
                }

                juce::Rectangle<int> drawn;
                for (int y = 0; y < size.y; ++y)
                    for (int x = 0; x < size.x; ++x)
                        if (picture.getPixelAt (x, y).getAlpha() != 0)
                            drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

                EXPECT_FALSE (drawn.isEmpty());
                EXPECT_TRUE (orb.getDrawnArea().contains (drawn))
                    << name << " " << size.toString() << " state " << state << ": drawn " << drawn.toString()
                    << ", reported " << orb.getDrawnArea().toString();
            }
        }
    }
}

TEST (MacroOrb, MapsPointerPositionsToStates)
{
    struct Case
    {
        int from;
        float degrees;
        int expected;
    };

    const Case cases[] = {
        { 2, 270.0f, 3 }, { 4, 270.0f, 3 }, { 0, 270.0f, 3 },        // straight up: state 3, also as a jump from 0
        { 2, arcAngle (2.70f / 6.0f), 2 },                           // a drag switches 0.76 of a step past the state
        { 2, arcAngle (2.80f / 6.0f), 3 },
        { 3, arcAngle (2.30f / 6.0f), 3 },                           // and back only 0.76 below it
        { 3, arcAngle (2.20f / 6.0f), 2 },
        { 0, arcAngle (1.30f / 6.0f), 1 },                           // one step at a time below 1.35 steps away
        { 0, arcAngle (1.40f / 6.0f), 1 },                           // 1.35 or more: the nearest state at once
        { 0, arcAngle (4.90f / 6.0f), 5 },
        { 6, 130.0f, 0 },                                            // near the start of the arc from the far end
        // the empty sector at the bottom: the nearer end, with 8 degrees of hysteresis at the ends
        { 0, 90.0f, 0 }, { 0, 86.5f, 0 }, { 0, 85.0f, 6 },
        { 6, 90.0f, 6 }, { 6, 93.5f, 6 }, { 6, 95.0f, 0 },
        { 3, 90.0f, 0 }, { 3, 91.0f, 0 }, { 3, 89.0f, 6 },
    };

    for (const auto& c : cases)
    {
        OrbAtState orb (c.from);
        EXPECT_EQ (orb.pointAt (c.degrees), c.expected) << "from " << c.from << " at " << c.degrees;
    }
}

TEST (MacroOrb, IgnoresPressesAtTheCentre)
{
    OrbAtState orb (2);
    EXPECT_EQ (orb.pointAt (270.0f, 11.0f), 2);
    EXPECT_EQ (orb.pointAt (270.0f, 13.0f), 3);
}

TEST (MacroOrb, StepsWithTheWheelOnItsLargerAxis)
{
    struct Case
    {
        int from;
        float deltaX, deltaY;
        int expected;
    };

    for (const auto& c : { Case { 2, 0.3f, -0.2f, 3 }, Case { 2, 0.0f, -0.5f, 1 }, Case { 2, 0.0f, 0.00005f, 2 },
                           Case { 6, 0.0f, 1.0f, 6 }, Case { 0, -1.0f, 0.5f, 0 } })
    {
        OrbAtState orb (c.from);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        orb.orb.mouseWheelMove (mouseEventAt (orb.orb, orb.orb.getCentre()), wheel);
        EXPECT_EQ (orb.orb.getState(), c.expected) << c.deltaX << ", " << c.deltaY;
    }
}

TEST (MacroOrb, NamesAndColoursFollowTheOrbsPalette)
{
    MacroOrb gesture ("GESTURE"), field ("FIELD");
    EXPECT_EQ (gesture.getStateName (0), "Sustain");
    EXPECT_EQ (gesture.getStateName (6), "Hybrid");
    EXPECT_EQ (field.getStateName (3), "Halo");
    EXPECT_EQ (field.getStateName (99), "Infinite");
    EXPECT_EQ (gesture.getStateColour (-5), juce::Colour (0xffcad2e8));
    EXPECT_EQ (field.getStateColour (4), juce::Colour (0xff602c40));
}

TEST_F (EditorTest, OrbsAndCoreWrapTheUsersChangesInHostGestures)
{
    setPlain ("mainGesture", 0.0f);
    setPlain ("mainField", 0.0f);
    setPlain ("mainEnsembleCore", 3.0f);
    HostRecorder host (*processor);
    auto& orb = Access::gestureOrb (*editor);
    auto& core = Access::visionCore (*editor);

    // press straight above the centre, drag round to the right, release
    const auto down = mouseEventAt (orb, at (orb.getCentre(), 270.0f, 100.0f));
    orb.mouseDown (down);
    orb.mouseDrag (mouseEventAt (orb, at (orb.getCentre(), arcAngle (4.0f / 6.0f), 100.0f)));
    orb.mouseUp (mouseEventAt (orb, at (orb.getCentre(), arcAngle (4.0f / 6.0f), 100.0f)));
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin mainGesture", "change mainGesture", "change mainGesture", "end mainGesture" }));
    EXPECT_FLOAT_EQ (getPlain ("mainGesture"), 4.0f / 6.0f);

    // a wheel step is a gesture of its own
    host.events.clear();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    Access::fieldOrb (*editor).mouseWheelMove (mouseEventAt (Access::fieldOrb (*editor), {}), wheel);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin mainField", "change mainField", "end mainField" }));

    // the core display: a click on the left picks "Chamber"
    host.events.clear();
    clickAt (core, at ({ 140.0f, 160.0f }, 180.0f, 90.0f));
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin mainEnsembleCore", "change mainEnsembleCore", "end mainEnsembleCore" }));
    EXPECT_FLOAT_EQ (getPlain ("mainEnsembleCore"), 1.0f);
}

TEST (VisionCore, MapsClicksToTheNearestModeAndHitsItsCircle)
{
    VessaneTirelAudioProcessor processor;
    VisionCore core (processor);
    core.setSize (280, 320);
    const juce::Point<float> centre (140.0f, 160.0f);

    EXPECT_EQ (core.getModeLabel().getBounds(), juce::Rectangle<int> (0, 142, 280, 36));
    EXPECT_TRUE (core.hitTest (140 + 136, 160));
    EXPECT_FALSE (core.hitTest (140 + 137, 160));

    struct Case
    {
        int from;
        float degrees;
        int expected;
    };

    for (const auto& c : { Case { 0, 270.0f, 3 }, Case { 6, 270.0f, 3 }, Case { 5, 180.0f, 1 },
                           Case { 0, 86.5f, 0 }, Case { 0, 85.0f, 6 }, Case { 6, 93.5f, 6 }, Case { 2, 90.0f, 0 },
                           Case { 0, arcAngle (5.6f / 6.0f), 6 } })
    {
        core.getSlider().setValue (c.from, juce::sendNotificationSync);
        core.setModeFromPosition (at (centre, c.degrees, 80.0f));
        EXPECT_EQ (core.getMode(), c.expected) << "from " << c.from << " at " << c.degrees;
    }

    core.getSlider().setValue (4.0, juce::sendNotificationSync);
    core.setModeFromPosition (at (centre, 270.0f, 11.0f));
    EXPECT_EQ (core.getMode(), 4);
    EXPECT_EQ (core.getModeLabel().getText(), "Divisi");
    EXPECT_EQ (core.getModeLabel().findColour (juce::Label::textColourId), juce::Colour (0xff602e42).withAlpha ((juce::uint8) 240));
}

TEST (VisionCore, AnimationPhaseRunsAndStartsAgain)
{
    VessaneTirelAudioProcessor processor;
    VisionCore core (processor);

    core.advancePhase();
    EXPECT_FLOAT_EQ (core.getPhase(), 0.045f);
    core.advancePhase();
    EXPECT_FLOAT_EQ (core.getPhase(), 0.09f);

    // the tick that takes it past 32 pi sets it to exactly 0 (at 0.045 k > 100.53097: k = 2235)
    int ticks = 2;
    float last = core.getPhase();

    while (core.getPhase() != 0.0f && ticks < 10000)
    {
        last = core.getPhase();
        core.advancePhase();
        ++ticks;
    }

    EXPECT_NEAR (ticks, 2235, 3);
    EXPECT_GT (last, 100.53097f - 0.045f);
    EXPECT_LE (last, 100.53097f);
    core.advancePhase();
    EXPECT_FLOAT_EQ (core.getPhase(), 0.045f);
}

TEST (VisionCore, PaletteCountsEffectAmountsOnlyWhileTheirEffectIsOn)
{
    VessaneTirelAudioProcessor processor;
    VisionCore core (processor);

    auto set = [&processor] (const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };

    for (const char* id : { "chorus", "ensemble", "dimension", "reverb" })
        set (id, 0.0f);

    const auto off = core.getPalette();

    // the amounts alone change nothing while the switches are off
    for (const char* id : { "chorusAmount", "ensembleAmount", "dimensionAmount", "reverbAmount" })
        set (id, 1.0f);

    EXPECT_EQ (core.getPalette().a, off.a);
    EXPECT_EQ (core.getPalette().b, off.b);
    EXPECT_EQ (core.getPalette().c, off.c);

    set ("reverb", 1.0f);
    EXPECT_NE (core.getPalette().a, off.a);
}
