/*
 * Answers four questions for the operating system it is built on: where settings go, where
 * temporary files go, random bytes and the display language. The functions share no state and can
 * be called in any order. Failure is reported through the return value, as an empty path, false or
 * the fallback "en".
 */
#include "Platform.h"

#include <cctype>
#include <cstdlib>

#if defined(_WIN32)
    #define WIN32_LEAN_AND_MEAN
    #include <bcrypt.h>
    #include <shlobj.h>
    #include <windows.h>
    #pragma comment(lib, "bcrypt.lib")
#else
    #include <cerrno>
    #include <sys/random.h>
#endif

namespace td::platform
{
namespace
{
std::filesystem::path fromEnvironment (const char* name)
{
    // A variable that is set but empty counts as unset, so the caller moves on to its next choice.
    if (const char* value = std::getenv (name); value != nullptr && value[0] != '\0')
        return std::filesystem::path (value);
    return {};
}
} // namespace

std::filesystem::path userConfigFolder()
{
#if defined(_WIN32)
    PWSTR folder = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED (SHGetKnownFolderPath (FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        result = std::filesystem::path (folder);
    // The buffer has to be released whether or not the call succeeded; freeing a null pointer does
    // nothing.
    CoTaskMemFree (folder);
    return result;
#else
    // Only an absolute XDG path counts, as the XDG base directory rules require.
    if (auto xdg = fromEnvironment ("XDG_CONFIG_HOME"); xdg.is_absolute())
        return xdg;
    // Also reached when XDG_CONFIG_HOME holds a relative path.
    if (auto home = fromEnvironment ("HOME"); ! home.empty())
        return home / ".config";
    return {};
#endif
}

std::filesystem::path tempFolder()
{
    // The overload with an error code reports a missing folder here instead of throwing.
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path (error);
    if (error)
    {
#if defined(_WIN32)
        return {};
#else
        return "/tmp";
#endif
    }
    return folder;
}

bool osRandomBytes (void* destination, std::size_t numBytes)
{
#if defined(_WIN32)
    return BCryptGenRandom (nullptr, static_cast<PUCHAR> (destination), static_cast<ULONG> (numBytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
    auto* out = static_cast<unsigned char*> (destination);
    std::size_t filled = 0;
    while (filled < numBytes)
    {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until the buffer is full.
        const auto got = getrandom (out + filled, numBytes - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<std::size_t> (got);
    }
    return true;
#endif
}

std::string displayLanguage()
{
#if defined(_WIN32)
    // The user interface language, not the regional format (GetUserDefaultLocaleName).
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    // The returned length includes the terminating null, so only a value above 1 means a name was
    // written.
    if (LCIDToLocaleName (MAKELCID (GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 1)
    {
        std::string result;
        for (int i = 0; i < 2 && name[i] != 0; ++i)
            result += static_cast<char> (std::tolower (static_cast<int> (name[i])));
        return result;
    }
    return "en";
#else
    // POSIX precedence: LC_ALL, then LC_MESSAGES, then LANG; "ja_JP.UTF-8" -> "ja".
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const char* value = std::getenv (variable);
        if (value == nullptr || value[0] == '\0')
            continue;
        std::string result;
        for (const char* c = value; *c != '\0' && std::isalpha (static_cast<unsigned char> (*c)); ++c)
            result += static_cast<char> (std::tolower (static_cast<unsigned char> (*c)));
        // The first non-empty variable decides: LC_ALL=C gives "en" even when LANG names another
        // language.
        if (result.empty() || result == "c" || result == "posix")
            return "en";
        return result;
    }
    return "en";
#endif
}
} // namespace td::platform
