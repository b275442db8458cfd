/*
 * Draws one light's shadow casters into a temporary render texture and returns it.
 * RenderShadowMaps gets the map, waits for the header's job, publishes the light's built-in
 * vectors and then runs one pass per enabled cascade, cube face or spot view. A pass goes from
 * ExecutePass, which copies the pass context, through ShadowMapJob to RenderCasters, where the
 * chosen parts are sorted and drawn in batches. Matrices, viewport and bias travel through device
 * state rather than arguments, so they must be set before the pass that uses them.
 */
#include "Runtime/Camera/ShadowMapRendering.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ShadowCasterSort.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <vector>

namespace shadow_map_rendering_detail
{
// Where the light values sit in the device's built-in vector table.
enum : int
{
    kVecWorldSpaceLightPos0 = 34,
    kVecLightPositionRange = 42,
    kVecLightProjectionParams = 43,
    kVecLightShadowBias = 53
};
// Bit positions in the pass context's keyword set.
enum : int
{
    kKeywordInstancingOn = 26,
    kKeywordStereoInstancingOn = 30,
    kKeywordStereoMultiviewOn = 31
};

// One caster job: its pass context, its slice of the casters and its pass.
struct ShadowMapJobScratch
{
    // A copy of its own, so keywords changed while drawing don't reach the caller's context.
    Tintwork::ShaderPassContext passContext;
    const ShadowMapJobHeader* header;
    size_t begin;
    size_t end;
    // Cascade index for a directional light, face index for a point light, 0 for a spot light.
    int pass;
    bool dynamicBatching;
};

void SetBuiltinVector(int index, const Vector4f& value)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

// Casts the scratch back to the type ExecutePass passed in, so both casts must name the same
// struct. The second argument goes unused.
void ShadowMapJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    ShadowMapJobScratch& scratch = *reinterpret_cast<ShadowMapJobScratch*>(rawScratch);
    const ShadowMapJobHeader& h = *scratch.header;
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // Filled triangles are needed whatever the view's mode: a wireframe caster would leave holes
    // in the depth. The old mode returns after the pass.
    device.SetWireframe(false);
    // Point-light casters are culled here, per face, and their cascadeMask is not read; the other
    // light types rely on the mask.
    if (h.lightType == kLightPoint)
    {
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(h.faceProjections[scratch.pass], h.faceViews[scratch.pass], viewProjection);
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        // Sized for all casters, not just this slice, because RenderCasters indexes it by absolute
        // caster index.
        std::vector<uint8_t> visibility(h.casters.size(), 0);
        for (size_t i = scratch.begin; i < scratch.end; i++)
            visibility[i] = IntersectAABBPlaneBounds(*h.casters[i].worldAABB, planes, 4) ? 1 : 0;
        // Cascade 0 for every face: the visibility bytes hold 0 or 1, so only bit 0 can match.
        // Passing face 3 would test bit 8 and draw nothing.
        RenderCasters(0, h, scratch.passContext, scratch.begin, scratch.end, scratch.dynamicBatching,
                      visibility.data());
    }
    else
        RenderCasters(h.lightType == kLightDirectional ? scratch.pass : 0, h, scratch.passContext, scratch.begin,
                      scratch.end, scratch.dynamicBatching, nullptr);
    device.SetWireframe(wireframe);
}

void ExecutePass(const ShadowMapJobHeader& h, Tintwork::ShaderPassContext& context, int pass, bool dynamicBatching)
{
    ShadowMapJobScratch scratch;
    scratch.passContext.CopyFrom(context);
    // A shadow map is drawn once from the light, not once per eye, so the stereo variants must be
    // off. Only the copy changes.
    scratch.passContext.keywords.reset(kKeywordStereoInstancingOn);
    scratch.passContext.keywords.reset(kKeywordStereoMultiviewOn);
    scratch.header = &h;
    scratch.begin = 0;
    scratch.end = h.casters.size();
    scratch.pass = pass;
    scratch.dynamicBatching = dynamicBatching;
    GfxDeviceAsyncCommand::ArrayScratch* scratches[1] = {
        reinterpret_cast<GfxDeviceAsyncCommand::ArrayScratch*>(&scratch)};
    // One scratch means one job, which covers the whole caster range.
    GetGfxDevice().ExecuteAsync(1, ShadowMapJob, scratches, reinterpret_cast<const GfxDeviceAsyncCommand::Arg*>(&h),
                                JobFence());
}

// Clears colour and depth alike, so one call serves colour-format and depth-format maps. Texels
// that no caster covers keep 1, which lookups read as lit.
void ClearMap()
{
    GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
}
} // namespace shadow_map_rendering_detail

using namespace shadow_map_rendering_detail;

bool ShadowCasterTakesNormalBias(const RenderNode& node)
{
    // Lines, trails, billboards and particles have no normals worth pushing along.
    const uint32_t type = node.GetFlags() & kRendererTypeMask;
    // Relies on the excluded types being numbered 5 to 8 without gaps: 4 and 9 return true, 5 and
    // 8 false.
    return type < 5 || type > 8;
}

// Collects a sort record for each wanted part, sorts the records and merges compatible neighbours
// into batches. A non-null visibility array replaces the cascade mask. Returns the number of
// records, including parts later skipped for lack of a pass or material; with none it returns
// before changing device state.
size_t RenderCasters(int cascade, const ShadowMapJobHeader& h, Tintwork::ShaderPassContext& context, size_t begin,
                     size_t end, bool dynamicBatching, const uint8_t* visibility)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const uint32_t bit = 1u << cascade;
    size_t partCount = 0;
    for (size_t i = begin; i < end; i++)
        partCount += size_t(h.casters[i].partsEnd - h.casters[i].partsBegin);
    // Sized for every part in the range, wanted or not, so filtering can only leave room over:
    // casters of 2 and 3 parts reserve 5 records even if only the first is drawn.
    std::vector<ShadowCasterSortData> records(partCount);
    size_t count = 0;
    for (size_t i = begin; i < end; i++)
    {
        const bool wanted = visibility != nullptr ? (visibility[i] & bit) != 0 : (h.casters[i].cascadeMask & bit) != 0;
        if (wanted)
            GenerateShadowCasterPartsSortData(h.casters[i], uint32_t(i), h.queue, h.parts,
                                              h.jobData.cameraCullingWorldToClip, count, records.data());
    }
    // The loop below compares a record only with the one before it, so parts that can share a
    // batch have to be adjacent.
    SortShadowCasterParts(records.data(), count);
    device.GetFrameStats().GetDraw().shadowCasters += count;
    if (count == 0)
        return 0;

    // Pushes casters slightly away from the light against self-shadowing. It is set after the
    // empty return, so that path has nothing to undo.
    device.SetGlobalDepthBias(1.0f, 1.0f);
    RenderLoopStats stats;
    BatchRenderer batcher(stats, h.queue, dynamicBatching, false);
    LODFadeCache lodFade(batcher);
    lodFade.ApplyValueOnly(0.0f);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Read once here, so the caller must write this vector before the pass. Only directional
    // passes put a normal bias in z; for point and spot lights both variants are equal.
    const Vector4f bias = values.GetVectorParam(BuiltinShaderVectorParam(kVecLightShadowBias));
    const Vector4f noNormalBias(bias.x, bias.y, 0.0f, bias.w);

    const ShadowCasterSortData* previous = nullptr;
    int previousFade = 0;
    bool previousNoNormalBias = false;
    bool twoSidedForced = false;
    Tintwork::Pass* pass = nullptr;
    int passIndex = -1;
    for (size_t r = 0; r < count; r++)
    {
        const ShadowCasterSortData& record = records[r];
        const ShadowCasterData& caster = h.casters[record.casterIndex];
        const ShadowCasterPartData& part = h.parts[record.partIndex];
        const RenderNode& node = h.queue.GetNode(caster.nodeIndex);
        lodFade.ApplyValueOnly(node.lodFade);
        // Only the sign matters for state: 0.3 and 0.7 both give 1 and may share a batch, 0.3 and
        // -0.3 may not.
        const int fade = node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? -1 : 0;
        const bool noNormal = !ShadowCasterTakesNormalBias(node);
        // The top 24 key bits stand for the render state. 0x0000050000000001 and
        // 0x0000050000000002 both shift down to 5, so they count as the same state.
        const uint64_t upper = record.key >> 40;
        if (previous != nullptr && upper == (previous->key >> 40) && fade == previousFade &&
            noNormal == previousNoNormalBias)
        {
            // Equal state is not enough, as the batcher can still refuse the node. Then the batch
            // is flushed and the code below starts a new one with the same pass.
            const BatchBreakCause cause = batcher.CanBatch(node, node.batchKey[0]);
            if (cause == kBatchBreakNone)
            {
                batcher.Add(BatchInstanceData{caster.nodeIndex, part.subMeshIndex});
                continue;
            }
            batcher.Flush(cause);
        }
        else if (previous != nullptr)
        {
            // Picks the cause to report: sidedness first, then the 23 bits from bit 40 up as
            // material. A change of fade sign or normal bias alone is reported as instancing
            // flags. The flush must precede the state changes below, or pending instances would
            // draw with the new state.
            const bool sidesDiffer = ((record.key ^ previous->key) & kShadowCasterKeyTwoSided) != 0;
            const bool materialDiffers = ((record.key ^ previous->key) >> 40 & 0x7FFFFF) != 0;
            batcher.Flush(sidesDiffer       ? kBatchBreakInstancingFlags
                          : materialDiffers ? kBatchBreakMaterial
                                            : kBatchBreakInstancingFlags);
        }
        const bool biasChanged = previous == nullptr || noNormal != previousNoNormalBias;
        if (biasChanged)
            values.SetVectorParam(BuiltinShaderVectorParam(kVecLightShadowBias), noNormal ? noNormalBias : bias);
        SetupLODFadeKeyword(context, fade > 0 ? 1 : fade < 0 ? 3 : 0);
        const bool twoSided = (record.key & kShadowCasterKeyTwoSided) != 0;
        // Tracks the override so the device is called only on a change; kCullUnknown lifts it.
        if (twoSided != twoSidedForced)
        {
            device.SetForceCullMode(twoSided ? kCullOff : kCullUnknown);
            twoSidedForced = twoSided;
        }
        // Otherwise pass and passIndex carry over from the previous record, which relies on equal
        // upper key bits meaning the same shadow pass.
        if (biasChanged || previous == nullptr || upper != (previous->key >> 40))
            pass = part.shader->GetShadowCasterPassToUse(part.subShaderIndex, passIndex);
        previous = &record;
        previousFade = fade;
        previousNoNormalBias = noNormal;
        if (pass == nullptr || part.material == nullptr)
            continue;
        batcher.ApplyShaderPass(context, *part.material, part.shader, pass, passIndex, node.batchKey[0], false);
        batcher.Add(BatchInstanceData{caster.nodeIndex, part.subMeshIndex});
    }
    // Draws the last pending batch, so it must come before the matrices, depth bias and cull mode
    // are put back.
    batcher.EndLoopFlush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCullUnknown);
    context.keywords.reset(kKeywordInstancingOn);
    return count;
}

// Returns the filled map, or null if no texture could be had. On success nothing here releases the
// temporary buffer, so that falls to the caller. The null returns come before the fence wait, so
// the preparation job may still be running then.
RenderTexture* RenderShadowMaps(ShadowMapJobHeader& h, Tintwork::ShaderPassContext& context, uint32_t setActiveFlags)
{
    // The OpenGL ES and Metal back ends take a 16-bit depth buffer for every map.
    RenderTextureDesc desc;
    desc.width = h.width;
    desc.height = h.height;
    desc.depthFormat = kDepthFormatMin16bits_NoStencil;
    desc.colorFormat = RenderTextureFormat(h.renderTextureFormat);
    desc.dimension = h.cube ? kTexDimCUBE : kTexDim2D;
    desc.flags = 0;
    RenderTexture* map = GetRenderBufferManager().GetTempBuffer(desc);
    if (map == nullptr)
        return nullptr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without native comparison the shaders compare raw depth: filtering it would blur depths, not results.
    const bool bilinear =
        h.renderTextureFormat == kShadowMapFormatShadowmap && (h.useCascadedShadowMaps || h.shadowType == kShadowSoft);
    // Hard shadows without cascades get 0 even in the native comparison format.
    map->SetFilterMode(bilinear ? 1 : 0);
    map->SetName("Shadowmap");
    // A temporary buffer may already be created. If creation fails it goes back to the manager, as
    // the caller gets no pointer to release.
    if (!map->IsCreated() && !map->Create())
    {
        GetRenderBufferManager().ReleaseTempBuffer(map);
        return nullptr;
    }
    // Casters, cascades, face matrices and the spot view are written by the job, so nothing that
    // reads them may move above this wait.
    CompleteFenceInternal(h.fence);

    GfxDevice& device = GetGfxDevice();
    // The w component tells the two cases apart: 0 for a direction, 1 for a position.
    if (h.lightType == kLightDirectional)
        SetBuiltinVector(kVecWorldSpaceLightPos0, Vector4f(h.lightForward.x, h.lightForward.y, h.lightForward.z, 0));
    else
        SetBuiltinVector(kVecWorldSpaceLightPos0,
                         Vector4f(h.lightPosition.x, h.lightPosition.y, h.lightPosition.z, 1.0f));
    const bool doubledBias = false; // no back end here doubles depth bias
    if (h.lightType == kLightPoint)
    {
        SetBuiltinVector(kVecLightPositionRange,
                         Vector4f(h.lightPosition.x, h.lightPosition.y, h.lightPosition.z, 1.0f / h.lightRange));
        const float far = h.lightRange * 1.01f;
        // The near plane is 1% of the range, capped at 0.1, unless the light's own is larger:
        // range 5 gives 0.05, range 50 gives 0.1.
        const float near = std::max(h.shadowNearPlane, std::min(h.lightRange * 0.01f, 0.1f));
        // x and y are the depth terms of a perspective projection. With near 0.1 and far 10.1 they
        // are -1.01 and -0.101, and -x + y / d gives 0 at distance 0.1 and 1 at 10.1.
        SetBuiltinVector(kVecLightProjectionParams,
                         Vector4f(far / (near - far), far * near / (near - far), h.shadowBias, 0.97f));
        SetBuiltinVector(kVecLightShadowBias, Vector4f(doubledBias ? 2.0f * h.shadowBias : h.shadowBias, 0, 0, 0));
    }

    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();
    const bool backface = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(h.lightType == kLightPoint);

    // The light's command buffers run around the map and each of its passes.
    const uint32_t eventMask = h.lightType == kLightPoint ? 63u : h.lightType == kLightDirectional ? 960u : 1024u;
    // Mask bits 0 to 5 are cube faces (63), 6 to 9 cascades (960) and 10 the spot view (1024);
    // cascade 2 is 64 << 2 = 256. Events 0 and 1 enclose the whole map, 4 and 5 each pass. Without
    // light data nothing is invoked.
    auto lightEvent = [&](int event, uint32_t mask)
    {
        if (h.lightData != nullptr)
            InvokeLightRenderEvent(*h.lightData, event, mask, context);
    };
    if (h.lightType == kLightDirectional)
    {
        RenderTexture::SetActive(map, 0, -1, 0, setActiveFlags | 0xC);
        ClearMap();
        lightEvent(0, eventMask);
        const bool soft = h.shadowType == kShadowSoft && h.useCascadedShadowMaps && h.hasShadows && h.hasSoftShadows &&
                          !caps.m_IsES2Level && h.qualityShadows > 1 && h.shadowDistance > 0.0f;
        // Soft filtering reads texels farther from the centre and needs a larger offset against
        // self-shadowing: 0.4 becomes 1.46.
        const float normalBias = soft ? h.shadowNormalBias * 3.65f : h.shadowNormalBias;
        for (int row = 0; row < h.rows; row++)
            for (int column = 0; column < h.columns; column++)
            {
                // Cells run row by row: with two columns, row 1 column 0 is cascade 2.
                const int c = row * h.columns + column;
                const ShadowCascadeInfo& info = h.cascades[c];
                // A disabled cascade's cell keeps its cleared, lit value.
                if (!info.enabled)
                    continue;
                device.SetProjectionMatrix(info.projectionMatrix);
                device.SetViewMatrix(info.viewMatrix);
                // Read back from the device after the set, so the bias follows the matrix as the
                // device holds it.
                const float zScale = device.GetProjectionMatrix().Get(2, 2);
                // The z scale turns the bias from a distance into depth: 0.05 at scale -0.02 gives
                // 0.001. The normal bias grows with the larger texel side, so coarser cascades
                // push further.
                SetBuiltinVector(kVecLightShadowBias,
                                 Vector4f(-(h.shadowBias * zScale), 1.0f,
                                          normalBias * std::max(info.texelSizeX, info.texelSizeY), 0.0f));
                const RectT<int> cell(column * h.cascadeWidth, row * h.cascadeHeight, h.cascadeWidth, h.cascadeHeight);
                device.SetViewport(cell);
                // One cascade keeps a cleared texel all round, so that clamped lookups outside read "lit".
                if (h.cascadeCount == 1)
                    device.SetScissorRect(RectT<int>(cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2));
                lightEvent(4, 64u << c);
                ExecutePass(h, context, c, dynamicBatching);
                lightEvent(5, 64u << c);
                // The scissor is device state and would otherwise still clip the event 1 command
                // buffers.
                if (h.cascadeCount == 1)
                    device.DisableScissor();
            }
    }
    else if (h.lightType == kLightPoint)
    {
        // Each face is bound as its own target and so needs its own clear. Event 0 still fires
        // once, after face 0 is cleared.
        for (int face = 0; face < 6; face++)
        {
            RenderTexture::SetActive(map, 0, face, 0, setActiveFlags);
            ClearMap();
            if (face == 0)
                lightEvent(0, eventMask);
            device.SetProjectionMatrix(h.faceProjections[face]);
            device.SetViewMatrix(h.faceViews[face]);
            lightEvent(4, 1u << face);
            ExecutePass(h, context, face, dynamicBatching);
            lightEvent(5, 1u << face);
        }
    }
    else
    {
        RenderTexture::SetActive(map, 0, -1, 0, setActiveFlags);
        ClearMap();
        lightEvent(0, eventMask);
        device.SetProjectionMatrix(h.spotProjection);
        device.SetViewMatrix(h.spotView);
        const float b = doubledBias ? 2.0f * h.shadowBias : h.shadowBias;
        // With a reversed depth buffer farther means smaller, so the sign flips to keep pushing
        // away from the light.
        SetBuiltinVector(kVecLightShadowBias, Vector4f(caps.m_UsesReversedZBuffer ? -b : b, 0, 0, 0));
        lightEvent(4, 1024u);
        ExecutePass(h, context, 0, dynamicBatching);
        lightEvent(5, 1024u);
    }
    device.SetUserBackfaceMode(backface);
    // Runs after the backface mode is restored.
    lightEvent(1, eventMask);
    return map;
}
