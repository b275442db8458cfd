#pragma once
// The component every visible UI element carries. Scripts hand it a mesh,
// materials, a texture, a colour and a clip rectangle; it never draws itself.
// Each change ORs dirty bits and queues the renderer with its canvas, which
// asks it to write the changed parts into its draw record before the batches
// are rebuilt.
//
//   UI::CanvasRenderer* element = go->QueryComponent<UI::CanvasRenderer>();
//   element->SetMesh(mesh);
//   element->SetMaterialCount(1);
//   element->SetMaterial(material, 0);
//   element->SetColor(ColorRGBAf(1, 0, 0, 1));   // drawn after the next canvas update
//
// Main thread only.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/UI/UIInstruction.h"

class Material;
class Mesh;
class Texture;

namespace UI
{
class Canvas;

// Dirty bits and what the sync re-sends for each.
enum CanvasRendererDirty : uint16_t
{
    kDirtyWorldRect = 0x001,
    kDirtyTransform = 0x002,
    kDirtyBounds = 0x004,
    kDirtyMaterial = 0x008,
    kDirtyClipRect = 0x010,
    kDirtyVertexData = 0x020,
    kDirtyColor = 0x040,
    kDirtyInheritedAlpha = 0x080,
    kDirtyDepth = 0x100,
    kDirtyCulling = 0x200,
    kDirtyForce = 0x400,
    kDirtyBatch = 0x800
};

enum InstructionType
{
    kMainInstruction = 0,
    kPopInstruction = 1
};

class CanvasRenderer : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(CanvasRenderer, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMesh(Mesh* mesh);
    void SetMaterialCount(int count);
    void SetPopMaterialCount(int count);
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterial(Material* material, int index);
    void SetPopMaterial(Material* material, int index);
    Material* GetMaterial(int index) const;
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    Material* GetPopMaterial(int index) const;
    bool GetRectClipping() const { return m_ClipEnabled; }
    const UIClipRect& GetClipRect() const { return m_ClipRect; }
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void EnableRectClipping(const UIClipRect& rect);
    void DisableRectClipping();
    void SetShouldCull(bool cull);
    bool GetShouldCull() const { return m_Cull; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void Clear();
    bool GetHasMoved();
    int GetAbsoluteDepth() const { return m_MainHandle.IsAttached() ? m_MainHandle.eventIndex : -1; }
    uint16_t GetDirtyFlags() const { return m_Dirty; }

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    void SetParentCanvas(Canvas* canvas);
    void SyncDirtyElements(JobFence& fence);
    void AttachToCanvas(JobFence& fence, Canvas* canvas, InstructionType type);
    // The renderer's own hierarchy changed: its canvas is found again.
    void OnParentingChanged();
    // A canvas at or above it appeared, went or moved.
    void OnCanvasHierarchyChanged();
    // A canvas group at or above it changed.
    void OnCanvasGroupChanged() { MarkDirty(kDirtyBatch | kDirtyInheritedAlpha); }
    // Renderer transforms that moved since the last call re-send their placement.
    static void UpdateChangedTransforms();
    void MarkDirty(uint16_t bits);

private:
    void UpdatePotentialMeshCounts();
    void SyncTargets(CanvasHandle& handle, bool pop, uint16_t bits);

    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SharedMeshData* m_SharedMeshData = nullptr;
    MinMaxAABB m_MeshBounds;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<PPtr<Material>> m_PopMaterials;
    TextureID m_Texture;
    TextureID m_AlphaTexture;
    Vector4f m_TexelSize;
    bool m_AlphaOnly = false;
    uint16_t m_Dirty = 0;
    bool m_Cull = false;
    UIClipRect m_ClipRect;
    bool m_ClipEnabled = false;
    bool m_HasPopInstruction = false;
    Canvas* m_ParentCanvas = nullptr;
    int32_t m_VertexContribution = 0;
    int32_t m_IndexContribution = 0;
    bool m_Registered = false;
    CanvasHandle m_MainHandle;
    CanvasHandle m_PopHandle;
};
} // namespace UI
