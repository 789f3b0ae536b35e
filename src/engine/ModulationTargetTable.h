#pragma once

// What the modulation matrix can move: row 0 "Off" (no target) and 206 float parameters, each
// with the name the user picks it by and its depth. A row's index is the target index used by the
// matrix target parameters, the presets, the host state and the modulation sums; the order of the
// rows is therefore a persisted interface (the host state and preset files carry its version).
struct ModulationTarget
{
    const char* displayName;  // option text of the matrix target parameters
    const char* parameterId;  // the parameter the row moves; "" in row 0
    float depthScale;         // normalised offset (0..1 domain) that a source value of 1 at matrix amount 1 adds; 0 in row 0
};

constexpr int numModulationTargets = 207;

// The row at an index; an index outside 0..206 gives row 0 ("Off"), so it moves nothing.
const ModulationTarget& getModulationTarget (int index) noexcept;

const ModulationTarget* modulationTargetsBegin() noexcept;
const ModulationTarget* modulationTargetsEnd() noexcept;

// The row 1..206 whose parameter ID equals the given one exactly (case-sensitive, first match from
// row 1 up), else 0; an empty or null ID gives 0. A linear search: resolve IDs once, off the audio
// thread.
int getMatrixTargetIndex (const char* parameterId) noexcept;
