#pragma once

#include <array>

constexpr int numLfos = 3;
constexpr int numRandomSources = 2;
constexpr int numMotionEnvelopes = 4;

// One block's settings of an LFO; the sources clamp every field to its working range.
struct LfoSettings
{
    bool enabled = false;
    float rate = 0.0f;    // Hz
    float depth = 0.0f;   // 0..1
    float phase = 0.0f;   // phase offset in cycles, 0..1
    float smooth = 0.0f;  // 0..1, squared into a time constant of up to 0.35 s
    float bend = 0.0f;    // 0..1, 0.5 leaves the waveform straight
    float bias = 0.0f;    // 0..1, 0.5 adds nothing
    int shape = 0;        // 0 Sine, 1 Triangle, 2 Saw, 3 Stepped
};

// One block's settings of a random source.
struct RandomSourceSettings
{
    bool enabled = false;
    float rate = 0.0f;    // new values per second
    float depth = 0.0f;   // 0..1
    float smooth = 0.0f;  // 0..1, glide towards each new value
    float bias = 0.0f;    // 0..1, 0.5 adds nothing
};

// One block's settings of a motion envelope.
struct MotionEnvelopeSettings
{
    bool enabled = false;
    float attack = 0.0f;    // s
    float decay = 0.0f;     // s
    float sustain = 0.0f;   // level 0..1
    float release = 0.0f;   // s, the time to fall by a factor of 100000
    float curve = 0.0f;     // 0 square, 0.5 straight, 1 square root
    float velocity = 0.0f;  // how much the note's velocity scales the output, 0..1
};

// Everything the modulation sources need for one block, read by the matrix from the parameters.
// Only `enabled` matters for a source that is off.
struct ModulationSourceSettings
{
    std::array<LfoSettings, numLfos> lfos {};
    std::array<RandomSourceSettings, numRandomSources> randoms {};
    std::array<MotionEnvelopeSettings, numMotionEnvelopes> envelopes {};
    bool bypass = false;  // the whole matrix is bypassed: every source counts as off
};
