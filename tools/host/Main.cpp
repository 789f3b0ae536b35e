// vessane-host: loads the Vessane Tirel VST3 bundle through JUCE's VST3 hosting and drives it.
//
//   vessane-host [--plugin <bundle>] [--load-state <file>] [--set <id>=<normalised value>]...
//                [--describe] [--params] [--render <out.wav>] [--midi <file.mid>] [--tail <s>]
//                [--save-state <file>]
//
// The steps run in this order: load state, set parameters, describe, list parameters, render,
// save state. Without --plugin the bundle of this build is used.

#include "host/HostSession.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "vessane-host: " << message << std::endl;
    return 1;
}

int run (const juce::StringArray& args)
{
    juce::File bundle (VESSANE_VST3_BUNDLE);
    juce::File loadState, saveState, renderTo, midiFile;
    juce::StringArray settings;
    bool describe = false, params = false;
    double tail = 3.0;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };
        auto nextFile = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        if (a == "--plugin") bundle = nextFile();
        else if (a == "--load-state") loadState = nextFile();
        else if (a == "--save-state") saveState = nextFile();
        else if (a == "--render") renderTo = nextFile();
        else if (a == "--midi") midiFile = nextFile();
        else if (a == "--tail") tail = next().getDoubleValue();
        else if (a == "--set") settings.add (next());
        else if (a == "--describe") describe = true;
        else if (a == "--params") params = true;
        else return fail ("unknown argument " + a);
    }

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
        if (! session.setParameter (s.upToFirstOccurrenceOf ("=", false, false),
                                    s.fromFirstOccurrenceOf ("=", false, false).getFloatValue()))
            return fail ("no parameter " + s);

    if (describe)
        std::cout << session.describe();

    if (params)
        std::cout << session.listParameters();

    if (renderTo != juce::File())
    {
        juce::MidiMessageSequence sequence = HostSession::demoPhrase();

        if (midiFile != juce::File() && ! HostSession::readMidiFile (midiFile, sequence))
            return fail ("cannot read MIDI file " + midiFile.getFullPathName());

        const auto audio = session.render (sequence, tail);

        if (! HostSession::writeWav (renderTo, audio, session.getSampleRate()))
            return fail ("cannot write " + renderTo.getFullPathName());

        std::cout << "rendered " << audio.getNumSamples() / session.getSampleRate() << " s, peak "
                  << juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()))
                  << " dBFS, to " << renderTo.getFullPathName() << std::endl;
    }

    if (saveState != juce::File())
    {
        const auto state = session.saveState();

        if (! saveState.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + saveState.getFullPathName());
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
