#pragma once
// The legacy animation component: a list of legacy clips, one AnimationState
// per clip, played, cross-faded and queued by layer, and advanced every frame
// (or fixed step) by the AnimationManager.
//
//   animation->Play(Animation::kStopAll);                        // the default clip
//   animation->CrossFade(*animation->GetState(swing), 0.3f, Animation::kStopSameLayer, true);
//   animation->QueueCrossFade(*idle, 0.2f, 0, Animation::kStopSameLayer);   // after the others end
//
// Main thread only.
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Interfaces/LegacyRendererAccess.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class GameObject;
class IAnimationBinding;
class Material;
class Transform;
namespace Orrery
{
class Component;
}

// One distinct curve of the component's clips, bound to its target.
struct BoundCurveDeprecated
{
    enum BindType : int32_t
    {
        kUnbound = 0,
        kLocalPosition = 1,
        kLocalRotation = 2,
        kLocalScale = 3,
        kLocalEuler = 4,
        kGameObjectActive = 7,   // written after the blend: a switch may deactivate this component
        kMaterialReference = 12, // an object-reference curve writing a material (a renderer's slot)
        kSpriteReference = 13,   // an object-reference curve writing a sprite
        kMaterialFloat = 14,
        kMaterialColor = 15,      // one component of a colour or vector
        kMaterialScaleOffset = 16 // one component of a texture's scale (0, 1) and offset (2, 3)
    };
    Transform* targetTransform = nullptr; // the animated transform, or the renderer's
    int32_t bindType = kUnbound;
    int32_t targetInstanceID = 0;
    uint32_t stateMask = 0;       // bit i: active state i has a curve for it
    bool objectReference = false; // keys of objects, written stepped (bind types 9, 12, 13, 20 to 28)
    // Material curves: the renderer, which of its materials, the property and component.
    Orrery::Component* targetRenderer = nullptr;
    int32_t materialIndex = 0;
    int32_t propertyID = -1; // a full fast property id: built-in ids use the top bits
    int32_t component = 0;
    // Object-reference curves: how the generic binding cache writes the reference (a
    // custom binding's type or 9 for a script field), or 0 for an engine field that
    // the target pointer addresses.
    uint32_t referenceBindType = 0;
    // Other targets (bind types 5 to 11 and 20 to 28): what the generic binding cache
    // bound; the game object for bind type 7.
    void* targetPtr = nullptr;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

// How a material curve's attribute names its target: "[index]" first picks a
// material (else 0); "name" is a float, "name.r" to "name.a" and "name.x" to
// "name.w" a component, "name.s..x"/"y" and "name.o..x"/"y" a texture's scale and
// offset component. False for an attribute of no such form ("name.rgb", "[1]name").
struct MaterialCurveTarget
{
    int32_t materialIndex = 0;
    int32_t bindType = BoundCurveDeprecated::kUnbound;
    int32_t component = 0;
    core::string propertyName;
};
bool ParseMaterialCurveAttribute(const char* attribute, MaterialCurveTarget& target);

// The curve's identity: the hash of its path and attribute, a result below 2 raised to 2.
uint32_t CalculateCurveIDHash(const char* path, const char* attribute);

class Animation : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kQueue = 1,
        kStopAll = 4
    };
    enum CullingType : int32_t
    {
        kCullAlwaysAnimate = 0,
        kCullBasedOnRenderers = 1
    };
    struct QueuedAnimation
    {
        PlayMode m_PlayMode = kStopSameLayer;
        int32_t m_QueueMode = 0;
        float m_FadeLength = 0.0f;
        AnimationState* m_State = nullptr;
    };

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // The clips.
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void AddClip(AnimationClip* clip);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool physics);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type) { m_CullingType = type; }
    bool IsVisible() const { return m_Visible; }
    // Culling by renderers: the first renderer of every game object below the
    // component, watched through its visibility events.
    void RecomputeContainedRenderers();
    void ClearContainedRenderers();
    void CheckRendererVisibleState();
    size_t GetContainedRendererCount() const { return m_ContainedRenderers.size(); }
    static void AnimationVisibilityCallback(void* userData, void* sender, int eventCode);

    // The clip itself when it is legacy, else null (warned for a clip).
    AnimationClip* GetClipLegacyWarning(AnimationClip* clip) const;

    // Playing.
    bool Play(PlayMode mode);
    void Play(AnimationState& state, PlayMode mode);
    void CrossFade(AnimationState& state, float fadeLength, PlayMode mode, bool clearQueuedAnimations);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, PlayMode mode);
    void Stop();
    bool IsPlaying() const;

    // States.
    void BuildAnimationStates();
    void ReleaseAnimationStates();
    AnimationState* GetState(AnimationClip* clip);
    AnimationState* CloneAnimation(AnimationState* state);
    int GetAnimationStateCount() const { return int(m_States.size()); }
    AnimationState* GetAnimationStateAtIndex(int index) const { return m_States[size_t(index)]; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queued; }
    std::vector<int32_t>& GetSyncedLayers() { return m_SyncedLayers; }

    // One update at the given global time.
    void UpdateAnimation(double time);
    void SyncLayerTime(int layer);
    void UpdateQueuedAnimations(bool& needsSampling);
    // Sorts and blends the current states into their targets.
    void SampleInternal();
    const dynamic_array<BoundCurveDeprecated>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetCachedTransformRoots() const { return m_CachedTransformRoots; }
    // Binds every clip's curves and gives each state its curve per bound curve.
    void RebuildStateForEverything();
    void ValidateBoundCurves();
    // False when more states are active than the optimised blend holds.
    bool RebuildBoundStateMask();
    void BlendOptimized();
    void BlendGeneric();
    void BlendAdditive();
    void SendTransformChangedToCachedTransform();
    static constexpr int kMaxActiveStates = 32;

private:
    void GetQueueTimes(int layer, float& allLayers, float& thisLayer) const;
    void LogNotAttached(const AnimationState& state) const;

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    dynamic_array<int32_t> m_ContainedRenderers{kMemDynamicArray}; // instance ids
    void RecomputeContainedRenderersRecurse(Transform& transform);
    void SetVisibleInternal(bool visible);
    int32_t m_CullingType = kCullAlwaysAnimate;
    std::vector<AnimationState*> m_States;
    uint32_t m_DirtyMask = 0;
    std::vector<int32_t> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemDynamicArray};
    std::vector<QueuedAnimation> m_Queued;
    std::vector<AnimationState*> m_Stopped; // the states an update stopped
    dynamic_array<BoundCurveDeprecated> m_BoundCurves{kMemAnimation};
    // The distinct live targets of the bound curves, checked once each per frame.
    struct LiveTarget
    {
        int32_t instanceID;
        const Object* target;
    };
    dynamic_array<LiveTarget> m_LiveTargets{kMemAnimation};
    void ClearBoundCurves();
    void CollectLiveTargets();
    std::vector<Transform*> m_CachedTransformRoots;
    struct PendingActive
    {
        int32_t gameObject; // instance id
        bool active;
    };
    dynamic_array<PendingActive> m_PendingActive{kMemAnimation};
    void ApplyPendingActiveWrites();
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
    template <bool kMasked> void Blend();
    int m_ManagerList = -1; // index of the manager list it is in, -1 none
    friend class AnimationManager;
};

// Keeps every playing legacy component in one of two lists and updates them in
// the legacy update steps of the frame and of the fixed step.
class AnimationManager
{
public:
    enum List
    {
        kFrameList = 0,
        kFixedList = 1
    };
    static void InitializeClass();
    static void CleanupClass();
    static AnimationManager& Get();

    void Add(Animation& animation, List list);
    void Remove(Animation& animation);
    const std::vector<Animation*>& GetList(List list) const { return m_Lists[list]; }
    // Nothing unless the world plays this frame.
    void Update();
    void FixedUpdate();

private:
    void UpdateList(List list);
    std::vector<Animation*> m_Lists[2];
};
