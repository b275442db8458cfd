/*
 * Draws one camera's view: it turns the queued render nodes into per-material draw entries and
 * runs the passes over them in a fixed order. The state of a frame lives in a reference-counted
 * context that the loop holds, so InitializeRenderLoopContext has to run before DoRenderLoop, and
 * CleanupAfterRenderLoop afterwards gives the context up. DoRenderLoop fills that context from the
 * camera and the cull results, splits the entries into an opaque and a transparent list by render
 * queue, then hands the lists to the forward, deferred or prepass code. Image filters and halos
 * are drawn between the opaque and the transparent passes.
 */
#include "Runtime/Camera/RenderLoop.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace render_loop_detail
{
// Queue 2000 stands in when there is no shader or it has no Tintwork shader, which puts such an
// object at the usual opaque geometry position.
int ShaderRenderQueue(Shader* shader, int subShader)
{
    if (shader == nullptr || shader->GetTintworkShader() == nullptr)
        return 2000;
    return shader->GetTintworkShader()->GetRenderQueue(subShader);
}
} // namespace render_loop_detail

using namespace render_loop_detail;

RenderLoopContext::RenderLoopContext() : opaqueObjects(kMemTempJobAlloc), transparentObjects(kMemTempJobAlloc) {}

void RenderLoopContext::Release()
{
    // acq_rel: the last holder must see every other holder's writes before it frees the context.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        RenderLoopContext* self = this;
        ORRERY_DELETE(self, kMemTempJobAlloc);
    }
}

RenderLoop::~RenderLoop()
{
    // After CleanupAfterRenderLoop the pointer is null, so the reference is not dropped twice.
    if (m_Context != nullptr)
        m_Context->Release();
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return ORRERY_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        ORRERY_DELETE(loop, kMemRenderer);
}

// Gives the loop a fresh context and drops its reference to an old one, which lives on while
// another holder still has it. The context stores plain pointers to camera, queue and loop, so
// these must outlive its use.
void InitializeRenderLoopContext(Camera* camera, RenderNodeQueue& nodeQueue, RenderLoop* loop)
{
    if (loop->m_Context != nullptr)
        loop->m_Context->Release();
    RenderLoopContext* context = ORRERY_NEW(RenderLoopContext, kMemTempJobAlloc)();
    context->camera = camera;
    context->renderLoop = loop;
    context->nodeQueue = &nodeQueue;
    loop->m_Context = context;
}

// Ends the loop's use of its context; a second call finds null and does nothing. The motion vector
// buffer goes back to the pool before Release, because that call may free the context. Its pointer
// is cleared so that a remaining holder of the context cannot see a buffer already returned.
void CleanupAfterRenderLoop(RenderLoop& loop)
{
    if (loop.m_Context == nullptr)
        return;
    if (RenderTexture* motion = loop.m_Context->motionVectorsTarget)
        GetRenderBufferManager().ReleaseTempBuffer(motion);
    loop.m_Context->motionVectorsTarget = nullptr;
    loop.m_Context->Release();
    loop.m_Context = nullptr;
}

// The three known modes pass through unchanged; any other stored value means the camera's
// projection decides.
int ResolveTransparencySortMode(int storedMode, bool orthographic)
{
    if (storedMode == kTransparencySortPerspective || storedMode == kTransparencySortOrthographic ||
        storedMode == kTransparencySortCustomAxis)
        return storedMode;
    return orthographic ? kTransparencySortOrthographic : kTransparencySortPerspective;
}

// Dereferences the context without a check, so one must be set; DoRenderLoop returns early when it
// is null.
void RenderLoop::PrepareFrame(bool skipProjectors, bool hasReplacementShader)
{
    RenderLoopContext& context = *m_Context;
    context.worldToCamera = m_Camera.GetWorldToCameraMatrix();
    context.cameraPosition = m_Camera.GetPosition();
    context.renderRect = m_Camera.GetRenderRectangle();
    context.cameraType = m_Camera.GetCameraType();
    int mode = 0;
    Vector3f axis(0.0f, 0.0f, 1.0f);
    m_Camera.GetTransparencySort(mode, axis);
    context.transparencySortMode = ResolveTransparencySortMode(mode, m_Camera.GetOrthographic());
    context.transparencySortAxis = axis;
    context.skipProjectors = skipProjectors;
    context.hasReplacementShader = hasReplacementShader;
}

// Computes the sort distance, where a smaller value means further away, and the depth of the
// bounds' centre in view space. A positive fudge pushes the object further back in each mode.
void EvaluateObjectDepth(const RenderLoopContext& context, const AABB& bounds, float fudge, float& sortDistance,
                         float& viewDepth)
{
    const Vector3f& c = bounds.GetCenter();
    const Matrix4x4f& m = context.worldToCamera;
    // Only the third row of the view matrix is needed for depth. Points in front of the camera
    // come out negative, which is why ExpandRenderObjects negates the result for
    // distanceAlongView.
    viewDepth = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
    switch (context.transparencySortMode)
    {
    case kTransparencySortOrthographic:
        sortDistance = viewDepth - fudge;
        break;
    case kTransparencySortCustomAxis:
        sortDistance = -(Dot(c, context.transparencySortAxis) + fudge);
        break;
    default: // perspective, and any mode that is not one of the three
    {
        // Without fudge the squared distance orders objects just as well and saves the root.
        const float squared = SqrMagnitude(c - context.cameraPosition);
        if (fudge == 0.0f)
            sortDistance = -squared;
        else
        {
            const float length = std::sqrt(squared) + fudge;
            // Squaring would lose the sign of a length that fudge made negative, so it is put
            // back. Distance 5 with fudge 2 gives -49; with fudge -8 the length is -3 and the
            // result +9, nearer than anything at a positive length.
            sortDistance = -(length * length * (length < 0.0f ? -1.0f : 1.0f));
        }
        break;
    }
    }
}

// Rebuilds both lists from the node queue, with one entry for each material slot that can be
// drawn. Reads the view matrix, sort settings and replacement shader from the context, so these
// must be set first.
void ExpandRenderObjects(RenderLoopContext& context)
{
    context.opaqueObjects.clear();
    context.transparentObjects.clear();
    if (context.nodeQueue == nullptr)
        return;
    const RenderNodeQueue& queue = *context.nodeQueue;
    Shader* const replacement = context.shaderReplaceData.replacementShader;
    for (size_t i = 0; i < queue.GetNodeCount(); i++)
    {
        const RenderNode& node = queue.GetNode(i);
        // Shadows-only renderers draw nothing here.
        if (((node.GetFlags() >> kShadowCastingShift) & 3) == 3)
            continue;
        // Taken once per node, so all its slots share the same distances.
        float sortDistance = 0.0f, viewDepth = 0.0f;
        EvaluateObjectDepth(context, node.worldAABB, 0.0f, sortDistance, viewDepth);
        for (int slot = 0; slot < node.materialCount; slot++)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            const SharedMaterialData* data = material.sharedMaterialData;
            Shader* shader = data != nullptr && data->shader != nullptr ? data->shader : Shader::GetDefault();
            int subShader = -1;
            // With a replacement shader, a slot is dropped when it has no material data or no
            // subshader matches the tag. Without one, subShader stays -1.
            if (replacement != nullptr)
            {
                subShader =
                    CalculateSubShaderIndexToUse(shader, replacement, context.shaderReplaceData.replacementTagID, data);
                if (subShader < 0 || data == nullptr)
                    continue;
                shader = replacement;
            }
            // A custom queue of zero or more on the material overrides the shader's own; a
            // negative one means not set.
            const int queueIndex =
                material.customRenderQueue >= 0 ? material.customRenderQueue : ShaderRenderQueue(shader, subShader);
            int subMeshSlot = slot;
            // A batched node can have more materials than submeshes; the extra ones draw the last
            // submesh again. With 2 submeshes, slot 3 becomes 1.
            if (node.staticBatchSubMeshCount != 0)
                subMeshSlot = std::min(slot, int(node.staticBatchSubMeshCount) - 1);
            RenderObjectData object;
            object.shader = shader;
            const uint32_t instance = data != nullptr ? uint32_t(data->materialInstanceID) : 0u;
            const bool instancing = data != nullptr && data->enableInstancingVariants;
            // The low 12 bits of the material's instance ID sit above 20 bits of the property
            // hash: ID 0x12345 and hash 0xABCDE give 0x345ABCDE. With instancing the hash is left
            // out, so objects that differ only in custom properties keep the same key. Since bits
            // are cut off, equal keys do not prove equal materials.
            object.materialKey =
                ((instance & 0xFFFu) << 20) | (instancing ? 0u : (node.customPropertiesHash[0] & 0xFFFFFu));
            object.nodeIndex = uint32_t(i);
            object.queueIndex = int16_t(queueIndex);
            object.subsetIndex = uint16_t(node.staticBatchFirstSubMesh + subMeshSlot);
            object.subShaderIndex = int16_t(subShader);
            object.materialIndex = uint16_t(slot);
            object.distance = sortDistance;
            object.distanceAlongView = -viewDepth;
            // Mesh ID in the upper half, submesh in the lower: mesh 0x10003 with subset 2 gives
            // 0x00030002.
            object.meshIDSubMeshIndex = ((node.meshID & 0xFFFFu) << 16) | object.subsetIndex;
            object.sortingKey = node.sortingKey;
            object.sortingGroupWord = node.sortingGroupWord;
            (queueIndex < kQueueIndexMinTransparent ? context.opaqueObjects : context.transparentObjects)
                .push_back(object);
        }
    }
}

// Runs the camera's filters for one stage, between its before and after events. Without a current
// camera stack state neither the filters nor the events run.
void RenderImageFilters(RenderLoop& loop, bool afterOpaque)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || manager->GetCurrentStackState() == nullptr)
        return;
    Camera& camera = loop.GetCamera();
    RenderNodeQueue events(kMemTempJobAlloc);
    camera.InvokeRenderEventCB(afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects,
                               *Tintwork::g_SharedPassContext, events);
    const ImageFilters& filters = camera.GetImageFilters();
    RenderTexture* next = afterOpaque ? filters.ApplyAfterOpaqueFilters() : filters.ApplyAfterTransparentFilters();
    // The filters return the texture that rendering continues in. It is made the current target
    // and bound before the after event, so commands hooked there draw on the filtered image.
    camera.SetCurrentTargetTexture(next);
    camera.SetupRender(Camera::kRenderFlagSetRenderTarget);
    camera.InvokeRenderEventCB(afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects,
                               *Tintwork::g_SharedPassContext, events);
}

void RenderHalos(const CullResults& results, Camera& camera)
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr || !halos->HasAnyHalos(&results))
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() == kSinglePassStereoNone)
    {
        halos->RenderHalos(&results, *Tintwork::g_SharedPassContext, camera.GetWorldToCameraMatrix());
        return;
    }
    // The mask is device state shared with later passes, so the old value is put back after the
    // loop. Eyes 0 and 1 give masks 1 and 2.
    const TargetEyeMask previous = device.GetSinglePassStereoEyeMask();
    // Cameras keep no per-eye view of their own: both eyes see the camera's view.
    for (int eye = 0; eye < 2; eye++)
    {
        device.SetSinglePassStereoEyeMask(TargetEyeMask(1 << eye));
        halos->RenderHalos(&results, *Tintwork::g_SharedPassContext, camera.GetWorldToCameraMatrix());
    }
    device.SetSinglePassStereoEyeMask(previous);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, bool skipProjectors)
{
    RenderLoopContext* context = loop.GetContext();
    if (context == nullptr)
        return;
    // The replacement data and PrepareFrame's results must be in place before ExpandRenderObjects
    // reads them.
    context->shaderReplaceData = results.shaderReplaceData;
    loop.PrepareFrame(skipProjectors, results.shaderReplaceData.replacementShader != nullptr);
    ExpandRenderObjects(*context);
    GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == 1);
    Camera& camera = loop.GetCamera();
    if (renderingPath == kRenderPathDeferred || renderingPath == kRenderPathPrePass)
    {
        // Collects the opaque objects the deferred or prepass code did not take; they are drawn
        // right after it.
        dynamic_array<RenderObjectData> forwardLeft(kMemTempJobAlloc);
        DeferredLoopOutputs outputs;
        if (renderingPath == kRenderPathDeferred)
            DoDeferredRenderLoop(*context, context->opaqueObjects, forwardLeft, results, outputs);
        else
            DoPrePassRenderLoop(*context, context->opaqueObjects, forwardLeft, results, outputs);
        RenderRemainingObjectsThatCantHandleDeferred(*context, forwardLeft, results);
    }
    else
        DoForwardShaderRenderLoop(*context, context->opaqueObjects, results, true, false, true, 0);
    // The sky follows the opaque objects and comes before the transparent ones, which need it
    // behind them to blend over.
    camera.RenderSkybox();
    DoMotionVectorRenderLoop(*context);
    RenderHalos(results, camera);
    RenderImageFilters(loop, true);
    DoForwardShaderRenderLoop(*context, context->transparentObjects, results, false, false, false, 0);
    GfxDevice& device = GetGfxDevice();
    // Sets the camera's own matrices again, so that later drawing does not depend on what the
    // passes left in the device.
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}
