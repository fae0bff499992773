/*
 * Checks the processor's table of 20 parameters: each one's name, default, id and display text,
 * including how two-decimal texts round exact halves. It also checks that setParameter ignores bad
 * values and indices. Further tests cover the order in which Randomize draws numbers and the real
 * values the echo chain receives through readBlockSettings and readSmootherTargets. The defaults
 * table is indexed by parameter index, so its rows must stay in the processor's order. Most tests
 * build a fresh processor so that cases cannot affect each other.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    // One row per parameter. The text fields are compared exactly, trailing spaces included.
    struct DefaultCase
    {
        const char* name;
        float normalised;
        const char* text;
        const char* atZero;   // the text at normalised 0, then at 1
        const char* atOne;
    };

    // For example, Feedback at 0.4 on its 0 to 100 % range reads "40.00 %", and Stutter_Speed at
    // 0.25 on 0 to 400 % reads "100.00 %".
    const DefaultCase defaults[] =
    {
        { "Time",               0.339967f, "120 Ms",            "5 Ms",      "1000 Ms" },
        { "Sync",               0.0f,      "Off",               "Off",       "On" },
        { "Division",           0.0f,      "128  ",             "128  ",     "1  " },
        { "Feedback",           0.4f,      "40.00 %",           "0.00 %",    "100.00 %" },
        { "Ping_Out",           1.0f,      "On",                "Off",       "On" },
        { "Cutoff_Floor",       0.311432f, "600.00 Hz",         "20.00 Hz",  "6000.00 Hz" },
        { "Cutoff_Mod_Depth",   1.0f,      "100.00 %",          "0.00 %",    "100.00 %" },
        { "Cutoff_Mod_Rate",    0.223501f, "1.00 Hz",           "0.00 Hz",   "20.00 Hz" },
        { "Resonance",          0.5f,      "50.00 %",           "0.00 %",    "100.00 %" },
        { "Modulation_Rate",    0.040804f, "1.00 Hz",           "0.00 Hz",   "600.00 Hz" },
        { "Rate_Mode",          0.0f,      "Default",           "Default",   "x 10" },
        { "Modulation_Amount",  0.0f,      "0.00 %",            "0.00 %",    "100.00 %" },
        { "Stereo_Separation",  0.5f,      "50.00 %",           "0.00 %",    "100.00 %" },
        { "Stutter_Proportion", 0.5f,      "50.00 %",           "0.00 %",    "100.00 %" },
        { "Stutter_Speed",      0.25f,     "100.00 %",          "0.00 %",    "400.00 %" },
        { "Stutter_Reverse",    0.0f,      "Off",               "Off",       "On" },
        { "Stutter_Mix",        0.5f,      "50.00 %",           "0.00 %",    "100.00 %" },
        { "Dry_Wet",            0.5f,      "50.00 %",           "0.00 %",    "100.00 %" },
        { "Randomize",          0.0f,      "0 ",                "0 ",        "1 " },
        { "Out_Level",          0.848338f, "-0.00 dB",          "-70.00 dB", "6.00 dB" },
    };
}

TEST (ParameterTable, NewInstanceHasEveryDefaultNameAndText)
{
    ZentovaAudioProcessor processor;
    ASSERT_EQ (processor.getNumParameters(), 20);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (defaults[i].name);
        EXPECT_EQ (processor.getParameterName (i), defaults[i].name);
        EXPECT_NEAR (processor.getParameter (i), defaults[i].normalised, 1.0e-6f);
        // Exact equality: a new instance holds the stored default itself, not a recomputed one.
        EXPECT_EQ (processor.getParameter (i), processor.pluginParameters[i]->defaultNormalisedValue);
        EXPECT_EQ (processor.getParameterText (i), defaults[i].text);

        // A host's reset goes to the parameter's own default; for everything
        // else the processor leaves alone hosts get JUCE's answers.
        EXPECT_EQ (processor.getParameterDefaultValue (i), processor.pluginParameters[i]->defaultNormalisedValue);
        // 2147483647 is the largest 32-bit int.
        EXPECT_EQ (processor.getParameterNumSteps (i), 2147483647);
        EXPECT_TRUE (processor.getParameterLabel (i).isEmpty());
        EXPECT_TRUE (processor.isParameterAutomatable (i));
    }
}

TEST (ParameterTable, DisplayTextsAcrossTheRange)
{
    struct TextCase { int index; float value; const char* text; };
    const TextCase cases[] =
    {
        { ZentovaAudioProcessor::timeIndex,     0.5f,   "253 Ms" },   // 253.75 truncated
        { ZentovaAudioProcessor::divisionIndex, 0.25f,  "64  " },     // 64.5 truncated
        { ZentovaAudioProcessor::divisionIndex, 1.0f,   "1  " },
        { ZentovaAudioProcessor::syncIndex,     0.999f, "Off" },
        { ZentovaAudioProcessor::syncIndex,     1.0f,   "On" },
        { ZentovaAudioProcessor::rateModeIndex, 0.49f,  "Default" },
        { ZentovaAudioProcessor::rateModeIndex, 0.5f,   "/ 10" },
        { ZentovaAudioProcessor::rateModeIndex, 1.0f,   "x 10" },
        { ZentovaAudioProcessor::outLevelIndex, 1.0f,   "6.00 dB" },
        { ZentovaAudioProcessor::outLevelIndex, 0.0f,   "-70.00 dB" },
        { ZentovaAudioProcessor::feedbackIndex, 1.0f,   "100.00 %" },
        { ZentovaAudioProcessor::feedbackIndex, 0.0f,   "0.00 %" },
        { ZentovaAudioProcessor::randomizeIndex, 1.0f,  "1 " },
    };

    ZentovaAudioProcessor processor;

    // All cases share one processor; each case sets its value and then reads the text at once, so
    // an earlier case cannot leak into a later one.
    for (const auto& c : cases)
    {
        // Sync reads Off at 0.999 and On at 1.0. Rate_Mode reads Default at 0.49, "/ 10" at 0.5
        // and "x 10" at 1.0.
        processor.setParameter (c.index, c.value);
        EXPECT_EQ (processor.getParameterText (c.index), c.text) << c.index << " at " << c.value;
    }

    processor.setParameter (ZentovaAudioProcessor::feedbackIndex, 1.0f);
    // realValue is kept in display units: Feedback at normalised 1.0 holds 100.0, not 1.0.
    EXPECT_EQ (processor.pluginParameters[ZentovaAudioProcessor::feedbackIndex]->realValue.load(), 100.0f);
}

TEST (ParameterTable, TwoDecimalTextsRoundExactHalvesUp)
{
    // Feedback, Resonance and the other 0 to 100 % parameters take a real value of
    // exactly 0.125 at 0.00125; Stutter_Speed (0 to 400 %) at a quarter of that.
    struct HalfCase { int index; float value; const char* text; };
    const HalfCase cases[] =
    {
        { ZentovaAudioProcessor::feedbackIndex,     0.00125f,  "0.13 %" },
        { ZentovaAudioProcessor::resonanceIndex,    0.00125f,  "0.13 %" },
        { ZentovaAudioProcessor::dryWetIndex,       0.00375f,  "0.38 %" },
        { ZentovaAudioProcessor::stutterSpeedIndex, 0.0003125f, "0.13 %" },
        { ZentovaAudioProcessor::feedbackIndex,     std::nextafter (0.00125f, 0.0f), "0.12 %" },
        { ZentovaAudioProcessor::feedbackIndex,     std::nextafter (0.00125f, 1.0f), "0.13 %" },
    };

    ZentovaAudioProcessor processor;

    for (const auto& c : cases)
    {
        processor.setParameter (c.index, c.value);
        EXPECT_EQ (processor.getParameterText (c.index), c.text) << c.index << " at " << c.value;
    }

    // Across the whole range of every non-stepped parameter the text is JUCE's
    // two-decimal text except at exact halves, where it is the next one up.
    int halves = 0;

    for (int index = 0; index < ZentovaAudioProcessor::numParameters; ++index)
    {
        const auto& parameter = *processor.pluginParameters[index];

        if (parameter.isStepped)
            continue;

        // 65,537 evenly spaced values from 0 to 1, both ends included.
        for (int step = 0; step <= 65536; ++step)
        {
            processor.setParameter (index, (float) step / 65536.0f);
            const double real = (double) parameter.realValue.load();
            // abs lets the negative dB values of Out_Level be tested by their magnitude.
            const double hundredths = std::abs (real) * 100.0;
            // The fractional part of the hundredths is exactly 0.5; for example, a real value of
            // 0.125 gives 12.5.
            const bool exactHalf = hundredths - std::floor (hundredths) == 0.5;
            // Moves one double away from zero, so juce::String with two decimals must round
            // outward: 0.125 prints 0.13 and -0.125 prints -0.13.
            const double beyondHalf = std::nextafter (real, real < 0.0 ? -1.0e300 : 1.0e300);

            halves += exactHalf ? 1 : 0;
            // ASSERT stops at the first mismatch instead of reporting thousands of failures from
            // one sweep.
            ASSERT_EQ (processor.getParameterText (index),
                       juce::String (exactHalf ? beyondHalf : real, 2) + " " + parameter.paramUnit)
                << parameter.paramName << " at step " << step;
        }
    }

    // Proves the sweep reached at least one exact half, so the rounding-up branch was really
    // tested.
    EXPECT_GT (halves, 0);
}

TEST (ParameterTable, SetParameterRejectsWhatIsOutOfRange)
{
    ZentovaAudioProcessor processor;
    const int feedback = ZentovaAudioProcessor::feedbackIndex;
    processor.setParameter (feedback, 0.3f);

    // Values above 1, below 0, NaN and infinity are each ignored; Feedback stays at 0.3.
    for (const float bad : { 1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity() })
    {
        processor.setParameter (feedback, bad);
        EXPECT_EQ (processor.getParameter (feedback), 0.3f) << bad;
    }

    std::vector<float> before;
    for (int i = 0; i < 20; ++i)
        before.push_back (processor.getParameter (i));

    // An index one past the end and a negative index leave every parameter as it was.
    processor.setParameter (20, 0.5f);
    processor.setParameter (-1, 0.5f);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (processor.getParameter (i), before[(size_t) i]);
}

TEST (ParameterTable, LegacyIdsAreTheNames)
{
    ZentovaAudioProcessor processor;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (processor.getParameterID (i), defaults[i].name);
}

TEST (ParameterTable, EveryParameterReadsAsItsKindAtBothEnds)
{
    // Switches read On/Off, Rate_Mode its choices, the rest a number with its unit.
    ZentovaAudioProcessor processor;

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (defaults[i].name);
        processor.setParameter (i, 0.0f);
        EXPECT_EQ (processor.getParameterText (i), defaults[i].atZero);
        processor.setParameter (i, 1.0f);
        EXPECT_EQ (processor.getParameterText (i), defaults[i].atOne);
    }
}

TEST (ParameterTable, RandomizeDrawsOneNumberPerParameterInIndexOrder)
{
    // What each parameter takes from its own draw r; Dry_Wet and Out_Level draw none.
    // Randomize takes its draw, then returns to 0.
    enum Rule { any, onOff, feedback, rateMode, amount, none };
    // One rule per index 0 to 19. Dry_Wet (17) and Out_Level (19) are skipped, while Randomize
    // (18) takes an ordinary draw.
    const Rule rules[] = { any, onOff, any, feedback, onOff, any, any, any, any, any,
                           rateMode, amount, any, any, any, onOff, any, none, any, none };

    for (const juce::int64 seed : { 1, 7, 1234, 99999 })
    {
        ZentovaAudioProcessor processor;
        processor.randomGenerator.setSeed (seed);
        // Arms Randomize before the listener exists, so this change is not among the recorded
        // events; the randomizing happens during processing.
        processor.setParameter (ZentovaAudioProcessor::randomizeIndex, 1.0f);

        corvanteelTest::RecordingListener host (processor);
        corvanteelTest::processSilence (processor, 1, 1);

        // The same seed replays the same sequence, so the expected values only match if draws
        // happen in index order and skipped parameters use up no draw.
        juce::Random replay (seed);
        std::vector<std::pair<int, float>> expected;

        for (int i = 0; i < 20; ++i)
        {
            if (rules[i] == none)
                continue;

            const float r = replay.nextFloat();
            // For example, Rate_Mode takes 1.0 for r = 0.8 but keeps r = 0.6, Feedback takes 0.9 *
            // r and Modulation_Amount takes 0.6 * r.
            const float value = rules[i] == onOff    ? (r > 0.5f ? 1.0f : 0.0f)
                              : rules[i] == feedback ? 0.9f * r
                              : rules[i] == rateMode ? (r > 0.75f ? 1.0f : r)
                              : rules[i] == amount   ? 0.6f * r
                                                     : r;
            expected.emplace_back (i, value);
        }

        expected.emplace_back ((int) ZentovaAudioProcessor::randomizeIndex, 0.0f);

        std::vector<std::pair<int, float>> heard;
        // Only value changes are compared, in the order the host heard them, with exact float
        // equality.
        for (const auto& event : host.events)
            if (event.kind == corvanteelTest::RecordingListener::Event::value)
                heard.emplace_back (event.index, event.newValue);

        EXPECT_EQ (heard, expected) << "seed " << seed;
    }
}

TEST (ParameterTable, BlockSettingsTakeWhatTheChainUses)
{
    using P = ZentovaAudioProcessor;
    // Each case applies its parameters to a fresh processor, then read picks one field of the
    // block settings. Captureless lambdas convert to these function pointers.
    struct SettingsCase
    {
        const char* what;
        std::vector<std::pair<int, float>> parameters;
        float (*read) (const EchoChain::BlockSettings&);
        float expected;
    };

    // For example, Stutter_Speed at 0.5 is 200 %, so 2.0, and -2.0 when reversed. Modulation rate
    // at 1.0 is 600 Hz, which becomes 60 divided by 10 and 6000 multiplied by 10. A synced whole
    // note at the default 120 BPM lasts 4 * 500 = 2000 ms.
    const SettingsCase cases[] =
    {
        { "feedback",                { { P::feedbackIndex, 0.25f } },            [] (const EchoChain::BlockSettings& s) { return s.feedback; },            0.25f },
        { "resonance",               { { P::resonanceIndex, 1.0f } },            [] (const EchoChain::BlockSettings& s) { return s.resonance; },           1.9f },
        { "cutoff sweep in Hz",      { { P::cutoffModDepthIndex, 0.5f } },       [] (const EchoChain::BlockSettings& s) { return s.cutoffDepthHz; },       1500.0f },
        { "cross-feed",              { { P::modulationAmountIndex, 1.0f } },     [] (const EchoChain::BlockSettings& s) { return s.crossFeed; },           0.9f },
        { "short line's feedback",   { { P::modulationAmountIndex, 1.0f } },     [] (const EchoChain::BlockSettings& s) { return s.modDelayFeedback; },    0.1f },
        { "separation",              { { P::stereoSeparationIndex, 1.0f } },     [] (const EchoChain::BlockSettings& s) { return s.separation; },          2.0f },
        { "stutter loop, shortest",  { { P::stutterProportionIndex, 0.0f } },    [] (const EchoChain::BlockSettings& s) { return s.stutterLoopFraction; }, 0.5f },
        { "stutter loop, longest",   { { P::stutterProportionIndex, 1.0f } },    [] (const EchoChain::BlockSettings& s) { return s.stutterLoopFraction; }, 1.0f },
        { "repeats, most",           { { P::stutterProportionIndex, 0.0f } },    [] (const EchoChain::BlockSettings& s) { return (float) s.stutterRepeats; }, 16.0f },
        { "repeats, fewest",         { { P::stutterProportionIndex, 1.0f } },    [] (const EchoChain::BlockSettings& s) { return (float) s.stutterRepeats; }, 1.0f },
        { "stutter speed",           { { P::stutterSpeedIndex, 0.5f } },         [] (const EchoChain::BlockSettings& s) { return s.stutterSpeed; },        2.0f },
        { "stutter speed, reversed", { { P::stutterSpeedIndex, 0.5f }, { P::stutterReverseIndex, 1.0f } },
                                                                                 [] (const EchoChain::BlockSettings& s) { return s.stutterSpeed; },        -2.0f },
        { "modulation rate / 10",    { { P::modulationRateIndex, 1.0f }, { P::rateModeIndex, 0.5f } },
                                                                                 [] (const EchoChain::BlockSettings& s) { return s.modulationRate; },      60.0f },
        { "modulation rate x 10",    { { P::modulationRateIndex, 1.0f }, { P::rateModeIndex, 1.0f } },
                                                                                 [] (const EchoChain::BlockSettings& s) { return s.modulationRate; },      6000.0f },
        { "modulation rate",         { { P::modulationRateIndex, 1.0f } },       [] (const EchoChain::BlockSettings& s) { return s.modulationRate; },      600.0f },
        { "cutoff sweep's rate",     { { P::cutoffModRateIndex, 1.0f } },        [] (const EchoChain::BlockSettings& s) { return s.cutoffLfoRate; },       20.0f },
        { "ping out, off",           { { P::pingOutIndex, 0.0f } },              [] (const EchoChain::BlockSettings& s) { return s.pingOut ? 1.0f : 0.0f; }, 0.0f },
        { "ping out, on",            { { P::pingOutIndex, 1.0f } },              [] (const EchoChain::BlockSettings& s) { return s.pingOut ? 1.0f : 0.0f; }, 1.0f },
        { "free time",               { { P::timeIndex, 1.0f } },                 [] (const EchoChain::BlockSettings& s) { return s.delayMs; },             1000.0f },
        { "synced whole note",       { { P::timeIndex, 1.0f }, { P::syncIndex, 1.0f }, { P::divisionIndex, 1.0f } },
                                                                                 [] (const EchoChain::BlockSettings& s) { return s.delayMs; },             2000.0f },
    };

    for (const auto& c : cases)
    {
        ZentovaAudioProcessor processor;
        for (const auto& [index, value] : c.parameters)
            processor.setParameter (index, value);

        EXPECT_FLOAT_EQ (c.read (processor.readBlockSettings()), c.expected) << c.what;
    }
}

TEST (ParameterTable, SmootherTargetsTakeWhatTheChainUses)
{
    using P = ZentovaAudioProcessor;
    struct TargetCase
    {
        const char* what;
        int index;
        float value;
        float (*read) (const EchoChain::SmootherTargets&);
        float expected;
    };

    // Cutoff floor passes on in Hz and dry/wet as the normalised 0.3. Output gain turns dB into
    // linear amplitude: +6 dB gives 10^(6/20) = 10^0.3, about 1.995, and -70 dB gives 10^-3.5,
    // about 0.000316.
    const TargetCase cases[] =
    {
        { "cutoff floor in Hz",     P::cutoffFloorIndex, 1.0f, [] (const EchoChain::SmootherTargets& t) { return t.cutoffFloorHz; }, 6000.0f },
        { "dry/wet",                P::dryWetIndex,      0.3f, [] (const EchoChain::SmootherTargets& t) { return t.dryWet; },        0.3f },
        { "output gain at +6 dB",   P::outLevelIndex,    1.0f, [] (const EchoChain::SmootherTargets& t) { return t.outputGain; },    std::pow (10.0f, 0.3f) },
        { "output gain at -70 dB",  P::outLevelIndex,    0.0f, [] (const EchoChain::SmootherTargets& t) { return t.outputGain; },    std::pow (10.0f, -3.5f) },
    };

    for (const auto& c : cases)
    {
        ZentovaAudioProcessor processor;
        processor.setParameter (c.index, c.value);
        EXPECT_FLOAT_EQ (c.read (processor.readSmootherTargets()), c.expected) << c.what;
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
