/*
 * Checks the scope that traces the processor's scopeHistory: refreshFromProcessor builds scopePath
 * from the 128 stored values, and painting strokes that path 1 pixel wide in white. The Scope
 * helper sizes the scope to 100 by 26, as the OUT section places it, so a value of +1 maps to y 0,
 * -1 to y 26 and zero to y 13. litRows reduces a snapshot to whether each row holds any visible
 * pixel, and onlyRows builds the expected pattern, so placement and clipping are compared row by
 * row.
 */
#include "tests/TestHelpers.h"

#include "editor/OscillComp.h"

#include <gtest/gtest.h>

namespace
{
    struct Scope
    {
        Scope()
        {
            scope.setBounds (75, 45, 100, 26);   // as the OUT section places it
        }

        void fillHistory (float value)
        {
            // Stores into every atomic slot, so the whole trace sits at one level.
            for (auto& v : processor.scopeHistory)
                v.store (value);
        }

        /** For each of the 26 rows, whether any pixel in it is lit. */
        std::vector<bool> litRows()
        {
            const auto image = corvanteelTest::snapshot (scope);
            std::vector<bool> rows;
            for (int y = 0; y < image.getHeight(); ++y)
            {
                bool lit = false;
                for (int x = 0; x < image.getWidth(); ++x)
                    lit = lit || image.getPixelAt (x, y).getAlpha() > 0;
                rows.push_back (lit);
            }
            return rows;
        }

        ZentovaAudioProcessor processor;
        OscillComp scope { processor };
    };

    std::vector<bool> onlyRows (std::initializer_list<int> lit)
    {
        // One entry per row of the 26-pixel scope; each listed row must lie in 0 to 25.
        std::vector<bool> rows (26, false);
        for (auto row : lit)
            rows[(size_t) row] = true;
        return rows;
    }
} // namespace

TEST (OscillComp, DrawsNothingBeforeTheFirstRefresh)
{
    Scope s;
    // A second scope that is never resized shows the default size, 200 by 80.
    OscillComp fresh { s.processor };
    EXPECT_EQ (fresh.getBounds(), juce::Rectangle<int> (0, 0, 200, 80));
    EXPECT_TRUE (s.scope.scopePath.isEmpty());
    // With an empty path nothing at all is painted.
    EXPECT_EQ (s.litRows(), onlyRows ({}));
}

TEST (OscillComp, TraceHas128PointsFromOldestToNewest)
{
    Scope s;
    // Only slot 0 (+1) and slot 127 (-1) differ from zero, so both ends of the trace can be told
    // apart.
    for (int i = 0; i < 128; ++i)
        s.processor.scopeHistory[(size_t) i].store (i == 0 ? 1.0f : (i == 127 ? -1.0f : 0.0f));

    s.scope.refreshFromProcessor();

    std::vector<juce::Point<float>> points;
    // Takes each element's end point and skips closePath, which carries no coordinates, so each
    // stored value gives one point.
    for (juce::Path::Iterator it (s.scope.scopePath); it.next();)
        if (it.elementType != juce::Path::Iterator::closePath)
            points.push_back ({ it.x1, it.y1 });

    ASSERT_EQ (points.size(), 128u);
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 26.0f));             // oldest, -1: bottom edge
    // Points are spaced 100 / 128 = 0.78125 apart, counted back from the newest at x 100: the
    // second holds value 0 at y 13 and x = 100 - 126 × 0.78125 = 1.5625, while the oldest is put
    // at x 0 instead of 0.78125.
    EXPECT_EQ (points[1], juce::Point<float> (100.0f - 126.0f * 0.78125f, 13.0f)); // no point at x = step
    EXPECT_EQ (points.back(), juce::Point<float> (100.0f, 0.0f));             // newest, +1: top edge
}

TEST (OscillComp, SilenceIsAFlatLineAcrossTheMiddle)
{
    Scope s;
    // The history starts all zero, so the trace is a horizontal line at y 13.
    s.scope.refreshFromProcessor();

    // y = 13 exactly: the 1-pixel stroke covers half of rows 12 and 13, across the full width.
    EXPECT_EQ (s.litRows(), onlyRows ({ 12, 13 }));

    const auto image = corvanteelTest::snapshot (s.scope);
    for (int x = 0; x < 100; ++x)
    {
        // Alpha near 128 in both rows, since half of the 1-pixel stroke falls in each.
        EXPECT_NEAR (image.getPixelAt (x, 12).getAlpha(), 128, 3) << x;
        EXPECT_NEAR (image.getPixelAt (x, 13).getAlpha(), 128, 3) << x;
        EXPECT_GT (image.getPixelAt (x, 13).getBrightness(), 0.95f) << x;   // white, half covered
    }
}

TEST (OscillComp, ValuesOutsideTheRangeClipToTheEdges)
{
    struct Case { float value; int row; };
    // Values beyond ±1 land on the edge rows: 2.5 and 1.0 light only row 0, -4 and -1 only row 25,
    // the half of the stroke outside the component being cut off.
    for (const auto& c : { Case { 2.5f, 0 }, Case { 1.0f, 0 }, Case { -4.0f, 25 }, Case { -1.0f, 25 } })
    {
        // A fresh Scope for each case, so no history or path carries over.
        Scope s;
        s.fillHistory (c.value);
        s.scope.refreshFromProcessor();
        EXPECT_EQ (s.litRows(), onlyRows ({ c.row })) << c.value;
    }
}
