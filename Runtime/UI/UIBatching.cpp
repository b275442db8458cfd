#include "Runtime/UI/UIBatching.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Threads/AtomicList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
bool SubMeshFitsItsMesh(const SharedMeshData& mesh, const UISubMesh& subMesh)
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

// Encapsulate without the library's NaN-aware min and max: callers pass valid
// bounds, which hold no NaN.
inline void Grow(MinMaxAABB& into, const MinMaxAABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        into.m_Min[axis] = b.m_Min[axis] < into.m_Min[axis] ? b.m_Min[axis] : into.m_Min[axis];
        into.m_Max[axis] = b.m_Max[axis] > into.m_Max[axis] ? b.m_Max[axis] : into.m_Max[axis];
    }
}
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

namespace
{
// Populate without the mesh reference: the batch build takes one per run of
// records that share a mesh. indicesChecked names the mesh and slot whose
// indices were last found sound, so that a run of one mesh checks them once.
struct CheckedSlot
{
    const SharedMeshData* mesh = nullptr;
    UISubMesh subMesh;
};

bool SameSubMesh(const UISubMesh& a, const UISubMesh& b)
{
    return a.firstByte == b.firstByte && a.indexCount == b.indexCount && a.firstVertex == b.firstVertex &&
           a.vertexCount == b.vertexCount;
}

enum class SlotKind
{
    kNone,        // draws nothing
    kPlaceholder, // a nested canvas's place
    kElement
};

// The index check of a slot not checked last, out of line: runs of one mesh
// and range check once.
[[gnu::noinline]] SlotKind CheckSlotIndices(const UIInstruction& instruction, const UISubMesh& subMesh,
                                            CheckedSlot* checked)
{
    if (!SubMeshFitsItsMesh(*instruction.sharedMeshData, subMesh))
    {
        if (!s_ReportedBadIndices.exchange(true))
            ErrorString("A UI element's indices leave its vertex range; the element is not drawn.");
        return SlotKind::kNone;
    }
    if (checked != nullptr)
    {
        checked->mesh = instruction.sharedMeshData;
        checked->subMesh = subMesh;
    }
    return SlotKind::kElement;
}

// Inline: the expansion classifies every slot.
inline SlotKind ClassifySlot(const UIInstruction& instruction, int slot, bool screenSpace, bool materialAlive,
                             CheckedSlot* checked)
{
    if (instruction.nestedCanvas)
        return SlotKind::kPlaceholder;
    if (instruction.culled || instruction.sharedMeshData == nullptr || slot >= instruction.materialCount)
        return SlotKind::kNone;
    if (screenSpace && IsBoxEmpty(instruction.box))
        return SlotKind::kNone;
    if (!(instruction.inheritedAlpha > 0.0f) || !(instruction.color.a > 0.0f))
        return SlotKind::kNone;
    const UISubMesh& subMesh = instruction.subMeshes[slot];
    if (subMesh.indexCount == 0 || subMesh.vertexCount == 0 || !materialAlive)
        return SlotKind::kNone;
    const bool known =
        checked != nullptr && checked->mesh == instruction.sharedMeshData && SameSubMesh(checked->subMesh, subMesh);
    return known ? SlotKind::kElement : CheckSlotIndices(instruction, subMesh, checked);
}

bool PopulateUnreferenced(RenderableUIInstruction& record, const UIInstruction& instruction, int slot, bool screenSpace,
                          bool materialAlive, CheckedSlot* checked)
{
    // Cleared in full only for placeholders: an element sets every field below.
    record.sharedMeshData = nullptr;
    record.renderable = false;
    const SlotKind kind = ClassifySlot(instruction, slot, screenSpace, materialAlive, checked);
    if (kind == SlotKind::kNone)
        return false;
    if (kind == SlotKind::kPlaceholder)
    {
        record = RenderableUIInstruction();
        record.nestedCanvas = true;
        CopyPlacement(record, instruction);
        return true;
    }
    const UISubMesh& subMesh = instruction.subMeshes[slot];
    record.index = 0;
    record.nestedCanvas = false;
    record.materialID = instruction.materials[slot];
    record.subMesh = subMesh.ToSubMesh();
    record.texture = instruction.texture;
    record.alphaTexture = instruction.alphaTexture;
    record.texelSize = instruction.texelSize;
    record.alphaOnly = instruction.alphaOnly;
    record.clipEnabled = instruction.clipEnabled;
    record.clipRect = instruction.clipRect;
    CopyPlacement(record, instruction);
    record.sharedMeshData = instruction.sharedMeshData;
    return true;
}
} // namespace

bool Populate(RenderableUIInstruction& record, const UIInstruction& instruction, int slot, bool screenSpace,
              bool materialAlive)
{
    if (!PopulateUnreferenced(record, instruction, slot, screenSpace, materialAlive, nullptr))
        return false;
    if (record.sharedMeshData != nullptr)
        record.sharedMeshData->AddRef();
    return true;
}

namespace
{
// The first reason two distinct records cannot share a batch, as a flag; the
// full records and the sort's compact ones answer alike.
template <class Record> uint32_t FirstBatchBreak(const Record& a, const Record& b)
{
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
} // namespace

uint32_t BreaksBatch(const RenderableUIInstruction& a, const RenderableUIInstruction& b)
{
    if (&a == &b)
        return 0;
    return FirstBatchBreak(a, b);
}

int32_t ComputeSortGridBucketSize(float extent, float normalizedSize)
{
    return int32_t(std::min(std::fabs(extent) * normalizedSize, 2147483520.0f));
}

// Named, not anonymous: the sort scratch below holds these types.
namespace uibatching_detail
{
inline bool HasFiniteArea(const MinMaxAABB& b)
{
    return std::isfinite(b.m_Min.x) && std::isfinite(b.m_Min.y) && std::isfinite(b.m_Max.x) &&
           std::isfinite(b.m_Max.y) && b.m_Min.x <= b.m_Max.x && b.m_Min.y <= b.m_Max.y;
}

// What the batching sort and the grouping read of a record: about a third of
// the record's bytes, so that their passes and the grid's lookups stay in cache.
struct SortRecord
{
    VectorizedBox box;
    MinMaxAABB canvasBounds;
    UIClipRect clipRect;
    int32_t materialID;
    uint32_t texture;
    // The grouping's: the slot's counts, and the instruction whose texel size
    // and alpha texture a sub-batch sheet reads.
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t instruction;
    bool flat;
    bool nestedCanvas;
    bool clipEnabled;
    bool alphaOnly;
};

// From a record, or straight from an element's instruction and slot: both
// carry the placement and clipping under the same names.
template <class Placement>
SortRecord MakeSortRecord(const Placement& record, int32_t materialID, TextureID texture, const SubMesh& subMesh,
                          uint32_t instruction)
{
    SortRecord out;
    out.vertexCount = subMesh.vertexCount;
    out.indexCount = subMesh.indexCount;
    out.instruction = instruction;
    out.box = record.box;
    out.canvasBounds = record.canvasBounds;
    out.clipRect = record.clipRect;
    out.materialID = materialID;
    out.texture = texture.m_ID;
    out.flat = record.flat;
    out.nestedCanvas = record.nestedCanvas;
    out.clipEnabled = record.clipEnabled;
    out.alphaOnly = record.alphaOnly;
    return out;
}

SortRecord MakeSortRecord(const RenderableUIInstruction& record, uint32_t instruction = 0)
{
    return MakeSortRecord(record, record.materialID, record.texture, record.subMesh, instruction);
}

// The upper 3x4 of a transform, kept in locals across the byte writes.
struct Affine
{
    float m[12];
    Affine() = default;
    explicit Affine(const Matrix4x4f& from)
    {
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                m[column * 3 + row] = from.Get(row, column);
    }
    // As Matrix4x4f::MultiplyPoint3 and MultiplyVector3.
    Vector3f Point(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z + m[9], m[1] * v.x + m[4] * v.y + m[7] * v.z + m[10],
                        m[2] * v.x + m[5] * v.y + m[8] * v.z + m[11]);
    }
    Vector3f Direction(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                        m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
};

// What the geometry job reads of a record, under two cache lines where the
// full record spans more than four: the transform's upper 3x4 and the tint
// made ready.
struct GeometryRecord
{
    const SharedMeshData* mesh; // null for a nested canvas's placeholder
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    Affine transform;
    ColorRGBAf tint;
};

// BreaksBatch's answer for two distinct records.
uint32_t BreaksBatch(const SortRecord& a, const SortRecord& b)
{
    return FirstBatchBreak(a, b);
}

enum
{
    kMaxGridCellsPerAxis = 64
};

// The finite-area bounds' union and their summed larger sides, from which the
// cells are sized.
struct GridExtent
{
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    double sizeSum = 0.0;
    uint32_t sized = 0;

    void Add(const MinMaxAABB& b)
    {
        if (!HasFiniteArea(b))
            return;
        minX = b.m_Min.x < minX ? b.m_Min.x : minX;
        minY = b.m_Min.y < minY ? b.m_Min.y : minY;
        maxX = b.m_Max.x > maxX ? b.m_Max.x : maxX;
        maxY = b.m_Max.y > maxY ? b.m_Max.y : maxY;
        AddSize(b);
    }
    // The size alone, of bounds of finite area.
    void AddSize(const MinMaxAABB& b)
    {
        const float w = b.m_Max.x - b.m_Min.x, h = b.m_Max.y - b.m_Min.y;
        sizeSum += double(w > h ? w : h);
        ++sized;
    }
};

// Two records overlap only where their boxes share area, and every point of a
// box lies in a cell its bounds touch; with inclusive, monotone cell ranges any
// overlapping pair shares a cell whatever the cell size. So the depth a record
// gets does not depend on the cell size, which is chosen for speed: about two
// average elements wide, never coarser than the configured bucket nor finer
// than kMaxGridCellsPerAxis cells across the canvas.
struct GridCells
{
    float originX = 0.0f, originY = 0.0f, inverseBucket = 0.0f;
    int32_t width = 1, height = 1;

    GridCells() = default;
    GridCells(const SortRecord* records, uint32_t count, float normalizedBucketSize, int32_t minBucketSize)
    {
        GridExtent extent;
        for (uint32_t i = 0; i < count; ++i)
            extent.Add(records[i].canvasBounds);
        *this = GridCells(extent, normalizedBucketSize, minBucketSize);
    }
    // The configured bucket is the larger extent of the records' bounds times
    // the normalised size, at least the minimum.
    GridCells(const GridExtent& e, float normalizedBucketSize, int32_t minBucketSize)
    {
        if (e.sized == 0)
            return;
        originX = e.minX;
        originY = e.minY;
        const float extent = std::max(e.maxX - e.minX, e.maxY - e.minY);
        const int32_t configured = ComputeSortGridBucketSize(extent, normalizedBucketSize);
        float bucket = float(std::max(std::max(configured, minBucketSize), 1));
        bucket = std::min(bucket, float(2.0 * e.sizeSum / e.sized));
        bucket = std::max(bucket, extent / float(kMaxGridCellsPerAxis));
        inverseBucket = bucket > 0.0f && std::isfinite(bucket) ? 1.0f / bucket : 0.0f;
        width = Cell(e.maxX, e.minX) + 1;
        height = Cell(e.maxY, e.minY) + 1;
    }

    // Monotone in v, clamped into the grid.
    // The floor of a scaled position: below one (or NaN) is cell 0, and from
    // one on truncation is the floor.
    int32_t Cell(float v, float origin) const
    {
        const float c = (v - origin) * inverseBucket;
        if (!(c >= 1.0f))
            return 0;
        return c >= float(kMaxGridCellsPerAxis - 1) ? kMaxGridCellsPerAxis - 1 : int32_t(c);
    }
    // The inclusive cell range of bounds of finite area.
    void Range(const MinMaxAABB& b, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) const
    {
        x0 = Cell(b.m_Min.x, originX);
        x1 = Cell(b.m_Max.x, originX);
        y0 = Cell(b.m_Min.y, originY);
        y1 = Cell(b.m_Max.y, originY);
    }
};

// BoxesOverlap in one four-wide compare where there is one: the walk below
// runs it for every node of a cell, and the scalar form's four branches
// mispredict on boxes that touch.
inline bool BoxesOverlapInGrid(const VectorizedBox& a, const VectorizedBox& b)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(&a.lower.x), _mm_loadu_ps(&b.upper.x))) == 0xF;
#else
    return BoxesOverlap(a, b);
#endif
}

// Records are added in hierarchy order and get their depths as they come.
class DepthGrid
{
public:
    struct Node
    {
        VectorizedBox box;
        uint32_t record;
        int32_t depth; // the record's, kept here so that a visit reads one line
        int32_t next;
    };
    // The grid's cells and nodes live in storage the caller keeps.
    struct Storage
    {
        dynamic_array<int32_t> heads{kMemRenderer};
        dynamic_array<uint32_t> epochs{kMemRenderer};
        dynamic_array<Node> nodes{kMemRenderer};
    };

    DepthGrid(const GridCells& cells, uint32_t count, Storage& storage)
        : m_Cells(cells), m_Heads(storage.heads), m_Epochs(storage.epochs), m_Nodes(storage.nodes)
    {
        const size_t cellCount = size_t(m_Cells.width) * m_Cells.height;
        m_Heads.resize_buffer(cellCount);
        m_Epochs.resize_buffer(0);
        m_Epochs.resize_initialized(cellCount);
        m_Nodes.resize_buffer(0);
        m_Nodes.reserve(count);
    }

    // Empties the grid: later records see none of the earlier ones.
    void Clear()
    {
        ++m_Epoch;
        m_Nodes.resize_buffer(0);
    }

    // The deepest overlapping record's depth, one more where it breaks the
    // batch with this one, at least base; then the record joins the grid.
    int32_t AddAndGetDepth(const SortRecord* records, uint32_t index, int32_t base)
    {
        const SortRecord& record = records[index];
        const MinMaxAABB& b = record.canvasBounds;
        if (!HasFiniteArea(b))
            return base;
        int32_t x0, x1, y0, y1;
        m_Cells.Range(b, x0, x1, y0, y1);
        // Locals: the grid's arrays are reached through references, which the
        // node writes below would otherwise make every access reload.
        int32_t* const heads = m_Heads.data();
        uint32_t* const epochs = m_Epochs.data();
        const uint32_t epoch = m_Epoch;
        const size_t width = size_t(m_Cells.width);
        const VectorizedBox box = record.box;
        int32_t depth = base;
        const Node* const nodes = m_Nodes.data();
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
            {
                const size_t cell = size_t(y) * width + x;
                if (epochs[cell] != epoch)
                    continue;
                for (int32_t n = heads[cell]; n >= 0; n = nodes[n].next)
                {
                    const Node& node = nodes[n];
                    const int32_t other = node.depth;
                    if (other + 1 <= depth || !BoxesOverlapInGrid(node.box, box))
                        continue;
                    depth = std::max(depth, BreaksBatch(records[node.record], record) != 0 ? other + 1 : other);
                }
            }
        const size_t used = m_Nodes.size();
        const size_t added = size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1);
        m_Nodes.resize_buffer(used + added);
        if (m_Nodes.size() != used + added)
            return depth; // out of memory: later records do not see this one
        Node* out = m_Nodes.data() + used;
        int32_t next = int32_t(used);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x, ++out, ++next)
            {
                const size_t cell = size_t(y) * width + x;
                out->box = box;
                out->record = index;
                out->depth = depth;
                out->next = epochs[cell] == epoch ? heads[cell] : -1;
                epochs[cell] = epoch;
                heads[cell] = next;
            }
        return depth;
    }

private:
    const GridCells m_Cells;
    uint32_t m_Epoch = 1;
    dynamic_array<int32_t>& m_Heads;
    dynamic_array<uint32_t>& m_Epochs;
    dynamic_array<Node>& m_Nodes;
};

struct SortItem
{
    uint64_t key;
    uint32_t index;
};

// Stable, so records of one key keep their hierarchy order.
void RadixSortByKey(dynamic_array<SortItem>& items, uint64_t maxKey, dynamic_array<SortItem>& scratch)
{
    scratch.resize_buffer(items.size());
    for (int shift = 0; shift < 64 && (maxKey >> shift) != 0; shift += 8)
    {
        uint32_t counts[257] = {};
        for (const SortItem& item : items)
            counts[((item.key >> shift) & 0xFF) + 1]++;
        for (int d = 0; d < 256; ++d)
            counts[d + 1] += counts[d];
        for (const SortItem& item : items)
            scratch[counts[(item.key >> shift) & 0xFF]++] = item;
        items.swap(scratch);
    }
}

// Material ids are signed: the bias keeps their order unsigned.
inline uint64_t MaterialTexturePair(const SortRecord& record)
{
    return (uint64_t(uint32_t(record.materialID) ^ 0x80000000u) << 32) | record.texture;
}

// Dense ranks of the (material, texture) pairs in their sorting order.
void RankMaterialTexturePairs(const SortRecord* records, uint32_t count, dynamic_array<uint32_t>& ranks,
                              uint32_t& pairCount, dynamic_array<uint64_t>& pairs)
{
    auto pairOf = [records](uint32_t i) { return MaterialTexturePair(records[i]); };
    pairs.resize_buffer(0);
    for (uint32_t i = 0; i < count; ++i)
        if (i == 0 || pairOf(i) != pairs.back())
            pairs.push_back(pairOf(i));
    std::sort(pairs.begin(), pairs.end());
    pairs.resize_buffer(size_t(std::unique(pairs.begin(), pairs.end()) - pairs.begin()));
    ranks.resize_buffer(count);
    uint64_t last = 0;
    uint32_t lastRank = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t pair = pairOf(i);
        if (i == 0 || pair != last)
        {
            last = pair;
            lastRank = uint32_t(std::lower_bound(pairs.begin(), pairs.end(), pair) - pairs.begin());
        }
        ranks[i] = lastRank;
    }
    pairCount = uint32_t(pairs.size());
}

// A node of a block's grid in the sort by blocks.
struct BlockGridNode
{
    VectorizedBox box;
    uint32_t record;
    int16_t x0, y0; // the record's first cell
};
// The inclusive cells a grid record touches; none (x1 < x0) for the rest.
struct CellSpan
{
    int16_t x0, x1, y0, y1;
};
// Records outside the grid: barriers, and records without finite area.
constexpr CellSpan kNoCellSpan{0, -1, 0, -1}, kBarrierSpan{1, -1, 1, -1};
inline bool IsBarrierSpan(const CellSpan& span)
{
    return span.x0 == kBarrierSpan.x0 && span.x1 == kBarrierSpan.x1;
}
// A block's share of the sort by blocks: its records' nodes by cell, each
// cell's in hierarchy order, and the earlier overlapping records its records
// found.
struct SortBlockStorage
{
    // Over the block's rows of cells: cell c's nodes are [cellFirst[c], cellFirst[c + 1]).
    dynamic_array<uint32_t> cellFirst{kMemRenderer};
    dynamic_array<BlockGridNode> nodes{kMemRenderer};
    dynamic_array<uint32_t> edges{kMemRenderer}; // earlier record << 1 | 1 where it breaks the batch
    dynamic_array<uint64_t> pairs{kMemRenderer}; // the block's (material, texture) pairs, runs merged
};
} // namespace uibatching_detail
using namespace uibatching_detail;

// What one sort works in; a canvas keeps its own so that warm frames allocate nothing.
struct BatchSortScratch
{
    dynamic_array<int32_t> depths{kMemRenderer};
    dynamic_array<uint32_t> ranks{kMemRenderer};
    dynamic_array<uint64_t> pairs{kMemRenderer};
    dynamic_array<SortItem> items{kMemRenderer}, radix{kMemRenderer};
    dynamic_array<uint32_t> keyStarts{kMemRenderer}; // the counting pass's, one a key
    dynamic_array<SortRecord> sortRecords{kMemRenderer};
    dynamic_array<uint32_t> baseVertices{kMemRenderer};      // the grouping's, per sorted record
    dynamic_array<SharedMeshData*> references{kMemRenderer}; // the build's mesh references
    DepthGrid::Storage grid;
    // The sort by blocks': per block, and per record where its edges end.
    SortBlockStorage blocks[kMaxBlockRangeJobs];
    dynamic_array<uint32_t> edgeEnds{kMemRenderer};
    dynamic_array<CellSpan> spans{kMemRenderer};
    // The build's geometry records, their batching order and the slots' liveness.
    dynamic_array<GeometryRecord> geometryRecords{kMemRenderer};
    dynamic_array<uint32_t> order{kMemRenderer};
    dynamic_array<uint8_t> liveSlots{kMemRenderer};
};

void SortForBatchingOrder(const RenderableUIInstruction* records, uint32_t count, uint32_t* order,
                          float normalizedBucketSize, int32_t minBucketSize)
{
    BatchSortScratch scratch;
    SortForBatchingOrder(records, count, order, normalizedBucketSize, minBucketSize, scratch);
}

namespace
{
void SortRecordsForBatchingOrder(const SortRecord* records, uint32_t count, uint32_t* order, float normalizedBucketSize,
                                 int32_t minBucketSize, BatchSortScratch& scratch);
void ComputeDepthsInOrder(const SortRecord* records, uint32_t count, const GridCells& cells,
                          DepthGrid::Storage& storage, int32_t* depths);
void RankAndOrder(const SortRecord* records, uint32_t count, const int32_t* depths, uint32_t* order,
                  BatchSortScratch& scratch);
} // namespace

void SortForBatchingOrder(const RenderableUIInstruction* records, uint32_t count, uint32_t* order,
                          float normalizedBucketSize, int32_t minBucketSize, BatchSortScratch& scratch)
{
    scratch.sortRecords.resize_buffer(count);
    for (uint32_t i = 0; i < count; ++i)
        scratch.sortRecords[i] = MakeSortRecord(records[i], 0);
    SortRecordsForBatchingOrder(scratch.sortRecords.data(), count, order, normalizedBucketSize, minBucketSize, scratch);
}

namespace
{
// In cells sized from the records' bounds, however found.
void SortRecordsInCells(const SortRecord* records, uint32_t count, const GridCells& cells, uint32_t* order,
                        BatchSortScratch& scratch)
{
    if (count == 0)
        return;
    dynamic_array<int32_t>& depths = scratch.depths;
    depths.resize_buffer(count);
    ComputeDepthsInOrder(records, count, cells, scratch.grid, depths.data());
    RankAndOrder(records, count, depths.data(), order, scratch);
}

void SortRecordsForBatchingOrder(const SortRecord* records, uint32_t count, uint32_t* order, float normalizedBucketSize,
                                 int32_t minBucketSize, BatchSortScratch& scratch)
{
    if (count != 0)
        SortRecordsInCells(records, count, GridCells(records, count, normalizedBucketSize, minBucketSize), order,
                           scratch);
}

// Each record's depth in the overlap grid, in hierarchy order.
void ComputeDepthsInOrder(const SortRecord* records, uint32_t count, const GridCells& cells,
                          DepthGrid::Storage& storage, int32_t* depths)
{
    DepthGrid grid(cells, count, storage);
    int32_t greatest = 0, baseDepth = 0, lastBarrierDepth = 0;
    bool afterBarrier = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SortRecord& record = records[i];
        if (record.flat && !record.nestedCanvas)
        {
            if (afterBarrier)
            {
                grid.Clear();
                baseDepth = lastBarrierDepth + 1;
                afterBarrier = false;
            }
            depths[i] = grid.AddAndGetDepth(records, i, baseDepth);
        }
        else
        {
            depths[i] = greatest + 1;
            lastBarrierDepth = depths[i];
            afterBarrier = true;
        }
        greatest = std::max(greatest, depths[i]);
    }
}

// The order of the keyed items: stable, so records of one key keep their
// hierarchy order.
void OrderByKeys(uint32_t count, uint64_t maxKey, bool inOrder, uint32_t* order, BatchSortScratch& scratch)
{
    dynamic_array<SortItem>& items = scratch.items;
    if (inOrder)
    {
        for (uint32_t i = 0; i < count; ++i)
            order[i] = i;
        return;
    }
    // Few keys, as when depths are few: one counting pass files the records
    // straight into the order, where the radix sort would take a pass per
    // byte of the keys and then a copy.
    if (maxKey < std::max<uint64_t>(count, 256))
    {
        dynamic_array<uint32_t>& starts = scratch.keyStarts;
        starts.resize_buffer(0);
        starts.resize_initialized(size_t(maxKey) + 2);
        if (starts.size() == size_t(maxKey) + 2)
        {
            uint32_t* const start = starts.data();
            for (uint32_t i = 0; i < count; ++i)
                start[items[i].key + 1]++;
            for (size_t k = 1; k < starts.size(); ++k)
                start[k] += start[k - 1];
            for (uint32_t i = 0; i < count; ++i)
                order[start[items[i].key]++] = items[i].index;
            return;
        }
    }
    RadixSortByKey(items, maxKey, scratch.radix);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = items[i].index;
}

// Depth, then material and texture, then hierarchy order.
void RankAndOrder(const SortRecord* records, uint32_t count, const int32_t* depths, uint32_t* order,
                  BatchSortScratch& scratch)
{
    dynamic_array<uint32_t>& ranks = scratch.ranks;
    uint32_t pairCount = 0;
    RankMaterialTexturePairs(records, count, ranks, pairCount, scratch.pairs);
    dynamic_array<SortItem>& items = scratch.items;
    items.resize_buffer(count);
    uint64_t maxKey = 0;
    bool inOrder = true; // the stable sort would keep every record where it is
    for (uint32_t i = 0; i < count; ++i)
    {
        items[i].key = uint64_t(uint32_t(depths[i])) * pairCount + ranks[i];
        items[i].index = i;
        inOrder = inOrder && items[i].key >= maxKey;
        maxKey = std::max(maxKey, items[i].key);
    }
    OrderByKeys(count, maxKey, inOrder, order, scratch);
}

// Canvases this large sort in blocks on the workers; smaller ones are sorted
// on the spot, where the hand-offs would cost more than they save.
enum
{
    kMinRecordsForBlockSort = 4096,
    kMinRecordsPerSortBlock = 1024,
    // Edges a block may keep per record before the sort goes back to the
    // serial walk, whose memory does not grow with the overlaps.
    kMaxEdgesPerBlockRecord = 64,
    // Records whose sizes give the cells' size.
    kGridSizeSamples = 256
};

inline bool IsBarrier(const SortRecord& record)
{
    return !record.flat || record.nestedCanvas;
}

struct SortBlock
{
    uint32_t begin = 0, end = 0;
    uint32_t afterLastBarrier = 0;                            // one past the block's last barrier; 0 when it has none
    uint32_t segmentStart = 0;                                // where the run of grid records open at begin starts
    int32_t cellX0 = 0, cellX1 = -1, cellY0 = 0, cellY1 = -1; // the cells the block's nodes touch
    bool failed = false;                                      // out of memory or too many edges
};

// The sort by blocks: the depth walk is a longest path over "an earlier record
// of the same run overlaps me". Finding those earlier records is read-only and
// runs in blocks; the serial walk only follows the found edges.
struct BlockSort
{
    const SortRecord* records = nullptr;
    uint32_t blockCount = 0;
    SortBlock blocks[kMaxBlockRangeJobs];
    GridCells cells;
    uint32_t pairCount = 0;
    BatchSortScratch* scratch = nullptr;
};

// Pass one: each record's cells, the block's (material, texture) pairs and
// last barrier, and its grid: its nodes by cell over the rows it touches (a
// counting sort).
void GridSortBlock(void* userData, unsigned index)
{
    BlockSort& sort = *static_cast<BlockSort*>(userData);
    SortBlock& block = sort.blocks[index];
    SortBlockStorage& storage = sort.scratch->blocks[index];
    const GridCells& cells = sort.cells;
    CellSpan* const spans = sort.scratch->spans.data();
    dynamic_array<uint64_t>& pairs = storage.pairs;
    pairs.resize_buffer(0);
    for (uint32_t i = block.begin; i < block.end; ++i)
    {
        const SortRecord& record = sort.records[i];
        const uint64_t pair = MaterialTexturePair(record);
        if (pairs.empty() || pairs.back() != pair)
            pairs.push_back(pair);
        CellSpan& span = spans[i];
        if (IsBarrier(record))
        {
            block.afterLastBarrier = i + 1;
            span = kBarrierSpan;
            continue;
        }
        if (!HasFiniteArea(record.canvasBounds))
        {
            span = kNoCellSpan;
            continue;
        }
        int32_t x0, x1, y0, y1;
        cells.Range(record.canvasBounds, x0, x1, y0, y1);
        span = CellSpan{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
        const bool first = block.cellX1 < 0;
        block.cellX0 = first ? x0 : std::min(block.cellX0, x0);
        block.cellY0 = first ? y0 : std::min(block.cellY0, y0);
        block.cellX1 = std::max(block.cellX1, x1);
        block.cellY1 = std::max(block.cellY1, y1);
    }
    if (block.cellX1 < 0)
        return; // no grid records: nothing looks here
    const size_t width = size_t(cells.width);
    const size_t bandCells = size_t(block.cellY1 - block.cellY0 + 1) * width;
    dynamic_array<uint32_t>& cellFirst = storage.cellFirst;
    cellFirst.resize_buffer(0);
    cellFirst.resize_initialized(bandCells + 2);
    if (cellFirst.size() != bandCells + 2)
    {
        block.failed = true;
        return;
    }
    // Counted two ahead: after the prefix first[c + 1] is cell c's start, and
    // the scatter moves it to its end.
    uint32_t* const counts = cellFirst.data();
    size_t total = 0;
    for (uint32_t i = block.begin; i < block.end; ++i)
    {
        const CellSpan span = spans[i];
        for (int32_t y = span.y0; y <= span.y1; ++y)
        {
            uint32_t* row = counts + size_t(y - block.cellY0) * width + 2;
            for (int32_t x = span.x0; x <= span.x1; ++x)
                row[x]++;
        }
        if (span.x1 >= span.x0)
            total += size_t(span.x1 - span.x0 + 1) * size_t(span.y1 - span.y0 + 1);
    }
    for (size_t c = 1; c < bandCells + 2; ++c)
        counts[c] += counts[c - 1];
    storage.nodes.resize_buffer(total);
    if (storage.nodes.size() != total || total > std::numeric_limits<uint32_t>::max())
    {
        block.failed = true;
        return;
    }
    BlockGridNode* const nodes = storage.nodes.data();
    for (uint32_t i = block.begin; i < block.end; ++i)
    {
        const CellSpan span = spans[i];
        if (span.x1 < span.x0)
            continue;
        const VectorizedBox box = sort.records[i].box;
        for (int32_t y = span.y0; y <= span.y1; ++y)
        {
            uint32_t* row = counts + size_t(y - block.cellY0) * width + 1;
            for (int32_t x = span.x0; x <= span.x1; ++x)
            {
                BlockGridNode& node = nodes[row[x]++];
                node.box = box;
                node.record = i;
                node.x0 = span.x0;
                node.y0 = span.y0;
            }
        }
    }
}

// Pass two: each record's pair rank, and each grid record's earlier
// overlapping records of its run, each found once, in the first cell both touch.
void FindSortBlockEdges(void* userData, unsigned index)
{
    BlockSort& sort = *static_cast<BlockSort*>(userData);
    SortBlock& block = sort.blocks[index];
    {
        const uint64_t* const pairs = sort.scratch->pairs.data();
        uint32_t* const ranks = sort.scratch->ranks.data();
        uint64_t last = 0;
        uint32_t lastRank = 0;
        for (uint32_t i = block.begin; i < block.end; ++i)
        {
            const uint64_t pair = MaterialTexturePair(sort.records[i]);
            if (i == block.begin || pair != last)
            {
                last = pair;
                lastRank = uint32_t(std::lower_bound(pairs, pairs + sort.pairCount, pair) - pairs);
            }
            ranks[i] = lastRank;
        }
    }
    dynamic_array<uint32_t>& edges = sort.scratch->blocks[index].edges;
    uint32_t* const edgeEnds = sort.scratch->edgeEnds.data();
    const CellSpan* const spans = sort.scratch->spans.data();
    const size_t width = size_t(sort.cells.width);
    const size_t maxEdges = size_t(block.end - block.begin) * kMaxEdgesPerBlockRecord;
    edges.resize_buffer(0);
    uint32_t segmentStart = block.segmentStart;
    unsigned firstBlock = 0; // the block segmentStart lies in
    while (sort.blocks[firstBlock].end <= segmentStart && firstBlock < index)
        ++firstBlock;
    for (uint32_t i = block.begin; i < block.end; ++i)
    {
        const CellSpan span = spans[i];
        if (span.x1 < span.x0)
        {
            if (IsBarrierSpan(span))
            {
                segmentStart = i + 1;
                firstBlock = index;
            }
            edgeEnds[i] = uint32_t(edges.size());
            continue;
        }
        const SortRecord& record = sort.records[i];
        const VectorizedBox box = record.box;
        for (unsigned b = firstBlock; b <= index; ++b)
        {
            const SortBlock& other = sort.blocks[b];
            if (other.cellX1 < span.x0 || other.cellX0 > span.x1 || other.cellY1 < span.y0 || other.cellY0 > span.y1)
                continue;
            const uint32_t* const first = sort.scratch->blocks[b].cellFirst.data();
            const BlockGridNode* const nodes = sort.scratch->blocks[b].nodes.data();
            const int32_t fromX = std::max<int32_t>(span.x0, other.cellX0),
                          toX = std::min<int32_t>(span.x1, other.cellX1);
            const int32_t toY = std::min<int32_t>(span.y1, other.cellY1);
            for (int32_t y = std::max<int32_t>(span.y0, other.cellY0); y <= toY; ++y)
            {
                const uint32_t* const row = first + size_t(y - other.cellY0) * width;
                for (int32_t x = fromX; x <= toX; ++x)
                    for (uint32_t n = row[x], end = row[x + 1]; n < end; ++n)
                    {
                        const BlockGridNode& node = nodes[n];
                        if (node.record >= i)
                            break; // the cell's nodes are in hierarchy order
                        // Records before the run's barrier lie below its base depth; skipping
                        // them only saves edges.
                        if (!BoxesOverlapInGrid(node.box, box) || node.record < segmentStart ||
                            x != std::max<int32_t>(span.x0, node.x0) || y != std::max<int32_t>(span.y0, node.y0))
                            continue;
                        const uint32_t breaks = BreaksBatch(sort.records[node.record], record) != 0 ? 1u : 0u;
                        edges.push_back(node.record << 1 | breaks);
                    }
            }
        }
        if (edges.size() > maxEdges)
        {
            block.failed = true;
            return;
        }
        edgeEnds[i] = uint32_t(edges.size());
    }
}

void RunSortBlocks(JobForEachFunc* pass, BlockSort& sort)
{
    JobFence fence;
    ScheduleJobForEachInternal(fence, pass, &sort, int(sort.blockCount), nullptr);
    CompleteFenceInternal(fence);
}

bool AnySortBlockFailed(const BlockSort& sort)
{
    for (uint32_t b = 0; b < sort.blockCount; ++b)
        if (sort.blocks[b].failed)
            return true;
    return false;
}

// Cells sized as GridCells sizes them from all records, with the union of the
// records' bounds given and their mean size taken from a sample: the depths do
// not depend on the cell size. False when the bounds are not finite.
bool SampledGridExtent(const SortRecord* records, uint32_t count, const MinMaxAABB& bounds, GridExtent& extent)
{
    if (!HasFiniteArea(bounds))
        return false;
    extent.minX = bounds.m_Min.x;
    extent.minY = bounds.m_Min.y;
    extent.maxX = bounds.m_Max.x;
    extent.maxY = bounds.m_Max.y;
    const uint32_t step = std::max<uint32_t>(count / kGridSizeSamples, 1);
    for (uint32_t i = 0; i < count; i += step)
    {
        const MinMaxAABB& b = records[i].canvasBounds;
        if (HasFiniteArea(b))
            extent.AddSize(b);
    }
    if (extent.sized == 0)
    {
        extent.sizeSum = double(std::max(bounds.m_Max.x - bounds.m_Min.x, bounds.m_Max.y - bounds.m_Min.y));
        extent.sized = 1;
    }
    return true;
}

// The same order as SortRecordsForBatchingOrder, with the grid, the lookups
// and the ranking in blocks on the job system's workers, given the union of
// the records' bounds. Runs on a worker.
void SortRecordsForBatchingOrderInBlocks(const SortRecord* records, uint32_t count, const MinMaxAABB& bounds,
                                         uint32_t* order, float normalizedBucketSize, int32_t minBucketSize,
                                         BatchSortScratch& scratch)
{
    GridExtent extent;
    // Edges pack a record index into 31 bits.
    if (count > 0x7FFFFFFFu || !SampledGridExtent(records, count, bounds, extent))
    {
        SortRecordsForBatchingOrder(records, count, order, normalizedBucketSize, minBucketSize, scratch);
        return;
    }
    const GridCells cells(extent, normalizedBucketSize, minBucketSize);
    if (count < kMinRecordsForBlockSort)
    {
        // The cells from the bounds the expansion found, without a pass over
        // the records of their own.
        SortRecordsInCells(records, count, cells, order, scratch);
        return;
    }
    BlockSort sort;
    sort.records = records;
    sort.scratch = &scratch;
    sort.cells = cells;
    BlockRange ranges[kMaxBlockRangeJobs];
    sort.blockCount = uint32_t(ConfigureBlockRangesWithMinIndicesPerJob(ranges, count, kMinRecordsPerSortBlock));
    for (uint32_t b = 0; b < sort.blockCount; ++b)
    {
        sort.blocks[b].begin = uint32_t(ranges[b].startIndex);
        sort.blocks[b].end = uint32_t(ranges[b].startIndex + ranges[b].rangeSize);
    }
    scratch.ranks.resize_buffer(count);
    scratch.edgeEnds.resize_buffer(count);
    scratch.depths.resize_buffer(count);
    scratch.items.resize_buffer(count);
    scratch.spans.resize_buffer(count);
    const bool allocated = scratch.ranks.size() == count && scratch.edgeEnds.size() == count &&
                           scratch.depths.size() == count && scratch.items.size() == count &&
                           scratch.spans.size() == count;
    if (allocated)
        RunSortBlocks(GridSortBlock, sort);
    dynamic_array<uint64_t>& pairs = scratch.pairs;
    pairs.resize_buffer(0);
    uint32_t segmentStart = 0;
    for (uint32_t b = 0; b < sort.blockCount; ++b)
    {
        SortBlock& block = sort.blocks[b];
        const dynamic_array<uint64_t>& blockPairs = scratch.blocks[b].pairs;
        for (size_t k = 0; k < blockPairs.size(); ++k)
            pairs.push_back(blockPairs[k]);
        block.segmentStart = segmentStart;
        segmentStart = block.afterLastBarrier != 0 ? block.afterLastBarrier : segmentStart;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.resize_buffer(size_t(std::unique(pairs.begin(), pairs.end()) - pairs.begin()));
    sort.pairCount = uint32_t(pairs.size());
    if (allocated && !AnySortBlockFailed(sort))
        RunSortBlocks(FindSortBlockEdges, sort);
    if (!allocated || AnySortBlockFailed(sort))
    {
        SortRecordsForBatchingOrder(records, count, order, normalizedBucketSize, minBucketSize, scratch);
        return;
    }

    // The walk of ComputeDepthsInOrder over the found edges, keying as it goes.
    int32_t* const depths = scratch.depths.data();
    const uint32_t* const ranks = scratch.ranks.data();
    const uint32_t* const edgeEnds = scratch.edgeEnds.data();
    const CellSpan* const spans = scratch.spans.data();
    SortItem* const items = scratch.items.data();
    int32_t greatest = 0, baseDepth = 0, lastBarrierDepth = 0;
    bool afterBarrier = false;
    uint64_t maxKey = 0;
    bool inOrder = true;
    for (uint32_t b = 0; b < sort.blockCount; ++b)
    {
        const uint32_t* const edges = scratch.blocks[b].edges.data();
        uint32_t edge = 0;
        for (uint32_t i = sort.blocks[b].begin; i < sort.blocks[b].end; ++i)
        {
            int32_t depth;
            if (!IsBarrierSpan(spans[i]))
            {
                if (afterBarrier)
                {
                    baseDepth = lastBarrierDepth + 1;
                    afterBarrier = false;
                }
                depth = baseDepth;
                for (const uint32_t end = edgeEnds[i]; edge < end; ++edge)
                    depth = std::max(depth, depths[edges[edge] >> 1] + int32_t(edges[edge] & 1));
            }
            else
            {
                depth = greatest + 1;
                lastBarrierDepth = depth;
                afterBarrier = true;
            }
            depths[i] = depth;
            greatest = std::max(greatest, depth);
            const uint64_t key = uint64_t(uint32_t(depth)) * sort.pairCount + ranks[i];
            items[i].key = key;
            items[i].index = i;
            inOrder = inOrder && key >= maxKey;
            maxKey = std::max(maxKey, key);
        }
    }
    OrderByKeys(count, maxKey, inOrder, order, scratch);
}
} // namespace

void SortForBatching(const RenderableUIInstruction* records, uint32_t count, RenderableUIInstruction* out,
                     float normalizedBucketSize, int32_t minBucketSize)
{
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    order.resize_buffer(count);
    SortForBatchingOrder(records, count, order.data(), normalizedBucketSize, minBucketSize);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = records[order[i]];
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
    ORRERY_DELETE(sortScratch, kMemRenderer);
}

void WaitOnBatches(Batches& batches)
{
    // The build first: meanwhile a worker takes the geometry job, whose wait
    // for the build spins and helps. Waiting for the geometry job first would
    // often take it onto this thread, whose waits sleep.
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

// The sheet of a sub-batch headed by record, whose texel size and alpha
// texture are given (the compact records leave them in the instruction).
template <class Record>
void FillSubBatchProperties(ShaderPropertySheet& sheet, const Record& record, const Vector4f& texelSize,
                            TextureID alphaTexture)
{
    const CanvasPropertyNames& names = GetPropertyNames();
    sheet.SetTextureWithNoAuxiliaryProperties(names.mainTex, TextureID(record.texture), kTexDim2D);
    sheet.SetVector(names.mainTexTexelSize, texelSize);
    sheet.SetTextureWithNoAuxiliaryProperties(names.alphaTex, alphaTexture, kTexDim2D);
    const float add = record.alphaOnly ? 1.0f : 0.0f;
    sheet.SetVector(names.textureSampleAdd, Vector4f(add, add, add, 0.0f));
    sheet.SetFloat(names.useClipRect, record.clipEnabled ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const UIClipRect& r = record.clipRect;
    sheet.SetVector(names.clipRect, record.clipEnabled ? Vector4f(r.x, r.y, r.x + r.width, r.y + r.height)
                                                       : Vector4f(-inf, -inf, inf, inf));
}

template <class Record> bool JoinsSubBatch(const Record& first, const Record& next)
{
    if (next.nestedCanvas || next.materialID != first.materialID || next.clipEnabled != first.clipEnabled ||
        next.texture != first.texture || next.alphaOnly != first.alphaOnly)
        return false;
    return !first.clipEnabled || ClipRectsMatch(first.clipRect, next.clipRect);
}

// A record above the sub-batch limit fits nowhere; dropping it keeps the
// build going.
inline uint32_t VertexCountOf(const RenderableUIInstruction& record)
{
    return record.subMesh.vertexCount;
}
inline uint32_t VertexCountOf(const SortRecord& record)
{
    return record.vertexCount;
}
inline uint32_t IndexCountOf(const RenderableUIInstruction& record)
{
    return record.subMesh.indexCount;
}
inline uint32_t IndexCountOf(const SortRecord& record)
{
    return record.indexCount;
}

template <class Record> bool IsOversized(const Record& record)
{
    return !record.nestedCanvas && VertexCountOf(record) > kMaxSubBatchVertices;
}

void PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    uint32_t count, ColorRGBA32 canvasColor)
{
    PrepareBatches(batches, sorted, nullptr, geometry, count, canvasColor);
}

namespace
{
// Marks a sorted record that no sub-batch draws.
constexpr uint32_t kNotDrawn = 0xFFFFFFFFu;

// Where a run of geometry instructions starts writing.
struct GeometryCursor
{
    uint32_t vertex = 0;
    uint32_t index = 0;
};

// The grouping: batches, sub-batches and their sheets, the bounds, and for
// every sorted record the base vertex of the sub-batch that draws it. With a
// chunk size, starts gets the write cursor at every chunkSize-th record.
// fillSheet(sheet, head) fills a sub-batch's sheet.
template <class Record, class FillSheet>
void GroupSortedRecords(Batches& batches, const Record* records, const uint32_t* order, uint32_t count,
                        uint32_t* baseVertices, FillSheet fillSheet, uint32_t chunkSize = 0,
                        GeometryCursor* starts = nullptr)
{
    auto at = [records, order](uint32_t k) -> const Record& { return records[order != nullptr ? order[k] : k]; };
    MinMaxAABB bounds;
    uint32_t vertexTotal = 0, indexTotal = 0;
    bool reportedOversized = false;
    uint32_t i = 0;
    uint32_t nextStart = starts != nullptr ? 0 : count;
    // Called before record i is placed.
    auto markStart = [&]()
    {
        if (i == nextStart)
        {
            starts[i / chunkSize] = GeometryCursor{vertexTotal, indexTotal};
            nextStart += chunkSize;
        }
    };
    // Skips the records at i that fit no sub-batch.
    auto dropOversized = [&]()
    {
        for (; i < count && IsOversized(at(i)); ++i)
        {
            markStart();
            if (!reportedOversized)
                ErrorStringMsg("A UI element of %u vertices exceeds the %d vertices of one draw and is not drawn.",
                               VertexCountOf(at(i)), int(kMaxSubBatchVertices));
            reportedOversized = true;
            baseVertices[i] = kNotDrawn;
        }
    };
    dropOversized();
    while (i < count)
    {
        const Record& first = at(i);
        Batch batch;
        batch.firstSubBatch = batches.usedSubBatchCount;
        if (first.nestedCanvas)
        {
            batch.nestedCanvas = true;
            batches.batches.push_back(batch);
            markStart();
            baseVertices[i++] = kNotDrawn;
            dropOversized();
            continue;
        }
        batch.material = PPtr<Material>(first.materialID);
        while (i < count && !at(i).nestedCanvas && at(i).materialID == first.materialID)
        {
            const Record& head = at(i);
            SubBatch& subBatch = NextSubBatch(batches);
            fillSheet(*subBatch.properties, head);
            subBatch.range.topology = kPrimitiveTriangles;
            subBatch.range.firstIndexByte = 2 * indexTotal;
            subBatch.range.baseVertex = vertexTotal;
            const uint32_t baseVertex = vertexTotal, firstIndex = indexTotal;
            do
            {
                const Record& record = at(i);
                markStart();
                baseVertices[i] = baseVertex;
                if (record.canvasBounds.IsValid())
                {
                    Grow(bounds, record.canvasBounds);
                }
                vertexTotal += VertexCountOf(record);
                indexTotal += IndexCountOf(record);
                ++i;
                dropOversized();
            } while (i < count && JoinsSubBatch(head, at(i)) &&
                     vertexTotal - baseVertex + VertexCountOf(at(i)) <= kMaxSubBatchVertices);
            subBatch.range.indexCount = indexTotal - firstIndex;
            subBatch.range.vertexCount = vertexTotal - baseVertex;
            batch.subBatchCount++;
        }
        batches.batches.push_back(batch);
    }
    batches.bounds = bounds;
}

// The geometry instruction of a grouped record.
inline TransformGeometryInstruction MakeGeometryInstruction(const RenderableUIInstruction& record, uint32_t baseVertex,
                                                            ColorRGBAf canvas, bool linear)
{
    TransformGeometryInstruction out;
    out.sharedMeshData = record.sharedMeshData; // a dropped record's reference goes back with the rest
    if (baseVertex == kNotDrawn)
        return out;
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
    return out;
}
} // namespace

namespace
{
// The same for the geometry job, before the grouping has placed the record;
// from a record, or straight from an element's instruction and slot.
template <class Placement, class Range>
GeometryRecord MakeGeometryRecord(const Placement& record, const SharedMeshData* mesh, const Range& subMesh,
                                  ColorRGBAf canvas, bool linear)
{
    GeometryRecord out;
    out.mesh = mesh;
    out.firstVertex = subMesh.firstVertex;
    out.vertexCount = subMesh.vertexCount;
    out.firstIndexByte = subMesh.firstByte;
    out.indexCount = subMesh.indexCount;
    out.transform = Affine(record.transform);
    const ColorRGBAf c = ToLinearIfNeeded(record.color, linear);
    out.tint = ColorRGBAf(c.r * canvas.r, c.g * canvas.g, c.b * canvas.b, canvas.a * c.a * record.inheritedAlpha);
    return out;
}
} // namespace

void PrepareBatches(Batches& batches, const RenderableUIInstruction* records, const uint32_t* order,
                    TransformGeometryInstruction* geometry, uint32_t count, ColorRGBA32 canvasColor)
{
    const bool linear = Tintwork::GetShaderColorSpace() == 1;
    std::vector<uint32_t> baseVertices(count);
    GroupSortedRecords(batches, records, order, count, baseVertices.data(),
                       [](ShaderPropertySheet& sheet, const RenderableUIInstruction& head)
                       { FillSubBatchProperties(sheet, head, head.texelSize, head.alphaTexture); });
    const ColorRGBAf canvas = ToLinearIfNeeded(ColorRGBAf(canvasColor), linear);
    for (uint32_t k = 0; k < count; ++k)
        geometry[k] =
            MakeGeometryInstruction(records[order != nullptr ? order[k] : k], baseVertices[k], canvas, linear);
}

namespace
{
// Where one channel of a mesh is read: null where it is missing or of a
// format the canvas does not read.
struct SourceChannel
{
    const uint8_t* data = nullptr;
    size_t stride = 0;
};

SourceChannel FindFloatChannel(const VertexDataInfo& data, ShaderChannel channel, int dimension)
{
    SourceChannel source;
    if (!data.HasChannel(channel))
        return source;
    const ChannelInfo& c = data.GetChannel(channel);
    if (c.format != kVertexFormatFloat || c.dimension < dimension)
        return source;
    const StreamInfo& s = data.GetStream(c.stream);
    source.data = data.GetDataPtr() + s.offset + c.offset;
    source.stride = s.stride;
    return source;
}

enum ColorSource
{
    kColorWhite,
    kColorBytes,
    kColorFloats
};

ColorSource FindColorChannel(const VertexDataInfo& data, SourceChannel& source)
{
    if (!data.HasChannel(kShaderChannelColor))
        return kColorWhite;
    const ChannelInfo& c = data.GetChannel(kShaderChannelColor);
    const StreamInfo& s = data.GetStream(c.stream);
    source.data = data.GetDataPtr() + s.offset + c.offset;
    source.stride = s.stride;
    if (c.dimension == 4 && (c.format == kVertexFormatColor || c.format == kVertexFormatUNorm8))
        return kColorBytes;
    if (c.dimension == 4 && c.format == kVertexFormatFloat)
        return kColorFloats;
    return kColorWhite;
}

} // namespace

namespace
{
// Where the canvas layout puts each channel, read once per run: the vertex
// loop writes through byte pointers, which would make it reload the layout.
struct OutputLayout
{
    int32_t position = -1, normal = -1, color = -1, tangent = -1; // byte offsets, -1 where absent
    int32_t uvOffsets[4] = {};
    int uvSources[4] = {}; // which source uv each written uv reads
    int uvCount = 0;
    bool plain = false; // position, colour and uv0 packed in 24 bytes, and nothing else
};

// A vertex colour times the element's tint, in the shader colour space.
inline ColorRGBA32 Tint(ColorRGBA32 packed, const ColorRGBAf& tint, bool linear)
{
    ColorRGBAf color = ToLinearIfNeeded(ColorRGBAf(packed), linear);
    color.r *= tint.r;
    color.g *= tint.g;
    color.b *= tint.b;
    color.a *= tint.a;
    return ColorRGBA32(color);
}

// The plain canvas vertex.
struct PlainVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(PlainVertex) == 24, "the plain vertex is the default canvas layout");

OutputLayout MakeOutputLayout(const ChannelInfo* channels)
{
    OutputLayout layout;
    auto offsetOf = [channels](ShaderChannel channel)
    { return channels[channel].dimension != 0 ? int32_t(channels[channel].offset) : -1; };
    layout.position = offsetOf(kShaderChannelVertex);
    layout.normal = offsetOf(kShaderChannelNormal);
    layout.color = offsetOf(kShaderChannelColor);
    layout.tangent = offsetOf(kShaderChannelTangent);
    for (int uv = 0; uv < 4; ++uv)
    {
        const int32_t offset = offsetOf(ShaderChannel(kShaderChannelTexCoord0 + uv));
        if (offset < 0)
            continue;
        layout.uvOffsets[layout.uvCount] = offset;
        layout.uvSources[layout.uvCount++] = uv;
    }
    layout.plain = layout.position == 0 && layout.color == 12 && layout.uvCount == 1 && layout.uvSources[0] == 0 &&
                   layout.uvOffsets[0] == 16 && layout.normal < 0 && layout.tangent < 0;
    return layout;
}

// What the writer reads of one mesh; runs of elements share their mesh.
struct MeshSources
{
    const SharedMeshData* mesh = nullptr;
    SourceChannel position, normal, tangent, uvs[4], color;
    ColorSource colorKind = kColorWhite;

    void Find(const SharedMeshData& from)
    {
        mesh = &from;
        const VertexDataInfo& data = from.m_VertexData;
        position = FindFloatChannel(data, kShaderChannelVertex, 3);
        normal = FindFloatChannel(data, kShaderChannelNormal, 3);
        tangent = FindFloatChannel(data, kShaderChannelTangent, 4);
        for (int uv = 0; uv < 4; ++uv)
            uvs[uv] = FindFloatChannel(data, ShaderChannel(kShaderChannelTexCoord0 + uv), 2);
        color = SourceChannel();
        colorKind = FindColorChannel(data, color);
    }
};

#if defined(__SSE2__)
// Affine::Point four lanes wide, in the same order of operations, so that the
// result is the same to the bit; the fourth lane is zero.
struct AffineColumns
{
    __m128 c0, c1, c2, c3;
    // Loaded four wide and masked, not assembled lane by lane: the last
    // column is the top three of the last four floats, shifted down.
    explicit AffineColumns(const Affine& a)
    {
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        c0 = _mm_and_ps(_mm_loadu_ps(a.m + 0), xyz);
        c1 = _mm_and_ps(_mm_loadu_ps(a.m + 3), xyz);
        c2 = _mm_and_ps(_mm_loadu_ps(a.m + 6), xyz);
        c3 = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(_mm_loadu_ps(a.m + 8)), 4));
    }
    __m128 Point(float x, float y, float z) const
    {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(x)), _mm_mul_ps(c1, _mm_set1_ps(y)));
        return _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(c2, _mm_set1_ps(z))), c3);
    }
};
#endif

inline bool IsWhite(const ColorRGBAf& c)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(&c.r), _mm_set1_ps(1.0f))) == 0xF;
#else
    return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f;
#endif
}

// 16-bit indices moved by rebase (modulo 2^16), eight or four at a time where
// they are there to read: no load reaches past the last index.
inline void RebaseIndices16(const uint8_t* indices, uint32_t count, uint32_t rebase, uint16_t* target)
{
    uint32_t k = 0;
#if defined(__SSE2__)
    const __m128i add = _mm_set1_epi16(int16_t(uint16_t(rebase)));
    for (; k + 8 <= count; k += 8)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(target + k),
            _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + size_t(k) * 2)), add));
    if (k + 4 <= count)
    {
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(target + k),
            _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + size_t(k) * 2)), add));
        k += 4;
    }
#endif
    for (; k < count; ++k)
    {
        uint16_t index;
        std::memcpy(&index, indices + size_t(k) * 2, 2);
        target[k] = uint16_t(rebase + index);
    }
}

// What the writer reads of one geometry instruction.
struct GeometryView
{
    const SharedMeshData* mesh = nullptr;
    const Affine* transform = nullptr;
    ColorRGBAf tint;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndexByte = 0, indexCount = 0, baseVertex = 0;
};

// Instructions begin..end written from the cursor on, as WriteUIGeometry
// writes them; instructionAt(g, view) views instruction g, false where it
// writes nothing. The writer stops at the
// first instruction that does not fit. A chunk whose cursor counts an
// instruction that did not fit begins past the end, so it writes nothing, and
// chunks written apart write what one writer would.
template <typename InstructionAt>
void WriteUIGeometryRange(InstructionAt instructionAt, uint32_t begin, uint32_t end, GeometryCursor cursor,
                          const ChannelInfo* channels, uint32_t stride, bool linear, uint8_t* vertexOut,
                          uint32_t vertexBytes, uint16_t* indexOut, uint32_t indexBytes)
{
    const OutputLayout layout = MakeOutputLayout(channels);
    const bool plainLayout = layout.plain && stride == sizeof(PlainVertex);
    MeshSources sources;
    uint32_t v = cursor.vertex, n = cursor.index;
    for (uint32_t g = begin; g < end; ++g)
    {
        GeometryView in;
        if (!instructionAt(g, in))
            continue;
        if ((uint64_t(v) + in.vertexCount) * stride > vertexBytes || (uint64_t(n) + in.indexCount) * 2 > indexBytes)
            break;
        const SharedMeshData& mesh = *in.mesh;
        if (sources.mesh != &mesh)
            sources.Find(mesh);
        const Affine m = *in.transform;
        const ColorRGBAf tint = in.tint;
        const OutputLayout& out = layout;
        const MeshSources& from = sources;
        // An untinted vertex keeps its bytes: scaling by one and converting back is exact.
        const bool untinted = !linear && IsWhite(tint);
        const uint32_t firstVertex = in.firstVertex, vertexCount = in.vertexCount;
        uint8_t* vertex = vertexOut + size_t(v) * stride;
        // The default layout from a mesh of float positions and uvs: one
        // store per vertex.
        const bool plain = plainLayout && from.position.data != nullptr && from.uvs[0].data != nullptr &&
                           from.colorKind != kColorFloats;
        // Locals, so that the byte writes do not make the loop reload them.
        const uint8_t* const positions = from.position.data;
        const size_t positionStride = from.position.stride;
        const uint8_t* const uvs = from.uvs[0].data;
        const size_t uvStride = from.uvs[0].stride;
        const uint8_t* const colors = from.colorKind == kColorBytes ? from.color.data : nullptr;
        const size_t colorStride = from.color.stride;
        if (plain)
        {
            // Sources walked by pointer, the position kept in registers.
            const uint8_t* position = positions + size_t(firstVertex) * positionStride;
            const uint8_t* uv = uvs + size_t(firstVertex) * uvStride;
            const uint8_t* color = colors != nullptr ? colors + size_t(firstVertex) * colorStride : nullptr;
#if defined(__SSE2__)
            const AffineColumns columns(m);
#endif
            for (uint32_t k = 0; k < vertexCount; ++k, vertex += stride, position += positionStride, uv += uvStride)
            {
                float x, y, z;
                std::memcpy(&x, position, 4);
                std::memcpy(&y, position + 4, 4);
                std::memcpy(&z, position + 8, 4);
#if defined(__SSE2__)
                const __m128 p = columns.Point(x, y, z);
#else
                const Vector3f p = m.Point(Vector3f(x, y, z));
#endif
                ColorRGBA32 packed(0xFFFFFFFFu);
                if (color != nullptr)
                {
                    std::memcpy(&packed, color, 4);
                    color += colorStride;
                }
                if (!untinted)
                    packed = Tint(packed, tint, linear);
#if defined(__SSE2__)
                // Field by field: a vertex assembled on the stack and copied
                // whole stalls on the wide reload of its narrow stores. The
                // position's zero fourth lane lands where the colour goes next.
                static_assert(offsetof(PlainVertex, color) == offsetof(PlainVertex, position) + 12, "");
                _mm_storeu_ps(reinterpret_cast<float*>(vertex + offsetof(PlainVertex, position)), p);
#else
                const float written[3] = {p.x, p.y, p.z};
                std::memcpy(vertex + offsetof(PlainVertex, position), written, 12);
#endif
                std::memcpy(vertex + offsetof(PlainVertex, color), &packed, 4);
                std::memcpy(vertex + offsetof(PlainVertex, uv), uv, 8);
            }
        }
        for (uint32_t k = 0; !plain && k < vertexCount; ++k, vertex += stride)
        {
            const size_t source = firstVertex + k;
            if (out.position >= 0)
            {
                Vector3f p(0.0f, 0.0f, 0.0f);
                if (from.position.data != nullptr)
                    std::memcpy(&p, from.position.data + source * from.position.stride, 12);
                p = m.Point(p);
                std::memcpy(vertex + out.position, &p, 12);
            }
            if (out.normal >= 0)
            {
                Vector3f value(0.0f, 0.0f, -1.0f);
                if (from.normal.data != nullptr)
                {
                    std::memcpy(&value, from.normal.data + source * from.normal.stride, 12);
                    value = m.Direction(value);
                }
                std::memcpy(vertex + out.normal, &value, 12);
            }
            if (out.color >= 0)
            {
                ColorRGBA32 packed(0xFFFFFFFFu);
                if (from.colorKind == kColorBytes)
                    std::memcpy(&packed, from.color.data + source * from.color.stride, 4);
                else if (from.colorKind == kColorFloats)
                {
                    ColorRGBAf f;
                    std::memcpy(&f, from.color.data + source * from.color.stride, sizeof(f));
                    packed = ColorRGBA32(f);
                }
                if (!untinted)
                    packed = Tint(packed, tint, linear);
                std::memcpy(vertex + out.color, &packed, 4);
            }
            for (int u = 0; u < out.uvCount; ++u)
            {
                const SourceChannel& uv = from.uvs[out.uvSources[u]];
                float value[2] = {0.0f, 0.0f};
                if (uv.data != nullptr)
                    std::memcpy(value, uv.data + source * uv.stride, 8);
                std::memcpy(vertex + out.uvOffsets[u], value, 8);
            }
            if (out.tangent >= 0)
            {
                Vector4f value(1.0f, 0.0f, 0.0f, -1.0f);
                if (from.tangent.data != nullptr)
                {
                    std::memcpy(&value, from.tangent.data + source * from.tangent.stride, 16);
                    value = Vector4f(m.Direction(Vector3f(value.x, value.y, value.z)), value.w);
                }
                std::memcpy(vertex + out.tangent, &value, 16);
            }
        }
        const uint8_t* indices = mesh.m_IndexBuffer.data() + in.firstIndexByte;
        const uint32_t rebase = v - in.baseVertex - in.firstVertex;
        const uint32_t indexCount = in.indexCount;
        uint16_t* target = indexOut + n;
        if (mesh.GetIndexSize() == 4)
            for (uint32_t k = 0; k < indexCount; ++k)
            {
                uint32_t index;
                std::memcpy(&index, indices + size_t(k) * 4, 4);
                target[k] = uint16_t(rebase + index);
            }
        else
            RebaseIndices16(indices, indexCount, rebase, target);
        v += vertexCount;
        n += indexCount;
    }
}

} // namespace

void WriteUIGeometry(const TransformGeometryInstruction* geometry, uint32_t count, const ChannelInfo* channels,
                     uint32_t stride, int32_t flags, bool linear, uint8_t* vertexOut, uint32_t vertexBytes,
                     uint16_t* indexOut, uint32_t indexBytes)
{
    (void)flags;
    Affine transform;
    auto instructionAt = [geometry, &transform](uint32_t g, GeometryView& view)
    {
        const TransformGeometryInstruction& in = geometry[g];
        if (!in.valid || in.sharedMeshData == nullptr)
            return false;
        view.mesh = in.sharedMeshData;
        transform = Affine(in.transform);
        view.transform = &transform;
        view.tint = in.colorMultiplier;
        view.firstVertex = in.firstVertex;
        view.vertexCount = in.vertexCount;
        view.firstIndexByte = in.firstIndexByte;
        view.indexCount = in.indexCount;
        view.baseVertex = in.baseVertex;
        return true;
    };
    WriteUIGeometryRange(instructionAt, 0, count, GeometryCursor(), channels, stride, linear, vertexOut, vertexBytes,
                         indexOut, indexBytes);
}

namespace
{
// The job arrays are sized without constructing their records.
static_assert(std::is_trivially_copyable_v<RenderableUIInstruction> &&
                  std::is_trivially_destructible_v<RenderableUIInstruction>,
              "records are written whole before they are read");

enum
{
    kMinGeometryInstructionsPerJob = 512
};

struct BatchBuildData
{
    uint32_t totalVertexCount = 0;
    uint32_t totalIndexCount = 0;
    uint32_t renderableCount = 0;
    // The records as the sort and grouping (sortRecords) and the geometry job
    // (geometryRecords) read them, in the sort scratch, so that warm builds
    // neither allocate nor fault in fresh pages; the full records are never
    // stored.
    SortRecord* sortRecords = nullptr;
    GeometryRecord* geometryRecords = nullptr;
    uint32_t* order = nullptr;                   // batching order into the records
    uint8_t* liveSlots = nullptr;                // bit k: slot k's material exists
    const UIInstruction* instructions = nullptr; // the sheets read texel sizes and alpha textures
    // The grouping's, for the geometry chunks: every sorted record's base
    // vertex (in the sort scratch), and where each chunk starts writing.
    const uint32_t* baseVertices = nullptr;
    GeometryCursor chunkStarts[kMaxBlockRangeJobs];
    uint32_t chunkSize = 0;
    uint32_t chunkCount = 0;
    ColorRGBAf canvas; // in the shader colour space
    bool linear = false;
    // One mesh reference per run of records that share a mesh, in the sort
    // scratch (the next build waits for this one's geometry job): the records
    // point at meshes these keep alive until the geometry job has run.
    SharedMeshData** references = nullptr;
    uint32_t referenceCount = 0;
    // The scratch's arrays that the pass found too small, which its first
    // blocks still write; freed with the build.
    dynamic_array<SortRecord> outgrownSortRecords{kMemRenderer};
    dynamic_array<GeometryRecord> outgrownGeometryRecords{kMemRenderer};
    dynamic_array<SharedMeshData*> outgrownReferences{kMemRenderer};
    MinMaxAABB bounds; // of the elements' canvas bounds: the sort's grid extent
    float normalizedBucketSize = 0.1f;
    int32_t minBucketSize = 120;
    ColorRGBA32 canvasColor;
    Batches* batches = nullptr;
    // The geometry job's, whose chunks the build's tail starts when the
    // buffers are mapped by then (or else the geometry job does), and the
    // fence of the chunks that did not run at once.
    struct UIGeometryJobData* geometry = nullptr;
    bool geometryStarted = false;
    JobFence geometryChunks;
    // The chunk jobs the build's tail scheduled ahead of the grouping, so that
    // their workers wake while it runs; they write once it is done. Those that
    // find it still running on their own thread's stack leave their bit here
    // for the tail to write.
    uint32_t scheduledChunks = 0;
    std::atomic<bool> grouped{false};
    std::atomic<uint32_t> deferredChunks{0};
};

struct PreprocessUIInstructionsData
{
    BlockRange ranges[kMaxBlockRangeJobs];
    size_t firstRecord[kMaxBlockRangeJobs] = {}; // each block's first record in the combined records
    // Where each block writes: at its first record, in the build's arrays or,
    // when those filled up during the liveness pass, in the smaller arrays the
    // combine gathers from.
    SortRecord* sortPlace[kMaxBlockRangeJobs] = {};
    GeometryRecord* geometryPlace[kMaxBlockRangeJobs] = {};
    SharedMeshData** referencePlace[kMaxBlockRangeJobs] = {};
    // Blocks 0 .. placedBlocks - 1 have their slots' liveness and places: the
    // main thread's pass sets them while the first blocks already run.
    std::atomic<uint32_t> placedBlocks{0};
    uint32_t renderableCount[kMaxBlockRangeJobs] = {};
    uint32_t vertexCount[kMaxBlockRangeJobs] = {};
    uint32_t indexCount[kMaxBlockRangeJobs] = {};
    uint32_t referenceCount[kMaxBlockRangeJobs] = {}; // written from firstRecord[block] on
    MinMaxAABB bounds[kMaxBlockRangeJobs];
    size_t blockCount = 0;
    bool screenSpace = true;
    BatchBuildData* build = nullptr;
    const UIInstruction* instructions = nullptr;
};

struct UIGeometryJobData
{
    GeometryJobData header;
    JobFence prepare; // the build, through the grouping that places the geometry
    BatchBuildData* build = nullptr;
    // Set when the job starts: the device fills the header before it
    // schedules the job, so from then on the build's tail may write.
    std::atomic<bool> mapped{false};
    int32_t channelFlags = 0;
    uint32_t stride = 0;
    ChannelInfo channels[kShaderChannelCount] = {};
};

// Instructions are seven lines apart, too far for the hardware to fetch the
// next ahead, so a pass over them would wait on memory for every one; passes
// ask for the lines they read this many instructions early.
// (The liveness pass does little per instruction, so it asks further ahead.)
constexpr size_t kInstructionPrefetchDistance = 6, kLivenessPrefetchDistance = 24;

// The slot materials and their count, which the liveness pass reads: the
// instruction's first line.
inline void PrefetchMaterials(const UIInstruction& instruction)
{
    static_assert(offsetof(UIInstruction, materialCount) < 64, "the liveness pass reads one line an instruction");
    __builtin_prefetch(&instruction.materials);
}

// The lines an expansion reads: everything up to the first slot's range, and
// that (further slots are rare).
inline void PrefetchForExpansion(const UIInstruction& instruction)
{
    const char* from = reinterpret_cast<const char*>(&instruction);
    const char* end = reinterpret_cast<const char*>(&instruction.subMeshes[1]);
    for (; from < end; from += 64)
        __builtin_prefetch(from);
}

// Every instruction expands to at most one record per slot (a placeholder to one).
int SlotCount(const UIInstruction& instruction)
{
    return std::max(1, std::min<int>(instruction.materialCount, kMaxUIMaterials));
}

// The slot liveness masks of a range of instructions; returns the records
// the range may write, one per slot and at least one per instruction.
struct LivenessCursor
{
    int32_t lastID = 0;
    bool lastAlive = false;
};

size_t FindLiveSlots(const UIInstruction* instructions, size_t instructionCount, const BlockRange& range,
                     uint8_t* liveSlots, LivenessCursor& cursor)
{
    size_t slotTotal = 0;
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        if (i + kLivenessPrefetchDistance < instructionCount)
            PrefetchMaterials(instructions[i + kLivenessPrefetchDistance]);
        const UIInstruction& instruction = instructions[i];
        const int slots = std::min<int>(instruction.materialCount, kMaxUIMaterials);
        uint8_t mask = 0;
        for (int slot = 0; slot < slots; ++slot)
        {
            const int32_t id = instruction.materials[slot];
            if (id != cursor.lastID || id == 0)
            {
                cursor.lastID = id;
                cursor.lastAlive = id != 0 && Object::IDToPointer(id) != nullptr;
            }
            if (cursor.lastAlive)
                mask |= uint8_t(1u << slot);
        }
        liveSlots[i] = mask;
        slotTotal += size_t(std::max(1, slots));
    }
    return slotTotal;
}

void SetPlaces(PreprocessUIInstructionsData& expand, const BatchBuildData& build, size_t block)
{
    const size_t first = expand.firstRecord[block];
    expand.sortPlace[block] = build.sortRecords + first;
    expand.geometryPlace[block] = build.geometryRecords + first;
    expand.referencePlace[block] = build.references + first;
}

// Every block's liveness and the places of its records, published block by
// block, so the blocks may run meanwhile: they write into the scratch's record
// arrays while these have room; once the count outgrows them the rest wait for
// arrays grown to the whole count, which become the scratch's, and the combine
// gathers the first blocks' records over. Main thread only; waits for nothing.
void PlaceBlocks(PreprocessUIInstructionsData& expand, BatchBuildData& build, BatchSortScratch& scratch,
                 const UIInstruction* instructions, size_t instructionCount)
{
    const size_t room =
        std::min({scratch.sortRecords.capacity(), scratch.geometryRecords.capacity(), scratch.references.capacity()});
    build.sortRecords = scratch.sortRecords.data();
    build.geometryRecords = scratch.geometryRecords.data();
    build.references = scratch.references.data();
    const size_t blockCount = expand.blockCount;
    LivenessCursor cursor;
    size_t total = 0, outgrownFrom = blockCount;
    for (size_t block = 0; block < blockCount; ++block)
    {
        expand.firstRecord[block] = total;
        total += FindLiveSlots(instructions, instructionCount, expand.ranges[block], build.liveSlots, cursor);
        if (outgrownFrom == blockCount && total > room)
            outgrownFrom = block;
        // The last block waits for the sizes below, which the combine reads.
        if (block < outgrownFrom && block + 1 < blockCount)
        {
            SetPlaces(expand, build, block);
            expand.placedBlocks.store(uint32_t(block + 1), std::memory_order_release);
        }
    }
    if (outgrownFrom != 0 && outgrownFrom < blockCount)
    {
        build.outgrownSortRecords.swap(scratch.sortRecords);
        build.outgrownGeometryRecords.swap(scratch.geometryRecords);
        build.outgrownReferences.swap(scratch.references);
    }
    scratch.sortRecords.resize_buffer(total);
    scratch.geometryRecords.resize_buffer(total); // written before read
    scratch.references.resize_buffer(total);
    scratch.order.resize_buffer(total);
    build.sortRecords = scratch.sortRecords.data();
    build.geometryRecords = scratch.geometryRecords.data();
    build.references = scratch.references.data();
    build.order = scratch.order.data();
    for (size_t block = std::min(outgrownFrom, blockCount - 1); block < blockCount; ++block)
        SetPlaces(expand, build, block);
    expand.placedBlocks.store(uint32_t(blockCount), std::memory_order_release);
}

// Spins, now and then giving up the processor, until done() holds: for a
// stage that another thread finishes without waiting for this one.
template <class Done> void SpinUntil(Done done)
{
    for (int spins = 0; !done();)
    {
        if (++spins % 64 != 0)
            AtomicList::Relax();
        else
            std::this_thread::yield();
    }
}

// The main thread places a block within microseconds of scheduling it and
// waits for nothing meanwhile, so the wait is short and always ends.
void WaitUntilPlaced(const PreprocessUIInstructionsData& job, unsigned block)
{
    SpinUntil([&job, block] { return job.placedBlocks.load(std::memory_order_acquire) > block; });
}

void GenerateRenderableUIInstructionJob(void* userData, unsigned block)
{
    PreprocessUIInstructionsData& job = *static_cast<PreprocessUIInstructionsData*>(userData);
    WaitUntilPlaced(job, block);
    BatchBuildData& build = *job.build;
    const BlockRange& range = job.ranges[block];
    SharedMeshData** references = job.referencePlace[block];
    SortRecord* sortRecords = job.sortPlace[block];
    GeometryRecord* geometryRecords = job.geometryPlace[block];
    const ColorRGBAf canvas = build.canvas;
    const bool linear = build.linear;
    uint32_t written = 0, vertices = 0, indices = 0, referenced = 0;
    MinMaxAABB bounds;
    CheckedSlot checked;
    const SharedMeshData* lastMesh = nullptr;
    RenderableUIInstruction placeholder; // a nested canvas's, on the stack: only its compact forms are stored
    const size_t rangeEnd = range.startIndex + range.rangeSize;
    for (size_t i = range.startIndex; i < rangeEnd; ++i)
    {
        if (i + kInstructionPrefetchDistance < rangeEnd)
            PrefetchForExpansion(job.instructions[i + kInstructionPrefetchDistance]);
        const UIInstruction& instruction = job.instructions[i];
        // Read once: the record writes could otherwise alias the instruction.
        const int slots = SlotCount(instruction);
        for (int slot = 0; slot < slots; ++slot)
        {
            const SlotKind kind =
                ClassifySlot(instruction, slot, job.screenSpace, (build.liveSlots[i] >> slot) & 1, &checked);
            if (kind == SlotKind::kNone)
                continue;
            if (kind == SlotKind::kPlaceholder)
            {
                PopulateUnreferenced(placeholder, instruction, slot, job.screenSpace, false, nullptr);
                geometryRecords[written] =
                    MakeGeometryRecord(placeholder, nullptr, placeholder.subMesh, canvas, linear);
                sortRecords[written++] = MakeSortRecord(placeholder, uint32_t(i));
                if (placeholder.canvasBounds.IsValid())
                {
                    Grow(bounds, placeholder.canvasBounds);
                }
                continue; // no mesh, no vertices
            }
            // An element: the compact records straight from its instruction.
            SharedMeshData* const mesh = instruction.sharedMeshData;
            const UISubMesh& subMesh = instruction.subMeshes[slot];
            geometryRecords[written] = MakeGeometryRecord(instruction, mesh, subMesh, canvas, linear);
            sortRecords[written++] = MakeSortRecord(instruction, instruction.materials[slot], instruction.texture,
                                                    subMesh.ToSubMesh(), uint32_t(i));
            // Elements that share a mesh would otherwise contend on its count.
            if (mesh != lastMesh)
            {
                lastMesh = mesh;
                mesh->AddRef();
                references[referenced++] = mesh;
            }
            vertices += subMesh.vertexCount;
            indices += subMesh.indexCount;
            if (instruction.canvasBounds.IsValid())
            {
                Grow(bounds, instruction.canvasBounds);
            }
        }
    }
    job.renderableCount[block] = written;
    job.referenceCount[block] = referenced;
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
        // Down within the build's arrays (a block writes at or after its
        // combined place), or over from outgrown ones.
        const SortRecord* const sortFrom = job->sortPlace[block];
        const GeometryRecord* const geometryFrom = job->geometryPlace[block];
        if (sortFrom != build.sortRecords + next)
            for (uint32_t k = 0; k < job->renderableCount[block]; ++k)
            {
                build.sortRecords[next + k] = sortFrom[k];
                build.geometryRecords[next + k] = geometryFrom[k];
            }
        next += job->renderableCount[block];
        SharedMeshData* const* references = job->referencePlace[block];
        for (uint32_t k = 0; k < job->referenceCount[block]; ++k)
            build.references[build.referenceCount++] = references[k];
        build.totalVertexCount += job->vertexCount[block];
        build.totalIndexCount += job->indexCount[block];
        if (job->vertexCount[block] > 0 && job->bounds[block].IsValid())
        {
            Grow(build.bounds, job->bounds[block]);
        }
    }
    build.renderableCount = next;
    ORRERY_DELETE(job, kMemTempJobAlloc);
}

bool ScheduleGeometryChunks(BatchBuildData& build, uint32_t chunkCount);
void WriteOwnGeometryChunks(BatchBuildData& build);

// The build whose grouping runs on this thread: a chunk job run inside one of
// its waits must not wait for it.
thread_local const BatchBuildData* t_GroupingBuild = nullptr;
struct GroupingScope
{
    explicit GroupingScope(const BatchBuildData& build) : outer(t_GroupingBuild) { t_GroupingBuild = &build; }
    ~GroupingScope() { t_GroupingBuild = outer; }
    GroupingScope(const GroupingScope&) = delete;
    GroupingScope& operator=(const GroupingScope&) = delete;
    const BatchBuildData* outer;
};

// The geometry chunks of a build of count records, as the grouping cuts them.
uint32_t GeometryChunkCount(uint32_t count)
{
    return std::clamp<uint32_t>(count / kMinGeometryInstructionsPerJob, 1, uint32_t(kMaxBlockRangeJobs));
}

void SortForBatchingJob(void* userData)
{
    BatchBuildData& build = *static_cast<BatchBuildData*>(userData);
    SortRecordsForBatchingOrderInBlocks(build.sortRecords, build.renderableCount, build.bounds, build.order,
                                        build.normalizedBucketSize, build.minBucketSize, *build.batches->sortScratch);
}

// The grouping runs in order; it places every chunk of the geometry, which the
// geometry job's chunks write in parallel.
void PrepareBatchesJob(void* userData)
{
    BatchBuildData& build = *static_cast<BatchBuildData*>(userData);
    const uint32_t count = build.renderableCount;
    dynamic_array<uint32_t>& baseVertices = build.batches->sortScratch->baseVertices;
    baseVertices.resize_buffer(count);
    build.baseVertices = baseVertices.data();
    build.chunkCount = std::clamp<uint32_t>(count / kMinGeometryInstructionsPerJob, 1, uint32_t(kMaxBlockRangeJobs));
    build.chunkSize = std::max<uint32_t>((count + build.chunkCount - 1) / build.chunkCount, 1);
    const UIInstruction* instructions = build.instructions;
    GroupSortedRecords(
        *build.batches, build.sortRecords, build.order, count, baseVertices.data(),
        [instructions](ShaderPropertySheet& sheet, const SortRecord& head)
        {
            const UIInstruction& instruction = instructions[head.instruction];
            FillSubBatchProperties(sheet, head, instruction.texelSize, instruction.alphaTexture);
        },
        build.chunkSize, build.chunkStarts);
}

// The rest of the build runs in the last expansion block's tail: a stage
// handed to another job costs a wake-up or a poller's pickup, which on a busy
// machine outweighs most stages. It waits only for jobs of its own (the sort's
// blocks), so the geometry job may run this tail on its own stack while it
// waits for the build.
void FinishBuildJob(void* userData)
{
    BatchBuildData& build = *static_cast<PreprocessUIInstructionsData*>(userData)->build;
    GenerateRenderableUIInstructionCombineJob(userData);
    SortForBatchingJob(&build);
    bool writing = false;
    {
        // The chunks go out before the grouping, which takes long enough for
        // sleeping workers to wake and take them; they write once it is done.
        GroupingScope scope(build);
        if (build.geometry->mapped.load(std::memory_order_acquire))
            writing = ScheduleGeometryChunks(build, GeometryChunkCount(build.renderableCount));
        PrepareBatchesJob(&build);
        build.grouped.store(true, std::memory_order_release);
    }
    if (writing)
        WriteOwnGeometryChunks(build);
}

// The mesh references the expansion took go back, written or not.
void ReleaseBuild(BatchBuildData* build)
{
    for (uint32_t k = 0; k < build->referenceCount; ++k)
        build->references[k]->Release();
    ORRERY_DELETE(build, kMemTempJobAlloc);
}

// A chunk's geometry instructions are made from the grouped records as they
// are written.
void UIGeometryChunkJob(void* userData, unsigned chunk)
{
    const UIGeometryJobData& job = *static_cast<const UIGeometryJobData*>(userData);
    BatchBuildData& build = *job.build;
    if (!build.grouped.load(std::memory_order_acquire))
    {
        // Run inside the tail's own wait, the chunk would hold up the grouping it waits for.
        if (t_GroupingBuild == &build)
        {
            build.deferredChunks.fetch_or(1u << chunk, std::memory_order_relaxed);
            return;
        }
        SpinUntil([&build] { return build.grouped.load(std::memory_order_acquire); });
    }
    const uint32_t begin = chunk * build.chunkSize;
    const uint32_t end = std::min(begin + build.chunkSize, build.renderableCount);
    if (begin >= end)
        return;
    const GeometryRecord* records = build.geometryRecords;
    const uint32_t* order = build.order;
    const uint32_t* baseVertices = build.baseVertices;
    // What MakeGeometryInstruction would make of the record.
    auto instructionAt = [=](uint32_t k, GeometryView& view)
    {
        if (baseVertices[k] == kNotDrawn)
            return false;
        const GeometryRecord& record = records[order[k]];
        if (record.mesh == nullptr)
            return false;
        view.mesh = record.mesh;
        view.transform = &record.transform;
        view.tint = record.tint;
        view.firstVertex = record.firstVertex;
        view.vertexCount = record.vertexCount;
        view.firstIndexByte = record.firstIndexByte;
        view.indexCount = record.indexCount;
        view.baseVertex = baseVertices[k];
        return true;
    };
    WriteUIGeometryRange(instructionAt, begin, end, build.chunkStarts[chunk], job.channels, job.stride, build.linear,
                         static_cast<uint8_t*>(job.header.vertexData), job.header.vertexSize,
                         static_cast<uint16_t*>(job.header.indexData), job.header.indexSize);
}

void UIGeometryLaterChunkJob(void* userData, unsigned chunk)
{
    UIGeometryChunkJob(userData, chunk + 1);
}

// Chunks write disjoint ranges of the mapped buffers, in parallel: chunks 1 ..
// chunkCount - 1 go to the workers behind the build's chunk fence, the caller
// writes the rest (WriteOwnGeometryChunks). False when there is nothing to
// write.
bool ScheduleGeometryChunks(BatchBuildData& build, uint32_t chunkCount)
{
    UIGeometryJobData& job = *build.geometry;
    build.geometryStarted = true;
    if (job.header.vertexData == nullptr || job.header.indexData == nullptr || build.renderableCount == 0)
        return false;
    build.scheduledChunks = chunkCount;
    if (chunkCount > 1)
        ScheduleJobForEachInternal(build.geometryChunks, UIGeometryLaterChunkJob, &job, int(chunkCount - 1), nullptr);
    return true;
}

// Once grouped: the first chunk, those the workers left to the tail, and any
// the grouping made beyond the ones scheduled.
void WriteOwnGeometryChunks(BatchBuildData& build)
{
    const uint32_t deferred = build.deferredChunks.load(std::memory_order_relaxed);
    for (uint32_t chunk = 0; chunk < build.chunkCount; ++chunk)
        if (chunk == 0 || chunk >= build.scheduledChunks || (deferred >> chunk) & 1)
            UIGeometryChunkJob(build.geometry, chunk);
}

void UIGeometryJob(void* userData)
{
    UIGeometryJobData* job = static_cast<UIGeometryJobData*>(userData);
    job->mapped.store(true, std::memory_order_release);
    JobFence& build = job->prepare;
    CompleteFenceInternal(build);
    BatchBuildData* data = job->build;
    // The build's tail wrote nothing when it finished before this job began.
    if (!data->geometryStarted && ScheduleGeometryChunks(*data, data->chunkCount))
        WriteOwnGeometryChunks(*data);
    CompleteFenceInternal(data->geometryChunks);
    ReleaseBuild(data);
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
    vb.stride = batches.stride;
    GfxBufferDesc ib = vb;
    ib.size = std::max(indexBytes, 1u);
    ib.target = kGfxBufferTargetIndex;
    ib.stride = 2; // draws read the index size from the buffer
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
    if (batches.sortScratch == nullptr)
        batches.sortScratch = ORRERY_NEW(BatchSortScratch, kMemRenderer)();
    BatchBuildData* build = ORRERY_NEW(BatchBuildData, kMemTempJobAlloc)();
    build->normalizedBucketSize = jobData.normalizedBucketSize;
    build->minBucketSize = jobData.minBucketSize;
    build->canvasColor = ColorRGBA32(0xFFFFFFFFu);
    build->canvasColor.a = uint8_t(std::clamp(int(alpha * 255.0f + 0.5f), 0, 255));
    build->batches = &batches;
    build->linear = Tintwork::GetShaderColorSpace() == 1;
    build->canvas = ToLinearIfNeeded(ColorRGBAf(build->canvasColor), build->linear);
    BatchSortScratch& scratch = *batches.sortScratch;
    scratch.liveSlots.resize_buffer(instructionCount);
    build->liveSlots = scratch.liveSlots.data();
    build->instructions = instructions;
    PreprocessUIInstructionsData* expand = ORRERY_NEW(PreprocessUIInstructionsData, kMemTempJobAlloc)();
    expand->blockCount =
        ConfigureBlockRangesWithMinIndicesPerJob(expand->ranges, instructionCount, kMinInstructionsPerExpansionJob);
    expand->screenSpace = jobData.screenSpace;
    expand->build = build;
    expand->instructions = instructions;
    UIGeometryJobData* geometry = ORRERY_NEW(UIGeometryJobData, kMemTempJobAlloc)();
    build->geometry = geometry;
    // The id map is main-thread only, so this thread finds the slots'
    // liveness, block by block, while the first blocks already run; without
    // workers the blocks run inside the schedule call, so it comes first.
    const bool blocksRunInline = JobSystem::GetJobQueueThreadCount() == 0;
    if (blocksRunInline)
        PlaceBlocks(*expand, *build, scratch, instructions, instructionCount);
    ScheduleJobForEachInternal(batches.batchFence, GenerateRenderableUIInstructionJob, expand, int(expand->blockCount),
                               FinishBuildJob);
    if (!blocksRunInline)
        PlaceBlocks(*expand, *build, scratch, instructions, instructionCount);

    // The device runs the geometry job without a dependency: it waits for the
    // build itself.
    geometry->prepare = batches.batchFence;
    geometry->build = build;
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
