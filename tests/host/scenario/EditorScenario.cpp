// A host that shows the bundle's editor and meets it the way a DAW user does, in a process of its
// own so a crash shows as its exit status:
//
//   vessane_editor_scenario save|load
//   vessane_editor_scenario load-files <plain preset file> <preset file> [<refused preset file>]
//   vessane_editor_scenario close-after-view-resize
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
//
// close-after-view-resize: the editor is closed while the host's answer to a resize of the
// plug-in's view window is still queued. The view's X window (embedded in the host's window
// through XEmbed) is made one pixel wider from another X connection, as the plug-in's toolkit or a
// window manager may do; the host's message loop runs once, which reads the server's notice of the
// new size and queues the host's answer as a message; the editor is closed before that message has
// run, and the loop runs on. Memory freed around the close is quarantined (FreedMemoryQuarantine.h),
// so that a message that reaches into the closed window crashes every time, not only when the
// allocator has reused its memory. Exits with 0 only when the host got through every step.
#include "../HostDisplay.h"
#include "../HostParameters.h"
#include "../HostSessionSupport.h"
#include "FreedMemoryQuarantine.h"
#include "OtherXConnection.h"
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

int closeAfterViewResize()
{
    juce::String problem;

    if (! VirtualDisplay::ensure (problem))
        return fail (2, problem);

    useLenientXErrorHandler();

    {
        HostSession session (bundle());

        if (! session.isLoaded())
            return fail (3, session.getError());

        std::optional<EditorWindow> shown;
        shown.emplace (session.getInstance());

        if (shown->getEditor() == nullptr)
            return fail (3, "no editor");

        OtherXConnection other;

        if (! other.isOpen())
            return fail (2, "no second connection to the X server");

        const auto hostWindow = shown->nativeWindow();

        if (hostWindow == 0)
            return fail (3, "the host's window has no X window");

        // The host takes in the events of its window's making, the view's window's arrival among
        // them, and from then on watches the view's window for changes of size. Some of those
        // events may wait in Xlib's buffer, unseen by the message loop, until the nudge.
        runMessageLoopFor (500);
        other.nudge (hostWindow);
        runMessageLoopFor (500);
        std::cout << "editor open" << std::endl;

        // JUCE's XEmbedComponent puts a window of its own between the host's window and the view's
        const auto embedded = other.windowsBelow (hostWindow, 2);

        if (embedded.size() != 1)
            return fail (3, "not one window two levels below the host's window but " + juce::String ((int) embedded.size()));

        const auto view = embedded.front();
        const auto size = other.sizeOf (view);

        if (! size)
            return fail (3, "the view's window has no size");

        other.resize (view, size->first + 1, size->second);
        const auto resized = other.sizeOf (view);

        if (resized != std::pair { size->first + 1, size->second })
            return fail (3, "the view's window was not resized");

        std::cout << "view window resized from another connection to " << resized->first << " x " << resized->second << std::endl;

        // The server's notice of the new size reaches the host's connection meanwhile. One round of
        // the loop reads it and queues the host's answer, which has not run when the editor closes:
        // the round had polled the message queue before the answer was queued.
        juce::Thread::sleep (300);

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return fail (3, "the host's connection had nothing to read");

        std::cout << "host read the notice" << std::endl;

        {
            FreedMemoryQuarantine quarantine;
            shown.reset();
            std::cout << "editor closed" << std::endl;
            runMessageLoopFor (500);
            std::cout << "queued messages ran after the close" << std::endl;
        }
    }

    runMessageLoopFor (300);
    std::cout << "plug-in released" << std::endl;
    return 0;
}

int run (const juce::StringArray& args)
{
    const auto purpose = args[0];

    if (purpose == "load-files" && (args.size() == 3 || args.size() == 4))
        return loadFiles (juce::File (args[1]), juce::File (args[2]), args.size() == 4 ? juce::File (args[3]) : juce::File());

    if (purpose == "close-after-view-resize" && args.size() == 1)
        return closeAfterViewResize();

    if (purpose != "save" && purpose != "load")
        return fail (2, "say save, load, load-files <plain preset file> <preset file> [<refused preset file>], "
                        "or close-after-view-resize");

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
