#pragma once
// The fixed records of the commands with hand-written payloads, shared by the
// client that writes them and the worker that reads them (GfxStreamWrite and
// GfxStreamRead copy each one whole, at 8-byte alignment when it holds a
// pointer). Plain data; no threading of their own.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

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

// OrreryRenderingExtTextureUpdateParams, a plug-in record of fixed layout (32
// bytes, 8-aligned), travels as its bytes.
constexpr size_t kGfxTextureUpdateParamsSize = 32;
