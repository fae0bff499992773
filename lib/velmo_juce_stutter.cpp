/*
 * Holds the out-of-line setup for Stutter: validating setters for size, rate, loop, repeats and
 * speed, plus buffer clearing and rewinding. setCapacity and setSampleRate both go through
 * replaceBuffer, which allocates a new zeroed buffer and resets the counter and both heads. Call
 * setRepeats after setLoopLength, because the hold is computed from the loop length current at
 * that moment.
 */
#include "velmo_juce_stutter.h"

#include <algorithm>
#include <limits>

namespace velmoLib
{

Stutter::Stutter()
{
    // Allocated at once so the unit is safe to run even before the owner sizes it.
    buffer = std::make_unique<float[]> (static_cast<std::size_t> (capacity));
}

float Stutter::foldIntoLoop (float position, std::int32_t loopSamples) noexcept
{
    // A loop of zero or fewer samples is folded as one, so foldIntoRange never gets an empty
    // range.
    return foldIntoRange (position, static_cast<float> (std::max (loopSamples, std::int32_t { 1 })));
}

void Stutter::replaceBuffer (std::int32_t samples)
{
    capacity = samples;
    buffer = std::make_unique<float[]> (static_cast<std::size_t> (capacity));
    counter = 0;
    readPosition = 0.0f;
    writePosition = 0;
}

void Stutter::setCapacity (int samples)
{
    if (samples == capacity || samples < 1)
        return;

    replaceBuffer (samples);
}

void Stutter::setSampleRate (double rate)
{
    if (rate == sampleRate || ! (rate > 0.0) || ! std::isfinite (rate))
        return;

    // Example: capacity 4410 at 44100 Hz moved to 96000 Hz gives 9600 samples; clamping before the
    // cast keeps huge ratios from overflowing int32.
    const double scaled = static_cast<double> (capacity) * (rate / sampleRate);
    const auto largest = static_cast<double> (std::numeric_limits<std::int32_t>::max());
    const auto newCapacity = scaled < 1.0 ? std::int32_t { 1 }
                           : scaled >= largest ? std::numeric_limits<std::int32_t>::max()
                                               : static_cast<std::int32_t> (scaled);

    if (newCapacity != capacity)
        replaceBuffer (newCapacity);

    // Stored only after scaling, since the ratio needs the old rate.
    sampleRate = rate;
}

void Stutter::setLoopLength (int samples) noexcept
{
    if (samples > capacity)
        samples = capacity;

    if (samples <= 0)
        samples = 1;

    loopLength = samples;
}

void Stutter::setRepeats (int count) noexcept
{
    if (count <= 0)
        return;

    // Widened so a long loop times many repeats cannot overflow.
    holdLength = static_cast<float> (static_cast<std::int64_t> (loopLength) * count);
}

void Stutter::setSpeed (float newSpeed) noexcept
{
    if (! std::isfinite (newSpeed))
        return;

    speed = newSpeed;
}

void Stutter::clearBuffer() noexcept
{
    std::fill (buffer.get(), buffer.get() + capacity, 0.0f);
    rewind();
}

void Stutter::rewind() noexcept
{
    counter = 0;
    readPosition = 0.0f;
    writePosition = 0;
}

} // namespace velmoLib
