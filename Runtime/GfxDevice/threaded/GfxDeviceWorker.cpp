/*
 * Runs the render thread's half of a command stream: it reads command ids and their arguments from
 * a ThreadedStreamBuffer and carries them out on the real device. Run takes the device over and
 * enters RunExt, which loops until a command ends it; each id goes either to a generated argument
 * reader or to a hand-written case in RunCustomCommand. A command has to consume its payload
 * exactly as written, because the next id is read from wherever the previous one stopped. Client
 * records are translated to the real objects behind them on the way, and waiting threads are woken
 * through semaphores. Recorded display lists pass through the same dispatch by way of
 * CallImmediate.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

namespace gfx_device_worker_detail
{
// Held per thread, so the creating thread and the render thread have a slot of their own: the
// constructor fills the first and Run the second.
ThreadSpecificValue<GfxDeviceWorker*> g_WorkerGfxDevice;

// Read once at the start of RunExt, so a proxy set while a loop is running takes effect only when
// the next loop is entered.
std::atomic<GfxDeviceWorkerCommandProxy> g_MetalCommandProxy{nullptr};

// The read position goes back to the writer in batches.
const int kCommandsPerRelease = 64;
// Piece size handed to ReadStreamingData, which brings in payloads larger than one queue block as
// well as the vertex and index bytes of dynamic chunks.
const uint32_t kWorkerStreamChunkSize = 4096;
using GfxProfileControl = GfxDevice::GfxProfileControl;

// One common signature, so that the generated readers can sit in a table indexed by command id
// whatever arguments their operations take.
typedef void (*ArgsRunner)(GfxThreadableDevice& device, ThreadedStreamBuffer& queue);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Turns an operation from the .def list into a function that reads the parameter types in
// declaration order and passes the values through ResolveForRealDevice, which stands between
// client handles and the device. The tag must be unique, since these functions have the same
// signature and could not be told apart by overloading.
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv)                                                 \
    void RunArgs_##tag(GfxThreadableDevice& device, ThreadedStreamBuffer& queue)                                       \
    {                                                                                                                  \
        GfxStreamReadAndCall<void params>(queue, [&](auto&... values)                                                  \
                                          { device.name(ResolveForRealDevice(device, values)...); });                  \
    }
// Expands to nothing, so these operations get no generated reader. The macro still has to exist,
// because the .def file uses both kinds.
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
#pragma GCC diagnostic pop

// The readers of every command whose payload is its operation's arguments, by id.
struct ArgsRunnerTable
{
    // Indexed by id - kGfxCommandFirst. The last id is included, hence the + 1: ids 100 to 102
    // would need 3 entries. A null entry for an assigned id sends the command on to
    // RunCustomCommand.
    ArgsRunner runners[kGfxCommandLast - kGfxCommandFirst + 1] = {};
    // Tells real commands from gaps in the id range. An id that stays false here is reported by
    // RunCommandExt and not dispatched.
    bool assigned[kGfxCommandLast - kGfxCommandFirst + 1] = {};

    // Fills the table in two passes: first the ids that exist, then the readers of those commands
    // whose payload is simply the argument list.
    ArgsRunnerTable()
    {
        size_t count = 0;
        const GfxCommandInfo* commands = GetGfxCommands(count);
        // The ids are turned into indexes without a check, so the list must stay within
        // kGfxCommandFirst to kGfxCommandLast.
        for (size_t i = 0; i < count; ++i)
            assigned[commands[i].id - kGfxCommandFirst] = true;
// Commands of another kind keep a null runner although the operation has a generated function,
// because their payload has a layout of its own that the generated function would misread.
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv)                                                 \
    if (GfxCommandTraits<command>::kKind == kGfxCommandKindArgs)                                                       \
        runners[command - kGfxCommandFirst] = &RunArgs_##tag;
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
    }
};

const ArgsRunnerTable& GetArgsRunners()
{
    // Built by the first caller, and C++ makes other threads wait until that is finished. The
    // worker's constructor calls this early, so the cost does not fall on the first command.
    static const ArgsRunnerTable s_Table;
    return s_Table;
}
} // namespace gfx_device_worker_detail

namespace gfx_device_worker_detail
{
// A name command's target, then the name, which must end inside its block.
template <class Target, class Call> void RunNamedCommand(ThreadedStreamBuffer& queue, Call&& call)
{
    // The length counts the terminator: "abc" arrives as size 4 with the zero at name[3]. The name
    // points into the stream, so the callee must use or copy it during the call.
    const Target target = GfxStreamRead<Target>(queue);
    const uint32_t size = GfxStreamRead<uint32_t>(queue);
    const char* name = size != 0 ? static_cast<const char*>(queue.GetReadDataPointer(size, 4)) : nullptr;
    // An empty or unterminated name skips the call, but its bytes have been consumed by now and
    // the next command is still found.
    if (name != nullptr && name[size - 1] == '\0')
        call(target, name);
}

// Commands after which the writer gets its space back at once, not with the
// next batch: large or frame-shaped ones, and those another thread waits on.
bool PublishesReadAtOnce(int id)
{
    // RunCommandWithId asks this after the command has run, when its pointers into the stream are
    // no longer needed and the space can be reused.
    switch (id)
    {
    case kGfxCommandScheduleDynamicVBOGeometryJobsInternal:
    case kGfxCommandDynamicBatchMesh:
    case kGfxCommandSwitchColorRenderSurfaceOutOfFastMemoryPlatform:
    case kGfxCommandSwitchDepthRenderSurfaceOutOfFastMemoryPlatform:
    case kGfxCommandSwitchColorRenderSurfaceIntoFastMemoryPlatform:
    case kGfxCommandSwitchDepthRenderSurfaceIntoFastMemoryPlatform:
    case kGfxCommandResizeRenderSurface:
    case kGfxCommandSetScalableBufferFrameData:
    case kGfxCommandPresentFrame:
    case kGfxCommandFlush:
    case kGfxCommandFinishRendering:
    case kGfxCommandDrawBuffersIndirect:
    case kGfxCommandEndOfList:
    case kGfxCommandBeginRenderPassImpl:
    case kGfxCommandNextSubPassImpl:
    case kGfxCommandEndRenderPassImpl:
    case kGfxCommandCreateGPUFence:
    case kGfxCommandWaitOnGPUFence:
        return true;
    default:
        return false;
    }
}

// A render pass as the client wrote it (10184); counts beyond what the stream
// holds end the read with what was read so far.
RenderPassSetup ReadRenderPass(ThreadedStreamBuffer& queue)
{
    // Limits what is stored, not what is read. With 70 subpasses, 64 are kept and the other 6 are
    // read and dropped, which leaves the stream at the attachment count that follows.
    const uint32_t kMaxEntries = 64;
    RenderPassSetup setup;
    const uint64_t subCount = GfxStreamRead<uint64_t>(queue);
    for (uint64_t s = 0; s < subCount; ++s)
    {
        // Both index lists carry their own count in front, and the depth flag comes after them.
        // This order is the wire format, so reordering the reads would shift everything behind
        // them.
        RenderPassSetup::SubPass sub;
        const uint64_t inputs = GfxStreamRead<uint64_t>(queue);
        for (uint64_t i = 0; i < inputs; ++i)
            sub.inputAttachments.push_back(GfxStreamRead<int32_t>(queue));
        const uint64_t colors = GfxStreamRead<uint64_t>(queue);
        for (uint64_t i = 0; i < colors; ++i)
            sub.colorAttachments.push_back(GfxStreamRead<int32_t>(queue));
        sub.readOnlyDepth = GfxStreamRead<bool>(queue);
        if (s < kMaxEntries)
            setup.subPasses.push_back(std::move(sub));
    }
    const uint64_t attachments = GfxStreamRead<uint64_t>(queue);
    for (uint64_t i = 0; i < attachments; ++i)
    {
        const RenderPassSetup::Attachment attachment = GfxStreamRead<RenderPassSetup::Attachment>(queue);
        if (i < kMaxEntries)
            setup.attachments.push_back(attachment);
    }
    setup.depthAttachmentIndex = GfxStreamRead<int32_t>(queue);
    return setup;
}

// The client refuses more constant buffers in one call than this.
const uint32_t kMaxComputeConstantBuffers = 16;

// A count, then that many handle objects; entries past the limit are read and dropped.
uint32_t ReadConstantBufferObjects(ThreadedStreamBuffer& queue, GfxClientConstantBuffer** objects)
{
    // The caller's array must have room for kMaxComputeConstantBuffers pointers. A count of 18
    // stores 16, reads 2 more to stay in step with the stream, and returns 16; entries from the
    // returned count on are left unset.
    const uint32_t count = GfxStreamRead<uint32_t>(queue);
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* object = GfxStreamRead<GfxClientConstantBuffer*>(queue);
        if (i < kMaxComputeConstantBuffers)
            objects[i] = object;
    }
    return std::min(count, kMaxComputeConstantBuffers);
}

// The whole binding set, written entry by entry (counts first) by the client.
ComputeResourceBindings ReadComputeResources(ThreadedStreamBuffer& queue)
{
    // Size of the arrays in the binding set. In the loops below the entry is read first and
    // compared with this limit afterwards, so surplus entries are dropped without losing the
    // stream position.
    const uint32_t kMax = ComputeResourceBindings::kMaxComputeBindings;
    ComputeResourceBindings b;
    const uint32_t textures = GfxStreamRead<uint32_t>(queue);
    for (uint32_t i = 0; i < textures; ++i)
    {
        // The parameter list of the signature fixes the types and order of the fields read, so it
        // has to change together with the code that writes them.
        const auto [id, dimension, bindPoint] =
            GfxStreamSignature<void(uint32_t, TextureDimension, int32_t)>::Read(queue);
        if (i >= kMax)
            continue;
        b.textures[i] = TextureID(id);
        b.textureDimensions[i] = dimension;
        b.textureBindPoints[i] = bindPoint;
    }
    // The stored count is cut to the same limit as the arrays, so the device does not walk past
    // the entries that were filled in.
    b.textureCount = std::min(textures, kMax);
    const uint32_t samplers = GfxStreamRead<uint32_t>(queue);
    for (uint32_t i = 0; i < samplers; ++i)
    {
        const uint32_t sampler = GfxStreamRead<uint32_t>(queue);
        if (i < kMax)
            b.builtinSamplers[i] = int32_t(sampler);
    }
    b.builtinSamplerCount = std::min(samplers, kMax);
    const uint32_t inBuffers = GfxStreamRead<uint32_t>(queue);
    for (uint32_t i = 0; i < inBuffers; ++i)
    {
        const auto [id, bindPoint, counter] =
            GfxStreamSignature<void(uint32_t, int32_t, ComputeBufferCounter)>::Read(queue);
        if (i >= kMax)
            continue;
        b.inBuffers[i] = ComputeBufferID(id);
        b.inBufferBindPoints[i] = bindPoint;
        b.inBufferCounters[i] = counter;
    }
    b.inBufferCount = std::min(inBuffers, kMax);
    const uint32_t outs = GfxStreamRead<uint32_t>(queue);
    for (uint32_t i = 0; i < outs; ++i)
    {
        const auto [buffer, texture, dimension, bindPoint, counter] =
            GfxStreamSignature<void(uint32_t, uint32_t, TextureDimension, uint32_t, ComputeBufferCounter)>::Read(queue);
        if (i >= kMax)
            continue;
        // An output slot carries a buffer id and a texture id side by side. Both are passed on as
        // they come; choosing between them is not done here.
        b.outBuffers[i] = ComputeBufferID(buffer);
        b.outTextures[i] = TextureID(texture);
        b.outTextureDimensions[i] = dimension;
        b.outBindPoints[i] = bindPoint;
        b.outCounters[i] = counter;
    }
    b.outCount = std::min(outs, kMax);
    return b;
}

// A new client state record: the real state behind it is created here.
template <class Record> void RunStateCreation(GfxThreadableDevice& device, ThreadedStreamBuffer& queue)
{
    // A null record consumes its pointer and does nothing more. Commands run in stream order, so
    // those queued after this one find the real state already in place.
    if (Record* record = GfxStreamRead<Record*>(queue))
        CreateRealState(device, *record);
}

// A stage, a count and that many binding records (none for a count of 0).
template <class T, class Call> void RunBindings(ThreadedStreamBuffer& queue, Call&& call)
{
    // A negative count is treated as 0, which means that no record bytes are taken from the
    // stream.
    const GfxBindingsPayload header = GfxStreamRead<GfxBindingsPayload>(queue);
    const int count = header.count > 0 ? header.count : 0;
    const void* records =
        count != 0 ? queue.GetReadDataPointer(sizeof(T) * size_t(count), GfxStreamItem<T>::kAlignment) : nullptr;
    // With a count of 0 the call is still made, with a null array. If a non-empty array could not
    // be read the call is skipped, so the device does not get a count without records.
    if (count == 0 || records != nullptr)
        call(static_cast<ShaderType>(header.shaderType), count, static_cast<const T*>(records));
}
} // namespace gfx_device_worker_detail

using namespace gfx_device_worker_detail;

// Runs on the blocked thread, once when a wait begins and once when it ends; the second call turns
// the noted start into a duration. The userData pointer must be the profiler registered along with
// the callback.
void GfxQueueWaitProfiler::Callback(void* userData, bool waiting)
{
    GfxQueueWaitProfiler& profiler = *static_cast<GfxQueueWaitProfiler*>(userData);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds in one number: 2 s and 500 ns become 2000000500. The seconds are widened before
    // the multiplication so that it is done in 64 bits. The monotonic clock keeps a change of the
    // system time from distorting a wait.
    const int64_t ticks = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    // relaxed: written by the blocked thread only; readers only report the figure.
    if (waiting)
        profiler.startTime.store(ticks, std::memory_order_relaxed);
    else
    {
        // A wait from 1000 to 4500 adds 3500. The addition is atomic, so a change made to the
        // total by another thread at the same moment is not lost.
        profiler.accumulatedTime.fetch_add(ticks - profiler.startTime.load(std::memory_order_relaxed),
                                           std::memory_order_relaxed);
        profiler.startTime.store(-2, std::memory_order_relaxed);
    }
}

// The release store pairs with the acquire load in RunExt: what the caller prepared before this
// call is visible to the render thread once it sees the pointer. A null proxy brings back the
// normal RunCommand path.
void SetGfxDeviceWorkerMetalCommandProxy(GfxDeviceWorkerCommandProxy proxy)
{
    g_MetalCommandProxy.store(proxy, std::memory_order_release);
}

// Kept apart from the worker's instance because a profiler has room for one start time; two
// threads blocked at once would overwrite each other's.
GfxQueueWaitProfiler& GetGfxClientWaitProfiler()
{
    static GfxQueueWaitProfiler s_Profiler;
    return s_Profiler;
}

// Run registers this one as the wait notification of the main queue's reader, and the frame
// statistics commands take the collected time out of it.
GfxQueueWaitProfiler& GetGfxWorkerWaitProfiler()
{
    static GfxQueueWaitProfiler s_Profiler;
    return s_Profiler;
}

// Hands a program to the render thread outside the command stream. The source is copied, so the
// caller's blob may go once this returns, but output and result must stay valid until done is
// signalled. DequeueAll does not free the command; it is left to the holder of the returned
// pointer.
GfxCreateGpuProgramQueue::Command* GfxCreateGpuProgramQueue::Enqueue(ShaderGpuProgramType type,
                                                                     const GfxProgramBlob& source,
                                                                     CreateGpuProgramOutput* output,
                                                                     GpuProgram** result)
{
    Command* command = ORRERY_NEW(Command, kMemTempJobAlloc)();
    command->type = type;
    command->source.resize_buffer(source.size());
    // An empty blob may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (source.size() != 0)
        std::memcpy(command->source.data(), source.data(), source.size());
    command->output = output;
    command->result = result;
    // Taken after the command is complete, so the render thread cannot pick up a half-filled one
    // and the copy above does not hold up other threads.
    Mutex::AutoLock lock(m_Lock);
    m_Pending.push_back(command);
    return command;
}

// Serves whatever is pending, not one entry per CreateGpuProgram command. If two programs are
// queued before the first such command runs, it creates both and the second command finds an empty
// list.
void GfxCreateGpuProgramQueue::DequeueAll(GfxDevice& device)
{
    // The list is swapped out under the lock and worked off without it, so other threads can go on
    // enqueuing while programs are being created.
    std::vector<Command*> pending;
    {
        Mutex::AutoLock lock(m_Lock);
        pending.swap(m_Pending);
    }
    for (Command* command : pending)
    {
        *command->result = device.CreateGpuProgram(command->type, command->source, *command->output);
        // Signalled after the result is stored. From here on the waiting thread may free the
        // command, so it must not be touched again.
        command->done.Signal();
    }
}

// Does not start the thread. Until Startup is called, with m_Device set, commands written to the
// queue are not read by this worker.
GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainQueue)
    : m_StreamScratch(kMemTempAlloc), m_MainCommandQueue(mainQueue)
{
    // Gives GetLastFrameStats defined figures to return before the first SynchronizeStats command
    // has run.
    m_FrameStats.ResetFrame();
    // Covers the creating thread, so GetCurrentGfxDeviceWorker answers there as well as on the
    // render thread.
    g_WorkerGfxDevice = this;
    // Called for its side effect: the table gets built here, before the render thread exists.
    GetArgsRunners();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // Waits for Run to return, which needs a command that ends the main loop, such as
    // ClientDestroyed, to have been queued before. Without one the wait would not end.
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        ORRERY_DELETE(m_Thread, kMemGfxThread);
    }
    // Run has given the device up by now, so the deleting thread is recorded as the real device
    // thread for the teardown that follows.
    SetRealGfxDeviceThreadID(pthread_self());
    // Compared first, because another worker may have been created on this thread since, and its
    // entry must survive.
    if (g_WorkerGfxDevice == this)
        g_WorkerGfxDevice = nullptr;
}

GfxDeviceWorker* CreateGfxDeviceWorker(ThreadedStreamBuffer* queue)
{
    return ORRERY_NEW(GfxDeviceWorker, kMemGfxThread)(queue);
}

// The answer depends on the calling thread: on the render thread it is the worker while Run is
// active, on the creating thread the worker last created there, until that one is destroyed there.
GfxDeviceWorker* GetCurrentGfxDeviceWorker()
{
    return g_WorkerGfxDevice;
}

// Does nothing when the thread already runs or when the queue or device is missing, so a second
// call is harmless and m_Device must be set beforehand.
void GfxDeviceWorker::Startup()
{
    if (m_Thread != nullptr || m_MainCommandQueue == nullptr || m_Device == nullptr)
        return;
    m_Thread = ORRERY_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName("OrreryGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(0x40000);
    // The render thread takes the device the creating thread gives up here.
    m_Device->ReleaseThreadOwnership();
    m_Thread->SetPriority(static_cast<ThreadPriority>(GetDeviceWorkerPriority()));
    // Started last, because Run uses the device straight away: ownership has to be free before the
    // new thread tries to take it.
    m_Thread->Run(&GfxDeviceWorker::RunGfxDeviceWorker, this, 0, GetDeviceWorkerProcessor());
}

void* GfxDeviceWorker::RunGfxDeviceWorker(void* userData)
{
    static_cast<GfxDeviceWorker*>(userData)->Run();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    // Ownership comes before OnDeviceCreated and before the first command, since both use the
    // device on this thread.
    m_Device->AcquireThreadOwnership();
    // Follows the ownership commands during the loop. Run looks at it when the loop has ended, so
    // a device that the main thread has already taken is not released a second time.
    m_IsThreadOwner = true;
    SetRealGfxDeviceThreadID(pthread_self());
    g_WorkerGfxDevice = this;
    m_Device->OnDeviceCreated(true);
    // Registered before the loop is entered, so the time spent waiting for the very first command
    // is counted too.
    m_MainCommandQueue->SetReaderWaitNotification(&GfxQueueWaitProfiler::Callback, &GetGfxWorkerWaitProfiler());
    RunExt(*m_MainCommandQueue);
    // The device is the deleting thread's from here on.
    if (m_IsThreadOwner)
        m_Device->ReleaseThreadOwnership();
    m_IsThreadOwner = false;
    g_WorkerGfxDevice = nullptr;
}

// Can be entered again from within itself: RunNestedQueue calls it for another queue while the
// outer loop is in the middle of a command. An ending command leaves just the innermost loop.
void GfxDeviceWorker::RunExt(ThreadedStreamBuffer& queue)
{
    // Remembered so that the outer queue becomes the active one again when a nested loop returns.
    ThreadedStreamBuffer* previous = m_ActiveCommandQueue;
    SetActiveCommandQueue(&queue);
    int sinceRelease = 0;
    // A proxy is considered for the Metal renderer alone; with other renderers, or without a
    // device, the loop calls RunCommand directly.
    const GfxDeviceWorkerCommandProxy proxy = m_Device != nullptr && m_Device->GetRenderer() == kGfxRendererMetal
                                                  ? g_MetalCommandProxy.load(std::memory_order_acquire)
                                                  : nullptr;
    for (;;)
    {
        // The proxy stands in for RunCommand and has to keep its contract: run one command and
        // return true if that command ends the loop.
        const bool ends = proxy != nullptr ? proxy(*this, queue) : RunCommand(queue);
        if (ends)
            break;
        // A release per command would touch the shared read position too often. With 130 commands
        // the space goes back after the 64th and the 128th, and the rest after the loop.
        if (++sinceRelease == kCommandsPerRelease)
        {
            queue.ReadReleaseData();
            sinceRelease = 0;
        }
    }
    // Returns the space of the last, incomplete batch, including the command that ended the loop.
    queue.ReadReleaseData();
    SetActiveCommandQueue(previous);
}

// Reports an id that nobody handles. No payload is consumed, as its size is unknown. The last
// command shown is the one before this id, because m_LastCommand is updated after dispatch; that
// is usually where to look when the stream has got out of step.
void GfxDeviceWorker::RunCommandExt(int id, ThreadedStreamBuffer&)
{
    ErrorStringMsg("Gfx command not handled: %d (Last command: %d)", id, m_LastCommand);
}

// Reads the id from a live queue and leaves the dispatch to RunCommandWithId, which CallImmediate
// shares although it fetches its ids in a different way.
bool GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& queue)
{
    return RunCommandWithId(static_cast<int>(queue.ReadValueType<uint32_t>()), queue);
}

// Dispatches in a fixed order: unknown ids are reported, ids with a generated reader use the
// table, and the rest go to RunCustomCommand. The return value is true when the command ends the
// current loop.
bool GfxDeviceWorker::RunCommandWithId(int id, ThreadedStreamBuffer& queue)
{
    bool endsLoop = false;
    // The range test comes first because the table lookup after it is not checked. Ids inside the
    // range that belong to no command are caught by the assigned flag.
    if (id < kGfxCommandFirst || id > kGfxCommandLast || !GetArgsRunners().assigned[id - kGfxCommandFirst])
        RunCommandExt(id, queue);
    else if (ArgsRunner runner = GetArgsRunners().runners[id - kGfxCommandFirst])
    {
        // The client's chunks of a frame are forgotten with the frame.
        if (id == kGfxCommandSwapDynamicVBOBuffers)
            m_DynamicChunks.clear();
        // By now the chunk map is empty if this is the buffer swap, so a later draw with a handle
        // from the old frame finds no entry and is skipped.
        runner(*m_Device, queue);
    }
    else if (!RunCustomCommand(id, queue, endsLoop))
        RunCommandExt(id, queue);
    // Comes after the dispatch, since a command may still be using pointers into the stream while
    // it runs.
    if (PublishesReadAtOnce(id))
        queue.ReadReleaseData();
    // Set last, so that an error raised by the next command can name this one.
    m_LastCommand = id;
    return endsLoop;
}

// Fetches payload bytes in one of three ways: through a pointer sent by the client, through the
// scratch buffer, or in place in the stream. The result is valid until ReadBufferDataComplete,
// which has to follow once the device is done with the bytes.
const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& queue, size_t size, bool byPointer)
{
    // The stream holds just the address, and size is not looked at. The memory belongs to the
    // writer, which must keep it intact until the command has run.
    if (byPointer)
    {
        const void* data = GfxStreamRead<const void*>(queue);
        queue.ReadReleaseData();
        return data;
    }
    // A payload larger than a block cannot lie in the queue in one piece, so it is gathered in
    // m_StreamScratch. With a maximum block of 1000 bytes, 1000 are used in place and 1001 go
    // through the scratch buffer.
    if (size > queue.GetMaxBlockSize())
    {
        m_StreamScratch.resize_buffer(size);
        queue.ReadStreamingData(m_StreamScratch.data(), static_cast<uint32_t>(size), 4, kWorkerStreamChunkSize);
        return m_StreamScratch.data();
    }
    // Returns the space of what was read so far before asking for the block, so that a writer
    // short of room can place it. The block itself is not released until ReadBufferDataComplete.
    queue.ReadReleaseData();
    return size != 0 ? queue.GetReadDataPointer(size, 4) : nullptr;
}

// Ends the use of what ReadBufferData returned. Releasing earlier would let the writer overwrite
// bytes the device is still reading. There is one scratch buffer, so two payloads cannot be open
// at the same time.
void GfxDeviceWorker::ReadBufferDataComplete(ThreadedStreamBuffer& queue)
{
    queue.ReadReleaseData();
    m_StreamScratch.clear();
}

// Replays a recording through the normal dispatch, over a buffer that covers exactly its bytes.
// The caller must keep those bytes alive throughout. A recording may call another list, in which
// case this function nests and the active queue is put back on the way out.
void GfxDeviceWorker::CallImmediate(const void* data, size_t size)
{
    ThreadedStreamBuffer replay(data, size);
    ThreadedStreamBuffer* previous = m_ActiveCommandQueue;
    SetActiveCommandQueue(&replay);
    // A recording is read no further than its size, also when its end marker is missing.
    for (;;)
    {
        // Asks for a pointer instead of reading a value, because a null result shows that the data
        // has run out.
        const void* id = replay.GetReadDataPointer(sizeof(uint32_t), 4);
        if (id == nullptr)
        {
            ErrorString("Display list replay reached the end of its data without an end marker");
            break;
        }
        uint32_t value = 0;
        std::memcpy(&value, id, sizeof(value));
        // An end command stops this replay and not the loop that started it, as DisplayListCall
        // leaves its own endsLoop untouched.
        if (RunCommandWithId(static_cast<int>(value), replay))
            break;
    }
    SetActiveCommandQueue(previous);
}

// Returns the figures copied by the latest SynchronizeStats command, not the device's running
// ones. The mutex keeps a caller on another thread from seeing a half-made copy.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    Mutex::AutoLock lock(m_StatsMutex);
    stats.CopyAllDrawStats(m_FrameStats);
}

// Handles commands whose payload or reply needs code of its own. False means that the id has no
// case here; a case that skips its work because of missing data still returns true. Whether the
// loop ends is reported separately through endsLoop.
bool GfxDeviceWorker::RunCustomCommand(int id, ThreadedStreamBuffer& queue, bool& endsLoop)
{
    GfxThreadableDevice& device = *m_Device;
    switch (id)
    {
    case kGfxCommandBeginFrame:
        device.BeginFrame();
        return true;
    case kGfxCommandEndFrame:
        device.EndFrame();
        // EndFrame is not among the commands in PublishesReadAtOnce, so the frame's space is
        // handed back here instead of with the next batch.
        queue.ReadReleaseData();
        return true;
    case kGfxCommandPresentFrame:
    {
        // An argument of -1 selects the overload without a channel mask; other values are passed
        // on as the mask.
        const GfxPresentPayload present = GfxStreamRead<GfxPresentPayload>(queue);
        if (present.argument == -1)
            device.PresentFrame();
        else
            device.PresentFrame(static_cast<ShaderChannelMask>(present.argument));
        // release: the client reads the counter after the present it names.
        m_PresentedFrame.store(present.frame, std::memory_order_release);
        // Released before the signal, so a client woken by it already finds the space free.
        queue.ReadReleaseData();
        // Signalled on request only. A signal that nobody waits for would stay in the semaphore
        // and let a later wait through too early.
        if (present.signal != 0)
            m_PresentSemaphore.Signal();
        return true;
    }
    case kGfxCommandFinishRendering:
        device.FinishRendering();
        // Sent once FinishRendering has returned, so the woken client knows that the device call
        // is over.
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCommandInsertCPUFence:
        // release: what ran before the fence happens before a waiter sees it.
        m_CPUFenceCount.store(NextGfxCPUFence(m_CPUFenceCount.load(std::memory_order_relaxed)),
                              std::memory_order_release);
        // Comes after the new count is stored, so a thread woken here reads the advanced value.
        m_CPUFenceSemaphore.Signal();
        return true;
    case kGfxCommandCaptureScreenshot:
    {
        const GfxCapturePayload capture = GfxStreamRead<GfxCapturePayload>(queue);
        *capture.result = device.CaptureScreenshot(capture.left, capture.bottom, capture.width, capture.height,
                                                   capture.destination);
        // The result lies in the client's memory and is written before this. After the signal the
        // client may leave the scope that holds it, so the payload's pointers must not be used any
        // more.
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandReadbackImage:
    {
        // The image and the result are reached through pointers to client memory, which requires
        // the client to stay blocked until the reply.
        const GfxReadbackPayload readback = GfxStreamRead<GfxReadbackPayload>(queue);
        *readback.result = device.ReadbackImage(*readback.image, readback.left, readback.bottom, readback.width,
                                                readback.height, readback.destX, readback.destY);
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandSetActiveContext:
    {
        const GfxActiveContextPayload change = GfxStreamRead<GfxActiveContextPayload>(queue);
        device.SetActiveContext(change.context);
        // The client's back-buffer records follow the new context's surfaces.
        RelinkBackBuffers(device, change.colorBackBuffer, change.depthBackBuffer);
        // The reply waits for the relinking, so the client does not go on with back-buffer records
        // that still point at the previous context's surfaces.
        m_ReplySemaphore.Signal();
        return true;
    }
    // Relinks the back buffers as SetActiveContext does but sends no reply, so a client must not
    // wait for one after this command.
    case kGfxCommandSetDisplayTarget:
    {
        const GfxDisplayTargetPayload target = GfxStreamRead<GfxDisplayTargetPayload>(queue);
        device.SetDisplayTarget(target.display);
        RelinkBackBuffers(device, target.colorBackBuffer, target.depthBackBuffer);
        queue.ReadReleaseData();
        return true;
    }
    case kGfxCommandBeginFrameStats:
        device.GetFrameStats().BeginFrameStats();
        // The returned seconds are dropped on purpose: taking them here keeps waiting time from
        // before the frame out of the subtraction made in EndFrameStats.
        GetGfxWorkerWaitProfiler().TakeSeconds();
        return true;
    case kGfxCommandEndFrameStats:
    {
        // Time blocked on an empty queue is no render-thread work.
        GfxDeviceStats& stats = device.GetFrameStats();
        // The frame time has to be closed before the wait is taken off it. A frame of 16 ms with 5
        // ms spent blocked is reported as 11 ms.
        stats.EndRenderFrameStats();
        stats.SetRenderFrameTime(
            static_cast<float>(stats.GetRenderFrameTime() - GetGfxWorkerWaitProfiler().TakeSeconds()));
        return true;
    }
    case kGfxCommandSetTextureName:
        RunNamedCommand<TextureID>(queue,
                                   [&](TextureID texture, const char* name) { device.SetTextureName(texture, name); });
        return true;
    case kGfxCommandSetRenderSurfaceName:
        RunNamedCommand<RenderSurfaceBase*>(queue, [&](RenderSurfaceBase* surface, const char* name)
                                            { device.SetRenderSurfaceName(RealSurface(surface), name); });
        return true;
    case kGfxCommandSetBufferName:
        RunNamedCommand<GfxBuffer*>(queue, [&](GfxBuffer* buffer, const char* name)
                                    { device.SetBufferName(RealBuffer(buffer), name); });
        return true;
    // This pointer needs no translation, unlike surfaces and buffers: DequeueAll stores the
    // device's own program in the client's result.
    case kGfxCommandSetGpuProgramName:
        RunNamedCommand<GpuProgram*>(queue, [&](GpuProgram* program, const char* name)
                                     { device.SetGpuProgramName(program, name); });
        return true;
    case kGfxCommandSetComputeProgramName:
        RunNamedCommand<void*>(queue,
                               [&](void* program, const char* name)
                               { device.SetComputeProgramName(RealComputeProgram(ComputeProgramHandle(program)), name); });
        return true;
    case kGfxCommandInsertCustomMarkerCallbackAndData:
    {
        const OrreryRenderingEventAndData callback = GfxStreamRead<OrreryRenderingEventAndData>(queue);
        const int32_t eventId = GfxStreamRead<int32_t>(queue);
        const uint64_t size = GfxStreamRead<uint64_t>(queue);
        // The size decides the form of the payload. With 0 a plain pointer follows and is passed
        // on as it is; with 16, for example, 16 bytes follow and data points at them inside the
        // stream.
        void* data = size == 0 ? GfxStreamRead<void*>(queue) : const_cast<void*>(queue.GetReadDataPointer(size, 4));
        if (size == 0 || data != nullptr)
            device.InsertCustomMarkerCallbackAndData(callback, eventId, data, int(size));
        // Waits until the call has returned, because data may lie in the stream.
        queue.ReadReleaseData();
        return true;
    }
    case kGfxCommandInsertPluginTextureUpdateCallback:
    case kGfxCommandInsertCustomBlitCallbackAndData:
    {
        // Both commands have the same layout, a callback and then a parameter block of fixed size.
        // The id decides as which type the block is handed over.
        const OrreryRenderingEventAndData callback = GfxStreamRead<OrreryRenderingEventAndData>(queue);
        // The device (and the plug-in) get a copy of their own: the record in a
        // kept list stays as recorded.
        alignas(8) uint8_t params[kGfxCustomBlitParamsSize];
        const void* source = queue.GetReadDataPointer(kGfxCustomBlitParamsSize, 8);
        if (source == nullptr)
            return true;
        std::memcpy(params, source, kGfxCustomBlitParamsSize);
        if (id == kGfxCommandInsertPluginTextureUpdateCallback)
            device.InsertPluginTextureUpdateCallback(callback,
                                                     *reinterpret_cast<OrreryRenderingExtTextureUpdateParams*>(params));
        else
            device.InsertCustomBlitCallbackAndData(callback,
                                                   *reinterpret_cast<OrreryRenderingExtCustomBlitParams*>(params));
        return true;
    }
    case kGfxCommandSynchronizeStats:
    {
        // Copied on this thread, where the device updates its figures, and under the mutex that
        // GetLastFrameStats takes.
        Mutex::AutoLock lock(m_StatsMutex);
        m_FrameStats.CopyAllDrawStats(device.GetFrameStats());
        return true;
    }
    case kGfxCommandClientDestroyed:
        endsLoop = true;
        // The client is woken while the loop is still on its way out. It is the wait in the
        // destructor that makes sure Run has returned.
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCommandEndOfList:
    // Ends whichever loop is current: for a nested queue or a recording, control returns to the
    // command that started it and the outer queue goes on.
    case kGfxCommandLeaveLoop:
        endsLoop = true;
        return true;
    case kGfxCommandRunNestedQueue:
    {
        ThreadedStreamBuffer* nested = GfxStreamRead<ThreadedStreamBuffer*>(queue);
        // The outer queue stands still until the nested one delivers an end command.
        if (nested != nullptr)
            RunExt(*nested);
        return true;
    }
    case kGfxCommandAcquireThreadOwnership:
        // The main thread takes the device: give it up and say so.
        if (m_IsThreadOwner)
            device.ReleaseThreadOwnership();
        m_IsThreadOwner = false;
        queue.ReadReleaseData();
        // Sent after the release, so the main thread can take the device as soon as it wakes.
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCommandReleaseThreadOwnership:
        // Mirror of the case above: the main thread must have given the device up before sending
        // this, and this thread has to own it again before the next command uses it.
        device.AcquireThreadOwnership();
        m_IsThreadOwner = true;
        SetRealGfxDeviceThreadID(pthread_self());
        queue.ReadReleaseData();
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCommandDisplayListCall:
    {
        ThreadedDisplayList* list = GfxStreamRead<ThreadedDisplayList*>(queue);
        if (list == nullptr)
            return true;
        // The patch data is taken from the queue, where it follows the list pointer, and has to be
        // applied before the replay reads the recorded bytes.
        list->GetPatchableData().Patch(queue);
        CallImmediate(list->GetData(), list->GetSize());
        // Drops the command's reference. This has to wait for the replay to finish, since
        // CallImmediate reads the list's own memory.
        list->Release();
        return true;
    }
    case kGfxCommandCreateGpuProgram:
        // The command carries no payload; the programs and their sources wait in
        // m_GpuProgramQueue. It merely fixes the point in the stream at which they are created at
        // the latest.
        m_GpuProgramQueue.DequeueAll(device);
        return true;
    case kGfxCommandUpdateConstantBuffer:
    {
        const CbKey key = GfxStreamRead<CbKey>(queue);
        const uint64_t size = GfxStreamRead<uint64_t>(queue);
        // With size 0 nothing follows in the stream, so the device is called with no data and the
        // read and complete pair is left out.
        if (size == 0)
        {
            device.UpdateConstantBuffer(key, nullptr, 0);
            return true;
        }
        const void* data = ReadBufferData(queue, size, false);
        device.UpdateConstantBuffer(key, data, size);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandAllocRenderSurface:
    {
        const auto [surface, color] = GfxStreamSignature<void(ClientRenderSurface*, bool)>::Read(queue);
        // release: the client's later reads of the record see the real one set up.
        if (surface != nullptr)
            surface->m_RealSurface.store(device.AllocRenderSurface(color), std::memory_order_release);
        return true;
    }
    case kGfxCommandDeallocRenderSurface:
        if (auto* surface = GfxStreamRead<ClientRenderSurface*>(queue))
        {
            // The client's record is freed here and not by the client, because commands queued
            // earlier may still refer to it. A record without a real surface is freed just the
            // same.
            if (RenderSurfaceBase* real = RealSurface(surface))
                device.DeallocRenderSurface(real);
            surface->~ClientRenderSurface();
            ORRERY_FREE(kMemGfxThread, surface);
        }
        return true;
    case kGfxCommandCreateColorRenderSurfacePlatform:
    case kGfxCommandCreateDepthRenderSurfacePlatform:
    {
        const auto [surface, format] = GfxStreamSignature<void(ClientRenderSurface*, uint32_t)>::Read(queue);
        RenderSurfaceBase* real = RealSurface(surface);
        if (real == nullptr)
            return true;
        // The client fills in its own record, while the device creates from the real one, so the
        // description has to be carried over first.
        CopySurfaceDescToReal(*surface, *real);
        const bool created = id == kGfxCommandCreateColorRenderSurfacePlatform
                                 ? device.CreateColorRenderSurfacePlatform(real, RenderTextureFormat(format))
                                 : device.CreateDepthRenderSurfacePlatform(real, DepthBufferFormat(format));
        // The failure is marked on both records, so that client and device agree that the surface
        // does not exist.
        if (!created)
        {
            real->flags |= kSurfaceCreateNotCreated;
            surface->flags |= kSurfaceCreateNotCreated;
        }
        return true;
    }
    case kGfxCommandAliasRenderSurfacePlatform:
    {
        const auto [surface, original] = GfxStreamSignature<void(ClientRenderSurface*, TextureID)>::Read(queue);
        if (RenderSurfaceBase* real = RealSurface(surface))
        {
            CopySurfaceDescToReal(*surface, *real);
            device.AliasRenderSurfacePlatform(real, original);
        }
        return true;
    }
    case kGfxCommandBeginRenderPassImpl:
        // The pass arrives with the client's surfaces in it, and RealRenderPass replaces them
        // before the device sees it.
        device.BeginRenderPass(RealRenderPass(ReadRenderPass(queue)));
        return true;
    case kGfxCommandNextSubPassImpl:
        device.NextSubPass();
        return true;
    case kGfxCommandEndRenderPassImpl:
        device.EndRenderPass();
        return true;
    case kGfxCommandCreateBuffer:
    {
        const GfxCreateBufferPayload create = GfxStreamRead<GfxCreateBufferPayload>(queue);
        if (create.buffer == nullptr)
            return true;
        // The payload size comes from the client's buffer description, not from the stream, so
        // that description must not change while the command is queued. Bit 0 of the flags means
        // that the stream holds a pointer to the bytes instead of the bytes.
        const GfxBufferDesc& desc = create.buffer->GetDesc();
        const void* data = nullptr;
        if (create.hasData != 0)
            data = ReadBufferData(queue, desc.size, (create.flags & 1u) != 0);
        // Stored in the client's record, where RealBuffer finds it for later commands.
        create.buffer->m_RealBuffer = device.CreateBuffer(desc, data, GfxUpdateBufferFlags(create.flags));
        if (create.hasData != 0)
            ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandDeleteBuffer:
        if (auto* buffer = GfxStreamRead<ThreadedBuffer*>(queue))
        {
            // A borrowed real buffer belongs to someone else. In that case just the client's
            // record goes away.
            if (!buffer->m_BorrowsRealBuffer)
                device.DeleteBuffer(buffer->m_RealBuffer);
            ORRERY_DELETE(buffer, kMemGfxThread);
        }
        queue.ReadReleaseData();
        return true;
    case kGfxCommandUpdateBuffer:
    {
        // The length is that of the whole buffer description, so an update replaces the full
        // contents. Without data the device gets a null pointer and nothing further is read.
        const GfxUpdateBufferPayload update = GfxStreamRead<GfxUpdateBufferPayload>(queue);
        const void* data = nullptr;
        if (update.hasData != 0)
            data = ReadBufferData(queue, update.buffer->GetDesc().size, (update.flags & 1u) != 0);
        device.UpdateBuffer(RealBuffer(update.buffer), data, update.flags);
        if (update.hasData != 0)
            ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandEndBufferWrite:
    {
        const GfxBufferWritePayload write = GfxStreamRead<GfxBufferWritePayload>(queue);
        // Read before the range is checked, so that a refused write still consumes its bytes and
        // the next command is found.
        const void* data = ReadBufferData(queue, write.size, false);
        GfxBuffer* real = RealBuffer(write.buffer);
        // Without a real buffer the capacity is 0, which refuses any write of at least one byte.
        // With a capacity of 100, offset 60 and size 50 pass on their own, but their sum of 110 is
        // refused.
        const uint64_t capacity = real != nullptr ? real->GetDesc().size : 0;
        // Each part alone as well, so that a sum that wraps cannot pass.
        if (write.offset > capacity || write.size > capacity || write.offset + write.size > capacity)
            ErrorString("Illegal offset/size in BeginBufferWrite()");
        else if (void* destination = device.BeginBufferWrite(real, write.offset, write.size))
        {
            std::memcpy(destination, data, write.size);
            device.EndBufferWrite(real, write.size);
        }
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandDynamicVBOReleaseChunk:
    {
        // The client filled a chunk of its own; here a real one is obtained and its contents are
        // streamed in, vertices first. With a stride of 24 and 4 vertices that is 96 bytes, and 6
        // indices of 2 bytes add 12.
        const GfxDynamicChunkPayload chunk = GfxStreamRead<GfxDynamicChunkPayload>(queue);
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunkHandle real;
        const bool made = vbo.GetChunk(chunk.vertexStride, chunk.vertexCount, chunk.indexStride, chunk.indexCount,
                                       GfxPrimitiveType(chunk.topology), &real);
        // The bytes are read in any case, so that the next command is found.
        queue.ReadStreamingData(made ? real.vbPtr : nullptr, chunk.vertexStride * chunk.vertexCount, 4,
                                kWorkerStreamChunkSize);
        if (chunk.indexCount != 0)
            queue.ReadStreamingData(made ? real.ibPtr : nullptr, chunk.indexStride * chunk.indexCount, 4,
                                    kWorkerStreamChunkSize);
        if (made)
        {
            vbo.ReleaseChunk(real, chunk.vertexCount, chunk.indexCount);
            // Ties the client's handle to the real chunk for the draws that follow. The entry
            // lasts until SwapDynamicVBOBuffers clears the map.
            m_DynamicChunks[DynamicChunkKey(chunk.handle)] = real;
        }
        return true;
    }
    case kGfxCommandDynamicVBODrawChunk:
    {
        const GfxDynamicDrawPayload draw = GfxStreamRead<GfxDynamicDrawPayload>(queue);
        const int count = draw.paramsCount > 0 ? draw.paramsCount : 0;
        const DynamicVBO::DrawParams* params = nullptr;
        if (count != 0)
            params = static_cast<const DynamicVBO::DrawParams*>(
                queue.GetReadDataPointer(sizeof(DynamicVBO::DrawParams) * count, 4));
        // Looked up after the parameters have been read, so an unknown handle, such as one whose
        // chunk could not be made, skips the draw without upsetting the stream.
        auto found = m_DynamicChunks.find(DynamicChunkKey(draw.handle));
        if (found != m_DynamicChunks.end() && (count == 0 || params != nullptr))
            device.GetDynamicVBO().DrawChunk(found->second, draw.channels, draw.availableChannels,
                                             ResolveThreadedVertexDeclaration(device, draw.vertexDecl), params, count);
        return true;
    }
    case kGfxCommandUploadTexture2D:
    {
        const GfxUploadTexture2DPayload upload = GfxStreamRead<GfxUploadTexture2DPayload>(queue);
        // A negative size counts as 0 bytes in the stream, while the device still receives the
        // original value. As with buffers, bit 0 of the flags means the data is sent by pointer.
        const size_t size = upload.dataSize > 0 ? size_t(upload.dataSize) : 0;
        const uint8_t* data = static_cast<const uint8_t*>(ReadBufferData(queue, size, (upload.uploadFlags & 1u) != 0));
        device.UploadTexture2D(upload.texture, upload.dimension, data, upload.dataSize, upload.width, upload.height,
                               upload.format, upload.mipCount, upload.uploadFlags, upload.usageMode);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadTextureSubData2D:
    {
        // The size is second in the stream, although the device call takes it after the data.
        // These bytes come through the stream itself, as the command has no flags to say
        // otherwise.
        const auto [texture, size, mip, x, y, width, height, format] = GfxStreamSignature<void(
            TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, GraphicsFormat)>::Read(queue);
        const auto* data = static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size > 0 ? size : 0), false));
        device.UploadTextureSubData2D(texture, data, size, mip, x, y, width, height, format);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadTextureCube:
    {
        const auto [texture, size, faceSize, edge, format, mips, flags] = GfxStreamSignature<void(
            TextureID, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, TextureUploadFlags)>::Read(queue);
        const auto* data =
            static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size > 0 ? size : 0), (flags & 1u) != 0));
        device.UploadTextureCube(texture, data, size, faceSize, edge, format, mips, flags);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadTexture3D:
    {
        const auto [texture, size, width, height, depth, format, mips, flags] = GfxStreamSignature<void(
            TextureID, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, TextureUploadFlags)>::Read(queue);
        const auto* data =
            static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size > 0 ? size : 0), (flags & 1u) != 0));
        device.UploadTexture3D(texture, data, size, width, height, depth, format, mips, flags);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadTexture2DArray:
    {
        const auto [texture, elementSize, width, height, count, format, mips, flags] = GfxStreamSignature<void(
            TextureID, uint64_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, TextureUploadFlags)>::Read(queue);
        // An upload without data arrives with element size 0: no bytes follow.
        const uint64_t bytes = count > 0 ? elementSize * uint64_t(count) : 0;
        // The size in the stream covers the whole array: 6 slices of 1024 bytes make 6144.
        const auto* data = static_cast<const uint8_t*>(ReadBufferData(queue, bytes, (flags & 1u) != 0));
        device.UploadTexture2DArray(texture, data, elementSize, width, height, count, format, mips, flags);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadTextureCubeArray:
    {
        const auto [texture, faceSize, edge, cubes, format, mips, flags] = GfxStreamSignature<void(
            TextureID, uint64_t, int32_t, int32_t, GraphicsFormat, int32_t, TextureUploadFlags)>::Read(queue);
        // Six faces per cube: 2 cubes with faces of 256 bytes make 256 * 2 * 6 = 3072 bytes.
        const uint64_t bytes = cubes > 0 ? faceSize * uint64_t(cubes) * 6 : 0;
        const auto* data = static_cast<const uint8_t*>(ReadBufferData(queue, bytes, (flags & 1u) != 0));
        device.UploadTextureCubeArray(texture, data, faceSize, edge, cubes, format, mips, flags);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUploadSparseTextureTile:
    {
        const auto [texture, tileX, tileY, mip, size, stride] =
            GfxStreamSignature<void(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t)>::Read(queue);
        const auto* data = static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size > 0 ? size : 0), false));
        device.UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, stride);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandCreateBlendState:
        RunStateCreation<ClientDeviceBlendState>(device, queue);
        return true;
    case kGfxCommandCreateDepthState:
        RunStateCreation<ClientDeviceDepthState>(device, queue);
        return true;
    case kGfxCommandCreateStencilState:
        RunStateCreation<ClientDeviceStencilState>(device, queue);
        return true;
    case kGfxCommandCreateRasterState:
        RunStateCreation<ClientDeviceRasterState>(device, queue);
        return true;
    case kGfxCommandSetTextures:
        RunBindings<GfxTextureParam>(queue, [&](ShaderType stage, int count, const GfxTextureParam* textures)
                                     { device.SetTextures(stage, count, textures); });
        return true;
    case kGfxCommandSetSamplers:
        RunBindings<GfxSamplerParam>(queue, [&](ShaderType stage, int count, const GfxSamplerParam* samplers)
                                     { device.SetSamplers(stage, count, samplers); });
        return true;
    case kGfxCommandAdjustInstancingConstantBufferBindings:
    {
        const uint64_t count = GfxStreamRead<uint64_t>(queue);
        // Two arrays of equal length follow, first the keys to replace and then the replacements.
        // Both are fetched before anything is checked.
        const void* from = count != 0 ? queue.GetReadDataPointer(count * sizeof(CbKey), 8) : nullptr;
        const void* to = count != 0 ? queue.GetReadDataPointer(count * sizeof(CbKey), 8) : nullptr;
        // Lies behind both arrays and must be read even if the adjustment is then skipped.
        const uint32_t instanceCount = GfxStreamRead<uint32_t>(queue);
        if (count == 0 || (from != nullptr && to != nullptr))
            device.AdjustInstancingConstantBufferBindings(static_cast<const CbKey*>(from),
                                                          static_cast<const CbKey*>(to), size_t(count), instanceCount);
        return true;
    }
    case kGfxCommandSetShaderPropertiesCopied:
    {
        const uint64_t size = GfxStreamRead<uint64_t>(queue);
        const auto* flat = static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size), false));
        // The sheet reads the flat form where it lies; the device copies what it keeps.
        ShaderPropertySheet sheet;
        // The sheet refers to the bytes in place, so the device call has to come before
        // ReadBufferDataComplete gives them back.
        if (flat != nullptr && sheet.SerializeFromExternal(flat, size_t(size)))
            device.SetShaderPropertiesCopied(sheet);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandSetShaderPropertiesShared:
        if (const ShaderPropertySheet* sheet = GfxStreamRead<const ShaderPropertySheet*>(queue))
        {
            device.SetShaderPropertiesShared(*sheet);
            // The sheet is shared by pointer, and the command holds a reference to it that is
            // given up once the device has been called.
            sheet->Release();
        }
        return true;
    case kGfxCommandSetComputeBufferData:
    {
        const GfxComputeBufferDataPayload write = GfxStreamRead<GfxComputeBufferDataPayload>(queue);
        const void* data = ReadBufferData(queue, size_t(write.size), false);
        if (write.size == 0 || data != nullptr)
            device.SetComputeBufferData(RealBuffer(write.buffer), data, size_t(write.size), size_t(write.destOffset));
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandSetShadersMainThread:
    {
        const GfxSetShadersPayload shaders = GfxStreamRead<GfxSetShadersPayload>(queue);
        const uint8_t* data[kShaderTypeCount] = {};
        // Stages without parameters have nothing in the stream, not even a size. With parameters
        // for stages 0 and 2, two size and data pairs follow and data[1] stays null.
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            if (shaders.params[type] == nullptr)
                continue;
            const uint32_t size = GfxStreamRead<uint32_t>(queue);
            data[type] = size != 0 ? static_cast<const uint8_t*>(queue.GetReadDataPointer(size, 4)) : nullptr;
        }
        device.SetShadersThreadable(shaders.programs, shaders.params, data);
        return true;
    }
    case kGfxCommandScheduleGeometryJobsInternal:
    {
        const GfxGeometryJobsPayload jobs = GfxStreamRead<GfxGeometryJobsPayload>(queue);
        const void* instructions =
            jobs.count != 0 ? queue.GetReadDataPointer(sizeof(GeometryJobInstruction) * jobs.count, 8) : nullptr;
        if (jobs.count == 0 || instructions != nullptr)
        {
            // The translated instructions go into a copy, which leaves the recorded ones unchanged
            // for another replay. The copy is gone after this case, so the device must not keep
            // the pointer.
            const std::vector<GeometryJobInstruction> real =
                RealGeometryJobInstructions(static_cast<const GeometryJobInstruction*>(instructions), jobs.count);
            device.ScheduleGeometryJobsInternal(jobs.jobFunc, real.data(), uint32_t(real.size()));
        }
        return true;
    }
    case kGfxCommandScheduleDynamicVBOGeometryJobsInternal:
    {
        const GfxDynamicGeometryJobsPayload jobs = GfxStreamRead<GfxDynamicGeometryJobsPayload>(queue);
        DynamicVBOChunkHandle real;
        // Here the device obtains the chunk itself. If both of its pointers are null afterwards,
        // no entry is made and the client's draws of the handle are skipped.
        device.ScheduleDynamicVBOGeometryJobsInternal(jobs.renderJob, jobs.releaseJob, jobs.onScheduled, jobs.jobData,
                                                      jobs.count, GfxPrimitiveType(jobs.topology), &real);
        // The client's draws of its handle reach the chunk the jobs fill.
        if (real.vbPtr != nullptr || real.ibPtr != nullptr)
            m_DynamicChunks[DynamicChunkKey(jobs.handle)] = real;
        return true;
    }
    case kGfxCommandCreateGPUFence:
    case kGfxCommandWaitOnGPUFence:
    {
        const auto [fence, stage] = GfxStreamSignature<void(GPUFenceInternals*, SynchronisationStage)>::Read(queue);
        if (id == kGfxCommandCreateGPUFence)
            device.CreateGPUFence(fence, stage);
        else
            device.WaitOnGPUFence(fence, stage);
        // The client took a reference for the command.
        if (fence != nullptr)
            if (auto release = GetGPUFencePoolSteps().releaseFenceReference)
                release(fence);
        return true;
    }
    case kGfxCommandHandleInvalidState:
    {
        // The client recovers the device itself; this serves writers that ask the render thread.
        bool* result = GfxStreamRead<bool*>(queue);
        // The result pointer is optional, but the reply is sent either way, so a waiting thread is
        // not left blocked.
        const bool recovered = device.HandleInvalidState();
        if (result != nullptr)
            *result = recovered;
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandPutGeometryJobFence:
        device.GetGeometryJobTasks().PutGeometryJobFence(device, GfxStreamRead<uint32_t>(queue));
        return true;
    case kGfxCommandCreateComputeProgram:
    {
        auto* object = GfxStreamRead<GfxClientComputeProgram*>(queue);
        const uint64_t size = GfxStreamRead<uint64_t>(queue);
        const auto* code = static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size), false));
        const ComputeProgramHandle real = device.CreateComputeProgram(code, size_t(size));
        // The client's object was its handle from the start. From here on commands later in the
        // stream reach the real program through it.
        if (object != nullptr)
            object->real = real.object;
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandDestroyComputeProgram:
        if (auto* object = GfxStreamRead<GfxClientComputeProgram*>(queue))
        {
            // The real program is taken out of the client's object and destroyed first. The object
            // is freed last, and on this thread, because earlier commands in the queue may still
            // name it.
            ComputeProgramHandle real(object->real);
            device.DestroyComputeProgram(real);
            ORRERY_FREE(kMemGfxThread, object);
        }
        return true;
    case kGfxCommandResolveComputeProgramResources:
    {
        // The payload points at the client's kernel and parameter storage, so the client has to
        // stay blocked until the reply, and the kernel pointer must not be null.
        const GfxResolveComputePayload resolve = GfxStreamRead<GfxResolveComputePayload>(queue);
        device.ResolveComputeProgramResources(RealComputeProgram(ComputeProgramHandle(resolve.program)),
                                              *resolve.kernel, resolve.constantBuffers, resolve.params,
                                              resolve.preResolved);
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandSetComputeProgram:
        device.SetComputeProgram(RealComputeProgram(ComputeProgramHandle(GfxStreamRead<GfxClientComputeProgram*>(queue))));
        return true;
    case kGfxCommandDispatchComputeProgram:
    {
        const auto [program, x, y, z] =
            GfxStreamSignature<void(GfxClientComputeProgram*, uint32_t, uint32_t, uint32_t)>::Read(queue);
        device.DispatchComputeProgram(RealComputeProgram(ComputeProgramHandle(program)), x, y, z);
        return true;
    }
    case kGfxCommandDispatchComputeProgramIndirect:
    {
        const auto [program, argsBuffer, argsOffset] =
            GfxStreamSignature<void(GfxClientComputeProgram*, uint32_t, uint32_t)>::Read(queue);
        device.DispatchComputeProgram(RealComputeProgram(ComputeProgramHandle(program)), ComputeBufferID(argsBuffer),
                                      argsOffset);
        return true;
    }
    case kGfxCommandDestroySubProgram:
    {
        const auto [sub, free] = GfxStreamSignature<void(Tintwork::SubProgram*, GfxSubProgramFree)>::Read(queue);
        device.DestroySubProgram(sub);
        // The writer sends along the function that frees the subprogram. It runs after the device
        // has let go of it; without one the memory is left to its owner.
        if (free != nullptr && sub != nullptr)
            free(sub);
        return true;
    }
    case kGfxCommandCreateGPUSkinPoseBuffer:
        if (auto* pose = GfxStreamRead<ThreadedGPUSkinPoseBuffer*>(queue))
            pose->m_RealPoseBuffer = device.CreateGPUSkinPoseBuffer();
        return true;
    case kGfxCommandDeleteGPUSkinPoseBuffer:
    {
        auto* pose = GfxStreamRead<ThreadedGPUSkinPoseBuffer*>(queue);
        device.DeleteGPUSkinPoseBuffer(RealPoseBuffer(pose));
        ORRERY_DELETE(pose, kMemGfxThread);
        return true;
    }
    case kGfxCommandUpdateSkinPoseBuffer:
    {
        const auto [pose, skin] = GfxStreamSignature<void(ThreadedGPUSkinPoseBuffer*, SkinMeshInfo*)>::Read(queue);
        device.UpdateSkinPoseBuffer(RealPoseBuffer(pose), skin);
        return true;
    }
    case kGfxCommandSkinOnGPU:
    {
        const GfxSkinOnGPUPayload skin = GfxStreamRead<GfxSkinOnGPUPayload>(queue);
        // The buffers in the payload are the client's records, so they are translated one by one,
        // while the stride is taken over as it is.
        device.SkinOnGPU(VertexStreamSource{RealBuffer(skin.source.buffer), skin.source.stride},
                         RealBuffer(skin.skinBuffer), RealPoseBuffer(skin.poseBuffer), RealBuffer(skin.destBuffer),
                         skin.vertexCount, skin.bonesPerVertex, skin.channels, skin.lastThisFrame);
        return true;
    }
    case kGfxCommandUpdateComputeSkinPoseBuffer:
    {
        const auto [buffer, skin] = GfxStreamSignature<void(GfxBuffer*, SkinMeshInfo*)>::Read(queue);
        device.UpdateComputeSkinPoseBuffer(RealBuffer(buffer), skin);
        return true;
    }
    case kGfxCommandCreateComputeConstantBuffers:
    {
        GfxClientConstantBuffer* objects[kMaxComputeConstantBuffers];
        uint32_t sizes[kMaxComputeConstantBuffers];
        const uint32_t count = ReadConstantBufferObjects(queue, objects);
        // A null object gets size 0 but keeps its place, so that objects, sizes and real handles
        // still match by index after the device call.
        for (uint32_t i = 0; i < count; ++i)
            sizes[i] = objects[i] != nullptr ? objects[i]->size : 0;
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        device.CreateComputeConstantBuffers(count, sizes, real);
        for (uint32_t i = 0; i < count; ++i)
            if (objects[i] != nullptr)
                objects[i]->real = real[i].object;
        return true;
    }
    case kGfxCommandDestroyComputeConstantBuffers:
    {
        GfxClientConstantBuffer* objects[kMaxComputeConstantBuffers];
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        const uint32_t count = ReadConstantBufferObjects(queue, objects);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The real handle is saved before the client's object is freed; the device call below
            // works on these copies.
            real[i] = ConstantBufferHandle(objects[i] != nullptr ? objects[i]->real : nullptr);
            ORRERY_FREE(kMemGfxThread, objects[i]);
        }
        device.DestroyComputeConstantBuffers(count, real);
        return true;
    }
    case kGfxCommandUpdateComputeConstantBuffers:
    {
        // The layout is count, mask, then one record per buffer, then the size and bytes of the
        // shared data. The mask is passed to the device unchanged.
        const uint32_t count = GfxStreamRead<uint32_t>(queue);
        const uint32_t dirtyMask = GfxStreamRead<uint32_t>(queue);
        ConstantBufferHandle real[kMaxComputeConstantBuffers];
        uint32_t sizes[kMaxComputeConstantBuffers];
        uint32_t offsets[kMaxComputeConstantBuffers];
        int bindPoints[kMaxComputeConstantBuffers];
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto [object, size, offset, bindPoint] =
                GfxStreamSignature<void(GfxClientConstantBuffer*, uint32_t, uint32_t, int32_t)>::Read(queue);
            if (i >= kMaxComputeConstantBuffers)
                continue;
            real[i] = ConstantBufferHandle(object != nullptr ? object->real : nullptr);
            sizes[i] = size;
            offsets[i] = offset;
            bindPoints[i] = bindPoint;
        }
        const uint64_t size = GfxStreamRead<uint64_t>(queue);
        const auto* data = static_cast<const uint8_t*>(ReadBufferData(queue, size_t(size), false));
        // Unlike creation, an update with too many buffers is dropped as a whole and not cut to
        // the limit. Its records and data have been read by then, so the stream stays in step.
        if (count <= kMaxComputeConstantBuffers)
            device.UpdateComputeConstantBuffers(count, real, dirtyMask, data, sizes, offsets, bindPoints);
        ReadBufferDataComplete(queue);
        return true;
    }
    case kGfxCommandUpdateComputeResources:
        device.UpdateComputeResources(ReadComputeResources(queue));
        return true;
    case kGfxCommandGetComputeBufferData:
    {
        const GfxComputeBufferReadPayload read = GfxStreamRead<GfxComputeBufferReadPayload>(queue);
        device.GetComputeBufferData(RealBuffer(read.buffer), read.destination, size_t(read.size),
                                    size_t(read.srcOffset));
        // The bytes go straight into the client's memory, so the client may use or free that
        // memory only after this signal.
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandCreateSparseTexture:
    {
        const GfxSparseTexturePayload create = GfxStreamRead<GfxSparseTexturePayload>(queue);
        const SparseTextureInfo info =
            device.CreateSparseTexture(create.texture, create.width, create.height, create.format, create.mipCount);
        // Written before the reply, since the client may read the result as soon as it wakes.
        if (create.result != nullptr)
            *create.result = info;
        m_ReplySemaphore.Signal();
        return true;
    }
    case kGfxCommandDrawBuffersIndirect:
    {
        const GfxDrawIndirectPayload draw = GfxStreamRead<GfxDrawIndirectPayload>(queue);
        const int streamCount = draw.streamCount > 0 ? draw.streamCount : 0;
        const VertexStreamSource* streams =
            streamCount == 0
                ? nullptr
                : static_cast<const VertexStreamSource*>(queue.GetReadDataPointer(
                      sizeof(VertexStreamSource) * streamCount, GfxStreamItem<VertexStreamSource>::kAlignment));
        // The stream array is the last part of this payload, so leaving here does not leave bytes
        // unread.
        if (streamCount != 0 && streams == nullptr)
            return true;
        // Kept in a local that lives until after the draw, because the device is given a pointer
        // obtained from it.
        const RealVertexStreams realStreams(streams, streamCount);
        device.DrawBuffersIndirect(RealBuffer(draw.indexBuffer), realStreams.Get(), streamCount,
                                   ResolveThreadedVertexDeclaration(device, draw.vertexDecl), draw.channels,
                                   draw.topology, draw.argsBuffer, draw.argsOffset);
        queue.ReadReleaseData();
        return true;
    }
    case kGfxCommandUnmapConstantBuffers:
    {
        GfxUnmapConstantBuffersPayload unmap = GfxStreamRead<GfxUnmapConstantBuffersPayload>(queue);
        // The fill jobs write the blocks until their fence completes.
        if (unmap.fence.group != nullptr)
            CompleteFenceInternal(unmap.fence);
        // Three runs of count entries each: block addresses, keys, sizes. With a count of 2,
        // entries 0 and 1 are blocks, 2 and 3 keys, 4 and 5 sizes. They are read completely first,
        // since a block's key lies behind the addresses of the others.
        m_MappedBlocks.resize(size_t(unmap.count) * 3);
        for (uint64_t& item : m_MappedBlocks)
            item = GfxStreamRead<uint64_t>(queue);
        for (size_t i = 0; i < size_t(unmap.count); ++i)
        {
            void* block = reinterpret_cast<void*>(uintptr_t(m_MappedBlocks[i]));
            device.UpdateConstantBuffer(CbKey(m_MappedBlocks[unmap.count + i]), block,
                                        size_t(m_MappedBlocks[2 * unmap.count + i]));
            // The block was handed over with the command and is freed here once the device has
            // taken its contents. The fence wait above also keeps the fill jobs from writing to
            // freed memory.
            ORRERY_FREE(kMemTempJobAlloc, block);
        }
        return true;
    }
    case kGfxCommandDestroyGpuProgram:
        device.DestroyGpuProgram(GfxStreamRead<const GpuProgram*>(queue));
        return true;
    case kGfxCommandSetStereoScissorRects:
    {
        // Braced initialisers are evaluated from left to right, so the first rectangle in the
        // stream reliably ends up in rects[0].
        const RectT<int> rects[2] = {GfxStreamRead<RectT<int>>(queue), GfxStreamRead<RectT<int>>(queue)};
        device.SetStereoScissorRects(rects);
        return true;
    }
    case kGfxCommandDrawBuffers:
    {
        const GfxDrawBuffersPayload draw = GfxStreamRead<GfxDrawBuffersPayload>(queue);
        const int streamCount = draw.streamCount > 0 ? draw.streamCount : 0;
        const int rangeCount = draw.rangeCount > 0 ? draw.rangeCount : 0;
        // Empty arrays take no bytes (not even alignment) in the stream.
        const VertexStreamSource* streams =
            streamCount == 0
                ? nullptr
                : static_cast<const VertexStreamSource*>(queue.GetReadDataPointer(
                      sizeof(VertexStreamSource) * streamCount, GfxStreamItem<VertexStreamSource>::kAlignment));
        const DrawBuffersRange* ranges =
            rangeCount == 0 ? nullptr
                            : static_cast<const DrawBuffersRange*>(queue.GetReadDataPointer(
                                  sizeof(DrawBuffersRange) * rangeCount, GfxStreamItem<DrawBuffersRange>::kAlignment));
        // Tested after both arrays have been requested, so that a missing one does not leave the
        // other unread. The draw is dropped if a non-empty array could not be obtained.
        if ((streamCount != 0 && streams == nullptr) || (rangeCount != 0 && ranges == nullptr))
            return true;
        const RealVertexStreams realStreams(streams, streamCount);
        device.DrawBuffers(RealBuffer(draw.indexBuffer), draw.indexStride, realStreams.Get(), streamCount, ranges,
                           rangeCount, ResolveThreadedVertexDeclaration(device, draw.vertexDecl), draw.channels);
        return true;
    }
    default:
        // Lets RunCommandWithId pass the id on to RunCommandExt, which reports it.
        return false;
    }
}
