/*
 * Merges consecutive node instances into as few draws as the current pass allows. ApplyShaderPass
 * binds a pass and records in m_Channels, m_PassBits and m_StateBits what it permits; CanBatch
 * tells the loop whether the next node fits the pending run, and Add queues the node or draws it
 * at once. Flush hands the run to RenderBatch, which chooses between one multi-draw call and
 * single draws. Pending instances are drawn with whatever pass is bound at that moment, so a loop
 * must flush before applying another pass and once more at its end.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"

#include <algorithm>
#include <iterator>

namespace batch_renderer_detail
{
int KeywordIndex(const char* name)
{
    // The result is used as a bit position in the context's keyword set; callers hold it in a
    // function static so the name is looked up once.
    return keywords::Create(name);
}
} // namespace batch_renderer_detail

using namespace batch_renderer_detail;

BatchRenderer::BatchRenderer(RenderLoopStats& stats, const RenderNodeQueue& queue, bool dynamicBatching,
                             bool instancing)
    : m_Stats(stats), m_Queue(queue), m_Pending(kMemTempAlloc), m_DynamicBatching(dynamicBatching),
      m_Instancing(instancing && Instancing::IsEnabled())
{
    m_Pending.reserve(128);
}

BatchRenderer::BatchKey BatchRenderer::KeyOf(const RenderNode& node)
{
    BatchKey key;
    key.drawFunction = reinterpret_cast<const void*>(node.drawFunction);
    key.renderMultipleFunction = reinterpret_cast<const void*>(node.renderMultipleFunction);
    key.words[0] = node.batchKey[0];
    key.words[1] = node.batchKey[1];
    return key;
}

void BatchRenderer::ApplyShaderPass(Tintwork::ShaderPassContext& context, const SharedMaterialData& material,
                                    Shader* shader, Tintwork::Pass* pass, int passIndex, uint32_t batchingFlags,
                                    bool refuse, Tintwork::GrabPasses* grabPasses)
{
    static const int s_Instancing = KeywordIndex("INSTANCING_ON");
    static const int s_Procedural = KeywordIndex("PROCEDURAL_INSTANCING_ON");
    const bool instanced =
        m_Instancing && material.enableInstancingVariants && pass != nullptr && pass->HasInstancingVariant();
    // Bit 4 survives because it describes property blocks, not the pass. With flags 2 and an
    // instanced pass the new bits are 1 | (1 << 2) = 5, or 0x15 with bit 4 set.
    m_StateBits = (m_StateBits & (1u << 4)) | (instanced ? 1u : 0u) | (((batchingFlags >> 1) & 3u) << 2);
    const bool instancingOn = (batchingFlags & kBatchingInstanced) != 0 && instanced;
    context.keywords.set(size_t(s_Instancing), instancingOn);
    // Instancing wins when both flags are set, so the two keywords are never on together here.
    context.keywords.set(size_t(s_Procedural), !instancingOn && (batchingFlags & kBatchingProcedural) != 0);
    Tintwork::SubPrograms programs;
    m_Channels = Material::ApplyMaterialPassAndKeywordsWithCache(material, context, shader, pass, passIndex, &programs,
                                                                 grabPasses);
    const int disable = shader != nullptr && shader->GetTintworkShader() != nullptr
                            ? shader->GetTintworkShader()->GetDisableBatching()
                            : 0;
    // The invalid marker is all ones, so its bit 0 must not be taken for "reads positions".
    // Channels 5, refused, DisableBatching 1 gives 1 | 2 | 4 = 7.
    m_PassBits =
        (m_Channels != kInvalidChannels ? (m_Channels & 1u) : 0u) | (refuse ? 2u : 0u) | (uint32_t(disable & 3) << 2);
    if (m_Channels == kInvalidChannels || !instancingOn)
    {
        m_InstancingBatcher.Reset();
        // Forgetting the programs keeps a later instanced pass from matching a batcher that has
        // since been reset.
        m_StagePrograms = Tintwork::SubPrograms();
        return;
    }
    // Rebuilt only when the programs change: passes of one shader variant share it.
    if (!std::equal(std::begin(programs.programs), std::end(programs.programs), std::begin(m_StagePrograms.programs)) ||
        m_InstancingBatcher.GetMaxInstances() == InstancingBatcher::kNoLimit)
    {
        const GpuProgramParameters* stages[6] = {};
        for (int i = 0; i < 6; ++i)
            stages[i] = programs.programs[i] != nullptr ? programs.programs[i]->m_Parameters : nullptr;
        m_InstancingBatcher.BuildFrom(stages, 6);
        m_StagePrograms = programs;
    }
    // Set even when the batcher is reused, since two materials can share the same programs. Only
    // the address is kept, so the material data must outlive the draws of this pass.
    m_InstancingBatcher.m_MaterialSheet = &material.properties;
}

BatchBreakCause BatchRenderer::CanBatch(const RenderNode& node, uint32_t batchingFlags)
{
    // The flags matter only for a pass that can be instanced; they must equal those the pass was
    // applied with, because they chose its keywords.
    if ((m_StateBits & 1) != 0 && ((batchingFlags >> 1) & 3u) != ((m_StateBits >> 2) & 3u))
        return kBatchBreakInstancingFlags;
    if (node.customPropertiesHash[0] == m_BatchValueHash)
        return kBatchBreakNone;
    // Differing property blocks share a draw only when each instance takes its own values.
    if (!IsInstancingActive())
        return kBatchBreakPropertyBlock;
    // Same layout as the one last tested, so bit 4 already holds the answer and the block is not
    // examined again.
    if (node.customPropertiesHash[1] == m_LayoutHash)
        return (m_StateBits & (1u << 4)) != 0 ? kBatchBreakNone : kBatchBreakNotInstanceable;
    // With a new layout, both the pending run and this node must be instanceable. Bit 4 takes the
    // node's answer even when a break is returned, so the next node of this layout gets it from
    // the cache.
    const bool before = (m_StateBits & (1u << 4)) != 0;
    const bool now = NodeIsInstanceable(node);
    m_StateBits = now ? m_StateBits | (1u << 4) : m_StateBits & ~(1u << 4);
    return before && now ? kBatchBreakNone : kBatchBreakNotInstanceable;
}

bool BatchRenderer::NodeIsInstanceable(const RenderNode& node)
{
    // The layout is stored before the test so that CanBatch can recognise it next time. A zero
    // layout or a null block counts as instanceable, which also keeps the dereference below from
    // seeing null.
    m_LayoutHash = node.customPropertiesHash[1];
    return m_LayoutHash == 0 || node.customProperties == nullptr ||
           m_InstancingBatcher.IsInstanceable(*node.customProperties);
}

void BatchRenderer::Add(const BatchInstanceData& instance)
{
    // Without an applied pass the instance is dropped; this is also the state RenderSingleWithPass
    // leaves behind.
    if (m_Channels == kInvalidChannels)
        return;
    const RenderNode& node = m_Queue.GetNode(instance.nodeIndex);
    const BatchKey key = KeyOf(node);
    // RenderBatch takes the multi-draw function from the first instance alone, so a run must not
    // mix keys, even if the caller saw no reason to break.
    if (!(key == m_Key))
    {
        Flush(kBatchBreakNone);
        m_Key = key;
    }
    const uint32_t disable = (m_PassBits >> 2) & 3;
    // Without instancing, a node is drawn alone if the pass reads no positions, bit 0 of its first
    // key word is clear, or DisableBatching is 1, or is 2 while the node is in a LOD fade. The
    // pending run goes first to keep the draw order.
    if (!IsInstancingActive() && ((m_PassBits & 1) == 0 || (node.batchKey[0] & 1) == 0 || disable == 1 ||
                                  (disable == 2 && node.lodFade != 0.0f)))
    {
        Flush(kBatchBreakNone);
        m_BatchValueHash = node.customPropertiesHash[0];
        RenderBatch(&instance, 1, ShaderChannelMask(m_Channels));
        return;
    }
    if (m_Pending.empty())
    {
        m_BatchValueHash = node.customPropertiesHash[0];
        if (IsInstancingActive())
        {
            // The first instance decides for the run: its value hash and bit 4 are what CanBatch
            // compares later nodes with. A false answer implies a non-null block, so the
            // dereference below is valid.
            const bool instanceable = NodeIsInstanceable(node);
            m_StateBits = instanceable ? m_StateBits | (1u << 4) : m_StateBits & ~(1u << 4);
            // The batch's nodes share these values: they are set once, not per instance.
            if (!instanceable)
                GetGfxDevice().SetShaderPropertiesShared(*node.customProperties);
        }
    }
    m_Pending.push_back(instance);
}

void BatchRenderer::Flush(BatchBreakCause cause)
{
    if (m_Pending.empty())
        return;
    // A cause past the end of the table is counted in slot 0.
    m_Stats.breaks[int(cause) < 17 ? int(cause) : 0]++;
    RenderBatch(m_Pending.data(), m_Pending.size(), ShaderChannelMask(m_Channels));
    m_Pending.clear();
}

void BatchRenderer::RenderBatch(const BatchInstanceData* instances, size_t count, ShaderChannelMask channels)
{
    if (count == 0)
        return;
    m_Stats.batches++;
    m_Stats.instances += int(count);
    GfxDevice& device = GetGfxDevice();
    const RenderNode& first = m_Queue.GetNode(instances[0].nodeIndex);
    // An instanced pass uses the multi-draw function even for one instance, because that call is
    // what carries the instancing batcher.
    if ((count > 1 || IsInstancingActive()) && first.renderMultipleFunction != nullptr)
    {
        const uint8_t options[3] = {uint8_t(m_DynamicBatching && (m_PassBits & 2) == 0 ? 1 : 0), 0,
                                    uint8_t((m_PassBits & 2) == 0 ? 1 : 0)};
        const RenderMultipleData data{instances, uint32_t(count), options,
                                      IsInstancingActive() ? &m_InstancingBatcher : nullptr};
        m_Stats.drawCalls++;
        first.renderMultipleFunction(m_Queue, &data, uint32_t(channels));
        return;
    }
    // Renderer types without a render-multiple function draw each instance with its own matrix.
    for (size_t i = 0; i < count; i++)
    {
        const RenderNode& node = m_Queue.GetNode(instances[i].nodeIndex);
        if (node.drawFunction == nullptr)
            continue;
        SetupObjectMatrix(device, node.worldMatrix, node.transformType);
        m_Stats.drawCalls++;
        node.drawFunction(m_Queue, instances[i].nodeIndex, uint32_t(channels), instances[i].subsetIndex);
    }
}

void BatchRenderer::RenderSingleWithPass(Tintwork::ShaderPassContext& context, const SharedMaterialData& material,
                                         Shader* shader, Tintwork::Pass* pass, int passIndex,
                                         Tintwork::GrabPasses* grabPasses, uint32_t nodeIndex, int subsetIndex,
                                         bool useCompanion, BatchBreakCause)
{
    static const int s_Instancing = KeywordIndex("INSTANCING_ON");
    context.keywords.reset(size_t(s_Instancing));
    // Clearing the batcher and its programs makes RenderBatch see a plain pass, so a single
    // instance is not sent down the instanced path.
    m_StagePrograms = Tintwork::SubPrograms();
    m_InstancingBatcher.Reset();
    const uint32_t channels = Material::ApplyMaterialPassAndKeywordsWithCache(material, context, shader, pass,
                                                                              passIndex, nullptr, grabPasses);
    // The next Add re-applies its own pass state.
    m_Channels = kInvalidChannels;
    if (channels == kInvalidChannels)
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    // The companion replaces the node's usual draw function and bypasses RenderBatch, so the
    // object matrix has to be set here.
    if (useCompanion && node.drawFunctionCompanion != nullptr)
    {
        SetupObjectMatrix(GetGfxDevice(), node.worldMatrix, node.transformType);
        m_Stats.drawCalls++;
        reinterpret_cast<RenderNodeDrawFunction*>(node.drawFunctionCompanion)(m_Queue, nodeIndex, channels,
                                                                              subsetIndex);
        return;
    }
    const BatchInstanceData instance{nodeIndex, subsetIndex};
    const uint32_t saved = m_PassBits;
    RenderBatch(&instance, 1, ShaderChannelMask(channels));
    m_PassBits = saved;
}

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType)
{
    device.SetWorldMatrixAndType(matrix, TransformType(transformType));
}

void SetupOddNegativeScale(GfxDevice& device, bool oddNegativeScale)
{
    // The index is kept once the name resolves, so later calls skip the lookup; if it does not
    // resolve, the device values stay untouched.
    static int s_Index = -1;
    if (s_Index < 0 && !IsVectorBuiltinParam("orrery_WorldTransformParams", &s_Index))
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.GetWritableVectorParam(BuiltinShaderVectorParam(s_Index)).w = oddNegativeScale ? -1.0f : 1.0f;
    values.SetDirty(true);
}
