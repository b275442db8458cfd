#pragma once
// The engine's persistent key-value store: integers, floats and strings kept in
// the application's standard user defaults, with no cache of its own.
//
//   PlayerPrefs::SetInt("coins", 7);
//   int coins = PlayerPrefs::GetInt("coins", 0);        // 7
//   float f = PlayerPrefs::GetFloat("coins", -1.0f);    // -1: an integer is not a float
//   PlayerPrefs::Sync();                                // on pause, resume and shut-down
//
// Every "@" of a key is stored as "_", so the two spellings name one preference.
#include "Runtime/Core/Containers/String.h"

class PlayerPrefs
{
public:
    static bool SetInt(const core::string& key, int value);
    static bool SetFloat(const core::string& key, float value);
    static bool SetString(const core::string& key, const core::string& value);

    static int GetInt(const core::string& key, int defaultValue = 0);
    static float GetFloat(const core::string& key, float defaultValue = 0.0f);
    static core::string GetString(const core::string& key, const core::string& defaultValue = core::string());
    static bool HasKey(const core::string& key);

    static void Sync();
};
