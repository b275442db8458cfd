/*
 * Holds the first scene's activation back until the splash logos are done, then hands over.
 * PlayerStartFirstSceneBehindSplash creates the held operation, repeated
 * UpdateFirstSceneActivation calls release it, and ReleaseFirstSceneOperation drops the reference
 * and nulls the caller's pointer. The splash is reached through a replaceable interface.
 */
#include "Runtime/Misc/SplashScreenServices.h"

#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/PreloadManager/AsyncOperation.h"

namespace splash_screen_services_detail
{
// Answers as a splash that is already over, so a scene load waiting on the fade is never held up
// by it.
class NullSplashScreenServices : public ISplashScreenServices
{
public:
    bool GetShouldShowSplashScreen() override { return false; }
    void BeginSplashScreen() override {}
    bool IsSplashScreenFinished() override { return true; }
    bool IsSplashScreenFadeComplete() override { return true; }
    void BeginSplashScreenFade() override {}
    void SetSplashScreenStatePaused(bool) override {}
};

NullSplashScreenServices gNullServices;
ISplashScreenServices* gServices = &gNullServices;
} // namespace splash_screen_services_detail

ISplashScreenServices& GetSplashScreenServices()
{
    return *splash_screen_services_detail::gServices;
}

void SetSplashScreenServices(ISplashScreenServices* services)
{
    using namespace splash_screen_services_detail;
    gServices = services != nullptr ? services : &gNullServices;
}

bool PlayerStartFirstSceneBehindSplash(AsyncOperation*& operation)
{
    operation = nullptr;
    if (!PlayerStartFirstScene(true, &operation))
        return false;
    if (operation == nullptr)
        return false;
    operation->SetAllowSceneActivation(false);
    return true;
}

void ReleaseFirstSceneOperation(AsyncOperation*& operation)
{
    if (operation == nullptr)
        return;
    operation->Release();
    operation = nullptr;
}

void UpdateFirstSceneActivation(AsyncOperation*& operation, ISplashScreenServices& splash)
{
    if (operation == nullptr || !splash.IsSplashScreenFadeComplete())
        return;
    // Entered once per load: allowing activation makes this condition false on later calls, so the
    // fade is not restarted. If the operation is already done, the block is skipped and the code
    // below releases it and resumes the clock.
    if (!operation->IsDone() && !operation->GetAllowSceneActivation())
    {
        operation->SetAllowSceneActivation(true);
        splash.BeginSplashScreenFade();
        splash.SetSplashScreenStatePaused(true);
    }
    if (!operation->IsDone())
        return;
    ReleaseFirstSceneOperation(operation);
    splash.SetSplashScreenStatePaused(false);
}
