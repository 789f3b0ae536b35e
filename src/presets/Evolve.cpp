#include "core/PluginProcessor.h"
#include "presets/PresetFields.h"

#include <cmath>

namespace
{
// One filter switch in about 8 % of the calls; the only switch EVOLVE touches.
constexpr float filterFlipChance = 0.08f;

void maybeFlipOneFilter (PresetRecord& preset, juce::Random& random)
{
    const auto decision = random.nextFloat();

    if (decision >= filterFlipChance)
        return;

    const auto firstFilter = random.nextBool();

    if (firstFilter)
        preset.filter1Enabled = ! preset.filter1Enabled;
    else
        preset.filter2Enabled = ! preset.filter2Enabled;
}
} // namespace

PresetRecord VessaneTirelAudioProcessor::evolvePreset() const
{
    juce::Random random;
    return evolvePreset (random);
}

// Moves every float of the field table by its own small random amount, in table order (the order
// of the record); one draw a field, each its own statement, so a seed always gives one result.
PresetRecord VessaneTirelAudioProcessor::evolvePreset (juce::Random& random) const
{
    auto preset = capturePreset();
    preset.name = "Evolved Vessane";
    preset.category = "User";

    for (const auto& field : presetFields)
    {
        // the filter switch decision sits between the envelopes and the first filter's cutoff
        if (field.member == &PresetRecord::filter1Cutoff)
            maybeFlipOneFilter (preset, random);

        const auto& rule = field.evolve;

        if (! rule.moves())
            continue;

        const auto r = random.nextFloat();
        const auto step = (r * 2.0f - 1.0f) * rule.width;
        auto& value = preset.*field.member.real;
        const auto moved = rule.scaled ? std::pow (2.0f, step) * value : step + value;
        value = juce::jlimit (rule.low, rule.high, moved);
    }

    return preset;
}
