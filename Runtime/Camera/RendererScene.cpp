/*
 * Keeps nodes, bounds, visibility bytes and owners in four arrays that share one index, the scene
 * handle, so adding, moving or dropping an element must touch all four. While the prevent counter
 * is raised, additions and removals go into two queues, and ApplyPendingAddRemoveNodes replays
 * them once the counter is back at zero. Visibility bits gather over calls to UpdateVisibility
 * until NotifyInvisible ages them and flushes the queues.
 */
#include "Runtime/Camera/RendererScene.h"

#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>

namespace renderer_scene_detail
{
RuntimeStatic<RendererScene> s_Scene(kMemRenderer, "Renderer", "RendererScene");
}

RendererScene& GetRendererScene()
{
    return *renderer_scene_detail::s_Scene;
}

RendererScene* GetRendererScenePtr()
{
    return renderer_scene_detail::s_Scene.operator->();
}

RendererScene::RendererScene()
    : m_PendingAdds(kMemDynamicArray), m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray), m_Owners(kMemDynamicArray),
      m_IntermediateRenderers(ORRERY_NEW(IntermediateRenderers, kMemRenderer)())
{
}

RendererScene::~RendererScene()
{
    ORRERY_DELETE(m_IntermediateRenderers, kMemRenderer);
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}

// The new handle is the index of the appended element. Its box stays AABB::zero until a bounds
// update writes the slot. The pushes can reallocate, so pointers taken from GetBoundingBoxes or
// GetNode must not be held across this call.
int RendererScene::AddRendererInternal(RendererSceneClient* client, BaseRenderer* renderer, uint32_t layer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB::zero);
    m_Visibility.push_back(0);
    m_Owners.push_back(NodeOwner{client});
    return int(m_Nodes.size() - 1);
}

int RendererScene::AddRenderer(RendererSceneClient& client, uint32_t layer)
{
    if (m_PreventAddRemove <= 0)
        return AddRendererInternal(&client, &client.GetBaseRenderer(), layer);

    PendingAddInfo* entry = nullptr;
    for (size_t i = m_PendingAdds.size(); i-- > 0;)
        if (m_PendingAdds[i].client == &client)
        {
            entry = &m_PendingAdds[i];
            break;
        }
    // A client has at most one live entry, so repeated additions reuse it instead of entering the
    // renderer twice.
    if (entry == nullptr)
    {
        m_PendingAdds.push_back(PendingAddInfo{&client, 1});
        entry = &m_PendingAdds.back();
    }
    entry->client = &client;
    entry->addBeforeRemovals = 1;
    // A queued removal still holding this renderer must run first.
    for (int32_t handle : m_PendingRemovals)
        if (m_Nodes[handle].renderer == &client.GetBaseRenderer())
            entry->addBeforeRemovals = 0;
    return -1;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (m_PreventAddRemove > 0)
    {
        // A removal cancels the same client's queued addition, so the last request wins: remove,
        // add, remove leaves just the removal.
        for (PendingAddInfo& add : m_PendingAdds)
            if (add.client != nullptr && add.client == m_Owners[handle].client)
                add.client = nullptr;
        // The node stays in place with its renderer until the queue is applied, so indices held by
        // culling results keep their meaning.
        m_Nodes[handle].SetBit(kSceneNodePendingRemovalBit, true);
        // A handle is queued once; a second removal would hit whichever node had since moved into
        // the slot.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    // Static nodes are emptied in place, so no other handle changes. Loops over the nodes must
    // therefore accept a null renderer.
    if (size_t(handle) < m_StaticCount)
    {
        m_Visibility[handle] = 0;
        m_Nodes[handle].renderer = nullptr;
        m_Owners[handle].client = nullptr;
        return renderer;
    }
    // The last node fills the gap and its owner is told the new handle. Removing handle 1 of five
    // nodes moves node 4 to slot 1 and shrinks the arrays to four. The removed client's own handle
    // is not reset here.
    const size_t last = m_Nodes.size() - 1;
    if (size_t(handle) != last)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        m_Owners[handle] = m_Owners[last];
        if (m_Owners[handle].client != nullptr)
            m_Owners[handle].client->SetSceneHandle(handle);
    }
    m_Nodes.resize_buffer(last);
    m_Bounds.resize_buffer(last);
    m_Visibility.resize_buffer(last);
    m_Owners.resize_buffer(last);
    return renderer;
}

// The entry is nulled, not erased, so it still counts in GetPendingAddCount until the queue is
// next applied.
void RendererScene::RemoveRendererFromPendingNodes(RendererSceneClient& client)
{
    for (PendingAddInfo& add : m_PendingAdds)
        if (add.client == &client)
        {
            add.client = nullptr;
            return;
        }
}

void RendererScene::ApplyPendingAddRemoveNodes()
{
    if (m_PreventAddRemove > 0)
        return;
    // The handlers may queue again; take the lists first.
    dynamic_array<PendingAddInfo> adds(kMemDynamicArray);
    adds.swap(m_PendingAdds);
    for (const PendingAddInfo& add : adds)
        if (add.addBeforeRemovals == 1 && add.client != nullptr)
            add.client->PendingAddToScene();

    dynamic_array<int32_t> removals(kMemDynamicArray);
    removals.swap(m_PendingRemovals);
    // With handles 1 and 4 of five nodes, 4 goes first and node 3 then fills slot 1. In the other
    // order node 4 would move to slot 1 and escape its own removal.
    std::sort(removals.begin(), removals.end());
    // Highest first, so that no removal moves a node still to be removed.
    for (size_t i = removals.size(); i-- > 0;)
    {
        const int32_t handle = removals[i];
        if (size_t(handle) >= m_Nodes.size())
            continue;
        m_Nodes[handle].SetBit(kSceneNodePendingRemovalBit, false);
        RemoveRenderer(handle);
    }

    for (const PendingAddInfo& add : adds)
        if (add.addBeforeRemovals == 0 && add.client != nullptr)
            add.client->PendingAddToScene();
}

void RendererScene::UpdateVisibility(const IndexList* visibleLists)
{
    for (int group = 0; group < 2; group++)
    {
        const size_t offset = group == 0 ? 0 : m_StaticCount;
        const IndexList& list = visibleLists[group];
        for (int i = 0; i < list.size; i++)
        {
            // Items of the second list count from the first dynamic node: with 10 static nodes,
            // item 2 is node 12.
            const size_t index = size_t(list.items[i]) + offset;
            if (index < m_Visibility.size())
                m_Visibility[index] |= 1;
        }
    }
    // The notices may add or remove renderers, which would reshape the arrays under this loop, so
    // such changes are queued.
    SetPreventAddRemoveRenderer(true);
    // Exactly 1 means seen now, not last frame and not yet notified. Bit 4 turns it into 5, so a
    // further call in the same frame sends no second notice; a node also seen last frame holds 3.
    for (size_t i = 0; i < m_Visibility.size(); i++)
        if (m_Visibility[i] == 1 && m_Nodes[i].renderer != nullptr)
        {
            m_Visibility[i] |= 4;
            m_Nodes[i].renderer->RendererBecameVisible();
        }
    SetPreventAddRemoveRenderer(false);
}

void RendererScene::NotifyInvisible()
{
    SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < m_Visibility.size(); i++)
    {
        if (m_Visibility[i] == 2 && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
        // Visible now becomes visible last frame, and the notified bit is dropped. A node seen for
        // two frames goes 0, 5, 2, then 3, 2; unseen in the third it still holds 2, gets the
        // invisible notice and returns to 0.
        m_Visibility[i] = uint8_t((m_Visibility[i] & 1) << 1);
    }
    SetPreventAddRemoveRenderer(false);
    ApplyPendingAddRemoveNodes();
}

void RendererScene::UpdatePreviousFrameData(int frame)
{
    for (SceneNode& node : m_Nodes)
        if (node.renderer != nullptr && node.renderer->m_TransformUpdateFrame == frame)
            node.renderer->UpdatePreviousFrameData();
}
