#include "MalformedMidiFiles.h"
#include "ToolRun.h"

#include "host/MidiPerformance.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// MIDI files rendered by the built vessane-host: what the plug-in plays of them, heard in the WAV
// file it writes.
namespace
{
std::vector<juce::uint8> noteOn (int key, int velocity = 100) { return { 0x90, (juce::uint8) key, (juce::uint8) velocity }; }
std::vector<juce::uint8> noteOff (int key) { return { 0x80, (juce::uint8) key, 0 }; }
std::vector<juce::uint8> controller (int number, int value) { return { 0xb0, (juce::uint8) number, (juce::uint8) value }; }

struct Render
{
    ToolRun run;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;

    // The RMS level of all channels from one time to another, in dBFS.
    float level (double fromSeconds, double toSeconds) const
    {
        const auto from = (int) (fromSeconds * sampleRate);
        const auto n = juce::jmin ((int) (toSeconds * sampleRate), audio.getNumSamples()) - from;
        float sum = 0.0f;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            sum += juce::square (audio.getRMSLevel (ch, from, n));

        return juce::Decibels::gainToDecibels (std::sqrt (sum / (float) juce::jmax (1, audio.getNumChannels())), -200.0f);
    }

    double seconds() const { return audio.getNumSamples() / sampleRate; }
};

Render renderThroughTheTool (const juce::MemoryBlock& midi, const char* tail)
{
    ScratchFolder scratch { "vessane-midi-render" };
    Render render;

    if (! scratch.isValid())
        return render;

    const auto midiPath = scratch.getChildFile ("in.mid");
    const auto wavPath = scratch.getChildFile ("out.wav");

    if (! midiPath.replaceWithData (midi.getData(), midi.getSize()))
        return render;

    render.run = runTool ({ "--render", wavPath.getFullPathName(), "--midi", midiPath.getFullPathName(), "--tail", tail });

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavPath.createInputStream().release(), true));

    if (reader != nullptr)
    {
        render.sampleRate = reader->sampleRate;
        render.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&render.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return render;
}
} // namespace

TEST (MidiRender, ANoteOffAfterMoreEventsThanABlockCarriesEndsTheNote)
{
    // a note from 0 s; at 0.5 s 2,100 controllers, then its note-off: 2,101 messages on one
    // sample, where JUCE's VST3 hosting passes on 2,048 a block
    std::vector<std::pair<int, std::vector<juce::uint8>>> events { { 0, noteOn (60) } };

    for (int i = 0; i < 2100; ++i)
        events.push_back ({ 480, controller (1, i % 128) });

    events.push_back ({ 480, noteOff (60) });

    const auto file = formatZeroFile (events);
    const auto render = renderThroughTheTool (file, "3");
    ASSERT_EQ (render.run.ending, 0) << render.run.err;
    ASSERT_NEAR (render.seconds(), 3.5, 0.01) << render.run.err;

    // the 53 messages after the 2,048th went a sample later, and the tool says so
    EXPECT_TRUE (render.run.err.contains ("vessane-host: 53 MIDI events went to the plug-in late, by up to 1 sample (0.021 ms)"))
        << render.run.err;
    EXPECT_TRUE (render.run.err.contains (juce::String (MidiBlockScheduler::maxEventsPerBlock))) << render.run.err;

    EXPECT_GT (render.level (0.1, 0.45), -60.0f) << "the note sounds";
    EXPECT_LT (render.level (2.5, 3.5), -90.0f) << "and ends: nothing in the last second";

    // with no tail the render ends at their sample: none of them is played, and the tool says so
    const auto noTail = renderThroughTheTool (file, "0");
    EXPECT_EQ (noTail.run.ending, 0) << noTail.run.err;
    EXPECT_TRUE (noTail.run.err.contains ("vessane-host: 2101 MIDI events fell at the render's end or after it and were not played"))
        << noTail.run.err;
}

TEST (MidiRender, ANoteOfNoLengthStaysSilentAndANoteStruckAgainSoundsToItsNoteOff)
{
    // at 0.5 s, on keys silent before: a note-on and its note-off, the second with controllers
    // before it and between
    const auto noLength = renderThroughTheTool (formatZeroFile ({ { 480, noteOn (60) }, { 480, noteOff (60) },
                                                            { 480, controller (1, 20) }, { 480, noteOn (64) },
                                                            { 480, controller (1, 40) }, { 480, noteOff (64) } }),
                                                "2");
    ASSERT_EQ (noLength.run.ending, 0) << noLength.run.err;
    ASSERT_NEAR (noLength.seconds(), 2.5, 0.01);
    EXPECT_LT (noLength.level (0.5, 2.5), -90.0f) << "nothing sounds after the tick";

    // a note from 0 s struck again at 0.5 s, its note-off written after the new note-on, and the
    // new note's note-off at 1.5 s. The release takes about 4 s to fall below -90 dBFS, and a
    // note released at 0.5 s is some 15 dB down by 1 s.
    const auto struckAgain = renderThroughTheTool (formatZeroFile ({ { 0, noteOn (67) }, { 480, noteOn (67, 90) }, { 480, noteOff (67) },
                                                               { 1440, noteOff (67) } }),
                                                   "5");
    ASSERT_EQ (struckAgain.run.ending, 0) << struckAgain.run.err;
    ASSERT_NEAR (struckAgain.seconds(), 6.5, 0.01);
    EXPECT_GT (struckAgain.level (1.0, 1.45), struckAgain.level (0.1, 0.45) - 6.0f) << "the new note sounds on to its note-off";
    EXPECT_LT (struckAgain.level (5.5, 6.5), -90.0f) << "and ends there";
}
