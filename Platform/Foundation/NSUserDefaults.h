#pragma once
// The application's persistent key-value store. Values keep their type: an
// integer read back as a float is "not a float", as the platform's numbers are.
//
//   NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
//   defaults.setInteger(7, "money");
//   defaults.setObject(NSPropertyList::String("en"), "language");
//   std::optional<NSPropertyList> v = defaults.objectForKey("money");   // objCType() "q"
//   defaults.synchronize();   // written to <Library>/Preferences/ atomically
//
// Every call may come from any thread (one mutex guards the store). Saving
// writes a new file, flushes it, renames it over the old one and flushes the
// folder, so a crash or kill at any moment leaves the old or the new file, never
// a mixture. A file that is damaged or cut short is logged and read as empty,
// and is left on disk until a synchronize with something to save replaces it.
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One value of a property-list type: a number (integer, float or double), a
// string, or an array of values.
class NSPropertyList
{
public:
    enum Kind
    {
        kInteger,
        kFloat,
        kDouble,
        kString,
        kArray
    };

    NSPropertyList() = default; // the integer 0
    static NSPropertyList Integer(int64_t value);
    static NSPropertyList Float(float value);
    static NSPropertyList Double(double value);
    static NSPropertyList String(std::string value);
    static NSPropertyList Array(std::vector<NSPropertyList> values);

    Kind kind() const { return m_Kind; }
    bool isNumber() const { return m_Kind == kInteger || m_Kind == kFloat || m_Kind == kDouble; }
    bool isString() const { return m_Kind == kString; }
    bool isArray() const { return m_Kind == kArray; }
    // The number's encoding: "q" (64-bit integer), "f" or "d"; null for strings and arrays.
    const char* objCType() const;

    int64_t integerValue() const;
    // The low 32 bits of the integer value.
    int intValue() const { return static_cast<int>(static_cast<uint32_t>(integerValue())); }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;
    // Empty for numbers and arrays.
    const std::string& stringValue() const { return m_String; }
    const std::vector<NSPropertyList>& arrayValue() const { return m_Array; }

    bool operator==(const NSPropertyList& other) const;
    bool operator!=(const NSPropertyList& other) const { return !(*this == other); }

private:
    Kind m_Kind = kInteger;
    int64_t m_Integer = 0;
    double m_Real = 0.0; // a float is kept exactly as a double
    std::string m_String;
    std::vector<NSPropertyList> m_Array;
};

class NSUserDefaults
{
public:
    enum LoadState
    {
        kNoFile,  // nothing saved yet (or no folder to save in)
        kLoaded,  // the file was read
        kCorrupt, // the file was damaged or cut short and was ignored
    };

    // The store under <Library>/Preferences of the data root, made on first use.
    static NSUserDefaults& standardUserDefaults();
    // Forgets the standard store, so the next call reads it again from the
    // current data root (tests move the root between cases).
    static void resetStandardUserDefaults();

    // A store kept in the file at `path`, read now. An empty path keeps it in memory only.
    explicit NSUserDefaults(std::string path);
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    const std::string& path() const { return m_Path; }
    LoadState loadState() const { return m_LoadState; }

    void setInteger(int64_t value, const std::string& key) { setObject(NSPropertyList::Integer(value), key); }
    void setFloat(float value, const std::string& key) { setObject(NSPropertyList::Float(value), key); }
    void setDouble(double value, const std::string& key) { setObject(NSPropertyList::Double(value), key); }
    // Replaces any value under the key, whatever its type.
    void setObject(const NSPropertyList& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // registerDefaults: values answered for keys the store does not hold;
    // never saved. The standard store registers the system's "AppleLanguages"
    // (from LANGUAGE, LC_ALL, LC_MESSAGES or LANG) when the locale names one.
    void registerDefaults(const std::map<std::string, NSPropertyList>& defaults);

    // valueForKey: / objectForKey: - nothing when the key holds no value.
    std::optional<NSPropertyList> objectForKey(const std::string& key) const;
    std::optional<NSPropertyList> valueForKey(const std::string& key) const { return objectForKey(key); }
    // 0, 0.0 or empty when the key holds no number, string or array.
    int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    std::vector<NSPropertyList> arrayForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;

    // Writes the store when it changed since the last successful write. True
    // when the file now holds the store (or there was nothing to write); false,
    // with the reason logged, when writing failed (the old file is untouched).
    bool synchronize();

private:
    void Load();

    std::string m_Path;
    LoadState m_LoadState = kNoFile;
    mutable Mutex m_Lock; // guards the values and the generations
    std::map<std::string, NSPropertyList> m_Values;
    std::map<std::string, NSPropertyList> m_Registered;
    uint64_t m_Generation = 0;      // raised by every change
    uint64_t m_SavedGeneration = 0; // the generation the file holds
    Mutex m_WriteLock;              // one save at a time
};

// The preferred language of a POSIX locale text as the system names it:
// "en_US.UTF-8" gives "en-US", "pt_BR" "pt-BR", "fr" "fr"; empty for "C",
// "POSIX" and texts that do not start with a letter.
std::string NSLanguageFromLocale(const char* locale);

// The text of a store as saved, and back; for the store and its tests.
namespace user_defaults_format
{
std::string Encode(const std::map<std::string, NSPropertyList>& values);
// False (and `values` empty) when `bytes` is not a whole, intact store.
bool Decode(const char* bytes, size_t size, std::map<std::string, NSPropertyList>& values);
// Files larger than this are refused without being read.
constexpr size_t kMaxFileSize = 8u * 1024u * 1024u;
} // namespace user_defaults_format
