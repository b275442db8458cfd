#pragma once
// The registry of every drawable renderer: parallel arrays of scene nodes,
// world bounds and visibility bytes that culling jobs read. While culling
// results index the arrays (the prevent counter is raised), additions and
// removals are queued and applied at a safe point.
//
//   RendererScene& scene = GetRendererScene();
//   int handle = scene.AddRenderer(renderer, hooks);    // -1 when queued
//   scene.SetPreventAddRemoveRenderer(true);            // culling or script messages run
//   scene.RemoveRenderer(handle);                       // queued; the node is marked pending
//   scene.SetPreventAddRemoveRenderer(false);
//   scene.ApplyPendingAddRemoveNodes();                 // removals first, then additions
//
// Main thread only; culling jobs read the arrays while the counter is raised.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

#include <cstdint>

struct IndexList;
class IntermediateRenderers;

// Packed word bits of a scene node.
enum SceneNodeBits : uint32_t
{
    kSceneNodeLODGroupMask = 0x0FFFFFFFu,
    kSceneNodeWillRenderBit = 1u << 28,
    kSceneNodePendingRemovalBit = 1u << 29,
    kSceneNodeShadowCastingShift = 30
};

struct SceneNode
{
    uint64_t sceneMask = uint64_t(1) << 63;
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t occlusionIndex = -1;
    uint16_t lodDataIndex = 0;
    uint16_t dynamicOccludee = 1;
    uint8_t lodMask = 0;
    uint32_t packed = 0;

    uint32_t GetLODGroupIndex() const { return packed & kSceneNodeLODGroupMask; }
    bool WantsWillRenderObject() const { return (packed & kSceneNodeWillRenderBit) != 0; }
    bool IsPendingRemoval() const { return (packed & kSceneNodePendingRemovalBit) != 0; }
    uint32_t GetShadowCastingMode() const { return packed >> kSceneNodeShadowCastingShift; }
    void SetBit(uint32_t bit, bool set) { packed = set ? (packed | bit) : (packed & ~bit); }
};

// What the scene needs of the component that owns a renderer: its scene
// handle and its queued (re-)addition. The renderer component implements it.
class RendererSceneClient
{
public:
    virtual ~RendererSceneClient() {}
    virtual BaseRenderer& GetBaseRenderer() = 0;
    virtual void SetSceneHandle(int handle) = 0;
    virtual void PendingAddToScene() = 0;
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();

    // The new handle, or -1 when the addition was queued.
    int AddRenderer(RendererSceneClient& client, uint32_t layer);
    int AddRendererInternal(RendererSceneClient* client, BaseRenderer* renderer, uint32_t layer);
    // The renderer that held the handle; null (logged) for an invalid handle.
    BaseRenderer* RemoveRenderer(int handle);
    // Forgets the client's queued addition (it is being destroyed or deactivated).
    void RemoveRendererFromPendingNodes(RendererSceneClient& client);
    void SetPreventAddRemoveRenderer(bool prevent) { m_PreventAddRemove += prevent ? 1 : -1; }
    bool IsPreventingAddRemove() const { return m_PreventAddRemove > 0; }
    void ApplyPendingAddRemoveNodes();

    // Became-visible notices for the nodes of a culling output's lists 0 (static) and 1 (dynamic).
    void UpdateVisibility(const IndexList* visibleLists);
    // Became-invisible notices for nodes seen last frame only; then the queued changes.
    void NotifyInvisible();
    void UpdatePreviousFrameData(int frame);
    void BeginCameraRender() { ApplyPendingAddRemoveNodes(); }

    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetStaticObjectCount() const { return m_StaticCount; }
    size_t GetDynamicObjectCount() const { return m_Nodes.size() - m_StaticCount; }
    SceneNode* GetStaticSceneNodes() { return m_Nodes.data(); }
    SceneNode* GetDynamicSceneNodes() { return m_Nodes.data() + m_StaticCount; }
    AABB* GetStaticBoundingBoxes() { return m_Bounds.data(); }
    AABB* GetDynamicBoundingBoxes() { return m_Bounds.data() + m_StaticCount; }
    SceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    AABB* GetBoundingBoxes() { return m_Bounds.data(); }
    uint8_t GetVisibility(int handle) const { return m_Visibility[handle]; }
    size_t GetPendingAddCount() const { return m_PendingAdds.size(); }
    size_t GetPendingRemoveCount() const { return m_PendingRemovals.size(); }

    // Per-frame renderers every camera culls; destroyed by the frame's clear step.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers();

private:
    struct PendingAddInfo
    {
        RendererSceneClient* client;
        uint8_t addBeforeRemovals; // 1: apply before the removals, 0: after them
    };
    struct NodeOwner
    {
        RendererSceneClient* client;
    };

    dynamic_array<PendingAddInfo> m_PendingAdds;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility; // bit 0 visible now, 1 visible last frame, 2 notified
    dynamic_array<NodeOwner> m_Owners;   // parallel to the nodes
    size_t m_StaticCount = 0;
    int32_t m_PreventAddRemove = 0;
    IntermediateRenderers* m_IntermediateRenderers;
};

// The process-wide scene, created and destroyed with the start-up registry.
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
