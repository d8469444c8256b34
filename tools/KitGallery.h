#pragma once

#include "uikit/BrightoakLookAndFeel.h"
#include "uikit/PresetBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace td::cli
{
/** Every widget of the UI kit in its interesting states on one labelled board, for review
    renders. Build it after the kit's typefaces are loaded. Message thread. */
class KitGallery final : public juce::Component
{
public:
    KitGallery();
    ~KitGallery() override;

    void paint (juce::Graphics&) override;

private:
    struct Caption
    {
        juce::Rectangle<int> area;
        juce::String text;
        bool title;
    };

    template <typename ComponentType>
    ComponentType& place (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption);

    void section (const juce::String& title);
    void nextRow (int height);

    void addSelectButtons();
    void addLedButtons();
    void addPlainKnobs();
    void addHardwareKnobs();
    void addSliders();
    void addStockWidgets();
    void addPresetBars();
    void addHeaderPieces();
    void addAxisBars();

    BrightoakLookAndFeel lookAndFeel;
    brightoak::PresetBar::MenuLook presetMenuLook;
    std::vector<std::unique_ptr<brightoak::PresetSource>> presetSources;
    std::vector<std::unique_ptr<juce::Component>> widgets;
    std::vector<Caption> captions;
    int cursorY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitGallery)
};
} // namespace td::cli
