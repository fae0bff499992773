/*
 * Checks that velmoLib::foldIntoRange wraps a position into [0, span) and that NaN and infinities
 * give 0. For example, 3000.25 in 1024 is 3000.25 - 2048 = 952.25, and -1.5 becomes 1022.5. For
 * -1e-9 in 100, the sum with 100 rounds in float to exactly 100, which folds to 0.
 */
#include "lib/velmo_juce_fold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velmoLib::foldIntoRange;

TEST (FoldIntoRange, WrapsIntoTheRangeAndTakesNoNumberAsZero)
{
    struct Case { float position, span, expected; };
    const Case cases[] = {
        { 0.0f, 1024.0f, 0.0f },
        { 5.5f, 1024.0f, 5.5f },
        { 1024.0f, 1024.0f, 0.0f },
        { 3000.25f, 1024.0f, 952.25f },
        { -1.5f, 1024.0f, 1022.5f },
        { -2048.0f, 1024.0f, 0.0f },
        { -1.0e-9f, 100.0f, 0.0f },                                      // rounds up onto the span
        { 7.0f, 1.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 100.0f, 0.0f },
        { std::numeric_limits<float>::infinity(), 100.0f, 0.0f },
        { -std::numeric_limits<float>::infinity(), 100.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (foldIntoRange (c.position, c.span), c.expected) << c.position << " in " << c.span;
}
