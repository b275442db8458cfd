/*
 * Reads and writes an animation clip, tells its users of changes and deletion, and answers
 * questions about its length, speed and kind. Loading runs Transfer first, which fills the curves
 * and the muscle clip, then AwakeFromLoad, which marks the cached range as unset so that GetRange
 * computes it afresh. The speed, duration and loop queries read the muscle clip and give zero or
 * false without one. MainThreadCleanup drops the muscle clip before it announces the deletion, and
 * the destructor then releases the clip's allocator.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationCurveCompression.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/animation/ClipMuscleTransfer.h"
#include "Runtime/marionet/animation/MuscleClipTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
AnimationClip::DidModifyClipCallback* gDidModifyClipCallback = nullptr;

constexpr uint32_t kDontWriteCompressedCurves = 0x2000000;
constexpr TransferMetaFlags kHideInEditor = TransferMetaFlags(0x10);
// An unset range is (infinity, -infinity), so the first min and max against it yield the other
// operand: widened by (0.5, 2) it becomes (0.5, 2).
constexpr float kClipRangeUnset = std::numeric_limits<float>::infinity();

// Former attribute names of the root-motion curves.
const char* const kClipRootMotionRenames[][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};

// The animator's class comes with its own module; its type is registered already.
const Orrery::Type* AnimatorType()
{
    return GetRuntimeTypeStorage(kRuntimeTypeDecl_Animator);
}

void WidenClipRange(std::pair<float, float>& range, std::pair<float, float> other)
{
    range.first = std::min(range.first, other.first);
    range.second = std::max(range.second, other.second);
}
} // namespace

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(4096, label)
{
}

AnimationClip::~AnimationClip()
{
    // The blob lives in the allocator's memory, so it is not deleted by itself: the pointer is
    // dropped, then Reset releases the storage.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.Clear();
}

// Lets data stored under the first field name be read into the second, so a clip saved with
// m_UseCompression still fills m_Compressed.
void AnimationClip::InitializeClass()
{
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::SetDidModifyClipCallback(DidModifyClipCallback* callback)
{
    gDidModifyClipCallback = callback;
}

// One routine serves reading, writing, type tree generation and reference remapping, so the order
// of the calls here is the stored layout. A reordered or added field needs a new version number
// and handling for the old one.
template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kHideInEditor);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kHideInEditor);
    transfer.Align();

    constexpr bool kTypeTree = std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;
    constexpr bool kRemap = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
    const bool leaveOutCompressed = m_Compressed && (transfer.GetFlags() & kDontWriteCompressedCurves) != 0;
    // Remapping is concerned with object references, which rotation and vector curves do not hold,
    // so it passes them by.
    if constexpr (!kRemap)
    {
        if (m_Compressed || kTypeTree)
        {
            // The plain curves are not stored: an empty array stands in their place.
            dynamic_array<QuaternionCurve> unused(kMemTempAlloc);
            transfer.Transfer(unused, "m_RotationCurves", kTransferReferenceOrStringArray);
        }
        else
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kTransferReferenceOrStringArray);
        if (!leaveOutCompressed)
        {
            dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
            // Compression runs just for writing; a read starts with an empty array, and an
            // uncompressed clip stores an empty one.
            if (m_Compressed && transfer.IsWriting() && !kTypeTree)
                CompressCurves(*this, compressed);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kTransferReferenceOrStringArray);
            bool found = true;
            // This kind of read can miss the field. Without the check, DecompressCurves would
            // clear the rotation curves and put an empty set in their place.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                found = transfer.DidReadLastTransfer();
            if (m_Compressed && transfer.IsReading() && found)
                DecompressCurves(*this, compressed);
        }
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kTransferReferenceOrStringArray);
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kTransferReferenceOrStringArray);
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kTransferReferenceOrStringArray);
    }
    // Both kinds carry a script reference, and the object curves have references in their keys as
    // well, so remapping must reach them.
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kTransferReferenceOrStringArray);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kTransferReferenceOrStringArray);
    if constexpr (!kRemap)
    {
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Older clips named the root-motion curves of generic clips otherwise.
        if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
            for (FloatCurve& curve : m_FloatCurves)
            {
                if (curve.classID != AnimatorType())
                    continue;
                for (const auto& rename : kClipRootMotionRenames)
                    if (curve.attribute == rename[0])
                    {
                        curve.attribute = rename[1];
                        break;
                    }
            }
        // Before the legacy flag, the animation type said so (1 legacy).
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Starts at 1, so the clip becomes legacy if the read finds no such field.
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    if constexpr (!kRemap)
    {
        // Transfers that accept user data get the clip's allocator before the blob is read, so
        // that the blob ends up in memory the clip owns.
        if constexpr (requires { transfer.SetUserData(nullptr); })
            transfer.SetUserData(static_cast<marionet::memory::Allocator*>(&m_ClipAllocator));
        TransferBlobSerialize(m_MuscleClip, "m_MuscleClip", m_MuscleClipSize, "m_MuscleClipSize", transfer);
        if (transfer.IsReading() && m_MuscleClip != nullptr)
        {
            // The samplers trust the stored counts and indices: a damaged blob is not handed out.
            m_MuscleClipValid = marionet::animation::IsClipMuscleConstantValid(*m_MuscleClip);
            if (!m_MuscleClipValid)
                ErrorStringObject(Format("The muscle clip of '%s' is damaged and is not used", GetName()).c_str(),
                                  GetInstanceID());
        }
    }
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kTransferReferenceOrStringArray);
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyObjectUsers(kDidModifyMotion);
    m_CachedRange = {kClipRangeUnset, -kClipRangeUnset};
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(this, m_AnimationStates);
}

void AnimationClip::SetName(const char* name)
{
    // Copied before the base call, which may replace the text GetName returned; the comparison
    // afterwards keeps an unchanged name from sending a message.
    const core::string previous(GetName());
    Super::SetName(name);
    if (previous != GetName())
        NotifyObjectUsers(kDidModifyMotion);
}

void AnimationClip::MainThreadCleanup()
{
    // A null clip tells the callback of a deletion. This must come before the clear below, while
    // the list still holds the states.
    if (gDidModifyClipCallback != nullptr)
        gDidModifyClipCallback(nullptr, m_AnimationStates);
    m_AnimationStates.clear();
    // Users told of the deletion rebuild without this clip's constant (freed with the clip).
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    NotifyObjectUsers(kDidDeleteMotion);
    Super::MainThreadCleanup();
}

int32_t AnimationClip::PPtrCurve::InstanceIDAt(float time) const
{
    if (curve.empty())
        return 0;
    // Keys are in time order: the first key after `time` ends the one in effect.
    const PPtrKeyframe* after = std::upper_bound(curve.begin(), curve.end(), time,
                                                 [](float at, const PPtrKeyframe& key) { return at < key.time; });
    // With keys at 0, 1 and 2, time 1 finds the key at 2 and steps back to 1; time -1 finds the
    // first key, which has nothing before it and is used itself.
    return (after == curve.begin() ? after : after - 1)->value.GetInstanceID();
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange.first != kClipRangeUnset || m_CachedRange.second != -kClipRangeUnset)
        return m_CachedRange;
    std::pair<float, float> range(kClipRangeUnset, -kClipRangeUnset);
    // For a clip that is not legacy the muscle clip gives the starting range; the curves and
    // events below can widen it but not shrink it.
    if (!IsLegacy() && m_MuscleClip != nullptr)
        range = {m_MuscleClip->m_StartTime, m_MuscleClip->m_StopTime};
    for (const QuaternionCurve& curve : m_RotationCurves)
        WidenClipRange(range, curve.curve.GetRange());
    for (const Vector3Curve& curve : m_EulerCurves)
        WidenClipRange(range, curve.curve.GetRange());
    for (const Vector3Curve& curve : m_PositionCurves)
        WidenClipRange(range, curve.curve.GetRange());
    for (const Vector3Curve& curve : m_ScaleCurves)
        WidenClipRange(range, curve.curve.GetRange());
    for (const FloatCurve& curve : m_FloatCurves)
        WidenClipRange(range, curve.curve.GetRange());
    // The last key holds for one more sample: at 60 samples a second, a final key at 2 ends at
    // about 2.017.
    for (const PPtrCurve& curve : m_PPtrCurves)
        if (!curve.curve.empty())
            WidenClipRange(range, {curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate});
    // Just the first and last events are looked at, so the list must be in time order. An infinite
    // or NaN time would spoil the range and is passed over.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            range.first = std::min(range.first, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            range.second = std::max(range.second, m_Events.back().time);
    }
    // Nothing contributed a time, so the clip counts as one second long.
    if (range.first == kClipRangeUnset && range.second == -kClipRangeUnset)
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const float* lanes = m_MuscleClip->m_AverageSpeed.Data();
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}

// Raises the linear speed with turning, by the factor 1 plus the square of half the angular speed:
// speed 2 with angular speed 1 gives 2 * 1.25 = 2.5.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const double magnitude =
        std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double half = 0.5 * double(GetAverageAngularSpeed());
    return float(magnitude * (1.0 + half * half));
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// Asks the muscle clip when there is one. Otherwise one float curve on the animator is enough, if
// the checksum of its attribute name finds a muscle index above 13; lower indices and curves of
// other classes do not count.
bool AnimationClip::IsHumanMotion()
{
    if (m_MuscleClip != nullptr)
        return marionet::animation::HasHumanCurves(*m_MuscleClip);
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != AnimatorType())
            continue;
        const uint32_t id = CRCDone(CRCFeed(CRCBegin(), curve.attribute.c_str(), curve.attribute.size()));
        if (marionet::animation::FindMuscleIndex(id) > 13)
            return true;
    }
    return false;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::GetAnimationClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

IMPLEMENT_REGISTER_CLASS(AnimationClip)
IMPLEMENT_REGISTER_CLASS(Motion)
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
