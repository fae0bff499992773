#include "CrashLog.h"

#include "lib/velmo_juce_homeFolders.h"
#include "processor/CrashLogClock.h"
#include "processor/PlatformInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The report is written inside a fatal-signal handler, where the crash may have
// left any lock held: the allocator's, stdio's, the time zone's. So whatever
// needs allocation or a lock is prepared at installation, and the handler makes
// plain system calls (open, write, rename and the like) on that prepared text
// and buffers on its own stack. Only naming the stack's functions
// (backtrace_symbols_fd) may wait, on the dynamic loader's lock: the watchdog
// below ends the process whatever happens there.
namespace
{
    const char* const welcomeText = "Pendrawquiller Corvanteel";
    const char* const lineBreak = "\r\n"; // juce::newLine, on every platform

    // The log is trimmed to its last 128 KiB whenever a report begins.
    constexpr off_t logSizeLimit = 131072;
    constexpr int maxFrames = 128;

    // The offsets of the time zone are read for four years from the start of
    // the current 365-day period, so they are the same for every installation
    // within it and reach at least three years past the last one.
    constexpr std::time_t clockPeriod = 365 * 86400;
    constexpr int clockDays = 4 * 365;

    /** Everything a report says apart from its stack, and where it goes. */
    struct ReportTexts
    {
        explicit ReportTexts (CrashLogClock c) : clock (std::move (c)) {}

        std::string logFile;
        std::vector<std::string> logFolders; // the log's folder and those above it, outermost first
        std::string temporaryFileStem;       // beside the log; eight hex digits and the extension follow
        std::string logFileExtension;
        std::string bannerStart;             // up to the time: line break, asterisks, welcome text, "Log started: "
        CrashLogClock clock;
        std::vector<std::string> closingLines; // product, host, system, processors, memory

        bool operator== (const ReportTexts& other) const
        {
            return logFile == other.logFile && logFolders == other.logFolders
                && temporaryFileStem == other.temporaryFileStem && logFileExtension == other.logFileExtension
                && bannerStart == other.bannerStart && clock == other.clock && closingLines == other.closingLines;
        }
    };

    ReportTexts describeThisProcess (const juce::String& productVersion)
    {
        const auto now = std::time (nullptr);
        ReportTexts texts (CrashLogClock (now - now % clockPeriod, clockDays));

        // Under the home folder on every platform, where macOS keeps user logs.
        const auto logFile = velmoLib::userLibraryFile ("Logs/Pendrawquiller/CorvanteelLog.txt");

        texts.logFile = logFile.getFullPathName().toStdString();
        texts.temporaryFileStem = logFile.getSiblingFile (logFile.getFileNameWithoutExtension() + "_temp").getFullPathName().toStdString();
        texts.logFileExtension = logFile.getFileExtension().toStdString();
        texts.bannerStart = (juce::String (lineBreak) + juce::String::repeatedString ("*", 58) + lineBreak
                                 + welcomeText + lineBreak + "Log started: ").toStdString();

        for (auto folder = logFile.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
            texts.logFolders.insert (texts.logFolders.begin(), folder.getFullPathName().toStdString());

        const juce::String host (juce::PluginHostType().getHostDescription());

        for (const auto& line : { "Corvanteel " + productVersion,
                                  host.isNotEmpty() ? host : juce::String ("Unknown"),
                                  PlatformInfo::operatingSystemDescription(),
                                  "CPU : " + juce::String (PlatformInfo::activeProcessorCount())
                                      + " x " + juce::String (PlatformInfo::processorFrequencyHz() / 1000000) + " MHz",
                                  "Memory : " + juce::String (PlatformInfo::memorySizeBytes() / 1048576) + " MB" })
            texts.closingLines.push_back (line.toStdString());

        return texts;
    }

    // One handler serves the whole process, so its texts are process-wide too.
    // An installation fills the slot that is not published and then publishes
    // it, so a crash on another thread always reads one complete set.
    std::optional<ReportTexts> preparedTexts[2];
    std::atomic<int> publishedSlot { -1 };
    std::mutex installMutex;

    /** Called with installMutex held. */
    void prepareReportTexts (const juce::String& productVersion)
    {
        auto texts = describeThisProcess (productVersion);
        const auto current = publishedSlot.load();

        if (current >= 0 && *preparedTexts[current] == texts)
            return;

        const auto next = current == 0 ? 1 : 0;
        preparedTexts[next] = std::move (texts);
        publishedSlot.store (next);
    }

    void loadStackUnwinder()
    {
        // glibc loads its unwinder on the first backtrace, allocating as it goes;
        // better here than inside a crash.
        void* frame[1];
        ::backtrace (frame, 1);
    }

    //==============================================================================
    bool writeAll (int file, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (file, data, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    bool isFolder (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    /** One message of the log, as juce::FileLogger appends it: the file opened
        for appending, the text and a line break written, the file closed. */
    class LogMessage
    {
    public:
        explicit LogMessage (const std::string& logFile)
            : file (::open (logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644))
        {
        }

        ~LogMessage()
        {
            add (lineBreak);
            flush();

            if (file >= 0)
                ::close (file);
        }

        void add (const char* text, size_t length)
        {
            for (size_t i = 0; i < length; ++i)
            {
                if (used == sizeof (pending))
                    flush();

                pending[used++] = text[i];
            }
        }

        void add (const char* text)          { add (text, std::strlen (text)); }
        void add (const std::string& text)   { add (text.data(), text.size()); }

    private:
        void flush()
        {
            if (file >= 0)
                writeAll (file, pending, used);

            used = 0;
        }

        const int file;
        char pending[512];
        size_t used = 0;

        JUCE_DECLARE_NON_COPYABLE (LogMessage)
    };

    //==============================================================================
    /** Copies in from its first CR or LF byte to its end into out; false when a
        zero byte or the end comes first, or reading or writing fails. */
    bool copyFromFirstLineBreak (int in, int out)
    {
        char buffer[1024];
        bool found = false;

        for (;;)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return found && got == 0;

            size_t start = 0;

            if (! found)
            {
                for (; start < (size_t) got && buffer[start] != '\r' && buffer[start] != '\n'; ++start)
                    if (buffer[start] == 0)
                        return false;

                found = start < (size_t) got;
            }

            if (found && ! writeAll (out, buffer + start, (size_t) got - start))
                return false;
        }
    }

    /** A new empty file beside the log, its path written into path. */
    int createTemporaryFile (const ReportTexts& texts, char (&path)[PATH_MAX])
    {
        const auto stemLength = texts.temporaryFileStem.size();
        const auto extensionLength = texts.logFileExtension.size();

        if (stemLength + 8 + extensionLength >= sizeof (path))
            return -1;

        std::memcpy (path, texts.temporaryFileStem.data(), stemLength);
        std::memcpy (path + stemLength + 8, texts.logFileExtension.data(), extensionLength);
        path[stemLength + 8 + extensionLength] = 0;

        auto number = (unsigned int) ::getpid() * 2654435761u + (unsigned int) std::time (nullptr);

        for (int attempt = 0; attempt < 16; ++attempt, ++number)
        {
            for (int digit = 0; digit < 8; ++digit)
                path[stemLength + (size_t) digit] = "0123456789abcdef"[(number >> (28 - 4 * digit)) & 15];

            const auto file = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (file >= 0 || errno != EEXIST)
                return file;
        }

        return -1;
    }

    /** What juce::FileLogger does to a log larger than the limit when it opens
        it: from the first line break in its last 131072 bytes, the log is copied
        into a temporary file beside it, which then replaces it (five attempts,
        100 ms apart). Anything that fails leaves the log as it was. */
    void trimLog (const ReportTexts& texts)
    {
        struct stat info {};

        if (::stat (texts.logFile.c_str(), &info) != 0 || info.st_size <= logSizeLimit)
            return;

        const auto log = ::open (texts.logFile.c_str(), O_RDONLY | O_CLOEXEC);

        if (log < 0)
            return;

        char temporaryPath[PATH_MAX];
        const auto tail = createTemporaryFile (texts, temporaryPath);
        bool copied = false;

        if (tail >= 0)
        {
            copied = ::lseek (log, info.st_size - logSizeLimit, SEEK_SET) >= 0 && copyFromFirstLineBreak (log, tail);
            ::close (tail);
        }

        ::close (log);

        if (tail < 0)
            return;

        for (int attempt = 0; copied && attempt < 5; ++attempt)
        {
            if (attempt > 0)
                ::poll (nullptr, 0, 100); // poll, unlike nanosleep, is async-signal-safe

            if (::rename (temporaryPath, texts.logFile.c_str()) == 0)
                return;
        }

        ::unlink (temporaryPath);
    }

    /** Creates the log empty, and any missing folder above it, when it does not exist. */
    void createLogIfMissing (const ReportTexts& texts)
    {
        struct stat info {};

        if (::stat (texts.logFile.c_str(), &info) == 0)
            return;

        auto existing = texts.logFolders.size();

        while (existing > 0 && ! isFolder (texts.logFolders[existing - 1]))
            --existing;

        for (auto i = existing; i < texts.logFolders.size(); ++i)
            ::mkdir (texts.logFolders[i].c_str(), 0777);

        const auto file = ::open (texts.logFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);

        if (file >= 0)
            ::close (file);
    }

    /** The text of each frame of this thread's stack, innermost first, each on
        its own line. backtrace_symbols_fd gives backtrace_symbols' text without
        allocating, but ends it in a bare LF, so it writes into a pipe and each
        frame is copied on from there with a CR LF. */
    void addStack (LogMessage& message)
    {
        void* frames[maxFrames];
        const auto numFrames = ::backtrace (frames, maxFrames);

        int pipeEnds[2];

        if (::pipe (pipeEnds) != 0)
            return;

        // Neither end blocks: a frame longer than the pipe holds is cut short.
        for (const auto end : pipeEnds)
        {
            ::fcntl (end, F_SETFD, FD_CLOEXEC);
            ::fcntl (end, F_SETFL, ::fcntl (end, F_GETFL) | O_NONBLOCK);
        }

        for (int i = 0; i < numFrames; ++i)
        {
            ::backtrace_symbols_fd (frames + i, 1, pipeEnds[1]);

            char text[256];

            for (;;)
            {
                const auto got = ::read (pipeEnds[0], text, sizeof (text));

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                for (ssize_t c = 0; c < got; ++c)
                    if (text[c] != '\n')
                        message.add (text + c, 1);
            }

            message.add (lineBreak);
        }

        ::close (pipeEnds[0]);
        ::close (pipeEnds[1]);
    }

    //==============================================================================
    // The fatal signals, in the order the handler is installed for them.
    constexpr int fatalSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    constexpr int numFatalSignals = (int) (sizeof (fatalSignals) / sizeof (fatalSignals[0]));

    // What each signal had before this copy's handler took it (see below for
    // copies): the host's own crash handling, which receives the signal once the
    // report is written and is put back when the last instance goes. held says
    // for which signals this copy serves. Written under installMutex before the
    // handler is in place for that signal, and never while it is, so a crash
    // always reads a whole one.
    struct sigaction previousActions[numFatalSignals];
    bool held[numFatalSignals] {};
    int installations = 0; // instances of this copy alive; under installMutex

    void handleFatalSignal (int signalNumber, siginfo_t* info, void* context);

    bool isThisHandler (const struct sigaction& action)
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handleFatalSignal;
    }

    bool isSameAction (const struct sigaction& a, const struct sigaction& b)
    {
        return a.sa_flags == b.sa_flags && a.sa_sigaction == b.sa_sigaction;
    }

    /** For every fatal signal this copy serves whose handler is still this one,
        the action that was in place before it; one that someone installed since
        stays. */
    void restorePreviousActions()
    {
        for (int i = 0; i < numFatalSignals; ++i)
        {
            struct sigaction current {};

            if (held[i] && ::sigaction (fatalSignals[i], nullptr, &current) == 0 && isThisHandler (current))
                ::sigaction (fatalSignals[i], &previousActions[i], nullptr);
        }
    }

    /** Called with installMutex held. */
    void installHandlerFor (int index, const struct sigaction& previous)
    {
        // SA_ONSTACK: after a stack overflow the handler can only run on an
        // alternate stack, which hosts that handle overflow set up. Without
        // SA_RESTART, as JUCE sets it: system calls the signal interrupts are
        // not restarted.
        struct sigaction action {};
        action.sa_sigaction = handleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);

        previousActions[index] = previous;
        held[index] = true;
        ::sigaction (fatalSignals[index], &action, nullptr);
    }

    //==============================================================================
    // A host may load the library more than once (its VST3 and VST 2.4 builds, or
    // two files of one build), each copy with statics and a handler of its own.
    // One copy's handler serves each signal, and what a copy keeps as the action
    // before its own is never another copy's handler: a copy that finds one in
    // place leaves it and stands by. A copy whose last instance goes puts the
    // host's actions back and offers them to the other copies loaded; the first
    // that still has instances installs its handler over them again. So one crash
    // writes one report and then reaches the host's handler, and no handler is
    // left or put back that points into a library that has gone, in whatever
    // order the copies close.
    //
    // Copies know each other by the exported function corvanteelCrashHandlerCopy,
    // looked up in one loaded object alone: dladdr names the object a handler lies
    // in, dl_iterate_phdr lists the objects to offer signals to, and a handle
    // taken with RTLD_NOLOAD keeps the other copy loaded while it is called.
    // Neither happens inside the signal handler.
    void offerToOtherCopies (const struct sigaction (&given)[numFatalSignals], const bool (&offered)[numFatalSignals], bool mayWait);

    bool takeOverSignals (const struct sigaction* actions, const bool* offered, bool mayWait);
}

extern "C"
{
    /** What one copy of the library offers the others. */
    struct CorvanteelCrashHandlerCopy
    {
        unsigned int layout; // crashHandlerCopyLayout: this struct, these six signals in this order
        void (*handler) (int, siginfo_t*, void*);

        /** For every signal i offered whose action is still actions[i], this
            copy's handler is installed over it; false when the copy has no
            instance. mayWait false: false as well when the copy is busy. */
        bool (*takeOver) (const struct sigaction* actions, const bool* offered, bool mayWait);
    };

    __attribute__ ((visibility ("default"))) const CorvanteelCrashHandlerCopy* corvanteelCrashHandlerCopy();
}

namespace
{
    constexpr unsigned int crashHandlerCopyLayout = 0x43560001;

    const CorvanteelCrashHandlerCopy thisCopy { crashHandlerCopyLayout, handleFatalSignal, takeOverSignals };

    /** Another copy of the library in the loaded object named file (none when it
        is no copy, or this one), kept loaded while this object lives. */
    class OtherCopy
    {
    public:
        explicit OtherCopy (const char* file)
            : handle (::dlopen (file, RTLD_LAZY | RTLD_NOLOAD))
        {
            if (handle == nullptr)
                return;

            const auto lookUp = reinterpret_cast<decltype (&corvanteelCrashHandlerCopy)> (::dlsym (handle, "corvanteelCrashHandlerCopy"));
            Dl_info where {};

            // dlsym also searches the object's dependencies: the function must lie in the object itself.
            if (lookUp == nullptr || lookUp == corvanteelCrashHandlerCopy
                 || ::dladdr (reinterpret_cast<void*> (lookUp), &where) == 0 || std::strcmp (where.dli_fname, file) != 0)
                return;

            if (const auto* other = lookUp(); other != nullptr && other->layout == crashHandlerCopyLayout)
                copy = other;
        }

        ~OtherCopy()
        {
            if (handle != nullptr)
                ::dlclose (handle);
        }

        void* const handle;
        const CorvanteelCrashHandlerCopy* copy = nullptr;

        JUCE_DECLARE_NON_COPYABLE (OtherCopy)
    };

    bool isOtherCopysHandler (const struct sigaction& action)
    {
        if ((action.sa_flags & SA_SIGINFO) == 0 || action.sa_sigaction == nullptr || isThisHandler (action))
            return false;

        Dl_info where {};

        if (::dladdr (reinterpret_cast<void*> (action.sa_sigaction), &where) == 0 || where.dli_fname == nullptr)
            return false;

        const OtherCopy other (where.dli_fname);
        return other.copy != nullptr && other.copy->handler == action.sa_sigaction;
    }

    /** Called with installMutex held, at this copy's first instance: the handler
        for every signal that no copy serves. */
    void serveFreeSignals()
    {
        for (int i = 0; i < numFatalSignals; ++i)
        {
            struct sigaction current {};
            ::sigaction (fatalSignals[i], nullptr, &current);

            if (isOtherCopysHandler (current))
                continue;

            // Never this handler itself, which would hand the signal back to itself.
            if (isThisHandler (current))
            {
                current = {};
                current.sa_handler = SIG_DFL;
                sigemptyset (&current.sa_mask);
            }

            installHandlerFor (i, current);
        }
    }

    /** Called with installMutex held, at this copy's last instance: the earlier
        actions back where this handler still is, each given back noted, and
        nothing held any more. */
    void giveBackHeldSignals (struct sigaction (&given)[numFatalSignals], bool (&offered)[numFatalSignals])
    {
        for (int i = 0; i < numFatalSignals; ++i)
        {
            struct sigaction current {};

            if (held[i] && ::sigaction (fatalSignals[i], nullptr, &current) == 0 && isThisHandler (current))
            {
                ::sigaction (fatalSignals[i], &previousActions[i], nullptr);
                given[i] = previousActions[i];
                offered[i] = true;
            }

            held[i] = false;
        }
    }

    bool takeOverSignals (const struct sigaction* actions, const bool* offered, bool mayWait)
    {
        std::unique_lock<std::mutex> lock (installMutex, std::defer_lock);

        if (mayWait)
            lock.lock();
        else if (! lock.try_lock())
            return false;

        if (installations == 0)
            return false;

        for (int i = 0; i < numFatalSignals; ++i)
        {
            struct sigaction current {};

            if (offered[i] && ! held[i] && ::sigaction (fatalSignals[i], nullptr, &current) == 0
                 && isSameAction (current, actions[i]))
                installHandlerFor (i, actions[i]);
        }

        return true;
    }

    void offerToOtherCopies (const struct sigaction (&given)[numFatalSignals], const bool (&offered)[numFatalSignals], bool mayWait)
    {
        if (std::find (std::begin (offered), std::end (offered), true) == std::end (offered))
            return;

        std::vector<std::string> objects;

        ::dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* names)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                static_cast<std::vector<std::string>*> (names)->push_back (info->dlpi_name);

            return 0;
        }, &objects);

        for (const auto& name : objects)
        {
            const OtherCopy other (name.c_str());

            if (other.copy != nullptr && other.copy->takeOver (given, offered, mayWait))
                return;
        }
    }

    //==============================================================================
    // A watchdog ends the process even if the handler blocks: symbolising the
    // stack takes the dynamic loader's lock, a crash can leave any lock held, and
    // the host's handler that the signal is handed on to may return or never end.
    // It is a POSIX timer, created at installation, whose expiry sends SIGKILL to
    // the process; the handler arms it with timer_settime, which is
    // async-signal-safe. SIGKILL cannot be blocked, caught or taken with sigwait,
    // so no thread of the host can swallow it, as one that takes SIGALRM with
    // sigwait would swallow alarm(). 1 s, with margin under the 2 s in which the
    // process must be gone.
    constexpr unsigned int watchdogSeconds = 1;

    timer_t watchdogTimer {};
    std::atomic<pid_t> watchdogProcess { 0 }; // the process that owns the timer, 0 while there is none

    static_assert (std::atomic<pid_t>::is_always_lock_free, "the signal handler reads it");

    void createWatchdog()
    {
        sigevent expiry {};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGKILL;

        if (::timer_create (CLOCK_MONOTONIC, &expiry, &watchdogTimer) == 0)
            watchdogProcess.store (::getpid());
    }

    void deleteWatchdog()
    {
        const auto owner = watchdogProcess.exchange (0);

        // A child of a fork did not inherit the timer: its id is not its own.
        if (owner == ::getpid())
            ::timer_delete (watchdogTimer);
    }

    void killThisProcess (int)
    {
        ::kill (::getpid(), SIGKILL);
    }

    /** Without a timer of this process (a child of a fork after installation, or
        timer_create refused): alarm(), whose SIGALRM handler sends SIGKILL. The
        crashing thread unblocks SIGALRM, so some thread can take it, even one
        asleep on a lock. */
    void startAlarmWatchdog()
    {
        struct sigaction onAlarm {};
        onAlarm.sa_handler = killThisProcess;
        sigemptyset (&onAlarm.sa_mask);
        ::sigaction (SIGALRM, &onAlarm, nullptr);

        sigset_t alarmOnly;
        sigemptyset (&alarmOnly);
        sigaddset (&alarmOnly, SIGALRM);
        ::pthread_sigmask (SIG_UNBLOCK, &alarmOnly, nullptr);

        ::alarm (watchdogSeconds);
    }

    void startWatchdog()
    {
        itimerspec once {};
        once.it_value.tv_sec = (time_t) watchdogSeconds;

        if (watchdogProcess.load() != ::getpid() || ::timer_settime (watchdogTimer, 0, &once, nullptr) != 0)
            startAlarmWatchdog();
    }

    //==============================================================================
    /** Hands the signal on to the handler that was in place before this one, as
        the kernel would have called it, after putting the earlier actions back,
        so that whatever it does next (re-raising the signal, abort()) meets the
        host's own handling and not this report again. Returns at once when there
        was no handler before (default or ignore), or when that one returns. */
    void handOnToPreviousHandler (int signalNumber, siginfo_t* info, void* context)
    {
        int index = 0;

        while (index < numFatalSignals && fatalSignals[index] != signalNumber)
            ++index;

        if (index == numFatalSignals)
            return;

        const auto previous = previousActions[index];
        const bool takesInfo = (previous.sa_flags & SA_SIGINFO) != 0;

        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wzero-as-null-pointer-constant", "-Wold-style-cast")
        const bool isHandler = takesInfo ? previous.sa_sigaction != nullptr
                                         : (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        if (! isHandler)
            return;

        restorePreviousActions();

        if (((unsigned int) previous.sa_flags & SA_RESETHAND) != 0)
        {
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            ::sigaction (signalNumber, &defaultAction, nullptr);
        }

        // Its mask, and the signal itself blocked unless it asked for SA_NODEFER.
        // It runs on the stack this handler runs on: the alternate one when the
        // thread has one, which a handler without SA_ONSTACK would not have
        // chosen, but after an overflow it is the only stack there is.
        auto mask = previous.sa_mask;

        if ((previous.sa_flags & SA_NODEFER) == 0)
            sigaddset (&mask, signalNumber);

        ::pthread_sigmask (SIG_BLOCK, &mask, nullptr);

        if ((previous.sa_flags & SA_NODEFER) != 0 && ! sigismember (&previous.sa_mask, signalNumber))
        {
            sigset_t thisSignal;
            sigemptyset (&thisSignal);
            sigaddset (&thisSignal, signalNumber);
            ::pthread_sigmask (SIG_UNBLOCK, &thisSignal, nullptr);
        }

        if (takesInfo)
            previous.sa_sigaction (signalNumber, info, context);
        else
            previous.sa_handler (signalNumber);

        // A handler that restored the default and raised the signal again, as
        // many do, finds it blocked while it runs: it is delivered now.
        sigset_t thisSignal;
        sigemptyset (&thisSignal);
        sigaddset (&thisSignal, signalNumber);
        ::pthread_sigmask (SIG_UNBLOCK, &thisSignal, nullptr);
    }

    static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "the signal handler reads atomics, which must not take locks");

    std::atomic<bool> reportStarted { false };

    void handleFatalSignal (int signalNumber, siginfo_t* info, void* context)
    {
        // One report per process. A fatal signal during it, on another thread or
        // on this one, waits for the end rather than cutting the report short;
        // the watchdog still ends the process on time.
        if (reportStarted.exchange (true))
            for (;;)
                ::pause();

        startWatchdog();
        writeCrashLog();
        handOnToPreviousHandler (signalNumber, info, context);
        ::kill (::getpid(), SIGKILL);
    }
}

//==============================================================================
void installCrashHandler (const juce::String& productVersion)
{
    const std::lock_guard<std::mutex> lock (installMutex);

    prepareReportTexts (productVersion);
    loadStackUnwinder();

    if (installations++ > 0)
        return;

    createWatchdog();

    // The handler is set with sigaction rather than through
    // juce::SystemStats::setApplicationCrashHandler: it needs the earlier
    // actions to hand the signal on to and to put back, and the signal's
    // information for the handler it hands on to.
    serveFreeSignals();
}

namespace
{
    /** The last instance of this copy is gone, or the copy is being unloaded
        with instances left. mayWait false: the dynamic loader's lock may be
        held, so no other copy is waited for. */
    void leave (bool mayWait)
    {
        struct sigaction given[numFatalSignals] {};
        bool offered[numFatalSignals] {};

        {
            const std::lock_guard<std::mutex> lock (installMutex);

            if (installations == 0 || (mayWait && --installations > 0))
                return;

            installations = 0;
            giveBackHeldSignals (given, offered);
            deleteWatchdog();
        }

        offerToOtherCopies (given, offered, mayWait);
    }

    /** A host that unloads the library with instances still alive must not keep
        a handler that points into it. */
    struct LeaveAtUnload
    {
        ~LeaveAtUnload() { leave (false); }
    } leaveAtUnload;
}

void uninstallCrashHandler()
{
    // Before the host may unload the library, whose code the handler is.
    leave (true);
}

const CorvanteelCrashHandlerCopy* corvanteelCrashHandlerCopy()
{
    return &thisCopy;
}

void writeCrashLog()
{
    const auto slot = publishedSlot.load();

    if (slot < 0)
        return; // nothing installed, nothing prepared

    const auto& texts = *preparedTexts[slot];

    trimLog (texts);
    createLogIfMissing (texts);

    {
        LogMessage banner (texts.logFile);
        char now[128];
        banner.add (texts.bannerStart);
        banner.add (now, texts.clock.format (std::time (nullptr), now, sizeof (now)));
        banner.add (lineBreak);
    }

    {
        LogMessage stack (texts.logFile);
        addStack (stack);
    }

    for (const auto& line : texts.closingLines)
    {
        LogMessage message (texts.logFile);
        message.add (line);
    }
}
