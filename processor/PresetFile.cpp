/*
 * Builds, writes, reads and vets preset files. ParameterCodec fills and reads the document with
 * its bindings placed left, under a root that read() accepts only when isPresetTag matches it with
 * ASCII-only case folding. whyNotRead re-checks the file and turns the result into a translated
 * message. targetFileFor and refusalFor look only at the file name and its folder: the first picks
 * the file to save, and the second says whether the writer's temporary file could even be named
 * there.
 */
#include "processor/PresetFile.h"

#include "lib/velmo_juce_numberText.h"
#include "lib/velmo_juce_regularFile.h"
#include "lib/velmo_juce_safeText.h"
#include "processor/ParameterCodec.h"
#include "processor/PluginProcessor.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <unistd.h>
#endif

namespace
{
// The writer's temporary file is the target's name + "_temp" + up to eight hex
// digits + the target's extension, in the target's folder (juce::TemporaryFile).
constexpr int temporarySuffixBytes = 5 + 8;

// The longest file name, in bytes, that the folder's file system takes.
int longestFileNameIn (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // pathconf reports the limit for this folder's file system; a non-positive result (an error,
    // or no limit) falls through to 255, and a positive one is capped at 4096, so a folder
    // reporting 255 gives 255.
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    if (limit > 0)
        return (int) juce::jmin (limit, (long) 4096);
   #else
    // Other platforms don't query the folder and take 255 bytes.
    juce::ignoreUnused (folder);
   #endif
    return 255;
}

juce::juce_wchar toAsciiUpper (juce::juce_wchar c) noexcept
{
    // Only a to z are mapped, so any other character, ASCII or not, can match only itself: the
    // long s stays as it is and never equals "S".
    return (c >= 'a' && c <= 'z') ? (juce::juce_wchar) (c - 'a' + 'A') : c;
}
} // namespace

std::unique_ptr<juce::XmlElement> PresetFile::createDocument (const juce::String& presetName,
                                                              ZentovaAudioProcessor& processor)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    ParameterCodec::write (*root, presetName, processor, ParameterCodec::Bindings::left);
    return root;
}

juce::XmlElement::TextFormat PresetFile::textFormat()
{
    juce::XmlElement::TextFormat format;
    // A non-empty DTD string is written after the declaration, which gives the line holding one
    // space.
    format.dtd = " ";
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}

bool PresetFile::write (const juce::File& target, const juce::String& presetName,
                        ZentovaAudioProcessor& processor)
{
    return createDocument (presetName, processor)->writeTo (target, textFormat());
}

bool PresetFile::read (const juce::File& file, ZentovaAudioProcessor& processor)
{
    const auto root = velmoLib::parseXmlFile (file);

    // A null root covers a file that is missing, unreadable, refused by the parser or not XML; the
    // processor is then left untouched, and whyNotRead can say why.
    if (root == nullptr || ! isPresetTag (root->getTagName()))
        return false;

    processor.currentPresetName.set (ParameterCodec::read (*root, processor, ParameterCodec::Bindings::left));
    return true;
}

juce::String PresetFile::whyNotRead (const juce::File& file)
{
    using Check = velmoLib::RegularFile::Check;

    const auto path = file.getFullPathName();
    juce::String reason;

    // The file is checked again here, so the reason describes the file as it is now.
    switch (velmoLib::RegularFile::check (file, velmoLib::largestXmlFile))
    {
        case Check::missing:    reason = "the file \"FILE\" does not exist (any more)."; break;
        case Check::notAFile:   reason = "\"FILE\" is not a file (a folder, a pipe or a device)."; break;
        case Check::tooLarge:   reason = "the file \"FILE\" is far larger than any preset."; break;
        case Check::unreadable: reason = "the file \"FILE\" could not be read (no permission?)."; break;
        // Readable means it passed the type and size checks, so parsing or the root tag failed.
        case Check::readable:
            reason = "the file \"FILE\" is not a preset this plug-in can read: it is damaged, of another "
                     "kind, or holds text the plug-in refuses (such as an entity other than XML's own).";
            break;
    }

    // Translated with the placeholder still in place, so the translation key never holds a path.
    return juce::translate (reason).replace ("FILE", path);
}

juce::File PresetFile::targetFileFor (const juce::File& chosen, const juce::String& extension)
{
    // With extension "tqz", "Warm.TQZ" is kept as it is, "Warm.txt" becomes "Warm.tqz", and "Warm"
    // becomes "Warm.tqz".
    if (velmoLib::PresetManager::hasExtension (chosen.getFileName(), extension, velmoLib::PresetManager::LetterCase::ignored))
        return chosen;

    return chosen.withFileExtension (extension);
}

juce::String PresetFile::refusalFor (const juce::File& target, const juce::String& givenName)
{
    if (givenName.containsChar ('/') || givenName.containsChar (juce::File::getSeparatorChar()))
        return juce::translate ("a preset name cannot hold \"/\" (a preset in a sub-folder of the preset folder is not listed).");

    // Checked here because the writer fails without saying why: its temporary
    // file's name passes the limit before the target's own does.
    const int limit = longestFileNameIn (target.getParentDirectory());
    // getFileExtension includes the dot. With a limit of 255, ".tqz" (4 bytes) and the 13-byte
    // suffix, a name may take 238 bytes; 239 is refused and the message says 238.
    const int extensionBytes = (int) target.getFileExtension().getNumBytesAsUTF8();
    const int nameBytes = (int) target.getFileNameWithoutExtension().getNumBytesAsUTF8();

    if (nameBytes + temporarySuffixBytes + extensionBytes > limit)
        return juce::translate ("the name is too long for the file system (at most NUMBER bytes here; "
                                "an accented letter takes two or more).")
                   .replace ("NUMBER", juce::String (limit - temporarySuffixBytes - extensionBytes));

    // Empty means the name is accepted.
    return {};
}

bool PresetFile::isPresetTag (const juce::String& tag)
{
    // juce::String's case-blind compare also folds non-ASCII letters (the long s
    // would match "S"), so the tag is compared letter by letter here.
    const juce::String expected (rootTag);

    // toAsciiUpper maps each character to exactly one, so tags of different lengths can never
    // match.
    if (tag.length() != expected.length())
        return false;

    // Equal lengths keep b inside expected; only tag is folded because rootTag is already upper
    // case, so "zentova_preset" is accepted.
    for (auto a = tag.getCharPointer(), b = expected.getCharPointer(); ! a.isEmpty(); ++a, ++b)
        if (toAsciiUpper (*a) != *b)
            return false;

    return true;
}
