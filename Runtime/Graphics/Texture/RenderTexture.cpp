#include "Runtime/Graphics/Texture/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{
// Device surfaces back to their render textures (resolved surfaces are never entered).
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& SurfaceMap()
{
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> s_Map;
    return s_Map;
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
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

// A negative corner shrinks the size and moves to 0; the size is capped at the texture's.
void ClipRect(int texWidth, int texHeight, int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, texWidth);
    height = std::min(height, texHeight);
}
} // namespace

bool RenderTextureDesc::operator==(const RenderTextureDesc& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

RenderTexture::~RenderTexture()
{
    Release();
}

void RenderTexture::MainThreadCleanup()
{
    Release();
    Texture::MainThreadCleanup();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting render texture desc of already created render texture is not supported!",
                          GetInstanceID());
        return;
    }
    m_Desc = desc;
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    if (m_Desc.width < 1 || m_Desc.height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Desc.dimension == kTexDimCUBE &&
        (!IsPowerOfTwo(m_Desc.width) || !IsPowerOfTwo(m_Desc.height) || m_Desc.width != m_Desc.height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          id);
        return false;
    }
    // Out-of-range formats (a descriptor is stored unchecked) are refused before they index a table.
    if (m_Desc.colorFormat < 0 || m_Desc.colorFormat >= kRenderTextureFormatCount || m_Desc.depthFormat < 0 ||
        m_Desc.depthFormat > kDepthFormatMin24bits_Stencil)
    {
        ErrorStringObject(
            Format("RenderTexture.Create failed: format unsupported - %d.", int(m_Desc.colorFormat)).c_str(), id);
        return false;
    }

    GfxDevice& device = GetGfxDevice();
    const int samples = std::clamp(m_Desc.antiAliasing, 1, 32);
    const bool antialiased = samples > 1;
    const bool needsResolve = antialiased && m_Desc.bindMS == 0 && (m_Desc.flags & kRTFlagNoResolvedColorSurface) == 0;
    const RenderTextureFormat format = DeviceColorFormat(m_Desc.colorFormat);
    SurfaceCreateFlags colorFlags = 0;
    if ((m_Desc.flags & kRTFlagAllowVerticalFlip) == 0)
        colorFlags |= kSurfaceCreateFlipped;
    if ((m_Desc.flags & kRTFlagDynamicallyScalable) != 0 && GetGraphicsCaps().m_SupportsScalableBuffers)
        colorFlags |= kSurfaceCreateDynamicScale;

    // The colour surface carries the texture's id unless an antialiased surface is resolved to be sampled.
    m_ColorHandle =
        device.CreateRenderColorSurface(needsResolve ? TextureID() : GetTextureID(), m_Desc.width, m_Desc.height,
                                        samples, m_Desc.volumeDepth, m_Desc.dimension, format, colorFlags);
    if (needsResolve)
        m_ResolvedColorHandle = device.CreateRenderColorSurface(
            GetTextureID(), m_Desc.width, m_Desc.height, 1, m_Desc.volumeDepth, m_Desc.dimension, format, colorFlags);
    SurfaceCreateFlags depthFlags = colorFlags & (kSurfaceCreateFlipped | kSurfaceCreateDynamicScale);
    if (m_Desc.depthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNoDepthScale | kSurfaceCreateNotCreated;
    m_DepthHandle =
        device.CreateRenderDepthSurface(TextureID(), m_Desc.width, m_Desc.height, samples, m_Desc.volumeDepth,
                                        m_Desc.dimension, m_Desc.depthFormat, depthFlags);
    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid() || (needsResolve && !m_ResolvedColorHandle.IsValid()))
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        Release();
        return false;
    }
    SurfaceMap()[m_ColorHandle.object] = this;
    SurfaceMap()[m_DepthHandle.object] = this;
    return true;
}

void RenderTexture::Release()
{
    if (!IsCreated() && !m_ResolvedColorHandle.IsValid())
        return;
    GfxDevice& device = GetGfxDevice();
    bool bound = false;
    for (int i = 0; i < 8 && !bound; ++i)
    {
        const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
        bound = active.IsValid() && (active == m_ColorHandle || active == m_ResolvedColorHandle);
    }
    const bool depthBound = m_DepthHandle.IsValid() && device.GetActiveRenderDepthSurface() == m_DepthHandle;
    if (bound || depthBound)
    {
        WarningStringObject(bound ? "Releasing render texture that has a target bound as an active color surface!"
                                  : "Releasing render texture that has a target bound as an active depth surface!",
                            GetInstanceID());
        SetActive(nullptr);
    }
    SurfaceMap().erase(m_ColorHandle.object);
    SurfaceMap().erase(m_DepthHandle.object);
    device.DestroyRenderSurface(m_ColorHandle);
    device.DestroyRenderSurface(m_ResolvedColorHandle);
    device.DestroyRenderSurface(m_DepthHandle);
    m_ColorHandle.Reset();
    m_ResolvedColorHandle.Reset();
    m_DepthHandle.Reset();
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (!GetGraphicsCaps().m_UsesOpenGLTextureCoords)
        m_TexelHeightFlipped = !positive;
}

void RenderTexture::FitGivenRect(int& x, int& y, int& width, int& height) const
{
    ClipRect(m_Desc.width, m_Desc.height, x, y, width, height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    const RenderSurfaceHandle source = m_Desc.antiAliasing > 1 ? m_ResolvedColorHandle : m_ColorHandle;
    if (!source.IsValid())
        return;
    FitGivenRect(x, y, width, height);
    GrabPixels(source, m_DepthHandle, x, y, width, height);
}

void RenderTexture::GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height)
{
    GetGfxDevice().GrabIntoRenderTexture(color, depth, x, y, width, height);
}

void RenderTexture::SetGlobalProperty(Tintwork::FastPropertyName name, Tintwork::ShaderPassContext& context)
{
    // A context's global sheet is the writable sheet of its owner (the shared context's own).
    ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(context.globals);
    if (sheet == nullptr)
        return;
    FastTexturePropertyName names(name);
    const TextureRef ref = MakeTextureRef(this);
    sheet->SetTextureWithPlacement(names, &ref, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    if (!surface.IsValid())
        surface = device.GetActiveRenderDepthSurface();
    if (!surface.IsValid())
        return nullptr;
    auto it = SurfaceMap().find(surface.object);
    return it != SurfaceMap().end() ? it->second : nullptr;
}

bool RenderTexture::SetActive(RenderTexture* texture)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    if (texture != nullptr && texture->Create())
    {
        setup.color[0] = texture->m_ColorHandle;
        setup.depth = texture->m_DepthHandle;
    }
    else
    {
        setup.color[0] = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        setup.depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
    }
    device.SetRenderTargets(setup);
    return true;
}

RenderTextureFormat GetRenderTextureColorFormat(bool hdr)
{
    return hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat();
}

bool RenderBufferManager::IsReusableWithParameters(const FreeEntry& entry, const RenderTextureDesc& desc)
{
    // Mips, automatic mips, anisotropy, creation on demand, flipping and depth ids do not matter for reuse.
    const uint32_t kCompared = 0x554;
    const RenderTextureDesc& e = entry.desc;
    return Object::IDToPointer(entry.texture.GetInstanceID()) != nullptr && e.width == desc.width &&
           e.height == desc.height && e.volumeDepth == desc.volumeDepth && e.depthFormat == desc.depthFormat &&
           e.colorFormat == desc.colorFormat && e.dimension == desc.dimension && e.vrUsage == desc.vrUsage &&
           e.antiAliasing == desc.antiAliasing && e.memoryless == desc.memoryless && e.bindMS == desc.bindMS &&
           (e.flags & kCompared) == (desc.flags & kCompared);
}

RenderTexture* RenderBufferManager::GetTempBuffer(const RenderTextureDesc& request)
{
    RenderTextureDesc desc = request;
    if (desc.width < 1 || desc.height < 1 || desc.antiAliasing < 1)
        return nullptr;
    if (desc.dimension == kTexDimCUBE && (desc.width != desc.height || !IsPowerOfTwo(desc.width)))
        return nullptr;
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!IsReusableWithParameters(*it, desc))
            continue;
        RenderTexture* texture = static_cast<RenderTexture*>(Object::IDToPointer(it->texture.GetInstanceID()));
        m_Taken[texture->GetInstanceID()] = it->desc;
        m_Free.erase(it);
        texture->SetFilterMode(1);
        texture->CorrectVerticalTexelSize(true);
        return texture;
    }
    ++m_CreationCounter;
    RenderTexture* texture = Object::Produce<RenderTexture>();
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(Object::kHideAndDontSave);
    texture->SetName(Format("TempBuffer %d %ix%i", m_CreationCounter, desc.width, desc.height).c_str());
    texture->SetRenderTextureDesc(desc);
    if ((desc.flags & kRTFlagCreatedFromScript) == 0)
        texture->Create();
    m_Taken[texture->GetInstanceID()] = desc;
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto it = m_Taken.find(texture->GetInstanceID());
    if (it == m_Taken.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    m_Free.push_back(FreeEntry{PPtr<RenderTexture>(texture), it->second});
    m_Taken.erase(it);
}

void RenderBufferManager::Cleanup()
{
    std::vector<int32_t> ids;
    for (const auto& taken : m_Taken)
        ids.push_back(taken.first);
    for (const FreeEntry& entry : m_Free)
        ids.push_back(entry.texture.GetInstanceID());
    m_Taken.clear();
    m_Free.clear();
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
}

RenderBufferManager& GetRenderBufferManager()
{
    // Never destroyed: pool textures are objects, destroyed by Cleanup before the object system goes.
    static RenderBufferManager* s_Manager = new RenderBufferManager();
    return *s_Manager;
}

IMPLEMENT_REGISTER_CLASS(RenderTexture)
