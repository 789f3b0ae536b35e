#pragma once

#include <cstdint>

// The voice settings of one block (placeholder until the voice block lands).
struct VoiceParameterBlock
{
    float outputGain = 1.0f;
    int32_t performanceMode = 1;
};
