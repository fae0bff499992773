/*
 * Builds the MIDI-learn strip: three small square toggles, each with a left-aligned caption beside
 * it. None of the squares is tied to a parameter. buttonClicked turns each click into a processor
 * call. refreshFromProcessor copies only the pending clear request back onto CLEAR.
 */
#include "editor/MidiComponent.h"

#include "editor/SectionControls.h"
#include "processor/PluginProcessor.h"

namespace
{
using M = MidiComponent;

// From top to bottom the squares are LEARN (y 11), UNLEARN (y 30) and CLEAR (y 49). noParameter
// ties none of them to a parameter.
const sectionControls::ToggleRow<M> squares[] {
    { &M::clearButton,   "Clear Button",   "", { 10, 49, 10, 10 }, sectionControls::noParameter },
    { &M::unlearnButton, "Unlearn Button", "", { 10, 30, 10, 10 }, sectionControls::noParameter },
    { &M::learnButton,   "Learn button",   "", { 10, 11, 10, 10 }, sectionControls::noParameter },
};

// Holds a pointer to a member, so one loop over captions can both create each label and place it.
struct CaptionRow
{
    std::unique_ptr<juce::Label> M::* label;
    const char* text;
    juce::Rectangle<int> bounds;
};

// UNLEARN's caption is two pixels taller than the others.
const CaptionRow captions[] {
    { &M::learnLabel,   "LEARN",   { 25, 10, 50, 12 } },
    { &M::unlearnLabel, "UNLEARN", { 25, 28, 50, 14 } },
    { &M::clearLabel,   "CLEAR",   { 25, 48, 50, 12 } },
};

constexpr float captionFontHeight = 10.0f;
} // namespace

MidiComponent::MidiComponent (ZentovaAudioProcessor& processor)
    : ownerProcessor (&processor)
{
    sectionControls::createToggles (*this, squares);

    // The section caption, but smaller and set flush left beside its square.
    for (const auto& row : captions)
    {
        auto& label = this->*row.label;
        label = sectionControls::makeCaption (row.text);
        label->setFont (juce::Font (captionFontHeight, juce::Font::plain));
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    // This is the same 250 by 70 slot that MainPanel gives the strip.
    setSize (250, 70);

    // Unlike the section toggles these keep the buttons' default keyboard focus.
    for (auto* toggle : { learnButton.get(), unlearnButton.get(), clearButton.get() })
        toggle->setClickingTogglesState (true);
}

MidiComponent::~MidiComponent()
{
    clearButton.reset();
    unlearnButton.reset();
    learnButton.reset();
    learnLabel.reset();
    unlearnLabel.reset();
    clearLabel.reset();
}

void MidiComponent::paint (juce::Graphics&)
{
    // Nothing: the panel's black shows behind the controls.
}

void MidiComponent::resized()
{
    sectionControls::placeToggles (*this, squares);

    for (const auto& row : captions)
        (this->*row.label)->setBounds (row.bounds);
}

// CLEAR sends its request whatever its toggle state. LEARN and UNLEARN pass their new state on as
// the processor's mode.
void MidiComponent::buttonClicked (juce::Button* button)
{
    // The click has already flipped the toggle state.
    if (button == clearButton.get())
        ownerProcessor->requestClearMidi();
    else if (button == unlearnButton.get())
        ownerProcessor->setMidiUnlearn (unlearnButton->getToggleState());
    else if (button == learnButton.get())
        ownerProcessor->setMidiLearn (learnButton->getToggleState());
}

void MidiComponent::refreshFromProcessor()
{
    // CLEAR stays lit while clearMidiRequested holds, and goes dark on the first refresh after the
    // processor drops that flag.
    clearButton->setToggleState (ownerProcessor->clearMidiRequested.load(), juce::dontSendNotification);
}
