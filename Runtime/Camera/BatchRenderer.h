#pragma once
// The last step of every render loop before the device: a loop applies one
// pass of one material, then hands node instances over; consecutive instances
// that may share the pass are kept pending and drawn together, through the
// node's render-multiple function when it has one, else one draw each.
//
//   BatchRenderer batcher(stats, queue, true, false);
//   if (stateChanged || batcher.CanBatch(node, flags) != kBatchBreakNone) batcher.Flush(cause);
//   if (stateChanged) batcher.ApplyShaderPass(context, material, shader, pass, passIndex, flags, false);
//   batcher.Add(BatchInstanceData{nodeIndex, subset});
//   ...
//   batcher.EndLoopFlush();
//
// One batch renderer belongs to one render job on one thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class GfxDevice;
class InstancingBatcher;
class RenderNodeQueue;
class SharedMaterialData;
class Shader;
struct RenderNode;
namespace Tintwork
{
struct ShaderPassContext;
class Pass;
class GrabPasses;
} // namespace Tintwork

// The argument of a node's render-multiple function.
struct RenderMultipleData
{
    const BatchInstanceData* instances;
    uint32_t count;
    const uint8_t* options; // dynamic batching allowed, 0, batching not refused
    // The pass's instancing batcher when the run draws instanced.
    InstancingBatcher* instancing = nullptr;
};

enum BatchBreakCause : int
{
    kBatchBreakNone = 0,
    kBatchBreakInstancingFlags = 1,
    kBatchBreakMaterial = 3,
    kBatchBreakPass = 4,
    kBatchBreakOddNegativeScale = 5,
    kBatchBreakReceiveShadows = 6,
    kBatchBreakLights = 7,
    kBatchBreakPropertyBlock = 12,
    kBatchBreakNotInstanceable = 13,
    kBatchBreakLightmaps = 14,
    kBatchBreakSH = 15,
    kBatchBreakReflectionProbes = 16
};

enum BatchingFlags : uint32_t
{
    kBatchingInstanced = 2,
    kBatchingProcedural = 4
};

struct RenderLoopStats
{
    int batches = 0;     // pending lists drawn
    int drawCalls = 0;   // draw or render-multiple calls made
    int instances = 0;   // instances drawn
    int breaks[17] = {}; // batches closed by each cause
};

class BatchRenderer
{
public:
    BatchRenderer(RenderLoopStats& stats, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing);
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void ApplyShaderPass(Tintwork::ShaderPassContext& context, const SharedMaterialData& material, Shader* shader,
                         Tintwork::Pass* pass, int passIndex, uint32_t batchingFlags, bool refuseDynamicBatching,
                         Tintwork::GrabPasses* grabPasses = nullptr);
    // Remembers the property-block layout it last tested for instancing.
    BatchBreakCause CanBatch(const RenderNode& node, uint32_t batchingFlags);
    void Add(const BatchInstanceData& instance);
    void Flush(BatchBreakCause cause);
    void EndLoopFlush() { Flush(kBatchBreakNone); }
    void RenderBatch(const BatchInstanceData* instances, size_t count, ShaderChannelMask channels);
    // Applies the pass and draws one instance at once (pending instances are not drawn first).
    void RenderSingleWithPass(Tintwork::ShaderPassContext& context, const SharedMaterialData& material, Shader* shader,
                              Tintwork::Pass* pass, int passIndex, Tintwork::GrabPasses* grabPasses, uint32_t nodeIndex,
                              int subsetIndex, bool useCompanion, BatchBreakCause cause);
    size_t GetPendingCount() const { return m_Pending.size(); }
    // The current pass is drawn GPU-instanced: its batcher is built and active.
    bool IsInstancingActive() const { return m_InstancingBatcher.GetMaxInstances() != InstancingBatcher::kNoLimit; }
    bool IsPassApplied() const { return m_Channels != kInvalidChannels; }

    static constexpr uint32_t kInvalidChannels = 0xFFFFFFFFu;

private:
    struct BatchKey
    {
        const void* drawFunction = nullptr;
        const void* renderMultipleFunction = nullptr;
        uint32_t words[2] = {0, 0};
        bool operator==(const BatchKey& o) const
        {
            return drawFunction == o.drawFunction && renderMultipleFunction == o.renderMultipleFunction &&
                   words[0] == o.words[0] && words[1] == o.words[1];
        }
    };
    static BatchKey KeyOf(const RenderNode& node);
    bool NodeIsInstanceable(const RenderNode& node);

    RenderLoopStats& m_Stats;
    const RenderNodeQueue& m_Queue;
    dynamic_array<BatchInstanceData> m_Pending;
    bool m_DynamicBatching;
    bool m_Instancing;
    BatchKey m_Key;
    uint32_t m_Channels = kInvalidChannels;
    // bit 0 the pass reads positions, bit 1 dynamic batching refused, bits 2-3 "DisableBatching"
    uint32_t m_PassBits = 0;
    uint32_t m_BatchValueHash = 0;
    // The stage programs the instancing batcher was last built from.
    Tintwork::SubPrograms m_StagePrograms;
    InstancingBatcher m_InstancingBatcher;
    uint32_t m_LayoutHash = 0;
    // bit 0 the pass is drawn instanced, bits 2-3 bits 1-2 of the pass's batching
    // flags, bit 4 the pending batch's property blocks are instanceable
    uint32_t m_StateBits = 1u << 4;
};

// The node's world matrix and transform type on the device.
void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType);
// The w of "orrery_WorldTransformParams": -1 with an odd number of negative scale axes.
void SetupOddNegativeScale(GfxDevice& device, bool oddNegativeScale);
