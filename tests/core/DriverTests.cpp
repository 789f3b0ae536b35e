/*
 * GoogleTest checks of how the processor turns MIDI and parameter changes into audio, driven
 * through ProcessorFixture. The tests cover silence without MIDI, sound after a note, the span of
 * the output level, reset behaviour, mono buffers, zero-sample blocks, events positioned at or
 * past a block's end, and when a host parameter change becomes audible. The helpers build a single
 * note-on buffer on channel 1, measure one channel's RMS from a given start sample, and check that
 * every sample is finite.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::MidiBuffer noteOn (int key, float velocity, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, key, velocity), position);
    return midi;
}

// start lets a measurement skip the onset of a note. The RMS covers the samples from start to the
// end of the buffer.
float rms (const juce::AudioBuffer<float>& b, int channel, int start = 0)
{
    return b.getRMSLevel (channel, start, b.getNumSamples() - start);
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (Driver, SilenceWithoutMidiAndANoteWithIt)
{
    ProcessorFixture f;
    const auto quiet = f.render (0.5);
    // The check is for exactly zero, not just quiet: with no MIDI the render must produce no
    // signal at all.
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);

    const auto played = f.render (0.5, noteOn (60, 0.8f));
    EXPECT_TRUE (allFinite (played));
    EXPECT_GT (rms (played, 0), 1.0e-3f);
    EXPECT_GT (rms (played, 1), 1.0e-3f);
}

TEST (Driver, OutputLevelSpansMinus24ToPlus9Decibels)
{
    // Each level comes from a fresh fixture with the same random seed and a very soft note, so the
    // output value is the only difference between the two measurements.
    auto levelAt = [] (float output)
    {
        ProcessorFixture f;
        f.setPlain ("output", output);
        f.processor->voiceEngine.setRandomSeed (99);
        const auto b = f.render (0.6, noteOn (60, 0.05f));
        // Skipping the first 4800 samples keeps the attack out of the level measurement.
        return juce::Decibels::gainToDecibels (rms (b, 0, 4800));
    };

    // The full output range from 0 to 1 must span 33 dB, which is -24 to +9, within half a
    // decibel.
    EXPECT_NEAR (levelAt (1.0f) - levelAt (0.0f), 33.0f, 0.5f);
}

TEST (Driver, ResetBlockIsSilentThenTheNextBlockPlays)
{
    ProcessorFixture f;
    f.render (0.2, noteOn (60, 0.9f));
    // The reset is expected to take effect in the next processBlock call. That block stays silent
    // even though it carries a note-on.
    f.processor->requestReset();

    juce::AudioBuffer<float> buffer (2, 256);
    auto midi = noteOn (64, 0.9f);
    f.processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // the reset ended every voice and dropped the block's note: the next blocks are silent too
    const auto after = f.render (0.2);
    EXPECT_EQ (after.getMagnitude (0, after.getNumSamples()), 0.0f);

    // Only a note sent after the reset block must sound.
    const auto next = f.render (0.3, noteOn (67, 0.9f));
    EXPECT_GT (rms (next, 0), 1.0e-3f);
}

TEST (Driver, MonoBufferGetsAFiniteSignal)
{
    ProcessorFixture f;
    const auto mono = f.render (0.5, noteOn (60, 0.8f), 256, 1);
    EXPECT_TRUE (allFinite (mono));
    EXPECT_GT (rms (mono, 0), 1.0e-3f);
}

TEST (Driver, ZeroSampleBlocksAndEventsAtTheBlockEnd)
{
    ProcessorFixture f;

    // a note on in a block of no samples is still heard afterwards
    juce::AudioBuffer<float> empty (2, 0);
    auto midi = noteOn (60, 0.8f);
    f.processor->processBlock (empty, midi);
    EXPECT_GT (rms (f.render (0.3), 0), 1.0e-3f);

    // a note off in a block of no samples releases it
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    f.processor->processBlock (empty, off);
    // Eight seconds of rendering gives the released note time to decay before the tail is measured
    // against 1e-3.
    f.render (8.0);
    const auto tail = f.render (0.2);
    EXPECT_LT (tail.getMagnitude (0, tail.getNumSamples()), 1.0e-3f);

    // events at and past the end of a block are taken without harm
    ProcessorFixture g;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer late;
    // Position 64 is one past the last sample of this 64-sample block, and 500 is far beyond it.
    // The test only requires that the output stays finite.
    late.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 64);
    late.addEvent (juce::MidiMessage::noteOn (1, 65, 0.8f), 500);
    g.processor->processBlock (buffer, late);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (Driver, HostChangesAreHeardFromTheNextBlock)
{
    ProcessorFixture f;
    f.processor->voiceEngine.setRandomSeed (5);
    f.render (0.3, noteOn (60, 0.8f));
    const auto before = f.render (0.1);
    f.setPlain ("output", 0.0f);
    // This block is thrown away while the gain glides. Only the following block must fall below a
    // fifth of the earlier RMS.
    f.render (0.1); // the output gain glides
    const auto after = f.render (0.1);
    EXPECT_LT (rms (after, 0), rms (before, 0) * 0.2f);
}
