#pragma once
// A set of named shader values (floats, vectors, matrices, textures, buffers),
// as a material or the global shader state holds them:
//
//   ShaderPropertySheet sheet;
//   sheet.SetVector(colorName, Vector4f(1, 0, 0, 1));
//   sheet.SetFloatArray(weightsName, weights, 3);
//   int index = sheet.FindPropertyIndex(colorName, kShaderPropVector);   // -1 when absent
//   const float* v = sheet.GetValuePtr(index);
//
// A sheet shared with the render thread is reference counted (atomically).
// Otherwise used by one thread at a time.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <vector>

enum ShaderPropertyType : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2
};

class ShaderPropertySheet
{
public:
    ShaderPropertySheet() = default;
    virtual ~ShaderPropertySheet() = default;

    void SetFloat(Tintwork::FastPropertyName name, float value) { SetValues(name, kShaderPropFloat, &value, 1); }
    void SetVector(Tintwork::FastPropertyName name, const Vector4f& value)
    {
        SetValues(name, kShaderPropVector, &value.x, 1);
    }
    void SetMatrix(Tintwork::FastPropertyName name, const Matrix4x4f& value)
    {
        SetValues(name, kShaderPropMatrix, value.GetPtr(), 1);
    }
    void SetFloatArray(Tintwork::FastPropertyName name, const float* values, int count)
    {
        SetValues(name, kShaderPropFloat, values, count);
    }
    void SetVectorArray(Tintwork::FastPropertyName name, const Vector4f* values, int count)
    {
        SetValues(name, kShaderPropVector, &values->x, count);
    }
    void SetTextureWithNoAuxiliaryProperties(Tintwork::FastPropertyName name, TextureID texture, TextureDimension dim,
                                             uint32_t flags = 0);
    void SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer);

    // Index of a value property of that name and type, or -1.
    int FindPropertyIndex(Tintwork::FastPropertyName name, ShaderPropertyType type) const;
    int GetArraySize(int index) const { return m_Values[index].arraySize; }
    const float* GetValuePtr(int index) const { return m_Floats.data() + m_Values[index].offset; }
    int GetValueOffset(int index) const { return m_Values[index].offset; }
    // Offset of the texture or buffer of that name, or -1.
    int FindTextureOffset(Tintwork::FastPropertyName name) const;
    int FindComputeBufferOffset(Tintwork::FastPropertyName name) const;
    const Tintwork::TexEnv& GetTexEnv(int offset) const { return m_Textures[offset].env; }
    ComputeBufferID GetComputeBuffer(int offset) const { return m_Buffers[offset].buffer; }
    int GetPropertyCount() const { return int(m_Values.size() + m_Textures.size() + m_Buffers.size()); }
    void Clear();
    // Every value, texture and buffer of the other sheet, replacing this one's.
    void CopyFrom(const ShaderPropertySheet& other);

    struct PropertyInfo
    {
        Tintwork::FastPropertyName name;
        ShaderPropertyType type;
        int index; // for FindPropertyIndex-style accessors
    };
    // The value properties in order of addition.
    std::vector<PropertyInfo> GetProperties() const;
    std::vector<Tintwork::FastPropertyName> GetTextureNames() const;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); } // a new holder needs no ordering
    void Release() const;

private:
    struct ValueEntry
    {
        Tintwork::FastPropertyName name;
        ShaderPropertyType type;
        int arraySize;
        int offset; // in floats
    };
    struct TextureEntry
    {
        Tintwork::FastPropertyName name;
        Tintwork::TexEnv env;
    };
    struct BufferEntry
    {
        Tintwork::FastPropertyName name;
        ComputeBufferID buffer;
    };

    void SetValues(Tintwork::FastPropertyName name, ShaderPropertyType type, const float* values, int count);

    std::vector<ValueEntry> m_Values;
    std::vector<float> m_Floats;
    std::vector<TextureEntry> m_Textures;
    std::vector<BufferEntry> m_Buffers;
    mutable std::atomic<int32_t> m_RefCount{1};
};

namespace Tintwork
{
// Where a property's value comes from: 0 the local sheet, 1 the global sheet,
// 2 the device's built-in values, 4 missing (the type's default).
enum PropertySource : int32_t
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceMissing = 4
};

struct PropertyLocation
{
    const void* data;
    int32_t sourceOffset;   // value offset in its sheet, the built-in index, or -1
    int32_t availableCount; // elements that can be read from data
    PropertySource source;
};

namespace shaderprops
{
PropertyLocation GetFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
PropertyLocation GetVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
PropertyLocation GetMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
// The texture of a matching dimension (1 any) from the sheets, a built-in texture,
// or the default texture of the dimension (source 4).
const TexEnv& GetTexEnv(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                        TextureDimension dim, bool multiSampled, PropertySource& outSource, int& outOffset);
ComputeBufferID GetComputeBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                 FastPropertyName name, PropertySource& outSource, int& outOffset);
} // namespace shaderprops
} // namespace Tintwork
