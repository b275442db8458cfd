#pragma once
// What every drawable presents to culling and to render-node extraction: a
// block of renderer data copied verbatim into render nodes, the renderer type
// (low 6 bits of the flag word) and a few virtual operations. The renderer
// component (Runtime/Graphics/Renderer) and per-frame intermediate renderers
// implement it.
//
//   class MyRenderer : public BaseRenderer { ... GetLayer, GetMaterialCount, GetMaterial ... };
//   MyRenderer r;                                       // BaseRenderer(kRendererMesh)
//   r.GetRendererType();                                // 1
//   r.SetSortingGroupOrder(7);                          // keeps the group id in the high 20 bits
//
// Main thread, except that extraction jobs read the shared data and write the
// light probe hint.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Material;
class ShaderPropertySheet;
class RenderNodeQueue;
struct DeprecatedSourceData;

// Also the names of the types' transform change systems.
enum RendererType : uint32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererSpriteMask = 10,
    kRendererIntermediate = 11,
    kRendererTypeCount = 12
};
const char* GetRendererTypeName(RendererType type);

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1
};

// Bits of the 24-bit renderer flag word.
enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3F,
    kShadowCastingShift = 6,
    kReceiveShadowsBit = 1u << 8,
    kMotionVectorShift = 10,
    kVisibleBit = 1u << 12,
    kExplicitLightProbeBit = 1u << 13,
    kReflectionProbeUsageShift = 14,
    kLightProbeUsageShift = 16,
    kDynamicOccludeeBit = 1u << 18
};

struct TransformInfo
{
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    Matrix4x4f prevWorldMatrix = Matrix4x4f::identity;
    AABB worldAABB = AABB::zero;
    AABB localAABB = AABB::zero;
    uint32_t transformType = 0;
};

struct GlobalLayeringData
{
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
};

// The block from the static batch info to the flag word is copied byte for byte into nodes.
struct SharedRendererData
{
    TransformInfo transformInfo;
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    uint32_t sortingKey = 0x80008000u;
    uint32_t sortingGroupWord = 0xFFFFF000u;
    ShaderPropertySheet* customProperties = nullptr;
    Vector4f lightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t realtimeLightmapIndex = 0xFFFF;
    int32_t lightProbeHint = -1;
    uint16_t flagsLow = 0;
    uint8_t flagsHigh = 0;

    uint32_t GetFlags() const { return uint32_t(flagsLow) | (uint32_t(flagsHigh) << 16); }
    void SetFlags(uint32_t flags)
    {
        flagsLow = uint16_t(flags & 0xFFFF);
        flagsHigh = uint8_t((flags >> 16) & 0xFF);
    }
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Flattens on the main thread into the source's node; returns the last node written, or -1.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source);
    virtual void RendererBecameVisible() { SetFlagBit(kVisibleBit, true); }
    virtual void RendererBecameInvisible() { SetFlagBit(kVisibleBit, false); }
    virtual uint32_t GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int index) const { return index; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual void UpdatePreviousFrameData();
    virtual int GetRenderNodeCount() const { return 1; }
    // The renderer component's instance id for its nodes; 0 for intermediate renderers.
    virtual int32_t GetRendererInstanceID() const { return 0; }
    // Sends "OnWillRenderObject" to the renderer's game object (components only).
    virtual void SendWillRenderObject() {}

    uint32_t GetSortingGroupID(unsigned = 0) const { return m_RendererData.sortingGroupWord >> 12; }
    void SetSortingGroupID(uint32_t id, unsigned = 0);
    uint32_t GetSortingGroupOrder(unsigned = 0) const { return m_RendererData.sortingGroupWord & 0xFFF; }
    void SetSortingGroupOrder(uint32_t order, unsigned = 0);
    GlobalLayeringData GetGlobalLayeringData(unsigned = 0) const;
    void SetGlobalLayeringData(const GlobalLayeringData& data, unsigned = 0);

    // -1 stores "none"; past 65535 stores none with an error.
    void SetLightmapIndexIntNoDirty(int index, LightmapType type);
    void SetLightmapSTNoDirty(const Vector4f& scaleOffset, LightmapType type);

    RendererType GetRendererType() const { return RendererType(m_RendererData.GetFlags() & kRendererTypeMask); }
    SharedRendererData& GetRendererData() { return m_RendererData; }
    const SharedRendererData& GetRendererData() const { return m_RendererData; }
    TransformInfo& GetTransformInfo() { return m_RendererData.transformInfo; }
    bool IsVisibleFlagSet() const { return (m_RendererData.GetFlags() & kVisibleBit) != 0; }
    uint32_t GetShadowCastingMode() const { return (m_RendererData.GetFlags() >> kShadowCastingShift) & 3; }
    uint32_t GetLightProbeUsage() const { return (m_RendererData.GetFlags() >> kLightProbeUsageShift) & 3; }
    void SetFlagBit(uint32_t bit, bool set);
    void SetFlagField(uint32_t shift, uint32_t mask, uint32_t value);

    // Frame of the last transform update; -1 resets the previous matrix to the current one.
    int32_t m_TransformUpdateFrame = -1;

protected:
    SharedRendererData m_RendererData;
};
