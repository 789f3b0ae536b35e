#include "editor/PresetFileDialog.h"

namespace
{
class NativePresetFileDialog : public PresetFileDialog
{
public:
    void open (const Request& request, ResultCallback onResult) override
    {
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialLocation, request.filePatterns, true);
        fileChooser = chooser;

        const auto flags = request.purpose == Purpose::save
                               ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // On Linux the chooser runs zenity from the starting folder and leaves the whole process
        // there: the host's working directory must not move because a dialog opened.
        const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

        // the callback holds its own chooser, so the dialog lives until its result has been handled
        chooser->launchAsync (flags, [chooser, onResult = std::move (onResult)] (const juce::FileChooser& finished)
        {
            if (onResult)
                onResult (finished.getResult());
        });

        workingDirectory.setAsCurrentWorkingDirectory();
    }

    void forget() override
    {
        fileChooser.reset();
    }

private:
    std::shared_ptr<juce::FileChooser> fileChooser;
};
} // namespace

std::unique_ptr<PresetFileDialog> makeNativePresetFileDialog()
{
    return std::make_unique<NativePresetFileDialog>();
}
