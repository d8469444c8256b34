#pragma once

#include "SectionColours.h"

#include "params/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The editor's geometry and control tables, in design pixels of the fixed 1200 × 940 canvas.
    The editor, its painting and the layout tests all walk these tables, so moving a control is a
    one-line change here. A row names its parameter by handle, so a row with an ID the parameter
    table does not know fails the build. */
namespace td::ui::layout
{
constexpr int designWidth = 1200;
constexpr int designHeight = 940;
constexpr int knobSize = 80;
constexpr int timerIntervalMs = 33;

enum Page
{
    mainPage = 0,
    editPage = 1
};

struct Box
{
    int x, y, w, h;

    juce::Rectangle<int> rect() const { return { x, y, w, h }; }
    juce::Rectangle<float> rectF() const
    {
        return { static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h) };
    }
};

// Controls on both pages.
constexpr Box presetBar { 356, 6, 832, 34 };
constexpr Box manualLink { 234, 4, 48, 24 };
constexpr Box feedbackLink { 286, 4, 62, 24 };
constexpr Box infoBar { 0, 44, 1200, 36 };
constexpr Box tabMain { 12, 86, 110, 26 };
constexpr Box tabEdit { 128, 86, 110, 26 };
constexpr Box uiSize { 1088, 86, 100, 26 };
constexpr Box keybed { 28, 732, 1144, 188 };
constexpr Box keyRangeMarks { 28, 710, 1144, 20 }; ///< the TUNED and PHRASE 01-12 marks over the keybed

// MAIN page.
constexpr Box graftView { 24, 166, 492, 176 };
constexpr Box sampleClear { 486, 172, 22, 18 };
constexpr Box bodySolo { 472, 346, 44, 24 };
constexpr Box phraseArea { 452, 544, 332, 62 };
constexpr Box phraseLock { 452, 616, 100, 28 };
constexpr Box phraseRandom { 560, 616, 110, 28 };
constexpr Box formatMidi { 678, 616, 53, 28 };
constexpr Box formatWav { 731, 616, 53, 28 };

// EDIT page.
constexpr Box subSolo { 844, 128, 44, 24 };
constexpr Box beaterSolo { 1132, 128, 44, 24 };
constexpr Box sampleSolo { 682, 404, 124, 28 };
constexpr Box resoMeter { 940, 328, 236, 18 };
constexpr Box seedDisplay { 176, 558, 86, 28 };
constexpr Box seedDice { 268, 560, 26, 24 };
constexpr Box noTransport { 176, 622, 120, 28 };

// Texts painted on the canvas rather than by a control.
constexpr Box makerLine { 62, 4, 130, 16 };   ///< the maker's name over the product name
constexpr Box versionLine { 184, 4, 50, 16 }; ///< "v1.0.0" after the maker's name
constexpr Box productName { 62, 20, 190, 24 };
constexpr Box bodyCaption { 28, 348, 60, 20 }; ///< "BODY" over the body knobs
constexpr Box quantizeCaption { 140, 536, 100, 14 };
constexpr Box zoneCaption { 140, 592, 100, 14 };
constexpr Box kickFrequencyLine { 522, 266, 100, 14 }; ///< the kick's pitch in Hz under the TUNE knob
constexpr Box mainAutoTuneLine { 526, 450, 268, 16 };
constexpr Box phraseTitleLine { 468, 549, 300, 20 };
constexpr Box phraseFooterLine { 468, 586, 300, 16 }; ///< "Drag to export" on the left, the pattern seed on the right
constexpr Box repeatCaption { 28, 540, 100, 14 };
constexpr Box timingCaption { 28, 604, 100, 14 };
constexpr Box seedCaption { 176, 540, 100, 14 };
constexpr Box editAutoTuneLine { 552, 470, 260, 16 };
constexpr Box subFootKeyLegend { 136, 679, 110, 16 };  ///< "B0 SUB FOOT" over the keybed
constexpr Box mainFootKeyLegend { 266, 679, 120, 16 }; ///< "C1 MAIN FOOT" over the keybed
constexpr Box subFootIntro { 28, 174, 484, 18 };
constexpr Box subFootKeySwatch { 120, 682, 10, 10 };
constexpr Box mainFootKeySwatch { 250, 682, 10, 10 };

// Painted areas.
constexpr Box fluxScopeBackground { 824, 374, 348, 104 };
constexpr Box phraseStrip { 468, 571, 300, 12 }; ///< where the playing phrase's hits and position show

struct KnobSpec
{
    const char* caption;
    params::Handle parameter;
    int page;
    SectionName section;
    int x, y; ///< the knob's text follows its parameter's text rule
};

// clang-format off
/** The 51 knobs, in creation order (which is also the order the drag readout searches). */
constexpr std::array<KnobSpec, 51> knobs {{
    { "TUNE",      "kick_tune"_param,        mainPage, SectionName::kick,    532, 166 },
    { "DECAY",     "kick_decay"_param,       mainPage, SectionName::kick,    620, 166 },
    { "PUNCH",     "kick_punch"_param,       mainPage, SectionName::kick,    708, 166 },
    { "GRAFT",     "sample_graft"_param,     mainPage, SectionName::sample,  532, 292 },
    { "SUB",       "sub_level"_param,        mainPage, SectionName::sub,     620, 292 },
    { "CLICK",     "beater_level"_param,     mainPage, SectionName::beater,  708, 292 },
    { "FLUX",      "flux"_param,             mainPage, SectionName::ember,   820, 166 },
    { "STRENGTH",  "flux_strength"_param,    mainPage, SectionName::ember,   912, 166 },
    { "POSITION",  "flux_position"_param,    mainPage, SectionName::ember,  1000, 166 },
    { "DRIFT",     "flux_drift"_param,       mainPage, SectionName::ember,  1088, 166 },
    { "WEAR",      "wear"_param,             mainPage, SectionName::wear,    820, 270 },
    { "SPAN",      "wear_span"_param,        mainPage, SectionName::wear,    912, 270 },
    { "SWING",     "phrase_swing"_param,     mainPage, SectionName::phrase,  256, 542 },
    { "DYN",       "phrase_dynamics"_param,  mainPage, SectionName::phrase,  348, 542 },
    { "DRIVE",     "drive"_param,            mainPage, SectionName::output,  818, 542 },
    { "TILT",      "eq_tilt"_param,          mainPage, SectionName::output,  910, 542 },
    { "ROOM",      "room_mix"_param,         mainPage, SectionName::output, 1002, 542 },
    { "OUT",       "out_level"_param,        mainPage, SectionName::output, 1094, 542 },
    { "PITCH T",   "body_pitch_time"_param,  mainPage, SectionName::kick,     24, 370 },
    { "CURVE",     "body_curve"_param,       mainPage, SectionName::kick,    106, 370 },
    { "SHAPE",     "body_shape"_param,       mainPage, SectionName::kick,    189, 370 },
    { "DRIVE",     "body_drive"_param,       mainPage, SectionName::kick,    271, 370 },
    { "ATTACK",    "body_attack"_param,      mainPage, SectionName::kick,    354, 370 },
    { "LEVEL",     "body_level"_param,       mainPage, SectionName::kick,    436, 370 },
    { "DECAY",     "sub_decay"_param,        editPage, SectionName::sub,     546, 190 },
    { "HARM",      "sub_harm"_param,         editPage, SectionName::sub,     634, 190 },
    { "PHASE",     "sub_phase"_param,        editPage, SectionName::sub,     722, 190 },
    { "LEVEL",     "sub_level"_param,        editPage, SectionName::sub,     810, 190 },
    { "SNAP",      "beater_snap"_param,      editPage, SectionName::beater,  916, 190 },
    { "DECAY",     "beater_decay"_param,     editPage, SectionName::beater, 1000, 190 },
    { "LEVEL",     "beater_level"_param,     editPage, SectionName::beater, 1084, 190 },
    { "START",     "sample_start"_param,     editPage, SectionName::sample,   20, 372 },
    { "PITCH",     "sample_pitch"_param,     editPage, SectionName::sample,  104, 372 },
    { "TONE",      "sample_tone"_param,      editPage, SectionName::sample,  188, 372 },
    { "ATTACK",    "sample_attack"_param,    editPage, SectionName::sample,  272, 372 },
    { "XFADE",     "sample_xfade"_param,     editPage, SectionName::sample,  356, 372 },
    { "LEVEL",     "sample_level"_param,     editPage, SectionName::sample,  440, 372 },
    { "AMOUNT",    "reso_amount"_param,      editPage, SectionName::ember,   834, 372 },
    { "THRESH",    "reso_thresh"_param,      editPage, SectionName::ember,   922, 372 },
    { "TUNE",      "reso_tune"_param,        editPage, SectionName::ember,  1010, 372 },
    { "PORT",      "reso_port"_param,        editPage, SectionName::ember,  1098, 372 },
    { "ATTACK",    "trans_attack"_param,     editPage, SectionName::output,  336, 550 },
    { "SUSTAIN",   "trans_sustain"_param,    editPage, SectionName::output,  420, 550 },
    { "LOW CUT",   "eq_low_cut"_param,       editPage, SectionName::output,  505, 550 },
    { "PRES FREQ", "eq_presence_freq"_param, editPage, SectionName::output,  590, 550 },
    { "PRES GAIN", "eq_presence_gain"_param, editPage, SectionName::output,  674, 550 },
    { "ROOM SIZE", "room_size"_param,        editPage, SectionName::output,  758, 550 },
    { "PRE-DELAY", "room_predelay"_param,    editPage, SectionName::output,  843, 550 },
    { "VEL CURVE", "velocity_curve"_param,   editPage, SectionName::output,  928, 550 },
    { "VEL>TONE",  "vel_to_tone"_param,      editPage, SectionName::output, 1012, 550 },
    { "VEL>CLICK", "vel_to_click"_param,     editPage, SectionName::output, 1096, 550 },
}};

/** LED buttons bound to a parameter (panel look), in creation order. */
struct ToggleSpec
{
    const char* caption;
    params::Handle parameter;
    int page;
    SectionName section;
    Box bounds;
};

constexpr std::array<ToggleSpec, 2> mainToggles {{
    { "KEY SNAP", "kick_key_snap"_param, mainPage, SectionName::kick,   { 536, 414, 120, 28 } },
    { "ALIGN",    "sample_align"_param,  mainPage, SectionName::sample, { 664, 414, 120, 28 } },
}};

constexpr std::array<ToggleSpec, 3> phraseToggles {{
    { "RESET ON STOP", "wear_reset_on_stop"_param, mainPage, SectionName::wear,   { 1008, 296, 128, 28 } },
    { "ENABLE",        "phrase_enable"_param,      mainPage, SectionName::phrase, {   28, 548, 100, 28 } },
    { "LOOP",          "phrase_loop"_param,        mainPage, SectionName::phrase, {   28, 588, 100, 28 } },
}};

constexpr std::array<ToggleSpec, 4> sampleToggles {{
    { "REVERSE",   "sample_reverse"_param,  editPage, SectionName::sample, { 552, 368, 124, 28 } },
    { "ALIGN",     "sample_align"_param,    editPage, SectionName::sample, { 682, 368, 124, 28 } },
    { "AUTO-TUNE", "sample_autotune"_param, editPage, SectionName::sample, { 552, 404, 124, 28 } },
    { "EMBED",     "sample_embed"_param,    editPage, SectionName::sample, { 552, 440, 124, 28 } },
}};

/** The SUB FOOT sliders (EDIT page, "LFOOT" accent). */
struct SliderSpec
{
    const char* caption;
    params::Handle parameter;
    bool centred;
    Box bounds;
};

constexpr std::array<SliderSpec, 3> subFootSliders {{
    { "LEVEL",  "lfoot_level"_param,  false, {  30, 232, 152, 24 } },
    { "TIMING", "lfoot_timing"_param, true,  { 190, 232, 152, 24 } },
    { "BEATER", "lfoot_beater"_param, true,  { 350, 232, 164, 24 } },
}};

/** A SUB FOOT slider's value readout, right-aligned above its end. */
constexpr Box subFootReadout (const SliderSpec& slider) { return { slider.bounds.x + slider.bounds.w - 86, slider.bounds.y - 16, 80, 14 }; }

/** Combo boxes bound to a choice parameter; its choices (from the parameter table) get item IDs
    1, 2, 3 … in order. */
struct ComboSpec
{
    params::Handle parameter;
    int page;
    Box bounds;
};

constexpr std::array<ComboSpec, 2> phraseCombos {{
    { "phrase_quantize"_param, mainPage, { 140, 554, 96, 28 } },
    { "phrase_zone"_param,     mainPage, { 140, 610, 96, 28 } },
}};

constexpr std::array<ComboSpec, 2> variationCombos {{
    { "repeat_mode"_param, editPage, { 28, 558, 130, 28 } },
    { "timing_mode"_param, editPage, { 28, 622, 130, 28 } },
}};

/** Section panels painted behind the controls. */
struct PanelSpec
{
    const char* title;
    Box bounds;
    SectionName section;
};

constexpr std::array<PanelSpec, 4> mainPanels {{
    { "KICK",        {  12, 120, 788, 370 }, SectionName::kick },
    { "FLUX / WEAR", { 808, 120, 380, 370 }, SectionName::ember },
    { "PHRASE",      {  12, 498, 788, 158 }, SectionName::phrase },
    { "OUTPUT",      { 808, 498, 380, 158 }, SectionName::output },
}};

constexpr PanelSpec subFootPanel { "SUB FOOT", { 12, 120, 516, 190 }, SectionName::leftFoot };

constexpr std::array<PanelSpec, 6> editPanels {{
    { "SUB",           { 536, 120, 364, 190 }, SectionName::sub },
    { "BEATER",        { 908, 120, 280, 190 }, SectionName::beater },
    { "SAMPLE",        {  12, 318, 804, 170 }, SectionName::sample },
    { "RESO",          { 824, 318, 364, 170 }, SectionName::ember },
    { "FLUX SETUP",    {  12, 496, 300, 160 }, SectionName::ember },
    { "OUTPUT DETAIL", { 320, 496, 868, 160 }, SectionName::output },
}};

constexpr PanelSpec keysPanel { "KEYS", { 12, 664, 1176, 264 }, SectionName::phrase };
// clang-format on

/** Every panel is painted with the same header variant, so its speckles depend on its width only. */
constexpr int panelVariant = 3;

/** The flux scope: seven of the eight axis bars in one row (the pan bar, axis 5, stays hidden). */
constexpr int fluxAxisCount = 8;
constexpr int hiddenFluxAxis = 5;
constexpr std::array<int, 7> shownFluxAxes { 0, 1, 2, 3, 4, 6, 7 };
constexpr std::array<const char*, 7> fluxCaptions { "PITCH", "DECAY", "TONE", "LEVEL", "ATTACK", "TIMING", "BEATER" };
constexpr std::array<params::Handle, fluxAxisCount> fluxAxisParameters { "flux_pitch"_param,  "flux_decay"_param,  "flux_tone"_param,
                                                                         "flux_level"_param,  "flux_attack"_param, "flux_pan"_param,
                                                                         "flux_timing"_param, "flux_beater"_param };
/** Each axis's MANUAL switch, in axis order. */
constexpr std::array<params::Handle, fluxAxisCount> fluxManualParameters { "flux_pitch_manual"_param,  "flux_decay_manual"_param,
                                                                           "flux_tone_manual"_param,   "flux_level_manual"_param,
                                                                           "flux_attack_manual"_param, "flux_pan_manual"_param,
                                                                           "flux_timing_manual"_param, "flux_beater_manual"_param };

constexpr int fluxColumnLeft (int column)
{
    return 340 * column / 7;
}
constexpr int fluxColumnWidth (int column)
{
    return fluxColumnLeft (column + 1) - fluxColumnLeft (column);
}

/** Bounds of the flux-scope bar shown in a column (0 … 6). */
constexpr Box fluxBar (int column)
{
    const int w = fluxColumnWidth (column) - 6;
    return { 831 + fluxColumnLeft (column), 378, w < 0 ? 0 : w, 78 };
}

/** The axis caption's box under a column. */
constexpr Box fluxCaption (int column)
{
    return { 828 + fluxColumnLeft (column), 456, fluxColumnWidth (column), 18 };
}

// Painted areas that the timer refreshes on their own.
constexpr Box kickNoteArea { 520, 126, 104, 160 };
constexpr Box mainLiveArea { 24, 166, 760, 440 };
constexpr Box editLiveArea { 12, 318, 804, 332 };

/** The phrase display's drag zone: press inside [x, x + w) × [y, y + h). */
constexpr int phraseDragThreshold = 8;

/** Drop zone of sample files on the MAIN page (the graft view, both ends included). */
constexpr bool inGraftDropZone (int x, int y)
{
    return x >= 24 && x <= 515 && y >= 166 && y <= 341;
}
} // namespace td::ui::layout
