#pragma once
// The graphics device engine code talks to when the threading mode is 1, 2, 3
// or 5: it stands in front of the real device and either forwards each call to
// it on the calling thread (mode 1, or while the calling thread owns the
// device) or records the call as a command that the render thread runs
// (GfxDeviceWorker).
//
//   GfxDevice* device = CreateGfxDeviceClient(kGfxThreadingModeThreaded, flags, &MakeRealDevice, nullptr,
//                                             &DestroyReal);
//   device->BeginFrame();           // waits for the previous frame's present
//   device->Clear(...);             // recorded; the render thread clears
//   device->PresentFrame();
//   uint32_t fence = device->InsertCPUFence();
//   device->WaitOnCPUFence(fence);  // the render thread got there
//
// Which commands a call records, and how, is GfxCommands.def. Commands of kind
// Owned have no recorder yet: the client takes the real device's ownership
// from the render thread, calls it on the calling thread and hands it back, so
// every operation works in every mode. State objects are the client's own
// records, resolved to the real states on the way to the real device; buffers
// and render surfaces (the two back-buffer records included) are the client's
// ThreadedBuffers and ClientRenderSurface records, resolved the same way.
//
// Threading: one thread at a time uses the client (the thread that owns the
// main device). The render thread touches only the memory a waiting command
// names in its payload.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"

#include <atomic>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

class GfxDeviceWorker;
struct GfxClientConstantBuffer;
class GfxDisplayList;
class ThreadedDisplayList;
class ThreadedStreamBuffer;
class ThreadedVertexDeclarationCache;

// The recorder half of the client, expanded from GfxDevice.def: every
// operation forwards, records or takes the ownership as its command's row says.
class GfxDeviceClientBase : public GfxDevice
{
public:
    explicit GfxDeviceClientBase(MemLabelId label) : GfxDevice(label) {}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv) ret name params cv override;
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
#pragma GCC diagnostic pop
    using GfxDevice::DrawBuffers;

    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    ThreadedStreamBuffer* GetCommandQueue() const { return m_CommandQueue; }

    // Publishes everything written so far to the render thread.
    void SubmitCommands();
    // Bulk data: by pointer, in 4096-byte chunks (larger than the queue's
    // largest block) or copied in place; always published.
    void WriteBufferData(const void* data, size_t size, bool byPointer);

protected:
    template <class... T> void WriteArgs(const T&... values)
    {
        if constexpr ((GfxStreamItem<T>::kSerializable && ...))
            GfxStreamWriteAll(*m_CommandQueue, values...);
    }
    bool ShouldRecord(GfxCommandRule rule) const
    {
        // A recording takes every command, in every mode.
        if (m_DisplayListDepth > 0)
            return true;
        switch (rule)
        {
        case kGfxCommandRuleS:
            return m_Serialize;
        case kGfxCommandRuleT:
            return m_Threaded;
        case kGfxCommandRuleE:
            return m_Serialize || m_Threaded;
        default:
            return m_CommandQueue != nullptr;
        }
    }
    void BeginCommand(int id) { GfxStreamWrite(*m_CommandQueue, static_cast<uint32_t>(id)); }
    // Publishes as the row says; Wait also waits for the render thread's reply.
    void EndCommand(GfxCommandSubmit submit);
    void WaitForReply();
    GfxDevice& RealDevice() const;

    // While a display list is recorded: marks it failed and sends what follows to
    // the main queue (or the real device) until it goes out of scope.
    class RecordingPause
    {
    public:
        explicit RecordingPause(GfxDeviceClientBase& client) : m_Client(client), m_Active(client.m_DisplayListDepth > 0)
        {
            if (!m_Active)
                return;
            client.m_RecordFailed = true;
            m_Queue = client.m_CommandQueue;
            client.m_CommandQueue = client.m_MainQueue;
            client.m_Serialize = client.m_MainSerialize;
            client.m_DisplayListDepth = 0;
        }
        ~RecordingPause()
        {
            if (!m_Active)
                return;
            m_Client.m_DisplayListDepth = 1;
            m_Client.m_CommandQueue = m_Queue;
            m_Client.m_Serialize = true;
        }
        RecordingPause(const RecordingPause&) = delete;
        RecordingPause& operator=(const RecordingPause&) = delete;

    private:
        GfxDeviceClientBase& m_Client;
        bool m_Active;
        ThreadedStreamBuffer* m_Queue = nullptr;
    };

    // The call on the real device from the calling thread, holding its ownership
    // for the call when the render thread has it. A recording cannot keep it.
    template <class Ret, class Call> Ret ForwardOwned(Call&& call)
    {
        RecordingPause pause(*this);
        if (!m_Serialize || !m_Threaded || m_RealDevice == nullptr)
            return call(RealDevice());
        struct Hold
        {
            GfxDeviceClientBase* client;
            explicit Hold(GfxDeviceClientBase* owner) : client(owner) { client->AcquireThreadOwnership(); }
            ~Hold() { client->ReleaseThreadOwnership(); }
        } hold(this);
        return call(RealDevice());
    }

    template <int Id, class Signature, bool HasBase, class Forward, class Local, class Record>
    typename GfxStreamSignature<Signature>::Result Dispatch(Forward&& forward, Local&& local, Record&& record)
    {
        using Traits = GfxCommandTraits<Id>;
        using Result = typename GfxStreamSignature<Signature>::Result;
        if (m_MirrorDepth > 0)
        {
            // Inside a base body the client runs for its own state: the render
            // thread's device makes the nested call itself.
            if constexpr (Id == 0 || Traits::kMirror || std::is_reference_v<Result>)
                return local();
            else if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        if constexpr (Id == 0)
            return local();
        else if constexpr (Traits::kKind == kGfxCommandKindArgs)
        {
            static_assert(std::is_void_v<Result>, "a recorded operation returns nothing");
            static_assert(GfxStreamSignature<Signature>::kSerializable, "its arguments travel as stream items");
            static_assert(!Traits::kMirror || HasBase, "only a base body can be mirrored");
            if constexpr (Traits::kMirror)
            {
                ++m_MirrorDepth;
                local();
                --m_MirrorDepth;
            }
            if (ShouldRecord(Traits::kRule))
            {
                BeginCommand(Id);
                record();
                EndCommand(Traits::kSubmit);
                return;
            }
            forward(RealDevice());
        }
        else
            return ForwardOwned<Result>(forward);
    }

    GfxDeviceWorker* m_Worker = nullptr;
    GfxThreadableDevice* m_RealDevice = nullptr;
    bool m_Threaded = false;
    bool m_Serialize = false;
    // The main context's m_Serialize, which a recording overrides.
    bool m_MainSerialize = false;
    bool m_NoWorker = false;
    int m_DisplayListDepth = 0;
    bool m_RecordFailed = false;
    ThreadedStreamBuffer* m_RecordingQueue = nullptr;
    ThreadedStreamBuffer* m_CommandQueue = nullptr;
    ThreadedStreamBuffer* m_MainQueue = nullptr;
    int m_ThreadOwnershipCount = 0;
    int m_MirrorDepth = 0;
    int m_CommandsSinceSubmit = 0;
};

class GfxDeviceClient : public GfxDeviceClientBase
{
public:
    // Called with the real device when the client goes: destroys it.
    typedef void (*RealDeviceDestroyer)(GfxDevice* device);

    GfxDeviceClient(MemLabelId label, GfxCreateDeviceFlags flags, size_t ringSize, GfxThreadingMode mode);
    ~GfxDeviceClient() override;

    void SetRealDevice(GfxThreadableDevice* device);
    void SetRealDeviceDestroyer(RealDeviceDestroyer destroyer) { m_DestroyRealDevice = destroyer; }

    // Frame, synchronisation and ownership.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrame(ShaderChannelMask argument) override;
    GfxPresentMode GetPresentMode() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void InvalidateState() override;
    void SynchronizeStats() override;
    void ResetFrameStats() override;
    // Time the main thread spent blocked on a full ring is left out of the client frame time.
    void BeginFrameStats() override;
    void EndFrameStats() override;
    // Closes the frame around the real device's recovery and opens it again.
    bool HandleInvalidState() override;
    // The render thread switches the context and relinks the back-buffer records.
    void SetActiveContext(void* context) override;
    void CopyContextDataFrom(const GfxDevice* other) override;
    // Always true; the render thread switches and relinks the back-buffer records.
    bool SetDisplayTarget(uint32_t display) override;
    int GetCurrentGPU() override { return m_CurrentGPU; }
    bool ShouldJobsSyncAtEndOfFrame() const override { return true; }
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}

    // Answered by the real device from the calling thread.
    int GetNumGraphicsJobs(size_t nodeCount) override;
    int GetMinimumNodesPerGraphicsJob() override;
    bool IsRenderTargetConfigValid(uint32_t width, uint32_t height, RenderTextureFormat colorFormat,
                                   DepthBufferFormat depthFormat) override;
    int GetDeviceLevel() const override;
    bool IsValidState() override;
    int GetMultiGPUCount() override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    // The client's two back-buffer records, linked to the real device's.
    RenderSurfaceBase* GetBackBufferColorSurface() override;
    RenderSurfaceBase* GetBackBufferDepthSurface() override;
    // Forwards (or records) with the real records, then takes the given records'
    // descriptions into the client's two back-buffer records.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;

    // Render-surface records are the client's (ClientRenderSurface); the real
    // records are allocated and created behind them (on the render thread when
    // recording, which reports a failed creation later as flag 0x40). A recording
    // cannot keep an allocation, creation, alias, destruction or deallocation.
    size_t RenderSurfaceStructMemorySize(bool color) override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* dst, const RenderSurfaceBase* src) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID originalTextureID) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void* GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) override;
    // A record without a size of its own (a back buffer) answers with its real record's.
    int GetActiveRenderSurfaceWidth() const override;
    int GetActiveRenderSurfaceHeight() const override;
    // With native render passes the pass runs on the real device (its own
    // sub-pass state included); otherwise the client emulates it.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // Native objects: asked of the real device while the calling thread owns it.
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    // State the client keeps and answers itself.
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectT<int> GetScissorRect() const override { return m_ScissorRect; }
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    // Inside a render pass: the current sub-pass's attachments.
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    // Declarations of the shared threaded cache; the real ones are fetched where they are first used.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void CommitVertexDecls() override;
    // Chunks in client memory, replayed on the real device's dynamic VBO (ThreadedDynamicVBO).
    DynamicVBO* CreateDynamicVBO() override;
    // More than 16 constant buffers in one call are refused with an error.
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    // Copied whole: the ids travel as they are.
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;

    // State objects: one client record per description, kept until the client goes;
    // the render thread creates the real state behind a new one.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The binding records and key lists are copied into the stream.
    void SetTextures(ShaderType shaderType, int count, const GfxTextureParam* textures) override;
    void SetSamplers(ShaderType shaderType, int count, const GfxSamplerParam* samplers) override;
    void AdjustInstancingConstantBufferBindings(const CbKey* from, const CbKey* to, size_t count,
                                                uint32_t instanceCount) override;
    // A sheet without properties sends nothing. A copied sheet travels in its flat
    // form; a shared one by address, the render thread holding one reference (a
    // recording cannot keep it).
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    // The bytes are copied (a recording cannot keep them).
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t destOffset) override;
    // Prepares each stage's values into the stream (noting, while recording, the
    // ones a replay takes afresh); the render thread binds them. A value set
    // that met a missing texture cannot be kept by a recording.
    void SetShadersMainThread(const Tintwork::SubPrograms& programs, const ShaderPropertySheet* localProps,
                              const ShaderPropertySheet* globalProps) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    // Geometry jobs take their fence ids from the client; the render thread's
    // device schedules and finishes them by the ids' index.
    void ScheduleGeometryJobsInternal(GeometryJobFunc* jobFunc, const GeometryJobInstruction* instructions,
                                      uint32_t count) override;
    void PutGeometryJobFence(UniqueSmallID id) override;
    void EndGeometryJobFrame() override;
    // The chunk handle is the client's at once; the render thread's jobs fill the
    // real chunk behind it, which the client's chunk draws then reach.
    void ScheduleDynamicVBOGeometryJobsInternal(JobForEachFunc* renderJob, JobFunc* releaseJob,
                                                DynamicVBOScheduledFunc* onScheduled,
                                                DynamicVBOGeometryJobData* jobData, uint32_t count,
                                                GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle) override;
    // Compute programs are handle objects of the client's that receive the real
    // handles; creating and destroying one cannot be kept by a recording.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // Waits for the render thread to fill the kernel and lists (a recording cannot keep it).
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        void* constantBuffers, void* params, bool preResolved) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID argsBuffer,
                                uint32_t argsOffset) override;
    // Waits for the render thread's copy (a recording cannot keep it).
    void GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t srcOffset) override;
    // Waits for the render thread's tile size (a recording cannot keep it).
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                          int mipCount) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             VertexDeclaration* vertexDecl, ShaderChannelMask channels, GfxPrimitiveType topology,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    // While recording: blocks of client memory, which the render thread uploads
    // once the caller's fence has completed, and frees.
    void MapConstantBuffers(void** outData, const CbKey* keys, const size_t* sizes, size_t count) override;
    void UnmapConstantBuffers(JobFence& fence, void** data, const CbKey* keys, const size_t* sizes,
                              size_t count) override;
    // Off the device's thread the render thread deletes it, after what was recorded
    // before (a recording cannot keep it).
    void DestroyGpuProgram(const GpuProgram* program) override;

    // Releases a sub-program's device data, then frees it with `free`: with a render
    // thread both run there, after what was recorded before (a recording cannot keep
    // it). GfxReleaseSubProgram reaches this when the client is the main device.
    void ReleaseSubProgram(Tintwork::SubProgram* sub, GfxSubProgramFree free);

    // GPU skinning: pose buffers are handle objects of the client's that receive
    // the real ones (with a render thread, one is given whenever the capabilities
    // allow GPU skinning). The device takes each skin record it is given, so only
    // SkinOnGPU can be kept by a recording.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, SkinMeshInfo* skin) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels,
                   bool lastThisFrame) override;
    void UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SkinMeshInfo* skin) override;

    // Commands with payloads of their own.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels) override;
    using GfxDevice::DrawBuffers;
    // The client's own ThreadedBuffer at once; the real buffer is made behind it
    // (by the render thread when recording). A recording cannot keep either.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Default vertex buffers: wrappers of the real device's own, which only it
    // deletes. Made only where the real device keeps its buffers for good (it
    // takes zero-stride streams); otherwise the base makes the client's own on
    // first use, as any device's.
    void CreateDefaultVertexBuffersThreaded();
    void DestroyDefaultVertexBuffersThreaded();
    void UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags) override;
    // While recording: client memory, sent with EndBufferWrite (nothing for 0 bytes).
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void UpdateConstantBuffer(CbKey key, const void* data, size_t size) override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags,
                         int usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, GraphicsFormat format, int mipCount,
                              TextureUploadFlags uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubeCount,
                                GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int dataStride) override;
    // Both eyes' rectangles travel by value.
    void SetStereoScissorRects(const RectT<int>* rects) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                 CreateGpuProgramOutput& output) override;

    // Names travel with their terminating zero; a recording cannot keep them.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    // The data is copied into the stream; without data its pointer travels instead.
    void InsertCustomMarkerCallbackAndData(OrreryRenderingEventAndData callback, int eventId, void* data,
                                           int dataSize) override;

    // The parameters travel as a copy: the render thread's device fills its own.
    void InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                           OrreryRenderingExtTextureUpdateParams& params) override;
    void InsertCustomBlitCallbackAndData(OrreryRenderingEventAndData callback,
                                         OrreryRenderingExtCustomBlitParams& params) override;
    // With the fence pool's reference functions the render thread holds the fence
    // for the command; without them the device is borrowed as before.
    void CreateGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override;
    void WaitOnGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override;

    int GetPresentFrameCount() const { return m_PresentFrameCount; }

    // Display lists: calls between the two are recorded into a list instead of
    // running; one recording at a time (a nested BeginRecording is refused).
    // EndRecording runs the list once; a recording that met an operation it
    // cannot keep gives null and false.
    virtual bool BeginRecording();
    virtual bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet& properties);
    // Replays a list: on the render thread when the client records, else now.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet& properties);

private:
    // A record that a command written now hands to the render thread to free (or
    // a reference it drops there). Without a render thread (creation flag bit
    // 0) no command is ever run: the client keeps them and frees them when it goes.
    typedef void (*HandOverFree)(void* record);
    void HandOverToRenderThread(void* record, HandOverFree free)
    {
        if (m_NoWorker && record != nullptr)
            m_UnrunHandOvers.push_back({record, free});
    }
    // 10167 and 10168: a count and the handle objects; a recording cannot keep them.
    void WriteConstantBufferCommand(int id, unsigned count, GfxClientConstantBuffer* const* objects);
    void AllocCommandQueue(size_t ringSize);
    bool WriteFenceCommand(int id, GPUFenceInternals* fence, SynchronisationStage stage);
    // A plug-in callback and a copy of its 32-byte parameter record, published at once.
    void WritePluginRecordCommand(int id, OrreryRenderingEventAndData callback, const void* params);
    template <class Target> void WriteNamedCommand(int id, const Target& target, const char* name);
    // An upload's fixed fields in argument order, then its pixels.
    template <class... Header>
    void WriteUploadCommand(int id, const uint8_t* data, uint64_t size, bool byPointer, const Header&... header);
    template <class Record, class Map, class Desc> const Record* CreateClientState(Map& states, const Desc& desc, int id);
    template <class T> void WriteBindings(int id, ShaderType shaderType, int count, const T* records);

    RealDeviceDestroyer m_DestroyRealDevice = nullptr;
    std::vector<std::pair<void*, HandOverFree>> m_UnrunHandOvers;
    // The real device's back-buffer surfaces of the current context.
    ClientRenderSurface m_BackBufferColor;
    ClientRenderSurface m_BackBufferDepth;
    // Records handed out and not yet deallocated (ClientRenderSurface links).
    ClientRenderSurface* m_LiveSurfaces = nullptr;
    void LinkLiveSurface(ClientRenderSurface* surface);
    void UnlinkLiveSurface(ClientRenderSurface* surface);
    RectT<int> m_Viewport{};
    RectT<int> m_ScissorRect{};
    int m_ScissorEnabled = -1;
    RenderSurfaceHandle m_ActiveColorSurfaces[8];
    RenderSurfaceHandle m_ActiveDepthSurface;
    int m_ActiveRenderTargetCount = 1;
    uint32_t m_LastCPUFence = 0;
    int m_CurrentGPU = 0;
    int m_PresentFrameCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // Shared by every client; one reference is this client's.
    ThreadedVertexDeclarationCache* m_VertDeclCache = nullptr;
    // The values the open recording took from global sheets, built-ins or missing properties.
    GfxPatchInfo m_RecordingPatchInfo;
    // Which stages have a program since the last shader change.
    bool m_ShadersActive[kShaderTypeCount] = {};
    // Descriptions ordered word by word, the last word first (equal descriptions agree in every byte).
    template <class Desc, class Word> struct StateOrder
    {
        static_assert(sizeof(Desc) % sizeof(Word) == 0, "a description is whole words");
        bool operator()(const Desc& a, const Desc& b) const
        {
            for (size_t i = sizeof(Desc) / sizeof(Word); i-- > 0;)
            {
                Word x, y;
                std::memcpy(&x, reinterpret_cast<const unsigned char*>(&a) + i * sizeof(Word), sizeof(Word));
                std::memcpy(&y, reinterpret_cast<const unsigned char*>(&b) + i * sizeof(Word), sizeof(Word));
                if (x != y)
                    return x < y;
            }
            return false;
        }
    };
    // The records live in the map nodes, which never move.
    std::map<GfxBlendState, ClientDeviceBlendState, StateOrder<GfxBlendState, uint32_t>> m_BlendStates;
    std::map<GfxDepthState, ClientDeviceDepthState, StateOrder<GfxDepthState, uint16_t>> m_DepthStates;
    std::map<GfxStencilState, ClientDeviceStencilState, StateOrder<GfxStencilState, uint32_t>> m_StencilStates;
    std::map<GfxRasterState, ClientDeviceRasterState, StateOrder<GfxRasterState, uint64_t>> m_RasterStates;
};

// The GPU program and parameters that the sub-program of a set's stage (1 to 5)
// binds (false when there is none). Sub-programs belong to a module above the
// device: it hands the client this reader (GfxDeviceSetup does). Without one the
// client sets shaders on the real device from the calling thread.
typedef bool (*GfxSubProgramAccess)(const Tintwork::SubPrograms& programs, int stage, GpuProgram*& program,
                                    const GpuProgramParameters*& params);
void SetGfxSubProgramAccess(GfxSubProgramAccess access);

// Builds the client of the threading mode (1, 2, 3 or 5) over the real device
// createReal makes on the calling thread, and starts the render thread in modes
// 2 and 3; null (nothing left behind) when createReal gives null. destroyReal
// destroys the real device when the client goes.
GfxDeviceClient* CreateGfxDeviceClient(GfxThreadingMode mode, GfxCreateDeviceFlags flags, GfxDevice* (*createReal)(void* userData),
                                       void* userData, GfxDeviceClient::RealDeviceDestroyer destroyReal);
// Destroys a client made by CreateGfxDeviceClient (and with it the real device).
void DestroyGfxDeviceClient(GfxDeviceClient* client);
