#include "engine/Voice.h"

#include "engine/MemberLanes.h"
#include "engine/VoiceMaths.h"

#include <algorithm>
#include <cmath>

// The voice's filter section: the two filters with their routing and balance, the low focus and
// the air damping, faded in and out by the filters' gates. With both gates closed the tone
// low-pass output passes untouched. A sample runs in two steps: its settings (smoothing, gates,
// cutoffs, coefficients, drive), which do not depend on the signal, then the signal.
//
// The signal runs the four filter channels (filter 1 left and right, filter 2 left and right) as
// four lanes of one state-variable filter step. Filter 2 hears filter 1 (in serial routing), so its
// lanes run one sample behind: each step filters sample n in filter 1 and sample n - 1 in filter 2.
// Each lane takes the steps of the scalar filter stage in the same order.

void Voice::stepFilterSettings (const VoiceSource& source, const SineTable& sine, double sampleRate,
                                FilterSettings& settings) noexcept
{
    const auto s = smoothingCoefficient;
    cutoff1 += (cutoff1Target - cutoff1) * s;
    cutoff2 += (cutoff2Target - cutoff2) * s;
    resonance1 += (resonance1Target - resonance1) * s;
    resonance2 += (resonance2Target - resonance2) * s;
    drive1 += (drive1Target - drive1) * s;
    drive2 += (drive2Target - drive2) * s;
    balance += (balanceTarget - balance) * s;

    filterGate[0] += (filterEnabledTarget[0] - filterGate[0]) * s;
    filterGate[1] += (filterEnabledTarget[1] - filterGate[1]) * s;
    settings.g1 = clamp01 (filterGate[0]);
    settings.g2 = clamp01 (filterGate[1]);
    settings.any = 1.0f - (1.0f - settings.g1) * (1.0f - settings.g2);
    settings.balance = balance;
    settings.open = settings.any > 1.0e-5f;

    if (! settings.open)
    {
        // coefficients the closed filters do not use, kept finite
        for (int c = 0; c < 4; ++c)
        {
            settings.k[c] = settings.a1[c] = settings.a2[c] = settings.a3[c] = 0.0f;
            settings.driveGain[c] = settings.driveNorm[c] = 1.0f;
        }
        return;
    }

    const auto rate = static_cast<float> (sampleRate);
    const auto e4 = std::abs (filterEnvCurve - 0.5f) < 1.0e-6f ? source.filterEnvelope
                                                                : shapeLevel (filterCurveMemory, source.filterEnvelope, filterEnvCurveExponent);
    const auto noteOffset = static_cast<float> (note) - 60.0f;
    const auto vo = (velocity - 0.5f) * filterVelocity * 24.0f;
    const auto ea = clamp01 (std::clamp ((velocity - 0.5f) * filterEnvVelocity * 1.3f + 1.0f, 0.35f, 1.65f) * e4);
    const auto mo = filterMotion != 0.0f ? lookupSine (sine, source.motionPhase * 0.37f + 0.13f) * filterMotion * 8.0f : 0.0f;
    const auto ht = noteOffset * harmonicTracking * 0.2f;
    const auto sp = filterStereo * 7.0f;
    const auto o1 = noteOffset * keyTrack1 + formantShift + ht + ea * envAmount1 * 48.0f + vo + mo;
    const auto o2 = noteOffset * keyTrack2 + formantShift + ht + ea * envAmount2 * 48.0f + vo + mo;

    // The stereo spread opens filter 1 to the right and filter 2 to the left; each cutoff is
    // limited to 20 Hz .. 0.42 * rate.
    const auto k1 = FilterModels::damping (model1, resonance1);
    const auto k2 = FilterModels::damping (model2, resonance2);
    const auto semitones = lanes4 (o1 - sp, o1 + sp, o2 + 0.72f * sp, o2 - 0.72f * sp);
    const auto held = lanes4 (cutoff1, cutoff2, k1, k2);

    if (referenceMaths || ! sameLanes4 (semitones, load4 (filterInputs)) || ! sameLanes4 (held, load4 (filterInputs + 4))
        || rate != filterInputs[8])
    {
        store4 (filterInputs, semitones);
        store4 (filterInputs + 4, held);
        filterInputs[8] = rate;
        const auto cutoffs = lanes4 (cutoff1, cutoff1, cutoff2, cutoff2);
        const auto damping = lanes4 (k1, k1, k2, k2);
        const auto fc = min4 (max4 (exp2Of (semitones / broadcast4 (12.0f)) * cutoffs, broadcast4 (20.0f)),
                              broadcast4 (0.42f * rate));
        const auto g = prewarpedGain4 (fc, sampleRate);
        const auto a1 = broadcast4 (1.0f) / (broadcast4 (1.0f) + g * (g + damping));
        const auto a2 = g * a1;
        store4 (channelCutoff, fc);
        store4 (channelK, damping);
        store4 (channelA1, a1);
        store4 (channelA2, a2);
        store4 (channelA3, g * a2);
    }

    if (referenceMaths)
    {
        store4 (settings.cutoff, load4 (channelCutoff));
        settings.resonance[0] = resonance1, settings.resonance[1] = resonance2;
        settings.drive[0] = drive1, settings.drive[1] = drive2;
    }

    store4 (settings.k, load4 (channelK));
    store4 (settings.a1, load4 (channelA1));
    store4 (settings.a2, load4 (channelA2));
    store4 (settings.a3, load4 (channelA3));

    const float gains[] = { FilterModels::driveGain (model1, drive1), FilterModels::driveGain (model2, drive2) };
    for (int n = 0; n < 2; ++n)
    {
        const auto norm = gains[n] > FilterModels::drivenAbove ? driveNorm (n, gains[n]) : 1.0f;
        settings.driveGain[2 * n] = settings.driveGain[2 * n + 1] = gains[n];
        settings.driveNorm[2 * n] = settings.driveNorm[2 * n + 1] = norm;
    }
}

namespace
{
// What a filter channel's output is made of, per lane (one filter's model, mode and slope):
// y = (low * lowPart + band * bandPart) + high * highPart; the model then colours y as
// (ic2 * ic2Part + (x - ic2) * inputPart) + y * ownPart; slope is a mask of the lanes that run the
// cascade stage. The parts are 0 and 1 and the model's factors, so each lane gives the scalar
// stage's result.
struct FilterShape
{
    Lanes4 lowPart, bandPart, highPart, ic2Part, inputPart, ownPart, slope;
};

FilterShape shapeOf (int32_t model1, int32_t mode1, int32_t slope1, int32_t model2, int32_t mode2, int32_t slope2) noexcept
{
    alignas (16) float parts[7][4];
    const int32_t models[] = { model1, model1, model2, model2 };
    const int32_t modes[] = { mode1, mode1, mode2, mode2 };
    const int32_t slopes[] = { slope1, slope1, slope2, slope2 };

    for (int c = 0; c < 4; ++c)
    {
        const auto mode = std::clamp (modes[c], 0, 3);
        const auto model = std::clamp (models[c], 0, 2);
        parts[0][c] = mode == 0 || mode == 3 ? 1.0f : 0.0f;
        parts[1][c] = mode == 1 ? 1.0f : 0.0f;
        parts[2][c] = mode >= 2 ? 1.0f : 0.0f;
        parts[3][c] = model == 1 ? 0.12f : 0.0f;
        parts[4][c] = model == 2 ? 0.14f : 0.0f;
        parts[5][c] = model == 1 ? 0.88f : (model == 2 ? 0.86f : 1.0f);
        parts[6][c] = slopes[c] != 0 ? 1.0f : 0.0f;
    }

    return { load4 (parts[0]), load4 (parts[1]), load4 (parts[2]), load4 (parts[3]), load4 (parts[4]), load4 (parts[5]),
             greaterThan4 (load4 (parts[6]), broadcast4 (0.0f)) };
}

// The states of the four channels' main and cascade stages.
struct FilterLanes
{
    Lanes4 ic1, ic2, cascadeIc1, cascadeIc2;
};

// One state-variable filter step in each lane (as tickStateVariableFilter).
forcedinline void stepStateVariable (Lanes4 x, Lanes4& ic1, Lanes4& ic2, Lanes4 k, Lanes4 a1, Lanes4 a2, Lanes4 a3,
                                     const FilterShape& shape, Lanes4& y) noexcept
{
    const auto dx = x - ic2;
    const auto band = a1 * ic1 + a2 * dx;
    const auto low = ic2 + a2 * ic1 + a3 * dx;
    ic1 = broadcast4 (2.0f) * band - ic1;
    ic2 = broadcast4 (2.0f) * low - ic2;
    const auto high = x - k * band - low;
    y = (low * shape.lowPart + band * shape.bandPart) + high * shape.highPart;
}
} // namespace

void Voice::applyFilters (const VoiceSource* sources, const FilterSettings* settings, int count, double sampleRate,
                          StereoSample* filtered) noexcept
{
    if (count <= 0)
        return;

    if (referenceMaths)
        return applyFiltersOneByOne (sources, settings, count, sampleRate, filtered);

    const auto shape = shapeOf (model1, mode1, slope1, model2, mode2, slope2);
    const auto gather = [this] (int a, int b, int c, int d, float FilterStageState::* part)
    {
        alignas (16) const float v[] = { filterStates[a].*part, filterStates[b].*part, filterStates[c].*part, filterStates[d].*part };
        return load4 (v);
    };

    // main stages: filter 1 left, right, filter 2 left, right; then their cascade stages
    FilterLanes lanes { gather (0, 1, 4, 5, &FilterStageState::ic1), gather (0, 1, 4, 5, &FilterStageState::ic2),
                        gather (2, 3, 6, 7, &FilterStageState::ic1), gather (2, 3, 6, 7, &FilterStageState::ic2) };
    const auto none = broadcast4 (0.0f);
    const auto all = greaterThan4 (broadcast4 (1.0f), none);

    StereoSample firstOutput {}, secondInput {};  // filter 1's output and filter 2's input of the sample before

    for (int n = 0; n <= count; ++n)
    {
        // filter 1 on sample n, filter 2 on sample n - 1
        const auto& now = settings[std::min (n, count - 1)];
        const auto& before = settings[std::max (n - 1, 0)];
        const auto firstRuns = n < count && now.open && now.g1 > 1.0e-5f;
        const auto secondRuns = n > 0 && before.open && before.g2 > 1.0e-5f;
        const auto runs = halves4 (firstRuns ? all : none, secondRuns ? all : none);

        auto x = lanes4 (n < count ? sources[n].left : 0.0f, n < count ? sources[n].right : 0.0f,
                         secondInput.left, secondInput.right);

        const auto gain = halves4 (load4 (now.driveGain), load4 (before.driveGain));
        const auto norm = halves4 (load4 (now.driveNorm), load4 (before.driveNorm));
        const auto driven = greaterThan4 (gain, broadcast4 (FilterModels::drivenAbove));
        x = select4 (driven, tanhOf (gain * x) / norm, x);

        const auto k = halves4 (load4 (now.k), load4 (before.k));
        const auto a1 = halves4 (load4 (now.a1), load4 (before.a1));
        const auto a2 = halves4 (load4 (now.a2), load4 (before.a2));
        const auto a3 = halves4 (load4 (now.a3), load4 (before.a3));

        auto ic1 = lanes.ic1, ic2 = lanes.ic2;
        Lanes4 y;
        stepStateVariable (x, ic1, ic2, k, a1, a2, a3, shape, y);
        y = (ic2 * shape.ic2Part + (x - ic2) * shape.inputPart) + y * shape.ownPart;

        auto cascadeIc1 = lanes.cascadeIc1, cascadeIc2 = lanes.cascadeIc2;
        Lanes4 cascaded;
        stepStateVariable (y, cascadeIc1, cascadeIc2, k, a1, a2, a3, shape, cascaded);
        y = select4 (shape.slope, cascaded, y);

        // a stage that does not run leaves its states as they are
        const auto cascades = andMask4 (runs, shape.slope);
        lanes.ic1 = select4 (runs, ic1, lanes.ic1);
        lanes.ic2 = select4 (runs, ic2, lanes.ic2);
        lanes.cascadeIc1 = select4 (cascades, cascadeIc1, lanes.cascadeIc1);
        lanes.cascadeIc2 = select4 (cascades, cascadeIc2, lanes.cascadeIc2);

        alignas (16) float out[4];
        store4 (out, y);

        if (n > 0)
            filtered[n - 1] = mixFilters (sources[n - 1], before, firstOutput,
                                          secondRuns ? StereoSample { out[2], out[3] } : secondInput);

        if (n < count)
        {
            // serial routing: filter 2 hears the dry signal faded into filter 1 by its gate
            const StereoSample dry { sources[n].left, sources[n].right };
            firstOutput = firstRuns ? StereoSample { out[0], out[1] } : dry;
            secondInput = dry;
            if (routing == 0)
            {
                secondInput.left = dry.left + (firstOutput.left - dry.left) * now.g1;
                secondInput.right = dry.right + (firstOutput.right - dry.right) * now.g1;
            }
        }
    }

    const auto scatter = [this] (Lanes4 v, int a, int b, int c, int d, float FilterStageState::* part)
    {
        alignas (16) float s[4];
        store4 (s, v);
        filterStates[a].*part = s[0], filterStates[b].*part = s[1], filterStates[c].*part = s[2], filterStates[d].*part = s[3];
    };
    scatter (lanes.ic1, 0, 1, 4, 5, &FilterStageState::ic1);
    scatter (lanes.ic2, 0, 1, 4, 5, &FilterStageState::ic2);
    scatter (lanes.cascadeIc1, 2, 3, 6, 7, &FilterStageState::ic1);
    scatter (lanes.cascadeIc2, 2, 3, 6, 7, &FilterStageState::ic2);
}

// The plain form of applyFilters: each channel of each filter through processFilterStage, one
// sample after the other.
void Voice::applyFiltersOneByOne (const VoiceSource* sources, const FilterSettings* settings, int count, double sampleRate,
                                  StereoSample* filtered) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto& f = settings[n];
        const StereoSample dry { sources[n].left, sources[n].right };

        if (! f.open)
        {
            filtered[n] = dry;
            continue;
        }

        auto y1 = dry;
        if (f.g1 > 1.0e-5f)
        {
            y1.left = processFilterStage (dry.left, filterStates[0], filterStates[2], f.cutoff[0], f.resonance[0], f.drive[0],
                                          model1, mode1, slope1, sampleRate);
            y1.right = processFilterStage (dry.right, filterStates[1], filterStates[3], f.cutoff[1], f.resonance[0], f.drive[0],
                                           model1, mode1, slope1, sampleRate);
        }

        auto x2 = dry;
        if (routing == 0)
        {
            x2.left = dry.left + (y1.left - dry.left) * f.g1;
            x2.right = dry.right + (y1.right - dry.right) * f.g1;
        }

        auto y2 = x2;
        if (f.g2 > 1.0e-5f)
        {
            y2.left = processFilterStage (x2.left, filterStates[4], filterStates[6], f.cutoff[2], f.resonance[1], f.drive[1],
                                          model2, mode2, slope2, sampleRate);
            y2.right = processFilterStage (x2.right, filterStates[5], filterStates[7], f.cutoff[3], f.resonance[1], f.drive[1],
                                           model2, mode2, slope2, sampleRate);
        }

        filtered[n] = mixFilters (sources[n], f, y1, y2);
    }
}

// The two filters' outputs mixed by their gates and the balance, then the low focus and the air
// damping, faded in by the gates' union.
StereoSample Voice::mixFilters (const VoiceSource& source, const FilterSettings& f, StereoSample y1, StereoSample y2) noexcept
{
    const StereoSample dry { source.left, source.right };

    if (! f.open)
        return dry;

    const auto g1 = f.g1, g2 = f.g2, b = f.balance;
    const auto norm = std::max (f.any, 1.0e-5f);
    const auto both = g1 * g2;
    const auto sumLeft = (1.0f - g1) * g2 * y2.left + (1.0f - g2) * g1 * y1.left + both * (y2.left * b + y1.left * (1.0f - b));
    const auto rightBlend = routing == 2 ? y1.right * b + y2.right * (1.0f - b)
                                         : y2.right * b + y1.right * (1.0f - b);
    const auto sumRight = (1.0f - g1) * g2 * y2.right + (1.0f - g2) * g1 * y1.right + both * rightBlend;

    // both channels divided at once
    alignas (16) float mixed[4];
    store4 (mixed, lanes4 (sumLeft, sumRight, 0.0f, 0.0f) / broadcast4 (norm));
    const auto mixLeft = mixed[0], mixRight = mixed[1];

    lowFocusLeft += (mixLeft - lowFocusLeft) * lowFocusCoefficient;
    lowFocusRight += (mixRight - lowFocusRight) * lowFocusCoefficient;
    airLeft += (mixLeft + lowFocusLeft * lowFocus * 0.38f - airLeft) * airCoefficient;
    airRight += (mixRight + lowFocusRight * lowFocus * 0.38f - airRight) * airCoefficient;

    return { dry.left + (airLeft - dry.left) * f.any, dry.right + (airRight - dry.right) * f.any };
}
