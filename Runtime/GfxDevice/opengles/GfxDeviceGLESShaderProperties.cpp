// Per-draw property overrides of the bound GLSL program, and the end of a shader
// sub-program's GPU side.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <vector>

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0 || m_ActiveProgram == nullptr || m_ActiveParams == nullptr)
        return;
    // Only the parameters the sheet names: the rest keep what the shaders set.
    dynamic_array<uint8_t>& values = GetParamScratch();
    values.clear();
    m_ActiveParams->PrepareOverridingValues(properties, values);
    const uint8_t* end = values.data() + values.size();
    // The constant buffers stay bound where the shaders put them.
    const uint8_t* data = m_ActiveProgram->ApplyGpuProgramGLES(m_ApplyID, *m_ActiveParams, values.data(), end, false);
    if (data != nullptr && end - data >= 4)
        data = GpuProgram::ApplyTextureParameters(data, *this, kShaderFragment);
    if (data != nullptr && data < end)
        ApplyBufferParameters(*m_ActiveParams, data, end);
    ++m_ApplyID;
}

const uint8_t* GfxDeviceGLES::ApplyBufferParameters(const GpuProgramParameters& params, const uint8_t* data,
                                                    const uint8_t* end)
{
    const std::vector<GpuProgramParameters::BufferParameter>& buffers = params.GetBufferParams();
    while (data != nullptr && end - data >= 4)
    {
        uint32_t index;
        std::memcpy(&index, data, 4);
        data += 4;
        if (index == kPreparedBufferBlockEnd)
            return data;
        if (end - data < 4 || index >= buffers.size())
            return nullptr;
        ComputeBufferID id;
        std::memcpy(&id.m_ID, data, 4);
        data += 4;
        const GpuProgramParameters::BufferParameter& buffer = buffers[index];
        ComputeBufferCounter counter;
        counter.bindIndex = buffer.m_CounterIndex;
        counter.offset = buffer.m_CounterOffset;
        // A counter-only parameter (-1) has no binding of its own; a buffer read through a
        // sampler has bit 31 set over its texture unit.
        if (id.IsValid())
            SetComputeBuffer(id, buffer.m_Index != -1 ? buffer.m_Index : 0x7FFFFFFF, counter, false, false);
    }
    return nullptr;
}

void GfxDeviceGLES::DestroySubProgram(Tintwork::SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    // Its parameters die with the record: a draw must not read them through the bound state.
    if (m_ActiveParams == subProgram->m_Parameters ||
        (m_ActiveProgram != nullptr && m_ActiveProgram == subProgram->GetGpuProgram()))
    {
        m_ActiveProgram = nullptr;
        m_ActiveParams = nullptr;
    }
    subProgram->DestroyGpuProgram();
}
