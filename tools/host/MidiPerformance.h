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
// time (std::llround of seconds times the sample rate). Blocks are asked for in order, each
// starting where the one before ended; each message goes into the block that holds its sample,
// and a message past the last block asked for is never handed over.
//
// A block carries at most maxEventsPerBlock messages. Where more fall within the samples asked
// for, the block is made shorter: it ends before the sample of the first message that does not
// fit, so that every message is still handed over at its own sample. Where more than that fall on
// one sample, that sample is a block of its own holding the first maxEventsPerBlock of them, and
// the rest go, in order, to the blocks that follow, a sample later each time; getDelays() counts
// them.
class MidiBlockScheduler
{
public:
    MidiBlockScheduler (const MidiPerformance& performance, double sampleRate);

    // The most events JUCE's VST3 hosting hands a plug-in in one block. Its conversion of a
    // block's juce::MidiBuffer into the plug-in's event list (MidiEventList::toEventList in
    // juce_audio_processors/format_types/juce_VST3Common.h: "Steinberg's Host Checker states that
    // no more than 2048 events are allowed at once") counts the buffer's messages in order and
    // drops every one after the 2048th, without a word. Every message counts: also the
    // controllers, pitch bend and channel pressure that it hands the plug-in as parameter changes
    // through the plug-in's MIDI mapping, and the messages it converts into nothing.
    static constexpr int maxEventsPerBlock = 2048;

    // Clears `buffer` and puts into it, in order, the messages that no earlier block took and
    // whose samples lie before the block's end, each at its sample less `start` (at least 0), at
    // most maxEventsPerBlock of them. Returns the block's length, from 1 to numSamples (at least
    // 1): numSamples unless more than maxEventsPerBlock messages fall within it (above).
    [[nodiscard]] int fillBlock (juce::MidiBuffer& buffer, int start, int numSamples);

    // The messages handed over later than their sample because more than maxEventsPerBlock fell
    // on one sample, and the largest delay of one, in samples.
    struct Delays
    {
        juce::int64 numMessages = 0;
        juce::int64 maxSamples = 0;
    };

    const Delays& getDelays() const { return delays; }

    // The messages no block has taken yet: after the last block asked for, those past its end.
    size_t numLeft() const { return performance.messages.size() - next; }

private:
    juce::int64 sampleOf (size_t message) const;

    const MidiPerformance& performance;
    double sampleRate;
    size_t next = 0;
    Delays delays;
};
