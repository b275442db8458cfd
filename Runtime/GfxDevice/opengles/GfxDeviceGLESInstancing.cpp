// Instancing constant buffers: the batcher sizes a buffer per draw's instance
// count, so the program's block moves to the buffer of that size and the
// program switches to the variant compiled for that array size.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void GfxDeviceGLES::AdjustInstancingConstantBufferBindings(const CbKey* oldKeys, const CbKey* newKeys, size_t count,
                                                           uint32_t instanceCount)
{
    for (size_t i = 0; i < count && oldKeys != nullptr && newKeys != nullptr; ++i)
    {
        if (oldKeys[i] == newKeys[i])
            continue;
        const int from = m_ConstantBuffers.FindCB(oldKeys[i]);
        if (from < 0)
            continue;
        // A key carries its size in the high 32 bits: a new one is made zero-filled.
        const int to = m_ConstantBuffers.UpdateCB(newKeys[i], nullptr, size_t(newKeys[i] >> 32));
        m_ConstantBuffers.SwapBind(from, to);
    }
    m_InstanceCount = instanceCount;
}
