#pragma once

#include <juce_core/juce_core.h>

// What the built vessane-host did: its exit status and what it wrote to the streams collected.
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the built vessane-host with these arguments and collects the given streams
// (juce::ChildProcess::wantStdOut, wantStdErr or both).
inline ToolRun runTool (const juce::StringArray& arguments, int streams)
{
    juce::StringArray command { VESSANE_HOST_TOOL };
    command.addArray (arguments);
    juce::ChildProcess child;

    if (! child.start (command, streams))
        return {};

    ToolRun run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = static_cast<int> (child.getExitCode());
    return run;
}
