/*
 * Checks a mesh's vertex layout and gathers pointers to its vertices, bone weights, poses and
 * blend shapes into one SkinMeshInfo, which DeformSkinnedMesh then works from. DeformMeshOnCPU
 * runs both steps back to back. Bones and blend shapes are each optional: when one does not apply,
 * its fields are left alone and preparation still succeeds.
 */
#include "Runtime/Graphics/Mesh/Skinning/MeshSkinning.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"

namespace
{
// A channel the kernels may skin: floats of the dimension, inside stream 0's stride.
bool SkinnableChannel(const VertexData& data, ShaderChannel channel, int dimension)
{
    const ChannelInfo& info = data.GetChannel(channel);
    // The kernels access 16 bytes per channel, but a normal fills only 12, so its last 4 may hang
    // over the stride. Normals at offset 12 with stride 24 pass (28 <= 28); a tangent uses all
    // four floats and must fit entirely.
    return info.IsValid() && info.stream == 0 && info.format == kVertexFormatFloat && info.dimension >= dimension &&
           info.offset + 16u <= uint32_t(data.GetStream(0).stride) + (channel == kShaderChannelTangent ? 0u : 4u);
}
} // namespace

bool DeformMeshOnCPU(Mesh& mesh, int bonesPerVertex, const Matrix4x4f* poses, int poseCount, const float* weights,
                     int weightCount, dynamic_array<uint8_t>& out)
{
    SkinMeshInfo info;
    if (!PrepareMeshDeformationOnCPU(mesh, bonesPerVertex, poses, poseCount, weights, weightCount, out, info))
        return false;
    DeformSkinnedMesh(info);
    return true;
}

// Pass a freshly constructed info, since unused bone and blend fields are not reset. After false
// it may be partly filled and must not be used.
bool PrepareMeshDeformationOnCPU(Mesh& mesh, int bonesPerVertex, const Matrix4x4f* poses, int poseCount,
                                 const float* weights, int weightCount, dynamic_array<uint8_t>& out, SkinMeshInfo& info)
{
    const VertexData& data = mesh.GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    const uint32_t count = data.GetVertexCount();
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    if (count == 0 || data.GetDataPtr() == nullptr || stream.stride == 0 || !position.IsValid() ||
        position.stream != 0 || position.offset != 0 || position.format != kVertexFormatFloat ||
        position.dimension < 3 || uint64_t(stream.offset) + uint64_t(stream.stride) * count > data.GetDataSize())
        return false;

    info.vertexCount = int32_t(count);
    info.inVertices = data.GetDataPtr() + stream.offset;
    info.inStride = info.outStride = stream.stride;
    info.skinNormals = SkinnableChannel(data, kShaderChannelNormal, 3);
    info.normalOffset = data.GetChannel(kShaderChannelNormal).offset;
    info.skinTangents = info.skinNormals && SkinnableChannel(data, kShaderChannelTangent, 4);
    info.tangentOffset = data.GetChannel(kShaderChannelTangent).offset;

    // A skin whose size differs from the vertex count, or another bonesPerVertex such as 3, turns
    // bones off without failing; only bad bone indices return false.
    const bool bones = poses != nullptr && poseCount > 0 && mesh.GetSkin().size() == count &&
                       (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4);
    if (bones)
    {
        if (!mesh.VerifyBoneIndices(unsigned(poseCount)))
            return false;
        info.boneCount = poseCount;
        info.bonesPerVertex = bonesPerVertex;
        info.compactSkin = mesh.GetBoneWeights(bonesPerVertex);
        info.cachedPose = const_cast<Matrix4x4f*>(poses);
    }
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    const int active =
        weights != nullptr ? CalculateActiveBlendShapeCount(weights, weightCount, int(shapes.channels.size())) : 0;
    if (active > 0 && !shapes.vertices.empty())
    {
        info.blendshapes = &shapes;
        info.blendshapeWeights = const_cast<float*>(weights);
        info.blendshapeCount = active;
    }
    // Sized after the last check, so a refused mesh leaves out untouched. The pointer is taken
    // after resizing, which may move the buffer.
    out.resize_buffer(size_t(count) * stream.stride);
    info.outVertices = out.data();
    return true;
}
