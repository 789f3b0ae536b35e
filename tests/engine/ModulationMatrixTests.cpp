/*
 * Exercises ModulationMatrix across four jobs: reading its source and slot parameters, summing
 * slots into per-target offsets, smoothing mod wheel and aftertouch from MIDI, and applying the
 * sums to parameters in each one's normalised domain. FakeParameters stores each parameter as an
 * atomic plain value with a NormalisableRange built like the plug-in's, resolves it with the real
 * target row from getMatrixTargetIndex, and counts every lookup. The fixture adds those
 * parameters, builds the matrix on their resolver, and prepares the matrix and ModulationSources
 * at 48 kHz. Each test then sets values, runs blocks with runModulation, and reads sums, display
 * values and source settings.
 */
#include "engine/ModulationMatrix.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
//==================================================================================================
// The ranges the plug-in gives its parameters, built the same way.

juce::NormalisableRange<float> linearRange (float min, float max, float step)
{
    return { min, max, step };
}

// The skew puts the centre at normalised 0.5.
juce::NormalisableRange<float> skewedRange (float min, float max, float step, float centre)
{
    // skew = log 0.5 / log(centre's proportion of the range). For 20..20000 with a centre of 1000
    // this is log 0.5 / log(980/19980), so 1000 Hz converts to normalised 0.5.
    return { min, max, step, std::log (0.5f) / std::log ((centre - min) / (max - min)) };
}

float limitRate (float low, float high, float x)
{
    // Clamp to [low, high]. A NaN fails x >= low, so it comes out as low.
    return x >= low ? (x <= high ? x : high) : low;
}

// LFO rates: a square law of the normalised value, snapped to 0.0001 Hz.
juce::NormalisableRange<float> lfoRateRange()
{
    // From normalised t the rate is start + (end − start)·t², so t = 0.5 gives 0.001 + 19.999·0.25
    // ≈ 5.0 Hz. The inverse takes the square root, and snapping rounds to 0.0001 before clamping
    // again.
    return { 0.001f, 20.0f,
             [] (float start, float end, float t) { t = limitRate (0.0f, 1.0f, t); return start + (end - start) * t * t; },
             [] (float start, float end, float r) { r = limitRate (start, end, r); return std::sqrt ((r - start) / (end - start)); },
             [] (float start, float end, float r)
             {
                 r = limitRate (start, end, r);
                 return limitRate (start, end, std::round (r / 0.0001f) * 0.0001f);
             } };
}

juce::NormalisableRange<float> choiceRange (int numChoices)
{
    // A list of n choices becomes 0..n−1 in whole steps.
    return { 0.0f, static_cast<float> (numChoices - 1), 1.0f };
}

juce::NormalisableRange<float> switchRange()
{
    return { 0.0f, 1.0f, 1.0f };
}

// A handful of parameters standing in for the plug-in's: each an atomic plain value with its
// range, resolved by ID the way the processor resolves its own.
class FakeParameters
{
public:
    // Any earlier parameter of the same ID is replaced by a fresh one.
    void add (const std::string& id, float value, juce::NormalisableRange<float> range)
    {
        auto& parameter = parameters[id];
        parameter = std::make_unique<Parameter>();
        parameter->value.store (value);
        parameter->range = std::move (range);
    }

    // map::at throws std::out_of_range for an ID that was never added.
    void set (const std::string& id, float value) { parameters.at (id)->value.store (value); }

    // Counts and records every lookup, so tests can tell which IDs the matrix resolved and whether
    // it resolved any more later. An unknown ID gives an empty handle.
    ParameterHandle handle (const char* id) const
    {
        ++resolveCalls;
        requested.insert (id);
        const auto found = parameters.find (id);

        if (found == parameters.end())
            return {};

        // The row comes from the real target table, so these handles line up with the matrix's
        // sums.
        return { &found->second->value, &found->second->range, getMatrixTargetIndex (id) };
    }

    ParameterResolver resolver() const
    {
        return [this] (const char* id) { return handle (id); };
    }

    // mutable, so the const lookup can still count and record.
    mutable int resolveCalls = 0;
    mutable std::set<std::string> requested;

private:
    struct Parameter
    {
        std::atomic<float> value { 0.0f };
        juce::NormalisableRange<float> range;
    };

    std::map<std::string, std::unique_ptr<Parameter>> parameters;
};

// Every parameter the matrix reads, with the layout's ranges and defaults; every source and slot off.
void addModulationParameters (FakeParameters& p)
{
    // 0 is off; the matrix runs unbypassed.
    p.add ("modulationBypass", 0.0f, switchRange());

    const float lfoRates[] = { 0.08f, 0.1f, 0.16f };
    const float lfoDepths[] = { 0.1f, 0.03f, 0.08f };

    for (int i = 0; i < 3; ++i)
    {
        const auto prefix = "lfo" + std::to_string (i + 1);
        // Every source starts disabled, so a test sees only the sources it switches on.
        p.add (prefix + "Enabled", 0.0f, switchRange());
        p.add (prefix + "Rate", lfoRates[i], lfoRateRange());
        p.add (prefix + "Depth", lfoDepths[i], linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Phase", 0.0f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Smooth", 0.08f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Bend", 0.5f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Bias", 0.5f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Shape", 0.0f, choiceRange (4));
    }

    for (int i = 0; i < 2; ++i)
    {
        const auto prefix = "rnd" + std::to_string (i + 1);
        p.add (prefix + "Enabled", 0.0f, switchRange());
        p.add (prefix + "Rate", 0.18f, linearRange (0.001f, 1.0f, 0.001f));
        p.add (prefix + "Depth", 0.2f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Smooth", 0.3f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Bias", 0.5f, linearRange (0.0f, 1.0f, 0.001f));
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto prefix = "modEnv" + std::to_string (i + 1);
        p.add (prefix + "Enabled", 0.0f, switchRange());
        p.add (prefix + "Attack", 0.08f, linearRange (0.001f, 30.0f, 0.001f));
        p.add (prefix + "Decay", 0.42f, linearRange (0.001f, 30.0f, 0.001f));
        p.add (prefix + "Sustain", 0.62f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Release", 1.4f, linearRange (0.001f, 45.0f, 0.001f));
        p.add (prefix + "Curve", 0.5f, linearRange (0.0f, 1.0f, 0.001f));
        p.add (prefix + "Velocity", 0.35f, linearRange (0.0f, 1.0f, 0.001f));
    }

    // Every slot starts disabled, with source 0 and target 0 (the "Off" entries) and amount 1.
    for (int n = 1; n <= numMatrixSlots; ++n)
    {
        const auto prefix = "matrix" + std::to_string (n);
        p.add (prefix + "Enabled", 0.0f, switchRange());
        p.add (prefix + "Source", 0.0f, choiceRange (numMatrixSources));
        p.add (prefix + "Target", 0.0f, choiceRange (numModulationTargets));
        p.add (prefix + "Amount", 1.0f, linearRange (-1.0f, 1.0f, 0.001f));
    }

    // a few targets of each kind of range, and two parameters that are no target
    p.add ("mainBrightness", 0.2f, linearRange (0.0f, 1.0f, 0.001f));
    p.add ("mainDensity", 0.5f, linearRange (0.0f, 1.0f, 0.25f));  // coarsely stepped
    p.add ("shapeBreath", 0.0f, linearRange (0.0f, 1.0f, 0.001f));
    p.add ("filter1Cutoff", 1000.0f, skewedRange (20.0f, 20000.0f, 1.0f, 1000.0f));
    // Seven choices, set to 3.
    p.add ("mainEnsembleCore", 3.0f, choiceRange (7));
    // Steps of 1/6 give seven states.
    p.add ("mainGesture", 0.5f, linearRange (0.0f, 1.0f, 1.0f / 6.0f));
}

// Source numbers of the mod wheel and aftertouch in a slot's Source choice. Numbers 1 to 9 read
// the three LFOs, two randoms and four envelopes, in that order.
constexpr int modWheelSource = 10;
constexpr int aftertouchSource = 11;

class ModulationMatrixTest : public ::testing::Test
{
protected:
    // Parameters are added before the matrix is built, because its constructor resolves every ID
    // it reads.
    ModulationMatrixTest()
    {
        addModulationParameters (parameters);
        matrix = std::make_unique<ModulationMatrix> (parameters.resolver());
        prepare (48000.0);
    }

    // Prepares both at the given rate and clears sums, display and controllers, so a test can
    // start over inside the same fixture.
    void prepare (double rate)
    {
        matrix->prepare (rate);
        sources.prepare (rate);
        matrix->clearModulationState();
    }

    void setSlot (int n, int source, const char* targetId, float amount, bool enabled = true)
    {
        const auto prefix = "matrix" + std::to_string (n);
        parameters.set (prefix + "Enabled", enabled ? 1.0f : 0.0f);
        parameters.set (prefix + "Source", static_cast<float> (source));
        // The slot stores the target's row number, not its ID.
        parameters.set (prefix + "Target", static_cast<float> (getMatrixTargetIndex (targetId)));
        parameters.set (prefix + "Amount", amount);
    }

    void run (int numSamples)
    {
        matrix->runModulation (numSamples, midi, sources);
        // Clearing after each run means each event is scanned only once.
        midi.clear();
    }

    void controller (int number, int value, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position);
    }

    // Mod wheel (or aftertouch) fully up: one block of a second smooths it all the way.
    void fullyUp (int source)
    {
        if (source == modWheelSource)
            controller (1, 127);
        else
            midi.addEvent (juce::MidiMessage::channelPressureChange (1, 127), 0);

        // A single 48000-sample block. With a 720-sample smoothing constant it leaves 1 −
        // e^(−66.7) of the step, which is 1 in float.
        run (48000);
    }

    float sum (const char* targetId) const { return matrix->getModulationSums()[getMatrixTargetIndex (targetId)]; }

    // After any run, the display value for each target must equal its sum exactly.
    void expectDisplayMatchesSums() const
    {
        for (int t = 0; t < numModulationTargets; ++t)
            ASSERT_EQ (matrix->getModulationDisplay (t), matrix->getModulationSums()[t]) << "target " << t;
    }

    FakeParameters parameters;
    std::unique_ptr<ModulationMatrix> matrix;
    ModulationSources sources;
    juce::MidiBuffer midi;
};

//==================================================================================================
// Sums

TEST_F (ModulationMatrixTest, ControllerSlotsSumIntoTheirTargetAndClamp)
{
    for (const auto source : { modWheelSource, aftertouchSource })
    {
        // Re-preparing between sources resets the controllers and sums, so aftertouch starts from
        // 0.
        prepare (48000.0);
        setSlot (1, source, "mainBrightness", 1.0f);
        fullyUp (source);
        EXPECT_FLOAT_EQ (sum ("mainBrightness"), 2.85f * 0.25f);  // 0.7125
        expectDisplayMatchesSums();

        setSlot (2, source, "mainBrightness", 1.0f);
        run (64);
        // Two slots at +1 would give 1.425; the total is held at 0.95.
        EXPECT_FLOAT_EQ (sum ("mainBrightness"), 0.95f);

        setSlot (1, source, "mainBrightness", -1.0f);
        setSlot (2, source, "mainBrightness", -1.0f);
        run (64);
        // The clamp holds at −0.95 in the negative direction too.
        EXPECT_FLOAT_EQ (sum ("mainBrightness"), -0.95f);
        expectDisplayMatchesSums();

        setSlot (2, source, "mainBrightness", 0.5f);
        run (64);
        // −0.7125 + 0.35625 = −0.35625. The slots add before the clamp, and here the total is
        // inside it.
        EXPECT_FLOAT_EQ (sum ("mainBrightness"), 2.85f * 0.25f * -0.5f);
        // Both slots off, so the next source starts from an empty matrix.
        setSlot (1, 0, "mainBrightness", 0.0f, false);
        setSlot (2, 0, "mainBrightness", 0.0f, false);
    }
}

TEST_F (ModulationMatrixTest, EachSourceNumberReadsItsOutput)
{
    for (const auto* prefix : { "lfo1", "lfo2", "lfo3", "rnd1", "rnd2", "modEnv1", "modEnv2", "modEnv3", "modEnv4" })
        parameters.set (std::string (prefix) + "Enabled", 1.0f);

    // Full depth at 3 Hz, so each LFO is away from 0 after 1000 samples.
    for (const auto* prefix : { "lfo1", "lfo2", "lfo3" })
    {
        parameters.set (std::string (prefix) + "Depth", 1.0f);
        parameters.set (std::string (prefix) + "Rate", 3.0f);
    }

    // one target per source, so each sum shows one source's value
    const char* targets[] = { "mainDynamics", "mainDensity", "mainSpread", "mainTension", "mainBrightness",
                              "mainAir", "mainAttack", "mainRelease", "ensembleSectionSize" };

    // Slot n reads source n, and each has its own target, so each sum shows output × −0.5 ×
    // depthScale of a single source.
    for (int source = 1; source <= 9; ++source)
        setSlot (source, source, targets[source - 1], -0.5f);

    // The note-on starts the envelopes, so their outputs are non-zero too.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    run (1000);

    const auto& outputs = sources.getOutputs();

    for (int source = 1; source <= 9; ++source)
    {
        const auto* target = targets[source - 1];
        const auto expected = outputs[(size_t) (source - 1)] * -0.5f * getModulationTarget (getMatrixTargetIndex (target)).depthScale;
        // Non-zero outputs keep the sum check from passing on 0 = 0.
        EXPECT_NE (outputs[(size_t) (source - 1)], 0.0f) << "source " << source;
        EXPECT_FLOAT_EQ (sum (target), expected) << "source " << source;
    }

    expectDisplayMatchesSums();
}

// A 1 Hz LFO starting at phase 0.25, run for one whole second, so the reading is taken back at its
// starting point.
TEST_F (ModulationMatrixTest, LfoAtItsPeakMovesTheBreathByItsDepth)
{
    parameters.set ("lfo1Enabled", 1.0f);
    parameters.set ("lfo1Rate", 1.0f);
    parameters.set ("lfo1Depth", 0.1f);
    parameters.set ("lfo1Phase", 0.25f);
    parameters.set ("lfo1Smooth", 0.0f);
    setSlot (1, 1, "shapeBreath", -1.0f);
    run (48000);  // one whole cycle: the phase is back at 0, the waveform at its peak
    EXPECT_NEAR (sum ("shapeBreath"), -0.008f, 1.0e-6f);
}

struct QuietSlotCase
{
    const char* what;
    bool enabled;
    int source;
    const char* target;
    float amount;
};

TEST_F (ModulationMatrixTest, SlotsThatContributeNothing)
{
    // Each case must leave every target's sum at exactly 0: slot off, source Off, target Off
    // (empty ID), amount 0, an amount of 1e-6, and a NaN amount.
    const QuietSlotCase cases[] = {
        { "switched off", false, modWheelSource, "mainBrightness", 1.0f },
        { "source Off", true, 0, "mainBrightness", 1.0f },
        { "target Off", true, modWheelSource, "", 1.0f },
        { "amount 0", true, modWheelSource, "mainBrightness", 0.0f },
        { "amount within 0.000001", true, modWheelSource, "mainBrightness", 0.000001f },
        { "amount not a number", true, modWheelSource, "mainBrightness", std::numeric_limits<float>::quiet_NaN() },
    };

    // The mod wheel stays fully up for all cases, so any slot that did contribute would show.
    fullyUp (modWheelSource);

    for (const auto& c : cases)
    {
        setSlot (1, c.source, c.target, c.amount, c.enabled);
        run (64);

        for (int t = 0; t < numModulationTargets; ++t)
            ASSERT_EQ (matrix->getModulationSums()[t], 0.0f) << c.what;

        expectDisplayMatchesSums();
    }

    // one step of 0.001 away from 0 contributes
    setSlot (1, modWheelSource, "mainBrightness", 0.001f);
    run (64);
    // 2.85 × 0.001 × 0.25 = 0.0007125.
    EXPECT_FLOAT_EQ (sum ("mainBrightness"), 2.85f * 0.001f * 0.25f);

    // source and target are rounded and limited to their lists, the amount to -1..1
    setSlot (1, 0, "mainBrightness", 0.0f, false);
    parameters.set ("matrix2Enabled", 1.0f);
    parameters.set ("matrix2Source", 9.6f);  // the mod wheel
    // Held to the last target row.
    parameters.set ("matrix2Target", 500.0f);
    // Held to 1.
    parameters.set ("matrix2Amount", 7.0f);
    run (64);
    // The rounded source (10, the mod wheel) at full amount, scaled by the last target's
    // depthScale.
    EXPECT_FLOAT_EQ (matrix->getModulationSums()[numModulationTargets - 1],
                     2.85f * getModulationTarget (numModulationTargets - 1).depthScale);
}

TEST_F (ModulationMatrixTest, BypassSilencesTheMatrixAndSwitchesEverySourceOff)
{
    parameters.set ("lfo1Enabled", 1.0f);
    parameters.set ("modEnv1Enabled", 1.0f);
    setSlot (1, modWheelSource, "mainBrightness", 1.0f);
    setSlot (2, 1, "mainAir", 1.0f);
    fullyUp (modWheelSource);
    ASSERT_NE (sum ("mainBrightness"), 0.0f);

    // With bypass on and a note starting, sums, display and every source output must all read 0,
    // and the sources must read as disabled.
    parameters.set ("modulationBypass", 1.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    run (64);

    for (int t = 0; t < numModulationTargets; ++t)
    {
        ASSERT_EQ (matrix->getModulationSums()[t], 0.0f);
        ASSERT_EQ (matrix->getModulationDisplay (t), 0.0f);
    }

    for (const auto value : sources.getOutputs())
        EXPECT_EQ (value, 0.0f);

    const auto& settings = matrix->getSourceSettings();
    EXPECT_TRUE (settings.bypass);
    EXPECT_FALSE (settings.lfos[0].enabled);
    EXPECT_EQ (settings.lfos[0].rate, 0.0f);  // a source that is off reads none of its settings
    EXPECT_FALSE (settings.envelopes[0].enabled);

    // Under bypass the matrix returns the raw value 0.2, not the 0.62 fallback.
    EXPECT_FLOAT_EQ (matrix->getModulatedParameter (parameters.handle ("mainBrightness"), 0.62f), 0.2f);
}

TEST_F (ModulationMatrixTest, MissingAndUnreadableParametersReadAsTheirFallbacks)
{
    // nothing exists: every source is on with the layout defaults, every slot is off
    FakeParameters none;
    // A matrix over a resolver with no parameters: each source reads as on with fallback settings,
    // and each slot reads as off.
    ModulationMatrix bare (none.resolver());
    bare.prepare (48000.0);
    bare.runModulation (64, midi, sources);

    const auto& s = bare.getSourceSettings();
    EXPECT_FALSE (s.bypass);
    EXPECT_TRUE (s.lfos[0].enabled && s.lfos[1].enabled && s.lfos[2].enabled);
    EXPECT_FLOAT_EQ (s.lfos[1].rate, 0.1f);
    EXPECT_FLOAT_EQ (s.lfos[1].depth, 0.03f);
    EXPECT_FLOAT_EQ (s.lfos[2].smooth, 0.08f);
    EXPECT_EQ (s.lfos[2].shape, 0);
    EXPECT_TRUE (s.randoms[1].enabled);
    EXPECT_FLOAT_EQ (s.randoms[1].smooth, 0.34f);
    EXPECT_TRUE (s.envelopes[3].enabled);
    EXPECT_FLOAT_EQ (s.envelopes[3].release, 12.0f);
    EXPECT_FLOAT_EQ (s.envelopes[1].curve, 0.42f);

    for (int t = 0; t < numModulationTargets; ++t)
        ASSERT_EQ (bare.getModulationSums()[t], 0.0f);

    // values that are not numbers
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // A non-number in a switch reads as on, like a missing one; in a setting or choice it reads as
    // that field's fallback.
    parameters.set ("lfo1Enabled", nan);      // on, like a missing switch
    parameters.set ("lfo1Depth", nan);
    parameters.set ("lfo1Shape", nan);
    parameters.set ("modulationBypass", nan);  // off
    parameters.set ("modEnv2Enabled", 1.0f);
    // An infinite sustain is not a usable value, so the envelope takes its fallback of 0.74.
    parameters.set ("modEnv2Sustain", std::numeric_limits<float>::infinity());
    run (64);

    const auto& read = matrix->getSourceSettings();
    EXPECT_FALSE (read.bypass);
    EXPECT_TRUE (read.lfos[0].enabled);
    EXPECT_FLOAT_EQ (read.lfos[0].depth, 0.1f);
    EXPECT_EQ (read.lfos[0].shape, 0);
    EXPECT_FLOAT_EQ (read.envelopes[1].sustain, 0.74f);
    // lfo2Enabled exists and holds 0, so it reads off.
    EXPECT_FALSE (read.lfos[1].enabled);
}

TEST_F (ModulationMatrixTest, SourceSettingsCarryThePreviousBlocksModulation)
{
    parameters.set ("modEnv1Enabled", 1.0f);
    setSlot (1, modWheelSource, "modEnv1Sustain", 0.1f);

    // the note reaches its sustain within the block; the mod wheel comes up with it
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    controller (1, 127);
    run (48000);
    EXPECT_FLOAT_EQ (sources.getOutputs()[5], 0.62f);  // this block's sums did not exist yet
    // 2.85 × 0.1 × 0.22 = 0.0627.
    EXPECT_FLOAT_EQ (sum ("modEnv1Sustain"), 2.85f * 0.1f * 0.22f);

    const auto modulatedSustain = matrix->getModulatedParameter (parameters.handle ("modEnv1Sustain"), 0.62f);
    // 0.62 + 0.0627 = 0.6827, snapped to the 0.001 step, gives 0.683.
    EXPECT_FLOAT_EQ (modulatedSustain, 0.683f);

    run (64);
    // The next block's settings read the sustain with the previous block's sum applied, and the
    // envelope holding at sustain outputs that value.
    EXPECT_FLOAT_EQ (matrix->getSourceSettings().envelopes[0].sustain, modulatedSustain);
    EXPECT_FLOAT_EQ (sources.getOutputs()[5], modulatedSustain);
}

//==================================================================================================
// Mod wheel and aftertouch

TEST_F (ModulationMatrixTest, ControllersAreSmoothedOncePerBlock)
{
    // scanModulationMidi only updates the controller targets and smoothed values; it does not run
    // the sources or the slots.
    const auto scan = [this] (int numSamples)
    {
        matrix->scanModulationMidi (midi, numSamples);
        midi.clear();
    };

    controller (1, 127);
    scan (64);
    EXPECT_FLOAT_EQ (matrix->getModWheelTarget(), 1.0f);
    EXPECT_FLOAT_EQ (matrix->getModWheel(), 1.0f - std::exp (-64.0f / 720.0f));  // about 0.085

    // blocks of 0 or 1 samples smooth as one sample
    for (const auto samples : { 0, 1, -3 })
    {
        // Reset before each case, so each one starts from 0.
        matrix->clearMidiModulation();
        controller (1, 127);
        scan (samples);
        EXPECT_FLOAT_EQ (matrix->getModWheel(), 1.0f - std::exp (-1.0f / 720.0f));
    }

    // below 8000 Hz the time constant is taken at 8000 Hz
    prepare (4000.0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 127), 0);
    scan (64);
    // −64/120: the 120-sample constant at 8000 Hz, like 720 samples at 48000 Hz, is 15 ms.
    EXPECT_FLOAT_EQ (matrix->getAftertouch(), 1.0f - std::exp (-64.0f / 120.0f));
}

TEST_F (ModulationMatrixTest, ControllerMessagesSetTheTargets)
{
    // only the last value of a block counts; every channel alike
    controller (1, 20, 0);
    // At position 30 this is the last mod wheel message, so its 64 wins over the 20 at 0, even on
    // channel 16.
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 1, 64), 30);
    midi.addEvent (juce::MidiMessage::aftertouchChange (5, 60, 100), 10);  // polyphonic, any key
    matrix->scanModulationMidi (midi, 64);
    midi.clear();
    EXPECT_FLOAT_EQ (matrix->getModWheelTarget(), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (matrix->getAftertouchTarget(), 100.0f / 127.0f);

    // data bytes above 127 count as 127
    const juce::uint8 wheel[] = { 0xB0, 1, 200 };
    const juce::uint8 pressure[] = { 0xD0, 255 };
    midi.addEvent (wheel, 3, 0);
    midi.addEvent (pressure, 2, 0);
    // A 48000-sample scan lets both smoothed values reach their held targets of 1.
    matrix->scanModulationMidi (midi, 48000);
    midi.clear();
    EXPECT_FLOAT_EQ (matrix->getModWheel(), 1.0f);
    EXPECT_FLOAT_EQ (matrix->getAftertouch(), 1.0f);

    // 120 and 121 clear both targets; the smoothed values glide down
    for (const auto number : { 120, 121 })
    {
        controller (number, 0);
        matrix->scanModulationMidi (midi, 64);
        midi.clear();
        EXPECT_EQ (matrix->getModWheelTarget(), 0.0f);
        EXPECT_EQ (matrix->getAftertouchTarget(), 0.0f);
        // After 64 samples the smoothed values have only begun to fall, so both are still above
        // 0.5.
        EXPECT_GT (matrix->getModWheel(), 0.5f);
        EXPECT_GT (matrix->getAftertouch(), 0.5f);

        // Both are brought back to full before the next controller number is tried.
        midi.addEvent (wheel, 3, 0);
        midi.addEvent (pressure, 2, 0);
        matrix->scanModulationMidi (midi, 48000);
        midi.clear();
    }

    // other controllers, notes and a long system-exclusive message change nothing
    const juce::uint8 sysex[] = { 0xF0, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7 };
    controller (7, 0);
    midi.addEvent (sysex, (int) sizeof (sysex), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    matrix->scanModulationMidi (midi, 64);
    // Both targets must still be 1 from the scans above.
    EXPECT_FLOAT_EQ (matrix->getModWheelTarget(), 1.0f);
    EXPECT_FLOAT_EQ (matrix->getAftertouchTarget(), 1.0f);
}

TEST_F (ModulationMatrixTest, ClearingZeroesSumsDisplayAndControllers)
{
    setSlot (1, modWheelSource, "mainBrightness", 1.0f);
    fullyUp (modWheelSource);
    // The display must be non-zero first, so the clear below has something to reset.
    ASSERT_NE (matrix->getModulationDisplay (getMatrixTargetIndex ("mainBrightness")), 0.0f);

    matrix->clearModulationState();

    for (int t = 0; t < numModulationTargets; ++t)
    {
        ASSERT_EQ (matrix->getModulationSums()[t], 0.0f);
        ASSERT_EQ (matrix->getModulationDisplay (t), 0.0f);
    }

    EXPECT_EQ (matrix->getModWheel(), 0.0f);
    EXPECT_EQ (matrix->getModWheelTarget(), 0.0f);
    // Rows outside 0..numModulationTargets − 1 read 0 on the display.
    EXPECT_EQ (matrix->getModulationDisplay (-1), 0.0f);
    EXPECT_EQ (matrix->getModulationDisplay (numModulationTargets), 0.0f);
}

//==================================================================================================
// Reading parameters with modulation

struct ModulatedReadCase
{
    // Parameter ID to read.
    const char* id;
    // Plain value stored before the read.
    float value;
    float offset;  // of the parameter's target row
    // Plain value the modulated read must give, within tolerance.
    float expected;
    float tolerance;
};

TEST_F (ModulationMatrixTest, ModulationActsInEachParametersNormalisedDomain)
{
    // The skew skewedRange gives for 20..20000 with centre 1000.
    const auto skew = std::log (0.5f) / std::log (980.0f / 19980.0f);
    // Inverts the skewed mapping, plain = 20 + 19980·n^(1/skew), rounded to the 1 Hz step.
    const auto cutoffAt = [skew] (float normalised) { return std::round (20.0f + 19980.0f * std::pow (normalised, 1.0f / skew)); };

    // Worked examples: 0.5 − 0.95 is held at 0. 0.12345 + 0.001 = 0.12445 snaps to 0.124. An
    // offset of 5e-8 counts as none, so the value comes back unsnapped. LFO rate 0 is held to
    // 0.001, which is normalised 0, and adding 0.25 gives 0.001 + 19.999·0.0625 = 1.2509. Density
    // 0.6 + 0.02 lands on the 0.5 step, and 0.5 + 0.2 on 0.75.
    const ModulatedReadCase cases[] = {
        // linear
        { "mainBrightness", 0.5f, 0.25f, 0.75f, 1.0e-6f },
        { "mainBrightness", 0.5f, 0.0f, 0.5f, 0.0f },
        { "mainBrightness", 0.5f, -0.95f, 0.0f, 0.0f },
        { "mainBrightness", 1.0f, 0.5f, 1.0f, 0.0f },                 // the top stays the top
        { "mainBrightness", 0.12345f, 0.00000005f, 0.12345f, 0.0f },  // no offset: the raw value, unsnapped
        { "mainBrightness", 0.12345f, 0.001f, 0.124f, 1.0e-6f },
        // skewed, centre at normalised 0.5
        { "filter1Cutoff", 1000.0f, 0.34f, cutoffAt (0.84f), 1.0f },
        { "filter1Cutoff", 1000.0f, -0.34f, cutoffAt (0.16f), 1.0f },
        { "filter1Cutoff", 20000.0f, 0.34f, 20000.0f, 0.0f },
        // the LFO-rate square law (1 Hz sits at normalised 0.2235005)
        { "lfo1Rate", 1.0f, 0.18f, 0.001f + 19.999f * 0.4035005f * 0.4035005f, 1.5e-4f },
        { "lfo1Rate", 20.0f, 0.5f, 20.0f, 0.0f },
        { "lfo1Rate", 0.001f, -0.5f, 0.001f, 1.0e-7f },
        { "lfo1Rate", 0.0f, 0.25f, 1.2509f, 1.0e-4f },
        // coarse steps: the result lands on a step
        { "mainDensity", 0.5f, 0.1f, 0.5f, 0.0f },
        { "mainDensity", 0.5f, 0.2f, 0.75f, 0.0f },
        { "mainDensity", 0.6f, 0.02f, 0.5f, 0.0f },
        // no targets: choices and the seven-state controls come back unmodulated
        { "mainEnsembleCore", 3.0f, 0.9f, 3.0f, 0.0f },
        { "lfo1Shape", 2.0f, 0.9f, 2.0f, 0.0f },
        { "mainGesture", 0.5f, 0.9f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        parameters.set (c.id, c.value);
        const auto handle = parameters.handle (c.id);
        float sums[numModulationTargets] = {};

        // A parameter with row 0 gets the offset in every row, showing that no row is applied to
        // it.
        if (handle.targetIndex != 0)
            sums[handle.targetIndex] = c.offset;
        else
            std::fill (std::begin (sums), std::end (sums), c.offset);

        // The −1 fallback never applies here, because every case's parameter exists and holds a
        // number.
        EXPECT_NEAR (readModulatedParameter (handle, -1.0f, sums), c.expected, c.tolerance)
            << c.id << " at " << c.value << " with " << c.offset;
    }
}

TEST_F (ModulationMatrixTest, MissingOrUnreadableParametersReadAsTheFallback)
{
    float sums[numModulationTargets] = {};
    sums[getMatrixTargetIndex ("mainBrightness")] = 0.25f;

    EXPECT_EQ (readModulatedParameter (parameters.handle ("noSuchParameter"), 0.3f, sums), 0.3f);
    EXPECT_EQ (readRawParameter (parameters.handle ("noSuchParameter"), 0.3f), 0.3f);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        parameters.set ("mainBrightness", bad);
        // An unreadable value reads raw as the fallback.
        EXPECT_EQ (readRawParameter (parameters.handle ("mainBrightness"), 0.62f), 0.62f);
        // In a modulated read the fallback stands in for the value, and the row's 0.25 is still
        // added: 0.5 + 0.25 = 0.75.
        EXPECT_NEAR (readModulatedParameter (parameters.handle ("mainBrightness"), 0.5f, sums), 0.75f, 1.0e-6f);
    }
}

TEST_F (ModulationMatrixTest, ReadsThroughTheMatrixSeeThisBlocksSums)
{
    setSlot (1, modWheelSource, "mainBrightness", 0.4f);
    fullyUp (modWheelSource);

    const auto brightness = parameters.handle ("mainBrightness");
    EXPECT_NEAR (matrix->getModulatedParameter (brightness, 0.62f), 0.485f, 1.0e-6f);  // 0.2 + 2.85 * 0.4 * 0.25
    // The raw read ignores the sums and returns the stored 0.2.
    EXPECT_FLOAT_EQ (ModulationMatrix::getRawParameter (brightness, 0.62f), 0.2f);
}

//==================================================================================================
// The audio thread's rules

TEST_F (ModulationMatrixTest, ResolvesOnceAndRunsWithoutAllocating)
{
    // the constructor asked for every parameter the matrix reads
    for (const auto* id : { "modulationBypass", "lfo1Enabled", "lfo3Shape", "rnd2Bias", "rnd1Enabled",
                            "modEnv4Velocity", "modEnv1Enabled", "matrix1Enabled", "matrix12Amount", "matrix7Target" })
        EXPECT_EQ (parameters.requested.count (id), 1u) << id;

    // every source and every slot on, at full amount
    for (const auto* prefix : { "lfo1", "lfo2", "lfo3", "rnd1", "rnd2", "modEnv1", "modEnv2", "modEnv3", "modEnv4" })
        parameters.set (std::string (prefix) + "Enabled", 1.0f);

    // One target per slot, indexed by slot number − 1.
    const char* targets[] = { "mainBrightness", "filter1Cutoff", "lfo1Rate", "lfo2Depth", "rnd1Rate", "modEnv1Attack",
                              "modEnv2Sustain", "shapeBreath", "mainDensity", "rnd2Smooth", "lfo3Bend", "modEnv4Release" };

    // Sources cycle through 1 to 11, and the amounts alternate in sign.
    for (int n = 1; n <= numMatrixSlots; ++n)
        setSlot (n, 1 + (n - 1) % 11, targets[n - 1], n % 2 == 0 ? 1.0f : -1.0f);

    // A 300-byte system-exclusive message with its start and end bytes.
    std::vector<juce::uint8> sysex (300, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;

    juce::MidiBuffer block;
    // The buffer is sized and filled before counting starts.
    block.ensureSize (4096);
    block.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 3);
    block.addEvent (sysex.data(), (int) sysex.size(), 10);
    block.addEvent (juce::MidiMessage::controllerEvent (2, 1, 90), 20);
    block.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 21);
    block.addEvent (juce::MidiMessage::channelPressureChange (3, 40), 30);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    block.addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), 300);

    // Resolved before resolveCalls is taken, so only lookups made during processing would change
    // the count.
    const auto brightness = parameters.handle ("mainBrightness");
    const auto resolvedBefore = parameters.resolveCalls;
    float read = 0.0f;

    {
        // Over 20 rounds of a 512-sample block, a 0-sample block and two reads, counter must end
        // with a count of 0.
        AllocationCounter counter;

        for (int i = 0; i < 20; ++i)
        {
            matrix->runModulation (512, block, sources);
            matrix->runModulation (0, block, sources);
            read += matrix->getModulatedParameter (brightness, 0.62f) + ModulationMatrix::getRawParameter (brightness, 0.62f);
        }

        EXPECT_EQ (counter.count(), 0u);
    }

    // The matrix must not resolve anything while it processes.
    EXPECT_EQ (parameters.resolveCalls, resolvedBefore);
    EXPECT_TRUE (std::isfinite (read));
}

TEST_F (ModulationMatrixTest, EverySlotAtFullAmountWithExtremeSettingsStaysBounded)
{
    for (const auto* prefix : { "lfo1", "lfo2", "lfo3", "rnd1", "rnd2", "modEnv1", "modEnv2", "modEnv3", "modEnv4" })
        parameters.set (std::string (prefix) + "Enabled", 1.0f);

    const float extremes[] = { 0.0f, 1.0e5f, -1.0e5f, std::numeric_limits<float>::quiet_NaN(), 1.0f };
    juce::Random random (11);

    for (int block = 0; block < 200; ++block)
    {
        for (int n = 1; n <= numMatrixSlots; ++n)
        {
            const auto prefix = "matrix" + std::to_string (n);
            parameters.set (prefix + "Enabled", 1.0f);
            parameters.set (prefix + "Source", static_cast<float> (random.nextInt (numMatrixSources)));
            // Only rows from 150 upward are drawn.
            parameters.set (prefix + "Target", static_cast<float> (random.nextInt ({ 150, numModulationTargets })));
            parameters.set (prefix + "Amount", random.nextBool() ? 1.0f : -1.0f);
        }

        for (const auto* id : { "lfo1Rate", "lfo2Depth", "lfo3Bias", "rnd1Rate", "rnd2Depth", "modEnv1Attack", "modEnv2Sustain", "modEnv3Curve" })
            parameters.set (id, extremes[random.nextInt (5)]);

        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, random.nextInt (128), 1.0f), random.nextInt (64));
        if (block % 11 == 0)
            controller (1, random.nextInt (128));

        // Blocks of 0 to 128 samples, 0 included.
        run (random.nextInt (129));

        for (int t = 0; t < numModulationTargets; ++t)
        {
            const auto s = matrix->getModulationSums()[t];
            ASSERT_TRUE (std::isfinite (s));
            // Every sum must stay finite and within the ±0.95 clamp.
            ASSERT_LE (std::abs (s), 0.95f);
        }
    }
}
} // namespace
