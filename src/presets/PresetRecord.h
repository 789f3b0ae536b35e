/*
 * Holds one preset as plain values that the field table in PresetFields walks by member pointer,
 * in this declaration order, when applying, capturing, saving, loading and evolving; the matrix
 * arrays are walked by slot instead. A file is read into a default record, so every key a file
 * lacks keeps the value written here. Each member's type picks its kind (float real, int whole,
 * bool switch), and the kind decides how a stored value is read and rounded.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>

// One preset in memory: a name, a browser category and one value for every parameter that presets
// cover. Each value field bears the ID of the parameter it stands for. Floats hold plain parameter
// values (ranges in brackets where not 0..1), ints hold choice indices or whole steps, switches
// hold on/off. The defaults are the record's own and differ from the parameter layout's in places;
// a record is never initialised from the layout. Nothing here limits a value: applying the record
// snaps and clamps each one to its parameter.
struct PresetRecord
{
    // File keys number slots 1..12, and element k holds slot k + 1. presetToTree and
    // presetFromTree both loop over this count, so changing it changes which slot keys are written
    // and read.
    static constexpr int numMatrixSlots = 12;

    // Kept when a file has no name key; a save with an empty name uses its own fallback instead.
    juce::String name { "Aurelium Thread" };
    // A file without a category key gets User, not this default; the browser's category list takes
    // the factory presets' categories and adds only User for user presets.
    juce::String category { "Luminous Filaments" };

    // macros
    float mainGesture = 0.42f;  // GESTURE, stored as state/6
    float mainField = 0.34f;    // FIELD, stored as state/6
    float mainDynamics = 0.5f;
    float mainDensity = 0.48f;
    float mainSpread = 0.52f;
    float mainTension = 0.68f;
    float mainBrightness = 0.55f;
    float mainAir = 0.46f;
    float mainAttack = 0.28f;
    float mainRelease = 0.44f;  // [0..1.5]
    // A whole field: a stored value is cut to its whole part when read and rounded to the nearest
    // whole when set, so 2.6 from a file becomes 2.
    int mainEnsembleCore = 3;

    // ensemble
    float ensembleSectionSize = 0.66f;
    float ensembleLowSection = 0.55f;
    float ensembleMidSection = 0.72f;
    float ensembleHighSection = 0.48f;
    float ensembleRegisterSpread = 0.45f;
    float ensembleOctaveDistribution = 0.0f;  // [-1..1]
    float ensembleTimingDivergence = 0.0f;
    float ensembleBowVariation = 0.0f;
    float ensembleToneVariation = 0.0f;
    float ensemblePhaseDivergence = 1.0f;
    float ensembleResonanceVariation = 0.0f;
    float ensembleControlledDetune = 0.34f;
    float ensembleSectionWidth = 0.72f;
    float ensemblePlayerSpread = 0.66f;
    float ensembleCenterWeight = 0.0f;
    float ensembleNearFarBalance = 0.5f;
    float ensembleStereoDepth = 0.42f;
    float ensembleSeatRandomness = 0.0f;
    float ensembleCohesion = 0.72f;
    float ensembleLayer1Mix = 0.82f;
    float ensembleLayer2Mix = 0.48f;
    float ensembleLayer3Mix = 0.22f;
    float ensembleSectionMotion = 0.22f;
    float ensembleSectionWeight = 0.58f;

    // gesture
    float gestureBowPressure = 0.34f;
    float gestureBowSpeed = 0.5f;
    float gestureContactPosition = 0.5f;
    float gestureRosin = 0.35f;
    float gestureFriction = 0.2f;
    float gestureBowNoise = 0.0f;
    float gestureAttackTransient = 0.35f;
    float gestureBloomTime = 0.45f;
    float gestureSwellDepth = 0.0f;
    float gestureTremoloRate = 0.5f;
    float gestureTremoloDepth = 0.5f;
    float gesturePulseShape = 0.5f;
    float gestureScrape = 0.0f;
    float gestureHarmonicExcitation = 0.5f;
    float gestureEdge = 0.5f;
    float gestureGrain = 0.0f;
    float gestureBodySend = 0.5f;
    float gestureDamping = 0.5f;
    float gestureRetrigger = 0.5f;
    float gestureHumanize = 0.0f;
    float gestureWeight = 0.5f;
    float gestureWidth = 0.5f;
    float gestureMotion = 0.5f;
    float gestureVelocity = 0.5f;

    // shape
    float shapeFundamental = 0.5f;
    float shapeEvenHarmonics = 0.5f;
    float shapeOddHarmonics = 0.5f;
    float shapeSpectralTilt = 0.5f;
    float shapeInharmonicity = 0.0f;
    float shapeHarmonicFocus = 0.5f;
    float shapeLowBody = 0.5f;
    float shapeMidBody = 0.5f;
    float shapeHighBody = 0.5f;
    float shapeBodyWeight = 0.5f;
    float shapeCavity = 0.0f;
    float shapeBodyDensity = 0.5f;
    float shapeWood = 0.0f;
    float shapeGlass = 0.0f;
    float shapeMetal = 0.0f;
    float shapeCrystal = 0.0f;
    float shapeGrain = 0.0f;
    float shapeEdge = 0.5f;
    float shapeAirLayer = 0.5f;
    float shapeShimmer = 0.0f;
    float shapeBreath = 0.0f;
    float shapeFrost = 0.0f;
    float shapeDamping = 0.5f;
    float shapeDrive = 0.0f;

    // envelopes (there is no amplitude attack or release parameter)
    float envAmpDecay = 0.0f;
    float envAmpSustain = 1.0f;
    float envAmpCurve = 0.5f;
    float envAmpVelocity = 0.5f;
    float envGestureAttack = 0.08f;
    float envGestureDecay = 0.22f;
    float envGestureSustain = 0.72f;
    float envGestureRelease = 0.3f;  // [0..1.5]
    float envGestureAmount = 0.0f;   // [-1..1]
    float envGestureVelocity = 0.5f;
    float envBodyAttack = 0.18f;
    float envBodyDecay = 0.38f;
    float envBodySustain = 0.78f;
    float envBodyRelease = 0.58f;  // [0..1.5]
    float envBodyAmount = 0.0f;    // [-1..1]
    float envBodyVelocity = 0.5f;
    float envSpectralAttack = 0.1f;
    float envSpectralDecay = 0.3f;
    float envSpectralSustain = 0.68f;
    float envSpectralRelease = 0.42f;  // [0..1.5]
    float envSpectralAmount = 0.0f;    // [-1..1]
    float envSpectralVelocity = 0.5f;

    // filters (filter 2 has no velocity)
    bool filter1Enabled = false;
    bool filter2Enabled = false;
    int filterRouting = 0;
    int filter1Model = 0;
    int filter1Mode = 0;
    int filter1Slope = 0;
    // A real field takes a stored value as it is, so a file may hold 50000 here; only applying the
    // record limits it to the parameter.
    float filter1Cutoff = 10000.0f;  // [20..20000 Hz]
    float filter1Resonance = 0.12f;
    float filter1Drive = 0.05f;
    float filter1KeyTrack = 0.25f;
    float filter1EnvAmount = 0.0f;  // [-1..1]
    float filter1Velocity = 0.2f;
    int filter2Model = 0;
    int filter2Mode = 0;
    int filter2Slope = 0;
    float filter2Cutoff = 6500.0f;  // [20..20000 Hz]
    float filter2Resonance = 0.08f;
    float filter2Drive = 0.0f;
    float filter2KeyTrack = 0.15f;
    float filter2EnvAmount = 0.0f;  // [-1..1]
    float filterBalance = 0.35f;
    float filterEnvAttack = 0.05f;   // [0.001..10 s]
    float filterEnvDecay = 0.6f;     // [0.001..20 s]
    float filterEnvSustain = 0.72f;
    float filterEnvRelease = 2.0f;   // [0.001..45 s]
    float filterEnvCurve = 0.5f;
    float filterEnvVelocity = 0.25f;
    float filterFormantShift = 0.0f;  // [-24..24]
    float filterAirDamping = 0.0f;
    float filterLowFocus = 0.0f;          // [-1..1]
    float filterHarmonicTracking = 0.0f;  // [-1..1]
    float filterStereo = 0.0f;
    float filterMotion = 0.0f;

    // LFOs (rates [0.001..20 Hz])
    bool lfo1Enabled = true;
    float lfo1Rate = 0.08f;
    float lfo1Depth = 0.1f;
    float lfo1Phase = 0.0f;
    float lfo1Smooth = 0.08f;
    float lfo1Bend = 0.5f;
    float lfo1Bias = 0.5f;
    int lfo1Shape = 0;
    bool lfo2Enabled = true;
    float lfo2Rate = 0.1f;
    float lfo2Depth = 0.03f;
    float lfo2Phase = 0.0f;
    float lfo2Smooth = 0.08f;
    float lfo2Bend = 0.5f;
    float lfo2Bias = 0.5f;
    int lfo2Shape = 0;
    bool lfo3Enabled = true;
    float lfo3Rate = 0.16f;
    float lfo3Depth = 0.08f;
    float lfo3Phase = 0.0f;
    float lfo3Smooth = 0.08f;
    float lfo3Bend = 0.5f;
    float lfo3Bias = 0.5f;
    int lfo3Shape = 0;

    // random sources (rates [0.001..1])
    bool rnd1Enabled = true;
    float rnd1Rate = 0.18f;
    float rnd1Depth = 0.2f;
    float rnd1Smooth = 0.3f;
    float rnd1Bias = 0.5f;
    bool rnd2Enabled = true;
    float rnd2Rate = 0.1f;
    float rnd2Depth = 0.14f;
    float rnd2Smooth = 0.34f;
    float rnd2Bias = 0.5f;

    // motion envelopes (attack and decay [0.001..30 s], release [0.001..45 s])
    bool modEnv1Enabled = true;
    float modEnv1Attack = 0.08f;
    float modEnv1Decay = 0.42f;
    float modEnv1Sustain = 0.62f;
    float modEnv1Release = 1.4f;
    float modEnv1Curve = 0.5f;
    float modEnv1Velocity = 0.35f;
    bool modEnv2Enabled = true;
    float modEnv2Attack = 0.45f;
    float modEnv2Decay = 1.2f;
    float modEnv2Sustain = 0.74f;
    float modEnv2Release = 3.2f;
    float modEnv2Curve = 0.42f;
    float modEnv2Velocity = 0.2f;
    bool modEnv3Enabled = true;
    float modEnv3Attack = 1.2f;
    float modEnv3Decay = 2.4f;
    float modEnv3Sustain = 0.52f;
    float modEnv3Release = 6.5f;
    float modEnv3Curve = 0.58f;
    float modEnv3Velocity = 0.12f;
    bool modEnv4Enabled = true;
    float modEnv4Attack = 3.2f;
    float modEnv4Decay = 4.8f;
    float modEnv4Sustain = 0.68f;
    float modEnv4Release = 12.0f;
    float modEnv4Curve = 0.5f;
    float modEnv4Velocity = 0.08f;

    // modulation matrix: element k is slot k + 1; source 0..11, target row 0..206, amount [-1..1]
    std::array<bool, numMatrixSlots> matrixEnabled {};
    // A missing source reads as 0 (off); any other is clamped to 0..PresetSource::last, so 15
    // becomes 11.
    std::array<int, numMatrixSlots> matrixSource {};
    // The stored target is first renumbered from the file's schema to the current one, then
    // clamped to 0..lastMatrixTarget.
    std::array<int, numMatrixSlots> matrixTarget {};
    // Read through limitMatrixAmount, so 1.7 becomes 1 and -3 becomes -1; a missing amount, or one
    // beyond float range, gives 0.
    std::array<float, numMatrixSlots> matrixAmount {};

    // effects
    bool chorus = true;
    float chorusAmount = 0.64f;
    float chorusRate = 0.16f;  // [0.01..1.2]
    float chorusDepth = 0.44f;
    float chorusMix = 0.26f;
    bool ensemble = false;
    float ensembleAmount = 0.0f;
    float ensembleRate = 0.11f;  // [0.01..1.2]
    float ensembleDepth = 0.58f;
    float ensembleSpread = 0.72f;
    float ensembleMix = 0.34f;
    bool dimension = false;
    float dimensionAmount = 0.0f;
    float dimensionRate = 0.18f;  // [0.01..1.2]
    float dimensionDepth = 0.44f;
    float dimensionSpread = 0.72f;
    float dimensionTone = 0.62f;
    float dimensionMix = 0.26f;
    bool delayEnabled = false;
    int delayType = 0;
    float delayTime = 0.46f;      // [0.02..1.2]
    float delayFeedback = 0.28f;  // [0..0.9]
    float delayMix = 0.12f;       // [0..0.7]
    bool reverb = true;
    int reverbType = 2;
    float reverbAmount = 0.68f;
    float reverbSize = 0.78f;
    float reverbDamp = 0.48f;
    float reverbMix = 0.32f;
    bool sparkleGlowEnabled = true;
    float sparkleAmount = 0.22f;
    float sparkleColor = 0.62f;
    float sparkleMotion = 0.28f;
    // Saved twice, under its table key and again under sparkleMix. On load the sparkleMix copy
    // counts only when the table key is absent or unusable.
    float sparkleMix = 0.24f;
    float glowAmount = 0.28f;
    float glowWarmth = 0.6f;
    float glowBloom = 0.38f;
    float glowMix = 0.24f;

    // older engine settings (kept in memory, not in preset files) and the output level
    int waveType = 0;
    int osc2WaveType = 2;
    int osc1Coarse = 0;  // [-24..24]
    int osc2Coarse = 0;  // [-24..24]
    float oscMix = 0.52f;
    // Written first under its own key. On load, an older gain key stands in when that key is
    // absent or unusable, and the result is clamped to 0..1, so a stored 1.4 becomes 1.
    float output = 0.8181818f;
    float cutoff = 6200.0f;      // [20..20000]
    float resonance = 0.18f;     // [0.01..2]
    float filterDrive = 0.16f;   // [0..5]
    float glideTime = 0.0f;      // [0..0.4]
    int unisonVoices = 8;        // [1..16]
    float unisonSpread = 18.0f;  // [0..34]
    int engine1Mode = 1;
    int engine2Mode = 2;
    int engine3Mode = 3;
};
