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
#include <vector>

class UIScreen
{
public:
    static UIScreen* mainScreen();
    // Every connected screen, the main screen first.
    static std::vector<UIScreen*> screens();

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
};
