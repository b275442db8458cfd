#pragma once
// The packed stored form of a clip's rotation curves: key times in hundredths
// of a second, rotations in 32 bits, tangent slopes in 6 bits.
//
//   dynamic_array<CompressedAnimationCurve> packed(kMemTempAlloc);
//   CompressCurves(clip, packed);     // before a compressed clip is written
//   DecompressCurves(clip, packed);   // after one is read
//
// Runs on the thread that reads or writes the clip.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Graphics/Mesh/Asset/CompressedMesh.h"

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void CompressTimeKeys(const AnimationCurveQuat& curve);
    void DecompressTimeKeys(AnimationCurveQuat& curve) const;
    void CompressQuatCurve(const AnimationClip::QuaternionCurve& curve);
    void DecompressQuatCurve(AnimationClip::QuaternionCurve& curve) const;
};

void CompressCurves(AnimationClip& clip, dynamic_array<CompressedAnimationCurve>& compressed);
void DecompressCurves(AnimationClip& clip, const dynamic_array<CompressedAnimationCurve>& compressed);

namespace compressed_curve_detail
{
// The rotations share the packed vectors' stored type name.
struct StoredQuats
{
    PackedQuatVector& values;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { values.Transfer(transfer); }
};
} // namespace compressed_curve_detail

template <class TransferFunction> void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    compressed_curve_detail::StoredQuats values{m_Values};
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}
