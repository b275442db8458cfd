#pragma once
// The Metal interface for native plug-ins: the device, the command buffer and
// encoder being recorded, the open render pass and the textures behind render
// surfaces. Registered under two ids (the interface and its V1 form; both
// tables hold the same functions).
//
//   IOrreryGraphicsMetal* metal = static_cast<IOrreryGraphicsMetal*>(
//       GetOrreryInterfaces()->GetInterfaceSplit(kOrreryGraphicsMetalGUIDHigh, kOrreryGraphicsMetalGUIDLow));
//   void* commandBuffer = metal->CurrentCommandBuffer();   // null between frames or off Metal
//
// Call on the thread that owns the real device (plug-in render callbacks).
// Objects are handed out without a reference, except the pass descriptor copy,
// which the caller owns.
#include <cstdint>

struct RenderSurfaceBase;

constexpr uint64_t kOrreryGraphicsMetalGUIDHigh = 0x992C8EAEA95811E5ull;
constexpr uint64_t kOrreryGraphicsMetalGUIDLow = 0x9A62C4B5B9876117ull;
constexpr uint64_t kOrreryGraphicsMetalV1GUIDHigh = 0x29F8F3D03833465Eull;
constexpr uint64_t kOrreryGraphicsMetalV1GUIDLow = 0x92138551C15D823Dull;

struct IOrreryGraphicsMetal
{
    void* (*MetalBundle)();
    void* (*MetalDevice)();
    void* (*CurrentCommandBuffer)();
    void* (*CurrentCommandEncoder)();
    void (*EndCurrentCommandEncoder)();
    void* (*CurrentRenderPassDescriptor)(); // a copy the caller deletes
    RenderSurfaceBase* (*RenderBufferFromHandle)(void* handle);
    void* (*TextureFromRenderBuffer)(RenderSurfaceBase* surface);
    void* (*AAResolvedTextureFromRenderBuffer)(RenderSurfaceBase* surface);
    void* (*StencilTextureFromRenderBuffer)(RenderSurfaceBase* surface);
};
