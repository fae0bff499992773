#pragma once

namespace velmoLib
{

/** position wrapped into [0, span) for a span above 0: what a read head or a phase
    that left its range by more than one step folds back to. A position that is not
    a number, or a tiny negative one that rounds up onto span, gives 0. */
float foldIntoRange (float position, float span) noexcept;

} // namespace velmoLib
