/*
 * Runs the synth's audio processor: the constructor builds the parameter store and gives the
 * modulation matrix and both parameter readers a callback that turns a parameter ID into a handle.
 * The editor asks for a reset by raising an atomic flag, and the next processBlock takes it,
 * clears every engine and outputs silence. Any other block runs modulation first, then feeds the
 * modulation sums into the voice settings and renders the voices, then fills the effect settings
 * and processes the rendered buffer in place.
 */
#include "core/PluginProcessor.h"

#include "core/ParameterLayout.h"
#include "core/PluginIdentity.h"
#include "engine/ModulationTargetTable.h"

// parameters is declared before the matrix and the readers, so the store already exists when their
// callbacks resolve IDs through it.
VessaneTirelAudioProcessor::VessaneTirelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("VessaneTirelParameters"), createParameterLayout()),
      modulationMatrix ([this] (const char* id) { return resolveParameter (id); }),
      voiceParameters ([this] (const char* id) { return resolveParameter (id); }),
      effectParameters ([this] (const char* id) { return resolveParameter (id); })
{
    buildFactoryPresets();

    // a new instance starts on the first factory preset
    if (! factoryPresets.empty())
        applyPreset (factoryPresets.front());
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

    // All engine objects except the modulation sources get the clamped rate, so a host rate of
    // 4000 runs them at 8000.
    voiceEngine.prepare (sampleRate, getTotalNumOutputChannels());
    modulationSources.prepare (hostSampleRate);
    effectsChain.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    modulationMatrix.prepare (sampleRate);
    // Clears the matrix's modulation state so nothing from before the rate change leaks into the
    // first block.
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
    if (! factoryPresets.empty())
        selectPresetByIndex (0);

    requestReset();
}

void VessaneTirelAudioProcessor::clearMidiModulation()
{
    modulationMatrix.clearMidiModulation();
}

void VessaneTirelAudioProcessor::clearModulationState()
{
    modulationMatrix.clearModulationState();
}

float VessaneTirelAudioProcessor::getModulationDisplay (int targetIndex) const
{
    return modulationMatrix.getModulationDisplay (targetIndex);
}

void VessaneTirelAudioProcessor::runModulation (int numSamples, const juce::MidiBuffer& midi)
{
    modulationMatrix.runModulation (numSamples, midi, modulationSources);
}

float VessaneTirelAudioProcessor::getModulatedParameter (const juce::String& parameterId, float fallback) const
{
    return modulationMatrix.getModulatedParameter (resolveParameter (parameterId.toRawUTF8()), fallback);
}

float VessaneTirelAudioProcessor::getRawParameter (const juce::String& parameterId, float fallback) const
{
    return readRawParameter (resolveParameter (parameterId.toRawUTF8()), fallback);
}

// An ID the store does not know returns the handle as default-constructed, with none of its three
// fields set.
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

    // The exchange reads and lowers the flag in one step, so a request raised while this block
    // runs survives for the next one; the reset block outputs silence and its MIDI events are
    // dropped.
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

    const auto numSamples = buffer.getNumSamples();
    // Must come before both fills, which read the sums this call produces.
    runModulation (numSamples, midi);
    const auto* sums = modulationMatrix.getModulationSums();

    VoiceParameterBlock voiceBlock;
    voiceParameters.fill (voiceBlock, sums);
    voiceEngine.renderBlock (buffer, midi, voiceBlock);

    EffectParameterBlock effectBlock;
    // Effects are filled after the voices because they take the performance mode from the filled
    // voice block.
    effectParameters.fill (effectBlock, sums, voiceBlock.performanceMode);

    // With no channels the effects are skipped; with one channel the right pointer is null.
    if (buffer.getNumChannels() > 0)
        effectsChain.process (buffer.getWritePointer (0),
                              buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr,
                              numSamples, effectBlock);
}

// The entry point JUCE's plug-in wrapper calls to create each instance; the caller owns the
// returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VessaneTirelAudioProcessor();
}
