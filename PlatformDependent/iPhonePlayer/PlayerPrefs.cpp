/*
 * Keeps player preferences in the standard user defaults. Writing and reading both pass the key
 * through GetPreferencesKey, so they meet at the same entry. The typed getters check the stored
 * type first and return the caller's default on a missing entry or a mismatch, without converting.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include "Platform/Foundation/NSUserDefaults.h"

#include <cstring>
#include <string>

namespace player_prefs_detail
{
std::string GetPreferencesKey(const core::string& key)
{
    // Each '@' becomes '_', so "a@b" and "a_b" share one entry and the later write wins.
    std::string text(key.c_str(), key.size());
    for (char& c : text)
        if (c == '@')
            c = '_';
    return text;
}

// The integer encodings a number may carry: char, short, int, long, long long, signed or not.
bool IsIntegerType(const char* objCType)
{
    // The empty string is ruled out first because strchr also finds the terminating zero and would
    // report a match.
    return objCType != nullptr && objCType[0] != '\0' && std::strchr("cCiIsSlLqQ", objCType[0]) != nullptr;
}

bool IsFloatType(const char* objCType)
{
    return objCType != nullptr && (std::strcmp(objCType, "f") == 0 || std::strcmp(objCType, "d") == 0);
}
} // namespace player_prefs_detail

bool PlayerPrefs::SetInt(const core::string& key, int value)
{
    NSUserDefaults::standardUserDefaults().setInteger(int64_t(value), player_prefs_detail::GetPreferencesKey(key));
    return true;
}

bool PlayerPrefs::SetFloat(const core::string& key, float value)
{
    NSUserDefaults::standardUserDefaults().setFloat(value, player_prefs_detail::GetPreferencesKey(key));
    return true;
}

bool PlayerPrefs::SetString(const core::string& key, const core::string& value)
{
    NSUserDefaults::standardUserDefaults().setObject(NSPropertyList::String(std::string(value.c_str(), value.size())),
                                                     player_prefs_detail::GetPreferencesKey(key));
    return true;
}

int PlayerPrefs::GetInt(const core::string& key, int defaultValue)
{
    std::optional<NSPropertyList> value =
        NSUserDefaults::standardUserDefaults().valueForKey(player_prefs_detail::GetPreferencesKey(key));
    // A number stored as a float gives the default here, not a rounded value.
    if (!value || !value->isNumber() || !player_prefs_detail::IsIntegerType(value->objCType()))
        return defaultValue;
    return value->intValue();
}

float PlayerPrefs::GetFloat(const core::string& key, float defaultValue)
{
    std::optional<NSPropertyList> value =
        NSUserDefaults::standardUserDefaults().valueForKey(player_prefs_detail::GetPreferencesKey(key));
    // Likewise, an entry written by SetInt is not read as a float.
    if (!value || !value->isNumber() || !player_prefs_detail::IsFloatType(value->objCType()))
        return defaultValue;
    return value->floatValue();
}

core::string PlayerPrefs::GetString(const core::string& key, const core::string& defaultValue)
{
    std::optional<NSPropertyList> value =
        NSUserDefaults::standardUserDefaults().valueForKey(player_prefs_detail::GetPreferencesKey(key));
    if (!value || !value->isString())
        return defaultValue;
    const std::string& text = value->stringValue();
    return core::string(text.c_str(), text.size());
}

bool PlayerPrefs::HasKey(const core::string& key)
{
    // Tests presence whatever the type, so it can be true while a typed getter still returns its
    // default.
    return NSUserDefaults::standardUserDefaults().valueForKey(player_prefs_detail::GetPreferencesKey(key)).has_value();
}

void PlayerPrefs::Sync()
{
    // The setters do not call this themselves.
    NSUserDefaults::standardUserDefaults().synchronize();
}
