#pragma once

#include "core/ParameterLayout.h"
#include "engine/ModulationTargetTable.h"
#include "presets/PresetRecord.h"

// The one table of a preset's single-value fields. Each row ties a record member to its parameter
// ID and its preset-file key and says how EVOLVE moves it; applying, capturing, the preset file and
// EVOLVE all walk this table. The matrix slots are the record's four arrays and are walked by slot.

enum class PresetFieldKind
{
    real,    // float: the plain parameter value
    whole,   // int: a choice index or a whole step
    onOff    // switch: on = 1, off = 0
};

// A record member of any of the three kinds, read and written as a plain parameter value.
struct PresetMember
{
    PresetFieldKind kind;
    float PresetRecord::*real = nullptr;
    int PresetRecord::*whole = nullptr;
    bool PresetRecord::*onOff = nullptr;

    constexpr PresetMember (float PresetRecord::*member) noexcept : kind (PresetFieldKind::real), real (member) {}
    constexpr PresetMember (int PresetRecord::*member) noexcept : kind (PresetFieldKind::whole), whole (member) {}
    constexpr PresetMember (bool PresetRecord::*member) noexcept : kind (PresetFieldKind::onOff), onOff (member) {}

    // A float as it is, an int as the float of its whole number, a switch as 1 or 0.
    float get (const PresetRecord& record) const noexcept;

    // A float as it is, an int rounded to the nearest whole number, a switch on from 0.5. A value
    // that is not finite leaves the field unchanged.
    void set (PresetRecord& record, float plainValue) const noexcept;

    bool operator== (const PresetMember& other) const noexcept
    {
        return kind == other.kind && real == other.real && whole == other.whole && onOff == other.onOff;
    }
};

// Where a field stands in the write order of a preset: the voice fields (macros to motion
// envelopes) are written first, then the matrix, then the older engine settings with the output
// level, then the effects.
enum class PresetSection
{
    voice,
    effects,
    older
};

// How EVOLVE moves a float: by up to +-width around its value (or by a factor of 2^+-width when
// scaled), then clamped to low..high. A width of 0: EVOLVE leaves the field alone.
struct EvolveRule
{
    float width = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    bool scaled = false;

    constexpr bool moves() const noexcept { return width > 0.0f; }
};

constexpr EvolveRule fixed {};
constexpr EvolveRule within (float width, float low, float high) noexcept { return { width, low, high, false }; }
constexpr EvolveRule unit (float width) noexcept { return within (width, 0.0f, 1.0f); }
constexpr EvolveRule bipolar (float width) noexcept { return within (width, -1.0f, 1.0f); }
constexpr EvolveRule scaledWithin (float width, float low, float high) noexcept { return { width, low, high, true }; }

struct PresetField
{
    const char* parameterId;
    const char* fileKey;  // nullptr: kept in memory only, not in preset files
    PresetMember member;
    PresetSection section;
    EvolveRule evolve;
};

// The 253 fields in the record's declaration order.
const PresetField* presetFieldsBegin() noexcept;
const PresetField* presetFieldsEnd() noexcept;

struct PresetFieldRange
{
    const PresetField* begin() const noexcept { return presetFieldsBegin(); }
    const PresetField* end() const noexcept { return presetFieldsEnd(); }
};

constexpr PresetFieldRange presetFields {};

// The row of a record member, or nullptr.
const PresetField* findPresetField (const PresetMember& member) noexcept;

// The matrix sources by number.
namespace PresetSource
{
constexpr int off = 0;
constexpr int lfo1 = 1;
constexpr int lfo2 = 2;
constexpr int lfo3 = 3;
constexpr int random1 = 4;
constexpr int random2 = 5;
constexpr int motionEnv1 = 6;
constexpr int motionEnv2 = 7;
constexpr int motionEnv3 = 8;
constexpr int motionEnv4 = 9;
constexpr int modWheel = 10;
constexpr int aftertouch = 11;
constexpr int last = aftertouch;
} // namespace PresetSource

// The enable switch of sources 1..9 (LFOs, random sources, motion envelopes), or nullptr for the
// others (the mod wheel and aftertouch have none).
bool PresetRecord::*sourceSwitchOf (int source) noexcept;

constexpr int lastMatrixTarget = numModulationTargets - 1;

// A matrix amount limited to -1..1: below -1 gives -1, otherwise the smaller of the value and 1.
inline float limitMatrixAmount (float amount) noexcept
{
    return amount < -1.0f ? -1.0f : (1.0f < amount ? 1.0f : amount);
}
