#pragma once
// The device side of skinning on the GPU: the pose a device keeps for a skinned
// renderer (CreateGPUSkinPoseBuffer), and the structured buffer of bone matrices
// compute skinning reads.
//
//   ComputeSkinPoseBuffer poses;
//   poses.Update(info);   // (re)made for the info's bone count; the device takes the info
//   GetGfxDevice().ComputeSkinning(source, skin, &poses, out, vertexCount, 4, channels);
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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

// One compute skinning: the kernel of the built-in skinning shader, its x group count and
// what it binds ("g_mBones", "g_SourceVBO", "g_SourceSkin", "g_MeshVertsOut", "g_VertCount").
struct ComputeSkinningDispatch
{
    int kernel = 0;
    uint32_t groupsX = 0;
    int32_t vertexCount = 0;
    ComputeBufferID bones, sourceVBO, sourceSkin, vertsOut;
};
// The capability record allows compute skinning and compute shaders.
bool IsComputeSkinningPossible();
// Kernels 4 x (bones per vertex / 2), plus 1 with normals and 2 with tangents: 0 to 11.
int ComputeSkinningKernel(int bonesPerVertex, ShaderChannelMask channels);
// Groups of 64 vertices.
inline uint32_t ComputeSkinningGroups(int vertexCount)
{
    return vertexCount > 0 ? uint32_t((vertexCount + 63) / 64) : 0u;
}

// The module that owns compute shaders runs the dispatch (loads the built-in shader, binds and
// dispatches); false when the shader could not be loaded. By default there is none: compute
// skinning does nothing. Null puts the default back.
typedef bool (*ComputeSkinningDispatcher)(const ComputeSkinningDispatch& dispatch);
void SetComputeSkinningDispatcher(ComputeSkinningDispatcher dispatcher);
ComputeSkinningDispatcher GetComputeSkinningDispatcher();
