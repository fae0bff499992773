/*
 * Checks the OUT section through SectionFixture, which builds a fresh processor, then the section,
 * then a recorder of host traffic. PANIC is a toggle that only raises the processor's
 * panicRequested flag: it sends nothing to the host, touches no learn state and leaves the
 * last-touched name and text alone, while refreshFromProcessor lights or darkens it from that
 * flag. A refresh also puts the dry/wet and level parameters into their knobs and their defaults
 * into the double-click values, again without host traffic.
 */
#include "tests/TestHelpers.h"

#include "editor/OutComponent.h"

#include <gtest/gtest.h>

namespace
{
    using P = ZentovaAudioProcessor;
    using Out = corvanteelTest::SectionFixture<OutComponent>;
} // namespace

TEST (OutComponent, PanicIsAOneShotRequestOnly)
{
    Out f;
    auto& panic = *f.section.panicButton;

    // Both learn modes on: PANIC is no parameter, so nothing is armed or unbound.
    for (auto* parameter : f.processor.pluginParameters)
        parameter->midiCC = 9;
    f.processor.setMidiLearn (true);
    f.processor.setMidiUnlearn (true);
    f.processor.lastTouchedParameterName.set ("Feedback");
    f.processor.lastTouchedParameterText.set ("40.00 %");

    corvanteelTest::pressAndRelease (panic);
    EXPECT_TRUE (f.processor.panicRequested.load());
    EXPECT_TRUE (panic.getToggleState());

    EXPECT_EQ (corvanteelTest::outline (f.host), "");
    EXPECT_EQ (f.processor.lastTouchedParameterName.get(), "Feedback");
    EXPECT_EQ (f.processor.lastTouchedParameterText.get(), "40.00 %");
    EXPECT_TRUE (corvanteelTest::noParameterLearnt (f.processor, 9));

    // Lit while pending; a second click flips it dark but raises the request again,
    // and the next refresh lights it again.
    f.section.refreshFromProcessor();
    EXPECT_TRUE (panic.getToggleState());
    corvanteelTest::pressAndRelease (panic);
    EXPECT_FALSE (panic.getToggleState());
    EXPECT_TRUE (f.processor.panicRequested.load());
    f.section.refreshFromProcessor();
    EXPECT_TRUE (panic.getToggleState());

    // Carried out by the processor: dark at the next refresh.
    f.processor.panicRequested = false;
    f.section.refreshFromProcessor();
    EXPECT_FALSE (panic.getToggleState());
    EXPECT_EQ (corvanteelTest::outline (f.host), "");
}

TEST (OutComponent, RefreshSetsKnobsAndTheirDefaultsSilently)
{
    Out f;
    // Set through the legacy interface before any refresh, so the knobs can only show 0.8 and 0.1
    // by reading them from the processor.
    corvanteelTest::setParameter (f.processor, P::dryWetIndex, 0.8f);
    corvanteelTest::setParameter (f.processor, P::outLevelIndex, 0.1f);
    f.section.refreshFromProcessor();

    EXPECT_FALSE (f.section.firstUpdate);
    EXPECT_DOUBLE_EQ (f.section.dryWetSlider->getValue(), 0.8);
    EXPECT_DOUBLE_EQ (f.section.levelSlider->getValue(), 0.1);
    EXPECT_DOUBLE_EQ (f.section.dryWetSlider->getDoubleClickReturnValue(),
                      (double) f.processor.pluginParameters[P::dryWetIndex]->defaultNormalisedValue);
    EXPECT_DOUBLE_EQ (f.section.levelSlider->getDoubleClickReturnValue(),
                      (double) f.processor.pluginParameters[P::outLevelIndex]->defaultNormalisedValue);
    // The same refresh reaches the embedded scope, whose path is no longer empty.
    EXPECT_EQ (f.section.oscillComp->scopePath.isEmpty(), false);
    EXPECT_EQ (corvanteelTest::outline (f.host), "");
}
