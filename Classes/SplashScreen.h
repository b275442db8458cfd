#pragma once
// The launch splash screen and the loading activity indicator. No launch
// storyboard or image exists here, so this is the minimum the launch calls
// until the splash screen is built: a plain view under its own controller as
// the window's root until the game UI replaces it.
//
//   ShowSplashScreen(window);                              // launch
//   ShowActivityIndicator(SplashScreen::Instance(), style);
//   HideActivityIndicator(); HideSplashScreen();          // game UI shown
//
// Main thread only.
#include "Platform/UIKit/UIView.h"

class SplashScreen : public UIView
{
public:
    // The shown splash screen, null when none is shown.
    static SplashScreen* Instance();
    explicit SplashScreen(const CGRect& frame) : UIView(frame) {}
};

void ShowSplashScreen(UIWindow* window);
void HideSplashScreen();
// A style below 0 shows no indicator; no indicator is drawn here either way.
void ShowActivityIndicator(UIView* parent, int style);
void HideActivityIndicator();
