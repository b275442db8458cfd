// The legacy prepass loop: a base pass writes normals beside the camera
// target's depth and stencil, the lights accumulate into a light buffer, and a
// final pass draws every object again reading that buffer.
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/DeferredObjectOrder.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>

namespace prepass_detail
{
using namespace deferred_detail;

// Compares the light mode tag of passType with the material's list of disabled passes. passType
// indexes the tag table directly, so it must be a valid pass type.
bool PassDisabled(const SharedMaterialData& material, int passType)
{
    for (ShaderTagID tag : material.disabledShaderPasses)
        if (tag == shadertag::kPassLightModeTagNameIDs[passType])
            return true;
    return false;
}

// Draws the passes of one light mode of every listed object; the base pass also writes the
// stencil reference (192 without baked lighting, the light-layer bit of the layer).
int DrawObjects(const RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, int passType,
                const LightingLayers* layers, const DeviceStencilState* stencil)
{
    const RenderNodeQueue& queue = *context.nodeQueue;
    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& shared = *Tintwork::g_SharedPassContext;
    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, false, true);
    LODFadeCache lodFade(batcher);
    int drawn = 0;
    for (const RenderObjectData& object : objects)
    {
        // A stored sub-shader index wins; a negative one means it is searched for by pass type. If
        // the search fails too, the object is skipped below without an error.
        const int subShader =
            object.subShaderIndex >= 0 ? object.subShaderIndex : FindSubShaderWithPass(object.shader, passType);
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        if (subShader < 0 || material == nullptr)
            continue;
        lodFade.ApplyValueOnly(node.lodFade);
        // The sign of the fade picks the keyword: 0.5 selects mode 1 (cross-fade), -0.5 selects
        // mode 3 (percentage), and 0 turns both off. The value itself was written by lodFade just
        // before, which also flushed if it changed.
        SetupLODFadeKeyword(shared, node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? 3 : 0);
        SetupOddNegativeScale(device, (node.transformType & kOddNegativeScaleTransform) != 0);
        const bool baked = node.lightmapIndex < 0xFFFE;
        Tintwork::SubShader& sub = object.shader->GetTintworkShader()->GetSubShader(size_t(subShader));
        for (size_t p = 0; p < sub.GetPassCount(); p++)
        {
            Tintwork::Pass* pass = sub.GetPass(p);
            if (pass->GetPassType() != passType || PassDisabled(*material, passType))
                continue;
            // The pending object was added under the previous pass and stencil reference, so it
            // must be drawn before either changes. As this happens ahead of each Add, a batch here
            // holds a single instance.
            batcher.Flush(kBatchBreakPass);
            batcher.ApplyShaderPass(shared, *material, object.shader, pass, int(p), node.batchKey[0], false);
            // Layers are read only inside this branch, so a caller that passes a stencil state
            // must pass layers as well; the final pass passes null for both.
            if (stencil != nullptr)
            {
                // The reference is built per object: the non-background bit, the no-baked-lighting
                // bit when the node has no lightmap, and the bits for its layer. The device's own
                // skipped-stencil reference is then merged in with an OR.
                const uint32_t ref = (baked ? uint32_t(kStencilNonBackground)
                                            : uint32_t(kStencilNonBackground | kStencilNoBakedLighting)) |
                                     layers->GetStencilBits(node.layer);
                device.SetStencilState(stencil, int(ref | uint32_t(device.GetStencilRefWhenStencilWasSkipped())));
            }
            batcher.Add(BatchInstanceData{object.nodeIndex, int32_t(object.subsetIndex)});
            // Counts passes, not objects: an object whose sub-shader has two passes of this type
            // adds two.
            drawn++;
        }
    }
    // The last object is still pending after the loop. Only once it is drawn may the instancing
    // keyword and the negative-scale state be reset, and they must be, because both are shared
    // with whatever draws next.
    batcher.EndLoopFlush();
    static const int s_Instancing = keywords::Create("INSTANCING_ON");
    shared.keywords.reset(size_t(s_Instancing));
    SetupOddNegativeScale(device, false);
    return drawn;
}
} // namespace prepass_detail

using namespace prepass_detail;

// Runs the base pass, the lights and the final pass over the objects that have a prepass base
// pass, and appends the rest to forwardLeft for the caller. The object list is sorted in place,
// and stats and outputs are reset on entry. If the camera target or the normals texture cannot be
// had, the loop returns early with its objects handed to forwardLeft.
void DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         dynamic_array<RenderObjectData>& forwardLeft, CullResults& results,
                         DeferredLoopOutputs& outputs)
{
    DeferredLoopStats& stats = const_cast<DeferredLoopStats&>(GetLastDeferredLoopStats());
    stats = DeferredLoopStats();
    outputs = DeferredLoopOutputs();
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& shared = *Tintwork::g_SharedPassContext;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // The loop shares the target's depth surface between its passes, so it needs a target that
    // exists. This return comes before any shared state is changed, so there is nothing to
    // restore.
    if (target == nullptr || !target->Create())
    {
        forwardLeft.insert(forwardLeft.end(), objects.begin(), objects.end());
        stats.forwardObjects = int(forwardLeft.size());
        return;
    }
    // The draws and loop keywords below modify the shared set; the copy is put back on both later
    // exits.
    const ShaderKeywordSet savedKeywords = shared.keywords;

    // Sorted in place, at once, on the calling thread.
    const RenderNodeQueue& queue = *context.nodeQueue;
    // The order set here carries over to the base and final passes, since the list they draw from
    // is filled in this order.
    const bool sortByDistance = DeferredSortByDistance(camera.GetOpaqueSortMode(), true);
    std::sort(objects.begin(), objects.end(),
              [&](const RenderObjectData& a, const RenderObjectData& b)
              {
                  return DeferredObjectComesFirst(a, queue.GetNode(a.nodeIndex), b, queue.GetNode(b.nodeIndex),
                                                  sortByDistance, true);
              });
    const Vector4f fade = SetupLoopAmbientAndFade(results, camera);
    LightingLayers layers;
    // The base pass turns this layer assignment into stencil bits, and the light pass is given the
    // same object, so what is written and what is tested agree.
    layers.InitFromUsedLightMask(GetAllLayersExcludedByAtLeastALight(results.activeLights));
    // Stays off through the base and light passes, where the loop supplies its own stencil states.
    // Each later way out must switch it on again.
    shared.stencilStateEnabled = false;

    // Base pass: objects without a prepass base pass are left to forward; receivers within the
    // shadow distance grow the receiver bounds.
    dynamic_array<RenderObjectData> based(kMemTempJobAlloc);
    MinMaxAABB bounds;
    bool forwardReceivers = false;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f view = -Normalize(cameraToWorld.GetAxisZ());
    // The dot product of a box's extent with the absolute view direction is half the box's depth
    // along the view. For extent (1, 2, 3) and view (0.6, 0, -0.8) that is 0.6 + 0 + 2.4 = 3, so
    // an object at distance 10 starts at 7.
    const Vector3f axis(std::fabs(view.x), std::fabs(view.y), std::fabs(view.z));
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const float nearest = object.distanceAlongView - Dot(node.worldAABB.m_Extent, axis);
        // Tested with the near side of the box, so an object that only partly reaches into the
        // shadow distance still counts: with the near side at 7 and a shadow distance of 8 it is a
        // receiver.
        const bool receiver =
            nearest <= results.shadowCullData.shadowDistance && (node.GetFlags() & kReceiveShadowsBit) != 0;
        // Done before the split below, so receivers that go to forward also enlarge the bounds
        // used for the lights.
        if (receiver)
        {
            bounds.Encapsulate(node.worldAABB.GetMin());
            bounds.Encapsulate(node.worldAABB.GetMax());
        }
        if (FindSubShaderWithPass(object.shader, kPassLightPrePassBase) < 0)
        {
            forwardLeft.push_back(object);
            forwardReceivers |= receiver;
            continue;
        }
        based.push_back(object);
    }
    // With no receiver the bounds are still invalid and must not be padded. Otherwise each side
    // moves out by 0.01, which gives a flat receiver some thickness: a plane at y = 0 becomes
    // -0.01 to 0.01.
    if (bounds.IsValid())
    {
        bounds.Encapsulate(bounds.GetMin() - Vector3f(0.01f, 0.01f, 0.01f));
        bounds.Encapsulate(bounds.GetMax() + Vector3f(0.01f, 0.01f, 0.01f));
    }
    RenderTexture* normals = GetLoopTexture(target, 0, 0, kDepthFormatNone, 0, 1, "Deferred NormalsSpec");
    // Nothing has been drawn yet, so the objects already chosen for the prepass can still go to
    // forward. Stencil and keywords are restored because this return skips the end of the
    // function.
    if (normals == nullptr)
    {
        forwardLeft.insert(forwardLeft.end(), based.begin(), based.end());
        shared.stencilStateEnabled = true;
        shared.keywords = savedKeywords;
        return;
    }
    device.SetBackfaceMode(false);
    // The bound depth surface belongs to the camera target, so a full clear would wipe what the
    // target already holds. With clear flags 4 only the normals are cleared, and the existing
    // depth and stencil stay.
    const bool keepContents = camera.GetClearFlags() == 4;
    RenderSurfaceHandle normalsColor = normals->GetColorSurfaceHandle();
    RenderTexture* normalsTargets[1] = {normals};
    RenderTexture::SetActive(1, &normalsColor, target->GetDepthSurfaceHandle(), normalsTargets, 0, -1, 0, 0);
    camera.SetupRender(0);
    device.Clear(keepContents ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // Set after SetupRender, here and at the two later places, so that the matrix from the loop
    // context is the one in force for the draws.
    device.SetViewMatrix(context.worldToCamera);
    GfxStencilState baseStencil;
    baseStencil.stencilEnable = 1;
    baseStencil.writeMask = kStencilGeometryWriteMask;
    // Replace writes the reference DrawObjects sets for each object, limited to the bits of the
    // geometry write mask.
    baseStencil.stencilPassOpFront = baseStencil.stencilPassOpBack = 2; // Replace
    const DeviceStencilState* stencil = device.CreateStencilState(baseStencil);
    stats.deferredObjects = DrawObjects(context, based, kPassLightPrePassBase, &layers, stencil);
    stats.gbufferCount = 1;
    stats.forwardObjects = int(forwardLeft.size());
    outputs.depthPassTarget = normals;

    const GraphicsCaps& caps = GetGraphicsCaps();
    const ActiveLights& lights = results.activeLights;
    // When there is a main light, it is the first entry of the light list; the flag alone is not
    // enough, as the list must not be empty either.
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const bool sunShadows = mainLight != nullptr && mainLight->lightType == kLightDirectional &&
                            mainLight->lightData->m_Shadows.m_Type != kShadowNone;
    // Objects left to forward are missing from the base pass depth. They are added before the
    // resolve that follows, so the depth texture includes them when directional shadows or the
    // camera's depth texture mode (bit 1) call for it.
    if (caps.m_HasNativeDepthTexture && !forwardLeft.empty() && (sunShadows || (camera.GetDepthTextureMode() & 1) != 0))
        RenderSceneDepthPass(forwardLeft, queue, context.worldToCamera, false, shared);
    bool resolved = false;
    RenderTexture* depth = ResolveAndBindDepth(target, resolved);
    outputs.depthResolved = resolved;
    BindLoopTexture("_CameraNormalsTexture", normals);
    BindLoopTexture("_LastCameraNormalsTexture", normals);
    BindLoopTexture("_CameraGBufferTexture2", normals); // what the depth-normals combination reads

    // Lighting into the light buffer: white (no light) in LDR, black in HDR; a 16 x 16 stand-in
    // when no light is drawn, so the final pass always has a buffer to read.
    const bool hdr = IsHDRTarget(target);
    Material* lightMaterial = GetLegacyLightMaterial();
    const ColorRGBAf noLight = hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1);
    RenderTexture* lightBuffer = nullptr;
    if (lightMaterial != nullptr && !lights.lights.empty())
    {
        lightBuffer = GetLoopTexture(target, 0, 0, kDepthFormatNone, hdr ? 2 : 0, 1, "Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderSurfaceHandle color = lightBuffer->GetColorSurfaceHandle();
            RenderTexture* lightTargets[1] = {lightBuffer};
            // The target's depth surface is attached again and only colour is cleared, so the
            // depth and stencil written by the base pass are still there for the light draws.
            RenderTexture::SetActive(1, &color, target->GetDepthSurfaceHandle(), lightTargets, 0, -1, 0, 0);
            device.Clear(kGfxClearColor, noLight, 1.0f, 0);
            LightPassSetup setup;
            setup.material = lightMaterial;
            setup.pass = hdr ? 1 : 0;
            setup.hdr = hdr;
            setup.prepass = true;
            setup.lightTarget = lightBuffer;
            setup.depth = target->GetDepthSurfaceHandle();
            setup.layers = &layers;
            // Tells the light pass that some shadow receivers were not in the base pass and are
            // left to forward.
            setup.forwardReceiversPresent = forwardReceivers;
            RenderLights(context, results, bounds, setup);
        }
    }
    // Reached when there is no light material, no active light, or the full-size buffer could not
    // be allocated. If the small one fails as well, the final pass binds a built-in texture
    // instead.
    if (lightBuffer == nullptr)
    {
        lightBuffer = GetLoopTexture(target, 16, 16, kDepthFormatNone, 0, 1, "Fake Light Buffer");
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer, 0, -1, 0, 0);
            device.Clear(kGfxClearColor, noLight, 1.0f, 0);
        }
    }
    if (lightBuffer != nullptr)
    {
        stats.lightBufferWidth = lightBuffer->GetGPUWidth();
        stats.lightBufferHeight = lightBuffer->GetGPUHeight();
    }
    // The base and light passes are finished, so the final pass runs with shader stencil states
    // enabled again.
    shared.stencilStateEnabled = true;

    // Final pass into the camera target.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    camera.SetupRender(0);
    camera.ClearNoSkybox(true);
    device.SetViewMatrix(context.worldToCamera);
    // The fallback matches the clear colour chosen above, black in HDR and white in LDR, so
    // objects read "no light" either way.
    if (lightBuffer != nullptr)
        BindLoopTexture("_LightBuffer", lightBuffer);
    else
        BindLoopTexture("_LightBuffer", hdr ? static_cast<Texture*>(builtintex::GetBlackTexture())
                                            : static_cast<Texture*>(builtintex::GetWhiteTexture()));
    SetLoopKeyword(shared, "ORRERY_HDR_ON", hdr);
    // Draws the same list as the base pass, so each object reads light gathered for its own
    // normals and depth.
    DrawObjects(context, based, kPassLightPrePassFinal, nullptr, nullptr);
    SetLoopKeyword(shared, "ORRERY_HDR_ON", false);
    stats.finalPass = true;
    (void)fade;
    // Must run before the normals texture is released below, because the combination reads it.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        outputs.depthNormals = CombineDepthNormalsTexture(camera, target);

    if (depth != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(depth);
    // The resolved depth went back to the buffer pool, so the global name must not keep pointing
    // at it.
    BindLoopTexture("_CameraDepthTexture", nullptr);
    if (lightBuffer != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(lightBuffer);
    GetRenderBufferManager().ReleaseTempBuffer(normals);
    // This pointed at the normals texture, which has just been released; the caller must not
    // receive it.
    outputs.depthPassTarget = nullptr;
    // Leaves the camera's target, view matrix and keywords set up for whatever the caller draws
    // next.
    camera.SetupRender(Camera::kRenderFlagSetRenderTarget);
    device.SetViewMatrix(context.worldToCamera);
    device.SetBackfaceMode(false);
    shared.keywords = savedKeywords;
}
