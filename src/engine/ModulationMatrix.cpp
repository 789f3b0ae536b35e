/*
 * Builds one normalised offset per modulation target each block from the LFOs, random sources,
 * motion envelopes, mod wheel and aftertouch. The constructor resolves every parameter handle by
 * name once. runModulation then smooths the MIDI controllers and reads the source settings through
 * getModulatedParameter, so the sources see the previous block's sums. It lets the
 * ModulationSources object run and rebuilds the sums from the twelve slots. publishSums clamps
 * each sum and copies it into atomics that getModulationDisplay reads from any thread, and bypass
 * leaves every source off and every sum at zero.
 */
#include "engine/ModulationMatrix.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The layout defaults, read when a source's parameter is missing or not a number.
struct LfoDefaults { float rate, depth, phase, smooth, bend, bias; };
// Indexed by LFO number minus one; each value is the fallback handed to getModulatedParameter for
// that field.
constexpr LfoDefaults lfoDefaults[numLfos] = {
    { 0.08f, 0.1f,  0.0f, 0.08f, 0.5f, 0.5f },
    { 0.1f,  0.03f, 0.0f, 0.08f, 0.5f, 0.5f },
    { 0.16f, 0.08f, 0.0f, 0.08f, 0.5f, 0.5f },
};

struct RandomSourceDefaults { float rate, depth, smooth, bias; };
constexpr RandomSourceDefaults randomSourceDefaults[numRandomSources] = {
    { 0.18f, 0.2f,  0.3f,  0.5f },
    { 0.1f,  0.14f, 0.34f, 0.5f },
};

// One row per motion envelope, slower from the first to the fourth: attack grows from 0.08 s to
// 3.2 s and release from 1.4 s to 12 s.
struct MotionEnvelopeDefaults { float attack, decay, sustain, release, curve, velocity; };
constexpr MotionEnvelopeDefaults motionEnvelopeDefaults[numMotionEnvelopes] = {
    { 0.08f, 0.42f, 0.62f, 1.4f,  0.5f,  0.35f },
    { 0.45f, 1.2f,  0.74f, 3.2f,  0.42f, 0.2f  },
    { 1.2f,  2.4f,  0.52f, 6.5f,  0.58f, 0.12f },
    { 3.2f,  4.8f,  0.68f, 12.0f, 0.5f,  0.08f },
};

// Sources 10 (Mod Wheel) and 11 (Aftertouch) reach further than the others.
constexpr int firstControllerSource = 10;
// Applied only to slots whose source index is 10 or above; a full mod wheel at amount 0.5 on a
// target with depthScale 1 adds 2.85 × 0.5 = 1.425, which publishSums then clamps to 0.95.
constexpr float controllerSourceGain = 2.85f;

// Bound on each target's summed offset in either direction, applied in publishSums after every
// slot has been added.
constexpr float maximumModulation = 0.95f;

// A source's switch: a missing (or unreadable) switch counts as on.
bool isSourceOn (const ParameterHandle& enabled, bool bypass) noexcept
{
    // Bypass forces every source off whatever its switch says; otherwise a reading of 0.5 or more
    // counts as on.
    return ! bypass && readRawParameter (enabled, 1.0f) >= 0.5f;
}

// A choice's index, rounded and limited to 0..last.
int readIndex (const ParameterHandle& handle, int last) noexcept
{
    // Clamps first and then rounds to nearest, so 2.6 gives 3, -0.4 gives 0 and anything above
    // last gives last; a missing handle reads 0, the Off or none choice.
    return juce::roundToInt (juce::jlimit (0.0f, static_cast<float> (last), readRawParameter (handle, 0.0f)));
}

// Resolves the parameter named by a prefix and a field ("lfo2" + "Rate"); construction only.
struct PrefixedResolver
{
    // A reference to the constructor's resolver; the struct is only built inside that constructor,
    // so it never outlives it.
    const ParameterResolver& resolve;
    std::string prefix;

    ParameterHandle operator() (const char* field) const
    {
        return resolve ((prefix + field).c_str());
    }
};
} // namespace

ModulationMatrix::ModulationMatrix (const ParameterResolver& resolve)
{
    // Every handle is looked up here, once, so the per-block methods only read through handles.
    bypassHandle = resolve ("modulationBypass");

    for (int i = 0; i < numLfos; ++i)
    {
        // Names are 1-based: index 0 resolves "lfo1Enabled", "lfo1Rate" and so on, in the field
        // order of LfoHandles.
        const PrefixedResolver field { resolve, "lfo" + std::to_string (i + 1) };
        lfoHandles[(size_t) i] = { field ("Enabled"), field ("Rate"), field ("Depth"), field ("Phase"),
                                   field ("Smooth"), field ("Bend"), field ("Bias"), field ("Shape") };
    }

    for (int i = 0; i < numRandomSources; ++i)
    {
        const PrefixedResolver field { resolve, "rnd" + std::to_string (i + 1) };
        randomHandles[(size_t) i] = { field ("Enabled"), field ("Rate"), field ("Depth"), field ("Smooth"), field ("Bias") };
    }

    for (int i = 0; i < numMotionEnvelopes; ++i)
    {
        const PrefixedResolver field { resolve, "modEnv" + std::to_string (i + 1) };
        envelopeHandles[(size_t) i] = { field ("Enabled"), field ("Attack"), field ("Decay"), field ("Sustain"),
                                        field ("Release"), field ("Curve"), field ("Velocity") };
    }

    for (int i = 0; i < numMatrixSlots; ++i)
    {
        const PrefixedResolver field { resolve, "matrix" + std::to_string (i + 1) };
        // Each slot has a switch, a source choice, a target choice and an amount, all read raw in
        // addSlots.
        slotHandles[(size_t) i] = { field ("Enabled"), field ("Source"), field ("Target"), field ("Amount") };
    }

    // Each display value is stored explicitly so it holds a defined 0 before the first block
    // publishes.
    for (auto& value : modulationDisplay)
        value.store (0.0f, std::memory_order_relaxed);
}

void ModulationMatrix::prepare (double processorSampleRate) noexcept
{
    sampleRate = processorSampleRate;
}

void ModulationMatrix::clearMidiModulation() noexcept
{
    // The chained assignment zeroes both target and smoothed value, so the next scan starts from
    // rest instead of gliding down.
    modWheelTarget = modWheel = 0.0f;
    aftertouchTarget = aftertouch = 0.0f;
}

void ModulationMatrix::clearModulationState() noexcept
{
    // Unlike clearMidiModulation, this also drops the sums that getModulatedParameter applies, so
    // the next block's source settings read unmodulated.
    modulationSums.fill (0.0f);
    clearMidiModulation();

    for (auto& value : modulationDisplay)
        value.store (0.0f, std::memory_order_relaxed);
}

float ModulationMatrix::getModulationDisplay (int targetIndex) const noexcept
{
    // An out-of-range row reads 0 instead of indexing past the array.
    if (targetIndex < 0 || targetIndex >= numModulationTargets)
        return 0.0f;

    return modulationDisplay[(size_t) targetIndex].load (std::memory_order_relaxed);
}

void ModulationMatrix::scanModulationMidi (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    // read from the raw bytes: a long system-exclusive message is never copied
    for (const auto event : midi)
    {
        // Events without even one data byte are skipped; the branches below check for a second
        // data byte where they need one.
        if (event.data == nullptr || event.numBytes < 2)
            continue;

        const auto status = event.data[0] & 0xF0;  // any channel
        // Turns a data byte into 0..1; bytes above 127 are capped so the result never exceeds 1,
        // and 64 gives about 0.504.
        const auto dataValue = [&event] (int index) { return static_cast<float> (std::min<int> (event.data[index], 127)) / 127.0f; };

        if (status == 0xB0 && event.numBytes >= 3)
        {
            const auto controller = event.data[1];

            // Controller 1 sets the mod wheel; 120 (all sound off) and 121 (reset all controllers)
            // zero both targets, and the smoothed values then glide down rather than jump.
            if (controller == 1)
                modWheelTarget = dataValue (2);
            else if (controller == 120 || controller == 121)
                modWheelTarget = aftertouchTarget = 0.0f;
        }
        else if (status == 0xD0)
        {
            // Channel pressure carries its value in the first data byte, so a two-byte event is
            // enough here.
            aftertouchTarget = dataValue (1);
        }
        else if (status == 0xA0 && event.numBytes >= 3)
        {
            aftertouchTarget = dataValue (2);  // whatever the key
        }
    }

    // one step of a one-pole smoother with a 15 ms time constant per block
    const auto rate = static_cast<float> (sampleRate > 8000.0 ? sampleRate : 8000.0);
    // A block of zero samples still counts as one, so the coefficient is never 0; the 8000 Hz
    // floor on the line above keeps the divisor positive even for a rate of zero or not a number.
    const auto samples = static_cast<float> (std::max (numSamples, 1));
    // Example: 480 samples at 48000 Hz give 480 / 720 ≈ 0.667 and a ≈ 0.487, so each block covers
    // about half the distance to the target; the clamp keeps a within 0..1.
    const auto a = juce::jlimit (0.0f, 1.0f, 1.0f - std::exp (-samples / (rate * 0.015f)));
    modWheel += (modWheelTarget - modWheel) * a;
    aftertouch += (aftertouchTarget - aftertouch) * a;
}

void ModulationMatrix::runModulation (int numSamples, const juce::MidiBuffer& midi, ModulationSources& sources) noexcept
{
    // Scanned first so that addSlots uses this block's smoothed mod wheel and aftertouch.
    scanModulationMidi (midi, numSamples);

    // A missing bypass parameter reads 0, meaning not bypassed.
    const auto bypass = readRawParameter (bypassHandle, 0.0f) >= 0.5f;

    // read before the sums are rebuilt: the sources' own settings carry the previous block's sums
    readSourceSettings (bypass);

    ModulationSourceOutputs outputs {};
    // The sources get the same MIDI as the scan above, so a note or pedal event in this block
    // drives the envelopes in this same block.
    sources.process (outputs, numSamples, sourceSettings, midi);

    // Cleared only after the settings were read; under bypass the sums stay zero and every target
    // reads unmodulated.
    modulationSums.fill (0.0f);

    if (! bypass)
        addSlots (outputs);

    publishSums();
}

void ModulationMatrix::readSourceSettings (bool bypass) noexcept
{
    // Starting from a cleared struct means a source that is off hands zeros for every setting
    // besides enabled.
    sourceSettings = {};
    sourceSettings.bypass = bypass;

    for (int i = 0; i < numLfos; ++i)
        sourceSettings.lfos[(size_t) i] = readLfoSettings (i, bypass);

    for (int i = 0; i < numRandomSources; ++i)
        sourceSettings.randoms[(size_t) i] = readRandomSourceSettings (i, bypass);

    for (int i = 0; i < numMotionEnvelopes; ++i)
        sourceSettings.envelopes[(size_t) i] = readMotionEnvelopeSettings (i, bypass);
}

// A source that is off reads none of its settings.
LfoSettings ModulationMatrix::readLfoSettings (int index, bool bypass) const noexcept
{
    const auto& h = lfoHandles[(size_t) index];
    const auto& d = lfoDefaults[index];
    LfoSettings s;
    s.enabled = isSourceOn (h.enabled, bypass);

    if (s.enabled)
    {
        s.rate = getModulatedParameter (h.rate, d.rate);
        s.depth = getModulatedParameter (h.depth, d.depth);
        s.phase = getModulatedParameter (h.phase, d.phase);
        s.smooth = getModulatedParameter (h.smooth, d.smooth);
        s.bend = getModulatedParameter (h.bend, d.bend);
        s.bias = getModulatedParameter (h.bias, d.bias);
        // the sources limit the shape to 0..3; the wider bound only keeps the conversion defined
        s.shape = juce::roundToInt (juce::jlimit (-1.0f, 4.0f, readRawParameter (h.shape, 0.0f)));
    }

    return s;
}

RandomSourceSettings ModulationMatrix::readRandomSourceSettings (int index, bool bypass) const noexcept
{
    const auto& h = randomHandles[(size_t) index];
    const auto& d = randomSourceDefaults[index];
    RandomSourceSettings s;
    s.enabled = isSourceOn (h.enabled, bypass);

    if (s.enabled)
    {
        s.rate = getModulatedParameter (h.rate, d.rate);
        s.depth = getModulatedParameter (h.depth, d.depth);
        s.smooth = getModulatedParameter (h.smooth, d.smooth);
        s.bias = getModulatedParameter (h.bias, d.bias);
    }

    return s;
}

MotionEnvelopeSettings ModulationMatrix::readMotionEnvelopeSettings (int index, bool bypass) const noexcept
{
    const auto& h = envelopeHandles[(size_t) index];
    const auto& d = motionEnvelopeDefaults[index];
    MotionEnvelopeSettings s;
    s.enabled = isSourceOn (h.enabled, bypass);

    if (s.enabled)
    {
        s.attack = getModulatedParameter (h.attack, d.attack);
        s.decay = getModulatedParameter (h.decay, d.decay);
        s.sustain = getModulatedParameter (h.sustain, d.sustain);
        s.release = getModulatedParameter (h.release, d.release);
        s.curve = getModulatedParameter (h.curve, d.curve);
        s.velocity = getModulatedParameter (h.velocity, d.velocity);
    }

    return s;
}

void ModulationMatrix::addSlots (const ModulationSourceOutputs& outputs) noexcept
{
    // indexed by the matrix Source choice: 0 Off, the nine source outputs, mod wheel, aftertouch
    std::array<float, numMatrixSources> sourceValues {};

    for (size_t i = 0; i < outputs.size(); ++i)
        sourceValues[i + 1] = outputs[i];

    sourceValues[firstControllerSource] = modWheel;
    sourceValues[firstControllerSource + 1] = aftertouch;

    // the slots' own parameters are read raw: a slot is no target
    for (const auto& slot : slotHandles)
    {
        const auto enabled = readRawParameter (slot.enabled, 0.0f) >= 0.5f;  // a missing switch means off
        const auto source = readIndex (slot.source, numMatrixSources - 1);
        const auto target = readIndex (slot.target, numModulationTargets - 1);
        // Amounts outside -1..1 are clamped, and a negative amount inverts the source.
        const auto amount = juce::jlimit (-1.0f, 1.0f, readRawParameter (slot.amount, 0.0f));

        // Off sources, target 0 and near-zero amounts add nothing; several slots may feed the same
        // target and simply add up.
        if (! enabled || source < 1 || target < 1 || std::abs (amount) <= 0.000001f)
            continue;

        const auto gain = source >= firstControllerSource ? controllerSourceGain : 1.0f;
        // The offset is scaled by the target row's depthScale from the target table; the running
        // sum can exceed 0.95 here, since the clamp comes later.
        modulationSums[(size_t) target] += gain * sourceValues[(size_t) source] * amount
                                           * getModulationTarget (target).depthScale;
    }
}

void ModulationMatrix::publishSums() noexcept
{
    // each display element is written once per block, so a reader never sees a half-built sum
    modulationSums[0] = 0.0f;
    modulationDisplay[0].store (0.0f, std::memory_order_relaxed);

    for (size_t t = 1; t < modulationSums.size(); ++t)
    {
        // Example: two slots adding 0.7 and 0.6 give 1.3, published as 0.95; the clamped value is
        // also what getModulatedParameter applies next block.
        modulationSums[t] = juce::jlimit (-maximumModulation, maximumModulation, modulationSums[t]);
        modulationDisplay[t].store (modulationSums[t], std::memory_order_relaxed);
    }
}
