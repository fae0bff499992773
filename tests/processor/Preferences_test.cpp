#include "tests/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    constexpr int numParameters = ZentovaAudioProcessor::numParameters;

    // The keys as the preferences file names them, in parameter index order.
    const char* const expectedKeys[numParameters] =
    {
        "TimeCC", "SyncCC", "DivisionCC", "FeedbackCC", "Ping_OutCC", "Cutoff_FloorCC",
        "Cutoff_Mod_DepthCC", "Cutoff_Mod_RateCC", "ResonanceCC", "Modulation_RateCC",
        "Rate_ModeCC", "Modulation_AmountCC", "Stereo_SeparationCC", "Stutter_ProportionCC",
        "Stutter_SpeedCC", "Stutter_ReverseCC", "Stutter_MixCC", "Dry_WetCC", "RandomizeCC",
        "Out_LevelCC"
    };

    using Bindings = std::array<int, numParameters>;

    /** Starts a test of this file in a process of its own, with task in the
        environment under variable (see childTask); its process id, or -1. */
    pid_t spawnChildTest (const char* testName, const char* variable, const juce::String& task)
    {
        const std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::string filter = std::string ("--gtest_filter=Preferences.") + testName;
        char* argv[] = { const_cast<char*> (self.c_str()), filter.data(), nullptr };

        ::setenv (variable, task.toRawUTF8(), 1);
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init (&quiet);
        ::posix_spawn_file_actions_addopen (&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = ::posix_spawn (&pid, self.c_str(), &quiet, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy (&quiet);
        ::unsetenv (variable);
        return spawned == 0 ? pid : -1;
    }

    /** The task a test hands the child process it runs, read from the variable
        and split at "|"; empty when the test runs on its own. */
    juce::StringArray childTask (const char* variable)
    {
        const char* task = std::getenv (variable);
        return task != nullptr ? juce::StringArray::fromTokens (juce::String::fromUTF8 (task), "|", "")
                               : juce::StringArray();
    }

    Bindings unbound()
    {
        Bindings bindings;
        bindings.fill (-1);
        return bindings;
    }

    Bindings bindingsOf (const ZentovaAudioProcessor& processor)
    {
        Bindings bindings;
        for (int i = 0; i < numParameters; ++i)
            bindings[(size_t) i] = processor.pluginParameters.getUnchecked (i)->midiCC.load();
        return bindings;
    }

    /** The bindings a new instance starts with (it is destroyed again at once). */
    Bindings bindingsOfNewInstance()
    {
        ZentovaAudioProcessor processor;
        return bindingsOf (processor);
    }

    void writePreferencesFile (const juce::File& file, const juce::String& content)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (content));
    }

    juce::String propertiesDocument (const juce::String& values)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "\n</PROPERTIES>\n";
    }
}

TEST (Preferences, FirstUseCreatesTheFileWithEveryBindingUnbound)
{
    corvanteelTest::TemporaryHome home;
    const auto file = home.preferencesFile();
    ASSERT_FALSE (file.getParentDirectory().exists());

    {
        ZentovaAudioProcessor processor;
        EXPECT_EQ (bindingsOf (processor), unbound());
        EXPECT_FALSE (file.exists()) << "the file is written only when the instance is destroyed";
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    ASSERT_EQ (xml->getNumChildElements(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto* value = xml->getChildElement (i);
        SCOPED_TRACE (expectedKeys[i]);
        EXPECT_TRUE (value->hasTagName ("VALUE"));
        EXPECT_EQ (value->getStringAttribute ("name"), expectedKeys[i]);
        EXPECT_EQ (value->getStringAttribute ("val"), "-1");
    }
}

TEST (Preferences, ANewInstanceReadsItsBindingsFromTheFile)
{
    struct Case
    {
        const char* description;
        const char* content;
        std::vector<std::pair<int, int>> bound; // parameter index, controller; the rest stay -1
    };

    const Case cases[] =
    {
        { "a bound key",                  "<VALUE name=\"TimeCC\" val=\"74\"/>",       { { 0, 74 } } },
        { "keys are case-sensitive",      "<VALUE name=\"timecc\" val=\"74\"/>",       {} },
        { "text without digits reads 0",  "<VALUE name=\"TimeCC\" val=\"abc\"/>",      { { 0, 0 } } },
        { "leading blanks and digits",    "<VALUE name=\"FeedbackCC\" val=\" 20x\"/>", { { 3, 20 } } },
        { "an optional sign",             "<VALUE name=\"TimeCC\" val=\"+74\"/><VALUE name=\"SyncCC\" val=\"-1\"/>", { { 0, 74 } } },
        { "an entry without a name",      "<VALUE val=\"5\"/><VALUE name=\"Out_LevelCC\" val=\"7\"/>", { { 19, 7 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        corvanteelTest::TemporaryHome home;
        writePreferencesFile (home.preferencesFile(), propertiesDocument (c.content));

        auto expected = unbound();
        for (const auto& [index, controller] : c.bound)
            expected[(size_t) index] = controller;

        EXPECT_EQ (bindingsOfNewInstance(), expected);
    }
}

TEST (Preferences, AnUnreadableFileLeavesEveryBindingUnbound)
{
    const char* const contents[] =
    {
        "<PROPERTIES><VALUE name=\"TimeCC\" val=\"74\"/>",                  // cut short
        "<SETTINGS><VALUE name=\"TimeCC\" val=\"74\"/></SETTINGS>",         // another root
        "TimeCC=74",                                                        // not XML at all
    };

    for (const auto* content : contents)
    {
        SCOPED_TRACE (content);
        corvanteelTest::TemporaryHome home;
        writePreferencesFile (home.preferencesFile(), content);
        EXPECT_EQ (bindingsOfNewInstance(), unbound());
    }
}

TEST (Preferences, AnUnchangedSetLeavesTheFileUntouched)
{
    corvanteelTest::TemporaryHome home;
    const auto file = home.preferencesFile();

    juce::String values;
    for (int i = 0; i < numParameters; ++i)
        values << "<VALUE name=\"" << expectedKeys[i] << "\" val=\"" << (i == 3 ? "20" : "-1") << "\"/>";

    // Hand-written, so that a rewrite by JUCE would change the bytes, and dated
    // in the past, so that any write would change the modification time.
    writePreferencesFile (file, propertiesDocument (values));
    const juce::Time past (2001, 0, 1, 12, 0);
    ASSERT_TRUE (file.setLastModificationTime (past));

    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    auto expected = unbound();
    expected[3] = 20;
    EXPECT_EQ (bindingsOfNewInstance(), expected);

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (file.getLastModificationTime(), past);
}

TEST (Preferences, BindingsLearntInOneInstanceReachTheNext)
{
    corvanteelTest::TemporaryHome home;

    {
        ZentovaAudioProcessor processor;
        processor.pluginParameters[ZentovaAudioProcessor::feedbackIndex]->midiCC = 20;
    }

    auto expected = unbound();
    expected[ZentovaAudioProcessor::feedbackIndex] = 20;
    EXPECT_EQ (bindingsOfNewInstance(), expected);
}

//==============================================================================
namespace
{
    using P = ZentovaAudioProcessor;

    void bind (P& processor, int index, int controller)
    {
        processor.pluginParameters.getUnchecked (index)->midiCC.store (controller);
    }

    void clearAllBindings (P& processor)
    {
        processor.clearMidiRequested.store (true);
        corvanteelTest::processSilence (processor, 8, 8);
        ASSERT_FALSE (processor.clearMidiRequested.load());
    }
}

TEST (Preferences, InstancesOpenAtOnceKeepEachOthersLearntBindings)
{
    // Each instance used to write its whole set when destroyed: the last one won.
    corvanteelTest::TemporaryHome home;

    for (bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "A closes first" : "B closes first");
        home.preferencesFile().deleteFile();

        auto a = std::make_unique<P>();
        auto b = std::make_unique<P>();
        bind (*a, P::feedbackIndex, 20);
        bind (*b, P::resonanceIndex, 21);

        if (firstClosesFirst) { a.reset(); b.reset(); }
        else                  { b.reset(); a.reset(); }

        auto expected = unbound();
        expected[P::feedbackIndex] = 20;
        expected[P::resonanceIndex] = 21;
        EXPECT_EQ (bindingsOfNewInstance(), expected);
    }
}

TEST (Preferences, EachInstanceWritesOnlyWhatItChangedItself)
{
    corvanteelTest::TemporaryHome home;

    {
        P first;
        bind (first, P::feedbackIndex, 20);
        bind (first, P::timeIndex, 74);
    }

    // B starts with Feedback on 20 and Time on 74, and CLEARs; A, opened after,
    // learns Resonance on 21 and moves Time to 75, unlearns Feedback and learns it
    // again on 20; A closes before B.
    auto b = std::make_unique<P>();
    clearAllBindings (*b);

    auto a = std::make_unique<P>();
    bind (*a, P::resonanceIndex, 21);
    bind (*a, P::timeIndex, 75);
    bind (*a, P::feedbackIndex, -1);
    bind (*a, P::feedbackIndex, 20);
    a.reset();
    b.reset();

    // B's CLEAR removed what B had (Feedback; Time on 74), and kept what A learnt
    // afterwards (Resonance, and Time on 75).
    auto expected = unbound();
    expected[P::resonanceIndex] = 21;
    expected[P::timeIndex] = 75;
    EXPECT_EQ (bindingsOfNewInstance(), expected);
}

// Run by the test below, in processes of its own; skipped when run otherwise.
TEST (Preferences, ChildProcessLearnsAndWritesWhenTold)
{
    // "<home>|<parameter index>|<controller>"
    const auto parts = childTask ("CORVANTEEL_PREFERENCES_CHILD");
    if (parts.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesWritingAtOnceKeepBoth";

    ASSERT_EQ (parts.size(), 3);
    const juce::File shared (parts[0]);

    const std::string previousHome = std::getenv ("HOME");
    ::setenv ("HOME", parts[0].toRawUTF8(), 1);
    {
        P processor;
        const int index = parts[1].getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (index, (int) P::numParameters));
        processor.pluginParameters.getUnchecked (index)->midiCC = parts[2].getIntValue();

        // Ready; then all write at the same moment.
        shared.getChildFile ("ready-" + parts[1]).create();
        while (! shared.getChildFile ("go").exists())
            juce::Thread::sleep (1);
    }
    ::setenv ("HOME", previousHome.c_str(), 1);
}

TEST (Preferences, TwoProcessesWritingAtOnceKeepBoth)
{
    corvanteelTest::TemporaryHome home;
    const auto shared = home.folder();

    constexpr int numProcesses = 8;
    const int first = P::timeIndex;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        home.preferencesFile().deleteFile();
        shared.getChildFile ("go").deleteFile();

        std::vector<pid_t> children;
        for (int i = 0; i < numProcesses; ++i)
        {
            const auto task = shared.getFullPathName() + "|" + juce::String (first + i) + "|" + juce::String (30 + i + round);
            const pid_t pid = spawnChildTest ("ChildProcessLearnsAndWritesWhenTold", "CORVANTEEL_PREFERENCES_CHILD", task);
            ASSERT_GT (pid, 0);
            children.push_back (pid);
        }

        for (int i = 0; i < numProcesses; ++i)
            while (! shared.getChildFile ("ready-" + juce::String (first + i)).exists())
                juce::Thread::sleep (1);

        shared.getChildFile ("go").create();

        for (auto pid : children)
        {
            int status = 0;
            ASSERT_EQ (::waitpid (pid, &status, 0), pid);
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        }
        for (int i = 0; i < numProcesses; ++i)
            shared.getChildFile ("ready-" + juce::String (first + i)).deleteFile();

        auto expected = unbound();
        for (int i = 0; i < numProcesses; ++i)
            expected[(size_t) (first + i)] = 30 + i + round;
        EXPECT_EQ (bindingsOfNewInstance(), expected);
    }
}

//==============================================================================
namespace
{
    /** Runs a test of this file in a process of its own and waits for it: true
        when it passed. */
    bool runChildTest (const char* testName, const char* variable, const juce::String& task)
    {
        const pid_t pid = spawnChildTest (testName, variable, task);
        int status = 0;
        return pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /** Opens descriptors until none is left, and closes them again when it goes. */
    struct NoDescriptorsLeft
    {
        NoDescriptorsLeft()
        {
            ::getrlimit (RLIMIT_NOFILE, &previous);
            rlimit low = previous;
            low.rlim_cur = std::min<rlim_t> (previous.rlim_cur, 256);
            ::setrlimit (RLIMIT_NOFILE, &low);

            for (int descriptor; (descriptor = ::open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                taken.push_back (descriptor);
        }

        ~NoDescriptorsLeft()   { release(); }

        void release()
        {
            for (auto descriptor : taken)
                ::close (descriptor);
            taken.clear();
            ::setrlimit (RLIMIT_NOFILE, &previous);
        }

        rlimit previous {};
        std::vector<int> taken;
    };

    Bindings bindingsInFile (const juce::File& file)
    {
        auto bindings = unbound();
        juce::PropertiesFile properties (file, ZentovaAudioProcessor::preferencesOptions());

        for (int i = 0; i < numParameters; ++i)
            bindings[(size_t) i] = properties.getIntValue (expectedKeys[i], -1);

        return bindings;
    }

    /** A file with Feedback on 20 and Resonance on 21, as an instance writes it. */
    Bindings writeTwoBindings()
    {
        {
            P processor;
            bind (processor, P::feedbackIndex, 20);
            bind (processor, P::resonanceIndex, 21);
        }

        auto expected = unbound();
        expected[P::feedbackIndex] = 20;
        expected[P::resonanceIndex] = 21;
        return expected;
    }
}

// Run by the test below, in a process of its own; skipped when run otherwise.
TEST (Preferences, ChildProcessStartsWithoutDescriptors)
{
    // "<home>|<how the instance ends>"
    const auto parts = childTask ("CORVANTEEL_PREFERENCES_NO_DESCRIPTORS");
    if (parts.isEmpty())
        GTEST_SKIP() << "run by AFileThatCouldNotBeReadIsKept";

    ASSERT_EQ (parts.size(), 2);
    ::setenv ("HOME", parts[0].toRawUTF8(), 1);

    auto exhausted = std::make_unique<NoDescriptorsLeft>();
    ASSERT_FALSE (exhausted->taken.empty());
    auto processor = std::make_unique<P>();
    EXPECT_EQ (bindingsOf (*processor), unbound()) << "nothing could be read";

    if (parts[1] == "learns Time on 74 and closes with descriptors")
    {
        exhausted.reset();
        bind (*processor, P::timeIndex, 74);
    }

    processor.reset();
}

TEST (Preferences, AFileThatCouldNotBeReadIsKept)
{
    // An instance that starts while the host has no descriptor left cannot read
    // the file. It used to take it for damaged and delete it: every binding lost.
    const char* const endings[] =
    {
        "closes without descriptors",
        "closes with descriptors",
        "learns Time on 74 and closes with descriptors",
    };

   #if defined (__SANITIZE_ADDRESS__)
    // The sanitizer build checks every object's type by probing memory through a
    // pipe of its own, which a child with no free descriptor cannot open: it takes
    // every object for invalid and stops. The Release suite runs this test.
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
   #endif

    for (const auto* ending : endings)
    {
        SCOPED_TRACE (ending);
        corvanteelTest::TemporaryHome home;
        auto expected = writeTwoBindings();

        EXPECT_TRUE (runChildTest ("ChildProcessStartsWithoutDescriptors", "CORVANTEEL_PREFERENCES_NO_DESCRIPTORS",
                                   home.folder().getFullPathName() + "|" + ending));

        // Only what that instance changed itself reached the file.
        if (juce::String (ending).startsWith ("learns"))
            expected[P::timeIndex] = 74;

        EXPECT_EQ (bindingsOfNewInstance(), expected);
    }
}

//==============================================================================
namespace
{
    juce::File lockFileOf (const corvanteelTest::TemporaryHome& home)
    {
        return home.preferencesFile().getSiblingFile ("Corvanteel.prefs.lock");
    }

    /** The lock as another copy of the plug-in in this process takes it: a
        descriptor of its own, locked with flock. */
    struct LockHeldElsewhere
    {
        explicit LockHeldElsewhere (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            held = descriptor >= 0 && ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
        }

        ~LockHeldElsewhere()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        int descriptor = -1;
        bool held = false;
    };

    /** A child process that holds the lock until it is told to let go. */
    struct LockHeldInAnotherProcess
    {
        explicit LockHeldInAnotherProcess (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            const std::string path = file.getFullPathName().toStdString();
            int locked[2], release[2];

            if (::pipe (locked) != 0 || ::pipe (release) != 0)
                return;

            child = ::fork();

            if (child == 0)
            {
                ::close (locked[0]);
                ::close (release[1]);   // so that the parent's close ends the read below
                const int descriptor = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
                const char ok = descriptor >= 0 && ::flock (descriptor, LOCK_EX) == 0 ? 1 : 0;
                [[maybe_unused]] auto written = ::write (locked[1], &ok, 1);
                char any;
                [[maybe_unused]] auto got = ::read (release[0], &any, 1);
                ::_exit (0);
            }

            ::close (locked[1]);
            ::close (release[0]);
            releasePipe = release[1];
            char ok = 0;
            held = ::read (locked[0], &ok, 1) == 1 && ok == 1;
            ::close (locked[0]);
        }

        void letGo()
        {
            if (child <= 0)
                return;

            ::close (releasePipe);
            ::waitpid (child, nullptr, 0);
            child = 0;
        }

        ~LockHeldInAnotherProcess()   { letGo(); }

        pid_t child = -1;
        int releasePipe = -1;
        bool held = false;
    };

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }
}

TEST (Preferences, AnInstanceLeavesTheFileAloneWhileTheLockIsHeldElsewhere)
{
    // The lock is the user's own, beside the file, and keeps out other copies of
    // the plug-in in this process as well as other processes. One that cannot be
    // taken is not held: the file keeps what it holds.
    for (bool otherProcess : { false, true })
    {
        SCOPED_TRACE (otherProcess ? "another process" : "another copy in this process");
        corvanteelTest::TemporaryHome home;
        const auto expected = writeTwoBindings();
        const auto before = contentOf (home.preferencesFile());

        auto processor = std::make_unique<P>();
        bind (*processor, P::feedbackIndex, 5);

        if (otherProcess)
        {
            LockHeldInAnotherProcess lock (lockFileOf (home));
            ASSERT_TRUE (lock.held);
            processor.reset();
        }
        else
        {
            LockHeldElsewhere lock (lockFileOf (home));
            ASSERT_TRUE (lock.held);
            processor.reset();
        }

        EXPECT_EQ (contentOf (home.preferencesFile()), before);
        EXPECT_EQ (bindingsInFile (home.preferencesFile()), expected);

        // Once it is free again, instances write as before.
        {
            P next;
            bind (next, P::feedbackIndex, 5);
        }
        EXPECT_EQ (bindingsInFile (home.preferencesFile())[P::feedbackIndex], 5);
    }
}

TEST (Preferences, ALockFileThatCannotBeOpenedIsNotTakenForHeld)
{
    // JUCE's lock took a lock file it could not open (one another user left) for a
    // lock held, and wrote without one.
    corvanteelTest::TemporaryHome home;
    const auto expected = writeTwoBindings();
    ASSERT_TRUE (lockFileOf (home).deleteFile());
    ASSERT_TRUE (lockFileOf (home).createDirectory());   // nothing flock could lock

    {
        P processor;
        bind (processor, P::feedbackIndex, 5);
    }

    EXPECT_EQ (bindingsInFile (home.preferencesFile()), expected);
}
