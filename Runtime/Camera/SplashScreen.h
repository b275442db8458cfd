#pragma once
// The start-up splash: a background (colour or image), the engine logo and the
// project's logos, each shown at least 2 s with fades and slow zooms, then a
// half-second fade of the background over the game's first frames. All of it
// comes from the splash part of the player settings.
//
//   splash::SetSplashScreenSources(sources);  // clock, sprite lookups (the player)
//   splash::BeginSplashScreen();
//   splash::DrawSplashOverlay();              // every frame from the overlay step
//   if (splash::IsSplashScreenFadeComplete()) ...  // the shell may activate the scene
//
// Main thread only.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class ISplashScreenServices;
class Texture;

// A sprite as the splash draws it: its texture and the rectangle it covers in texels.
struct SplashSprite
{
    Texture* texture = nullptr;
    Rectf textureRect;
};

struct SplashScreenSources
{
    // Seconds since start-up.
    double (*now)() = nullptr;
    // The sprite of an instance id; false when it does not resolve.
    bool (*resolveSprite)(int instanceID, SplashSprite& out) = nullptr;
    // The built-in engine logo sprite's instance id, loading it (0 when missing).
    int (*loadEngineLogo)() = nullptr;
};
namespace splash
{
void SetSplashScreenSources(const SplashScreenSources& sources);

enum SplashState
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3
};

void BeginSplashScreen();
void UpdateTimer();
void BeginSplashScreenFade();
bool IsSplashScreenFadeComplete();
bool IsSplashScreenFinished();
bool GetShouldShowSplashScreen();
void SetSplashScreenStatePaused(bool paused);
void DrawSplashScreen(bool clear);
// Unloads the engine logo once the splash has finished.
void DrawSplashOverlay();
// Back to the state before any start (the engine logo is forgotten).
void ResetSplashScreen();
// The calls above as the platform layer reaches them (SplashScreenServices.h).
ISplashScreenServices& GetSplashServices();

SplashState GetSplashState();
// The current logo's texture (null for an entry without one) and colour.
Texture* GetSplashCurrentLogo();
ColorRGBAf GetSplashCurrentLogoColor();
double GetSplashStateDuration();
float GetSplashTotalDuration();
bool GetSplashShowsLogoCombined();

// The background colour after the contrast correction for the logo style.
ColorRGBAf GetSplashScreenBackgroundColor();
Rectf GetSplashScreenBackgroundUvs(const Rectf& screen);
// The rectangle a logo of that aspect fills inside rect at time now of the interval [start, end].
Rectf CalculateAnimatedLogoRect(const Rectf& rect, float aspect, float scale, bool zooming, double now, double start,
                                double end, bool alignTop);
// The fade of a logo over its interval: 0.8 s in at the start and out at the end.
float CalculateLogoAlpha(double now, double start, double end);
} // namespace splash
