// PANIC's clear in slices, through the chain's own interface. The chain's sound is
// pinned by the bit-exact chain test and the golden renders.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /** A chain whose loop rings loud, heard fully wet at unity gain: while it plays
        the dry signal only, its output is exactly 0. */
    struct RingingChain
    {
        explicit RingingChain (int blockSize) : buffer (2, blockSize)
        {
            settings.feedback = 0.9f;
            settings.crossFeed = 0.9f;          // Modulation_Amount at 100 %
            settings.modDelayFeedback = 0.1f;
            chain.parameterSmoothers[1]->state = 1.0f;   // output gain, settled at 0 dB
            chain.parameterSmoothers[2]->state = 1.0f;   // dry/wet, settled fully wet
        }

        /** A block of noise in numCalls calls of equal length (the last takes the rest);
            returns the output's peak. */
        float runBlock (int numSamples, int numCalls = 1)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            chain.beginBlock (settings);

            for (int call = 0, start = 0; call < numCalls; ++call)
            {
                const int end = call == numCalls - 1 ? numSamples : start + numSamples / numCalls;
                chain.process (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), end - start, targets);
                start = end;
            }

            return juce::jmax (buffer.getMagnitude (0, 0, numSamples), buffer.getMagnitude (1, 0, numSamples));
        }

        /** Rings the loop up for a second. */
        void ringUp (int blockSize)
        {
            float peak = 0.0f;
            for (int done = 0; done < 44100; done += blockSize)
                peak = runBlock (blockSize);
            ASSERT_GT (peak, 0.1f);
        }

        EchoChain chain;
        EchoChain::BlockSettings settings = corvanteelTest::defaultChainSettings();
        EchoChain::SmootherTargets targets { 5000.0f, 1.0f, 1.0f };
        juce::AudioBuffer<float> buffer;
        juce::Random random { 8 };
    };

    /** How many samples the clear takes: 1024 buffer samples per block sample. */
    int clearLength (const EchoChain& chain)
    {
        size_t total = 0;
        for (int c = 0; c < EchoChain::numChannels; ++c)
            total += (size_t) chain.mainDelay[c]->length + (size_t) chain.modDelay[c]->length
                     + (size_t) chain.stutterUnit[c]->capacity;
        return (int) ((total + 1023) / 1024);
    }

    bool everyEchoBufferSilent (const EchoChain& chain)
    {
        const auto silent = [] (const float* data, int length)
        {
            return std::all_of (data, data + length, [] (float s) { return s == 0.0f; });
        };

        for (int c = 0; c < EchoChain::numChannels; ++c)
            if (! silent (chain.mainDelay[c]->buffer.get(), chain.mainDelay[c]->length)
                || ! silent (chain.modDelay[c]->buffer.get(), chain.modDelay[c]->length)
                || ! silent (chain.stutterUnit[c]->buffer.get(), chain.stutterUnit[c]->capacity))
                return false;
        return true;
    }
}

// The clear's share of each block follows the block's length: whatever the block
// size, the clear lasts the same number of samples, all of them dry.
TEST (EchoChain, ClearInSlicesPlaysDryUntilItsLastSlice)
{
    for (const int blockSize : { 64, 333, 2048 })
    {
        SCOPED_TRACE (blockSize);
        RingingChain ringing (blockSize);
        ASSERT_NO_FATAL_FAILURE (ringing.ringUp (blockSize));

        auto& chain = ringing.chain;
        chain.startClear();
        const int blocksNeeded = (clearLength (chain) + blockSize - 1) / blockSize;

        for (int block = 0; block < blocksNeeded; ++block)
        {
            ASSERT_TRUE (chain.isClearing()) << block;
            EXPECT_EQ (ringing.runBlock (blockSize), 0.0f) << block;
        }

        EXPECT_FALSE (chain.isClearing());
        EXPECT_TRUE (everyEchoBufferSilent (chain));
        EXPECT_EQ (chain.mainDelay[0]->writeIndex, 0);

        ringing.runBlock (blockSize);
        EXPECT_EQ (chain.mainDelay[0]->writeIndex, blockSize) << "the chain runs again";
    }
}

// The processor runs a block in several calls when MIDI cuts it: a block that
// begins while the clear is under way plays dry to its end, even after an early
// call has cleared the last slice, so the old echo cannot return mid-block.
TEST (EchoChain, ABlockThatBeginsClearingStaysDryInEveryCall)
{
    RingingChain ringing (1024);
    ASSERT_NO_FATAL_FAILURE (ringing.ringUp (512));

    auto& chain = ringing.chain;
    chain.startClear();

    int left = clearLength (chain);
    for (; left > 512; left -= 512)
        ringing.runBlock (512);

    // The first call clears the last slice, the second plays dry all the same.
    ringing.runBlock (2 * left, 2);
    EXPECT_FALSE (chain.isClearing());
    EXPECT_EQ (ringing.buffer.getMagnitude (0, 2 * left), 0.0f);
    EXPECT_TRUE (everyEchoBufferSilent (chain));
    EXPECT_EQ (chain.mainDelay[0]->writeIndex, 0);

    ringing.runBlock (100, 2);
    EXPECT_EQ (chain.mainDelay[0]->writeIndex, 100) << "the next block runs the chain";
}
