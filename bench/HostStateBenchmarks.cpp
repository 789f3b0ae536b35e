#include "NamedDocuments.h"

#include "host/HostSession.h"
#include "support/XmlBlock.h"

// The command-line host's reader of host-state files (--load-state), on host states of many
// names beside our own plug-in's state: the host's XML is read and checked, then a state that
// passes goes to the plug-in through JUCE's VST3 hosting, as the tool hands it over.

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
} // namespace

// up to 1.9 MB: a host state holds at most 2 MB
BENCHMARK (loadHostState)->Apply ([] (auto* b) { namedDocuments::shapesAndSizes (b, { 1900 }); });
