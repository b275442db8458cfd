// Making render textures the device's target: the surface map, the three
// SetActive forms with their automatic resolves, discards, grabs, fast-memory
// hints and the global shader binding.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
// Entries hold plain pointers and own neither side, so an entry has to go before its surface or
// texture is freed, otherwise Query returns a dangling texture. The map exists from Initialize or
// the first Update until Cleanup.
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>* s_SurfaceMap = nullptr;
// Raised once per call of the static GrabPixels, which the member form also goes through; nothing
// here resets it.
int s_GrabCounter = 0;

// A one-time action (a discard) applies to one binding only; memoryless surfaces keep theirs.
void ResetStoredActions(RenderSurfaceBase* surface)
{
    if ((surface->flags & kSurfaceCreateMemoryless) != 0)
        return;
    // SetActive copies both actions into the setup before calling this, so clearing them keeps the
    // next binding from repeating a one-time action.
    surface->loadAction = 0;
    surface->storeAction = 0;
}

int FullMipCount(const RenderSurfaceBase* surface)
{
    // Depth is passed as 1, so only width and height decide the count: 256 x 256 gives 9 levels, 0
    // to 8.
    return CalculateMipMapCount3D(surface->width, surface->height, 1);
}
} // namespace

void RenderTextureMap::Initialize()
{
    // Repeated calls keep the existing map and its entries, which lets Update call this every
    // time.
    if (s_SurfaceMap == nullptr)
        s_SurfaceMap = new std::unordered_map<const RenderSurfaceBase*, RenderTexture*>();
}

void RenderTextureMap::Cleanup()
{
    delete s_SurfaceMap;
    // Resetting the pointer makes Query answer null again and lets a later Update build a new map.
    s_SurfaceMap = nullptr;
}

void RenderTextureMap::Update(const RenderSurfaceBase* surface, RenderTexture* texture)
{
    if (surface == nullptr)
        return;
    // Programs without a device initialisation (tools, tests) get the map on first use.
    Initialize();
    (*s_SurfaceMap)[surface] = texture;
}

void RenderTextureMap::Remove(const RenderSurfaceBase* surface)
{
    // Removing a surface that was never entered does nothing, and removal does not create the map.
    if (s_SurfaceMap != nullptr && surface != nullptr)
        s_SurfaceMap->erase(surface);
}

RenderTexture* RenderTextureMap::Query(const RenderSurfaceBase* surface)
{
    if (s_SurfaceMap == nullptr || surface == nullptr)
        return nullptr;
    // A lookup through operator[] would insert a null entry for every unknown surface, so find is
    // used.
    auto it = s_SurfaceMap->find(surface);
    return it != s_SurfaceMap->end() ? it->second : nullptr;
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, int depthSlice, uint32_t flags)
{
    // A null texture and one that could not be created both come back as null here and share the
    // back buffer path below.
    RenderTexture* created = EnsureRenderTextureIsCreated(texture);
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color, depth;
    if (created != nullptr)
    {
        color = created->m_ColorHandle;
        depth = created->m_DepthHandle;
        // Without mips only level 0 has storage, so a requested level is dropped rather than
        // passed on.
        if (!created->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        color = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
        mipLevel = 0;
    }
    return SetActive(1, &color, depth, &created, mipLevel, face, depthSlice, flags);
}

// Builds the setup for the third form: empty slots get back buffer surfaces, each surface's stored
// load and store actions are consumed, the mip level is clamped and the flags are translated.
bool RenderTexture::SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture** textures, int mipLevel, int face, int depthSlice, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    // A count of 0 still yields one slot, which takes the back buffer because colors is not read
    // beyond count; a count of 10 is cut to the 8 slots handled here.
    setup.colorCount = std::clamp(count, 1, 8);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceHandle surface = i < count ? colors[i] : RenderSurfaceHandle();
        if (!surface.IsValid())
            surface = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        setup.color[i] = surface;
        if (surface.object == nullptr)
            continue;
        // The don't-load flag overrides the surface's own load action with 2, while the store
        // action is still the surface's. Both must be read before ResetStoredActions clears them.
        setup.colorLoadAction[i] = (flags & kRTSetActiveDontLoadColor) != 0 ? 2 : surface.object->loadAction;
        setup.colorStoreAction[i] = surface.object->storeAction;
        ResetStoredActions(surface.object);
    }
    if (!depth.IsValid())
        depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
    setup.depth = depth;
    if (depth.object != nullptr)
    {
        setup.depthLoadAction = (flags & kRTSetActiveDontLoadDepth) != 0 ? 2 : depth.object->loadAction;
        setup.depthStoreAction = depth.object->storeAction;
        ResetStoredActions(depth.object);
    }
    // The first colour surface alone decides the mip range. For a 256 x 256 surface, a request for
    // level 20 becomes 8 and a negative one becomes 0; the back buffer is limited to level 0.
    const RenderSurfaceBase* first = setup.color[0].object;
    if (first == nullptr || first->backBuffer)
        mipLevel = 0;
    else
        mipLevel = std::clamp(mipLevel, 0, std::max(FullMipCount(first) - 1, 0));
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    // The setup has its own bit values: 0x4 becomes 0x1, 0x8 becomes 0x2 and 0x2 becomes 0x8,
    // while 0x10 and 0x20 keep theirs. The keep-viewport bit has no counterpart, so the original
    // flags are passed along as well.
    setup.flags = 0;
    if (flags & kRTSetActiveDontLoadColor)
        setup.flags |= 0x1;
    if (flags & kRTSetActiveDontLoadDepth)
        setup.flags |= 0x2;
    if (flags & kRTSetActiveResolveStillBound)
        setup.flags |= 0x8;
    if (flags & kRTSetActivePassThrough)
        setup.flags |= 0x10;
    if (flags & kRTSetActiveNoResolve)
        setup.flags |= 0x20;
    return SetActive(setup, textures, flags);
}

// Resolves outgoing antialiased targets, switches the device, then sets viewport and projection
// for the new target. Resolve choices are read from setup.flags, but the viewport choice from
// flags, so a direct caller must fill in both.
bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if ((setup.flags & 0x20) == 0)
    {
        // This loop needs the old targets, so it has to run before SetRenderTargets replaces them.
        const int active = std::clamp(device.GetActiveRenderTargetCount(), 0, 8);
        for (int i = 0; i < active; ++i)
        {
            const RenderSurfaceHandle bound = device.GetActiveRenderColorSurface(i);
            if (!bound.IsValid())
                continue;
            bool staysBound = false;
            // A target that is also in the new setup is still being drawn to and is not resolved
            // yet. Bit 0x8 skips this comparison, so even targets that stay bound are resolved.
            if ((setup.flags & 0x8) == 0)
                for (int k = 0; k < setup.colorCount && !staysBound; ++k)
                    staysBound = setup.color[k] == bound;
            if (staysBound)
                continue;
            RenderTexture* texture = RenderTextureMap::Query(bound.object);
            // Only textures with at least two samples and a separate resolved surface qualify; one
            // bound as a multisampled texture is sampled directly and needs no resolve.
            if (texture != nullptr && texture->m_Desc.antiAliasing >= 2 &&
                (texture->m_Desc.flags & kRTFlagNoResolvedColorSurface) == 0 && texture->m_Desc.bindMS == 0)
                texture->ResolveAntiAliasedSurface();
        }
    }
    device.SetRenderTargets(setup);

    const RenderSurfaceBase* first = setup.color[0].object;
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    int width = 1, height = 1;
    if (first != nullptr)
    {
        // The size is that of the chosen level: 256 at level 3 gives 32, and 4 at level 3 would
        // shift to 0, so it is held at 1.
        width = std::max(first->width >> setup.mipLevel, 1);
        height = std::max(first->height >> setup.mipLevel, 1);
        if ((first->flags & kSurfaceCreateDynamicScale) != 0)
        {
            const ScalableBufferManager* scaler = ScalableBufferManager::GetInstance();
            // Scaled sizes round up: a width of 101 at a factor of 0.5 gives 51.
            width = int(std::ceil(float(width) * scaler->GetWidthScaleFactor()));
            height = int(std::ceil(float(height) * scaler->GetHeightScaleFactor()));
        }
    }
    // A missing first colour surface is treated like the back buffer.
    const bool backBuffer = first == nullptr || first->backBuffer != 0;
    if ((flags & kRTSetActiveKeepViewport) == 0)
    {
        const int vrUsage = GetRenderBufferManager().GetActiveVRUsage();
        RectInt viewport(0, 0, width, height);
        bool setViewport = true;
        // An ordinary off-screen target skips this block and gets its full level size; the back
        // buffer and active VR usage need a camera or screen rectangle instead.
        if (backBuffer || vrUsage != 0)
        {
            RectInt pixelRect;
            Rectf normalized;
            const auto rendering = gRenderTextureCameraQueries.renderingCamera;
            if (rendering != nullptr && rendering(pixelRect, normalized))
            {
                // With VR active and a texture bound, the normalized rectangle is scaled to the
                // target: a normalized width of 0.5 on 512 pixels gives 256, fractions being cut
                // off. Otherwise the camera's pixel rectangle is used as it is.
                if (backBuffer || vrUsage == 0 || texture == nullptr)
                    viewport = pixelRect;
                else
                    viewport = RectInt(int(normalized.x * width), int(normalized.y * height),
                                       int(normalized.width * width), int(normalized.height * height));
            }
            else if (!backBuffer && texture != nullptr && texture->GetVRUsage() != 0)
                viewport = RectInt(0, 0, texture->GetDataWidth(), texture->GetDataHeight());
            else if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && !backBuffer)
                viewport = RectInt(0, 0, screen->GetWidth(), screen->GetHeight());
            else
                setViewport = false; // the back buffer outside a camera keeps the viewport its drawer set
        }
        if (setViewport)
            device.SetViewport(viewport);
    }
    // Set on every call, even when the viewport is kept, so the inversion of an earlier texture
    // does not carry over to the back buffer.
    device.SetInvertProjectionMatrix(!backBuffer && texture != nullptr && texture->CalculateNeedsInvertedProjection());
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    // A target without a valid colour surface is looked up through its depth surface instead.
    if (!surface.IsValid())
        surface = device.GetActiveRenderDepthSurface();
    return RenderTextureMap::Query(surface.object);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Textures without a resolved surface are left alone, so callers need not check for one.
    if (m_ResolvedColorHandle.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::DiscardContents()
{
    DiscardContents(true, true);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color)
    {
        if (m_ColorHandle.IsValid())
            device.DiscardContents(m_ColorHandle);
        // The resolved copy counts as colour, so both surfaces are discarded together.
        if (m_ResolvedColorHandle.IsValid())
            device.DiscardContents(m_ResolvedColorHandle);
    }
    if (depth && m_DepthHandle.IsValid())
        device.DiscardContents(m_DepthHandle);
}

void RenderTextureDiscardContents(RenderTexture* texture, bool color, bool depth)
{
    if (texture != nullptr)
    {
        texture->DiscardContents(color, depth);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colorSurface(device.GetBackBufferColorSurface());
    RenderSurfaceHandle depthSurface(device.GetBackBufferDepthSurface());
    if (color && colorSurface.IsValid())
        device.DiscardContents(colorSurface);
    if (depth && depthSurface.IsValid())
        device.DiscardContents(depthSurface);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    // Surfaces that were not created are skipped, so a texture with no surfaces at all passes
    // through without effect.
    for (const RenderSurfaceHandle& handle : {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle})
        if (handle.IsValid())
            device.IgnoreNextUnresolveOnRS(handle);
}

void RenderTexture::FitGivenRect(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        // x is negative here, so adding it shrinks the width: x = -10 with width 100 becomes x = 0
        // with width 90.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // A width of 300 on a 256-wide texture becomes 256.
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // The result of Create is not tested here; a failure leaves the handle below invalid and ends
    // the grab.
    if (!IsCreated())
        Create();
    // Despite its name this is the surface written to. An antialiased texture receives the pixels
    // in its resolved surface, and nothing is grabbed if it has none.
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
    ++s_GrabCounter;
}

int RenderTexture::GetGrabCount()
{
    return s_GrabCounter;
}

void RenderTexture::SwitchIntoFastMemory(uint32_t surfaceTypes, uint32_t usage, uint32_t fastMemoryFlags,
                                         bool copyContents, float residency)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if ((surfaceTypes & 0x2) && m_ColorHandle.IsValid())
        device.SwitchColorRenderSurfaceIntoFastMemoryPlatform(m_ColorHandle.object, usage, fastMemoryFlags,
                                                              copyContents, residency);
    if ((surfaceTypes & 0x4) && m_ResolvedColorHandle.IsValid())
        device.SwitchColorRenderSurfaceIntoFastMemoryPlatform(m_ResolvedColorHandle.object, usage, fastMemoryFlags,
                                                              copyContents, residency);
    // Depth and stencil share one surface, so either bit moves it; the stencil bit is also passed
    // on its own, so 0x8 alone reports false for stencil.
    if ((surfaceTypes & (0x8 | 0x10)) && m_DepthHandle.IsValid())
        device.SwitchDepthRenderSurfaceIntoFastMemoryPlatform(m_DepthHandle.object, (surfaceTypes & 0x10) != 0, usage,
                                                              fastMemoryFlags, copyContents, residency);
}

// Takes no surface mask, so every existing surface is switched back, whichever ones were moved in.
void RenderTexture::SwitchOutOfFastMemory(bool copyContents)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_ColorHandle.IsValid())
        device.SwitchColorRenderSurfaceOutOfFastMemoryPlatform(m_ColorHandle.object, copyContents);
    if (m_ResolvedColorHandle.IsValid())
        device.SwitchColorRenderSurfaceOutOfFastMemoryPlatform(m_ResolvedColorHandle.object, copyContents);
    if (m_DepthHandle.IsValid())
        device.SwitchDepthRenderSurfaceOutOfFastMemoryPlatform(m_DepthHandle.object, copyContents);
}

void RenderTexture::SetGlobalProperty(Tintwork::FastPropertyName name, Tintwork::ShaderPassContext& context)
{
    // A context's global sheet is the writable sheet of its owner (the shared context's own).
    ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(context.globals);
    // A context without a global sheet has nowhere to store the binding, so the call ends without
    // an error.
    if (sheet == nullptr)
        return;
    FastTexturePropertyName names(name);
    const TextureRef ref = MakeTextureRef(this);
    sheet->SetTextureWithPlacement(names, &ref, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}
