#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>

#include <string>

// A folder of one test's own below the temporary folder, removed with everything in it when this
// goes. Tests run as parallel processes: the folder is made atomically under a unique name
// (mkdtemp), so no two tests ever meet in it, and only the test that made it removes it.
class ScratchFolder
{
public:
    explicit ScratchFolder (const char* prefix = "vessane-test")
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (juce::String (prefix) + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~ScratchFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    // The folder, or juce::File() when it could not be made.
    const juce::File& get() const { return folder; }
    bool isValid() const { return folder != juce::File(); }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};
