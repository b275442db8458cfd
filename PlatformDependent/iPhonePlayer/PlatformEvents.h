#pragma once
// Platform events that arrive between frames and reach the scripts at the start
// of the next frame, and the engine's record of the engine view:
//
//   iphone::InstallPlatformEvents();        // engine start: the EarlyUpdate step delivers
//   iphone::ShouldFireWillPause();          // OrreryWillPause: "OnApplicationPause" (true) next frame
//   if (iphone::IsResumeScheduled()) ...
//   int o = ViewInfo_OnViewResized(1334, 750, 1);   // 3: a landscape-shaped view is landscape
//   OrreryGetRenderingResolution(&w, &h);           // the requested size, else the screen size
//
// Main thread only; the flags are plain booleans.
#include <cstdint>
#include <vector>

class MessageIdentifier;
struct MessageData;
struct UILocalNotification;

namespace iphone
{
void ShouldFireDisplaysUpdated();
void ShouldFireWillPause();
void ShouldFireWillResume();
bool IsPauseScheduled();
bool IsResumeScheduled();
// The EarlyUpdate step: displays updated, then the scheduled pause, then the
// scheduled resume; each flag is cleared once delivered.
void DeliverPlatformEvents();
// A keyboard made by a script is shown at the next UI-event delivery.
void ShouldShowKeyboard();
bool IsKeyboardShowScheduled();
// Every repaint, also while paused: shows a keyboard scripts opened since the last one.
void DeliverOrreryUIEvents();
// Stores DeliverPlatformEvents in the player loop's services.
void InstallPlatformEvents();
// Forgets every scheduled event (engine clean-up).
void ClearPlatformEvents();

// An engine message to every game object, through gPlayerPauseServices'
// SendMessageToEveryone when one is installed.
void SendMessageToEveryObject(const MessageIdentifier& message, MessageData& data);

// The local notifications received so far, oldest first (copies, owned here).
const std::vector<UILocalNotification>& GetReceivedLocalNotifications();
void AddReceivedLocalNotification(const UILocalNotification& notification);
} // namespace iphone

namespace IOSScripting
{
// Player setting "deferSystemGesturesMode": 1 top, 2 left, 4 bottom, 8 right.
int GetDeferSystemGesturesMode();
// Player setting "hideHomeButton".
bool GetHideHomeButton();
} // namespace IOSScripting

// The engine's orientation numbering (ScreenOrientation).
enum
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5
};

// The enabled-orientation mask bits: bit (orientation - 1).
enum
{
    kOrientationBitPortrait = 1,
    kOrientationBitPortraitUpsideDown = 2,
    kOrientationBitLandscapeLeft = 4,
    kOrientationBitLandscapeRight = 8
};

struct ViewInfo
{
    uint32_t viewWidth = 0, viewHeight = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    float safeAreaX = 0, safeAreaY = 0, safeAreaWidth = 0, safeAreaHeight = 0;
    int orientation = kOrientationUnknown;             // until the shell first reports the view
    int32_t requestedWidth = -1, requestedHeight = -1; // 0 or less: no request
    int requestedOrientation = kOrientationUnknown;
    bool hasOrientationRequest = false;
    bool shouldAutorotate = false;
};
extern ViewInfo g_ViewInfo;

// Returns the orientation corrected to the view's shape (0 only records the size).
int ViewInfo_OnViewResized(uint32_t width, uint32_t height, int orientation);
void ViewInfo_OnSafeAreaChanged(float x, float y, float width, float height);
void ViewInfo_OnBackbufferResized(int32_t width, int32_t height);
// The pending request's orientation, else the current one.
int ViewInfo_RequestedScreenOrientation();
// Swaps the requested width and height when they do not match the orientation's shape.
void TweakExtentsForOrientation(int orientation);
// The record's half of the screen manager's RequestOrientation: a request
// committed by the shell at the next frame.
void ViewInfo_RequestOrientation(int orientation);
// The screen manager's enabled-orientation mask (nothing without a screen manager).
void ViewInfo_SetIsOrientationEnabled(uint32_t orientationBit, bool enabled);
// The player settings' auto-rotation permissions into the screen manager's mask.
void ViewInfo_EnableOrientationsFromPlayerSettings();
// "defaultScreenOrientation": 0 to 1, 1 to 2, 2 to 4, 3 to 3; others request nothing.
void ViewInfo_RequestConcreteOrientationFromPlayerSettings(int defaultScreenOrientation);
