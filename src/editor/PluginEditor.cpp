/*
 * Builds the plug-in window and scales it as one picture. The constructor styles and wires every
 * child, ties sliders and toggles to the processor's parameter tree through attachments, fills the
 * preset boxes and starts a 50 ms timer. resized() places each child at fixed design coordinates
 * and then gives all of them the single transform from getContentTransform(), which comes from the
 * current window size. The About overlay stays outside that transform and always covers the whole
 * window. The destructor takes things down in a set order: the timer, the dialogs, the overlay,
 * the attachments, and finally the look-and-feel pointers.
 */
#include "editor/PluginEditor.h"

#include "editor/VessaneLookAndFeels.h"
#include "engine/ModulationTargetTable.h"

using namespace EditorStyle;

// Every binding starts with target index 0. The real row of the modulation target table is looked
// up further down, once each knob's attachment exists.
VessaneTirelAudioProcessorEditor::VessaneTirelAudioProcessorEditor (VessaneTirelAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      knobBindings { {
          { "mainDynamics",   &dynamicsKnob,   0 },
          { "mainDensity",    &densityKnob,    0 },
          { "mainSpread",     &spreadKnob,     0 },
          { "mainTension",    &tensionKnob,    0 },
          { "mainBrightness", &brightnessKnob, 0 },
          { "mainAir",        &airKnob,        0 },
          { "chorusAmount",   &chorusKnob,     0 },
          { "mainAttack",     &attackKnob,     0 },
          { "envAmpDecay",    &decayKnob,      0 },
          { "envAmpSustain",  &sustainKnob,    0 },
          { "mainRelease",    &releaseKnob,    0 },
          { "reverbAmount",   &reverbKnob,     0 },
          { "sparkleAmount",  &shimmerKnob,    0 },
      } }
{
    useEditorTypeface();

    // Opening at the design size gives a content scale of 1. The limits are 0.75 and 2 times the
    // design (885 = 0.75 × 1180, 540 = 0.75 × 720). The fixed 1180:720 ratio keeps the width and
    // height ratios in getContentScale equal.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (885, 540, 2360, 1440);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // title and subtitle lie over the lower knob row: they must let its clicks through
    const struct
    {
        juce::Label& label;
        const char* text;
        juce::Justification justification;
        float fontHeight;
        juce::Colour colour;
    } labels[] = {
        { titleLabel,           "Vessane Tirel",          juce::Justification::centred,     21.0f, white (235) },
        { subtitleLabel,        "Ensemble Strings Synth", juce::Justification::centred,     11.0f, white (133) },
        { performanceModeLabel, "Performance mode:",      juce::Justification::centredLeft, 15.2f, juce::Colour (0xffb2beda).withAlpha (0.92f) },
    };

    for (const auto& row : labels)
    {
        row.label.setText (row.text, juce::dontSendNotification);
        row.label.setJustificationType (row.justification);
        row.label.setFont (plainFont (row.fontHeight));
        row.label.setColour (juce::Label::textColourId, row.colour);
        row.label.setInterceptsMouseClicks (false, false);
    }

    const std::pair<juce::TextButton*, const char*> buttonTexts[] = {
        { &resetButton, "RESET" }, { &panicButton, "PANIC" }, { &inspireButton, "INSPIRE" }, { &evolveButton, "EVOLVE" },
        { &fullModeButton, "FULL" }, { &optimalModeButton, "OPTIMAL" }, { &cpuSaverModeButton, "CPU SAVER" },
        { &ultraSaverModeButton, "ULTRA SAVER" },
        { &chorusToggle, "CHORUS" }, { &ensembleToggle, "ENSEMBLE" }, { &dimensionToggle, "DIMENSION" }, { &reverbToggle, "REVERB" },
        { &aboutButton, "ABOUT" }, { &previousPresetButton, "<" }, { &nextPresetButton, ">" },
        { &saveButton, "SAVE" }, { &loadButton, "LOAD" },
    };

    for (const auto& [button, text] : buttonTexts)
        button->setButtonText (text);

    // The star starts hollow. refreshPresetLists, called at the end of the constructor, reaches
    // updateFavouriteButton, which sets the star from the current preset.
    favouriteButton.setButtonText (hollowStar());

    // These buttons hold the shared look-and-feel only by pointer. The destructor walks the same
    // list to hand back nullptr.
    for (auto* button : getStyledButtons())
        button->setLookAndFeel (&getVessaneButtonLookAndFeel());

    resetButton.setComponentID ("secondary-action");
    panicButton.setComponentID ("panic-action");
    inspireButton.setComponentID ("primary-action");
    evolveButton.setComponentID ("secondary-action");

    // The tab indices follow the 0..3 range that getPerformanceMode returns.
    setUpTabButton (fullModeButton, 0);
    setUpTabButton (optimalModeButton, 1);
    setUpTabButton (cpuSaverModeButton, 2);
    setUpTabButton (ultraSaverModeButton, 3);
    updateTabButtons();

    // Clicking flips each toggle's own state. The ButtonAttachments made further down carry that
    // state to the "chorus", "ensemble", "dimension" and "reverb" parameters.
    for (auto* toggle : { &chorusToggle, &ensembleToggle, &dimensionToggle, &reverbToggle })
    {
        toggle->setComponentID ("effect-toggle");
        toggle->setClickingTogglesState (true);
    }

    // the slider only takes the mouse; the editor paints the output ring
    setUpValueSlider (outputSlider, 0.0, 1.0, 0.001, 0.8181818181818182);
    outputSlider.onValueChange = [this] { repaint(); };

    aboutButton.onClick = [this] { showAbout(); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    // The lists are rebuilt first, so the preset box holds the new category's names and shows
    // either the current preset or the category's first entry. Loading afterwards then reloads the
    // current preset if it belongs to the category, and otherwise switches to that first entry.
    categoryBox.onChange = [this]
    {
        refreshPresetLists();
        loadSelectedPreset();
    };
    // refreshPresetLists fills this box with dontSendNotification, so rebuilding after a load does
    // not land here again.
    presetBox.onChange = [this] { loadSelectedPreset(); };
    favouriteButton.onClick = [this] { toggleCurrentFavourite(); };
    saveButton.onClick = [this] { launchSaveDialog(); };
    loadButton.onClick = [this] { launchLoadDialog(); };

    for (auto* box : { &categoryBox, &presetBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box->setColour (juce::ComboBox::outlineColourId, white (26));
        box->setColour (juce::ComboBox::textColourId, white (199));
        box->setColour (juce::ComboBox::arrowColourId, white (158));
        box->setJustificationType (juce::Justification::centred);
        box->setLookAndFeel (&getVessaneComboLookAndFeel());
    }

    // PANIC only asks the processor to reset and leaves the preset alone. RESET goes back to the
    // first preset.
    panicButton.onClick = [this] { audioProcessor.requestReset(); };
    resetButton.onClick = [this] { resetToFirstPreset(); };
    inspireButton.onClick = [this] { applyGeneratedPreset (audioProcessor.inspirePreset(), "Inspired Ensemble"); };
    evolveButton.onClick = [this] { applyGeneratedPreset (audioProcessor.evolvePreset(), "Evolved Ensemble"); };

    // The children are added in getContentChildren order, and that order is also their stacking
    // order.
    for (auto* child : getContentChildren())
        addAndMakeVisible (child);

    // The overlay is added after the content children, so it stacks above all of them. It is not
    // in getContentChildren, so it gets no transform and covers the window in window pixels. It is
    // built with a reference to this editor.
    aboutOverlay = std::make_unique<AboutOverlay> (*this);
    addAndMakeVisible (*aboutOverlay);
    aboutOverlay->setVisible (false);
    aboutOverlay->setBounds (getLocalBounds());

    auto& state = audioProcessor.parameters;
    // The attachments are made after every child exists. Each one sets its slider from the current
    // parameter value at creation.
    gestureAttachment = std::make_unique<SliderAttachment> (state, "mainGesture", gestureOrb.getSlider());
    fieldAttachment = std::make_unique<SliderAttachment> (state, "mainField", fieldOrb.getSlider());
    ensembleCoreAttachment = std::make_unique<SliderAttachment> (state, "mainEnsembleCore", visionCore.getSlider());
    outputAttachment = std::make_unique<SliderAttachment> (state, "output", outputSlider);

    for (auto& binding : knobBindings)
    {
        // Attachments are pushed in knobBindings order. Each knob's target row is looked up by its
        // parameter ID, and 0 stays for a parameter with no row.
        knobAttachments.push_back (std::make_unique<SliderAttachment> (state, binding.parameterId, binding.knob->getSlider()));
        binding.targetIndex = getMatrixTargetIndex (binding.parameterId);
    }

    for (const auto& [id, toggle] : { std::pair { "chorus", &chorusToggle }, std::pair { "ensemble", &ensembleToggle },
                                       std::pair { "dimension", &dimensionToggle }, std::pair { "reverb", &reverbToggle } })
        toggleAttachments.push_back (std::make_unique<ButtonAttachment> (state, id, *toggle));

    // the orbs and the core display set their values themselves: they open the host gestures
    gestureOrb.setGestureParameter (state.getParameter ("mainGesture"));
    fieldOrb.setGestureParameter (state.getParameter ("mainField"));
    visionCore.setGestureParameter (state.getParameter ("mainEnsembleCore"));

    // setPresetFileDialog can later replace this native dialog; it closes this one's open choosers
    // first.
    presetFileDialog = makeNativePresetFileDialog();

    // Fills both boxes without loading a preset, so opening the editor never changes the sound.
    refreshPresetLists();
    updateEffectAvailability();
    // 50 ms means timerCallback runs about 20 times a second.
    startTimer (50);
}

VessaneTirelAudioProcessorEditor::~VessaneTirelAudioProcessorEditor()
{
    // The timer stops before anything else, so no tick can reach members that are being torn down.
    stopTimer();

    // a SAVE or LOAD dialog still open closes with the window: nothing of it may outlive the
    // editor, nor the module once the host releases the plug-in
    if (presetFileDialog != nullptr)
        presetFileDialog->closeAll();
    presetFileDialog.reset();

    // The overlay holds a reference to this editor, so it goes while every other member is still
    // intact.
    aboutOverlay.reset();

    // Each attachment listens to a component and to the processor's parameters. Both are still
    // alive at this point.
    outputAttachment.reset();
    ensembleCoreAttachment.reset();
    fieldAttachment.reset();
    gestureAttachment.reset();
    knobAttachments.clear();
    toggleAttachments.clear();

    // the look-and-feels outlive every editor: each component lets go of its own first
    for (auto* button : getStyledButtons())
        button->setLookAndFeel (nullptr);

    categoryBox.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
}

std::vector<juce::Component*> VessaneTirelAudioProcessorEditor::getContentChildren()
{
    // A design-space child missing from this list is never made visible, never placed and never
    // scaled by resized(). Later entries stack above earlier ones, which is why the title labels
    // lie over the lower knob row.
    return { &gestureOrb, &fieldOrb, &visionCore,
             &dynamicsKnob, &densityKnob, &spreadKnob, &tensionKnob, &brightnessKnob, &airKnob, &releaseKnob,
             &chorusKnob, &decayKnob, &sustainKnob, &reverbKnob, &shimmerKnob, &attackKnob,
             &titleLabel, &subtitleLabel, &outputSlider, &aboutButton, &previousPresetButton, &nextPresetButton,
             &favouriteButton, &saveButton, &loadButton, &categoryBox, &presetBox,
             &resetButton, &panicButton, &inspireButton, &evolveButton, &performanceModeLabel,
             &fullModeButton, &optimalModeButton, &cpuSaverModeButton, &ultraSaverModeButton,
             &chorusToggle, &ensembleToggle, &dimensionToggle, &reverbToggle };
}

std::vector<juce::TextButton*> VessaneTirelAudioProcessorEditor::getStyledButtons()
{
    // The constructor and the destructor both walk this list. A button added here gets the
    // look-and-feel and is released from it again on teardown.
    return { &resetButton, &panicButton, &inspireButton, &evolveButton,
             &fullModeButton, &optimalModeButton, &cpuSaverModeButton, &ultraSaverModeButton,
             &chorusToggle, &ensembleToggle, &dimensionToggle, &reverbToggle,
             &aboutButton, &previousPresetButton, &nextPresetButton, &favouriteButton, &saveButton, &loadButton };
}

//==================================================================================================
float VessaneTirelAudioProcessorEditor::getContentScale() const
{
    // The smaller ratio wins, so the whole design always fits. For example, a 1770 × 720 window
    // gives min(720 / 720, 1770 / 1180) = min(1, 1.5) = 1.
    return juce::jmin ((float) getHeight() / (float) designHeight, (float) getWidth() / (float) designWidth);
}

juce::Rectangle<float> VessaneTirelAudioProcessorEditor::getContentBounds() const
{
    // The scaled design is centred in the window. For 1770 × 720 with s = 1, x = 885 − 590 = 295
    // and y = 360 − 360 = 0, giving a 1180 × 720 box with a 295-pixel margin at each side.
    const auto s = getContentScale();
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { w / 2.0f - (float) designWidth * s / 2.0f, h / 2.0f - (float) designHeight * s / 2.0f,
             (float) designWidth * s, (float) designHeight * s };
}

juce::AffineTransform VessaneTirelAudioProcessorEditor::getContentTransform() const
{
    const auto s = getContentScale();
    const auto content = getContentBounds();
    // A design point (x, y) maps to (s·x + X, s·y + Y), where (X, Y) is the content origin. There
    // is no rotation or shear.
    return juce::AffineTransform (s, 0.0f, content.getX(), 0.0f, s, content.getY());
}

void VessaneTirelAudioProcessorEditor::resized()
{
    // Design coordinates. The knob rows follow the upper band line at y 390 (upper row: x 256 +
    // 98 i, y 390 + 40, 30, 20, 12, 20, 30, 40; lower row centred on x 345 + 98 i, y 390 + 165,
    // 159, 155, 155, 159, 165); the action buttons the lower band line at 538; the browser row is
    // centred on y 668, 34 below the subtitle.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &aboutButton,          { 1074, 9, 76, 25 } },
        { &performanceModeLabel, { 742, 8, 330, 22 } },
        { &fullModeButton,       { 742, 32, 54, 27 } },
        { &optimalModeButton,    { 800, 32, 78, 27 } },
        { &cpuSaverModeButton,   { 882, 32, 94, 27 } },
        { &ultraSaverModeButton, { 980, 32, 92, 27 } },
        { &visionCore,           { 450, 30, 280, 320 } },
        { &gestureOrb,           { 18, 55, 450, 390 } },
        { &fieldOrb,             { 712, 55, 450, 390 } },
        { &dynamicsKnob,         { 256, 430, 80, 100 } },
        { &densityKnob,          { 354, 420, 80, 100 } },
        { &spreadKnob,           { 452, 410, 80, 100 } },
        { &tensionKnob,          { 550, 402, 80, 100 } },
        { &brightnessKnob,       { 648, 410, 80, 100 } },
        { &airKnob,              { 746, 420, 80, 100 } },
        { &chorusKnob,           { 844, 430, 80, 100 } },
        { &attackKnob,           { 309, 514, 72, 82 } },
        { &decayKnob,            { 407, 508, 72, 82 } },
        { &sustainKnob,          { 505, 504, 72, 82 } },
        { &releaseKnob,          { 603, 504, 72, 82 } },
        { &reverbKnob,           { 701, 508, 72, 82 } },
        { &shimmerKnob,          { 799, 514, 72, 82 } },
        { &resetButton,          { 42, 534, 89, 25 } },
        { &panicButton,          { 137, 534, 89, 25 } },
        { &inspireButton,        { 42, 568, 184, 25 } },
        { &evolveButton,         { 42, 601, 184, 25 } },
        { &chorusToggle,         { 954, 568, 184, 25 } },
        { &ensembleToggle,       { 954, 601, 184, 25 } },
        { &dimensionToggle,      { 954, 634, 184, 25 } },
        { &reverbToggle,         { 954, 667, 184, 25 } },
        { &titleLabel,           { 244, 572, 692, 44 } },
        { &subtitleLabel,        { 244, 616, 692, 18 } },
        { &previousPresetButton, { 185, 653, 30, 30 } },
        { &nextPresetButton,     { 225, 653, 30, 30 } },
        { &categoryBox,          { 268, 663, 108, 20 } },
        { &presetBox,            { 386, 663, 200, 20 } },
        { &favouriteButton,      { 595, 653, 26, 30 } },
        { &saveButton,           { 629, 653, 48, 30 } },
        { &loadButton,           { 685, 653, 48, 30 } },
        { &outputSlider,         { 784, 642, 52, 52 } },
    };

    // Bounds stay in design coordinates. Each child's transform then maps those bounds into the
    // window, so no size is ever scaled by hand.
    for (const auto& [component, bounds] : layout)
        component->setBounds (bounds);

    const auto transform = getContentTransform();
    // Emptying the image discards the surface that was cached for the old size.
    backdrop = {};

    for (auto* child : getContentChildren())
        child->setTransform (transform);

    // resized() already runs during setSize, before the constructor creates the overlay, which is
    // why the null check is needed.
    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (getLocalBounds());
}

//==================================================================================================
void VessaneTirelAudioProcessorEditor::showAbout()
{
    // The same guard lets a click that arrives before the overlay exists do nothing.
    if (aboutOverlay == nullptr)
        return;

    aboutOverlay->setBounds (getLocalBounds());
    aboutOverlay->setVisible (true);
    // toFront(true) lifts the overlay above all the content children and asks for keyboard focus.
    aboutOverlay->toFront (true);
}

void VessaneTirelAudioProcessorEditor::hideAbout()
{
    if (aboutOverlay != nullptr)
        aboutOverlay->setVisible (false);

    // This puts the ABOUT button above the now-hidden overlay and gives it focus. The next
    // showAbout lifts the overlay back on top.
    aboutButton.toFront (true);
}

juce::AudioProcessorEditor* VessaneTirelAudioProcessor::createEditor()
{
    // As JUCE requires of createEditor, the caller takes ownership of this editor.
    return new VessaneTirelAudioProcessorEditor (*this);
}
