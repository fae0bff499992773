/*
 * Checks the processor's saved-state block and the reader that takes it back. A block is a magic
 * word, the text's byte length, the XML text of one element carrying every parameter's value and
 * controller binding, and a trailing zero byte. The helpers build such blocks by hand, with an
 * adjustable declared length and an optional terminator. With them the tests compare a fresh save
 * byte for byte, round-trip random values and a preset name full of escaped characters, and feed
 * malformed blocks that must leave the processor as it was. Other tests pin the reader's rules for
 * names, numbers and controllers, and which value changes reach the host.
 */
#include "TestHelpers.h"

#include "lib/velmo_juce_numberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    using P = ZentovaAudioProcessor;

    juce::MemoryBlock stateOf (P& p)
    {
        // A new block for each call, so two saves of the same processor can be compared.
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock wrap (const juce::String& xml, int lengthAdjust = 0, bool terminate = true)
    {
        juce::MemoryOutputStream out;
        // The magic word is copied as it stands; a case that corrupts it changes its first byte.
        out.writeInt (0x21324356);
        // lengthAdjust lets a case declare a length other than the text's: -N for an N-byte text
        // declares 0, and -N - 5 declares -5.
        out.writeInt ((int) xml.getNumBytesAsUTF8() + lengthAdjust);
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        // With terminate false the block ends without its zero byte.
        if (terminate)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The wrapper around raw text bytes, which a juce::String could not carry.
    template <size_t size>
    juce::MemoryBlock wrapBytes (const char (&text)[size])
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The declared length leaves out the array's terminating zero, but write sends all size
        // bytes, so that zero still ends the block and any zero inside the text stays in the data.
        out.writeInt ((int) size - 1);
        out.write (text, size);
        return out.getMemoryBlock();
    }

    void restore (P& p, const juce::MemoryBlock& block)
    {
        // The size is passed as int, as the state interface takes it.
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    std::vector<float> valuesOf (P& p)
    {
        std::vector<float> values;
        // Twenty is the parameter count that every test in this file assumes.
        for (int i = 0; i < 20; ++i)
            values.push_back (p.getParameter (i));
        return values;
    }
}

TEST (HostState, FreshInstanceBytes)
{
    P p;

    // Built from the rules: magic, length, one-line element, trailing zero.
    juce::String xml = "<ZENTOVA_STATE PresetName=\"Init\"";
    // Each parameter adds its name with its default printed by %.20g, then a NameCC attribute of
    // -1, in index order. Widening Feedback's 0.4f to double gives 0.40000000596046447754.
    for (int i = 0; i < 20; ++i)
    {
        char number[64];
        std::snprintf (number, sizeof (number), "%.20g", (double) p.pluginParameters[i]->defaultNormalisedValue);
        xml << " " << p.getParameterName (i) << "=\"" << number << "\" " << p.getParameterName (i) << "CC=\"-1\"";
    }
    xml << "/>";

    const auto block = stateOf (p);
    const auto expected = wrap (xml);

    // The size is checked first, so memcmp never reads past the end of the shorter block.
    ASSERT_EQ (block.getSize(), expected.getSize());
    // On a mismatch this prints the saved text, skipping the 8 header bytes and the trailing zero.
    EXPECT_EQ (std::memcmp (block.getData(), expected.getData(), block.getSize()), 0)
        << juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);

    uint32_t length = 0;
    std::memcpy (&length, (const char*) block.getData() + 4, 4);
    // The length field counts only the text: the total minus 4 magic bytes, 4 length bytes and 1
    // zero byte.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (((const char*) block.getData())[block.getSize() - 1], 0);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) block.getData() + 8).contains ("Feedback=\"0.40000000596046447754\""));
}

TEST (HostState, NumbersUseTwentySignificantDigits)
{
    EXPECT_EQ (velmoLib::formatStoredValue (0.0f), "0");
    EXPECT_EQ (velmoLib::formatStoredValue (1.0f), "1");
    EXPECT_EQ (velmoLib::formatStoredValue (0.5f), "0.5");
    // 0.3f is exactly 0.300000011920928955078125; rounded to 20 significant digits that becomes
    // ...95508, while exact values such as 0.5 lose their trailing zeros.
    EXPECT_EQ (velmoLib::formatStoredValue (0.3f), "0.30000001192092895508");
    EXPECT_EQ (velmoLib::formatStoredValue (1.0e-5f), "9.9999997473787516356e-06");
}

TEST (HostState, SaveAndRestoreKeepsEverythingExactly)
{
    P source;
    juce::Random random (99);
    for (int i = 0; i < 20; ++i)
    {
        source.setParameter (i, random.nextFloat());
        source.pluginParameters.getUnchecked (i)->midiCC = (i * 7) % 128;
    }
    // A value this small is written in exponent notation, which must also read back to the same
    // float.
    source.setParameter (P::timeIndex, 1.0e-7f);
    // A two-byte UTF-8 character alongside the XML-special and other punctuation characters; the
    // saved text must hold them as the character references checked at the end.
    source.currentPresetName.set (juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Tape\" <x> ^`"));

    P target;
    restore (target, stateOf (source));

    for (int i = 0; i < 20; ++i)
    {
        // Randomize reads back as 0 whatever was saved, because a pending press is never stored.
        EXPECT_EQ (target.getParameter (i), i == P::randomizeIndex ? 0.0f : source.getParameter (i)) << i;
        EXPECT_EQ (target.pluginParameters[i]->midiCC.load(), (i * 7) % 128) << i;
    }
    EXPECT_EQ (target.currentPresetName.get(), source.currentPresetName.get());

    const auto text = juce::String::fromUTF8 ((const char*) stateOf (source).getData() + 8);
    EXPECT_TRUE (text.contains ("PresetName=\"Caf&#233; &amp; &quot;Tape&quot; &lt;x&gt; &#94;&#96;\""));
}

// Pressed while the host is not processing (bypassed, stopped), RANDOM waits for
// the next block; a session saved meanwhile must not randomize on every restore.
TEST (HostState, APendingRandomizePressIsNotStored)
{
    P source;
    source.setParameter (P::feedbackIndex, 0.2f);
    source.setParameter (P::randomizeIndex, 1.0f);

    const auto block = stateOf (source);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) block.getData() + 8).contains (" Randomize=\"0\""));

    P target;
    restore (target, block);
    // A block after the restore would carry out a pending press; Feedback keeping 0.2 shows that
    // none came back.
    corvanteelTest::processSilence (target, 64, 64);
    EXPECT_EQ (target.getParameter (P::feedbackIndex), 0.2f);
    EXPECT_EQ (target.getParameter (P::randomizeIndex), 0.0f);
}

TEST (HostState, BadBytesChangeNothing)
{
    const juce::String good = "<ZENTOVA_STATE Feedback=\"0.25\"/>";

    struct Case { const char* what; juce::MemoryBlock bytes; };
    juce::MemoryBlock wrongMagic = wrap (good);
    // Only the first byte is broken; the rest of the block stays valid.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Each case breaks one thing: a header with no text, a wrong magic word, a declared length of
    // 0 or -5, another root element, text that is not XML, a zero byte ending the text early, and
    // an unfinished UTF-8 sequence.
    const Case cases[] =
    {
        { "empty",            juce::MemoryBlock() },
        { "eight bytes",      juce::MemoryBlock (wrap (good).getData(), 8) },
        { "wrong magic",      wrongMagic },
        { "length zero",      wrap (good, -(int) good.getNumBytesAsUTF8()) },
        { "negative length",  wrap (good, -(int) good.getNumBytesAsUTF8() - 5) },
        { "other root",       wrap ("<ZENTOVA_PRESET Feedback=\"0.25\"/>") },
        { "not xml",          wrap ("this is not xml") },
        // the text ends at the zero byte, in the middle of an attribute name
        { "cut at zero byte", wrapBytes ("<ZENTOVA_STATE Feed\0back=\"0.25\"/>") },
        // readable but for one byte that starts a sequence it never finishes
        { "malformed UTF-8",  wrapBytes ("<ZENTOVA_STATE Feedback=\"0.25\" PresetName=\"\xfc\"/>") },
    };

    for (const auto& c : cases)
    {
        // A fresh processor with a known name for each case, so any partial read shows as a
        // changed value or name.
        P p;
        p.currentPresetName.set ("Kept");
        const auto before = valuesOf (p);
        restore (p, c.bytes);
        EXPECT_EQ (valuesOf (p), before) << c.what;
        EXPECT_EQ (p.currentPresetName.get(), "Kept") << c.what;
    }
}

TEST (HostState, ReaderRules)
{
    {
        SCOPED_TRACE ("lower-case tag and a length beyond the data");
        P p;
        // The tag matches without regard to case, and a declared length 1000 bytes beyond the data
        // is still read.
        restore (p, wrap ("<zentova_state Feedback=\"0.25\" PresetName=\"x\"/>", 1000));
        EXPECT_EQ (p.getParameter (P::feedbackIndex), 0.25f);
        EXPECT_EQ (p.currentPresetName.get(), "x");
    }
    {
        SCOPED_TRACE ("values and controllers");
        P p;
        p.setParameter (P::timeIndex, 0.7f);
        // Each attribute tests one rule: "x" and "abc" give 0, SyncCC keeps 200 though it is above
        // 127, lower-case feedback is ignored, and " -3z" reads as -3 despite its leading space
        // and trailing junk.
        restore (p, wrap ("<ZENTOVA_STATE Time=\"2\" TimeCC=\"x\" Sync=\"abc\" SyncCC=\"200\" feedback=\"0.1\" DivisionCC=\" -3z\" FeedbackCC=\"+74\"/>"));
        EXPECT_EQ (p.getParameter (P::timeIndex), 0.7f);          // out of range: unchanged
        EXPECT_EQ (p.pluginParameters[P::timeIndex]->midiCC.load(), 0);
        EXPECT_EQ (p.getParameter (P::syncIndex), 0.0f);          // no number reads as 0
        EXPECT_EQ (p.pluginParameters[P::syncIndex]->midiCC.load(), 200);
        EXPECT_EQ (p.getParameter (P::feedbackIndex), 0.4f);      // names are case-sensitive
        EXPECT_EQ (p.pluginParameters[P::divisionIndex]->midiCC.load(), -3);
        EXPECT_EQ (p.pluginParameters[P::feedbackIndex]->midiCC.load(), 74);   // an optional sign
    }
    {
        SCOPED_TRACE ("empty element gives every default");
        P p;
        for (int i = 0; i < 20; ++i)
        {
            p.setParameter (i, 0.77f);
            p.pluginParameters.getUnchecked (i)->midiCC = 5;
        }
        // The listener is attached before the restore, so it hears each of the 20 parameters move
        // from 0.77 back to its default.
        corvanteelTest::RecordingListener host (p);
        restore (p, wrap ("<ZENTOVA_STATE/>"));

        for (int i = 0; i < 20; ++i)
        {
            EXPECT_EQ (p.getParameter (i), p.pluginParameters[i]->defaultNormalisedValue) << i;
            EXPECT_EQ (p.pluginParameters[i]->midiCC.load(), -1) << i;
        }
        // With no PresetName attribute the name becomes a single space, not an empty string.
        EXPECT_EQ (p.currentPresetName.get(), " ");
        EXPECT_EQ (host.countValueChanges(), 20);
    }
}

TEST (HostState, ValuesOutOfRangeAreSkippedAndTheHostHearsNothingOfThem)
{
    // The parameter refused them, but the host was told them all the same, and
    // hosts write what they hear into their automation.
    P p;
    corvanteelTest::RecordingListener host (p);
    // Five values are refused: nan, 7, -inf, 1e30 and -0.5.
    restore (p, wrap ("<ZENTOVA_STATE PresetName=\"x\" Time=\"nan\" Feedback=\"7\" Dry_Wet=\"-inf\" Out_Level=\"1e30\" Resonance=\"-0.5\"/>"));

    std::vector<int> told;
    for (const auto& event : host.events)
    {
        EXPECT_TRUE (event.newValue >= 0.0f && event.newValue <= 1.0f) << "index " << event.index << " told " << event.newValue;
        told.push_back (event.index);
    }

    for (const int refused : { (int) P::timeIndex, (int) P::feedbackIndex, (int) P::dryWetIndex, (int) P::outLevelIndex, (int) P::resonanceIndex })
        EXPECT_EQ (std::count (told.begin(), told.end(), refused), 0) << refused;

    // Fifteen is the 20 parameters minus the five refused; each of the others is reported once,
    // even though a fresh instance already holds its defaults.
    EXPECT_EQ (host.countValueChanges(), 15);
    EXPECT_EQ (p.getParameter (P::feedbackIndex), p.pluginParameters[P::feedbackIndex]->defaultNormalisedValue);
}

TEST (HostState, BlockIsReplacedWhole)
{
    P p;
    // A zeroed 100000-byte block goes in; the save must replace both its contents and its size
    // rather than write into its front.
    juce::MemoryBlock block (100000, true);
    p.getStateInformation (block);
    EXPECT_EQ (block.getSize(), stateOf (p).getSize());
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
