/*
 * Gives the editor tests a way into the editor's private children through a friend struct, plus a
 * fixture that builds a fresh processor and editor for each test. The fixture's processor member
 * is declared before the editor, so the editor can be built from it, and TearDown destroys the
 * editor while the processor still exists. The mouse helpers build events in the target's own
 * coordinates and call its handlers directly. HostRecorder listens to the processor for its whole
 * lifetime and logs parameter traffic as text, so a test can compare the exact sequence of begin,
 * change and end notifications.
 */
#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The editor's private children, for the tests (the editor names this struct its friend).
struct EditorTestAccess
{
    using Editor = VessaneTirelAudioProcessorEditor;

    static MacroOrb& gestureOrb (Editor& e) { return e.gestureOrb; }
    static MacroOrb& fieldOrb (Editor& e) { return e.fieldOrb; }
    static VisionCore& visionCore (Editor& e) { return e.visionCore; }
    static juce::Label& titleLabel (Editor& e) { return e.titleLabel; }
    static juce::Label& subtitleLabel (Editor& e) { return e.subtitleLabel; }
    static juce::Label& performanceModeLabel (Editor& e) { return e.performanceModeLabel; }
    static juce::Slider& outputSlider (Editor& e) { return e.outputSlider; }
    static juce::TextButton& aboutButton (Editor& e) { return e.aboutButton; }
    static juce::TextButton& previousPresetButton (Editor& e) { return e.previousPresetButton; }
    static juce::TextButton& nextPresetButton (Editor& e) { return e.nextPresetButton; }
    static juce::TextButton& favouriteButton (Editor& e) { return e.favouriteButton; }
    static juce::TextButton& saveButton (Editor& e) { return e.saveButton; }
    static juce::TextButton& loadButton (Editor& e) { return e.loadButton; }
    static juce::ComboBox& categoryBox (Editor& e) { return e.categoryBox; }
    static juce::ComboBox& presetBox (Editor& e) { return e.presetBox; }
    static juce::TextButton& resetButton (Editor& e) { return e.resetButton; }
    static juce::TextButton& panicButton (Editor& e) { return e.panicButton; }
    static juce::TextButton& inspireButton (Editor& e) { return e.inspireButton; }
    static juce::TextButton& evolveButton (Editor& e) { return e.evolveButton; }
    // The editor keeps ownership. The pointer is valid only while that editor lives.
    static AboutOverlay* aboutOverlay (Editor& e) { return e.aboutOverlay.get(); }

    static std::vector<juce::TextButton*> tabs (Editor& e)
    {
        // Same order as the tab captions FULL, OPTIMAL, CPU SAVER, ULTRA SAVER. Each call builds a
        // new vector.
        return { &e.fullModeButton, &e.optimalModeButton, &e.cpuSaverModeButton, &e.ultraSaverModeButton };
    }

    static std::vector<juce::TextButton*> toggles (Editor& e)
    {
        // Order CHORUS, ENSEMBLE, DIMENSION, REVERB, matching the toggle captions the layout test
        // checks.
        return { &e.chorusToggle, &e.ensembleToggle, &e.dimensionToggle, &e.reverbToggle };
    }

    // The 13 knobs in member order.
    static std::vector<SmallMacroKnob*> knobs (Editor& e)
    {
        return { &e.dynamicsKnob, &e.densityKnob, &e.spreadKnob, &e.tensionKnob, &e.brightnessKnob, &e.airKnob,
                 &e.releaseKnob, &e.chorusKnob, &e.decayKnob, &e.sustainKnob, &e.reverbKnob, &e.shimmerKnob,
                 &e.attackKnob };
    }

    // Linear search by component name. The comparison is case-sensitive, and the first match wins.
    static SmallMacroKnob& knob (Editor& e, const juce::String& caption)
    {
        for (auto* k : knobs (e))
            if (k->getName() == caption)
                return *k;

        throw std::runtime_error ("no knob " + caption.toStdString());
    }

    static std::vector<juce::Component*> contentChildren (Editor& e) { return e.getContentChildren(); }

    // Runs one timer step directly, so tests can advance animation without a message loop.
    static void tick (Editor& e) { e.timerCallback(); }
};

// A processor and its editor at the design size, built fresh for every test.
class EditorTest : public ::testing::Test
{
protected:
    using Access = EditorTestAccess;

    std::unique_ptr<VessaneTirelAudioProcessor> processor = std::make_unique<VessaneTirelAudioProcessor>();
    // Built from the processor declared just above. Member order makes that processor exist first.
    std::unique_ptr<VessaneTirelAudioProcessorEditor> editor = std::make_unique<VessaneTirelAudioProcessorEditor> (*processor);

    // visible as in a host's window, so clicks find their components
    void SetUp() override { editor->setVisible (true); }
    // Destroys the editor explicitly before the processor it refers to.
    void TearDown() override { editor.reset(); }

    // Sets a parameter as the host does (normalised, notifying), from a plain value.
    void setPlain (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        // ASSERT inside a helper returns only from the helper. The calling test carries on after
        // the failure is recorded.
        ASSERT_NE (p, nullptr) << id;
        // The plain value is normalised first, and the host and listeners are notified. A
        // HostRecorder made earlier will log this as a change.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Reads the plain, unnormalised value, so it pairs with setPlain.
    float getPlain (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }
};

// A mouse event on a component at a position in its own coordinates.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    // The position doubles as the mouse-down position and the same time as the press time. The
    // event is a single click with no drag and no modifiers.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

// A click: press and release at one point.
inline void clickAt (juce::Component& component, juce::Point<float> position)
{
    // The handlers are called directly, which skips hit testing, the overlay and the grip. Press
    // and release share one event, so the pointer never moves.
    const auto event = mouseEventAt (component, position);
    component.mouseDown (event);
    component.mouseUp (event);
}

// Records what the host hears from the processor: value changes and gestures, by parameter ID.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    // Registers on construction and unregisters on destruction, so it must not outlive the
    // processor.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    // Entries are kept in arrival order, for example "begin mainGesture", "change mainGesture",
    // "end mainGesture".
    std::vector<juce::String> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ("change " + idOf (index)); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("end " + idOf (index)); }
    // Required by the listener interface and left empty, so only parameter traffic is logged.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::String idOf (int index) const
    {
        // Falls back to the index as text when the parameter carries no ID.
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;

        return juce::String (index);
    }

    juce::AudioProcessor& processor;
};

// The colour of one pixel of a component's picture at its current size.
inline juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    // Float coordinates snap to the nearest pixel, so 167.2 reads pixel 167.
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}
