// The echo chain: its units, preparation and clears, the block's settings and
// the sample loop.
#include "EchoChain.h"

#include <cmath>

//==============================================================================
EchoChain::EchoChain()
{
    cutoffFloorSmoother = parameterSmoothers.add (new ParameterSmoother());
    outputGainSmoother = parameterSmoothers.add (new ParameterSmoother());
    dryWetSmoother = parameterSmoothers.add (new ParameterSmoother());

    for (auto* state : channelStates())
        state->calloc (numChannels);

    createSignalUnits();
}

void EchoChain::createSignalUnits()
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* delay = mainDelay.add (new velmoLib::SyncDelayNoFeed());
        delay->setSampleRate (currentSampleRate);
        delay->setMaxLength (12.0f);
        delay->setGlideSamples ((int) (currentSampleRate * 0.25));

        auto* shortDelay = modDelay.add (new velmoLib::SyncDelayNoFeed());
        shortDelay->setSampleRate (currentSampleRate);
        shortDelay->setMaxLength (12.0f);
        shortDelay->setGlideSamples (0);
        shortDelay->setFeedback (0.0f);

        auto* filter = feedbackFilter.add (new velmoLib::Svf());
        filter->setSampleRate (currentSampleRate);
        filter->setOversampling (4);

        for (auto* lfos : { &cutoffLfo, &modulationLfo })
        {
            auto* lfo = lfos->add (new velmoLib::Lfo());
            lfo->setSampleRate (currentSampleRate);
            lfo->setShape (0);
        }

        stutterUnit.add (new velmoLib::Stutter())->setCapacity (delay->length);
    }
}

void EchoChain::prepare (double sampleRate)
{
    // A rate that is no rate (NaN, infinite, zero or below) would poison the
    // smoothers and everything that divides by currentSampleRate; such a call
    // only clears, as a new preparation at the current rate does.
    const bool usableRate = std::isfinite (sampleRate) && sampleRate > 0.0;

    if (usableRate && ! (sampleRate == currentSampleRate))
    {
        currentSampleRate = sampleRate;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            mainDelay[channel]->setSampleRate (sampleRate);
            modDelay[channel]->setSampleRate (sampleRate);
            feedbackFilter[channel]->setSampleRate (sampleRate);
            cutoffLfo[channel]->setSampleRate (sampleRate);
            modulationLfo[channel]->setSampleRate (sampleRate);
            stutterUnit[channel]->setSampleRate (sampleRate);
        }

        for (auto* smoother : parameterSmoothers)
            smoother->setSampleRate (sampleRate);

        feedbackDcCoefficient = dcCoefficientFor (sampleRate);
    }

    clear();
}

void EchoChain::clear() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        mainDelay[channel]->clearBuffer();
        modDelay[channel]->clearBuffer();
        stutterUnit[channel]->clearBuffer();
    }

    clearState();
    echoClearPosition = noEchoClear;
}

void EchoChain::clearState() noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        feedbackFilter[channel]->clearState();
        lastModDelayMs[channel] = std::numeric_limits<float>::quiet_NaN();   // set the short lines' times afresh
    }

    // The samples carried from one sample to the next hold the old signal too;
    // left alone they would feed it back into the cleared loop.
    feedbackInput = 0.0f;

    for (auto* state : channelStates())
        state->clear ((size_t) numChannels);
}

std::array<EchoChain::EchoBuffer, 6> EchoChain::echoBuffers() noexcept
{
    const auto line = [] (velmoLib::SyncDelayNoFeed& d) { return EchoBuffer { d.buffer.get(), (size_t) d.length }; };
    const auto stutter = [] (velmoLib::Stutter& s) { return EchoBuffer { s.buffer.get(), (size_t) s.capacity }; };

    return { line (*mainDelay[0]), line (*mainDelay[1]), line (*modDelay[0]), line (*modDelay[1]),
             stutter (*stutterUnit[0]), stutter (*stutterUnit[1]) };
}

void EchoChain::startClear() noexcept
{
    // Zeroing the six long buffers at once takes milliseconds at high rates, more
    // than a short block lasts. They are cleared a slice per block instead, and
    // until the last slice the chain stands still: nothing is read from them and
    // nothing written, so the old echo can neither sound nor survive. The heads
    // go back to the start as a full clear leaves them.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        mainDelay[channel]->rewind();
        modDelay[channel]->rewind();
        stutterUnit[channel]->rewind();
    }

    clearState();
    echoClearPosition = 0;
}

void EchoChain::continueClear (int numSamples) noexcept
{
    if (echoClearPosition == noEchoClear)   // ended in an earlier call of this block
        return;

    // A fixed number of buffer samples per block sample keeps each block's share
    // of the work in proportion to its length, at any rate and block size: the
    // whole clear lasts 6 x 12 s / echoClearSamplesPerSample of audio (about 70 ms).
    auto budget = (size_t) numSamples * echoClearSamplesPerSample;
    auto skip = echoClearPosition;

    for (const auto& span : echoBuffers())
    {
        if (skip >= span.size)
        {
            skip -= span.size;
            continue;
        }

        const auto count = juce::jmin (span.size - skip, budget);
        std::fill (span.data + skip, span.data + skip + count, 0.0f);
        echoClearPosition += count;
        budget -= count;
        skip = 0;

        if (budget == 0)
            return;
    }

    // Every buffer is silent: the chain runs again from the next block on.
    echoClearPosition = noEchoClear;
}

//==============================================================================
void EchoChain::beginBlock (const BlockSettings& settings)
{
    denormalOffset = -denormalOffset;

    blockSettings = settings;
    applyUnitSettings (blockSettings);

    // A clear under way at the block's start keeps the whole block dry, even where
    // its last slice is cleared by one of the block's earlier calls.
    dryOnlyBlock = echoClearPosition != noEchoClear;
}

void EchoChain::process (float* left, float* right, int numSamples, const SmootherTargets& targets)
{
    limitInput (left, right, numSamples);

    if (! dryOnlyBlock)
    {
        processStereo (left, right, numSamples, targets);
    }
    else
    {
        processDryOnly (left, right, numSamples, targets);
        continueClear (numSamples);
    }
}

void EchoChain::limitInput (float* left, float* right, int numSamples) noexcept
{
    // One NaN or infinity from the host or an upstream plug-in would circulate in
    // the echo loop for good: such a sample is taken as silence, on the dry path
    // too. A finite sample near the float limit would overflow where the lines
    // interpolate between neighbours of opposite sign, and the infinity would turn
    // into NaN in the filter: samples are held within +-inputLimit, far above any
    // real signal. Every sample within it passes as it is.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = channel == 0 ? left : right;

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
            else if (samples[i] > inputLimit)
                samples[i] = inputLimit;
            else if (samples[i] < -inputLimit)
                samples[i] = -inputLimit;
        }
    }
}

void EchoChain::processDryOnly (float* left, float* right, int numSamples, const SmootherTargets& targets)
{
    // The output stage with an empty loop's wet sum; the smoothers and the LFOs
    // run on as in the chain.
    const float offset = denormalOffset;
    AheadValues ahead;

    for (int start = 0; start < numSamples;)
    {
        const int end = juce::jmin (numSamples, start + aheadLength);
        computeAhead (end - start, targets, ahead);

        for (int i = start; i < end; ++i)
        {
            const float dryWet = ahead.dryWet[i - start];
            const float gain = ahead.outputGain[i - start];
            left[i] = outputSample (0.0f, left[i] + offset, dryWet, gain);
            right[i] = outputSample (0.0f, right[i] + offset, dryWet, gain);
        }

        start = end;
    }
}

void EchoChain::processStereo (float* left, float* right, int numSamples, const SmootherTargets& targets)
{
    // The SSE2 lanes take one pass count for both filters.
    if (portableFilterPair || ! velmoLib::Svf::canRunAsVector (*feedbackFilter.getUnchecked (0),
                                                               *feedbackFilter.getUnchecked (1)))
        runStereoChain<velmoLib::Svf::PortablePair> (left, right, numSamples, targets);
    else
        runStereoChain<velmoLib::Svf::FastPair> (left, right, numSamples, targets);
}

// The call's samples run in chunks of at most aheadLength samples. For each chunk,
// what does not depend on the echo chain is worked out first (computeAhead); then
// the chain runs with the units' running values and the carried samples in
// locals, channel 0 then channel 1, sample by sample.
//
// Channel 1's filter only feeds channel 0's cross-feed of the next sample, so it
// waits for that sample and runs side by side with channel 0's filter there (the
// filters are long chains of divisions and square roots that overlap well); the
// call's first sample runs channel 0's filter alone, its end channel 1's. Either
// lane alone gives the bits it gives in the pair, so where the calls end makes no
// difference to the sound.
template <typename FilterPair>
void EchoChain::runStereoChain (float* left, float* right, int numSamples, const SmootherTargets& targets)
{
    const float offset = denormalOffset;
    const bool pingOut = blockSettings.pingOut;
    const float stutterMix = blockSettings.stutterMix;
    const float delayMix = 1.0f - stutterMix;
    const float crossFeed = blockSettings.crossFeed;
    const float loopKeep = 1.0f - crossFeed;

    auto& filter0 = *feedbackFilter.getUnchecked (0);
    auto& filter1 = *feedbackFilter.getUnchecked (1);

    float loop1 = (float) filter1.low;
    float feedback0 = feedbackInput;
    float modulated0 = modDelayOutput[0], modulated1 = modDelayOutput[1];
    float dcMean0 = feedbackDcLevel[0], dcMean1 = feedbackDcLevel[1];

    // Channel 1's filter input and coefficient, waiting for the next sample's pair.
    bool filter1Waiting = false;
    float filter1Input = 0.0f;
    double filter1Coefficient = 0.0;

    AheadValues ahead;

    // The named steps of one channel's chain, in signal order.

    // The stutter and its mix with the main line: the filter's input.
    const auto stutterStep = [stutterMix, delayMix] (auto& stutter, float delayed)
    {
        const float stuttered = stutter.process (delayed);
        return stutterMix * stuttered + delayMix * delayed;
    };

    // The cross-feed: a channel's short line carries the other channel's filtered
    // loop, and the mix of the two feeds back into the other channel's main line.
    const auto crossFeedStep = [crossFeed, loopKeep] (auto& shortLine, float delaySamples, float otherLoop,
                                                      float& modulated)
    {
        shortLine.currentDelay = static_cast<double> (delaySamples);
        modulated = shortLine.process (otherLoop, modulated);
        return crossFeed * modulated + loopKeep * otherLoop;
    };

    // What re-enters each main line loses its slowest part (a gentle high-pass):
    // the loop would otherwise multiply any DC in the input by 1 / (1 - its gain),
    // enough to hold the output at full scale long after the input stopped, and
    // at full Feedback and Modulation_Amount its gain at DC reaches unity and
    // beyond. It acts below a few hertz: a 30 Hz tone loses 0.05 dB a pass, a
    // 100 Hz one 0.005 dB.
    const float dcCoefficient = feedbackDcCoefficient;
    const auto dcBlockStep = [dcCoefficient] (float& feedback, float& mean)
    {
        mean += dcCoefficient * (feedback - mean);
        feedback -= mean;
    };

    // The wet sum, then the output stage.
    const auto outputStep = [pingOut, crossFeed] (float delayed, float modulated, float input,
                                                  float dryWet, float gain)
    {
        float wet = 0.0f;
        if (pingOut)
            wet += delayed;
        wet += crossFeed * modulated;

        return outputSample (wet, input, dryWet, gain);
    };

    for (int start = 0; start < numSamples;)
    {
        const int end = juce::jmin (numSamples, start + aheadLength);

        // The smoothers and LFOs of the chunk, and what the chain takes from them.
        const int count = end - start;
        computeAhead (count, targets, ahead);

        auto main0 = mainDelay.getUnchecked (0)->running();
        auto main1 = mainDelay.getUnchecked (1)->running();
        auto short0 = modDelay.getUnchecked (0)->running();
        auto short1 = modDelay.getUnchecked (1)->running();
        auto stutter0 = stutterUnit.getUnchecked (0)->running();
        auto stutter1 = stutterUnit.getUnchecked (1)->running();
        auto filters = FilterPair::take (filter0, filter1);

        for (int j = 0; j < count; ++j)
        {
            const int i = start + j;

            // Channel 0 up to its filter: the input (with the denormal offset) and
            // the feedback into the main line, its echo through the stutter.
            const float input0 = left[i] + offset;
            const float delayed0 = main0.process (input0, feedback0);
            const float filterInput0 = stutterStep (stutter0, delayed0);

            // Channel 0's filter of this sample, beside channel 1's of the last one.
            if (filter1Waiting)
            {
                filters.process (filterInput0, ahead.filterCoefficient[0][j], filter1Input, filter1Coefficient);
                loop1 = (float) filters.secondLow();
            }
            else
            {
                filters.processFirst (filterInput0, ahead.filterCoefficient[0][j]);
            }

            const float loop0 = (float) filters.firstLow();

            // Channel 0 after its filter.
            float feedback1 = crossFeedStep (short0, ahead.modDelaySamples[0][j], loop1, modulated0);
            dcBlockStep (feedback1, dcMean1);
            left[i] = outputStep (delayed0, modulated0, input0, ahead.dryWet[j], ahead.outputGain[j]);

            // Channel 1; its filter waits for the next sample's pair.
            const float input1 = right[i] + offset;
            const float delayed1 = main1.process (input1, feedback1);
            filter1Input = stutterStep (stutter1, delayed1);
            filter1Coefficient = ahead.filterCoefficient[1][j];
            filter1Waiting = true;

            feedback0 = crossFeedStep (short1, ahead.modDelaySamples[1][j], loop0, modulated1);
            dcBlockStep (feedback0, dcMean0);
            right[i] = outputStep (delayed1, modulated1, input1, ahead.dryWet[j], ahead.outputGain[j]);
        }

        // The call's last sample: channel 1's filter alone.
        if (end == numSamples && filter1Waiting)
        {
            filters.processSecond (filter1Input, filter1Coefficient);
            loop1 = (float) filters.secondLow();
        }

        mainDelay.getUnchecked (0)->resume (main0);
        mainDelay.getUnchecked (1)->resume (main1);
        modDelay.getUnchecked (0)->resume (short0);
        modDelay.getUnchecked (1)->resume (short1);
        stutterUnit.getUnchecked (0)->resume (stutter0);
        stutterUnit.getUnchecked (1)->resume (stutter1);
        filters.put (filter0, filter1);

        start = end;
    }

    feedbackInput = feedback0;
    modDelayOutput[0] = modulated0;
    modDelayOutput[1] = modulated1;
    feedbackDcLevel[0] = dcMean0;
    feedbackDcLevel[1] = dcMean1;
}

// The smoothers, the four LFOs, the filters' cutoffs and coefficients and the short
// lines' delays of the next numAhead samples: none of them depends on the chain.
void EchoChain::computeAhead (int numAhead, const SmootherTargets& targets, AheadValues& ahead)
{
    const float floorTarget = targets.cutoffFloorHz;
    const float dryWetTarget = targets.dryWet;

    const float gainTarget = targets.outputGain;
    const float cutoffDepth = blockSettings.cutoffDepthHz;

    auto floorRunning = *cutoffFloorSmoother;
    auto gainRunning = *outputGainSmoother;
    auto dryWetRunning = *dryWetSmoother;

    auto cutoffOscillator0 = cutoffLfo.getUnchecked (0)->running();
    auto cutoffOscillator1 = cutoffLfo.getUnchecked (1)->running();
    auto modulationOscillator0 = modulationLfo.getUnchecked (0)->running();
    auto modulationOscillator1 = modulationLfo.getUnchecked (1)->running();

    // The smoothers and oscillators first, all in one loop so that their
    // sample-to-sample chains overlap.
    float cutoffHz[numChannels][aheadLength], modDelayMs[numChannels][aheadLength];

    for (int i = 0; i < numAhead; ++i)
    {
        const float cutoffFloor = floorRunning.process (floorTarget);
        ahead.dryWet[i] = dryWetRunning.process (dryWetTarget);
        ahead.outputGain[i] = gainRunning.process (gainTarget);

        const float cutoffLfo0 = 0.5f * cutoffOscillator0.next() + 0.5f;
        const float cutoffLfo1 = 0.5f * cutoffOscillator1.next() + 0.5f;
        const float modulationLfo0 = 0.5f * modulationOscillator0.next() + 0.5f;
        const float modulationLfo1 = 0.5f * modulationOscillator1.next() + 0.5f;

        cutoffHz[0][i] = cutoffDepth * cutoffLfo0 + cutoffFloor;
        cutoffHz[1][i] = cutoffDepth * cutoffLfo1 + cutoffFloor;
        modDelayMs[0][i] = 10.0f + 20.0f * modulationLfo0;
        modDelayMs[1][i] = 10.0f + 20.0f * modulationLfo1;
    }

    cutoffLfo.getUnchecked (0)->resume (cutoffOscillator0);
    cutoffLfo.getUnchecked (1)->resume (cutoffOscillator1);
    modulationLfo.getUnchecked (0)->resume (modulationOscillator0);
    modulationLfo.getUnchecked (1)->resume (modulationOscillator1);

    // The values the chain's own units take from them.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = *feedbackFilter.getUnchecked (c);
        auto& shortLine = *modDelay.getUnchecked (c);
        float lastMs = lastModDelayMs[c];

        // The stepped LFO repeats its value for many samples, and the smoothed floor
        // settles. Setting the cutoff the last call set changes nothing (only the
        // chunk's first call can pick up a new resonance), and neither does setting
        // the same time on a line without glide. Without glide, too, a sample's delay
        // is the one set for it.
        filter.setCutoff (cutoffHz[c][0]);
        float lastHz = cutoffHz[c][0];

        for (int i = 0; i < numAhead; ++i)
        {
            if (! (cutoffHz[c][i] == lastHz))
            {
                filter.setCutoff (cutoffHz[c][i]);
                lastHz = cutoffHz[c][i];
            }
            ahead.filterCoefficient[c][i] = filter.f;

            if (! (modDelayMs[c][i] == lastMs))
            {
                shortLine.setDelayMs (modDelayMs[c][i]);
                lastMs = modDelayMs[c][i];
            }
            ahead.modDelaySamples[c][i] = static_cast<float> (shortLine.currentDelay);   // the float delay set, exactly
        }

        lastModDelayMs[c] = lastMs;
    }

    *cutoffFloorSmoother = floorRunning;
    *outputGainSmoother = gainRunning;
    *dryWetSmoother = dryWetRunning;
}

void EchoChain::applyUnitSettings (const BlockSettings& s)
{
    mainDelay[0]->setDelayMs (s.delayMs);
    const float left = mainDelay[0]->targetDelay;

    mainDelay[1]->setDelaySamples (left * s.separation);

    const float stutterLength = s.stutterLoopFraction * left;

    mainDelay[0]->setGlideSamples ((int) (2.0f * left));
    mainDelay[1]->setGlideSamples ((int) (2.0f * left * s.separation));

    stutterUnit[0]->setLoopLength ((int) stutterLength);
    stutterUnit[1]->setLoopLength ((int) (s.separation * stutterLength));

    for (int channel = 0; channel < numChannels; ++channel)
    {
        mainDelay[channel]->setFeedback (s.feedback);
        modDelay[channel]->setFeedback (s.modDelayFeedback);
        cutoffLfo[channel]->setFrequency (s.cutoffLfoRate);
        modulationLfo[channel]->setFrequency (s.modulationRate);
        feedbackFilter[channel]->setResonance (s.resonance);
        stutterUnit[channel]->setRepeats (s.stutterRepeats);
        stutterUnit[channel]->setSpeed (s.stutterSpeed);
    }
}
