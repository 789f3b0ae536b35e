/*
 * Holds the compile-time table of every parameter row, together with the fixed option texts behind
 * the choice parameters. The row builders fill in all the fields a kind needs, and a choice's
 * plain range is taken from the length of its option list, so each table line gives only what
 * differs. The layout builder reads the table through parameterRowsBegin and parameterRowsEnd.
 * getChoiceTexts turns a ChoiceList into option texts, but takes the matrix targets from the
 * modulation target table. Static assertions tie the array lengths to ChoiceList and to
 * numParameterRows.
 */
#include "ParameterLayout.h"

#include "engine/ModulationTargetTable.h"

#include <cstring>

namespace
{
// Option texts of the fixed choice lists, in index order.
constexpr const char* ensembleCoreTexts[] = { "Solo Seed", "Chamber", "Section", "Grand", "Divisi", "Spectral", "Otherworld" };
// performanceMode's default index 1 picks "Optimal". A list's length sets its parameter's range,
// and option index i sits at normalised i / (count − 1). Adding, removing or reordering texts
// therefore changes what stored and automated values select.
constexpr const char* performanceModeTexts[] = { "Full", "Optimal", "CPU Saver", "Ultra Saver" };
// reverbType defaults to index 2, "Hall". Six options give a plain range of 0 to 5.
constexpr const char* reverbTypeTexts[] = { "Room", "Chamber", "Hall", "Plate", "Cathedral", "Cloud" };
// delayType defaults to index 0, "Stereo".
constexpr const char* delayTypeTexts[] = { "Stereo", "Tape", "Ping Pong", "Diffuse", "Dub", "Cloud" };
// Worked case: "Saw" is index 2 of 4 options and sits at normalised 2/3. A fifth option would move
// it to 0.5, so a saved LFO shape would load as a different shape.
constexpr const char* lfoShapeTexts[] = { "Sine", "Triangle", "Saw", "Stepped" };
// filterRouting defaults to index 0, "Serial". Three options give a plain range of 0 to 2.
constexpr const char* filterRoutingTexts[] = { "Serial", "Parallel", "Split" };
// filter1Model and filter2Model share this list, and both default to "Silk".
constexpr const char* filterModelTexts[] = { "Silk", "Ladder", "Ripple" };
// filter1Mode and filter2Mode share this list, and both start on "Low Pass".
constexpr const char* filterModeTexts[] = { "Low Pass", "Band Pass", "High Pass", "Notch" };
// Three parameters read this list: the legacy filterSlope defaults to index 1, "24 dB", while
// filter1Slope and filter2Slope default to index 0, "12 dB".
constexpr const char* filterSlopeTexts[] = { "12 dB", "24 dB" };
// waveType defaults to "Modal" at index 0, and osc2WaveType to "Tri" at index 2.
constexpr const char* stringWaveTexts[] = { "Modal", "Square", "Tri", "Saw", "Pulse" };
// engine1Mode defaults to index 1, "Modal Table". The three engine lists differ, so the same index
// names a different mode in each; index 1 here is "Modal" in the engine 2 list.
constexpr const char* engine1ModeTexts[] = { "String", "Modal Table", "Modal", "Body Table", "Hybrid" };
// engine2Mode defaults to index 2, "Body Modal".
constexpr const char* engine2ModeTexts[] = { "String", "Modal", "Body Modal", "Modal Table", "Low Modal" };
// engine3Mode defaults to index 1, "Body Table".
constexpr const char* engine3ModeTexts[] = { "Utility", "Body Table", "Bright Utility WT", "Utility Modal", "Hybrid" };
// legacyFilter1Mode defaults to index 3, "Ripple"; index 0 is "Off".
constexpr const char* legacyFilter1ModeTexts[] = { "Off", "SVF", "Ladder", "Ripple" };
// legacyFilter2Mode defaults to index 1, "LP12".
constexpr const char* legacyFilter2ModeTexts[] = { "Off", "LP12", "BP", "HP" };
// filter3Mode defaults to index 2, "Ladder Tone".
constexpr const char* filter3ModeTexts[] = { "Off", "Clip", "Ladder Tone", "Allpass" };
// The legacy filterMode parameter defaults to "LP". Three options give a plain range of 0 to 2.
constexpr const char* legacyFilterModeTexts[] = { "LP", "BP", "HP" };
// With two options, the legacy filterModel runs from 0 to 1 and defaults to "SVF".
constexpr const char* legacyFilterModelTexts[] = { "SVF", "Ladder" };
// auraCharacter defaults to index 0, "Octave Body".
constexpr const char* resonanceCharacterTexts[] = { "Octave Body", "Subharmonic Body", "Glass Third", "Metal Fifth" };
// With twelve texts, each matrix Source parameter runs from 0 to 11 and starts at "Off".
// getMatrixSourceNames returns this same list, so index and source number agree.
constexpr const char* matrixSourceTexts[] = { "Off", "LFO 1", "LFO 2", "LFO 3", "Random 1", "Random 2", "Motion Env 1", "Motion Env 2", "Motion Env 3", "Motion Env 4", "Mod Wheel", "Aftertouch" };

// A fixed option list stored as a pointer to its texts plus their count, so that one constexpr
// array can hold lists of different lengths.
struct ChoiceTexts
{
    const char* const* texts;  // nullptr: the list is built elsewhere (the matrix targets)
    // lastChoiceIndex takes a choice's plain maximum from this count. That includes the matrix
    // targets, whose texts are null.
    int count;
};

// The count is deduced from the array's own length, so an entry's count always matches its texts.
template <size_t count>
constexpr ChoiceTexts textsOf (const char* const (&texts)[count])
{
    // The array length, a size_t, is narrowed to the int that the ChoiceTexts count and
    // StringArray use.
    return { texts, static_cast<int> (count) };
}

// Indexed by ChoiceList.
constexpr ChoiceTexts choiceTexts[] = {
    { nullptr, 0 },
    textsOf (ensembleCoreTexts),
    textsOf (performanceModeTexts),
    textsOf (reverbTypeTexts),
    textsOf (delayTypeTexts),
    textsOf (lfoShapeTexts),
    textsOf (filterRoutingTexts),
    textsOf (filterModelTexts),
    textsOf (filterModeTexts),
    textsOf (filterSlopeTexts),
    textsOf (stringWaveTexts),
    textsOf (engine1ModeTexts),
    textsOf (engine2ModeTexts),
    textsOf (engine3ModeTexts),
    textsOf (legacyFilter1ModeTexts),
    textsOf (legacyFilter2ModeTexts),
    textsOf (filter3ModeTexts),
    textsOf (legacyFilterModeTexts),
    textsOf (legacyFilterModelTexts),
    textsOf (resonanceCharacterTexts),
    textsOf (matrixSourceTexts),
    { nullptr, numModulationTargets }
};

// Only the number of entries is checked. Lookups index by the enum's value, so the entries must
// also stand in ChoiceList order: ChoiceList::reverbType is 3 and must be the fourth entry, and
// two swapped entries would still pass.
static_assert (sizeof (choiceTexts) / sizeof (choiceTexts[0]) == static_cast<size_t> (ChoiceList::matrixTargets) + 1,
               "one entry per ChoiceList");

// Gives the highest option index, as the float a row's max needs.
constexpr float lastChoiceIndex (ChoiceList list)
{
    // Example: ensembleCore has 7 texts, which gives 6. For ChoiceList::none the count is 0, which
    // would give −1.
    return static_cast<float> (choiceTexts[static_cast<int> (list)].count - 1);
}

// Used for the linear rows. Whole-number steps give counts, for example unisonVoices from 1 to 16.
// A step of 1/6 on mainGesture allows seven positions: 0, 1/6 and so on up to 1.
constexpr ParameterRow floatRow (int position, const char* id, const char* name, float min, float max, float step, float defaultValue)
{
    // Centre 0 and ChoiceList::none mark the fields that this kind does not use.
    return { position, id, name, ParameterKind::Float, min, max, step, defaultValue, 0.0f, ChoiceList::none };
}

// Used for the two filter cutoffs (20 to 20000 with centre 1000) and the three filter envelope
// times; filterEnvRelease, for instance, runs 0.001 to 45 with centre 1.2. A centre equal to min
// or max would give addSkewedParameter no usable skew.
constexpr ParameterRow skewedRow (int position, const char* id, const char* name, float min, float max, float step, float defaultValue, float centre)
{
    return { position, id, name, ParameterKind::Skewed, min, max, step, defaultValue, centre, ChoiceList::none };
}

// Used for lfo1Rate, lfo2Rate and lfo3Rate, with defaults 0.08, 0.1 and 0.16 Hz.
constexpr ParameterRow lfoRateRow (int position, const char* id, const char* name, float defaultValue)
{
    // The LFO rate constants are copied into the row so that it shows its true range. addParameter
    // ignores them and builds the range from the constants directly.
    return { position, id, name, ParameterKind::LfoRate, lfoRateStart, lfoRateEnd, lfoRateResolution, defaultValue, 0.0f, ChoiceList::none };
}

// The plain range runs from 0 to the last index in steps of 1, so lfoShape gives 0 to 3.
constexpr ParameterRow choiceRow (int position, const char* id, const char* name, ChoiceList list, int defaultIndex)
{
    // The default index is stored as a float; addParameter rounds it back when it builds the
    // parameter. The list is kept so that getChoiceTexts can supply the option texts.
    return { position, id, name, ParameterKind::Choice, 0.0f, lastChoiceIndex (list), 1.0f, static_cast<float> (defaultIndex), 0.0f, list };
}

// The range works as in choiceRow, but the default is always index 0, which is "Off" among the
// matrix sources. The matrix target range ends at numModulationTargets − 1.
constexpr ParameterRow listChoiceRow (int position, const char* id, const char* name, ChoiceList list)
{
    // A default of 0 is stored for every row built here, so addChoiceParameterFromList has no
    // default to read.
    return { position, id, name, ParameterKind::ChoiceFromList, 0.0f, lastChoiceIndex (list), 1.0f, 0.0f, 0.0f, list };
}

// Used for every switch. In the table the nine modulation-source switches default to on, and the
// twelve matrix-slot switches to off.
constexpr ParameterRow boolRow (int position, const char* id, const char* name, bool defaultOn)
{
    // addParameter reads 0.5 and above as on, so only the 1 or 0 stored here matters.
    return { position, id, name, ParameterKind::Bool, 0.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, 0.0f, ChoiceList::none };
}

// One parameter a line, in position order.
constexpr ParameterRow parameterRows[] = {
    // macros and output
    floatRow (0, "mainGesture", "Main Gesture", 0.0f, 1.0f, 1.0f / 6.0f, 0.0f),
    floatRow (1, "mainField", "Main Field", 0.0f, 1.0f, 1.0f / 6.0f, 0.0f),
    floatRow (2, "mainDynamics", "Main Dynamics", 0.0f, 1.0f, 0.001f, 0.58f),
    floatRow (3, "mainDensity", "Main Density", 0.0f, 1.0f, 0.001f, 0.66f),
    floatRow (4, "mainSpread", "Main Spread", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (5, "mainTension", "Main Tension", 0.0f, 1.0f, 0.001f, 0.38f),
    floatRow (6, "mainBrightness", "Main Brightness", 0.0f, 1.0f, 0.001f, 0.62f),
    floatRow (7, "mainAir", "Main Air", 0.0f, 1.0f, 0.001f, 0.48f),
    floatRow (8, "mainAttack", "Main Attack", 0.0f, 1.0f, 0.001f, 0.28f),
    floatRow (9, "mainRelease", "Main Release", 0.0f, 1.5f, 0.001f, 0.62f),
    choiceRow (10, "mainEnsembleCore", "Main Ensemble Core", ChoiceList::ensembleCore, 3),
    floatRow (11, "output", "Output", 0.0f, 1.0f, 0.001f, 0.8181818f),
    // effect amounts
    floatRow (12, "chorusAmount", "Chorus Amount", 0.0f, 1.0f, 0.001f, 0.64f),
    floatRow (13, "ensembleAmount", "Ensemble Amount", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (14, "dimensionAmount", "Dimension Amount", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (15, "reverbAmount", "Reverb Amount", 0.0f, 1.0f, 0.001f, 0.68f),
    floatRow (16, "sparkleAmount", "Glass Amount", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (17, "glowAmount", "Glow Amount", 0.0f, 1.0f, 0.001f, 0.28f),
    // legacy oscillators, core gain, noise, unison, amplitude envelope and filter
    choiceRow (18, "waveType", "String 1 Wave", ChoiceList::stringWave, 0),
    choiceRow (19, "osc2WaveType", "String 2 Wave", ChoiceList::stringWave, 2),
    floatRow (20, "osc2Coarse", "String 2 Coarse", -24.0f, 24.0f, 1.0f, 0.0f),
    floatRow (21, "osc1Fine", "String 1 Fine", -12.0f, 12.0f, 0.01f, 0.0f),
    floatRow (22, "osc2Fine", "String 2 Fine", -12.0f, 12.0f, 0.01f, 0.0f),
    floatRow (23, "oscMix", "String Mix", 0.0f, 1.0f, 0.001f, 0.52f),
    floatRow (24, "gain", "Core Gain", 0.0f, 1.5f, 0.001f, 1.0f),
    floatRow (25, "whiteNoiseMix", "White Mix", 0.0f, 1.0f, 0.0001f, 0.02f),
    floatRow (26, "pinkNoiseMix", "Pink Mix", 0.0f, 1.0f, 0.0001f, 0.04f),
    floatRow (27, "noiseColor", "Noise Material", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (28, "noiseFilterCutoff", "Noise Damping", 20.0f, 20000.0f, 1.0f, 9000.0f),
    floatRow (29, "unisonVoices", "Unison Voices", 1.0f, 16.0f, 1.0f, 4.0f),
    floatRow (30, "unisonSpread", "String Spread", 0.0f, 34.0f, 0.01f, 14.0f),
    floatRow (31, "attack", "Amp Attack", 0.001f, 12.0f, 0.001f, 0.006f),
    floatRow (32, "decay", "Amp Decay", 0.001f, 12.0f, 0.001f, 0.38f),
    floatRow (33, "sustain", "Amp Sustain", 0.0f, 1.0f, 0.001f, 0.16f),
    floatRow (34, "release", "Amp Release", 0.01f, 20.0f, 0.001f, 0.72f),
    floatRow (35, "velocityToAmp", "Vel->Amp", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (36, "velocityToFilter", "Vel->Filter", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (37, "cutoff", "Filter Cutoff", 20.0f, 20000.0f, 1.0f, 3200.0f),
    floatRow (38, "resonance", "Body Resonance", 0.01f, 2.0f, 0.001f, 0.16f),
    floatRow (39, "filterEnvAmount", "Filter Env Amount", 0.0f, 1.0f, 0.001f, 0.12f),
    floatRow (40, "filterDrive", "Filter Drive", 0.0f, 5.0f, 0.001f, 0.24f),
    floatRow (41, "filterKeyTrack", "Filter Keytrack", 0.0f, 1.0f, 0.001f, 0.25f),
    // delay, chorus and reverb settings
    floatRow (42, "delayTime", "Delay Time", 0.02f, 1.2f, 0.001f, 0.46f),
    floatRow (43, "delayFeedback", "Delay Feedback", 0.0f, 0.9f, 0.001f, 0.28f),
    floatRow (44, "delayMix", "Delay Mix", 0.0f, 0.7f, 0.001f, 0.12f),
    floatRow (45, "chorusRate", "Chorus Rate", 0.01f, 1.2f, 0.001f, 0.16f),
    floatRow (46, "chorusDepth", "Chorus Depth", 0.0f, 1.0f, 0.001f, 0.44f),
    floatRow (47, "chorusMix", "Chorus Mix", 0.0f, 1.0f, 0.001f, 0.26f),
    floatRow (48, "reverbSize", "Reverb Size", 0.0f, 1.0f, 0.001f, 0.78f),
    floatRow (49, "reverbDamp", "Reverb Damp", 0.0f, 1.0f, 0.001f, 0.48f),
    floatRow (50, "reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.001f, 0.32f),
    // LFO 1, 2 and 3: Rate, Depth, Phase, Smooth, Bend, Bias, Shape
    lfoRateRow (51, "lfo1Rate", "LFO1 Rate", 0.08f),
    floatRow (52, "lfo1Depth", "LFO1 Depth", 0.0f, 1.0f, 0.001f, 0.1f),
    floatRow (53, "lfo1Phase", "LFO1 Phase", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (54, "lfo1Smooth", "LFO1 Smooth", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (55, "lfo1Bend", "LFO1 Bend", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (56, "lfo1Bias", "LFO1 Bias", 0.0f, 1.0f, 0.001f, 0.5f),
    choiceRow (57, "lfo1Shape", "LFO1 Shape", ChoiceList::lfoShape, 0),
    lfoRateRow (58, "lfo2Rate", "LFO2 Rate", 0.1f),
    floatRow (59, "lfo2Depth", "LFO2 Depth", 0.0f, 1.0f, 0.001f, 0.03f),
    floatRow (60, "lfo2Phase", "LFO2 Phase", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (61, "lfo2Smooth", "LFO2 Smooth", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (62, "lfo2Bend", "LFO2 Bend", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (63, "lfo2Bias", "LFO2 Bias", 0.0f, 1.0f, 0.001f, 0.5f),
    choiceRow (64, "lfo2Shape", "LFO2 Shape", ChoiceList::lfoShape, 0),
    lfoRateRow (65, "lfo3Rate", "LFO3 Rate", 0.16f),
    floatRow (66, "lfo3Depth", "LFO3 Depth", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (67, "lfo3Phase", "LFO3 Phase", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (68, "lfo3Smooth", "LFO3 Smooth", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (69, "lfo3Bend", "LFO3 Bend", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (70, "lfo3Bias", "LFO3 Bias", 0.0f, 1.0f, 0.001f, 0.5f),
    choiceRow (71, "lfo3Shape", "LFO3 Shape", ChoiceList::lfoShape, 0),
    // legacy envelopes 2 and 3, engine modes and mixes
    floatRow (72, "env2Attack", "ENV2 Attack", 0.001f, 24.0f, 0.001f, 0.35f),
    floatRow (73, "env2Decay", "ENV2 Decay", 0.001f, 24.0f, 0.001f, 0.6f),
    floatRow (74, "env2Sustain", "ENV2 Sustain", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (75, "env2Release", "ENV2 Release", 0.001f, 30.0f, 0.001f, 1.8f),
    floatRow (76, "env3Attack", "ENV3 Attack", 0.02f, 24.0f, 0.001f, 1.2f),
    floatRow (77, "env3Decay", "ENV3 Decay", 0.03f, 24.0f, 0.001f, 0.9f),
    floatRow (78, "env3Sustain", "ENV3 Sustain", 0.0f, 1.0f, 0.001f, 0.66f),
    floatRow (79, "env3Release", "ENV3 Release", 0.08f, 30.0f, 0.001f, 2.9f),
    choiceRow (80, "engine1Mode", "RES1 Mode", ChoiceList::engine1Mode, 1),
    choiceRow (81, "engine2Mode", "RES2 Mode", ChoiceList::engine2Mode, 2),
    choiceRow (82, "engine3Mode", "RES3 Mode", ChoiceList::engine3Mode, 1),
    floatRow (83, "engine1Mix", "ENG1 Mix", 0.0f, 1.0f, 0.001f, 0.44f),
    floatRow (84, "engine2Mix", "ENG2 Mix", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (85, "engine3Mix", "ENG3 Mix", 0.0f, 1.0f, 0.001f, 0.22f),
    // random sources 1 and 2, interleaved by setting
    floatRow (86, "rnd1Rate", "RND1 Rate", 0.001f, 1.0f, 0.001f, 0.18f),
    floatRow (87, "rnd2Rate", "RND2 Rate", 0.001f, 1.0f, 0.001f, 0.1f),
    floatRow (88, "rnd1Depth", "RND1 Depth", 0.0f, 1.0f, 0.001f, 0.2f),
    floatRow (89, "rnd2Depth", "RND2 Depth", 0.0f, 1.0f, 0.001f, 0.14f),
    floatRow (90, "rnd1Smooth", "RND1 Smooth", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (91, "rnd2Smooth", "RND2 Smooth", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (92, "rnd1Bias", "RND1 Bias", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (93, "rnd2Bias", "RND2 Bias", 0.0f, 1.0f, 0.001f, 0.5f),
    // legacy filter modes and switches
    choiceRow (94, "legacyFilter1Mode", "Legacy FILT1 Mode", ChoiceList::legacyFilter1Mode, 3),
    choiceRow (95, "legacyFilter2Mode", "Legacy FILT2 Mode", ChoiceList::legacyFilter2Mode, 1),
    choiceRow (96, "filter3Mode", "FILT3 Mode", ChoiceList::filter3Mode, 2),
    boolRow (97, "infinite", "Legacy Hold Disabled", false),
    boolRow (98, "breathe", "Legacy Sustain Disabled", false),
    // modulation on or off
    boolRow (99, "modulationBypass", "Modulation Bypass", false),
    // effect switches
    boolRow (100, "chorus", "Chorus", true),
    boolRow (101, "ensemble", "Ensemble", false),
    boolRow (102, "dimension", "Dimension", false),
    boolRow (103, "reverb", "Reverb", true),
    boolRow (104, "delayEnabled", "Delay Enabled", false),
    // legacy switch, mirrors the performance mode
    boolRow (105, "cpuSaver", "CPU Saver", false),
    // performance mode
    choiceRow (106, "performanceMode", "Performance Mode", ChoiceList::performanceMode, 1),
    // legacy voice switches and filter choices
    boolRow (107, "filterBypass", "Filter Bypass", false),
    boolRow (108, "softClipEnabled", "Soft Clip", true),
    floatRow (109, "pulseWidth", "Pulse / Excite Width", 0.05f, 0.95f, 0.001f, 0.5f),
    boolRow (110, "pwmEnabled", "PWM Enabled", false),
    floatRow (111, "glideTime", "Glide Time", 0.0f, 0.4f, 0.001f, 0.0f),
    floatRow (112, "unisonPhaseWidth", "String Phase Width", 0.0f, 1.0f, 0.001f, 0.42f),
    boolRow (113, "unisonRandomPhaseEnabled", "Unison Random Phase", true),
    choiceRow (114, "filterMode", "Filter Mode", ChoiceList::legacyFilterMode, 0),
    choiceRow (115, "filterModel", "Filter Model", ChoiceList::legacyFilterModel, 0),
    choiceRow (116, "filterSlope", "Filter Slope", ChoiceList::filterSlope, 1),
    // matrix slots 1 to 12: Source, Target, Amount
    listChoiceRow (117, "matrix1Source", "Matrix 1 Source", ChoiceList::matrixSources),
    listChoiceRow (118, "matrix1Target", "Matrix 1 Target", ChoiceList::matrixTargets),
    floatRow (119, "matrix1Amount", "Matrix 1 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (120, "matrix2Source", "Matrix 2 Source", ChoiceList::matrixSources),
    listChoiceRow (121, "matrix2Target", "Matrix 2 Target", ChoiceList::matrixTargets),
    floatRow (122, "matrix2Amount", "Matrix 2 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (123, "matrix3Source", "Matrix 3 Source", ChoiceList::matrixSources),
    listChoiceRow (124, "matrix3Target", "Matrix 3 Target", ChoiceList::matrixTargets),
    floatRow (125, "matrix3Amount", "Matrix 3 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (126, "matrix4Source", "Matrix 4 Source", ChoiceList::matrixSources),
    listChoiceRow (127, "matrix4Target", "Matrix 4 Target", ChoiceList::matrixTargets),
    floatRow (128, "matrix4Amount", "Matrix 4 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (129, "matrix5Source", "Matrix 5 Source", ChoiceList::matrixSources),
    listChoiceRow (130, "matrix5Target", "Matrix 5 Target", ChoiceList::matrixTargets),
    floatRow (131, "matrix5Amount", "Matrix 5 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (132, "matrix6Source", "Matrix 6 Source", ChoiceList::matrixSources),
    listChoiceRow (133, "matrix6Target", "Matrix 6 Target", ChoiceList::matrixTargets),
    floatRow (134, "matrix6Amount", "Matrix 6 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (135, "matrix7Source", "Matrix 7 Source", ChoiceList::matrixSources),
    listChoiceRow (136, "matrix7Target", "Matrix 7 Target", ChoiceList::matrixTargets),
    floatRow (137, "matrix7Amount", "Matrix 7 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (138, "matrix8Source", "Matrix 8 Source", ChoiceList::matrixSources),
    listChoiceRow (139, "matrix8Target", "Matrix 8 Target", ChoiceList::matrixTargets),
    floatRow (140, "matrix8Amount", "Matrix 8 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (141, "matrix9Source", "Matrix 9 Source", ChoiceList::matrixSources),
    listChoiceRow (142, "matrix9Target", "Matrix 9 Target", ChoiceList::matrixTargets),
    floatRow (143, "matrix9Amount", "Matrix 9 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (144, "matrix10Source", "Matrix 10 Source", ChoiceList::matrixSources),
    listChoiceRow (145, "matrix10Target", "Matrix 10 Target", ChoiceList::matrixTargets),
    floatRow (146, "matrix10Amount", "Matrix 10 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (147, "matrix11Source", "Matrix 11 Source", ChoiceList::matrixSources),
    listChoiceRow (148, "matrix11Target", "Matrix 11 Target", ChoiceList::matrixTargets),
    floatRow (149, "matrix11Amount", "Matrix 11 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    listChoiceRow (150, "matrix12Source", "Matrix 12 Source", ChoiceList::matrixSources),
    listChoiceRow (151, "matrix12Target", "Matrix 12 Target", ChoiceList::matrixTargets),
    floatRow (152, "matrix12Amount", "Matrix 12 Amount", -1.0f, 1.0f, 0.001f, 1.0f),
    // legacy resonance, harmonic and air-texture layers, envelope amounts, string variation and coarse tuning
    choiceRow (153, "auraCharacter", "Resonance Character", ChoiceList::resonanceCharacter, 0),
    floatRow (154, "auraAmount", "Resonance Amount", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (155, "auraMorph", "Resonance Shape", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (156, "auraRate", "Resonance Rate", 0.008f, 0.22f, 0.001f, 0.045f),
    floatRow (157, "harmonicGlowAmount", "Harmonic Glow Amount", 0.0f, 1.0f, 0.001f, 0.12f),
    floatRow (158, "harmonicTilt", "Harmonic Tilt", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (159, "airTextureAmount", "Air Texture Amount", 0.0f, 1.0f, 0.001f, 0.14f),
    floatRow (160, "airTextureColor", "Air Texture Color", 0.0f, 1.0f, 0.001f, 0.44f),
    floatRow (161, "env2Amount", "Filter Env Amount", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (162, "env2Rate", "Filter Env Rate", 0.0f, 1.0f, 0.001f, 0.26f),
    floatRow (163, "env3Amount", "Resonance Env Amount", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (164, "env3Rate", "Resonance Env Rate", 0.0f, 1.0f, 0.001f, 0.15f),
    floatRow (165, "voiceVariation", "String Variation", 0.0f, 1.0f, 0.001f, 0.12f),
    floatRow (166, "osc1Coarse", "String 1 Coarse", -24.0f, 24.0f, 1.0f, 0.0f),
    // effect types and effect settings
    choiceRow (167, "reverbType", "Reverb Type", ChoiceList::reverbType, 2),
    choiceRow (168, "delayType", "Delay Type", ChoiceList::delayType, 0),
    floatRow (169, "ensembleRate", "Ensemble Rate", 0.01f, 1.2f, 0.001f, 0.11f),
    floatRow (170, "ensembleDepth", "Ensemble Depth", 0.0f, 1.0f, 0.001f, 0.58f),
    floatRow (171, "ensembleSpread", "Ensemble Spread", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (172, "ensembleMix", "Ensemble Mix", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (173, "dimensionRate", "Dimension Rate", 0.01f, 1.2f, 0.001f, 0.18f),
    floatRow (174, "dimensionDepth", "Dimension Depth", 0.0f, 1.0f, 0.001f, 0.44f),
    floatRow (175, "dimensionSpread", "Dimension Spread", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (176, "dimensionTone", "Dimension Tone", 0.0f, 1.0f, 0.001f, 0.62f),
    floatRow (177, "dimensionMix", "Dimension Mix", 0.0f, 1.0f, 0.001f, 0.26f),
    floatRow (178, "sparkleColor", "Glass Color", 0.0f, 1.0f, 0.001f, 0.62f),
    floatRow (179, "sparkleMotion", "Glass Motion", 0.0f, 1.0f, 0.001f, 0.28f),
    floatRow (180, "sparkleMix", "Glass Mix", 0.0f, 1.0f, 0.001f, 0.24f),
    floatRow (181, "glowWarmth", "Glow Warmth", 0.0f, 1.0f, 0.001f, 0.6f),
    floatRow (182, "glowBloom", "Glow Bloom", 0.0f, 1.0f, 0.001f, 0.38f),
    floatRow (183, "glowMix", "Glow Mix", 0.0f, 1.0f, 0.001f, 0.24f),
    boolRow (184, "sparkleGlowEnabled", "Glass & Glow Enabled", true),
    // legacy body family
    floatRow (185, "tirelBodyModalQ", "Body Modal Q", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (186, "tirelBodyBloom", "Body Bloom", 0.0f, 1.0f, 0.001f, 0.42f),
    floatRow (187, "tirelBodyCavity", "Body Cavity", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (188, "tirelBodyShimmer", "Body Shimmer", 0.0f, 1.0f, 0.001f, 0.28f),
    floatRow (189, "tirelBodyWood", "Body Wood", 0.0f, 1.0f, 0.001f, 0.35f),
    floatRow (190, "tirelBodyGlass", "Body Glass", 0.0f, 1.0f, 0.001f, 0.25f),
    floatRow (191, "tirelBodyMetal", "Body Metal", 0.0f, 1.0f, 0.001f, 0.25f),
    floatRow (192, "tirelBodyDark", "Body Dark", 0.0f, 1.0f, 0.001f, 0.2f),
    floatRow (193, "tirelBodyVariant", "Body Variant", 0.0f, 1.0f, 0.001f, 0.33f),
    floatRow (194, "tirelBodySize", "Body Size", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (195, "tirelBodyThickness", "Body Thickness", 0.0f, 1.0f, 0.001f, 0.44f),
    floatRow (196, "tirelBodyDensity", "Body Density", 0.0f, 1.0f, 0.001f, 0.48f),
    floatRow (197, "tirelBodyResonance", "Body Resonance", 0.0f, 1.0f, 0.001f, 0.52f),
    floatRow (198, "tirelBodyDecay", "Body Decay", 0.0f, 1.0f, 0.001f, 0.46f),
    floatRow (199, "tirelBodySpread", "Body Spread", 0.0f, 1.0f, 0.001f, 0.36f),
    floatRow (200, "tirelBodyDamping", "Body Damping", 0.0f, 1.0f, 0.001f, 0.32f),
    floatRow (201, "tirelBodyKnock", "Body Knock", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (202, "tirelBodyAir", "Body Air", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (203, "tirelBodyWarp", "Body Warp", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (204, "tirelBodyDrive", "Body Drive", 0.0f, 1.0f, 0.001f, 0.2f),
    // legacy string family
    floatRow (205, "tirelStringDamping", "String Damping", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (206, "tirelStringStiffness", "String Stiffness", 0.0f, 1.0f, 0.001f, 0.36f),
    floatRow (207, "tirelStringSympathetic", "String Sympathetic", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (208, "tirelStringBodySend", "String Body Send", 0.0f, 1.0f, 0.001f, 0.35f),
    floatRow (209, "tirelStringDual", "String Dual", 0.0f, 1.0f, 0.001f, 0.25f),
    floatRow (210, "tirelStringHarmonic", "String Harmonic", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (211, "tirelStringBow", "String Bow", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (212, "tirelStringOvertone", "String Overtone", 0.0f, 1.0f, 0.001f, 0.3f),
    // voice detail: ensemble
    floatRow (213, "ensembleSectionSize", "Section Size", 0.0f, 1.0f, 0.001f, 0.66f),
    floatRow (214, "ensembleLowSection", "Low Section", 0.0f, 1.0f, 0.001f, 0.55f),
    floatRow (215, "ensembleMidSection", "Mid Section", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (216, "ensembleHighSection", "High Section", 0.0f, 1.0f, 0.001f, 0.48f),
    floatRow (217, "ensembleRegisterSpread", "Register Spread", 0.0f, 1.0f, 0.001f, 0.45f),
    floatRow (218, "ensembleOctaveDistribution", "Octave Distribution", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (219, "ensembleTimingDivergence", "Timing Divergence", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (220, "ensembleBowVariation", "Bow Variation", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (221, "ensembleToneVariation", "Tone Variation", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (222, "ensemblePhaseDivergence", "Phase Divergence", 0.0f, 1.0f, 0.001f, 1.0f),
    floatRow (223, "ensembleResonanceVariation", "Resonance Variation", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (224, "ensembleControlledDetune", "Controlled Detune", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (225, "ensembleSectionWidth", "Section Width", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (226, "ensemblePlayerSpread", "Player Spread", 0.0f, 1.0f, 0.001f, 0.66f),
    floatRow (227, "ensembleCenterWeight", "Center Weight", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (228, "ensembleNearFarBalance", "Near Far Balance", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (229, "ensembleStereoDepth", "Stereo Depth", 0.0f, 1.0f, 0.001f, 0.42f),
    floatRow (230, "ensembleSeatRandomness", "Seat Randomness", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (231, "ensembleCohesion", "Ensemble Cohesion", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (232, "ensembleLayer1Mix", "Foundation Layer", 0.0f, 1.0f, 0.001f, 0.82f),
    floatRow (233, "ensembleLayer2Mix", "Resonance Layer", 0.0f, 1.0f, 0.001f, 0.48f),
    floatRow (234, "ensembleLayer3Mix", "Air Layer", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (235, "ensembleSectionMotion", "Section Motion", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (236, "ensembleSectionWeight", "Section Weight", 0.0f, 1.0f, 0.001f, 0.58f),
    // voice detail: gesture
    floatRow (237, "gestureBowPressure", "Bow Pressure", 0.0f, 1.0f, 0.001f, 0.34f),
    floatRow (238, "gestureBowSpeed", "Bow Speed", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (239, "gestureContactPosition", "Contact Position", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (240, "gestureRosin", "Rosin", 0.0f, 1.0f, 0.001f, 0.35f),
    floatRow (241, "gestureFriction", "Friction", 0.0f, 1.0f, 0.001f, 0.2f),
    floatRow (242, "gestureBowNoise", "Bow Noise", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (243, "gestureAttackTransient", "Attack Transient", 0.0f, 1.0f, 0.001f, 0.35f),
    floatRow (244, "gestureBloomTime", "Bloom Time", 0.0f, 1.0f, 0.001f, 0.45f),
    floatRow (245, "gestureSwellDepth", "Swell Depth", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (246, "gestureTremoloRate", "Tremolo Rate", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (247, "gestureTremoloDepth", "Tremolo Depth", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (248, "gesturePulseShape", "Pulse Shape", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (249, "gestureScrape", "Scrape", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (250, "gestureHarmonicExcitation", "Harmonic Excitation", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (251, "gestureEdge", "Gesture Edge", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (252, "gestureGrain", "Gesture Grain", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (253, "gestureBodySend", "Gesture Body Send", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (254, "gestureDamping", "Gesture Damping", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (255, "gestureRetrigger", "Retrigger Behaviour", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (256, "gestureHumanize", "Gesture Humanize", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (257, "gestureWeight", "Gesture Weight", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (258, "gestureWidth", "Gesture Width", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (259, "gestureMotion", "Gesture Motion", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (260, "gestureVelocity", "Gesture Velocity", 0.0f, 1.0f, 0.001f, 0.5f),
    // voice detail: shape
    floatRow (261, "shapeFundamental", "Shape Fundamental", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (262, "shapeEvenHarmonics", "Shape Even Harmonics", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (263, "shapeOddHarmonics", "Shape Odd Harmonics", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (264, "shapeSpectralTilt", "Shape Spectral Tilt", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (265, "shapeInharmonicity", "Shape Inharmonicity", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (266, "shapeHarmonicFocus", "Shape Harmonic Focus", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (267, "shapeLowBody", "Shape Low Body", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (268, "shapeMidBody", "Shape Mid Body", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (269, "shapeHighBody", "Shape High Body", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (270, "shapeBodyWeight", "Shape Body Weight", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (271, "shapeCavity", "Shape Cavity", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (272, "shapeBodyDensity", "Shape Body Density", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (273, "shapeWood", "Shape Wood", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (274, "shapeGlass", "Shape Glass", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (275, "shapeMetal", "Shape Metal", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (276, "shapeCrystal", "Shape Crystal", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (277, "shapeGrain", "Shape Grain", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (278, "shapeEdge", "Shape Edge", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (279, "shapeAirLayer", "Shape Air Layer", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (280, "shapeShimmer", "Shape Shimmer", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (281, "shapeBreath", "Shape Breath", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (282, "shapeFrost", "Shape Frost", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (283, "shapeDamping", "Shape Damping", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (284, "shapeDrive", "Shape Drive", 0.0f, 1.0f, 0.001f, 0.0f),
    // voice detail: amplitude, gesture, body and spectral envelopes
    floatRow (285, "envAmpDecay", "Amp Decay", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (286, "envAmpSustain", "Amp Sustain", 0.0f, 1.0f, 0.001f, 1.0f),
    floatRow (287, "envAmpCurve", "Amp Curve", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (288, "envAmpVelocity", "Amp Velocity", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (289, "envGestureAttack", "Gesture Env Attack", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (290, "envGestureDecay", "Gesture Env Decay", 0.0f, 1.0f, 0.001f, 0.22f),
    floatRow (291, "envGestureSustain", "Gesture Env Sustain", 0.0f, 1.0f, 0.001f, 0.72f),
    floatRow (292, "envGestureRelease", "Gesture Env Release", 0.0f, 1.5f, 0.001f, 0.3f),
    floatRow (293, "envGestureAmount", "Gesture Env Amount", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (294, "envGestureVelocity", "Gesture Env Velocity", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (295, "envBodyAttack", "Body Env Attack", 0.0f, 1.0f, 0.001f, 0.18f),
    floatRow (296, "envBodyDecay", "Body Env Decay", 0.0f, 1.0f, 0.001f, 0.38f),
    floatRow (297, "envBodySustain", "Body Env Sustain", 0.0f, 1.0f, 0.001f, 0.78f),
    floatRow (298, "envBodyRelease", "Body Env Release", 0.0f, 1.5f, 0.001f, 0.58f),
    floatRow (299, "envBodyAmount", "Body Env Amount", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (300, "envBodyVelocity", "Body Env Velocity", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (301, "envSpectralAttack", "Spectral Env Attack", 0.0f, 1.0f, 0.001f, 0.1f),
    floatRow (302, "envSpectralDecay", "Spectral Env Decay", 0.0f, 1.0f, 0.001f, 0.3f),
    floatRow (303, "envSpectralSustain", "Spectral Env Sustain", 0.0f, 1.0f, 0.001f, 0.68f),
    floatRow (304, "envSpectralRelease", "Spectral Env Release", 0.0f, 1.5f, 0.001f, 0.42f),
    floatRow (305, "envSpectralAmount", "Spectral Env Amount", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (306, "envSpectralVelocity", "Spectral Env Velocity", 0.0f, 1.0f, 0.001f, 0.5f),
    // voice detail: filter switches, routing, filter one and filter two
    boolRow (307, "filter1Enabled", "Filter One Enabled", false),
    boolRow (308, "filter2Enabled", "Filter Two Enabled", false),
    choiceRow (309, "filterRouting", "Filter Routing", ChoiceList::filterRouting, 0),
    choiceRow (310, "filter1Model", "Filter One Model", ChoiceList::filterModel, 0),
    choiceRow (311, "filter1Mode", "Filter One Mode", ChoiceList::filterMode, 0),
    choiceRow (312, "filter1Slope", "Filter One Slope", ChoiceList::filterSlope, 0),
    skewedRow (313, "filter1Cutoff", "Filter One Cutoff", 20.0f, 20000.0f, 1.0f, 10000.0f, 1000.0f),
    floatRow (314, "filter1Resonance", "Filter One Resonance", 0.0f, 1.0f, 0.001f, 0.12f),
    floatRow (315, "filter1Drive", "Filter One Drive", 0.0f, 1.0f, 0.001f, 0.05f),
    floatRow (316, "filter1KeyTrack", "Filter One Key Track", 0.0f, 1.0f, 0.001f, 0.25f),
    floatRow (317, "filter1EnvAmount", "Filter One Envelope", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (318, "filter1Velocity", "Filter One Velocity", 0.0f, 1.0f, 0.001f, 0.2f),
    choiceRow (319, "filter2Model", "Filter Two Model", ChoiceList::filterModel, 0),
    choiceRow (320, "filter2Mode", "Filter Two Mode", ChoiceList::filterMode, 0),
    choiceRow (321, "filter2Slope", "Filter Two Slope", ChoiceList::filterSlope, 0),
    skewedRow (322, "filter2Cutoff", "Filter Two Cutoff", 20.0f, 20000.0f, 1.0f, 6500.0f, 1000.0f),
    floatRow (323, "filter2Resonance", "Filter Two Resonance", 0.0f, 1.0f, 0.001f, 0.08f),
    floatRow (324, "filter2Drive", "Filter Two Drive", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (325, "filter2KeyTrack", "Filter Two Key Track", 0.0f, 1.0f, 0.001f, 0.15f),
    floatRow (326, "filter2EnvAmount", "Filter Two Envelope", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (327, "filterBalance", "Filter Balance", 0.0f, 1.0f, 0.001f, 0.35f),
    // voice detail: filter envelope and filter colour
    skewedRow (328, "filterEnvAttack", "Filter Envelope Attack", 0.001f, 10.0f, 0.001f, 0.05f, 0.4f),
    skewedRow (329, "filterEnvDecay", "Filter Envelope Decay", 0.001f, 20.0f, 0.001f, 0.6f, 0.8f),
    floatRow (330, "filterEnvSustain", "Filter Envelope Sustain", 0.0f, 1.0f, 0.001f, 0.72f),
    skewedRow (331, "filterEnvRelease", "Filter Envelope Release", 0.001f, 45.0f, 0.001f, 2.0f, 1.2f),
    floatRow (332, "filterEnvCurve", "Filter Envelope Curve", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (333, "filterEnvVelocity", "Filter Envelope Velocity", 0.0f, 1.0f, 0.001f, 0.25f),
    floatRow (334, "filterFormantShift", "Filter Formant Shift", -24.0f, 24.0f, 0.01f, 0.0f),
    floatRow (335, "filterAirDamping", "Filter Air Damping", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (336, "filterLowFocus", "Filter Low End Focus", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (337, "filterHarmonicTracking", "Filter Harmonic Tracking", -1.0f, 1.0f, 0.001f, 0.0f),
    floatRow (338, "filterStereo", "Filter Stereo", 0.0f, 1.0f, 0.001f, 0.0f),
    floatRow (339, "filterMotion", "Filter Motion", 0.0f, 1.0f, 0.001f, 0.0f),
    // motion envelopes 1 to 4: Attack, Decay, Sustain, Release, Curve, Velocity (times in seconds)
    floatRow (340, "modEnv1Attack", "Motion Env 1 Attack", 0.001f, 30.0f, 0.001f, 0.08f),
    floatRow (341, "modEnv1Decay", "Motion Env 1 Decay", 0.001f, 30.0f, 0.001f, 0.42f),
    floatRow (342, "modEnv1Sustain", "Motion Env 1 Sustain", 0.0f, 1.0f, 0.001f, 0.62f),
    floatRow (343, "modEnv1Release", "Motion Env 1 Release", 0.001f, 45.0f, 0.001f, 1.4f),
    floatRow (344, "modEnv1Curve", "Motion Env 1 Curve", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (345, "modEnv1Velocity", "Motion Env 1 Velocity", 0.0f, 1.0f, 0.001f, 0.35f),
    floatRow (346, "modEnv2Attack", "Motion Env 2 Attack", 0.001f, 30.0f, 0.001f, 0.45f),
    floatRow (347, "modEnv2Decay", "Motion Env 2 Decay", 0.001f, 30.0f, 0.001f, 1.2f),
    floatRow (348, "modEnv2Sustain", "Motion Env 2 Sustain", 0.0f, 1.0f, 0.001f, 0.74f),
    floatRow (349, "modEnv2Release", "Motion Env 2 Release", 0.001f, 45.0f, 0.001f, 3.2f),
    floatRow (350, "modEnv2Curve", "Motion Env 2 Curve", 0.0f, 1.0f, 0.001f, 0.42f),
    floatRow (351, "modEnv2Velocity", "Motion Env 2 Velocity", 0.0f, 1.0f, 0.001f, 0.2f),
    floatRow (352, "modEnv3Attack", "Motion Env 3 Attack", 0.001f, 30.0f, 0.001f, 1.2f),
    floatRow (353, "modEnv3Decay", "Motion Env 3 Decay", 0.001f, 30.0f, 0.001f, 2.4f),
    floatRow (354, "modEnv3Sustain", "Motion Env 3 Sustain", 0.0f, 1.0f, 0.001f, 0.52f),
    floatRow (355, "modEnv3Release", "Motion Env 3 Release", 0.001f, 45.0f, 0.001f, 6.5f),
    floatRow (356, "modEnv3Curve", "Motion Env 3 Curve", 0.0f, 1.0f, 0.001f, 0.58f),
    floatRow (357, "modEnv3Velocity", "Motion Env 3 Velocity", 0.0f, 1.0f, 0.001f, 0.12f),
    floatRow (358, "modEnv4Attack", "Motion Env 4 Attack", 0.001f, 30.0f, 0.001f, 3.2f),
    floatRow (359, "modEnv4Decay", "Motion Env 4 Decay", 0.001f, 30.0f, 0.001f, 4.8f),
    floatRow (360, "modEnv4Sustain", "Motion Env 4 Sustain", 0.0f, 1.0f, 0.001f, 0.68f),
    floatRow (361, "modEnv4Release", "Motion Env 4 Release", 0.001f, 45.0f, 0.001f, 12.0f),
    floatRow (362, "modEnv4Curve", "Motion Env 4 Curve", 0.0f, 1.0f, 0.001f, 0.5f),
    floatRow (363, "modEnv4Velocity", "Motion Env 4 Velocity", 0.0f, 1.0f, 0.001f, 0.08f),
    // modulation-source switches
    boolRow (364, "lfo1Enabled", "LFO 1 Enabled", true),
    boolRow (365, "lfo2Enabled", "LFO 2 Enabled", true),
    boolRow (366, "lfo3Enabled", "LFO 3 Enabled", true),
    boolRow (367, "rnd1Enabled", "Random 1 Enabled", true),
    boolRow (368, "rnd2Enabled", "Random 2 Enabled", true),
    boolRow (369, "modEnv1Enabled", "Motion Env 1 Enabled", true),
    boolRow (370, "modEnv2Enabled", "Motion Env 2 Enabled", true),
    boolRow (371, "modEnv3Enabled", "Motion Env 3 Enabled", true),
    boolRow (372, "modEnv4Enabled", "Motion Env 4 Enabled", true),
    // matrix-slot switches
    boolRow (373, "matrix1Enabled", "Matrix 1 Enabled", false),
    boolRow (374, "matrix2Enabled", "Matrix 2 Enabled", false),
    boolRow (375, "matrix3Enabled", "Matrix 3 Enabled", false),
    boolRow (376, "matrix4Enabled", "Matrix 4 Enabled", false),
    boolRow (377, "matrix5Enabled", "Matrix 5 Enabled", false),
    boolRow (378, "matrix6Enabled", "Matrix 6 Enabled", false),
    boolRow (379, "matrix7Enabled", "Matrix 7 Enabled", false),
    boolRow (380, "matrix8Enabled", "Matrix 8 Enabled", false),
    boolRow (381, "matrix9Enabled", "Matrix 9 Enabled", false),
    boolRow (382, "matrix10Enabled", "Matrix 10 Enabled", false),
    boolRow (383, "matrix11Enabled", "Matrix 11 Enabled", false),
    boolRow (384, "matrix12Enabled", "Matrix 12 Enabled", false),
};

// Only the row count is checked. The listed positions run from 0 to 384 in array order, but
// neither that order nor the uniqueness of the IDs is enforced.
static_assert (sizeof (parameterRows) / sizeof (parameterRows[0]) == numParameterRows, "one row per parameter");
} // namespace

// Together with parameterRowsEnd, this gives a half-open pointer range over all the rows in
// position order.
const ParameterRow* parameterRowsBegin() noexcept
{
    // The array decays to a pointer to its first row, position 0.
    return parameterRows;
}

const ParameterRow* parameterRowsEnd() noexcept
{
    // Points one past the last row, so it may be compared with but never dereferenced.
    return parameterRows + numParameterRows;
}

// IDs are compared with strcmp, so a match must be exact, including case, and the first matching
// row is returned.
const ParameterRow* findParameterRow (const char* id) noexcept
{
    // strcmp needs two valid strings, so a null ID returns before the search starts.
    if (id == nullptr)
        return nullptr;

    // Each call compares against up to all 385 rows.
    for (const auto& row : parameterRows)
        if (std::strcmp (row.id, id) == 0)
            return &row;

    // The ID named no row.
    return nullptr;
}

// Every choice row's option texts come from here, both when the layout is built and through
// getMatrixSourceNames.
juce::StringArray getChoiceTexts (ChoiceList list)
{
    // The matrix target entry has null texts, so this case must be handled before the array
    // lookup. Its names come from the modulation target table, cached by getMatrixTargetNames.
    if (list == ChoiceList::matrixTargets)
        return getMatrixTargetNames();

    // The lookup uses the enum's value as the index, which relies on choiceTexts standing in
    // ChoiceList order.
    const auto& entry = choiceTexts[static_cast<int> (list)];
    // The texts are copied into a new array in index order; filterSlope, for example, gives "12
    // dB" and "24 dB".
    return juce::StringArray (entry.texts, entry.count);
}
