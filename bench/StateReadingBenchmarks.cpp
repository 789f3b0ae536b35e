#include "NamedDocuments.h"

#include "core/PluginProcessor.h"
#include "core/XmlLimits.h"
#include "support/ScratchFolder.h"
#include "support/XmlBlock.h"

#include <vector>

// The plug-in's readers of documents from outside, on documents of many names: a state the host
// hands back (setStateInformation) and a preset file loaded with LOAD (openPresetFile). Each
// reads its document whole or refuses it; its time should grow with the document's size alone.

namespace
{
// Our own state's and preset file's text: start tag, what is inside, end tag.
struct OwnDocument
{
    std::string start, inside, end;
};

OwnDocument ownState (VessaneTirelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto text = textOfXmlBlock (block.getData(), block.getSize());
    const std::string xml (text->bytes, text->numBytes);
    const auto inside = xml.find ("<PARAM");
    const auto end = xml.rfind ("</");
    return { xml.substr (0, inside), xml.substr (inside, end - inside), xml.substr (end) };
}

// A preset file is one element: inside it go copies of itself, with nothing but its own names.
OwnDocument ownPresetFile (VessaneTirelAudioProcessor& p)
{
    const auto element = p.presetToTree (p.capturePreset()).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    const auto open = element.substr (0, element.size() - 2) + ">";
    return { open, element, "</VessaneTirelPreset>" };
}

size_t bytesOf (const benchmark::State& state) { return (size_t) state.range (1) * 1024; }

void restoreState (benchmark::State& state)
{
    VessaneTirelAudioProcessor p;
    const auto own = ownState (p);
    // the block's text and its 9 bytes of framing
    const auto block = xmlBlock (namedDocuments::document ((int) state.range (0), own.start, own.inside, own.end, bytesOf (state) - 9));

    for (auto _ : state)
    {
        p.currentPresetName = "Before";
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    namedDocuments::report (state, block.getSize(), p.currentPresetName != "Before");
}

void loadPresetFile (benchmark::State& state)
{
    VessaneTirelAudioProcessor p;
    const auto own = ownPresetFile (p);
    const ScratchFolder scratch ("vessane-bench-preset");
    const auto file = scratch.get().getChildFile ("names.vxpreset");
    const auto text = namedDocuments::document ((int) state.range (0), own.start, own.inside, own.end, bytesOf (state));
    file.replaceWithData (text.data(), text.size());
    bool read = false;

    for (auto _ : state)
    {
        read = p.openPresetFile (file);
        p.userPresets.clear();
    }

    namedDocuments::report (state, text.size(), read);
}

// States one after another, each of names no state before held (its first argument: how many
// elements of names of their own, the document element's aside): 1023 (with the document
// element, 1024 distinct names, so that no one state alone has the reader collect the pool),
// 4000 read and 5000 refused. The framework's pool of names keeps what each leaves behind until it
// is garbage-collected, so the last restore and the memory show whether the pool grew with every
// state (timeRestoresOneAfterAnother).
void restoreStatesOfNewNames (benchmark::State& state)
{
    VessaneTirelAudioProcessor p;
    const auto numNames = (int) state.range (0);

    namedDocuments::timeRestoresOneAfterAnother (
        state,
        [numNames] (int index)
        {
            std::string text = "<VessaneTirelParameters>";

            for (int i = 0; i < numNames; ++i)
                text += "<s" + std::to_string (index) + "n" + std::to_string (i) + "/>";

            return xmlBlock (text + "</VessaneTirelParameters>");
        },
        [&p] (const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); });
}
} // namespace

BENCHMARK (restoreStatesOfNewNames)->Arg (1023)->Iterations (2000)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreStatesOfNewNames)->Arg (4000)->Arg (5000)->Iterations (300)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreState)->Apply ([] (auto* b) { namedDocuments::shapesAndSizes (b); });
BENCHMARK (loadPresetFile)->Apply ([] (auto* b) { namedDocuments::shapesAndSizes (b); });
