#pragma once

#include "EditorLayout.h"
#include "Section.h"

#include "uikit/BrightoakSelectButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The phrase display (MAIN page): the last played phrase's name, lock and pattern, the playing
    position, LOCK, RANDOM and the export format, and the drag out of the display that exports
    the phrase. The editor hands it the presses that fall through to it.

    Message thread only; it reads the processor's published phrase values. */
class PhraseDisplay final : public Section
{
public:
    explicit PhraseDisplay (ThudsmithAudioProcessor& processor);

    void resized() override;
    void describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne);

    /** The editor's timer: the RANDOM flash, the playing position, the LOCK light. */
    void tick() override;

    /** A press anywhere in the editor starts a new possible drag. */
    void pressStarted() noexcept { dragStarted = false; }

    /** Whether this move starts the export drag: once per press, from inside the display, after
        more than phraseDragThreshold pixels. Editor coordinates. */
    bool dragStarts (juce::Point<float> press, juce::Point<float> now);

    /** The title: the hint before any phrase, else "01  NAME" (and "  LOCK"). */
    juce::String title() const;

    /** The title line before any phrase was played, in the interface language. */
    static juce::String idleTitle();
    void paint (juce::Graphics&) override;

    bool isExportingWav() const noexcept { return exportAsWav; }
    int getRandomFlashTicks() const noexcept { return randomFlashTicks; }

private:
    void lockClicked();
    void randomClicked();
    void setExportFormat (bool wav);
    void repaintArea();

    ThudsmithAudioProcessor& processor;
    juce::Component displayArea; ///< the display itself, for hints and focus; drawn by paint()
    BrightoakSelectButton lockButton { "phraseLock", "LOCK" };
    BrightoakSelectButton randomButton { "phraseRandom", "RANDOM" };
    BrightoakSelectButton midiButton { "phraseFormat", "MIDI" };
    BrightoakSelectButton wavButton { "phraseFormat", "WAV" };
    bool exportAsWav = false;
    int randomFlashTicks = 0;
    bool wasPlaying = false;
    bool dragStarted = false;
};
} // namespace td::ui
