#pragma once
// The renderer component: a scene object with materials, shadow, probe,
// lightmap and sorting settings that enters the renderer scene while it is
// enabled, renderable and its game object active. The mesh, skinned mesh and
// particle renderers derive from it.
//
//   Renderer& r = *go->QueryComponent<Renderer>();
//   r.SetMaterialCount(2);
//   r.SetMaterial(PPtr<Material>(material), 1);     // an index past the slots is refused (logged)
//   AABB world;
//   r.GetWorldAABB(world);                          // brings the bounds up to date first
//   r.IsVisibleInScene();                           // a camera saw it this frame
//
// Main thread only; extraction jobs read its shared data.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class GameObject;
class Material;
class Transform;

class Renderer : public Orrery::Component, public BaseRenderer, public RendererSceneClient
{
    DECLARE_RUNTIME_CLASS(Renderer, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);
    Renderer(MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // One material slot.
    void SmartReset();
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void SupportedMessagesDidChange(uint32_t newMask) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // The base renderer's operations.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    uint32_t GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override;
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }
    void SendWillRenderObject() override;
    virtual void RendererAddedToScene() {}
    virtual void RendererRemovedFromScene() {}
    virtual void SetIsRenderable(bool renderable);
    virtual void SetupSortingOverride();

    // The scene's view of the component.
    BaseRenderer& GetBaseRenderer() override { return *this; }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    void PendingAddToScene() override { SetupNewRendererForScene(); }

    void SetMaterialCount(int count);
    void SetMaterial(PPtr<Material> material, int index);
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    // Stores the material in a slot below the count, as animation does: the scene is not told.
    void StoreMaterialSlot(int index, PPtr<Material> material)
    {
        if (index >= 0 && index < int(m_Materials.size()))
            m_Materials[size_t(index)] = material;
    }
    void ResetStaticBatchInfo();
    void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);
    void SetLightmapIndexInt(int index, LightmapType type) { SetLightmapIndexIntNoDirty(index, type); }
    void SetSortingOrder(int order);
    void SetSortingLayerValue(int value);
    int GetSortingOrder() const { return m_SortingOrder; }
    uint32_t GetSortingLayerID() const;
    Transform& GetTransform() const;
    void GetWorldAABB(AABB& out);
    void GetLocalAABB(AABB& out);
    const TransformInfo& GetTransformInfoAndUpdateSlow();
    bool IsVisibleInScene() const { return IsVisibleFlagSet() && m_SceneHandle != -1; }
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsRenderable() const { return m_Renderable != 0; }
    // Where reflection probes are sampled from, and whose proxy volume lights the renderer.
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetLightProbeVolumeOverride(PPtr<GameObject> go) { m_LightProbeVolumeOverride = go; }
    PPtr<GameObject> GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }

    // Scene membership, as enabling, activation and loading change it.
    void UpdateRenderer();
    void SetupNewRendererForScene();
    void LayerChanged();
    // The local bounds changed (the mesh renderer calls it): the bounds job runs again.
    void BoundsChanged();
    void ClearCustomProperties();
    // The renderer's own custom property sheet, made (or copied from one render nodes still
    // hold) for writing; the writer recomputes its hash afterwards.
    ShaderPropertySheet& GetCustomPropertiesRememberToUpdateHash();
    const ShaderPropertySheet* GetCustomProperties() const { return m_RendererData.customProperties; }

    static Transform& GetIdentityTransform();

protected:
    void AddToScene();
    void RemoveFromScene();

    dynamic_array<PPtr<Material>> m_Materials;
    int32_t m_SceneHandle;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    uint8_t m_Enabled;
    uint8_t m_Renderable;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};

// The animation binding of renderer settings (kind 26): "m_ReceiveShadows" reads 1
// while the renderer receives shadows and turns it on for a value outside
// [-0.001, 0.001]. The class start-up registers it when an animation module exists.
constexpr int kRendererPropertyBindingKind = 26;
class GenericPropertyBinding;
GenericPropertyBinding* CreateRendererPropertyBinding();

// The animation binding of material slots (kind 21): object-reference curves on
// "m_Materials.Array.data[<slot>]" read and store the slot's material instance ID.
constexpr int kRendererMaterialSlotBindingKind = 21;
class IAnimationBinding;
IAnimationBinding* CreateRendererMaterialSlotBinding();

// The animation binding of material properties (kind 22): float curves on
// "material.<name>" (a float) or "material.<name>.<r|g|b|a|x|y|z|w>" (one component of a
// colour or vector) write the renderer's custom property sheet and read it, or else the
// first of its materials that has the property.
constexpr int kRendererMaterialPropertyBindingKind = 22;
IAnimationBinding* CreateRendererMaterialPropertyBinding();
