/*
 * Answers the scripts' preference, resource and log calls from inside the process. Bind installs
 * one function per engine call, and the preference and resource functions look up Prefs() or
 * Resources() under the UTF-8 form of the managed key, the same maps a test fills and inspects
 * directly. A preference keeps the type it was written with.
 */
#include "Scripts/Game/Data/Tests/InMemoryServices.h"

#include "corvid/ClassLibrary.h"

namespace in_memory_services
{
std::map<std::string, Pref>& Prefs()
{
    static std::map<std::string, Pref> s_Prefs;
    return s_Prefs;
}
std::map<std::string, std::string>& Resources()
{
    static std::map<std::string, std::string> s_Resources;
    return s_Resources;
}
std::string Utf8(corvid::Object* text)
{
    return corvid::ToUTF8(static_cast<corvid::String*>(text)).c_str();
}

namespace
{
// Assigning replaces the old value together with its type, so an int written over a text makes
// GetString answer its fallback from then on.
template <class T> uint8_t Set(corvid::Object* key, T value)
{
    Prefs()[Utf8(key)] = value;
    return 1;
}
uint8_t SetString(corvid::Object* key, corvid::Object* value)
{
    Prefs()[Utf8(key)] = Utf8(value);
    return 1;
}
// Nothing is converted: a stored float read as an int gives the fallback, although HasKey still
// answers 1 for that key.
template <class T> T Get(corvid::Object* key, T fallback)
{
    auto found = Prefs().find(Utf8(key));
    if (found == Prefs().end() || !std::holds_alternative<T>(found->second))
        return fallback;
    return std::get<T>(found->second);
}
corvid::Object* GetString(corvid::Object* key, corvid::Object* fallback)
{
    auto found = Prefs().find(Utf8(key));
    if (found == Prefs().end() || !std::holds_alternative<std::string>(found->second))
        return fallback;
    return corvid::NewString(std::get<std::string>(found->second).c_str());
}
uint8_t HasKey(corvid::Object* key)
{
    return Prefs().count(Utf8(key)) ? 1 : 0;
}
// The text itself stands in for its text asset, made at every load.
corvid::Object* Load(corvid::Object* path, corvid::Object*)
{
    auto found = Resources().find(Utf8(path));
    return found == Resources().end() ? nullptr : corvid::NewString(found->second.c_str());
}
// self is the string that Load returned as the asset, so the two bindings have to change together.
corvid::Object* Text(corvid::Object* self)
{
    return self;
}
void Drop(int32_t, corvid::Object*, corvid::Object*) {}

void BindOne(const char* name, const void* function)
{
    corvid_add_internal_call(name, function);
}
} // namespace

void Bind(LogLine logLine)
{
    BindOne("OrreryEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&Set<int32_t>));
    BindOne("OrreryEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&Set<float>));
    BindOne("OrreryEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&SetString));
    BindOne("OrreryEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&Get<int32_t>));
    BindOne("OrreryEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&Get<float>));
    BindOne("OrreryEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&GetString));
    BindOne("OrreryEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&HasKey));
    BindOne("OrreryEngine.Resources::Load", reinterpret_cast<const void*>(&Load));
    BindOne("OrreryEngine.TextAsset::get_text", reinterpret_cast<const void*>(&Text));
    // Drop keeps the log call bound to something when no logLine is given, so a script that logs
    // still finds an implementation.
    BindOne("OrreryEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(logLine ? logLine : &Drop));
}
} // namespace in_memory_services
