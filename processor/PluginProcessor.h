#pragma once

#include "lib/velmo_juce_parameters.h"
#include "lib/velmo_juce_presetManager.h"
#include "lib/velmo_juce_sharedValue.h"
#include "processor/CrashLogInstallation.h"
#include "processor/EchoChain.h"
#include "processor/ParameterTable.h"
#include "processor/StandaloneTermination.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <optional>

/** The plug-in's audio processor: the 20 parameters and the host parameter
    interface, the echo chain's settings and its blocks, MIDI control and learn,
    the host state, preset requests, the preferences file and the crash log. The
    sound itself is the EchoChain's.

    It uses JUCE's index-based parameter interface, which hosts and stored
    sessions address by index; its deprecation warnings are silenced only where
    it is used.

    The definitions are split by concern: PluginProcessor.cpp (construction, host
    answers, parameters), PluginProcessorBlock.cpp (the block: the chain's
    settings, MIDI cuts, the scope), PluginProcessorControl.cpp (MIDI and the other
    requests), PluginProcessorState.cpp (host state and preferences) and the
    nested PendingPresetLoader's own pair.
*/
class ZentovaAudioProcessor : public juce::AudioProcessor
{
public:
    /** Parameter indices, fixed: hosts, sessions, presets and MIDI learn use them.
        ParameterTable holds a row for each, in this order. */
    enum ParameterIndex
    {
        timeIndex = 0, syncIndex, divisionIndex, feedbackIndex, pingOutIndex,
        cutoffFloorIndex, cutoffModDepthIndex, cutoffModRateIndex, resonanceIndex,
        modulationRateIndex, rateModeIndex, modulationAmountIndex, stereoSeparationIndex,
        stutterProportionIndex, stutterSpeedIndex, stutterReverseIndex, stutterMixIndex,
        dryWetIndex, randomizeIndex, outLevelIndex,
        numParameters
    };

    static constexpr int numChannels = EchoChain::numChannels;
    static constexpr int scopeHistorySize = 128;

    ZentovaAudioProcessor();
    ~ZentovaAudioProcessor() override;

    static const juce::String versionNumber;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioSampleBuffer&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    bool silenceInProducesSilenceOut() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    void setParameter (int index, float value) override;
    float getParameterDefaultValue (int index) override;
    juce::String getParameterID (int index) override;
    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** What a preset load did: whether one was attempted, the file it named and
        whether that file was applied. */
    struct PresetLoad
    {
        bool attempted = false;
        bool applied = false;
        juce::String path;
    };

    //==============================================================================
    // What the editor does to the processor: each of its changes is one of these
    // calls, on the message thread.

    /** A control's change of a parameter: the host is told the value, the parameter
        display shows it, and the learn and unlearn modes apply to it. */
    void editParameter (int index, float value);

    /** RANDOM pressed (on) or released: Randomize set for the host and the learn
        modes applied, the parameter display left as it is. The next block randomizes. */
    void pressRandomize (bool on);

    /** Asks the next block to silence the echoes (Feedback and Modulation_Amount to 0). */
    void requestPanic() noexcept;

    /** Loads the preset file at path at once (message thread): LOAD and a dropped
        file. A request still pending from before is dropped, as this one is later. */
    PresetLoad loadPresetFromFile (juce::String path);

    /** Loads the listed preset at index in presetNames at once (an index beyond the
        list names the last one; a negative one or an empty list loads nothing):
        the preset box and the step buttons. */
    PresetLoad loadPresetAtIndex (int index);

    /** Writes the current values as the preset name to target and, when that
        worked, makes name the current preset name and lists the folder again.
        Returns whether it was written. */
    bool savePreset (const juce::File& target, const juce::String& name);

    /** Asks for the listed preset at index in presetNames (an index beyond the list
        names the last one) to be loaded; the next block serves it and the editor's
        refresh, or without an editor the processor's own loader, loads it. A MIDI
        program change, on the render thread. Never allocates. */
    void requestPresetIndex (int index) noexcept;

    /** The MIDI section's modes (message thread). While learn is on, a parameter
        the editor touches is armed to take the next controller; while unlearn is
        on, it loses its controller. */
    void setMidiLearn (bool active) noexcept;
    void setMidiUnlearn (bool active) noexcept;

    /** Applies the learn and unlearn modes to a parameter the editor touched
        (message thread): learn arms it first, then unlearn unbinds it, so with
        both modes on it ends up armed and without a controller. */
    void applyLearnModes (int index) noexcept;

    /** Asks for every controller binding to be removed; the next block serves it. */
    void requestClearMidi() noexcept;

    /** Lists the preset folder again; every open editor's box follows, and so
        does currentPresetIndex, to where its preset is listed now. */
    void rescanPresets();

    //==============================================================================
    /** The path of the listed preset file at index in presetNames (an index beyond
        the list names the last one), or empty. Message thread. */
    juce::String presetPathForIndex (int index) const;

    /** The full path of the listed file the pending request names, or empty. Message thread. */
    juce::String pendingPresetFilePath() const;

    /** Loads and applies the pending preset file, if any, and lowers the request
        whatever the outcome. Message thread: the editor's refresh calls it, and
        the processor itself while no editor is open. */
    PresetLoad loadPendingPresetFile();

    /** Told by each editor as it opens and closes (message thread): while one is
        open its refresh loads pending preset files, otherwise the processor does. */
    void editorOpened();
    void editorClosed();

    /** Copies the parameter's name and display text into the last-touched strings. */
    void updateLastTouched (int index);

    /** Message thread: turns the parameter a MIDI controller changed last, if any
        since the last call, into the last-touched strings. */
    void takeControllerTouch();

    /** Whether PANIC's clear of the echo loop is still under way (render thread):
        until it ends, the blocks play the dry signal only. */
    bool isClearingEchoLoop() const noexcept     { return echoChain.isClearing(); }

    /** The normalised value the host state and preset files store for a parameter.
        Randomize is a momentary press that only the next block serves: a press still
        pending when the state is saved must not randomize every later restore. */
    float storedParameterValue (int index) const noexcept;

    /** Applies a value read from a preset file or a host state: through the
        host-notifying call when it lies in [0, 1], and not at all otherwise, so
        that the host never hears (and records) a value the parameter refused. */
    void applyStoredParameterValue (int index, float value);

    /** The options of the preferences file; its location is given explicitly. */
    static juce::PropertiesFile::Options preferencesOptions();

    /** The chain's settings for a block, from the parameters and currentBpm. */
    EchoChain::BlockSettings readBlockSettings() const;

    /** The smoothers' targets from the parameters, as a block's segment takes them. */
    EchoChain::SmootherTargets readSmootherTargets() noexcept;

    //==============================================================================
    juce::OwnedArray<velmoLib::PluginParameter> pluginParameters;
    float currentBpm = 120.0f;

    // The units, their carried state and the smoothers.
    EchoChain echoChain;

    velmoLib::SharedValue<juce::String> lastTouchedParameterName { versionNumber };
    velmoLib::SharedValue<juce::String> lastTouchedParameterText;
    std::atomic<int> lastTouchedByController { -1 };   // set by the render thread, -1 for none

    velmoLib::PresetManager presetManager;
    velmoLib::SharedValue<juce::String> currentPresetName { juce::String ("Init") };

    // Counts the rescans of the preset list. Every open editor keeps the count it
    // last showed, so each one notices every change, not only the first to refresh.
    std::atomic<int> presetListGeneration { 0 };
    std::atomic<bool> presetFilePending { false };
    std::atomic<bool> midiLearnActive { false };
    std::atomic<bool> midiUnlearnActive { false };
    std::atomic<bool> clearMidiRequested { false };
    std::atomic<bool> presetIndexPending { false };

    // The listed preset shown, from which the step buttons step: every load sets
    // it, -1 for a file that is not listed.
    std::atomic<int> currentPresetIndex { -1 };

    // The index a pending program change asks for. Apart from currentPresetIndex,
    // which the message thread's loads set meanwhile.
    std::atomic<int> requestedPresetIndex { -1 };

    // The listed preset a pending file request names (its entry in presetNames),
    // or -1 for none. The render thread serves an index by storing the entry only;
    // the path is looked up on the message thread, so a block never builds or
    // releases a string.
    std::atomic<int> pendingPresetListIndex { -1 };
    juce::Random randomGenerator;
    std::atomic<bool> panicRequested { false };
    std::unique_ptr<juce::PropertiesFile> preferencesFile;

    // Newest first; written by the render thread, drawn by the editor.
    std::array<std::atomic<float>, scopeHistorySize> scopeHistory;
    int scopeSampleCounter = 0;

private:
    void createParameters();

    void readPreferences();
    void writePreferences();

    // The binding of each parameter as read from the preferences file (-1 when
    // absent): the destructor writes only the bindings that differ from it, so
    // what other instances wrote meanwhile stays.
    std::array<int, numParameters> preferencesAsRead {};

    // False when the file was there but could not be read: then the destructor
    // writes only the bindings this instance changed itself.
    bool preferencesWereRead = false;

    /** The requests raised since the last block, in their fixed order: a preset
        index, CLEAR, Randomize, PANIC. */
    void applyPendingRequests();
    void applyPresetIndexRequest();
    int presetListEntryFor (int index) const;

    /** The entry of the listed preset file at fullPath, or -1 when none is there. */
    int presetListEntryOfPath (const juce::String& fullPath) const;

    /** Loads path, a listed file (entry in presetNames) or not (entry -1), and sets
        currentPresetIndex to follow it. */
    PresetLoad loadPresetFile (const juce::String& path, int entry);
    void applyClearRequest();
    void applyRandomize();
    void applyPanicRequest();
    void readTempo();

    void processSegments (juce::AudioSampleBuffer&, const juce::MidiBuffer&, int numSamples);
    /** Handles the MIDI at start and returns where the segment from there ends. */
    int beginSegment (const juce::MidiBuffer&, int start, int numSamples);

    /** Every 32nd output sample, counted across blocks, the mean of the two
        channels goes into the scope history. */
    forcedinline void advanceScope (float left, float right) noexcept
    {
        if (scopeSampleCounter == 0)
            pushScopeValue ((left + right) * 0.5f);

        scopeSampleCounter = scopeSampleCounter > 30 ? 0 : scopeSampleCounter + 1;
    }

    void handleMidiAt (const juce::MidiBuffer&, int samplePosition);
    void handleMidiMessage (const juce::uint8* data, int numBytes);
    void handleControllerChange (int controllerNumber, int value);
    void pushScopeValue (float value) noexcept;

    juce::String formatStateXml() const;

    std::unique_ptr<StandaloneTermination> standaloneTermination;
    juce::MidiBufferIterator midiCursor;
    ParameterTable::LevelGain outputLevelGain;

    // Loads pending preset files on the message thread while no editor is open.
    class PendingPresetLoader;
    std::unique_ptr<PendingPresetLoader> pendingPresetLoader;
    int openEditors = 0;   // message thread only

    // Last, so that it goes first, right after the destructor's body.
    std::optional<CrashLogInstallation> crashLogInstallation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZentovaAudioProcessor)
};
