// Every thread a host uses, at once: the render thread with MIDI and tempo
// changes, a host thread automating and saving state, and the message thread
// opening editors, refreshing and working every button. Run under
// ThreadSanitizer it must report nothing; in any build it must not crash.
#include "TestHelpers.h"

#include "processor/PresetFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Runs one gtest that drives a single processor from three threads for as long as stressSeconds
// allows, then checks that the echo chain's state stayed finite. The render and host threads loop
// until the shared running flag clears. The test's own thread works the editor and the processor's
// commands until endTime, then clears the flag and joins both workers before tearing down.
// Deprecated-declaration warnings are silenced so calls such as setParameter compile cleanly.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")


namespace
{
    using P = ZentovaAudioProcessor;


    // Play head whose tempo changes between blocks; the atomic lets the render thread store bpm
    // while getPosition reads it without a data race.
    struct ChangingTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm.load());
            return info;
        }

        std::atomic<double> bpm { 120.0 };
    };

    double stressSeconds()
    {
        // An environment variable overrides the run length, clamped to 0.5–120 seconds: "300"
        // gives 120, and non-numeric text parses as 0 and becomes 0.5.
        if (const char* text = std::getenv ("CORVANTEEL_STRESS_SECONDS"))
            return juce::jlimit (0.5, 120.0, juce::String (text).getDoubleValue());
        return 2.0;
    }
}

TEST (ThreadStress, RenderHostAndEditorThreadsTogether)
{
    corvanteelTest::TemporaryHome home;
    home.presetFolder().createDirectory();
    // Two preset files give rescanPresets and loadPresetAtIndex something to find alongside the
    // Saved.tqz written later.
    for (const auto* name : { "One.tqz", "Two.tqz" })
        home.presetFolder().getChildFile (name).replaceWithText ("<ZENTOVA_PRESET PresetName=\"x\" Feedback=\"0.3\"/>");

    P processor;
    ChangingTempo tempo;
    processor.setPlayHead (&tempo);
    processor.prepareToPlay (48000.0, 256);

    // Maps the first 20 parameters onto CCs 20 to 24, so four parameters share each CC, for
    // example i = 7 gets CC 22.
    for (int i = 0; i < 20; ++i)
        processor.pluginParameters.getUnchecked (i)->midiCC = 20 + (i % 5);

    std::atomic<bool> running { true };
    // endTime bounds only the message loop; the worker threads stop through running.
    const auto endTime = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;

    std::thread render ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (1);
        int block = 0;

        while (running.load())
        {
            juce::MidiBuffer midi;
            // One controller per block on CC 20 to 25 at a random sample offset 0 to 255, so CC 25
            // matches none of the mappings above.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (6), random.nextInt (128)), random.nextInt (256));
            // Every 16th block also carries a program change to program 0 to 3.
            if (block % 16 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (4)), 10);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Each block runs at a fresh tempo between 40 and 239 bpm.
            tempo.bpm = 40.0 + random.nextInt (200);
            processor.processBlock (buffer, midi);
            ++block;
        }
    });

    std::thread host ([&]
    {
        juce::Random random (2);
        juce::MemoryBlock state;

        while (running.load())
        {
            const int index = random.nextInt (20);
            processor.setParameter (index, random.nextFloat());
            juce::ignoreUnused (processor.getParameterText (random.nextInt (20)));

            // About one loop in 50 round-trips the full state while the other threads keep
            // running.
            if (random.nextInt (50) == 0)
            {
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
            }
        }
    });

    // This thread is JUCE's message thread.
    juce::Random random (3);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int round = 0;

    while (juce::Time::getMillisecondCounterHiRes() < endTime)
    {
        // The editor is built on the first round and rebuilt about one round in 20; the old one is
        // destroyed before the new one is created.
        if (editor == nullptr || random.nextInt (20) == 0)
        {
            editor.reset();
            editor.reset (processor.createEditor());
        }

        // Fires the editor's timer by hand so refresh code runs every round without waiting for a
        // real timer.
        if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
            timer->timerCallback();

        // Cycles through eight actions, one per round.
        switch (round++ % 8)
        {
            case 0:  processor.setMidiLearn (! processor.midiLearnActive.load()); break;
            case 1:  processor.setMidiUnlearn (! processor.midiUnlearnActive.load()); break;
            case 2:  processor.requestClearMidi(); break;
            case 3:  processor.requestPanic(); break;
            case 4:  processor.setParameterNotifyingHost (P::randomizeIndex, 1.0f); break;
            case 5:  PresetFile::write (home.presetFolder().getChildFile ("Saved.tqz"), "Saved", processor);
                     processor.rescanPresets();
                     break;
            case 6:  processor.loadPresetFromFile (home.presetFolder().getChildFile ("One.tqz").getFullPathName());
                     processor.loadPresetAtIndex (random.nextInt (3));
                     break;
            default:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
                processor.pluginParameters[random.nextInt (20)]->learnArmed = true;
                break;
            }
        }

        corvanteelTest::dispatchPendingMessages();
    }

    // Workers stop and join before the editor and play head go away, because the render thread
    // reads the tempo through the play head until it exits.
    running = false;
    render.join();
    host.join();
    editor.reset();
    processor.setPlayHead (nullptr);

    EXPECT_TRUE (std::isfinite (processor.echoChain.feedbackInput));
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::isfinite (processor.echoChain.modDelayOutput[c]));
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
