#pragma once
// A Metal device on the stand-in for tests: the shell table hands out a fresh
// stand-in device (answers set before creation), the device is the real and
// main device for the test, and everything is torn down after it.
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace metal_test
{
inline MTLDevice*& FixtureDevice()
{
    static MTLDevice* device = nullptr;
    return device;
}

inline void* ShellMetalDevice()
{
    return FixtureDevice();
}

// A vertex or fragment program blob: source offset, entry name, source.
inline GfxProgramBlob ProgramBlob(const std::string& entry, const std::string& source)
{
    GfxProgramBlob blob;
    // The source begins after the four offset bytes, the name and its terminator: for "vert" that
    // is 4 + 4 + 1 = 9. The source itself is copied without a terminator, so its length follows
    // from the blob's size.
    const uint32_t offset = uint32_t(4 + entry.size() + 1);
    blob.resize_initialized(offset + source.size());
    std::memcpy(blob.data(), &offset, 4);
    std::memcpy(blob.data() + 4, entry.c_str(), entry.size() + 1);
    std::memcpy(blob.data() + offset, source.data(), source.size());
    return blob;
}

class MetalDeviceTest : public testing::Test
{
protected:
    // Answers the stand-in device gives; tests change them before CreateDevice.
    MTLDeviceAnswers m_Answers;

    void SetUp() override
    {
        // A copy of the whole table, not a pointer to it, so that TearDown can put it back
        // whatever a test installed.
        m_SavedShell = *OrreryGetShellCallbacks();
        MTLStandIn::ClearCallLog();
    }
    void TearDown() override
    {
        // Must not stay on for the next test, and is switched off before the device is destroyed.
        MTLStandIn::SetManualCompletion(false);
        DestroyDevice();
        OrreryInstallShellCallbacks(&m_SavedShell);
        MTLStandIn::ClearCallLog();
    }
    GfxDeviceMetal& CreateDevice()
    {
        m_StandIn = MTLRef<MTLDevice>::Adopt(new MTLDevice(m_Answers));
        FixtureDevice() = m_StandIn.get();
        // Starts from the saved table, not the installed one, so callbacks a test added earlier
        // are lost here. Install extra callbacks after this call.
        OrreryShellCallbacks shell = m_SavedShell;
        shell.MetalDevice = &ShellMetalDevice;
        OrreryInstallShellCallbacks(&shell);
        m_Device.reset(static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice()));
        EXPECT_NE(m_Device, nullptr);
        SetRealGfxDevice(m_Device.get());
        SetMainGfxDevice(m_Device.get());
        // Tests receive a device whose frame is already open.
        m_Device->BeginFrame();
        return *m_Device;
    }
    // Does nothing to the engine device when there is none, so TearDown can follow a test that has
    // already called it.
    void DestroyDevice()
    {
        if (m_Device)
        {
            SetMainGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            // Programs, surfaces and buffers are released through m_Device, so these three lists
            // must be emptied before the device is reset.
            for (GpuProgram* program : m_Programs)
                m_Device->DestroyGpuProgram(program);
            m_Programs.clear();
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            m_Surfaces.clear();
            m_Buffers.clear();
            m_Device.reset();
        }
        FixtureDevice() = nullptr;
        m_StandIn.reset();
    }
    RenderSurfaceHandle Color(int width, int height, int samples = 1, RenderTextureFormat format = kRTFormatDefault,
                              uint32_t flags = 0)
    {
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        // The list keeps its own copy of the handle for DestroyDevice; the caller gets another
        // copy and must not destroy the surface.
        m_Surfaces.push_back(m_Device->CreateRenderColorSurface(id, width, height, samples, 1, kTexDim2D, format,
                                                                SurfaceCreateFlags(flags)));
        return m_Surfaces.back();
    }
    RenderSurfaceHandle Depth(int width, int height, int samples = 1)
    {
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(id, width, height, samples, 1, kTexDim2D,
                                                                kDepthFormatMin24bits_Stencil, SurfaceCreateFlags(0)));
        return m_Surfaces.back();
    }
    void SetTarget(RenderSurfaceHandle color, RenderSurfaceHandle depth)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    // Binds a vertex and a fragment program with one constant buffer "Globals" of `cbSize` bytes at index 0.
    void BindPrograms(int cbSize = 64)
    {
        // Both programs get the same source text; the entry name in the blob decides which
        // function each one uses.
        const std::string source = "vertex float4 vert(uint id [[vertex_id]]) { return 0; }\n"
                                   "fragment half4 frag() { return 1; }\n";
        GpuProgramMetal* vertex = CreateMetalShaderTintwork(kShaderGpuProgramMetalVS, ProgramBlob("vert", source));
        GpuProgramMetal* fragment = CreateMetalShaderTintwork(kShaderGpuProgramMetalFS, ProgramBlob("frag", source));
        m_Programs.push_back(vertex);
        m_Programs.push_back(fragment);
        m_VertexParams.reset(new GpuProgramParameters());
        m_VertexParams->AddConstantBuffer("Globals", cbSize, 0, 0);
        // Called after the constant buffer is added, since the size is worked out from what the
        // parameters hold.
        m_VertexParams->UpdatePrepareValuesMaximumBufferSize();
        m_FragmentParams.reset(new GpuProgramParameters());
        m_FragmentParams->UpdatePrepareValuesMaximumBufferSize();
        // The stages not listed are null in both arrays.
        GpuProgram* programs[kShaderTypeCount] = {vertex, fragment};
        const GpuProgramParameters* params[kShaderTypeCount] = {m_VertexParams.get(), m_FragmentParams.get()};
        m_Device->SetShadersThreadable(programs, params, nullptr);
    }
    GfxBuffer* VertexBuffer(size_t bytes)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.target = kGfxBufferTargetVertex;
        std::vector<uint8_t> zeros(bytes, 0);
        // The owner is stored before the pointer is returned, so callers never delete the buffer.
        m_Buffers.emplace_back(m_Device->CreateBuffer(desc, zeros.data(), 0), m_Device.get());
        return m_Buffers.back().buffer;
    }
    VertexDeclaration* PositionDecl()
    {
        VertexChannelsInfo info;
        // Only channel 0 is described, with three components; the tests pair it with a stride of
        // 12 bytes, three floats.
        info.channels[0] = ChannelInfo{0, 0, 0, 3};
        return m_Device->GetVertexDeclaration(info);
    }
    void Draw(GfxBuffer* vertices, uint32_t stride, VertexDeclaration* decl, ShaderChannelMask channels = 1)
    {
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = stride;
        DrawBuffersRange range;
        // Three vertices are drawn without indices, so the buffer needs 3 * stride bytes, 36 for a
        // stride of 12.
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, 2, &stream, 1, &range, 1, decl, channels);
    }
    std::vector<MTLCall> Calls(MTLCall::Kind kind) const
    {
        // Returns copies in log order, which stay usable after the log is cleared.
        std::vector<MTLCall> calls;
        for (MTLCall& call : MTLStandIn::CallLog())
            if (call.kind == kind)
                calls.push_back(call);
        return calls;
    }

    struct OwnedBuffer
    {
        OwnedBuffer(GfxBuffer* b, GfxDevice* d) : buffer(b), device(d) {}
        // Growing the vector moves its elements; the emptied source then deletes nothing, so the
        // buffer is deleted once.
        OwnedBuffer(OwnedBuffer&& o) noexcept : buffer(o.buffer), device(o.device) { o.buffer = nullptr; }
        ~OwnedBuffer()
        {
            if (buffer != nullptr)
                device->DeleteBuffer(buffer);
        }
        GfxBuffer* buffer;
        GfxDevice* device;
    };

    OrreryShellCallbacks m_SavedShell{};
    MTLRef<MTLDevice> m_StandIn;
    std::unique_ptr<GfxDeviceMetal> m_Device;
    std::vector<GpuProgram*> m_Programs;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<OwnedBuffer> m_Buffers;
    std::unique_ptr<GpuProgramParameters> m_VertexParams, m_FragmentParams;
};
} // namespace metal_test
