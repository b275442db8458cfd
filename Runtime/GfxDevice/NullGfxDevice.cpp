/*
 * Stands in for a GPU by recording state and keeping buffer contents in ordinary memory. Setters
 * store values that the matching getters return, and render surface creation reports success
 * without making anything. Buffers pass through OnCreateBuffer and OnDeleteBuffer, the base
 * class's bookkeeping, around their lifetime. Writes go straight into a buffer's storage, so there
 * is no upload step to wait for.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/GfxDevice/GfxStateCache.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <vector>

namespace null_gfx_device_detail
{
// A buffer in plain memory, so that writes can be read back.
class NullGfxBuffer : public GfxBuffer
{
public:
    // The vector fills its desc.size bytes with zeros, so a buffer made without initial data reads
    // as zero.
    explicit NullGfxBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Data(static_cast<size_t>(desc.size)) {}
    std::vector<uint8_t> m_Data;
};
} // namespace null_gfx_device_detail

using null_gfx_device_detail::NullGfxBuffer;

// One cache per kind of state object. The Create functions return what Intern gives them, and the
// caches last until the device is destroyed.
struct NullGfxDevice::States
{
    GfxStateCache<GfxBlendState, DeviceBlendState> blend;
    GfxStateCache<GfxDepthState, DeviceDepthState> depth;
    GfxStateCache<GfxStencilState, DeviceStencilState> stencil;
    GfxStateCache<GfxRasterState, DeviceRasterState> raster;
};

NullGfxDevice::NullGfxDevice() : GfxThreadableDevice(kMemGfxDevice), m_States(new States())
{
    m_Renderer = kGfxRendererNull;
    m_IsThreadable = true;
}

// Defined here, where States is a complete type, as the unique_ptr needs. The two clean-up calls
// run in this body because virtual calls made from a base destructor would no longer reach this
// class's overrides, such as DeleteBuffer.
NullGfxDevice::~NullGfxDevice()
{
    CleanupSharedBuffers();
    DeleteDynamicVBO();
}

size_t NullGfxDevice::GetLiveBufferCount() const
{
    size_t count = 0;
    // The list is circular and m_LiveBuffers is its head, which is not a buffer: the walk starts
    // after it and ends on coming back to it, so an empty list counts 0.
    for (const GfxBufferListNode* node = m_LiveBuffers->next; node != m_LiveBuffers; node = node->next)
        ++count;
    return count;
}

const DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return m_States->blend.Intern(state);
}

const DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return m_States->depth.Intern(state);
}

const DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return m_States->stencil.Intern(state);
}

const DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return m_States->raster.Intern(state);
}

void NullGfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool NullGfxDevice::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void NullGfxDevice::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
}

void NullGfxDevice::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
}

void NullGfxDevice::SetWireframe(bool wire)
{
    m_Wireframe = wire;
}

bool NullGfxDevice::GetWireframe() const
{
    return m_Wireframe;
}

void NullGfxDevice::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
}

RectT<int> NullGfxDevice::GetViewport() const
{
    return m_Viewport;
}

void NullGfxDevice::SetScissorRect(const RectT<int>& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also switches the scissor on. DisableScissor clears only the flag, so
    // GetScissorRect still returns the last rectangle.
    m_ScissorEnabled = true;
}

void NullGfxDevice::DisableScissor()
{
    m_ScissorEnabled = false;
}

bool NullGfxDevice::IsScissorEnabled() const
{
    return m_ScissorEnabled;
}

RectT<int> NullGfxDevice::GetScissorRect() const
{
    return m_ScissorRect;
}

bool NullGfxDevice::IsShaderActive(ShaderType) const
{
    // The stage is ignored: one flag answers for all of them.
    return m_ShaderActive;
}

GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags)
{
    NullGfxBuffer* buffer = new NullGfxBuffer(desc);
    // Copies the buffer's full size, so initialData must hold at least desc.size bytes.
    if (initialData != nullptr && !buffer->m_Data.empty())
        std::memcpy(buffer->m_Data.data(), initialData, buffer->m_Data.size());
    OnCreateBuffer(buffer);
    return buffer;
}

void NullGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags)
{
    // An unchecked cast: the buffer must come from this class's CreateBuffer.
    NullGfxBuffer* nullBuffer = static_cast<NullGfxBuffer*>(buffer);
    // Replaces the whole contents; data must cover the buffer's full size, as there is no partial
    // update here.
    if (nullBuffer != nullptr && data != nullptr && !nullBuffer->m_Data.empty())
        std::memcpy(nullBuffer->m_Data.data(), data, nullBuffer->m_Data.size());
}

void* NullGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    NullGfxBuffer* nullBuffer = static_cast<NullGfxBuffer*>(buffer);
    // Subtracting after the offset test avoids the wrap that offset + size could have. In a
    // 64-byte buffer, offset 48 with size 16 passes and size 17 gives null.
    if (nullBuffer == nullptr || offset > nullBuffer->m_Data.size() || size > nullBuffer->m_Data.size() - offset)
        return nullptr;
    // Points into the live storage, which is never resized, so it stays valid until DeleteBuffer.
    // What the caller writes is in place at once, which leaves EndBufferWrite nothing to do.
    return nullBuffer->m_Data.data() + offset;
}

void NullGfxDevice::EndBufferWrite(GfxBuffer*, size_t) {}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The bookkeeping has to see the buffer while it still exists.
    OnDeleteBuffer(buffer);
    delete buffer;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    // There are eight colour slots; other indices get a default handle. The index is not compared
    // with colorCount.
    return index >= 0 && index < 8 ? m_ActiveTargets.color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return m_ActiveTargets.depth;
}

int NullGfxDevice::GetActiveRenderTargetCount() const
{
    return m_ActiveTargets.colorCount;
}

size_t NullGfxDevice::RenderSurfaceStructMemorySize(bool)
{
    // No platform data follows the common part, so the base size is enough.
    return sizeof(RenderSurfaceBase);
}

bool NullGfxDevice::CreateColorRenderSurfacePlatform(RenderSurfaceBase*, RenderTextureFormat)
{
    return true;
}

bool NullGfxDevice::CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat)
{
    return true;
}

void NullGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase*) {}

GfxPresentMode NullGfxDevice::GetPresentMode()
{
    return kPresentAfterDraw;
}

void NullGfxDevice::BeginFrame()
{
    m_InsideFrame = true;
}

void NullGfxDevice::EndFrame()
{
    m_InsideFrame = false;
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return new GenericDynamicVBO(*this, kGfxBufferModeDynamic, 64 * 1024, 16 * 1024);
}

void NullGfxDevice::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    m_ActiveTargets = setup;
}
