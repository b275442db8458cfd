#pragma once
// Renderers that live for one frame, or until one camera has rendered, and
// belong to no game object: code that wants geometry drawn without a renderer
// component adds one per draw. They sit in the renderer scene's list (every
// camera culls them) or in one camera's list, and are flattened into render
// nodes on the main thread like the other renderer types without job callbacks.
//
//   AddMeshIntermediateRenderer(matrix, mesh, material, layer, kShadowsOff, false, 0, kDefaultSceneMask, 0);
//   GetIntermediateRendererManager().GetIntermediateRenderers(camera.GetInstanceID());   // the camera's list
//   GetRendererScene().ClearIntermediateRenderers();     // the frame's clear step
//
// Main thread only (lists, the manager, creation and flattening).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class Mesh;
class RenderNodeQueue;

// Fixed-size blocks carved from 65,536-byte pages; freed blocks are reused first.
class IntermediateRendererPool
{
public:
    explicit IntermediateRendererPool(size_t blockSize) : m_BlockSize((blockSize + 15) & ~size_t(15)) {}
    ~IntermediateRendererPool() { FreePages(); }
    void* Allocate()
    {
        if (m_Free == nullptr)
            AddPage();
        FreeBlock* block = m_Free;
        m_Free = block->next;
        m_Live++;
        return block;
    }
    void Deallocate(void* memory)
    {
        FreeBlock* block = static_cast<FreeBlock*>(memory);
        block->next = m_Free;
        m_Free = block;
        m_Live--;
    }
    // Only once no block is in use.
    void FreePages()
    {
        if (m_Live != 0)
            return;
        for (void* page : m_Pages)
            ORRERY_FREE(kMemPoolAlloc, page);
        m_Pages.clear();
        m_Free = nullptr;
    }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    static constexpr size_t kPageSize = 65536;
    void AddPage()
    {
        uint8_t* page = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemPoolAlloc, kPageSize, 16));
        m_Pages.push_back(page);
        for (size_t offset = 0; offset + m_BlockSize <= kPageSize; offset += m_BlockSize)
            Deallocate(page + offset), m_Live++;
    }
    size_t m_BlockSize;
    FreeBlock* m_Free = nullptr;
    std::vector<void*> m_Pages;
    size_t m_Live = 0;
};

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer,
                    uint64_t sceneMask, int shadowCastingMode, bool receiveShadows);

    uint32_t GetLayer() const override { return uint32_t(m_Layer); }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    virtual uint32_t GetLayerMask() const { return 1u << (uint32_t(m_Layer) % 32u); }
    virtual uint64_t GetSceneMask() const { return m_SceneMask; }

    // Makes the sheet (null allowed) the renderer's custom properties, holding one reference on it.
    void AssignExternalCustomProperties(ShaderPropertySheet* properties);
    // Copies the sheet into the renderer's own one (skipped when their contents hash equal) and uses that.
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& properties);
    // The own sheet, made writable: a fresh copy while a render node still shares it.
    ShaderPropertySheet& GetWritableSharedProperties();
    void UnshareProperties();
    const ShaderPropertySheet* GetOwnProperties() const { return m_OwnProperties; }

private:
    PPtr<Material> m_Material;
    ShaderPropertySheet* m_OwnProperties = nullptr;
    int32_t m_Layer = 0;
    uint64_t m_SceneMask = uint64_t(1) << 63;
};

class MeshIntermediateRenderer final : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer() = default;
    ~MeshIntermediateRenderer() override = default;

    // An index outside the mesh's sub-meshes becomes 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Material> material, int layer,
                    uint64_t sceneMask, int shadowCastingMode, bool receiveShadows, int subMeshIndex);
    // -1 (no node) once the mesh is gone.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    bool AllowsBatching() const { return true; }

    // From a fixed-block pool ("MeshIntermediateRenderer", 65,536-byte pages).
    static void* operator new(size_t size);
    static void operator delete(void* block);
    static void StaticInitialize();
    static void StaticDestroy();

private:
    // The mesh by id: a deleted mesh resolves to null, so the renderer then draws nothing.
    PPtr<Mesh> m_Mesh;
    int32_t m_SubMeshIndex = 0;
};

// Two parallel arrays (scene nodes, world bounds); the list owns its renderers.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer* renderer);
    // Destroys the renderers from the index on; an index past the end destroys nothing.
    void Clear(size_t firstIndex);
    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }
    size_t GetRendererCount() const { return m_SceneNodes.size(); }

private:
    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_BoundingBoxes;
};

// The lists of single cameras, by camera instance id.
class IntermediateRendererManager
{
public:
    IntermediateRendererManager() = default;
    ~IntermediateRendererManager();
    IntermediateRendererManager(const IntermediateRendererManager&) = delete;
    IntermediateRendererManager& operator=(const IntermediateRendererManager&) = delete;

    // The camera's list, made empty when it has none yet.
    IntermediateRenderers& GetIntermediateRenderers(int cameraInstanceID);
    // Takes the list unless the id has one already.
    void AddIntermediateRenderers(IntermediateRenderers* list, int cameraInstanceID);
    void RemoveIntermediateRenderers(int cameraInstanceID);
    void ClearIntermediateRenderers(int cameraInstanceID, size_t firstIndex);
    void ClearAllIntermediateRenderers();
    bool HasIntermediateRenderers(int cameraInstanceID) const { return m_Lists.count(cameraInstanceID) != 0; }

private:
    struct InstanceIDHash
    {
        size_t operator()(int id) const;
    };
    std::unordered_map<int, IntermediateRenderers*, InstanceIDHash> m_Lists;
};

IntermediateRendererManager& GetIntermediateRendererManager();

// Id 0 puts the renderer in the scene's list, any other id in that camera's.
void AddIntermediateRenderer(IntermediateRenderer* renderer, int cameraInstanceID);
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                                      PPtr<Material> material, int layer, int shadowCastingMode,
                                                      bool receiveShadows, int subMeshIndex, uint64_t sceneMask,
                                                      int cameraInstanceID);
// With the mesh's own bounds (zero bounds without a mesh).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, int shadowCastingMode, bool receiveShadows,
                                                      int subMeshIndex, uint64_t sceneMask, int cameraInstanceID);

namespace DrawUtil
{
// The draw and cleanup functions of mesh render nodes.
void DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int subMesh);
void CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex);
} // namespace DrawUtil
