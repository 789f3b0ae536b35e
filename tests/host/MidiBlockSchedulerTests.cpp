#include "host/MidiPerformance.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// How the command-line host hands a performance's messages to the plug-in block by block: every
// message exactly once, in order, no block holding more than JUCE's VST3 hosting passes on, each
// message at its own sample unless more than that fall on one sample.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int limit = MidiBlockScheduler::maxEventsPerBlock;

// Messages at the given samples, each a controller whose data bytes count it, so that each is told
// apart where it is handed over.
MidiPerformance performanceAt (const std::vector<int>& samples)
{
    MidiPerformance performance;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const juce::uint8 message[] = { 0xb0, (juce::uint8) ((i >> 7) & 0x7f), (juce::uint8) (i & 0x7f) };
        performance.messages.push_back ({ samples[i] / sampleRate, (std::uint32_t) performance.bytes.size(), 3 });
        performance.bytes.insert (performance.bytes.end(), message, message + 3);
        performance.endSeconds = samples[i] / sampleRate;
    }

    return performance;
}

struct Block
{
    int start, length;
    std::vector<int> counts;  // the count in the data bytes of each message, in order
    std::vector<int> samples; // the sample of each message from the render's start
};

// The blocks of a render of `total` samples, asked for as HostSession::render asks for them.
std::vector<Block> blocksOf (MidiBlockScheduler& scheduler, int total)
{
    std::vector<Block> blocks;
    juce::MidiBuffer midi;

    for (int start = 0; start < total;)
    {
        Block block { start, scheduler.fillBlock (midi, start, juce::jmin (blockSize, total - start)), {}, {} };

        for (const auto metadata : midi)
        {
            block.counts.push_back ((metadata.data[1] << 7) | metadata.data[2]);
            block.samples.push_back (start + metadata.samplePosition);
            EXPECT_LT (metadata.samplePosition, block.length);
        }

        blocks.push_back (block);

        if (block.length < 1)
            break;

        start += block.length;
    }

    return blocks;
}

std::vector<int> repeated (int sample, int times) { return std::vector<int> ((size_t) times, sample); }

std::vector<int> operator+ (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (MidiBlockScheduler, HandsEveryMessageOverWithinTheEventsABlockCarries)
{
    // 3000 messages over the first 512 samples, six on some samples
    std::vector<int> spread;

    for (int i = 0; i < 3000; ++i)
        spread.push_back (i * 512 / 3000);

    struct Case
    {
        const char* what;
        std::vector<int> samples;
        juce::int64 late, maxLate;   // the messages handed over after their sample, and by how much at most
        bool blocksOfBlockSize;      // every block but the last of 512 samples, as before
    };

    const Case cases[] {
        { "a block's worth in each of two blocks", repeated (100, limit) + repeated (600, limit), 0, 0, true },
        { "more than a block carries over its samples", spread, 0, 0, false },
        { "a block's worth on one sample and one more after it in its block", repeated (100, limit) + repeated (200, 1), 0, 0, false },
        { "2,100 on one sample", repeated (24000, 2101), 53, 1, false },
        { "5,000 on one sample", repeated (300, 5000), 5000 - limit, 2, false },
        // the rest of sample 0 goes on past sample 1, whose own messages go later too
        { "4,100 on sample 0 and ten on sample 1", repeated (0, 4100) + repeated (1, 10), 4100 - limit + 10, 2, false },
    };

    for (const auto& c : cases)
    {
        const auto performance = performanceAt (c.samples);
        MidiBlockScheduler scheduler (performance, sampleRate);
        const auto total = c.samples.back() + 2000;
        const auto blocks = blocksOf (scheduler, total);

        int handed = 0, end = 0;
        juce::int64 late = 0, maxLate = 0;

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto& block = blocks[b];
            EXPECT_EQ (block.start, end) << c.what;
            EXPECT_TRUE (block.length >= 1 && block.length <= blockSize) << c.what << ": a block of " << block.length;
            EXPECT_LE (block.counts.size(), (size_t) limit) << c.what;

            if (c.blocksOfBlockSize && b + 1 < blocks.size())
                EXPECT_EQ (block.length, blockSize) << c.what;

            for (size_t i = 0; i < block.counts.size(); ++i)
            {
                ASSERT_EQ (block.counts[i], handed) << c.what << ": in order, each once";
                const auto due = c.samples[(size_t) handed++];
                ASSERT_GE (block.samples[i], due) << c.what;
                late += block.samples[i] > due ? 1 : 0;
                maxLate = juce::jmax (maxLate, (juce::int64) (block.samples[i] - due));
            }

            end = block.start + block.length;
        }

        EXPECT_EQ (end, total) << c.what;
        EXPECT_EQ (handed, (int) c.samples.size()) << c.what;
        EXPECT_EQ (late, c.late) << c.what;
        EXPECT_EQ (maxLate, c.maxLate) << c.what;
        EXPECT_EQ (scheduler.getDelays().numMessages, c.late) << c.what;
        EXPECT_EQ (scheduler.getDelays().maxSamples, c.maxLate) << c.what;
    }
}

TEST (MidiBlockScheduler, AShortBlockEndsAtTheFirstMessageThatDoesNotFit)
{
    // the block from 0 ends at sample 200, where the message over the limit is; the next one
    // starts there and is whole again
    const auto performance = performanceAt (repeated (100, limit) + repeated (200, 1) + repeated (900, 1));
    MidiBlockScheduler scheduler (performance, sampleRate);
    const auto blocks = blocksOf (scheduler, 1000);

    ASSERT_GE (blocks.size(), 3u);
    EXPECT_EQ (blocks[0].length, 200);
    EXPECT_EQ (blocks[0].counts.size(), (size_t) limit);
    EXPECT_EQ (blocks[1].start, 200);
    EXPECT_EQ (blocks[1].length, blockSize);
    EXPECT_EQ (blocks[1].samples, (std::vector<int> { 200 }));

    // and where the sample over the limit is the block's first, the block is that one sample
    const auto crowded = performanceAt (repeated (0, limit + 1));
    MidiBlockScheduler crowdedScheduler (crowded, sampleRate);
    const auto crowdedBlocks = blocksOf (crowdedScheduler, 100);
    ASSERT_GE (crowdedBlocks.size(), 2u);
    EXPECT_EQ (crowdedBlocks[0].length, 1);
    EXPECT_EQ (crowdedBlocks[1].samples, (std::vector<int> { 1 }));
}
