// The block: the requests, the chain's settings from the parameters and the
// tempo, the block cut at its MIDI events, and the scope.
#include "PluginProcessor.h"

#include <cmath>

//==============================================================================
void ZentovaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    echoChain.prepare (sampleRate);
}

void ZentovaAudioProcessor::processBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    applyPendingRequests();
    readTempo();

    echoChain.beginBlock (readBlockSettings());

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), (int) numChannels);

    midiCursor = midiMessages.cbegin();
    lastOutLevel = std::numeric_limits<float>::quiet_NaN();

    // Only the stereo layout is offered, so every wrapper hands over two channels;
    // a caller that hands over fewer gets its buffer back as it was.
    if (numInputs == numChannels)
        processSegments (buffer, midiMessages, numSamples);

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    // Whatever is left in the buffer goes out to the host (LV2 writes it to its
    // output port); the plug-in produces no MIDI, so nothing is left.
    midiMessages.clear();
}

// The block runs through the chain in segments cut at MIDI events, the only thing
// within the block that moves the smoothers' targets (automation from another
// thread mid-block is taken at the next segment, as if it came a little later).
void ZentovaAudioProcessor::processSegments (juce::AudioSampleBuffer& buffer, const juce::MidiBuffer& midi, int numSamples)
{
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);

    for (int start = 0; start < numSamples;)
    {
        const int end = beginSegment (midi, start, numSamples);
        echoChain.process (left + start, right + start, end - start, readSmootherTargets());

        for (int i = start; i < end; ++i)
            advanceScope (left[i], right[i]);

        start = end;
    }
}

int ZentovaAudioProcessor::beginSegment (const juce::MidiBuffer& midi, int start, int numSamples)
{
    // MIDI at its sample. Events before start are skipped and those at start
    // handled, so the next one, if any, lies beyond start and ends the segment.
    handleMidiAt (midi, start);

    return midiCursor != midi.cend() ? juce::jmin (numSamples, (*midiCursor).samplePosition) : numSamples;
}

EchoChain::SmootherTargets ZentovaAudioProcessor::readSmootherTargets() noexcept
{
    EchoChain::SmootherTargets targets;
    targets.cutoffFloorHz = pluginParameters.getUnchecked (cutoffFloorIndex)->realValue.load (std::memory_order_relaxed);
    targets.dryWet = pluginParameters.getUnchecked (dryWetIndex)->normalisedValue.load (std::memory_order_relaxed);
    targets.outputGain = updateOutputGainTarget();
    return targets;
}

float ZentovaAudioProcessor::updateOutputGainTarget() noexcept
{
    // 10^(level / 20) only changes when the level does; caching it is exact.
    const float level = pluginParameters.getUnchecked (outLevelIndex)->realValue.load (std::memory_order_relaxed);
    if (! (level == lastOutLevel))
    {
        lastOutLevel = level;
        outputGainTarget = level <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * level);
    }

    return outputGainTarget;
}

void ZentovaAudioProcessor::pushScopeValue (float value) noexcept
{
    for (int k = scopeHistorySize - 1; k > 0; --k)
        scopeHistory[(size_t) k].store (scopeHistory[(size_t) k - 1].load (std::memory_order_relaxed), std::memory_order_relaxed);

    scopeHistory[0].store (value, std::memory_order_relaxed);
}

void ZentovaAudioProcessor::readTempo()
{
    currentBpm = 120.0f;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 0.0)
                    currentBpm = (float) *bpm;
}

EchoChain::BlockSettings ZentovaAudioProcessor::readBlockSettings() const
{
    auto real = [this] (int index) { return pluginParameters.getUnchecked (index)->realValue.load (std::memory_order_relaxed); };
    auto norm = [this] (int index) { return pluginParameters.getUnchecked (index)->normalisedValue.load (std::memory_order_relaxed); };

    EchoChain::BlockSettings s;

    // Synced, a whole note of four beats divided by Division.
    const bool sync = truncated (real (syncIndex)) != 0;
    const float division = (float) truncated (real (divisionIndex));
    s.delayMs = sync ? (60000.0f / currentBpm) * 4.0f / division : real (timeIndex);

    s.feedback = norm (feedbackIndex);
    s.pingOut = truncated (real (pingOutIndex)) != 0;
    s.cutoffDepth = norm (cutoffModDepthIndex);
    s.cutoffLfoRate = real (cutoffModRateIndex);
    s.resonance = 1.9f * norm (resonanceIndex);

    const int rateMode = truncated (real (rateModeIndex));
    s.modulationRate = real (modulationRateIndex) * (rateMode == 0 ? 1.0f : (rateMode == 1 ? 0.1f : 10.0f));

    s.modulationAmount = norm (modulationAmountIndex);
    s.separation = 1.0f + norm (stereoSeparationIndex);
    s.stutterProportion = norm (stutterProportionIndex);
    s.stutterSpeed = 4.0f * norm (stutterSpeedIndex);
    if (truncated (real (stutterReverseIndex)) != 0)
        s.stutterSpeed = -s.stutterSpeed;
    s.stutterMix = norm (stutterMixIndex);
    return s;
}
