/*
 * Runs the last two effect stages, a stereo feedback delay and a feedback-delay-network reverb,
 * each driven by a six-row table of per-type constants. setTargets sets smoothed targets from the
 * parameter block, and setType picks the table row and sets filter-coefficient targets from
 * samplesPerSecond. Each process call copies its smoothed settings, coefficients and filter states
 * into locals, runs the chunk sample by sample, then writes them all back. A sample is skipped
 * when the wet level is silent and no tail is ringing, but its smoothers still advance.
 */
#include "engine/DelayAndReverb.h"

using namespace EffectMath;

namespace
{
// Rows are positional aggregates, so the column order must match the field order of
// DelayTypeSettings; the row index is "delayType".
constexpr DelayTypeSettings delayTypes[] = {
    //  right  fbScale  fbCap  cross  inCross  lowCut  highCut  drive  modMs  modHz  width  level
    { 0.97f,  1.0f,  0.62f, 0.0f,  0.10f,  20.0f, 20000.0f, 1.0f,  0.0f, 0.0f,  1.0f,  1.0f },   // "Stereo"
    { 0.995f, 0.96f, 0.70f, 0.04f, 0.04f,  55.0f,  7200.0f, 1.35f, 2.2f, 0.18f, 0.92f, 0.98f },  // "Tape"
    { 1.0f,   1.0f,  0.68f, 1.0f,  0.0f,   30.0f, 16000.0f, 1.0f,  0.0f, 0.0f,  1.0f,  1.0f },   // "Ping Pong"
    { 0.82f,  0.93f, 0.70f, 0.36f, 0.06f,  70.0f,  8500.0f, 1.12f, 1.3f, 0.11f, 1.18f, 0.98f },  // "Diffuse"
    { 0.75f,  1.08f, 0.78f, 0.22f, 0.08f, 140.0f,  4200.0f, 1.65f, 0.6f, 0.08f, 0.92f, 0.94f },  // "Dub"
    { 0.93f,  1.0f,  0.76f, 0.46f, 0.05f,  80.0f, 12500.0f, 1.16f, 6.5f, 0.07f, 1.28f, 1.02f },  // "Cloud"
};

// Must match the "Ping Pong" row, whose crossFeed of 1 makes each line's feedback come wholly from
// the other line.
constexpr int pingPongType = 2;

// Column order must match ReverbTypeSettings; only "Cathedral" and "Cloud" have non-zero
// modulation.
constexpr ReverbTypeSettings reverbTypes[] = {
    // sizeMin sizeMax dampMin dampMax width preMs lowCut highCut  gain   modMs  modHz   fbBase
    { 0.18f, 0.62f,  0.42f, 0.88f, 0.72f, 3.5f, 110.0f,  9000.0f, 0.92f, 0.0f,  0.0f,   0.70f },  // "Room"
    { 0.38f, 0.78f,  0.32f, 0.78f, 0.90f, 11.0f, 90.0f, 11500.0f, 0.96f, 0.0f,  0.0f,   0.75f },  // "Chamber"
    { 0.62f, 0.98f,  0.25f, 0.72f, 1.0f,  26.0f, 70.0f, 10500.0f, 1.0f,  0.0f,  0.0f,   0.82f },  // "Hall"
    { 0.52f, 0.90f,  0.08f, 0.52f, 0.94f, 7.0f, 180.0f, 15000.0f, 0.98f, 0.0f,  0.0f,   0.79f },  // "Plate"
    { 0.82f, 0.995f, 0.38f, 0.84f, 1.0f,  44.0f, 55.0f,  8200.0f, 1.02f, 0.45f, 0.035f, 0.88f },  // "Cathedral"
    { 0.74f, 0.995f, 0.16f, 0.62f, 1.0f,  58.0f, 105.0f, 13500.0f, 1.04f, 4.5f, 0.07f,  0.90f },  // "Cloud"
};

// Row indices of "Plate" and "Cloud", which get their own output shaping in ReverbStage::process.
constexpr int plateType = 3;
constexpr int cloudType = 5;

// The reverb network, per line.
constexpr float lineSeconds[] = { 0.0297f, 0.0371f, 0.0411f, 0.0531f, 0.0617f, 0.0713f, 0.0797f, 0.0893f };
// The right gains are a reordering of the left ones, so both channels draw the same total energy
// from the lines; with 4 or 6 lines only the first 4 or 6 entries are used.
constexpr float leftTapGain[] = { 1.0f, 0.7f, -0.8f, 0.55f, -0.65f, 0.9f, 0.5f, -0.75f };
constexpr float rightTapGain[] = { -0.65f, 0.9f, 0.55f, -0.8f, 1.0f, 0.7f, -0.75f, 0.5f };
// Alternating signs put the input's side signal into neighbouring lines in opposite polarity.
constexpr float sideInjection[] = { 0.08f, -0.08f, 0.08f, -0.08f, 0.08f, -0.08f, 0.08f, -0.08f };

// Both tables have six rows: -1 gives 0 and 7 gives 5.
int clampType (int type) noexcept { return type < 0 ? 0 : (type > 5 ? 5 : type); }
} // namespace

const DelayTypeSettings& getDelayTypeSettings (int type) noexcept { return delayTypes[clampType (type)]; }

const ReverbTypeSettings& getReverbTypeSettings (int type) noexcept { return reverbTypes[clampType (type)]; }

//==============================================================================
DelayStage::DelayStage()
    : EffectStage ({ &lineL, &lineR }, numStageSettings, numStageCoefficients, 1)
{
    // Names the wet setting as wet slot 0, the slot setTargets passes to setWet.
    wetSetting[0] = wet;
}

void DelayStage::prepare (double newSampleRate)
{
    // 1.65 s holds the longest time of 1.2 s, since no rightRatio exceeds 1, plus the modulation.
    lineL.allocate (1.65, newSampleRate);
    lineR.allocate (1.65, newSampleRate);
    linesAllocated (newSampleRate);
}

void DelayStage::reset() noexcept
{
    resetFrame();
    phase = 0.0f;
}

void DelayStage::clearStates() noexcept
{
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
}

void DelayStage::setTargets (const EffectParameterBlock& block) noexcept
{
    // Feedback may reach 0.9 here; each type's feedbackScale and feedbackCap then bound it further
    // in process.
    settings[time].target = clampTo (block.delayTime, 0.02f, 1.2f);
    settings[feedback].target = clampTo (block.delayFeedback, 0.0f, 0.9f);
    setWet (0, clampTo (block.delayMix, 0.0f, 0.65f));
}

void DelayStage::setType (int newType) noexcept
{
    type = clampType (newType);
    const auto& s = getDelayTypeSettings (type);
    // Only the targets change, so the band limits glide to the new type's corners.
    coefficients[lowCut].target = onePoleCoefficient (s.lowCutHz, samplesPerSecond);
    coefficients[highCut].target = onePoleCoefficient (s.highCutHz, samplesPerSecond);
}

void DelayStage::process (const EffectChunk& chunk) noexcept
{
    if (isResting())
        return skipChunk (chunk);

    const auto& s = getDelayTypeSettings (type);
    const auto pingPong = type == pingPongType;
    auto sTime = settings[time], sFeedback = settings[feedback], sWet = settings[wet];
    auto cLow = coefficients[lowCut], cHigh = coefficients[highCut];
    auto lowL = lowCutL, lowR = lowCutR, highL = highCutL, highR = highCutR;
    auto p = phase, peak = outputPeaks[0], inputPeak = stageInputPeak;
    const auto k = chunk.smoothing;
    const auto ringing = anyTailActive();
    // A disabled stage takes no new input, but whatever is in its lines keeps circulating through
    // the feedback.
    const auto gate = enabled ? 1.0f : 0.0f;
    const auto drive = std::max (s.drive, 1.0f);
    const auto ownShare = 1.0f - s.crossFeed;
    // The modulation phase counts in cycles, so the increment is the rate in Hz times the seconds
    // per sample.
    const auto phaseIncrement = s.modRateHz * secondsPerSample;
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto t = sTime.next (k);
        const auto fb = sFeedback.next (k);
        const auto w = sWet.next (k);
        const auto lowCoefficient = cLow.next();
        const auto highCoefficient = cHigh.next();

        if (w <= silentWet && ! ringing)
            continue;

        ran = true;
        const auto L = chunk.left[i];
        const auto R = chunk.right[i];

        // lines read before they are written; the right time moves against the left one
        const auto mod = lfoSine (p) * s.modDepthMs;
        const auto nL = lineL.read ((t + 0.001f * mod) * samplesPerSecond);
        const auto nR = lineR.read ((t * s.rightRatio - 0.00073f * mod) * samplesPerSecond);

        const auto xL = s.crossFeed * nR + ownShare * nL;
        const auto xR = s.crossFeed * nL + ownShare * nR;
        // Subtracting the low-pass at lowCut from xL gives a high-pass; the low-pass at highCut
        // then closes the band.
        const auto fL = lowPass (highL, xL - lowPass (lowL, xL, lowCoefficient), highCoefficient);
        const auto fR = lowPass (highR, xR - lowPass (lowR, xR, lowCoefficient), highCoefficient);

        // Ping Pong sends the mono sum into the left line only; with crossFeed 1 each echo swaps
        // lines, so repeats alternate left and right.
        const auto inL = gate * (pingPong ? (L + R) * 0.5f : L + s.inputCross * R);
        const auto inR = gate * (pingPong ? 0.0f : R + s.inputCross * L);
        inputPeak = std::max (inputPeak, gate * std::max (std::abs (L), std::abs (R)));

        // Dub with fb 0.9 gives 0.9 × 1.08 = 0.972, which its cap lowers to 0.78.
        const auto f = std::min (s.feedbackScale * fb, s.feedbackCap);
        // Dividing by the drive after saturating keeps unity gain for small signals while the
        // curve bends sooner; a non-finite write is stored as 0.
        lineL.write (saturateDriven (f * fL + inL, drive));
        lineR.write (saturateDriven (f * fR + inR, drive));

        const auto mid = (nL + nR) * 0.5f;
        // A width of 1 leaves the pair unchanged; Cloud's 1.28 raises the side by 28 %.
        const auto side = (nL - nR) * 0.5f * s.width;
        const auto wetL = (mid + side) * s.outputLevel;
        const auto wetR = (mid - side) * s.outputLevel;

        mixWet (chunk, i, w, 0.1f, wetL, wetR, peak);
        // The phase advances only on samples that were processed.
        p = advancePhase (p, phaseIncrement);
    }

    settings[time] = sTime, settings[feedback] = sFeedback, settings[wet] = sWet;
    coefficients[lowCut] = cLow, coefficients[highCut] = cHigh;
    lowCutL = lowL, lowCutR = lowR, highCutL = highL, highCutR = highR;
    phase = p, outputPeaks[0] = peak, stageInputPeak = inputPeak;
    ranThisBlock = ranThisBlock || ran;
}

//==============================================================================
ReverbStage::ReverbStage()
    : EffectStage ({ &preDelayL, &preDelayR, &lines[0], &lines[1], &lines[2], &lines[3], &lines[4],
                     &lines[5], &lines[6], &lines[7] },
                   numStageSettings, numStageCoefficients, 1)
{
    wetSetting[0] = wet;
}

void ReverbStage::prepare (double sampleRate)
{
    // 0.1 s covers the longest pre-delay, Cloud's 58 ms plus 4.5 ms of modulation.
    preDelayL.allocate (0.1, sampleRate);
    preDelayR.allocate (0.1, sampleRate);

    for (size_t m = 0; m < lines.size(); ++m)
    {
        // The longest base time is 0.0893 s, and the largest scale is 1.7941 (size 1 in Cathedral
        // or Cloud). That gives about 0.16 s plus at most 9 samples of Cloud motion, well inside
        // 0.52 s.
        lines[m].allocate (0.52, sampleRate);
        lineSamples[m] = static_cast<float> (lineSeconds[m] * sampleRate);
    }

    linesAllocated (sampleRate);
}

void ReverbStage::reset() noexcept
{
    resetFrame();
    phase = 0.0f;
}

void ReverbStage::clearStates() noexcept
{
    lowCutL = lowCutR = highCutL = highCutR = 0.0f;
    dampStates = {};
}

void ReverbStage::setTargets (const EffectParameterBlock& block) noexcept
{
    settings[amount].target = clamp01 (block.reverbAmount);
    settings[size].target = clamp01 (block.reverbSize);

    auto w = wetLevel (0.28f, 0.72f, block.reverbAmount, block.reverbMix, 0.72f);

    // In mode 2 the wet level is capped at 0.48; from mode 3 on it is capped at 0.30.
    if (block.performanceMode == 2)
        w = std::min (w, 0.48f);
    else if (block.performanceMode >= 3)
        w = std::min (w, 0.30f);

    setWet (0, w);
}

void ReverbStage::setType (int newType, float damp, int32_t performanceMode) noexcept
{
    type = clampType (newType);
    modulatePreDelay = performanceMode <= 1;

    const auto& r = getReverbTypeSettings (type);
    // Hall at damp 0.5 gives 0.25 + 0.47 × 0.5 = 0.485. The damping corner is then 0.515 × 16000 +
    // 700 = 8940 Hz.
    const auto dampAmount = r.dampMin + (r.dampMax - r.dampMin) * clamp01 (damp);
    coefficients[lowCut].target = onePoleCoefficient (r.lowCutHz, samplesPerSecond);
    coefficients[highCut].target = onePoleCoefficient (r.highCutHz, samplesPerSecond);
    coefficients[damping].target =
        onePoleCoefficient ((1.0f - dampAmount) * 16000.0f + 700.0f, samplesPerSecond);

    // Modes 3 and above use 4 lines, mode 2 uses 6, and all others use 8.
    const auto count = performanceMode >= 3 ? 4 : (performanceMode == 2 ? 6 : maxLines);

    // Lines leaving the network are silenced (in slices) with their damping, so that they come
    // back silent; lines joining it finish their silencing first.
    for (auto m = count; m < activeLines; ++m)
    {
        if (! lines[static_cast<size_t> (m)].isClearing())
            lines[static_cast<size_t> (m)].beginClearing();

        dampStates[static_cast<size_t> (m)] = 0.0f;
    }

    // A joining line whose clearing already ended costs nothing here, because finishClearing
    // clears only the samples still left.
    if (! isResting())
        for (auto m = activeLines; m < count; ++m)
            lines[static_cast<size_t> (m)].finishClearing();

    activeLines = count;
}

void ReverbStage::process (const EffectChunk& chunk) noexcept
{
    if (isResting())
        return skipChunk (chunk);

    const auto& r = getReverbTypeSettings (type);
    const auto n = activeLines;
    const auto cloud = type == cloudType;
    const auto plate = type == plateType;
    const auto outputGain = r.outputGain * (n == 8 ? 0.24f : (n == 6 ? 0.285f : 0.34f));
    const auto preDelayDepth = modulatePreDelay ? r.modDepthMs : 0.0f;
    const auto phaseIncrement = r.modRateHz * secondsPerSample;

    auto sAmount = settings[amount], sSize = settings[size], sWet = settings[wet];
    auto cLow = coefficients[lowCut], cHigh = coefficients[highCut], cDamp = coefficients[damping];
    auto lowL = lowCutL, lowR = lowCutR, highL = highCutL, highR = highCutR;
    auto damp = dampStates;
    auto p = phase, peak = outputPeaks[0], inputPeak = stageInputPeak;
    const auto k = chunk.smoothing;
    const auto ringing = anyTailActive();
    const auto gate = enabled ? 1.0f : 0.0f;
    std::array<float, maxLines> y {};
    auto ran = false;

    for (int i = 0; i < chunk.numSamples; ++i)
    {
        const auto a = sAmount.next (k);
        const auto sz = sSize.next (k);
        const auto w = sWet.next (k);
        const auto lowCoefficient = cLow.next();
        const auto highCoefficient = cHigh.next();
        const auto dampCoefficient = cDamp.next();

        if (w <= silentWet && ! ringing)
            continue;

        ran = true;
        const auto L = chunk.left[i];
        const auto R = chunk.right[i];
        inputPeak = std::max (inputPeak, gate * std::max (std::abs (L), std::abs (R)));

        // the pre-delay lines are written before they are read
        preDelayL.write (gate * L);
        preDelayR.write (gate * R);
        // The pre-delay is written first, so a delay of 1 would return this very sample; Hall's 26
        // ms at 48 kHz reads 1248 samples back.
        const auto preDelay = (r.preDelayMs + lfoSine (p) * preDelayDepth) * samplesPerMs;
        const auto pL = preDelayL.read (preDelay);
        const auto pR = preDelayR.read (preDelay);

        const auto hL = lowPass (highL, pL - lowPass (lowL, pL, lowCoefficient), highCoefficient);
        const auto hR = lowPass (highR, pR - lowPass (lowR, pR, lowCoefficient), highCoefficient);
        const auto inMid = (hL + hR) * 0.5f;
        const auto inSide = (hL - hR) * 0.5f;

        // every active line is read before any is written
        const auto scale = (r.sizeMin + (r.sizeMax - r.sizeMin) * sz) * 1.18f + 0.62f;
        const auto cloudDepth = 2.0f + 7.0f * a;
        auto sum = 0.0f;

        for (int m = 0; m < n; ++m)
        {
            auto d = scale * lineSamples[static_cast<size_t> (m)];

            // Each line's wobble is offset by 0.117 cycles, with a depth from 2 to 9 samples as
            // the amount rises.
            if (cloud)
                d += lfoSine (p + 0.117f * static_cast<float> (m)) * cloudDepth;

            y[static_cast<size_t> (m)] = lowPass (damp[static_cast<size_t> (m)],
                                                  lines[static_cast<size_t> (m)].read (d), dampCoefficient);
            sum += y[static_cast<size_t> (m)];
        }

        // Householder feedback: each line gets its own output minus twice the mean
        const auto fb = std::min (0.045f * a + r.feedbackBase + 0.025f * sz, 0.935f);
        // Subtracting twice the mean applies the Householder matrix I − (2/n)·ones, which is
        // orthogonal, so fb alone sets how fast the tail decays.
        const auto twiceMean = 2.0f * sum / static_cast<float> (n);
        const auto injected = gate * (0.13f + 0.18f * a) * inMid;
        auto sL = 0.0f, sR = 0.0f;

        for (int m = 0; m < n; ++m)
        {
            const auto ym = y[static_cast<size_t> (m)];
            lines[static_cast<size_t> (m)].write (
                saturate (injected + sideInjection[m] * inSide + (ym - twiceMean) * fb));
            sL += leftTapGain[m] * ym;
            sR += rightTapGain[m] * ym;
        }

        const auto mid = (sL + sR) * outputGain * 0.5f;
        const auto side = (sL - sR) * outputGain * 0.5f * r.width;
        auto outL = mid + side;
        auto outR = mid - side;

        if (plate)
        {
            // For small signals the plate gains 0.94 × 1.1 ≈ 1.034, with the curve's softening
            // above that.
            outL = 0.94f * saturate (1.1f * outL);
            outR = 0.94f * saturate (1.1f * outR);
        }
        else if (cloud)
        {
            const auto m2 = (outL + outR) * 0.5f;
            // Cloud widens its side signal by a further 16 %.
            const auto s2 = (outL - outR) * 0.5f * 1.16f;
            outL = m2 + s2;
            outR = m2 - s2;
        }

        mixWet (chunk, i, w, 0.18f, outL, outR, peak);
        p = advancePhase (p, phaseIncrement);
    }

    settings[amount] = sAmount, settings[size] = sSize, settings[wet] = sWet;
    coefficients[lowCut] = cLow, coefficients[highCut] = cHigh, coefficients[damping] = cDamp;
    lowCutL = lowL, lowCutR = lowR, highCutL = highL, highCutR = highR;
    dampStates = damp;
    phase = p, outputPeaks[0] = peak, stageInputPeak = inputPeak;
    // A stage that ran in any chunk of the block stays marked as having run.
    ranThisBlock = ranThisBlock || ran;
}
