/*
 * These tests check how the processor applies and captures presets. A new processor starts on
 * factory preset zero. applyPreset clamps matrix values, forces "infinite" and "breathe" off,
 * skips non-finite values and leaves every parameter outside presetFields and the matrix
 * untouched. It also reports each write to listeners as a begin, value, end triple on the message
 * thread. capturePreset must give back what apply wrote, within the stored tolerance. HostEvents
 * records those notifications in order of arrival; allParameterValues and isPresetCovered supply
 * before-and-after snapshots and the set of ids a preset writes.
 */
#include "PresetTestSupport.h"

#include "core/ParameterLayout.h"
#include "engine/ModulationTargetTable.h"

#include <map>
#include <vector>

namespace
{
// Records every gesture and value change the host would see, with the thread it arrived on.
struct HostEvents : juce::AudioProcessorListener
{
    // The three notifications a listener gets for one parameter write; the gesture test expects
    // them in exactly this order for each write.
    enum Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        // The position of the parameter in the processor's getParameters() list, which idAt later
        // turns back into a parameter id.
        int index;
    };

    std::vector<Event> events;
    // Starts true and becomes false for good once any single notification arrives on another
    // thread.
    bool allOnMessageThread = true;

    void note (Kind kind, int index)
    {
        events.push_back ({ kind, index });
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    // The new value is ignored: the tests check only the order of notifications and the parameter
    // index.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (value, index); }
    // Left empty so that metadata changes add no events and the exact count of 3 × 303 holds.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note (begin, index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note (end, index); }
};

// Reads every parameter row by id into a map; map equality compares both the key sets and the
// values, so one comparison catches any changed parameter.
std::map<juce::String, float> allParameterValues (const VessaneTirelAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        values[row->id] = parameterValue (processor, row->id);

    return values;
}

// A parameter counts as covered when a presetFields entry names it or its id has the "matrix"
// prefix, because the matrix slots live in the record's per-slot arrays rather than in
// presetFields.
bool isPresetCovered (const juce::String& id)
{
    for (const auto& field : presetFields)
        if (id == field.parameterId)
            return true;

    return id.startsWith ("matrix");
}
} // namespace

// The constructor must apply factory preset zero and mark it as the current factory selection,
// matrix included.
TEST (ApplyPreset, NewProcessorHoldsFactoryPresetZero)
{
    auto processor = makeProcessor();
    auto& p = *processor;

    EXPECT_EQ (p.getProgramName (0), "Aurelium Thread");
    EXPECT_EQ (p.getCurrentPresetCategory(), "Luminous Filaments");
    EXPECT_EQ (p.currentPresetIndex, 0);
    EXPECT_TRUE (p.currentPresetIsFactory);

    // macros: GESTURE from articulation 0, FIELD from space 1, brightness from family 0
    EXPECT_PARAMETER (p, "mainGesture", 0.0f);
    EXPECT_PARAMETER (p, "mainField", 1.0f / 6.0f);
    EXPECT_PARAMETER (p, "mainDynamics", 0.64f);
    EXPECT_PARAMETER (p, "mainBrightness", 0.7f);
    EXPECT_PARAMETER (p, "mainEnsembleCore", 0.0f);
    // core, filters, effects
    EXPECT_PARAMETER (p, "ensembleCohesion", 0.98f);
    EXPECT_PARAMETER (p, "gestureContactPosition", 0.46f);
    EXPECT_PARAMETER (p, "filter1Enabled", 1.0f);
    EXPECT_PARAMETER (p, "filter2Enabled", 0.0f);
    EXPECT_PARAMETER (p, "filter1Cutoff", 13200.0f);
    EXPECT_PARAMETER (p, "chorus", 1.0f);
    EXPECT_PARAMETER (p, "chorusMix", 0.07f);
    EXPECT_PARAMETER (p, "reverbType", 1.0f);
    EXPECT_PARAMETER (p, "reverbMix", 0.11f);
    EXPECT_PARAMETER (p, "sparkleGlowEnabled", 0.0f);
    EXPECT_PARAMETER (p, "unisonVoices", 1.0f);
    EXPECT_PARAMETER (p, "output", 0.8181818f);
    EXPECT_PARAMETER (p, "lfo1Enabled", 0.0f);
    EXPECT_PARAMETER (p, "modEnv4Enabled", 0.0f);

    // Slots 1 to 6 carry the default MIDI routings and are on; the remaining slots up to
    // numMatrixSlots are off, with source 0, an empty target name and amount 0. Targets are
    // compared through getMatrixTargetIndex of the routing's target name.
    for (int slot = 1; slot <= PresetRecord::numMatrixSlots; ++slot)
    {
        const auto expected = slot <= 6 ? defaultMidiRoutingsForTest[slot - 1] : ExpectedRouting { 0, "", 0.0f };
        EXPECT_PARAMETER (p, matrixParameterId (slot, "Enabled"), slot <= 6 ? 1.0f : 0.0f);
        EXPECT_PARAMETER (p, matrixParameterId (slot, "Source"), (float) expected.source);
        EXPECT_PARAMETER (p, matrixParameterId (slot, "Target"), (float) getMatrixTargetIndex (expected.target));
        EXPECT_PARAMETER (p, matrixParameterId (slot, "Amount"), expected.amount);
    }
}

// A default-constructed record carries the name "Aurelium Thread", so the current name after
// applying it equals factory zero's name; the file tests rely on the same default when a file has
// no name key.
TEST (ApplyPreset, DefaultRecordSnapsGestureAndFieldToTheirStates)
{
    auto processor = makeProcessor();
    processor->applyPreset (PresetRecord {});
    EXPECT_PARAMETER (*processor, "mainGesture", 0.5f);
    EXPECT_PARAMETER (*processor, "mainField", 1.0f / 3.0f);
    EXPECT_EQ (processor->getCurrentPresetName(), "Aurelium Thread");
}

TEST (ApplyPreset, ClampsTheMatrixAndForcesHoldAndSustainOff)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    // These switches are turned on first so that applyPreset's forced write to 0 can be seen.
    p.setParameterPlain ("infinite", 1.0f);
    p.setParameterPlain ("breathe", 1.0f);
    // Index and factory flag are set to values applyPreset would never choose, so the test can
    // show that applying leaves them alone.
    p.currentPresetIndex = 7;
    p.currentPresetIsFactory = false;

    PresetRecord record;
    record.name = "Clamped";
    record.matrixEnabled[0] = true;
    // Out-of-range slot values: source 15 clamps to 11 and -4 to 0, target -3 to 0 and 300 to 206,
    // and amounts -2.5 and 7 to -1 and 1.
    record.matrixSource[0] = 15;
    record.matrixTarget[0] = -3;
    record.matrixAmount[0] = -2.5f;
    record.matrixSource[1] = -4;
    record.matrixTarget[1] = 300;
    record.matrixAmount[1] = 7.0f;
    record.filter1Cutoff = 50000.0f;  // beyond the range: the parameter's own clamp
    p.applyPreset (record);

    EXPECT_PARAMETER (p, "matrix1Source", 11.0f);
    EXPECT_PARAMETER (p, "matrix1Target", 0.0f);
    EXPECT_PARAMETER (p, "matrix1Amount", -1.0f);
    EXPECT_PARAMETER (p, "matrix2Source", 0.0f);
    EXPECT_PARAMETER (p, "matrix2Target", 206.0f);
    EXPECT_PARAMETER (p, "matrix2Amount", 1.0f);
    EXPECT_PARAMETER (p, "filter1Cutoff", 20000.0f);
    EXPECT_PARAMETER (p, "infinite", 0.0f);
    EXPECT_PARAMETER (p, "breathe", 0.0f);

    // applying is not selecting: index and factory flag belong to the callers
    EXPECT_EQ (p.currentPresetIndex, 7);
    EXPECT_FALSE (p.currentPresetIsFactory);
    EXPECT_EQ (p.getCurrentPresetName(), "Clamped");
}

TEST (ApplyPreset, NonFiniteValuesAreNeverWritten)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    const auto before = allParameterValues (p);

    // Starting from a capture of the current state means every other field writes back the value
    // already held, so the full-map comparison at the end also proves that nothing except the
    // three poisoned fields was touched.
    PresetRecord record = p.capturePreset();
    record.mainDynamics = std::numeric_limits<float>::quiet_NaN();
    record.filter2Cutoff = std::numeric_limits<float>::infinity();
    record.matrixAmount[0] = std::numeric_limits<float>::quiet_NaN();
    p.applyPreset (record);

    EXPECT_EQ (parameterValue (p, "mainDynamics"), before.at ("mainDynamics"));
    EXPECT_EQ (parameterValue (p, "filter2Cutoff"), before.at ("filter2Cutoff"));
    EXPECT_EQ (parameterValue (p, "matrix1Amount"), before.at ("matrix1Amount"));

    // A non-finite plain value and an unknown id passed to setParameterPlain must change no
    // parameter either.
    p.setParameterPlain ("mainAir", -std::numeric_limits<float>::infinity());
    p.setParameterPlain ("noSuchParameter", 0.5f);
    EXPECT_EQ (allParameterValues (p), before);
}

TEST (ApplyPreset, LeavesTheUncoveredParametersAlone)
{
    auto processor = makeProcessor();
    auto& p = *processor;

    // move every uncovered parameter off its current value first
    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        if (! isPresetCovered (row->id) && juce::String (row->id) != "infinite" && juce::String (row->id) != "breathe")
            p.setParameterPlain (row->id, row->max);

    const auto before = allParameterValues (p);
    p.applyPreset (p.factoryPresets[20]);
    const auto after = allParameterValues (p);
    int uncovered = 0;

    for (const auto& [id, value] : before)
    {
        if (isPresetCovered (id) || id == "infinite" || id == "breathe")
            continue;

        ++uncovered;
        EXPECT_EQ (after.at (id), value) << id;
    }

    // 82 parameters lie outside presetFields and the matrix, not counting "infinite" and
    // "breathe". Adding or covering a parameter changes this count.
    EXPECT_EQ (uncovered, 82);
}

TEST (ApplyPreset, EachWriteIsAGestureTheHostSees)
{
    auto processor = makeProcessor();
    HostEvents host;
    // The listener is attached only around this single apply, so the constructor's own writes are
    // not counted.
    processor->addListener (&host);
    processor->applyPreset (processor->factoryPresets[31]);
    processor->removeListener (&host);

    // 2 forced switches, 200 voice fields, 48 matrix values, 15 older settings, 38 effects;
    // each one begin, value, end on the same parameter, all on the message thread
    ASSERT_EQ (host.events.size(), 3u * 303u);
    EXPECT_TRUE (host.allOnMessageThread);

    // Stepping by three checks that every write forms one unbroken triple on a single index, with
    // no other parameter interleaved.
    for (size_t i = 0; i < host.events.size(); i += 3)
    {
        EXPECT_EQ (host.events[i].kind, HostEvents::begin);
        EXPECT_EQ (host.events[i + 1].kind, HostEvents::value);
        EXPECT_EQ (host.events[i + 2].kind, HostEvents::end);
        EXPECT_EQ (host.events[i + 1].index, host.events[i].index);
        EXPECT_EQ (host.events[i + 2].index, host.events[i].index);
    }

    // the forced switches come first, then the macros
    const auto& parameterList = processor->getParameters();
    const auto idAt = [&] (size_t event)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (parameterList[host.events[event].index])->paramID;
    };
    EXPECT_EQ (idAt (0), "infinite");
    EXPECT_EQ (idAt (3), "breathe");
    EXPECT_EQ (idAt (6), "mainGesture");
    // Each write takes three events, so write 202 (after 2 forced switches and 200 voice fields)
    // is the first matrix value. 202 + 48 = 250 is the first older setting, and 250 + 15 = 265 is
    // the first effect.
    EXPECT_EQ (idAt (3 * 202), "matrix1Enabled");
    EXPECT_EQ (idAt (3 * 250), "waveType");
    EXPECT_EQ (idAt (3 * 265), "chorus");
}

TEST (CapturePreset, GivesBackEveryFactoryPresetAsApplied)
{
    auto processor = makeProcessor();
    auto& p = *processor;

    for (const auto& preset : p.factoryPresets)
    {
        p.applyPreset (preset);
        const auto captured = p.capturePreset();
        EXPECT_EQ (captured.name, preset.name);
        EXPECT_EQ (captured.category, preset.category);

        for (const auto& field : presetFields)
        {
            // The expected value comes from storedValue for the preset's member, not from the raw
            // member, and the tolerance is derived from that value.
            const auto expected = storedValue (p, field.parameterId, field.member.get (preset));
            EXPECT_NEAR (field.member.get (captured), expected, storedTolerance (expected))
                << preset.name << " " << field.parameterId;
        }

        EXPECT_EQ (captured.matrixEnabled, preset.matrixEnabled) << preset.name;
        EXPECT_EQ (captured.matrixSource, preset.matrixSource) << preset.name;
        EXPECT_EQ (captured.matrixTarget, preset.matrixTarget) << preset.name;

        // Amounts are compared within 0.0006, while the enabled, source and target arrays above
        // must match exactly.
        for (size_t k = 0; k < PresetRecord::numMatrixSlots; ++k)
            EXPECT_NEAR (captured.matrixAmount[k], preset.matrixAmount[k], 0.0006f) << preset.name;
    }
}

TEST (CapturePreset, RoundsSteppedAndChoiceParametersIntoWholeNumbers)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    p.setParameterPlain ("osc1Coarse", 3.0f);
    // 11.4 is captured as the whole number 11.
    p.setParameterPlain ("unisonVoices", 11.4f);
    p.setParameterPlain ("reverbType", 4.0f);
    p.setParameterPlain ("delayEnabled", 1.0f);
    // Renaming program 0 renames the current sound, and capturePreset takes its name from that.
    p.changeProgramName (0, "Renamed");

    const auto captured = p.capturePreset();
    EXPECT_EQ (captured.osc1Coarse, 3);
    EXPECT_EQ (captured.unisonVoices, 11);
    EXPECT_EQ (captured.reverbType, 4);
    EXPECT_TRUE (captured.delayEnabled);
    EXPECT_EQ (captured.name, "Renamed");
}
