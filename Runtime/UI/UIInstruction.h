#pragma once
// The draw records of a canvas: one UIInstruction per attached canvas renderer
// (two with a pop instruction) and one placeholder per nested canvas, in
// hierarchy order, with the handles through which renderers reach theirs.
//
//   UI::CanvasData data;
//   UI::CanvasHandle handle;
//   UI::AddCanvasRendererToCanvas(fence, handle, data);   // appends a default record
//   handle.GetInstruction().color = ColorRGBAf(1, 0, 0, 1);
//   UI::ClearCanvasData(fence, data);                      // detaches every handle
//
// Main thread only; every edit completes the canvas's batch fence first, since
// the batch jobs read the records.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

namespace UI
{
enum
{
    kMaxUIMaterials = 8
};

// (min x, min y, -max x, -max y) and (max x, max y, -min x, -min y): two boxes
// overlap when every lane of one's first vector is below the other's second.
struct VectorizedBox
{
    Vector4f lower;
    Vector4f upper;
};

VectorizedBox MakeVectorizedBox(const MinMaxAABB& bounds);
inline bool BoxesOverlap(const VectorizedBox& a, const VectorizedBox& b)
{
    return a.lower.x < b.upper.x && a.lower.y < b.upper.y && a.lower.z < b.upper.z && a.lower.w < b.upper.w;
}
// Zero width or height (or none at all).
inline bool IsBoxEmpty(const VectorizedBox& box)
{
    return !BoxesOverlap(box, box);
}

struct UIClipRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool operator==(const UIClipRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The part of a mesh's sub-mesh the canvas draws from: the index range and
// the vertices it names, assigned from a SubMesh.
struct UISubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    UISubMesh() = default;
    UISubMesh(const SubMesh& from)
        : firstByte(from.firstByte), indexCount(from.indexCount), firstVertex(from.firstVertex),
          vertexCount(from.vertexCount)
    {
    }
    SubMesh ToSubMesh() const
    {
        SubMesh out;
        out.firstByte = firstByte;
        out.indexCount = indexCount;
        out.firstVertex = firstVertex;
        out.vertexCount = vertexCount;
        return out;
    }
};

// Laid out for the batch build, which streams a canvas's instructions from
// memory: what it reads of an element fills the first four lines (the
// materials and their count, which the liveness pass reads, in the first; the
// first slot's range ends the fourth), and the other slots' ranges and what it
// reads seldom or never follow.
struct alignas(64) UIInstruction
{
    int32_t materials[kMaxUIMaterials] = {};
    int32_t materialCount = 0;
    TextureID texture;
    SharedMeshData* sharedMeshData = nullptr; // one reference held
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    VectorizedBox box;
    UIClipRect clipRect;
    float inheritedAlpha = 1.0f;
    bool alphaOnly = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool culled = false;
    alignas(16) Matrix4x4f transform = Matrix4x4f::identity;
    MinMaxAABB canvasBounds;
    UISubMesh subMeshes[kMaxUIMaterials];
    // Read for the first element of a sub-batch only.
    Vector4f texelSize;
    TextureID alphaTexture;
    int32_t instructionIndex = 0;
    MinMaxAABB localBounds;

    // Drops the mesh reference (the last one destroys the data).
    void ClearSharedMeshData();
};

// Canvas bounds, box and flatness from the local bounds and the transform.
void SyncWorldRect(UIInstruction& instruction);

struct CanvasData;

struct CanvasHandle
{
    CanvasData* data = nullptr;
    int32_t instructionIndex = -1;
    int32_t slot = -1;
    int32_t eventIndex = -1; // the renderer's absolute depth
    bool IsAttached() const { return data != nullptr; }
    UIInstruction& GetInstruction() const;
    void Reset()
    {
        data = nullptr;
        instructionIndex = slot = eventIndex = -1;
    }
};

enum CanvasDataFlags : uint32_t
{
    kCanvasRebuildBatches = 2,
    kCanvasRebuildOrder = 4
};

struct CanvasData
{
    Matrix4x4f rootWorldToLocal = Matrix4x4f::identity;
    dynamic_array<CanvasHandle*> handles; // null where a renderer left
    dynamic_array<UIInstruction> instructions;
    uint32_t potentialVertexCount = 0;
    uint32_t potentialIndexCount = 0;
    uint32_t flags = 0;
};

inline UIInstruction& CanvasHandle::GetInstruction() const
{
    return data->instructions[size_t(instructionIndex)];
}

void AddCanvasRendererToCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data);
void RemoveCanvasRendererFromCanvas(JobFence& fence, CanvasHandle& handle, CanvasData& data);
// Detaches every handle, releases every record's mesh and zeroes counts and flags.
void ClearCanvasData(JobFence& fence, CanvasData& data);
// The same, also freeing the arrays' storage; counts and flags stay.
void DestroyCanvasData(JobFence& fence, CanvasData& data);
} // namespace UI
