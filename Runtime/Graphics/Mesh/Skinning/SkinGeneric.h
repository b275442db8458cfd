/*
 * Skins vertices by blending each one's bone matrices into a single matrix and transforming its
 * position, and optionally its normal and tangent, with it. SkinGenericCPU is the entry: it runs
 * SkinVerticesGenericCPU over all but the last vertex, then once more for that one. Bone indices
 * are used unchecked, so they must be verified against the pose array beforehand.
 */
#pragma once
// The portable skinning loops, the reference the vector kernels are held to.
// Each channel is read and written as 16 bytes at its offset (the fourth float
// copied from the source), so the last vertex goes through scratch.
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"

#include <cstring>

namespace skinning_detail
{
// Only a point takes the translation column; directions get the 3x3 part and are not renormalized.
// Results collect in r before the write, so in and out may be the same address.
inline void Transform4(const Matrix4x4f& m, const uint8_t* in, uint8_t* out, bool point)
{
    float v[4], r[4];
    std::memcpy(v, in, 16);
    for (int row = 0; row < 3; ++row)
    {
        float s = m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2];
        if (point)
            s = s + m.Get(row, 3);
        r[row] = s;
    }
    r[3] = v[3];
    std::memcpy(out, r, 16);
}

// A one-bone influence is a bare index with an implied weight of 1. Larger records hold the
// weights in their first half and the indices in the second. Weights are used as stored: 0.75 and
// 0.25 on elements 4 and 8 give 5.
template <int kBones> inline Matrix4x4f BlendPose(const Matrix4x4f* pose, const uint8_t* influence)
{
    if constexpr (kBones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, 4);
        return pose[index];
    }
    else
    {
        constexpr int kRecord = kBones == 2 ? sizeof(BoneWeights2) : sizeof(BoneWeights4);
        float weight[kBones];
        int32_t index[kBones];
        std::memcpy(weight, influence, sizeof(weight));
        std::memcpy(index, influence + kRecord / 2, sizeof(index));
        Matrix4x4f m;
        for (int e = 0; e < 16; ++e)
        {
            float s = pose[index[0]].m_Data[e] * weight[0];
            for (int k = 1; k < kBones; ++k)
                s = s + pose[index[k]].m_Data[e] * weight[k];
            m.m_Data[e] = s;
        }
        return m;
    }
}
} // namespace skinning_detail

template <int kBones> constexpr int SkinInfluenceBytes()
{
    return kBones == 1 ? 4 : kBones == 2 ? int(sizeof(BoneWeights2)) : int(sizeof(BoneWeights4));
}

template <int kBones, bool kNormals, bool kTangents>
void SkinVerticesGenericCPU(const SkinMeshInfo& info, const uint8_t* in, uint8_t* out, const uint8_t* influence,
                            int count)
{
    using namespace skinning_detail;
    for (int i = 0; i < count; ++i)
    {
        const Matrix4x4f m = BlendPose<kBones>(info.cachedPose, influence);
        // Position goes first because its 16-byte write also covers bytes 12 to 15 with source
        // data. With normals at offset 12 that is the normal's x, which the next call replaces
        // with the skinned value; the reverse order would lose it.
        Transform4(m, in, out, true);
        if constexpr (kNormals)
            Transform4(m, in + info.normalOffset, out + info.normalOffset, false);
        if constexpr (kTangents)
            Transform4(m, in + info.tangentOffset, out + info.tangentOffset, false);
        in += info.inStride;
        out += info.outStride;
        influence += SkinInfluenceBytes<kBones>();
    }
}

template <int kBones, bool kNormals, bool kTangents> void SkinGenericCPU(const SkinMeshInfo& info)
{
    const int count = info.vertexCount;
    if (count <= 0)
        return;
    const uint8_t* influences = static_cast<const uint8_t*>(info.compactSkin);
    SkinVerticesGenericCPU<kBones, kNormals, kTangents>(info, info.inVertices, info.outVertices, influences, count - 1);
    // The 16-byte accesses of the last vertex reach past it: skin it in scratch
    // sized for any stream 0 (stride below 256) plus that reach.
    alignas(16) uint8_t in[272] = {}, out[272] = {};
    const size_t lastIn = size_t(count - 1) * info.inStride, lastOut = size_t(count - 1) * info.outStride;
    std::memcpy(in, info.inVertices + lastIn, size_t(info.inStride) < 256 ? size_t(info.inStride) : 256);
    // Starts from the source bytes, so data in the stride outside the skinned channels reaches the
    // output unchanged.
    std::memcpy(out, in, sizeof(out));
    // Strides can stay unset: they only advance the pointers after a vertex, and this call handles
    // just one.
    SkinMeshInfo local;
    local.cachedPose = info.cachedPose;
    local.normalOffset = info.normalOffset;
    local.tangentOffset = info.tangentOffset;
    SkinVerticesGenericCPU<kBones, kNormals, kTangents>(
        local, in, out, influences + size_t(count - 1) * SkinInfluenceBytes<kBones>(), 1);
    std::memcpy(info.outVertices + lastOut, out, size_t(info.outStride) < 256 ? size_t(info.outStride) : 256);
}
