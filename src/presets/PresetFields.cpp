/*
 * Holds the table that ties each single-value record field to its parameter ID, its preset-file
 * key, its section and the way EVOLVE moves it. It also holds the accessors that read and write a
 * field through a PresetMember without knowing its type. applyPreset and capturePreset walk this
 * table, so adding a record field that has a parameter means adding a row here. A separate list
 * maps modulation source numbers to the record's on/off switch for each source. presetFieldsBegin
 * and presetFieldsEnd expose the table, and findPresetField searches it.
 */
#include "presets/PresetFields.h"

#include <cmath>

namespace
{
using R = PresetRecord;
// Short names for the three sections, used in the fourth column of every row. applyPreset writes
// the voice rows first, then the matrix, then the older rows, then the effects rows, so a row's
// section decides when its parameter is written relative to the matrix. In the table all voice
// rows come first, then the effects rows, with the older rows last. Within one section, rows are
// written in the order they appear.
constexpr auto voice = PresetSection::voice;
constexpr auto effects = PresetSection::effects;
constexpr auto older = PresetSection::older;

// parameter ID, preset-file key, record member, section, how EVOLVE moves it
constexpr PresetField fieldRows[] = {
    { "mainGesture", "mainGesture", &R::mainGesture, voice, unit (0.1f) },
    { "mainField", "mainField", &R::mainField, voice, unit (0.1f) },
    { "mainDynamics", "mainDynamics", &R::mainDynamics, voice, unit (0.08f) },
    { "mainDensity", "mainDensity", &R::mainDensity, voice, unit (0.1f) },
    { "mainSpread", "mainSpread", &R::mainSpread, voice, unit (0.08f) },
    { "mainTension", "mainTension", &R::mainTension, voice, unit (0.08f) },
    { "mainBrightness", "mainBrightness", &R::mainBrightness, voice, unit (0.1f) },
    { "mainAir", "mainAir", &R::mainAir, voice, unit (0.08f) },
    { "mainAttack", "mainAttack", &R::mainAttack, voice, unit (0.06f) },
    { "mainRelease", "mainRelease", &R::mainRelease, voice, within (0.08f, 0.0f, 1.5f) },
    { "mainEnsembleCore", "mainEnsembleCore", &R::mainEnsembleCore, voice, fixed },
    { "ensembleSectionSize", "ensembleSectionSize", &R::ensembleSectionSize, voice, unit (0.07f) },
    { "ensembleLowSection", "ensembleLowSection", &R::ensembleLowSection, voice, unit (0.06f) },
    { "ensembleMidSection", "ensembleMidSection", &R::ensembleMidSection, voice, unit (0.06f) },
    { "ensembleHighSection", "ensembleHighSection", &R::ensembleHighSection, voice, unit (0.06f) },
    { "ensembleRegisterSpread", "ensembleRegisterSpread", &R::ensembleRegisterSpread, voice, unit (0.06f) },
    { "ensembleOctaveDistribution", "ensembleOctaveDistribution", &R::ensembleOctaveDistribution, voice, bipolar (0.08f) },
    { "ensembleTimingDivergence", "ensembleTimingDivergence", &R::ensembleTimingDivergence, voice, unit (0.05f) },
    { "ensembleBowVariation", "ensembleBowVariation", &R::ensembleBowVariation, voice, unit (0.05f) },
    { "ensembleToneVariation", "ensembleToneVariation", &R::ensembleToneVariation, voice, unit (0.05f) },
    { "ensemblePhaseDivergence", "ensemblePhaseDivergence", &R::ensemblePhaseDivergence, voice, unit (0.06f) },
    { "ensembleResonanceVariation", "ensembleResonanceVariation", &R::ensembleResonanceVariation, voice, unit (0.04f) },
    { "ensembleControlledDetune", "ensembleControlledDetune", &R::ensembleControlledDetune, voice, unit (0.05f) },
    { "ensembleSectionWidth", "ensembleSectionWidth", &R::ensembleSectionWidth, voice, unit (0.06f) },
    { "ensemblePlayerSpread", "ensemblePlayerSpread", &R::ensemblePlayerSpread, voice, unit (0.06f) },
    { "ensembleCenterWeight", "ensembleCenterWeight", &R::ensembleCenterWeight, voice, unit (0.05f) },
    { "ensembleNearFarBalance", "ensembleNearFarBalance", &R::ensembleNearFarBalance, voice, unit (0.04f) },
    { "ensembleStereoDepth", "ensembleStereoDepth", &R::ensembleStereoDepth, voice, unit (0.05f) },
    { "ensembleSeatRandomness", "ensembleSeatRandomness", &R::ensembleSeatRandomness, voice, unit (0.04f) },
    { "ensembleCohesion", "ensembleCohesion", &R::ensembleCohesion, voice, unit (0.05f) },
    { "ensembleLayer1Mix", "ensembleLayer1Mix", &R::ensembleLayer1Mix, voice, unit (0.04f) },
    { "ensembleLayer2Mix", "ensembleLayer2Mix", &R::ensembleLayer2Mix, voice, unit (0.05f) },
    { "ensembleLayer3Mix", "ensembleLayer3Mix", &R::ensembleLayer3Mix, voice, unit (0.04f) },
    { "ensembleSectionMotion", "ensembleSectionMotion", &R::ensembleSectionMotion, voice, unit (0.05f) },
    { "ensembleSectionWeight", "ensembleSectionWeight", &R::ensembleSectionWeight, voice, unit (0.05f) },
    { "gestureBowPressure", "gestureBowPressure", &R::gestureBowPressure, voice, unit (0.045f) },
    { "gestureBowSpeed", "gestureBowSpeed", &R::gestureBowSpeed, voice, unit (0.045f) },
    { "gestureContactPosition", "gestureContactPosition", &R::gestureContactPosition, voice, unit (0.045f) },
    { "gestureRosin", "gestureRosin", &R::gestureRosin, voice, unit (0.045f) },
    { "gestureFriction", "gestureFriction", &R::gestureFriction, voice, unit (0.045f) },
    { "gestureBowNoise", "gestureBowNoise", &R::gestureBowNoise, voice, within (0.015f, 0.0f, 0.14f) },
    { "gestureAttackTransient", "gestureAttackTransient", &R::gestureAttackTransient, voice, unit (0.045f) },
    { "gestureBloomTime", "gestureBloomTime", &R::gestureBloomTime, voice, unit (0.045f) },
    { "gestureSwellDepth", "gestureSwellDepth", &R::gestureSwellDepth, voice, unit (0.035f) },
    { "gestureTremoloRate", "gestureTremoloRate", &R::gestureTremoloRate, voice, unit (0.045f) },
    { "gestureTremoloDepth", "gestureTremoloDepth", &R::gestureTremoloDepth, voice, unit (0.045f) },
    { "gesturePulseShape", "gesturePulseShape", &R::gesturePulseShape, voice, unit (0.045f) },
    { "gestureScrape", "gestureScrape", &R::gestureScrape, voice, unit (0.035f) },
    { "gestureHarmonicExcitation", "gestureHarmonicExcitation", &R::gestureHarmonicExcitation, voice, unit (0.045f) },
    { "gestureEdge", "gestureEdge", &R::gestureEdge, voice, unit (0.045f) },
    { "gestureGrain", "gestureGrain", &R::gestureGrain, voice, unit (0.035f) },
    { "gestureBodySend", "gestureBodySend", &R::gestureBodySend, voice, unit (0.045f) },
    { "gestureDamping", "gestureDamping", &R::gestureDamping, voice, unit (0.045f) },
    { "gestureRetrigger", "gestureRetrigger", &R::gestureRetrigger, voice, unit (0.045f) },
    { "gestureHumanize", "gestureHumanize", &R::gestureHumanize, voice, unit (0.035f) },
    { "gestureWeight", "gestureWeight", &R::gestureWeight, voice, unit (0.045f) },
    { "gestureWidth", "gestureWidth", &R::gestureWidth, voice, unit (0.045f) },
    { "gestureMotion", "gestureMotion", &R::gestureMotion, voice, unit (0.045f) },
    { "gestureVelocity", "gestureVelocity", &R::gestureVelocity, voice, unit (0.045f) },
    { "shapeFundamental", "shapeFundamental", &R::shapeFundamental, voice, unit (0.045f) },
    { "shapeEvenHarmonics", "shapeEvenHarmonics", &R::shapeEvenHarmonics, voice, unit (0.05f) },
    { "shapeOddHarmonics", "shapeOddHarmonics", &R::shapeOddHarmonics, voice, unit (0.05f) },
    { "shapeSpectralTilt", "shapeSpectralTilt", &R::shapeSpectralTilt, voice, unit (0.045f) },
    { "shapeInharmonicity", "shapeInharmonicity", &R::shapeInharmonicity, voice, unit (0.025f) },
    { "shapeHarmonicFocus", "shapeHarmonicFocus", &R::shapeHarmonicFocus, voice, unit (0.05f) },
    { "shapeLowBody", "shapeLowBody", &R::shapeLowBody, voice, unit (0.045f) },
    { "shapeMidBody", "shapeMidBody", &R::shapeMidBody, voice, unit (0.045f) },
    { "shapeHighBody", "shapeHighBody", &R::shapeHighBody, voice, unit (0.045f) },
    { "shapeBodyWeight", "shapeBodyWeight", &R::shapeBodyWeight, voice, unit (0.04f) },
    { "shapeCavity", "shapeCavity", &R::shapeCavity, voice, unit (0.035f) },
    { "shapeBodyDensity", "shapeBodyDensity", &R::shapeBodyDensity, voice, unit (0.04f) },
    { "shapeWood", "shapeWood", &R::shapeWood, voice, unit (0.03f) },
    { "shapeGlass", "shapeGlass", &R::shapeGlass, voice, unit (0.03f) },
    { "shapeMetal", "shapeMetal", &R::shapeMetal, voice, unit (0.028f) },
    { "shapeCrystal", "shapeCrystal", &R::shapeCrystal, voice, unit (0.028f) },
    { "shapeGrain", "shapeGrain", &R::shapeGrain, voice, unit (0.025f) },
    { "shapeEdge", "shapeEdge", &R::shapeEdge, voice, unit (0.04f) },
    { "shapeAirLayer", "shapeAirLayer", &R::shapeAirLayer, voice, unit (0.04f) },
    { "shapeShimmer", "shapeShimmer", &R::shapeShimmer, voice, unit (0.025f) },
    { "shapeBreath", "shapeBreath", &R::shapeBreath, voice, within (0.012f, 0.0f, 0.14f) },
    { "shapeFrost", "shapeFrost", &R::shapeFrost, voice, unit (0.022f) },
    { "shapeDamping", "shapeDamping", &R::shapeDamping, voice, unit (0.04f) },
    { "shapeDrive", "shapeDrive", &R::shapeDrive, voice, unit (0.022f) },
    { "envAmpDecay", "envAmpDecay", &R::envAmpDecay, voice, unit (0.035f) },
    { "envAmpSustain", "envAmpSustain", &R::envAmpSustain, voice, unit (0.035f) },
    { "envAmpCurve", "envAmpCurve", &R::envAmpCurve, voice, unit (0.03f) },
    { "envAmpVelocity", "envAmpVelocity", &R::envAmpVelocity, voice, unit (0.03f) },
    { "envGestureAttack", "envGestureAttack", &R::envGestureAttack, voice, unit (0.03f) },
    { "envGestureDecay", "envGestureDecay", &R::envGestureDecay, voice, unit (0.035f) },
    { "envGestureSustain", "envGestureSustain", &R::envGestureSustain, voice, unit (0.035f) },
    { "envGestureRelease", "envGestureRelease", &R::envGestureRelease, voice, within (0.035f, 0.0f, 1.5f) },
    { "envGestureAmount", "envGestureAmount", &R::envGestureAmount, voice, bipolar (0.045f) },
    { "envGestureVelocity", "envGestureVelocity", &R::envGestureVelocity, voice, unit (0.03f) },
    { "envBodyAttack", "envBodyAttack", &R::envBodyAttack, voice, unit (0.03f) },
    { "envBodyDecay", "envBodyDecay", &R::envBodyDecay, voice, unit (0.035f) },
    { "envBodySustain", "envBodySustain", &R::envBodySustain, voice, unit (0.035f) },
    { "envBodyRelease", "envBodyRelease", &R::envBodyRelease, voice, within (0.035f, 0.0f, 1.5f) },
    { "envBodyAmount", "envBodyAmount", &R::envBodyAmount, voice, bipolar (0.045f) },
    { "envBodyVelocity", "envBodyVelocity", &R::envBodyVelocity, voice, unit (0.03f) },
    { "envSpectralAttack", "envSpectralAttack", &R::envSpectralAttack, voice, unit (0.03f) },
    { "envSpectralDecay", "envSpectralDecay", &R::envSpectralDecay, voice, unit (0.035f) },
    { "envSpectralSustain", "envSpectralSustain", &R::envSpectralSustain, voice, unit (0.035f) },
    { "envSpectralRelease", "envSpectralRelease", &R::envSpectralRelease, voice, within (0.035f, 0.0f, 1.5f) },
    { "envSpectralAmount", "envSpectralAmount", &R::envSpectralAmount, voice, bipolar (0.045f) },
    { "envSpectralVelocity", "envSpectralVelocity", &R::envSpectralVelocity, voice, unit (0.03f) },
    { "filter1Enabled", "filter1Enabled", &R::filter1Enabled, voice, fixed },
    { "filter2Enabled", "filter2Enabled", &R::filter2Enabled, voice, fixed },
    { "filterRouting", "filterRouting", &R::filterRouting, voice, fixed },
    { "filter1Model", "filter1Model", &R::filter1Model, voice, fixed },
    { "filter1Mode", "filter1Mode", &R::filter1Mode, voice, fixed },
    { "filter1Slope", "filter1Slope", &R::filter1Slope, voice, fixed },
    { "filter1Cutoff", "filter1Cutoff", &R::filter1Cutoff, voice, scaledWithin (0.16f, 20.0f, 20000.0f) },
    { "filter1Resonance", "filter1Resonance", &R::filter1Resonance, voice, unit (0.035f) },
    { "filter1Drive", "filter1Drive", &R::filter1Drive, voice, unit (0.025f) },
    { "filter1KeyTrack", "filter1KeyTrack", &R::filter1KeyTrack, voice, unit (0.035f) },
    { "filter1EnvAmount", "filter1EnvAmount", &R::filter1EnvAmount, voice, bipolar (0.045f) },
    { "filter1Velocity", "filter1Velocity", &R::filter1Velocity, voice, unit (0.03f) },
    { "filter2Model", "filter2Model", &R::filter2Model, voice, fixed },
    { "filter2Mode", "filter2Mode", &R::filter2Mode, voice, fixed },
    { "filter2Slope", "filter2Slope", &R::filter2Slope, voice, fixed },
    { "filter2Cutoff", "filter2Cutoff", &R::filter2Cutoff, voice, scaledWithin (0.16f, 20.0f, 20000.0f) },
    { "filter2Resonance", "filter2Resonance", &R::filter2Resonance, voice, unit (0.035f) },
    { "filter2Drive", "filter2Drive", &R::filter2Drive, voice, unit (0.025f) },
    { "filter2KeyTrack", "filter2KeyTrack", &R::filter2KeyTrack, voice, unit (0.035f) },
    { "filter2EnvAmount", "filter2EnvAmount", &R::filter2EnvAmount, voice, bipolar (0.045f) },
    { "filterBalance", "filterBalance", &R::filterBalance, voice, unit (0.035f) },
    { "filterEnvAttack", "filterEnvAttack", &R::filterEnvAttack, voice, scaledWithin (0.14f, 0.001f, 10.0f) },
    { "filterEnvDecay", "filterEnvDecay", &R::filterEnvDecay, voice, scaledWithin (0.14f, 0.001f, 20.0f) },
    { "filterEnvSustain", "filterEnvSustain", &R::filterEnvSustain, voice, unit (0.035f) },
    { "filterEnvRelease", "filterEnvRelease", &R::filterEnvRelease, voice, scaledWithin (0.16f, 0.001f, 45.0f) },
    { "filterEnvCurve", "filterEnvCurve", &R::filterEnvCurve, voice, unit (0.03f) },
    { "filterEnvVelocity", "filterEnvVelocity", &R::filterEnvVelocity, voice, unit (0.03f) },
    { "filterFormantShift", "filterFormantShift", &R::filterFormantShift, voice, within (1.2f, -24.0f, 24.0f) },
    { "filterAirDamping", "filterAirDamping", &R::filterAirDamping, voice, unit (0.03f) },
    { "filterLowFocus", "filterLowFocus", &R::filterLowFocus, voice, bipolar (0.045f) },
    { "filterHarmonicTracking", "filterHarmonicTracking", &R::filterHarmonicTracking, voice, bipolar (0.045f) },
    { "filterStereo", "filterStereo", &R::filterStereo, voice, unit (0.035f) },
    { "filterMotion", "filterMotion", &R::filterMotion, voice, unit (0.035f) },
    { "lfo1Enabled", "lfo1Enabled", &R::lfo1Enabled, voice, fixed },
    { "lfo1Rate", "lfo1Rate", &R::lfo1Rate, voice, within (0.03f, 0.001f, 20.0f) },
    { "lfo1Depth", "lfo1Depth", &R::lfo1Depth, voice, within (0.025f, 0.0f, 0.18f) },
    { "lfo1Phase", "lfo1Phase", &R::lfo1Phase, voice, unit (0.08f) },
    { "lfo1Smooth", "lfo1Smooth", &R::lfo1Smooth, voice, unit (0.08f) },
    { "lfo1Bend", "lfo1Bend", &R::lfo1Bend, voice, unit (0.06f) },
    { "lfo1Bias", "lfo1Bias", &R::lfo1Bias, voice, unit (0.05f) },
    { "lfo1Shape", "lfo1Shape", &R::lfo1Shape, voice, fixed },
    { "lfo2Enabled", "lfo2Enabled", &R::lfo2Enabled, voice, fixed },
    { "lfo2Rate", "lfo2Rate", &R::lfo2Rate, voice, within (0.04f, 0.001f, 20.0f) },
    { "lfo2Depth", "lfo2Depth", &R::lfo2Depth, voice, within (0.025f, 0.0f, 0.16f) },
    { "lfo2Phase", "lfo2Phase", &R::lfo2Phase, voice, unit (0.08f) },
    { "lfo2Smooth", "lfo2Smooth", &R::lfo2Smooth, voice, unit (0.08f) },
    { "lfo2Bend", "lfo2Bend", &R::lfo2Bend, voice, unit (0.06f) },
    { "lfo2Bias", "lfo2Bias", &R::lfo2Bias, voice, unit (0.05f) },
    { "lfo2Shape", "lfo2Shape", &R::lfo2Shape, voice, fixed },
    { "lfo3Enabled", "lfo3Enabled", &R::lfo3Enabled, voice, fixed },
    { "lfo3Rate", "lfo3Rate", &R::lfo3Rate, voice, within (0.025f, 0.001f, 20.0f) },
    { "lfo3Depth", "lfo3Depth", &R::lfo3Depth, voice, within (0.02f, 0.0f, 0.14f) },
    { "lfo3Phase", "lfo3Phase", &R::lfo3Phase, voice, unit (0.08f) },
    { "lfo3Smooth", "lfo3Smooth", &R::lfo3Smooth, voice, unit (0.08f) },
    { "lfo3Bend", "lfo3Bend", &R::lfo3Bend, voice, unit (0.06f) },
    { "lfo3Bias", "lfo3Bias", &R::lfo3Bias, voice, unit (0.05f) },
    { "lfo3Shape", "lfo3Shape", &R::lfo3Shape, voice, fixed },
    { "rnd1Enabled", "rnd1Enabled", &R::rnd1Enabled, voice, fixed },
    { "rnd1Rate", "rnd1Rate", &R::rnd1Rate, voice, within (0.06f, 0.001f, 1.0f) },
    { "rnd1Depth", "rnd1Depth", &R::rnd1Depth, voice, within (0.03f, 0.0f, 0.18f) },
    { "rnd1Smooth", "rnd1Smooth", &R::rnd1Smooth, voice, unit (0.1f) },
    { "rnd1Bias", "rnd1Bias", &R::rnd1Bias, voice, within (0.06f, 0.2f, 0.8f) },
    { "rnd2Enabled", "rnd2Enabled", &R::rnd2Enabled, voice, fixed },
    { "rnd2Rate", "rnd2Rate", &R::rnd2Rate, voice, within (0.05f, 0.001f, 1.0f) },
    { "rnd2Depth", "rnd2Depth", &R::rnd2Depth, voice, within (0.025f, 0.0f, 0.16f) },
    { "rnd2Smooth", "rnd2Smooth", &R::rnd2Smooth, voice, unit (0.1f) },
    { "rnd2Bias", "rnd2Bias", &R::rnd2Bias, voice, within (0.06f, 0.2f, 0.8f) },
    { "modEnv1Enabled", "modEnv1Enabled", &R::modEnv1Enabled, voice, fixed },
    { "modEnv1Attack", "modEnv1Attack", &R::modEnv1Attack, voice, within (0.03f, 0.001f, 30.0f) },
    { "modEnv1Decay", "modEnv1Decay", &R::modEnv1Decay, voice, within (0.04f, 0.001f, 30.0f) },
    { "modEnv1Sustain", "modEnv1Sustain", &R::modEnv1Sustain, voice, unit (0.035f) },
    { "modEnv1Release", "modEnv1Release", &R::modEnv1Release, voice, within (0.05f, 0.001f, 45.0f) },
    { "modEnv1Curve", "modEnv1Curve", &R::modEnv1Curve, voice, unit (0.03f) },
    { "modEnv1Velocity", "modEnv1Velocity", &R::modEnv1Velocity, voice, unit (0.025f) },
    { "modEnv2Enabled", "modEnv2Enabled", &R::modEnv2Enabled, voice, fixed },
    { "modEnv2Attack", "modEnv2Attack", &R::modEnv2Attack, voice, within (0.035f, 0.001f, 30.0f) },
    { "modEnv2Decay", "modEnv2Decay", &R::modEnv2Decay, voice, within (0.05f, 0.001f, 30.0f) },
    { "modEnv2Sustain", "modEnv2Sustain", &R::modEnv2Sustain, voice, unit (0.035f) },
    { "modEnv2Release", "modEnv2Release", &R::modEnv2Release, voice, within (0.065f, 0.001f, 45.0f) },
    { "modEnv2Curve", "modEnv2Curve", &R::modEnv2Curve, voice, unit (0.03f) },
    { "modEnv2Velocity", "modEnv2Velocity", &R::modEnv2Velocity, voice, unit (0.025f) },
    { "modEnv3Enabled", "modEnv3Enabled", &R::modEnv3Enabled, voice, fixed },
    { "modEnv3Attack", "modEnv3Attack", &R::modEnv3Attack, voice, within (0.05f, 0.001f, 30.0f) },
    { "modEnv3Decay", "modEnv3Decay", &R::modEnv3Decay, voice, within (0.06f, 0.001f, 30.0f) },
    { "modEnv3Sustain", "modEnv3Sustain", &R::modEnv3Sustain, voice, unit (0.035f) },
    { "modEnv3Release", "modEnv3Release", &R::modEnv3Release, voice, within (0.08f, 0.001f, 45.0f) },
    { "modEnv3Curve", "modEnv3Curve", &R::modEnv3Curve, voice, unit (0.03f) },
    { "modEnv3Velocity", "modEnv3Velocity", &R::modEnv3Velocity, voice, unit (0.025f) },
    { "modEnv4Enabled", "modEnv4Enabled", &R::modEnv4Enabled, voice, fixed },
    { "modEnv4Attack", "modEnv4Attack", &R::modEnv4Attack, voice, within (0.07f, 0.001f, 30.0f) },
    { "modEnv4Decay", "modEnv4Decay", &R::modEnv4Decay, voice, within (0.08f, 0.001f, 30.0f) },
    { "modEnv4Sustain", "modEnv4Sustain", &R::modEnv4Sustain, voice, unit (0.035f) },
    { "modEnv4Release", "modEnv4Release", &R::modEnv4Release, voice, within (0.1f, 0.001f, 45.0f) },
    { "modEnv4Curve", "modEnv4Curve", &R::modEnv4Curve, voice, unit (0.03f) },
    { "modEnv4Velocity", "modEnv4Velocity", &R::modEnv4Velocity, voice, unit (0.025f) },
    { "chorus", "chorusEnabled", &R::chorus, effects, fixed },
    { "chorusAmount", "chorusAmount", &R::chorusAmount, effects, unit (0.035f) },
    { "chorusRate", "chorusRate", &R::chorusRate, effects, within (0.025f, 0.01f, 1.2f) },
    { "chorusDepth", "chorusDepth", &R::chorusDepth, effects, unit (0.035f) },
    { "chorusMix", "chorusMix", &R::chorusMix, effects, within (0.025f, 0.0f, 0.34f) },
    { "ensemble", "ensembleFxEnabled", &R::ensemble, effects, fixed },
    { "ensembleAmount", "ensembleFxAmount", &R::ensembleAmount, effects, unit (0.035f) },
    { "ensembleRate", "ensembleFxRate", &R::ensembleRate, effects, within (0.02f, 0.01f, 1.2f) },
    { "ensembleDepth", "ensembleFxDepth", &R::ensembleDepth, effects, unit (0.035f) },
    { "ensembleSpread", "ensembleFxSpread", &R::ensembleSpread, effects, unit (0.035f) },
    { "ensembleMix", "ensembleFxMix", &R::ensembleMix, effects, within (0.025f, 0.0f, 0.34f) },
    { "dimension", "dimensionEnabled", &R::dimension, effects, fixed },
    { "dimensionAmount", "dimensionAmount", &R::dimensionAmount, effects, unit (0.035f) },
    { "dimensionRate", "dimensionRate", &R::dimensionRate, effects, within (0.02f, 0.01f, 1.2f) },
    { "dimensionDepth", "dimensionDepth", &R::dimensionDepth, effects, unit (0.035f) },
    { "dimensionSpread", "dimensionSpread", &R::dimensionSpread, effects, unit (0.035f) },
    { "dimensionTone", "dimensionTone", &R::dimensionTone, effects, unit (0.035f) },
    { "dimensionMix", "dimensionMix", &R::dimensionMix, effects, within (0.022f, 0.0f, 0.32f) },
    { "delayEnabled", "delayEnabled", &R::delayEnabled, effects, fixed },
    { "delayType", "delayType", &R::delayType, effects, fixed },
    { "delayTime", "delayTime", &R::delayTime, effects, within (0.04f, 0.02f, 1.2f) },
    { "delayFeedback", "delayFeedback", &R::delayFeedback, effects, within (0.03f, 0.0f, 0.7f) },
    { "delayMix", "delayMix", &R::delayMix, effects, within (0.018f, 0.0f, 0.24f) },
    { "reverb", "reverbEnabled", &R::reverb, effects, fixed },
    { "reverbType", "reverbType", &R::reverbType, effects, fixed },
    { "reverbAmount", "reverbAmount", &R::reverbAmount, effects, unit (0.035f) },
    { "reverbSize", "reverbSize", &R::reverbSize, effects, unit (0.035f) },
    { "reverbDamp", "reverbDamp", &R::reverbDamp, effects, unit (0.035f) },
    { "reverbMix", "reverbMix", &R::reverbMix, effects, within (0.024f, 0.0f, 0.42f) },
    { "sparkleGlowEnabled", "atmosphereEnabled", &R::sparkleGlowEnabled, effects, fixed },
    { "sparkleAmount", "glassAmount", &R::sparkleAmount, effects, unit (0.025f) },
    { "sparkleColor", "glassColor", &R::sparkleColor, effects, unit (0.03f) },
    { "sparkleMotion", "glassMotion", &R::sparkleMotion, effects, unit (0.025f) },
    { "sparkleMix", "glassMix", &R::sparkleMix, effects, within (0.015f, 0.0f, 0.22f) },
    { "glowAmount", "glowAmount", &R::glowAmount, effects, unit (0.025f) },
    { "glowWarmth", "glowWarmth", &R::glowWarmth, effects, unit (0.03f) },
    { "glowBloom", "glowBloom", &R::glowBloom, effects, unit (0.03f) },
    { "glowMix", "glowMix", &R::glowMix, effects, within (0.015f, 0.0f, 0.24f) },
    { "waveType", nullptr, &R::waveType, older, fixed },
    { "osc2WaveType", nullptr, &R::osc2WaveType, older, fixed },
    { "osc1Coarse", nullptr, &R::osc1Coarse, older, fixed },
    { "osc2Coarse", nullptr, &R::osc2Coarse, older, fixed },
    { "oscMix", nullptr, &R::oscMix, older, fixed },
    { "output", "output", &R::output, older, fixed },
    { "cutoff", nullptr, &R::cutoff, older, fixed },
    { "resonance", nullptr, &R::resonance, older, fixed },
    { "filterDrive", nullptr, &R::filterDrive, older, fixed },
    { "glideTime", nullptr, &R::glideTime, older, fixed },
    { "unisonVoices", nullptr, &R::unisonVoices, older, fixed },
    { "unisonSpread", nullptr, &R::unisonSpread, older, fixed },
    { "engine1Mode", nullptr, &R::engine1Mode, older, fixed },
    { "engine2Mode", nullptr, &R::engine2Mode, older, fixed },
    { "engine3Mode", nullptr, &R::engine3Mode, older, fixed },
};

// The row count is taken from the array itself, so presetFieldsEnd can never run past the table.
// In most rows the parameter ID and the preset-file key match. The effects rows differ: for
// example, "chorus" is stored under "chorusEnabled", the ensemble effect rows use "ensembleFx"
// keys, and the sparkle rows use "glass" keys. Every older row except "output" has a null key, so
// any code that writes a key must allow for null.
constexpr int numFieldRows = static_cast<int> (sizeof (fieldRows) / sizeof (fieldRows[0]));
// The assertion pins the table at 253 rows. Adding or removing a row without changing this number
// stops the build, which is a reminder to check that the record field and the parameter exist on
// both sides.
static_assert (numFieldRows == 253, "one row a single-value field of the record");

// Nine switches in source-number order: three LFOs, two random sources and four motion envelopes.
// sourceSwitchOf indexes this list with source - lfo1, so its order must match the order of the
// PresetSource numbers from lfo1 through motionEnv4.
constexpr bool PresetRecord::*sourceSwitches[] = {
    &R::lfo1Enabled, &R::lfo2Enabled, &R::lfo3Enabled, &R::rnd1Enabled, &R::rnd2Enabled,
    &R::modEnv1Enabled, &R::modEnv2Enabled, &R::modEnv3Enabled, &R::modEnv4Enabled
};
} // namespace

// Reads any field as a float, whatever its stored type. This lets applyPreset and capturePreset
// treat every row alike.
float PresetMember::get (const PresetRecord& record) const noexcept
{
    // The member's kind decides which of its three pointers is valid, so only the pointer named by
    // the kind is dereferenced.
    switch (kind)
    {
        // A real field is returned unchanged.
        case PresetFieldKind::real:  return record.*real;
        // A whole-number field is widened to float. Values far from zero may lose their low
        // digits, but the ranges the table uses are small.
        case PresetFieldKind::whole: return static_cast<float> (record.*whole);
        // A switch is returned as 1 or 0, matching the value applyPreset writes for matrix
        // switches.
        case PresetFieldKind::onOff: return record.*onOff ? 1.0f : 0.0f;
    }

    // Reached only when the kind holds a value outside the three named cases. The caller then gets
    // 0 instead of an undefined result.
    return 0.0f;
}

// The reverse of get. It takes a plain float and stores it in the field's own type, so a float
// from a parameter or a file can fill an int or bool member.
void PresetMember::set (PresetRecord& record, float plainValue) const noexcept
{
    // A NaN or an infinity leaves the field as it was, just as setParameterPlain skips such values
    // on the parameter side.
    if (! std::isfinite (plainValue))
        return;

    switch (kind)
    {
        case PresetFieldKind::real:
            // Stored as given, with no clamping to the parameter's range.
            record.*real = plainValue;
            break;
        case PresetFieldKind::whole:
            // the bounds keep the conversion defined for any finite value
            record.*whole = juce::roundToInt (juce::jlimit (-1.0e9f, 1.0e9f, plainValue));
            // The value is rounded to the nearest integer, so 2.6 becomes 3 and -0.4 becomes 0. A
            // value of 5e9 is first limited to 1e9.
            break;
        case PresetFieldKind::onOff:
            // The threshold is inclusive: 0.5 turns the switch on and 0.49 leaves it off.
            // capturePreset uses the same rule for matrix switches.
            record.*onOff = plainValue >= 0.5f;
            break;
    }
}

// The first row of the table. Together with presetFieldsEnd it gives a half-open range over all
// 253 rows in table order.
const PresetField* presetFieldsBegin() noexcept
{
    return fieldRows;
}

const PresetField* presetFieldsEnd() noexcept
{
    // One past the last row. It must not be dereferenced.
    return fieldRows + numFieldRows;
}

// A linear search that compares members, not IDs. If two rows held the same member, the first one
// in table order would be returned.
const PresetField* findPresetField (const PresetMember& member) noexcept
{
    for (const auto& field : fieldRows)
        if (field.member == member)
            return &field;

    // Returned when no row holds the member. This includes matrix fields, which have no rows here,
    // so callers must check for null.
    return nullptr;
}

// Gives the member pointer of the switch that turns a modulation source on or off.
bool PresetRecord::*sourceSwitchOf (int source) noexcept
{
    // A number outside lfo1..motionEnv4 gets a null member pointer rather than being clamped,
    // unlike the field lookups in InspireMotion. Callers must check it before dereferencing.
    if (source < PresetSource::lfo1 || source > PresetSource::motionEnv4)
        return nullptr;

    // The check above keeps this index within the nine entries. For example, source lfo1 gives
    // index 0 and motionEnv4 gives the last switch.
    return sourceSwitches[source - PresetSource::lfo1];
}
