/*
 * Checks PresetRecord's defaults and its move behaviour, and checks the presetFields table against
 * the parameter layout. For the table, each row must name a distinct layout parameter of a
 * compatible kind, keep any EVOLVE range inside that parameter's range, follow the record's member
 * order and have a file key unless it is an older-section field. The 253 field rows plus 12 matrix
 * slots of four parameters each must come to 301 distinct parameter ids.
 */
#include "PresetTestSupport.h"

#include "core/ParameterLayout.h"

#include <set>

TEST (PresetRecord, DefaultsAreTheRecordsOwn)
{
    const PresetRecord record;
    EXPECT_EQ (record.name, "Aurelium Thread");
    EXPECT_EQ (record.category, "Luminous Filaments");
    EXPECT_FLOAT_EQ (record.output, 0.8181818f);

    // where the record's defaults differ from the layout's, the record's hold
    EXPECT_FLOAT_EQ (record.mainGesture, 0.42f);
    EXPECT_FLOAT_EQ (record.mainDensity, 0.48f);
    EXPECT_FLOAT_EQ (record.cutoff, 6200.0f);
    EXPECT_EQ (record.unisonVoices, 8);
    EXPECT_EQ (record.engine3Mode, 3);

    // sourceSwitchOf maps a modulation source to its bool member, and every source from lfo1
    // through motionEnv4 starts switched on.
    for (int source = PresetSource::lfo1; source <= PresetSource::motionEnv4; ++source)
        EXPECT_TRUE (record.*sourceSwitchOf (source)) << source;

    // Every matrix slot starts empty: disabled, with source, target and amount all zero.
    for (size_t k = 0; k < PresetRecord::numMatrixSlots; ++k)
    {
        EXPECT_FALSE (record.matrixEnabled[k]);
        EXPECT_EQ (record.matrixSource[k], 0);
        EXPECT_EQ (record.matrixTarget[k], 0);
        EXPECT_EQ (record.matrixAmount[k], 0.0f);
    }
}

TEST (PresetRecord, MovingEmptiesOnlyTheStrings)
{
    PresetRecord source;
    source.name = "Moved";
    source.mainAir = 0.91f;
    source.matrixTarget[3] = 17;

    // Moving empties only the strings; the float and array members are copied, so the source keeps
    // its values.
    const PresetRecord moved (std::move (source));
    EXPECT_EQ (moved.name, "Moved");
    EXPECT_TRUE (source.name.isEmpty());      // NOLINT: the moved-from state is part of the contract
    EXPECT_TRUE (source.category.isEmpty());  // NOLINT
    EXPECT_FLOAT_EQ (source.mainAir, 0.91f);  // NOLINT
    EXPECT_EQ (source.matrixTarget[3], 17);   // NOLINT
}

// The field table against the parameter layout: every row names a parameter of a matching kind,
// no parameter twice, and the rows follow the record's declaration order.
TEST (PresetFields, TableMatchesTheLayoutAndTheRecord)
{
    std::set<std::string> ids;
    const PresetRecord record;
    const char* previousAddress = nullptr;
    int rows = 0;

    for (const auto& field : presetFields)
    {
        ++rows;
        // insert returns false in .second for an id already seen, which catches a parameter named
        // by two rows.
        EXPECT_TRUE (ids.insert (field.parameterId).second) << field.parameterId;

        const auto* row = findParameterRow (field.parameterId);
        ASSERT_NE (row, nullptr) << field.parameterId;

        // Kind compatibility: on/off needs a Bool, a whole number needs a Choice or a Float
        // stepping by 1, and a real needs a Float, Skewed or LfoRate parameter.
        switch (field.member.kind)
        {
            case PresetFieldKind::onOff:
                EXPECT_EQ (row->kind, ParameterKind::Bool) << field.parameterId;
                break;
            case PresetFieldKind::whole:
                EXPECT_TRUE (row->kind == ParameterKind::Choice || (row->kind == ParameterKind::Float && row->step == 1.0f))
                    << field.parameterId;
                break;
            case PresetFieldKind::real:
                EXPECT_TRUE (row->kind == ParameterKind::Float || row->kind == ParameterKind::Skewed
                             || row->kind == ParameterKind::LfoRate)
                    << field.parameterId;
                break;
        }

        // EVOLVE moves floats only, and within the parameter's own range
        if (field.evolve.moves())
        {
            EXPECT_EQ (field.member.kind, PresetFieldKind::real) << field.parameterId;
            EXPECT_GE (field.evolve.low, row->min) << field.parameterId;
            EXPECT_LE (field.evolve.high, row->max) << field.parameterId;
        }

        // The member's address inside one record must strictly increase from row to row, which
        // ties table order to declaration order; the first row compares against nullptr.
        const char* address = nullptr;
        switch (field.member.kind)
        {
            case PresetFieldKind::real:  address = reinterpret_cast<const char*> (&(record.*field.member.real)); break;
            case PresetFieldKind::whole: address = reinterpret_cast<const char*> (&(record.*field.member.whole)); break;
            case PresetFieldKind::onOff: address = reinterpret_cast<const char*> (&(record.*field.member.onOff)); break;
        }
        EXPECT_LT (previousAddress, address) << field.parameterId;
        previousAddress = address;

        // only the older engine settings stay out of preset files
        EXPECT_EQ (field.fileKey == nullptr, field.section == PresetSection::older && std::string (field.parameterId) != "output")
            << field.parameterId;
    }

    // One row per non-matrix parameter in the record.
    EXPECT_EQ (rows, 253);

    // with the 48 matrix parameters, presets cover 301 parameters
    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
        for (const char* suffix : { "Enabled", "Source", "Target", "Amount" })
        {
            // 12 slots × 4 suffixes = 48 ids, each of which must exist in the layout. Adding them
            // to the same set means a total of 253 + 48 = 301 also proves no matrix id repeats a
            // field id.
            EXPECT_NE (findParameterRow (matrixParameterId (slot, suffix).toRawUTF8()), nullptr);
            ids.insert (matrixParameterId (slot, suffix).toStdString());
        }

    EXPECT_EQ (ids.size(), 301u);
}
