#include "ProcessorRig.h"

#include "engine/EffectParameterBlock.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

// The six cases, and the worst case with every other voice feature as well: each drives the real
// processor at 48 kHz in 256-sample blocks and reports the share of one core it takes
// (percentOfCore). Run with repetitions (see README.md) and read the median and the minimum.

namespace
{
constexpr int velocity = 100;

// The six effect switches, all on or all off.
void switchEveryEffect (ProcessorRig& rig, bool on)
{
    for (const auto* id : { "chorus", "ensemble", "dimension", "reverb", "delayEnabled", "sparkleGlowEnabled" })
        rig.setPlain (id, on ? 1.0f : 0.0f);
}

// Every effect on at clearly audible settings (the first factory preset has some of them at 0), in
// "Full" mode (nothing gated).
void switchEveryEffectOn (ProcessorRig& rig)
{
    switchEveryEffect (rig, true);

    const std::pair<const char*, float> settings[] = {
        { "chorusAmount", 0.64f }, { "chorusMix", 0.3f }, { "ensembleAmount", 0.7f }, { "ensembleMix", 0.34f },
        { "dimensionAmount", 0.7f }, { "dimensionMix", 0.3f }, { "delayMix", 0.4f }, { "delayFeedback", 0.6f },
        { "reverbAmount", 0.68f }, { "reverbMix", 0.32f }, { "sparkleAmount", 0.5f }, { "sparkleMix", 0.3f },
        { "glowAmount", 0.5f }, { "glowMix", 0.3f }, { "performanceMode", 0.0f },
    };

    for (const auto& [id, value] : settings)
        rig.setPlain (id, value);
}

//==================================================================================================
// 1. Idle: no notes, every effect on, every tail finished.
void idle (benchmark::State& state)
{
    ProcessorRig rig;
    switchEveryEffectOn (rig);
    rig.playNotes ({ 48, 55, 60, 64 }, true);
    rig.render (1.0);
    rig.playNotes ({ 48, 55, 60, 64 }, false);

    if (! rig.renderUntilSilent (120.0))
        state.SkipWithError ("the tails did not finish");

    rig.run (state);
}

// 2. A typical sound: factory preset 0 (a new processor's sound), an 8-note chord held.
void typicalChord (benchmark::State& state)
{
    ProcessorRig rig;
    rig.playNotes ({ 48, 55, 60, 64, 67, 71, 74, 79 }, true);
    rig.render (1.5);
    rig.run (state);
}

// Settings as rows of (parameter ID, plain value).
using Settings = std::vector<std::pair<const char*, float>>;

// The worst case: the "Grand" core with all eight members sounding, every partial row on
// (the octave row plays up: up and down exclude each other) and both filters on at their dearest
// (24 dB, drive, the "Ladder" and "Ripple" models, stereo spread, motion and envelope, so their
// cutoffs move every sample).
const Settings everyLayerBothFilters {
    { "mainEnsembleCore", 3.0f }, { "mainDensity", 1.0f }, { "ensembleSectionSize", 1.0f },
    { "ensembleOctaveDistribution", 1.0f }, { "shapeCavity", 1.0f }, { "shapeWood", 1.0f },
    { "shapeGlass", 1.0f }, { "shapeMetal", 1.0f }, { "shapeCrystal", 1.0f }, { "shapeShimmer", 1.0f },
    { "shapeFrost", 1.0f }, { "shapeGrain", 1.0f }, { "gestureGrain", 1.0f }, { "gestureScrape", 1.0f },
    { "mainBrightness", 1.0f }, { "mainAir", 1.0f },
    { "filter1Enabled", 1.0f }, { "filter2Enabled", 1.0f }, { "filter1Slope", 1.0f }, { "filter2Slope", 1.0f },
    { "filter1Drive", 1.0f }, { "filter2Drive", 1.0f }, { "filter1Model", 1.0f }, { "filter2Model", 2.0f },
    { "filterMotion", 1.0f }, { "filterStereo", 1.0f }, { "filterEnvCurve", 0.7f }, { "filter1EnvAmount", 0.5f },
};

// Beyond the worst case: every other per-sample feature of a voice as well (member drive,
// a shaped pulse, swell, the field's motion of the pans, bow noise and breath, the three envelope
// amounts, timing divergence).
const Settings everyOtherFeature {
    { "shapeDrive", 1.0f }, { "mainGesture", 0.5f }, { "gesturePulseShape", 1.0f }, { "gestureSwellDepth", 1.0f },
    { "mainField", 1.0f }, { "gestureBowNoise", 1.0f }, { "shapeBreath", 1.0f }, { "ensembleTimingDivergence", 0.5f },
    { "envGestureAmount", 1.0f }, { "envBodyAmount", 1.0f }, { "envSpectralAmount", 1.0f },
};

// 24 voices held with every effect on in "Full" mode. Every 32 blocks one note is exchanged
// mid-block: a release and a note on that takes a sounding voice over, as a legato chord change
// does.
void runTwentyFourVoices (benchmark::State& state, std::initializer_list<const Settings*> settingLists)
{
    ProcessorRig rig;
    switchEveryEffectOn (rig);

    for (const auto* settings : settingLists)
        for (const auto& [id, value] : *settings)
            rig.setPlain (id, value);

    std::vector<int> chord;
    for (int n = 0; n < 24; ++n)
        chord.push_back (36 + 2 * n);

    rig.playNotes (chord, true);
    rig.render (2.0);

    // the held notes, oldest first
    auto held = chord;
    const ProcessorRig::MidiSchedule exchange = [&] (int64_t blockStart, juce::MidiBuffer& midi)
    {
        if ((blockStart / ProcessorRig::blockSize) % 32 != 0)
            return;

        const auto oldest = held.front();
        const auto fresh = 36 + (oldest - 36 + 25) % 48;
        addNoteOff (midi, oldest, 100);
        addNoteOn (midi, fresh, 100, velocity);
        std::rotate (held.begin(), held.begin() + 1, held.end());
        held.back() = fresh;
    };

    rig.render (1.0, exchange);
    rig.run (state, exchange);
}

// 3. Worst case: 24 voices held, every member, every partial row and both filters, every effect.
void worstCase (benchmark::State& state)
{
    runTwentyFourVoices (state, { &everyLayerBothFilters });
}

// 3b. Beyond the six cases (no target of its own): the worst case with every other feature of the
// voices on as well.
void everythingAtOnce (benchmark::State& state)
{
    runTwentyFourVoices (state, { &everyLayerBothFilters, &everyOtherFeature });
}

// 4. Effects only: the processor's effects chain with every effect on, fed with noise, with the
// settings the processor reads from its parameters.
void effectsOnly (benchmark::State& state)
{
    ProcessorRig rig;
    switchEveryEffectOn (rig);
    rig.render (0.1);

    auto& processor = rig.processor();
    const EffectParameterReader reader ([&processor] (const char* id) { return processor.resolveParameter (id); });
    EffectParameterBlock block;
    reader.fill (block, nullptr, 0);

    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

    juce::AudioBuffer<float> buffer (2, ProcessorRig::blockSize);
    int position = 0;

    const auto nextInput = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, ProcessorRig::blockSize);

        position = (position + ProcessorRig::blockSize) % (noise.getNumSamples() - ProcessorRig::blockSize);
    };

    const auto process = [&]
    {
        juce::ScopedNoDenormals noDenormals;
        processor.effectsChain.process (buffer.getWritePointer (0), buffer.getWritePointer (1),
                                        ProcessorRig::blockSize, block);
    };

    for (int b = 0; b < 400; ++b)  // the tails fill up
    {
        nextInput();
        process();
    }

    timeBlocks (state, nextInput, process);
}

// 5. MIDI-dense: a four-note chord on every 16th note at 180 BPM (4000 samples), each held for
// its 16th, on factory preset 0 in "Full" mode: the releases pile up to the 24 voices and new
// notes take releasing voices over. The events fall inside blocks, so blocks split.
void midiDense (benchmark::State& state)
{
    ProcessorRig rig;
    rig.setPlain ("performanceMode", 0.0f);

    constexpr int64_t step = 4000;
    constexpr int roots[] = { 48, 53, 55, 50, 57, 52, 59, 45 };
    const auto chordOf = [&roots] (int64_t index)
    {
        const auto root = roots[index % 8] + static_cast<int> ((index / 8) % 3) * 5;
        return std::array<int, 4> { root, root + 4, root + 7, root + 12 };
    };

    const ProcessorRig::MidiSchedule sixteenths = [&] (int64_t blockStart, juce::MidiBuffer& midi)
    {
        const auto end = blockStart + ProcessorRig::blockSize;

        for (auto index = (blockStart + step - 1) / step; index * step < end; ++index)
        {
            const auto position = static_cast<int> (index * step - blockStart);

            if (index > 0)
                for (auto note : chordOf (index - 1))
                    addNoteOff (midi, note, position);

            for (auto note : chordOf (index))
                addNoteOn (midi, note, position, velocity);
        }
    };

    rig.render (4.0, sixteenths);
    rig.run (state, sixteenths);
}

// 6. Per-block overhead: parameter reads, modulation and the block fills, with no voice sounding
// and every effect off.
void perBlockOverhead (benchmark::State& state)
{
    ProcessorRig rig;
    switchEveryEffect (rig, false);
    rig.render (0.5);
    rig.run (state);
}
} // namespace

// Statistics over the repetitions besides Google Benchmark's mean, median and deviation.
#define VESSANE_BENCHMARK(function)                                                                       \
    BENCHMARK (function)                                                                                  \
        ->Unit (benchmark::kMicrosecond)                                                                  \
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }) \
        ->ComputeStatistics ("max", [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); })

VESSANE_BENCHMARK (idle);
VESSANE_BENCHMARK (typicalChord);
VESSANE_BENCHMARK (worstCase);
VESSANE_BENCHMARK (everythingAtOnce);
VESSANE_BENCHMARK (effectsOnly);
VESSANE_BENCHMARK (midiDense);
VESSANE_BENCHMARK (perBlockOverhead);
