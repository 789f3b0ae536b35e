#pragma once

#include "support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <string>

// A copy of the bundle this build produced, in a scratch folder of its own, and the paths of its
// module: for the tests that change a bundle, or write beside one, without touching the build's.
struct BundleCopy
{
    explicit BundleCopy (const char* prefix) : scratch (prefix)
    {
        const juce::File built (VESSANE_VST3_BUNDLE);
        const auto copy = scratch.getChildFile (built.getFileName());
        const auto machines = built.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false);

        if (! scratch.isValid() || machines.size() != 1 || ! built.copyDirectoryTo (copy))
            return;

        folder = scratch.get().getFullPathName().toStdString();
        bundle = copy.getFullPathName().toStdString();
        machine = machines.getFirst().getFileName().toStdString();
        moduleName = built.getFileNameWithoutExtension().toStdString() + ".so";
        machineFolder = bundle + "/Contents/" + machine;
        module = machineFolder + "/" + moduleName;
    }

    bool isValid() const { return ! module.empty(); }

    ScratchFolder scratch;
    std::string folder;                // the scratch folder
    std::string bundle;                // the copy, in it
    std::string machine, moduleName;   // "<machine>-linux" and "<name>.so"
    std::string machineFolder, module; // <bundle>/Contents/<machine>-linux and the module in it
};
