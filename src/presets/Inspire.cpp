/*
 * Draws a random preset for INSPIRE. inspirePreset starts from the captured current record and
 * passes one InspireDraws stream through a fixed chain of helpers, each writing its own group of
 * fields. Later groups read values that earlier ones wrote (macros, ensemble timing divergence,
 * gesture fields, the filter 1 cutoff), so the chain order is a dependency order as well as a draw
 * order. Several draws happen only on some branches, so one changed choice shifts every later
 * value for the same seed. The modulation switches and matrix are cleared after the sources are
 * drawn; effects, an optional motion recipe and the default MIDI routings follow.
 */
#include "core/PluginProcessor.h"
#include "presets/FactoryRecipe.h"
#include "presets/InspireMotion.h"

#include <cmath>

// INSPIRE draws a new sound that still sounds like the instrument: macros first, then every other
// setting from a range of its own, many of them tied to the macros just drawn. Every draw is one
// statement (a helper call or `r = draws.next()`), so the statements give the order of the draws
// and one seed gives one record. Single precision throughout, grouped as written.

namespace
{
using R = PresetRecord;
using namespace PresetSource;

// Arguments follow juce::jlimit's order: lower bound, upper bound, then value.
float limited (float lo, float hi, float value)
{
    return juce::jlimit (lo, hi, value);
}

// The GESTURE states 0..6 with the chances 34, 34, 8, 5, 9, 4 and 6 %.
int drawGestureState (InspireDraws& draws)
{
    const auto r = draws.next();
    const float bounds[] = { 0.34f, 0.68f, 0.76f, 0.81f, 0.9f, 0.94f };
    int state = 0;

    // The bounds are cumulative. r = 0.8 passes 0.34, 0.68 and 0.76 and stops at 0.81, giving
    // state 3; any r of 0.94 or more passes all six bounds and gives state 6.
    while (state < 6 && r >= bounds[state])
        ++state;

    return state;
}

// The macros come from the stream right after the GESTURE state, and every later group reads them,
// so this must run before drawEnsemble.
void drawMacros (R& p, InspireDraws& draws)
{
    p.mainField = draws.around (0.18f, 0.64f);  // continuous; applying snaps it to a state
    p.mainDynamics = draws.around (0.2f, 0.62f);
    p.mainDensity = draws.around (0.18f, 0.68f);
    p.mainSpread = draws.around (0.22f, 0.62f);
    p.mainTension = draws.around (0.42f, 0.52f);
    p.mainBrightness = draws.around (0.28f, 0.64f);
    p.mainAir = draws.around (0.18f, 0.66f);
    p.mainAttack = draws.around (0.06f, 0.48f);
    p.mainRelease = draws.around (0.24f, 0.66f);
    // A whole-number draw, unlike the other macros.
    p.mainEnsembleCore = draws.below (7);
}

void drawEnsemble (R& p, InspireDraws& draws)
{
    auto r = draws.next();
    // Section size follows density: density 0.5 with r = 0.5 gives 0.06 + 0.36 + 0.16 = 0.58, and
    // the clamp holds it within 0.2..0.95.
    p.ensembleSectionSize = limited (0.2f, 0.95f, r * 0.12f + (p.mainDensity * 0.72f + 0.16f));
    p.ensembleLowSection = draws.around (0.34f, 0.46f);
    p.ensembleMidSection = draws.around (0.48f, 0.44f);
    p.ensembleHighSection = draws.around (0.24f, 0.52f);
    p.ensembleRegisterSpread = draws.around (0.24f, 0.56f);
    p.ensembleOctaveDistribution = draws.bipolar (0.28f);
    p.ensembleTimingDivergence = draws.around (0.06f, 0.34f);
    p.ensembleBowVariation = draws.around (0.1f, 0.42f);
    p.ensembleToneVariation = draws.around (0.08f, 0.36f);
    p.ensemblePhaseDivergence = draws.around (0.24f, 0.54f);
    p.ensembleResonanceVariation = draws.around (0.06f, 0.3f);
    p.ensembleControlledDetune = draws.around (0.16f, 0.44f);
    // No draw is taken here: width follows mainSpread alone. A spread of 0.5 gives 0.56, and 0.02
    // gives 0.2144, which the clamp raises to 0.24.
    p.ensembleSectionWidth = limited (0.24f, 0.96f, p.mainSpread * 0.72f + 0.2f);
    p.ensemblePlayerSpread = draws.around (0.34f, 0.54f);
    p.ensembleCenterWeight = draws.around (0.42f, 0.3f);
    p.ensembleNearFarBalance = draws.around (0.43f, 0.14f);
    p.ensembleStereoDepth = draws.around (0.2f, 0.56f);
    p.ensembleSeatRandomness = draws.around (0.0f, 0.16f);
    p.ensembleCohesion = draws.around (0.5f, 0.4f);
    p.ensembleLayer1Mix = draws.around (0.66f, 0.3f);
    p.ensembleLayer2Mix = draws.around (0.26f, 0.48f);
    p.ensembleLayer3Mix = draws.around (0.08f, 0.34f);
    p.ensembleSectionMotion = draws.around (0.06f, 0.38f);
    p.ensembleSectionWeight = draws.around (0.36f, 0.46f);
}

void drawGesture (R& p, InspireDraws& draws)
{
    // The macros are copied once; each line below mixes them with one fresh draw r, taken just
    // before its use.
    const auto dynamics = p.mainDynamics, tension = p.mainTension, brightness = p.mainBrightness;
    const auto field = p.mainField, density = p.mainDensity, attack = p.mainAttack, release = p.mainRelease;

    auto r = draws.next();
    // The macro mix is clamped to 0..1 before scaling. With dynamics, tension and brightness at
    // 0.5 the mix is 0.45, which scales to 0.416, and r = 0.5 adds 0.04 for 0.456.
    p.gestureBowPressure = limited (0.18f, 0.72f, (limited (0.0f, 1.0f, (dynamics * 0.38f + tension * 0.34f) + brightness * 0.18f) * 0.48f + 0.2f) + r * 0.08f);
    r = draws.next();
    p.gestureBowSpeed = limited (0.22f, 0.82f, r * 0.16f + (dynamics * 0.34f + 0.3f));
    r = draws.next();
    p.gestureContactPosition = limited (0.22f, 0.78f, (r - 0.5f) * 0.18f + (0.58f - tension * 0.2f));
    r = draws.next();
    p.gestureRosin = limited (0.1f, 0.62f, r * 0.08f + ((tension * 0.2f + 0.16f) + dynamics * 0.1f));
    r = draws.next();
    // Reads the bow pressure written above, so these two lines must keep their order.
    p.gestureFriction = limited (0.06f, 0.5f, r * 0.06f + ((p.gestureBowPressure * 0.26f + 0.08f) + tension * 0.1f));
    const auto noiseChoice = draws.next();
    r = draws.next();
    // Both draws are taken whatever the choice, so the stream always moves by two. With r = 0.5
    // the result is 0.0175 when the choice is under 0.72, otherwise 0.0675.
    p.gestureBowNoise = limited (0.0f, 0.1f, noiseChoice < 0.72f ? r * 0.035f : r * 0.065f + 0.035f);
    r = draws.next();
    p.gestureAttackTransient = limited (0.16f, 0.76f, r * 0.12f + ((1.0f - attack) * 0.34f + 0.22f));
    r = draws.next();
    p.gestureBloomTime = limited (0.2f, 0.82f, r * 0.08f + ((attack * 0.34f + 0.28f) + release * 0.16f));
    r = draws.next();
    p.gestureSwellDepth = limited (0.0f, 0.48f, r * 0.08f + (field * 0.12f + attack * 0.26f));
    r = draws.next();
    p.gestureTremoloRate = limited (0.2f, 0.82f, r * 0.12f + (tension * 0.34f + 0.3f));
    r = draws.next();
    p.gestureTremoloDepth = limited (0.18f, 0.82f, r * 0.1f + ((tension * 0.28f + 0.26f) + dynamics * 0.18f));
    r = draws.next();
    p.gesturePulseShape = limited (0.18f, 0.82f, r * 0.2f + (tension * 0.22f + 0.34f));
    r = draws.next();
    // Depends on the gestureFriction written earlier in this function.
    p.gestureScrape = limited (0.0f, 0.3f, r * 0.05f + (tension * 0.16f + p.gestureFriction * 0.12f));
    r = draws.next();
    p.gestureHarmonicExcitation = limited (0.28f, 0.82f, r * 0.08f + ((brightness * 0.34f + 0.34f) + p.mainAir * 0.12f));
    r = draws.next();
    p.gestureEdge = limited (0.22f, 0.82f, r * 0.1f + ((brightness * 0.3f + 0.3f) + tension * 0.12f));
    r = draws.next();
    p.gestureGrain = limited (0.0f, 0.22f, r * 0.05f + (p.gestureEdge * 0.06f + tension * 0.08f));
    r = draws.next();
    p.gestureBodySend = limited (0.28f, 0.82f, r * 0.08f + ((density * 0.2f + 0.38f) + release * 0.12f));
    r = draws.next();
    p.gestureDamping = limited (0.24f, 0.82f, r * 0.08f + ((0.62f - brightness * 0.2f) + release * 0.1f));
    r = draws.next();
    // Depends on the gestureAttackTransient written earlier in this function.
    p.gestureRetrigger = limited (0.28f, 0.76f, r * 0.1f + (p.gestureAttackTransient * 0.22f + 0.38f));
    r = draws.next();
    // Reads ensembleTimingDivergence, so drawEnsemble must run first.
    p.gestureHumanize = limited (0.0f, 0.24f, r * 0.08f + p.ensembleTimingDivergence * 0.16f);
    r = draws.next();
    p.gestureWeight = limited (0.28f, 0.78f, r * 0.08f + ((density * 0.24f + 0.34f) + dynamics * 0.12f));
    r = draws.next();
    p.gestureWidth = limited (0.28f, 0.82f, r * 0.1f + (p.mainSpread * 0.34f + 0.32f));
    r = draws.next();
    p.gestureMotion = limited (0.22f, 0.78f, r * 0.1f + ((field * 0.24f + 0.3f) + tension * 0.12f));
    r = draws.next();
    p.gestureVelocity = limited (0.28f, 0.78f, r * 0.1f + (dynamics * 0.24f + 0.36f));
}

// One material gets its main range, the other three a trace.
struct Material
{
    // Record field this material writes, assigned through p.*field.
    float PresetRecord::*field;
    // mainScale and mainOffset shape the main draw before the mainLow..mainHigh clamp; the trace
    // is r times traceScale alone.
    float mainScale, mainOffset, mainLow, mainHigh, traceScale;
};

// Row order gives the index matched against the drawn main material, and also the order of the
// four material draws.
const Material materials[] = {
    { &R::shapeWood,    0.26f, 0.28f, 0.18f, 0.62f, 0.1f },
    { &R::shapeGlass,   0.25f, 0.24f, 0.16f, 0.58f, 0.08f },
    { &R::shapeMetal,   0.22f, 0.2f,  0.12f, 0.5f,  0.07f },
    { &R::shapeCrystal, 0.24f, 0.22f, 0.12f, 0.52f, 0.07f },
};

void drawShape (R& p, InspireDraws& draws)
{
    const auto tension = p.mainTension, density = p.mainDensity, air = p.mainAir;
    // Weighs brightness against air, so both at 0.5 give 0.5. The fundamental, harmonic, tilt,
    // body, edge and frost lines below read it.
    const auto blend = limited (0.0f, 1.0f, p.mainBrightness * 0.72f + air * 0.28f);

    auto r = draws.next();
    p.shapeFundamental = limited (0.34f, 0.82f, r * 0.12f + (0.62f - blend * 0.18f));
    r = draws.next();
    p.shapeEvenHarmonics = limited (0.24f, 0.82f, r * 0.14f + (blend * 0.34f + 0.34f));
    r = draws.next();
    p.shapeOddHarmonics = limited (0.22f, 0.8f, r * 0.14f + (tension * 0.3f + 0.32f));
    r = draws.next();
    p.shapeSpectralTilt = limited (0.2f, 0.82f, r * 0.1f + (blend * 0.4f + 0.34f));
    r = draws.next();
    p.shapeInharmonicity = limited (0.0f, 0.28f, r * 0.08f + tension * 0.15f);
    r = draws.next();
    p.shapeHarmonicFocus = limited (0.18f, 0.84f, r * 0.22f + (tension * 0.2f + 0.34f));
    r = draws.next();
    p.shapeLowBody = limited (0.28f, 0.86f, r * 0.12f + (0.66f - blend * 0.24f));
    r = draws.next();
    p.shapeMidBody = limited (0.32f, 0.88f, r * 0.12f + (density * 0.22f + 0.48f));
    r = draws.next();
    p.shapeHighBody = limited (0.2f, 0.84f, r * 0.1f + (blend * 0.4f + 0.3f));
    r = draws.next();
    p.shapeBodyWeight = limited (0.3f, 0.88f, r * 0.1f + ((density * 0.18f + 0.58f) - air * 0.12f));
    r = draws.next();
    // Cavity rises as density falls: density 0.25 with r = 0 gives 0.75 × 0.24 + 0.06 = 0.24.
    p.shapeCavity = limited (0.0f, 0.55f, r * 0.16f + ((1.0f - density) * 0.24f + 0.06f));
    r = draws.next();
    p.shapeBodyDensity = limited (0.26f, 0.86f, r * 0.1f + (density * 0.3f + 0.44f));

    // Drawn before the loop, so it costs one draw even when no material is main.
    const auto mainMaterial = draws.below (5);  // 4: none, all four get traces

    for (int m = 0; m < 4; ++m)
    {
        const auto& material = materials[m];
        // Each material takes one draw, whether it is main or a trace.
        r = draws.next();
        // Traces are not clamped. With wood as the main material and r = 0.5, wood gets 0.41; a
        // glass trace with r = 0.5 gets 0.04.
        p.*material.field = m == mainMaterial ? limited (material.mainLow, material.mainHigh, r * material.mainScale + material.mainOffset)
                                              : r * material.traceScale;
    }

    r = draws.next();
    p.shapeGrain = limited (0.0f, 0.34f, r * 0.12f + tension * 0.14f);
    r = draws.next();
    p.shapeEdge = limited (0.24f, 0.82f, r * 0.12f + (blend * 0.34f + 0.34f));
    r = draws.next();
    p.shapeAirLayer = limited (0.24f, 0.84f, r * 0.1f + (air * 0.42f + 0.34f));
    r = draws.next();
    p.shapeShimmer = limited (0.0f, 0.42f, r * 0.1f + air * 0.22f);
    r = draws.next();
    p.shapeBreath = limited (0.0f, 0.1f, r * 0.035f + air * 0.045f);
    r = draws.next();
    p.shapeFrost = limited (0.0f, 0.36f, r * 0.08f + blend * 0.18f);
    r = draws.next();
    // Reads the release macro rather than the brightness blend.
    p.shapeDamping = limited (0.24f, 0.78f, r * 0.12f + (0.62f - p.mainRelease * 0.2f));
    r = draws.next();
    p.shapeDrive = limited (0.0f, 0.3f, r * 0.08f + tension * 0.12f);
}

void drawEnvelopes (R& p, InspireDraws& draws)
{
    const auto decayChoice = draws.next();
    // The around draw happens only when decayChoice is 0.4 or more, so a zero decay leaves the
    // stream one draw shorter for every later field.
    p.envAmpDecay = decayChoice < 0.4f ? 0.0f : draws.around (0.05f, 0.24f);
    p.envAmpSustain = draws.around (0.74f, 0.25f);
    p.envAmpCurve = draws.around (0.38f, 0.24f);
    p.envAmpVelocity = draws.around (0.34f, 0.36f);
    p.envGestureAttack = draws.around (0.02f, 0.24f);
    p.envGestureDecay = draws.around (0.08f, 0.38f);
    p.envGestureSustain = draws.around (0.52f, 0.4f);
    p.envGestureRelease = draws.around (0.12f, 0.42f);
    auto swing = draws.bipolar (0.34f);
    // A bipolar swing shifted by tension: tension 0.9 adds 0.048 before the clamp to -0.42..0.48.
    p.envGestureAmount = limited (-0.42f, 0.48f, swing + (p.mainTension - 0.5f) * 0.12f);
    p.envGestureVelocity = draws.around (0.34f, 0.36f);
    p.envBodyAttack = draws.around (0.08f, 0.34f);
    p.envBodyDecay = draws.around (0.18f, 0.42f);
    p.envBodySustain = draws.around (0.58f, 0.36f);
    p.envBodyRelease = draws.around (0.24f, 0.48f);
    swing = draws.bipolar (0.3f);
    // Shifted by density: density 0.1 subtracts 0.04 before the clamp.
    p.envBodyAmount = limited (-0.34f, 0.44f, swing + (p.mainDensity - 0.5f) * 0.1f);
    p.envBodyVelocity = draws.around (0.32f, 0.34f);
    p.envSpectralAttack = draws.around (0.04f, 0.3f);
    p.envSpectralDecay = draws.around (0.12f, 0.4f);
    p.envSpectralSustain = draws.around (0.46f, 0.42f);
    p.envSpectralRelease = draws.around (0.18f, 0.46f);
    swing = draws.bipolar (0.34f);
    // Shifted by brightness: brightness 0.5 adds nothing.
    p.envSpectralAmount = limited (-0.46f, 0.46f, swing + (p.mainBrightness - 0.5f) * 0.1f);
    p.envSpectralVelocity = draws.around (0.3f, 0.4f);
}

void drawFilters (R& p, InspireDraws& draws)
{
    const auto u = draws.next();
    // One draw sets both switches. Below 0.42 neither is on; from 0.42 to below 0.7 only filter 1;
    // from 0.7 to below 0.88 both; at 0.88 and above only filter 2.
    p.filter1Enabled = 0.42f <= u && u < 0.88f;
    p.filter2Enabled = u >= 0.7f;
    p.filterRouting = draws.below (3);
    p.filter1Model = draws.below (3);
    auto choice = draws.next();
    // below(4) is drawn only when choice is 0.72 or more; otherwise the mode is 0 and no extra
    // draw is taken. The filter 2 mode works the same way.
    p.filter1Mode = choice < 0.72f ? 0 : draws.below (4);
    choice = draws.next();
    p.filter1Slope = choice < 0.72f ? 0 : 1;
    auto r = draws.next();
    // Cutoff grows with brightness raised to 1.35. Brightness 1 with r = 0.5 gives 900 + 14500 +
    // 900 = 16300; brightness 0 with r = 0 gives 900.
    const auto cutoff1 = limited (180.0f, 18000.0f, r * 1800.0f + (std::pow (p.mainBrightness, 1.35f) * 14500.0f + 900.0f));
    p.filter1Cutoff = cutoff1;
    p.filter1Resonance = draws.around (0.04f, 0.34f);
    p.filter1Drive = draws.around (0.0f, 0.18f);
    p.filter1KeyTrack = draws.around (0.08f, 0.48f);
    p.filter1EnvAmount = draws.bipolar (0.36f);
    p.filter1Velocity = draws.around (0.1f, 0.42f);
    p.filter2Model = draws.below (3);
    choice = draws.next();
    p.filter2Mode = choice < 0.76f ? 0 : draws.below (4);
    choice = draws.next();
    p.filter2Slope = choice < 0.78f ? 0 : 1;
    r = draws.next();
    // Filter 2 follows filter 1's clamped cutoff: cutoff1 = 2000 with r = 0.5 gives 0.77 × 2000 =
    // 1540, which then passes the 120..17000 clamp.
    p.filter2Cutoff = limited (120.0f, 17000.0f, (r * 0.62f + 0.46f) * cutoff1);
    p.filter2Resonance = draws.around (0.02f, 0.3f);
    p.filter2Drive = draws.around (0.0f, 0.16f);
    p.filter2KeyTrack = draws.around (0.04f, 0.42f);
    p.filter2EnvAmount = draws.bipolar (0.32f);
    p.filterBalance = draws.around (0.22f, 0.56f);
    p.filterEnvAttack = draws.around (0.01f, 1.4f);
    p.filterEnvDecay = draws.around (0.08f, 3.2f);
    p.filterEnvSustain = draws.around (0.34f, 0.58f);
    p.filterEnvRelease = draws.around (0.25f, 7.5f);
    p.filterEnvCurve = draws.around (0.32f, 0.36f);
    p.filterEnvVelocity = draws.around (0.1f, 0.48f);
    p.filterFormantShift = draws.bipolar (7.0f);
    p.filterAirDamping = draws.around (0.0f, 0.38f);
    p.filterLowFocus = draws.bipolar (0.34f);
    p.filterHarmonicTracking = draws.bipolar (0.32f);
    p.filterStereo = draws.around (0.0f, 0.18f);
    p.filterMotion = draws.around (0.0f, 0.34f);
}

// u + s r for each setting of a source, drawn along the row
struct Spread
{
    // Passed to draws.around as its two arguments, u first.
    float u, s;
};

struct LfoSpreads
{
    Spread rate, depth, phase, smooth, bend, bias;
};

// One row per LFO in lfo1..lfo3 order, indexed by lfo - lfo1, so those sources must stay
// consecutive numbers for the index to fit.
const LfoSpreads lfoSpreads[] = {
    { { 0.025f, 0.22f }, { 0.02f, 0.1f }, { 0.0f, 1.0f }, { 0.0f, 0.35f }, { 0.35f, 0.3f }, { 0.4f, 0.2f } },
    { { 0.035f, 0.3f }, { 0.01f, 0.08f }, { 0.0f, 1.0f }, { 0.0f, 0.42f }, { 0.35f, 0.3f }, { 0.4f, 0.2f } },
    { { 0.015f, 0.16f }, { 0.01f, 0.07f }, { 0.0f, 1.0f }, { 0.12f, 0.48f }, { 0.38f, 0.24f }, { 0.42f, 0.16f } },
};

struct RandomSourceSpreads
{
    Spread rate, depth, smooth, bias;
};

// One row per random source from random1 to random2, indexed by source - random1.
const RandomSourceSpreads randomSourceSpreads[] = {
    { { 0.03f, 0.3f }, { 0.015f, 0.1f }, { 0.35f, 0.45f }, { 0.38f, 0.24f } },
    { { 0.015f, 0.18f }, { 0.01f, 0.08f }, { 0.48f, 0.42f }, { 0.38f, 0.24f } },
};

struct MotionEnvelopeSpreads
{
    Spread attack, decay, sustain, release, curve, velocity;
};

// One row per motion envelope from motionEnv1 to motionEnv4, indexed by source - motionEnv1.
const MotionEnvelopeSpreads motionEnvelopeSpreads[] = {
    { { 0.008f, 0.24f }, { 0.08f, 0.75f }, { 0.28f, 0.58f }, { 0.18f, 2.1f }, { 0.34f, 0.32f }, { 0.18f, 0.48f } },
    { { 0.18f, 1.4f }, { 0.4f, 2.6f }, { 0.38f, 0.52f }, { 0.8f, 5.2f }, { 0.3f, 0.4f }, { 0.08f, 0.34f } },
    { { 0.65f, 3.8f }, { 1.1f, 5.5f }, { 0.26f, 0.58f }, { 2.4f, 11.0f }, { 0.34f, 0.36f }, { 0.0f, 0.24f } },
    { { 2.0f, 7.0f }, { 2.8f, 9.0f }, { 0.42f, 0.46f }, { 6.0f, 22.0f }, { 0.36f, 0.3f }, { 0.0f, 0.16f } },
};

void drawModulationSources (R& p, InspireDraws& draws)
{
    // Each call is one around draw with the row's two numbers.
    const auto drawn = [&draws] (Spread spread) { return draws.around (spread.u, spread.s); };

    for (int lfo = lfo1; lfo <= lfo3; ++lfo)
    {
        const auto& fields = lfoFieldsOf (lfo);
        const auto& spreads = lfoSpreads[lfo - lfo1];
        p.*fields.rate = drawn (spreads.rate);
        p.*fields.depth = drawn (spreads.depth);
        p.*fields.phase = drawn (spreads.phase);
        p.*fields.smooth = drawn (spreads.smooth);
        p.*fields.bend = drawn (spreads.bend);
        p.*fields.bias = drawn (spreads.bias);
        // Shape is drawn after the six spread fields of the same LFO.
        p.*fields.shape = draws.below (4);
    }

    for (int source = random1; source <= random2; ++source)
    {
        const auto& fields = randomSourceFieldsOf (source);
        const auto& spreads = randomSourceSpreads[source - random1];
        p.*fields.rate = drawn (spreads.rate);
        p.*fields.depth = drawn (spreads.depth);
        p.*fields.smooth = drawn (spreads.smooth);
        p.*fields.bias = drawn (spreads.bias);
    }

    for (int source = motionEnv1; source <= motionEnv4; ++source)
    {
        const auto& fields = motionEnvelopeFieldsOf (source);
        const auto& spreads = motionEnvelopeSpreads[source - motionEnv1];
        p.*fields.attack = drawn (spreads.attack);
        p.*fields.decay = drawn (spreads.decay);
        p.*fields.sustain = drawn (spreads.sustain);
        p.*fields.release = drawn (spreads.release);
        p.*fields.curve = drawn (spreads.curve);
        p.*fields.velocity = drawn (spreads.velocity);
    }
}

// Every source from lfo1 to motionEnv4 needs a switch from sourceSwitchOf, because the result is
// assigned through directly. The source settings drawn earlier stay in the record while switched
// off.
void switchModulationOff (R& p)
{
    for (int source = lfo1; source <= motionEnv4; ++source)
        p.*sourceSwitchOf (source) = false;

    // Value-initialising the arrays clears every slot, including the routings capturePreset
    // carried over, so later routings fill from slot 1.
    p.matrixEnabled = {};
    p.matrixSource = {};
    p.matrixTarget = {};
    p.matrixAmount = {};
}

void drawEffects (R& p, InspireDraws& draws)
{
    // at most one of chorus, ensemble and dimension; the others keep no amount and no mix
    const auto effect = draws.below (4);
    // 1, 2 and 3 pick chorus, ensemble and dimension; any other value leaves all three off.
    p.chorus = effect == 1;
    p.ensemble = effect == 2;
    p.dimension = effect == 3;

    // Amount and mix are drawn only for the chosen effect, while the other fields are always
    // drawn, so the number of draws here depends on the effect.
    p.chorusAmount = p.chorus ? draws.around (0.18f, 0.4f) : 0.0f;
    p.chorusRate = draws.around (0.05f, 0.34f);
    p.chorusDepth = draws.around (0.18f, 0.48f);
    p.chorusMix = p.chorus ? draws.around (0.08f, 0.18f) : 0.0f;

    p.ensembleAmount = p.ensemble ? draws.around (0.18f, 0.42f) : 0.0f;
    p.ensembleRate = draws.around (0.035f, 0.24f);
    p.ensembleDepth = draws.around (0.24f, 0.46f);
    p.ensembleSpread = draws.around (0.46f, 0.42f);
    p.ensembleMix = p.ensemble ? draws.around (0.08f, 0.2f) : 0.0f;

    p.dimensionAmount = p.dimension ? draws.around (0.16f, 0.38f) : 0.0f;
    p.dimensionRate = draws.around (0.04f, 0.28f);
    p.dimensionDepth = draws.around (0.18f, 0.42f);
    p.dimensionSpread = draws.around (0.48f, 0.44f);
    p.dimensionTone = draws.around (0.38f, 0.42f);
    p.dimensionMix = p.dimension ? draws.around (0.07f, 0.18f) : 0.0f;

    const auto field = p.mainField;
    const auto delayChoice = draws.next();
    // Delay chance grows with the field, from 0.16 at field 0 to 0.4 at field 1.
    p.delayEnabled = delayChoice < (field * 0.24f + 0.16f);
    // Type, time and feedback are drawn even with delay off; only the mix draw is skipped.
    p.delayType = draws.below (6);
    p.delayTime = draws.around (0.16f, 0.62f);
    p.delayFeedback = draws.around (0.14f, 0.34f);
    p.delayMix = p.delayEnabled ? draws.around (0.035f, 0.13f) : 0.0f;

    p.reverb = true;
    const auto reverbChoice = draws.next();

    // Below 0.72 one below(4) draw picks the type; otherwise the type is 4 plus a below(2) draw.
    if (reverbChoice < 0.72f)
    {
        p.reverbType = draws.below (4);
    }
    else
    {
        const auto largeSpace = draws.below (2);
        p.reverbType = 4 + largeSpace;
    }

    auto r = draws.next();
    // With field 0.5 and r = 0.5, the amount is 0.05 + 0.17 + 0.28 = 0.5.
    p.reverbAmount = limited (0.22f, 0.72f, r * 0.1f + (field * 0.34f + 0.28f));
    r = draws.next();
    p.reverbSize = limited (0.28f, 0.94f, r * 0.12f + (field * 0.42f + 0.38f));
    r = draws.next();
    p.reverbDamp = limited (0.2f, 0.82f, r * 0.12f + (0.62f - p.mainBrightness * 0.28f));
    r = draws.next();
    p.reverbMix = limited (0.08f, 0.34f, r * 0.06f + (field * 0.2f + 0.1f));

    const auto glassChoice = draws.next();
    // The chance rises from 0.18 at air 0 to 0.48 at air 1; sparkle and glow share this one
    // switch.
    const bool glass = glassChoice < (p.mainAir * 0.3f + 0.18f);
    p.sparkleGlowEnabled = glass;
    p.sparkleAmount = glass ? draws.around (0.0f, 0.34f) : 0.0f;
    p.sparkleColor = draws.around (0.38f, 0.44f);
    p.sparkleMotion = draws.around (0.0f, 0.36f);
    p.sparkleMix = glass ? draws.around (0.0f, 0.14f) : 0.0f;
    p.glowAmount = glass ? draws.around (0.0f, 0.36f) : 0.0f;
    p.glowWarmth = draws.around (0.36f, 0.46f);
    p.glowBloom = draws.around (0.2f, 0.44f);
    p.glowMix = glass ? draws.around (0.0f, 0.15f) : 0.0f;
}

// 0, 1, 2 or 3 routings with the chances 25, 45, 25 and 5 %.
int drawRoutingLimit (InspireDraws& draws)
{
    const auto r = draws.next();
    // The bounds are cumulative: r = 0.6 passes 0.25 but not 0.7, giving 1.
    return r < 0.25f ? 0 : r < 0.7f ? 1 : r < 0.95f ? 2 : 3;
}

// Recipe 0..11: a plain draw, then the first check that applies and wins its own draw can steer it
// (pulsing for the GESTURE states 2, 3 and 5, an attack accent for fast attacks, space for wide
// fields, air for airy sounds).
int drawMotionRecipe (const R& p, int gestureState, InspireDraws& draws)
{
    // The plain recipe is always drawn first, even when a check below replaces it.
    const auto recipe = draws.below (12);

    if (gestureState == 2 || gestureState == 3 || gestureState == 5)
    {
        // Each check that applies takes its own draw even when it loses, so state 2 with r = 0.5
        // spends a draw and moves on to the attack check.
        const auto r = draws.next();

        if (r < 0.42f)
            return 8;
    }

    if (p.mainAttack < 0.2f)
    {
        const auto r = draws.next();

        if (r < 0.3f)
            return 9;
    }

    if (p.mainField > 0.58f)
    {
        const auto r = draws.next();

        if (r < 0.38f)
        {
            // The coin is drawn only after its check wins.
            const auto heads = draws.coin();
            return heads ? 5 : 7;
        }
    }

    if (p.mainAir > 0.6f)
    {
        const auto r = draws.next();

        if (r < 0.34f)
        {
            const auto heads = draws.coin();
            return heads ? 6 : 11;
        }
    }

    return recipe;
}
} // namespace

PresetRecord VessaneTirelAudioProcessor::inspirePreset() const
{
    // juce::Random's default constructor seeds itself, so each call gives a different sound; the
    // overload with a seeded Random repeats a result.
    juce::Random random;
    return inspirePreset (random);
}

// The same stream state gives the same record, because every choice below comes from draws on
// random.
PresetRecord VessaneTirelAudioProcessor::inspirePreset (juce::Random& random) const
{
    // only the older engine settings and the output level survive from the current sound
    auto p = capturePreset();
    // Name and category are fixed for every inspired record.
    p.name = "Inspired Vessane";
    p.category = "User";
    InspireDraws draws (random);

    // The GESTURE state is the first draw; state 3 is stored as 0.5 and state 6 as 1.
    const auto gestureState = drawGestureState (draws);
    p.mainGesture = static_cast<float> (gestureState) / 6.0f;
    drawMacros (p, draws);
    drawEnsemble (p, draws);
    drawGesture (p, draws);
    drawShape (p, draws);
    drawEnvelopes (p, draws);
    drawFilters (p, draws);
    // Sources are drawn before switchModulationOff, so they keep their drawn settings while
    // switched off over an empty matrix.
    drawModulationSources (p, draws);
    switchModulationOff (p);
    drawEffects (p, draws);

    const auto routingLimit = drawRoutingLimit (draws);

    // A limit of 0 skips both the recipe draw and applyMotionRecipe, so no further draws are
    // taken.
    if (routingLimit > 0)
    {
        const auto recipe = drawMotionRecipe (p, gestureState, draws);
        applyMotionRecipe (p, recipe, routingLimit, gestureState, draws);
    }

    // Runs last, so these six take the first slots still free after any recipe routings.
    addDefaultMidiRoutings (p);
    return p;
}
