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

void MidiBlockScheduler::fillBlock (juce::MidiBuffer& buffer, int start, int numSamples)
{
    buffer.clear();

    for (; next < performance.messages.size(); ++next)
    {
        const auto& message = performance.messages[next];
        const auto position = static_cast<int> (std::llround (message.seconds * sampleRate));

        if (position >= start + numSamples)
            break;

        // MidiBuffer::addEvent looks for an event's place from the buffer's start, so a block of
        // many events would cost their number squared. The messages come in time order, so each
        // belongs at the buffer's end: its storage (public, in the form addEvent writes: the int32
        // sample position, the uint16 size, the bytes) is appended to, which grows as a
        // juce::Array does, in linear time.
        juce::uint8 header[sizeof (juce::int32) + sizeof (juce::uint16)];
        juce::writeUnaligned<juce::int32> (header, juce::jmax (0, position - start));
        juce::writeUnaligned<juce::uint16> (header + sizeof (juce::int32), static_cast<juce::uint16> (message.size));
        buffer.data.addArray (static_cast<const juce::uint8*> (header), static_cast<int> (sizeof (header)));
        buffer.data.addArray (performance.bytes.data() + message.offset, static_cast<int> (message.size));
    }
}
