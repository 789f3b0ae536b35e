/*
 * Holds the modulation matrix's constant target table and the lookups over it. The table is built
 * at compile time, one row per target index, and the static_assert ties its length to
 * numModulationTargets. getModulationTarget maps an index to a row, giving row 0 for any index
 * outside the table. modulationTargetsBegin and modulationTargetsEnd expose the rows as a pointer
 * range. getMatrixTargetIndex goes the other way, from a parameter ID to an index. Nothing here is
 * written after compile time, so every function reads the same rows from any thread, and none
 * needs to be called first.
 */
#include "ModulationTargetTable.h"

#include <cstring>

namespace
{
// One row a line, in index order: display name, parameter ID, depth scale.
constexpr ModulationTarget modulationTargetTable[] = {
    // no target
    { "Off", "", 0.0f },
    // macros (the GESTURE and FIELD states are no targets)
    { "Dynamics", "mainDynamics", 0.28f },
    { "Density", "mainDensity", 0.25f },
    { "Spread", "mainSpread", 0.3f },
    { "Tension", "mainTension", 0.25f },
    { "Brightness", "mainBrightness", 0.25f },
    { "Air", "mainAir", 0.25f },
    { "Attack", "mainAttack", 0.22f },
    { "Release", "mainRelease", 0.22f },
    // ensemble
    { "Section Size", "ensembleSectionSize", 0.25f },
    { "Low Section", "ensembleLowSection", 0.25f },
    { "Mid Section", "ensembleMidSection", 0.25f },
    { "High Section", "ensembleHighSection", 0.25f },
    { "Register Spread", "ensembleRegisterSpread", 0.25f },
    { "Octave Distribution", "ensembleOctaveDistribution", 0.22f },
    { "Timing Divergence", "ensembleTimingDivergence", 0.2f },
    { "Bow Variation", "ensembleBowVariation", 0.22f },
    { "Tone Variation", "ensembleToneVariation", 0.22f },
    { "Phase Divergence", "ensemblePhaseDivergence", 0.22f },
    { "Resonance Variation", "ensembleResonanceVariation", 0.22f },
    { "Controlled Detune", "ensembleControlledDetune", 0.18f },
    { "Section Width", "ensembleSectionWidth", 0.25f },
    { "Player Spread", "ensemblePlayerSpread", 0.25f },
    { "Center Weight", "ensembleCenterWeight", 0.22f },
    { "Near / Far Balance", "ensembleNearFarBalance", 0.22f },
    { "Stereo Depth", "ensembleStereoDepth", 0.25f },
    { "Seat Randomness", "ensembleSeatRandomness", 0.2f },
    { "Ensemble Cohesion", "ensembleCohesion", 0.22f },
    { "Foundation", "ensembleLayer1Mix", 0.25f },
    { "Resonance", "ensembleLayer2Mix", 0.25f },
    { "Air Layer", "ensembleLayer3Mix", 0.25f },
    { "Section Motion", "ensembleSectionMotion", 0.2f },
    { "Section Weight", "ensembleSectionWeight", 0.25f },
    // gesture
    { "Bow Pressure", "gestureBowPressure", 0.22f },
    { "Bow Speed", "gestureBowSpeed", 0.22f },
    { "Contact Position", "gestureContactPosition", 0.22f },
    { "Rosin", "gestureRosin", 0.18f },
    { "Friction", "gestureFriction", 0.18f },
    { "Bow Noise", "gestureBowNoise", 0.1f },
    { "Attack Transient", "gestureAttackTransient", 0.22f },
    { "Bloom Time", "gestureBloomTime", 0.22f },
    { "Swell Depth", "gestureSwellDepth", 0.22f },
    { "Tremolo Rate", "gestureTremoloRate", 0.25f },
    { "Tremolo Depth", "gestureTremoloDepth", 0.25f },
    { "Pulse Shape", "gesturePulseShape", 0.22f },
    { "Scrape", "gestureScrape", 0.12f },
    { "Harmonic Excitation", "gestureHarmonicExcitation", 0.22f },
    { "Gesture Edge", "gestureEdge", 0.22f },
    { "Gesture Grain", "gestureGrain", 0.12f },
    { "Body Send", "gestureBodySend", 0.22f },
    { "Gesture Damping", "gestureDamping", 0.22f },
    { "Retrigger", "gestureRetrigger", 0.2f },
    { "Humanize", "gestureHumanize", 0.18f },
    { "Gesture Weight", "gestureWeight", 0.22f },
    { "Gesture Width", "gestureWidth", 0.25f },
    { "Gesture Motion", "gestureMotion", 0.2f },
    { "Velocity Response", "gestureVelocity", 0.22f },
    // shape
    { "Fundamental", "shapeFundamental", 0.22f },
    { "Even Harmonics", "shapeEvenHarmonics", 0.22f },
    { "Odd Harmonics", "shapeOddHarmonics", 0.22f },
    { "Spectral Tilt", "shapeSpectralTilt", 0.25f },
    { "Inharmonicity", "shapeInharmonicity", 0.1f },
    { "Harmonic Focus", "shapeHarmonicFocus", 0.22f },
    { "Low Body", "shapeLowBody", 0.22f },
    { "Mid Body", "shapeMidBody", 0.22f },
    { "High Body", "shapeHighBody", 0.22f },
    { "Body Weight", "shapeBodyWeight", 0.22f },
    { "Cavity", "shapeCavity", 0.18f },
    { "Body Density", "shapeBodyDensity", 0.22f },
    { "Wood", "shapeWood", 0.16f },
    { "Glass", "shapeGlass", 0.16f },
    { "Metal", "shapeMetal", 0.14f },
    { "Crystal", "shapeCrystal", 0.14f },
    { "Material Grain", "shapeGrain", 0.1f },
    { "Material Edge", "shapeEdge", 0.18f },
    { "Surface Air", "shapeAirLayer", 0.2f },
    { "Shimmer", "shapeShimmer", 0.14f },
    { "Breath", "shapeBreath", 0.08f },
    { "Frost", "shapeFrost", 0.12f },
    { "Shape Damping", "shapeDamping", 0.22f },
    { "Shape Drive", "shapeDrive", 0.16f },
    // amplitude, gesture, body and spectral envelopes
    { "Amp Decay", "envAmpDecay", 0.2f },
    { "Amp Sustain", "envAmpSustain", 0.25f },
    { "Amp Curve", "envAmpCurve", 0.22f },
    { "Amp Velocity", "envAmpVelocity", 0.22f },
    { "Gesture Env Attack", "envGestureAttack", 0.2f },
    { "Gesture Env Decay", "envGestureDecay", 0.2f },
    { "Gesture Env Sustain", "envGestureSustain", 0.22f },
    { "Gesture Env Release", "envGestureRelease", 0.2f },
    { "Gesture Env Amount", "envGestureAmount", 0.25f },
    { "Gesture Env Velocity", "envGestureVelocity", 0.22f },
    { "Body Env Attack", "envBodyAttack", 0.2f },
    { "Body Env Decay", "envBodyDecay", 0.2f },
    { "Body Env Sustain", "envBodySustain", 0.22f },
    { "Body Env Release", "envBodyRelease", 0.2f },
    { "Body Env Amount", "envBodyAmount", 0.25f },
    { "Body Env Velocity", "envBodyVelocity", 0.22f },
    { "Spectral Env Attack", "envSpectralAttack", 0.2f },
    { "Spectral Env Decay", "envSpectralDecay", 0.2f },
    { "Spectral Env Sustain", "envSpectralSustain", 0.22f },
    { "Spectral Env Release", "envSpectralRelease", 0.2f },
    { "Spectral Env Amount", "envSpectralAmount", 0.25f },
    { "Spectral Env Velocity", "envSpectralVelocity", 0.22f },
    // filters, filter envelope and filter colour
    { "Filter 1 Cutoff", "filter1Cutoff", 0.34f },
    { "Filter 1 Resonance", "filter1Resonance", 0.22f },
    { "Filter 1 Drive", "filter1Drive", 0.18f },
    { "Filter 1 Key Track", "filter1KeyTrack", 0.22f },
    { "Filter 1 Envelope", "filter1EnvAmount", 0.25f },
    { "Filter 1 Velocity", "filter1Velocity", 0.22f },
    { "Filter 2 Cutoff", "filter2Cutoff", 0.34f },
    { "Filter 2 Resonance", "filter2Resonance", 0.22f },
    { "Filter 2 Drive", "filter2Drive", 0.18f },
    { "Filter 2 Key Track", "filter2KeyTrack", 0.22f },
    { "Filter 2 Envelope", "filter2EnvAmount", 0.25f },
    { "Filter Balance", "filterBalance", 0.25f },
    { "Filter Env Attack", "filterEnvAttack", 0.2f },
    { "Filter Env Decay", "filterEnvDecay", 0.2f },
    { "Filter Env Sustain", "filterEnvSustain", 0.22f },
    { "Filter Env Release", "filterEnvRelease", 0.2f },
    { "Filter Env Curve", "filterEnvCurve", 0.22f },
    { "Filter Env Velocity", "filterEnvVelocity", 0.22f },
    { "Formant Shift", "filterFormantShift", 0.22f },
    { "Air Damping", "filterAirDamping", 0.22f },
    { "Low End Focus", "filterLowFocus", 0.22f },
    { "Harmonic Tracking", "filterHarmonicTracking", 0.22f },
    { "Filter Stereo", "filterStereo", 0.22f },
    { "Filter Motion", "filterMotion", 0.2f },
    // effects: chorus, ensemble, dimension, delay, reverb, glass, glow
    { "Chorus Amount", "chorusAmount", 0.25f },
    { "Chorus Rate", "chorusRate", 0.2f },
    { "Chorus Depth", "chorusDepth", 0.25f },
    { "Chorus Mix", "chorusMix", 0.25f },
    { "Ensemble FX Amount", "ensembleAmount", 0.25f },
    { "Ensemble FX Rate", "ensembleRate", 0.2f },
    { "Ensemble FX Depth", "ensembleDepth", 0.25f },
    { "Ensemble FX Spread", "ensembleSpread", 0.25f },
    { "Ensemble FX Mix", "ensembleMix", 0.25f },
    { "Dimension Amount", "dimensionAmount", 0.25f },
    { "Dimension Rate", "dimensionRate", 0.2f },
    { "Dimension Depth", "dimensionDepth", 0.25f },
    { "Dimension Spread", "dimensionSpread", 0.25f },
    { "Dimension Tone", "dimensionTone", 0.22f },
    { "Dimension Mix", "dimensionMix", 0.25f },
    { "Delay Time", "delayTime", 0.24f },
    { "Delay Feedback", "delayFeedback", 0.2f },
    { "Delay Mix", "delayMix", 0.24f },
    { "Reverb Amount", "reverbAmount", 0.24f },
    { "Reverb Size", "reverbSize", 0.22f },
    { "Reverb Damp", "reverbDamp", 0.22f },
    { "Reverb Mix", "reverbMix", 0.24f },
    { "Glass Amount", "sparkleAmount", 0.18f },
    { "Glass Color", "sparkleColor", 0.2f },
    { "Glass Motion", "sparkleMotion", 0.18f },
    { "Glass Mix", "sparkleMix", 0.2f },
    { "Glow Amount", "glowAmount", 0.2f },
    { "Glow Warmth", "glowWarmth", 0.2f },
    { "Glow Bloom", "glowBloom", 0.2f },
    { "Glow Mix", "glowMix", 0.2f },
    // LFO 1 to 3
    { "LFO 1 Rate", "lfo1Rate", 0.18f },
    { "LFO 1 Depth", "lfo1Depth", 0.25f },
    { "LFO 1 Phase", "lfo1Phase", 0.25f },
    { "LFO 1 Smooth", "lfo1Smooth", 0.22f },
    { "LFO 1 Bend", "lfo1Bend", 0.22f },
    { "LFO 1 Bias", "lfo1Bias", 0.22f },
    { "LFO 2 Rate", "lfo2Rate", 0.18f },
    { "LFO 2 Depth", "lfo2Depth", 0.25f },
    { "LFO 2 Phase", "lfo2Phase", 0.25f },
    { "LFO 2 Smooth", "lfo2Smooth", 0.22f },
    { "LFO 2 Bend", "lfo2Bend", 0.22f },
    { "LFO 2 Bias", "lfo2Bias", 0.22f },
    { "LFO 3 Rate", "lfo3Rate", 0.18f },
    { "LFO 3 Depth", "lfo3Depth", 0.25f },
    { "LFO 3 Phase", "lfo3Phase", 0.25f },
    { "LFO 3 Smooth", "lfo3Smooth", 0.22f },
    { "LFO 3 Bend", "lfo3Bend", 0.22f },
    { "LFO 3 Bias", "lfo3Bias", 0.22f },
    // random sources 1 and 2
    { "Random 1 Rate", "rnd1Rate", 0.18f },
    { "Random 1 Depth", "rnd1Depth", 0.25f },
    { "Random 1 Smooth", "rnd1Smooth", 0.22f },
    { "Random 1 Bias", "rnd1Bias", 0.22f },
    { "Random 2 Rate", "rnd2Rate", 0.18f },
    { "Random 2 Depth", "rnd2Depth", 0.25f },
    { "Random 2 Smooth", "rnd2Smooth", 0.22f },
    { "Random 2 Bias", "rnd2Bias", 0.22f },
    // motion envelopes 1 to 4
    { "Motion Env 1 Attack", "modEnv1Attack", 0.18f },
    { "Motion Env 1 Decay", "modEnv1Decay", 0.18f },
    { "Motion Env 1 Sustain", "modEnv1Sustain", 0.22f },
    { "Motion Env 1 Release", "modEnv1Release", 0.18f },
    { "Motion Env 1 Curve", "modEnv1Curve", 0.22f },
    { "Motion Env 1 Velocity", "modEnv1Velocity", 0.22f },
    { "Motion Env 2 Attack", "modEnv2Attack", 0.18f },
    { "Motion Env 2 Decay", "modEnv2Decay", 0.18f },
    { "Motion Env 2 Sustain", "modEnv2Sustain", 0.22f },
    { "Motion Env 2 Release", "modEnv2Release", 0.18f },
    { "Motion Env 2 Curve", "modEnv2Curve", 0.22f },
    { "Motion Env 2 Velocity", "modEnv2Velocity", 0.22f },
    { "Motion Env 3 Attack", "modEnv3Attack", 0.18f },
    { "Motion Env 3 Decay", "modEnv3Decay", 0.18f },
    { "Motion Env 3 Sustain", "modEnv3Sustain", 0.22f },
    { "Motion Env 3 Release", "modEnv3Release", 0.18f },
    { "Motion Env 3 Curve", "modEnv3Curve", 0.22f },
    { "Motion Env 3 Velocity", "modEnv3Velocity", 0.22f },
    { "Motion Env 4 Attack", "modEnv4Attack", 0.18f },
    { "Motion Env 4 Decay", "modEnv4Decay", 0.18f },
    { "Motion Env 4 Sustain", "modEnv4Sustain", 0.22f },
    { "Motion Env 4 Release", "modEnv4Release", 0.18f },
    { "Motion Env 4 Curve", "modEnv4Curve", 0.22f },
    { "Motion Env 4 Velocity", "modEnv4Velocity", 0.22f },
};

// If a row is added or removed without changing numModulationTargets, the build fails. The assert
// checks only the count: two rows swapped, or two rows sharing an ID, still compile, and both
// change what a stored target index means.
static_assert (sizeof (modulationTargetTable) / sizeof (modulationTargetTable[0]) == numModulationTargets,
               "the modulation target table has one row per target index");
} // namespace

// Every read of a row comes through here, so an index taken from a preset or the host state never
// reads past the table. For example, -1 and 207 both give row 0, whose empty ID and depth scale of
// 0 make the matrix slot move nothing.
const ModulationTarget& getModulationTarget (int index) noexcept
{
    // Both ends are checked because the index is a signed int that may come from stored data; the
    // comparison with numModulationTargets rejects 207 and above.
    if (index < 0 || index >= numModulationTargets)
        return modulationTargetTable[0];

    // Inside 0..206 the index is the row number itself. The reference points into static storage,
    // so a caller may keep it for the whole run of the program.
    return modulationTargetTable[index];
}

// The range begins with row 0, "Off", so a loop that wants only real parameters must skip the
// first row.
const ModulationTarget* modulationTargetsBegin() noexcept
{
    // The array decays to a pointer to its first row.
    return modulationTargetTable;
}

// The end pointer is one past the last row, so the pair forms the half-open range [begin, end) of
// all 207 rows, usable with standard algorithms and range loops.
const ModulationTarget* modulationTargetsEnd() noexcept
{
    // The end pointer is numModulationTargets rows past the start; the static_assert guarantees
    // that this is exactly the table's end.
    return modulationTargetTable + numModulationTargets;
}

// Each call compares against up to 206 strings, which is why the result should be resolved once
// and stored, not looked up per block.
int getMatrixTargetIndex (const char* parameterId) noexcept
{
    // A null pointer must never reach std::strcmp, so it returns 0 here. An empty ID also gives 0
    // without scanning, because only row 0 has an empty ID and the search below skips that row.
    if (parameterId == nullptr || *parameterId == 0)
        return 0;

    // The search starts at 1 so that row 0's empty ID never matches. Rows are tried in index order
    // and the first equal ID wins; "mainDynamics" returns 1 after one comparison, while
    // "MainDynamics" matches nothing because strcmp compares bytes exactly.
    for (int i = 1; i < numModulationTargets; ++i)
        if (std::strcmp (modulationTargetTable[i].parameterId, parameterId) == 0)
            return i;

    // An unknown ID gives 0, the same as "Off", so a caller cannot tell a missing parameter from
    // one that was never a target.
    return 0;
}
