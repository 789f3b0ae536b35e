// A host that meets the SAVE or LOAD dialog the way a DAW user does, in a process of its own so a
// crash shows as its exit status:
//
//   vessane_dialog_scenario save|load
//   vessane_dialog_scenario load-files <plain preset file> <preset file> [<refused preset file>]
//
// save|load: loads the built bundle and sets its parameters, shows its editor and resizes it,
// clicks SAVE (or LOAD) with the mouse, waits for the dialog, then, with the dialog still open,
// closes the editor and releases the plug-in as a DAW does when a track is deleted. Prints each
// step it reached; exits with 0 only when the process got through all of them with every
// parameter as it set them.
//
// load-files: LOADs each file in turn by a click on LOAD, the file chosen in the dialog; each must
// set "mainAir" to the value its "mainAir" field holds, the second must take the process's peak
// memory no higher than the first did (plus a margin), a third, when given, must be refused (once
// the dialog has answered, "mainAir" stays where it was), and a note must play afterwards. The
// dialog is a "zenity" of the scenario's own, first on PATH, that answers with the file to choose:
// JUCE's Linux file chooser runs zenity when it finds one and takes the path it prints.
#include "../HostDisplay.h"
#include "../HostParameters.h"
#include "../HostSessionSupport.h"
#include "host/HostSession.h"
#include "support/PeakMemory.h"
#include "support/ScratchFolder.h"

#include <stdlib.h>

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
using namespace HostDisplay;
using namespace HostParameters;

int fail (int code, const juce::String& message)
{
    std::cout << "failed: " << message << std::endl;
    return code;
}

// Runs the message loop until the window with this title is shown (or not shown), or the time
// is up.
bool waitForWindow (const juce::String& title, bool shown, int milliseconds)
{
    for (auto waited = 0; waited < milliseconds; waited += 200)
    {
        if (isWindowShown (title) == shown)
            return true;

        runMessageLoopFor (200);
    }

    return isWindowShown (title) == shown;
}

// A "zenity" in a folder of its own, first on this process's PATH, that prints the path held in
// `choice` as the chosen file, and adds a line to `answers` each time it does.
bool answerDialogsFrom (const ScratchFolder& folder, const juce::File& choice, const juce::File& answers)
{
    const auto zenity = folder.getChildFile ("zenity");

    if (! zenity.replaceWithText ("#!/bin/sh\ncat '" + choice.getFullPathName() + "'\necho >> '" + answers.getFullPathName() + "'\n",
                                  false, false, "\n")
        || ! zenity.setExecutePermission (true))
        return false;

    const auto* path = getenv ("PATH");
    const auto newPath = folder.get().getFullPathName() + (path != nullptr ? ":" + juce::String (path) : juce::String());
    return setenv ("PATH", newPath.toRawUTF8(), 1) == 0;
}

// The stored value of the field "mainAir" in a preset file (the parameter's range is 0..1, so it
// is also the normalised value the host reads).
double storedMainAir (const juce::File& presetFile)
{
    const auto text = presetFile.loadFileAsString();
    return text.fromFirstOccurrenceOf (" mainAir=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getDoubleValue();
}

int loadFiles (const juce::File& plain, const juce::File& hostile, const juce::File& refused)
{
    // the LOAD button's centre in the editor at its design size
    const juce::Point<int> button (709, 668);

    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        return fail (2, problem);

    ScratchFolder folder ("vessane-dialog");
    const auto choice = folder.getChildFile ("choice");
    const auto answers = folder.getChildFile ("answers");
    const auto numAnswers = [&answers] { return answers.loadFileAsString().length(); };

    if (! folder.isValid() || ! answerDialogsFrom (folder, choice, answers))
        return fail (2, "no folder for the dialog's answers");

    useLenientXErrorHandler();
    HostSession session (bundle());

    if (! session.isLoaded())
        return fail (3, session.getError());

    auto& instance = session.getInstance();
    juce::String reason;
    auto* mainAir = session.findParameter ("mainAir", reason);

    if (mainAir == nullptr)
        return fail (3, reason);

    std::optional<std::size_t> plainGrowth;

    {
        EditorWindow shown (instance);

        if (shown.getEditor() == nullptr)
            return fail (3, "no editor");

        runMessageLoopFor (500);

        for (const auto& file : { plain, hostile })
        {
            const auto expected = storedMainAir (file);

            if (! choice.replaceWithText (file.getFullPathName()))
                return fail (2, "cannot write " + choice.getFullPathName());

            // away from the file's value, so that its arrival shows
            mainAir->setValueNotifyingHost (expected > 0.5 ? 0.1f : 0.9f);
            runMessageLoopFor (300);

            const auto growth = peakMemory::growthDuring ([&]
            {
                if (! clickOnScreen (shown.onScreen (button)))
                    return;

                for (int waited = 0; waited < 8000 && std::abs (mainAir->getValue() - expected) > 1.0e-4; waited += 100)
                    runMessageLoopFor (100);
            });

            if (std::abs (mainAir->getValue() - expected) > 1.0e-4)
                return fail (4, file.getFileName() + " did not load: mainAir is " + juce::String (mainAir->getValue())
                                    + ", not " + juce::String (expected));

            std::cout << "loaded " << file.getFileName() << ": mainAir " << mainAir->getValue() << ", peak memory grew "
                      << (growth ? juce::String ((juce::int64) *growth) : juce::String ("(not measured)")) << " bytes" << std::endl;

            if (! plainGrowth)
                plainGrowth = growth.value_or (0);
            else if (growth && *growth > *plainGrowth + (32u << 20))
                return fail (5, "loading " + file.getFileName() + " took the peak memory " + juce::String ((juce::int64) *growth)
                                    + " bytes higher, a plain file " + juce::String ((juce::int64) *plainGrowth));
        }

        std::cout << "memory as for a plain file" << std::endl;

        if (refused != juce::File())
        {
            if (! choice.replaceWithText (refused.getFullPathName()))
                return fail (2, "cannot write " + choice.getFullPathName());

            const auto before = mainAir->getValue();
            const auto answered = numAnswers();

            if (! clickOnScreen (shown.onScreen (button)))
                return fail (4, "no click on LOAD");

            for (int waited = 0; waited < 8000 && numAnswers() == answered; waited += 100)
                runMessageLoopFor (100);

            if (numAnswers() == answered)
                return fail (4, "the dialog never answered with " + refused.getFileName());

            // the file's reading follows the dialog's answer on the message thread
            runMessageLoopFor (1000);

            if (std::abs (mainAir->getValue() - before) > 1.0e-6)
                return fail (4, refused.getFileName() + " was loaded: mainAir is " + juce::String (mainAir->getValue()));

            std::cout << "refused " << refused.getFileName() << ": mainAir stays " << mainAir->getValue() << std::endl;
        }
    }

    const auto level = levelOfANote (session);

    if (! (std::isfinite (level) && level > 1.0e-4f))
        return fail (6, "no note played after the files were loaded (level " + juce::String (level) + ")");

    std::cout << "a note plays" << std::endl;
    return 0;
}

int run (const juce::StringArray& args)
{
    const auto purpose = args[0];

    if (purpose == "load-files" && (args.size() == 3 || args.size() == 4))
        return loadFiles (juce::File (args[1]), juce::File (args[2]), args.size() == 4 ? juce::File (args[3]) : juce::File());

    if (purpose != "save" && purpose != "load")
        return fail (2, "say save, load, or load-files <plain preset file> <preset file> [<refused preset file>]");

    const auto isSave = purpose == "save";
    const juce::String title (isSave ? "Save Vessane Tirel preset" : "Load Vessane Tirel preset");

    // the SAVE and LOAD buttons' centres in the editor at its design size
    const juce::Point<int> button (isSave ? 653 : 709, 668);

    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        return fail (2, problem);

    useLenientXErrorHandler();
    int result = 0;

    {
        HostSession session (juce::File (VESSANE_VST3_BUNDLE));

        if (! session.isLoaded())
            return fail (3, session.getError());

        auto& instance = session.getInstance();
        setDistinctiveValues (instance, 11);
        runMessageLoopFor (300);
        const auto before = readParameters (instance);

        {
            EditorWindow shown (instance);

            if (shown.getEditor() == nullptr)
                return fail (3, "no editor");

            runMessageLoopFor (500);
            shown.resize (1770, 1080);
            runMessageLoopFor (300);
            shown.resize (1180, 720);
            runMessageLoopFor (500);

            if (! clickOnScreen (shown.onScreen (button)))
                return fail (3, "the mouse could not be clicked (no XTEST)");

            if (! waitForWindow (title, true, 8000))
                return fail (3, "no dialog \"" + title + "\" appeared");

            std::cout << "dialog open" << std::endl;
        }

        std::cout << "editor closed" << std::endl;

        // the plug-in is released all the same, as a DAW would
        if (waitForWindow (title, false, 2000))
            std::cout << "dialog closed with the editor" << std::endl;
        else
            result = fail (4, "the dialog stayed open after the editor closed");

        const auto changed = changedParameters (instance, before);

        if (changed.isEmpty())
            std::cout << "parameters unchanged" << std::endl;
        else
            result = fail (5, "parameters changed:\n" + changed.joinIntoString ("\n"));
    }

    runMessageLoopFor (300);
    std::cout << "plug-in released" << std::endl;
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        result = run (args);
    }

    if (result == 0)
        std::cout << "host shut down" << std::endl;

    return result;
}
