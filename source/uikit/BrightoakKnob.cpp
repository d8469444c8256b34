/*
 * Implements a rotary slider that formats its value as text, maps it to angles, paints a plain
 * look and lets the user type a value. Painting reads the slider through valueAngle, originAngle
 * and getValueText, so arc, dot and text follow the same value. A double click places a text
 * editor in the parent component; Return, Escape, loss of focus and clicks elsewhere all end in
 * closeValueEditor. The editing flag marks that session: it blocks a second editor and lets the
 * closing code run once. The destructor undoes the same registrations but commits nothing.
 */
#include "BrightoakKnob.h"

#include "BrightoakTheme.h"

#include <cmath>

namespace
{
// Clockwise from the top: 225 degrees is lower left and 495 degrees, one turn past 135, is lower
// right. The sweep is 270 degrees with the gap at the bottom.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;
constexpr float minimumArcSpan = 0.0001f;

// Half of the last digit shown with one decimal: 2.97 would print as 3.0 and so reads 3, while
// 2.94 stays 2.9.
constexpr double integerTolerance = 0.05;
constexpr double rangeEpsilon = 1e-9;
// The last valid index of the table below; the two must change together, as formatValue clamps to
// this before indexing.
constexpr int lastNoteValue = 8;
constexpr const char* noteValueNames[] = { "1/1", "1/2", "1/4D", "1/4", "1/8D", "1/8", "1/8T", "1/16", "1/16T" };

// Inline editor geometry and colours (pixels, ARGB).
constexpr int entryMinimumWidth = 54;
constexpr int entryHeight = 20;
constexpr float entryFontHeight = 12.0f;
constexpr juce::uint32 entryBackground = 0xff1e1e28;
constexpr juce::uint32 entryOutline = 0xff3a3a50;
constexpr float entryTextAlpha = 0.9f;

// Base knob look.
constexpr float bodyInset = 3.0f;
constexpr float minimumBodyRadius = 5.0f;
constexpr juce::uint32 bodyFill = 0xff1e1e28;
constexpr juce::uint32 bodyOutline = 0xff28283a;
constexpr float bodyOutlineAlpha = 0.95f;
constexpr float trackAlpha = 0.9f;
constexpr float trackRatio = 0.11f;
constexpr float trackMin = 1.5f;
constexpr float trackMax = 2.5f;
constexpr float arcInset = 3.5f;
constexpr float minimumArcRadius = 4.0f;
constexpr float dotRatio = 2.2f;
constexpr float dotMin = 3.0f;
constexpr float dotMax = 5.0f;
constexpr float textRatio = 0.62f;
constexpr float textMinHeight = 10.0f;
constexpr float textMaxHeight = 13.0f;
constexpr float textAlpha = 0.8f;
constexpr float textBoxWidthRatio = 1.75f;
constexpr float textBoxHeightRatio = 0.95f;
constexpr float minimumTextScale = 0.6f;

juce::String integerText (double v)
{
    // Halves round away from zero, so -2.5 reads -3. Going through an integer also means -0.4
    // reads 0, without a minus sign.
    return juce::String (static_cast<juce::int64> (std::llround (v)));
}

juce::Path arcPath (float cx, float cy, float radius, float from, float to)
{
    juce::Path path;
    path.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return path;
}
} // namespace

//==============================================================================
BrightoakKnob::BrightoakKnob (int group, int format)
    : colourGroup (group),
      valueFormat (format)
{
    // The slider's own text box is off because paint draws the value and mouseDoubleClick supplies
    // the editor. The last rotary argument stops a drag at the ends of the sweep instead of
    // wrapping round.
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (rotaryStart, rotaryEnd, true);
}

BrightoakKnob::~BrightoakKnob()
{
    if (! editing)
        return;

    // The owner destroyed the knob while its value was being typed: drop the text unseen.
    juce::Desktop::getInstance().removeGlobalMouseListener (&clickListener);
    clickListener.knob = nullptr;
    clickListener.editor = nullptr;
    // The callbacks go before the editor leaves its parent, because removing a focused editor can
    // report lost focus. Their weak pointer still finds the knob here, as the Component base is
    // not yet destroyed, and they would commit the text.
    valueEditor->onReturnKey = nullptr;
    valueEditor->onEscapeKey = nullptr;
    valueEditor->onFocusLost = nullptr;
    if (auto* parent = valueEditor->getParentComponent())
        parent->removeChildComponent (valueEditor.get());
}

juce::Colour BrightoakKnob::accentForGroup (int group)
{
    // Any number outside 1 to 6, 0 included, takes the default accent.
    switch (group)
    {
        case 1:
            return juce::Colour (0xfff5a623);
        case 2:
            return juce::Colour (0xff36d6e7);
        case 3:
            return juce::Colour (0xff94a3b8);
        case 4:
            return juce::Colour (0xffa78bfa);
        case 5:
            return juce::Colour (0xff2dd4bf);
        case 6:
            return juce::Colour (0xff4a6070);
        default:
            return juce::Colour (0xffc5f536);
    }
}

juce::String BrightoakKnob::formatValue (int format, double v, double minimum, double maximum)
{
    switch (format)
    {
        case plainNumber:
            return std::abs (v - std::round (v)) < integerTolerance ? integerText (v) : juce::String (v, 1);
        case milliseconds:
            return integerText (v) + " ms";
        case percent:
            return integerText (v) + " %";
        case decibels:
            // Only values above zero get a plus; negative ones bring their own minus.
            return (v > 0.0 ? "+" : "") + juce::String (v, 1) + " dB";
        case hertz:
            // 440.4 reads 440 Hz, while below 10 two decimals are kept, as in 0.25 Hz.
            return (v >= 10.0 ? integerText (v) : juce::String (v, 2)) + " Hz";
        case twoDecimals:
            return juce::String (v, 2);
        case noteValue:
        {
            // Rounded, then clamped to the table: 2.4 picks entry 2, 1/4D, and 11 picks the last,
            // 1/16T.
            const auto index = juce::jlimit<long long> (0, lastNoteValue, std::llround (v));
            return noteValueNames[index];
        }
        case rangePercent:
        {
            // The position within the range, not the value itself: 45 in 20 to 120 reads 25%. An
            // empty range reads 0% instead of dividing by zero.
            const double span = maximum - minimum;
            const double share = span > rangeEpsilon ? (v - minimum) / span * 100.0 : 0.0;
            return integerText (share) + "%";
        }
        case signedPercent:
        {
            // Each side is measured against its own limit. In -12 to 24, 6 reads +25% and -6 reads
            // -50%. A side whose limit is zero leaves the share at 0.
            double share = 0.0;
            if (v >= 0.0 && maximum > rangeEpsilon)
                share = v / maximum * 100.0;
            else if (v < 0.0 && minimum < -rangeEpsilon)
                share = v / std::abs (minimum) * 100.0;
            // Rounding comes before the sign is chosen, so a share of 0.3 reads 0% and not +0%.
            const auto rounded = std::llround (share);
            return (rounded > 0 ? "+" : "") + juce::String (static_cast<juce::int64> (rounded)) + "%";
        }
        default:
            return juce::String (v, 1);
    }
}

void BrightoakKnob::setValueFormatter (std::function<juce::String (double)> formatter)
{
    valueFormatter = std::move (formatter);
    repaint();
}

juce::Colour BrightoakKnob::getAccentColour() const noexcept
{
    // Alpha 0 marks the override as unset, and the group's colour is used.
    return accentOverride.getAlpha() != 0 ? accentOverride : accentForGroup (colourGroup);
}

juce::String BrightoakKnob::getValueText() const
{
    const double v = getValue();
    // A formatter replaces the built-in format completely and receives the raw value, so it must
    // add its own unit.
    if (valueFormatter)
        return valueFormatter (v);
    return formatValue (valueFormat, v, getMinimum(), getMaximum());
}

//==============================================================================
float BrightoakKnob::angleOfProportion (double proportion) const
{
    const auto rotary = getRotaryParameters();
    // Linear in the proportion: 0.5 gives 1.25 pi + 0.75 pi = 2 pi, straight up.
    return rotary.startAngleRadians + static_cast<float> (proportion) * (rotary.endAngleRadians - rotary.startAngleRadians);
}

float BrightoakKnob::valueAngle()
{
    // The slider's own mapping includes any skew of the range, so the drawn angle agrees with
    // dragging.
    return angleOfProportion (juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue())));
}

float BrightoakKnob::originAngle()
{
    // A range that goes below zero grows its arc from zero. In an unskewed -12 to 24 zero sits a
    // third of the way round; in -60 to 0 it is the far end, and the arc runs backwards from
    // there.
    if (getMinimum() < 0.0)
        return angleOfProportion (valueToProportionOfLength (0.0));
    return getRotaryParameters().startAngleRadians;
}

juce::Font BrightoakKnob::entryFont()
{
    // The plain default font stands in when the mono typeface is not available; paint makes the
    // same choice.
    if (BrightoakTheme::detail::monoTypeface() != nullptr)
        return BrightoakTheme::monoFont (entryFontHeight);
    return juce::Font (juce::FontOptions (entryFontHeight));
}

void BrightoakKnob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - bodyInset;
    // With an inset of 3 this leaves anything under 16 pixels on its shorter side undrawn.
    if (radius < minimumBodyRadius)
        return;

    const auto centre = bounds.getCentre();
    const float cx = centre.x;
    const float cy = centre.y;
    const float a = valueAngle();
    const float o = originAngle();
    const auto rotary = getRotaryParameters();
    const auto accent = getAccentColour();

    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colour (bodyFill));
    g.fillEllipse (body);
    g.setColour (juce::Colour (bodyOutline).withMultipliedAlpha (bodyOutlineAlpha));
    g.drawEllipse (body, 1.0f);

    // A radius of 20 gives a track 2.2 wide; the limits keep it between 1.5 and 2.5 on very small
    // and large knobs.
    const float trackWidth = juce::jlimit (trackMin, trackMax, radius * trackRatio);
    // Half the stroke is taken off as well, so the track's outer edge, not its middle, lies 3.5
    // pixels inside the body: 20 - 3.5 - 1.1 = 15.4.
    const float arcRadius = juce::jmax (radius - arcInset - trackWidth * 0.5f, minimumArcRadius);
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (juce::Colour (bodyOutline).withMultipliedAlpha (trackAlpha));
    g.strokePath (arcPath (cx, cy, arcRadius, rotary.startAngleRadians, rotary.endAngleRadians), stroke);
    // At the origin the rounded stroke ends would have no arc between them, so only the dot shows
    // the value.
    if (std::abs (a - o) > minimumArcSpan)
    {
        g.setColour (accent);
        g.strokePath (arcPath (cx, cy, arcRadius, juce::jmin (a, o), juce::jmax (a, o)), stroke);
    }

    const float dot = juce::jlimit (dotMin, dotMax, trackWidth * dotRatio);
    // Sine for x and minus cosine for y match JUCE's arc angles, which start at the top and run
    // clockwise, so the dot sits on the arc's end.
    const juce::Point<float> dotCentre (cx + arcRadius * std::sin (a), cy - arcRadius * std::cos (a));
    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (dotCentre));

    const float scaled = radius * textRatio;
    // A radius of 20 gives 12.4. Small knobs keep 10 and rely on drawFittedText, which may squeeze
    // the text to 60% of its width.
    const float textHeight = scaled < textMinHeight ? textMinHeight : juce::jmin (textMaxHeight, scaled);
    const auto font =
        BrightoakTheme::detail::monoTypeface() != nullptr ? BrightoakTheme::monoFont (textHeight) : juce::Font (juce::FontOptions (textHeight));
    const auto textBox = juce::Rectangle<float> (static_cast<float> (static_cast<int> (textBoxWidthRatio * radius)),
                                                 static_cast<float> (static_cast<int> (textBoxHeightRatio * radius)))
                             .withCentre (centre)
                             .toNearestInt();
    g.setColour (valueTextOverride.getAlpha() != 0 ? valueTextOverride : juce::Colours::white.withAlpha (textAlpha));
    g.setFont (font);
    g.drawFittedText (getValueText(), textBox, juce::Justification::centred, 1, minimumTextScale);
}

//==============================================================================
void BrightoakKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* parent = getParentComponent();
    // The editor lives in the parent, where it can be wider than the knob without being clipped,
    // so a knob without a parent cannot open one.
    if (editing || ! isEnabled() || parent == nullptr)
        return;

    editing = true;
    const double v = getValue();
    // A bare number without unit or custom formatting, because closeValueEditor reads the text
    // back as a number.
    const auto text = std::abs (v - std::round (v)) < integerTolerance ? integerText (v) : juce::String (v, 1);

    valueEditor = std::make_unique<juce::TextEditor>();
    auto& entry = *valueEditor;
    entry.setFont (entryFont());
    entry.setJustification (juce::Justification::centred);
    entry.setColour (juce::TextEditor::backgroundColourId, juce::Colour (entryBackground));
    entry.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (entryTextAlpha));
    entry.setColour (juce::TextEditor::outlineColourId, juce::Colour (entryOutline));
    entry.setColour (juce::TextEditor::focusedOutlineColourId, getAccentColour());
    entry.setColour (juce::TextEditor::highlightColourId, juce::Colour (entryOutline));
    entry.setText (text, false);
    entry.selectAll();

    const auto knobBounds = getBounds();
    const int width = juce::jmax (knobBounds.getWidth(), entryMinimumWidth);
    // Centred on the knob in the parent's coordinates. A knob 40 wide at x = 100 gets an editor 54
    // wide at 100 + 20 - 27 = 93.
    entry.setBounds (knobBounds.getX() + knobBounds.getWidth() / 2 - width / 2, knobBounds.getY() + knobBounds.getHeight() / 2 - entryHeight / 2,
                     width, entryHeight);
    parent->addAndMakeVisible (entry);
    entry.grabKeyboardFocus();

    clickListener.knob = this;
    clickListener.editor = &entry;
    // A click on a component that takes no keyboard focus would not make the editor lose focus, so
    // clicks are watched across the whole desktop.
    juce::Desktop::getInstance().addGlobalMouseListener (&clickListener);

    // The editor may outlive a knob its owner deletes; each callback checks first.
    juce::Component::SafePointer<BrightoakKnob> safeThis (this);
    // The callbacks are set only after the editor has taken focus, so focus changes while it opens
    // cannot close it.
    entry.onReturnKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeValueEditor (true);
    };
    entry.onEscapeKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeValueEditor (false);
    };
    entry.onFocusLost = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->closeValueEditor (true);
    };
}

void BrightoakKnob::closeValueEditor (bool commit)
{
    if (! editing)
        return;

    // Cleared before anything else, so a nested call caused by the steps below returns at once.
    editing = false;
    juce::Desktop::getInstance().removeGlobalMouseListener (&clickListener);
    clickListener.knob = nullptr;
    clickListener.editor = nullptr;

    // Moving the editor out leaves the member empty for the next session. Shared ownership is
    // needed because callAsync stores its function in a copyable std::function.
    std::shared_ptr<juce::TextEditor> closing (std::move (valueEditor));
    closing->onReturnKey = nullptr;
    closing->onEscapeKey = nullptr;
    closing->onFocusLost = nullptr;

    if (commit)
    {
        // Leading number only ("250ms" reads 250); text without one reads 0.
        double typed = closing->getText().getDoubleValue();
        // A NaN fails both comparisons in jlimit and would pass through as the new value.
        if (std::isnan (typed))
            typed = 0.0;
        // Typed values beyond the range are held at its ends, so 500 in a range up to 250 sets
        // 250. Listeners are told asynchronously, after this close has finished.
        setValue (juce::jlimit (getMinimum(), getMaximum(), typed), juce::sendNotificationAsync);
    }

    // The parent is asked of the editor itself, so the removal works even if the knob has moved to
    // another parent since.
    if (auto* parent = closing->getParentComponent())
        parent->removeChildComponent (closing.get());

    // This may run inside the editor's own key or focus callback: delete it on a later turn.
    juce::MessageManager::callAsync ([closing] {});
}

void BrightoakKnob::GlobalClickListener::mouseDown (const juce::MouseEvent& e)
{
    if (knob == nullptr || editor == nullptr)
        return;

    auto* clicked = e.eventComponent;
    // Clicks inside the editor or its children only move the caret or selection and must leave it
    // open.
    if (clicked == editor || editor->isParentOf (clicked))
        return;

    // The call resets both pointers of this listener, so neither may be used after it.
    knob->closeValueEditor (true);
}
