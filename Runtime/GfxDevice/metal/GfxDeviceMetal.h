#pragma once
// The graphics device over Metal: frames paced with at most four command
// buffers in flight, constants and dynamic data from frame-stamped scratch
// memory, draws through cached pipeline and depth-stencil states, render
// passes opened lazily with their load, store and resolve actions, textures,
// read-back, compute and the native plug-in interface.
//
//   GfxDevice* device = CreateMetalGfxDevice();   // null without a Metal device from the shell
//   device->BeginFrame();
//   device->SetRenderTargets(setup);               // opens nothing yet
//   device->Clear(kGfxClearAll, color, 1.0f, 0);   // becomes the pass's load actions
//   device->DrawBuffers(...);                      // opens the pass, draws
//   device->PresentFrame();                        // commits, acquires the next frame
//
// The device is used only by the thread that owns the real device (the main
// thread directly, the render thread behind the client). Command-buffer
// completion handlers run on the queue's thread and only publish
// metal::g_SafeFrame and signal the frame semaphore.
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Threads/Semaphore.h"

#include <map>
#include <memory>
#include <unordered_map>

class GpuProgramMetal;
class GfxDeviceMetal;
class GfxDeviceWorker;
class ThreadedStreamBuffer;

namespace metal
{
// The frame semaphore of the live device (cap 4).
extern CappedSemaphore* g_OrreryFrameSemaphore;
// The Metal device and command queue the back end records on.
extern MTLRef<MTLDevice> g_Device;
extern MTLRef<MTLCommandQueue> g_CommandQueue;
} // namespace metal

// The colour and depth records behind a render surface.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    MTLRef<MTLTexture> texture;
    uint32_t metalFlags = 0; // bit 2: draw single-sampled into the resolved copy
};
struct ColorRenderSurfaceMetal : RenderSurfaceMetal
{
    MTLRef<MTLTexture> resolveTexture;
    void* drawableSource = nullptr; // the shell's display record whose drawable is fetched lazily
    void* drawableOwner = nullptr;  // a display's back buffer: drawableSource is re-armed at every frame start
    MTLRef<MTLTexture> placeholder; // what a display's back buffer holds until the drawable is fetched
};
struct DepthRenderSurfaceMetal : RenderSurfaceMetal
{
    MTLRef<MTLTexture> stencilTexture;
    DepthBufferFormat depthFormat{};
    MTLRef<MTLTexture> resolvedDepthTexture;
    MTLRef<MTLTexture> resolvedStencilTexture;
};

// The command buffer being recorded and the encoder open on it.
class MetalContext
{
public:
    enum CommitType
    {
        kCommitOnly = 0,
        kCommitWaitScheduled = 1,
        kCommitWaitCompleted = 2
    };
    void PrepareCommandBufferIfNeeded();
    void CommitCommandBuffer(CommitType type);
    void CreateNewEncoder(const MTLRenderPassDescriptor& pass);
    void EndEncoding();
    void EndComputeEncoding();
    MTLBlitCommandEncoder* GetBlitCommandEncoder();
    MTLCommandBuffer* CommandBuffer() const { return m_CommandBuffer.get(); }
    MTLRenderCommandEncoder* RenderEncoder() const { return m_RenderEncoder.get(); }
    MTLComputeCommandEncoder* ComputeEncoder() const { return m_ComputeEncoder.get(); }
    void SetComputeEncoder(MTLComputeCommandEncoder* encoder) { m_ComputeEncoder = encoder; }
    const MTLRenderPassDescriptor* PassDescriptor() const { return m_HasPass ? &m_Pass : nullptr; }

private:
    MTLRef<MTLCommandBuffer> m_CommandBuffer;
    MTLRef<MTLRenderCommandEncoder> m_RenderEncoder;
    MTLRef<MTLComputeCommandEncoder> m_ComputeEncoder;
    MTLRenderPassDescriptor m_Pass;
    bool m_HasPass = false;
};

// The Metal form of a device buffer: a range of its own scratch buffer.
class BufferMetal : public GfxBuffer
{
public:
    BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* data);
    // Wraps a range it does not own (a dynamic chunk's): no storage of its own, never written through.
    BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, MetalScratchBufferArea area)
        : GfxBuffer(desc), m_Device(device), m_Area(std::move(area))
    {
    }
    ~BufferMetal() override;
    uint8_t* BeginWrite(size_t offset, size_t size);
    void EndWrite();
    void Update(const void* data, size_t size);
    MTLBuffer* GetBuffer() const { return m_Area.buffer.get(); }
    uint32_t GetBufferOffset() const { return m_Area.offset; }
    uint32_t GetStorageSize() const { return m_Area.size; }
    uint8_t* GetContents() const { return m_Area.contents != nullptr ? m_Area.contents + m_Area.offset : nullptr; }
    uint32_t GetDataOffset() const { return m_DataOffset; }
    void Stamp() { m_Area.frame = metal::FrameCounter(); }
    void SetLabel(const char* name);
    bool HasCounter() const { return m_HasCounter; }

private:
    void EnsureBufferLabel();
    GfxDeviceMetal& m_Device;
    MetalScratchBufferArea m_Area;
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    int64_t m_WriteOffset = -1, m_WriteSize = -1;
    std::string m_Label;
    bool m_Renamable = false;
    bool m_HasCounter = false;
    uint32_t m_DataOffset = 0;
};

// Reads count 32-bit argument words at argsOffset into the buffer's data; false
// (nothing read) when they do not lie wholly inside its storage.
bool ReadMetalIndirectArguments(const BufferMetal& buffer, uint32_t argsOffset, uint32_t* words, uint32_t count);

// Textures by id with their sampling state; samplers cached by key.
class TexturesMetal
{
public:
    struct SamplerKey
    {
        uint32_t unused = 0;
        uint8_t filter = 0, wrapU = 0, wrapV = 0, wrapW = 0;
        uint8_t aniso = 0, flags = 0, pad[2] = {};
        bool operator<(const SamplerKey& o) const;
        bool operator==(const SamplerKey& o) const;
    };
    struct Entry
    {
        MTLRef<MTLTexture> texture;
        MTLRef<MTLTexture> resolved;
        SamplerKey sampler;
    };

    ~TexturesMetal();
    Entry* Find(TextureID id) const;
    void AddCreatedTexture(TextureID id, MTLTexture* texture);
    void AddCreatedTextureResolved(TextureID id, MTLTexture* texture);
    void RemoveCreatedTexture(TextureID id);
    void SetSamplingParams(TextureID id, const GfxTextureSamplingParams& params);
    MTLSamplerState* GetSampler(const SamplerKey& key);
    // False for id 0; an unknown id binds the 4x4 zero texture.
    bool SetTexture(ShaderType stage, int slot, int samplerSlot, TextureID id, MTLRenderCommandEncoder* render,
                    MTLComputeCommandEncoder* compute);
    void ReapplyTextures(MTLRenderCommandEncoder* encoder);
    Entry& DummyEntry();
    void ClearTextureResources();
    // Uploads a texture of any dimension, converting formats the GPU cannot sample.
    // `depth` is the 3D depth, the array's element count or the cube array's cube
    // count. The images (faces, elements) each hold all their levels and start
    // `imageStride` bytes apart, or one after another for 0.
    void Upload(TextureID id, TextureDimension dim, TextureFormat format, const uint8_t* data, size_t dataSize,
                int width, int height, int depth, int mipCount, bool sRGB, size_t imageStride = 0);
    void UploadSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                         int height, TextureFormat format);

private:
    std::map<uint32_t, std::unique_ptr<Entry>> m_Entries;
    std::map<SamplerKey, MTLRef<MTLSamplerState>> m_Samplers;
    uint32_t m_BoundFragment[64] = {}, m_BoundVertex[64] = {};
    SamplerKey m_FragmentSamplerKeys[16], m_VertexSamplerKeys[16];
    bool m_FragmentSamplerSet[16] = {}, m_VertexSamplerSet[16] = {};
    Entry m_Dummy;
};

class GfxDeviceMetal : public NullGfxDevice, public MetalBufferBinder
{
public:
    explicit GfxDeviceMetal(MemLabelId label);
    ~GfxDeviceMetal() override;

    using GfxDevice::CopyTexture;
    using GfxDevice::DispatchComputeProgram;
    using GfxDevice::DrawBuffers;

    // Lifecycle and frames.
    void InvalidateState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;
    GfxPresentMode GetPresentMode() override { return GfxPresentMode(1); }
    void* GetNativeGfxDevice() override { return metal::g_Device.get(); }

    // State.
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetBackfaceMode(bool backface) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int> GetScissorRect() const override { return m_ScissorRect; }

    // Programs.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsData) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroyGpuProgram(const GpuProgram* program) override;
    void UpdateConstantBuffer(CbKey key, const void* data, size_t size) override;
    void SetTextures(ShaderType shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Buffers and draws.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags flags) override;
    DynamicVBO* CreateDynamicVBO() override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int firstIndex) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             VertexDeclaration* vertexDecl, ShaderChannelMask channels, GfxPrimitiveType topology,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argsBuffer,
                                         uint32_t argsOffset) override;
    void BeforeDrawCall() override;

    // Render targets.
    void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    uint32_t GetSubPassInputRemap() const { return m_SubPassInputRemap; }
    uint32_t GetSubPassOutputRemap() const { return m_SubPassOutputRemap; }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_FBO.colorCount; }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructMemorySize(bool color) override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* dst, const RenderSurfaceBase* src) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;

    // Textures and read-back.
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
    void DeleteTexture(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void CopyTexture(TextureID src, TextureID dst) override;
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMipCount, TextureID dst, int dstElement,
                     int dstMip, int dstMipCount) override;
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int srcWidth,
                     int srcHeight, TextureID dst, int dstElement, int dstMip, int dstMipCount, int dstX,
                     int dstY) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Compute and random-write targets.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_MaxRandomWriteIndex != -1; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void SetComputeProgram(ComputeProgramHandle handle) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t offset) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;

    // MetalBufferBinder: every bind is issued (the encoder keeps the last one).
    void BindBuffer(ShaderType stage, int index, MTLBuffer* buffer, uint32_t offset) override;

    // The back end's own entry points.
    void StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void PrepareEndFrame();
    void PrepareRenderTargetIfNeeded();
    void FinishCurrentRenderTarget(bool keepTarget);
    void ResetBuffers();
    void SyncBuffers();
    // Draws `texture` into the current target with the blit quad (keep aspect: centred band, the rest black).
    void BlitFramebuffer(TextureID texture, bool keepAspect);
    // Draws one slice and level of the source into one of the target with the blit quad.
    void BlitFramebufferAtSliceAndLevel(MTLTexture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                        MTLTexture* target, uint32_t targetSlice, uint32_t targetLevel,
                                        bool keepAspect);

    // A display's own textures behind engine surfaces, made or updated in place (the surface
    // pointer stays valid across rebuilds). A colour surface may carry a resolve texture and a
    // link to the display record whose drawable replaces the placeholder at the first draw.
    RenderSurfaceBase* CreateExternalColorSurface(RenderSurfaceBase* existing, MTLTexture* texture, MTLTexture* resolve,
                                                  int width, int height, void* link);
    RenderSurfaceBase* CreateExternalDepthSurface(RenderSurfaceBase* existing, MTLTexture* depth, MTLTexture* stencil,
                                                  int width, int height);
    void DestroyExternalSurface(RenderSurfaceBase* surface);
    // Draws a finished off-screen frame (its resolved copy when it has one) over the display's
    // back buffer, acquiring the drawable through the back buffer's link; without a drawable
    // nothing is drawn. False when nothing was drawn.
    bool BlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);

    MetalContext& GetContext() { return m_Context; }
    ConstantBuffersMetal& GetConstantBuffers() { return m_ConstantBuffers; }
    MetalScratchBuffer& GetScratchBuffer() { return *m_ScratchBuffer; }
    MetalScratchBufferManager& GetScratchBufferManager() { return m_ScratchBufferManager; }
    TexturesMetal& GetTextures() { return m_Textures; }
    size_t GetPipelineCount() const { return m_PipelineCache.size(); }
    size_t GetDepthStencilCount() const { return m_DepthStencilCache.size(); }
    bool IsPassOpen() const { return m_FBOActivated; }
    void RegisterComputeBuffer(ComputeBufferID id, BufferMetal* buffer);
    void UnregisterComputeBuffer(ComputeBufferID id);
    BufferMetal* FindComputeBuffer(ComputeBufferID id) const;

    struct PipeKey
    {
        const void* vertexProgram;
        const void* fragmentProgram;
        const void* vertexDecl;
        const void* blendState;
        uint8_t strides[4];
        uint32_t packed; // bit 0 default stream, 6-13 channel mask, 14-21 format index
        uint32_t inputRemap, outputRemap;
        uint32_t pad;
        bool operator==(const PipeKey& o) const;
    };
    struct PipeKeyHash
    {
        size_t operator()(const PipeKey& key) const;
    };
    struct RTFormatDesc
    {
        uint16_t colorFormats[8];
        uint16_t depthFormat, stencilFormat, sampleCount;
        bool operator<(const RTFormatDesc& o) const;
    };

private:
    struct DrawSetup
    {
        bool ok = false;
        bool defaultStream = false;
        uint32_t firstBufferIndex = 0;
    };
    DrawSetup CommonDrawSetup(VertexDeclaration* decl, const VertexStreamSource* streams, int streamCount,
                              ShaderChannelMask channels);
    MTLRenderPipelineState* GetPipeline(const PipeKey& key);
    MTLDepthStencilState* GetDepthStencil(bool hasDepth, bool hasStencil);
    void SetupMetalFBO(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void SetRenderTarget(const GfxRenderTargetSetup& setup);
    void UpdateViewportAndScissor();
    void ApplyViewport(const RectT<int>& rect);
    void ReadPixelsToImage(RenderSurfaceBase* surface, int x, int y, int width, int height, uint8_t* out,
                           uint32_t outRowBytes, TextureFormat outFormat, bool flip = true);
    void ResetLoadActions();
    void CountDraw(GfxPrimitiveType topology, uint32_t count, uint32_t vertices, uint32_t instances);
    void BindDefaultStream(uint32_t firstBufferIndex);
    // The indirect primitive: arguments read by the GPU, or on the CPU without indirect support.
    void DrawIndirect(MTLRenderCommandEncoder* encoder, GfxPrimitiveType topology, BufferMetal* indices,
                      BufferMetal& arguments, uint32_t argsOffset, bool cpuArgumentsAllowed);
    // What a copy reads and writes: the textures (the destination seen through a
    // view in the source's format where the formats differ and the copy is not
    // drawn), how many elements and levels both have, the smallest block a copy
    // moves, and whether it goes through the blit encoder.
    struct CopyTextureDescriptor
    {
        MTLTexture* source = nullptr;
        MTLTexture* destination = nullptr;
        MTLRef<MTLTexture> destinationView;
        uint32_t elementCount = 0, mipCount = 0, blockSize = 1;
        bool useBlit = true, valid = false;
    };
    void DescribeCopy(MTLTexture* source, MTLTexture* destination, bool region, CopyTextureDescriptor& out);
    void DescribeCopy(TextureID src, TextureID dst, bool region, CopyTextureDescriptor& out);
    void CopyTextureImpl(const CopyTextureDescriptor& copy, uint32_t srcElement, uint32_t srcMip, uint32_t srcX,
                         uint32_t srcY, uint32_t srcZ, uint32_t dstElement, uint32_t dstMip, uint32_t dstX,
                         uint32_t dstY, uint32_t dstZ, uint32_t elementCount, uint32_t mipCount, uint32_t width,
                         uint32_t height, uint32_t depth);
    // The whole of both: every common element and level, clipped to the smaller.
    void CopyTextureImpl(MTLTexture* source, MTLTexture* destination);

    MetalContext m_Context;
    ConstantBuffersMetal m_ConstantBuffers;
    GpuProgram* m_ActivePrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ActiveParams[kShaderTypeCount] = {};
    struct ComputeProgramMetal* m_ActiveComputeProgram = nullptr;
    std::map<RTFormatDesc, uint16_t> m_RTFormatIndices;
    std::vector<const RTFormatDesc*> m_RTFormats;
    int32_t m_CurrentRTFormat = -1;
    std::unordered_map<PipeKey, MTLRef<MTLRenderPipelineState>, PipeKeyHash> m_PipelineCache;
    std::map<std::vector<uint8_t>, MTLRef<MTLDepthStencilState>> m_DepthStencilCache;
    const DeviceBlendState* m_CurrentBlendState = nullptr;
    const DeviceRasterState* m_CurrentRasterState = nullptr;
    const DeviceDepthState* m_CurrentDepthState = nullptr;
    const DeviceStencilState* m_CurrentStencilState = nullptr;
    bool m_RasterStateDirty = true, m_DepthStencilDirty = true;
    int32_t m_StencilRef = 0;
    uint32_t m_SubPassInputRemap = 0x01234567u, m_SubPassOutputRemap = 0x01234567u;
    int m_RenderPassDepthIndex = -1;
    MTLRef<MTLRenderPipelineState> m_LastRenderPipeline;
    struct VertexDeclarationCacheMetal : VertexDeclarationCache
    {
        ~VertexDeclarationCacheMetal() override { Clear(); }
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
        void DestroyVertexDeclaration(VertexDeclaration* decl) override;
    } m_VertexDeclCache;
    RectT<int> m_Viewport, m_ScissorRect;
    TexturesMetal m_Textures;
    MTLRef<MTLBuffer> m_DefaultVertexBuffer;
    bool m_BackfaceMode = false, m_Wireframe = false, m_ScissorEnabled = false, m_SRGBWrite = false;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    std::unique_ptr<MetalScratchBuffer> m_ScratchBuffer;
    MetalScratchBufferManager m_ScratchBufferManager;
    TextureID m_RandomWriteTextures[8];
    ComputeBufferID m_RandomWriteBuffers[8];
    int32_t m_MaxRandomWriteIndex = -1;
    // Shared with the completion handlers of frames still in flight, which may outlive the device.
    std::shared_ptr<CappedSemaphore> m_FrameSemaphore;

    // The current framebuffer and its pass.
    GfxRenderTargetSetup m_FBO;
    ColorRGBAf* m_FBOColorClear;
    float m_FBODepthClear = 1.0f;
    uint32_t m_FBOStencilClear = 0;
    RectT<int> m_FBOViewport, m_FBOScissor;
    bool m_FBOActivated = false;
    ColorRenderSurfaceMetal m_BackBufferColorSurface;
    DepthRenderSurfaceMetal m_BackBufferDepthSurface;
    // The blit quad's shaders and the pipeline for the last target format.
    MTLRef<MTLFunction> m_BlitVertex, m_BlitFragment;
    MTLRef<MTLBuffer> m_BlitVertices, m_BlitIndices;
    MTLRef<MTLRenderPipelineState> m_BlitPipeline;
    MTLPixelFormat m_BlitTargetFormat = 0;
};

// Null when the shell has no Metal device.
GfxDevice* CreateMetalGfxDevice();
// Registers the device factory and the program factory with device creation.
void RegisterMetalGfxDevice();
// The same through the device when there is one; before the device exists (the shell builds
// its surfaces first) the records only hold the textures, none registered for sampling.
RenderSurfaceBase* CreateMetalExternalColorSurface(GfxDeviceMetal* device, RenderSurfaceBase* existing,
                                                   MTLTexture* texture, MTLTexture* resolve, int width, int height,
                                                   void* link);
RenderSurfaceBase* CreateMetalExternalDepthSurface(GfxDeviceMetal* device, RenderSurfaceBase* existing,
                                                   MTLTexture* depth, MTLTexture* stencil, int width, int height);
// A surface standing for an attachment the display has none of (its back buffer's depth).
RenderSurfaceBase* CreateMetalDummySurface(GfxDeviceMetal* device, RenderSurfaceBase* existing, bool color, int width,
                                           int height);
void DestroyMetalExternalSurface(GfxDeviceMetal* device, RenderSurfaceBase* surface);
// The render thread's command wrapper on Metal: each command in its own autorelease pool.
bool GfxDeviceWorkerAutoreleasePoolProxy(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
// The command buffer being recorded by the real device, for native plug-ins; null between frames.
extern "C" void* OrreryCurrentMTLCommandBuffer(void); // an MTLCommandBuffer, autoreleased
