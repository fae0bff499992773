/*
 * Wraps a position into [0, span) using fmod.
 */
#include "velmo_juce_fold.h"

#include <cmath>

namespace velmoLib
{

float foldIntoRange (float position, float span) noexcept
{
    float folded = std::fmod (position, span);

    // fmod keeps the sign, so -1 with a span of 4 becomes 3.
    if (folded < 0.0f)
        folded += span;

    if (! (folded >= 0.0f && folded < span))
        folded = 0.0f;

    return folded;
}

} // namespace velmoLib
