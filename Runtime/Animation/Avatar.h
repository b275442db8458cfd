#pragma once
// The avatar asset: a character's rig as one avatar constant in the asset's
// own chained allocator, and the transform paths behind the constant's ids.
// Animators register as its users and rebind when it changes.
//
//   Avatar* avatar = ...;                                   // loaded, then awake
//   if (const marionet::animation::AvatarConstant* rig = avatar->GetAsset()) ...
//   core::string path = avatar->GetPath(id);                 // "" for an unknown id
//   avatar->GetUserList().AddUser(animatorNode);             // told "OnDidModifyAvatar"
//
// Loaded on the loading thread, awakened and cleaned up on the main thread; read
// only, from any thread, in between.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <map>

class Avatar : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A human index array of the wrong length is rebuilt from the two skeletons.
    void CheckConsistency() override;

    // Null without a constant, and for a stored constant that was refused.
    const marionet::animation::AvatarConstant* GetAsset() const { return m_Avatar; }
    uint32_t GetAssetSize() const { return m_AvatarSize; }
    bool IsHuman() const { return m_Avatar != nullptr && m_Avatar->isHuman(); }
    core::string GetPath(uint32_t id) const;
    const std::map<uint32_t, core::string>& GetPaths() const { return m_TOS; }
    UserList& GetUserList() { return m_UserList; }

    // Takes a constant built in GetAllocator(), with its size and path table
    // (the content tools); a constant that fails the check is refused.
    bool SetAsset(marionet::animation::AvatarConstant* avatar, uint32_t size, std::map<uint32_t, core::string> paths);
    marionet::memory::Allocator& GetAllocator() { return m_Allocator; }

private:
    void RepairHumanIndexArray();
    bool RefuseDamagedConstant();

    marionet::memory::ChainedAllocator m_Allocator;
    marionet::animation::AvatarConstant* m_Avatar = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    uint32_t m_AvatarSize = 0;
    UserList m_UserList;
};

// Process-wide name tables of the human body: bones and muscles with the
// fingers of both hands, and the script-side bone numbering (UpperChest last).
// Written at start-up and shut-down only.
namespace HumanTrait
{
constexpr int kBoneCount = 55;
constexpr int kMuscleCount = 95;

void InitializeMuscleName();
void InitializeBoneName();
void InitializeMonoIndicies();
void CleanupClass();

// "Left " or "Right " and, for 0 to 14, the finger and phalange; the prefix alone beyond.
core::string GetFingerName(int index, bool left);
// "Left " or "Right " and, for 0 to 19, the finger and degree of freedom; the prefix alone beyond.
core::string GetFingerMuscleName(int index, bool left);

// Empty until initialised.
extern core::string* m_BoneName;
extern core::string* m_MuscleName;
extern int32_t* m_BoneIndexFromMono;
extern int32_t* m_BoneIndexToMono;
extern core::string* m_MonoBoneName;
} // namespace HumanTrait
