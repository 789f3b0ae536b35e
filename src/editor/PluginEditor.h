#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/PluginProcessor.h"
#include "editor/AboutOverlay.h"
#include "editor/MacroOrb.h"
#include "editor/PresetFileDialog.h"
#include "editor/SmallMacroKnob.h"
#include "editor/VisionCore.h"

#include <array>
#include <memory>
#include <vector>

// The plug-in's window. Every child is laid out once in a fixed 1180 x 720 design space; one affine
// transform scales the whole design uniformly to the window and centres it. The host and the
// corner grip resize the window between 885 x 540 and 2360 x 1440 at the design's aspect ratio.
class VessaneTirelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         private juce::Timer
{
public:
    static constexpr int designWidth = 1180;
    static constexpr int designHeight = 720;

    explicit VessaneTirelAudioProcessorEditor (VessaneTirelAudioProcessor& processor);
    ~VessaneTirelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Design space to window: a uniform scale by s = min(w / 1180, h / 720), centred.
    juce::AffineTransform getContentTransform() const;
    juce::Rectangle<float> getContentBounds() const;
    float getContentScale() const;

    // The current performance mode (0..3) from the parameters: "performanceMode" rounded and
    // clamped, or, without it, 2 when "cpuSaver" is on and 1 otherwise.
    static int getPerformanceMode (juce::AudioProcessorValueTreeState& parameters);
    // Writes "performanceMode" inside one host gesture and "cpuSaver" (on for the saver modes)
    // with it.
    static void setPerformanceMode (juce::AudioProcessorValueTreeState& parameters, int mode);

    void showAbout();
    void hideAbout();

    // Replaces the dialog the SAVE and LOAD buttons open (tests answer it with files).
    void setPresetFileDialog (std::shared_ptr<PresetFileDialog> dialog);

private:
    friend struct EditorTestAccess;

    void timerCallback() override;
    void updateTabButtons();
    void updateEffectAvailability();
    void updateKnobModulation();
    void setUpTabButton (juce::TextButton& tab, int index);

    void refreshPresetLists();
    void loadSelectedPreset();
    void stepPreset (int delta);
    void updateFavouriteButton();
    void toggleCurrentFavourite();
    juce::String getShownCategory() const;

    void launchSaveDialog();
    void launchLoadDialog();
    void handleSaveResult (const juce::File& chosen);
    void handleLoadResult (const juce::File& chosen);
    static juce::File getPresetFolder();

    void resetToFirstPreset();
    void applyGeneratedPreset (const PresetRecord& record, const juce::String& shownText);

    // The 40 children that live in the design space, in stacking (and transform) order.
    std::vector<juce::Component*> getContentChildren();
    // The 18 buttons drawn by the button look-and-feel, in the order they are given it.
    std::vector<juce::TextButton*> getStyledButtons();

    void paintBackdrop (juce::Graphics&);
    void paintRibbon (juce::Graphics&);
    void paintBrowserPanel (juce::Graphics&);
    void paintOutputRing (juce::Graphics&);

    VessaneTirelAudioProcessor& audioProcessor;

    MacroOrb gestureOrb { "GESTURE" };
    MacroOrb fieldOrb { "FIELD" };
    VisionCore visionCore { audioProcessor };

    SmallMacroKnob dynamicsKnob { "DYNAMICS", juce::Colour (0xffb4bed8) };
    SmallMacroKnob densityKnob { "DENSITY", juce::Colour (0xffaab6d2) };
    SmallMacroKnob spreadKnob { "SPREAD", juce::Colour (0xff5c2a3e) };
    SmallMacroKnob tensionKnob { "TENSION", juce::Colour (0xff52688c) };
    SmallMacroKnob brightnessKnob { "BRIGHTNESS", juce::Colour (0xff74344c) };
    SmallMacroKnob airKnob { "AIR", juce::Colour (0xffdae0ec) };
    SmallMacroKnob releaseKnob { "RELEASE", juce::Colour (0xffb4bed8) };
    SmallMacroKnob chorusKnob { "CHORUS", juce::Colour (0xffacbcdc) };
    SmallMacroKnob decayKnob { "DECAY", juce::Colour (0xff883a52) };
    SmallMacroKnob sustainKnob { "SUSTAIN", juce::Colour (0xffacbcdc) };
    SmallMacroKnob reverbKnob { "REVERB", juce::Colour (0xff9a4860) };
    SmallMacroKnob shimmerKnob { "SHIMMER", juce::Colour (0xffdae0ec) };
    SmallMacroKnob attackKnob { "ATTACK", juce::Colour (0xffaab6d2) };

    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Slider outputSlider;
    juce::TextButton aboutButton;
    juce::TextButton previousPresetButton;
    juce::TextButton nextPresetButton;
    juce::TextButton favouriteButton;
    juce::TextButton saveButton;
    juce::TextButton loadButton;
    juce::ComboBox categoryBox;
    juce::ComboBox presetBox;
    juce::TextButton resetButton;
    juce::TextButton panicButton;
    juce::TextButton inspireButton;
    juce::TextButton evolveButton;
    juce::Label performanceModeLabel;
    juce::TextButton fullModeButton;
    juce::TextButton optimalModeButton;
    juce::TextButton cpuSaverModeButton;
    juce::TextButton ultraSaverModeButton;
    juce::TextButton chorusToggle;
    juce::TextButton ensembleToggle;
    juce::TextButton dimensionToggle;
    juce::TextButton reverbToggle;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> gestureAttachment, fieldAttachment, ensembleCoreAttachment, outputAttachment;
    std::vector<std::unique_ptr<SliderAttachment>> knobAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> toggleAttachments;

    std::unique_ptr<AboutOverlay> aboutOverlay;

    // The open preset dialog, if any (the platform's chooser unless a test put its own).
    std::shared_ptr<PresetFileDialog> presetFileDialog;

    // Each knob with its parameter and that parameter's row of the modulation target table
    // (0: none), in the order the knobs are bound and their rings refreshed.
    struct KnobBinding
    {
        const char* parameterId;
        SmallMacroKnob* knob;
        int targetIndex;
    };
    std::array<KnobBinding, 13> knobBindings;

    // The surface that never changes between resizes (background, ribbon, separator, browser
    // panel), drawn once at the window's pixel scale: the core display's animation repaints
    // over it 30 times a second.
    juce::Image backdrop;
    float backdropPixelScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VessaneTirelAudioProcessorEditor)
};
