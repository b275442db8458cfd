// The animation module: its registration with the module manager and the
// process-wide tables its classes share.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Animation/ScriptBindings/AnimationBindings.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/Controller.h"

namespace animation_module_detail
{
OrreryEngine::Animation::MarionetAnimation s_Animation;

void InitializeModule_Animation()
{
    // Before the classes initialise: they register their custom bindings through it.
    SetIAnimation(&s_Animation);
    // The Animator's class set-up fills the Marionet and human tables.
    gCalculateAnimatorSkinMatricesFunc = &DoCalculateAnimatorSkinMatrices;
}

void CleanupModule_Animation()
{
    gCalculateAnimatorSkinMatricesFunc = nullptr;
    if (GetIAnimation() == &s_Animation)
        SetIAnimation(nullptr);
}
} // namespace animation_module_detail

void RegisterModule_Animation()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterAnimationInternalCalls);
    manager.GetModuleInitializeCallbacks().Register(animation_module_detail::InitializeModule_Animation);
    manager.GetModuleCleanupCallbacks().Register(animation_module_detail::CleanupModule_Animation);
}
ORRERY_REGISTER_STATIC_MODULE(Animation)
