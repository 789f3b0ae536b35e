/*
 * Builds factory presets from fixed numbers: makeBasePreset writes the base sound onto a default
 * record through writeSettings, applySpace overlays one column of the space table, and the matrix
 * helpers fill modulation slots. The matrix arrays are the state these helpers share.
 * setFactoryMatrixSlot writes a slot the caller names, while addMatrixRouting and
 * addDefaultMidiRoutings take the first free slot. A routing appended before a fixed-slot write to
 * the same slot is therefore replaced by that write.
 */
#include "presets/FactoryRecipe.h"

#include "engine/ModulationTargetTable.h"

#include <algorithm>
#include <array>
#include <optional>

namespace
{
using R = PresetRecord;
// Table rows can mix this constant with float literals because each cell is a
// std::optional<float>; an empty cell leaves whatever the base sound or an earlier step wrote.
constexpr std::nullopt_t keep = std::nullopt;  // the space does not write this field

// Sets the column count of every row and the upper bound applySpace checks; a space number is used
// directly as the column index.
constexpr int numSpaces = 6;

// One record field with one value per space. Rows are applied top to bottom, so if a field
// appeared twice the lower row would win wherever both hold a value.
struct SpaceRow
{
    // Written through its set with the cell's float, so switches take on (1) and the reverb and
    // delay types take whole numbers such as 4.0.
    PresetMember field;
    std::array<std::optional<float>, numSpaces> values;  // spaces 0..5
};

// mainSpread is not here: space 0 caps it instead (see applySpace).
const SpaceRow spaceRows[] = {
    { &R::mainField,       { 0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 5.0f / 6.0f, 1.0f } },
    { &R::ensemble,        { keep, keep, on, on, keep, keep } },
    { &R::ensembleAmount,  { keep, keep, 0.2f, 0.28f, keep, keep } },
    { &R::ensembleRate,    { keep, keep, 0.08f, 0.08f, keep, keep } },
    { &R::ensembleDepth,   { keep, keep, 0.34f, 0.42f, keep, keep } },
    { &R::ensembleSpread,  { keep, keep, 0.62f, 0.72f, keep, keep } },
    { &R::ensembleMix,     { keep, keep, 0.1f, 0.14f, keep, keep } },
    { &R::dimension,       { keep, keep, keep, keep, on, on } },
    { &R::dimensionAmount, { keep, keep, keep, keep, 0.3f, 0.46f } },
    { &R::dimensionRate,   { keep, keep, keep, keep, keep, 0.08f } },
    { &R::dimensionDepth,  { keep, keep, keep, keep, 0.4f, 0.58f } },
    { &R::dimensionSpread, { keep, keep, keep, keep, 0.82f, 0.94f } },
    { &R::dimensionTone,   { keep, keep, keep, keep, 0.58f, 0.66f } },
    { &R::dimensionMix,    { keep, keep, keep, keep, 0.14f, 0.2f } },
    { &R::delayEnabled,    { keep, keep, keep, keep, keep, on } },
    { &R::delayType,       { keep, keep, keep, keep, keep, 5.0f } },
    { &R::delayTime,       { keep, keep, keep, keep, keep, 0.62f } },
    { &R::delayFeedback,   { keep, keep, keep, keep, keep, 0.34f } },
    { &R::delayMix,        { keep, keep, keep, keep, keep, 0.1f } },
    { &R::reverbType,      { 0.0f, 1.0f, 2.0f, 2.0f, 4.0f, 5.0f } },
    { &R::reverbAmount,    { 0.24f, 0.34f, 0.44f, 0.54f, 0.7f, 0.82f } },
    { &R::reverbSize,      { 0.22f, 0.38f, 0.56f, 0.72f, 0.92f, 0.98f } },
    { &R::reverbDamp,      { 0.64f, 0.58f, 0.54f, 0.5f, 0.46f, 0.4f } },
    { &R::reverbMix,       { 0.06f, 0.11f, 0.16f, 0.22f, 0.34f, 0.42f } },
};

// Upper limit on mainSpread in space 0 only: through std::min a spread of 0.4 drops to 0.28, while
// 0.2 stays 0.2.
constexpr float closeSpaceSpreadCap = 0.28f;

struct MidiRouting
{
    // One of the PresetSource numbers, stored unchanged in the slot.
    int source;
    // Looked up with getMatrixTargetIndex when the routing is added; a name that yields index 0 is
    // skipped without any error.
    const char* target;
    // Passed through limitMatrixAmount when the slot is written.
    float amount;
};

// Added in this order, each into the first free slot. On an empty matrix with all six names known,
// they land in slots 1 to 6, mod-wheel routings first.
const MidiRouting defaultMidiRoutings[] = {
    { PresetSource::modWheel,   "mainBrightness",            1.0f },
    { PresetSource::modWheel,   "mainAir",                   0.82f },
    { PresetSource::modWheel,   "gestureHarmonicExcitation", 0.72f },
    { PresetSource::aftertouch, "mainDynamics",              1.0f },
    { PresetSource::aftertouch, "gestureBowPressure",        0.86f },
    { PresetSource::aftertouch, "gestureSwellDepth",         0.7f },
};

// k is zero-based and is not range-checked here; both callers keep it below numMatrixSlots.
// Setting the enabled flag is what stops addMatrixRouting from treating the slot as free.
void writeSlot (PresetRecord& preset, size_t k, int source, int target, float amount)
{
    preset.matrixEnabled[k] = true;
    preset.matrixSource[k] = source;
    preset.matrixTarget[k] = target;
    preset.matrixAmount[k] = limitMatrixAmount (amount);
}
} // namespace

// Applies the list in order, so a field listed twice ends with its later value; an empty list
// leaves the record unchanged.
void writeSettings (PresetRecord& preset, const std::vector<PresetSetting>& settings)
{
    for (const auto& setting : settings)
        setting.field.set (preset, setting.value);
}

// Fields missing from the list keep the values a default-constructed PresetRecord gives them.
PresetRecord makeBasePreset()
{
    PresetRecord preset;
    // Switches are written as 0 or on, and whole-number fields as plain numbers. The reverb values
    // and several ensemble, dimension and delay values here are replaced by applySpace for each
    // space whose column holds a value.
    writeSettings (preset, {
        // macros
        { &R::mainDynamics, 0.62f }, { &R::mainDensity, 0.36f }, { &R::mainSpread, 0.28f }, { &R::mainTension, 0.42f },
        { &R::mainBrightness, 0.56f }, { &R::mainAir, 0.34f }, { &R::mainAttack, 0.22f }, { &R::mainRelease, 0.58f },
        { &R::mainEnsembleCore, 0 },
        // ensemble
        { &R::ensembleSectionSize, 0.24f }, { &R::ensembleLowSection, 0.48f }, { &R::ensembleMidSection, 0.68f },
        { &R::ensembleHighSection, 0.54f }, { &R::ensembleRegisterSpread, 0.28f }, { &R::ensembleTimingDivergence, 0.02f },
        { &R::ensembleBowVariation, 0.04f }, { &R::ensembleToneVariation, 0.03f }, { &R::ensemblePhaseDivergence, 0.54f },
        { &R::ensembleResonanceVariation, 0.03f }, { &R::ensembleControlledDetune, 0.12f }, { &R::ensembleSectionWidth, 0.24f },
        { &R::ensemblePlayerSpread, 0.22f }, { &R::ensembleCenterWeight, 0.62f }, { &R::ensembleStereoDepth, 0.18f },
        { &R::ensembleSeatRandomness, 0.02f }, { &R::ensembleCohesion, 0.92f }, { &R::ensembleLayer1Mix, 0.88f },
        { &R::ensembleLayer2Mix, 0.38f }, { &R::ensembleLayer3Mix, 0.16f }, { &R::ensembleSectionMotion, 0.08f },
        { &R::ensembleSectionWeight, 0.54f },
        // gesture
        { &R::gestureBowSpeed, 0.44f }, { &R::gestureContactPosition, 0.48f }, { &R::gestureRosin, 0.36f },
        { &R::gestureBowNoise, 0.06f }, { &R::gestureAttackTransient, 0.22f }, { &R::gestureBloomTime, 0.46f },
        { &R::gestureHarmonicExcitation, 0.48f }, { &R::gestureEdge, 0.48f }, { &R::gestureBodySend, 0.58f },
        { &R::gestureDamping, 0.54f }, { &R::gestureRetrigger, 0.52f }, { &R::gestureHumanize, 0.04f },
        { &R::gestureWeight, 0.54f }, { &R::gestureWidth, 0.36f }, { &R::gestureMotion, 0.22f }, { &R::gestureVelocity, 0.62f },
        // shape
        { &R::shapeFundamental, 0.58f }, { &R::shapeEvenHarmonics, 0.58f }, { &R::shapeInharmonicity, 0.01f },
        { &R::shapeHarmonicFocus, 0.58f }, { &R::shapeLowBody, 0.52f }, { &R::shapeMidBody, 0.7f }, { &R::shapeHighBody, 0.48f },
        { &R::shapeBodyWeight, 0.6f }, { &R::shapeCavity, 0.24f }, { &R::shapeBodyDensity, 0.58f }, { &R::shapeWood, 0.64f },
        { &R::shapeEdge, 0.48f }, { &R::shapeAirLayer, 0.4f }, { &R::shapeBreath, 0.02f }, { &R::shapeDamping, 0.56f },
        { &R::shapeDrive, 0.02f },
        // envelopes
        { &R::envAmpDecay, 0.04f }, { &R::envAmpSustain, 0.96f }, { &R::envAmpCurve, 0.48f }, { &R::envAmpVelocity, 0.64f },
        { &R::envGestureAttack, 0.06f }, { &R::envGestureDecay, 0.24f }, { &R::envGestureSustain, 0.76f },
        { &R::envGestureRelease, 0.34f }, { &R::envGestureVelocity, 0.56f },
        { &R::envBodyAttack, 0.16f }, { &R::envBodyDecay, 0.36f }, { &R::envBodySustain, 0.82f }, { &R::envBodyRelease, 0.52f },
        { &R::envBodyVelocity, 0.42f },
        { &R::envSpectralAttack, 0.08f }, { &R::envSpectralDecay, 0.26f }, { &R::envSpectralSustain, 0.72f },
        { &R::envSpectralRelease, 0.4f }, { &R::envSpectralVelocity, 0.48f },
        // filters
        { &R::filter1Enabled, on }, { &R::filter1Resonance, 0.08f }, { &R::filter1Drive, 0.03f }, { &R::filter1KeyTrack, 0.3f },
        { &R::filter1Velocity, 0.18f }, { &R::filter2Resonance, 0.06f }, { &R::filter2KeyTrack, 0.16f },
        { &R::filterEnvDecay, 0.55f }, { &R::filterEnvSustain, 0.76f }, { &R::filterEnvRelease, 1.8f },
        { &R::filterEnvVelocity, 0.24f }, { &R::filterAirDamping, 0.18f }, { &R::filterHarmonicTracking, 0.18f },
        // modulation: every source switched off
        { &R::lfo1Enabled, 0 }, { &R::lfo2Enabled, 0 }, { &R::lfo3Enabled, 0 }, { &R::rnd1Enabled, 0 }, { &R::rnd2Enabled, 0 },
        { &R::modEnv1Enabled, 0 }, { &R::modEnv2Enabled, 0 }, { &R::modEnv3Enabled, 0 }, { &R::modEnv4Enabled, 0 },
        // effects
        { &R::chorusAmount, 0.24f }, { &R::chorusRate, 0.1f }, { &R::chorusDepth, 0.22f }, { &R::chorusMix, 0.07f },
        { &R::ensembleRate, 0.1f }, { &R::ensembleDepth, 0.42f }, { &R::ensembleSpread, 0.58f }, { &R::ensembleMix, 0.18f },
        { &R::dimensionRate, 0.12f }, { &R::dimensionDepth, 0.34f }, { &R::dimensionSpread, 0.6f }, { &R::dimensionTone, 0.58f },
        { &R::dimensionMix, 0.16f },
        { &R::delayTime, 0.34f }, { &R::delayFeedback, 0.18f }, { &R::delayMix, 0 },
        { &R::reverbType, 1 }, { &R::reverbAmount, 0.34f }, { &R::reverbSize, 0.38f }, { &R::reverbDamp, 0.58f }, { &R::reverbMix, 0.11f },
        { &R::sparkleGlowEnabled, 0 }, { &R::sparkleAmount, 0 }, { &R::sparkleColor, 0.54f }, { &R::sparkleMotion, 0 },
        { &R::sparkleMix, 0 }, { &R::glowAmount, 0 }, { &R::glowWarmth, 0.62f }, { &R::glowBloom, 0.3f }, { &R::glowMix, 0 },
        // older engine settings
        { &R::unisonVoices, 1 }, { &R::unisonSpread, 0 },
    });
    return preset;
}

void applySpace (PresetRecord& preset, int space)
{
    // A number outside 0..5 returns before anything is written, the spread cap included.
    if (space < 0 || space >= numSpaces)
        return;

    // the closest space also narrows the section
    if (space == 0)
        preset.mainSpread = std::min (preset.mainSpread, closeSpaceSpreadCap);

    // Only cells holding a value are written. Space 4 switches dimension on with amount 0.3 and
    // depth 0.4, but it has no dimensionRate cell, so that field keeps 0.12 when the record came
    // from makeBasePreset. The same space sets mainField to 5/6 and reverbType to 4.
    for (const auto& row : spaceRows)
        if (const auto& value = row.values[static_cast<size_t> (space)])
            row.field.set (preset, *value);
}

bool setFactoryMatrixSlot (PresetRecord& preset, int slot, int source, const char* targetId, float amount)
{
    // A result of 0 marks an ID that is no modulation target; nothing is written until both this
    // check and the slot check pass.
    const auto target = getMatrixTargetIndex (targetId);

    // slot is 1-based: 0, or any number above numMatrixSlots, is refused, and the false return
    // reports it.
    if (slot < 1 || slot > PresetRecord::numMatrixSlots || target == 0)
        return false;

    // When sourceSwitchOf yields no switch for the source, only this step is skipped and the slot
    // is still written.
    if (auto sourceSwitch = sourceSwitchOf (source))
        preset.*sourceSwitch = true;

    // Converts to the zero-based index, so slot 3 is written at index 2; any routing already there
    // is replaced, enabled or not.
    writeSlot (preset, static_cast<size_t> (slot - 1), source, target, amount);
    return true;
}

void addMatrixRouting (PresetRecord& preset, int source, const char* targetId, float amount)
{
    const auto target = getMatrixTargetIndex (targetId);

    // An unknown ID leaves every slot untouched.
    if (target == 0)
        return;

    for (size_t k = 0; k < PresetRecord::numMatrixSlots; ++k)
    {
        // A slot counts as free when it is disabled or when its source or target is below 1, so an
        // enabled slot that holds source 0 is reused.
        const bool free = ! preset.matrixEnabled[k] || preset.matrixSource[k] < 1 || preset.matrixTarget[k] < 1;

        if (free)
        {
            // Only the first free slot is written before returning; when no slot is free the
            // routing is dropped and the caller is not told.
            writeSlot (preset, k, source, target, amount);
            return;
        }
    }
}

void addDefaultMidiRoutings (PresetRecord& preset)
{
    // Each routing searches from slot 1 again, so routings placed earlier are kept and these six
    // fill the free slots after them in index order.
    for (const auto& routing : defaultMidiRoutings)
        addMatrixRouting (preset, routing.source, routing.target, routing.amount);
}
