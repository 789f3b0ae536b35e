// PANIC, RESET, INSPIRE, EVOLVE and the performance-mode tabs.
#include "EditorTestSupport.h"

namespace
{
const juce::String hollow = juce::String::charToString (0x2606) + " ";

// Runs blocks through the processor as a host would, one block at a time.
struct Blocks
{
    VessaneTirelAudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, 256 };

    explicit Blocks (VessaneTirelAudioProcessor& p) : processor (p) { processor.prepareToPlay (48000.0, 256); }
    ~Blocks() { processor.releaseResources(); }

    // The block's peak level; with a chord at its start when asked.
    float run (bool withChord = false)
    {
        juce::MidiBuffer midi;

        if (withChord)
            for (int note : { 57, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        buffer.clear();
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, buffer.getNumSamples());
    }

    // The loudest of the next n blocks, without MIDI.
    float peakOfNext (int n)
    {
        auto peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, run());
        return peak;
    }
};
} // namespace

TEST_F (EditorTest, PanicSilencesTheNextBlockAndDropsItsNotes)
{
    Blocks blocks (*processor);

    // the chord arrives in the block that takes the reset: it is never heard
    Access::panicButton (*editor).onClick();
    EXPECT_EQ (blocks.run (true), 0.0f);
    EXPECT_EQ (blocks.peakOfNext (40), 0.0f);

    // two presses before a block: one reset, and the next chord sounds
    Access::panicButton (*editor).onClick();
    Access::panicButton (*editor).onClick();
    EXPECT_EQ (blocks.run(), 0.0f);
    EXPECT_FALSE (processor->isResetPending());
    blocks.run (true);
    EXPECT_GT (blocks.peakOfNext (40), 1.0e-4f);
}

TEST_F (EditorTest, ResetBringsBackTheFirstFactoryPreset)
{
    const auto names = processor->filterPresets ("All Sounds");
    Access::categoryBox (*editor).setSelectedId (Access::categoryBox (*editor).getNumItems(), juce::sendNotificationSync);
    Access::nextPresetButton (*editor).onClick();
    setPlain ("mainAir", 0.0f);
    ASSERT_NE (processor->getCurrentPresetName(), "Aurelium Thread");

    Access::resetButton (*editor).onClick();

    EXPECT_TRUE (processor->isResetPending());
    EXPECT_EQ (processor->getCurrentPresetName(), "Aurelium Thread");
    EXPECT_TRUE (processor->currentPresetIsFactory);
    EXPECT_FLOAT_EQ (getPlain ("mainAir"), processor->factoryPresets[0].mainAir);
    EXPECT_EQ (Access::categoryBox (*editor).getText(), "Luminous Filaments");
    EXPECT_EQ (Access::presetBox (*editor).getText(), hollow + "Aurelium Thread");
    EXPECT_GE (Access::presetBox (*editor).getSelectedId(), 1);
}

TEST_F (EditorTest, InspireAndEvolveShowTheirSoundOutsideTheLists)
{
    struct Case
    {
        juce::TextButton& button;
        const char* shown;
        const char* presetName;
    };

    for (const auto& c : { Case { Access::inspireButton (*editor), "Inspired Ensemble", "Inspired Vessane" },
                           Case { Access::evolveButton (*editor), "Evolved Ensemble", "Evolved Vessane" } })
    {
        SCOPED_TRACE (c.shown);
        const auto categoryBefore = Access::categoryBox (*editor).getText();
        const auto itemsBefore = Access::presetBox (*editor).getNumItems();

        c.button.onClick();

        EXPECT_EQ (Access::presetBox (*editor).getText(), c.shown);
        EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 0);
        EXPECT_EQ (Access::presetBox (*editor).getNumItems(), itemsBefore);
        EXPECT_EQ (Access::categoryBox (*editor).getText(), categoryBefore);
        EXPECT_EQ (processor->getCurrentPresetName(), c.presetName);

        // a generated sound is no factory preset, whatever was loaded before
        EXPECT_FALSE (processor->currentPresetIsFactory);
    }

    // from the generated sound, ">" goes to item 2 and "<" to the last item
    Access::nextPresetButton (*editor).onClick();
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 2);
    Access::evolveButton (*editor).onClick();
    Access::previousPresetButton (*editor).onClick();
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), Access::presetBox (*editor).getNumItems());
    EXPECT_TRUE (processor->currentPresetIsFactory);

    // starring the generated sound marks its name; no item shows it
    Access::inspireButton (*editor).onClick();
    Access::favouriteButton (*editor).onClick();
    EXPECT_TRUE (processor->isFavourite ("Inspired Vessane"));
    EXPECT_EQ (Access::favouriteButton (*editor).getButtonText(), juce::String::charToString (0x2605));
}

TEST_F (EditorTest, TabsWriteTheModeInOneGestureWithTheCpuSaverSwitch)
{
    const auto tabs = Access::tabs (*editor);

    // every tab, the current one included, writes both parameters
    for (int mode : { 0, 1, 2, 3, 3, 1 })
    {
        SCOPED_TRACE (mode);
        HostRecorder host (*processor);
        tabs[(size_t) mode]->onClick();

        EXPECT_EQ (host.events, (std::vector<juce::String> { "begin performanceMode", "change performanceMode",
                                                             "end performanceMode", "change cpuSaver" }));
        EXPECT_EQ (getPlain ("performanceMode"), (float) mode);
        EXPECT_EQ (getPlain ("cpuSaver"), mode >= 2 ? 1.0f : 0.0f);

        // at once, not at the next tick
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (tabs[(size_t) i]->getToggleState(), i == mode);

        EXPECT_EQ (Access::toggles (*editor)[0]->isEnabled(), mode < 2);
    }
}
