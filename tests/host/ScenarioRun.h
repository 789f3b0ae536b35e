#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <initializer_list>

// Runs the scenario host (tests/host/scenario/EditorScenario.cpp) with these arguments; it must end
// by itself with status 0, having printed every one of the steps.
inline void runScenario (const juce::StringArray& arguments, std::initializer_list<const char*> steps)
{
    juce::ChildProcess host;
    juce::StringArray command { VESSANE_EDITOR_SCENARIO };
    command.addArray (arguments);
    ASSERT_TRUE (host.start (command));

    const auto finished = host.waitForProcessToFinish (60000);

    if (! finished)
        host.kill();

    const auto output = host.readAllProcessOutput();
    ASSERT_TRUE (finished) << output;
    EXPECT_EQ (host.getExitCode(), 0u) << output;

    for (const auto* step : steps)
        EXPECT_TRUE (output.contains (step)) << step << "\n" << output;
}
