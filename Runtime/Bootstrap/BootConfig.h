#pragma once
// The boot configuration: keys with ordered string values, read from the player's
// "boot.config" and overlaid with the command line before anything else starts.
//
//   // Start-up, main thread, before the memory manager:
//   BootConfig::InitAtStartup(applicationDir, argc, argv);  // "<dir>/Data/boot.config", then argv[1..]
//
//   static BootConfig::ParameterData<bool> s_WaitForDebugger("wait-for-native-debugger", false);
//   if (s_WaitForDebugger) ...
//   const char* first = BootConfig::GetGlobalConfig().GetValue("scripting-runtime-version", 0); // or null
//
// File syntax: one "key=value" per line, spaces and tabs around key and value
// dropped, no comments; a repeated key collects its values in file order. On the
// command line "-name" starts a key and replaces its values, and the following
// arguments are its values. Keys compare ASCII case-insensitively.
//
// Entries live on the system heap (the memory manager may not exist yet). The
// global configuration is written on the main thread before other engine threads
// start and is read-only afterwards, so reads take no lock.
#include <cstddef>

namespace BootConfig
{
class Data
{
public:
    constexpr Data() = default;
    ~Data() { Clear(); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // Reads the file, parses it and applies the arguments. False (and nothing
    // applied) when the file cannot be opened or read.
    bool InitFromFile(const char* const* args, int argCount, const char* path);
    // Parses the text, then applies the arguments.
    void InitFromString(const char* const* args, int argCount, const char* text);
    // The command-line rules alone: "-name" (not "-5", not "-") sets a key with no
    // values and makes it current; every other argument is a value of the current
    // key, which starts as the empty key.
    void ApplyArguments(const char* const* args, int argCount);

    bool HasKey(const char* key) const;
    // The index-th value of the key, or null when the key or that value does not exist.
    const char* GetValue(const char* key, size_t index = 0) const;

    // Adds the key when new and appends the value when there is one.
    void Append(const char* key, const char* value);
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Adds the key when new, removes its values and stores the value when there is one.
    void Set(const char* key, const char* value);
    void Set(const char* key, size_t keyLength, const char* value, size_t valueLength);

    void Clear();

private:
    struct ValueEntry;
    struct KeyEntry;

    KeyEntry* FindKey(const char* key, size_t keyLength) const;
    KeyEntry* FindOrAddKey(const char* key, size_t keyLength);
    static void AppendValue(KeyEntry* entry, const char* value, size_t valueLength);
    static void FreeValues(KeyEntry* entry);

    KeyEntry* m_First = nullptr; // in order of first appearance
};

// The process's configuration; its entries are freed at exit.
Data& GetGlobalConfig();

// Applies the arguments to the global configuration.
void Init(const char* const* args, int argCount);
// Formats the path, then Data::InitFromFile on the global configuration.
bool InitFromFileFormatted(const char* const* args, int argCount, const char* pathFormat, ...)
    __attribute__((format(printf, 3, 4)));

// The player's start-up step: reads "<applicationDir>/Data/boot.config" with the
// arguments after the program name (argv[0]); without the file it logs "no boot
// config - using default values" as a warning and applies the arguments alone.
// Returns whether the file was read.
bool InitAtStartup(const char* applicationDir, int argc, const char* const* argv);

template <class T> class ParameterParser;

template <> class ParameterParser<bool>
{
public:
    // No value: true. "true", "yes", "1": true and "false", "no", "0": false, in
    // any case. Anything else: the default.
    static bool Parse(const char* value, bool defaultValue);
};

// A typed view of one key: the default while the key is absent, else the
// parse of its first value.
template <class T> class ParameterData
{
public:
    ParameterData(const char* key, T defaultValue) : ParameterData(GetGlobalConfig(), key, defaultValue) {}
    ParameterData(const Data& config, const char* key, T defaultValue)
        : m_Config(&config), m_Key(key), m_DefaultValue(defaultValue)
    {
    }

    T Get() const
    {
        if (!m_Config->HasKey(m_Key))
            return m_DefaultValue;
        return m_Parser.Parse(m_Config->GetValue(m_Key, 0), m_DefaultValue);
    }
    operator T() const { return Get(); }

    const char* GetKey() const { return m_Key; }
    T GetDefaultValue() const { return m_DefaultValue; }

private:
    const Data* m_Config;
    const char* m_Key;
    T m_DefaultValue;
    ParameterParser<T> m_Parser;
};
} // namespace BootConfig
