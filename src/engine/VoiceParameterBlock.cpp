/*
 * Reads one block's voice settings through a table that gives each field a parameter id, a
 * fallback, a conversion kind and a member pointer to its destination. The constructor resolves
 * each id into handles[i] in table order. fill walks the same table, reads each handle either raw
 * or with modulation, converts the value and writes it through the member pointer. Position i
 * therefore ties handle, row and field together, and the static_assert holds the table's length to
 * numFields.
 */
#include "engine/VoiceParameterBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
using B = VoiceParameterBlock;

// How the value v that a parameter read returns becomes its field.
enum class Stored
{
    asRead,         // v
    onOff,          // v >= 0.5
    rounded,        // v rounded to the nearest integer
    // For example, applyContrast (0.7, 1.22) = 0.2 * 1.22 + 0.5 = 0.744.
    contrast,       // applyContrast (v, k)
    // For mainBrightness at its fallback of 0.62, the contrast gives 0.644, and 0.644 raised to
    // the power 0.88 is about 0.679.
    contrastPower,  // clamp01 (pow (applyContrast (v, k), power))
    // For mainSpread at 0.72 with mainField 0, the contrast gives 0.7816, and the offset of
    // -0.0275 leaves about 0.754.
    spread,         // clamp01 (applyContrast (v, k) + (this block's mainField - 0.5) * 0.055)
    // A read of 0.5 gives 0.455, 1 gives 1.045, and 0 gives -0.135, which is clamped to 0. The
    // upper limit of 1.5 is reached from a read of about 1.386.
    release,        // clamp ((v - 0.75) * 1.18 + 0.75, 0, 1.5)
    // A read of 0 gives -24 dB (0.0631), 1 gives +9 dB (2.818), and the fallback 0.8181818 gives
    // +3 dB (about 1.41). The -100 dB floor only applies for reads below about -2.30.
    decibels        // v read without modulation; gain of 33 * v - 24 dB, floor -100 dB
};

// One table row. Each helper below sets exactly one of value, flag and choice, and fill
// dereferences only the one that the row's `stored` kind names. The fields k and power matter only
// to the contrast kinds.
struct FieldRow
{
    // Passed to the resolver once, in the constructor.
    const char* parameterId;
    // Handed with the handle to each read in fill. For the decibels row it is in the parameter's
    // own scale, before conversion, not in decibels.
    float fallback;
    Stored stored;
    // The contrast factor for contrast, contrastPower and spread rows.
    float k = 0.0f;
    // The exponent for contrastPower rows only, and 1 everywhere else.
    float power = 1.0f;
    // The destination for every float kind, including decibels.
    float B::* value = nullptr;
    bool B::* flag = nullptr;
    // The destination for rounded rows only.
    int32_t B::* choice = nullptr;
};

// Each helper builds a row of its own kind: it sets the one member pointer that kind writes,
// leaves the others null, and gives defaults for k and power where the kind ignores them.
constexpr FieldRow asRead (const char* id, float fallback, float B::* field)
{
    return { id, fallback, Stored::asRead, 0.0f, 1.0f, field, nullptr, nullptr };
}

constexpr FieldRow onOff (const char* id, float fallback, bool B::* field)
{
    return { id, fallback, Stored::onOff, 0.0f, 1.0f, nullptr, field, nullptr };
}

// The field gets the read rounded by roundToChoice.
constexpr FieldRow rounded (const char* id, float fallback, int32_t B::* field)
{
    return { id, fallback, Stored::rounded, 0.0f, 1.0f, nullptr, nullptr, field };
}

// k multiplies the distance from 0.5, so a k of 1 would only clamp the read to [0, 1].
constexpr FieldRow contrast (const char* id, float fallback, float B::* field, float k)
{
    return { id, fallback, Stored::contrast, k, 1.0f, field, nullptr, nullptr };
}

// power is applied after the contrast and before the final clamp.
constexpr FieldRow contrastPower (const char* id, float fallback, float B::* field, float k, float power)
{
    return { id, fallback, Stored::contrastPower, k, power, field, nullptr, nullptr };
}

// Reads block.mainField during fill, so it relies on the order of fieldRows rather than on that
// field's initial value.
constexpr FieldRow spread (const char* id, float fallback, float B::* field, float k)
{
    return { id, fallback, Stored::spread, k, 1.0f, field, nullptr, nullptr };
}

// Takes no k, because the slope 1.18 and pivot 0.75 are fixed in fill.
constexpr FieldRow release (const char* id, float fallback, float B::* field)
{
    return { id, fallback, Stored::release, 0.0f, 1.0f, field, nullptr, nullptr };
}

// The field is written from the raw read, so modulation never reaches the output gain.
constexpr FieldRow decibels (const char* id, float fallback, float B::* field)
{
    return { id, fallback, Stored::decibels, 0.0f, 1.0f, field, nullptr, nullptr };
}

// One row a field, in the record's declaration order (mainField precedes mainSpread, which reads it).
constexpr FieldRow fieldRows[] = {
    asRead        ("mainGesture",                0.0f,   &B::mainGesture),
    asRead        ("mainEnsembleCore",           3.0f,   &B::mainEnsembleCore),
    asRead        ("mainField",                  0.0f,   &B::mainField),
    contrast      ("mainDynamics",               0.58f,  &B::mainDynamics, 1.22f),
    contrast      ("mainDensity",                0.66f,  &B::mainDensity, 1.24f),
    spread        ("mainSpread",                 0.72f,  &B::mainSpread, 1.28f),
    contrast      ("mainTension",                0.38f,  &B::mainTension, 1.3f),
    contrastPower ("mainBrightness",             0.62f,  &B::mainBrightness, 1.2f, 0.88f),
    contrastPower ("mainAir",                    0.48f,  &B::mainAir, 1.22f, 0.82f),
    contrastPower ("mainAttack",                 0.28f,  &B::mainAttack, 1.12f, 1.05f),
    release       ("mainRelease",                0.62f,  &B::mainRelease),
    asRead        ("ensembleSectionSize",        0.66f,  &B::ensembleSectionSize),
    asRead        ("ensembleLowSection",         0.55f,  &B::ensembleLowSection),
    asRead        ("ensembleMidSection",         0.72f,  &B::ensembleMidSection),
    asRead        ("ensembleHighSection",        0.48f,  &B::ensembleHighSection),
    asRead        ("ensembleRegisterSpread",     0.45f,  &B::ensembleRegisterSpread),
    asRead        ("ensembleOctaveDistribution", 0.0f,   &B::ensembleOctaveDistribution),
    asRead        ("ensembleTimingDivergence",   0.0f,   &B::ensembleTimingDivergence),
    asRead        ("ensembleBowVariation",       0.0f,   &B::ensembleBowVariation),
    asRead        ("ensembleToneVariation",      0.0f,   &B::ensembleToneVariation),
    asRead        ("ensemblePhaseDivergence",    1.0f,   &B::ensemblePhaseDivergence),
    asRead        ("ensembleResonanceVariation", 0.0f,   &B::ensembleResonanceVariation),
    asRead        ("ensembleControlledDetune",   0.34f,  &B::ensembleControlledDetune),
    asRead        ("ensembleSectionWidth",       0.72f,  &B::ensembleSectionWidth),
    asRead        ("ensemblePlayerSpread",       0.66f,  &B::ensemblePlayerSpread),
    asRead        ("ensembleCenterWeight",       0.0f,   &B::ensembleCenterWeight),
    asRead        ("ensembleNearFarBalance",     0.5f,   &B::ensembleNearFarBalance),
    asRead        ("ensembleStereoDepth",        0.42f,  &B::ensembleStereoDepth),
    asRead        ("ensembleSeatRandomness",     0.0f,   &B::ensembleSeatRandomness),
    asRead        ("ensembleCohesion",           0.72f,  &B::ensembleCohesion),
    asRead        ("ensembleLayer1Mix",          0.82f,  &B::ensembleLayer1Mix),
    asRead        ("ensembleLayer2Mix",          0.48f,  &B::ensembleLayer2Mix),
    asRead        ("ensembleLayer3Mix",          0.22f,  &B::ensembleLayer3Mix),
    asRead        ("ensembleSectionMotion",      0.22f,  &B::ensembleSectionMotion),
    asRead        ("ensembleSectionWeight",      0.58f,  &B::ensembleSectionWeight),
    asRead        ("gestureBowPressure",         0.34f,  &B::gestureBowPressure),
    asRead        ("gestureBowSpeed",            0.5f,   &B::gestureBowSpeed),
    asRead        ("gestureContactPosition",     0.5f,   &B::gestureContactPosition),
    asRead        ("gestureRosin",               0.35f,  &B::gestureRosin),
    asRead        ("gestureFriction",            0.2f,   &B::gestureFriction),
    asRead        ("gestureBowNoise",            0.0f,   &B::gestureBowNoise),
    asRead        ("gestureAttackTransient",     0.35f,  &B::gestureAttackTransient),
    asRead        ("gestureBloomTime",           0.45f,  &B::gestureBloomTime),
    asRead        ("gestureSwellDepth",          0.0f,   &B::gestureSwellDepth),
    asRead        ("gestureTremoloRate",         0.5f,   &B::gestureTremoloRate),
    asRead        ("gestureTremoloDepth",        0.5f,   &B::gestureTremoloDepth),
    asRead        ("gesturePulseShape",          0.5f,   &B::gesturePulseShape),
    asRead        ("gestureScrape",              0.0f,   &B::gestureScrape),
    asRead        ("gestureHarmonicExcitation",  0.5f,   &B::gestureHarmonicExcitation),
    asRead        ("gestureEdge",                0.5f,   &B::gestureEdge),
    asRead        ("gestureGrain",               0.0f,   &B::gestureGrain),
    asRead        ("gestureBodySend",            0.5f,   &B::gestureBodySend),
    asRead        ("gestureDamping",             0.5f,   &B::gestureDamping),
    asRead        ("gestureRetrigger",           0.5f,   &B::gestureRetrigger),
    asRead        ("gestureHumanize",            0.0f,   &B::gestureHumanize),
    asRead        ("gestureWeight",              0.5f,   &B::gestureWeight),
    asRead        ("gestureWidth",               0.5f,   &B::gestureWidth),
    asRead        ("gestureMotion",              0.5f,   &B::gestureMotion),
    asRead        ("gestureVelocity",            0.5f,   &B::gestureVelocity),
    asRead        ("shapeFundamental",           0.5f,   &B::shapeFundamental),
    asRead        ("shapeEvenHarmonics",         0.5f,   &B::shapeEvenHarmonics),
    asRead        ("shapeOddHarmonics",          0.5f,   &B::shapeOddHarmonics),
    asRead        ("shapeSpectralTilt",          0.5f,   &B::shapeSpectralTilt),
    asRead        ("shapeInharmonicity",         0.0f,   &B::shapeInharmonicity),
    asRead        ("shapeHarmonicFocus",         0.5f,   &B::shapeHarmonicFocus),
    asRead        ("shapeLowBody",               0.5f,   &B::shapeLowBody),
    asRead        ("shapeMidBody",               0.5f,   &B::shapeMidBody),
    asRead        ("shapeHighBody",              0.5f,   &B::shapeHighBody),
    asRead        ("shapeBodyWeight",            0.5f,   &B::shapeBodyWeight),
    asRead        ("shapeCavity",                0.0f,   &B::shapeCavity),
    asRead        ("shapeBodyDensity",           0.5f,   &B::shapeBodyDensity),
    asRead        ("shapeWood",                  0.0f,   &B::shapeWood),
    asRead        ("shapeGlass",                 0.0f,   &B::shapeGlass),
    asRead        ("shapeMetal",                 0.0f,   &B::shapeMetal),
    asRead        ("shapeCrystal",               0.0f,   &B::shapeCrystal),
    asRead        ("shapeGrain",                 0.0f,   &B::shapeGrain),
    asRead        ("shapeEdge",                  0.5f,   &B::shapeEdge),
    asRead        ("shapeAirLayer",              0.5f,   &B::shapeAirLayer),
    asRead        ("shapeShimmer",               0.0f,   &B::shapeShimmer),
    asRead        ("shapeBreath",                0.0f,   &B::shapeBreath),
    asRead        ("shapeFrost",                 0.0f,   &B::shapeFrost),
    asRead        ("shapeDamping",               0.5f,   &B::shapeDamping),
    asRead        ("shapeDrive",                 0.0f,   &B::shapeDrive),
    asRead        ("envAmpDecay",                0.0f,   &B::envAmpDecay),
    asRead        ("envAmpSustain",              1.0f,   &B::envAmpSustain),
    asRead        ("envAmpCurve",                0.5f,   &B::envAmpCurve),
    asRead        ("envAmpVelocity",             0.5f,   &B::envAmpVelocity),
    asRead        ("envGestureAttack",           0.08f,  &B::envGestureAttack),
    asRead        ("envGestureDecay",            0.22f,  &B::envGestureDecay),
    asRead        ("envGestureSustain",          0.72f,  &B::envGestureSustain),
    asRead        ("envGestureRelease",          0.3f,   &B::envGestureRelease),
    asRead        ("envGestureAmount",           0.0f,   &B::envGestureAmount),
    asRead        ("envGestureVelocity",         0.5f,   &B::envGestureVelocity),
    asRead        ("envBodyAttack",              0.18f,  &B::envBodyAttack),
    asRead        ("envBodyDecay",               0.38f,  &B::envBodyDecay),
    asRead        ("envBodySustain",             0.78f,  &B::envBodySustain),
    asRead        ("envBodyRelease",             0.58f,  &B::envBodyRelease),
    asRead        ("envBodyAmount",              0.0f,   &B::envBodyAmount),
    asRead        ("envBodyVelocity",            0.5f,   &B::envBodyVelocity),
    asRead        ("envSpectralAttack",          0.1f,   &B::envSpectralAttack),
    asRead        ("envSpectralDecay",           0.3f,   &B::envSpectralDecay),
    asRead        ("envSpectralSustain",         0.68f,  &B::envSpectralSustain),
    asRead        ("envSpectralRelease",         0.42f,  &B::envSpectralRelease),
    asRead        ("envSpectralAmount",          0.0f,   &B::envSpectralAmount),
    asRead        ("envSpectralVelocity",        0.5f,   &B::envSpectralVelocity),
    onOff         ("filter1Enabled",             0.0f,   &B::filter1Enabled),
    onOff         ("filter2Enabled",             0.0f,   &B::filter2Enabled),
    rounded       ("filterRouting",              0.0f,   &B::filterRouting),
    rounded       ("filter1Model",               0.0f,   &B::filter1Model),
    rounded       ("filter1Mode",                0.0f,   &B::filter1Mode),
    rounded       ("filter1Slope",               0.0f,   &B::filter1Slope),
    asRead        ("filter1Cutoff",              10000.0f, &B::filter1Cutoff),
    asRead        ("filter1Resonance",           0.12f,  &B::filter1Resonance),
    asRead        ("filter1Drive",               0.05f,  &B::filter1Drive),
    asRead        ("filter1KeyTrack",            0.25f,  &B::filter1KeyTrack),
    asRead        ("filter1EnvAmount",           0.0f,   &B::filter1EnvAmount),
    asRead        ("filter1Velocity",            0.2f,   &B::filter1Velocity),
    rounded       ("filter2Model",               0.0f,   &B::filter2Model),
    rounded       ("filter2Mode",                0.0f,   &B::filter2Mode),
    rounded       ("filter2Slope",               0.0f,   &B::filter2Slope),
    asRead        ("filter2Cutoff",              6500.0f, &B::filter2Cutoff),
    asRead        ("filter2Resonance",           0.08f,  &B::filter2Resonance),
    asRead        ("filter2Drive",               0.0f,   &B::filter2Drive),
    asRead        ("filter2KeyTrack",            0.15f,  &B::filter2KeyTrack),
    asRead        ("filter2EnvAmount",           0.0f,   &B::filter2EnvAmount),
    asRead        ("filterBalance",              0.35f,  &B::filterBalance),
    asRead        ("filterEnvAttack",            0.05f,  &B::filterEnvAttack),
    asRead        ("filterEnvDecay",             0.6f,   &B::filterEnvDecay),
    asRead        ("filterEnvSustain",           0.72f,  &B::filterEnvSustain),
    asRead        ("filterEnvRelease",           2.0f,   &B::filterEnvRelease),
    asRead        ("filterEnvCurve",             0.5f,   &B::filterEnvCurve),
    asRead        ("filterEnvVelocity",          0.25f,  &B::filterEnvVelocity),
    asRead        ("filterFormantShift",         0.0f,   &B::filterFormantShift),
    asRead        ("filterAirDamping",           0.0f,   &B::filterAirDamping),
    asRead        ("filterLowFocus",             0.0f,   &B::filterLowFocus),
    asRead        ("filterHarmonicTracking",     0.0f,   &B::filterHarmonicTracking),
    asRead        ("filterStereo",               0.0f,   &B::filterStereo),
    asRead        ("filterMotion",               0.0f,   &B::filterMotion),
    decibels      ("output",                     0.8181818f, &B::outputGain),
    rounded       ("performanceMode",            1.0f,   &B::performanceMode),
};

// Compares only the count. A row added without raising numFields, or the reverse, fails to
// compile, but a row out of order does not.
static_assert (std::size (fieldRows) == VoiceParameterReader::numFields, "one row a field");

// In the default rounding mode std::nearbyint rounds halves to even, so 2.5 gives 2, 3.5 gives 4
// and 1.6 gives 2.
int32_t roundToChoice (float v) noexcept
{
    // choices and switches are small integers; the limit only keeps the conversion defined
    return static_cast<int32_t> (std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, v)));
}
} // namespace

// handles[i] is resolved from fieldRows[i], so fill can pair the two by index.
VoiceParameterReader::VoiceParameterReader (const ParameterResolver& resolve)
{
    // handles.size() equals numFields, which the static_assert ties to the table's length, so
    // fieldRows[i] stays in range.
    for (size_t i = 0; i < handles.size(); ++i)
        handles[i] = resolve (fieldRows[i].parameterId);
}

// Makes one pass in table order, and each row writes its field once per call, so the block's
// initial values never survive a fill.
void VoiceParameterReader::fill (VoiceParameterBlock& block, const float* modulationSums) const noexcept
{
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& row = fieldRows[i];

        // The decibels row uses readRawParameter instead of the modulated read and leaves the
        // iteration with continue, so it never reaches the switch.
        if (row.stored == Stored::decibels)
        {
            const auto v = readRawParameter (handles[i], row.fallback);
            // For reads in 0..1 the value maps linearly onto -24..+9 dB before it is converted to
            // a linear gain.
            block.*row.value = juce::Decibels::decibelsToGain (v * 33.0f - 24.0f, -100.0f);
            continue;
        }

        // Every other row reads with this block's modulation sums, passed along with the handle
        // and the fallback.
        const auto v = readModulatedParameter (handles[i], row.fallback, modulationSums);

        switch (row.stored)
        {
            case Stored::asRead:        block.*row.value = v; break;
            // A read of exactly 0.5 gives true.
            case Stored::onOff:         block.*row.flag = v >= 0.5f; break;
            case Stored::rounded:       block.*row.choice = roundToChoice (v); break;
            case Stored::contrast:      block.*row.value = applyContrast (v, row.k); break;
            case Stored::contrastPower: block.*row.value = clamp01 (std::pow (applyContrast (v, row.k), row.power)); break;
            // block.mainField here holds this block's value, written earlier in the same loop, not
            // the previous block's.
            case Stored::spread:        block.*row.value = clamp01 (applyContrast (v, row.k) + (block.mainField - 0.5f) * 0.055f); break;
            case Stored::release:       block.*row.value = juce::jlimit (0.0f, 1.5f, (v - 0.75f) * 1.18f + 0.75f); break;
            // Never reached, since the decibels row left the iteration above; it is listed so that
            // the switch handles every enumerator.
            case Stored::decibels:      break;
        }
    }
}
