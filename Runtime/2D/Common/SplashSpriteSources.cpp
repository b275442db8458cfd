// The start-up splash draws sprites without knowing them: this module, which
// does, hands it the realtime clock, sprite lookups and the built-in engine logo.
#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/Camera/SplashScreen.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace splash_sprite_sources_detail
{
// Gives 0 while there is no time manager, so the splash can ask for the time at any point.
double Realtime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtime() : 0.0;
}

// Returns false for an unknown sprite and for one without a texture. In the second case out has
// already been written, so the result must be checked before out is used.
bool ResolveSprite(int instanceID, SplashSprite& out)
{
    Sprite* sprite = PPtr<Sprite>(instanceID);
    if (sprite == nullptr)
        return false;
    const SpriteRenderData& data = sprite->GetRenderData(SpriteRenderDataMode(0));
    out.texture = data.texture;
    out.textureRect = data.textureRect;
    return out.texture != nullptr;
}

// An instance ID of 0 stands for no logo, either because the resource manager is absent or because
// the lookup failed.
int LoadEngineLogo()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    Object* logo = builtins != nullptr ? builtins->GetResource(TypeOf<Sprite>(), "OrrerySplash-cube.png") : nullptr;
    return logo != nullptr ? logo->GetInstanceID() : 0;
}

void Install(void*)
{
    SplashScreenSources sources;
    sources.now = Realtime;
    sources.resolveSprite = ResolveSprite;
    sources.loadEngineLogo = LoadEngineLogo;
    splash::SetSplashScreenSources(sources);
}

void Uninstall(void*)
{
    // Default-constructed sources replace the function pointers set by Install.
    splash::SetSplashScreenSources(SplashScreenSources());
}

RegisterRuntimeInitializeAndCleanup s_Registration(Install, Uninstall);
} // namespace splash_sprite_sources_detail
