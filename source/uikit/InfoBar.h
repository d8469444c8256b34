#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brightoak::hardware
{
/** The description strip under the header: a small lime dot and up to four lines of text. Shows
    the text its owner sets, or the idle text while that is empty. Transparent to the mouse, so
    hovering over it reaches the editor beneath. Message thread only. */
class InfoBar final : public juce::Component
{
public:
    using TextSupplier = std::function<juce::String()>;

    /** idleTextSupplier gives the text shown while no text is set (may be empty). Message thread. */
    explicit InfoBar (TextSupplier idleTextSupplier);

    /** Stores and shows a text; the same text again changes nothing and does not repaint, so the
        owner may call this on every timer tick. Message thread. */
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    /** The text the bar draws: the text, else the idle text. Message thread. */
    const juce::String& getShownText() const noexcept { return shownText; }

    /** Font of the text (default: the default font at 11.5); repaints. Message thread. */
    void setFont (const juce::Font& font);

    void paint (juce::Graphics&) override;

private:
    void refreshShownText();

    TextSupplier idleTextSupplier;
    juce::String text;
    juce::String shownText;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBar)
};
} // namespace brightoak::hardware
