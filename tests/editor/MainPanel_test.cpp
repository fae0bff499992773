/*
 * Checks the main panel built on a fresh processor: both vector artworks parse, the panel takes
 * its 750 by 350 size and keeps the processor, and a snapshot shows each artwork scaled to fill
 * its box and centred on it. brightPixels finds artwork by brightness alone, so these checks hold
 * only while the artwork is near white and the panel's grey lines stay below 0.8 brightness. With
 * both drawables cleared, the grey lines and the sections' own painting must still appear.
 */
#include "tests/TestHelpers.h"

#include "editor/MainPanel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
    // Where the title and the logo artwork must land in a snapshot; the tests search each box
    // grown by 5 pixels, so art spilling outside is still found and then fails the containment
    // check.
    const juce::Rectangle<int> titleBox (95, 300, 140, 30), logoBox (495, 300, 250, 30);

    /** The bounds of the white artwork's pixels inside area (brighter than the grey lines), or empty. */
    juce::Rectangle<int> brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Starts empty; the first bright pixel seeds a 1 by 1 rectangle and each later one grows
        // it to the smallest bounds that hold both.
        juce::Rectangle<int> found;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
        return found;
    }
} // namespace

TEST (MainPanel, BothArtworksLoad)
{
    ZentovaAudioProcessor processor;
    MainPanel panel { processor };
    ASSERT_NE (panel.titleDrawable, nullptr);
    ASSERT_NE (panel.logoDrawable, nullptr);
    EXPECT_FALSE (panel.titleDrawable->getDrawableBounds().isEmpty());
    EXPECT_FALSE (panel.logoDrawable->getDrawableBounds().isEmpty());

    // The panel has built its children and its size, with the processor in hand.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 750, 350));
    EXPECT_EQ (panel.ownerProcessor, &processor);

    const char notAnImage[] = "<svg broken";
    // loadArtwork must return null for data that does not parse as SVG; sizeof counts the
    // terminating zero, so 12 bytes are passed.
    EXPECT_EQ (MainPanel::loadArtwork (notAnImage, sizeof (notAnImage)), nullptr);
    EXPECT_NE (MainPanel::loadArtwork (BinaryData::resource_MainPanel_sorvique_vector_svg,
                                       (size_t) BinaryData::resource_MainPanel_sorvique_vector_svgSize), nullptr);
}

TEST (MainPanel, ArtworksAreFittedCentredIntoTheirBoxes)
{
    ZentovaAudioProcessor processor;
    MainPanel panel { processor };
    const auto image = corvanteelTest::snapshot (panel);

    for (auto box : { titleBox, logoBox })
    {
        // Searching beyond the box lets art that overflows it show up as found, so the contains
        // check below can catch it.
        const auto art = brightPixels (image, box.expanded (5));
        ASSERT_FALSE (art.isEmpty()) << box.toString();
        EXPECT_TRUE (box.contains (art)) << art.toString();

        // Scaled up until one dimension fills the box, centred on the other.
        const bool fillsWidth = art.getWidth() >= box.getWidth() - 6;
        const bool fillsHeight = art.getHeight() >= box.getHeight() - 6;
        // Within 6 pixels counts as filling, to allow for dim anti-aliased edges: the 250 by 30
        // logo box passes with art at least 244 wide or 24 tall, and either centre may be off by 2
        // pixels.
        EXPECT_TRUE (fillsWidth || fillsHeight) << art.toString();
        EXPECT_NEAR (art.getCentreX(), box.getCentreX(), 2) << art.toString();
        EXPECT_NEAR (art.getCentreY(), box.getCentreY(), 2) << art.toString();
    }
}

TEST (MainPanel, MissingArtworkLeavesEverythingElsePainted)
{
    ZentovaAudioProcessor processor;
    MainPanel panel { processor };
    // Cleared by hand, as if loading had failed; painting must cope with both drawables being
    // null.
    panel.titleDrawable = nullptr;
    panel.logoDrawable = nullptr;

    const auto image = corvanteelTest::snapshot (panel);
    const juce::Colour grey (0xffaeaeae);

    EXPECT_TRUE (brightPixels (image, titleBox).isEmpty());
    EXPECT_TRUE (brightPixels (image, logoBox).isEmpty());

    // Points spread over the panel, its edges included (x 0 and 749, y 0 and 349), that must keep
    // the grey lines without any artwork.
    for (auto p : { juce::Point<int> (0, 200), { 749, 320 }, { 250, 100 }, { 500, 200 }, { 600, 0 }, { 600, 139 },
                    { 600, 280 }, { 600, 349 } })
        EXPECT_TRUE (corvanteelTest::nearColour (image.getPixelAt (p.x, p.y), grey)) << p.toString();

    // The sections paint as before: the STUTTER title bar over the black panel.
    EXPECT_TRUE (corvanteelTest::nearColour (image.getPixelAt (5, 5), juce::Colour (0xff575757)));
}
