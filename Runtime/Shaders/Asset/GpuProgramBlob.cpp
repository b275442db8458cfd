#include "Runtime/Shaders/Asset/GpuProgramBlob.h"

#include "Runtime/Shaders/Asset/SerializedShader.h"

#include <cstring>
#include <memory>

namespace
{
// Little-endian, as the block stores it.
bool ReadU32(const uint8_t*& cursor, const uint8_t* end, uint32_t& out)
{
    if (end - cursor < 4)
        return false;
    out = uint32_t(cursor[0]) | uint32_t(cursor[1]) << 8 | uint32_t(cursor[2]) << 16 | uint32_t(cursor[3]) << 24;
    cursor += 4;
    return true;
}

// Length rounded up to 4 without overflowing.
bool PaddedFits(const uint8_t* cursor, const uint8_t* end, uint32_t length)
{
    const uint64_t padded = (uint64_t(length) + 3u) & ~uint64_t(3u);
    return padded <= uint64_t(end - cursor);
}

struct ParamRecord
{
    core::string name;
    uint32_t type, rows, cols, isMatrix, arraySize, index;
};

bool ReadParamRecord(const uint8_t*& c, const uint8_t* end, ParamRecord& p)
{
    return ReadString(c, end, p.name) && ReadU32(c, end, p.type) && ReadU32(c, end, p.rows) &&
           ReadU32(c, end, p.cols) && ReadU32(c, end, p.isMatrix) && ReadU32(c, end, p.arraySize) &&
           ReadU32(c, end, p.index);
}

void AddParam(Tintwork::SerializedSubProgram& record, const ParamRecord& p, const core::string& name)
{
    if (p.isMatrix != 0)
        record.AddMatrixParam(name.c_str(), int(p.index), int(p.arraySize), int(p.type), int(p.rows));
    else
        record.AddVectorParam(name.c_str(), int(p.index), int(p.arraySize), int(p.type), int(p.cols));
}

bool ReadConstantBuffers(const uint8_t*& c, const uint8_t* end, uint32_t version,
                         Tintwork::SerializedSubProgram& record)
{
    uint32_t count = 0;
    if (!ReadU32(c, end, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string name;
        uint32_t size = 0, paramCount = 0;
        if (!ReadString(c, end, name) || !ReadU32(c, end, size) || !ReadU32(c, end, paramCount))
            return false;
        if (i > 0)
            record.SetConstBuffer(name.c_str(), int(size));
        for (uint32_t p = 0; p < paramCount; ++p)
        {
            ParamRecord param;
            if (!ReadParamRecord(c, end, param))
                return false;
            AddParam(record, param, param.name);
        }
        if (version <= kGpuProgramBlobStructsAfterVersion)
            continue;
        uint32_t structCount = 0;
        if (!ReadU32(c, end, structCount))
            return false;
        for (uint32_t s = 0; s < structCount; ++s)
        {
            core::string structName;
            uint32_t index = 0, arraySize = 0, structSize = 0, memberCount = 0;
            if (!ReadString(c, end, structName) || !ReadU32(c, end, index) || !ReadU32(c, end, arraySize) ||
                !ReadU32(c, end, structSize))
                return false;
            record.AddStructParam(structName.c_str(), int(index), int(arraySize), int(structSize));
            if (!ReadU32(c, end, memberCount))
                return false;
            for (uint32_t m = 0; m < memberCount; ++m)
            {
                ParamRecord member;
                if (!ReadParamRecord(c, end, member))
                    return false;
                core::string fullName = structName;
                fullName += ".";
                fullName += member.name;
                AddParam(record, member, fullName);
            }
        }
    }
    return true;
}

bool ReadResources(const uint8_t*& c, const uint8_t* end, uint32_t version, Tintwork::SerializedSubProgram& record)
{
    uint32_t count = 0;
    if (!ReadU32(c, end, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string name;
        uint32_t kind = 0, index = 0, extra = 0;
        if (!ReadString(c, end, name) || !ReadU32(c, end, kind) || !ReadU32(c, end, index) || !ReadU32(c, end, extra))
            return false;
        switch (kind)
        {
        case kGpuProgramBlobTexture:
        {
            uint32_t multiSampled = 0;
            if (version >= kGpuProgramBlobMultisampledVersion && !ReadU32(c, end, multiSampled))
                return false;
            const uint32_t sampler = extra >> 8;
            record.AddTextureParam(name.c_str(), int(index), sampler == 0xFFFFFFu ? -1 : int(sampler),
                                   multiSampled != 0, int(extra & 0xFFu));
            break;
        }
        case kGpuProgramBlobConstantBufferBinding:
            record.BindCB(name.c_str(), int(index));
            break;
        case kGpuProgramBlobBuffer:
            record.AddBufferParam(name.c_str(), int(index));
            break;
        case kGpuProgramBlobUAV:
            record.AddUAVParam(name.c_str(), int(index), int(extra));
            break;
        case kGpuProgramBlobSampler:
            record.AddSamplerParam(extra, int(index));
            break;
        default:
            break;
        }
    }
    return true;
}
} // namespace

bool ReadString(const uint8_t*& cursor, const uint8_t* end, core::string& out)
{
    const uint8_t* c = cursor;
    uint32_t length = 0;
    if (!ReadU32(c, end, length) || !PaddedFits(c, end, length))
        return false;
    out.assign(reinterpret_cast<const char*>(c), length);
    cursor = c + ((size_t(length) + 3u) & ~size_t(3u));
    return true;
}

int32_t GetGpuProgramTypeFromData(const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* c = begin;
    uint32_t version = 0, type = 0;
    if (!ReadU32(c, end, version) || !ReadU32(c, end, type) || version < kGpuProgramBlobFirstVersion)
        return 0;
    return int32_t(type);
}

Tintwork::SerializedSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end)
{
    std::unique_ptr<Tintwork::SerializedSubProgram> record(new Tintwork::SerializedSubProgram());
    record->m_BlobIndex = 0xFFFFFFFFu;
    const uint8_t* c = begin;
    uint32_t version = 0, type = 0, unused = 0, keywordCount = 0;
    if (!ReadU32(c, end, version) || version < kGpuProgramBlobFirstVersion || !ReadU32(c, end, type))
        return nullptr;
    record->m_GpuProgramType = int32_t(type);
    for (int i = 0; i < 4; ++i)
        if (!ReadU32(c, end, unused))
            return nullptr;
    if (!ReadU32(c, end, keywordCount))
        return nullptr;
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        core::string keyword;
        if (!ReadString(c, end, keyword))
            return nullptr;
        const int bit = keywords::Create(keyword.c_str());
        if (bit >= 0)
            record->m_KeywordSet.set(size_t(bit));
    }
    uint32_t codeLength = 0;
    if (!ReadU32(c, end, codeLength) || !PaddedFits(c, end, codeLength))
        return nullptr;
    record->m_Code.assign(c, c + codeLength);
    c += (size_t(codeLength) + 3u) & ~size_t(3u);

    uint32_t sourceMap = 0, bindingCount = 0;
    if (!ReadU32(c, end, sourceMap) || !ReadU32(c, end, bindingCount))
        return nullptr;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        uint32_t channel = 0, component = 0;
        if (!ReadU32(c, end, channel) || !ReadU32(c, end, component))
            return nullptr;
        record->m_Channels.Bind(int32_t(channel), int32_t(component));
    }
    record->m_Channels.m_SourceMap |= int32_t(sourceMap);
    if (!ReadConstantBuffers(c, end, version, *record) || !ReadResources(c, end, version, *record))
        return nullptr;
    return record.release();
}
