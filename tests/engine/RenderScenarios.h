/*
 * Describes fixed voice-render scenarios and plays them through a VoiceEngine. A Scenario holds
 * settings applied to the default parameter block, MIDI events timed in seconds, a length and
 * optional settings that change partway through. render converts those times to sample positions
 * at sampleRate and feeds the engine 256-sample blocks, placing each event at its offset inside
 * the block that contains it. The caller must prepare and seed the engine before calling render.
 * on, off and chord build the events, while everyLayer and bothFilters set groups of block fields.
 */
#pragma once

#include "VoiceEngineFixture.h"

#include <functional>
#include <string>
#include <vector>

// Fixed-seed voice renders that between them take every path of the voice's signal path: every
// partial row, the member drive, pulse and swell, motion, bow noise and breath, the envelope
// amounts and curves, both filters in every model, mode, slope and routing with drive and stereo
// spread, ensembles of 1 to 8 members, the members falling silent in a release, steals, pitch
// bend and settings that change while notes sound.
namespace renderScenarios
{
// Every time is converted at this rate, for example 0.011 s to 528 samples; render does not
// prepare the engine, so the caller must prepare it at this same rate.
constexpr double sampleRate = 48000.0;

struct Event
{
    // Truncated to a sample position in render, for example 0.35 s to 16800.
    double seconds;
    juce::MidiMessage message;
};

struct Scenario
{
    std::string name;
    // A null function leaves the default block unchanged.
    std::function<void (VoiceParameterBlock&)> settings;       // from the default block
    std::vector<Event> events;
    double seconds;
    // laterAt is ignored while this is null.
    std::function<void (VoiceParameterBlock&)> laterSettings;  // applied at `laterAt`, if any
    double laterAt = 0.0;
};

inline Event on (double seconds, int note, int velocity = 100)
{
    // Always on MIDI channel 1; the default velocity is 100 of 127.
    return { seconds, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)) };
}

inline Event off (double seconds, int note) { return { seconds, juce::MidiMessage::noteOff (1, note) }; }

// All notes start at `at`; with the default negative releaseAt no note-offs are added, so the
// notes hold to the end of the render.
inline std::vector<Event> chord (double at, std::initializer_list<int> notes, double releaseAt = -1.0)
{
    std::vector<Event> events;
    for (auto n : notes)
        events.push_back (on (at, n));
    if (releaseAt >= 0.0)
        for (auto n : notes)
            events.push_back (off (releaseAt, n));
    return events;
}

// Every partial row, the member drive, pulse, swell, motion, noise and envelope amounts at once.
inline void everyLayer (VoiceParameterBlock& b)
{
    b.performanceMode = 0;
    // The reference tests use cores 3, 2, 1 and 0 for eight, five, three and one members.
    b.mainEnsembleCore = 3.0f;
    b.mainDensity = 1.0f;
    b.ensembleOctaveDistribution = 0.8f;
    b.shapeCavity = b.shapeWood = b.shapeGlass = b.shapeMetal = b.shapeCrystal = 0.9f;
    b.shapeShimmer = b.shapeFrost = b.shapeGrain = b.gestureGrain = b.gestureScrape = 0.8f;
    b.mainBrightness = b.mainAir = 0.9f;
    b.gestureBowNoise = b.shapeBreath = 0.7f;
    b.shapeDrive = 0.8f;
    b.mainGesture = 0.5f;
    b.gesturePulseShape = 0.9f;
    b.gestureSwellDepth = 0.8f;
    b.mainField = 1.0f;
    b.ensembleTimingDivergence = 0.6f;
    b.ensembleToneVariation = b.ensembleResonanceVariation = b.ensembleBowVariation = 0.7f;
    b.envGestureAmount = 0.8f;
    // A negative amount, so both signs of the envelope amounts get exercised.
    b.envBodyAmount = -0.6f;
    b.envSpectralAmount = 0.9f;
    b.envAmpCurve = 0.3f;
}

// Both filters on with drive, key tracking, envelope, motion and stereo spread.
inline void bothFilters (VoiceParameterBlock& b, int routing, int model1, int mode1, int slope1,
                         int model2, int mode2, int slope2)
{
    // Argument order is routing, then model, mode and slope for each filter; the scenario names
    // read routing 0, 1 and 2 as serial, parallel and split, and model 0, 1 and 2 as silk, ladder
    // and ripple.
    b.filter1Enabled = b.filter2Enabled = true;
    b.filterRouting = routing;
    b.filter1Model = model1, b.filter1Mode = mode1, b.filter1Slope = slope1;
    b.filter2Model = model2, b.filter2Mode = mode2, b.filter2Slope = slope2;
    b.filter1Cutoff = 1800.0f, b.filter2Cutoff = 3500.0f;
    b.filter1Resonance = 0.7f, b.filter2Resonance = 0.5f;
    b.filter1Drive = 0.8f, b.filter2Drive = 0.4f;
    b.filter1EnvAmount = 0.5f, b.filter2EnvAmount = -0.3f;
    b.filterEnvCurve = 0.75f;
    b.filterStereo = 0.8f, b.filterMotion = 0.7f;
    b.filterLowFocus = 0.6f, b.filterAirDamping = 0.4f, b.filterHarmonicTracking = 0.5f;
}

inline std::vector<Scenario> all()
{
    std::vector<Scenario> list;

    // Null settings render the default block; the eight notes release at 0.5 s and the render runs
    // on to 1.2 s.
    list.push_back ({ "default chord", nullptr, chord (0.0, { 48, 55, 60, 64, 67, 71, 74, 79 }, 0.5), 1.2, nullptr });

    list.push_back ({ "every layer, serial ladder and ripple at 24 dB",
                      [] (VoiceParameterBlock& b) { everyLayer (b); bothFilters (b, 0, 1, 0, 1, 2, 0, 1); },
                      chord (0.0, { 36, 43, 52, 60, 67, 76, 84, 96 }, 0.4), 0.8, nullptr });

    // This scenario skips everyLayer, so only the fields set here differ from the default block.
    list.push_back ({ "solo member with drive and a driven silk filter",
                      [] (VoiceParameterBlock& b)
                      {
                          b.mainEnsembleCore = 0.0f;
                          b.shapeDrive = 0.3f;
                          b.envAmpCurve = 0.48f;
                          b.filter1Enabled = true;
                          b.filter1Drive = 0.05f;
                          b.filterEnvCurve = 0.3f;
                          b.mainField = 0.4f;
                      },
                      chord (0.0, { 57, 64 }, 0.4), 0.7, nullptr });

    list.push_back ({ "three members, parallel band and high pass",
                      [] (VoiceParameterBlock& b)
                      {
                          everyLayer (b);
                          b.mainEnsembleCore = 1.0f;
                          bothFilters (b, 1, 2, 1, 0, 0, 2, 1);
                      },
                      chord (0.0, { 50, 62, 69 }, 0.3), 0.6, nullptr });

    // The later settings fire at 0.2 s while the notes still sound until 0.45 s, turning filter 1
    // off and moving filter 2 to mode 1.
    list.push_back ({ "five members, split notch, filters switched mid-note",
                      [] (VoiceParameterBlock& b)
                      {
                          everyLayer (b);
                          b.mainEnsembleCore = 2.0f;
                          bothFilters (b, 2, 0, 3, 1, 1, 3, 0);
                      },
                      chord (0.0, { 45, 64, 71, 81 }, 0.45), 0.7,
                      [] (VoiceParameterBlock& b) { b.filter1Enabled = false; b.filter2Mode = 1; }, 0.2 });

    list.push_back ({ "long release: the members fall silent 8, 4, 2, 1",
                      [] (VoiceParameterBlock& b)
                      {
                          everyLayer (b);
                          b.mainRelease = 0.45f;
                          bothFilters (b, 0, 0, 0, 0, 0, 0, 0);
                      },
                      chord (0.0, { 55, 62 }, 0.15), 1.6, nullptr });

    {
        std::vector<Event> dense;
        for (int i = 0; i < 40; ++i)
        {
            // Notes run (i × 7) mod 45 above 40, so 40 to 84, and since 7 and 45 share no factor
            // the 40 notes are distinct; velocities run from 40 to 126. For example, i = 1 gives
            // note 47 at velocity 53 at 0.011 s, and every third note is released 50 ms after it
            // starts.
            dense.push_back (on (0.011 * i, 40 + (i * 7) % 45, 40 + (i * 13) % 87));
            if (i % 3 == 0)
                dense.push_back (off (0.011 * i + 0.05, 40 + (i * 7) % 45));
        }
        // 12000 is above the wheel's centre of 8192, bending up, and 3000 is below it, bending
        // down.
        dense.push_back ({ 0.2, juce::MidiMessage::pitchWheel (1, 12000) });
        dense.push_back ({ 0.35, juce::MidiMessage::pitchWheel (1, 3000) });
        list.push_back ({ "dense notes with steals and pitch bend",
                          [] (VoiceParameterBlock& b) { everyLayer (b); bothFilters (b, 0, 1, 0, 0, 0, 0, 0); },
                          dense, 0.6, nullptr });
    }

    return list;
}

// Renders a scenario with the engine (prepared and seeded by the caller) in 256-sample blocks.
inline juce::AudioBuffer<float> render (VoiceEngine& engine, const Scenario& scenario)
{
    auto block = defaultVoiceBlock();
    if (scenario.settings)
        scenario.settings (block);

    // Truncated, for example 0.7 s gives 33600 samples, which ends in a short final block of 64.
    const auto total = static_cast<int> (scenario.seconds * sampleRate);
    // -1 lies before every block start, so it never triggers.
    const auto laterAt = scenario.laterSettings ? static_cast<int> (scenario.laterAt * sampleRate) : -1;
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);

        // The later settings apply from the start of the block that contains laterAt, not at the
        // exact sample: 0.2 s is 9600, which falls in the block starting at 9472.
        if (laterAt >= start && laterAt < start + n)
            scenario.laterSettings (block);

        juce::MidiBuffer midi;
        for (const auto& e : scenario.events)
        {
            // An event at 16800 goes into the block starting at 16640 at offset 160; events at or
            // past total are never sent.
            const auto at = static_cast<int> (e.seconds * sampleRate);
            if (at >= start && at < start + n)
                midi.addEvent (e.message, at - start);
        }

        // Shrinks the buffer to n for a short final block, without reallocating storage.
        buffer.setSize (2, n, false, false, true);
        engine.renderBlock (buffer, midi, block);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }

    return out;
}
} // namespace renderScenarios
