#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    using P = ZentovaAudioProcessor;
    using Settings = EchoChain::BlockSettings;
    using Targets = EchoChain::SmootherTargets;

    /** The echo chain written out plainly, channel 0 then channel 1, step by step,
        on units of its own: the chain must give exactly these bits. */
    struct ReferenceChain
    {
        ReferenceChain()
        {
            for (int c = 0; c < 2; ++c)
            {
                mainDelay[c].setSampleRate (44100.0);
                mainDelay[c].setMaxLength (12.0f);
                mainDelay[c].setGlideSamples ((int) (44100.0 * 0.25));
                modDelay[c].setSampleRate (44100.0);
                modDelay[c].setMaxLength (12.0f);
                modDelay[c].setGlideSamples (0);
                modDelay[c].setFeedback (0.0f);
                filter[c].setSampleRate (44100.0);
                filter[c].setOversampling (4);
                cutoffLfo[c].setSampleRate (44100.0);
                cutoffLfo[c].setShape (0);
                modulationLfo[c].setSampleRate (44100.0);
                modulationLfo[c].setShape (0);
                stutter[c].setCapacity (mainDelay[c].length);
            }
        }

        void beginBlock (const Settings& s)
        {
            offset = -offset;
            settings = s;

            mainDelay[0].setDelayMs (s.delayMs);
            const float left = mainDelay[0].targetDelay;
            mainDelay[1].setDelaySamples (left * s.separation);
            const float stutterLength = s.stutterLoopFraction * left;
            mainDelay[0].setGlideSamples ((int) (2.0f * left));
            mainDelay[1].setGlideSamples ((int) (2.0f * left * s.separation));
            stutter[0].setLoopLength ((int) stutterLength);
            stutter[1].setLoopLength ((int) (s.separation * stutterLength));

            for (int c = 0; c < 2; ++c)
            {
                mainDelay[c].setFeedback (s.feedback);
                modDelay[c].setFeedback (s.modDelayFeedback);
                cutoffLfo[c].setFrequency (s.cutoffLfoRate);
                modulationLfo[c].setFrequency (s.modulationRate);
                filter[c].setResonance (s.resonance);
                stutter[c].setRepeats (s.stutterRepeats);
                stutter[c].setSpeed (s.stutterSpeed);
            }
        }

        /** The block's samples from start up to end, toward the given targets. */
        void process (juce::AudioBuffer<float>& buffer, int start, int end, const Targets& targets)
        {
            for (int i = start; i < end; ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const int o = 1 - c;
                    input[c] = buffer.getSample (c, i) + offset;

                    if (c == 0)
                    {
                        floorState = floorState * smoother.coefficient + targets.cutoffFloorHz * smoother.complement;
                        dryWetState = dryWetState * smoother.coefficient + targets.dryWet * smoother.complement;
                        gainState = gainState * smoother.coefficient + targets.outputGain * smoother.complement;
                    }

                    const float cutoffValue = 0.5f * cutoffLfo[c].getSample (false) + 0.5f;
                    const float modValue = 0.5f * modulationLfo[c].getSample (false) + 0.5f;
                    filter[c].setCutoff (settings.cutoffDepthHz * cutoffValue + floorState);
                    modDelay[c].setDelayMs (10.0f + 20.0f * modValue);

                    wet[c] = 0.0f;
                    const float d = mainDelay[c].process (&input[c], feedback[c]);
                    loop[c] = d;
                    if (settings.pingOut)
                        wet[c] += d;
                    const float s = stutter[c].process (&loop[c]);
                    loop[c] = settings.stutterMix * s + (1.0f - settings.stutterMix) * d;
                    filter[c].process (&loop[c]);
                    loop[c] = (float) filter[c].low;
                    const float m = modDelay[c].process (&loop[o], modOutput[c]);
                    modOutput[c] = m;
                    const float a = settings.crossFeed;
                    feedback[o] = a * m + (1.0f - a) * loop[o];
                    dcMean[o] += dcCoefficient * (feedback[o] - dcMean[o]);   // the DC block: a 3 Hz high-pass
                    feedback[o] -= dcMean[o];
                    wet[c] += a * m;
                    const float out = dryWetState * wet[c] + (1.0f - dryWetState) * input[c];
                    buffer.setSample (c, i, juce::jlimit (-1.0f, 1.0f, out) * gainState);
                }
            }
        }

        Settings settings;
        velmoLib::SyncDelayNoFeed mainDelay[2], modDelay[2];
        velmoLib::Svf filter[2];
        velmoLib::Lfo cutoffLfo[2], modulationLfo[2];
        velmoLib::Stutter stutter[2];
        ParameterSmoother smoother;
        float offset = 1.0e-25f, floorState = 0, dryWetState = 0, gainState = 0;
        float input[2] {}, loop[2] {}, feedback[2] {}, modOutput[2] {}, wet[2] {}, dcMean[2] {};
        const float dcCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 3.0 / 44100.0));
    };

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    }

    bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

// Each block runs in three calls (some may be empty), as the processor cuts a block
// at its MIDI events, with the targets moving at each cut: neither channel 1's
// filter step alone at the end of each call nor the targets taken per call may
// change a bit.
TEST (SignalChain, MatchesThePlainChainBitForBit)
{
    Settings busy = corvanteelTest::defaultChainSettings();    // Sync on: a sixteenth at 120 BPM
    busy.delayMs = 125.0f;
    busy.feedback = 0.9f;
    busy.crossFeed = 0.9f;           // Modulation_Amount at 100 %
    busy.modDelayFeedback = 0.1f;
    busy.stutterMix = 1.0f;
    busy.resonance = 1.9f;

    Settings reverse = corvanteelTest::defaultChainSettings();
    reverse.stutterSpeed = -4.0f;
    reverse.modulationRate = 0.1f;
    reverse.delayMs = 5.4f;
    reverse.pingOut = false;
    reverse.separation = 2.0f;

    for (const auto& settings : { corvanteelTest::defaultChainSettings(), busy, reverse })
    {
        SCOPED_TRACE (settings.delayMs);
        EchoChain chain;
        ReferenceChain reference;
        auto blockSettings = settings;
        Targets targets { 600.0f, 0.5f, 1.0f };

        juce::Random random (1234);
        juce::AudioBuffer<float> buffer (2, 333), expected (2, 333);

        for (int block = 0; block < 400; ++block)
        {
            if (block == 200)   // new settings between blocks, including the smoothed targets
            {
                blockSettings.delayMs = 700.0f;
                targets.cutoffFloorHz = 5400.0f;
                targets.outputGain = std::pow (10.0f, 0.3f);
            }

            fillNoise (buffer, random);
            expected.makeCopyOf (buffer);

            chain.beginBlock (blockSettings);
            reference.beginBlock (blockSettings);

            const int cutA = random.nextInt (334), cutB = random.nextInt (334);
            const int bounds[] = { 0, juce::jmin (cutA, cutB), juce::jmax (cutA, cutB), 333 };

            for (int k = 0; k < 3; ++k)
            {
                auto segmentTargets = targets;
                segmentTargets.cutoffFloorHz += 200.0f * (float) k;
                segmentTargets.dryWet += 0.2f * (float) k;

                const int count = bounds[k + 1] - bounds[k];
                chain.process (buffer.getWritePointer (0, bounds[k]), buffer.getWritePointer (1, bounds[k]),
                               count, segmentTargets);
                reference.process (expected, bounds[k], bounds[k + 1], segmentTargets);
            }

            ASSERT_TRUE (bitIdentical (buffer, expected)) << "block " << block;
        }
    }
}

TEST (SignalChain, SyncedSixteenthSetsDelayGlideAndStutterLengthsInSamples)
{
    P processor;
    processor.setParameter (P::syncIndex, 1.0f);
    processor.setParameter (P::divisionIndex, 0.0f);   // Division at its real value 128 first

    // Division 16 on the square-root curve from 128 down to 1: n = ((128 - 16) / 127)^2,
    // nudged so that rounding cannot land just below 16.
    const float n16 = std::pow ((128.0f - 16.01f) / 127.0f, 2.0f);
    processor.setParameter (P::divisionIndex, n16);
    ASSERT_EQ ((int) processor.pluginParameters[P::divisionIndex]->realValue.load(), 16);

    processor.setParameter (P::stereoSeparationIndex, 0.5f);
    processor.setParameter (P::stutterProportionIndex, 0.5f);
    // A block of 0 samples still takes the settings.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    EXPECT_FLOAT_EQ (processor.echoChain.mainDelay[0]->targetDelay, 5512.5f);
    EXPECT_EQ (processor.echoChain.mainDelay[0]->glideCount, 11025);
    EXPECT_FLOAT_EQ (processor.echoChain.mainDelay[1]->targetDelay, 8268.75f);
    EXPECT_EQ (processor.echoChain.mainDelay[1]->glideCount, 16537);
    EXPECT_EQ (processor.echoChain.stutterUnit[0]->loopLength, 4134);
    EXPECT_EQ (processor.echoChain.stutterUnit[1]->loopLength, 6201);
    EXPECT_FLOAT_EQ (processor.echoChain.stutterUnit[0]->holdLength, 4134.0f * 8.0f);
}

TEST (SignalChain, SlowTempoWholeNoteIsHalvedToFit)
{
    corvanteelTest::TempoPlayHead head (10.0);

    P processor;
    processor.setPlayHead (&head);
    processor.setParameter (P::syncIndex, 1.0f);
    processor.setParameter (P::divisionIndex, 1.0f);   // a whole note: 24 s at 10 BPM
    processor.setParameter (P::stereoSeparationIndex, 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    EXPECT_EQ (processor.currentBpm, 10.0f);
    EXPECT_FLOAT_EQ (processor.echoChain.mainDelay[0]->targetDelay, 529200.0f);
    EXPECT_LT (processor.echoChain.mainDelay[1]->targetDelay, (float) processor.echoChain.mainDelay[1]->length);

    head.bpm = 0.0;   // no usable tempo falls back to 120
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.currentBpm, 120.0f);
    processor.setPlayHead (nullptr);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.currentBpm, 120.0f);
}

TEST (SignalChain, DenormalOffsetAlternatesFromTheFirstBlock)
{
    P processor;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.echoChain.denormalOffset, -1.0e-25f);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.echoChain.denormalOffset, 1.0e-25f);
}

TEST (SignalChain, DryPathAndGainWithoutWetSignal)
{
    P processor;
    processor.setParameter (P::pingOutIndex, 0.0f);
    processor.setParameter (P::modulationAmountIndex, 0.0f);
    processor.setParameter (P::outLevelIndex, 1.0f);   // +6 dB
    processor.setParameter (P::dryWetIndex, 0.0f);

    // Let the smoothers settle on full scale input.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 600; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (i % 2) == 0 ? 1.0f : -1.0f);
        processor.processBlock (buffer, midi);
    }

    const float gain = processor.echoChain.outputGainSmoother->state;
    EXPECT_NEAR (gain, std::pow (10.0f, 0.3f), 1.0e-3f);
    EXPECT_NEAR (buffer.getMagnitude (0, 512), 1.995f, 2.0e-3f);

    // Settled: the dry input alone, clipped to full scale, then +6 dB.
    EXPECT_NEAR (buffer.getSample (0, 510), 1.9953f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 511), -1.9953f, 1.0e-3f);
}

TEST (SignalChain, ScopeTakesEveryThirtySecondSampleAcrossBlocks)
{
    P processor;
    juce::AudioBuffer<float> buffer (2, 48);
    juce::MidiBuffer midi;
    std::vector<float> means;   // the mean of the two outputs at every running sample

    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 48; ++i)
                buffer.setSample (c, i, c == 0 ? 0.5f : -0.25f);

        processor.processBlock (buffer, midi);

        for (int i = 0; i < 48; ++i)
            means.push_back ((buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f);
    }

    // 384 samples: values taken at 0, 32, ... 352, newest first.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (processor.scopeHistory[(size_t) k].load(), means[(size_t) (352 - 32 * k)]) << k;

    EXPECT_EQ (processor.scopeHistory[12].load(), 0.0f);
    EXPECT_EQ (processor.scopeSampleCounter, 0);
}

TEST (SignalChain, ImpulseEchoesAtTheDelaysAndDecays)
{
    P processor;
    processor.setParameter (P::dryWetIndex, 1.0f);
    processor.setParameter (P::stutterMixIndex, 0.0f);
    processor.setParameter (P::cutoffFloorIndex, 1.0f);   // open the loop filter
    processor.setParameter (P::cutoffModDepthIndex, 0.0f);
    processor.setParameter (P::timeIndex, 0.3f);         // 5 + 995 * 0.09 = 94.55 ms
    processor.setParameter (P::stereoSeparationIndex, 0.0f);

    // Settle the smoothers and the glide toward the set time on silence.
    corvanteelTest::processSilence (processor, 44100 * 12, 512);

    const double delay = processor.echoChain.mainDelay[0]->currentDelay;
    ASSERT_NEAR (delay, processor.echoChain.mainDelay[0]->targetDelay, 1.0e-6);

    const int length = 3 * (int) delay + 64;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    auto peakNear = [&] (int channel, int centre)
    {
        float peak = 0.0f;
        int where = -1;
        for (int i = centre - 3; i <= centre + 3; ++i)
            if (std::abs (buffer.getSample (channel, i)) > peak)
                peak = std::abs (buffer.getSample (channel, i)), where = i;
        return std::make_pair (where, peak);
    };

    const int first = (int) std::round (delay);
    for (int c = 0; c < 2; ++c)
    {
        const auto echo1 = peakNear (c, first);
        const auto echo2 = peakNear (c, 2 * first);
        EXPECT_NEAR (echo1.first, first, 2) << c;
        EXPECT_GT (echo1.second, 0.3f) << c;
        EXPECT_LT (echo2.second, echo1.second * 0.6f) << c;   // Feedback 0.4 through the filter
        EXPECT_GT (echo2.second, echo1.second * 0.1f) << c;

        // Silence before the first echo.
        EXPECT_LT (buffer.getMagnitude (c, 2, first - 8), 1.0e-6f) << c;
    }
}

// A second's echo at 48 kHz, and the right channel's at one and a half, come on
// the very sample the time sets once the glide toward it has all but run out (as
// for any delay line here, d samples of delay return the input of d - 1 samples
// before). The glide approaches its target ever more slowly without landing: a
// thousandth of a sample short 40 s after the time was set, and the right
// channel's, one and a half times as long, after 60 s.
TEST (SignalChain, LongEchoesLandOnTheSampleTheTimeSets)
{
    P processor;
    processor.prepareToPlay (48000.0, 512);
    processor.setParameter (P::timeIndex, 1.0f);   // 1000 ms
    const int expected[] = { 48000, 72000 };        // Stereo_Separation at 50 % on the right

    corvanteelTest::processSilence (processor, 48000 * 40, 512);
    ASSERT_NEAR (processor.echoChain.mainDelay[0]->currentDelay, (double) expected[0], 1.0e-3);

    corvanteelTest::processSilence (processor, 48000 * 20, 512);
    for (int c = 0; c < 2; ++c)
        ASSERT_NEAR (processor.echoChain.mainDelay[c]->currentDelay, (double) expected[c], 1.0e-3) << c;

    juce::AudioBuffer<float> buffer (2, 80000);
    buffer.clear();
    buffer.setSample (0, 100, 1.0f);
    buffer.setSample (1, 100, 1.0f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
    {
        int first = -1;
        for (int i = 200; i < buffer.getNumSamples() && first < 0; ++i)
            if (std::abs (buffer.getSample (c, i)) > 1.0e-3f)
                first = i;

        EXPECT_EQ (first, 100 + expected[c] - 1) << c;   // the line counts the sample just written as 1
        EXPECT_GT (std::abs (buffer.getSample (c, first)), 0.49f) << c;   // the whole echo, Dry_Wet at half
    }
}

// A NaN or an infinity from the host is taken as silence wherever the input goes,
// and a finite sample beyond +-1e6 (up to the float limit, beside one of the
// opposite sign) as the bound: the output is that of the stand-in in its place,
// bit for bit, finite throughout, and the echo goes on.
TEST (SignalChain, NonFiniteInputSamplesActAsSilenceAndHugeOnesAsTheBound)
{
    struct Case { float bad; float standIn; };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { 1.8e38f, 1.0e6f },
        { -std::numeric_limits<float>::max(), -1.0e6f },
        { std::numeric_limits<float>::max(), 1.0e6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bad);
        P withBad, withStandIn;
        for (auto* p : { &withBad, &withStandIn })
        {
            p->prepareToPlay (48000.0, 256);
            p->setParameter (P::feedbackIndex, 0.9f);
            p->setParameter (P::modulationAmountIndex, 1.0f);
        }

        juce::Random random (21);
        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        juce::MidiBuffer midi;
        float loudestLate = 0.0f;

        for (int block = 0; block < 1500; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    a.setSample (ch, i, block < 1000 && block % 50 < 5 ? random.nextFloat() - 0.5f : 0.0f);

            b.makeCopyOf (a);
            if (block == 3 || block == 400)
            {
                a.setSample (0, 17, c.bad);
                a.setSample (0, 18, -c.bad);
                a.setSample (1, 255, c.bad);
                b.setSample (0, 17, c.standIn);
                b.setSample (0, 18, -c.standIn);
                b.setSample (1, 255, c.standIn);
            }

            withBad.processBlock (a, midi);
            withStandIn.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (a.getSample (ch, i))) << "block " << block;
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 256 * sizeof (float)), 0)
                    << "block " << block;
            }

            if (block > 1000)
                loudestLate = juce::jmax (loudestLate, a.getMagnitude (0, 256));
        }

        EXPECT_GT (loudestLate, 0.01f) << "the echo rings on after the input stopped";
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
