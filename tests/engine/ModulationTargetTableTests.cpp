/*
 * Tests the modulation target table and its two lookups. Row 0 is an "Off" row with an empty id
 * and zero depth, and 206 target rows follow it. getModulationTarget returns a reference into the
 * contiguous table and falls back to row 0 for any index outside it. getMatrixTargetIndex maps an
 * exact parameter id back to its row and gives 0 for anything else, null included. The tests walk
 * the table through the begin and end pointers or through indexes up to numModulationTargets.
 */
#include "engine/ModulationTargetTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>

TEST (ModulationTargetTable, HasOffRowFirstAndOneRowPerIndex)
{
    // The begin and end pointers span exactly numModulationTargets rows, and 207 is the Off row
    // plus 206 targets.
    EXPECT_EQ (modulationTargetsEnd() - modulationTargetsBegin(), numModulationTargets);
    EXPECT_EQ (numModulationTargets, 207);

    const auto& off = getModulationTarget (0);
    EXPECT_STREQ (off.displayName, "Off");
    EXPECT_STREQ (off.parameterId, "");
    EXPECT_EQ (off.depthScale, 0.0f);
    // Comparing addresses checks that getModulationTarget hands back a reference into the table
    // itself, with row 0 as its first element.
    EXPECT_EQ (&off, modulationTargetsBegin());
    EXPECT_EQ (&getModulationTarget (206), modulationTargetsEnd() - 1);
}

TEST (ModulationTargetTable, IndexOutsideTheTableGivesTheOffRow)
{
    // Past-the-end, negative and the int extremes must each yield a reference to row 0.
    for (const int index : { -1, 207, 1000, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (&getModulationTarget (index), modulationTargetsBegin());
    }
}

TEST (ModulationTargetTable, RowsHoldTheirNamesIdsAndDepths)
{
    // The cases take the first and last row of each family (1 and 8 for main, 103 and 126 for
    // filter, 183 for modEnv1) plus some rows in between.
    struct Case { int index; const char* name; const char* id; float depth; };
    const Case cases[] = {
        { 1, "Dynamics", "mainDynamics", 0.28f },
        { 3, "Spread", "mainSpread", 0.3f },
        { 8, "Release", "mainRelease", 0.22f },
        { 9, "Section Size", "ensembleSectionSize", 0.25f },
        { 14, "Octave Distribution", "ensembleOctaveDistribution", 0.22f },
        { 24, "Near / Far Balance", "ensembleNearFarBalance", 0.22f },
        { 28, "Foundation", "ensembleLayer1Mix", 0.25f },
        { 32, "Section Weight", "ensembleSectionWeight", 0.25f },
        { 33, "Bow Pressure", "gestureBowPressure", 0.22f },
        { 38, "Bow Noise", "gestureBowNoise", 0.1f },
        { 51, "Retrigger", "gestureRetrigger", 0.2f },
        { 56, "Velocity Response", "gestureVelocity", 0.22f },
        { 57, "Fundamental", "shapeFundamental", 0.22f },
        { 73, "Material Grain", "shapeGrain", 0.1f },
        { 77, "Breath", "shapeBreath", 0.08f },
        { 80, "Shape Drive", "shapeDrive", 0.16f },
        { 81, "Amp Decay", "envAmpDecay", 0.2f },
        { 89, "Gesture Env Amount", "envGestureAmount", 0.25f },
        { 102, "Spectral Env Velocity", "envSpectralVelocity", 0.22f },
        { 103, "Filter 1 Cutoff", "filter1Cutoff", 0.34f },
        { 109, "Filter 2 Cutoff", "filter2Cutoff", 0.34f },
        { 113, "Filter 2 Envelope", "filter2EnvAmount", 0.25f },
        { 121, "Formant Shift", "filterFormantShift", 0.22f },
        { 126, "Filter Motion", "filterMotion", 0.2f },
        { 127, "Chorus Amount", "chorusAmount", 0.25f },
        { 131, "Ensemble FX Amount", "ensembleAmount", 0.25f },
        { 142, "Delay Time", "delayTime", 0.24f },
        { 148, "Reverb Mix", "reverbMix", 0.24f },
        { 149, "Glass Amount", "sparkleAmount", 0.18f },
        { 156, "Glow Mix", "glowMix", 0.2f },
        { 157, "LFO 1 Rate", "lfo1Rate", 0.18f },
        { 174, "LFO 3 Bias", "lfo3Bias", 0.22f },
        { 175, "Random 1 Rate", "rnd1Rate", 0.18f },
        { 182, "Random 2 Bias", "rnd2Bias", 0.22f },
        { 183, "Motion Env 1 Attack", "modEnv1Attack", 0.18f },
        { 198, "Motion Env 3 Release", "modEnv3Release", 0.18f },
        { 206, "Motion Env 4 Velocity", "modEnv4Velocity", 0.22f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto& row = getModulationTarget (c.index);
        EXPECT_STREQ (row.displayName, c.name);
        EXPECT_STREQ (row.parameterId, c.id);
        // The comparison is exact, so a table depth must be the same float as the literal here,
        // not merely close to it.
        EXPECT_EQ (row.depthScale, c.depth);
    }
}

// The depth scales in use, with how many rows take each: a mistyped depth shows up here.
TEST (ModulationTargetTable, DepthScalesAreTheKnownSet)
{
    // Keys are compared exactly, so a depth that differs from 0.22f by one bit becomes its own key
    // and breaks the equality below.
    std::map<float, int> rowsPerDepth;

    // Starts at 1 to leave out the Off row, whose depth is 0.
    for (int i = 1; i < numModulationTargets; ++i)
        ++rowsPerDepth[getModulationTarget (i).depthScale];

    const std::map<float, int> expected {
        { 0.22f, 82 }, { 0.25f, 46 }, { 0.2f, 30 }, { 0.18f, 27 }, { 0.24f, 4 },
        { 0.1f, 3 }, { 0.12f, 3 }, { 0.14f, 3 }, { 0.16f, 3 },
        { 0.34f, 2 }, { 0.28f, 1 }, { 0.3f, 1 }, { 0.08f, 1 },
    };
    // The counts add up to 206, one for each target row: 82 + 46 + 30 + 27 + 4 + 4 × 3 + 2 + 3 ×
    // 1.
    EXPECT_EQ (rowsPerDepth, expected);
}

TEST (ModulationTargetTable, FamiliesStandInTheirRowRanges)
{
    // first and last are both inclusive.
    struct Family { int first, last; const char* prefix; };
    // Rows 127 to 156 are left out because their ids share no prefix; ensembleAmount at 131 even
    // starts with "ensemble" while lying outside 9 to 32.
    const Family families[] = {
        { 1, 8, "main" }, { 9, 32, "ensemble" }, { 33, 56, "gesture" }, { 57, 80, "shape" },
        { 81, 102, "env" }, { 103, 126, "filter" }, { 157, 162, "lfo1" }, { 163, 168, "lfo2" },
        { 169, 174, "lfo3" }, { 175, 178, "rnd1" }, { 179, 182, "rnd2" }, { 183, 188, "modEnv1" },
        { 189, 194, "modEnv2" }, { 195, 200, "modEnv3" }, { 201, 206, "modEnv4" },
    };

    for (const auto& family : families)
        for (int i = family.first; i <= family.last; ++i)
            EXPECT_EQ (std::string (getModulationTarget (i).parameterId).rfind (family.prefix, 0), 0u)
                << "row " << i << " is not in the " << family.prefix << " family";
}

TEST (ModulationTargetTable, NamesAndIdsAreUniqueAndPresent)
{
    std::set<std::string> names, ids;

    for (auto* row = modulationTargetsBegin(); row != modulationTargetsEnd(); ++row)
    {
        // Display names must be unique over every row, the Off row included.
        EXPECT_TRUE (names.insert (row->displayName).second) << row->displayName;

        if (row != modulationTargetsBegin())
        {
            // Ids are checked only from row 1 because row 0's id is empty.
            EXPECT_STRNE (row->parameterId, "");
            EXPECT_GT (row->depthScale, 0.0f);
            EXPECT_TRUE (ids.insert (row->parameterId).second) << row->parameterId;
        }
    }
}

TEST (ModulationTargetTable, MatrixTargetIndexFindsExactIdsOnly)
{
    EXPECT_EQ (getMatrixTargetIndex ("mainDynamics"), 1);
    EXPECT_EQ (getMatrixTargetIndex ("modEnv4Velocity"), 206);
    EXPECT_EQ (getMatrixTargetIndex ("sparkleAmount"), 149);

    // Matching is exact. Fields of the parameter block that have no row (mainGesture,
    // performanceMode), the Off row's display name, the empty string, case and whitespace variants
    // and partial names all give 0.
    for (const char* notATarget : { "mainGesture", "mainField", "output", "Off", "", "MainDynamics",
                                    "maindynamics", "mainDynamics ", "decay", "matrix1Amount",
                                    "performanceMode", "chorus", "lfo1Shape" })
        EXPECT_EQ (getMatrixTargetIndex (notATarget), 0) << notATarget;

    // A null id is accepted and gives 0.
    EXPECT_EQ (getMatrixTargetIndex (nullptr), 0);

    // Every id round-trips to its own row, which also holds only because the ids are unique.
    for (int i = 1; i < numModulationTargets; ++i)
        EXPECT_EQ (getMatrixTargetIndex (getModulationTarget (i).parameterId), i);
}
