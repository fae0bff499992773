// Control requests: MIDI (controllers, learn, program change), randomize, PANIC,
// CLEAR and the preset requests.
#include "PluginProcessor.h"

#include "processor/PendingPresetLoader.h"
#include "processor/PresetFile.h"

// The processor implements JUCE's index-based parameter interface, which JUCE
// marks deprecated; hosts, sessions and presets rely on its indices.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    // The entry of a list of size presets that a preset index asks for, -1 for none:
    // a program number beyond the list picks the last preset.
    int listEntryFor (int index, int size) noexcept
    {
        const int entry = index >= size ? size - 1 : index;
        return juce::isPositiveAndBelow (entry, size) ? entry : -1;
    }

}

//==============================================================================
void ZentovaAudioProcessor::applyPendingRequests()
{
    applyPresetIndexRequest();
    applyClearRequest();
    applyRandomize();
    applyPanicRequest();
}

void ZentovaAudioProcessor::applyPresetIndexRequest()
{
    // The flag is taken first: a program change noted while this one is served then
    // waits for the next block instead of being lost.
    if (! presetIndexPending.exchange (false))
        return;

    const int entry = presetListEntryFor (requestedPresetIndex.load());
    if (entry < 0)
        return;

    // Only the entry crosses over: building its path would allocate, and handing
    // over a string could free the old one here. The entry before the flag, as
    // the reader takes the flag first.
    pendingPresetListIndex.store (entry);
    presetFilePending.store (true);
}

void ZentovaAudioProcessor::requestPresetIndex (int index) noexcept
{
    // The index first: applyPresetIndexRequest reads it once it has taken the flag.
    currentPresetIndex.store (index);
    requestedPresetIndex.store (index);
    presetIndexPending.store (true);
}

int ZentovaAudioProcessor::presetListEntryFor (int index) const
{
    return presetManager.presetNames.read ([index] (const juce::StringArray& names)
    {
        return listEntryFor (index, names.size());
    });
}

juce::String ZentovaAudioProcessor::presetPathForIndex (int index) const
{
    return presetManager.presetPaths.read ([index] (const juce::StringArray& paths)
    {
        const int entry = listEntryFor (index, paths.size());
        return entry >= 0 ? paths.getReference (entry) : juce::String();
    });
}

juce::String ZentovaAudioProcessor::pendingPresetFilePath() const
{
    const int entry = pendingPresetListIndex.load();
    return entry >= 0 ? presetPathForIndex (entry) : juce::String();
}

ZentovaAudioProcessor::PresetLoad ZentovaAudioProcessor::loadPresetFromFile (juce::String path)
{
    // Later than any request still pending, which would otherwise be loaded over it.
    presetIndexPending.store (false);
    presetFilePending.store (false);

    // Its entry when the file is listed, so that the step buttons go on from it.
    const auto fullPath = juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : juce::String();
    return loadPresetFile (path, presetListEntryOfPath (fullPath));
}

ZentovaAudioProcessor::PresetLoad ZentovaAudioProcessor::loadPresetAtIndex (int index)
{
    presetIndexPending.store (false);
    presetFilePending.store (false);

    // The entry and its path from one list, should a rescan come between.
    juce::String path;
    const int entry = presetManager.presetPaths.read ([index, &path] (const juce::StringArray& paths)
    {
        const int found = listEntryFor (index, paths.size());
        if (found >= 0)
            path = paths.getReference (found);
        return found;
    });

    if (entry < 0)
    {
        // Nothing listed there: the step buttons go on from the index asked for.
        currentPresetIndex.store (index);
        return {};
    }

    return loadPresetFile (path, entry);
}

ZentovaAudioProcessor::PresetLoad ZentovaAudioProcessor::loadPendingPresetFile()
{
    // Lowered before the entry is read: a request that arrives during the load
    // raises the flag again and is served next time instead of being lost.
    if (! presetFilePending.exchange (false))
        return {};

    const int entry = pendingPresetListIndex.load();
    return loadPresetFile (presetPathForIndex (entry), entry);
}

ZentovaAudioProcessor::PresetLoad ZentovaAudioProcessor::loadPresetFile (const juce::String& path, int entry)
{
    PresetLoad load;
    load.attempted = true;
    load.path = path;
    load.applied = juce::File::isAbsolutePath (path) && PresetFile::read (juce::File (path), *this);

    // A listed preset moves the step buttons to it even when it failed to load,
    // so that they step past a damaged one; a file from elsewhere only once loaded.
    if (entry >= 0 || load.applied)
        currentPresetIndex.store (entry);

    return load;
}

bool ZentovaAudioProcessor::savePreset (const juce::File& target, const juce::String& name)
{
    if (! PresetFile::write (target, name, *this))
        return false;

    currentPresetName.set (name);
    rescanPresets();

    // The step buttons go on from the preset just saved.
    currentPresetIndex.store (presetListEntryOfPath (target.getFullPathName()));
    return true;
}

void ZentovaAudioProcessor::applyStoredParameterValue (int index, float value)
{
    // NaN fails both comparisons.
    if (value >= 0.0f && value <= 1.0f)
        setParameterNotifyingHost (index, value);
}

void ZentovaAudioProcessor::rescanPresets()
{
    // The step buttons' position follows its preset to wherever the new list has it.
    const int shown = currentPresetIndex.load();
    const auto shownPath = presetManager.presetPaths.read ([shown] (const juce::StringArray& paths)
                                                           { return paths[shown]; });

    presetManager.rescanPresets();
    presetListGeneration.fetch_add (1);

    if (const int entry = presetListEntryOfPath (shownPath); entry >= 0)
        currentPresetIndex.store (entry);
}

int ZentovaAudioProcessor::presetListEntryOfPath (const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return -1;

    return presetManager.presetPaths.read ([&fullPath] (const juce::StringArray& paths) { return paths.indexOf (fullPath); });
}

//==============================================================================
void ZentovaAudioProcessor::editorOpened()
{
    if (openEditors++ == 0)
        pendingPresetLoader->pause();
}

void ZentovaAudioProcessor::editorClosed()
{
    if (--openEditors == 0)
        pendingPresetLoader->resume();
}

void ZentovaAudioProcessor::editParameter (int index, float value)
{
    setParameterNotifyingHost (index, value);
    updateLastTouched (index);
    applyLearnModes (index);
}

void ZentovaAudioProcessor::pressRandomize (bool on)
{
    // A momentary trigger rather than an edit: the parameter display keeps the
    // parameter touched before.
    setParameterNotifyingHost (randomizeIndex, on ? 1.0f : 0.0f);
    applyLearnModes (randomizeIndex);
}

void ZentovaAudioProcessor::requestPanic() noexcept
{
    panicRequested.store (true);
}

void ZentovaAudioProcessor::requestClearMidi() noexcept
{
    clearMidiRequested.store (true);
}

void ZentovaAudioProcessor::setMidiLearn (bool active) noexcept
{
    midiLearnActive.store (active);
}

void ZentovaAudioProcessor::setMidiUnlearn (bool active) noexcept
{
    midiUnlearnActive.store (active);
}

void ZentovaAudioProcessor::applyLearnModes (int index) noexcept
{
    auto& parameter = *pluginParameters.getUnchecked (index);

    if (midiLearnActive.load())
        parameter.learnArmed.store (true);

    if (midiUnlearnActive.load())
        parameter.midiCC.store (-1);
}

void ZentovaAudioProcessor::applyClearRequest()
{
    if (! clearMidiRequested.exchange (false))
        return;

    for (auto* parameter : pluginParameters)
        parameter->midiCC.store (-1);
}

void ZentovaAudioProcessor::applyRandomize()
{
    const bool randomizeActive = (int) pluginParameters.getUnchecked (randomizeIndex)->realValue.load() != 0;

    if (! randomizeActive)
        return;

    // One number drawn per parameter that takes one, in index order.
    for (int index = 0; index < numParameters; ++index)
    {
        const auto& row = ParameterTable::row (index);

        if (row.drawsRandomNumber())
            setParameterNotifyingHost (index, row.randomValue (randomGenerator.nextFloat()));
    }

    setParameterNotifyingHost (randomizeIndex, 0.0f);
}

void ZentovaAudioProcessor::applyPanicRequest()
{
    if (! panicRequested.exchange (false))
        return;

    setParameterNotifyingHost (feedbackIndex, 0.0f);
    setParameterNotifyingHost (modulationAmountIndex, 0.0f);

    // Everything that holds the echo goes, so the next output is the dry signal
    // only, even from a loop that was ringing at full scale.
    echoChain.startClear();
}

void ZentovaAudioProcessor::handleMidiAt (const juce::MidiBuffer& midi, int samplePosition)
{
    const auto end = midi.cend();

    // Events are sorted by position; those before the block or beyond it are skipped.
    while (midiCursor != end && (*midiCursor).samplePosition < samplePosition)
        ++midiCursor;

    for (; midiCursor != end && (*midiCursor).samplePosition == samplePosition; ++midiCursor)
    {
        const auto event = *midiCursor;
        handleMidiMessage (event.data, event.numBytes);
    }
}

//==============================================================================
// Read from the raw bytes: building a juce::MidiMessage would allocate for
// long messages such as SysEx on the render thread.
void ZentovaAudioProcessor::handleMidiMessage (const juce::uint8* data, int numBytes)
{
    if (numBytes < 2)
        return;

    const int kind = data[0] & 0xf0;   // the channel in the low four bits is ignored

    if (kind == 0xc0)
        requestPresetIndex (data[1] & 0x7f);
    else if (kind == 0xb0 && numBytes >= 3)
    {
        handleControllerChange (data[1] & 0x7f, data[2] & 0x7f);
    }
}

void ZentovaAudioProcessor::handleControllerChange (int controllerNumber, int value)
{
    if (controllerNumber == 123)
        return;

    const bool learning = midiLearnActive.load();

    for (int index = 0; index < numParameters; ++index)
    {
        auto& parameter = *pluginParameters.getUnchecked (index);

        // Learn before control, so the binding message also sets the value.
        if (learning && parameter.learnArmed.load())
        {
            parameter.midiCC.store (controllerNumber);
            parameter.learnArmed.store (false);
        }

        if (controllerNumber == parameter.midiCC.load())
        {
            setParameterNotifyingHost (index, (float) value / 127.0f);

            // The texts are built on the message thread (takeControllerTouch):
            // building them here would allocate on the render thread.
            if (! ParameterTable::row (index).momentary)
                lastTouchedByController.store (index);
        }
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
