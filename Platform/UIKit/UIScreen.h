#pragma once
// The device's screens. Only the built-in screen exists here; its size, scale
// and refresh limit are configurable so a test or the player can pose as a
// given device.
//
//   UIScreen* screen = UIScreen::mainScreen();
//   CGRect points = screen->bounds();                    // 375 x 812 by default
//   double pixelsWide = points.size.width * screen->scale();
//   int fps = std::min(requested, (int)screen->maximumFramesPerSecond());
//
//   UIScreen::mainScreen()->setMaximumFramesPerSecond(120);   // configuration
//
// Main thread only.
#include "Platform/UIKit/UIGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

// Posted with the screen as the object when an external screen connects or disconnects.
constexpr const char* UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
constexpr const char* UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

enum UIScreenOverscanCompensation
{
    UIScreenOverscanCompensationScale = 0,
    UIScreenOverscanCompensationInsetBounds = 1,
    UIScreenOverscanCompensationNone = 2
};

// A screen mode: its size in pixels.
struct UIScreenMode
{
    CGSize size;
};

class UIScreen
{
public:
    static UIScreen* mainScreen();
    // Every connected screen, the main screen first, then external ones in connection order.
    static std::vector<UIScreen*> screens();

    // External screens (a cable or wireless mirroring): connecting posts
    // UIScreenDidConnectNotification, disconnecting posts the disconnect notice
    // and then destroys the screen. Disconnecting the main screen or an unknown
    // one does nothing.
    static UIScreen* connectExternalScreen(const CGRect& bounds, CGFloat scale);
    static void disconnectExternalScreen(UIScreen* screen);

    // The preferred mode is the native size; the current one starts as it.
    UIScreenMode preferredMode() const;
    UIScreenMode currentMode() const { return m_CurrentMode; }
    void setCurrentMode(const UIScreenMode& mode) { m_CurrentMode = mode; }
    UIScreenOverscanCompensation overscanCompensation() const { return m_Overscan; }
    void setOverscanCompensation(UIScreenOverscanCompensation overscan) { m_Overscan = overscan; }

    CGRect bounds() const { return m_Bounds; }
    CGFloat scale() const { return m_Scale; }
    CGFloat nativeScale() const { return m_NativeScale; }
    CGRect nativeBounds() const;
    int64_t maximumFramesPerSecond() const;

    // Configuration of the stand-in. A non-positive refresh limit or scale is
    // refused with an error and the old value kept.
    void setBounds(const CGRect& bounds) { m_Bounds = bounds; }
    bool setScale(CGFloat scale);
    bool setNativeScale(CGFloat nativeScale);
    bool setMaximumFramesPerSecond(int64_t fps);
    // Back to the defaults (a 375 x 812 point screen at scale 3, 60 per second).
    void resetToDefaults();

private:
    UIScreen();

    CGRect m_Bounds;
    CGFloat m_Scale;
    CGFloat m_NativeScale;
    UIScreenMode m_CurrentMode;
    UIScreenOverscanCompensation m_Overscan = UIScreenOverscanCompensationScale;
};
