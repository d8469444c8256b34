#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

/** The few things THUDSMITH asks of the operating system, in one place so that each has one
    Windows and one POSIX answer. Every function may be called from any thread but the audio thread.
*/
namespace td::platform
{
/** The product's own folder inside the per-user config folder (presets, window settings). */
inline constexpr const char* productFolderName = "Thudsmith";

/** The per-user folder for application settings ("roaming application data" on Windows,
    $XDG_CONFIG_HOME or ~/.config elsewhere). Empty when it cannot be determined. */
std::filesystem::path userConfigFolder();

/** The user's temporary folder. */
std::filesystem::path tempFolder();

/** Fills the buffer from the operating system's cryptographic generator.
    Returns false when the generator fails; the buffer's contents are then unspecified. */
bool osRandomBytes (void* destination, std::size_t numBytes);

/** ISO 639 code of the display language, lower case ("ja", "en", ...); "en" when unknown. */
std::string displayLanguage();
} // namespace td::platform
