#include "PresetTestSupport.h"

#include "support/ProcessorFixture.h"

namespace
{
// The offset of one channel from `fromSeconds` to `toSeconds`: its mean under a Hann window, so
// that the part of a low note's cycle cut off at the window's edges does not count as offset.
double offsetOf (const juce::AudioBuffer<float>& b, int channel, double fromSeconds, double toSeconds)
{
    const auto first = static_cast<int> (fromSeconds * ProcessorFixture::sampleRate);
    const auto length = static_cast<int> ((toSeconds - fromSeconds) * ProcessorFixture::sampleRate);
    double sum = 0.0, weights = 0.0;

    for (int n = 0; n < length; ++n)
    {
        const auto w = 0.5 - 0.5 * std::cos (6.283185307179586 * n / length);
        sum += w * b.getSample (channel, first + n);
        weights += w;
    }

    return sum / weights;
}
} // namespace

// The presets whose lower octave and cavity rows (each a half sine that restarts with the member's
// cycle) left the largest offsets: 0.045 to 0.08 over this chord, and 0.016 in the delay and reverb
// tail of "Void Gravity Array" 3 s after the release. The voices' output is centred on zero. The
// effects' saturation and limiter, fed with the same lopsided waves, add slow difference tones of
// the detuned members of their own (up to 2e-3 in a one-second window here); the tails carry no
// offset.
TEST (FactoryOutput, AHeldChordAndItsTailCarryNoOffset)
{
    for (const auto* name : { "Abyssal Array", "Void Canticle", "Abyssal Drift", "Frozen Overtone", "Void Gravity Array",
                              "Resonant Ghost" })
        for (const auto effects : { true, false })
        {
            SCOPED_TRACE (juce::String (name) + (effects ? ", effects as stored" : ", effects off"));
            ProcessorFixture f;
            f.processor->selectPresetByIndex (f.processor->findPresetIndex (name));
            ASSERT_EQ (f.processor->getCurrentPresetName(), juce::String (name));
            f.processor->voiceEngine.setRandomSeed (1);
            if (! effects)
                for (const auto* id : { "chorus", "ensemble", "dimension", "delayEnabled", "reverb", "sparkleGlowEnabled" })
                    f.setPlain (id, 0.0f);

            juce::MidiBuffer midi;
            for (const auto note : { 48, 52, 55, 60 })
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, note), static_cast<int> (3.0 * ProcessorFixture::sampleRate));
            }
            const auto out = f.render (effects ? 7.0 : 3.0, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_LT (std::abs (offsetOf (out, channel, 2.0, 3.0)), effects ? 3.0e-3 : 3.0e-4) << "channel " << channel;
                if (effects)
                    EXPECT_LT (std::abs (offsetOf (out, channel, 6.0, 7.0)), 3.0e-4) << "tail, channel " << channel;
            }
        }
}
