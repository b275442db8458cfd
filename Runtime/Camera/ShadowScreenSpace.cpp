/*
 * Draws one full-screen quad that turns a cascaded shadow map into a camera-sized mask, then
 * switches the shadow keywords so that what is drawn next reads the mask. The material for that
 * quad is kept between calls in two file-wide ids and is rebuilt when its shader changes. The
 * keywords in the pass context do double duty: they first pick the variant of the collecting pass
 * and afterwards that of the receivers, so they are written once before the draw and once after
 * it.
 */
#include "Runtime/Camera/ShadowScreenSpace.h"

#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <algorithm>
#include <cstring>

namespace shadow_screen_space_detail
{
// Held by instance id: the engine's shut-down may destroy every object before the module's clean-up runs.
int32_t s_CollectMaterialID = 0;
// The shader the material was made from; a different id in a later call makes GetCollectMaterial
// build a new material.
int32_t s_CollectShaderID = 0;

// Reuses the material while its id still resolves to an object and the shader is the same one.
// Otherwise the old one is destroyed first, so at most one is held at a time.
Material* GetCollectMaterial(Shader* shader)
{
    if (shader == nullptr)
        return nullptr;
    Material* material = static_cast<Material*>(Object::IDToPointer(s_CollectMaterialID));
    if (material != nullptr && s_CollectShaderID == shader->GetInstanceID())
        return material;
    CleanupScreenSpaceShadows();
    material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    // 0 stands for no material, so a failed creation is tried again by the next call.
    s_CollectMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    s_CollectShaderID = shader->GetInstanceID();
    return material;
}

void ReleaseMap(RenderTexture* map)
{
    if (map != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(map);
}

// True for an explicitly set projection whose entries (3,0) to (3,3) are not exactly 0, 0, 0, 1.
// An orthographic matrix has those values and gives false; a perspective one, with 0 at (3,3),
// gives true. A camera with an implicit projection gives false whatever its matrix holds.
bool ProjectionForcesInverseInPixelShader(const Camera& camera)
{
    if (camera.IsImplicitProjection())
        return false;
    const Matrix4x4f& p = camera.GetProjectionMatrix();
    return !(p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f);
}
} // namespace shadow_screen_space_detail

using namespace shadow_screen_space_detail;

void CleanupScreenSpaceShadows()
{
    if (Object* material = Object::IDToPointer(s_CollectMaterialID))
        DestroySingleObject(material);
    // Both ids are cleared even if the object was already gone, so no stale id is looked up later.
    s_CollectMaterialID = s_CollectShaderID = 0;
}

// The soft case asks whether the forced sub-shader exists because a failed lookup would end at
// sub-shader 0; falling back to "PCF_SOFT" keeps the filtering soft. The hard case has no such
// check and leaves a missing sub-shader to the caller's fallback.
const char* ScreenSpaceShadowFilterTag(bool soft, bool forceInverseProjection, bool hasSoftForcedSubShader)
{
    if (soft)
        return forceInverseProjection && hasSoftForcedSubShader ? "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS" : "PCF_SOFT";
    return forceInverseProjection ? "HardShadow_FORCE_INV_PROJECTION_IN_PS" : "";
}

// Takes over shadowMap: each return path releases it, so the caller must not use or release it
// afterwards. The returned mask is the caller's to release.
RenderTexture* ComputeScreenSpaceShadowMap(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                           int shadowType, ShadowProjection projection,
                                           Tintwork::ShaderPassContext& context, uint32_t setActiveFlags)
{
    Shader* shader = GetBuiltinShader(kBuiltinShaderScreenSpaceShadows);
    Material* material =
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).mode != 0 ? GetCollectMaterial(shader) : nullptr;
    if (material == nullptr)
    {
        // Also reached when the shader is missing or the material could not be created, not just
        // when the mode is 0.
        LogRepeatingStringWithFlags("Screenspace cascaded shadow map support is disabled in graphics settings",
                                    kLogModeWarning);
        ReleaseMap(shadowMap);
        return nullptr;
    }

    ShaderKeywordSet& keywords = context.keywords;
    // Clears keywords 5 to 9 left by earlier draws. The single-cascade keyword, 10, lies outside
    // the range and keeps the value SetCascadedShadowShaderParams gave it, which the collecting
    // pass needs.
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSplitSpheres; keyword++)
        keywords.reset(size_t(keyword));
    keywords.set(kKeywordShadowsDepth);
    keywords.set(kKeywordShadowsSplitSpheres, shadowType != kShadowNone && projection == kShadowProjStableFit);
    // Follows the format of the map actually passed in, not the device's capability.
    SetShadowsNativeKeyword(context,
                            shadowMap != nullptr && int(shadowMap->GetColorFormat()) == kShadowMapFormatShadowmap);

    // The camera's own pixel size: the render manager's current camera need not be this one.
    const Rectf rect = camera.GetRenderRectangle();
    // The sizes are cut to whole pixels and raised to at least 1: a width of 0.6 becomes 0 and
    // then 1.
    RenderTexture* mask = GetRenderBufferManager().GetTempBuffer(
        std::max(int(rect.width), 1), std::max(int(rect.height), 1), kDepthFormatNone, RenderTextureFormat(0), 0, 1, 1);
    if (mask == nullptr)
    {
        ReleaseMap(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(mask, 0, -1, 0, setActiveFlags);
    // Should the pass or the quad fail below, the mask is still returned and holds just this
    // colour.
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);

    {
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        Tintwork::FastPropertyName mapName;
        mapName.Init("_ShadowMapTexture");
        // The map has to be on the material before SetPassSlow applies it.
        material->SetTexture(mapName, shadowMap);
        InvokeLightRenderEvent(light, 2, ~0u, context);

        const BuildSettings* build = GetBuildSettingsPtr();
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Without quality settings this is 0, which rules soft shadows out; missing build
        // settings, in contrast, count as allowing them.
        const int qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
        const bool soft = shadowType == kShadowSoft &&
                          GetSoftShadowsEnabled(build == nullptr || build->GetHasShadows(),
                                                build == nullptr || build->GetHasSoftShadows(), qualityShadows,
                                                QualitySettings::GetShadowDistanceForRendering());
        const bool forced = ProjectionForcesInverseInPixelShader(camera);
        const ShaderTagID filterTag = shadertag::GetShaderTagID("ShadowmapFilter");
        const bool hasSoftForced =
            shader->GetSubShaderWithTagValue(filterTag,
                                             shadertag::GetShaderTagID("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS")) >= 0;
        const char* tag = ScreenSpaceShadowFilterTag(soft, forced, hasSoftForced);
        // The negative result of a failed lookup is turned into sub-shader 0 below, for example
        // when a hard shadow with a forced inverse projection meets a shader without that tag.
        int subShader =
            tag[0] != '\0' ? shader->GetSubShaderWithTagValue(filterTag, shadertag::GetShaderTagID(tag)) : 0;
        if (subShader < 0)
            subShader = 0;
        // Picks the variant from the keywords set above, so they must be final by now. The result
        // 0xFFFFFFFF means there is no pass to draw with.
        const uint32_t channels = material->SetPassSlow(0, context, subShader);
        if (channels != 0xFFFFFFFFu)
        {
            DynamicVBOChunkHandle chunk;
            if (GraphicsHelper::CreateQuadChunk(device, false, Rectf(0.0f, 0.0f, 1.0f, 1.0f), chunk))
                GraphicsHelper::RenderQuadChunk(device, channels, chunk);
        }
    }
    // Given back only after the draw that samples it, since a temporary buffer may be handed out
    // again once released.
    ReleaseMap(shadowMap);

    // From here on the keywords describe the receivers: they sample the mask, so the screen
    // keyword replaces the depth one used for collecting.
    keywords.set(kKeywordShadowsSoft, shadowType == kShadowSoft);
    keywords.set(kKeywordShadowsSplitSpheres, shadowType != kShadowNone && projection == kShadowProjStableFit);
    keywords.set(kKeywordShadowsScreen);
    keywords.reset(kKeywordShadowsDepth);
    keywords.reset(kKeywordShadowsCube);
    InvokeLightRenderEvent(light, 3, ~0u, context);
    return mask;
}
