// Device calls made of the input, on a pool of valid objects, made three ways:
// on a recording device directly, through the threaded client with its render
// thread, and recorded into a display list that the client then replays. The
// three must reach their devices as the same calls, naming the same buffers and
// surfaces of the device's own making (the client's objects resolved to them);
// anything else traps. Buffers and surfaces are also made and destroyed on the
// way, outside recordings.
#include "Fuzz/FuzzEngine.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Turns the input into call arguments. Past the end Byte gives 0, so a call cut off by the end of
// the input is still made, with zeros for the rest: Small then gives 0 and Float -8.
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    // Byte 0 gives -8, 128 gives 0 and 255 gives 7.9375; steps of 1/16 are exact in a float.
    float Float() { return float(int(Byte()) - 128) / 16.0f; }
    int Small(int limit) { return int(Byte()) % limit; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// The recording device that names the buffers and surfaces it is given by the
// order it made them in, and traps on one it did not make.
class FuzzDevice : public RenderThreadRecordingDevice
{
public:
    using Base = RenderThreadRecordingDevice;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, GfxUpdateBufferFlags flags) override
    {
        GfxBuffer* buffer = Base::CreateBuffer(desc, data, flags);
        // Addresses differ from device to device, so objects are compared by a name made of their
        // place in the order of creation. Buffers and surfaces share the counter: a buffer, a
        // surface and a buffer become b0, s1 and b2.
        m_Names[buffer] = "b" + std::to_string(m_Made++);
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Noted while the name still exists; afterwards the entry must go, since a later
        // allocation may get the same address. From then on a use of the deleted buffer traps,
        // unless the address has been given out again.
        Use("delete", buffer);
        m_Names.erase(buffer);
        Base::DeleteBuffer(buffer);
    }
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        RenderSurfaceBase* surface = Base::AllocRenderSurface(color);
        m_Names[surface] = "s" + std::to_string(m_Made++);
        return surface;
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        Use("dealloc", surface);
        m_Names.erase(surface);
        Base::DeallocRenderSurface(surface);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags flags) override
    {
        Use("update", buffer);
        Base::UpdateBuffer(buffer, data, flags);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* decl,
                     ShaderChannelMask channels) override
    {
        // Drawing without an index buffer is noted as "draw null", so a lost or an added index
        // buffer shows up in the comparison.
        Use("draw", indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            Use("stream", streams[i].buffer);
        Base::DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, decl, channels);
    }
    using Base::DrawBuffers;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             VertexDeclaration* decl, ShaderChannelMask channels, GfxPrimitiveType topology,
                             ComputeBufferID args, uint32_t offset) override
    {
        Use("indirect", indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            Use("stream", streams[i].buffer);
        Base::DrawBuffersIndirect(indexBuffer, streams, streamCount, decl, channels, topology, args, offset);
    }
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skin, GPUSkinPoseBuffer* pose, GfxBuffer* dest,
                   int vertexCount, int bones, ShaderChannelMask channels, bool last) override
    {
        Use("skin", source.buffer);
        Use("skin", skin);
        Use("skin", dest);
        Base::SkinOnGPU(source, skin, pose, dest, vertexCount, bones, channels, last);
    }
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
    {
        Use("compute", buffer);
        Base::SetComputeBufferData(buffer, data, size, offset);
    }
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        for (int i = 0; i < setup.colorCount && i < 8; ++i)
            Use("target", setup.color[i].object);
        Use("target", setup.depth.object);
        Base::SetRenderTargetsImpl(setup);
    }
    void DiscardContents(RenderSurfaceHandle& handle) override
    {
        Use("discard", handle.object);
        Base::DiscardContents(handle);
    }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        Use("resolve", source.object);
        Use("resolve", destination.object);
        Base::ResolveColorSurface(source, destination);
    }

    // One entry for each object noted by a call, in call order; Compare checks it beside the text
    // of the calls.
    std::vector<std::string> m_Uses;

private:
    // Adds what and the object's name to m_Uses. Null and the two back surfaces come before the
    // lookup because they are not in m_Names: the back surfaces are members of the device and are
    // not made through AllocRenderSurface. Everything else must be a live object of this device; a
    // client object passed on unresolved stops the run here.
    void Use(const char* what, const void* object)
    {
        if (object == nullptr)
            return m_Uses.push_back(std::string(what) + " null");
        if (object == &m_ContextColor || object == &m_ContextDepth)
            return m_Uses.push_back(std::string(what) + (object == &m_ContextColor ? " back colour" : " back depth"));
        auto found = m_Names.find(object);
        if (found == m_Names.end())
        {
            std::fprintf(stderr, "%s: an object the device did not make\n", what);
            __builtin_trap();
        }
        m_Uses.push_back(std::string(what) + " " + found->second);
    }
    std::map<const void*, std::string> m_Names;
    // Never counted down, so the name of a deleted object is not given out a second time.
    int m_Made = 0;
};

// Objects each device makes for itself before the calls: two of each state
// kind (the client's records stand for the real states), a pose buffer, ten
// buffers and two colour and depth targets; the calls add and remove buffers
// and targets of their own.
struct ObjectPool
{
    const DeviceBlendState* blend[2];
    const DeviceDepthState* depth[2];
    const DeviceStencilState* stencil[2];
    const DeviceRasterState* raster[2];
    GPUSkinPoseBuffer* pose;
    // Fixed uses by index: 0 to 3 are vertex streams, skinning sources and compute targets, 5 is
    // the skin, 6 the skinning output and 9 the index buffer. Case 20 of RunCalls updates one of
    // the ten.
    GfxBuffer* buffers[10];
    RenderSurfaceHandle color[2];
    RenderSurfaceHandle depthTarget[2];
    std::vector<GfxBuffer*> madeBuffers;
    // Filled in pairs, colour then depth, so back() is a depth target and the entry before it the
    // matching colour target. Stays empty in recordings, where the cases that make surfaces are
    // out of reach.
    std::vector<RenderSurfaceHandle> madeSurfaces;
};

GfxBuffer* MakeBuffer(GfxDevice& device, size_t size, bool withData)
{
    // Holds 256 bytes, so a buffer made with data must not be larger. The pool asks for 64 and
    // case 25 of RunCalls for 16 * (1 + 15) = 256 at most.
    static uint8_t s_Initial[256];
    for (size_t i = 0; i < sizeof(s_Initial); ++i)
        s_Initial[i] = uint8_t(i * 5);
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    return device.CreateBuffer(desc, withData ? s_Initial : nullptr, 0);
}

// Runs once for each device and must make the same calls in the same order, because FuzzDevice
// names objects by that order. Pointers in the pool belong to the device that made them and must
// not be passed to another.
ObjectPool MakePool(GfxDevice& device)
{
    ObjectPool pool;
    for (int i = 0; i < 2; ++i)
    {
        // The two states of a kind differ in one field, so mixing them up gives a different state:
        // depthFunc 2 or 3, readMask 3 or 4.
        GfxBlendState blend;
        blend.alphaToMask = uint8_t(i);
        GfxDepthState depth;
        depth.depthFunc = uint8_t(2 + i);
        GfxStencilState stencil;
        stencil.readMask = uint8_t(3 + i);
        GfxRasterState raster;
        raster.depthBias = float(i);
        pool.blend[i] = device.CreateBlendState(blend);
        pool.depth[i] = device.CreateDepthState(depth);
        pool.stencil[i] = device.CreateStencilState(stencil);
        pool.raster[i] = device.CreateRasterState(raster);
    }
    pool.pose = device.CreateGPUSkinPoseBuffer();
    for (int i = 0; i < 10; ++i)
        pool.buffers[i] = MakeBuffer(device, 64, i % 2 == 0);
    for (int i = 0; i < 2; ++i)
    {
        pool.color[i] = device.CreateRenderColorSurface(TextureID(100 + i), 16 << i, 16, 1, 1, kTexDim2D,
                                                        RenderTextureFormat(0), SurfaceCreateFlags(0));
        pool.depthTarget[i] = device.CreateRenderDepthSurface(TextureID(110 + i), 16 << i, 16, 1, 1, kTexDim2D,
                                                              DepthBufferFormat(2), SurfaceCreateFlags(0));
    }
    return pool;
}

void DestroyPool(GfxDevice& device, ObjectPool& pool)
{
    // The calls may have left one of the surfaces below bound, so the back buffer is bound before
    // they are destroyed.
    GfxRenderTargetSetup back;
    back.colorCount = 1;
    back.color[0].object = device.GetBackBufferColorSurface();
    back.depth.object = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(back);
    device.DeleteGPUSkinPoseBuffer(pool.pose);
    // Destruction reaches the records too, so its order has to be the same for both devices.
    for (GfxBuffer* buffer : pool.buffers)
        device.DeleteBuffer(buffer);
    for (GfxBuffer* buffer : pool.madeBuffers)
        device.DeleteBuffer(buffer);
    for (int i = 0; i < 2; ++i)
    {
        device.DestroyRenderSurface(pool.color[i]);
        device.DestroyRenderSurface(pool.depthTarget[i]);
    }
    for (RenderSurfaceHandle& surface : pool.madeSurfaces)
        device.DestroyRenderSurface(surface);
}

GfxBuffer* PoolBuffer(const ObjectPool& pool, int index)
{
    return pool.buffers[index];
}

Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// The calls of the input that a display list can keep come first (cases 0 to
// 20): waits, creation and destruction, uploads, buffer bytes and GPU fences
// are left to the direct and threaded runs.
void RunCalls(GfxDevice& device, ObjectPool& pool, const uint8_t* data, size_t size, bool forRecording)
{
    // Each run reads from the start of the input, so both devices are given the same calls and
    // arguments as long as their pools have changed in the same way.
    InputReader input(data, size);
    // Shared by the cases that send bytes and refilled by the next one, so a pointer into it is of
    // no use to a device once the call has returned. The largest fill is 255 * 256 = 65280 bytes,
    // in case 21.
    static uint8_t s_Bytes[65536];
    while (!input.AtEnd())
    {
        // One byte picks the call: 25 % 21 = 4 sets the world matrix in a recording, 25 % 29 = 25
        // makes a buffer otherwise. Both runs of one input must get the same flag, or they would
        // read different calls from it.
        switch (input.Small(forRecording ? 21 : 29))
        {
        case 0:
            device.Clear(GfxClearFlags(input.Small(8)), ColorRGBAf(input.Float(), input.Float(), 0, 1), input.Float(),
                         input.Byte());
            break;
        case 1:
            device.SetViewport(RectT<int>(input.Byte(), input.Byte(), input.Byte(), input.Byte()));
            break;
        case 2:
            device.SetScissorRect(RectT<int>(input.Byte(), input.Byte(), input.Byte(), input.Byte()));
            break;
        case 3:
            device.DisableScissor();
            break;
        case 4:
        {
            Matrix4x4f matrix;
            for (int i = 0; i < 16; ++i)
                matrix.GetPtr()[i] = input.Float();
            device.SetWorldMatrix(matrix);
            break;
        }
        case 5:
        {
            VertexStreamSource streams[4];
            DrawBuffersRange ranges[4] = {};
            const int streamCount = input.Small(5);
            const int rangeCount = input.Small(5);
            for (int i = 0; i < streamCount; ++i)
            {
                streams[i].buffer = PoolBuffer(pool, input.Small(4));
                streams[i].stride = input.Byte();
            }
            for (int i = 0; i < rangeCount; ++i)
            {
                ranges[i].topology = GfxPrimitiveType(input.Small(6));
                ranges[i].firstVertex = input.Byte();
                ranges[i].vertexCount = input.Byte();
                ranges[i].indexCount = input.Byte();
            }
            // The client sends no array for a count of 0.
            device.DrawBuffers(input.Small(2) ? PoolBuffer(pool, 9) : nullptr, 2, streamCount != 0 ? streams : nullptr,
                               streamCount, rangeCount != 0 ? ranges : nullptr, rangeCount, nullptr, input.Byte());
            break;
        }
        case 6:
        {
            const size_t bytes = size_t(input.Byte()) * 4;
            for (size_t i = 0; i < bytes; ++i)
                s_Bytes[i] = uint8_t(i * 13);
            device.UpdateConstantBuffer(input.Byte(), bytes != 0 ? s_Bytes : nullptr, bytes);
            break;
        }
        case 7:
            device.SetGlobalDepthBias(input.Float(), input.Float());
            break;
        case 8:
            device.ImmediateTexCoord(input.Small(8), input.Float(), input.Float(), input.Float());
            break;
        case 9:
            // Only a change reaches the render thread, so only changes are made.
            device.SetInvertProjectionMatrix(!device.GetInvertProjectionMatrix());
            break;
        case 10:
            device.SetSinglePassStereoEyeMask(TargetEyeMask(input.Small(4)));
            break;
        case 11:
            // The states come from the pool of the same device: the client takes its own records,
            // not the states of the device behind it.
            device.SetBlendState(pool.blend[input.Small(2)]);
            device.SetDepthState(pool.depth[input.Small(2)]);
            device.SetStencilState(pool.stencil[input.Small(2)], input.Byte());
            device.SetRasterState(pool.raster[input.Small(2)]);
            break;
        case 12:
        {
            GfxTextureParam textures[4];
            const int count = input.Small(5);
            for (int i = 0; i < count; ++i)
            {
                textures[i].textureIndex = input.Small(16);
                textures[i].samplerIndex = input.Small(17) - 1;
                textures[i].multiSampled = uint8_t(input.Small(2));
                textures[i].texture = TextureID(input.Byte());
            }
            device.SetTextures(ShaderType(input.Small(kShaderTypeCount)), count, count != 0 ? textures : nullptr);
            break;
        }
        case 13:
        {
            GfxSamplerParam samplers[4];
            const int count = input.Small(5);
            for (int i = 0; i < count; ++i)
                samplers[i] = {input.Small(16), input.Byte()};
            device.SetSamplers(ShaderType(input.Small(kShaderTypeCount)), count, count != 0 ? samplers : nullptr);
            break;
        }
        case 14:
        {
            CbKey from[4], to[4];
            const size_t count = size_t(input.Small(5));
            for (size_t i = 0; i < count; ++i)
            {
                // The key's low half comes from a byte and its upper half is 0 to 3: bytes 5 and 2
                // give 0x200000005. The cast has to come before the shift, as an int has no bit
                // 32.
                from[i] = CbKey(input.Byte()) | (CbKey(input.Small(4)) << 32);
                to[i] = input.Byte();
            }
            device.AdjustInstancingConstantBufferBindings(count != 0 ? from : nullptr, count != 0 ? to : nullptr, count,
                                                          input.Byte());
            break;
        }
        case 15:
        {
            // No properties: nothing reaches the device, directly or not.
            ShaderPropertySheet sheet;
            // An odd byte adds the property, and only then are its values read, so the choices
            // decide how many bytes the call takes up.
            if (input.Small(2))
                sheet.SetFloat(PropertyName("_Glow"), input.Float());
            if (input.Small(2))
                sheet.SetVector(PropertyName("_Tint"), Vector4f(input.Float(), input.Float(), input.Float(), 1));
            // Computed once the last property is in, so that the hash covers the sheet as it is
            // sent.
            sheet.ComputeHash();
            if (sheet.GetPropertyCount() != 0)
                device.SetShaderPropertiesCopied(sheet);
            break;
        }
        case 16:
        {
            VertexStreamSource streams[4];
            const int streamCount = input.Small(5);
            for (int i = 0; i < streamCount; ++i)
            {
                streams[i].buffer = PoolBuffer(pool, input.Small(4));
                streams[i].stride = input.Byte();
            }
            device.DrawBuffersIndirect(input.Small(2) ? PoolBuffer(pool, 9) : nullptr,
                                       streamCount != 0 ? streams : nullptr, streamCount, nullptr, input.Byte(),
                                       GfxPrimitiveType(input.Small(6)), ComputeBufferID(input.Byte()),
                                       uint32_t(input.Byte()) * 4);
            break;
        }
        case 17:
        {
            VertexStreamSource source;
            source.buffer = PoolBuffer(pool, input.Small(4));
            source.stride = input.Byte();
            // Skin and output are buffers 5 and 6 while the source is one of 0 to 3, so no buffer
            // is read and written in one call. The bone count is 1, 2 or 4.
            device.SkinOnGPU(source, PoolBuffer(pool, 5), pool.pose, PoolBuffer(pool, 6), input.Byte(),
                             1 << input.Small(3), input.Small(8), input.Small(2) != 0);
            break;
        }
        case 18:
        {
            ComputeResourceBindings bindings;
            bindings.textureCount = uint32_t(input.Small(3));
            for (uint32_t i = 0; i < bindings.textureCount; ++i)
            {
                bindings.textures[i] = TextureID(input.Byte());
                bindings.textureBindPoints[i] = input.Small(8);
            }
            bindings.inBufferCount = uint32_t(input.Small(3));
            for (uint32_t i = 0; i < bindings.inBufferCount; ++i)
                bindings.inBuffers[i] = ComputeBufferID(input.Byte());
            bindings.outCount = uint32_t(input.Small(3));
            device.UpdateComputeResources(bindings);
            break;
        }
        case 19:
        {
            // The pool's targets (a made one when there is one), or the back buffer.
            GfxRenderTargetSetup setup;
            setup.colorCount = 1;
            // 0 and 1 take a pool pair, 2 the newest made pair, 3 the back buffer. In a recording
            // no surfaces have been made, so 2 means the back buffer there too.
            const int which = input.Small(4);
            if (which < 2)
            {
                setup.color[0] = pool.color[which];
                setup.depth = pool.depthTarget[which];
            }
            else if (which == 2 && pool.madeSurfaces.size() >= 2)
            {
                setup.color[0] = pool.madeSurfaces[pool.madeSurfaces.size() - 2];
                setup.depth = pool.madeSurfaces.back();
            }
            else
            {
                setup.color[0].object = device.GetBackBufferColorSurface();
                setup.depth.object = device.GetBackBufferDepthSurface();
            }
            device.SetRenderTargets(setup);
            break;
        }
        case 20:
        {
            const int which = input.Small(2);
            switch (input.Small(3))
            {
            case 0:
            {
                // A copy, because DiscardContents takes the handle by reference and may change it;
                // the pool needs its own for later calls and DestroyPool.
                RenderSurfaceHandle handle = input.Small(2) ? pool.color[which] : pool.depthTarget[which];
                device.DiscardContents(handle);
                break;
            }
            case 1:
                device.ResolveColorSurface(pool.color[which], pool.color[1 - which]);
                break;
            default:
            {
                // 64 bytes is the size of the pool's buffers, so each of the ten can be filled
                // from here.
                for (int i = 0; i < 64; ++i)
                    s_Bytes[i] = uint8_t(i + which);
                device.UpdateBuffer(PoolBuffer(pool, input.Small(10)), s_Bytes, 0);
                break;
            }
            }
            break;
        }
        case 21:
        {
            // Up to 64 KiB in place; from 4 KiB on, bigger than some chunks.
            const int bytes = int(input.Byte()) * 256;
            for (int i = 0; i < bytes; ++i)
                s_Bytes[i] = uint8_t(i ^ bytes);
            // No bytes travel as no data.
            device.UploadTexture2D(TextureID(11 + input.Small(4)), kTexDim2D, bytes != 0 ? s_Bytes : nullptr, bytes,
                                   16, 16,
                                   GraphicsFormat(4), 1, 0, 0);
            break;
        }
        case 22:
        {
            uint8_t pixel[4];
            device.CaptureScreenshot(0, 0, 1, 1, pixel);
            break;
        }
        case 23:
        {
            const size_t bytes = size_t(input.Byte()) * 16;
            for (size_t i = 0; i < bytes; ++i)
                s_Bytes[i] = uint8_t(i * 7 + bytes);
            device.SetComputeBufferData(PoolBuffer(pool, input.Small(4)), bytes != 0 ? s_Bytes : nullptr, bytes,
                                        size_t(input.Byte()) * 4);
            break;
        }
        case 24:
        {
            // Fake fences: the device only prints them.
            auto* fence = reinterpret_cast<GPUFenceInternals*>(uintptr_t(0x20000 + 0x40 * input.Small(4)));
            // An odd byte creates the fence and an even one waits on it, so a wait can come before
            // its creation. The four addresses are constants, which keeps the printed calls alike.
            if (input.Small(2))
                device.CreateGPUFence(fence, SynchronisationStage(input.Small(2)));
            else
                device.WaitOnGPUFence(fence, SynchronisationStage(input.Small(2)));
            break;
        }
        case 25:
            // With eight buffers alive the call is skipped and its argument bytes stay unread.
            // Both pools hold the same number at this point, so the runs still read on from the
            // same byte.
            if (pool.madeBuffers.size() < 8)
                pool.madeBuffers.push_back(MakeBuffer(device, size_t(16) * (1 + input.Small(16)), input.Small(2) != 0));
            break;
        case 26:
            if (!pool.madeBuffers.empty())
            {
                // The list is not empty, so the limit of Small is at least 1. Only made buffers
                // are deleted here; the pool's ten stay valid for the other cases.
                const size_t index = size_t(input.Small(int(pool.madeBuffers.size())));
                device.DeleteBuffer(pool.madeBuffers[index]);
                pool.madeBuffers.erase(pool.madeBuffers.begin() + long(index));
            }
            break;
        case 27:
            // Two are added at a time, so there are at most six, three pairs.
            if (pool.madeSurfaces.size() < 6)
            {
                const int width = 4 << input.Small(4);
                // Ids are 120, 122 and 124. Case 28 removes the newest pair first, so an id is not
                // taken up again while its surface lives.
                pool.madeSurfaces.push_back(
                    device.CreateRenderColorSurface(TextureID(120 + int(pool.madeSurfaces.size())), width, 8, 1, 1,
                                                    kTexDim2D, RenderTextureFormat(0), SurfaceCreateFlags(0)));
                pool.madeSurfaces.push_back(device.CreateRenderDepthSurface(
                    TextureID(), width, 8, 1, 1, kTexDim2D, DepthBufferFormat(2), SurfaceCreateFlags(0)));
            }
            break;
        case 28:
            // A target in use is never destroyed: the back buffer goes back first.
            if (pool.madeSurfaces.size() >= 2)
            {
                GfxRenderTargetSetup back;
                back.colorCount = 1;
                back.color[0].object = device.GetBackBufferColorSurface();
                back.depth.object = device.GetBackBufferDepthSurface();
                device.SetRenderTargets(back);
                for (int i = 0; i < 2; ++i)
                {
                    // The newest pair goes, depth first and then colour, so the vector still holds
                    // whole pairs.
                    device.DestroyRenderSurface(pool.madeSurfaces.back());
                    pool.madeSurfaces.pop_back();
                }
            }
            break;
        default:
            device.WaitOnCPUFence(device.InsertCPUFence());
            break;
        }
    }
}

GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// Returns when the filtered calls and the uses both match, else prints the path and traps, so the
// fuzzer keeps the input. The uses are needed because equal call texts can still name different
// objects.
void Compare(const FuzzDevice& expected, const FuzzDevice& actual, const char* path)
{
    // CPU fences are the client's own, and the surface calls that wrap the
    // platform ones run on the client: the device sees them only when called directly.
    auto withoutFences = [](std::vector<std::string> calls)
    {
        // The opening bracket is part of each prefix, so a call whose name merely begins the same
        // way is kept.
        static const char* const kClientOnly[] = {"InsertCPUFence(",           "WaitOnCPUFence(",
                                                  "CreateRenderColorSurface(", "CreateRenderDepthSurface(",
                                                  "DestroyRenderSurface(",     "RenderSurfaceStructMemorySize("};
        std::vector<std::string> kept;
        for (std::string& call : calls)
        {
            bool clientOnly = false;
            for (const char* prefix : kClientOnly)
                clientOnly = clientOnly || call.rfind(prefix, 0) == 0;
            if (!clientOnly)
                kept.push_back(std::move(call));
        }
        return kept;
    };
    const std::vector<std::string> want = withoutFences(expected.DeviceCalls());
    const std::vector<std::string> got = withoutFences(actual.DeviceCalls());
    if (want == got && expected.m_Uses == actual.m_Uses)
        return;
    if (want == got)
    {
        std::fprintf(stderr, "%s: the calls named other objects than directly\n", path);
        __builtin_trap();
    }
    std::fprintf(stderr, "%s: %zu calls where %zu were made directly\n", path, got.size(), want.size());
    // Stops at the shorter list; when one list merely continues the other, no difference is
    // printed and the counts above are the one hint.
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        if (want[i] != got[i])
        {
            std::fprintf(stderr, "first difference at %zu: %s vs %s\n", i, want[i].c_str(), got[i].c_str());
            break;
        }
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    // Pose buffers exist wherever the device makes them.
    GetGraphicsCaps().m_HasGPUSkinning = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each call takes at least one byte, so this caps a run at 4096 calls.
    if (size > 4096)
        return 0;
    // The low bit is read without using up the byte, which then also picks the first call: 3
    // records and begins with DisableScissor, 4 runs threaded and begins with SetWorldMatrix.
    // Empty input just makes and destroys the pool.
    const bool forRecording = size != 0 && (data[0] & 1) != 0;
    // Back buffers to fall back on, alike on both devices.
    int context = 0;
    FuzzDevice direct;
    direct.SetActiveContext(&context);
    // The back surfaces belong to the device object itself. Both are marked as back buffers, the
    // colour one also as a colour surface; threaded gets copies, so the contents match while the
    // addresses differ.
    direct.m_ContextColor = RenderSurfaceBase{};
    direct.m_ContextColor.colorSurface = direct.m_ContextColor.backBuffer = 1;
    direct.m_ContextDepth = RenderSurfaceBase{};
    direct.m_ContextDepth.backBuffer = 1;
    ObjectPool directPool = MakePool(direct);
    // The direct run keeps to the smaller set of calls too when the other run records, so that the
    // two can be compared.
    RunCalls(direct, directPool, data, size, forRecording);
    DestroyPool(direct, directPool);
    direct.FinishRendering();

    FuzzDevice threaded;
    threaded.SetActiveContext(&context);
    threaded.m_ContextColor = direct.m_ContextColor;
    threaded.m_ContextDepth = direct.m_ContextDepth;
    // threaded must outlive the client, which is therefore destroyed by hand before the function
    // returns.
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &threaded, nullptr);
    // Made before a recording begins, since creation is not among the calls a list can keep.
    ObjectPool clientPool = MakePool(*client);
    if (forRecording)
    {
        // The whole input as one list, run once by EndRecording.
        ShaderPropertySheet properties;
        client->BeginRecording();
        RunCalls(*client, clientPool, data, size, true);
        GfxDisplayList* list = nullptr;
        // EndRecording says whether there is a list; the reference it hands out is given back at
        // once, as the list has already run.
        if (client->EndRecording(&list, properties))
            list->Release();
    }
    else
        RunCalls(*client, clientPool, data, size, false);
    DestroyPool(*client, clientPool);
    client->FinishRendering();
    DestroyGfxDeviceClient(client);
    // Compared once the client is gone, so that the calls it passed on to threaded have been
    // recorded in full.
    Compare(direct, threaded, forRecording ? "display list" : "client");
    return 0;
}
