#pragma once
// The finger model of one hand and its pose: 20 finger values, finger-major
// (five fingers, four degrees of freedom each).
//
//   marionet::hand::HandPose pose;            // grab identity, values 0
//   marionet::hand::HandPoseCopy(source, pose);
//
// Plain records: any thread, one pose per thread.
#include "Runtime/marionet/math/Transform.h"

#include <cstdint>

namespace marionet
{
namespace hand
{
constexpr int32_t kHandDoFCount = 20;
constexpr int32_t kPhalangeCount = 15;

struct Hand
{
    int32_t m_HandBoneIndex[kPhalangeCount];
    Hand()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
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
} // namespace hand
} // namespace marionet
