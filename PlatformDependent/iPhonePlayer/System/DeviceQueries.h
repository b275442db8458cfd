#pragma once
// The engine's device queries: the preferred language as a system-language
// number, vibration support, the idle timer and the launch storyboard.
//
//   int language = iphone::GetSystemLanguage();            // 10 for "en-GB", 42 when unknown
//   int id = iphone::GetLanguageIdByName("zh-Hans-CN");     // 40
//   if (iphone::SupportsVibration()) ...                    // an "iPhone..." model
//   SetIdleTimerEnabled(false);                             // the screen stays on
//
// The answers come from the shell through its callback table (System/OrreryShellCallbacks.h);
// without a shell entry they come from the engine's own sources (systeminfo),
// so the engine alone, in tests and tools, still answers. The language and the
// vibration answer are cached on first use; any thread.

namespace iphone
{
// Language variants first, as prefixes ("zh-Hans" 40, "zh-Hant", "zh-HK",
// "zh-TW" 41), then the first two letters; 42 when nothing matches.
int GetLanguageIdByName(const char* name);
// The preferred language's number, cached; 42 without a preferred language.
int GetSystemLanguage();
// True when the device model begins with "iPhone".
bool SupportsVibration();
// Info.plist "UILaunchStoryboardName" of the main bundle, null when unset;
// computed once. Lives in the platform layer, which can see the bundle.
const char* GetLaunchScreenXib();
// Forgets the cached language and vibration answers. Tests only.
void ResetDeviceQueriesForTesting();
} // namespace iphone

// The screen's idle timer (the opposite of the application's
// idleTimerDisabled); enabled when the shell offers no idle timer.
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);
