/*
 * Builds the factory preset list from a constant table of rows. Each row picks a timbre family, an
 * articulation and a space by index, lists field values that override them, and may add its own
 * matrix routings. buildFactoryPresets turns the rows into records one by one, in table order.
 * Within a row the order of steps matters: the family, articulation and space go first, then the
 * explicit settings overwrite any field they name, then the own routings, and finally the default
 * MIDI routings.
 */
#include "core/PluginProcessor.h"
#include "presets/FactoryRecipe.h"

namespace
{
using R = PresetRecord;
using namespace PresetSource;

// An own routing, written into a fixed slot; it also switches its source on.
struct OwnRouting
{
    // Matrix slot that receives the routing; the table's rows use only slots 1 and 2, so a row's
    // routings never collide with each other.
    int slot;
    // One of the PresetSource constants, such as motionEnv1, random1 or lfo3.
    int source;
    // Parameter identifier as a string, handed unchanged to setFactoryMatrixSlot, for example
    // "gestureBowPressure".
    const char* target;
    // Routing depth; the table's values lie between 0.03 and 0.06.
    float amount;
};

// One row of the bank. The three indices choose shared groups of values, and settings and routings
// then adjust that row alone.
struct FactoryPreset
{
    const char* name;
    const char* category;
    // Index passed to applyTimbreFamily; the rows use values from 0 to 8.
    int family;
    // Index passed to applyArticulation; the rows use values from 0 to 13.
    int articulation;
    int space;
    std::vector<PresetSetting> settings;  // final values, written after family, articulation and space
    // Empty for most rows. Each entry is written after the settings, so it is applied on top of
    // the finished field values.
    std::vector<OwnRouting> routings;
};

// The bank in its order (combined index = row number - 1). Spaces 0..5 are the FIELD states 0, 1,
// 2, 3, 5 and 6 with their reverbs.
const FactoryPreset factoryBank[] = {
    { "Aurelium Thread", "Luminous Filaments", 0, 0, 1, { { &R::mainDynamics, 0.64f }, { &R::gestureContactPosition, 0.46f } }, {} },
    { "Veyra Canticle", "Luminous Filaments", 0, 1, 1, { { &R::mainBrightness, 0.62f }, { &R::shapeWood, 0.7f }, { &R::modEnv1Attack, 0.12f }, { &R::modEnv1Decay, 0.62f }, { &R::modEnv1Sustain, 0.84f }, { &R::modEnv1Release, 1.8f }, { &R::modEnv1Velocity, 0.52f } }, { { 1, motionEnv1, "gestureBowPressure", 0.045f } } },
    { "Radiant Impulse", "Luminous Filaments", 0, 6, 0, { { &R::mainBrightness, 0.72f }, { &R::shapeCavity, 0.22f }, { &R::filter1Cutoff, 11800 } }, {} },
    { "Glass Ascension", "Luminous Filaments", 0, 7, 3, { { &R::shapeCrystal, 0.12f }, { &R::shapeShimmer, 0.16f }, { &R::reverbMix, 0.24f } }, {} },
    { "Obsidian Veil", "Umbral Fibres", 1, 0, 1, { { &R::mainDynamics, 0.64f }, { &R::shapeWood, 0.86f } }, {} },
    { "Vesper Canticle", "Umbral Fibres", 1, 1, 1, { { &R::mainRelease, 0.82f }, { &R::envBodyAmount, 0.14f }, { &R::modEnv1Attack, 0.18f }, { &R::modEnv1Decay, 0.8f }, { &R::modEnv1Sustain, 0.82f }, { &R::modEnv1Release, 2.2f } }, { { 1, motionEnv1, "shapeBodyWeight", 0.04f } } },
    { "Ashen Impulse", "Umbral Fibres", 1, 6, 0, { { &R::mainRelease, 0.2f }, { &R::shapeWood, 0.9f } }, {} },
    { "Hollow Overtone", "Umbral Fibres", 1, 7, 3, { { &R::mainBrightness, 0.72f }, { &R::shapeGlass, 0.12f } }, {} },
    { "Lunar Resonance", "Resonant Vessels", 2, 0, 1, { { &R::mainAttack, 0.26f }, { &R::mainRelease, 0.7f } }, {} },
    { "Cavern Canticle", "Resonant Vessels", 2, 1, 1, { { &R::mainDynamics, 0.78f }, { &R::gestureBodySend, 0.72f }, { &R::modEnv1Attack, 0.22f }, { &R::modEnv1Decay, 0.9f }, { &R::modEnv1Sustain, 0.86f }, { &R::modEnv1Release, 2.6f } }, { { 1, motionEnv1, "shapeLowBody", 0.035f }, { 2, motionEnv1, "gestureBowPressure", 0.03f } } },
    { "Stone Impulse", "Resonant Vessels", 2, 6, 0, { { &R::mainRelease, 0.23f }, { &R::gestureBodySend, 0.82f }, { &R::shapeCavity, 0.6f } }, {} },
    { "Resonant Ghost", "Resonant Vessels", 2, 7, 3, { { &R::mainAir, 0.56f }, { &R::shapeCrystal, 0.1f }, { &R::shapeShimmer, 0.14f } }, {} },
    { "Abyssal Drift", "Abyssal Tirel", 3, 0, 1, { { &R::mainAttack, 0.28f }, { &R::mainRelease, 0.74f }, { &R::gestureBodySend, 0.78f } }, {} },
    { "Void Canticle", "Abyssal Tirel", 3, 1, 1, { { &R::mainDynamics, 0.76f }, { &R::shapeCavity, 0.76f }, { &R::modEnv1Attack, 0.28f }, { &R::modEnv1Decay, 1.0f }, { &R::modEnv1Sustain, 0.88f }, { &R::modEnv1Release, 3.0f } }, { { 1, motionEnv1, "shapeBodyWeight", 0.032f } } },
    { "Titan Impulse", "Abyssal Tirel", 3, 6, 0, { { &R::mainRelease, 0.28f }, { &R::gestureBodySend, 0.92f }, { &R::shapeCavity, 0.78f } }, {} },
    { "Frozen Overtone", "Abyssal Tirel", 3, 7, 3, { { &R::mainBrightness, 0.58f }, { &R::ensembleOctaveDistribution, -0.06f }, { &R::shapeCrystal, 0.1f } }, {} },
    { "Radiant Swarm", "Clustered Strands", 4, 0, 2, { { &R::mainEnsembleCore, 4 }, { &R::ensembleSectionSize, 0.78f } }, {} },
    { "Midnight Array", "Clustered Strands", 5, 2, 2, { { &R::mainDynamics, 0.68f } }, {} },
    { "Abyssal Array", "Clustered Strands", 7, 2, 2, { { &R::mainSpread, 0.44f }, { &R::reverbMix, 0.14f } }, {} },
    { "Divided Constellation", "Clustered Strands", 8, 0, 2, { { &R::mainDensity, 0.74f }, { &R::mainEnsembleCore, 4 }, { &R::ensembleSectionSize, 0.74f }, { &R::ensembleCohesion, 0.82f } }, {} },
    { "Nearfield Convergence", "Grand Convergences", 8, 0, 1, { { &R::mainDensity, 0.58f }, { &R::mainSpread, 0.54f }, { &R::mainEnsembleCore, 1 }, { &R::ensembleSectionSize, 0.52f } }, {} },
    { "Grand Tirel Field", "Grand Convergences", 8, 2, 3, { { &R::mainDynamics, 0.72f }, { &R::ensembleSectionSize, 0.96f } }, {} },
    { "Rising Event Horizon", "Grand Convergences", 8, 8, 3, { { &R::modEnv2Attack, 1.4f }, { &R::modEnv2Decay, 2.8f }, { &R::modEnv2Sustain, 0.82f }, { &R::modEnv2Release, 6.0f } }, { { 1, motionEnv2, "mainDynamics", 0.06f }, { 2, motionEnv2, "mainBrightness", 0.035f } } },
    { "Impact Constellation", "Grand Convergences", 8, 9, 2, { { &R::mainSpread, 0.68f }, { &R::ensembleMix, 0.08f }, { &R::reverbMix, 0.14f } }, {} },
    { "Perigee Impact", "Fractured Gestures", 8, 10, 2, { { &R::mainDensity, 0.7f }, { &R::mainEnsembleCore, 2 }, { &R::shapeWood, 1.0f } }, {} },
    { "Crystal Phase", "Fractured Gestures", 4, 7, 4, { { &R::mainEnsembleCore, 5 }, { &R::shapeGlass, 0.48f }, { &R::shapeCrystal, 0.32f }, { &R::shapeShimmer, 0.34f }, { &R::rnd1Rate, 0.04f }, { &R::rnd1Smooth, 0.86f }, { &R::sparkleGlowEnabled, on }, { &R::sparkleAmount, 0.42f }, { &R::sparkleColor, 0.76f }, { &R::sparkleMotion, 0.2f }, { &R::sparkleMix, 0.12f } }, { { 1, random1, "shapeShimmer", 0.048f } } },
    { "Friction Scar", "Fractured Gestures", 5, 5, 0, { { &R::gestureBowNoise, 0.34f }, { &R::gestureScrape, 0.48f }, { &R::gestureGrain, 0.18f }, { &R::shapeGrain, 0.12f } }, {} },
    { "Impulse Engine", "Fractured Gestures", 8, 11, 0, { { &R::mainDensity, 0.72f }, { &R::mainEnsembleCore, 2 }, { &R::ensembleCohesion, 0.88f }, { &R::reverbMix, 0.05f } }, {} },
    { "Xenon Filament Mass", "Vessane Realms", 4, 12, 4, { { &R::mainEnsembleCore, 6 }, { &R::shapeInharmonicity, 0.18f }, { &R::shapeGlass, 0.22f }, { &R::shapeCrystal, 0.18f }, { &R::rnd1Rate, 0.05f }, { &R::rnd1Depth, 0.22f }, { &R::rnd1Smooth, 0.82f }, { &R::dimensionAmount, 0.38f }, { &R::dimensionMix, 0.18f } }, { { 1, random1, "ensembleToneVariation", 0.05f } } },
    { "Void Gravity Array", "Vessane Realms", 7, 13, 5, { { &R::mainEnsembleCore, 6 }, { &R::shapeInharmonicity, 0.12f }, { &R::shapeMetal, 0.12f }, { &R::shapeDrive, 0.14f }, { &R::rnd2Rate, 0.025f }, { &R::rnd2Depth, 0.16f }, { &R::rnd2Smooth, 0.92f } }, { { 1, random2, "ensembleResonanceVariation", 0.045f } } },
    { "Crystal Tirel Halo", "Vessane Realms", 8, 7, 5, { { &R::mainEnsembleCore, 5 }, { &R::shapeGlass, 0.4f }, { &R::shapeCrystal, 0.48f }, { &R::shapeShimmer, 0.46f }, { &R::shapeFrost, 0.18f }, { &R::lfo3Rate, 0.04f }, { &R::lfo3Depth, 0.18f }, { &R::lfo3Smooth, 0.72f }, { &R::sparkleGlowEnabled, on }, { &R::sparkleAmount, 0.52f }, { &R::sparkleColor, 0.82f }, { &R::sparkleMotion, 0.34f }, { &R::sparkleMix, 0.16f }, { &R::glowAmount, 0.28f }, { &R::glowWarmth, 0.42f }, { &R::glowBloom, 0.66f }, { &R::glowMix, 0.12f } }, { { 1, lfo3, "shapeCrystal", 0.05f } } },
    { "Vessane Grand Tirel", "Vessane Realms", 8, 12, 3, { { &R::mainDynamics, 0.78f }, { &R::mainDensity, 0.92f }, { &R::mainSpread, 0.88f }, { &R::mainTension, 0.64f }, { &R::mainEnsembleCore, 6 }, { &R::shapeWood, 0.72f }, { &R::shapeGlass, 0.16f }, { &R::shapeMetal, 0.12f }, { &R::shapeCrystal, 0.14f }, { &R::shapeShimmer, 0.18f }, { &R::lfo1Rate, 0.06f }, { &R::lfo1Depth, 0.14f }, { &R::lfo1Smooth, 0.58f }, { &R::rnd1Rate, 0.045f }, { &R::rnd1Depth, 0.16f }, { &R::rnd1Smooth, 0.86f }, { &R::dimension, on }, { &R::dimensionAmount, 0.32f }, { &R::dimensionMix, 0.14f } }, { { 1, lfo1, "gestureMotion", 0.035f }, { 2, random1, "ensembleToneVariation", 0.03f } } },
};

// Builds one record from a row. Each step can overwrite what an earlier one wrote, so reordering
// the calls changes the resulting presets.
PresetRecord buildFactoryPreset (const FactoryPreset& entry)
{
    // Fields that no later step touches keep their base values.
    auto preset = makeBasePreset();
    preset.name = entry.name;
    preset.category = entry.category;
    // Family, then articulation, then space: where two of these set the same field, the later one
    // wins.
    applyTimbreFamily (preset, entry.family);
    applyArticulation (preset, entry.articulation);
    applySpace (preset, entry.space);
    // Runs after applySpace, so a row can override the reverb chosen by its space. For example,
    // "Glass Ascension" takes space 3 and then sets reverbMix to 0.24.
    writeSettings (preset, entry.settings);

    // Each routing also switches its source on. For example, "Veyra Canticle" writes slot 1 from
    // motionEnv1 to "gestureBowPressure" at 0.045, which turns motionEnv1 on.
    for (const auto& routing : entry.routings)
        setFactoryMatrixSlot (preset, routing.slot, routing.source, routing.target, routing.amount);

    // Runs last, after the row's own routings have been written.
    addDefaultMidiRoutings (preset);
    return preset;
}
} // namespace

// Rebuilds the whole list from the table each time it is called.
void VessaneTirelAudioProcessor::buildFactoryPresets()
{
    // Dropping the previous list first means a second call replaces the presets rather than
    // appending duplicates.
    factoryPresets.clear();
    // One entry per table row (32 rows), so the push_back calls below never reallocate.
    factoryPresets.reserve (std::size (factoryBank));

    // The loop keeps table order, so the preset at index n comes from row n + 1, matching the
    // bank's combined index.
    for (const auto& entry : factoryBank)
        factoryPresets.push_back (buildFactoryPreset (entry));
}
