/*
 * Keeps a CPU copy of each constant buffer and brings the GL side up to date just before a draw.
 * Setters change only the copy, its dirty flag or a binding index; UpdateBuffers then uploads what
 * changed and binds it, leasing GL buffers from the shared pool. Buffers are addressed by their
 * index in m_Buffers, which stays valid until Clear because entries are only appended.
 */
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"

#include <cstring>

// The key fixes the size: Key(7, 64) gives 64 bytes, so 100 bytes of data are cut to 64, while 16
// bytes fill the start and leave the rest as it was, or zero in a new buffer. With null data an
// existing buffer is only looked up.
int ConstantBuffersGLES::UpdateCB(uint64_t key, const void* data, size_t size)
{
    const size_t keySize = size_t(key >> 32);
    size = size < keySize ? size : keySize;
    const int found = FindCB(key);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            std::memcpy(m_Buffers[size_t(found)].data.data(), data, size);
            m_Buffers[size_t(found)].dirty = true;
        }
        return found;
    }
    ConstBuffer cb;
    cb.key = key;
    cb.data.assign(keySize, 0);
    if (data != nullptr)
        std::memcpy(cb.data.data(), data, size);
    // Leased at creation, so UpdateBuffers can use the pointer without a null test. The entry
    // starts dirty, and its first update uploads it.
    cb.buffer = m_Pool.AcquireBuffer(keySize, DataBufferGLES::kUniform);
    m_Buffers.push_back(std::move(cb));
    return int(m_Buffers.size() - 1);
}

int ConstantBuffersGLES::FindCB(uint64_t key) const
{
    for (size_t i = 0; i < m_Buffers.size(); ++i)
        if (m_Buffers[i].key == key)
            return int(i);
    return -1;
}

void ConstantBuffersGLES::BindCB(int index, int bindPoint)
{
    if (index >= 0 && bindPoint >= 0 && size_t(index) < m_Buffers.size())
        m_Buffers[size_t(index)].bindIndex = int16_t(bindPoint);
}

void ConstantBuffersGLES::ResetBinds()
{
    for (ConstBuffer& cb : m_Buffers)
        cb.bindIndex = -1;
}

void ConstantBuffersGLES::SwapBind(int from, int to)
{
    if (from < 0 || to < 0 || size_t(from) >= m_Buffers.size() || size_t(to) >= m_Buffers.size() || from == to)
        return;
    // The move is one way: with `from` at point 2 and `to` at point 5, `to` ends at 2, `from` at
    // -1, and point 5 is dropped.
    m_Buffers[size_t(to)].bindIndex = m_Buffers[size_t(from)].bindIndex;
    m_Buffers[size_t(from)].bindIndex = -1;
}

void ConstantBuffersGLES::SetCBConstant(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || size_t(index) >= m_Buffers.size() || data == nullptr)
        return;
    ConstBuffer& cb = m_Buffers[size_t(index)];
    // Offsets come from the driver and sizes from the shader: nothing is written past the buffer.
    if (offset > cb.data.size() || size > cb.data.size() - offset)
        return;
    // Equal bytes leave the flag alone, which spares an upload and perhaps a new lease.
    if (std::memcmp(cb.data.data() + offset, data, size) == 0)
        return;
    std::memcpy(cb.data.data() + offset, data, size);
    cb.dirty = true;
}

bool ConstantBuffersGLES::SetStereoCBs(uint32_t leftNameId, uint32_t rightNameId, uint32_t mainNameId, size_t size)
{
    // The size is part of the key, so all three buffers must have the same size to be found.
    const int left = FindCB(Key(leftNameId, size)), right = FindCB(Key(rightNameId, size));
    const int main = FindCB(Key(mainNameId, size));
    if (left < 0 || right < 0 || main < 0)
        return false;
    // Indices are stored rather than pointers, as appending to m_Buffers can move its entries.
    m_Buffers[size_t(main)].eyeBuffers[0] = left;
    m_Buffers[size_t(main)].eyeBuffers[1] = right;
    return true;
}

void ConstantBuffersGLES::UpdateBuffers(int eye, bool stereoOnly)
{
    if (m_Api.glBindBufferBase == nullptr)
        return;
    const bool perEye = eye == 0 || eye == 1;
    for (ConstBuffer& cb : m_Buffers)
    {
        // Both indices are -1 until SetStereoCBs links copies, so equal values mean there are
        // none.
        const bool hasCopies = cb.eyeBuffers[0] != cb.eyeBuffers[1];
        if (stereoOnly && perEye && !hasCopies)
            continue;
        const int copy = perEye ? cb.eyeBuffers[eye] : -1;
        ConstBuffer& source = copy >= 0 ? m_Buffers[size_t(copy)] : cb;
        // After a lost context the storage is gone; the CPU copy is uploaded into new storage.
        if (m_Pool.IsStale(*source.buffer))
        {
            m_Pool.ReleaseBuffer(source.buffer);
            source.buffer = m_Pool.AcquireBuffer(source.data.size(), DataBufferGLES::kUniform);
            source.dirty = true;
        }
        if (source.dirty)
        {
            // A draw still reading the old contents keeps them: the new ones go elsewhere.
            if (m_Pool.IsInFlight(*source.buffer))
            {
                m_Pool.ReleaseBuffer(source.buffer);
                source.buffer = m_Pool.AcquireBuffer(source.data.size(), DataBufferGLES::kUniform);
            }
            // The whole copy is uploaded, since a newly leased buffer holds none of the earlier
            // values.
            source.buffer->Upload(m_Pool, 0, source.data.size(), source.data.data());
            source.dirty = false;
        }
        if (cb.bindIndex >= 0)
        {
            // Binding is repeated for unchanged buffers too, because the binding index or the eye
            // may differ from the last call. The point is the main buffer's even when an eye's
            // copy supplies the data.
            m_Api.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(cb.bindIndex), source.buffer->GetName());
            // Marks the buffer as read by this frame, so a later change, even within the frame,
            // goes to another one.
            source.buffer->RecordRender(m_Pool);
        }
    }
}

// The index must be valid. The name can change whenever UpdateBuffers leases a new buffer, so it
// should not be kept across calls.
uint32_t ConstantBuffersGLES::GetGLBuffer(int index) const
{
    const DataBufferGLES* buffer = m_Buffers[size_t(index)].buffer;
    return buffer != nullptr ? buffer->GetName() : 0;
}

void ConstantBuffersGLES::Clear()
{
    // Buffers go back to the pool, which must therefore outlive this object, as the destructor
    // also comes through here.
    for (ConstBuffer& cb : m_Buffers)
        m_Pool.ReleaseBuffer(cb.buffer);
    m_Buffers.clear();
}
