#pragma once
// The device side of skinning on the GPU: the pose a device keeps for a skinned
// renderer (CreateGPUSkinPoseBuffer), and the structured buffer of bone matrices
// compute skinning reads.
//
//   ComputeSkinPoseBuffer poses;
//   poses.Update(info);   // (re)made for the info's bone count; the device takes the info
//   GetGfxDevice().ComputeSkinning(source, skin, &poses, out, vertexCount, 4, channels);
#include <cstdint>

class GfxBuffer;
struct SkinMeshInfo;

class GPUSkinPoseBuffer
{
public:
    virtual int GetBoneCount() const { return m_BoneCount; }
    virtual ~GPUSkinPoseBuffer() = default;

protected:
    int32_t m_BoneCount = 0;
};

class ComputeSkinPoseBuffer
{
public:
    ComputeSkinPoseBuffer() = default;
    ~ComputeSkinPoseBuffer();
    ComputeSkinPoseBuffer(const ComputeSkinPoseBuffer&) = delete;
    ComputeSkinPoseBuffer& operator=(const ComputeSkinPoseBuffer&) = delete;

    // A buffer of one 64-byte matrix per bone, made again when the bone count changes;
    // then the main device uploads the info's pose and frees the info.
    void Update(SkinMeshInfo* info);
    uint32_t GetBoneCount() const { return m_BoneCount; }
    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    uint32_t m_BoneCount = 0;
    GfxBuffer* m_Buffer = nullptr;
};
