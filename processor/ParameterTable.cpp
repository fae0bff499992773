/*
 * Holds one constant row per parameter, in the processor's index order, and derives everything
 * that differs by parameter from those rows: its setup, its display text, its randomized value and
 * what it feeds the echo chain. blockSettings and smootherTargets walk the rows and call each
 * row's feed function, if it has one. A feed reads values through Values, so a parameter that only
 * modifies another's part has no feed of its own. LevelGain keeps the last dB level and gain
 * between calls to smootherTargets.
 */
#include "processor/ParameterTable.h"

#include "lib/velmo_juce_numberText.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <iterator>

namespace
{
    using P = ZentovaAudioProcessor;
    using Settings = EchoChain::BlockSettings;
    using Targets = EchoChain::SmootherTargets;
    using Values = ParameterTable::Values;
    using Curve = ParameterTable::Curve;
    using Display = ParameterTable::Display;
    using Randomize = ParameterTable::Randomize;

    // The texts and the factors below are parallel by step: "Default" scales by 1, "/ 10" by 0.1
    // and "x 10" by 10.
    const char* const rateModeTextList[] = { "Default", "/ 10", "x 10" };
    const ParameterTable::Choices rateModeTexts { rateModeTextList, (int) std::size (rateModeTextList) };
    // Only choice rows index their texts, so the null pointer of noTexts is never read.
    const ParameterTable::Choices noTexts { nullptr, 0 };
    const float rateModeFactors[] = { 1.0f, 0.1f, 10.0f };

    // A choice's entry for a step: the last one for every step past the others.
    int choiceFor (int step, int numChoices) noexcept
    {
        // With three choices, steps 0, 1 and 2 map to themselves, while 5 and -1 both map to 2.
        return juce::isPositiveAndBelow (step, numChoices - 1) ? step : numChoices - 1;
    }

    // What each parameter gives the chain, in the units the chain takes.
    void delayTime (Settings& s, const Values& v)
    {
        // Synced, a whole note of four beats divided by Division.
        const float division = (float) v.step (P::divisionIndex);
        // At 120 bpm with Division 16, a beat is 500 ms, a whole note 2000 ms and the delay 125
        // ms; unsynced, Time's real value is used as milliseconds.
        s.delayMs = v.isOn (P::syncIndex) ? (60000.0f / v.bpm) * 4.0f / division : v.real (P::timeIndex);
    }

    void feedback (Settings& s, const Values& v)          { s.feedback = v.normalised (P::feedbackIndex); }
    void pingOut (Settings& s, const Values& v)           { s.pingOut = v.isOn (P::pingOutIndex); }
    // The linear 0–100 % range makes the normalised value the percentage over 100, so 100 % gives
    // a depth of 3000 Hz.
    void cutoffDepth (Settings& s, const Values& v)       { s.cutoffDepthHz = v.normalised (P::cutoffModDepthIndex) * 3000.0f; }
    void cutoffLfoRate (Settings& s, const Values& v)     { s.cutoffLfoRate = v.real (P::cutoffModRateIndex); }
    // Resonance runs from 0 to 1.9 across its 0–100 % range.
    void resonance (Settings& s, const Values& v)         { s.resonance = 1.9f * v.normalised (P::resonanceIndex); }

    void modulationRate (Settings& s, const Values& v)
    {
        const int mode = choiceFor (v.step (P::rateModeIndex), (int) std::size (rateModeFactors));
        // Modulation_Rate at 5 Hz becomes 0.5 Hz with "/ 10" and 50 Hz with "x 10", so the top of
        // its range reaches 6000 Hz.
        s.modulationRate = v.real (P::modulationRateIndex) * rateModeFactors[mode];
    }

    void modulationAmount (Settings& s, const Values& v)
    {
        const float amount = v.normalised (P::modulationAmountIndex);
        // At 100 % the amount gives a cross-feed of 0.9 and a modulated-delay feedback of 0.1.
        s.crossFeed = 0.9f * amount;
        s.modDelayFeedback = 0.1f * amount;
    }

    // Separation runs from 1 at 0 % to 2 at 100 %.
    void separation (Settings& s, const Values& v)        { s.separation = 1.0f + v.normalised (P::stereoSeparationIndex); }

    void stutterProportion (Settings& s, const Values& v)
    {
        const float proportion = v.normalised (P::stutterProportionIndex);
        // Proportion 0 gives half-length loops repeated 16 times, 1 gives whole loops played once,
        // and 0.5 gives 0.75 and 8 repeats, since 8.5 is truncated.
        s.stutterLoopFraction = 0.5f + 0.5f * proportion;
        s.stutterRepeats = (int) ((1.0f - proportion) * 15.0f + 1.0f);
    }

    void stutterSpeed (Settings& s, const Values& v)
    {
        // 100 % of the 0–400 % range is normal speed 1; reverse only flips the sign, so the
        // magnitude is unchanged.
        s.stutterSpeed = 4.0f * v.normalised (P::stutterSpeedIndex);
        if (v.isOn (P::stutterReverseIndex))
            s.stutterSpeed = -s.stutterSpeed;
    }

    void stutterMix (Settings& s, const Values& v)        { s.stutterMix = v.normalised (P::stutterMixIndex); }

    void cutoffFloor (Targets& t, const Values& v, ParameterTable::LevelGain&)  { t.cutoffFloorHz = v.real (P::cutoffFloorIndex); }
    void dryWet (Targets& t, const Values& v, ParameterTable::LevelGain&)       { t.dryWet = v.normalised (P::dryWetIndex); }
    // The level goes through LevelGain so that the power is only worked out when Out_Level moves.
    void outputGain (Targets& t, const Values& v, ParameterTable::LevelGain& gainOf) { t.outputGain = gainOf (v.real (P::outLevelIndex)); }

    // Index order is fixed: hosts, sessions, presets and MIDI learn address by it.
    // Sync and Division reach the chain through Time's part, Rate_Mode through
    // Modulation_Rate's, Stutter_Reverse through Stutter_Speed's; the block serves
    // Randomize itself (a press randomizes, then it returns to 0). The columns are
    // Row's fields in order.
    const ParameterTable::Row rows[] =
    {
        { "Time",               5.0f,   1000.0f, 120.0f, true,  "Ms", Curve::squared,    Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, delayTime,         nullptr },
        { "Sync",               0.0f,   1.0f,    0.0f,   true,  "",   Curve::linear,     Display::onOff,  noTexts,       Randomize::onOff,        0.0f,  false, nullptr,           nullptr },
        { "Division",           128.0f, 1.0f,    16.0f,  true,  " ",  Curve::squareRoot, Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, nullptr,           nullptr },
        { "Feedback",           0.0f,   100.0f,  40.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::scaled,       0.9f,  false, feedback,          nullptr },
        { "Ping_Out",           0.0f,   1.0f,    1.0f,   true,  "",   Curve::linear,     Display::onOff,  noTexts,       Randomize::onOff,        0.0f,  false, pingOut,           nullptr },
        { "Cutoff_Floor",       20.0f,  6000.0f, 600.0f, false, "Hz", Curve::squared,    Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, nullptr,           cutoffFloor },
        { "Cutoff_Mod_Depth",   0.0f,   100.0f,  100.0f, false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, cutoffDepth,       nullptr },
        { "Cutoff_Mod_Rate",    0.001f, 20.0f,   1.0f,   false, "Hz", Curve::squared,    Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, cutoffLfoRate,     nullptr },
        { "Resonance",          0.0f,   100.0f,  50.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, resonance,         nullptr },
        { "Modulation_Rate",    0.001f, 600.0f,  1.0f,   false, "Hz", Curve::squared,    Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, modulationRate,    nullptr },
        { "Rate_Mode",          0.0f,   2.0f,    0.0f,   true,  "",   Curve::linear,     Display::choice, rateModeTexts, Randomize::topStepAbove, 0.75f, false, nullptr,           nullptr },
        { "Modulation_Amount",  0.0f,   100.0f,  0.0f,   false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::scaled,       0.6f,  false, modulationAmount,  nullptr },
        { "Stereo_Separation",  0.0f,   100.0f,  50.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, separation,        nullptr },
        { "Stutter_Proportion", 0.0f,   100.0f,  50.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, stutterProportion, nullptr },
        { "Stutter_Speed",      0.0f,   400.0f,  100.0f, false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, stutterSpeed,      nullptr },
        { "Stutter_Reverse",    0.0f,   1.0f,    0.0f,   true,  "",   Curve::linear,     Display::onOff,  noTexts,       Randomize::onOff,        0.0f,  false, nullptr,           nullptr },
        { "Stutter_Mix",        0.0f,   100.0f,  50.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  false, stutterMix,        nullptr },
        { "Dry_Wet",            0.0f,   100.0f,  50.0f,  false, "%",  Curve::linear,     Display::number, noTexts,       Randomize::kept,         0.0f,  false, nullptr,           dryWet },
        { "Randomize",          0.0f,   1.0f,    0.0f,   true,  "",   Curve::linear,     Display::number, noTexts,       Randomize::anyValue,     0.0f,  true,  nullptr,           nullptr },
        { "Out_Level",          -70.0f, 6.0f,    0.0f,   false, "dB", Curve::squareRoot, Display::number, noTexts,       Randomize::kept,         0.0f,  false, nullptr,           outputGain },
    };

    // These asserts tie the table's length, the processor's index enum and numParameters together,
    // so any processor index used by row() stays within the array.
    static_assert (std::size (rows) == (size_t) ParameterTable::numParameters);
    static_assert ((int) P::numParameters == ParameterTable::numParameters);
}

//==============================================================================
float ParameterTable::Row::randomValue (float r) const noexcept
{
    switch (randomize)
    {
        // For the Boolean rows, r = 0.7 turns the switch on and r = 0.3 turns it off.
        case Randomize::onOff:          return r > 0.5f ? 1.0f : 0.0f;
        // Feedback's factor of 0.9 keeps a randomized value below 90 %, and Modulation_Amount's
        // factor of 0.6 keeps it below 60 %.
        case Randomize::scaled:         return randomizeAmount * r;
        // For Rate_Mode, whose threshold is 0.75, r = 0.8 gives the top step "x 10", while r = 0.5
        // passes through as 0.5.
        case Randomize::topStepAbove:   return r > randomizeAmount ? 1.0f : r;
        case Randomize::anyValue:
        // Both anyValue and kept return r unchanged; kept rows are instead marked by
        // drawsRandomNumber.
        case Randomize::kept:           break;
    }

    return r;
}

float ParameterTable::LevelGain::operator() (float level) noexcept
{
    // The test is written as a negated equality because the NaN start value compares unequal,
    // which forces the first call to compute; a NaN level is recomputed on every call.
    if (! (level == lastLevel))
    {
        lastLevel = level;
        // For example, 0 dB gives 1.0, -6 dB about 0.5 and +6 dB about 2.0; in-range Out_Level
        // values never reach the -100 dB cut.
        gain = level <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * level);
    }

    return gain;
}

//==============================================================================
const ParameterTable::Row& ParameterTable::row (int index) noexcept
{
    // There is no bounds check: index must lie in [0, numParameters).
    return rows[index];
}

void ParameterTable::initialise (velmoLib::PluginParameter& parameter, int index)
{
    const auto& r = row (index);
    // The curve travels as two flags: squared is non-linear without square root, squareRoot is
    // both, and linear is neither.
    parameter.init (r.min, r.max, r.defaultValue, r.stepped, r.name, r.unit,
                    r.curve != Curve::linear, r.curve == Curve::squareRoot);
}

juce::String ParameterTable::displayText (const velmoLib::PluginParameter& parameter, int index)
{
    const auto& r = row (index);
    const float real = parameter.realValue.load (std::memory_order_relaxed);

    // An unstepped value reads with two decimals, so Feedback at 40 shows "40.00 %".
    if (! r.stepped)
        return velmoLib::formatTwoDecimals ((double) real) + " " + parameter.paramUnit;

    // A stepped value is truncated toward zero, like Values::step, so both views agree on the
    // step.
    const int step = (int) real;

    switch (r.display)
    {
        // Only exactly step 1 reads "On"; any other value reads "Off".
        case Display::onOff:    return step == 1 ? "On" : "Off";
        // choiceFor clamps an out-of-range step to the last text, so for Rate_Mode a step past 2
        // still reads "x 10".
        case Display::choice:   return r.choices.texts[choiceFor (step, r.choices.size)];
        case Display::number:   break;
    }

    // Time at 120, for instance, reads "120 Ms".
    return juce::String (step) + " " + parameter.paramUnit;
}

EchoChain::BlockSettings ParameterTable::blockSettings (const Values& values)
{
    // Fields that no row sets keep the default values of BlockSettings.
    EchoChain::BlockSettings settings;

    // Each feed writes fields of its own, so the order of the rows does not change the result.
    for (const auto& r : rows)
        if (r.toSettings != nullptr)
            r.toSettings (settings, values);

    return settings;
}

EchoChain::SmootherTargets ParameterTable::smootherTargets (const Values& values, LevelGain& levelGain)
{
    // As with the block settings, each target feed writes its own field, and fields with no feed
    // keep their defaults.
    EchoChain::SmootherTargets targets;

    for (const auto& r : rows)
        if (r.toTargets != nullptr)
            r.toTargets (targets, values, levelGain);

    return targets;
}
