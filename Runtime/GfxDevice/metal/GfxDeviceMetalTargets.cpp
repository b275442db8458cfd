// Render targets and passes, surfaces, clears, the blit quad and read-back.
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxRenderPass.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalSupport.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gfx_device_metal_targets_detail
{
// A bit of the surface's flags word, which the code below tests along with some bare masks. A
// surface with this one gets no textures at creation and takes no label.
const uint32_t kSurfaceDummy = 0x40;
// Asks for storage that lives only in tile memory during a pass; the device must support it, and
// the read-back and grab paths refuse such a surface.
const uint32_t kSurfaceMemoryless = 0x2000;
const uint32_t kSurfaceNoResolve = 0x4000;
// A bit of metalFlags, not of flags. It makes SurfaceDescriptor ask for one sample, and where a
// pass cannot both store and resolve, SetupMetalFBO renders straight into the resolved texture.
const uint32_t kMetalFlagUseResolved = 4;

bool IsDummy(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceDummy) != 0;
}

// Level, slice and depth plane of an attachment.
void MipSlicePlane(const RenderSurfaceMetal& surface, int mip, int face, int slice,
                   MTLRenderPassAttachmentDescriptor& attachment)
{
    const int levels = attachment.texture ? int(attachment.texture->mipmapLevelCount()) : 1;
    // Levels beyond the chain are pulled back to the last one: with 10 levels, mip 12 gives 9. An
    // attachment without a texture stays at level 0.
    attachment.level = attachment.texture ? uint32_t(std::clamp(mip, 0, std::max(levels - 1, 0))) : 0;
    attachment.slice = 0;
    attachment.depthPlane = 0;
    // Only one of the two fields applies: a 3D texture is addressed by plane, an array by slice,
    // and a cube by face, where a negative face becomes 0.
    if (surface.dim == kTexDim3D)
        attachment.depthPlane = uint32_t(std::max(slice, 0));
    else if (surface.dim == kTexDim2DArray)
        attachment.slice = uint32_t(std::max(slice, 0));
    else if (surface.dim == kTexDimCUBE)
        attachment.slice = uint32_t(std::clamp(face, 0, 5));
}

// Builds the description shared by colour, depth and resolve textures. It may change surface.dim,
// and the sample count it settles on can differ from surface.samples, so the create functions copy
// it back.
MTLTextureDescriptor SurfaceDescriptor(RenderSurfaceMetal& surface, MTLPixelFormat format)
{
    MTLDevice* device = metal::Device();
    // A depth surface cannot be a 3D texture in Metal. Changing the surface itself, not just the
    // description, makes MipSlicePlane treat it as 2D later on.
    if (!surface.colorSurface && surface.dim == kTexDim3D)
        surface.dim = kTexDim2D;
    const int samples = (surface.metalFlags & kMetalFlagUseResolved) ? 1 : surface.samples;
    MTLTextureDescriptor desc;
    desc.pixelFormat = format;
    desc.width = uint32_t(std::max(surface.width, 1));
    desc.height = uint32_t(std::max(surface.height, 1));
    switch (surface.dim)
    {
    case kTexDim3D:
        desc.textureType = MTLTextureType3D;
        desc.depth = uint32_t(std::max(surface.depth, 1));
        break;
    case kTexDimCUBE:
        desc.textureType = MTLTextureTypeCube;
        break;
    case kTexDim2DArray:
        desc.textureType = MTLTextureType2DArray;
        desc.arrayLength = uint32_t(std::max(surface.depth, 1));
        break;
    default:
        desc.textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
        break;
    }
    // FinishCurrentRenderTarget tests the same bit before it generates the levels reserved here.
    if (surface.flags & 0x2)
        desc.mipmapLevelCount = uint32_t(
            CalculateMipMapCount3D(int(desc.width), int(desc.height), surface.dim == kTexDim3D ? int(desc.depth) : 1));
    // A count of 0 or less becomes 1 and 8 becomes 4; 2 stays 2 if the device supports it and
    // otherwise becomes 4.
    uint32_t count = samples <= 0 ? 1 : uint32_t(std::min(samples, 4));
    if (device != nullptr && !device->supportsTextureSampleCount(count))
        count = 4;
    desc.sampleCount = count;
    desc.usage = 5 | ((surface.flags & 0x10) ? 2 : 0);
    if (GetGraphicsCaps().m_HasMemorylessRenderTextures && (surface.flags & kSurfaceMemoryless))
        desc.storageMode = 3;
    return desc;
}

MTLRef<MTLTexture> NewTexture(const MTLTextureDescriptor& desc)
{
    MTLDevice* device = metal::Device();
    return device != nullptr ? MTLRef<MTLTexture>::Adopt(device->newTextureWithDescriptor(desc)) : MTLRef<MTLTexture>();
}

MTLRef<MTLTexture> ResolveTexture(const MTLTextureDescriptor& desc, const MTLTexture* main)
{
    // Size, format and levels come from the multisampled texture, but a resolve target must have a
    // single sample.
    MTLTextureDescriptor copy = desc;
    copy.sampleCount = 1;
    copy.textureType = MTLTextureType2D;
    // A resolve result has to outlive the pass, so mode 3, used above for memoryless surfaces, is
    // replaced.
    if (copy.storageMode == 3)
        copy.storageMode = 2;
    MTLRef<MTLTexture> texture = NewTexture(copy);
    if (texture && main != nullptr && !main->label().empty())
        texture->setLabel(main->label() + " resolved");
    return texture;
}
} // namespace gfx_device_metal_targets_detail

using namespace gfx_device_metal_targets_detail;

// Surfaces.

size_t GfxDeviceMetal::RenderSurfaceStructMemorySize(bool color)
{
    return color ? sizeof(ColorRenderSurfaceMetal) : sizeof(DepthRenderSurfaceMetal);
}

RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool color)
{
    RenderSurfaceBase* surface = color ? static_cast<RenderSurfaceBase*>(new ColorRenderSurfaceMetal())
                                       : static_cast<RenderSurfaceBase*>(new DepthRenderSurfaceMetal());
    surface->samples = 1;
    // DeallocRenderSurface and the functions that cast a base pointer rely on this field to know
    // the real type.
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // The two back buffer surfaces are members of the device, not heap objects.
    if (surface == nullptr || surface == &m_BackBufferColorSurface || surface == &m_BackBufferDepthSurface)
        return;
    if (surface->colorSurface)
        delete static_cast<ColorRenderSurfaceMetal*>(surface);
    else
        delete static_cast<DepthRenderSurfaceMetal*>(surface);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* dst, const RenderSurfaceBase* src)
{
    if (dst == nullptr || src == nullptr || dst->colorSurface != src->colorSurface)
        return;
    // Has to be worked out before the base part of dst is overwritten. The same texture id and
    // size means dst keeps its own metalFlags and, for depth, its depthFormat.
    const bool same = dst->textureID == src->textureID && dst->width == src->width && dst->height == src->height;
    RenderSurfaceMetal* to = static_cast<RenderSurfaceMetal*>(dst);
    const RenderSurfaceMetal* from = static_cast<const RenderSurfaceMetal*>(src);
    const uint32_t keptFlags = to->metalFlags;
    const uint8_t backBuffer = dst->backBuffer;
    *static_cast<RenderSurfaceBase*>(dst) = *src;
    dst->backBuffer = backBuffer | src->backBuffer;
    // The base assignment does not reach the fields of the derived types, so they follow one by
    // one. No pixels are copied: both surfaces then name the same Metal textures.
    to->texture = from->texture;
    to->metalFlags = same ? keptFlags : from->metalFlags;
    if (src->colorSurface)
    {
        auto* c = static_cast<ColorRenderSurfaceMetal*>(dst);
        auto* s = static_cast<const ColorRenderSurfaceMetal*>(src);
        c->resolveTexture = s->resolveTexture;
        c->drawableSource = s->drawableSource;
    }
    else
    {
        auto* d = static_cast<DepthRenderSurfaceMetal*>(dst);
        auto* s = static_cast<const DepthRenderSurfaceMetal*>(src);
        d->stencilTexture = s->stencilTexture;
        if (!same)
            d->depthFormat = s->depthFormat;
        d->resolvedDepthTexture = s->resolvedDepthTexture;
        d->resolvedStencilTexture = s->resolvedStencilTexture;
    }
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, RenderTextureFormat format)
{
    ColorRenderSurfaceMetal& surface = *static_cast<ColorRenderSurfaceMetal*>(base);
    const MTLPixelFormat pixelFormat = metal::RTPixelFormat(format, (surface.flags & 0x4) != 0);
    if (IsDummy(&surface))
        return true;
    const MTLTextureDescriptor desc = SurfaceDescriptor(surface, pixelFormat);
    // The real count is written back, since the resolve test below and SetupMetalFBO decide by it.
    surface.samples = int(desc.sampleCount);
    // A texture already present, for instance one taken over by CopyRenderSurfaceDesc, is kept;
    // only the resolve texture is made anew.
    if (!surface.texture)
    {
        surface.texture = NewTexture(desc);
        // Registering the texture under its id lets Find return it for blits, copies and naming.
        // Surfaces with id 0 are not entered.
        if (surface.texture && surface.textureID.m_ID != 0)
            m_Textures.AddCreatedTexture(surface.textureID, surface.texture.get());
    }
    surface.resolveTexture.reset();
    if (surface.samples > 1 && (surface.flags & kSurfaceNoResolve) == 0)
    {
        surface.resolveTexture = ResolveTexture(desc, surface.texture.get());
        // Blits and copies that start from this id then read the resolved texture, not the
        // multisampled one.
        if (surface.resolveTexture && surface.textureID.m_ID != 0)
            m_Textures.AddCreatedTextureResolved(surface.textureID, surface.resolveTexture.get());
    }
    return true;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, DepthBufferFormat format)
{
    DepthRenderSurfaceMetal& surface = *static_cast<DepthRenderSurfaceMetal*>(base);
    surface.depthFormat = format;
    const MTLPixelFormat pixelFormat = metal::DepthPixelFormat(format);
    if (IsDummy(&surface) || pixelFormat == 0)
        return true;
    const MTLTextureDescriptor desc = SurfaceDescriptor(surface, pixelFormat);
    surface.samples = int(desc.sampleCount);
    surface.texture = NewTexture(desc);
    surface.stencilTexture.reset();
    surface.resolvedDepthTexture.reset();
    surface.resolvedStencilTexture.reset();
    const bool resolve =
        surface.samples >= 2 && (surface.flags & kSurfaceNoResolve) == 0 && GetGraphicsCaps().m_MetalHasDepthResolve;
    if (resolve)
        surface.resolvedDepthTexture = ResolveTexture(desc, surface.texture.get());
    // Stencil lives in a texture of its own with the same size and sample count, so SetupMetalFBO
    // attaches, clears and stores it separately from depth.
    if (metal::StencilPixelFormat(format) != 0)
    {
        MTLTextureDescriptor stencil = desc;
        stencil.pixelFormat = MTLPixelFormatStencil8;
        surface.stencilTexture = NewTexture(stencil);
        if (resolve)
            surface.resolvedStencilTexture = ResolveTexture(stencil, surface.stencilTexture.get());
    }
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceMetal& surface = *static_cast<RenderSurfaceMetal*>(base);
    // An open pass still writes to these textures, so it is ended before they go. The depth test
    // sits in the colour loop, and one match is enough: ending the pass clears m_FBOActivated.
    if (m_FBOActivated)
        for (int i = 0; i < 8; ++i)
            if (m_FBO.color[i].object == base || m_FBO.depth.object == base)
            {
                FinishCurrentRenderTarget(false);
                break;
            }
    // Ending the pass rebinds just colour 0 and depth, and with no pass open nothing was rebound,
    // so every handle that still names the surface is emptied here.
    for (RenderSurfaceHandle& handle : m_FBO.color)
        if (handle.object == base)
            handle.Reset();
    if (m_FBO.depth.object == base)
        m_FBO.depth.Reset();
    if (surface.textureID.m_ID != 0)
        m_Textures.RemoveCreatedTexture(surface.textureID);
    surface.texture.reset();
    if (surface.colorSurface)
        static_cast<ColorRenderSurfaceMetal&>(surface).resolveTexture.reset();
    else
    {
        auto& depth = static_cast<DepthRenderSurfaceMetal&>(surface);
        depth.stencilTexture.reset();
        depth.resolvedDepthTexture.reset();
        depth.resolvedStencilTexture.reset();
    }
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.object != nullptr)
        surface.object->loadAction = 2;
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* base, const char* name)
{
    if (base == nullptr || name == nullptr || IsDummy(base))
        return;
    RenderSurfaceMetal& surface = *static_cast<RenderSurfaceMetal*>(base);
    // A surface called Scene with 4 samples is labelled Scene MSAA; the resolved textures append
    // the word resolved to that.
    const std::string label = std::string(name) + (surface.samples > 1 ? " MSAA" : "");
    if (surface.texture)
        surface.texture->setLabel(label);
    if (surface.colorSurface)
    {
        auto& color = static_cast<ColorRenderSurfaceMetal&>(surface);
        if (color.resolveTexture && surface.texture)
            color.resolveTexture->setLabel(surface.texture->label() + " resolved");
    }
    else
    {
        auto& depth = static_cast<DepthRenderSurfaceMetal&>(surface);
        if (depth.stencilTexture)
            depth.stencilTexture->setLabel(label);
        if (depth.resolvedDepthTexture && depth.texture)
            depth.resolvedDepthTexture->setLabel(depth.texture->label() + " resolved");
        if (depth.resolvedStencilTexture && depth.stencilTexture)
            depth.resolvedStencilTexture->setLabel(depth.stencilTexture->label() + " resolved");
    }
}

// Targets and passes.

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_FBO.color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return m_FBO.depth;
}

void GfxDeviceMetal::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    // A pass still open was encoded for the surfaces bound before this call, so it is ended and
    // the device falls back to the back buffer.
    FinishCurrentRenderTarget(false);
}

void GfxDeviceMetal::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    // Setting the present targets again must not split the pass, since a new pass costs further
    // stores and loads of the attachments. Only the surfaces, their count, the mip, the face and
    // the slice are compared.
    bool same = setup.colorCount == m_FBO.colorCount && setup.depth.object == m_FBO.depth.object &&
                setup.mipLevel == m_FBO.mipLevel && setup.cubemapFace == m_FBO.cubemapFace &&
                setup.depthSlice == m_FBO.depthSlice;
    for (int i = 0; same && i < 8; ++i)
        same = setup.color[i].object == m_FBO.color[i].object;
    if (same)
        return;
    m_CurrentRTFormat = -1;
    ++m_Stats.GetUpload().renderTargetChanges;
    SetRenderTarget(setup);
}

void GfxDeviceMetal::SetRenderTarget(const GfxRenderTargetSetup& setup)
{
    // Runs before m_FBO changes, because it generates mipmaps for the old targets and reads them
    // from m_FBO. It may also rebind the back buffer, which the next line replaces.
    FinishCurrentRenderTarget(false);
    m_FBO = setup;
    m_FBOActivated = false;
    const RenderSurfaceBase* color = m_FBO.color[0].object;
    // The bound level decides the size: a 1024 wide surface at mip 3 gives 128, and a 4 wide one
    // at mip 5 gives 1 rather than 0. The clamp keeps the shift below the width of an int.
    const int mip = std::clamp(m_FBO.mipLevel, 0, 15);
    const int width = color != nullptr ? std::max(color->width >> mip, 1) : 0;
    const int height = color != nullptr ? std::max(color->height >> mip, 1) : 0;
    m_FBOViewport = m_FBOScissor = RectT<int>(0, 0, width, height);
    // No Metal pass is opened here; that waits for the first draw or clear. The values set here
    // apply if a load action asks for a clear and no explicit clear comes first.
    for (int i = 0; i < 8; ++i)
        m_FBOColorClear[i] = ColorRGBAf(0, 0, 0, 0);
    m_FBODepthClear = 0.0f;
    m_FBOStencilClear = 0;
}

// Native render passes: every attachment is bound in one Metal pass; the sub-passes
// only remap which targets the shaders write and read.

void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    // The pass description is turned into an ordinary target setup, which then goes the way of
    // SetRenderTarget. The Metal pass itself opens later, so the clear values are kept in
    // m_FBOColorClear, m_FBODepthClear and m_FBOStencilClear.
    GfxRenderTargetSetup setup;
    ColorRGBAf colorClears[8];
    for (ColorRGBAf& clear : colorClears)
        clear = ColorRGBAf(0, 0, 0, 0);
    float depthClear = 0.0f;
    uint32_t stencilClear = 0;
    m_RenderPassDepthIndex = -1;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassSetup::Attachment& attachment = pass.attachments[i];
        if (int(i) == pass.depthAttachmentIndex)
        {
            setup.depth = attachment.surface;
            setup.depthLoadAction = uint8_t(attachment.loadAction);
            setup.depthStoreAction = uint8_t(attachment.storeAction);
            depthClear = attachment.GetClearDepth();
            stencilClear = attachment.GetClearStencil();
            m_RenderPassDepthIndex = int(i);
        }
        else if (setup.colorCount < 8)
        {
            // Colour targets are packed, so attachments 0 colour, 1 depth, 2 colour land in
            // targets 0 and 1. SubPassRemap makes the same step for indices above the depth
            // attachment. After eight colours, further ones are left out.
            const int c = setup.colorCount++;
            setup.color[c] = attachment.surface;
            setup.colorLoadAction[c] = uint8_t(attachment.loadAction);
            setup.colorStoreAction[c] = uint8_t(attachment.storeAction);
            colorClears[c] = ColorRGBAf(attachment.clearColor[0], attachment.clearColor[1], attachment.clearColor[2],
                                        attachment.clearColor[3]);
        }
    }
    if (!pass.attachments.empty())
    {
        // Metal takes level and slice per attachment, but m_FBO holds one set for all, so the
        // first attachment speaks for the whole pass.
        setup.depthSlice = pass.attachments[0].GetDepthSlice();
        setup.mipLevel = pass.attachments[0].GetMipLevel();
        setup.cubemapFace = pass.attachments[0].GetCubeFace();
    }
    m_CurrentRTFormat = -1;
    ++m_Stats.GetUpload().renderTargetChanges;
    SetRenderTarget(setup);
    // SetRenderTarget has just zeroed the clear values, so they can only be filled in after it.
    for (int i = 0; i < 8; ++i)
        m_FBOColorClear[i] = colorClears[i];
    m_FBODepthClear = depthClear;
    m_FBOStencilClear = stencilClear;
    // The first sub-pass needs its remaps too; later ones come through the same function.
    NextSubPassImpl();
}

namespace
{
// Nibble i names the colour target of the sub-pass's i-th attachment: attachment
// indices skip the depth attachment.
uint32_t SubPassRemap(const std::vector<int>& attachments, int depthIndex, bool input)
{
    uint32_t remap = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t target = i;
        if (i < attachments.size())
        {
            int c = attachments[i];
            if (input && c == depthIndex)
                c = 7;
            // With depth at attachment 1, the outputs 2 and 0 become targets 1 and 0. The other
            // nibbles keep 2 to 7, which gives 0x76543201. Without a depth attachment the indices
            // pass through unchanged.
            target = uint32_t(depthIndex >= 0 && depthIndex < c ? c - 1 : c) & 0xF;
        }
        remap |= target << (4 * i);
    }
    return remap;
}
} // namespace

void GfxDeviceMetal::NextSubPassImpl()
{
    const int s = GetCurrentSubPass();
    if (m_CurrentRenderPass == nullptr || s < 0 || s >= int(m_CurrentRenderPass->subPasses.size()))
        return;
    const RenderPassSetup::SubPass& sub = m_CurrentRenderPass->subPasses[size_t(s)];
    // Only the remaps change between sub-passes; the encoder and its attachments stay.
    m_SubPassOutputRemap = SubPassRemap(sub.colorAttachments, m_RenderPassDepthIndex, false);
    m_SubPassInputRemap = SubPassRemap(sub.inputAttachments, m_RenderPassDepthIndex, true);
}

void GfxDeviceMetal::EndRenderPassImpl()
{
    m_SubPassInputRemap = m_SubPassOutputRemap = 0x01234567u;
}

void GfxDeviceMetal::FinishCurrentRenderTarget(bool keepTarget)
{
    // Without an open pass even keepTarget false changes nothing: the bound targets stay bound.
    if (!m_FBOActivated)
        return;
    m_Context.EndEncoding();
    for (int i = 0; i < std::clamp(m_FBO.colorCount, 0, 8); ++i)
    {
        RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(m_FBO.color[i].object);
        // Both bits are needed: 0x2 gave the texture its levels in SurfaceDescriptor and 0x80 asks
        // for them to be filled once rendering has ended.
        if (surface != nullptr && surface->texture && (surface->flags & 0x2) && (surface->flags & 0x80))
        {
            if (MTLBlitCommandEncoder* blit = m_Context.GetBlitCommandEncoder())
            {
                blit->generateMipmapsForTexture(surface->texture.get());
                blit->endEncoding();
            }
        }
    }
    if (!keepTarget)
    {
        m_FBO.color[0] = RenderSurfaceHandle(&m_BackBufferColorSurface);
        m_FBO.depth = RenderSurfaceHandle(&m_BackBufferDepthSurface);
        m_FBO.mipLevel = 0;
    }
    const RenderSurfaceBase* color = m_FBO.color[0].object;
    const int mip = std::clamp(m_FBO.mipLevel, 0, 15);
    m_FBOViewport = m_FBOScissor = RectT<int>(0, 0, color != nullptr ? std::max(color->width >> mip, 1) : 0,
                                              color != nullptr ? std::max(color->height >> mip, 1) : 0);
    m_FBOActivated = false;
    m_CurrentRTFormat = -1;
}

void GfxDeviceMetal::PrepareRenderTargetIfNeeded()
{
    // With no clear flags the 1.0 and the zeros are not read; the load actions in m_FBO and the
    // clear values stored beside it decide.
    if (!m_FBOActivated)
        SetupMetalFBO(0, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
}

void GfxDeviceMetal::Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    // An open pass is ended and reopened with the clear as its load actions:
    // the other attachments load what they hold.
    if (m_FBOActivated)
    {
        // The clear has to be part of opening a pass, as Metal has no clear command inside one.
        // The reset comes before the new setup, or attachments whose clear has already run would
        // be cleared again and lose what was drawn.
        m_Context.EndEncoding();
        m_FBOActivated = false;
        ResetLoadActions();
    }
    SetupMetalFBO(flags, color, depth, stencil);
}

// Opens the Metal pass for m_FBO. Attachments named in clearFlags are cleared to the given values;
// the others follow their load actions and the stored clear values. If nothing can be attached or
// no encoder comes back, m_FBOActivated stays false, and the next prepare or clear tries again.
void GfxDeviceMetal::SetupMetalFBO(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    MTLRenderPassDescriptor pass;
    bool any = false;
    for (int i = 0; i < std::clamp(m_FBO.colorCount, 0, 8); ++i)
    {
        ColorRenderSurfaceMetal* surface = static_cast<ColorRenderSurfaceMetal*>(m_FBO.color[i].object);
        if (surface == nullptr)
            continue;
        EnsureColorSurfaceIsReady(surface); // the drawable, acquired as late as this
        if (!surface->texture)
            continue;
        MTLRenderPassColorAttachmentDescriptor& attachment = pass.colorAttachments[i];
        attachment.texture = surface->texture;
        MTLTexture* resolve = surface->samples >= 2 ? surface->resolveTexture.get() : nullptr;
        // This surface asks for the resolved texture, and the device cannot keep the samples and
        // resolve in one pass. The single-sample texture is therefore rendered to directly, and no
        // resolve follows.
        if (resolve != nullptr && (surface->metalFlags & kMetalFlagUseResolved) && !caps.m_MetalHasStoreAndResolve)
        {
            attachment.texture = resolve;
            resolve = nullptr;
        }
        MipSlicePlane(*surface, m_FBO.mipLevel, m_FBO.cubemapFace, m_FBO.depthSlice, attachment);
        // A colour clear covers every bound colour target with one colour, while a load action of
        // clear uses the value kept for each target.
        const ColorRGBAf clear = (clearFlags & kGfxClearColor) ? color : m_FBOColorClear[i];
        attachment.clearColor = {clear.r, clear.g, clear.b, clear.a};
        const uint8_t load = (clearFlags & kGfxClearColor) ? 1 : m_FBO.colorLoadAction[i];
        // Load actions are stored as numbers: 1 clears, 2 leaves the old contents undefined, any
        // other value loads.
        attachment.loadAction = load == 1 ? MTLLoadActionClear : load == 2 ? MTLLoadActionDontCare : MTLLoadActionLoad;
        // Store action 3 drops the result when the pass ends. MultisampleResolve keeps just the
        // resolved texture; where the device can do both, the samples are stored as well, so a
        // later pass can load them.
        if (m_FBO.colorStoreAction[i] == 3)
            attachment.storeAction = MTLStoreActionDontCare;
        else if (resolve != nullptr)
            attachment.storeAction = caps.m_MetalHasStoreAndResolve ? MTLStoreActionStoreAndMultisampleResolve
                                                                    : MTLStoreActionMultisampleResolve;
        else
            attachment.storeAction = MTLStoreActionStore;
        attachment.resolveTexture = resolve;
        MipSlicePlane(*surface, m_FBO.mipLevel, m_FBO.cubemapFace, m_FBO.depthSlice, attachment);
        attachment.resolveLevel = attachment.level;
        attachment.resolveSlice = attachment.slice;
        // Overrides the choice above: Metal then expects the store action on the encoder, before
        // encoding ends.
        if (caps.m_MetalUseDeferredStoreActions)
            attachment.storeAction = MTLStoreActionUnknown;
        any = true;
    }
    DepthRenderSurfaceMetal* depthSurface = static_cast<DepthRenderSurfaceMetal*>(m_FBO.depth.object);
    if (depthSurface != nullptr && !IsDummy(depthSurface))
    {
        const bool useResolved = (depthSurface->metalFlags & kMetalFlagUseResolved) && !caps.m_MetalHasStoreAndResolve;
        // A resolved depth texture is made on first use. SurfaceDescriptor returns one sample for
        // it, because the surface carries kMetalFlagUseResolved, and store action 3 drops its
        // contents after the pass.
        if (depthSurface->samples > 1 && useResolved && !depthSurface->resolvedDepthTexture && depthSurface->texture)
        {
            MTLTextureDescriptor desc = SurfaceDescriptor(
                *depthSurface, metal::DepthPixelFormat(depthSurface->depthFormat != 0 ? depthSurface->depthFormat
                                                                                      : m_DefaultDepthFormat));
            depthSurface->resolvedDepthTexture = NewTexture(desc);
            m_FBO.depthStoreAction = 3;
        }
        if (depthSurface->texture)
        {
            MTLRenderPassDepthAttachmentDescriptor& attachment = pass.depthAttachment;
            attachment.texture = useResolved && depthSurface->resolvedDepthTexture ? depthSurface->resolvedDepthTexture
                                                                                   : depthSurface->texture;
            MipSlicePlane(*depthSurface, m_FBO.mipLevel, m_FBO.cubemapFace, m_FBO.depthSlice, attachment);
            if (clearFlags & kGfxClearDepth)
            {
                // Depth is reversed on the way to Metal, so the clear value is mirrored: 1 becomes
                // 0 and 0 becomes 1.
                attachment.clearDepth = 1.0 - double(depth);
                attachment.loadAction = MTLLoadActionClear;
            }
            else
            {
                attachment.clearDepth = 1.0 - double(m_FBODepthClear);
                const uint8_t load = m_FBO.depthLoadAction;
                attachment.loadAction = load == 1   ? MTLLoadActionClear
                                        : load == 2 ? MTLLoadActionDontCare
                                                    : MTLLoadActionLoad;
            }
            attachment.storeAction = m_FBO.depthStoreAction == 3 ? MTLStoreActionDontCare : MTLStoreActionStore;
            // Depth is resolved only if the resolved texture is a second target and not the one
            // being rendered to. Storing the samples is given up for it.
            if (depthSurface->resolvedDepthTexture && !(depthSurface->metalFlags & kMetalFlagUseResolved) &&
                caps.m_MetalHasDepthResolve && !caps.m_MetalHasStoreAndResolve && depthSurface->samples > 1)
            {
                attachment.storeAction = MTLStoreActionMultisampleResolve;
                attachment.resolveTexture = depthSurface->resolvedDepthTexture;
            }
            if (caps.m_MetalUseDeferredStoreActions)
                attachment.storeAction = MTLStoreActionUnknown;
            any = true;
        }
        if (depthSurface->stencilTexture)
        {
            MTLRenderPassStencilAttachmentDescriptor& attachment = pass.stencilAttachment;
            // Stencil follows the choice made for depth, since the attachments of a pass must
            // agree in sample count.
            attachment.texture = useResolved && depthSurface->resolvedStencilTexture
                                     ? depthSurface->resolvedStencilTexture
                                     : depthSurface->stencilTexture;
            MipSlicePlane(*depthSurface, m_FBO.mipLevel, m_FBO.cubemapFace, m_FBO.depthSlice, attachment);
            if (clearFlags & kGfxClearStencil)
            {
                attachment.clearStencil = stencil;
                attachment.loadAction = MTLLoadActionClear;
            }
            else
            {
                attachment.clearStencil = m_FBOStencilClear;
                // There is one pair of load and store actions for depth and stencil, so the two
                // are loaded, cleared or dropped together unless the clear flags part them.
                const uint8_t load = m_FBO.depthLoadAction;
                attachment.loadAction = load == 1   ? MTLLoadActionClear
                                        : load == 2 ? MTLLoadActionDontCare
                                                    : MTLLoadActionLoad;
            }
            attachment.storeAction = m_FBO.depthStoreAction == 3 ? MTLStoreActionDontCare : MTLStoreActionStore;
            if (caps.m_MetalUseDeferredStoreActions)
                attachment.storeAction = MTLStoreActionUnknown;
            any = true;
        }
    }
    if (!any)
        return; // nothing to render into (no back buffer from the shell yet)
    // The order counts: an encoder needs a command buffer, and an open compute encoder would block
    // the new render encoder.
    m_Context.PrepareCommandBufferIfNeeded();
    m_Context.EndComputeEncoding();
    m_Context.CreateNewEncoder(pass);
    if (!m_Context.RenderEncoder())
        return;
    // A new encoder starts empty. Textures are bound again here, and InvalidateState makes later
    // draws set the rest.
    m_Textures.ReapplyTextures(m_Context.RenderEncoder());
    InvalidateState();
    // Set before the last call, which does nothing while no pass is active.
    m_FBOActivated = true;
    UpdateViewportAndScissor();
}

// Called when a pass is interrupted, so the next one loads what the last one drew. A load action
// of 1 left in place would run the clear twice.
void GfxDeviceMetal::ResetLoadActions()
{
    if (m_FBO.color[0].object != nullptr)
        m_FBO.color[0].object->loadAction = 0;
    if (m_FBO.depth.object != nullptr)
        m_FBO.depth.object->loadAction = 0;
    m_FBO.colorLoadAction[0] = 0;
    for (int i = 1; i < 8; ++i)
        if (m_FBO.colorLoadAction[i] == 1)
            m_FBO.colorLoadAction[i] = 0;
    m_FBO.depthLoadAction = 0;
}

// Viewport and scissor.

void GfxDeviceMetal::UpdateViewportAndScissor()
{
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    // Without a pass the rectangles just wait in m_FBOViewport and m_FBOScissor; SetupMetalFBO
    // calls this again once the encoder exists.
    if (!m_FBOActivated || encoder == nullptr)
        return;
    MTLViewport viewport;
    viewport.originX = m_FBOViewport.x;
    viewport.originY = m_FBOViewport.y;
    viewport.width = m_FBOViewport.width;
    viewport.height = m_FBOViewport.height;
    encoder->setViewport(viewport);
    // A new encoder starts with a scissor over the full target, so nothing is set while scissoring
    // is off. Negative values are raised to 0, because -5 as unsigned would be 4294967291.
    if (m_ScissorEnabled)
    {
        MTLScissorRect scissor;
        scissor.x = uint32_t(std::max(m_FBOScissor.x, 0));
        scissor.y = uint32_t(std::max(m_FBOScissor.y, 0));
        scissor.width = uint32_t(std::max(m_FBOScissor.width, 0));
        scissor.height = uint32_t(std::max(m_FBOScissor.height, 0));
        encoder->setScissorRect(scissor);
    }
}

void GfxDeviceMetal::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    RectT<int> flipped = rect;
    GfxDevice::FlipRectForSurface(m_FBO.color[0].object, flipped);
    // In side-by-side stereo the rectangle is only stored here and not applied.
    if (m_SinglePassStereo != kSinglePassStereoSideBySide)
        ApplyViewport(flipped);
}

void GfxDeviceMetal::ApplyViewport(const RectT<int>& rect)
{
    m_FBOViewport = rect;
    UpdateViewportAndScissor();
}

void GfxDeviceMetal::SetScissorRect(const RectT<int>& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = true;
    RectT<int> flipped = rect;
    GfxDevice::FlipRectForSurface(m_FBO.color[0].object, flipped);
    m_FBOScissor = flipped;
    UpdateViewportAndScissor();
}

void GfxDeviceMetal::DisableScissor()
{
    const RenderSurfaceBase* color = m_FBO.color[0].object;
    m_FBOScissor = RectT<int>(0, 0, color != nullptr ? color->width : 0, color != nullptr ? color->height : 0);
    // The encoder keeps its last scissor until told otherwise, so switching off means setting a
    // rectangle that covers the whole surface. UpdateViewportAndScissor would not do it once
    // m_ScissorEnabled is false.
    if (MTLRenderCommandEncoder* encoder = m_FBOActivated ? m_Context.RenderEncoder() : nullptr)
    {
        MTLScissorRect scissor;
        scissor.width = uint32_t(std::max(m_FBOScissor.width, 0));
        scissor.height = uint32_t(std::max(m_FBOScissor.height, 0));
        encoder->setScissorRect(scissor);
    }
    m_ScissorEnabled = false;
}

// The blit quad.

namespace gfx_device_metal_targets_detail
{
// The vertex shader takes the position from xy and the texture coordinates from zw of a single
// attribute, so one buffer of four float4 values is the whole input. The sampler filters linearly,
// which lets source and target differ in size.
const char kBlitSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct AppData { float4 in_pos [[attribute(0)]]; };\n"
    "struct VProgOutput { float4 out_pos [[position]]; float2 texcoord; };\n"
    "struct FShaderOutput { half4 frag_data [[color(0)]]; };\n"
    "vertex VProgOutput vprog(AppData input [[stage_in]])\n"
    "{\n"
    "    VProgOutput out = { float4(input.in_pos.xy, 0, 1), input.in_pos.zw };\n"
    "    return out;\n"
    "}\n"
    "constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);\n"
    "fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]])\n"
    "{\n"
    "    FShaderOutput out = { tex.sample(blit_tex_sampler, input.texcoord) };\n"
    "    return out;\n"
    "}\n";
} // namespace gfx_device_metal_targets_detail

void GfxDeviceMetal::BlitFramebuffer(TextureID textureID, bool keepAspect)
{
    TexturesMetal::Entry* entry = m_Textures.Find(textureID);
    // A multisampled texture cannot be sampled as texture2d, so the resolved one is preferred when
    // there is one.
    MTLTexture* source = entry != nullptr ? (entry->resolved ? entry->resolved.get() : entry->texture.get()) : nullptr;
    const ColorRenderSurfaceMetal* targetSurface = static_cast<const ColorRenderSurfaceMetal*>(m_FBO.color[0].object);
    MTLTexture* target = targetSurface != nullptr ? targetSurface->texture.get() : nullptr;
    BlitFramebufferAtSliceAndLevel(source, 0, 0, target, 0, 0, keepAspect);
}

void GfxDeviceMetal::BlitFramebufferAtSliceAndLevel(MTLTexture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                                    MTLTexture* target, uint32_t targetSlice, uint32_t targetLevel,
                                                    bool keepAspect)
{
    if (source == nullptr || target == nullptr || !metal::g_Device)
        return;
    MTLRef<MTLTexture> sourceView;
    if (sourceSlice != 0 || sourceLevel != 0 || source->textureType() != MTLTextureType2D)
    {
        // The quad samples a plain 2D texture: one slice and level of the source seen as one.
        if (!GetGraphicsCaps().m_MetalHasTextureViews)
        {
            printf_console("Metal: device doesn't support creating texture view with specific slice and level, "
                           "skipping blit\n");
            return;
        }
        // One level and one slice are seen as a 2D texture of their own, so level 0 of the view is
        // sourceLevel of the source, and the width and height read further down are those of that
        // level. sourceView holds the view until the function returns.
        sourceView = MTLRef<MTLTexture>::Adopt(source->newTextureViewWithPixelFormat(
            source->pixelFormat(), MTLTextureType2D, sourceLevel, 1, sourceSlice, 1));
        if (!sourceView)
            return;
        source = sourceView.get();
    }
    // Functions and quad are made on the first blit and kept. If the library fails, m_BlitVertex
    // stays empty and the next blit tries again.
    if (!m_BlitVertex)
    {
        MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::Adopt(
            CreateMTLLibraryFromSource(kBlitSource, sizeof(kBlitSource) - 1, true, MetalIORemapState()));
        if (library)
        {
            m_BlitVertex = MTLRef<MTLFunction>::Adopt(library->newFunctionWithName("vprog"));
            m_BlitFragment = MTLRef<MTLFunction>::Adopt(library->newFunctionWithName("fshader"));
        }
        // Each group of four is x, y, u, v. The top left corner (-1, 1) reads the texture origin
        // (0, 0), as v runs downwards in Metal, so the picture stays upright. The six indices form
        // two triangles sharing the edge between vertices 0 and 2.
        const float vertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_BlitVertices = MTLRef<MTLBuffer>::Adopt(metal::g_Device->newBufferWithBytes(vertices, sizeof(vertices), 0));
        m_BlitIndices = MTLRef<MTLBuffer>::Adopt(metal::g_Device->newBufferWithBytes(indices, sizeof(indices), 0));
    }
    // A pipeline is tied to the pixel format of its target. Only the latest one is kept, so blits
    // that alternate between two formats build one each time.
    if (!m_BlitPipeline || m_BlitTargetFormat != target->pixelFormat())
    {
        MTLRenderPipelineDescriptor desc;
        desc.colorAttachments[0].pixelFormat = target->pixelFormat();
        desc.vertexFunction = m_BlitVertex;
        desc.fragmentFunction = m_BlitFragment;
        desc.vertexDescriptor.attributes[0].format = MTLVertexFormatFloat4;
        desc.vertexDescriptor.layouts[0].stride = 16;
        desc.vertexDescriptor.layouts[0].used = true;
        desc.label = "Final Blit";
        MTLNSError error;
        m_BlitPipeline =
            MTLRef<MTLRenderPipelineState>::Adopt(metal::g_Device->newRenderPipelineStateWithDescriptor(desc, &error));
        if (!m_BlitPipeline)
            printf_console("Metal: Error creating pipeline state: %s\n%s\n", error.localizedDescription.c_str(),
                           error.localizedFailureReason.c_str());
        m_BlitTargetFormat = target->pixelFormat();
    }
    // The blit opens a pass of its own, so the current one has to end; PrepareRenderTargetIfNeeded
    // opens it again for the next draw.
    if (m_FBOActivated)
    {
        m_Context.EndEncoding();
        m_FBOActivated = false;
    }
    const int targetWidth = int(target->levelWidth(targetLevel)), targetHeight = int(target->levelHeight(targetLevel));
    RectT<int> rect(0, 0, targetWidth, targetHeight);
    if (keepAspect)
        rect = GfxDevice::GetDrawRect(int(source->width()), int(source->height()), targetWidth, targetHeight);
    // True when the picture leaves bars, as with a rectangle 1200 wide in a target 1600 wide. The
    // bars need the black clear, whereas a quad over the full target writes each pixel, so the old
    // contents need not be loaded.
    const bool partial = rect.width != targetWidth || rect.height != targetHeight;
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].slice = targetSlice;
    pass.colorAttachments[0].level = targetLevel;
    pass.colorAttachments[0].loadAction = partial ? MTLLoadActionClear : MTLLoadActionDontCare;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 1};
    pass.colorAttachments[0].storeAction = MTLStoreActionStore;
    m_Context.CreateNewEncoder(pass);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (encoder == nullptr)
        return;
    // The quad spans the whole viewport, so narrowing the viewport places the picture; by default
    // it covers the target level.
    if (partial)
    {
        MTLViewport viewport;
        viewport.originX = rect.x;
        viewport.originY = rect.y;
        viewport.width = rect.width;
        viewport.height = rect.height;
        encoder->setViewport(viewport);
    }
    encoder->setRenderPipelineState(m_BlitPipeline.get());
    encoder->setCullMode(MTLCullModeNone);
    encoder->setVertexBuffer(m_BlitVertices.get(), 0, 0);
    encoder->setFragmentTexture(source, 0);
    encoder->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, m_BlitIndices.get(), 0, 1);
    m_Context.EndEncoding();
    // The pipeline, buffer and texture set on the blit's encoder did not pass through the device's
    // own state tracking.
    InvalidateState();
}

// Copies and read-back.

void GfxDeviceMetal::DescribeCopy(MTLTexture* source, MTLTexture* destination, bool region, CopyTextureDescriptor& out)
{
    // out.valid stays false until the end, so each early return hands back a description that
    // CopyTextureImpl refuses.
    out = CopyTextureDescriptor();
    if (source == nullptr || destination == nullptr)
        return;
    out.source = source;
    out.destination = destination;
    out.elementCount = std::min(source->sliceCount(), destination->sliceCount());
    out.mipCount = std::min(source->mipmapLevelCount(), destination->mipmapLevelCount());
    out.blockSize = metal::TextureFormatBlockSize(source->pixelFormat());
    if (source->pixelFormat() != destination->pixelFormat())
    {
        // A destination that can be rendered to converts by drawing, unless a
        // region was asked; another is seen in the source's format and takes the
        // bytes as they are.
        if (!region && metal::IsColorRenderable(destination->pixelFormat()))
            out.useBlit = false;
        else
        {
            const uint32_t sourceSlices = source->sliceCount(), destinationSlices = destination->sliceCount();
            if (!GetGraphicsCaps().m_MetalHasTextureViews)
                out.destinationView =
                    MTLRef<MTLTexture>::Adopt(destination->newTextureViewWithPixelFormat(source->pixelFormat()));
            else if (destinationSlices < sourceSlices)
                out.destinationView = MTLRef<MTLTexture>::Adopt(destination->newTextureViewWithPixelFormat(
                    source->pixelFormat(), source->textureType(), 0, out.mipCount, 0, sourceSlices));
            else
                out.destinationView = MTLRef<MTLTexture>::Adopt(destination->newTextureViewWithPixelFormat(
                    source->pixelFormat(), destination->textureType(), 0, out.mipCount, 0, destinationSlices));
            if (!out.destinationView)
                return; // no view reinterprets formats of other sizes
            // out.destination is a bare pointer; destinationView beside it keeps the view alive as
            // long as the description.
            out.destination = out.destinationView.get();
        }
    }
    out.valid = true;
}

void GfxDeviceMetal::DescribeCopy(TextureID src, TextureID dst, bool region, CopyTextureDescriptor& out)
{
    out = CopyTextureDescriptor();
    TexturesMetal::Entry* source = m_Textures.Find(src);
    TexturesMetal::Entry* destination = m_Textures.Find(dst);
    if (source == nullptr || destination == nullptr)
        return;
    DescribeCopy(source->resolved ? source->resolved.get() : source->texture.get(), destination->texture.get(), region,
                 out);
}

void GfxDeviceMetal::CopyTextureImpl(const CopyTextureDescriptor& copy, uint32_t srcElement, uint32_t srcMip,
                                     uint32_t srcX, uint32_t srcY, uint32_t srcZ, uint32_t dstElement, uint32_t dstMip,
                                     uint32_t dstX, uint32_t dstY, uint32_t dstZ, uint32_t elementCount,
                                     uint32_t mipCount, uint32_t width, uint32_t height, uint32_t depth)
{
    MTLTexture* source = copy.source;
    MTLTexture* destination = copy.destination;
    if (!copy.valid || destination == nullptr)
        return;
    // Metal needs the render encoder closed first. Load actions are reset so that the pass, when
    // opened again, keeps what was drawn.
    if (m_FBOActivated)
    {
        m_Context.EndEncoding();
        m_FBOActivated = false;
        ResetLoadActions();
    }
    // PVRTC textures are copied whole only.
    auto partOf = [](MTLTexture* texture, uint32_t mip, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
    {
        // w and h are compared with the size of the level: a 64 by 64 copy is whole at mip 1 of a
        // 128 by 128 texture but a part at mip 0.
        return metal::IsPVRTCFormat(texture->pixelFormat()) &&
               (x != 0 || y != 0 || w < texture->levelWidth(mip) || h < texture->levelHeight(mip));
    };
    if (partOf(source, srcMip, srcX, srcY, width, height) || partOf(destination, dstMip, dstX, dstY, width, height))
    {
        printf_console("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel "
                       "format\n");
        return;
    }
    if (!copy.useBlit)
    {
        // Drawn: positions and sizes do not apply.
        for (uint32_t i = 0; i < elementCount; ++i)
            for (uint32_t j = 0; j < mipCount; ++j)
                BlitFramebufferAtSliceAndLevel(source, srcElement + i, srcMip + j, destination, dstElement + i,
                                               dstMip + j, false);
        return;
    }
    // Cut to the levels that exist on both sides. From srcMip 2 of a texture with 5 levels, 4
    // asked levels become 3; a start past the end gives 0, without the subtraction wrapping.
    if (srcMip + mipCount > source->mipmapLevelCount())
        mipCount = source->mipmapLevelCount() > srcMip ? source->mipmapLevelCount() - srcMip : 0;
    if (dstMip + mipCount > destination->mipmapLevelCount())
        mipCount = destination->mipmapLevelCount() > dstMip ? destination->mipmapLevelCount() - dstMip : 0;
    if (elementCount == 0 || mipCount == 0)
        return;
    MTLBlitCommandEncoder* blit = m_Context.GetBlitCommandEncoder();
    if (blit == nullptr)
        return;
    const uint32_t block = copy.blockSize;
    for (uint32_t i = 0; i < elementCount; ++i)
        for (uint32_t k = 0; k < mipCount; ++k)
        {
            const MTLOrigin from{srcX >> k, srcY >> k, srcZ >> k};
            const MTLOrigin to{dstX >> k, dstY >> k, dstZ >> k};
            // A level smaller than a compression block still takes a whole block: width 8 at k 2
            // would be 2, and with 4 by 4 blocks 4 is copied.
            const MTLSize size{std::max(width >> k, block), std::max(height >> k, block), std::max(depth >> k, 1u)};
            blit->copyFromTexture(source, srcElement + i, srcMip + k, from, size, destination, dstElement + i,
                                  dstMip + k, to);
        }
    blit->endEncoding();
}

void GfxDeviceMetal::CopyTextureImpl(MTLTexture* source, MTLTexture* destination)
{
    CopyTextureDescriptor copy;
    DescribeCopy(source, destination, false, copy);
    if (!copy.valid)
        return;
    // Both textures' levels bound the copy: the smaller of the two at level 0.
    const uint32_t width = std::min(source->width(), copy.destination->width());
    const uint32_t height = std::min(source->height(), copy.destination->height());
    const uint32_t depth = std::max(std::min(source->depth(), copy.destination->depth()), 1u);
    CopyTextureImpl(copy, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, copy.elementCount, copy.mipCount, width, height, depth);
}

void GfxDeviceMetal::CopyTexture(TextureID src, TextureID dst)
{
    TexturesMetal::Entry* source = m_Textures.Find(src);
    TexturesMetal::Entry* destination = m_Textures.Find(dst);
    if (source == nullptr || destination == nullptr)
        return;
    CopyTextureImpl(source->resolved ? source->resolved.get() : source->texture.get(), destination->texture.get());
}

void GfxDeviceMetal::CopyTexture(TextureID src, int srcElement, int srcMip, int, TextureID dst, int dstElement,
                                 int dstMip, int)
{
    CopyTextureDescriptor copy;
    DescribeCopy(src, dst, false, copy);
    if (!copy.valid || srcElement < 0 || srcMip < 0 || dstElement < 0 || dstMip < 0)
        return;
    // The full size of the source level: 256 wide at mip 3 is 32.
    const uint32_t width = std::max(copy.source->width() >> uint32_t(srcMip), 1u);
    const uint32_t height = std::max(copy.source->height() >> uint32_t(srcMip), 1u);
    CopyTextureImpl(copy, uint32_t(srcElement), uint32_t(srcMip), 0, 0, 0, uint32_t(dstElement), uint32_t(dstMip), 0, 0,
                    0, 1, 1, width, height, 1);
}

void GfxDeviceMetal::CopyTexture(TextureID src, int srcElement, int srcMip, int, int srcX, int srcY, int srcWidth,
                                 int srcHeight, TextureID dst, int dstElement, int dstMip, int, int dstX, int dstY)
{
    CopyTextureDescriptor copy;
    // With region true, differing formats go through a view and not through drawing, because the
    // drawn path ignores positions and sizes.
    DescribeCopy(src, dst, true, copy);
    if (!copy.valid || srcElement < 0 || srcMip < 0 || dstElement < 0 || dstMip < 0 || srcX < 0 || srcY < 0 ||
        dstX < 0 || dstY < 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    CopyTextureImpl(copy, uint32_t(srcElement), uint32_t(srcMip), uint32_t(srcX), uint32_t(srcY), 0,
                    uint32_t(dstElement), uint32_t(dstMip), uint32_t(dstX), uint32_t(dstY), 0, 1, 1, uint32_t(srcWidth),
                    uint32_t(srcHeight), 1);
}

void GfxDeviceMetal::ReadPixelsToImage(RenderSurfaceBase* base, int x, int y, int width, int height, uint8_t* out,
                                       uint32_t outRowBytes, TextureFormat outFormat, bool flip)
{
    // Reading back splits the pass, so what has been drawn must be loaded when it goes on.
    ResetLoadActions();
    ColorRenderSurfaceMetal* surface = static_cast<ColorRenderSurfaceMetal*>(base);
    MTLTexture* texture = surface->resolveTexture ? surface->resolveTexture.get() : surface->texture.get();
    if (m_FBOActivated)
    {
        m_Context.EndEncoding();
        m_FBOActivated = false;
    }
    // getBytes reads memory directly and does not wait for the GPU. The work recorded so far has
    // to be submitted and finished, or old pixels would come back. The callers need a new command
    // buffer afterwards.
    m_Context.CommitCommandBuffer(MetalContext::kCommitWaitCompleted);
    if (texture == nullptr)
        return;
    // Turns a bottom-based y into a top-based one: in a surface 100 high, 20 rows from y 10 start
    // at row 70.
    if (!m_InvertProjectionMatrix)
        y = surface->height - y - height;
    if (texture->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in "
                    "PlayerSettings.");
        return;
    }
    const TextureFormat format = metal::OrreryTextureFormat(texture->pixelFormat());
    // The pixels are first taken in the texture's own format; BlitImage converts to outFormat at
    // the end.
    const uint32_t rowBytes = uint32_t(GetRowBytesFromWidthAndFormat(width, format));
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height));
    texture->getBytes(pixels.data(), rowBytes,
                      MTLRegionMake2D(uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)), 0);
    // Rows arrive top first; images are bottom first.
    std::vector<uint8_t> flipped(flip ? pixels.size() : 0);
    for (int row = 0; flip && row < height; ++row)
        std::memcpy(flipped.data() + size_t(row) * rowBytes, pixels.data() + size_t(height - 1 - row) * rowBytes,
                    rowBytes);
    ImageReference source(width, height, int(rowBytes), format, flip ? flipped.data() : pixels.data());
    ImageReference destination(width, height, int(outRowBytes), outFormat, out);
    destination.BlitImage(source, ImageReference::BLIT_COPY);
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    RenderSurfaceBase* surface = m_FBO.color[0].object;
    if (surface == nullptr)
        return false;
    // Adding in 64 bits keeps a large left or width from overflowing and slipping through the
    // test.
    if (left < 0 || bottom < 0 || width <= 0 || height <= 0 || int64_t(bottom) + height > surface->height ||
        int64_t(left) + width > surface->width)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    // Memoryless contents exist only within the pass, so nothing is left to read.
    if (surface->flags & kSurfaceMemoryless)
        return false;
    // The destination must hold the rectangle at its offset.
    if (destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() ||
        int64_t(destY) + height > image.GetHeight() || image.GetImageData() == nullptr)
    {
        ErrorString("Reading pixels into a destination too small for the rectangle");
        return false;
    }
    // Whole rows first, then the pixels to the left: with 1024 bytes a row and a 4-byte format,
    // destX 3 and destY 2 start at 2048 + 12 = 2060.
    uint8_t* out = image.GetImageData() + size_t(image.GetRowBytes()) * size_t(destY) +
                   size_t(CalculateImageSize(destX, 1, image.GetFormat()));
    ReadPixelsToImage(surface, left, bottom, width, height, out, uint32_t(image.GetRowBytes()), image.GetFormat());
    // ReadPixelsToImage has committed the command buffer, so the next encoder needs a fresh one.
    m_Context.PrepareCommandBufferIfNeeded();
    m_FBOActivated = false;
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                           int height)
{
    // Opening the pass also fetches the drawable when the back buffer is bound; before that its
    // texture may be missing.
    PrepareRenderTargetIfNeeded();
    ColorRenderSurfaceMetal* from = static_cast<ColorRenderSurfaceMetal*>(m_FBO.color[0].object);
    RenderSurfaceMetal* to = static_cast<RenderSurfaceMetal*>(color.object);
    if (m_Context.RenderEncoder() == nullptr || from == nullptr || to == nullptr || !to->texture)
        return;
    if (from->flags & kSurfaceMemoryless)
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from "
                    "Texture.");
        return;
    }
    MTLTexture* source = from->resolveTexture ? from->resolveTexture.get() : from->texture.get();
    MTLTexture* destination = to->texture.get();
    if (source == nullptr)
        return;
    if (source->isFramebufferOnly())
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted "
                    "backbuffer Use' in PlayerSettings.");
        return;
    }
    // Clipped to both textures, so the copy never reads or writes past either.
    x = std::max(x, 0);
    y = std::max(y, 0);
    // x and y are settled first, since the room left depends on them: a source 100 wide with x 30
    // leaves at most 70.
    width = std::min({width, int(source->width()) - x, int(destination->width())});
    height = std::min({height, int(source->height()) - y, int(destination->height())});
    if (width <= 0 || height <= 0)
        return;
    ResetLoadActions();
    if (source->pixelFormat() == destination->pixelFormat())
    {
        m_Context.EndEncoding();
        m_FBOActivated = false;
        if (MTLBlitCommandEncoder* blit = m_Context.GetBlitCommandEncoder())
        {
            MTLOrigin origin;
            origin.x = uint32_t(x);
            // The origin counts from the top: in a source 100 high, y 10 and height 20 start at
            // row 70.
            origin.y = source->height() - uint32_t(y) - uint32_t(height);
            blit->copyFromTexture(source, 0, 0, origin, {uint32_t(width), uint32_t(height), 1}, destination, 0, 0,
                                  MTLOrigin());
            blit->endEncoding();
        }
        return;
    }
    // Drawing converts formats but fills the whole destination, so this path serves only a grab
    // from the origin that is exactly as large as the destination.
    if (x == 0 && y == 0 && metal::IsColorRenderable(destination->pixelFormat()) &&
        uint32_t(width) == destination->width() && uint32_t(height) == destination->height())
    {
        CopyTextureImpl(source, destination);
        return;
    }
    // Read back and written in the destination's own format, whatever it is.
    const TextureFormat format = metal::OrreryTextureFormat(destination->pixelFormat());
    const uint32_t rowBytes = uint32_t(GetRowBytesFromWidthAndFormat(width, format));
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height));
    // flip is false because replaceRegion wants the top row first, the order in which getBytes
    // delivers the rows.
    ReadPixelsToImage(from, x, y, width, height, pixels.data(), rowBytes, format, false);
    destination->replaceRegion(MTLRegionMake2D(0, 0, uint32_t(width), uint32_t(height)), 0, 0, pixels.data(), rowBytes,
                               rowBytes * uint32_t(height));
    m_Context.PrepareCommandBufferIfNeeded();
    m_FBOActivated = false;
}

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    RenderSurfaceBase* surface = &m_BackBufferColorSurface;
    if (left < 0 || bottom < 0 || int64_t(left) + width > surface->width || int64_t(bottom) + height > surface->height)
        return false;
    // Four bytes per pixel without padding, so rgba32 must hold 4 * width * height bytes: 20000
    // for 100 by 50.
    ReadPixelsToImage(surface, left, bottom, width, height, rgba32, uint32_t(4 * width), TextureFormat(4));
    m_Context.PrepareCommandBufferIfNeeded();
    return true;
}
