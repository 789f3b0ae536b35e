// The instrument at work: create both halves, look at the buses and parameters, connect them as a
// host does, and play a note through the component.

#include "WinTest.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 512;
constexpr int heldBlocks = 94;     // about one second with the note down
constexpr int releaseBlocks = 47;  // and half a second after its release

// A host-side object with one interface. It lives on the test's stack, so references are moot.
template <typename Interface>
class HostObject : public Interface
{
public:
    explicit HostObject (const TUID& ownIid) : interfaceId (ownIid) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        const bool known = std::memcmp (iid, interfaceId, sizeof (TUID)) == 0
                        || std::memcmp (iid, FUnknown_iid, sizeof (TUID)) == 0;
        *obj = known ? this : nullptr;
        return known ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    const TUID& interfaceId;
};

// The host context handed to initialize.
class HostApplication : public HostObject<Vst::IHostApplication>
{
public:
    HostApplication() : HostObject (Vst::IHostApplication_iid) {}

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "vessane_wintest";
        for (int i = 0;; ++i)
            if ((name[i] = static_cast<Vst::TChar> (text[i])) == 0)
                break;
        return kResultOk;
    }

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

    std::vector<Vst::Event> events;

    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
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

// Plays a note for a second and lets it ring; every sample must be finite and the note audible.
void playNote (CheckLog& log, Vst::IComponent& component, Vst::IAudioProcessor& processor)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    log.expect (processor.setBusArrangements (nullptr, 0, &stereo, 1) == kResultOk, "setBusArrangements(no input, stereo output)");
    log.expect (processor.canProcessSampleSize (Vst::kSample32) == kResultOk, "processes 32-bit samples");

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    log.expect (processor.setupProcessing (setup) == kResultOk, "setupProcessing at 48 kHz, 512 samples");
    log.expect (component.setActive (true) == kResultOk, "setActive(true)");
    log.expect (processor.setProcessing (true) == kResultOk, "setProcessing(true)");

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    Vst::AudioBusBuffers output {};
    output.numChannels = 2;
    output.channelBuffers32 = channels;

    EventList events;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;

    bool processed = true;
    bool finite = true;
    float peakHeld = 0.0f;
    for (int block = 0; block < heldBlocks + releaseBlocks; ++block)
    {
        events.events.clear();
        if (block == 0)
            events.events.push_back (noteEvent (true, 60, 0.8f));
        if (block == heldBlocks)
            events.events.push_back (noteEvent (false, 60, 0.0f));

        // a host's buffers hold whatever was there before: the module must write every sample
        std::fill (left.begin(), left.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill (right.begin(), right.end(), std::numeric_limits<float>::quiet_NaN());
        processed = processor.process (data) == kResultOk && processed;

        for (const auto* channel : { &left, &right })
        {
            for (const auto sample : *channel)
            {
                finite = finite && std::isfinite (sample);
                if (block < heldBlocks && std::isfinite (sample))
                    peakHeld = std::max (peakHeld, std::abs (sample));
            }
        }
    }

    char peak[32] = "silence";
    if (peakHeld > 0.0f)
        std::snprintf (peak, sizeof (peak), "%.1f dBFS", 20.0 * std::log10 (peakHeld));
    log.expect (processed, "every process call succeeds (" + std::to_string (heldBlocks + releaseBlocks) + " blocks)");
    log.expect (finite, "every output sample is finite");
    log.expect (peakHeld > 1.0e-4f, std::string ("the note is audible: peak ") + peak + " (above -80 dBFS)");

    log.expect (processor.setProcessing (false) == kResultOk, "setProcessing(false)");
    log.expect (component.setActive (false) == kResultOk, "setActive(false)");
}

template <typename Interface>
Interface* createInstance (CheckLog& log, IPluginFactory& factory, const Expected::ClassId& id, const TUID iid, const char* interfaceName)
{
    void* object = nullptr;
    const auto created = factory.createInstance (reinterpret_cast<FIDString> (id.bytes), iid, &object);
    log.expect (created == kResultOk && object != nullptr,
                std::string ("createInstance(") + id.what + ") returns an " + interfaceName);
    return static_cast<Interface*> (object);
}

void checkComponentIds (CheckLog& log, Vst::IComponent& component)
{
    TUID controllerId {};
    if (log.expect (component.getControllerClassId (controllerId) == kResultOk, "getControllerClassId succeeds"))
        log.expectBytes ("its controller class ID", controllerId, Expected::controllerClassId.bytes);

    auto* juceProcessor = query<FUnknown> (component, reinterpret_cast<const char*> (Expected::processorInterfaceId.bytes));
    log.expect (juceProcessor != nullptr, std::string ("the component answers the processor interface ID ") + Expected::processorInterfaceId.registryForm);
    if (juceProcessor != nullptr)
        juceProcessor->release();
}

// Connects or disconnects the two halves the way a host does, through their connection points.
bool linkHalves (Vst::IComponent& component, Vst::IEditController& controller, bool connect)
{
    auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    bool ok = componentPoint != nullptr && controllerPoint != nullptr;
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
    log.expect (count > 385, "publishes more than 385 parameters (" + std::to_string (count) + ")");

    Vst::ParameterInfo info {};
    if (log.expect (controller.getParameterInfo (0, info) == kResultOk, "parameter 0 info"))
        log.expectText ("parameter 0 title", toUtf8 (info.title), "Main Gesture");

    bool bypassFound = false;
    for (int32 i = 0; i < count && ! bypassFound; ++i)
        bypassFound = controller.getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0
                   && toUtf8 (info.title) == "Bypass";
    log.expect (bypassFound, "the framework's \"Bypass\" parameter is there");
}
} // namespace

void checkPlayback (CheckLog& log, IPluginFactory& factory)
{
    HostApplication host;

    log.section ("audio component");
    auto* component = createInstance<Vst::IComponent> (log, factory, Expected::componentClassId, Vst::IComponent_iid, "IComponent");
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

    log.section ("playing a note");
    if (auto* processor = query<Vst::IAudioProcessor> (*component, Vst::IAudioProcessor_iid))
    {
        playNote (log, *component, *processor);
        processor->release();
    }
    else
    {
        log.expect (false, "the component answers IAudioProcessor");
    }

    log.section ("shutting down");
    if (controller != nullptr)
    {
        log.expect (linkHalves (*component, *controller, false), "disconnect component and controller");
        log.expect (controller->terminate() == kResultOk, "terminate the controller");
        controller->release();
    }
    log.expect (component->terminate() == kResultOk, "terminate the component");
    component->release();
}
