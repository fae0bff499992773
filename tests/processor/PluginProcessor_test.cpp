/*
 * Checks what the processor reports to a host: its name, 20 parameters, no programs, MIDI in but
 * not out, an editor, two stereo channels each way and no latency. It then checks the state a new
 * instance starts in, from preset and display fields, request flags and scope history to the echo
 * chain's sample rate, tempo and unit counts. A last test shows that two instances share no
 * parameter or preset state.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

TEST (PluginProcessor, ReportsAStereoEffectWithMidiInTwentyParametersAndNoLatency)
{
    ZentovaAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Corvanteel");
    EXPECT_EQ (processor.getNumParameters(), 20);
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.silenceInProducesSilenceOut());
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (1), "2");
    EXPECT_TRUE (processor.isInputChannelStereoPair (0));
    EXPECT_TRUE (processor.isOutputChannelStereoPair (1));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (PluginProcessor, NewInstanceStartsClean)
{
    ZentovaAudioProcessor processor;

    EXPECT_EQ (processor.currentPresetName.get(), "Init");
    EXPECT_EQ (processor.lastTouchedParameterName.get(), "v 1.1");
    EXPECT_TRUE (processor.lastTouchedParameterText.get().isEmpty());
    // -1 means no preset from the list is selected yet.
    EXPECT_EQ (processor.currentPresetIndex.load(), -1);
    EXPECT_EQ (processor.presetListGeneration.load(), 0);

    // Every request flag starts cleared, so a new instance acts on no pending preset, MIDI learn,
    // clear or panic request.
    for (auto* flag : { &processor.presetFilePending, &processor.midiLearnActive, &processor.midiUnlearnActive,
                        &processor.clearMidiRequested, &processor.presetIndexPending, &processor.panicRequested })
        EXPECT_FALSE (flag->load());

    for (const auto& value : processor.scopeHistory)
        EXPECT_EQ (value.load(), 0.0f);

    // Before any prepare call, the chain assumes 44100 Hz and the processor assumes 120 BPM.
    // Synced delay times are worked out at this tempo.
    EXPECT_EQ (processor.echoChain.currentSampleRate, 44100.0);
    EXPECT_EQ (processor.currentBpm, 120.0f);
    // These counts are fixed at construction: three smoothers, and two each of main delays and
    // stutter units.
    EXPECT_EQ (processor.echoChain.parameterSmoothers.size(), 3);
    EXPECT_EQ (processor.echoChain.mainDelay.size(), 2);
    EXPECT_EQ (processor.echoChain.stutterUnit.size(), 2);
}

TEST (PluginProcessor, InstancesKeepTheirOwnParameters)
{
    ZentovaAudioProcessor first, second;
    first.setParameter (ZentovaAudioProcessor::feedbackIndex, 0.9f);
    first.currentPresetIndex = 3;

    // The second instance keeps Feedback's default of 0.4 and the unselected preset index -1,
    // however the first is changed.
    EXPECT_EQ (second.getParameter (ZentovaAudioProcessor::feedbackIndex), 0.4f);
    EXPECT_EQ (second.currentPresetIndex.load(), -1);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
