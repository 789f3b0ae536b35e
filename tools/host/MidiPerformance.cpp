#include "host/MidiPerformance.h"

#include <cmath>

MidiPerformance MidiPerformance::of (const juce::MidiMessageSequence& sequence)
{
    MidiPerformance performance;

    for (const auto* event : sequence)
    {
        const auto& message = event->message;
        const auto size = static_cast<std::uint32_t> (message.getRawDataSize());

        if (message.isMetaEvent() || size == 0 || size > maxMessageBytes)
            continue;

        performance.messages.push_back ({ message.getTimeStamp(), static_cast<std::uint32_t> (performance.bytes.size()), size });
        performance.bytes.insert (performance.bytes.end(), message.getRawData(), message.getRawData() + size);
    }

    performance.endSeconds = sequence.getEndTime();
    return performance;
}

MidiBlockScheduler::MidiBlockScheduler (const MidiPerformance& p, double rate)
    : performance (p), sampleRate (rate)
{
}

juce::int64 MidiBlockScheduler::sampleOf (size_t message) const
{
    return std::llround (performance.messages[message].seconds * sampleRate);
}

int MidiBlockScheduler::fillBlock (juce::MidiBuffer& buffer, int start, int numSamples)
{
    buffer.clear();

    const auto& messages = performance.messages;
    constexpr auto maxEvents = static_cast<size_t> (maxEventsPerBlock);
    auto end = static_cast<juce::int64> (start) + juce::jmax (1, numSamples);

    // The messages come in time order: more than a block carries fall within it exactly when the
    // first message that would not fit has its sample before the block's end. The block then ends
    // at that sample, or, when that sample is the block's first, after its first sample.
    if (messages.size() - next > maxEvents)
        if (const auto firstLeftOver = sampleOf (next + maxEvents); firstLeftOver < end)
            end = juce::jmax (static_cast<juce::int64> (start) + 1, firstLeftOver);

    for (size_t taken = 0; next < messages.size() && taken < maxEvents; ++next, ++taken)
    {
        const auto& message = messages[next];
        const auto position = sampleOf (next);

        if (position >= end)
            break;

        // a message of a sample that held more than a block carries, handed over now
        if (const auto late = start - juce::jmax (static_cast<juce::int64> (0), position); late > 0)
        {
            ++delays.numMessages;
            delays.maxSamples = juce::jmax (delays.maxSamples, late);
        }

        // MidiBuffer::addEvent looks for an event's place from the buffer's start, so a block of
        // many events would cost their number squared. The messages come in time order, so each
        // belongs at the buffer's end: its storage (public, in the form addEvent writes: the int32
        // sample position, the uint16 size, the bytes) is appended to, which grows as a
        // juce::Array does, in linear time.
        juce::uint8 header[sizeof (juce::int32) + sizeof (juce::uint16)];
        juce::writeUnaligned<juce::int32> (header, static_cast<juce::int32> (juce::jmax (static_cast<juce::int64> (0), position - start)));
        juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), static_cast<juce::uint16> (message.size));
        buffer.data.addArray (static_cast<const juce::uint8*> (header), static_cast<int> (sizeof (header)));
        buffer.data.addArray (performance.bytes.data() + message.offset, static_cast<int> (message.size));
    }

    return static_cast<int> (end - start);
}
