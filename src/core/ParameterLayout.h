#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 385 parameters as one table of rows in layout order (the order the host lists
// them), and the layout built from it. IDs, ranges, steps, defaults and positions are persisted in
// host projects and preset files: none of them may change.

enum class ParameterKind
{
    Float,           // linear range with a step
    Skewed,          // linear range with a step, skewed so that the centre sits at normalised 0.5
    LfoRate,         // 0.001 to 20 Hz on a square law, snapped to 0.0001 Hz
    Choice,          // option texts of a fixed list, with a default index
    ChoiceFromList,  // option texts of the matrix source or target list, default index 0
    Bool
};

// The option texts a choice parameter shows (see getChoiceTexts).
enum class ChoiceList
{
    none,
    ensembleCore,
    performanceMode,
    reverbType,
    delayType,
    lfoShape,
    filterRouting,
    filterModel,
    filterMode,
    filterSlope,
    stringWave,
    engine1Mode,
    engine2Mode,
    engine3Mode,
    legacyFilter1Mode,
    legacyFilter2Mode,
    filter3Mode,
    legacyFilterMode,
    legacyFilterModel,
    resonanceCharacter,
    matrixSources,
    matrixTargets
};

struct ParameterRow
{
    int position;          // index in the processor's parameter list
    const char* id;
    const char* name;      // display name shown by the host; not unique
    ParameterKind kind;
    float min, max, step;  // plain range; a choice runs 0..n-1 in steps of 1, a bool 0..1
    float defaultValue;    // plain: a choice's option index, a bool's 0 or 1
    float centre;          // Skewed: the plain value at normalised 0.5; 0 otherwise
    ChoiceList choices;    // Choice and ChoiceFromList; none otherwise
};

constexpr int numParameterRows = 385;

const ParameterRow* parameterRowsBegin() noexcept;
const ParameterRow* parameterRowsEnd() noexcept;

// The row with exactly this ID, or nullptr. A linear search, for setup and tests.
const ParameterRow* findParameterRow (const char* id) noexcept;

juce::StringArray getChoiceTexts (ChoiceList list);

// "matrix", the slot number 1..12 and a suffix ("Enabled", "Source", "Target" or "Amount").
juce::String matrixParameterId (int slot, const char* suffix);

// "Off", "LFO 1" ... "Aftertouch": the index of a name is the matrix source number.
juce::StringArray getMatrixSourceNames();

// The 207 display names of the modulation target table in row order, "Off" first.
juce::StringArray getMatrixTargetNames();

// The LFO rate range: 0.001 to 20 Hz, a square law of the normalised value, and every rate a
// multiple of 0.0001 Hz. The three functions are the range's mapping functions.
constexpr float lfoRateStart = 0.001f;
constexpr float lfoRateEnd = 20.0f;
constexpr float lfoRateResolution = 0.0001f;

float lfoRateFrom0To1 (float start, float end, float normalised);
float lfoRateTo0To1 (float start, float end, float rate);
float lfoRateSnap (float start, float end, float rate);

// Builds the 385 parameters in position order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
