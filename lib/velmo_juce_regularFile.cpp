#include "velmo_juce_regularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoLib
{

namespace
{
    RegularFile::Check checkStatus (const struct stat& status, juce::int64 maxBytes) noexcept
    {
        if (! S_ISREG (status.st_mode))
            return RegularFile::Check::notAFile;

        return (juce::int64) status.st_size > maxBytes ? RegularFile::Check::tooLarge
                                                       : RegularFile::Check::readable;
    }

    /** Closes a descriptor when it goes out of scope. */
    struct Descriptor
    {
        explicit Descriptor (int d) noexcept : fd (d) {}
        ~Descriptor() { if (fd >= 0) ::close (fd); }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        const int fd;
    };
} // namespace

bool RegularFile::isRegular (const juce::File& file)
{
    struct stat status;
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

RegularFile::Check RegularFile::check (const juce::File& file, juce::int64 maxBytes)
{
    struct stat status;

    // stat follows links: a dangling or looping one is as good as missing.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? Check::missing : Check::unreadable;

    return checkStatus (status, maxBytes);
}

RegularFile::Check RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& content)
{
    content.reset();

    // Looked at first, so that a device is not even opened (opening some has
    // effects of its own)...
    if (const auto before = check (file, maxBytes); before != Check::readable)
        return before;

    // ...and then through the descriptor itself: the name may have been replaced
    // meanwhile. Without O_NONBLOCK, opening a pipe would wait for a writer.
    const Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(),
                                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (descriptor.fd < 0)
        return errno == ENOENT || errno == ELOOP ? Check::missing : Check::unreadable;

    struct stat status;
    if (::fstat (descriptor.fd, &status) != 0)
        return Check::unreadable;

    if (const auto opened = checkStatus (status, maxBytes); opened != Check::readable)
        return opened;

    // One byte more than allowed is asked for, to see a file that grew past the cap.
    juce::MemoryBlock bytes ((size_t) status.st_size + 1, false);
    size_t total = 0;

    for (;;)
    {
        if (total == bytes.getSize())
        {
            if ((juce::int64) total > maxBytes)
                return Check::tooLarge;

            bytes.setSize (juce::jmin ((size_t) maxBytes + 1, total * 2 + 1), false);
        }

        const auto n = ::read (descriptor.fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

        if (n == 0)
            break;

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return Check::unreadable;
        }

        total += (size_t) n;
    }

    if ((juce::int64) total > maxBytes)
        return Check::tooLarge;

    bytes.setSize (total, false);
    content = std::move (bytes);
    return Check::readable;
}

} // namespace velmoLib
