/*
 * Test helpers that drive the processor and its editor without a host. They run silent or MIDI
 * blocks through processBlock, pump the message queue by hand, and feed mouse handlers with
 * synthetic events. They also record listener callbacks into RecordingListener::events, which
 * outline() and countValueChanges() later read. Set-up checkers compare a control's properties
 * with expected values and name each mismatch. Code that may block or grow memory runs in a forked
 * child that reports over a pipe within a timeout, and TemporaryTimeZone sets TZ for its lifetime.
 */
#include "TestHelpers.h"

#include <cstdlib>
#include <ctime>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Plug-in builds permit no modal loops, so MessageManager::runDispatchLoopUntil does
// not exist; JUCE's own Linux plug-in message thread dispatches through this.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace corvanteelTest
{

//==============================================================================
TemporaryTimeZone::TemporaryTimeZone (const char* zone)
{
    // The value is copied before setenv, which may overwrite the string getenv returned.
    if (const char* existing = std::getenv ("TZ"))
    {
        previousZone = existing;
        hadPreviousZone = true;
    }

    ::setenv ("TZ", zone, 1);
    ::tzset();
}

TemporaryTimeZone::~TemporaryTimeZone()
{
    // Restores the earlier TZ, or removes it when there was none; tzset makes the C library's time
    // conversions follow the change.
    if (hadPreviousZone)
        ::setenv ("TZ", previousZone.toRawUTF8(), 1);
    else
        ::unsetenv ("TZ");

    ::tzset();
}

//==============================================================================
void RecordingListener::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Callbacks are appended in arrival order; gesture events carry 0 as their value.
    events.push_back ({ Event::value, index, newValue });
}

void RecordingListener::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    events.push_back ({ Event::gestureStart, index, 0.0f });
}

void RecordingListener::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    events.push_back ({ Event::gestureEnd, index, 0.0f });
}

int RecordingListener::countValueChanges() const
{
    // Only value events are counted, not gesture starts or ends.
    int count = 0;
    for (const auto& e : events)
        count += e.kind == Event::value ? 1 : 0;
    return count;
}

//==============================================================================
void processSilence (juce::AudioProcessor& processor, int numSamples, int blockSize)
{
    // Whole blocks only, so the count rounds up: 1000 samples in blocks of 256 run four blocks,
    // 1024 samples. The buffer is cleared each time because processBlock writes into it.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

void processWithMidi (juce::AudioProcessor& processor, const juce::MidiBuffer& midi, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    // processBlock takes a non-const MidiBuffer and may change it, so it gets a copy; everything
    // goes in one block of numSamples.
    auto copy = midi;
    processor.processBlock (buffer, copy);
}

EchoChain::BlockSettings defaultChainSettings()
{
    EchoChain::BlockSettings s;
    s.delayMs = 120.0f;
    s.feedback = 0.4f;
    s.pingOut = true;
    s.cutoffDepthHz = 3000.0f;
    s.cutoffLfoRate = 1.0f;
    s.resonance = 0.95f;
    s.modulationRate = 1.0f;
    s.separation = 1.5f;
    s.stutterLoopFraction = 0.75f;   // Stutter_Proportion at 50 %
    s.stutterRepeats = 8;
    s.stutterSpeed = 1.0f;
    s.stutterMix = 0.5f;
    return s;
}

void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Sleeps 1 ms only when no message is pending, so the loop neither spins nor delays queued
    // messages.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void click (juce::Button& button)
{
    // triggerClick delivers the click through a posted message, so the queue must run before the
    // click takes effect.
    button.triggerClick();
    runMessageLoop();
}

void dispatchPendingMessages()
{
    // Capped at 1000 so that a handler that keeps posting messages cannot keep this from
    // returning.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

// The child's only output is what it writes to the pipe, so a crash, hang or runaway allocation in
// body cannot take the test process down with it.
std::string resultInChildProcess (const std::function<std::string()>& body, int maxGrowthMb, int timeoutMs)
{
    int report[2];
    if (::pipe (report) != 0)
        return "no pipe";

    const auto pid = ::fork();
    if (pid < 0)
        return "no child";

    if (pid == 0)
    {
        ::close (report[0]);

        // ru_maxrss is a peak, so this measures how far body raised the peak. The difference is
        // divided by 1024: 40000 before and 350000 after give 302, reported if above maxGrowthMb.
        rusage before {};
        ::getrusage (RUSAGE_SELF, &before);
        auto text = body();
        rusage after {};
        ::getrusage (RUSAGE_SELF, &after);

        if (const auto grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024; grownMb > maxGrowthMb)
            text += "; memory grew by " + std::to_string (grownMb) + " MB";

        // _exit skips the exit handlers and static destructors of the forked copy, and the status
        // is 0 whatever body returned.
        [[maybe_unused]] const auto written = ::write (report[1], text.data(), text.size());
        ::_exit (0);
    }

    ::close (report[1]);
    std::string text;
    // The parent closed its write end, so read returns 0 once the child has exited.
    pollfd readable { report[0], POLLIN, 0 };
    char chunk[512];

    bool timedOut = false;

    for (;;)
    {
        // The timeout applies to each wait, not to the whole exchange, so a child that keeps
        // writing can take longer in total.
        const auto ready = ::poll (&readable, 1, timeoutMs);
        // Only the last poll decides whether an empty answer is reported as a timeout.
        timedOut = ready == 0;

        if (ready <= 0)
            break;

        const auto n = ::read (report[0], chunk, sizeof (chunk));
        if (n <= 0)
            break;
        text.append (chunk, (size_t) n);
    }

    ::close (report[0]);
    ::kill (pid, SIGKILL);
    // The child is killed unconditionally and then reaped, so the status reflects that kill
    // whenever the child was still running.
    int status = 0;
    ::waitpid (pid, &status, 0);

    // Text the child did write is returned as it is, even if it timed out later.
    if (text.empty())
        text = timedOut ? "no answer within " + std::to_string (timeoutMs) + " ms (blocked, or out of memory)"
                        : "no answer: the child ended with status " + std::to_string (status);

    return text;
}

void swapPresetsForWhatIsNoFile (const juce::File& presetFolder)
{
    // Each entry keeps a preset's name but is no regular file: a FIFO, a link to an endless
    // device, and a link to nothing; return values are not checked.
    const auto path = [&presetFolder] (const char* name) { return presetFolder.getChildFile (name).getFullPathName().toStdString(); };

    ::unlink (path ("Aaa.tqz").c_str());
    ::mkfifo (path ("Aaa.tqz").c_str(), 0600);
    ::unlink (path ("Zero.tqz").c_str());
    ::symlink ("/dev/zero", path ("Zero.tqz").c_str());
    ::unlink (path ("Gone.tqz").c_str());
    ::symlink (path ("nothing").c_str(), path ("Gone.tqz").c_str());
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
void setParameter (ZentovaAudioProcessor& processor, int index, float value)
{
    // Goes through the deprecated index-based call, so warnings are silenced around it.
    processor.setParameter (index, value);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================

namespace
{
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> downPosition, int numClicks, bool wasDragged)
    {
        const auto now = juce::Time::getCurrentTime();
        // The left button is held, the component is both target and originator, and the event and
        // press times are the same moment.
        return { juce::Desktop::getInstance().getMainMouseSource(), position,
                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                 numClicks, wasDragged };
    }
} // namespace

void pressAndRelease (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    // The handlers are called directly, so no Desktop dispatch or real pointer is involved.
    component.mouseDown (mouseEvent (component, centre, centre, 1, false));
    component.mouseUp (mouseEvent (component, centre, centre, 1, false));
}

void dragVertically (juce::Component& component, std::initializer_list<float> offsets)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseEvent (component, centre, centre, 1, false));

    // Offsets are measured from the centre, not added up: {10, 20} moves to +10 and then +20. With
    // no offsets the release happens at the centre.
    auto position = centre;
    for (auto offset : offsets)
    {
        position = centre.translated (0.0f, offset);
        component.mouseDrag (mouseEvent (component, position, centre, 1, true));
    }

    // Reported as dragged even when no offsets were given.
    component.mouseUp (mouseEvent (component, position, centre, 1, true));
}

void doubleClick (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    // Only the double-click handler runs; no down or up events are sent.
    component.mouseDoubleClick (mouseEvent (component, centre, centre, 2, false));
}

juce::Image snapshot (juce::Component& component)
{
    // Clipped to the component's bounds, at scale 1.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}


juce::String outline (const RecordingListener& listener)
{
    juce::StringArray parts;

    for (const auto& e : listener.events)
    {
        switch (e.kind)
        {
            case RecordingListener::Event::gestureStart: parts.add ("<" + juce::String (e.index)); break;
            case RecordingListener::Event::gestureEnd:   parts.add (">" + juce::String (e.index)); break;
            case RecordingListener::Event::value:        parts.add (juce::String (e.index) + "=" + juce::String (e.newValue)); break;
        }
    }

    // For example "<3 3=0.5 >3": a gesture start on 3, a value, then its end.
    return parts.joinIntoString (" ");
}


namespace
{
    void check (juce::StringArray& faults, bool ok, const char* what)
    {
        // Each failed check adds its label, so an empty join means every property matched.
        if (! ok)
            faults.add (what);
    }
} // namespace

juce::String knobSetUpFaults (juce::Slider& knob, juce::Colour accent)
{
    juce::StringArray faults;
    // The knob is expected to carry no component name.
    check (faults, knob.getName().isEmpty(), "name");
    check (faults, knob.getMinimum() == 0.0 && knob.getMaximum() == 1.0, "range");
    check (faults, knob.getInterval() == 0.001, "interval");
    check (faults, knob.getSliderStyle() == juce::Slider::RotaryVerticalDrag, "style");
    check (faults, knob.getTextBoxPosition() == juce::Slider::NoTextBox, "text box");
    check (faults, knob.getTextBoxWidth() == 80 && knob.getTextBoxHeight() == 20, "text box size");
    check (faults, knob.isTextBoxEditable(), "text box read-only");
    const auto rotary = knob.getRotaryParameters();
    check (faults, juce::approximatelyEqual (rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi)
                    && juce::approximatelyEqual (rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi), "angles");
    check (faults, knob.findColour (juce::Slider::backgroundColourId) == juce::Colour (0xff000000), "background");
    check (faults, knob.findColour (juce::Slider::thumbColourId) == accent, "thumb");
    check (faults, knob.findColour (juce::Slider::trackColourId) == accent, "track");
    check (faults, knob.findColour (juce::Slider::rotarySliderFillColourId) == accent, "fill");
    check (faults, knob.findColour (juce::Slider::rotarySliderOutlineColourId) == juce::Colour (0xffaeaeae), "outline");
    // Double-click return is expected to stay off until the first refresh.
    check (faults, ! knob.isDoubleClickReturnEnabled(), "double-click return before the first refresh");
    return faults.joinIntoString (", ");
}

juce::String captionSetUpFaults (juce::Label& caption, const juce::String& text)
{
    juce::StringArray faults;
    check (faults, caption.getName().isEmpty(), "name");
    check (faults, caption.getText() == text, "text");
    check (faults, juce::approximatelyEqual (caption.getFont().getHeight(), 12.0f) && caption.getFont().getStyleFlags() == 0, "font");
    check (faults, caption.getJustificationType() == juce::Justification (juce::Justification::centred), "justification");
    check (faults, ! caption.isEditableOnSingleClick() && ! caption.isEditableOnDoubleClick(), "editable");
    check (faults, ! caption.getWantsKeyboardFocus(), "focus");
    check (faults, caption.findColour (juce::Label::textColourId) == juce::Colour (0xffaeaeae), "text colour");
    check (faults, caption.findColour (juce::TextEditor::textColourId) == juce::Colour (0xff000000), "editor text");
    check (faults, caption.findColour (juce::TextEditor::backgroundColourId) == juce::Colour (0x00000000), "editor background");
    return faults.joinIntoString (", ");
}

juce::String toggleSetUpFaults (juce::Button& toggle, const juce::String& componentName, const juce::String& text)
{
    juce::StringArray faults;
    check (faults, toggle.getName() == componentName, "name");
    check (faults, toggle.getButtonText() == text, "text");
    check (faults, toggle.getTooltip().isEmpty(), "tooltip");
    check (faults, toggle.getClickingTogglesState(), "clicking toggles");
    check (faults, ! toggle.getWantsKeyboardFocus(), "focus");
    check (faults, toggle.findColour (juce::TextButton::buttonColourId) == juce::Colour (0xffaeaeae), "button colour");
    check (faults, toggle.findColour (juce::TextButton::buttonOnColourId) == juce::Colour (0xffaeaeae), "on colour");
    check (faults, toggle.findColour (juce::TextButton::textColourOnId) == juce::Colour (0xff000000), "text on");
    check (faults, toggle.findColour (juce::TextButton::textColourOffId) == juce::Colour (0xffaeaeae), "text off");
    return faults.joinIntoString (", ");
}

bool noParameterLearnt (ZentovaAudioProcessor& processor, int expectedController)
{
    // True only when every parameter is unarmed and bound to expectedController, e.g. -1, the
    // value the processor stores when no binding was read.
    for (auto* parameter : processor.pluginParameters)
        if (parameter->learnArmed.load() || parameter->midiCC.load() != expectedController)
            return false;

    return true;
}


bool nearColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Each channel is 0 to 255, and the tolerance is inclusive.
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

float knobHubExtent (const juce::Image& image, juce::Point<int> knobCentre, float knobRadius)
{
    const float hubBrightness = juce::Colour (0xffaeaeae).getBrightness();

    // At either end of its travel the pointer runs 36 degrees off straight down and
    // crosses this column within 0.2 r of the centre, where the hub is solid anyway;
    // the rows summed end inside the black body, well short of the outer ring.
    const int firstRow = (int) std::ceil (0.25f * knobRadius);
    // Rows above firstRow count as solid hub. With radius 40, rows 10 to 27 are summed onto 10, so
    // a solid hub gives about 28; a pixel brighter than the hub grey adds more than 1.
    auto extent = (float) firstRow;

    for (int row = firstRow; row < (int) (0.7f * knobRadius); ++row)
        extent += image.getPixelAt (knobCentre.x, knobCentre.y + row).getBrightness() / hubBrightness;

    return extent;
}

juce::Image paintSectionOnly (juce::Component& section)
{
    // Starts cleared to transparent, and only this component's paint runs, so child components are
    // not drawn.
    juce::Image image (juce::Image::ARGB, section.getWidth(), section.getHeight(), true);
    juce::Graphics g (image);
    section.paint (g);
    return image;
}

} // namespace corvanteelTest
