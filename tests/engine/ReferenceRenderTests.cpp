#include "RenderScenarios.h"

#include "engine/Voice.h"

#include <cmath>
#include <cstring>

// The voices' usual rendering against their rendering by the plain formulas (the library's tanh
// and exp2, every member lane of every row, each filter channel through processFilterStage one
// sample after the other, nothing held between samples), fixed seed, same MIDI.
//
// Tolerance where an approximation is in the path: the error's energy at least 100 dB below the
// signal's and no sample off by more than 1e-6 (-120 dBFS). Measured: -123 to -137 dB, peak 2.2e-7.
// Where no approximation is in the path, every sample is the same to the bit.

namespace
{
struct Comparison
{
    double signalEnergy = 0.0, errorEnergy = 0.0, peakError = 0.0;
    int differing = 0;

    double errorDecibels() const { return 10.0 * std::log10 (std::max (errorEnergy, 1.0e-300) / signalEnergy); }
};

Comparison compareWithReference (const renderScenarios::Scenario& scenario)
{
    const auto renderWith = [&scenario] (bool referenceMaths)
    {
        VoiceEngine engine;
        engine.prepare (renderScenarios::sampleRate, 2);
        engine.setRandomSeed (4711);
        engine.setReferenceMaths (referenceMaths);
        return renderScenarios::render (engine, scenario);
    };

    const auto fast = renderWith (false);
    const auto reference = renderWith (true);

    Comparison c;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double r = reference.getSample (ch, i), x = fast.getSample (ch, i);
            c.signalEnergy += r * r;
            c.errorEnergy += (x - r) * (x - r);
            c.peakError = std::max (c.peakError, std::abs (x - r));
            c.differing += std::memcmp (&r, &x, sizeof r) != 0 ? 1 : 0;
        }
    return c;
}

// The settings of a scenario without any approximated step: no member drive, a plain pulse, and
// only the second filter (whose smoothed drive starts at 0, where the first one's starts at 0.05)
// undriven, its cutoffs moved by no semitone.
void withoutApproximations (VoiceParameterBlock& b)
{
    b.shapeDrive = 0.0f;
    b.gesturePulseShape = 0.5f;
    b.filter1Enabled = false;
    b.filter2Drive = 0.0f;
    b.filter2KeyTrack = 0.0f;
    b.filter2EnvAmount = 0.0f;
    b.filter1Velocity = 0.0f;
    b.filterStereo = b.filterMotion = b.filterHarmonicTracking = 0.0f;
}
} // namespace

TEST (ReferenceRender, EveryPathStaysWithinTheToleranceOfThePlainFormulas)
{
    for (const auto& scenario : renderScenarios::all())
    {
        const auto c = compareWithReference (scenario);
        ASSERT_GT (c.signalEnergy, 1.0) << scenario.name;
        EXPECT_LT (c.errorDecibels(), -100.0) << scenario.name;
        EXPECT_LT (c.peakError, 1.0e-6) << scenario.name;
    }
}

TEST (ReferenceRender, PathsWithoutApproximationsGiveTheSameBits)
{
    using namespace renderScenarios;

    // 8, 5, 3, 2 and 1 sounding members (two lane groups, one group, packed rows); every partial
    // row; a release in which the members fall silent; the filter in every model, mode and slope.
    struct Case
    {
        const char* name;
        float core;
        int model;  // -1: filters off
        int mode, slope;
    };

    for (const auto& c : { Case { "eight members", 3.0f, -1, 0, 0 }, Case { "eight members, ladder", 3.0f, 1, 0, 1 },
                           Case { "five members, ripple notch", 2.0f, 2, 3, 0 }, Case { "three members, silk band", 1.0f, 0, 1, 1 },
                           Case { "one member, ladder high", 0.0f, 1, 2, 0 } })
    {
        Scenario scenario { c.name,
                            [c] (VoiceParameterBlock& b)
                            {
                                everyLayer (b);
                                b.mainEnsembleCore = c.core;
                                b.mainRelease = 0.3f;
                                if (c.model >= 0)
                                    bothFilters (b, 0, 0, 0, 0, c.model, c.mode, c.slope);
                                withoutApproximations (b);
                            },
                            chord (0.0, { 60, 67, 72 }, 0.3), 1.0, nullptr };
        scenario.events.push_back (on (0.1, 64, 64));   // velocity 64 of 127: within a hair of 0.5
        const auto comparison = compareWithReference (scenario);
        ASSERT_GT (comparison.signalEnergy, 1.0) << c.name;
        EXPECT_EQ (comparison.differing, 0) << c.name;
    }
}

TEST (ReferenceRender, BothFiltersGiveTheSameBitsOnceTheFirstOnesDriveHasSettled)
{
    using namespace renderScenarios;

    // The first filter's smoothed drive starts at 0.05 and glides only while a note sounds: a first
    // note of 0.2 s takes it below the drive's threshold and ends; the second note, on the same
    // voice, then runs both filters undriven in every routing. The all sound off between them
    // clears the engine's DC blockers, which would otherwise carry the first note's (approximated)
    // output into the second's; the voices' smoothed filter values stay.
    for (int routing = 0; routing < 3; ++routing)
    {
        Scenario scenario { "both filters",
                            [routing] (VoiceParameterBlock& b)
                            {
                                everyLayer (b);
                                b.mainEnsembleCore = 2.0f;
                                b.mainRelease = 0.0f;
                                bothFilters (b, routing, 1 + routing % 2, routing, 1, 2 - routing, 3 - routing, routing % 2);
                                withoutApproximations (b);
                                b.filter1Enabled = true;
                                b.filter1Drive = 0.0f;
                                b.filter1KeyTrack = 0.0f;
                                b.filter1EnvAmount = 0.0f;
                            },
                            { on (0.0, 60), off (0.2, 60), { 0.3, juce::MidiMessage::allSoundOff (1) }, on (0.35, 64) },
                            0.8, nullptr };

        const auto renderWith = [&scenario] (bool referenceMaths)
        {
            VoiceEngine engine;
            engine.prepare (sampleRate, 2);
            engine.setRandomSeed (99);
            engine.setReferenceMaths (referenceMaths);
            return render (engine, scenario);
        };

        const auto fast = renderWith (false);
        const auto reference = renderWith (true);
        const auto from = static_cast<int> (0.35 * sampleRate);
        ASSERT_GT (reference.getRMSLevel (0, from, reference.getNumSamples() - from), 1.0e-3f) << routing;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < reference.getNumSamples(); ++i)
                ASSERT_EQ (fast.getSample (ch, i), reference.getSample (ch, i)) << "routing " << routing << " at " << i;
    }
}

TEST (ReferenceRender, AVoiceRendersAStretchAsItsTicksWould)
{
    // render() runs the halves of a tick in passes over a stretch of samples; tick() runs them one
    // sample at a time. Both give the same bits, up to and past the end of the release.
    auto block = defaultVoiceBlock();
    renderScenarios::everyLayer (block);
    renderScenarios::bothFilters (block, 0, 1, 0, 1, 2, 1, 0);
    block.mainRelease = 0.05f;

    SineTable table;
    fillSineTable (table);
    juce::Random randomA (5), randomB (5);
    Voice a, b;
    a.noteOn (62, 1, 0.7f, 1, block, renderScenarios::sampleRate, randomA);
    b.noteOn (62, 1, 0.7f, 1, block, renderScenarios::sampleRate, randomB);

    constexpr int length = 48000;
    std::vector<float> left (length), right (length), level (length);
    const auto released = 6000;

    for (int start = 0; start < length; start += 100)  // stretches that do not line up with the passes
    {
        if (start == released)
        {
            a.noteOff();
            b.noteOff();
        }

        a.updateParameters (block, renderScenarios::sampleRate, 0.0f);
        b.updateParameters (block, renderScenarios::sampleRate, 0.0f);
        a.render (table, renderScenarios::sampleRate, randomA, left.data() + start, right.data() + start, level.data() + start, 100);

        for (int i = start; i < start + 100; ++i)
        {
            const auto out = b.tick (table, renderScenarios::sampleRate, randomB);
            ASSERT_EQ (left[static_cast<size_t> (i)], out.left) << i;
            ASSERT_EQ (right[static_cast<size_t> (i)], out.right) << i;
            ASSERT_EQ (level[static_cast<size_t> (i)], b.shapedLevel * b.shapedLevel) << i;
        }
    }

    EXPECT_FALSE (a.active);  // the release ended inside a stretch
    EXPECT_FALSE (b.active);
}
