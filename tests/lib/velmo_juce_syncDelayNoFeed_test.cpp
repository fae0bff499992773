#include "lib/velmo_juce_syncDelayNoFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using velmoLib::SyncDelayNoFeed;

// A line of exactly 100 samples: 99 Hz times one second plus the one slot of slack.
void makeHundredSampleLine (SyncDelayNoFeed& line)
{
    line.setSampleRate (99.0);
    line.setMaxLength (1.0f);
    ASSERT_EQ (line.length, 100);
}

std::vector<float> impulseResponse (SyncDelayNoFeed& line, int samples)
{
    std::vector<float> out;
    const float noFeedback = 0.0f;

    for (int n = 0; n < samples; ++n)
    {
        float in = (n == 0) ? 1.0f : 0.0f;
        out.push_back (line.process (&in, noFeedback));
    }

    return out;
}

TEST (SyncDelayNoFeed, ConstructedDefaults)
{
    SyncDelayNoFeed line;
    EXPECT_EQ (line.length, 4410);
    EXPECT_EQ (line.targetDelay, 441.0f);
    EXPECT_EQ (line.currentDelay, 441.0f);
    EXPECT_EQ (line.sampleRate, 44100.0);

    for (int i = 0; i < line.length; ++i)
        ASSERT_EQ (line.buffer[static_cast<std::size_t> (i)], 0.0f);
}

TEST (SyncDelayNoFeed, DelayRequestsAreClampedIntoTheBuffer)
{
    struct Case { float request; float expectedTarget; };
    const Case cases[] = {
        { -5.0f,   1.0f },   // nothing below one sample...
        { 0.0f,    1.0f },
        { 0.5f,    0.5f },   // ...but a sub-sample request in (0, 1) is kept
        { 50.0f,   50.0f },
        { 99.5f,   99.5f },
        { 100.0f,  50.0f },  // at the length: halved until it fits
        { 250.0f,  62.5f },  // 2.5 times the length -> 0.625 times
        { 1000.0f, 62.5f },
        { std::nanf (""), 33.0f },   // not a number: previous target stays
        { INFINITY, 33.0f },
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        makeHundredSampleLine (line);
        line.setDelaySamples (33.0f);
        line.setDelaySamples (c.request);
        EXPECT_EQ (line.targetDelay, c.expectedTarget) << "request " << c.request;
        EXPECT_EQ (line.currentDelay, c.expectedTarget) << "no glide: jumps at once";
    }
}

TEST (SyncDelayNoFeed, DelayInMillisecondsFollowsTheLineRate)
{
    struct Case { double rate; float ms; float expectedSamples; };
    const Case cases[] = {
        { 44100.0, 10.0f,  441.0f },
        { 44100.0, 125.0f, 5512.5f },   // a sixteenth note at 120 BPM
        { 48000.0, 1.5f,   72.0f },
        { 96000.0, 30.0f,  2880.0f },
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        line.setSampleRate (c.rate);
        line.setMaxLength (12.0f);
        line.setDelayMs (c.ms);
        EXPECT_EQ (line.targetDelay, c.expectedSamples) << c.ms << " ms at " << c.rate;
    }
}

TEST (SyncDelayNoFeed, FeedbackGainIsScaledAndCapped)
{
    struct Case { float value; float expectedGain; };
    const Case cases[] = {
        { 2.0f,  0.96f },
        { 1.0f,  0.96f },
        { 0.5f,  0.48f },
        { 0.0f,  0.0f },
        { -0.5f, -0.48f },   // no lower clamp
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        line.setFeedback (c.value);
        EXPECT_FLOAT_EQ (line.feedbackGain, c.expectedGain) << "value " << c.value;
    }

    SyncDelayNoFeed line;
    line.setFeedback (0.5f);
    line.setFeedback (std::nanf (""));
    EXPECT_FLOAT_EQ (line.feedbackGain, 0.48f) << "NaN is ignored";
}

TEST (SyncDelayNoFeed, ImpulseLandsWhereTheDelaySays)
{
    // An integer delay d returns the input of d - 1 samples earlier (1 is the sample
    // just written); a fractional one splits the impulse between its two neighbours.
    struct Case { float delay; std::vector<std::pair<int, float>> expectedNonZero; };
    const std::vector<Case> cases = {
        { 1.0f,     { { 0, 1.0f } } },
        { 2.0f,     { { 1, 1.0f } } },
        { 441.0f,   { { 440, 1.0f } } },
        { 4409.0f,  { { 4408, 1.0f } } },
        { 10.25f,   { { 9, 0.75f }, { 10, 0.25f } } },
        { 100.5f,   { { 99, 0.5f }, { 100, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line; // 4410 samples
        line.setDelaySamples (c.delay);
        const auto out = impulseResponse (line, 2 * line.length);

        std::vector<float> expected (out.size(), 0.0f);
        for (const auto& [at, value] : c.expectedNonZero)
            expected[static_cast<std::size_t> (at)] = value;

        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_FLOAT_EQ (out[n], expected[n]) << "delay " << c.delay << ", sample " << n;
    }
}

TEST (SyncDelayNoFeed, FeedbackSampleIsMixedIntoTheWrite)
{
    SyncDelayNoFeed line;
    line.setDelaySamples (1.0f);
    line.setFeedback (0.5f);

    float in = 0.25f;
    EXPECT_FLOAT_EQ (line.process (&in, 1.0f), 0.25f + 0.48f);
}

TEST (SyncDelayNoFeed, LastSlotInterpolatesWithTheFirst)
{
    SyncDelayNoFeed line;
    makeHundredSampleLine (line);
    line.setDelaySamples (1.5f);

    // First write lands in slot 0; the read sits halfway between slot 99 and slot 0.
    float in = 1.0f;
    const float out = line.process (&in, 0.0f);

    EXPECT_FLOAT_EQ (out, 0.5f);
}

TEST (SyncDelayNoFeed, WriteIndexWrapsAtTheLength)
{
    SyncDelayNoFeed line;
    makeHundredSampleLine (line);

    float in = 0.0f;
    for (int n = 0; n < 99; ++n)
        line.process (&in, 0.0f);

    EXPECT_EQ (line.writeIndex, 99);
    line.process (&in, 0.0f);
    EXPECT_EQ (line.writeIndex, 0);
}

TEST (SyncDelayNoFeed, GlideMovesOneStepPerSampleAndStopsAtTheTarget)
{
    struct Case { float from; float to; int glide; };
    const Case cases[] = {
        { 100.0f, 110.0f, 4 },    // exact steps of 2.5
        { 100.0f, 110.0f, 3 },    // inexact steps: may overshoot by less than one step
        { 100.0f, 90.0f,  7 },    // downward
        { 500.0f, 20.25f, 64 },
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        line.setDelaySamples (c.from);
        line.setGlideSamples (c.glide);
        line.setDelaySamples (c.to);

        const double step = line.glideStep;
        EXPECT_EQ (step, ((double) c.to - (double) c.from) / (double) c.glide);
        EXPECT_EQ (line.currentDelay, (double) c.from) << "a glide does not jump";

        const bool upward = c.to > c.from;
        float in = 0.0f;
        int moves = 0;

        for (int n = 0; n < 4 * c.glide; ++n)
        {
            const double before = line.currentDelay;
            const bool shortOfTarget = upward ? before < c.to : before > c.to;
            line.process (&in, 0.0f);

            if (shortOfTarget)
            {
                EXPECT_EQ (line.currentDelay, before + step);
                ++moves;
            }
            else
            {
                EXPECT_EQ (line.currentDelay, before) << "the glide rests once it reached the target";
            }
        }

        EXPECT_GE (moves, c.glide);
        EXPECT_LE (moves, c.glide + 1);
        EXPECT_LT (std::abs (line.currentDelay - c.to), std::abs (step));
    }
}

// The processor sets a main line's delay and glide again for every block, so the
// step is taken afresh from the distance left and shrinks with it: the delay
// approaches its target ever more slowly and never lands on it. However long the
// delay and high the rate, no sample moves it faster than the glide's first step
// (the pitch the glide asks for), it never turns back or passes the target, and
// a second's delay is within a thousandth of a sample 40 s after it was set.
TEST (SyncDelayNoFeed, LongGlidesSetEveryBlockApproachTheTargetNoFasterThanTheirFirstStep)
{
    struct Case { double rate; float fromMs; float toMs; double seconds; double within; };
    const Case cases[] = {
        { 44100.0,  0.0f,    1000.0f, 40.0, 1.0e-3 },   // from the line's first 441 samples
        { 48000.0,  0.0f,    1000.0f, 40.0, 1.0e-3 },
        { 96000.0,  0.0f,    1000.0f, 40.0, 1.0e-3 },
        { 192000.0, 0.0f,    1000.0f, 40.0, 1.0e-3 },
        { 44100.0,  8000.0f, 8080.0f, 20.0, -1.0 },     // a 1 % change of a long delay
        { 192000.0, 8000.0f, 8080.0f, 20.0, -1.0 },
        { 192000.0, 11500.0f, 11385.0f, 20.0, -1.0 },   // downward
    };

    // Each case stops at its own first failure, and the next one runs.
    const auto glide = [] (const Case& c)
    {
        SyncDelayNoFeed line;
        line.setSampleRate (c.rate);
        line.setMaxLength (12.0f);

        if (c.fromMs > 0.0f)
            line.setDelayMs (c.fromMs);

        line.setGlideSamples ((int) (c.rate * 0.25));

        constexpr int blockSize = 512;
        double firstStep = 0.0;
        float in = 0.0f;

        for (int64_t n = 0; n < (int64_t) (c.rate * c.seconds); ++n)
        {
            if (n % blockSize == 0)
            {
                line.setDelayMs (c.toMs);
                line.setGlideSamples ((int) (2.0f * line.targetDelay));

                if (n == 0)
                    firstStep = line.glideStep;
            }

            const double target = line.targetDelay;
            const double before = line.currentDelay;
            line.process (&in, 0.0f);
            const double moved = line.currentDelay - before;

            // A step adds at most half the spacing of doubles at the delay in rounding.
            ASSERT_LE (std::abs (moved), std::abs (firstStep) + 1.0e-9) << "faster than the first step at sample " << n;
            ASSERT_GT (moved * firstStep, 0.0) << "stopped or turned back at sample " << n;
            ASSERT_GT ((target - line.currentDelay) * firstStep, 0.0) << "reached or passed the target at sample " << n;
        }

        EXPECT_EQ (line.targetDelay, (float) (c.rate * c.toMs / 1000.0));
        if (c.within > 0.0)
        {
            EXPECT_LT (std::abs ((double) line.targetDelay - line.currentDelay), c.within);
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromMs) + " to " + juce::String (c.toMs) + " ms at " + juce::String (c.rate) + " Hz");
        glide (c);
    }
}

// The read position is a double too: deep into a 12 s line, where the write index
// is in the millions, the fraction between two samples is still the delay's own.
TEST (SyncDelayNoFeed, ReadFractionIsExactAtTheEndOfALongLine)
{
    for (const double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        SyncDelayNoFeed line;
        line.setSampleRate (rate);
        line.setMaxLength (12.0f);
        line.setDelaySamples (1000.3f);

        float in = 0.0f;
        for (int n = 0; n < line.length - 2; ++n)
            line.process (&in, 0.0f);

        // The next read falls between these two slots: the output is the fraction.
        ASSERT_EQ (line.writeIndex, line.length - 2);
        const int before = line.length - 1 - 1001;
        line.buffer[(size_t) before] = 0.0f;
        line.buffer[(size_t) before + 1] = 1.0f;

        const double delay = (double) 1000.3f;
        EXPECT_EQ (line.process (&in, 0.0f), (float) (1001.0 - delay));
    }
}

TEST (SyncDelayNoFeed, GlideOfZeroJumps)
{
    SyncDelayNoFeed line;
    line.setGlideSamples (100);
    line.setDelaySamples (300.0f);
    EXPECT_EQ (line.currentDelay, 441.0f);

    line.setGlideSamples (0);
    EXPECT_EQ (line.currentDelay, 300.0f);
}

TEST (SyncDelayNoFeed, MaxLengthSizesTheBufferInSeconds)
{
    struct Case { double rate; float seconds; int expectedLength; };
    const Case cases[] = {
        { 44100.0, 12.0f, 529201 },
        { 48000.0, 0.5f,  24001 },
        { 44100.0, 0.0f,  1 },
        { 44100.0, -3.0f, 1 },   // never an empty buffer
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        line.setSampleRate (c.rate);
        line.setGlideSamples (50);
        line.setMaxLength (c.seconds);
        EXPECT_EQ (line.length, c.expectedLength) << c.seconds << " s at " << c.rate;
        EXPECT_EQ (line.glideCount, 0);
        EXPECT_EQ (line.writeIndex, 0);
        EXPECT_EQ (line.currentDelay, line.targetDelay);
    }
}

TEST (SyncDelayNoFeed, OneSampleLineStillRuns)
{
    SyncDelayNoFeed line;
    line.setMaxLength (0.0f);
    line.setDelaySamples (5.0f); // halved to 0.625

    float in = 1.0f;
    for (int n = 0; n < 8; ++n)
        EXPECT_TRUE (std::isfinite (line.process (&in, 1.0f)));
}

TEST (SyncDelayNoFeed, UnchangedRateKeepsEverything)
{
    SyncDelayNoFeed line;
    float in = 0.5f;
    for (int n = 0; n < 10; ++n)
        line.process (&in, 0.0f);

    const float* before = line.buffer.get();
    line.setSampleRate (44100.0);
    EXPECT_EQ (line.buffer.get(), before);
    EXPECT_EQ (line.writeIndex, 10);
    EXPECT_EQ (line.buffer[0], 0.5f);
}

TEST (SyncDelayNoFeed, NewRateGivesASilentRescaledBuffer)
{
    struct Case { double rate; int expectedLength; int expectedGlide; };
    const Case cases[] = {
        { 48000.0, 576002, 12000 },   // (int)(529201 * 48000/44100 + 1) in float
        { 96000.0, 1152003, 24000 },
        { 22050.0, 264601, 5512 },
    };

    for (const auto& c : cases)
    {
        SyncDelayNoFeed line;
        line.setMaxLength (12.0f);
        line.setGlideSamples (11025);

        float in = 1.0f;
        for (int n = 0; n < 100; ++n)
            line.process (&in, 0.0f);

        line.setSampleRate (c.rate);
        EXPECT_EQ (line.length, c.expectedLength) << c.rate;
        EXPECT_EQ (line.glideCount, c.expectedGlide) << c.rate;
        EXPECT_EQ (line.writeIndex, 0);
        EXPECT_EQ (line.targetDelay, 441.0f) << "delays keep their sample counts";

        for (int i = 0; i < line.length; ++i)
            ASSERT_EQ (line.buffer[static_cast<std::size_t> (i)], 0.0f);
    }
}

TEST (SyncDelayNoFeed, InvalidRateIsIgnored)
{
    for (const double rate : { 0.0, -48000.0, static_cast<double> (NAN) })
    {
        SyncDelayNoFeed line;
        line.setSampleRate (rate);
        EXPECT_EQ (line.sampleRate, 44100.0);
        EXPECT_EQ (line.length, 4410);
    }
}

TEST (SyncDelayNoFeed, ClearSilencesButKeepsTheDelays)
{
    SyncDelayNoFeed line;
    line.setGlideSamples (20);
    line.setDelaySamples (100.0f);

    float in = 1.0f;
    for (int n = 0; n < 50; ++n)
        line.process (&in, 0.0f);

    const double current = line.currentDelay;
    line.clearBuffer();

    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.currentDelay, current);
    EXPECT_EQ (line.targetDelay, 100.0f);
    EXPECT_EQ (line.glideCount, 20);

    in = 0.0f;
    for (int n = 0; n < line.length; ++n)
        ASSERT_EQ (line.process (&in, 0.0f), 0.0f);
}

} // namespace
