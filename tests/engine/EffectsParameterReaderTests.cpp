/*
 * Checks how EffectParameterReader fills an EffectParameterBlock from resolved parameters and
 * modulation sums, and checks the bounds of the EffectMath helpers. FakeParameters holds atomic
 * values with ranges and target rows, and it hands the reader a resolver over them. Each test adds
 * its parameters, builds the reader, calls fill with a sums array and a performance mode, and then
 * compares fields. sameBlock compares every field, so a filled block can be checked whole against
 * a default-constructed record.
 */
#include "engine/EffectParameterBlock.h"
#include "engine/EffectMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A stand-in for the plug-in's parameters: the IDs it knows, each with a value, a 0..1 range and
// a modulation target row.
struct FakeParameters
{
    // One parameter. Its handle points at this value and range, so a store made after the reader
    // was built is still seen by later fills, which the NaN check at the end of the modulation
    // test relies on.
    struct Entry
    {
        std::atomic<float> value { 0.0f };
        juce::NormalisableRange<float> range { 0.0f, 1.0f };
        int targetIndex = 0;
    };

    // unique_ptr keeps each Entry at a fixed address however the map grows, so pointers taken into
    // an Entry by a handle stay put.
    std::map<std::string, std::unique_ptr<Entry>> entries;

    // Adds a parameter with range 0..maximum and the given step. For example, maximum 5 with step
    // 1 makes a choice of six whole values, 0 to 5.
    Entry& add (const std::string& id, float value, int targetIndex = 0, float maximum = 1.0f, float step = 0.0f)
    {
        auto& e = entries[id];
        e = std::make_unique<Entry>();
        e->value = value;
        e->range = juce::NormalisableRange<float> (0.0f, maximum, step);
        e->targetIndex = targetIndex;
        return *e;
    }

    // The lambda looks IDs up only when it is called, and each test adds its parameters before
    // building the reader. An unknown ID gives a default ParameterHandle, which the reader treats
    // as a missing parameter.
    ParameterResolver resolver()
    {
        return [this] (const char* id) {
            const auto it = entries.find (id);

            if (it == entries.end())
                return ParameterHandle {};

            return ParameterHandle { &it->second->value, &it->second->range, it->second->targetIndex };
        };
    }
};

// Exact equality on every field, floats included, so a match means fill produced each value
// exactly as the compared record holds it.
bool sameBlock (const EffectParameterBlock& a, const EffectParameterBlock& b)
{
    return a.chorus == b.chorus && a.chorusAmount == b.chorusAmount && a.chorusRate == b.chorusRate
        && a.chorusDepth == b.chorusDepth && a.chorusMix == b.chorusMix && a.ensemble == b.ensemble
        && a.ensembleAmount == b.ensembleAmount && a.ensembleRate == b.ensembleRate
        && a.ensembleDepth == b.ensembleDepth && a.ensembleSpread == b.ensembleSpread
        && a.ensembleMix == b.ensembleMix && a.dimension == b.dimension
        && a.dimensionAmount == b.dimensionAmount && a.dimensionRate == b.dimensionRate
        && a.dimensionDepth == b.dimensionDepth && a.dimensionSpread == b.dimensionSpread
        && a.dimensionTone == b.dimensionTone && a.dimensionMix == b.dimensionMix
        && a.delayEnabled == b.delayEnabled && a.delayType == b.delayType && a.delayTime == b.delayTime
        && a.delayFeedback == b.delayFeedback && a.delayMix == b.delayMix && a.reverb == b.reverb
        && a.reverbType == b.reverbType && a.reverbAmount == b.reverbAmount && a.reverbSize == b.reverbSize
        && a.reverbDamp == b.reverbDamp && a.reverbMix == b.reverbMix
        && a.sparkleGlowEnabled == b.sparkleGlowEnabled && a.sparkleAmount == b.sparkleAmount
        && a.sparkleColor == b.sparkleColor && a.sparkleMotion == b.sparkleMotion
        && a.sparkleMix == b.sparkleMix && a.glowAmount == b.glowAmount && a.glowWarmth == b.glowWarmth
        && a.glowBloom == b.glowBloom && a.glowMix == b.glowMix && a.performanceMode == b.performanceMode;
}
} // namespace

// With no parameters at all, every field takes its fallback and overwrites what the block held
// before (chorus false, reverbType 0 and glowMix 0.9 are all replaced). Sums of 0.3 in every row
// move nothing, because a missing parameter has no row.
TEST (EffectParameterReader, MissingParametersReadAsTheirFallbacks)
{
    FakeParameters parameters;
    const EffectParameterReader reader (parameters.resolver());
    const std::vector<float> sums (207, 0.3f);

    EffectParameterBlock block;
    block.chorus = false;
    block.reverbType = 0;
    block.glowMix = 0.9f;
    // The third argument comes out as the block's performanceMode, checked below as 2.
    reader.fill (block, sums.data(), 2);

    EXPECT_TRUE (block.chorus);
    EXPECT_FALSE (block.ensemble);
    EXPECT_TRUE (block.reverb);
    EXPECT_TRUE (block.sparkleGlowEnabled);
    EXPECT_EQ (block.reverbType, 2);
    EXPECT_EQ (block.delayType, 0);
    EXPECT_FLOAT_EQ (block.chorusAmount, 0.64f);
    EXPECT_FLOAT_EQ (block.delayTime, 0.46f);
    EXPECT_FLOAT_EQ (block.glowMix, 0.24f);
    EXPECT_EQ (block.performanceMode, 2);

    EffectParameterBlock fallbacks;  // the record's initial values are the fallbacks
    fallbacks.performanceMode = 2;
    // Apart from performanceMode, the filled block must equal a default record field for field.
    EXPECT_TRUE (sameBlock (block, fallbacks));
}

// A switch is on from 0.5 up, so 0.4999 reads off. A choice rounds to nearest, so 3.6 gives 4 and
// 4.4 gives 4. A null sums pointer is passed, and every parameter here has row 0.
TEST (EffectParameterReader, SwitchesAreOnFromOneHalfAndChoicesRound)
{
    FakeParameters parameters;
    parameters.add ("chorus", 0.5f);
    parameters.add ("reverb", 0.4999f);
    parameters.add ("ensemble", 1.0f);
    parameters.add ("delayType", 3.6f, 0, 5.0f);
    parameters.add ("reverbType", 4.4f, 0, 5.0f);
    const EffectParameterReader reader (parameters.resolver());

    EffectParameterBlock block;
    reader.fill (block, nullptr, 0);

    EXPECT_TRUE (block.chorus);
    EXPECT_FALSE (block.reverb);
    EXPECT_TRUE (block.ensemble);
    EXPECT_EQ (block.delayType, 4);
    EXPECT_EQ (block.reverbType, 4);
}

// Continuous settings add their row's sum in the 0..1 normalised domain and are held in range:
// chorusMix 0.25 + 0.25 reads 0.5, and reverbSize 0.9 + 0.5 is held at 1. Switches and choices
// ignore their rows: delayEnabled 0 with a sum of 0.9 stays off, and delayType 1 with 0.8 stays 1.
TEST (EffectParameterReader, ModulationMovesContinuousSettingsOnly)
{
    FakeParameters parameters;
    // even if a resolver handed switches and types a target row, they are read plain
    parameters.add ("delayEnabled", 0.0f, 10);
    parameters.add ("delayType", 1.0f, 11, 5.0f, 1.0f);
    parameters.add ("chorusMix", 0.25f, 12);
    parameters.add ("reverbSize", 0.9f, 13);
    parameters.add ("glowBloom", 0.5f, 0);
    const EffectParameterReader reader (parameters.resolver());

    std::vector<float> sums (207, 0.0f);
    sums[10] = 0.9f;
    sums[11] = 0.8f;
    sums[12] = 0.25f;
    sums[13] = 0.5f;  // clamped at the top of the range

    EffectParameterBlock block;
    reader.fill (block, sums.data(), 1);

    EXPECT_FALSE (block.delayEnabled);
    EXPECT_EQ (block.delayType, 1);
    EXPECT_NEAR (block.chorusMix, 0.5f, 1.0e-6f);
    EXPECT_NEAR (block.reverbSize, 1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (block.glowBloom, 0.5f);

    // A NaN stored after the reader was built must still come out finite once its row's sum is
    // applied.
    parameters.entries["chorusMix"]->value = std::numeric_limits<float>::quiet_NaN();
    reader.fill (block, sums.data(), 1);
    EXPECT_TRUE (std::isfinite (block.chorusMix));
}

TEST (EffectMath, LimiterIsTransparentBelowTheKneeAndStaysBelowTheCeiling)
{
    for (const float x : { 0.0f, 0.5f, -0.75f, 0.98f, -0.98f })
        EXPECT_EQ (EffectMath::softLimit (x), x);

    auto previous = 0.98f;

    for (const float x : { 0.99f, 1.0f, 1.2f, 2.0f, 10.0f, 1.0e5f, 3.0e38f })
    {
        const auto y = EffectMath::softLimit (x);
        EXPECT_GE (y, previous) << x;
        EXPECT_LT (y, 1.2f) << x;
        EXPECT_EQ (EffectMath::softLimit (-x), -y);
        previous = y;
    }

    EXPECT_EQ (EffectMath::softLimit (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (EffectMath::softLimit (-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST (EffectMath, SaturatorAndLfoStayInTheirBounds)
{
    // saturate levels off at ±172/171 for large inputs of either sign, and it is close to linear
    // for small inputs (0.01 gives 0.01 within 1e-6).
    EXPECT_FLOAT_EQ (EffectMath::saturate (4.0f), 172.0f / 171.0f);
    EXPECT_FLOAT_EQ (EffectMath::saturate (-1.0e9f), -172.0f / 171.0f);
    EXPECT_NEAR (EffectMath::saturate (0.01f), 0.01f, 1.0e-6f);

    // Phases from -4 to 4 in steps of 0.01 cover eight cycles, negative ones included. lfoSine
    // must stay within ±1 and follow -sin(2π·phase) within 0.002 throughout.
    for (int i = -400; i <= 400; ++i)
    {
        const auto phase = static_cast<float> (i) * 0.01f;
        const auto y = EffectMath::lfoSine (phase);
        EXPECT_LE (std::abs (y), 1.0f);
        EXPECT_NEAR (y, -std::sin (6.2831853f * phase), 0.002f) << phase;
    }
}
