#pragma once
// The finger model of one hand and its pose: 20 finger values, finger-major
// (five fingers, four degrees of freedom each), and their bones' rotations.
//
//   marionet::hand::HandPose pose;            // grab identity, values 0
//   marionet::hand::HandPoseCopy(source, pose);
//   marionet::hand::Hand2SkeletonPose(hand, skeleton, pose, localPose);   // finger bones only
//
// Plain records: any thread, one pose per thread.
#include "Runtime/marionet/math/Transform.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cstdint>

namespace marionet
{
namespace hand
{
constexpr int32_t kHandDoFCount = 20;
constexpr int32_t kPhalangeCount = 15;
constexpr int32_t kPhalangesPerFinger = 3;

// Per phalange (proximal, intermediate, distal) the finger DoF of its z, y and
// x rotations; -1: none.
extern const int32_t kPhalange2DoF[kPhalangesPerFinger][3];

// "Proximal", "Intermediate", "Distal" for 0 to 2; "" beyond.
const char* PhalangeName(uint32_t phalange);

// The skeleton node of each phalange, at 3 × finger + phalange; -1: no bone.
struct Hand
{
    int32_t m_HandBoneIndex[kPhalangeCount];
    Hand()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
    }

    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        StaticArrayTransfer<int32_t, kPhalangeCount> bones(m_HandBoneIndex);
        transfer.Transfer(bones, "m_HandBoneIndex");
    }
};

struct HandPose
{
    math::trsX m_GrabX;
    float m_DoFArray[kHandDoFCount];
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    HandPose() : m_DoFArray{} {}
};

// The 20 finger values only.
inline void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    for (int32_t i = 0; i < kHandDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

// The local rotations of the mapped finger bones from the pose's values; other
// transforms of the pose are left as they are.
void Hand2SkeletonPose(const Hand& hand, const skeleton::Skeleton& skeleton, const HandPose& pose,
                       skeleton::SkeletonPose& local);
} // namespace hand
} // namespace marionet
