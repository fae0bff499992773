// Documents nested far deeper than ours, through every reader of text from outside.
#include "TestHelpers.h"

#include "processor/PresetFile.h"

#include <gtest/gtest.h>

#include <pthread.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    using P = ZentovaAudioProcessor;

    // Builds one element named root with a Feedback attribute, then levels - 1 nested empty <a>
    // elements inside it, so the whole document is levels deep; for example, levels 3 gives <root
    // Feedback="0.75"><a><a></a></a></root>.
    std::string nested (const std::string& root, int levels)
    {
        std::string text = "<" + root + " Feedback=\"0.75\">";
        for (int i = 1; i < levels; ++i)
            text += "<a>";
        for (int i = 1; i < levels; ++i)
            text += "</a>";
        return text + "</" + root + ">";
    }

    juce::MemoryBlock stateChunk (const std::string& xml)
    {
        // Lays the text out as setStateInformation reads it: a constant 32-bit int, the text's
        // byte length, the text itself and a closing zero byte.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    std::vector<float> valuesOf (P& p)
    {
        // Snapshots every normalised value in index order, so a refused document can be shown to
        // have changed nothing.
        std::vector<float> values;
        for (int i = 0; i < P::numParameters; ++i)
            values.push_back (p.getParameter (i));
        return values;
    }

    /** Runs job on a thread with a stack of stackBytes, as some hosts give the
        threads they restore sessions on. */
    void runOnSmallStack (size_t stackBytes, std::function<void()> job)
    {
        pthread_attr_t attributes;
        // ASSERT_EQ returns from this void function at the first failing call, so the job never
        // runs if the stack size cannot be set.
        ASSERT_EQ (pthread_attr_init (&attributes), 0);
        ASSERT_EQ (pthread_attr_setstacksize (&attributes, stackBytes), 0);

        pthread_t thread;
        // Captures nothing, so it converts to the plain function pointer pthread_create takes; the
        // argument is the address of job.
        const auto run = [] (void* argument) -> void*
        {
            (*static_cast<std::function<void()>*> (argument))();
            return nullptr;
        };

        ASSERT_EQ (pthread_create (&thread, &attributes, run, &job), 0);
        // Joining before returning keeps job, and whatever its lambda captured by reference, alive
        // for as long as the thread uses it.
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }
}

TEST (NestedDocuments, EveryReaderRefusesADocumentNestedAHundredThousandLevels)
{
    constexpr int levels = 100000;

    {
        SCOPED_TRACE ("host state");
        corvanteelTest::TemporaryHome home;
        P p;
        // A name other than the default, so the check below shows a refused state leaves the
        // preset name alone as well as the values.
        p.currentPresetName.set ("Kept");
        const auto before = valuesOf (p);
        const auto chunk = stateChunk (nested ("ZENTOVA_STATE", levels));
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (valuesOf (p), before);
        EXPECT_EQ (p.currentPresetName.get(), "Kept");
    }

    {
        SCOPED_TRACE ("preset file");
        corvanteelTest::TemporaryHome home;
        P p;
        const auto file = home.folder().getChildFile ("Deep.tqz");
        const auto text = nested ("ZENTOVA_PRESET", levels);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        const auto before = valuesOf (p);
        EXPECT_FALSE (PresetFile::read (file, p));
        EXPECT_EQ (valuesOf (p), before);
    }

    {
        SCOPED_TRACE ("preferences file");
        corvanteelTest::TemporaryHome home;
        const auto file = home.preferencesFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // One well-formed mapping of TimeCC to 74, then 100,000 VALUE tags that are never closed.
        std::string text = "<PROPERTIES><VALUE name=\"TimeCC\" val=\"74\"/>";
        for (int i = 0; i < levels; ++i)
            text += "<VALUE>";
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        {
            // Every CC still reads -1 (unlearnt), so the 74 in the broken file was not applied.
            P p;
            for (int i = 0; i < P::numParameters; ++i)
                EXPECT_EQ (p.pluginParameters.getUnchecked (i)->midiCC.load(), -1) << i;
            // Learnt here and kept when this instance ends; the next instance reads it back.
            p.pluginParameters.getUnchecked (P::feedbackIndex)->midiCC = 20;
        }

        // Read whole and no preferences document: replaced by one.
        P next;
        EXPECT_EQ (next.pluginParameters.getUnchecked (P::feedbackIndex)->midiCC.load(), 20);
        EXPECT_EQ (next.pluginParameters.getUnchecked (P::timeIndex)->midiCC.load(), -1);
    }
}

TEST (NestedDocuments, AStateNestedBeyondA256KiBStackIsRefusedOnSuchAThread)
{
    // JUCE's parser used up a 256 KiB stack at about 1,030 levels.
    corvanteelTest::TemporaryHome home;
    P p;
    const auto before = valuesOf (p);
    // 1100 levels, just past the depth that exhausted the small stack.
    const auto chunk = stateChunk (nested ("ZENTOVA_STATE", 1100));

    // Capturing by reference is valid here because runOnSmallStack joins the thread before it
    // returns.
    runOnSmallStack (256 * 1024, [&] { p.setStateInformation (chunk.getData(), (int) chunk.getSize()); });

    EXPECT_EQ (valuesOf (p), before);

    // A state of our own still restores on such a thread.
    const auto own = stateChunk ("<ZENTOVA_STATE Feedback=\"0.75\"/>");
    runOnSmallStack (256 * 1024, [&] { p.setStateInformation (own.getData(), (int) own.getSize()); });
    // Feedback 0.75 is stored as given, showing that the depth check refuses only deep documents.
    EXPECT_FLOAT_EQ (p.getParameter (P::feedbackIndex), 0.75f);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
