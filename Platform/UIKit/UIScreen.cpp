/*
 * Models the main screen and any connected external screens: their bounds, scales and current
 * mode. The main screen is a static that lives apart from the list of external ones, which owns
 * its screens and hands out plain pointers. Connecting and disconnecting post notifications while
 * the screen is in the list, so observers can still use it. The refresh limit is one setting
 * shared with the display link, whichever screen is asked.
 */
#include "Platform/UIKit/UIScreen.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace uikit
{
// An iPhone X: the model the device stand-in reports by default.
constexpr CGFloat kDefaultScreenWidth = 375;
constexpr CGFloat kDefaultScreenHeight = 812;
constexpr CGFloat kDefaultScreenScale = 3;
constexpr int kDefaultMaximumFramesPerSecond = 60;

// Holding the screens by unique_ptr keeps their addresses stable when the vector grows, as callers
// hold plain pointers to them.
std::vector<std::unique_ptr<UIScreen>>& ExternalScreens()
{
    static std::vector<std::unique_ptr<UIScreen>> s_Screens;
    return s_Screens;
}
} // namespace uikit

// The refresh limit is not touched here: it belongs to the display link's
// setting, which may have been configured before the screen was first asked for.
UIScreen::UIScreen()
    : m_Bounds(CGRectMake(0, 0, uikit::kDefaultScreenWidth, uikit::kDefaultScreenHeight)),
      m_Scale(uikit::kDefaultScreenScale), m_NativeScale(uikit::kDefaultScreenScale)
{
    // Needs the bounds and native scale that the initialisers above have set.
    m_CurrentMode = preferredMode();
}

UIScreen* UIScreen::mainScreen()
{
    static UIScreen s_MainScreen;
    return &s_MainScreen;
}

std::vector<UIScreen*> UIScreen::screens()
{
    std::vector<UIScreen*> all{mainScreen()};
    for (const std::unique_ptr<UIScreen>& screen : uikit::ExternalScreens())
        all.push_back(screen.get());
    return all;
}

UIScreen* UIScreen::connectExternalScreen(const CGRect& bounds, CGFloat scale)
{
    std::unique_ptr<UIScreen> screen(new UIScreen());
    screen->m_Bounds = bounds;
    // On a refused scale the unique_ptr frees the screen, with nothing listed or posted.
    if (!screen->setScale(scale) || !screen->setNativeScale(scale))
        return nullptr;
    // The constructor worked out the mode from the default size, so it is computed again for the
    // given bounds and scale.
    screen->m_CurrentMode = screen->preferredMode();
    UIScreen* added = screen.get();
    uikit::ExternalScreens().push_back(std::move(screen));
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidConnectNotification, added);
    return added;
}

void UIScreen::disconnectExternalScreen(UIScreen* screen)
{
    std::vector<std::unique_ptr<UIScreen>>& screens = uikit::ExternalScreens();
    auto it = std::find_if(screens.begin(), screens.end(),
                           [screen](const std::unique_ptr<UIScreen>& s) { return s.get() == screen; });
    // The main screen is not in this list, so passing it, or an unknown pointer, does nothing.
    if (it == screens.end())
        return;
    NSNotificationCenter::defaultCenter().postNotificationName(UIScreenDidDisconnectNotification, screen);
    // Looked up again: an observer may have connected another screen meanwhile.
    it = std::find_if(screens.begin(), screens.end(),
                      [screen](const std::unique_ptr<UIScreen>& s) { return s.get() == screen; });
    // The erase destroys the screen, so pointers to it are invalid from here on.
    if (it != screens.end())
        screens.erase(it);
}

UIScreenMode UIScreen::preferredMode() const
{
    return UIScreenMode{nativeBounds().size};
}

CGRect UIScreen::nativeBounds() const
{
    // The default screen gives 375 * 3 by 812 * 3, which is 1125 x 2436 pixels.
    return CGRectMake(0, 0, m_Bounds.size.width * m_NativeScale, m_Bounds.size.height * m_NativeScale);
}

// The display link paces itself by the same value, so there is one setting.
int64_t UIScreen::maximumFramesPerSecond() const
{
    return CAScreenMaximumFramesPerSecond();
}

bool UIScreen::setScale(CGFloat scale)
{
    // Written as a negated comparison so that NaN is refused as well; isfinite then catches
    // infinity.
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
    // The range check above makes the narrowing to int lossless.
    CASetScreenMaximumFramesPerSecond(static_cast<int>(fps));
    return true;
}

// External screens stay connected, but the refresh limit goes back to 60 for all screens.
void UIScreen::resetToDefaults()
{
    m_Bounds = CGRectMake(0, 0, uikit::kDefaultScreenWidth, uikit::kDefaultScreenHeight);
    m_Scale = uikit::kDefaultScreenScale;
    m_NativeScale = uikit::kDefaultScreenScale;
    // Must follow the bounds and native scale, from which the mode is computed.
    m_CurrentMode = preferredMode();
    m_Overscan = UIScreenOverscanCompensationScale;
    CASetScreenMaximumFramesPerSecond(uikit::kDefaultMaximumFramesPerSecond);
}
