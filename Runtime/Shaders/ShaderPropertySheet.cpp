/*
 * Stores shader values, textures and compute buffers by property name, and resolves a name against
 * a local sheet, a global sheet and the device's built-ins. Numeric values share one float array,
 * and the entries in m_Values hold the offsets into it, so the two must change together. Lookups
 * report where the result came from along with its offset. For numbers, sheets win over built-ins;
 * for textures, a built-in name is resolved before the sheets are searched.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>

void ShaderPropertySheet::SetValues(Tintwork::FastPropertyName name, ShaderPropertyType type, const float* values,
                                    int count)
{
    // Any type other than float or vector counts as a 16-float matrix: 3 vectors take 12 floats, 3
    // matrices 48.
    const int floatsPerElement = type == kShaderPropFloat ? 1 : (type == kShaderPropVector ? 4 : 16);
    if (count < 1)
        return;
    const int index = FindPropertyIndex(name, type);
    // With an unchanged element count the floats are overwritten in place, so the entry keeps its
    // index and offset.
    if (index >= 0 && m_Values[index].arraySize == count)
    {
        std::copy(values, values + count * floatsPerElement, m_Floats.begin() + m_Values[index].offset);
        return;
    }
    // Only the entry goes; its old floats stay in m_Floats, because removing them would shift the
    // offsets of the entries behind. Property indices after the erased one drop by one, so indices
    // obtained earlier no longer hold.
    if (index >= 0)
        m_Values.erase(m_Values.begin() + index); // a new size gets new storage
    // The offset is read before the insert and so marks the first new float: with 4 floats stored,
    // two vectors land at 4 to 11. The insert may move the array, which invalidates pointers into
    // it, and values must not point into m_Floats itself.
    ValueEntry entry{name, type, count, int(m_Floats.size())};
    m_Floats.insert(m_Floats.end(), values, values + count * floatsPerElement);
    m_Values.push_back(entry);
}

void ShaderPropertySheet::SetTextureWithNoAuxiliaryProperties(Tintwork::FastPropertyName name, TextureID texture,
                                                              TextureDimension dim, uint32_t flags)
{
    // A fresh TexEnv replaces the whole stored one, so fields not set here, such as the fallback
    // built-in, return to their defaults.
    Tintwork::TexEnv env;
    env.m_TextureID = texture;
    env.m_TexDim = dim;
    env.m_Flags = static_cast<int32_t>(flags);
    const int offset = FindTextureOffset(name);
    if (offset >= 0)
        m_Textures[offset].env = env;
    else
        m_Textures.push_back({name, env});
}

void ShaderPropertySheet::SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer)
{
    const int offset = FindComputeBufferOffset(name);
    if (offset >= 0)
        m_Buffers[offset].buffer = buffer;
    else
        m_Buffers.push_back({name, buffer});
}

// Name and type together form the key, so one name can hold a float and a vector at the same time.
// Textures and buffers are matched by name alone.
int ShaderPropertySheet::FindPropertyIndex(Tintwork::FastPropertyName name, ShaderPropertyType type) const
{
    for (size_t i = 0; i < m_Values.size(); ++i)
        if (m_Values[i].name == name && m_Values[i].type == type)
            return int(i);
    return -1;
}

int ShaderPropertySheet::FindTextureOffset(Tintwork::FastPropertyName name) const
{
    for (size_t i = 0; i < m_Textures.size(); ++i)
        if (m_Textures[i].name == name)
            return int(i);
    return -1;
}

int ShaderPropertySheet::FindComputeBufferOffset(Tintwork::FastPropertyName name) const
{
    for (size_t i = 0; i < m_Buffers.size(); ++i)
        if (m_Buffers[i].name == name)
            return int(i);
    return -1;
}

void ShaderPropertySheet::Clear()
{
    // Values and floats are emptied together, as an entry without its floats would point past the
    // end. Reference count and holders are unaffected.
    m_Values.clear();
    m_Floats.clear();
    m_Textures.clear();
    m_Buffers.clear();
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Copying all four arrays keeps indices and offsets identical to the source's; later changes
    // to either sheet do not reach the other.
    m_Values = other.m_Values;
    m_Floats = other.m_Floats;
    m_Textures = other.m_Textures;
    m_Buffers = other.m_Buffers;
}

std::vector<ShaderPropertySheet::PropertyInfo> ShaderPropertySheet::GetProperties() const
{
    std::vector<PropertyInfo> out;
    out.reserve(m_Values.size());
    for (size_t i = 0; i < m_Values.size(); ++i)
        out.push_back({m_Values[i].name, m_Values[i].type, int(i)});
    // The last field of each item is the entry's index, valid until a value changes its size or
    // the sheet is cleared or overwritten.
    return out;
}

std::vector<Tintwork::FastPropertyName> ShaderPropertySheet::GetTextureNames() const
{
    std::vector<Tintwork::FastPropertyName> out;
    out.reserve(m_Textures.size());
    for (const TextureEntry& t : m_Textures)
        out.push_back(t.name);
    // Position i in the result is also texture offset i.
    return out;
}

// Drops one reference. The sheet must have been created with new, and the caller must not touch it
// afterwards, since this call may have deleted it. fetch_sub returns the count before the
// decrement, hence the test for 1.
void ShaderPropertySheet::Release() const
{
    // Acquire-release: the last holder sees every other holder's writes before deleting.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

namespace Tintwork
{
namespace shaderprops_detail
{
// Sixteen zeros cover the largest single element, a matrix, so callers can read a missing
// property's one element without checking the source.
const float kZeroValues[16] = {};

PropertyLocation Get(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                     ShaderPropertyType type)
{
    // An unset name ends here, before it could match a sheet entry stored under the same index of
    // -1.
    if (name.index == -1)
        return {kZeroValues, -1, 1, kPropertySourceMissing};
    const ShaderPropertySheet* sheets[2] = {local, global};
    // Local comes first, so a material-level value hides a global one; a null sheet is skipped.
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int index = sheets[s]->FindPropertyIndex(name, type);
        if (index >= 0)
            return {sheets[s]->GetValuePtr(index), sheets[s]->GetValueOffset(index), sheets[s]->GetArraySize(index),
                    s == 0 ? kPropertySourceLocal : kPropertySourceGlobal};
    }
    // Reached only when neither sheet has the name with this type. Kind and type must agree:
    // asking for a built-in vector as a matrix reports it missing. The offset returned here is the
    // built-in's index, not a position in a sheet's floats.
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        const int index = name.BuiltinIndex();
        if (name.BuiltinKind() == kBuiltinKindVector && type == kShaderPropVector && index < kShaderVecBuiltinCount)
            return {&builtins.GetVectorParams()[index].x, index,
                    GetBuiltinVectorParamArraySize(static_cast<BuiltinShaderVectorParam>(index)),
                    kPropertySourceBuiltin};
        if (name.BuiltinKind() == kBuiltinKindMatrix && type == kShaderPropMatrix && index < kShaderMatBuiltinCount)
            return {builtins.GetMatrixParams()[index].GetPtr(), index,
                    GetBuiltinMatrixParamArraySize(static_cast<BuiltinShaderMatrixParam>(index)),
                    kPropertySourceBuiltin};
    }
    return {kZeroValues, -1, 1, kPropertySourceMissing};
}
} // namespace shaderprops_detail

// Floats come from the sheets only, since the built-in step handles just vectors and matrices.
PropertyLocation shaderprops::GetFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                       FastPropertyName name)
{
    return shaderprops_detail::Get(local, global, name, kShaderPropFloat);
}

PropertyLocation shaderprops::GetVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        FastPropertyName name)
{
    return shaderprops_detail::Get(local, global, name, kShaderPropVector);
}

PropertyLocation shaderprops::GetMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        FastPropertyName name)
{
    return shaderprops_detail::Get(local, global, name, kShaderPropMatrix);
}

const TexEnv& shaderprops::GetTexEnv(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                     FastPropertyName name, TextureDimension dim, bool, PropertySource& outSource,
                                     int& outOffset)
{
    static const TexEnv kDefaultTexEnv;
    if (name.IsBuiltin() && name.BuiltinKind() == kBuiltinKindTexEnv && name.BuiltinIndex() < kShaderTexEnvBuiltinCount)
    {
        outSource = kPropertySourceBuiltin;
        outOffset = name.BuiltinIndex();
        return GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(outOffset);
    }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindTextureOffset(name);
        if (offset < 0)
            continue;
        const TexEnv& env = sheets[s]->GetTexEnv(offset);
        // A texture of the wrong dimension is not returned. If it names a valid built-in fallback,
        // that ends the search, even when the global sheet has a fitting texture; otherwise the
        // next sheet is tried.
        if (dim == kTexDimAny || env.m_TexDim == dim)
        {
            outSource = s == 0 ? kPropertySourceLocal : kPropertySourceGlobal;
            outOffset = offset;
            return env;
        }
        if (env.m_FallbackBuiltin >= 0 && env.m_FallbackBuiltin < kShaderTexEnvBuiltinCount)
        {
            outSource = kPropertySourceBuiltin;
            outOffset = env.m_FallbackBuiltin;
            return GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(outOffset);
        }
    }
    outSource = kPropertySourceMissing;
    outOffset = -1;
    // The default has static storage, so the returned reference stays valid.
    return kDefaultTexEnv;
}

ComputeBufferID shaderprops::GetComputeBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                              FastPropertyName name, PropertySource& outSource, int& outOffset)
{
    // Buffers have no built-in step: local, then global, then a default-constructed id with offset
    // -1.
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindComputeBufferOffset(name);
        if (offset >= 0)
        {
            outSource = s == 0 ? kPropertySourceLocal : kPropertySourceGlobal;
            outOffset = offset;
            return sheets[s]->GetComputeBuffer(offset);
        }
    }
    outSource = kPropertySourceMissing;
    outOffset = -1;
    return ComputeBufferID();
}
} // namespace Tintwork
