#include "core/PluginProcessor.h"
#include "core/StoredNumber.h"
#include "core/StoredTree.h"
#include "core/XmlLimits.h"
#include "presets/PresetFields.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using R = PresetRecord;

const juce::Identifier presetType ("VessaneTirelPreset");
const juce::Identifier nameKey ("name");
const juce::Identifier categoryKey ("category");
const juce::Identifier schemaKey ("matrixTargetSchemaVersion");

// Files without the key are version 1 of the matrix-target numbering.
constexpr auto currentSchema = VessaneTirelAudioProcessor::currentMatrixTargetSchema;
constexpr auto removedVersion1Target = VessaneTirelAudioProcessor::removedVersion1Target;

// Keys of earlier files, read when the field's own key is absent (or holds no usable value). "sparkleMix" is also written, as
// a second copy of the glass mix.
struct OlderKey
{
    PresetMember field;
    const char* key;
};

const OlderKey olderKeys[] = {
    { &R::output, "gain" },
    { &R::filter1Enabled, "filterEnabled" },
    { &R::filter2Enabled, "filterEnabled" },
    { &R::sparkleMix, "sparkleMix" },
};

juce::var valueOf (const PresetMember& member, const PresetRecord& preset)
{
    switch (member.kind)
    {
        case PresetFieldKind::real:  return static_cast<double> (preset.*member.real);
        case PresetFieldKind::whole: return preset.*member.whole;
        case PresetFieldKind::onOff: return preset.*member.onOff;
    }

    return {};
}


// The stored value of a key as the plain value of a field of the given kind: a float that stays
// finite in single precision, an int cut to its whole part as the framework reads it, a switch
// on for a whole part other than 0 or for "true" and "yes". Anything else counts as absent.
std::optional<float> storedPlainValue (const juce::ValueTree& tree, const juce::Identifier& key, PresetFieldKind kind)
{
    const auto* value = tree.getPropertyPointer (key);

    if (value == nullptr)
        return std::nullopt;

    switch (kind)
    {
        case PresetFieldKind::real:
        {
            // a number beyond single precision is no value of any field
            const auto number = storedNumber (*value);
            const auto fits = number && std::abs (*number) <= std::numeric_limits<float>::max();
            return fits ? std::optional<float> (static_cast<float> (*number)) : std::nullopt;
        }
        case PresetFieldKind::whole:
        {
            const auto whole = storedWholeNumber (*value);
            return whole ? std::optional<float> (static_cast<float> (*whole)) : std::nullopt;
        }
        case PresetFieldKind::onOff:
        {
            const auto on = storedSwitch (*value);
            return on ? std::optional<float> (*on ? 1.0f : 0.0f) : std::nullopt;
        }
    }

    return std::nullopt;
}

int storedWhole (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto* value = tree.getPropertyPointer (key);
    return value != nullptr ? storedWholeNumber (*value).value_or (fallback) : fallback;
}

// Writes the text into a temporary file next to the target and moves it into place only when every
// byte was written, so a failed save leaves any earlier file of that name as it was.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        // unbuffered, so a short write (a full disk) is seen by write() itself
        juce::FileOutputStream out (temporary.getFile(), 0);

        if (! out.openedOk())
            return false;

        const auto written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

juce::ValueTree VessaneTirelAudioProcessor::presetToTree (const PresetRecord& preset) const
{
    juce::ValueTree tree (presetType);
    const auto write = [&tree, &preset] (const char* key, const PresetMember& member)
    {
        tree.setProperty (key, valueOf (member, preset), nullptr);
    };

    tree.setProperty (nameKey, preset.name, nullptr);
    tree.setProperty (categoryKey, preset.category, nullptr);
    tree.setProperty (schemaKey, currentSchema, nullptr);
    write ("output", &R::output);

    for (const auto section : { PresetSection::voice, PresetSection::effects })
        for (const auto& field : presetFields)
            if (field.section == section)
            {
                write (field.fileKey, field.member);

                if (field.member == &R::sparkleMix)
                    write ("sparkleMix", field.member);
            }

    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
    {
        const auto k = static_cast<size_t> (slot - 1);
        tree.setProperty (matrixParameterId (slot, "Enabled"), static_cast<bool> (preset.matrixEnabled[k]), nullptr);
        tree.setProperty (matrixParameterId (slot, "Source"), preset.matrixSource[k], nullptr);
        tree.setProperty (matrixParameterId (slot, "Target"), preset.matrixTarget[k], nullptr);
        tree.setProperty (matrixParameterId (slot, "Amount"), static_cast<double> (preset.matrixAmount[k]), nullptr);
    }

    return tree;
}

PresetRecord VessaneTirelAudioProcessor::presetFromTree (const juce::ValueTree& tree) const
{
    PresetRecord preset;
    preset.name = tree.getProperty (nameKey, preset.name).toString();
    preset.category = tree.getProperty (categoryKey, "User").toString();
    const auto schema = storedMatrixTargetSchema (tree);

    // every field under its own key; the older engine settings are not in files
    for (const auto& field : presetFields)
        if (field.fileKey != nullptr)
            if (const auto value = storedPlainValue (tree, field.fileKey, field.member.kind))
                field.member.set (preset, *value);

    for (const auto& older : olderKeys)
    {
        const auto* field = findPresetField (older.field);

        if (! storedPlainValue (tree, field->fileKey, field->member.kind))
            if (const auto value = storedPlainValue (tree, older.key, field->member.kind))
                field->member.set (preset, *value);
    }

    preset.output = juce::jlimit (0.0f, 1.0f, preset.output);

    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
    {
        const auto k = static_cast<size_t> (slot - 1);
        const auto source = juce::jlimit (0, PresetSource::last, storedWhole (tree, matrixParameterId (slot, "Source"), 0));
        const auto storedTarget = storedWhole (tree, matrixParameterId (slot, "Target"), 0);
        const auto pointedAtRemovedTarget = schema < currentSchema && storedTarget == removedVersion1Target;
        const auto target = juce::jlimit (0, lastMatrixTarget, migrateMatrixTarget (storedTarget, schema));
        const auto amount = storedPlainValue (tree, matrixParameterId (slot, "Amount"), PresetFieldKind::real);

        preset.matrixSource[k] = source;
        preset.matrixTarget[k] = target;
        preset.matrixAmount[k] = limitMatrixAmount (amount.value_or (0.0f));

        const bool routes = source > 0 && target > 0 && std::abs (preset.matrixAmount[k]) > 0.000001f;
        const auto enabled = storedPlainValue (tree, matrixParameterId (slot, "Enabled"), PresetFieldKind::onOff);
        preset.matrixEnabled[k] = ! pointedAtRemovedTarget && (enabled ? *enabled >= 0.5f : routes);
    }

    return preset;
}

bool VessaneTirelAudioProcessor::openPresetFile (const juce::File& file)
{
    // Only a regular file no larger than any preset is read; anything else is refused before it is
    // opened.
    const auto data = readFileWithin (file, xmlLimits::maxPresetFileBytes);

    if (! data)
        return false;

    // The file's bytes as they are: the reader finds their encoding, and refuses a document that
    // is cut off or broken anywhere. Its attributes stay text, whatever their names.
    const auto xml = readXml (data->getData(), data->getSize()).element;

    if (xml == nullptr)
        return false;

    const auto tree = storedTreeOf (*xml);

    if (! tree.isValid())
        return false;

    const auto preset = presetFromTree (tree);
    addUserPreset (preset);
    return true;
}

void VessaneTirelAudioProcessor::addUserPreset (const PresetRecord& preset)
{
    userPresets.push_back (preset);
    applyPreset (preset);
    currentPresetIsFactory = false;
}

bool VessaneTirelAudioProcessor::savePresetFile (const juce::File& file, const juce::String& name, const juce::String& category)
{
    auto preset = capturePreset();
    preset.name = name.isNotEmpty() ? name : juce::String ("Vessane User Preset");
    preset.category = category.isNotEmpty() ? category : juce::String ("User");

    const auto xml = presetToTree (preset).createXml();

    if (xml == nullptr || ! replaceFileWithText (file, xml->toString()))
        return false;

    addUserPreset (preset);
    return true;
}
