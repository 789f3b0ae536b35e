#pragma once

#include "core/PluginProcessor.h"

#include <memory>

// A processor prepared at 48 kHz with a helper that renders MIDI: every behaviour test reads like
// "render this, expect that". Use it on the test's (message) thread.
struct ProcessorFixture
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    std::unique_ptr<VessaneTirelAudioProcessor> processor = std::make_unique<VessaneTirelAudioProcessor>();

    ProcessorFixture() { processor->prepareToPlay (sampleRate, blockSize); }
    ~ProcessorFixture() { processor->releaseResources(); }

    // Renders `seconds` of audio in blocks of `block` samples; the MIDI events carry their
    // positions in samples from the start of the render.
    juce::AudioBuffer<float> render (double seconds, const juce::MidiBuffer& midi = {},
                                     int block = blockSize, int channels = 2)
    {
        const auto total = static_cast<int> (seconds * sampleRate);
        juce::AudioBuffer<float> out (channels, total);
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer blockMidi;

        for (int start = 0; start < total; start += block)
        {
            const auto n = juce::jmin (block, total - start);
            buffer.setSize (channels, n, false, false, true);
            blockMidi.clear();
            blockMidi.addEvents (midi, start, n, -start);
            processor->processBlock (buffer, blockMidi);

            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, start, buffer, ch, 0, n);
        }

        return out;
    }

    // Sets a parameter by ID to a plain value, as the host would (normalised, notifying).
    void setPlain (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float getPlain (const juce::String& id) const
    {
        return processor->parameters.getRawParameterValue (id)->load();
    }
};
