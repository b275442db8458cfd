#pragma once
// The fixed records of the commands with hand-written payloads, shared by the
// client that writes them and the worker that reads them (GfxStreamWrite and
// GfxStreamRead copy each one whole, at 8-byte alignment when it holds a
// pointer). Plain data; no threading of their own.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxRenderPass.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageReference;
struct RenderSurfaceBase;
class VertexDeclaration;

struct GfxPresentPayload
{
    uint8_t signal; // the client waits for this present at its next BeginFrame
    uint8_t unused[3];
    int32_t argument; // -1: the present without an argument
    int32_t frame;
};
static_assert(sizeof(GfxPresentPayload) == 12, "present record");

struct GfxCapturePayload
{
    int32_t left, bottom, width, height;
    uint8_t* destination;
    bool* result;
};
static_assert(sizeof(GfxCapturePayload) == 32, "screenshot record");

struct GfxReadbackPayload
{
    ImageReference* image;
    int32_t left, bottom, width, height, destX, destY;
    bool* result;
};
static_assert(sizeof(GfxReadbackPayload) == 40, "readback record");

struct GfxUpdateBufferPayload
{
    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t hasData;
};

struct GfxUploadTexture2DPayload
{
    TextureID texture;
    TextureDimension dimension;
    int32_t dataSize;
    int32_t width;
    int32_t height;
    GraphicsFormat format;
    int32_t mipCount;
    TextureUploadFlags uploadFlags;
    int32_t usageMode;
};
static_assert(sizeof(GfxUploadTexture2DPayload) == 36, "texture upload record");

struct GfxDrawBuffersPayload
{
    GfxBuffer* indexBuffer;
    int32_t indexStride;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* vertexDecl;
    ShaderChannelMask channels;
};
static_assert(sizeof(GfxDrawBuffersPayload) == 40, "draw record");

struct GfxBufferWritePayload
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};

struct GfxDynamicChunkPayload
{
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    uint32_t unused;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(GfxDynamicChunkPayload) == 48, "dynamic chunk record");

struct GfxDynamicDrawPayload
{
    ShaderChannelMask channels;
    ShaderChannelMask availableChannels;
    VertexDeclaration* vertexDecl;
    DynamicVBOChunkHandle handle;
    int32_t paramsCount;
};
static_assert(sizeof(GfxDynamicDrawPayload) == 48, "dynamic draw record");

// The client's back-buffer records, which the render thread points at the
// surfaces of a new context or display; the client reads them at any time.
using GfxBackBufferLink = std::atomic<RenderSurfaceBase*>;

struct GfxActiveContextPayload
{
    void* context;
    GfxBackBufferLink* colorBackBuffer;
    GfxBackBufferLink* depthBackBuffer;
};
static_assert(sizeof(GfxActiveContextPayload) == 24, "context record");

struct GfxDisplayTargetPayload
{
    uint32_t display;
    GfxBackBufferLink* colorBackBuffer;
    GfxBackBufferLink* depthBackBuffer;
};
static_assert(sizeof(GfxDisplayTargetPayload) == 24, "display record");

// Points the links at the device's current back-buffer surfaces (release: the
// surfaces are set up before a reader sees them).
template <class Device> void RelinkBackBuffers(Device& device, GfxBackBufferLink* color, GfxBackBufferLink* depth)
{
    if (color != nullptr)
        color->store(device.GetBackBufferColorSurface(), std::memory_order_release);
    if (depth != nullptr)
        depth->store(device.GetBackBufferDepthSurface(), std::memory_order_release);
}

// OrreryRenderingExtTextureUpdateParams and OrreryRenderingExtCustomBlitParams,
// plug-in records of fixed layout (32 bytes, 8-aligned), travel as their bytes.
constexpr size_t kGfxTextureUpdateParamsSize = 32;
constexpr size_t kGfxCustomBlitParamsSize = 32;

// What the client's CreateBlendState (and its three siblings) hands out: the
// description, as every device state object begins, and the real device's state,
// written once by whichever thread runs the creating command. Engine code passes
// these records back to the client, which resolves them on the way to the real
// device; a record whose creating command has not run yet (no render thread)
// gets its real state on first use by the thread that holds the device.
template <class Device, class Desc> struct ClientDeviceState : Device
{
    const Device* m_RealState = nullptr;
};
using ClientDeviceBlendState = ClientDeviceState<DeviceBlendState, GfxBlendState>;
using ClientDeviceDepthState = ClientDeviceState<DeviceDepthState, GfxDepthState>;
using ClientDeviceStencilState = ClientDeviceState<DeviceStencilState, GfxStencilState>;
using ClientDeviceRasterState = ClientDeviceState<DeviceRasterState, GfxRasterState>;

template <class Real> const DeviceBlendState* CreateRealState(Real& device, ClientDeviceBlendState& record)
{
    return record.m_RealState = device.CreateBlendState(record.sourceState);
}
template <class Real> const DeviceDepthState* CreateRealState(Real& device, ClientDeviceDepthState& record)
{
    return record.m_RealState = device.CreateDepthState(record.sourceState);
}
template <class Real> const DeviceStencilState* CreateRealState(Real& device, ClientDeviceStencilState& record)
{
    return record.m_RealState = device.CreateStencilState(record.sourceState);
}
template <class Real> const DeviceRasterState* CreateRealState(Real& device, ClientDeviceRasterState& record)
{
    return record.m_RealState = device.CreateRasterState(record.sourceState);
}

template <class Real, class Device> const Device* ResolveClientState(Real& device, const Device* state)
{
    if (state == nullptr)
        return nullptr;
    using Record = ClientDeviceState<Device, decltype(state->sourceState)>;
    Record& record = *const_cast<Record*>(static_cast<const Record*>(state));
    return record.m_RealState != nullptr ? record.m_RealState : CreateRealState(device, record);
}

// Header of SetTextures (10032) and SetSamplers (10033); the records follow.
struct GfxBindingsPayload
{
    int32_t shaderType;
    int32_t count;
};

// Header of SetComputeBufferData (10157); the bytes follow, copied.
struct GfxComputeBufferDataPayload
{
    GfxBuffer* buffer;
    uint64_t size;
    uint64_t destOffset;
};

// Client state records on their way to the real device.
inline const DeviceBlendState* ResolveForRealDevice(GfxDevice& real, const DeviceBlendState* state)
{
    return ResolveClientState(real, state);
}
inline const DeviceDepthState* ResolveForRealDevice(GfxDevice& real, const DeviceDepthState* state)
{
    return ResolveClientState(real, state);
}
inline const DeviceStencilState* ResolveForRealDevice(GfxDevice& real, const DeviceStencilState* state)
{
    return ResolveClientState(real, state);
}
inline const DeviceRasterState* ResolveForRealDevice(GfxDevice& real, const DeviceRasterState* state)
{
    return ResolveClientState(real, state);
}

// GetComputeBufferData (10158): the render thread copies into the destination, then replies.
struct GfxComputeBufferReadPayload
{
    GfxBuffer* buffer;
    uint64_t size;
    uint64_t srcOffset;
    void* destination;
};
static_assert(sizeof(GfxComputeBufferReadPayload) == 32, "buffer read record");

// CreateSparseTexture (10086): the render thread stores the tile size, then replies.
struct GfxSparseTexturePayload
{
    TextureID texture;
    int32_t width;
    int32_t height;
    GraphicsFormat format;
    int32_t mipCount;
    SparseTextureInfo* result;
};
static_assert(sizeof(GfxSparseTexturePayload) == 32, "sparse texture record");

// DrawBuffersIndirect (10124); the vertex streams follow.
struct GfxDrawIndirectPayload
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    VertexDeclaration* vertexDecl;
    ShaderChannelMask channels;
    GfxPrimitiveType topology;
    ComputeBufferID argsBuffer;
    uint32_t argsOffset;
};
static_assert(sizeof(GfxDrawIndirectPayload) == 40, "indirect draw record");

// UnmapConstantBuffers (10041): the blocks' fence and count; the block
// pointers, keys and sizes follow as three arrays of count 8-byte items.
struct GfxUnmapConstantBuffersPayload
{
    JobFence fence;
    uint64_t count;
};

class GpuProgram;
class GpuProgramParameters;

// SetShadersMainThread (10037): each stage's program and parameters by shader
// type; for each stage with both a u32 size m and the m bytes of its prepared
// values follow, in stage order.
struct GfxSetShadersPayload
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* params[kShaderTypeCount];
};
static_assert(sizeof(GfxSetShadersPayload) == 96, "shader record");

// ScheduleDynamicVBOGeometryJobsInternal (10046): the arguments in order,
// the client's chunk handle last.
struct GfxDynamicGeometryJobsPayload
{
    JobForEachFunc* renderJob;
    JobFunc* releaseJob;
    DynamicVBOScheduledFunc* onScheduled;
    uint32_t count;
    DynamicVBOGeometryJobData* jobData;
    uint32_t topology;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(GfxDynamicGeometryJobsPayload) == 72, "dynamic geometry jobs record");

// ScheduleGeometryJobsInternal (10045): the job function and the count; the
// instructions follow, copied.
struct GfxGeometryJobsPayload
{
    GeometryJobFunc* jobFunc;
    uint32_t count;
};

// The client's compute-program handle object: the real device's handle, null
// until the creating command has run. The client's handles point at these.
struct GfxClientComputeProgram
{
    void* real;
};

inline ComputeProgramHandle RealComputeProgram(ComputeProgramHandle client)
{
    return ComputeProgramHandle(client.object != nullptr ? static_cast<GfxClientComputeProgram*>(client.object)->real
                                                         : nullptr);
}

// The client's compute constant-buffer handle object: the real handle (null
// until the creating command has run) and the size it was created with.
struct GfxClientConstantBuffer
{
    void* real;
    uint32_t size;
};

inline void* RealConstantBuffer(ConstantBufferHandle client)
{
    return client.object != nullptr ? static_cast<GfxClientConstantBuffer*>(client.object)->real : nullptr;
}

// ResolveComputeProgramResources (10166): the render thread fills the caller's
// kernel and lists, then replies.
struct GfxResolveComputePayload
{
    GfxClientComputeProgram* program;
    ComputeShaderKernel* kernel;
    void* constantBuffers;
    void* params;
    bool preResolved;
};
static_assert(sizeof(GfxResolveComputePayload) == 40, "compute resources record");

// The client's GPU-skinning pose buffer: the real device's (null until the
// creating command has run, or when the device made none). The bone count is
// the client's copy, taken from each pose it sends.
class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    void SetBoneCount(int32_t count) { m_BoneCount = count; }
    GPUSkinPoseBuffer* m_RealPoseBuffer = nullptr;
};

inline GPUSkinPoseBuffer* RealPoseBuffer(GPUSkinPoseBuffer* client)
{
    return client != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(client)->m_RealPoseBuffer : nullptr;
}

// SkinOnGPU (10058): the arguments in order.
struct GfxSkinOnGPUPayload
{
    VertexStreamSource source;
    GfxBuffer* skinBuffer;
    ThreadedGPUSkinPoseBuffer* poseBuffer;
    GfxBuffer* destBuffer;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    ShaderChannelMask channels;
    bool lastThisFrame;
};
static_assert(sizeof(GfxSkinOnGPUPayload) == 56, "GPU skinning record");

// The client's buffer: the description as given, the pending BeginBufferWrite
// range (client memory) and the real device's buffer, null until the creating
// command has run (at once when the client forwards). Engine code holds these;
// every command names them and the real buffer is taken where the command runs.
class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    ~ThreadedBuffer() override {}

    void* m_WriteScratch = nullptr;
    uint64_t m_WriteOffset = 0;
    uint64_t m_WriteSize = 0;
    GfxBuffer* m_RealBuffer = nullptr;
    // m_RealBuffer is the real device's own (a default vertex buffer): deleting
    // this buffer frees only the client's record, never the real one.
    bool m_BorrowsRealBuffer = false;
};

inline GfxBuffer* RealBuffer(GfxBuffer* client)
{
    return client != nullptr ? static_cast<ThreadedBuffer*>(client)->m_RealBuffer : nullptr;
}
inline GfxBuffer* ResolveForRealDevice(GfxDevice&, GfxBuffer* buffer)
{
    return RealBuffer(buffer);
}

// Vertex streams with the real buffers in place of the client's (the strides kept).
class RealVertexStreams
{
public:
    RealVertexStreams(const VertexStreamSource* streams, int count)
    {
        if (streams == nullptr || count <= 0)
            return;
        VertexStreamSource* target = m_Inline.streams;
        if (size_t(count) > kInlineCount)
        {
            m_Heap.resize(size_t(count));
            target = m_Heap.data();
        }
        for (int i = 0; i < count; ++i)
            target[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
        m_Streams = target;
    }
    RealVertexStreams(const RealVertexStreams&) = delete;
    RealVertexStreams& operator=(const RealVertexStreams&) = delete;
    const VertexStreamSource* Get() const { return m_Streams; }

private:
    static constexpr size_t kInlineCount = 8;
    // Left uninitialised: every draw on the render thread builds one.
    union InlineStreams
    {
        InlineStreams() {}
        VertexStreamSource streams[kInlineCount];
    } m_Inline;
    std::vector<VertexStreamSource> m_Heap;
    const VertexStreamSource* m_Streams = nullptr;
};

// CreateBuffer (10118): the client's buffer, whether initial data follows, the flags.
struct GfxCreateBufferPayload
{
    ThreadedBuffer* buffer;
    uint32_t hasData;
    uint32_t flags;
};
static_assert(sizeof(GfxCreateBufferPayload) == 16, "buffer creation record");

// Geometry-job instructions with the real buffers in place of the client's (the
// real device reads them during the call).
inline std::vector<GeometryJobInstruction> RealGeometryJobInstructions(const GeometryJobInstruction* instructions,
                                                                       uint32_t count)
{
    std::vector<GeometryJobInstruction> real(instructions, instructions + (instructions != nullptr ? count : 0));
    for (GeometryJobInstruction& instruction : real)
    {
        instruction.vertexBuffer = RealBuffer(instruction.vertexBuffer);
        instruction.indexBuffer = RealBuffer(instruction.indexBuffer);
    }
    return real;
}

// The client's render-surface record: what engine code holds for a surface.
// The real device's record behind it is null until the creating command has
// run (at once when the client forwards); the render thread writes it, and for
// the client's two back-buffer records it follows the current context.
struct ClientRenderSurface : RenderSurfaceBase
{
    std::atomic<RenderSurfaceBase*> m_RealSurface{nullptr};
    uint32_t m_Extra[2] = {};
    // The client's list of the records it handed out and has not deallocated
    // (main thread only); what is left in it goes with the client.
    ClientRenderSurface* m_LiveNext = nullptr;
    ClientRenderSurface* m_LivePrev = nullptr;
};

inline RenderSurfaceBase* RealSurface(const RenderSurfaceBase* client)
{
    // acquire: the real record is set up before the render thread publishes it.
    return client != nullptr
               ? static_cast<const ClientRenderSurface*>(client)->m_RealSurface.load(std::memory_order_acquire)
               : nullptr;
}
inline RenderSurfaceBase* ResolveForRealDevice(GfxDevice&, RenderSurfaceBase* surface)
{
    return RealSurface(surface);
}
inline const RenderSurfaceBase* ResolveForRealDevice(GfxDevice&, const RenderSurfaceBase* surface)
{
    return RealSurface(surface);
}
inline RenderSurfaceHandle ResolveForRealDevice(GfxDevice&, const RenderSurfaceHandle& handle)
{
    return RenderSurfaceHandle(RealSurface(handle.object));
}
// A handle the call may write through (DiscardContents) is the decoded copy of
// the command or the forwarding call's own parameter: resolved in place.
inline RenderSurfaceHandle& ResolveForRealDevice(GfxDevice&, RenderSurfaceHandle& handle)
{
    handle.object = RealSurface(handle.object);
    return handle;
}

// The real record of a client record about to be used as a target, its linked
// (resolve) surface pointed at the real counterpart of the client's.
inline RenderSurfaceBase* RealTargetSurface(const RenderSurfaceBase* client)
{
    RenderSurfaceBase* real = RealSurface(client);
    if (real != nullptr)
        real->resolveSurface = RealSurface(client->resolveSurface);
    return real;
}

// A render-target setup for the real device: each slot's real record, or the
// real back buffer of the same kind where the record is null or has none.
inline GfxRenderTargetSetup ResolveForRealDevice(GfxDevice& real, const GfxRenderTargetSetup& setup)
{
    GfxRenderTargetSetup result = setup;
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = RealTargetSurface(setup.color[i].object);
        result.color[i].object = surface != nullptr ? surface : real.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealTargetSurface(setup.depth.object);
    result.depth.object = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    return result;
}
inline GfxRenderTargetSetup ResolveForRealDevice(GfxDevice& real, GfxRenderTargetSetup& setup)
{
    return ResolveForRealDevice(real, static_cast<const GfxRenderTargetSetup&>(setup));
}

// A render pass for the real device: every attachment's real record.
inline RenderPassSetup RealRenderPass(const RenderPassSetup& setup)
{
    RenderPassSetup result = setup;
    for (RenderPassSetup::Attachment& attachment : result.attachments)
        attachment.surface.object = RealTargetSurface(attachment.surface.object);
    return result;
}

// Copies a client record's description into its real record, keeping the real
// record's own linked surface pointing at real records.
inline void CopySurfaceDescToReal(const RenderSurfaceBase& client, RenderSurfaceBase& real)
{
    RenderSurfaceBase description = client;
    description.resolveSurface = RealSurface(client.resolveSurface);
    static_cast<RenderSurfaceBase&>(real) = description;
}
