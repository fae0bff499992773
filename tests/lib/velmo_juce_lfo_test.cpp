/*
 * Tests velmoLib::Lfo through getSample(false) and by reading and writing its public state
 * directly. As the expectations show, each shape's table holds 1024 entries per cycle, phase
 * indexes it, and increment is 1024 times the frequency over the sample rate.
 */
#include "lib/velmo_juce_lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using velmoLib::Lfo;

// Reads entry `index` of a shape through getSample: a still oscillator parked there.
float entryOf (Lfo& lfo, int shape, int index)
{
    lfo.setShape (shape);
    // With a zero increment the phase never moves, so getSample returns exactly the entry at the
    // parked index.
    lfo.increment = 0.0f;
    lfo.phase = static_cast<float> (index);
    return lfo.getSample (false);
}

TEST (Lfo, StandsStillOnTheSinesFirstEntryUntilAFrequencyIsSet)
{
    Lfo lfo;
    // The default increment is 0, so every call returns sine entry 0, which is 0.
    EXPECT_EQ (lfo.increment, 0.0f);

    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (lfo.getSample (false), 0.0f);
}

TEST (Lfo, TableEntries)
{
    struct Case { int shape; int index; float expected; };
    // Sine peaks at a quarter cycle (256). Square switches at 512. rampUp is index / 512 - 1, so
    // 1023 gives about 0.998. Triangle climbs from -1 to 1 over the first half and falls back over
    // the second.
    const Case cases[] = {
        { Lfo::sine,     0,    0.0f },
        { Lfo::sine,     256,  1.0f },
        { Lfo::sine,     768,  -1.0f },
        { Lfo::square,   0,    1.0f },
        { Lfo::square,   511,  1.0f },
        { Lfo::square,   512,  -1.0f },
        { Lfo::square,   1023, -1.0f },
        { Lfo::rampUp,   0,    -1.0f },
        { Lfo::rampUp,   512,  0.0f },
        { Lfo::rampUp,   1023, 1023.0f / 512.0f - 1.0f },
        { Lfo::rampDown, 0,    1.0f },
        { Lfo::rampDown, 512,  0.0f },
        { Lfo::rampDown, 1023, -1023.0f / 512.0f + 1.0f },
        { Lfo::triangle, 0,    -1.0f },
        { Lfo::triangle, 256,  0.0f },
        { Lfo::triangle, 511,  511.0f / 256.0f - 1.0f },
        { Lfo::triangle, 512,  1.0f },
        { Lfo::triangle, 1023, 3.0f - 2.0f * 1023.0f / 512.0f },
        { 6,             100,  0.0f },   // unknown shapes are silent
        { -1,            100,  0.0f },
    };

    Lfo lfo;
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (entryOf (lfo, c.shape, c.index), c.expected) << "shape " << c.shape << " entry " << c.index;
}

TEST (Lfo, SineIsSymmetricAndBounded)
{
    Lfo lfo;
    for (int i = 0; i < 512; ++i)
    {
        const float a = entryOf (lfo, Lfo::sine, i);
        // Entries 512 apart are half a cycle apart, where a sine changes sign.
        const float b = entryOf (lfo, Lfo::sine, i + 512);
        ASSERT_NEAR (a, -b, 1e-6f) << i;
        ASSERT_LE (std::abs (a), 1.0f);
    }
}

TEST (Lfo, IncrementFollowsFrequencyAndRate)
{
    Lfo lfo;
    lfo.setFrequency (1.0f);
    // At the default 44100 Hz, 1 Hz gives 1024 / 44100, about 0.0232 entries per sample.
    EXPECT_FLOAT_EQ (lfo.increment, 1024.0f / 44100.0f);

    lfo.setSampleRate (96000.0);
    // A new rate is used only by the next setFrequency, which here gives 1024 / 96000 * 3.
    EXPECT_FLOAT_EQ (lfo.increment, 1024.0f / 44100.0f) << "the rate alone does not recompute";

    lfo.setFrequency (3.0f);
    EXPECT_FLOAT_EQ (lfo.increment, 1024.0f / 96000.0f * 3.0f);

    // A NaN frequency is ignored and the increment is kept.
    lfo.setFrequency (std::nanf (""));
    EXPECT_FLOAT_EQ (lfo.increment, 1024.0f / 96000.0f * 3.0f);
}

TEST (Lfo, FirstValueComesFromThePhaseBeforeTheAdvance)
{
    Lfo lfo;
    lfo.setFrequency (1000.0f);
    // The first call returns entry 0 and only then advances the phase.
    EXPECT_EQ (lfo.getSample (false), 0.0f);
    EXPECT_GT (lfo.phase, 0.0f);
}

// The ramp drops once per cycle; the spacing of the drops is the period.
TEST (Lfo, PeriodMatchesTheFrequency)
{
    struct Case { double rate; float hz; };
    const Case cases[] = { { 44100.0, 1.0f }, { 44100.0, 7.5f }, { 96000.0, 2.0f }, { 96000.0, 440.0f } };

    for (const auto& c : cases)
    {
        Lfo lfo;
        lfo.setSampleRate (c.rate);
        lfo.setShape (Lfo::rampUp);
        lfo.setFrequency (c.hz);

        std::vector<int> drops;
        float previous = lfo.getSample (false);
        // Four seconds, so even 1 Hz yields about four drops, enough for the three required.
        const int samples = static_cast<int> (c.rate * 4.0);

        for (int n = 1; n < samples; ++n)
        {
            const float value = lfo.getSample (false);
            if (value < previous)
                drops.push_back (n);
            previous = value;
        }

        ASSERT_GE (drops.size(), 3u) << c.hz;
        const double measured = static_cast<double> (drops.back() - drops.front())
                                / static_cast<double> (drops.size() - 1);
        // One cycle lasts rate / hz samples, for example 44100 / 7.5 = 5880.
        const double expected = c.rate / static_cast<double> (c.hz);
        EXPECT_NEAR (measured, expected, expected * 1e-3) << c.hz << " Hz at " << c.rate;
    }
}

TEST (Lfo, RandomShapeHoldsForACycleAndChangesAtTheWrap)
{
    Lfo lfo;
    lfo.setShape (Lfo::random);
    // 1024 * 1000 / 44100 is about 23.2 entries per sample, so 1024 / 23.2 gives about 44 samples
    // per cycle.
    lfo.setFrequency (1000.0f);   // about 44 samples per cycle

    float held = lfo.getSample (false);
    EXPECT_EQ (lfo.randomIndex, 1) << "the first call advances";

    int changes = 0;
    for (int n = 0; n < 44100; ++n)
    {
        // the phase about to be read lies below the one read last: a new cycle
        const bool newCycle = static_cast<int> (lfo.phase) < lfo.previousIndex;
        const float value = lfo.getSample (false);

        ASSERT_GE (value, -1.0f);
        ASSERT_LT (value, 1.0f);
        // The held value must change exactly when a new cycle starts, and at no other sample.
        ASSERT_EQ (value != held, newCycle) << "sample " << n;

        changes += newCycle ? 1 : 0;
        held = value;
    }

    // 44100 samples at 1000 Hz span 1000 cycles.
    EXPECT_NEAR (changes, 1000, 2);
}

TEST (Lfo, RandomTablesDifferBetweenInstances)
{
    Lfo a, b;
    int same = 0;
    for (std::size_t i = 0; i < 1024; ++i)
        same += (a.randomTable[i] == b.randomTable[i]) ? 1 : 0;

    // Fewer than 8 of 1024 entries may match, so each instance fills its table independently.
    EXPECT_LT (same, 8);
}

TEST (Lfo, OutOfRangeFrequenciesStayInsideTheTables)
{
    // Negative frequencies, and frequencies at or above the rate, must still keep the phase within
    // [0, 1024).
    for (const float hz : { -3.0f, -50000.0f, 44100.0f, 200000.0f })
    {
        Lfo lfo;
        lfo.setShape (Lfo::triangle);
        lfo.setFrequency (hz);

        for (int n = 0; n < 10000; ++n)
        {
            const float value = lfo.getSample (false);
            ASSERT_GE (value, -1.0f) << hz;
            ASSERT_LE (value, 1.0f) << hz;
            ASSERT_GE (lfo.phase, 0.0f);
            ASSERT_LT (lfo.phase, 1024.0f);
        }
    }
}

TEST (Lfo, InvalidRateIsIgnored)
{
    Lfo lfo;
    lfo.setSampleRate (0.0);
    lfo.setSampleRate (-1.0);
    // Zero and negative rates are rejected, so the default 44100 stays.
    EXPECT_EQ (lfo.sampleRate, 44100.0);
}

} // namespace
