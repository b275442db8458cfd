/*
 * Renders opaque objects in two stages: surface values go into a set of G-buffer targets, then
 * lights are drawn over them as volumes or screen quads. DoDeferredRenderLoop drives it: a job
 * sorts and splits the objects, GBufferJob draws the deferred ones, depth is copied for sampling,
 * and reflections and then lights go into the emission target, which a final blit brings to the
 * camera target when that is not HDR. Stencil bits written with the G-buffer select pixels for the
 * later draws. Materials and light meshes are kept between renders by instance ID.
 */
#include "Runtime/Camera/DeferredRenderLoop.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/DeferredObjectOrder.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/ForwardLoopShadows.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace deferred_detail
{
// Where the loop's values sit in the device's built-in vector table.
enum : int
{
    // SetLoopVector casts these to BuiltinShaderVectorParam with no check, so a change to the
    // order of that table must be repeated here.
    kLoopVecWorldTransformParams = 37,
    kLoopVecAmbient = 44,
    kLoopVecLightmapFade = 45,
    kLoopVecLightShadowData = 52,
    kLoopVecShadowFadeCenterAndType = 62
};

// Kept per thread and reset at the start of DoDeferredRenderLoop, so the numbers must be read on
// the thread that rendered.
thread_local DeferredLoopStats t_DeferredStats;

// Instance IDs are kept instead of pointers: the object is looked up again when needed, so one
// destroyed in between reads as null and not as a dangling pointer. 0 stands for none.
int32_t s_DeferredLightMaterialID = 0;
int32_t s_DeferredReflectionsMaterialID = 0;
int32_t s_LegacyLightMaterialID = 0;
int32_t s_CombineMaterialID = 0;
// Indexed in step with kLightMeshNames. GetLightMesh serves slots 0 to 2, while RenderReflections
// reads the box in slot 3 directly.
int32_t s_LightMeshIDs[4] = {0, 0, 0, 0}; // icosahedron, icosphere, pyramid, the probe box
const char* const kLightMeshNames[4] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"};

void SetLoopVector(int index, const Vector4f& value)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

Tintwork::FastPropertyName LoopName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Gives write access to the property sheet that the shared pass context exposes as const. The
// result can be null, so the setters below test it and then do nothing.
ShaderPropertySheet* LoopGlobals()
{
    return const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals);
}

void SetLoopGlobalVector(const char* name, const Vector4f& value)
{
    if (ShaderPropertySheet* globals = LoopGlobals())
        globals->SetVector(LoopName(name), value);
}

void SetLoopGlobalFloat(const char* name, float value)
{
    if (ShaderPropertySheet* globals = LoopGlobals())
        globals->SetFloat(LoopName(name), value);
}

// A null texture still writes the name, with an empty reference, so that it no longer points to
// the earlier texture. The loop uses this to drop temporary textures from the globals.
void BindLoopTexture(const char* name, Texture* texture)
{
    ShaderPropertySheet* globals = LoopGlobals();
    if (globals == nullptr)
        return;
    FastTexturePropertyName names(LoopName(name));
    const TextureRef ref = texture != nullptr ? MakeTextureRef(texture) : TextureRef();
    globals->SetTextureFromTextureRef(names, &ref);
}

// The answer steers the whole loop: an HDR camera target serves as the emission and light target
// itself, while any other gets a separate one and a final blit. A null target counts as not HDR.
bool IsHDRTarget(const RenderTexture* target)
{
    if (target == nullptr)
        return false;
    const int format = int(target->GetColorFormat());
    return format == 2 || format == 9 || format == 11 || (format >= 12 && format <= 16) || format == 22;
}

// Converts one gamma channel to linear with the sRGB curve up to 1 and a plain 2.2 power above it.
// 0.5 gives about 0.214 and an over-bright 2.0 about 4.59; values up to 0.04045, negative ones
// included, take the linear segment.
float AmbientToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Computes the shadow fade for a strength of 1 and loads the ambient colour and probe for the
// G-buffer pass. The returned vector is the unmodified fade; DoDeferredRenderLoop writes it back
// before lighting, because the copy stored here has its last two components forced to 1. Without
// render settings the ambient values are left as they were.
Vector4f SetupLoopAmbientAndFade(const CullResults& results, const Camera& camera)
{
    Vector4f centerAndType;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    CalculateLightShadowCenterAndType(results.shadowCullData, centerAndType, shadowDistance, fadeDistance);
    SetLoopVector(kLoopVecShadowFadeCenterAndType, centerAndType);
    Vector4f fade;
    CalculateLightShadowFade(camera, 1.0f, shadowDistance, fadeDistance, fade);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
    {
        ColorRGBAf c = settings->GetFlatAmbientColor();
        if (GetActiveColorSpace() == 1)
            c = ColorRGBAf(AmbientToLinear(c.r), AmbientToLinear(c.g), AmbientToLinear(c.b), c.a);
        SetLoopVector(kLoopVecAmbient, Vector4f(c.r, c.g, c.b, c.a));
        settings->SetupAmbient();
        // The G-buffer and final passes take their ambient from the SH, as forward objects
        // without probes do; whatever an earlier draw left there would light them instead.
        SetSHConstants(GetGfxDevice().GetBuiltinParamValues(), settings->GetFinalAmbientProbe());
    }
    SetLoopVector(kLoopVecLightmapFade, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    return fade;
}

// Takes a temporary render texture, at the camera target's size when width or height is not
// positive, or 1 by 1 without a target. The caller must give it back with ReleaseTempBuffer, and
// must expect null. The texture is created at once, since callers go on to ask for its surface
// handles.
RenderTexture* GetLoopTexture(const RenderTexture* cameraTarget, int width, int height, DepthBufferFormat depth,
                              int format, int readWrite, const char* name)
{
    if (width <= 0 || height <= 0)
    {
        width = cameraTarget != nullptr ? cameraTarget->GetGPUWidth() : 1;
        height = cameraTarget != nullptr ? cameraTarget->GetGPUHeight() : 1;
    }
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(std::max(width, 1), std::max(height, 1), depth,
                                                                    RenderTextureFormat(format), 0, 1, readWrite);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    texture->Create();
    return texture;
}

// Copies the camera target's depth into a temporary texture and binds it under both depth names.
// On null, `resolved` is false and nothing was bound; otherwise the caller must release the
// texture, which DoDeferredRenderLoop does after the passes that use it.
RenderTexture* ResolveAndBindDepth(RenderTexture* cameraTarget, bool& resolved)
{
    resolved = false;
    GfxDevice& device = GetGfxDevice();
    if (cameraTarget == nullptr || !GetGraphicsCaps().m_SupportsRenderTextureFormat[kRTFormatDepth])
        return nullptr;
    // Sampling the depth buffer that the lights test against would be a feedback loop: the
    // lights read a copy.
    RenderTexture* depth =
        GetLoopTexture(cameraTarget, 0, 0, DepthBufferFormat(2), kRTFormatDepth, 1, "Deferred Depth");
    if (depth == nullptr)
        return nullptr;
    device.ResolveDepthIntoTexture(cameraTarget->GetDepthSurfaceHandle(), depth->GetDepthSurfaceHandle());
    resolved = true;
    BindLoopTexture("_CameraDepthTexture", depth);
    BindLoopTexture("_LastCameraDepthTexture", depth);
    return depth;
}

// Null is an expected answer: without a light material the loop turns its objects over to forward
// rendering, and without a reflections material only the reflections are left out. `materialID`
// carries the cached material from one render to the next.
Material* GetBuiltinLoopMaterial(int shaderType, int minPasses, int32_t& materialID)
{
    Shader* shader = GetBuiltinShader(shaderType);
    Material* material = CreateBuiltinMaterialIfNeeded(shaderType, materialID, minPasses);
    // A material kept from an earlier shader is not used for one that is missing or too short.
    return shader != nullptr && material != nullptr && material->GetShader() == shader ? material : nullptr;
}

// Blits with the combine material into a new temporary texture, which then belongs to the camera.
// The blit is given no source texture and so depends on the globally bound ones; it has to run
// before the G-buffer and the depth copy are released.
RenderTexture* CombineDepthNormalsTexture(Camera& camera, RenderTexture* cameraTarget)
{
    Shader* shader = FindShaderByName("Hidden/Internal-CombineDepthNormals");
    if (shader == nullptr)
        return nullptr;
    Material* material = static_cast<Material*>(Object::IDToPointer(s_CombineMaterialID));
    // A material made for another shader is destroyed before the new one takes over its ID slot;
    // otherwise nothing would hold the old ID any more and the object would leak.
    if (material == nullptr || material->GetShader() != shader)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        s_CombineMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    }
    if (material == nullptr)
        return nullptr;
    RenderTexture* normals = GetLoopTexture(cameraTarget, 0, 0, kDepthFormatNone, 0, 0, "Camera DepthNormals");
    if (normals == nullptr)
        return nullptr;
    RenderTexture::SetActive(normals, 0, -1, 0, 0);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, nullptr, normals, 0, material, 0, 0, -1, Vector2f(1.0f, 1.0f),
                       Vector2f(0.0f, 0.0f));
    // Release comes before set: in the other order the texture just drawn would be the one given
    // back.
    camera.ReleaseDepthNormalsTexture();
    camera.SetDepthNormalsTexture(normals); // given back with the camera's render
    BindLoopTexture("_CameraDepthNormalsTexture", normals);
    BindLoopTexture("_LastCameraDepthNormalsTexture", normals);
    return normals;
}

// Asks for at least two passes and gives null otherwise. The material is kept under its own ID
// until CleanupDeferredRenderLoops destroys it.
Material* GetLegacyLightMaterial()
{
    return GetBuiltinLoopMaterial(kBuiltinShaderLegacyDeferred, 2, s_LegacyLightMaterialID);
}

// The ID goes back to 0 even if the object was already gone, so the next use starts from a new
// material.
void DestroyLoopMaterial(int32_t& id)
{
    if (Object* material = Object::IDToPointer(id))
        DestroySingleObject(material);
    id = 0;
}

// Changes one keyword in the given context only. A negative index means there is no such keyword
// and is passed over, since the cast to size_t would turn it into a huge position.
void SetLoopKeyword(Tintwork::ShaderPassContext& context, const char* name, bool on)
{
    const int keyword = keywords::Create(name);
    if (keyword >= 0)
        context.keywords.set(size_t(keyword), on);
}

// "orrery_WorldToLight" of the light shaders: a spot light's cookie coordinates run from 0 to 1
// over the cone (0.5 at its axis), w the distance along it; other lights as the forward passes.
bool DeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    // For light types other than spot the result can be false, and RenderOneLight then leaves the
    // device's matrix as it was.
    if (light.m_Type != kLightSpot)
        return CalculateLightMatrix(light, &out);
    // With a 90 degree cone the cotangent of the half angle is 1. A point at (2, 0, 4) in light
    // space gives x = 0.5 * 2 + 0.5 * 4 = 3 and w = 4, so the cookie coordinate is 0.75; at the
    // cone's edge, x = 4, it is exactly 1. The lower limit on the range keeps a range of 0 from
    // dividing by zero.
    const float c = light.m_CotanHalfSpotAngle;
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.Get(0, 0) = 0.5f * c;
    projection.Get(0, 2) = 0.5f;
    projection.Get(1, 1) = 0.5f * c;
    projection.Get(1, 2) = 0.5f;
    projection.Get(2, 2) = 1.0f / std::max(light.m_Range, 1e-6f);
    projection.Get(3, 2) = 1.0f;
    projection.Get(3, 3) = 0.0f;
    MultiplyMatrices4x4(projection, light.m_WorldToLocal, out);
    return true;
}

// The culling and depth test of a draw that writes no depth.
void SetCullAndDepthTest(GfxDevice& device, CullMode cull, uint8_t depthFunc)
{
    // Callers do this after SetPassSlow, so that these are the last raster and depth states set
    // before the draw and the material's own do not apply.
    GfxRasterState raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
}

// The quad spans the unit square, so the caller must have loaded LoadFullScreenOrthoMatrix for it
// to cover the target. If no vertex chunk can be had, nothing is drawn and the caller is not told.
void DrawFullScreenQuad(GfxDevice& device, uint32_t channels)
{
    DynamicVBOChunkHandle chunk;
    if (GraphicsHelper::CreateQuadChunk(device, false, Rectf(0.0f, 0.0f, 1.0f, 1.0f), chunk))
        GraphicsHelper::RenderQuadChunk(device, ShaderChannelMask(channels), chunk);
}

// Pass 0 of the stencil-write material marks the volume's covered pixels in bit 4.
bool MarkLightVolume(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t excluded,
                     uint32_t base = kStencilNonBackground | kStencilNoBakedLighting)
{
    // Without the stencil-write shader the material falls back to one that would draw colour.
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    Shader* shader = stencilWrite != nullptr ? stencilWrite->GetShader() : nullptr;
    // False does not stop the light or probe: the caller then draws with the stencil state for an
    // unmarked volume.
    if (shader == nullptr || std::strcmp(shader->GetName(), "Hidden/Internal-StencilWrite") != 0)
        return false;
    const uint32_t channels = stencilWrite->SetPassSlow(0, *Tintwork::g_SharedPassContext, 0);
    GfxBlendState blend;
    // Only the stencil may change here. With the colour mask at 0 and depth writes off, the bound
    // light target keeps its contents; the default blend state is put back after the draw.
    blend.renderTarget[0].writeMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    // Culling is off so that the front and the back faces both reach the stencil test.
    SetCullAndDepthTest(device, kCullOff, kFuncLEqual);
    device.SetStencilState(device.CreateStencilState(MakeStencilMarkingState(excluded)),
                           int(StencilMarkingRef(excluded, base)));
    DrawUtil::DrawMesh(ShaderChannelMask(channels), mesh, -1, matrix, kNoScaleTransform);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    return true;
}

// One light: its values, its shadow, the stencil and raster of its draw and its geometry.
void RenderOneLight(RenderLoopContext& context, const ActiveLight& active, const LightPassSetup& setup,
                    const ForwardShadows& shadows, const DeviceStencilState* disabledStencil,
                    const TextureRef& attenuation, const TextureRef& defaultSpotCookie)
{
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& pass = *Tintwork::g_SharedPassContext;
    const SharedLightData& light = *active.lightData;
    const LightType type = light.GetType();

    // Keywords, globals and material properties have to be in place before SetPassSlow further
    // down, which picks the shader variant and applies the values. A later change would not reach
    // this draw.
    SetupLightShaderKeyword(light, pass);
    SetLoopKeyword(pass, "ORRERY_HDR_ON", setup.hdr && !setup.prepass);
    Matrix4x4f worldToLight;
    if (DeferredWorldToLight(light, worldToLight))
        device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(builtin_light_params::kMatWorldToLight),
                                                      worldToLight);
    // The default spot cookie stands in when the light has none or its texture ID is 0, for other
    // light types too. One of the two is bound each time, so a light does not sample the cookie of
    // the one before it.
    const TextureRef& cookie =
        light.m_HasCookie && active.cookieTextureRef.textureID.m_ID != 0 ? active.cookieTextureRef : defaultSpotCookie;
    if (ShaderPropertySheet* globals = LoopGlobals())
    {
        FastTexturePropertyName cookieName(LoopName("_LightTexture0"));
        globals->SetTextureFromTextureRef(cookieName, &cookie);
        FastTexturePropertyName attenuationName(LoopName("_LightTextureB0"));
        globals->SetTextureFromTextureRef(attenuationName, &attenuation);
    }
    // A volume cut by a clip plane loses some of its faces, so the culled side, the depth test,
    // the marking and the use of a quad have to follow from the same crossing flags. They are
    // taken from one result for that reason.
    const LightVolumeRaster raster =
        ChooseLightVolumeRaster(type, active.crossesNearPlane, active.crossesFarPlane, int(active.lightmapMode));
    const Vector3f position = light.GetPosition();
    const Vector3f direction = light.GetForward();
    const float range = light.GetRange();
    SetLoopGlobalFloat("_LightAsQuad", raster.quad ? 1.0f : 0.0f);
    // The w component is the inverse square of the range: a range of 10 gives 0.01. The limit
    // turns a range of 0 into a large but finite number.
    SetLoopGlobalVector("_LightPos",
                        Vector4f(position.x, position.y, position.z, 1.0f / std::max(range * range, 1e-6f)));
    SetLoopGlobalVector("_LightDir", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    // As the forward loop's: in gamma colour space the linear final colour goes back to gamma.
    const ColorRGBAf& color = light.m_VertexLight.color;
    SetLoopGlobalVector("_LightColor", Vector4f(color.r, color.g, color.b, color.a));

    // The map rendered (or cached) for the light before lighting began.
    bool shadowed = false;
    // The map is looked up by the light's address, the same one RenderLights stored, so the list
    // of active lights must not be copied or changed between the two.
    if (const ForwardShadowMap* map = shadows.FindMap(&active))
        shadowed = ApplyShadowLightProperties(camera, shadows, active, *map, type == kLightDirectional, pass);
    if (!shadowed)
        SetNoShadowsKeywords(pass);
    else if (setup.prepass)
    {
        setup.material->SetTexture(LoopName("_ShadowMapTexture"), shadows.FindMap(&active)->textureObject);
    }
    device.SetStencilState(disabledStencil, 0);

    // Target, depth and camera state are bound anew for each light and after the shadow set-up, so
    // nothing bound by that step carries over into the draw. The depth surface also holds the
    // stencil bits tested below.
    RenderSurfaceHandle color0 = setup.lightTarget->GetColorSurfaceHandle();
    RenderTexture* lightTargets[1] = {setup.lightTarget};
    RenderTexture::SetActive(1, &color0, setup.depth, lightTargets, 0, -1, 0, 0);
    camera.SetupRender(0);
    device.SetWorldMatrix(Matrix4x4f::identity);

    // Stencil bits of the layers this light leaves out. Marking and drawing both take this value
    // and must agree on it.
    const uint32_t excluded = LightMask(light.m_CullingMask, *setup.layers);
    DeviceViewProjMatricesState savedMatrices(device);
    LightMesh meshKind = ChooseLightMesh(type, active.screenRects[0].width * active.screenRects[0].height, raster.quad);
    Mesh* mesh = GetLightMesh(meshKind);
    // After this test a kind other than the quad guarantees a mesh, which the dereferences below
    // rely on.
    if (meshKind != kLightMeshQuad && mesh == nullptr)
        meshKind = kLightMeshQuad; // no built-in mesh: the light covers its screen rectangle
    const Matrix4x4f meshMatrix =
        LightMeshMatrix(meshKind, position, light.m_LocalToWorld, range, light.m_CotanHalfSpotAngle);
    // The conditions run left to right, so the marking draw takes place only when the raster
    // choice asks for it and a mesh exists. The result must be passed on to the stencil state and
    // reference of the light's draw, as the two draws form a pair.
    const bool marked =
        raster.marked && meshKind != kLightMeshQuad && MarkLightVolume(device, *mesh, meshMatrix, excluded);
    if (marked)
        t_DeferredStats.markedVolumes++;

    float src = 1.0f, dst = 1.0f;
    GetLightBlendFactors(setup.hdr, src, dst);
    if (!setup.prepass)
    {
        setup.material->SetFloat(LoopName("_SrcBlend"), src);
        setup.material->SetFloat(LoopName("_DstBlend"), dst);
    }
    Vector4f lightmapFade, shadowData;
    Vector4f fade;
    // Worked out again for each light because its shadow strength enters the fade; this replaces
    // the vector that the loop stored for a strength of 1.
    CalculateLightShadowFade(camera, light.m_Shadows.m_Strength, shadows.shadowDistance, shadows.fadeDistance, fade);
    CalculateLightFadeValues(fade, light.m_Shadows.m_Strength, int(active.lightmapMode), lightmapFade, shadowData);
    SetLoopVector(kLoopVecLightmapFade, lightmapFade);
    // For a shadowed directional light the vector is not overwritten, so what the table holds
    // after its shadow set-up stays in force.
    if (!shadowed || type != kLightDirectional)
        SetLoopVector(kLoopVecLightShadowData, shadowData);

    // The quad needs a projection of its own. savedMatrices puts the earlier matrices back when
    // the function ends, on the early return as well.
    if (meshKind == kLightMeshQuad)
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
    const uint32_t channels = setup.material->SetPassSlow(setup.pass, pass, 0);
    // This value means that the pass could not be set, so the light is neither drawn nor counted.
    if (channels == 0xFFFFFFFFu)
        return;
    const uint32_t base = LightStencilBase(int(active.lightmapMode));
    // Set after SetPassSlow so that the loop's own test is the one in force. State and reference
    // must come from the same `base` and `marked`, or the comparison would look for bits that were
    // not written.
    device.SetStencilState(device.CreateStencilState(MakeLightDrawStencilState(excluded, base, marked)),
                           int(LightDrawStencilRef(base, marked)));
    // The depth of a screen quad says nothing about the light's reach, so its depth test passes
    // everywhere and the stencil does the selecting.
    SetCullAndDepthTest(device, meshKind == kLightMeshQuad ? kCullOff : raster.cull,
                        meshKind == kLightMeshQuad ? uint8_t(kFuncAlways) : raster.depthFunc);
    if (meshKind == kLightMeshQuad)
        DrawFullScreenQuad(device, channels);
    else
        DrawUtil::DrawMesh(ShaderChannelMask(channels), *mesh, -1, meshMatrix, kNoScaleTransform);
    device.SetStencilState(disabledStencil, 0);
    // The statistics change only after a draw, so lightOrder lists the lights in the order in
    // which they reached the target.
    t_DeferredStats.lightsDrawn++;
    t_DeferredStats.lastLightInstanceID = light.m_InstanceID;
    t_DeferredStats.lightOrder.push_back(light.m_InstanceID);
}

// A name that is not a built-in vector is passed over without a message.
void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

// A null texture clears the slot's texture ID but still marks the slot as a cube, so that its
// dimension does not change with the content.
void SetBuiltinCube(const char* name, const Texture* texture)
{
    int index = -1;
    if (!IsTexEnvBuiltinParam(name, &index))
        return;
    Tintwork::TexEnv& env = GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(index);
    env.m_TextureID = texture != nullptr ? texture->GetTextureID() : TextureID();
    env.m_TexDim = kTexDimCUBE;
}

// The default reflection over every drawn pixel, then each probe's box (or a screen quad when
// the box reaches both clip planes), blended into a target of its own.
RenderTexture* RenderReflections(RenderLoopContext& context, RenderTexture* cameraTarget, bool hdr, Material& material)
{
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& pass = *Tintwork::g_SharedPassContext;
    // Null makes the caller leave reflections out. Otherwise the caller must release the texture
    // once it has been added to the emission target.
    RenderTexture* reflections = GetLoopTexture(cameraTarget, 0, 0, kDepthFormatNone, GetRenderTextureColorFormat(hdr),
                                                1, "Deferred Reflections");
    if (reflections == nullptr)
        return nullptr;
    RenderSurfaceHandle color = reflections->GetColorSurfaceHandle();
    RenderTexture* targets[1] = {reflections};
    // The camera target's depth surface is bound alongside and not cleared, because the probe
    // volumes are tested against the depth and stencil that the G-buffer left there.
    RenderTexture::SetActive(1, &color, cameraTarget->GetDepthSurfaceHandle(), targets, 0, -1, 0, 0);
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetBackfaceMode(false);
    camera.SetupRender(0);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const float nearPlane = camera.GetNear(), farPlane = camera.GetFar();
    Vector3f forward = camera.GetCameraToWorldMatrix().GetAxisZ();
    // The camera looks down its negative Z axis, hence the sign. A degenerate axis gives a zero
    // vector instead of a division by almost nothing.
    forward = Magnitude(forward) > 1e-5f ? -Normalize(forward) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f cameraPosition = camera.GetPosition();
    const DeviceStencilState* disabledStencil = device.CreateStencilState(GfxStencilState());
    const DeviceStencilState* unmarkedStencil = device.CreateStencilState(MakeReflectionProbeStencilState(false));
    const DeviceStencilState* markedStencil = device.CreateStencilState(MakeReflectionProbeStencilState(true));
    device.SetStencilState(disabledStencil, 0);

    const ReflectionProbes* manager = GetReflectionProbes();
    // Starts as true so that the default pass is skipped when there is no manager; the cleared
    // target already holds black.
    bool black = true;
    Texture* defaultTexture = manager != nullptr ? manager->GetDefaultTexture(&black) : nullptr;
    const float infinity = std::numeric_limits<float>::infinity();
    SetBuiltinCube("orrery_SpecCube0", defaultTexture);
    SetBuiltinVector("orrery_SpecCube0_HDR", manager != nullptr
                                                 ? manager->CalculateHDRDecodeValuesForDefaultTexture(defaultTexture)
                                                 : Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // With an infinite box no surface lies outside the default reflection. The 0 in the position's
    // w is the same value that a probe without box projection gets below.
    SetBuiltinVector("orrery_SpecCube0_BoxMin", Vector4f(-infinity, -infinity, -infinity, 1.0f));
    SetBuiltinVector("orrery_SpecCube0_BoxMax", Vector4f(infinity, infinity, infinity, 1.0f));
    SetBuiltinVector("orrery_SpecCube0_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetBuiltinVector("orrery_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SetLoopGlobalFloat("_LightAsQuad", 1.0f);
    // One and zero overwrite the target, which gives the base that the probes then blend over.
    material.SetFloat(LoopName("_SrcBlend"), 1.0f);
    material.SetFloat(LoopName("_DstBlend"), 0.0f);
    if (defaultTexture != nullptr && !black)
    {
        DeviceViewProjMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        const uint32_t channels = material.SetPassSlow(0, pass, 0);
        if (channels != 0xFFFFFFFFu)
        {
            SetCullAndDepthTest(device, kCullOff, kFuncAlways);
            // Only pixels drawn by the G-buffer carry this bit, so the background keeps the clear
            // value.
            device.SetStencilState(unmarkedStencil, int(kStencilNonBackground));
            DrawFullScreenQuad(device, channels);
            t_DeferredStats.defaultReflection = true;
        }
    }

    // The sort below works on this copy, so the manager's own list keeps its order.
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    if (manager != nullptr)
        probes = manager->GetProbes();
    // Later probes blend over earlier ones, so the order decides which probe wins where boxes
    // overlap.
    std::sort(probes.begin(), probes.end(), ReflectionProbeDrawsFirst);
    material.SetFloat(LoopName("_SrcBlend"), 5.0f);  // source alpha
    material.SetFloat(LoopName("_DstBlend"), 10.0f); // one minus source alpha
    Mesh* box = static_cast<Mesh*>(Object::IDToPointer(s_LightMeshIDs[3]));
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        // One scope for each probe: the quad branch replaces the projection, and the next probe's
        // volume needs the camera's again, after a `continue` too.
        DeviceViewProjMatricesState saved(device);
        const AABB bounds = probe->GetGlobalAABB();
        const float blend = probe->m_BlendDistance;
        const Vector3f centre = bounds.GetCenter(), extents = bounds.GetExtent();
        // The drawn volume includes the blend margin, while the box given to the shader does not.
        // With extents of 4 and a blend distance of 1 the mesh is scaled to 10 and spans 5 to each
        // side, but BoxMin and BoxMax stay 4 from the centre.
        const Vector3f reach = extents + Vector3f(blend, blend, blend);
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.SetTranslate(centre);
        matrix.Scale(reach * 2.0f); // the box mesh spans -0.5 to 0.5
        SetBuiltinCube("orrery_SpecCube0", probe->GetTexture());
        SetBuiltinVector("orrery_SpecCube0_HDR", probe->CalculateHDRDecodeValues());
        SetBuiltinVector("orrery_SpecCube0_BoxMin", Vector4f(centre - extents, 1.0f));
        SetBuiltinVector("orrery_SpecCube0_BoxMax", Vector4f(centre + extents, 1.0f));
        const GameObject* go = probe->GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        // The probe's transform gives the position, which need not be the centre of its box; the
        // centre serves only when there is no transform.
        const Vector3f position = transform != nullptr ? transform->GetPosition() : centre;
        SetBuiltinVector("orrery_SpecCube0_ProbePosition", Vector4f(position, probe->m_BoxProjection ? 1.0f : 0.0f));
        // The lower limit keeps the value given to the shader above zero for probes without a
        // blend distance.
        SetBuiltinVector("orrery_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, std::max(blend, 0.001f)));
        // A sphere around the widened box is compared with both planes, so a box near a plane may
        // count as reaching it when it does not. A reach of (5, 5, 5) gives a radius of 8.66: at
        // distance 6 with a near plane of 0.3 the near end lies at -2.66 and reaches near, while
        // the far end at 14.66 stays short of a far plane of 1000.
        const float radius = Magnitude(reach);
        const float distance = Dot(centre - cameraPosition, forward);
        const bool reachesFar = farPlane * 0.999f <= distance + radius;
        const bool reachesNear = nearPlane * 1.001f >= distance - radius;
        // Reaching both planes, or having no mesh, calls for the quad; reaching neither allows
        // marking. A draw that is not a quad can therefore rely on `box` below.
        const bool quad = (reachesFar && reachesNear) || box == nullptr;
        const bool marked = !reachesFar && !reachesNear && box != nullptr &&
                            MarkLightVolume(device, *box, matrix, 0, kStencilNonBackground);
        SetLoopGlobalFloat("_LightAsQuad", quad ? 1.0f : 0.0f);
        if (quad)
            LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        const uint32_t channels = material.SetPassSlow(0, pass, 0);
        if (channels == 0xFFFFFFFFu)
            continue;
        if (quad)
        {
            SetCullAndDepthTest(device, kCullOff, kFuncAlways);
            device.SetStencilState(unmarkedStencil, int(kStencilNonBackground));
            DrawFullScreenQuad(device, channels);
        }
        else
        {
            if (reachesNear)
                SetCullAndDepthTest(device, kCullFront, kFuncGreater);
            // State and reference switch together: the mark bit is asked for only where
            // MarkLightVolume has just drawn this box.
            device.SetStencilState(
                marked ? markedStencil : unmarkedStencil,
                int(marked ? kStencilNonBackground | kStencilLightVolumeMark : kStencilNonBackground));
            DrawUtil::DrawMesh(ShaderChannelMask(channels), *box, -1, matrix, kNoScaleTransform);
        }
        t_DeferredStats.reflectionOrder.push_back(probe->GetInstanceID());
    }
    device.SetStencilState(disabledStencil, 0);
    return reflections;
}

// Pass 1 of the reflections material brings the reflections into the emission (light) target.
void AddReflectionsToEmission(RenderTexture* reflections, RenderTexture* emission, RenderSurfaceHandle depth, bool hdr,
                              Material& material)
{
    const Tintwork::IntShader* tree = material.GetShader()->GetTintworkShader();
    // With a single pass there is nothing to add the reflections with, and the emission target
    // stays as it is.
    if (tree == nullptr || tree->GetSubShader(0).GetPassCount() < 2)
        return;
    GfxDevice& device = GetGfxDevice();
    // In HDR the reflections are summed onto the target. Otherwise the factors multiply the source
    // by what is already there, so a source of 0.5 over 0.25 leaves 0.125.
    material.SetFloat(LoopName("_SrcBlend"), hdr ? 1.0f : 2.0f); // one, or destination colour
    material.SetFloat(LoopName("_DstBlend"), hdr ? 1.0f : 0.0f);
    BindLoopTexture("_CameraReflectionsTexture", reflections);
    SetLoopGlobalFloat("_LightAsQuad", 1.0f);
    RenderSurfaceHandle color = emission->GetColorSurfaceHandle();
    RenderTexture* targets[1] = {emission};
    RenderTexture::SetActive(1, &color, depth, targets, 0, -1, 0, 0);
    DeviceViewProjMatricesState saved(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
    const uint32_t channels = material.SetPassSlow(1, *Tintwork::g_SharedPassContext, 0);
    if (channels == 0xFFFFFFFFu)
        return;
    SetCullAndDepthTest(device, kCullOff, kFuncAlways);
    DrawFullScreenQuad(device, channels);
    // The caller releases this texture right after the call, so the global name must not go on
    // pointing to it.
    BindLoopTexture("_CameraReflectionsTexture", nullptr);
    t_DeferredStats.reflectionsAdded = true;
}

// Renders the shadow maps and then draws the lights into setup.lightTarget, the main light last.
// The shadow work is done first as one block, because maps are targets of their own and would
// interrupt the light draws. `receiverBounds` may be invalid, which means that no maps are made.
// Wireframe and matrices are put back at the end, and the light keywords are switched off.
void RenderLights(RenderLoopContext& context, CullResults& results, const MinMaxAABB& receiverBounds,
                  const LightPassSetup& setup)
{
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    InitLightMeshes();
    const ActiveLights& lights = results.activeLights;
    // The main light, when there is one, is the first entry of the list; DoDeferredRenderLoop
    // relies on the same rule.
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;

    // Every shadowed light's map, before any light is drawn; only the quality level decides.
    ForwardShadows shadows;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool qualityShadows = quality != nullptr && quality->GetCurrent().shadows != 0;
    const ActiveLight* mainShadow = nullptr;
    // The bounds stay invalid when the split found no receiver within the shadow distance, and
    // then there is nothing a map could darken.
    if (qualityShadows && receiverBounds.IsValid())
        for (const ActiveLight& light : lights.lights)
        {
            if (light.shadowedLightIndex < 0 || light.lightData->m_Shadows.m_Type == kShadowNone)
                continue;
            // The main light's map has a slot of its own and must not enter the additional maps as
            // well, or it would be prepared twice.
            if (&light == mainLight)
            {
                mainShadow = &light;
                shadows.mainMap.receiverBounds = receiverBounds;
                continue;
            }
            ForwardShadowMap map;
            map.light = &light;
            map.receiverBounds = receiverBounds;
            shadows.additionalMaps.push_back(map);
        }
    // A cache keeps the maps for the forward pass only when forward objects receive them.
    ShadowMapCache* cache = setup.forwardReceiversPresent ? context.shadowMapCache : nullptr;
    // From here on only the returned pointer counts. When it is null and no additional maps are
    // left, the shadow rendering is skipped.
    mainShadow = shadows.Prepare(mainShadow, results, cache);
    if (mainShadow != nullptr || !shadows.additionalMaps.empty())
        shadows.Render(camera, mainShadow, 0, results.shadowCullData, *Tintwork::g_SharedPassContext, cache);

    // Light volumes have to be filled even when the scene is drawn in wireframe, or only the
    // pixels under their edges would be lit. The setting is put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    GfxStencilState off;
    const DeviceStencilState* disabledStencil = device.CreateStencilState(off);
    DeviceMVPMatricesState saved(device);
    const TextureRef attenuation = MakeTextureRef(builtintex::GetAttenuationTexture());
    TextureRef defaultSpotCookie;
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        defaultSpotCookie = MakeTextureRef(settings->GetDefaultSpotCookie());
    // Comparing addresses leaves the main light out here; it follows after the loop and so comes
    // last in lightOrder.
    for (const ActiveLight& light : lights.lights)
        if (&light != mainLight)
            RenderOneLight(context, light, setup, shadows, disabledStencil, attenuation, defaultSpotCookie);
    if (mainLight != nullptr)
        RenderOneLight(context, *mainLight, setup, shadows, disabledStencil, attenuation, defaultSpotCookie);
    // The passes that follow use the same shared context and would otherwise inherit the keywords
    // of the last light.
    SetNoShadowsKeywords(*Tintwork::g_SharedPassContext);
    SetLoopKeyword(*Tintwork::g_SharedPassContext, "ORRERY_HDR_ON", false);
    device.SetStencilState(disabledStencil, 0);
    device.SetWireframe(wireframe);
    // Comes after the last draw, because RenderOneLight looks its maps up in `shadows`.
    shadows.Cleanup();
}

// The G-buffer pass's shared state: the loop's objects in drawing order and what the split decided.
struct GBufferPass
{
    // The struct lives on the stack of DoDeferredRenderLoop and borrows its pointers. Both jobs
    // reach it by address, so it must not move or go out of scope while they run.
    const RenderNodeQueue* queue = nullptr;
    // A copy of the loop's objects, sorted by the job. split.forwardFlags goes by position in this
    // array, so its order must not change after the split.
    dynamic_array<RenderObjectData> sorted{kMemTempJobAlloc};
    const Camera* camera = nullptr;
    DeferredSplit split;
    DeferredSplitSettings splitSettings;
    const RenderNode* nodes = nullptr;
    LightProbeContext probeContext;
    bool realtimeLightmaps = false;
    bool sortByDistance = false;
    bool dynamicBatching = false;
    // Set after the sort job has been scheduled, which does no harm because only GBufferJob reads
    // it. It must be set before the G-buffer command is issued.
    const DeviceStencilState* stencil = nullptr;
    // Counts passes handed to the batcher, so an object with two deferred passes counts twice.
    int drawn = 0;
};

// Gives the G-buffer command a pass context of its own, so the keywords it switches do not reach
// the shared one. The device takes it as an opaque scratch pointer, and GBufferJob casts it back.
struct GBufferScratch
{
    Tintwork::ShaderPassContext passContext;
    GBufferPass* pass;
};

// Sorts first and splits second, since the split records its flags by position in the sorted
// array. It runs beside the thread that sets up the targets, so neither `sorted` nor `split` may
// be touched there until the fence is complete.
void SortAndSplitJob(void* userData)
{
    GBufferPass& pass = *static_cast<GBufferPass*>(userData);
    const RenderNodeQueue& queue = *pass.queue;
    std::sort(pass.sorted.begin(), pass.sorted.end(),
              [&](const RenderObjectData& a, const RenderObjectData& b)
              {
                  return DeferredObjectComesFirst(a, queue.GetNode(a.nodeIndex), b, queue.GetNode(b.nodeIndex),
                                                  pass.sortByDistance, false);
              });
    // The probe type is passed as a callback because the split needs it only for objects without a
    // lightmap under a mixed main light.
    SplitDeferredObjects(
        pass.sorted.data(), pass.sorted.size(), pass.nodes,
        [&](const RenderNode& node)
        { return GetLightProbesCoefficientType(pass.probeContext, node, pass.realtimeLightmaps); },
        pass.splitSettings, pass.split);
}

// The DEFERRED passes of every object that stays deferred, each pixel's stencil marked with the
// object's light-layer bit and whether it has baked lighting.
void GBufferJob(GfxDeviceAsyncCommand::ArrayScratch* rawScratch, const GfxDeviceAsyncCommand::Arg*)
{
    // The opaque scratch is the GBufferScratch set up by DoDeferredRenderLoop, which also leads to
    // the shared pass data; the Arg parameter is not used.
    GBufferScratch& scratch = *reinterpret_cast<GBufferScratch*>(rawScratch);
    GBufferPass& pass = *scratch.pass;
    const RenderNodeQueue& queue = *pass.queue;
    Tintwork::ShaderPassContext& context = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    RenderLoopStats stats;
    BatchRenderer batcher(stats, queue, pass.dynamicBatching, true);
    LODFadeCache lodFade(batcher);
    // These remember the state of the open batch. A pass that differs in one of them closes that
    // batch and starts another.
    const SharedMaterialData* lastMaterial = nullptr;
    const Tintwork::Pass* lastPass = nullptr;
    uint32_t lastWord = 0, lastRef = 0;
    bool first = true;
    for (size_t i = 0; i < pass.sorted.size(); i++)
    {
        const RenderObjectData& object = pass.sorted[i];
        if ((pass.split.forwardFlags[i] & 1) != 0)
            continue;
        // Has to give the same answer as the split: an object at -1 is already in the forward list
        // but has no flag, and would otherwise index a sub-shader that does not exist.
        const int subShader = object.subShaderIndex >= 0 ? object.subShaderIndex : FindDeferredSubShader(object.shader);
        Tintwork::IntShader* tree = object.shader != nullptr ? object.shader->GetTintworkShader() : nullptr;
        if (subShader < 0 || tree == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        if (material == nullptr)
            continue;
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        const int probeType = GetLightProbesCoefficientType(pass.probeContext, node, pass.realtimeLightmaps);
        // The same test as in the split. There it can send an object to the forward loop; here it
        // decides the stencil mark of those that stayed.
        const bool baked = lightmapped || probeType >= 2;
        uint32_t batchFlags = node.batchKey[0];
        if (baked)
            batchFlags &= ~2u;
        // Packs what must match within a batch besides material and pass: bits 0 to 14 the
        // sub-shader, 15 an odd negative scale, 16 a LOD fade and 17 a negative one. Sub-shader 1
        // with an odd negative scale and a fade of -0.5 gives 0x38001, from which the LOD keyword
        // call below reads 3.
        uint32_t word = uint32_t(subShader & 0x7FFF);
        if ((node.transformType & kOddNegativeScaleTransform) != 0)
            word |= 1u << 15;
        if (node.lodFade != 0.0f)
            word |= (1u << 16) | (node.lodFade < 0.0f ? 1u << 17 : 0u);
        lodFade.ApplyValueOnly(node.lodFade);
        // The light draws test these bits later, which is how a light can pass over baked surfaces
        // or layers it leaves out without knowing the objects.
        const uint32_t ref =
            (baked ? uint32_t(kStencilNonBackground) : uint32_t(kStencilNonBackground | kStencilNoBakedLighting)) |
            pass.split.layers.GetStencilBits(node.layer);
        Tintwork::SubShader& sub = tree->GetSubShader(size_t(subShader));
        for (size_t p = 0; p < sub.GetPassCount(); p++)
        {
            Tintwork::Pass* gbufferPass = sub.GetPass(p);
            if (gbufferPass->GetPassType() != kPassDeferred)
                continue;
            bool disabled = false;
            for (ShaderTagID tag : material->disabledShaderPasses)
                disabled |= tag == shadertag::kPassLightModeTagNameIDs[kPassDeferred];
            if (disabled)
                continue;
            BatchBreakCause cause = kBatchBreakNone;
            // The first difference found names the cause. `first` opens the first batch, when the
            // remembered values mean nothing yet. A new stencil reference breaks the batch too,
            // because it is device state that holds for the whole draw.
            if (first || material != lastMaterial)
                cause = kBatchBreakMaterial;
            else if (gbufferPass != lastPass)
                cause = kBatchBreakPass;
            else if (word != lastWord)
                cause =
                    ((word ^ lastWord) & (1u << 15)) != 0 ? kBatchBreakOddNegativeScale : kBatchBreakInstancingFlags;
            else if (ref != lastRef)
                cause = ((ref ^ lastRef) & 0xFu) != 0 ? BatchBreakCause(8) : kBatchBreakMaterial;
            // Only when the tracked state matches is the batcher asked whether the node itself
            // fits.
            if (cause == kBatchBreakNone)
                cause = batcher.CanBatch(node, batchFlags);
            if (cause != kBatchBreakNone)
            {
                // The flush has to come first: the waiting instances must be drawn with the old
                // state before keywords, facing, shader pass and stencil change for the new batch.
                batcher.Flush(cause);
                first = false;
                lastMaterial = material;
                lastPass = gbufferPass;
                lastWord = word;
                lastRef = ref;
                SetupLODFadeKeyword(context, int((word >> 16) & 3));
                SetupOddNegativeScale(device, (word & (1u << 15)) != 0);
                batcher.ApplyShaderPass(context, *material, object.shader, gbufferPass, int(p), batchFlags, false);
                // Follows ApplyShaderPass so that the loop's stencil state is the last one set.
                // The device's own reference bits are merged in and not lost.
                device.SetStencilState(pass.stencil, int(ref | uint32_t(device.GetStencilRefWhenStencilWasSkipped())));
            }
            // Added after any state change, so that the node joins the batch opened for it and not
            // the one just flushed.
            batcher.Add(BatchInstanceData{object.nodeIndex, int32_t(object.subsetIndex)});
            pass.drawn++;
        }
    }
    // The last batch has no successor that would trigger its flush.
    batcher.EndLoopFlush();
    // The keyword and the facing are reset so that the settings of the last batch do not outlive
    // the loop. The static looks the keyword up only once.
    static const int s_Instancing = keywords::Create("INSTANCING_ON");
    context.keywords.reset(size_t(s_Instancing));
    SetupOddNegativeScale(device, false);
    device.SetBackfaceMode(false);
}

// Gives 0 without mixed lights of this mode, 1 when the shadowmask gets a fifth G-buffer target,
// and 2 when the GPU can bind no more than four, in which case the split sends the affected
// objects forward. Target set-up and split must act on the same value.
int ShadowmaskMode(const CullResults& results)
{
    const ActiveLights& lights = results.activeLights;
    if (!lights.hasDirLightsMixedMode2 && !lights.hasLocalLightsMixedMode2)
        return 0;
    return GetGraphicsCaps().m_MaxMRTs <= 4 ? 2 : 1;
}
} // namespace deferred_detail

using namespace deferred_detail;

// Less important probes go first, since later ones blend over them. At equal importance the larger
// one goes first and leaves a small local probe on top: extents of (10, 10, 10) give 300 and come
// before (2, 2, 2) with 12. A null probe counts as importance 1 and size 0.
bool ReflectionProbeDrawsFirst(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int importanceA = a != nullptr ? a->GetImportance() : 1;
    const int importanceB = b != nullptr ? b->GetImportance() : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(a->GetGlobalExtents()) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(b->GetGlobalExtents()) : 0.0f;
    return sizeA > sizeB;
}

// The reference stays good for the life of the thread, but the contents change with the next
// DoDeferredRenderLoop on it; copy them to keep them.
const DeferredLoopStats& GetLastDeferredLoopStats()
{
    return t_DeferredStats;
}

// Fills only slots whose mesh is gone or was never set, so meshes given to SetLightMeshes stay for
// as long as they live. A failed lookup stores 0 and is tried again at the next call.
void InitLightMeshes()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    for (int i = 0; i < 4; i++)
    {
        if (Object::IDToPointer(s_LightMeshIDs[i]) != nullptr)
            continue;
        Object* mesh = builtins != nullptr ? builtins->GetResource(TypeOf<Mesh>(), kLightMeshNames[i]) : nullptr;
        s_LightMeshIDs[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

// The arguments fill the slots in the order in which GetLightMesh and the reflections read them. A
// null argument leaves its slot as it was.
void SetLightMeshes(Mesh* icosahedron, Mesh* icosphere, Mesh* pyramid, Mesh* probeBox)
{
    Mesh* meshes[4] = {icosahedron, icosphere, pyramid, probeBox};
    for (int i = 0; i < 4; i++)
        if (meshes[i] != nullptr)
            s_LightMeshIDs[i] = meshes[i]->GetInstanceID();
}

// Null means either a kind without a mesh, such as the quad, or a mesh that is not there;
// RenderOneLight tells the two apart by the kind.
Mesh* GetLightMesh(LightMesh kind)
{
    const int index = kind == kLightMeshIcosahedron ? 0
                      : kind == kLightMeshIcosphere ? 1
                      : kind == kLightMeshPyramid   ? 2
                                                    : -1;
    return index < 0 ? nullptr : static_cast<Mesh*>(Object::IDToPointer(s_LightMeshIDs[index]));
}

// The materials are destroyed because they were made for these loops. The meshes come from the
// built-in resources or from the caller of SetLightMeshes, so only their IDs are forgotten.
void CleanupDeferredRenderLoops()
{
    DestroyLoopMaterial(s_DeferredLightMaterialID);
    DestroyLoopMaterial(s_DeferredReflectionsMaterialID);
    DestroyLoopMaterial(s_LegacyLightMaterialID);
    DestroyLoopMaterial(s_CombineMaterialID);
    for (int32_t& id : s_LightMeshIDs)
        id = 0;
}

void RenderRemainingObjectsThatCantHandleDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                                                  CullResults& results)
{
    // An empty list returns at once and spares the forward loop's set-up.
    if (objects.empty())
        return;
    DoForwardShaderRenderLoop(context, objects, results, true, false, false, 0);
}

// The order of steps matters: settings, sort job, targets, G-buffer command, fence, and only then
// the results of the split. Objects left to the forward loop are appended to `forwardLeft`, which
// is not cleared first. The lighting stages need at least four targets. Temporary textures go back
// before the end, except for the depth-normals texture, which the camera keeps.
void DoDeferredRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& forwardLeft, CullResults& results,
                          DeferredLoopOutputs& outputs)
{
    t_DeferredStats = DeferredLoopStats();
    outputs = DeferredLoopOutputs();
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    Tintwork::ShaderPassContext& shared = *Tintwork::g_SharedPassContext;
    // Put back at the end, since shadows and lights switch keywords in the shared context that
    // later loops use.
    const ShaderKeywordSet savedKeywords = shared.keywords;
    Material* lightMaterial = GetBuiltinLoopMaterial(kBuiltinShaderDeferred, 2, s_DeferredLightMaterialID);
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (lightMaterial == nullptr || target == nullptr || !target->Create())
    {
        // Nothing lights a G-buffer (or there is no target to pair it with): the forward loop
        // draws every opaque object instead of none.
        forwardLeft.insert(forwardLeft.end(), objects.begin(), objects.end());
        t_DeferredStats.forwardObjects = int(forwardLeft.size());
        return;
    }

    GBufferPass pass;
    pass.queue = context.nodeQueue;
    // The split indexes from node 0, which relies on the queue holding its nodes in one block.
    pass.nodes = context.nodeQueue->GetNodeCount() != 0 ? &context.nodeQueue->GetNode(0) : nullptr;
    pass.camera = &camera;
    // Only this copy is sorted; the caller's array keeps its order.
    pass.sorted.insert(pass.sorted.end(), objects.begin(), objects.end());
    // With hidden-surface removal passed as true, the default mode 0 gives no distance sort; only
    // mode 1 turns it on.
    pass.sortByDistance = DeferredSortByDistance(camera.GetOpaqueSortMode(), true);
    const BuildSettings* build = GetBuildSettingsPtr();
    pass.dynamicBatching = build != nullptr && build->GetEnableDynamicBatching();
    LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    pass.probeContext.Init(lightmapSettings, GetRenderSettingsPtr());
    pass.realtimeLightmaps = lightmapSettings != nullptr && lightmapSettings->GetGISettings().m_EnableRealtimeLightmaps;
    const ActiveLights& lights = results.activeLights;
    const ActiveLight* mainLight = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    pass.splitSettings.shadowDistance = results.shadowCullData.shadowDistance;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    pass.splitSettings.viewDirection = -Normalize(cameraToWorld.GetAxisZ());
    pass.splitSettings.mainLightMixed = mainLight != nullptr && mainLight->lightmapMode == 1;
    pass.splitSettings.shadowmaskMode = ShadowmaskMode(results);
    pass.splitSettings.excludedLayers = GetAllLayersExcludedByAtLeastALight(lights);
    JobFence splitFence;
    // What the job reads must be set by now, as it may start at once and run beside the code
    // below.
    ScheduleJobInternal(splitFence, SortAndSplitJob, &pass);

    const Vector4f fade = SetupLoopAmbientAndFade(results, camera);
    const bool hdr = IsHDRTarget(target);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Normals and emission use format 8 where the device supports it and fall back to 0 elsewhere.
    const int wideFormat = caps.m_SupportsRenderTextureFormat[8] ? 8 : 0;
    const int shadowmaskMode = pass.splitSettings.shadowmaskMode;

    // The G-buffer: albedo, specular, normals, emission and light (the camera target in HDR),
    // and the shadowmask target in mode 1.
    struct TargetRow
    {
        int format, readWrite;
    } const rows[5] = {{0, 0}, {0, 0}, {wideFormat, 1}, {wideFormat, 1}, {0, 1}};
    RenderTexture* gbuffer[5] = {};
    RenderSurfaceHandle colors[5];
    int count = 0;
    for (int i = 0; i < 5; i++)
    {
        if (i == 4 && shadowmaskMode != 1)
            break;
        // In HDR light gathers directly in the camera target. It is borrowed and not temporary,
        // which is why the release loop at the end leaves it out.
        if (i == 3 && hdr)
            gbuffer[i] = target;
        else
            gbuffer[i] =
                GetLoopTexture(target, 0, 0, kDepthFormatNone, rows[i].format, rows[i].readWrite, "Deferred GBuffer");
        // `count` stops at the last target that could be had, so the tests for four below tell
        // whether the G-buffer is usable, and the release loop sees only real entries.
        if (gbuffer[i] == nullptr)
            break;
        colors[i] = gbuffer[i]->GetColorSurfaceHandle();
        count = i + 1;
    }
    device.SetBackfaceMode(false);
    const bool keepContents = camera.GetClearFlags() == 4;
    if (count >= 4)
    {
        if (count == 5)
        {
            RenderTexture::SetActive(gbuffer[4], 0, -1, 0, 0);
            device.Clear(keepContents ? kGfxClearColor : kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        }
        if (hdr)
        {
            // Cleared while it is bound alone, or the camera's clear colour would go into the
            // other G-buffer targets as well.
            RenderTexture::SetActive(target, 0, -1, 0, 1);
            camera.ClearNoSkybox(true);
        }
        // In HDR the camera target keeps its clear colour: only depth and stencil are cleared.
        RenderTexture::SetActive(count, colors, target->GetDepthSurfaceHandle(), gbuffer, 0, -1, 0, 0);
        camera.SetupRender(0);
        if (!hdr)
            device.Clear(keepContents ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        else if (!keepContents)
            device.Clear(GfxClearFlags(kGfxClearDepth | kGfxClearStencil), ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    // Set after SetupRender so that the context's view matrix is the one the G-buffer draws use.
    device.SetViewMatrix(context.worldToCamera);
    // Off while the loop sets the stencil itself. It has to be cleared before CopyFrom below, so
    // that the command's own context has it off too.
    shared.stencilStateEnabled = false;

    GfxStencilState gbufferStencil;
    gbufferStencil.stencilEnable = 1;
    gbufferStencil.readMask = 0xFF;
    // Drawn pixels replace only the bits in this mask, with the reference that GBufferJob sets for
    // each batch.
    gbufferStencil.writeMask = kStencilGeometryWriteMask;
    gbufferStencil.stencilFuncFront = gbufferStencil.stencilFuncBack = kFuncAlways;
    gbufferStencil.stencilPassOpFront = gbufferStencil.stencilPassOpBack = 2; // Replace
    pass.stencil = device.CreateStencilState(gbufferStencil);
    if (count >= 4)
    {
        GBufferScratch scratch;
        scratch.passContext.CopyFrom(shared);
        scratch.pass = &pass;
        GfxDeviceAsyncCommand::ArrayScratch* scratches[1] = {
            reinterpret_cast<GfxDeviceAsyncCommand::ArrayScratch*>(&scratch)};
        // The fence goes along with the command because GBufferJob reads the sorted objects and
        // the flags of the split.
        device.ExecuteAsync(1, GBufferJob, scratches, reinterpret_cast<GfxDeviceAsyncCommand::Arg*>(&pass), splitFence);
    }
    // Needed even when no G-buffer command was issued: the job writes into `pass` on this stack,
    // and the lines below read its results.
    CompleteFenceInternal(splitFence);
    forwardLeft.insert(forwardLeft.end(), pass.split.forwardObjects.begin(), pass.split.forwardObjects.end());
    t_DeferredStats.gbufferCount = count;
    t_DeferredStats.deferredObjects = pass.drawn;
    t_DeferredStats.forwardObjects = int(forwardLeft.size());
    outputs.depthPassTarget = gbuffer[0];

    if (count >= 4)
    {
        MinMaxAABB bounds = pass.split.receiverBounds;
        // A flat floor at y = 0 would give a box without height; the margin makes it run from
        // -0.01 to 0.01. Invalid bounds are left alone, so that RenderLights still sees that there
        // are no receivers.
        if (bounds.IsValid())
        {
            bounds.Encapsulate(bounds.GetMin() - Vector3f(0.01f, 0.01f, 0.01f));
            bounds.Encapsulate(bounds.GetMax() + Vector3f(0.01f, 0.01f, 0.01f));
        }
        // Forward objects that receive the sun's shadow need their depth in the buffer the
        // screen-space mask reads.
        const bool sunShadows = mainLight != nullptr && mainLight->lightType == kLightDirectional &&
                                mainLight->lightData->m_Shadows.m_Type != kShadowNone;
        // Has to happen before ResolveAndBindDepth, whose copy would otherwise lack the depth of
        // these objects. Bit 0 of the camera's depth texture mode also calls for it, even without
        // a shadowed sun.
        if (caps.m_HasNativeDepthTexture && !forwardLeft.empty() &&
            (sunShadows || (camera.GetDepthTextureMode() & 1) != 0))
        {
            RenderSurfaceHandle color0 = gbuffer[0]->GetColorSurfaceHandle();
            RenderTexture::SetActive(1, &color0, target->GetDepthSurfaceHandle(), &gbuffer[0], 0, -1, 0, 0);
            RenderSceneDepthPass(forwardLeft, *context.nodeQueue, context.worldToCamera, false, shared);
        }
        bool resolved = false;
        RenderTexture* depth = ResolveAndBindDepth(target, resolved);
        if (resolved)
        {
            outputs.depthPassTarget = gbuffer[0];
            outputs.depthResolved = true;
        }
        static const char* const kGBufferNames[5] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                     "_CameraGBufferTexture2", "_CameraGBufferTexture3",
                                                     "_CameraGBufferTexture4"};
        for (int i = 0; i < count; i++)
            BindLoopTexture(kGBufferNames[i], gbuffer[i]);
        BindLoopTexture("_CameraNormalsTexture", gbuffer[2]);
        BindLoopTexture("_LastCameraNormalsTexture", gbuffer[2]);

        // Reflection probes go into the emission target before the lights add to it.
        Material* reflectionsMaterial =
            depth != nullptr && GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).mode != 0
                ? GetBuiltinLoopMaterial(kBuiltinShaderDeferredReflections, 2, s_DeferredReflectionsMaterialID)
                : nullptr;
        // The material is null when there is no depth copy to read, when the setting is off or
        // when the shader cannot be used. The loop then goes straight to the lights, which work
        // without reflections.
        if (reflectionsMaterial != nullptr)
            if (RenderTexture* reflections = RenderReflections(context, target, hdr, *reflectionsMaterial))
            {
                AddReflectionsToEmission(reflections, gbuffer[3], target->GetDepthSurfaceHandle(), hdr,
                                         *reflectionsMaterial);
                GetRenderBufferManager().ReleaseTempBuffer(reflections);
            }

        // The G-buffer pass ran with the last two components at 1. Lighting starts from the full
        // fade, which each light then replaces with its own.
        SetLoopVector(kLoopVecLightmapFade, fade);
        LightPassSetup setup;
        setup.material = lightMaterial;
        setup.pass = 0;
        setup.hdr = hdr;
        // The camera target itself in HDR, a temporary texture otherwise.
        setup.lightTarget = gbuffer[3];
        setup.depth = target->GetDepthSurfaceHandle();
        // Points into `pass`, whose split is complete by now and which outlives the lighting.
        setup.layers = &pass.split.layers;
        setup.forwardReceiversPresent = pass.split.forwardReceiversPresent;
        RenderLights(context, results, bounds, setup);
        shared.stencilStateEnabled = true;

        if (!hdr)
        {
            // The LDR light buffer comes into the camera target on the pixels the G-buffer drew.
            RenderTexture::SetActive(target, 0, -1, 0, 0);
            camera.SetupRender(0);
            camera.ClearNoSkybox(true);
            SetLoopGlobalFloat("_StencilNonBackground", float(kStencilNonBackground));
            BindLoopTexture("_LightBuffer", gbuffer[3]);
            // This use of pass 1 is why the light material was asked for at least two passes; pass
            // 0 draws the lights.
            ImageFilters::Blit(shared, nullptr, target, 0, lightMaterial, 1, 0, -1, Vector2f(1.0f, 1.0f),
                               Vector2f(0.0f, 0.0f));
            t_DeferredStats.finalPass = true;
        }
        if ((camera.GetDepthTextureMode() & 2) != 0)
            outputs.depthNormals = CombineDepthNormalsTexture(camera, target);
        if (depth != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(depth);
        // The depth texture of this render stays bound for later passes only while it lives.
        BindLoopTexture("_CameraDepthTexture", nullptr);
    }
    shared.stencilStateEnabled = true;
    for (int i = 0; i < count; i++)
        if (gbuffer[i] != nullptr && gbuffer[i] != target)
            GetRenderBufferManager().ReleaseTempBuffer(gbuffer[i]);
    outputs.depthPassTarget = nullptr; // given back with the G-buffer
    // The passes above left other targets and matrices bound, while whatever renders next starts
    // from the camera's own.
    camera.SetupRender(Camera::kRenderFlagSetRenderTarget);
    device.SetViewMatrix(context.worldToCamera);
    device.SetBackfaceMode(false);
    SetLoopVector(kLoopVecWorldTransformParams, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    shared.keywords = savedKeywords;
}
