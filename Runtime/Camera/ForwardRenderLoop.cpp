/*
 * Draws a list of collected objects with forward shading, front to back when opaque and back to
 * front when transparent. The main thread turns each drawable object into a lights block, a
 * reflection sample and one entry per suitable shader pass, and grows the shadow maps' receiver
 * bounds on the way. A job then sorts the entries while the main thread renders the shadow maps,
 * and the render job walks the sorted entries, merging neighbours of equal state into batches. The
 * stages share one loop structure on the caller's stack, so the fences must be completed before it
 * goes. The full comparison functions define the order, and the packed integer keys are a shortcut
 * that has to agree with them.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardLoopShadows.h"
#include "Runtime/Camera/LightProbeSampling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace forward_render_loop_detail
{
// One copy per thread: DoForwardShaderRenderLoop resets it and the render job adds to the copy of
// the thread it runs on.
thread_local ForwardLoopStats t_LastStats;

// Everything the render job reads; built on the main thread, read-only in the job.
struct ForwardShaderRenderLoop
{
    // Kept alive by the AddRef and Release pair in DoForwardShaderRenderLoop.
    RenderLoopContext* context = nullptr;
    // Points into the caller's array, which must not be resized while the loop runs; pass entries
    // refer to it by objectIndex.
    const RenderObjectData* objects = nullptr;
    // Per object the byte offset of its lights block in lightBlocks.
    dynamic_array<uint32_t> lightOffsets{kMemTempJobAlloc};
    // Blocks of differing length, each starting on a multiple of 8 bytes. The array may move while
    // it grows, so offsets are stored and not pointers.
    dynamic_array<uint8_t> lightBlocks{kMemTempJobAlloc};
    // In object order until SortJob rearranges it; the per-object arrays are never reordered,
    // since entries reach them through objectIndex.
    dynamic_array<ForwardRenderPassData> passes{kMemTempJobAlloc};
    TextureRef defaultSpotCookie;
    TextureRef attenuationTexture;
    // Indexed by object, not by pass entry, and must be filled before the sort is scheduled.
    dynamic_array<ForwardSortNodeData> sortNodes{kMemTempJobAlloc};
    const SharedLightmapSettingsData* lightmaps = nullptr; // held for the job
    // Per object its two reflection probes, sampled from the manager's data of this frame.
    dynamic_array<ReflectionSample> reflections{kMemTempJobAlloc};
    bool distanceSort = true;
    bool opaque = true;
    bool dynamicBatching = true;
    bool instancing = true;
    Rectf viewport;
    ForwardShadows shadows;
    const ActiveLight* mainShadowLight = nullptr;
    const ShadowCullData* shadowData = nullptr;
};

// The node receives shadows and lies within their range (only asked while shadows are drawn).
bool ReceivesShadows(const RenderNode& node, const ShadowCullData& data)
{
    return (node.GetFlags() & kReceiveShadowsBit) != 0 && IsObjectWithinShadowRange(data, node.worldAABB);
}

// A receiver's lights: its shadowed main light (the first one found is the main shadow light) and,
// with local-light shadows, its shadowed additional pixel lights.
void CollectShadowReceiver(ForwardShadows& shadows, const ActiveLight*& mainShadowLight,
                           const ForwardLightsBlock& lights, const RenderNode& node, bool addPassShadows,
                           bool localShadows, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    // A shadowed index below 0 or the type kShadowNone means this light casts no shadow for the
    // loop.
    const ActiveLight* main = lights.mainLight;
    if (main != nullptr && main->shadowedLightIndex >= 0 && main->lightData->m_Shadows.m_Type != kShadowNone)
    {
        // Objects can have different main lights. With main lights A, A, B the first two receivers
        // grow mainMap for A, and B gets an additional map. That happens even without local
        // shadows, because the test for those comes later.
        if (mainShadowLight == nullptr || mainShadowLight == main)
        {
            mainShadowLight = main;
            shadows.mainMap.receiverBounds.Encapsulate(node.worldAABB.GetMin());
            shadows.mainMap.receiverBounds.Encapsulate(node.worldAABB.GetMax());
        }
        else
            PutAdditionalShadowLight(node.worldAABB, *main, worldToCamera, shadowDistance, shadows.additionalMaps);
    }
    // Additional lights are drawn by the additive pass, so without shadow support in that pass
    // their maps would be of no use to this object.
    if (!localShadows || !addPassShadows)
        return;
    for (int p = 0; p < lights.numPixelLights; p++)
    {
        const ActiveLight* light = lights.GetLights()[p];
        // The main shadow light already has mainMap, so it is kept out of the additional maps even
        // where it is a further light of this object.
        if (light != mainShadowLight && light->shadowedLightIndex >= 0 &&
            light->lightData->m_Shadows.m_Type != kShadowNone)
            PutAdditionalShadowLight(node.worldAABB, *light, worldToCamera, shadowDistance, shadows.additionalMaps);
    }
}

// What one run of the render job works with: the shared loop data, its own pass context so that
// keyword changes stay local while it draws, and the half-open range from begin to end of the pass
// entries.
struct ForwardShaderRenderLoopScratch
{
    ForwardShaderRenderLoop* loop;
    Tintwork::ShaderPassContext passContext;
    ShaderPropertySheet globals;
    size_t begin;
    size_t end;
};

// Lives on the stack of DoForwardShaderRenderLoop, so the sort fence has to be completed before
// that function returns.
struct SortJobData
{
    ForwardShaderRenderLoop* loop;
};

// Rearranges the entries in place; objects and sortNodes are read meanwhile and must stay
// unchanged until the fence is completed.
void SortJob(void* userData)
{
    ForwardShaderRenderLoop& loop = *static_cast<SortJobData*>(userData)->loop;
    SortForwardPasses(loop.passes, loop.objects, loop.sortNodes.data(), loop.opaque, loop.distanceSort);
}

// The probes' lighting at the node's centre, from the cell its renderer found last time.
void AddProbeLighting(const LightProbeContext& probes, const RenderNode& node, int probeType, SphericalHarmonicsL2& sh)
{
    const LightProbeSamplingCoordinates at =
        CalculateLightProbeSamplingCoordinates(probes, node.worldAABB.GetCenter(), node.lightProbeHint);
    // The sample goes into a local and is added, so what the lights block already holds in sh is
    // kept.
    SphericalHarmonicsL2 sampled;
    InterpolateLightProbeCoefficients(probes, at, probeType, sampled);
    sh += sampled;
    // A negative cell is not stored, so the earlier hint stays as the starting point of the next
    // search.
    if (node.renderer != nullptr && at.cell >= 0)
        node.renderer->GetRendererData().lightProbeHint = at.cell;
}

// The baked lightmaps' decode values, or the realtime ones'.
void SetLightmapDecodeValues(const Vector4f& decode, bool realtime = false)
{
    // Writes to the property sheet behind the shared pass context, so it has to run before the
    // render job takes its copy of that context. Without a context or a sheet nothing is set.
    ShaderPropertySheet* globals = Tintwork::g_SharedPassContext != nullptr
                                       ? const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals)
                                       : nullptr;
    if (globals == nullptr)
        return;
    // Initialised once, on the first call that gets this far; the order has to match the index
    // used below, 0 for baked and 1 for realtime.
    static const Tintwork::FastPropertyName s_Names[2] = {[]
                                                          {
                                                              Tintwork::FastPropertyName name;
                                                              name.Init("orrery_Lightmap_HDR");
                                                              return name;
                                                          }(),
                                                          []
                                                          {
                                                              Tintwork::FastPropertyName name;
                                                              name.Init("orrery_DynamicLightmap_HDR");
                                                              return name;
                                                          }()};
    globals->SetVector(s_Names[realtime ? 1 : 0], decode);
}

// Packs both lightmap indices into one word so that a single comparison covers them, in the sort
// as well as in the batch test. Baked index 3 with realtime index 2 gives 0x00020003.
uint32_t LightmapWord(const RenderNode& node)
{
    return uint32_t(node.lightmapIndex) | (uint32_t(node.realtimeLightmapIndex) << 16);
}

// Shaders are ordered by instance ID and not by address; a null shader counts as 0.
int ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// Rules 3 to 13 of the opaque order (rule 5 only with distance sorting); 0 when equal.
int CompareOpaqueTail(const ForwardRenderPassData& a, const ForwardRenderPassData& b, const RenderObjectData& oa,
                      const RenderObjectData& ob, const ForwardSortNodeData& na, const ForwardSortNodeData& nb,
                      bool distanceSort, bool depthByte)
{
    // Within one sorting key and queue the first passes of the objects go ahead of the further
    // ones, so an object's later passes are drawn over its first.
    const bool firstA = (a.data & kForwardPassFirst) != 0, firstB = (b.data & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;
    const bool staticA = na.staticBatchSubMeshCount != 0, staticB = nb.staticBatchSubMeshCount != 0;
    if (staticA != staticB)
        return staticA ? -1 : 1;
    // Static batch members follow material, mesh and first sub-mesh, which puts neighbouring parts
    // of a combined mesh next to each other. Lightmap, shader and distance are not looked at here,
    // and OpaqueEntry leaves them out of its static keys too.
    if (staticA)
    {
        if (oa.materialKey != ob.materialKey)
            return oa.materialKey < ob.materialKey ? -1 : 1;
        if (na.meshID != nb.meshID)
            return na.meshID < nb.meshID ? -1 : 1;
        if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
            return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh ? -1 : 1;
        return 0;
    }
    // The opaque order asks for this coarse depth step; the transparent one has compared the exact
    // distance before it gets here.
    if (distanceSort && depthByte)
    {
        // The sort distance's top byte as an unsigned key: nearer (larger distance) first.
        uint32_t bitsA, bitsB;
        std::memcpy(&bitsA, &oa.distance, 4);
        std::memcpy(&bitsB, &ob.distance, 4);
        // The top byte holds the sign and the upper seven exponent bits, so it sorts by rough
        // range and leaves objects of similar depth to the state rules. A distance of -10 gives
        // 0xC1 and -100 gives 0xC2, so -10 goes first; -10 and -20 both give 0xC1 and tie.
        const uint8_t byteA = uint8_t(bitsA >> 24), byteB = uint8_t(bitsB >> 24);
        if (byteA != byteB)
            return byteA < byteB ? -1 : 1;
    }
    // From here on equal render state is brought together, lightmaps before shader, material and
    // pass, so that the render job finds longer runs it can batch.
    if (na.lightmapWord != nb.lightmapWord)
        return na.lightmapWord < nb.lightmapWord ? -1 : 1;
    if (oa.shader != ob.shader)
    {
        const int idA = ShaderID(oa.shader), idB = ShaderID(ob.shader);
        if (idA != idB)
            return idA < idB ? -1 : 1;
    }
    if (oa.materialKey != ob.materialKey)
        return oa.materialKey < ob.materialKey ? -1 : 1;
    const uint32_t passA = a.data & 0xFF, passB = b.data & 0xFF;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    // Descending, unlike the state keys above; OpaqueEntry inverts the word to get the same
    // direction.
    if (oa.meshIDSubMeshIndex != ob.meshIDSubMeshIndex)
        return oa.meshIDSubMeshIndex > ob.meshIDSubMeshIndex ? -1 : 1;
    // The exact distance decides only between entries whose state is already equal, so it cannot
    // split a run of them.
    if (oa.distance != ob.distance)
        return oa.distance > ob.distance ? -1 : 1;
    if (na.canvasSortValue != nb.canvasSortValue)
        return na.canvasSortValue > nb.canvasSortValue ? -1 : 1;
    // Collection order settles the last tie outside static batches. std::sort is not stable, so
    // without it equal objects could change places from frame to frame.
    if (a.objectIndex != b.objectIndex)
        return a.objectIndex < b.objectIndex ? -1 : 1;
    return 0;
}

// Walks the sorted entries once. For each it looks for a reason why it cannot join the open batch;
// only on such a break are lights, shadows, lightmaps and the shader pass bound again. Additive
// entries bypass batching and draw at once, one draw per light.
void ForwardRenderLoopJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    ForwardShaderRenderLoopScratch& scratch = *reinterpret_cast<ForwardShaderRenderLoopScratch*>(rawScratch);
    const ForwardShaderRenderLoop& loop = *scratch.loop;
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    Tintwork::ShaderPassContext& context = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    // The additive draws change the scissor, so the caller's state is remembered and put back
    // after each of them and at the end.
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectT<int> scissorBefore = device.GetScissorRect();

    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, loop.dynamicBatching, loop.instancing);
    SHConstantCache sh(batcher, context);
    LightmapSTCache lightmapST(batcher);
    LODFadeCache lodFade(batcher);
    ReflectionProbeCache reflections(batcher);

    // The previous values describe the entry that opened the current batch, not the last one
    // added: they change only on a break, so each newcomer is compared with the batch's first
    // member.
    const RenderObjectData* previousObject = nullptr;
    int previousPassType = -1;
    const ForwardLightsBlock* previousLights = nullptr;
    Tintwork::Pass* previousPass = nullptr;
    bool previousOddNegative = false;
    bool previousReceives = false;
    // Remembers whether shadow keywords are set, so they are cleared only when a draw without a
    // map follows one with a map.
    bool shadowsApplied = false;
    const Camera& camera = *loop.context->camera;
    const ShadowCullData* shadowData = loop.shadowData;
    int addPasses = 0;
    for (size_t i = scratch.begin; i < scratch.end; i++)
    {
        const ForwardRenderPassData& entry = loop.passes[i];
        const RenderObjectData& object = loop.objects[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        // Draws nothing and leaves the open batch as it is, though the entry still counts in the
        // statistics.
        if (material == nullptr)
            continue;
        const ForwardLightsBlock& lights =
            *reinterpret_cast<const ForwardLightsBlock*>(&loop.lightBlocks[loop.lightOffsets[entry.objectIndex]]);
        const int passType = int((entry.data >> 8) & 0xFF);
        const int passIndex = int(entry.data & 0xFF);
        const bool oddNegative = (node.transformType & kOddNegativeScaleTransform) != 0;
        // With no shadow map drawn this is false for every node, so receivers and other objects
        // can share a batch.
        const bool receives = loop.shadows.drawn && shadowData != nullptr && ReceivesShadows(node, *shadowData);

        // The first mismatch found becomes the recorded cause, and the batch renderer is asked
        // last, when the state checked here agrees. An additive entry on either side breaks the
        // batch, because it binds per-light state that the next entry must replace. Lights are
        // compared by content, since each object has a block of its own.
        BatchBreakCause cause = kBatchBreakNone;
        if (previousObject == nullptr)
            cause = kBatchBreakMaterial;
        else if (passType == kPassForwardAdd || previousPassType == kPassForwardAdd)
            cause = kBatchBreakPass;
        else if (node.materials[object.materialIndex].sharedMaterialData !=
                 queue.GetNode(previousObject->nodeIndex).materials[previousObject->materialIndex].sharedMaterialData)
            cause = kBatchBreakMaterial;
        else if (entry.pass != previousPass)
            cause = kBatchBreakPass;
        else if (oddNegative != previousOddNegative)
            cause = kBatchBreakOddNegativeScale;
        else if (receives != previousReceives)
            cause = kBatchBreakReceiveShadows;
        else if (previousLights == nullptr || !ForwardLightsBlocksEqual(*previousLights, lights))
            cause = kBatchBreakLights;
        else if (LightmapWord(node) != LightmapWord(queue.GetNode(previousObject->nodeIndex)))
            cause = kBatchBreakLightmaps;
        else
            cause = batcher.CanBatch(node, node.batchKey[0]);
        const bool changed = cause != kBatchBreakNone;
        if (changed)
        {
            // The waiting instances were gathered under the old state, so they must be drawn
            // before anything below changes it.
            batcher.Flush(cause);
            previousObject = &object;
            previousPass = entry.pass;
            previousPassType = passType;
            previousLights = &lights;
            previousOddNegative = oddNegative;
            previousReceives = receives;
            // Chosen by the sign of the fade: 0.5 gives 1, -0.5 gives 3 and 0 gives 0.
            SetupLODFadeKeyword(context, node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? 3 : 0);
            SetupOddNegativeScale(device, oddNegative);
        }
        // Runs for each entry and not just on a break, because these values can differ between
        // instances of one batch. It must come after the flush and before the instance is added.
        lightmapST.Apply(node);
        lodFade.ApplyValueOnly(node.lodFade);
        // Probe and ambient lighting belongs to the base pass alone; the other pass types get
        // zero, so an additive draw does not add it a second time.
        if (passType == kPassForwardBase)
        {
            sh.Apply(lights.sh, lights.probeCoefficientType);
            reflections.Apply(loop.reflections[entry.objectIndex]);
        }
        else
            sh.ApplyZero();

        if (passType != kPassForwardAdd)
        {
            if (changed)
            {
                if (passType == kPassVertex || passType == kPassVertexLM)
                {
                    // Keeps a world matrix left by an earlier draw from being in force while the
                    // vertex lights are set up.
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    SetupVertexLights(lights, context);
                }
                else if (passType == kPassForwardBase)
                {
                    SetupForwardBaseLights(lights, context, loop.defaultSpotCookie, loop.attenuationTexture);
                    const ForwardShadowMap* map =
                        receives && lights.mainLight != nullptr ? loop.shadows.FindMap(lights.mainLight) : nullptr;
                    if (map != nullptr)
                        shadowsApplied =
                            ApplyShadowLightProperties(camera, loop.shadows, *lights.mainLight, *map,
                                                       lights.mainLight->lightType == kLightDirectional, context);
                    else if (shadowsApplied)
                    {
                        // Keywords left from an earlier draw would make this one sample a shadow
                        // map that is not meant for it.
                        SetNoShadowsKeywords(context);
                        shadowsApplied = false;
                    }
                }
                else if (passType == kPassAlways)
                    SetupVertexLightShaderParams(0, nullptr, context);
                SetupObjectLightmaps(context, node.lightmapIndex, node.realtimeLightmapIndex, loop.lightmaps);
                // Comes last because the light, shadow and lightmap setup above writes into the
                // context this call is given.
                batcher.ApplyShaderPass(context, *material, object.shader, entry.pass, passIndex, node.batchKey[0],
                                        (entry.data & kForwardPassMultiple) != 0);
            }
            // Entries that did not break the batch do little more than this, which is where the
            // sort order pays off.
            batcher.Add(BatchInstanceData{object.nodeIndex, int32_t(object.subsetIndex)});
            continue;
        }
        // One additive draw per further pixel light, each inside its own scissor rectangle.
        for (int p = 0; p < lights.numPixelLights; p++)
        {
            const ActiveLight& light = *lights.GetLights()[p];
            SetupForwardAddLight(*light.lightData, lights.GetAddLightMultiplier(p), context, light.cookieTextureRef,
                                 loop.defaultSpotCookie, loop.attenuationTexture);
            // The light may be shadowed and still have no map, for example when it lies beyond the
            // shadow distance; the draw then goes ahead unshadowed.
            const ForwardShadowMap* map =
                receives && light.lightData->m_Shadows.m_Type != kShadowNone ? loop.shadows.FindMap(&light) : nullptr;
            if (map != nullptr)
                shadowsApplied = ApplyShadowLightProperties(camera, loop.shadows, light, *map,
                                                            light.lightType == kLightDirectional, context);
            else if (shadowsApplied)
            {
                SetNoShadowsKeywords(context);
                shadowsApplied = false;
            }
            // A directional light reaches the whole view, so only local lights can be limited to a
            // rectangle.
            const bool scissored = light.lightType != kLightDirectional;
            if (scissored)
                SetLightScissorRect(light.screenRects, light.isStereo, loop.viewport,
                                    loop.context->cameraTargetType != 3, int(loop.viewport.width), 0, device);
            // Drawn at once and not batched, since the next light in the loop replaces the light
            // values, shadow map and scissor.
            batcher.RenderSingleWithPass(context, *material, object.shader, entry.pass, passIndex, nullptr,
                                         object.nodeIndex, int(object.subsetIndex), false, kBatchBreakPass);
            addPasses++;
            // Without this the next directional light or the next object would be clipped to this
            // light's rectangle.
            if (scissored)
                ClearScissorRect(scissorWasOn, scissorBefore, device);
        }
    }
    // Draws the last open batch while its state is still bound, so it has to come before the
    // resets below and before the statistics are read.
    batcher.EndLoopFlush();
    if (shadowsApplied)
        SetNoShadowsKeywords(context);
    // Batching may have left instancing on; the keywords are copied to the shared context below,
    // so it is cleared first.
    static const int s_Instancing = keywords::Create("INSTANCING_ON");
    context.keywords.reset(size_t(s_Instancing));
    // Returns to the normal facing in case the last batch held objects with odd negative scale.
    device.SetBackfaceMode(false);
    if (scissorWasOn)
        device.SetScissorRect(scissorBefore);
    else
        device.DisableScissor();
    // The loop's light keywords do not leak into later drawing.
    Tintwork::g_SharedPassContext->keywords = context.keywords;
    // Added and not assigned, as the counters were reset before the job started.
    t_LastStats.entries += int(scratch.end - scratch.begin);
    t_LastStats.batches += stats.batches;
    t_LastStats.drawCalls += stats.drawCalls;
    t_LastStats.addPasses += addPasses;
}
} // namespace forward_render_loop_detail

using namespace forward_render_loop_detail;

// The reference is to the calling thread's counters, which its next loop overwrites; copy them to
// keep them.
const ForwardLoopStats& GetLastForwardLoopStats()
{
    return t_LastStats;
}

// Decides whether a pass takes part for one object. Vertex-lit objects use the vertex passes and
// the others the forward ones, while kPassAlways fits both. Of the two vertex passes exactly one
// matches, depending on whether the object is lightmapped.
bool IsPassSuitable(uint32_t renderOptions, uint32_t passRequiredOptions, int passType, bool lightmapped,
                    bool vertexLit, bool hasAdditionalPixelLights, const SharedMaterialData* material,
                    ShaderTagID lightMode)
{
    // Works one way: a pass that needs the option is dropped without it, but a pass that does not
    // need it stays either way.
    if ((passRequiredOptions & 1u) != 0 && (renderOptions & 1u) == 0)
        return false;
    if (vertexLit)
    {
        if (passType != kPassAlways && passType != kPassVertex && passType != kPassVertexLM)
            return false;
        if ((passType == kPassVertex && lightmapped) || (passType == kPassVertexLM && !lightmapped))
            return false;
    }
    else
    {
        if (passType != kPassAlways && passType != kPassForwardBase && passType != kPassForwardAdd)
            return false;
        // With no further pixel lights the additive entry would loop over nothing, yet still break
        // batches.
        if (passType == kPassForwardAdd && !hasAdditionalPixelLights)
            return false;
    }
    // A material can switch off passes by their light mode; without a material none is switched
    // off.
    if (material != nullptr)
        for (ShaderTagID disabled : material->disabledShaderPasses)
            if (disabled == lightMode)
                return false;
    return true;
}

// Sorting key and queue come before everything else; only within one queue may depth and state
// rearrange the objects.
bool ForwardOpaqueLess(const ForwardRenderPassData& a, const ForwardRenderPassData& b, const RenderObjectData* objects,
                       const ForwardSortNodeData* nodes, bool distanceSort)
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queueIndex != ob.queueIndex)
        return oa.queueIndex < ob.queueIndex;
    return CompareOpaqueTail(a, b, oa, ob, nodes[a.objectIndex], nodes[b.objectIndex], distanceSort, true) < 0;
}

// Distance comes straight after the queue, because blending needs farther objects drawn first; the
// state rules of the opaque order only settle what is still equal.
bool ForwardTransparentLess(const ForwardRenderPassData& a, const ForwardRenderPassData& b,
                            const RenderObjectData* objects, const ForwardSortNodeData* nodes)
{
    const RenderObjectData& oa = objects[a.objectIndex];
    const RenderObjectData& ob = objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queueIndex != ob.queueIndex)
        return oa.queueIndex < ob.queueIndex;
    if (oa.distance != ob.distance)
        return oa.distance < ob.distance; // farther first
    // A word whose upper 20 bits are all ones means no group, and its low 12 bits are then
    // ignored: 0xFFFFF001 and 0xFFFFF002 tie, while 0x00005001 goes before both.
    const bool noGroupA = (oa.sortingGroupWord >> 12) == 0xFFFFFu, noGroupB = (ob.sortingGroupWord >> 12) == 0xFFFFFu;
    if (oa.sortingGroupWord != ob.sortingGroupWord && !(noGroupA && noGroupB))
        return oa.sortingGroupWord < ob.sortingGroupWord;
    const ForwardSortNodeData& na = nodes[a.objectIndex];
    const ForwardSortNodeData& nb = nodes[b.objectIndex];
    if (na.canvasSortValue != nb.canvasSortValue)
        return na.canvasSortValue < nb.canvasSortValue;
    // Several materials on one node are drawn in the order of their slots, which keeps their
    // layering fixed when they blend.
    if (oa.nodeIndex == ob.nodeIndex && oa.materialKey != ob.materialKey)
        return oa.materialIndex < ob.materialIndex;
    return CompareOpaqueTail(a, b, oa, ob, na, nb, false, false) < 0;
}

// Copies the few node fields the comparisons need into a compact array parallel to the objects, so
// the sort job does not visit the nodes themselves.
void GatherForwardSortNodeData(const RenderObjectData* objects, size_t count, const RenderNodeQueue& queue,
                               dynamic_array<ForwardSortNodeData>& out)
{
    out.resize_initialized(count);
    for (size_t i = 0; i < count; i++)
    {
        const RenderNode& node = queue.GetNode(objects[i].nodeIndex);
        out[i] = ForwardSortNodeData{LightmapWord(node), int32_t(node.meshID), node.staticBatchFirstSubMesh,
                                     node.staticBatchSubMeshCount, node.canvasSortValue};
    }
}

namespace
{
// The leading rules of each order packed into four words, so most comparisons are of
// contiguous integers; only entries equal in all three go to the full comparison. Every field
// is a prefix of its rule's order, so the keys never disagree with it.
struct ForwardSortEntry
{
    // Compared in this order, k0 being the most significant.
    uint64_t k0, k1, k2, k3;
    // Position in the unsorted passes; used for the full comparison and then to gather the result.
    uint32_t index;
};

// Sorting key in the upper 32 bits, queue index in the next 16, and the low 16 left free for
// OpaqueEntry. Flipping the queue's sign bit makes signed values order as unsigned: -1 becomes
// 0x7FFF, 0 becomes 0x8000 and 1 becomes 0x8001.
uint64_t QueueWord(const RenderObjectData& o)
{
    return (uint64_t(o.sortingKey) << 32) | (uint64_t(uint16_t(o.queueIndex) ^ 0x8000u) << 16);
}

// The same sign flip for 32 bits, so that negative IDs stay below positive ones in an unsigned
// key.
uint32_t SignedOrder(int32_t value)
{
    return uint32_t(value) ^ 0x80000000u;
}

// Maps a float to an integer of the same order: negatives have all bits inverted, the rest get the
// top bit set. So -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives
// 0xBF800000.
uint32_t FloatOrder(float value)
{
    uint32_t bits;
    if (value == 0.0f)
        value = 0.0f; // -0 and +0 compare equal
    std::memcpy(&bits, &value, 4);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

ForwardSortEntry OpaqueEntry(const ForwardRenderPassData& p, uint32_t index, const RenderObjectData& o,
                             const ForwardSortNodeData& n, bool distanceSort)
{
    const bool first = (p.data & kForwardPassFirst) != 0;
    const bool isStatic = n.staticBatchSubMeshCount != 0;
    ForwardSortEntry e;
    e.index = index;
    // Both flags are stored negated because 0 sorts first. The two bits together read 0 for a
    // first static pass, 0x4000 for a first non-static one, 0x8000 for a later static one and
    // 0xC000 for a later non-static one.
    e.k0 = QueueWord(o) | (uint64_t(!first) << 15) | (uint64_t(!isStatic) << 14);
    if (isStatic)
    {
        e.k1 = (uint64_t(o.materialKey) << 32) | SignedOrder(n.meshID);
        e.k2 = n.staticBatchFirstSubMesh;
        e.k3 = 0;
        return e;
    }
    if (distanceSort)
    {
        uint32_t bits;
        std::memcpy(&bits, &o.distance, 4);
        // Fills the low 8 bits of k0, below the two flags, at the place where the full order
        // compares the depth byte. Static entries have returned already, as their order has no
        // such step.
        e.k0 |= bits >> 24;
    }
    e.k1 = (uint64_t(n.lightmapWord) << 32) | SignedOrder(ShaderID(o.shader));
    e.k2 = (uint64_t(o.materialKey) << 32) | (p.data & 0xFF);
    // Larger meshes and nearer objects (larger distance) first.
    e.k3 = (uint64_t(~o.meshIDSubMeshIndex) << 32) | ~FloatOrder(o.distance);
    // Only the canvas value and the object index are left to the full comparison.
    return e;
}

ForwardSortEntry TransparentEntry(uint32_t index, const RenderObjectData& o, const ForwardSortNodeData& n)
{
    // Without a group the low bits do not order; with one the word is below any group-less word.
    const bool noGroup = (o.sortingGroupWord >> 12) == 0xFFFFFu;
    // All group-less words become one value, so their low bits cannot make the key disagree with
    // ForwardTransparentLess.
    const uint32_t group = noGroup ? 0xFFFFF000u : o.sortingGroupWord;
    ForwardSortEntry e;
    e.index = index;
    e.k0 = QueueWord(o);
    e.k1 = (uint64_t(FloatOrder(o.distance)) << 32) | group;
    // The slot order that follows holds only between entries of one node, which a plain key cannot
    // express, so it is left to the full comparison.
    e.k2 = uint64_t(n.canvasSortValue) << 48;
    e.k3 = 0;
    return e;
}

// Sorts the small keys and then gathers the passes by index. If either temporary array cannot be
// had, the passes are sorted directly with the full comparison, which is slower but gives the same
// order.
template <class Less>
void SortByEntries(dynamic_array<ForwardRenderPassData>& passes, dynamic_array<ForwardSortEntry>& entries, Less less)
{
    if (entries.size() != passes.size())
    {
        // No room for the keys: the full comparison alone gives the same order.
        std::sort(passes.begin(), passes.end(), less);
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [&](const ForwardSortEntry& a, const ForwardSortEntry& b)
              {
                  if (a.k0 != b.k0)
                      return a.k0 < b.k0;
                  if (a.k1 != b.k1)
                      return a.k1 < b.k1;
                  if (a.k2 != b.k2)
                      return a.k2 < b.k2;
                  if (a.k3 != b.k3)
                      return a.k3 < b.k3;
                  // The passes are not moved while the keys are sorted, so the stored indices
                  // still point at the right entries.
                  return less(passes[a.index], passes[b.index]);
              });
    // The gathering needs a second array, because writing into passes would overwrite entries that
    // are still to be read.
    dynamic_array<ForwardRenderPassData> sorted(kMemTempJobAlloc);
    sorted.resize_buffer(passes.size(), kExactResize);
    if (sorted.size() != passes.size())
    {
        std::sort(passes.begin(), passes.end(), less);
        return;
    }
    for (size_t i = 0; i < entries.size(); i++)
        sorted[i] = passes[entries[i].index];
    passes.swap(sorted);
}
} // namespace

void SortForwardPasses(dynamic_array<ForwardRenderPassData>& passes, const RenderObjectData* objects,
                       const ForwardSortNodeData* nodes, bool opaque, bool distanceSort)
{
    // The loop below runs to the size of entries and not of passes; if the resize fell short,
    // SortByEntries notices the difference and does without the keys.
    dynamic_array<ForwardSortEntry> entries(kMemTempJobAlloc);
    entries.resize_buffer(passes.size(), kExactResize);
    for (size_t i = 0; i < entries.size(); i++)
    {
        const ForwardRenderPassData& p = passes[i];
        entries[i] = opaque ? OpaqueEntry(p, uint32_t(i), objects[p.objectIndex], nodes[p.objectIndex], distanceSort)
                            : TransparentEntry(uint32_t(i), objects[p.objectIndex], nodes[p.objectIndex]);
    }
    if (opaque)
        SortByEntries(passes, entries,
                      [&](const ForwardRenderPassData& a, const ForwardRenderPassData& b)
                      { return ForwardOpaqueLess(a, b, objects, nodes, distanceSort); });
    else
        SortByEntries(passes, entries,
                      [&](const ForwardRenderPassData& a, const ForwardRenderPassData& b)
                      { return ForwardTransparentLess(a, b, objects, nodes); });
}

// Writes the chosen sub-shader index back into objects, and does not return before the sort job is
// complete and the references taken here are released.
void DoForwardShaderRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                               CullResults& results, bool opaque, bool disableDynamicBatching, bool clearFirst,
                               uint32_t renderFlags)
{
    t_LastStats = ForwardLoopStats();
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    const bool vertexLitPath = camera.CalculateRenderingPath() == kRenderPathVertex;
    const BuildSettings* build = GetBuildSettingsPtr();
    // Transparent and vertex-lit loops gather no receivers. Local-light shadows also need the
    // build to contain them; without build settings they are assumed to be there.
    const bool considerShadows = opaque && !vertexLitPath && ShouldUseShadows(true);
    const bool localShadows = considerShadows && (build == nullptr || build->GetHasLocalLightShadows());
    const ActiveLight* mainShadowLight = nullptr;
    QualitySettings* quality = GetQualitySettingsPtr();
    // A limit of 0, as in the vertex-lit path or without quality settings, leaves no light to be
    // drawn per pixel.
    const int pixelLightLimit = vertexLitPath || quality == nullptr ? 0 : quality->GetCurrent().pixelLightCount;
    const uint32_t renderOptions = GetCurrentRenderOptions();

    ForwardShaderRenderLoop loop;
    loop.context = &context;
    context.AddRef();
    loop.objects = objects.data();
    loop.opaque = opaque;
    loop.dynamicBatching = !disableDynamicBatching;
    loop.instancing = context.cameraType != 4;
    loop.viewport = camera.GetRenderRectangle();
    // Must come before the active lights are read below.
    SyncActiveLights(results);
    const ActiveLights& activeLights = results.activeLights;
    FindForwardLightsParams lightParams;
    lightParams.pixelLightLimit = pixelLightLimit;
    RenderSettings* settings = GetRenderSettingsPtr();
    if (settings != nullptr)
        loop.defaultSpotCookie = MakeTextureRef(settings->GetDefaultSpotCookie());
    LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    lightParams.probeContext.Init(lightmapSettings, settings);
    const bool realtimeLightmaps =
        lightmapSettings != nullptr && lightmapSettings->GetGISettings().m_EnableRealtimeLightmaps;
    if (lightmapSettings != nullptr)
    {
        // Taken as a shared reference so the data outlives the render job; released at the end of
        // the function.
        loop.lightmaps = lightmapSettings->AcquireSharedData();
        SetLightmapDecodeValues(lightmapSettings->GetLightmapDecodeValues());
        if (realtimeLightmaps)
            SetLightmapDecodeValues(lightmapSettings->GetRealtimeLightmapDecodeValues(), true);
    }
    loop.attenuationTexture = MakeTextureRef(builtintex::GetAttenuationTexture());
    // Objects skipped in the loop below keep offset 0, but they get no pass entry either, so that
    // offset is never used.
    loop.lightOffsets.resize_initialized(objects.size());
    loop.reflections.resize_initialized(objects.size());
    const ReflectionProbes* reflectionProbes = GetReflectionProbes();
    // Only a starting capacity to save regrowth; the blocks differ in size and the array grows
    // when they need more.
    loop.lightBlocks.reserve(objects.size() * 168);
    loop.passes.reserve(objects.size() * 2);

    const RenderNodeQueue& queue = *context.nodeQueue;
    // Every node's lights by weight; the objects below read their node's slice. The snapshot's
    // lists serve when they were culled for every node (the deferred paths list only some).
    const int cullPath = results.sceneCullingParameters.renderingPath;
    const PerObjectLightCullingOutput* shared = context.perObjectLights;
    if (shared != nullptr && (cullPath == kRenderPathPrePass || cullPath == kRenderPathDeferred))
        shared = nullptr;
    // Declared outside the branch because nodeLights may refer to it for the rest of the function.
    PerObjectLightCullingOutput ownLights;
    if (shared != nullptr)
        SyncFenceNoClear(shared->fence);
    else
    {
        CullAllPerObjectLights(kRenderPathForward, queue, activeLights, ownLights);
        CompleteFenceInternal(ownLights.fence);
    }
    const PerObjectLightCullingOutput& nodeLights = shared != nullptr ? *shared : ownLights;
    for (size_t i = 0; i < objects.size(); i++)
    {
        RenderObjectData& object = objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        Tintwork::IntShader* tree = object.shader != nullptr ? object.shader->GetTintworkShader() : nullptr;
        if (tree == nullptr)
            continue;
        // The indices 0xFFFE and 0xFFFF count as not lightmapped.
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        bool vertexLit = vertexLitPath;
        // A negative index means no sub-shader has been chosen yet. In the forward path one with a
        // base pass is preferred; failing that, the object turns vertex-lit and takes one with the
        // vertex pass that suits its lightmapping.
        int subShader = object.subShaderIndex;
        if (subShader < 0)
        {
            subShader =
                vertexLitPath ? -1 : tree->GetSubShaderForRenderPath(Tintwork::RenderPathSlot(kPassForwardBase));
            if (subShader < 0)
            {
                vertexLit = true;
                subShader = tree->GetSubShaderForRenderPath(
                    Tintwork::RenderPathSlot(lightmapped ? kPassVertexLM : kPassVertex));
            }
        }
        // The object then gets no pass entry and is not drawn.
        if (subShader < 0 || size_t(subShader) >= tree->GetSubShaderCount())
            continue;
        object.subShaderIndex = int16_t(subShader);
        Tintwork::SubShader& sub = tree->GetSubShader(size_t(subShader));
        const int probeType = GetLightProbesCoefficientType(lightParams.probeContext, node, realtimeLightmaps);
        uint8_t flags =
            uint8_t((lightmapped ? kForwardLightsLightmapped : 0) | (probeType << kForwardLightsProbeShift));
        // Without an additive pass nothing could draw further pixel lights, so the light search is
        // told not to hand any out.
        if (vertexLit)
            flags |= kForwardLightsVertexLitPass;
        else if (!sub.HasForwardAdd())
            flags |= kForwardLightsNoPixelLights;
        lightParams.flags = flags;
        const CulledLight* culledLights = nullptr;
        uint32_t culledCount = 0;
        // Each node's slice runs from its own offset to the next node's, with the other bits
        // masked off: offsets 4 and 7 give three lights starting at 4. A node without a following
        // offset gets no lights.
        if (object.nodeIndex + 1 < nodeLights.lightOffsets.size())
        {
            const uint32_t begin = nodeLights.lightOffsets[object.nodeIndex] & kPerObjectLightOffsetMask;
            culledLights = nodeLights.culledLights.data() + begin;
            culledCount = (nodeLights.lightOffsets[object.nodeIndex + 1] & kPerObjectLightOffsetMask) - begin;
        }
        bool anyOffScreen = false;
        for (uint32_t k = 0; k < culledCount; k++)
            anyOffScreen |= activeLights.lights[culledLights[k].lightIndex].isOffScreen;
        // Rounds the end of the array up to the next multiple of 8, so a size of 20 gives 24. It
        // has to be taken before the call that appends the block found at this offset.
        loop.lightOffsets[i] = uint32_t((loop.lightBlocks.size() + 7) & ~size_t(7));
        FindForwardLightsForObject(loop.lightBlocks, culledLights, culledCount, activeLights, node, anyOffScreen,
                                   lightParams, 0.0f);
        // Valid only until the next object's block is appended, since the array may then move.
        ForwardLightsBlock& lights = *reinterpret_cast<ForwardLightsBlock*>(&loop.lightBlocks[loop.lightOffsets[i]]);
        if ((probeType & (kLightProbeCoefficientsBaked | kLightProbeCoefficientsRealtime)) != 0)
            AddProbeLighting(lightParams.probeContext, node, probeType, lights.sh);
        if (reflectionProbes != nullptr)
            GetReflectionSample(reflectionProbes->GetContext(), node, reflectionProbes->GetContext().defaultSample,
                                loop.reflections[i]);
        // Needs the finished lights block, as it reads the main light and the pixel lights from
        // it.
        if (considerShadows && ReceivesShadows(node, results.shadowCullData))
            CollectShadowReceiver(loop.shadows, mainShadowLight, lights, node, sub.ForwardAddSupportsShadows(),
                                  localShadows, context.worldToCamera, results.shadowCullData.shadowDistance);
        const SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        const bool additional = lights.numPixelLights > 0;
        // Counted ahead because the entries, the first included, carry a flag saying whether more
        // than one pass follows; counting stops at 2 as more makes no difference.
        int suitable = 0;
        for (size_t p = 0; p < sub.GetPassCount() && suitable < 2; p++)
        {
            Tintwork::Pass* pass = sub.GetPass(p);
            const int type = pass->GetPassType();
            if (IsPassSuitable(renderOptions, pass->GetOptions() & Tintwork::Pass::kPassOptionSoftVegetation, type,
                               lightmapped, vertexLit, additional, material,
                               shadertag::kPassLightModeTagNameIDs[type < kShaderPassTypeCount ? type : 0]))
                suitable++;
        }
        bool first = true;
        for (size_t p = 0; p < sub.GetPassCount(); p++)
        {
            Tintwork::Pass* pass = sub.GetPass(p);
            const int type = pass->GetPassType();
            if (!IsPassSuitable(renderOptions, pass->GetOptions() & Tintwork::Pass::kPassOptionSoftVegetation, type,
                                lightmapped, vertexLit, additional, material,
                                shadertag::kPassLightModeTagNameIDs[type < kShaderPassTypeCount ? type : 0]))
                continue;
            // Pass index in bits 0 to 7 and pass type in bits 8 to 15, which the render job
            // unpacks again: pass 2 of type 4 gives 0x402.
            uint32_t data = uint32_t(p & 0xFF) | (uint32_t(type & 0xFF) << 8);
            if (first)
                data |= kForwardPassFirst;
            if (suitable > 1)
                data |= kForwardPassMultiple;
            if (lightmapped)
                data |= kForwardPassNoInstancing;
            loop.passes.push_back(ForwardRenderPassData{pass, uint32_t(i), data});
            first = false;
        }
    }

    // Called once all objects are collected, because the receiver bounds are complete only then.
    mainShadowLight = loop.shadows.Prepare(mainShadowLight, results, context.shadowMapCache);
    loop.mainShadowLight = mainShadowLight;
    loop.shadowData = &results.shadowCullData;

    // Distance sorting: camera opaque sort mode 1 on, 2 off, 0 on (no hidden-surface-removal GPU here).
    loop.distanceSort = camera.GetOpaqueSortMode() != 2;
    GatherForwardSortNodeData(objects.data(), objects.size(), queue, loop.sortNodes);
    JobFence sortFence;
    SortJobData sortData{&loop};
    // The sort runs while this thread renders the shadow maps, which do not depend on the pass
    // order.
    ScheduleJobInternal(sortFence, SortJob, &sortData);

    if (considerShadows)
        loop.shadows.Render(camera, mainShadowLight, renderFlags, results.shadowCullData,
                            *Tintwork::g_SharedPassContext, context.shadowMapCache);
    // Shadow maps are drawn from the lights' views, so the camera's view is set after them.
    device.SetViewMatrix(context.worldToCamera);
    if (clearFirst)
        camera.ClearNoSkybox(false);
    if (settings != nullptr)
        settings->SetupAmbient();

    // One render job on the calling thread, after the sort.
    ForwardShaderRenderLoopScratch scratch;
    scratch.loop = &loop;
    // Copied after the shadow maps are done, so the job starts from the current shared state; it
    // hands its keywords back when it ends.
    scratch.passContext.CopyFrom(*Tintwork::g_SharedPassContext);
    scratch.begin = 0;
    scratch.end = loop.passes.size();
    GfxDeviceAsyncCommand::ArrayScratch* scratches[1] = {
        reinterpret_cast<GfxDeviceAsyncCommand::ArrayScratch*>(&scratch)};
    // The sort fence goes along so that no entry is drawn before the order is final.
    device.ExecuteAsync(1, ForwardRenderLoopJob, scratches, reinterpret_cast<GfxDeviceAsyncCommand::Arg*>(&loop),
                        sortFence);
    // The sort job uses locals of this function, so its fence has to be completed before they go
    // out of scope.
    CompleteFenceInternal(sortFence);
    device.SetViewMatrix(context.worldToCamera);
    // Only now, since the draws above still read the shadow maps.
    loop.shadows.Cleanup();
    if (loop.lightmaps != nullptr)
        loop.lightmaps->Release();
    context.Release();
}
