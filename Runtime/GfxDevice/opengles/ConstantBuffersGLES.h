#pragma once
// The OpenGL ES device's constant buffers: one uniform buffer per key (size in
// the high 32 bits, name id in the low 32), with a CPU copy that values are
// written into and that is uploaded, when it changed, before a draw, into a
// pooled GL buffer the GPU is not reading.
//
//   int cb = buffers.UpdateCB(key, nullptr, size);     // created at program creation
//   buffers.ResetBinds();                               // new shaders
//   buffers.BindCB(cb, 0);                              // the block's binding point
//   buffers.SetCBConstant(cb, offset, &value, 16);      // unchanged bytes change nothing
//   buffers.UpdateBuffers();                            // before the draw: upload and bind
//
// Used by the thread that owns the GL context.
#include <cstddef>
#include <cstdint>
#include <vector>

class ApiGLES;
class BufferPoolGLES;
class DataBufferGLES;

class ConstantBuffersGLES
{
public:
    // GL buffers are leased from `pool`: a buffer the GPU still reads is never written.
    ConstantBuffersGLES(const ApiGLES& api, BufferPoolGLES& pool) : m_Api(api), m_Pool(pool) {}
    ~ConstantBuffersGLES() { Clear(); }
    ConstantBuffersGLES(const ConstantBuffersGLES&) = delete;
    ConstantBuffersGLES& operator=(const ConstantBuffersGLES&) = delete;

    int UpdateCB(uint64_t key, const void* data, size_t size);
    int FindCB(uint64_t key) const;
    void BindCB(int index, int bindPoint);
    void ResetBinds();
    // Moves the binding point of buffer `from` to buffer `to`; `from` becomes unbound.
    void SwapBind(int from, int to);
    void SetCBConstant(int index, size_t offset, const void* data, size_t size);
    // Links per-eye copies: the buffer (size, main) draws each eye from (size, left)
    // or (size, right). False when one of the three does not exist.
    bool SetStereoCBs(uint32_t leftNameId, uint32_t rightNameId, uint32_t mainNameId, size_t size);
    // Uploads the changed buffers and binds every bound one to its point. For an eye
    // (0 left, 1 right; 2 mono) a buffer with per-eye copies is bound from that eye's
    // copy; with stereoOnly, buffers without copies are left alone.
    void UpdateBuffers(int eye = 2, bool stereoOnly = false);
    void Clear();

    size_t GetCount() const { return m_Buffers.size(); }
    bool IsDirty(int index) const { return m_Buffers[size_t(index)].dirty; }
    int GetBindIndex(int index) const { return m_Buffers[size_t(index)].bindIndex; }
    uint32_t GetGLBuffer(int index) const;
    static uint64_t Key(uint32_t nameId, size_t size) { return uint64_t(nameId) | (uint64_t(size) << 32); }

private:
    struct ConstBuffer
    {
        uint64_t key = 0;
        std::vector<uint8_t> data;
        DataBufferGLES* buffer = nullptr;
        int16_t bindIndex = -1;
        bool dirty = true;
        int eyeBuffers[2] = {-1, -1}; // indices of the per-eye copies
    };
    const ApiGLES& m_Api;
    BufferPoolGLES& m_Pool;
    std::vector<ConstBuffer> m_Buffers;
};
