/*
 * Checks the processor's fixed identity, its bus layouts, the order of its published parameters,
 * its program handling, its sample-rate floor and how processBlock behaves in real time. Most
 * tests build a bare processor. The tests that render go through ProcessorFixture, using its
 * processor and render members. The allocation test warms up before it creates its counter, so
 * only blocks after the first ones are measured.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with no input buses and a single output bus of the given set, which is the shape
// isBusesLayoutSupported is probed with below.
Layout outputLayout (const juce::AudioChannelSet& set)
{
    Layout layout;
    layout.outputBuses.add (set);
    return layout;
}
} // namespace

TEST (Processor, FreshInstanceIdentity)
{
    VessaneTirelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vessane Tirel");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 100.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Program 0's name is the current preset's name, and a fresh instance starts on the first
    // factory preset.
    EXPECT_EQ (p.getProgramName (0), p.currentPresetName);
    EXPECT_EQ (p.getProgramName (0), "Aurelium Thread");
    EXPECT_EQ (p.currentPresetCategory, "Luminous Filaments");
    EXPECT_TRUE (p.currentPresetIsFactory);
    EXPECT_EQ (p.currentPresetIndex, 0);
    EXPECT_FALSE (p.isResetPending());
}

TEST (Processor, BusesAndLayouts)
{
    VessaneTirelAudioProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    EXPECT_TRUE (p.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::create5point1())));
    // A layout with no output bus at all is refused, even though mono and stereo both pass.
    EXPECT_FALSE (p.isBusesLayoutSupported (Layout {}));
}

TEST (Processor, PublishesTheLayoutInOrder)
{
    VessaneTirelAudioProcessor p;
    const auto& params = p.getParameters();
    // 385 is the whole published count, and the fixed positions checked below would shift if any
    // parameter were added, removed or reordered.
    ASSERT_EQ (params.size(), 385);

    auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(); };
    EXPECT_EQ (idAt (0), "mainGesture");
    EXPECT_EQ (idAt (11), "output");
    EXPECT_EQ (idAt (99), "modulationBypass");
    EXPECT_EQ (idAt (106), "performanceMode");
    EXPECT_EQ (idAt (384), "matrix12Enabled");
}

TEST (Processor, ProgramNameFollowsTheCurrentPreset)
{
    VessaneTirelAudioProcessor p;
    // Index 7 does not exist with one program, yet the rename still lands on the current preset,
    // and any index, such as 3 below, reads it back.
    p.changeProgramName (7, "Night Bow");
    EXPECT_EQ (p.currentPresetName, "Night Bow");
    EXPECT_EQ (p.getProgramName (3), "Night Bow");
    p.setCurrentProgram (5);
    // Selecting program 5 is ignored, since program 0 is the only one.
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (Processor, PrepareRaisesLowRates)
{
    VessaneTirelAudioProcessor p;
    // Rates under 8000 Hz, including 0.5 with a zero block size and NaN, are raised to 8000, while
    // 96000 is kept as given.
    p.prepareToPlay (4000.0, 512);
    EXPECT_DOUBLE_EQ (p.getProcessingSampleRate(), 8000.0);
    p.prepareToPlay (0.5, 0);
    EXPECT_DOUBLE_EQ (p.getProcessingSampleRate(), 8000.0);
    p.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 64);
    EXPECT_DOUBLE_EQ (p.getProcessingSampleRate(), 8000.0);
    p.prepareToPlay (96000.0, 64);
    EXPECT_DOUBLE_EQ (p.getProcessingSampleRate(), 96000.0);
}

TEST (Processor, ResetRequestsGiveOneSilentBlockAndDropTheMidi)
{
    ProcessorFixture f;
    // Two requests before a block still leave one pending reset, and a single block clears it.
    f.processor->requestReset();
    f.processor->requestReset();
    EXPECT_TRUE (f.processor->isResetPending());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The reset block writes silence over all 256 samples and empties the MIDI buffer, so the
    // note-on never reaches the voices.
    f.processor->processBlock (buffer, midi);

    EXPECT_FALSE (f.processor->isResetPending());
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

#if JUCE_INTEL
TEST (Processor, ProcessBlockRestoresTheFloatingPointMode)
{
    ProcessorFixture f;
    // The control register is read before rendering, so any mode processBlock sets must be undone
    // by the time it returns.
    const auto before = _mm_getcsr();
    f.render (0.05);
    EXPECT_EQ (_mm_getcsr(), before);
    EXPECT_EQ (before & 0x8040u, 0u); // denormals are flushed only inside a block
}
#endif

TEST (Processor, OddBuffersNeverWritePastWhatTheyHold)
{
    ProcessorFixture f;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    // The buffer with no channels and the buffer with no samples only need to return without
    // touching memory, and the mono buffer must also come out finite.
    juce::AudioBuffer<float> none (0, 256);
    f.processor->processBlock (none, midi);

    juce::AudioBuffer<float> mono (1, 256);
    f.processor->processBlock (mono, midi);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));

    juce::AudioBuffer<float> empty (2, 0);
    f.processor->processBlock (empty, midi);
}

TEST (Processor, ProcessBlockDoesNotAllocate)
{
    ProcessorFixture f;
    f.render (0.1); // settle first blocks

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // 24 note-ons, 8 samples apart at offsets 0 to 184, plus a mod-wheel and a pitch-wheel
    // message, load voice allocation in the first measured block.
    for (int k = 0; k < 24; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + k * 2, 0.8f), k * 8);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 20);

    AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        f.processor->processBlock (buffer, midi);
        // MIDI arrives only with the first of the 20 blocks, and the other 19 render the held
        // notes with no events.
        if (b == 0)
            midi.clear();
    }
    EXPECT_EQ (counter.count(), 0u);
}
