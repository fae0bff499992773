#pragma once

#include <juce_core/juce_core.h>

/** Keeps every other instance from writing the preferences file for as long as
    it lives, if it could be taken.

    A lock file of the user's own beside the preferences file, locked with flock
    on a descriptor of this object's own: that keeps out instances in other
    processes and other copies of the plug-in in this one (a second library, a
    second format), where a process-wide fcntl lock, as JUCE's InterProcessLock
    takes, would let them all in at once and drop the lock for all when the first
    lets go. A lock that cannot be taken within the wait (held elsewhere, or no
    file to lock) is not held, and the caller then leaves the file alone.
*/
class PreferencesLock
{
public:
    /** Tries for at most timeoutMs to lock lockFile, creating it (and its folder)
        when missing. Waits in short steps: a writer holds it for a few ms. */
    PreferencesLock (const juce::File& lockFile, int timeoutMs);
    ~PreferencesLock();

    bool isHeld() const noexcept    { return descriptor >= 0; }

    /** The lock file beside a preferences file. */
    static juce::File fileFor (const juce::File& preferencesFile);

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (PreferencesLock)
};
