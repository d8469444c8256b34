#pragma once

#include <juce_graphics/juce_graphics.h>

namespace td::ui
{
/** The colour of a section of the instrument (ARGB). Every control, panel and caption of the editor
    takes its colour from here; an unknown name gives the neutral text colour. */
inline juce::Colour sectionColour (juce::StringRef name)
{
    struct Entry
    {
        const char* name;
        juce::uint32 argb;
    };
    static constexpr Entry table[] = {
        { "KICK", 0xff4d9fff },  { "SUB", 0xff36d6e7 },  { "BEATER", 0xffc5f636 }, { "SAMPLE", 0xffe2b93b }, { "LFOOT", 0xffa78bfa },
        { "EMBER", 0xffff7c42 }, { "WEAR", 0xffd08a5a }, { "PHRASE", 0xffff5fa2 }, { "OUTPUT", 0xff378add }, { "DIM", 0xff9aa3ad },
    };
    for (const auto& entry : table)
        if (name == juce::StringRef (entry.name))
            return juce::Colour (entry.argb);
    return juce::Colour (0xffe8e8e8);
}
} // namespace td::ui
