/*
 * Checks the preset browser against a processor whose preset folder lies under a temporary home:
 * construction, stepping with the arrow buttons, loading by drop, dialog or box pick, the RANDOM
 * button, saving, and refreshes that fill the box and select in it. The fixture's create writes
 * the preset files before it builds the processor and the browser, so the processor's scan lists
 * them. Most tests run no audio block, showing that a pick loads at once on the message thread and
 * sets currentPresetIndex and the name with no pending flag left. Message boxes are caught through
 * the browser's showMessageBox hook, and the message loop is run where the box reports changes
 * asynchronously.
 */
#include "tests/TestHelpers.h"

#include "editor/PresetComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>


namespace
{
    using corvanteelTest::click;
    using corvanteelTest::runMessageLoop;

    /** A browser on a processor whose preset folder holds the given presets
        (written before the processor is built, so its scan finds them). */
    class PresetComponentTest : public ::testing::Test
    {
    protected:
        // May be called again within one test after the folder is deleted; each call replaces both
        // the processor and the browser.
        void create (const juce::StringArray& presetNames = {})
        {
            home.presetFolder().createDirectory();

            // Each file holds only a root element naming the preset, which is enough for the scan
            // to list it.
            for (const auto& name : presetNames)
                home.presetFolder().getChildFile (name + ".tqz")
                    .replaceWithText ("<ZENTOVA_PRESET PresetName=\"" + name + "\"/>");

            processor = std::make_unique<ZentovaAudioProcessor>();
            browser = std::make_unique<PresetComponent> (*processor);
        }

        /** The listed preset at index loaded at once: its name, the position the step
            buttons go on from, and no request left for a block or a refresh. */
        void expectLoaded (int index, const char* label) const
        {
            EXPECT_EQ (processor->currentPresetIndex.load(), index) << label;
            EXPECT_EQ (processor->currentPresetName.get(), processor->presetManager.presetNames.get()[index]) << label;
            // Both pending flags must be clear: a load that is already done leaves nothing for a
            // later block or refresh to act on.
            EXPECT_FALSE (processor->presetIndexPending.load()) << label;
            EXPECT_FALSE (processor->presetFilePending.load()) << label;
        }

        corvanteelTest::TemporaryHome home;
        std::unique_ptr<ZentovaAudioProcessor> processor;
        std::unique_ptr<PresetComponent> browser;
    };

    /** A folder in which no file can be written: a tiny file system of its own,
        filled up, where the test may mount one (as root, in a mount namespace of its
        own), else a folder without write permission, which stops everyone but root.
        Whichever it is, a probe write is made to see that it really fails. */
    class FolderThatRefusesWrites
    {
    public:
        explicit FolderThatRefusesWrites (const juce::File& folderToUse) : folder (folderToUse)
        {
            folder.createDirectory();
            const auto path = folder.getFullPathName().toStdString();

            // unshare gives the caller a mount namespace of its own, marking / recursively private
            // keeps the new mount from spreading beyond it, and a tmpfs of 16 KiB with 64 inodes
            // is small enough to fill; if any step fails, as without root, a read-only folder is
            // used instead.
            if (::unshare (CLONE_NEWNS) == 0
                && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                && ::mount ("corvanteel-test", path.c_str(), "tmpfs", 0, "size=16k,nr_inodes=64") == 0)
            {
                mounted = true;
                kind = "a full file system";
                std::ofstream filler (path + "/filler", std::ios::binary);
                const std::vector<char> block (1024, 'x');
                // Writes 1 KiB blocks until a write or a flush fails, using up the space the tmpfs
                // allows.
                while (filler.write (block.data(), (std::streamsize) block.size()) && filler.flush()) {}
            }
            else
            {
                folder.setReadOnly (true);
                kind = "a read-only folder";
            }

            // A 4096-byte probe; refuses is set only when writing or flushing it really failed,
            // because root is not stopped by permission bits.
            std::ofstream probe (path + "/probe.tqz", std::ios::binary);
            const std::vector<char> bytes (4096, 'x');
            probe.write (bytes.data(), (std::streamsize) bytes.size());
            probe.flush();
            refuses = ! probe.good();
            probe.close();
            ::unlink ((path + "/probe.tqz").c_str());
        }

        ~FolderThatRefusesWrites()
        {
            // A lazy detach releases the mount even if something still holds it; otherwise write
            // permission is given back to the folder.
            if (mounted)
                ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
            else
                folder.setReadOnly (false);
        }

        juce::File folder;
        bool mounted = false;
        bool refuses = false;
        const char* kind = "";
    };
} // namespace

TEST_F (PresetComponentTest, ConstructionStateAndBounds)
{
    create();

    // A new browser is 250 by 140 and has not refreshed yet, so firstUpdate is still set.
    EXPECT_EQ (browser->getBounds(), juce::Rectangle<int> (0, 0, 250, 140));
    EXPECT_TRUE (browser->firstUpdate);

    struct Expected { juce::Component* control; const char* name; juce::Rectangle<int> bounds; };
    // Rows in child order: RANDOM, LOAD, SAVE, the box, then the previous and next arrows; none
    // may take keyboard focus.
    const Expected expected[] = {
        { browser->randomButton.get(),   "random button", { 170, 110, 60, 20 } },
        { browser->loadButton.get(),     "",              { 95, 110, 60, 20 } },
        { browser->saveButton.get(),     "save button",   { 20, 110, 60, 20 } },
        { browser->presetBox.get(),      "Preset Box",    { 20, 35, 210, 20 } },
        { browser->previousButton.get(), "",              { 20, 68, 30, 20 } },
        { browser->nextButton.get(),     "",              { 200, 68, 30, 20 } },
    };

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        EXPECT_EQ (browser->getChildComponent (i), expected[i].control) << i;
        EXPECT_EQ (expected[i].control->getName(), expected[i].name) << i;
        EXPECT_EQ (expected[i].control->getBounds(), expected[i].bounds) << i;
        EXPECT_FALSE (expected[i].control->getWantsKeyboardFocus()) << i;
    }

    EXPECT_EQ (browser->randomButton->getButtonText(), "RANDOM");
    EXPECT_EQ (browser->loadButton->getButtonText(), "LOAD");
    EXPECT_TRUE (browser->saveButton->getClickingTogglesState());
    EXPECT_FALSE (browser->loadButton->getClickingTogglesState());
    EXPECT_EQ (browser->presetBox->getTextWhenNothingSelected(), "Init");
    EXPECT_EQ (browser->presetBox->getTextWhenNoChoicesAvailable(), "(no choices)");
    // With no presets written the box has no items to show.
    EXPECT_EQ (browser->presetBox->getNumItems(), 0);
}

TEST_F (PresetComponentTest, SteppingWrapsOnThePresetList)
{
    // expected: the index stepped to; loaded: the entry that index names, -1 for none.
    struct Case { int presets; int start; bool forward; int expected; int loaded; };
    // The step wraps on the list size: with 3 presets, forward from -1 gives 0 and backward gives
    // 2. From 100, beyond a list of 5, backward gives 99, which lands on entry 4 and stores 4, and
    // forward wraps to 0. With no presets nothing loads: backward keeps -1, forward stores 0, and
    // the name stays Init. expected is checked only in those two cases.
    const Case cases[] = {
        { 3, -1, true, 0, 0 },  { 3, -1, false, 2, 2 },
        { 3, 0, false, 2, 2 },  { 3, 2, true, 0, 0 },
        { 3, 1, true, 2, 2 },   { 3, 1, false, 0, 0 },
        { 5, 100, false, 99, 4 }, { 5, 100, true, 0, 0 },   // 100 from a program change
        { 0, -1, false, -1, -1 }, { 0, -1, true, 0, -1 },
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;
        for (int i = 0; i < c.presets; ++i)
            names.add ("P" + juce::String (i));

        // Deleting the folder between cases keeps each case's list to exactly its own presets.
        home.presetFolder().deleteRecursively();
        create (names);

        // Written directly, as a program change or an earlier step would leave it.
        processor->currentPresetIndex.store (c.start);
        click (c.forward ? *browser->nextButton : *browser->previousButton);

        const auto label = juce::String (c.presets) + " presets from " + juce::String (c.start)
                         + (c.forward ? " >" : " <");

        if (c.loaded >= 0)
        {
            expectLoaded (c.loaded, label.toRawUTF8());
        }
        else
        {
            EXPECT_EQ (processor->currentPresetIndex.load(), c.expected) << label;
            EXPECT_EQ (processor->currentPresetName.get(), "Init") << label;
        }

        // The clicked arrow is left lit after its click, whether or not anything loaded.
        EXPECT_TRUE ((c.forward ? browser->nextButton : browser->previousButton)->getToggleState());
    }
}

TEST_F (PresetComponentTest, EveryClickLoadsItsOwnPreset)
{
    create ({ "A", "B", "C" });

    click (*browser->nextButton);
    expectLoaded (0, "first >");
    click (*browser->nextButton);
    expectLoaded (1, "second >");
}

TEST_F (PresetComponentTest, ASteppedPresetLeavesNothingForTheNextBlock)
{
    create ({ "Only" });

    click (*browser->nextButton);
    expectLoaded (0, ">");

    // Loaded over by nothing: a block and a refresh find no request.
    corvanteelTest::setParameter (*processor, ZentovaAudioProcessor::feedbackIndex, 0.125f);
    processor->prepareToPlay (44100.0, 64);
    corvanteelTest::processSilence (*processor, 64, 64);
    browser->refreshFromProcessor();

    EXPECT_FALSE (processor->presetFilePending.load());
    EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::feedbackIndex), 0.125f);
}

TEST_F (PresetComponentTest, DropLoadsOnlyTheFirstFileWithExactlyTqz)
{
    create();
    const auto folder = home.folder();

    // Each file a preset named after its file name, whatever its extension.
    for (const auto* name : { "a.tqz", "b.tqz", "a.TQZ", "a.txt", "tqz" })
        folder.getChildFile (name).replaceWithText (juce::String ("<ZENTOVA_PRESET PresetName=\"") + name + "\"/>");

    struct Case { juce::StringArray files; const char* loaded; };
    // Only the first file of a drop is considered: a leading a.txt keeps the b.tqz behind it from
    // loading, an upper-case .TQZ and a bare tqz name are refused, and an empty drop loads
    // nothing.
    const Case cases[] = {
        { { folder.getChildFile ("a.tqz").getFullPathName(), folder.getChildFile ("b.tqz").getFullPathName() }, "a.tqz" },
        { { folder.getChildFile ("a.TQZ").getFullPathName() }, nullptr },
        { { folder.getChildFile ("a.txt").getFullPathName(), folder.getChildFile ("b.tqz").getFullPathName() }, nullptr },
        { { folder.getChildFile ("tqz").getFullPathName() }, nullptr },
        { {}, nullptr },
    };

    // Interest is declared for any file at all, so the extension check falls to the drop itself.
    EXPECT_TRUE (browser->isInterestedInFileDrag ({ "anything.wav" }));

    for (const auto& c : cases)
    {
        // A marker name that survives whenever a drop loads nothing.
        processor->currentPresetName.set ("Before");

        browser->filesDropped (c.files, 10, 10);

        const auto label = c.files.joinIntoString (", ");
        EXPECT_EQ (processor->currentPresetName.get(), c.loaded != nullptr ? c.loaded : "Before") << label;
    }
}

TEST_F (PresetComponentTest, LoadDialogResultLoadsTheFile)
{
    create();
    const auto chosen = home.folder().getChildFile ("Any.tqz");
    chosen.replaceWithText ("<ZENTOVA_PRESET PresetName=\"Any\" Feedback=\"0.25\"/>");

    // An empty File, as a cancelled dialog gives, loads nothing and leaves the name at Init.
    browser->loadChosenFile ({});
    EXPECT_EQ (processor->currentPresetName.get(), "Init");

    browser->loadChosenFile (chosen);
    EXPECT_EQ (processor->currentPresetName.get(), "Any");
    // The file's Feedback attribute reaches the parameter at once, with no audio block run.
    EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::feedbackIndex), 0.25f);
}

TEST_F (PresetComponentTest, RandomSetsRandomizeWithoutGestureAndRunsTheLearnHooks)
{
    create();
    auto& randomize = *processor->pluginParameters[ZentovaAudioProcessor::randomizeIndex];
    // A CC already bound to RANDOMIZE shows both whether learn keeps that binding and whether
    // unlearn removes it.
    randomize.midiCC.store (20);
    processor->lastTouchedParameterName.set ("Feedback");

    corvanteelTest::RecordingListener host (*processor);
    processor->setMidiLearn (true);
    click (*browser->randomButton);

    // One value change and no gesture pair reaches the host; with learn on, the parameter is armed
    // while its CC 20 and the last-touched name stay as they were.
    ASSERT_EQ (host.events.size(), 1u);
    EXPECT_EQ (host.events[0].kind, corvanteelTest::RecordingListener::Event::value);
    EXPECT_EQ (host.events[0].index, ZentovaAudioProcessor::randomizeIndex);
    EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::randomizeIndex), 1.0f);
    EXPECT_TRUE (randomize.learnArmed.load());
    EXPECT_EQ (randomize.midiCC.load(), 20);
    EXPECT_EQ (processor->lastTouchedParameterName.get(), "Feedback");

    processor->setMidiLearn (false);
    processor->setMidiUnlearn (true);
    click (*browser->randomButton);

    // The second click brings RANDOMIZE back to 0, and with unlearn on its binding drops to -1;
    // the host has now seen two value changes in all.
    EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::randomizeIndex), 0.0f);
    EXPECT_EQ (randomize.midiCC.load(), -1);
    EXPECT_EQ (host.countValueChanges(), 2);
}

TEST_F (PresetComponentTest, RefreshFillsTheBoxAndShowsTheState)
{
    create ({ "Alpha", "Beta" });
    processor->currentPresetName.set ("Beta");
    const auto expectedNames = processor->presetManager.presetNames.get();

    // Stale states that the refresh must overwrite: SAVE and the next arrow lit, RANDOMIZE at 1.
    browser->saveButton->setToggleState (true, juce::dontSendNotification);
    browser->nextButton->setToggleState (true, juce::dontSendNotification);
    corvanteelTest::setParameter (*processor, ZentovaAudioProcessor::randomizeIndex, 1.0f);

    browser->refreshFromProcessor();
    runMessageLoop();

    ASSERT_EQ (browser->presetBox->getNumItems(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (browser->presetBox->getItemText (i), expectedNames[i]);
        // Item ids start from 1, since id 0 means no selection in a combo box.
        EXPECT_EQ (browser->presetBox->getItemId (i), i + 1);
    }

    EXPECT_FALSE (browser->firstUpdate);
    EXPECT_EQ (browser->presetBox->getText(), "Beta");
    EXPECT_EQ (browser->presetBox->getSelectedId(), expectedNames.indexOf ("Beta") + 1);
    EXPECT_FALSE (browser->saveButton->getToggleState());
    EXPECT_FALSE (browser->nextButton->getToggleState());
    // RANDOM mirrors the RANDOMIZE parameter, while SAVE and the arrows are put back dark.
    EXPECT_TRUE (browser->randomButton->getToggleState());

    // The first fill of an empty box posts no change notice, so nothing is requested.
    EXPECT_FALSE (processor->presetIndexPending.load());

    // An unlisted name is shown as the box's text with no item selected, id 0.
    processor->currentPresetName.set ("Not listed");
    browser->refreshFromProcessor();
    EXPECT_EQ (browser->presetBox->getText(), "Not listed");
    EXPECT_EQ (browser->presetBox->getSelectedId(), 0);
}

TEST_F (PresetComponentTest, ChoosingInTheBoxLoadsThatPreset)
{
    create ({ "Alpha", "Beta", "Gamma" });
    browser->refreshFromProcessor();

    processor->currentPresetName.set ("Before");
    // A synchronous notice, so the pick has loaded before the next line runs.
    browser->presetBox->setSelectedItemIndex (2, juce::sendNotificationSync);

    expectLoaded (2, "third item");
    EXPECT_EQ (processor->currentPresetName.get(), browser->presetBox->getItemText (2));
    EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), 2);

    // A later block and refresh must neither revert the pick nor apply it again.
    corvanteelTest::processSilence (*processor, 8, 8);
    browser->refreshFromProcessor();
    EXPECT_EQ (processor->currentPresetName.get(), browser->presetBox->getItemText (2));
    EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), 2);
}

TEST_F (PresetComponentTest, APresetThatFailsToLoadIsNeitherShownNorStoredAndTheEditorSaysWhy)
{
    // The pick set the name before the load, which then failed in silence: the box
    // said "Beta", the parameters were unchanged and the session stored "Beta".
    create ({ "Alpha", "Beta", "Gamma" });
    // Beta's file now uses an entity that XML does not define, so parsing it fails while the scan
    // has already listed Beta.
    home.presetFolder().getChildFile ("Beta.tqz").replaceWithText ("<ZENTOVA_PRESET PresetName=\"Beta &copy;\" Feedback=\"0.9\"/>");

    std::vector<juce::MessageBoxOptions> shown;
    browser->showMessageBox = [&shown] (const juce::MessageBoxOptions& options) { shown.push_back (options); };

    processor->currentPresetName.set ("Alpha");
    corvanteelTest::setParameter (*processor, ZentovaAudioProcessor::feedbackIndex, 0.125f);
    browser->refreshFromProcessor();
    runMessageLoop();
    // Beta's place in the scanned list serves both as the box index and as the program number.
    const auto beta = processor->presetManager.presetNames.get().indexOf ("Beta");

    const auto expectUnchanged = [&] (const char* label)
    {
        EXPECT_EQ (processor->currentPresetName.get(), "Alpha") << label;
        EXPECT_EQ (browser->presetBox->getText(), "Alpha") << label;
        EXPECT_EQ (browser->presetBox->getSelectedId(), processor->presetManager.presetNames.get().indexOf ("Alpha") + 1) << label;
        EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::feedbackIndex), 0.125f) << label;

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // Reads the saved state as text after its first 8 bytes and without its last byte; the
        // stored name must still be Alpha.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
        EXPECT_TRUE (text.contains ("PresetName=\"Alpha\"")) << label;

        // Exactly one message per failed load, naming the preset and the file's full path.
        ASSERT_EQ (shown.size(), 1u) << label;
        EXPECT_EQ (shown[0].getTitle(), "Preset not loaded") << label;
        EXPECT_TRUE (shown[0].getMessage().startsWith ("The preset \"Beta\" was not loaded: ")) << label;
        EXPECT_TRUE (shown[0].getMessage().contains (home.presetFolder().getChildFile ("Beta.tqz").getFullPathName())) << label;
        shown.clear();
    };

    // Picked in the box.
    browser->presetBox->setSelectedItemIndex (beta, juce::sendNotificationSync);
    corvanteelTest::processSilence (*processor, 8, 8);
    browser->refreshFromProcessor();
    runMessageLoop();
    expectUnchanged ("picked in the box");

    // Asked for by a MIDI program change.
    juce::MidiBuffer midi;
    // A program change on channel 1 to Beta's position, taken through the processor's MIDI path;
    // the following block and refresh give any queued request its chance to apply.
    midi.addEvent (juce::MidiMessage::programChange (1, beta), 0);
    corvanteelTest::processWithMidi (*processor, midi, 8);
    corvanteelTest::processSilence (*processor, 8, 8);
    browser->refreshFromProcessor();
    runMessageLoop();
    expectUnchanged ("program change");
}

TEST_F (PresetComponentTest, SaveDialogRefillsKeepTheShownPresetWithoutRequestingIt)
{
    create ({ "Alpha", "Beta" });
    processor->currentPresetName.set ("Beta");
    browser->refreshFromProcessor();
    runMessageLoop();
    // The first fill of the box must not request the preset it selects.
    ASSERT_FALSE (processor->presetIndexPending.load());

    const auto expectShown = [this] (const char* name, const char* label)
    {
        const auto names = processor->presetManager.presetNames.get();
        EXPECT_EQ (browser->presetBox->getNumItems(), names.size()) << label;
        EXPECT_EQ (browser->presetBox->getText(), name) << label;
        EXPECT_EQ (browser->presetBox->getSelectedId(), names.indexOf (name) + 1) << label;
        EXPECT_EQ (processor->currentPresetName.get(), name) << label;

        // A request would load the file again over the unsaved edits.
        EXPECT_FALSE (processor->presetIndexPending.load()) << label;
    };

    // A cancelled save writes nothing and keeps the name, but still rescans.
    home.presetFolder().getChildFile ("Added.tqz").replaceWithText ("<ZENTOVA_PRESET/>");
    // An empty File stands for a cancelled dialog: the save writes nothing but still rescans, so
    // the generation reaches 1 and the Added file just written is listed.
    browser->saveChosenFile ({});

    EXPECT_EQ (processor->currentPresetName.get(), "Beta");
    EXPECT_EQ (processor->presetListGeneration.load(), 1);
    EXPECT_TRUE (processor->presetManager.presetNames.get().contains ("Added"));

    browser->refreshFromProcessor();
    runMessageLoop();
    EXPECT_EQ (browser->presetBox->getNumItems(), 3);
    expectShown ("Beta", "after cancelled save");

    // A confirmed save of a new name: listed, shown and selected, not read back.
    browser->saveChosenFile (home.presetFolder().getChildFile ("Bass"));
    browser->refreshFromProcessor();
    runMessageLoop();
    ASSERT_TRUE (processor->presetManager.presetNames.get().contains ("Bass"));
    expectShown ("Bass", "after save");

    // A name that is not listed is shown with nothing selected, and requests nothing.
    processor->currentPresetName.set ("Gone");
    // Another cancelled save, used only to make the browser refill the box while the name Gone is
    // unlisted.
    browser->saveChosenFile ({});
    browser->refreshFromProcessor();
    runMessageLoop();
    expectShown ("Gone", "unlisted name");
}

TEST_F (PresetComponentTest, APickWinsOverARefreshBeforeItsChangeNotice)
{
    // The box reports a pick asynchronously; a refresh tick, with or without a refill
    // of the box, may come between the pick and the notice.
    for (bool refillBetween : { false, true })
    {
        home.presetFolder().deleteRecursively();
        create ({ "Alpha", "Beta", "Gamma" });
        processor->currentPresetName.set ("Alpha");
        browser->refreshFromProcessor();
        runMessageLoop();

        const auto gamma = processor->presetManager.presetNames.get().indexOf ("Gamma");
        // An asynchronous notice: the browser hears of the pick only when pending messages are
        // dispatched.
        browser->presetBox->setSelectedItemIndex (gamma, juce::sendNotificationAsync);

        // Raising the generation makes the next refresh refill the box, as after a rescan.
        if (refillBetween)
            processor->presetListGeneration.fetch_add (1);

        // This refresh falls between the pick and its notice; it must not put the box back to
        // Alpha before the notice loads Gamma.
        browser->refreshFromProcessor();
        corvanteelTest::dispatchPendingMessages();

        expectLoaded (gamma, refillBetween ? "refill between" : "tick between");

        browser->refreshFromProcessor();
        EXPECT_EQ (browser->presetBox->getText(), "Gamma") << refillBetween;
        EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), gamma) << refillBetween;

        // Loaded, the pick stands.
        corvanteelTest::processSilence (*processor, 8, 8);
        browser->refreshFromProcessor();
        EXPECT_EQ (processor->currentPresetName.get(), "Gamma") << refillBetween;
        EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), gamma) << refillBetween;
    }
}

TEST_F (PresetComponentTest, OfSeveralItemsWithTheShownNameTheLastIsSelected)
{
    create();
    // Set directly so the list can hold a duplicate: Bass at indices 0 and 2.
    processor->presetManager.presetNames.set ({ "Bass", "Lead", "Bass", "Pad" });
    processor->currentPresetName.set ("Bass");

    struct Step { const char* name; bool refill; int selectedIndex; };
    // With duplicates the last matching index is selected, 2 for Bass, whether it is reached by a
    // name change or by a refill, and no load is ever requested.
    const Step steps[] = {
        { "Bass", true, 2 },    // the first refresh fills the box
        { "Lead", false, 1 },
        { "Bass", false, 2 },   // the name changed back
        { "Bass", true, 2 },    // a refill keeps it
        { "Pad", false, 3 },
    };

    for (const auto& step : steps)
    {
        processor->currentPresetName.set (step.name);
        if (step.refill)
            processor->presetListGeneration.fetch_add (1);
        browser->refreshFromProcessor();
        runMessageLoop();

        EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), step.selectedIndex) << step.name;
        EXPECT_EQ (browser->presetBox->getText(), step.name);
        EXPECT_FALSE (processor->presetIndexPending.load()) << step.name;
    }
}

TEST_F (PresetComponentTest, AmongTenThousandPresetsTheShownNameIsFoundWithoutWalkingTheBox)
{
    // The box finds an item's text by walking its menu from the start; asking it
    // for every item's text in turn took a third of a second at 10,000 presets.
    // Each walk allocates its iterator's state, so the walks show as allocations.
    create();
    juce::StringArray names;
    for (int i = 0; i < 10000; ++i)
        names.add ("Preset " + juce::String (i % 9000));   // the last thousand twice
    processor->presetManager.presetNames.set (names);
    processor->currentPresetName.set ("Preset 10");
    // The first refresh fills the box before any counting; only the later refreshes, which only
    // select, are measured.
    browser->refreshFromProcessor();

    struct Step { const char* name; int selectedIndex; };
    const Step steps[] = { { "Preset 8999", 8999 }, { "Preset 500", 9500 }, { "Preset 0", 9000 }, { "Not listed", -1 } };

    for (const auto& step : steps)
    {
        processor->currentPresetName.set (step.name);
        corvanteelTest::allocationsSeen = 0;
        // Counting covers this thread and this one refresh only; staying under 100 allocations
        // excludes a walk over all 10,000 items.
        corvanteelTest::countingAllocations = true;
        browser->refreshFromProcessor();
        corvanteelTest::countingAllocations = false;

        EXPECT_LT (corvanteelTest::allocationsSeen.load(), 100) << step.name;
        EXPECT_EQ (browser->presetBox->getSelectedItemIndex(), step.selectedIndex) << step.name;
        EXPECT_EQ (browser->presetBox->getText(), step.name);
    }
}

TEST_F (PresetComponentTest, SaveProposesTheCurrentNameInThePresetFolder)
{
    create();

    processor->currentPresetName.set ("Init");
    EXPECT_EQ (browser->proposedSaveFile(), home.presetFolder().getChildFile ("Init.tqz"));

    // After a preset file without PresetName the name is one space.
    processor->currentPresetName.set (" ");
    // The single space is kept as it is, giving the file name " .tqz".
    EXPECT_EQ (browser->proposedSaveFile(), home.presetFolder().getChildFile (" .tqz"));
}

TEST_F (PresetComponentTest, ASaveThatCannotBeWrittenIsReportedAndChangesNothing)
{
    create ({ "Alpha" });

    std::vector<juce::MessageBoxOptions> shown;
    browser->showMessageBox = [&shown] (const juce::MessageBoxOptions& options) { shown.push_back (options); };

    // Made after create, so the processor's scan never saw it; the test is skipped where neither a
    // mount nor read-only permission makes the probe fail.
    FolderThatRefusesWrites full (home.folder().getChildFile ("Full"));
    if (! full.refuses)
        GTEST_SKIP() << "neither a file system of its own nor a read-only folder stops writes here";

    // A sub-folder that exists, so that the "/" is refused before anything is written.
    home.presetFolder().getChildFile ("Drums").createDirectory();

    struct Case { const char* label; juce::File chosen; const char* reason; };
    // With "_temp", eight hex digits and ".tqz" adding 17 bytes, 245 and 240 bytes exceed 255 and
    // are refused as too long, the full folder fails at writing, and a name holding / is refused.
    const Case cases[] = {
        { full.kind,                 full.folder.getChildFile ("Lead"),                             "could not be written" },
        { "a 245-character name",    home.presetFolder().getChildFile (juce::String::repeatedString ("n", 245)), "too long" },
        { "a 240-byte accented name", home.presetFolder().getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xC3\xA9"), 120)), "too long" },
        { "a name with /",           home.presetFolder().getChildFile ("Drums/Kick"),               "cannot hold \"/\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        shown.clear();
        processor->currentPresetName.set ("Before");
        browser->refreshFromProcessor();
        runMessageLoop();
        // The generation before the save, to show that a refused save does not rescan.
        const int generation = processor->presetListGeneration.load();

        browser->saveChosenFile (c.chosen);
        browser->refreshFromProcessor();
        runMessageLoop();

        // Told, asynchronously and once, that nothing was saved, and why.
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].getTitle(), "Preset not saved");
        // A single warning box with one button, whose text says the preset was not saved and gives
        // the reason.
        EXPECT_EQ (shown[0].getIconType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (shown[0].getNumButtons(), 1);
        EXPECT_TRUE (shown[0].getMessage().contains ("was not saved")) << shown[0].getMessage();
        EXPECT_TRUE (shown[0].getMessage().contains (c.reason)) << shown[0].getMessage();

        // The name and the list as they were.
        EXPECT_EQ (processor->currentPresetName.get(), "Before");
        EXPECT_EQ (browser->presetBox->getText(), "Before");
        EXPECT_EQ (processor->presetManager.presetNames.get(), juce::StringArray ("Alpha"));
        EXPECT_EQ (processor->presetListGeneration.load(), generation);
        EXPECT_FALSE (processor->presetIndexPending.load());

        // Nothing written, not even the writer's temporary file.
        EXPECT_EQ (home.presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
        EXPECT_EQ (home.presetFolder().getChildFile ("Drums").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (PresetComponentTest, ANameThatCanBeWrittenStillSaves)
{
    create();

    int messages = 0;
    browser->showMessageBox = [&messages] (const juce::MessageBoxOptions&) { ++messages; };

    // The longest: 255 bytes with "_temp", eight hex digits and ".tqz" added.
    const auto longest = juce::String::repeatedString ("n", 255 - 13 - 4);
    // A plain name, the longest allowed, and one with a two-byte character, an ampersand and
    // quotes, which are special in XML.
    for (const auto& name : { juce::String ("Bass"), longest, juce::String::fromUTF8 ("Caf\xC3\xA9 & \"Co\"") })
    {
        SCOPED_TRACE (name.length());
        browser->saveChosenFile (home.presetFolder().getChildFile (name));

        EXPECT_EQ (messages, 0);
        EXPECT_EQ (processor->currentPresetName.get(), name);
        // Each save writes its file, becomes the current name and is listed, with no message
        // shown.
        EXPECT_TRUE (home.presetFolder().getChildFile (name + ".tqz").existsAsFile());
        EXPECT_TRUE (processor->presetManager.presetNames.get().contains (name));
    }
}

TEST_F (PresetComponentTest, EditorPicksLoadAtOnceWithoutTheHostProcessing)
{
    // A stopped or bypassed host runs no block: a pick that waited for one never loaded.
    create ({ "Alpha", "Beta", "Gamma" });
    // Each listed preset gets its own feedback value, so every step shows which file was really
    // applied.
    for (const auto& [name, feedback] : { std::pair { "Alpha", 0.125f }, { "Beta", 0.25f }, { "Gamma", 0.375f } })
        home.presetFolder().getChildFile (juce::String (name) + ".tqz")
            .replaceWithText ("<ZENTOVA_PRESET PresetName=\"" + juce::String (name) + "\" Feedback=\"" + juce::String (feedback) + "\"/>");
    const auto outside = home.folder().getChildFile ("Outside.tqz");
    outside.replaceWithText ("<ZENTOVA_PRESET PresetName=\"Outside\" Feedback=\"0.5\"/>");
    const auto listed = [this] (const char* name) { return home.presetFolder().getChildFile (juce::String (name) + ".tqz"); };

    browser->refreshFromProcessor();
    ASSERT_EQ (processor->presetManager.presetNames.get(), juce::StringArray ({ "Alpha", "Beta", "Gamma" }));

    struct Step
    {
        const char* action;
        std::function<void()> act;
        const char* name;
        float feedback;
        int index;   // the position the step buttons go on from
    };

    // After an unlisted load the index is -1, from which > goes to 0 and < to the last, 2. SAVE as
    // Beta 2 keeps Gamma's parameters and, after its rescan, takes index 2 among Alpha, Beta, Beta
    // 2, Gamma; adding Aardvark and rescanning moves Gamma to 4, so > then wraps to Aardvark at 0.
    const Step steps[] = {
        { "box: Beta",        [&] { browser->presetBox->setSelectedItemIndex (1, juce::sendNotificationSync); }, "Beta",    0.25f,  1 },
        { ">",                [&] { click (*browser->nextButton); },                                             "Gamma",   0.375f, 2 },
        { "> wraps",          [&] { click (*browser->nextButton); },                                             "Alpha",   0.125f, 0 },
        { "<",                [&] { click (*browser->previousButton); },                                         "Gamma",   0.375f, 2 },
        { "LOAD listed Beta", [&] { browser->loadChosenFile (listed ("Beta")); },                                "Beta",    0.25f,  1 },
        { "> after LOAD",     [&] { click (*browser->nextButton); },                                             "Gamma",   0.375f, 2 },
        { "drop listed Alpha",[&] { browser->filesDropped ({ listed ("Alpha").getFullPathName() }, 0, 0); },     "Alpha",   0.125f, 0 },
        { "> after drop",     [&] { click (*browser->nextButton); },                                             "Beta",    0.25f,  1 },
        { "drop unlisted",    [&] { browser->filesDropped ({ outside.getFullPathName() }, 0, 0); },              "Outside", 0.5f,   -1 },
        { "> from unlisted",  [&] { click (*browser->nextButton); },                                             "Alpha",   0.125f, 0 },
        { "LOAD unlisted",    [&] { browser->loadChosenFile (outside); },                                        "Outside", 0.5f,   -1 },
        { "< from unlisted",  [&] { click (*browser->previousButton); },                                         "Gamma",   0.375f, 2 },
        { "SAVE as Beta 2",   [&] { browser->saveChosenFile (home.presetFolder().getChildFile ("Beta 2")); },    "Beta 2",  0.375f, 2 },
        { "> after SAVE",     [&] { click (*browser->nextButton); },                                             "Gamma",   0.375f, 3 },
        { "a rescan",         [&] { listed ("Aardvark").replaceWithText ("<ZENTOVA_PRESET PresetName=\"Aardvark\" Feedback=\"0.625\"/>");
                                    browser->saveChosenFile ({}); },                                             "Gamma",   0.375f, 4 },
        { "> after a rescan", [&] { click (*browser->nextButton); },                                             "Aardvark", 0.625f, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.action);
        step.act();

        // No block and no refresh.
        EXPECT_EQ (processor->currentPresetName.get(), step.name);
        EXPECT_EQ (processor->getParameter (ZentovaAudioProcessor::feedbackIndex), step.feedback);
        EXPECT_EQ (processor->currentPresetIndex.load(), step.index);
        // No file load may be left pending, since the host may never run another block.
        EXPECT_FALSE (processor->presetFilePending.load());

        browser->refreshFromProcessor();
        runMessageLoop();
        // The refresh must then show the same name in the box.
        EXPECT_EQ (browser->presetBox->getText(), step.name);
    }
}

TEST_F (PresetComponentTest, PicksOfPresetsThatAreNotPlainFilesAreRefusedAtOnce)
{
    // Listed presets swapped, after the scan, for a named pipe, a link to /dev/zero
    // and a dangling link, then picked in the box and stepped to. A pick loads on
    // the message thread at once: the pipe would block the editor for good, and
    // /dev/zero be read until memory ran out. In a child process, so that such a
    // fault fails the test instead of hanging it.
    struct Preset { const char* name; const char* refusal; };   // refusal: none for a good one
    // In alphabetical order, as the scan lists them; refusal holds the words the message must
    // contain, or null for a preset that must load.
    const Preset presets[] = { { "Aaa", "is not a file" }, { "Good", nullptr }, { "Gone", "does not exist" },
                               { "Later", nullptr }, { "Zero", "is not a file" } };

    create ({ "Aaa", "Good", "Gone", "Later", "Zero" });
    const auto folder = home.presetFolder();

    // Every file rewritten with Feedback 0.5, so a good load is recognised by that value together
    // with its name.
    for (const auto& preset : presets)
        folder.getChildFile (juce::String (preset.name) + ".tqz")
            .replaceWithText ("<ZENTOVA_PRESET PresetName=\"" + juce::String (preset.name) + "\" Feedback=\"0.5\"/>");

    // Everything after the swap runs in the child, so a blocked read or runaway memory cannot hang
    // this process; the child returns "ok" or its list of faults as text.
    const auto text = corvanteelTest::resultInChildProcess ([&]
    {
        corvanteelTest::swapPresetsForWhatIsNoFile (folder);

        std::vector<juce::MessageBoxOptions> shown;
        browser->showMessageBox = [&shown] (const juce::MessageBoxOptions& options) { shown.push_back (options); };
        browser->refreshFromProcessor();
        const auto names = processor->presetManager.presetNames.get();
        juce::String faults;

        const auto check = [&] (const Preset& preset, const char* how)
        {
            // A good preset must apply with no message shown; a refused one must not apply and
            // must show exactly one message containing its reason; in every case the box must show
            // the processor's name.
            const bool applied = processor->getParameter (ZentovaAudioProcessor::feedbackIndex) == 0.5f
                              && processor->currentPresetName.get() == preset.name;
            const bool good = preset.refusal == nullptr;
            const bool told = ! good && shown.size() == 1 && shown[0].getMessage().contains (preset.refusal);

            if (applied != good || (good ? ! shown.empty() : ! told)
                || browser->presetBox->getText() != processor->currentPresetName.get())
                faults << preset.name << " " << how << (good ? " did not load" : " was not refused as it should be")
                       << (shown.empty() ? juce::String ("; ") : " (" + shown[0].getMessage() + "); ");

            // Feedback, name and messages are reset so each check starts from the same state.
            corvanteelTest::setParameter (*processor, ZentovaAudioProcessor::feedbackIndex, 0.125f);
            processor->currentPresetName.set ("Before");
            shown.clear();
        };

        // Picked in the box, each in turn.
        for (const auto& preset : presets)
        {
            browser->presetBox->setSelectedItemIndex (names.indexOf (preset.name), juce::sendNotificationSync);
            check (preset, "picked");
        }

        // Stepped to, once round the list from Good: past each refused one to the next.
        const auto presetNamed = [&presets] (const juce::String& name)
        {
            return *std::find_if (std::begin (presets), std::end (presets), [&name] (const Preset& p) { return name == p.name; });
        };

        // Names run Aaa, Good, Gone, Later, Zero, so five steps from Good visit Gone, Later, Zero,
        // Aaa and Good, wrapping after Zero.
        int position = names.indexOf ("Good");
        browser->presetBox->setSelectedItemIndex (position, juce::sendNotificationSync);
        check (presetNamed ("Good"), "picked");

        for (int step = 0; step < names.size(); ++step)
        {
            position = (position + 1) % names.size();
            // Calls the browser's handler directly, without flipping the arrow's toggle state
            // first as click does.
            browser->buttonClicked (browser->nextButton.get());
            check (presetNamed (names[position]), "stepped to");
        }

        return faults.isEmpty() ? std::string ("ok") : faults.toStdString();
    });

    EXPECT_EQ (text, "ok");
}
