// vessane-host: loads the Vessane Tirel VST3 bundle through JUCE's VST3 hosting and drives it.
// What it does and how to call it is the usage text below; README.md shows the same text.

#include "host/HostSession.h"
#include "host/MidiFileReader.h"
#include "host/OutputFile.h"
#include "host/SystemPath.h"

#include "core/StoredNumber.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether the tool was started with its standard output closed (main holds the number with
// /dev/null, so that no file the tool or the framework opens takes it).
bool standardOutputClosed = false;

// Writes all of `text` to a standard stream: 0, or the errno of the write that failed. A write to a
// pipe whose reader has gone ends the tool as SIGPIPE does, the new files not yet in place removed
// first (the signal is blocked, and meets the writing thread alone: the thread that waits for
// signals never sees it), unless the tool was started to ignore SIGPIPE: the write then fails.
int say (int fd, const std::string& text)
{
    if (fd == STDOUT_FILENO && standardOutputClosed)
        return EBADF;

    for (size_t done = 0; done < text.size();)
    {
        const auto written = ::write (fd, text.data() + done, text.size() - done);

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0 && errno == EPIPE && OutputFile::removesNewFilesOn (SIGPIPE))
            OutputFile::endAsSignal (SIGPIPE);

        if (written < 0)
            return errno;

        if (written == 0)
            return EIO;

        done += (size_t) written;
    }

    return 0;
}

int fail (const std::string& message)
{
    say (STDERR_FILENO, "vessane-host: " + message + "\n");
    return 1;
}

// Prints to the standard output: empty, or why what was asked for did not reach the user (a full
// disk).
std::string print (const std::string& text)
{
    const auto error = say (STDOUT_FILENO, text);
    return error == 0 ? std::string() : "cannot write to the standard output: " + systemPath::systemReason (error);
}

int failWithUsage (const std::string& message)
{
    say (STDERR_FILENO, "vessane-host: " + message + "\n\n" + usage);
    return 2;
}

struct Setting
{
    std::string given;  // the argument, for messages
    juce::String idOrName;
    float value;
};

// "<id>=<value>"; a display name may hold "=" itself, so the value is what follows the last one.
// The value is read once, as the plug-in reads numbers from outside, and must be in 0..1.
std::optional<Setting> parseSetting (const juce::String& text, juce::String& problem)
{
    const auto valueText = text.fromLastOccurrenceOf ("=", false, false).trim();
    const auto number = storedNumber (valueText);

    if (! text.containsChar ('='))
    {
        problem = "expected <id>=<value>";
        return std::nullopt;
    }

    if (! number)
    {
        problem = valueText + " is not a finite decimal number";
        return std::nullopt;
    }

    if (! (*number >= 0.0 && *number <= 1.0))
    {
        problem = valueText + " is not a normalised value (0..1)";
        return std::nullopt;
    }

    return Setting { text.toStdString(), text.upToLastOccurrenceOf ("=", false, false), static_cast<float> (*number) };
}

// The seconds of --tail: a number from 0 up to the longest render.
std::optional<double> parseTail (const juce::String& text)
{
    const auto seconds = storedNumber (text);

    if (! seconds || *seconds < 0.0 || *seconds > HostSession::maxRenderSeconds)
        return std::nullopt;

    return *seconds;
}

// A path on the command line, by the option that gave it.
struct GivenPath
{
    const char* option;
    std::optional<std::string> path;  // the bytes given, handed to the system as they are
};

int run (const std::vector<std::string>& args)
{
    GivenPath plugin { "--plugin", {} }, loadState { "--load-state", {} }, midiFile { "--midi", {} },
              renderTo { "--render", {} }, saveState { "--save-state", {} };
    std::vector<std::string> settingTexts;
    std::optional<std::string> tailText;
    bool describe = false, params = false;
    double tail = 3.0;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
        {
            const auto problem = print (usage);
            return problem.empty() ? 0 : fail (problem);
        }

        GivenPath* path = a == "--plugin" ? &plugin
                        : a == "--load-state" ? &loadState
                        : a == "--midi" ? &midiFile
                        : a == "--render" ? &renderTo
                        : a == "--save-state" ? &saveState
                        : nullptr;

        const auto takesValue = path != nullptr || a == "--tail" || a == "--set";

        if (! takesValue && a != "--describe" && a != "--params")
            return failWithUsage ("unknown argument " + a);

        if (takesValue && i + 1 >= args.size())
            return failWithUsage (a + " needs a value");

        // an option of one value given twice would have one of the two go unheeded
        if ((path != nullptr && path->path) || (a == "--tail" && tailText))
            return failWithUsage (a + " is given more than once");

        if (path != nullptr) path->path = args[++i];
        else if (a == "--tail") tailText = args[++i];
        else if (a == "--set") settingTexts.push_back (args[++i]);
        else if (a == "--describe") describe = true;
        else params = true;
    }

    // what is to be printed could not be: refused before anything is done
    if (standardOutputClosed && (describe || params || renderTo.path))
        return fail ("cannot write to the standard output: " + systemPath::systemReason (EBADF));

    // an empty path names nothing: the system would refuse it, and the framework would take it for
    // the working folder
    for (const auto* given : { &plugin, &loadState, &midiFile, &renderTo, &saveState })
        if (given->path && given->path->empty())
            return fail (std::string (given->option) + " \"\": an empty path names no file");

    if (tailText)
    {
        const auto seconds = parseTail (juce::String::fromUTF8 (tailText->data(), (int) tailText->size()));

        if (! seconds)
            return failWithUsage ("--tail " + *tailText + ": expected seconds from 0 to "
                                  + std::to_string ((int) HostSession::maxRenderSeconds));

        tail = *seconds;
    }

    std::vector<Setting> settings;

    for (const auto& text : settingTexts)
    {
        juce::String problem;
        const auto setting = parseSetting (juce::String::fromUTF8 (text.data(), (int) text.size()), problem);

        if (! setting)
            return failWithUsage ("--set " + text + ": " + problem.toStdString());

        settings.push_back (*setting);
    }

    // Everything a path names is settled before anything is loaded or rendered: where each output
    // goes (or why it cannot), the bundle, and the bytes of each input.
    std::unique_ptr<OutputPlace> renderPlace, savePlace;

    for (auto [given, place] : { std::pair { &renderTo, &renderPlace }, std::pair { &saveState, &savePlace } })
    {
        if (! given->path)
            continue;

        std::string refusal;
        *place = OutputPlace::check (*given->path, refusal);

        if (*place == nullptr)
            return fail (refusal);
    }

    const auto bundlePath = plugin.path.value_or (VESSANE_VST3_BUNDLE);
    std::string bundleRefusal;
    const auto bundle = systemPath::resolvedForFramework (bundlePath, bundleRefusal);

    if (! bundle)
        return fail ("cannot load " + systemPath::shown (bundlePath) + ": " + bundleRefusal);

    // JUCE's VST3 hosting looks only at a bundle whose name ends in ".vst3": anything else (a
    // home folder given by mistake) is refused before its files are walked below
    if (! bundle->hasFileExtension (".vst3"))
        return fail ("cannot load " + bundlePath + ": no VST3 plug-in found in " + bundle->getFullPathName().toStdString()
                     + " (a VST3 bundle's name ends in .vst3)");

    std::optional<systemPath::ReadFile> stateFile, midiBytes;

    if (loadState.path)
    {
        stateFile = systemPath::readRegularFile (*loadState.path, HostSession::maxStateFileBytes, "a host state of this plug-in");

        if (! stateFile->bytes)
            return fail ("cannot read " + *loadState.path + ": " + stateFile->refusal);
    }

    if (midiFile.path)
    {
        midiBytes = systemPath::readRegularFile (*midiFile.path, maxMidiFileBytes, "a MIDI file");

        if (! midiBytes->bytes)
            return fail ("cannot read MIDI file " + *midiFile.path + ": " + midiBytes->refusal);
    }

    // A state may be updated in place (--load-state s.bin --save-state s.bin); nothing else is
    // written over what the tool reads: the inputs, the other output, and the plug-in it loads.
    const auto bundleContents = renderPlace || savePlace ? systemPath::contentsOf (bundle->getFullPathName().toStdString())
                                                         : systemPath::Contents();
    const auto bundleFile = "it is a file of the plug-in bundle that the tool loads, " + bundlePath;
    const auto bundleFolder = "it would be made in a folder of the plug-in bundle that the tool loads, " + bundlePath;

    if (! bundleContents.complete)
        return fail ((renderPlace ? renderPlace : savePlace)->refusal ("the plug-in bundle that the tool loads, " + bundlePath
                     + ", holds more than " + std::to_string (systemPath::Contents::maxEntries)
                     + " files and folders (through its links), too many to make sure that this is none of them"));

    // what the tool prints goes to the file the standard output is, where that is a file: an output
    // renamed over it would take the printed text with the old file
    struct stat printedTo {};
    const auto printsToAFile = (describe || params || renderPlace) && fstat (STDOUT_FILENO, &printedTo) == 0 && S_ISREG (printedTo.st_mode);
    const auto standardOutput = "it is the file that the standard output goes to, where the tool prints";

    const struct
    {
        const OutputPlace* output;
        bool clashes;
        std::string why;
    } clashes[] = {
        { renderPlace.get(), midiBytes && renderPlace && renderPlace->isFile (midiBytes->identity), "it is the MIDI file that --midi reads" },
        { savePlace.get(), midiBytes && savePlace && savePlace->isFile (midiBytes->identity), "it is the MIDI file that --midi reads" },
        { renderPlace.get(), stateFile && renderPlace && renderPlace->isFile (stateFile->identity), "it is the state that --load-state reads" },
        { savePlace.get(), renderPlace && savePlace && savePlace->isSameFileAs (*renderPlace), "--render writes that file too" },
        { renderPlace.get(), printsToAFile && renderPlace && renderPlace->isFile (systemPath::identityOf (printedTo)), standardOutput },
        { savePlace.get(), printsToAFile && savePlace && savePlace->isFile (systemPath::identityOf (printedTo)), standardOutput },
        { renderPlace.get(), renderPlace && renderPlace->isFileOf (bundleContents), bundleFile },
        { savePlace.get(), savePlace && savePlace->isFileOf (bundleContents), bundleFile },
        { renderPlace.get(), renderPlace && renderPlace->wouldBeMadeIn (bundleContents), bundleFolder },
        { savePlace.get(), savePlace && savePlace->wouldBeMadeIn (bundleContents), bundleFolder },
    };

    for (const auto& clash : clashes)
        if (clash.clashes)
            return fail (clash.output->refusal (clash.why));

    // what the inputs hold, read before the plug-in is loaded too
    std::optional<juce::MemoryBlock> hostState;

    if (stateFile)
    {
        juce::String refusal;
        hostState = HostSession::checkedHostState (*stateFile->bytes, refusal);

        if (! hostState)
            return fail (*loadState.path + ": " + refusal.toStdString());
    }

    auto performance = MidiPerformance::of (HostSession::demoPhrase());

    if (midiBytes && renderPlace)
    {
        auto read = readMidiFile (midiBytes->bytes->getData(), midiBytes->bytes->getSize());

        if (! read.performance)
            return fail ("cannot read MIDI file " + *midiFile.path + ": " + read.error.toStdString());

        performance = std::move (*read.performance);
    }

    if (renderPlace && ! HostSession::isRenderable (performance, tail))
        return fail ("--render: the MIDI and the tail last longer than the "
                     + std::to_string ((int) HostSession::maxRenderSeconds) + " seconds a render may last");

    // the new files, made now: a folder the system makes no file in is refused before the load
    std::unique_ptr<OutputFile> renderFile, saveFile;

    for (auto [place, file] : { std::pair { renderPlace.get(), &renderFile }, std::pair { savePlace.get(), &saveFile } })
    {
        if (place == nullptr)
            continue;

        std::string error;
        *file = OutputFile::begin (*place, error);

        if (*file == nullptr)
            return fail (error);
    }

    // a failure once the new files are made: each is removed, and one its folder keeps is named
    const auto failRemovingNewFiles = [&renderFile, &saveFile] (std::string message)
    {
        for (auto* file : { renderFile.get(), saveFile.get() })
            if (file != nullptr)
                message += file->discard();

        return fail (message);
    };

    HostSession session (*bundle);

    if (! session.isLoaded())
        return failRemovingNewFiles ("cannot load " + bundlePath + ": " + session.getError().toStdString());

    if (hostState)
        session.restoreState (*hostState);

    for (const auto& s : settings)
    {
        const auto result = session.setParameter (s.idOrName, s.value);

        if (result.failed())
            return failRemovingNewFiles ("--set " + s.given + ": " + result.getErrorMessage().toStdString());
    }

    if (describe)
        if (const auto problem = print (session.describe().toStdString()); ! problem.empty())
            return failRemovingNewFiles (problem);

    if (params)
        if (const auto problem = print (session.listParameters().toStdString()); ! problem.empty())
            return failRemovingNewFiles (problem);

    // Both new files are complete before either is put in place, so that a failure on the way
    // leaves both old ones as they were; what the render reports is printed once both are in
    // place, so that a standard stream that cannot be written, or a pipe whose reader has gone,
    // costs neither.
    std::string report, warnings, error;

    if (renderPlace)
    {
        const auto rendered = session.renderToWav (performance, tail, *renderFile, error);

        if (! rendered)
            return failRemovingNewFiles (error);

        std::ostringstream line;
        line << "rendered " << (double) rendered->numSamples / session.getSampleRate() << " s, peak "
             << juce::Decibels::gainToDecibels (rendered->peak) << " dBFS, to " << renderPlace->getGiven() << "\n";
        report = line.str();

        // every message is played before the render ends: those of a sample that held more than a
        // block carries, late
        if (const auto& late = session.getMidiDelays(); late.numMessages > 0)
            warnings += "vessane-host: " + std::to_string (late.numMessages) + " MIDI events went to the plug-in late, by up to "
                        + std::to_string (late.maxSamples) + (late.maxSamples == 1 ? " sample (" : " samples (")
                        + juce::String (1000.0 * (double) late.maxSamples / session.getSampleRate(), 3).toStdString()
                        + " ms): more than " + std::to_string (MidiBlockScheduler::maxEventsPerBlock)
                        + " fell on one sample, and JUCE's VST3 hosting hands a plug-in at most that many a block\n";

        if (const auto left = session.getMidiLeftOver(); left > 0)
            warnings += "vessane-host: " + std::to_string (left) + " MIDI events fell at the render's end or after it and were not played"
                        + " (a longer --tail plays them)\n";
    }

    if (saveFile != nullptr)
        if (const auto state = session.saveState(); ! saveFile->write (state.getData(), state.getSize(), error))
            return failRemovingNewFiles (error);

    if (renderFile != nullptr && ! renderFile->commit (error))
        return failRemovingNewFiles (error);

    // the WAV is in place by now: a state that fails here is reported after the render's report
    const auto saved = saveFile == nullptr || saveFile->commit (error);
    const auto problem = report.empty() ? std::string() : print (report);
    say (STDERR_FILENO, warnings);

    // a signal aimed at this thread after the last file went in place still ends the tool as it does
    OutputFile::endOnASignalAimedAtThisThread();

    if (! saved)
        return fail (error);

    return problem.empty() ? 0 : fail (problem);
}
} // namespace

int main (int argc, char* argv[])
{
    // A standard stream the tool was started without is held by /dev/null, which takes the lowest
    // free number: that one. Else the first file opened would take it, and get what is written to
    // the stream (the framework's own socket took the standard output's number).
    for (const auto fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (fcntl (fd, F_GETFD) < 0 && errno == EBADF)
        {
            [[maybe_unused]] const auto held = open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            standardOutputClosed = standardOutputClosed || fd == STDOUT_FILENO;
        }
    }

    // The tool shows no window: it asks no display server anything (the framework connects to
    // the one named at start, and one that never answers would hold the tool for ever).
    unsetenv ("DISPLAY");
    unsetenv ("WAYLAND_DISPLAY");

    // before any thread starts: every signal that would end the tool leaves no new file behind (a
    // write past a limit on file sizes meets its SIGXFSZ in the writing thread, where it is blocked:
    // the write fails, and is reported)
    OutputFile::removeNewFilesOnSignals();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run ({ argv + 1, argv + argc });
}
