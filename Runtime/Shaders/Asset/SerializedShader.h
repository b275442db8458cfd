#pragma once
// The parsed form of a shader as stored in a Shader asset: properties,
// sub-shaders, passes with render state and tags, and per pass and stage the
// compiled variants with their parameter tables.
//
//   Tintwork::SerializedShader form;
//   transfer.Transfer(form, "m_ParsedForm");            // any transfer kind
//   const Tintwork::SerializedPass& pass = form.m_SubShaders[0].m_Passes[0];
//   const auto& variants = pass.m_Programs[kShaderVertex].m_SubPrograms;
//
// Parameter records carry their names as text and sub-programs their keywords
// as a keyword set; in the stored form both go through the pass's name table,
// which the pass's Transfer rebuilds before writing and resolves after reading.
// Records are plain data owned by one thread at a time.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Tintwork
{
// Tag key to tag value, stored as texts.
struct SerializedTagMap
{
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ShaderTagID GetTag(ShaderTagID key) const;

    std::map<ShaderTagID, ShaderTagID> tags;
};

// A number a shader property may replace: the property's value when name is set.
struct SerializedShaderFloatValue
{
    DECLARE_SERIALIZE(SerializedShaderFloatValue)
    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float v) : val(v) {}
    float val = 0.0f;
    FastPropertyName name;
};

struct SerializedShaderVectorValue
{
    DECLARE_SERIALIZE(SerializedShaderVectorValue)
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
};

struct SerializedStencilOp
{
    DECLARE_SERIALIZE(SerializedStencilOp)
    SerializedShaderFloatValue pass, fail, zFail, comp;
};

struct SerializedShaderRTBlendState
{
    DECLARE_SERIALIZE(SerializedShaderRTBlendState)
    SerializedShaderFloatValue srcBlend{1.0f}, destBlend, srcBlendAlpha{1.0f}, destBlendAlpha, blendOp, blendOpAlpha,
        colMask{15.0f};
};

struct SerializedShaderState
{
    DECLARE_SERIALIZE(SerializedShaderState)
    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
};

struct SerializedVectorParameter
{
    static const char* GetTypeString() { return "VectorParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0, m_ArraySize = 0, m_Type = 0;
    uint8_t m_Dim = 0;
};

struct SerializedMatrixParameter
{
    static const char* GetTypeString() { return "MatrixParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0, m_ArraySize = 0, m_Type = 0;
    uint8_t m_RowCount = 0;
};

struct SerializedTextureParameter
{
    static const char* GetTypeString() { return "TextureParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0, m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;
};

struct SerializedBufferBinding
{
    static const char* GetTypeString() { return "BufferBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0;
};

struct SerializedStructParameter
{
    static const char* GetTypeString() { return "StructParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0, m_ArraySize = 0, m_StructSize = 0;
    std::vector<SerializedVectorParameter> m_VectorMembers;
    std::vector<SerializedMatrixParameter> m_MatrixMembers;
};

struct SerializedConstantBuffer
{
    static const char* GetTypeString() { return "ConstantBuffer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<SerializedMatrixParameter> m_MatrixParams;
    std::vector<SerializedVectorParameter> m_VectorParams;
    std::vector<SerializedStructParameter> m_StructParams;
    int32_t m_Size = 0;
};

struct SerializedUAVParameter
{
    static const char* GetTypeString() { return "UAVParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    int32_t m_NameIndex = -1, m_Index = 0, m_OriginalIndex = 0;
};

struct SerializedSamplerParameter
{
    static const char* GetTypeString() { return "SamplerParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct SerializedBindChannel
{
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    int32_t source = 0, target = 0;
};

struct SerializedBindChannels
{
    static const char* GetTypeString() { return "ParserBindChannels"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Binds a vertex channel to a component: a bound component is rebound, a new
    // one appended, -1 binds nothing; the channel's bit is set in every case.
    void Bind(int32_t channel, int32_t component);

    std::vector<SerializedBindChannel> m_Channels;
    int32_t m_SourceMap = 0;
};

struct SerializedSubProgram
{
    DECLARE_SERIALIZE(SerializedSubProgram)
    SerializedSubProgram();

    // The builders a program blob's reader fills the record with.
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dim);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void SetConstBuffer(const char* name, int size);
    void AddStructParam(const char* name, int index, int arraySize, int structSize);
    void BindCB(const char* name, int index);
    void AddBufferParam(const char* name, int index);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, int dim);
    void AddUAVParam(const char* name, int index, int originalIndex);
    void AddSamplerParam(uint32_t sampler, int bindPoint);

    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    SerializedBindChannels m_Channels;
    std::vector<uint16_t> m_KeywordIndices;
    int32_t m_ShaderHardwareTier = 3;
    int32_t m_GpuProgramType = 0;
    std::vector<SerializedVectorParameter> m_VectorParams;
    std::vector<SerializedMatrixParameter> m_MatrixParams;
    std::vector<SerializedTextureParameter> m_TextureParams;
    std::vector<SerializedBufferBinding> m_BufferParams;
    std::vector<SerializedConstantBuffer> m_ConstantBuffers;
    std::vector<SerializedBufferBinding> m_ConstantBufferBindings;
    std::vector<SerializedUAVParameter> m_UAVParams;
    std::vector<SerializedSamplerParameter> m_Samplers;
    int32_t m_ShaderRequirements = 0;

    // Not stored directly: the keywords (through m_KeywordIndices) and the code,
    // which a blob supplies.
    ShaderKeywordSet m_KeywordSet;
    std::vector<uint8_t> m_Code;
};

struct SerializedProgram
{
    static const char* GetTypeString() { return "SerializedProgram"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    std::vector<SerializedSubProgram> m_SubPrograms;
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2
};

// Stages 1 to 5; slot 0 is never stored.
constexpr int kSerializedProgramSlots = 6;

struct SerializedPass
{
    DECLARE_SERIALIZE(SerializedPass)
    // Rebuilds m_NameIndices, every m_NameIndex and every m_KeywordIndices from
    // the names and keyword sets.
    void CreateNamesTable();
    // Gives every record its name and every sub-program its keyword set back.
    void ReconstructNamesFromTable();

    std::map<core::string, int32_t> m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kSerializedProgramSlots];
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
};

struct SerializedSubShader
{
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};

struct SerializedTextureProperty
{
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_DefaultName;
    int32_t m_TexDim = 1;
};

enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4
};

// m_Flags bit: a vector or float property holds a colour.
constexpr uint32_t kSerializedPropertyFlagGamma = 0x20;

struct SerializedProperty
{
    static const char* GetTypeString() { return "SerializedProperty"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;
};

struct SerializedProperties
{
    static const char* GetTypeString() { return "SerializedProperties"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    std::vector<SerializedProperty> m_Props;
};

struct SerializedShaderDependency
{
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    core::string from;
    core::string to;
};

struct SerializedShader
{
    DECLARE_SERIALIZE(SerializedShader)
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
};
} // namespace Tintwork
