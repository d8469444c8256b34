/*
 * Builds a fixed board that shows each widget kind posed in a range of states, together with the
 * captions that name them. The constructor runs one add method per section, from top to bottom.
 * Each of them walks a table of states, creates widgets through place, and moves the shared
 * cursorY down with section and nextRow. Hover, pressed and dialog states are forced by setting
 * them or by calling handlers directly, since no real mouse is involved. Only captions, titles and
 * the background are painted here; the widgets draw themselves as child components.
 */
#include "KitGallery.h"

#include "uikit/AxisBar.h"
#include "uikit/BrightoakHardwareKnob.h"
#include "uikit/BrightoakLedButton.h"
#include "uikit/BrightoakSelectButton.h"
#include "uikit/BrightoakSlider.h"
#include "uikit/BrightoakTheme.h"
#include "uikit/HeaderLink.h"
#include "uikit/InfoBar.h"

namespace td::cli
{
namespace
{
// All positions are in unscaled pixels. The margins leave 1200 usable pixels across, and the add
// methods place their widgets with fixed steps and do not wrap by themselves, so a longer table
// has to be checked against this width.
constexpr int boardWidth = 1240;
constexpr int margin = 20;
constexpr int titleHeight = 22;
constexpr int captionHeight = 16;
constexpr int rowGap = 14;
constexpr juce::uint32 boardColour = 0xff101419;
constexpr juce::uint32 titleColour = 0xffeef4fb;
constexpr juce::uint32 captionColour = 0xff8f9aa6;
constexpr juce::uint32 orange = 0xfff5a623;
constexpr juce::uint32 lime = 0xffc5f536;
constexpr juce::uint32 pink = 0xffff5c8a;

/** A small fixed catalogue for the preset bars. */
class GalleryPresets final : public brightoak::PresetSource
{
public:
    GalleryPresets (int currentIndex, bool isModifiedNow)
        : current (currentIndex),
          modified (isModifiedNow)
    {
    }

    int getNumPresets() const override { return names.size(); }
    int getNumFactoryPresets() const override { return factoryCount; }
    int getCurrentIndex() const override { return current; }
    juce::String getPresetName (int index) const override { return names[index]; }
    // A current index of -1 stands for no preset: juce::StringArray returns an empty string for an
    // index out of range, so this needs no check of its own.
    juce::String getCurrentPresetName() const override { return names[current]; }
    bool isFactoryPreset (int index) const override { return index >= 0 && index < factoryCount; }
    // The actions do nothing and the file and save calls report failure, so working a bar's
    // buttons cannot change the preset that it was built to show.
    void loadPrevious() override {}
    void loadNext() override {}
    void loadPreset (int) override {}
    bool saveUserPreset (const juce::String&) override { return false; }
    bool deleteCurrentPreset() override { return false; }
    bool isModified() override { return modified; }
    bool supportsPresetFiles() const override { return true; }
    bool exportCurrentPreset (const juce::File&) override { return false; }
    bool importPresetFile (const juce::File&) override { return false; }
    juce::String getFileWildcard() const override { return "*.preset"; }

private:
    static constexpr int factoryCount = 3;
    // The first factoryCount names are the factory presets, so indices 0 to 2 are factory and 3
    // and 4 are user presets. addPresetBars picks its cases by these positions; reordering the
    // names changes what its captions describe.
    juce::StringArray names { "INIT / DEFAULT", "ROOM / WIDE", "TIGHT / DRY", "MY KICK", "A VERY LONG USER PRESET NAME THAT KEEPS GOING" };
    int current;
    bool modified;
};

/** Paints a popup menu's rows with a look-and-feel, the way an open menu would show them. */
class MenuSample final : public juce::Component
{
public:
    struct Row
    {
        // Rows are written as positional aggregates, so the field order matters. For example {
        // text, false, false, true, true } is an active, highlighted row, and { "", true } is a
        // separator. Fields left out keep the defaults below.
        juce::String text;
        bool separator = false;
        bool header = false;
        bool active = true;
        bool highlighted = false;
        bool ticked = false;
        bool subMenu = false;
    };

    MenuSample (juce::LookAndFeel& look, std::vector<Row> menuRows, int rowHeight)
        : lookAndFeel (look),
          rows (std::move (menuRows)),
          itemHeight (rowHeight)
    {
    }

    // Stacks the rows from y = 2 downwards. The look-and-feel decides each height, so separators
    // may differ from text rows, and the sample neither grows nor scrolls: rows beyond the
    // component's fixed bounds are clipped.
    void paint (juce::Graphics& g) override
    {
        lookAndFeel.drawPopupMenuBackground (g, getWidth(), getHeight());
        int y = 2;
        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            // Only the height is used. The ideal width in w is ignored, because every row is
            // stretched to the sample's width less one pixel on each side.
            lookAndFeel.getIdealPopupMenuItemSize (row.text, row.separator, itemHeight, w, h);
            const juce::Rectangle<int> area (1, y, getWidth() - 2, h);
            if (row.header)
                lookAndFeel.drawPopupMenuSectionHeader (g, area, row.text);
            else
                lookAndFeel.drawPopupMenuItem (g, area, row.separator, row.active, row.highlighted, row.ticked, row.subMenu, row.text, {}, nullptr,
                                               nullptr);
            y += h;
        }
    }

private:
    // Held by reference, so the look-and-feel has to outlive the sample. KitGallery passes its own
    // members and destroys the widgets before them.
    juce::LookAndFeel& lookAndFeel;
    std::vector<Row> rows;
    int itemHeight;
};

/** A combo box drawn as pressed, which a window-less render cannot reach by clicking. */
class OpenComboSample final : public juce::Component
{
public:
    explicit OpenComboSample (juce::ComboBox& comboToDraw)
        : combo (comboToDraw)
    {
    }

    void paint (juce::Graphics& g) override
    {
        // The true argument is the pressed flag. The whole area is also passed as the button area,
        // and the referenced combo box supplies the state that the look-and-feel reads.
        getLookAndFeel().drawComboBox (g, getWidth(), getHeight(), true, 0, 0, getWidth(), getHeight(), combo);
        g.setColour (combo.findColour (juce::ComboBox::textColourId));
        g.setFont (getLookAndFeel().getComboBoxFont (combo));
        // drawComboBox leaves out the text, which a real combo box shows in a child label, so it
        // is drawn here. At a width of 150 the text box runs from x = 9 to 135, which keeps 15
        // pixels free on the right.
        g.drawText (combo.getText(), juce::Rectangle<int> (9, 1, getWidth() - 24, getHeight() - 2), juce::Justification::centredLeft, true);
    }

private:
    juce::ComboBox& combo;
};

// Makes a mouse event at the centre of the component, with no buttons, no clicks and no drag, to
// be passed straight to mouseEnter. The centre comes from the current size, so call it after the
// bounds are set: a 48 x 24 component gives the point (24, 12).
juce::MouseEvent hoverEvent (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre (static_cast<float> (c.getWidth()) * 0.5f, static_cast<float> (c.getHeight()) * 0.5f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, centre, now, 0, false);
}
} // namespace

//==============================================================================
KitGallery::KitGallery()
{
    // Set before any child is added, so that children find this look-and-feel through their parent
    // as soon as they are placed.
    setLookAndFeel (&lookAndFeel);
    cursorY = margin;

    addSelectButtons();
    addLedButtons();
    addPlainKnobs();
    addHardwareKnobs();
    addSliders();
    addStockWidgets();
    addPresetBars();
    addHeaderPieces();
    addAxisBars();

    // The height is known only after the last section has moved cursorY. With the present tables
    // cursorY ends at 1586, which gives a board of 1240 x 1606.
    setSize (boardWidth, cursorY + margin);
}

KitGallery::~KitGallery()
{
    // The widgets go first, while the look-and-feels and preset sources they were built on still
    // exist. Detaching the look-and-feel afterwards matters too, because JUCE asserts when one is
    // destroyed while a component still uses it.
    widgets.clear();
    setLookAndFeel (nullptr);
}

void KitGallery::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (boardColour));
    for (const auto& caption : captions)
    {
        g.setColour (juce::Colour (caption.title ? titleColour : captionColour));
        g.setFont (caption.title ? BrightoakTheme::sansBoldFont (14.0f) : BrightoakTheme::sansFont (11.0f));
        g.drawText (caption.text, caption.area, caption.title ? juce::Justification::centredLeft : juce::Justification::centredTop, true);
        // Draws a one pixel rule inside the title area, across the usable width. For the first
        // title, which spans y 20 to 42, the rule is at y = 40.
        if (caption.title)
            g.fillRect (caption.area.getX(), caption.area.getBottom() - 2, boardWidth - 2 * margin, 1);
    }
}

// Takes ownership of the widget, shows it at the given bounds and returns a reference for further
// setup. The reference stays valid as more widgets are added, because the vector moves the owning
// pointers and not the components. It does not touch cursorY; callers do that through nextRow.
template <typename ComponentType>
ComponentType& KitGallery::place (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption)
{
    auto& c = *component;
    addAndMakeVisible (c);
    c.setBounds (bounds);
    // The caption box starts 3 pixels below the widget and reaches 20 pixels past it on both
    // sides, so that a text wider than a small widget still fits. An 80 pixel knob gets a 120
    // pixel caption. An empty caption adds nothing.
    if (caption.isNotEmpty())
        captions.push_back (
            { juce::Rectangle<int> (bounds.getX() - 20, bounds.getBottom() + 3, bounds.getWidth() + 40, captionHeight), caption, false });
    widgets.push_back (std::move (component));
    return c;
}

// Records a title at the cursor and moves the cursor 30 pixels down, to where the first row of
// widgets starts.
void KitGallery::section (const juce::String& title)
{
    captions.push_back ({ juce::Rectangle<int> (margin, cursorY, boardWidth - 2 * margin, titleHeight), title, true });
    cursorY += titleHeight + 8;
}

// Ends a row whose tallest widget has the given height, adding room for the caption line and the
// gap. A height of 26 moves the cursor by 26 + 16 + 14 = 56.
void KitGallery::nextRow (int height)
{
    cursorY += height + captionHeight + rowGap;
}

//==============================================================================
void KitGallery::addSelectButtons()
{
    section ("BrightoakSelectButton");
    const struct
    {
        const char* caption;
        bool selected, accent, enabled;
        juce::Button::ButtonState state;
    } states[] = {
        { "normal", false, true, true, juce::Button::buttonNormal },
        { "hover", false, true, true, juce::Button::buttonOver },
        { "down", false, true, true, juce::Button::buttonDown },
        { "selected", true, true, true, juce::Button::buttonNormal },
        { "selected + hover", true, true, true, juce::Button::buttonOver },
        { "selected, no accent", true, false, true, juce::Button::buttonNormal },
        { "disabled", false, true, false, juce::Button::buttonNormal },
        { "selected + disabled", true, true, false, juce::Button::buttonNormal },
    };

    // Eight buttons of 110 pixels at steps of 140 start at x = 40, so the last one ends at 1130.
    int x = margin + 20;
    for (const auto& s : states)
    {
        auto& b = place (std::make_unique<BrightoakSelectButton> ("tab", "MAIN"), { x, cursorY, 110, 26 }, s.caption);
        if (s.accent)
            b.setAccentColour (juce::Colour (orange));
        b.setSelected (s.selected);
        b.setEnabled (s.enabled);
        // Set last, because juce::Button works out its state again from the real mouse when its
        // enabled flag changes, which would undo a forced hover or press.
        b.setState (s.state);
        x += 140;
    }
    nextRow (26);
}

void KitGallery::addLedButtons()
{
    section ("BrightoakLedButton: standard look, then panel look");
    const struct
    {
        const char* caption;
        int style;
        bool on, colour, enabled;
        juce::Button::ButtonState state;
    } states[] = {
        { "off", BrightoakLedButton::standardStyle, false, false, true, juce::Button::buttonNormal },
        { "on, default LED", BrightoakLedButton::standardStyle, true, false, true, juce::Button::buttonNormal },
        { "on, LED colour", BrightoakLedButton::standardStyle, true, true, true, juce::Button::buttonNormal },
        { "hover", BrightoakLedButton::standardStyle, false, false, true, juce::Button::buttonOver },
        { "down", BrightoakLedButton::standardStyle, true, true, true, juce::Button::buttonDown },
        { "on, disabled", BrightoakLedButton::standardStyle, true, true, false, juce::Button::buttonNormal },
        { "panel off", BrightoakLedButton::panelStyle, false, true, true, juce::Button::buttonNormal },
        { "panel on", BrightoakLedButton::panelStyle, true, true, true, juce::Button::buttonNormal },
        { "panel on, default", BrightoakLedButton::panelStyle, true, false, true, juce::Button::buttonNormal },
        { "panel disabled", BrightoakLedButton::panelStyle, true, true, false, juce::Button::buttonNormal },
    };

    int x = margin + 10;
    int index = 0;
    for (const auto& s : states)
    {
        // The table holds six standard entries followed by the panel entries, and the row breaks
        // at that boundary. Adding or removing a standard entry means changing this number as
        // well.
        if (index == 6)
        {
            nextRow (28);
            x = margin + 10;
        }
        auto& b = place (std::make_unique<BrightoakLedButton> ("key_snap", "KEY SNAP"), { x, cursorY, 124, 28 }, s.caption);
        b.setStyle (s.style);
        if (s.style == BrightoakLedButton::panelStyle)
            b.setButtonText ({});
        // Entries without the colour flag keep the button's own default LED colour, which is what
        // the two "default" captions show.
        if (s.colour)
            b.setLedColour (juce::Colour (s.style == BrightoakLedButton::panelStyle ? lime : pink));
        b.setToggleState (s.on, juce::dontSendNotification);
        b.setEnabled (s.enabled);
        b.setState (s.state);
        x += 150;
        ++index;
    }
    nextRow (28);
}

void KitGallery::addPlainKnobs()
{
    section ("BrightoakKnob: value formats 0 to 8 and the colour groups");
    const struct
    {
        int format;
        double minimum, maximum, value;
        const char* caption;
    } formats[] = {
        { 0, 0, 10, 3.0, "0 plain" }, { 1, 0, 500, 180, "1 ms" },        { 2, 0, 100, 40, "2 %" },
        { 3, -24, 24, -6.5, "3 dB" }, { 4, 1, 100, 2.5, "4 Hz" },        { 5, 0, 1, 0.25, "5 decimals" },
        { 6, 0, 8, 8, "6 note" },     { 7, -12, 12, 6, "7 % of range" }, { 8, -50, 100, -25, "8 signed %" },
    };

    int x = margin + 10;
    for (const auto& f : formats)
    {
        // The first argument varies along with the format to show different colour groups: formats
        // 0 to 6 use groups 0 to 6, then 7 and 8 wrap round to 0 and 1.
        auto& k = place (std::make_unique<BrightoakKnob> (f.format == 0 ? 0 : f.format % 7, f.format), { x, cursorY, 64, 64 }, f.caption);
        k.setRange (f.minimum, f.maximum);
        k.setValue (f.value, juce::dontSendNotification);
        x += 92;
    }
    // x already points past the last format knob. The offset of 24 puts this 15 pixel knob in the
    // middle of the 64 pixel row; its caption follows the knob's own bounds and therefore sits
    // higher than its neighbours'.
    auto& small = place (std::make_unique<BrightoakKnob> (2, 0), { x + 10, cursorY + 24, 15, 15 }, "15 px: nothing");
    small.setRange (0.0, 10.0);
    small.setValue (5.0, juce::dontSendNotification);
    auto& disabled = place (std::make_unique<BrightoakKnob> (4, 2), { x + 92, cursorY, 64, 64 }, "disabled");
    disabled.setRange (0.0, 100.0);
    disabled.setValue (70.0, juce::dontSendNotification);
    disabled.setEnabled (false);
    nextRow (64);
}

void KitGallery::addHardwareKnobs()
{
    section ("BrightoakHardwareKnob (segmented arc + bezel unless noted)");
    const struct
    {
        const char* caption;
        double minimum, maximum, value;
        // Passed on as the constructor's third argument. Going by the section title, 3 selects the
        // segmented arc with the bezel, and the "solid arc" entry with 0 is the exception.
        unsigned flags;
        int format;
        // The last two entries differ only in dim, so that the two disabled looks can be compared
        // side by side.
        bool enabled, dim, textOverride;
    } knobs[] = {
        { "minimum", 0, 100, 0, 3, 2, true, true, false },
        { "middle", 0, 100, 50, 3, 2, true, true, false },
        { "maximum", 0, 100, 100, 3, 2, true, true, false },
        { "bipolar +", -24, 24, 12, 3, 3, true, true, false },
        { "bipolar -", -24, 24, -18, 3, 3, true, true, false },
        { "at origin", -24, 24, 0, 3, 3, true, true, false },
        { "solid arc", 0, 100, 65, 0, 2, true, true, false },
        { "note 1/16T", 0, 8, 8, 3, 6, true, true, false },
        { "text colour", 0, 100, 40, 3, 8, true, true, true },
        { "disabled, dimmed", 0, 100, 60, 3, 2, false, true, false },
        { "disabled, plain", 0, 100, 60, 3, 2, false, false, false },
    };

    int x = margin;
    for (const auto& k : knobs)
    {
        auto& knob = place (std::make_unique<BrightoakHardwareKnob> (2, k.format, k.flags), { x, cursorY, 80, 80 }, k.caption);
        knob.setRange (k.minimum, k.maximum);
        knob.setValue (k.value, juce::dontSendNotification);
        // Ranges that reach below zero get orange and the others the second colour, which sets the
        // bipolar knobs apart.
        knob.setAccentOverride (juce::Colour (k.minimum < 0 ? orange : 0xff36d6e7));
        knob.setDimWhenDisabled (k.dim);
        knob.setEnabled (k.enabled);
        if (k.textOverride)
            knob.setValueTextColour (juce::Colour (lime));
        x += 100;
    }
    // Eleven knobs at steps of 100 leave x at 1120, so this one covers 1130 to 1161. The offset of
    // 25 centres its 31 pixels in the 80 pixel row.
    auto& tiny = place (std::make_unique<BrightoakHardwareKnob> (2, 0, 3), { x + 10, cursorY + 25, 31, 31 }, "31 px: nothing");
    tiny.setRange (0.0, 10.0);
    tiny.setValue (5.0, juce::dontSendNotification);
    nextRow (80);
}

void KitGallery::addSliders()
{
    section ("BrightoakSlider: horizontal and vertical, plain and bipolar");
    const struct
    {
        const char* caption;
        bool horizontal, bipolar;
        double value;
    } sliders[] = {
        { "plain 0.3", true, false, 0.3 },           { "bipolar +0.5", true, true, 0.5 },     { "bipolar -0.6", true, true, -0.6 },
        { "at the minimum", true, false, -1.0 },     { "vertical plain", false, false, 0.4 }, { "vertical bipolar +", false, true, 0.6 },
        { "vertical bipolar -", false, true, -0.5 },
    };

    int x = margin + 10;
    for (const auto& s : sliders)
    {
        // Both orientations share one row of 120 pixels. Horizontal sliders sit 40 pixels down,
        // near the middle of it, while vertical ones fill its height and are shifted 20 pixels
        // right to leave room for their captions.
        const auto bounds = s.horizontal ? juce::Rectangle<int> (x, cursorY + 40, 160, 24) : juce::Rectangle<int> (x + 20, cursorY, 24, 120);
        auto& slider = place (std::make_unique<BrightoakSlider> (juce::Colour (0xff378add)), bounds, s.caption);
        slider.setSliderStyle (s.horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
        slider.setBipolar (s.bipolar);
        // The range has to come before the value, because juce::Slider clamps a new value to its
        // current range. Against the default range of 0 to 10, a value of -0.6 would become 0.
        slider.setRange (-1.0, 1.0);
        slider.setValue (s.value, juce::dontSendNotification);
        x += s.horizontal ? 185 : 90;
    }
    nextRow (120);
}

void KitGallery::addStockWidgets()
{
    section ("BrightoakLookAndFeel: toggle buttons, combo boxes, popup menus (and the preset menu look)");
    const struct
    {
        const char* caption;
        bool on, enabled;
        juce::Button::ButtonState state;
    } toggles[] = {
        { "toggle off", false, true, juce::Button::buttonNormal },
        { "toggle on", true, true, juce::Button::buttonNormal },
        { "off + hover", false, true, juce::Button::buttonOver },
        { "on, disabled", true, false, juce::Button::buttonNormal },
    };

    // The toggles are stacked in a column with their own y, leaving cursorY at the top of the row
    // for the combo boxes and menus beside them. The last one ends 142 pixels down, within the
    // row's 190.
    int y = cursorY;
    for (const auto& t : toggles)
    {
        // Placed with an empty caption, because the text below the widget would run into the next
        // toggle; the caption is added to its right instead.
        auto& b = place (std::make_unique<juce::ToggleButton> ("RESET ON STOP"), { margin + 10, y, 140, 28 }, {});
        b.setToggleState (t.on, juce::dontSendNotification);
        b.setEnabled (t.enabled);
        b.setState (t.state);
        captions.push_back ({ juce::Rectangle<int> (margin + 155, y + 6, 90, captionHeight), t.caption, false });
        y += 38;
    }

    auto& combo = place (std::make_unique<juce::ComboBox> ("windowSize"), { 290, cursorY, 150, 26 }, "combo box");
    // Item ids count up from 1, since juce::ComboBox reserves 0 for no selection. Id 1 is
    // therefore "100 %".
    combo.addItemList ({ "100 %", "80 %", "60 %" }, 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    place (std::make_unique<OpenComboSample> (combo), { 290, cursorY + 60, 150, 26 }, "combo box, open");

    const std::vector<MenuSample::Row> rows {
        { "Normal item" },
        { "Highlighted item", false, false, true, true },
        { "Ticked item", false, false, true, false, true },
        { "Inactive item", false, false, false },
        { "", true },
        { "Submenu", false, false, true, false, false, true },
        { "A much longer item text that is cut with an ellipsis" },
    };
    place (std::make_unique<MenuSample> (lookAndFeel, rows, 22), { 480, cursorY, 240, 160 }, "popup menu");

    const std::vector<MenuSample::Row> presetRows {
        { "FACTORY", false, true },
        { "F01  INIT / DEFAULT", false, false, true, false, true },
        { "F02  ROOM / WIDE", false, false, true, true },
        { "", true },
        { "USER", false, true },
        { "U01  MY KICK" },
        { "", true },
        { "Export current..." },
        { "Import..." },
    };
    // The same sample class is used with the preset bar's own menu look, so the two menus can be
    // compared. At 190 pixels it is the tallest item and sets the height of the row.
    place (std::make_unique<MenuSample> (presetMenuLook, presetRows, 22), { 760, cursorY, 240, 190 }, "preset menu look");
    nextRow (190);
}

void KitGallery::addPresetBars()
{
    section ("brightoak::PresetBar: browsing, hover, modified, no preset, naming, confirming");
    const struct
    {
        const char* caption;
        int current;
        bool modified;
        int mode; // 0 browsing, 1 hovered display, 2 naming, 3 confirming
    } bars[] = {
        { "factory preset", 0, false, 0 },         { "display hovered", 1, false, 1 }, { "modified user preset", 3, true, 0 },
        { "long name, modified", 4, true, 0 },     { "no preset", -1, false, 0 },      { "naming (after SAVE)", 3, false, 2 },
        { "confirming (after DEL)", 3, false, 3 },
    };

    int index = 0;
    for (const auto& b : bars)
    {
        // The gallery keeps the source so that it outlives this function along with the bar built
        // on it. Each bar has a source of its own, so its index and modified flag affect no other
        // bar.
        auto& source = *presetSources.emplace_back (std::make_unique<GalleryPresets> (b.current, b.modified));
        const int x = index % 2 == 0 ? margin : margin + 600;
        auto& bar = place (std::make_unique<brightoak::PresetBar> (source), { x, cursorY, 560, 34 }, b.caption);
        // Timer ticks arrive through the message loop, which construction does not wait for. One
        // tick is run by hand to bring the bar up to date, and stopping the timer first keeps
        // later ticks away from the pose set below.
        bar.stopTimer();
        bar.timerCallback();
        // The child is looked up by its component id. If the id does not match, the bar stays in
        // its browsing state without an error, so these ids must follow any change in PresetBar.
        if (b.mode == 1)
            if (auto* display = bar.findChildWithID ("display"))
                display->mouseEnter (hoverEvent (*display));
        if (b.mode == 2)
        {
            // Calls the handler directly because juce::Button::triggerClick only posts a message,
            // and the result would come too late for the steps that follow. The handler must be
            // set, as calling an empty std::function throws.
            if (auto* save = dynamic_cast<juce::Button*> (bar.findChildWithID ("save")))
                save->onClick();
            if (auto* field = dynamic_cast<juce::TextEditor*> (bar.findChildWithID ("nameField")))
                field->setText ("NEW KICK", false);
        }
        if (b.mode == 3)
            if (auto* remove = dynamic_cast<juce::Button*> (bar.findChildWithID ("delete")))
                remove->onClick();
        // Even indices go in the left column and odd ones in the right, so a row is complete after
        // each odd index.
        if (index % 2 == 1)
            nextRow (34);
        ++index;
    }
    // Closes a row that is only half filled. Seven bars leave index at 7 with the last bar alone
    // on the left; with eight the loop would already have moved on, and this adds no blank row.
    if (index % 2 == 1)
        nextRow (34);
}

void KitGallery::addHeaderPieces()
{
    section ("brightoak::hardware::HeaderLink and InfoBar");
    // The links get an empty URL because the gallery only draws them and clicks none.
    place (std::make_unique<brightoak::hardware::HeaderLink> ("manual", "Manual", [] { return juce::URL(); }), { margin + 10, cursorY, 48, 24 },
           "link");
    auto& hovered = place (std::make_unique<brightoak::hardware::HeaderLink> ("feedback", "Feedback", [] { return juce::URL(); }),
                           { margin + 110, cursorY, 62, 24 }, "link, hovered");
    hovered.mouseEnter (hoverEvent (hovered));
    place (std::make_unique<brightoak::hardware::HeaderLink> ("long", "A caption too long for its box", [] { return juce::URL(); }),
           { margin + 220, cursorY, 90, 24 }, "cut with an ellipsis");
    nextRow (24);

    auto& idle = place (std::make_unique<brightoak::hardware::InfoBar> ([] { return juce::String ("Hover over a control for its description"); }),
                        { margin, cursorY, boardWidth - 2 * margin, 36 }, "info bar, idle text");
    idle.setFont (BrightoakTheme::sansFont (13.5f));
    nextRow (36);

    // The idle callback returns an empty string here, so what the bar shows comes from setText.
    // The text is long on purpose, to exercise the fitting into 560 x 36 pixels.
    auto& busy = place (std::make_unique<brightoak::hardware::InfoBar> ([] { return juce::String(); }), { margin, cursorY, 560, 36 },
                        "info bar, long text fitted into its lines");
    busy.setFont (BrightoakTheme::sansFont (13.5f));
    busy.setText ("DECAY: how long the body of the kick rings after the hit. Short settings give a tight, dry thump for dense patterns; "
                  "long settings give a booming tail that fills the space between hits. The tail follows the tuning.");
    auto& japanese = place (std::make_unique<brightoak::hardware::InfoBar> ([] { return juce::String(); }), { margin + 600, cursorY, 560, 36 },
                            "info bar, Japanese text");
    japanese.setFont (BrightoakTheme::sansFont (13.5f));
    // The text is given as UTF-8 bytes and has to go through fromUTF8, since the plain const char*
    // constructor of juce::String expects ASCII.
    japanese.setText (juce::String::fromUTF8 ("\xe3\x82\xb3\xe3\x83\xb3\xe3\x83\x88\xe3\x83\xad\xe3\x83\xbc\xe3\x83\xab\xe3\x81\xab"
                                              "\xe3\x83\x9e\xe3\x82\xa6\xe3\x82\xb9\xe3\x82\x92\xe4\xb9\x97\xe3\x81\x9b\xe3\x82\x8b"
                                              "\xe3\x81\xa8\xe8\xaa\xac\xe6\x98\x8e\xe3\x81\x8c\xe5\x87\xba\xe3\x81\xbe\xe3\x81\x99"));
    nextRow (36);
}

void KitGallery::addAxisBars()
{
    section ("brightoak::flux::AxisBar: depth column (follow / manual), band and the last eight marks");
    // In the nine-offset entry the first value, 0.95, lies far from the others, which range from
    // 0.27 to 0.33. If a bar kept more than the last eight marks, the stray one would stand out at
    // once.
    const struct
    {
        const char* caption;
        float depth;
        bool manual;
        std::vector<float> offsets;
        const char* barCaption;
    } bars[] = {
        { "empty", 0.0f, false, {}, "" },
        { "depth 0.5", 0.5f, false, {}, "" },
        { "manual 0.7", 0.7f, true, {}, "" },
        { "full depth", 1.0f, false, {}, "" },
        { "3 marks", 0.6f, false, { 0.2f, -0.5f, 0.1f }, "" },
        { "8 marks", 0.8f, true, { 0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f, -0.35f }, "" },
        { "9th replaces 1st", 0.4f, false, { 0.95f, 0.3f, 0.32f, 0.28f, 0.31f, 0.29f, 0.3f, 0.33f, 0.27f }, "" },
        { "with caption", 0.5f, true, { 0.4f }, "TONE" },
    };

    int x = margin + 10;
    for (const auto& b : bars)
    {
        auto& bar = place (std::make_unique<brightoak::flux::AxisBar>(), { x, cursorY, 42, 78 }, b.caption);
        bar.setDepth (b.depth);
        bar.setManual (b.manual);
        bar.setCaption (b.barCaption);
        // Pushed in table order, oldest first, which decides the marks that drop out when there
        // are more than a bar keeps.
        for (const float offset : b.offsets)
            bar.pushOffset (offset);
        x += 110;
    }
    nextRow (78);
}
} // namespace td::cli
