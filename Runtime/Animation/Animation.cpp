/*
 * Plays clips on a game object's hierarchy by giving each attached clip a state, advancing and
 * fading the states, and writing their blended curves to transforms, components, materials and
 * object references. States are built on first need; playing only sets weights and enabled flags,
 * and the manager's frame or fixed list then calls UpdateAnimation, which steps the states, starts
 * queued fades and samples. Sampling works on m_BoundCurves, one slot per distinct curve, and each
 * state's curve array uses the same slot index. Dirty bits decide when slots are rebound or states
 * sorted. Additive states come after the normal blend, game object switches last.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/RendererVisibility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Word.h"

#include <unordered_map>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>
#include <limits>
#include <type_traits>

namespace legacy_animation_detail
{
constexpr float kFadeThreshold = 0.001f;
// A state must weigh more than this to be sampled or blended. The same limit guards the divisions
// by a sum of weights further down.
constexpr float kActiveWeight = 0.0001f;

double CurrentTime()
{
    // Without a time manager the clock reads 0, so states can still be built and stamped.
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? double(time->GetCurTime()) : 0.0;
}

bool OnLayer(const AnimationState& state, int layer, Animation::PlayMode mode)
{
    // kStopAll is tested as a bit and matches whatever the state's layer is; other modes match
    // only the given layer.
    return (mode & Animation::kStopAll) != 0 || state.GetLayer() == layer;
}

// Higher layers first; within a layer the list order stays.
bool GreaterLayer(const AnimationState* a, const AnimationState* b)
{
    return a->GetLayer() > b->GetLayer();
}

// Exposes enabled flag, weight and time of a component's states by list index. No name travels
// with an entry, so both peers need their states in the same order. The casts are unchecked: the
// component passed in has to be an Animation.
class NetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetNetworkAnimationStateCount(Orrery::Component& component) override
    {
        Animation& animation = static_cast<Animation&>(component);
        // Only this call builds the states. The two methods below just clamp to the current count,
        // so ask for the count first.
        animation.BuildAnimationStates();
        return animation.GetAnimationStateCount();
    }
    // Counts past the component's states (another peer's data) stop at its last state.
    void GetNetworkAnimationState(Orrery::Component& component, AnimationStateForNetwork* states, int count) override
    {
        Animation& animation = static_cast<Animation&>(component);
        count = std::min(count, animation.GetAnimationStateCount());
        for (int i = 0; i < count; ++i)
        {
            const AnimationState& state = *animation.GetAnimationStateAtIndex(i);
            states[i] = AnimationStateForNetwork{state.GetEnabled(), state.GetWeight(), float(state.GetTime())};
        }
    }
    void SetNetworkAnimationState(Orrery::Component& component, const AnimationStateForNetwork* states,
                                  int count) override
    {
        Animation& animation = static_cast<Animation&>(component);
        count = std::min(count, animation.GetAnimationStateCount());
        for (int i = 0; i < count; ++i)
        {
            AnimationState& state = *animation.GetAnimationStateAtIndex(i);
            state.SetEnabled(states[i].enabled);
            state.SetWeight(states[i].weight);
            state.SetTime(states[i].time);
        }
    }
};
NetworkProvider s_NetworkProvider;
AnimationManager* s_Manager = nullptr;

void LegacyAnimationUpdate()
{
    AnimationManager::Get().Update();
}

void LegacyFixedAnimationUpdate()
{
    AnimationManager::Get().FixedUpdate();
}
} // namespace legacy_animation_detail

// ---------------------------------------------------------------------------------------
// Serialization and class set-up

Animation::Animation(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animation::~Animation()
{
    // The states are raw owned pointers. After MainThreadCleanup the list is already empty and
    // this only resets the bookkeeping.
    ReleaseAnimationStates();
}

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Align();
    // The remapping pass is given just the two clip reference fields above; the plain settings
    // below hold no references and are left out of it.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 2 stored a visibility flag in place of the culling type.
            if (transfer.IsVersionSmallerOrEqual(2) && !transfer.IsVersionSmallerOrEqual(1))
            {
                // Only version 2 data passes both tests. A stored true turns into renderer
                // culling, a stored false into always animating.
                bool onlyIfVisible = false;
                transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
                m_CullingType = onlyIfVisible ? kCullBasedOnRenderers : kCullAlwaysAnimate;
            }
        }
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(m_CullingType, "m_CullingType");
        // Types 2 and 3 of older data culled by renderers too.
        if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
            m_CullingType = kCullBasedOnRenderers;
    }
}

void Animation::InitializeClass()
{
    // Older field names are accepted as aliases. The second one leads to m_AnimateOnlyIfVisible,
    // the name that the version 2 branch of Transfer asks for.
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    AnimationManager::InitializeClass();
}

void Animation::CleanupClass()
{
    AnimationManager::CleanupClass();
}

// ---------------------------------------------------------------------------------------
// Life cycle

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Event hooks from an earlier load go first. The list is refilled here only when states
    // already exist, because BuildAnimationStates fills it when it creates them.
    ClearContainedRenderers();
    if (m_CullingType == kCullBasedOnRenderers && !m_States.empty())
        RecomputeContainedRenderers();
    // Automatic play needs one of these three mode bits, an active game object and a playing
    // world. Play builds the states itself if there are none yet.
    if ((mode & (0x1 | 0x4 | 0x8)) != 0 && m_PlayAutomatically && GetGameObjectPtr() != nullptr &&
        GetGameObject().IsActive() && IsWorldPlaying())
        Play(kStopAll);
}

void Animation::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Besides stopping the states this drops the queue, so no queued fade starts after the
    // component is activated again.
    Stop();
}

void Animation::MainThreadCleanup()
{
    // The manager holds a raw pointer to this component and the renderers hold it as callback
    // data. Both links have to be cut before the base class finishes the cleanup.
    ReleaseAnimationStates();
    RemoveFromManager();
    ClearContainedRenderers();
    Super::MainThreadCleanup();
}

void Animation::AddToManager()
{
    AnimationManager& manager = AnimationManager::Get();
    // Membership is worked out afresh: the component leaves its list and returns only if the
    // conditions below hold. Call this after a change of visibility, physics mode or states. A
    // component that returns goes to the end of its list.
    manager.Remove(*this);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    // Outside a playing world only the active flag counts, and UpdateList does nothing there
    // anyway.
    if (!IsWorldPlaying())
    {
        if (active)
            manager.Add(*this, AnimationManager::kFrameList);
        return;
    }
    // Any culling type but always-animate needs a visible renderer. A component without states is
    // not listed either, which is why BuildAnimationStates ends by calling this method.
    const bool culled = m_CullingType != kCullAlwaysAnimate && !m_Visible;
    if (GetEnabled() && !culled && active && !m_States.empty())
        manager.Add(*this, m_AnimatePhysics ? AnimationManager::kFixedList : AnimationManager::kFrameList);
}

void Animation::RemoveFromManager()
{
    AnimationManager::Get().Remove(*this);
}

// ---------------------------------------------------------------------------------------
// Clips and states

AnimationClip* Animation::GetClip() const
{
    return m_Animation;
}

void Animation::SetClip(AnimationClip* clip)
{
    // Sets the default clip only. Play finds a state for it only if the clip is also in
    // m_Animations.
    m_Animation = clip;
}

void Animation::AddClip(AnimationClip* clip)
{
    m_Animations.push_back(PPtr<AnimationClip>(clip));
    // BuildAnimationStates returns early while states exist, so the new clip would get none unless
    // the old ones go. Running playback and the queue are lost with them.
    ReleaseAnimationStates();
}

void Animation::SetAnimatePhysics(bool physics)
{
    m_AnimatePhysics = physics;
    // A listed component moves to the other list at once. An unlisted one gets the right list when
    // it is next added.
    if (IsAddedToManager())
        AddToManager();
}

AnimationClip* Animation::GetClipLegacyWarning(AnimationClip* clip) const
{
    // A null clip passes silently, while a clip that is not legacy is reported first. Both give
    // null, so the state builder skips them alike.
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                               clip->GetName(), GetName())
                            .c_str(),
                        clip->GetInstanceID());
    return nullptr;
}

void Animation::ReleaseAnimationStates()
{
    // m_States owns the states, queued clones included. m_Queued only points at some of them and
    // therefore has to be emptied in the same call.
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queued.clear();
    // A new state may take a freed one's address: the masks must not trust identities.
    m_ActiveStateCount = 0;
    ClearBoundCurves();
    m_DirtyMask |= AnimationState::kDirtyRebind;
}

void Animation::ClearBoundCurves()
{
    // The live targets are derived from the slots, so the two lists are emptied together. With no
    // slots SampleInternal returns before it blends.
    m_BoundCurves.clear();
    m_LiveTargets.clear();
}

void Animation::BuildAnimationStates()
{
    // Existing states are kept, which lets callers ask for a build whenever they need one. If no
    // clip qualifies the list stays empty, and the next call tries, and warns, again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    ReleaseAnimationStates();
    m_States.reserve(m_Animations.size());
    const double now = legacy_animation_detail::CurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = GetClipLegacyWarning(reference);
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        // A clip's own wrap mode wins; 0 there means that the component's setting applies.
        const WrapMode mode = WrapMode(clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode);
        state->Init(clip->GetName(), clip, now, mode, false);
        m_States.push_back(state);
    }
    // Visibility has to be known before AddToManager below, which turns away a culled component
    // that is not visible.
    if (m_CullingType == kCullBasedOnRenderers)
        RecomputeContainedRenderers();
    m_DirtyMask |= AnimationState::kDirtyRebind;
    AddToManager();
}

// ---------------------------------------------------------------------------------------
// Visibility culling

void Animation::ClearContainedRenderers()
{
    // Renderers are kept by instance id, so one that was destroyed in the meantime resolves to
    // null and is skipped.
    for (int32_t id : m_ContainedRenderers)
        if (Object* renderer = Object::IDToPointer(id))
            renderer->RemoveEvent(&Animation::AnimationVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animation::RecomputeContainedRenderers()
{
    ClearContainedRenderers();
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryTransform())
            RecomputeContainedRenderersRecurse(*transform);
    // The new set of renderers may change the answer, so the visible flag and the manager lists
    // are brought up to date here.
    CheckRendererVisibleState();
}

void Animation::RecomputeContainedRenderersRecurse(Transform& transform)
{
    // The type is looked up by name once and then kept for later calls.
    static const Orrery::Type* s_RendererType = Orrery::Type::FindTypeByName("Renderer");
    if (Orrery::Component* renderer = transform.GetGameObject().QueryComponentByType(s_RendererType))
    {
        m_ContainedRenderers.push_back(renderer->GetInstanceID());
        // The hook is added once per component and renderer; a second one would run the callback
        // twice for a single change.
        if (!renderer->HasEvent(&Animation::AnimationVisibilityCallback, this))
            renderer->AddEvent(&Animation::AnimationVisibilityCallback, this);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}

void Animation::AnimationVisibilityCallback(void* userData, void* sender, int eventCode)
{
    // One renderer coming into view settles the matter. One going out of view does not, since
    // another may still be seen, so that case asks the whole list.
    Animation& animation = *static_cast<Animation*>(userData);
    if (eventCode == kBecameVisibleEvent)
        animation.SetVisibleInternal(true);
    else if (eventCode == kBecameInvisibleEvent)
        animation.CheckRendererVisibleState();
    else if (eventCode == kWillDestroyEvent)
    {
        const int32_t id = static_cast<Object*>(sender)->GetInstanceID();
        dynamic_array<int32_t>& list = animation.m_ContainedRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == id)
            {
                // The order of the ids has no meaning, so the last one fills the gap. After the
                // pop the loop must end, as its index no longer fits the list.
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
}

void Animation::CheckRendererVisibleState()
{
    // A single visible renderer is enough, and a destroyed one counts as unseen. With no
    // renderers, or with no visibility function installed, the result is false.
    bool visible = false;
    for (int32_t id : m_ContainedRenderers)
    {
        Object* object = Object::IDToPointer(id);
        visible = visible || (object != nullptr && gRendererVisibleInScene != nullptr &&
                              gRendererVisibleInScene(*static_cast<Orrery::Component*>(object)));
    }
    SetVisibleInternal(visible);
}

void Animation::SetVisibleInternal(bool visible)
{
    m_Visible = visible;
    // Outside a playing world only the flag is stored; lists and pose stay as they are.
    if (!IsWorldPlaying())
        return;
    // Taken before AddToManager, which removes and adds again. Only this earlier value tells a
    // newly listed component from one that was listed all along.
    const bool wasListed = m_ManagerList >= 0;
    AddToManager();
    // The first visible frame is posed at once.
    if (!wasListed && m_ManagerList >= 0)
        UpdateAnimation(legacy_animation_detail::CurrentTime());
}

AnimationState* Animation::GetState(AnimationClip* clip)
{
    BuildAnimationStates();
    // A clone shares its source's clip, so several states can match; the first in list order is
    // returned.
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::CloneAnimation(AnimationState* source)
{
    BuildAnimationStates();
    // The source is looked up by address before anything is read from it. A state of another
    // component gives null, which QueueCrossFade reports as not attached.
    if (source == nullptr || std::find(m_States.begin(), m_States.end(), source) == m_States.end())
        return nullptr;
    AnimationState* clone = new AnimationState();
    // The clone of a state named "Walk" is called "Walk - Queued Clone" and keeps "Walk" as its
    // parent name.
    clone->Init(source->GetName() + " - Queued Clone", source->GetClip(), legacy_animation_detail::CurrentTime(),
                source->GetWrapMode(), true);
    clone->SetParentName(source->GetName());
    clone->SetLayer(source->GetLayer());
    // The clone takes over the source's curve slots, so no rebind is needed on its account. Its
    // own dirty bits are cleared for that reason, and only a sort is requested to bring it to its
    // layer.
    clone->SetClonedCurves(*source);
    clone->ClearDirtyMask();
    m_States.push_back(clone);
    m_DirtyMask |= AnimationState::kDirtySort;
    return clone;
}

// ---------------------------------------------------------------------------------------
// Playing

bool Animation::Play(PlayMode mode)
{
    AnimationClip* clip = m_Animation;
    // No default clip is a quiet failure. A default clip without a state, because it is not
    // attached or not legacy, leaves a log entry.
    if (clip == nullptr)
        return false;
    if (AnimationState* state = GetState(clip))
    {
        Play(*state, mode);
        return true;
    }
    ORRERY_LOG_ENTRY("Default clip could not be found in attached animations list.", kLogModeLog, GetInstanceID());
    return false;
}

void Animation::Play(AnimationState& state, PlayMode mode)
{
    // A queued play is a queued fade of length 0: it starts once the time left on the state's
    // layer has fallen to 0. The other modes switch at once and also drop the queued entries in
    // their scope.
    if (mode == kQueue)
        QueueCrossFade(state, 0.0f, 0, kStopSameLayer);
    else
        CrossFade(state, 0.0f, mode, true);
}

void Animation::LogNotAttached(const AnimationState& state) const
{
    ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation "
                             "component!\nYou have to provide an animation state that is attached to the same "
                             "animation component.",
                             state.GetName().c_str())
                          .c_str(),
                      GetInstanceID());
}

void Animation::CrossFade(AnimationState& target, float fadeLength, PlayMode mode, bool clearQueuedAnimations)
{
    using legacy_animation_detail::kFadeThreshold;
    using legacy_animation_detail::OnLayer;
    // The target is raised to full weight and the other states in scope are lowered. Scope is the
    // target's layer, or the whole component with kStopAll.
    const int layer = target.GetLayer();
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!OnLayer(*state, layer, mode))
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            // With a length of 0.3 the target climbs to 1 while the others sink to 0 over that
            // length. A length of 0.001 or less makes both changes within this call.
            if (fadeLength > kFadeThreshold)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
                state->SetWeightTargetImmediate(1.0f, false);
            state->SetupFadeout(fadeLength);
            found = true;
        }
        else if (fadeLength > kFadeThreshold)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // UpdateQueuedAnimations passes false because it is itself walking m_Queued, and because later
    // entries have to survive the start of an earlier one.
    if (clearQueuedAnimations)
        for (size_t i = 0; i < m_Queued.size();)
        {
            AnimationState* clone = m_Queued[i].m_State;
            if (!OnLayer(*clone, layer, mode))
            {
                ++i;
                continue;
            }
            // The clone is only marked here. m_States still owns it, and the next UpdateAnimation
            // deletes it there. After the erase the index stays put, since the next entry has
            // moved into this place.
            clone->Stop();
            clone->SetAutoCleanup();
            clone->MarkForDestruction();
            m_Queued.erase(m_Queued.begin() + long(i));
        }
    if (!found)
        LogNotAttached(target);
    else if (IsAddedToManager())
        AddToManager();
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, PlayMode mode)
{
    // The clone plays in place of the given state, so a clip can be running and queued at the same
    // time. The returned pointer stays owned by the component and ends when the clone is removed.
    AnimationState* clone = CloneAnimation(&state);
    if (clone == nullptr)
    {
        LogNotAttached(state);
        return nullptr;
    }
    clone->SetAutoCleanup();
    // A non-zero queueMode starts the fade now. Otherwise the entry waits until
    // UpdateQueuedAnimations finds the playing states close enough to their end.
    if (queueMode != 0)
        CrossFade(*clone, fadeLength, mode, true);
    else
        m_Queued.push_back(QueuedAnimation{mode, 0, fadeLength, clone});
    return clone;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queued.clear();
}

bool Animation::IsPlaying() const
{
    // The enabled flag is the only test, so a state of weight 0 still counts as playing.
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Update

void Animation::SyncLayerTime(int layer)
{
    // Brings the enabled states of a layer into step. Speed and time are averaged as fractions of
    // each state's range end. Take weights 0.5 and 0.5, ends 1 and 2, and speed 1 for both: the
    // mean speed is 0.5 * 1 + 0.5 * 0.5 = 0.75 cycles, so the states run at 0.75 and 1.5 and
    // finish a cycle together.
    float speedSum = 0.0f, timeSum = 0.0f, weightSum = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float weight = std::max(state->GetWeight(), 0.0f);
        const float end = state->GetRange().second;
        speedSum += weight * state->GetSpeed() / end;
        timeSum += weight * float(state->GetTime()) / end;
        weightSum += weight;
    }
    // With almost no weight on the layer the mean would come from a division by nearly zero, so
    // the states keep their own time and speed.
    if (weightSum <= legacy_animation_detail::kActiveWeight)
        return;
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float end = state->GetRange().second;
        // The common fraction is scaled back by the state's own range end. A mean time of 0.5 puts
        // a state that ends at 2 at time 1.
        state->SetSyncedSpeed(speedSum / weightSum * end);
        state->SetTime(timeSum / weightSum * end);
    }
}

void Animation::GetQueueTimes(int layer, float& allLayers, float& thisLayer) const
{
    // Both results are the longest time left among enabled states. They start at 0, so a queued
    // entry begins at once when nothing is playing.
    allLayers = 0.0f;
    thisLayer = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        // Wrap modes from kWrapLoop upwards have no end, so their time left is infinite and
        // entries of finite fade length wait until such a state is disabled. Otherwise it is
        // counted in the state's own time, without regard to its speed.
        const float remaining = state->GetWrapMode() >= kWrapLoop ? std::numeric_limits<float>::infinity()
                                                                  : state->GetRange().second - float(state->GetTime());
        allLayers = std::max(allLayers, remaining);
        if (state->GetLayer() == layer)
            thisLayer = std::max(thisLayer, remaining);
    }
}

void Animation::UpdateQueuedAnimations(bool& needsSampling)
{
    // A negative value means not worked out yet; GetQueueTimes itself does not return less than 0.
    float allLayers = -1.0f, layerTime = -1.0f;
    int lastLayer = std::numeric_limits<int>::min();
    for (size_t i = 0; i < m_Queued.size();)
    {
        QueuedAnimation& entry = m_Queued[i];
        const int layer = entry.m_State->GetLayer();
        float remaining;
        // A kStopAll entry waits for the states of the whole component, any other entry just for
        // those on its own layer.
        if (entry.m_PlayMode == kStopAll)
        {
            if (allLayers < 0.0f)
            {
                float unused;
                GetQueueTimes(layer, allLayers, unused);
            }
            remaining = allLayers;
        }
        else
        {
            // Neighbouring entries of one layer share the result; a change of layer asks again.
            if (layer != lastLayer || layerTime < 0.0f)
            {
                float unused;
                GetQueueTimes(layer, unused, layerTime);
                lastLayer = layer;
            }
            remaining = layerTime;
        }
        // The fade starts early enough to end with the old state. With a fade length of 0.3 and a
        // state that ends at 2, it begins when that state reaches 1.7.
        if (entry.m_FadeLength >= remaining)
        {
            // entry refers into m_Queued, so its values are copied before the erase makes the
            // reference invalid.
            AnimationState* clone = entry.m_State;
            const float fade = entry.m_FadeLength;
            const PlayMode mode = entry.m_PlayMode;
            m_Queued.erase(m_Queued.begin() + long(i));
            CrossFade(*clone, fade, mode, false);
            needsSampling = true;
            // The clone just started is now enabled and has time left of its own. Forgetting the
            // stored times makes the next entry wait for this clone rather than start in the same
            // pass.
            allLayers = layerTime = -1.0f;
            continue;
        }
        ++i;
    }
}

void Animation::UpdateAnimation(double time)
{
    // Layers are brought into step first, so that the advance below already uses the shared speed
    // and time.
    for (int32_t layer : m_SyncedLayers)
        SyncLayerTime(layer);
    bool needsSampling = false;
    // Kept between updates, so that a steady frame allocates nothing.
    std::vector<AnimationState*>& stopped = m_Stopped;
    stopped.clear();
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // States whose update returns true are put aside for one more sample, between
        // SetupUnstoppedState and CleanupUnstoppedState below. One marked for destruction must
        // stay out, because it is deleted later in this pass and the pointer would dangle.
        if (state->GetEnabled() && state->UpdateAnimationState(time, *this) && !state->IsMarkedForDestruction())
            stopped.push_back(state);
        if (state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > legacy_animation_detail::kActiveWeight)
            needsSampling = true;
        // Requests raised by single states are gathered in the component's mask, which
        // SampleInternal acts on.
        m_DirtyMask |= state->TakeDirtyMask();
        if (state->IsMarkedForDestruction())
        {
            // A queue entry for this state goes before the state is freed. Each queued clone has
            // just one entry, so the search ends at the first match.
            for (size_t q = 0; q < m_Queued.size(); ++q)
                if (m_Queued[q].m_State == state)
                {
                    m_Queued.erase(m_Queued.begin() + long(q));
                    break;
                }
            delete state;
            m_States.erase(m_States.begin() + long(i));
            // The sort request also makes SampleInternal forget the active states. Without that, a
            // new state at the freed address could pass for the old one.
            m_DirtyMask |= AnimationState::kDirtySort;
            continue;
        }
        ++i;
    }
    // Runs after the states have advanced, so the time left is that of this update. It may enable
    // a clone and ask for a sample so that the clone shows at once.
    UpdateQueuedAnimations(needsSampling);
    for (AnimationState* state : stopped)
        state->SetupUnstoppedState();
    if (!stopped.empty())
        needsSampling = true;
    // With nothing active and nothing just stopped, the targets keep the values last written.
    if (!needsSampling)
        return;
    SampleInternal();
    for (AnimationState* state : stopped)
        state->CleanupUnstoppedState();
    // Has to be the last step, since switching a game object can destroy this component.
    ApplyPendingActiveWrites();
}

void Animation::ApplyPendingActiveWrites()
{
    if (m_PendingActive.empty())
        return;
    // Switching a game object may deactivate or destroy this component: nothing of it is
    // touched once the first write is made.
    dynamic_array<PendingActive> pending(kMemTempAlloc);
    // The swap leaves the writes in a local list, so the loop reads no member while game objects
    // change.
    pending.swap(m_PendingActive);
    // Each id is resolved just before its write, because an earlier switch may have destroyed a
    // later game object.
    for (const PendingActive& write : pending)
        if (GameObject* go = dynamic_cast<GameObject*>(Object::IDToPointer(write.gameObject)))
            go->SetSelfActive(write.active);
}

void Animation::SampleInternal()
{
    // The order matters: validation may ask for a rebind, the rebind sets up the slots, and the
    // state masks are built last from the final state order.
    ValidateBoundCurves();
    if ((m_DirtyMask & AnimationState::kDirtyRebind) != 0)
        RebuildStateForEverything();
    if ((m_DirtyMask & AnimationState::kDirtySort) != 0)
    {
        // CalculateWeights walks the states from the highest layer down. Moving them changes which
        // state a mask bit stands for, so the active count is reset to force new masks.
        std::sort(m_States.begin(), m_States.end(), legacy_animation_detail::GreaterLayer);
        m_DirtyMask &= ~AnimationState::kDirtySort;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // False means that more blend states are active than a mask can describe, so the path that
    // tests states per curve is taken. With no active blend state the normal blend is skipped,
    // while additive states still run.
    if (!RebuildBoundStateMask())
        BlendGeneric();
    else if (m_ActiveStateCount > 0)
        BlendOptimized();
    // Reads the transforms as the normal blend left them, so it cannot run earlier.
    BlendAdditive();
    SendTransformChangedToCachedTransform();
}

// ---------------------------------------------------------------------------------------
// Curve binding

uint32_t CalculateCurveIDHash(const char* path, const char* attribute)
{
    // Path and attribute are hashed apart and combined with one fixed type number, also for curves
    // of other types. Type and script are therefore not part of the hash, and CurveID has to
    // compare them itself.
    constexpr uint32_t kSeed = 0x8f37154bu;
    constexpr uint32_t kTransformTypeID = 4;
    uint32_t hash =
        XXH32(path, std::strlen(path), kSeed) ^ kTransformTypeID ^ XXH32(attribute, std::strlen(attribute), kSeed);
    // A stored hash of 0 means not computed yet, so a real hash must not be 0; results of 0 and 1
    // both become 2.
    return hash < 2 ? 2 : hash;
}

namespace legacy_animation_detail
{
// Identifies what a curve animates, across clips. The strings are borrowed from a clip's curve, so
// a key is good only while that curve stays in place; the rebuild uses its keys within a single
// call.
struct CurveID
{
    const char* path;
    const Orrery::Type* type;
    const char* attribute;
    int32_t script; // instance id, 0 for engine classes
    uint32_t hash;
    bool objectReference; // keys of objects: a curve of its own beside a float curve of the same name
    bool operator==(const CurveID& other) const
    {
        // The cheap comparisons come first and the strings last. Equal hashes alone prove nothing,
        // because type, script and the reference flag are not hashed.
        return hash == other.hash && type == other.type && script == other.script &&
               objectReference == other.objectReference && std::strcmp(path, other.path) == 0 &&
               std::strcmp(attribute, other.attribute) == 0;
    }
};
struct HashCurve
{
    size_t operator()(const CurveID& id) const { return id.hash; }
};
typedef std::unordered_map<CurveID, int32_t, HashCurve> CurveIDMap;

// This table and the next run in parallel, and the kind passed to TransformCurveID is an index
// into both. Keep the four entries in the same order.
constexpr const char* kTransformAttributes[4] = {"m_LocalRotation", "m_LocalEuler", "m_LocalPosition", "m_LocalScale"};
constexpr int32_t kTransformBindTypes[4] = {BoundCurveDeprecated::kLocalRotation, BoundCurveDeprecated::kLocalEuler,
                                            BoundCurveDeprecated::kLocalPosition, BoundCurveDeprecated::kLocalScale};

template <class Curve> CurveID TransformCurveID(Curve& curve, int kind)
{
    // The hash is stored in the clip's own curve, which is why the clip is not const here; later
    // rebuilds reuse it.
    if (curve.hash == 0)
        curve.hash = CalculateCurveIDHash(curve.path.c_str(), kTransformAttributes[kind]);
    return CurveID{curve.path.c_str(), TypeOf<Transform>(), kTransformAttributes[kind], 0, curve.hash, false};
}

// Calls visit(curve, id, keys) for every curve of the clip, in binding order:
// rotation, Euler, position and scale curves, then float and object-reference curves.
template <class Visit> void ForEachCurve(AnimationClip& clip, Visit visit)
{
    // Curves are handed on as untyped pointers. The bind type of the slot is what later tells
    // which curve class to cast back to.
    for (AnimationClip::QuaternionCurve& curve : clip.GetRotationCurves())
        visit(static_cast<void*>(&curve.curve), TransformCurveID(curve, 0), curve.curve.GetKeyCount());
    for (AnimationClip::Vector3Curve& curve : clip.GetEulerCurves())
        visit(static_cast<void*>(&curve.curve), TransformCurveID(curve, 1), curve.curve.GetKeyCount());
    for (AnimationClip::Vector3Curve& curve : clip.GetPositionCurves())
        visit(static_cast<void*>(&curve.curve), TransformCurveID(curve, 2), curve.curve.GetKeyCount());
    for (AnimationClip::Vector3Curve& curve : clip.GetScaleCurves())
        visit(static_cast<void*>(&curve.curve), TransformCurveID(curve, 3), curve.curve.GetKeyCount());
    for (AnimationClip::FloatCurve& curve : clip.GetFloatCurves())
    {
        if (curve.hash == 0)
            curve.hash = CalculateCurveIDHash(curve.path.c_str(), curve.attribute.c_str());
        visit(static_cast<void*>(&curve.curve),
              CurveID{curve.path.c_str(), curve.classID, curve.attribute.c_str(), curve.script.GetInstanceID(),
                      curve.hash, false},
              curve.curve.GetKeyCount());
    }
    for (AnimationClip::PPtrCurve& curve : clip.GetPPtrCurves())
    {
        if (curve.hash == 0)
            curve.hash = CalculateCurveIDHash(curve.path.c_str(), curve.attribute.c_str());
        // Passes the whole PPtrCurve, not its inner key list as above, because
        // BlendObjectReference casts back to that type.
        visit(static_cast<void*>(&curve),
              CurveID{curve.path.c_str(), curve.classID, curve.attribute.c_str(), curve.script.GetInstanceID(),
                      curve.hash, true},
              int(curve.curve.size()));
    }
}

bool IsTransformBindType(int32_t bindType)
{
    // Relies on the four transform bind types being consecutive, with position first and Euler
    // last.
    return bindType >= BoundCurveDeprecated::kLocalPosition && bindType <= BoundCurveDeprecated::kLocalEuler;
}

// Binds a material curve to the renderer of the target's game object; false leaves it unbound.
bool BindMaterialCurve(const CurveID& id, Transform& target, BoundCurveDeprecated& bound)
{
    // Renderers are reached through a table of functions; while none is installed, material curves
    // stay unbound.
    if (gLegacyRendererAccess == nullptr || target.GetGameObjectPtr() == nullptr)
        return false;
    Orrery::Component* renderer = gLegacyRendererAccess->findRenderer(target.GetGameObject());
    MaterialCurveTarget parsed;
    if (renderer == nullptr || !ParseMaterialCurveAttribute(id.attribute, parsed))
        return false;
    bound.targetRenderer = renderer;
    bound.bindType = parsed.bindType;
    bound.materialIndex = parsed.materialIndex;
    bound.component = parsed.component;
    // The property name is turned into an index once, at binding, so that a frame's writes need no
    // lookup by name.
    bound.propertyID = Tintwork::GetFastPropertyIndexByName(parsed.propertyName.c_str());
    bound.targetInstanceID = renderer->GetInstanceID();
    return true;
}

// Game object fields, through its type tree; the active flag of any game object, the
// animated root's too.
bool BindTypeTreeCurve(const CurveID& id, Object& target, BoundCurveDeprecated& bound)
{
    // The active flag gets no field address. Blend collects its value, and it is applied by
    // SetSelfActive after sampling, because it can deactivate this very component.
    if (id.type == TypeOf<GameObject>() && std::strcmp(id.attribute, "m_IsActive") == 0)
    {
        bound.bindType = BoundCurveDeprecated::kGameObjectActive;
        bound.targetObject = &target;
        return true;
    }
    OrreryEngine::Animation::GenericAnimationBindingCache* cache =
        OrreryEngine::Animation::GetGenericAnimationBindingCachePtr();
    OrreryEngine::Animation::BoundCurve curve;
    const size_t length = std::strlen(id.attribute);
    // The field is looked up by the CRC of its name rather than by the string.
    if (cache == nullptr ||
        cache->BindTypeTreeField(target, CRCDone(CRCFeed(CRCBegin(), id.attribute, length)), curve) == nullptr)
        return false;
    bound.bindType = int32_t(curve.bindType);
    bound.targetPtr = curve.targetPtr;
    bound.targetObject = curve.targetObject;
    return true;
}

// Any other class: a field or custom binding of a component (or script) on the target.
bool BindGenericFloatCurve(const CurveID& id, Transform& target, BoundCurveDeprecated& bound)
{
    OrreryEngine::Animation::GenericAnimationBindingCache* cache =
        OrreryEngine::Animation::GetGenericAnimationBindingCachePtr();
    if (cache == nullptr || id.type == nullptr)
        return false;
    OrreryEngine::Animation::GenericBinding binding;
    cache->CreateGenericBinding(core::string(id.path), id.type, PPtr<Object>(id.script), core::string(id.attribute),
                                false, binding);
    OrreryEngine::Animation::BoundCurve curve;
    // A bind type of 0 counts as a failure just like a null result, since 0 would leave nothing to
    // write to.
    if (cache->BindGeneric(binding, target, curve) == nullptr || curve.bindType == 0)
        return false;
    bound.bindType = int32_t(curve.bindType);
    bound.targetPtr = curve.targetPtr;
    bound.customBinding = curve.customBinding;
    bound.targetObject = curve.targetObject;
    return true;
}

// Offsets into a script's managed instance carry the top bit.
constexpr uint32_t kManagedFieldOffsetBit = 0x80000000u;

const Orrery::Type* SpriteType()
{
    static const Orrery::Type* s_Sprite = Orrery::Type::FindTypeByName("Sprite");
    return s_Sprite;
}

// An object-reference curve: what the generic binding cache serves (a renderer's
// material slot, a script's reference), else an engine object's "PPtr<Material>" or
// "PPtr<Sprite>" field found through its type tree. Bind type 12 or 13 by the kind of
// object written; a script reference to any other kind keeps 9.
bool BindObjectReferenceCurve(const CurveID& id, Transform& target, BoundCurveDeprecated& bound)
{
    OrreryEngine::Animation::GenericAnimationBindingCache* cache =
        OrreryEngine::Animation::GetGenericAnimationBindingCachePtr();
    GameObject* gameObject = target.GetGameObjectPtr();
    if (cache == nullptr || id.type == nullptr || gameObject == nullptr)
        return false;
    OrreryEngine::Animation::GenericBinding binding;
    cache->CreateGenericBinding(core::string(id.path), id.type, PPtr<Object>(id.script), core::string(id.attribute),
                                true, binding);
    OrreryEngine::Animation::BoundCurve curve;
    // The cache is asked first. Only when it offers nothing does the search go on through the
    // owner's type tree.
    if (const Orrery::Type* valueType = cache->BindPPtrGeneric(binding, target, curve);
        valueType != nullptr && curve.bindType != 0)
    {
        bound.bindType = SpriteType() != nullptr && valueType->IsDerivedFrom(SpriteType())
                             ? BoundCurveDeprecated::kSpriteReference
                         : valueType->IsDerivedFrom(TypeOf<Material>()) ? BoundCurveDeprecated::kMaterialReference
                                                                        : int32_t(curve.bindType);
        // bindType may have been replaced above, so the cache's own type is kept here for later
        // reads and writes. It is 0 for the type tree case below, which SetObjectReferenceValue
        // takes as the sign to write memory directly.
        bound.referenceBindType = curve.bindType;
        bound.targetPtr = curve.targetPtr;
        bound.customBinding = curve.customBinding;
        bound.targetObject = curve.targetObject;
        bound.objectReference = true;
        return true;
    }
    Object* owner =
        id.type == TypeOf<GameObject>() ? static_cast<Object*>(gameObject) : gameObject->QueryComponentByType(id.type);
    if (owner == nullptr)
        return false;
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*owner, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator field = FindAttributeInTypeTreeNoArrays(tree.Root(), id.attribute);
    // An unknown offset, or one into a managed instance, cannot be added to the owner's address.
    if (field.IsNull() || field.ByteOffset() == kTypeTreeUnknownByteOffset ||
        (field.ByteOffset() & kManagedFieldOffsetBit) != 0)
        return false;
    if (field.Type() == "PPtr<Material>")
        bound.bindType = BoundCurveDeprecated::kMaterialReference;
    else if (field.Type() == "PPtr<Sprite>")
        bound.bindType = BoundCurveDeprecated::kSpriteReference;
    else
        return false;
    // A raw address inside the owner, good only while the owner lives. ValidateBoundCurves checks
    // that by instance id before each sample.
    bound.targetPtr = reinterpret_cast<uint8_t*>(owner) + field.ByteOffset();
    bound.targetObject = owner;
    bound.objectReference = true;
    return true;
}

// Writes the reference in effect; an object whose stored reference changed is told, as
// after a load, unless a custom binding applied the value itself.
void SetObjectReferenceValue(const BoundCurveDeprecated& bound, int32_t instanceID)
{
    bool changed;
    if (bound.referenceBindType != 0)
    {
        OrreryEngine::Animation::BoundCurve curve;
        curve.targetPtr = bound.targetPtr;
        curve.bindType = bound.referenceBindType;
        curve.customBinding = bound.customBinding;
        curve.targetObject = bound.targetObject;
        // A key that holds over many frames ends here, so its target is neither written nor told
        // again.
        if (OrreryEngine::Animation::GetBoundCurveInstanceIDValue(curve) == instanceID)
            return;
        changed = OrreryEngine::Animation::SetBoundCurveInstanceIDValue(curve, instanceID);
    }
    else
    {
        int32_t stored;
        // Plain memory holding an instance id. The old value is read first, so that the owner is
        // told only about a real change.
        std::memcpy(&stored, bound.targetPtr, sizeof(stored));
        changed = stored != instanceID;
        std::memcpy(bound.targetPtr, &instanceID, sizeof(instanceID));
    }
    if (changed)
        OrreryEngine::Animation::BoundCurveValueAwakeGeneric(*bound.targetObject);
}

// The object whose destruction unbinds the curve.
Object* BoundTarget(const BoundCurveDeprecated& bound)
{
    // Each kind of binding fills in its own target, and the first one that is set is taken.
    if (bound.targetRenderer != nullptr)
        return bound.targetRenderer;
    if (bound.targetObject != nullptr)
        return bound.targetObject;
    return bound.targetTransform;
}

// Writes a blended material value; false when the renderer has no material at the index.
bool SetMaterialValue(const BoundCurveDeprecated& bound, float value)
{
    if (gLegacyRendererAccess == nullptr)
        return false;
    Orrery::Component& renderer = *bound.targetRenderer;
    // The count is tested at each write, because the renderer can lose materials after the curve
    // was bound.
    if (bound.materialIndex >= gLegacyRendererAccess->materialCount(renderer))
        return false;
    Material* material = gLegacyRendererAccess->materialAt(renderer, bound.materialIndex);
    if (material == nullptr)
        return false;
    const Tintwork::FastPropertyName name(bound.propertyID);
    switch (bound.bindType)
    {
    case BoundCurveDeprecated::kMaterialScaleOffset:
        material->SetTextureScaleAndOffsetIndexed(name, bound.component, value);
        return true;
    case BoundCurveDeprecated::kMaterialColor:
        material->SetColorIndexed(name, bound.component, value);
        return true;
    case BoundCurveDeprecated::kMaterialFloat:
        material->SetFloat(name, value);
        return true;
    default:
        return false;
    }
}

// Writes a blended value other than a transform channel; false when nothing was written.
bool SetFloatValue(const BoundCurveDeprecated& bound, float value)
{
    // Fields and custom bindings go through the generic setter. The custom binding is tested
    // separately so that its bind type number does not matter; what remains are material values.
    if (bound.bindType < BoundCurveDeprecated::kMaterialFloat || bound.customBinding != nullptr)
    {
        OrreryEngine::Animation::BoundCurve curve;
        curve.targetPtr = bound.targetPtr;
        curve.bindType = uint32_t(bound.bindType);
        curve.customBinding = bound.customBinding;
        curve.targetObject = bound.targetObject;
        OrreryEngine::Animation::SetBoundCurveFloatValue(curve, value);
        return true;
    }
    return SetMaterialValue(bound, value);
}

int32_t BindTypeOf(const char* attribute)
{
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(attribute, kTransformAttributes[k]) == 0)
            return kTransformBindTypes[k];
    return BoundCurveDeprecated::kUnbound;
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    // The factor is pi / 180, so 90 degrees become about 1.5708 radians.
    return EulerToQuaternion(degrees * 0.017453292f, math::kOrderZXY);
}

// A state's rotation for a bound curve of bind type 2 or 4.
Quaternionf SampleRotation(void* curve, int32_t bindType, float time)
{
    if (bindType == BoundCurveDeprecated::kLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurveVec3*>(curve)->EvaluateClamp(time));
    return static_cast<AnimationCurveQuat*>(curve)->EvaluateClamp(time);
}

Quaternionf FirstKeyRotation(void* curve, int32_t bindType)
{
    // Needs at least one key. The rebuild ensures it by leaving curves without keys out of the
    // states' arrays.
    if (bindType == BoundCurveDeprecated::kLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurveVec3*>(curve)->GetKey(0).value);
    return static_cast<AnimationCurveQuat*>(curve)->GetKey(0).value;
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A sum that has cancelled out has no direction, and dividing by its length would give huge or
    // invalid numbers. Identity is used in that case.
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

bool IsBlendActive(const AnimationState& state)
{
    // Blend mode 0 is the normal blend. States of mode 1 are left to BlendAdditive.
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kActiveWeight &&
           state.GetBlendMode() == 0;
}

// One weight per state for one bound curve: layers from the highest take what their
// weights sum to of what is left; the result is normalised over the taking part states.
template <bool kMasked>
void CalculateWeights(AnimationState* const* states, int count, int curveIndex, float* weights, uint32_t mask)
{
    // Up to kMaxActiveStates states need no allocation; larger counts, which only the unmasked
    // path can have, use the vectors.
    float groupSum[Animation::kMaxActiveStates + 1];
    int groupOf[Animation::kMaxActiveStates + 1];
    std::vector<float> heapSums, heapScales;
    std::vector<int> heapGroups;
    float* sums = groupSum;
    int* groups = groupOf;
    if (count > Animation::kMaxActiveStates)
    {
        heapSums.assign(size_t(count), 0.0f);
        heapGroups.assign(size_t(count), 0);
        sums = heapSums.data();
        groups = heapGroups.data();
    }
    int group = 0;
    int previousLayer = count > 0 ? states[0]->GetLayer() : 0;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *states[i];
        const bool takesPart =
            kMasked ? (mask & (1u << i)) != 0
                    : IsBlendActive(state) && state.GetCurves() != nullptr && state.GetCurves()[curveIndex] != nullptr;
        // Clearing slot i on arrival is enough: the group number cannot exceed i, so a group's
        // slot is zero before its first weight is added.
        sums[i] = 0.0f;
        if (!takesPart)
        {
            weights[i] = 0.0f;
            groups[i] = -1;
            previousLayer = state.GetLayer();
            continue;
        }
        if (state.GetLayer() != previousLayer && any)
            ++group;
        any = true;
        groups[i] = group;
        sums[group] += state.GetWeight();
        weights[i] = state.GetWeight();
        previousLayer = state.GetLayer();
    }
    // sums[g] holds group g's sum for g <= group; scales reuse the same slots in place.
    float remaining = 1.0f;
    // Suppose a higher layer sums to 0.25 and the next one holds two states of weight 1. The first
    // scale is 1 and leaves 0.75. The second is 0.75 / 2 = 0.375, which gives weights of 0.25,
    // 0.375 and 0.375. A layer that sums to 1 or more leaves nothing for those after it.
    for (int g = 0; g <= group && any; ++g)
    {
        const float sum = sums[g];
        // The maximum with 1 shrinks layers that sum to more than 1 but does not enlarge lighter
        // ones.
        const float scale = remaining / std::max(sum, 1.0f);
        remaining = std::max(remaining - sum * remaining, 0.0f);
        sums[g] = scale;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        if (groups[i] >= 0)
        {
            weights[i] *= sums[groups[i]];
            total += weights[i];
        }
    // Dividing by the total makes the weights sum to 1. A lone state of weight 0.3 therefore gets
    // the full 1 and does not mix with the pose already there.
    for (int i = 0; i < count; ++i)
        weights[i] = total > kActiveWeight && groups[i] >= 0 ? weights[i] / total : 0.0f;
}
} // namespace legacy_animation_detail

void Animation::RebuildStateForEverything()
{
    using namespace legacy_animation_detail;
    CurveIDMap map;
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    std::vector<CurveID> order;
    if (root != nullptr)
    {
        // The first pass gives each distinct curve a slot number in order of discovery. Two clips
        // that move the same transform's position share one slot, which is what lets them blend.
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachCurve(*clip,
                             [&](void*, const CurveID& id, int)
                             {
                                 // The number is the map's size before the insertion, so slots run
                                 // from 0 without gaps. A curve seen before keeps its slot and is
                                 // not listed twice.
                                 if (map.emplace(id, int32_t(map.size())).second)
                                     order.push_back(id);
                             });
        ClearBoundCurves();
        m_BoundCurves.resize_initialized(map.size());
        m_CachedTransformRoots.clear();
        std::vector<Transform*> marked;
        for (const CurveID& id : order)
        {
            // An empty path means the animated root itself. A path that leads nowhere leaves its
            // slot unbound, and it is tried again only at the next rebind.
            Transform* target = id.path[0] == '\0' ? root : FindRelativeTransformWithPath(*root, id.path);
            if (target == nullptr)
                continue;
            BoundCurveDeprecated& bound = m_BoundCurves[size_t(map[id])];
            bool ok = false;
            if (id.objectReference)
                ok = BindObjectReferenceCurve(id, *target, bound);
            else if (id.type == TypeOf<Material>())
                ok = BindMaterialCurve(id, *target, bound);
            else if (id.type == TypeOf<Animator>())
                ok = false;
            else if (id.type == TypeOf<GameObject>())
                ok = target->GetGameObjectPtr() != nullptr && BindTypeTreeCurve(id, *target->GetGameObjectPtr(), bound);
            else if (id.type == TypeOf<Transform>() && BindTypeOf(id.attribute) != BoundCurveDeprecated::kUnbound)
            {
                // Transform channels store the transform itself and no field address, since Blend
                // writes them through its setters.
                bound.targetTransform = target;
                bound.bindType = BindTypeOf(id.attribute);
                bound.targetInstanceID = target->GetInstanceID();
                marked.push_back(target);
                continue;
            }
            else if (id.type == TypeOf<Transform>())
                ok = false; // its serialized fields are copies: the hierarchy holds the live values
            else
                ok = BindGenericFloatCurve(id, *target, bound);
            if (!ok)
            {
                // Back to the default slot, which Blend passes over as unbound.
                bound = BoundCurveDeprecated();
                continue;
            }
            // Binders that set no id of their own get it here. The id is what later shows whether
            // the target still exists.
            if (bound.targetInstanceID == 0)
                bound.targetInstanceID = BoundTarget(bound)->GetInstanceID();
        }
        CollectLiveTargets();
        // The topmost marked transforms: a marked one's subtree needs no notice of its own.
        for (Transform* transform : marked)
        {
            bool below = false;
            // Climbs the parents until it meets a marked one. If hips and knee are both animated,
            // only the hips become a root.
            for (Transform* parent = transform->GetParent(); parent != nullptr && !below; parent = parent->GetParent())
                below = std::find(marked.begin(), marked.end(), parent) != marked.end();
            // A transform is marked once per bound curve, so position and rotation curves would
            // otherwise list it twice.
            if (!below && std::find(m_CachedTransformRoots.begin(), m_CachedTransformRoots.end(), transform) ==
                              m_CachedTransformRoots.end())
                m_CachedTransformRoots.push_back(transform);
        }
        for (AnimationState* state : m_States)
        {
            // Each state gets one entry per slot, and an entry left null means that the state does
            // not drive that slot.
            state->AllocateCurves(int(map.size()));
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            // The second pass finds the slots of the first through the same keys and stores
            // pointers to the clips' own curves.
            ForEachCurve(*clip,
                         [&](void* curve, const CurveID& id, int keys)
                         {
                             auto found = map.find(id);
                             if (found == map.end() || keys == 0)
                                 return;
                             const BoundCurveDeprecated& bound = m_BoundCurves[size_t(found->second)];
                             // A state's choice of transforms limits only its transform channels;
                             // float and reference curves are kept regardless.
                             if (IsTransformBindType(bound.bindType) &&
                                 !state->ShouldMixTransform(*bound.targetTransform))
                                 return;
                             state->GetCurves()[found->second] = curve;
                         });
        }
    }
    // A count of 0 makes RebuildBoundStateMask compute new masks as soon as a state is active,
    // because the old ones belong to other slots.
    m_ActiveStateCount = 0;
    m_DirtyMask &= ~AnimationState::kDirtyRebind;
}

void Animation::ValidateBoundCurves()
{
    // Runs before each blend, since the slots hold raw pointers. An id that no longer leads to the
    // same object means that the target is gone, and the whole binding is then dropped and
    // rebuilt.
    for (const LiveTarget& live : m_LiveTargets)
        if (Object::IDToPointer(live.instanceID) != live.target)
        {
            ClearBoundCurves();
            m_DirtyMask |= AnimationState::kDirtyRebind;
            // The loop's own list has just been emptied, so going on is not possible.
            return;
        }
}

void Animation::CollectLiveTargets()
{
    m_LiveTargets.clear();
    for (const BoundCurveDeprecated& bound : m_BoundCurves)
        if (bound.bindType != BoundCurveDeprecated::kUnbound)
            m_LiveTargets.push_back(LiveTarget{bound.targetInstanceID, legacy_animation_detail::BoundTarget(bound)});
    // Sorting brings equal pairs together so that unique can drop them. A transform with three
    // bound curves is then checked once per sample instead of three times.
    std::sort(m_LiveTargets.begin(), m_LiveTargets.end(),
              [](const LiveTarget& a, const LiveTarget& b)
              {
                  return a.instanceID != b.instanceID ? a.instanceID < b.instanceID
                                                      : std::less<const Object*>()(a.target, b.target);
              });
    m_LiveTargets.erase(std::unique(m_LiveTargets.begin(), m_LiveTargets.end(),
                                    [](const LiveTarget& a, const LiveTarget& b)
                                    { return a.instanceID == b.instanceID && a.target == b.target; }),
                        m_LiveTargets.end());
}

bool Animation::RebuildBoundStateMask()
{
    using legacy_animation_detail::IsBlendActive;
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        if (!IsBlendActive(*m_States[i]))
            continue;
        // The masks have no bit for another state, so the caller falls back to the unmasked blend.
        if (count == kMaxActiveStates)
            return false;
        changed |= m_ActiveStates[count] != m_States[i];
        m_ActiveStates[count++] = m_States[i];
    }
    // Same states in the same order as last time: the masks still hold, and a steady frame ends
    // here.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        uint32_t mask = 0;
        // Bit i stands for m_ActiveStates[i]. If states 0 and 2 have a curve for this slot, its
        // mask is 1 + 4 = 5.
        for (int i = 0; i < count; ++i)
            if (m_ActiveStates[i]->GetCurves() != nullptr && m_ActiveStates[i]->GetCurves()[c] != nullptr)
                mask |= 1u << i;
        m_BoundCurves[c].stateMask = mask;
    }
    return true;
}

namespace legacy_animation_detail
{
// Object references do not blend: the key in effect in the heaviest taking part state holds.
template <bool kMasked>
void BlendObjectReference(const BoundCurveDeprecated& bound, size_t index, AnimationState* const* states, int count,
                          const float* weights)
{
    // Starting below 0 lets a state of weight 0 still be chosen, and a value of 0 or more
    // afterwards proves that some state took part.
    float heaviest = -1.0f;
    int32_t reference = 0;
    for (int i = 0; i < count; ++i)
    {
        if (kMasked ? (bound.stateMask & (1u << i)) == 0 : weights[i] <= kActiveWeight)
            continue;
        const void* curve = states[i]->GetCurves() != nullptr ? states[i]->GetCurves()[index] : nullptr;
        // The comparison keeps the earlier state on a tie. With weights 0.6 and 0.4 the reference
        // of the first is used whole.
        if (curve == nullptr || weights[i] <= heaviest)
            continue;
        heaviest = weights[i];
        reference = static_cast<const AnimationClip::PPtrCurve*>(curve)->InstanceIDAt(states[i]->GetWrappedTime());
    }
    if (heaviest >= 0.0f)
        SetObjectReferenceValue(bound, reference);
}
} // namespace legacy_animation_detail

// Computes one value per bound slot over the states and writes it once. The masked form walks the
// gathered active states and relies on stateMask being current; the other walks the full state
// list and tests each state for each curve.
template <bool kMasked> void Animation::Blend()
{
    using namespace legacy_animation_detail;
    AnimationState* const* states = kMasked ? m_ActiveStates : m_States.data();
    const int count = kMasked ? m_ActiveStateCount : int(m_States.size());
    const uint64_t changeMask =
        m_AnimatePhysics ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(0x40) : 0;
    float stackWeights[kMaxActiveStates];
    std::vector<float> heapWeights;
    float* weights = stackWeights;
    if (count > kMaxActiveStates)
    {
        heapWeights.assign(size_t(count), 0.0f);
        weights = heapWeights.data();
    }
    uint32_t lastMask = 0;
    bool haveWeights = false;
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        const BoundCurveDeprecated& bound = m_BoundCurves[c];
        if (bound.bindType == BoundCurveDeprecated::kUnbound || (kMasked && bound.stateMask == 0))
            continue;
        // Slots with the same mask have the same taking part states and hence the same weights, so
        // a run of them is computed once. The unmasked form has no such key and computes them per
        // slot.
        if (!kMasked || !haveWeights || bound.stateMask != lastMask)
        {
            CalculateWeights<kMasked>(states, count, int(c), weights, bound.stateMask);
            lastMask = bound.stateMask;
            haveWeights = true;
        }
        if (bound.objectReference)
        {
            BlendObjectReference<kMasked>(bound, c, states, count, weights);
            continue;
        }
        Vector3f vector(0.0f, 0.0f, 0.0f);
        // The sum starts from zero, not from identity, as identity would add a share that no state
        // asked for.
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
        float scalar = 0.0f;
        bool contributed = false;
        for (int i = 0; i < count; ++i)
        {
            if (kMasked ? (bound.stateMask & (1u << i)) == 0 : weights[i] <= kActiveWeight)
                continue;
            void* curve = states[i]->GetCurves() != nullptr ? states[i]->GetCurves()[c] : nullptr;
            if (curve == nullptr)
                continue;
            contributed = true;
            const float time = states[i]->GetWrappedTime();
            // The curve pointer carries no type, so this choice has to match what ForEachCurve
            // stored for the slot's kind.
            if (!IsTransformBindType(bound.bindType))
                scalar += static_cast<AnimationCurve*>(curve)->EvaluateClamp(time) * weights[i];
            else if (bound.bindType == BoundCurveDeprecated::kLocalPosition ||
                     bound.bindType == BoundCurveDeprecated::kLocalScale)
                vector += static_cast<AnimationCurveVec3*>(curve)->EvaluateClamp(time) * weights[i];
            else
            {
                Quaternionf q = SampleRotation(curve, bound.bindType, time);
                // q and -q are the same rotation but would cancel in a sum. The one that points
                // away from the sum so far is negated: (0, 0, 0, 1) and (0, 0, 0, -1) at 0.5 each
                // then give identity instead of zero.
                if (q.x * rotation.x + q.y * rotation.y + q.z * rotation.z + q.w * rotation.w < 0.0f)
                    q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
                rotation = Quaternionf(rotation.x + q.x * weights[i], rotation.y + q.y * weights[i],
                                       rotation.z + q.z * weights[i], rotation.w + q.w * weights[i]);
            }
        }
        // Without a contribution the target keeps its value instead of being set to zero.
        if (!contributed)
            continue;
        if (bound.bindType == BoundCurveDeprecated::kGameObjectActive)
        {
            // The object is on as soon as the blend differs clearly from 0. States with 1 and 0 at
            // equal weights give 0.5, which means active. The write itself waits for
            // ApplyPendingActiveWrites.
            m_PendingActive.push_back(PendingActive{bound.targetInstanceID, scalar > 0.001f || scalar < -0.001f});
            continue;
        }
        if (!IsTransformBindType(bound.bindType))
        {
            SetFloatValue(bound, scalar);
            continue;
        }
        Transform& target = *bound.targetTransform;
        // The setters send no notice. SampleInternal queues the changes once, when the additive
        // pass is done too.
        switch (bound.bindType)
        {
        case BoundCurveDeprecated::kLocalPosition:
            target.SetLocalPositionWithoutNotification(vector, changeMask);
            break;
        case BoundCurveDeprecated::kLocalScale:
            target.SetLocalScaleWithoutNotification(vector, changeMask);
            break;
        default:
            // A weighted sum of unit quaternions is in general shorter than 1, so it is normalised
            // before it is stored.
            target.SetLocalRotationWithoutNotification(NormalizeOrIdentity(rotation), changeMask);
            break;
        }
    }
}

void Animation::BlendOptimized()
{
    Blend<true>();
}

void Animation::BlendGeneric()
{
    Blend<false>();
}

void Animation::BlendAdditive()
{
    using namespace legacy_animation_detail;
    bool any = false;
    // Looks for an active state of blend mode 1 first, so that components without one do not walk
    // their slots again.
    for (const AnimationState* state : m_States)
        any |= state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->GetEnabled() &&
               state->GetWeight() > kActiveWeight;
    if (!any)
        return;
    const uint64_t changeMask =
        m_AnimatePhysics ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(0x40) : 0;
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        const BoundCurveDeprecated& bound = m_BoundCurves[c];
        // Additive states act on transform channels only; their float and reference curves have no
        // effect here.
        if (bound.bindType < BoundCurveDeprecated::kLocalPosition || bound.bindType > BoundCurveDeprecated::kLocalEuler)
            continue;
        Transform& target = *bound.targetTransform;
        const bool isVector = bound.bindType == BoundCurveDeprecated::kLocalPosition ||
                              bound.bindType == BoundCurveDeprecated::kLocalScale;
        // The start value is what the transform holds now, so the result of the normal blend
        // serves as the base.
        Vector3f vector =
            bound.bindType == BoundCurveDeprecated::kLocalPosition ? target.GetLocalPosition() : target.GetLocalScale();
        Quaternionf rotation = target.GetLocalRotation();
        bool touched = false;
        for (const AnimationState* state : m_States)
        {
            if (state->GetBlendMode() != 1 || state->GetClip() == nullptr || !state->GetEnabled() ||
                state->GetWeight() <= kActiveWeight || state->GetCurves() == nullptr ||
                state->GetCurves()[c] == nullptr)
                continue;
            void* curve = state->GetCurves()[c];
            // Additive weights are clamped one by one and not normalised: two states of weight 1
            // both add their full offset.
            const float weight = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
            touched = true;
            if (isVector)
            {
                AnimationCurveVec3& vectors = *static_cast<AnimationCurveVec3*>(curve);
                // Only the distance from the first key is added. With a first key of x = 1, a
                // current x = 3 and a weight of 0.5, x grows by 1. Scale is treated the same way,
                // as a sum and not a product.
                vector += (vectors.EvaluateClamp(state->GetWrappedTime()) - vectors.GetKey(0).value) * weight;
                continue;
            }
            const Quaternionf value = SampleRotation(curve, bound.bindType, state->GetWrappedTime());
            const Quaternionf reference = FirstKeyRotation(curve, bound.bindType);
            // For unit quaternions the conjugate is the inverse, so this is the turn that leads
            // from the first key to the current value.
            Quaternionf delta = Conjugate(reference) * value;
            // A negative w describes the same turn the long way round; the flip makes the fade
            // below take the short way.
            if (delta.w < 0.0f)
                delta = Quaternionf(-delta.x, -delta.y, -delta.z, -delta.w);
            // Fades between identity and the full turn: weight 0 gives (0, 0, 0, 1) and weight 1
            // gives delta itself. In between the length drops below 1, hence the normalising.
            delta = NormalizeOrIdentity(
                Quaternionf(weight * delta.x, weight * delta.y, weight * delta.z, weight * (delta.w - 1.0f) + 1.0f));
            // Multiplied on the right, so the turn acts in the transform's own axes, and several
            // additive states apply in list order.
            rotation = rotation * delta;
        }
        if (!touched)
            continue;
        if (bound.bindType == BoundCurveDeprecated::kLocalPosition)
            target.SetLocalPositionWithoutNotification(vector, changeMask);
        else if (bound.bindType == BoundCurveDeprecated::kLocalScale)
            target.SetLocalScaleWithoutNotification(vector, changeMask);
        else
            target.SetLocalRotationWithoutNotification(NormalizeOrIdentity(rotation), changeMask);
    }
}

bool ParseMaterialCurveAttribute(const char* attribute, MaterialCurveTarget& target)
{
    // Reset first, so that nothing from an earlier parse remains; on failure the contents may be
    // partly filled and are not to be used.
    target = MaterialCurveTarget();
    const char* property = attribute;
    if (attribute[0] == '[')
    {
        // In "[2]._Color.r" the material index is 2, and the property begins after the first dot.
        // A bracket without a following dot is rejected.
        target.materialIndex = StringToInt(attribute + 1);
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        property = dot + 1;
    }
    const char* dot = std::strchr(property, '.');
    // A name without a selector, such as "_Cutoff", is a plain float property.
    if (dot == nullptr)
    {
        target.bindType = BoundCurveDeprecated::kMaterialFloat;
        target.propertyName = property;
        return true;
    }
    const size_t length = std::strlen(attribute);
    const char last = length > 0 ? attribute[length - 1] : '\0';
    const char selector = dot[1];
    switch (selector)
    {
    case 'r':
        // This selector counts only as the last character: "_Color.r" is accepted, while a longer
        // word that begins with r is refused.
        if (dot + 1 != attribute + length - 1)
            return false;
        target.bindType = BoundCurveDeprecated::kMaterialColor;
        target.component = 0;
        break;
    case 'g':
    case 'b':
    case 'a':
        target.bindType = BoundCurveDeprecated::kMaterialColor;
        target.component = selector == 'g' ? 1 : selector == 'b' ? 2 : 3;
        break;
    case 'x':
    case 'y':
    case 'z':
    case 'w':
        target.bindType = BoundCurveDeprecated::kMaterialColor;
        // x, y and z are consecutive characters and give 0, 1 and 2; w comes before x in the
        // alphabet and needs its own case. Vectors share the colour bind type.
        target.component = selector == 'w' ? 3 : selector - 'x';
        break;
    case 's':
        // Scale and offset share four components: scale x and y are 0 and 1, offset x and y are 2
        // and 3. "_MainTex.scale.y" gives 1 and "_MainTex.offset.x" gives 2, with the axis read
        // from the last character.
        target.bindType = BoundCurveDeprecated::kMaterialScaleOffset;
        target.component = last == 'x' ? 0 : 1;
        break;
    case 'o':
        target.bindType = BoundCurveDeprecated::kMaterialScaleOffset;
        target.component = last == 'x' ? 2 : 3;
        break;
    default:
        return false;
    }
    // Takes the text between the optional index prefix and the dot, so "[2]._Color.r" yields
    // "_Color".
    target.propertyName.assign(property, size_t(dot - property));
    return true;
}

void Animation::SendTransformChangedToCachedTransform()
{
    // The blends wrote without notice, so the changes are queued here once per topmost transform
    // instead of once per write.
    for (Transform* transform : m_CachedTransformRoots)
        transform->QueueChanges();
}

// ---------------------------------------------------------------------------------------
// The manager

void AnimationManager::InitializeClass()
{
    if (legacy_animation_detail::s_Manager != nullptr)
        return;
    legacy_animation_detail::s_Manager = new AnimationManager();
    SetIAnimationStateNetworkProvider(&legacy_animation_detail::s_NetworkProvider);
    // The two hooks feed separate lists, so a component advances in the frame loop or in the fixed
    // loop, not in both.
    gPlayerLoopCallbacks.PreLateUpdate.LegacyAnimationUpdate = &legacy_animation_detail::LegacyAnimationUpdate;
    gPlayerLoopCallbacks.FixedUpdate.LegacyFixedAnimationUpdate = &legacy_animation_detail::LegacyFixedAnimationUpdate;
}

void AnimationManager::CleanupClass()
{
    // The hooks go first. They reach the manager through Get, which would create a new one if it
    // were called after the delete.
    gPlayerLoopCallbacks.PreLateUpdate.LegacyAnimationUpdate = nullptr;
    gPlayerLoopCallbacks.FixedUpdate.LegacyFixedAnimationUpdate = nullptr;
    SetIAnimationStateNetworkProvider(nullptr);
    delete legacy_animation_detail::s_Manager;
    legacy_animation_detail::s_Manager = nullptr;
}

AnimationManager& AnimationManager::Get()
{
    // Created on demand, so components can register themselves before the class set-up has run.
    if (legacy_animation_detail::s_Manager == nullptr)
        legacy_animation_detail::s_Manager = new AnimationManager();
    return *legacy_animation_detail::s_Manager;
}

void AnimationManager::Add(Animation& animation, List list)
{
    // m_ManagerList holds the index of the component's list, or -1 for none. A component already
    // in the right list keeps its place.
    if (animation.m_ManagerList == int(list))
        return;
    // Leaving the old list first keeps a component in at most one list, so it is not advanced by
    // both loops.
    Remove(animation);
    m_Lists[list].push_back(&animation);
    animation.m_ManagerList = int(list);
}

void AnimationManager::Remove(Animation& animation)
{
    if (animation.m_ManagerList < 0)
        return;
    std::vector<Animation*>& list = m_Lists[animation.m_ManagerList];
    list.erase(std::remove(list.begin(), list.end(), &animation), list.end());
    // Has to follow the erase, which uses the old index; the -1 also turns a second Remove into a
    // no-op.
    animation.m_ManagerList = -1;
}

void AnimationManager::UpdateList(List list)
{
    if (!IsWorldPlaying())
        return;
    // The clock is read once, so the components of a list advance to the same moment.
    const double now = legacy_animation_detail::CurrentTime();
    // Indices: an update that changes the list shifts no entry it has not reached.
    std::vector<Animation*>& animations = m_Lists[list];
    for (size_t i = 0; i < animations.size(); ++i)
        animations[i]->UpdateAnimation(now);
}

void AnimationManager::Update()
{
    UpdateList(kFrameList);
}

void AnimationManager::FixedUpdate()
{
    UpdateList(kFixedList);
}

IMPLEMENT_REGISTER_CLASS(Animation)
IMPLEMENT_OBJECT_SERIALIZE(Animation)
