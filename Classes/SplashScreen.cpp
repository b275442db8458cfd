#include "Classes/SplashScreen.h"

#include <memory>

namespace orrery_splash
{
std::shared_ptr<UIViewController> s_Controller;
std::shared_ptr<SplashScreen> s_View;
} // namespace orrery_splash

SplashScreen* SplashScreen::Instance()
{
    return orrery_splash::s_View.get();
}

void ShowSplashScreen(UIWindow* window)
{
    if (window == nullptr)
        return;
    orrery_splash::s_View = std::make_shared<SplashScreen>(window->bounds());
    orrery_splash::s_Controller = std::make_shared<UIViewController>();
    orrery_splash::s_Controller->setView(orrery_splash::s_View);
    window->setRootViewController(orrery_splash::s_Controller);
}

void HideSplashScreen()
{
    // The game UI has taken the window's root by now; only our references go.
    if (orrery_splash::s_View != nullptr)
        orrery_splash::s_View->removeFromSuperview();
    orrery_splash::s_View.reset();
    orrery_splash::s_Controller.reset();
}

void ShowActivityIndicator(UIView*, int) {}

void HideActivityIndicator() {}
