#pragma once

#include "engine/EffectParameterBlock.h"
#include "engine/EffectStage.h"

// The stages built from short modulated delay lines: chorus, ensemble, dimension, and glass and
// glow. Each takes its input from the saturated sends of the dry signal (nothing while its effect
// is not enabled, so it only rings out), produces a wet pair and mixes it into the running pair.
// `process` runs one chunk; a resting stage only moves its settings on. `reset` sets where the
// LFO phases start.

class ChorusStage : public EffectStage
{
public:
    ChorusStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { amount, rate, depth, wet, numStageSettings };

    DelayLine lineL, lineR;    // 0.06 s each
    float feedbackL = 0.0f;    // low-passed opposite wet, fed back
    float feedbackR = 0.0f;
    float phase = 0.0f;
};

class EnsembleStage : public EffectStage
{
public:
    EnsembleStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { amount, rate, depth, spread, wet, numStageSettings };

    DelayLine lineL, lineR;    // 0.09 s each
    float outputL = 0.0f;      // one-pole states of the output
    float outputR = 0.0f;
    float phaseA = 0.0f;
    float phaseB = 0.0f;
};

class DimensionStage : public EffectStage
{
public:
    DimensionStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    void setCoefficientTargets (const EffectParameterBlock& block) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { amount, rate, depth, spread, wet, numStageSettings };
    enum Coefficient { lowCut, tone, numStageCoefficients };

    DelayLine lineL, lineR;    // 0.11 s each
    float lowCutL = 0.0f, lowCutR = 0.0f;
    float toneL = 0.0f, toneR = 0.0f;
    float phaseA = 0.0f;
    float phaseB = 0.0f;
};

// Glass (a resonant pair of cross-coupled lines) and glow (a dark, blooming pair) run as one stage
// under one switch, each with its own wet level and tail.
class GlassGlowStage : public EffectStage
{
public:
    GlassGlowStage();
    void prepare (double sampleRate);
    void reset() noexcept;
    void setTargets (const EffectParameterBlock& block) noexcept;
    void setCoefficientTargets (const EffectParameterBlock& block) noexcept;
    void process (const EffectChunk& chunk) noexcept;

private:
    void clearStates() noexcept override;

    enum Setting { glassAmount, colour, motion, glassWet, glowAmount, warmth, bloom, glowWet,
                   numStageSettings };
    enum Coefficient { glassColour, glowWarmth, numStageCoefficients };
    enum Effect { glass, glow };

    DelayLine glassLineL, glassLineR;   // 0.22 s each
    DelayLine glowLineL, glowLineR;     // 0.36 s each
    float colourL = 0.0f, colourR = 0.0f;
    float warmthL = 0.0f, warmthR = 0.0f;
    float returnL = 0.0f, returnR = 0.0f;
    float phase = 0.0f;
};
