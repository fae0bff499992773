#include "PendingPresetLoader.h"

namespace
{
    /** Carries a loader to the message thread and deletes it there; a message
        the queue drops undelivered (the message loop ending) deletes it as it
        goes. A template only because the loader's class is private to the
        processor. */
    template <typename Loader>
    struct DeletionOnMessageThread : public juce::CallbackMessage
    {
        explicit DeletionOnMessageThread (std::unique_ptr<Loader> l) : loader (std::move (l)) {}

        void messageCallback() override   { loader.reset(); }

        std::unique_ptr<Loader> loader;
    };
}

ZentovaAudioProcessor::PendingPresetLoader::PendingPresetLoader (ZentovaAudioProcessor& owner)
    : processor (owner)
{
    // Some hosts build the processor off the message thread; the timer is
    // then started from there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        resume();
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
}

ZentovaAudioProcessor::PendingPresetLoader::~PendingPresetLoader()
{
    stop();
    pause();
}

bool ZentovaAudioProcessor::PendingPresetLoader::beginLoad()
{
    const std::lock_guard<std::mutex> lock (guard);

    if (stopping)
        return false;

    loading = true;
    return true;
}

void ZentovaAudioProcessor::PendingPresetLoader::endLoad()
{
    {
        const std::lock_guard<std::mutex> lock (guard);
        loading = false;
    }

    loadEnded.notify_all();
}

void ZentovaAudioProcessor::PendingPresetLoader::stop()
{
    std::unique_lock<std::mutex> lock (guard);
    stopping = true;

    // Loads run on the message thread only: there, one under way is this very
    // call's caller (a host that closes the plug-in from its callback), and
    // waiting for it would never end.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        loadEnded.wait (lock, [this] { return ! loading; });
}

void ZentovaAudioProcessor::PendingPresetLoader::release (std::unique_ptr<PendingPresetLoader> loader)
{
    if (loader == nullptr)
        return;

    // A host may destroy the processor on another thread while a load runs on
    // the message thread: that load still uses the processor, so it is waited
    // for, and none starts after. A load reads at most one bounded regular file
    // and never blocks on what it opens (see RegularFile).
    loader->stop();
    loader->pause();

    // Callbacks run only on the message thread and only while it dispatches:
    // on that thread, with its lock held or with no message manager, none can
    // be under way, and the loader goes now.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return;

    // A message that cannot be posted is deleted at once, and the loader with it.
    (new DeletionOnMessageThread<PendingPresetLoader> (std::move (loader)))->post();
}

void ZentovaAudioProcessor::PendingPresetLoader::resume()
{
    startTimer (pollIntervalMs);
}

void ZentovaAudioProcessor::PendingPresetLoader::pause()
{
    cancelPendingUpdate();
    stopTimer();
}

void ZentovaAudioProcessor::PendingPresetLoader::handleAsyncUpdate()
{
    if (! beginLoad())
        return;

    if (processor.openEditors == 0)
        resume();

    endLoad();
}

void ZentovaAudioProcessor::PendingPresetLoader::timerCallback()
{
    if (! beginLoad())
        return;

    processor.loadPendingPresetFile();
    endLoad();
}
