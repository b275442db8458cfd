#pragma once
// A flat set of named shader values (floats, vectors, matrices, texture records,
// compute buffers), as a material, a shader's defaults or the global shader
// state holds them:
//
//   ShaderPropertySheet sheet;
//   sheet.SetVector(colorName, Vector4f(1, 0, 0, 1), ShaderPropertySheet::kSetColor);
//   sheet.SetArrayProperty(weightsName, kShaderPropFloat, weights, 3);
//   int index = sheet.FindPropertyIndex(colorName, kShaderPropVector);   // -1 when absent
//   const float* v = sheet.GetValuePtr(index);
//   FastTexturePropertyName tex(mainTexName);                 // _MainTex_ST etc. derived
//   sheet.SetTextureWithExplicitSize(tex, id, 256, 128, 1 / 256.f, 1 / 128.f);
//
// Properties are kept grouped by kind, each with one packed descriptor (value
// offset, element count, colour and texture-auxiliary bits) and all values in
// one byte buffer that only grows, so a whole sheet hashes, copies and
// serializes as three arrays. A texture keeps three vectors beside it: scale
// and offset ("_ST"), texel size ("_TexelSize") and decode values ("_HDR").
// Colours are stored linear when the project renders in linear space.
//
// No lock: one thread writes a sheet at a time. The reference count is atomic so
// that the render thread can hold a sheet it only reads.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <atomic>
#include <cstddef>
#include <vector>

enum ShaderPropertyType : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropComputeBuffer = 4,
    kShaderPropTypeCount = 5
};

// A texture's property name and those of its three auxiliary vectors; an
// auxiliary name of -1 is derived from the texture's name when first needed.
struct FastTexturePropertyName
{
    Tintwork::FastPropertyName name;
    Tintwork::FastPropertyName scaleOffsetName;
    Tintwork::FastPropertyName texelSizeName;
    Tintwork::FastPropertyName hdrName;

    FastTexturePropertyName() = default;
    explicit FastTexturePropertyName(Tintwork::FastPropertyName texture) : name(texture) {}
};

// What a property sheet needs of a bound texture (the texture classes fill it).
struct TextureRef
{
    TextureID textureID;
    TextureDimension dimension = kTexDim2D;
    int32_t vrUsage = 0;
    bool multiSampled = false;
    Vector4f texelSize{1.0f, 1.0f, 1.0f, 1.0f}; // 1/width, 1/height, width, height
    Vector4f decodeValues{1.0f, 1.0f, 0.0f, 0.0f};
};

namespace Tintwork
{
// The colour space values are converted for: 0 gamma, 1 linear. Engine start-up
// installs the project's (the player settings); without one, gamma.
void SetActiveColorSpaceSource(int (*source)());
int GetShaderColorSpace();
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "unknown" else.
const char* TextureDimensionName(TextureDimension dim);
} // namespace Tintwork

class ShaderPropertySheet
{
public:
    enum SetFlags : uint32_t
    {
        kSetColor = 1,      // the value is a colour
        kSetKnownAbsent = 2 // append without looking the name up
    };
    static constexpr uint32_t kOffsetMask = 0xFFFFF;
    static constexpr uint32_t kCountShift = 20;
    static constexpr uint32_t kCountMask = 0x3FF;
    static constexpr uint32_t kColorBit = 1u << 30;
    static constexpr uint32_t kTextureAuxBit = 1u << 31;
    static constexpr int kMaxArraySize = 1023;
    static constexpr uint32_t kMaxValueBufferSize = kOffsetMask; // the widest offset the descriptor holds

    // A texture's 36-byte record: the binding and its auxiliary vectors' indices
    // counted from the start of the vector range (-1 none yet).
    struct TextureProperty
    {
        Tintwork::TexEnv texEnv;
        int32_t scaleOffsetIndex = -1;
        int32_t texelSizeIndex = -1;
        int32_t hdrIndex = -1;
    };

    ShaderPropertySheet() = default;
    ShaderPropertySheet(const ShaderPropertySheet& other) { CopyFrom(other); }
    ShaderPropertySheet& operator=(const ShaderPropertySheet& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    virtual ~ShaderPropertySheet();
    virtual bool IsDirty() const { return false; }

    void SetFloat(Tintwork::FastPropertyName name, float value, uint32_t flags = 0);
    void SetVector(Tintwork::FastPropertyName name, const Vector4f& value, uint32_t flags = 0);
    void SetVectorIndexed(Tintwork::FastPropertyName name, int component, float value, const Vector4f& defaultValue,
                          uint32_t flags = 0);
    void SetMatrix(Tintwork::FastPropertyName name, const Matrix4x4f& value, uint32_t flags = 0);
    void SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer, uint32_t flags = 0);
    // Copies count elements (zeros without a source) into the array property;
    // counts are capped at 1023 and at an existing array's size, with a warning.
    // Answers the property index, -1 for count 0 or a refused property.
    int SetArrayProperty(Tintwork::FastPropertyName name, ShaderPropertyType type, const void* source, int count);
    void SetFloatArray(Tintwork::FastPropertyName name, const float* values, int count)
    {
        SetArrayProperty(name, kShaderPropFloat, values, count);
    }
    void SetVectorArray(Tintwork::FastPropertyName name, const Vector4f* values, int count)
    {
        SetArrayProperty(name, kShaderPropVector, values, count);
    }
    void CopyVectorPropertyFrom(const ShaderPropertySheet& other, int propertyIndex);

    // Textures. Offsets are value-buffer offsets of texture records, -1 on failure.
    int GetOrCreateTextureProperty(FastTexturePropertyName& names);
    // A new texture record with its three auxiliary vectors. With a shader's
    // declared default (its texture name and dimension) the record expects that
    // dimension and names that default; a null name gives the plain record.
    int AddTextureFromInfo(FastTexturePropertyName& names, const char* defaultName = nullptr,
                           TextureDimension expected = kTexDimAny);
    void SetTextureFromTextureRef(FastTexturePropertyName& names, const TextureRef* texture);
    // Binds the texture (null or id 0: none) and sets its scale and offset.
    void SetTextureWithPlacement(FastTexturePropertyName& names, const TextureRef* texture, const Vector2f& scale,
                                 const Vector2f& offset);
    void SetTextureScaleAndOffset(FastTexturePropertyName& names, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(FastTexturePropertyName& names, int component, float value);
    void SetTextureWithExplicitSize(FastTexturePropertyName& names, TextureID texture, int width, int height,
                                    float texelX, float texelY);
    void SetTextureWithNoAuxiliaryProperties(Tintwork::FastPropertyName name, TextureID texture, TextureDimension dim,
                                             int32_t vrUsage = 0);
    void SetTextureProperty(Tintwork::FastPropertyName name, const TextureProperty& record);
    void CopyTextureWithAuxiliaryPropertiesFrom(Tintwork::FastPropertyName name, const ShaderPropertySheet& other);
    void SetTextureScaleOffsetValue(int recordOffset, FastTexturePropertyName& names, const Vector4f& value);
    void SetTextureTexelSizeValue(int recordOffset, FastTexturePropertyName& names, const Vector4f& value);
    void SetTextureHDRDecodeValue(int recordOffset, FastTexturePropertyName& names, const Vector4f& value);
    void UpdateTextureST(int recordOffset, FastTexturePropertyName& names, float sx, float sy, float ox, float oy);
    void SetMatchingTextureIDToNone(TextureID texture);

    // Lookups: the first property of the kind with the name, or -1.
    int FindPropertyIndex(Tintwork::FastPropertyName name, ShaderPropertyType type) const;
    int FindFloatPropertyIndex(Tintwork::FastPropertyName name) const
    {
        return FindPropertyIndex(name, kShaderPropFloat);
    }
    int FindVectorPropertyIndex(Tintwork::FastPropertyName name) const
    {
        return FindPropertyIndex(name, kShaderPropVector);
    }
    int FindTexturePropertyIndex(Tintwork::FastPropertyName name) const
    {
        return FindPropertyIndex(name, kShaderPropTexture);
    }
    int FindFloatOffset(Tintwork::FastPropertyName name) const { return FindOffset(name, kShaderPropFloat); }
    int FindVectorOffset(Tintwork::FastPropertyName name) const { return FindOffset(name, kShaderPropVector); }
    int FindTextureOffset(Tintwork::FastPropertyName name) const { return FindOffset(name, kShaderPropTexture); }
    int FindComputeBufferOffset(Tintwork::FastPropertyName name) const
    {
        return FindOffset(name, kShaderPropComputeBuffer);
    }
    bool HasProperty(Tintwork::FastPropertyName name) const;

    // Reading by property index (as the lookups answer).
    int GetPropertyCount() const { return m_TypeBounds[kShaderPropTypeCount]; }
    int GetTypeBound(int kind) const { return m_TypeBounds[kind]; }
    Tintwork::FastPropertyName GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[index]; }
    int GetArraySize(int index) const { return int((m_Descriptors[index] >> kCountShift) & kCountMask); }
    int GetValueOffset(int index) const { return int(m_Descriptors[index] & kOffsetMask); }
    bool IsColor(int index) const { return (m_Descriptors[index] & kColorBit) != 0; }
    bool IsTextureAuxiliary(int index) const { return (m_Descriptors[index] & kTextureAuxBit) != 0; }
    const float* GetValuePtr(int index) const
    {
        return reinterpret_cast<const float*>(m_Values.data() + GetValueOffset(index));
    }
    float GetFloatValueInsRGBSpace(int index) const;
    Vector4f GetVectorValueInsRGBSpace(int index) const;
    // Reading by value offset (as the Find...Offset lookups answer).
    const Tintwork::TexEnv& GetTexEnv(int offset) const { return GetTextureProperty(offset).texEnv; }
    const TextureProperty& GetTextureProperty(int offset) const
    {
        return *reinterpret_cast<const TextureProperty*>(m_Values.data() + offset);
    }
    ComputeBufferID GetComputeBuffer(int offset) const
    {
        return *reinterpret_cast<const ComputeBufferID*>(m_Values.data() + offset);
    }
    const uint8_t* GetValueBuffer() const { return m_Values.data(); }
    size_t GetValueBufferSize() const { return m_Values.size(); }

    void Clear(bool keepMemory = false);
    void CopyFrom(const ShaderPropertySheet& other);
    void ReservePropertyCount(int count);
    void ReserveValueBuffer(size_t bytes);

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // The flat form: bounds, names, descriptors, values, hash, layout hash.
    size_t GetSerializeSize() const { return m_Values.size() + 8 * size_t(GetPropertyCount()) + 32; }
    void SerializeTo(uint8_t* bytes) const;
    // Adopts bytes in the flat form without copying; they must outlive the
    // sheet's use of them. A form whose bounds, counts or value ranges do not
    // fit its size is refused with a logged error, leaving the sheet empty.
    bool SerializeFromExternal(const uint8_t* bytes, size_t size);

    struct PropertyInfo
    {
        Tintwork::FastPropertyName name;
        ShaderPropertyType type;
        int index;
    };
    // Floats, vectors and matrices, texture auxiliaries left out, in property order.
    std::vector<PropertyInfo> GetProperties() const;
    std::vector<Tintwork::FastPropertyName> GetTextureNames() const;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); } // a new holder needs no ordering
    void Release() const;
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

protected:
    // A growable array that may also point at bytes it does not own (an
    // adopted flat form); the first change copies them into owned storage.
    template <class T> class Array
    {
    public:
        Array() = default;
        Array(const Array&) = delete;
        Array& operator=(const Array&) = delete;
        ~Array() { Free(); }
        T* data() { return m_Data; }
        const T* data() const { return m_Data; }
        size_t size() const { return m_Size; }
        T& operator[](size_t i) { return m_Data[i]; }
        const T& operator[](size_t i) const { return m_Data[i]; }
        void Own(size_t capacity);          // owned storage of at least capacity, contents kept
        void Resize(size_t size);           // new elements uninitialised
        void Insert(size_t at, const T& v); // shifts the tail by one
        void Assign(const T* src, size_t n);
        void Adopt(const T* external, size_t n);
        void Clear(bool keepMemory);
        void Free();

    private:
        T* m_Data = nullptr;
        size_t m_Size = 0;
        size_t m_Capacity = 0;
        bool m_Owned = true;
    };

    // Appends a property of n elements at the end of its kind's range: its
    // index, or -1 (logged) when its values would lie beyond the offset width.
    int AddNewPropertyUninitialized(Tintwork::FastPropertyName name, ShaderPropertyType type, int count);
    int EnsurePropertyPresent(Tintwork::FastPropertyName name, ShaderPropertyType type, int count, uint32_t flags);
    int FindOffset(Tintwork::FastPropertyName name, ShaderPropertyType type) const;
    uint8_t* ValueAt(int offset) { return m_Values.data() + offset; }
    TextureProperty& TextureAt(int offset) { return *reinterpret_cast<TextureProperty*>(ValueAt(offset)); }
    void SetAuxiliary(int recordOffset, FastTexturePropertyName& names, int which, const Vector4f& value);
    void UpdateTextureInfo(int recordOffset, FastTexturePropertyName& names, const TextureRef* texture);

    int32_t m_TypeBounds[kShaderPropTypeCount + 1] = {};
    Array<Tintwork::FastPropertyName> m_Names;
    Array<uint32_t> m_Descriptors;
    Array<uint8_t> m_Values;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    mutable std::atomic<int32_t> m_RefCount{1};
};

// A sheet that takes new vectors in a queue (their values at once, their names
// and descriptors at the next flush), so that a batch adding many does not
// shift the name arrays once per vector. Queued vectors are invisible to lookups.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct QueueItem
    {
        int32_t type;
        Tintwork::FastPropertyName name;
        uint32_t descriptor;
    };
    bool IsDirty() const override { return !m_Queue.empty(); }
    void SetVectorQueued(Tintwork::FastPropertyName name, const Vector4f& value, uint32_t flags = 0);
    void FlushQueue();

private:
    std::vector<QueueItem> m_Queue;
};

namespace Tintwork
{
// Where a looked-up value comes from.
enum PropertySource : int32_t
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceUnset = 3, // the name is -1
    kPropertySourceMissing = 4
};

struct PropertyLocation
{
    const void* data;
    int32_t sourceOffset;   // value offset in its sheet, the built-in index, or -1
    int32_t availableCount; // elements that can be read from data
    PropertySource source;
};

// Built-ins first (whatever kind is asked), then the material sheet, then the
// global sheet, then the kind's default. Neither sheet may be null-checked away:
// either may be null.
namespace shaderprops
{
PropertyLocation GetFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
PropertyLocation GetVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
PropertyLocation GetMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name);
// A bound texture of a matching dimension (1 any) from the sheets, else the
// built-in named as a record's default, else the default binding of the dimension.
const TexEnv& GetTexEnv(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                        TextureDimension dim, bool multiSampled, PropertySource& outSource, int& outOffset);
ComputeBufferID GetComputeBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                 FastPropertyName name, PropertySource& outSource, int& outOffset);
} // namespace shaderprops

// The device's built-in texture slot of a built-in texture name when it holds a
// texture of the dimension (1 any), else null.
const TexEnv* GetBuiltinTexEnv(FastPropertyName name, TextureDimension dim);
// The binding used when nothing is bound: no texture, of the dimension, until
// the built-in textures install their defaults (dimensions 0 to 6).
const TexEnv& GetDefaultTexEnv(TextureDimension dim, bool multiSampled);
typedef const TexEnv& (*DefaultTexEnvProvider)(TextureDimension dim, bool multiSampled);
void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider);
} // namespace Tintwork

namespace builtintex
{
// The default texture of a dimension (the textures subsystem's), 0 for none.
TextureID GetDefaultTexture(TextureDimension dim);
} // namespace builtintex
