/*
 * Connects the Metal device with the shell application and with native plug-ins. Sixteen Metal
 * classes are looked up by name in the bundle that the shell provides. For plug-ins, a static
 * registration object arranges for two function tables to be filled and published under separate
 * identifiers. Most table functions first check that the real device is a Metal one and answer
 * null otherwise. Those that return a colour surface's texture first swap in a pending drawable,
 * so the plug-in sees the texture that will be used.
 */
#include "Runtime/GfxDevice/metal/MetalSupport.h"

#include "Platform/Foundation/NSBundle.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace metal
{
// The position of a name is the index of its class in g_MetalClasses, so inserting or reordering
// names shifts the meaning of every later index.
const char* const kMetalClassNames[16] = {"MTLDepthStencilDescriptor",
                                          "MTLStencilDescriptor",
                                          "MTLRenderPipelineDescriptor",
                                          "MTLComputePipelineDescriptor",
                                          "MTLRenderPipelineColorAttachmentDescriptor",
                                          "MTLRenderPassDescriptor",
                                          "MTLRenderPassAttachmentDescriptor",
                                          "MTLRenderPassColorAttachmentDescriptor",
                                          "MTLRenderPassDepthAttachmentDescriptor",
                                          "MTLRenderPassStencilAttachmentDescriptor",
                                          "MTLSamplerDescriptor",
                                          "MTLVertexDescriptor",
                                          "MTLVertexAttributeDescriptor",
                                          "MTLVertexBufferLayoutDescriptor",
                                          "MTLTextureDescriptor",
                                          "MTLCompileOptions"};
// Null until InitMetalSupport has run.
const void* g_MetalClasses[16] = {};
} // namespace metal

void InitMetalSupport()
{
    const OrreryShellCallbacks& shell = *OrreryGetShellCallbacks();
    // A shell without the callback, or one that returns no bundle, leads to sixteen null classes
    // and not to a failure, so users must check the entry they read.
    NSBundle* bundle = shell.MetalBundle != nullptr ? static_cast<NSBundle*>(shell.MetalBundle()) : nullptr;
    for (int i = 0; i < 16; ++i)
        metal::g_MetalClasses[i] = bundle != nullptr ? bundle->classNamed(metal::kMetalClassNames[i]) : nullptr;
}

namespace metal_support_detail
{
GfxDeviceMetal* RealMetalDevice()
{
    // The cast yields null when another kind of device is active; the functions below use that as
    // their test for Metal.
    return dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice());
}

void* MetalBundleImpl()
{
    // Unlike its neighbours this does not ask for a Metal device, because the bundle comes from
    // the shell.
    const OrreryShellCallbacks& shell = *OrreryGetShellCallbacks();
    return shell.MetalBundle != nullptr ? shell.MetalBundle() : nullptr;
}
void* MetalDeviceImpl()
{
    // A plain pointer: g_Device keeps its reference, and the plug-in receives none.
    return RealMetalDevice() != nullptr ? metal::g_Device.get() : nullptr;
}
void* CurrentCommandBufferImpl()
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? device->GetContext().CommandBuffer() : nullptr;
}
void* CurrentCommandEncoderImpl()
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? device->GetContext().RenderEncoder() : nullptr;
}
void EndCurrentCommandEncoderImpl()
{
    // Ending goes through the device's own method and not straight to the encoder; without a Metal
    // device the call does nothing.
    if (GfxDeviceMetal* device = RealMetalDevice())
        device->FinishCurrentRenderTarget(false);
}
void* CurrentRenderPassDescriptorImpl()
{
    GfxDeviceMetal* device = RealMetalDevice();
    const MTLRenderPassDescriptor* pass = device != nullptr ? device->GetContext().PassDescriptor() : nullptr;
    // Each call makes a new copy, and nothing here keeps track of it. Changes the plug-in makes to
    // the copy do not reach the pass in progress.
    return pass != nullptr ? new MTLRenderPassDescriptor(*pass) : nullptr;
}
RenderSurfaceBase* RenderBufferFromHandleImpl(void* handle)
{
    // Asks GetGfxDevice() and not the real device to turn the handle into the native surface that
    // the texture functions below expect.
    return handle != nullptr ? static_cast<RenderSurfaceBase*>(GetGfxDevice().GetNativeRenderSurfacePointer(
                                   static_cast<RenderSurfaceBase*>(handle)))
                             : nullptr;
}
void* TextureFromRenderBufferImpl(RenderSurfaceBase* surface)
{
    if (surface == nullptr || RealMetalDevice() == nullptr)
        return nullptr;
    // A pending drawable would replace the texture, so it has to be acquired before the pointer is
    // read. Depth surfaces have none and skip this.
    if (surface->colorSurface)
        EnsureColorSurfaceIsReady(surface);
    return static_cast<RenderSurfaceMetal*>(surface)->texture.get();
}
void* AAResolvedTextureFromRenderBufferImpl(RenderSurfaceBase* surface)
{
    // The colour test also protects the cast below, since a depth surface has no resolve texture.
    // A surface that is not multisampled can give null.
    if (surface == nullptr || !surface->colorSurface || RealMetalDevice() == nullptr)
        return nullptr;
    EnsureColorSurfaceIsReady(surface);
    return static_cast<ColorRenderSurfaceMetal*>(surface)->resolveTexture.get();
}
void* StencilTextureFromRenderBufferImpl(RenderSurfaceBase* surface)
{
    // The reverse of the test above: only a depth surface may be cast to the type that holds the
    // stencil texture.
    if (surface == nullptr || surface->colorSurface || RealMetalDevice() == nullptr)
        return nullptr;
    return static_cast<DepthRenderSurfaceMetal*>(surface)->stencilTexture.get();
}

// Registered by address, so both tables need static lifetime. They get the same functions and
// differ only in the identifier a plug-in asks for.
IOrreryGraphicsMetal s_OrreryGraphicsMetal = {};
IOrreryGraphicsMetal s_OrreryGraphicsMetalV1 = {};

// Shared by both tables so that they cannot drift apart. A member not set here stays null from the
// static initialisation.
void Fill(IOrreryGraphicsMetal& table)
{
    table.MetalBundle = MetalBundleImpl;
    table.MetalDevice = MetalDeviceImpl;
    table.CurrentCommandBuffer = CurrentCommandBufferImpl;
    table.CurrentCommandEncoder = CurrentCommandEncoderImpl;
    table.EndCurrentCommandEncoder = EndCurrentCommandEncoderImpl;
    table.CurrentRenderPassDescriptor = CurrentRenderPassDescriptorImpl;
    table.RenderBufferFromHandle = RenderBufferFromHandleImpl;
    table.TextureFromRenderBuffer = TextureFromRenderBufferImpl;
    table.AAResolvedTextureFromRenderBuffer = AAResolvedTextureFromRenderBufferImpl;
    table.StencilTextureFromRenderBuffer = StencilTextureFromRenderBufferImpl;
}

// Constructed during static initialisation, when it only passes the function on; the tables are
// filled once the runtime calls it.
RegisterRuntimeInitializeAndCleanup s_Register(StaticInitializeIOrreryGraphicsMetal, nullptr, 0);
} // namespace metal_support_detail

void StaticInitializeIOrreryGraphicsMetal(void*)
{
    using namespace metal_support_detail;
    IOrreryInterfaces* interfaces = GetOrreryInterfaces();
    // Filled before it is registered, so that nobody can look up a table with empty entries.
    Fill(s_OrreryGraphicsMetal);
    interfaces->RegisterInterfaceSplit(kOrreryGraphicsMetalGUIDHigh, kOrreryGraphicsMetalGUIDLow,
                                       reinterpret_cast<IOrreryInterface*>(&s_OrreryGraphicsMetal));
    Fill(s_OrreryGraphicsMetalV1);
    interfaces->RegisterInterfaceSplit(kOrreryGraphicsMetalV1GUIDHigh, kOrreryGraphicsMetalV1GUIDLow,
                                       reinterpret_cast<IOrreryInterface*>(&s_OrreryGraphicsMetalV1));
}

const IOrreryGraphicsMetal& GetOrreryGraphicsMetalTable()
{
    // Its entries are null until StaticInitializeIOrreryGraphicsMetal has run.
    return metal_support_detail::s_OrreryGraphicsMetal;
}

void EnsureColorSurfaceIsReady(RenderSurfaceBase* base)
{
    ColorRenderSurfaceMetal* surface = static_cast<ColorRenderSurfaceMetal*>(base);
    // The order matters: drawableSource belongs to the colour type and may be read only after the
    // flag in the base has confirmed it.
    if (surface == nullptr || !surface->colorSurface || surface->drawableSource == nullptr)
        return;
    const OrreryShellCallbacks& shell = *OrreryGetShellCallbacks();
    MTLTexture* drawable = shell.AcquireDrawableMTL != nullptr
                               ? static_cast<MTLTexture*>(shell.AcquireDrawableMTL(surface->drawableSource))
                               : nullptr;
    if (drawable != nullptr)
    {
        // A multisampled surface keeps its own texture to draw into, and the drawable receives the
        // resolved image. Otherwise the drawable is drawn into directly.
        if (surface->resolveTexture)
            surface->resolveTexture = drawable;
        else
            surface->texture = drawable;
    }
    // Cleared even if no drawable came back, so each source is tried once and later calls return
    // early. After a failure the previous textures stay in place.
    surface->drawableSource = nullptr;
}
