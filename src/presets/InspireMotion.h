#pragma once

#include "presets/PresetFields.h"

// INSPIRE's draws from one generator. Each call makes exactly one draw, and every caller makes one
// call a statement, so the order of the draws is the order of the statements.
class InspireDraws
{
public:
    explicit InspireDraws (juce::Random& generator) noexcept : random (generator) {}

    float next() { return random.nextFloat(); }
    int below (int n) { return random.nextInt (n); }
    bool coin() { return random.nextBool(); }

    // u + s r
    float around (float u, float s)
    {
        const auto r = next();
        return r * s + u;
    }

    // lo..hi: (hi - lo) r + lo
    float inRange (float lo, float hi)
    {
        const auto r = next();
        return (hi - lo) * r + lo;
    }

    // (r + r - 1) s: one draw, -s..s
    float bipolar (float s)
    {
        const auto r = next();
        return (r + r - 1.0f) * s;
    }

private:
    juce::Random& random;
};

// The fields of one LFO, random source and motion envelope, by source number.
struct LfoFields
{
    float PresetRecord::*rate;
    float PresetRecord::*depth;
    float PresetRecord::*phase;
    float PresetRecord::*smooth;
    float PresetRecord::*bend;
    float PresetRecord::*bias;
    int PresetRecord::*shape;
};

struct RandomSourceFields
{
    float PresetRecord::*rate;
    float PresetRecord::*depth;
    float PresetRecord::*smooth;
    float PresetRecord::*bias;
};

struct MotionEnvelopeFields
{
    float PresetRecord::*attack;
    float PresetRecord::*decay;
    float PresetRecord::*sustain;
    float PresetRecord::*release;
    float PresetRecord::*curve;
    float PresetRecord::*velocity;
};

const LfoFields& lfoFieldsOf (int source);                    // LFO 1..3: sources 1..3
const RandomSourceFields& randomSourceFieldsOf (int source);  // sources 4 and 5
const MotionEnvelopeFields& motionEnvelopeFieldsOf (int source);  // sources 6..9

// Motion recipe 0..11 on a record whose sources are off and whose slots are empty: sets its
// sources up and writes at most routingLimit of its three routings from slot 1 on, each switching
// its source on. gestureState (0..6) picks a target of recipe 8.
void applyMotionRecipe (PresetRecord& preset, int recipe, int routingLimit, int gestureState, InspireDraws& draws);
