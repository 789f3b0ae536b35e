// vessane-host: loads the Vessane Tirel VST3 bundle through JUCE's VST3 hosting and drives it.
// What it does and how to call it is the usage text below; README.md shows the same text.

#include "host/HostSession.h"
#include "host/MidiFileReader.h"
#include "host/OutputFile.h"

#include "core/StoredNumber.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
constexpr const char* usage = R"(usage: vessane-host [options]

  --plugin <bundle>      the VST3 bundle to load (default: the bundle of this build)
  --load-state <file>    restore a state written by --save-state
  --set <id>=<value>     set a parameter, by its ID or its display name, to a
                         normalised value in 0..1 (may be given more than once)
  --describe             print name, vendor, version, category and buses
  --params               print every parameter, tab-separated: index, ID, name,
                         default value and text, current value and text
  --render <out.wav>     render MIDI through the plug-in to a 24-bit WAV file
  --midi <in.mid>        the MIDI file to render (default: a built-in phrase)
  --tail <seconds>       time rendered after the last MIDI event (default: 3)
  --save-state <file>    write the state a host would store
  -h, --help             print this text

The steps run in this order: load state, set parameters, describe, list
parameters, render, save state.
)";

int fail (const juce::String& message)
{
    std::cerr << "vessane-host: " << message << std::endl;
    return 1;
}

int failWithUsage (const juce::String& message)
{
    std::cerr << "vessane-host: " << message << "\n\n" << usage;
    return 2;
}

struct Setting
{
    juce::String idOrName;
    float value;
};

// "<id>=<value>"; a display name may hold "=" itself, so the value is what follows the last one.
// The value is read once, as the plug-in reads numbers from outside, and must be in 0..1.
std::optional<Setting> parseSetting (const juce::String& text, juce::String& problem)
{
    const auto valueText = text.fromLastOccurrenceOf ("=", false, false).trim();
    const auto number = storedNumber (valueText);

    if (! text.containsChar ('=') || ! number)
    {
        problem = "expected <id>=<value>";
        return std::nullopt;
    }

    if (! (*number >= 0.0 && *number <= 1.0))
    {
        problem = valueText + " is not a normalised value (0..1)";
        return std::nullopt;
    }

    return Setting { text.upToLastOccurrenceOf ("=", false, false), static_cast<float> (*number) };
}

// The seconds of --tail: a number from 0 up to the longest render.
std::optional<double> parseTail (const juce::String& text)
{
    const auto seconds = storedNumber (text);

    if (! seconds || *seconds < 0.0 || *seconds > HostSession::maxRenderSeconds)
        return std::nullopt;

    return *seconds;
}

int run (const juce::StringArray& args)
{
    juce::File bundle (VESSANE_VST3_BUNDLE);
    juce::File loadState, saveState, renderTo, midiFile;
    juce::String saveStateText, renderToText;  // as given: the framework's paths drop a "/" at the end
    juce::StringArray settingTexts;
    std::optional<juce::String> tailText;
    bool describe = false, params = false;
    double tail = 3.0;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
        {
            std::cout << usage;
            return 0;
        }

        bool missingValue = false;
        auto next = [&]() -> juce::String
        {
            missingValue = i + 1 >= args.size();
            return missingValue ? juce::String() : args[++i];
        };
        auto nextFile = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        if (a == "--plugin") bundle = nextFile();
        else if (a == "--load-state") loadState = nextFile();
        else if (a == "--save-state") saveStateText = next();
        else if (a == "--render") renderToText = next();
        else if (a == "--midi") midiFile = nextFile();
        else if (a == "--tail") tailText = next();
        else if (a == "--set") settingTexts.add (next());
        else if (a == "--describe") describe = true;
        else if (a == "--params") params = true;
        else return failWithUsage ("unknown argument " + a);

        if (missingValue)
            return failWithUsage (a + " needs a value");
    }

    if (tailText)
    {
        const auto seconds = parseTail (*tailText);

        if (! seconds)
            return failWithUsage ("--tail " + *tailText + ": expected seconds from 0 to "
                                  + juce::String (HostSession::maxRenderSeconds));

        tail = *seconds;
    }

    std::vector<Setting> settings;

    for (const auto& text : settingTexts)
    {
        juce::String problem;
        const auto setting = parseSetting (text, problem);

        if (! setting)
            return failWithUsage ("--set " + text + ": " + problem);

        settings.push_back (*setting);
    }

    // a path that is not written is refused before anything is loaded or rendered: one that cannot
    // be written, and one that would replace what the tool reads or writes besides
    for (auto [text, file] : { std::pair { &renderToText, &renderTo }, std::pair { &saveStateText, &saveState } })
        if (text->isNotEmpty())
            if (const auto refusal = OutputFile::refusalOf (*text, *file); refusal.isNotEmpty())
                return fail (refusal);

    const auto sameFile = [] (const juce::File& a, const juce::File& b)
    {
        return a != juce::File() && b != juce::File() && OutputFile::nameTheSameFile (a, b);
    };

    // a state may be updated in place (--load-state s.bin --save-state s.bin); nothing else is
    // written over what the tool reads
    const struct
    {
        const juce::File& output;
        const juce::File& input;
        const char* why;
    } clashes[] = {
        { renderTo, midiFile, "it is the MIDI file that --midi reads" },
        { saveState, midiFile, "it is the MIDI file that --midi reads" },
        { renderTo, loadState, "it is the state that --load-state reads" },
        { saveState, renderTo, "--render writes that file too" },
    };

    for (const auto& clash : clashes)
        if (sameFile (clash.output, clash.input))
            return fail ("cannot write " + clash.output.getFullPathName() + ": " + clash.why);

    HostSession session (bundle);

    if (! session.isLoaded())
        return fail ("cannot load " + bundle.getFullPathName() + ": " + session.getError());

    if (loadState != juce::File())
    {
        juce::String error;

        if (! session.loadStateFile (loadState, error))
            return fail (error);
    }

    for (const auto& s : settings)
    {
        const auto result = session.setParameter (s.idOrName, s.value);

        if (result.failed())
            return fail ("--set " + s.idOrName + ": " + result.getErrorMessage());
    }

    if (describe)
        std::cout << session.describe();

    if (params)
        std::cout << session.listParameters();

    if (renderTo != juce::File())
    {
        auto performance = MidiPerformance::of (HostSession::demoPhrase());

        if (midiFile != juce::File())
        {
            auto read = readMidiFile (midiFile);

            if (! read.performance)
                return fail ("cannot read MIDI file " + midiFile.getFullPathName() + ": " + read.error);

            performance = std::move (*read.performance);
        }

        if (! HostSession::isRenderable (performance, tail))
            return fail ("--render: the MIDI and the tail last longer than the "
                         + juce::String (HostSession::maxRenderSeconds) + " seconds a render may last");

        juce::String error;
        const auto rendered = session.renderToWav (performance, tail, renderTo, error);

        if (! rendered)
            return fail (error);

        std::cout << "rendered " << (double) rendered->numSamples / session.getSampleRate() << " s, peak "
                  << juce::Decibels::gainToDecibels (rendered->peak) << " dBFS, to " << renderTo.getFullPathName()
                  << std::endl;

        // every message is played before the render ends: those of a sample that held more than a
        // block carries, late
        if (const auto& late = session.getMidiDelays(); late.numMessages > 0)
            std::cerr << "vessane-host: " << late.numMessages << " MIDI events went to the plug-in late, by up to "
                      << late.maxSamples << (late.maxSamples == 1 ? " sample (" : " samples (")
                      << juce::String (1000.0 * (double) late.maxSamples / session.getSampleRate(), 3)
                      << " ms): more than " << MidiBlockScheduler::maxEventsPerBlock
                      << " fell on one sample, and JUCE's VST3 hosting hands a plug-in at most that many a block"
                      << std::endl;

        if (const auto left = session.getMidiLeftOver(); left > 0)
            std::cerr << "vessane-host: " << left << " MIDI events fell at the render's end or after it and were not played"
                      << " (a longer --tail plays them)" << std::endl;
    }

    if (saveState != juce::File())
    {
        const auto state = session.saveState();
        juce::String error;

        if (! OutputFile::write (saveState, state.getData(), state.getSize(), error))
            return fail (error);
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // before any thread starts: an interrupted write leaves no new file behind, and a write past a
    // limit on file sizes fails, and is reported, instead of ending the tool
    OutputFile::removeNewFilesOnSignals();
    std::signal (SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
