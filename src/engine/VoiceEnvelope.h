#pragma once

#include "engine/VoiceParameterBlock.h"

#include <cstdint>

// Stages shared by a voice's amplitude envelope and its VoiceEnvelope records.
namespace EnvelopeStage
{
constexpr int32_t idle = 0, attack = 1, decay = 2, sustain = 3, release = 4;
}

// A level that falls below this in release has ended (about -94 dB).
constexpr float envelopeFloor = 2.0e-5f;

// One sample of an envelope's stages: a linear attack to 1, a linear decay to the sustain level and
// an exponential release that ends (level 0, stage idle) below the envelope floor. The amplitude
// envelope of a voice and its VoiceEnvelope records step through it alike.
inline void stepEnvelope (float& level, int32_t& stage, float attackStep, float decayStep, float sustain,
                          float releaseFactor) noexcept
{
    switch (stage)
    {
        case EnvelopeStage::attack:
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = (sustain < 0.99999f && decayStep > 0.0f) ? EnvelopeStage::decay : EnvelopeStage::sustain;
            }
            break;

        case EnvelopeStage::decay:
            level -= decayStep;
            if (level <= sustain)
            {
                level = sustain;
                stage = EnvelopeStage::sustain;
            }
            break;

        case EnvelopeStage::release:
            level *= releaseFactor;
            if (level < envelopeFloor)
            {
                level = 0.0f;
                stage = EnvelopeStage::idle;
            }
            break;

        default:
            break;
    }
}

// One of a voice's auxiliary envelopes (gesture, body, spectral, filter), with its stages' per-sample
// steps.
struct VoiceEnvelope
{
    float level = 0.0f;
    float attackStep = 1.0f;    // added per sample
    float decayStep = 0.0f;     // subtracted per sample
    float sustain = 1.0f;       // 0..1
    float releaseFactor = 0.0f; // multiplied per sample
    int32_t stage = EnvelopeStage::idle;

    // Advances one sample; returns the level limited to 0..1.
    float tick() noexcept
    {
        stepEnvelope (level, stage, attackStep, decayStep, sustain, releaseFactor);
        return clamp01 (level);
    }
};

// Fills an envelope's steps from normalised times (attack, decay 0..1, release 0..1.5) and their
// scales in seconds: a time t becomes t^2 * scale + 1 ms; a release above 1 stretches towards
// 2.5 times its scale at 1.5. A time of 0 ends its stage at the first sample.
void computeEnvelopeRates (double sampleRate, VoiceEnvelope& envelope, float attack, float decay,
                           float sustain, float release, float attackScale, float decayScale,
                           float releaseScale) noexcept;

// The per-sample factor that takes a level from 1 to the envelope floor in `seconds`.
float releaseFactorFor (float sampleRate, float seconds) noexcept;

// The exponent of a curve setting: curve 0 squares a level, 0.5 leaves it, 1 takes its square root.
float curveExponent (float curve) noexcept;

// A level shaped by a curve exponent: clamp01 (x) ^ exponent.
float applyCurveExponent (float x, float exponent) noexcept;
