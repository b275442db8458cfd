#include "Platform/UIKit/UIScreen.h"

#include "Platform/QuartzCore/CADisplayLink.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>

namespace uikit
{
// An iPhone X: the model the device stand-in reports by default.
constexpr CGFloat kDefaultScreenWidth = 375;
constexpr CGFloat kDefaultScreenHeight = 812;
constexpr CGFloat kDefaultScreenScale = 3;
constexpr int kDefaultMaximumFramesPerSecond = 60;
} // namespace uikit

// The refresh limit is not touched here: it belongs to the display link's
// setting, which may have been configured before the screen was first asked for.
UIScreen::UIScreen()
    : m_Bounds(CGRectMake(0, 0, uikit::kDefaultScreenWidth, uikit::kDefaultScreenHeight)),
      m_Scale(uikit::kDefaultScreenScale), m_NativeScale(uikit::kDefaultScreenScale)
{
}

UIScreen* UIScreen::mainScreen()
{
    static UIScreen s_MainScreen;
    return &s_MainScreen;
}

std::vector<UIScreen*> UIScreen::screens()
{
    return std::vector<UIScreen*>{mainScreen()};
}

CGRect UIScreen::nativeBounds() const
{
    return CGRectMake(0, 0, m_Bounds.size.width * m_NativeScale, m_Bounds.size.height * m_NativeScale);
}

// The display link paces itself by the same value, so there is one setting.
int64_t UIScreen::maximumFramesPerSecond() const
{
    return CAScreenMaximumFramesPerSecond();
}

bool UIScreen::setScale(CGFloat scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
    {
        ErrorStringMsg("UIScreen: scale %g refused, it must be positive", scale);
        return false;
    }
    m_Scale = scale;
    return true;
}

bool UIScreen::setNativeScale(CGFloat nativeScale)
{
    if (!(nativeScale > 0) || !std::isfinite(nativeScale))
    {
        ErrorStringMsg("UIScreen: native scale %g refused, it must be positive", nativeScale);
        return false;
    }
    m_NativeScale = nativeScale;
    return true;
}

bool UIScreen::setMaximumFramesPerSecond(int64_t fps)
{
    if (fps < 1 || fps > 1000)
    {
        ErrorStringMsg("UIScreen: maximum frames per second %lld refused, it must be 1 to 1000", (long long)fps);
        return false;
    }
    CASetScreenMaximumFramesPerSecond(static_cast<int>(fps));
    return true;
}

void UIScreen::resetToDefaults()
{
    m_Bounds = CGRectMake(0, 0, uikit::kDefaultScreenWidth, uikit::kDefaultScreenHeight);
    m_Scale = uikit::kDefaultScreenScale;
    m_NativeScale = uikit::kDefaultScreenScale;
    CASetScreenMaximumFramesPerSecond(uikit::kDefaultMaximumFramesPerSecond);
}
