#include "host/HostSession.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

// The editor as a DAW shows it: the built bundle's view opened in a real window (on a virtual X
// display when there is none), resized by the host, closed again, while audio keeps running.
namespace
{
juce::File bundle() { return juce::File (VESSANE_VST3_BUNDLE); }

// An X display for the process: the one in DISPLAY, else an Xvfb of our own for as long as the
// process runs.
class VirtualDisplay
{
public:
    static bool ensure (juce::String& problem)
    {
        static VirtualDisplay display;
        problem = display.problem;
        return display.problem.isEmpty();
    }

private:
    VirtualDisplay()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return;

        for (int number = 90; number < 100; ++number)
        {
            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));

            if (socket.exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;

            if (! server.start (juce::StringArray { "Xvfb", ":" + juce::String (number), "-nolisten", "tcp",
                                                    "-screen", "0", "2560x1600x24" }, 0))
            {
                problem = "no display and Xvfb could not be started";
                return;
            }

            for (int wait = 0; wait < 100 && ! socket.exists(); ++wait)
                juce::Thread::sleep (50);

            if (! socket.exists())
            {
                problem = "Xvfb did not come up";
                return;
            }

            setenv ("DISPLAY", (":" + juce::String (number)).toRawUTF8(), 1);
            return;
        }

        problem = "no free display number";
    }

    ~VirtualDisplay()
    {
        if (server.isRunning())
            server.kill();
    }

    juce::ChildProcess server;
    juce::String problem;
};

// A process that is no JUCE application has no X error handler but Xlib's, which ends the
// process on a harmless BadAtom from the window hints: take errors quietly, as JUCE's own
// applications do.
void useLenientXErrorHandler()
{
    using Handler = int (*) (void*, void*);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (+[] (void*, void*) { return 0; });
}

// Plays a chord block after block on a thread of its own, the way the host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : instance (p)
    {
        instance.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop();
        instance.releaseResources();
    }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return blockCount.load(); }
    float peak() const { return peakLevel.load(); }
    bool allFinite() const { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; running; ++block)
        {
            midi.clear();

            if (block % 200 == 0)
                for (int note : { 57, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            buffer.clear();
            {
                const juce::ScopedLock lock (instance.getCallbackLock());
                instance.processBlock (buffer, midi);
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;

            peakLevel = juce::jmax (peakLevel.load(), buffer.getMagnitude (0, buffer.getNumSamples()));
            ++blockCount;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& instance;
    std::thread thread;
    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> blockCount { 0 };
    std::atomic<float> peakLevel { 0.0f };
};
} // namespace

TEST (BundleEditor, OpensResizesWithinItsLimitsAndClosesWhileAudioRuns)
{
    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        GTEST_SKIP() << problem;

    useLenientXErrorHandler();

    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    auto& instance = session.getInstance();
    ASSERT_TRUE (instance.hasEditor());

    AudioThread audio (instance);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopFor (1000);

    // the view opens at its design size
    EXPECT_EQ (editor->getWidth(), 1180);
    EXPECT_EQ (editor->getHeight(), 720);

    struct Case
    {
        int askedWidth, askedHeight;
    };

    // larger than the limit, smaller than the limit, and a size off the aspect ratio
    for (const auto& c : { Case { 5000, 3000 }, Case { 400, 300 }, Case { 1770, 900 }, Case { 1180, 720 } })
    {
        editor->setSize (c.askedWidth, c.askedHeight);
        window.setSize (editor->getWidth(), editor->getHeight());
        runMessageLoopFor (300);

        const auto w = editor->getWidth(), h = editor->getHeight();
        SCOPED_TRACE (juce::String (c.askedWidth) + " x " + juce::String (c.askedHeight) + " became "
                      + juce::String (w) + " x " + juce::String (h));
        EXPECT_GE (w, 885);
        EXPECT_LE (w, 2360);
        EXPECT_GE (h, 540);
        EXPECT_LE (h, 1440);
        EXPECT_NEAR ((double) w / (double) h, 1180.0 / 720.0, 0.01);
    }

    const auto blocksWithEditor = audio.blocks();
    editor.reset();
    window.removeFromDesktop();
    runMessageLoopFor (300);

    // the audio ran all along and keeps running with the view closed
    EXPECT_GT (blocksWithEditor, 50);
    EXPECT_GT (audio.blocks(), blocksWithEditor);
    audio.stop();
    EXPECT_TRUE (audio.allFinite());
    EXPECT_GT (audio.peak(), 1.0e-4f);
}
