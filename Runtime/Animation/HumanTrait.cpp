#include "Runtime/Animation/Avatar.h"

#include "Runtime/marionet/hand/Hand.h"
#include "Runtime/marionet/human/HumanNames.h"

namespace HumanTrait
{
core::string* m_BoneName = nullptr;
core::string* m_MuscleName = nullptr;
int32_t* m_BoneIndexFromMono = nullptr;
int32_t* m_BoneIndexToMono = nullptr;
core::string* m_MonoBoneName = nullptr;

namespace
{
constexpr int kBodyBones = marionet::human::kLastBone;
constexpr int kFingerBones = marionet::hand::kPhalangeCount;
constexpr int kBodyMuscles = marionet::human::kLastMuscle;
constexpr int kFingerMuscles = marionet::hand::kHandDoFCount;
constexpr int kUpperChest = marionet::human::kUpperChest;

core::string Prefix(bool left)
{
    return core::string(left ? "Left " : "Right ");
}
} // namespace

core::string GetFingerName(int index, bool left)
{
    core::string name = Prefix(left);
    if (index >= 0 && index < kFingerBones)
    {
        name += marionet::hand::FingerName(uint32_t(index / 3));
        name += " ";
        name += marionet::hand::PhalangeName(uint32_t(index % 3));
    }
    return name;
}

core::string GetFingerMuscleName(int index, bool left)
{
    core::string name = Prefix(left);
    if (index >= 0 && index < kFingerMuscles)
    {
        name += marionet::hand::FingerName(uint32_t(index / 4));
        name += " ";
        name += marionet::hand::FingerDoFName(uint32_t(index % 4));
    }
    return name;
}

void InitializeBoneName()
{
    if (m_BoneName == nullptr)
        m_BoneName = new core::string[kBoneCount];
    for (int bone = 0; bone < kBodyBones; ++bone)
        m_BoneName[bone] = marionet::human::BoneName(uint32_t(bone));
    for (int finger = 0; finger < kFingerBones; ++finger)
    {
        m_BoneName[kBodyBones + finger] = GetFingerName(finger, true);
        m_BoneName[kBodyBones + kFingerBones + finger] = GetFingerName(finger, false);
    }
}

void InitializeMuscleName()
{
    if (m_MuscleName == nullptr)
        m_MuscleName = new core::string[kMuscleCount];
    for (int muscle = 0; muscle < kBodyMuscles; ++muscle)
        m_MuscleName[muscle] = marionet::human::MuscleName(uint32_t(muscle));
    for (int dof = 0; dof < kFingerMuscles; ++dof)
    {
        m_MuscleName[kBodyMuscles + dof] = GetFingerMuscleName(dof, true);
        m_MuscleName[kBodyMuscles + kFingerMuscles + dof] = GetFingerMuscleName(dof, false);
    }
}

void InitializeMonoIndicies()
{
    if (m_BoneIndexFromMono == nullptr)
    {
        m_BoneIndexFromMono = new int32_t[kBoneCount];
        m_BoneIndexToMono = new int32_t[kBoneCount];
        m_MonoBoneName = new core::string[kBoneCount];
    }
    // Scripts number the bones as the core does, but with UpperChest last.
    for (int i = 0; i < kBoneCount; ++i)
        m_BoneIndexFromMono[i] = i < kUpperChest ? i : (i < kBoneCount - 1 ? i + 1 : kUpperChest);
    for (int i = 0; i < kBoneCount; ++i)
        m_BoneIndexToMono[m_BoneIndexFromMono[i]] = i;
    for (int i = 0; i < kBoneCount; ++i)
        m_MonoBoneName[i] = m_BoneName != nullptr ? m_BoneName[m_BoneIndexFromMono[i]] : core::string();
}

void CleanupClass()
{
    delete[] m_BoneName;
    delete[] m_MuscleName;
    delete[] m_BoneIndexFromMono;
    delete[] m_BoneIndexToMono;
    delete[] m_MonoBoneName;
    m_BoneName = m_MuscleName = m_MonoBoneName = nullptr;
    m_BoneIndexFromMono = m_BoneIndexToMono = nullptr;
}
} // namespace HumanTrait
