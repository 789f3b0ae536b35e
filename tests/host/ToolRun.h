#pragma once

#include "support/Subprocess.h"

#include <juce_core/juce_core.h>

// How a run of the built vessane-host ended, and what it wrote to its standard output and error.
struct ToolRun
{
    subprocess::Ending ending;  // EXPECT_EQ (run.ending, 0): a crash equals no exit status
    juce::String out, err;
};

// Runs the built vessane-host with these arguments to its end.
inline ToolRun runTool (const juce::StringArray& arguments)
{
    subprocess::Options options;
    options.command = { VESSANE_HOST_TOOL };

    for (const auto& argument : arguments)
        options.command.push_back (argument.toStdString());

    const auto result = subprocess::run (options);
    return { result.ending, juce::String::fromUTF8 (result.out.data(), (int) result.out.size()),
             juce::String::fromUTF8 (result.err.data(), (int) result.err.size()) };
}
