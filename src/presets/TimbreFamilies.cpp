/*
 * Writes factory preset values into a PresetRecord from two tables: a timbre-family table and an
 * articulation table. In the family table each row names a record member and each column is a
 * family. applyTimbreFamily finds the column for a family number and writes every non-empty cell
 * in that column. applyArticulation finds the first entry with a matching number, sets
 * mainGesture, hands its absolute settings to writeSettings and then runs its relative changes.
 * Those changes read whatever the record holds at that moment, so the result depends on applying
 * the family first. A family or articulation number that is not listed leaves the record
 * untouched.
 */
#include "presets/FactoryRecipe.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>

namespace
{
using R = PresetRecord;
constexpr std::nullopt_t keep = std::nullopt;  // the family does not write this field

// The families that exist, in column order; there is no family 6.
constexpr int familyNumbers[] = { 0, 1, 2, 3, 4, 5, 7, 8 };
// The count comes from familyNumbers, so every row's values array has exactly one cell per listed
// family. A row initialiser with fewer cells leaves the missing trailing cells value-initialised
// to empty, which means keep.
constexpr size_t numFamilies = std::size (familyNumbers);

// Cell i of a row belongs to familyNumbers[i], not to family i. For example, family 7 is read from
// values[6] and family 8 from values[7].
struct FamilyRow
{
    // The row is built from a pointer to a PresetRecord member and written only through its set
    // call in applyTimbreFamily.
    PresetMember field;
    // Every cell is a float, so whole-number entries are stored and passed to set as floats. This
    // includes the ensemble-core counts of 0, 2 and 3 and the cutoffs in Hz.
    std::array<std::optional<float>, numFamilies> values;  // families 0, 1, 2, 3, 4, 5, 7, 8
};

// Families 0..3 are solo bodies darkening from 0 to 3, families 4, 5 and 7 sections, family 8 the
// grand section. filter1Cutoff in Hz.
const FamilyRow familyRows[] = {
    //                                   0       1       2       3       4       5       7       8
    { &R::mainDensity,                { 0.24f,  0.28f,  0.3f,   0.34f,  0.68f,  0.7f,   0.78f,  0.84f } },
    { &R::mainSpread,                 { 0.18f,  0.16f,  0.15f,  0.13f,  0.68f,  0.62f,  0.48f,  0.76f } },
    { &R::mainTension,                { 0.5f,   0.44f,  0.4f,   0.34f,  0.48f,  0.44f,  0.34f,  0.44f } },
    { &R::mainBrightness,             { 0.7f,   0.53f,  0.42f,  0.27f,  0.66f,  0.52f,  0.27f,  0.54f } },
    { &R::mainAir,                    { 0.5f,   0.34f,  0.24f,  0.13f,  0.46f,  0.34f,  0.14f,  0.38f } },
    { &R::mainEnsembleCore,           { 0,      0,      0,      0,      2,      2,      2,      3 } },
    { &R::ensembleSectionSize,        { 0.12f,  0.14f,  0.16f,  0.18f,  0.72f,  0.76f,  0.88f,  0.9f } },
    { &R::ensembleLowSection,         { 0.16f,  0.42f,  0.84f,  1.0f,   0.18f,  0.4f,   1.0f,   0.74f } },
    { &R::ensembleMidSection,         { 0.54f,  0.92f,  0.82f,  0.54f,  0.62f,  0.94f,  0.56f,  0.86f } },
    { &R::ensembleHighSection,        { 0.96f,  0.48f,  0.24f,  0.1f,   0.96f,  0.46f,  0.1f,   0.7f } },
    { &R::ensembleRegisterSpread,     { 0.2f,   0.22f,  0.2f,   0.18f,  0.48f,  0.44f,  0.36f,  0.58f } },
    { &R::ensembleOctaveDistribution, { 0.06f,  -0.01f, -0.06f, -0.18f, 0.06f,  keep,   -0.16f, keep } },
    { &R::ensembleTimingDivergence,   { keep,   keep,   keep,   keep,   0.1f,   0.11f,  0.1f,   0.14f } },
    { &R::ensembleBowVariation,       { keep,   keep,   keep,   keep,   0.14f,  0.15f,  0.14f,  0.17f } },
    { &R::ensembleToneVariation,      { keep,   keep,   keep,   keep,   0.11f,  0.13f,  0.12f,  0.15f } },
    { &R::ensemblePhaseDivergence,    { keep,   keep,   keep,   keep,   0.78f,  0.76f,  0.66f,  0.82f } },
    { &R::ensembleResonanceVariation, { keep,   keep,   keep,   keep,   0.08f,  0.1f,   0.14f,  0.12f } },
    { &R::ensembleControlledDetune,   { 0.06f,  0.05f,  0.05f,  0.04f,  0.3f,   0.28f,  0.22f,  0.32f } },
    { &R::ensembleSectionWidth,       { 0.12f,  0.11f,  0.1f,   0.09f,  0.74f,  0.68f,  0.48f,  0.82f } },
    { &R::ensemblePlayerSpread,       { 0.12f,  0.1f,   0.1f,   0.08f,  0.72f,  0.66f,  0.46f,  0.8f } },
    { &R::ensembleCenterWeight,       { 0.78f,  0.8f,   0.82f,  0.86f,  0.04f,  0.08f,  0.22f,  0.08f } },
    { &R::ensembleNearFarBalance,     { keep,   keep,   keep,   keep,   keep,   keep,   keep,   0.54f } },
    { &R::ensembleStereoDepth,        { 0.1f,   0.09f,  0.08f,  0.06f,  0.48f,  0.42f,  0.28f,  0.58f } },
    { &R::ensembleSeatRandomness,     { keep,   keep,   keep,   keep,   0.1f,   0.12f,  0.08f,  0.14f } },
    { &R::ensembleCohesion,           { 0.98f,  0.98f,  0.98f,  0.99f,  0.78f,  0.76f,  0.8f,   0.72f } },
    { &R::ensembleLayer1Mix,          { 0.8f,   0.88f,  0.96f,  1.0f,   0.8f,   0.88f,  1.0f,   0.9f } },
    { &R::ensembleLayer2Mix,          { 0.46f,  0.52f,  0.54f,  0.5f,   0.52f,  0.54f,  0.5f,   0.56f } },
    { &R::ensembleLayer3Mix,          { 0.3f,   0.2f,   0.16f,  0.1f,   0.3f,   0.2f,   0.1f,   0.22f } },
    { &R::ensembleSectionMotion,      { keep,   keep,   keep,   keep,   0.22f,  0.2f,   0.14f,  0.24f } },
    { &R::ensembleSectionWeight,      { 0.42f,  0.58f,  0.76f,  0.92f,  0.46f,  0.62f,  0.94f,  0.68f } },
    { &R::shapeFundamental,           { 0.46f,  0.6f,   0.76f,  0.92f,  0.48f,  0.62f,  0.94f,  0.66f } },
    { &R::shapeEvenHarmonics,         { 0.6f,   0.68f,  0.72f,  0.74f,  0.62f,  0.7f,   0.76f,  0.68f } },
    { &R::shapeOddHarmonics,          { 0.68f,  0.5f,   0.44f,  0.34f,  0.66f,  0.5f,   0.34f,  0.52f } },
    { &R::shapeSpectralTilt,          { 0.64f,  0.48f,  0.38f,  0.28f,  0.62f,  0.48f,  0.28f,  0.5f } },
    { &R::shapeHarmonicFocus,         { 0.66f,  0.6f,   0.56f,  0.52f,  keep,   keep,   keep,   keep } },
    { &R::shapeLowBody,               { 0.26f,  0.46f,  0.92f,  1.0f,   0.24f,  0.44f,  1.0f,   0.76f } },
    { &R::shapeMidBody,               { 0.58f,  0.94f,  0.8f,   0.6f,   0.62f,  0.94f,  0.62f,  0.86f } },
    { &R::shapeHighBody,              { 0.9f,   0.48f,  0.24f,  0.12f,  0.92f,  0.46f,  0.1f,   0.68f } },
    { &R::shapeBodyWeight,            { 0.44f,  0.66f,  0.82f,  0.96f,  0.48f,  0.68f,  0.98f,  0.72f } },
    { &R::shapeCavity,                { 0.16f,  0.34f,  0.5f,   0.68f,  0.18f,  0.34f,  0.7f,   0.4f } },
    { &R::shapeBodyDensity,           { 0.42f,  0.64f,  0.76f,  0.88f,  0.46f,  0.66f,  0.9f,   0.7f } },
    { &R::shapeWood,                  { 0.62f,  0.8f,   0.88f,  0.96f,  0.66f,  0.82f,  0.98f,  0.82f } },
    { &R::shapeEdge,                  { 0.62f,  0.46f,  0.38f,  0.3f,   0.6f,   0.46f,  0.3f,   0.5f } },
    { &R::shapeAirLayer,              { 0.62f,  0.38f,  0.28f,  0.18f,  0.58f,  0.38f,  0.18f,  0.42f } },
    { &R::shapeDamping,               { 0.42f,  0.56f,  0.64f,  0.72f,  0.44f,  0.56f,  0.72f,  0.56f } },
    { &R::filter1Cutoff,              { 13200,  9000,   6500,   4200,   12500,  8800,   4100,   9000 } },
    { &R::filter1Resonance,           { 0.08f,  0.09f,  0.1f,   0.11f,  keep,   keep,   keep,   keep } },
    { &R::filter1KeyTrack,            { 0.42f,  0.34f,  0.26f,  0.2f,   0.4f,   0.34f,  0.18f,  0.3f } },
    { &R::filterAirDamping,           { 0.1f,   0.22f,  0.34f,  0.46f,  keep,   keep,   keep,   keep } },
    { &R::filterLowFocus,             { -0.2f,  0.06f,  0.3f,   0.62f,  keep,   keep,   0.68f,  0.16f } },
    { &R::filterHarmonicTracking,     { 0.34f,  0.24f,  0.16f,  0.1f,   keep,   keep,   keep,   keep } },
};

// A change relative to the value the record holds after the family.
struct RelativeChange
{
    // raise and lower add or subtract amount and then clamp the result to 0..1. times multiplies
    // by amount and caps the result at atMost, with no lower bound and no 0..1 clamp, which is why
    // it is used for filter1Cutoff in Hz.
    enum Kind { raise, lower, times };

    Kind kind;
    // Only float members can be targeted, and applyChange reads and writes the member directly
    // through this pointer.
    float PresetRecord::*field;
    float amount;
    // The default, the largest float, makes the cap inert. For example, articulation 5 multiplies
    // family 2's cutoff of 6500 Hz by 1.22 to get 7930 Hz, well under its 18000 Hz cap.
    float atMost = std::numeric_limits<float>::max();  // times only
};

// These builders fill RelativeChange for the articulation table. raise and lower leave atMost at
// its default, and applyChange never reads it for those kinds.
constexpr RelativeChange raise (float PresetRecord::*field, float by) { return { RelativeChange::raise, field, by }; }
constexpr RelativeChange lower (float PresetRecord::*field, float by) { return { RelativeChange::lower, field, by }; }
// When no cap is given, as in articulation 11's halving of chorusMix, the min in applyChange can
// never take effect.
constexpr RelativeChange times (float PresetRecord::*field, float factor, float atMost = std::numeric_limits<float>::max())
{
    return { RelativeChange::times, field, factor, atMost };
}

// One articulation: the number applyArticulation matches on, the value given to mainGesture, the
// absolute settings, and the relative changes applied after them.
struct Articulation
{
    // Numbers are not contiguous: the table has 0, 1, 2 and 5 to 13, so 3 and 4 have no entry. If
    // a number appeared twice, only the first entry with that number could ever be used.
    int number;
    float gesture;  // mainGesture, a GESTURE state s as s/6
    // These settings are passed to writeSettings before any relative change of the same entry
    // runs.
    std::vector<PresetSetting> written;
    // The changes run in list order after the written settings, so each one acts on the value left
    // by the family and by this entry's written settings. An empty list means the entry only
    // writes settings.
    std::vector<RelativeChange> changes;
};

// The gesture values follow the s/6 rule on the gesture field: 0 is state 0, 1/6 is state 1, 2/3
// is state 4, 5/6 is state 5 and 1.0 is state 6. This file applies no limit to the written values,
// for example articulation 13's mainRelease of 1.36.
const Articulation articulations[] = {
    { 0, 0.0f,
      { { &R::mainDynamics, 0.6f }, { &R::mainAttack, 0.24f }, { &R::mainRelease, 0.62f }, { &R::gestureBowPressure, 0.3f },
        { &R::gestureBowSpeed, 0.38f }, { &R::gestureRosin, 0.32f }, { &R::gestureFriction, 0.16f }, { &R::gestureBowNoise, 0.04f },
        { &R::gestureAttackTransient, 0.12f }, { &R::gestureBloomTime, 0.54f }, { &R::gestureHumanize, 0.05f },
        { &R::envAmpDecay, 0.02f }, { &R::envAmpSustain, 0.98f } },
      {} },
    { 1, 1.0f / 6.0f,
      { { &R::mainDynamics, 0.74f }, { &R::mainAttack, 0.2f }, { &R::mainRelease, 0.76f }, { &R::gestureBowPressure, 0.44f },
        { &R::gestureBowSpeed, 0.36f }, { &R::gestureRosin, 0.5f }, { &R::gestureFriction, 0.28f }, { &R::gestureBowNoise, 0.1f },
        { &R::gestureAttackTransient, 0.2f }, { &R::gestureBloomTime, 0.62f }, { &R::gestureHumanize, 0.1f },
        { &R::gestureVelocity, 0.76f }, { &R::envGestureAttack, 0.04f }, { &R::envGestureDecay, 0.34f },
        { &R::envGestureSustain, 0.82f }, { &R::envGestureRelease, 0.48f }, { &R::envGestureAmount, 0.14f },
        { &R::envBodyAttack, 0.2f }, { &R::envBodyDecay, 0.42f }, { &R::envBodySustain, 0.86f }, { &R::envBodyRelease, 0.66f },
        { &R::envBodyAmount, 0.08f } },
      {} },
    { 2, 1.0f / 6.0f,
      { { &R::mainDynamics, 0.66f }, { &R::mainAttack, 0.14f }, { &R::mainRelease, 0.56f }, { &R::gestureBowPressure, 0.52f },
        { &R::gestureBowSpeed, 0.52f }, { &R::gestureRosin, 0.58f }, { &R::gestureFriction, 0.32f }, { &R::gestureBowNoise, 0.14f },
        { &R::gestureAttackTransient, 0.26f }, { &R::gestureBloomTime, 0.48f }, { &R::gestureHarmonicExcitation, 0.56f },
        { &R::gestureEdge, 0.56f } },
      {} },
    { 5, 1.0f / 6.0f,
      { { &R::mainDynamics, 0.64f }, { &R::mainAttack, 0.12f }, { &R::mainRelease, 0.5f }, { &R::gestureBowPressure, 0.5f },
        { &R::gestureBowSpeed, 0.58f }, { &R::gestureContactPosition, 0.86f }, { &R::gestureRosin, 0.64f },
        { &R::gestureFriction, 0.4f }, { &R::gestureBowNoise, 0.18f }, { &R::gestureHarmonicExcitation, 0.76f },
        { &R::gestureEdge, 0.8f }, { &R::gestureDamping, 0.32f } },
      { raise (&R::mainBrightness, 0.18f), raise (&R::mainAir, 0.14f), raise (&R::mainTension, 0.14f),
        raise (&R::shapeOddHarmonics, 0.2f), raise (&R::shapeSpectralTilt, 0.18f), raise (&R::shapeEdge, 0.22f),
        raise (&R::shapeMetal, 0.08f), lower (&R::shapeEvenHarmonics, 0.08f), lower (&R::shapeDamping, 0.16f),
        lower (&R::filterAirDamping, 0.1f), times (&R::filter1Cutoff, 1.22f, 18000.0f) } },
    { 6, 5.0f / 6.0f,
      { { &R::mainDynamics, 0.72f }, { &R::mainAttack, 0.01f }, { &R::mainRelease, 0.18f }, { &R::gestureBowPressure, 0.38f },
        { &R::gestureBowSpeed, 0.72f }, { &R::gestureAttackTransient, 0.9f }, { &R::gestureBloomTime, 0.1f },
        { &R::gestureEdge, 0.72f }, { &R::gestureBodySend, 0.68f }, { &R::gestureDamping, 0.66f },
        { &R::gestureRetrigger, 0.88f }, { &R::envAmpDecay, 0.34f }, { &R::envAmpSustain, 0.06f }, { &R::envAmpCurve, 0.34f } },
      {} },
    { 7, 0.0f,
      { { &R::mainDynamics, 0.54f }, { &R::mainAttack, 0.16f }, { &R::mainRelease, 0.66f }, { &R::gestureBowPressure, 0.22f },
        { &R::gestureBowSpeed, 0.46f }, { &R::gestureContactPosition, 0.74f }, { &R::gestureRosin, 0.34f },
        { &R::gestureFriction, 0.16f }, { &R::gestureBowNoise, 0.04f }, { &R::gestureHarmonicExcitation, 0.82f },
        { &R::gestureEdge, 0.66f }, { &R::shapeGlass, 0.1f }, { &R::shapeCrystal, 0.08f }, { &R::shapeShimmer, 0.12f } },
      { raise (&R::mainBrightness, 0.22f), raise (&R::mainAir, 0.24f), raise (&R::shapeEvenHarmonics, 0.14f),
        raise (&R::shapeOddHarmonics, 0.18f), raise (&R::shapeSpectralTilt, 0.24f), raise (&R::shapeAirLayer, 0.18f),
        lower (&R::shapeFundamental, 0.24f), lower (&R::shapeBodyWeight, 0.2f), lower (&R::shapeWood, 0.24f),
        times (&R::filter1Cutoff, 1.28f, 19000.0f) } },
    { 8, 2.0f / 3.0f,
      { { &R::mainDynamics, 0.66f }, { &R::mainAttack, 0.54f }, { &R::mainRelease, 0.9f }, { &R::gestureBowPressure, 0.36f },
        { &R::gestureBowSpeed, 0.42f }, { &R::gestureAttackTransient, 0.08f }, { &R::gestureBloomTime, 0.84f },
        { &R::gestureSwellDepth, 0.74f }, { &R::envBodyAttack, 0.46f }, { &R::envBodyDecay, 0.56f },
        { &R::envBodySustain, 0.88f }, { &R::envBodyRelease, 0.84f }, { &R::envBodyAmount, 0.18f },
        { &R::envSpectralAttack, 0.36f }, { &R::envSpectralDecay, 0.48f }, { &R::envSpectralSustain, 0.84f },
        { &R::envSpectralRelease, 0.72f }, { &R::envSpectralAmount, 0.14f } },
      {} },
    { 9, 5.0f / 6.0f,
      { { &R::mainDynamics, 0.82f }, { &R::mainAttack, 0.02f }, { &R::mainRelease, 0.3f }, { &R::gestureBowPressure, 0.7f },
        { &R::gestureBowSpeed, 0.64f }, { &R::gestureRosin, 0.66f }, { &R::gestureFriction, 0.38f },
        { &R::gestureAttackTransient, 1.0f }, { &R::gestureBloomTime, 0.16f }, { &R::gestureEdge, 0.8f },
        { &R::gestureBodySend, 0.76f }, { &R::gestureDamping, 0.52f }, { &R::gestureRetrigger, 0.9f },
        { &R::envAmpDecay, 0.18f }, { &R::envAmpSustain, 0.48f } },
      { raise (&R::mainTension, 0.16f), raise (&R::shapeDrive, 0.08f) } },
    { 10, 5.0f / 6.0f,
      { { &R::mainDynamics, 0.7f }, { &R::mainAttack, 0.004f }, { &R::mainRelease, 0.22f }, { &R::gestureBowPressure, 0.18f },
        { &R::gestureBowSpeed, 0.7f }, { &R::gestureContactPosition, 0.62f }, { &R::gestureRosin, 0.1f },
        { &R::gestureFriction, 0.08f }, { &R::gestureBowNoise, 0.0f }, { &R::gestureAttackTransient, 1.0f },
        { &R::gestureBloomTime, 0.05f }, { &R::gestureEdge, 0.78f }, { &R::gestureBodySend, 0.86f },
        { &R::gestureDamping, 0.74f }, { &R::gestureRetrigger, 0.94f }, { &R::shapeWood, 0.96f }, { &R::shapeDamping, 0.72f },
        { &R::envAmpDecay, 0.46f }, { &R::envAmpSustain, 0.02f } },
      { raise (&R::shapeFundamental, 0.1f), raise (&R::shapeEvenHarmonics, 0.08f), raise (&R::shapeOddHarmonics, 0.12f),
        raise (&R::shapeCavity, 0.16f), raise (&R::shapeBodyDensity, 0.12f) } },
    { 11, 5.0f / 6.0f,
      { { &R::mainDynamics, 0.74f }, { &R::mainAttack, 0.002f }, { &R::mainRelease, 0.26f }, { &R::gestureBowPressure, 0.08f },
        { &R::gestureBowSpeed, 0.74f }, { &R::gestureContactPosition, 0.54f }, { &R::gestureRosin, 0.0f },
        { &R::gestureFriction, 0.06f }, { &R::gestureBowNoise, 0.0f }, { &R::gestureAttackTransient, 1.0f },
        { &R::gestureBloomTime, 0.06f }, { &R::gestureEdge, 0.64f }, { &R::gestureBodySend, 0.94f },
        { &R::gestureDamping, 0.68f }, { &R::gestureRetrigger, 0.96f }, { &R::shapeDamping, 0.66f },
        { &R::envAmpDecay, 0.62f }, { &R::envAmpSustain, 0.01f }, { &R::envAmpCurve, 0.3f } },
      { raise (&R::shapeCavity, 0.2f), raise (&R::shapeWood, 0.12f), times (&R::chorusMix, 0.5f) } },
    { 12, 1.0f,
      { { &R::mainDynamics, 0.68f }, { &R::mainAttack, 0.13f }, { &R::mainRelease, 0.66f }, { &R::gestureBowPressure, 0.48f },
        { &R::gestureBowSpeed, 0.56f }, { &R::gestureRosin, 0.52f }, { &R::gestureFriction, 0.3f }, { &R::gestureBowNoise, 0.12f },
        { &R::gestureAttackTransient, 0.44f }, { &R::gestureBloomTime, 0.52f }, { &R::gestureTremoloDepth, 0.58f },
        { &R::gestureHarmonicExcitation, 0.66f }, { &R::gestureEdge, 0.64f } },
      {} },
    { 13, 0.0f,
      { { &R::mainDynamics, 0.54f }, { &R::mainAttack, 0.56f }, { &R::mainRelease, 1.36f }, { &R::gestureBowPressure, 0.28f },
        { &R::gestureBowSpeed, 0.3f }, { &R::gestureRosin, 0.34f }, { &R::gestureFriction, 0.16f }, { &R::gestureBowNoise, 0.06f },
        { &R::gestureAttackTransient, 0.04f }, { &R::gestureBloomTime, 0.92f }, { &R::gestureSwellDepth, 0.42f } },
      { raise (&R::ensembleSectionMotion, 0.34f) } },
};

// Applies one relative change in place on the preset, reading and writing the same member through
// the stored pointer.
void applyChange (PresetRecord& preset, const RelativeChange& change)
{
    auto& value = preset.*change.field;

    switch (change.kind)
    {
        // Example: articulation 5 raises mainBrightness by 0.18, so family 0's 0.7 becomes 0.88. A
        // starting value of 0.9 would clamp at 1.
        case RelativeChange::raise: value = juce::jlimit (0.0f, 1.0f, value + change.amount); break;
        // Example: articulation 7 lowers shapeWood by 0.24, so family 3's 0.96 becomes 0.72. Any
        // result below 0 is held at 0.
        case RelativeChange::lower: value = juce::jlimit (0.0f, 1.0f, value - change.amount); break;
        // Example: articulation 7 on family 0's cutoff gives 13200 × 1.28 = 16896 Hz, under its
        // 19000 cap. Any starting cutoff above 19000 / 1.28 ≈ 14844 Hz would be held at 19000.
        // Because there is no lower clamp, a factor under 1 simply shrinks the value.
        case RelativeChange::times: value = std::min (value * change.amount, change.atMost); break;
    }
}
} // namespace

// Finds the family's column by searching familyNumbers instead of indexing by the family number,
// because the numbers skip 6.
void applyTimbreFamily (PresetRecord& preset, int family)
{
    const auto* column = std::find (std::begin (familyNumbers), std::end (familyNumbers), family);

    // Family 6, negative numbers and anything above 8 are not found, and the record is returned
    // unchanged.
    if (column == std::end (familyNumbers))
        return;

    // The column index is the position found in familyNumbers. For example, family 7 gives
    // position 6.
    const auto index = static_cast<size_t> (column - std::begin (familyNumbers));

    // Rows are written in table order. An empty cell leaves that field as it was, so family 4 sets
    // no filter1Resonance and the previous value stays in place.
    for (const auto& row : familyRows)
        if (const auto& value = row.values[index])
            row.field.set (preset, *value);
}

// Scans the table linearly for the articulation number. A number with no entry, such as 3 or 4,
// changes nothing, including mainGesture.
void applyArticulation (PresetRecord& preset, int articulation)
{
    for (const auto& entry : articulations)
    {
        if (entry.number != articulation)
            continue;

        // mainGesture is not part of the written list; it is set here from the entry's own gesture
        // value.
        preset.mainGesture = entry.gesture;
        writeSettings (preset, entry.written);

        // The changes run last so that raises, lowers and multiplications apply to the values the
        // family and the written settings left behind.
        for (const auto& change : entry.changes)
            applyChange (preset, change);

        // Stopping at the first match means a later entry with the same number would never apply.
        return;
    }
}
