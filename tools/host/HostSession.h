#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "core/XmlLimits.h"
#include "host/MidiPerformance.h"
#include "host/OutputFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One plug-in instance loaded from a VST3 bundle through JUCE's VST3 hosting, the way a DAW loads
// it. Construct and use it on the message thread.
class HostSession
{
public:
    // Loads the first instrument class of the bundle; check isLoaded() / getError().
    HostSession (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);
    ~HostSession();

    bool isLoaded() const { return instance != nullptr; }
    const juce::String& getError() const { return error; }
    juce::AudioPluginInstance& getInstance() { return *instance; }
    const juce::PluginDescription& getDescription() const { return description; }

    // The plug-in's description: name, vendor, version, category, instrument flag and buses.
    juce::String describe() const;

    // A header line, then one line a parameter, tab-separated: index, ID, name, default value and
    // its text, current value and its text. Values are normalised.
    juce::String listParameters() const;

    // The plug-in's own ID of a hosted parameter ("mainAir"); for the parameters that JUCE's VST3
    // wrapper adds (Bypass, the MIDI controllers), the hosted ID.
    juce::String getParameterId (const juce::AudioProcessorParameter& parameter) const;

    // The parameter with this ID (as getParameterId gives it), else the one parameter with this
    // display name. Fails when there is none or when the name is shared, naming the IDs to use.
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName, juce::String& reason) const;

    // Sets a parameter, found as findParameter finds it, to a normalised value in 0..1.
    juce::Result setParameter (const juce::String& idOrName, float normalisedValue);

    // The VST3 parameter ID under which the plug-in's VST3 wrapper publishes the parameter with
    // this ID.
    static juce::uint32 hostedParameterIdOf (const juce::String& parameterId);

    // Renders a performance through the plug-in block by block: its messages at their times, then
    // `tailSeconds` more, in blocks of the instance's output channel count handed to `consume` in
    // turn, which returns false to stop. A block is blockSize samples long, shorter where more
    // messages fall within it than a block carries (MidiBlockScheduler). False when the render is
    // not renderable (below) or was stopped.
    bool render (const MidiPerformance& performance, double tailSeconds,
                 const std::function<bool (const juce::AudioBuffer<float>&)>& consume);

    // The messages of the last render that went to the plug-in later than their sample, because
    // more fell on one sample than JUCE's VST3 hosting hands a plug-in in a block
    // (MidiBlockScheduler::maxEventsPerBlock): each of those samples is a block of its own and
    // the rest go a sample later, block after block.
    const MidiBlockScheduler::Delays& getMidiDelays() const { return midiDelays; }

    // The messages of the last render that fell at its end or after it, and so were not played:
    // only with a tail shorter than a sample, or than the delay above.
    size_t getMidiLeftOver() const { return midiLeftOver; }

    // The same render held whole in memory; empty when it is not renderable.
    juce::AudioBuffer<float> render (const juce::MidiMessageSequence& sequence, double tailSeconds);

    // Renders into a 24-bit WAV file through an output file made before (OutputFile::begin),
    // written block by block as the render goes, so that its memory does not grow with its length;
    // the caller puts the complete file in place (OutputFile::commit). Nothing, with the reason in
    // `error`, when the render is not renderable or the file cannot be written (then the new file
    // is removed).
    struct RenderedFile
    {
        juce::int64 numSamples = 0;
        float peak = 0.0f;  // the largest magnitude of a sample
    };

    std::optional<RenderedFile> renderToWav (const MidiPerformance& performance, double tailSeconds, OutputFile& output,
                                             std::string& error);

    // An hour: the longest render.
    static constexpr double maxRenderSeconds = 3600.0;

    // Whether the performance (to its end, or from 0 if it ends before) and the tail last at most
    // maxRenderSeconds, with a finite end and a tail of 0 or more.
    static bool isRenderable (const MidiPerformance& performance, double tailSeconds);

    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& state);

    // The plug-in's own state block inside a host state as saveState() writes it: JUCE's VST3
    // hosting keeps the component's state in base64 under "IComponent". Nothing when there is none,
    // or when its text is refused by base64StateRefusal (it is then never decoded).
    static std::optional<juce::MemoryBlock> componentStateIn (const juce::XmlElement& hostState);

    // The most bytes a state under "IComponent" or "IEditController" may hold: the plug-in's
    // block as its reader takes it (xmlLimits::maxStateBytes) and the wrapper's trailer after it
    // with the largest private part the wrapper reads (4096 bytes).
    static constexpr size_t maxComponentStateBytes = xmlLimits::maxStateBytes + 2 * sizeof (juce::uint64) + 15 + 4096;

    // Why the base64 text of a state in a host state is not handed to JUCE's base64 reader, which
    // allocates the size written before the '.' before it reads a character (a negative or huge
    // one ends the host): a size that is not a plain decimal number, one larger than
    // maxComponentStateBytes, or characters after the '.' other than exactly the ones JUCE's
    // writer makes for that size (ceil (8 * size / 6) of its alphabet). Empty for a text it reads.
    static juce::String base64StateRefusal (const juce::String& text);

    // The part of a component state that JUCE's VST3 wrapper hands the plug-in: the state without
    // the wrapper's "JUCEPrivateData" trailer when there is one that fits, else the whole state.
    static juce::MemoryBlock pluginStateIn (const juce::MemoryBlock& componentState);

    // A host state as saveState() writes it (JUCE's binary XML block "VST3PluginState" holding the
    // plug-in's component state, its own state block, in base64), as JUCE's hosting is to be given
    // it; or nothing, with the reason in `refusal`. Refused: XML that is not read (broken, deeper
    // than 64 levels, with a DOCTYPE), no plug-in state that the plug-in's own reader reads, and a
    // base64 text of "IComponent" or "IEditController" that base64StateRefusal refuses. What JUCE's
    // hosting reads of it is written again by the framework, so that it reads only what its own
    // writer made. The size of the bytes is the caller's to bound (maxStateFileBytes for a file).
    static std::optional<juce::MemoryBlock> checkedHostState (const juce::MemoryBlock& hostState, juce::String& refusal);

    // Restores such a host state when checkedHostState takes it; else nothing changes, and the
    // reason is in `refusal`.
    bool loadState (const juce::MemoryBlock& hostState, juce::String& refusal);

    // The plug-in's 1 MB state block in base64, with room for the host's XML around it and the
    // controller's state.
    static constexpr juce::int64 maxStateFileBytes = 2 * 1024 * 1024;

    // A short phrase of chords and a melody, about six seconds long.
    static juce::MidiMessageSequence demoPhrase();

    double getSampleRate() const { return sampleRate; }

private:
    int outputChannels() const;

    // How long a render lasts: the performance to its end (from 0 if it ends before) and the tail;
    // in seconds, and in samples at this session's rate.
    static double renderSeconds (const MidiPerformance& performance, double tailSeconds);
    int renderSamples (const MidiPerformance& performance, double tailSeconds) const;

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    std::vector<juce::String> parameterIds;  // getParameterId, by hosted parameter index
    double sampleRate;
    int blockSize;
    bool prepared = false;
    MidiBlockScheduler::Delays midiDelays;
    size_t midiLeftOver = 0;
};
