// How many seconds of stereo audio one core renders per second, with the default
// settings and with every costly path busy: the whole processor, the echo chain
// alone, and the blocks that clear the echo after PANIC.
#include "processor/PluginProcessor.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int defaultBlockSize = 512;

    // Instances read and write their preferences and preset folder under HOME:
    // the benchmark keeps them in a folder of its own, not in the user's.
    const corvanteelTest::TemporaryHome temporaryHome;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    void applyBusySetting (ZentovaAudioProcessor& processor)
    {
        processor.setParameter (ZentovaAudioProcessor::syncIndex, 1.0f);
        processor.setParameter (ZentovaAudioProcessor::feedbackIndex, 0.9f);
        processor.setParameter (ZentovaAudioProcessor::modulationAmountIndex, 1.0f);
        processor.setParameter (ZentovaAudioProcessor::stutterMixIndex, 1.0f);
        processor.setParameter (ZentovaAudioProcessor::resonanceIndex, 1.0f);
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    /** Stereo noise drawn before timing starts, so only its copy into each block is
        timed along with the processing. */
    struct NoiseBlocks
    {
        explicit NoiseBlocks (int size) : blockSize (size), noise (2, size * numBlocks)
        {
            juce::Random random (42);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
        }

        void copyNext (juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, block * blockSize, blockSize);

            block = (block + 1) % numBlocks;
        }

        static constexpr int numBlocks = 64;
        const int blockSize;
        juce::AudioBuffer<float> noise;
        int block = 0;
    };

    void countRealTime (benchmark::State& state, int blockSize, double sampleRate)
    {
        state.counters["x_real_time"] = benchmark::Counter (blockSize / sampleRate,
                                                            benchmark::Counter::kIsIterationInvariantRate);
    }

    /** An echo chain at a rate, run with the settings a processor makes of its
        parameters (the default ones or the busy ones). */
    struct ChainWithSettings
    {
        ChainWithSettings (double sampleRate, bool busy)
        {
            ZentovaAudioProcessor parameters;
            if (busy)
                applyBusySetting (parameters);

            settings = parameters.readBlockSettings();
            targets = parameters.readSmootherTargets();
            chain.prepare (sampleRate);
        }

        void processBlock (juce::AudioBuffer<float>& buffer)
        {
            chain.beginBlock (settings);
            chain.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), targets);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        EchoChain chain;
        EchoChain::BlockSettings settings;
        EchoChain::SmootherTargets targets;
    };

    // The whole processor as a host runs it: the requests, the settings, the MIDI
    // cuts and the scope around the chain.
    void processorRealTime (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const double sampleRate = (double) state.range (0);
        const bool busy = state.range (1) != 0;
        const int blockSize = state.range (2) > 0 ? (int) state.range (2) : defaultBlockSize;

        ZentovaAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        if (busy)
            applyBusySetting (processor);

        NoiseBlocks noise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            noise.copyNext (buffer);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        countRealTime (state, blockSize, sampleRate);
    }

    // The echo chain alone, with the settings a processor makes of its parameters.
    void echoChainRealTime (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const double sampleRate = (double) state.range (0);
        const int blockSize = (int) state.range (2);

        ChainWithSettings echo (sampleRate, state.range (1) != 0);
        NoiseBlocks noise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            noise.copyNext (buffer);
            echo.processBlock (buffer);
        }

        countRealTime (state, blockSize, sampleRate);
    }

    // PANIC's clear and the blocks after it that finish clearing the echo loop, in
    // turn: the clear starts again as soon as one ends, so every timed block is one
    // of them.
    void panicBlocks (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const double sampleRate = (double) state.range (0);
        const int blockSize = (int) state.range (1);

        ChainWithSettings echo (sampleRate, true);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (42);

        for (auto _ : state)
        {
            if (! echo.chain.isClearing())
                echo.chain.startClear();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

            echo.processBlock (buffer);
        }

        countRealTime (state, blockSize, sampleRate);
    }
}

BENCHMARK (panicBlocks)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 64 })
    ->Args ({ 192000, 64 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processorRealTime)
    ->ArgNames ({ "rate", "busy", "block" })
    ->Args ({ 48000, 1, 64 })
    ->Args ({ 192000, 1, 64 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processorRealTime)
    ->ArgNames ({ "rate", "busy", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 }, { defaultBlockSize } })
    ->Unit (benchmark::kMicrosecond);

// The LV2 side-by-side runs 256-frame blocks: the same here, for the plug-in's own share.
BENCHMARK (processorRealTime)
    ->ArgNames ({ "rate", "busy", "block" })
    ->Args ({ 48000, 0, 256 })
    ->Args ({ 48000, 1, 256 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (echoChainRealTime)
    ->ArgNames ({ "rate", "busy", "block" })
    ->ArgsProduct ({ { 48000, 96000 }, { 0, 1 }, { 64, defaultBlockSize } })
    ->Unit (benchmark::kMicrosecond);
