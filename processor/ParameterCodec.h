#pragma once

#include <juce_core/juce_core.h>

class ZentovaAudioProcessor;

/** The parameters as attributes of a stored document, the host state's or a preset
    file's: the preset name first, then each parameter's stored value under its
    name, in index order; the host state also gives each parameter's controller
    binding ("<name>CC") right after its value.
*/
class ParameterCodec
{
public:
    static constexpr const char* nameAttribute = "PresetName";

    enum class Bindings { left, interleaved };

    /** The key of a parameter's controller binding: its name and "CC". The
        preferences file keys the bindings alike. */
    static juce::String bindingKey (int index);

    /** Writes presetName and the processor's stored values (with the bindings, if
        asked) as attributes of document. Values are written as text of our own
        (20 significant digits, classic locale) rather than through
        setAttribute (double), so reading them back gives the same floats. */
    static void write (juce::XmlElement& document, const juce::String& presetName,
                       const ZentovaAudioProcessor&, Bindings);

    /** Applies the document's values to the processor: a missing one as the
        parameter's default, one out of range not at all (see
        applyStoredParameterValue); with the bindings, each one after its value, -1
        where it is missing. Returns the document's preset name, " " where it has none. */
    static juce::String read (const juce::XmlElement& document, ZentovaAudioProcessor&, Bindings);
};
