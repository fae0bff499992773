#include "PreferencesLock.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

PreferencesLock::PreferencesLock (const juce::File& lockFile, int timeoutMs)
{
    // Other instances may be making the same folders at this moment; JUCE's
    // createDirectory gives up on a folder that appears meanwhile.
    std::error_code ignored;
    std::filesystem::create_directories (lockFile.getParentDirectory().getFullPathName().toStdString(), ignored);

    // Close-on-exec: a child the host starts must not keep holding it.
    const int file = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (file < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (::flock (file, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = file;
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        juce::Thread::sleep (1);
    }

    ::close (file);
}

PreferencesLock::~PreferencesLock()
{
    if (descriptor >= 0)
        ::close (descriptor);   // lets go of the lock
}

juce::File PreferencesLock::fileFor (const juce::File& preferencesFile)
{
    return preferencesFile.getSiblingFile (preferencesFile.getFileName() + ".lock");
}
