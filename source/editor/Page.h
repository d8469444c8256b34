#pragma once

#include "EditorLayout.h"
#include "KnobBank.h"
#include "Section.h"

#include "core/ParameterLayout.h"
#include "uikit/BrightoakLedButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** What MAIN and EDIT share: the page's knobs (hosted from the knob bank, captions painted under
    them), its LED buttons and combo boxes bound by their table rows, and the refresh of its live
    area on every sixth tick. Switching pages shows one page and hides the other.

    Message thread only. */
class Page : public Section
{
public:
    using Describe = std::function<void (juce::Component&, const juce::String& caption)>;

    Page (const juce::String& name, ThudsmithAudioProcessor&, KnobBank&, int page, layout::Box liveArea);

    /** Sets title, description and hint of each of the page's own controls. */
    virtual void describe (const Describe& describeOne);

    /** The page's texts that change (under the knobs' captions, which are painted last). */
    virtual void paintLive (juce::Graphics&) const {}

    void paint (juce::Graphics&) final;
    void tick() override;
    void resized() override;

protected:
    /** One LED button per row, named after its parameter, in the rows' order. */
    void addToggles (std::span<const layout::ToggleSpec> rows);
    void addCombo (juce::ComboBox& box, const layout::ComboSpec& spec);
    /** A page that owns its combo boxes calls this from its destructor: the attachments detach from
        the boxes, which die with the derived page, before this base is destroyed. */
    void detachCombos() { comboAttachments.clear(); }
    /** A section of the page: filled to the design area, ticked with the page. */
    void addSection (Section& section);

    ThudsmithAudioProcessor& processor;
    KnobBank& knobs;
    const int pageIndex;

private:
    const layout::Box live;
    std::vector<Section*> sections;
    std::vector<std::unique_ptr<BrightoakLedButton>> toggles;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    unsigned tickCount = 0; ///< this page's own: open editors tick in turn and must not share a rhythm
};
} // namespace td::ui
