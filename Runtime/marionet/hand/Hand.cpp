/*
 * Turns a hand's finger values into local rotations by setting up to two angles on each mapped
 * finger bone through the skeleton's degree-of-freedom setter.
 */
#include "Runtime/marionet/hand/Hand.h"

namespace marionet
{
namespace hand
{
const int32_t kPhalange2DoF[kPhalangesPerFinger][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};

const char* PhalangeName(uint32_t phalange)
{
    static const char* const kNames[kPhalangesPerFinger] = {"Proximal", "Intermediate", "Distal"};
    return phalange < uint32_t(kPhalangesPerFinger) ? kNames[phalange] : "";
}

void Hand2SkeletonPose(const Hand& hand, const skeleton::Skeleton& skeleton, const HandPose& pose,
                       skeleton::SkeletonPose& local)
{
    constexpr int32_t kFingerCount = kPhalangeCount / kPhalangesPerFinger;
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
        for (int32_t phalange = 0; phalange < kPhalangesPerFinger; ++phalange)
        {
            const int32_t bone = hand.m_HandBoneIndex[finger * kPhalangesPerFinger + phalange];
            if (bone < 0)
                continue;
            // Four values per finger: for finger 2 the base is 8, so its intermediate phalange
            // (bone slot 7) stretches by value 10.
            const float* dof = pose.m_DoFArray + finger * 4;
            // Only the proximal phalange has a spread value; the table holds -1 for the others,
            // which must not be used as an index.
            const float spread = phalange == 0 ? dof[kPhalange2DoF[0][1]] : 0.0f;
            const float stretch = dof[kPhalange2DoF[phalange][0]];
            skeleton::SkeletonSetDoF(&skeleton, &local, math::float3(0.0f, spread, stretch), bone);
        }
}
} // namespace hand
} // namespace marionet
