/*
 * Drives the voice engine through the fixture's clock and checks what it sounds like: silence
 * without MIDI, notes starting and releasing, tuning and pitch bend, ensemble detune, voice
 * stealing and limits, results that do not depend on block size, channel handling, rendering
 * without allocation, and bounded output under wild settings. Most tests render through `play`,
 * which splits time into blocks and fills each block with 1.0 before rendering. A test that
 * expects silence or exact equality therefore also proves the engine writes every sample. Tests
 * that need a clean start call `engine.reset()` first, and reseeding after the reset makes
 * repeated renders comparable sample for sample.
 */
#include "VoiceEngineFixture.h"

#include "engine/VoiceConstants.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
// True only when every sample of every channel is exactly zero; a buffer with no channels or no
// samples counts as silent.
bool isSilent (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (c, i) != 0.0f)
                return false;
    return true;
}

// The largest absolute sample over all channels, with 0 for a buffer of no samples instead of a
// magnitude taken over an empty range.
float peak (const juce::AudioBuffer<float>& b)
{
    return b.getNumSamples() > 0 ? b.getMagnitude (0, b.getNumSamples()) : 0.0f;
}
} // namespace

//==================================================================================================
TEST_F (VoiceEngineFixture, NoMidiGivesExactSilenceAtEveryBlockSize)
{
    // One sample, a typical size, and a size larger than most of the render (9600 samples split as
    // 4096, 4096, 1408) must all give exact zeros; any sample the engine left unwritten would
    // still hold play's 1.0.
    for (const int blockSize : { 1, 64, 4096 })
        EXPECT_TRUE (isSilent (play (0.2, {}, blockSize))) << "block size " << blockSize;
}

TEST_F (VoiceEngineFixture, ANoteSoundsInStereo)
{
    // A default note at middle C, held for the whole second.
    const auto out = play (1.0, { noteOn (0.0, 60) });

    ASSERT_TRUE (allFinite (out));
    EXPECT_GT (peak (out), 0.05f);
    EXPECT_LE (peak (out), 3.45f);  // the soft clip times the largest output gain

    // Mean absolute difference between the two channels; above 1e-4 per sample shows left and
    // right differ, so the note is not a centred mono copy.
    double difference = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        difference += std::abs (out.getSample (0, i) - out.getSample (1, i));
    EXPECT_GT (difference / out.getNumSamples(), 1.0e-4);
}

TEST_F (VoiceEngineFixture, ReleasingMessagesReleaseOnlyTheirNote)
{
    // A set of messages sent to the held note 60, with whether they should put its voice into
    // release.
    struct Case
    {
        const char* name;
        std::vector<Event> events;
        bool releases;
    };

    const Case cases[] = {
        { "note off",                       { noteOff (0.0, 60) },                                        true },
        { "note on with velocity 0",        { noteOn (0.0, 60, 0) },                                      true },
        { "note off on another channel",    { noteOff (0.0, 60, 2) },                                     false },
        { "note off of another note",       { noteOff (0.0, 61) },                                        false },
        { "all notes off (123)",            { controller (0.0, 123, 0) },                                 true },
        { "note off under the sustain pedal", { controller (0.0, 64, 127), noteOff (0.01, 60) },          true },
        { "sustain pedal alone",            { controller (0.0, 64, 127) },                                false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a reset engine and 0.3 s of the held note, so one case's release
        // cannot carry into the next.
        engine.reset();
        play (0.3, { noteOn (0.0, 60) });

        // Rendered directly instead of through play, so every event lands in one 50 ms block at
        // its own sample offset; the sustain case's note off lands at sample 480.
        const auto out = [&]
        {
            juce::AudioBuffer<float> b (2, samplesOf (0.05));
            juce::MidiBuffer midi;
            for (const auto& e : c.events)
                midi.addEvent (e.message, samplesOf (e.seconds));
            engine.renderBlock (b, midi, voiceBlock);
            return b;
        }();

        const auto* voice = voiceOf (60);
        ASSERT_NE (voice, nullptr);  // released voices sound on
        // The voice is in its release stage exactly when the case expects a release, and its key
        // reads as down exactly when it does not.
        EXPECT_EQ (voice->ampStage == EnvelopeStage::release, c.releases);
        EXPECT_EQ (voice->keyDown, ! c.releases);
        // Released or not, the voice still sounds during these 50 ms.
        EXPECT_GT (peak (out), 0.01f);
    }
}

TEST_F (VoiceEngineFixture, TheReleaseEndsInTheTimeItsEnvelopeGives)
{
    // Half a second of held note, so the note off starts from full level, as the traced time below
    // assumes.
    play (0.5, { noteOn (0.0, 60) });

    // Timed by the voice itself, 1 ms at a time: the output's DC blocker lets go of what remains of
    // the note's offset over a fraction of a second after the voice has ended.
    constexpr int step = 48;
    play (0.001, { noteOff (0.0, 60) }, step);
    // The 1 ms block that carries the note off counts as the first 48 samples; each further
    // millisecond adds 48 until no voice is left or 240000 samples (5 s) have passed.
    int sounding = step;
    while (engine.countActiveVoices() > 0 && sounding < samplesOf (5.0))
    {
        play (0.001, {}, step);
        sounding += step;
    }

    // "mainRelease" 0.62 reads as 0.5966; gesture state 0 scales it by 1.25 and the default body
    // send and damping by 1: (0.5966^2 * 7.6 + 0.08) * 1.25 = 3.4813 s from full level.
    EXPECT_NEAR (sounding, samplesOf (3.4813), samplesOf (0.005));
    // The loop ended because the voice finished, not because it reached the 5 s cap.
    EXPECT_EQ (engine.countActiveVoices(), 0);
}

TEST_F (VoiceEngineFixture, AllSoundOffSilencesAtOnce)
{
    // Two held notes; controller 120 then arrives at the first sample of the next block.
    play (0.3, { noteOn (0.0, 60), noteOn (0.0, 67) });
    ASSERT_EQ (engine.countActiveVoices(), 2);

    const auto out = play (0.1, { controller (0.0, 120, 0) });
    EXPECT_EQ (engine.countActiveVoices(), 0);
    // The whole 0.1 s after it is exact zero, with no fade tail.
    EXPECT_TRUE (isSilent (out));
}

//==================================================================================================
TEST_F (VoiceEngineFixture, SoloSeedPlaysA4At440Hz)
{
    voiceBlock.mainEnsembleCore = 0.0f;  // "Solo Seed": one member
    const auto out = play (0.8, { noteOn (0.0, 69) });
    // The two 0.1 s windows cover 0.4 s to 0.6 s of the 0.8 s render, past the attack; the result
    // must be within 1 cent of 440 Hz.
    EXPECT_NEAR (cents (measureFrequency (out, 440.0, 0.4), 440.0), 0.0, 1.0);
}

TEST_F (VoiceEngineFixture, NoteSeventyTwoIsAnOctaveAboveSixty)
{
    voiceBlock.mainEnsembleCore = 0.0f;
    // Each note is measured near its equal-tempered frequency, and the engine is reset in between
    // so the first note is not heard under the second.
    const auto low = measureFrequency (play (0.8, { noteOn (0.0, 60) }), 261.6256, 0.4);
    engine.reset();
    const auto high = measureFrequency (play (0.8, { noteOn (0.0, 72) }), 523.2511, 0.4);

    EXPECT_NEAR (cents (low, 261.6256), 0.0, 1.0);
    // The octave is checked against the measured low note to a tenth of a cent, tighter than
    // either absolute check.
    EXPECT_NEAR (cents (high, 2.0 * low), 0.0, 0.1);
}

TEST_F (VoiceEngineFixture, PitchBendReachesTwoSemitones)
{
    voiceBlock.mainEnsembleCore = 0.0f;

    // The wheel's top 0x3fff is 8191 steps above the centre 0x2000, with 8192 steps per two
    // semitones; 0 is the bottom, a full -2.
    for (const auto& [wheel, semitones] : { std::pair { 0x3fff, 2.0 * 8191.0 / 8192.0 }, std::pair { 0, -2.0 },
                                            std::pair { 0x2000, 0.0 } })
    {
        SCOPED_TRACE (wheel);
        engine.reset();
        const auto out = play (0.8, { noteOn (0.0, 69), pitchBend (0.1, wheel) });  // bends the sounding note
        // The engine stores the bend in semitones; for example, 0x3fff gives 2 * 8191 / 8192 =
        // 1.99976.
        EXPECT_FLOAT_EQ (engine.getPitchBend(), static_cast<float> (semitones));

        // At the top of the wheel, 440 * 2^(1.99976 / 12) is about 493.87 Hz.
        const auto expected = 440.0 * std::pow (2.0, semitones / 12.0);
        EXPECT_NEAR (cents (measureFrequency (out, expected, 0.4), expected), 0.0, 1.0);
    }
}

TEST_F (VoiceEngineFixture, EveryEnsembleCoreIsCentredOnTheNote)
{
    voiceBlock.performanceMode = 0;  // no unison cap
    voiceBlock.mainDensity = 1.0f;   // every member of the core
    // Note 64 lies five semitones below 69, so 440 * 2^(-5/12) is about 329.63 Hz.
    const auto f0 = 440.0 * std::pow (2.0, -5.0 / 12.0);

    // Cores 0 to 6 are each checked with every member in play, since density is 1.
    for (int core = 0; core < 7; ++core)
    {
        SCOPED_TRACE (core);
        engine.reset();
        voiceBlock.mainEnsembleCore = static_cast<float> (core);
        play (0.05, { noteOn (0.0, 64) });

        const auto* voice = voiceOf (64);
        ASSERT_NE (voice, nullptr);
        const auto count = voice->unisonCount;
        // The member count is the core's entry in VoiceConstants::unisonMembers.
        EXPECT_EQ (count, VoiceConstants::unisonMembers[static_cast<size_t> (core)]);

        double sum = 0.0, lowest = 1.0e9, highest = -1.0e9;
        for (int i = 0; i < count; ++i)
        {
            // memberIncrement times the rate gives the member's frequency in Hz, and its distance
            // from f0 in cents is that member's detune.
            const auto detune = cents (voice->memberIncrement[i] * sampleRate, f0);
            sum += detune;
            lowest = std::min (lowest, detune);
            highest = std::max (highest, detune);
        }

        // The mean detune must lie within 0.01 cent of zero, so the ensemble's pitch centre is the
        // note itself.
        EXPECT_NEAR (sum / count, 0.0, 0.01);
        if (count > 1)
            EXPECT_GT (highest - lowest, 5.0);  // the ensemble keeps its spread around the note
    }
}

TEST_F (VoiceEngineFixture, TheReleaseStaysOnPitchAsMembersFallSilent)
{
    voiceBlock.performanceMode = 0;
    voiceBlock.mainDensity = 1.0f;
    voiceBlock.mainRelease = 0.0f;  // the shortest release (0.1 s)
    const auto f0 = 440.0 * std::pow (2.0, -5.0 / 12.0);

    play (0.3, { noteOn (0.0, 64) });
    // 1/1500 s rounds to 32 samples, so each step is one 32-sample block and the voice is
    // inspected at that spacing.
    play (1.0 / 1500.0, { noteOff (0.0, 64) });

    bool sawTwo = false, sawOne = false;
    // The loop runs until note 64 no longer has an active voice.
    while (const auto* voice = voiceOf (64))
    {
        // The test counts one sounding member when the amp level is under 0.01 and two when it is
        // under 0.04; above 0.04 it skips the check.
        const auto sounding = voice->ampLevel < 0.01f ? 1 : voice->ampLevel < 0.04f ? 2 : 0;
        if (sounding > 0)
        {
            double sum = 0.0;
            for (int i = 0; i < sounding; ++i)
                sum += cents (voice->memberIncrement[i] * sampleRate, f0);
            // The first `sounding` members must still average to the note, so members dropping out
            // during the release do not shift the pitch.
            EXPECT_NEAR (sum / sounding, 0.0, 0.01) << "with " << sounding << " sounding";
            (sounding == 1 ? sawOne : sawTwo) = true;
        }
        play (1.0 / 1500.0);
    }

    // Both the two-member and the one-member stretch must have been seen before the voice ended.
    EXPECT_TRUE (sawOne && sawTwo);
}

//==================================================================================================
TEST_F (VoiceEngineFixture, TheTwentyFifthNoteStealsTheOldestNote)
{
    voiceBlock.performanceMode = 0;
    // Mode 0 allows 24 voices, and each note arrives in its own 10 ms block.
    for (int n = 0; n < 24; ++n)
        play (0.01, { noteOn (0.0, 40 + n) });

    for (int i = 0; i < 24; ++i)
        ASSERT_EQ (engine.getVoice (i).note, 40 + i);  // the first idle voice each time

    // A block of no samples still takes its MIDI: the take-over fade starts from the old note's last sample.
    const auto lastOfOldNote = engine.getVoice (0).lastOutLeft;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 90, static_cast<juce::uint8> (100)), 0);
    engine.renderBlock (empty, midi, voiceBlock);

    EXPECT_EQ (engine.getVoice (0).note, 90);
    // The stolen voice's stealCountdown starts at 64, and stealLeft holds the lastOutLeft value
    // read before the steal.
    EXPECT_EQ (engine.getVoice (0).stealCountdown, 64);
    EXPECT_EQ (engine.getVoice (0).stealLeft, lastOfOldNote);
    // Stealing reuses a voice, so the count stays at 24.
    EXPECT_EQ (engine.countActiveVoices(), 24);
}

TEST_F (VoiceEngineFixture, StealingPrefersTheQuietestReleasingVoice)
{
    voiceBlock.performanceMode = 0;
    // Resets the engine, fills all 24 voices with notes 40 to 63 at 5 ms apart, then holds them
    // for 0.3 s.
    const auto holdTwentyFour = [this]
    {
        engine.reset();
        for (int n = 0; n < 24; ++n)
            play (0.005, { noteOn (0.0, 40 + n) });
        play (0.3);  // every attack done: all at full level
    };

    holdTwentyFour();
    play (0.2, { noteOff (0.0, 49) });  // voice 9 released first: quieter than voice 5
    play (0.2, { noteOff (0.0, 45) });
    // The 25th note must take voice 9, which has been releasing for 0.4 s, rather than the oldest
    // voice 0, which is still held.
    play (0.01, { noteOn (0.0, 90) });
    EXPECT_EQ (engine.getVoice (9).note, 90);

    holdTwentyFour();
    play (0.2, { noteOff (0.0, 49), noteOff (0.0, 45) });  // the same level: the lower index
    play (0.01, { noteOn (0.0, 90) });
    // With equal levels, the tie goes to the lower index: voice 5 over voice 9.
    EXPECT_EQ (engine.getVoice (5).note, 90);
}

TEST_F (VoiceEngineFixture, PerformanceModesLimitTheVoices)
{
    // Each of the four modes gets 30 notes, more than any limit, one per 3 ms block.
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (mode);
        engine.reset();
        voiceBlock.performanceMode = mode;
        for (int n = 0; n < 30; ++n)
            play (0.003, { noteOn (0.0, 30 + n) });

        const auto limit = VoiceConstants::voiceLimit[static_cast<size_t> (mode)];
        // The active count equals the mode's limit, and every voice from the limit's index up
        // stays idle.
        EXPECT_EQ (engine.countActiveVoices(), limit);
        for (int i = limit; i < VoiceEngine::numVoices; ++i)
            EXPECT_FALSE (engine.getVoice (i).active);
    }

    // The limits themselves: 24 for mode 0, stepping down by four to 12 for mode 3.
    EXPECT_EQ (VoiceConstants::voiceLimit, (std::array<int, 4> { 24, 20, 16, 12 }));
}

TEST_F (VoiceEngineFixture, ALowerLimitLetsTheVoicesAboveItSoundOn)
{
    voiceBlock.performanceMode = 0;
    for (int n = 0; n < 24; ++n)
        play (0.003, { noteOn (0.0, 30 + n) });

    // Switching to mode 3, whose limit is 12, while 24 voices are sounding.
    voiceBlock.performanceMode = 3;
    play (0.01, { noteOn (0.0, 100) });

    // No sounding voice is cut off: the count stays 24 and the new note steals a voice.
    EXPECT_EQ (engine.countActiveVoices(), 24);
    const auto* voice = voiceOf (100);
    ASSERT_NE (voice, nullptr);
    // The voice taken lies below index 12, inside the new limit.
    EXPECT_LT (voice - &engine.getVoice (0), 12);
}

//==================================================================================================
TEST_F (VoiceEngineFixture, RenderingIsTheSameAtEveryBlockSize)
{
    // Each render resets and reseeds, so runs differ only in block size; the events cover a note
    // on, an overlapping note, a note off, a bend and all notes off.
    const auto render = [this] (int blockSize)
    {
        engine.reset();
        engine.setRandomSeed (99);
        return play (0.25, { noteOn (0.0, 60), noteOn (0.05, 64), noteOff (0.1, 60), pitchBend (0.12, 10000),
                             controller (0.2, 123, 0) },
                     blockSize);
    };

    // 4096 covers the 12000-sample render in three blocks, and blocks of 1 and 64 must match it
    // bit for bit.
    const auto reference = render (4096);
    for (const int blockSize : { 1, 64 })
    {
        const auto out = render (blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i)) << "block size " << blockSize << " at " << i;
    }
}

TEST_F (VoiceEngineFixture, EventsAtOrPastTheBlockEndComeAfterItsLastSample)
{
    // One event sits at offset 64, exactly the block's end, and another far past it at 500.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, static_cast<juce::uint8> (100)), 500);
    engine.renderBlock (buffer, midi, voiceBlock);

    // Both note-ons act after the block's last sample: the block stays silent, yet two voices are
    // active when it ends.
    EXPECT_TRUE (isSilent (buffer));
    EXPECT_EQ (engine.countActiveVoices(), 2);
    EXPECT_GT (peak (play (0.2)), 0.01f);
}

TEST_F (VoiceEngineFixture, ABufferNarrowerThanPreparedGetsTheMonoMix)
{
    // The same two notes and seed, rendered into a buffer with the given number of channels.
    const auto render = [this] (int channels)
    {
        engine.reset();
        engine.setRandomSeed (5);
        return play (0.3, { noteOn (0.0, 60), noteOn (0.1, 67) }, 256, channels);
    };

    const auto stereo = render (2);
    const auto mono = render (1);
    // With one channel, the engine writes the average of its left and right, compared with exact
    // equality.
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), (stereo.getSample (0, i) + stereo.getSample (1, i)) * 0.5f) << i;

    render (0);  // no channels: nothing written, the voices still run
    EXPECT_EQ (engine.countActiveVoices(), 2);

    engine.prepare (sampleRate, 1);  // prepared for one channel: the same mono mix
    engine.setRandomSeed (5);
    const auto prepared = play (0.3, { noteOn (0.0, 60), noteOn (0.1, 67) }, 256, 2);
    for (int i = 0; i < prepared.getNumSamples(); ++i)
    {
        ASSERT_EQ (prepared.getSample (0, i), mono.getSample (0, i)) << i;
        // The channel beyond the one the engine was prepared for is written as zeros over play's
        // pre-filled 1.0.
        ASSERT_EQ (prepared.getSample (1, i), 0.0f) << i;
    }
}

TEST_F (VoiceEngineFixture, RenderingAllocatesNothingWithEveryVoiceSounding)
{
    // These settings turn on both filters, core 3 at full density, and the noise, shape and field
    // settings, so those paths run during the counted renders.
    voiceBlock.performanceMode = 0;
    voiceBlock.mainEnsembleCore = 3.0f;
    voiceBlock.mainDensity = 1.0f;
    voiceBlock.filter1Enabled = voiceBlock.filter2Enabled = true;
    voiceBlock.filter1Slope = voiceBlock.filter2Slope = 1;
    voiceBlock.gestureBowNoise = voiceBlock.shapeWood = voiceBlock.shapeGlass = voiceBlock.shapeDrive = 0.6f;
    voiceBlock.mainField = 1.0f;
    for (int n = 0; n < 24; ++n)
        play (0.002, { noteOn (0.0, 40 + n) });
    ASSERT_EQ (engine.countActiveVoices(), 24);

    // Sixteen MIDI buffers are built before counting starts, each with a note on at 7 * b samples,
    // a note off, a bend and a sustain press; with all 24 voices busy, each note on steals.
    std::vector<juce::MidiBuffer> blocks (16);
    for (int b = 0; b < 16; ++b)
    {
        blocks[static_cast<size_t> (b)].addEvent (juce::MidiMessage::noteOn (1, 70 + b, static_cast<juce::uint8> (90)), b * 7);
        blocks[static_cast<size_t> (b)].addEvent (juce::MidiMessage::noteOff (1, 40 + b), 100);
        blocks[static_cast<size_t> (b)].addEvent (juce::MidiMessage::pitchWheel (1, 512 * b), 200);
        blocks[static_cast<size_t> (b)].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 255);
    }
    juce::AudioBuffer<float> buffer (2, 256);

    // Only the sixteen renders run between creating the counter and reading its count.
    AllocationCounter counter;
    for (const auto& midi : blocks)
        engine.renderBlock (buffer, midi, voiceBlock);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (engine.countActiveVoices(), 24);
}

// Every setting far outside its range, as a damaged host state might deliver them.
TEST_F (VoiceEngineFixture, OutOfRangeSettingsStayFiniteAndBounded)
{
    // A fixed seed makes the 12 trials repeat from run to run.
    juce::Random random (7);
    const float corners[] = { -1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f };

    for (int trial = 0; trial < 12; ++trial)
    {
        SCOPED_TRACE (trial);
        std::map<std::string, std::unique_ptr<std::atomic<float>>> values;
        const VoiceParameterReader reader ([&] (const char* id)
        {
            // Even trials pick from the six corner values and odd trials draw uniformly from -1 to
            // 2; any ID containing "Cutoff" is scaled by 20000.
            auto v = trial % 2 == 0 ? corners[random.nextInt (6)] : random.nextFloat() * 3.0f - 1.0f;
            if (std::string (id).find ("Cutoff") != std::string::npos)
                v *= 20000.0f;
            // The map owns each atomic for the whole trial, so the handles the reader keeps stay
            // valid while it fills.
            auto& slot = values[id];
            slot = std::make_unique<std::atomic<float>> (v);
            return ParameterHandle { slot.get(), nullptr, 0 };
        });
        const std::vector<float> sums (207, 0.0f);
        reader.fill (voiceBlock, sums.data());

        engine.reset();
        // Notes at the MIDI extremes 0 and 127, plus one that moves from 20 to 108 across the
        // trials, all under a full upward bend.
        const auto out = play (0.15, { noteOn (0.0, 20 + trial * 8), noteOn (0.01, 127), noteOn (0.02, 0),
                                       noteOff (0.1, 127), pitchBend (0.05, 0x3fff) },
                               128);
        ASSERT_TRUE (allFinite (out));
        // The same ceiling as the stereo note test.
        EXPECT_LE (peak (out), 3.45f);
    }
}
