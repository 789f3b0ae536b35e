// A host that meets the SAVE or LOAD dialog the way a DAW user does, in a process of its own so a
// crash shows as its exit status:
//
//   vessane_dialog_scenario save|load
//
// Loads the built bundle and sets its parameters, shows its editor and resizes it, clicks SAVE
// (or LOAD) with the mouse, waits for the dialog, then, with the dialog still open, closes the
// editor and releases the plug-in as a DAW does when a track is deleted. Prints each step it
// reached; exits with 0 only when the process got through all of them with every parameter as it
// set them.
#include "../HostDisplay.h"
#include "../HostParameters.h"
#include "host/HostSession.h"

#include <iostream>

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

int run (const juce::String& purpose)
{
    if (purpose != "save" && purpose != "load")
        return fail (2, "say save or load");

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
        result = run (argc > 1 ? juce::String (argv[1]) : juce::String());
    }

    if (result == 0)
        std::cout << "host shut down" << std::endl;

    return result;
}
