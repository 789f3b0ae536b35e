#include "editor/PresetFileDialog.h"

#include <algorithm>
#include <vector>

namespace
{
class NativePresetFileDialog : public PresetFileDialog
{
public:
    ~NativePresetFileDialog() override { closeAll(); }

    void open (const Request& request, ResultCallback onResult) override
    {
        auto& chooser = *openChoosers.emplace_back (std::make_unique<juce::FileChooser> (request.title, request.initialLocation,
                                                                                         request.filePatterns, true));

        const auto flags = request.purpose == Purpose::save
                               ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // On Linux the chooser runs zenity from the starting folder and leaves the whole process
        // there: the host's working directory must not move because a dialog opened.
        const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

        // The callback lives inside its chooser, and every chooser inside this object: once this
        // object has closed a dialog, nothing of it can call back.
        chooser.launchAsync (flags, [this, onResult = std::move (onResult)] (const juce::FileChooser& finished)
        {
            // the chooser stays alive until its result has been handled, and goes then
            const auto handled = release (finished);

            if (onResult)
                onResult (finished.getResult());
        });

        workingDirectory.setAsCurrentWorkingDirectory();
    }

    void closeAll() override
    {
        // Destroying a chooser takes its dialog away (JUCE's browser leaves its modal state and is
        // deleted, a zenity or kdialog process is killed) and drops its callback unanswered.
        // The list is emptied first, so nothing is closed twice.
        const auto closing = std::move (openChoosers);
        openChoosers.clear();
    }

private:
    std::unique_ptr<juce::FileChooser> release (const juce::FileChooser& finished)
    {
        const auto found = std::find_if (openChoosers.begin(), openChoosers.end(),
                                         [&finished] (const auto& chooser) { return chooser.get() == &finished; });

        if (found == openChoosers.end())
            return {};

        auto chooser = std::move (*found);
        openChoosers.erase (found);
        return chooser;
    }

    std::vector<std::unique_ptr<juce::FileChooser>> openChoosers;
};
} // namespace

std::unique_ptr<PresetFileDialog> makeNativePresetFileDialog()
{
    return std::make_unique<NativePresetFileDialog>();
}
