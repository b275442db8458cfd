/*
 * Describes each avatar type's stored layout once, as a sequence of named field transfers that
 * reads, writes and size passes all share. AvatarConstant::Transfer is the top of the walk: it
 * hands its skeletons, poses and Human to their own SerializeTraits, which pass nested records
 * further down. Arrays go through TransferOffsetPtr together with the count member that belongs to
 * them. A few steps depend on the transfer class, chosen at compile time: blob passes treat the
 * skeleton's id array differently, and only tolerant reads run the version upgrades. Those
 * upgrades come last in their function, because they work on fields that the transfers before them
 * have filled.
 */
#pragma once
// The serialized form of an avatar constant and of the skeletons, poses, human
// description, hands, handles and colliders it holds, with the upgrades of
// older data on tolerant reads. Include where an avatar is transferred.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/math/SimdSerialize.h"

#include <type_traits>

namespace marionet
{
namespace avatar_transfer_detail
{
// The match is exact: only SafeBinaryRead itself counts. As the flag depends on the template
// parameter, an `if constexpr` on it discards the upgrade code for other transfer classes, which
// therefore need not offer the version queries used there.
template <class TransferFunction> constexpr bool kIsTolerantRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
// True for the pass that writes a blob and for the pass that sizes it. Both must take the same
// branches, or the computed size would not match what is written.
template <class TransferFunction>
constexpr bool kIsBlobKind = std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>;

// Stored versions 1 and 2 lack the root-motion skeleton and the reverse map.
void UpgradeAvatarConstant(animation::AvatarConstant& avatar, bool version1, bool version2,
                           memory::Allocator* allocator);
} // namespace avatar_transfer_detail
} // namespace marionet

template <> struct SerializeTraits<marionet::skeleton::Node> : SerializeTraitsBase<marionet::skeleton::Node>
{
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction> static void Transfer(marionet::skeleton::Node& node, TransferFunction& transfer)
    {
        // The call order is the field order of the stored record, here and in the other
        // specializations, and the string is the name the field is stored under. Reordering or
        // renaming a call therefore changes the data format and not just this code.
        transfer.Transfer(node.m_ParentId, "m_ParentId");
        transfer.Transfer(node.m_AxesId, "m_AxesId");
    }
};

template <> struct SerializeTraits<math::Limit> : SerializeTraitsBase<math::Limit>
{
    static const char* GetTypeString() { return "Limit"; }
    template <class TransferFunction> static void Transfer(math::Limit& limit, TransferFunction& transfer)
    {
        transfer.Transfer(limit.m_Min, "m_Min");
        transfer.Transfer(limit.m_Max, "m_Max");
    }
};

template <> struct SerializeTraits<math::Axes> : SerializeTraitsBase<math::Axes>
{
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction> static void Transfer(math::Axes& axes, TransferFunction& transfer)
    {
        transfer.Transfer(axes.m_PreQ, "m_PreQ");
        transfer.Transfer(axes.m_PostQ, "m_PostQ");
        transfer.Transfer(axes.m_Sgn, "m_Sgn");
        // Nested record: this goes through the Limit specialization above, so a change to Limit
        // also changes the layout of Axes.
        transfer.Transfer(axes.m_Limit, "m_Limit");
        transfer.Transfer(axes.m_Length, "m_Length");
        transfer.Transfer(axes.m_Type, "m_Type");
    }
};

template <> struct SerializeTraits<marionet::skeleton::Skeleton> : SerializeTraitsBase<marionet::skeleton::Skeleton>
{
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction>
    static void Transfer(marionet::skeleton::Skeleton& skeleton, TransferFunction& transfer)
    {
        // Has to come before the ids: on a read this call sets m_Count, and idCount below starts
        // from that value.
        TransferOffsetPtr(skeleton.m_Node, "m_Node", skeleton.m_Count, transfer);
        // Streams repeat the count before the ids; memory holds one for both.
        uint32_t idCount = skeleton.m_Count;
        // A blob is an image of the memory layout, where m_Count already serves both arrays, so
        // the ids go out without a count of their own. idCount keeps the value of m_Count on this
        // path, and the mismatch test below cannot fire.
        if constexpr (marionet::avatar_transfer_detail::kIsBlobKind<TransferFunction>)
        {
            OffsetPtrArrayTransfer<uint32_t> ids(skeleton.m_ID, idCount, nullptr);
            transfer.Transfer(ids, "m_ID");
        }
        else
            TransferOffsetPtr(skeleton.m_ID, "m_ID", idCount, transfer);
        // Only a read can make the counts differ, since a write sends the copy taken above. With 5
        // nodes and 7 ids, m_Count becomes 7; with 5 nodes and 3 ids it stays 5. Both arrays are
        // null in either case, so code that looks at m_Count alone must not index them.
        if (transfer.IsReading() && idCount != skeleton.m_Count)
        {
            // Two counts for one array: neither can be trusted. The arrays go and
            // the larger count stays, so the validity check refuses the skeleton.
            skeleton.m_Count = idCount > skeleton.m_Count ? idCount : skeleton.m_Count;
            skeleton.m_Node.Reset(nullptr);
            skeleton.m_ID.Reset(nullptr);
        }
        // Runs after a mismatch too, so the axes are still consumed and the fields that follow the
        // skeleton are read from the right place.
        TransferOffsetPtr(skeleton.m_AxesArray, "m_AxesArray", skeleton.m_AxesCount, transfer);
    }
};

template <>
struct SerializeTraits<marionet::skeleton::SkeletonPose> : SerializeTraitsBase<marionet::skeleton::SkeletonPose>
{
    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction>
    static void Transfer(marionet::skeleton::SkeletonPose& pose, TransferFunction& transfer)
    {
        // The pose carries its own count, separate from the m_Count of the skeleton it is used
        // with. Nothing here compares the two.
        TransferOffsetPtr(pose.m_X, "m_X", pose.m_Count, transfer);
    }
};

template <> struct SerializeTraits<marionet::human::Handle> : SerializeTraitsBase<marionet::human::Handle>
{
    static const char* GetTypeString() { return "Handle"; }
    template <class TransferFunction> static void Transfer(marionet::human::Handle& handle, TransferFunction& transfer)
    {
        transfer.Transfer(handle.m_X, "m_X");
        transfer.Transfer(handle.m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(handle.m_ID, "m_ID");
    }
};

template <> struct SerializeTraits<marionet::human::Collider> : SerializeTraitsBase<marionet::human::Collider>
{
    static const char* GetTypeString() { return "Collider"; }
    template <class TransferFunction>
    static void Transfer(marionet::human::Collider& collider, TransferFunction& transfer)
    {
        transfer.Transfer(collider.m_X, "m_X");
        transfer.Transfer(collider.m_Type, "m_Type");
        transfer.Transfer(collider.m_XMotionType, "m_XMotionType");
        transfer.Transfer(collider.m_YMotionType, "m_YMotionType");
        transfer.Transfer(collider.m_ZMotionType, "m_ZMotionType");
        // Only X stores a lower limit; Y and Z have just a maximum.
        transfer.Transfer(collider.m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(collider.m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(collider.m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(collider.m_MaxLimitZ, "m_MaxLimitZ");
    }
};

template <> struct SerializeTraits<marionet::human::Human> : SerializeTraitsBase<marionet::human::Human>
{
    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction> static void Transfer(marionet::human::Human& human, TransferFunction& transfer)
    {
        using namespace marionet::human;
        // Tolerant reads compare against this number at the end of the function. Data stored as
        // version 1 takes the bone upgrade there, and version 2 data does not.
        transfer.SetVersion(2);
        transfer.Transfer(human.m_RootX, "m_RootX");
        transfer.Transfer(human.m_Skeleton, "m_Skeleton");
        transfer.Transfer(human.m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(human.m_LeftHand, "m_LeftHand");
        transfer.Transfer(human.m_RightHand, "m_RightHand");
        TransferOffsetPtr(human.m_Handles, "m_Handles", human.m_HandlesCount, transfer);
        TransferOffsetPtr(human.m_ColliderArray, "m_ColliderArray", human.m_ColliderCount, transfer);
        // The wrapper presents the fixed member array, kLastBone entries long, as a transferable
        // array. It also supplies the size that is handed to the upgrade below, so it has to stay
        // alive until then.
        StaticArrayTransfer<int32_t, kLastBone> bones(human.m_HumanBoneIndex);
        transfer.Transfer(bones, "m_HumanBoneIndex");
        // The answer concerns the latest transfer only, so it must be fetched before the masses
        // are transferred. It stays true for other transfer classes, which do not use it.
        bool bonesRead = true;
        if constexpr (marionet::avatar_transfer_detail::kIsTolerantRead<TransferFunction>)
            bonesRead = transfer.DidReadLastTransfer();
        StaticArrayTransfer<float, kLastBone> masses(human.m_HumanBoneMass);
        transfer.Transfer(masses, "m_HumanBoneMass");
        StaticArrayTransfer<int32_t, kLastBone> colliders(human.m_ColliderIndex);
        transfer.Transfer(colliders, "m_ColliderIndex");
        transfer.Transfer(human.m_Scale, "m_Scale");
        transfer.Transfer(human.m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(human.m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(human.m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(human.m_LegTwist, "m_LegTwist");
        transfer.Transfer(human.m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(human.m_LegStretch, "m_LegStretch");
        transfer.Transfer(human.m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(human.m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(human.m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(human.m_HasTDoF, "m_HasTDoF");
        // The flags above are single bytes; aligning here puts whatever follows the Human back on
        // an aligned position.
        transfer.Align();
        // Runs after the last field, so the upgrade sees the complete record. It is skipped when
        // m_HumanBoneIndex was not read, because there are then no old indices to convert.
        if constexpr (marionet::avatar_transfer_detail::kIsTolerantRead<TransferFunction>)
        {
            if (bonesRead && transfer.IsVersionSmallerOrEqual(1))
                human.TransferBackwardsCompatibility(bones.size());
        }
    }
};

template <class TransferFunction> void marionet::animation::AvatarConstant::Transfer(TransferFunction& transfer)
{
    // The upgrade at the end tells versions 1 and 2 from this one. A further layout change needs a
    // higher number here and a matching flag for the upgrade.
    transfer.SetVersion(3);
    transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
    transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    transfer.Transfer(m_DefaultPose, "m_DefaultPose");
    TransferOffsetPtr(m_SkeletonNameIDArray, "m_SkeletonNameIDArray", m_SkeletonNameIDCount, transfer);
    // Human keeps its own version number and finishes its own upgrade inside this call, so the
    // avatar upgrade below works on a Human that is already converted.
    transfer.Transfer(m_Human, "m_Human");
    TransferOffsetPtr(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray", m_HumanSkeletonIndexCount, transfer);
    // The reverse map has its own count and need not be as long as the forward map.
    TransferOffsetPtr(m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray",
                      m_HumanSkeletonReverseIndexCount, transfer);
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferOffsetPtr(m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray", m_RootMotionSkeletonIndexCount,
                      transfer);
    transfer.Align();
    // Called for current data as well, with both flags false. Version 1 data sets both flags and
    // version 2 data only the second, so version1 implies version2. The allocator passed along is
    // the one the transfer uses for blob data.
    if constexpr (avatar_transfer_detail::kIsTolerantRead<TransferFunction>)
        avatar_transfer_detail::UpgradeAvatarConstant(*this, transfer.IsVersionSmallerOrEqual(1),
                                                      transfer.IsVersionSmallerOrEqual(2), GetBlobAllocator(transfer));
}
