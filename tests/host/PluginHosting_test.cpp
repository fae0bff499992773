// Loads the built plug-in binaries the way hosts do and checks what a host sees:
// VST3 and LV2 through JUCE's own plug-in hosting, VST 2.4 through Vst2Host.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
    using namespace corvanteelHost;

    // The tolerance is half a unit in the sixth decimal place, so 0.5 and 0.5000004 count as
    // equal, but 0.5 and 0.500001 do not.
    constexpr float sixDecimals = 0.5e-6f;

    // The binding test and the teardown test both create and delete this file, so they act on
    // whatever preferences sit below the current home directory.
    juce::File preferencesFile()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile ("Library/Application Support/Pendrawquiller/Corvanteel.prefs");
    }

    /** Runs a shell command and returns what it printed, or nothing if it could not run. */
    std::optional<std::string> commandOutput (const std::string& command)
    {
        // Only the command's standard output is read. Whatever it writes to standard error is not
        // captured.
        FILE* pipe = popen (command.c_str(), "r");

        if (pipe == nullptr)
            return std::nullopt;

        std::string output;
        char chunk[4096];

        // The loop reads up to 4096 bytes at a time until fread returns 0, which happens at end of
        // input or on a read error.
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), pipe)) > 0;)
            output.append (chunk, n);

        // A failed command maps to no result, like a nonzero exit status. This is why the "command
        // -v … && echo found" probes below yield nothing when the tool is missing.
        if (pclose (pipe) != 0)
            return std::nullopt;

        return output;
    }

    std::string shellQuoted (const juce::String& text)
    {
        // Each single quote becomes '\'' (close the quote, an escaped quote, reopen). For example,
        // it's becomes 'it'\''s', so a path with spaces or quotes reaches the shell as a single
        // word.
        return "'" + text.replace ("'", "'\\''").toStdString() + "'";
    }

    //==============================================================================
    class PluginHosting : public ::testing::TestWithParam<Format>
    {
    protected:
        // gtest builds a new fixture for each test, so each test gets its own loader.
        PluginLoader loader;
    };

    /** Values for a state: distinct, exact in a float, all below 1 so that no
        switch, Randomize included, is turned on.
    */
    float stateTestValue (int index)
    {
        // Every value is a sum of powers of two. Index 0 gives 0.0625 and index 6 gives 0.8125.
        // Index 7 gives 0.078125, and index 20 gives 0.0625 + 0.75 + 0.03125 = 0.84375. The step
        // per group of seven (0.015625) stays below the step within a group (0.125), so no two
        // indices below 56 collide.
        return 0.0625f + 0.125f * (float) (index % 7) + 0.015625f * (float) (index / 7);
    }
}

//==============================================================================
TEST_P (PluginHosting, ReportsNameChannelsAndMidiInput)
{
    // A null pointer means the binary could not be loaded. The ASSERT then ends the test instead
    // of dereferencing it.
    auto plugin = loader.create (GetParam());
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), pluginName);
    EXPECT_EQ (plugin->getNumInputs(), 2);
    EXPECT_EQ (plugin->getNumOutputs(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
}

TEST_P (PluginHosting, ListsTwentyParametersWithTheirNamesAndDefaults)
{
    auto plugin = loader.create (GetParam());
    ASSERT_NE (plugin, nullptr);
    // This is an ASSERT rather than an EXPECT, because the loop below indexes expectedParameters
    // by host index and would run past a shorter list.
    ASSERT_EQ (plugin->getNumParameters(), numParameters);

    // What a host shows once the plug-in has run; before that, see
    // HostDefaults.NewInstanceShowsEachParametersOwnDefault.
    plugin->processSilence();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = expectedParameters[(size_t) i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (plugin->getParameterName (i), juce::String (expected.name));
        EXPECT_NEAR (plugin->getParameterValue (i), expected.defaultValue, sixDecimals);

        // Only formats that report a display text are compared with defaultText. An empty optional
        // skips the text check.
        if (const auto text = plugin->getParameterText (i))
        {
            EXPECT_EQ (*text, juce::String (expected.defaultText));
        }
    }
}

TEST_P (PluginHosting, ProcessesStereoAudioWithMidi)
{
    auto plugin = loader.create (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Long enough for the 120 ms echo of the default settings to come back.
    constexpr int numBlocks = 16;
    // inputEnergy adds up channel 0 only (see the sum below). Each output channel is therefore
    // measured against one channel's worth of input.
    double inputEnergy = 0.0, outputEnergy[2] = {};
    bool differsFromInput = false;

    for (int block = 0; block < numBlocks; ++block)
    {
        // input keeps the unprocessed block, because process works on buffer in place and the
        // comparison below needs the original.
        juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);

        // The sample index runs on across blocks (block * blockSize + i), so the sine keeps its
        // phase from one block to the next.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f
                                                               * (float) (block * blockSize + i) / (float) sampleRate));

        buffer.makeCopyOf (input);

        juce::MidiBuffer midi;

        // The note goes in only with the first block. It sits at offset 0, and its note-off sits
        // at offset 256 of the same buffer.
        if (block == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 256);
        }

        plugin->process (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << "channel " << channel << ", block " << block << ", sample " << i;
                outputEnergy[channel] += (double) sample * sample;
                // The ternary adds input energy only on the channel 0 pass, so each input sample
                // is counted once.
                inputEnergy += channel == 0 ? (double) input.getSample (0, i) * input.getSample (0, i) : 0.0;
                // A single sample that differs from its input by more than 1e-4 is enough. Once
                // set, the flag stays true.
                differsFromInput = differsFromInput || std::abs (sample - input.getSample (channel, i)) > 1.0e-4f;
            }
        }
    }

    // Each channel must carry at least 1% of the input energy. This rules out an output that is
    // silent or almost silent.
    EXPECT_GT (outputEnergy[0], 0.01 * inputEnergy);
    EXPECT_GT (outputEnergy[1], 0.01 * inputEnergy);
    EXPECT_TRUE (differsFromInput) << "the output is the input: nothing was processed";

    // The MIDI check applies only to the VST 2.4 path. For VST3 and LV2, the cast gives null and
    // the block is skipped.
    if (auto* vst2 = dynamic_cast<Vst2HostedPlugin*> (plugin.get()))
    {
        EXPECT_EQ (vst2->lastMidiAnswer, 1) << "effProcessEvents did not take the MIDI events";
    }
}

// A NaN or an infinity that an upstream plug-in hands over is taken as silence:
// the output stays finite, and a click played afterwards still echoes.
TEST_P (PluginHosting, NonFiniteInputLeavesTheEchoWorking)
{
    auto plugin = loader.create (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Across blocks 0 to 2, channel 0 gets NaN, +inf, -inf at sample 10. Channel 1 gets +inf,
    // -inf, NaN at sample 300. Each channel therefore sees each non-finite value once.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // The click comes five blocks after the last non-finite input, so any state the bad values
    // left behind has had blocks to show up.
    constexpr int clickBlock = 8;
    double echoEnergy = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        if (block < 3)
        {
            buffer.setSample (0, 10, bad[block]);
            buffer.setSample (1, 300, bad[(block + 1) % 3]);
        }
        if (block == clickBlock)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }

        plugin->process (buffer, {});

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << "channel " << channel << ", block " << block << ", sample " << i;
                // Blocks 8 and 9 are left out, so the click itself and the block right after it do
                // not count. Only output from block 10 onward, the echo, adds to echoEnergy.
                if (block > clickBlock + 1)
                    echoEnergy += (double) sample * sample;
            }
        }
    }

    // On silent input, only the click's echo can push the energy past 0.01.
    EXPECT_GT (echoEnergy, 0.01) << "the click's echo never came";
}

TEST_P (PluginHosting, FreshInstanceRestoresSavedState)
{
    juce::MemoryBlock state;
    std::vector<float> savedValues;
    std::vector<std::optional<juce::String>> savedTexts;

    {
        // The original lives inside its own scope. It is destroyed before the second instance is
        // created, so the restore cannot draw on a live first instance.
        auto original = loader.create (GetParam());
        ASSERT_NE (original, nullptr);
        ASSERT_EQ (original->getNumParameters(), numParameters);

        for (int i = 0; i < numParameters; ++i)
            original->setParameterValue (i, stateTestValue (i));

        // Some hosts hand parameter changes to the plug-in with the next block.
        original->processSilence();

        for (int i = 0; i < numParameters; ++i)
        {
            // EXPECT_FLOAT_EQ allows four units in the last place. The values from stateTestValue
            // are exact in a float, so the plug-in must give them back unchanged.
            EXPECT_FLOAT_EQ (original->getParameterValue (i), stateTestValue (i)) << expectedParameters[(size_t) i].name;
            // What gets saved is the value and text read back from the plug-in, not the value that
            // was set. The restored instance is compared with what this instance reported.
            savedValues.push_back (original->getParameterValue (i));
            savedTexts.push_back (original->getParameterText (i));
        }

        state = original->getState();
        // An empty state would make the restore below meaningless, so the test stops here.
        ASSERT_GT (state.getSize(), 0u);
    }

    auto restored = loader.create (GetParam());
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->getNumParameters(), numParameters);
    // The state goes to a new instance whose parameters are at their defaults. Every match below
    // must come from the state.
    restored->setState (state);
    restored->processSilence();

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (expectedParameters[(size_t) i].name);

        // Randomize is a momentary press: the state always stores it released.
        if (i == randomizeIndex)
        {
            // This is an exact comparison. The released Randomize must read exactly 0, not merely
            // near it.
            EXPECT_EQ (restored->getParameterValue (i), 0.0f);
            continue;
        }

        EXPECT_FLOAT_EQ (restored->getParameterValue (i), savedValues[(size_t) i]);
        EXPECT_EQ (restored->getParameterText (i), savedTexts[(size_t) i]);
    }
}

TEST_P (PluginHosting, ControllerBindingsTravelWithTheSavedState)
{
    // Bindings reach an instance through the preferences file; a host cannot set
    // them. The saved state must carry them to an instance that has none.
    const auto prefs = preferencesFile();
    prefs.getParentDirectory().createDirectory();
    // Writes a preferences document that binds two parameters, TimeCC and Out_LevelCC, to
    // controller numbers 21 and 7. The instance created next picks them up.
    ASSERT_TRUE (prefs.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                        "  <VALUE name=\"TimeCC\" val=\"21\"/>\n  <VALUE name=\"Out_LevelCC\" val=\"7\"/>\n"
                                        "</PROPERTIES>\n"));
    juce::MemoryBlock bound;
    {
        auto original = loader.create (GetParam());
        ASSERT_NE (original, nullptr);
        original->processSilence();
        // This state is taken while the bindings are in force, so it is the document expected to
        // carry them.
        bound = original->getState();
    }

    // An ASSERT here stops the test if the file cannot be removed. Otherwise the restored instance
    // would start with the same bindings and prove nothing.
    ASSERT_TRUE (prefs.deleteFile());   // the next instance starts with no bindings

    auto restored = loader.create (GetParam());
    ASSERT_NE (restored, nullptr);
    restored->processSilence();
    // Both instances have default parameters, so the only difference between the states is the
    // bindings. Equal states would mean the bindings are not in the state.
    EXPECT_NE (restored->getState(), bound) << "the saved state does not carry the bindings";

    restored->setState (bound);
    restored->processSilence();
    // MemoryBlock equality compares the bytes. After setState, the new instance must write back
    // the bound state exactly, bindings included.
    EXPECT_EQ (restored->getState(), bound);
}

TEST_P (PluginHosting, DestroyingAnInstanceRunsTheProcessorsTeardown)
{
    // The processor writes its preferences when it is destroyed.
    const auto prefs = preferencesFile();
    // The result is ignored, since the file may not exist yet. Any file found afterwards must then
    // have been written during this test.
    prefs.deleteFile();

    for (int round = 0; round < 2; ++round)
    {
        auto plugin = loader.create (GetParam());
        ASSERT_NE (plugin, nullptr);
        plugin->processSilence();
        // reset destroys the instance before the check, so the file must already exist once
        // destruction returns.
        plugin.reset();

        EXPECT_TRUE (prefs.existsAsFile()) << "no preferences written below the temporary home after round " << round;
    }
}

// Every PluginHosting test runs once per format. formatName supplies the suffix that tells the
// runs apart in the test names.
INSTANTIATE_TEST_SUITE_P (Formats, PluginHosting,
                          ::testing::Values (Format::vst3, Format::lv2, Format::vst2),
                          [] (const ::testing::TestParamInfo<Format>& test) { return formatName (test.param); });

//==============================================================================
// VST 2.4 has no default value in its interface; VST3 and LV2 hosts take each
// parameter's default from the plug-in, for their first display and for a reset.
namespace
{
    class HostDefaults : public ::testing::TestWithParam<Format>
    {
    protected:
        /** A new instance as JUCE hosts it, and its parameters in index order. */
        std::unique_ptr<JuceHostedPlugin> create (std::vector<juce::AudioProcessorParameter*>& parameters)
        {
            juce::String error;
            // On failure, error holds the loader's message. It is reported through ADD_FAILURE,
            // and an empty pointer is returned.
            auto instance = loader.createJuceInstance (GetParam(), error);

            if (instance == nullptr)
            {
                ADD_FAILURE() << error;
                return {};
            }

            // This appends one entry per index. The caller must pass an empty vector, so that
            // parameters[i] lines up with index i. For each index, every hosted parameter is
            // scanned, and the last one matching wins.
            for (int index = 0; index < numParameters; ++index)
            {
                parameters.push_back (nullptr);

                for (auto* parameter : instance->getParameters())
                    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                        if (isParameterOfIndex (GetParam(), *hosted, index))
                            parameters.back() = parameter;

                // A parameter missing for any index fails the test, and an empty pointer is
                // returned. The caller's ASSERT_NE then stops before parameters is used.
                if (parameters.back() == nullptr)
                {
                    ADD_FAILURE() << "no parameter for " << expectedParameters[(size_t) index].name;
                    return {};
                }
            }

            return std::make_unique<JuceHostedPlugin> (std::move (instance), GetParam());
        }

        PluginLoader loader;
    };

    /** The energy of both output channels for a second of a 440 Hz sine. */
    double sineOutputEnergy (HostedPlugin& plugin)
    {
        double energy = 0.0;

        // The block count rounds up to cover at least sampleRate samples. For example, 48000 Hz in
        // blocks of 512 gives 94 blocks, since 93 × 512 falls short.
        for (int block = 0; block * blockSize < (int) sampleRate; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f
                                                                    * (float) (block * blockSize + i) / (float) sampleRate));

            // The buffer is processed in place, so the energy below is the output's. The
            // instance's state carries on from one call to the next.
            plugin.process (buffer, {});

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    energy += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
        }

        return energy;
    }
}

TEST_P (HostDefaults, NewInstanceShowsEachParametersOwnDefault)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    auto plugin = create (parameters);
    ASSERT_NE (plugin, nullptr);

    // Before any block has run.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = expectedParameters[(size_t) i];
        SCOPED_TRACE (expected.name);

        // getDefaultValue is the default the host itself reads from the plug-in, and it is checked
        // before any block runs.
        EXPECT_NEAR (parameters[(size_t) i]->getDefaultValue(), expected.defaultValue, sixDecimals);
        // This reads the current value before processing. It must already equal the default, not
        // just after a first block.
        EXPECT_NEAR (plugin->getParameterValue (i), expected.defaultValue, sixDecimals);

        if (const auto text = plugin->getParameterText (i))
        {
            EXPECT_EQ (*text, juce::String (expected.defaultText));
        }
    }
}

TEST_P (HostDefaults, AResetToTheHostsDefaultsSoundsAsANewInstance)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    auto plugin = create (parameters);
    ASSERT_NE (plugin, nullptr);

    // Everything away from its default, silence included (Out_Level and Dry_Wet
    // at 0), then back the way a host's "reset plug-in" goes.
    for (int i = 0; i < numParameters; ++i)
        if (juce::String (expectedParameters[(size_t) i].name) != "Randomize")
            plugin->setParameterValue (i, expectedParameters[(size_t) i].defaultValue < 0.5f ? 0.75f : 0.0f);

    // A block runs here so the moved values take effect before the reset.
    plugin->processSilence();

    // This time Randomize is included. Each parameter goes to the default the host read from the
    // plug-in, as a host reset does.
    for (int i = 0; i < numParameters; ++i)
        plugin->setParameterValue (i, parameters[(size_t) i]->getDefaultValue());

    plugin->processSilence();

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (expectedParameters[(size_t) i].name);
        EXPECT_NEAR (plugin->getParameterValue (i), expectedParameters[(size_t) i].defaultValue, sixDecimals);
    }

    auto fresh = loader.create (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->processSilence();

    // Both instances process the same second of sine, each starting from its own current internal
    // state.
    const double resetEnergy = sineOutputEnergy (*plugin);
    const double freshEnergy = sineOutputEnergy (*fresh);
    // This floor keeps the comparison from passing when both instances produce silence.
    EXPECT_GT (freshEnergy, 1000.0);
    // A 10% margin is allowed around the fresh instance's energy.
    EXPECT_NEAR (resetEnergy, freshEnergy, 0.1 * freshEnergy) << "only the glide back from the other settings may differ";

    // VST3 hands the default over as a double, so the reset values are the
    // defaults to the bit; JUCE writes LV2's with six significant digits.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (plugin->getState(), fresh->getState());
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostDefaults,
                          ::testing::Values (Format::vst3, Format::lv2),
                          [] (const ::testing::TestParamInfo<Format>& test) { return formatName (test.param); });

TEST (Lv2Bundle, DeclaresEachParametersDefault)
{
    // An unreadable or empty file gives an empty string, and the ASSERT below catches it.
    const auto dsp = lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    ASSERT_FALSE (dsp.empty());

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = expectedParameters[(size_t) i];
        SCOPED_TRACE (expected.name);

        // The lazy [^.]*? cannot cross a full stop. lv2:default must therefore appear before any
        // '.' in that subject's statement, including a decimal point in an earlier value. The
        // number is captured as group 1.
        const std::regex declaration ("plug:" + std::string (expected.name) + R"(\s+a\s+lv2:Parameter\s*;[^.]*?lv2:default\s+([-+0-9.eE]+))");
        std::smatch match;
        ASSERT_TRUE (std::regex_search (dsp, match, declaration));
        // The captured text is parsed as a double and compared with the expected default to six
        // decimals.
        EXPECT_NEAR (std::stod (match[1].str()), expected.defaultValue, sixDecimals);
    }
}

//==============================================================================
TEST (Vst3Hosting, ParameterIdsAreDistinctAndFollowTheIndex)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.createJuceInstance (Format::vst3, error);
    ASSERT_NE (instance, nullptr) << error;

    // The wrapper lists the plug-in's parameters first, then its bypass, then
    // JUCE's MIDI-controller parameters; no two may share an ID.
    const auto& all = instance->getParameters();
    // There must be more parameters than the plug-in's own, since the bypass and controller
    // parameters follow them.
    ASSERT_GT (all.size(), numParameters);

    std::set<juce::String> ids;

    for (auto* parameter : all)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        // std::set::insert returns false in second when the ID is already present. That flags a
        // duplicate.
        EXPECT_TRUE (ids.insert (hosted->getParameterID()).second)
            << "ID " << hosted->getParameterID() << " of " << hosted->getName (128) << " is taken twice";
    }

    for (int i = 0; i < numParameters; ++i)
    {
        // The plug-in's own parameters occupy the first numParameters slots, in index order.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (all[i]);
        SCOPED_TRACE (expectedParameters[(size_t) i].name);
        EXPECT_EQ (hosted->getParameterIndex(), i);
        // The ID is the index written in decimal, so index 7 must have ID "7".
        EXPECT_EQ (hosted->getParameterID(), juce::String (i));
        EXPECT_EQ (hosted->getName (128), juce::String (expectedParameters[(size_t) i].name));
        EXPECT_TRUE (hosted->isAutomatable());
    }

    // The bypass sits directly after the plug-in's parameters, at position numParameters.
    EXPECT_EQ (instance->getBypassParameter(), all[numParameters]);

    // Every parameter after the bypass must be non-automatable.
    for (int i = numParameters + 1; i < all.size(); ++i)
        EXPECT_FALSE (all[i]->isAutomatable()) << all[i]->getName (128);

    // Each ID reaches the plug-in's parameter of the same index: moving one
    // changes its own display text and no other.
    instance->prepareToPlay (sampleRate, blockSize);

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (expectedParameters[(size_t) i].name);

        // The snapshot is retaken on every round, because earlier rounds have left their own
        // parameters moved.
        std::vector<juce::String> before;

        for (int j = 0; j < numParameters; ++j)
            before.push_back (all[j]->getCurrentValueAsText());

        // The parameter moves to the extreme away from its default, so its text is sure to change.
        // A default of 0.3 goes to 1.0, and a default of 0.8 goes to 0.0.
        all[i]->setValue (expectedParameters[(size_t) i].defaultValue < 0.5f ? 1.0f : 0.0f);

        for (int j = 0; j < numParameters; ++j)
        {
            if (j == i)
                EXPECT_NE (all[j]->getCurrentValueAsText(), before[(size_t) j]);
            else
                EXPECT_EQ (all[j]->getCurrentValueAsText(), before[(size_t) j]) << "changed with " << i;
        }
    }

    // Undoes the prepareToPlay above before the instance is destroyed.
    instance->releaseResources();
}

//==============================================================================
TEST (Lv2Bundle, ManifestCarriesTheAbsoluteUri)
{
    const auto manifest = lv2Bundle().getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.isNotEmpty());
    // The URI must appear in angle brackets, as an absolute IRI, not a prefixed or relative name.
    EXPECT_TRUE (manifest.contains ("<" + lv2Uri + ">")) << manifest;
}

TEST (Lv2Bundle, DescribesTwentyDistinctParametersNamedAfterThePlugInsParameters)
{
    const auto dsp = lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    ASSERT_FALSE (dsp.empty());

    // Each parameter is a subject "plug:<symbol>" of type lv2:Parameter.
    const std::regex parameterSubject (R"(plug:([A-Za-z0-9_]+)\s+a\s+lv2:Parameter)");
    // sregex_iterator walks the matches in file order, so symbols follow the declaration order in
    // dsp.ttl.
    std::vector<std::string> symbols;

    for (auto it = std::sregex_iterator (dsp.begin(), dsp.end(), parameterSubject); it != std::sregex_iterator(); ++it)
        symbols.push_back ((*it)[1].str());

    // There must be exactly numParameters subjects. The next line requires them all to differ, and
    // the loop after that requires the file order to match the index order.
    ASSERT_EQ (symbols.size(), (size_t) numParameters);
    EXPECT_EQ (std::set<std::string> (symbols.begin(), symbols.end()).size(), (size_t) numParameters);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (symbols[(size_t) i], expectedParameters[(size_t) i].name);
}

TEST (Lv2Bundle, Lv2lsListsThePlugIn)
{
    // popen runs the probe through the shell, so the shell's own command -v is available. A
    // missing tool makes the command fail and yields no output.
    if (! commandOutput ("command -v lv2ls >/dev/null 2>&1 && echo found"))
        GTEST_SKIP() << "lv2ls (lilv-utils) is not installed";

    // Setting LV2_PATH to the directory that holds the bundle tells lv2ls where to find it. The
    // path is quoted so spaces in it survive the shell.
    const auto output = commandOutput ("LV2_PATH=" + shellQuoted (lv2Bundle().getParentDirectory().getFullPathName()) + " lv2ls");
    ASSERT_TRUE (output.has_value());
    EXPECT_NE (output->find (lv2Uri.toStdString()), std::string::npos) << *output;
}

// The plug-in produces no MIDI; what comes in must not be passed on to the
// wrapper's output port, where a host would route it on.
TEST (Lv2Hosting, IncomingMidiIsNotSentBackOut)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.createJuceInstance (Format::lv2, error);
    ASSERT_NE (instance, nullptr) << error;
    // This test uses its own fixed rate and block size of 48000 Hz and 512 samples.
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    // The buffer is cleared once and reused, so every block processes what the previous one left.
    buffer.clear();

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        // A note, a controller change and a program change go in each block, three kinds of MIDI
        // input.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 100);
        midi.addEvent (juce::MidiMessage::programChange (1, 3), 200);

        // processBlock replaces midi's contents with what the plug-in put out.
        instance->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty()) << midi.getNumEvents() << " events came back in block " << block;
    }

    instance->releaseResources();
}

TEST (Lv2Hosting, ParametersAreTheTwentyUrisAndTheBypass)
{
    PluginLoader loader;
    juce::String error;
    auto instance = loader.createJuceInstance (Format::lv2, error);
    ASSERT_NE (instance, nullptr) << error;

    // The wrapper's "enabled" port becomes the host's bypass; every other
    // parameter is one of the plug-in's, under its own URI.
    const auto& all = instance->getParameters();
    // Exactly one parameter beyond the plug-in's own is allowed, and it must be the bypass.
    ASSERT_EQ (all.size(), numParameters + 1);
    ASSERT_NE (instance->getBypassParameter(), nullptr);

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (expectedParameters[(size_t) i].name);
        // Each index must match exactly one hosted parameter. Zero matches means the parameter is
        // missing, and two means it is listed twice.
        int matches = 0;

        for (auto* parameter : all)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                matches += isParameterOfIndex (Format::lv2, *hosted, i) ? 1 : 0;

        EXPECT_EQ (matches, 1);
    }
}

//==============================================================================
TEST (Vst2Binary, ExportsVstPluginMain)
{
    if (! commandOutput ("command -v nm >/dev/null 2>&1 && echo found"))
        GTEST_SKIP() << "nm (binutils) is not installed";

    // nm -D lists the dynamic symbol table, and --defined-only drops the symbols the binary
    // imports.
    const auto symbols = commandOutput ("nm -D --defined-only " + shellQuoted (vst2Binary().getFullPathName()));
    ASSERT_TRUE (symbols.has_value());
    // An upper-case T marks a global symbol defined in the text section. The name must be followed
    // by a newline, so a longer name beginning with VSTPluginMain does not match.
    EXPECT_TRUE (std::regex_search (*symbols, std::regex (R"(\sT VSTPluginMain\n)"))) << *symbols;
}

TEST (Vst2Hosting, ReportsIdentityAndVersions)
{
    Vst2Host host (vst2Binary().getFullPathName().toStdString());
    ASSERT_TRUE (host.isLoaded()) << host.getError();

    const auto effect = host.getEffectInfo();
    // The ID is the four characters packed big-endian, with the first character in the most
    // significant byte.
    EXPECT_EQ (effect.uniqueID, (std::int32_t) juce::ByteOrder::bigEndianInt ("PeCo"));
    EXPECT_EQ (effect.numParams, numParameters);
    EXPECT_TRUE (effect.canReplacing);
    EXPECT_TRUE (effect.programChunks);
    EXPECT_FALSE (effect.isSynth);
    EXPECT_EQ (host.getPlugCategory(), Vst2Host::effectCategory);

    // The effect version is the build's chunk structure version; the vendor
    // version is JUCE's encoding of 1.1.0 (0x010100).
    EXPECT_EQ (effect.version, 110);
    // 65792 is 0x010100, that is 1 × 65536 + 1 × 256 + 0.
    EXPECT_EQ (host.getVendorVersion(), 65792);
}

TEST (Vst2Hosting, ChunkIsThePlugInsStateDocument)
{
    Vst2Host host (vst2Binary().getFullPathName().toStdString());
    ASSERT_TRUE (host.isLoaded()) << host.getError();

    // A VST 2.4 host keeps the chunk as it is: the processor's state in JUCE's
    // binary XML wrapper ("VC2!", the text's length, the text, a zero byte).
    const auto chunk = host.getChunk();
    // The header takes 4 bytes of magic and 4 of length, and the trailer takes 1 zero byte, 9
    // bytes in all. The text must add at least one more byte.
    ASSERT_GT (chunk.size(), 9u);
    EXPECT_EQ (std::string (chunk.data(), 4), "VC2!");
    // The length field counts only the text, so it equals the chunk size minus the 9 bytes of
    // framing.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (chunk.data() + 4), (juce::uint32) (chunk.size() - 9));
    EXPECT_EQ (chunk.back(), 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.data(), (int) chunk.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZENTOVA_STATE");
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), "Init");
    // There must be one attribute for the preset name plus two per parameter.
    EXPECT_EQ (xml->getNumAttributes(), 1 + 2 * numParameters);
}

TEST (Vst2Hosting, AStateWithValuesOutOfRangeTellsTheHostNoneOfThem)
{
    // The plug-in refused such values, but the host was told them
    // (audioMasterAutomate with NaN, 7, -inf, 1e30) and would record them.
    Vst2Host host (vst2Binary().getFullPathName().toStdString());
    ASSERT_TRUE (host.isLoaded()) << host.getError();
    // This drains whatever was recorded while loading, so the count below sees only what setChunk
    // sends.
    host.takeAutomations();

    // Only four parameters appear, and each one's value is out of range or not finite. Every other
    // parameter is absent from the document.
    const juce::String xml ("<ZENTOVA_STATE PresetName=\"x\" Time=\"nan\" Feedback=\"7\" Dry_Wet=\"-inf\" Out_Level=\"1e30\"/>");
    juce::MemoryOutputStream state;
    // JUCE's MemoryOutputStream writes ints little-endian, so these bytes match the magic and the
    // length layout checked in the chunk test.
    state.writeInt (0x21324356);   // "VC2!"
    // The length is the text's UTF-8 byte count, leaving out the zero byte written after it.
    state.writeInt ((int) xml.getNumBytesAsUTF8());
    state.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    state.writeByte (0);
    const auto* bytes = static_cast<const char*> (state.getData());
    host.setChunk (std::vector<char> (bytes, bytes + state.getDataSize()));

    const auto told = host.takeAutomations();
    // Every parameter except the four named with bad values must be told, including those absent
    // from the document. None of the four may be told.
    EXPECT_EQ (told.size(), (size_t) numParameters - 4) << "every value in range, and only those, is told";

    for (const auto& automation : told)
        EXPECT_TRUE (automation.value >= 0.0f && automation.value <= 1.0f)
            << "the host was told " << automation.value << " for parameter " << automation.index;
}
