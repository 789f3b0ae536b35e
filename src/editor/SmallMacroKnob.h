#pragma once

#include "editor/EditorStyle.h"

// A small rotary control with its caption, its value arc in the knob's accent and a ring that
// shows how far the modulation matrix moved its parameter in the last audio block. The inner
// slider takes the mouse and holds the value; the knob draws everything itself.
class SmallMacroKnob : public juce::Component
{
public:
    SmallMacroKnob (const juce::String& name, juce::Colour accent);

    juce::Slider& getSlider() noexcept { return slider; }

    // The normalised modulation amount (clamped to -1..1). Changes smaller than 0.0005 are
    // dropped without a repaint, so a steady modulation costs no painting.
    void setModulationValue (float amount);
    float getModulationValue() const noexcept { return modulationValue; }

    // The slider's value as a proportion of its range (after attachment: the parameter's
    // normalised value), clamped to 0..1.
    float getValuePosition();

    // The colour of the value arc at scale position t (0..1).
    juce::Colour getValueColour (float t) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String name;
    juce::Colour accentColour;
    juce::Slider slider;
    juce::Label nameLabel;
    float modulationValue = 0.0f; // -1..1, clamped when set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallMacroKnob)
};
