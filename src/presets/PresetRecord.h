#pragma once

#include <juce_core/juce_core.h>

// One preset in memory (placeholder until the preset record lands).
struct PresetRecord
{
    juce::String name { "Aurelium Thread" };
    juce::String category { "Luminous Filaments" };
};
