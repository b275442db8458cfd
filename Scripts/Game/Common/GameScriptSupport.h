#pragma once
// Text, log and resource helpers shared by the game's data scripts:
//
//   corvid::String* key = game_scripts::Text("TotalMoney");
//   if (game_scripts::Contains(id, "Item")) ...                 // ordinal
//   corvid::String* rest = game_scripts::After(id, 7);          // Substring(7), "" past the end
//   game_scripts::LogError("Table %s: no column %s", name, key); // Debug.LogError
//   corvid::String* csv = game_scripts::LoadText("Tables/Fish"); // null (logged) when absent
//
// Managed code over the engine's script classes: no engine header. Main thread.
#include "corvid/corvid.h"

#include <cstdint>
#include <string>

namespace game_scripts
{
corvid::String* Text(const char* utf8);
std::string Utf8(const corvid::String* text); // "" for null
bool Contains(const corvid::String* text, const char* utf8);
bool Equals(const corvid::String* text, const char* utf8);
// The text after its first `count` units; the empty text when it is shorter.
corvid::String* After(const corvid::String* text, int32_t count);

// One line to the engine log through Debug.Log / Debug.LogError (printf-style, up to 511 bytes).
void Log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void LogError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The text of the text asset at a resources path (Resources.Load, TextAsset.text);
// null when there is none.
corvid::String* LoadText(corvid::String* path);

// A class of another assembly by name (the UI text, the text mesh); null when
// that assembly or class is not there.
CorvidClass* FindClass(const char* assembly, const char* nameSpace, const char* name);
// The type object of a class found by FindClass (null for null).
corvid::ReflectionType* TypeOfClass(CorvidClass* klass);
// Calls target's one-argument method by name (set_text, set_color ...); a
// missing method is logged, an exception it raises goes on.
void CallSetter(corvid::Object* target, const char* setter, void* argument);

} // namespace game_scripts
