#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brightoak::hardware
{
/** An underlined text link of the header strip. A click (press and release inside, without a
    drag) asks the address supplier for the address, so it can follow the interface language, and
    hands it to the open action, which by default opens the system browser. Message thread only. */
class HeaderLink final : public juce::Component
{
public:
    using AddressSupplier = std::function<juce::URL()>;
    using OpenAction = std::function<void (const juce::URL&)>;

    /** name becomes the component name. Message thread. */
    HeaderLink (const juce::String& name, const juce::String& caption, AddressSupplier addressSupplier);

    /** Replaces what a click does with the address (tests and embedding hosts). Message thread. */
    void setOpenAction (OpenAction action) { openAction = std::move (action); }

    /** Text and underline colour while not hovered; repaints. Message thread. */
    void setLinkColour (juce::Colour colour);

    bool isHovered() const noexcept { return hovered; }
    const juce::String& getCaption() const noexcept { return caption; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    OpenAction openAction;
    juce::String caption;
    AddressSupplier addressSupplier;
    bool hovered = false;
    juce::Colour linkColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderLink)
};
} // namespace brightoak::hardware
