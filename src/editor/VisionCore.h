#pragma once

#include "editor/EditorStyle.h"

#include <array>

class VessaneTirelAudioProcessor;

// The ensemble-core selector ("mainEnsembleCore", seven modes) in the middle of the editor: an
// animated sphere whose colours follow the macros and the effect amounts, the seven modes as dots
// with names on an arc, and the current mode's name in the centre. A click or drag around the
// centre picks the nearest mode.
class VisionCore : public juce::Component,
                   private juce::Timer
{
public:
    explicit VisionCore (VessaneTirelAudioProcessor& processor);
    ~VisionCore() override;

    juce::Slider& getSlider() noexcept { return slider; }
    void setGestureParameter (juce::RangedAudioParameter* parameter) { gesture.setParameter (parameter); }

    static juce::String getModeName (int mode);
    static juce::Colour getModeColour (int mode);
    int getMode() const;

    void updateModeLabel();
    void setModeFromPosition (juce::Point<float> position);

    // One step of the animation: the phase in radians runs up by 0.045 and starts again at 0 once
    // it has passed 32 pi.
    void advancePhase();
    float getPhase() const noexcept { return phase; }

    // The part of the display the animation can change: the halo's square, clipped to the
    // component (local coordinates).
    juce::Rectangle<int> getAnimatedArea() const;

    // One tick of the animation: advances the phase and returns the area that needs repainting
    // for it. Outside the sphere only the halo moves, so while the halo's colour stays the same
    // from one step to the next only the sphere's square is returned.
    juce::Rectangle<int> advanceAnimation();

    // The three base colours the sphere flows between, from the current parameter values.
    struct Palette
    {
        juce::Colour a, b, c;
    };
    Palette getPalette() const;

    // The colour flowing between the palette's three colours with the angles a1 and a2 (radians)
    // around the base mix.
    static juce::Colour flowColour (const Palette&, float a1, float a2, float baseMix);

    const juce::Label& getModeLabel() const noexcept { return modeLabel; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    enum Input { gestureIn, fieldIn, dynamicsIn, densityIn, spreadIn, tensionIn, brightnessIn, airIn, releaseIn,
                 glowIn, sparkleIn, chorusIn, ensembleIn, dimensionIn, reverbIn, numInputs };
    std::array<float, numInputs> readInputs() const;

    static juce::Colour haloColour (const Palette&, float phase);
    juce::Rectangle<int> getSphereArea() const;
    void layOutModeNames();

    VessaneTirelAudioProcessor& processor;
    float phase = 0.0f;
    juce::Slider slider;
    juce::Label headingLabel;
    juce::Label modeLabel;
    EditorStyle::UserGesture gesture;

    // The parameters the palette reads, resolved once: the amount, and the switch it counts under
    // (nullptr for those without a switch).
    struct PaletteSource
    {
        std::atomic<float>* amount = nullptr;
        std::atomic<float>* enabled = nullptr;
    };
    std::array<PaletteSource, numInputs> paletteSources;

    // the halo's colour at the last step, to tell whether the next one moves it
    juce::Colour lastHaloColour;

    // The seven names around the sphere, laid out for the current size and mode.
    struct ModeNames
    {
        juce::Rectangle<int> bounds;
        int mode = -1;
        std::array<juce::Rectangle<int>, 7> boxes;
        std::array<juce::GlyphArrangement, 7> glyphs;
    };
    ModeNames modeNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisionCore)
};
