#pragma once

#include "engine/VoiceEngine.h"
#include "engine/VoiceParameterBlock.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <utility>
#include <vector>

// The voice block a fresh instance plays: every parameter read falls back to its layout default.
inline VoiceParameterBlock defaultVoiceBlock()
{
    const VoiceParameterReader reader ([] (const char*) { return ParameterHandle {}; });
    const std::vector<float> noModulation (207, 0.0f);
    VoiceParameterBlock block;
    reader.fill (block, noModulation.data());
    return block;
}

// A prepared engine at 48 kHz with a fixed random sequence, the default voice block, and a clock:
// `play` renders the next stretch of time with MIDI events placed relative to its start.
class VoiceEngineFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;

    struct Event
    {
        double seconds;  // from the start of the stretch
        juce::MidiMessage message;
    };

    void SetUp() override
    {
        engine.prepare (sampleRate, 2);
        engine.setRandomSeed (20240611);
    }

    static int samplesOf (double seconds) { return static_cast<int> (std::lround (seconds * sampleRate)); }

    // Renders `seconds` of audio in blocks of blockSize into a buffer of numChannels channels.
    juce::AudioBuffer<float> play (double seconds, std::initializer_list<Event> events = {},
                                   int blockSize = 256, int numChannels = 2)
    {
        const auto total = samplesOf (seconds);
        juce::AudioBuffer<float> out (numChannels, total);
        out.clear();
        juce::AudioBuffer<float> block (numChannels, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = std::min (blockSize, total - start);
            juce::MidiBuffer midi;

            for (const auto& e : events)
            {
                const auto at = samplesOf (e.seconds);
                if (at >= start && at < start + n)
                    midi.addEvent (e.message, at - start);
            }

            block.setSize (numChannels, n, false, false, true);
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, n);  // stale contents
            engine.renderBlock (block, midi, voiceBlock);

            for (int c = 0; c < numChannels; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }

        return out;
    }

    static Event noteOn (double seconds, int note, int velocity = 100, int channel = 1)
    {
        return { seconds, juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)) };
    }

    static Event noteOff (double seconds, int note, int channel = 1)
    {
        return { seconds, juce::MidiMessage::noteOff (channel, note) };
    }

    static Event controller (double seconds, int number, int value, int channel = 1)
    {
        return { seconds, juce::MidiMessage::controllerEvent (channel, number, value) };
    }

    static Event pitchBend (double seconds, int value, int channel = 1)
    {
        return { seconds, juce::MidiMessage::pitchWheel (channel, value) };
    }

    // The voice playing a note, or nullptr.
    const Voice* voiceOf (int note) const
    {
        for (int i = 0; i < VoiceEngine::numVoices; ++i)
            if (engine.getVoice (i).active && engine.getVoice (i).note == note)
                return &engine.getVoice (i);
        return nullptr;
    }

    static bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    }

    // The frequency of the fundamental near `expected` Hz: the phase the signal (both channels
    // summed) gains against a reference at `expected` between two 0.1 s Hann windows, from
    // `fromSeconds` on. Unambiguous within 5 Hz of the reference.
    static double measureFrequency (const juce::AudioBuffer<float>& b, double expected, double fromSeconds)
    {
        constexpr double twoPi = 6.283185307179586;
        const auto length = samplesOf (0.1);
        const auto first = samplesOf (fromSeconds);

        const auto demodulate = [&] (int start)
        {
            std::complex<double> sum;
            for (int n = 0; n < length; ++n)
            {
                const auto i = start + n;
                double x = 0.0;
                for (int c = 0; c < b.getNumChannels(); ++c)
                    x += b.getSample (c, i);
                const auto window = 0.5 - 0.5 * std::cos (twoPi * n / length);
                sum += x * window * std::polar (1.0, -twoPi * expected * i / sampleRate);
            }
            return sum;
        };

        const auto phaseGain = std::arg (demodulate (first + length) / demodulate (first));
        return expected + phaseGain / (twoPi * length / sampleRate);
    }

    static double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

    VoiceEngine engine;
    VoiceParameterBlock voiceBlock = defaultVoiceBlock();
};
