#pragma once
// Richer values over the player preferences: booleans, 64-bit integers and
// arrays of integers, floats, booleans and strings; vectors, quaternions and
// colours, one or an array. An array is a type byte
// and its elements, least significant byte first on every host, stored as
// Base64 text (strings: Base64 of their lengths, "|", then the strings):
//
//   PlayerPrefsX::SetIntArray(key, values);                  // [1, 256] -> "AQEAAAAAAQAA"
//   corvid::ArrayOf<int32_t>* back = PlayerPrefsX::GetIntArray(key);
//   auto* best = PlayerPrefsX::GetIntArrayOr(key, 0, 16);    // 16 zeros when absent
//   PlayerPrefsX::SetLong(key, value);                       // key + "_lo", key + "_hi"
//
// A stored array that is damaged (not Base64, a wrong length, a wrong type
// byte) logs one error and reads as an empty array; nothing is repaired. The
// setters answer false when the store refused the value. Main thread.
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassLibrary.h"

#include <cstdint>

class PlayerPrefsX : public corvid::Object
{
public:
    enum ArrayType : uint8_t
    {
        Float = 0,
        Int32 = 1,
        Bool = 2,
        String = 3,
        Vector2 = 4,
        Vector3 = 5,
        Quaternion = 6,
        Color = 7
    };
    static constexpr char16_t kStringSeparator = u'|';
    static constexpr const char* kLowSuffix = "_lo";
    static constexpr const char* kHighSuffix = "_hi";

    static bool SetBool(corvid::String* key, bool value);
    static bool GetBool(corvid::String* key);
    static bool GetBoolOr(corvid::String* key, bool defaultValue);
    static void SetLong(corvid::String* key, int64_t value);
    static int64_t GetLong(corvid::String* key);
    static int64_t GetLongOr(corvid::String* key, int64_t defaultValue);
    static void SplitLong(int64_t value, int32_t& low, int32_t& high);

    static bool SetIntArray(corvid::String* key, corvid::ArrayOf<int32_t>* values);
    static bool SetFloatArray(corvid::String* key, corvid::ArrayOf<float>* values);
    static bool SetBoolArray(corvid::String* key, corvid::ArrayOf<bool>* values);
    static bool SetStringArray(corvid::String* key, corvid::ArrayOf<corvid::String*>* values);
    static corvid::ArrayOf<int32_t>* GetIntArray(corvid::String* key);
    static corvid::ArrayOf<float>* GetFloatArray(corvid::String* key);
    static corvid::ArrayOf<bool>* GetBoolArray(corvid::String* key);
    static corvid::ArrayOf<corvid::String*>* GetStringArray(corvid::String* key);
    // When the key is absent: `size` copies of the default; else the one-argument getter.
    static corvid::ArrayOf<int32_t>* GetIntArrayOr(corvid::String* key, int32_t defaultValue, int32_t size);
    static corvid::ArrayOf<float>* GetFloatArrayOr(corvid::String* key, float defaultValue, int32_t size);
    static corvid::ArrayOf<bool>* GetBoolArrayOr(corvid::String* key, bool defaultValue, int32_t size);
    static corvid::ArrayOf<corvid::String*>* GetStringArrayOr(corvid::String* key, corvid::String* defaultValue,
                                                              int32_t size);

    // Vectors, quaternions and colours: arrays of their float components.
    static bool SetVector2Array(corvid::String* key, corvid::ArrayOf<OrreryEngine::Vector2>* values);
    static bool SetVector3Array(corvid::String* key, corvid::ArrayOf<OrreryEngine::Vector3>* values);
    static bool SetQuaternionArray(corvid::String* key, corvid::ArrayOf<OrreryEngine::Quaternion>* values);
    static bool SetColorArray(corvid::String* key, corvid::ArrayOf<OrreryEngine::Color>* values);
    static corvid::ArrayOf<OrreryEngine::Vector2>* GetVector2Array(corvid::String* key);
    static corvid::ArrayOf<OrreryEngine::Vector3>* GetVector3Array(corvid::String* key);
    static corvid::ArrayOf<OrreryEngine::Quaternion>* GetQuaternionArray(corvid::String* key);
    static corvid::ArrayOf<OrreryEngine::Color>* GetColorArray(corvid::String* key);
    static corvid::ArrayOf<OrreryEngine::Vector2>* GetVector2ArrayOr(corvid::String* key,
                                                                     OrreryEngine::Vector2 defaultValue, int32_t size);
    static corvid::ArrayOf<OrreryEngine::Vector3>* GetVector3ArrayOr(corvid::String* key,
                                                                     OrreryEngine::Vector3 defaultValue, int32_t size);
    static corvid::ArrayOf<OrreryEngine::Quaternion>*
    GetQuaternionArrayOr(corvid::String* key, OrreryEngine::Quaternion defaultValue, int32_t size);
    static corvid::ArrayOf<OrreryEngine::Color>* GetColorArrayOr(corvid::String* key, OrreryEngine::Color defaultValue,
                                                                 int32_t size);
    // One value: a float array of its components; fewer stored floats give the
    // zero vector, the identity quaternion or the colour (0, 0, 0, 0).
    // The Or forms answer the default when the key is absent.
    static bool SetVector2(corvid::String* key, OrreryEngine::Vector2 value);
    static OrreryEngine::Vector2 GetVector2(corvid::String* key);
    static OrreryEngine::Vector2 GetVector2Or(corvid::String* key, OrreryEngine::Vector2 defaultValue);
    static bool SetVector3(corvid::String* key, OrreryEngine::Vector3 value);
    static OrreryEngine::Vector3 GetVector3(corvid::String* key);
    static OrreryEngine::Vector3 GetVector3Or(corvid::String* key, OrreryEngine::Vector3 defaultValue);
    static bool SetQuaternion(corvid::String* key, OrreryEngine::Quaternion value);
    static OrreryEngine::Quaternion GetQuaternion(corvid::String* key);
    static OrreryEngine::Quaternion GetQuaternionOr(corvid::String* key, OrreryEngine::Quaternion defaultValue);
    static bool SetColor(corvid::String* key, OrreryEngine::Color value);
    static OrreryEngine::Color GetColor(corvid::String* key);
    static OrreryEngine::Color GetColorOr(corvid::String* key, OrreryEngine::Color defaultValue);

    static void ShowArrayType(corvid::String* key);
};

void RegisterPlayerPrefsX(corvid::Image* image);
