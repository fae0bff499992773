// The host's state and the preferences file with the MIDI controller bindings.
#include "PluginProcessor.h"

#include "lib/velmo_juce_homeFolders.h"
#include "lib/velmo_juce_numberText.h"
#include "lib/velmo_juce_safeText.h"
#include "processor/ParameterCodec.h"
#include "processor/PreferencesLock.h"


// The processor implements JUCE's index-based parameter interface, which JUCE
// marks deprecated; hosts, sessions and presets rely on its indices.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    constexpr uint32_t stateMagicNumber = 0x21324356; // "VC2!" in little-endian bytes
    const char* const stateTag = "ZENTOVA_STATE";
}

//==============================================================================
float ZentovaAudioProcessor::storedParameterValue (int index) const noexcept
{
    return ParameterTable::row (index).momentary ? 0.0f : pluginParameters.getUnchecked (index)->normalisedValue.load();
}

juce::String ZentovaAudioProcessor::formatStateXml() const
{
    juce::XmlElement state (stateTag);
    ParameterCodec::write (state, currentPresetName.get(), *this, ParameterCodec::Bindings::interleaved);

    return state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void ZentovaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // JUCE's copyXmlToBinary would add an XML declaration; the stored layout has
    // none, so the same wrapper is written here by hand.
    const auto text = formatStateXml();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) stateMagicNumber);
        out.writeInt (0);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((uint32_t) destData.getSize() - 9);
    destData.copyFrom (&length, 4, 4);
}

void ZentovaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE's getXmlFromBinary layout, read here with the text checked before it
    // is parsed: hosts hand over whatever bytes their session file holds.
    if (data == nullptr || sizeInBytes < 9)
        return;

    const auto* bytes = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagicNumber)
        return;

    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    const auto xml = velmoLib::parseXmlText (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, (int) length));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    currentPresetName.set (ParameterCodec::read (*xml, *this, ParameterCodec::Bindings::interleaved));
}

//==============================================================================
juce::PropertiesFile::Options ZentovaAudioProcessor::preferencesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Corvanteel";
    options.folderName = "Pendrawquiller";
    options.osxLibrarySubFolder = "Application Support";
    options.filenameSuffix = ".prefs";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

namespace
{
    juce::File preferencesFileLocation()
    {
        return velmoLib::userLibraryFile ("Application Support/Pendrawquiller/Corvanteel.prefs");
    }

    /** The preferences file as it is on disk now, or nullptr when it is there but
        could not be read (no descriptor left, no permission, an I/O error): then
        nothing may be written over it. A file read whole that holds no properties
        document JUCE can read safely is removed, to be written anew; that keeps
        JUCE's reader away from text it cannot read safely. */
    std::unique_ptr<juce::PropertiesFile> openPreferences (const juce::File& file)
    {
        switch (velmoLib::checkPropertiesFile (file))
        {
            case velmoLib::PropertiesFileCheck::unreadable:
                return nullptr;

            case velmoLib::PropertiesFileCheck::damaged:
                if (! file.deleteFile())
                    return nullptr;
                break;

            case velmoLib::PropertiesFileCheck::missing:
            case velmoLib::PropertiesFileCheck::readable:
                break;
        }

        auto properties = std::make_unique<juce::PropertiesFile> (file, ZentovaAudioProcessor::preferencesOptions());

        // JUCE reads the file again; should that read fail, its empty set must
        // never be saved over the file.
        return properties->isValidFile() ? std::move (properties) : nullptr;
    }

    /** As PropertiesFile::getIntValue (key, -1), through our own integer reader. */
    int storedBinding (const juce::PropertiesFile& file, const juce::String& key)
    {
        return file.containsKey (key) ? velmoLib::readStoredInteger (file.getValue (key)) : -1;
    }

    // A writer holds the lock for a few milliseconds; a host closing the plug-in
    // does not wait longer than this for it, and leaves the file alone instead.
    constexpr int preferencesLockTimeoutMs = 1000;
}

void ZentovaAudioProcessor::readPreferences()
{
    // Under the writers' lock: a damaged file is deleted here, and must not be
    // one that another instance is replacing with a good one at this moment.
    // Without the lock the file counts as not read, and stays as it is.
    const auto location = preferencesFileLocation();
    const PreferencesLock lock (PreferencesLock::fileFor (location), preferencesLockTimeoutMs);

    preferencesFile = lock.isHeld() ? openPreferences (location) : nullptr;
    preferencesWereRead = preferencesFile != nullptr;

    for (int index = 0; index < numParameters; ++index)
    {
        auto* parameter = pluginParameters.getUnchecked (index);
        const int binding = preferencesWereRead ? storedBinding (*preferencesFile, ParameterCodec::bindingKey (index)) : -1;
        parameter->midiCC.store (binding);
        preferencesAsRead[(size_t) index] = binding;
    }
}

void ZentovaAudioProcessor::writePreferences()
{
    const auto location = preferencesFileLocation();

    // Other instances may have written the file since this one read it. It is read
    // again, and only the bindings this instance changed since (learn, unlearn,
    // CLEAR, a restored state) are set, with the keys the file lacks; all under a
    // lock that every instance takes, so two writing at once lose nothing. A binding
    // that another instance has changed in the file meanwhile is left as that one
    // wrote it: a CLEAR here removes what this instance had, not what another
    // learnt. Without the lock, or when the file cannot be read now, the file
    // stays as it is.
    const PreferencesLock lock (PreferencesLock::fileFor (location), preferencesLockTimeoutMs);

    if (! lock.isHeld())
        return;

    preferencesFile = openPreferences (location);

    if (preferencesFile == nullptr)
        return;

    for (int index = 0; index < numParameters; ++index)
    {
        const auto* parameter = pluginParameters.getUnchecked (index);
        const auto key = ParameterCodec::bindingKey (index);
        const int binding = parameter->midiCC.load();
        const int asRead = preferencesAsRead[(size_t) index];
        const bool changedHere = binding != asRead;

        // An instance that could not read the file knows only what it changed itself.
        const bool unchangedElsewhere = ! preferencesWereRead || storedBinding (*preferencesFile, key) == asRead;

        if (! preferencesFile->containsKey (key) || (changedHere && unchangedElsewhere))
            preferencesFile->setValue (key, binding);
    }

    // Saved and let go while the lock is held: its destructor would save again.
    preferencesFile->saveIfNeeded();
    preferencesFile.reset();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
