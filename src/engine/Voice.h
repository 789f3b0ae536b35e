#pragma once

#include "engine/MemberLanes.h"
#include "engine/SineTable.h"
#include "engine/VoiceConstants.h"
#include "engine/VoiceEnvelope.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceParameterBlock.h"

#include <juce_core/juce_core.h>

#include <cstdint>

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// What the first half of a voice's sample hands the second: the tone low-pass output, the filter
// envelope's level, the motion phase and the output gain (pulse, level, swell and voice gain).
struct VoiceSource
{
    float left, right, filterEnvelope, motionPhase, gain;
};

// One sample's filter coefficients and mix: everything of the filter section but the signal. The
// arrays hold the four filter channels: filter 1 left and right, filter 2 left and right.
struct FilterSettings
{
    alignas (16) float k[4], a1[4], a2[4], a3[4];  // the state-variable filters' coefficients
    alignas (16) float driveGain[4], driveNorm[4]; // v and tanh (v); driven when v is above 1.0001
    alignas (16) float cutoff[4];                  // Hz
    float resonance[2], drive[2];                  // per filter, smoothed
    float g1, g2, any, balance;                    // the gates, their union and the filter balance
    bool open;                                     // any above 1e-5: the filters sound
};

// The partial rows a unison member reads from the sine table, in the order they are summed. The
// air layer reads the table twice and so has two rows.
namespace PartialRow
{
enum : int
{
    secondHarmonic, fundamental, thirdHarmonic, lowerOctave, upperOctave, cavity,
    wood, glass, metal, crystal, shimmer, frost, brightness, airLow, airHigh, bow, scrape, grain,
    count
};

// What a row's phase adds to ratio * member phase: nothing, a fixed offset per member, or a
// multiple of the motion phase (the lanes it does not read hold 0).
enum class Phase { ratioOnly, offset, motion };
constexpr Phase phaseOf[count] = {
    Phase::ratioOnly, Phase::ratioOnly, Phase::ratioOnly, Phase::ratioOnly, Phase::offset, Phase::offset,
    Phase::motion, Phase::offset, Phase::motion, Phase::motion, Phase::motion, Phase::motion, Phase::motion,
    Phase::motion, Phase::motion, Phase::motion, Phase::motion, Phase::motion
};
}

// What one partial row reads in each of the eight member lanes: the phase (cycles)
// ratio * member phase + motion * motion phase + offset, weighted by gain * the row's level of the
// sample. Filled per render segment, so the per-sample member loop is plain arithmetic.
struct alignas (16) PartialLanes
{
    float ratio[VoiceConstants::maxMembers];
    float motion[VoiceConstants::maxMembers];
    float offset[VoiceConstants::maxMembers];
    float gain[VoiceConstants::maxMembers];
};

// One of the engine's 24 voices: a string-ensemble note of up to eight unison members, each an
// additive stack of partial rows read from the sine table, with an amplitude envelope, four
// auxiliary envelopes, bow noise, a tone low-pass and two state-variable filters. The unison
// members are kept side by side in arrays of eight (one lane a member).
struct Voice
{
    static constexpr int members = VoiceConstants::maxMembers;
    using MemberArray = float[members];

    Voice() noexcept;

    // Starts the voice, or takes it over from the note it is playing (whose last sample then
    // fades out over 64 samples). Draws 26 numbers from the engine's generator.
    void noteOn (int newNote, int newChannel, float newVelocity, uint64_t newAgeStamp,
                 const VoiceParameterBlock& block, double sampleRate, juce::Random& random) noexcept;
    void noteOff() noexcept;
    void reset() noexcept;

    // Turns a block's settings into the voice's own; the engine calls it for every active voice at
    // the start of every render segment.
    void updateParameters (const VoiceParameterBlock& block, double sampleRate, float newPitchBend) noexcept;

    // One stereo sample; (0, 0) for an idle voice and for the sample in which a release ends.
    StereoSample tick (const SineTable& table, double sampleRate, juce::Random& random) noexcept;

    // Ticks up to numSamples samples while the voice stays active, adding each sample to left and
    // right and the square of `shapedLevel` to levelSquared.
    void render (const SineTable& table, double sampleRate, juce::Random& random,
                 float* left, float* right, float* levelSquared, int numSamples) noexcept;

    // The deterministic hash of member j with an offset, in [0, 1).
    float partialHash (int j, float offset) const noexcept;

    // Identity and lifecycle
    bool active = false;
    bool keyDown = false;
    int32_t note = -1;
    int32_t channel = 1;
    uint64_t ageStamp = 0;
    float velocity = 0.0f;

    // Amplitude envelope
    float ampLevel = 0.0f;
    float shapedLevel = 0.0f;    // ampLevel after the amplitude curve
    float transientLevel = 0.0f;

    VoiceEnvelope gestureEnvelope, bodyEnvelope, spectralEnvelope, filterEnvelope;

    float noiseFast = 0.0f, noiseSlow = 0.0f;   // two low-passed copies of white noise
    float toneLeft = 0.0f, toneRight = 0.0f;    // the tone low-pass outputs

    float lastOutLeft = 0.0f, lastOutRight = 0.0f;
    float stealLeft = 0.0f, stealRight = 0.0f;  // the last sample of the note taken over
    int32_t stealCountdown = 0;                 // samples left of the take-over fade

    float pulsePhase = 0.0f, motionPhase = 0.0f;  // cycles
    int32_t ampStage = EnvelopeStage::idle;

    // Unison members
    alignas (16) MemberArray memberPhase {};      // cycles 0..1
    alignas (16) MemberArray memberIncrement {};  // cycles a sample, 0..0.45
    alignas (16) MemberArray memberDetune {};     // cents, as drawn at note on
    alignas (16) MemberArray memberBasePan {};    // 0..1, fixed at note on
    alignas (16) MemberArray memberPan {};        // 0..1, each block

    // Per count of sounding members k = 1..8 (entry 0 unused)
    float centreOffset[members + 1] {};
    float leftCorrection[members + 1] {};
    float rightCorrection[members + 1] {};

    alignas (16) MemberArray memberGain {};  // 0.88..1.10
    alignas (16) MemberArray onsetHash {}, bowHash {}, toneHash {}, stretchHash {}, seatHash {};  // -1..1
    alignas (16) MemberArray depthHash {};  // 0..1

    // Per-block settings
    float ampAttackStep = 1.0f, ampDecayStep = 0.0f, ampSustain = 1.0f, ampReleaseFactor = 0.0f, ampCurve = 0.5f;
    float transientDecay = 0.0f;
    float toneCoefficient = 1.0f;  // smoothed
    float pulseIncrement = 0.0f, motionIncrement = 0.0f;
    int32_t unisonCount = 1, gestureState = 0, fieldState = 0;
    float evenGain = 0.0f, oddGain = 0.0f;  // smoothed
    float tension = 0.0f, bowNoiseLevel = 0.0f, bowPartialLevel = 0.0f, brightPartialLevel = 0.0f, airPartialLevel = 0.0f;
    float pulseDepth = 0.0f, motionAmount = 0.0f, voiceGain = 0.0f, pitchBend = 0.0f;
    float timingDivergence = 0.0f, bowVariation = 0.0f, toneVariation = 0.0f, resonanceVariation = 0.0f;
    float cohesion = 0.0f, sectionMotion = 0.0f, sectionWeight = 0.0f;
    float layer1Mix = 0.0f, layer2Mix = 0.0f, layer3Mix = 0.0f, octaveDown = 0.0f, octaveUp = 0.0f, registerGain = 0.0f;
    float nearFar = 0.0f, stereoDepth = 0.0f;
    float bowPressure = 0.0f, bowSpeed = 0.0f, contactPosition = 0.0f, rosin = 0.0f, friction = 0.0f, bowNoise = 0.0f;
    float attackTransient = 0.0f, bloomTime = 0.0f, swellDepth = 0.0f, tremoloRate = 0.0f, tremoloDepth = 0.0f;
    float pulseShape = 0.5f, pulseDrive = 1.0f, pulseNorm = 1.0f;
    float scrape = 0.0f, harmonicExcitation = 0.0f, gestureEdge = 0.0f, gestureGrain = 0.0f, bodySend = 0.0f;
    float damping = 0.0f, retrigger = 0.0f, humanize = 0.0f, weight = 0.0f, width = 0.0f, motion = 0.0f;
    float velocitySensitivity = 0.0f;
    float fundamental = 0.0f, evenHarmonics = 0.0f, oddHarmonics = 0.0f, spectralTilt = 0.0f, inharmonicity = 0.0f;
    float harmonicFocus = 0.0f, lowBody = 0.0f, midBody = 0.0f, highBody = 0.0f, bodyWeight = 0.0f, cavity = 0.0f;
    float bodyDensity = 0.0f, wood = 0.0f, glass = 0.0f, metal = 0.0f, crystal = 0.0f, shapeGrain = 0.0f;
    float shapeEdge = 0.0f, airLayer = 0.0f, shimmer = 0.0f, breath = 0.0f, frost = 0.0f, shapeDamping = 0.0f;
    float drive = 0.0f;
    float envelopeAmount[3] {};    // gesture, body, spectral
    float envelopeVelocity[3] {};

    bool envelopeEnabled[3] {};
    bool primed = false;           // the smoothed values have been seeded
    float smoothingCoefficient = 1.0f;
    float materialSmoothed[6] {};  // wood, glass, metal, crystal, shape grain, shape edge
    float evenGainTarget = 0.0f, oddGainTarget = 0.0f, toneCoefficientTarget = 1.0f;

    // Filter 1 left main, right main, left cascade, right cascade, then the same of filter 2.
    FilterStageState filterStates[8] {};
    float lowFocusLeft = 0.0f, lowFocusRight = 0.0f;  // 240 Hz low-pass
    float airLeft = 0.0f, airRight = 0.0f;            // air-damping low-pass
    float filterGate[2] {};
    float filterEnabledTarget[2] {};

    // Smoothed filter values, then their targets.
    float cutoff1 = 10000.0f, cutoff2 = 6500.0f, resonance1 = 0.12f, resonance2 = 0.08f;
    float drive1 = 0.05f, drive2 = 0.0f, balance = 0.35f;
    float cutoff1Target = 10000.0f, cutoff2Target = 6500.0f, resonance1Target = 0.12f, resonance2Target = 0.08f;
    float drive1Target = 0.05f, drive2Target = 0.0f, balanceTarget = 0.35f;

    float keyTrack1 = 0.0f, keyTrack2 = 0.0f, envAmount1 = 0.0f, envAmount2 = 0.0f;
    float filterVelocity = 0.0f, filterEnvVelocity = 0.0f, filterEnvCurve = 0.5f, formantShift = 0.0f;
    float airDamping = 0.0f, lowFocus = 0.0f, harmonicTracking = 0.0f, filterStereo = 0.0f, filterMotion = 0.0f;
    int32_t routing = 0, model1 = 0, mode1 = 0, slope1 = 0, model2 = 0, mode2 = 0, slope2 = 0;
    int32_t filterKey = -1;

    // Renders by the plain formulas: the library's tanh and exp2, every member lane of every row,
    // each filter channel through processFilterStage one sample after the other, and nothing
    // held from one sample to the next but the signal's own state. Tests compare the usual
    // rendering against it: the same bits where no approximation is in the path, otherwise the
    // same within the approximations' error bounds.
    bool referenceMaths = false;

private:
    // Segment tables: everything the per-sample loop needs that changes only with the block's
    // settings (or, for the lane tables, with the number of sounding members).
    PartialLanes partials[PartialRow::count] {};
    alignas (16) MemberArray transientOffset {};       // 0.17 * i
    alignas (16) MemberArray onsetDelay {};            // d of the member weight
    alignas (16) MemberArray onsetSpan {};             // max (1 - d, 0.05)
    alignas (16) MemberArray depthWeight {};           // q, without the member gain
    alignas (16) MemberArray memberLevel {};           // member gain * q
    alignas (16) MemberArray soundingIncrement {};     // the increment, 0 for a silent member
    alignas (16) MemberArray soundingLane {};          // 1 for a sounding member, 0 for a silent one
    alignas (16) MemberArray panLeft {}, panRight {};  // equal-power pan gains, 0 for a silent member
    int32_t soundingMembers = 0;                       // the sounding count the increments and fades are for
    int32_t panMembers = 0;                            // the sounding count the pan gains are for; 0 = stale
    float segmentRate = 44100.0f;                      // the sample rate of the last update
    float detuneScale = 0.0f;                          // X: cents a drawn cent of detune becomes
    float noteFrequency = 0.0f;                        // f0 with the pitch bend, Hz
    float ampCurveExponent = 1.0f, filterEnvCurveExponent = 1.0f;
    float pulseShapeAmount = 0.0f;                     // |pulseShape - 0.5| * 2
    float memberDriveGain = 1.0f, memberDriveNorm = 1.0f;
    float transientGain = 0.0f;                        // G * attackTransient * (gestureEdge * 0.36 + 0.82)
    float breathLevel = 0.0f;                          // breath^1.35
    float lowFocusCoefficient = 0.0f, airCoefficient = 1.0f;
    alignas (16) MemberArray motionOffset {};          // 0.127 * i, the motion's phase offset per member

    // Values that change only when their input does, kept with that input: the amplitude and
    // filter-envelope curves (level, exponent -> shaped level), the material normaliser
    // (q -> 1 / sqrt (q * 0.38 + 1)), the member weights of the first weightGroups lane groups
    // (ampLevel -> P / ampLevel * member gain * q) and each filter's drive (gain -> tanh of the
    // gain). A sustained note reuses them sample after sample.
    struct CurveMemory { float level = -1.0f, exponent = 0.0f, shaped = 0.0f; };
    CurveMemory ampCurveMemory, filterCurveMemory, materialNormMemory;
    alignas (16) MemberArray memberWeight {};
    float weightLevel = -1.0f;  // -1: none held
    int weightGroups = 0;
    float driveGainMemory[2] { -1.0f, -1.0f }, driveNormMemory[2] { 1.0f, 1.0f };

    // The four filter channels' coefficients (filter 1 left, right, filter 2 left, right) with
    // what they were computed from: the semitone offsets, the two cutoffs, the two dampings and
    // the sample rate. They hold while those rest.
    alignas (16) float filterInputs[9] { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    alignas (16) float channelCutoff[4] {}, channelK[4] {}, channelA1[4] {}, channelA2[4] {}, channelA3[4] {};

    // The partial rows of one or two sounding members packed four table reads to a lane group,
    // row by row and within a row member by member, so a small ensemble does not read silent
    // lanes. Rebuilt when the sounding rows, the sounding members or the rows' lanes change.
    struct PackedRows
    {
        static constexpr int capacity = 2 * PartialRow::count;
        alignas (16) float ratio[capacity] {};
        alignas (16) float motion[capacity] {};
        alignas (16) float offset[capacity] {};
        alignas (16) float gain[capacity] {};
        int row[capacity] {};
        uint32_t rowMask = 0;
        int members = 0;
        int count = 0;   // packed reads; the arrays are zero up to the next multiple of four
        bool stale = true;
    };
    static_assert (PackedRows::capacity % 4 == 0, "whole lane groups");
    PackedRows packed;

    bool stepAmplitudeEnvelope() noexcept;
    bool tickSource (const SineTable& sine, juce::Random& random, VoiceSource& source) noexcept;
    StereoSample finishSample (const VoiceSource& source, StereoSample filtered) noexcept;
    float shapeLevel (CurveMemory& memory, float level, float exponent) const noexcept;
    float driveNorm (int filter, float gain) noexcept;
    float tanhOf (float x) const noexcept;
    Lanes4 tanhOf (Lanes4 x) const noexcept;
    Lanes4 exp2Of (Lanes4 x) const noexcept;
    int soundingMemberCount() const noexcept;
    void setSoundingMembers (int count) noexcept;
    void setPanGains (int count, const SineTable& sine) noexcept;
    void computePanCorrections() noexcept;
    void computePartialLanes() noexcept;
    void packRows (int count, uint32_t rowMask) noexcept;
    template <int groups>
    void addRows (Lanes4* d, const Lanes4* p, Lanes4 motionLanes, const float* level, const SineTable& sine) noexcept;
    Lanes4 sumPackedRows (int count, Lanes4 phases, Lanes4 motionLanes, const float* level, const SineTable& sine) noexcept;
    void clearFilterStates() noexcept;

    // The auxiliary envelopes' factors of one sample on the partial rows.
    struct EnvelopeFactors
    {
        float gesture;          // L
        float gestureLayer;     // (L - 1) * 0.58 + 1
        float bodyFundamental;  // (M - 1) * 0.72 + 1
        float bodyHarmonic;     // (M - 1) * 0.92 + 1
        float spectral;         // (N - 1) * 0.86 + 1
        float spectralSecond;   // the spectral factor at 0.48 of its depth
    };
    StereoSample mixMembers (int count, float motionPhaseNow, const SineTable& sine, const EnvelopeFactors& factors) noexcept;
    void stepFilterSettings (const VoiceSource& source, const SineTable& sine, double sampleRate,
                             FilterSettings& settings) noexcept;
    void applyFilters (const VoiceSource* sources, const FilterSettings* settings, int count, double sampleRate,
                       StereoSample* filtered) noexcept;
    void applyFiltersOneByOne (const VoiceSource* sources, const FilterSettings* settings, int count, double sampleRate,
                               StereoSample* filtered) noexcept;
    StereoSample mixFilters (const VoiceSource& source, const FilterSettings& settings, StereoSample y1, StereoSample y2) noexcept;
};
