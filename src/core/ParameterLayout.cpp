/*
 * Turns the row table into the host's parameter layout. createParameterLayout walks the rows in
 * array order, and addParameter builds a float, choice or bool parameter for each row according to
 * its kind. Skewed rows get a skew computed from their centre, and LFO rates get the square-law
 * mapping functions defined below in place of a linear range. Matrix parameter IDs and a cached
 * list of target names are built here too.
 */
#include "ParameterLayout.h"

#include "engine/ModulationTargetTable.h"

#include <cmath>

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::ParameterID parameterIdOf (const char* id)
{
    return juce::ParameterID { id, 0 };
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (parameterIdOf (id), name, std::move (range), defaultValue);
}

void addFloatParameter (ParameterList& list, const char* id, const char* name,
                        float min, float max, float step, float defaultValue)
{
    list.push_back (makeFloatParameter (id, name, { min, max, step }, defaultValue));
}

// The skew puts the centre at normalised 0.5: ((centre - min) / (max - min))^skew = 0.5.
void addSkewedParameter (ParameterList& list, const char* id, const char* name,
                         float min, float max, float step, float defaultValue, float centre)
{
    // Example for filter1Cutoff (20 to 20000, centre 1000): the proportion 980 / 19980 ≈ 0.049
    // gives skew ≈ −0.693 / −3.015 ≈ 0.23, and 0.049^0.23 ≈ 0.5. The centre must lie strictly
    // between min and max for the skew to be finite and positive.
    const auto skew = std::log (0.5f) / std::log ((centre - min) / (max - min));
    list.push_back (makeFloatParameter (id, name, { min, max, step, skew }, defaultValue));
}

void addLfoRateParameter (ParameterList& list, const char* id, const char* name, float defaultValue)
{
    // The row's min, max and step are not read: the range always comes from the LFO rate
    // constants, and the three functions replace the linear mapping and the snapping.
    list.push_back (makeFloatParameter (id, name,
                                        { lfoRateStart, lfoRateEnd, lfoRateFrom0To1, lfoRateTo0To1, lfoRateSnap },
                                        defaultValue));
}

void addChoiceParameter (ParameterList& list, const char* id, const char* name,
                         const juce::StringArray& options, int defaultIndex)
{
    list.push_back (std::make_unique<juce::AudioParameterChoice> (parameterIdOf (id), name, options, defaultIndex));
}

void addChoiceParameterFromList (ParameterList& list, const char* id, const char* name,
                                 const juce::StringArray& options)
{
    addChoiceParameter (list, id, name, options, 0);
}

void addBoolParameter (ParameterList& list, const char* id, const char* name, bool defaultValue)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (parameterIdOf (id), name, defaultValue));
}

void addParameter (ParameterList& list, const ParameterRow& row)
{
    switch (row.kind)
    {
        case ParameterKind::Float:
            addFloatParameter (list, row.id, row.name, row.min, row.max, row.step, row.defaultValue);
            break;
        case ParameterKind::Skewed:
            addSkewedParameter (list, row.id, row.name, row.min, row.max, row.step, row.defaultValue, row.centre);
            break;
        case ParameterKind::LfoRate:
            addLfoRateParameter (list, row.id, row.name, row.defaultValue);
            break;
        case ParameterKind::Choice:
            // The row holds the default index as a float, and rounding turns it back into an
            // integer. Only the option texts set the range, so the row's min, max and step are not
            // passed.
            addChoiceParameter (list, row.id, row.name, getChoiceTexts (row.choices), juce::roundToInt (row.defaultValue));
            break;
        case ParameterKind::ChoiceFromList:
            addChoiceParameterFromList (list, row.id, row.name, getChoiceTexts (row.choices));
            break;
        case ParameterKind::Bool:
            addBoolParameter (list, row.id, row.name, row.defaultValue >= 0.5f);
            break;
    }
}

// Limits x to [low, high]; a value that is not a number gives low.
float clampRate (float low, float high, float x)
{
    return x >= low ? (x <= high ? x : high) : low;
}

juce::StringArray initMatrixTargetNames()
{
    juce::StringArray names;

    for (auto* row = modulationTargetsBegin(); row != modulationTargetsEnd(); ++row)
        names.add (row->displayName);

    return names;
}
} // namespace

float lfoRateFrom0To1 (float start, float end, float normalised)
{
    const auto t = clampRate (0.0f, 1.0f, normalised);
    // Example: normalised 0.5 gives 0.001 + 19.999 × 0.25 ≈ 5.0 Hz, so the lower half of the
    // control covers the lowest quarter of the rates.
    return start + (end - start) * t * t;
}

float lfoRateTo0To1 (float start, float end, float rate)
{
    const auto r = clampRate (start, end, rate);
    // This inverts the square law: the 0.08 Hz default gives √(0.079 / 19.999) ≈ 0.063. Clamping
    // first keeps the square root's argument between 0 and 1.
    return std::sqrt ((r - start) / (end - start));
}

float lfoRateSnap (float start, float end, float rate)
{
    const auto r = clampRate (start, end, rate);
    // Rounds to a whole number of 0.0001 Hz steps, so 0.00123 becomes 0.0012. The second clamp is
    // needed because the float product can land just outside the range: 10 × 0.0001f falls
    // slightly below 0.001f.
    return clampRate (start, end, std::round (r / lfoRateResolution) * lfoRateResolution);
}

juce::String matrixParameterId (int slot, const char* suffix)
{
    // For example, slot 3 with "Target" gives "matrix3Target".
    return "matrix" + juce::String (slot) + suffix;
}

juce::StringArray getMatrixSourceNames()
{
    return getChoiceTexts (ChoiceList::matrixSources);
}

juce::StringArray getMatrixTargetNames()
{
    // The list is built once, on the first call, and each call returns a copy of it.
    static const juce::StringArray names = initMatrixTargetNames();
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList list;
    list.reserve (static_cast<size_t> (numParameterRows));

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        addParameter (list, *row);

    // The parameters enter the layout in table order, which is the order the host lists them in.
    return { list.begin(), list.end() };
}
