#pragma once
// The one abstract interface through which every draw, state change, buffer,
// texture, render surface, GPU program, fence and frame boundary reaches the GPU.
// Its virtual operations are listed once, in GfxDevice.def; a back end derives
// from GfxThreadableDevice and fills in the open ones.
//
//   GfxDevice& device = GetGfxDevice();      // the null device when no back end runs
//   device.SetRenderTargets(setup);
//   device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
//   device.SetBlendState(device.CreateBlendState(GfxBlendState()));
//   device.DrawBuffers(indexBuffer, streams, 1, &range, 1, decl, channels);
//
// A device object is used by one thread at a time (the main
// device by the main thread, the real device by the thread recorded by
// SetRealGfxDeviceThreadID); the back end's entry points assert it. The texture and compute-buffer id counters are
// atomic and may be used from any thread.
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

#include <atomic>
#include <pthread.h>

struct ColorRGBAf;
class ShaderPropertySheet;
class GpuProgram;
class GpuProgramParameters;
class CreateGpuProgramOutput;
class VertexDeclaration;
struct VertexChannelsInfo;
class DynamicVBO;
struct DynamicVBOChunkHandle;
struct DynamicVBOGeometryJobData;
struct GeometryJobInstruction;
struct GeometryJobData;
class GeometryJobTasks;
struct SharedMeshData;
struct SharedTextureData;
class GPUSkinPoseBuffer;
class ComputeSkinPoseBuffer;
struct SkinMeshInfo;
struct VertexBufferData;
struct ScalableBufferFrameData;
struct ImageReference;
class GfxTimerQuery;
struct OrreryRenderingExtCustomBlitParams;
struct OrreryRenderingExtTextureUpdateParams;
struct ComputeShaderKernel;
struct ComputeShaderParam;
struct ComputeResourceBindings;
struct GPUFenceInternals;
struct GfxContextData;
struct RenderPassSetup;
class DrawImmediate;
namespace profiling
{
class Marker;
}
namespace Tintwork
{
struct SubProgram;
struct SubPrograms;
} // namespace Tintwork

typedef dynamic_array<uint8_t, 1> GfxProgramBlob;
typedef pthread_t GfxThreadID;
// A geometry job: called with the instruction's GeometryJobData.
typedef void GeometryJobFunc(void* data);
typedef void DynamicVBOScheduledFunc(const JobFence& fence);

// Threading modes: 0 direct, 1 client on the calling thread, 2 and 3 client with a
// render thread, 4 direct, 5 client without a render thread; 6 is "not forced".
enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreaded = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
    kGfxThreadingModeSplitJobs = 5,
    kGfxThreadingModeNotForced = 6
};

// Renderer numbers that occur here: 4 none (no device can be made), 8 OpenGL ES 2,
// 11 OpenGL ES 3, 16 Metal, 17 the OpenGL ES device at a desktop level.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17
};

enum : uint32_t
{
    kBuiltinMatrixViewDirty = 1,
    kBuiltinMatrixProjectionDirty = 2
};

#define GFX_DEVICE_DECLARE_OPEN(ret, name, params, cv) virtual ret name params cv = 0;
#define GFX_DEVICE_DECLARE_CUSTOM(ret, name, params, cv) virtual ret name params cv = 0;
#define GFX_DEVICE_DECLARE_MAINTHREAD(ret, name, params, cv) virtual ret name params cv = 0;
#define GFX_DEVICE_DECLARE_DEFAULT(ret, name, params, cv) virtual ret name params cv;

class GfxDevice
{
public:
    enum GfxProfileControl : int32_t
    {
        kGfxProfDisableSampling = 0,
        kGfxProfSetActive = 1,
        kGfxProfClearStats = 2
    };

    // Per-subpass load and store actions, built by the render-pass emulation.
    struct SubPassActions;
    struct SubPassActionsList;

    explicit GfxDevice(MemLabelId label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    virtual ~GfxDevice();

#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv) GFX_DEVICE_DECLARE_##kind(ret, name, params, cv)
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP

    // Checks the targets, records the active level and binds them through the
    // back end's SetRenderTargetsImpl. Logs and binds nothing on a bad setup.
    void SetRenderTargets(const GfxRenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    int GetCurrentSubPass() const
    {
        return m_CurrentSubPass;
    }

    // A second record for the same GPU objects under another texture id.
    RenderSurfaceBase* AliasRenderSurface(TextureID textureID, RenderSurfaceBase* source);

    // DrawBuffers with the index stride of the index buffer's description (2 without one).
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     ShaderChannelMask channels);

    // Back ends call these for every buffer they create and delete.
    void OnCreateBuffer(GfxBuffer* buffer);
    void OnDeleteBuffer(GfxBuffer* buffer);
    // Both default vertex buffers for one vertex each; back ends call it at start-up.
    void CreateDefaultVertexBuffers();
    // Deletes the immediate-mode collector and the default vertex buffers.
    void CleanupSharedBuffers();
    // Created by the back end on first use, once, even when several threads ask.
    DynamicVBO& GetDynamicVBO();
    void DeleteDynamicVBO();
    GeometryJobTasks& GetGeometryJobTasks()
    {
        return *m_GeometryJobs;
    }
    UniqueIDGenerator& GetGeometryJobIDs()
    {
        return m_GeometryJobIDs;
    }
    void AddAsyncJobFence(const JobFence& fence)
    {
        m_AsyncJobFences.push_back(fence);
    }

    // Always answered by the real device.
    bool HasGPUFencePassed(void* fence) const;
    void ReleaseGPUFence(void* fence) const;

    // Stereo and state helpers.
    TargetEyeMask GetSinglePassStereoEyeMask() const
    {
        return m_SinglePassStereoEyeMask;
    }
    SinglePassStereo GetSinglePassStereo() const
    {
        return m_SinglePassStereo;
    }
    void SetCopyMonoTransformsToStereo(bool copy)
    {
        m_StereoSupport.SetCopyMonoTransformsToStereo(copy);
    }
    bool ShouldIssueDrawCall(MonoOrStereoscopicEye eye, TargetEyeMask mask, int swapEyes) const;
    RectT<int> GetStereoViewport(StereoscopicEye eye) const
    {
        return m_StereoSupport.GetStereoViewport(eye);
    }
    bool IsViewportFullscreen() const;
    static void FlipRectForSurface(const RenderSurfaceBase* surface, RectT<int>& rect);
    static RectT<int> GetDrawRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    static void CommonReloadResources(uint32_t flags);
    // What CommonReloadResources runs for its texture bit (4); the texture classes install it.
    static void SetReloadTexturesCallback(void (*callback)());
    // What it runs for its render-texture bit (1); the render-texture class installs it.
    static void SetReleaseRenderTexturesCallback(void (*callback)());
    // What AsyncResourceUpload and SyncAsyncResourceUpload run on the device that
    // executes them; the asynchronous texture upload manager installs them.
    typedef void (*AsyncUploadStep)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID texture);
    typedef void (*AsyncUploadSync)(GfxDevice& device, TextureID texture, const AsyncFence& fence, int bufferSizeMB);
    static void SetAsyncUploadCallbacks(AsyncUploadStep step, AsyncUploadSync sync);
    static void EndGraphicsJobsLate();

    BuiltinShaderParamValues& GetBuiltinParamValues()
    {
        return m_BuiltinParamValues;
    }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const
    {
        return m_BuiltinParamValues;
    }
    GfxDeviceStats& GetFrameStats()
    {
        return m_Stats;
    }
    const GfxDeviceStats& GetFrameStats() const
    {
        return m_Stats;
    }
    const GfxDeviceStats& GetSavedStats() const
    {
        return m_SavedStats;
    }
    GfxDeviceRenderer GetRenderer() const
    {
        return m_Renderer;
    }
    bool IsInsideFrame() const
    {
        return m_InsideFrame;
    }
    void SetInsideFrame(bool inside)
    {
        m_InsideFrame = inside;
    }
    bool IsThreadable() const
    {
        return m_IsThreadable;
    }
    bool IsRecording() const
    {
        return m_IsRecording;
    }
    int GetMaxBufferedFrames() const
    {
        return m_MaxBufferedFrames;
    }
    int GetStencilRefWhenStencilWasSkipped() const
    {
        return m_StencilRefWhenStencilWasSkipped;
    }
    bool GetUserBackfaceMode() const
    {
        return m_UserBackfaceMode;
    }
    CullMode GetForcedCullMode() const
    {
        return m_ForcedCullMode;
    }
    bool GetInvertProjectionMatrix() const
    {
        return m_InvertProjectionMatrix;
    }
    bool IsStateChanged() const
    {
        return m_StateChanged;
    }
    void ClearStateChanged()
    {
        m_StateChanged = false;
    }
    uint32_t GetBuiltinMatrixDirty() const
    {
        return m_BuiltinMatrixDirty;
    }
    void ClearBuiltinMatrixDirty()
    {
        m_BuiltinMatrixDirty = 0;
    }
    int GetActiveCubeFace() const
    {
        return m_ActiveCubeFace;
    }
    int GetActiveMipLevel() const
    {
        return m_ActiveMipLevel;
    }
    int GetActiveDepthSlice() const
    {
        return m_ActiveDepthSlice;
    }
    const Tintwork::FastPropertyName& GetFBInputName(int index) const
    {
        return m_FBInputNames[index & 7];
    }
    // The property sheet that subpass input attachments are bound through.
    ShaderPropertySheet& GetPassContextProperties()
    {
        return *m_PassContextProperties;
    }
    dynamic_array<uint8_t>& GetParamScratch()
    {
        return m_ParamScratch;
    }
    DrawImmediate* GetDrawImmediate()
    {
        return m_DrawImmediate;
    }
    MemLabelId GetMemLabel() const
    {
        return m_MemLabel;
    }
    // The thread that may call the device: the one that created it, or the one
    // SetRealGfxDeviceThreadID hands the real device to.
    bool IsOwningThread() const
    {
        return pthread_equal(pthread_self(), m_OwningThread) != 0;
    }
    void SetOwningThread(GfxThreadID thread)
    {
        m_OwningThread = thread;
    }

    static std::atomic<uint32_t> ms_TextureIDGenerator;       // first id 11
    static std::atomic<uint32_t> ms_ComputeBufferIDGenerator; // first id 1

protected:
    void OnCreate();
    void OnDelete();

    SinglePassStereoSupportExt m_StereoSupport;
    MemLabelId m_MemLabel;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable bool m_WorldViewDirty = true;
    bool m_InsideFrame = false;
    int m_ActiveCubeFace = -1;
    int m_ActiveMipLevel = 0;
    int m_ActiveDepthSlice = 0;
    SinglePassStereo m_SinglePassStereo = kSinglePassStereoNone;
    TargetEyeMask m_SinglePassStereoEyeMask = kTargetEyeMaskBoth;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    CullMode m_ForcedCullMode = kCullUnknown;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    bool m_StateChanged = false;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    GfxBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};
    int m_StencilRefWhenStencilWasSkipped = 0;
    uint32_t m_BuiltinMatrixDirty = 0;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = 1;
    DepthBufferFormat m_DefaultDepthFormat{};
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    DrawImmediate* m_DrawImmediate = nullptr;
    GeometryJobTasks* m_GeometryJobs = nullptr;
    UniqueIDGenerator m_GeometryJobIDs;
    dynamic_array<JobFence> m_AsyncJobFences;
    int m_CurrentSubPass = -1;
    RenderPassSetup* m_CurrentRenderPass = nullptr;
    SubPassActionsList* m_SubPassActions = nullptr;
    dynamic_array<uint8_t> m_ParamScratch;
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr};
    GfxBufferListNode* m_LiveBuffers = nullptr;
    Tintwork::FastPropertyName m_FBInputNames[8];
    ShaderPropertySheet* m_PassContextProperties = nullptr;
    GfxThreadID m_OwningThread = pthread_self();

    // The open dynamic batch (BeginDynamicBatching to EndDynamicBatching).
    struct DynamicBatchState
    {
        bool active = false;
        bool chunkObtained = false;
        bool quads = false;
        uint64_t startTime = 0;
        ShaderChannelMask shaderChannels = 0;
        ShaderChannelMask meshChannels = 0;
        uint32_t totalVertices = 0;
        uint32_t totalIndices = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        uint32_t stride = 0;
        VertexDeclaration* vertexDecl = nullptr;
        DynamicVBOChunkHandle chunk;
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
        uint32_t verticesWritten = 0;
        uint32_t indicesWritten = 0;
        uint32_t meshesBatched = 0;
    };
    DynamicBatchState m_DynamicBatch;
};

// At a back end's entry points (frame boundaries, targets, clears, draws): a
// call from a thread that does not own the device logs an assertion. Compiled
// out with NDEBUG; the file using it includes Runtime/Logging/LogAssert.h.
#ifndef NDEBUG
#define GFX_DEVICE_ASSERT_OWNING_THREAD()                                                                              \
    AssertMsg(IsOwningThread(), "GfxDevice entry point %s called on a thread that does not own the device", __func__)
#else
#define GFX_DEVICE_ASSERT_OWNING_THREAD()                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
    } while (0)
#endif

// Both back ends derive from it so that they can run under a render thread.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}
    ~GfxThreadableDevice() override = default;

    // Logs that the caller must prepare parameters; binds nothing.
    void SetShadersMainThread(const Tintwork::SubPrograms& programs, const ShaderPropertySheet* localProps,
                              const ShaderPropertySheet* globalProps) override;

#define GFX_DEVICE_OP(kind, command, ret, name, tag, params, args, cv)
#define GFX_THREADABLE_OP(kind, command, ret, name, tag, params, args, cv)                                             \
    GFX_DEVICE_DECLARE_##kind(ret, name, params, cv)
#include "Runtime/GfxDevice/GfxDevice.def"
#undef GFX_DEVICE_OP
#undef GFX_THREADABLE_OP
};

#undef GFX_DEVICE_DECLARE_OPEN
#undef GFX_DEVICE_DECLARE_CUSTOM
#undef GFX_DEVICE_DECLARE_MAINTHREAD
#undef GFX_DEVICE_DECLARE_DEFAULT

namespace gfx_device_access_detail
{
// The device GetGfxDevice answers: the main device, or the null device once it
// was asked for; null until the first call after start-up or SetMainGfxDevice.
extern std::atomic<GfxDevice*> g_CurrentGfxDevice;
GfxDevice& ResolveCurrentGfxDevice();
} // namespace gfx_device_access_detail

// The device engine code uses: the null device when no back end runs, so callers
// never test for null. IsGfxDevice tells whether a real one was created.
// Inline: frame steps ask for it several times per frame.
inline GfxDevice& GetGfxDevice()
{
    // Relaxed: only the pointer is read; the device itself is published by the
    // start-up order, as with SetMainGfxDevice's plain store before.
    if (GfxDevice* device = gfx_device_access_detail::g_CurrentGfxDevice.load(std::memory_order_relaxed)) [[likely]]
        return *device;
    return gfx_device_access_detail::ResolveCurrentGfxDevice();
}
GfxDevice& GetUncheckedGfxDevice();
bool IsGfxDevice();
// The device that talks to the GPU; the null device when none exists.
GfxDevice& GetRealGfxDevice();
GfxDevice& GetUncheckedRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
bool IsRealGfxDeviceThread();
void SetRealGfxDeviceThreadID(GfxThreadID thread);
// The device that always exists: renderer 4, draws nothing.
GfxDevice& GetNullGfxDevice();
// Publishes the main device (start-up, and tests); null puts the null device back.
// The caller keeps ownership.
void SetMainGfxDevice(GfxDevice* device);

// Sub-programs are released where the main device lives: the real device drops
// their device data, then `free` frees them. A threaded client installs a release
// that hands both to its render thread (true when it took the sub-program).
typedef void (*GfxSubProgramFree)(Tintwork::SubProgram* sub);
typedef bool (*GfxSubProgramRelease)(GfxDevice& mainDevice, Tintwork::SubProgram* sub, GfxSubProgramFree free);
void SetGfxSubProgramRelease(GfxSubProgramRelease release);
void GfxReleaseSubProgram(Tintwork::SubProgram* sub, GfxSubProgramFree free);

// Native plug-in render events (InsertCustomMarker): the plug-in registry installs
// its handler; without one the events go nowhere.
typedef void (*GfxRenderMarkerFunc)(int eventId);
void SetGfxPluginRenderMarker(GfxRenderMarkerFunc func);
void GfxPluginRenderMarker(int eventId);

// Command buffers' plug-in blits and texture updates: their records belong to the
// plug-in interface, above this layer, which installs these at its start-up.
// Unset (or set to null), the commands do nothing.
struct GfxPluginCommandSteps
{
    void (*customBlit)(GfxDevice& device, OrreryRenderingEventAndData callback, uint32_t command,
                       uint32_t sourceTextureID, void* destinationColorSurface, uint32_t commandParam,
                       uint32_t commandFlags);
    void (*textureUpdate)(GfxDevice& device, OrreryRenderingEventAndData callback, uint32_t textureID,
                          uint32_t userData);
};
void SetGfxPluginCommandSteps(const GfxPluginCommandSteps* steps);
const GfxPluginCommandSteps& GetGfxPluginCommandSteps();

// Shader requirement bits to an approximate target level (0 to 7) and its shader
// model number (20, 25, 30, 35, 40, 45, 46, 50).
typedef uint32_t ShaderRequirements;
int GetApproximateShaderTargetLevelFromRequirementsMask(ShaderRequirements requirements);
int GetShaderModelNumericValueFromRequirementsMask(ShaderRequirements requirements);

// The GPU fence pool lives with the render modules above the device layer; they
// install its steps when they build it. Device start-up, clean-up and the
// end-of-frame step call whichever are set.
struct GPUFencePoolSteps
{
    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
    void (*clearCompletedFences)() = nullptr;
    // Whether the pool exists now (initialised and not cleaned up).
    bool (*exists)() = nullptr;
    // A fence's reference, taken and dropped by whoever hands it to another thread.
    void (*addFenceReference)(GPUFenceInternals* fence) = nullptr;
    void (*releaseFenceReference)(GPUFenceInternals* fence) = nullptr;
};
GPUFencePoolSteps& GetGPUFencePoolSteps();
