/*
 * Implements the render texture object: a descriptor of size, formats and flags, plus the device
 * surfaces made from it on demand. Setters edit the descriptor while no surfaces exist, and most
 * refuse changes afterwards. Create checks and adjusts the descriptor, chooses which surface gets
 * which texture id, makes the surfaces and then enters them in the surface map, the id registry
 * and the memory total. Release unbinds and destroys those surfaces but keeps the descriptor, so
 * Create can run again. Awakened textures sit in one linked list, through which ReleaseAll reaches
 * them when the device calls back. Class start-up and clean-up also hook the temporary pool into
 * the engine's global callbacks.
 */
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include "Runtime/Graphics/Texture/RenderBufferManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Starts with null entries, so a hook has to be tested before it is called, as MainThreadCleanup
// does.
RenderTextureCameraQueries gRenderTextureCameraQueries = {};

namespace
{
// Head of an intrusive list threaded through m_Prev and m_Next; AwakeFromLoad puts textures in,
// MainThreadCleanup or the destructor takes them out.
RenderTexture* s_FirstRenderTexture = nullptr;
// Sum of the m_RegisteredMemorySize values of created textures. These are estimates from the
// descriptor, not figures reported by the device.
uint64_t s_RegisteredMemory = 0;

// A scene load ends by destroying every free pool texture.
void CollectPoolAfterLoad()
{
    // With 0 allowed steps, a free texture goes as soon as it has been unused for more than 0
    // collection steps.
    GetRenderBufferManager().GarbageCollect(0);
}

// The engine's object clean-up destroys the pool's textures, lent or free, first.
void CleanupPool()
{
    // The pointer accessor is used because GetRenderBufferManager would create a pool on first
    // use, which is pointless during shutdown.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->Cleanup();
}

// Colour bytes per pixel of each RenderTextureFormat, and depth bytes of each DepthBufferFormat.
const int kColorBytes[kRenderTextureFormatCount] = {4, 4, 8, 4,  2, 2, 2, 4, 4, 8, 8, 16, 8, 4,
                                                    4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2,  8, 4};
// Indexed directly by DepthBufferFormat, so callers check for the range 0 to 2 first.
const int kDepthBytes[3] = {0, 2, 4};

bool IsLayeredDimension(TextureDimension dimension)
{
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

// The device caps record has no field for these; both back ends render to
// cubemaps and to mip levels, mips on 3D targets included.
bool SupportsRenderToCubemap()
{
    return true;
}
bool SupportsMipMappedRenderTextures()
{
    return true;
}
bool RefusesMipsOn3DRenderTextures()
{
    return false;
}

// The format indexes a caps table without a check, so it must already be in range; Create runs
// IsDescriptorInRange before asking.
bool SupportsRenderTextureFormat(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.m_SupportsRenderTextureFormat[format])
        return true;
    // Back ends that describe formats by graphics format only.
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(RenderTextureFormat(format), false);
    return graphicsFormat != kFormatNone && (caps.m_FormatUsageFlags[graphicsFormat] & kFormatUsageRender) != 0;
}

bool SupportsDynamicResolution()
{
    return GetGraphicsCaps().m_SupportsScalableBuffers;
}

// Colour formats 7 and 9 stand for the device's default and default HDR formats.
RenderTextureFormat DeviceColorFormat(RenderTextureFormat format)
{
    if (format == RenderTextureFormat(7))
        return GetGfxDevice().GetDefaultRTFormat();
    if (format == RenderTextureFormat(9))
        return GetGfxDevice().GetDefaultHDRRTFormat();
    return format;
}

// Guards the table lookups in Create that use colorFormat and depthFormat as indices. Sizes are
// not looked at here; Create tests those separately.
bool IsDescriptorInRange(const RenderTextureDesc& desc)
{
    return desc.colorFormat >= 0 && desc.colorFormat < kRenderTextureFormatCount && desc.depthFormat >= 0 &&
           desc.depthFormat <= kDepthFormatMin24bits_Stencil && desc.dimension >= kTexDim2D &&
           desc.dimension <= kTexDimCubeArray && desc.antiAliasing >= 1;
}

} // namespace

bool RenderTextureDesc::operator==(const RenderTextureDesc& o) const
{
    // Compares raw bytes, so every field counts, and any padding would too. Descriptors meant to
    // match should therefore be copied or fully initialised.
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

bool IsHDRRTFormat(int format)
{
    // Only concrete formats are listed. The placeholder 9 for the device's default HDR format
    // gives false, so resolve it before asking.
    switch (format)
    {
    case 2:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 22:
        return true;
    default:
        return false;
    }
}

DepthBufferFormat DepthBufferFormatFromBits(int bits)
{
    // Requests are rounded up to the next available kind: 0 or less gives none, 1 to 16 the 16 bit
    // format, and 17 or more, such as 24 or 32, the 24 bit format with stencil.
    if (bits <= 0)
        return kDepthFormatNone;
    return bits <= 16 ? kDepthFormatMin16bits_NoStencil : kDepthFormatMin24bits_Stencil;
}

// Estimates the bytes for one sample per pixel; GetRenderTextureMemorySize multiplies by the
// sample count. Example: 256x256 in format 0 with mips and depth format 2 gives 262144 colour
// bytes, plus 87381 for mips, plus 262144 for depth, so 611669. An out-of-range format counts as 0
// bytes.
uint64_t EstimateRenderTextureSize(int width, int height, int depth, int colorFormat, int depthFormat,
                                   TextureDimension dimension, bool mips)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int colorBytes = colorFormat >= 0 && colorFormat < kRenderTextureFormatCount ? kColorBytes[colorFormat] : 0;
    // With native support these formats live in the depth surface alone, so no colour memory is
    // counted.
    if ((colorFormat == 3 && caps.m_HasNativeShadowMap) || (colorFormat == 1 && caps.m_HasNativeDepthTexture))
        colorBytes = 0;
    const int pixels = width * height;
    uint64_t size = uint64_t(int64_t(pixels) * colorBytes);
    if (IsLayeredDimension(dimension))
        size *= uint64_t(std::max(depth, 0));
    else if (dimension == kTexDimCUBE)
        size *= 6;
    // Each mip level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mips && SupportsMipMappedRenderTextures())
        size += size / 3;
    const int depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kDepthBytes[depthFormat] : 0;
    // Depth is added after the layer and mip factors, so it counts as a single full-size layer.
    return size + uint64_t(int64_t(pixels) * depthBytes);
}

// ---------------------------------------------------------------------------
// The object, its descriptor and its record.

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_SecondaryTextureID(GetUncheckedGfxDevice().CreateTextureID())
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
}

// The secondary id was taken from the device in the constructor and goes back here whether or not
// a surface ever used it. After MainThreadCleanup the first two calls find nothing left to do.
RenderTexture::~RenderTexture()
{
    DestroySurfaces();
    UnlinkFromList();
    if (m_SecondaryTextureID.IsValid())
        GetUncheckedGfxDevice().FreeTextureID(m_SecondaryTextureID);
}

// Release comes first, so the texture is unbound and its surfaces are gone before the camera hook
// hears of it. The base class clean-up runs last.
void RenderTexture::MainThreadCleanup()
{
    Release();
    if (gRenderTextureCameraQueries.renderTextureDestroyed != nullptr)
        gRenderTextureCameraQueries.renderTextureDestroyed(this);
    UnlinkFromList();
    // Release does not clear m_SecondaryRegistered, so the flag still tells here whether the last
    // Create registered the id.
    if (m_SecondaryRegistered)
        UnregisterTextureID(m_SecondaryTextureID);
    Texture::MainThreadCleanup();
}

// Each registration here has its counterpart in CleanupClass; a callback added here must be
// removed there as well.
void RenderTexture::InitializeClass()
{
    RenderTextureMap::Initialize();
    RenderBufferManager::InitRenderBufferManager();
    // Registered as a callback besides the direct call above, so the surface map is set up again
    // each time a graphics device is about to be created.
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Register(RenderTextureMap::Initialize);
    GlobalCallbacks::Get().shutdownBeforeCleanupAllObjects.Register(CleanupPool);
    GlobalCallbacks::Get().cleanupAfterLoad.Register(CollectPoolAfterLoad);
    // Lets the device have all render textures give up their surfaces through ReleaseAll.
    GfxDevice::SetReleaseRenderTexturesCallback(RenderTexture::ReleaseAll);
}

// Callbacks are removed before the pool and the map are torn down, so none of them can fire into a
// destroyed container.
void RenderTexture::CleanupClass()
{
    GfxDevice::SetReleaseRenderTexturesCallback(nullptr);
    GlobalCallbacks::Get().beforeGfxDeviceCreated.Unregister(RenderTextureMap::Initialize);
    GlobalCallbacks::Get().shutdownBeforeCleanupAllObjects.Unregister(CleanupPool);
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(CollectPoolAfterLoad);
    // The pool's textures went with the objects; only its containers are left.
    RenderBufferManager::CleanupRenderBufferManager();
    RenderTextureMap::Cleanup();
}

// Unlinking first makes repeated calls harmless: a texture awakened twice would otherwise be
// entered twice and corrupt the list.
void RenderTexture::LinkIntoList()
{
    UnlinkFromList();
    m_Next = s_FirstRenderTexture;
    if (m_Next != nullptr)
        m_Next->m_Prev = this;
    s_FirstRenderTexture = this;
    m_Linked = true;
}

// The m_Linked flag is needed because the only texture in the list has null m_Prev and m_Next,
// just like one that is not in it. Without the test, unlinking an outsider would overwrite the
// list head and lose every entry.
void RenderTexture::UnlinkFromList()
{
    if (!m_Linked)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        s_FirstRenderTexture = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_Linked = false;
}

// Brings loaded values into a usable range: a width of 0 becomes 1 and an antiAliasing of 64
// becomes 32. Formats and dimension are not checked until Create.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Desc.width = std::max(m_Desc.width, 1);
    m_Desc.height = std::max(m_Desc.height, 1);
    m_Desc.volumeDepth = std::max(m_Desc.volumeDepth, 1);
    m_Desc.antiAliasing = std::clamp(m_Desc.antiAliasing, 1, 32);
    if (IsDepthRTFormat(m_Desc.colorFormat))
    {
        m_Desc.flags &= ~kRTFlagMipMap;
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    }
    // Create refuses cube maps whose sides differ, so the width decides for both.
    if (m_Desc.dimension == kTexDimCUBE)
        m_Desc.height = m_Desc.width;
    LinkIntoList();
    // Reads the mip flag again because the depth format branch above may just have cleared it.
    OnUpdateExtents((m_Desc.flags & kRTFlagMipMap) != 0);
}

// Recomputes the values derived from the size, so it must run after each change of width, height
// or mip use. A zero side keeps the old texel sizes, which avoids a division by zero, and leaves
// the mip count at 1.
void RenderTexture::OnUpdateExtents(bool mips)
{
    m_MipCount = 1;
    if (m_Desc.width != 0 && m_Desc.height != 0)
    {
        m_TexelSizeX = 1.0f / float(m_Desc.width);
        m_TexelSizeY = 1.0f / float(m_Desc.height);
        if (mips)
            m_MipCount = CalculateMipMapCount3D(m_Desc.width, m_Desc.height, 1);
    }
}

// For layered dimensions, volumeDepth is returned as it stands; a cube array's value is not
// multiplied by 6 here.
int RenderTexture::GetTextureLayerCount() const
{
    if (IsLayeredDimension(m_Desc.dimension))
        return m_Desc.volumeDepth;
    return m_Desc.dimension == kTexDimCUBE ? 6 : 1;
}

// Pushes the sampler state to the main id and, if registered, to the secondary id. The adjustments
// are written into m_TextureSettings itself, so an overridden anisotropy or filter mode is not
// restored by a later call.
void RenderTexture::ApplySettings()
{
    const bool depth = IsDepthRTFormat(m_Desc.colorFormat);
    if (depth || m_SecondaryRegistered || (m_Desc.flags & kRTFlagNoAnisotropy) != 0)
        m_TextureSettings.m_Aniso = 0;
    // Point filtering for formats the device cannot filter.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int format = m_Desc.colorFormat;
    if (((format == 2 || format == 13 || format == 15) && !caps.m_HasHalfFloatFiltering) ||
        (format == 1 && !caps.m_HasNativeDepthTexture) ||
        ((format == 11 || format == 12 || format == 14) && !caps.m_HasFloatFiltering))
        m_TextureSettings.m_FilterMode = 0;
    const bool npot = !IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height);
    // The stored colour space matters only in linear rendering; otherwise 0 is applied.
    const int colorSpace = IsLinearRendering() ? int(m_ColorSpace) : 0;
    m_TextureSettings.Apply(GetTextureID(), m_Desc.dimension, HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
    if (m_SecondaryRegistered)
        m_TextureSettings.Apply(m_SecondaryTextureID, m_Desc.dimension, HasMipMap(), colorSpace,
                                GetShadowSamplingMode(), npot);
}

// The sample count multiplies the whole estimate, depth included. 100x100 in format 0 without
// depth at 4 samples gives 40000 * 4 = 160000 bytes. The count is the one in the descriptor, not a
// lower one Create may have settled on.
uint64_t RenderTexture::GetRenderTextureMemorySize() const
{
    return EstimateRenderTextureSize(m_Desc.width, m_Desc.height, m_Desc.volumeDepth, m_Desc.colorFormat,
                                     m_Desc.depthFormat, m_Desc.dimension, (m_Desc.flags & kRTFlagMipMap) != 0) *
           uint64_t(std::max(m_Desc.antiAliasing, 1));
}

uint64_t RenderTexture::GetTotalRegisteredMemory()
{
    return s_RegisteredMemory;
}

// True means the caller must stop without changing the descriptor: the surfaces were made from the
// old values and would no longer agree with it.
bool RenderTexture::IsCreatedRefusal(const char* message)
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

// On a created texture even the current width is refused, since the test comes before any
// comparison.
void RenderTexture::SetWidth(int width)
{
    if (IsCreatedRefusal("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    OnUpdateExtents(HasMipMap());
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreatedRefusal("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    OnUpdateExtents(HasMipMap());
}

// Placeholder 7 is resolved at once, so the descriptor holds the real format. Placeholder 9 is
// stored as it is and resolved by DeviceColorFormat during Create.
void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    if (format == RenderTextureFormat(7))
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format > 27)
    {
        ErrorStringObject("Invalid RenderTextureFormat!", 0);
        return;
    }
    if (IsCreatedRefusal("Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
    if (IsDepthRTFormat(format) || (m_Desc.flags & kRTFlagNoAnisotropy) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (format > 2)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", 0);
        return;
    }
    if (format != m_Desc.depthFormat &&
        IsCreatedRefusal("Setting depth format of already created render texture is not supported!"))
        return;
    // A created texture gets this far only when the format is unchanged, so there is nothing to
    // store.
    if (!IsCreated())
        m_Desc.depthFormat = format;
}

// Stores the flag only when mips can be had, so the descriptor and m_MipCount agree.
void RenderTexture::SetMipMap(bool on)
{
    if (IsCreatedRefusal("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const bool mips =
        on && SupportsMipMappedRenderTextures() && !(m_Desc.dimension == kTexDim3D && RefusesMipsOn3DRenderTextures());
    m_Desc.flags = mips ? (m_Desc.flags | kRTFlagMipMap) : (m_Desc.flags & ~kRTFlagMipMap);
    OnUpdateExtents(mips);
}

namespace
{
// Sets or clears a flag bit; a change on a created texture is refused with the message.
void ToggleCreationFlag(RenderTexture& texture, RenderTextureDesc& desc, uint32_t bit, bool on, const char* message)
{
    // An unchanged bit returns before the created test, so repeating the current setting on a
    // created texture logs nothing.
    if (((desc.flags & bit) != 0) == on)
        return;
    if (texture.IsCreated())
    {
        ErrorStringObject(message, texture.GetInstanceID());
        return;
    }
    desc.flags = on ? (desc.flags | bit) : (desc.flags & ~bit);
}
} // namespace

void RenderTexture::SetAutoGenerateMips(bool on)
{
    ToggleCreationFlag(*this, m_Desc, kRTFlagAutoGenerateMips, on,
                       "Setting mipmap generation of already created render texture is not supported!");
}

void RenderTexture::SetSRGBReadWrite(bool on)
{
    ToggleCreationFlag(*this, m_Desc, kRTFlagSRGB, on,
                       "Setting sRGB mode of already created render texture is not supported!");
}

void RenderTexture::SetUseDynamicScale(bool on)
{
    ToggleCreationFlag(*this, m_Desc, kRTFlagDynamicallyScalable, on,
                       "Setting dynamic scaling of already created render texture is not supported!");
}

// Allowed at any time, because Create does not read this bit and the surfaces do not depend on it.
void RenderTexture::SetCreatedFromScript(bool on)
{
    m_Desc.flags = on ? (m_Desc.flags | kRTFlagCreatedFromScript) : (m_Desc.flags & ~kRTFlagCreatedFromScript);
}

// Only the lower bound is checked. Create clamps its working count to 32 and may lower it further
// to what the device supports.
void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples != m_Desc.antiAliasing &&
        IsCreatedRefusal("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth != m_Desc.volumeDepth &&
        IsCreatedRefusal("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

// Switching on needs a 2D texture, so set the dimension first. Switching off is accepted for every
// dimension.
void RenderTexture::SetBindTextureMS(bool on)
{
    if (on && m_Desc.dimension != kTexDim2D)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if (on != (m_Desc.bindMS != 0) &&
        IsCreatedRefusal("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    m_Desc.bindMS = on ? 1 : 0;
}

// The range test runs before the created test, so a bad value is reported as such even on a
// created texture.
void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorStringObject(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, "
                                 "CubeArray are supported)",
                                 int(dimension))
                              .c_str(),
                          GetInstanceID());
        return;
    }
    if (dimension != m_Desc.dimension &&
        IsCreatedRefusal("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetShadowSamplingMode(ShadowSamplingMode mode)
{
    // Only format 3 has a comparison mode. It is sampler state, not part of the surfaces, so it
    // may change on a created texture and is applied at once.
    if (mode == m_Desc.shadowSamplingMode || m_Desc.colorFormat != RenderTextureFormat(3))
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

// The plain copy brings over the fields without a setter call here, such as volumeDepth, vrUsage
// and memoryless. The setters then resolve placeholder 7, drop mips the device cannot have, log
// invalid values and refresh the texel sizes and mip count. A value a setter rejects stays as
// copied; Create checks the formats and dimension again.
void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (IsCreatedRefusal("Setting render texture desc of already created render texture is not supported!"))
        return;
    m_Desc = desc;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    m_Desc.flags = (m_Desc.flags & ~kRTFlagDepthOnlyKeepsID) | (desc.flags & kRTFlagDepthOnlyKeepsID);
    SetAntiAliasing(desc.antiAliasing);
    SetBindTextureMS(desc.bindMS != 0);
    SetDimension(desc.dimension);
}

// Rounds up, so a partly covered pixel still counts: 1001 at a factor of 0.5 gives 500.5 and
// returns 501. Without the flag or device support, the descriptor's width is returned.
int RenderTexture::GetScaledWidth() const
{
    if ((m_Desc.flags & kRTFlagDynamicallyScalable) != 0 && SupportsDynamicResolution())
        return int(std::ceil(float(m_Desc.width) * ScalableBufferManager::GetInstance()->GetWidthScaleFactor()));
    return m_Desc.width;
}

int RenderTexture::GetScaledHeight() const
{
    if ((m_Desc.flags & kRTFlagDynamicallyScalable) != 0 && SupportsDynamicResolution())
        return int(std::ceil(float(m_Desc.height) * ScalableBufferManager::GetInstance()->GetHeightScaleFactor()));
    return m_Desc.height;
}

// Goes with Create, which marks surfaces kSurfaceCreateFlipped only when kRTFlagAllowVerticalFlip
// is absent.
bool RenderTexture::CalculateNeedsInvertedProjection() const
{
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 && !GetGraphicsCaps().m_UsesOpenGLTextureCoords;
}

// Only records the orientation; m_TexelSizeY itself stays positive. With OpenGL texture
// coordinates the call changes nothing.
void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (!GetGraphicsCaps().m_UsesOpenGLTextureCoords)
        m_TexelHeightFlipped = !positive;
}

// The tests run from missing surface to missing mips to automatic mips, so the log names the first
// obstacle. Only textures with manually generated mips reach the device call.
void RenderTexture::GenerateMips()
{
    if (!m_ColorHandle.IsValid())
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not "
                          "have a color surface.",
                          GetInstanceID());
    else if ((m_Desc.flags & kRTFlagMipMap) == 0)
        ErrorStringObject(
            "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).",
            GetInstanceID());
    else if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                          "automatically (set autoGenerateMips to false to disable that behavior).",
                          GetInstanceID());
    else
        GetGfxDevice().GenerateRenderSurfaceMips(m_ColorHandle.object);
}

// One function both reads and writes. Enums and flag bits pass through locals, which carry the
// current values out when writing and are stored back when reading. The order of the calls is the
// order of the data, so moving one changes the layout. Flags not named here, random write for
// example, are not saved.
template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    int32_t depthFormat = m_Desc.depthFormat;
    transfer.Transfer(depthFormat, "m_DepthFormat");
    int32_t colorFormat = m_Desc.colorFormat;
    transfer.Transfer(colorFormat, "m_ColorFormat");
    bool mipMap = (m_Desc.flags & kRTFlagMipMap) != 0;
    bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
    bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0;
    bool dynamicScale = (m_Desc.flags & kRTFlagDynamicallyScalable) != 0;
    bool bindMS = m_Desc.bindMS != 0;
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(sRGB, "m_SRGB");
    transfer.Transfer(dynamicScale, "m_UseDynamicScale");
    transfer.Transfer(bindMS, "m_BindMS");
    // Five one-byte bools leave the position unaligned for the data that follows.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    int32_t dimension = m_Desc.dimension;
    transfer.Transfer(dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
    if (transfer.IsReading())
    {
        m_Desc.depthFormat = DepthBufferFormat(depthFormat);
        m_Desc.colorFormat = RenderTextureFormat(colorFormat);
        m_Desc.dimension = TextureDimension(dimension);
        m_Desc.bindMS = bindMS ? 1 : 0;
        // Changes only the given bit, so flags that are not serialized survive a read.
        const auto setBit = [this](uint32_t bit, bool on)
        { m_Desc.flags = on ? (m_Desc.flags | bit) : (m_Desc.flags & ~bit); };
        setBit(kRTFlagMipMap, mipMap);
        setBit(kRTFlagAutoGenerateMips, generateMips);
        setBit(kRTFlagSRGB, sRGB);
        setBit(kRTFlagDynamicallyScalable, dynamicScale);
    }
}

// ---------------------------------------------------------------------------
// Creation and release of the surfaces.

bool RenderTexture::GetSRGBReadWriteForCreation() const
{
    // Conversion applies only in linear rendering and not for the device's default HDR format.
    // Create uses the answer both for the colour surface flag and for the stored colour space.
    return (m_Desc.flags & kRTFlagSRGB) != 0 && IsLinearRendering() &&
           m_Desc.colorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

bool RenderTexture::Create()
{
    // Empty handles mean nothing is aliased, so the texture makes its own surfaces.
    return Create(RenderSurfaceHandle(), RenderSurfaceHandle());
}

// Runs in stages: check the request, settle mips and samples, hand out texture ids, make the
// surfaces, then register them. Some fallbacks are written into m_Desc and stay after the call,
// such as halved sizes, dropped memoryless bits and a forced depth buffer. Others, such as fewer
// samples or no mips, stay local. A created texture returns true at once and ignores the aliases.
bool RenderTexture::Create(RenderSurfaceHandle colorAlias, RenderSurfaceHandle depthAlias)
{
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    const auto fail = [id](const core::string& message)
    {
        ErrorStringObject(message.c_str(), id);
        return false;
    };
    if (m_Desc.width < 1 || m_Desc.height < 1)
        return fail("RenderTexture.Create failed: width & height must be larger than 0");
    if (m_Desc.dimension == kTexDimCUBE &&
        (!IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height) || m_Desc.width != m_Desc.height))
        return fail("RenderTexture.Create failed: cube maps must be power of two and width must match height");
    // A descriptor is stored unchecked: out-of-range values never index the tables.
    if (!IsDescriptorInRange(m_Desc))
        return fail(Format("RenderTexture.Create failed: format unsupported - %d.", int(m_Desc.colorFormat)));

    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!device.IsRenderTargetConfigValid(uint32_t(m_Desc.width), uint32_t(m_Desc.height), m_Desc.colorFormat,
                                          m_Desc.depthFormat))
    {
        // Only power-of-two sizes are shrunk to fit; other sizes fail here.
        if (!IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height))
            return fail("RenderTexture.Create failed: requested size is too large.");
        if (caps.m_MaxRenderTextureSize < 4)
            return fail(Format("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                               caps.m_MaxRenderTextureSize));
        // Halves both sides until the device accepts them or both are 4. If 16384x8192 is refused,
        // 8192x4096 is tried next. The shape is kept until one side reaches the floor of 4.
        do
        {
            m_Desc.width = std::max(m_Desc.width / 2, 4);
            m_Desc.height = std::max(m_Desc.height / 2, 4);
        } while (!device.IsRenderTargetConfigValid(uint32_t(m_Desc.width), uint32_t(m_Desc.height), m_Desc.colorFormat,
                                                   m_Desc.depthFormat) &&
                 (m_Desc.width > 4 || m_Desc.height > 4));
    }
    if (!SupportsRenderTextureFormat(m_Desc.colorFormat))
        return fail(Format("RenderTexture.Create failed: format unsupported - %d.", int(m_Desc.colorFormat)));
    // The read-write table is consulted only where shaders can do random writes at all.
    if ((caps.m_ShaderCaps & kShaderCapsRandomWrite) != 0 && (m_Desc.flags & kRTFlagRandomWrite) != 0 &&
        !caps.m_SupportsRenderTextureFormatReadWrite[m_Desc.colorFormat])
        return fail(
            Format("RenderTexture.Create failed: format unsupported for random writes - %d.", int(m_Desc.colorFormat)));
    // Evaluated after the shrinking, so it describes the size that will really be used.
    const bool npot = !IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height);
    if (npot && caps.m_NPOTRenderTextureSupport == 0)
        return fail("RenderTexture.Create failed: non-power-of-two sizes not supported.");
    switch (m_Desc.dimension)
    {
    case kTexDimCUBE:
        if (!SupportsRenderToCubemap() || (IsDepthRTFormat(m_Desc.colorFormat) && !caps.m_HasNativeDepthTexture))
            return fail("RenderTexture.Create failed: cubemap not supported.");
        break;
    case kTexDimCubeArray:
        if ((caps.m_ShaderCaps & kShaderCapsCubeArrays) == 0)
            return fail("RenderTexture.Create failed: CubeArray textures are not supported.");
        break;
    case kTexDim2DArray:
        if (caps.m_MaxTextureArraySlices <= 0)
            return fail("RenderTexture.Create failed: 2DArray textures are not supported.");
        break;
    case kTexDim3D:
        // A volume meant for random writes passes without 3D render target support, because
        // shaders can fill it without binding it as a target.
        if (!caps.m_Has3DTextures || !(caps.m_Has3DRenderTextures || (m_Desc.flags & kRTFlagRandomWrite) != 0))
            return fail("RenderTexture.Create failed: volume texture not supported.");
        break;
    default:
        break;
    }

    // Memoryless contents have no lasting storage behind them, while random writes need real
    // memory, so the random write request wins.
    if ((m_Desc.memoryless & kRTMemorylessColor) != 0 && (m_Desc.flags & kRTFlagRandomWrite) != 0)
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not "
                            "compatible, excluding RenderTextureMemoryles.Color.",
                            id);
        m_Desc.memoryless &= ~kRTMemorylessColor;
    }
    // A multisampled texture drops the colour bit without a warning. The MSAA bit below is the
    // reverse: it needs at least 2 samples and device support.
    if ((m_Desc.memoryless & kRTMemorylessColor) != 0 && m_Desc.antiAliasing >= 2)
        m_Desc.memoryless &= ~kRTMemorylessColor;
    if ((m_Desc.memoryless & kRTMemorylessMSAA) != 0 &&
        (m_Desc.antiAliasing < 2 || !caps.m_HasMemorylessMSAARenderTextures))
        m_Desc.memoryless &= ~kRTMemorylessMSAA;

    // Such textures keep their content in the depth surface. Their colour surface is still
    // requested, but only as a placeholder marked kSurfaceCreateNotCreated.
    const bool depthOnly = (m_Desc.colorFormat == 1 && caps.m_HasNativeDepthTexture) ||
                           (m_Desc.colorFormat == 3 && caps.m_HasNativeShadowMap);
    if (depthOnly && m_Desc.depthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            id);
        m_Desc.depthFormat = kDepthFormatMin16bits_NoStencil;
    }
    // For sizes that are not powers of two, support level 1 allows the texture but not its mips;
    // level 2 is needed for both.
    bool mips = (m_Desc.flags & kRTFlagMipMap) != 0 && SupportsMipMappedRenderTextures() &&
                !(m_Desc.dimension == kTexDim3D && RefusesMipsOn3DRenderTextures()) &&
                (!npot || caps.m_NPOTRenderTextureSupport >= 2);
    const RenderTextureFormat deviceFormat = DeviceColorFormat(m_Desc.colorFormat);

    int samples = std::clamp(m_Desc.antiAliasing, 1, 32);
    if (m_Desc.depthFormat != kDepthFormatNone)
    {
        const bool dimensionMultisamples =
            m_Desc.dimension == kTexDim2D || (m_Desc.dimension == kTexDim2DArray && caps.m_HasMultiviewMSAA);
        if (!caps.m_HasMultiSample || !dimensionMultisamples)
            samples = 1;
        else if (samples >= 2)
        {
            // The device's default format may lie outside the table, so the index is clamped
            // before use.
            const int maskFormat = std::clamp(int(deviceFormat), 0, kRenderTextureFormatCount - 1);
            // Colour and depth surfaces are made with the same count, so only counts supported by
            // both are kept.
            const uint64_t mask =
                caps.m_SupportedMSAASamples[maskFormat] & caps.m_SupportedDepthMSAASamples[m_Desc.depthFormat];
            // Bit n of the mask stands for n samples. With 8 requested and only bits 2 and 4 set,
            // the loop steps through 8, 7, 6 and 5 and stops at 4. It ends at 1 when nothing
            // matches.
            while (samples > 1 && (mask & (uint64_t(1) << samples)) == 0)
                --samples;
        }
    }
    const bool antialiased = samples > 1;
    // Multisampled surfaces carry no mip chain. Only the local value changes, so the descriptor
    // still remembers the request.
    if (antialiased)
        mips = false;
    const bool sRGB = GetSRGBReadWriteForCreation();

    // Texture ids of the surfaces.
    const bool boundMultisampled =
        antialiased && (m_Desc.bindMS != 0 || (m_Desc.dimension == kTexDim2D && caps.gles.m_HasMultisampledTexture));
    // A single-sampled copy is needed when shaders cannot read the multisampled surface directly,
    // unless the descriptor opts out of it.
    const bool needsResolve =
        antialiased && !boundMultisampled && m_Desc.bindMS == 0 && (m_Desc.flags & kRTFlagNoResolvedColorSurface) == 0;
    // The main texture id goes to the surface that shaders should sample: depth for depth-only
    // textures, the resolved colour for antialiased ones that are not bound multisampled, and the
    // colour surface otherwise.
    TextureID colorID, resolveID, depthID;
    m_SecondaryRegistered = false;
    if (depthOnly)
    {
        // An antialiased depth-only surface gets the id only if it is bound multisampled or
        // kRTFlagDepthOnlyKeepsID asks for it.
        if (!(antialiased && m_Desc.bindMS == 0 && (m_Desc.flags & kRTFlagDepthOnlyKeepsID) == 0))
            depthID = GetTextureID();
    }
    else
    {
        if (antialiased && !boundMultisampled)
            resolveID = GetTextureID();
        else
            colorID = GetTextureID();
        // Depth can be sampled beside colour for single-sampled 2D and 2D array textures, and for
        // multisampled arrays only when bound multisampled for VR.
        const bool sampleableDepth =
            m_Desc.depthFormat != kDepthFormatNone && caps.m_HasNativeDepthTexture &&
            ((m_Desc.dimension == kTexDim2D && !antialiased) ||
             (m_Desc.dimension == kTexDim2DArray && (!antialiased || (boundMultisampled && m_Desc.vrUsage != 0))));
        if (sampleableDepth || (m_Desc.flags & kRTFlagSampleableDepth) != 0)
        {
            // The main id already belongs to colour, so depth takes the second one. The flag makes
            // Create register that id and ApplySettings give it sampler state.
            depthID = m_SecondaryTextureID;
            m_SecondaryRegistered = true;
        }
    }

    const bool dynamicScale = (m_Desc.flags & kRTFlagDynamicallyScalable) != 0 && SupportsDynamicResolution();
    // The mip, sRGB and dynamic scale bits follow the values settled above, not the raw
    // descriptor, so a request that was turned down does not reach the device.
    SurfaceCreateFlags colorFlags = 0;
    if (mips)
        colorFlags |= 0x2;
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
        colorFlags |= 0x80;
    if (sRGB)
        colorFlags |= 0x4;
    if ((m_Desc.flags & kRTFlagRandomWrite) != 0)
        colorFlags |= 0x10;
    if ((m_Desc.flags & kRTFlagAllowVerticalFlip) == 0)
        colorFlags |= kSurfaceCreateFlipped;
    if ((m_Desc.memoryless & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        colorFlags |= kSurfaceCreateMemoryless;
    if (dynamicScale)
        colorFlags |= kSurfaceCreateDynamicScale;
    if (depthOnly)
        colorFlags |= kSurfaceCreateNotCreated;
    if (m_Desc.vrUsage != 0)
        colorFlags |= 0x200;
    if (m_Desc.bindMS != 0)
        colorFlags |= 0x4000;

    // Shared by the main and the resolved colour surface, so they can differ only in id, sample
    // count and flags.
    const auto makeColor = [&](TextureID textureID, int surfaceSamples, SurfaceCreateFlags flags)
    {
        return device.CreateRenderColorSurface(textureID, m_Desc.width, m_Desc.height, surfaceSamples,
                                               m_Desc.volumeDepth, m_Desc.dimension, deviceFormat, flags);
    };
    // An alias is used only if it stands for a real surface; a placeholder marked
    // kSurfaceCreateNotCreated is ignored and a new surface is made.
    if (colorAlias.IsValid() && (colorAlias.object->flags & kSurfaceCreateNotCreated) == 0)
        m_ColorHandle = RenderSurfaceHandle(device.AliasRenderSurface(colorID, colorAlias.object));
    else
        m_ColorHandle = makeColor(colorID, samples, colorFlags);
    // The resolved surface holds the result that is sampled later, so it must have real memory
    // even when the multisampled one is memoryless.
    if (needsResolve)
        m_ResolvedColorHandle = makeColor(resolveID, 1, colorFlags & ~kSurfaceCreateMemoryless);

    SurfaceCreateFlags depthFlags = 0;
    if (m_Desc.colorFormat == RenderTextureFormat(3))
    {
        depthFlags |= 0x8;
        // Creating a format 3 texture resets the mode to depth comparison; a different mode has to
        // be set after Create.
        m_Desc.shadowSamplingMode = kShadowSamplingCompareDepths;
    }
    if ((m_Desc.flags & kRTFlagDepthSurfaceFlag) != 0)
        depthFlags |= 0x20;
    if ((m_Desc.flags & kRTFlagAllowVerticalFlip) == 0)
        depthFlags |= kSurfaceCreateFlipped;
    if ((m_Desc.memoryless & kRTMemorylessDepth) != 0)
        depthFlags |= kSurfaceCreateMemoryless;
    if (dynamicScale)
        depthFlags |= kSurfaceCreateDynamicScale;
    // Even without a depth buffer a surface is requested, since Create needs both handles to be
    // valid. It is a mere placeholder unless a texture id was assigned to it.
    if (m_Desc.depthFormat == kDepthFormatNone)
    {
        depthFlags |= kSurfaceCreateNoDepthScale;
        if (!depthID.IsValid())
            depthFlags |= kSurfaceCreateNotCreated;
    }
    if (m_Desc.vrUsage != 0)
        depthFlags |= 0x200;
    // Cleared first because the texture may have been created before with other settings.
    m_BoundMultisampledOnSecondary = false;
    if (m_Desc.bindMS != 0 || (antialiased && (m_Desc.flags & kRTFlagSampleableDepth) != 0))
    {
        depthFlags |= 0x4000;
        m_BoundMultisampledOnSecondary = true;
    }
    if (depthAlias.IsValid() && (depthAlias.object->flags & kSurfaceCreateNotCreated) == 0)
        m_DepthHandle = RenderSurfaceHandle(device.AliasRenderSurface(depthID, depthAlias.object));
    else
        m_DepthHandle =
            device.CreateRenderDepthSurface(depthID, m_Desc.width, m_Desc.height, samples, m_Desc.volumeDepth,
                                            m_Desc.dimension, m_Desc.depthFormat, depthFlags);
    // All bookkeeping comes after this test, so a failed attempt adds nothing to the memory total
    // and registers no ids.
    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid())
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        DestroySurfaces();
        m_SecondaryRegistered = false;
        return false;
    }

    // The amount is remembered so that DestroySurfaces takes back exactly what was added here.
    m_RegisteredMemorySize = GetRenderTextureMemorySize();
    s_RegisteredMemory += m_RegisteredMemorySize;
    RegisterTextureID(GetTextureID(), this);
    if (m_SecondaryRegistered)
        RegisterTextureID(m_SecondaryTextureID, this);
    device.SetRenderSurfaceName(m_ColorHandle.object, GetName());
    device.SetRenderSurfaceName(m_DepthHandle.object, GetName());
    // Lets a texture be found from either of its surfaces. DestroySurfaces removes both entries
    // before the surfaces go.
    RenderTextureMap::Update(m_ColorHandle.object, this);
    RenderTextureMap::Update(m_DepthHandle.object, this);
    // Must come before ApplySettings, which reads the stored colour space and sends it to the
    // device along with the other settings.
    SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(sRGB ? 1 : 0));
    // Uses the settled mip choice, so an antialiased texture with the mip flag set reports one
    // level.
    OnUpdateExtents(mips);
    ApplySettings();
    return true;
}

// Map entries are removed while the handles still point at their surfaces. Resetting the handles
// afterwards makes a second call return at once.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    RenderTextureMap::Remove(m_ColorHandle.object);
    RenderTextureMap::Remove(m_DepthHandle.object);
    // The total is unsigned, so the subtraction is capped to stop it wrapping below zero.
    s_RegisteredMemory -= std::min(s_RegisteredMemory, m_RegisteredMemorySize);
    m_RegisteredMemorySize = 0;
    GfxDevice& device = GetGfxDevice();
    for (RenderSurfaceHandle* handle : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
    {
        if (!handle->IsValid())
            continue;
        device.DestroyRenderSurface(*handle);
        handle->Reset();
    }
}

// Looks for uses of this texture as the active one, then among the 8 colour targets, then as depth
// target. The first hit gives the only warning.
void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const char* warning = nullptr;
    if (GetActive(0) == this)
        warning = "Releasing render texture that is set to be RenderTexture.active!";
    else
    {
        for (int i = 0; i < 8 && warning == nullptr; ++i)
        {
            const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
            if (active.IsValid() &&
                (active == m_ColorHandle || active == m_ResolvedColorHandle || active == m_DepthHandle))
                warning = "Releasing render texture that has a target bound as an active color surface!";
        }
        if (warning == nullptr && device.GetActiveRenderDepthSurface() == m_DepthHandle)
            warning = "Releasing render texture that has a target bound as an active depth surface!";
    }
    if (warning != nullptr)
    {
        WarningStringObject(warning, GetInstanceID());
        // Unbinds before the destruction below, so the device is not left rendering to a dead
        // surface.
        SetActive(nullptr);
    }
    DestroySurfaces();
}

// Clearing the active texture first spares the loop the active-texture warning. Release does not
// unlink, so m_Next stays valid while walking, and the textures can be created again later.
void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    for (RenderTexture* texture = s_FirstRenderTexture; texture != nullptr; texture = texture->m_Next)
        texture->Release();
}

// Null passes straight through, and a failed Create also gives null, so callers need a single
// test. Create logs the reason itself.
RenderTexture* EnsureRenderTextureIsCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

RenderTextureFormat GetRenderTextureColorFormat(bool hdr)
{
    return hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat();
}

IMPLEMENT_REGISTER_CLASS(RenderTexture)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
