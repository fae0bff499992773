/*
 * Checks the MIDI strip of LEARN, UNLEARN and CLEAR toggles with their captions, built on a fresh
 * processor inside a temporary home. The tests cover child order and fixed bounds, that each click
 * writes the matching atomic flag on the processor without any host traffic, and that
 * refreshFromProcessor copies only the clear request back onto its button. The fixture's member
 * order matters: the strip is constructed with the processor, so the processor must be declared
 * before it.
 */
#include "tests/TestHelpers.h"

#include "editor/MidiComponent.h"

#include <gtest/gtest.h>


namespace
{
    using corvanteelTest::click;

    class MidiComponentTest : public ::testing::Test
    {
    protected:
        // Declared first, so it exists before the processor is built and is destroyed after both
        // other members.
        corvanteelTest::TemporaryHome home;
        ZentovaAudioProcessor processor;
        MidiComponent strip { processor };
    };
} // namespace

TEST_F (MidiComponentTest, ConstructionStateAndBounds)
{
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 250, 70));

    // Rows are in child order: the three buttons come first from the bottom up (y 49, 30, 11),
    // then the three labels from the top down, so getChildComponent(i) must match row i.
    struct Expected { juce::Component* child; const char* name; const char* text; juce::Rectangle<int> bounds; };
    const Expected expected[] = {
        { strip.clearButton.get(),   "Clear Button",   "",        { 10, 49, 10, 10 } },
        { strip.unlearnButton.get(), "Unlearn Button", "",        { 10, 30, 10, 10 } },
        { strip.learnButton.get(),   "Learn button",   "",        { 10, 11, 10, 10 } },
        { strip.learnLabel.get(),    "",               "LEARN",   { 25, 10, 50, 12 } },
        { strip.unlearnLabel.get(),  "",               "UNLEARN", { 25, 28, 50, 14 } },
        { strip.clearLabel.get(),    "",               "CLEAR",   { 25, 48, 50, 12 } },
    };

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (strip.getChildComponent (i), e.child) << i;
        EXPECT_EQ (e.child->getName(), e.name) << i;
        EXPECT_EQ (e.child->getBounds(), e.bounds) << i;

        // Buttons and labels get different checks, chosen by each child's real type.
        if (auto* button = dynamic_cast<juce::Button*> (e.child))
        {
            EXPECT_TRUE (button->getClickingTogglesState()) << i;
            EXPECT_TRUE (button->getWantsKeyboardFocus()) << i;
            EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffaeaeae)) << i;
        }
        else if (auto* label = dynamic_cast<juce::Label*> (e.child))
        {
            EXPECT_EQ (label->getText(), e.text) << i;
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), 10.0f) << i;
            EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredLeft)) << i;
            EXPECT_FALSE (label->isEditable()) << i;
        }
    }

    // The bounds are fixed whatever the strip's size.
    strip.setSize (400, 200);
    // A resize to 400 by 200 must not move any child.
    EXPECT_EQ (strip.learnButton->getBounds(), juce::Rectangle<int> (10, 11, 10, 10));
}

TEST_F (MidiComponentTest, TogglesMirrorTheModesAndClearRequests)
{
    corvanteelTest::RecordingListener host (processor);

    // Each button drives its own flag: learn and unlearn can both be on, and a second click on
    // each turns both back off.
    click (*strip.learnButton);
    EXPECT_TRUE (processor.midiLearnActive.load());
    EXPECT_FALSE (processor.midiUnlearnActive.load());

    click (*strip.unlearnButton);
    EXPECT_TRUE (processor.midiLearnActive.load());
    EXPECT_TRUE (processor.midiUnlearnActive.load());

    click (*strip.learnButton);
    click (*strip.unlearnButton);
    EXPECT_FALSE (processor.midiLearnActive.load());
    EXPECT_FALSE (processor.midiUnlearnActive.load());

    // CLEAR raises the request whatever its own state: a second click turns the
    // button off but asks again.
    click (*strip.clearButton);
    EXPECT_TRUE (processor.clearMidiRequested.load());
    // Cleared by hand so the second click can be seen raising the request afresh rather than
    // finding it still set.
    processor.clearMidiRequested.store (false);
    click (*strip.clearButton);
    EXPECT_FALSE (strip.clearButton->getToggleState());
    EXPECT_TRUE (processor.clearMidiRequested.load());

    // Neither the modes nor the clear request are parameters, so the host hears nothing and the
    // last-touched name keeps its starting value, the version number.
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (processor.lastTouchedParameterName.get(), ZentovaAudioProcessor::versionNumber);
}

TEST_F (MidiComponentTest, RefreshShowsTheClearRequestAndLeavesTheModes)
{
    // The state is set on the processor directly, with no clicks, so the buttons are still dark
    // and only a refresh could light them.
    processor.setMidiLearn (true);
    processor.requestClearMidi();

    strip.refreshFromProcessor();
    EXPECT_TRUE (strip.clearButton->getToggleState());
    // LEARN stays dark although the mode is on: refresh mirrors only the clear request.
    EXPECT_FALSE (strip.learnButton->getToggleState());

    processor.clearMidiRequested.store (false);
    strip.refreshFromProcessor();
    EXPECT_FALSE (strip.clearButton->getToggleState());

    // A new strip starts with LEARN off while the mode stays on; one click shows on.
    click (*strip.learnButton);
    EXPECT_TRUE (strip.learnButton->getToggleState());
    EXPECT_TRUE (processor.midiLearnActive.load());
    click (*strip.learnButton);
    EXPECT_FALSE (strip.learnButton->getToggleState());
    EXPECT_FALSE (processor.midiLearnActive.load());
}
