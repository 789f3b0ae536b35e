#include "HostDisplay.h"
#include "ScenarioRun.h"

#include "core/XmlLimits.h"
#include "support/ManyNames.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

// A SAVE or LOAD dialog left open while the host closes the editor and releases the plug-in, as a
// DAW does when a track is deleted or a project closed; the parameters the host set stay as they
// were throughout. The host runs in a process of its own
// (tests/host/scenario), so a crash is its exit status, not the end of these tests. On a machine
// without zenity and kdialog the dialog is JUCE's own file browser, a window of the plug-in's
// copy of JUCE.
TEST (BundleDialog, AnOpenDialogClosesWithTheEditorAndTheHostEndsNormally)
{
    juce::String problem;

    if (! HostDisplay::VirtualDisplay::ensure (problem))
        GTEST_SKIP() << problem;

    for (const auto* purpose : { "save", "load" })
    {
        SCOPED_TRACE (purpose);

        runScenario ({ purpose }, { "dialog open", "dialog closed with the editor", "parameters unchanged", "plug-in released", "host shut down" });
    }
}

// LOAD through the bundle, the file chosen in the dialog: a preset file whose attributes include
// "base64:..." ones (which the framework's value tree would decode as blocks of the size their
// text states: 2^64 - 1 bytes for "-1.", ending the host; 300 MB for each "300000000.") loads the
// rest of its fields like a plain file, with the peak memory where the plain file left it; a megabyte
// of new attribute names (each of which the framework would insert into its sorted pool of names)
// is refused, and a note plays afterwards.
TEST (BundleDialog, APresetFileWithBase64AttributesLoadsAsAPlainOneAndOneOfManyNamesIsRefused)
{
    juce::String problem;

    if (! HostDisplay::VirtualDisplay::ensure (problem))
        GTEST_SKIP() << problem;

    ScratchFolder folder;
    ASSERT_TRUE (folder.isValid());

    const auto plain = folder.getChildFile ("plain.vxpreset");
    const auto hostile = folder.getChildFile ("hostile.vxpreset");
    const juce::String start ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VessaneTirelPreset name=\"Chosen\" category=\"User\"");
    ASSERT_TRUE (plain.replaceWithText (start + " mainAir=\"0.2\"/>\n"));
    ASSERT_TRUE (hostile.replaceWithText (start + " mainAir=\"0.7\" base64:x=\"-1.\" base64:y=\"300000000.\" base64:z=\"300000000.AAAA\""
                                          " base64:mainAir=\"300000000.\"/>\n"));
    const auto names = folder.getChildFile ("names.vxpreset");
    const std::string namesStart = (start + " mainAir=\"0.45\">").toStdString(), namesEnd = "</VessaneTirelPreset>";
    const auto namesText = namesStart + manyNames::elements (manyNames::Shape::distinctAttributeNames,
                                                             (size_t) xmlLimits::maxPresetFileBytes - namesStart.size() - namesEnd.size()) + namesEnd;
    ASSERT_TRUE (names.replaceWithData (namesText.data(), namesText.size()));

    runScenario ({ "load-files", plain.getFullPathName(), hostile.getFullPathName(), names.getFullPathName() },
                 { "loaded plain.vxpreset", "loaded hostile.vxpreset", "memory as for a plain file", "refused names.vxpreset",
                   "a note plays", "host shut down" });
}
