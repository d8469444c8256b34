#pragma once

#include "Keybed.h"

namespace td::ui
{
/** What a screen reader and the keyboard see of one key: it paints nothing and lets the mouse
    through to the keybed. */
class Keybed::AccessibleKey final : public juce::Component, private juce::Timer
{
public:
    AccessibleKey (Keybed& owner, int displayIndex)
        : keybed (owner),
          position (displayIndex)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        setPaintingIsUnclipped (true);
    }

    ~AccessibleKey() override { release(); }

    int note() const { return Keybed::noteAtPosition (position, keybed.phraseZoneStart()); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
            return false;
        // Key repeat calls this again while the key is down; the check keeps it to one note-on.
        // Repeats are still reported as handled.
        if (heldNote < 0)
            hold();
        return true;
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        // A release of some other key arrives here too, so the note ends only once both Space and
        // Return are up. While the timer runs, the note belongs to press and is left to it.
        if (! isKeyDown && heldNote >= 0 && ! isTimerRunning() && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey)
            && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        {
            release();
            return true;
        }
        return false;
    }

    // The key-up would go to whichever component has the focus next, leaving the note hanging.
    void focusLost (FocusChangeType) override { release(); }

    /** A screen reader's press: the note sounds briefly. */
    void press()
    {
        if (heldNote < 0)
        {
            hold();
            startTimer (noteOnHoldMs); // a screen reader's "press" holds the note this long
        }
    }

    void release()
    {
        stopTimer();
        if (heldNote >= 0)
        {
            keybed.playFromKeyboard (heldNote, false);
            heldNote = -1;
        }
    }

    int getHeldNote() const noexcept { return heldNote; }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { press(); }));
    }

private:
    void hold()
    {
        // The note is fixed at the start, because note() would give another one if the zone moved
        // before the release.
        heldNote = note();
        keybed.playFromKeyboard (heldNote, true);
    }

    void timerCallback() override { release(); }

    static constexpr int noteOnHoldMs = 150;

    Keybed& keybed;
    int position;
    int heldNote = -1;
};
} // namespace td::ui
