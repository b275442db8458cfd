#pragma once
// The OpenGL ES device. It runs on the context of ContextGLES and draws into
// that context's default surface unless render targets say otherwise.
//
//   GfxDevice* device = CreateGLESGfxDevice(kGfxRendererOpenGLES3x, &presenter);  // null when no context
//   device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
//   device->CaptureScreenshot(0, 0, w, h, rgba);   // clipped to the surface
//   device->PresentFrame();
//
// State objects are interned (equal descriptions give one object, so a pointer
// comparison tells a change) and live as long as the device.
// Used by the thread that owns the GL context (AcquireThreadOwnership moves it).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SamplerObjectsGLES.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class GlslGpuProgramGLES;
class PresenterGLES;
struct FormatDescGLES;
struct ImageReference;

// A sparse texture's tiles: sizes, tile size and the levels whose pages are committed per tile.
struct SparseTextureInfoGLES
{
    int32_t width, height, tileWidth, tileHeight, sparseLevels;
    GraphicsFormat format;
};

namespace gl
{
// The kinds of GL memory barrier, in the order of their bits (see MemoryBarrierBit).
enum MemoryBarrierType
{
    kBarrierVertexAttribArray,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kMemoryBarrierTypeCount
};
// The glMemoryBarrier bit of a kind (GL skips 16 between texture fetch and image access).
constexpr uint32_t MemoryBarrierBit(MemoryBarrierType type)
{
    return type < kBarrierShaderImageAccess ? 1u << type : 1u << (type + 1);
}
// What each operation may issue: draws, indirect draws (their arguments too), dispatches.
constexpr uint32_t kDrawBarrierMask = 0x3C2F;
constexpr uint32_t kIndirectDrawBarrierMask = 0x3C6F;
constexpr uint32_t kDispatchBarrierMask = 0x382C;
} // namespace gl

// A device buffer. Its storage is a pooled GL buffer (DataBufferGLES) that a write
// trades for another one when the GPU may still read it, so the CPU never waits;
// the GL name therefore changes over the buffer's life. Compute buffers with a
// hidden counter keep it in a 4-byte buffer of their own.
class BufferGLES : public GfxBuffer
{
public:
    using GfxBuffer::GfxBuffer;
    uint32_t GetName() const { return m_DataBuffer != nullptr ? m_DataBuffer->GetName() : 0; }
    // A draw or dispatch of this frame reads the storage.
    void RecordRender(const BufferPoolGLES& pool) const
    {
        if (m_DataBuffer != nullptr)
            m_DataBuffer->RecordRender(pool);
    }

    DataBufferGLES* m_DataBuffer = nullptr;
    DataBufferGLES* m_CounterBuffer = nullptr;
    DataBufferGLES::Usage m_Usage = DataBufferGLES::kStaticVertex;
    bool m_IsCompute = false;
    // The staging copy a write goes through when buffers cannot be mapped.
    std::vector<uint8_t> m_ShadowData;
    // The staging copy holds the whole contents: set where storage cannot be copied, for
    // buffers written again (a write into storage in flight moves, and the bytes it does
    // not replace come from here).
    bool m_ShadowHoldsContents = false;
    size_t m_WriteOffset = 0;
    bool m_Writing = false;
    bool m_Mapped = false;
    // The counter's binding and offset as last bound, and its slot in the shared counter buffer.
    int m_CounterBinding = -1;
    int m_CounterOffset = -1;
    int m_CounterSlot = -1;
    // The texture (under a texture id of its own) that reads the storage as texels, made
    // on first use and deleted with the buffer, and the storage it was attached to.
    TextureID m_BufferTexture;
    uint32_t m_BufferTextureSource = 0;
    // Barrier counter values of the last shader writes of the data and of the counter (0: never).
    uint64_t m_WriteStamp = 0;
    uint64_t m_CounterWriteStamp = 0;
};

// The channel layout of a draw; the device's declarations are these records.
struct VertexDeclarationGLES
{
    VertexChannelsInfo info;
};

// Non-power-of-two texture support: 2 full, 1 restricted (clamp, no mipmaps).
// OpenGL ES 2.0 needs "GL_OES_texture_npot" (which VideoCore offers only restricted).
int DetectNPOTSupportGLES(GfxDeviceLevelGL level, bool isVideoCore, bool hasNPOTExtension);

// Advanced blend equations from the KHR or NV extension (a clamped context keeps them only at
// the 3.1 AEP level); coherent ones, ordered without blend barriers, from their _coherent forms.
struct AdvancedBlendSupportGLES
{
    bool advanced = false;
    bool coherent = false;
};
AdvancedBlendSupportGLES DetectAdvancedBlendGLES(GfxDeviceLevelGL level, bool clamped, bool hasKHR, bool hasNV,
                                                 bool hasKHRCoherent, bool hasNVCoherent);

class GfxDeviceGLES : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    // The presenter (PresenterGLES.h) gets every finished frame; null: none.
    explicit GfxDeviceGLES(PresenterGLES* presenter = nullptr);
    ~GfxDeviceGLES() override;
    // For a device made before its presenter; before the first frame.
    void SetPresenter(PresenterGLES* presenter) { m_Presenter = presenter; }

    using GfxDevice::CopyTexture;
    using GfxDevice::DispatchComputeProgram;
    using GfxDevice::DrawBuffers;
    using GfxDevice::PresentFrame;

    // Creates the context, loads GL for `level` and detects the capabilities;
    // false (logged) when the context cannot be made current or GL cannot be read.
    bool Init(GfxDeviceLevelGL level);

    ApiGLES& GetApi() { return m_Api; }
    GfxDeviceLevelGL GetLevel() const { return m_Api.GetLevel(); }

    int GetDeviceLevel() const override { return m_Api.GetLevel(); }
    void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetViewport(const RectT<int>& rect) override;
    // Each stores through the base, then keeps the stereo globals in step.
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    RectT<int> GetViewport() const override { return m_Viewport; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int> GetScissorRect() const override { return m_ScissorRect; }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // The frame draws into the back buffer, whose previous contents are not needed.
    void BeginFrame() override;
    void PresentFrame() override;
    GfxPresentMode GetPresentMode() override { return kPresentAfterDraw; }
    void Flush() override;
    void FinishRendering() override;
    // The context moves between threads with the device.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool IsValidState() override;
    // Native plug-ins render between these: GL errors around them are reported, and
    // whatever they changed is forgotten afterwards.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    bool ActivateDisplay(uint32_t) override { return true; }
    bool SetDisplayTarget(uint32_t) override { return true; }
    DynamicVBO* CreateDynamicVBO() override;
    bool IsShaderActive(ShaderType shaderType) const override;
    // Overrides of the bound program's values (a draw's own properties), applied over
    // what its shaders set; nothing without a bound program.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // Its GPU program is destroyed now, bound state let go; the caller frees the record.
    void DestroySubProgram(Tintwork::SubProgram* subProgram) override;
    // Contents not needed any more: invalidated when the surface is bound.
    void DiscardContents(RenderSurfaceHandle& handle) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveTargets.depth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveTargets.colorCount; }

    size_t RenderSurfaceStructMemorySize(bool color) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void ResolveColorSurface(RenderSurfaceHandle src, RenderSurfaceHandle dst) override;
    // Depth of `src` (null: of the bound target) into the depth surface `dst`, resolving samples.
    void ResolveDepthIntoTexture(RenderSurfaceHandle src, RenderSurfaceHandle dst) override;
    void* GetNativeRenderSurfacePointer(RenderSurfaceBase* surface) override { return surface; }
    // The surface shares the storage of the surface it was copied from, under its own texture id.
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID originalTextureID) override;
    // A GL texture made elsewhere (a plug-in's), known under `texture` until unregistered;
    // its target is found from `dim` and what GL accepts. Unregistering keeps the GL texture.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // The GL texture name of a texture id (null when unknown).
    void* GetNativeTexturePointer(TextureID texture) override;
    // Mip chains of render textures: made now, or queued (by binding a surface that asks for
    // them after rendering) and made when the next target is bound.
    void GenerateRenderSurfaceMips(RenderSurfaceBase* surface) override;
    void AddPendingMipGen(RenderSurfaceBase* surface);
    void CancelPendingMipGen(RenderSurfaceBase* surface);
    void ProcessPendingMipGens();
    size_t GetPendingMipGenCount() const { return m_PendingMipGens.size(); }
    // Copies between textures of the same block size: all of it, one slice and mip, or a
    // rectangle of one. Textures without GL storage or of other block sizes are refused, logged.
    void CopyTexture(TextureID src, TextureID dst) override;
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMipCount, TextureID dst, int dstElement,
                     int dstMip, int dstMipCount) override;
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int srcWidth,
                     int srcHeight, TextureID dst, int dstElement, int dstMip, int dstMipCount, int dstX,
                     int dstY) override;

    // The shell's framebuffer for a colour and depth pair; it is bound whenever
    // the pair becomes the target. A name of 0 forgets the pair.
    void RegisterFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
    uint32_t GetRegisteredFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth) const;
    // Binds for drawing (kind 0) or reading (kind 1), keeping the cache current.
    void BindFramebuffer(int kind, uint32_t framebuffer);
    uint32_t GetBoundFramebuffer(int kind) const { return kind == 0 ? m_BoundDrawFramebuffer : m_BoundReadFramebuffer; }
    // The framebuffer of a whole setup: every colour target, mip level, cube face and
    // slice; made on first use in this context. 0, logged, when GL cannot draw into it.
    uint32_t FramebufferFor(const GfxRenderTargetSetup& setup);
    // Attachments handed to glInvalidateFramebuffer by load and store actions; for tests.
    uint64_t GetInvalidatedAttachmentCount() const { return m_Invalidations; }
    // The context changed under the device: cached bindings are unknown. Objects
    // queued for deletion in the now current context are deleted.
    void OnContextChanged();
    // The per-context record of the current context.
    GfxContextGLES& GetCurrentContextGLES() { return m_Contexts.Current(); }
    // After a lost context: every GL object the device made is gone. Pooled
    // buffers, framebuffers and vertex arrays are forgotten without GL calls, the
    // engine reloads its resources, and the state cache starts over.
    void ReloadResources();
    bool HandleInvalidState() override;
    // The surfaces the frame draws into (the shell's); null pair: the default surface.
    void SetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Draws `source` over the back-buffer pair (previous contents not needed).
    bool BlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Framebuffers the device made for a surface are dropped (its storage changes).
    void ForgetFramebuffersOf(const RenderSurfaceBase* surface);

    // Texture ids: a record per id, published in the texture id map.
    TextureGLES* SetTexture(TextureID id, uint32_t target, uint32_t texture);
    TextureGLES* FindTexture(TextureID id) const;
    // Deletes the GL texture (when `deleteGL`) and forgets the id.
    void DeleteTextureID(TextureID id, bool deleteGL);

    // Render state, applied only where it changes.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // sRGB writes: only where the driver can switch them.
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    // The front face is clockwise when the device's and the user's back-face modes agree.
    void SetUserBackfaceMode(bool enable) override;
    void SetBackfaceMode(bool backface) override;
    // A forced cull mode re-applies the current raster state with it.
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void InvalidateState() override;
    // Orders framebuffer reads of advanced blend equations after earlier writes,
    // where the driver does not order them itself.
    void RenderTargetBarrier() override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    // glEnable / glDisable through the cache of enabled capabilities.
    void SetCapability(uint32_t cap, bool enabled);
    // Binds `name` on texture unit `unit` unless the unit already holds it (and
    // no sampler object of ours overrides the texture's sampling there).
    void BindTextureUnit(int unit, uint32_t name, uint32_t target);
    void ActiveTextureUnit(int unit);
    uint64_t GetTextureBindCount() const { return m_TextureBinds; }
    // Clip distances: bit i enables GL_CLIP_DISTANCE0 + i; only the bits that changed reach GL.
    void EnableClipPlanes(uint32_t mask);
    uint32_t GetEnabledClipPlanes() const { return m_EnabledClipPlanes; }
    // How many GL state calls the cache let through; for tests and benchmarks.
    uint64_t GetStateCallCount() const { return m_StateCalls; }

    // Programs, buffers and draws.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsData) override;
    void SetTextures(ShaderType shaderType, int count, const GfxTextureParam* textures) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels) override;
    void UpdateConstantBuffer(CbKey key, const void* data, size_t size) override;
    // Single-pass stereo: per-eye copies of a constant buffer (all three made first).
    void SetStereoConstantBuffers(int leftNameId, int rightNameId, int mainNameId, size_t size) override;
    // Before an eye's draw: the buffers with per-eye copies bound from that eye's.
    void UpdateActiveConstantBuffers(MonoOrStereoscopicEye eye, bool stereoOnly);
    // Arguments buffers are compute buffers, known by their compute id; an unknown
    // one, or arguments that do not fit it, draw nothing.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             VertexDeclaration* vertexDecl, ShaderChannelMask channels, GfxPrimitiveType topology,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int firstIndex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argsBuffer,
                                         uint32_t argsOffset) override;
    // The commit before every draw: this context's vertex array, the program and
    // its changed values, the world matrices, the clip distances, constant buffers.
    void BeforeDrawCall() override;

    // The native buffer is the GL name of the buffer's current storage.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // Pooled storage of at least `size` bytes that is safe to write now, in `slot`.
    // When the storage has to change, the bytes outside the coming write (writeSize
    // bytes at writeOffset; by default the whole buffer) are copied over.
    void EnsureBuffer(DataBufferGLES*& slot, size_t size, DataBufferGLES::Usage usage, bool clear,
                      size_t writeOffset = 0, size_t writeSize = SIZE_MAX);
    BufferGLES* FindComputeBuffer(ComputeBufferID id) const;

    // Compute: GLSL compute programs, buffers known by their compute id,
    // bound as storage buffers at the random-write slots.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t destOffset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t srcOffset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* src, GfxBuffer* dst, uint32_t dstOffset) override;
    // Slots 0 to 7; another index is refused with a warning.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_MaxRandomWriteIndex >= 0; }
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(const ComputeResourceBindings& bindings) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    // A compute buffer at a storage binding. The binding's bit 31 samples the buffer as
    // a texture on the unit in its low 16 bits, bit 30 binds it as an image; no texture
    // buffers here, so both bind nothing. 0x7FFFFFFF: no binding, only the counter.
    void SetComputeBuffer(ComputeBufferID id, int binding, const ComputeBufferCounter& counter, bool recordRender,
                          bool markWritten);
    // A texture as a write-only image on `unit`; sRGB textures through a linear view of them.
    void SetImageTexture(TextureID id, int unit);
    // Binding bits that read a compute buffer as a texture: bit 31 sampled on the unit in the low 16 bits,
    // bit 30 an image at the binding without these bits.
    static constexpr uint32_t kBindingAsSampledTexture = 0x80000000u;
    static constexpr uint32_t kBindingAsImage = 0x40000000u;
    static constexpr uint32_t kBindingAsTextureMask = kBindingAsSampledTexture | kBindingAsImage;
    void BindBufferTexture(BufferGLES& buffer, uint32_t binding);
    // A loose uniform of a compute program: `byteSize` bytes of rows x columns x arraySize
    // values of `baseType` (a ShaderParamType). More data than that is cut with a
    // warning; less sets nothing, with an error.
    void SetComputeUniformValues(ComputeProgramHandle program, int location, int baseType, int rows, int columns,
                                 int arraySize, size_t byteSize, const void* data);
    // The param's location, type and shape through SetComputeUniformValues (a vector of
    // n columns goes as n rows of one column, as the entry-point table reads it).
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& param, size_t byteSize,
                           const void* data) override;

    // Memory barriers are deferred. Objects shaders write carry the barrier counter's value at the
    // write; a use that needs a kind of barrier adds it to the pending set only when the object was
    // written after that kind was last issued, and the next draw or dispatch issues what is pending
    // and its mask allows, all in one glMemoryBarrier.
    void DoMemoryBarriers();
    // For uses that cannot wait for a draw: the barriers of `types` (MemoryBarrierBit bits) whose
    // last issue is older than `stamp`, now.
    void MemoryBarrierImmediate(uint64_t stamp, uint32_t types);
    void AddPendingBarrier(uint64_t stamp, gl::MemoryBarrierType type)
    {
        if (stamp > m_BarrierTimes[type])
            m_PendingBarriers |= gl::MemoryBarrierBit(type);
    }
    // The bits the next DoMemoryBarriers may issue (each operation sets its own).
    void SetBarrierMask(uint32_t mask) { m_BarrierMask = mask; }
    uint32_t GetPendingBarriers() const { return m_PendingBarriers; }
    uint64_t GetBarrierCounter() const { return m_BarrierCounter; }
    uint64_t GetBarrierTime(gl::MemoryBarrierType type) const { return m_BarrierTimes[type]; }
    // When shaders last wrote the texture as an image (0: never).
    uint64_t GetTextureWriteStamp(TextureID id) const;
    // Fills the kernel's lists, the constant buffers (a std::vector<ComputeShaderCB>) and the
    // loose uniforms (a std::vector<ComputeShaderParam>) from the program's reflection. With
    // `updateOnly` the stored textures, buffers and outputs keep their entries and take the
    // program's bind points; textures the program lacks are dropped.
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        void* constantBuffers, void* params, bool updateOnly) override;
    ConstantBuffersGLES& GetConstantBuffers() { return m_ConstantBuffers; }
    BufferPoolGLES& GetBufferPool() { return m_BufferPool; }
    // Skinning by transform feedback (TransformFeedbackSkinningGLES.cpp): pose buffers only
    // where the caps allow GPU skinning and the driver has transform feedback.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poseBuffer, SkinMeshInfo* info) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels,
                   bool lastThisFrame) override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags,
                         int usageMode) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int elementCount, GraphicsFormat format, int mipCount,
                              TextureUploadFlags uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubeCount,
                                GraphicsFormat format, int mipCount, TextureUploadFlags uploadFlags) override;
    // `images` images (cube faces, array layers; one for 2D and 3D), each `imageStride`
    // bytes apart and holding all its mips. False, logged, when refused or GL failed.
    bool UploadTextureImages(TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize,
                             size_t imageStride, int images, int width, int height, int depth, GraphicsFormat format,
                             int mipCount);
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override;
    void SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    // The frame's end also publishes the vertex layouts made during it.
    void EndFrame() override;
    void DeleteTexture(TextureID texture) override;

    // Debug labels on the GL objects behind engine objects (nothing without label support).
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;

    // Someone else bound a vertex array or set attributes: the next draw binds
    // the device's own vertex array again and sets every attribute.
    void ForgetVertexArrayBinding()
    {
        m_VertexArrayContext = nullptr;
        m_AttributesKnown = false;
        for (AttributeRecord& record : m_Attributes)
            record = AttributeRecord();
    }

    // The GL program made current by the device (0: none or unknown).
    void UseProgram(uint32_t program);
    void OnProgramUsed(uint32_t program) { m_CurrentProgram = program; }
    void InvalidateProgramBinding() { m_CurrentProgram = ~0u; }
    void ForgetProgram(uint32_t program);
    uint32_t GetApplyID() const { return m_ApplyID; }
    GlslGpuProgramGLES* GetActiveProgram() const { return m_ActiveProgram; }
    uint64_t GetDrawCallCount() const { return m_DrawCalls; }
    // Per-draw built-in matrix uniforms sent (object-to-world and its inverse).
    uint64_t GetWorldMatrixUploadCount() const { return m_WorldMatrixUploads; }
    // The inverse of the world matrix, computed again only when the world matrix changed.
    const Matrix4x4f& GetWorldToObjectMatrix();

    // Single-pass stereo hooks.
    void SetViewportPlatform(const RectT<int>& rect) override;
    void EnableScissorRectsPlatform() override;
    void SetScissorRectPlatform(const RectT<int>& rect) override;
    void UpdateActiveConstantBuffersPlatform(MonoOrStereoscopicEye eye, bool stereoOnly) override;
    // The constant buffer (size, name id) made or updated with `data`, as stereo globals buffer `index`.
    void InitStereoGlobalsBuffersPlatform(int index, int nameId, size_t size, const void* data) override;
    void SetStereoGlobalsBufferPlatform(int index, const void* data) override;
    void SetStereoConstantPlatform(int index, unsigned offset, const Matrix4x4f& matrix) override;
    void SetStereoConstantPlatform(int index, unsigned offset, const Vector4f& vector) override;
    void DrawBufferRangesPlatform(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                  int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* vertexDecl, ShaderChannelMask channels, unsigned long maxVertices,
                                  bool bothEyes) override;

    // Reads RGBA8 pixels of the bound read framebuffer (of size surfaceWidth x
    // surfaceHeight) into `dest`, whose rows are `destRowPixels` pixels long. The
    // rectangle is clipped to the surface; pixels outside it are not written. False
    // when nothing is left after clipping or GL reports an error.
    bool ReadPixelsClipped(int left, int bottom, int width, int height, int surfaceWidth, int surfaceHeight,
                           uint8_t* dest, int destRowPixels);

    // --- Readback, grabs and sparse textures (GfxDeviceGLESReadback.cpp, GfxDeviceGLESTextures.cpp) ---
    // The rectangle of the active target into `image` with its first pixel at
    // (destX, destY); cut at the target's and the image's edges, converting the
    // format. False (logged) for an empty image or rectangle, or a GL error.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // The rectangle of the active target into the texture behind `color`, at its
    // origin; cut at both surfaces' edges. Nothing for a null or back-buffer surface.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // Sparse textures need GL_EXT/ARB_sparse_texture; without, the tile size is 1 x 1
    // and nothing is recorded, so tile uploads do nothing.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                          int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int dataStride) override;
    void DeleteSparseTexture(TextureID texture);
    bool HasSparseTexture(TextureID texture) const;
    // Uploads `images` images of a format the driver cannot sample as its
    // fallback, decoded or converted on the CPU mip by mip through one buffer.
    // False (logged) when there is no CPU form of the format.
    bool UploadConvertedTextureImages(TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize,
                                      size_t imageStride, int images, int width, int height, int depth,
                                      GraphicsFormat format, int mipCount);
    // The size rule of sparse textures: whole tiles (a tile size of ~0 takes any size,
    // 0 only 0). False, logged, otherwise.
    static bool CheckSparseTextureSize(int tileWidth, int tileHeight, int width, int height);
    // Binds on unit 0 and makes it the active unit, so that GL calls on `target` reach
    // this texture (the cache may skip the bind and leave another unit active).
    void BindTextureForEdit(uint32_t name, uint32_t target)
    {
        BindTextureUnit(0, name, target);
        ActiveTextureUnit(0);
    }
    // Immutable storage (glTexStorage*) where the driver has it and the format allows it.
    bool UsesTextureStorage(GraphicsFormat format) const;
    // Records the upload's format and size in the texture bound on unit 0 and, where
    // UsesTextureStorage, allocates immutable storage of `levels` levels (cut to the
    // chain's length, with a warning). `depth`: the volume's depth or the array's layers
    // (cube arrays: faces). Storage that no longer fits is replaced by a new texture that
    // keeps the sampling state. True when uploads write into immutable storage.
    bool PrepareTextureStorage(TextureID texture, TextureGLES*& record, TextureDimension dim, GraphicsFormat format,
                               int& levels, int width, int height, int depth);
    // One level of one image (cube face or array layer) into the bound texture: into
    // its storage, or allocating the level (arrays: allocated beforehand).
    void TextureImage(const TextureGLES& record, TextureDimension dim, int image, const FormatDescGLES& desc, int level,
                      int width, int height, int depth, size_t bytes, const void* pixels);
    // The GL name and format a texture is bound with as an image: sRGB textures with
    // alpha through a linear view of their storage, made on first need. False, logged
    // for sRGB, when it cannot be an image (no texture views, no immutable storage).
    bool ImageBindingOf(TextureGLES& record, uint32_t& name, uint32_t& format);
    // A render texture's `levels` levels for the texture bound on unit 0 (as the active
    // unit): immutable where the driver has it (true), else allocated level by level.
    // `layers`: array layers or volume slices, 1 otherwise.
    bool AllocateSurfaceTexture(uint32_t target, int levels, uint32_t internalFormat, uint32_t format, uint32_t type,
                                int width, int height, int layers);
    void RecordSurfaceTexture(TextureGLES& record, uint32_t internalFormat, bool immutable, int width, int height,
                              int depth);
    // The record's view is deleted; the texture stays.
    void DeleteTextureView(TextureGLES& record);
    // After a lost context: the views died with it and are made again on next need (no GL calls).
    void ForgetTextureViews();
    // The record's GL texture changes: what was known of its storage goes, with its view.
    void ForgetTextureStorage(TextureGLES& record);
    // --- end of readback, grabs and sparse textures ---

    // --- plug-in texture updates and draw statistics ---
    // A native plug-in fills level 0 of a 2D texture: `callback` gets the begin event (7) with
    // the texture's shape in `params`, sets its pixels, and gets the end event (8) after the
    // upload. Nothing for an unknown texture id.
    void InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData callback,
                                           OrreryRenderingExtTextureUpdateParams& params) override;
    // A drawn range in the frame's statistics: one draw call, and its primitives (from the index
    // count, or the vertex count without indices) and vertices times the instances drawn.
    void CountDrawnRange(GfxPrimitiveType topology, uint32_t count, uint32_t vertexCount, uint32_t instances);
    // The buffer section of prepared values (parameter index and compute buffer id pairs up to
    // the end mark): each buffer at its parameter's binding with its counter, neither read nor
    // written yet. Returns the position after the section (null when it runs past `end`).
    const uint8_t* ApplyBufferParameters(const GpuProgramParameters& params, const uint8_t* data, const uint8_t* end);
    // --- end of plug-in texture updates and draw statistics ---

private:
    struct ReadSourceGLES
    {
        RenderSurfaceBase* surface;
        int width, height, samples;
        GraphicsFormat format;
        uint32_t internalFormat;
        uint32_t framebuffer; // the one drawn into, which is read
    };
    ReadSourceGLES CurrentReadSource();
    // Whether the source's samples must be resolved by a blit before it is read: never for a
    // single-sample source, or for one the driver resolves itself.
    bool NeedMSAAResolve(const ReadSourceGLES& source) const;
    // A single-sample copy of the read framebuffer's colour, bound for reading; 0 when none was needed.
    uint32_t ResolveForRead(const ReadSourceGLES& source, uint32_t& renderbuffer);
    // --- grabs through the blit quad (GfxDeviceGLESReadback.cpp) ---
public:
    // The quad grabs draw sampleable sources with (alpha kept, no conversion), built on first use.
    gles::BlitFramebufferDrawQuad& GrabQuad();
    // The quad's GL objects are deleted (with the context current) or, after a lost context, forgotten.
    void ReleaseGrabQuad(bool contextAlive);

private:
    // The framebuffer barrier at once when shaders wrote the destination since the last one.
    void FramebufferWriteBarrier(TextureID destination);
    // The framebuffer barrier (and `moreTypes`) at once when shaders wrote the source since.
    void SourceReadBarrier(const ReadSourceGLES& source, uint32_t moreTypes);
    // Copies the read framebuffer's rectangle into level 0 of a 2D texture of `format` through
    // the CPU; false when the format has no CPU form.
    bool GrabThroughMemory(TextureID id, const TextureGLES& texture, GraphicsFormat format, int x, int y, int width,
                           int height, int toX, int toY);
    gles::BlitFramebufferDrawQuad m_GrabQuad;
    // --- end of grabs through the blit quad ---
    std::map<uint32_t, SparseTextureInfoGLES> m_SparseTextures;
    // GL_TEXTURE_IMMUTABLE_FORMAT of the texture bound to `target` on the active unit.
    bool IsImmutableTexture(uint32_t target);
    void RecordTextureShape(TextureGLES& record, GraphicsFormat format, int width, int height, int depth,
                            bool immutable);
    // A new GL texture under the id, bound on unit 0 with the old one's sampling state.
    TextureGLES* ReplaceTextureName(TextureID texture, uint32_t target);

    typedef std::pair<const RenderSurfaceBase*, const RenderSurfaceBase*> SurfacePair;
    // What the driver offers, into the engine's graphics caps.
    void FillGraphicsCaps();
    uint32_t FramebufferFor(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // glInvalidateFramebuffer of the colour attachments in `colorMask` (and depth and stencil).
    void InvalidateAttachments(uint32_t framebuffer, uint32_t colorMask, bool depth);
    // Attributes of the program's channels from the streams; a channel in stream `streamCount`
    // reads the default vertex buffer (sized for `defaultVertexCount` vertices; none when 0).
    // Every attribute starts `firstVertex` vertices into its stream.
    void SetVertexState(const VertexStreamSource* streams, int streamCount, VertexDeclaration* vertexDecl,
                        ShaderChannelMask channels, uint32_t firstVertex = 0, uint32_t defaultVertexCount = 0);
    // What SetVertexState reads, kept for setting it again per range.
    struct VertexInputsGLES
    {
        const VertexStreamSource* streams;
        int streamCount;
        VertexDeclaration* vertexDecl;
        ShaderChannelMask channels;
        uint32_t defaultVertexCount;
    };
    BufferGLES* FindArgumentsBuffer(ComputeBufferID id, uint32_t offset, uint32_t size) const;
    void ForgetTextureBindings(uint32_t name);
    // The texture's record (made, or made again for another target) bound on unit 0.
    TextureGLES* BindTextureForUpload(TextureID texture, uint32_t target);
    void InvalidateTextureUnits();
    bool AttachSurface(GLenum attachment, RenderSurfaceBase* surface, int mip, int face, int slice);
    // A 2D texture (multisampled, or drawn with samples the driver resolves, or plain) to the
    // bound draw framebuffer.
    void Attach2DTexture(GLenum attachment, const RenderSurfaceGLES& surface, const TextureGLES& texture, int mip);
    // The debug label its attachments share, if they share one.
    void LabelFramebuffer(uint32_t framebuffer, const GfxRenderTargetSetup& setup);
    // Storage of a render texture: a renderbuffer (multisampled, or without a
    // texture id) or a texture under its id. False, logged, when GL refuses it.
    bool CreateSurfaceStorage(RenderSurfaceGLES* surface, GLenum internalFormat, GLenum format, GLenum type);
    // Without blits: the pixels of a source the driver resolves, copied into level 0 of a 2D texture.
    void CopyResolvedSurface(RenderSurfaceBase& source, RenderSurfaceBase& destination, const TextureGLES& texture);
    std::vector<RenderSurfaceBase*> m_PendingMipGens;
    // One copy between two textures' levels (layers as z); false, logged, when GL refused it.
    bool CopyTextureImage(TextureID src, int srcMip, int srcX, int srcY, int srcZ, TextureID dst, int dstMip, int dstX,
                          int dstY, int dstZ, int width, int height, int depth);

    // The ranges of a draw whose vertex state and program are committed.
    uint32_t FirstVertexOfState(const GfxBuffer* indexBuffer, const DrawBuffersRange* ranges, int rangeCount) const;
    // Without base-vertex draws, a range's base vertex goes into the attribute offsets.
    void DrawBufferRanges(GfxBuffer* indexBuffer, int indexStride, const VertexInputsGLES& inputs,
                          const DrawBuffersRange* ranges, int rangeCount, uint32_t instanceMultiplier);
    // The front face from the device's and the user's back-face modes.
    void ApplyFrontFace();
    void UpdateSRGBWrite();

    ApiGLES m_Api;
    bool m_Initialized = false;
    struct StateObjects;
    std::unique_ptr<StateObjects> m_StateObjects;
    const DeviceBlendState* m_NoColorWriteBlendState = nullptr;
    GfxRenderTargetSetup m_ActiveTargets;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_BackfaceMode = false;
    int m_FrontFace = -1; // -1 unknown, else 0 clockwise, 1 counter-clockwise
    bool m_SRGBWriteRequested = false;
    int m_SRGBWriteApplied = -1; // -1 unknown
    std::vector<int> m_StereoGlobalsBuffers;
    std::map<SurfacePair, uint32_t> m_RegisteredFramebuffers;
    // Framebuffers, vertex arrays: per context, since contexts do not share them.
    GfxContextsGLES m_Contexts;
    // Attachments of the bound setup whose contents are dropped when it is left.
    struct DiscardMask
    {
        uint32_t colors = 0;
        bool depth = false;
    };
    DiscardMask m_PendingStoreDiscard;
    uint64_t m_Invalidations = 0;
    std::unordered_map<uint32_t, std::unique_ptr<TextureGLES>> m_Textures;
    uint32_t m_BoundDrawFramebuffer = 0;
    uint32_t m_BoundReadFramebuffer = 0;

    class DeclarationCache : public VertexDeclarationCache
    {
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
        void DestroyVertexDeclaration(VertexDeclaration* decl) override;
    };
    DeclarationCache m_Declarations;
    BufferPoolGLES m_BufferPool{m_Api}; // before the constant buffers, which lease from it
    ConstantBuffersGLES m_ConstantBuffers{m_Api, m_BufferPool};
    std::unordered_map<uint32_t, BufferGLES*> m_ComputeBuffers;
    std::unordered_map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    ComputeBufferID m_RandomWriteBuffers[8];
    TextureID m_RandomWriteTextures[8];
    int m_MaxRandomWriteIndex = -1;
    // One shared buffer of 256 counters: a counter lives in the slot its kernel reads it from.
    DataBufferGLES* m_AtomicCounterBuffer = nullptr;
    BufferGLES* m_CounterOwners[256] = {};
    static void OnPoolBufferDeleted(void* device, uint32_t name);
    void BindRandomWriteBuffers();
    // Memory-barrier bookkeeping: per kind the counter value when it was last issued.
    uint64_t m_BarrierTimes[gl::kMemoryBarrierTypeCount] = {};
    uint64_t m_BarrierCounter = 1;
    uint32_t m_PendingBarriers = 0;
    uint32_t m_BarrierMask = gl::kDrawBarrierMask;
    // Write stamps of textures shaders wrote as images, by texture id.
    std::unordered_map<uint32_t, uint64_t> m_TextureWriteStamps;
    // Stamps of objects bound for writing by a draw or dispatch not issued yet. They take the
    // counter once that operation's barriers are out: a barrier issued between the bind and the
    // write must not count as coming after the write.
    std::vector<uint64_t*> m_UnstampedWrites;
    // One glMemoryBarrier of `bits`; their kinds' times become the counter and they leave the pending set.
    void IssueMemoryBarriers(uint32_t bits);
    void StampWrites(size_t first);
    void ForgetUnstampedWrite(const uint64_t* stamp);
    // Vertex and index buffers a draw reads that shaders wrote: their barriers become pending.
    void NoteStreamReads(const VertexStreamSource* streams, int streamCount, const GfxBuffer* indexBuffer);
    GlslGpuProgramGLES* m_ActiveProgram = nullptr;
    const GpuProgramParameters* m_ActiveParams = nullptr;
    uint32_t m_CurrentProgram = ~0u;
    uint32_t m_ApplyID = 1;
    uint32_t m_EnabledAttributes = 0;
    bool m_AttributesKnown = false;
    uint64_t m_DrawCalls = 0;
    uint64_t m_WorldMatrixUploads = 0;
    uint64_t m_TextureBinds = 0;
    static constexpr int kTextureUnitCount = 32;
    struct TextureUnitRecord
    {
        uint32_t name = ~0u; // unknown until bound through the cache
        uint32_t target = 0;
        uint32_t sampler = ~0u;
    };
    TextureUnitRecord m_TextureUnits[kTextureUnitCount];
    uint32_t m_ActiveTextureUnit = ~0u;
    uint32_t m_EnabledClipPlanes = 0;
    bool m_ClipPlanesKnown = false;
    Matrix4x4f m_WorldToObject;
    Matrix4x4f m_WorldToObjectSource;
    bool m_WorldToObjectValid = false;
    uint64_t m_StateCalls = 0;
    // Enabled capabilities among those the cache tracks; bits of m_KnownCaps are trusted.
    uint32_t m_EnabledCaps = 0;
    uint32_t m_KnownCaps = 0;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    int m_StencilRef = -1;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceRasterState* m_RequestedRasterState = nullptr;
    CullMode m_CullMode = kCullUnknown;
    void* m_VertexArrayContext = nullptr; // the context whose vertex array is bound
    uint32_t m_BoundVertexArray = 0;
    struct AttributeRecord
    {
        uint32_t buffer = 0;
        uint32_t type = 0;
        uint32_t stride = 0;
        uintptr_t offset = 0;
        uint8_t dimension = 0;
        uint8_t normalized = 0;
        bool operator==(const AttributeRecord& o) const
        {
            return buffer == o.buffer && type == o.type && stride == o.stride && offset == o.offset &&
                   dimension == o.dimension && normalized == o.normalized;
        }
    };
    AttributeRecord m_Attributes[16];

    // Inline samplers (GfxDeviceGLESSamplers.cpp).
public:
    // Binds a texture with the sampler object of an inline sampler type, or
    // with none for types of 512 and above.
    void BindTextureUnitWithSampler(int unit, uint32_t name, uint32_t target, uint32_t samplerType);
    const SamplerObjectsGLES& GetSamplerObjects() const { return m_SamplerObjects; }
    // --- mirror once (GfxDeviceGLESSamplers.cpp) ---
    // Whether the driver takes the mirror-once wrap mode the caps report: asked once (some
    // drivers list the extension yet refuse the mode); where refused the caps stop reporting it.
    bool TakesMirrorOnce();

private:
    int8_t m_MirrorOnceTaken = -1; // not asked yet

public:
    // --- end of mirror once ---

    // Instancing constant buffers (GfxDeviceGLESInstancing.cpp): each old key's
    // binding moves to its new key's buffer (made when new); the next program
    // bind uses the variant for instanceCount (0: the program as written).
    void AdjustInstancingConstantBufferBindings(const CbKey* oldKeys, const CbKey* newKeys, size_t count,
                                                uint32_t instanceCount) override;
    uint32_t GetInstancingArraySize() const { return m_InstanceCount; }

private:
    SamplerObjectsGLES m_SamplerObjects;
    uint32_t m_InstanceCount = 0;
    uint32_t m_VertexStateFirstVertex = 0; // the first vertex the attributes were last set for

    // --- Framebuffer binding (GfxDeviceGLES.cpp) ---
    // SetRenderTargets only records the setup (the pending one, which the GetActiveRender*
    // calls report); GL binds it when something needs it: draws, clears, dispatches,
    // readbacks, grabs, resolves, blits and plug-ins call Prepare first. The first Prepare
    // of a setup also carries out its load actions: don't-care loads are invalidated and,
    // on tiled GPUs, cleared (unless a clear of the whole target comes first, which then
    // replaces that clear); the store actions of the bound setup are carried out when
    // another one is set.
public:
    void Prepare();
    // True while the pending setup is not what GL has bound.
    bool NeedsPrepare() const { return m_NeedsPrepare; }
    // Depth and stencil of the bound framebuffer are not needed any more (with
    // `onlyIfDefaultBound`, only when that is the back buffer's).
    void TryInvalidateDepthStencilBuffer(bool onlyIfDefaultBound, bool separateStencil);

private:
    // The pending setup becomes `setup`; the one left is done with.
    void ActivateTargets(const GfxRenderTargetSetup& setup);
    // The back buffer's framebuffer in this context, if it has one (none made here).
    uint32_t FindDefaultFramebuffer();
    // glClear of the bound framebuffer with open write masks (the state objects are
    // applied again by the next state change).
    void ClearBoundFramebuffer(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil);
    // A clear now would cover the whole pending target (viewport and scissor).
    bool ClearCoversPendingTarget() const;
    RectT<int> PendingTargetRect() const;
    bool m_NeedsPrepare = true;
    bool m_ViewportUnknown = false;       // GL's viewport and scissor may not be the device's
    bool m_LoadsPending = false;          // the pending setup's load actions are still to be done
    uint32_t m_PreparedFramebuffer = ~0u; // what Prepare bound (~0: nothing yet, or gone)
    PresenterGLES* m_Presenter = nullptr;
};

// The graphics format a render texture of `format` is stored in: its sRGB form when
// `sRGB` and there is one, else the linear one (kFormatNone for unknown numbers).
GraphicsFormat GetRenderTextureGraphicsFormatGLES(RenderTextureFormat format, bool sRGB);
// The GL storage of a colour render texture of `format`: the upload formats' and the
// colour-renderable ones beyond them; internal format 0 where OpenGL ES cannot render into it.
FormatDescGLES GetRenderTextureFormatDescGLES(GraphicsFormat format);

// The device for a renderer (8, 11 or 17) at the level it and the shell's
// selection give, presenting through `presenter`; null when it cannot initialise.
GfxDevice* CreateGLESGfxDevice(GfxDeviceRenderer renderer, PresenterGLES* presenter = nullptr);
// The level CreateGLESGfxDevice uses for a renderer and the shell's selection.
GfxDeviceLevelGL GLESDeviceLevelForRenderer(GfxDeviceRenderer renderer, int selectedGLESVersion);
