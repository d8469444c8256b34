#include "InterfaceLanguage.h"

#include "platform/Platform.h"

#include <atomic>

namespace td::ui::language
{
namespace
{
std::atomic<int> languageOverride { -1 };

/** The language the system shows its own interface in; not the regional format, which a
    Japanese-speaking user abroad (or an English-speaking one in Japan) sets otherwise. */
juce::String systemDisplayLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // Here the framework answers from the address category (a regional format); the messages
    // category is the display language.
    return juce::String (td::platform::displayLanguage());
#else
    return juce::SystemStats::getDisplayLanguage();
#endif
}
} // namespace

bool isJapaneseName (const juce::String& displayLanguage)
{
    const auto name = displayLanguage.trim().toLowerCase();
    return name == "ja" || name.startsWith ("ja-") || name.startsWith ("ja_");
}

bool isJapanese()
{
    if (const auto forced = languageOverride.load(); forced >= 0)
        return forced == 1;
    static const bool fromSystem = isJapaneseName (systemDisplayLanguage());
    return fromSystem;
}

void setOverride (int japanese)
{
    languageOverride.store (japanese < 0 ? -1 : (japanese != 0 ? 1 : 0));
}
} // namespace td::ui::language
