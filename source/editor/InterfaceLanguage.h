#pragma once

#include <juce_core/juce_core.h>

/** The editor's one language rule: Japanese when the system's display language is Japanese, else
    English. Worked out once per process; message thread (reads are thread-safe). */
namespace td::ui::language
{
/** True for "ja", "ja-…" and "ja_…" (any case, surrounding spaces ignored). */
bool isJapaneseName (const juce::String& displayLanguage);

/** The process's interface language: the override when one is set, else the display language. */
bool isJapanese();

/** Forces the interface language (the snapshot command, tests); std::nullopt-like -1 clears it.
    0 = English, 1 = Japanese. Message thread. */
void setOverride (int japanese);

/** The text of the interface language. */
inline juce::String pick (const char* english, const char* japanese)
{
    return juce::String::fromUTF8 (isJapanese() ? japanese : english);
}
} // namespace td::ui::language
