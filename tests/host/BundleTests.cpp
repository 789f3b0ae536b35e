#include "host/HostSession.h"

#include <gtest/gtest.h>

#include <set>

// These tests load the VST3 bundle this build produced through JUCE's VST3 hosting, as a DAW does.
namespace
{
juce::File bundle() { return juce::File (VESSANE_VST3_BUNDLE); }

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
    EXPECT_EQ (params[385]->getName (64), "Bypass");

    // the host names them by numeric IDs derived from the parameter IDs; they are unique
    std::set<juce::String> ids;
    for (int i = 0; i < 385; ++i)
        ids.insert (idOf (params[i]));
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
        juce::Random random (7);
        for (int i = 0; i < 385; ++i)
            if (params[i]->getName (64) != "Legacy Hold Disabled" && params[i]->getName (64) != "Legacy Sustain Disabled")
                params[i]->setValueNotifyingHost (random.nextFloat());
        // the host's copies of switches and choices are unsnapped: compare what the plug-in shows
        for (int i = 0; i < 385; ++i)
            values.push_back (params[i]->getCurrentValueAsText());
        state = a.saveState();
    }

    HostSession b (bundle());
    ASSERT_TRUE (b.isLoaded()) << b.getError();
    b.restoreState (state);
    auto& params = b.getInstance().getParameters();
    for (int i = 0; i < 385; ++i)
        EXPECT_EQ (params[i]->getCurrentValueAsText(), values[(size_t) i]) << params[i]->getName (64);
}
