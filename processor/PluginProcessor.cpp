// Construction, the host's questions and the parameter interface with its
// display texts. The signal chain, the control requests and the stored state
// have files of their own (EchoChain, PluginProcessorBlock, -Control, -State).
#include "PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "lib/velmo_juce_homeFolders.h"
#include "lib/velmo_juce_numberText.h"
#include "processor/CrashLog.h"
#include "processor/ParameterTable.h"
#include "processor/PendingPresetLoader.h"

// The processor implements JUCE's index-based parameter interface, which JUCE
// marks deprecated; hosts, sessions and presets rely on its indices.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

const juce::String ZentovaAudioProcessor::versionNumber ("v 1.1");

//==============================================================================
// The one channel configuration, stereo in and out, active from the start so
// the processor also runs outside a wrapper.
ZentovaAudioProcessor::ZentovaAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    presetManager.presetRootPath = velmoLib::userLibraryFile ("Audio/Presets/Pendrawquiller").getFullPathName();
    randomGenerator.setSeedRandomly();

   #if ! CORVANTEEL_NO_CRASH_HANDLER
    crashLogInstallation.emplace (versionNumber);
   #endif

    createParameters();

    presetManager.setPresetFolder ("Corvanteel", "tqz");
    presetManager.scanPresets();
    pendingPresetLoader = std::make_unique<PendingPresetLoader> (*this);

    readPreferences();

    for (auto& value : scopeHistory)
        value.store (0.0f, std::memory_order_relaxed);

    if (wrapperType == wrapperType_Standalone)
        standaloneTermination = std::make_unique<StandaloneTermination>();
}

ZentovaAudioProcessor::~ZentovaAudioProcessor()
{
    PendingPresetLoader::release (std::move (pendingPresetLoader));   // first: a load uses the parameters and strings below
    writePreferences();
}

void ZentovaAudioProcessor::createParameters()
{
    for (int i = 0; i < numParameters; ++i)
        pluginParameters.add (new velmoLib::PluginParameter());

    for (int i = 0; i < numParameters; ++i)
        ParameterTable::initialise (*pluginParameters.getUnchecked (i), i);
}

//==============================================================================
const juce::String ZentovaAudioProcessor::getName() const                        { return "Corvanteel"; }
const juce::String ZentovaAudioProcessor::getInputChannelName (int channelIndex) const  { return juce::String (channelIndex + 1); }
const juce::String ZentovaAudioProcessor::getOutputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
bool ZentovaAudioProcessor::isInputChannelStereoPair (int) const                 { return true; }
bool ZentovaAudioProcessor::isOutputChannelStereoPair (int) const                { return true; }
bool ZentovaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

bool ZentovaAudioProcessor::silenceInProducesSilenceOut() const                  { return false; }
double ZentovaAudioProcessor::getTailLengthSeconds() const                       { return 0.0; }
bool ZentovaAudioProcessor::acceptsMidi() const                                  { return true; }
bool ZentovaAudioProcessor::producesMidi() const                                 { return false; }
bool ZentovaAudioProcessor::hasEditor() const                                    { return true; }

juce::AudioProcessorEditor* ZentovaAudioProcessor::createEditor()
{
    return new ZentovaAudioProcessorEditor (*this);
}

int ZentovaAudioProcessor::getNumPrograms()                                      { return 0; }
int ZentovaAudioProcessor::getCurrentProgram()                                   { return 0; }
void ZentovaAudioProcessor::setCurrentProgram (int)                              {}
const juce::String ZentovaAudioProcessor::getProgramName (int)                   { return {}; }
void ZentovaAudioProcessor::changeProgramName (int, const juce::String&)         {}

void ZentovaAudioProcessor::releaseResources() {}

//==============================================================================
int ZentovaAudioProcessor::getNumParameters()                  { return numParameters; }
const juce::String ZentovaAudioProcessor::getParameterName (int index) { return pluginParameters.getUnchecked (index)->paramName; }
float ZentovaAudioProcessor::getParameter (int index)          { return pluginParameters.getUnchecked (index)->normalisedValue.load (std::memory_order_relaxed); }

// LV2 turns parameter IDs into port symbols; digit-only IDs would all collapse
// into one symbol, so the names serve as IDs there. VST3 keeps the legacy
// numeric IDs (see the build definitions).
juce::String ZentovaAudioProcessor::getParameterID (int index)
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? pluginParameters.getUnchecked (index)->paramName
                                                                 : juce::String (index);
}

// Every wrapper asks this for a host's "reset" and its first display; JUCE's
// own answer would be 0, which mutes the output and turns the dry path off.
float ZentovaAudioProcessor::getParameterDefaultValue (int index)
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? pluginParameters.getUnchecked (index)->defaultNormalisedValue
                                                                 : 0.0f;
}

void ZentovaAudioProcessor::setParameter (int index, float value)
{
    // The comparison also rejects NaN.
    if (juce::isPositiveAndBelow (index, (int) numParameters) && value >= 0.0f && value <= 1.0f)
        pluginParameters.getUnchecked (index)->setNormalisedValue (value);
}

const juce::String ZentovaAudioProcessor::getParameterText (int index)
{
    return ParameterTable::displayText (*pluginParameters.getUnchecked (index), index);
}

void ZentovaAudioProcessor::updateLastTouched (int index)
{
    // A controller touch published before this one is older: it must not
    // overwrite this one at the next refresh.
    lastTouchedByController.store (-1);
    lastTouchedParameterName.set (getParameterName (index));
    lastTouchedParameterText.set (getParameterText (index));
}

void ZentovaAudioProcessor::takeControllerTouch()
{
    const int index = lastTouchedByController.exchange (-1);

    if (juce::isPositiveAndBelow (index, (int) numParameters))
    {
        lastTouchedParameterName.set (getParameterName (index));
        lastTouchedParameterText.set (getParameterText (index));
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZentovaAudioProcessor();
}
