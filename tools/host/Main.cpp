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
#include <exception>
#include <new>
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

// What an exception that ended the tool says of itself, in words for the user where it is known.
const char* describedException (const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*> (&e) != nullptr)
        return "out of memory (std::bad_alloc)";

    return e.what();
}

// Where the C++ library would abort: an exception that no thread handled, or another reason to
// terminate. Allocates nothing: it may be memory that ran out.
[[noreturn]] void endOnAnUnhandledException()
{
    const char* reason = "the C++ library ended the tool (std::terminate) with no exception";

    try
    {
        if (const auto exception = std::current_exception())
            std::rethrow_exception (exception);
    }
    catch (const std::exception& e)
    {
        reason = describedException (e);
    }
    catch (...)
    {
        reason = "an exception of a type the tool does not know";
    }

    OutputFile::endWithError (reason);
}

// A path on the command line, by the option that gave it.
struct GivenPath
{
    const char* option;
    std::optional<std::string> path;  // the bytes given, handed to the system as they are
};

// What the command line asks for, read and checked as text.
struct Request
{
    GivenPath plugin { "--plugin", {} }, loadState { "--load-state", {} }, midiFile { "--midi", {} },
              renderTo { "--render", {} }, saveState { "--save-state", {} };
    std::vector<Setting> settings;
    double tail = 3.0;
    bool describe = false, params = false;

    bool prints() const { return describe || params || renderTo.path; }
};

// The command line read: the request, or nothing with the exit status in `status` (after the usage
// or the reason is printed, or after --help).
std::optional<Request> readOptions (const std::vector<std::string>& args, int& status)
{
    Request request;
    std::vector<std::string> settingTexts;
    std::optional<std::string> tailText;

    const auto stop = [&status] (int exitStatus) -> std::optional<Request>
    {
        status = exitStatus;
        return std::nullopt;
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
        {
            const auto problem = print (usage);
            return stop (problem.empty() ? 0 : fail (problem));
        }

        GivenPath* path = a == "--plugin" ? &request.plugin
                        : a == "--load-state" ? &request.loadState
                        : a == "--midi" ? &request.midiFile
                        : a == "--render" ? &request.renderTo
                        : a == "--save-state" ? &request.saveState
                        : nullptr;

        const auto takesValue = path != nullptr || a == "--tail" || a == "--set";

        if (! takesValue && a != "--describe" && a != "--params")
            return stop (failWithUsage ("unknown argument " + a));

        if (takesValue && i + 1 >= args.size())
            return stop (failWithUsage (a + " needs a value"));

        // an option of one value given twice would have one of the two go unheeded
        if ((path != nullptr && path->path) || (a == "--tail" && tailText))
            return stop (failWithUsage (a + " is given more than once"));

        if (path != nullptr) path->path = args[++i];
        else if (a == "--tail") tailText = args[++i];
        else if (a == "--set") settingTexts.push_back (args[++i]);
        else if (a == "--describe") request.describe = true;
        else request.params = true;
    }

    // what is to be printed could not be: refused before anything is done
    if (standardOutputClosed && request.prints())
        return stop (fail ("cannot write to the standard output: " + systemPath::systemReason (EBADF)));

    // an empty path names nothing: the system would refuse it, and the framework would take it for
    // the working folder
    for (const auto* given : { &request.plugin, &request.loadState, &request.midiFile, &request.renderTo, &request.saveState })
        if (given->path && given->path->empty())
            return stop (fail (std::string (given->option) + " \"\": an empty path names no file"));

    if (tailText)
    {
        const auto seconds = parseTail (juce::String::fromUTF8 (tailText->data(), (int) tailText->size()));

        if (! seconds)
            return stop (failWithUsage ("--tail " + *tailText + ": expected seconds from 0 to "
                                        + std::to_string ((int) HostSession::maxRenderSeconds)));

        request.tail = *seconds;
    }

    for (const auto& text : settingTexts)
    {
        juce::String problem;
        const auto setting = parseSetting (juce::String::fromUTF8 (text.data(), (int) text.size()), problem);

        if (! setting)
            return stop (failWithUsage ("--set " + text + ": " + problem.toStdString()));

        request.settings.push_back (*setting);
    }

    return request;
}

// Everything the paths name, settled before anything is loaded or rendered: where each output goes,
// the bundle, and what each input holds.
struct Checked
{
    std::unique_ptr<OutputPlace> renderPlace, savePlace;
    std::string bundlePath;  // as given, for messages
    juce::File bundle;
    std::optional<juce::MemoryBlock> hostState;
    MidiPerformance performance;
};

// The files the inputs name, read whole (within their limits), and who they are.
struct Inputs
{
    std::optional<systemPath::ReadFile> state, midi;
};

// Why an output may not be written though its place is fine: it is a file the tool reads, the other
// output, the file the standard output goes to where the tool prints, or a file of the bundle the
// tool loads (or would be made in one of its folders). Empty when it may be. A state may be updated
// in place (--load-state s.bin --save-state s.bin).
std::string outputClash (const Request& request, const Checked& checked, const Inputs& inputs)
{
    const auto* render = checked.renderPlace.get();
    const auto* save = checked.savePlace.get();

    if (render == nullptr && save == nullptr)
        return {};

    const auto bundleContents = systemPath::contentsOf (checked.bundle.getFullPathName().toStdString());
    const auto& bundlePath = checked.bundlePath;

    if (! bundleContents.isComplete())
        return (render != nullptr ? render : save)->refusal ("the plug-in bundle that the tool loads, " + bundlePath
                                                             + ", cannot be walked to its end (" + bundleContents.gap
                                                             + "), so it is not known whether this is one of its files");

    // what the tool prints goes to the file the standard output is, where that is a file: an output
    // renamed over it would take the printed text with the old file
    struct stat printedTo {};
    const auto printsToAFile = request.prints() && fstat (STDOUT_FILENO, &printedTo) == 0 && S_ISREG (printedTo.st_mode);

    const auto midiFile = "it is the MIDI file that --midi reads";
    const auto standardOutput = "it is the file that the standard output goes to, where the tool prints";
    const auto bundleFile = "it is a file of the plug-in bundle that the tool loads, " + bundlePath;
    const auto bundleFolder = "it would be made in a folder of the plug-in bundle that the tool loads, " + bundlePath;

    const struct
    {
        const OutputPlace* output;
        bool clashes;
        std::string why;
    } clashes[] = {
        { render, render && inputs.midi && render->isFile (inputs.midi->identity), midiFile },
        { save, save && inputs.midi && save->isFile (inputs.midi->identity), midiFile },
        { render, render && inputs.state && render->isFile (inputs.state->identity), "it is the state that --load-state reads" },
        { save, save && render && save->isSameFileAs (*render), "--render writes that file too" },
        { render, render && printsToAFile && render->isFile (systemPath::identityOf (printedTo)), standardOutput },
        { save, save && printsToAFile && save->isFile (systemPath::identityOf (printedTo)), standardOutput },
        { render, render && render->isFileOf (bundleContents), bundleFile },
        { save, save && save->isFileOf (bundleContents), bundleFile },
        { render, render && render->wouldBeMadeIn (bundleContents), bundleFolder },
        { save, save && save->wouldBeMadeIn (bundleContents), bundleFolder },
    };

    for (const auto& clash : clashes)
        if (clash.clashes)
            return clash.output->refusal (clash.why);

    return {};
}

// The paths of the request checked and its inputs read, before anything is loaded: or nothing,
// with the exit status in `status` after the reason is printed.
std::optional<Checked> checkPaths (const Request& request, int& status)
{
    Checked checked;

    const auto stop = [&status] (const std::string& message) -> std::optional<Checked>
    {
        status = fail (message);
        return std::nullopt;
    };

    for (auto [given, place] : { std::pair { &request.renderTo, &checked.renderPlace }, std::pair { &request.saveState, &checked.savePlace } })
    {
        std::string refusal;

        if (given->path && (*place = OutputPlace::check (*given->path, refusal)) == nullptr)
            return stop (refusal);
    }

    checked.bundlePath = request.plugin.path.value_or (VESSANE_VST3_BUNDLE);
    std::string bundleRefusal;
    const auto bundle = systemPath::resolvedForFramework (checked.bundlePath, bundleRefusal);

    if (! bundle)
        return stop ("cannot load " + systemPath::shown (checked.bundlePath) + ": " + bundleRefusal);

    // JUCE's VST3 hosting looks only at a bundle whose name ends in ".vst3": anything else (a
    // home folder given by mistake) is refused before its files are walked
    if (! bundle->hasFileExtension (".vst3"))
        return stop ("cannot load " + checked.bundlePath + ": no VST3 plug-in found in " + bundle->getFullPathName().toStdString()
                     + " (a VST3 bundle's name ends in .vst3)");

    checked.bundle = *bundle;
    Inputs inputs;

    if (const auto& path = request.loadState.path)
        if (inputs.state = systemPath::readRegularFile (*path, HostSession::maxStateFileBytes, "a host state of this plug-in"); ! inputs.state->bytes)
            return stop ("cannot read " + *path + ": " + inputs.state->refusal);

    if (const auto& path = request.midiFile.path)
        if (inputs.midi = systemPath::readRegularFile (*path, maxMidiFileBytes, "a MIDI file"); ! inputs.midi->bytes)
            return stop ("cannot read MIDI file " + *path + ": " + inputs.midi->refusal);

    if (const auto clash = outputClash (request, checked, inputs); ! clash.empty())
        return stop (clash);

    // what the inputs hold, read before the plug-in is loaded too
    if (inputs.state)
    {
        juce::String refusal;

        if (checked.hostState = HostSession::checkedHostState (*inputs.state->bytes, refusal); ! checked.hostState)
            return stop (*request.loadState.path + ": " + refusal.toStdString());
    }

    checked.performance = MidiPerformance::of (HostSession::demoPhrase());

    if (inputs.midi && checked.renderPlace)
    {
        auto read = readMidiFile (inputs.midi->bytes->getData(), inputs.midi->bytes->getSize());

        if (! read.performance)
            return stop ("cannot read MIDI file " + *request.midiFile.path + ": " + read.error.toStdString());

        checked.performance = std::move (*read.performance);
    }

    if (checked.renderPlace && ! HostSession::isRenderable (checked.performance, request.tail))
        return stop ("--render: the MIDI and the tail last longer than the " + std::to_string ((int) HostSession::maxRenderSeconds)
                     + " seconds a render may last");

    return checked;
}

// The new files of the outputs, made before the plug-in is loaded, so that a folder the system
// makes no file in is refused first.
struct NewFiles
{
    std::unique_ptr<OutputFile> render, save;

    // A failure once the new files are made: each is removed, and one its folder keeps is named.
    int removeAndFail (std::string message)
    {
        for (auto* file : { render.get(), save.get() })
            if (file != nullptr)
                message += file->discard();

        return fail (message);
    }
};

int makeNewFiles (const Checked& checked, NewFiles& files)
{
    for (auto [place, file] : { std::pair { checked.renderPlace.get(), &files.render }, std::pair { checked.savePlace.get(), &files.save } })
    {
        if (place == nullptr)
            continue;

        std::string error;

        if ((*file = OutputFile::begin (*place, error)) == nullptr)
            return files.removeAndFail (error);
    }

    return 0;
}

// Renders into the WAV's new file: what the render reports is returned, to be printed once both
// outputs are in place, or nothing with the reason in `error`.
struct RenderReport
{
    std::string report, warnings;
};

std::optional<RenderReport> renderTheWav (HostSession& session, const Request& request, const Checked& checked, OutputFile& file,
                                    std::string& error)
{
    const auto rendered = session.renderToWav (checked.performance, request.tail, file, error);

    if (! rendered)
        return std::nullopt;

    RenderReport said;
    std::ostringstream line;
    line << "rendered " << (double) rendered->numSamples / session.getSampleRate() << " s, peak "
         << juce::Decibels::gainToDecibels (rendered->peak) << " dBFS, to " << checked.renderPlace->getGiven() << "\n";
    said.report = line.str();

    // every message is played before the render ends: those of a sample that held more than a
    // block carries, late
    if (const auto& late = session.getMidiDelays(); late.numMessages > 0)
        said.warnings += "vessane-host: " + std::to_string (late.numMessages) + " MIDI events went to the plug-in late, by up to "
                         + std::to_string (late.maxSamples) + (late.maxSamples == 1 ? " sample (" : " samples (")
                         + juce::String (1000.0 * (double) late.maxSamples / session.getSampleRate(), 3).toStdString()
                         + " ms): more than " + std::to_string (MidiBlockScheduler::maxEventsPerBlock)
                         + " fell on one sample, and JUCE's VST3 hosting hands a plug-in at most that many a block\n";

    if (const auto left = session.getMidiLeftOver(); left > 0)
        said.warnings += "vessane-host: " + std::to_string (left) + " MIDI events fell at the render's end or after it and were not played"
                         + " (a longer --tail plays them)\n";

    return said;
}

// The steps on the loaded plug-in, in their order: load state, set parameters, describe, list
// parameters, render, save state; then both new files go in place.
int act (HostSession& session, const Request& request, const Checked& checked, NewFiles& files)
{
    if (checked.hostState)
        session.restoreState (*checked.hostState);

    for (const auto& s : request.settings)
        if (const auto result = session.setParameter (s.idOrName, s.value); result.failed())
            return files.removeAndFail ("--set " + s.given + ": " + result.getErrorMessage().toStdString());

    if (request.describe)
        if (const auto problem = print (session.describe().toStdString()); ! problem.empty())
            return files.removeAndFail (problem);

    if (request.params)
        if (const auto problem = print (session.listParameters().toStdString()); ! problem.empty())
            return files.removeAndFail (problem);

    // Both new files are complete before either is put in place, so that a failure on the way
    // leaves both old ones as they were; what the render reports is printed once both are in
    // place, so that a standard stream that cannot be written, or a pipe whose reader has gone,
    // costs neither.
    std::string error;
    RenderReport said;

    if (files.render != nullptr)
    {
        const auto rendered = renderTheWav (session, request, checked, *files.render, error);

        if (! rendered)
            return files.removeAndFail (error);

        said = *rendered;
    }

    if (files.save != nullptr)
        if (const auto state = session.saveState(); ! files.save->write (state.getData(), state.getSize(), error))
            return files.removeAndFail (error);

    if (files.render != nullptr && ! files.render->commit (error))
        return files.removeAndFail (error);

    // the WAV is in place by now: a state that fails here is reported after the render's report
    const auto saved = files.save == nullptr || files.save->commit (error);
    const auto problem = said.report.empty() ? std::string() : print (said.report);
    say (STDERR_FILENO, said.warnings);

    // a signal aimed at this thread after the last file went in place still ends the tool as it does
    OutputFile::endOnASignalAimedAtThisThread();

    if (! saved)
        return fail (error);

    return problem.empty() ? 0 : fail (problem);
}

// Reads the options, checks the paths, makes the new files, loads the plug-in and acts.
int run (const std::vector<std::string>& args)
{
    int status = 0;
    const auto request = readOptions (args, status);

    if (! request)
        return status;

    const auto checked = checkPaths (*request, status);

    if (! checked)
        return status;

    NewFiles files;

    if (const auto failed = makeNewFiles (*checked, files); failed != 0)
        return failed;

    HostSession session (checked->bundle);

    if (! session.isLoaded())
        return files.removeAndFail ("cannot load " + checked->bundlePath + ": " + session.getError().toStdString());

    return act (session, *request, *checked, files);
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

    // An exception that reaches the top of any thread (memory that runs out, a thread that cannot
    // be started) is an error like any other: the new files are removed, the old ones kept, and
    // the reason said, with exit status 1, where the C++ library would abort.
    std::set_terminate (endOnAnUnhandledException);

    // before any thread starts: every signal that would end the tool leaves no new file behind (a
    // write past a limit on file sizes meets its SIGXFSZ in the writing thread, where it is blocked:
    // the write fails, and is reported)
    if (const auto problem = OutputFile::removeNewFilesOnSignals(); ! problem.empty())
        return fail (problem);

    int status = 1;

    try
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        status = run ({ argv + 1, argv + argc });
    }
    catch (const std::exception& e)
    {
        // the new files of the run are removed by now (a kept one is emptied): its end unwound
        say (STDERR_FILENO, std::string ("vessane-host: ") + describedException (e) + "\n");
        return 1;
    }

    // Nothing is left to remove: a signal that comes from now on ends the tool as it does.
    OutputFile::giveSignalsTheirDefaultActionsBack();
    return status;
}
