/*
 * Collects requests that come between frames as flags and turns them into engine messages or shell
 * calls at set points, and keeps the record of the view, the gyro readings and the received
 * notifications. InstallPlatformEvents hooks DeliverPlatformEvents into the player loop, while
 * keyboard requests wait for DeliverOrreryUIEvents. View reports and orientation requests both
 * write g_ViewInfo and pass through TweakExtentsForOrientation, which keeps the requested size in
 * step with the orientation. Orientation defaults from the player settings go to the screen
 * manager when there is one, and otherwise into the record.
 */
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"

#include "Platform/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <utility>

ViewInfo g_ViewInfo;

namespace platform_events_detail
{
bool s_DisplaysUpdated = false;
bool s_WillPause = false;
bool s_WillResume = false;
bool s_KeyboardShouldShow = false;
std::vector<UILocalNotification> s_LocalNotifications;
iphone::GyroState s_Gyro;

void SendPause(bool paused)
{
    // Pause and resume are the same message; only the boolean it carries tells them apart.
    MessageData data(paused, TypeOf<bool>());
    iphone::SendMessageToEveryObject(kPlayerPause, data);
}

bool IsPortrait(int orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}
} // namespace platform_events_detail

namespace iphone
{
void ShouldFireDisplaysUpdated()
{
    // Setting a flag twice before delivery still gives one event, as nothing is counted.
    platform_events_detail::s_DisplaysUpdated = true;
}

void ShouldFireWillPause()
{
    platform_events_detail::s_WillPause = true;
}

void ShouldFireWillResume()
{
    platform_events_detail::s_WillResume = true;
}

bool IsPauseScheduled()
{
    return platform_events_detail::s_WillPause;
}

bool IsResumeScheduled()
{
    return platform_events_detail::s_WillResume;
}

void DeliverPlatformEvents()
{
    using namespace platform_events_detail;
    // Each flag is cleared after its delivery, so a handler still sees its own
    // event as scheduled and a repeat request made while it runs is absorbed.
    if (s_DisplaysUpdated)
    {
        FireDisplaysUpdated();
        s_DisplaysUpdated = false;
    }
    // Pause goes before resume, so when both were scheduled since the last delivery the scripts
    // see true, then false, and end up resumed.
    if (s_WillPause)
    {
        SendPause(true);
        s_WillPause = false;
    }
    if (s_WillResume)
    {
        SendPause(false);
        s_WillResume = false;
    }
}

void ShouldShowKeyboard()
{
    platform_events_detail::s_KeyboardShouldShow = true;
}

bool IsKeyboardShowScheduled()
{
    return platform_events_detail::s_KeyboardShouldShow;
}

void DeliverOrreryUIEvents()
{
    if (!platform_events_detail::s_KeyboardShouldShow)
        return;
    // Cleared before the shell is called, unlike the flags in DeliverPlatformEvents, so a request
    // made during KeyboardShow is kept for the next delivery. The request is also used up when the
    // shell has no such callback.
    platform_events_detail::s_KeyboardShouldShow = false;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->KeyboardShow != nullptr)
        shell->KeyboardShow();
}

void InstallPlatformEvents()
{
    // The module's own EarlyUpdate step; the player's clean-up stores null again.
    gPlayerLoopCallbacks.EarlyUpdate.DeliverIosPlatformEvents = &DeliverPlatformEvents;
}

void ClearPlatformEvents()
{
    using namespace platform_events_detail;
    // Only the scheduled flags are reset; the notifications, gyro readings and view record keep
    // their contents.
    s_DisplaysUpdated = s_WillPause = s_WillResume = s_KeyboardShouldShow = false;
}

void SendMessageToEveryObject(const MessageIdentifier& message, MessageData& data)
{
    // An installed service replaces the direct call, so a message goes out by one route and not
    // both.
    if (gPlayerPauseServices.SendMessageToEveryone != nullptr)
        gPlayerPauseServices.SendMessageToEveryone(message, data);
    else
        SendMessageToEveryone(message, data);
}

const std::vector<UILocalNotification>& GetReceivedLocalNotifications()
{
    // The caller gets the live list, not a copy. A later AddReceivedLocalNotification may
    // reallocate it, so references and iterators to its elements must not be held across one.
    return platform_events_detail::s_LocalNotifications;
}

void AddReceivedLocalNotification(const UILocalNotification& notification)
{
    platform_events_detail::s_LocalNotifications.push_back(notification);
}

const GyroState& GetGyroState()
{
    return platform_events_detail::s_Gyro;
}

bool SetGyroRotationRate(int gyro, const Vector3f& rate)
{
    // Gyro numbers other than the one GetGyro returns are refused with false, and the stored state
    // stays as it was. The other gyro setters follow the same rule.
    if (gyro != GetGyro())
        return false;
    platform_events_detail::s_Gyro.rotationRate = rate;
    return true;
}

bool SetGyroRotationRateUnbiased(int gyro, const Vector3f& rate)
{
    if (gyro != GetGyro())
        return false;
    platform_events_detail::s_Gyro.rotationRateUnbiased = rate;
    return true;
}

bool SetGravity(int gyro, const Vector3f& gravity)
{
    if (gyro != GetGyro())
        return false;
    platform_events_detail::s_Gyro.gravity = gravity;
    return true;
}

bool SetUserAcceleration(int gyro, const Vector3f& acceleration)
{
    if (gyro != GetGyro())
        return false;
    platform_events_detail::s_Gyro.userAcceleration = acceleration;
    return true;
}

bool SetAttitude(int gyro, const Quaternionf& attitude)
{
    if (gyro != GetGyro())
        return false;
    platform_events_detail::s_Gyro.attitude = attitude;
    return true;
}

} // namespace iphone

bool IsGyroAvailable()
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // A shell without this callback counts as having no gyro.
    return shell->IsGyroAvailable != nullptr && shell->IsGyroAvailable() != 0;
}

int GetGyro()
{
    return 0;
}

void SetGyroEnabled(int gyro, bool enabled)
{
    if (gyro != GetGyro())
        return;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    // Each callback is optional. The enabled state below is recorded even when the shell has none
    // to start or stop the motion updates.
    if (enabled && shell->CoreMotionStart != nullptr)
        shell->CoreMotionStart();
    else if (!enabled && shell->CoreMotionStop != nullptr)
        shell->CoreMotionStop();
    platform_events_detail::s_Gyro.enabled = enabled;
}

void TweakExtentsForOrientation(int orientation)
{
    using namespace platform_events_detail;
    ViewInfo& info = g_ViewInfo;
    // Both extents must be requested before they can be compared; the default of -1 leaves the
    // record alone.
    if (info.requestedWidth < 1 || info.requestedHeight < 1)
        return;
    // A requested 1334 x 750 under a portrait orientation becomes 750 x 1334. Square requests
    // never swap, nor do the unknown and auto-rotation values, which are neither portrait nor
    // landscape.
    const bool swap = (IsPortrait(orientation) && info.requestedHeight < info.requestedWidth) ||
                      (IsLandscape(orientation) && info.requestedWidth < info.requestedHeight);
    if (swap)
        std::swap(info.requestedWidth, info.requestedHeight);
}

int ViewInfo_OnViewResized(uint32_t width, uint32_t height, int orientation)
{
    ViewInfo& info = g_ViewInfo;
    info.viewWidth = width;
    info.viewHeight = height;
    info.orientation = orientation;
    // An unknown orientation ends here: the view size is recorded, but the screen size and the
    // requested extents stay unchanged.
    if (orientation == kOrientationUnknown)
        return kOrientationUnknown;
    // The view's shape decides between portrait and landscape.
    if (height < width && orientation == kPortrait)
        orientation = kLandscapeLeft;
    else if (height < width && orientation == kPortraitUpsideDown)
        orientation = kLandscapeRight;
    else if (width < height && orientation == kLandscapeLeft)
        orientation = kPortraitUpsideDown;
    else if (width < height && orientation == kLandscapeRight)
        orientation = kPortrait;
    // Replaces the raw value stored above with the corrected one: 750 x 1334 reported as 3 is
    // stored as 2. A square view keeps the reported orientation.
    info.orientation = orientation;
    TweakExtentsForOrientation(orientation);
    // Sizes beyond int32 cannot be a screen; they are clamped rather than wrapped negative.
    const int32_t w = width > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(width);
    const int32_t h = height > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(height);
    // Read after TweakExtentsForOrientation, which may just have swapped the requested extents.
    // Each dimension falls back to the view's size by itself.
    info.screenWidth = info.requestedWidth > 0 ? info.requestedWidth : w;
    info.screenHeight = info.requestedHeight > 0 ? info.requestedHeight : h;
    return orientation;
}

void ViewInfo_OnSafeAreaChanged(float x, float y, float width, float height)
{
    g_ViewInfo.safeAreaX = x;
    g_ViewInfo.safeAreaY = y;
    g_ViewInfo.safeAreaWidth = width;
    g_ViewInfo.safeAreaHeight = height;
}

void ViewInfo_OnBackbufferResized(int32_t width, int32_t height)
{
    // No render manager exists yet to hear of the new size.
    g_ViewInfo.screenWidth = width;
    g_ViewInfo.screenHeight = height;
}

int ViewInfo_RequestedScreenOrientation()
{
    // A pending request wins over the current orientation, and may itself be kAutoRotation.
    return g_ViewInfo.hasOrientationRequest ? g_ViewInfo.requestedOrientation : g_ViewInfo.orientation;
}

void ViewInfo_RequestOrientation(int orientation)
{
    g_ViewInfo.requestedOrientation = orientation;
    // Recomputed on every request, so asking for a fixed orientation also ends an earlier
    // auto-rotation.
    g_ViewInfo.shouldAutorotate = orientation == kAutoRotation;
    g_ViewInfo.hasOrientationRequest = true;
    TweakExtentsForOrientation(orientation);
}

void ViewInfo_SetIsOrientationEnabled(uint32_t orientationBit, bool enabled)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetIsOrientationEnabled(EnabledOrientation(orientationBit), enabled);
}

void ViewInfo_EnableOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (settings == nullptr || screen == nullptr)
        return;
    // The order is part of the contract with the screen manager's array: landscape right stands
    // before landscape left, the reverse of the orientation numbering.
    const bool allowed[4] = {
        settings->GetAllowedAutorotateToPortrait(), settings->GetAllowedAutorotateToPortraitUpsideDown(),
        settings->GetAllowedAutorotateToLandscapeRight(), settings->GetAllowedAutorotateToLandscapeLeft()};
    screen->EnableOrientationsFromPlayerSettings(allowed);
}

void ViewInfo_RequestConcreteOrientationFromPlayerSettings(int defaultScreenOrientation)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        // The screen manager takes over the whole request, including any value outside 0 to 3; the
        // table below serves only when there is none.
        screen->RequestConcreteOrientationFromPlayerSettings(defaultScreenOrientation);
        return;
    }
    // Indexed by the setting. The two landscapes are crossed against the numbering, so adding 1 to
    // the setting would not do: 2 gives 4 and 3 gives 3.
    static const int kRequested[4] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (defaultScreenOrientation >= 0 && defaultScreenOrientation < 4)
        ViewInfo_RequestOrientation(kRequested[defaultScreenOrientation]);
}
