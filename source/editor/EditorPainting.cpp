// What the editor draws behind its controls: the header, the pages' panels and captions, the
// phrase display and the KEYS panel. Message thread; processor values are read lock-free.

#include "Editor.h"
#include "EditorDrawing.h"

#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "SectionColours.h"
#include "ValueTexts.h"

#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KeyMap.h"
#include "phrase/PhraseGenerator.h"
#include "uikit/BrightoakTheme.h"
#include "uikit/SectionPanel.h"

namespace td::ui
{
using namespace drawing;

namespace
{
constexpr juce::uint32 background = 0xff0d1218;
constexpr juce::uint32 headerStrip = 0xff10161c;
constexpr juce::uint32 idleMark = 0xff5c6672;

// Strokes with whatever colour the Graphics holds, so the caller sets it first.
void drawDashedRoundedRect (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    // Lengths alternate drawn and skipped: 4 units of line, then 3 of gap. The 2 passed below is
    // the number of entries in this array. The result is already the outline of the dashes, which
    // is why it is filled and not stroked.
    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

void Editor::paint (juce::Graphics& g)
{
    // What never changes while a page shows (header, panels, fixed captions) is kept as an image in
    // device pixels, drawn at the same scale as the window, and copied back one pixel per pixel:
    // exact in the software renderer whenever the editor covers whole device pixels (all five
    // window sizes do). It is opaque, so the live layer composites over the same pixels as when
    // drawn directly.
    auto& context = g.getInternalContext();
    const float scale = context.getPhysicalPixelScaleFactor();
    // True when a design length covers whole device pixels, within a small tolerance for float
    // rounding. At scale 1.25 the canvas is 1500 × 1175 and passes; at 1.33 the height comes to
    // 1250.2 and fails, so the page is painted directly.
    const auto wholePixels = [scale] (int units)
    {
        const float pixels = static_cast<float> (units) * scale;
        return std::abs (pixels - std::round (pixels)) < 1.0e-3f;
    };
    // The scale test matters because 0 would pass both whole-pixel checks and then give an empty
    // image and a division by zero below. Any other renderer takes the direct path.
    const bool keepable = staticLayerKept && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr && scale > 0.0f
                          && wholePixels (layout::designWidth) && wholePixels (layout::designHeight);
    if (keepable)
    {
        // One slot for each page and language: main page 0 or 1, edit page 2 or 3, the odd one
        // being Japanese. Switching back to a page finds its image still there, and a language
        // change cannot show the other language's texts.
        const int key = page * 2 + (language::isJapanese() ? 1 : 0);
        auto& layer = staticLayers[static_cast<size_t> (key)];
        const int width = juce::roundToInt (static_cast<float> (layout::designWidth) * scale);
        const int height = juce::roundToInt (static_cast<float> (layout::designHeight) * scale);
        // Only a missing image or a changed size causes a repaint here. Anything that follows a
        // parameter or other changing state therefore belongs in paintLiveLayer, or it would stay
        // frozen in the kept image.
        if (! layer.isValid() || layer.getWidth() != width || layer.getHeight() != height)
        {
            // The image is not cleared on creation (the false); the fillAll at the start of
            // paintHeader gives every pixel its first value.
            layer = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
            juce::Graphics layerGraphics (layer);
            // Lets the static painting keep using design coordinates while it draws at device
            // resolution.
            layerGraphics.addTransform (juce::AffineTransform::scale (scale));
            paintStaticLayer (layerGraphics);
        }
        // The renderer copies an image whose transform comes out as a whole-pixel translation.
        if (juce::exactlyEqual (scale, 1.0f))
            g.drawImageAt (layer, 0, 0);
        else
            g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale));
    }
    else
    {
        paintStaticLayer (g);
    }
    paintLiveLayer (g);
}

// The header has to come first, since it fills the whole canvas and would wipe out anything
// painted before it. The KEYS panel is shared by both pages.
void Editor::paintStaticLayer (juce::Graphics& g) const
{
    paintHeader (g);
    if (page == layout::mainPage)
        paintMainStatic (g);
    else
        paintEditStatic (g);
    paintKeysStatic (g);
}

// Runs on every paint, over the static layer, and so holds what depends on current values, the
// keybed or the state of the knobs.
void Editor::paintLiveLayer (juce::Graphics& g) const
{
    if (page == layout::mainPage)
        paintMainLive (g);
    else
        paintEditLive (g);
    paintKeyRangeMarks (g);
    paintKnobCaptions (g);
}

void Editor::paintHeader (juce::Graphics& g) const
{
    g.fillAll (juce::Colour (background));
    g.setColour (juce::Colour (headerStrip));
    g.fillRect (0, 0, layout::designWidth, 44);

    // Logo mark: a drum head seen from the front with the beater on it.
    const auto output = sectionColour ("OUTPUT");
    g.setColour (juce::Colour (background));
    g.fillRoundedRectangle (12.0f, 2.0f, 40.0f, 40.0f, 8.0f);
    g.setColour (output.withAlpha (0.7f));
    // Inset by half a pixel so that the 1-pixel line stays inside the 40 × 40 tile: centred on
    // 12.5, it covers 12 to 13.
    g.drawRoundedRectangle (12.5f, 2.5f, 39.0f, 39.0f, 8.0f, 1.0f);
    g.setColour (output);
    g.drawEllipse (18.0f, 8.0f, 28.0f, 28.0f, 1.8f);
    g.setColour (output.withAlpha (0.6f));
    g.drawEllipse (21.5f, 11.5f, 21.0f, 21.0f, 1.0f);
    g.setColour (output);
    g.drawEllipse (33.1f, 23.1f, 6.8f, 6.8f, 1.6f);
    const auto beater = sectionColour ("BEATER");
    g.setColour (beater);
    g.drawLine (21.0f, 11.0f, 27.0f, 17.0f, 2.0f);
    // Centred on (28.5, 18.5) with radius 3, so it covers the end of the line at (27, 17) and the
    // two join up.
    g.fillEllipse (25.5f, 15.5f, 6.0f, 6.0f);

    drawText (g, "BRIGHTOAK AUDIO", layout::makerLine, BrightoakTheme::monoFont (12.0f), output, juce::Justification::topLeft);
    // Fitted, so a longer version text is squeezed into the 50-pixel box before it gets cut short.
    drawText (g, "v" + versionText, layout::versionLine, BrightoakTheme::monoFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft,
              true);
    drawText (g, "THUDSMITH", layout::productName, BrightoakTheme::sansBoldFont (20.0f), juce::Colour (text), juce::Justification::topLeft);
}

// Shared by both pages. The sample is fetched once, so the null test and the pitch come from the
// same one; without a sample the pitch is passed as 0.
juce::String Editor::currentAutoTuneMessage() const
{
    const auto sample = processor.getLoadedSample();
    return texts::autoTuneMessage (sample != nullptr, sample != nullptr ? sample->detectedPitchHz : 0.0, rawValue ("sample_autotune"_param) > 0.5f,
                                   kickPitchHz (processor));
}

void Editor::paintMainStatic (juce::Graphics& g) const
{
    sectionPanels.paintPage (g, layout::mainPage);

    drawText (g, "BODY", layout::bodyCaption, BrightoakTheme::sansBoldFont (14.0f), sectionColour ("KICK").brighter (0.2f),
              juce::Justification::topLeft);

    g.setColour (juce::Colour (displayBackground));
    g.fillRoundedRectangle (layout::fluxScopeBackground.rectF(), 4.0f);
    // Counts columns, not axes: the hidden axis 5 has no caption, so column 5 is TIMING, which is
    // axis 6. Integer division makes the columns 48 or 49 pixels wide, adding up to 340; column 1
    // starts at 828 + 48 = 876 and is 49 wide.
    for (int column = 0; column < static_cast<int> (layout::fluxCaptions.size()); ++column)
        drawText (g, layout::fluxCaptions[static_cast<size_t> (column)], layout::fluxCaption (column), BrightoakTheme::monoFont (12.0f),
                  juce::Colour (dimText), juce::Justification::centred);

    drawText (g, "QUANTIZE", layout::quantizeCaption, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "ZONE", layout::zoneCaption, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText), juce::Justification::topLeft);
}

void Editor::paintMainLive (juce::Graphics& g) const
{
    // Rounded to whole hertz, so 49.6 shows as "50 Hz".
    drawText (g, juce::String (std::lround (shownKickFrequency (processor))) + " Hz", layout::kickFrequencyLine, BrightoakTheme::monoFont (12.0f),
              juce::Colour (text), juce::Justification::centred, true);
    drawText (g, currentAutoTuneMessage(), layout::mainAutoTuneLine, BrightoakTheme::sansFont (12.0f), juce::Colour (dimText),
              juce::Justification::centred, true);
    phraseDisplay.paint (g);
}

void Editor::paintEditStatic (juce::Graphics& g) const
{
    subFootStrip.paintStatic (g);

    sectionPanels.paintPage (g, layout::editPage);

    const auto sans = BrightoakTheme::sansFont (12.0f);
    drawText (g, "REPEAT", layout::repeatCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "TIMING", layout::timingCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
    drawText (g, "SEED", layout::seedCaption, sans, juce::Colour (dimText), juce::Justification::topLeft);
}

void Editor::paintOverChildren (juce::Graphics& g)
{
    // The dice's frame lies on the button's opaque tile, so it is drawn over the children.
    if (page != layout::editPage)
        return;
    const auto dice = layout::seedDice.rectF();
    g.setColour (sectionColour ("EMBER"));
    // Five pixels in from each side: the 26 × 24 box gives a 16 × 14 frame at (273, 565). The jmax
    // keeps the size from going negative if the box is ever made smaller than 10.
    g.drawRoundedRectangle (dice.getX() + 5.0f, dice.getY() + 5.0f, juce::jmax (dice.getWidth() - 10.0f, 0.0f),
                            juce::jmax (dice.getHeight() - 10.0f, 0.0f), 3.0f, 1.2f);
}

void Editor::paintEditLive (juce::Graphics& g) const
{
    subFootStrip.paintReadouts (g);

    const auto sans = BrightoakTheme::sansFont (12.0f);
    drawText (g, currentAutoTuneMessage(), layout::editAutoTuneLine, sans, juce::Colour (dimText), juce::Justification::topLeft);

    // Read once, so the frame and the text cannot disagree within one paint.
    const bool stopped = processor.hasNoTransport();
    const auto ember = sectionColour ("EMBER");
    g.setColour (stopped ? ember : juce::Colour (idleMark));
    drawDashedRoundedRect (g, layout::noTransport.rectF().reduced (0.5f), 4.0f, 1.0f);
    drawText (g, "NO TRANSPORT", layout::noTransport, BrightoakTheme::sansBoldFont (12.0f), stopped ? ember : juce::Colour (dimText),
              juce::Justification::centred);
}

void Editor::paintKeysStatic (juce::Graphics& g) const
{
    sectionPanels.paintKeys (g);

    const auto sans = BrightoakTheme::sansFont (12.0f);
    g.setColour (sectionColour ("LFOOT"));
    g.fillRect (layout::subFootKeySwatch.rect());
    drawText (g, "B0 SUB FOOT", layout::subFootKeyLegend, sans, juce::Colour (text), juce::Justification::topLeft);
    g.setColour (sectionColour ("KICK"));
    g.fillRect (layout::mainFootKeySwatch.rect());
    drawText (g, "C1 MAIN FOOT", layout::mainFootKeyLegend, sans, juce::Colour (text), juce::Justification::topLeft);
}

void Editor::paintKeyRangeMarks (juce::Graphics& g) const
{
    // Draws a bar and a centred label above the keys from firstKey to lastKey, both included. Key
    // bounds are relative to the keybed, hence the added getX().
    auto drawRangeMark = [&] (int firstKey, int lastKey, juce::Colour colour, const juce::String& label)
    {
        const auto a = keybed.keyBounds (firstKey);
        const auto b = keybed.keyBounds (lastKey);
        // If either end key has no bounds, the whole mark is left out.
        if (a.isEmpty() || b.isEmpty())
            return;
        const int top = keybed.getY();
        const int left = keybed.getX() + a.getX();
        const int right = keybed.getX() + b.getRight();
        g.setColour (colour);
        // With the keybed's top at 732, the bar covers y 728 to 730 and the label 710 to 726,
        // which together just fill layout::keyRangeMarks. Change the offsets and that box
        // together.
        g.fillRect (left, top - 4, right - left, 2);
        drawText (g, label, { left, top - 22, right - left, 16 }, BrightoakTheme::sansBoldFont (12.0f), colour, juce::Justification::centred);
    };
    drawRangeMark (keys::firstTuned, keys::lastTuned, sectionColour ("SUB"),
                   language::pick ("TUNED (sounds two octaves down)", "TUNED（2 オクターブ下で鳴る）"));
    if (keybed.phraseEnabled())
    {
        const int zone = keybed.phraseZoneStart();
        // Twelve keys with both ends included: a zone starting at key 36 is marked up to key 47.
        drawRangeMark (zone, zone + 11, sectionColour ("PHRASE"), "PHRASE 01-12");
    }
}

void Editor::paintKnobCaptions (juce::Graphics& g) const
{
    g.setFont (BrightoakTheme::sansBoldFont (12.0f));
    for (const auto& entry : knobs)
    {
        const auto& knob = *entry.knob;
        // Knobs that are not showing get no caption either.
        if (! knob.isVisible())
            continue;
        const bool enabled = knob.isEnabled() && (knob.getParentComponent() == nullptr || knob.getParentComponent()->isEnabled());
        g.setColour (juce::Colour (enabled ? text : dimText));
        // The box reaches 20 pixels past the knob on both sides to leave room for long captions.
        // An 80-pixel knob at (532, 166) has its caption at x 512 to 632 and y 250 to 266, ending
        // where the kick frequency line begins.
        g.drawText (entry.caption, knob.getX() - 20, knob.getBottom() + 4, knob.getWidth() + 40, 16, juce::Justification::centred, true);
    }
}
} // namespace td::ui
