#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How the editor asks the user for a preset file. The editor only opens a dialog and handles the
// file it gets back; the platform's native chooser is one implementation, a test answers with a
// file of its own.
class PresetFileDialog
{
public:
    enum class Purpose
    {
        save,
        load
    };

    struct Request
    {
        Purpose purpose = Purpose::load;
        juce::String title;
        juce::File initialLocation;
        juce::String filePatterns;
    };

    // Runs on the message thread with the chosen file, or with File() when the user cancelled.
    using ResultCallback = std::function<void (const juce::File&)>;

    virtual ~PresetFileDialog() = default;

    // Opens a dialog and returns at once. Each dialog stays alive until its result has been
    // handled and then goes by itself; a dialog that is open already stays open and its result
    // still arrives.
    virtual void open (const Request& request, ResultCallback onResult) = 0;

    // Takes every dialog still open off the screen; their results never arrive. The editor calls
    // it as it closes, so no dialog outlives the window that opened it.
    virtual void closeAll() = 0;
};

// The platform's own file dialog (JUCE's asynchronous chooser: zenity or kdialog on Linux when one
// is installed, JUCE's own file browser otherwise).
std::unique_ptr<PresetFileDialog> makeNativePresetFileDialog();
