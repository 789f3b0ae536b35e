// The instrument at work: create both halves, look at the buses and parameters, connect them as a
// host does, play a note through the component, and open the editor while the audio runs on.

#include "WinTest.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 512;
// Every StereoBlock is sized by blockSize, and setupProcessing receives both values. At 48000 Hz,
// 94 blocks of 512 samples last 94 × 512 / 48000 ≈ 1.003 s and 47 blocks last ≈ 0.501 s.
constexpr int heldBlocks = 94;     // about one second with the note down
constexpr int releaseBlocks = 47;  // and half a second after its release

// The host context handed to initialize.
class HostApplication : public HostObject<Vst::IHostApplication>
{
public:
    HostApplication() : HostObject (Vst::IHostApplication_iid) {}

    // Each ASCII character is widened into the buffer, and the loop stops only after it has copied
    // the terminating zero, so the name always ends in a zero. The text must stay shorter than the
    // 128 units of String128.
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "vessane_wintest";
        for (int i = 0;; ++i)
            if ((name[i] = static_cast<Vst::TChar> (text[i])) == 0)
                break;
        return kResultOk;
    }

    // Every request is refused, and obj is cleared first so that the module never sees a stale
    // pointer.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

// One block's MIDI input.
class EventList : public HostObject<Vst::IEventList>
{
public:
    EventList() : HostObject (Vst::IEventList_iid) {}

    // The test fills this directly before each process call, and the module reads it back through
    // getEventCount and getEvent.
    std::vector<Vst::Event> events;

    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        // An out-of-range index returns kInvalidArgument and leaves e as it was.
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[static_cast<size_t> (index)];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }
};

// Builds a note on or off for bus 0 at the first sample of the block. The braces follow the SDK's
// field order: channel, pitch, tuning, velocity, length and noteId for note on; channel, pitch,
// velocity, noteId and tuning for note off.
Vst::Event noteEvent (bool on, int16 pitch, float velocity)
{
    Vst::Event e {};
    e.busIndex = 0;
    e.sampleOffset = 0;
    e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
    if (on)
        e.noteOn = { 0, pitch, 0.0f, velocity, 0, -1 };
    else
        e.noteOff = { 0, pitch, velocity, -1, 0.0f };
    return e;
}

// The infos are inspected only when getBusInfo succeeds, because expect returns its verdict. The
// same info is reused for both queries. Both buses are activated here, before startProcessing
// runs.
void checkBuses (CheckLog& log, Vst::IComponent& component)
{
    log.expect (component.getBusCount (Vst::kAudio, Vst::kInput) == 0, "no audio input bus");
    log.expect (component.getBusCount (Vst::kAudio, Vst::kOutput) == 1, "one audio output bus");
    log.expect (component.getBusCount (Vst::kEvent, Vst::kInput) == 1, "one event input bus");
    log.expect (component.getBusCount (Vst::kEvent, Vst::kOutput) == 0, "no event output bus");

    Vst::BusInfo info {};
    if (log.expect (component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, info) == kResultOk, "audio output bus info"))
    {
        log.expectText ("audio output bus name", toUtf8 (info.name), "Output");
        log.expect (info.channelCount == 2, "audio output bus is stereo (" + std::to_string (info.channelCount) + " channels)");
        log.expect (info.busType == Vst::kMain, "audio output bus is a main bus");
    }
    if (log.expect (component.getBusInfo (Vst::kEvent, Vst::kInput, 0, info) == kResultOk, "event input bus info"))
    {
        log.expectText ("event input bus name", toUtf8 (info.name), "MIDI Input");
        log.expect (info.channelCount == 16, "event input bus has 16 channels (" + std::to_string (info.channelCount) + ")");
    }

    log.expect (component.activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk, "activate the audio output bus");
    log.expect (component.activateBus (Vst::kEvent, Vst::kInput, 0, true) == kResultOk, "activate the event input bus");
}

// One stereo block's buffers and process data, with the MIDI input of the block.
struct StereoBlock
{
    // The vectors are declared before channels, so they exist when channels takes their data
    // pointers. A StereoBlock must not be copied or resized, or those pointers would aim at other
    // storage.
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    float* channels[2] = { left.data(), right.data() };
    Vst::AudioBusBuffers output {};
    EventList events;
    // Only the output bus, the events and the block format are set in the constructor. Every other
    // field stays as ProcessData's own constructor leaves it, so no input buses or parameter
    // changes reach the module.
    Vst::ProcessData data;

    StereoBlock()
    {
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputEvents = &events;
    }

    // A host's buffers hold whatever was there before: the module must write every sample.
    bool process (Vst::IAudioProcessor& processor)
    {
        // Any sample the module leaves unwritten stays NaN and makes finite() return false.
        std::fill (left.begin(), left.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill (right.begin(), right.end(), std::numeric_limits<float>::quiet_NaN());
        return processor.process (data) == kResultOk;
    }

    bool finite() const
    {
        const auto isFinite = [] (float sample) { return std::isfinite (sample); };
        return std::all_of (left.begin(), left.end(), isFinite) && std::all_of (right.begin(), right.end(), isFinite);
    }
};

// Follows a host's order: arrangements and sample size, then setupProcessing, then setActive, then
// setProcessing. stopProcessing undoes the last two in reverse. A failed step is logged, but the
// next step still runs.
void startProcessing (CheckLog& log, Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    log.expect (processor.setBusArrangements (nullptr, 0, &stereo, 1) == kResultOk, "setBusArrangements(no input, stereo output)");
    log.expect (processor.canProcessSampleSize (Vst::kSample32) == kResultOk, "processes 32-bit samples");

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    log.expect (processor.setupProcessing (setup) == kResultOk, "setupProcessing at 48 kHz, 512 samples");
    log.expect (component.setActive (true) == kResultOk, "setActive(true)");
    log.expect (processor.setProcessing (true) == kResultOk, "setProcessing(true)");
}

void stopProcessing (CheckLog& log, Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    log.expect (processor.setProcessing (false) == kResultOk, "setProcessing(false)");
    log.expect (component.setActive (false) == kResultOk, "setActive(false)");
}

// A sysex data event whose size is 2^32 - 1, over one byte F0: what JUCE's own hosting makes of a
// one-byte MIDI message (a bare F0). The module must skip it, not read that many bytes.
Vst::Event bareSysExEvent()
{
    // The byte is static so that the pointer stored in the event stays valid after this function
    // returns.
    static const uint8 bareF0 = 0xf0;
    Vst::Event e {};
    e.busIndex = 0;
    e.sampleOffset = 0;
    e.type = Vst::Event::kDataEvent;
    // The fields are in DataEvent's order: size, type, bytes. The size claims the whole uint32
    // range, yet only one byte lies behind the pointer.
    e.data = { 0xffffffffu, Vst::DataEvent::kMidiSysEx, &bareF0 };
    return e;
}

// Processes empty blocks until one is silent (at most 30 seconds): the last note has rung out.
bool untilSilent (Vst::IAudioProcessor& processor)
{
    StereoBlock block;
    // 30 × 48000 / 512 = 2812 blocks with integer division, which is the 30-second limit.
    for (int index = 0; index < static_cast<int> (30 * sampleRate) / blockSize; ++index)
    {
        // A failed call or a non-finite sample ends the wait as a failure, even before the limit.
        if (! block.process (processor) || ! block.finite())
            return false;
        // A block counts as silent when every sample on both channels is below 1e-6 in magnitude.
        // The first such block ends the wait.
        const auto quiet = [] (float sample) { return std::abs (sample) < 1.0e-6f; };
        if (std::all_of (block.left.begin(), block.left.end(), quiet) && std::all_of (block.right.begin(), block.right.end(), quiet))
            return true;
    }
    return false;
}

// Plays a note for a second, with `beside` (when given) in the same block before it, and lets it
// ring; every sample must be finite and the note audible.
void playNote (CheckLog& log, Vst::IAudioProcessor& processor, const Vst::Event* beside = nullptr)
{
    // One StereoBlock serves all 141 blocks. Its event list is cleared every time, so each event
    // is sent in exactly one block.
    StereoBlock block;
    bool processed = true;
    bool finite = true;
    float peakHeld = 0.0f;
    for (int index = 0; index < heldBlocks + releaseBlocks; ++index)
    {
        block.events.events.clear();
        // The beside event is pushed before the note on, so the module meets it first at the same
        // offset 0.
        if (index == 0 && beside != nullptr)
            block.events.events.push_back (*beside);
        if (index == 0)
            block.events.events.push_back (noteEvent (true, 60, 0.8f));
        // The note off arrives in block 94, the first of the release blocks.
        if (index == heldBlocks)
            block.events.events.push_back (noteEvent (false, 60, 0.0f));

        // The process call comes before &&, so every block is processed even after a failure, and
        // processed stays false from then on.
        processed = block.process (processor) && processed;
        finite = finite && block.finite();
        // Only the held blocks count toward the peak, and non-finite samples are skipped, so a NaN
        // cannot decide the level.
        if (index < heldBlocks)
            for (const auto* channel : { &block.left, &block.right })
                for (const auto sample : *channel)
                    if (std::isfinite (sample))
                        peakHeld = std::max (peakHeld, std::abs (sample));
    }

    // The text stays "silence" when no sample rose above zero, which avoids taking log10 of zero.
    char peak[32] = "silence";
    if (peakHeld > 0.0f)
        std::snprintf (peak, sizeof (peak), "%.1f dBFS", 20.0 * std::log10 (peakHeld));
    log.expect (processed, "every process call succeeds (" + std::to_string (heldBlocks + releaseBlocks) + " blocks)");
    log.expect (finite, "every output sample is finite");
    // An amplitude of 1e-4 gives 20 × log10(1e-4) = −80 dBFS, the threshold the message names.
    log.expect (peakHeld > 1.0e-4f, std::string ("the note is audible: peak ") + peak + " (above -80 dBFS)");
}

// Processes silent blocks on a thread of its own, paced like a host's audio thread, until stopped.
class SilentAudio
{
public:
    // Members are built in declaration order, so running, blocks and failures exist before the
    // thread starts reading them. The thread begins processing as soon as the constructor runs.
    explicit SilentAudio (Vst::IAudioProcessor& processor)
        : thread ([this, &processor] {
              StereoBlock block;
              while (running)
              {
                  if (! block.process (processor) || ! block.finite())
                      failures++;
                  ++blocks;
                  // A 512-sample block lasts about 10.7 ms at 48 kHz. The 10 ms sleep plus the
                  // processing time keeps the loop close to that real-time pace.
                  Sleep (10);
              }
          })
    {
    }

    // The thread is always joined before the processor reference can go away. Calling stop a
    // second time does nothing, because the thread is no longer joinable.
    ~SilentAudio() { stop(); }

    void stop()
    {
        // The loop finishes its current block before it sees the flag, and join waits for that
        // block.
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, failures { 0 };

private:
    std::thread thread;
};

// The editor open while the audio runs on: the audio must neither stop nor go wrong meanwhile.
void checkEditorWhileProcessing (CheckLog& log, Vst::IAudioProcessor& processor, Vst::IEditController& controller,
                                 const std::wstring& folder)
{
    // Audio is already running before the editor opens. stop joins the thread before the counts
    // are read, so the logged numbers are final.
    SilentAudio audio (processor);
    checkEditor (log, controller, folder);
    audio.stop();

    log.section ("audio while the editor was open");
    // At about 10 ms a block, more than 100 blocks means the audio kept running for roughly a
    // second or longer.
    log.expect (audio.blocks > 100, "the component processed silent blocks on its own thread all along ("
                                        + std::to_string (audio.blocks) + ")");
    log.expect (audio.failures == 0, "each succeeded with finite samples (" + std::to_string (audio.failures) + " did not)");
}

template <typename Interface>
Interface* createInstance (CheckLog& log, IPluginFactory& factory, const Expected::ClassId& id, const TUID iid, const char* interfaceName)
{
    void* object = nullptr;
    // The 16 ID bytes are passed as they are laid out. On success the object carries a reference
    // that the caller must release. On refusal the result is logged and may be nullptr.
    const auto created = factory.createInstance (reinterpret_cast<FIDString> (id.bytes), iid, &object);
    log.expect (created == kResultOk && object != nullptr,
                std::string ("createInstance(") + id.what + ") returns an " + interfaceName);
    return static_cast<Interface*> (object);
}

void checkComponentIds (CheckLog& log, Vst::IComponent& component)
{
    TUID controllerId {};
    // The controller ID is compared byte for byte only when getControllerClassId succeeds.
    if (log.expect (component.getControllerClassId (controllerId) == kResultOk, "getControllerClassId succeeds"))
        log.expectBytes ("its controller class ID", controllerId, Expected::controllerClassId.bytes);

    // A successful query adds a reference, which is released right after the check.
    auto* juceProcessor = query<FUnknown> (component, reinterpret_cast<const char*> (Expected::processorInterfaceId.bytes));
    log.expect (juceProcessor != nullptr, std::string ("the component answers the processor interface ID ") + Expected::processorInterfaceId.registryForm);
    if (juceProcessor != nullptr)
        juceProcessor->release();
}

// Connects or disconnects the two halves the way a host does, through their connection points.
bool linkHalves (Vst::IComponent& component, Vst::IEditController& controller, bool connect)
{
    // Both queries add a reference, and each one is released whatever the outcome.
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    bool ok = componentPoint != nullptr && controllerPoint != nullptr;
    // Connecting and disconnecting both go component first, then controller. && skips the second
    // call when the first one fails.
    if (ok && connect)
        ok = componentPoint->connect (controllerPoint) == kResultOk && controllerPoint->connect (componentPoint) == kResultOk;
    else if (ok)
        ok = componentPoint->disconnect (controllerPoint) == kResultOk && controllerPoint->disconnect (componentPoint) == kResultOk;
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    return ok;
}

void checkParameters (CheckLog& log, Vst::IEditController& controller)
{
    // the instrument's 385 come first, then the framework's Bypass and MIDI-controller parameters
    const auto count = controller.getParameterCount();
    // A count above 385 means at least one framework parameter follows the instrument's own.
    log.expect (count > 385, "publishes more than 385 parameters (" + std::to_string (count) + ")");

    Vst::ParameterInfo info {};
    if (log.expect (controller.getParameterInfo (0, info) == kResultOk, "parameter 0 info"))
        log.expectText ("parameter 0 title", toUtf8 (info.title), "Main Gesture");

    bool bypassFound = false;
    // The search stops at the first parameter that is both flagged kIsBypass and titled "Bypass".
    // info is reused for each query.
    for (int32 i = 0; i < count && ! bypassFound; ++i)
        bypassFound = controller.getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0
                   && toUtf8 (info.title) == "Bypass";
    log.expect (bypassFound, "the framework's \"Bypass\" parameter is there");
}
} // namespace

void checkPlayback (CheckLog& log, IPluginFactory& factory, const std::wstring& editorFolder)
{
    // host lives on this stack frame, past both terminate calls. As a HostObject, its addRef and
    // release do nothing.
    HostApplication host;

    log.section ("audio component");
    auto* component = createInstance<Vst::IComponent> (log, factory, Expected::componentClassId, Vst::IComponent_iid, "IComponent");
    // Without a component nothing else can run. A missing controller skips only the steps that
    // need it.
    if (component == nullptr)
        return;
    log.expect (component->initialize (&host) == kResultOk, "initialize the component");
    checkComponentIds (log, *component);

    log.section ("buses");
    checkBuses (log, *component);

    log.section ("edit controller");
    auto* controller = createInstance<Vst::IEditController> (log, factory, Expected::controllerClassId, Vst::IEditController_iid, "IEditController");
    if (controller != nullptr)
    {
        log.expect (controller->initialize (&host) == kResultOk, "initialize the controller");
        log.expect (linkHalves (*component, *controller, true), "connect component and controller");
        checkParameters (log, *controller);
    }

    log.section ("host state");
    // The state checks run after the controller is connected and before processing starts. Their
    // last hostile state stays loaded for the note played next.
    checkState (log, *component);

    log.section ("playing a note");
    if (auto* processor = query<Vst::IAudioProcessor> (*component, Vst::IAudioProcessor_iid))
    {
        startProcessing (log, *component, *processor);
        playNote (log, *processor);

        log.section ("a note beside a sysex of 2^32 - 1 bytes");
        // Waiting for silence first keeps the first note's tail from passing for the second note's
        // sound.
        log.expect (untilSilent (*processor), "the last note rings out");
        const auto sysEx = bareSysExEvent();
        playNote (log, *processor, &sysEx);
        // The editor opens only with a folder and a controller, and it opens while processing is
        // still on.
        if (controller != nullptr && ! editorFolder.empty())
            checkEditorWhileProcessing (log, *processor, *controller, editorFolder);
        stopProcessing (log, *component, *processor);
        // The processor reference is released only after processing has stopped.
        processor->release();
    }
    else
    {
        log.expect (false, "the component answers IAudioProcessor");
    }

    log.section ("shutting down");
    if (controller != nullptr)
    {
        // The halves are disconnected before either is terminated, and the controller is
        // terminated before the component.
        log.expect (linkHalves (*component, *controller, false), "disconnect component and controller");
        log.expect (controller->terminate() == kResultOk, "terminate the controller");
        controller->release();
    }
    log.expect (component->terminate() == kResultOk, "terminate the component");
    component->release();
}
