#pragma once
// GPU instancing's view of a pass: which per-instance constants its programs
// declare in their instancing constant buffers (kind 1), how many instances
// one draw takes, and how large the buffers are bound and mapped for a fill.
//
//   InstancingBatcher batcher;
//   const GpuProgramParameters* stages[kShaderTypeCount] = {vertexParams, fragmentParams};
//   batcher.BuildFrom(stages, kShaderTypeCount);
//   if (batcher.GetMaxInstances() != InstancingBatcher::kNoLimit && batcher.IsInstanceable(nodeSheet))
//       batcher.MapConstantBuffers(device, pointers, keys, sizes, instanceCount);
//
// The capability bits change only when the graphics capabilities are set up
// again (OnGraphicsCapsChanged), never while batches are drawn. A batcher
// belongs to the thread that issues the pass's draws.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class GfxDevice;
class Matrix4x4f;
class ShaderPropertySheet;
class VertexDeclaration;

namespace Instancing
{
enum CapsBits : uint32_t
{
    kCapsSupported = 1,      // the capability record reports instancing
    kCapsSizeAtDrawTime = 2, // arrays are sized for each draw's instance count
    kCapsRoundTo32 = 4,      // bound instance counts rounded up to 32
    kCapsExactSize = 8       // constant-buffer sizes not rounded to 2048 bytes
};
// Built-in per-instance properties; 5 and 6 are the combined ones.
enum BuiltinProp : uint8_t
{
    kBuiltinLODFade = 0,
    kBuiltinSpriteFlip = 1,
    kBuiltinSpriteRendererColor = 2,
    kBuiltinObjectToWorld = 3,
    kBuiltinWorldToObject = 4,
    kBuiltinColorAndFlip = 5,
    kBuiltinWorldAndInverse = 6,
    kBuiltinNamedCount = 5,
    kNotBuiltin = 0x7F
};

extern uint32_t gCaps;
extern uint32_t gMaxCBSize;

bool IsEnabled();
bool NeedsShaderWarmup();
// Recomputes gCaps and gMaxCBSize from the capability record and the main device's renderer.
void OnGraphicsCapsChanged();
// The bits for a capability record's answers on a renderer.
uint32_t ComputeCaps(bool supportsInstancing, int renderer, uint32_t maxConstantBufferSize);
// Sprite nodes, as the module owning them describes them: its node draw callback
// (a node with it is a sprite) and a reader of a sprite node's colour and two
// flip bytes. Until one is set no node is a sprite; null readers clear it.
typedef void (*SpriteNodeReader)(const void* rendererData, float* color, uint8_t& flipX, uint8_t& flipY);
void SetSpriteNodes(void (*drawFunction)(), SpriteNodeReader reader);
// The built-in id of a property name (kNotBuiltin for others).
uint8_t FindBuiltin(Tintwork::FastPropertyName name);
} // namespace Instancing

class InstancingProps
{
public:
    struct Constant
    {
        int32_t name;         // -1 for combined constants
        uint8_t cbIndex;      // position of its buffer in the batcher's list
        uint16_t description; // bits 0-6 built-in, 7 merged, 8-11 data kind, 12-13 shape
        uint8_t components;   // rows x columns
        uint16_t offset;      // of instance 0's value in the buffer
        uint16_t stride;      // from one instance's value to the next

        uint8_t GetBuiltin() const { return uint8_t(description & 0x7F); }
        bool IsMerged() const { return (description & 0x80) != 0; }
        uint8_t GetDataKind() const { return uint8_t((description >> 8) & 0xF); }
        uint8_t GetShape() const { return uint8_t((description >> 12) & 0x3); }
        uint32_t GetWidth() const;
        uint32_t GetEnd() const { return offset + GetWidth() * components; }
    };
    enum DataKind : uint8_t
    {
        kDataFloat = 0,
        kDataHalf = 1,
        kDataInt = 2,
        kDataNone = 0xF
    };

    // Null when the buffer already has a constant at that offset (nothing added)
    // or the type has no data kind (added empty, reported when filled).
    Constant* NewConstant(int32_t name, uint8_t cbIndex, ShaderParamType type, int rows, int cols, int stride,
                          int offset);
    // Built-ins a and b (b starting where a ends, same buffer, stride and kind)
    // marked merged, and the combined constant c inserted before a.
    bool CombineBuiltin(uint8_t a, uint8_t b, uint8_t c);
    const Constant* FindBuiltin(uint8_t builtin) const;

    void Clear() { m_Constants.clear(); }
    const dynamic_array<Constant>& GetConstants() const { return m_Constants; }

private:
    dynamic_array<Constant> m_Constants{kMemTempAlloc}; // by buffer, then offset
};

class InstancingBatcher
{
public:
    enum PropertyType : uint8_t
    {
        kPropertyScalar = 0,
        kPropertyVector = 1,
        kPropertyMatrix = 2,
        kPropertyNotInstanced = 3
    };
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    InstancingBatcher() = default;
    void Reset();
    void BuildFrom(const GpuProgramParameters* const* stages, int count);
    bool IsInstanceable(const ShaderPropertySheet& nodeSheet) const;
    // Sizes the buffers for instanceCount instances (rebinding them when sized at
    // draw time), then maps them; keys and sizes receive what was mapped.
    void MapConstantBuffers(GfxDevice& device, void** pointers, CbKey* keys, size_t* sizes, uint32_t instanceCount);
    int FindOrAddConstantBuffer(CbKey key);
    void FindCBUpperBoundKonsts();

    bool GetSizeAtDrawTime() const { return m_SizeAtDrawTime; }
    uint32_t GetMaxInstances() const { return m_MaxInstances; }
    uint32_t GetBuiltinMask() const { return m_BuiltinMask; }
    const dynamic_array<CbKey>& GetCbKeys() const { return m_CbKeys; }
    const dynamic_array<uint32_t>& GetUpperBounds() const { return m_UpperBounds; }
    const InstancingProps& GetProps() const { return m_Props; }
    // The type of a property the programs read, or -1.
    int GetPropertyType(Tintwork::FastPropertyName name) const;

    // The explicit instanced draw: one instance per element of the sheet's
    // "orrery_ObjectToWorldArray" (nothing without it), its other arrays giving
    // the instances' values, in draws of at most GetMaxInstances() instances.
    void RenderInstances(GfxDevice& device, const ShaderPropertySheet& instanceSheet, GfxBuffer* indexBuffer,
                         int indexStride, const VertexStreamSource* streams, int streamCount,
                         VertexDeclaration* vertexDecl, const DrawBuffersRange& range, ShaderChannelMask channels);
    // One instance of the render-loop path: its node's values.
    struct NodeInstance
    {
        const Matrix4x4f* world;
        float lodFade;
        const ShaderPropertySheet* sheet; // the node's own, or null
        uint32_t propertyHash;            // equal hashes: the same sources
        // What sprite nodes are recognised and read by: the node's draw callback,
        // its renderer data and its renderer's instance id.
        void (*drawFunction)() = nullptr;
        const void* rendererData = nullptr;
        int32_t instanceID = 0;
    };
    // Writes the count instances of one render-loop fill into the mapped buffers.
    void FillNodeInstances(void* const* pointers, const NodeInstance* instances, uint32_t count) const;
    // The same fill on a job of its own, reading only copies (the node sheets and
    // matrices must live until the fence completes): UnmapConstantBuffers takes the fence.
    void FillNodeInstancesWithJob(JobFence& fence, void* const* pointers, const NodeInstance* instances,
                                  uint32_t count) const;
    // Shader warm-up: fills one instance of every buffer sized for the most
    // instances, so the largest variant is prepared; false (nothing done) unless
    // the buffers are sized at draw time.
    bool SetupForShaderWarmup();
    // Writes instances [first, first + count) of the explicit draw into the mapped buffers.
    void FillExplicitInstances(void* const* pointers, const Matrix4x4f* matrices, const ShaderPropertySheet& sheet,
                               uint32_t first, uint32_t count) const;

    const ShaderPropertySheet* m_MaterialSheet = nullptr;

private:
    void RegisterInstancingProperty(const InstancingProps::Constant& constant, uint8_t shape, int32_t name);

    bool m_SizeAtDrawTime = false;
    uint32_t m_MaxInstances = kNoLimit;
    uint32_t m_BuiltinMask = 0;
    std::vector<std::pair<int32_t, PropertyType>> m_PropertyTypes; // sorted by id once built
    dynamic_array<CbKey> m_CbKeys{kMemTempAlloc};
    dynamic_array<uint32_t> m_UpperBounds{kMemTempAlloc};
    InstancingProps m_Props;
};

namespace Instancing
{
// True when the instance's node is a sprite's; otherwise warns with its renderer's instance id.
bool CheckNodeIsSprite(const InstancingBatcher::NodeInstance& instance);
} // namespace Instancing
