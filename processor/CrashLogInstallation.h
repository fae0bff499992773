#pragma once

#include "processor/CrashLog.h"

/** One instance's share in the process-wide crash handler: installs it when
    made and uninstalls it when destroyed, also when the constructor of the
    instance that holds it throws after it was made. */
class CrashLogInstallation
{
public:
    explicit CrashLogInstallation (const juce::String& productVersion)    { installCrashHandler (productVersion); }
    ~CrashLogInstallation()                                                { uninstallCrashHandler(); }

private:
    JUCE_DECLARE_NON_COPYABLE (CrashLogInstallation)
};
