/*
 * Drives velmoLib::Stutter one sample at a time through process and checks its public fields. The
 * unit records one loop while the input is heard, replays it until holdLength samples have passed,
 * and then records afresh. Other cases check how the read head wraps at any speed, how loop length
 * and repeats are clamped, and when the buffer is replaced on a capacity or rate change. They also
 * cover clearBuffer, and check that reads never leave the buffer, even for tiny loops, fast heads
 * or a buffer shrunk under the loop.
 */
#include "lib/velmo_juce_stutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using velmoLib::Stutter;

// Feeds 1, 2, 3, ... so every output names the input it came from.
std::vector<float> runCounting (Stutter& unit, int samples, int firstValue = 1)
{
    std::vector<float> out;
    for (int n = 0; n < samples; ++n)
    {
        // firstValue + n lets a later run continue the count or, as with 100, stand apart from
        // what is already recorded.
        auto in = static_cast<float> (firstValue + n);
        out.push_back (unit.process (&in));
    }
    return out;
}

// Capacity is set first because the loop length is clamped to the buffer, and repeats come after
// the loop length because the hold is counted in loops of that length.
void configure (Stutter& unit, int capacity, int loop, int repeats, float speed)
{
    unit.setCapacity (capacity);
    unit.setLoopLength (loop);
    unit.setRepeats (repeats);
    unit.setSpeed (speed);
}

TEST (Stutter, ConstructedUnitRecordsAndIsSafeToRun)
{
    Stutter unit;
    // A fresh unit has 4410 slots, a one-sample loop and a hold of 44100 samples, the same hold
    // that non-positive repeats give.
    EXPECT_EQ (unit.capacity, 4410);
    EXPECT_EQ (unit.loopLength, 1);
    EXPECT_EQ (unit.holdLength, 44100.0f);
    EXPECT_FALSE (unit.playing);

    float in = 0.5f;
    // Before any loop is recorded the unit is recording, and the sample just written is read
    // straight back.
    EXPECT_EQ (unit.process (&in), 0.5f);
}

TEST (Stutter, RecordsThenHoldsThenRecordsAgain)
{
    // Loop of 4 held for 8 samples: four recorded (and heard while written), played
    // once more, then a fresh stretch of four.
    Stutter unit;
    configure (unit, 16, 4, 2, 1.0f);
    // holdLength is repeats times loop length: 2 × 4 = 8.
    ASSERT_EQ (unit.holdLength, 8.0f);

    const auto out = runCounting (unit, 20);
    // Samples 1–4 are written and heard, and 5–8 replay slots 0–3. After the eighth sample the
    // hold ends, so inputs 9–12 are recorded and heard in their turn.
    const std::vector<float> expected = { 1, 2, 3, 4,   1, 2, 3, 4,
                                          9, 10, 11, 12, 9, 10, 11, 12,
                                          17, 18, 19, 20 };
    EXPECT_EQ (out, expected);
}

TEST (Stutter, RecordingStateFollowsTheCounter)
{
    Stutter unit;
    configure (unit, 16, 4, 3, 1.0f);   // hold 12

    std::vector<bool> playingAfter;
    float in = 0.0f;
    for (int n = 0; n < 14; ++n)
    {
        unit.process (&in);
        playingAfter.push_back (unit.playing);
    }

    // playing turns true once four samples (one loop) are recorded and false again after the
    // twelfth, when the counter wraps to 0; two more samples leave it at 2.
    const std::vector<bool> expected = { false, false, false, true, true, true, true,
                                         true, true, true, true, false, false, false };
    EXPECT_EQ (playingAfter, expected);
    EXPECT_EQ (unit.counter, 2);
}

TEST (Stutter, HalfSpeedInterpolatesAndWrapsToSlotZeroAtTheBufferEnd)
{
    // The loop fills the whole buffer, so its last slot is the buffer's last slot.
    Stutter unit;
    configure (unit, 4, 4, 10, 0.5f);

    const auto out = runCounting (unit, 10);
    // While recording, the head reads behind the writes at half speed: positions 0, 0.5, 1 and 1.5
    // give 1, 1.5, 2 and 2.5. Replay goes on at 2, 2.5, 3 and 3.5, and 4 wraps to slot 0.
    const std::vector<float> expected = { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f,
                                          2.5f,   // halfway from slot 3 (4) back to slot 0 (1)
                                          1.0f, 1.5f };
    EXPECT_EQ (out, expected);
}

TEST (Stutter, ReverseSpeedWrapsBelowZero)
{
    Stutter unit;
    configure (unit, 16, 4, 100, 1.0f);
    runCounting (unit, 4);   // records 1..4, head back at 0

    unit.setSpeed (-1.0f);
    const auto out = runCounting (unit, 6);
    // Each sample reads before the head moves. Slot 0 gives 1, then the head drops to −1 and gains
    // one loop length to reach slot 3 (value 4). From there it counts down through 3, 2 and 1 and
    // wraps again.
    const std::vector<float> expected = { 1, 4, 3, 2, 1, 4 };
    EXPECT_EQ (out, expected);
}

TEST (Stutter, HeadOutsideTheLoopIsBroughtBackOneLoopPerSample)
{
    struct Case { float startHead; float speed; std::vector<float> expectedHeads; };
    const std::vector<Case> cases = {
        // negative: one addition of the loop length per sample
        { -10.0f, 1.0f,  { -5.0f, 0.0f, 1.0f } },
        // beyond a shortened loop: one subtraction per sample
        { 11.0f,  1.0f,  { 8.0f, 5.0f, 2.0f, 3.0f } },
        { 11.5f,  -1.0f, { 6.5f, 1.5f, 0.5f, -0.5f } },
    };

    for (const auto& c : cases)
    {
        Stutter unit;
        configure (unit, 16, 16, 100, c.speed);
        runCounting (unit, 16);   // the buffer holds 1..16
        unit.setLoopLength (4);
        unit.readPosition = c.startHead;

        for (const float expectedHead : c.expectedHeads)
        {
            float in = 0.0f;
            const float out = unit.process (&in);
            EXPECT_EQ (unit.readPosition, expectedHead) << "start " << c.startHead;
            // Whatever the forced head, the read lands among the recorded values 1..16.
            EXPECT_GE (out, 1.0f);
            EXPECT_LE (out, 16.0f);
        }
    }
}

TEST (Stutter, HeadBeyondAShortenedLoopReadsTheOldRecording)
{
    Stutter unit;
    configure (unit, 16, 16, 100, 1.0f);
    runCounting (unit, 14);   // head at 14

    // Shrinking the loop to 5 leaves the head at 14. Each sample takes one loop length off before
    // reading: 14→9, then 10→5, then 6→1, and 2 lies inside and is read as it is.
    unit.setLoopLength (5);
    const auto out = runCounting (unit, 4, 100);
    const std::vector<float> expected = { 10, 6, 2, 3 };  // slots 9, 5, 1, 2
    EXPECT_EQ (out, expected);
}

TEST (Stutter, LoopLengthIsClampedToTheBuffer)
{
    struct Case { int request; int expected; };
    // Requests below 1 become 1, and those above the 100-slot buffer become 100.
    const Case cases[] = { { 0, 1 }, { -3, 1 }, { 7, 7 }, { 100, 100 }, { 105, 100 } };

    for (const auto& c : cases)
    {
        Stutter unit;
        unit.setCapacity (100);
        unit.setLoopLength (c.request);
        EXPECT_EQ (unit.loopLength, c.expected) << c.request;

        // The hold is counted in loops of the clamped length.
        unit.setRepeats (3);
        EXPECT_EQ (unit.holdLength, 3.0f * (float) c.expected) << c.request;
    }
}

TEST (Stutter, RepeatsSetTheHoldLength)
{
    struct Case { int repeats; float expectedHold; };
    // With a loop of 250, 1 repeat holds 250 samples and 16 hold 4000, while zero or negative
    // repeats fall back to 44100.
    const Case cases[] = { { 1, 250.0f }, { 16, 4000.0f }, { 0, 44100.0f }, { -2, 44100.0f } };

    for (const auto& c : cases)
    {
        Stutter unit;
        unit.setCapacity (1000);
        unit.setLoopLength (250);
        unit.setRepeats (c.repeats);
        EXPECT_EQ (unit.holdLength, c.expectedHold) << c.repeats;
    }
}

TEST (Stutter, SpeedIsStoredUnlessNotFinite)
{
    Stutter unit;
    unit.setSpeed (-2.5f);
    EXPECT_EQ (unit.speed, -2.5f);

    // NaN leaves the previous speed in place.
    unit.setSpeed (std::nanf (""));
    EXPECT_EQ (unit.speed, -2.5f);
}

TEST (Stutter, CapacityChangeReplacesTheBufferOnlyWhenItDiffers)
{
    Stutter unit;
    configure (unit, 64, 8, 4, 1.0f);
    runCounting (unit, 5);
    const float* before = unit.buffer.get();

    // The same capacity leaves the buffer, positions and counter untouched.
    unit.setCapacity (64);
    EXPECT_EQ (unit.buffer.get(), before);
    EXPECT_EQ (unit.writePosition, 5);
    EXPECT_EQ (unit.counter, 5);

    unit.setCapacity (0);   // ignored
    EXPECT_EQ (unit.capacity, 64);

    // A different capacity brings a silent buffer and rewinds the write position, read position
    // and counter, but keeps the loop settings.
    unit.setCapacity (32);
    EXPECT_EQ (unit.capacity, 32);
    EXPECT_EQ (unit.writePosition, 0);
    EXPECT_EQ (unit.counter, 0);
    EXPECT_EQ (unit.readPosition, 0.0f);
    EXPECT_EQ (unit.loopLength, 8) << "loop settings survive";
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (unit.buffer[static_cast<std::size_t> (i)], 0.0f);
}

TEST (Stutter, SampleRateScalesTheCapacity)
{
    struct Case { double rate; int expectedCapacity; };
    // Capacity is scaled by the new rate over the previous one (44100 here) and truncated: 529201
    // × 48000 / 44100 ≈ 576001.09 gives 576001.
    const Case cases[] = {
        { 48000.0, 576001 },   // no slot of slack, unlike the delay line
        { 44100.0, 529201 },
        { 0.0,     529201 },   // ignored
    };

    for (const auto& c : cases)
    {
        Stutter unit;
        unit.setCapacity (529201);
        unit.setSampleRate (c.rate);
        EXPECT_EQ (unit.capacity, c.expectedCapacity) << c.rate;
    }
}

TEST (Stutter, ClearSilencesAndRewinds)
{
    Stutter unit;
    configure (unit, 32, 8, 4, 1.0f);
    runCounting (unit, 11);
    const bool wasPlaying = unit.playing;

    // clearBuffer silences the buffer and rewinds the positions and counter, but leaves playing
    // and the loop length as they were.
    unit.clearBuffer();
    EXPECT_EQ (unit.counter, 0);
    EXPECT_EQ (unit.writePosition, 0);
    EXPECT_EQ (unit.readPosition, 0.0f);
    EXPECT_EQ (unit.playing, wasPlaying);
    EXPECT_EQ (unit.loopLength, 8);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (unit.buffer[static_cast<std::size_t> (i)], 0.0f);
}

// Whatever the loop and speed, every output is a blend of buffer slots (recorded
// inputs or silence) and the head stays near the loop: a read outside the buffer
// would show up as garbage here (and under the address sanitizer).
TEST (Stutter, ReadsStayInsideTheBufferForTinyLoopsAndFastHeads)
{
    struct Case { int capacity; int loop; float speed; };
    const Case cases[] = {
        { 8, 1, 4.0f },   { 8, 1, -4.0f },   { 8, 2, 3.99f },  { 8, 3, -3.7f },
        { 8, 4, 4.0f },   { 8, 8, -0.3f },   { 1, 1, 4.0f },   { 5000, 1, 4.0f },
        { 5000, 2, -4.0f }, { 5000, 3, 3.3f }, { 5000, 5000, -0.3f }, { 5000, 5000, 0.7f },
    };

    for (const auto& c : cases)
    {
        Stutter unit;
        // With three repeats and a hold of at most 15000 samples, each unit cycles between
        // recording and replay within the 20000 samples.
        configure (unit, c.capacity, c.loop, 3, c.speed);

        for (int n = 0; n < 20000; ++n)
        {
            // Inputs lie in [0.25, 1], so any blend of recorded slots and silent slots stays
            // within [0, 1].
            auto in = 0.25f + 0.75f * static_cast<float> ((n * 7919) % 1000) / 1000.0f;
            const float out = unit.process (&in);

            ASSERT_TRUE (out >= 0.0f && out <= 1.0f)
                << "capacity " << c.capacity << " loop " << c.loop << " speed " << c.speed << " at " << n;
            // Speeds reach 4 samples per step, so the head is allowed the capacity plus four.
            ASSERT_LE (std::abs (unit.readPosition), static_cast<float> (c.capacity) + 4.0f)
                << "the head must not drift away";
        }
    }
}

TEST (Stutter, BufferShrunkBelowTheLoopStaysInside)
{
    Stutter unit;
    configure (unit, 1000, 1000, 2, -4.0f);
    unit.setCapacity (10);   // the loop stays 1000 until the owner sets it again

    for (int n = 0; n < 5000; ++n)
    {
        float in = 0.5f;
        const float out = unit.process (&in);
        // Outputs can only be silence from the fresh 10-slot buffer or the constant input 0.5.
        ASSERT_TRUE (out == 0.0f || out == 0.5f) << n;
        // Writes wrap at the new capacity, not at the 1000-sample loop.
        ASSERT_LT (unit.writePosition, unit.capacity);
    }
}

} // namespace
