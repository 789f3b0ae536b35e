/*
 * Renders audio by splitting each block at every MIDI event that affects voices: the span before
 * the event is rendered first, then the event is applied, so notes and pitch bend start on their
 * own sample. Each segment refreshes every active voice's settings, then mixes the voices in
 * chunks into scratch buffers along with their squared levels. A per-sample normaliser built from
 * that level, the smoothed main controls, a tanh clip, the output gain and the DC blockers then
 * turn the mix into output. prepare must run before rendering, because it sets the rate-dependent
 * coefficients and then resets.
 */
#include "engine/VoiceEngine.h"

#include <algorithm>
#include <cmath>

VoiceEngine::VoiceEngine()
{
    fillSineTable (sineTable);
}

void VoiceEngine::prepare (double newSampleRate, int numOutputChannels)
{
    // The floor keeps rate * 0.004 well above zero, so the exponents below stay finite and the
    // smoothers get a non-zero length.
    sampleRate = std::max (newSampleRate, 8000.0);
    channels = std::clamp (numOutputChannels, 1, 2);

    const auto rate = static_cast<float> (sampleRate);
    outputGainSmoother.reset (static_cast<int> (std::floor (sampleRate * 0.025)));
    for (auto* smoother : { &brightnessSmoother, &airSmoother, &dynamicsSmoother, &tensionSmoother })
        smoother->reset (static_cast<int> (std::floor (sampleRate * 0.035)));

    // One-pole coefficients per sample. At 48000 Hz, rate * 0.004 = 192 samples, so normaliserFall
    // = 1 - exp (-1/192) ≈ 0.0052.
    normaliserFall = 1.0f - std::exp (-1.0f / (rate * 0.004f));   // 4 ms
    normaliserRise = 1.0f - std::exp (-1.0f / (rate * 0.12f));    // 120 ms

    for (auto& blocker : dcBlockers)
        blocker.prepare (sampleRate);

    // Resetting last makes the smoothers start at their resting values instead of gliding from old
    // ones.
    reset();
}

void VoiceEngine::reset() noexcept
{
    silenceVoices();

    normaliser = 1.0f;
    noteOnCounter = 0;
    pitchBend = 0.0f;
    outputGainSmoother.setCurrentAndTargetValue (1.0f);
    for (auto* smoother : { &brightnessSmoother, &airSmoother, &dynamicsSmoother, &tensionSmoother })
        smoother->setCurrentAndTargetValue (0.5f);
}

void VoiceEngine::silenceVoices() noexcept
{
    for (auto& voice : voices)
        voice.reset();

    // the offset the blockers still hold would sound on as a decaying step
    for (auto& blocker : dcBlockers)
        blocker.reset();
}

int VoiceEngine::countActiveVoices() const noexcept
{
    return static_cast<int> (std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; }));
}

//==================================================================================================
void VoiceEngine::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                               const VoiceParameterBlock& block) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // Segments add into the buffer, so it has to start at zero.
    buffer.clear();

    outputGainSmoother.setTargetValue (std::clamp (block.outputGain, 0.0f, 2.8184f));
    brightnessSmoother.setTargetValue (clamp01 (block.mainBrightness));
    airSmoother.setTargetValue (clamp01 (block.mainAir));
    dynamicsSmoother.setTargetValue (clamp01 (block.mainDynamics));
    tensionSmoother.setTargetValue (clamp01 (block.mainTension));

    // Only the channels the buffer has: with fewer than prepared, the one channel takes the mono mix.
    const auto numChannels = std::min (channels, buffer.getNumChannels());
    float* outputs[2] = { nullptr, nullptr };
    for (int c = 0; c < numChannels; ++c)
        outputs[c] = buffer.getWritePointer (c);

    int cursor = 0;

    for (const auto event : midi)
    {
        // Messages the voices ignore do not split the block, so they add no extra segment.
        if (! voicesActOn (event.data, event.numBytes))
            continue;

        // A late event is clamped to the block end: the whole block is rendered, then the event is
        // applied, and the trailing segment is empty.
        const auto position = std::clamp (event.samplePosition, 0, numSamples);

        if (position > cursor)
        {
            renderSegment (outputs, numChannels, cursor, position - cursor, block);
            cursor = position;
        }

        handleMidiEvent (event.data, event.numBytes, block);
    }

    if (cursor < numSamples)
        renderSegment (outputs, numChannels, cursor, numSamples - cursor, block);
}

void VoiceEngine::renderSegment (float* const* outputs, int numChannels, int start, int count,
                                 const VoiceParameterBlock& block) noexcept
{
    if (count <= 0)
        return;

    // This runs once per segment rather than once per block, so a voice started by the previous
    // event gets its settings before its first sample.
    for (auto& voice : voices)
        if (voice.active)
            voice.updateParameters (block, sampleRate, pitchBend);

    for (int done = 0; done < count; done += chunkSize)
    {
        const auto n = std::min (chunkSize, count - done);
        std::fill_n (mixLeft.begin(), n, 0.0f);
        std::fill_n (mixRight.begin(), n, 0.0f);
        std::fill_n (mixLevel.begin(), n, 0.0f);

        for (auto& voice : voices)
            if (voice.active)
                voice.render (sineTable, sampleRate, random, mixLeft.data(), mixRight.data(), mixLevel.data(), n);

        for (int i = 0; i < n; ++i)
        {
            // The normaliser falls within about 4 ms when voices pile up and recovers over 120 ms.
            const auto s = mixLevel[static_cast<size_t> (i)];
            // With a summed squared level s = 3, target = 1 / sqrt (2 * 0.7 + 1) ≈ 0.645. At s ≤ 1
            // the target stays 1.
            const auto target = s > 1.0f ? 1.0f / std::sqrt ((s - 1.0f) * 0.7f + 1.0f) : 1.0f;
            normaliser += (target - normaliser) * (target < normaliser ? normaliserFall : normaliserRise);

            const auto dyn = dynamicsSmoother.getNextValue();
            const auto bri = brightnessSmoother.getNextValue();
            const auto air = airSmoother.getNextValue();
            const auto ten = tensionSmoother.getNextValue();
            const auto gain = outputGainSmoother.getNextValue();

            // With all four controls at 0.5 and normaliser 1: (0.035 + 0.9 + 0.025 - 0.0125) *
            // (0.26 + 0.58) ≈ 0.796.
            const auto t = (bri * 0.07f + 0.9f + air * 0.05f - ten * 0.025f) * (dyn * 0.52f + 0.58f) * normaliser;
            constexpr float clipNorm = 1.2228615f;  // 1 / tanh (1.15): a drive of 1 leaves the clip at 1
            const auto clipLeft = std::tanh (1.15f * t * mixLeft[static_cast<size_t> (i)]) * clipNorm * gain;
            const auto clipRight = std::tanh (1.15f * t * mixRight[static_cast<size_t> (i)]) * clipNorm * gain;
            const auto outLeft = dcBlockers[0].process (clipLeft);
            const auto outRight = dcBlockers[1].process (clipRight);

            const auto position = start + done + i;
            // A buffer with no channels matches neither branch, so nothing is written, but the
            // voices and smoothers still advance.
            if (numChannels == 2)
            {
                outputs[0][position] += outLeft;
                outputs[1][position] += outRight;
            }
            else if (numChannels == 1)
            {
                outputs[0][position] += (outLeft + outRight) * 0.5f;
            }
        }
    }
}

//==================================================================================================
bool VoiceEngine::voicesActOn (const juce::uint8* data, int numBytes) noexcept
{
    // The length check also makes the data[2] read in handleMidiEvent stay in range.
    if (numBytes < 3)
        return false;

    const auto type = data[0] & 0xf0;
    const auto controller = data[1] & 0x7f;
    // Note on, note off, pitch bend, and the controllers 120 (all sound off) and 123 (all notes
    // off).
    return type == 0x90 || type == 0x80 || type == 0xe0 || (type == 0xb0 && (controller == 120 || controller == 123));
}

void VoiceEngine::handleMidiEvent (const juce::uint8* data, int numBytes, const VoiceParameterBlock& block) noexcept
{
    if (! voicesActOn (data, numBytes))
        return;

    const auto status = data[0];
    const auto type = status & 0xf0;
    // Channels are numbered 1..16 to match Voice::channel.
    const auto channel = (status & 0x0f) + 1;
    const auto data1 = data[1] & 0x7f;
    const auto data2 = data[2] & 0x7f;

    // Every matching active voice is released, so repeated note-ons of the same key all end
    // together.
    const auto releaseNote = [this, channel] (int noteNumber)
    {
        for (auto& voice : voices)
            if (voice.active && voice.note == noteNumber && voice.channel == channel)
                voice.noteOff();
    };

    switch (type)
    {
        case 0x90:
            // A note-on with velocity 0 acts as a note-off.
            if (data2 == 0)
            {
                releaseNote (data1);
                break;
            }
            {
                // The mode is clamped to 0..3, so an out-of-range value still indexes voiceLimit.
                const auto limit = VoiceConstants::voiceLimit[static_cast<size_t> (std::clamp (block.performanceMode, 0, 3))];
                auto& voice = allocateVoice (limit);
                // The counter is incremented before stamping, so the newest note holds the largest
                // stamp and is the last to be stolen.
                ++noteOnCounter;
                voice.noteOn (data1, channel, static_cast<float> (data2) * (1.0f / 127.0f), noteOnCounter, block,
                              sampleRate, random);
            }
            break;

        case 0x80:
            releaseNote (data1);
            break;

        case 0xe0:
            // The 14-bit value is centred at 8192 and scaled to ±2. Raw 0 gives -2, and 16383
            // gives 8191 / 8192 * 2 ≈ 1.9998.
            pitchBend = std::clamp (static_cast<float> (((data2 << 7) | data1) - 8192) / 8192.0f * 2.0f, -2.0f, 2.0f);
            break;

        case 0xb0:
            if (data1 == 120)
            {
                // Cuts every voice at once and clears the DC blockers; controller 123 below
                // releases the voices through their envelopes instead.
                silenceVoices();
            }
            else if (data1 == 123)
            {
                for (auto& voice : voices)
                    if (voice.active)
                        voice.noteOff();
            }
            break;

        default:
            break;
    }
}

Voice& VoiceEngine::allocateVoice (int limit) noexcept
{
    // A limit below 1 still allows one voice, and any limit is capped at numVoices.
    const auto n = limit < 1 ? 1 : std::min (limit, numVoices);

    for (int i = 0; i < n; ++i)
        if (! voices[static_cast<size_t> (i)].active)
            return voices[static_cast<size_t> (i)];

    // The quietest releasing voice, else the oldest note; ties keep the lower index.
    size_t candidate = 0;

    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
    {
        const auto& v = voices[i];
        const auto& c = voices[candidate];
        const auto voiceReleasing = v.ampStage == EnvelopeStage::release;
        const auto candidateReleasing = c.ampStage == EnvelopeStage::release;

        // A releasing voice replaces a candidate that is not releasing, or a releasing one that is
        // louder. A voice that is not releasing replaces only another non-releasing candidate with
        // a larger age stamp. The strict comparisons keep the lower index on ties, and i = 0
        // compares with itself and changes nothing.
        if (voiceReleasing ? (! candidateReleasing || v.ampLevel < c.ampLevel)
                           : (! candidateReleasing && v.ageStamp < c.ageStamp))
            candidate = i;
    }

    return voices[candidate];
}
