/*
 * Builds lists of draw records from a render node queue, sorts them in a job and draws them
 * through the batch renderer, either with a shader's shadow-caster pass to produce depth or with a
 * replacement shader chosen by tag. Both paths gather records on the calling thread, then hand a
 * pass struct to SortAndDraw, which makes the draw job wait for the sort's fence. The pass struct
 * and the scratch carry the state between those steps, so both must stay alive until drawing is
 * done. UpdateCameraDepthTextures sits on top: it works out which textures the camera needs,
 * renders them into temporary buffers and binds them as globals.
 */
#include "Runtime/Camera/DepthPasses.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace depth_passes_detail
{
// Raw indices: one is cast to the built-in vector parameter type, the other picks a bit in the
// pass context's keyword set, so each must stay in step with the table it indexes.
enum : int
{
    kVecLightShadowBias = 53,
    kKeywordInstancingOn = 26
};

// What the sort job and the draw job share for one depth pass. The queue is borrowed, not owned,
// and records hold indices into it, so the queue must not change between gathering and drawing.
struct DepthPass
{
    const RenderNodeQueue* queue = nullptr;
    dynamic_array<DepthPassRecord> records{kMemTempJobAlloc};
    Matrix4x4f worldToCamera;
    ShadowProjection projection = kShadowProjCloseFit;
    bool dynamicBatching = false;
};

// Input for DepthPassJob, passed through the device as an opaque scratch pointer. begin and end
// form a half-open range of sorted records; SortAndDraw sets it to the whole list.
struct DepthPassScratch
{
    Tintwork::ShaderPassContext passContext;
    const DepthPass* pass;
    size_t begin;
    size_t end;
};

// Sorts in place, so the draw job, which reads the same array by index, must not start before this
// job's fence is done.
void DepthSortJob(void* userData)
{
    dynamic_array<DepthPassRecord>& records = static_cast<DepthPass*>(userData)->records;
    std::sort(records.begin(), records.end(), DepthPassLess);
}

// The draw state compared between consecutive records: material, pass, then the state word
// (sub-shader, odd negative scale, LOD fade on and its sign).
struct DepthDrawState
{
    const SharedMaterialData* material = nullptr;
    const Tintwork::Pass* pass = nullptr;
    uint32_t word = 0;
};

// Names the first reason why two draws can't share a batch, testing material and pass before the
// state word. A difference in sub-shader or LOD fade alone has no cause of its own and comes back
// as kBatchBreakInstancingFlags.
BatchBreakCause Difference(const DepthDrawState& a, const DepthDrawState& b)
{
    if (a.material != b.material)
        return kBatchBreakMaterial;
    if (a.pass != b.pass)
        return kBatchBreakPass;
    if (a.word == b.word)
        return kBatchBreakNone;
    // XOR leaves just the bits that differ: words 0x8001 and 0x0001 give 0x8000, which is bit 15,
    // the mirrored-scale flag.
    if (((a.word ^ b.word) & (1u << 15)) != 0)
        return kBatchBreakOddNegativeScale;
    if (((a.word ^ b.word) & (1u << 18)) != 0)
        return kBatchBreakReceiveShadows;
    return kBatchBreakInstancingFlags;
}

// Walks the sorted records once, adding each to the open batch while the draw state matches and
// the batcher accepts it. On a break it flushes first and only then changes keywords, facing and
// shader pass, because the queued instances must still be drawn with the old state.
void DepthPassJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    DepthPassScratch& scratch = *reinterpret_cast<DepthPassScratch*>(rawScratch);
    const DepthPass& pass = *scratch.pass;
    const RenderNodeQueue& queue = *pass.queue;
    Tintwork::ShaderPassContext& context = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, pass.dynamicBatching, true);
    LODFadeCache lodFade(batcher);
    device.SetViewMatrix(pass.worldToCamera);
    // The caster pass is meant for shadow maps, where the light's bias shifts the geometry; a zero
    // bias leaves the depth where the camera will see the objects.
    device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(kVecLightShadowBias),
                                                  Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // The caster pass is set up as for a directional light with hard shadows; the projection mode
    // comes from the quality settings read in InitPass.
    SetShadowsKeywords(context, kLightDirectional, kShadowHard, pass.projection, false, false);

    DepthDrawState previous;
    bool first = true;
    for (size_t i = scratch.begin; i < scratch.end; i++)
    {
        const DepthPassRecord& record = pass.records[i];
        const RenderNode& node = queue.GetNode(record.nodeIndex);
        const SharedMaterialData* material = node.materials[record.materialSlot].sharedMaterialData;
        int passIndex = -1;
        // The pass is looked up again because the record holds only the sub-shader index; the call
        // also fills passIndex for ApplyShaderPass. A record without material or caster is skipped
        // and leaves the open batch as it was.
        Tintwork::Pass* caster = record.shader->GetShadowCasterPassToUse(record.subShaderIndex, passIndex);
        if (material == nullptr || caster == nullptr)
            continue;
        DepthDrawState state;
        state.material = material;
        state.pass = caster;
        // Bits 0 to 14 hold the sub-shader index, bit 15 mirrored scale, bit 16 a non-zero LOD
        // fade and bit 17 its negative sign. Sub-shader 1 on a mirrored node with a fade of -0.25
        // gives 0x38001.
        state.word = uint32_t(record.subShaderIndex & 0x7FFF);
        if ((node.transformType & kOddNegativeScaleTransform) != 0)
            state.word |= 1u << 15;
        if (node.lodFade != 0.0f)
            state.word |= 1u << 16;
        if (node.lodFade < 0.0f)
            state.word |= 1u << 17;
        lodFade.ApplyValueOnly(node.lodFade);
        // The first record that gets this far reports a material break, so that a shader pass is
        // applied before anything is added to the batcher.
        BatchBreakCause cause = first ? kBatchBreakMaterial : Difference(state, previous);
        if (cause == kBatchBreakNone)
            cause = batcher.CanBatch(node, node.batchKey[0]);
        if (cause != kBatchBreakNone)
        {
            batcher.Flush(cause);
            previous = state;
            first = false;
            // Bits 16 and 17 together give the keyword mode: 0 for no fade, 1 for a positive and 3
            // for a negative one. A 2 can't arise, since a negative fade is also non-zero.
            SetupLODFadeKeyword(context, int((state.word >> 16) & 3));
            SetupOddNegativeScale(device, (state.word & (1u << 15)) != 0);
            batcher.ApplyShaderPass(context, *material, record.shader, caster, passIndex, node.batchKey[0], false);
        }
        int slot = record.materialSlot;
        // A statically batched node may have more materials than sub-meshes; the extra slots draw
        // the last sub-mesh again. With 2 sub-meshes, slots 0, 1 and 2 become 0, 1 and 1 before
        // staticBatchFirstSubMesh is added.
        if (node.staticBatchSubMeshCount != 0)
            slot = std::min(slot, int(node.staticBatchSubMeshCount) - 1);
        batcher.Add(BatchInstanceData{record.nodeIndex, int32_t(node.staticBatchFirstSubMesh + slot)});
    }
    // The last batch is still open when the loop ends; it must go out before the keyword and the
    // facing are put back.
    batcher.EndLoopFlush();
    context.keywords.reset(kKeywordInstancingOn);
    SetupOddNegativeScale(device, false);
}

// Fills in what stays the same for the whole pass. Missing quality settings select projection 0
// and missing build settings turn dynamic batching off, so neither manager has to exist.
void InitPass(DepthPass& pass, const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera,
              bool disableDynamicBatching)
{
    pass.queue = &queue;
    pass.worldToCamera = worldToCamera;
    const QualitySettings* quality = GetQualitySettingsPtr();
    pass.projection = ShadowProjection(quality != nullptr ? quality->GetCurrent().shadowProjection : 0);
    const BuildSettings* build = GetBuildSettingsPtr();
    pass.dynamicBatching = !disableDynamicBatching && build != nullptr && build->GetEnableDynamicBatching();
}

// Counterpart of DepthPass for replacement drawing. It holds no shadow projection, because the
// replacement shader's own passes are drawn and not a caster pass.
struct ReplacementPass
{
    const RenderNodeQueue* queue = nullptr;
    dynamic_array<ReplacementPassRecord> records{kMemTempJobAlloc};
    Matrix4x4f worldToCamera;
    bool dynamicBatching = false;
};

struct ReplacementPassScratch
{
    Tintwork::ShaderPassContext passContext;
    const ReplacementPass* pass;
    size_t begin;
    size_t end;
};

void ReplacementSortJob(void* userData)
{
    dynamic_array<ReplacementPassRecord>& records = static_cast<ReplacementPass*>(userData)->records;
    std::sort(records.begin(), records.end(), ReplacementPassLess);
}

// Draws each record on its own, once per pass of the chosen sub-shader, instead of gathering
// batches as DepthPassJob does. The material stays the object's while the shader is the
// replacement, so the object's property values feed the replacement shader.
void ReplacementPassJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    ReplacementPassScratch& scratch = *reinterpret_cast<ReplacementPassScratch*>(rawScratch);
    const ReplacementPass& pass = *scratch.pass;
    const RenderNodeQueue& queue = *pass.queue;
    Tintwork::ShaderPassContext& context = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, pass.dynamicBatching, true);
    LODFadeCache lodFade(batcher);
    device.SetViewMatrix(pass.worldToCamera);
    for (size_t i = scratch.begin; i < scratch.end; i++)
    {
        const ReplacementPassRecord& record = pass.records[i];
        const RenderNode& node = queue.GetNode(record.nodeIndex);
        const SharedMaterialData* material = node.materials[record.materialSlot].sharedMaterialData;
        Tintwork::IntShader* tree = record.shader->GetTintworkShader();
        // The cast turns a negative index into a huge one, so one comparison rejects both ends. It
        // matters for index 0 too, which CalculateSubShaderIndexToUse returns for an empty tag
        // without checking that the replacement has a sub-shader.
        if (material == nullptr || tree == nullptr || size_t(record.subShaderIndex) >= tree->GetSubShaderCount())
            continue;
        lodFade.ApplyValueOnly(record.lodFade);
        // Uses the same modes as DepthPassJob: a fade of 0.5 gives 1, -0.5 gives 3 and 0 turns the
        // keyword off.
        SetupLODFadeKeyword(context, record.lodFade > 0.0f ? 1 : record.lodFade < 0.0f ? 3 : 0);
        SetupOddNegativeScale(device, (node.transformType & kOddNegativeScaleTransform) != 0);
        int slot = record.materialSlot;
        if (node.staticBatchSubMeshCount != 0)
            slot = std::min(slot, int(node.staticBatchSubMeshCount) - 1);
        Tintwork::SubShader& sub = tree->GetSubShader(size_t(record.subShaderIndex));
        for (size_t p = 0; p < sub.GetPassCount(); p++)
            batcher.RenderSingleWithPass(context, *material, record.shader, sub.GetPass(p), int(p), nullptr,
                                         record.nodeIndex, int(node.staticBatchFirstSubMesh + slot), false,
                                         kBatchBreakInstancingFlags);
    }
    context.keywords.reset(kKeywordInstancingOn);
    SetupOddNegativeScale(device, false);
}

// Only the third row of the matrix is applied, which gives the view-space z of the bounds' centre
// without transforming the whole point. For a plain translation of 3 along z, a centre at z = 2
// yields 5.
float ViewDepth(const Matrix4x4f& worldToCamera, const AABB& bounds)
{
    const Vector3f c = bounds.GetCenter();
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

// Sets the texture by name on the property sheet behind the context, casting away its const to
// write to it. Without a sheet nothing is bound.
void BindGlobalTexture(Tintwork::ShaderPassContext& context, const char* name, RenderTexture* texture)
{
    ShaderPropertySheet* globals = const_cast<ShaderPropertySheet*>(context.globals);
    if (globals == nullptr)
        return;
    Tintwork::FastPropertyName property;
    property.Init(name);
    FastTexturePropertyName names(property);
    const TextureRef ref = MakeTextureRef(texture);
    globals->SetTextureFromTextureRef(names, &ref);
}

// A cleared camera-sized temporary texture made active with the camera set up for it.
RenderTexture* BeginCameraTexture(Camera& camera, DepthBufferFormat depthFormat, RenderTextureFormat format,
                                  const char* name, const ColorRGBAf& clearColor)
{
    const Rectf rect = camera.GetRenderRectangle();
    // The conversion to int rounds down, so a width of 0.5 would become 0; both sides are kept at
    // one texel or more.
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(
        std::max(int(rect.width), 1), std::max(int(rect.height), 1), depthFormat, format, 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // The texture has to be active before the clear, or the clear would hit whatever target was
    // bound before.
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kGfxClearAll, clearColor, 1.0f, 0);
    RenderTexture* previousTarget = camera.GetCurrentTargetTexture();
    // The texture is the camera's target only while SetupRender runs. The old target goes back
    // right after, so the camera's own setting is unchanged for the caller.
    camera.SetCurrentTargetTexture(texture);
    camera.SetupRender(0);
    camera.SetCurrentTargetTexture(previousTarget);
    return texture;
}

// Sorts the pass's records in a job, then draws them all in one graphics job after the sort.
template <class Scratch, class Pass, class DrawJob>
size_t SortAndDraw(Pass& pass, Tintwork::ShaderPassContext& context, void (*sortJob)(void*), DrawJob drawJob)
{
    // An empty list returns before a job is scheduled or the device is touched. Otherwise the
    // result is the number of records queued, which still counts those the draw job skips. The
    // sort job receives the pass as an untyped pointer, so the compiler can't catch a job that
    // belongs to the other pass type.
    if (pass.records.empty())
        return 0;
    JobFence sortFence;
    ScheduleJobInternal(sortFence, sortJob, &pass);
    Scratch scratch;
    scratch.passContext.CopyFrom(context);
    scratch.pass = &pass;
    scratch.begin = 0;
    // The sort may still be running here; reading the count is fine because sorting moves records
    // but never changes how many there are.
    scratch.end = pass.records.size();
    GfxDeviceAsyncCommand::ArrayScratch* scratches[1] = {
        reinterpret_cast<GfxDeviceAsyncCommand::ArrayScratch*>(&scratch)};
    // The fence makes the draw wait for the sorted order. Scratch and pass are locals handed over
    // by address, which relies on the drawing being done before this function returns.
    GetGfxDevice().ExecuteAsync(1, drawJob, scratches, reinterpret_cast<GfxDeviceAsyncCommand::Arg*>(&pass), sortFence);
    CompleteFenceInternal(sortFence);
    return pass.records.size();
}

// A custom queue of zero or more on the slot wins over the shader's; a negative one means unset.
// Without a shader tree the slot counts as 2000, which puts it among the opaque ones.
int RenderQueueOf(const RenderNodeMaterial& slot, Shader* shader)
{
    if (slot.customRenderQueue >= 0)
        return slot.customRenderQueue;
    const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetRenderQueue(-1) : 2000;
}
} // namespace depth_passes_detail

using namespace depth_passes_detail;

// Packs the fields from the top bit down: 8 bits of sub-shader, 14 of static batch mesh, 10 of
// depth, 8 of material, 8 of first sub-mesh and 16 of mesh. Values are cut to their field's width,
// so different materials or meshes can share a key; it groups draws but does not identify them.
uint64_t DepthPassSortKey(int subShaderIndex, const RenderNode& node, float depth, int32_t materialInstanceID)
{
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, 4);
    // Nodes outside a static batch get the largest field value, which places them behind the
    // static batches of the same sub-shader.
    const uint64_t staticMesh = node.staticBatchSubMeshCount != 0 ? (uint64_t(node.meshID) & 0x3FFF) : 0x3FFF;
    // The top 10 bits of a float are its sign, exponent and first mantissa bit, so depth falls
    // into steps that widen with distance: 4 and 5 both give 258, 6 gives 259. Depths of one sign
    // therefore order by magnitude, nearest first.
    return (uint64_t(uint32_t(subShaderIndex) & 0xFF) << 56) | (staticMesh << 42) | (uint64_t(depthBits >> 22) << 32) |
           (uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFF) << 24) |
           (uint64_t(node.staticBatchFirstSubMesh & 0xFF) << 16) | (uint64_t(node.meshID) & 0xFFFF);
}

// Records equal in both key and slot have no fixed order between them, since std::sort is not
// stable.
bool DepthPassLess(const DepthPassRecord& a, const DepthPassRecord& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.materialSlot < b.materialSlot;
}

void PrepareDepthPassSubset(dynamic_array<DepthPassRecord>& records, uint32_t nodeIndex, const RenderNode& node,
                            int slot, float depth)
{
    const RenderNodeMaterial& material = node.materials[slot];
    const SharedMaterialData* data = material.sharedMaterialData;
    Shader* shader = data != nullptr && data->shader != nullptr ? data->shader : Shader::GetDefault();
    if (shader == nullptr || shader->GetTintworkShader() == nullptr ||
        RenderQueueOf(material, shader) > kQueueIndexMinTransparent - 1)
        return;
    // The active sub-shader is stored in the record because it leads the sort key, and the draw
    // job uses it to find the caster pass again.
    const int subShader = shader->GetTintworkShader()->GetActiveSubShaderIndex();
    int passIndex = -1;
    if (subShader < 0 || shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
        return;
    records.push_back(DepthPassRecord{DepthPassSortKey(subShader, node, depth, data->materialInstanceID), nodeIndex,
                                      subShader, shader, slot});
}

// Gathers from the whole queue on the calling thread, computing one depth per node that its
// material slots share, then sorts and draws.
size_t RenderSceneDepthPass(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, bool disableDynamicBatching,
                            Tintwork::ShaderPassContext& context)
{
    if (queue.GetNodeCount() == 0)
        return 0;
    DepthPass pass;
    InitPass(pass, queue, worldToCamera, disableDynamicBatching);
    for (size_t i = 0; i < queue.GetNodeCount(); i++)
    {
        const RenderNode& node = queue.GetNode(i);
        // A casting mode of 3 marks nodes that exist only for their shadows; they must not show up
        // in the camera's depth.
        if (node.materialCount < 1 || ((node.GetFlags() >> kShadowCastingShift) & 3) == 3)
            continue;
        const float depth = ViewDepth(worldToCamera, node.worldAABB);
        for (int slot = 0; slot < node.materialCount; slot++)
            PrepareDepthPassSubset(pass.records, uint32_t(i), node, slot, depth);
    }
    return SortAndDraw<DepthPassScratch>(pass, context, DepthSortJob, DepthPassJob);
}

// Here the caller has already picked node and slot, so shadows-only nodes are not filtered out,
// while the queue and caster tests of PrepareDepthPassSubset still apply. Each nodeIndex must be
// valid for this queue. The stored distance takes the place of ViewDepth in the sort key.
size_t RenderSceneDepthPass(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& queue,
                            const Matrix4x4f& worldToCamera, bool disableDynamicBatching,
                            Tintwork::ShaderPassContext& context)
{
    if (objects.empty())
        return 0;
    DepthPass pass;
    InitPass(pass, queue, worldToCamera, disableDynamicBatching);
    for (const RenderObjectData& object : objects)
        PrepareDepthPassSubset(pass.records, object.nodeIndex, queue.GetNode(object.nodeIndex),
                               int(object.materialIndex), object.distance);
    return SortAndDraw<DepthPassScratch>(pass, context, DepthSortJob, DepthPassJob);
}

uint32_t CalculateCameraDepthTextureMode(const Camera& camera, const CullResults& results)
{
    uint32_t mode = camera.GetDepthTextureMode() & (kDepthTexDepthBit | kDepthTexDepthNormalsBit);
    const int path = camera.CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    bool sunShadows = false;
    // The index is checked against the active lights before it is used, so an entry without a
    // valid light is passed over. One directional light is enough to set the flag.
    for (const ShadowedLight& shadowed : results.shadowedLights)
        sunShadows |= shadowed.lightIndex >= 0 && size_t(shadowed.lightIndex) < results.activeLights.lights.size() &&
                      results.activeLights.lights[size_t(shadowed.lightIndex)].lightType == kLightDirectional;
    // Depth is added only when the whole chain for screen-space shadows is there: a non-deferred
    // path, cascades in the tier settings, the shader enabled and present, a shadowed directional
    // light, and shadows in use.
    if (!deferred && GetShadowTierSettings().useCascadedShadowMaps &&
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).mode != 0 &&
        GetBuiltinShader(kBuiltinShaderScreenSpaceShadows) != nullptr && sunShadows && ShouldUseShadows(true))
        mode |= kDepthTexDepthBit;
    // This drops the bit even when the camera asked for it, so no separate depth-normals render
    // happens on those paths.
    if (deferred)
        mode &= ~kDepthTexDepthNormalsBit;
    return mode;
}

int CalculateSubShaderIndexToUse(Shader* shader, Shader* replacement, ShaderTagID tag,
                                 const SharedMaterialData* material)
{
    if (replacement == nullptr)
    {
        const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
        return tree != nullptr ? tree->GetActiveSubShaderIndex() : -1;
    }
    if (tag.id == 0)
        return 0;
    ShaderTagID value;
    // A tag value set on the material overrides the one in its shader; the shader is asked only
    // when the map gives no value, which an id of 0 stands for.
    if (material != nullptr)
    {
        const auto found = material->stringTagMap.find(tag);
        if (found != material->stringTagMap.end())
            value = found->second;
    }
    if (value.id == 0 && shader != nullptr && shader->GetTintworkShader() != nullptr)
        value = shader->GetTintworkShader()->GetTag(tag, true);
    // An object without a value for the tag is left out; it does not fall back to the
    // replacement's first sub-shader.
    if (value.id == 0)
        return -1;
    return replacement->GetSubShaderWithTagValue(tag, value);
}

// Grouping by sortKey happens only among records with the same sortingKey, so the explicit order
// is kept at the cost of more state changes. The last comparison runs the other way round: a
// canvas order of 5 is drawn before 3.
bool ReplacementPassLess(const ReplacementPassRecord& a, const ReplacementPassRecord& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.canvasBatchOrder > b.canvasBatchOrder;
}

// Unlike the depth pass this applies no render queue test, so transparent slots are drawn as well
// when the tag matches.
size_t RenderSceneShaderReplacement(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, Shader* replacement,
                                    const char* tag, Tintwork::ShaderPassContext& context)
{
    if (queue.GetNodeCount() == 0 || replacement == nullptr)
        return 0;
    // A null or empty tag becomes the zero id, which CalculateSubShaderIndexToUse answers with
    // sub-shader 0.
    const ShaderTagID tagID = tag != nullptr && tag[0] != '\0' ? shadertag::GetShaderTagID(tag) : ShaderTagID();
    ReplacementPass pass;
    pass.queue = &queue;
    pass.worldToCamera = worldToCamera;
    const BuildSettings* build = GetBuildSettingsPtr();
    pass.dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();
    for (size_t i = 0; i < queue.GetNodeCount(); i++)
    {
        const RenderNode& node = queue.GetNode(i);
        const float depth = ViewDepth(worldToCamera, node.worldAABB);
        for (int slot = 0; slot < node.materialCount; slot++)
        {
            const SharedMaterialData* data = node.materials[slot].sharedMaterialData;
            Shader* shader = data != nullptr && data->shader != nullptr ? data->shader : Shader::GetDefault();
            const int subShader = CalculateSubShaderIndexToUse(shader, replacement, tagID, data);
            if (subShader < 0 || data == nullptr)
                continue;
            ReplacementPassRecord record;
            record.sortKey = DepthPassSortKey(subShader, node, depth, data->materialInstanceID);
            record.nodeIndex = uint32_t(i);
            record.subShaderIndex = subShader;
            // The record carries the replacement and not the object's shader, because
            // subShaderIndex counts within the replacement.
            record.shader = replacement;
            record.materialSlot = slot;
            record.lodFade = node.lodFade;
            record.sortingKey = node.sortingKey;
            record.sortingGroupWord = node.sortingGroupWord;
            record.canvasBatchOrder = node.canvasSortValue;
            pass.records.push_back(record);
        }
    }
    return SortAndDraw<ReplacementPassScratch>(pass, context, ReplacementSortJob, ReplacementPassJob);
}

// Both textures follow the same steps: release the old one, begin a new one, which makes it active
// and sets the camera up for it, draw, then give it to the camera and bind it.
void UpdateCameraDepthTextures(Camera& camera, const RenderNodeQueue& queue, const CullResults& results,
                               Tintwork::ShaderPassContext& context)
{
    const uint32_t mode = CalculateCameraDepthTextureMode(camera, results);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Support for the depth format is required even when only depth and normals are wanted.
    if (mode == 0 || !caps.m_SupportsRenderTextureFormat[kRTFormatDepth] || !camera.IsValidToRender())
        return;
    RenderTexture* previousTarget = camera.GetCurrentTargetTexture();
    if ((mode & kDepthTexDepthBit) != 0)
    {
        camera.ReleaseDepthTexture();
        // The old texture is already released at this point, so if no buffer can be had the camera
        // goes without a depth texture for this render.
        if (RenderTexture* depth = BeginCameraTexture(camera, kDepthFormatMin24bits_Stencil, kRTFormatDepth,
                                                      "Camera DepthTexture", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)))
        {
            RenderSceneDepthPass(queue, camera.GetWorldToCameraMatrix(), false, context);
            GetGfxDevice().SetBackfaceMode(false);
            camera.SetDepthTexture(depth);
            BindGlobalTexture(context, "_CameraDepthTexture", depth);
            BindGlobalTexture(context, "_LastCameraDepthTexture", depth);
        }
    }
    Shader* depthNormalsShader = GetBuiltinShader(kBuiltinShaderDepthNormals);
    if ((mode & kDepthTexDepthNormalsBit) != 0 && depthNormalsShader != nullptr)
    {
        camera.ReleaseDepthNormalsTexture();
        if (RenderTexture* normals =
                BeginCameraTexture(camera, kDepthFormatMin24bits_Stencil, kRTFormatDefault,
                                   "Camera DepthNormalsTexture", ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f)))
        {
            // An object's RenderType value picks the matching sub-shader of the depth-normals
            // shader. Objects without that value are not drawn, and their pixels keep the clear
            // colour.
            RenderSceneShaderReplacement(queue, camera.GetWorldToCameraMatrix(), depthNormalsShader, "RenderType",
                                         context);
            GetGfxDevice().SetBackfaceMode(false);
            camera.SetDepthNormalsTexture(normals);
            BindGlobalTexture(context, "_CameraDepthNormalsTexture", normals);
            BindGlobalTexture(context, "_LastCameraDepthNormalsTexture", normals);
        }
    }
    // BeginCameraTexture changes the active target, so the camera's own is made active again, also
    // when a buffer could not be created.
    RenderTexture::SetActive(previousTarget);
}
