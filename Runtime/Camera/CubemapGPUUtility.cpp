/*
 * Draws into cube render textures face by face, either mixing two cubes or building a chain of mip
 * levels, each filtered from the one before. Both jobs fetch a cached material, open a draw scope,
 * select the pass and then, for each face, fill a property sheet that the face draw hands over and
 * empties. The chain alternates between two cubes, and a closing step gathers the result in the
 * source cube, whose levels from 1 on are overwritten.
 */
#include "Runtime/Camera/CubemapGPUUtility.h"

#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cmath>

namespace cube_gpu_detail
{
// Filled on first use. Cleanup only forgets the pointers, after which the next use creates new
// materials.
Material* s_BlendMaterial = nullptr;
Material* s_BlurMaterial = nullptr;
Material* s_CopyMaterial = nullptr;

constexpr float kFirstDepth = 0.99998474f; // 1 - 2^-16
constexpr float kDepthStep = 1.0f / 65536.0f;

// One entry per face in the order +X, -X, +Y, -Y, +Z, -Z, so the index is also the face number
// passed to SetActive. Each corner is a direction used as texture coordinate.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}};

struct Names
{
    Tintwork::FastPropertyName mainTex, texel, level, scale, radius, texA, texB, value;
    Names()
    {
        mainTex.Init("_MainTex");
        texel.Init("_Texel");
        level.Init("_Level");
        scale.Init("_Scale");
        radius.Init("_Radius");
        texA.Init("_TexA");
        texB.Init("_TexB");
        value.Init("_value");
    }
};
const Names& GetNames()
{
    static const Names s_Names;
    return s_Names;
}

// Null when the shader is not found.
Material* GetMaterial(Material*& slot, const char* shaderName)
{
    if (slot != nullptr)
        return slot;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(shaderName);
    if (shader == nullptr)
        shader = FindShaderByName(shaderName);
    // A failed lookup leaves the slot null, so the next call searches again.
    if (shader != nullptr)
        slot = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    return slot;
}

// One pass set-up per material change; per-draw values through one reused sheet.
class MaterialStateCache
{
public:
    explicit MaterialStateCache(GfxDevice& device) : m_Device(device) {}
    void Select(Material& material)
    {
        // The pass is not set up again for the same material, so the material's own properties
        // have to be in place before Select, as in the blend.
        if (m_Material == &material)
            return;
        m_Material = &material;
        m_Channels = material.SetPassSlow(0, *Tintwork::g_SharedPassContext, 0);
    }
    ShaderPropertySheet& Sheet() { return m_Sheet; }
    GfxDevice& Device() { return m_Device; }
    uint32_t Channels() const { return m_Channels; }

private:
    Material* m_Material = nullptr;
    uint32_t m_Channels = 0xFFFFFFFFu;
    ShaderPropertySheet m_Sheet;
    GfxDevice& m_Device;
};

void RenderFace(MaterialStateCache& cache, RenderTexture* target, int mip, int face, float depth)
{
    GfxDevice& device = cache.Device();
    RenderTexture::SetActive(target, mip, face, 0);
    // The sheet is emptied before the quad is drawn, which relies on the device having its own
    // copy. Callers must fill it again for each face, and must Select a material first, because
    // the channels come from there.
    device.SetShaderPropertiesCopied(cache.Sheet());
    cache.Sheet().Clear();
    const float(&c)[4][3] = kFaceCorners[face];
    device.ImmediateBegin(kPrimitiveQuads, cache.Channels());
    // Walks the table's corners the other way round: corner 0 lands at (0, 0), corner 3 at (0, 1).
    const int order[4] = {0, 3, 2, 1};
    const float positions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; i++)
    {
        const float* uvw = c[order[i]];
        device.ImmediateTexCoordAll(uvw[0], uvw[1], uvw[2]);
        device.ImmediateVertex(positions[i][0], positions[i][1], depth);
    }
    device.ImmediateEnd();
}

// Saves the matrices, draws in the unit square, and makes the screen current again at the end.
class CubeDrawScope
{
public:
    CubeDrawScope(GfxDevice& device, RenderTexture* target) : m_Matrices(device)
    {
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetInvertProjectionMatrix(target->CalculateNeedsInvertedProjection());
    }
    ~CubeDrawScope() { RenderTexture::SetActive(nullptr, 0, -1, 0); }

private:
    DeviceMVPMatricesState m_Matrices;
};

void CleanupMaterials(void*)
{
    CleanupCubemapGPUUtilityMaterials();
}
RegisterRuntimeInitializeAndCleanup s_CubeUtilityRegistration(nullptr, CleanupMaterials, 0);
} // namespace cube_gpu_detail

void CleanupCubemapGPUUtilityMaterials()
{
    using namespace cube_gpu_detail;
    s_BlendMaterial = s_BlurMaterial = s_CopyMaterial = nullptr;
}

bool CubemapGPUBlend(Texture* a, Texture* b, float t, RenderTexture* target)
{
    using namespace cube_gpu_detail;
    Material* material = GetMaterial(s_BlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr || target == nullptr)
        return false;
    const Names& names = GetNames();
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::min(std::max(t, 0.0f), 1.0f));
    GfxDevice& device = GetGfxDevice();
    CubeDrawScope scope(device, target);
    MaterialStateCache cache(device);
    cache.Select(*material);
    const uint32_t flags = target->GetCreationFlags();
    // Width 8 gives mips 0 to 3 and 24 quads, but only when the target has mip levels and does not
    // generate them itself; otherwise the break below stops after mip 0.
    for (int mip = 0, n = target->GetWidth(); n >= 1; mip++, n /= 2)
    {
        for (int face = 0; face < 6; face++)
        {
            cache.Sheet().SetFloat(names.level, float(mip));
            RenderFace(cache, target, mip, face, kFirstDepth);
        }
        if ((flags & kRTFlagMipMap) == 0 || (flags & kRTFlagAutoGenerateMips) != 0)
            break;
    }
    return true;
}

// Gives the fractional mip level to sample for a face n texels wide, a piecewise linear
// approximation of log2(f) - 1. With s 0.5 and width 128, f is about 68.6, the highest power of
// two within it is 64 (k = 6), and the level is 5 + 4.6 / 64, about 5.07. Since k stops at 8, the
// fraction passes 1 once f exceeds 512.
float CalculateCubeResampleLevel(float s, int width, int n)
{
    if (n < 2)
        return 7.0f;
    const float f = float(std::pow(double(s), 1.9) * 2.0 * double(width));
    // Sources narrower than 16 texels leave f below 1: no power of two lies at or below it.
    for (int k = 8; k >= 0; k--)
    {
        const float p = float(1 << k);
        if (p <= f)
            return float(k - 1) + (f - p) / p;
    }
    return 0.0f;
}

// Filters levels minLevel to maxLevel, both included, for the faces in faceMask, so the work can
// be spread over several calls. Returns -1 without textures or materials, 1 only when a level one
// texel wide was finished with face 5 in the mask, else 0.
int CubemapGPUConvolution(RenderTexture* source, RenderTexture* work, bool skipSeedCopy, int faceMask,
                          uint32_t minLevel, uint32_t maxLevel, bool resample)
{
    using namespace cube_gpu_detail;
    if (source == nullptr || work == nullptr)
        return -1;
    Material* blur = GetMaterial(s_BlurMaterial, "Hidden/CubeBlur");
    Material* copy = GetMaterial(s_CopyMaterial, "Hidden/CubeCopy");
    if (blur == nullptr || copy == nullptr)
        return -1;
    const Names& names = GetNames();
    source->SetFilterMode(0);
    work->SetFilterMode(0);
    GfxDevice& device = GetGfxDevice();
    // Only a frame opened here is closed here; a caller already inside one keeps it open.
    const bool begun = !device.IsInsideFrame();
    if (begun)
    {
        device.BeginFrame();
        device.IsValidState();
    }
    const int W = source->GetWidth();
    float depth = kFirstDepth;
    int result = 0;
    {
        // The inner block ends this scope before EndFrame, so the screen is made current again
        // while the frame is still open.
        CubeDrawScope scope(device, source);
        MaterialStateCache cache(device);
        // Every selected face of one level, with the per-draw values given.
        auto drawFaces = [&](Material& material, RenderTexture* target, int level, auto&& setValues)
        {
            cache.Select(material);
            for (int face = 0; face < 6; face++)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                setValues(cache.Sheet());
                RenderFace(cache, target, level, face, depth);
                depth -= kDepthStep;
            }
        };
        auto copyLevel = [&](RenderTexture* from, RenderTexture* to, int level)
        {
            drawFaces(*copy, to, level,
                      [&](ShaderPropertySheet& sheet)
                      {
                          FastTexturePropertyName tex(names.mainTex);
                          const TextureRef ref = MakeTextureRef(from);
                          sheet.SetTextureFromTextureRef(tex, &ref);
                          sheet.SetFloat(names.level, float(level));
                      });
        };
        bool reachedEnd = false;
        if (W / 2 >= 1)
        {
            // Texel size of the level being written: 1/64 for level 1 of a cube 128 wide, doubled
            // with each level. The continue statements below still step n, texel and L together.
            float texel = 1.0f / float(W / 2);
            for (int n = W / 2, L = 1; n > 0; n /= 2, texel *= 2.0f, L++)
            {
                if (uint32_t(L) > maxLevel)
                    continue;
                if (uint32_t(L) < minLevel)
                {
                    // An even first level reads its odd predecessor from work. For minLevel 4,
                    // level 3 is copied there from source; with skipSeedCopy, work must already
                    // hold it.
                    if (uint32_t(L) == minLevel - 1 && (L % 2) == 1 && work != source && !skipSeedCopy)
                        copyLevel(source, work, L);
                    continue;
                }
                // Odd levels land in work and even ones in source, so with two different cubes a
                // level is never sampled from the cube being drawn into.
                RenderTexture* from = (L % 2) == 1 ? source : work;
                RenderTexture* to = (L % 2) == 1 ? work : source;
                drawFaces(*blur, to, L,
                          [&](ShaderPropertySheet& sheet)
                          {
                              FastTexturePropertyName tex(names.mainTex);
                              const TextureRef ref = MakeTextureRef(from);
                              sheet.SetTextureFromTextureRef(tex, &ref);
                              sheet.SetFloat(names.texel, texel);
                              sheet.SetFloat(names.scale, 1.0f);
                              sheet.SetFloat(names.radius, 3.0f);
                              sheet.SetFloat(names.level, float(L - 1));
                          });
                reachedEnd = n == 1;
            }
        }
        if (reachedEnd && resample)
        {
            // Completes the chain in work: its odd levels from minLevel on were drawn above, and
            // the rest are taken from source.
            for (int n = W, L = 0; n > 0; n /= 2, L++)
                if (uint32_t(L) < minLevel || (L % 2) == 0)
                    copyLevel(source, work, L);
            work->SetFilterMode(2);
            float s = 0.0f;
            // Rewrites source from work, with s growing by 1/6 per level. For W 128, level 1 has s
            // 1/6 and f about 8.5, so it samples level 2.06.
            for (int n = W / 2, m = 1; n > 0; n /= 2, m++)
            {
                s += 1.0f / 6.0f;
                const float level = CalculateCubeResampleLevel(s, W, n);
                drawFaces(*copy, source, m,
                          [&](ShaderPropertySheet& sheet)
                          {
                              FastTexturePropertyName tex(names.mainTex);
                              const TextureRef ref = MakeTextureRef(work);
                              sheet.SetTextureFromTextureRef(tex, &ref);
                              sheet.SetFloat(names.level, level);
                          });
            }
            result = (faceMask >> 5) & 1;
        }
        else if (work != source && W / 2 >= 1)
        {
            // Without resampling only the odd levels have to come back from work. Dividing n by 4
            // while L steps by 2 skips the even ones: for W 8 it copies levels 1 and 3, of widths
            // 4 and 1.
            for (int n = W / 2, L = 1; n > 0; n /= 4, L += 2)
            {
                if (uint32_t(L) < minLevel || uint32_t(L) > maxLevel)
                    continue;
                copyLevel(work, source, L);
                result = ((faceMask & 32) != 0 && n == 1) ? 1 : 0;
            }
        }
    }
    if (result == 1)
        source->SetFilterMode(2);
    if (begun)
        device.EndFrame();
    return result;
}
