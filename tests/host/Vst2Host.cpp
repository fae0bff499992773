/*
 * Loads a VST 2.4 effect binary with dlopen, gets its AEffect from the VSTPluginMain entry point,
 * and forwards each request to the effect's dispatcher or its function pointers. The constructor
 * either sets effect and sends effOpen, or fills error and leaves effect null. The methods that
 * talk to the effect dereference it without a check, so callers test isLoaded first. resume and
 * suspend keep the running flag so that effMainsChanged goes out in on/off pairs, and the
 * destructor suspends before effClose. The shared host callback records automation in a
 * process-wide map keyed by AEffect pointer and guarded by a mutex; takeAutomations drains this
 * instance's entries.
 */
#include "Vst2Host.h"

// The VST 2.4 C interface as the FST headers declare it. They declare a
// flexible array member and mark undocumented names deprecated; neither is ours
// to fix. Their #warning notes are silenced for this file in CMakeLists.txt,
// since GCC 12 ignores diagnostic pragmas for preprocessor warnings in C++.
#if defined (__clang__)
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-W#warnings"
 #pragma clang diagnostic ignored "-Wpedantic"
#elif defined (__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpedantic"
#endif

#include <pluginterfaces/fst/aeffectx.h>

#if defined (__clang__)
 #pragma clang diagnostic pop
#elif defined (__GNUC__)
 #pragma GCC diagnostic pop
#endif

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>

// The header declares IntPtr without the interface, so this check keeps dispatch from narrowing
// values or results passed through VstIntPtr.
static_assert (sizeof (VstIntPtr) == sizeof (Vst2Host::IntPtr), "the interface's pointer-sized integer");
// Keeps the header's constant, written without the FST headers, equal to the interface's value.
static_assert (Vst2Host::effectCategory == kPlugCategEffect, "the effect category");

namespace
{
    using EntryPoint = AEffect* (*) (audioMasterCallback);

    // Far longer than any text an effect may write: the interface's nominal
    // limits (8 characters for a parameter name) are widely exceeded.
    constexpr size_t textBufferSize = 512;

    // What effects told their host through audioMasterAutomate, by effect.
    std::mutex automationLock;
    // Keyed by effect pointer because the callback receives only the AEffect, not the Vst2Host.
    // Entries build up until takeAutomations removes them.
    std::map<const AEffect*, std::vector<Vst2Host::Automation>> automations;

    /** The host's audioMaster callback: the VST version, and the automation it
        is told is recorded; nothing else. */
    VstIntPtr hostCallback (AEffect* effect, int opcode, int index, VstIntPtr, void*, float value)
    {
        // Only audioMasterAutomate is recorded, as the parameter index and its float value. The
        // map is shared by every instance, so each access holds automationLock.
        if (opcode == audioMasterAutomate)
        {
            const std::lock_guard<std::mutex> lock (automationLock);
            automations[effect].push_back ({ index, value });
        }

        // Version queries get 2400 (VST 2.4); every other opcode, automate included, gets 0.
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    constexpr size_t roundUp (size_t bytes, size_t alignment)
    {
        // Integer round-up to a multiple of alignment, which must be nonzero: roundUp (20, 8) is
        // 27 / 8 * 8 = 24, and roundUp (24, 8) stays 24.
        return (bytes + alignment - 1) / alignment * alignment;
    }
}

Vst2Host::Vst2Host (const std::string& binaryPath)
{
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than inside a later
    // call. RTLD_LOCAL keeps the binary's symbols out of the global scope.
    library = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        // dlerror can return null, hence the fallback text.
        const char* message = dlerror();
        error = "dlopen failed: " + std::string (message != nullptr ? message : "unknown error");
        return;
    }

    void* symbol = dlsym (library, "VSTPluginMain");

    // Returning here leaves library set, so the destructor still calls dlclose.
    if (symbol == nullptr)
    {
        error = "no VSTPluginMain in " + binaryPath;
        return;
    }

    EntryPoint entryPoint = nullptr;
    static_assert (sizeof (entryPoint) == sizeof (symbol), "function and object pointers differ in size");
    // C++ has no cast from an object pointer to a function pointer, so the bytes are copied; the
    // static_assert above guarantees the sizes match.
    std::memcpy (&entryPoint, &symbol, sizeof (entryPoint));

    // The callback goes in at creation, so the effect can call the host from inside VSTPluginMain.
    AEffect* created = entryPoint (&hostCallback);

    if (created == nullptr)
    {
        error = "VSTPluginMain returned no effect";
        return;
    }

    // On this failure effect stays null, so the destructor sends no effClose and only unloads the
    // binary.
    if (created->magic != kEffectMagic)
    {
        error = "the effect's magic number is wrong";
        return;
    }

    // Set before dispatch, because dispatch reads this member.
    effect = created;
    dispatch (effOpen);
}

Vst2Host::~Vst2Host()
{
    if (effect != nullptr)
    {
        // An effect that is still running gets effMainsChanged (0) before effClose; suspend does
        // nothing otherwise.
        suspend();
        dispatch (effClose);
        effect = nullptr;
    }

    // Also runs when loading failed after dlopen succeeded.
    if (library != nullptr)
        dlclose (library);
}

// Requires isLoaded(). The three flag bits become separate bools.
Vst2Host::EffectInfo Vst2Host::getEffectInfo() const
{
    EffectInfo info;
    info.magic = effect->magic;
    info.numPrograms = effect->numPrograms;
    info.numParams = effect->numParams;
    info.numInputs = effect->numInputs;
    info.numOutputs = effect->numOutputs;
    info.uniqueID = effect->uniqueID;
    info.version = effect->version;
    info.canReplacing = (effect->flags & effFlagsCanReplacing) != 0;
    info.programChunks = (effect->flags & effFlagsProgramChunks) != 0;
    info.isSynth = (effect->flags & effFlagsIsSynth) != 0;
    return info;
}

Vst2Host::IntPtr Vst2Host::dispatch (int opcode, int index, IntPtr value, void* ptr, float opt) const
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

void Vst2Host::resume (double sampleRate, int maximumBlockSize)
{
    // Suspending first means a second resume sends off then on, so rate and block size change only
    // while the effect is off.
    suspend();
    // The rate travels in the float argument and the block size in the integer value.
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, maximumBlockSize);
    dispatch (effMainsChanged, 0, 1);
    running = true;
}

void Vst2Host::suspend()
{
    if (running)
    {
        dispatch (effMainsChanged, 0, 0);
        running = false;
    }
}

std::string Vst2Host::getString (int opcode, int index) const
{
    // The buffer is zeroed, and its last byte is forced to 0 after the call. The result is
    // therefore terminated even when the effect writes nothing, which gives an empty string, or
    // fills the whole buffer.
    char text[textBufferSize] = {};
    dispatch (opcode, index, 0, text);
    text[textBufferSize - 1] = 0;
    return text;
}

std::string Vst2Host::getEffectName() const                 { return getString (effGetEffectName, 0); }
std::string Vst2Host::getParameterName (int index) const    { return getString (effGetParamName, index); }
std::string Vst2Host::getParameterDisplay (int index) const { return getString (effGetParamDisplay, index); }
Vst2Host::IntPtr Vst2Host::getVendorVersion() const         { return dispatch (effGetVendorVersion); }
Vst2Host::IntPtr Vst2Host::getPlugCategory() const          { return dispatch (effGetPlugCategory); }

Vst2Host::IntPtr Vst2Host::canDo (const char* feature) const
{
    // dispatch takes void*; effCanDo only reads the feature string.
    return dispatch (effCanDo, 0, 0, const_cast<char*> (feature));
}

float Vst2Host::getParameter (int index) const        { return effect->getParameter (effect, index); }
void Vst2Host::setParameter (int index, float value)  { effect->setParameter (effect, index, value); }

std::vector<char> Vst2Host::getChunk() const
{
    void* data = nullptr;
    // The effect points data at its own memory and returns the size, so the bytes are copied out
    // before returning.
    const auto size = dispatch (effGetChunk, 0, 0, &data);

    // A null pointer or a size of zero or less gives an empty vector.
    if (data == nullptr || size <= 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

void Vst2Host::setChunk (const std::vector<char>& chunk)
{
    // The effect receives a non-const pointer, so it is handed a copy and the caller's vector
    // stays as it was.
    std::vector<char> copy (chunk);
    dispatch (effSetChunk, 0, (IntPtr) copy.size(), copy.data());
}

Vst2Host::IntPtr Vst2Host::sendMidi (const std::vector<MidiMessage>& messages)
{
    // One block: the VstEvents header with its flexible array of event
    // pointers, then the events themselves.
    const size_t count = messages.size();
    // The header plus count pointers, rounded up to VstMidiEvent's alignment, so that the first
    // event placed right after it is aligned.
    const size_t listBytes = roundUp (sizeof (VstEvents) + count * sizeof (VstEvent*), alignof (VstMidiEvent));
    const size_t totalBytes = listBytes + count * sizeof (VstMidiEvent);
    // Storing max_align_t elements aligns the block's base for both structs, and the byte total is
    // rounded up to whole elements. assign replaces the block of the previous sendMidi.
    eventStorage.assign (roundUp (totalBytes, sizeof (std::max_align_t)) / sizeof (std::max_align_t), std::max_align_t {});

    auto* base = reinterpret_cast<unsigned char*> (eventStorage.data());
    // The event pointers fill the room that listBytes reserved after the header.
    auto* list = new (base) VstEvents {};
    list->numEvents = (int) count;

    for (size_t i = 0; i < count; ++i)
    {
        auto* event = new (base + listBytes + i * sizeof (VstMidiEvent)) VstMidiEvent {};
        event->type = kVstMidiType;
        event->byteSize = (int) sizeof (VstMidiEvent);
        // deltaFrames places the message at that sample within the next processed block.
        event->deltaFrames = messages[i].sampleOffset;
        event->midiData[0] = messages[i].status;
        event->midiData[1] = messages[i].data1;
        event->midiData[2] = messages[i].data2;
        list->events[i] = reinterpret_cast<VstEvent*> (event);
    }

    return dispatch (effProcessEvents, 0, 0, list);
}

void Vst2Host::processReplacing (float** inputs, float** outputs, int numSamples)
{
    effect->processReplacing (effect, inputs, outputs, numSamples);
}

std::vector<Vst2Host::Automation> Vst2Host::takeAutomations()
{
    const std::lock_guard<std::mutex> lock (automationLock);
    // operator[] creates an entry if the effect reported nothing, and erase removes it, so an
    // empty result leaves no entry behind.
    auto told = std::move (automations[effect]);
    automations.erase (effect);
    return told;
}
