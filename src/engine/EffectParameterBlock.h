#pragma once

#include <cstdint>

// The effect settings of one block (placeholder until the effect block lands).
struct EffectParameterBlock
{
    int32_t performanceMode = 1;
};
