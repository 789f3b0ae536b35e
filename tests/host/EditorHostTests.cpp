#include "HostDisplay.h"
#include "HostParameters.h"
#include "HostSessionSupport.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

// The editor as a DAW shows it: the built bundle's view opened in a real window (on a virtual X
// display when there is none), resized by the host, closed again, while audio keeps running.
namespace
{
using namespace HostDisplay;
using namespace HostParameters;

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

    auto shown = std::make_unique<EditorWindow> (instance);
    auto* editor = shown->getEditor();
    ASSERT_NE (editor, nullptr);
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
        shown->resize (c.askedWidth, c.askedHeight);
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
    shown.reset();
    runMessageLoopFor (300);

    // the audio ran all along and keeps running with the view closed
    EXPECT_GT (blocksWithEditor, 50);
    EXPECT_GT (audio.blocks(), blocksWithEditor);
    audio.stop();
    EXPECT_TRUE (audio.allFinite());
    EXPECT_GT (audio.peak(), 1.0e-4f);
}

// Opening, resizing and closing the editor never writes a parameter: what the host set, or what
// the first preset gave a fresh instance, is still there, and so is the sound. The host builds the
// view on its own thread, not on the plug-in's message thread, as every Linux host does; Ardour
// also builds and releases a view at once, unseen, to learn whether there is an editor.
TEST (BundleEditor, LeavesEveryParameterAsTheHostSetIt)
{
    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        GTEST_SKIP() << problem;

    useLenientXErrorHandler();

    struct Case
    {
        const char* what;
        bool hostSetsValues;
        std::function<void (juce::AudioPluginInstance&)> useTheEditor;
    };

    const Case cases[] = {
        { "a fresh instance, the editor shown", false, [] (juce::AudioPluginInstance& instance)
          {
              EditorWindow shown (instance);
              runMessageLoopFor (1200);
          } },
        { "the editor shown", true, [] (juce::AudioPluginInstance& instance)
          {
              EditorWindow shown (instance);
              runMessageLoopFor (1200);
          } },
        { "the editor shown and resized", true, [] (juce::AudioPluginInstance& instance)
          {
              EditorWindow shown (instance);
              runMessageLoopFor (400);

              for (const auto& [w, h] : { std::pair { 885, 540 }, std::pair { 2360, 1440 }, std::pair { 1400, 720 }, std::pair { 1180, 720 } })
              {
                  shown.resize (w, h);
                  runMessageLoopFor (300);
              }
          } },
        { "the editor closed and opened again", true, [] (juce::AudioPluginInstance& instance)
          {
              {
                  EditorWindow first (instance);
                  runMessageLoopFor (500);
              }

              runMessageLoopFor (300);
              EditorWindow shown (instance);
              runMessageLoopFor (1200);
          } },
        { "a view built and released at once, never shown", true, [] (juce::AudioPluginInstance& instance)
          {
              std::unique_ptr<juce::AudioProcessorEditor> (instance.createEditorIfNeeded()).reset();
              EXPECT_TRUE (instance.hasEditor());
              runMessageLoopFor (1200);
          } },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);

        HostSession session (bundle());
        ASSERT_TRUE (session.isLoaded()) << session.getError();
        auto& instance = session.getInstance();

        if (c.hostSetsValues)
            setDistinctiveValues (instance, i);

        runMessageLoopFor (300);
        const auto before = readParameters (instance);
        const auto stateBefore = session.saveState();

        c.useTheEditor (instance);
        runMessageLoopFor (1000);

        const auto changed = changedParameters (instance, before);
        EXPECT_TRUE (changed.isEmpty()) << changed.joinIntoString ("\n");
        EXPECT_TRUE (session.saveState() == stateBefore) << "the plug-in's state changed";
    }
}

// The host's window closed while the host's answer to a resize of the plug-in's view window is
// still queued: the view's X window is made wider from outside (by the plug-in's toolkit, a window
// manager), the host reads the server's notice and queues its answer, and the editor closes before
// that answer runs. The answer must find the window gone and do nothing; in JUCE 7.0.5's own
// XEmbedComponent it called through the freed window (the hosting library carries
// cmake/juce-patches/xembed-hosting.patch). The host runs in a process of its own
// (tests/host/scenario), which quarantines the memory freed around the close so that such a call
// crashes it every time.
TEST (BundleEditor, ClosesWhileTheHostsAnswerToAResizeOfTheViewIsQueued)
{
    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        GTEST_SKIP() << problem;

    runScenario ({ "close-after-view-resize" },
                 { "editor open", "view window resized from another connection", "host read the notice", "editor closed",
                   "queued messages ran after the close", "plug-in released", "host shut down" });
}
