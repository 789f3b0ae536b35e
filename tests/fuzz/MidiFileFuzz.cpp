// Fuzz target: the command-line host's reader of MIDI files, given any bytes as a file. Besides
// the sanitizers' checks it requires that a refused file gives a reason; that a file read gives
// messages whose times are finite, at least 0, never decreasing and not past the end, and which
// are well-formed (a channel message of its length with data bytes below 0x80, a whole sysex from
// 0xF0 to 0xF7), as they are the only ones that may reach the plug-in; and that the blocks of a
// short render hold exactly those messages, in order, none before its sample and no block more
// than JUCE's VST3 hosting passes on.
#include "FuzzTarget.h"
#include "host/MidiFileReader.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

void requireWellFormed (const juce::uint8* bytes, size_t size)
{
    require (size > 0);
    const auto status = bytes[0];
    const auto dataEnd = bytes + size - (status == 0xf0 ? 1 : 0);

    if (status == 0xf0)
        require (size >= 2 && bytes[size - 1] == 0xf7 && size <= MidiPerformance::maxMessageBytes);
    else
        require (status >= 0x80 && status < 0xf0 && size == ((status & 0xe0) == 0xc0 ? 2u : 3u));

    for (auto* b = bytes + 1; b < dataEnd; ++b)
        require (*b < 0x80);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto read = readMidiFile (data, size);

    if (! read.performance)
    {
        require (read.error.isNotEmpty());
        return 0;
    }

    const auto& performance = *read.performance;
    require (std::isfinite (performance.endSeconds) && performance.endSeconds >= 0.0);
    double last = 0.0;

    for (const auto& message : performance.messages)
    {
        require (std::isfinite (message.seconds) && message.seconds >= last && message.seconds <= performance.endSeconds);
        require (message.offset <= performance.bytes.size() && message.size <= performance.bytes.size() - message.offset);
        requireWellFormed (performance.bytes.data() + message.offset, message.size);
        last = message.seconds;
    }

    // a render of up to ten seconds, in blocks of up to 512 samples at 48 kHz, each of at most the
    // events JUCE's VST3 hosting passes on, every message at its sample or, where more than that
    // fall on one sample, later: the render goes on past the end until every one is handed over,
    // a block at least each
    if (performance.endSeconds <= 10.0)
    {
        constexpr double sampleRate = 48000.0;
        MidiBlockScheduler scheduler (performance, sampleRate);
        juce::MidiBuffer block;
        size_t next = 0;
        juce::int64 late = 0;
        const auto total = (int) std::ceil (performance.endSeconds * sampleRate) + 1;

        for (int start = 0; start < total || next < performance.messages.size();)
        {
            require (start <= total + (int) performance.messages.size());
            require (scheduler.numLeft() == performance.messages.size() - next);

            const auto length = scheduler.fillBlock (block, start, 512);
            require (length >= 1 && length <= 512 && block.getNumEvents() <= MidiBlockScheduler::maxEventsPerBlock);

            for (const auto metadata : block)
            {
                require (next < performance.messages.size());
                const auto& message = performance.messages[next++];
                require (metadata.numBytes == (int) message.size);
                require (std::memcmp (metadata.data, performance.bytes.data() + message.offset, message.size) == 0);
                require (metadata.samplePosition >= 0 && metadata.samplePosition < length);

                const auto due = std::llround (message.seconds * sampleRate);
                require (start + metadata.samplePosition >= due);
                late += start + metadata.samplePosition > due ? 1 : 0;
            }

            start += length;
        }

        require (next == performance.messages.size() && late == scheduler.getDelays().numMessages);
    }

    return 0;
}
