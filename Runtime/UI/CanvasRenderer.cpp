/*
 * Holds what one UI element draws (mesh, materials, textures, colour, clipping) and copies it into
 * the instruction records of its canvas. Setters change the fields and call MarkDirty, which
 * collects bits and lists the renderer with the CanvasManager; the manager later calls
 * SyncDirtyElements, which writes the marked parts through SyncTargets into the main record and,
 * if attached, the pop record. Changes to the set or order of records go another way, through
 * kCanvasRebuildOrder on the canvas data. AttachToCanvas connects a renderer to its records, and
 * MainThreadCleanup removes them.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUtility.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace UI
{
namespace canvas_renderer_detail
{
TransformChangeSystemHandle s_RendererTRS = kInvalidTransformChangeSystemHandle;
TransformChangeSystemHandle s_RendererSibling = kInvalidTransformChangeSystemHandle;
TransformHierarchyChangeSystemHandle s_RendererParent = TransformHierarchyChangeSystemHandle(-1);

void UpdateParentHierarchyChange(const TransformAccess* accesses, uint32_t count)
{
    ForEachComponentOf<CanvasRenderer>(accesses, count, &CanvasRenderer::OnParentingChanged);
}

// Flag 4 on the canvas and up its parents, stopping after the first that
// already has records (its parents rebuild through it).
void MarkParentCanvasDirtyAsNeeded(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
    {
        canvas->GetCanvasData().flags |= kCanvasRebuildOrder;
        if (!canvas->GetCanvasData().instructions.empty())
            break;
    }
}

// Null maps to 0, so callers can compare and store a missing object like any other id.
int32_t InstanceIDOf(Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace canvas_renderer_detail

using namespace canvas_renderer_detail;

CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Materials(kMemRenderer), m_PopMaterials(kMemRenderer)
{
}

CanvasRenderer::~CanvasRenderer()
{
    // Gives back the reference SetMesh took; the instruction records hold their own.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
}

void CanvasRenderer::InitializeClass()
{
    if (s_RendererTRS == kInvalidTransformChangeSystemHandle)
        s_RendererTRS = RegisterTRSSystem("gCanvasRendererTransformGlobalTRSChangeSystem");
    if (s_RendererSibling == kInvalidTransformChangeSystemHandle)
        s_RendererSibling = RegisterSiblingSystem("gCanvasRendererSiblingHierarchyChangeSystem");
    if (s_RendererParent == TransformHierarchyChangeSystemHandle(-1))
        s_RendererParent = RegisterParentSystem<CanvasRenderer>("gCanvasRendererParentHierarchyChangeSystem",
                                                                &UpdateParentHierarchyChange);
}

void CanvasRenderer::CleanupClass()
{
    UnregisterSystem(s_RendererTRS);
    UnregisterSystem(s_RendererSibling);
    UnregisterParentSystem(s_RendererParent);
}

template <class TransferFunction> void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// The bits collect even without a canvas or manager. In that case the renderer is not listed, and
// the bits wait until a mark made with a parent canvas, such as the one in AttachToCanvas.
void CanvasRenderer::MarkDirty(uint16_t bits)
{
    m_Dirty |= bits;
    if (m_ParentCanvas != nullptr && GetCanvasManagerPtr() != nullptr)
        GetCanvasManager().AddDirtyRenderer(m_ParentCanvas, this);
}

void CanvasRenderer::SetParentCanvas(Canvas* canvas)
{
    if (canvas == m_ParentCanvas)
        return;
    // Must run while m_ParentCanvas is still the old canvas, or its waiting list would keep this
    // renderer. The renderer is not listed with the new canvas here; the next MarkDirty does that.
    if (m_ParentCanvas != nullptr && GetCanvasManagerPtr() != nullptr)
        GetCanvasManager().RemoveDirtyRenderer(m_ParentCanvas, this);
    m_ParentCanvas = canvas;
    // These record what was added to the old canvas's totals. Starting at 0 keeps
    // UpdatePotentialMeshCounts from subtracting that amount from the new canvas.
    m_VertexContribution = m_IndexContribution = 0;
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    // Interest in transform changes is taken once per active period; Deactivate clears the flag,
    // so a later awake registers again and marks the transform as changed.
    if (!m_Registered)
    {
        m_Registered = true;
        SetTransformInterest(*this, s_RendererTRS, true);
        SetTransformInterest(*this, s_RendererSibling, true);
        // Set directly and not through MarkDirty, because the parent canvas may not be known yet.
        m_Dirty |= kDirtyForce | kDirtyBatch | kDirtyTransform;
    }
    // Looks up the canvas only when bit 1 of the mode is clear and no record exists: mode 4 does
    // it, modes 1 and 5 do not. The canvas is then asked to rebuild its order, to take this
    // renderer in.
    if ((mode & 1) == 0 && !m_MainHandle.IsAttached())
    {
        SetParentCanvas(FindParentCanvas(TransformOf(*this)));
        MarkParentCanvasDirtyAsNeeded(m_ParentCanvas);
    }
}

void CanvasRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (!m_Registered)
        return;
    // The main and pop records stay attached; deactivating ends just the transform notifications.
    m_Registered = false;
    SetTransformInterest(*this, s_RendererTRS, false);
    SetTransformInterest(*this, s_RendererSibling, false);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainHandle.IsAttached())
        m_MainHandle.data->flags |= kCanvasRebuildOrder;
}

void CanvasRenderer::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    // The canvas has to be flagged before SetParentCanvas drops the pointer to it.
    if (m_ParentCanvas != nullptr)
        MarkParentCanvasDirtyAsNeeded(m_ParentCanvas);
    SetParentCanvas(nullptr);
}

void CanvasRenderer::MainThreadCleanup()
{
    JobFence none;
    // Taken before the parent is cleared below; without a parent, an empty local fence stands in
    // for the canvas's batch fence.
    JobFence& fence = m_ParentCanvas != nullptr ? m_ParentCanvas->GetBatches().batchFence : none;
    if (m_MainHandle.IsAttached())
        RemoveCanvasRendererFromCanvas(fence, m_MainHandle, *m_MainHandle.data);
    if (m_PopHandle.IsAttached())
        RemoveCanvasRendererFromCanvas(fence, m_PopHandle, *m_PopHandle.data);
    // Clear ends in MarkDirty, which can list this renderer with its canvas again.
    // SetParentCanvas(nullptr) must follow it to take the entry out, or the manager would keep a
    // pointer to a destroyed renderer.
    Clear();
    SetParentCanvas(nullptr);
    Super::MainThreadCleanup();
}

// Finds the canvas anew after a move in the hierarchy and flags the canvases concerned. The main
// record may still sit in the old canvas's data, so that data is flagged as well as the new
// canvas. With neither a canvas nor a record, bits are kept for a later sync.
void CanvasRenderer::OnParentingChanged()
{
    SetParentCanvas(FindParentCanvas(TransformOf(*this)));
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->GetCanvasData().flags |= kCanvasRebuildOrder;
        if (m_MainHandle.IsAttached())
            m_MainHandle.data->flags |= kCanvasRebuildOrder;
        MarkParentCanvasDirtyAsNeeded(m_ParentCanvas);
    }
    else if (m_MainHandle.IsAttached())
        m_MainHandle.data->flags |= kCanvasRebuildOrder;
    else
        m_Dirty |= kDirtyBatch | kDirtyBounds | kDirtyTransform | kDirtyWorldRect;
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // Flags the canvas while the pointer is still there; the parent is left null until a later
    // lookup or attach sets it.
    MarkParentCanvasDirtyAsNeeded(m_ParentCanvas);
    SetParentCanvas(nullptr);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    // Not compared with the old colour, so each call marks the renderer.
    m_Color = color;
    MarkDirty(kDirtyBatch | kDirtyColor);
}

// Swaps the shared block the renderer holds a reference to. The new reference is taken before the
// old one is handed on, so setting the same mesh again cannot free the block in between. A null
// mesh leaves no block and default bounds.
void CanvasRenderer::SetMesh(Mesh* mesh)
{
    SharedMeshData* previous = m_SharedMeshData;
    m_SharedMeshData = nullptr;
    m_MeshBounds = MinMaxAABB();
    if (mesh != nullptr)
    {
        m_SharedMeshData = mesh->AcquireSharedMeshData();
        // The block this renderer drew goes back to the mesh, whose next refill (the
        // shared UI worker mesh's, for the next graphic) writes into it instead of
        // allocating; the mesh releases it when somebody else still holds it.
        if (previous != nullptr)
            mesh->KeepSpareSharedMeshData(previous);
        // The reference now belongs to the mesh; clearing the pointer keeps the Release below from
        // dropping it a second time.
        previous = nullptr;
        m_MeshBounds = MinMaxAABB(mesh->GetBounds());
        if (mesh->GetSubMeshCount() > kMaxUIMaterials)
            WarningStringObject(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                                       mesh->GetName(), int(kMaxUIMaterials))
                                    .c_str(),
                                mesh->GetInstanceID());
    }
    if (previous != nullptr)
        previous->Release();
    MarkDirty(kDirtyBatch | kDirtyVertexData | kDirtyBounds | kDirtyWorldRect);
}

void CanvasRenderer::SetMaterialCount(int count)
{
    // Negative counts are treated as 0.
    count = std::max(count, 0);
    if (size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count));
    MarkDirty(kDirtyBatch | kDirtyMaterial);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    count = std::max(count, 0);
    if (size_t(count) == m_PopMaterials.size())
        return;
    m_PopMaterials.resize_initialized(size_t(count));
    MarkDirty(kDirtyBatch | kDirtyMaterial);
}

// Returns true only when the slot really changed, so callers mark the renderer just then. Slots
// are never added here: SetMaterialCount or SetPopMaterialCount must have made room first,
// otherwise the call logs an error and stores nothing.
static bool StoreMaterial(dynamic_array<PPtr<Material>>& slots, Material* material, int index)
{
    if (index < 0 || size_t(index) >= slots.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return false;
    }
    const int32_t id = InstanceIDOf(material);
    if (slots[size_t(index)].GetInstanceID() == id)
        return false;
    slots[size_t(index)] = PPtr<Material>(id);
    return true;
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    if (StoreMaterial(m_Materials, material, index))
        MarkDirty(kDirtyBatch | kDirtyMaterial);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    if (StoreMaterial(m_PopMaterials, material, index))
        MarkDirty(kDirtyBatch | kDirtyMaterial);
}

Material* CanvasRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? static_cast<Material*>(m_Materials[size_t(index)])
                                                            : nullptr;
}

Material* CanvasRenderer::GetPopMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_PopMaterials.size() ? static_cast<Material*>(m_PopMaterials[size_t(index)])
                                                               : nullptr;
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    bool alphaOnly = false;
    // The type has to match exactly before the cast; for other textures, types derived from
    // Texture2D included, alphaOnly stays false.
    if (texture != nullptr && texture->GetType() == TypeOf<Texture2D>())
        alphaOnly = static_cast<Texture2D*>(texture)->GetTextureFormat() == TextureFormat(1);
    m_TexelSize = texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                                float(texture->GetDataWidth()), float(texture->GetDataHeight()))
                                     : Vector4f();
    // The alpha-only state is compared too, because a texture can keep its id while its format
    // changes.
    if (id == m_Texture && alphaOnly == m_AlphaOnly)
        return;
    m_Texture = id;
    m_AlphaOnly = alphaOnly;
    MarkDirty(kDirtyBatch | kDirtyMaterial);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(kDirtyBatch | kDirtyMaterial);
}

void CanvasRenderer::EnableRectClipping(const UIClipRect& rect)
{
    // The rectangle counts as unchanged only while clipping is on. DisableRectClipping keeps the
    // old one, so enabling again with the same values still marks the renderer.
    if (m_ClipEnabled && m_ClipRect == rect)
        return;
    m_ClipEnabled = true;
    m_ClipRect = rect;
    MarkDirty(kDirtyBatch | kDirtyClipRect);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    m_ClipEnabled = false;
    MarkDirty(kDirtyBatch | kDirtyClipRect);
}

void CanvasRenderer::SetShouldCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    // The culling bit also makes SyncDirtyElements recount the mesh, since a culled renderer
    // contributes 0 vertices and indices.
    MarkDirty(kDirtyBatch | kDirtyCulling);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // The pop instruction is a record of its own, which a sync of existing records cannot add or
    // remove, so the canvas must rebuild its order.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->GetCanvasData().flags |= kCanvasRebuildOrder;
}

// Returns the drawing content to its defaults and releases the mesh block through SetMesh.
// Clipping, culling and the pop setting are left as they are.
void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.resize_initialized(0);
    m_PopMaterials.resize_initialized(0);
    m_Texture = m_AlphaTexture = TextureID();
    m_TexelSize = Vector4f();
    m_AlphaOnly = false;
    MarkDirty(0xC6D);
}

bool CanvasRenderer::GetHasMoved()
{
    // Movement shows up in the bits only after pending transform changes are collected, and this
    // collects them for all renderers. The bits stay until a sync clears them, so repeated calls
    // keep returning true; a new mesh counts as well, through its bounds.
    UpdateChangedTransforms();
    return (m_Dirty & (kDirtyWorldRect | kDirtyTransform | kDirtyBounds | kDirtyForce)) != 0;
}

void CanvasRenderer::UpdateChangedTransforms()
{
    // A renderer moved among its siblings draws at another place in its canvas.
    ForEachChanged<CanvasRenderer>(s_RendererSibling,
                                   [](CanvasRenderer& renderer)
                                   {
                                       if (renderer.m_MainHandle.IsAttached())
                                           renderer.m_MainHandle.data->flags |= kCanvasRebuildOrder;
                                   });
    ForEachChanged<CanvasRenderer>(
        s_RendererTRS, [](CanvasRenderer& renderer)
        { renderer.MarkDirty(kDirtyBatch | kDirtyBounds | kDirtyTransform | kDirtyWorldRect); });
}

void CanvasRenderer::AttachToCanvas(JobFence& fence, Canvas* canvas, InstructionType type)
{
    if (canvas == nullptr)
        return;
    // Comes first, so that the MarkDirty below lists the renderer with this canvas.
    SetParentCanvas(canvas);
    AddCanvasRendererToCanvas(fence, type == kMainInstruction ? m_MainHandle : m_PopHandle, canvas->GetCanvasData());
    // Needed although SetParentCanvas resets them, because that returns early when the canvas is
    // unchanged.
    m_VertexContribution = m_IndexContribution = 0;
    MarkDirty(0xBFF);
}

// Replaces this renderer's share of its canvas's vertex and index totals. Culled or without a mesh
// it counts 0, and submeshes beyond kMaxUIMaterials are left out.
void CanvasRenderer::UpdatePotentialMeshCounts()
{
    if (m_ParentCanvas == nullptr)
        return;
    int64_t vertices = 0, indices = 0;
    if (!m_Cull && m_SharedMeshData != nullptr)
    {
        const size_t count = std::min<size_t>(m_SharedMeshData->m_SubMeshes.size(), kMaxUIMaterials);
        for (size_t i = 0; i < count; ++i)
        {
            vertices += m_SharedMeshData->m_SubMeshes[i].vertexCount;
            indices += m_SharedMeshData->m_SubMeshes[i].indexCount;
        }
    }
    // The mesh is drawn once more by the pop instruction: a quad of 4 vertices and 6 indices
    // counts as 8 and 12.
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    CanvasData& data = m_ParentCanvas->GetCanvasData();
    auto adjust = [](uint32_t& total, int32_t& stored, int64_t value)
    {
        if (value == stored)
            return;
        // Takes out the old share before adding the new: a total of 100 with 4 stored and 8 wanted
        // becomes 96, then 104. The totals are unsigned, so one smaller than the stored share goes
        // to 0 instead of wrapping round.
        total = total < uint32_t(stored) ? 0 : total - uint32_t(stored);
        total += uint32_t(value);
        stored = int32_t(value);
    };
    adjust(data.potentialVertexCount, m_VertexContribution, vertices);
    adjust(data.potentialIndexCount, m_IndexContribution, indices);
}

// Copies the marked parts into one record and flags the canvas to rebuild its batches where
// needed. The bits come in as a parameter because the main and pop records must both be written
// from the same set.
void CanvasRenderer::SyncTargets(CanvasHandle& handle, bool pop, uint16_t bits)
{
    UIInstruction& instruction = handle.GetInstruction();
    CanvasData& data = *handle.data;
    const bool batch = (bits & kDirtyBatch) != 0;
    if (bits & kDirtyDepth)
    {
        instruction.instructionIndex = handle.instructionIndex;
        data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyTransform)
    {
        Transform* transform = TransformOf(*this);
        // Makes the transform relative to the root canvas, the space given by rootWorldToLocal.
        if (transform != nullptr)
            MultiplyMatrices3x4(data.rootWorldToLocal, transform->GetLocalToWorldMatrix(), instruction.transform);
        // Without the batch bit the record is updated but this step asks for no rebuild; the world
        // rectangle and clipping steps work the same way.
        if (batch)
            data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyCulling)
    {
        instruction.culled = m_Cull;
        data.flags |= kCanvasRebuildBatches;
    }
    const dynamic_array<PPtr<Material>>& materials = pop ? m_PopMaterials : m_Materials;
    const int subMeshes =
        m_SharedMeshData != nullptr ? int(std::min<size_t>(m_SharedMeshData->m_SubMeshes.size(), kMaxUIMaterials)) : 0;
    // A submesh needs a material to be counted: 3 submeshes with 2 materials give 2. Both the mesh
    // and the material step store this number, because a change to either side can alter it.
    const int materialCount = std::min(subMeshes, int(std::min<size_t>(materials.size(), kMaxUIMaterials)));
    if (bits & kDirtyVertexData)
    {
        instruction.ClearSharedMeshData();
        if (m_SharedMeshData != nullptr)
        {
            // The record takes its own reference, so the block stays alive for it even after
            // SetMesh gives the renderer another one.
            m_SharedMeshData->AddRef();
            instruction.sharedMeshData = m_SharedMeshData;
            for (int i = 0; i < subMeshes; ++i)
                instruction.subMeshes[i] = m_SharedMeshData->m_SubMeshes[size_t(i)];
        }
        instruction.materialCount = materialCount;
        data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyBounds)
    {
        instruction.localBounds = m_MeshBounds;
        data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyWorldRect)
    {
        // Is handed just the instruction, so it stands after the steps that write the transform
        // and local bounds into it.
        SyncWorldRect(instruction);
        if (batch)
            data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyClipRect)
    {
        instruction.clipEnabled = m_ClipEnabled;
        instruction.clipRect = m_ClipRect;
        if (batch)
            data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyColor)
    {
        instruction.color = m_Color;
        data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyInheritedAlpha)
    {
        // The alpha walk starts at 1 on this transform and is bounded by the parent canvas's
        // transform; without a parent canvas there is no bound.
        Transform* stop = m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr;
        instruction.inheritedAlpha = CalculateNestedAlpha(TransformOf(*this), stop, 1.0f);
        data.flags |= kCanvasRebuildBatches;
    }
    if (bits & kDirtyMaterial)
    {
        // Writes all slots, with 0 where no material is set, so ids from an earlier, longer list
        // do not linger.
        for (int i = 0; i < kMaxUIMaterials; ++i)
            instruction.materials[i] = size_t(i) < materials.size() ? materials[size_t(i)].GetInstanceID() : 0;
        instruction.materialCount = materialCount;
        instruction.texture = m_Texture;
        instruction.alphaTexture = m_AlphaTexture;
        instruction.texelSize = m_TexelSize;
        instruction.alphaOnly = m_AlphaOnly;
        data.flags |= kCanvasRebuildBatches;
    }
}

// Called by the manager for renderers on a canvas's waiting list. The early returns keep the dirty
// bits, so unsynced changes are not lost, but the renderer is already off the list and needs a new
// mark to come back.
void CanvasRenderer::SyncDirtyElements(JobFence&)
{
    if (!m_MainHandle.IsAttached() || m_Dirty == 0)
        return;
    GameObject* go = GetGameObjectPtr();
    // An inactive renderer syncs only when kDirtyForce is set.
    if ((go == nullptr || !go->IsActive()) && (m_Dirty & kDirtyForce) == 0)
        return;
    const uint16_t bits = m_Dirty;
    if (bits & (kDirtyCulling | kDirtyVertexData))
        UpdatePotentialMeshCounts();
    SyncTargets(m_MainHandle, false, bits);
    if (m_PopHandle.IsAttached())
        SyncTargets(m_PopHandle, true, bits);
    // Cleared only after both records are written; clearing it sooner would not affect them, as
    // they use the copy in bits.
    m_Dirty = 0;
}
} // namespace UI

IMPLEMENT_REGISTER_CLASS(UI::CanvasRenderer)
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)
