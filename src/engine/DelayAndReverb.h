#pragma once

#include "engine/EffectParameterBlock.h"
#include "engine/EffectStage.h"

// The last two stages of the chain. Unlike the modulated delay effects they take their input from
// the running pair (the dry signal with the earlier stages mixed in); the reverb also hears the
// delay. Each has six types, fixed rows of constants chosen per block.

struct DelayTypeSettings
{
    float rightRatio;     // right delay time as a multiple of the set time
    float feedbackScale;  // multiplier of the smoothed feedback
    float feedbackCap;    // upper bound of the feedback after scaling
    float crossFeed;      // share of the opposite line in each line's feedback
    float inputCross;     // share of the opposite channel in each line's input
    float lowCutHz;       // low cut of the feedback path
    float highCutHz;      // high cut of the feedback path
    float drive;          // saturation drive of the line writes (at least 1 in use)
    float modDepthMs;     // depth of the time modulation
    float modRateHz;      // rate of the time modulation
    float width;          // stereo width of the wet output
    float outputLevel;    // gain of the wet output
};

// The row of "delayType" `type` (clamped to 0..5): "Stereo", "Tape", "Ping Pong", "Diffuse",
// "Dub", "Cloud".
const DelayTypeSettings& getDelayTypeSettings (int type) noexcept;

struct ReverbTypeSettings
{
    float sizeMin, sizeMax;  // line-time scale at size 0 and 1, before the common mapping
    float dampMin, dampMax;  // damping at "reverbDamp" 0 and 1
    float width;             // stereo width of the output
    float preDelayMs;
    float lowCutHz;          // low cut of the reverb input
    float highCutHz;         // high cut of the reverb input
    float outputGain;        // before the line-count factor
    float modDepthMs;        // depth of the pre-delay modulation
    float modRateHz;         // rate of the reverb modulation phase
    float feedbackBase;      // base of the network's feedback
};

// The row of "reverbType" `type` (clamped to 0..5): "Room", "Chamber", "Hall", "Plate",
// "Cathedral", "Cloud".
const ReverbTypeSettings& getReverbTypeSettings (int type) noexcept;

// A stereo feedback delay, its feedback band-limited, cross-fed and saturated by type.
class DelayStage : public EffectStage
{
public:
    DelayStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    // The block's type: its filters glide to their new corners, its other constants apply at once.
    void setType (int newType) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { time, feedback, wet, numStageSettings };
    enum Coefficient { lowCut, highCut, numStageCoefficients };

    DelayLine lineL, lineR;   // 1.65 s each
    int type = 0;             // "delayType", 0..5
    float lowCutL = 0.0f, lowCutR = 0.0f;
    float highCutL = 0.0f, highCutR = 0.0f;
    float phase = 0.0f;
};

// A feedback delay network of eight lines (six in "CPU Saver", four in "Ultra Saver") behind a
// modulated pre-delay and input filters, with Householder feedback and damping per line.
class ReverbStage : public EffectStage
{
public:
    static constexpr int maxLines = 8;

    ReverbStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    // The block's type, damping and performance mode. Lines that leave the network are cleared
    // in slices; lines that join it start silent.
    void setType (int newType, float damp, int32_t performanceMode) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { amount, size, wet, numStageSettings };
    enum Coefficient { lowCut, highCut, damping, numStageCoefficients };

    DelayLine preDelayL, preDelayR;                 // 0.1 s each
    std::array<DelayLine, maxLines> lines;          // 0.52 s each
    std::array<float, maxLines> dampStates {};
    std::array<float, maxLines> lineSamples {};     // each line's base time in samples
    int type = 2;                                   // "reverbType", 0..5
    int activeLines = maxLines;
    bool modulatePreDelay = true;
    float lowCutL = 0.0f, lowCutR = 0.0f;
    float highCutL = 0.0f, highCutR = 0.0f;
    float phase = 0.0f;
};
