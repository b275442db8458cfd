/*
 * Renders a skybox material into six cube faces, hands each face's pixels to a processor along
 * with the caller's float array, and hashes the inputs so that a caller can tell when to render
 * again. ComputeSkyboxHash combines the material's hash with the sun's direction, and
 * GenerateEnvironmentDataFromSkybox lights the sky from that same direction, so hash and image
 * follow one source. The renderer borrows the shared graphics device: it saves the target,
 * viewport, matrices and backface mode, draws and reads back face by face, then restores them.
 */
#include "Runtime/GI/Enlighten/GIEnvironmentRendering.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"

#include <algorithm>
#include <cstring>

namespace gi_environment_rendering_detail
{
// The six-pass sky's passes run +z, -z, +x, -x, +y, -y.
const int kSixPassFaces[6] = {2, 3, 4, 5, 0, 1};

// SpookyHash reads h1 and h2 as seeds and overwrites them with the result, so successive calls
// fold more data into one running hash and their order matters.
void Chain(const void* data, size_t size, uint64_t& h1, uint64_t& h2)
{
    SpookyHash::Hash128(data, size, &h1, &h2);
}

void ChainName(const Tintwork::FastPropertyName& name, uint64_t& h1, uint64_t& h2)
{
    // A null name adds zero bytes instead of reaching strlen, which needs a real string.
    const char* text = name.GetName();
    Chain(text, text ? strlen(text) : 0, h1, h2);
}

bool Less(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}
} // namespace gi_environment_rendering_detail

using namespace gi_environment_rendering_detail;

// Hashes each property from a zero seed, sorts those hashes and hashes the sorted list. Inputs
// that have no storage order follow in a fixed sequence: lightmap flags, keywords, colour space
// and albedo boost.
Hash128 gi::ComputeAllPropsHash(const Material* material)
{
    if (!material)
        return Hash128();
    dynamic_array<Hash128> properties(kMemTempAlloc); // every frame while a skybox lights the scene
    const OrreryPropertySheet& saved = material->m_SavedProperties;
    for (const auto& entry : saved.m_TexEnvs)
    {
        uint64_t h1 = 0, h2 = 0;
        ChainName(entry.first, h1, h2);
        Chain(&entry.second.m_Scale, 8, h1, h2);
        Chain(&entry.second.m_Offset, 8, h1, h2);
        // A bound texture adds its wrap and filter modes; an empty slot still counts through its
        // name, scale and offset.
        if (const Texture* texture = entry.second.m_Texture)
        {
            const TextureSettings& settings = texture->GetSettings();
            const int32_t modes[4] = {settings.m_WrapU, settings.m_WrapV, settings.m_WrapW, settings.m_FilterMode};
            Chain(modes, sizeof(modes), h1, h2);
        }
        properties.push_back(Hash128(h1, h2));
    }
    for (const auto& entry : saved.m_Floats)
    {
        uint64_t h1 = 0, h2 = 0;
        ChainName(entry.first, h1, h2);
        Chain(&entry.second, 4, h1, h2);
        properties.push_back(Hash128(h1, h2));
    }
    for (const auto& entry : saved.m_Colors)
    {
        uint64_t h1 = 0, h2 = 0;
        ChainName(entry.first, h1, h2);
        Chain(&entry.second, 16, h1, h2);
        properties.push_back(Hash128(h1, h2));
    }
    // Equal property sets must reach the final hash in one sequence: stored as {B, A} or {A, B},
    // they leave here identical.
    std::sort(properties.begin(), properties.end(), Less);
    uint64_t h1 = 0, h2 = 0;
    Chain(properties.data(), properties.size() * sizeof(Hash128), h1, h2);
    Chain(&material->m_LightmapFlags, 4, h1, h2);
    const core::string& keywords = material->GetKeywordText();
    Chain(keywords.c_str(), keywords.size(), h1, h2);
    const int32_t colorSpace = GetActiveColorSpace();
    Chain(&colorSpace, 4, h1, h2);
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    // Without lightmap settings the boost counts as 1, which hashes the same as settings that hold
    // 1.
    const float boost = lightmaps ? lightmaps->GetGISettings().m_AlbedoBoost : 1.0f;
    Chain(&boost, 4, h1, h2);
    return Hash128(h1, h2);
}

Hash128 gi::ComputeShaderContentsHash(const Material*)
{
    return Hash128();
}

Vector3f GetSkyboxSunDirection()
{
    const RenderSettings* render = GetRenderSettingsPtr();
    const Light* sun = render ? render->GetSun() : nullptr;
    // A missing link anywhere from the render settings to the light's transform ends in the same
    // fallback direction.
    const Transform* transform = sun && sun->GetGameObjectPtr() ? sun->GetGameObjectPtr()->QueryTransform() : nullptr;
    return transform ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
}

// Intensity and resolution take no part, so a caller that changes either has to regenerate without
// waiting for this hash to change.
Hash128 ComputeSkyboxHash(const Material& material)
{
    return CombineHashes(gi::ComputeAllPropsHash(&material), gi::ComputeShaderContentsHash(&material),
                         QuantisedVectorHash(GetSkyboxSunDirection()));
}

bool GenerateEnvironmentDataFromSkybox(Material& material, int resolution, float intensity, float* output)
{
    if (!output || resolution <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame is opened here just when the caller has none open, and the later returns close it
    // under the same condition, which keeps begin and end paired.
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (begun)
            device.EndFrame();
        return false;
    }
    const bool half = GetGraphicsCaps().m_SupportsRenderTextureFormat[2];
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(
        resolution, resolution, kDepthFormatMin16bits_NoStencil, RenderTextureFormat(half ? 2 : 0), 0);
    if (!target)
    {
        if (begun)
            device.EndFrame();
        return false;
    }
    RenderTexture* previousTarget = RenderTexture::GetActive();
    const RectT<int> viewport = device.GetViewport();
    const Matrix4x4f view = device.GetViewMatrix(), world = device.GetWorldMatrix(),
                     projection = device.GetProjectionMatrix();
    const bool backface = device.GetUserBackfaceMode();
    RenderTexture::SetActive(target);
    device.SetUserBackfaceMode(true);
    Matrix4x4f perspective;
    // Ninety degrees at aspect 1 makes a view span exactly one side of the cube, so the six views
    // meet at their edges.
    perspective.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(perspective);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The sky is lit by the sun's direction only.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    static const int s_LightPosition = BuiltinVectorIndex("_WorldSpaceLightPos0");
    static const int s_LightColour = BuiltinVectorIndex("_LightColor0");
    const Vector3f sun = GetSkyboxSunDirection();
    SetBuiltinVector(builtins, s_LightPosition, Vector4f(sun.x, sun.y, sun.z, 0.0f));
    SetBuiltinVector(builtins, s_LightColour, Vector4f(0, 0, 0, 0));

    const Shader* shader = material.GetShader();
    const Tintwork::IntShader* tree = shader ? shader->GetTintworkShader() : nullptr;
    const bool sixPasses = tree && tree->GetActiveSubShader().GetPassCount() == 6;
    // The read-back image follows the target's format: 2 is read into four floats a texel, 0 into
    // four bytes.
    Image face(resolution, resolution, half ? kTexFormatARGBFloat : kTexFormatARGB32);
    const bool gammaInput = target->GetSRGBReadWriteForCreation() || GetActiveColorSpace() != 1;
    const CalculateEnlightenEnvironmentFaceProcessor processor{output, intensity};
    for (int i = 0; i < 6; ++i)
    {
        Matrix4x4f faceView;
        const Vector3f* basis = shadow_map_preparation_detail::kCubemapOrthoBases[i];
        faceView.SetBasisTransposed(basis[0], basis[1], basis[2]);
        device.SetViewMatrix(faceView);
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // With exactly six passes, one pass holds the side this view looks at. With another count
        // the whole sky is drawn and the view matrix decides what the face shows.
        if (sixPasses)
            Skybox::RenderSingleFace(&material, kSixPassFaces[i]);
        else
            Skybox::RenderAllFaces(&material);
        // One target serves the six faces, so its pixels must be read before the next turn clears
        // them.
        device.ReadbackImage(face, 0, 0, resolution, resolution, 0, 0);
        // Devices without OpenGL's bottom-up texture rows are flipped, so the processor sees one
        // row order on both kinds.
        if (!GetGraphicsCaps().m_UsesOpenGLTextureCoords)
            face.FlipImageY();
        processor(face, i, basis[0], basis[1], -basis[2], gammaInput);
    }
    // The viewport goes back after the target, so a viewport set by the target switch does not
    // outlast this call.
    device.SetUserBackfaceMode(backface);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
    RenderTexture::SetActive(previousTarget);
    device.SetViewport(viewport);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    if (begun)
        device.EndFrame();
    return true;
}
