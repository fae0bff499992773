#pragma once

#include "lib/velmo_juce_parameters.h"
#include "processor/EchoChain.h"

#include <juce_core/juce_core.h>

#include <limits>

/** The plug-in's 20 parameters, one row each: name, range, curve, default and
    stepping, how the value reads as text, what randomize does with it and what it
    gives the echo chain. Everything that depends on which parameter it is asks
    its row; the processor addresses parameters by the indices of its
    ParameterIndex, which are the rows' order.
*/
class ParameterTable
{
public:
    static constexpr int numParameters = 20;

    /** How the normalised value maps onto the range: min + (max - min) times n, n²
        or √n. */
    enum class Curve { linear, squared, squareRoot };

    /** How the value reads as text: a number with the unit, "On"/"Off", or one of
        its choices by step. */
    enum class Display { number, onOff, choice };

    /** A choice's texts, one per step. */
    struct Choices
    {
        const char* const* texts;
        int size;
    };

    /** What randomize makes of a random number r in [0, 1): r itself, on above one
        half, the amount times r, the top step above the amount and r below it; or
        nothing at all, and no number is drawn for it. */
    enum class Randomize { kept, anyValue, onOff, scaled, topStepAbove };

    /** The parameters' values as a block reads them, with the block's tempo. */
    struct Values
    {
        const juce::OwnedArray<velmoLib::PluginParameter>& parameters;
        float bpm;

        float normalised (int index) const noexcept
        {
            return parameters.getUnchecked (index)->normalisedValue.load (std::memory_order_relaxed);
        }

        float real (int index) const noexcept
        {
            return parameters.getUnchecked (index)->realValue.load (std::memory_order_relaxed);
        }

        /** The real value truncated toward zero: a switch's state, a step. */
        int step (int index) const noexcept      { return (int) real (index); }
        bool isOn (int index) const noexcept     { return step (index) != 0; }
    };

    /** The output gain for a level in dB: 10^(level / 20), nothing at -100 dB or
        below. Worked out again only when the level moves, which is exact and spares
        the power at every MIDI cut of a block. */
    class LevelGain
    {
    public:
        float operator() (float level) noexcept;

    private:
        float lastLevel = std::numeric_limits<float>::quiet_NaN();
        float gain = 0.0f;
    };

    /** What a parameter gives the chain: a part of the block's settings, or a
        smoother's target for each of the block's segments. A parameter that only
        changes another one's part (Sync, Division, Rate_Mode, Stutter_Reverse)
        gives nothing itself, and the other one's row reads it. */
    using SettingsFeed = void (*) (EchoChain::BlockSettings&, const Values&);
    using TargetFeed = void (*) (EchoChain::SmootherTargets&, const Values&, LevelGain&);

    struct Row
    {
        const char* name;
        float min, max, defaultValue;
        bool stepped;
        const char* unit;
        Curve curve;
        Display display;
        Choices choices;             // a choice's; empty for the others
        Randomize randomize;
        float randomizeAmount;       // scaled: the factor; topStepAbove: the threshold
        bool momentary;              // a press the next block serves: stored as 0, never shown as touched
        SettingsFeed toSettings;
        TargetFeed toTargets;

        bool drawsRandomNumber() const noexcept    { return randomize != Randomize::kept; }

        /** The normalised value randomize gives the parameter for the number r. */
        float randomValue (float r) const noexcept;
    };

    static const Row& row (int index) noexcept;

    /** Sets parameter up as its row says. */
    static void initialise (velmoLib::PluginParameter& parameter, int index);

    /** The parameter's value as its row displays it. */
    static juce::String displayText (const velmoLib::PluginParameter& parameter, int index);

    /** The chain's settings for a block, from every row that gives a part of them. */
    static EchoChain::BlockSettings blockSettings (const Values&);

    /** The smoothers' targets, from the rows that give them, for a block's segment. */
    static EchoChain::SmootherTargets smootherTargets (const Values&, LevelGain&);
};
