/*
 * Starts, ends and reconfigures one synthesizer voice, which plays as a group of ensemble members.
 * noteOn records the note, keeps the last output if the voice was still sounding, restarts the
 * envelopes in attack, and draws each member's phase, detune and gain from the caller's
 * juce::Random. It also derives fixed per-member hashes from the note and its age stamp, then
 * calls updateParameters with no pitch bend. updateParameters turns a VoiceParameterBlock into
 * clamped, pre-scaled fields: envelope steps and release factors, filter settings, gains, pans,
 * detune and increments. It snaps smoothed values to their targets on its first call after a note
 * start or reset, and clears the filters when their topology changes. noteOff sends the running
 * envelopes into release; reset returns the voice to silent and idle.
 */
#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace
{
// Used in the one-pole coefficients below, 1 - exp (-2 pi f / rate), with f in hertz.
constexpr float twoPi = 6.283185307179586f;

// A seven-state control read back: round (v) limited to 0..6, halves to even.
int sevenStates (float v) noexcept
{
    // The clamp to ±1000 keeps the int cast within range. Under the default rounding mode, 2.5
    // gives 2, 3.5 gives 4, 7.2 gives 6 and -0.4 gives 0.
    return std::clamp (static_cast<int> (std::nearbyint (std::clamp (v, -1000.0f, 1000.0f))), 0, 6);
}

// Gives the quadratic taper used for the attack, decay and release times.
float square (float x) noexcept { return x * x; }
} // namespace

// These offsets depend only on the member's index and are never drawn again, so they stay the same
// across notes.
Voice::Voice() noexcept
{
    for (int i = 0; i < members; ++i)
    {
        // Member 2, for example, gets a transient offset of 0.34.
        transientOffset[i] = 0.17f * static_cast<float> (i);
        // Member 2 gets a motion offset of 0.254.
        motionOffset[i] = 0.127f * static_cast<float> (i);
    }
}

//==================================================================================================
void Voice::noteOn (int newNote, int newChannel, float newVelocity, uint64_t newAgeStamp,
                    const VoiceParameterBlock& block, double sampleRate, juce::Random& random) noexcept
{
    // A voice that is still active is being taken over: its last output pair is kept as the start
    // of the steal and a 64 count is set. A free voice starts from zeros with no count.
    if (active)
    {
        stealLeft = lastOutLeft;
        stealRight = lastOutRight;
        stealCountdown = 64;
    }
    else
    {
        stealLeft = stealRight = 0.0f;
        stealCountdown = 0;
    }

    // ageStamp and note must be set before the hash loop below, because partialHash reads both.
    ageStamp = newAgeStamp;
    note = newNote;
    channel = newChannel;
    active = keyDown = true;
    velocity = clamp01 (newVelocity);

    // The transient starts at 1 and is scaled by retrigger only at the end of noteOn, because
    // retrigger is computed in updateParameters.
    transientLevel = 1.0f;
    ampLevel = shapedLevel = 0.0f;

    // The four envelopes restart from level 0, even if the previous note left them high.
    for (auto* envelope : { &gestureEnvelope, &bodyEnvelope, &spectralEnvelope, &filterEnvelope })
    {
        envelope->level = 0.0f;
        envelope->stage = EnvelopeStage::attack;
    }

    noiseFast = noiseSlow = toneLeft = toneRight = 0.0f;
    // primed false makes updateParameters snap the smoothed material values, harmonic gains and
    // tone coefficient to their targets, so nothing glides over from the previous note.
    primed = false;
    filterGate[0] = filterGate[1] = 0.0f;
    filterEnabledTarget[0] = block.filter1Enabled ? 1.0f : 0.0f;
    filterEnabledTarget[1] = block.filter2Enabled ? 1.0f : 0.0f;
    clearFilterStates();
    // -1 tells updateParameters that there is no earlier topology, so its first call does not
    // clear the freshly cleared filters a second time.
    filterKey = -1;

    // Keeps every draw strictly below 1, so that phases lie in 0..1. Each note takes two draws
    // plus three per member, in a fixed order, so a generator with the same seed gives the same
    // voice.
    const auto draw = [&random] { return std::min (random.nextFloat(), 0.9999999f); };
    pulsePhase = draw();
    motionPhase = draw();
    ampStage = EnvelopeStage::attack;

    // With divergence 0 the spread is 0. With divergence 1 and cohesion 0.72 it is 1; at cohesion
    // 1 it is 1 × (1 - 0.28 × 0.2) = 0.944.
    const auto phaseSpread = clamp01 (std::pow (clamp01 (block.ensemblePhaseDivergence), 0.82f)
                                      * std::clamp (1.0f - (clamp01 (block.ensembleCohesion) - 0.72f) * 0.2f, 0.78f, 1.08f));

    for (int i = 0; i < members; ++i)
    {
        // c runs linearly with the index; member 0 gets -1.
        const auto c = (static_cast<float> (i) - 3.5f) / 3.5f;
        const auto r1 = draw();
        const auto r2 = draw();
        const auto r3 = draw();
        // A spread of 0 starts every member at phase 0.5, while a spread of 1 uses the raw draw.
        memberPhase[i] = fract (r1 * phaseSpread + (1.0f - phaseSpread) * 0.5f);
        // Detune combines random jitter of ±1.7 with a term of 9c that grows with the member's
        // distance from the centre. Member 0 with r2 = 0.5 gets exactly -9.
        memberDetune[i] = (2.0f * r2 - 1.0f) * 1.7f + 9.0f * c;
        // Member 0 sits at pan 0.07. The base pan is kept so that updateParameters can rescale it
        // on every call without compounding.
        memberBasePan[i] = memberPan[i] = clamp01 (c * 0.43f + 0.5f);
        // Member gains lie in 0.88..1.10.
        memberGain[i] = r3 * 0.22f + 0.88f;
    }

    for (int j = 0; j < members; ++j)
    {
        // The signed hashes are mapped to -1..1. depthHash stays in 0..1.
        onsetHash[j] = 2.0f * partialHash (j, 0.13f) - 1.0f;
        bowHash[j] = 2.0f * partialHash (j, 1.71f) - 1.0f;
        toneHash[j] = 2.0f * partialHash (j, 3.29f) - 1.0f;
        stretchHash[j] = 2.0f * partialHash (j, 4.87f) - 1.0f;
        seatHash[j] = 2.0f * partialHash (j, 6.43f) - 1.0f;
        depthHash[j] = partialHash (j, 8.03f);
    }

    // This loop runs to members inclusive, so these arrays hold one more entry than the member
    // loops.
    for (int k = 0; k <= members; ++k)
    {
        centreOffset[k] = 0.0f;
        leftCorrection[k] = rightCorrection[k] = 1.0f;
    }

    // The note's first settings are derived with a pitch bend of 0.
    updateParameters (block, sampleRate, 0.0f);
    // retrigger lies in 0.32..1.68, so the transient may start above 1.
    transientLevel *= retrigger;
}

void Voice::noteOff() noexcept
{
    // keyDown clears even for a silent voice.
    keyDown = false;

    // An idle amplitude envelope leaves all four envelopes as they are.
    if (ampStage == EnvelopeStage::idle)
        return;

    ampStage = EnvelopeStage::release;

    // Only running envelopes go to release; an idle one stays idle and does not start again.
    for (auto* envelope : { &gestureEnvelope, &bodyEnvelope, &spectralEnvelope, &filterEnvelope })
        if (envelope->stage != EnvelopeStage::idle)
            envelope->stage = EnvelopeStage::release;
}

void Voice::reset() noexcept
{
    // The voice is silenced without a release. note -1 and filterKey -1 make the next note start
    // as on a fresh voice.
    active = keyDown = false;
    ampLevel = shapedLevel = transientLevel = 0.0f;

    for (auto* envelope : { &gestureEnvelope, &bodyEnvelope, &spectralEnvelope, &filterEnvelope })
    {
        envelope->level = 0.0f;
        envelope->stage = EnvelopeStage::idle;
    }

    lastOutLeft = lastOutRight = stealLeft = stealRight = 0.0f;
    stealCountdown = 0;
    primed = false;
    filterGate[0] = filterGate[1] = 0.0f;
    filterEnabledTarget[0] = filterEnabledTarget[1] = 0.0f;
    clearFilterStates();
    ampStage = EnvelopeStage::idle;
    note = -1;
    filterKey = -1;
}

float Voice::partialHash (int j, float offset) const noexcept
{
    // Taking ageStamp % 997 keeps that term at most 996 × 0.037 ≈ 36.9, so a large stamp does not
    // swamp the float sum. Equal inputs always give the same value, and each offset gives a
    // separate series for its own purpose.
    const auto x = static_cast<float> (note + 1) * 12.9898f + static_cast<float> (j + 1) * 78.233f
                   + static_cast<float> (ageStamp % 997u) * 0.037f + offset;
    // fract keeps the result within 0..1.
    return fract (std::sin (x) * 43758.547f);
}

void Voice::clearFilterStates() noexcept
{
    for (auto& state : filterStates)
        state = {};

    lowFocusLeft = lowFocusRight = airLeft = airRight = 0.0f;
}

//==================================================================================================
void Voice::updateParameters (const VoiceParameterBlock& b, double sampleRate, float newPitchBend) noexcept
{
    using namespace VoiceConstants;
    // The rate is also kept in segmentRate.
    const auto rate = static_cast<float> (sampleRate);
    segmentRate = rate;

    // A mainGesture of 0.5 gives state 3. The core value is read on its own scale, not multiplied
    // by 6.
    gestureState = sevenStates (clamp01 (b.mainGesture) * 6.0f);
    fieldState = sevenStates (clamp01 (b.mainField) * 6.0f);
    const auto core = sevenStates (b.mainEnsembleCore);
    const auto g = static_cast<size_t> (gestureState);
    const auto field = static_cast<size_t> (fieldState);
    // The mode indexes unisonCap and is clamped to its four entries.
    const auto mode = static_cast<size_t> (std::clamp (b.performanceMode, 0, 3));

    pitchBend = newPitchBend;
    cohesion = clamp01 (b.ensembleCohesion);
    humanize = clamp01 (b.gestureHumanize);
    // Cohesion 1, humanize 0 and divergence 0.5 give 0.54 × 0.5 = 0.27.
    timingDivergence = (1.0f - cohesion * 0.46f) * clamp01 (humanize * 0.44f + b.ensembleTimingDivergence);
    bowVariation = (1.0f - cohesion * 0.42f) * clamp01 (b.ensembleBowVariation);
    toneVariation = (1.0f - cohesion * 0.48f) * clamp01 (b.ensembleToneVariation);
    resonanceVariation = (1.0f - cohesion * 0.44f) * clamp01 (b.ensembleResonanceVariation);
    sectionMotion = clamp01 (b.ensembleSectionMotion);
    sectionWeight = clamp01 (b.ensembleSectionWeight);
    nearFar = clamp01 (b.ensembleNearFarBalance);
    stereoDepth = clamp01 (b.ensembleStereoDepth);
    // The pressure runs from about 0.716 to 1.551.
    bowPressure = (clamp01 (b.gestureBowPressure) * 0.84f + 0.72f) / 1.0056f;
    bowSpeed = clamp01 (b.gestureBowSpeed);
    contactPosition = clamp01 (b.gestureContactPosition);
    rosin = clamp01 (b.gestureRosin);
    friction = clamp01 (b.gestureFriction);
    bowNoise = clamp01 (b.gestureBowNoise);
    attackTransient = (clamp01 (b.gestureAttackTransient) * 1.85f + 0.35f) / 0.99749994f;
    bloomTime = clamp01 (b.gestureBloomTime);
    swellDepth = clamp01 (b.gestureSwellDepth);
    tremoloRate = clamp01 (b.gestureTremoloRate) * 0.9f + 0.55f;
    tremoloDepth = clamp01 (b.gestureTremoloDepth) * 1.1f + 0.45f;
    pulseShape = clamp01 (b.gesturePulseShape);
    // The drive is 1 at a pulse shape of 0.5 and rises to 8 at either end. pulseNorm is chosen so
    // that pulseNorm × tanh (pulseDrive) equals 1.
    pulseDrive = std::abs (pulseShape - 0.5f) * 2.0f * 7.0f + 1.0f;
    pulseNorm = 1.0f / std::tanh (pulseDrive);
    scrape = clamp01 (b.gestureScrape);
    harmonicExcitation = clamp01 (b.gestureHarmonicExcitation) * 0.9f + 0.55f;
    gestureEdge = clamp01 (b.gestureEdge);
    gestureGrain = clamp01 (b.gestureGrain);
    bodySend = clamp01 (b.gestureBodySend) * 0.84f + 0.58f;
    damping = clamp01 (b.gestureDamping);
    retrigger = clamp01 (b.gestureRetrigger) * 1.36f + 0.32f;
    weight = clamp01 (b.gestureWeight) * 0.7f + 0.65f;
    width = clamp01 (b.gestureWidth) * 0.9f + 0.55f;
    motion = clamp01 (b.gestureMotion) * 0.9f + 0.55f;
    // An envAmpVelocity of 0.5 leaves gestureVelocity as it is.
    velocitySensitivity = clamp01 ((b.envAmpVelocity - 0.5f) * 0.7f + b.gestureVelocity);

    const float amounts[] = { b.envGestureAmount, b.envBodyAmount, b.envSpectralAmount };
    const float velocities[] = { b.envGestureVelocity, b.envBodyVelocity, b.envSpectralVelocity };

    for (int n = 0; n < 3; ++n)
    {
        envelopeAmount[n] = std::clamp (amounts[n], -1.0f, 1.0f);
        // An amount within 1e-5 of 0 counts as off.
        envelopeEnabled[n] = std::abs (envelopeAmount[n]) > 1.0e-5f;
        envelopeVelocity[n] = clamp01 (velocities[n]);
    }

    cutoff1Target = std::clamp (b.filter1Cutoff, 20.0f, 20000.0f);
    cutoff2Target = std::clamp (b.filter2Cutoff, 20.0f, 20000.0f);
    resonance1Target = clamp01 (b.filter1Resonance);
    resonance2Target = clamp01 (b.filter2Resonance);
    drive1Target = clamp01 (b.filter1Drive);
    drive2Target = clamp01 (b.filter2Drive);
    balanceTarget = clamp01 (b.filterBalance);
    keyTrack1 = clamp01 (b.filter1KeyTrack);
    keyTrack2 = clamp01 (b.filter2KeyTrack);
    envAmount1 = std::clamp (b.filter1EnvAmount, -1.0f, 1.0f);
    envAmount2 = std::clamp (b.filter2EnvAmount, -1.0f, 1.0f);
    filterVelocity = clamp01 (b.filter1Velocity);
    filterEnvVelocity = clamp01 (b.filterEnvVelocity);
    filterEnvCurve = clamp01 (b.filterEnvCurve);
    formantShift = std::clamp (b.filterFormantShift, -24.0f, 24.0f);
    airDamping = clamp01 (b.filterAirDamping);
    lowFocus = std::clamp (b.filterLowFocus, -1.0f, 1.0f);
    harmonicTracking = std::clamp (b.filterHarmonicTracking, -1.0f, 1.0f);
    filterStereo = clamp01 (b.filterStereo);
    filterMotion = clamp01 (b.filterMotion);
    routing = std::clamp (b.filterRouting, 0, 2);
    model1 = std::clamp (b.filter1Model, 0, 2);
    mode1 = std::clamp (b.filter1Mode, 0, 3);
    slope1 = std::clamp (b.filter1Slope, 0, 1);
    model2 = std::clamp (b.filter2Model, 0, 2);
    mode2 = std::clamp (b.filter2Mode, 0, 3);
    slope2 = std::clamp (b.filter2Slope, 0, 1);
    // The time constant is 18 ms worth of samples. At 48 kHz that is 864 samples, giving about
    // 0.001157; the max keeps very low rates from dividing by less than 1.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / std::max (rate * 0.018f, 1.0f));

    // Each field's largest value stays below the next multiplier (2 < 4, 10 < 16, 58 < 64, 122 <
    // 128, 378 < 512, 1914 < 2048), so different settings always pack into different keys. For
    // example, routing 1 with model1 2 gives 9.
    const auto key = routing + 4 * model1 + 16 * mode1 + 64 * slope1 + 128 * model2 + 512 * mode2 + 2048 * slope2;
    // A topology change clears the filter memories and closes the gates, so state from one
    // structure is not fed into another.
    if (filterKey >= 0 && key != filterKey)
    {
        clearFilterStates();
        filterGate[0] = filterGate[1] = 0.0f;
    }
    filterKey = key;
    filterEnabledTarget[0] = b.filter1Enabled ? 1.0f : 0.0f;
    filterEnabledTarget[1] = b.filter2Enabled ? 1.0f : 0.0f;

    // A value of 0.5 gives 1, and the ends give 0.45 and 1.55.
    fundamental = (clamp01 (b.shapeFundamental) - 0.5f) * 1.1f + 1.0f;
    evenHarmonics = (clamp01 (b.shapeEvenHarmonics) - 0.5f) * 1.25f + 1.0f;
    oddHarmonics = (clamp01 (b.shapeOddHarmonics) - 0.5f) * 1.35f + 1.0f;
    spectralTilt = (clamp01 (b.shapeSpectralTilt) - 0.5f) * 2.0f;
    inharmonicity = clamp01 (b.shapeInharmonicity);
    harmonicFocus = clamp01 (b.shapeHarmonicFocus);
    lowBody = clamp01 (b.shapeLowBody);
    midBody = clamp01 (b.shapeMidBody);
    highBody = clamp01 (b.shapeHighBody);
    bodyWeight = (clamp01 (b.shapeBodyWeight) - 0.5f) * 0.78f + 1.0f;
    cavity = clamp01 (b.shapeCavity);
    bodyDensity = (clamp01 (b.shapeBodyDensity) - 0.5f) * 0.64f + 1.0f;
    wood = clamp01 (b.shapeWood);
    glass = clamp01 (b.shapeGlass);
    metal = clamp01 (b.shapeMetal);
    crystal = clamp01 (b.shapeCrystal);
    shapeGrain = clamp01 (b.shapeGrain);
    shapeEdge = clamp01 (b.shapeEdge);
    // 0 gives 0.15, 1 gives 1.85.
    airLayer = std::clamp ((clamp01 (b.shapeAirLayer) - 0.5f) * 1.7f + 1.0f, 0.15f, 1.95f);
    shimmer = clamp01 (b.shapeShimmer);
    breath = clamp01 (b.shapeBreath);
    frost = clamp01 (b.shapeFrost);
    shapeDamping = clamp01 (b.shapeDamping);
    drive = clamp01 (b.shapeDrive);

    const auto sizedDensity = clamp01 ((b.ensembleSectionSize - 0.66f) * 0.65f + b.mainDensity);
    const auto n = static_cast<int> (std::nearbyint (static_cast<float> (unisonMembers[static_cast<size_t> (core)] - 1) * sizedDensity)) + 1;
    // At least one member always sounds. With a table entry of 8 and a density of 0.5, n = round
    // (3.5) + 1 = 5, and the mode's cap can lower it further.
    unisonCount = n < 1 ? 1 : std::min (n, unisonCap[mode]);

    const auto attackSeconds = std::clamp ((square (b.mainAttack) * 7.5f + 0.22f) * attackBase[g]
                                               * (bloomTime * 0.62f + 0.72f) / 0.999f,
                                           0.002f, 4.0f);
    // For example, 0.1 s at 48 kHz gives a step of 1/4800.
    ampAttackStep = 1.0f / std::max (rate * attackSeconds, 1.0f);
    ampSustain = clamp01 (b.envAmpSustain);
    ampCurve = clamp01 (b.envAmpCurve);

    const auto decaySetting = std::min (b.envAmpDecay, 1.0f);
    // The step is 0 when the decay is negative, near 0 or the sustain is near 1. Otherwise, with
    // sustain 0.5 and decay 0.5, the time is 0.5² × 8 + 0.001 = 2.001 s, and at 48 kHz the step is
    // 0.5 / 96048 ≈ 5.2e-6.
    ampDecayStep = (b.envAmpDecay < 0.0f || decaySetting <= 1.0e-6f || ampSustain >= 0.99999f)
                       ? 0.0f
                       : (1.0f - ampSustain) / std::max (rate * (square (decaySetting) * 8.0f + 0.001f), 1.0f);

    computeEnvelopeRates (sampleRate, gestureEnvelope, b.envGestureAttack, b.envGestureDecay,
                          b.envGestureSustain, b.envGestureRelease, 4.0f, 8.0f, 12.0f);
    computeEnvelopeRates (sampleRate, bodyEnvelope, b.envBodyAttack, b.envBodyDecay,
                          b.envBodySustain, b.envBodyRelease, 8.0f, 12.0f, 18.0f);
    computeEnvelopeRates (sampleRate, spectralEnvelope, b.envSpectralAttack, b.envSpectralDecay,
                          b.envSpectralSustain, b.envSpectralRelease, 6.0f, 10.0f, 15.0f);

    {
        const auto ta = std::clamp (b.filterEnvAttack, 0.001f, 10.0f);
        const auto td = std::clamp (b.filterEnvDecay, 0.001f, 20.0f);
        const auto tr = std::clamp (b.filterEnvRelease, 0.001f, 45.0f);
        filterEnvelope.attackStep = 1.0f / std::max (rate * ta, 1.0f);
        filterEnvelope.sustain = clamp01 (b.filterEnvSustain);
        filterEnvelope.decayStep = filterEnvelope.sustain >= 0.99999f ? 0.0f
                                       : (1.0f - filterEnvelope.sustain) / std::max (rate * td, 1.0f);
        filterEnvelope.releaseFactor = releaseFactorFor (rate, tr);
    }

    {
        const auto r = std::clamp (b.mainRelease, 0.0f, 1.5f);
        const auto k = std::clamp ((1.12f - damping * 0.28f) / 0.98f * bodySend, 0.55f, 1.65f);
        const auto t1 = std::clamp ((square (std::min (r, 1.0f)) * 7.6f + 0.08f) * releaseScale[g] * k, 0.035f, 12.0f);
        // Above 1 the time bends towards 30 s: r = 1.25 adds a quarter of (30 - t1), and r = 1.5
        // gives exactly 30 s.
        const auto tr = r <= 1.0f ? t1 : t1 + square (2.0f * (r - 1.0f)) * (30.0f - t1);
        ampReleaseFactor = releaseFactorFor (rate, tr);
    }

    // This is a per-sample multiplier, exp (-1 / samples).
    transientDecay = std::exp (-1.0f / std::max ((b.mainAttack * 0.1f + 0.012f) * (damping * 0.36f + 0.82f) * rate, 1.0f));

    const auto br = clamp01 (b.mainBrightness);
    const auto ar = clamp01 (b.mainAir);
    {
        const auto R = (gestureEdge - 0.5f) * 0.25f + br + (contactPosition - 0.5f) * 0.2f + (bowSpeed - 0.5f) * 0.16f
                       + (rosin - 0.35f) * 0.13f + (friction - 0.2f) * 0.11f - (damping - 0.5f) * 0.22f
                       + spectralTilt * 0.18f + (shapeEdge - 0.5f) * 0.17f + frost * 0.12f - (shapeDamping - 0.5f) * 0.3f;
        // R is clamped to 0..1 and tapered by the power 1.6 into a corner of 500 Hz at 0 up to
        // 18000 Hz at 1.
        toneCoefficientTarget = 1.0f - std::exp (-twoPi * (std::pow (clamp01 (R), 1.6f) * 17500.0f + 500.0f) / rate);
    }
    brightPartialLevel = std::pow (br, 1.35f) * (br * 0.02f + 0.01f);
    airPartialLevel = std::pow (ar, 1.45f) * (ar * 0.026f + 0.008f) * (std::max (airLayer - 1.0f, 0.0f) * 1.8f + 1.0f) * airLayer;
    tension = clamp01 (b.mainTension);

    {
        const auto sp = bowSpeed * 0.36f + 0.82f;
        const auto ro = (rosin * 0.34f + 0.88f) / 0.999f;
        evenGainTarget = (br * 0.26f + 0.05f + tension * 0.1f) * harmonicExcitation * ((contactPosition - 0.5f) * 0.44f + 1.0f)
                         * bodySend * (bowPressure * 0.45f + 0.55f) * sp * (ro * 0.12f + 0.88f) * evenHarmonics
                         * (spectralTilt * 0.28f + 1.0f + (harmonicFocus - 0.5f) * 0.7f) * bodyDensity;
        oddGainTarget = (ar * 0.115f + 0.015f + br * 0.045f + tension * 0.07f) * harmonicExcitation
                        * ((gestureEdge - 0.5f) * 0.5f + 1.0f) * (1.0f - (damping - 0.5f) * 0.42f)
                        * (bowPressure * 0.55f + 0.45f) * (sp * 0.16f + 0.84f)
                        * ((friction * 0.3f + 0.9f) / 0.96f * 0.06f + ro * 0.1f + 0.84f) * oddHarmonics
                        * (spectralTilt * 0.48f + 1.0f - (harmonicFocus - 0.5f) * 0.48f)
                        * (1.0f - (shapeDamping - 0.5f) * 0.72f);
    }

    // Only the first call after noteOn or reset snaps these values; later calls leave them to
    // approach their targets.
    if (! primed)
    {
        const float materials[] = { wood, glass, metal, crystal, shapeGrain, shapeEdge };
        std::copy (std::begin (materials), std::end (materials), materialSmoothed);
        evenGain = evenGainTarget;
        oddGain = oddGainTarget;
        toneCoefficient = toneCoefficientTarget;
        primed = true;
    }

    const auto bn = std::pow (bowNoise, 1.85f);
    bowPartialLevel = (bn * 0.046f + 0.0045f) * bowNoiseByGesture[g] * bowPressure
                      * std::clamp (rosin * 0.24f + 0.76f + friction * 0.22f, 0.55f, 1.35f);
    bowNoiseLevel = bn * bowNoiseByGesture[g] * 0.022f * bowPressure * (friction * 0.45f + 0.7f);
    // The pulse depth never exceeds 0.98.
    pulseDepth = std::clamp (VoiceConstants::pulseDepth[g] * tremoloDepth, 0.0f, 0.98f);
    layer1Mix = std::clamp (b.ensembleLayer1Mix / 0.82f, 0.0f, 2.0f);
    layer2Mix = std::clamp (b.ensembleLayer2Mix / 0.48f, 0.0f, 2.25f);
    layer3Mix = std::clamp (b.ensembleLayer3Mix / 0.22f, 0.0f, 3.0f);
    // A negative distribution feeds only octaveDown and a positive one only octaveUp, so at most
    // one of them is nonzero.
    octaveDown = std::clamp (std::max (-b.ensembleOctaveDistribution, 0.0f) * 0.42f, 0.0f, 0.42f);
    octaveUp = std::clamp (std::max (b.ensembleOctaveDistribution, 0.0f) * 0.34f, 0.0f, 0.34f);

    {
        const auto nn = static_cast<float> (note);
        // At note 60, lo is 0.25, mid is 1 and hi is 0.2, so w is 1.45.
        const auto lo = clamp01 ((66.0f - nn) / 24.0f);
        const auto hi = clamp01 ((nn - 54.0f) / 30.0f);
        const auto mid = clamp01 (1.0f - std::abs (nn - 60.0f) / 30.0f);
        const auto w = std::max (lo + mid + hi, 0.001f);
        registerGain = std::clamp (((mid * b.ensembleMidSection + lo * b.ensembleLowSection + hi * b.ensembleHighSection) / w + 0.4f)
                                       / ((lo * 0.55f + mid * 0.72f + hi * 0.48f) / w + 0.4f)
                                       * ((mid * midBody + lo * lowBody + hi * highBody) / w + 0.5f) * bodyWeight,
                                   0.32f, 2.1f);
    }

    const auto m = (sectionMotion * 1.59f + 0.65f) / 0.99979997f;
    motionAmount = (b.mainSpread * 0.8f + 0.2f) * motionByField[field] * m * (stereoDepth * 0.83f + 0.65f) / 0.99859995f * motion;

    {
        const auto t = b.mainTension;
        // The tension sets the pulse rate inside a separate span for each gesture state: 3, 2, or
        // any other state.
        const auto pulseRate = gestureState == 3 ? t * 3.6f + 6.4f : gestureState == 2 ? t * 3.0f + 2.2f : t * 0.75f + 0.45f;
        pulseIncrement = pulseRate * tremoloRate / rate;
    }
    motionIncrement = (static_cast<float> (fieldState) * 0.11f / 6.0f + 0.035f) * m / rate;

    // The pitch bend is in semitones; note 69 with a bend of 2 gives 440 × 2^(1/6) ≈ 493.9 Hz.
    noteFrequency = 440.0f * std::exp2 ((static_cast<float> (note) - 69.0f) / 12.0f) * std::exp2 (pitchBend / 12.0f);
    detuneScale = (b.ensembleControlledDetune + 0.66f) * ((0.72f - cohesion) * 0.55f + 1.0f)
                  * ((b.ensembleRegisterSpread - 0.45f) * clamp01 (std::abs (static_cast<float> (note) - 60.0f) / 36.0f) * 0.75f + 1.0f)
                  * (widthByField[field] * 0.45f + 0.82f) * (b.mainSpread * 1.38f + 0.18f);

    {
        const auto c = std::clamp (1.0f - b.ensembleCenterWeight * 0.82f, 0.18f, 1.45f);
        const auto w = (b.ensembleSectionWidth * 0.65f + 0.55f) * (b.ensemblePlayerSpread * 0.6f + 0.6f) / 1.013928f * width;
        const auto s = (1.0f - cohesion * 0.34f) * clamp01 (humanize * 0.34f + b.ensembleSeatRandomness);

        // Pans are rebuilt from memberBasePan, so repeated calls do not compound the spread.
        for (int i = 0; i < members; ++i)
            memberPan[i] = clamp01 ((memberBasePan[i] - 0.5f) * c * (widthByField[field] * 0.9f + 0.28f) * w + 0.5f
                                    + s * seatHash[i] * 0.22f);
    }

    for (int i = 0; i < members; ++i)
    {
        const auto dh = depthHash[i];
        depthWeight[i] = std::clamp ((0.5f - dh) * (nearFar - 0.5f) * 2.0f * 0.42f + 1.0f - dh * (stereoDepth - 0.42f) * 0.34f,
                                     0.54f, 1.46f);
        memberLevel[i] = memberGain[i] * depthWeight[i];
        // Only members with a positive onset hash start late, and onsetSpan never falls below
        // 0.05.
        onsetDelay[i] = std::max (onsetHash[i], 0.0f) * timingDivergence * 0.66f;
        onsetSpan[i] = std::max (1.0f - onsetDelay[i], 0.05f);
    }

    computePanCorrections();

    // Dividing by the square root of the unison count keeps the level even as members are added:
    // four members halve each one's gain.
    voiceGain = (std::pow (velocity, (0.5f - velocitySensitivity) * 0.55f + 0.74f) * 0.78f + 0.22f)
                * (1.0f / std::sqrt (static_cast<float> (std::max (unisonCount, 1))))
                * (static_cast<float> (core) * 0.035f + 0.88f) * 0.19f * registerGain
                * (sectionWeight * 0.48f + 0.76f) / 1.0383999f * weight;

    // Settings the signal path would otherwise derive every sample.
    ampCurveExponent = curveExponent (ampCurve);
    filterEnvCurveExponent = curveExponent (filterEnvCurve);
    pulseShapeAmount = std::abs (pulseShape - 0.5f) * 2.0f;
    memberDriveGain = drive * 4.2f + 1.0f;
    memberDriveNorm = std::tanh (memberDriveGain);
    // States 5 and 6 have their own transient levels; every other state uses 0.035.
    transientGain = (gestureState == 5 ? 0.22f : gestureState == 6 ? 0.1f : 0.035f) * attackTransient * (gestureEdge * 0.36f + 0.82f);
    breathLevel = std::pow (breath, 1.35f);
    lowFocusCoefficient = 1.0f - std::exp (-twoPi * 240.0f / rate);
    // airDamping 0 puts the corner at 18 kHz, and 1 lowers it to 3960 Hz.
    airCoefficient = 1.0f - std::exp (-twoPi * 18000.0f * std::pow (0.22f, airDamping) / rate);

    computePartialLanes();
    setSoundingMembers (soundingMemberCount());
    panMembers = 0;
    weightLevel = -1.0f;
}
