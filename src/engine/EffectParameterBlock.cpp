/*
 * Fills an EffectParameterBlock from the plugin's parameters by walking a table in which each row
 * pairs a parameter ID with a fallback value and a pointer to one member of the block. The
 * reader's constructor resolves every ID once into a handle, in table order, and fill walks the
 * handles and rows in step, so handle i always belongs to row i. The kind of member pointer a row
 * carries decides how its value is read: switches by threshold, choices by rounding, continuous
 * settings with this block's modulation when sums are given.
 */
#include "engine/EffectParameterBlock.h"

#include <cmath>
#include <iterator>

namespace
{
using Block = EffectParameterBlock;

// One parameter of the block: its ID, the value read when it is missing, and the field it fills.
// Exactly one of the three field pointers is set; it says how the value is read and stored.
struct FieldRow
{
    const char* parameterId;
    float fallback;
    bool Block::*switchField;      // read plain, on at 0.5 or more
    int32_t Block::*choiceField;   // read plain, rounded to the nearest integer
    float Block::*valueField;      // read with this block's modulation, stored as read
};

// Each builder sets exactly one of the three field pointers and nulls the other two, which is what
// fill's if-chain depends on to pick a single read path.
constexpr FieldRow switchRow (const char* id, float fallback, bool Block::*field)
{
    return { id, fallback, field, nullptr, nullptr };
}

constexpr FieldRow choiceRow (const char* id, float fallback, int32_t Block::*field)
{
    return { id, fallback, nullptr, field, nullptr };
}

constexpr FieldRow valueRow (const char* id, float fallback, float Block::*field)
{
    return { id, fallback, nullptr, nullptr, field };
}

// Row order fixes handle order. Each fallback equals the matching field's initial value in
// EffectParameterBlock, so a missing parameter reads the same as a default-constructed block.
constexpr FieldRow fieldRows[] = {
    switchRow ("chorus", 1.0f, &Block::chorus),
    valueRow ("chorusAmount", 0.64f, &Block::chorusAmount),
    valueRow ("chorusRate", 0.16f, &Block::chorusRate),
    valueRow ("chorusDepth", 0.44f, &Block::chorusDepth),
    valueRow ("chorusMix", 0.26f, &Block::chorusMix),
    switchRow ("ensemble", 0.0f, &Block::ensemble),
    valueRow ("ensembleAmount", 0.0f, &Block::ensembleAmount),
    valueRow ("ensembleRate", 0.11f, &Block::ensembleRate),
    valueRow ("ensembleDepth", 0.58f, &Block::ensembleDepth),
    valueRow ("ensembleSpread", 0.72f, &Block::ensembleSpread),
    valueRow ("ensembleMix", 0.34f, &Block::ensembleMix),
    switchRow ("dimension", 0.0f, &Block::dimension),
    valueRow ("dimensionAmount", 0.0f, &Block::dimensionAmount),
    valueRow ("dimensionRate", 0.18f, &Block::dimensionRate),
    valueRow ("dimensionDepth", 0.44f, &Block::dimensionDepth),
    valueRow ("dimensionSpread", 0.72f, &Block::dimensionSpread),
    valueRow ("dimensionTone", 0.62f, &Block::dimensionTone),
    valueRow ("dimensionMix", 0.26f, &Block::dimensionMix),
    switchRow ("delayEnabled", 0.0f, &Block::delayEnabled),
    choiceRow ("delayType", 0.0f, &Block::delayType),
    valueRow ("delayTime", 0.46f, &Block::delayTime),
    valueRow ("delayFeedback", 0.28f, &Block::delayFeedback),
    valueRow ("delayMix", 0.12f, &Block::delayMix),
    switchRow ("reverb", 1.0f, &Block::reverb),
    choiceRow ("reverbType", 2.0f, &Block::reverbType),
    valueRow ("reverbAmount", 0.68f, &Block::reverbAmount),
    valueRow ("reverbSize", 0.78f, &Block::reverbSize),
    valueRow ("reverbDamp", 0.48f, &Block::reverbDamp),
    valueRow ("reverbMix", 0.32f, &Block::reverbMix),
    switchRow ("sparkleGlowEnabled", 1.0f, &Block::sparkleGlowEnabled),
    valueRow ("sparkleAmount", 0.22f, &Block::sparkleAmount),
    valueRow ("sparkleColor", 0.62f, &Block::sparkleColor),
    valueRow ("sparkleMotion", 0.28f, &Block::sparkleMotion),
    valueRow ("sparkleMix", 0.24f, &Block::sparkleMix),
    valueRow ("glowAmount", 0.28f, &Block::glowAmount),
    valueRow ("glowWarmth", 0.6f, &Block::glowWarmth),
    valueRow ("glowBloom", 0.38f, &Block::glowBloom),
    valueRow ("glowMix", 0.24f, &Block::glowMix),
};

// Adding a field means adding a row here and raising numParameters together, or this fails to
// compile.
static_assert (std::size (fieldRows) == EffectParameterReader::numParameters,
               "one row per parameter of the effect block");

// std::lround rounds halves away from zero, so 2.5 gives 3 and -0.5 gives -1. The ±1e6 bound keeps
// the result within int32_t.
int32_t roundToChoice (float v) noexcept
{
    // plain values are finite; the bound only keeps the conversion defined
    const auto bounded = v > -1.0e6f ? (v < 1.0e6f ? v : 1.0e6f) : -1.0e6f;
    return static_cast<int32_t> (std::lround (bounded));
}
} // namespace

// Runs on the message thread, so the audio thread never looks a parameter up by its ID.
EffectParameterReader::EffectParameterReader (const ParameterResolver& resolveParameter)
{
    for (size_t i = 0; i < handles.size(); ++i)
        handles[i] = resolveParameter (fieldRows[i].parameterId);
}

void EffectParameterReader::fill (EffectParameterBlock& block, const float* modulationSums,
                                  int32_t performanceMode) const noexcept
{
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& row = fieldRows[i];
        const auto& handle = handles[i];

        // Switch first, then choice. A row with neither must be a value row. A raw 0.49 gives
        // false and 0.5 gives true.
        if (row.switchField != nullptr)
            block.*row.switchField = readRawParameter (handle, row.fallback) >= 0.5f;
        else if (row.choiceField != nullptr)
            block.*row.choiceField = roundToChoice (readRawParameter (handle, row.fallback));
        else if (modulationSums != nullptr)
            block.*row.valueField = readModulatedParameter (handle, row.fallback, modulationSums);
        else
            block.*row.valueField = readRawParameter (handle, row.fallback);
    }

    // The performance mode has no row and is copied from the caller, which is why numParameters
    // counts one fewer than the block's fields.
    block.performanceMode = performanceMode;
}
