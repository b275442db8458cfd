// Device calls made of the input, on a pool of valid objects, made three ways:
// on a recording device directly, through the threaded client with its render
// thread, and recorded into a display list that the client then replays. The
// three must reach their devices as the same calls; anything else traps.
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
#include <vector>

namespace
{
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    float Float() { return float(int(Byte()) - 128) / 16.0f; }
    int Small(int limit) { return int(Byte()) % limit; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Client objects the calls may name: fixed addresses the recording device
// only prints, never follows.
GfxBuffer* PoolBuffer(int index)
{
    return reinterpret_cast<GfxBuffer*>(uintptr_t(0x10000 + 0x100 * index));
}

// Objects each device makes for itself before the calls: two of each state
// kind (the client's records stand for the real states) and a pose buffer.
struct ObjectPool
{
    const DeviceBlendState* blend[2];
    const DeviceDepthState* depth[2];
    const DeviceStencilState* stencil[2];
    const DeviceRasterState* raster[2];
    GPUSkinPoseBuffer* pose;
};

ObjectPool MakePool(GfxDevice& device)
{
    ObjectPool pool;
    for (int i = 0; i < 2; ++i)
    {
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
    return pool;
}

Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// The calls of the input that a display list can keep come first (cases 0 to
// 18): waits, creation, uploads, buffer bytes and GPU fences are left to the
// direct and threaded runs.
void RunCalls(GfxDevice& device, const ObjectPool& pool, const uint8_t* data, size_t size, bool forRecording)
{
    InputReader input(data, size);
    static uint8_t s_Bytes[65536];
    while (!input.AtEnd())
    {
        switch (input.Small(forRecording ? 19 : 23))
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
                streams[i].buffer = PoolBuffer(input.Small(4));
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
            device.DrawBuffers(input.Small(2) ? PoolBuffer(9) : nullptr, 2, streamCount != 0 ? streams : nullptr,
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
            if (input.Small(2))
                sheet.SetFloat(PropertyName("_Glow"), input.Float());
            if (input.Small(2))
                sheet.SetVector(PropertyName("_Tint"), Vector4f(input.Float(), input.Float(), input.Float(), 1));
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
                streams[i].buffer = PoolBuffer(input.Small(4));
                streams[i].stride = input.Byte();
            }
            device.DrawBuffersIndirect(input.Small(2) ? PoolBuffer(9) : nullptr, streamCount != 0 ? streams : nullptr,
                                       streamCount, nullptr, input.Byte(), GfxPrimitiveType(input.Small(6)),
                                       ComputeBufferID(input.Byte()), uint32_t(input.Byte()) * 4);
            break;
        }
        case 17:
        {
            VertexStreamSource source;
            source.buffer = PoolBuffer(input.Small(4));
            source.stride = input.Byte();
            device.SkinOnGPU(source, PoolBuffer(5), pool.pose, PoolBuffer(6), input.Byte(), 1 << input.Small(3),
                             input.Small(8), input.Small(2) != 0);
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
        case 20:
        {
            uint8_t pixel[4];
            device.CaptureScreenshot(0, 0, 1, 1, pixel);
            break;
        }
        case 21:
        {
            const size_t bytes = size_t(input.Byte()) * 16;
            for (size_t i = 0; i < bytes; ++i)
                s_Bytes[i] = uint8_t(i * 7 + bytes);
            device.SetComputeBufferData(PoolBuffer(input.Small(4)), bytes != 0 ? s_Bytes : nullptr, bytes,
                                        size_t(input.Byte()) * 4);
            break;
        }
        case 22:
        {
            // Fake fences: the device only prints them.
            auto* fence = reinterpret_cast<GPUFenceInternals*>(uintptr_t(0x20000 + 0x40 * input.Small(4)));
            if (input.Small(2))
                device.CreateGPUFence(fence, SynchronisationStage(input.Small(2)));
            else
                device.WaitOnGPUFence(fence, SynchronisationStage(input.Small(2)));
            break;
        }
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

void Compare(const RenderThreadRecordingDevice& expected, const RenderThreadRecordingDevice& actual, const char* path)
{
    // CPU fences are the client's own: the device sees them only when called directly.
    auto withoutFences = [](std::vector<std::string> calls) {
        std::vector<std::string> kept;
        for (std::string& call : calls)
            if (call.rfind("InsertCPUFence(", 0) != 0 && call.rfind("WaitOnCPUFence(", 0) != 0)
                kept.push_back(std::move(call));
        return kept;
    };
    const std::vector<std::string> want = withoutFences(expected.DeviceCalls());
    const std::vector<std::string> got = withoutFences(actual.DeviceCalls());
    if (want == got)
        return;
    std::fprintf(stderr, "%s: %zu calls where %zu were made directly\n", path, got.size(), want.size());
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
    if (size > 4096)
        return 0;
    const bool forRecording = size != 0 && (data[0] & 1) != 0;
    RenderThreadRecordingDevice direct;
    const ObjectPool directPool = MakePool(direct);
    RunCalls(direct, directPool, data, size, forRecording);
    direct.DeleteGPUSkinPoseBuffer(directPool.pose);
    direct.FinishRendering();

    RenderThreadRecordingDevice threaded;
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &threaded, nullptr);
    const ObjectPool clientPool = MakePool(*client);
    if (forRecording)
    {
        // The whole input as one list, run once by EndRecording.
        ShaderPropertySheet properties;
        client->BeginRecording();
        RunCalls(*client, clientPool, data, size, true);
        GfxDisplayList* list = nullptr;
        if (client->EndRecording(&list, properties))
            list->Release();
    }
    else
        RunCalls(*client, clientPool, data, size, false);
    client->DeleteGPUSkinPoseBuffer(clientPool.pose);
    client->FinishRendering();
    DestroyGfxDeviceClient(client);
    Compare(direct, threaded, forRecording ? "display list" : "client");
    return 0;
}
