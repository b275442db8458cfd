#pragma once
// What the platform layer needs of the start-up splash, which lives above it
// (in the camera module): whether it shows, its start at graphics start-up, and
// the calls that hold the first scene's activation until its logos are done.
// The camera module installs the splash at its initialisation; until then, and
// after SetSplashScreenServices(nullptr), a null splash answers that none shows.
//
//   SetSplashScreenServices(&s_Splash);                 // the camera module
//   ISplashScreenServices& splash = GetSplashScreenServices();   // never null
//   if (splash.GetShouldShowSplashScreen()) splash.BeginSplashScreen();
//   ...
//   UpdateFirstSceneActivation(firstSceneLoad, splash); // after every frame
//
// Main thread only.
class AsyncOperation;

class ISplashScreenServices
{
public:
    virtual ~ISplashScreenServices() {}
    virtual bool GetShouldShowSplashScreen() = 0;
    virtual void BeginSplashScreen() = 0;
    // True when none shows or it has ended; advances its clock.
    virtual bool IsSplashScreenFinished() = 0;
    // True once the logos are done (fading out or ended).
    virtual bool IsSplashScreenFadeComplete() = 0;
    virtual void BeginSplashScreenFade() = 0;
    virtual void SetSplashScreenStatePaused(bool paused) = 0;
};

ISplashScreenServices& GetSplashScreenServices();
void SetSplashScreenServices(ISplashScreenServices* services);

// Starts the first scene's asynchronous load with its activation held back; the
// operation, with its reference, goes to `operation`. False (the reason printed)
// when it could not be made.
bool PlayerStartFirstSceneBehindSplash(AsyncOperation*& operation);
// Drops a held first-scene load (at shut-down); nothing for a null operation.
void ReleaseFirstSceneOperation(AsyncOperation*& operation);

// The first scene's load held behind the splash. Once the logos are done, an
// operation neither done nor allowed to activate is allowed, the fade starts and
// the splash clock pauses while the scene activates; when the operation is done
// its reference is released, `operation` becomes null and the clock resumes.
// Nothing for a null operation.
void UpdateFirstSceneActivation(AsyncOperation*& operation, ISplashScreenServices& splash);
