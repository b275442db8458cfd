/*
 * Flattens a compiled program's record into little-endian 32-bit words and padded byte runs, and
 * joins several such streams into one indexed block. WriteGpuProgramBlob walks the record in a
 * fixed order while the small helpers append to the same vector, so the order of the calls is the
 * format itself. Counts go out ahead of the items they cover. PackProgramBlock then puts a table
 * of offsets and sizes in front of the finished blobs.
 */
#include "Tools/ShaderBuilder/GpuProgramBlobWriter.h"

#include "Runtime/Shaders/Asset/SerializedShader.h"

namespace
{
// The shifts fix the byte order whatever the host's is: 0x01020304 goes out as 04 03 02 01.
void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Pad(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The length written is that of the text without its padding: "abcde" takes 4 + 5 + 3 = 12 bytes
// and stores 5.
void Str(std::vector<uint8_t>& out, const core::string& s)
{
    U32(out, uint32_t(s.size()));
    out.insert(out.end(), s.c_str(), s.c_str() + s.size());
    Pad(out);
}

void Param(std::vector<uint8_t>& out, const core::string& name, int type, int rows, int cols, bool matrix,
           int arraySize, int index)
{
    Str(out, name);
    U32(out, uint32_t(type));
    U32(out, uint32_t(rows));
    U32(out, uint32_t(cols));
    U32(out, matrix ? 1u : 0u);
    U32(out, uint32_t(arraySize));
    U32(out, uint32_t(index));
}

template <class Vectors, class Matrices> uint32_t ParamCount(const Vectors& v, const Matrices& m)
{
    return uint32_t(v.size() + m.size());
}

// Vectors go out as one row of m_Dim columns, matrices as m_RowCount rows of 4 columns. ParamCount
// must be written just before, over the same two lists.
template <class Vectors, class Matrices>
void Params(std::vector<uint8_t>& out, const Vectors& vectors, const Matrices& matrices, const core::string& prefix)
{
    for (const auto& p : vectors)
        Param(out, prefix + p.m_Name, p.m_Type, 1, p.m_Dim, false, p.m_ArraySize, p.m_Index);
    for (const auto& p : matrices)
        Param(out, prefix + p.m_Name, p.m_Type, p.m_RowCount, 4, true, p.m_ArraySize, p.m_Index);
}

void Resource(std::vector<uint8_t>& out, const core::string& name, uint32_t kind, int index, uint32_t extra)
{
    Str(out, name);
    U32(out, kind);
    U32(out, uint32_t(index));
    U32(out, extra);
}
} // namespace

void WriteGpuProgramBlob(const Tintwork::SerializedSubProgram& r, uint32_t version, std::vector<uint8_t>& out)
{
    out.clear();
    U32(out, version);
    U32(out, uint32_t(r.m_GpuProgramType));
    for (int i = 0; i < 4; ++i)
        U32(out, 0);
    std::vector<core::string> names;
    keywords::KeywordSetToKeywordNames(r.m_KeywordSet, names);
    U32(out, uint32_t(names.size()));
    for (const core::string& n : names)
        Str(out, n);
    U32(out, uint32_t(r.m_Code.size()));
    out.insert(out.end(), r.m_Code.begin(), r.m_Code.end());
    Pad(out);
    U32(out, uint32_t(r.m_Channels.m_SourceMap));
    U32(out, uint32_t(r.m_Channels.m_Channels.size()));
    for (const auto& c : r.m_Channels.m_Channels)
    {
        U32(out, uint32_t(c.source));
        U32(out, uint32_t(c.target));
    }

    const bool structs = version > kGpuProgramBlobStructsAfterVersion;
    // The extra block is the one for parameters outside a constant buffer. It is written even when
    // it holds none, so a record with two constant buffers stores a count of 3.
    U32(out, uint32_t(1 + r.m_ConstantBuffers.size()));
    Str(out, core::string());
    U32(out, 0);
    U32(out, ParamCount(r.m_VectorParams, r.m_MatrixParams));
    Params(out, r.m_VectorParams, r.m_MatrixParams, core::string());
    if (structs)
        U32(out, 0);
    for (const auto& cb : r.m_ConstantBuffers)
    {
        Str(out, cb.m_Name);
        U32(out, uint32_t(cb.m_Size));
        U32(out, ParamCount(cb.m_VectorParams, cb.m_MatrixParams));
        Params(out, cb.m_VectorParams, cb.m_MatrixParams, core::string());
        if (!structs)
            continue;
        U32(out, uint32_t(cb.m_StructParams.size()));
        for (const auto& s : cb.m_StructParams)
        {
            Str(out, s.m_Name);
            U32(out, uint32_t(s.m_Index));
            U32(out, uint32_t(s.m_ArraySize));
            U32(out, uint32_t(s.m_StructSize));
            U32(out, ParamCount(s.m_VectorMembers, s.m_MatrixMembers));
            Params(out, s.m_VectorMembers, s.m_MatrixMembers, core::string());
        }
    }

    // This sum has to match the five loops below; a new kind of resource needs both a loop and its
    // size added here.
    U32(out, uint32_t(r.m_TextureParams.size() + r.m_ConstantBufferBindings.size() + r.m_BufferParams.size() +
                      r.m_UAVParams.size() + r.m_Samplers.size()));
    for (const auto& t : r.m_TextureParams)
    {
        // The sampler sits in the upper 24 bits and the dimension in the low 8. Sampler 2 with
        // dimension 2 gives 0x202; a negative index becomes 0xFFFFFF, giving 0xFFFFFF02.
        const uint32_t sampler = t.m_SamplerIndex < 0 ? 0xFFFFFFu : uint32_t(t.m_SamplerIndex);
        Resource(out, t.m_Name, kGpuProgramBlobTexture, t.m_Index, (sampler << 8) | (uint32_t(t.m_Dim) & 0xFFu));
        if (version >= kGpuProgramBlobMultisampledVersion)
            U32(out, t.m_MultiSampled ? 1u : 0u);
    }
    for (const auto& b : r.m_ConstantBufferBindings)
        Resource(out, b.m_Name, kGpuProgramBlobConstantBufferBinding, b.m_Index, 0);
    for (const auto& b : r.m_BufferParams)
        Resource(out, b.m_Name, kGpuProgramBlobBuffer, b.m_Index, 0);
    for (const auto& u : r.m_UAVParams)
        Resource(out, u.m_Name, kGpuProgramBlobUAV, u.m_Index, uint32_t(u.m_OriginalIndex));
    for (const auto& s : r.m_Samplers)
        Resource(out, core::string(), kGpuProgramBlobSampler, s.bindPoint, s.sampler);
}

std::vector<uint8_t> PackProgramBlock(const std::vector<std::vector<uint8_t>>& programs)
{
    std::vector<uint8_t> out;
    U32(out, uint32_t(programs.size()));
    // Offsets count from the start of the block, past the count and the table. Two programs of 10
    // and 8 bytes start at 20 and 32: the table keeps the size 10, while the offset moves on by 12
    // to match the Pad after each program below.
    size_t offset = 4 + 8 * programs.size();
    for (const auto& p : programs)
    {
        U32(out, uint32_t(offset));
        U32(out, uint32_t(p.size()));
        offset += (p.size() + 3) & ~size_t(3);
    }
    for (const auto& p : programs)
    {
        out.insert(out.end(), p.begin(), p.end());
        Pad(out);
    }
    return out;
}
