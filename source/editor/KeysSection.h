#pragma once

#include "Keybed.h"
#include "Section.h"

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The KEYS panel under both pages: the keybed, the TUNED and PHRASE 01-12 marks over it (which
    follow phrase_enable and phrase_zone, whoever changes them) and the feet's legend.

    Message thread only. */
class KeysSection final : public Section
{
public:
    explicit KeysSection (ThudsmithAudioProcessor&);

    Keybed& getKeybed() noexcept { return keybed; }
    const Keybed& getKeybed() const noexcept { return keybed; }

    void paintBackdrop (juce::Graphics&) const override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void tick() override;

private:
    Keybed keybed;
    int shownPhraseZone = 0; ///< first PHRASE key as last shown, negated while phrases are off; 0 before the first tick
};
} // namespace td::ui
