#pragma once

#include "lib/velmo_juce_lfo.h"
#include "lib/velmo_juce_stutter.h"
#include "lib/velmo_juce_svf.h"
#include "lib/velmo_juce_syncDelayNoFeed.h"
#include "processor/ParameterSmoother.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <limits>

/** The plug-in's stereo echo: for each channel a main line, a stutter and a swept
    low-pass filter in the feedback loop, a modulated short line that carries the
    other channel's loop, then the dry/wet mix, the clip and the output level; with
    the DC block of the loop and PANIC's clear in slices.

    It takes plain settings and plain float channels and knows no parameters,
    tempo or MIDI: the processor turns those into settings. A block starts with
    beginBlock and its settings, then process runs the block's samples in order,
    in one call or in several (the processor cuts the block at its MIDI events),
    each call with the smoothers' targets from its first sample on.

    The units and their state are public members: tests look into them.
*/
class EchoChain
{
public:
    static constexpr int numChannels = 2;

    /** What the units take once per block. */
    struct BlockSettings
    {
        float delayMs = 0.0f;              // the left main line's time; the right one's is separation times it
        float feedback = 0.0f;             // 0 to 1
        bool pingOut = false;              // the main lines' echo goes to the wet sum
        float cutoffDepthHz = 0.0f;        // 0 to 3000: how far the LFO sweeps the cutoff above its floor
        float cutoffLfoRate = 0.0f;        // Hz
        float resonance = 0.0f;            // 0 to 1.9
        float modulationRate = 0.0f;       // Hz
        float crossFeed = 0.0f;            // 0 to 0.9: the short line's share of the feedback and of the wet sum
        float modDelayFeedback = 0.0f;     // 0 to 0.1: the short line's own feedback
        float separation = 1.0f;           // 1 to 2
        float stutterLoopFraction = 0.5f;  // 0.5 to 1: the stutter loop's length over the left main line's delay
        int stutterRepeats = 16;           // 1 to 16
        float stutterSpeed = 0.0f;         // -4 to 4, negative in reverse
        float stutterMix = 0.0f;           // 0 to 1
    };

    /** What the three smoothers approach from the start of a process call on. */
    struct SmootherTargets
    {
        float cutoffFloorHz = 0.0f;
        float dryWet = 0.0f;               // 0 dry to 1 wet
        float outputGain = 0.0f;           // a plain factor
    };

    EchoChain();

    /** Brings the units and the smoothers to a new rate, then clears the echo.
        A rate that is no rate only clears. May allocate. */
    void prepare (double sampleRate);

    /** Silences everything that holds the echo at once. */
    void clear() noexcept;

    /** Starts clearing the echo a slice per block: from the next block on, the
        blocks play the dry signal only until the clear ends. Never allocates. */
    void startClear() noexcept;

    /** Whether a clear started by startClear is still under way. */
    bool isClearing() const noexcept     { return echoClearPosition != noEchoClear; }

    /** Starts a block: sets the units from its settings and turns the denormal
        offset's sign. A clear under way now keeps the whole block dry. */
    void beginBlock (const BlockSettings&);

    /** Runs the block's next numSamples in place on the two channels. */
    void process (float* left, float* right, int numSamples, const SmootherTargets&);

    //==============================================================================
    double currentSampleRate = 44100.0;
    float denormalOffset = 1.0e-25f;

    juce::OwnedArray<velmoLib::Svf> feedbackFilter;
    juce::OwnedArray<velmoLib::Lfo> cutoffLfo;
    juce::OwnedArray<velmoLib::Lfo> modulationLfo;
    juce::OwnedArray<velmoLib::SyncDelayNoFeed> mainDelay;
    juce::OwnedArray<velmoLib::SyncDelayNoFeed> modDelay;
    juce::OwnedArray<velmoLib::Stutter> stutterUnit;

    // The samples the loop carries from one sample to the next, and from a process
    // call's last sample to the next call's first. Channel 0 runs first in every
    // sample, so what channel 0's cross-feed sends into channel 1's main line is
    // taken within the sample, and what channel 1's sends into channel 0's waits
    // for the next one: feedbackInput. (Channel 1's filtered loop waits for the
    // next sample as well, in its filter's low-pass output.) Each short line's
    // output is its own feedback: modDelayOutput, index = channel.
    float feedbackInput = 0.0f;
    juce::HeapBlock<float> modDelayOutput;

    // The slow mean of what re-enters each main line, and the coefficient that
    // follows it (a one-pole at dcBlockHz): the chain's DC block takes it out.
    juce::HeapBlock<float> feedbackDcLevel;
    static constexpr double dcBlockHz = 3.0;
    static float dcCoefficientFor (double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * dcBlockHz / sampleRate));
    }
    float feedbackDcCoefficient = dcCoefficientFor (44100.0);

    juce::OwnedArray<ParameterSmoother> parameterSmoothers;

    // The three smoothers by what they smooth; parameterSmoothers owns them.
    ParameterSmoother* cutoffFloorSmoother = nullptr;
    ParameterSmoother* outputGainSmoother = nullptr;
    ParameterSmoother* dryWetSmoother = nullptr;

    // Runs the two filters through the portable pair instead of the SSE2 one, so a
    // test can check that both give the same bits. Read once per process call.
    bool portableFilterPair = false;

private:
    void createSignalUnits();

    /** The per-channel blocks of carried state, for allocating and clearing them alike. */
    std::array<juce::HeapBlock<float>*, 2> channelStates() noexcept
    {
        return { &modDelayOutput, &feedbackDcLevel };
    }

    void clearState() noexcept;
    void continueClear (int numSamples) noexcept;

    struct EchoBuffer { float* data; size_t size; };
    std::array<EchoBuffer, 6> echoBuffers() noexcept;

    static constexpr size_t noEchoClear = std::numeric_limits<size_t>::max();
    static constexpr size_t echoClearSamplesPerSample = 1024;

    // How far the clear has come through echoBuffers() taken end to end, or
    // noEchoClear while the chain runs. Render thread only.
    size_t echoClearPosition = noEchoClear;

    // Set by beginBlock while a clear is under way: the block plays dry to its end.
    bool dryOnlyBlock = false;

    void applyUnitSettings (const BlockSettings&);

    /** The most samples whose chain-independent values are worked out in one go. */
    static constexpr int aheadLength = 64;

    /** Per-sample values that do not depend on the echo chain, worked out ahead of it. */
    struct AheadValues
    {
        float dryWet[aheadLength];
        float outputGain[aheadLength];
        double filterCoefficient[numChannels][aheadLength];
        float modDelaySamples[numChannels][aheadLength];
    };

    /** The dry/wet mix and the output level. Clipped before the gain: above 0 dB
        the output may exceed full scale. */
    static forcedinline float outputSample (float wet, float input, float dryWet, float gain) noexcept
    {
        return juce::jlimit (-1.0f, 1.0f, dryWet * wet + (1.0f - dryWet) * input) * gain;
    }

    /** The bound of input samples; NaN and infinities are taken as 0. */
    static constexpr float inputLimit = 1.0e6f;
    static void limitInput (float* left, float* right, int numSamples) noexcept;
    void processDryOnly (float* left, float* right, int numSamples, const SmootherTargets&);
    void processStereo (float* left, float* right, int numSamples, const SmootherTargets&);
    template <typename FilterPair>
    void runStereoChain (float* left, float* right, int numSamples, const SmootherTargets&);
    void computeAhead (int numAhead, const SmootherTargets&, AheadValues&);

    BlockSettings blockSettings;
    float lastModDelayMs[numChannels] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoChain)
};
