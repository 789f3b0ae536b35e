// The window: design-space layout, scaling, size limits, stacking, and where clicks land.
#include "EditorTestSupport.h"

namespace
{
using Editor = VessaneTirelAudioProcessorEditor;
using Access = EditorTestAccess;

// One row of the layout table. The bounds are in 1180 x 720 design space, and an empty componentId
// means the child must have no ID at all.
struct ExpectedChild
{
    // A reference into the editor, so a table is only usable while that editor lives.
    juce::Component& component;
    juce::Rectangle<int> bounds;
    const char* componentId;
};

// The design rectangles, in stacking order.
std::vector<ExpectedChild> expectedLayout (Editor& e)
{
    // Both vectors hold pointers into the editor. They are built once here so the table rows below
    // can dereference them.
    const auto tabs = Access::tabs (e);
    const auto toggles = Access::toggles (e);
    // The lookup throws std::runtime_error when no knob carries the caption, so a renamed knob
    // stops the test with an exception instead of a bounds mismatch.
    const auto knob = [&e] (const char* caption) -> juce::Component& { return Access::knob (e, caption); };

    // Row i is compared with the editor's i-th child, so the order here is the stacking order,
    // back to front. The knobs are listed by stacking, not in member order. For example RELEASE
    // comes before CHORUS and ATTACK comes last.
    return {
        { Access::gestureOrb (e), { 18, 55, 450, 390 }, "" },
        { Access::fieldOrb (e), { 712, 55, 450, 390 }, "" },
        { Access::visionCore (e), { 450, 30, 280, 320 }, "" },
        { knob ("DYNAMICS"), { 256, 430, 80, 100 }, "" },
        { knob ("DENSITY"), { 354, 420, 80, 100 }, "" },
        { knob ("SPREAD"), { 452, 410, 80, 100 }, "" },
        { knob ("TENSION"), { 550, 402, 80, 100 }, "" },
        { knob ("BRIGHTNESS"), { 648, 410, 80, 100 }, "" },
        { knob ("AIR"), { 746, 420, 80, 100 }, "" },
        { knob ("RELEASE"), { 603, 504, 72, 82 }, "" },
        { knob ("CHORUS"), { 844, 430, 80, 100 }, "" },
        { knob ("DECAY"), { 407, 508, 72, 82 }, "" },
        { knob ("SUSTAIN"), { 505, 504, 72, 82 }, "" },
        { knob ("REVERB"), { 701, 508, 72, 82 }, "" },
        { knob ("SHIMMER"), { 799, 514, 72, 82 }, "" },
        { knob ("ATTACK"), { 309, 514, 72, 82 }, "" },
        { Access::titleLabel (e), { 244, 572, 692, 44 }, "" },
        { Access::subtitleLabel (e), { 244, 616, 692, 18 }, "" },
        { Access::outputSlider (e), { 784, 642, 52, 52 }, "" },
        { Access::aboutButton (e), { 1074, 9, 76, 25 }, "" },
        { Access::previousPresetButton (e), { 185, 653, 30, 30 }, "" },
        { Access::nextPresetButton (e), { 225, 653, 30, 30 }, "" },
        { Access::favouriteButton (e), { 595, 653, 26, 30 }, "" },
        { Access::saveButton (e), { 629, 653, 48, 30 }, "" },
        { Access::loadButton (e), { 685, 653, 48, 30 }, "" },
        { Access::categoryBox (e), { 268, 663, 108, 20 }, "" },
        { Access::presetBox (e), { 386, 663, 200, 20 }, "" },
        { Access::resetButton (e), { 42, 534, 89, 25 }, "secondary-action" },
        { Access::panicButton (e), { 137, 534, 89, 25 }, "panic-action" },
        { Access::inspireButton (e), { 42, 568, 184, 25 }, "primary-action" },
        { Access::evolveButton (e), { 42, 601, 184, 25 }, "secondary-action" },
        { Access::performanceModeLabel (e), { 742, 8, 330, 22 }, "" },
        { *tabs[0], { 742, 32, 54, 27 }, "tab-button" },
        { *tabs[1], { 800, 32, 78, 27 }, "tab-button" },
        { *tabs[2], { 882, 32, 94, 27 }, "tab-button" },
        { *tabs[3], { 980, 32, 92, 27 }, "tab-button" },
        { *toggles[0], { 954, 568, 184, 25 }, "effect-toggle" },
        { *toggles[1], { 954, 601, 184, 25 }, "effect-toggle" },
        { *toggles[2], { 954, 634, 184, 25 }, "effect-toggle" },
        { *toggles[3], { 954, 667, 184, 25 }, "effect-toggle" },
    };
}

// Where a design rectangle lands in the window.
juce::Rectangle<float> windowArea (Editor& e, juce::Component& child)
{
    // getLocalArea runs the child's rectangle through the child's transform into editor
    // coordinates, so the result includes the scale and the centring offset. Floats keep
    // fractional positions, such as those produced at scale 0.75.
    return e.getLocalArea (&child, child.getLocalBounds().toFloat());
}
} // namespace

TEST_F (EditorTest, LaysOutEveryChildAtItsDesignBoundsInStackingOrder)
{
    const auto expected = expectedLayout (*editor);
    // 40 = three large displays + 13 knobs + 16 single controls and labels + 4 tabs + 4 toggles.
    ASSERT_EQ (expected.size(), 40u);

    // the corner grip stays on top of everything; below it the 40 design children, then the overlay
    std::vector<juce::Component*> children;
    juce::Component* corner = nullptr;

    // getChildren lists children back to front. The grip is pulled out by type, so the remaining
    // vector keeps z-order without it.
    for (auto* child : editor->getChildren())
    {
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;
        else
            children.push_back (child);
    }

    ASSERT_NE (corner, nullptr);
    // The last child is the frontmost, so the grip wins hit tests over every other child, the
    // overlay included.
    EXPECT_EQ (editor->getChildren().getLast(), corner);
    // 40 design children plus the about overlay, which must sit above all of them.
    ASSERT_EQ (children.size(), 41u);
    EXPECT_EQ (children.back(), Access::aboutOverlay (*editor));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Tags any failure inside the loop with the row index.
        SCOPED_TRACE (i);
        EXPECT_EQ (children[i], &expected[i].component);
        EXPECT_EQ (expected[i].component.getBounds(), expected[i].bounds);
        EXPECT_EQ (expected[i].component.getComponentID(), juce::String (expected[i].componentId));
        EXPECT_TRUE (expected[i].component.isVisible());
    }

    // the texts the design shows
    EXPECT_EQ (Access::titleLabel (*editor).getText(), "Vessane Tirel");
    EXPECT_EQ (Access::subtitleLabel (*editor).getText(), "Ensemble Strings Synth");
    EXPECT_EQ (Access::performanceModeLabel (*editor).getText(), "Performance mode:");
    const juce::StringArray tabTexts { "FULL", "OPTIMAL", "CPU SAVER", "ULTRA SAVER" };
    const juce::StringArray toggleTexts { "CHORUS", "ENSEMBLE", "DIMENSION", "REVERB" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (Access::tabs (*editor)[(size_t) i]->getButtonText(), tabTexts[i]);
        EXPECT_EQ (Access::toggles (*editor)[(size_t) i]->getButtonText(), toggleTexts[i]);
        // Effect toggles flip their own state when clicked. Tabs must not, or a click could leave
        // two modes lit.
        EXPECT_TRUE (Access::toggles (*editor)[(size_t) i]->getClickingTogglesState());
        EXPECT_FALSE (Access::tabs (*editor)[(size_t) i]->getClickingTogglesState());
    }
}

TEST_F (EditorTest, ScalesTheDesignUniformlyAndCentresIt)
{
    struct Case
    {
        int width, height;
        float scale, x, y;
    };

    // the smallest and largest sizes fill the window; a wider window (a host forcing 1400 x 720)
    // gets equal empty bands left and right
    for (const auto& c : { Case { 1180, 720, 1.0f, 0.0f, 0.0f }, Case { 885, 540, 0.75f, 0.0f, 0.0f },
                           Case { 2360, 1440, 2.0f, 0.0f, 0.0f }, Case { 1400, 720, 1.0f, 110.0f, 0.0f },
                           Case { 1180, 900, 1.0f, 0.0f, 90.0f } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);

        // The expected numbers follow the smaller of width/1180 and height/720, with the leftover
        // space split evenly. For 1400 x 720 that gives min(1.186, 1) = 1 and x = (1400 - 1180) /
        // 2 = 110. For 1180 x 900 it gives y = 90.
        EXPECT_FLOAT_EQ (editor->getContentScale(), c.scale);
        EXPECT_EQ (editor->getContentBounds(), juce::Rectangle<float> (c.x, c.y, 1180.0f * c.scale, 720.0f * c.scale));

        // every child keeps its design bounds; only the transform changes
        for (const auto& child : expectedLayout (*editor))
        {
            EXPECT_EQ (child.component.getBounds(), child.bounds);
            // Scale first, then translate. The offset is in window pixels and is not multiplied by
            // the scale.
            EXPECT_EQ (windowArea (*editor, child.component),
                       child.bounds.toFloat().transformedBy (juce::AffineTransform::scale (c.scale).translated (c.x, c.y)));
        }

        // the overlay covers the whole window, bands included, untransformed
        EXPECT_EQ (Access::aboutOverlay (*editor)->getBounds(), editor->getLocalBounds());
        // The overlay is sized to the whole window rather than transformed, so it also dims the
        // side bands.
        EXPECT_TRUE (Access::aboutOverlay (*editor)->getTransform().isIdentity());
    }

    editor->setSize (1400, 720);
    // 1074 + 110: the about button's design x moved by the left band.
    EXPECT_EQ (windowArea (*editor, Access::aboutButton (*editor)), juce::Rectangle<float> (1184.0f, 9.0f, 76.0f, 25.0f));
}

TEST_F (EditorTest, LayoutIsTheSameAfterASecondResized)
{
    editor->setSize (1400, 720);
    const auto before = windowArea (*editor, Access::visionCore (*editor));
    // A second resized must rebuild the transform, not stack on the existing one. Otherwise the
    // core would move or grow each time.
    editor->resized();
    EXPECT_EQ (windowArea (*editor, Access::visionCore (*editor)), before);
    // Bounds stay in design units after any number of layouts.
    EXPECT_EQ (Access::visionCore (*editor).getBounds(), juce::Rectangle<int> (450, 30, 280, 320));
}

TEST_F (EditorTest, ResizesOnlyWithinTheLimitsAtTheDesignAspect)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1180, 720));
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.75 and 2 times the design size, both at the design aspect.
    EXPECT_EQ (constrainer->getMinimumWidth(), 885);
    EXPECT_EQ (constrainer->getMinimumHeight(), 540);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2360);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1440);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1180.0 / 720.0);

    struct Case
    {
        juce::Rectangle<int> asked, expected;
    };

    // Too large clamps to the maximum, too small to the minimum, and 1770 x 1080 (1.5 times the
    // design) passes unchanged.
    for (const auto& c : { Case { { 0, 0, 5000, 3000 }, { 0, 0, 2360, 1440 } },
                           Case { { 0, 0, 200, 100 }, { 0, 0, 885, 540 } },
                           Case { { 0, 0, 1770, 1080 }, { 0, 0, 1770, 1080 } } })
    {
        // Only this path applies the constrainer. Plain setSize (1400, 720) elsewhere keeps its
        // off-aspect size.
        editor->setBoundsConstrained (c.asked);
        EXPECT_EQ (editor->getBounds(), c.expected) << c.asked.toString();
    }
}

TEST_F (EditorTest, EveryKnobTakesClicksOverItsWholeFace)
{
    // the title and subtitle lie over the lower knob row: they must not swallow its clicks
    for (auto* label : { &Access::titleLabel (*editor), &Access::subtitleLabel (*editor) })
    {
        // Both flags start true, so a call that did not write them would fail the check.
        bool clicks = true, childClicks = true;
        label->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks || childClicks);
    }

    // Design size, minimum size, and an off-aspect size with side bands, so the transform's offset
    // is exercised too.
    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540), juce::Point<int> (1400, 720) })
    {
        editor->setSize (size.x, size.y);

        for (auto* knob : Access::knobs (*editor))
        {
            // The slider's bounds in the knob's coordinates, which is the frame getLocalPoint
            // expects below.
            const auto face = knob->getSlider().getBounds().toFloat();

            // the centre, and points low on the face where the title used to cover it
            for (const auto& local : { face.getCentre(), face.getCentre().translated (0.0f, 0.35f * face.getHeight()),
                                       face.getCentre().translated (-0.3f * face.getWidth(), 0.3f * face.getHeight()) })
            {
                // Mapped through the knob's transform into window pixels, then rounded because
                // getComponentAt takes integers.
                const auto inWindow = editor->getLocalPoint (knob, local).roundToInt();
                auto* hit = editor->getComponentAt (inWindow);
                // The hit may be the slider or another child of the knob, so any descendant
                // counts.
                EXPECT_TRUE (hit == knob || knob->isParentOf (hit))
                    << knob->getName() << " at " << inWindow.toString() << " hits " << (hit != nullptr ? hit->getName() : "nothing");
            }
        }
    }
}

TEST_F (EditorTest, CornerGripStaysReachableAndClearOfTheAboutPanel)
{
    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540), juce::Point<int> (2360, 1440) })
    {
        editor->setSize (size.x, size.y);
        // The overlay is shown at each size, so the grip is tested against a visible overlay.
        editor->showAbout();

        // Four pixels in from the bottom-right corner. Because the grip is frontmost, it must
        // still win there.
        auto* hit = editor->getComponentAt (size.x - 4, size.y - 4);
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (hit), nullptr);

        const auto* overlay = Access::aboutOverlay (*editor);
        const auto corner = juce::Rectangle<int> (size.x - 18, size.y - 18, 18, 18);
        // The panel must leave the bottom-right 18-pixel square free, or the grip would sit on top
        // of panel content.
        EXPECT_FALSE (overlay->getPanelBounds().intersects (corner));

        // anywhere else the overlay takes the click
        EXPECT_EQ (editor->getComponentAt (10, 10), overlay);
        // Hidden again so each size starts from the same state.
        editor->hideAbout();
    }
}

TEST_F (EditorTest, UsesDejaVuSansAndBuildsTheStarsFromCodePoints)
{
   #if JUCE_LINUX
    // Checked only on Linux, where the default 12-pixel font must resolve to this typeface.
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "DejaVu Sans");
   #endif

    const auto star = Access::favouriteButton (*editor).getButtonText();
    // Exactly one character, so the star arrives as a single code point rather than as several
    // characters.
    ASSERT_EQ (star.length(), 1);
    EXPECT_TRUE (star[0] == 0x2606 || star[0] == 0x2605);
}
