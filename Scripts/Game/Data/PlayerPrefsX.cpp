/*
 * Stores booleans, 64-bit integers, vectors and whole arrays in preferences that hold only simple
 * values. A 64-bit integer is split over two integer keys; an array becomes bytes that open with a
 * type tag, and these are saved as Base64 text, with string arrays adding their characters after a
 * separator. Single vectors, quaternions and colours travel as float arrays, so they share that
 * format and its checks. Reading reverses the path: absent keys and data that decodes wrongly give
 * an empty array, the latter with a logged error, while text that is not Base64 raises an
 * exception.
 */
#include "Scripts/Game/Data/PlayerPrefsX.h"

#include "Scripts/Game/Data/PrefsArrayBytes.h"

#include "Platform/ManagedRuntime/ClassLibrary/Convert.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <cstring>
#include <string>

using OrreryEngine::PlayerPrefs;

namespace
{
using prefs_arrays::Decoded;

const char* const kCorrupt = "Corrupt preference file for";
// Indexed by the type tag, so the order here must follow the values of the tags, and the bound of
// 8 in ShowArrayType must follow the number of names.
const char* const kTypeNames[] = {"float", "int32", "bool", "string", "Vector2", "Vector3", "Quaternion", "Color"};

// Goes through UTF-8 and back to build a new string; the key passed in is left as it is.
corvid::String* Suffixed(corvid::String* key, const char* suffix)
{
    return game_scripts::Text((game_scripts::Utf8(key) + suffix).c_str());
}

// Base64 is plain ASCII, so each character widens to one UTF-16 unit. The tail is appended
// unencoded, which lets string arrays keep their characters readable behind the encoded header. A
// managed exception while the text is created or stored becomes a false result, so callers of the
// array setters must check it.
bool SaveBytes(corvid::String* key, const std::vector<uint8_t>& bytes, const std::u16string& tail = std::u16string())
{
    const std::string base64 = corvid::EncodeBase64(bytes.data(), bytes.size());
    std::u16string text(base64.begin(), base64.end());
    text += tail;
    try
    {
        PlayerPrefs::SetString(key, corvid::NewStringUTF16(text.data(), int32_t(text.size())));
        return true;
    }
    catch (const corvid::ManagedException&)
    {
        return false;
    }
}

// The decoded bytes of the text under key before `end` units. Text that is not
// Base64 raises the class library's format error to the caller, as decoding
// the stored text does in managed code; the stored value is left as it is.
void LoadBytes(corvid::String* text, int32_t end, std::vector<uint8_t>& bytes)
{
    corvid::DecodeBase64OrRaise(text->Chars(), size_t(end), bytes);
}

// Returns true only for Ok. The message for a wrong type names the type the caller asked for, not
// the one that was found.
bool Report(corvid::String* key, Decoded decoded, uint8_t type)
{
    if (decoded == Decoded::Corrupt)
        game_scripts::LogError("%s %s", kCorrupt, game_scripts::Utf8(key).c_str());
    else if (decoded == Decoded::WrongType)
        game_scripts::LogError("%s is not a %s array", game_scripts::Utf8(key).c_str(), kTypeNames[type]);
    return decoded == Decoded::Ok;
}

// T is 1 to 4 words of 4 bytes (integers, floats or their structs).
template <class T> bool SetWords(corvid::String* key, corvid::ArrayOf<T>* values, uint8_t type)
{
    static_assert(sizeof(T) % 4 == 0, "elements are whole words");
    // A null array is saved just like an empty one. Otherwise the count is in words, not elements:
    // two Vector3 values make 2 * 3 = 6.
    const size_t count = values ? values->Length() * (sizeof(T) / 4) : 0;
    std::vector<uint32_t> words(count);
    // Skipped for a count of 0, since `values` may then be null.
    if (count)
        std::memcpy(words.data(), static_cast<const void*>(values->Data()), count * 4);
    return SaveBytes(key, prefs_arrays::EncodeWords(type, words.data(), count));
}

// Covers the element types made of whole words; sizeof(T) / 4 is the number of words in one
// element. The caller receives a new array in each case that returns, never null.
template <class T> corvid::ArrayOf<T>* GetWords(corvid::String* key, uint8_t type)
{
    std::vector<uint32_t> words;
    if (PlayerPrefs::HasKey(key))
    {
        corvid::String* text = PlayerPrefs::GetString(key);
        std::vector<uint8_t> bytes;
        LoadBytes(text, text->length, bytes);
        // Words left over from a failed decode are dropped, so the caller gets an empty array and
        // not part of one.
        if (!Report(key, prefs_arrays::DecodeWords(bytes, type, sizeof(T) / 4, words), type))
            words.clear();
    }
    // Converts words back to elements: 6 words read as Vector3 give 6 / 3 = 2. With no key the
    // count is 0 and the copy below is skipped.
    corvid::ArrayOf<T>* result = corvid::NewArray<T>(words.size() / (sizeof(T) / 4));
    if (!words.empty())
        std::memcpy(static_cast<void*>(result->Data()), words.data(), words.size() * 4);
    return result;
}

// Builds the default array of the Or getters. A size of 0 or less gives an empty array, as the
// loop then never runs. For strings, all the slots refer to the same object.
template <class T> corvid::ArrayOf<T>* Filled(T value, int32_t size)
{
    corvid::ArrayOf<T>* result = corvid::NewArray<T>(size > 0 ? uintptr_t(size) : 0);
    for (int32_t i = 0; i < size; ++i)
        result->Data()[i] = value;
    return result;
}
} // namespace

// Shares its integer storage with PlayerPrefs, so the key can also be read with GetInt. A managed
// exception is turned into false.
bool PlayerPrefsX::SetBool(corvid::String* key, bool value)
{
    try
    {
        PlayerPrefs::SetInt(key, value ? 1 : 0);
        return true;
    }
    catch (const corvid::ManagedException&)
    {
        return false;
    }
}

bool PlayerPrefsX::GetBool(corvid::String* key)
{
    // Only a stored 1 counts as true; another number, such as 2, reads as false.
    return PlayerPrefs::GetInt(key) == 1;
}

bool PlayerPrefsX::GetBoolOr(corvid::String* key, bool defaultValue)
{
    // The default travels as 1 or 0 so that it passes the same comparison as a stored value.
    return PlayerPrefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

// Cuts the bit pattern into halves, going through unsigned types so that the shift brings in no
// sign bits. 3000000000 gives low -1294967296 and high 0; 4294967298 gives low 2 and high 1.
void PlayerPrefsX::SplitLong(int64_t value, int32_t& low, int32_t& high)
{
    low = int32_t(uint32_t(uint64_t(value)));
    high = int32_t(uint32_t(uint64_t(value) >> 32));
}

// One value takes two keys, the given one with each suffix, and nothing is stored under the bare
// key. Checking or deleting the value by its bare key therefore does not reach it. Exceptions pass
// to the caller, unlike in SetBool.
void PlayerPrefsX::SetLong(corvid::String* key, int64_t value)
{
    int32_t low = 0;
    int32_t high = 0;
    SplitLong(value, low, high);
    PlayerPrefs::SetInt(Suffixed(key, kLowSuffix), low);
    PlayerPrefs::SetInt(Suffixed(key, kHighSuffix), high);
}

int64_t PlayerPrefsX::GetLongOr(corvid::String* key, int64_t defaultValue)
{
    int32_t low = 0;
    int32_t high = 0;
    // The default is split too, so that each half can serve as the fallback for its own key; with
    // only one half stored, the result mixes the stored half with the default's other half.
    SplitLong(defaultValue, low, high);
    high = PlayerPrefs::GetInt(Suffixed(key, kHighSuffix), high);
    low = PlayerPrefs::GetInt(Suffixed(key, kLowSuffix), low);
    // Low must become unsigned before it is widened. A low of -1294967296 would otherwise extend
    // its sign over the upper 32 bits and overwrite high, and 3000000000 would come back negative.
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint64_t(uint32_t(low)));
}

int64_t PlayerPrefsX::GetLong(corvid::String* key)
{
    return GetLongOr(key, 0);
}

bool PlayerPrefsX::SetIntArray(corvid::String* key, corvid::ArrayOf<int32_t>* values)
{
    return SetWords(key, values, Int32);
}
bool PlayerPrefsX::SetFloatArray(corvid::String* key, corvid::ArrayOf<float>* values)
{
    return SetWords(key, values, Float);
}
corvid::ArrayOf<int32_t>* PlayerPrefsX::GetIntArray(corvid::String* key)
{
    return GetWords<int32_t>(key, Int32);
}
corvid::ArrayOf<float>* PlayerPrefsX::GetFloatArray(corvid::String* key)
{
    return GetWords<float>(key, Float);
}
// The default applies only when the key is absent. A stored array that is empty, corrupt or of
// another type comes back empty, not filled; the other array getters with a default follow the
// same rule.
corvid::ArrayOf<int32_t>* PlayerPrefsX::GetIntArrayOr(corvid::String* key, int32_t defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetIntArray(key) : Filled(defaultValue, size);
}
corvid::ArrayOf<float>* PlayerPrefsX::GetFloatArrayOr(corvid::String* key, float defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetFloatArray(key) : Filled(defaultValue, size);
}

// Booleans have an encoding of their own instead of taking a word each. Null and empty arrays are
// both saved with a count of 0.
bool PlayerPrefsX::SetBoolArray(corvid::String* key, corvid::ArrayOf<bool>* values)
{
    const size_t count = values ? values->Length() : 0;
    return SaveBytes(key, prefs_arrays::EncodeBools(count ? values->Data() : nullptr, count));
}

corvid::ArrayOf<bool>* PlayerPrefsX::GetBoolArray(corvid::String* key)
{
    std::vector<bool> values;
    if (PlayerPrefs::HasKey(key))
    {
        corvid::String* text = PlayerPrefs::GetString(key);
        std::vector<uint8_t> bytes;
        LoadBytes(text, text->length, bytes);
        if (!Report(key, prefs_arrays::DecodeBools(bytes, values), Bool))
            values.clear();
    }
    corvid::ArrayOf<bool>* result = corvid::NewArray<bool>(values.size());
    // Copied one by one because std::vector<bool> packs its values and offers no bool buffer to
    // copy from.
    for (size_t i = 0; i < values.size(); ++i)
        result->Data()[i] = values[i];
    return result;
}

corvid::ArrayOf<bool>* PlayerPrefsX::GetBoolArrayOr(corvid::String* key, bool defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetBoolArray(key) : Filled(defaultValue, size);
}

// The bytes hold the tag and then one length per string; the characters follow the separator with
// nothing between them. For "ab" and "c" the bytes are the tag, 2 and 1, and the tail is the
// separator and "abc". An invalid string ends the method before anything is saved, so an earlier
// value under the key stays.
bool PlayerPrefsX::SetStringArray(corvid::String* key, corvid::ArrayOf<corvid::String*>* values)
{
    const size_t count = values ? values->Length() : 0;
    std::vector<uint8_t> bytes{String};
    std::u16string tail(1, kStringSeparator);
    for (size_t i = 0; i < count; ++i)
    {
        corvid::String* value = values->Data()[i];
        if (!value)
        {
            game_scripts::LogError("Null string in the array for %s", game_scripts::Utf8(key).c_str());
            return false;
        }
        // Each length has to fit in one byte, so 255 UTF-16 units is the limit; a character
        // outside the basic plane counts as two.
        if (value->length >= 256)
        {
            game_scripts::LogError("A string in the array for %s is longer than 255 characters",
                                   game_scripts::Utf8(key).c_str());
            return false;
        }
        bytes.push_back(uint8_t(value->length));
        tail.append(value->Chars(), size_t(value->length));
    }
    return SaveBytes(key, bytes, tail);
}

// Finds the separator, decodes the lengths before it and cuts the characters after it accordingly.
// Each failure that does not raise logs an error and returns the same empty array that an absent
// key gives.
corvid::ArrayOf<corvid::String*>* PlayerPrefsX::GetStringArray(corvid::String* key)
{
    corvid::ArrayOf<corvid::String*>* empty = corvid::NewArray<corvid::String*>(0);
    if (!PlayerPrefs::HasKey(key))
        return empty;
    corvid::String* text = PlayerPrefs::GetString(key);
    int32_t separator = -1;
    // The first separator ends the header, so stored strings may contain that character
    // themselves.
    for (int32_t i = 0; i < text->length && separator < 0; ++i)
        if (text->Chars()[i] == kStringSeparator)
            separator = i;
    // Even an empty array stores its tag byte, and one byte takes 4 Base64 characters, so the
    // separator cannot come before index 4. The test also catches -1, when there is none.
    if (separator < 4)
    {
        game_scripts::LogError("%s %s", kCorrupt, game_scripts::Utf8(key).c_str());
        return empty;
    }
    std::vector<uint8_t> bytes;
    LoadBytes(text, separator, bytes);
    if (bytes.empty() || bytes[0] != String)
    {
        Report(key, bytes.empty() ? Decoded::Corrupt : Decoded::WrongType, String);
        return empty;
    }
    // One byte is the tag and each of the others is a length, so an array of two strings has 3
    // bytes.
    corvid::ArrayOf<corvid::String*>* result = corvid::NewArray<corvid::String*>(bytes.size() - 1);
    int32_t at = separator + 1;
    for (size_t i = 1; i < bytes.size(); ++i)
    {
        // A length that runs past the text means the header and the characters do not match. The
        // strings cut so far are given up too, so the caller never sees a half-filled array.
        if (at + bytes[i] > text->length)
        {
            game_scripts::LogError("%s %s", kCorrupt, game_scripts::Utf8(key).c_str());
            return empty;
        }
        result->Data()[i - 1] = corvid::NewStringUTF16(text->Chars() + at, bytes[i]);
        // Steps over the characters just read. With lengths 2 and 1 and the separator at index 4,
        // the strings start at 5 and 7.
        at += bytes[i];
    }
    return result;
}

corvid::ArrayOf<corvid::String*>* PlayerPrefsX::GetStringArrayOr(corvid::String* key, corvid::String* defaultValue,
                                                                 int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetStringArray(key) : Filled(defaultValue, size);
}

// The struct arrays differ from plain floats only in their tag and in the words per element: 2
// here, 3 for Vector3, 4 for Quaternion and Color.
bool PlayerPrefsX::SetVector2Array(corvid::String* key, corvid::ArrayOf<OrreryEngine::Vector2>* values)
{
    return SetWords(key, values, Vector2);
}
bool PlayerPrefsX::SetVector3Array(corvid::String* key, corvid::ArrayOf<OrreryEngine::Vector3>* values)
{
    return SetWords(key, values, Vector3);
}
bool PlayerPrefsX::SetQuaternionArray(corvid::String* key, corvid::ArrayOf<OrreryEngine::Quaternion>* values)
{
    return SetWords(key, values, Quaternion);
}
bool PlayerPrefsX::SetColorArray(corvid::String* key, corvid::ArrayOf<OrreryEngine::Color>* values)
{
    return SetWords(key, values, Color);
}
corvid::ArrayOf<OrreryEngine::Vector2>* PlayerPrefsX::GetVector2Array(corvid::String* key)
{
    return GetWords<OrreryEngine::Vector2>(key, Vector2);
}
corvid::ArrayOf<OrreryEngine::Vector3>* PlayerPrefsX::GetVector3Array(corvid::String* key)
{
    return GetWords<OrreryEngine::Vector3>(key, Vector3);
}
corvid::ArrayOf<OrreryEngine::Quaternion>* PlayerPrefsX::GetQuaternionArray(corvid::String* key)
{
    return GetWords<OrreryEngine::Quaternion>(key, Quaternion);
}
corvid::ArrayOf<OrreryEngine::Color>* PlayerPrefsX::GetColorArray(corvid::String* key)
{
    return GetWords<OrreryEngine::Color>(key, Color);
}
corvid::ArrayOf<OrreryEngine::Vector2>*
PlayerPrefsX::GetVector2ArrayOr(corvid::String* key, OrreryEngine::Vector2 defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetVector2Array(key) : Filled(defaultValue, size);
}
corvid::ArrayOf<OrreryEngine::Vector3>*
PlayerPrefsX::GetVector3ArrayOr(corvid::String* key, OrreryEngine::Vector3 defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetVector3Array(key) : Filled(defaultValue, size);
}
corvid::ArrayOf<OrreryEngine::Quaternion>*
PlayerPrefsX::GetQuaternionArrayOr(corvid::String* key, OrreryEngine::Quaternion defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetQuaternionArray(key) : Filled(defaultValue, size);
}
corvid::ArrayOf<OrreryEngine::Color>* PlayerPrefsX::GetColorArrayOr(corvid::String* key,
                                                                    OrreryEngine::Color defaultValue, int32_t size)
{
    return PlayerPrefs::HasKey(key) ? GetColorArray(key) : Filled(defaultValue, size);
}

namespace
{
// Copies the struct into a float array, one float for each 4 bytes, and saves it with the Float
// tag. GetFloatArray can read such a key, whereas GetVector3Array would report a wrong type.
template <class T> bool SetComponents(corvid::String* key, const T& value)
{
    corvid::ArrayOf<float>* floats = corvid::NewArray<float>(sizeof(T) / 4);
    std::memcpy(floats->Data(), static_cast<const void*>(&value), sizeof(T));
    return PlayerPrefsX::SetFloatArray(key, floats);
}
template <class T> bool GetComponents(corvid::String* key, T& value)
{
    corvid::ArrayOf<float>* floats = PlayerPrefsX::GetFloatArray(key);
    // Only too few floats are refused, and `value` is then left unwritten. Extra floats are
    // ignored: a key saved by SetColor can be read as a Vector3 from its first three components.
    // An absent key gives an empty array and ends here too.
    if (floats->Length() < sizeof(T) / 4)
        return false;
    std::memcpy(static_cast<void*>(&value), floats->Data(), sizeof(T));
    return true;
}

// Fewer stored floats than components: the zero value of the type.
template <class T> T ComponentsOrZero(corvid::String* key)
{
    T value;
    // On failure GetComponents has not written the value, so it must be set here.
    if (!GetComponents(key, value))
        value = T();
    return value;
}
} // namespace

bool PlayerPrefsX::SetVector2(corvid::String* key, OrreryEngine::Vector2 value)
{
    return SetComponents(key, value);
}
OrreryEngine::Vector2 PlayerPrefsX::GetVector2(corvid::String* key)
{
    return ComponentsOrZero<OrreryEngine::Vector2>(key);
}
// The default stands in for an absent key only; a key with too few floats gives GetVector2's zero
// value. The same split applies to the other single-value getters with a default.
OrreryEngine::Vector2 PlayerPrefsX::GetVector2Or(corvid::String* key, OrreryEngine::Vector2 defaultValue)
{
    return PlayerPrefs::HasKey(key) ? GetVector2(key) : defaultValue;
}
OrreryEngine::Vector3 PlayerPrefsX::GetVector3Or(corvid::String* key, OrreryEngine::Vector3 defaultValue)
{
    return PlayerPrefs::HasKey(key) ? GetVector3(key) : defaultValue;
}
OrreryEngine::Quaternion PlayerPrefsX::GetQuaternionOr(corvid::String* key, OrreryEngine::Quaternion defaultValue)
{
    // Two fallbacks meet here: the caller's default without a key, and GetQuaternion's own with a
    // key that holds too few floats.
    return PlayerPrefs::HasKey(key) ? GetQuaternion(key) : defaultValue;
}
bool PlayerPrefsX::SetColor(corvid::String* key, OrreryEngine::Color value)
{
    return SetComponents(key, value);
}
OrreryEngine::Color PlayerPrefsX::GetColor(corvid::String* key)
{
    return ComponentsOrZero<OrreryEngine::Color>(key);
}
OrreryEngine::Color PlayerPrefsX::GetColorOr(corvid::String* key, OrreryEngine::Color defaultValue)
{
    return PlayerPrefs::HasKey(key) ? GetColor(key) : defaultValue;
}

bool PlayerPrefsX::SetVector3(corvid::String* key, OrreryEngine::Vector3 value)
{
    return SetComponents(key, value);
}
OrreryEngine::Vector3 PlayerPrefsX::GetVector3(corvid::String* key)
{
    OrreryEngine::Vector3 value;
    if (!GetComponents(key, value))
        value = OrreryEngine::Vector3();
    return value;
}
bool PlayerPrefsX::SetQuaternion(corvid::String* key, OrreryEngine::Quaternion value)
{
    return SetComponents(key, value);
}
OrreryEngine::Quaternion PlayerPrefsX::GetQuaternion(corvid::String* key)
{
    OrreryEngine::Quaternion value;
    if (!GetComponents(key, value))
    {
        value = OrreryEngine::Quaternion();
        // A quaternion whose components are all zero is not a rotation, so the fallback sets w to
        // 1 instead of using ComponentsOrZero.
        value.w = 1.0f;
    }
    return value;
}

// Logs the type of a stored array by decoding its tag, without reading the elements. A value saved
// by SetVector3 or its like shows as a float array.
void PlayerPrefsX::ShowArrayType(corvid::String* key)
{
    corvid::String* text = PlayerPrefs::GetString(key);
    std::vector<uint8_t> bytes;
    // Without a separator the whole text is Base64; with one, only the part before it is, and
    // decoding the characters behind it would fail.
    int32_t end = text->length;
    for (int32_t i = 0; i < text->length; ++i)
        if (text->Chars()[i] == kStringSeparator)
        {
            end = i;
            break;
        }
    // Uses the decoder that reports failure by its result, so text that is no array ends quietly
    // here instead of raising an exception as the getters do.
    if (!corvid::DecodeBase64(text->Chars(), size_t(end), bytes) || bytes.empty())
        return;
    // The tag comes from stored data and can be any byte, so it is checked against the 8 names
    // before it is used as an index.
    game_scripts::Log("%s is a %s array", game_scripts::Utf8(key).c_str(),
                      bytes[0] < 8 ? kTypeNames[bytes[0]] : "unknown");
}

void RegisterPlayerPrefsX(corvid::Image* image)
{
    using namespace corvid;
    typedef PlayerPrefsX X;
    // Each Or method is registered under the plain name, as an overload told apart by its
    // parameters. Managed code therefore sees two GetBool methods, one with a default and one
    // without.
    CORVID_CLASS(image, X, "", "PlayerPrefsX")
        .Method<&X::SetBool>("SetBool")
        .Method<&X::GetBool>("GetBool")
        .Method<&X::GetBoolOr>("GetBool")
        .Method<&X::SetLong>("SetLong")
        .Method<&X::GetLong>("GetLong")
        .Method<&X::GetLongOr>("GetLong")
        .Method<&X::SetIntArray>("SetIntArray")
        .Method<&X::SetFloatArray>("SetFloatArray")
        .Method<&X::SetBoolArray>("SetBoolArray")
        .Method<&X::SetStringArray>("SetStringArray")
        .Method<&X::GetIntArray>("GetIntArray")
        .Method<&X::GetFloatArray>("GetFloatArray")
        .Method<&X::GetBoolArray>("GetBoolArray")
        .Method<&X::GetStringArray>("GetStringArray")
        .Method<&X::GetIntArrayOr>("GetIntArray")
        .Method<&X::GetFloatArrayOr>("GetFloatArray")
        .Method<&X::GetBoolArrayOr>("GetBoolArray")
        .Method<&X::GetStringArrayOr>("GetStringArray")
        .Method<&X::SetVector2Array>("SetVector2Array")
        .Method<&X::SetVector3Array>("SetVector3Array")
        .Method<&X::SetQuaternionArray>("SetQuaternionArray")
        .Method<&X::SetColorArray>("SetColorArray")
        .Method<&X::GetVector2Array>("GetVector2Array")
        .Method<&X::GetVector3Array>("GetVector3Array")
        .Method<&X::GetQuaternionArray>("GetQuaternionArray")
        .Method<&X::GetColorArray>("GetColorArray")
        .Method<&X::GetVector2ArrayOr>("GetVector2Array")
        .Method<&X::GetVector3ArrayOr>("GetVector3Array")
        .Method<&X::GetQuaternionArrayOr>("GetQuaternionArray")
        .Method<&X::GetColorArrayOr>("GetColorArray")
        .Method<&X::SetVector2>("SetVector2")
        .Method<&X::GetVector2>("GetVector2")
        .Method<&X::GetVector2Or>("GetVector2")
        .Method<&X::GetVector3Or>("GetVector3")
        .Method<&X::GetQuaternionOr>("GetQuaternion")
        .Method<&X::SetColor>("SetColor")
        .Method<&X::GetColor>("GetColor")
        .Method<&X::GetColorOr>("GetColor")
        .Method<&X::SetVector3>("SetVector3")
        .Method<&X::GetVector3>("GetVector3")
        .Method<&X::SetQuaternion>("SetQuaternion")
        .Method<&X::GetQuaternion>("GetQuaternion")
        .Method<&X::ShowArrayType>("ShowArrayType")
        .Register();
}
