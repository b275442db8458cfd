#pragma once
// Shader constants in per-frame scratch blocks: the registry of the constant
// buffers the bound programs declare, their layout in one block per kind,
// writes (copy-on-write once a block was bound, so earlier draws keep their
// values) and binding as buffer plus offset.
//
//   ConstantBuffersMetal cbs;
//   cbs.SetScratchBuffer(&scratch);
//   cbs.Reset();                                  // frame start
//   cbs.ClearBindings();                          // shaders bound
//   cbs.RegisterConstantBuffer(key, 64, false, kShaderVertex, 1);
//   cbs.WriteConstant(cbs.FindCbIndex(key), 0, matrix, 64);
//   cbs.BindBuffers(binder);                      // before the draw
//
// Device thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <vector>

// Where BindBuffers sends a binding: the device's buffer table.
class MetalBufferBinder
{
public:
    virtual ~MetalBufferBinder() = default;
    virtual void BindBuffer(ShaderType stage, int index, MTLBuffer* buffer, uint32_t offset) = 0;
};

enum MetalCbType : int32_t
{
    kMetalCbOrdinary = 0,
    kMetalCbInstancing = 1,
    kMetalCbPerDraw = 2
};

class ConstantBuffersMetal
{
public:
    enum BlockState : int32_t
    {
        kIdle = 0,
        kLayoutNeeded = 1,
        kWritten = 2,
        kBound = 3,
        kBindingsLost = 4
    };
    struct ScratchBlock
    {
        MetalScratchBufferArea area;
        uint32_t blockOffset = 0;
        uint32_t blockSize = 0;
        uint32_t endPosition = 0;
        BlockState state = kIdle;
    };
    struct BindingInfo
    {
        uint64_t key;
        MetalCbType type;
        uint32_t size;
        uint32_t offset;
        int32_t bindIndex[kShaderTypeCount];
    };
    // A snapshot of the three blocks' contents (around draw-based clears).
    struct Content
    {
        const uint8_t* data[3] = {};
        uint32_t size[3] = {};
    };

    static const uint64_t kDrawCallInfoKey;
    static const uint64_t kStereoGlobalsKey;
    static const uint64_t kStereoEyeIndexKey;

    ConstantBuffersMetal() = default;
    ~ConstantBuffersMetal() { Clear(); }
    ConstantBuffersMetal(const ConstantBuffersMetal&) = delete;
    ConstantBuffersMetal& operator=(const ConstantBuffersMetal&) = delete;

    void SetScratchBuffer(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
    void Clear();
    void Reset();
    void ClearBindings();
    void ResetScratchArea();
    void SyncScratchArea();
    void OnBufferStatesInvalidated();

    void RegisterConstantBuffer(uint64_t key, uint32_t size, bool instancing, ShaderType stage, int bindIndex);
    int FindCbIndex(uint64_t key) const;
    void OverrideConstantBufferSize(uint64_t key, uint32_t size);
    // False when nothing was written: an unregistered buffer, an unchanged small
    // value of a bound block, or a write past the binding (refused, logged once).
    bool WriteConstant(int index, uint32_t offset, const void* data, uint32_t length);
    void BindBuffers(MetalBufferBinder& binder);
    void BindPerDrawBuffer(MetalBufferBinder& binder);
    void RecordBufferContent(Content& content) const;
    void RestoreBufferContent(const Content& content);
    // Draw-call info: (first instance, max(count, 1), 0, 0) when registered, then the per-draw bind.
    void UpdateDrawCallInfoBuffer(MetalBufferBinder& binder, uint32_t firstInstance, uint32_t instanceCount);

    const ScratchBlock& GetBlock(MetalCbType type) const { return m_Blocks[type]; }
    const std::vector<BindingInfo>& GetBindings() const { return m_Bindings; }
    // Where a binding's bytes are now (null when its block has no memory).
    const uint8_t* GetBindingData(int index) const;

private:
    void AllocateScratchBlock(MetalCbType type);
    void EnsureBlockAllocated(ScratchBlock& block);
    // A fresh copy of the block for writing; `keepContents` false when the write replaces all of it.
    void DuplicateScratchBlock(ScratchBlock& block, bool keepContents = true);
    void BindOne(MetalBufferBinder& binder, const BindingInfo& binding);

    ScratchBlock m_Blocks[3];
    std::vector<BindingInfo> m_Bindings;
    int m_DrawCallInfoIndex = -1;
    int m_StereoGlobalsIndex = -1;
    int m_StereoEyeIndexIndex = -1;
    MetalScratchBuffer* m_Scratch = nullptr;
    bool m_OverrunLogged = false;
};

// Converts prepared float values to a parameter's element type and writes
// them (float 4 bytes, int truncated, bool one byte, half, short 16 bits).
void WriteToCB(ConstantBuffersMetal& cbs, int index, int type, uint32_t offset, const float* values, uint32_t count);
