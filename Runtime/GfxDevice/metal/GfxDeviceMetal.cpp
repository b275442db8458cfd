/*
 * Drives Metal for the engine: it owns the command buffer and its encoders, caches pipeline and
 * depth-stencil objects, and encodes draws. State setters merely record values and dirty flags;
 * CommonDrawSetup turns them into a pipeline key and encoder calls just before a draw, and a
 * failed setup drops the draw. PresentFrame closes one frame and opens the next, with a semaphore
 * limiting how many the GPU may have outstanding. Constants go through the scratch-backed constant
 * buffers, whose areas are given up at each commit. The host shell supplies the device, the back
 * buffers and optionally the queue through callbacks.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalSupport.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace metal
{
// Not owning: it points at the semaphore held by the device's m_FrameSemaphore, and the device's
// destructor clears it.
CappedSemaphore* g_OrreryFrameSemaphore = nullptr;
MTLRef<MTLDevice> g_Device;
// Follows the shell's queue when there is one; PrepareCommandBufferIfNeeded swaps it if the shell
// hands out another.
MTLRef<MTLCommandQueue> g_CommandQueue;

MTLDevice* Device()
{
    return g_Device.get();
}
} // namespace metal

namespace gfx_device_metal_detail
{
// The table itself must exist, since the pointer is dereferenced unchecked. Its entries are
// optional, and callers here test each one before calling it.
const OrreryShellCallbacks& Shell()
{
    return *OrreryGetShellCallbacks();
}

// Null means the shell provides no queue; the device's constructor then creates one.
MTLCommandQueue* ShellQueue()
{
    return Shell().MetalCommandQueue != nullptr ? static_cast<MTLCommandQueue*>(Shell().MetalCommandQueue()) : nullptr;
}

// A vertex layout as the back end keeps it.
struct VertexDeclarationMetal
{
    // Code outside the back end sees this object as an opaque VertexDeclaration pointer, and
    // AsMetal undoes the cast. It must be deleted as this type.
    VertexChannelsInfo channels;
};

VertexDeclarationMetal* AsMetal(VertexDeclaration* decl)
{
    return reinterpret_cast<VertexDeclarationMetal*>(decl);
}

// Used for statistics. Incomplete primitives are dropped: 7 triangle indices give 2, and a strip
// of 5 gives 3. The guards keep short strips from wrapping below zero.
uint32_t PrimitiveCount(GfxPrimitiveType topology, uint32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return n / 3;
    case kPrimitiveTriangleStrip:
        return n >= 2 ? n - 2 : 0;
    case kPrimitiveQuads:
        // Counts triangles, two per quad: 8 indices give 4, while 6 give 3, which the mask lowers
        // to 2 because the second quad is incomplete.
        return (n / 2) & ~1u;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n >= 1 ? n - 1 : 0;
    default:
        return n;
    }
}

// The Metal vertex format of an engine format and component count (formats 0 float .. 12).
uint32_t MetalVertexFormat(int format, int dimension)
{
    // 0 is Metal's invalid vertex format, returned here and below for input outside the table.
    if (dimension < 1 || dimension > 4)
        return 0;
    // float, half, unorm8, snorm8, unorm16, snorm16, uint8, sint8, uint16, sint16, uint32, sint32
    static const uint32_t kTable[13][4] = {{28, 29, 30, 31}, {53, 25, 26, 27}, {47, 7, 8, 9},    {48, 10, 11, 12},
                                           {51, 19, 20, 21}, {52, 22, 23, 24}, {45, 1, 2, 3},    {46, 4, 5, 6},
                                           {49, 13, 14, 15}, {50, 16, 17, 18}, {36, 37, 38, 39}, {32, 33, 34, 35},
                                           {32, 33, 34, 35}};
    // The row is the format and the column the component count less one: format 0 with 3
    // components gives 30.
    return format >= 0 && format < 13 ? kTable[format][dimension - 1] : 0;
}
} // namespace gfx_device_metal_detail

using namespace gfx_device_metal_detail;

// The command context.

void MetalContext::PrepareCommandBufferIfNeeded()
{
    MTLCommandQueue* shellQueue = ShellQueue();
    // A command buffer belongs to the queue that made it. When the shell switches queues, the open
    // buffer is committed to the old one first, and cached state is invalidated because it
    // described encoders of that buffer.
    if (shellQueue != nullptr && metal::g_CommandQueue && m_CommandBuffer && shellQueue != metal::g_CommandQueue.get())
    {
        GetRealGfxDevice().InvalidateState();
        CommitCommandBuffer(kCommitOnly);
    }
    if (shellQueue != nullptr)
        metal::g_CommandQueue = shellQueue;
    if (m_CommandBuffer || !metal::g_CommandQueue)
        return;
    m_CommandBuffer = metal::g_CommandQueue->commandBuffer();
    // Enqueuing at creation fixes the buffer's place in the queue's execution order, whatever the
    // order of the later commits.
    m_CommandBuffer->enqueue();
}

// Closes the compute encoder itself, but the render encoder must have been ended by the caller, as
// Metal rejects a commit with an open encoder. Without a command buffer it returns at once, and
// nothing is waited for.
void MetalContext::CommitCommandBuffer(CommitType type)
{
    EndComputeEncoding();
    if (!m_CommandBuffer)
        return;
    // Has to precede the commit so the scratch contents are synchronised before the GPU may read
    // them.
    if (GfxDeviceMetal* device = dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()))
        device->SyncBuffers();
    // Moving it out leaves the context without a buffer, so the next prepare call opens a new one,
    // while the local reference keeps this one alive during the wait.
    MTLRef<MTLCommandBuffer> buffer = std::move(m_CommandBuffer);
    buffer->commit();
    if (type == kCommitWaitScheduled)
        buffer->waitUntilScheduled();
    else if (type == kCommitWaitCompleted)
        buffer->waitUntilCompleted();
}

// The previous render encoder must already be ended, as Metal allows one open encoder per command
// buffer. The pass is remembered even when no command buffer exists and the encoder stays null.
void MetalContext::CreateNewEncoder(const MTLRenderPassDescriptor& pass)
{
    m_Pass = pass;
    m_HasPass = true;
    PrepareCommandBufferIfNeeded();
    m_RenderEncoder = m_CommandBuffer ? m_CommandBuffer->renderCommandEncoderWithDescriptor(pass) : nullptr;
}

// Can be called with no encoder open; the stored pass is forgotten either way.
void MetalContext::EndEncoding()
{
    m_HasPass = false;
    m_Pass = MTLRenderPassDescriptor();
    if (m_RenderEncoder)
        m_RenderEncoder->endEncoding();
    m_RenderEncoder.reset();
}

void MetalContext::EndComputeEncoding()
{
    if (m_ComputeEncoder)
        m_ComputeEncoder->endEncoding();
    m_ComputeEncoder.reset();
}

// The context does not keep the blit encoder, so the caller has to end it before another encoder
// is opened or the buffer is committed. Null when there is no command buffer.
MTLBlitCommandEncoder* MetalContext::GetBlitCommandEncoder()
{
    PrepareCommandBufferIfNeeded();
    return m_CommandBuffer ? m_CommandBuffer->blitCommandEncoder() : nullptr;
}

// Keys.

bool GfxDeviceMetal::PipeKey::operator==(const PipeKey& o) const
{
    // Compares padding too, so a key must be zero-filled before its fields are set, as
    // CommonDrawSetup does. Otherwise equal keys could miss the cache.
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

size_t GfxDeviceMetal::PipeKeyHash::operator()(const PipeKey& key) const
{
    // Eight zero-filled key bytes at a time, each word multiplied in and its high half folded down.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ sizeof(key);
    size_t i = 0;
    for (; i + 8 <= sizeof(key); i += 8)
    {
        uint64_t word;
        // Copying avoids alignment and aliasing trouble when reading the key as 64-bit words.
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    for (; i < sizeof(key); ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    // A last fold brings high bits into the low ones, which hash tables use to pick a bucket.
    return size_t(hash ^ (hash >> 29));
}

// Orders descriptors as arrays of 16-bit words, the last word being the most significant. The
// order has no meaning beyond giving the format map a consistent key, and it relies on descriptors
// being zero-filled first.
bool GfxDeviceMetal::RTFormatDesc::operator<(const RTFormatDesc& o) const
{
    const uint16_t* a = reinterpret_cast<const uint16_t*>(this);
    const uint16_t* b = reinterpret_cast<const uint16_t*>(&o);
    for (int i = int(sizeof(RTFormatDesc) / 2) - 1; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

VertexDeclaration* GfxDeviceMetal::VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    VertexDeclarationMetal* decl = new VertexDeclarationMetal();
    decl->channels = info;
    return reinterpret_cast<VertexDeclaration*>(decl);
}

void GfxDeviceMetal::VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* decl)
{
    delete AsMetal(decl);
}

// Construction and frames.

GfxDeviceMetal::GfxDeviceMetal(MemLabelId label) : m_FBOColorClear(new ColorRGBAf[8])
{
    (void)label;
    // The id map is shared, so a device created later must not initialise it again.
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = true;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_StateChanged = true;
    m_MaxBufferedFrames = 4;
    // The cap and the signals below match: up to 4 frames may be submitted before PrepareEndFrame
    // has to wait for the GPU.
    m_FrameSemaphore.reset(new CappedSemaphore(4));
    // The count starts at 0; one signal per buffered frame makes it 4.
    for (int i = 0; i < m_MaxBufferedFrames; ++i)
        m_FrameSemaphore->Signal(1);
    metal::g_OrreryFrameSemaphore = m_FrameSemaphore.get();
    m_DefaultDepthFormat = DepthBufferFormat(2);
    for (RenderSurfaceMetal* surface : {static_cast<RenderSurfaceMetal*>(&m_BackBufferColorSurface),
                                        static_cast<RenderSurfaceMetal*>(&m_BackBufferDepthSurface)})
    {
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->backBuffer = 1;
    }
    m_BackBufferColorSurface.colorSurface = 1;
    m_BackBufferDepthSurface.colorSurface = 0;
    m_BackBufferColor = &m_BackBufferColorSurface;
    m_BackBufferDepth = &m_BackBufferDepthSurface;
    // Adopt takes over the reference that newCommandQueue returns, so the queue is not retained
    // twice.
    if (!metal::g_CommandQueue && ShellQueue() == nullptr && metal::g_Device)
        metal::g_CommandQueue = MTLRef<MTLCommandQueue>::Adopt(metal::g_Device->newCommandQueue());
    // Must exist before the constant buffers are reset, because that reset already reserves an
    // area from it.
    m_ScratchBuffer.reset(new MetalScratchBuffer(kMetalScratchDevice, 0x400000, 16, 4, &m_ScratchBufferManager));
    m_ConstantBuffers.SetScratchBuffer(m_ScratchBuffer.get());
    m_ConstantBuffers.Reset();
    m_CurrentRTFormat = -1;
    m_RTFormats.reserve(16);
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Four floats of 1.0, 16 bytes, matching the constant 16-byte layout GetPipeline gives the
    // default stream. Vertex channels missing from a mesh read these.
    if (metal::g_Device)
        m_DefaultVertexBuffer = MTLRef<MTLBuffer>::Adopt(metal::g_Device->newBufferWithBytes(ones, sizeof(ones), 0));
    CreateDefaultVertexBuffers();
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // The encoder ends first, then the commit waits for completion, so the GPU has finished this
    // work before the buffers and textures below are released.
    m_Context.EndEncoding();
    m_Context.CommitCommandBuffer(MetalContext::kCommitWaitCompleted);
    DeleteDynamicVBO();
    CleanupSharedBuffers();
    m_VertexDeclCache.Clear();
    m_ConstantBuffers.Clear();
    m_ScratchBuffer.reset();
    m_Textures.ClearTextureResources();
    // Cleared only if it still points at this device's semaphore, so one published by another
    // device survives.
    if (metal::g_OrreryFrameSemaphore == m_FrameSemaphore.get())
        metal::g_OrreryFrameSemaphore = nullptr;
    m_DefaultVertexBuffer.reset();
    m_BlitPipeline.reset();
    metal::g_CommandQueue.reset();
    metal::g_Device.reset();
    delete[] m_FBOColorClear;
}

// For use when the encoder no longer holds what was set on it. The next draw then encodes
// pipeline, raster and depth-stencil state again and rebinds constants, without copying their
// contents.
void GfxDeviceMetal::InvalidateState()
{
    m_RasterStateDirty = m_DepthStencilDirty = true;
    m_ConstantBuffers.OnBufferStatesInvalidated();
    m_LastRenderPipeline.reset();
    // No valid reference equals -1, so the next SetStencilState counts as a change.
    m_StencilRef = -1;
}

void GfxDeviceMetal::BeginFrame()
{
    m_InsideFrame = true;
    m_StateChanged = true;
    // PresentFrame normally has opened the next frame already. With no command buffer a frame is
    // started here, and the null surfaces keep the current back buffers.
    if (!m_Context.CommandBuffer())
        StartFrame(nullptr, nullptr);
}

// Commits nothing; submission happens in PresentFrame.
void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
    m_StateChanged = true;
}

// The order matters: the render target is finished, the shell presents while the frame's commit is
// still to come, then the commit follows, and only afterwards are the back buffers of the next
// frame requested.
void GfxDeviceMetal::PresentFrame()
{
    FinishCurrentRenderTarget(false);
    OrreryFrameStats stats{};
    stats.frameIndex = uint64_t(metal::FrameCounter());
    stats.drawCalls = int32_t(m_Stats.GetDraw().calls);
    if (Shell().MetalPresentContext != nullptr)
        Shell().MetalPresentContext(&stats);
    if (Shell().MetalEndFrameRendering != nullptr)
        Shell().MetalEndFrameRendering();
    PrepareEndFrame();
    if (Shell().MetalStartFrameRendering != nullptr)
        Shell().MetalStartFrameRendering();
    RenderSurfaceBase* color = Shell().MetalBackbufferColor != nullptr
                                   ? static_cast<RenderSurfaceBase*>(Shell().MetalBackbufferColor())
                                   : nullptr;
    RenderSurfaceBase* depth = Shell().MetalBackbufferDepth != nullptr
                                   ? static_cast<RenderSurfaceBase*>(Shell().MetalBackbufferDepth())
                                   : nullptr;
    // Either surface may be null when the shell lacks the callback or returns nothing; StartFrame
    // accepts that.
    StartFrame(color, depth);
}

// Takes one of the 4 frame slots, blocking when none is free. Frames 1 to 4 pass at once; frame 5
// waits until the completion handler of an earlier one signals.
void GfxDeviceMetal::PrepareEndFrame()
{
    // The handler captures this shared pointer, so the semaphore stays alive even if completion
    // arrives after the device is gone.
    std::shared_ptr<CappedSemaphore> semaphore = m_FrameSemaphore;
    semaphore->WaitForSignal();
    if (MTLCommandBuffer* buffer = m_Context.CommandBuffer())
    {
        // Read now and captured by value, because StartFrame advances the counter long before the
        // GPU completes this frame.
        const int32_t frame = metal::FrameCounter();
        buffer->addCompletedHandler(
            [semaphore, frame](MTLCommandBuffer*)
            {
                // Release: the frame's completion happens before readers that see the new safe frame.
                metal::g_SafeFrame.store(frame, std::memory_order_release);
                semaphore->Signal(1);
            });
    }
    else
        semaphore->Signal(1);
    m_Context.CommitCommandBuffer(MetalContext::kCommitOnly);
}

// Advances the frame counter, opens a command buffer, makes the back buffers the render target and
// resets per-frame memory. Null surfaces leave the previous back buffers in place.
void GfxDeviceMetal::StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // acq_rel: the counter orders this frame's stamps after the previous frame's.
    metal::g_FrameCounter.fetch_add(1, std::memory_order_acq_rel);
    m_Context.PrepareCommandBufferIfNeeded();
    if (color != nullptr || depth != nullptr)
        SetBackBufferColorDepthSurface(color, depth);
    if (color != nullptr && color->colorSurface)
    {
        ColorRenderSurfaceMetal* drawable = static_cast<ColorRenderSurfaceMetal*>(color);
        // Applies to colour surfaces backed by a drawable. With a resolve texture, the drawable is
        // the resolve destination and the multisampled texture is left alone.
        if (drawable->drawableOwner != nullptr)
        {
            // Last frame's drawable was presented: the placeholder stands in until this frame draws.
            if (drawable->resolveTexture)
                drawable->resolveTexture = drawable->placeholder;
            else
                drawable->texture = drawable->placeholder;
            drawable->drawableSource = drawable->drawableOwner;
        }
    }
    m_BackBufferColorSurface.loadAction = 1;
    m_BackBufferDepthSurface.loadAction = 1;
    if (GetGraphicsCaps().m_MetalHasDepthResolve)
        m_BackBufferColorSurface.metalFlags = m_BackBufferDepthSurface.metalFlags = 0;
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&m_BackBufferColorSurface);
    setup.depth = RenderSurfaceHandle(&m_BackBufferDepthSurface);
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    // The targets refer to the device's own back buffer surfaces, so their load actions and flags
    // have to be set before this call.
    SetRenderTargets(setup);
    ResetBuffers();
}

// Drops the constant registrations as well, so shaders have to be set again before constants are
// written in the new frame.
void GfxDeviceMetal::ResetBuffers()
{
    m_ConstantBuffers.Reset();
    m_ScratchBuffer->SwapBuffers();
    m_ScratchBufferManager.PruneFreeBuffers(false);
}

// Called from CommitCommandBuffer. Emptying the areas makes later constant blocks reserve fresh
// scratch memory instead of continuing in ranges the committed work uses.
void GfxDeviceMetal::SyncBuffers()
{
    m_ConstantBuffers.ResetScratchArea();
    m_ScratchBuffer->SyncBuffers();
}

// Submits the work without waiting for the GPU.
void GfxDeviceMetal::Flush()
{
    FinishCurrentRenderTarget(true);
    m_Context.CommitCommandBuffer(MetalContext::kCommitOnly);
}

// Opens the next command buffer right after the flush, so later encoding has one. It does not wait
// for completion either.
void GfxDeviceMetal::FinishRendering()
{
    Flush();
    m_Context.PrepareCommandBufferIfNeeded();
}

// Simple state.

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    // Needs no dirty flag: the blend state is part of the pipeline key, which is rebuilt for each
    // draw.
    m_CurrentBlendState = state;
}
void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Compares pointers, so a state object must not be altered in place while set; the change
    // would go unnoticed.
    if (state != m_CurrentRasterState)
        m_RasterStateDirty = true;
    m_CurrentRasterState = state;
}
void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_CurrentDepthState)
        m_DepthStencilDirty = true;
    m_CurrentDepthState = state;
}
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value counts as a change too, since CommonDrawSetup encodes it together with
    // the depth-stencil state.
    if (state != m_CurrentStencilState || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_CurrentStencilState = state;
    m_StencilRef = stencilRef;
}
void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    m_StateChanged = m_RasterStateDirty = true;
}
void GfxDeviceMetal::SetForceCullMode(CullMode mode)
{
    if (m_ForcedCullMode == mode)
        return;
    m_ForcedCullMode = mode;
    m_StateChanged = m_RasterStateDirty = true;
}
void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (m_Wireframe == wire)
        return;
    m_Wireframe = wire;
    m_RasterStateDirty = true;
}
// Works together with the user backface mode: CommonDrawSetup swaps front and back culling when
// the two flags differ.
void GfxDeviceMetal::SetBackfaceMode(bool backface)
{
    if (m_BackfaceMode == backface)
        return;
    m_BackfaceMode = backface;
    m_RasterStateDirty = true;
}
void GfxDeviceMetal::SetInvertProjectionMatrix(bool invert)
{
    if (m_InvertProjectionMatrix == invert)
        return;
    // The base class stores the value. The raster state is marked dirty because the front-facing
    // winding depends on it.
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_RasterStateDirty = m_DepthStencilDirty = true;
}

// Programs.

void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                          const uint8_t* const* paramsData)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    PrepareRenderTargetIfNeeded();
    // Registrations of the previous programs go first, so slots they used are not bound for the
    // new set.
    m_ConstantBuffers.ClearBindings();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        const GpuProgramParameters* stageParams = params != nullptr ? params[stage] : nullptr;
        // A program of another implementation type, an unsupported one or one without parameters
        // is treated as an empty stage. GetPipeline then finds a null program and the draw is
        // skipped.
        if (program != nullptr && (program->m_ImplType != 2 || !program->IsSupported() || stageParams == nullptr))
            program = nullptr;
        m_ActivePrograms[stage] = program;
        m_ActiveParams[stage] = program != nullptr ? stageParams : nullptr;
        if (program == nullptr)
            continue;
        // Registers the buffers of all stages before the next loop writes values. Each new
        // registration forces a new layout, so a value written in between would be lost. Negative
        // sizes become 0.
        for (const GpuProgramParameters::ConstantBuffer& cb : stageParams->GetConstantBuffers())
            m_ConstantBuffers.RegisterConstantBuffer(cb.GetKey(), uint32_t(std::max(cb.m_Size, 0)), cb.m_Kind == 1,
                                                     ShaderType(stage), cb.m_BindIndex);
    }
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const uint8_t* data = paramsData != nullptr ? paramsData[stage] : nullptr;
        if (m_ActivePrograms[stage] == nullptr || data == nullptr)
            continue;
        // The second pointer marks the end of the prepared data, as the parameters' own maximum
        // size gives it.
        static_cast<GpuProgramMetal*>(m_ActivePrograms[stage])
            ->ApplyGpuProgram(*this, *m_ActiveParams[stage], data, data + m_ActiveParams[stage]->GetMaxPreparedSize());
    }
    m_StateChanged = true;
}

bool GfxDeviceMetal::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_ActivePrograms[shaderType] != nullptr;
}

// Takes ownership and deletes. Pipelines are keyed by program address, so they are purged first; a
// new program allocated at the same address could otherwise hit an old pipeline.
void GfxDeviceMetal::DestroyGpuProgram(const GpuProgram* program)
{
    for (auto it = m_PipelineCache.begin(); it != m_PipelineCache.end();)
    {
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
            it = m_PipelineCache.erase(it);
        else
            ++it;
    }
    // A deleted program must not stay active, or the next draw would put a dangling pointer into
    // its key.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveParams[stage] = nullptr;
        }
    delete program;
}

void GfxDeviceMetal::UpdateConstantBuffer(CbKey key, const void* data, size_t size)
{
    if (data == nullptr)
        return;
    const int index = m_ConstantBuffers.FindCbIndex(key);
    // Clamped rather than truncated: a size of 0x100000010 cut to 32 bits would look like a
    // 16-byte write. Clamped, it exceeds the binding and WriteConstant refuses it.
    if (index >= 0)
        m_ConstantBuffers.WriteConstant(index, 0, data, uint32_t(std::min<size_t>(size, 0xFFFFFFFFu)));
}

void GfxDeviceMetal::SetTextures(ShaderType shaderType, int count, const GfxTextureParam* textures)
{
    // Comes first so the textures go to the encoder of the current render target rather than to
    // one about to be replaced.
    PrepareRenderTargetIfNeeded();
    for (int i = 0; i < count && textures != nullptr; ++i)
        m_Textures.SetTexture(shaderType, textures[i].textureIndex, textures[i].samplerIndex, textures[i].texture,
                              m_Context.RenderEncoder(), m_Context.ComputeEncoder());
}

void GfxDeviceMetal::SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    m_Textures.SetSamplingParams(texture, params);
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The cast is valid only for programs of this back end, hence the type test.
    if (program != nullptr && program->m_ImplType == 2 && name != nullptr)
        static_cast<GpuProgramMetal*>(program)->SetLabel(name);
}

// Draws.

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclCache.GetVertexDecl(channels);
}

// Receives the bindings that ConstantBuffersMetal sends out. Metal has 31 buffer slots per stage,
// 0 to 30. Without a matching encoder the call does nothing, and stages other than vertex and
// fragment go to the compute encoder.
void GfxDeviceMetal::BindBuffer(ShaderType stage, int index, MTLBuffer* buffer, uint32_t offset)
{
    if (index < 0 || index >= 31)
        return;
    if (stage == kShaderVertex)
    {
        if (MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder())
            encoder->setVertexBuffer(buffer, offset, uint32_t(index));
    }
    else if (stage == kShaderFragment)
    {
        if (MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder())
            encoder->setFragmentBuffer(buffer, offset, uint32_t(index));
    }
    else if (MTLComputeCommandEncoder* encoder = m_Context.ComputeEncoder())
        encoder->setBuffer(buffer, offset, uint32_t(index));
}

// Returns a cached object owned by the map. The stencil reference is not part of it; the caller
// sets that on the encoder.
MTLDepthStencilState* GfxDeviceMetal::GetDepthStencil(bool hasDepth, bool hasStencil)
{
    GfxDepthState depth = m_CurrentDepthState != nullptr ? m_CurrentDepthState->sourceState : GfxDepthState();
    GfxStencilState stencil = m_CurrentStencilState != nullptr ? m_CurrentStencilState->sourceState : GfxStencilState();
    const bool useStencil = m_CurrentStencilState != nullptr && hasStencil && stencil.stencilEnable;
    // The key is the raw depth bytes, the stencil bytes and two flags. Stencil bytes stay zero
    // when stencil is off, so states that differ only in unused stencil settings share one object.
    std::vector<uint8_t> key(sizeof(depth) + sizeof(stencil) + 2, 0);
    std::memcpy(key.data(), &depth, sizeof(depth));
    if (useStencil)
        std::memcpy(key.data() + sizeof(depth), &stencil, sizeof(stencil));
    key[key.size() - 2] = hasDepth ? 1 : 0;
    key[key.size() - 1] = useStencil ? 1 : 0;
    auto it = m_DepthStencilCache.find(key);
    if (it != m_DepthStencilCache.end())
        return it->second.get();
    MTLDepthStencilDescriptor desc;
    if (useStencil)
    {
        // One face: unset (stencil off for it) when its function is 0.
        const auto face = [&](auto func, auto failOp, auto zFailOp, auto passOp)
        {
            MTLStencilDescriptor d;
            if (func == 0)
                return d;
            d.set = true;
            d.stencilCompareFunction = metal::CompareFunction(func);
            d.stencilFailureOperation = metal::StencilOperation(failOp);
            d.depthFailureOperation = metal::StencilOperation(zFailOp);
            d.depthStencilPassOperation = metal::StencilOperation(passOp);
            d.readMask = stencil.readMask;
            d.writeMask = stencil.writeMask;
            return d;
        };
        const MTLStencilDescriptor front = face(stencil.stencilFuncFront, stencil.stencilFailOpFront,
                                                stencil.stencilZFailOpFront, stencil.stencilPassOpFront);
        const MTLStencilDescriptor back = face(stencil.stencilFuncBack, stencil.stencilFailOpBack,
                                               stencil.stencilZFailOpBack, stencil.stencilPassOpBack);
        desc.frontFaceStencil = front;
        desc.backFaceStencil = back;
        if (GetGraphicsCaps().m_MetalSwapStencilFaces && m_InvertProjectionMatrix)
            std::swap(desc.frontFaceStencil, desc.backFaceStencil);
    }
    desc.depthCompareFunction = metal::DepthCompareFunction(depth.depthFunc);
    // Depth writes are switched off when the target has no depth texture.
    desc.depthWriteEnabled = depth.depthWrite != 0 && hasDepth;
    desc.label = "DepthState_#" + std::to_string(m_DepthStencilCache.size());
    MTLRef<MTLDepthStencilState> state;
    if (metal::g_Device)
        state = MTLRef<MTLDepthStencilState>::Adopt(metal::g_Device->newDepthStencilStateWithDescriptor(desc));
    // Fetched before the reference is moved into the map. A null result is stored as well, so a
    // failed creation is not tried again for that key.
    MTLDepthStencilState* result = state.get();
    m_DepthStencilCache.emplace(std::move(key), std::move(state));
    return result;
}

// Finds or builds the pipeline for a key. The cache owns the result, and DestroyGpuProgram may
// remove it.
MTLRenderPipelineState* GfxDeviceMetal::GetPipeline(const PipeKey& key)
{
    auto it = m_PipelineCache.find(key);
    if (it != m_PipelineCache.end())
        return it->second.get();
    GpuProgramMetal* vertex = static_cast<GpuProgramMetal*>(const_cast<void*>(key.vertexProgram));
    GpuProgramMetal* fragment = static_cast<GpuProgramMetal*>(const_cast<void*>(key.fragmentProgram));
    // Returns before the cache insert, so a key without both programs or a device leaves no entry.
    if (vertex == nullptr || fragment == nullptr || !metal::g_Device)
        return nullptr;
    // The packed word holds the missing-channel flag in bit 0, the first vertex buffer slot in
    // bits 1 to 5, the channel mask in bits 6 to 13 and the format index in bits 14 to 21. Slot
    // 16, mask 3 and format 2 make 0x80E0.
    const uint32_t formatIndex = (key.packed >> 14) & 0xFF;
    const RTFormatDesc* format = formatIndex < m_RTFormats.size() ? m_RTFormats[formatIndex] : nullptr;
    MTLRenderPipelineDescriptor desc;
    if (format != nullptr)
    {
        desc.depthAttachmentPixelFormat = format->depthFormat;
        desc.stencilAttachmentPixelFormat = format->stencilFormat;
        // The stored count is 0 when there is no first colour target; Metal needs at least 1.
        desc.sampleCount = std::max<uint32_t>(format->sampleCount, 1);
    }
    const DeviceBlendState* blend = static_cast<const DeviceBlendState*>(key.blendState);
    // Coverage from alpha has no use with a single sample, so it needs two or more.
    desc.alphaToCoverageEnabled = blend != nullptr && desc.sampleCount >= 2 && blend->sourceState.alphaToMask != 0;
    for (int i = 0; format != nullptr && i < 8; ++i)
    {
        MTLRenderPipelineColorAttachmentDescriptor& attachment = desc.colorAttachments[i];
        attachment.pixelFormat = format->colorFormats[i];
        // Pixel format 0 means there is no attachment in this position.
        if (attachment.pixelFormat == 0 || blend == nullptr)
            continue;
        // Without separate blending, attachment 0's settings serve for the others too.
        const GfxBlendRenderTarget& target =
            blend->sourceState.renderTarget[blend->sourceState.separateMRTBlend ? i : 0];
        // Source times one plus destination times zero with a full write mask is plain
        // overwriting, which is what an untouched attachment descriptor does.
        const bool neutral = target.writeMask == 15 && target.srcBlend == kBlendOne && target.dstBlend == kBlendZero &&
                             target.srcBlendAlpha == kBlendOne && target.dstBlendAlpha == kBlendZero &&
                             target.blendOp == 0 && target.blendOpAlpha == 0;
        if (neutral)
            continue;
        if (!metal::SupportsBlending(attachment.pixelFormat))
        {
            printf_console("Metal: Blending not supported for format %d\n", int(attachment.pixelFormat));
            continue;
        }
        attachment.blendingEnabled = true;
        attachment.rgbBlendOperation = target.blendOp;
        attachment.alphaBlendOperation = target.blendOpAlpha;
        attachment.sourceRGBBlendFactor = target.srcBlend;
        attachment.destinationRGBBlendFactor = target.dstBlend;
        attachment.sourceAlphaBlendFactor = target.srcBlendAlpha;
        attachment.destinationAlphaBlendFactor = target.dstBlendAlpha;
        attachment.writeMask = target.writeMask;
    }
    // The vertex function uses the default remap; the fragment function is chosen by the subpass
    // input and output remaps, which is why both are in the key.
    desc.vertexFunction = vertex->GetShader(MetalIORemapState());
    MetalIORemapState fragmentKey;
    fragmentKey.input = key.inputRemap;
    fragmentKey.output = key.outputRemap;
    desc.fragmentFunction = fragment->GetShader(fragmentKey);
    desc.label = fragment->GetLabel();
    // Vertex layout: the declaration's channels the mesh provides, else the default stream.
    const VertexDeclarationMetal* decl = static_cast<const VertexDeclarationMetal*>(key.vertexDecl);
    const uint32_t firstIndex = (key.packed >> 1) & 0x1F;
    const uint32_t channelMask = (key.packed >> 6) & 0xFF;
    // Entries 0 to 3 are mesh streams and entry 4 is the default stream.
    bool streamUsed[5] = {};
    // Attributes are numbered in the order of the requested channels, not by channel number: a
    // mask with bits 0 and 3 gives channel 0 attribute 0 and channel 3 attribute 1.
    for (int channel = 0, attribute = 0; channel < 8 && decl != nullptr; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        ChannelInfo info = decl->channels.channels[channel];
        // A channel the mesh lacks is redirected to the default stream, which BindDefaultStream
        // puts four slots after the first vertex buffer.
        if (info.dimension == 0)
            info = ChannelInfo{4, 0, 0, 4};
        MTLVertexAttributeDescriptor& attr = desc.vertexDescriptor.attributes[attribute++ % 31];
        attr.format = MetalVertexFormat(info.format, info.dimension);
        attr.offset = info.offset;
        attr.bufferIndex = firstIndex + info.stream;
        if (info.stream < 5)
            streamUsed[info.stream] = true;
    }
    for (int stream = 0; stream < 4; ++stream)
    {
        // 255 is CommonDrawSetup's mark for a stream that was not supplied.
        if (!streamUsed[stream] || key.strides[stream] == 255)
            continue;
        MTLVertexBufferLayoutDescriptor& layout = desc.vertexDescriptor.layouts[(firstIndex + stream) % 31];
        layout.used = true;
        // A stride of 0 means one value for the whole draw. Metal expresses that with a constant
        // step function and step rate 0, and the stride itself must not be zero, so 16 stands in.
        layout.stride = key.strides[stream] != 0 ? key.strides[stream] : 16;
        layout.stepFunction = key.strides[stream] != 0 ? MTLVertexStepFunctionPerVertex : MTLVertexStepFunctionConstant;
        layout.stepRate = key.strides[stream] != 0 ? 1 : 0;
    }
    if (streamUsed[4])
    {
        MTLVertexBufferLayoutDescriptor& layout = desc.vertexDescriptor.layouts[(firstIndex + 4) % 31];
        layout.used = true;
        layout.stride = 16;
        layout.stepFunction = MTLVertexStepFunctionConstant;
        layout.stepRate = 0;
    }
    MTLNSError error;
    MTLRef<MTLRenderPipelineState> pipeline =
        MTLRef<MTLRenderPipelineState>::Adopt(metal::g_Device->newRenderPipelineStateWithDescriptor(desc, &error));
    // A failed pipeline is cached as null below, so the message appears once per key and later
    // draws with that key are skipped.
    if (!pipeline)
        printf_console("Metal: Error creating pipeline state (%s): %s\n%s", vertex->GetLabel().c_str(),
                       error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
    MTLRenderPipelineState* result = pipeline.get();
    m_PipelineCache.emplace(key, std::move(pipeline));
    return result;
}

// Shared start of the draw calls: it brings the render target up to date, builds the pipeline key,
// and encodes pipeline, depth-stencil and raster state where they changed. The setup returned is
// ok only if the end is reached; callers must draw nothing otherwise.
GfxDeviceMetal::DrawSetup GfxDeviceMetal::CommonDrawSetup(VertexDeclaration* vertexDecl,
                                                          const VertexStreamSource* streams, int streamCount,
                                                          ShaderChannelMask channels)
{
    DrawSetup setup;
    PrepareRenderTargetIfNeeded();
    const RenderSurfaceMetal* depthSurface = static_cast<const RenderSurfaceMetal*>(m_FBO.depth.object);
    // Surfaces with flag 0x40 count as absent, for depth here and for colour below.
    const bool dummy = depthSurface == nullptr || (depthSurface->flags & 0x40) != 0;
    const DepthRenderSurfaceMetal* depth = static_cast<const DepthRenderSurfaceMetal*>(depthSurface);
    const bool hasDepth = !dummy && depth->texture;
    const bool hasStencil = !dummy && depth->stencilTexture;
    PipeKey key;
    // Clears the padding as well, since keys are hashed and compared as raw bytes.
    std::memset(&key, 0, sizeof(key));
    key.inputRemap = m_SubPassInputRemap;
    key.outputRemap = m_SubPassOutputRemap;
    key.vertexProgram = m_ActivePrograms[kShaderVertex];
    key.fragmentProgram = m_ActivePrograms[kShaderFragment];
    key.vertexDecl = vertexDecl;
    key.blendState = m_CurrentBlendState;
    // Strides are capped at 254 so that 255 can mean no stream.
    for (int i = 0; i < 4; ++i)
        key.strides[i] =
            i < streamCount && streams != nullptr ? uint8_t(std::min<uint32_t>(streams[i].stride, 254)) : 255;
    // The format index is worked out once and reused until it becomes negative again.
    if (m_CurrentRTFormat < 0)
    {
        RTFormatDesc format;
        // Zeroed because the descriptor is compared word by word; unused colour slots then stay 0,
        // which GetPipeline reads as no attachment.
        std::memset(&format, 0, sizeof(format));
        for (int i = 0; i < std::clamp(m_FBO.colorCount, 0, 8); ++i)
        {
            const ColorRenderSurfaceMetal* color = static_cast<const ColorRenderSurfaceMetal*>(m_FBO.color[i].object);
            if (color != nullptr && color->texture && (color->flags & 0x40) == 0)
                format.colorFormats[i] = uint16_t(color->texture->pixelFormat());
            if (i == 0 && color != nullptr)
            {
                const bool memoryless = (color->metalFlags & 4) != 0 && !GetGraphicsCaps().m_MetalHasStoreAndResolve;
                // The sample count comes from the first colour target alone. Memoryless targets
                // count as one sample when the device cannot store and resolve together.
                format.sampleCount = uint16_t(memoryless ? 1 : std::max(color->samples, 1));
            }
        }
        format.depthFormat = hasDepth ? uint16_t(depth->texture->pixelFormat()) : 0;
        format.stencilFormat = hasStencil ? uint16_t(depth->stencilTexture->pixelFormat()) : 0;
        auto it = m_RTFormatIndices.find(format);
        if (it == m_RTFormatIndices.end())
        {
            it = m_RTFormatIndices.emplace(format, uint16_t(m_RTFormats.size())).first;
            // The vector points at the key inside the map, so the map has to keep entries at a
            // fixed address while it grows.
            m_RTFormats.push_back(&it->first);
        }
        m_CurrentRTFormat = it->second;
    }
    const VertexDeclarationMetal* decl = AsMetal(vertexDecl);
    bool missing = false;
    // One requested channel absent from the declaration is enough to need the default stream.
    for (int channel = 0; channel < 8 && decl != nullptr; ++channel)
        if ((channels & (1u << channel)) != 0 && decl->channels.channels[channel].dimension == 0)
        {
            missing = true;
            break;
        }
    setup.firstBufferIndex = 16; // constant buffers take the low slots
    key.packed = (missing ? 1u : 0u) | (setup.firstBufferIndex << 1) | ((uint32_t(channels) & 0xFF) << 6) |
                 ((uint32_t(m_CurrentRTFormat) & 0xFF) << 14);
    MTLRenderPipelineState* pipeline = GetPipeline(key);
    if (pipeline == nullptr)
        return setup;
    // Done before the encoder is fetched, because preparing the render target may replace it.
    BeforeDrawCall();
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (encoder == nullptr)
        return setup;
    // The encoder keeps its pipeline between draws, so an unchanged one is not set again.
    if (m_LastRenderPipeline.get() != pipeline)
    {
        encoder->setRenderPipelineState(pipeline);
        m_LastRenderPipeline = pipeline;
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        MTLDepthStencilState* state = GetDepthStencil(hasDepth, hasStencil);
        if (hasDepth)
            encoder->setDepthStencilState(state);
        // After InvalidateState the reference is -1, which is encoded as 0.
        encoder->setStencilReferenceValue(uint32_t(std::max(m_StencilRef, 0)));
    }
    // The dirty flag stays set while no raster state is present, so the first state supplied later
    // is still encoded.
    if (m_RasterStateDirty && m_CurrentRasterState != nullptr)
    {
        m_RasterStateDirty = false;
        const GfxRasterState& raster = m_CurrentRasterState->sourceState;
        const CullMode cull = m_ForcedCullMode != kCullUnknown ? m_ForcedCullMode : raster.cullMode;
        // When the flags differ, front and back culling trade places: back culling with only one
        // of them set becomes front culling.
        const bool same = m_BackfaceMode == m_UserBackfaceMode;
        MTLCullMode mode = MTLCullModeNone;
        if (cull == kCullBack)
            mode = same ? MTLCullModeBack : MTLCullModeFront;
        else if (cull == kCullFront)
            mode = same ? MTLCullModeFront : MTLCullModeBack;
        encoder->setCullMode(mode);
        // An inverted projection mirrors the image, which turns the screen winding around.
        encoder->setFrontFacingWinding(m_InvertProjectionMatrix ? MTLWindingCounterClockwise : MTLWindingClockwise);
        // The engine's bias and Metal's have opposite signs here: a state bias of 1 with a global
        // bias of 0.5 is encoded as -1.5. The final 0 sets no clamp.
        encoder->setDepthBias(-(float(raster.depthBias) + m_GlobalDepthBias),
                              -(raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        // 0 clips at the near and far planes, and 1 clamps the depth instead.
        encoder->setDepthClipMode(raster.depthClip ? 0 : 1);
        encoder->setTriangleFillMode(m_Wireframe ? MTLTriangleFillModeLines : MTLTriangleFillModeFill);
    }
    else if (m_RasterStateDirty && m_CurrentRasterState == nullptr)
    {
        // Without a raster state only the fill mode follows the wireframe switch.
        encoder->setTriangleFillMode(m_Wireframe ? MTLTriangleFillModeLines : MTLTriangleFillModeFill);
    }
    setup.ok = true;
    setup.defaultStream = missing;
    return setup;
}

// Binds what depends on the encoder and was not set directly: ordinary and instancing constants,
// then the random-write targets. Per-draw constants are bound separately by
// UpdateDrawCallInfoBuffer.
void GfxDeviceMetal::BeforeDrawCall()
{
    PrepareRenderTargetIfNeeded();
    m_ConstantBuffers.BindBuffers(*this);
    // A slot holds a texture or a buffer, and the texture wins. They are bound to the fragment
    // stage under their slot number, so buffers there share the numbering with constant buffers.
    for (int slot = 0; slot <= m_MaxRandomWriteIndex && slot < 8; ++slot)
    {
        if (m_RandomWriteTextures[slot].m_ID != 0)
            m_Textures.SetTexture(kShaderFragment, slot, -1, m_RandomWriteTextures[slot], m_Context.RenderEncoder(),
                                  nullptr);
        else if (BufferMetal* buffer = FindComputeBuffer(m_RandomWriteBuffers[slot]))
        {
            buffer->Stamp();
            BindBuffer(kShaderFragment, slot, buffer->GetBuffer(), buffer->GetBufferOffset());
        }
    }
}

void GfxDeviceMetal::BindDefaultStream(uint32_t firstBufferIndex)
{
    // With the first slot at 16 this is slot 20, behind the four mesh streams at 16 to 19, and
    // must match the layout in GetPipeline.
    if (MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder())
        encoder->setVertexBuffer(m_DefaultVertexBuffer.get(), 0, (firstBufferIndex + 4) % 31);
}

void GfxDeviceMetal::CountDraw(GfxPrimitiveType topology, uint32_t count, uint32_t vertices, uint32_t instances)
{
    GfxDeviceStats::DrawStats& draw = m_Stats.GetDraw();
    ++draw.calls;
    // Multiplied in 64 bits to hold large instance counts. 36 triangle indices with 10 instances
    // count as 12 * 10 = 120 primitives; lines and points go into the same totals.
    const uint64_t primitives = uint64_t(instances) * PrimitiveCount(topology, count);
    draw.triangles += primitives;
    draw.trianglesTotal += primitives;
    draw.vertices += uint64_t(instances) * vertices;
}

// Draws a list of ranges with one setup, so they share pipeline, streams and state. Each range
// updates the per-draw constants and then issues one draw.
void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                 int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                 VertexDeclaration* vertexDecl, ShaderChannelMask channels)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    if (vertexDecl == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const DrawSetup setup = CommonDrawSetup(vertexDecl, streams, streamCount, channels);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (!setup.ok || encoder == nullptr)
        return;
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    // Starts at -1 so that a first range with base vertex 0 still binds its streams.
    int64_t previousBase = -1;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        m_ConstantBuffers.UpdateDrawCallInfoBuffer(*this, range.firstInstance, range.instanceCount);
        // The draw calls below take no base vertex, so it is applied through the buffer offset:
        // base 100 with a 32-byte stride adds 3200 bytes. Ranges with an equal base keep the
        // streams bound.
        if (int64_t(range.baseVertex) != previousBase)
        {
            for (int s = 0; s < streamCount && s < 4; ++s)
            {
                BufferMetal* buffer = static_cast<BufferMetal*>(streams[s].buffer);
                if (buffer == nullptr)
                    continue;
                buffer->Stamp();
                encoder->setVertexBuffer(buffer->GetBuffer(),
                                         buffer->GetBufferOffset() + range.baseVertex * streams[s].stride,
                                         setup.firstBufferIndex + uint32_t(s));
            }
            previousBase = range.baseVertex;
        }
        if (setup.defaultStream)
            BindDefaultStream(setup.firstBufferIndex);
        const MTLPrimitiveType primitive = metal::Topology(range.topology);
        // An instance count of 0 stands for an ordinary draw and becomes 1, as in
        // UpdateDrawCallInfoBuffer.
        const uint32_t instances = std::max(range.instanceCount, 1u);
        if (indices != nullptr)
        {
            indices->Stamp();
            encoder->drawIndexedPrimitives(
                primitive, range.indexCount, indexStride == 4 ? MTLIndexTypeUInt32 : MTLIndexTypeUInt16,
                indices->GetBuffer(), indices->GetBufferOffset() + range.firstIndexByte, instances);
            CountDraw(range.topology, range.indexCount, range.vertexCount, instances);
        }
        else
        {
            encoder->drawPrimitives(primitive, range.firstVertex, range.vertexCount, instances);
            CountDraw(range.topology, range.vertexCount, range.vertexCount, instances);
        }
    }
    // One batch per call, however many ranges it had; CountDraw adds one draw call per range.
    ++m_Stats.GetDraw().batches;
}

// Draws without vertex buffers: no declaration, streams or channels go into the setup, so the
// vertex shader has to produce positions from the vertex index.
void GfxDeviceMetal::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (vertexCount <= 0)
        return;
    const DrawSetup setup = CommonDrawSetup(nullptr, nullptr, 0, 0);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (!setup.ok || encoder == nullptr)
        return;
    const uint32_t instances = uint32_t(std::max(instanceCount, 1));
    encoder->drawPrimitives(metal::Topology(topology), 0, uint32_t(vertexCount), instances);
    CountDraw(topology, uint32_t(vertexCount), uint32_t(vertexCount), instances);
    ++m_Stats.GetDraw().batches;
}

namespace
{
MTLIndexType IndexTypeOf(const GfxBuffer& indices)
{
    return indices.GetDesc().stride == 4 ? MTLIndexTypeUInt32 : MTLIndexTypeUInt16;
}
} // namespace

// On failure it returns false and leaves the words untouched.
bool ReadMetalIndirectArguments(const BufferMetal& buffer, uint32_t argsOffset, uint32_t* words, uint32_t count)
{
    // Only arguments lying wholly inside the buffer's storage are read.
    const uint8_t* contents = buffer.GetContents();
    // Added in 64 bits so a large offset cannot wrap. In 64 bytes of storage, 3 words at offset 56
    // would end at 68 and are refused.
    const uint64_t start = uint64_t(buffer.GetDataOffset()) + argsOffset;
    if (contents == nullptr || start + uint64_t(count) * 4 > buffer.GetStorageSize())
        return false;
    std::memcpy(words, contents + start, size_t(count) * 4);
    return true;
}

// Encodes one indirect draw after the caller's setup. With device support, or when the CPU path is
// not allowed, the GPU reads the arguments itself; otherwise they are read from the buffer here
// and become a direct draw. The draw is not added to the statistics.
void GfxDeviceMetal::DrawIndirect(MTLRenderCommandEncoder* encoder, GfxPrimitiveType topology, BufferMetal* indices,
                                  BufferMetal& arguments, uint32_t argsOffset, bool cpuArgumentsAllowed)
{
    const MTLPrimitiveType primitive = metal::Topology(topology);
    arguments.Stamp();
    if (indices != nullptr)
        indices->Stamp();
    if (GetGraphicsCaps().m_MetalHasIndirectDraw || !cpuArgumentsAllowed)
    {
        // Argument records start after the buffer's own data offset, so both offsets are added to
        // the caller's.
        const uint32_t offset = arguments.GetBufferOffset() + arguments.GetDataOffset() + argsOffset;
        if (indices != nullptr)
            encoder->drawIndexedPrimitivesIndirect(primitive, IndexTypeOf(*indices), indices->GetBuffer(),
                                                   indices->GetBufferOffset(), arguments.GetBuffer(), offset);
        else
            encoder->drawPrimitivesIndirect(primitive, arguments.GetBuffer(), offset);
        return;
    }
    // If the arguments cannot be read, nothing is drawn.
    uint32_t words[3] = {};
    if (indices != nullptr)
    {
        // Index count and instance count; the rest of the record is not used.
        if (ReadMetalIndirectArguments(arguments, argsOffset, words, 2))
            encoder->drawIndexedPrimitives(primitive, words[0], IndexTypeOf(*indices), indices->GetBuffer(),
                                           indices->GetBufferOffset(), words[1]);
    }
    else if (ReadMetalIndirectArguments(arguments, argsOffset, words, 3))
        encoder->drawPrimitives(primitive, words[2], words[0], words[1]); // vertex count, instances, first vertex
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                         VertexDeclaration* vertexDecl, ShaderChannelMask channels,
                                         GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    GFX_DEVICE_ASSERT_OWNING_THREAD();
    BufferMetal* arguments = FindComputeBuffer(argsBuffer);
    if (arguments == nullptr || vertexDecl == nullptr)
        return;
    const DrawSetup setup = CommonDrawSetup(vertexDecl, streams, streamCount, channels);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (!setup.ok || encoder == nullptr)
        return;
    // Indirect draws have no base vertex on the CPU side, so streams are bound at their buffer's
    // start.
    for (int s = 0; s < streamCount && s < 4; ++s)
        if (BufferMetal* buffer = static_cast<BufferMetal*>(streams[s].buffer))
        {
            buffer->Stamp();
            encoder->setVertexBuffer(buffer->GetBuffer(), buffer->GetBufferOffset(),
                                     setup.firstBufferIndex + uint32_t(s));
        }
    if (setup.defaultStream)
        BindDefaultStream(setup.firstBufferIndex);
    // The real counts are in the argument buffer, so the per-draw block gets the neutral first
    // instance 0 and count 1.
    m_ConstantBuffers.UpdateDrawCallInfoBuffer(*this, 0, 1);
    DrawIndirect(encoder, topology, static_cast<BufferMetal*>(indexBuffer), *arguments, argsOffset, true);
}

void GfxDeviceMetal::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                             int instanceCount, int firstIndex)
{
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    if (indices == nullptr || indexCount <= 0 || firstIndex < 0)
        return;
    const MTLIndexType type = IndexTypeOf(*indices);
    // The size check is in 64 bits: 16-bit indices from 6 on, 30 of them, need (6 + 30) * 2 = 72
    // bytes.
    const uint64_t stride = type == MTLIndexTypeUInt32 ? 4 : 2;
    // Indices past the buffer's storage would be read by the GPU: nothing is drawn.
    if ((uint64_t(firstIndex) + uint64_t(indexCount)) * stride > indices->GetStorageSize())
        return;
    const DrawSetup setup = CommonDrawSetup(nullptr, nullptr, 0, 0);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (!setup.ok || encoder == nullptr)
        return;
    const uint32_t instances = uint32_t(std::max(instanceCount, 1));
    indices->Stamp();
    encoder->drawIndexedPrimitives(metal::Topology(topology), uint32_t(indexCount), type, indices->GetBuffer(),
                                   indices->GetBufferOffset() + uint32_t(uint64_t(firstIndex) * stride), instances);
    CountDraw(topology, uint32_t(indexCount), uint32_t(indexCount), instances);
    ++m_Stats.GetDraw().batches;
}

void GfxDeviceMetal::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                              uint32_t argsOffset)
{
    BufferMetal* arguments = FindComputeBuffer(argsBuffer);
    if (arguments == nullptr)
        return;
    const DrawSetup setup = CommonDrawSetup(nullptr, nullptr, 0, 0);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    // Passing false rules out the CPU argument path, so the indirect call is encoded whatever the
    // capability flag says.
    if (setup.ok && encoder != nullptr)
        DrawIndirect(encoder, topology, nullptr, *arguments, argsOffset, false);
}

// Like DrawNullGeometryIndirect but with indices; a missing index buffer or unknown argument
// buffer draws nothing.
void GfxDeviceMetal::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                     ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    BufferMetal* arguments = FindComputeBuffer(argsBuffer);
    if (arguments == nullptr || indexBuffer == nullptr)
        return;
    const DrawSetup setup = CommonDrawSetup(nullptr, nullptr, 0, 0);
    MTLRenderCommandEncoder* encoder = m_Context.RenderEncoder();
    if (setup.ok && encoder != nullptr)
        DrawIndirect(encoder, topology, static_cast<BufferMetal*>(indexBuffer), *arguments, argsOffset, false);
}

// Creation.

namespace gfx_device_metal_detail
{
// Fits the factory's signature; the renderer argument is ignored because this is registered for
// Metal alone.
GfxDevice* CreateForRenderer(GfxDeviceRenderer)
{
    return CreateMetalGfxDevice();
}

// Adapter for the program factory; its output argument is left untouched.
GpuProgram* CreateProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob, CreateGpuProgramOutput&)
{
    return CreateMetalShaderTintwork(type, blob);
}
} // namespace gfx_device_metal_detail

// Returns a new device the caller owns, or null if the shell has no Metal device. Screen setup
// runs before the device is requested, and the global device and the capabilities are filled in
// before the constructor, which creates Metal objects from that device.
GfxDevice* CreateMetalGfxDevice()
{
    if (Shell().InitMainScreenRendering != nullptr)
        Shell().InitMainScreenRendering();
    MTLDevice* device = Shell().MetalDevice != nullptr ? static_cast<MTLDevice*>(Shell().MetalDevice()) : nullptr;
    if (device == nullptr)
        return nullptr;
    metal::g_Device = device;
    if (Shell().AddNewMetalAPIImplIfNeeded != nullptr)
        Shell().AddNewMetalAPIImplIfNeeded(device);
    InitMetalSupport();
    InitMetalCaps(GetGraphicsCaps(), *device);
    return new GfxDeviceMetal(kMemGfxDevice);
}

// Connects this back end to the generic code by function pointer. It must run before a Metal
// device or program is requested through the factories.
void RegisterMetalGfxDevice()
{
    SetGfxDeviceFactory(kGfxRendererMetal, &CreateForRenderer);
    SetMetalProgramFactory(&CreateProgram);
    SetGfxDeviceWorkerMetalCommandProxy(&GfxDeviceWorkerAutoreleasePoolProxy);
}

bool GfxDeviceWorkerAutoreleasePoolProxy(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    // Objects autoreleased while the command runs are freed when the pool leaves scope. Without it
    // they would pile up on a worker thread that has no pool draining regularly.
    NSAutoreleasePool pool;
    return worker.RunCommand(stream);
}

// Gives native code the open command buffer, or null when there is none or the real device is not
// a Metal one.
extern "C" void* OrreryCurrentMTLCommandBuffer(void)
{
    GfxDeviceMetal* device = dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice());
    MTLCommandBuffer* buffer = device != nullptr ? device->GetContext().CommandBuffer() : nullptr;
    if (buffer != nullptr)
        buffer->retain()->autorelease();
    return buffer;
}
