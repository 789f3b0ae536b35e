#include "host/HostSession.h"

#include "core/ParameterLayout.h"
#include "core/StateBlock.h"
#include "core/XmlLimits.h"
#include "host/ElfSegments.h"
#include "host/OutputFile.h"
#include "host/SystemPath.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <map>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
juce::String hostedIdOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

juce::String valueAndText (const juce::AudioProcessorParameter& parameter, float value)
{
    return juce::String (value, 6) + "\t" + parameter.getText (value, 64);
}

// The module of a bundle, where JUCE's VST3 hosting looks for it on Linux:
// Contents/<machine>-linux/<name>.so. Empty where the system does not say what machine it is.
juce::String modulePathOf (const juce::File& bundle)
{
    utsname system {};

    if (uname (&system) != 0)
        return {};

    return bundle.getChildFile ("Contents")
        .getChildFile (juce::String (system.machine) + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so")
        .getFullPathName();
}

// Why the module of a bundle would fault inside the system's loader (elfSegments): a file cut short
// before the end of the bytes the loader maps from it. Empty where it is whole, and where it cannot
// be opened or is no regular file (whyTheModuleDoesNotLoad says why it does not load).
juce::String whyTheModuleIsCutShort (const juce::File& bundle)
{
    const auto module = modulePathOf (bundle);
    // (without O_NONBLOCK, opening a named pipe put there would wait for a writer)
    const systemPath::Descriptor opened (module.isEmpty() ? -1 : open (module.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};

    if (! opened.isOpen() || fstat (opened.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    const auto readAt = [fd = opened.get()] (std::uint64_t offset, void* into, std::size_t size)
    {
        for (std::size_t done = 0; done < size;)
        {
            const auto got = pread (fd, static_cast<char*> (into) + done, size - done, (off_t) (offset + done));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            done += (std::size_t) got;
        }

        return true;
    };

    const auto why = elfSegments::whyCutShort ((std::uint64_t) info.st_size, readAt);
    return why.empty() ? juce::String() : "its module " + module + " is cut short: " + juce::String::fromUTF8 (why.c_str());
}

// Why the module of a bundle does not load, as the system says it (empty when it loads): the
// module opened (which fails where descriptors run out) and loaded as JUCE's VST3 hosting loads it
// (which fails where a library it needs is missing, or the file system does not let it run).
juce::String whyTheModuleDoesNotLoad (const juce::File& bundle)
{
    const auto module = modulePathOf (bundle);

    if (module.isEmpty())
        return {};

    if (const systemPath::Descriptor opened (open (module.toRawUTF8(), O_RDONLY | O_CLOEXEC)); ! opened.isOpen())
        return "its module " + module + " cannot be opened: " + systemPath::systemReason (errno);

    dlerror();

    if (auto* handle = dlopen (module.toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        dlclose (handle);
        return {};
    }

    const auto* reason = dlerror();
    return "its module " + module + " does not load: " + juce::String::fromUTF8 (reason != nullptr ? reason : "the system gives no reason");
}
} // namespace

HostSession::HostSession (const juce::File& bundle, double rate, int size)
    : sampleRate (rate), blockSize (size)
{
    // JUCE's VST3 hosting makes the bundle's folder the working folder while it loads the module,
    // then goes back to the one before by its path as text. That fails where the working folder
    // has been deleted (its path is empty) or its path is not UTF-8, and would leave the process in
    // the bundle's folder, where relative paths would then lead: the working folder is held open
    // and gone back to by that.
    struct HeldWorkingFolder
    {
        ~HeldWorkingFolder()
        {
            if (folder.isOpen())
                [[maybe_unused]] const auto back = fchdir (folder.get());
        }

        systemPath::Descriptor folder { open (".", O_PATH | O_DIRECTORY | O_CLOEXEC) };
    } const workingFolder;

    // a module cut short would fault inside the system's loader: refused before it is loaded
    if (error = whyTheModuleIsCutShort (bundle); error.isNotEmpty())
        return;

    formatManager.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        // the framework says no more than that it found nothing: where the module does not load,
        // the system's reason is what the user needs
        const auto why = whyTheModuleDoesNotLoad (bundle);
        error = why.isNotEmpty() ? why : "no VST3 plug-in found in " + bundle.getFullPathName();
        return;
    }

    description = *found.getFirst();
    instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";

        return;
    }

    // The host sees only the wrapper's numeric IDs: find the plug-in's own ID behind each one.
    std::map<juce::String, juce::String> layoutIdByHostedId;

    for (auto* row = parameterRowsBegin(); row != parameterRowsEnd(); ++row)
        layoutIdByHostedId.emplace (juce::String (hostedParameterIdOf (row->id)), row->id);

    for (auto* p : instance->getParameters())
    {
        const auto hostedId = hostedIdOf (*p);
        const auto layoutId = layoutIdByHostedId.find (hostedId);
        parameterIds.push_back (layoutId != layoutIdByHostedId.end() ? layoutId->second : hostedId);
    }
}

juce::uint32 HostSession::hostedParameterIdOf (const juce::String& parameterId)
{
    // What JUCE 7's VST3 wrapper computes in generateVSTParamIDForParam, as the plug-in is built
    // (JUCE_FORCE_USE_LEGACY_PARAM_IDS off, JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS on): the ID
    // string's hash code with the sign bit cleared.
    return static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
}

HostSession::~HostSession()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();
}

juce::String HostSession::describe() const
{
    juce::String s;
    s << "name: " << description.name << "\n"
      << "vendor: " << description.manufacturerName << "\n"
      << "version: " << description.version << "\n"
      << "category: " << description.category << "\n"
      << "format: " << description.pluginFormatName << "\n"
      << "instrument: " << (description.isInstrument ? "yes" : "no") << "\n";

    if (instance != nullptr)
    {
        s << "accepts MIDI: " << (instance->acceptsMidi() ? "yes" : "no") << "\n"
          << "produces MIDI: " << (instance->producesMidi() ? "yes" : "no") << "\n"
          << "tail seconds: " << instance->getTailLengthSeconds() << "\n"
          << "programs: " << instance->getNumPrograms() << "\n"
          << "program name: " << instance->getProgramName (0) << "\n"
          << "parameters: " << instance->getParameters().size() << "\n";

        for (bool isInput : { true, false })
            for (int i = 0; i < instance->getBusCount (isInput); ++i)
                if (auto* bus = instance->getBus (isInput, i))
                    s << (isInput ? "input bus: " : "output bus: ") << bus->getName() << " ("
                      << bus->getCurrentLayout().getDescription() << ", "
                      << bus->getNumberOfChannels() << " channels)\n";
    }

    return s;
}

juce::String HostSession::listParameters() const
{
    juce::String s;

    if (instance == nullptr)
        return s;

    s << "index\tid\tname\tdefault\tdefault text\tvalue\ttext\n";

    for (auto* p : instance->getParameters())
        s << p->getParameterIndex() << "\t" << getParameterId (*p) << "\t" << p->getName (64) << "\t"
          << valueAndText (*p, p->getDefaultValue()) << "\t" << valueAndText (*p, p->getValue()) << "\n";

    return s;
}

juce::String HostSession::getParameterId (const juce::AudioProcessorParameter& parameter) const
{
    const auto index = static_cast<size_t> (parameter.getParameterIndex());
    return index < parameterIds.size() ? parameterIds[index] : juce::String();
}

juce::AudioProcessorParameter* HostSession::findParameter (const juce::String& idOrName, juce::String& reason) const
{
    if (instance == nullptr)
    {
        reason = "no plug-in loaded";
        return nullptr;
    }

    const auto& params = instance->getParameters();

    for (auto* p : params)
        if (getParameterId (*p) == idOrName)
            return p;

    juce::Array<juce::AudioProcessorParameter*> named;

    for (auto* p : params)
        if (p->getName (128) == idOrName)
            named.add (p);

    if (named.size() == 1)
        return named.getFirst();

    if (named.isEmpty())
    {
        reason = "no parameter with the ID or name \"" + idOrName + "\"";
        return nullptr;
    }

    juce::StringArray ids;

    for (auto* p : named)
        ids.add (getParameterId (*p));

    reason = "\"" + idOrName + "\" names " + juce::String (named.size()) + " parameters: use one of the IDs "
           + ids.joinIntoString (", ");
    return nullptr;
}

juce::Result HostSession::setParameter (const juce::String& idOrName, float normalisedValue)
{
    if (! (normalisedValue >= 0.0f && normalisedValue <= 1.0f))
        return juce::Result::fail (juce::String (normalisedValue) + " is not a normalised value (0..1)");

    juce::String reason;
    auto* parameter = findParameter (idOrName, reason);

    if (parameter == nullptr)
        return juce::Result::fail (reason);

    parameter->setValueNotifyingHost (normalisedValue);
    return juce::Result::ok();
}

double HostSession::renderSeconds (const MidiPerformance& performance, double tailSeconds)
{
    return juce::jmax (0.0, performance.endSeconds) + tailSeconds;
}

bool HostSession::isRenderable (const MidiPerformance& performance, double tailSeconds)
{
    return std::isfinite (performance.endSeconds) && tailSeconds >= 0.0 && renderSeconds (performance, tailSeconds) <= maxRenderSeconds;
}

int HostSession::renderSamples (const MidiPerformance& performance, double tailSeconds) const
{
    return static_cast<int> (std::ceil (renderSeconds (performance, tailSeconds) * sampleRate));
}

int HostSession::outputChannels() const
{
    return juce::jmax (1, instance->getTotalNumOutputChannels());
}

bool HostSession::render (const MidiPerformance& performance, double tailSeconds,
                          const std::function<bool (const juce::AudioBuffer<float>&)>& consume)
{
    if (instance == nullptr || ! isRenderable (performance, tailSeconds))
        return false;

    if (! prepared)
    {
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        prepared = true;
    }

    const auto channels = outputChannels();
    const auto totalSamples = renderSamples (performance, tailSeconds);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    MidiBlockScheduler scheduler (performance, sampleRate);
    midiDelays = {};
    midiLeftOver = performance.messages.size();

    // blocks of blockSize samples, shorter where more messages fall within one than JUCE's VST3
    // hosting hands a plug-in in a block (MidiBlockScheduler)
    for (int start = 0; start < totalSamples;)
    {
        const auto n = scheduler.fillBlock (midi, start, juce::jmin (blockSize, totalSamples - start));

        block.setSize (channels, n, false, false, true);
        block.clear();
        instance->processBlock (block, midi);
        midiDelays = scheduler.getDelays();
        midiLeftOver = scheduler.numLeft();

        if (! consume (block))
            return false;

        start += n;
    }

    return true;
}

juce::AudioBuffer<float> HostSession::render (const juce::MidiMessageSequence& sequence, double tailSeconds)
{
    const auto performance = MidiPerformance::of (sequence);

    if (instance == nullptr || ! isRenderable (performance, tailSeconds))
        return {};

    juce::AudioBuffer<float> output (outputChannels(), renderSamples (performance, tailSeconds));
    int written = 0;

    render (performance, tailSeconds, [&output, &written] (const juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, written, block, ch, 0, block.getNumSamples());

        written += block.getNumSamples();
        return true;
    });

    return output;
}

std::optional<HostSession::RenderedFile> HostSession::renderToWav (const MidiPerformance& performance, double tailSeconds,
                                                                   OutputFile& output, std::string& error)
{
    if (instance == nullptr || ! isRenderable (performance, tailSeconds))
    {
        error = output.getPlace().refusal ("nothing to render: no plug-in, or not a render of at most "
                                           + std::to_string ((int) maxRenderSeconds) + " seconds")
                + output.discard();
        return std::nullopt;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer;  // its stream writes `output`'s file: gone before this returns

    if (auto stream = output.createStream())
    {
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (outputChannels()), 24, {}, 0));

        if (writer != nullptr)
            stream.release(); // the writer owns the stream now
    }

    RenderedFile rendered;
    const auto written = writer != nullptr
                         && render (performance, tailSeconds, [&writer, &rendered] (const juce::AudioBuffer<float>& block)
                            {
                                // the render is where the tool spends its time: a signal sent to
                                // this thread alone is taken here, block by block
                                OutputFile::endOnASignalAimedAtThisThread();
                                const auto n = block.getNumSamples();
                                rendered.peak = juce::jmax (rendered.peak, block.getMagnitude (0, n));
                                rendered.numSamples += n;
                                return writer->writeFromAudioSampleBuffer (block, 0, n);
                            });

    writer.reset(); // completes the file's header

    if (! written)
    {
        error = output.writeFailure() + output.discard();
        return std::nullopt;
    }

    return rendered;
}

juce::MemoryBlock HostSession::saveState()
{
    juce::MemoryBlock state;

    if (instance != nullptr)
        instance->getStateInformation (state);

    return state;
}

void HostSession::restoreState (const juce::MemoryBlock& state)
{
    if (instance != nullptr)
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

std::optional<juce::MemoryBlock> HostSession::componentStateIn (const juce::XmlElement& hostState)
{
    const auto* component = hostState.getChildByName ("IComponent");

    if (component == nullptr)
        return std::nullopt;

    const auto text = component->getAllSubText();
    juce::MemoryBlock block;

    if (base64StateRefusal (text).isNotEmpty() || ! block.fromBase64Encoding (text))
        return std::nullopt;

    return block;
}

juce::String HostSession::base64StateRefusal (const juce::String& text)
{
    // the characters of JUCE's base64 writer; its reader takes any other as a 0
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    const auto dot = text.indexOfChar ('.');
    const auto size = text.substring (0, juce::jmax (0, dot));

    if (dot < 1 || ! size.containsOnly ("0123456789"))
        return "it does not start with a size in bytes (a decimal number) and a '.'";

    // at most ten digits are read as a number, so that none overflows
    const auto digits = size.trimCharactersAtStart ("0");
    const auto numBytes = digits.length() <= 10 ? (juce::uint64) digits.getLargeIntValue() : ~(juce::uint64) 0;

    if (numBytes > maxComponentStateBytes)
        return "it states " + size + " bytes, more than the plug-in reads (" + juce::String ((juce::uint64) maxComponentStateBytes) + ")";

    const auto expected = (numBytes * 8 + 5) / 6;
    const auto characters = text.substring (dot + 1);

    if ((juce::uint64) characters.length() != expected || ! characters.containsOnly (alphabet))
        return "it states " + juce::String (numBytes) + " bytes, which JUCE writes in " + juce::String (expected)
               + " characters of base64, but " + juce::String (characters.length()) + " characters follow the '.'"
               + (characters.containsOnly (alphabet) ? "" : ", not all of them base64");

    return {};
}

juce::MemoryBlock HostSession::pluginStateIn (const juce::MemoryBlock& componentState)
{
    // The wrapper's trailer: an int64 zero, its private part, the int64 size of that part, the
    // identifier. It is one only when that size fits in the state (the rule of the wrapper as this
    // project builds it); then the plug-in gets what comes before it.
    static constexpr char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof (identifier) - 1;
    constexpr size_t overhead = identifierSize + 2 * sizeof (juce::uint64);

    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();

    if (size < overhead || std::memcmp (bytes + size - identifierSize, identifier, identifierSize) != 0)
        return componentState;

    const auto privateSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - identifierSize - sizeof (juce::uint64));

    if (privateSize > size - overhead)
        return componentState;

    return { bytes, size - overhead - (size_t) privateSize };
}

// The host's XML is read by the plug-in's reader of XML from outside; what JUCE's hosting reads of
// it (the base64 text of "IComponent" and "IEditController") is written again by the framework,
// so that JUCE's hosting reads only text its own writer made, and only plain text and plain
// elements (its writer fails on text followed by an element when it writes a single line). The
// plug-in's block in the component state must be one the plug-in itself reads, as its own reader
// decides.
std::optional<juce::MemoryBlock> HostSession::checkedHostState (const juce::MemoryBlock& file, juce::String& refusal)
{
    const auto read = readXmlBlock (file.getData(), file.getSize());

    if (read.element == nullptr)
    {
        refusal = textOfXmlBlock (file.getData(), file.getSize()) ? "its XML is not read: " + read.error
                                                                  : "it is not a host state written by --save-state";
        return std::nullopt;
    }

    // JUCE's hosting decodes both texts with its base64 reader: neither gets there unchecked
    for (const auto* part : { "IComponent", "IEditController" })
    {
        if (const auto* stored = read.element->getChildByName (part))
        {
            if (const auto problem = base64StateRefusal (stored->getAllSubText()); problem.isNotEmpty())
            {
                refusal = juce::String ("its <") + part + "> is not read: " + problem;
                return std::nullopt;
            }
        }
    }

    const auto component = componentStateIn (*read.element);

    if (! component)
    {
        refusal = "it holds no state of the plug-in";
        return std::nullopt;
    }

    const auto plugin = pluginStateIn (*component);

    if (const auto read = readStateBlock (plugin.getData(), plugin.getSize()); read.element == nullptr)
    {
        refusal = "the plug-in's state in it is not read: " + read.error;
        return std::nullopt;
    }

    juce::XmlElement hostState (read.element->getTagName());

    for (const auto* part : { "IComponent", "IEditController" })
        if (const auto* stored = read.element->getChildByName (part))
            hostState.createNewChildElement (part)->addTextElement (stored->getAllSubText());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (hostState, state);
    return state;
}

bool HostSession::loadState (const juce::MemoryBlock& hostState, juce::String& refusal)
{
    const auto checked = checkedHostState (hostState, refusal);

    if (! checked)
        return false;

    restoreState (*checked);
    return true;
}

juce::MidiMessageSequence HostSession::demoPhrase()
{
    juce::MidiMessageSequence seq;

    auto note = [&seq] (int key, double on, double off, int velocity)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)), on);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), off);
    };

    // a slow progression with a melody over it
    const int chords[4][4] = { { 48, 55, 60, 64 }, { 45, 52, 57, 60 }, { 41, 48, 53, 57 }, { 43, 50, 55, 59 } };

    for (int c = 0; c < 4; ++c)
        for (int k : chords[c])
            note (k, c * 1.25, c * 1.25 + 1.2, 86);

    const int melody[] = { 72, 74, 76, 79, 77, 76, 74, 71 };

    for (int i = 0; i < 8; ++i)
        note (melody[i], 0.1 + i * 0.625, 0.1 + i * 0.625 + 0.55, 100);

    seq.updateMatchedPairs();
    seq.sort();
    return seq;
}
