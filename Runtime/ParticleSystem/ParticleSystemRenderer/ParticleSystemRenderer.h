#pragma once
// The renderer of type 8: draws the particles of the ParticleSystem on its game
// object as billboards, stretched, horizontal or vertical quads or mesh copies.
// It keeps the render settings and what the geometry jobs derive from them (the
// vertex layout, the cached meshes) and the per-frame draw record that every
// render node of it carries.
//
//   ParticleSystemRenderer* r = static_cast<ParticleSystemRenderer*>(AddComponent(*go,
//       TypeOf<ParticleSystemRenderer>()));
//   r->GetData().renderMode = kParticleRenderModeMesh;
//   r->SetMesh(0, PPtr<Mesh>(cube));
//   r->AwakeFromLoad(kDefaultAwakeFromLoad);     // mesh cache, two material slots
//
// Main thread, except the bounds job and the node preparation jobs, which read
// the renderer and write only its own records.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleVertexLayout.h"

class Mesh;
class MeshVertexFormat;
class ParticleSystem;
class ParticleSystemModules;
class ParticleSystemParticles;
class ParticleSystemParticlesTempData;
class ScriptableCullingParameters;
class SharedMeshData;
struct ParticleSystemTempData;
struct RenderNodeQueuePrepareThreadContext;
struct TransformAccessReadOnly;

enum ParticleSystemRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretched = 1,
    kParticleRenderModeHorizontalBillboard = 2,
    kParticleRenderModeVerticalBillboard = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5
};

enum ParticleSystemRenderSpace : int32_t
{
    kParticleRenderSpaceView = 0,
    kParticleRenderSpaceWorld = 1,
    kParticleRenderSpaceLocal = 2,
    kParticleRenderSpaceFacing = 3,
    kParticleRenderSpaceVelocity = 4
};

enum ParticleSystemSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDepth = 1,
    kParticleSortLongestLifeFirst = 2,
    kParticleSortShortestLifeFirst = 3
};

enum
{
    kParticleMaxMeshes = 4,
    kParticleQuadsPerPiece = 16384
};

struct ParticleSystemRendererData
{
    uint16_t renderMode = kParticleRenderModeBillboard;
    uint16_t sortMode = kParticleSortNone;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = kParticleRenderSpaceView;
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    bool useCustomVertexStreams = false;
    bool streamsUseNoiseSum = false;
    bool streamsUseNoiseImpulse = false;
    uint32_t vertexLayoutHash = 0;
    int32_t trailBatchKey = 0;
    uint8_t customVertexStreams[kParticleVertexStreamBytes] = {};
    uint8_t activeVertexStreams[kParticleVertexStreamBytes] = {};
    uint16_t vertexStride = 0;
    uint16_t packedStreamBytes = 0;
    uint16_t uvStreamCount = 0;
    float maxMeshExtent = 0.0f;
    Mesh* cachedMeshes[kParticleMaxMeshes] = {};
};

struct ParticleMeshData
{
    int32_t indexFormat = 0; // of the mesh's own indices: 1 is 32-bit
    int32_t indexCount = 0;
    const void* indices = nullptr;
    SharedMeshData* meshData = nullptr; // one reference held for the job
};

struct ParticleSystemTempMeshData
{
    int32_t meshCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t indexFormat = 0; // of the indices written: 1 is 32-bit
    ParticleMeshData meshes[kParticleMaxMeshes];
};

struct ParticleNodeData
{
    DynamicVBOChunkHandle particleChunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t particleCount = 0;
    ParticleSystemTempMeshData meshData;
    MeshVertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    DynamicVBOChunkHandle trailChunk;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    bool litTrails = false;
};

// The copy a render node carries.
struct ParticleRenderNodeData
{
    ParticleNodeData node;
    int32_t renderMode;
};

class ParticleSystemRenderer : public Renderer
{
    DECLARE_RUNTIME_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset();
    void MainThreadCleanup() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    ParticleSystemRendererData& GetData() { return m_Data; }
    const ParticleSystemRendererData& GetData() const { return m_Data; }
    ParticleNodeData& GetNodeData() { return m_NodeData; }
    const ParticleNodeData& GetNodeData() const { return m_NodeData; }
    PPtr<Mesh> GetMesh(int slot) const { return m_Meshes[slot]; }
    void SetMesh(int slot, PPtr<Mesh> mesh) { m_Meshes[slot] = mesh; }
    // The renderer's own properties, made on first use; the caller recomputes their hash.
    ShaderPropertySheet& GetOwnPropertiesForWriting();
    const ShaderPropertySheet* GetOwnProperties() const { return m_RendererData.customProperties; }
    int GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int value) { m_MaskInteraction = value; }
    const dynamic_array<uint32_t>& GetConvertedMeshIndices(int slot) const { return m_ConvertedMeshIndices[slot]; }
    // Sets the custom list (ended at the first end value or after 45 entries); the layout is rebuilt.
    void SetCustomVertexStreams(const uint8_t* kinds, int count);

    void UpdateCachedMesh();
    void OnDidDeleteMesh(Mesh* mesh);
    void UpdateVertexInputLayout();
    void SetupShaderPropertySheet();
    ParticleSystem* GetParticleSystem() const;

    // The frame's preparation (main thread) and its threaded completion (the geometry job).
    void PrepareForRender(ParticleSystem& system, const ScriptableCullingParameters& parameters,
                          const Matrix4x4f& worldToView, float farPlaneWidth, ParticleSystemTempData& tempData,
                          ParticleSystemRendererData& dataCopy);
    // False when 32-bit indices are needed and the device has none.
    bool PrepareForMeshRender(ParticleSystemTempMeshData& meshData, ParticleSystem& system);
    static void PrepareForRenderThreaded(const ParticleSystemModules& modules,
                                         ParticleSystemParticlesTempData& particlesTemp,
                                         const ParticleSystemParticles& particles, ParticleSystemTempData& tempData,
                                         const ParticleSystemRendererData& dataCopy);
    // Fills and pads particlesTemp.sortData by the sort mode.
    static void Sort(const Matrix4x4f& modelView, const Matrix4x4f& inverseModelView,
                     const ParticleSystemParticles& particles, int sortMode,
                     ParticleSystemParticlesTempData& particlesTemp);

    // The transform-and-bounds job of type 8.
    static void CalculateWorldMatrixAndBoundsJob(void* userData, unsigned jobIndex,
                                                 const TransformAccessReadOnly* transforms, const uint64_t* masks,
                                                 unsigned count);

private:
    void ResetData();

    ParticleSystemRendererData m_Data;
    ListNode<Object> m_MeshUserNodes[kParticleMaxMeshes];
    dynamic_array<uint32_t> m_ConvertedMeshIndices[kParticleMaxMeshes];
    PPtr<Mesh> m_Meshes[kParticleMaxMeshes];
    ParticleNodeData m_NodeData;
    int32_t m_MaskInteraction;
};

template <bool kJob> void PrepareParticleRenderNodes(RenderNodeQueuePrepareThreadContext& context);
