#pragma once
// The vocabulary every caller and back end of the graphics device shares: the
// render-state descriptions, buffer and draw records, the render-surface record,
// the render-target setup, eye selectors and the texture and buffer handles.
// Plain records without behaviour; producers zero a state description before
// filling it, so two descriptions name the same state exactly when their bytes
// are equal:
//
//   GfxBlendState blend;                        // zeroed by its constructor, then the neutral values
//   blend.renderTarget[0].srcBlend = kBlendSrcAlpha;
//   const DeviceBlendState* state = GetGfxDevice().CreateBlendState(blend);
//   GetGfxDevice().SetBlendState(state);         // equal descriptions give the same object
//
// Kept light: included by every user of the device.
#include "Runtime/Threads/AsyncFence.h"
#include "Runtime/Math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Texture dimensions: 0 unknown, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array, 7 buffer.
enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
    kTexDimBuffer = 7
};

enum GraphicsFormat : int32_t;
enum TextureFormat : int32_t;
enum RenderTextureFormat : int32_t;
enum DepthBufferFormat : int32_t;
enum TextureColorSpace : int32_t;
enum GraphicsTier : int32_t;
enum ShaderGpuProgramType : int32_t;

// Shader stages; a program set holds one program per stage.
enum ShaderType : int32_t
{
    kShaderVertex = 0,
    kShaderFragment = 1,
    kShaderHull = 2,
    kShaderDomain = 3,
    kShaderGeometry = 4,
    kShaderCompute = 5,
    kShaderTypeCount = 6
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = 7
};

// -1 is the device's "no override" of the forced cull mode.
enum CullMode : int32_t
{
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2
};

enum GfxRTLoadAction : int32_t
{
    kGfxRTLoadActionLoad = 0,
    kGfxRTLoadActionClear = 1,
    kGfxRTLoadActionDontCare = 2
};

enum GfxRTStoreAction : int32_t
{
    kGfxRTStoreActionStore = 0,
    kGfxRTStoreActionResolve = 1,
    kGfxRTStoreActionStoreAndResolve = 2,
    kGfxRTStoreActionDontCare = 3
};

enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1
};

enum MonoOrStereoscopicEye : int32_t
{
    kMonoOrStereoscopicEyeLeft = 0,
    kMonoOrStereoscopicEyeRight = 1,
    kMonoOrStereoscopicEyeMono = 2
};

enum TargetEyeMask : int32_t
{
    kTargetEyeMaskNone = 0,
    kTargetEyeMaskLeft = 1,
    kTargetEyeMaskRight = 2,
    kTargetEyeMaskBoth = 3
};

// 0 off, 1 side by side, 2 instancing, 3 multiview.
enum SinglePassStereo : int32_t
{
    kSinglePassStereoNone = 0,
    kSinglePassStereoSideBySide = 1,
    kSinglePassStereoInstancing = 2,
    kSinglePassStereoMultiview = 3
};

enum GfxBufferMode : int32_t
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeStreamOut = 2,
    kGfxBufferModeGPUWritten = 3
};

// Bit 0 vertex, bit 1 index, bits 2 to 6 compute kinds.
typedef uint32_t GfxBufferTarget;
enum : uint32_t
{
    kGfxBufferTargetVertex = 1u << 0,
    kGfxBufferTargetIndex = 1u << 1,
    kGfxBufferTargetRaw = 1u << 2,
    kGfxBufferTargetStructured = 1u << 3,
    kGfxBufferTargetAppend = 1u << 4,
    kGfxBufferTargetCounter = 1u << 5,
    kGfxBufferTargetIndirectArgs = 1u << 6
};

typedef uint32_t GfxUpdateBufferFlags;
typedef uint32_t SurfaceCreateFlags;
enum : uint32_t
{
    kSurfaceCreateNotCreated = 0x40,
    kSurfaceCreateDynamicScale = 0x100,
    kSurfaceCreateNoDepthScale = 0x1000,
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceCreateFlipped = 0x8000
};

typedef uint32_t ShaderChannelMask;
typedef uint32_t GfxCreateDeviceFlags;
typedef uint32_t TextureUploadFlags;
// A constant buffer's name id (low 32 bits) and size in bytes (high 32 bits).
typedef uint64_t CbKey;

struct TextureID
{
    uint32_t m_ID = 0; // 0: no texture
    constexpr TextureID() = default;
    constexpr explicit TextureID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    constexpr bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
    constexpr bool operator<(const TextureID& o) const { return m_ID < o.m_ID; }
};

struct ComputeBufferID
{
    uint32_t m_ID = 0; // 0: no buffer
    constexpr ComputeBufferID() = default;
    constexpr explicit ComputeBufferID(uint32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const ComputeBufferID& o) const { return m_ID == o.m_ID; }
    constexpr bool operator!=(const ComputeBufferID& o) const { return m_ID != o.m_ID; }
};

// A typed handle of one pointer; the tag only keeps handle kinds apart.
template <class Tag, class T> struct ObjectHandle
{
    T object = nullptr;
    constexpr ObjectHandle() = default;
    constexpr explicit ObjectHandle(T inObject) : object(inObject) {}
    constexpr bool IsValid() const { return object != nullptr; }
    constexpr bool operator==(const ObjectHandle& o) const { return object == o.object; }
    constexpr bool operator!=(const ObjectHandle& o) const { return object != o.object; }
    void Reset() { object = nullptr; }
};

struct RenderSurfaceBase;
struct RenderSurface_Tag;
struct ComputeProgram_Tag;
struct ConstantBuffer_Tag;
typedef ObjectHandle<RenderSurface_Tag, RenderSurfaceBase*> RenderSurfaceHandle;
typedef ObjectHandle<ComputeProgram_Tag, void*> ComputeProgramHandle;
typedef ObjectHandle<ConstantBuffer_Tag, void*> ConstantBufferHandle;

// Blend factors and operations are the shader-state numbering (0 zero, 1 one, ...).
enum : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
    kBlendOpAdd = 0
};

// Comparison functions: 0 disabled, 1 never, 2 less, 3 equal, 4 less-equal,
// 5 greater, 6 not equal, 7 greater-equal, 8 always.
enum : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8
};

struct GfxBlendRenderTarget
{
    uint8_t writeMask; // red bit 3, green 2, blue 1, alpha 0
    uint8_t srcBlend;  // colour
    uint8_t dstBlend;
    uint8_t srcBlendAlpha; // alpha
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    uint8_t reserved;
};

struct GfxBlendState
{
    GfxBlendRenderTarget renderTarget[8];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
    uint8_t reserved[2];

    // The neutral record: every target writes all channels, source one,
    // destination zero, add; the bytes left over stay zero.
    GfxBlendState()
    {
        std::memset(this, 0, sizeof(*this));
        for (GfxBlendRenderTarget& rt : renderTarget)
        {
            rt.writeMask = 15;
            rt.srcBlend = rt.srcBlendAlpha = kBlendOne;
        }
    }
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLess;
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t reserved = 0;
    uint8_t stencilFuncFront = kFuncAlways;
    uint8_t stencilPassOpFront = 0;
    uint8_t stencilFailOpFront = 0;
    uint8_t stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = kFuncAlways;
    uint8_t stencilPassOpBack = 0;
    uint8_t stencilFailOpBack = 0;
    uint8_t stencilZFailOpBack = 0;
};

struct GfxRasterState
{
    CullMode cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t reserved[3];

    GfxRasterState()
    {
        std::memset(this, 0, sizeof(*this));
        cullMode = kCullBack;
        depthClip = 1;
    }
};

// Device state objects begin with their description; back ends add what they
// precompute. Made only by the device's Create*State, which interns them.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// 0 compare depths, 1 raw depth, 2 not a depth texture.
enum ShadowSamplingMode : int32_t
{
    kShadowSamplingCompareDepths = 0,
    kShadowSamplingRawDepth = 1,
    kShadowSamplingNone = 2
};

struct GfxTextureSamplingParams
{
    TextureDimension dimension = kTexDim2D;
    int32_t filterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t wrapU = 0;      // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    uint8_t hasMips = 0;
    int32_t colorSpace = 0;
    ShadowSamplingMode shadowSamplingMode = kShadowSamplingNone;
};

struct GfxBufferDesc
{
    uint64_t size = 0;
    GfxBufferTarget target = 0;
    GfxBufferMode mode = kGfxBufferModeImmutable;
    uint32_t label = 0;
    uint32_t stride = 0;
    ComputeBufferID computeBufferID;

    bool operator==(const GfxBufferDesc& o) const
    {
        return size == o.size && target == o.target && mode == o.mode && label == o.label && stride == o.stride &&
               computeBufferID == o.computeBufferID;
    }
    bool operator!=(const GfxBufferDesc& o) const { return !(*this == o); }
};

// The base of every device buffer: the links of the device's live-buffer list,
// then the description it was made from.
struct GfxBufferListNode
{
    GfxBufferListNode* next = nullptr;
    GfxBufferListNode* prev = nullptr;
};

class GfxBuffer : public GfxBufferListNode
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() = default;
    const GfxBufferDesc& GetDesc() const { return m_Desc; }

protected:
    GfxBufferDesc m_Desc;
};

struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0; // 0 repeats one vertex for all
};

struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t firstInstance = 0;
};

struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    SurfaceCreateFlags flags;
    TextureDimension dim;
    uint8_t loadAction;  // GfxRTLoadAction
    uint8_t storeAction; // GfxRTStoreAction
    uint8_t colorSurface;
    uint8_t backBuffer;
    RenderSurfaceBase* resolveSurface;
};

struct GfxRenderTargetSetup
{
    RenderSurfaceHandle color[8];
    RenderSurfaceHandle depth;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[8] = {};
    uint8_t colorStoreAction[8] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// The 16-byte texture binding record of SetTextures and of prepared values.
struct GfxTextureParam
{
    int32_t textureIndex = 0;
    int32_t samplerIndex = -1;
    uint8_t multiSampled = 0;
    uint8_t padding[3] = {};
    TextureID texture;
};
static_assert(sizeof(GfxTextureParam) == 16, "GfxTextureParam is a 16-byte record");

// The 8-byte sampler binding record of SetSamplers.
struct GfxSamplerParam
{
    int32_t bindPoint = 0;
    uint32_t sampler = 0;
};
static_assert(sizeof(GfxSamplerParam) == 8, "GfxSamplerParam is an 8-byte record");

enum GfxDefaultVertexBufferType : int32_t
{
    kGfxDefaultVertexBufferBlackWhite = 0,   // 16 bytes a vertex
    kGfxDefaultVertexBufferNormalTangent = 1 // 28 bytes a vertex
};

enum GfxPresentMode : int32_t
{
    kPresentBeforeUpdate = 0,
    kPresentAfterDraw = 1
};

enum ComputeQueueType : int32_t
{
    kComputeQueueBackground = 0,
    kComputeQueueUrgent = 1
};

enum SynchronisationStage : int32_t
{
    kSyncStageVertexProcessing = 0,
    kSyncStagePixelProcessing = 1
};

// The id and data of a native plug-in render event.
typedef void (*OrreryRenderingEvent)(int eventId);
typedef void (*OrreryRenderingEventAndData)(int eventId, void* data);

struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// Async render-command blocks (recorded jobs whose work the device runs).
struct GfxDeviceAsyncCommand
{
    struct Arg;
    struct ArrayScratch;
    typedef void Func(ArrayScratch* scratch, const Arg* arg);
};

// Compute resource bindings.
// The counter of a compute buffer as a kernel sees it: its atomic-counter binding
// and byte offset there; negative when the kernel uses no counter.
struct ComputeBufferCounter
{
    int32_t bindIndex = -1;
    int32_t offset = -1;
};

// What one dispatch binds (UpdateComputeResources), as a kernel's runtime record
// holds it: input textures, built-in samplers, input buffers and random-write
// outputs, at most kMaxComputeBindings of each. A texture's bind point holds the
// texture unit in its low 16 bits; a built-in sampler's entry holds its inline
// sampler type in its high 16 bits (-1: none). An output whose bind point has
// kComputeBindingImage set is a texture bound as an image at the rest of the
// bind point; otherwise a buffer bound as storage.
struct ComputeResourceBindings
{
    static constexpr int kMaxComputeBindings = 16;
    static constexpr uint32_t kComputeBindingImage = 0x80000000u;

    uint32_t textureCount = 0;
    TextureID textures[kMaxComputeBindings];
    TextureDimension textureDimensions[kMaxComputeBindings] = {};
    int32_t textureBindPoints[kMaxComputeBindings] = {};
    uint32_t builtinSamplerCount = 0;
    int32_t builtinSamplers[kMaxComputeBindings] = {};
    uint32_t inBufferCount = 0;
    ComputeBufferID inBuffers[kMaxComputeBindings];
    int32_t inBufferBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter inBufferCounters[kMaxComputeBindings];
    uint32_t outCount = 0;
    ComputeBufferID outBuffers[kMaxComputeBindings];
    TextureID outTextures[kMaxComputeBindings];
    TextureDimension outTextureDimensions[kMaxComputeBindings] = {};
    uint32_t outBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter outCounters[kMaxComputeBindings];
};
