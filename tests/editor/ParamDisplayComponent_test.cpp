/*
 * Checks the display that shows the last touched parameter as a name above its value. The two
 * labels split the height in half, their text height scales from 24 at 70 pixels high, and a black
 * line runs across the bottom of the top half, 1 pixel thick at height 50 and 2 at height 100.
 * blackRows reads one column of a snapshot and requires every other pixel to be the grey
 * background, so it checks the line's place and the absence of anything else in one pass.
 */
#include "tests/TestHelpers.h"

#include "editor/ParamDisplayComponent.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour grey { 0xffaeaeae };

    /** The rows of the snapshot at column x that are black. */
    std::vector<int> blackRows (juce::Component& component, int x)
    {
        // A snapshot at scale 1, so image rows map one to one onto component rows.
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel == juce::Colours::black)
                rows.push_back (y);
            else
                EXPECT_EQ (pixel, grey) << "x " << x << ", y " << y;
        }

        return rows;
    }
} // namespace

TEST (ParamDisplayComponent, ConstructionScalesForItsOwnSize)
{
    ZentovaAudioProcessor processor;
    ParamDisplayComponent display { processor };

    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 200, 70));
    EXPECT_FLOAT_EQ (display.fontHeight, 24.0f);
    EXPECT_FLOAT_EQ (display.lastHeight, 70.0f);
    EXPECT_EQ (display.nameLabel->getName(), "name label");
    EXPECT_EQ (display.valueLabel->getName(), "value label");
    EXPECT_EQ (display.getChildComponent (0), display.nameLabel.get());
    EXPECT_EQ (display.getChildComponent (1), display.valueLabel.get());
    EXPECT_TRUE (display.nameLabel->getText().isEmpty());
    EXPECT_EQ (display.nameLabel->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (display.nameLabel->findColour (juce::Label::textColourId), juce::Colours::black);
}

TEST (ParamDisplayComponent, LayoutAndTextHeightFollowTheHeight)
{
    struct Case { int height; int labelHeight; float textHeight; int lineY; int lineThickness; };
    // Heights 50, 100 and 50 again show that each layout depends only on the current height, with
    // nothing compounding: text is 24 × 50 / 70 ≈ 17.14 at 50 and twice that at 100, and the line
    // starts at half the height less one (24, then 49).
    const Case cases[] = {
        { 50, 25, 24.0f * 50.0f / 70.0f, 24, 1 },
        { 100, 50, 2.0f * 24.0f * 50.0f / 70.0f, 49, 2 },
        { 50, 25, 24.0f * 50.0f / 70.0f, 24, 1 },
    };

    ZentovaAudioProcessor processor;
    ParamDisplayComponent display { processor };

    for (const auto& c : cases)
    {
        display.setSize (230, c.height);

        EXPECT_EQ (display.nameLabel->getBounds(), juce::Rectangle<int> (0, 0, 230, c.labelHeight)) << c.height;
        EXPECT_EQ (display.valueLabel->getBounds(), juce::Rectangle<int> (0, c.labelHeight, 230, c.labelHeight)) << c.height;
        EXPECT_NEAR (display.nameLabel->getFont().getHeight(), c.textHeight, 1.0e-4f) << c.height;
        EXPECT_NEAR (display.valueLabel->getFont().getHeight(), c.textHeight, 1.0e-4f) << c.height;

        std::vector<int> line;
        for (int i = 0; i < c.lineThickness; ++i)
            line.push_back (c.lineY + i);

        // The left edge, the middle and the right edge of the 230-pixel width.
        for (int x : { 0, 115, 229 })
            EXPECT_EQ (blackRows (display, x), line) << c.height << " x " << x;
    }

    // fontHeight keeps the value from the last layout, the one at height 50: 24 × 50 / 70 =
    // 17.142857.
    EXPECT_NEAR (display.fontHeight, 17.142857f, 1.0e-4f);
}

TEST (ParamDisplayComponent, RefreshShowsTheLastTouchedParameter)
{
    corvanteelTest::TemporaryHome home;
    ZentovaAudioProcessor processor;
    ParamDisplayComponent display { processor };

    display.refreshFromProcessor();
    // Before any parameter is touched the name label shows the version text and the value label
    // stays empty.
    EXPECT_EQ (display.nameLabel->getText(), "v 1.1");
    EXPECT_TRUE (display.valueLabel->getText().isEmpty());

    corvanteelTest::setParameter (processor, ZentovaAudioProcessor::feedbackIndex, 0.5f);
    // updateLastTouched is called explicitly so that Feedback becomes the last touched parameter;
    // the value label must then match the processor's own text for that index.
    processor.updateLastTouched (ZentovaAudioProcessor::feedbackIndex);
    display.refreshFromProcessor();
    EXPECT_EQ (display.nameLabel->getText(), "Feedback");
    EXPECT_EQ (display.valueLabel->getText(), processor.getParameterText (ZentovaAudioProcessor::feedbackIndex));
}
