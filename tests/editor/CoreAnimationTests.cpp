// The ensemble-core display's animation as the window sees it: what one step repaints, and the
// display's slider, which the framework does not paint, drawing nothing that shows.
#include "EditorTestSupport.h"

namespace
{
// The smallest rectangle holding every pixel in which two pictures of the same size differ.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}
} // namespace

TEST_F (EditorTest, CoreAnimationChangesNothingOutsideTheAreaItRepaints)
{
    auto& core = Access::visionCore (*editor);
    EXPECT_EQ (core.getAnimatedArea(), juce::Rectangle<int> (0, 16, 280, 288)); // the halo's square, 4 wider than the display

    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540) })
    {
        editor->setSize (size.x, size.y);
        int ticks = 0, sphereOnly = 0;

        // three steps early on, three later, and three around the one at which the phase starts
        // again at 0; some of them leave the halo's colour as it is and repaint only the sphere
        for (int first : { 1, 41, 2233 })
        {
            for (; ticks < first - 1; ++ticks)
                core.advanceAnimation();

            for (int i = 0; i < 3; ++i, ++ticks)
            {
                const auto before = editor->createComponentSnapshot (editor->getLocalBounds());
                const auto step = core.advanceAnimation();
                const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
                const auto changed = differingArea (before, after);
                const auto repainted = editor->getLocalArea (&core, step);
                sphereOnly += step != core.getAnimatedArea() ? 1 : 0;

                EXPECT_FALSE (changed.isEmpty()) << size.toString() << " step " << ticks + 1;
                EXPECT_TRUE (repainted.contains (changed)) << size.toString() << " step " << ticks + 1 << ": changed "
                                                           << changed.toString() << ", repainted " << repainted.toString();
            }
        }

        EXPECT_GT (sphereOnly, 0) << size.toString();
        EXPECT_LT (sphereOnly, 9) << size.toString();

        while (core.getPhase() != 0.0f)
            core.advanceAnimation();
    }
}

TEST_F (EditorTest, CoreSliderDrawsNothingThatShows)
{
    // the framework skips the slider (alpha 0) with every frame; painted, it changes no pixel
    auto& core = Access::visionCore (*editor);
    const auto area = editor->getLocalArea (&core, core.getLocalBounds());

    for (double mode : { 0.0, 3.0, 6.0 })
    {
        core.getSlider().setValue (mode, juce::sendNotificationSync);
        core.getSlider().setAlpha (0.0f);
        const auto skipped = editor->createComponentSnapshot (area);
        core.getSlider().setAlpha (1.0f);
        const auto painted = editor->createComponentSnapshot (area);

        EXPECT_TRUE (core.getSlider().isVisible());
        EXPECT_TRUE (differingArea (skipped, painted).isEmpty()) << "mode " << mode;
    }

    core.getSlider().setAlpha (0.0f);
}
