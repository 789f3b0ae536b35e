#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/EffectParameterBlock.h"
#include "engine/EffectsChain.h"
#include "engine/ModulationMatrix.h"
#include "engine/ModulationSources.h"
#include "engine/ParameterAccess.h"
#include "engine/VoiceEngine.h"
#include "engine/VoiceParameterBlock.h"
#include "presets/PresetRecord.h"

#include <array>
#include <atomic>
#include <vector>

// The plug-in's audio processor: owns the parameters (the single store of the sound), the preset
// lists and the current-preset fields, the engine objects and the reset handshake with the editor.
class VessaneTirelAudioProcessor : public juce::AudioProcessor
{
public:
    VessaneTirelAudioProcessor();
    ~VessaneTirelAudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 100.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override; // defined with the editor
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return currentPresetName; }
    void changeProgramName (int, const juce::String& newName) override { currentPresetName = newName; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    // Reset handshake: the editor stores the request, the next audio block takes it.
    void requestReset();
    void resetToFirstPreset();
    bool isResetPending() const { return resetPending.load(); }

    void clearMidiModulation();
    void clearModulationState();

    // Host state helpers.
    void setParameterValue (const juce::String& parameterId, float plainValue);
    static bool findParameterNode (const juce::ValueTree& tree, const juce::String& parameterId);
    static int migrateMatrixTarget (int index, int schema);

    // The numbering version of a stored state or preset tree: the whole part of its stored number
    // "matrixTargetSchemaVersion" ("1.6" is 1), 1 when the tree has none or it is no number ("2abc").
    static int storedMatrixTargetSchema (const juce::ValueTree& tree);

    // The matrix-target numbering of stored states and preset files: version 2 numbers them as
    // the modulation target table does; version 1 (no version stored) had a target 127 that is gone.
    static constexpr int currentMatrixTargetSchema = 2;
    static constexpr int removedVersion1Target = 127;

    // Reads of a parameter by ID for the message thread (the audio thread reads through handles
    // resolved once, at construction).
    float getRawParameter (const juce::String& parameterId, float fallback) const;
    float getModulatedParameter (const juce::String& parameterId, float fallback) const;

    // The per-block modulation step (the audio thread's; tests call it directly).
    void runModulation (int numSamples, const juce::MidiBuffer& midi);

    // Resolves a parameter ID once into the handle the engine reads through.
    ParameterHandle resolveParameter (const char* parameterId) const;

    double getProcessingSampleRate() const { return sampleRate; }

    // The last block's clamped modulation sum of a target row, for the editor's rings.
    float getModulationDisplay (int targetIndex) const;

    //==============================================================================================
    // Preset system (implemented in src/presets). Message thread only.

    // Writes a record into the preset-covered parameters, each inside its own change gesture, and
    // makes its name and category the current ones; captures the parameters back into a record.
    void applyPreset (const PresetRecord& preset);
    PresetRecord capturePreset() const;
    // One gesture-wrapped, host-notified write of a plain value, snapped to the parameter's range;
    // an unknown ID or a value that is not finite writes nothing.
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    // Preset files: the record as a "VessaneTirelPreset" tree and back; a file is read whatever
    // its root element. Both file calls add the record to the user presets and apply it on success
    // only; a failure returns false and changes nothing.
    juce::ValueTree presetToTree (const PresetRecord& preset) const;
    PresetRecord presetFromTree (const juce::ValueTree& tree) const;
    bool openPresetFile (const juce::File& file);
    bool savePresetFile (const juce::File& file, const juce::String& name, const juce::String& category);

    // The library: factory presets (combined index 0..31) followed by the user presets.
    void selectPresetByIndex (int combinedIndex);
    int findPresetIndex (const juce::String& name) const;
    juce::StringArray filterPresets (const juce::String& category) const;
    juce::StringArray getPresetCategories() const;
    PresetRecord getPresetCopy (int combinedIndex) const;
    int getFactoryPresetCount() const;
    bool isFavourite (const juce::String& name) const;
    bool isCurrentPresetFavourite() const;
    bool toggleFavourite();
    juce::String getCurrentPresetName() const { return currentPresetName; }
    juce::String getCurrentPresetCategory() const { return currentPresetCategory; }

    void buildFactoryPresets();

    // EVOLVE and INSPIRE return a new record from the current sound without applying it; the calls
    // without a generator seed one of their own, the others draw from the one given.
    PresetRecord evolvePreset() const;
    PresetRecord evolvePreset (juce::Random& random) const;
    PresetRecord inspirePreset() const;
    PresetRecord inspirePreset (juce::Random& random) const;

    //==============================================================================================
    juce::AudioProcessorValueTreeState parameters;

    std::vector<PresetRecord> factoryPresets;
    std::vector<PresetRecord> userPresets;
    juce::StringArray favourites;
    juce::String currentPresetName { "Aurelium Thread" };
    juce::String currentPresetCategory { "Luminous Filaments" };
    bool currentPresetIsFactory = true;
    int32_t currentPresetIndex = 0;

    VoiceEngine voiceEngine;
    ModulationSources modulationSources;
    EffectsChain effectsChain;

    // The matrix with its per-target sums and display and the smoothed mod wheel and aftertouch.
    ModulationMatrix modulationMatrix;

private:
    // A preset read from or written to a file joins the user presets and becomes the sound.
    void addUserPreset (const PresetRecord& preset);

    // The part of a stored state that a restore reads (see HostState.cpp).
    juce::ValueTree readableState (const juce::ValueTree& stored) const;

    // The voice and effect settings of a block, read through handles resolved at construction.
    VoiceParameterReader voiceParameters;
    EffectParameterReader effectParameters;

    double sampleRate = 44100.0;
    std::atomic<bool> resetPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VessaneTirelAudioProcessor)
};
