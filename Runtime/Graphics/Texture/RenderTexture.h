#pragma once
// A texture the GPU renders into: a full description of the target and, once
// created, up to three device surfaces (colour, resolved colour for
// antialiased targets, depth). Descriptor setters refuse changes once the
// surfaces exist; creation applies the device's refusals and fallbacks; the
// activation functions make textures the device's target, resolving
// antialiased ones that stop being bound.
//
//   RenderTexture* rt = Object::Produce<RenderTexture>();
//   rt->SetRenderTextureDesc(desc);                      // 256 x 256, default colour, 24-bit depth
//   rt->Create();                                        // false (logged) when the device refuses
//   RenderTexture::SetActive(rt, 0, -1, 0, 0);           // the target, created on demand
//   rt->GrabPixels(0, 0, 128, 256);                      // the current target's pixels into it
//   rt->Release();                                       // surfaces gone; Create makes them again
//
// The temporary pool is RenderBufferManager.h. Main thread only; device calls
// go through GetGfxDevice().
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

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
    kRTFlagNoAnisotropy = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagDepthSurfaceFlag = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagDepthOnlyKeepsID = 0x200,
    kRTFlagDynamicallyScalable = 0x400,
    kRTFlagSampleableDepth = 0x800
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 0x1,
    kRTMemorylessDepth = 0x2,
    kRTMemorylessMSAA = 0x4
};

// RenderTexture::SetActive flags.
enum RenderTextureSetActiveFlags : uint32_t
{
    kRTSetActiveKeepViewport = 0x1,
    kRTSetActiveResolveStillBound = 0x2,
    kRTSetActiveDontLoadColor = 0x4,
    kRTSetActiveDontLoadDepth = 0x8,
    kRTSetActivePassThrough = 0x10,
    kRTSetActiveNoResolve = 0x20
};

inline bool IsDepthRTFormat(int format)
{
    return format == 1 || format == 3;
}
bool IsHDRRTFormat(int format);
// Script depth bit counts: 0 or less none, up to 16 16-bit, more 24-bit.
DepthBufferFormat DepthBufferFormatFromBits(int bits);

// Bytes of colour (with mips: a third more) and depth storage of one sample.
uint64_t EstimateRenderTextureSize(int width, int height, int depth, int colorFormat, int depthFormat,
                                   TextureDimension dimension, bool mips);

class RenderTexture : public Texture
{
    DECLARE_RUNTIME_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }
    // The surface map, the pool and the device's release-on-reload hook.
    static void InitializeClass();
    static void CleanupClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void ApplySettings() override;

    // Creation and release of the surfaces.
    bool Create();
    // May alias existing device surfaces instead of creating new ones.
    bool Create(RenderSurfaceHandle colorAlias, RenderSurfaceHandle depthAlias);
    // Destroys the surfaces, unbinding the texture first when it is bound.
    void Release();
    // Destroys the surfaces without the binding checks.
    void DestroySurfaces();
    // Binds the back buffer, then releases every render texture.
    static void ReleaseAll();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    bool GetSRGBReadWriteForCreation() const;

    // Descriptor setters: each logs and keeps the old value once created.
    const RenderTextureDesc& GetDescriptor() const { return m_Desc; }
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(RenderTextureFormat format);
    void SetDepthFormat(DepthBufferFormat format);
    void SetMipMap(bool on);
    void SetAutoGenerateMips(bool on);
    void SetSRGBReadWrite(bool on);
    void SetUseDynamicScale(bool on);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetBindTextureMS(bool on);
    void SetDimension(TextureDimension dimension);
    // Allowed at any time; only shadow-map textures take it.
    void SetShadowSamplingMode(ShadowSamplingMode mode);

    int GetWidth() const { return m_Desc.width; }
    int GetHeight() const { return m_Desc.height; }
    int GetAntiAliasing() const { return m_Desc.antiAliasing; }
    RenderTextureFormat GetColorFormat() const { return m_Desc.colorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_Desc.depthFormat; }
    uint32_t GetCreationFlags() const { return m_Desc.flags; }
    void SetCreatedFromScript(bool on);
    int GetScaledWidth() const;
    int GetScaledHeight() const;

    int GetDataWidth() const override { return m_Desc.width; }
    int GetDataHeight() const override { return m_Desc.height; }
    TextureDimension GetDimension() const override { return m_Desc.dimension; }
    bool IsBoundMultisampled() const override { return m_Desc.bindMS != 0; }
    bool IsMemoryless() const override { return (m_Desc.memoryless & kRTMemorylessColor) != 0; }
    int GetVRUsage() const override { return m_Desc.vrUsage; }
    bool IsDepthTexture() const override { return IsDepthRTFormat(m_Desc.colorFormat); }
    ShadowSamplingMode GetShadowSamplingMode() const override { return ShadowSamplingMode(m_Desc.shadowSamplingMode); }
    int GetTextureLayerCount() const override;
    virtual bool IsBoundMultisampledOnSecondaryTexture() const { return m_BoundMultisampledOnSecondary; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }
    bool IsSecondaryRegistered() const { return m_SecondaryRegistered; }

    // Registered size: the memory estimate times the sample count.
    uint64_t GetRenderTextureMemorySize() const;
    static uint64_t GetTotalRegisteredMemory();

    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }

    // Flag 0x80 on a device whose texture origin is at the top.
    bool CalculateNeedsInvertedProjection() const;
    // On devices whose texture origin is at the top, the texel height's sign
    // says whether the texture is sampled upright; elsewhere nothing changes.
    void CorrectVerticalTexelSize(bool positive);
    void GenerateMips();

    // Activation. The single form binds the back buffer when the texture is
    // null or cannot be created; all return true.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, int depthSlice = 0,
                          uint32_t flags = 0);
    static bool SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture** textures, int mipLevel = 0, int face = -1, int depthSlice = 0,
                          uint32_t flags = 0);
    static bool SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, uint32_t flags);
    // The render texture whose colour (else depth) surface the device has active, or null.
    static RenderTexture* GetActive(int index = 0);
    void ResolveAntiAliasedSurface();

    void DiscardContents();
    void DiscardContents(bool color, bool depth);
    void MarkRestoreExpected();

    // Copies a rectangle of the current render target into the texture
    // (created first when needed), clipped to the texture.
    void GrabPixels(int x, int y, int width, int height);
    static void GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height);
    static int GetGrabCount();
    // Moves a negative corner to 0 (shrinking the size) and caps the size at the texture's.
    void FitGivenRect(int& x, int& y, int& width, int& height) const;

    // Surface types: 0x2 colour, 0x4 resolved colour, 0x8 depth, 0x10 stencil.
    void SwitchIntoFastMemory(uint32_t surfaceTypes, uint32_t usage, uint32_t fastMemoryFlags, bool copyContents,
                              float residency);
    void SwitchOutOfFastMemory(bool copyContents);

    // Binds the texture under the name in the context's global sheet, scale (1,1), offset (0,0).
    void SetGlobalProperty(Tintwork::FastPropertyName name, Tintwork::ShaderPassContext& context);

private:
    void OnUpdateExtents(bool mips);
    bool IsCreatedRefusal(const char* message);
    void LinkIntoList();
    void UnlinkFromList();

    RenderTextureDesc m_Desc;
    TextureID m_SecondaryTextureID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_ResolvedColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    uint64_t m_RegisteredMemorySize = 0;
    RenderTexture* m_Prev = nullptr;
    RenderTexture* m_Next = nullptr;
    bool m_Linked = false;
    bool m_BoundMultisampledOnSecondary = false;
    bool m_SecondaryRegistered = false;
};

// Null for null; otherwise the texture created, or null when it cannot be.
RenderTexture* EnsureRenderTextureIsCreated(RenderTexture* texture);
// Discards the chosen parts of a texture, or of the back buffer for null.
void RenderTextureDiscardContents(RenderTexture* texture, bool color, bool depth);

// The colour format of a camera's target: the device's default HDR or default format.
RenderTextureFormat GetRenderTextureColorFormat(bool hdr);

// Device surfaces back to their render textures; resolved surfaces are never entered.
namespace RenderTextureMap
{
void Initialize();
void Cleanup();
// A null surface is ignored; an existing entry is overwritten.
void Update(const RenderSurfaceBase* surface, RenderTexture* texture);
void Remove(const RenderSurfaceBase* surface);
RenderTexture* Query(const RenderSurfaceBase* surface);
} // namespace RenderTextureMap

// What render textures ask of cameras, filled by the camera module; while a
// slot is null no camera is current or rendering.
struct RenderTextureCameraQueries
{
    // The current camera's screen viewport in pixels; false without one.
    bool (*currentCameraViewport)(RectInt& viewport);
    // The camera rendering now: its pixel rectangle and its normalized viewport; false without one.
    bool (*renderingCamera)(RectInt& pixelRect, Rectf& normalizedRect);
    void (*renderTextureDestroyed)(RenderTexture* texture);
};
extern RenderTextureCameraQueries gRenderTextureCameraQueries;
