/*
 * Tests saving and loading presets through PresetFile::write and PresetFile::read against a live
 * processor whose home is a temporary folder. The fixture owns both, and saves take the same path
 * as the SAVE dialog: targetFileFor picks the file and presetNameOf picks the name. Helpers
 * rebuild the expected text from the layout rules and the %.20g value format, so any change to
 * either fails as a byte mismatch. The other tests pin the reader: root and attribute matching,
 * range checks, defaults for missing values, UTF-16 input, host notifications, and how Randomize
 * is stored and served.
 */
#include "tests/TestHelpers.h"

#include "processor/PresetFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    constexpr int numParameters = ZentovaAudioProcessor::numParameters;
    constexpr int feedbackIndex = ZentovaAudioProcessor::feedbackIndex;

    // The result of loadFileAsData is ignored, so a missing or unreadable file yields an empty
    // string and the contains checks simply fail.
    juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }

    // The value text as the file stores it: %.20g in the C locale, the float widened.
    std::string storedText (float value)
    {
        char text[64];
        // Widening to double before printing gives the exact value of the float. For example,
        // 0.123f prints as 0.1230000033974647522, and reading that text back gives the same float.
        std::snprintf (text, sizeof (text), "%.20g", (double) value);
        return text;
    }

    /** The file text for the given attribute pairs, built from the layout rules
        (declaration, an empty line, a line with one space, attributes wrapped once a
        line holds more than 60 characters, 15-space indent, CR LF). Values must not
        need escaping. */
    std::string expectedFileText (const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        // The running length counts only the attributes, not the root tag. A wrap is decided
        // before each attribute, so the attribute that pushes a line past 60 still stays on that
        // line.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n \r\n<ZENTOVA_PRESET";
        size_t lineLength = 0;

        for (const auto& [name, value] : attributes)
        {
            // For example, " PresetName=\"Bass\"" adds 18 characters, so the first break comes
            // only after several parameter attributes have been written.
            if (lineLength > 60)
            {
                text += "\r\n" + std::string (15, ' ');
                lineLength = 0;
            }

            const auto attribute = " " + name + "=\"" + value + "\"";
            text += attribute;
            lineLength += attribute.size();
        }

        return text + "/>\r\n";
    }

    class PresetFileTest : public ::testing::Test
    {
    protected:
        juce::File presetFile (const juce::String& name) const { return home.presetFolder().getChildFile (name); }

        float defaultOf (int index) const { return processor.pluginParameters[index]->defaultNormalisedValue; }

        // What SAVE writes for the file chosen in its dialog.
        bool saveChosenFile (const juce::File& chosen)
        {
            // PresetName comes from the chosen file's name, while the bytes go to the file
            // targetFileFor derives, so the two can differ in extension.
            return PresetFile::write (PresetFile::targetFileFor (chosen, processor.presetManager.presetExtension),
                                      velmoLib::PresetManager::presetNameOf (chosen), processor);
        }

        // Members are built in declaration order, so the temporary home exists before the
        // processor is created and outlives it.
        corvanteelTest::TemporaryHome home;
        ZentovaAudioProcessor processor;
    };
} // namespace

TEST_F (PresetFileTest, SavingWritesTheDocumentByteForByte)
{
    corvanteelTest::setParameter (processor, feedbackIndex, 0.123f);
    corvanteelTest::setParameter (processor, ZentovaAudioProcessor::timeIndex, 0.0001f);
    corvanteelTest::setParameter (processor, ZentovaAudioProcessor::syncIndex, 1.0f);

    ASSERT_TRUE (saveChosenFile (presetFile ("Bass.tqz")));

    std::vector<std::pair<std::string, std::string>> attributes { { "PresetName", "Bass" } };
    // The names and values come from the processor's own parameters in index order, which fixes
    // the attribute order the file must have.
    for (int i = 0; i < numParameters; ++i)
        attributes.emplace_back (processor.pluginParameters[i]->paramName.toStdString(),
                                 storedText (processor.getParameter (i)));

    const auto written = readBytes (presetFile ("Bass.tqz"));
    EXPECT_EQ (written.toStdString(), expectedFileText (attributes));

    // A value this small prints in exponent form, whole values such as Sync print without a
    // decimal point, and 0.123f keeps its float rounding error.
    EXPECT_TRUE (written.contains (" Time=\"9.9999997473787516356e-05\""));
    EXPECT_TRUE (written.contains (" Sync=\"1\""));
    EXPECT_TRUE (written.contains (" Feedback=\"0.1230000033974647522\""));
}

TEST_F (PresetFileTest, SavedValuesReadBackAsTheSameFloats)
{
    // The largest value, for i = 19, is 20 × 0.0473 = 0.946, so every value stays inside 0..1 and
    // none is refused on reading.
    for (int i = 0; i < numParameters; ++i)
        corvanteelTest::setParameter (processor, i, (float) (i + 1) * 0.0473f);

    ASSERT_TRUE (PresetFile::write (presetFile ("Values.tqz"), "Values", processor));

    std::vector<float> saved;
    for (int i = 0; i < numParameters; ++i)
    {
        // A Randomize press is served by the next block, never stored (see below).
        saved.push_back (i == ZentovaAudioProcessor::randomizeIndex ? 0.0f : processor.getParameter (i));
        // Zeroing each parameter after recording it means the later equality can only hold if read
        // restores the value.
        corvanteelTest::setParameter (processor, i, 0.0f);
    }

    ASSERT_TRUE (PresetFile::read (presetFile ("Values.tqz"), processor));

    // EXPECT_EQ compares floats exactly, so this passes only if the %.20g text round-trips without
    // loss.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (processor.getParameter (i), saved[(size_t) i]) << i;
}

TEST_F (PresetFileTest, ChosenFileNameGivesPresetNameAndTarget)
{
    struct Case { const char* chosen; const char* written; const char* name; };
    // An extension matching presetExtension in any case is kept as it is, any other extension is
    // replaced, and a name without one gets .tqz. The preset name is always the file name without
    // its last extension.
    const Case cases[] = {
        { "Bass",       "Bass.tqz",   "Bass" },
        { "My.Preset",  "My.tqz",     "My" },
        { "Lead.TQZ",   "Lead.TQZ",   "Lead" },
        { "Pad.tqz",    "Pad.tqz",    "Pad" },
        { "Two.Dots.x", "Two.Dots.tqz", "Two.Dots" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (saveChosenFile (presetFile (c.chosen)));

        const auto written = presetFile (c.written);
        EXPECT_TRUE (written.existsAsFile()) << c.chosen;

        const auto root = juce::XmlDocument::parse (written);
        ASSERT_NE (root, nullptr) << c.chosen;
        EXPECT_EQ (root->getStringAttribute ("PresetName"), c.name) << c.chosen;
    }

    // These confirm the foreign extension was replaced rather than appended to, and that .TQZ was
    // not doubled.
    EXPECT_FALSE (presetFile ("My.Preset").exists());
    EXPECT_FALSE (presetFile ("Lead.TQZ.tqz").exists());
}

TEST_F (PresetFileTest, NameWithMarkupAndNonAsciiIsEscapedAndReadsBack)
{
    const auto name = juce::String::fromUTF8 ("R\xc3\xa9 \"A&B\" <1>");
    ASSERT_TRUE (saveChosenFile (presetFile (name + ".tqz")));

    const auto file = presetFile (name + ".tqz");
    // Markup characters become entity references, and the non-ASCII character becomes a numeric
    // character reference. The name still reads back equal to the original.
    EXPECT_TRUE (readBytes (file).contains ("PresetName=\"R&#233; &quot;A&amp;B&quot; &lt;1&gt;\""));

    processor.currentPresetName.set ("Other");
    ASSERT_TRUE (PresetFile::read (file, processor));
    EXPECT_EQ (processor.currentPresetName.get(), name);
}

TEST_F (PresetFileTest, ReaderRules)
{
    // unchanged keeps 0.77, defaultValue expects the parameter's default, and value expects the
    // case's own number.
    enum class Expect { unchanged, defaultValue, value };
    struct Case { const char* label; const char* text; bool applied; Expect feedback; float value; const char* name; };

    // The root tag is matched without regard to case, but attribute names are matched exactly.
    // Values outside 0..1 are skipped, text is read as its leading number or 0, and a missing
    // PresetName leaves a single space. Child elements are ignored.
    const Case cases[] = {
        { "upper-case root",   "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\"0.25\"/>", true,  Expect::value, 0.25f, "A" },
        { "lower-case root",   "<zentova_preset PresetName=\"A\" Feedback=\"0.25\"/>", true,  Expect::value, 0.25f, "A" },
        { "state root",        "<ZENTOVA_STATE PresetName=\"A\" Feedback=\"0.25\"/>",  false, Expect::unchanged, 0, "Before" },
        { "missing Feedback",  "<ZENTOVA_PRESET PresetName=\"A\"/>",                   true,  Expect::defaultValue, 0, "A" },
        { "lower-case name",   "<ZENTOVA_PRESET PresetName=\"A\" feedback=\"0.25\"/>", true,  Expect::defaultValue, 0, "A" },
        { "not a number",      "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\"abc\"/>",  true,  Expect::value, 0.0f, "A" },
        { "number then text",  "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\" 0.5x\"/>", true, Expect::value, 0.5f, "A" },
        { "above range",       "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\"1.5\"/>",  true,  Expect::unchanged, 0, "A" },
        { "below range",       "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\"-0.1\"/>", true,  Expect::unchanged, 0, "A" },
        { "no PresetName",     "<ZENTOVA_PRESET Feedback=\"0.25\"/>",                  true,  Expect::value, 0.25f, " " },
        { "children ignored",  "<ZENTOVA_PRESET PresetName=\"A\" Feedback=\"0.25\"><X Feedback=\"0.5\"/></ZENTOVA_PRESET>",
                                                                                        true,  Expect::value, 0.25f, "A" },
        { "not XML",           "this is not a preset",                                  false, Expect::unchanged, 0, "Before" },
    };

    const auto file = presetFile ("case.tqz");

    for (const auto& c : cases)
    {
        // Feedback and the name are reset before every case, so each case is judged on its own and
        // not on what the previous one left.
        corvanteelTest::setParameter (processor, feedbackIndex, 0.77f);
        processor.currentPresetName.set ("Before");
        file.replaceWithText (c.text);

        EXPECT_EQ (PresetFile::read (file, processor), c.applied) << c.label;

        const float expected = c.feedback == Expect::unchanged    ? 0.77f
                             : c.feedback == Expect::defaultValue ? defaultOf (feedbackIndex)
                                                                  : c.value;
        EXPECT_EQ (processor.getParameter (feedbackIndex), expected) << c.label;
        EXPECT_EQ (processor.currentPresetName.get(), c.name) << c.label;
    }

    // A file that does not exist is refused and leaves the current preset name alone.
    processor.currentPresetName.set ("Before");
    EXPECT_FALSE (PresetFile::read (presetFile ("missing.tqz"), processor));
    EXPECT_EQ (processor.currentPresetName.get(), "Before");
}

TEST_F (PresetFileTest, ValuesOutOfRangeAreSkippedAndTheHostHearsNothingOfThem)
{
    const auto file = presetFile ("Odd.tqz");
    // Five values are out of range here (nan, 7, -inf, 1e30, -0.5), which by the expectedKeys
    // order are indices 0, 3, 17, 19 and 8. Sync holds a valid value.
    file.replaceWithText ("<ZENTOVA_PRESET PresetName=\"Odd\" Time=\"nan\" Feedback=\"7\" Dry_Wet=\"-inf\" "
                          "Out_Level=\"1e30\" Resonance=\"-0.5\" Sync=\"1\"/>");
    corvanteelTest::setParameter (processor, feedbackIndex, 0.77f);
    corvanteelTest::RecordingListener host (processor);

    ASSERT_TRUE (PresetFile::read (file, processor));

    for (const auto& event : host.events)
    {
        EXPECT_TRUE (event.newValue >= 0.0f && event.newValue <= 1.0f) << "index " << event.index << " told " << event.newValue;
        // The host must never be notified about a refused index, nor be given a value outside
        // 0..1.
        for (const int refused : { 0, 3, 8, 17, 19 })
            EXPECT_NE (event.index, refused);
    }

    // 20 parameters minus the 5 refused leaves 15 value changes: the other missing attributes
    // still reset to defaults, and Sync is set to 1.
    EXPECT_EQ (host.countValueChanges(), 15);
    EXPECT_EQ (processor.getParameter (feedbackIndex), 0.77f);
    EXPECT_EQ (processor.getParameter (ZentovaAudioProcessor::syncIndex), 1.0f);
    EXPECT_EQ (processor.currentPresetName.get(), "Odd");
}

TEST_F (PresetFileTest, HandEditedFileSavedAsUtf16IsApplied)
{
    // A text editor's "Unicode" save: UTF-16 with a byte order mark, as JUCE writes it.
    const auto file = presetFile ("edited.tqz");
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 Dub");
    // The two true arguments ask for UTF-16 text with a byte order mark.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ZENTOVA_PRESET PresetName=\""
                                       + name + "\" Feedback=\"0.25\"/>\r\n", true, true));
    // An even size confirms the file really holds two-byte units, so the check is not reading a
    // UTF-8 file.
    ASSERT_EQ (file.getSize() % 2, 0);
    ASSERT_NE (juce::parseXML (file), nullptr);   // JUCE's own parser reads it

    corvanteelTest::setParameter (processor, feedbackIndex, 0.77f);
    EXPECT_TRUE (PresetFile::read (file, processor));
    EXPECT_EQ (processor.getParameter (feedbackIndex), 0.25f);
    EXPECT_EQ (processor.currentPresetName.get(), name);
}

TEST_F (PresetFileTest, NameOnlyResetsEveryParameterWithTwentyNotificationsAndNoGesture)
{
    // Setting every parameter to 1 first means resetting each one to its default counts as a
    // change the host is told about.
    for (int i = 0; i < numParameters; ++i)
        corvanteelTest::setParameter (processor, i, 1.0f);

    const auto file = presetFile ("NameOnly.tqz");
    file.replaceWithText ("<ZENTOVA_PRESET PresetName=\"NameOnly\"/>");

    corvanteelTest::RecordingListener host (processor);
    ASSERT_TRUE (PresetFile::read (file, processor));

    // Exactly one event per parameter, each of kind value and in index order, means the reset
    // sends no gesture begin or end events.
    ASSERT_EQ (host.events.size(), (size_t) numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (host.events[(size_t) i].kind, corvanteelTest::RecordingListener::Event::value);
        EXPECT_EQ (host.events[(size_t) i].index, i);
        EXPECT_EQ (processor.getParameter (i), defaultOf (i)) << i;
    }
}

// Pressed while the host is not processing, RANDOM waits for the next block; a
// preset saved meanwhile must not randomize every time it is loaded.
TEST_F (PresetFileTest, APendingRandomizePressIsNotSaved)
{
    corvanteelTest::setParameter (processor, feedbackIndex, 0.2f);
    corvanteelTest::setParameter (processor, ZentovaAudioProcessor::randomizeIndex, 1.0f);
    ASSERT_TRUE (saveChosenFile (presetFile ("Pressed.tqz")));

    // The pressed Randomize is stored as 0, so loading this preset does not request a randomize.
    EXPECT_TRUE (readBytes (presetFile ("Pressed.tqz")).contains (" Randomize=\"0\""));

    ZentovaAudioProcessor loaded;
    ASSERT_TRUE (PresetFile::read (presetFile ("Pressed.tqz"), loaded));
    // Feedback still being 0.2 after a processed block shows that no randomize ran after loading.
    corvanteelTest::processSilence (loaded, 64, 64);
    EXPECT_EQ (loaded.getParameter (feedbackIndex), 0.2f);
}

TEST_F (PresetFileTest, RandomizeInAFileTriggersARandomizeAtTheNextBlock)
{
    const auto file = presetFile ("Dice.tqz");
    file.replaceWithText ("<ZENTOVA_PRESET PresetName=\"Dice\" Time=\"0.5\" Randomize=\"1\"/>");

    ASSERT_TRUE (PresetFile::read (file, processor));
    EXPECT_EQ (processor.getParameter (ZentovaAudioProcessor::randomizeIndex), 1.0f);

    // Randomize is served by the next processed block, which then sets it back to 0.
    processor.prepareToPlay (44100.0, 64);
    corvanteelTest::processSilence (processor, 64, 64);

    EXPECT_EQ (processor.getParameter (ZentovaAudioProcessor::randomizeIndex), 0.0f);
    EXPECT_NE (processor.getParameter (ZentovaAudioProcessor::timeIndex), 0.5f);
}
