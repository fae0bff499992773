/*
 * Turns the processor's parameter values into attributes of an XML element and back, optionally
 * with each parameter's MIDI controller binding. Both directions walk ParameterTable's rows in
 * index order, so each attribute is keyed by its row's name.
 */
#include "processor/ParameterCodec.h"

#include "lib/velmo_juce_numberText.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"

juce::String ParameterCodec::bindingKey (int index)
{
    // The row named "Feedback", for instance, gives the key "FeedbackCC".
    return juce::String (ParameterTable::row (index).name) + "CC";
}

void ParameterCodec::write (juce::XmlElement& document, const juce::String& presetName,
                            const ZentovaAudioProcessor& processor, Bindings bindings)
{
    document.setAttribute (nameAttribute, presetName);

    for (int index = 0; index < ParameterTable::numParameters; ++index)
    {
        const juce::String name (ParameterTable::row (index).name);
        document.setAttribute (name, velmoLib::formatStoredValue (processor.storedParameterValue (index)));

        if (bindings == Bindings::interleaved)
            document.setAttribute (bindingKey (index), processor.pluginParameters.getUnchecked (index)->midiCC.load());
    }
}

juce::String ParameterCodec::read (const juce::XmlElement& document, ZentovaAudioProcessor& processor, Bindings bindings)
{
    for (int index = 0; index < ParameterTable::numParameters; ++index)
    {
        auto& parameter = *processor.pluginParameters.getUnchecked (index);
        const juce::String name (ParameterTable::row (index).name);

        // A missing value falls back to the parameter's normalised default, so a document lacking
        // some names still sets every parameter and none keeps its previous value.
        const float value = document.hasAttribute (name) ? (float) velmoLib::readStoredDecimal (document.getStringAttribute (name))
                                                         : parameter.defaultNormalisedValue;
        processor.applyStoredParameterValue (index, value);

        if (bindings == Bindings::interleaved)
        {
            const auto key = bindingKey (index);
            // A missing binding stores -1 rather than leaving the parameter's earlier binding in
            // place.
            parameter.midiCC.store (document.hasAttribute (key) ? velmoLib::readStoredInteger (document.getStringAttribute (key)) : -1);
        }
    }

    return document.getStringAttribute (nameAttribute, " ");
}
