#pragma once

#include <juce_core/juce_core.h>

namespace velmoLib
{

/** Reads files named by users and folders they fill (presets), where a name may
    stand for anything: a pipe or a device would block a reader or never end, a
    folder or a dangling link holds nothing. Only what is, or a link leads to, a
    regular file is opened, and never more than a given number of bytes is read.
*/
class RegularFile
{
public:
    enum class Check
    {
        readable,      // a regular file within the size given
        missing,       // nothing there, or a link that leads nowhere (dangling, looping)
        notAFile,      // a folder, a pipe, a device or a socket
        tooLarge,      // a regular file larger than the size given
        unreadable     // there, but it cannot be opened or read
    };

    /** Whether the path is, or a link there leads to, a regular file. */
    static bool isRegular (const juce::File&);

    /** What a read of the file would meet, looked at without opening it. */
    static Check check (const juce::File&, juce::int64 maxBytes);

    /** Reads the whole file into content when it is a regular file of at most
        maxBytes. The file is opened without blocking and looked at through the
        descriptor opened, so a file swapped for a pipe between the look and the
        open is refused as well; a file that grows while it is read fails rather
        than being read without end. */
    static Check read (const juce::File&, juce::int64 maxBytes, juce::MemoryBlock& content);
};

} // namespace velmoLib
