#include "Runtime/UI/UIBatching.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace UI
{
namespace
{
Tintwork::FastPropertyName MakeName(const char* name)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    return id;
}

struct CanvasPropertyNames
{
    Tintwork::FastPropertyName mainTex = MakeName("_MainTex");
    Tintwork::FastPropertyName mainTexTexelSize = MakeName("_MainTex_TexelSize");
    Tintwork::FastPropertyName alphaTex = MakeName("_AlphaTex");
    Tintwork::FastPropertyName textureSampleAdd = MakeName("_TextureSampleAdd");
    Tintwork::FastPropertyName useClipRect = MakeName("_UseClipRect");
    Tintwork::FastPropertyName clipRect = MakeName("_ClipRect");
};

// Registered on the main thread before the first batch job needs them.
const CanvasPropertyNames& GetPropertyNames()
{
    static const CanvasPropertyNames names;
    return names;
}

bool ClipRectsMatch(const UIClipRect& a, const UIClipRect& b)
{
    const float kEpsilon = 0.000001f;
    return std::fabs(a.x - b.x) <= kEpsilon && std::fabs(a.y - b.y) <= kEpsilon &&
           std::fabs(a.width - b.width) <= kEpsilon && std::fabs(a.height - b.height) <= kEpsilon;
}

// Every index of the slot's range must name a vertex of its own vertex range,
// or the geometry written from it would land in another element's vertices.
bool SubMeshFitsItsMesh(const SharedMeshData& mesh, const SubMesh& subMesh)
{
    const uint64_t indexSize = mesh.GetIndexSize();
    if (uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * indexSize > mesh.m_IndexBuffer.size())
        return false;
    if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > mesh.m_VertexData.GetVertexCount())
        return false;
    const uint8_t* bytes = mesh.m_IndexBuffer.data() + subMesh.firstByte;
    const uint32_t first = subMesh.firstVertex;
    const uint32_t end = subMesh.firstVertex + subMesh.vertexCount;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        uint32_t index;
        if (indexSize == 4)
            std::memcpy(&index, bytes + size_t(i) * 4, 4);
        else
        {
            uint16_t narrow;
            std::memcpy(&narrow, bytes + size_t(i) * 2, 2);
            index = narrow;
        }
        if (index < first || index >= end)
            return false;
    }
    return true;
}

std::atomic<bool> s_ReportedBadIndices{false};
} // namespace

ShaderChannelMask CalculateShaderChannelMask(int32_t flags)
{
    ShaderChannelMask mask =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (flags & kCanvasChannelNormal)
        mask |= 1u << kShaderChannelNormal;
    if (flags & kCanvasChannelTexCoord1)
        mask |= 1u << kShaderChannelTexCoord1;
    if (flags & kCanvasChannelTexCoord2)
        mask |= 1u << kShaderChannelTexCoord2;
    if (flags & kCanvasChannelTexCoord3)
        mask |= 1u << kShaderChannelTexCoord3;
    if (flags & kCanvasChannelTangent)
        mask |= 1u << kShaderChannelTangent;
    return mask;
}

uint32_t CalculateCanvasVertexLayout(int32_t flags, ChannelInfo* channels)
{
    return BuildSingleStreamChannelInfo(CalculateShaderChannelMask(flags), VertexLayouts::kVertexChannelsDefault,
                                        channels);
}

// What placeholders and elements both carry.
static void CopyPlacement(RenderableUIInstruction& record, const UIInstruction& instruction)
{
    record.transform = instruction.transform;
    record.canvasBounds = instruction.canvasBounds;
    record.box = instruction.box;
    record.color = instruction.color;
    record.inheritedAlpha = instruction.inheritedAlpha;
    record.flat = instruction.flat;
    record.renderable = true;
}

bool Populate(RenderableUIInstruction& record, const UIInstruction& instruction, int slot, bool screenSpace,
              bool materialAlive)
{
    record = RenderableUIInstruction();
    if (instruction.nestedCanvas)
    {
        record.nestedCanvas = true;
        CopyPlacement(record, instruction);
        return true;
    }
    if (instruction.culled || instruction.sharedMeshData == nullptr || slot >= instruction.materialCount)
        return false;
    if (screenSpace && IsBoxEmpty(instruction.box))
        return false;
    if (!(instruction.inheritedAlpha > 0.0f) || !(instruction.color.a > 0.0f))
        return false;
    const SubMesh& subMesh = instruction.subMeshes[slot];
    if (subMesh.indexCount == 0 || subMesh.vertexCount == 0 || !materialAlive)
        return false;
    if (!SubMeshFitsItsMesh(*instruction.sharedMeshData, subMesh))
    {
        if (!s_ReportedBadIndices.exchange(true))
            ErrorString("A UI element's indices leave its vertex range; the element is not drawn.");
        return false;
    }
    record.materialID = instruction.materials[slot];
    record.subMesh = subMesh;
    record.texture = instruction.texture;
    record.alphaTexture = instruction.alphaTexture;
    record.texelSize = instruction.texelSize;
    record.alphaOnly = instruction.alphaOnly;
    record.clipEnabled = instruction.clipEnabled;
    record.clipRect = instruction.clipRect;
    CopyPlacement(record, instruction);
    record.sharedMeshData = instruction.sharedMeshData;
    record.sharedMeshData->AddRef();
    return true;
}

uint32_t BreaksBatch(const RenderableUIInstruction& a, const RenderableUIInstruction& b)
{
    if (&a == &b)
        return 0;
    if (!b.flat)
        return 1;
    if (b.nestedCanvas)
        return 2;
    if (a.materialID != b.materialID)
        return 4;
    if (a.clipEnabled != b.clipEnabled)
        return 8;
    if (a.texture != b.texture)
        return 16;
    if (a.alphaOnly != b.alphaOnly)
        return 32;
    if (!a.clipEnabled)
        return 0;
    return ClipRectsMatch(a.clipRect, b.clipRect) ? 0 : 64;
}

bool DepthSortEntry::operator<(const DepthSortEntry& o) const
{
    if (depth != o.depth)
        return depth < o.depth;
    if (materialID != o.materialID)
        return materialID < o.materialID;
    if (texture.m_ID != o.texture.m_ID)
        return texture.m_ID < o.texture.m_ID;
    return index < o.index;
}

int DepthSortLayer::GetDepthFor(const RenderableUIInstruction& record, const RenderableUIInstruction* all) const
{
    int deepest = -1;
    bool breaks = false;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!BoxesOverlap(boxes[i], record.box))
            continue;
        const int depth = entries[i].depth;
        const bool entryBreaks = BreaksBatch(all[entries[i].index], record) != 0;
        if (depth > deepest)
        {
            deepest = depth;
            breaks = entryBreaks;
        }
        else if (depth == deepest)
            breaks = breaks || entryBreaks;
    }
    if (deepest < 0)
        return 0;
    return breaks ? deepest + 1 : deepest;
}

int DepthSortGrid::AddAndGetDepthFor(const RenderableUIInstruction& record, const RenderableUIInstruction* all,
                                     int32_t bucketSize)
{
    const float bucket = float(bucketSize);
    const MinMaxAABB& b = record.canvasBounds;
    const float fx0 = std::floor(b.m_Min.x / bucket), fx1 = std::ceil(b.m_Max.x / bucket);
    const float fy0 = std::floor(b.m_Min.y / bucket), fy1 = std::ceil(b.m_Max.y / bucket);
    // Empty or non-finite bounds touch no cell.
    const bool finite = std::isfinite(fx0) && std::isfinite(fx1) && std::isfinite(fy0) && std::isfinite(fy1) &&
                        std::fabs(fx0) < 2e9f && std::fabs(fx1) < 2e9f && std::fabs(fy0) < 2e9f &&
                        std::fabs(fy1) < 2e9f;
    const int32_t x0 = finite ? int32_t(fx0) : 0, x1 = finite ? int32_t(fx1) : 0;
    const int32_t y0 = finite ? int32_t(fy0) : 0, y1 = finite ? int32_t(fy1) : 0;
    int depth = 0;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
            depth = std::max(depth, cells[std::make_pair(x, y)].GetDepthFor(record, all));
    DepthSortEntry entry;
    entry.index = record.index;
    entry.depth = depth;
    entry.materialID = record.materialID;
    entry.texture = record.texture;
    entry.texelSize = record.texelSize;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            DepthSortLayer& layer = cells[std::make_pair(x, y)];
            layer.entries.push_back(entry);
            layer.boxes.push_back(record.box);
        }
    return depth + baseDepth;
}

int32_t ComputeSortGridBucketSize(float extent, float normalizedSize)
{
    return int32_t(std::min(std::fabs(extent) * normalizedSize, 2147483520.0f));
}

void SortForBatching(const RenderableUIInstruction* records, uint32_t count, RenderableUIInstruction* out,
                     float normalizedBucketSize, int32_t minBucketSize)
{
    MinMaxAABB bounds;
    for (uint32_t i = 0; i < count; ++i)
        if (records[i].canvasBounds.IsValid())
        {
            bounds.Encapsulate(records[i].canvasBounds.m_Min);
            bounds.Encapsulate(records[i].canvasBounds.m_Max);
        }
    int32_t bucket = 120;
    if (count > 0 && bounds.IsValid())
    {
        const Vector3f size = bounds.m_Max - bounds.m_Min;
        bucket = ComputeSortGridBucketSize(std::max(size.x, size.y), normalizedBucketSize);
    }
    bucket = std::max(std::max(bucket, minBucketSize), 1);

    dynamic_array<DepthSortEntry> entries(kMemTempJobAlloc);
    entries.reserve(count);
    DepthSortGrid grid;
    int greatest = 0;
    bool afterBarrier = false;
    int lastBarrierDepth = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderableUIInstruction& record = records[i];
        DepthSortEntry entry;
        entry.index = record.index;
        entry.materialID = record.materialID;
        entry.texture = record.texture;
        entry.texelSize = record.texelSize;
        if (record.flat && !record.nestedCanvas)
        {
            if (afterBarrier)
            {
                grid.cells.clear();
                grid.baseDepth = lastBarrierDepth + 1;
                afterBarrier = false;
            }
            entry.depth = grid.AddAndGetDepthFor(record, records, bucket);
        }
        else
        {
            entry.depth = greatest + 1;
            lastBarrierDepth = entry.depth;
            afterBarrier = true;
        }
        greatest = std::max(greatest, entry.depth);
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    for (uint32_t i = 0; i < count; ++i)
        out[i] = records[entries[i].index];
}

void SubBatch::Destroy()
{
    if (properties != nullptr)
        properties->Release();
    properties = nullptr;
}

CanvasDeviceBuffers::CanvasDeviceBuffers(GfxBuffer* vertices, GfxBuffer* indices, uint32_t vbBytes, uint32_t ibBytes)
    : vertexBytes(vbBytes), indexBytes(ibBytes)
{
    vertexBuffer = vertices;
    indexBuffer = indices;
}

CanvasDeviceBuffers::~CanvasDeviceBuffers()
{
    GfxDevice& device = GetGfxDevice();
    if (vertexBuffer != nullptr)
        device.DeleteBuffer(vertexBuffer);
    if (indexBuffer != nullptr)
        device.DeleteBuffer(indexBuffer);
}

void Batches::Destroy()
{
    WaitOnBatches(*this);
    for (SubBatch& subBatch : subBatches)
        subBatch.Destroy();
    if (buffers != nullptr)
        buffers->Release();
    buffers = nullptr;
    batches.clear();
    subBatches.clear();
    usedSubBatchCount = 0;
    vertexDeclaration = nullptr;
}

void WaitOnBatches(Batches& batches)
{
    if (batches.batchFence.group != nullptr)
        CompleteFenceInternal(batches.batchFence);
    if (batches.geometryJobID != 0)
        GetGfxDevice().PutGeometryJobFence(UniqueSmallID(batches.geometryJobID));
    batches.geometryJobID = 0;
}

static ColorRGBAf ToLinearIfNeeded(ColorRGBAf c, bool linear)
{
    if (linear)
    {
        c.r = Tintwork::GammaToLinearSpace(c.r);
        c.g = Tintwork::GammaToLinearSpace(c.g);
        c.b = Tintwork::GammaToLinearSpace(c.b);
    }
    return c;
}

static SubBatch& NextSubBatch(Batches& batches)
{
    if (size_t(batches.usedSubBatchCount) >= batches.subBatches.size())
        batches.subBatches.push_back(SubBatch());
    SubBatch& subBatch = batches.subBatches[size_t(batches.usedSubBatchCount++)];
    // A sheet last frame's renderers still hold is replaced, never edited.
    if (subBatch.properties != nullptr && subBatch.properties->GetRefCount() != 1)
        subBatch.Destroy();
    if (subBatch.properties == nullptr)
        subBatch.properties = new ShaderPropertySheet(); // the last Release deletes it
    subBatch.properties->Clear();
    subBatch.range = DrawBuffersRange();
    return subBatch;
}

static void FillSubBatchProperties(ShaderPropertySheet& sheet, const RenderableUIInstruction& record)
{
    const CanvasPropertyNames& names = GetPropertyNames();
    sheet.SetTextureWithNoAuxiliaryProperties(names.mainTex, record.texture, kTexDim2D);
    sheet.SetVector(names.mainTexTexelSize, record.texelSize);
    sheet.SetTextureWithNoAuxiliaryProperties(names.alphaTex, record.alphaTexture, kTexDim2D);
    const float add = record.alphaOnly ? 1.0f : 0.0f;
    sheet.SetVector(names.textureSampleAdd, Vector4f(add, add, add, 0.0f));
    sheet.SetFloat(names.useClipRect, record.clipEnabled ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const UIClipRect& r = record.clipRect;
    sheet.SetVector(names.clipRect, record.clipEnabled ? Vector4f(r.x, r.y, r.x + r.width, r.y + r.height)
                                                       : Vector4f(-inf, -inf, inf, inf));
}

static bool JoinsSubBatch(const RenderableUIInstruction& first, const RenderableUIInstruction& next)
{
    if (next.nestedCanvas || next.materialID != first.materialID || next.clipEnabled != first.clipEnabled ||
        next.texture != first.texture || next.alphaOnly != first.alphaOnly)
        return false;
    return !first.clipEnabled || ClipRectsMatch(first.clipRect, next.clipRect);
}

// A record above the sub-batch limit fits nowhere; dropping it keeps the
// build going.
static bool IsOversized(const RenderableUIInstruction& record)
{
    return !record.nestedCanvas && record.subMesh.vertexCount > kMaxSubBatchVertices;
}

void PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    uint32_t count, ColorRGBA32 canvasColor)
{
    const bool linear = Tintwork::GetShaderColorSpace() == 1;
    const ColorRGBAf canvas = ToLinearIfNeeded(ColorRGBAf(canvasColor), linear);
    MinMaxAABB bounds;
    uint32_t vertexTotal = 0, indexTotal = 0;
    bool reportedOversized = false;
    uint32_t i = 0;
    // Skips the records at i that fit no sub-batch.
    auto dropOversized = [&]()
    {
        for (; i < count && IsOversized(sorted[i]); ++i)
        {
            if (!reportedOversized)
                ErrorStringMsg("A UI element of %u vertices exceeds the %d vertices of one draw and is not drawn.",
                               sorted[i].subMesh.vertexCount, int(kMaxSubBatchVertices));
            reportedOversized = true;
            geometry[i] = TransformGeometryInstruction();
            geometry[i].sharedMeshData = sorted[i].sharedMeshData; // its reference goes back with the rest
        }
    };
    dropOversized();
    while (i < count)
    {
        const RenderableUIInstruction& first = sorted[i];
        Batch batch;
        batch.firstSubBatch = batches.usedSubBatchCount;
        if (first.nestedCanvas)
        {
            batch.nestedCanvas = true;
            batches.batches.push_back(batch);
            geometry[i++] = TransformGeometryInstruction();
            dropOversized();
            continue;
        }
        batch.material = PPtr<Material>(first.materialID);
        while (i < count && !sorted[i].nestedCanvas && sorted[i].materialID == first.materialID)
        {
            const RenderableUIInstruction& head = sorted[i];
            SubBatch& subBatch = NextSubBatch(batches);
            FillSubBatchProperties(*subBatch.properties, head);
            subBatch.range.topology = kPrimitiveTriangles;
            subBatch.range.firstIndexByte = 2 * indexTotal;
            subBatch.range.baseVertex = vertexTotal;
            const uint32_t baseVertex = vertexTotal, firstIndex = indexTotal;
            do
            {
                const RenderableUIInstruction& record = sorted[i];
                TransformGeometryInstruction& out = geometry[i];
                out = TransformGeometryInstruction();
                out.sharedMeshData = record.sharedMeshData;
                out.firstVertex = record.subMesh.firstVertex;
                out.vertexCount = record.subMesh.vertexCount;
                out.firstIndexByte = record.subMesh.firstByte;
                out.indexCount = record.subMesh.indexCount;
                out.transform = record.transform;
                out.baseVertex = baseVertex;
                out.valid = true;
                const ColorRGBAf c = ToLinearIfNeeded(record.color, linear);
                out.colorMultiplier =
                    ColorRGBAf(c.r * canvas.r, c.g * canvas.g, c.b * canvas.b, canvas.a * c.a * record.inheritedAlpha);
                if (record.canvasBounds.IsValid())
                {
                    bounds.Encapsulate(record.canvasBounds.m_Min);
                    bounds.Encapsulate(record.canvasBounds.m_Max);
                }
                vertexTotal += record.subMesh.vertexCount;
                indexTotal += record.subMesh.indexCount;
                ++i;
                dropOversized();
            } while (i < count && JoinsSubBatch(head, sorted[i]) &&
                     vertexTotal - baseVertex + sorted[i].subMesh.vertexCount <= kMaxSubBatchVertices);
            subBatch.range.indexCount = indexTotal - firstIndex;
            subBatch.range.vertexCount = vertexTotal - baseVertex;
            batch.subBatchCount++;
        }
        batches.batches.push_back(batch);
    }
    batches.bounds = bounds;
}

namespace
{
ColorRGBA32 ReadVertexColor(const VertexDataInfo& data, uint32_t vertex)
{
    if (!data.HasChannel(kShaderChannelColor))
        return ColorRGBA32(0xFFFFFFFFu);
    const ChannelInfo& c = data.GetChannel(kShaderChannelColor);
    const StreamInfo& s = data.GetStream(c.stream);
    const uint8_t* p = data.GetDataPtr() + s.offset + c.offset + size_t(vertex) * s.stride;
    if (c.dimension == 4 && (c.format == kVertexFormatColor || c.format == kVertexFormatUNorm8))
    {
        ColorRGBA32 color;
        std::memcpy(&color, p, 4);
        return color;
    }
    if (c.dimension == 4 && c.format == kVertexFormatFloat)
    {
        ColorRGBAf f;
        std::memcpy(&f, p, sizeof(f));
        return ColorRGBA32(f);
    }
    return ColorRGBA32(0xFFFFFFFFu);
}

template <class T>
bool ReadChannel(const VertexDataInfo& data, ShaderChannel channel, uint32_t vertex, int dimension, T& out)
{
    if (!data.HasChannel(channel))
        return false;
    const ChannelInfo& c = data.GetChannel(channel);
    if (c.format != kVertexFormatFloat || c.dimension < dimension)
        return false;
    const StreamInfo& s = data.GetStream(c.stream);
    std::memcpy(&out, data.GetDataPtr() + s.offset + c.offset + size_t(vertex) * s.stride, sizeof(float) * dimension);
    return true;
}

void WriteAt(uint8_t* vertex, const ChannelInfo* channels, ShaderChannel channel, const void* value, size_t bytes)
{
    if (channels[channel].dimension != 0)
        std::memcpy(vertex + channels[channel].offset, value, bytes);
}
} // namespace

void WriteUIGeometry(const TransformGeometryInstruction* geometry, uint32_t count, const ChannelInfo* channels,
                     uint32_t stride, int32_t flags, bool linear, uint8_t* vertexOut, uint32_t vertexBytes,
                     uint16_t* indexOut, uint32_t indexBytes)
{
    (void)flags;
    uint32_t v = 0, n = 0;
    for (uint32_t g = 0; g < count; ++g)
    {
        const TransformGeometryInstruction& in = geometry[g];
        if (!in.valid || in.sharedMeshData == nullptr)
            continue;
        if (uint64_t(v + in.vertexCount) * stride > vertexBytes || uint64_t(n + in.indexCount) * 2 > indexBytes)
            break;
        const SharedMeshData& mesh = *in.sharedMeshData;
        const VertexDataInfo& data = mesh.m_VertexData;
        for (uint32_t k = 0; k < in.vertexCount; ++k)
        {
            const uint32_t source = in.firstVertex + k;
            uint8_t* out = vertexOut + size_t(v + k) * stride;
            Vector3f position;
            if (!ReadChannel(data, kShaderChannelVertex, source, 3, position))
                position = Vector3f(0.0f, 0.0f, 0.0f);
            position = in.transform.MultiplyPoint3(position);
            WriteAt(out, channels, kShaderChannelVertex, &position, 12);
            if (channels[kShaderChannelNormal].dimension != 0)
            {
                Vector3f normal(0.0f, 0.0f, -1.0f);
                if (ReadChannel(data, kShaderChannelNormal, source, 3, normal))
                    normal = in.transform.MultiplyVector3(normal);
                WriteAt(out, channels, kShaderChannelNormal, &normal, 12);
            }
            ColorRGBAf color(ReadVertexColor(data, source));
            color = ToLinearIfNeeded(color, linear);
            color.r *= in.colorMultiplier.r;
            color.g *= in.colorMultiplier.g;
            color.b *= in.colorMultiplier.b;
            color.a *= in.colorMultiplier.a;
            const ColorRGBA32 packed(color);
            WriteAt(out, channels, kShaderChannelColor, &packed, 4);
            for (int uv = 0; uv < 4; ++uv)
            {
                const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + uv);
                if (channels[channel].dimension == 0)
                    continue;
                float value[2] = {0.0f, 0.0f};
                ReadChannel(data, channel, source, 2, value);
                WriteAt(out, channels, channel, value, 8);
            }
            if (channels[kShaderChannelTangent].dimension != 0)
            {
                Vector4f tangent(1.0f, 0.0f, 0.0f, -1.0f);
                if (ReadChannel(data, kShaderChannelTangent, source, 4, tangent))
                    tangent =
                        Vector4f(in.transform.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z)), tangent.w);
                WriteAt(out, channels, kShaderChannelTangent, &tangent, 16);
            }
        }
        const uint8_t* indices = mesh.m_IndexBuffer.data() + in.firstIndexByte;
        const bool wide = mesh.GetIndexSize() == 4;
        for (uint32_t k = 0; k < in.indexCount; ++k)
        {
            uint32_t index;
            if (wide)
                std::memcpy(&index, indices + size_t(k) * 4, 4);
            else
            {
                uint16_t narrow;
                std::memcpy(&narrow, indices + size_t(k) * 2, 2);
                index = narrow;
            }
            indexOut[n + k] = uint16_t((v - in.baseVertex) + (index - in.firstVertex));
        }
        v += in.vertexCount;
        n += in.indexCount;
    }
}

namespace
{
// The job arrays are sized without constructing their records.
static_assert(std::is_trivially_copyable_v<RenderableUIInstruction> &&
                  std::is_trivially_destructible_v<RenderableUIInstruction>,
              "records are written whole before they are read");
static_assert(std::is_trivially_copyable_v<TransformGeometryInstruction> &&
                  std::is_trivially_destructible_v<TransformGeometryInstruction>,
              "geometry instructions are written whole before they are read");

struct BatchBuildData
{
    BatchBuildData()
        : renderables(kMemTempJobAlloc), sorted(kMemTempJobAlloc), geometry(kMemTempJobAlloc),
          liveSlots(kMemTempJobAlloc)
    {
    }
    uint32_t totalVertexCount = 0;
    uint32_t totalIndexCount = 0;
    uint32_t renderableCount = 0;
    dynamic_array<RenderableUIInstruction> renderables;
    dynamic_array<RenderableUIInstruction> sorted;
    dynamic_array<TransformGeometryInstruction> geometry;
    dynamic_array<uint8_t> liveSlots; // bit k: slot k's material exists
    MinMaxAABB bounds;
    float normalizedBucketSize = 0.1f;
    int32_t minBucketSize = 120;
    ColorRGBA32 canvasColor;
    Batches* batches = nullptr;
};

struct PreprocessUIInstructionsData
{
    BlockRange ranges[kMaxBlockRangeJobs];
    uint32_t renderableCount[kMaxBlockRangeJobs] = {};
    uint32_t vertexCount[kMaxBlockRangeJobs] = {};
    uint32_t indexCount[kMaxBlockRangeJobs] = {};
    MinMaxAABB bounds[kMaxBlockRangeJobs];
    size_t blockCount = 0;
    bool screenSpace = true;
    BatchBuildData* build = nullptr;
    const UIInstruction* instructions = nullptr;
};

struct UIGeometryJobData
{
    GeometryJobData header;
    JobFence prepare; // the grouping that fills the geometry instructions
    BatchBuildData* build = nullptr;
    bool linear = false;
    int32_t channelFlags = 0;
    uint32_t stride = 0;
    ChannelInfo channels[kShaderChannelCount] = {};
};

void GenerateRenderableUIInstructionJob(void* userData, unsigned block)
{
    PreprocessUIInstructionsData& job = *static_cast<PreprocessUIInstructionsData*>(userData);
    BatchBuildData& build = *job.build;
    const BlockRange& range = job.ranges[block];
    RenderableUIInstruction* out = build.renderables.data() + range.startIndex * kMaxUIMaterials;
    uint32_t written = 0, vertices = 0, indices = 0;
    MinMaxAABB bounds;
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const UIInstruction& instruction = job.instructions[i];
        const int slots = std::max(1, std::min<int>(instruction.materialCount, kMaxUIMaterials));
        for (int slot = 0; slot < slots; ++slot)
        {
            RenderableUIInstruction& record = out[written];
            if (!Populate(record, instruction, slot, job.screenSpace, (build.liveSlots[i] >> slot) & 1))
                continue;
            written++;
            vertices += record.subMesh.vertexCount;
            indices += record.subMesh.indexCount;
            if (record.canvasBounds.IsValid())
            {
                bounds.Encapsulate(record.canvasBounds.m_Min);
                bounds.Encapsulate(record.canvasBounds.m_Max);
            }
        }
    }
    job.renderableCount[block] = written;
    job.vertexCount[block] = vertices;
    job.indexCount[block] = indices;
    job.bounds[block] = bounds;
}

void GenerateRenderableUIInstructionCombineJob(void* userData)
{
    PreprocessUIInstructionsData* job = static_cast<PreprocessUIInstructionsData*>(userData);
    BatchBuildData& build = *job->build;
    uint32_t next = 0;
    for (size_t block = 0; block < job->blockCount; ++block)
    {
        RenderableUIInstruction* from = build.renderables.data() + job->ranges[block].startIndex * kMaxUIMaterials;
        for (uint32_t k = 0; k < job->renderableCount[block]; ++k, ++next)
        {
            if (from + k != build.renderables.data() + next)
                build.renderables[next] = from[k];
            build.renderables[next].index = int32_t(next);
        }
        build.totalVertexCount += job->vertexCount[block];
        build.totalIndexCount += job->indexCount[block];
        if (job->vertexCount[block] > 0 && job->bounds[block].IsValid())
        {
            build.bounds.Encapsulate(job->bounds[block].m_Min);
            build.bounds.Encapsulate(job->bounds[block].m_Max);
        }
    }
    build.renderableCount = next;
    ORRERY_DELETE(job, kMemTempJobAlloc);
}

void SortForBatchingJob(void* userData)
{
    BatchBuildData& build = *static_cast<BatchBuildData*>(userData);
    build.sorted.resize_buffer(build.renderableCount);
    SortForBatching(build.renderables.data(), build.renderableCount, build.sorted.data(), build.normalizedBucketSize,
                    build.minBucketSize);
    build.renderables.clear();
}

void PrepareBatchesJob(void* userData)
{
    BatchBuildData& build = *static_cast<BatchBuildData*>(userData);
    build.geometry.resize_buffer(build.renderableCount);
    PrepareBatches(*build.batches, build.sorted.data(), build.geometry.data(), build.renderableCount,
                   build.canvasColor);
    build.sorted.clear();
}

// Mesh references of every sorted record go back, written or not.
void ReleaseBuild(BatchBuildData* build)
{
    for (TransformGeometryInstruction& g : build->geometry)
        if (g.sharedMeshData != nullptr)
            g.sharedMeshData->Release();
    ORRERY_DELETE(build, kMemTempJobAlloc);
}

void UIGeometryJob(void* userData)
{
    UIGeometryJobData* job = static_cast<UIGeometryJobData*>(userData);
    CompleteFenceInternal(job->prepare);
    BatchBuildData* build = job->build;
    if (job->header.vertexData != nullptr && job->header.indexData != nullptr && !build->geometry.empty())
        WriteUIGeometry(build->geometry.data(), uint32_t(build->geometry.size()), job->channels, job->stride,
                        job->channelFlags, job->linear, static_cast<uint8_t*>(job->header.vertexData),
                        job->header.vertexSize, static_cast<uint16_t*>(job->header.indexData), job->header.indexSize);
    ReleaseBuild(build);
    ORRERY_DELETE(job, kMemTempJobAlloc);
}
} // namespace

void PrepareOutput(Batches& batches, uint32_t vertexCount, uint32_t indexCount, int32_t channelFlags)
{
    batches.stride = CalculateCanvasVertexLayout(channelFlags, batches.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(VertexChannelsInfo(batches.channels));
    batches.vertexDeclaration =
        format != nullptr ? format->GetVertexDeclaration(GetGfxDevice(), CalculateShaderChannelMask(channelFlags))
                          : nullptr;
    const uint32_t vertexBytes = batches.stride * vertexCount;
    const uint32_t indexBytes = 2 * indexCount;
    CanvasDeviceBuffers* current = static_cast<CanvasDeviceBuffers*>(batches.buffers);
    if (current != nullptr && current->GetRefCount() == 1 && current->vertexBytes >= vertexBytes &&
        current->indexBytes >= indexBytes)
        return;
    if (batches.buffers != nullptr)
        batches.buffers->Release();
    batches.buffers = nullptr;
    if (vertexCount == 0 && indexCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc vb;
    vb.size = std::max(vertexBytes, 1u);
    vb.target = kGfxBufferTargetVertex;
    vb.mode = kGfxBufferModeDynamic;
    GfxBufferDesc ib = vb;
    ib.size = std::max(indexBytes, 1u);
    ib.target = kGfxBufferTargetIndex;
    batches.buffers = new CanvasDeviceBuffers(device.CreateBuffer(vb, nullptr, 0), device.CreateBuffer(ib, nullptr, 0),
                                              uint32_t(vb.size), uint32_t(ib.size));
}

void ScheduleUIJobsForInstructions(Batches& batches, uint32_t instructionCount, const UIInstruction* instructions,
                                   uint32_t vertexCount, uint32_t indexCount, const CanvasJobData& jobData, float alpha)
{
    WaitOnBatches(batches);
    batches.batches.resize_initialized(0);
    batches.usedSubBatchCount = 0;
    batches.bounds = MinMaxAABB();
    PrepareOutput(batches, vertexCount, indexCount, jobData.additionalShaderChannels);
    if (instructionCount == 0 || vertexCount == 0 || indexCount == 0)
        return;

    GetPropertyNames();
    BatchBuildData* build = ORRERY_NEW(BatchBuildData, kMemTempJobAlloc)();
    build->renderables.resize_buffer(size_t(instructionCount) * kMaxUIMaterials); // written before read
    build->normalizedBucketSize = jobData.normalizedBucketSize;
    build->minBucketSize = jobData.minBucketSize;
    build->canvasColor = ColorRGBA32(0xFFFFFFFFu);
    build->canvasColor.a = uint8_t(std::clamp(int(alpha * 255.0f + 0.5f), 0, 255));
    build->batches = &batches;
    // The id map is main-thread only: the jobs get the slots' liveness.
    build->liveSlots.resize_initialized(instructionCount);
    int32_t lastID = 0;
    bool lastAlive = false;
    for (uint32_t i = 0; i < instructionCount; ++i)
    {
        uint8_t mask = 0;
        const UIInstruction& instruction = instructions[i];
        for (int slot = 0; slot < std::min<int>(instruction.materialCount, kMaxUIMaterials); ++slot)
        {
            const int32_t id = instruction.materials[slot];
            if (id != lastID || id == 0)
            {
                lastID = id;
                lastAlive = id != 0 && Object::IDToPointer(id) != nullptr;
            }
            if (lastAlive)
                mask |= uint8_t(1u << slot);
        }
        build->liveSlots[i] = mask;
    }

    PreprocessUIInstructionsData* expand = ORRERY_NEW(PreprocessUIInstructionsData, kMemTempJobAlloc)();
    expand->blockCount =
        ConfigureBlockRangesWithMinIndicesPerJob(expand->ranges, instructionCount, kMinInstructionsPerExpansionJob);
    expand->screenSpace = jobData.screenSpace;
    expand->build = build;
    expand->instructions = instructions;
    JobFence expanded;
    ScheduleJobForEachInternal(expanded, GenerateRenderableUIInstructionJob, expand, int(expand->blockCount),
                               GenerateRenderableUIInstructionCombineJob);
    JobFence sortedFence;
    ScheduleJobDependsInternal(sortedFence, SortForBatchingJob, build, expanded);
    ScheduleJobDependsInternal(batches.batchFence, PrepareBatchesJob, build, sortedFence);
    ClearFenceWithoutSync(expanded);
    ClearFenceWithoutSync(sortedFence);

    // The device runs the geometry job without a dependency: it waits for the
    // grouping itself.
    UIGeometryJobData* geometry = ORRERY_NEW(UIGeometryJobData, kMemTempJobAlloc)();
    geometry->prepare = batches.batchFence;
    geometry->build = build;
    geometry->linear = Tintwork::GetShaderColorSpace() == 1;
    geometry->channelFlags = jobData.additionalShaderChannels;
    geometry->stride = batches.stride;
    std::memcpy(geometry->channels, batches.channels, sizeof(geometry->channels));
    GfxDevice& device = GetGfxDevice();
    const UniqueSmallID id = device.GetGeometryJobIDs().CreateID();
    batches.geometryJobID = id.value;
    GeometryJobInstruction instruction;
    instruction.fence = id;
    instruction.data = &geometry->header;
    if (batches.buffers != nullptr)
    {
        instruction.vertexBuffer = batches.buffers->vertexBuffer;
        instruction.vertexSize = batches.stride * vertexCount;
        instruction.indexBuffer = batches.buffers->indexBuffer;
        instruction.indexSize = 2 * indexCount;
    }
    device.ScheduleGeometryJobsInternal(UIGeometryJob, &instruction, 1);
}
} // namespace UI
