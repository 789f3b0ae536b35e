#pragma once

#include "support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

// Copies of the bundle and of the command-line host that this build produced, in a scratch folder
// of their own that every user may enter and read (the bundle's in a folder of its own there), and
// the paths of the copied module: for the
// tests that change a bundle, or write beside one, without touching the build's, and for the runs
// of the tool as another user, who may not be able to reach the build's own (a checkout in root's
// home is closed to everyone else).
struct BundleCopy
{
    explicit BundleCopy (const char* prefix) : scratch (prefix)
    {
        namespace fs = std::filesystem;
        const fs::path built (VESSANE_VST3_BUNDLE);
        const fs::path top (scratch.get().getFullPathName().toStdString());
        const auto copy = top / "bundle" / built.filename();
        const auto toolCopy = top / fs::path (VESSANE_HOST_TOOL).filename();
        const auto machines = juce::File (VESSANE_VST3_BUNDLE).getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false);
        std::error_code error;

        if (! scratch.isValid() || machines.size() != 1 || chmod (top.c_str(), 0755) != 0 || mkdir (copy.parent_path().c_str(), 0755) != 0)
            return;

        fs::copy (built, copy, fs::copy_options::recursive, error);

        if (! error)
            fs::copy_file (VESSANE_HOST_TOOL, toolCopy, error);

        // readable by all, whatever the umask the build was made with
        for (auto entry = fs::recursive_directory_iterator (copy, error); ! error && entry != fs::recursive_directory_iterator();
             entry.increment (error))
            fs::permissions (entry->path(), entry->is_directory() ? fs::perms (0755) : fs::perms (0644), error);

        if (error || chmod (copy.parent_path().c_str(), 0755) != 0 || chmod (copy.c_str(), 0755) != 0 || chmod (toolCopy.c_str(), 0755) != 0)
            return;

        folder = copy.parent_path().string();
        bundle = copy.string();
        tool = toolCopy.string();
        machine = machines.getFirst().getFileName().toStdString();
        moduleName = built.stem().string() + ".so";
        machineFolder = bundle + "/Contents/" + machine;
        module = machineFolder + "/" + moduleName;
    }

    bool isValid() const { return ! module.empty(); }

    ScratchFolder scratch;
    std::string folder;                // the folder of the bundle's copy, which holds nothing else
    std::string bundle, tool;          // the copies (the tool's beside that folder)
    std::string machine, moduleName;   // "<machine>-linux" and "<name>.so"
    std::string machineFolder, module; // <bundle>/Contents/<machine>-linux and the module in it
};
