#pragma once

#include "host/HostSession.h"

#include <stdexcept>

// What the host-level tests share about a loaded session.

// The VST3 bundle of this build.
inline juce::File bundle() { return juce::File (VESSANE_VST3_BUNDLE); }

// The parameter with this ID or display name, found as the command-line host finds it; throws when
// there is none.
inline juce::AudioProcessorParameter& parameterOf (HostSession& session, const juce::String& idOrName)
{
    juce::String reason;

    if (auto* parameter = session.findParameter (idOrName, reason))
        return *parameter;

    throw std::runtime_error (reason.toStdString());
}

// The plug-in's component state (its own block and the wrapper's trailer) as the session saves it;
// throws when the saved state holds none.
inline juce::MemoryBlock componentStateOf (HostSession& session)
{
    const auto state = session.saveState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto component = xml != nullptr ? HostSession::componentStateIn (*xml) : std::nullopt;

    if (! component)
        throw std::runtime_error ("the saved state holds no component state");

    return *component;
}
