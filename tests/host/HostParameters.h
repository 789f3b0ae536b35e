#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

// The hosted instance's parameters as a host sets and reads them.
namespace HostParameters
{
// Every parameter of the instance, as the host reads it.
inline std::vector<float> readParameters (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());

    return values;
}

// The names of the parameters whose values differ from an earlier reading.
inline juce::StringArray changedParameters (juce::AudioPluginInstance& instance, const std::vector<float>& before)
{
    juce::StringArray names;
    const auto now = readParameters (instance);

    for (size_t k = 0; k < now.size(); ++k)
        if (k >= before.size() || now[k] != before[k])
            names.add (instance.getParameters()[(int) k]->getName (64) + " " + juce::String (k < before.size() ? before[k] : -1.0f)
                       + " -> " + juce::String (now[k]));

    return names;
}

// Gives every parameter of the instance a value of its own through the host, as automation or a
// reopened project does: on one of the parameter's steps, away from its current value, from the
// middle (where the knobs start) and from the output slider's starting value. Effects that it
// switches on or off and the performance mode it picks do not matter here.
inline void setDistinctiveValues (juce::AudioPluginInstance& instance, int seed)
{
    for (auto* p : instance.getParameters())
    {
        if (p->getName (64) == "Bypass")
            continue;

        const auto current = p->getValue();
        const auto steps = p->getNumSteps();
        const auto stepped = steps >= 2 && steps < 100000;

        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto golden = 0.6180339887 * (double) (seed * 389 + p->getParameterIndex() + attempt);
            auto value = (float) (0.1 + 0.8 * (golden - std::floor (golden)));

            if (stepped)
                value = (float) juce::roundToInt (value * (float) (steps - 1)) / (float) (steps - 1);

            if (std::abs (value - current) > 0.01f && std::abs (value - 0.5f) > 0.01f && std::abs (value - 0.818f) > 0.01f)
            {
                p->setValueNotifyingHost (value);
                break;
            }
        }
    }
}
} // namespace HostParameters
