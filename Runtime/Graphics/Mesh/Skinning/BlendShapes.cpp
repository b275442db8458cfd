/*
 * Adds weighted vertex deltas onto a copy of stream 0, or onto four sampled vertices. Both routes
 * go through ForEachActiveFrame, which turns each channel weight above the epsilon into one or two
 * weighted frames with SelectFrames, drops frames whose records leave the array, and hands the
 * rest to the function it was given. Deltas add up, so several channels can move the same vertex.
 */
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"

#include <algorithm>
#include <cstring>

namespace
{
struct FrameWeight
{
    uint32_t frame;
    float weight;
};

// The frames a channel's weight applies, at most two; none for a channel whose
// frame range lies outside the stored arrays.
int SelectFrames(const BlendShapeData& data, const BlendShapeChannel& channel, float w, FrameWeight out[2])
{
    // Widened to 64 bits so that f + c cannot wrap for 32-bit values and slip past the range
    // check.
    const int64_t f = channel.frameIndex, c = channel.frameCount;
    if (f < 0 || c < 1 || f + c > int64_t(data.shapes.size()) || f + c > int64_t(data.fullWeights.size()))
        return 0;
    const float* W = &data.fullWeights[size_t(f)];
    // Below the first full weight, frame 0 scales up from nothing: full weights {50, 100} and w =
    // 25 give it 0.5. A single frame takes this path at any w, so the result can exceed 1; both
    // appliers clamp it.
    if (w < W[0] || c == 1)
    {
        out[0] = {uint32_t(f), w / W[0]};
        return 1;
    }
    int64_t j = 0;
    // Needs ascending full weights. For {50, 100}, w = 75 stops at j = 0 and gives both frames
    // 0.5, while w = 120 stops at the last frame, which then applies whole.
    while (j + 1 <= c - 1 && W[j + 1] < w)
        ++j;
    if (j == c - 1)
    {
        out[0] = {uint32_t(f + j), 1.0f};
        return 1;
    }
    // Equal full weights leave no interval: the upper frame applies whole.
    const float span = W[j + 1] - W[j];
    const float t = span > 0.0f ? (w - W[j]) / span : 1.0f;
    out[0] = {uint32_t(f + j), 1.0f - t};
    out[1] = {uint32_t(f + j + 1), t};
    return 2;
}

bool FrameInRange(const BlendShapeData& data, const BlendShape& frame)
{
    return uint64_t(frame.firstVertex) + frame.vertexCount <= data.vertices.size();
}

inline void Add3(uint8_t* p, const Vector3f& v, float w)
{
    float f[3];
    // Goes through a local array because p is a byte address that need not be aligned for floats.
    std::memcpy(f, p, 12);
    f[0] += v.x * w;
    f[1] += v.y * w;
    f[2] += v.z * w;
    std::memcpy(p, f, 12);
}

template <class Apply> void ForEachActiveFrame(const SkinMeshInfo& info, Apply apply)
{
    const BlendShapeData& data = *info.blendshapes;
    const int count = std::min<int64_t>(info.blendshapeCount, int64_t(data.channels.size()));
    for (int i = 0; i < count; ++i)
    {
        const float w = info.blendshapeWeights[i];
        // The negated comparison also skips a NaN weight.
        if (!(w > kBlendShapeEpsilon))
            continue;
        FrameWeight frames[2];
        const int n = SelectFrames(data, data.channels[i], w, frames);
        for (int k = 0; k < n; ++k)
        {
            const BlendShape& frame = data.shapes[frames[k].frame];
            if (FrameInRange(data, frame))
                apply(frame, frames[k].weight);
        }
    }
}
} // namespace

// Adds to what destination already holds, so the source vertices must be there first. The frame's
// record range is not checked here; a direct caller must ensure it lies inside vertices.
void ApplyBlendShape(const BlendShape& frame, const BlendShapeVertex* vertices, float weight, const SkinMeshInfo& info,
                     uint8_t* destination)
{
    if (weight <= kBlendShapeEpsilon)
        return;
    weight = std::min(weight, 1.0f);
    const bool normals = info.skinNormals && frame.hasNormals;
    const bool tangents = normals && info.skinTangents && frame.hasTangents;
    const BlendShapeVertex* v = vertices + frame.firstVertex;
    for (uint32_t k = 0; k < frame.vertexCount; ++k, ++v)
    {
        if (v->index >= uint32_t(info.vertexCount))
            continue;
        uint8_t* out = destination + size_t(v->index) * info.inStride;
        Add3(out, v->vertex, weight);
        if (normals)
            Add3(out + info.normalOffset, v->normal, weight);
        if (tangents)
            Add3(out + info.tangentOffset, v->tangent, weight);
    }
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* destination)
{
    // Copied before the early return, so destination holds the plain vertices even when there are
    // no shapes. It must have room for vertexCount * inStride bytes.
    std::memcpy(destination, info.inVertices, size_t(info.vertexCount) * info.inStride);
    if (info.blendshapes == nullptr || info.blendshapeWeights == nullptr)
        return;
    const BlendShapeVertex* vertices = info.blendshapes->vertices.data();
    ForEachActiveFrame(info, [&](const BlendShape& frame, float weight)
                       { ApplyBlendShape(frame, vertices, weight, info, destination); });
}

void ApplyBlendShapesToVertices(const SkinMeshInfo& info, const uint32_t indices[4], math::floatNx3& positions,
                                math::floatNx3& normals)
{
    if (info.blendshapes == nullptr || info.blendshapeWeights == nullptr)
        return;
    const BlendShapeVertex* vertices = info.blendshapes->vertices.data();
    ForEachActiveFrame(info,
                       [&](const BlendShape& frame, float weight)
                       {
                           if (weight <= kBlendShapeEpsilon)
                               return;
                           weight = std::min(weight, 1.0f);
                           const BlendShapeVertex* first = vertices + frame.firstVertex;
                           const BlendShapeVertex* last = first + frame.vertexCount;
                           const bool withNormals = info.skinNormals && frame.hasNormals;
                           for (int lane = 0; lane < 4; ++lane)
                           {
                               // The binary search needs each frame's records in ascending index
                               // order. A vertex without a record is not moved by the frame, and
                               // its lane stays as it was.
                               const BlendShapeVertex* found =
                                   std::lower_bound(first, last, indices[lane],
                                                    [](const BlendShapeVertex& v, uint32_t i) { return v.index < i; });
                               if (found == last || found->index != indices[lane])
                                   continue;
                               positions.x[lane] += found->vertex.x * weight;
                               positions.y[lane] += found->vertex.y * weight;
                               positions.z[lane] += found->vertex.z * weight;
                               if (withNormals)
                               {
                                   normals.x[lane] += found->normal.x * weight;
                                   normals.y[lane] += found->normal.y * weight;
                                   normals.z[lane] += found->normal.z * weight;
                               }
                           }
                       });
}

int CalculateActiveBlendShapeCount(const float* weights, int weightCount, int channelCount)
{
    // Scans down from the top, so idle channels below the highest active one are counted: weights
    // {0, 30, 0} give 2.
    for (int i = std::min(weightCount, channelCount) - 1; i >= 0; --i)
        if (weights[i] > kBlendShapeEpsilon)
            return i + 1;
    return 0;
}

const core::string& GetChannelName(const BlendShapeData& data, int index)
{
    static const core::string kEmpty;
    if (index < 0 || size_t(index) >= data.channels.size())
        return kEmpty;
    return data.channels[size_t(index)].name;
}

// Linear search: the lowest index wins when channels share a hash, and -1 means no match.
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].nameHash == nameHash)
            return int(i);
    return -1;
}

void ClearBlendShapes(BlendShapeData& data)
{
    data.Clear();
}
