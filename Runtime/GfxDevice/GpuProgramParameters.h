#pragma once
// What one compiled GPU program reads from outside, and the per-draw preparation
// of those values into one flat buffer a back end walks without name lookups:
//
//   GpuProgramParameters params;
//   params.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, &names);
//   params.AddTextureParam("_MainTex", 0, -1, false, kTexDim2D, &names);
//   params.UpdatePrepareValuesMaximumBufferSize();        // once, after the last add
//   dynamic_array<uint8_t> buffer;
//   params.PrepareValues(&materialSheet, &globalSheet, buffer, 0, nullptr, nullptr);
//   // back end: ReadPreparedValueBlock(...) for each block, then the textures ...
//
// Buffer format (little-endian u32 words): value blocks (records of
// (count << 16) | index followed by the data, closed by 0x0000FFFF) for the loose
// values and each constant buffer (a lone terminator for special buffers), then
// a texture block (count, 16-byte GfxTextureParam records), a buffer block
// ((index, id) pairs closed by 0xFFFFFFFF) and a sampler block (count, 8-byte
// GfxSamplerParam records). A record is read-only once built; preparation may
// run on any one thread at a time per buffer.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstring>
#include <set>
#include <vector>

class ShaderPropertySheet;
typedef std::set<int32_t> PropertyNamesSet;

enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamHalf = 3,
    kShaderParamShort = 4,
    kShaderParamUInt = 5
};

constexpr uint32_t kPreparedValueBlockEnd = 0x0000FFFFu;
constexpr uint32_t kPreparedBufferBlockEnd = 0xFFFFFFFFu;

// One value that may change between recording and replay of a display list.
struct GfxPatch
{
    uint64_t m_BufferOffset;
    int32_t m_NameIndex;
    int32_t m_SourceOffset;
    int32_t m_TextureIndex;
    uint16_t m_SamplerIndex;
    uint16_t m_SourceCount;
    uint16_t m_Count;
};

// Patch lists by kind: 0 float, 1 vector, 2 matrix, 3 texture, 4 buffer.
struct GfxPatchInfo
{
    enum
    {
        kTypeFloat = 0,
        kTypeVector = 1,
        kTypeMatrix = 2,
        kTypeTexture = 3,
        kTypeBuffer = 4,
        kTypeCount = 5
    };
    std::vector<GfxPatch> patches[kTypeCount];
    uint32_t elementCounts[kTypeCount] = {};
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        Tintwork::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_ArraySize = 0; // 0: not an array, one element
        ShaderParamType m_Type = kShaderParamFloat;
        uint8_t m_RowCount = 1;
        uint8_t m_ColCount = 1;
        uint8_t m_Flags = 0; // bit 0 matrix, bit 1 a matrix declared as vectors
    };
    struct TextureParameter
    {
        Tintwork::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_SamplerIndex = -1;
        uint8_t m_MultiSampled = 0;
        TextureDimension m_Dim = kTexDim2D;
    };
    struct UAVParameter
    {
        Tintwork::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_OriginalIndex = 0;
    };
    struct BufferParameter
    {
        Tintwork::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_CounterIndex = -1;
        int32_t m_CounterOffset = -1;
    };
    struct StructParameter
    {
        struct Member
        {
            Tintwork::FastPropertyName m_Name;
            int32_t m_Index = 0;
            ShaderParamType m_Type = kShaderParamFloat;
            uint8_t m_RowCount = 1;
            uint8_t m_ColCount = 1;
        };
        Tintwork::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_StructSize = 0;
        int32_t m_ArraySize = 0;
        std::vector<Member> m_Members;
    };
    struct ConstantBuffer
    {
        Tintwork::FastPropertyName m_Name;
        std::vector<ValueParameter> m_ValueParams;
        std::vector<StructParameter> m_StructParams;
        int32_t m_Size = 0;
        int32_t m_BindIndex = 0;
        int32_t m_Kind = 0; // 0 ordinary, 1 instancing, 2 a device block (stereo, draw call)
        uint32_t m_FloatCount = 0, m_VectorCount = 0, m_MatrixCount = 0;
        uint64_t GetKey() const { return uint64_t(uint32_t(m_Name.index)) | (uint64_t(uint32_t(m_Size)) << 32); }
    };
    struct InstanceMatrixParam
    {
        int32_t m_Index = -1;
        uint16_t m_RowCount = 0;
        uint16_t m_ColCount = 0;
        uint64_t m_CbKey = 0;
        uint8_t m_Vectorised = 0;
    };

    void AddVectorParam(const char* name, int index, int arraySize, ShaderParamType type, int dimension, int cbIndex,
                        int structIndex, PropertyNamesSet* names);
    void AddMatrixParam(const char* name, int index, int arraySize, ShaderParamType type, int rows, int cols,
                        int cbIndex, int structIndex, PropertyNamesSet* names);
    void AddMatrixParamWithFlags(const char* name, int index, int arraySize, ShaderParamType type, int rows, int cols,
                                 int cbIndex, int structIndex, uint8_t flags, PropertyNamesSet* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, TextureDimension dim,
                         PropertyNamesSet* names);
    void AddUAVParam(const char* name, int index, int originalIndex, PropertyNamesSet* names);
    void AddBufferParam(const char* name, int index, PropertyNamesSet* names, int counterIndex = -1,
                        int counterOffset = -1);
    void AddSamplerParam(int bindPoint, uint32_t sampler) { m_SamplerParams.push_back({bindPoint, sampler}); }
    // Adds a constant buffer and returns its index (the cbIndex of later adds).
    int AddConstantBuffer(const char* name, int size, int bindIndex, int kind);
    int AddStructParam(int cbIndex, const char* name, int index, int structSize, int arraySize);

    // Sorts every value array (scalars, vectors, matrices) and computes the bound.
    void UpdatePrepareValuesMaximumBufferSize();

    void PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                       dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GfxPatchInfo* patchInfo,
                       bool* missingTexture) const;
    void PrepareOverridingValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const;

    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const std::vector<UAVParameter>& GetUAVParams() const { return m_UAVParams; }
    const std::vector<GfxSamplerParam>& GetSamplerParams() const { return m_SamplerParams; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const InstanceMatrixParam& GetInstanceMatrix(int slot) const { return m_InstanceMatrices[slot]; }
    uint32_t GetMaxPreparedSize() const { return m_MaxPreparedSize; }
    uint32_t GetFloatCount() const { return m_FloatCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }

private:
    __attribute__((noinline)) void PrepareAllValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                                    dynamic_array<uint8_t>& buffer, uint64_t baseOffset,
                                                    GfxPatchInfo* patchInfo, bool* missingTexture) const;

    uint32_t m_FloatCount = 0, m_VectorCount = 0, m_MatrixCount = 0;
    uint32_t m_MaxPreparedSize = 0;
    std::vector<ValueParameter> m_ValueParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<BufferParameter> m_BufferParams;
    std::vector<GfxSamplerParam> m_SamplerParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    InstanceMatrixParam m_InstanceMatrices[kShaderInstanceMatrixCount];
};

void OptimizeValueParamsArray(std::vector<GpuProgramParameters::ValueParameter>& params, uint32_t& floatCount,
                              uint32_t& vectorCount, uint32_t& matrixCount);
uint32_t CalculateValueParametersSize(const std::vector<GpuProgramParameters::ValueParameter>& params,
                                      uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount);

// One value record of a prepared block, as a back end reads it.
struct PreparedValue
{
    const GpuProgramParameters::ValueParameter* param;
    const void* data;
    uint32_t count;
};

// Reads one value block starting at data (within [data, end)), calling visit for
// every record. Indices and sizes come from data, so each is checked: a record
// naming a parameter beyond the array, or data running past the end, logs an
// error and stops. Returns the position after the block, or null on such an error.
template <class Visit>
const uint8_t* ReadPreparedValueBlock(const uint8_t* data, const uint8_t* end,
                                      const std::vector<GpuProgramParameters::ValueParameter>& params, Visit&& visit);
bool ReportBadPreparedValue(uint32_t index, size_t paramCount);

template <class Visit>
const uint8_t* ReadPreparedValueBlock(const uint8_t* data, const uint8_t* end,
                                      const std::vector<GpuProgramParameters::ValueParameter>& params, Visit&& visit)
{
    for (;;)
    {
        if (end - data < 4)
            return ReportBadPreparedValue(0xFFFFFFFFu, params.size()) ? nullptr : nullptr;
        uint32_t header;
        std::memcpy(&header, data, 4);
        data += 4;
        const uint32_t index = header & 0xFFFFu;
        if (index == 0xFFFFu)
            return data;
        if (index >= params.size())
            return ReportBadPreparedValue(index, params.size()) ? nullptr : nullptr;
        const GpuProgramParameters::ValueParameter& param = params[index];
        const uint32_t count = header >> 16;
        const size_t elementSize = (param.m_Flags & 1) ? 64 : (param.m_ColCount == 1 ? 4 : 16);
        if (size_t(end - data) < count * elementSize)
            return ReportBadPreparedValue(index, params.size()) ? nullptr : nullptr;
        visit(PreparedValue{&param, data, count});
        data += count * elementSize;
    }
}
