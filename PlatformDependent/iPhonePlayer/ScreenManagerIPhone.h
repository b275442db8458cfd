#pragma once
// The iOS screen manager: sizes, safe area and orientation from the engine
// view's record (g_ViewInfo, kept current by the shell's reports), and script
// requests for a resolution or an orientation turned into requests the shell
// commits at the next frame.
//
//   InitScreenManager();                       // engine start-up, before the orientations are applied
//   GetScreenManager().RequestOrientation(kScreenOrientationLandscapeRight);
//   GetScreenManager().GetWidth();             // g_ViewInfo.screenWidth
//   ReleaseScreenManager();                    // engine clean-up
//
// Main thread only.
#include "Runtime/Graphics/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    ~ScreenManagerIPhone() override = default;

    void RequestResolution(int width, int height, bool fullScreen, int refreshRate) override;
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    Resolution GetCurrentResolution() override;
    int GetScreenTimeout() const override;
    void SetScreenTimeout(int timeout) override;
    int GetWidth() const override;
    int GetHeight() const override;
    Rectf GetSafeArea() const override;
    float GetDPI() const override;
    void RequestOrientation(ScreenOrientation orientation) override;
    ScreenOrientation GetScreenOrientation() const override;
    // Orientation changes go through RequestOrientation; this only says so.
    void SetScreenOrientation(ScreenOrientation orientation) override;
    void SetIsOrientationEnabled(EnabledOrientation orientation, bool enabled) override;
    // The shell's display list (its cache); a process without a shell still has its main screen.
    int GetDisplayCount() const override;
    bool IsDisplayActive(int display) const override;
    // The display's rendering size from the shell's display list.
    bool GetDisplaySize(int display, int& width, int& height) const override;
};

// Makes the iOS screen manager the engine's (once; a second call keeps the
// first); the player loop's resolution and cursor steps and the frame's
// displays reach it through GetScreenManagerPtr().
void InitScreenManager();
void ReleaseScreenManager();
