/*
 * Builds the motion part of an INSPIRE preset. applyMotionRecipe picks one of twelve recipes, and
 * each recipe randomizes one or two modulation sources of the record and then asks for three
 * matrix routings. The member-pointer tables turn a source number into the record fields of that
 * LFO, random source or motion envelope, so one set of helpers can write any of them. A
 * MotionRecipe object holds the record, the draws and a count of routings written, and it fills
 * matrix slots from slot 1 upward until its limit is reached. Every value comes from one
 * InspireDraws, taken in a fixed order.
 */
#include "presets/InspireMotion.h"
#include "presets/FactoryRecipe.h"

#include "engine/ModulationTargetTable.h"

namespace
{
using R = PresetRecord;
using namespace PresetSource;

// Row i holds the fields of LFO i + 1. lfoFieldsOf indexes it from the source number, so the rows
// must stay in source order.
const LfoFields lfos[] = {
    { &R::lfo1Rate, &R::lfo1Depth, &R::lfo1Phase, &R::lfo1Smooth, &R::lfo1Bend, &R::lfo1Bias, &R::lfo1Shape },
    { &R::lfo2Rate, &R::lfo2Depth, &R::lfo2Phase, &R::lfo2Smooth, &R::lfo2Bend, &R::lfo2Bias, &R::lfo2Shape },
    { &R::lfo3Rate, &R::lfo3Depth, &R::lfo3Phase, &R::lfo3Smooth, &R::lfo3Bend, &R::lfo3Bias, &R::lfo3Shape },
};

// Row 0 is random source 1 and row 1 is random source 2, indexed by randomSourceFieldsOf relative
// to random1.
const RandomSourceFields randomSources[] = {
    { &R::rnd1Rate, &R::rnd1Depth, &R::rnd1Smooth, &R::rnd1Bias },
    { &R::rnd2Rate, &R::rnd2Depth, &R::rnd2Smooth, &R::rnd2Bias },
};

// Rows follow motion envelopes 1 to 4 and are indexed by motionEnvelopeFieldsOf relative to
// motionEnv1.
const MotionEnvelopeFields motionEnvelopes[] = {
    { &R::modEnv1Attack, &R::modEnv1Decay, &R::modEnv1Sustain, &R::modEnv1Release, &R::modEnv1Curve, &R::modEnv1Velocity },
    { &R::modEnv2Attack, &R::modEnv2Decay, &R::modEnv2Sustain, &R::modEnv2Release, &R::modEnv2Curve, &R::modEnv2Velocity },
    { &R::modEnv3Attack, &R::modEnv3Decay, &R::modEnv3Sustain, &R::modEnv3Release, &R::modEnv3Curve, &R::modEnv3Velocity },
    { &R::modEnv4Attack, &R::modEnv4Decay, &R::modEnv4Sustain, &R::modEnv4Release, &R::modEnv4Curve, &R::modEnv4Velocity },
};

// Bounds handed to InspireDraws::inRange, which maps one draw r to (hi - lo) r + lo.
struct Range
{
    float lo, hi;
};

// One recipe run: its draws, and the routings it has written against its limit.
class MotionRecipe
{
public:
    // The limit is capped at the record's slot count, so a recipe can never ask for a slot past
    // the matrix. A limit of zero or below leaves every routing unwritten, because written starts
    // at 0 and the check in addLimitedRouting fails at once.
    MotionRecipe (PresetRecord& presetToChange, int limit, InspireDraws& drawsToUse)
        : preset (presetToChange), routingLimit (juce::jmin (limit, PresetRecord::numMatrixSlots)), draws (drawsToUse)
    {
    }

    // Takes exactly one draw. With the range 0.22..0.34 and r = 0.5 it returns 0.28.
    float amount (Range range) { return draws.inRange (range.lo, range.hi); }

    // Takes six draws in a fixed order: rate, depth, phase, smooth, bend, bias. Phase uses the raw
    // 0..1 draw. The shape is passed in and is not drawn. All values are drawn before any field is
    // written, so the draw order does not depend on the order of the assignments below.
    void randomizeLfo (int source, Range rate, Range depth, Range smooth, int shape)
    {
        const auto& lfo = lfoFieldsOf (source);
        const auto newRate = draws.inRange (rate.lo, rate.hi);
        const auto newDepth = draws.inRange (depth.lo, depth.hi);
        const auto newPhase = draws.next();
        const auto newSmooth = draws.inRange (smooth.lo, smooth.hi);
        // Bend and bias stay in narrow bands around 0.5. For example, r = 0.5 gives 0.5 for both.
        const auto newBend = draws.inRange (0.43f, 0.57f);
        const auto newBias = draws.inRange (0.47f, 0.53f);
        preset.*lfo.rate = newRate;
        preset.*lfo.depth = newDepth;
        preset.*lfo.phase = newPhase;
        preset.*lfo.smooth = newSmooth;
        preset.*lfo.bend = newBend;
        preset.*lfo.bias = newBias;
        preset.*lfo.shape = shape;
    }

    // Takes four draws: rate, depth, smooth, and then bias in 0.46..0.54. Nothing is written until
    // all four are drawn.
    void randomizeRandomSource (int source, Range rate, Range depth, Range smooth)
    {
        const auto& random = randomSourceFieldsOf (source);
        const auto newRate = draws.inRange (rate.lo, rate.hi);
        const auto newDepth = draws.inRange (depth.lo, depth.hi);
        const auto newSmooth = draws.inRange (smooth.lo, smooth.hi);
        const auto newBias = draws.inRange (0.46f, 0.54f);
        preset.*random.rate = newRate;
        preset.*random.depth = newDepth;
        preset.*random.smooth = newSmooth;
        preset.*random.bias = newBias;
    }

    // drawn from the end: velocity, curve, release, sustain, decay, attack
    void randomizeMotionEnvelope (int source, Range attack, Range decay, Range sustain, Range release, Range curve, Range velocity)
    {
        // Takes six draws. Each range is passed to the field of the same name, so swapping two
        // arguments swaps the values those fields get.
        const auto& envelope = motionEnvelopeFieldsOf (source);
        const auto newVelocity = draws.inRange (velocity.lo, velocity.hi);
        const auto newCurve = draws.inRange (curve.lo, curve.hi);
        const auto newRelease = draws.inRange (release.lo, release.hi);
        const auto newSustain = draws.inRange (sustain.lo, sustain.hi);
        const auto newDecay = draws.inRange (decay.lo, decay.hi);
        const auto newAttack = draws.inRange (attack.lo, attack.hi);
        preset.*envelope.attack = newAttack;
        preset.*envelope.decay = newDecay;
        preset.*envelope.sustain = newSustain;
        preset.*envelope.release = newRelease;
        preset.*envelope.curve = newCurve;
        preset.*envelope.velocity = newVelocity;
    }

    // The amount is drawn by the caller before, whether or not the routing is written.
    void addLimitedRouting (int source, const char* targetId, float amountValue)
    {
        // The next routing goes into slot written + 1, so routings fill slots 1, 2, 3 with no
        // gaps. The count rises only when setFactoryMatrixSlot reports success, so a rejected
        // routing leaves its slot free for the next one. Once the count reaches the limit, no
        // further slot is touched.
        if (written < routingLimit && setFactoryMatrixSlot (preset, written + 1, source, targetId, amountValue))
            ++written;
    }

private:
    PresetRecord& preset;
    const int routingLimit;
    InspireDraws& draws;
    // Counts the routings that were actually written. It is both the used-slot count and the index
    // of the last slot filled.
    int written = 0;
};
} // namespace

// Out-of-range numbers are clamped rather than rejected. A source below lfo1 gets LFO 1's fields
// and one above lfo3 gets LFO 3's, so the returned reference is always into the table.
const LfoFields& lfoFieldsOf (int source)
{
    return lfos[juce::jlimit (lfo1, lfo3, source) - lfo1];
}

// Clamps to random1..random2 first, so any int maps to one of the two rows.
const RandomSourceFields& randomSourceFieldsOf (int source)
{
    return randomSources[juce::jlimit (random1, random2, source) - random1];
}

// Clamps to motionEnv1..motionEnv4 and then offsets, so any int gives one of the four rows.
const MotionEnvelopeFields& motionEnvelopeFieldsOf (int source)
{
    return motionEnvelopes[juce::jlimit (motionEnv1, motionEnv4, source) - motionEnv1];
}

// Every case takes the same number of draws whatever the routing limit, because each amount is
// drawn before addLimitedRouting decides whether to write. This keeps the draws taken after this
// call in step. An unknown recipe number takes no draws and changes nothing.
void applyMotionRecipe (PresetRecord& preset, int recipe, int routingLimit, int gestureState, InspireDraws& draws)
{
    MotionRecipe m (preset, routingLimit, draws);
    float a = 0.0f;  // each routing's amount, drawn in its own statement before the routing

    switch (recipe)
    {
        case 0:  // bowing sway
            // Recipe 0 takes 6 + 2 + 6 + 1 = 15 draws. With a routing limit of 2, the first two
            // routings fill slots 1 and 2, and the section-motion amount is still drawn but not
            // written.
            m.randomizeLfo (lfo1, { 0.03f, 0.095f }, { 0.12f, 0.2f }, { 0.28f, 0.58f }, 0);
            a = m.amount ({ 0.22f, 0.34f });
            m.addLimitedRouting (lfo1, "gestureBowPressure", a);
            // The negation is applied after the draw, so this routing's amount lies in
            // -0.23..-0.14.
            a = -m.amount ({ 0.14f, 0.23f });
            m.addLimitedRouting (lfo1, "gestureContactPosition", a);
            m.randomizeLfo (lfo3, { 0.012f, 0.038f }, { 0.09f, 0.15f }, { 0.6f, 0.84f }, 0);
            a = m.amount ({ 0.12f, 0.2f });
            m.addLimitedRouting (lfo3, "ensembleSectionMotion", a);
            break;

        case 1:  // restless section
            m.randomizeRandomSource (random1, { 0.025f, 0.105f }, { 0.11f, 0.19f }, { 0.76f, 0.95f });
            a = m.amount ({ 0.2f, 0.34f });
            m.addLimitedRouting (random1, "ensembleTimingDivergence", a);
            a = m.amount ({ 0.16f, 0.28f });
            m.addLimitedRouting (random1, "ensembleBowVariation", a);
            m.randomizeRandomSource (random2, { 0.018f, 0.07f }, { 0.08f, 0.15f }, { 0.84f, 0.98f });
            a = m.amount ({ 0.12f, 0.22f });
            m.addLimitedRouting (random2, "ensembleToneVariation", a);
            break;

        case 2:  // harmonic drift
            m.randomizeLfo (lfo2, { 0.018f, 0.068f }, { 0.11f, 0.19f }, { 0.42f, 0.72f }, 0);
            a = m.amount ({ 0.2f, 0.34f });
            m.addLimitedRouting (lfo2, "shapeHarmonicFocus", a);
            a = m.amount ({ 0.14f, 0.24f });
            // The tilt routing is reversed on a bright record: with mainBrightness 0.7 and a = 0.2
            // the amount written is -0.2. At exactly 0.58 it stays positive.
            m.addLimitedRouting (lfo2, "shapeSpectralTilt", preset.mainBrightness > 0.58f ? -a : a);
            m.randomizeRandomSource (random2, { 0.018f, 0.075f }, { 0.08f, 0.14f }, { 0.84f, 0.98f });
            a = m.amount ({ 0.11f, 0.19f });
            m.addLimitedRouting (random2, "shapeAirLayer", a);
            break;

        case 3:  // body swell
            m.randomizeMotionEnvelope (motionEnv2, { 0.22f, 0.9f }, { 0.8f, 2.8f }, { 0.62f, 0.86f }, { 2.2f, 6.5f }, { 0.38f, 0.58f }, { 0.14f, 0.38f });
            a = m.amount ({ 0.11f, 0.2f });
            m.addLimitedRouting (motionEnv2, "gestureBodySend", a);
            a = m.amount ({ 0.08f, 0.16f });
            m.addLimitedRouting (motionEnv2, "shapeBodyWeight", a);
            a = m.amount ({ 0.06f, 0.12f });
            m.addLimitedRouting (motionEnv2, "shapeCavity", a);
            break;

        case 4:  // slow spectral bloom
            m.randomizeMotionEnvelope (motionEnv3, { 1.0f, 4.2f }, { 2.0f, 6.2f }, { 0.44f, 0.76f }, { 5.0f, 13.5f }, { 0.42f, 0.62f }, { 0.04f, 0.2f });
            a = m.amount ({ 0.12f, 0.22f });
            m.addLimitedRouting (motionEnv3, "shapeHarmonicFocus", a);
            a = m.amount ({ 0.08f, 0.16f });
            // The same sign rule as recipe 2, with a higher brightness threshold of 0.62.
            m.addLimitedRouting (motionEnv3, "shapeSpectralTilt", preset.mainBrightness > 0.62f ? -a : a);
            a = m.amount ({ 0.07f, 0.14f });
            // The target is chosen from the record's current mainAir, and the amount is already
            // drawn. Either branch therefore takes the same single draw.
            m.addLimitedRouting (motionEnv3, preset.mainAir > 0.52f ? "shapeShimmer" : "shapeAirLayer", a);
            break;

        case 5:  // space drift
            m.randomizeLfo (lfo3, { 0.012f, 0.046f }, { 0.12f, 0.2f }, { 0.62f, 0.88f }, 0);
            a = m.amount ({ 0.18f, 0.28f });
            m.addLimitedRouting (lfo3, "ensembleNearFarBalance", a);
            a = m.amount ({ 0.16f, 0.26f });
            m.addLimitedRouting (lfo3, "ensembleStereoDepth", a);
            a = m.amount ({ 0.09f, 0.16f });
            m.addLimitedRouting (lfo3, "reverbMix", a);
            break;

        case 6:  // air shimmer
            m.randomizeRandomSource (random2, { 0.014f, 0.065f }, { 0.1f, 0.17f }, { 0.87f, 0.98f });
            a = m.amount ({ 0.14f, 0.25f });
            m.addLimitedRouting (random2, "shapeShimmer", a);
            a = m.amount ({ 0.12f, 0.21f });
            m.addLimitedRouting (random2, "shapeAirLayer", a);
            a = m.amount ({ 0.08f, 0.15f });
            m.addLimitedRouting (random2, "shapeFrost", a);
            break;

        case 7:  // long room bloom
            m.randomizeMotionEnvelope (motionEnv4, { 2.5f, 8.0f }, { 4.0f, 11.0f }, { 0.46f, 0.78f }, { 10.0f, 28.0f }, { 0.42f, 0.6f }, { 0.02f, 0.14f });
            a = m.amount ({ 0.08f, 0.15f });
            m.addLimitedRouting (motionEnv4, "reverbMix", a);
            a = m.amount ({ 0.08f, 0.16f });
            // The target depends on the record's dimension switch at this moment, not on any draw.
            m.addLimitedRouting (motionEnv4, preset.dimension ? "dimensionSpread" : "ensembleStereoDepth", a);
            a = m.amount ({ 0.06f, 0.12f });
            m.addLimitedRouting (motionEnv4, "reverbSize", a);
            break;

        case 8:  // pulsing section
            m.randomizeLfo (lfo1, { 0.28f, 0.82f }, { 0.08f, 0.15f }, { 0.1f, 0.3f }, 1);
            a = m.amount ({ 0.18f, 0.3f });
            m.addLimitedRouting (lfo1, "ensembleSectionMotion", a);
            a = m.amount ({ 0.14f, 0.24f });
            m.addLimitedRouting (lfo1, "gestureMotion", a);
            a = m.amount ({ 0.1f, 0.18f });
            // gestureState is read only here. Any value other than 3 routes to the pulse shape.
            m.addLimitedRouting (lfo1, gestureState == 3 ? "gestureTremoloDepth" : "gesturePulseShape", a);
            break;

        case 9:  // attack accent
            m.randomizeMotionEnvelope (motionEnv1, { 0.006f, 0.075f }, { 0.12f, 0.58f }, { 0.16f, 0.48f }, { 0.35f, 1.7f }, { 0.34f, 0.56f }, { 0.28f, 0.66f });
            a = m.amount ({ 0.11f, 0.2f });
            m.addLimitedRouting (motionEnv1, "gestureAttackTransient", a);
            a = m.amount ({ 0.08f, 0.16f });
            m.addLimitedRouting (motionEnv1, "gestureHarmonicExcitation", a);
            a = m.amount ({ 0.06f, 0.12f });
            m.addLimitedRouting (motionEnv1, "gestureEdge", a);
            break;

        case 10:  // living seats
            m.randomizeRandomSource (random1, { 0.02f, 0.085f }, { 0.09f, 0.16f }, { 0.8f, 0.96f });
            a = m.amount ({ 0.16f, 0.28f });
            m.addLimitedRouting (random1, "ensembleResonanceVariation", a);
            a = m.amount ({ 0.12f, 0.22f });
            m.addLimitedRouting (random1, "ensembleSeatRandomness", a);
            m.randomizeLfo (lfo3, { 0.01f, 0.036f }, { 0.08f, 0.14f }, { 0.65f, 0.9f }, 0);
            a = m.amount ({ 0.1f, 0.18f });
            m.addLimitedRouting (lfo3, "ensembleSectionWidth", a);
            break;

        case 11:  // breathing air
            m.randomizeLfo (lfo2, { 0.016f, 0.06f }, { 0.09f, 0.16f }, { 0.48f, 0.76f }, 0);
            a = m.amount ({ 0.16f, 0.27f });
            m.addLimitedRouting (lfo2, "shapeAirLayer", a);
            m.randomizeRandomSource (random2, { 0.016f, 0.068f }, { 0.07f, 0.13f }, { 0.88f, 0.98f });
            a = m.amount ({ 0.08f, 0.14f });
            m.addLimitedRouting (random2, "shapeBreath", a);
            a = m.amount ({ 0.08f, 0.15f });
            m.addLimitedRouting (random2, "shapeShimmer", a);
            break;

        // No source is set up and no slot is written, so the record keeps whatever it held before
        // the call.
        default:
            break;
    }
}
