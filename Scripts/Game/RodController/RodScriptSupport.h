#pragma once
// Small text and engine helpers shared by the rod controller's scripts:
//
//   int32_t value = 0;
//   if (rod_scripts::ParseInt32(text, value)) ...          // strict decimal, like Int32.Parse
//   int32_t xyz[3];
//   rod_scripts::ParseFirstInt32s(text, u',', 3, xyz);     // "1,2,3"
//   rod_scripts::Equals(text, "Connected !")               // exact, ordinal
//   rod_scripts::Log("Connect to %s (%d)", name, index);    // the engine log
//   float now = rod_scripts::GameTime();                   // Time.time
//
// Managed code on the runtime's toolkit over the engine's script classes: no
// engine header. Main thread.
#include "corvid/corvid.h"

#include <cstdint>

namespace rod_scripts
{
// Optional white space, an optional sign, decimal digits, optional white space;
// false (value unchanged) for anything else or a value outside 32 bits.
bool ParseInt32(const corvid::String* text, int32_t& value);
// Splits at `separator` and parses the first `count` parts; false when there
// are fewer parts or one of them is not an integer (values unchanged then).
bool ParseFirstInt32s(const corvid::String* text, char16_t separator, int count, int32_t* values);
// Ordinal comparison with a UTF-8 text; null equals nothing.
bool Equals(const corvid::String* text, const char* utf8);
bool Equals(const corvid::String* a, const corvid::String* b);

// Time.time: game time in seconds.
float GameTime();
// Application.isEditor.
bool IsEditor();
// Keeps the object alive across scene loads (Object.DontDestroyOnLoad's
// internal call; nothing while the engine binds none).
void KeepOnSceneLoad(corvid::Object* object);

// One line to the engine log through Debug.Log (printf-style, up to 511 bytes).
void Log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
} // namespace rod_scripts
