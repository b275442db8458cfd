#pragma once
// A texture the GPU renders into, in its least form: a descriptor and, once
// created, colour, resolved-colour and depth surfaces made by the graphics
// device; and the temporary pool that lends render textures out.
//
//   RenderTextureDesc desc;                              // 256 x 256, default colour, 24-bit depth
//   desc.width = 128;
//   RenderTexture* rt = GetRenderBufferManager().GetTempBuffer(desc);   // null when refused
//   rt->Create();                                        // false (logged) when the device refuses
//   rt->GrabPixels(0, 0, 128, 256);                      // the current target's pixels into it
//   rt->SetGlobalProperty(name, *Tintwork::g_SharedPassContext);
//   GetRenderBufferManager().ReleaseTempBuffer(rt);      // back to the pool for the next request
//
// Main thread only; device calls go through GetGfxDevice().
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Tintwork
{
struct ShaderPassContext;
}

// Twelve 32-bit fields in this order (scripts share the layout).
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1; // sample count
    int32_t volumeDepth = 1;
    int32_t bindMS = 0; // non-zero: the antialiased surface is bound as a multisampled texture
    RenderTextureFormat colorFormat = RenderTextureFormat(0);
    DepthBufferFormat depthFormat = kDepthFormatMin24bits_Stencil;
    TextureDimension dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = 0x82; // RenderTextureCreationFlags
    uint32_t memoryless = 0;

    bool operator==(const RenderTextureDesc& o) const;
};
static_assert(sizeof(RenderTextureDesc) == 48, "twelve 32-bit fields");

enum RenderTextureCreationFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagDynamicallyScalable = 0x400
};

class RenderTexture : public Texture
{
    DECLARE_RUNTIME_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;
    void MainThreadCleanup() override;

    // Makes the surfaces (true when they exist afterwards); a descriptor the
    // device cannot make (size below 1, no format) is refused with a logged error.
    bool Create();
    // Destroys the surfaces; the descriptor stays, so Create can make them again.
    void Release();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }

    const RenderTextureDesc& GetDescriptor() const { return m_Desc; }
    // Refused with "Setting render texture desc of already created render texture
    // is not supported!" once the texture is created.
    void SetRenderTextureDesc(const RenderTextureDesc& desc);

    int GetDataWidth() const override { return m_Desc.width; }
    int GetDataHeight() const override { return m_Desc.height; }
    TextureDimension GetDimension() const override { return m_Desc.dimension; }
    bool IsBoundMultisampled() const override { return m_Desc.bindMS != 0; }
    bool IsMemoryless() const override { return (m_Desc.memoryless & 1u) != 0; }
    int GetVRUsage() const override { return m_Desc.vrUsage; }

    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }

    // On devices whose texture origin is at the top, the texel height's sign
    // says whether the texture is sampled upright; elsewhere nothing changes.
    void CorrectVerticalTexelSize(bool positive);
    // Copies a rectangle of the current render target into the texture
    // (created first when needed), clipped to the texture.
    void GrabPixels(int x, int y, int width, int height);
    // The same device copy into given surfaces.
    static void GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height);
    // Moves a negative corner to 0 (shrinking the size) and caps the size at the texture's.
    void FitGivenRect(int& x, int& y, int& width, int& height) const;
    // Binds the texture under the name in the context's global sheet, scale (1,1), offset (0,0).
    void SetGlobalProperty(Tintwork::FastPropertyName name, Tintwork::ShaderPassContext& context);

    // The render texture whose colour (else depth) surface the device has active, or null.
    static RenderTexture* GetActive(int index = 0);
    // Binds the texture's surfaces (created first), or the back buffer for null.
    static bool SetActive(RenderTexture* texture);

private:
    RenderTextureDesc m_Desc;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
};

// The colour format of a camera's target: the device's default HDR or default format.
RenderTextureFormat GetRenderTextureColorFormat(bool hdr);

// Lends temporary render textures: a released texture waits for the next
// request with a matching descriptor.
class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A texture of the descriptor, reused or new (named "TempBuffer %d %ix%i"),
    // with its surfaces made unless the descriptor has kRTFlagCreatedFromScript.
    // Null for a size below 1, a sample count below 1 or a bad cube size.
    RenderTexture* GetTempBuffer(const RenderTextureDesc& desc);
    // Gives a lent texture back; another logs "Attempting to release
    // RenderTexture that were not gotten as a temp buffer" and changes nothing.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Destroys every pool texture, lent or free.
    void Cleanup();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }

private:
    struct FreeEntry
    {
        PPtr<RenderTexture> texture;
        RenderTextureDesc desc;
    };
    static bool IsReusableWithParameters(const FreeEntry& entry, const RenderTextureDesc& desc);
    std::vector<FreeEntry> m_Free;                // oldest first
    std::map<int32_t, RenderTextureDesc> m_Taken; // by instance id
    int m_CreationCounter = 0;
};

RenderBufferManager& GetRenderBufferManager();
