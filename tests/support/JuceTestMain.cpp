#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests above the engine build processors and editors: they need JUCE's message machinery, which
// lives as long as this initialiser. The tests run on what JUCE takes as the message thread.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
