#pragma once
// One deformation of a skinned mesh as the device and the skinning jobs see it:
// what to read, what to write and the pose (Runtime/Graphics/Mesh/Skinning fills
// it and deforms it on the CPU; a GPU-skinning device reads its pose).
//
// The record, its poses and its weights are one 64-byte aligned block of job
// memory. The reference count is atomic: the preparer, the device and the job
// may each hold one; whoever releases last frees the block.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <atomic>
#include <cstdint>

class SharedMeshData;
class GfxBuffer;
struct BlendShapeData;

struct SkinMeshInfo
{
    // Set by the device's geometry job; replaces outVertices when the job starts.
    uint8_t* mappedDestination = nullptr;
    int32_t bonesPerVertex = 0;
    // Per vertex: 4 bones BoneWeights4, 2 bones BoneWeights2, 1 bone an int32 index.
    const void* compactSkin = nullptr;
    // 0: not bone-skinned.
    int32_t boneCount = 0;
    const uint8_t* inVertices = nullptr;
    uint8_t* outVertices = nullptr;
    int32_t inStride = 0;
    int32_t outStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    int32_t vertexCount = 0;
    Matrix4x4f* cachedPose = nullptr;
    float* blendshapeWeights = nullptr;
    int32_t blendshapeCount = 0;
    const BlendShapeData* blendshapes = nullptr;
    // Completed before the pose is read (the animator's skin-matrix job).
    JobFence dependsOn;
    bool memExport = false; // GPU record
    GfxBuffer* sourceBuffer = nullptr;
    SharedMeshData* sharedMeshData = nullptr;
    std::atomic<int32_t> referenceCount{1};
    bool releaseAfterJob = true;

    static SkinMeshInfo* Allocate(int boneCount, int blendShapeCount);
    static void Deallocate(SkinMeshInfo* info)
    {
        if (info != nullptr)
            info->Release();
    }
    void AddRef() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};
