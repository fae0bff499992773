// The block: the requests, the chain's settings from the parameters and the
// tempo, the block cut at its MIDI events, and the scope.
#include "PluginProcessor.h"

#include "processor/ParameterTable.h"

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
    return ParameterTable::smootherTargets ({ pluginParameters, currentBpm }, outputLevelGain);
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
    return ParameterTable::blockSettings ({ pluginParameters, currentBpm });
}
