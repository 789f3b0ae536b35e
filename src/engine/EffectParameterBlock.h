#pragma once

#include "engine/ParameterAccess.h"

#include <array>
#include <cstdint>

// The effect settings of one block: the six effect switches, the two type choices, the thirty
// continuous settings (with this block's modulation applied) and the block's performance mode.
// All the effects chain knows of the parameters. The initial values are the settings assumed for
// a missing parameter.
struct EffectParameterBlock
{
    bool chorus = true;
    float chorusAmount = 0.64f;
    float chorusRate = 0.16f;
    float chorusDepth = 0.44f;
    float chorusMix = 0.26f;
    bool ensemble = false;
    float ensembleAmount = 0.0f;
    float ensembleRate = 0.11f;
    float ensembleDepth = 0.58f;
    float ensembleSpread = 0.72f;
    float ensembleMix = 0.34f;
    bool dimension = false;
    float dimensionAmount = 0.0f;
    float dimensionRate = 0.18f;
    float dimensionDepth = 0.44f;
    float dimensionSpread = 0.72f;
    float dimensionTone = 0.62f;
    float dimensionMix = 0.26f;
    bool delayEnabled = false;
    int32_t delayType = 0;        // 0 "Stereo" .. 5 "Cloud"
    float delayTime = 0.46f;      // seconds
    float delayFeedback = 0.28f;
    float delayMix = 0.12f;
    bool reverb = true;
    int32_t reverbType = 2;       // 0 "Room" .. 5 "Cloud"
    float reverbAmount = 0.68f;
    float reverbSize = 0.78f;
    float reverbDamp = 0.48f;
    float reverbMix = 0.32f;
    bool sparkleGlowEnabled = true;   // glass and glow share this switch
    float sparkleAmount = 0.22f;
    float sparkleColor = 0.62f;
    float sparkleMotion = 0.28f;
    float sparkleMix = 0.24f;
    float glowAmount = 0.28f;
    float glowWarmth = 0.6f;
    float glowBloom = 0.38f;
    float glowMix = 0.24f;
    int32_t performanceMode = 1;  // 0 "Full", 1 "Optimal", 2 "CPU Saver", 3 "Ultra Saver"
};

// Fills an EffectParameterBlock from the parameters. Built on the message thread, where every
// parameter is resolved once; `fill` then runs on the audio thread once per block. Switches and
// types are read plain, the continuous settings with this block's modulation.
class EffectParameterReader
{
public:
    static constexpr int numParameters = 38;  // every field but the performance mode

    explicit EffectParameterReader (const ParameterResolver& resolveParameter);

    // `modulationSums` holds one offset per modulation target row (nullptr reads unmodulated);
    // `performanceMode` is the voice block's mode of the same block.
    void fill (EffectParameterBlock& block, const float* modulationSums,
               int32_t performanceMode) const noexcept;

private:
    std::array<ParameterHandle, numParameters> handles;
};
