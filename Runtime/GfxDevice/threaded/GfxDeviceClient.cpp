#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace gfx_device_client_detail
{
// Commands that publish nothing are published at least this often, so that a
// long run of them never fills the ring before the render thread sees any.
const int kCommandsPerSubmit = 256;
const uint32_t kStreamChunkSize = 4096;
const size_t kDefaultRingSize = 0x800000;
// GfxReleaseSubProgram's way to a client that is the main device.
bool ReleaseSubProgramThroughClient(GfxDevice& mainDevice, Tintwork::SubProgram* sub, GfxSubProgramFree free);
void FreeClientSurface(ClientRenderSurface* surface);
} // namespace gfx_device_client_detail

using namespace gfx_device_client_detail;

// ---- The recorder half, expanded from GfxDevice.def ----

#define GFX_CLIENT_HAS_BASE_DEFAULT true
#define GFX_CLIENT_HAS_BASE_OPEN false
#define GFX_CLIENT_HAS_BASE_CUSTOM false
#define GFX_CLIENT_HAS_BASE_MAINTHREAD false
// What the client does for itself: the base body, or (without one) the real
// device's answer under its ownership.
#define GFX_CLIENT_LOCAL_DEFAULT(ret, name, args) [&]() -> ret { return this->GfxDevice::name args; }
// The call on the real device, with the client's declarations resolved to its own.
#define GFX_CLIENT_CALL_REAL(ret, name, args)                                                                          \
    [&](GfxDevice& device) -> ret                                                                                      \
    {                                                                                                                  \
        return std::apply(                                                                                             \
            [&](auto&&... values) -> ret                                                                               \
            { return device.name(ResolveForRealDevice(device, static_cast<decltype(values)&&>(values))...); },         \
            std::forward_as_tuple args);                                                                               \
    }
#define GFX_CLIENT_LOCAL_OWNED(ret, name, args)                                                                        \
    [&]() -> ret { return self->template ForwardOwned<ret>(GFX_CLIENT_CALL_REAL(ret, name, args)); }
#define GFX_CLIENT_LOCAL_OPEN GFX_CLIENT_LOCAL_OWNED
#define GFX_CLIENT_LOCAL_CUSTOM GFX_CLIENT_LOCAL_OWNED
#define GFX_CLIENT_LOCAL_MAINTHREAD GFX_CLIENT_LOCAL_OWNED

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-lambda-capture"
#endif
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv)                                                 \
    ret GfxDeviceClientBase::name params cv                                                                            \
    {                                                                                                                  \
        GfxDeviceClientBase* self = const_cast<GfxDeviceClientBase*>(this);                                            \
        return self->Dispatch<command, ret params, GFX_CLIENT_HAS_BASE_##kind>(                                        \
            GFX_CLIENT_CALL_REAL(ret, name, args), GFX_CLIENT_LOCAL_##kind(ret, name, args),                           \
            [&]() { self->WriteArgs args; });                                                                          \
    }
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

GfxDevice& GfxDeviceClientBase::RealDevice() const
{
    return m_RealDevice != nullptr ? static_cast<GfxDevice&>(*m_RealDevice) : GetNullGfxDevice();
}

void GfxDeviceClientBase::SubmitCommands()
{
    // A recording has no reader until it is finished: nothing to publish.
    if (m_CommandQueue == nullptr || m_CommandQueue == m_RecordingQueue)
        return;
    m_CommandQueue->WriteSubmitData();
    m_CommandsSinceSubmit = 0;
}

void GfxDeviceClientBase::EndCommand(GfxCommandSubmit submit)
{
    switch (submit)
    {
    case kGfxCommandSubmitNo:
        if (++m_CommandsSinceSubmit >= kCommandsPerSubmit)
            SubmitCommands();
        break;
    case kGfxCommandSubmitWait:
        SubmitCommands();
        WaitForReply();
        break;
    default:
        SubmitCommands();
        break;
    }
}

void GfxDeviceClientBase::WaitForReply()
{
    // Without a running render thread nothing would ever answer.
    if (m_Worker != nullptr && m_Worker->IsRunning() && m_CommandQueue == m_MainQueue)
        m_Worker->GetReplySemaphore().WaitForSignal();
}

void GfxDeviceClientBase::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    if (byPointer)
        GfxStreamWrite(queue, data);
    else if (size > queue.GetMaxBlockSize())
        queue.WriteStreamingData(data, static_cast<uint32_t>(size), 4, kStreamChunkSize);
    else if (size != 0)
    {
        // The render thread can begin the command while the bytes are copied.
        SubmitCommands();
        if (void* destination = queue.GetWriteDataPointer(size, 4))
            std::memcpy(destination, data, size);
    }
    SubmitCommands();
}

// ---- The client ----

GfxDeviceClient::GfxDeviceClient(MemLabelId label, GfxCreateDeviceFlags flags, size_t ringSize, GfxThreadingMode mode)
    : GfxDeviceClientBase(label)
{
    m_Threaded = mode != kGfxThreadingModeNonThreaded;
    m_Serialize = m_Threaded;
    m_MainSerialize = m_Serialize;
    m_NoWorker = (flags & 1u) != 0;
    m_StateChanged = true;
    SetGfxSubProgramRelease(&ReleaseSubProgramThroughClient);
    // The back-buffer records stand for whatever back buffer the real device has.
    for (ClientRenderSurface* record : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        static_cast<RenderSurfaceBase&>(*record) = RenderSurfaceBase{};
        record->samples = 1;
        record->dim = kTexDim2D;
        record->backBuffer = 1;
    }
    m_BackBufferColor.colorSurface = 1;
    m_ActiveColorSurfaces[0].object = &m_BackBufferColor;
    m_ActiveDepthSurface.object = &m_BackBufferDepth;
    m_ActiveCubeFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    AllocCommandQueue(ringSize != 0 ? ringSize : kDefaultRingSize);
    if (!m_NoWorker && m_MainQueue != nullptr)
        m_MainQueue->SetWriterWaitNotification(&GfxQueueWaitProfiler::Callback, &GetGfxClientWaitProfiler());
    m_WorldMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewDirty = false;
    if (!m_NoWorker)
        m_Worker = CreateGfxDeviceWorker(m_MainQueue);
    m_VertDeclCache = ThreadedVertexDeclarationCache::Acquire();
}

void GfxDeviceClient::AllocCommandQueue(size_t ringSize)
{
    if (m_Threaded)
        m_MainQueue = ORRERY_NEW_ALIGNED(ThreadedStreamBuffer, kMemGfxThread, 64)(ThreadedStreamBuffer::kModeThreaded,
                                                                                  ringSize, m_MemLabel);
    m_RecordingQueue = ORRERY_NEW_ALIGNED(ThreadedStreamBuffer, kMemGfxThread, 64)(ThreadedStreamBuffer::kModeGrowable,
                                                                                   0, kMemGfxThread);
    m_CommandQueue = m_MainQueue;
}

GfxDeviceClient::~GfxDeviceClient()
{
    const bool threadRuns = m_Worker != nullptr && m_Worker->IsRunning();
    m_VertDeclCache->Commit();
    ThreadedVertexDeclarationCache::Release();
    m_VertDeclCache = nullptr;
    DeleteDynamicVBO();
    if (m_DisplayListDepth > 0)
    {
        m_DisplayListDepth = 0;
        m_Serialize = m_MainSerialize;
    }
    // Where the deletions run (forwarded, or on the render thread after the
    // commands that name the buffers); otherwise the slots are freed below.
    if (!m_Serialize || threadRuns)
        DestroyDefaultVertexBuffersThreaded();
    if (m_Threaded && !m_NoWorker && m_RealDevice != nullptr && threadRuns)
    {
        // The render thread finishes what was recorded and leaves its loop.
        m_CommandQueue = m_MainQueue;
        BeginCommand(kGfxCommandClientDestroyed);
        SubmitCommands();
        WaitForReply();
    }
    if (m_Worker != nullptr)
        ORRERY_DELETE(m_Worker, kMemGfxThread);
    // Queued for a render thread that never ran.
    for (const auto& [record, free] : m_UnrunHandOvers)
        free(record);
    m_UnrunHandOvers.clear();
    // Slots left (no render thread ran the deletions): nothing names a wrapper
    // any more, and the buffers the base made there are in the live list.
    for (GfxBuffer*& slot : m_DefaultVertexBuffers)
    {
        auto* buffer = static_cast<ThreadedBuffer*>(slot);
        if (buffer != nullptr && buffer->m_BorrowsRealBuffer)
            ORRERY_DELETE(buffer, kMemGfxThread);
        slot = nullptr;
    }
    // Buffers and surface records the engine did not delete go with the client;
    // their real objects belong to the real device.
    while (m_LiveSurfaces != nullptr)
    {
        ClientRenderSurface* surface = m_LiveSurfaces;
        UnlinkLiveSurface(surface);
        FreeClientSurface(surface);
    }
    while (m_LiveBuffers != nullptr && m_LiveBuffers->next != m_LiveBuffers)
    {
        auto* buffer = static_cast<ThreadedBuffer*>(m_LiveBuffers->next);
        OnDeleteBuffer(buffer);
        ORRERY_FREE(kMemGfxThread, buffer->m_WriteScratch);
        ORRERY_DELETE(buffer, kMemGfxThread);
    }
    if (m_RealDevice != nullptr)
    {
        // The deleting thread owns the real device from here on.
        if (threadRuns)
            m_RealDevice->AcquireThreadOwnership();
        SetRealGfxDeviceThreadID(pthread_self());
        if (m_DestroyRealDevice != nullptr)
            m_DestroyRealDevice(m_RealDevice);
        m_RealDevice = nullptr;
    }
    if (m_MainQueue != nullptr)
        ORRERY_DELETE(m_MainQueue, kMemGfxThread);
    ORRERY_DELETE(m_RecordingQueue, kMemGfxThread);
    m_CommandQueue = nullptr;
}

void GfxDeviceClient::SetRealDevice(GfxThreadableDevice* device)
{
    m_RealDevice = device;
    if (m_Worker != nullptr)
        m_Worker->SetDevice(device);
    if (device == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_CurrentGPU = 0;
        return;
    }
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_CurrentGPU = device->GetCurrentGPU();
    RelinkBackBuffers(*device, &m_BackBufferColor.m_RealSurface, &m_BackBufferDepth.m_RealSurface);
    m_ActiveColorSurfaces[0].object = &m_BackBufferColor;
    m_ActiveDepthSurface.object = &m_BackBufferDepth;
    CreateDefaultVertexBuffersThreaded();
}

void GfxDeviceClient::CreateDefaultVertexBuffersThreaded()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_RealDevice == nullptr || !caps.m_UsesDefaultVertexBuffers)
        return;
    DestroyDefaultVertexBuffersThreaded();
    // Without zero-stride streams the real device replaces a default buffer that
    // is too small for one of its draws, and a wrapper would name a deleted buffer.
    if (!caps.m_HasZeroStrideVertexStreams)
        return;
    GfxDevice& real = *m_RealDevice;
    for (int kind = 0; kind < 2; ++kind)
    {
        GfxBuffer* buffer = real.GetDefaultVertexBuffer(GfxDefaultVertexBufferType(kind), 1).buffer;
        if (buffer == nullptr)
            continue;
        // Not in the live list: the wrapper goes with its slot.
        ThreadedBuffer* wrapper = ORRERY_NEW_ALIGNED(ThreadedBuffer, kMemGfxThread, 16)(buffer->GetDesc());
        wrapper->m_RealBuffer = buffer;
        wrapper->m_BorrowsRealBuffer = true;
        m_DefaultVertexBuffers[kind] = wrapper;
    }
}

void GfxDeviceClient::DestroyDefaultVertexBuffersThreaded()
{
    // A wrapper frees only itself (after the commands that name it when
    // recording); a buffer the base made in its place is the client's own.
    for (GfxBuffer*& slot : m_DefaultVertexBuffers)
    {
        if (slot != nullptr)
            DeleteBuffer(slot);
        slot = nullptr;
    }
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    m_StateChanged = true;
    if (m_Serialize)
    {
        if (m_PresentPending && m_Worker != nullptr && m_Worker->IsRunning())
            m_Worker->GetPresentSemaphore().WaitForSignal();
        m_PresentPending = false;
        BeginCommand(kGfxCommandBeginFrame);
        EndCommand(kGfxCommandSubmitNo);
    }
    else
        RealDevice().BeginFrame();
    m_CurrentGPU = RealDevice().GetCurrentGPU();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    m_StateChanged = true;
    if (m_Serialize)
    {
        BeginCommand(kGfxCommandEndFrame);
        EndCommand(kGfxCommandSubmitNo);
    }
    else
        RealDevice().EndFrame();
    CommitVertexDecls();
}

namespace gfx_device_client_detail
{
void PresentOn(GfxDevice& device, int argument)
{
    if (argument == -1)
        device.PresentFrame();
    else
        device.PresentFrame(static_cast<ShaderChannelMask>(argument));
}
} // namespace gfx_device_client_detail

void GfxDeviceClient::PresentFrame()
{
    PresentFrame(static_cast<ShaderChannelMask>(-1));
}

void GfxDeviceClient::PresentFrame(ShaderChannelMask argument)
{
    const int value = static_cast<int>(argument);
    if (!m_Serialize)
    {
        PresentOn(RealDevice(), value);
        return;
    }
    // Each signal the render thread gives is matched by one wait in BeginFrame.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentFrameCount;
    GfxPresentPayload present{};
    present.signal = wasPending ? 0 : 1;
    present.argument = value;
    present.frame = m_PresentFrameCount;
    BeginCommand(kGfxCommandPresentFrame);
    GfxStreamWrite(*m_CommandQueue, present);
    EndCommand(kGfxCommandSubmitYes);
}

GfxPresentMode GfxDeviceClient::GetPresentMode()
{
    return m_Threaded ? kPresentAfterDraw : RealDevice().GetPresentMode();
}

void GfxDeviceClient::FinishRendering()
{
    RecordingPause pause(*this);
    if (!m_Serialize)
    {
        RealDevice().FinishRendering();
        return;
    }
    BeginCommand(kGfxCommandFinishRendering);
    EndCommand(kGfxCommandSubmitWait);
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    BeginCommand(kGfxCommandInsertCPUFence);
    EndCommand(kGfxCommandSubmitYes);
    m_LastCPUFence = NextGfxCPUFence(m_LastCPUFence);
    return m_LastCPUFence;
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? NextGfxCPUFence(m_LastCPUFence) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (static_cast<int32_t>(fence - m_LastCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker == nullptr || !m_Worker->IsRunning())
        return;
    while (static_cast<int32_t>(fence - m_Worker->GetCPUFenceCount()) > 0)
        m_Worker->GetCPUFenceSemaphore().WaitForSignal();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_ThreadOwnershipCount++ > 0)
        return;
    RecordingPause pause(*this);
    BeginCommand(kGfxCommandAcquireThreadOwnership);
    SubmitCommands();
    if (!m_NoWorker)
        WaitForReply();
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadID(pthread_self());
    m_Serialize = false;
    m_MainSerialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_ThreadOwnershipCount == 0)
    {
        ErrorString("GfxDevice: ReleaseThreadOwnership without AcquireThreadOwnership");
        return;
    }
    if (--m_ThreadOwnershipCount > 0)
        return;
    RecordingPause pause(*this);
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    m_MainSerialize = true;
    BeginCommand(kGfxCommandReleaseThreadOwnership);
    SubmitCommands();
    if (!m_NoWorker)
        WaitForReply();
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatView).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj).SetIdentity();
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj).SetIdentity();
    m_BuiltinParamValues.SetDirty(true);
    m_WorldViewDirty = false;
    GfxDeviceClientBase::InvalidateState();
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        m_Stats.CopyAllDrawStats(RealDevice().GetFrameStats());
        return;
    }
    if (m_Worker != nullptr)
        m_Worker->GetLastFrameStats(m_Stats);
    BeginCommand(kGfxCommandSynchronizeStats);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetClientStats();
    GfxDeviceClientBase::ResetFrameStats();
}

int GfxDeviceClient::GetNumGraphicsJobs(size_t nodeCount)
{
    return RealDevice().GetNumGraphicsJobs(nodeCount);
}

int GfxDeviceClient::GetMinimumNodesPerGraphicsJob()
{
    return RealDevice().GetMinimumNodesPerGraphicsJob();
}

bool GfxDeviceClient::IsRenderTargetConfigValid(uint32_t width, uint32_t height, RenderTextureFormat colorFormat,
                                                DepthBufferFormat depthFormat)
{
    return RealDevice().IsRenderTargetConfigValid(width, height, colorFormat, depthFormat);
}

int GfxDeviceClient::GetDeviceLevel() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDeviceLevel() : 0;
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

int GfxDeviceClient::GetMultiGPUCount()
{
    return RealDevice().GetMultiGPUCount();
}

RenderTextureFormat GfxDeviceClient::GetDefaultRTFormat() const
{
    return RealDevice().GetDefaultRTFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return RealDevice().GetDefaultHDRRTFormat();
}

RenderSurfaceBase* GfxDeviceClient::GetBackBufferColorSurface()
{
    return &m_BackBufferColor;
}

RenderSurfaceBase* GfxDeviceClient::GetBackBufferDepthSurface()
{
    return &m_BackBufferDepth;
}

namespace gfx_device_client_detail
{
// The description of a given record (not its real record) into a back-buffer record.
void TakeBackBufferDesc(ClientRenderSurface& record, const RenderSurfaceBase* given)
{
    if (given == nullptr)
        return;
    if (given != &record)
    {
        const auto* source = static_cast<const ClientRenderSurface*>(given);
        static_cast<RenderSurfaceBase&>(record) = static_cast<const RenderSurfaceBase&>(*source);
        record.m_Extra[0] = source->m_Extra[0];
        record.m_Extra[1] = source->m_Extra[1];
    }
    record.backBuffer = 1;
}
} // namespace gfx_device_client_detail

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDeviceClientBase::SetBackBufferColorDepthSurface(color, depth);
    TakeBackBufferDesc(m_BackBufferColor, color);
    TakeBackBufferDesc(m_BackBufferDepth, depth);
}

size_t GfxDeviceClient::RenderSurfaceStructMemorySize(bool)
{
    return sizeof(ClientRenderSurface);
}

namespace gfx_device_client_detail
{
ClientRenderSurface* NewClientSurface(bool color)
{
    void* memory = ORRERY_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16);
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    ClientRenderSurface* surface = new (memory) ClientRenderSurface();
    surface->samples = 1;
    surface->dim = kTexDim2D;
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

void FreeClientSurface(ClientRenderSurface* surface)
{
    surface->~ClientRenderSurface();
    ORRERY_FREE(kMemGfxThread, surface);
}
} // namespace gfx_device_client_detail

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    // A list replayed twice would allocate two real records behind one.
    RecordingPause pause(*this);
    ClientRenderSurface* surface = NewClientSurface(color);
    LinkLiveSurface(surface);
    if (!m_Serialize)
    {
        surface->m_RealSurface.store(RealDevice().AllocRenderSurface(color), std::memory_order_relaxed);
        return surface;
    }
    BeginCommand(kGfxCommandAllocRenderSurface);
    GfxStreamWriteAll(*m_CommandQueue, surface, color);
    EndCommand(kGfxCommandSubmitNo);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface == &m_BackBufferColor || surface == &m_BackBufferDepth)
        return;
    RecordingPause pause(*this);
    auto* record = static_cast<ClientRenderSurface*>(surface);
    UnlinkLiveSurface(record);
    if (!m_Serialize)
    {
        if (RenderSurfaceBase* real = RealSurface(record))
            RealDevice().DeallocRenderSurface(real);
        FreeClientSurface(record);
        return;
    }
    // The render thread frees the record after every command before that names it.
    BeginCommand(kGfxCommandDeallocRenderSurface);
    GfxStreamWrite(*m_CommandQueue, record);
    EndCommand(kGfxCommandSubmitNo);
    HandOverToRenderThread(record, [](void* p) { FreeClientSurface(static_cast<ClientRenderSurface*>(p)); });
}

void GfxDeviceClient::LinkLiveSurface(ClientRenderSurface* surface)
{
    surface->m_LivePrev = nullptr;
    surface->m_LiveNext = m_LiveSurfaces;
    if (m_LiveSurfaces != nullptr)
        m_LiveSurfaces->m_LivePrev = surface;
    m_LiveSurfaces = surface;
}

void GfxDeviceClient::UnlinkLiveSurface(ClientRenderSurface* surface)
{
    if (surface->m_LivePrev != nullptr)
        surface->m_LivePrev->m_LiveNext = surface->m_LiveNext;
    else if (m_LiveSurfaces == surface)
        m_LiveSurfaces = surface->m_LiveNext;
    if (surface->m_LiveNext != nullptr)
        surface->m_LiveNext->m_LivePrev = surface->m_LivePrev;
    surface->m_LiveNext = surface->m_LivePrev = nullptr;
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* dst, const RenderSurfaceBase* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    auto* destination = static_cast<ClientRenderSurface*>(dst);
    const auto* source = static_cast<const ClientRenderSurface*>(src);
    static_cast<RenderSurfaceBase&>(*destination) = static_cast<const RenderSurfaceBase&>(*source);
    destination->m_Extra[0] = source->m_Extra[0];
    destination->m_Extra[1] = source->m_Extra[1];
    GfxDeviceClientBase::CopyRenderSurfaceDesc(dst, src);
}

namespace gfx_device_client_detail
{
template <class Format>
bool CreateSurfacePlatform(GfxDeviceClient& client, GfxDevice& real, bool forward, RenderSurfaceBase* surface,
                           Format format)
{
    RenderSurfaceBase* realSurface = RealSurface(surface);
    if (!forward || realSurface == nullptr)
        return false;
    CopySurfaceDescToReal(*surface, *realSurface);
    bool created;
    if constexpr (std::is_same_v<Format, RenderTextureFormat>)
        created = real.CreateColorRenderSurfacePlatform(realSurface, format);
    else
        created = real.CreateDepthRenderSurfacePlatform(realSurface, format);
    // Marked as the render thread marks it; the caller marks the client's record.
    if (!created)
        realSurface->flags |= kSurfaceCreateNotCreated;
    (void)client;
    return created;
}
} // namespace gfx_device_client_detail

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format)
{
    if (surface == nullptr)
        return false;
    RecordingPause pause(*this);
    if (!m_Serialize)
        return CreateSurfacePlatform(*this, RealDevice(), true, surface, format);
    // Success at once; a failure shows later as kSurfaceCreateNotCreated in the record's flags.
    BeginCommand(kGfxCommandCreateColorRenderSurfacePlatform);
    GfxStreamWriteAll(*m_CommandQueue, static_cast<ClientRenderSurface*>(surface), format);
    EndCommand(kGfxCommandSubmitNo);
    return true;
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (surface == nullptr)
        return false;
    RecordingPause pause(*this);
    if (!m_Serialize)
        return CreateSurfacePlatform(*this, RealDevice(), true, surface, format);
    BeginCommand(kGfxCommandCreateDepthRenderSurfacePlatform);
    GfxStreamWriteAll(*m_CommandQueue, static_cast<ClientRenderSurface*>(surface), format);
    EndCommand(kGfxCommandSubmitNo);
    return true;
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID originalTextureID)
{
    if (surface == nullptr)
        return;
    RecordingPause pause(*this);
    if (!m_Serialize)
    {
        if (RenderSurfaceBase* real = RealSurface(surface))
        {
            CopySurfaceDescToReal(*surface, *real);
            RealDevice().AliasRenderSurfacePlatform(real, originalTextureID);
        }
        return;
    }
    BeginCommand(kGfxCommandAliasRenderSurfacePlatform);
    GfxStreamWriteAll(*m_CommandQueue, static_cast<ClientRenderSurface*>(surface), originalTextureID);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // A list replayed twice would destroy the real surface twice.
    RecordingPause pause(*this);
    GfxDeviceClientBase::DestroyRenderSurfacePlatform(surface);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle.object == nullptr)
        return;
    handle.object->loadAction = kGfxRTLoadActionDontCare;
    if (ShouldRecord(kGfxCommandRuleS))
        return GfxDeviceClientBase::DiscardContents(handle);
    RenderSurfaceHandle real(RealSurface(handle.object));
    RealDevice().DiscardContents(real);
}

void* GfxDeviceClient::GetNativeRenderSurfacePointer(RenderSurfaceBase* surface)
{
    return RealSurface(surface);
}

namespace gfx_device_client_detail
{
// A record's own size, else (a back buffer) its real record's.
int SurfaceExtent(const RenderSurfaceBase* surface, bool width)
{
    if (surface == nullptr)
        return 0;
    int value = width ? surface->width : surface->height;
    if (value == 0)
        if (const RenderSurfaceBase* real = RealSurface(surface))
            value = width ? real->width : real->height;
    return value;
}

// A dynamically scalable target is as large as the current scale makes it.
int ScaledSurfaceExtent(const RenderSurfaceBase* surface, bool width)
{
    const int value = SurfaceExtent(surface, width);
    if (value == 0 || (surface->flags & kSurfaceCreateDynamicScale) == 0)
        return value;
    const ScalableBufferManager& scaling = *ScalableBufferManager::GetInstance();
    const float scale = width ? scaling.GetWidthScaleFactor() : scaling.GetHeightScaleFactor();
    return int(std::ceil(double(value) * double(scale)));
}
} // namespace gfx_device_client_detail

int GfxDeviceClient::GetActiveRenderSurfaceWidth() const
{
    return ScaledSurfaceExtent(GetActiveRenderColorSurface(0).object, true);
}

int GfxDeviceClient::GetActiveRenderSurfaceHeight() const
{
    return ScaledSurfaceExtent(GetActiveRenderColorSurface(0).object, false);
}

namespace gfx_device_client_detail
{
// 10184: the sub-passes, the attachments (client records) and the depth index.
void WriteRenderPass(ThreadedStreamBuffer& queue, const RenderPassSetup& setup)
{
    GfxStreamWrite(queue, uint64_t(setup.subPasses.size()));
    for (const RenderPassSetup::SubPass& sub : setup.subPasses)
    {
        GfxStreamWrite(queue, uint64_t(sub.inputAttachments.size()));
        for (int index : sub.inputAttachments)
            GfxStreamWrite(queue, int32_t(index));
        GfxStreamWrite(queue, uint64_t(sub.colorAttachments.size()));
        for (int index : sub.colorAttachments)
            GfxStreamWrite(queue, int32_t(index));
        GfxStreamWrite(queue, sub.readOnlyDepth);
    }
    GfxStreamWrite(queue, uint64_t(setup.attachments.size()));
    for (const RenderPassSetup::Attachment& attachment : setup.attachments)
        GfxStreamWrite(queue, attachment);
    GfxStreamWrite(queue, int32_t(setup.depthAttachmentIndex));
}
} // namespace gfx_device_client_detail

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    if (!GetGraphicsCaps().m_HasNativeRenderPass)
        return GfxDevice::BeginRenderPassImpl(setup);
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().BeginRenderPass(RealRenderPass(setup));
    BeginCommand(kGfxCommandBeginRenderPassImpl);
    WriteRenderPass(*m_CommandQueue, setup);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!GetGraphicsCaps().m_HasNativeRenderPass)
        return GfxDevice::NextSubPassImpl();
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().NextSubPass();
    BeginCommand(kGfxCommandNextSubPassImpl);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!GetGraphicsCaps().m_HasNativeRenderPass)
        return GfxDevice::EndRenderPassImpl();
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().EndRenderPass();
    BeginCommand(kGfxCommandEndRenderPassImpl);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_Stats.BeginFrameStats();
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().BeginFrameStats();
        return;
    }
    GetGfxClientWaitProfiler().TakeSeconds();
    BeginCommand(kGfxCommandBeginFrameStats);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::EndFrameStats()
{
    m_Stats.EndClientFrameStats();
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().EndFrameStats();
        return;
    }
    const double blocked = GetGfxClientWaitProfiler().accumulatedTime.load(std::memory_order_relaxed) * 1e-9;
    m_Stats.SetClientFrameTime(static_cast<float>(m_Stats.GetClientFrameTime() - blocked));
    BeginCommand(kGfxCommandEndFrameStats);
    EndCommand(kGfxCommandSubmitNo);
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndGeometryJobFrame();
    const bool frameOpen = m_InsideFrame;
    if (frameOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = RealDevice().HandleInvalidState();
    ReleaseThreadOwnership();
    if (frameOpen && recovered)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    // The call waits for its reply: a recording cannot keep it.
    RecordingPause pause(*this);
    if (!m_Serialize)
    {
        GfxDevice& device = RealDevice();
        device.SetActiveContext(context);
        RelinkBackBuffers(device, &m_BackBufferColor.m_RealSurface, &m_BackBufferDepth.m_RealSurface);
        return;
    }
    GfxActiveContextPayload change{context, &m_BackBufferColor.m_RealSurface, &m_BackBufferDepth.m_RealSurface};
    BeginCommand(kGfxCommandSetActiveContext);
    GfxStreamWrite(*m_CommandQueue, change);
    EndCommand(kGfxCommandSubmitWait);
}

bool GfxDeviceClient::SetDisplayTarget(uint32_t display)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        GfxDevice& device = RealDevice();
        device.SetDisplayTarget(display);
        RelinkBackBuffers(device, &m_BackBufferColor.m_RealSurface, &m_BackBufferDepth.m_RealSurface);
        return true;
    }
    GfxDisplayTargetPayload target{display, &m_BackBufferColor.m_RealSurface, &m_BackBufferDepth.m_RealSurface};
    BeginCommand(kGfxCommandSetDisplayTarget);
    GfxStreamWrite(*m_CommandQueue, target);
    EndCommand(kGfxCommandSubmitYes);
    return true;
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice* other)
{
    if (other == nullptr || other == this)
        return;
    const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(other);
    if (client == nullptr)
    {
        ErrorString("GfxDevice: a client copies its context only from another client");
        return;
    }
    GfxDevice::CopyContextDataFrom(other);
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        surface = RenderSurfaceHandle();
    m_ActiveDepthSurface = RenderSurfaceHandle();
    m_ActiveRenderTargetCount = 0;
    m_SRGBWrite = client->m_SRGBWrite;
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    return ForwardOwned<void*>([](GfxDevice& device) { return device.GetNativeGfxDevice(); });
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    return ForwardOwned<void*>([&](GfxDevice& device) { return device.GetNativeTexturePointer(texture); });
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    return ForwardOwned<void*>([&](GfxDevice& device) { return device.GetNativeBufferPointer(buffer); });
}

void GfxDeviceClient::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    GfxDeviceClientBase::SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const RectT<int>& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    GfxDeviceClientBase::SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    GfxDeviceClientBase::DisableScissor();
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    GfxDeviceClientBase::SetWireframe(wire);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    GfxDeviceClientBase::SetSRGBWrite(enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    GfxDeviceClientBase::SetUserBackfaceMode(enable);
}

void GfxDeviceClient::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    GfxDeviceClientBase::SetForceCullMode(mode);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // The render thread hears only of a change.
    if (invert == m_InvertProjectionMatrix)
        return;
    ++m_MirrorDepth;
    GfxDevice::SetInvertProjectionMatrix(invert);
    --m_MirrorDepth;
    GfxDeviceClientBase::SetInvertProjectionMatrix(invert);
}

void GfxDeviceClient::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    for (int i = 0; i < 8; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepthSurface = setup.depth;
    m_ActiveRenderTargetCount = count;
    GfxDeviceClientBase::SetRenderTargetsImpl(setup);
    // The targets stay set; the mismatch is only reported.
    const RenderSurfaceBase* color = m_ActiveColorSurfaces[0].object;
    const RenderSurfaceBase* depth = m_ActiveDepthSurface.object;
    if (color != nullptr && depth != nullptr && !color->backBuffer &&
        (color->width != depth->width || color->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
}

namespace gfx_device_client_detail
{
// The real device gathers the buffers of one call into arrays of this size.
const unsigned kMaxConstantBuffersPerCall = 16;

bool CheckConstantBufferCount(unsigned count)
{
    if (count <= kMaxConstantBuffersPerCall)
        return true;
    ErrorStringMsg("GfxDevice: %u compute constant buffers in one call; at most %u are supported", count,
                   kMaxConstantBuffersPerCall);
    return false;
}
} // namespace gfx_device_client_detail

void GfxDeviceClient::WriteConstantBufferCommand(int id, unsigned count, GfxClientConstantBuffer* const* objects)
{
    // A replay would create the buffers again into the same handle objects, or
    // free them twice (the render thread frees them after destroying).
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(id);
    GfxStreamWrite(*m_CommandQueue, uint32_t(count));
    for (unsigned i = 0; i < count; ++i)
        GfxStreamWrite(*m_CommandQueue, objects[i]);
    EndCommand(kGfxCommandSubmitNo);
    if (id == kGfxCommandDestroyComputeConstantBuffers)
        for (unsigned i = 0; i < count; ++i)
            HandOverToRenderThread(objects[i], [](void* p) { ORRERY_FREE(kMemGfxThread, p); });
}

void GfxDeviceClient::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                   ConstantBufferHandle* outBuffers)
{
    if (!CheckConstantBufferCount(count) || outBuffers == nullptr || count == 0)
        return;
    GfxClientConstantBuffer* objects[kMaxConstantBuffersPerCall];
    for (unsigned i = 0; i < count; ++i)
    {
        objects[i] = static_cast<GfxClientConstantBuffer*>(
            ORRERY_MALLOC_ALIGNED(kMemGfxThread, sizeof(GfxClientConstantBuffer), 16));
        objects[i]->real = nullptr;
        objects[i]->size = sizes != nullptr ? sizes[i] : 0;
        outBuffers[i] = ConstantBufferHandle(objects[i]);
    }
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        ConstantBufferHandle real[kMaxConstantBuffersPerCall];
        RealDevice().CreateComputeConstantBuffers(count, sizes, real);
        for (unsigned i = 0; i < count; ++i)
            objects[i]->real = real[i].object;
        return;
    }
    WriteConstantBufferCommand(kGfxCommandCreateComputeConstantBuffers, count, objects);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    if (!CheckConstantBufferCount(count) || buffers == nullptr || count == 0)
        return;
    GfxClientConstantBuffer* objects[kMaxConstantBuffersPerCall];
    for (unsigned i = 0; i < count; ++i)
    {
        objects[i] = static_cast<GfxClientConstantBuffer*>(buffers[i].object);
        buffers[i].Reset();
    }
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        ConstantBufferHandle real[kMaxConstantBuffersPerCall];
        for (unsigned i = 0; i < count; ++i)
        {
            real[i] = ConstantBufferHandle(objects[i] != nullptr ? objects[i]->real : nullptr);
            ORRERY_FREE(kMemGfxThread, objects[i]);
        }
        RealDevice().DestroyComputeConstantBuffers(count, real);
        return;
    }
    WriteConstantBufferCommand(kGfxCommandDestroyComputeConstantBuffers, count, objects);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindPoints)
{
    if (count == 0 || !CheckConstantBufferCount(count) || buffers == nullptr)
        return;
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        ConstantBufferHandle real[kMaxConstantBuffersPerCall];
        for (unsigned i = 0; i < count; ++i)
            real[i] = ConstantBufferHandle(RealConstantBuffer(buffers[i]));
        return RealDevice().UpdateComputeConstantBuffers(count, real, dirtyMask, data, sizes, offsets, bindPoints);
    }
    // Missing per-buffer arrays travel as empty ranges and unbound slots, which
    // the device skips just as it skips the missing array.
    uint64_t dataSize = 0;
    BeginCommand(kGfxCommandUpdateComputeConstantBuffers);
    GfxStreamWriteAll(*m_CommandQueue, uint32_t(count), dirtyMask);
    for (unsigned i = 0; i < count; ++i)
    {
        const uint32_t size = sizes != nullptr && offsets != nullptr ? sizes[i] : 0;
        const uint32_t offset = sizes != nullptr && offsets != nullptr ? offsets[i] : 0;
        GfxStreamWriteAll(*m_CommandQueue, static_cast<GfxClientConstantBuffer*>(buffers[i].object), size, offset,
                          int32_t(bindPoints != nullptr ? bindPoints[i] : -1));
        dataSize = std::max<uint64_t>(dataSize, uint64_t(offset) + size);
    }
    if (data == nullptr)
        dataSize = 0;
    GfxStreamWrite(*m_CommandQueue, dataSize);
    WriteBufferData(data, size_t(dataSize), false);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::ReleaseSubProgram(Tintwork::SubProgram* sub, GfxSubProgramFree free)
{
    if (sub == nullptr)
        return;
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        ForwardOwned<void>([&](GfxDevice& device) { device.DestroySubProgram(sub); });
        if (free != nullptr)
            free(sub);
        return;
    }
    // The render thread may still bind its programs: it frees it after the commands before.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(kGfxCommandDestroySubProgram);
    GfxStreamWriteAll(*m_CommandQueue, sub, free);
    EndCommand(kGfxCommandSubmitNo);
}

namespace gfx_device_client_detail
{
bool ReleaseSubProgramThroughClient(GfxDevice& mainDevice, Tintwork::SubProgram* sub, GfxSubProgramFree free)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&mainDevice);
    if (client == nullptr)
        return false;
    client->ReleaseSubProgram(sub, free);
    return true;
}
} // namespace gfx_device_client_detail

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    if (!ShouldRecord(kGfxCommandRuleT))
    {
        GPUSkinPoseBuffer* real = RealDevice().CreateGPUSkinPoseBuffer();
        if (real == nullptr)
            return nullptr;
        ThreadedGPUSkinPoseBuffer* pose = ORRERY_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
        pose->m_RealPoseBuffer = real;
        return pose;
    }
    // The caller must know now whether it may skin on the GPU: the capabilities answer.
    if (!GetGraphicsCaps().m_HasGPUSkinning)
        return nullptr;
    // A replay would make a second real buffer behind the same handle.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    ThreadedGPUSkinPoseBuffer* pose = ORRERY_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    BeginCommand(kGfxCommandCreateGPUSkinPoseBuffer);
    GfxStreamWrite(*m_CommandQueue, pose);
    EndCommand(kGfxCommandSubmitYes);
    return pose;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer)
{
    auto* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (!ShouldRecord(kGfxCommandRuleT))
    {
        RealDevice().DeleteGPUSkinPoseBuffer(RealPoseBuffer(pose));
        ORRERY_DELETE(pose, kMemGfxThread);
        return;
    }
    // The render thread frees the handle after the real buffer: a replay would free it twice.
    m_RecordFailed = m_RecordFailed || (m_DisplayListDepth > 0 && pose != nullptr);
    BeginCommand(kGfxCommandDeleteGPUSkinPoseBuffer);
    GfxStreamWrite(*m_CommandQueue, pose);
    EndCommand(kGfxCommandSubmitYes);
    HandOverToRenderThread(pose,
                           [](void* p)
                           {
                               auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(p);
                               ORRERY_DELETE(record, kMemGfxThread);
                           });
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, SkinMeshInfo* skin)
{
    auto* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (pose != nullptr && skin != nullptr)
        pose->SetBoneCount(skin->boneCount);
    if (!ShouldRecord(kGfxCommandRuleT))
        return RealDevice().UpdateSkinPoseBuffer(RealPoseBuffer(pose), skin);
    // The device releases the record it is given: a replay would read it freed.
    m_RecordFailed = m_RecordFailed || (m_DisplayListDepth > 0 && skin != nullptr);
    BeginCommand(kGfxCommandUpdateSkinPoseBuffer);
    GfxStreamWriteAll(*m_CommandQueue, pose, skin);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, GPUSkinPoseBuffer* poseBuffer,
                                GfxBuffer* destBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels,
                                bool lastThisFrame)
{
    if (!ShouldRecord(kGfxCommandRuleT))
        return RealDevice().SkinOnGPU(VertexStreamSource{RealBuffer(source.buffer), source.stride},
                                      RealBuffer(skinBuffer), RealPoseBuffer(poseBuffer), RealBuffer(destBuffer),
                                      vertexCount, bonesPerVertex, channels, lastThisFrame);
    GfxSkinOnGPUPayload payload = {};
    payload.source = source;
    payload.skinBuffer = skinBuffer;
    payload.poseBuffer = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    payload.destBuffer = destBuffer;
    payload.vertexCount = vertexCount;
    payload.bonesPerVertex = bonesPerVertex;
    payload.channels = channels;
    payload.lastThisFrame = lastThisFrame;
    BeginCommand(kGfxCommandSkinOnGPU);
    GfxStreamWrite(*m_CommandQueue, payload);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SkinMeshInfo* skin)
{
    if (!ShouldRecord(kGfxCommandRuleT))
        return RealDevice().UpdateComputeSkinPoseBuffer(RealBuffer(buffer), skin);
    m_RecordFailed = m_RecordFailed || (m_DisplayListDepth > 0 && skin != nullptr);
    BeginCommand(kGfxCommandUpdateComputeSkinPoseBuffer);
    GfxStreamWriteAll(*m_CommandQueue, buffer, skin);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().UpdateComputeResources(bindings);
    const uint32_t kMax = ComputeResourceBindings::kMaxComputeBindings;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandUpdateComputeResources);
    const uint32_t textures = std::min(bindings.textureCount, kMax);
    GfxStreamWrite(queue, textures);
    for (uint32_t i = 0; i < textures; ++i)
        GfxStreamWriteAll(queue, bindings.textures[i].m_ID, bindings.textureDimensions[i],
                          bindings.textureBindPoints[i]);
    const uint32_t samplers = std::min(bindings.builtinSamplerCount, kMax);
    GfxStreamWrite(queue, samplers);
    for (uint32_t i = 0; i < samplers; ++i)
        GfxStreamWrite(queue, uint32_t(bindings.builtinSamplers[i]));
    const uint32_t inBuffers = std::min(bindings.inBufferCount, kMax);
    GfxStreamWrite(queue, inBuffers);
    for (uint32_t i = 0; i < inBuffers; ++i)
        GfxStreamWriteAll(queue, bindings.inBuffers[i].m_ID, bindings.inBufferBindPoints[i],
                          bindings.inBufferCounters[i]);
    const uint32_t outs = std::min(bindings.outCount, kMax);
    GfxStreamWrite(queue, outs);
    for (uint32_t i = 0; i < outs; ++i)
        GfxStreamWriteAll(queue, bindings.outBuffers[i].m_ID, bindings.outTextures[i].m_ID,
                          bindings.outTextureDimensions[i], bindings.outBindPoints[i], bindings.outCounters[i]);
    EndCommand(kGfxCommandSubmitNo);
}

namespace gfx_device_client_detail
{
// The sub-pass the base's render pass is in, or null outside one.
const RenderPassSetup::SubPass* CurrentSubPass(const RenderPassSetup* pass, int subPass)
{
    if (pass == nullptr || subPass < 0 || subPass >= int(pass->subPasses.size()))
        return nullptr;
    return &pass->subPasses[size_t(subPass)];
}

RenderSurfaceHandle AttachmentSurface(const RenderPassSetup& pass, int index)
{
    return index >= 0 && index < int(pass.attachments.size()) ? pass.attachments[size_t(index)].surface
                                                              : RenderSurfaceHandle();
}
} // namespace gfx_device_client_detail

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (m_CurrentSubPass != -1)
    {
        const RenderPassSetup::SubPass* sub = CurrentSubPass(m_CurrentRenderPass, m_CurrentSubPass);
        if (sub == nullptr || index < 0 || index >= int(sub->colorAttachments.size()))
            return RenderSurfaceHandle();
        return AttachmentSurface(*m_CurrentRenderPass, sub->colorAttachments[size_t(index)]);
    }
    return index >= 0 && index < 8 ? m_ActiveColorSurfaces[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    if (m_CurrentSubPass != -1)
        return m_CurrentRenderPass != nullptr
                   ? AttachmentSurface(*m_CurrentRenderPass, m_CurrentRenderPass->depthAttachmentIndex)
                   : RenderSurfaceHandle();
    return m_ActiveDepthSurface;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    if (m_CurrentSubPass != -1)
    {
        const RenderPassSetup::SubPass* sub = CurrentSubPass(m_CurrentRenderPass, m_CurrentSubPass);
        return sub != nullptr ? int(sub->colorAttachments.size()) : 0;
    }
    return m_ActiveRenderTargetCount;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return new ThreadedDynamicVBO(*this);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertDeclCache->GetVertexDecl(channels);
}

void GfxDeviceClient::CommitVertexDecls()
{
    m_VertDeclCache->Commit();
}

namespace
{
// One record, the common case, is copied with a constant size the compiler
// turns into a few moves instead of a call.
template <class T> void CopyRecords(void* destination, const T* records, int count)
{
    if (count == 1)
        std::memcpy(destination, records, sizeof(T));
    else
        std::memcpy(destination, records, sizeof(T) * size_t(count));
}

template <class T> void WriteRecords(ThreadedStreamBuffer& queue, const T* records, int count)
{
    if (void* destination = queue.GetWriteDataPointer(sizeof(T) * count, GfxStreamItem<T>::kAlignment))
        CopyRecords(destination, records, count);
}
} // namespace

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                  int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* vertexDecl, ShaderChannelMask channels)
{
    if (!m_Threaded && m_DisplayListDepth == 0)
    {
        GfxDevice& real = RealDevice();
        const RealVertexStreams realStreams(streams, streamCount);
        real.DrawBuffers(RealBuffer(indexBuffer), indexStride, realStreams.Get(), streamCount, ranges, rangeCount,
                         ResolveThreadedVertexDeclaration(real, vertexDecl), channels);
        return;
    }
    streamCount = streams != nullptr && streamCount > 0 ? streamCount : 0;
    rangeCount = ranges != nullptr && rangeCount > 0 ? rangeCount : 0;
    const auto fill = [&](GfxDrawBuffersPayload& draw)
    {
        draw.indexBuffer = indexBuffer;
        draw.indexStride = indexStride;
        draw.streamCount = streamCount;
        draw.rangeCount = rangeCount;
        draw.vertexDecl = vertexDecl;
        draw.channels = channels;
    };
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    // The usual case: the whole command fits before the writer's limit and is
    // written straight into the ring, one reservation instead of four and no
    // record built on the stack first.
    const size_t most = GfxStreamPlacer::MostBytes<uint32_t>(1) + GfxStreamPlacer::MostBytes<GfxDrawBuffersPayload>(1) +
                        GfxStreamPlacer::MostBytes<VertexStreamSource>(size_t(streamCount)) +
                        GfxStreamPlacer::MostBytes<DrawBuffersRange>(size_t(rangeCount));
    if (char* at = queue.TryReserveInPlaceWrite(most))
    {
        GfxStreamPlacer place(at);
        *place.Item<uint32_t>() = uint32_t(kGfxCommandDrawBuffers);
        GfxDrawBuffersPayload* draw = place.Item<GfxDrawBuffersPayload>();
        // Padding included, the bytes the record copied from the stack had.
        std::memset(static_cast<void*>(draw), 0, sizeof(*draw));
        fill(*draw);
        // A draw without vertex streams (positions made in the shader) copies nothing.
        if (streamCount != 0)
            CopyRecords(place.Item<VertexStreamSource>(size_t(streamCount)), streams, streamCount);
        if (rangeCount != 0)
            CopyRecords(place.Item<DrawBuffersRange>(size_t(rangeCount)), ranges, rangeCount);
        queue.CommitInPlaceWrite(place.End());
        EndCommand(kGfxCommandSubmitNo);
        return;
    }
    // At a wrap, a wait or a growth: item by item, through the stream's own checks.
    GfxDrawBuffersPayload draw{};
    fill(draw);
    BeginCommand(kGfxCommandDrawBuffers);
    GfxStreamWrite(queue, draw);
    if (streamCount != 0)
        WriteRecords(queue, streams, streamCount);
    if (rangeCount != 0)
        WriteRecords(queue, ranges, rangeCount);
    // Published with the commands around it, at least every kCommandsPerSubmit:
    // publishing each draw cost the main thread full barriers and cache lines
    // taken back from the render thread, four times the draw's own recording.
    EndCommand(kGfxCommandSubmitNo);
}

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags flags)
{
    // Replaying a list would make a real buffer per call behind one client buffer.
    RecordingPause pause(*this);
    ThreadedBuffer* buffer = ORRERY_NEW_ALIGNED(ThreadedBuffer, kMemGfxThread, 16)(desc);
    OnCreateBuffer(buffer);
    if (!m_Serialize)
    {
        buffer->m_RealBuffer = RealDevice().CreateBuffer(desc, initialData, flags);
        return buffer;
    }
    BeginCommand(kGfxCommandCreateBuffer);
    GfxStreamWrite(*m_CommandQueue, GfxCreateBufferPayload{buffer, initialData != nullptr ? 1u : 0u, uint32_t(flags)});
    if (initialData != nullptr)
        WriteBufferData(initialData, desc.size, (flags & 1u) != 0);
    EndCommand(kGfxCommandSubmitYes);
    return buffer;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // A list replayed twice would free the client buffer twice.
    RecordingPause pause(*this);
    auto* threaded = static_cast<ThreadedBuffer*>(buffer);
    OnDeleteBuffer(threaded);
    ORRERY_FREE(kMemGfxThread, threaded->m_WriteScratch);
    threaded->m_WriteScratch = nullptr;
    if (!m_Serialize)
    {
        if (!threaded->m_BorrowsRealBuffer)
            RealDevice().DeleteBuffer(threaded->m_RealBuffer);
        ORRERY_DELETE(threaded, kMemGfxThread);
        return;
    }
    // The render thread deletes the real buffer and frees the client's after
    // every command written before that names it.
    BeginCommand(kGfxCommandDeleteBuffer);
    GfxStreamWrite(*m_CommandQueue, threaded);
    EndCommand(kGfxCommandSubmitYes);
    HandOverToRenderThread(threaded,
                           [](void* p)
                           {
                               auto* record = static_cast<ThreadedBuffer*>(p);
                               ORRERY_DELETE(record, kMemGfxThread);
                           });
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags)
{
    if (!m_Serialize || buffer == nullptr)
    {
        RealDevice().UpdateBuffer(RealBuffer(buffer), data, flags);
        return;
    }
    GfxUpdateBufferPayload update{buffer, flags, data != nullptr ? 1u : 0u};
    BeginCommand(kGfxCommandUpdateBuffer);
    GfxStreamWrite(*m_CommandQueue, update);
    if (data != nullptr)
        WriteBufferData(data, buffer->GetDesc().size, (flags & 1u) != 0);
    EndCommand(kGfxCommandSubmitYes);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!m_Serialize || buffer == nullptr)
        return RealDevice().BeginBufferWrite(RealBuffer(buffer), offset, size);
    auto* threaded = static_cast<ThreadedBuffer*>(buffer);
    if (offset == 0 && size == 0)
        size = buffer->GetDesc().size;
    ORRERY_FREE(kMemGfxThread, threaded->m_WriteScratch);
    threaded->m_WriteScratch = ORRERY_MALLOC_ALIGNED(kMemGfxThread, size != 0 ? size : 1, 32);
    threaded->m_WriteOffset = offset;
    threaded->m_WriteSize = size;
    return threaded->m_WriteScratch;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    auto* threaded = static_cast<ThreadedBuffer*>(buffer);
    if (threaded->m_WriteScratch == nullptr)
    {
        // The write went to the real buffer; with the render thread owning the
        // device there is nothing this thread may finish.
        if (!m_Serialize)
            RealDevice().EndBufferWrite(threaded->m_RealBuffer, bytesWritten);
        return;
    }
    void* scratch = threaded->m_WriteScratch;
    const uint64_t offset = threaded->m_WriteOffset;
    // No more than the scratch holds is ever read out of it.
    const size_t written = std::min<uint64_t>(bytesWritten, threaded->m_WriteSize);
    threaded->m_WriteScratch = nullptr;
    threaded->m_WriteOffset = 0;
    threaded->m_WriteSize = 0;
    if (written != 0 && m_CommandQueue != nullptr)
    {
        // The render thread checks the range against the buffer.
        GfxBufferWritePayload payload{buffer, offset, written};
        BeginCommand(kGfxCommandEndBufferWrite);
        GfxStreamWrite(*m_CommandQueue, payload);
        WriteBufferData(scratch, written, false);
        EndCommand(kGfxCommandSubmitYes);
    }
    ORRERY_FREE(kMemGfxThread, scratch);
}

void GfxDeviceClient::UpdateConstantBuffer(CbKey key, const void* data, size_t size)
{
    if (!m_Serialize)
    {
        RealDevice().UpdateConstantBuffer(key, data, size);
        return;
    }
    const uint64_t written = data != nullptr ? size : 0;
    BeginCommand(kGfxCommandUpdateConstantBuffer);
    GfxStreamWriteAll(*m_CommandQueue, key, written);
    if (written != 0)
        WriteBufferData(data, size, false);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize,
                                      int width, int height, GraphicsFormat format, int mipCount,
                                      TextureUploadFlags uploadFlags, int usageMode)
{
    if (!m_Serialize && !m_Threaded)
    {
        RealDevice().UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                     usageMode);
        return;
    }
    if (data == nullptr)
        dataSize = 0;
    // The recording runs once, but cannot keep the upload.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    GfxUploadTexture2DPayload upload{texture, dim, dataSize, width, height, format, mipCount, uploadFlags, usageMode};
    BeginCommand(kGfxCommandUploadTexture2D);
    GfxStreamWrite(*m_CommandQueue, upload);
    WriteBufferData(data, dataSize > 0 ? size_t(dataSize) : 0, (uploadFlags & 1u) != 0);
    EndCommand(kGfxCommandSubmitYes);
}

namespace gfx_device_client_detail
{
// The bytes of an upload of count blocks of a given size: none without data.
uint64_t UploadBytes(const uint8_t* data, uint64_t blockSize, int64_t count)
{
    return data != nullptr && count > 0 ? blockSize * uint64_t(count) : 0;
}
} // namespace gfx_device_client_detail

template <class... Header>
void GfxDeviceClient::WriteUploadCommand(int id, const uint8_t* data, uint64_t size, bool byPointer,
                                         const Header&... header)
{
    // The recording runs once, but cannot keep the upload.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(id);
    GfxStreamWriteAll(*m_CommandQueue, header...);
    WriteBufferData(data, size, byPointer);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, GraphicsFormat format)
{
    if (!ShouldRecord(kGfxCommandRuleE))
    {
        RealDevice().UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
        return;
    }
    const uint64_t size = UploadBytes(data, 1, dataSize);
    WriteUploadCommand(kGfxCommandUploadTextureSubData2D, data, size, false, texture, int32_t(size), int32_t(mipLevel),
                       int32_t(x), int32_t(y), int32_t(width), int32_t(height), format);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags)
{
    if (!ShouldRecord(kGfxCommandRuleE))
    {
        RealDevice().UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags);
        return;
    }
    const uint64_t bytes = UploadBytes(data, 1, dataSize);
    WriteUploadCommand(kGfxCommandUploadTextureCube, data, bytes, (uploadFlags & 1u) != 0, texture, int32_t(bytes),
                       int32_t(faceDataSize), int32_t(size), format, int32_t(mipCount), uploadFlags);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags)
{
    if (!ShouldRecord(kGfxCommandRuleE))
    {
        RealDevice().UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    const uint64_t bytes = UploadBytes(data, 1, dataSize);
    WriteUploadCommand(kGfxCommandUploadTexture3D, data, bytes, (uploadFlags & 1u) != 0, texture, int32_t(bytes),
                       int32_t(width), int32_t(height), int32_t(depth), format, int32_t(mipCount), uploadFlags);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                           int height, int elementCount, GraphicsFormat format, int mipCount,
                                           TextureUploadFlags uploadFlags)
{
    if (!ShouldRecord(kGfxCommandRuleE))
    {
        RealDevice().UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format, mipCount,
                                          uploadFlags);
        return;
    }
    // Without data the element size travels as 0, so that the reader expects no bytes.
    const uint64_t bytes = UploadBytes(data, elementSize, elementCount);
    WriteUploadCommand(kGfxCommandUploadTexture2DArray, data, bytes, (uploadFlags & 1u) != 0, texture,
                       uint64_t(bytes != 0 ? elementSize : 0), int32_t(width), int32_t(height), int32_t(elementCount),
                       format, int32_t(mipCount), uploadFlags);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size,
                                             int cubeCount, GraphicsFormat format, int mipCount,
                                             TextureUploadFlags uploadFlags)
{
    if (!ShouldRecord(kGfxCommandRuleE))
    {
        RealDevice().UploadTextureCubeArray(texture, data, faceSize, size, cubeCount, format, mipCount, uploadFlags);
        return;
    }
    const uint64_t bytes = UploadBytes(data, faceSize, int64_t(cubeCount) * 6);
    WriteUploadCommand(kGfxCommandUploadTextureCubeArray, data, bytes, (uploadFlags & 1u) != 0, texture,
                       uint64_t(bytes != 0 ? faceSize : 0), int32_t(size), int32_t(cubeCount), format,
                       int32_t(mipCount), uploadFlags);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int dataStride)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dataStride);
        return;
    }
    const uint64_t size = UploadBytes(data, 1, dataSize);
    WriteUploadCommand(kGfxCommandUploadSparseTextureTile, data, size, false, texture, int32_t(tileX), int32_t(tileY),
                       int32_t(mip), int32_t(size), int32_t(dataStride));
}

void GfxDeviceClient::SetStereoScissorRects(const RectT<int>* rects)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().SetStereoScissorRects(rects);
        return;
    }
    const RectT<int> none{};
    BeginCommand(kGfxCommandSetStereoScissorRects);
    GfxStreamWriteAll(*m_CommandQueue, rects != nullptr ? rects[0] : none, rects != nullptr ? rects[1] : none);
    EndCommand(kGfxCommandSubmitNo);
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    RecordingPause pause(*this);
    if (!m_Serialize)
        return RealDevice().CaptureScreenshot(left, bottom, width, height, rgba32);
    bool result = false;
    GfxCapturePayload capture{left, bottom, width, height, rgba32, &result};
    BeginCommand(kGfxCommandCaptureScreenshot);
    GfxStreamWrite(*m_CommandQueue, capture);
    EndCommand(kGfxCommandSubmitWait);
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    RecordingPause pause(*this);
    if (!m_Serialize)
        return RealDevice().ReadbackImage(image, left, bottom, width, height, destX, destY);
    bool result = false;
    GfxReadbackPayload readback{&image, left, bottom, width, height, destX, destY, &result};
    BeginCommand(kGfxCommandReadbackImage);
    GfxStreamWrite(*m_CommandQueue, readback);
    EndCommand(kGfxCommandSubmitWait);
    return result;
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                              CreateGpuProgramOutput& output)
{
    // Without a ring the calling thread owns the device; a recording does not keep programs either way.
    if (!m_Threaded)
        return RealDevice().CreateGpuProgram(type, blob, output);
    if (!m_Serialize || IsRealGfxDeviceThread() || m_Worker == nullptr || !m_Worker->IsRunning())
        return ForwardOwned<GpuProgram*>([&](GfxDevice& device)
                                         { return device.CreateGpuProgram(type, blob, output); });
    GpuProgram* program = nullptr;
    GfxCreateGpuProgramQueue::Command* request = m_Worker->GetGpuProgramQueue().Enqueue(type, blob, &output, &program);
    GfxStreamWrite(*m_MainQueue, static_cast<uint32_t>(kGfxCommandCreateGpuProgram));
    m_MainQueue->WriteSubmitData();
    request->done.WaitForSignal();
    ORRERY_DELETE(request, kMemTempJobAlloc);
    return program;
}

template <class Target> void GfxDeviceClient::WriteNamedCommand(int id, const Target& target, const char* name)
{
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(id);
    GfxStreamWriteAll(queue, target, static_cast<uint32_t>(length + 1));
    if (char* destination = static_cast<char*>(queue.GetWriteDataPointer(length + 1, 4)))
    {
        if (length != 0)
            std::memcpy(destination, name, length);
        destination[length] = '\0';
    }
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (ShouldRecord(kGfxCommandRuleS))
        WriteNamedCommand(kGfxCommandSetTextureName, texture, name);
    else
        RealDevice().SetTextureName(texture, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (ShouldRecord(kGfxCommandRuleS))
        WriteNamedCommand(kGfxCommandSetRenderSurfaceName, surface, name);
    else
        RealDevice().SetRenderSurfaceName(RealSurface(surface), name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (ShouldRecord(kGfxCommandRuleS))
        WriteNamedCommand(kGfxCommandSetBufferName, buffer, name);
    else
        RealDevice().SetBufferName(RealBuffer(buffer), name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (ShouldRecord(kGfxCommandRuleS))
        WriteNamedCommand(kGfxCommandSetGpuProgramName, program, name);
    else
        RealDevice().SetGpuProgramName(program, name);
}

void GfxDeviceClient::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    if (ShouldRecord(kGfxCommandRuleS))
        WriteNamedCommand(kGfxCommandSetComputeProgramName, program.object, name);
    else
        RealDevice().SetComputeProgramName(RealComputeProgram(program), name);
}

void GfxDeviceClient::InsertCustomMarkerCallbackAndData(OrreryRenderingEventAndData callback, int eventId, void* data,
                                                        int dataSize)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().InsertCustomMarkerCallbackAndData(callback, eventId, data, dataSize);
        return;
    }
    const uint64_t size = data != nullptr && dataSize > 0 ? uint64_t(dataSize) : 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandInsertCustomMarkerCallbackAndData);
    GfxStreamWriteAll(queue, callback, int32_t(eventId), size);
    if (size == 0)
        GfxStreamWrite(queue, data);
    else if (void* destination = queue.GetWriteDataPointer(size, 4))
        std::memcpy(destination, data, size);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                                        OrreryRenderingExtTextureUpdateParams& params)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().InsertPluginTextureUpdateCallback(callback, params);
        return;
    }
    WritePluginRecordCommand(kGfxCommandInsertPluginTextureUpdateCallback, callback, &params);
}

void GfxDeviceClient::InsertCustomBlitCallbackAndData(OrreryRenderingEventAndData callback,
                                                      OrreryRenderingExtCustomBlitParams& params)
{
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        RealDevice().InsertCustomBlitCallbackAndData(callback, params);
        return;
    }
    WritePluginRecordCommand(kGfxCommandInsertCustomBlitCallbackAndData, callback, &params);
}

void GfxDeviceClient::CreateGPUFence(GPUFenceInternals* fence, SynchronisationStage stage)
{
    if (!WriteFenceCommand(kGfxCommandCreateGPUFence, fence, stage))
        GfxDeviceClientBase::CreateGPUFence(fence, stage);
}

void GfxDeviceClient::WaitOnGPUFence(GPUFenceInternals* fence, SynchronisationStage stage)
{
    if (!WriteFenceCommand(kGfxCommandWaitOnGPUFence, fence, stage))
        GfxDeviceClientBase::WaitOnGPUFence(fence, stage);
}

bool GfxDeviceClient::WriteFenceCommand(int id, GPUFenceInternals* fence, SynchronisationStage stage)
{
    const GPUFencePoolSteps& steps = GetGPUFencePoolSteps();
    if (!ShouldRecord(kGfxCommandRuleS))
        return false;
    if (fence != nullptr)
    {
        if (steps.addFenceReference == nullptr || steps.releaseFenceReference == nullptr)
            return false;
        steps.addFenceReference(fence);
    }
    // The render thread drops the reference: a replay would drop one never taken.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(id);
    GfxStreamWriteAll(*m_CommandQueue, fence, stage);
    EndCommand(id == kGfxCommandCreateGPUFence ? kGfxCommandSubmitYes : kGfxCommandSubmitNo);
    return true;
}

void GfxDeviceClient::WritePluginRecordCommand(int id, OrreryRenderingEventAndData callback, const void* params)
{
    static_assert(kGfxTextureUpdateParamsSize == kGfxCustomBlitParamsSize, "one writer for both records");
    BeginCommand(id);
    GfxStreamWrite(*m_CommandQueue, callback);
    if (void* destination = m_CommandQueue->GetWriteDataPointer(kGfxCustomBlitParamsSize, 8))
        std::memcpy(destination, params, kGfxCustomBlitParamsSize);
    EndCommand(kGfxCommandSubmitYes);
}

template <class Record, class Map, class Desc>
const Record* GfxDeviceClient::CreateClientState(Map& states, const Desc& desc, int id)
{
    const auto [entry, added] = states.try_emplace(desc);
    Record& record = entry->second;
    if (!added)
        return &record;
    std::memcpy(static_cast<void*>(&record.sourceState), &desc, sizeof(Desc));
    if (ShouldRecord(kGfxCommandRuleS))
    {
        BeginCommand(id);
        GfxStreamWrite(*m_CommandQueue, &record);
        EndCommand(kGfxCommandSubmitYes);
    }
    else
        CreateRealState(RealDevice(), record);
    return &record;
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return CreateClientState<ClientDeviceBlendState>(m_BlendStates, state, kGfxCommandCreateBlendState);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return CreateClientState<ClientDeviceDepthState>(m_DepthStates, state, kGfxCommandCreateDepthState);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return CreateClientState<ClientDeviceStencilState>(m_StencilStates, state, kGfxCommandCreateStencilState);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return CreateClientState<ClientDeviceRasterState>(m_RasterStates, state, kGfxCommandCreateRasterState);
}

template <class T> void GfxDeviceClient::WriteBindings(int id, ShaderType shaderType, int count, const T* records)
{
    const int32_t n = records != nullptr && count > 0 ? count : 0;
    const size_t bytes = sizeof(T) * size_t(n);
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    if (bytes > queue.GetMaxBlockSize())
    {
        ErrorStringMsg("GfxDevice: %d bindings in one call do not fit the command stream", n);
        return;
    }
    BeginCommand(id);
    GfxStreamWrite(queue, GfxBindingsPayload{int32_t(shaderType), n});
    if (bytes != 0)
        if (void* destination = queue.GetWriteDataPointer(bytes, GfxStreamItem<T>::kAlignment))
            std::memcpy(destination, records, bytes);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::SetTextures(ShaderType shaderType, int count, const GfxTextureParam* textures)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetTextures(shaderType, count, textures);
    WriteBindings(kGfxCommandSetTextures, shaderType, count, textures);
}

void GfxDeviceClient::SetSamplers(ShaderType shaderType, int count, const GfxSamplerParam* samplers)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetSamplers(shaderType, count, samplers);
    WriteBindings(kGfxCommandSetSamplers, shaderType, count, samplers);
}

void GfxDeviceClient::AdjustInstancingConstantBufferBindings(const CbKey* from, const CbKey* to, size_t count,
                                                             uint32_t instanceCount)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().AdjustInstancingConstantBufferBindings(from, to, count, instanceCount);
    const uint64_t n = from != nullptr && to != nullptr ? count : 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    if (n * sizeof(CbKey) > queue.GetMaxBlockSize())
    {
        ErrorStringMsg("GfxDevice: %llu constant-buffer bindings in one call do not fit the command stream",
                       static_cast<unsigned long long>(n));
        return;
    }
    BeginCommand(kGfxCommandAdjustInstancingConstantBufferBindings);
    GfxStreamWrite(queue, n);
    for (const CbKey* keys : {from, to})
        if (n != 0)
            if (void* destination = queue.GetWriteDataPointer(n * sizeof(CbKey), 8))
                std::memcpy(destination, keys, n * sizeof(CbKey));
    GfxStreamWrite(queue, instanceCount);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetShaderPropertiesCopied(properties);
    const uint64_t size = properties.GetSerializeSize();
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandSetShaderPropertiesCopied);
    GfxStreamWrite(queue, size);
    if (size <= queue.GetMaxBlockSize())
    {
        // Laid out as WriteBufferData lays out a block it copies in place.
        SubmitCommands();
        if (void* destination = queue.GetWriteDataPointer(size, 4))
            properties.SerializeTo(static_cast<uint8_t*>(destination));
        EndCommand(kGfxCommandSubmitNo);
        return;
    }
    dynamic_array<uint8_t> flat(kMemTempAlloc);
    flat.resize_buffer(size);
    properties.SerializeTo(flat.data());
    WriteBufferData(flat.data(), size, false);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetShaderPropertiesShared(properties);
    // The render thread drops this reference once the device has used the sheet;
    // a list replayed again would drop one it never took.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    properties.AddRef();
    BeginCommand(kGfxCommandSetShaderPropertiesShared);
    GfxStreamWrite(*m_CommandQueue, &properties);
    EndCommand(kGfxCommandSubmitNo);
    HandOverToRenderThread(const_cast<ShaderPropertySheet*>(&properties),
                           [](void* p) { static_cast<const ShaderPropertySheet*>(p)->Release(); });
}

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t destOffset)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetComputeBufferData(RealBuffer(buffer), data, size, destOffset);
    const uint64_t bytes = data != nullptr ? size : 0;
    // Buffer contents are resource data, which a recording does not keep.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(kGfxCommandSetComputeBufferData);
    GfxStreamWrite(*m_CommandQueue, GfxComputeBufferDataPayload{buffer, bytes, destOffset});
    WriteBufferData(data, bytes, false);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::DestroyGpuProgram(const GpuProgram* program)
{
    if (m_DisplayListDepth == 0 && (!m_Threaded || IsRealGfxDeviceThread()))
        return RealDevice().DestroyGpuProgram(program);
    // A recording that deletes a program cannot run twice.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(kGfxCommandDestroyGpuProgram);
    GfxStreamWrite(*m_CommandQueue, program);
    EndCommand(kGfxCommandSubmitNo);
}

namespace gfx_device_client_detail
{
std::atomic<GfxSubProgramAccess> g_SubProgramAccess{nullptr};

// Stages of a sub-program set (1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain) by shader type.
const ShaderType kStageToShaderType[6] = {kShaderTypeCount, kShaderVertex, kShaderFragment,
                                          kShaderGeometry,  kShaderHull,   kShaderDomain};
} // namespace gfx_device_client_detail

void SetGfxSubProgramAccess(GfxSubProgramAccess access)
{
    g_SubProgramAccess.store(access, std::memory_order_release);
}

void GfxDeviceClient::SetShadersMainThread(const Tintwork::SubPrograms& programs, const ShaderPropertySheet* localProps,
                                           const ShaderPropertySheet* globalProps)
{
    const GfxSubProgramAccess access = g_SubProgramAccess.load(std::memory_order_acquire);
    if (access == nullptr)
        return GfxDeviceClientBase::SetShadersMainThread(programs, localProps, globalProps);
    GfxSetShadersPayload shaders{};
    for (int stage = 1; stage < 6; ++stage)
    {
        GpuProgram* program = nullptr;
        const GpuProgramParameters* params = nullptr;
        if (!access(programs, stage, program, params) || program == nullptr || params == nullptr)
            continue;
        shaders.programs[kStageToShaderType[stage]] = program;
        shaders.params[kStageToShaderType[stage]] = params;
    }
    for (int type = 0; type < kShaderTypeCount; ++type)
        m_ShadersActive[type] = shaders.programs[type] != nullptr;

    if (!ShouldRecord(kGfxCommandRuleS))
    {
        // The real device reads the values before the call returns.
        dynamic_array<uint8_t> prepared(kMemTempAlloc);
        size_t offsets[kShaderTypeCount] = {};
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            if (shaders.params[type] == nullptr)
                continue;
            offsets[type] = prepared.size();
            shaders.params[type]->PrepareValues(localProps, globalProps, prepared, 0, nullptr, nullptr);
            prepared.resize_buffer((prepared.size() + 15) & ~size_t(15));
        }
        const uint8_t* data[kShaderTypeCount] = {};
        for (int type = 0; type < kShaderTypeCount; ++type)
            if (shaders.params[type] != nullptr)
                data[type] = prepared.data() + offsets[type];
        return static_cast<GfxThreadableDevice&>(RealDevice())
            .SetShadersThreadable(shaders.programs, shaders.params, data);
    }
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandSetShadersMainThread);
    GfxStreamWrite(queue, shaders);
    bool missingTexture = false;
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        const GpuProgramParameters* params = shaders.params[type];
        if (params == nullptr)
            continue;
        const uint32_t size = params->GetMaxPreparedSize();
        GfxStreamWrite(queue, size);
        auto* block = size != 0 ? static_cast<uint8_t*>(queue.GetWriteDataPointer(size, 4)) : nullptr;
        if (block == nullptr)
            continue;
        // The values are prepared where they travel; a recording notes where each patched one lies.
        dynamic_array<uint8_t> view(kMemTempAlloc);
        view.assign_external(block, block + size);
        view.resize_buffer(0);
        const bool recording = m_DisplayListDepth > 0;
        const uint64_t base = recording ? uint64_t(block - static_cast<uint8_t*>(m_RecordingQueue->GetBuffer())) : 0;
        bool missing = false;
        params->PrepareValues(localProps, globalProps, view, base, recording ? &m_RecordingPatchInfo : nullptr,
                              &missing);
        missingTexture = missingTexture || missing;
        if (view.data() != block)
            ErrorString("GfxDevice: prepared shader values outgrew their reserved size");
    }
    // A missing texture is bound as a default one that a replay would not look up again.
    m_RecordFailed = m_RecordFailed || (missingTexture && m_DisplayListDepth > 0);
    EndCommand(kGfxCommandSubmitYes);
}

bool GfxDeviceClient::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_ShadersActive[shaderType];
}

void GfxDeviceClient::ScheduleGeometryJobsInternal(GeometryJobFunc* jobFunc, const GeometryJobInstruction* instructions,
                                                   uint32_t count)
{
    if (!ShouldRecord(kGfxCommandRuleT))
    {
        const std::vector<GeometryJobInstruction> real = RealGeometryJobInstructions(instructions, count);
        return RealDevice().ScheduleGeometryJobsInternal(jobFunc, real.data(), uint32_t(real.size()));
    }
    const uint32_t n = instructions != nullptr ? count : 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    if (sizeof(GeometryJobInstruction) * n > queue.GetMaxBlockSize())
    {
        ErrorStringMsg("GfxDevice: %u geometry jobs in one call do not fit the command stream", n);
        return;
    }
    BeginCommand(kGfxCommandScheduleGeometryJobsInternal);
    GfxStreamWrite(queue, GfxGeometryJobsPayload{jobFunc, n});
    if (n != 0)
        if (void* destination = queue.GetWriteDataPointer(sizeof(GeometryJobInstruction) * n, 8))
            std::memcpy(destination, instructions, sizeof(GeometryJobInstruction) * n);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobsInternal(JobForEachFunc* renderJob, JobFunc* releaseJob,
                                                             DynamicVBOScheduledFunc* onScheduled,
                                                             DynamicVBOGeometryJobData* jobData, uint32_t count,
                                                             GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle)
{
    if (!ShouldRecord(kGfxCommandRuleT))
        return RealDevice().ScheduleDynamicVBOGeometryJobsInternal(renderJob, releaseJob, onScheduled, jobData, count,
                                                                   primitive, handle);
    if (handle == nullptr)
        return;
    // No pointers yet: the chunk exists on the render thread only.
    *handle = GetDynamicVBO().AllocateHandle();
    // The release job frees the job data: a replay would run on freed memory.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(kGfxCommandScheduleDynamicVBOGeometryJobsInternal);
    GfxStreamWrite(*m_CommandQueue, GfxDynamicGeometryJobsPayload{renderJob, releaseJob, onScheduled, count, jobData,
                                                                  uint32_t(primitive), *handle});
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::PutGeometryJobFence(UniqueSmallID id)
{
    // The ids are the client's: a put one (or one never made) finishes nothing.
    if (!m_GeometryJobIDs.Exists(id))
        return;
    m_GeometryJobIDs.DestroyID(id);
    if (!ShouldRecord(kGfxCommandRuleT))
    {
        GfxDevice& real = RealDevice();
        return real.GetGeometryJobTasks().PutGeometryJobFence(real, id.GetIndex());
    }
    BeginCommand(kGfxCommandPutGeometryJobFence);
    GfxStreamWrite(*m_CommandQueue, uint32_t(id.GetIndex()));
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::EndGeometryJobFrame()
{
    m_GeometryJobIDs.DestroyAllIndices();
    GfxDeviceClientBase::EndGeometryJobFrame();
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    auto* object = static_cast<GfxClientComputeProgram*>(
        ORRERY_MALLOC_ALIGNED(kMemGfxThread, sizeof(GfxClientComputeProgram), 16));
    object->real = nullptr;
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        object->real = RealDevice().CreateComputeProgram(code, codeSize).object;
        return ComputeProgramHandle(object);
    }
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    const uint64_t size = code != nullptr ? codeSize : 0;
    BeginCommand(kGfxCommandCreateComputeProgram);
    GfxStreamWriteAll(*m_CommandQueue, object, size);
    WriteBufferData(code, size, false);
    EndCommand(kGfxCommandSubmitYes);
    return ComputeProgramHandle(object);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    auto* object = static_cast<GfxClientComputeProgram*>(program.object);
    if (object == nullptr)
        return;
    program.Reset();
    if (!ShouldRecord(kGfxCommandRuleS))
    {
        ComputeProgramHandle real(object->real);
        RealDevice().DestroyComputeProgram(real);
        ORRERY_FREE(kMemGfxThread, object);
        return;
    }
    // The render thread frees the handle object after the commands recorded before.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    BeginCommand(kGfxCommandDestroyComputeProgram);
    GfxStreamWrite(*m_CommandQueue, object);
    EndCommand(kGfxCommandSubmitNo);
    HandOverToRenderThread(object, [](void* p) { ORRERY_FREE(kMemGfxThread, p); });
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                     void* constantBuffers, void* params, bool preResolved)
{
    if (!program.IsValid())
        return;
    RecordingPause pause(*this);
    if (!m_Serialize)
        return RealDevice().ResolveComputeProgramResources(RealComputeProgram(program), kernel, constantBuffers, params,
                                                           preResolved);
    BeginCommand(kGfxCommandResolveComputeProgramResources);
    GfxStreamWrite(*m_CommandQueue, GfxResolveComputePayload{static_cast<GfxClientComputeProgram*>(program.object),
                                                             &kernel, constantBuffers, params, preResolved});
    EndCommand(kGfxCommandSubmitWait);
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().SetComputeProgram(RealComputeProgram(program));
    BeginCommand(kGfxCommandSetComputeProgram);
    GfxStreamWrite(*m_CommandQueue, static_cast<GfxClientComputeProgram*>(program.object));
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().DispatchComputeProgram(RealComputeProgram(program), x, y, z);
    BeginCommand(kGfxCommandDispatchComputeProgram);
    GfxStreamWriteAll(*m_CommandQueue, static_cast<GfxClientComputeProgram*>(program.object), x, y, z);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID argsBuffer,
                                             uint32_t argsOffset)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().DispatchComputeProgram(RealComputeProgram(program), argsBuffer, argsOffset);
    BeginCommand(kGfxCommandDispatchComputeProgramIndirect);
    GfxStreamWriteAll(*m_CommandQueue, static_cast<GfxClientComputeProgram*>(program.object), argsBuffer.m_ID,
                      argsOffset);
    EndCommand(kGfxCommandSubmitNo);
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t srcOffset)
{
    RecordingPause pause(*this);
    if (!m_Serialize)
        return RealDevice().GetComputeBufferData(RealBuffer(buffer), dest, size, srcOffset);
    BeginCommand(kGfxCommandGetComputeBufferData);
    GfxStreamWrite(*m_CommandQueue, GfxComputeBufferReadPayload{buffer, size, srcOffset, dest});
    EndCommand(kGfxCommandSubmitWait);
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                                       int mipCount)
{
    RecordingPause pause(*this);
    if (!m_Serialize)
        return RealDevice().CreateSparseTexture(texture, width, height, format, mipCount);
    SparseTextureInfo result;
    BeginCommand(kGfxCommandCreateSparseTexture);
    GfxStreamWrite(*m_CommandQueue, GfxSparseTexturePayload{texture, width, height, format, mipCount, &result});
    EndCommand(kGfxCommandSubmitWait);
    return result;
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                          VertexDeclaration* vertexDecl, ShaderChannelMask channels,
                                          GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    if (!m_Threaded && m_DisplayListDepth == 0)
    {
        GfxDevice& real = RealDevice();
        const RealVertexStreams realStreams(streams, streamCount);
        return real.DrawBuffersIndirect(RealBuffer(indexBuffer), realStreams.Get(), streamCount,
                                        ResolveThreadedVertexDeclaration(real, vertexDecl), channels, topology,
                                        argsBuffer, argsOffset);
    }
    streamCount = streams != nullptr && streamCount > 0 ? streamCount : 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandDrawBuffersIndirect);
    GfxStreamWrite(queue, GfxDrawIndirectPayload{indexBuffer, streamCount, vertexDecl, channels, topology, argsBuffer,
                                                 argsOffset});
    if (streamCount != 0)
        if (void* destination = queue.GetWriteDataPointer(sizeof(VertexStreamSource) * streamCount,
                                                          GfxStreamItem<VertexStreamSource>::kAlignment))
            std::memcpy(destination, streams, sizeof(VertexStreamSource) * streamCount);
    EndCommand(kGfxCommandSubmitYes);
}

void GfxDeviceClient::MapConstantBuffers(void** outData, const CbKey* keys, const size_t* sizes, size_t count)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().MapConstantBuffers(outData, keys, sizes, count);
    for (size_t i = 0; i < count; ++i)
        outData[i] = ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16);
}

void GfxDeviceClient::UnmapConstantBuffers(JobFence& fence, void** data, const CbKey* keys, const size_t* sizes,
                                           size_t count)
{
    if (!ShouldRecord(kGfxCommandRuleS))
        return RealDevice().UnmapConstantBuffers(fence, data, keys, sizes, count);
    // The blocks are the render thread's once written: a list replayed again would upload freed memory.
    m_RecordFailed = m_RecordFailed || m_DisplayListDepth > 0;
    ThreadedStreamBuffer& queue = *m_CommandQueue;
    BeginCommand(kGfxCommandUnmapConstantBuffers);
    GfxStreamWrite(queue, GfxUnmapConstantBuffersPayload{fence, count});
    for (size_t i = 0; i < count; ++i)
        GfxStreamWrite(queue, data[i]);
    for (size_t i = 0; i < count; ++i)
        GfxStreamWrite(queue, uint64_t(keys[i]));
    for (size_t i = 0; i < count; ++i)
        GfxStreamWrite(queue, uint64_t(sizes[i]));
    EndCommand(kGfxCommandSubmitNo);
    for (size_t i = 0; i < count; ++i)
        HandOverToRenderThread(data[i], [](void* p) { ORRERY_FREE(kMemTempJobAlloc, p); });
    // The render thread waits for the fill jobs; the caller does not.
    ClearFenceWithoutSync(fence);
}

bool GfxDeviceClient::BeginRecording()
{
    if (m_DisplayListDepth > 0)
    {
        ErrorString("GfxDevice: BeginRecording while a display list is being recorded");
        return false;
    }
    ++m_DisplayListDepth;
    m_IsRecording = true;
    m_RecordFailed = false;
    m_RecordingQueue->ResetGrowable();
    m_RecordingPatchInfo = GfxPatchInfo();
    m_CommandQueue = m_RecordingQueue;
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet& properties)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_DisplayListDepth == 0)
    {
        ErrorString("GfxDevice: EndRecording without BeginRecording");
        return false;
    }
    BeginCommand(kGfxCommandEndOfList);
    const bool failed = m_RecordFailed;
    ThreadedDisplayList* list = ORRERY_NEW(ThreadedDisplayList, kMemGfxDevice)(
        *this, m_RecordingQueue->GetBuffer(), m_RecordingQueue->GetCurrentSize(), m_RecordingPatchInfo);
    m_RecordingQueue->ResetGrowable();
    m_RecordingPatchInfo = GfxPatchInfo();
    m_RecordFailed = false;
    --m_DisplayListDepth;
    m_IsRecording = false;
    m_CommandQueue = m_MainQueue;
    m_Serialize = m_MainSerialize;
    // What was recorded takes effect now.
    list->Call(properties);
    if (failed || outList == nullptr)
    {
        list->Release();
        return false;
    }
    *outList = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet& properties)
{
    // Inside another recording the one reference added here would be released
    // by every replay of that recording: it runs once and is not kept.
    if (m_DisplayListDepth > 0)
        m_RecordFailed = true;
    if (m_Serialize && m_CommandQueue != nullptr)
    {
        list.AddRef();
        BeginCommand(kGfxCommandDisplayListCall);
        GfxStreamWrite(*m_CommandQueue, &list);
        // The render thread copies these values into the list just before it runs it.
        list.GetPatchableData().WriteParameters(*m_CommandQueue, properties, GetBuiltinParamValues());
        EndCommand(kGfxCommandSubmitYes);
        HandOverToRenderThread(&list, [](void* p) { static_cast<ThreadedDisplayList*>(p)->Release(); });
        return;
    }
    list.GetPatchableData().PatchImmediate(properties, GetBuiltinParamValues());
    if (m_Worker != nullptr)
        m_Worker->CallImmediate(list.GetData(), list.GetSize());
}

void GfxDisplayList::Release()
{
    // acq_rel: the last releaser sees every use of the list before it goes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        this->~GfxDisplayList();
        ORRERY_FREE(label, this);
    }
}

ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, size_t size,
                                         const GfxPatchInfo& patchInfo)
    : GfxDisplayList(kMemGfxDevice), m_Client(client), m_Data(data, size, patchInfo)
{
}

void ThreadedDisplayList::Call(const ShaderPropertySheet& properties)
{
    m_Client.CallDisplayList(*this, properties);
}

GfxDeviceClient* CreateGfxDeviceClient(GfxThreadingMode mode, GfxCreateDeviceFlags flags,
                                       GfxDevice* (*createReal)(void* userData), void* userData,
                                       GfxDeviceClient::RealDeviceDestroyer destroyReal)
{
    const bool threaded = mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeJobs;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client =
        ORRERY_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(kMemGfxDevice, flags, kDefaultRingSize, mode);
    GfxDevice* real = createReal != nullptr ? createReal(userData) : nullptr;
    if (real == nullptr || !real->IsThreadable())
    {
        if (real != nullptr)
        {
            ErrorString("GfxDevice: the real device cannot run behind a client");
            if (destroyReal != nullptr)
                destroyReal(real);
        }
        ORRERY_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    GfxThreadableDevice* threadable = static_cast<GfxThreadableDevice*>(real);
    client->SetRealDeviceDestroyer(destroyReal);
    client->SetRealDevice(threadable);
    SetRealGfxDevice(real);
    SetRealGfxDeviceThreadID(pthread_self());
    if (threaded && client->GetWorker() != nullptr)
        client->GetWorker()->Startup();
    client->AcquireThreadOwnership();
    threadable->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}

void DestroyGfxDeviceClient(GfxDeviceClient* client)
{
    if (client == nullptr)
        return;
    GfxDevice* real = client->GetRealDevice();
    ORRERY_DELETE(client, kMemGfxDevice);
    if (real != nullptr && &GetUncheckedRealGfxDevice() == real)
        SetRealGfxDevice(nullptr);
}
