#pragma once

#include "Section.h"

#include <array>

namespace td::ui
{
/** Everything that never changes while a page shows: the background, the header, the shown page's
    panels and fixed captions (its sections' backdrops) and the KEYS panel. It lies under every
    control, opaque, and is kept as an image per page and interface language in device pixels.

    Message thread only. */
class UnchangingLayer final : public Section
{
public:
    /** pages: MAIN and EDIT, whose backdrops are painted while they show; keys under both. */
    UnchangingLayer (std::array<const Section*, 2> pages, const Section& keys);

    void showPage (int page);

    /** Whether paint keeps the layer as an image (on by default; tests compare both). */
    void setKept (bool shouldKeep);

    void paint (juce::Graphics&) override;

private:
    void paintLayer (juce::Graphics&) const;
    void paintHeader (juce::Graphics&) const;

    std::array<const Section*, 2> pages;
    const Section& keys;
    int page = 0;
    bool kept = true;
    std::array<juce::Image, 4> images; ///< per page and interface language, in device pixels
};
} // namespace td::ui
