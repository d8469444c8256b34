#pragma once

#include <juce_graphics/juce_graphics.h>

namespace td::ui
{
/** The sections of the instrument whose colour marks their controls, panels and captions. */
enum class SectionName
{
    kick,
    sub,
    beater,
    sample,
    leftFoot,
    ember,
    wear,
    phrase,
    output,
    dim
};

/** The colour of a section (ARGB). Every control, panel and caption of the editor takes its colour
    from here. */
constexpr juce::uint32 sectionArgb (SectionName section) noexcept
{
    switch (section)
    {
        case SectionName::kick:
            return 0xff4d9fff;
        case SectionName::sub:
            return 0xff36d6e7;
        case SectionName::beater:
            return 0xffc5f636;
        case SectionName::sample:
            return 0xffe2b93b;
        case SectionName::leftFoot:
            return 0xffa78bfa;
        case SectionName::ember:
            return 0xffff7c42;
        case SectionName::wear:
            return 0xffd08a5a;
        case SectionName::phrase:
            return 0xffff5fa2;
        case SectionName::output:
            return 0xff378add;
        case SectionName::dim:
            return 0xff9aa3ad;
    }
    return 0xffe8e8e8;
}

inline juce::Colour sectionColour (SectionName section)
{
    return juce::Colour (sectionArgb (section));
}
} // namespace td::ui
