// Renders the editor to PNG files and measures what an idle editor costs.
//
//   vessane_editor_shots --readme FILE      the window at 1180x720 as a fresh instance opens it
//                                            (factory preset 0, no favourites): README's picture
//   vessane_editor_shots [--out DIR]        the window at 1180x720, 885x540, 2360x1440 and
//                                            1400x720 and the about overlay (no display needed)
//   vessane_editor_shots --menu [--out DIR] also the preset box's popup menu with a favourite
//                                            (needs a display, e.g. Xvfb)
//   vessane_editor_shots --idle-cpu SECONDS [--size WxH]
//                                            shows the editor in a window and reports the CPU
//                                            time the process spends while it idles (at 1180x720,
//                                            885x540 and 2360x1440, or at the one size given)
//   vessane_editor_shots --frame-cost        times the core display's animation per tick, painted
//                                            as the window repaints it, at scale 1 and 2, headless
//   vessane_editor_shots --core-frames DIR   the core display's area of the window at several
//                                            animation phases, sizes and parameter settings, for
//                                            comparing the pictures before and after a change
#include "editor/PluginEditor.h"

#include <X11/Xlib.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// One step of the framework's message loop (this build has no modal loops to run it for us).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A process that is no JUCE application installs no X error handler of its own, and Xlib's default
// one ends the process on a harmless BadAtom from the window manager hints.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Runs the message loop for a while, waiting for each message (the editor's timers wake it at
// least every 50 ms), so that the loop itself costs next to nothing.
void runMessageLoopFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto ok = stream.openedOk() && png.writeImageToStream (image, stream);
    std::printf ("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return ok;
}

bool writeWindowPictures (VessaneTirelAudioProcessorEditor& editor, const juce::File& folder)
{
    auto ok = true;

    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540), juce::Point<int> (2360, 1440),
                              juce::Point<int> (1400, 720) })
    {
        editor.setSize (size.x, size.y);
        ok &= writePng (editor.createComponentSnapshot (editor.getLocalBounds()),
                        folder.getChildFile ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
    }

    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540) })
    {
        editor.setSize (size.x, size.y);
        editor.showAbout();
        ok &= writePng (editor.createComponentSnapshot (editor.getLocalBounds()),
                        folder.getChildFile ("about-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
        editor.hideAbout();
    }

    editor.setSize (1180, 720);
    return ok;
}

juce::ComboBox* findPresetBox (juce::Component& editor)
{
    juce::ComboBox* last = nullptr;

    // the preset box is the second combo box of the browser row
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            last = box;

    return last;
}

bool writeMenuPicture (VessaneTirelAudioProcessorEditor& editor, const juce::File& folder)
{
    auto* presetBox = findPresetBox (editor);

    if (presetBox == nullptr)
        return false;

    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    presetBox->showPopup();
    runMessageLoopFor (0.15);

    if (desktop.getNumComponents() <= windowsBefore)
    {
        std::printf ("FAILED: no popup menu appeared\n");
        return false;
    }

    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    auto ok = writePng (menu->createComponentSnapshot (menu->getLocalBounds()), folder.getChildFile ("preset-menu.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (0.2);

    // the whole screen, as the user sees it, for comparison
    ok &= writePng (editor.createComponentSnapshot (editor.getLocalBounds()), folder.getChildFile ("editor-on-screen.png"));
    return ok;
}

void showInWindow (VessaneTirelAudioProcessorEditor& editor)
{
    XSetErrorHandler (ignoreXError);
    editor.setOpaque (true);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setTopLeftPosition (0, 0);
    editor.setVisible (true);
    runMessageLoopFor (0.3);

    // menus close at once in a process without the keyboard focus
    editor.setWantsKeyboardFocus (true);
    editor.toFront (true);
    runMessageLoopFor (0.3);
}

juce::Component* findVisionCore (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<VisionCore*> (child) != nullptr)
            return child;

    return nullptr;
}

// The process's CPU time over some seconds of the message loop, as a percentage of one core.
double cpuPercentWhileRunning (double seconds)
{
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = processCpuSeconds();
    runMessageLoopFor (seconds);
    const auto cpu = processCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return 100.0 * cpu / wall;
}

void measureIdleCpu (VessaneTirelAudioProcessorEditor& editor, double seconds, const std::vector<juce::Point<int>>& sizes)
{
    // the whole process: the editor's 50 ms timer, the core display's animation and the window's
    // repaints (the animation only runs while the editor is showing)
    editor.setVisible (false);
    std::printf ("window hidden: %.2f %% of one core\n", cpuPercentWhileRunning (seconds));
    editor.setVisible (true);

    for (const auto& size : sizes)
    {
        editor.setSize (size.x, size.y);
        runMessageLoopFor (0.5);
        std::printf ("idle editor at %d x %d: %.2f %% of one core\n", size.x, size.y, cpuPercentWhileRunning (seconds));
    }

    // the same without the core display's animation: what the 50 ms refresh timer costs
    auto* core = findVisionCore (editor);
    core->setVisible (false);
    editor.setSize (1180, 720);
    runMessageLoopFor (0.5);
    std::printf ("idle editor without the core display's animation: %.2f %% of one core\n", cpuPercentWhileRunning (seconds));
    core->setVisible (true);
}

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
}

// The CPU time of one call, the least of a few tries (other processes only ever add to it).
double millisecondsPerCall (const std::function<void()>& call, int tries = 3)
{
    auto best = 1.0e9;

    for (int i = 0; i < tries; ++i)
    {
        const auto start = threadCpuMilliseconds();
        call();
        best = juce::jmin (best, threadCpuMilliseconds() - start);
    }

    return best;
}

// Paints an area of the editor into a picture of the window the way the window's repaint does:
// the area cleared, then the editor with everything in it painted within the area.
void repaintArea (VessaneTirelAudioProcessorEditor& editor, juce::Image& window, const juce::RectangleList<int>& area)
{
    for (const auto& rectangle : area)
        window.clear (rectangle);

    juce::Graphics g (window);

    if (g.reduceClipRegion (area))
        editor.paintEntireComponent (g, true);
}

// What the core display's animation costs per tick, painted as the window does it: the area the
// tick repaints, cleared, with everything under and over the display. For comparison the same
// ticks also repaint the halo's whole square, as they would if the halo moved with every tick.
// 240 ticks spread over the animation's cycle.
void measureFrameCost (VessaneTirelAudioProcessorEditor& editor)
{
    auto& core = *dynamic_cast<VisionCore*> (findVisionCore (editor));

    for (int scale : { 1, 2 })
    {
        editor.setSize (1180 * scale, 720 * scale);
        juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        repaintArea (editor, window, juce::RectangleList<int> (editor.getLocalBounds()));

        const juce::RectangleList<int> wholeSquare (editor.getLocalArea (&core, core.getAnimatedArea()));
        double whole = 0.0, now = 0.0;
        int ticks = 0, sphereOnly = 0;

        for (int stretch = 0; stretch < 8; ++stretch)
        {
            for (int i = 0; i < 249; ++i)
                core.advanceAnimation();

            for (int i = 0; i < 30; ++i, ++ticks)
            {
                const auto step = core.advanceAnimation();
                const juce::RectangleList<int> area (editor.getLocalArea (&core, step));
                sphereOnly += step != core.getAnimatedArea() ? 1 : 0;

                whole += millisecondsPerCall ([&] { repaintArea (editor, window, wholeSquare); });
                now += millisecondsPerCall ([&] { repaintArea (editor, window, area); });
            }
        }

        std::printf ("scale %d: a tick costs %.2f ms, %.1f %% of one core at 30 ticks a second "
                     "(%d of %d ticks repaint only the sphere; the whole square every tick: %.2f ms, %.1f %%)\n",
                     scale, now / ticks, 3.0 * now / ticks, sphereOnly, ticks, whole / ticks, 3.0 * whole / ticks);
    }
}

// Sets parameters by ID to plain values (as the parameters show them: switches 0 or 1).
void setParameters (VessaneTirelAudioProcessor& processor, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Pictures of the core display's area of the window (everything under and over it included) at
// animation steps counted from phase 0, for three parameter settings and four window sizes.
bool writeCoreFrames (VessaneTirelAudioProcessor& processor, VessaneTirelAudioProcessorEditor& editor, const juce::File& folder)
{
    auto* core = dynamic_cast<VisionCore*> (findVisionCore (editor));
    const int steps[] = { 0, 1, 2, 40, 401, 1117, 1800, 2233, 2234, 2235 };
    auto ok = folder.createDirectory().wasOk();

    struct Setting
    {
        const char* name;
        std::function<void()> apply;
    };

    const Setting settings[] = {
        { "default", [] {} },
        { "lively", [&] { setParameters (processor, { { "mainGesture", 0.8f }, { "mainField", 0.15f }, { "mainDynamics", 0.9f },
                                                      { "mainDensity", 0.3f }, { "mainBrightness", 0.75f }, { "mainAir", 0.6f },
                                                      { "glowAmount", 0.7f }, { "chorus", 1.0f }, { "chorusAmount", 0.6f },
                                                      { "ensemble", 1.0f }, { "ensembleAmount", 0.8f }, { "reverb", 0.0f },
                                                      { "mainEnsembleCore", 0.0f } }); } },
        { "otherworld", [&] { setParameters (processor, { { "mainEnsembleCore", 6.0f }, { "mainRelease", 1.0f }, { "dimension", 1.0f },
                                                          { "dimensionAmount", 1.0f }, { "reverb", 1.0f }, { "reverbAmount", 1.0f } }); } },
    };

    for (const auto& setting : settings)
    {
        setting.apply();

        for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (2360, 1440), juce::Point<int> (885, 540),
                                  juce::Point<int> (1475, 900) })
        {
            editor.setSize (size.x, size.y);
            const auto area = editor.getLocalArea (core, core->getLocalBounds());

            // on to the step at which the phase starts again at 0, so that every size sees the same phases
            do
                core->advancePhase();
            while (core->getPhase() != 0.0f);

            int done = 0;

            for (auto step : steps)
            {
                for (; done < step; ++done)
                    core->advancePhase();

                const auto name = juce::String ("core-") + setting.name + "-" + juce::String (size.x) + "x" + juce::String (size.y)
                                + "-" + juce::String (step).paddedLeft ('0', 4) + ".png";
                ok &= writePng (editor.createComponentSnapshot (area), folder.getChildFile (name));
            }
        }
    }

    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto outIndex = args.indexOf ("--out");
    const auto folder = outIndex >= 0 && outIndex + 1 < args.size()
                            ? juce::File::getCurrentWorkingDirectory().getChildFile (args[outIndex + 1])
                            : juce::File::getCurrentWorkingDirectory().getChildFile ("editor-shots");
    const auto idleIndex = args.indexOf ("--idle-cpu");
    const auto wantsMenu = args.contains ("--menu");
    const auto wantsFrameCost = args.contains ("--frame-cost");
    const auto coreFramesIndex = args.indexOf ("--core-frames");
    const auto readmeIndex = args.indexOf ("--readme");

    auto processor = std::make_unique<VessaneTirelAudioProcessor>();

    if (readmeIndex < 0)
    {
        // a favourite, so the menu shows both kinds of item
        processor->favourites.add ("Aurelium Thread");
        processor->favourites.add (processor->filterPresets ("All Sounds")[2]);
    }

    auto editor = std::unique_ptr<VessaneTirelAudioProcessorEditor> (
        dynamic_cast<VessaneTirelAudioProcessorEditor*> (processor->createEditor()));
    auto ok = true;

    if (readmeIndex >= 0)
    {
        ok = writePng (editor->createComponentSnapshot (editor->getLocalBounds()),
                       juce::File::getCurrentWorkingDirectory().getChildFile (args[readmeIndex + 1]));
    }
    else if (coreFramesIndex >= 0)
    {
        ok = writeCoreFrames (*processor, *editor, juce::File::getCurrentWorkingDirectory().getChildFile (args[coreFramesIndex + 1]));
    }
    else if (wantsFrameCost)
    {
        measureFrameCost (*editor);
    }
    else if (idleIndex >= 0)
    {
        showInWindow (*editor);
        std::vector<juce::Point<int>> sizes { { 1180, 720 }, { 885, 540 }, { 2360, 1440 } };
        const auto sizeIndex = args.indexOf ("--size");

        if (sizeIndex >= 0)
        {
            const auto size = juce::StringArray::fromTokens (args[sizeIndex + 1], "x", {});
            sizes = { { size[0].getIntValue(), size[1].getIntValue() } };
        }

        measureIdleCpu (*editor, juce::jmax (1.0, args[idleIndex + 1].getDoubleValue()), sizes);
    }
    else
    {
        folder.createDirectory();
        ok = writeWindowPictures (*editor, folder);

        if (wantsMenu)
        {
            showInWindow (*editor);
            ok &= writeMenuPicture (*editor, folder);
        }
    }

    editor.reset();
    processor.reset();
    return ok ? 0 : 1;
}
