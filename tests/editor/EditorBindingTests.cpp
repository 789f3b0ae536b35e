// The window's bindings to the parameters, and what the 50 ms timer keeps in step.
#include "EditorTestSupport.h"

#include "engine/ModulationTargetTable.h"
#include "support/StubProcessor.h"

namespace
{
using Access = EditorTestAccess;

// Pairs a parameter ID with a function that finds its slider in whichever editor it is given, so
// the same list of bindings works for any editor instance.
struct SliderBinding
{
    const char* parameterId;
    std::function<juce::Slider& (VessaneTirelAudioProcessorEditor&)> slider;
};

// Builds the 17 bindings: four sliders reached through their own controls, then the 13 captioned
// knobs, which are found by their caption rather than by their parameter ID.
std::vector<SliderBinding> sliderBindings()
{
    std::vector<SliderBinding> bindings {
        { "mainGesture", [] (auto& e) -> juce::Slider& { return Access::gestureOrb (e).getSlider(); } },
        { "mainField", [] (auto& e) -> juce::Slider& { return Access::fieldOrb (e).getSlider(); } },
        { "mainEnsembleCore", [] (auto& e) -> juce::Slider& { return Access::visionCore (e).getSlider(); } },
        { "output", [] (auto& e) -> juce::Slider& { return Access::outputSlider (e); } },
    };

    // Each caption is the text Access::knob searches for, so a knob's caption can differ from its
    // ID, as "sparkleAmount" is found under "SHIMMER".
    const std::pair<const char*, const char*> knobs[] = {
        { "mainDynamics", "DYNAMICS" }, { "mainDensity", "DENSITY" }, { "mainSpread", "SPREAD" },
        { "mainTension", "TENSION" }, { "mainBrightness", "BRIGHTNESS" }, { "mainAir", "AIR" },
        { "chorusAmount", "CHORUS" }, { "mainAttack", "ATTACK" }, { "envAmpDecay", "DECAY" },
        { "envAmpSustain", "SUSTAIN" }, { "mainRelease", "RELEASE" }, { "reverbAmount", "REVERB" },
        { "sparkleAmount", "SHIMMER" },
    };

    for (const auto& [id, caption] : knobs)
    {
        // The caption is captured by value as a juce::String, so each lambda keeps its own caption
        // after the loop moves on to the next pair.
        const juce::String name (caption);
        bindings.push_back ({ id, [name] (auto& e) -> juce::Slider& { return Access::knob (e, name).getSlider(); } });
    }

    return bindings;
}

// Reads the normalised 0..1 value rather than the plain one, so the same tolerance can be used for
// every parameter whatever its plain range.
float normalisedValue (VessaneTirelAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getParameter (id)->getValue();
}
} // namespace

TEST_F (EditorTest, SlidersMoveTheirParametersAndFollowTheHost)
{
    for (const auto& binding : sliderBindings())
    {
        SCOPED_TRACE (binding.parameterId);
        auto& slider = binding.slider (*editor);
        auto* parameter = processor->parameters.getParameter (binding.parameterId);

        // the control moves the parameter
        slider.setValue (slider.proportionOfLengthToValue (1.0), juce::sendNotificationSync);
        // Proportion 1.0 of the slider must reach normalised 1.0, so the slider's range has to
        // cover the parameter's whole range.
        EXPECT_NEAR (normalisedValue (*processor, binding.parameterId), 1.0f, 1.0e-6f);

        // the host moves the control
        parameter->setValueNotifyingHost (0.0f);
        EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), 0.0, 1.0e-6);
        parameter->setValueNotifyingHost (0.5f);
        // Compared with the parameter's own value rather than 0.5, since a stepped parameter may
        // store 0.5 as the nearest step.
        EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), parameter->getValue(), 1.0e-6);
    }

    // the seven-state orbs read a host value of 0.5 as state 3
    setPlain ("mainGesture", 0.5f);
    EXPECT_EQ (Access::gestureOrb (*editor).getState(), 3);
    EXPECT_EQ (Access::gestureOrb (*editor).getStateName(), "Tremolo");
    setPlain ("mainField", 0.5f);
    EXPECT_EQ (Access::fieldOrb (*editor).getStateName(), "Halo");
    // This is a plain value, so the core's label shows the name of mode 5 directly.
    setPlain ("mainEnsembleCore", 5.0f);
    EXPECT_EQ (Access::visionCore (*editor).getModeLabel().getText(), "Spectral");
}

TEST_F (EditorTest, EffectTogglesSwitchTheirEffectsBothWays)
{
    // The IDs are in the same order as Access::toggles, and index i pairs each toggle with its
    // parameter.
    const char* ids[] = { "chorus", "ensemble", "dimension", "reverb" };
    const auto toggles = Access::toggles (*editor);

    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto& toggle = *toggles[i];
        EXPECT_EQ (toggle.getToggleState(), getPlain (ids[i]) >= 0.5f);

        const auto wasOn = toggle.getToggleState();
        toggle.setToggleState (! wasOn, juce::sendNotificationSync);
        EXPECT_EQ (getPlain (ids[i]) >= 0.5f, ! wasOn);

        setPlain (ids[i], wasOn ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.getToggleState(), wasOn);
    }
}

// Access::tick stands in for one timer callback, so each mode's effect on the controls is checked
// right after the parameter changes.
TEST_F (EditorTest, TimerFollowsThePerformanceModeWithTabsAndEffectAvailability)
{
    auto& chorusKnob = Access::knob (*editor, "CHORUS");
    auto& shimmerKnob = Access::knob (*editor, "SHIMMER");
    auto& reverbKnob = Access::knob (*editor, "REVERB");
    const auto toggles = Access::toggles (*editor);
    // These five controls are disabled and dimmed to 0.3 from mode 2 upwards; the list is checked
    // while the modes rise and fall, so enabling them again is covered too.
    const std::vector<juce::Component*> saverOff { toggles[0], &chorusKnob, toggles[1], toggles[2], &shimmerKnob };

    for (int mode : { 0, 1, 2, 3, 1, 3, 2, 0 })
    {
        SCOPED_TRACE (mode);
        setPlain ("performanceMode", (float) mode);
        Access::tick (*editor);

        const auto tabs = Access::tabs (*editor);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (tabs[(size_t) i]->getToggleState(), i == mode);
            EXPECT_NEAR (tabs[(size_t) i]->getAlpha(), i == mode ? 1.0f : 0.72f, 0.003f);
        }

        for (auto* control : saverOff)
        {
            EXPECT_EQ (control->isEnabled(), mode < 2) << control->getName();
            EXPECT_NEAR (control->getAlpha(), mode < 2 ? 1.0f : 0.3f, 0.003f);
        }

        // Reverb stays usable in every mode and is only dimmed, to 0.68, in mode 3.
        for (juce::Component* control : { static_cast<juce::Component*> (toggles[3]), static_cast<juce::Component*> (&reverbKnob) })
        {
            EXPECT_TRUE (control->isEnabled());
            EXPECT_NEAR (control->getAlpha(), mode >= 3 ? 0.68f : 1.0f, 0.003f);
        }
    }
}

TEST_F (EditorTest, PerformanceModeIsReadClampedOrFromTheCpuSaverSwitch)
{
    // the parameter's own range keeps it in 0..3; the reading clamps anyway
    setPlain ("performanceMode", 3.0f);
    EXPECT_EQ (VessaneTirelAudioProcessorEditor::getPerformanceMode (processor->parameters), 3);

    // a state without "performanceMode" falls back to "cpuSaver"
    StubProcessor legacyProcessor;
    // The only parameter here is cpuSaver, which defaults to on, so the reading falls back to it:
    // on gives mode 2 and off gives mode 1.
    juce::AudioProcessorValueTreeState withoutMode (legacyProcessor, nullptr, "State",
                                                    { std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "cpuSaver", 1 }, "CPU Saver", true) });
    EXPECT_EQ (VessaneTirelAudioProcessorEditor::getPerformanceMode (withoutMode), 2);
    withoutMode.getParameter ("cpuSaver")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (VessaneTirelAudioProcessorEditor::getPerformanceMode (withoutMode), 1);

    StubProcessor emptyProcessor;
    // When neither parameter exists, the reading gives mode 1.
    juce::AudioProcessorValueTreeState empty (emptyProcessor, nullptr, "State", {});
    EXPECT_EQ (VessaneTirelAudioProcessorEditor::getPerformanceMode (empty), 1);
}

TEST_F (EditorTest, KnobRingsShowTheLastBlocksModulation)
{
    // every knob's parameter is a modulation target
    for (const char* id : { "mainDynamics", "mainDensity", "mainSpread", "mainTension", "mainBrightness", "mainAir",
                            "chorusAmount", "mainAttack", "envAmpDecay", "envAmpSustain", "mainRelease", "reverbAmount",
                            "sparkleAmount" })
        EXPECT_GT (getMatrixTargetIndex (id), 0) << id;

    // the mod wheel fully up, routed to BRIGHTNESS
    setPlain ("matrix1Source", 10.0f);
    setPlain ("matrix1Target", (float) getMatrixTargetIndex ("mainBrightness"));
    setPlain ("matrix1Amount", 1.0f);
    setPlain ("matrix1Enabled", 1.0f);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The controller message is sent only in the first block; clearing the MIDI buffer after each
    // block leaves the later blocks with the wheel held at 127.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);

    // 40 blocks of 256 samples is 10240 samples, about 213 ms at 48 kHz, before the display value
    // is read.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    Access::tick (*editor);
    const auto expected = processor->getModulationDisplay (getMatrixTargetIndex ("mainBrightness"));
    EXPECT_GT (std::abs (expected), 0.01f);
    // An exact float match means the knob shows the processor's display value without rescaling
    // it.
    EXPECT_FLOAT_EQ (Access::knob (*editor, "BRIGHTNESS").getModulationValue(), expected);

    for (auto* knob : Access::knobs (*editor))
        EXPECT_LE (std::abs (knob->getModulationValue()), 0.95f) << knob->getName();

    processor->releaseResources();
}

// The value is clamped to -1..1. Starting from 1.0, a move to 0.9996 (a step of 0.0004) is
// dropped, while 0.999 (a step of 0.001) is kept.
TEST (SmallMacroKnob, DropsModulationChangesBelowTheThreshold)
{
    SmallMacroKnob knob ("AIR", juce::Colour (0xffdae0ec));

    knob.setModulationValue (2.0f);
    EXPECT_FLOAT_EQ (knob.getModulationValue(), 1.0f);
    knob.setModulationValue (1.0004f);
    EXPECT_FLOAT_EQ (knob.getModulationValue(), 1.0f);
    knob.setModulationValue (0.9996f);
    EXPECT_FLOAT_EQ (knob.getModulationValue(), 1.0f);
    knob.setModulationValue (0.999f);
    EXPECT_FLOAT_EQ (knob.getModulationValue(), 0.999f);
    knob.setModulationValue (-3.0f);
    EXPECT_FLOAT_EQ (knob.getModulationValue(), -1.0f);
}

// The slider is a square starting at y 24, sized by whichever is smaller: width minus 8 or height
// minus 28, and centred across the width. At 80x100 that gives 72 and x 4; at 72x82 it gives
// min(64, 54) = 54 and x 9.
TEST (SmallMacroKnob, PlacesItsSliderBelowTheCaption)
{
    SmallMacroKnob knob ("AIR", juce::Colour (0xffdae0ec));

    knob.setSize (80, 100);
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (4, 24, 72, 72));
    knob.setSize (72, 82);
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (9, 24, 54, 54));
}
