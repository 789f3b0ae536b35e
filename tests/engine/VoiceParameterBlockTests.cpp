/*
 * Checks VoiceParameterReader: how often it resolves IDs and when, its fallbacks for missing
 * parameters, how it reshapes macro values, switches and choices, and how modulation sums are
 * added. FakeParameters provides the resolver: set stores a value, range and target index for each
 * ID, and the resolver hands out handles to them while counting calls and recording the IDs asked
 * for. read builds a fresh reader from it and fills one block using the given modulation sums,
 * which are all zero by default.
 */
#include "engine/VoiceParameterBlock.h"

#include "support/AllocationCounter.h"
#include "VoiceEngineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{
// Parameters of the test's choosing, each an atomic plain value the reader's handles point at.
class FakeParameters
{
public:
    void set (const std::string& id, float value, int targetIndex = 0,
              juce::NormalisableRange<float> range = { 0.0f, 1.0f })
    {
        // Setting an ID again updates the same Param in place, so handles already handed out see
        // the new value.
        auto& p = params[id];
        if (p == nullptr)
            p = std::make_unique<Param>();
        p->value = value;
        p->range = range;
        p->targetIndex = targetIndex;
    }

    ParameterResolver resolver()
    {
        // Every call is counted and its ID recorded, found or not; an unknown ID gets a default
        // handle, the same handle defaultVoiceBlock uses to get fallbacks.
        return [this] (const char* id)
        {
            ++resolveCalls;
            resolvedIds.insert (id);
            const auto it = params.find (id);
            if (it == params.end())
                return ParameterHandle {};
            // The handle points into the heap-held Param, so the address stays valid when more IDs
            // are set.
            return ParameterHandle { &it->second->value, &it->second->range, it->second->targetIndex };
        };
    }

    int resolveCalls = 0;
    std::set<std::string> resolvedIds;

private:
    struct Param
    {
        std::atomic<float> value { 0.0f };
        juce::NormalisableRange<float> range;
        int targetIndex = 0;
    };
    std::map<std::string, std::unique_ptr<Param>> params;
};

// A new reader is built on every call, so every read resolves all IDs again.
VoiceParameterBlock read (FakeParameters& parameters, const std::vector<float>& sums = std::vector<float> (207, 0.0f))
{
    const VoiceParameterReader reader (parameters.resolver());
    VoiceParameterBlock block;
    reader.fill (block, sums.data());
    return block;
}
} // namespace

TEST (VoiceParameterBlock, MissingParametersGiveTheFallbacks)
{
    // Each value here is the fallback after reshaping; for example, mainRelease 0.62 becomes (0.62
    // - 0.75) * 1.18 + 0.75 = 0.5966.
    const auto block = defaultVoiceBlock();

    EXPECT_EQ (block.mainGesture, 0.0f);
    EXPECT_EQ (block.mainEnsembleCore, 3.0f);
    EXPECT_FLOAT_EQ (block.mainDynamics, applyContrast (0.58f, 1.22f));
    EXPECT_FLOAT_EQ (block.mainRelease, (0.62f - 0.75f) * 1.18f + 0.75f);
    EXPECT_EQ (block.ensemblePhaseDivergence, 1.0f);
    EXPECT_EQ (block.envAmpSustain, 1.0f);
    EXPECT_FALSE (block.filter1Enabled);
    EXPECT_EQ (block.filter1Cutoff, 10000.0f);
    EXPECT_EQ (block.filterEnvRelease, 2.0f);
    // 1.4125 is the gain of +3 dB.
    EXPECT_NEAR (block.outputGain, 1.4125f, 1.0e-4f);
    EXPECT_EQ (block.performanceMode, 1);
}

TEST (VoiceParameterBlock, ResolvesEveryParameterOnceAndFillsWithoutAllocating)
{
    FakeParameters parameters;
    const VoiceParameterReader reader (parameters.resolver());
    // Building the reader resolves each of its numFields IDs exactly once, and the recorded set
    // shows that none repeats.
    EXPECT_EQ (parameters.resolveCalls, VoiceParameterReader::numFields);
    EXPECT_EQ (parameters.resolvedIds.size(), static_cast<size_t> (VoiceParameterReader::numFields));  // no ID twice
    EXPECT_EQ (parameters.resolvedIds.count ("output"), 1u);
    EXPECT_EQ (parameters.resolvedIds.count ("ensembleAmount"), 0u);  // the ensemble effect's, not a voice's

    const std::vector<float> sums (207, 0.0f);
    VoiceParameterBlock block;
    AllocationCounter counter;
    // Filling reads through the stored handles, with no allocation and no further calls to the
    // resolver.
    reader.fill (block, sums.data());
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (parameters.resolveCalls, VoiceParameterReader::numFields);
}

TEST (VoiceParameterBlock, ReshapesTheMacrosAtTheirEdges)
{
    struct Case
    {
        const char* id;
        float value;
        float VoiceParameterBlock::* field;
        float expected;
    };

    // mainDynamics is pushed away from 0.5 (0.9 becomes 0.988), mainRelease 1 becomes (1 - 0.75) *
    // 1.18 + 0.75 = 1.045, and output 0 maps to -24 dB, which is 0.0631.
    const Case cases[] = {
        { "mainDynamics",   0.9f,       &VoiceParameterBlock::mainDynamics,   0.988f },
        { "mainDynamics",   0.1f,       &VoiceParameterBlock::mainDynamics,   0.012f },
        { "mainDynamics",   0.5f,       &VoiceParameterBlock::mainDynamics,   0.5f },
        { "mainDensity",    0.5f,       &VoiceParameterBlock::mainDensity,    0.5f },
        { "mainTension",    1.0f,       &VoiceParameterBlock::mainTension,    1.0f },
        { "mainBrightness", 1.0f,       &VoiceParameterBlock::mainBrightness, 1.0f },
        { "mainBrightness", 0.5f,       &VoiceParameterBlock::mainBrightness, 0.5434f },
        { "mainAir",        0.0f,       &VoiceParameterBlock::mainAir,        0.0f },
        { "mainAttack",     0.5f,       &VoiceParameterBlock::mainAttack,     0.48297f },  // 0.5 ^ 1.05,
        { "mainRelease",    0.0f,       &VoiceParameterBlock::mainRelease,    0.0f },
        { "mainRelease",    1.0f,       &VoiceParameterBlock::mainRelease,    1.045f },
        { "mainRelease",    1.5f,       &VoiceParameterBlock::mainRelease,    1.5f },
        { "output",         0.0f,       &VoiceParameterBlock::outputGain,     0.0631f },
        { "output",         0.8181818f, &VoiceParameterBlock::outputGain,     1.4125f },
        { "output",         1.0f,       &VoiceParameterBlock::outputGain,     2.8184f },
        { "filter1Cutoff",  440.0f,     &VoiceParameterBlock::filter1Cutoff,  440.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.value));
        FakeParameters parameters;
        // The values are read plain despite the wide range: filter1Cutoff 440 comes back as 440,
        // not as a fraction of 20000.
        parameters.set (c.id, c.value, 0, { 0.0f, 20000.0f });
        EXPECT_NEAR (read (parameters).*c.field, c.expected, 1.0e-4f);
    }
}

TEST (VoiceParameterBlock, SpreadLeansWithThisBlocksField)
{
    // mainSpread 0.5 shifts by 0.055 times mainField's distance from 0.5: a field of 1 gives 0.5 +
    // 0.0275 = 0.5275.
    for (const auto& [field, expected] : { std::pair { 1.0f, 0.5275f }, std::pair { 0.0f, 0.4725f }, std::pair { 0.5f, 0.5f } })
    {
        FakeParameters parameters;
        parameters.set ("mainSpread", 0.5f);
        parameters.set ("mainField", field);
        EXPECT_NEAR (read (parameters).mainSpread, expected, 1.0e-5f) << "mainField " << field;
    }
}

TEST (VoiceParameterBlock, SwitchesAndChoices)
{
    FakeParameters parameters;
    parameters.set ("filter1Enabled", 0.5f);      // exactly half is on
    parameters.set ("filter2Enabled", 0.4999f);
    // filterRouting 1.6 rounds up to 2, and performanceMode 3 stays at 3.
    parameters.set ("filterRouting", 1.6f, 0, { 0.0f, 2.0f });
    parameters.set ("performanceMode", 3.0f, 0, { 0.0f, 3.0f });
    const auto block = read (parameters);

    EXPECT_TRUE (block.filter1Enabled);
    EXPECT_FALSE (block.filter2Enabled);
    EXPECT_EQ (block.filterRouting, 2);
    EXPECT_EQ (block.performanceMode, 3);
}

TEST (VoiceParameterBlock, ModulatesThroughTheTargetButReadsTheOutputPlain)
{
    FakeParameters parameters;
    parameters.set ("ensembleCohesion", 0.5f, 7);
    parameters.set ("output", 0.5f, 9);  // even were it a target, the output level is read plain
    std::vector<float> sums (207, 0.0f);
    // Sums are indexed by each handle's target index, so 0.25 lands on ensembleCohesion's index 7.
    sums[7] = 0.25f;
    sums[9] = 0.5f;
    const auto block = read (parameters, sums);

    // 0.5 + 0.25 = 0.75: the sum adds to the plain value.
    EXPECT_NEAR (block.ensembleCohesion, 0.75f, 1.0e-6f);
    // sums[9] is ignored, so output 0.5 gives 0.5 * 33 - 24 = -7.5 dB.
    EXPECT_NEAR (block.outputGain, juce::Decibels::decibelsToGain (0.5f * 33.0f - 24.0f), 1.0e-6f);
}
