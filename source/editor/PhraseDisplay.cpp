/*
 * Shows the last played phrase as a title and a strip of hits, with a line for the playing
 * position, and holds the buttons for lock, random seed and export format. Phrase, lock, seed and
 * phase are read from the processor whenever they are needed; kept here are the export format, the
 * flash countdown, the last playing state and the drag flag. Clicks change the processor or these
 * fields and ask for a repaint, and tick repaints while something moves. For a drag, pressStarted
 * has to come before dragStarts, since it rearms the flag that dragStarts sets.
 */
#include "PhraseDisplay.h"

#include "Editor.h"
#include "EditorDrawing.h"
#include "InterfaceLanguage.h"

#include "core/ThudsmithAudioProcessor.h"
#include "phrase/PhraseGenerator.h"
#include "uikit/BrightoakTheme.h"

#include <cmath>

namespace td::ui
{
using namespace drawing;

namespace
{
constexpr int randomFlashLength = 8; // ticks the phrase frame stays bright after RANDOM
constexpr int phraseCount = 12;
} // namespace

PhraseDisplay::PhraseDisplay (ThudsmithAudioProcessor& p)
    : Section ("phraseSection"),
      processor (p)
{
    displayArea.setName ("phraseName");
    // The area takes no mouse clicks itself, so presses on it pass to what lies behind and can
    // become an export drag.
    displayArea.setInterceptsMouseClicks (false, false);
    lockButton.onClick = [this] { lockClicked(); };
    randomButton.onClick = [this] { randomClicked(); };
    midiButton.onClick = [this] { setExportFormat (false); };
    wavButton.onClick = [this] { setExportFormat (true); };
    // Matches the initial exportAsWav, which is false.
    midiButton.setSelected (true);

    addAndMakeVisible (displayArea);
    for (auto* button : { &lockButton, &randomButton, &midiButton, &wavButton })
    {
        addAndMakeVisible (*button);
        button->setAccentColour (sectionColour (SectionName::phrase));
    }
}

void PhraseDisplay::resized()
{
    displayArea.setBounds (layout::phraseArea.rect());
    lockButton.setBounds (layout::phraseLock.rect());
    randomButton.setBounds (layout::phraseRandom.rect());
    midiButton.setBounds (layout::formatMidi.rect());
    wavButton.setBounds (layout::formatWav.rect());
}

void PhraseDisplay::describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne)
{
    describeOne (displayArea, "Phrase");
    describeOne (lockButton, "LOCK");
    describeOne (randomButton, "RANDOM");
    describeOne (midiButton, "MIDI");
    describeOne (wavButton, "WAV");
}

void PhraseDisplay::lockClicked()
{
    processor.togglePhraseLock();
    repaint(); // the phrase display's title and strip show the lock
}

void PhraseDisplay::randomClicked()
{
    processor.newPhraseSeed (Editor::random());
    // tick counts this down from 8 to 0, and a further click during the flash starts it again at
    // 8.
    randomFlashTicks = randomFlashLength;
    repaint();
}

void PhraseDisplay::setExportFormat (bool wav)
{
    exportAsWav = wav;
    midiButton.setSelected (! wav);
    wavButton.setSelected (wav);
    repaint();
}

void PhraseDisplay::tick()
{
    // The repaint comes at the step from 1 to 0, where the frame must return to its normal look.
    // In between none is needed, as the bright frame does not change.
    if (randomFlashTicks > 0 && --randomFlashTicks == 0)
        repaintArea();

    // A negative phase means that no phrase is playing.
    const bool playing = processor.published().phrasePhase.load (std::memory_order_relaxed) >= 0.0f;
    // The second condition holds for one tick after playing stops; that last repaint removes the
    // position line from the strip.
    if (playing || playing != wasPlaying) // a repaint while the page is hidden goes nowhere
        repaintArea();
    wasPlaying = playing;

    const int lastPlayed = processor.getLastPlayedPhrase();
    // The light follows the last played phrase. The index is checked before the lock is asked for,
    // so with no phrase played yet (a negative index) the light stays off.
    lockButton.setSelected (lastPlayed >= 0 && lastPlayed < phraseCount && processor.getPhraseLock (lastPlayed) >= 0);
}

void PhraseDisplay::repaintArea()
{
    repaint (layout::phraseArea.rect().getIntersection (getLocalBounds()));
}

bool PhraseDisplay::dragStarts (juce::Point<float> press, juce::Point<float> now)
{
    // Later moves of the same press end here, so one press cannot start a second export.
    if (dragStarted)
        return false;
    const int px = juce::roundToInt (press.x);
    const int py = juce::roundToInt (press.y);
    const auto& box = layout::phraseArea;
    // The left and top edges belong to the display, the right and bottom edges do not. The press
    // position is tested, not the current one, so the pointer may already have left the display.
    if (px < box.x || px >= box.x + box.w || py < box.y || py >= box.y + box.h)
        return false;
    // The distance is rounded before it is compared: 0.4 pixels past the threshold still rounds
    // down to it and does not start a drag.
    if (juce::roundToInt (press.getDistanceFrom (now)) <= layout::phraseDragThreshold)
        return false;
    dragStarted = true;
    return true;
}

juce::String PhraseDisplay::idleTitle()
{
    return language::pick ("Press a PHRASE key to see its pattern", "PHRASE キーを押すとパターン名が出ます");
}

juce::String PhraseDisplay::title() const
{
    const int lastPlayed = processor.getLastPlayedPhrase();
    if (lastPlayed < 0)
        return idleTitle();
    const auto* spec = findPhraseSpec (lastPlayed);
    // Phrases count from 0 inside and from 1 on screen: index 4 gives "05", two spaces and the
    // name. Without a spec the number stands alone.
    auto title = juce::String (lastPlayed + 1).paddedLeft ('0', 2) + "  " + juce::String (spec != nullptr ? spec->name : "");
    if (processor.getPhraseLock (lastPlayed) >= 0)
        title << "  LOCK";
    return title;
}

void PhraseDisplay::paint (juce::Graphics& g)
{
    const auto phraseColour = sectionColour (SectionName::phrase);
    const auto area = layout::phraseArea.rectF();
    g.setColour (juce::Colour (displayBackground));
    g.fillRoundedRectangle (area, 6.0f);
    const bool flashing = randomFlashTicks > 0;
    g.setColour (phraseColour.withAlpha (flashing ? 1.0f : 0.6f));
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, flashing ? 2.0f : 1.0f);

    const int lastPlayed = processor.getLastPlayedPhrase();
    // The parameter is read as a floating-point value, so it is rounded to the nearest whole seed
    // rather than cut off.
    const int seedNow = static_cast<int> (std::lround (processor.getParameterValue ("phrase_seed"_param)));
    const auto titleText = title();
    drawText (g, titleText, layout::phraseTitleLine, drawing::monoWherePossible (titleText, 16.0f), phraseColour, juce::Justification::topLeft);

    const auto strip = layout::phraseStrip.rectF();
    g.setColour (juce::Colour (stripBackground));
    g.fillRect (strip);
    if (lastPlayed >= 0)
    {
        const int index = lastPlayed;
        const int lock = processor.getPhraseLock (index);
        // A lock value of 0 or more is itself the seed, so a locked phrase keeps its pattern when
        // phrase_seed changes. The pattern is generated anew at each paint, so it cannot lag
        // behind either value.
        const auto pattern = generatePhrase (static_cast<uint32_t> (lock >= 0 ? lock : seedNow), index);
        const auto* spec = findPhraseSpec (index);
        // Without a spec the length is 1, which keeps the division below valid.
        const float length = spec != nullptr ? static_cast<float> (spec->lengthTicks) : 1.0f;
        const auto leftFoot = sectionColour (SectionName::leftFoot);
        const auto mainFoot = sectionColour (SectionName::kick);
        for (int i = 0; i < pattern.count; ++i)
        {
            const auto& event = pattern.events[static_cast<size_t> (i)];
            // An event halfway through the phrase gives 0.5 and lands in the middle of the strip;
            // one past the end is held at the right edge.
            const float position = juce::jlimit (0.0f, 1.0f, static_cast<float> (event.tick) / length);
            // Velocity 127 fills the strip's height and 64 about half of it. The minimum of 3
            // pixels keeps the softest hits visible.
            const float height = juce::jmax (strip.getHeight() * juce::jlimit (0.0f, 1.0f, static_cast<float> (event.velocity) / 127.0f), 3.0f);
            g.setColour (event.foot == 1 ? leftFoot : mainFoot);
            g.fillRect (strip.getX() + strip.getWidth() * position, strip.getBottom() - height, 2.0f, height);
        }
    }
    // Drawn after the hits so that the line lies over them; a phase above 1 stays at the strip's
    // right end.
    if (const float phase = processor.published().phrasePhase.load (std::memory_order_relaxed); phase >= 0.0f)
    {
        const float x = strip.getX() + strip.getWidth() * juce::jmin (phase, 1.0f);
        g.setColour (juce::Colour (text));
        g.drawLine (x, strip.getY() - 2.0f, x, strip.getBottom() + 2.0f, 1.5f);
    }

    drawText (g, language::pick ("Drag to export", "ドラッグで書き出し") + (exportAsWav ? " (WAV)" : " (MIDI)"), layout::phraseFooterLine,
              BrightoakTheme::sansFont (12.0f), juce::Colour (text), juce::Justification::topLeft);
    // Shares its line with the export hint, one aligned left and the other right. The number is
    // the current phrase_seed, seed 42 as "#0042", even when the pattern above comes from a lock.
    drawText (g, "PATTERNS #" + juce::String (seedNow).paddedLeft ('0', 4), layout::phraseFooterLine, BrightoakTheme::monoFont (12.0f),
              juce::Colour (dimText), juce::Justification::topRight);
}
} // namespace td::ui
