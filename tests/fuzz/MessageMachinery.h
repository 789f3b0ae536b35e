#pragma once

#include <juce_events/juce_events.h>

#include <new>

// JUCE's message machinery for the whole run of a fuzz target, never torn down: the fuzzer ends
// the process at any point, and the order of static destruction would tear the machinery down
// under what runs in it. The initialiser is built in static storage, not on the heap, so that no
// optimiser can drop it as unused and no leak checker counts it as lost.
inline void keepJuceMessageMachineryRunning()
{
    alignas (juce::ScopedJuceInitialiser_GUI) static unsigned char storage[sizeof (juce::ScopedJuceInitialiser_GUI)];
    [[maybe_unused]] static const auto* const initialiser = new (storage) juce::ScopedJuceInitialiser_GUI();
}
