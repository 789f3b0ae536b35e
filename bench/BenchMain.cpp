#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The processor lives inside JUCE's message machinery (its parameter tree runs a timer), as in a
// host: the benchmarks run on what JUCE takes as the message thread, like the tests.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
