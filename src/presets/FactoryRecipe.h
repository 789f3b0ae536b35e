#pragma once

#include "presets/PresetFields.h"

#include <vector>

// The building blocks of the factory bank: every factory preset is the base sound coloured by a
// timbre family, an articulation and a space, then given its own settings and routings and the
// six MIDI routings every factory preset shares (INSPIRE uses those too).

// One absolute value for one record field (a switch takes 1 for on, an int the whole number).
struct PresetSetting
{
    PresetMember field;
    float value;
};

constexpr float on = 1.0f;

void writeSettings (PresetRecord& preset, const std::vector<PresetSetting>& settings);

// The record defaults with the base sound's values.
PresetRecord makeBasePreset();

// Timbre families 0..5, 7 and 8; articulations 0..2 and 5..13; spaces 0..5. Any other number
// leaves the record unchanged.
void applyTimbreFamily (PresetRecord& preset, int family);
void applyArticulation (PresetRecord& preset, int articulation);
void applySpace (PresetRecord& preset, int space);

// Writes one routing into matrix slot 1..12 and switches its source on. Nothing is written for a
// slot outside 1..12 or an ID that is no modulation target. The amount is limited to -1..1.
// Returns whether the slot was written.
bool setFactoryMatrixSlot (PresetRecord& preset, int slot, int source, const char* targetId, float amount);

// Writes one routing into the first free slot (disabled, or without a source or a target); no
// source switch is touched. Nothing is written for an ID that is no target or when no slot is free.
void addMatrixRouting (PresetRecord& preset, int source, const char* targetId, float amount);

// The six mod-wheel and aftertouch routings, each in the first free slot.
void addDefaultMidiRoutings (PresetRecord& preset);
