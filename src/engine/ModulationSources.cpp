/*
 * Runs the three LFOs, two random sources and four motion envelopes over one audio block and
 * writes their nine outputs. process first turns the settings into per-block coefficients in
 * deriveBlock and zeroes sources that are off. It then walks the MIDI buffer, advancing every
 * running source with tick up to each event's position before handling that event, so note and
 * pedal changes reach the envelopes at their sample offset. LFO and random outputs are rewritten
 * at the end of each tick stretch, envelope outputs only once at the end of the block. Key and
 * sustain pedal state is shared by all envelopes, which retrigger together and release together.
 */
#include "engine/ModulationSources.h"

#include <algorithm>
#include <cmath>

namespace
{
// Limits a setting to its working range; a value that is not a number gives the low end.
float clampSetting (float x, float low, float high) noexcept
{
    return x >= low ? (x <= high ? x : high) : low;
}

// 2π to float precision, the full-cycle angle for the sine shapes.
constexpr float twoPi = 6.2831855f;

// The held values and generator states that every reset starts the random sources from, so the
// random sequences repeat after each reset.
constexpr float randomResetHeld[numRandomSources] = { -0.016084730625152588f, 0.7456551790237427f };
constexpr uint32_t randomResetState[numRandomSources] = { 0xC87DF0EFu, 0x9CDF71A0u };

// The LFO waveforms over a phase p in [0, 1), -1..1.
float lfoWaveform (int shape, float p) noexcept
{
    // Shape indices outside 1..3 fall through to the plain sine; deriveBlock already limits the
    // shape to 0..3.
    switch (shape)
    {
        // Rises from -1 at p = 0 to 1 at p = 0.5 and falls back; p = 0.25 gives 0.
        case 1: return 1.0f - 4.0f * std::abs (p - 0.5f);                      // triangle
        case 2: return 2.0f * p - 1.0f;                                        // saw
        // floor(16p)/16 quantises the phase, so each of 16 sine values is held for a sixteenth of
        // a cycle; p = 0.1 uses the step at 1/16.
        case 3: return std::sin (twoPi * (std::floor (16.0f * p) / 16.0f));   // sine held in 16 steps
        default: return std::sin (twoPi * p);                                  // sine
    }
}

// One step of the 13/17/5 xorshift generator: a nonzero state never becomes zero, while a zero
// state stays zero.
uint32_t xorshift32 (uint32_t state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Note messages and controllers carry two data bytes; shorter (truncated) events are ignored.
constexpr int channelMessageLength = 3;
} // namespace

void ModulationSources::prepare (double newSampleRate)
{
    // a rate that is not a number fails the comparison and gives the floor
    sampleRate = newSampleRate > 1.0 ? newSampleRate : 1.0;
    // Preparing always restarts every source, including the fixed random sequences.
    reset();
}

void ModulationSources::reset() noexcept
{
    // LFO phases and smoothed values return to 0, so every LFO restarts at its phase offset.
    lfoStates = {};

    for (size_t i = 0; i < randomStates.size(); ++i)
        randomStates[i] = { 0.0, 0.0f, randomResetHeld[i], randomResetState[i] };

    // Envelopes go back to idle at level 0, and every output starts from 0.
    envelopeStates = {};
    allKeysUp();
    sustainPedal = false;
    outputs = {};
}

void ModulationSources::process (ModulationSourceOutputs& result, int numSamples,
                                 const ModulationSourceSettings& settings, const juce::MidiBuffer& midi) noexcept
{
    // Coefficients are derived even for an empty block, so the next block starts from the current
    // settings.
    deriveBlock (settings);

    if (numSamples <= 0)
    {
        // no time passes, but a note-off here must still count the key as up and release
        for (const auto event : midi)
            handleMidi (event.data, event.numBytes);

        // No time passes and sources that are off are not zeroed, so the caller gets the previous
        // outputs unchanged.
        result = outputs;
        return;
    }

    silenceSourcesThatAreOff();

    int position = 0;

    for (const auto event : midi)
    {
        // Positions are clamped into the block, so an event stamped past the end is handled at the
        // end; events sharing a position tick nothing between them.
        const auto eventPosition = juce::jlimit (0, numSamples, event.samplePosition);

        if (eventPosition > position)
        {
            // Every running source advances to the event's sample before the event changes key or
            // envelope state, so a note-on starts its attack at its own offset.
            tick (eventPosition - position);
            position = eventPosition;
        }

        handleMidi (event.data, event.numBytes);
    }

    // Covers the stretch after the last event, or the whole block when there is no MIDI; a zero
    // count does nothing.
    tick (numSamples - position);
    // Envelope outputs are computed only here, from the level at the end of the block.
    updateEnvelopeOutputs();
    result = outputs;
}

void ModulationSources::deriveBlock (const ModulationSourceSettings& settings) noexcept
{
    const auto rate = static_cast<float> (sampleRate);

    for (size_t i = 0; i < lfoBlocks.size(); ++i)
    {
        const auto& s = settings.lfos[i];
        auto& b = lfoBlocks[i];
        b.on = s.enabled && ! settings.bypass;

        if (! b.on)
            continue;

        // The phase advances per sample by rate over sample rate: 2 Hz at 48000 Hz adds about
        // 0.0000417 per sample.
        b.increment = static_cast<double> (clampSetting (s.rate, 0.001f, 20.0f)) / sampleRate;
        b.phaseOffset = clampSetting (s.phase, 0.0f, 1.0f);
        b.depth = clampSetting (s.depth, 0.0f, 1.0f);
        b.bend = clampSetting (s.bend, 0.0f, 1.0f);
        b.bias = clampSetting (s.bias, 0.0f, 1.0f);
        b.shape = juce::jlimit (0, 3, s.shape);

        // time constant up to 0.35 s
        const auto smooth = clampSetting (s.smooth, 0.0f, 1.0f);
        const auto timeConstant = smooth * smooth * 0.35f;
        // One-pole coefficient per sample; a smooth of 0 gives 1, passing the waveform straight
        // through. Example: smooth 0.5 gives 0.0875 s, and at 48000 Hz the coefficient is about
        // 0.000238.
        b.smoothing = timeConstant <= 0.000001f ? 1.0f : 1.0f - std::exp (-1.0f / (rate * timeConstant));
    }

    for (size_t i = 0; i < randomBlocks.size(); ++i)
    {
        const auto& s = settings.randoms[i];
        auto& b = randomBlocks[i];
        b.on = s.enabled && ! settings.bypass;

        if (! b.on)
            continue;

        b.increment = static_cast<double> (clampSetting (s.rate, 0.001f, 1.0f)) / sampleRate;
        b.depth = clampSetting (s.depth, 0.0f, 1.0f);
        // Bias 0.5 gives 0, 1 gives +0.6 and 0 gives -0.6; the offset is added to the smoothed
        // value before depth.
        b.biasOffset = (clampSetting (s.bias, 0.0f, 1.0f) - 0.5f) * 1.2f;

        // glide time up to about 2.4 s
        const auto smooth = clampSetting (s.smooth, 0.0f, 1.0f);
        // The 0.0015 s floor keeps the time constant positive, and smooth 1 gives 2.4015 s; a
        // smooth at or below 0.0001 jumps straight to each new value.
        b.smoothing = smooth <= 0.0001f ? 1.0f
                                        : 1.0f - std::exp (-1.0f / (rate * (smooth * smooth * 2.4f + 0.0015f)));
    }

    for (size_t i = 0; i < envelopeBlocks.size(); ++i)
    {
        const auto& s = settings.envelopes[i];
        auto& b = envelopeBlocks[i];
        b.on = s.enabled && ! settings.bypass;

        if (! b.on)
            continue;

        const auto attackTime = clampSetting (s.attack, 0.001f, 30.0f);
        const auto decayTime = clampSetting (s.decay, 0.001f, 30.0f);
        const auto releaseTime = clampSetting (s.release, 0.001f, 45.0f);
        b.sustain = clampSetting (s.sustain, 0.0f, 1.0f);
        // Linear attack: at 48000 Hz and 0.1 s, 4800 steps of 1/4800 take the level from 0 to 1;
        // the max keeps a step at most 1 when rate times time is under one sample.
        b.attackStep = 1.0f / std::max (rate * attackTime, 1.0f);
        // Linear fall from 1 to sustain over the decay time; sustain 1 gives a step of 0, and
        // tickEnvelope then skips decay.
        b.decayStep = (1.0f - b.sustain) / std::max (rate * decayTime, 1.0f);
        // Example: 48000 Hz and 1 s give a factor of 10^(-5/48000) ≈ 0.99976, so level 1 reaches
        // the 0.00001 cutoff in tickEnvelope after about 48000 samples.
        b.releaseFactor = std::pow (0.00001f, 1.0f / (rate * releaseTime));  // falls by 100000 over the release time
        b.curve = clampSetting (s.curve, 0.0f, 1.0f);
        b.velocityAmount = clampSetting (s.velocity, 0.0f, 1.0f);
    }
}

void ModulationSources::silenceSourcesThatAreOff() noexcept
{
    // a switched-off LFO or random source keeps its state for when it comes back on
    for (size_t i = 0; i < lfoBlocks.size(); ++i)
        if (! lfoBlocks[i].on)
            outputs[i] = 0.0f;

    for (size_t i = 0; i < randomBlocks.size(); ++i)
        if (! randomBlocks[i].on)
            outputs[numLfos + i] = 0.0f;

    for (size_t i = 0; i < envelopeBlocks.size(); ++i)
    {
        if (! envelopeBlocks[i].on)
        {
            // A switched-off envelope loses its level and stage, so when it comes back on it waits
            // idle for the next note-on and attacks from 0.
            envelopeStates[i] = {};
            outputs[numLfos + numRandomSources + i] = 0.0f;
        }
    }
}

void ModulationSources::tick (int count) noexcept
{
    if (count <= 0)
        return;

    // the sources do not depend on each other, so each one runs over the stretch on its own
    for (int i = 0; i < numLfos; ++i)
        if (lfoBlocks[(size_t) i].on)
            tickLfo (i, count);

    for (int i = 0; i < numRandomSources; ++i)
        if (randomBlocks[(size_t) i].on)
            tickRandomSource (i, count);

    for (int i = 0; i < numMotionEnvelopes; ++i)
        if (envelopeBlocks[(size_t) i].on && envelopeStates[(size_t) i].stage != idle)
            tickEnvelope (i, count);
}

void ModulationSources::tickLfo (int index, int count) noexcept
{
    auto& state = lfoStates[(size_t) index];
    const auto& b = lfoBlocks[(size_t) index];
    // Bend and bias are centred at 0.5: bendAmount runs -1..1 and biasShift -0.6..0.6.
    const auto bendAmount = (b.bend - 0.5f) * 2.0f;
    const auto biasShift = (b.bias - 0.5f) * 1.2f;

    for (int n = 0; n < count; ++n)
    {
        state.phase += b.increment;
        // The wrap keeps the phase in [0, 1); it is a double, so tiny increments still accumulate.
        state.phase -= std::floor (state.phase);

        auto p = static_cast<float> (state.phase) + b.phaseOffset;
        // The offset is applied after the wrap, so changing it shifts the wave without disturbing
        // the running phase.
        p -= std::floor (p);

        // The waveform is moved into 0..1 so that bend can act as a power curve on it.
        auto u = juce::jlimit (0.0f, 1.0f, lfoWaveform (b.shape, p) * 0.5f + 0.5f);

        if (bendAmount > 0.001f)
            u = std::pow (u, 1.0f + 4.0f * bendAmount);
        else if (bendAmount < -0.001f)
            u = 1.0f - std::pow (1.0f - u, 1.0f - 4.0f * bendAmount);

        // Back to -1..1 with the bias added; the clamp lets a strong bias flatten the peaks.
        const auto x = juce::jlimit (-1.0f, 1.0f, 2.0f * u - 1.0f + biasShift);
        state.smoothed += (x - state.smoothed) * b.smoothing;
    }

    // Only the final smoothed value of the stretch is written; depth 0 gives 0 output while the
    // LFO keeps running.
    outputs[(size_t) index] = juce::jlimit (-1.0f, 1.0f, state.smoothed * b.depth);
}

void ModulationSources::tickRandomSource (int index, int count) noexcept
{
    auto& state = randomStates[(size_t) index];
    const auto& b = randomBlocks[(size_t) index];

    for (int n = 0; n < count; ++n)
    {
        state.phase += b.increment;

        // A new value is drawn only when the phase wraps: at 0.5 per second one arrives every 2 s,
        // and between draws the smoother glides toward it.
        if (state.phase >= 1.0)
        {
            state.phase -= std::floor (state.phase);
            state.state = xorshift32 (state.state);
            // The low 24 bits scaled to -1..1: 0 gives -1 and 0xFFFFFF gives 1.
            state.held = static_cast<float> (state.state & 0xFFFFFFu) / 16777215.0f * 2.0f - 1.0f;
        }

        state.smoothed += (state.held - state.smoothed) * b.smoothing;
    }

    // Bias is added before depth scales the result, so depth 0 silences even a biased source.
    const auto biased = juce::jlimit (-1.0f, 1.0f, state.smoothed + b.biasOffset);
    outputs[(size_t) (numLfos + index)] = juce::jlimit (-1.0f, 1.0f, biased * b.depth);
}

void ModulationSources::tickEnvelope (int index, int count) noexcept
{
    auto& state = envelopeStates[(size_t) index];
    const auto& b = envelopeBlocks[(size_t) index];

    for (int n = 0; n < count; ++n)
    {
        switch (state.stage)
        {
            case attack:
                state.level += b.attackStep;

                if (state.level >= 1.0f)
                {
                    state.level = 1.0f;
                    // With sustain at 1 the decay stage would have nothing to do, so the envelope
                    // goes straight to sustain.
                    state.stage = b.sustain >= 0.99999f ? sustain : decay;
                }
                break;

            case decay:
                state.level -= b.decayStep;

                // A sustain raised above the current level during decay ends the decay at once and
                // jumps up to the new sustain.
                if (state.level <= b.sustain)
                {
                    state.level = b.sustain;
                    state.stage = sustain;
                }
                break;

            case sustain:
                state.level = b.sustain;  // a changed sustain setting takes effect at once
                return;                   // and nothing changes for the rest of the stretch

            case release:
                state.level *= b.releaseFactor;

                // Below 0.00001 the envelope goes idle, and tick then stops calling tickEnvelope
                // until a note-on.
                if (state.level < 0.00001f)
                {
                    state.level = 0.0f;
                    state.stage = idle;
                }
                break;

            default:
                return;  // idle
        }
    }
}

void ModulationSources::handleMidi (const uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < channelMessageLength)
        return;

    const auto status = data[0] & 0xF0;  // any channel

    // A note-on with velocity 0 fails this test and falls through to the note-off branch below.
    if (status == 0x90 && data[2] > 0)
    {
        const auto note = std::min<int> (data[1], 127);

        // The keyDown guard keeps a repeated note-on from counting twice, so heldKeys stays the
        // number of distinct held notes.
        if (! keyDown[(size_t) note])
        {
            keyDown[(size_t) note] = true;
            ++heldKeys;
        }

        // every envelope attacks again from its current level, whatever its stage
        const auto velocity = juce::jlimit (0.0f, 1.0f, static_cast<float> (data[2]) / 127.0f);

        for (size_t i = 0; i < envelopeStates.size(); ++i)
            if (envelopeBlocks[i].on)
                envelopeStates[i] = { envelopeStates[i].level, velocity, attack };
    }
    else if (status == 0x80 || status == 0x90)
    {
        const auto note = std::min<int> (data[1], 127);

        // A note-off for a key not marked down changes no count but can still release the
        // envelopes.
        if (keyDown[(size_t) note])
        {
            keyDown[(size_t) note] = false;
            heldKeys = std::max (heldKeys - 1, 0);
        }

        // While the pedal is down the envelopes keep sustaining; their release then waits for the
        // pedal to lift.
        if (heldKeys == 0 && ! sustainPedal)
            releaseEnvelopes();
    }
    else if (status == 0xB0)
    {
        const auto controller = data[1];
        const auto value = data[2];

        if (controller == 64)
        {
            // Lifting the pedal (a value under 64) releases only if it was down and no key is
            // held; values of 64 and up count as down.
            if (sustainPedal && value < 64 && heldKeys == 0)
                releaseEnvelopes();

            sustainPedal = value >= 64;
        }
        else if (controller == 120)  // all sound off
        {
            allKeysUp();
            sustainPedal = false;
            // All sound off resets every envelope to idle at level 0, cutting it instead of
            // releasing.
            envelopeStates = {};
        }
        else if (controller == 123)  // all notes off
        {
            // All notes off clears every key and releases like a final note-off, unless the pedal
            // holds the envelopes.
            allKeysUp();

            if (! sustainPedal)
                releaseEnvelopes();
        }
    }
}

void ModulationSources::releaseEnvelopes() noexcept
{
    for (size_t i = 0; i < envelopeStates.size(); ++i)
        if (envelopeBlocks[i].on && envelopeStates[i].stage != idle)
            envelopeStates[i].stage = release;
}

void ModulationSources::allKeysUp() noexcept
{
    keyDown.fill (false);
    heldKeys = 0;
}

void ModulationSources::updateEnvelopeOutputs() noexcept
{
    for (size_t i = 0; i < envelopeStates.size(); ++i)
    {
        const auto& b = envelopeBlocks[i];

        if (! b.on)
            continue;  // silenced at the start of the block

        const auto& state = envelopeStates[i];
        auto& output = outputs[numLfos + numRandomSources + i];

        if (state.stage == idle)
        {
            output = 0.0f;
            continue;
        }

        // curve 0 squares the level, 0.5 leaves it straight, 1 takes its square root
        const auto exponent = std::pow (2.0f, (0.5f - b.curve) * 2.0f);
        // Blends between 1 and the note velocity: amount 1 with velocity 0.5 gives 0.5, while
        // amount 0 gives 1; the 0.05 floor keeps a very soft note from silencing the output.
        const auto velocityFactor = 1.0f + (juce::jlimit (0.05f, 1.0f, state.velocity) - 1.0f) * b.velocityAmount;
        output = juce::jlimit (0.0f, 1.0f, std::pow (juce::jlimit (0.0f, 1.0f, state.level), exponent) * velocityFactor);
    }
}
