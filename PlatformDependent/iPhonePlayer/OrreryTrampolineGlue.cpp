// What the shell reads of the engine: player settings and the target frame rate.
// Before the settings are loaded every answer is the setting's zero value.
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace trampoline_glue_detail
{
// Single-bit values, so one mode can defer several edges: 5 is top (1) plus bottom (4).
enum
{
    kDeferTop = 1,
    kDeferLeft = 2,
    kDeferBottom = 4,
    kDeferRight = 8
};

int DeferredEdge(int bit)
{
    // The masked value is the bit itself, so it is reduced to 0 or 1 for the shell: mode 6 with
    // the bottom bit gives 4, which becomes 1.
    return (IOSScripting::GetDeferSystemGesturesMode() & bit) != 0 ? 1 : 0;
}
} // namespace trampoline_glue_detail

namespace IOSScripting
{
int GetDeferSystemGesturesMode()
{
    // The settings are looked up on each call and not kept, so an answer given before loading does
    // not stick.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetDeferSystemGesturesMode() : 0;
}

bool GetHideHomeButton()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetHideHomeButton();
}
} // namespace IOSScripting

int OrreryUseAnimatedAutorotation(void)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The && binds tighter than the ?:, so null settings give 0 without being dereferenced.
    return settings != nullptr && settings->GetUseOSAutorotation() ? 1 : 0;
}

int OrreryGetAccelerometerFrequency(void)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetAccelerometerFrequency() : 0;
}

int OrreryGetAppBackgroundBehavior(void)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetIOSAppInBackgroundBehavior() : 0;
}

int OrreryGetDeferSystemGesturesTopEdge(void)
{
    // The four edge queries differ only in the bit they pass; each reads the mode anew through
    // DeferredEdge.
    return trampoline_glue_detail::DeferredEdge(trampoline_glue_detail::kDeferTop);
}

int OrreryGetDeferSystemGesturesLeftEdge(void)
{
    return trampoline_glue_detail::DeferredEdge(trampoline_glue_detail::kDeferLeft);
}

int OrreryGetDeferSystemGesturesBottomEdge(void)
{
    return trampoline_glue_detail::DeferredEdge(trampoline_glue_detail::kDeferBottom);
}

int OrreryGetDeferSystemGesturesRightEdge(void)
{
    return trampoline_glue_detail::DeferredEdge(trampoline_glue_detail::kDeferRight);
}

int OrreryGetHideHomeButton(void)
{
    return IOSScripting::GetHideHomeButton() ? 1 : 0;
}

int OrreryGetTargetFPS(void)
{
    const int target = GetTargetFrameRate();
    // Zero and negative targets mean no usable rate and become 30, while 1 and above pass
    // unchanged: -1 gives 30, 60 stays 60.
    return target < 1 ? 30 : target;
}
