#pragma once
// The engine's one screen manager: a requested resolution that waits until the
// platform applies it, the screen's size, safe area, DPI and orientation, the
// orientations auto-rotation may use, and the cursor's window state. Abstract:
// the platform's subclass supplies the width and height and the platform-bound
// operations; this base keeps the state and the platform-independent logic.
//
//   InitScreenManager();                          // the platform's (engine start-up)
//   ScreenManager& screen = GetScreenManager();
//   screen.RequestResolution(1920, 1080, true, -1);
//   screen.SetRequestedResolution();              // PostLateUpdate: applies it once
//   ReleaseScreenManager();                       // engine clean-up
//
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

class LowerResBlitTexture;

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// Orientations in the engine's numbering.
enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kScreenOrientationPortrait = 1,
    kScreenOrientationPortraitUpsideDown = 2,
    kScreenOrientationLandscapeLeft = 3,
    kScreenOrientationLandscapeRight = 4,
    kScreenOrientationAutoRotation = 5
};

// The bits of the orientations auto-rotation may use.
enum EnabledOrientation
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeLeft = 4,
    kAutorotateToLandscapeRight = 8
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; -1 in any value means "keep the current one".
    virtual void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // Applies a pending request through SetResolutionImmediate; false when none waited.
    virtual bool SetRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual void SetupDisplay(int) {}
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) { resolutions.clear(); }
    virtual Resolution GetSystemResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual int GetLockCursor() const { return 0; }
    virtual void SetLockCursor(int) {}
    virtual bool GetAllowLayeredRendering() const { return true; }
    virtual void SetAllowLayeredRendering(bool) {}
    virtual int GetScreenTimeout() const { return -1; }
    virtual void SetScreenTimeout(int) {}
    virtual bool GetIsFocused() const { return true; }
    virtual void SetIsFocused(bool) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual Rectf GetSafeArea() const { return Rectf(0, 0, float(GetWidth()), float(GetHeight())); }
    virtual void ReapplyRequestedResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool IsMultiDisplayEnabled() const { return false; }
    virtual void RequestOrientation(ScreenOrientation orientation) { m_RequestedOrientation = orientation; }
    virtual ScreenOrientation GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(ScreenOrientation orientation) { m_ScreenOrientation = orientation; }
    virtual void SetIsOrientationEnabled(EnabledOrientation orientation, bool enabled);
    virtual void OnWindowRegainedFocus() {}
    // The displays a frame draws: one display, display 0 active, unless the
    // platform keeps a display list.
    virtual int GetDisplayCount() const { return 1; }
    virtual bool IsDisplayActive(int display) const { return display == 0; }

    // The rectangle of a display: the screen's size for the primary display (0),
    // the platform's size of that display otherwise (empty when it has none).
    Rectf GetRect(int display) const;
    // The size of a display other than the primary; false when the platform knows none.
    virtual bool GetDisplaySize(int, int&, int&) const { return false; }
    // The input manager's mouse position, handed in by the player loop's step (the
    // input manager sits above this layer): inside while on the screen.
    void UpdateCursorInsideWindowFromInputManager(float mouseX, float mouseY);

    // False also unlocks the cursor.
    virtual void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    bool GetIsOrientationEnabled(EnabledOrientation orientation) const
    {
        return (m_EnabledOrientations & orientation) != 0;
    }
    int GetEnabledOrientations() const { return m_EnabledOrientations; }
    ScreenOrientation GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The four auto-rotation permissions in the player settings' order:
    // portrait, portrait upside down, landscape right, landscape left.
    void EnableOrientationsFromPlayerSettings(const bool allowed[4]);
    // The player settings' default orientation: 0 portrait, 1 upside down,
    // 2 landscape right, 3 landscape left; anything else requests nothing.
    void RequestConcreteOrientationFromPlayerSettings(int defaultOrientation);

    // The texture that stands for the reduced-size surface in the back-buffer
    // blit: made on first use (hide flags 61) and kept. Null until the texture
    // classes installed their factory.
    LowerResBlitTexture* GetBlitTexture();
    typedef LowerResBlitTexture* (*BlitTextureFactory)();
    static void SetBlitTextureFactory(BlitTextureFactory factory);

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1; // 1 full screen, other values windowed
    int m_RequestedRefreshRate = -1;
    bool m_CursorVisible = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int m_EnabledOrientations = 0;
    ScreenOrientation m_ScreenOrientation = kScreenOrientationPortrait;
    ScreenOrientation m_RequestedOrientation = kScreenOrientationUnknown;

private:
    LowerResBlitTexture* m_BlitTexture = nullptr;
    // The four values a pending request leaves at -1 taken from the current state.
    void ResolveRequest(int& width, int& height, bool& fullScreen, int& refreshRate);
};

// Null before the platform made one and after it was released.
ScreenManager* GetScreenManagerPtr();
// Assumes it exists.
ScreenManager& GetScreenManager();
// The platform's InitScreenManager and ReleaseScreenManager set and clear it.
void SetScreenManagerPtr(ScreenManager* manager);
