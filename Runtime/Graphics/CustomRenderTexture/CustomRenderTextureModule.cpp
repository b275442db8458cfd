// The custom render texture manager's life and its PostLateUpdate step.
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace custom_render_texture_module_detail
{
// Only in frames that render, on a device that can draw.
void PostLateUpdateUpdateCustomRenderTextures()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    if (manager != nullptr && NeedToPerformRendering() && GetGfxDevice().IsValidState())
        manager->Update(false);
}

void InitializeCustomRenderTextures(void*)
{
    CustomRenderTextureManager::InitializeClass();
    // Hooked only after InitializeClass, so the player loop cannot reach the step while the
    // manager's class is still being set up.
    gPlayerLoopCallbacks.PostLateUpdate.UpdateCustomRenderTextures = &PostLateUpdateUpdateCustomRenderTextures;
}

void CleanupCustomRenderTextures(void*)
{
    // The pointer is cleared only while it still names this step, so a callback that has replaced
    // it stays. This comes before CleanupClass, so the loop cannot call into a manager being taken
    // down.
    if (gPlayerLoopCallbacks.PostLateUpdate.UpdateCustomRenderTextures == &PostLateUpdateUpdateCustomRenderTextures)
        gPlayerLoopCallbacks.PostLateUpdate.UpdateCustomRenderTextures = nullptr;
    CustomRenderTextureManager::CleanupClass();
}

// Constructing this static object hands over both functions; nothing else here calls them.
RegisterRuntimeInitializeAndCleanup s_Registration(InitializeCustomRenderTextures, CleanupCustomRenderTextures);
} // namespace custom_render_texture_module_detail
