#pragma once

#include "EditorLayout.h"

#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace td::ui
{
/** The window scale a user chose, remembered across projects and hosts in "ui.settings" in the
    per-user config folder. The file holds only the scale with two decimals ("0.80").
    Message thread (the file is read and written there); the constants are shared by all editors. */
class UiSettings final
{
public:
    static constexpr const char* folderWord = platform::productFolderName;
    static constexpr const char* fileName = "ui.settings";
    static constexpr std::array<float, 5> allowedScales { 0.6f, 0.7f, 0.8f, 0.9f, 1.0f }; ///< ascending
    static constexpr int baseWidth = layout::designWidth;
    static constexpr int baseHeight = layout::designHeight;
    static constexpr int verticalMargin = 60; ///< room left for the host's window frame

    /** The allowed scale nearest to v: starting from the largest, a scale is taken only when it is
        strictly nearer, so a tie keeps the earlier choice (0.75 -> 0.7). */
    static float nearestScale (float v) noexcept;

    /** Position of the nearest allowed scale (0 … 4). */
    static int indexOfScale (float v) noexcept;

    /** "<config folder>/Thudsmith/ui.settings"; an empty File when the platform has no config folder. */
    static juce::File settingsFile();

    /** The scale stored in a settings file, when it holds a positive number. */
    static std::optional<float> readScale (const juce::File& file);

    /** The largest scale whose window fits a display's usable area with the vertical margin; the
        smallest when none fits. */
    static float scaleForDisplay (juce::Rectangle<int> userArea) noexcept;

    /** The scale a new editor opens at: the stored one, else the main display's choice (nearest to
        1 without a display), never above 1. */
    static float initialScale();
    static float initialScale (const juce::File& file, std::optional<juce::Rectangle<int>> mainDisplayArea);

    /** Writes the nearest allowed scale through a temporary file; false when it could not be
        written (the caller keeps the scale it applied). Creates the folder when missing. */
    static bool save (float scale);
    static bool save (const juce::File& file, float scale);

private:
    UiSettings() = delete;
};
} // namespace td::ui
