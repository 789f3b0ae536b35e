#pragma once

#include "support/Subprocess.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <initializer_list>

// Runs the scenario host (tests/host/scenario/EditorScenario.cpp) with these arguments; it must end
// by itself within a minute with status 0, having printed every one of the steps. A crash is its
// ending, named by its signal.
inline void runScenario (const juce::StringArray& arguments, std::initializer_list<const char*> steps)
{
    subprocess::Options options;
    options.command = { VESSANE_EDITOR_SCENARIO };

    for (const auto& argument : arguments)
        options.command.push_back (argument.toStdString());

    options.deadline = std::chrono::minutes (1);
    const auto run = subprocess::run (options);
    const auto output = run.out + run.err;

    EXPECT_EQ (run.ending, 0) << output;

    for (const auto* step : steps)
        EXPECT_NE (output.find (step), std::string::npos) << step << "\n" << output;
}
