#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace td::ui
{
/** A part of the editor's window that owns, lays out, paints and ticks its controls: a page, a
    panel's strip, a display. It spans the whole design area, so its children sit at the layout's
    design coordinates and it paints into the very device pixels the window shows at every window
    size (a child at a fractional device position would clip and round its edges differently).
    Clicks outside its controls fall through to what lies below, and screen readers and the focus
    order see its controls, never the section itself.

    Message thread only. */
class Section : public juce::Component
{
public:
    explicit Section (const juce::String& name);

    /** What never changes while its page shows (panels, fixed captions), painted into the window's
        unchanging layer under every control. */
    virtual void paintBackdrop (juce::Graphics&) const {}

    /** The editor's 33 ms timer. */
    virtual void tick() {}

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** Whether this section and the page holding it are visible (a section on a page: its page
        shows). Cheap enough for every tick. */
    bool isOnShownPage() const;
};

/** The controls under root: its children and, through every section, the sections' children, in
    paint order (back to front). Hidden ones included. */
std::vector<juce::Component*> controlsIn (const juce::Component& root);

/** Whether c and every component between it and root are visible. */
bool isShownIn (const juce::Component& root, const juce::Component& c);

/** Focus and reading order over sections: the shown, enabled controls top to bottom, then left to
    right (in root's coordinates), each followed by its own parts in JUCE's order. The keyboard
    variant keeps those that take keyboard focus. */
class ControlTraverser final : public juce::ComponentTraverser
{
public:
    explicit ControlTraverser (bool keyboardOnly)
        : keyboard (keyboardOnly)
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* step (juce::Component* current, int direction);
    bool keyboard;
};
} // namespace td::ui
