// Fuzz target: the plug-in's two readers of what comes from outside, given any bytes: a host state
// (setStateInformation) and a preset file's text (read, turned into a record and applied, as LOAD
// does after reading the file). Every parameter must stay finite, and a state or text refused must
// change nothing.
#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "core/StoredTree.h"
#include "core/XmlLimits.h"
#include "FuzzTarget.h"
#include "MessageMachinery.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

std::vector<float> parameterValues (const VessaneTirelAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
    {
        values.push_back (parameter->getValue());
        require (std::isfinite (values.back()));
    }

    return values;
}

// One processor for the whole run, inside JUCE's message machinery. Both live until the process
// ends and are never destroyed: the fuzzer ends the process at any point, and the order of static
// destruction would tear the machinery down under the processor.
VessaneTirelAudioProcessor& processor()
{
    keepJuceMessageMachineryRunning();
    static auto* p = new VessaneTirelAudioProcessor();
    return *p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();

    const auto before = parameterValues (p);
    const auto sizeInBytes = (int) std::min (size, (size_t) 0x7fffffff);
    p.setStateInformation (data, sizeInBytes);
    const auto afterState = parameterValues (p);
    if (readStateBlock (data, size).element == nullptr)
        require (afterState == before);

    if (size <= (size_t) xmlLimits::maxPresetFileBytes)
        if (const auto xml = readXml (data, size).element)
            if (const auto tree = storedTreeOf (*xml); tree.isValid())
                p.applyPreset (p.presetFromTree (tree));

    parameterValues (p);
    return 0;
}
