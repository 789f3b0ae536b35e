#include "NamedDocuments.h"

#include "host/HostSession.h"
#include "host/HostSessionSupport.h"
#include "support/XmlBlock.h"

#include <vector>

// The command-line host's reader of host-state files (--load-state), on host states of many
// names beside our own plug-in's state: the host's XML is read and checked, then a state that
// passes goes to the plug-in through JUCE's VST3 hosting, as the tool hands it over. And states
// restored through the built bundle one after another, each with the wrapper's trailer full of
// names none before held.

namespace
{
void loadHostState (benchmark::State& state)
{
    HostSession session (juce::File (VESSANE_VST3_BUNDLE));

    if (! session.isLoaded())
    {
        state.SkipWithError (session.getError().toRawUTF8());
        return;
    }

    // our own host state, which grows by its component's state again and again; the other shapes
    // follow its last element
    const auto own = session.saveState();
    const auto text = textOfXmlBlock (own.getData(), own.getSize());
    const std::string xml (text->bytes, text->numBytes);
    const auto component = xml.find ("<IComponent");
    const auto componentEnd = xml.find ("</IComponent>") + std::string ("</IComponent>").size();
    const auto end = xml.rfind ("</");

    // the text and its 9 bytes of framing
    const auto hostState = xmlBlock (namedDocuments::document ((int) state.range (0), xml.substr (0, end),
                                                               xml.substr (component, componentEnd - component), xml.substr (end),
                                                               (size_t) state.range (1) * 1024 - 9));

    bool read = false;
    juce::String refusal;

    for (auto _ : state)
        read = session.loadState (hostState, refusal);

    namedDocuments::report (state, hostState.getSize(), read);
}

// Component states restored one after another through JUCE's VST3 hosting, as a host restores a
// project: the plug-in's own state, then the wrapper's trailer, whose private part holds as many
// void properties as the first argument says, of names no trailer before held
// (trailer::privateTreeOfNames; 800 is about as many as fit in the 4096 bytes the wrapper reads).
// The wrapper reads the trailer before the plug-in sees the state; whatever of its names enters
// the framework's pool of names stays there until the pool is garbage-collected (timeRestoresOneAfterAnother).
void restoreTrailersOfNewNames (benchmark::State& state)
{
    HostSession session (juce::File (VESSANE_VST3_BUNDLE));

    if (! session.isLoaded())
    {
        state.SkipWithError (session.getError().toRawUTF8());
        return;
    }

    const auto block = HostSession::pluginStateIn (componentStateOf (session));
    const auto numNames = (int) state.range (0);

    namedDocuments::timeRestoresOneAfterAnother (
        state,
        [&] (int index) { return hostStateOf (trailer::withTrailer (block, trailer::privateTreeOfNames (index * numNames, numNames))); },
        [&] (const juce::MemoryBlock& hostState) { session.restoreState (hostState); });
}
} // namespace

// up to 1.9 MB: a host state holds at most 2 MB
BENCHMARK (loadHostState)->Apply ([] (auto* b) { namedDocuments::shapesAndSizes (b, { 1900 }); });
BENCHMARK (restoreTrailersOfNewNames)->Arg (800)->Iterations (2000)->Unit (benchmark::kMillisecond);
