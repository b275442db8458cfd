#pragma once
// The animation clip asset: its curves by kind, its events and playback
// settings, and the muscle clip through which the animator samples it, a blob
// in the clip's own chained allocator.
//
//   AnimationClip* clip = ...;                                   // loaded, then awake
//   std::pair<float, float> range = clip->GetRange();           // (0, 1) for an empty clip
//   if (const marionet::animation::ClipMuscleConstant* muscle = clip->GetRuntimeAsset()) ...
//   clip->AddSelfToDependencies(controller->GetDependencies()); // its messages reach the controller
//
// Read on the loading thread, awakened, renamed and cleaned up on the main
// thread; the muscle-clip queries are read-only and safe from animation jobs.
#include "Runtime/Animation/AnimationClipBindingConstant.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>
#include <utility>

class AnimationState;
namespace marionet
{
namespace animation
{
struct ClipMuscleConstant;
}
} // namespace marionet
namespace Orrery
{
class Type;
}

class AnimationClip : public Motion
{
    DECLARE_RUNTIME_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef List<ListNode<AnimationState>> AnimationStateList;
    // Told of a loaded clip (clip set) and of a destroyed one (clip null).
    typedef void DidModifyClipCallback(AnimationClip* clip, AnimationStateList& states);

    struct QuaternionCurve
    {
        AnimationCurveQuat curve;
        core::string path;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "QuaternionCurve"; }
    };
    struct Vector3Curve
    {
        AnimationCurveVec3 curve;
        core::string path;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "Vector3Curve"; }
    };
    struct FloatCurve
    {
        AnimationCurve curve;
        core::string attribute;
        core::string path;
        const Orrery::Type* classID = nullptr;
        PPtr<MonoScript> script;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "FloatCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct PPtrKeyframe
    {
        float time = 0.0f;
        PPtr<Object> value;
        static const char* GetTypeString() { return "PPtrKeyframe"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(value, "value");
        }
    };
    struct PPtrCurve
    {
        dynamic_array<PPtrKeyframe> curve{kMemAnimation};
        core::string attribute;
        core::string path;
        const Orrery::Type* classID = nullptr;
        PPtr<MonoScript> script;
        uint32_t hash = 0; // the legacy binding's curve id hash, 0 until computed
        static const char* GetTypeString() { return "PPtrCurve"; }
        // The key in effect at `time`: the last at or before it, the first before them all.
        int32_t InstanceIDAt(float time) const;
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    static void InitializeClass();
    static void CleanupClass() {}
    static void SetDidModifyClipCallback(DidModifyClipCallback* callback);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override {}
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    virtual dynamic_array<PPtr<AnimationClip>> GetAnimationClips();

    // (start, stop) in seconds, computed once and kept until the next load.
    std::pair<float, float> GetRange();
    // A stored muscle clip that fails its check after reading is not valid.
    bool IsMarionetDataValid() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0 && m_MuscleClipValid; }
    const marionet::animation::ClipMuscleConstant* GetRuntimeAsset() const
    {
        return IsMarionetDataValid() ? m_MuscleClip : nullptr;
    }
    marionet::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    // Takes a blob built in the clip's allocator, with its byte size.
    void SetMuscleClip(marionet::animation::ClipMuscleConstant* muscleClip, uint32_t size)
    {
        m_MuscleClip = muscleClip;
        m_MuscleClipSize = size;
        m_MuscleClipValid = true;
    }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    dynamic_array<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    dynamic_array<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
    dynamic_array<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    dynamic_array<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    dynamic_array<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    dynamic_array<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }
    dynamic_array<AnimationEvent>& GetEvents() { return m_Events; }
    OrreryEngine::Animation::AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    AnimationStateList& GetAnimationStates() { return m_AnimationStates; }

private:
    marionet::memory::ChainedAllocator m_ClipAllocator;
    AnimationStateList m_AnimationStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};
    bool m_Legacy = false;
    marionet::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    bool m_MuscleClipValid = true;
    OrreryEngine::Animation::AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
};

// The curve records, for every transfer kind. Rotation and vector curves are a
// keyed curve and a path.
template <class PathCurve> struct PathCurveSerializeTraits : SerializeTraitsBase<PathCurve>
{
    static const char* GetTypeString() { return PathCurve::GetTypeString(); }
    template <class TransferFunction> static void Transfer(PathCurve& curve, TransferFunction& transfer)
    {
        transfer.Transfer(curve.curve, "curve");
        transfer.Transfer(curve.path, "path");
    }
};
template <>
struct SerializeTraits<AnimationClip::QuaternionCurve> : PathCurveSerializeTraits<AnimationClip::QuaternionCurve>
{
};
template <> struct SerializeTraits<AnimationClip::Vector3Curve> : PathCurveSerializeTraits<AnimationClip::Vector3Curve>
{
};

template <class TransferFunction> void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

template <class TransferFunction> void AnimationClip::PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}
