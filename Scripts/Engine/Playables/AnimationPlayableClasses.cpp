/*
 * Defines the checked constructors and the shared null values of the animation playable types, and
 * registers those types with the script runtime. Each type wraps a single handle. The constructors
 * store an invalid handle as it is, but raise an InvalidCastException for a valid handle of
 * another playable type. The controller playable sends its constructor through SetHandle, which
 * also refuses to replace a valid handle. Registration binds the handle field and the methods
 * under the names scripts use, and reports whether every class was accepted.
 */
#include "Scripts/Engine/Playables/AnimationPlayableClasses.h"

#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"

namespace OrreryEngine
{
namespace Animations
{
// Each type has its own null value around the common null handle. They are static members, set up
// during static initialisation and not by the registration below.
AnimationClipPlayable AnimationClipPlayable::s_NullPlayable = {PlayableHandle::get_Null()};
AnimationMixerPlayable AnimationMixerPlayable::s_NullPlayable = {PlayableHandle::get_Null()};
AnimationLayerMixerPlayable AnimationLayerMixerPlayable::s_NullPlayable = {PlayableHandle::get_Null()};
AnimationOffsetPlayable AnimationOffsetPlayable::s_NullPlayable = {PlayableHandle::get_Null()};
AnimatorControllerPlayable AnimatorControllerPlayable::s_NullPlayable = {PlayableHandle::get_Null()};
AnimationPlayableOutput AnimationPlayableOutput::s_NullPlayableOutput = {PlayableOutputHandle::get_Null()};

// Validity is tested first, so a null handle skips the type check and a null playable can be
// built. The check comes before the store.
void AnimationLayerMixerPlayable::Construct(PlayableHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOfType<AnimationLayerMixerPlayable>())
        corvid::RaiseException("System", "InvalidCastException",
                               "The handle is not of an animation layer mixer playable.");
    m_Handle = handle;
}

void AnimationOffsetPlayable::Construct(PlayableHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOfType<AnimationOffsetPlayable>())
        corvid::RaiseException("System", "InvalidCastException", "The handle is not of an animation offset playable.");
    m_Handle = handle;
}

void AnimatorControllerPlayable::Construct(PlayableHandle handle)
{
    // SetHandle looks at the current m_Handle, so it must hold a known null first; whatever the
    // storage held before could otherwise pass for a valid handle and be refused.
    m_Handle = PlayableHandle::get_Null();
    SetHandle(handle);
}

// The first test is on the handle already held, the second on the new one. A playable built from a
// null handle can therefore be given a valid one later, but once it holds that, any further call
// raises InvalidOperationException, even with a null handle or the same one.
void AnimatorControllerPlayable::SetHandle(PlayableHandle handle)
{
    if (m_Handle.IsValid())
        corvid::RaiseException("System", "InvalidOperationException",
                               "This controller playable already holds a valid handle.");
    if (handle.IsValid() && !handle.IsPlayableOfType<AnimatorControllerPlayable>())
        corvid::RaiseException("System", "InvalidCastException",
                               "The handle is not of an animator controller playable.");
    m_Handle = handle;
}
} // namespace Animations
} // namespace OrreryEngine

bool RegisterEngineAnimationPlayableClasses(corvid::Image* image)
{
    using namespace OrreryEngine::Animations;
    const char* ns = "OrreryEngine.Animations";
    // Register() gives null on failure, which turns ok false. The later results are joined with
    // &=, which does not short-circuit, so one failed class does not keep the others from being
    // registered.
    bool ok = CORVID_CLASS(image, AnimationClipPlayable, ns, "AnimationClipPlayable")
                  .Field("m_Handle", &AnimationClipPlayable::m_Handle)
                  .Method<&AnimationClipPlayable::get_Null>("get_Null")
                  .Method<&AnimationClipPlayable::GetHandle>("GetHandle")
                  .Register() != nullptr;
    ok &= CORVID_CLASS(image, AnimationMixerPlayable, ns, "AnimationMixerPlayable")
              .Field("m_Handle", &AnimationMixerPlayable::m_Handle)
              .Method<&AnimationMixerPlayable::get_Null>("get_Null")
              .Method<&AnimationMixerPlayable::GetHandle>("GetHandle")
              .Register() != nullptr;
    // Types with a Construct method expose it as ".ctor", so a script's constructor call runs the
    // handle check.
    ok &= CORVID_CLASS(image, AnimationLayerMixerPlayable, ns, "AnimationLayerMixerPlayable")
              .Field("m_Handle", &AnimationLayerMixerPlayable::m_Handle)
              .Method<&AnimationLayerMixerPlayable::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&AnimationLayerMixerPlayable::get_Null>("get_Null")
              .Method<&AnimationLayerMixerPlayable::GetHandle>("GetHandle")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AnimationOffsetPlayable, ns, "AnimationOffsetPlayable")
              .Field("m_Handle", &AnimationOffsetPlayable::m_Handle)
              .Method<&AnimationOffsetPlayable::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&AnimationOffsetPlayable::get_Null>("get_Null")
              .Method<&AnimationOffsetPlayable::GetHandle>("GetHandle")
              .Method<&AnimationOffsetPlayable::Equals>("Equals")
              .Register() != nullptr;
    // SetHandle is bound next to the constructor, so scripts can also fill a controller playable
    // that was built empty.
    ok &= CORVID_CLASS(image, AnimatorControllerPlayable, ns, "AnimatorControllerPlayable")
              .Field("m_Handle", &AnimatorControllerPlayable::m_Handle)
              .Method<&AnimatorControllerPlayable::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&AnimatorControllerPlayable::SetHandle>("SetHandle")
              .Method<&AnimatorControllerPlayable::get_Null>("get_Null")
              .Method<&AnimatorControllerPlayable::GetHandle>("GetHandle")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, AnimationPlayableOutput, ns, "AnimationPlayableOutput")
              .Field("m_Handle", &AnimationPlayableOutput::m_Handle)
              .Method<&AnimationPlayableOutput::get_Null>("get_Null")
              .Method<&AnimationPlayableOutput::GetHandle>("GetHandle")
              .Register() != nullptr;
    return ok;
}
