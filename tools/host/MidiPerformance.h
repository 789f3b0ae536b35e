#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// MIDI to render: messages, each with its time in seconds from the start, in the order they are
// played (their times never decrease), and the time at which the performance ends.
struct MidiPerformance
{
    struct Message
    {
        double seconds;
        std::uint32_t offset;  // where its bytes start in `bytes`
        std::uint32_t size;
    };

    std::vector<Message> messages;
    std::vector<juce::uint8> bytes;
    double endSeconds = 0.0;  // the latest event's time, counting events that are not played (meta events)

    // The largest message a block's juce::MidiBuffer holds: it counts an event's bytes and its
    // six-byte header together in 16 bits.
    static constexpr std::uint32_t maxMessageBytes = 65535 - 6;

    // The sequence's messages in its order, without its meta events (and any message larger than
    // the above); it ends at its last event.
    static MidiPerformance of (const juce::MidiMessageSequence& sequence);
};

// Hands a performance's messages to a plug-in block by block, each at the sample nearest its
// time (std::llround of seconds times the sample rate). Blocks are asked for in order; each
// message goes into the block that holds its sample, and a message past the last block asked for
// is never handed over.
class MidiBlockScheduler
{
public:
    MidiBlockScheduler (const MidiPerformance& performance, double sampleRate);

    // Clears `buffer` and puts into it, in order, the messages whose samples lie before
    // start + numSamples and that no earlier block took, each at its sample less `start` (at
    // least 0).
    void fillBlock (juce::MidiBuffer& buffer, int start, int numSamples);

private:
    const MidiPerformance& performance;
    double sampleRate;
    size_t next = 0;
};
