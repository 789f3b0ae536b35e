#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Small drawing helpers shared by the editor's components. Colours are ARGB; an alpha is a byte
// 0..255 (a fraction f of the design is the byte round(255 f)).
namespace EditorStyle
{
inline juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

inline juce::Colour white (int alpha) { return withAlphaByte (juce::Colours::white, alpha); }
inline juce::Colour black (int alpha) { return withAlphaByte (juce::Colours::black, alpha); }

// A plain font of the default typeface (DejaVu Sans, see useEditorTypeface).
inline juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }

// On Linux the framework's default sans-serif face is the first installed of Verdana, Bitstream
// Vera Sans, Luxi Sans, Liberation Sans and DejaVu Sans, and only DejaVu Sans has both stars of the
// preset browser: make it the module's default so the window looks the same on every machine.
// The Windows module carries the face itself. Cheap to call again.
void useEditorTypeface();

// "★" (U+2605) and "☆" (U+2606), built from code points so no source encoding can spoil them.
inline juce::String filledStar() { return juce::String::charToString ((juce::juce_wchar) 0x2605); }
inline juce::String hollowStar() { return juce::String::charToString ((juce::juce_wchar) 0x2606); }

// The point at a screen angle (degrees from +x, clockwise on screen because y grows downward).
inline juce::Point<float> pointAtAngle (juce::Point<float> centre, float radius, float degrees)
{
    const auto radians = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::cos (radians), centre.y + radius * std::sin (radians) };
}

// The screen angle of the seven-state controls' position i (0..6): 124 + 292 i / 6 degrees.
inline float sevenStateAngle (int index) { return 124.0f + 292.0f * (float) index / 6.0f; }

// Maps a pointer at screen angle a (0..360) onto the seven-state arc. Inside the empty sector at
// the bottom (56 < a < 124) it answers the end the pointer is nearer to, staying at the current
// end for 8 more degrees; elsewhere it gives the arc position t in 0..1 and sets `inGap` false.
struct ArcPosition
{
    bool inGap = false;
    int gapState = 0;  // 0 or 6, when inGap
    float t = 0.0f;    // 0..1, when not inGap
};

inline ArcPosition arcPositionForAngle (float degrees, int currentState)
{
    ArcPosition result;

    if (degrees > 56.0f && degrees < 124.0f)
    {
        const auto toEnd = degrees - 56.0f;
        const auto toStart = 124.0f - degrees;
        result.inGap = true;

        if (currentState == 0 && toEnd + 8.0f >= toStart)
            result.gapState = 0;
        else if (currentState == 6 && toStart + 8.0f >= toEnd)
            result.gapState = 6;
        else
            result.gapState = toEnd >= toStart ? 0 : 6;

        return result;
    }

    if (degrees < 124.0f)
        degrees += 360.0f;

    result.t = juce::jlimit (0.0f, 1.0f, (degrees - 124.0f) / 292.0f);
    return result;
}

// The pointer's screen angle around a centre in degrees, 0..360.
inline float screenAngle (juce::Point<float> offset)
{
    auto degrees = juce::radiansToDegrees (std::atan2 (offset.y, offset.x));
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

inline juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Strokes a path with round joints and caps in a colour; an empty path draws nothing.
inline void strokeIfLine (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    if (path.isEmpty())
        return;

    g.setColour (colour);
    g.strokePath (path, roundStroke (width));
}

// An arc around a centre in the framework's arc angles (degrees, 0 at twelve o'clock, clockwise).
inline juce::Path centredArc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                        juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return path;
}

inline juce::Path linePath (juce::Point<float> from, juce::Point<float> to)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    return path;
}

// A rotary slider that holds a value for its attachment and shows nothing of its own: no text
// box, its arcs and thumb transparent black.
inline void setUpValueSlider (juce::Slider& slider, double minimum, double maximum, double interval, double initialValue)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum, interval);
    slider.setValue (initialValue, juce::dontSendNotification);

    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId, juce::Slider::thumbColourId })
        slider.setColour (id, juce::Colours::transparentBlack);
}

// Wraps a control's own value changes (the orbs and the core display set their sliders from mouse
// positions) in the host's begin and end change gestures, so hosts record them as touches.
class UserGesture
{
public:
    UserGesture() = default;
    ~UserGesture() { end(); }

    void setParameter (juce::RangedAudioParameter* parameterToTouch)
    {
        end();
        parameter = parameterToTouch;
    }

    void begin()
    {
        if (parameter != nullptr && ! active)
        {
            active = true;
            parameter->beginChangeGesture();
        }
    }

    void end()
    {
        if (parameter != nullptr && active)
        {
            active = false;
            parameter->endChangeGesture();
        }
    }

    bool isActive() const noexcept { return active; }

private:
    juce::RangedAudioParameter* parameter = nullptr;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (UserGesture)
};
} // namespace EditorStyle
