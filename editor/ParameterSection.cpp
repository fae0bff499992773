/*
 * Gives the knob sections one shared host protocol. A knob's drag start and end bracket a gesture,
 * and each value change in between goes through editParameter. A toggle's click is sent as a
 * switch with its new state. A subclass only answers which parameter a control drives; a toggle it
 * does not answer for keeps the default, noParameter.
 */
#include "ParameterSection.h"

#include "editor/SectionControls.h"
#include "processor/PluginProcessor.h"

ParameterSection::ParameterSection (const char* sectionTitle, ZentovaAudioProcessor& processor)
    : ownerProcessor (&processor), title (sectionTitle)
{
}

ParameterSection::~ParameterSection() = default;

void ParameterSection::paint (juce::Graphics& g)
{
    sectionControls::paintTitleBar (g, title);
}

// Each handler asks afresh which parameter its control drives: for some knobs that
// follows another parameter (DELAY's TIME follows Sync).

void ParameterSection::sliderDragStarted (juce::Slider* knob)
{
    sectionControls::beginGesture (*ownerProcessor, knobParameter (*knob));
}

void ParameterSection::sliderDragEnded (juce::Slider* knob)
{
    sectionControls::endGesture (*ownerProcessor, knobParameter (*knob));
}

void ParameterSection::sliderValueChanged (juce::Slider* knob)
{
    // A knob that drives no parameter at this moment is skipped, so its value changes reach no
    // parameter.
    if (const int index = knobParameter (*knob); index != sectionControls::noParameter)
        ownerProcessor->editParameter (index, (float) knob->getValue());
}

void ParameterSection::buttonClicked (juce::Button* toggle)
{
    sectionControls::sendSwitch (*ownerProcessor, toggleParameter (*toggle), toggle->getToggleState());
}

int ParameterSection::toggleParameter (const juce::Button&) const
{
    return sectionControls::noParameter;
}
