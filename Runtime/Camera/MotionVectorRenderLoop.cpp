/*
 * Writes per-pixel screen motion for a camera into a two-channel texture that shaders read as a
 * global. DoMotionVectorRenderLoop covers the target with a quad carrying the camera's own motion,
 * then turns the opaque objects that need drawing into records. SortJob orders those records and
 * MotionVectorRenderLoopJob draws them. Both read one MotionVectorRenderLoop on the caller's
 * stack, so the sort must finish before the draws and both before the function returns. The
 * built-in material is kept between calls through two ids.
 */
#include "Runtime/Camera/MotionVectorRenderLoop.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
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

namespace motion_vector_detail
{
enum : uint32_t
{
    // Nodes with this flag are drawn even when their matrices have not changed, since the
    // transform alone does not tell whether their vertices moved. The shader sees it as
    // _HasLastPositionData.
    kLastPositionDataBit = 1u << 9,
    kMotionVectorFormat = 13 // two 16-bit float channels
};

// Held by instance id: the engine's shut-down may destroy every object before the module's clean-up runs.
int32_t s_MotionVectorMaterialID = 0;
int32_t s_MotionVectorShaderID = 0;

Material* GetSharedMotionVectorMaterial(Shader* shader)
{
    Material* material = static_cast<Material*>(Object::IDToPointer(s_MotionVectorMaterialID));
    if (material != nullptr && shader != nullptr && s_MotionVectorShaderID == shader->GetInstanceID())
        return material;
    // Reached when the material is gone, the shader differs or the shader is null. The old
    // material is destroyed before its id is overwritten, or nothing would be left to find it by.
    CleanupMotionVectorRenderLoop();
    material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    s_MotionVectorMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    s_MotionVectorShaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    return material;
}

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Two bits of the node flags. As used below, 0 leaves the object out of the object draws, 2 draws
// it with _ForceNoMotion set, and other values draw it only when it may have moved.
uint32_t MotionMode(const RenderNode& node)
{
    return (node.GetFlags() >> kMotionVectorShift) & 3;
}

// The first pass of the active sub-shader that draws motion vectors, or -1.
int FindMotionPass(Shader* shader)
{
    const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr || tree->GetSubShaderCount() == 0)
        return -1;
    const Tintwork::SubShader& sub = tree->GetActiveSubShader();
    for (size_t p = 0; p < sub.GetPassCount(); p++)
        if (sub.GetPass(p)->GetPassType() == kPassMotionVectors)
            return int(p);
    return -1;
}

// Sorting moves the records only. The objects keep their copied order, so each record's
// objectIndex stays valid throughout.
struct MotionVectorRenderLoop
{
    RenderLoopContext* context = nullptr;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<MotionVectorRecord> records{kMemTempJobAlloc};
};

struct MotionVectorScratch
{
    Tintwork::ShaderPassContext passContext;
    const MotionVectorRenderLoop* loop;
    size_t begin;
    size_t end;
};

void SortJob(void* userData)
{
    MotionVectorRenderLoop& loop = *static_cast<MotionVectorRenderLoop*>(userData);
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    std::sort(loop.records.begin(), loop.records.end(),
              [&](const MotionVectorRecord& a, const MotionVectorRecord& b)
              {
                  const RenderObjectData& oa = loop.objects[size_t(a.objectIndex)];
                  const RenderObjectData& ob = loop.objects[size_t(b.objectIndex)];
                  return MotionVectorObjectLess(oa, ob, queue.GetNode(oa.nodeIndex), queue.GetNode(ob.nodeIndex),
                                                a.objectIndex, b.objectIndex);
              });
}

void MotionVectorRenderLoopJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    MotionVectorScratch& scratch = *reinterpret_cast<MotionVectorScratch*>(rawScratch);
    const MotionVectorRenderLoop& loop = *scratch.loop;
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    Tintwork::ShaderPassContext& context = scratch.passContext;
    ShaderPropertySheet* values = const_cast<ShaderPropertySheet*>(context.globals);
    GfxDevice& device = GetGfxDevice();
    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, false, false);
    LODFadeCache lodFade(batcher);
    const BuildSettings* build = GetBuildSettingsPtr();
    const float depthBias = build != nullptr && build->GetEnableDynamicBatching() ? -0.001f : 0.0f;
    for (size_t i = scratch.begin; i < scratch.end; i++)
    {
        const MotionVectorRecord& record = loop.records[i];
        const RenderObjectData& object = loop.objects[size_t(record.objectIndex)];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // Draws still held by the batcher must go out before the scale sign and the property
        // values change for the next object, or they could be drawn with its matrices.
        batcher.Flush(kBatchBreakInstancingFlags);
        lodFade.ApplyValueOnly(node.lodFade == 0.0f ? 0.0f : node.lodFade > 0.0f ? 1.0f : -1.0f);
        // A mirrored transform reverses triangle winding, so the device is told for each object.
        // The call after the loop puts it back to normal for later draws.
        SetupOddNegativeScale(device, (node.transformType & kOddNegativeScaleTransform) != 0);
        const bool lastPosition = (node.GetFlags() & kLastPositionDataBit) != 0;
        if (values != nullptr)
        {
            values->SetFloat(Name("_HasLastPositionData"), lastPosition ? 1.0f : 0.0f);
            values->SetFloat(Name("_ForceNoMotion"), MotionMode(node) == 2 ? 1.0f : 0.0f);
            values->SetFloat(Name("_MotionVectorDepthBias"), depthBias);
            values->SetMatrix(Name("_NonJitteredVP"), record.nonJitteredViewProjection);
            values->SetMatrix(Name("_PreviousVP"), record.previousViewProjection);
            values->SetMatrix(Name("_PreviousM"), record.previousModel);
        }
        if (record.material != nullptr)
            batcher.RenderSingleWithPass(context, *record.material, record.shader, record.pass, record.passIndex,
                                         nullptr, object.nodeIndex, int(object.subsetIndex), lastPosition,
                                         kBatchBreakInstancingFlags);
    }
    batcher.Flush(kBatchBreakInstancingFlags);
    SetupOddNegativeScale(device, false);
}
} // namespace motion_vector_detail

using namespace motion_vector_detail;

bool SupportsMotionVectors()
{
    if (GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).mode == 0)
        return false;
    Shader* shader = GetBuiltinShader(kBuiltinShaderMotionVectors);
    return shader != nullptr && shader->IsSupported() &&
           GetGraphicsCaps().m_SupportsRenderTextureFormat[kMotionVectorFormat];
}

void CleanupMotionVectorRenderLoop()
{
    // The id may name an object the engine has already destroyed. The lookup then gives null and
    // only the ids are cleared.
    if (Object* material = Object::IDToPointer(s_MotionVectorMaterialID))
        DestroySingleObject(material);
    s_MotionVectorMaterialID = s_MotionVectorShaderID = 0;
}

Matrix4x4f GetNonJitteredViewProjectionMatrix(const Camera& camera)
{
    Matrix4x4f projection = camera.GetProjectionMatrix();
    const bool bottomUp = GetGraphicsCaps().m_UsesOpenGLTextureCoords;
    // Converts the projection in place, so it has to come before the multiplication by the view.
    // The two flags are opposites, chosen by whether the device uses OpenGL texture coordinates.
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, bottomUp, !bottomUp);
    Matrix4x4f out;
    MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), out);
    return out;
}

bool MotionVectorObjectLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                            const RenderNode& nodeB, int32_t indexA, int32_t indexB)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    // Compares only the top byte of each float: the sign and the upper seven exponent bits. Values
    // from 8 to just under 32 share 0x41, so 10 and 12 tie here and are grouped by mesh first,
    // while 2 (0x40) comes before both. Among negative distances the smaller magnitude leads: -1
    // (0xBF) before -10 (0xC1).
    uint32_t bitsA, bitsB;
    std::memcpy(&bitsA, &a.distance, 4);
    std::memcpy(&bitsB, &b.distance, 4);
    if ((bitsA >> 24) != (bitsB >> 24))
        return (bitsA >> 24) < (bitsB >> 24);
    if (a.meshIDSubMeshIndex != b.meshIDSubMeshIndex)
        return a.meshIDSubMeshIndex > b.meshIDSubMeshIndex;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    if (nodeA.canvasSortValue != nodeB.canvasSortValue)
        return nodeA.canvasSortValue > nodeB.canvasSortValue;
    // std::sort is not stable. Ending on the object index, which is unique to each record, leaves
    // no ties, so equal objects keep the order of the opaque list.
    return indexA < indexB;
}

int DoMotionVectorRenderLoop(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    const uint32_t mode = camera.GetDepthTextureMode();
    if ((mode & kDepthTexDepthBit) == 0 || (mode & kDepthTexMotionVectorsBit) == 0 || !SupportsMotionVectors())
        return -1;
    Shader* shader = GetBuiltinShader(kBuiltinShaderMotionVectors);
    const Tintwork::IntShader* tree = shader->GetTintworkShader();
    // The full-screen quad uses pass 1 or 2 by number, so fewer than three passes will not do,
    // even if one of them is a motion pass.
    if (tree == nullptr || tree->GetSubShaderCount() == 0 || tree->GetActiveSubShader().GetPassCount() < 3)
        return -1;
    Material* material = GetSharedMotionVectorMaterial(shader);
    const int templatePass = FindMotionPass(shader);
    if (material == nullptr || templatePass < 0)
        return -1;
    // Records that use the built-in material borrow this reference. It is held until the draws are
    // done, and each return after this point has to release it.
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    MotionVectorRecord motionTemplate;
    motionTemplate.material = materialData;
    motionTemplate.shader = shader;
    motionTemplate.pass = tree->GetActiveSubShader().GetPass(size_t(templatePass));
    motionTemplate.passIndex = templatePass;
    motionTemplate.objectIndex = -1;
    motionTemplate.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    motionTemplate.nonJitteredViewProjection = GetNonJitteredViewProjectionMatrix(camera);

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    // Without a camera texture there is no depth surface to borrow, and a multisampled one is not
    // borrowed either. The motion texture then gets depth of its own, which the quad has to fill.
    const bool ownDepth = cameraTarget == nullptr || cameraTarget->GetAntiAliasing() >= 2;
    const Rectf rect = camera.GetRenderRectangle();
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(
        std::max(int(rect.width), 1), std::max(int(rect.height), 1),
        ownDepth ? kDepthFormatMin24bits_Stencil : kDepthFormatNone, RenderTextureFormat(kMotionVectorFormat), 0);
    if (target == nullptr)
    {
        materialData->Release();
        return -1;
    }
    target->SetName("Camera MotionVectorsTexture");
    if (!target->IsCreated())
        target->Create();
    if (ownDepth)
        RenderTexture::SetActive(target);
    else
    {
        RenderSurfaceHandle color = target->GetColorSurfaceHandle();
        RenderTexture* textures[1] = {target};
        RenderTexture::SetActive(1, &color, cameraTarget->GetDepthSurfaceHandle(), textures);
    }
    // The earlier target is given back only once a new one is bound, so the failure returns above
    // leave the context with the one it had.
    if (context.motionVectorsTarget != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(context.motionVectorsTarget);
    context.motionVectorsTarget = target;

    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& passContext = *Tintwork::g_SharedPassContext;
    {
        // Limits the full-screen projection to the quad: the saved matrices come back at the end
        // of this block, before the objects are drawn.
        DeviceViewProjMatricesState saved(device);
        // The quad lies at z 0.1, which a near plane of 0 clips away, leaving the target's own depth
        // unwritten and every object's motion hidden. The last object's world matrix must not move it.
        LoadFullScreenOrthoMatrix(-1.0f, camera.GetFar(), device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        material->SetMatrix(Name("_PreviousVP"), motionTemplate.previousViewProjection);
        material->SetMatrix(Name("_NonJitteredVP"), motionTemplate.nonJitteredViewProjection);
        // Pass 2 goes with the target's own depth, pass 1 with the borrowed camera depth. On
        // invalid channels the quad is skipped, but the objects are still drawn.
        const uint32_t channels = material->SetPassSlow(ownDepth ? 2 : 1, passContext, 0);
        DynamicVBOChunkHandle chunk;
        if (channels != BatchRenderer::kInvalidChannels &&
            GraphicsHelper::CreateQuadChunk(device, false, Rectf(0.0f, 0.0f, 1.0f, 1.0f), chunk))
            GraphicsHelper::RenderQuadChunk(device, channels, chunk);
    }

    MotionVectorRenderLoop loop;
    loop.context = &context;
    loop.objects = context.opaqueObjects;
    loop.records.reserve(loop.objects.size());
    const RenderNodeQueue& queue = *context.nodeQueue;
    for (size_t i = 0; i < loop.objects.size(); i++)
    {
        const RenderObjectData& object = loop.objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const uint32_t motion = MotionMode(node);
        if (motion == 0)
            continue;
        const int ownPass = FindMotionPass(object.shader);
        // An object is skipped only if four things hold: no last-position data, no motion pass of
        // its own, no forced stillness, and matrices equal within the tolerance. Its pixels
        // already carry the camera's motion from the quad. A parked object in mode 1 is dropped
        // here, while the same object in mode 2 is drawn to replace that motion.
        if ((node.GetFlags() & kLastPositionDataBit) == 0 && ownPass < 0 && motion != 2 &&
            CompareApproximately(node.worldMatrix, node.prevWorldMatrix, 1e-5f))
            continue;
        MotionVectorRecord record = motionTemplate;
        record.objectIndex = int32_t(i);
        record.previousModel = node.prevWorldMatrix;
        if (ownPass >= 0)
        {
            record.material = node.materials[object.materialIndex].sharedMaterialData;
            record.shader = object.shader;
            record.pass = object.shader->GetTintworkShader()->GetActiveSubShader().GetPass(size_t(ownPass));
            record.passIndex = ownPass;
        }
        loop.records.push_back(record);
    }
    JobFence sortFence;
    ScheduleJobInternal(sortFence, SortJob, &loop);
    MotionVectorScratch scratch;
    scratch.passContext.CopyFrom(passContext);
    scratch.loop = &loop;
    scratch.begin = 0;
    // The count can be taken before the sort has run, because sorting only reorders the records.
    // With no records the range is empty and the job draws nothing.
    scratch.end = loop.records.size();
    GfxDeviceAsyncCommand::ArrayScratch* scratches[1] = {
        reinterpret_cast<GfxDeviceAsyncCommand::ArrayScratch*>(&scratch)};
    device.ExecuteAsync(1, MotionVectorRenderLoopJob, scratches, reinterpret_cast<GfxDeviceAsyncCommand::Arg*>(&loop),
                        sortFence);
    // The sort job works on a local variable, so it must have finished before this function can
    // return.
    CompleteFenceInternal(sortFence);
    materialData->Release();

    RenderTexture::SetActive(cameraTarget);
    if (ShaderPropertySheet* globals = const_cast<ShaderPropertySheet*>(passContext.globals))
    {
        FastTexturePropertyName names(Name("_CameraMotionVectorsTexture"));
        const TextureRef ref = MakeTextureRef(target);
        globals->SetTextureFromTextureRef(names, &ref);
    }
    // Must come after motionTemplate has read the previous matrix. Stored before that read, the
    // previous and current views would be equal and the camera's motion would vanish.
    camera.StashLastUsedViewProjectionMatrix(motionTemplate.nonJitteredViewProjection);
    return int(loop.records.size());
}
