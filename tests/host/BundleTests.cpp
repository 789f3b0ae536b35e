/*
 * Loads the VST3 bundle this build produced through HostSession and checks what a host sees: its
 * description and buses, the published parameter list, a state that survives a save and restore
 * between two sessions, the preset it starts on, and a rendered stereo phrase. Each test makes its
 * own session from bundle() and asserts that it loaded before touching the instance, so a failed
 * load stops the test with the session's error. Indices 0 to 384 are the plug-in's own parameters;
 * the framework's come after.
 */
#include "HostSessionSupport.h"

#include <gtest/gtest.h>

#include <set>

// These tests load the VST3 bundle this build produced through JUCE's VST3 hosting, as a DAW does.
namespace
{
// Gives the parameter's ID only when the parameter is a HostedAudioProcessorParameter, else an
// empty string; several parameters without an ID would all land on one empty entry in the set
// below, so the count would fall short of 385.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        return withId->getParameterID();
    return {};
}
} // namespace

TEST (Bundle, LoadsWithItsIdentity)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();

    const auto& d = session.getDescription();
    EXPECT_EQ (d.name, "Vessane Tirel");
    EXPECT_EQ (d.manufacturerName, "Oblek Audio");
    EXPECT_EQ (d.version, "1.0.1");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);

    auto& instance = session.getInstance();
    EXPECT_TRUE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_EQ (instance.getBusCount (true), 0);
    ASSERT_EQ (instance.getBusCount (false), 1);
    EXPECT_EQ (instance.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance.getTotalNumOutputChannels(), 2);
}

TEST (Bundle, PublishesTheParameters)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    const auto& params = session.getInstance().getParameters();

    // 385 parameters of our own, then the framework's Bypass and its MIDI-controller parameters
    ASSERT_GT (params.size(), 385);
    EXPECT_EQ (params[0]->getName (64), "Main Gesture");
    EXPECT_EQ (params[11]->getName (64), "Output");
    EXPECT_EQ (params[106]->getName (64), "Performance Mode");
    EXPECT_EQ (params[384]->getName (64), "Matrix 12 Enabled");
    // Bypass at index 385 shows the framework's parameters begin right after the plug-in's own
    // 385.
    EXPECT_EQ (params[385]->getName (64), "Bypass");

    // the host names them by numeric IDs derived from the parameter IDs; they are unique
    std::set<juce::String> ids;
    for (int i = 0; i < 385; ++i)
        ids.insert (idOf (params[i]));
    // Duplicates collapse in the set, so any shared ID makes the size smaller than 385.
    EXPECT_EQ (ids.size(), 385u);
}

TEST (Bundle, StateRoundTripThroughTheVst3Calls)
{
    juce::MemoryBlock state;
    std::vector<juce::String> values;
    {
        HostSession a (bundle());
        ASSERT_TRUE (a.isLoaded()) << a.getError();
        auto& params = a.getInstance().getParameters();
        // A fixed seed gives the same values on every run, so a failure can be repeated.
        juce::Random random (7);
        for (int i = 0; i < 385; ++i)
            if (params[i]->getName (64) != "Legacy Hold Disabled" && params[i]->getName (64) != "Legacy Sustain Disabled")
                params[i]->setValueNotifyingHost (random.nextFloat());
        // the host's copies of switches and choices are unsnapped: compare what the plug-in shows
        for (int i = 0; i < 385; ++i)
            values.push_back (params[i]->getCurrentValueAsText());
        // The save happens inside the block, so session a is gone before b is made and b gets its
        // values from these bytes alone.
        state = a.saveState();
    }

    HostSession b (bundle());
    ASSERT_TRUE (b.isLoaded()) << b.getError();
    b.restoreState (state);
    auto& params = b.getInstance().getParameters();
    for (int i = 0; i < 385; ++i)
        EXPECT_EQ (params[i]->getCurrentValueAsText(), values[(size_t) i]) << params[i]->getName (64);
}

TEST (Bundle, StartsOnTheFirstFactoryPreset)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();

    // the hosting side wraps the component's state chunk in its own XML, base64-encoded
    const auto state = session.saveState();
    // getXmlFromBinary returns null when the bytes are not in JUCE's binary XML form, which the
    // assertion catches before the wrapper is used.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (wrapper, nullptr);
    const auto chunk = HostSession::componentStateIn (*wrapper);
    // An empty optional means the wrapper holds no component chunk.
    ASSERT_TRUE (chunk.has_value());
    const std::string text (static_cast<const char*> (chunk->getData()), chunk->getSize());
    EXPECT_NE (text.find ("currentPresetName=\"Aurelium Thread\""), std::string::npos);
    EXPECT_NE (text.find ("currentPresetCategory=\"Luminous Filaments\""), std::string::npos);

    auto& params = session.getInstance().getParameters();
    EXPECT_EQ (params[10]->getCurrentValueAsText(), "Solo Seed");  // "mainEnsembleCore"
    EXPECT_EQ (params[2]->getCurrentValueAsText(), "0.640");       // "mainDynamics"
}

TEST (Bundle, RendersAPhraseInStereo)
{
    HostSession session (bundle());
    ASSERT_TRUE (session.isLoaded()) << session.getError();
    const auto audio = session.render (HostSession::demoPhrase(), 1.0);

    ASSERT_EQ (audio.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));

    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_GT (audio.getRMSLevel (1, 0, audio.getNumSamples()), 0.01f);
    // getMagnitude takes the peak over every channel, so neither channel may reach 1.2.
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.2f);

    float difference = 0.0f;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        difference += std::abs (audio.getSample (0, i) - audio.getSample (1, i));
    // Mean absolute difference between the channels: with 48000 samples the summed difference must
    // pass 4.8, and identical channels give 0 and fail.
    EXPECT_GT (difference / static_cast<float> (audio.getNumSamples()), 1.0e-4f);
}
