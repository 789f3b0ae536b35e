/*
 * Moves preset records in and out of the processor's parameters. applyPreset writes the name and
 * category, forces two switches off, and then writes the voice fields, every matrix slot, the
 * older fields and the effects, in that order. Each write goes through setParameterPlain, which
 * wraps it in its own change gesture. capturePreset reads the same fields back into a fresh
 * record.
 */
#include "core/PluginProcessor.h"
#include "presets/PresetFields.h"

#include <cmath>

// The loops below walk the record's slots and build parameter IDs for each one, so both counts
// must agree.
static_assert (PresetRecord::numMatrixSlots == numMatrixSlots, "a preset holds every slot of the matrix");

void VessaneTirelAudioProcessor::setParameterPlain (const juce::String& parameterId, float plainValue)
{
    // a value that is not finite is never written, so it opens no gesture either
    if (! std::isfinite (plainValue))
        return;

    // An ID with no parameter is skipped without error, and no gesture is opened for it.
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        setParameterValue (parameterId, plainValue);
        parameter->endChangeGesture();
    }
}

void VessaneTirelAudioProcessor::applyPreset (const PresetRecord& preset)
{
    currentPresetName = preset.name;
    currentPresetCategory = preset.category;

    // the older hold and sustain switches are off after every apply, whatever the preset
    setParameterPlain ("infinite", 0.0f);
    setParameterPlain ("breathe", 0.0f);

    // Walks the whole field table once per call and writes only the rows of the given section, in
    // table order.
    const auto writeSection = [this, &preset] (PresetSection section)
    {
        for (const auto& field : presetFields)
            if (field.section == section)
                setParameterPlain (field.parameterId, field.member.get (preset));
    };

    writeSection (PresetSection::voice);

    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
    {
        const auto k = static_cast<size_t> (slot - 1);
        setParameterPlain (matrixParameterId (slot, "Enabled"), preset.matrixEnabled[k] ? 1.0f : 0.0f);
        // Source and target are clamped before writing, so a record holding an out-of-range index
        // still sets a valid parameter. The amount is limited by limitMatrixAmount.
        setParameterPlain (matrixParameterId (slot, "Source"), (float) juce::jlimit (0, PresetSource::last, preset.matrixSource[k]));
        setParameterPlain (matrixParameterId (slot, "Target"), (float) juce::jlimit (0, lastMatrixTarget, preset.matrixTarget[k]));
        setParameterPlain (matrixParameterId (slot, "Amount"), limitMatrixAmount (preset.matrixAmount[k]));
    }

    writeSection (PresetSection::older);
    writeSection (PresetSection::effects);
}

PresetRecord VessaneTirelAudioProcessor::capturePreset() const
{
    PresetRecord preset;
    preset.name = currentPresetName;
    preset.category = currentPresetCategory;

    // The fallback for a missing parameter is the default-constructed record's own value, so that
    // field keeps its default.
    for (const auto& field : presetFields)
        field.member.set (preset, getRawParameter (field.parameterId, field.member.get (preset)));

    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
    {
        const auto k = static_cast<size_t> (slot - 1);
        preset.matrixEnabled[k] = getRawParameter (matrixParameterId (slot, "Enabled"), 0.0f) >= 0.5f;
        // Source and target are rounded but not clamped here. The clamp happens on the next
        // applyPreset.
        preset.matrixSource[k] = juce::roundToInt (getRawParameter (matrixParameterId (slot, "Source"), 0.0f));
        preset.matrixTarget[k] = juce::roundToInt (getRawParameter (matrixParameterId (slot, "Target"), 0.0f));
        preset.matrixAmount[k] = getRawParameter (matrixParameterId (slot, "Amount"), 0.0f);
    }

    return preset;
}
