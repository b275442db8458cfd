#pragma once
// A stand-in for the platform's GPU framework: reference-counted objects
// (retain, release, autorelease pools; every call on null is a no-op at the
// call sites through MTLRef) that record what a back end asks of them, with
// answers tests can set on the device.
//
//   MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(MTLCreateSystemDefaultDevice());
//   MTLRef<MTLCommandQueue> queue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
//   MTLCommandBuffer* commands = queue->commandBuffer();          // autoreleased
//   MTLRenderCommandEncoder* pass = commands->renderCommandEncoderWithDescriptor(passDesc);
//   pass->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3, 1);   // recorded in MTLStandIn::CallLog()
//   pass->endEncoding();
//   commands->commit();
//   commands->waitUntilCompleted();
//
// What runs on the CPU, when it is encoded: buffer contents (shared memory),
// texture replaceRegion/getBytes, render-pass load actions (clear values
// written in the attachment's format, don't-care writes 0xCD bytes), store
// actions (a multisample resolve averages the samples), blit copies and mipmap
// generation, views over shared storage. Draws and dispatches are only
// recorded, with the full encoder state. A queue's "GPU" is a thread that
// completes its command buffers in commit order and runs their completed
// handlers there; MTLStandIn::SetManualCompletion holds completion until a
// test releases it.
//
// Threading: objects may be retained and released from any thread; one
// encoder or command buffer is used by one thread at a time; the call log is
// locked.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MTLObject
{
public:
    MTLObject();
    MTLObject(const MTLObject&) = delete;
    MTLObject& operator=(const MTLObject&) = delete;
    virtual ~MTLObject();

    MTLObject* retain();
    void release();
    // Released when the innermost autorelease pool of this thread is drained
    // (or at once, with a logged warning, when none is open).
    MTLObject* autorelease();
    int32_t retainCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const std::string& label() const { return m_Label; }
    void setLabel(const std::string& label) { m_Label = label; }

    // Number of stand-in objects alive (tests check for leaks with it).
    static int LiveObjectCount();

private:
    std::atomic<int32_t> m_RefCount{1};
    std::string m_Label;
};

// A strong reference; null-safe.
template <class T> class MTLRef
{
public:
    MTLRef() = default;
    MTLRef(T* object) : m_Object(object) // retains
    {
        if (m_Object != nullptr)
            m_Object->retain();
    }
    static MTLRef Adopt(T* owned)
    {
        MTLRef ref;
        ref.m_Object = owned;
        return ref;
    }
    MTLRef(const MTLRef& other) : MTLRef(other.m_Object) {}
    MTLRef(MTLRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    MTLRef& operator=(const MTLRef& other)
    {
        MTLRef copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    MTLRef& operator=(MTLRef&& other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    ~MTLRef() { reset(); }
    void reset()
    {
        if (m_Object != nullptr)
            m_Object->release();
        m_Object = nullptr;
    }
    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const MTLRef& o) const { return m_Object == o.m_Object; }
    bool operator!=(const MTLRef& o) const { return m_Object != o.m_Object; }

private:
    T* m_Object = nullptr;
};

// Pushes a pool on construction, drains it on destruction (this thread only).
class NSAutoreleasePool
{
public:
    NSAutoreleasePool();
    ~NSAutoreleasePool();
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    static int OpenPoolCount(); // on this thread
};

typedef uint32_t MTLPixelFormat;
enum : MTLPixelFormat
{
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatA8Unorm = 1,
    MTLPixelFormatR8Unorm = 10,
    MTLPixelFormatR8Unorm_sRGB = 11,
    MTLPixelFormatR16Unorm = 20,
    MTLPixelFormatR16Float = 25,
    MTLPixelFormatRG8Unorm = 30,
    MTLPixelFormatRG8Unorm_sRGB = 31,
    MTLPixelFormatB5G6R5Unorm = 40,
    MTLPixelFormatA1BGR5Unorm = 41,
    MTLPixelFormatABGR4Unorm = 42,
    MTLPixelFormatR32Float = 55,
    MTLPixelFormatRG16Float = 65,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatRGBA8Unorm_sRGB = 71,
    MTLPixelFormatBGRA8Unorm = 80,
    MTLPixelFormatBGRA8Unorm_sRGB = 81,
    MTLPixelFormatRGB10A2Unorm = 90,
    MTLPixelFormatRG32Float = 105,
    MTLPixelFormatRGBA16Float = 115,
    MTLPixelFormatRGBA32Float = 125,
    MTLPixelFormatDepth32Float = 252,
    MTLPixelFormatStencil8 = 253,
    MTLPixelFormatBGR10_XR = 554,
    MTLPixelFormatBGR10_XR_sRGB = 555,
};

// Bytes per pixel of an uncompressed format (0 for block formats and unknown ones).
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format);

enum MTLTextureType : uint32_t
{
    MTLTextureType2D = 2,
    MTLTextureType2DArray = 3,
    MTLTextureType2DMultisample = 4,
    MTLTextureTypeCube = 5,
    MTLTextureTypeCubeArray = 6,
    MTLTextureType3D = 7,
};

enum MTLLoadAction : uint32_t
{
    MTLLoadActionDontCare = 0,
    MTLLoadActionLoad = 1,
    MTLLoadActionClear = 2
};
enum MTLStoreAction : uint32_t
{
    MTLStoreActionDontCare = 0,
    MTLStoreActionStore = 1,
    MTLStoreActionMultisampleResolve = 2,
    MTLStoreActionStoreAndMultisampleResolve = 3,
    MTLStoreActionUnknown = 4
};
enum MTLPrimitiveType : uint32_t
{
    MTLPrimitiveTypePoint = 0,
    MTLPrimitiveTypeLine = 1,
    MTLPrimitiveTypeLineStrip = 2,
    MTLPrimitiveTypeTriangle = 3,
    MTLPrimitiveTypeTriangleStrip = 4
};
enum MTLIndexType : uint32_t
{
    MTLIndexTypeUInt16 = 0,
    MTLIndexTypeUInt32 = 1
};
enum MTLCompareFunction : uint32_t
{
    MTLCompareFunctionNever = 0,
    MTLCompareFunctionLess = 1,
    MTLCompareFunctionEqual = 2,
    MTLCompareFunctionLessEqual = 3,
    MTLCompareFunctionGreater = 4,
    MTLCompareFunctionNotEqual = 5,
    MTLCompareFunctionGreaterEqual = 6,
    MTLCompareFunctionAlways = 7
};
enum MTLCullMode : uint32_t
{
    MTLCullModeNone = 0,
    MTLCullModeFront = 1,
    MTLCullModeBack = 2
};
enum MTLWinding : uint32_t
{
    MTLWindingClockwise = 0,
    MTLWindingCounterClockwise = 1
};
enum MTLTriangleFillMode : uint32_t
{
    MTLTriangleFillModeFill = 0,
    MTLTriangleFillModeLines = 1
};
enum MTLCommandBufferStatus : uint32_t
{
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4
};

struct MTLOrigin
{
    uint32_t x = 0, y = 0, z = 0;
};
struct MTLSize
{
    uint32_t width = 0, height = 0, depth = 0;
};
struct MTLRegion
{
    MTLOrigin origin;
    MTLSize size;
};
inline MTLRegion MTLRegionMake2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    MTLRegion region;
    region.origin = {x, y, 0};
    region.size = {width, height, 1};
    return region;
}
struct MTLViewport
{
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
    bool operator==(const MTLViewport& o) const
    {
        return originX == o.originX && originY == o.originY && width == o.width && height == o.height &&
               znear == o.znear && zfar == o.zfar;
    }
};
struct MTLScissorRect
{
    uint32_t x = 0, y = 0, width = 0, height = 0;
};
struct MTLClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 1;
};

class MTLDevice;
class MTLTexture;
class MTLBuffer;
class MTLFunction;

// Texture storage, shared between a texture and its views.
struct MTLTextureStorage;

struct MTLTextureDescriptor
{
    MTLTextureType textureType = MTLTextureType2D;
    MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1, arrayLength = 1, sampleCount = 1;
    uint32_t usage = 1;       // shader read
    uint32_t storageMode = 0; // 0 shared, 2 private, 3 memoryless

    static MTLTextureDescriptor texture2DDescriptor(MTLPixelFormat format, uint32_t width, uint32_t height,
                                                    bool mipmapped);
};

class MTLTexture : public MTLObject
{
public:
    MTLTextureType textureType() const { return m_Desc.textureType; }
    MTLPixelFormat pixelFormat() const { return m_Format; }
    uint32_t width() const { return m_Desc.width; }
    uint32_t height() const { return m_Desc.height; }
    uint32_t depth() const { return m_Desc.depth; }
    uint32_t mipmapLevelCount() const { return m_LevelCount; }
    uint32_t arrayLength() const { return m_Desc.arrayLength; }
    uint32_t sampleCount() const { return m_Desc.sampleCount; }
    uint32_t usage() const { return m_Desc.usage; }
    uint32_t storageMode() const { return m_Desc.storageMode; }
    bool isFramebufferOnly() const { return m_FramebufferOnly; }
    void setFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    // Slices of storage: arrayLength, x6 for cubes.
    uint32_t sliceCount() const;

    void replaceRegion(const MTLRegion& region, uint32_t level, uint32_t slice, const void* bytes, uint32_t bytesPerRow,
                       uint32_t bytesPerImage);
    void replaceRegion(const MTLRegion& region, uint32_t level, const void* bytes, uint32_t bytesPerRow)
    {
        replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Sample 0 of each pixel of an uncompressed format.
    void getBytes(void* out, uint32_t bytesPerRow, const MTLRegion& region, uint32_t level, uint32_t slice = 0) const;
    // A texture over the same storage (same bytes per pixel), from the given levels and slices.
    MTLTexture* newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, uint32_t firstLevel,
                                              uint32_t levelCount, uint32_t firstSlice, uint32_t sliceCount);
    MTLTexture* newTextureViewWithPixelFormat(MTLPixelFormat format)
    {
        return newTextureViewWithPixelFormat(format, textureType(), 0, mipmapLevelCount(), 0, sliceCount());
    }

    // Stand-in access for the encoders: the bytes of all samples of one image.
    uint8_t* imageBytes(uint32_t level, uint32_t slice);
    size_t imageSize(uint32_t level) const; // bytes of one slice's level, all samples, all depth planes
    uint32_t levelWidth(uint32_t level) const;
    uint32_t levelHeight(uint32_t level) const;
    uint32_t levelDepth(uint32_t level) const;

private:
    friend class MTLDevice;
    MTLTexture(const MTLTextureDescriptor& desc, std::shared_ptr<MTLTextureStorage> storage);
    MTLTextureDescriptor m_Desc;
    MTLPixelFormat m_Format;
    std::shared_ptr<MTLTextureStorage> m_Storage;
    uint32_t m_FirstLevel = 0, m_LevelCount = 1, m_FirstSlice = 0;
    bool m_FramebufferOnly = false;
};

class MTLBuffer : public MTLObject
{
public:
    void* contents() { return m_Bytes.data(); }
    uint32_t length() const { return uint32_t(m_Bytes.size()); }

private:
    friend class MTLDevice;
    explicit MTLBuffer(size_t length) : m_Bytes(length, 0) {}
    std::vector<uint8_t> m_Bytes;
};

class MTLFunction : public MTLObject
{
public:
    const std::string& name() const { return m_Name; }

private:
    friend class MTLLibrary;
    explicit MTLFunction(std::string name) : m_Name(std::move(name)) {}
    std::string m_Name;
};

class MTLLibrary : public MTLObject
{
public:
    // The function when its name is declared in the source (the name followed by '('), else null.
    MTLFunction* newFunctionWithName(const std::string& name);
    const std::string& source() const { return m_Source; }

private:
    friend class MTLDevice;
    explicit MTLLibrary(std::string source) : m_Source(std::move(source)) {}
    std::string m_Source;
};

struct MTLCompileOptions
{
    bool fastMathEnabled = true;
};

struct MTLNSError
{
    std::string localizedDescription;
    std::string localizedFailureReason;
};

enum MTLVertexFormat : uint32_t
{
    MTLVertexFormatInvalid = 0,
    MTLVertexFormatFloat4 = 31
};
enum MTLVertexStepFunction : uint32_t
{
    MTLVertexStepFunctionConstant = 0,
    MTLVertexStepFunctionPerVertex = 1
};
struct MTLVertexAttributeDescriptor
{
    uint32_t format = 0, offset = 0, bufferIndex = 0;
    bool operator==(const MTLVertexAttributeDescriptor& o) const
    {
        return format == o.format && offset == o.offset && bufferIndex == o.bufferIndex;
    }
};
struct MTLVertexBufferLayoutDescriptor
{
    uint32_t stride = 0, stepFunction = MTLVertexStepFunctionPerVertex, stepRate = 1;
    bool used = false;
};
struct MTLVertexDescriptor
{
    MTLVertexAttributeDescriptor attributes[31];
    MTLVertexBufferLayoutDescriptor layouts[31];
};
struct MTLRenderPipelineColorAttachmentDescriptor
{
    MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
    bool blendingEnabled = false;
    uint32_t rgbBlendOperation = 0, alphaBlendOperation = 0;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0;
    uint32_t writeMask = 15;
};
struct MTLRenderPipelineDescriptor
{
    MTLRef<MTLFunction> vertexFunction, fragmentFunction;
    MTLVertexDescriptor vertexDescriptor;
    MTLRenderPipelineColorAttachmentDescriptor colorAttachments[8];
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    std::string label;
};
class MTLRenderPipelineState : public MTLObject
{
public:
    const MTLRenderPipelineDescriptor& descriptor() const { return m_Desc; }

private:
    friend class MTLDevice;
    explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& desc) : m_Desc(desc) {}
    MTLRenderPipelineDescriptor m_Desc;
};
struct MTLStencilDescriptor
{
    uint32_t stencilCompareFunction = MTLCompareFunctionAlways;
    uint32_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
    uint32_t readMask = 0xFF, writeMask = 0xFF;
    bool set = false; // false: the face has no stencil descriptor
};
struct MTLDepthStencilDescriptor
{
    uint32_t depthCompareFunction = MTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    MTLStencilDescriptor frontFaceStencil, backFaceStencil;
    std::string label;
};
class MTLDepthStencilState : public MTLObject
{
public:
    const MTLDepthStencilDescriptor& descriptor() const { return m_Desc; }

private:
    friend class MTLDevice;
    explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& desc) : m_Desc(desc) {}
    MTLDepthStencilDescriptor m_Desc;
};
struct MTLSamplerDescriptor
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    std::string label;
};
class MTLSamplerState : public MTLObject
{
public:
    const MTLSamplerDescriptor& descriptor() const { return m_Desc; }

private:
    friend class MTLDevice;
    explicit MTLSamplerState(const MTLSamplerDescriptor& desc) : m_Desc(desc) {}
    MTLSamplerDescriptor m_Desc;
};
struct MTLComputePipelineDescriptor
{
    MTLRef<MTLFunction> computeFunction;
};
class MTLComputePipelineState : public MTLObject
{
public:
    uint32_t maxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
    MTLFunction* function() const { return m_Function.get(); }

private:
    friend class MTLDevice;
    MTLComputePipelineState(MTLFunction* function, uint32_t maxThreads) : m_Function(function), m_MaxThreads(maxThreads)
    {
    }
    MTLRef<MTLFunction> m_Function;
    uint32_t m_MaxThreads;
};

struct MTLRenderPassAttachmentDescriptor
{
    MTLRef<MTLTexture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    MTLLoadAction loadAction = MTLLoadActionDontCare;
    MTLStoreAction storeAction = MTLStoreActionDontCare;
    MTLRef<MTLTexture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0;
};
struct MTLRenderPassColorAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    MTLClearColor clearColor;
};
struct MTLRenderPassDepthAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct MTLRenderPassStencilAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};
struct MTLRenderPassDescriptor
{
    MTLRenderPassColorAttachmentDescriptor colorAttachments[8];
    MTLRenderPassDepthAttachmentDescriptor depthAttachment;
    MTLRenderPassStencilAttachmentDescriptor stencilAttachment;
};

class MTLCommandQueue;
class MTLCommandBuffer;

// What a render encoder holds when a draw is recorded.
struct MTLBufferBinding
{
    MTLRef<MTLBuffer> buffer;
    uint32_t offset = 0;
};
struct MTLRenderEncoderState
{
    MTLRef<MTLRenderPipelineState> pipeline;
    MTLRef<MTLDepthStencilState> depthStencil;
    uint32_t stencilReference = 0;
    MTLCullMode cullMode = MTLCullModeNone;
    MTLWinding winding = MTLWindingClockwise;
    MTLTriangleFillMode fillMode = MTLTriangleFillModeFill;
    float depthBias = 0, slopeScale = 0, clamp = 0;
    uint32_t depthClipMode = 0; // 0 clip, 1 clamp
    MTLViewport viewport;
    MTLScissorRect scissor;
    MTLBufferBinding vertexBuffers[31], fragmentBuffers[31];
    MTLRef<MTLTexture> vertexTextures[31], fragmentTextures[31];
    MTLRef<MTLSamplerState> vertexSamplers[16], fragmentSamplers[16];
};
struct MTLComputeEncoderState
{
    MTLRef<MTLComputePipelineState> pipeline;
    MTLBufferBinding buffers[31];
    MTLRef<MTLTexture> textures[31];
    MTLRef<MTLSamplerState> samplers[16];
};

// One entry of the call log.
struct MTLCall
{
    enum Kind
    {
        kRenderEncoder, // pass
        kDraw,          // render, primitive, vertexStart/Count, instanceCount
        kDrawIndexed,   // render, primitive, indexCount, indexType, indexBuffer(+offset), instanceCount
        kDrawIndirect,  // render, primitive, indirect buffer(+offset), indexType/indexBuffer when indexed
        kBlitEncoder,
        kBlitCopyTexture, // source/destination, sizes
        kBlitCopyBuffer,
        kGenerateMipmaps,
        kComputeEncoder,
        kDispatch, // compute, groups, threads
        kDispatchIndirect,
        kEndEncoding,
        kCommit
    };
    Kind kind;
    MTLRenderPassDescriptor pass;
    MTLRenderEncoderState render;
    MTLComputeEncoderState compute;
    MTLPrimitiveType primitive = MTLPrimitiveTypeTriangle;
    uint32_t vertexStart = 0, vertexCount = 0, indexCount = 0, instanceCount = 0;
    MTLIndexType indexType = MTLIndexTypeUInt16;
    bool indexed = false;
    MTLBufferBinding indexBuffer, indirectBuffer;
    MTLSize groups, threads, size;
    MTLRef<MTLTexture> source, destination;
    uint32_t sourceSlice = 0, sourceLevel = 0, destinationSlice = 0, destinationLevel = 0;
    MTLOrigin sourceOrigin, destinationOrigin;
};

class MTLCommandEncoder : public MTLObject
{
public:
    virtual void endEncoding();
    bool isEnded() const { return m_Ended; }

protected:
    bool m_Ended = false;
};

class MTLRenderCommandEncoder : public MTLCommandEncoder
{
public:
    void setRenderPipelineState(MTLRenderPipelineState* state) { m_State.pipeline = state; }
    void setDepthStencilState(MTLDepthStencilState* state) { m_State.depthStencil = state; }
    void setStencilReferenceValue(uint32_t value) { m_State.stencilReference = value; }
    void setCullMode(MTLCullMode mode) { m_State.cullMode = mode; }
    void setFrontFacingWinding(MTLWinding winding) { m_State.winding = winding; }
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setDepthClipMode(uint32_t mode) { m_State.depthClipMode = mode; }
    void setTriangleFillMode(MTLTriangleFillMode mode) { m_State.fillMode = mode; }
    void setViewport(const MTLViewport& viewport) { m_State.viewport = viewport; }
    void setScissorRect(const MTLScissorRect& rect) { m_State.scissor = rect; }
    void setVertexBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index);
    void setFragmentBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index);
    void setVertexBufferOffset(uint32_t offset, uint32_t index);
    void setFragmentBufferOffset(uint32_t offset, uint32_t index);
    void setVertexTexture(MTLTexture* texture, uint32_t index);
    void setFragmentTexture(MTLTexture* texture, uint32_t index);
    void setVertexSamplerState(MTLSamplerState* sampler, uint32_t index);
    void setFragmentSamplerState(MTLSamplerState* sampler, uint32_t index);
    void drawPrimitives(MTLPrimitiveType type, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount);
    void drawIndexedPrimitives(MTLPrimitiveType type, uint32_t indexCount, MTLIndexType indexType,
                               MTLBuffer* indexBuffer, uint32_t indexBufferOffset, uint32_t instanceCount);
    void drawPrimitivesIndirect(MTLPrimitiveType type, MTLBuffer* indirect, uint32_t offset);
    void drawIndexedPrimitivesIndirect(MTLPrimitiveType type, MTLIndexType indexType, MTLBuffer* indexBuffer,
                                       uint32_t indexBufferOffset, MTLBuffer* indirect, uint32_t offset);
    // Runs the store actions and resolves.
    void endEncoding() override;
    const MTLRenderEncoderState& state() const { return m_State; }
    const MTLRenderPassDescriptor& passDescriptor() const { return m_Pass; }

private:
    friend class MTLCommandBuffer;
    explicit MTLRenderCommandEncoder(const MTLRenderPassDescriptor& pass);
    void Record(MTLCall& call);
    MTLRenderPassDescriptor m_Pass;
    MTLRenderEncoderState m_State;
};

class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    void copyFromTexture(MTLTexture* source, uint32_t sourceSlice, uint32_t sourceLevel, MTLOrigin sourceOrigin,
                         MTLSize sourceSize, MTLTexture* destination, uint32_t destinationSlice,
                         uint32_t destinationLevel, MTLOrigin destinationOrigin);
    void copyFromBuffer(MTLBuffer* source, uint32_t sourceOffset, MTLBuffer* destination, uint32_t destinationOffset,
                        uint32_t size);
    // Box-filters each level from the one above (uncompressed 8-bit and float formats).
    void generateMipmapsForTexture(MTLTexture* texture);

private:
    friend class MTLCommandBuffer;
    MTLBlitCommandEncoder() = default;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
public:
    void setComputePipelineState(MTLComputePipelineState* state) { m_State.pipeline = state; }
    void setBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index);
    void setTexture(MTLTexture* texture, uint32_t index);
    void setSamplerState(MTLSamplerState* sampler, uint32_t index);
    void dispatchThreadgroups(MTLSize groups, MTLSize threadsPerGroup);
    void dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirect, uint32_t offset, MTLSize threadsPerGroup);
    const MTLComputeEncoderState& state() const { return m_State; }

private:
    friend class MTLCommandBuffer;
    MTLComputeCommandEncoder() = default;
    MTLComputeEncoderState m_State;
};

// Something a command buffer shows once it is scheduled (the layer's drawables).
class MTLDrawable : public MTLObject
{
public:
    virtual void present() = 0;
};

class MTLCommandBuffer : public MTLObject
{
public:
    typedef std::function<void(MTLCommandBuffer*)> Handler;

    MTLCommandBufferStatus status() const { return MTLCommandBufferStatus(m_Status.load(std::memory_order_acquire)); }
    void enqueue();
    void commit();
    void waitUntilScheduled();
    void waitUntilCompleted();
    // Runs on the queue's thread after completion; added before commit.
    void addCompletedHandler(Handler handler);
    // Presented when the buffer is committed (scheduled at once here), in the order
    // asked; a buffer never committed presents nothing.
    void presentDrawable(MTLDrawable* drawable);

    // Autoreleased; the encoder before must have been ended.
    MTLRenderCommandEncoder* renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor& pass);
    MTLBlitCommandEncoder* blitCommandEncoder();
    MTLComputeCommandEncoder* computeCommandEncoder();
    MTLCommandQueue* commandQueue() const { return m_Queue.get(); }

private:
    friend class MTLCommandQueue;
    explicit MTLCommandBuffer(MTLCommandQueue* queue);
    void Complete(); // on the queue's thread
    MTLRef<MTLCommandQueue> m_Queue;
    std::atomic<uint32_t> m_Status{MTLCommandBufferStatusNotEnqueued};
    std::vector<Handler> m_Handlers;
    std::vector<MTLRef<MTLDrawable>> m_Drawables;
};

class MTLCommandQueue : public MTLObject
{
public:
    ~MTLCommandQueue() override;
    // Autoreleased.
    MTLCommandBuffer* commandBuffer();
    MTLDevice* device() const { return m_Device; }
    struct Worker; // the queue's completion thread

private:
    friend class MTLDevice;
    friend class MTLCommandBuffer;
    explicit MTLCommandQueue(MTLDevice* device);
    void Submit(MTLCommandBuffer* buffer);
    MTLDevice* m_Device; // not retained: the queue's owner keeps the device
    std::shared_ptr<Worker> m_Worker;
};

// Answers a test may set before the back end asks.
struct MTLDeviceAnswers
{
    std::string name = "Orrery Stand-in GPU";
    std::vector<int> featureSets = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t sampleCountMask = (1u << 1) | (1u << 2) | (1u << 4); // 1, 2, 4
    bool respondsToSampleCountQuery = true;
    bool declaresSetVertexBufferOffset = true; // MTLRenderCommandEncoder protocol
    bool declaresTextureViews = true;          // MTLTexture protocol
    uint32_t maxTotalThreadsPerThreadgroup = 512;
    bool failCompilation = false; // every library compile reports an error
    bool failPipelines = false;   // every render pipeline creation reports an error
};

class MTLDevice : public MTLObject
{
public:
    explicit MTLDevice(const MTLDeviceAnswers& answers = MTLDeviceAnswers());

    const std::string& name() const { return m_Answers.name; }
    bool supportsFeatureSet(int featureSet) const;
    bool supportsTextureSampleCount(uint32_t count) const;
    // False on a framework without the query (a device answering respondsToSampleCountQuery
    // false) until a method is added to the class; asked then, the query answers false.
    bool respondsToSupportsTextureSampleCount() const;
    // Adds the query to the device class at run time, for devices that lack it.
    static void addSupportsTextureSampleCountMethod(bool (*method)(uint32_t count));
    bool renderEncoderDeclares(const std::string& selector) const;
    bool textureDeclares(const std::string& selector) const;
    MTLDeviceAnswers& answers() { return m_Answers; }

    // New objects, owned by the caller (+1).
    MTLCommandQueue* newCommandQueue();
    MTLBuffer* newBufferWithLength(size_t length, uint32_t options);
    MTLBuffer* newBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    MTLTexture* newTextureWithDescriptor(const MTLTextureDescriptor& desc);
    // An error when the source holds "#error" or compilation is set to fail; the library is made regardless.
    MTLLibrary* newLibraryWithSource(const std::string& source, const MTLCompileOptions& options, MTLNSError* error);
    MTLRenderPipelineState* newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor& desc,
                                                                 MTLNSError* error);
    MTLDepthStencilState* newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor& desc);
    MTLSamplerState* newSamplerStateWithDescriptor(const MTLSamplerDescriptor& desc);
    MTLComputePipelineState* newComputePipelineStateWithFunction(MTLFunction* function, MTLNSError* error);

private:
    MTLDeviceAnswers m_Answers;
};

namespace MTLStandIn
{
// The device MTLCreateSystemDefaultDevice hands out (made on first use).
MTLDevice* DefaultDevice();
// With false, MTLCreateSystemDefaultDevice answers null (a machine without Metal).
void SetDeviceAvailable(bool available);
bool IsDeviceAvailable();

// A copy of the calls recorded since the last clear.
std::vector<MTLCall> CallLog();
void ClearCallLog();

// One line for a call, without addresses: its kind, counts, actions, formats, sizes,
// labels, pipeline functions and binding offsets, so that two runs compare line by line.
std::string DescribeCall(const MTLCall& call);
// Appends the description of every call recorded from now on to the file at `path`
// (truncated first); an empty path stops. False when the file cannot be opened.
bool SetCallTraceFile(const std::string& path);

// Manual completion: committed command buffers wait until released here.
void SetManualCompletion(bool manual);
// Completes up to `count` held command buffers, oldest first, waiting until their
// handlers ran; returns how many were completed.
int CompleteHeldCommandBuffers(int count);
int HeldCommandBufferCount();

// The class names of the framework the stand-in registers with the bundle registry.
const std::vector<std::string>& ClassNames();
extern const char* const kFrameworkPath;
} // namespace MTLStandIn

extern "C" MTLDevice* MTLCreateSystemDefaultDevice();
