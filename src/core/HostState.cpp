#include "core/PluginProcessor.h"
#include "core/ParameterLayout.h"
#include "core/StateBlock.h"
#include "core/StoredNumber.h"
#include "core/StoredTree.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
const juce::Identifier stateType (stateBlock::rootTag);
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier presetNameProperty ("currentPresetName");
const juce::Identifier presetCategoryProperty ("currentPresetCategory");
const juce::Identifier presetIsFactoryProperty ("currentPresetIsFactory");
const juce::Identifier schemaProperty ("matrixTargetSchemaVersion");

// The source switches that older states lack; a missing one is switched on.
const char* const sourceSwitchIds[] = { "lfo1Enabled",    "lfo2Enabled",    "lfo3Enabled",
                                        "rnd1Enabled",    "rnd2Enabled",    "modEnv1Enabled",
                                        "modEnv2Enabled", "modEnv3Enabled", "modEnv4Enabled" };

// Rounds a stored number to the nearest integer without overflowing on huge or absent values.
int roundStoredToInt (const juce::var& value)
{
    const auto number = storedNumber (value);

    if (! number)
        return 0;

    const auto f = static_cast<float> (*number);
    const auto clamped = juce::jlimit (-1.0e6f, 1.0e6f, f);
    return static_cast<int> (std::lround (clamped));
}

// A parameter's stored value as the number the restore uses: read once, and handed to the parameter
// state object as that number, never as the stored text. A number beyond single precision is
// brought to its largest value (the parameter then limits it to its range); anything that is not a
// finite number counts as absent.
std::optional<juce::var> storedParameterValue (const juce::var& stored)
{
    const auto number = storedNumber (stored);

    if (! number)
        return std::nullopt;

    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    return juce::var (juce::jlimit (-largest, largest, *number));
}
} // namespace

void VessaneTirelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    tree.setProperty (presetNameProperty, currentPresetName, nullptr);
    tree.setProperty (presetCategoryProperty, currentPresetCategory, nullptr);
    tree.setProperty (presetIsFactoryProperty, currentPresetIsFactory, nullptr);
    tree.setProperty (schemaProperty, currentMatrixTargetSchema, nullptr);

    if (auto xml = tree.createXml())
    {
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

void VessaneTirelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The block is read by the reader of XML from outside, within its limits; one it refuses
    // changes nothing. Its attributes stay text: nothing in it is decoded or sized by a number it
    // states.
    if (sizeInBytes <= 0)
        return;

    const auto xml = readStateBlock (data, static_cast<size_t> (sizeInBytes)).element;

    if (xml == nullptr)
        return;

    const auto stored = storedTreeOf (*xml);

    if (! stored.isValid())
        return;

    auto tree = readableState (stored);

    currentPresetName = tree.getProperty (presetNameProperty, currentPresetName).toString();
    currentPresetCategory = tree.getProperty (presetCategoryProperty, currentPresetCategory).toString();
    const auto* isFactory = tree.getPropertyPointer (presetIsFactoryProperty);
    currentPresetIsFactory = isFactory != nullptr && storedSwitch (*isFactory).value_or (false);
    const auto schema = storedMatrixTargetSchema (tree);

    bool slotPointedAtRemovedTarget[numMatrixSlots + 1] = {};

    if (schema < currentMatrixTargetSchema)
    {
        for (int slot = 1; slot <= numMatrixSlots; ++slot)
        {
            auto child = tree.getChildWithProperty (idProperty, matrixParameterId (slot, "Target"));

            if (! child.isValid())
                continue;

            const auto old = roundStoredToInt (child.getProperty (valueProperty, 0));
            slotPointedAtRemovedTarget[slot] = old == removedVersion1Target;
            child.setProperty (valueProperty, static_cast<double> (migrateMatrixTarget (old, schema)), nullptr);
        }

        tree.setProperty (schemaProperty, currentMatrixTargetSchema, nullptr);
    }

    bool sourceSwitchMissing[std::size (sourceSwitchIds)] = {};
    bool slotSwitchMissing[numMatrixSlots + 1] = {};

    for (size_t i = 0; i < std::size (sourceSwitchIds); ++i)
        sourceSwitchMissing[i] = ! findParameterNode (tree, sourceSwitchIds[i]);

    for (int slot = 1; slot <= numMatrixSlots; ++slot)
        slotSwitchMissing[slot] = ! findParameterNode (tree, matrixParameterId (slot, "Enabled"));

    parameters.replaceState (tree);

    for (size_t i = 0; i < std::size (sourceSwitchIds); ++i)
        if (sourceSwitchMissing[i])
            setParameterValue (sourceSwitchIds[i], 1.0f);

    for (int slot = 1; slot <= numMatrixSlots; ++slot)
    {
        if (! slotSwitchMissing[slot])
            continue;

        const auto source = std::lround (getRawParameter (matrixParameterId (slot, "Source"), 0.0f));
        const auto target = std::lround (getRawParameter (matrixParameterId (slot, "Target"), 0.0f));
        const auto amount = getRawParameter (matrixParameterId (slot, "Amount"), 0.0f);
        const bool routes = source >= 1 && target >= 1 && std::abs (amount) > 0.000001f;
        setParameterValue (matrixParameterId (slot, "Enabled"), routes ? 1.0f : 0.0f);
    }

    for (int slot = 1; slot <= numMatrixSlots; ++slot)
        if (slotPointedAtRemovedTarget[slot])
            setParameterValue (matrixParameterId (slot, "Enabled"), 0.0f);

    setParameterValue ("infinite", 0.0f);
    setParameterValue ("breathe", 0.0f);
}

void VessaneTirelAudioProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    if (! std::isfinite (plainValue))
        return;

    if (auto* parameter = parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}

// What a restore reads of a stored tree, and nothing else, so that nothing a state carried beyond
// that reaches later saves: the four properties, and for each parameter the "id" and "value" of
// the child that the parameter state object takes for it (the last one naming it), as a "PARAM"
// child, in the stored order. The value is the number read from the stored one, or none. A state
// this plug-in saved comes out as it went in.
juce::ValueTree VessaneTirelAudioProcessor::readableState (const juce::ValueTree& stored) const
{
    juce::ValueTree state (stateType);

    for (const auto& property : { presetNameProperty, presetCategoryProperty, presetIsFactoryProperty, schemaProperty })
        if (const auto* value = stored.getPropertyPointer (property))
            state.setProperty (property, *value, nullptr);

    std::map<juce::String, int> childTaken;

    for (int i = 0; i < stored.getNumChildren(); ++i)
    {
        const auto id = stored.getChild (i).getProperty (idProperty).toString();

        if (parameters.getParameter (id) != nullptr)
            childTaken[id] = i;
    }

    for (int i = 0; i < stored.getNumChildren(); ++i)
    {
        const auto child = stored.getChild (i);
        const auto taken = childTaken.find (child.getProperty (idProperty).toString());

        if (taken == childTaken.end() || taken->second != i)
            continue;

        juce::ValueTree parameter (paramType);
        parameter.setProperty (idProperty, child.getProperty (idProperty), nullptr);

        if (const auto* storedValue = child.getPropertyPointer (valueProperty))
            if (const auto value = storedParameterValue (*storedValue))
                parameter.setProperty (valueProperty, *value, nullptr);

        state.appendChild (parameter, nullptr);
    }

    return state;
}

int VessaneTirelAudioProcessor::storedMatrixTargetSchema (const juce::ValueTree& tree)
{
    const auto* value = tree.getPropertyPointer (schemaProperty);
    return value != nullptr ? storedWholeNumber (*value).value_or (1) : 1;
}

bool VessaneTirelAudioProcessor::findParameterNode (const juce::ValueTree& tree, const juce::String& parameterId)
{
    return tree.getChildWithProperty (idProperty, parameterId).isValid();
}

int VessaneTirelAudioProcessor::migrateMatrixTarget (int index, int schema)
{
    if (schema >= currentMatrixTargetSchema)
        return index;

    if (index == removedVersion1Target)
        return 0;

    if (index > removedVersion1Target)
        --index;

    return juce::jlimit (0, numModulationTargets - 1, index);
}
