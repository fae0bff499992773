/*
 * Builds the knobs, captions and toggles that every section uses, each wired to the section as its
 * listener, and paints the shared title bar and connectors. Parameter traffic goes two ways. A
 * user's gesture is sent to the host as a begin, an edit and an end. A refresh reads the
 * processor's value back and sets the control with dontSendNotification, so the section's own
 * listener callbacks do not fire and the refresh is not taken for an edit.
 */
#include "SectionControls.h"

#include "editor/ZentovaLook.h"
#include "processor/PluginProcessor.h"

namespace sectionControls
{

using Palette = ZentovaLook::Palette;
using Layout = ZentovaLook::Layout;

std::unique_ptr<juce::Slider> makeKnob (juce::Slider::Listener& listener, juce::Colour accent)
{
    auto knob = std::make_unique<juce::Slider>();
    // The 0 to 1 range is the normalised scale that valueOf returns, so showValue can set the knob
    // without any conversion.
    knob->setRange (0.0, 1.0, 0.001);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    knob->setColour (juce::Slider::backgroundColourId, juce::Colour (Palette::black));
    knob->setColour (juce::Slider::thumbColourId, accent);
    knob->setColour (juce::Slider::trackColourId, accent);
    knob->setColour (juce::Slider::rotarySliderFillColourId, accent);
    knob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (Palette::grey));
    knob->addListener (&listener);
    // No double-click return yet: the first refresh gives each knob its parameter's default.
    return knob;
}

std::unique_ptr<juce::Label> makeCaption (const juce::String& text)
{
    // The component name is left empty; the shown text goes through juce::translate, so an
    // installed JUCE translation replaces the caption.
    auto caption = std::make_unique<juce::Label> (juce::String(), juce::translate (text));
    caption->setFont (juce::Font (Layout::captionFontHeight, juce::Font::plain));
    caption->setJustificationType (juce::Justification::centred);
    caption->setEditable (false, false, false);
    caption->setColour (juce::Label::textColourId, juce::Colour (Palette::grey));
    caption->setColour (juce::TextEditor::textColourId, juce::Colour (Palette::black));
    caption->setColour (juce::TextEditor::backgroundColourId, juce::Colour (Palette::transparent));
    return caption;
}

std::unique_ptr<juce::TextButton> makeToggle (const juce::String& componentName, const juce::String& text,
                                              juce::Button::Listener& listener)
{
    auto toggle = std::make_unique<juce::TextButton> (componentName);
    toggle->setButtonText (juce::translate (text));
    toggle->addListener (&listener);
    // Both fill colours are the same grey; only the text colour tells on (black) from off (grey).
    toggle->setColour (juce::TextButton::buttonColourId, juce::Colour (Palette::grey));
    toggle->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Palette::grey));
    toggle->setColour (juce::TextButton::textColourOnId, juce::Colour (Palette::black));
    toggle->setColour (juce::TextButton::textColourOffId, juce::Colour (Palette::grey));
    return toggle;
}

void finishToggle (juce::Button& toggle)
{
    // With this set, JUCE flips the state before buttonClicked runs, so a handler that reads
    // getToggleState sees the new value.
    toggle.setClickingTogglesState (true);
    toggle.setWantsKeyboardFocus (false);
}

void paintTitleBar (juce::Graphics& g, const juce::String& title)
{
    // The bar is drawn from the origin across the fixed section width, whatever the component's
    // actual width is.
    const juce::Rectangle<int> bar (0, 0, Layout::sectionWidth, Layout::titleBarHeight);

    g.setColour (juce::Colour (Palette::titleBar));
    g.fillRect (bar);

    g.setColour (juce::Colour (Palette::grey));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), Layout::titleFontHeight, juce::Font::plain));
    g.drawText (juce::translate (title), bar, juce::Justification::centred, true);

    g.setColour (juce::Colour (Palette::grey));
    // A one-pixel line sits directly under the bar, at y equal to titleBarHeight.
    g.fillRect (0, Layout::titleBarHeight, Layout::sectionWidth, 1);
}

void paintConnector (juce::Graphics& g, std::initializer_list<juce::Rectangle<int>> lines,
                     std::initializer_list<juce::Rectangle<float>> dots)
{
    g.setColour (juce::Colour (Palette::grey));

    // Lines are filled before dots, so each dot is drawn on top of the lines it joins.
    for (const auto& line : lines)
        g.fillRect (line);

    for (const auto& dot : dots)
        g.fillEllipse (dot);
}

//==============================================================================
// The processor speaks JUCE's index-based parameter interface, which hosts and
// stored sessions address by index; its deprecation warnings are silenced around
// these calls only.

void beginGesture (ZentovaAudioProcessor& processor, int index)
{
    // noParameter (-1) stops here and never reaches the processor's index-based calls.
    if (index == noParameter)
        return;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    processor.beginParameterChangeGesture (index);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void endGesture (ZentovaAudioProcessor& processor, int index)
{
    if (index == noParameter)
        return;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    processor.endParameterChangeGesture (index);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void sendGesture (ZentovaAudioProcessor& processor, int index, float value)
{
    if (index == noParameter)
        return;

    // The begin, edit and end bracket gives the host one complete gesture carrying a single value.
    beginGesture (processor, index);
    processor.editParameter (index, value);
    endGesture (processor, index);
}

void sendSwitch (ZentovaAudioProcessor& processor, int index, bool isOn)
{
    // On sends 1.0f and off sends 0.0f.
    sendGesture (processor, index, isOn ? 1.0f : 0.0f);
}

//==============================================================================
float valueOf (ZentovaAudioProcessor& processor, int index)
{
    // There is no noParameter check here, so callers must pass a real parameter index.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    return processor.getParameter (index);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void setDoubleClickDefault (juce::Slider& knob, ZentovaAudioProcessor& processor, int index)
{
    // getUnchecked does no bounds check, so noParameter must never reach this call.
    knob.setDoubleClickReturnValue (true, (double) processor.pluginParameters.getUnchecked (index)->defaultNormalisedValue);
}

void showValue (juce::Slider& knob, ZentovaAudioProcessor& processor, int index)
{
    // dontSendNotification keeps sliderValueChanged from firing.
    knob.setValue ((double) valueOf (processor, index), juce::dontSendNotification);
}

void showSwitch (juce::Button& toggle, ZentovaAudioProcessor& processor, int index)
{
    // Any nonzero value counts as on; for example, 0.5 shows the toggle lit.
    toggle.setToggleState (valueOf (processor, index) != 0.0f, juce::dontSendNotification);
}

} // namespace sectionControls
