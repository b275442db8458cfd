/*
 * Draws mesh renderers through their materials' META pass into a temporary target and reads the
 * texels back as albedo or emission for the lighting solver. The two public render functions
 * create an image and pass it to RenderObjects, which sets up the device and calls
 * RenderAllTheObjects twice, filled and then in wireframe, before reading back. The result is
 * either copied straight to the output or dilated and downsampled into it. Shader globals carry
 * the choice of coordinates and output to the META pass, so they are set before the draws and
 * cleared after them. The pass and instance-ID lookups at the end serve the drawing loop.
 */
#include "Runtime/GI/Enlighten/GIInputRendering.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GIImagePostProcessing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace gi_input_rendering_detail
{
// Says which target is being filled, and so selects its format, clear colour and sRGB writing. It
// is separate from the GIRenderType bits, which say what the shader should output and which
// materials qualify.
enum RenderTextureType
{
    kAlbedoTexture = 0,
    kEmissiveTexture = 1
};

Tintwork::FastPropertyName PropertyName(const char* name)
{
    Tintwork::FastPropertyName property;
    property.Init(name);
    return property;
}

// The pass context exposes its globals as read-only, hence the cast. Without a context the result
// is null, and setting or resetting the controls does nothing.
ShaderPropertySheet* Globals()
{
    return Tintwork::g_SharedPassContext != nullptr
               ? const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals)
               : nullptr;
}

struct DrawPair
{
    Material* material;
    int subMesh;
};

// The five global controls of the meta pass; reset clears the two control vectors.
void SetMetaControls(uint32_t type, RenderTextureType textureType)
{
    // The names are resolved once, on the first call, and reused for later draws.
    static const Tintwork::FastPropertyName s_Vertex = PropertyName("orrery_MetaVertexControl");
    static const Tintwork::FastPropertyName s_Fragment = PropertyName("orrery_MetaFragmentControl");
    static const Tintwork::FastPropertyName s_Boost = PropertyName("orrery_OneOverOutputBoost");
    static const Tintwork::FastPropertyName s_Max = PropertyName("orrery_MaxOutputValue");
    static const Tintwork::FastPropertyName s_Linear = PropertyName("orrery_UseLinearSpace");
    ShaderPropertySheet* globals = Globals();
    if (!globals)
        return;
    // The x component selects the static lightmap coordinates and y the realtime ones; exactly one
    // of them is 1.
    globals->SetVector(s_Vertex, (type & kGIRenderStaticLightmapUVs) ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0));
    // An albedo target asks for albedo even if the type lacks that bit. Type 1 with the albedo
    // target gives (1, 0, 0, 0); type 2 with the emissive target gives (0, 1, 0, 0).
    const bool albedo = (type & kGIRenderAlbedo) || textureType == kAlbedoTexture;
    const bool emission = (type & (kGIRenderRealtimeEmissive | kGIRenderBakedEmissive)) != 0;
    globals->SetVector(s_Fragment, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0));
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Missing settings or a boost of zero or less become 1, which keeps the division below finite.
    // A boost of 2 sends 0.5 in the four components.
    const float boost =
        settings && settings->GetGISettings().m_AlbedoBoost > 0.0f ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    const float oneOverBoost = 1.0f / boost;
    globals->SetVector(s_Boost, Vector4f(oneOverBoost, oneOverBoost, oneOverBoost, oneOverBoost));
    globals->SetVector(s_Max, Vector4f(0.97f, 0.97f, 0.97f, 0.97f));
    const float linear = GetActiveColorSpace() == 1 ? 1.0f : 0.0f;
    globals->SetVector(s_Linear, Vector4f(linear, linear, linear, linear));
}

// Globals outlive the draws, so a control left set would still be seen by later shaders that read
// it. The boost, maximum and colour space values stay until the next SetMetaControls.
void ResetMetaControls()
{
    ShaderPropertySheet* globals = Globals();
    if (!globals)
        return;
    globals->SetVector(PropertyName("orrery_MetaVertexControl"), Vector4f(0, 0, 0, 0));
    globals->SetVector(PropertyName("orrery_MetaFragmentControl"), Vector4f(0, 0, 0, 0));
}

// The requested kind and the material's flag must agree: a request for realtime emission skips a
// material flagged just for baked emission. With both bits requested, either match is enough.
bool WantsEmission(const Material& material, uint32_t type)
{
    return ((type & kGIRenderRealtimeEmissive) && gi::HasRealtimeEmissive(material.m_LightmapFlags)) ||
           ((type & kGIRenderBakedEmissive) && gi::HasBakedEmissive(material.m_LightmapFlags));
}

// Draws each material of each renderer with its META pass, substituting a default material where
// that pass is missing. An object that cannot be resolved or drawn is skipped and the rest carry
// on, so one broken object does not fail the batch.
void RenderAllTheObjects(uint32_t type, const dynamic_array<AlbedoRendererObject>& objects,
                         RenderTextureType textureType)
{
    // The default material is preferred and the default diffuse one stands in if it has no META
    // pass. If neither has one, fallback becomes null and materials without the pass are left out.
    Material* fallback = Material::GetDefaultMaterial();
    if (!fallback || GetMetaShaderPassIndex(*fallback) < 0)
        fallback = Material::GetDefaultDiffuseMaterial();
    Tintwork::Pass* fallbackPass = nullptr;
    int fallbackPassIndex = -1;
    if (fallback && !GetMetaShaderPass(*fallback, fallbackPass, fallbackPassIndex))
        fallback = nullptr;
    const int fallbackSubShader = fallback && fallback->GetShader() && fallback->GetShader()->GetTintworkShader()
                                      ? fallback->GetShader()->GetTintworkShader()->GetActiveSubShaderIndex()
                                      : -1;

    SetMetaControls(type, textureType);
    static const int s_LightmapST = BuiltinVectorIndex("orrery_LightmapST");
    static const int s_DynamicLightmapST = BuiltinVectorIndex("orrery_DynamicLightmapST");
    dynamic_array<DrawPair> pairs(kMemTempAlloc);
    for (const AlbedoRendererObject& object : objects)
    {
        // A terrain would add its splat base material here: there is no terrain manager.
        MeshRenderer* renderer = GetRendererFromInstanceId(object.instanceID);
        if (!renderer)
            continue;
        // The cached mesh is refreshed before it is fetched, so the draw uses the renderer's
        // current mesh.
        renderer->UpdateCachedMesh();
        Mesh* mesh = renderer->GetCachedMesh();
        pairs.clear();
        // Empty material slots are dropped, but the subset index is taken from the original slot.
        // Materials {A, null, B} give A with the subset of slot 0 and B with that of slot 2, not
        // slot 1.
        for (int i = 0; i < renderer->GetMaterialCount(); ++i)
            if (Material* material = renderer->GetMaterial(i))
                pairs.push_back(DrawPair{material, renderer->GetSubsetIndex(i)});
        if (!mesh || pairs.empty())
            continue;
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        // Both vectors get the same scale and offset, so the object lands in the same place
        // whichever coordinate set the vertex control selects.
        SetBuiltinVector(builtins, s_LightmapST, object.lightmapST);
        SetBuiltinVector(builtins, s_DynamicLightmapST, object.lightmapST);
        const char* objectName = renderer->GetName() && *renderer->GetName() ? renderer->GetName() : "N/A";
        for (const DrawPair& pair : pairs)
        {
            Material* material = pair.material;
            Tintwork::Pass* pass = nullptr;
            int passIndex = -1;
            int subShader = material->GetShader() && material->GetShader()->GetTintworkShader()
                                ? material->GetShader()->GetTintworkShader()->GetActiveSubShaderIndex()
                                : -1;
            if (!GetMetaShaderPass(*material, pass, passIndex))
            {
                // Material, pass index and sub-shader are replaced together, because an index is
                // meaningful just within the shader it came from.
                material = fallback;
                passIndex = fallbackPassIndex;
                subShader = fallbackSubShader;
                if (!material)
                {
                    printf_console("GI: material '%s' does not have Meta pass, and could not find default material. "
                                   "Object '%s' will not be affecting GI.\n",
                                   fallback ? fallback->GetName() : "N/A", objectName);
                    continue;
                }
            }
            // This runs after the substitution, so a fallback is judged by its own lightmap flags.
            // Albedo draws are not filtered.
            if (textureType == kEmissiveTexture && !WantsEmission(*material, type))
                continue;
            const uint32_t channels = material->SetPassSlow(passIndex, *Tintwork::g_SharedPassContext, subShader);
            // This value marks a failed pass setup; another result is the set of vertex channels
            // that the mesh has to supply below.
            if (channels == 0xFFFFFFFFu)
            {
                ErrorStringObject(Format("GI: Setting up material '%s' failed. Does your shader have compilation "
                                         "errors? Object '%s' will not be affecting GI.",
                                         material->GetName(), objectName)
                                      .c_str(),
                                  object.instanceID);
                continue;
            }
            // Applied after the pass is set, so the renderer's own values take precedence over the
            // material's for this draw.
            if (const ShaderPropertySheet* custom = renderer->GetCustomProperties())
                GetGfxDevice().SetShaderPropertiesCopied(*custom);
            DrawUtil::DrawMeshRaw(ShaderChannelMask(channels), *mesh, pair.subMesh, 0,
                                  renderer->GetCachedAdditionalMesh());
        }
    }
    ResetMetaControls();
}

// Fills the image from a temporary target of the same size. Returns false if there is no target or
// the readback fails. On the paths that draw, it leaves no render target active, so a caller that
// had one bound must bind it again.
bool RenderObjects(RenderTextureType textureType, const dynamic_array<AlbedoRendererObject>& objects, uint32_t type,
                   ImageReference& image, bool swizzle)
{
    const bool albedo = textureType == kAlbedoTexture;
    RenderTexture* target =
        GetRenderBufferManager().GetTempBuffer(image.GetWidth(), image.GetHeight(), kDepthFormatNone,
                                               RenderTextureFormat(albedo ? 0 : 2), 0, 1, albedo ? 2 : 1);
    if (!target)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    const bool sRGBWrite = device.GetSRGBWrite();
    // Albedo is written with sRGB encoding and emission without it, so emission stays linear. The
    // previous setting is restored after the readback.
    device.SetSRGBWrite(albedo);
    RenderTexture::SetActive(target);
    // Texels that no mesh covers keep the clear colour: alpha reads back as 0 for albedo and 1 for
    // emission.
    device.Clear(kGfxClearAll, albedo ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const Matrix4x4f view = device.GetViewMatrix(), world = device.GetWorldMatrix(),
                     projection = device.GetProjectionMatrix();
    Matrix4x4f ortho, identity;
    // Maps the unit square onto the whole target, so with identity view and world matrices a
    // lightmap coordinate of (0.5, 0.5) falls at its centre.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    RenderAllTheObjects(type, objects, textureType);
    // Wireframe picks up texels thinner than a triangle's coverage (a no-op on OpenGL ES: drawn filled).
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    RenderAllTheObjects(type, objects, textureType);
    device.SetWireframe(wireframe);
    // The pixels have to be read while the target is still held, before it goes back to the buffer
    // manager.
    const bool read = device.ReadbackImage(image, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);
    device.SetSRGBWrite(sRGBWrite);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (begun)
        device.EndFrame();
    // Reorders the four bytes of each texel in place from ARGB to RGBA. It is skipped after a
    // failed readback, when the image holds no rendered pixels.
    if (swizzle && read)
        Swizzle(reinterpret_cast<ColorRGBA32*>(image.GetImageData()), image.GetWidth(), image.GetHeight());
    RenderTexture::SetActive(nullptr);
    return read;
}

// Either emissive bit gives 8 bytes a texel, otherwise it is 4. The plain copies below count on 4
// for albedo and 8 for emission.
TextureFormat ImageFormat(uint32_t type)
{
    return (type & (kGIRenderRealtimeEmissive | kGIRenderBakedEmissive)) ? kTexFormatRGBAHalf : kTexFormatARGB32;
}
} // namespace gi_input_rendering_detail

using namespace gi_input_rendering_detail;

bool RenderAlbedoAndEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                             ColorRGBA32* output, int downsampleSteps, int dilatePasses, uint32_t type,
                             bool postprocess, const ChartMask* mask)
{
    // A null renderer counts as no device, since it would draw nothing to read back.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    Image image(width, height, ImageFormat(type));
    if (!image.GetImageData() || !RenderObjects(kAlbedoTexture, objects, type, image, true))
        return false;
    if (!postprocess)
        memcpy(output, image.GetImageData(), size_t(width) * size_t(height) * 4);
    else // swizzled: the bytes are R, G, B, A now
        DilateAndDownsample(ImageReference(width, height, image.GetRowBytes(), kTexFormatRGBA32, image.GetImageData()),
                            downsampleSteps, dilatePasses, output, mask);
    return true;
}

// Works like the albedo path but returns false without logging when there is no device. No swizzle
// is needed, because half-float texels are already stored as R, G, B, A.
bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                    Geo::GeoFp16Texture::Pixel* output, int downsampleSteps, int dilatePasses, uint32_t type,
                    bool postprocess, const ChartMask* mask)
{
    if (!IsGfxDevice())
        return false;
    Image image(width, height, ImageFormat(type));
    if (!image.GetImageData() || !RenderObjects(kEmissiveTexture, objects, type, image, false))
        return false;
    if (!postprocess)
        memcpy(output, image.GetImageData(), size_t(width) * size_t(height) * 8);
    else
        DilateAndDownsampleFP16(image, downsampleSteps, dilatePasses, output, mask);
    return true;
}

int GetMetaShaderPassIndex(const Tintwork::SubShader& subShader)
{
    static const ShaderTagID s_Meta = shadertag::GetShaderTagID("META");
    // Searching backwards makes the last match win: with META at 0 and 2 the result is 2. The
    // count becomes an int before the subtraction, so an empty sub-shader starts at -1 and skips
    // the loop.
    for (int i = int(subShader.GetPassCount()) - 1; i >= 0; --i)
        if (subShader.GetPass(size_t(i))->GetTags().GetTag(shadertag::kLightMode) == s_Meta)
            return i;
    return -1;
}

bool GetMetaShaderPass(const Material& material, Tintwork::Pass*& pass, int& passIndex)
{
    // Both outputs are reset first, so a material without a shader or a META pass leaves null and
    // -1 behind.
    pass = nullptr;
    passIndex = -1;
    const Shader* shader = material.GetShader();
    const Tintwork::IntShader* tree = shader ? shader->GetTintworkShader() : nullptr;
    if (!tree)
        return false;
    const Tintwork::SubShader& subShader = tree->GetActiveSubShader();
    passIndex = GetMetaShaderPassIndex(subShader);
    if (passIndex < 0)
        return false;
    pass = subShader.GetPass(size_t(passIndex));
    return true;
}

int GetMetaShaderPassIndex(const Material& material)
{
    Tintwork::Pass* pass;
    int index;
    // The return value can be ignored, because a failure has already set index to -1.
    GetMetaShaderPass(material, pass, index);
    return index;
}

// Instance ID 0 stands for no object and is answered without a lookup.
Object* GetObjectFromInstanceId(int instanceID)
{
    return instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
}

MeshRenderer* GetRendererFromInstanceId(int instanceID)
{
    Object* object = GetObjectFromInstanceId(instanceID);
    // The type check comes before the cast, so an ID that belongs to another kind of object yields
    // null rather than a wrongly typed pointer.
    return object && object->GetType() == TypeOf<MeshRenderer>() ? static_cast<MeshRenderer*>(object) : nullptr;
}

Light* GetLightFromInstanceId(int instanceID)
{
    Object* object = GetObjectFromInstanceId(instanceID);
    return object && object->Is<Light>() ? static_cast<Light*>(object) : nullptr;
}
