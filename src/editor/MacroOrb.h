#pragma once

#include "editor/EditorStyle.h"

// The large round control of a seven-state macro: GESTURE ("mainGesture") or FIELD ("mainField").
// State s (0..6) is held by the slider as s / 6; the user picks a state by clicking or dragging
// around the orb, or steps with the mouse wheel. The slider only holds the value: the orb takes
// every click and draws everything itself.
class MacroOrb : public juce::Component
{
public:
    explicit MacroOrb (const juce::String& name);

    juce::Slider& getSlider() noexcept { return slider; }

    // The parameter whose host gestures wrap the user's changes (set by the editor with the
    // attachment).
    void setGestureParameter (juce::RangedAudioParameter* parameter) { gesture.setParameter (parameter); }

    int getState() const;
    juce::Colour getStateColour (int state) const;
    juce::String getStateName (int state) const;
    juce::String getStateName() const { return getStateName (getState()); }

    void setStateFromPosition (juce::Point<float> position);
    void stepState (int delta);

    // The sphere's centre and the side of the square it is fitted into (orb coordinates).
    juce::Point<float> getCentre() const;
    float getFitSide() const;

    // Everything `paint` draws lies inside this area (local coordinates): the halo's square and
    // the state names.
    juce::Rectangle<int> getDrawnArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void writeState (int state);
    bool isField() const { return name == "FIELD"; }

    juce::String name;
    juce::Slider slider;
    EditorStyle::UserGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroOrb)
};
