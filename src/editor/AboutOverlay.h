#pragma once

#include "editor/EditorStyle.h"

class VessaneTirelAudioProcessorEditor;

// The about panel: a layer over the whole editor that dims it and shows a centred rounded panel
// with the product's name, maker, version and subtitle and a "Close" button. It lives in the
// editor's window coordinates (not the scaled design) and takes its own scale from the editor's
// size. Close, or a click outside the panel, hides it again.
class AboutOverlay : public juce::Component
{
public:
    explicit AboutOverlay (VessaneTirelAudioProcessorEditor& editor);
    ~AboutOverlay() override;

    juce::Rectangle<int> getPanelBounds() const;
    float getPanelScale() const;
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    VessaneTirelAudioProcessorEditor& editor;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
