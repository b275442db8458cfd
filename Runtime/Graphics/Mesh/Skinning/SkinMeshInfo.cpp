/*
 * Performs one CPU deformation of a skinned mesh. DeformSkinnedMesh waits for the record's fence,
 * applies blend shapes into a temporary buffer, then skins from that buffer, or straight from the
 * input vertices, into outVertices. Skinning tries the vector kernels first and drops to the
 * portable templates when they refuse the vertex layout. DeformSkinnedMeshJob wraps this for a job
 * and may release the record at the end.
 */
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinGeneric.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinningKernels.h"
#include "Runtime/Jobs/Jobs.h"

#include <cstring>

// Turns the run-time bone count and channel flags into template arguments. Without normals only
// positions are skinned, whatever skinTangents says.
void SkinMeshCPU(const SkinMeshInfo& info)
{
    const int b = info.bonesPerVertex;
    if (!info.skinNormals)
    {
        if (b == 1)
            SkinGenericCPU<1, false, false>(info);
        else if (b == 2)
            SkinGenericCPU<2, false, false>(info);
        else if (b == 4)
            SkinGenericCPU<4, false, false>(info);
    }
    else if (info.skinTangents)
    {
        if (b == 1)
            SkinGenericCPU<1, true, true>(info);
        else if (b == 2)
            SkinGenericCPU<2, true, true>(info);
        else if (b == 4)
            SkinGenericCPU<4, true, true>(info);
    }
    else
    {
        if (b == 1)
            SkinGenericCPU<1, true, false>(info);
        else if (b == 2)
            SkinGenericCPU<2, true, false>(info);
        else if (b == 4)
            SkinGenericCPU<4, true, false>(info);
    }
}

bool SkinMeshOptimizedMobile(const SkinMeshInfo& info)
{
    if (info.skinTangents && !info.skinNormals)
        return false;
    // The kernels take packed vertices of exactly the skinned channels.
    const int packed = info.skinTangents ? 40 : info.skinNormals ? 24 : 12;
    // The kernels step by a fixed size and expect the normal at byte 12 and the tangent at byte
    // 24. Position and normal in a 32-byte stride, for example, is refused here and left to
    // SkinMeshCPU.
    if (info.inStride != packed || info.outStride != packed || (info.skinNormals && info.normalOffset != 12) ||
        (info.skinTangents && info.tangentOffset != 24))
        return false;
    // The kernels skin one vertex before they test the range, so an empty one must stop here. It
    // counts as done, since a fallback would have nothing to do.
    if (info.vertexCount <= 0)
        return true;
    // Rows are 1, 2 and 4 bones; columns are tangents, normals, positions only. The row and column
    // choices below depend on this order.
    static SkinVerticesKernel* const kKernels[3][3] = {
        {s_SkinVertices_Tangents_NEON, s_SkinVertices_NEON, s_SkinVertices_NoNormals_NEON},
        {s_SkinVertices2Bones_Tangents_NEON, s_SkinVertices2Bones_NEON, s_SkinVertices2Bones_NoNormals_NEON},
        {s_SkinVertices4Bones_Tangents_NEON, s_SkinVertices4Bones_NEON, s_SkinVertices4Bones_NoNormals_NEON}};
    const int row = info.bonesPerVertex == 1 ? 0 : info.bonesPerVertex == 2 ? 1 : info.bonesPerVertex == 4 ? 2 : -1;
    if (row < 0)
        return true;
    const int column = info.skinTangents ? 0 : info.skinNormals ? 1 : 2;
    // Widened before multiplying: 40 bytes times 60,000,000 vertices would overflow a 32-bit int.
    kKernels[row][column](info.cachedPose, info.inVertices, info.inVertices + size_t(info.inStride) * info.vertexCount,
                          info.compactSkin, info.outVertices);
    return true;
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // Waited on before the output test, so the fence is completed even when there is nowhere to
    // write.
    if (info.dependsOn.group != nullptr)
        CompleteFenceInternal(info.dependsOn);
    if (info.outVertices == nullptr)
        return;
    const size_t bytes = size_t(info.vertexCount) * info.inStride;
    const bool bones = info.boneCount > 0 && info.compactSkin != nullptr && info.cachedPose != nullptr;
    const bool shapes = info.blendshapeCount > 0 && info.blendshapes != nullptr;
    if (!bones && !shapes)
    {
        // Whole vertices are copied first; a pose, if present, then rewrites the positions from
        // the untouched input using its first matrix.
        std::memcpy(info.outVertices, info.inVertices, bytes);
        if (info.cachedPose != nullptr)
            TransformPoints3x3(info.cachedPose[0], reinterpret_cast<const Vector3f*>(info.inVertices), info.inStride,
                               reinterpret_cast<Vector3f*>(info.outVertices), info.outStride, info.vertexCount);
        return;
    }
    uint8_t* scratch = nullptr;
    const uint8_t* source = info.inVertices;
    if (shapes)
    {
        scratch = static_cast<uint8_t*>(ORRERY_MALLOC(kMemTempJobAlloc, bytes > 0 ? bytes : 1));
        ApplyBlendShapes(info, scratch);
        // With bones to follow, the blended copy becomes the skinning input; otherwise it is
        // already the result.
        if (bones)
            source = scratch;
        else
            std::memcpy(info.outVertices, scratch, bytes);
    }
    if (bones)
    {
        SkinMeshInfo& skin = info;
        const uint8_t* original = skin.inVertices;
        // The skinners read from the record, so it is pointed at the source for the call and
        // restored before scratch is freed. Two threads must therefore not deform one record at
        // the same time.
        skin.inVertices = source;
        if (!SkinMeshOptimizedMobile(skin))
            SkinMeshCPU(skin);
        skin.inVertices = original;
    }
    if (scratch != nullptr)
        ORRERY_FREE(kMemTempJobAlloc, scratch);
}

void DeformSkinnedMeshJob(SkinMeshInfo* info)
{
    if (info->mappedDestination != nullptr)
        info->outVertices = info->mappedDestination;
    DeformSkinnedMesh(*info);
    // Comes last, because the record may be gone afterwards.
    if (info->releaseAfterJob)
        info->Release();
}
