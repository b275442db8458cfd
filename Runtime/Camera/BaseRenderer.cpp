/*
 * Keeps the state shared by all renderers in one SharedRendererData block and changes it through
 * masked writes. The constructor packs the type and default flags into the flag word; SetFlagBit
 * and SetFlagField later read that word, alter their own bits and write it back. The sorting
 * setters treat their 20/12-bit word the same way, and the lightmap setters pick a slot by type.
 * These read-modify-write steps take no lock, so two threads must not change one word at once.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace base_renderer_detail
{
const char* const kTypeNames[kRendererTypeCount] = {"Unknown",           "MeshRenderer",    "SkinnedMeshRenderer",
                                                    "SpriteRenderer",    "TilemapRenderer", "ParticleRenderer",
                                                    "TrailRenderer",     "LineRenderer",    "ParticleSystemRenderer",
                                                    "BillboardRenderer", "SpriteMask",      "IntermediateRenderer"};
}

const char* GetRendererTypeName(RendererType type)
{
    // The enum is unsigned, so the single upper bound is enough to keep the index inside the
    // table.
    return type < kRendererTypeCount ? base_renderer_detail::kTypeNames[type] : "Unknown";
}

BaseRenderer::BaseRenderer(RendererType type)
{
    // Casts shadows (1), receives them, per-object motion vectors (1), dynamic occludee.
    m_RendererData.SetFlags((uint32_t(type) & kRendererTypeMask) | (1u << kShadowCastingShift) | kReceiveShadowsBit |
                            (1u << kMotionVectorShift) | kDynamicOccludeeBit);
}

BaseRenderer::~BaseRenderer() {}

int BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    return FlattenToRenderQueue(*this, queue, source);
}

void BaseRenderer::UpdatePreviousFrameData()
{
    // Has to run before a new world matrix is stored, or both matrices would hold the same
    // transform.
    m_RendererData.transformInfo.prevWorldMatrix = m_RendererData.transformInfo.worldMatrix;
}

void BaseRenderer::SetSortingGroupID(uint32_t id, unsigned)
{
    // The shift drops id bits above the low 20 and the mask keeps the order: a word of 0xFFFFF007
    // given id 5 becomes 0x5007.
    m_RendererData.sortingGroupWord = (id << 12) | (m_RendererData.sortingGroupWord & 0xFFF);
}

void BaseRenderer::SetSortingGroupOrder(uint32_t order, unsigned)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & 0xFFFFF000u) | (order & 0xFFF);
}

GlobalLayeringData BaseRenderer::GetGlobalLayeringData(unsigned) const
{
    return GlobalLayeringData{m_RendererData.sortingKey, m_RendererData.sortingGroupWord};
}

void BaseRenderer::SetGlobalLayeringData(const GlobalLayeringData& data, unsigned)
{
    m_RendererData.sortingKey = data.sortingKey;
    m_RendererData.sortingGroupWord = data.sortingGroupWord;
}

void BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type)
{
    // Starts as "none", so a rejected index still leaves a defined value; -2 logs the error, -1
    // does not.
    uint16_t stored = 0xFFFF;
    if (index >= 0 && index <= 65535)
        stored = uint16_t(index);
    else if (index != -1)
        ErrorStringMsg("Lightmap index must be less than %d", 65535);
    (type == kStaticLightmap ? m_RendererData.lightmapIndex : m_RendererData.realtimeLightmapIndex) = stored;
}

void BaseRenderer::SetLightmapSTNoDirty(const Vector4f& scaleOffset, LightmapType type)
{
    (type == kStaticLightmap ? m_RendererData.lightmapST : m_RendererData.realtimeLightmapST) = scaleOffset;
}

void BaseRenderer::SetFlagBit(uint32_t bit, bool set)
{
    const uint32_t flags = m_RendererData.GetFlags();
    m_RendererData.SetFlags(set ? (flags | bit) : (flags & ~bit));
}

void BaseRenderer::SetFlagField(uint32_t shift, uint32_t mask, uint32_t value)
{
    // The old field is cleared first because OR alone cannot turn bits off: shift 6, mask 3, value
    // 2 on 0x40 gives 0x80.
    const uint32_t flags = m_RendererData.GetFlags() & ~(mask << shift);
    m_RendererData.SetFlags(flags | ((value & mask) << shift));
}
