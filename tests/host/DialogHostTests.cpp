#include "HostDisplay.h"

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

        juce::ChildProcess host;
        ASSERT_TRUE (host.start (juce::StringArray { VESSANE_DIALOG_SCENARIO, purpose }));

        const auto finished = host.waitForProcessToFinish (30000);

        if (! finished)
            host.kill();

        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE (finished) << output;
        EXPECT_EQ (host.getExitCode(), 0u) << output;

        for (const auto* step : { "dialog open", "dialog closed with the editor", "parameters unchanged", "plug-in released", "host shut down" })
            EXPECT_TRUE (output.contains (step)) << step << "\n" << output;
    }
}
