#pragma once
// The OpenGL ES device's constant buffers: one uniform buffer per key (size in
// the high 32 bits, name id in the low 32), with a CPU copy that values are
// written into and that is uploaded, when it changed, before a draw.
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

class ConstantBuffersGLES
{
public:
    explicit ConstantBuffersGLES(const ApiGLES& api) : m_Api(api) {}
    ~ConstantBuffersGLES() { Clear(); }
    ConstantBuffersGLES(const ConstantBuffersGLES&) = delete;
    ConstantBuffersGLES& operator=(const ConstantBuffersGLES&) = delete;

    int UpdateCB(uint64_t key, const void* data, size_t size);
    int FindCB(uint64_t key) const;
    void BindCB(int index, int bindPoint);
    void ResetBinds();
    void SetCBConstant(int index, size_t offset, const void* data, size_t size);
    // Uploads the changed buffers and binds every bound one to its point.
    void UpdateBuffers();
    void Clear();

    size_t GetCount() const { return m_Buffers.size(); }
    bool IsDirty(int index) const { return m_Buffers[size_t(index)].dirty; }
    int GetBindIndex(int index) const { return m_Buffers[size_t(index)].bindIndex; }
    uint32_t GetGLBuffer(int index) const { return m_Buffers[size_t(index)].buffer; }

private:
    struct ConstBuffer
    {
        uint64_t key = 0;
        std::vector<uint8_t> data;
        uint32_t buffer = 0;
        int16_t bindIndex = -1;
        bool dirty = true;
    };
    const ApiGLES& m_Api;
    std::vector<ConstBuffer> m_Buffers;
};
