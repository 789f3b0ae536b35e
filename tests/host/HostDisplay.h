#pragma once

#include "support/MessageLoop.h"
#include "support/Subprocess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

// What a host needs to show the bundle's editor the way a Linux DAW does: an X display (a virtual
// one when there is none), an X error handler, a real window around the editor, and the user's
// mouse and eyes.
namespace HostDisplay
{
// An X display for the process: an Xvfb of our own for as long as the process runs, or the one a
// test process that started this one made for it. Processes started later inherit it. A display
// from anywhere else (a desktop's, another run's) is never used: tests click at fixed places and
// look for windows by title, and would meet other programs' windows there.
//
// Our Xvfb ends with the process however the process ends, a crash or a kill included: the system
// sends it SIGTERM when the thread that started it ends (see subprocess::Options), which is why
// only the main thread, the one that lasts as long as the process, may ask for the display. Left
// running, it would hold the test runner's output open and keep the run waiting for a test that
// is long gone.
class VirtualDisplay
{
public:
    // Throws std::logic_error when called on any thread but the process's main one.
    static bool ensure (juce::String& problem)
    {
        if (gettid() != getpid())
            throw std::logic_error ("VirtualDisplay::ensure is called on the process's main thread only: the display would end with "
                                    "the thread that started it");

        static VirtualDisplay display;
        problem = display.problem;
        return display.problem.isEmpty();
    }

    // SIGTERM lets it remove its socket, which a kill leaves behind in /tmp/.X11-unix.
    ~VirtualDisplay()
    {
        if (server != nullptr)
        {
            server->sendSignal (SIGTERM);
            server->finish();
        }
    }

private:
    VirtualDisplay()
    {
        const auto inherited = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

        if (inherited.isNotEmpty() && inherited == juce::SystemStats::getEnvironmentVariable (madeByTestVariable, {}))
            return;

        // Display numbers from 100 up, starting at a place of this process's own: a process with
        // no DISPLAY that opens a window (the framework does, for any test that shows a
        // component) falls back to :0, and must never meet an Xvfb of another test there that
        // goes away with its test. Xvfb refuses a number another server holds, and tells the one
        // it serves once it is up.
        const auto first = 100 + (int) (getpid() % 800);
        juce::String number;

        for (int attempt = 0; attempt < 50 && number.isEmpty(); ++attempt)
            number = startServer (first + attempt);

        if (number.isEmpty())
        {
            problem = "Xvfb did not come up on any display number tried";
            return;
        }

        setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);
        setenv (madeByTestVariable, (":" + number).toRawUTF8(), 1);
    }

    static constexpr const char* madeByTestVariable = "VESSANE_TEST_DISPLAY";

    // Starts Xvfb on display `display`; the number it serves, or nothing when it could not start.
    juce::String startServer (int display)
    {
        subprocess::Options options;
        options.command = { "Xvfb", ":" + std::to_string (display), "-displayfd", "1", "-nolisten", "tcp",
                            "-screen", "0", "2560x1600x24" };
        options.collectErr = false;
        // it serves for as long as this process runs, and goes with it
        options.deadline = std::chrono::hours (24 * 365);
        options.signalWhenTheTestEnds = SIGTERM;
        server = std::make_unique<subprocess::Process> (options);

        // it tells the number once it is up, or ends (another server holds that number)
        const auto line = server->readLine (std::chrono::seconds (30));
        const auto number = line ? juce::String (*line).trim() : juce::String();

        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            return number;

        server.reset();
        return {};
    }

    std::unique_ptr<subprocess::Process> server;
    juce::String problem;
};

// A process that is no JUCE application has no X error handler but Xlib's, which ends the
// process on a harmless BadAtom from the window hints: take errors quietly, as JUCE's own
// applications do.
inline void useLenientXErrorHandler()
{
    using Handler = int (*) (void*, void*);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (+[] (void*, void*) { return 0; });
}

// The instance's editor in a top-level window of the host at a fixed place on the screen, as a
// DAW shows it; closed (editor first, then the window) when this goes.
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.setTopLeftPosition (100, 100);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~EditorWindow()
    {
        editor.reset();
        window.removeFromDesktop();
    }

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

    // Asks the editor for a size, as the host's window frame does, and fits the window to what the
    // editor took.
    void resize (int width, int height)
    {
        editor->setSize (width, height);
        window.setSize (editor->getWidth(), editor->getHeight());
    }

    // A point of the editor on the screen.
    juce::Point<int> onScreen (juce::Point<int> local) const { return editor->localPointToGlobal (local); }

    // The X window of the host's window (the plug-in's view is embedded below it), or 0 when it
    // has none.
    unsigned long nativeWindow() const
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Clicks the left mouse button at a point of the screen as the user's mouse does, through the
// XTEST extension (Xvfb has it; libXtst comes with x11-utils). The editor belongs to the plug-in's
// own copy of JUCE, out of the host's reach: only the X server can click it.
inline bool clickOnScreen (juce::Point<int> position)
{
    auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    auto* xtest = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (xlib == nullptr || xtest == nullptr)
        return false;

    auto* openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (xlib, "XOpenDisplay"));
    auto* closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (xlib, "XCloseDisplay"));
    auto* sync = reinterpret_cast<int (*) (void*, int)> (dlsym (xlib, "XSync"));
    auto* moveTo = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (dlsym (xtest, "XTestFakeMotionEvent"));
    auto* pressOrRelease = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (dlsym (xtest, "XTestFakeButtonEvent"));

    if (openDisplay == nullptr || closeDisplay == nullptr || sync == nullptr || moveTo == nullptr || pressOrRelease == nullptr)
        return false;

    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return false;

    // the pointer arrives first and rests a moment over the button, as a hand's would
    const auto clicked = moveTo (display, -1, position.x, position.y, 0) != 0
                      && pressOrRelease (display, 1, 1, 150) != 0
                      && pressOrRelease (display, 1, 0, 100) != 0;
    sync (display, 0);
    closeDisplay (display);
    return clicked;
}

// Whether a window with this title is on the screen (any window of any process); nothing when
// that could not be learnt.
inline std::optional<bool> isWindowShown (const juce::String& title)
{
    subprocess::Options options;
    options.command = { "xwininfo", "-root", "-tree" };
    const auto run = subprocess::run (options);

    if (! run.succeeded())
        return std::nullopt;

    return run.out.find ("\"" + title.toStdString() + "\"") != std::string::npos;
}
} // namespace HostDisplay
