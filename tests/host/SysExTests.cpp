#include "HostSessionSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>

// Sysex messages beside a note, handed to the built bundle through JUCE's VST3 hosting as a DAW
// hands them: the hosting sends each as a VST3 data event, which JUCE's wrapper in the plug-in
// turns back into a sysex message.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 24;  // about a quarter of a second with the note down

// A fresh instance's output for `blocks` blocks, with the first block holding `beside` (when
// given) and then a note-on, both at its first sample.
juce::AudioBuffer<float> noteBeside (const std::optional<juce::MidiMessage>& beside)
{
    HostSession session (bundle(), sampleRate, blockSize);

    if (! session.isLoaded())
        throw std::runtime_error (session.getError().toStdString());

    // the events go to processBlock as they are: nothing on the way checks or drops a message
    auto& instance = session.getInstance();
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    const auto channels = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> output (channels, blocks * blockSize);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int index = 0; index < blocks; ++index)
    {
        midi.clear();

        if (index == 0)
        {
            if (beside)
                midi.addEvent (*beside, 0);

            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        }

        block.clear();
        instance.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, index * blockSize, block, ch, 0, blockSize);
    }

    instance.releaseResources();
    return output;
}

// A channel's RMS level; not finite when any of its samples is not.
float levelOf (const juce::AudioBuffer<float>& audio, int channel)
{
    return audio.getRMSLevel (channel, 0, audio.getNumSamples());
}
} // namespace

// A bare F0 (what JUCE's MIDI file reader makes of a track that ends after F0) reaches the plug-in
// as a data event of 2^32 - 1 bytes; the plug-in ignores it, and the note beside it plays as loud as
// a note alone does (within 6 dB: the voices' start differs from one instance to the next). A
// well-formed sysex beside a note leaves it playing too.
TEST (SysEx, BesideANoteLeavesTheNotePlaying)
{
    const auto alone = noteBeside (std::nullopt);

    for (int ch = 0; ch < alone.getNumChannels(); ++ch)
        ASSERT_TRUE (std::isfinite (levelOf (alone, ch)) && levelOf (alone, ch) > 0.001f) << "channel " << ch;

    const unsigned char someData[] = { 0x7d, 0x01, 0x02, 0x03 };  // the non-commercial ID, three bytes
    const unsigned char bareF0[] = { 0xf0 };

    const struct
    {
        const char* what;
        juce::MidiMessage message;
    } cases[] = {
        { "a bare F0", juce::MidiMessage (bareF0, 1) },
        { "a well-formed sysex", juce::MidiMessage::createSysExMessage (someData, (int) sizeof (someData)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto audio = noteBeside (c.message);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const auto level = levelOf (audio, ch);
            EXPECT_TRUE (std::isfinite (level)) << "channel " << ch;
            EXPECT_GT (level, levelOf (alone, ch) * 0.5f) << "channel " << ch;
            EXPECT_LT (level, levelOf (alone, ch) * 2.0f) << "channel " << ch;
        }
    }
}
