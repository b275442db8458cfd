#pragma once
// A canvas's draw records turned into batches: one renderable record per
// drawable material slot, sorted into batching order by a depth grid that keeps
// overlapping elements in hierarchy order, grouped into batches of one material
// and sub-batches of one texture and clipping that draw with one call each, and
// the vertices and 16-bit indices those draws read.
//
//   UI::Batches batches;
//   UI::CanvasJobData job;                              // screen space, bucket sizes, channels
//   UI::ScheduleUIJobsForInstructions(batches, count, instructions, vertexCount, indexCount, job, alpha);
//   UI::WaitOnBatches(batches);                         // before drawing or editing the records
//   for (const UI::Batch& batch : batches.batches) ...  // sub-batches batch.firstSubBatch ..
//
// The jobs read the records; the main thread completes the batch fence before
// it changes them. Mesh data is shared by counted references.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/UI/UIInstruction.h"

class Material;

namespace UI
{
enum
{
    kMaxSubBatchVertices = 65535,
    kMinInstructionsPerExpansionJob = 1024
};

// Bits of "m_AdditionalShaderChannelsFlag".
enum AdditionalCanvasShaderChannels : int32_t
{
    kCanvasChannelTexCoord1 = 1,
    kCanvasChannelTexCoord2 = 2,
    kCanvasChannelTexCoord3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16
};

// Position, colour and uv0 always; the rest by flag.
ShaderChannelMask CalculateShaderChannelMask(int32_t channelFlags);
// One interleaved stream in the default channel layout; returns the stride.
uint32_t CalculateCanvasVertexLayout(int32_t channelFlags, ChannelInfo* channels);

struct RenderableUIInstruction
{
    int32_t materialID = 0;
    TextureID texture;
    TextureID alphaTexture;
    Vector4f texelSize;
    SharedMeshData* sharedMeshData = nullptr; // one reference for a drawable slot
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    VectorizedBox box;
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float inheritedAlpha = 1.0f;
    UIClipRect clipRect;
    bool alphaOnly = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool renderable = false;
};

// Fills the record for one material slot; false (and no reference) when it
// draws nothing. materialAlive tells whether the slot's material still exists.
bool Populate(RenderableUIInstruction& record, const UIInstruction& instruction, int slot, bool screenSpace,
              bool materialAlive);

// 0 when b may join a's batch, else the first reason bit: 1 b not flat, 2 b a
// nested placeholder, 4 material, 8 clipping on/off, 16 texture, 32 alpha-only,
// 64 clip rectangle.
uint32_t BreaksBatch(const RenderableUIInstruction& a, const RenderableUIInstruction& b);

// The integer part of min(|extent| x normalised size, 2147483520).
int32_t ComputeSortGridBucketSize(float extent, float normalizedSize);
// The batching order as indices into records (record k's index is k): depth
// in the overlap grid, then material, texture and hierarchy order.
void SortForBatchingOrder(const RenderableUIInstruction* records, uint32_t count, uint32_t* order,
                          float normalizedBucketSize, int32_t minBucketSize);
// The same in working storage kept between sorts.
struct BatchSortScratch;
void SortForBatchingOrder(const RenderableUIInstruction* records, uint32_t count, uint32_t* order,
                          float normalizedBucketSize, int32_t minBucketSize, BatchSortScratch& scratch);
// Copies the records into out in batching order.
void SortForBatching(const RenderableUIInstruction* records, uint32_t count, RenderableUIInstruction* out,
                     float normalizedBucketSize, int32_t minBucketSize);

struct Batch
{
    bool nestedCanvas = false;
    PPtr<Material> material;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

struct SubBatch
{
    ShaderPropertySheet* properties = nullptr; // one reference
    DrawBuffersRange range;
    void Destroy();
};

struct TransformGeometryInstruction
{
    SharedMeshData* sharedMeshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    ColorRGBAf colorMultiplier;
    uint32_t baseVertex = 0;
    bool valid = false;
};

// The vertex and index buffers of a canvas, destroyed with their last holder.
class CanvasDeviceBuffers : public CanvasBuffers
{
public:
    CanvasDeviceBuffers(GfxBuffer* vertices, GfxBuffer* indices, uint32_t vertexBytes, uint32_t indexBytes);
    ~CanvasDeviceBuffers() override;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

struct Batches
{
    dynamic_array<Batch> batches;
    dynamic_array<SubBatch> subBatches; // a used prefix; the rest keep their sheets
    int32_t usedSubBatchCount = 0;
    MinMaxAABB bounds;
    CanvasBuffers* buffers = nullptr;
    uint32_t stride = 0;
    ChannelInfo channels[kShaderChannelCount] = {};
    VertexDeclaration* vertexDeclaration = nullptr;
    JobFence batchFence;
    uint32_t geometryJobID = 0;
    BatchSortScratch* sortScratch = nullptr; // the batching sort's, kept across frames

    Batches() = default;
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;
    ~Batches() { Destroy(); }
    void Destroy();
};

// Groups the sorted records into batches and fills one geometry instruction per
// record; the canvas colour is white with the canvas alpha.
void PrepareBatches(Batches& batches, const RenderableUIInstruction* sorted, TransformGeometryInstruction* geometry,
                    uint32_t count, ColorRGBA32 canvasColor);
// The same over records taken in the given order (geometry[i] for order[i]).
void PrepareBatches(Batches& batches, const RenderableUIInstruction* records, const uint32_t* order,
                    TransformGeometryInstruction* geometry, uint32_t count, ColorRGBA32 canvasColor);

// The vertices and rebased 16-bit indices of the geometry instructions, one
// interleaved stream laid out by channels. Writes nothing past either size.
void WriteUIGeometry(const TransformGeometryInstruction* geometry, uint32_t count, const ChannelInfo* channels,
                     uint32_t stride, int32_t channelFlags, bool linear, uint8_t* vertexOut, uint32_t vertexBytes,
                     uint16_t* indexOut, uint32_t indexBytes);

struct CanvasJobData
{
    bool screenSpace = true;
    float normalizedBucketSize = 0.1f;
    int32_t minBucketSize = 120;
    int32_t additionalShaderChannels = 0;
};

// Keeps the buffers when nobody else holds them and they are large enough.
void PrepareOutput(Batches& batches, uint32_t vertexCount, uint32_t indexCount, int32_t channelFlags);
// Expansion blocks, their combine, the sort and the grouping into the batch
// fence, then the geometry job through the device.
void ScheduleUIJobsForInstructions(Batches& batches, uint32_t instructionCount, const UIInstruction* instructions,
                                   uint32_t vertexCount, uint32_t indexCount, const CanvasJobData& job, float alpha);
// Completes the batch fence and the geometry job.
void WaitOnBatches(Batches& batches);
} // namespace UI
