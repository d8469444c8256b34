#pragma once

#include "PresetSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include <memory>

namespace brightoak
{
/** The one-row preset browser: previous, an LCD display of the current preset (badge, name, "*"
    while modified) that opens the preset menu, next, SAVE and DEL. SAVE turns the display into a
    name field; DEL (for a user preset or none) turns the row into a YES/NO confirmation. The menu
    lists the presets and offers export and import through asynchronous file dialogs.

    Knows nothing of the preset format: it drives a PresetSource, which must outlive it.
    Message thread only; the menu, dialog and text-field callbacks reach the bar through safe
    pointers. */
class PresetBar : public juce::Component, public juce::Timer
{
public:
    enum class Mode
    {
        browsing,
        naming,
        confirming
    };

    /** The LCD: badge, name and modified star; a press opens the preset menu. */
    class LcdDisplay final : public juce::Component
    {
    public:
        explicit LcdDisplay (PresetBar& owner);

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        bool isHovered() const noexcept { return hovered; }

    private:
        PresetBar& bar;
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE (LcdDisplay)
    };

    /** The "<" and ">" step buttons: a chevron over a faint base line. */
    class ChevronButton final : public juce::Button
    {
    public:
        explicit ChevronButton (const juce::String& chevron);

        const juce::String& getChevronText() const noexcept { return chevronText; }

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::String chevronText;

        JUCE_DECLARE_NON_COPYABLE (ChevronButton)
    };

    /** SAVE, DEL, YES and NO: a dark stamp with a coloured stripe along its top. */
    class StampButton final : public juce::Button
    {
    public:
        enum Kind
        {
            saveKind = 0,
            deleteKind = 1,
            yesKind = 2,
            noKind = 3
        };

        StampButton (const juce::String& caption, int kind);

        int getKind() const noexcept { return kind; }
        const juce::String& getCaption() const noexcept { return caption; }

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::String caption;
        int kind;

        JUCE_DECLARE_NON_COPYABLE (StampButton)
    };

    /** The preset menu's look: dark, accent frame, tinted section headers. */
    class MenuLook final : public juce::LookAndFeel_V4
    {
    public:
        MenuLook();

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
        juce::Font getPopupMenuFont() override;

    private:
        JUCE_DECLARE_NON_COPYABLE (MenuLook)
    };

    /** Menu item IDs; factory presets start at 1, user presets at firstUserItemId. */
    static constexpr int firstUserItemId = 1001;
    static constexpr int lastUserItemId = 1999;
    static constexpr int exportItemId = 2001;
    static constexpr int importItemId = 2002;
    static constexpr int firstActionItemId = 3001;

    /** An entry the bar's owner adds at the end of the preset menu, after its own section. */
    struct MenuAction
    {
        std::function<juce::String()> text; ///< asked each time the menu opens (the language may change)
        std::function<void()> run;
    };

    /** Replaces the owner's menu entries. Message thread. */
    void setMenuActions (std::vector<MenuAction> actions) { menuActions = std::move (actions); }

    /** Sets the source's change callback, refreshes and starts the 8 Hz modified poll. Message thread. */
    explicit PresetBar (PresetSource& source);

    /** Stops the poll, clears the source's change callback and closes any open file dialog. */
    ~PresetBar() override;

    /** The badge of a preset index: "---" for none, "F01" … for factory, "U01" … for user presets. */
    static juce::String badgeText (int index, int factoryCount);

    /** Enables DEL exactly for a user preset or none, then repaints the display. Message thread. */
    void refresh();

    Mode getMode() const noexcept { return mode; }

    /** The modified flag last read by the poll; the display draws its star from it. Message thread. */
    bool isShowingModified() const noexcept { return lastModified; }

    /** Builds the preset menu as it would open now. Message thread. */
    juce::PopupMenu buildMenu();

    /** Opens the preset menu attached to the display. Message thread. */
    void showMenu();

    /** Acts on a menu result (0 or less: dismissed). Message thread. */
    void handleMenuResult (int itemId);

    /** Asks the source to write the current preset to a file chosen in the export dialog. Message thread. */
    void exportTo (const juce::File& file);

    /** Imports a file chosen in the import dialog; refreshes when the source took it. Message thread. */
    void importFrom (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 8 Hz poll of the source's modified flag. Message thread. */
    void timerCallback() override;

private:
    void enterNaming();
    void commitNaming();
    void cancelNaming();
    void enterConfirming();
    void confirmDelete();
    void showMode (Mode newMode);
    void launchExportDialog();
    void launchImportDialog();

    PresetSource& source;
    LcdDisplay display { *this };
    ChevronButton previous { "<" };
    ChevronButton next { ">" };
    StampButton save { "SAVE", StampButton::saveKind };
    StampButton remove { "DEL", StampButton::deleteKind };
    StampButton yes { "YES", StampButton::yesKind };
    StampButton no { "NO", StampButton::noKind };
    juce::TextEditor nameField;
    juce::Label prompt;
    MenuLook menuLook;
    std::vector<MenuAction> menuActions;
    bool lastModified = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Mode mode = Mode::browsing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace brightoak
