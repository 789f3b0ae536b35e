#pragma once

#include <array>

// The voice engine's constant tables. The seven-state tables are indexed by the gesture, field or
// ensemble-core state (0..6), the performance-mode tables by the mode (0 Full .. 3 Ultra Saver).
namespace VoiceConstants
{
constexpr int numVoices = 24;
constexpr int maxMembers = 8;  // unison members of a voice

using StateTable = std::array<float, 7>;

//                                        0      1      2      3      4      5      6
constexpr StateTable pulseDepth       { 0.0f,  0.025f, 0.48f, 0.72f, 0.08f, 0.0f,  0.28f };  // by gesture
constexpr StateTable motionByField    { 0.0f,  0.02f,  0.06f, 0.11f, 0.22f, 0.34f, 0.48f };  // by field
constexpr std::array<int, 7> unisonMembers { 1,   3,      5,     8,     6,     5,     7     };  // by core
constexpr StateTable widthByField     { 0.1f,  0.34f,  0.6f,  0.76f, 0.88f, 0.96f, 1.0f  };  // by field
constexpr StateTable attackBase       { 0.18f, 0.085f, 0.025f, 0.04f, 0.45f, 0.004f, 0.065f }; // seconds, by gesture
constexpr StateTable bowNoiseByGesture { 0.34f, 1.0f,  0.42f, 0.66f, 0.48f, 0.38f, 0.76f };  // by gesture
constexpr StateTable releaseScale     { 1.25f, 1.05f,  0.8f,  0.82f, 1.4f,  0.62f, 1.0f  };  // by gesture

//                                        Full  Optimal  CPU Saver  Ultra Saver
constexpr std::array<int, 4> voiceLimit  { 24,   20,      16,        12 };
constexpr std::array<int, 4> unisonCap   { 8,    6,       4,         2 };
} // namespace VoiceConstants
