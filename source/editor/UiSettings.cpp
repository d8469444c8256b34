/*
 * Chooses the scale for a new editor window and stores the user's choice. Any stored or requested
 * number is snapped to the list of allowed scales, on loading as well as on saving. If the file
 * yields no usable number, the display's usable area decides. The overloads that take a file do
 * the work; the shorter ones supply the real settings file and the primary display.
 */
#include "UiSettings.h"

#include "platform/FileReplacement.h"
#include "platform/Platform.h"

#include <cmath>

namespace td::ui
{
float UiSettings::nearestScale (float v) noexcept
{
    return allowedScales[static_cast<size_t> (indexOfScale (v))];
}

int UiSettings::indexOfScale (float v) noexcept
{
    // Starting at the last index means 0.95, equally far from 0.9 and 1.0, gives 1.0. A NaN fails
    // each comparison and also ends at 1.0.
    int best = static_cast<int> (allowedScales.size()) - 1;
    for (int i = 0; i < static_cast<int> (allowedScales.size()); ++i)
        if (std::abs (allowedScales[static_cast<size_t> (i)] - v) < std::abs (allowedScales[static_cast<size_t> (best)] - v))
            best = i;
    return best;
}

juce::File UiSettings::settingsFile()
{
    const auto folder = td::platform::userConfigFolder();
    // juce::File expects an absolute path, so a relative folder is treated like a missing one.
    if (folder.empty() || ! folder.is_absolute())
        return {};
    // Through UTF-8: the native narrow string is the ANSI code page on Windows, which cannot
    // spell every account name (a Japanese one on a Western system, say).
    const auto utf8 = folder.u8string();
    const juce::String path (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (utf8.c_str())));
    return juce::File (path).getChildFile (folderWord).getChildFile (fileName);
}

std::optional<float> UiSettings::readScale (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;
    const auto text = file.loadFileAsString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
        return std::nullopt;
    const auto value = static_cast<float> (text.getDoubleValue());
    // The character test admits signs and exponents, so text such as "-0.80" gets this far and is
    // rejected here.
    if (! std::isfinite (value) || value <= 0.0f)
        return std::nullopt;
    return value;
}

float UiSettings::scaleForDisplay (juce::Rectangle<int> userArea) noexcept
{
    if (allowedScales.size() == 1)
        return allowedScales.front();
    // Goes from largest to smallest, so the first fit wins. With a 1200 × 940 design and a usable
    // area of 1366 × 728, 0.8 needs 752 + 60 = 812 in height and fails; 0.7 needs 718 and is
    // taken.
    for (auto it = allowedScales.rbegin(); it != allowedScales.rend(); ++it)
        if (static_cast<float> (baseHeight) * *it + static_cast<float> (verticalMargin) <= static_cast<float> (userArea.getHeight())
            && static_cast<float> (baseWidth) * *it <= static_cast<float> (userArea.getWidth()))
            return *it;
    return allowedScales.front();
}

float UiSettings::initialScale (const juce::File& file, std::optional<juce::Rectangle<int>> mainDisplayArea)
{
    // An out-of-range stored number is still honoured: 2.0 opens at 1.0 and 0.05 at 0.6.
    if (const auto stored = readScale (file))
        if (const auto nearest = nearestScale (*stored); nearest > 0.0f)
            return nearest;

    const float chosen = mainDisplayArea.has_value() ? scaleForDisplay (*mainDisplayArea) : nearestScale (1.0f);
    return juce::jmin (chosen, 1.0f);
}

float UiSettings::initialScale()
{
    std::optional<juce::Rectangle<int>> area;
    // Without a primary display the area stays empty, and initialScale() falls back to 1.0.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    return initialScale (settingsFile(), area);
}

bool UiSettings::save (const juce::File& file, float scale)
{
    if (file == juce::File())
        return false;
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    // The whole content is the number: no line end to translate.
    const auto text = juce::String (nearestScale (scale), 2).toStdString();
    // toStdString() yields UTF-8, so the path keeps characters outside the system code page.
    return static_cast<bool> (platform::replaceFile (file.getFullPathName().toStdString(), text.data(), text.size()));
}

bool UiSettings::save (float scale)
{
    return save (settingsFile(), scale);
}
} // namespace td::ui
