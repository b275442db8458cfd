/*
 * Places a skinning record, its bone poses and its blend shape weights in one aligned temporary
 * block, which the last Release frees as a whole.
 */
#include "Runtime/GfxDevice/SkinMeshInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <new>

namespace
{
// Rounds up to a multiple of 64 so the poses after the record stay aligned: 200 would become 256.
constexpr size_t kRecordBytes = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);
}

SkinMeshInfo* SkinMeshInfo::Allocate(int boneCount, int blendShapeCount)
{
    // At least one pose is reserved, so cachedPose points inside the block even without bones.
    const size_t poses = size_t(boneCount > 1 ? boneCount : 1);
    const size_t weights = size_t(blendShapeCount > 0 ? blendShapeCount : 0);
    const size_t bytes = kRecordBytes + poses * sizeof(Matrix4x4f) + weights * sizeof(float);
    uint8_t* block = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64));
    // Must precede the placement new, which would otherwise have its fields wiped.
    std::memset(block, 0, bytes);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    info->cachedPose = reinterpret_cast<Matrix4x4f*>(block + kRecordBytes);
    AssertMsg((reinterpret_cast<uintptr_t>(info->cachedPose) & 63) == 0, "cachedPose should be 64-byte aligned");
    if (weights != 0)
        info->blendshapeWeights = reinterpret_cast<float*>(block + kRecordBytes + poses * sizeof(Matrix4x4f));
    return info;
}

void SkinMeshInfo::Release()
{
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Waits for pending work before the mesh reference and the block go away.
    if (dependsOn.group != nullptr)
        CompleteFenceInternal(dependsOn);
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    this->~SkinMeshInfo();
    ORRERY_FREE(kMemTempJobAlloc, this);
}
