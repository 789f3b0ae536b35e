// Renders the editor to PNG files and measures what an idle editor costs.
//
//   vessane_editor_shots [--out DIR]        the window at 1180x720, 885x540, 2360x1440 and
//                                            1400x720 and the about overlay (no display needed)
//   vessane_editor_shots --menu [--out DIR] also the preset box's popup menu with a favourite
//                                            (needs a display, e.g. Xvfb)
//   vessane_editor_shots --idle-cpu SECONDS  shows the editor in a window and reports the CPU
//                                            time the process spends while it idles
//   vessane_editor_shots --frame-cost        times one animation frame (the core display's
//                                            area of the window) at scale 1 and 2, headless
#include "editor/PluginEditor.h"

#include <X11/Xlib.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <functional>
#include <memory>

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

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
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
    runMessageLoopFor (150);

    if (desktop.getNumComponents() <= windowsBefore)
    {
        std::printf ("FAILED: no popup menu appeared\n");
        return false;
    }

    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    auto ok = writePng (menu->createComponentSnapshot (menu->getLocalBounds()), folder.getChildFile ("preset-menu.png"));
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (200);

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
    runMessageLoopFor (300);

    // menus close at once in a process without the keyboard focus
    editor.setWantsKeyboardFocus (true);
    editor.toFront (true);
    runMessageLoopFor (300);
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
    runMessageLoopFor ((int) (seconds * 1000.0));
    const auto cpu = processCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return 100.0 * cpu / wall;
}

void measureIdleCpu (VessaneTirelAudioProcessorEditor& editor, double seconds)
{
    // this tool's own message loop polls every millisecond; measured with the window hidden (the
    // animation only runs while the editor is showing) and taken off the figures below
    editor.setVisible (false);
    const auto loopAlone = cpuPercentWhileRunning (seconds);
    editor.setVisible (true);
    std::printf ("message loop alone (window hidden): %.2f %% of one core\n", loopAlone);

    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (885, 540), juce::Point<int> (2360, 1440) })
    {
        editor.setSize (size.x, size.y);
        runMessageLoopFor (500);
        const auto total = cpuPercentWhileRunning (seconds);
        std::printf ("idle editor at %d x %d: %.2f %% of one core (%.2f %% with the loop)\n",
                     size.x, size.y, total - loopAlone, total);
    }

    // the same without the core display's animation: what the 50 ms refresh timer costs
    auto* core = findVisionCore (editor);
    core->setVisible (false);
    editor.setSize (1180, 720);
    runMessageLoopFor (500);
    std::printf ("idle editor without the core display's animation: %.2f %% of one core\n",
                 cpuPercentWhileRunning (seconds) - loopAlone);
    core->setVisible (true);
}

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec * 1.0e-6;
}

// The CPU time of one call, the least of several batches (other processes only ever add to it).
double millisecondsPerCall (const std::function<void()>& call)
{
    auto best = 1.0e9;

    for (int batch = 0; batch < 5; ++batch)
    {
        const auto start = threadCpuMilliseconds();
        for (int i = 0; i < 20; ++i)
            call();
        best = juce::jmin (best, (threadCpuMilliseconds() - start) / 20.0);
    }

    return best;
}

// What one frame of the core display's animation costs: the area of the window it repaints,
// everything under and over it included.
void measureFrameCost (VessaneTirelAudioProcessorEditor& editor)
{
    auto* core = findVisionCore (editor);

    for (int scale : { 1, 2 })
    {
        editor.setSize (1180 * scale, 720 * scale);
        const auto area = editor.getLocalArea (core, core->getLocalBounds());
        const auto frame = millisecondsPerCall ([&] { editor.createComponentSnapshot (area); });
        const auto coreAlone = millisecondsPerCall ([&] { core->createComponentSnapshot (core->getLocalBounds(), true, (float) scale); });

        std::printf ("frame at scale %d: %.2f ms (the core display alone %.2f ms); at 30 frames a second %.1f %% of one core\n",
                     scale, frame, coreAlone, frame * 30.0 / 10.0);
    }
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

    auto processor = std::make_unique<VessaneTirelAudioProcessor>();

    // a favourite, so the menu shows both kinds of item
    processor->favourites.add ("Aurelium Thread");
    processor->favourites.add (processor->filterPresets ("All Sounds")[2]);

    auto editor = std::unique_ptr<VessaneTirelAudioProcessorEditor> (
        dynamic_cast<VessaneTirelAudioProcessorEditor*> (processor->createEditor()));
    auto ok = true;

    if (wantsFrameCost)
    {
        measureFrameCost (*editor);
    }
    else if (idleIndex >= 0)
    {
        showInWindow (*editor);
        measureIdleCpu (*editor, juce::jmax (1.0, args[idleIndex + 1].getDoubleValue()));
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
