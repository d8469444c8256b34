#include "InterfaceLanguage.h"

#include "platform/Platform.h"

#include <atomic>

namespace td::ui::language
{
namespace
{
std::atomic<int> languageOverride { -1 };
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
    static const bool fromSystem = isJapaneseName (juce::String (td::platform::displayLanguage()));
    return fromSystem;
}

void setOverride (int japanese)
{
    languageOverride.store (japanese < 0 ? -1 : (japanese != 0 ? 1 : 0));
}
} // namespace td::ui::language
