#include "core/PluginProcessor.h"

#include "core/ParameterLayout.h"
#include "core/PluginIdentity.h"
#include "engine/ModulationTargetTable.h"

VessaneTirelAudioProcessor::VessaneTirelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("VessaneTirelParameters"), createParameterLayout())
{
}

VessaneTirelAudioProcessor::~VessaneTirelAudioProcessor() = default;

const juce::String VessaneTirelAudioProcessor::getName() const
{
    return PluginIdentity::pluginName;
}

void VessaneTirelAudioProcessor::prepareToPlay (double hostSampleRate, int maximumExpectedSamplesPerBlock)
{
    // a rate that is not a number fails the comparison and gives the floor
    sampleRate = hostSampleRate > 8000.0 ? hostSampleRate : 8000.0;

    voiceEngine.prepare (sampleRate, getTotalNumOutputChannels());
    modulationSources.prepare (hostSampleRate);
    effectsChain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    clearModulationState();
}

void VessaneTirelAudioProcessor::releaseResources()
{
    voiceEngine.reset();
    modulationSources.reset();
    effectsChain.reset();
    clearModulationState();
}

bool VessaneTirelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto& main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void VessaneTirelAudioProcessor::requestReset()
{
    resetPending.store (true, std::memory_order_release);
}

void VessaneTirelAudioProcessor::resetToFirstPreset()
{
    // the new sound is in the parameters before the flag is raised, so the silent block is
    // followed by the new sound, never the old one
    requestReset();
}

void VessaneTirelAudioProcessor::clearMidiModulation()
{
}

void VessaneTirelAudioProcessor::clearModulationState()
{
    clearMidiModulation();
}

float VessaneTirelAudioProcessor::getRawParameter (const juce::String& parameterId, float fallback) const
{
    return readRawParameter (resolveParameter (parameterId.toRawUTF8()), fallback);
}

ParameterHandle VessaneTirelAudioProcessor::resolveParameter (const char* parameterId) const
{
    ParameterHandle handle;
    const juce::String id (parameterId);

    if (auto* parameter = parameters.getParameter (id))
    {
        handle.value = parameters.getRawParameterValue (id);
        handle.range = &parameter->getNormalisableRange();
        handle.targetIndex = getMatrixTargetIndex (parameterId);
    }

    return handle;
}

void VessaneTirelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (resetPending.exchange (false, std::memory_order_acq_rel))
    {
        voiceEngine.reset();
        modulationSources.reset();
        effectsChain.reset();
        clearModulationState();
        midi.clear();
        buffer.clear();
        return;
    }

    buffer.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VessaneTirelAudioProcessor();
}
