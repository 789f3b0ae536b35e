// Fuzz target: any bytes as a component state, handed to the built VST3 module through JUCE's VST3
// hosting as a DAW hands over a project's state. The module reads them twice over: the framework's
// wrapper takes its trailer off (its size and private part, as our patch bounds them), then the
// plug-in reads its own block. Besides the sanitizers' checks (the module is built with them too)
// every parameter must stay finite, and a block that the plug-in's reader refuses (as the
// command-line host asks it) must leave every parameter of the plug-in as it was. Then the same
// bytes as a host-state file of the command-line host (--load-state): one it refuses must change
// nothing either.
#include "FuzzTarget.h"
#include "MessageMachinery.h"
#include "core/StateBlock.h"
#include "host/HostSession.h"
#include "support/XmlBlock.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// One session for the whole run, inside JUCE's message machinery; never destroyed, as the fuzzer
// ends the process at any point.
HostSession& session()
{
    keepJuceMessageMachineryRunning();
    static auto* s = new HostSession (juce::File (VESSANE_VST3_BUNDLE));

    if (! s->isLoaded())
        std::abort();

    return *s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& s = session();
    const juce::MemoryBlock componentState (data, size);

    // the plug-in's own parameters, without those the wrapper adds (its Bypass is in the trailer)
    const auto values = [&s]
    {
        std::vector<float> v;

        for (auto* parameter : s.getInstance().getParameters())
        {
            if (! std::isfinite (parameter->getValue()))
                std::abort();

            if (! s.getParameterId (*parameter).containsOnly ("0123456789"))
                v.push_back (parameter->getValue());
        }

        return v;
    };

    const auto before = values();
    s.restoreState (hostStateOf (componentState));
    const auto after = values();
    const auto plugin = HostSession::pluginStateIn (componentState);

    if (readStateBlock (plugin.getData(), plugin.getSize()).element == nullptr && after != before)
        std::abort();

    juce::String refusal;

    if (! s.loadState (componentState, refusal) && values() != after)
        std::abort();

    return 0;
}
