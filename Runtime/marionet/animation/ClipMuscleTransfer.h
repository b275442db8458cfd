/*
 * Moves a ClipMuscleConstant and what it holds through a transfer object, field by field, for
 * reading and writing alike. The clip's traits hand m_DeltaPose to the HumanPose traits, which
 * pass goals and hand poses on to theirs. The order of the Transfer calls is the stored order and
 * the strings are the stored field names, so changing either changes the format. Data of older
 * versions is patched in place once the fields concerned have been read, in branches compiled only
 * for SafeBinaryRead.
 */
#pragma once
// The serialized form of a muscle clip blob and of the human and hand poses it
// holds, with the conversions of older stored versions (tolerant reads only):
//
//   transfer.SetUserData(&clipAllocator);   // a marionet::memory::Allocator*
//   TransferBlobSerialize(m_MuscleClip, "m_MuscleClip", m_MuscleClipSize, "m_MuscleClipSize", transfer);
//
// Include in the .cpp that instantiates the owner's transfer.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/ValueArrayTransfer.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/ClipTransfer.h"
#include "Runtime/marionet/math/SimdSerialize.h"

#include <type_traits>

namespace marionet
{
namespace clip_muscle_transfer_detail
{
// True for SafeBinaryRead alone. It is tested with if constexpr, so the version checks and
// conversions are not instantiated for other transfer types.
template <class TransferFunction> constexpr bool kIsTolerantRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

// Version 1 poses held fewer translation degrees of freedom, in other slots.
inline void ConvertTDoFArrayOfVersion1(math::float3 (&tdof)[human::kLastTDoF], size_t keptCount)
{
    // Slots 0 to 20 are the ones cleared or moved here, so an array that arrived with 21 or more
    // entries stays as it is.
    if (keptCount > 20)
        return;
    // Clears what the stored array did not fill before the moves below read slots 4 to 7. With
    // keptCount 6, slots 6 to 20 become zero, so slots 17 and 13 then receive zero as well.
    for (size_t i = keptCount; i <= 20 && i < size_t(human::kLastTDoF); ++i)
        tdof[i] = math::float3(0.0f, 0.0f, 0.0f);
    tdof[17] = tdof[7];
    tdof[13] = tdof[6];
    // Slot 5 must reach slot 9 before the next line overwrites it; in the other order both would
    // hold the old slot 4.
    tdof[9] = tdof[5];
    tdof[5] = tdof[4];
}

// Version 2 index arrays had three slots fewer above slot 47.
inline void ConvertIndexArrayOfVersion2(int32_t (&indices)[animation::kMuscleClipSlotCount])
{
    // Runs downwards because source and destination overlap: going up, slot 48 would overwrite 51
    // before 51 had moved to 54. The first step copies 196 to 199, the last of the 200 slots. A
    // second run would shift the entries again, so call it once per read.
    for (int32_t i = 196; i >= 48; --i)
        indices[i + 3] = indices[i];
}
} // namespace clip_muscle_transfer_detail
} // namespace marionet

// Reached once for each entry of a pose's m_GoalArray, so a field added here changes the stored
// size of a pose kLastGoal times.
template <> struct SerializeTraits<marionet::human::HumanGoal> : SerializeTraitsBase<marionet::human::HumanGoal>
{
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction> static void Transfer(marionet::human::HumanGoal& goal, TransferFunction& transfer)
    {
        transfer.Transfer(goal.m_X, "m_X");
        transfer.Transfer(goal.m_WeightT, "m_WeightT");
        transfer.Transfer(goal.m_WeightR, "m_WeightR");
        transfer.Transfer(goal.m_HintT, "m_HintT");
        transfer.Transfer(goal.m_HintWeightT, "m_HintWeightT");
    }
};

template <> struct SerializeTraits<marionet::hand::HandPose> : SerializeTraitsBase<marionet::hand::HandPose>
{
    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction> static void Transfer(marionet::hand::HandPose& pose, TransferFunction& transfer)
    {
        transfer.Transfer(pose.m_GrabX, "m_GrabX");
        // The wrapper gives the plain C array a fixed length, kHandDoFCount, that the transfer can
        // work with.
        StaticArrayTransfer<float, marionet::hand::kHandDoFCount> dof(pose.m_DoFArray);
        transfer.Transfer(dof, "m_DoFArray");
        transfer.Transfer(pose.m_Override, "m_Override");
        transfer.Transfer(pose.m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(pose.m_InOut, "m_InOut");
        transfer.Transfer(pose.m_Grab, "m_Grab");
    }
};

template <> struct SerializeTraits<marionet::human::HumanPose> : SerializeTraitsBase<marionet::human::HumanPose>
{
    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction> static void Transfer(marionet::human::HumanPose& pose, TransferFunction& transfer)
    {
        using namespace marionet::human;
        // Version 2 stands for the current slot layout of m_TDoFArray; lower versions are
        // converted at the end.
        transfer.SetVersion(2);
        transfer.Transfer(pose.m_RootX, "m_RootX");
        transfer.Transfer(pose.m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(pose.m_LookAtWeight, "m_LookAtWeight");
        StaticArrayTransfer<HumanGoal, kLastGoal> goals(pose.m_GoalArray);
        transfer.Transfer(goals, "m_GoalArray");
        transfer.Transfer(pose.m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(pose.m_RightHandPose, "m_RightHandPose");
        StaticArrayTransfer<float, kLastMuscle> dof(pose.m_DoFArray);
        transfer.Transfer(dof, "m_DoFArray");
        StaticArrayTransfer<math::float3, kLastTDoF> tdof(pose.m_TDoFArray);
        transfer.Transfer(tdof, "m_TDoFArray");
        if constexpr (marionet::clip_muscle_transfer_detail::kIsTolerantRead<TransferFunction>)
        {
            // Must stay directly behind the m_TDoFArray transfer, since DidReadLastTransfer refers
            // to the latest one. If the field was not read, no slots are moved. The size passed on
            // tells the conversion how many leading slots to keep.
            if (transfer.DidReadLastTransfer() && transfer.IsVersionSmallerOrEqual(1))
                marionet::clip_muscle_transfer_detail::ConvertTDoFArrayOfVersion1(pose.m_TDoFArray, tdof.size());
        }
    }
};

template <>
struct SerializeTraits<marionet::animation::ValueDelta> : SerializeTraitsBase<marionet::animation::ValueDelta>
{
    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction>
    static void Transfer(marionet::animation::ValueDelta& delta, TransferFunction& transfer)
    {
        transfer.Transfer(delta.m_Start, "m_Start");
        transfer.Transfer(delta.m_Stop, "m_Stop");
    }
};

template <>
struct SerializeTraits<marionet::animation::ClipMuscleConstant>
    : SerializeTraitsBase<marionet::animation::ClipMuscleConstant>
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    static void Transfer(marionet::animation::ClipMuscleConstant& clip, TransferFunction& transfer)
    {
        using namespace marionet::animation;
        // Two older layouts are handled below: up to version 1 m_LoopTime is derived, and up to
        // version 2 the index array is shifted. Version 1 data gets both.
        transfer.SetVersion(3);
        transfer.Transfer(clip.m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(clip.m_StartX, "m_StartX");
        transfer.Transfer(clip.m_StopX, "m_StopX");
        transfer.Transfer(clip.m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(clip.m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(clip.m_AverageSpeed, "m_AverageSpeed");
        // Readers and writers always find a clip record and a value layout,
        // so neither follows a null offset.
        if constexpr (!blob_transfer_detail::kIsTypeTree<TransferFunction> &&
                      !blob_transfer_detail::kIsNotVisited<TransferFunction>)
        {
            // The clip comes first because the binding hangs from it. The next test checks the
            // clip for null again, in case the allocation gave nothing.
            if (clip.m_Clip.IsNull())
                clip.m_Clip.Reset(blob_transfer_detail::AllocateObject<Clip>(GetBlobAllocator(transfer)));
            if (!clip.m_Clip.IsNull() && clip.m_Clip->m_Binding.IsNull())
                clip.m_Clip->m_Binding.Reset(
                    blob_transfer_detail::AllocateObject<marionet::ValueArrayConstant>(GetBlobAllocator(transfer)));
        }
        transfer.Transfer(clip.m_Clip, "m_Clip");
        transfer.Transfer(clip.m_StartTime, "m_StartTime");
        transfer.Transfer(clip.m_StopTime, "m_StopTime");
        transfer.Transfer(clip.m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(clip.m_Level, "m_Level");
        transfer.Transfer(clip.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(clip.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        StaticArrayTransfer<int32_t, kMuscleClipSlotCount> indices(clip.m_IndexArray);
        transfer.Transfer(indices, "m_IndexArray");
        // Pointer and element count are handed over together, so m_ValueArrayDeltaCount has no
        // transfer line of its own.
        TransferOffsetPtr(clip.m_ValueArrayDelta, "m_ValueArrayDelta", clip.m_ValueArrayDeltaCount, transfer);
        TransferOffsetPtr(clip.m_ValueArrayReferencePose, "m_ValueArrayReferencePose",
                          clip.m_ValueArrayReferencePoseCount, transfer);
        transfer.Transfer(clip.m_Mirror, "m_Mirror");
        transfer.Transfer(clip.m_LoopTime, "m_LoopTime");
        transfer.Transfer(clip.m_LoopBlend, "m_LoopBlend");
        // Has to follow both reads: before m_LoopBlend is in, there is no stored value to copy
        // from.
        if constexpr (marionet::clip_muscle_transfer_detail::kIsTolerantRead<TransferFunction>)
        {
            // Version 1 looped in time wherever it blended the loop.
            if (transfer.IsVersionSmallerOrEqual(1))
                clip.m_LoopTime = clip.m_LoopBlend;
        }
        transfer.Transfer(clip.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(clip.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(clip.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(clip.m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(clip.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(clip.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(clip.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(clip.m_HeightFromFeet, "m_HeightFromFeet");
        // Pads after the run of bool flags, so that data stored next starts on an aligned offset.
        transfer.Align();
        if constexpr (marionet::clip_muscle_transfer_detail::kIsTolerantRead<TransferFunction>)
        {
            // Changes the array read above in place: an index stored at slot 100 ends up at slot
            // 103.
            if (transfer.IsVersionSmallerOrEqual(2))
                marionet::clip_muscle_transfer_detail::ConvertIndexArrayOfVersion2(clip.m_IndexArray);
        }
    }
};
