/*
 * Loads, checks and hands out one avatar constant whose memory belongs to the asset's own
 * allocator. Both ways in, Transfer when reading and SetAsset, first repair the human index array
 * and then test the whole constant, dropping it if the test fails. The repair has to come first,
 * or a constant with only a wrong array length would reach the test unrepaired. Registered users
 * are messaged on awakening and again before clean-up.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/marionet/animation/AvatarTransfer.h"

#include <string>

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(4096, label), m_UserList(this)
{
}

// The constant lies in m_Allocator, so the pointer is dropped before the memory behind it goes.
Avatar::~Avatar()
{
    m_UserList.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    // Transfers that accept user data are given the asset's allocator before the blob is
    // transferred; the ones without SetUserData skip this at compile time.
    if constexpr (requires { transfer.SetUserData(nullptr); })
        transfer.SetUserData(static_cast<marionet::memory::Allocator*>(&m_Allocator));
    TransferBlobSerialize(m_Avatar, "m_Avatar", m_AvatarSize, "m_AvatarSize", transfer);
    transfer.Transfer(m_TOS, "m_TOS");
    if (transfer.IsReading() && m_Avatar != nullptr)
    {
        // The passes index poses by the stored indices: they are checked once,
        // after the one repair the format allows.
        RepairHumanIndexArray();
        RefuseDamagedConstant();
    }
}

// True means a constant was present and has been dropped. Null answers false, which is why
// SetAsset tests for null separately.
bool Avatar::RefuseDamagedConstant()
{
    std::string reason;
    if (m_Avatar == nullptr || marionet::animation::IsAvatarConstantValid(*m_Avatar, &reason))
        return false;
    ErrorStringMsg("The avatar constant of '%s' is damaged and is not used: %s", GetName(), reason.c_str());
    m_Avatar = nullptr;
    m_Allocator.Reset();
    return true;
}

void Avatar::RepairHumanIndexArray()
{
    using marionet::skeleton::Skeleton;
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull() || m_Avatar->m_Human->m_Skeleton.IsNull())
        return;
    const Skeleton* humanSkeleton = m_Avatar->m_Human->m_Skeleton.Get();
    const uint32_t nodes = humanSkeleton->m_Count;
    // Only the length is compared: an array with one entry per human node is kept as it is,
    // whatever its entries.
    if (nodes == 0 || m_Avatar->m_HumanSkeletonIndexCount == nodes)
        return;
    // A failed allocation leaves the old array and its count together, untouched.
    int32_t* indices = marionet::memory::AllocateArray<int32_t>(m_Allocator, nodes, 4);
    if (indices == nullptr)
        return;
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    // Skeletons whose ids cannot be trusted keep the zeros; the check refuses them.
    if (avatarSkeleton != nullptr && marionet::animation::IsSkeletonValid(*humanSkeleton) &&
        marionet::animation::IsSkeletonValid(*avatarSkeleton))
        marionet::skeleton::SkeletonBuildIndexArray(indices, humanSkeleton, avatarSkeleton);
    // Count and pointer change together, so the count always describes the array it stands beside.
    m_Avatar->m_HumanSkeletonIndexCount = nodes;
    m_Avatar->m_HumanSkeletonIndexArray.Reset(indices);
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    RepairHumanIndexArray();
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_UserList.SendMessage(kDidModifyAvatar);
}

void Avatar::MainThreadCleanup()
{
    // Users are told before the base class cleans up, while the avatar can still be used.
    m_UserList.SendMessage(kDidModifyAvatar);
    Super::MainThreadCleanup();
}

bool Avatar::SetAsset(marionet::animation::AvatarConstant* avatar, uint32_t size,
                      std::map<uint32_t, core::string> paths)
{
    // The constant must come from GetAllocator(): a refusal resets that allocator to give the
    // memory back.
    m_Avatar = avatar;
    m_AvatarSize = size;
    m_TOS = std::move(paths);
    RepairHumanIndexArray();
    return m_Avatar != nullptr && !RefuseDamagedConstant();
}

core::string Avatar::GetPath(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

IMPLEMENT_REGISTER_CLASS(Avatar)
IMPLEMENT_OBJECT_SERIALIZE(Avatar)
INSTANTIATE_TEMPLATE_TRANSFER(Avatar)
