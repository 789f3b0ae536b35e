#pragma once

#include "engine/ParameterAccess.h"

#include <array>
#include <cstdint>

// The voice settings of one block: filled once per block on the audio thread and handed, read
// only, to the voice engine. Every field but `outputGain` is named by the parameter it is read
// from and holds that parameter's plain value with this block's modulation; the macros from
// `mainDynamics` to `mainRelease` are reshaped on the way in (see VoiceParameterReader). The
// initial values below only give a usable record; the reader writes every field each block.
struct VoiceParameterBlock
{
    float mainGesture = 0.0f;
    float mainEnsembleCore = 3.0f;
    float mainField = 0.0f;
    float mainDynamics = 0.5f;    // reshaped, 0..1
    float mainDensity = 0.5f;     // reshaped, 0..1
    float mainSpread = 0.5f;      // reshaped, 0..1
    float mainTension = 0.5f;     // reshaped, 0..1
    float mainBrightness = 0.5f;  // reshaped, 0..1
    float mainAir = 0.5f;         // reshaped, 0..1
    float mainAttack = 0.5f;      // reshaped, 0..1
    float mainRelease = 0.5f;     // reshaped, 0..1.5

    float ensembleSectionSize = 0.66f;
    float ensembleLowSection = 0.55f;
    float ensembleMidSection = 0.72f;
    float ensembleHighSection = 0.48f;
    float ensembleRegisterSpread = 0.45f;
    float ensembleOctaveDistribution = 0.0f;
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

    float envAmpDecay = 0.0f;
    float envAmpSustain = 1.0f;
    float envAmpCurve = 0.5f;
    float envAmpVelocity = 0.5f;
    float envGestureAttack = 0.08f;
    float envGestureDecay = 0.22f;
    float envGestureSustain = 0.72f;
    float envGestureRelease = 0.3f;
    float envGestureAmount = 0.0f;
    float envGestureVelocity = 0.5f;
    float envBodyAttack = 0.18f;
    float envBodyDecay = 0.38f;
    float envBodySustain = 0.78f;
    float envBodyRelease = 0.58f;
    float envBodyAmount = 0.0f;
    float envBodyVelocity = 0.5f;
    float envSpectralAttack = 0.1f;
    float envSpectralDecay = 0.3f;
    float envSpectralSustain = 0.68f;
    float envSpectralRelease = 0.42f;
    float envSpectralAmount = 0.0f;
    float envSpectralVelocity = 0.5f;

    bool filter1Enabled = false;
    bool filter2Enabled = false;
    int32_t filterRouting = 0;
    int32_t filter1Model = 0;
    int32_t filter1Mode = 0;
    int32_t filter1Slope = 0;
    float filter1Cutoff = 10000.0f;  // Hz
    float filter1Resonance = 0.12f;
    float filter1Drive = 0.05f;
    float filter1KeyTrack = 0.25f;
    float filter1EnvAmount = 0.0f;
    float filter1Velocity = 0.2f;
    int32_t filter2Model = 0;
    int32_t filter2Mode = 0;
    int32_t filter2Slope = 0;
    float filter2Cutoff = 6500.0f;   // Hz
    float filter2Resonance = 0.08f;
    float filter2Drive = 0.0f;
    float filter2KeyTrack = 0.15f;
    float filter2EnvAmount = 0.0f;
    float filterBalance = 0.35f;
    float filterEnvAttack = 0.05f;   // seconds
    float filterEnvDecay = 0.6f;     // seconds
    float filterEnvSustain = 0.72f;
    float filterEnvRelease = 2.0f;   // seconds
    float filterEnvCurve = 0.5f;
    float filterEnvVelocity = 0.25f;
    float filterFormantShift = 0.0f; // semitones
    float filterAirDamping = 0.0f;
    float filterLowFocus = 0.0f;
    float filterHarmonicTracking = 0.0f;
    float filterStereo = 0.0f;
    float filterMotion = 0.0f;

    float outputGain = 1.0f;         // linear, 0.0631 (-24 dB) .. 2.8184 (+9 dB)
    int32_t performanceMode = 1;     // 0 Full, 1 Optimal, 2 CPU Saver, 3 Ultra Saver
};

// x limited to [0, 1] (0 for a NaN).
inline float clamp01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Steepens a 0..1 control around its centre: the distance from 0.5 is multiplied by k, and the
// result limited to [0, 1] again. Every contrast maps 0.5 to 0.5.
inline float applyContrast (float x, float k) noexcept
{
    return clamp01 ((clamp01 (x) - 0.5f) * k + 0.5f);
}

// Reads the voice settings of a block from the parameters. Every parameter is resolved once, at
// construction (message thread); `fill` then only reads atomics through the handles, so it is safe
// on the audio thread: no string, no map, no allocation.
class VoiceParameterReader
{
public:
    explicit VoiceParameterReader (const ParameterResolver& resolve);

    // Writes every field of the block. `modulationSums` holds this block's offset per modulation
    // target row (207 floats).
    void fill (VoiceParameterBlock& block, const float* modulationSums) const noexcept;

    static constexpr int numFields = 140;

private:
    std::array<ParameterHandle, numFields> handles;
};
