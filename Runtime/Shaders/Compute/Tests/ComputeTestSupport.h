/*
 * Stands in for the graphics device: creating a RecordingComputeDevice installs it and sets the
 * compute caps, and destroying it undoes both. Its overrides do no GPU work; they count calls or
 * copy the arguments into public members for tests to compare. The helpers turn source text into a
 * record with the builder, read the record into a ComputeShader and awaken it. A device must be
 * installed before a shader is loaded, since loading creates programs and constant buffers on it,
 * and must outlive that shader, whose destruction calls back into it.
 */
#pragma once
// A device that records the compute calls made through it, and compute shaders
// read from the records the builder makes:
//
//   compute_test_support::RecordingComputeDevice device(kGfxRendererOpenGLES3x, 3);   // installed for the scope
//   ComputeShader* cs = compute_test_support::LoadComputeShader(source);
//   cs->DispatchComputeShader(0, 1, 1, 1);
//   EXPECT_EQ(device.m_Dispatches, 1);
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"

#include <cstring>
#include <string>
#include <vector>

namespace compute_test_support
{
// The program of kernel m_FailKernel does not build; the device adds a loose
// uniform "_Loose" to every kernel it resolves.
class RecordingComputeDevice : public NullGfxDevice
{
public:
    // The level goes into the caps, where variant choice can find it. The compute bit is set or
    // cleared explicitly, so the result does not depend on the caps found.
    RecordingComputeDevice(GfxDeviceRenderer renderer, int level, bool compute = true)
    {
        m_Renderer = renderer;
        GraphicsCaps& caps = GetGraphicsCaps();
        // Copied before the first change, since the destructor restores the caps from here.
        m_SavedCaps = caps;
        caps.gles.m_DeviceLevel = level;
        if (compute)
            caps.m_ShaderCaps |= kShaderCapsCompute;
        else
            caps.m_ShaderCaps &= ~kShaderCapsCompute;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    // Leaves no device installed instead of bringing back an earlier one, so two of these must not
    // overlap in time.
    ~RecordingComputeDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // Recognises the kernel by the define in its code. The space after the name keeps a kernel
    // First from matching a longer name such as FirstPass. An empty m_FailKernel fails no program.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        const std::string text(reinterpret_cast<const char*>(code), size);
        if (!m_FailKernel.empty() && text.find("#define KERNEL_" + m_FailKernel + " ") != std::string::npos)
            return ComputeProgramHandle();
        ++m_ProgramsCreated;
        // The handle points to an int of its own on the heap, so live programs have different
        // handles and tests can tell which one was bound.
        return ComputeProgramHandle(new int(m_ProgramsCreated));
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        ++m_ProgramsDestroyed;
        // Works for handles from CreateComputeProgram, which hold an int. Reset then clears the
        // caller's handle, passed by reference, so it does not keep the freed pointer.
        delete static_cast<int*>(program.object);
        program.Reset();
    }
    void ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&, void*, void* params, bool) override
    {
        ComputeShaderParam loose;
        loose.name.Init("_Loose");
        loose.colCount = 4;
        // The untyped pointer is really a vector of parameters. The cast has to match the type the
        // caller passes, as the compiler cannot check it.
        static_cast<std::vector<ComputeShaderParam>*>(params)->push_back(loose);
    }
    void CreateComputeConstantBuffers(unsigned count, const uint32_t*, ConstantBufferHandle* out) override
    {
        // The handles are made-up numbers and must not be dereferenced. Counting starts at 1
        // because 0 would be a null handle.
        for (unsigned i = 0; i < count; ++i)
            out[i] = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(i + 1)));
        m_CBsCreated += int(count);
    }
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override
    {
        for (unsigned i = 0; i < count; ++i)
            buffers[i].Reset();
        m_CBsDestroyed += int(count);
    }
    void SetComputeProgram(ComputeProgramHandle program) override { m_BoundProgram = program; }
    // Copies the data up to the end of the furthest buffer: 112 bytes at offset 0 and 16 at offset
    // 112 would give 128. Bind points are kept for all count buffers, including those with -1.
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle*, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override
    {
        m_UploadedDirtyMask = dirtyMask;
        m_CBBindPoints.assign(bindPoints, bindPoints + count);
        size_t total = 0;
        for (unsigned i = 0; i < count; ++i)
            total = std::max<size_t>(total, offsets[i] + sizes[i]);
        m_CBData.assign(data, data + total);
    }
    // The binding arrays belong to the caller, so their contents are copied. assign replaces the
    // earlier lists, so tests see the latest update.
    void UpdateComputeResources(const ComputeResourceBindings& b) override
    {
        m_OutBuffers.assign(b.outBuffers, b.outBuffers + b.outCount);
        m_OutBindPoints.assign(b.outBindPoints, b.outBindPoints + b.outCount);
        m_InBuffers.assign(b.inBuffers, b.inBuffers + b.inBufferCount);
        m_InBindPoints.assign(b.inBufferBindPoints, b.inBufferBindPoints + b.inBufferCount);
        m_Textures.assign(b.textures, b.textures + b.textureCount);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override
    {
        ++m_Dispatches;
        m_DispatchedProgram = program;
        m_Groups[0] = x, m_Groups[1] = y, m_Groups[2] = z;
    }
    // The indirect form shares the counter with the direct one but leaves m_Groups as it was.
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override
    {
        ++m_Dispatches;
        m_DispatchedProgram = program;
        m_ArgsBuffer = args;
        m_ArgsOffset = offset;
    }
    // Records the name and byte count as text, such as "_Loose:16". The value itself is not kept.
    void SetComputeUniform(ComputeProgramHandle, const ComputeShaderParam& param, size_t size, const void*) override
    {
        m_Uniforms.push_back(std::string(param.name.GetName()) + ":" + std::to_string(size));
    }
    void SetComputeBufferData(GfxBuffer*, const void*, size_t size, size_t offset) override
    {
        m_Uploads.push_back({size, offset});
    }
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t value) override { m_CounterValues.push_back(value); }
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t offset) override { m_CountCopies.push_back(offset); }

    // Name of the kernel whose program is to fail; to have an effect it must be set before
    // loading.
    std::string m_FailKernel;
    int m_ProgramsCreated = 0, m_ProgramsDestroyed = 0, m_CBsCreated = 0, m_CBsDestroyed = 0, m_Dispatches = 0;
    ComputeProgramHandle m_BoundProgram, m_DispatchedProgram;
    uint32_t m_Groups[3] = {};
    ComputeBufferID m_ArgsBuffer;
    uint32_t m_ArgsOffset = 0;
    uint32_t m_UploadedDirtyMask = 0;
    std::vector<int> m_CBBindPoints;
    std::vector<uint8_t> m_CBData;
    std::vector<ComputeBufferID> m_OutBuffers, m_InBuffers;
    std::vector<uint32_t> m_OutBindPoints;
    std::vector<int32_t> m_InBindPoints;
    std::vector<TextureID> m_Textures;
    std::vector<std::string> m_Uniforms;
    std::vector<std::pair<size_t, size_t>> m_Uploads;
    std::vector<uint32_t> m_CounterValues, m_CountCopies;

private:
    GraphicsCaps m_SavedCaps;
};

// A ComputeShader read from a record and awoken (the caller destroys it: DestroySingleObject).
inline ComputeShader* LoadComputeRecord(const std::vector<uint8_t>& record)
{
    // The order matters: the record fills the fields first, and AwakeFromLoad then works on them.
    ComputeShader* shader = Object::Produce<ComputeShader>();
    transfer_test_support::ReadValue(record, *shader);
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

inline std::vector<uint8_t> BuildComputeRecord(const std::string& source)
{
    std::vector<uint8_t> record;
    core::string error;
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the record is returned as the builder left it.
    EXPECT_TRUE(BuildComputeShaderRecord(source.c_str(), record, error)) << error.c_str();
    return record;
}

inline ComputeShader* LoadComputeShader(const std::string& source)
{
    return LoadComputeRecord(BuildComputeRecord(source));
}
} // namespace compute_test_support
