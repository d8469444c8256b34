#pragma once

#include "EditorLayout.h"

#include "core/ParameterLayout.h"
#include "uikit/BrightoakHardwareKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace td::ui
{
/** The 51 knobs of the knob table, in its order, each bound to its parameter, shown by the page of
    its row. The pages host them and paint their captions; the bank keeps the table's order, which
    the drag readout and the tests walk.

    Message thread only. */
class KnobBank
{
public:
    /** One knob and what belongs to it. */
    struct Entry
    {
        std::unique_ptr<BrightoakHardwareKnob> knob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String caption;
        params::Handle parameter;
        juce::Colour sectionColour;
        int page = 0;
    };

    /** kickNote supplies the TUNE knob's text (the note the kick sounds). */
    KnobBank (juce::AudioProcessorValueTreeState& tree, std::function<juce::String()> kickNote);

    /** Adds the knobs of a page to its component, in table order. */
    void addTo (juce::Component& pageComponent, int page);

    /** Paints the captions under the shown knobs of a page. */
    void paintCaptions (juce::Graphics&, int page) const;

    /** Every knob bound to a parameter (a parameter may show on both pages). */
    template <typename Use>
    void forEachOf (params::Handle parameter, Use&& use)
    {
        for (auto& entry : knobs)
            if (entry.parameter == parameter)
                use (*entry.knob);
    }

    /** The info bar's text while a knob is dragged (its hint and value); empty when none is. */
    juce::String dragReadout() const;

    const std::vector<Entry>& entries() const noexcept { return knobs; }

private:
    std::vector<Entry> knobs;
};
} // namespace td::ui
