/*
 * Keeps shader properties in packed sheets and resolves a name to its value for drawing. Names and
 * descriptors sit in parallel arrays grouped by kind, with m_TypeBounds marking each kind's range,
 * while values are appended to one byte buffer that the descriptors point into by offset. Setters
 * find or add an entry, then write its bytes; texture setters also maintain companion vectors. A
 * flat form can be adopted without copying until the first write. Lookups try device built-ins,
 * then the local sheet, then the global one, then defaults. Queued vectors must be flushed before
 * lookups can find them.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kSheetHashSeed = 0x8f37154bu;
// Bytes per element, indexed by property kind: float, vector, matrix, texture record, compute
// buffer. Texture records are copied whole with sizeof(record), so 36 has to match the size of
// TextureProperty.
constexpr int kElementSize[kShaderPropTypeCount] = {4, 16, 64, 36, 4};
// Size of the flat form's leading bounds table: one 32-bit bound per kind plus the end bound, so
// 24 bytes for five kinds.
constexpr int kFlatHeaderSize = 4 * (kShaderPropTypeCount + 1);

// Null until a source is installed; GetShaderColorSpace then answers 0, and no colour conversion
// takes place.
int (*s_ColorSpaceSource)() = nullptr;

bool IsLinear()
{
    return Tintwork::GetShaderColorSpace() == 1;
}

ShaderPropertySheet::TextureProperty InitialTextureRecord()
{
    return ShaderPropertySheet::TextureProperty();
}

Vector4f LoadVector(const uint8_t* p)
{
    Vector4f v;
    std::memcpy(&v.x, p, 16);
    return v;
}

void StoreVector(uint8_t* p, const Vector4f& v)
{
    std::memcpy(p, &v.x, 16);
}

// Converts x, y and z only; w carries alpha, which is not gamma encoded.
Vector4f ToLinear(Vector4f v)
{
    v.x = Tintwork::GammaToLinearSpace(v.x);
    v.y = Tintwork::GammaToLinearSpace(v.y);
    v.z = Tintwork::GammaToLinearSpace(v.z);
    return v;
}

// Stores the texture's binding; a shape the property does not expect is an
// error but stays bound (the lookups skip it).
void SetTextureInfo(Tintwork::TexEnv& env, TextureID texture, TextureDimension dim, int32_t vrUsage, bool multiSampled,
                    Tintwork::FastPropertyName name)
{
    env.m_TextureID = texture;
    env.m_TexDim = dim;
    // Unbinding, meaning ID 0 with kTexDimNone, passes silently, as does a property that expects
    // kTexDimAny. For example, a cubemap given to a property expecting 2D logs the error, yet the
    // binding made above stays.
    if ((texture.m_ID != 0 || dim != kTexDimNone) && env.m_ExpectedTexDim != kTexDimAny && env.m_ExpectedTexDim != dim)
        ErrorStringMsg("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                       Tintwork::TextureDimensionName(dim), Tintwork::TextureDimensionName(env.m_ExpectedTexDim),
                       name.GetName());
    env.m_VRUsage = vrUsage;
    env.m_MultiSampled = multiSampled ? 1 : 0;
}
} // namespace

namespace Tintwork
{
// The source is called again at each check instead of being cached, so a change of colour space
// affects later sets and reads. Values already stored in sheets are not converted again.
void SetActiveColorSpaceSource(int (*source)())
{
    s_ColorSpaceSource = source;
}

int GetShaderColorSpace()
{
    return s_ColorSpaceSource != nullptr ? s_ColorSpaceSource() : 0;
}

// Follows the sRGB curve up to 1 and a plain 2.2 power above it, so bright HDR colours keep
// growing. For example 0.5 gives about 0.214 and 2.0 gives about 4.59. Negative input takes the
// linear segment and stays negative.
float GammaToLinearSpace(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}

// The reverse curve: 0.214 comes back as about 0.5. It is not an exact inverse for negative input,
// which becomes 0 here.
float LinearToGammaSpace(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

const char* TextureDimensionName(TextureDimension dim)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // The table is indexed by the enum value, so its order has to follow TextureDimension; values
    // outside it give "unknown" instead of reading past the end.
    return dim >= kTexDimNone && dim <= kTexDimCubeArray ? kNames[dim] : "unknown";
}
} // namespace Tintwork

// ---- Array --------------------------------------------------------------------------------------------------------

template <class T> void ShaderPropertySheet::Array<T>::Own(size_t capacity)
{
    if (m_Owned && capacity <= m_Capacity)
        return;
    // Owned storage at least doubles, which keeps repeated insertions cheap: capacity 4 asked for
    // 5 becomes 8. Adopted storage needs room for at least its present elements, because they are
    // copied below.
    const size_t newCapacity = std::max<size_t>({capacity, m_Owned ? m_Capacity * 2 : m_Size, 4});
    T* fresh = static_cast<T*>(std::malloc(newCapacity * sizeof(T)));
    if (m_Size != 0)
        std::memcpy(static_cast<void*>(fresh), m_Data, m_Size * sizeof(T));
    // Adopted memory belongs to whoever supplied it and is only let go of here, not freed.
    if (m_Owned)
        std::free(m_Data);
    m_Data = fresh;
    m_Capacity = newCapacity;
    m_Owned = true;
}

// Elements gained by growing are uninitialised; the caller has to fill them.
template <class T> void ShaderPropertySheet::Array<T>::Resize(size_t size)
{
    Own(size);
    m_Size = size;
}

template <class T> void ShaderPropertySheet::Array<T>::Insert(size_t at, const T& v)
{
    Own(m_Size + 1);
    // The source and target ranges overlap, hence memmove. Inserting at 2 in an array of 5 shifts
    // three elements up by one; inserting at the end shifts none.
    std::memmove(static_cast<void*>(m_Data + at + 1), m_Data + at, (m_Size - at) * sizeof(T));
    std::memcpy(static_cast<void*>(m_Data + at), &v, sizeof(T));
    ++m_Size;
}

template <class T> void ShaderPropertySheet::Array<T>::Assign(const T* src, size_t n)
{
    // With the size at zero, Own does not copy old elements that are about to be replaced.
    m_Size = 0;
    Own(n);
    if (n != 0)
        std::memcpy(static_cast<void*>(m_Data), src, n * sizeof(T));
    m_Size = n;
}

// Points at the caller's memory without copying. That memory has to stay alive and unchanged until
// the array is freed, reassigned or takes its own copy in Own.
template <class T> void ShaderPropertySheet::Array<T>::Adopt(const T* external, size_t n)
{
    Free();
    m_Data = const_cast<T*>(external); // never written: the first change copies (Own)
    m_Size = n;
    m_Capacity = n;
    m_Owned = false;
}

// Only owned storage can be kept for reuse; an adopted array lets go of its memory whatever
// keepMemory says.
template <class T> void ShaderPropertySheet::Array<T>::Clear(bool keepMemory)
{
    if (keepMemory && m_Owned)
        m_Size = 0;
    else
        Free();
}

template <class T> void ShaderPropertySheet::Array<T>::Free()
{
    if (m_Owned)
        std::free(m_Data);
    m_Data = nullptr;
    m_Size = 0;
    m_Capacity = 0;
    // An empty array counts as owned, so a later Own simply allocates and Clear can treat it like
    // any other.
    m_Owned = true;
}

// The member templates are defined in this source file, so other translation units can link only
// against the element types instantiated here.
template class ShaderPropertySheet::Array<Tintwork::FastPropertyName>;
template class ShaderPropertySheet::Array<uint32_t>;
template class ShaderPropertySheet::Array<uint8_t>;

// ---- Adding and finding -------------------------------------------------------------------------------------------

ShaderPropertySheet::~ShaderPropertySheet() = default;

// Appends space for the values and inserts the name and descriptor at the end of the kind's range.
// The value bytes are left unset for the caller to fill. Returns the property index, or -1 with
// the sheet unchanged when the values would not fit. Indices of later kinds shift by one, whereas
// value offsets stay valid.
int ShaderPropertySheet::AddNewPropertyUninitialized(Tintwork::FastPropertyName name, ShaderPropertyType type,
                                                     int count)
{
    const size_t offset = m_Values.size();
    const size_t bytes = size_t(count) * size_t(kElementSize[type]);
    if (offset + bytes > kMaxValueBufferSize)
    {
        // A wrapped offset would alias another property's values.
        ErrorStringMsg("Property (%s) does not fit in the property sheet: its values would end at byte %zu, beyond "
                       "the %u bytes a sheet can address.",
                       name.GetName(), offset + bytes, kMaxValueBufferSize);
        return -1;
    }
    // Worked example: with bounds {0,2,3,3,3,3}, a new vector (kind 1) goes in at index 3 and the
    // bounds become {0,2,4,4,4,4}. Positions counted from the start of a kind's range do not
    // change, and texture records rely on that.
    const int at = m_TypeBounds[type + 1];
    for (int k = type + 1; k <= kShaderPropTypeCount; ++k)
        ++m_TypeBounds[k];
    m_Names.Insert(at, name);
    m_Descriptors.Insert(at, uint32_t(offset) | (uint32_t(count) << kCountShift));
    m_Values.Resize(offset + bytes);
    return at;
}

// Returns the index of an existing property, or adds one. An existing property keeps its own
// element count, whatever count is passed, so callers writing arrays must check GetArraySize. With
// kSetKnownAbsent the search is skipped, and the caller must be sure the name is not there or it
// ends up twice.
int ShaderPropertySheet::EnsurePropertyPresent(Tintwork::FastPropertyName name, ShaderPropertyType type, int count,
                                               uint32_t flags)
{
    if (!(flags & kSetKnownAbsent))
    {
        const int index = FindPropertyIndex(name, type);
        if (index >= 0)
        {
            m_Values.Own(m_Values.size()); // an adopted sheet copies before its first write
            // Descriptors need a writable copy as well, since setters add flag bits to them. The
            // names of an existing property are not rewritten and may stay adopted.
            m_Descriptors.Own(m_Descriptors.size());
            return index;
        }
    }
    return AddNewPropertyUninitialized(name, type, count);
}

// Linear search within one kind's range, so the same name can exist separately as, say, a float
// and a vector. Returns -1 for an unknown name or a kind out of range.
int ShaderPropertySheet::FindPropertyIndex(Tintwork::FastPropertyName name, ShaderPropertyType type) const
{
    if (type < 0 || type >= kShaderPropTypeCount)
        return -1;
    for (int i = m_TypeBounds[type], end = m_TypeBounds[type + 1]; i < end; ++i)
        if (m_Names[i] == name)
            return i;
    return -1;
}

// Gives a byte offset into the value buffer instead of an index. Adding properties does not move
// existing offsets, so an offset can be held across additions where an index cannot.
int ShaderPropertySheet::FindOffset(Tintwork::FastPropertyName name, ShaderPropertyType type) const
{
    const int index = FindPropertyIndex(name, type);
    return index >= 0 ? GetValueOffset(index) : -1;
}

// Searches the names of every kind. Entries still waiting in a queue are not in m_Names and are
// not found.
bool ShaderPropertySheet::HasProperty(Tintwork::FastPropertyName name) const
{
    for (int i = 0, n = GetPropertyCount(); i < n; ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

// ---- Values -------------------------------------------------------------------------------------------------------

void ShaderPropertySheet::SetFloat(Tintwork::FastPropertyName name, float value, uint32_t flags)
{
    const int index = EnsurePropertyPresent(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    // The colour mark has to be set before the test below. It also persists: once set, later
    // values given without kSetColor are still treated as colours. In linear space a colour float
    // of 0.5 is stored as about 0.214.
    if (flags & kSetColor)
        m_Descriptors[index] |= kColorBit;
    if (IsColor(index) && IsLinear())
        value = Tintwork::GammaToLinearSpace(value);
    std::memcpy(ValueAt(GetValueOffset(index)), &value, 4);
}

void ShaderPropertySheet::SetVector(Tintwork::FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    const int index = EnsurePropertyPresent(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if (flags & kSetColor)
        m_Descriptors[index] |= kColorBit;
    StoreVector(ValueAt(GetValueOffset(index)), IsColor(index) && IsLinear() ? ToLinear(value) : value);
}

// Replaces one component of a vector and keeps the other three, starting from the stored value or,
// for a new property, from defaultValue. A component outside 0 to 3 is ignored.
void ShaderPropertySheet::SetVectorIndexed(Tintwork::FastPropertyName name, int component, float value,
                                           const Vector4f& defaultValue, uint32_t flags)
{
    if (component < 0 || component > 3)
        return;
    int index = FindPropertyIndex(name, kShaderPropVector);
    Vector4f start = defaultValue;
    // The stored vector is already in the sheet's colour space, so it is taken as it is;
    // converting it again would darken the untouched components on each call.
    if (index >= 0)
        start = LoadVector(GetValueBuffer() + GetValueOffset(index));
    else if (component != 3 && (flags & kSetColor) && IsLinear())
        start = ToLinear(defaultValue);
    // The earlier search has already settled whether the name exists, so a new property is added
    // without searching twice. An existing one still goes through the normal path, which makes
    // adopted memory writable.
    index = EnsurePropertyPresent(name, kShaderPropVector, 1, index >= 0 ? 0u : uint32_t(kSetKnownAbsent));
    if (index < 0)
        return;
    if (flags & kSetColor)
        m_Descriptors[index] |= kColorBit;
    // Component 3 is alpha and is stored without conversion.
    if (component != 3 && IsColor(index) && IsLinear())
        value = Tintwork::GammaToLinearSpace(value);
    (&start.x)[component] = value;
    StoreVector(ValueAt(GetValueOffset(index)), start);
}

void ShaderPropertySheet::SetMatrix(Tintwork::FastPropertyName name, const Matrix4x4f& value, uint32_t flags)
{
    const int index = EnsurePropertyPresent(name, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(GetValueOffset(index)), value.GetPtr(), 64);
}

void ShaderPropertySheet::SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer, uint32_t flags)
{
    const int index = EnsurePropertyPresent(name, kShaderPropComputeBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(GetValueOffset(index)), &buffer, sizeof(buffer));
}

// Writes up to count elements as raw bytes, without colour conversion; a null source writes zeros.
// Returns the property index, or -1 for a bad kind, a count of zero or less, or a full sheet.
int ShaderPropertySheet::SetArrayProperty(Tintwork::FastPropertyName name, ShaderPropertyType type, const void* source,
                                          int count)
{
    if (count <= 0 || type < 0 || type >= kShaderPropTypeCount)
        return -1;
    if (count > kMaxArraySize)
    {
        WarningStringMsg("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count,
                         kMaxArraySize);
        count = kMaxArraySize;
    }
    const int index = EnsurePropertyPresent(name, type, count, 0);
    if (index < 0)
        return -1;
    // An array's size is fixed when it is first added, since other values may follow it in the
    // buffer. If it was created with 4 elements, a call with 10 warns and writes 4, while a call
    // with 2 writes the first two and leaves the rest as they were.
    const int existing = GetArraySize(index);
    if (existing < count)
    {
        WarningStringMsg("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(),
                         count, existing);
        count = existing;
    }
    uint8_t* dst = ValueAt(GetValueOffset(index));
    const size_t bytes = size_t(count) * size_t(kElementSize[type]);
    if (source != nullptr)
        std::memcpy(dst, source, bytes);
    else
        std::memset(dst, 0, bytes);
    return index;
}

void ShaderPropertySheet::CopyVectorPropertyFrom(const ShaderPropertySheet& other, int propertyIndex)
{
    // The stored bytes are copied as they are: converting them again as a
    // colour would apply the linear conversion twice.
    const int index = EnsurePropertyPresent(other.GetName(propertyIndex), kShaderPropVector, 1, 0);
    if (index < 0)
        return;
    std::memcpy(ValueAt(GetValueOffset(index)), other.GetValueBuffer() + other.GetValueOffset(propertyIndex), 16);
    // Flags are added to those already present and not cleared, so a destination marked as a
    // colour stays one.
    m_Descriptors[index] |= other.GetDescriptor(propertyIndex) & (kColorBit | kTextureAuxBit);
}

// Undoes the conversion made on setting, so a colour set as 0.5 in linear space reads back as
// about 0.5. Values not marked as colours come back unchanged.
float ShaderPropertySheet::GetFloatValueInsRGBSpace(int index) const
{
    float v;
    std::memcpy(&v, GetValueBuffer() + GetValueOffset(index), 4);
    return IsColor(index) && IsLinear() ? Tintwork::LinearToGammaSpace(v) : v;
}

Vector4f ShaderPropertySheet::GetVectorValueInsRGBSpace(int index) const
{
    Vector4f v = LoadVector(GetValueBuffer() + GetValueOffset(index));
    if (IsColor(index) && IsLinear())
    {
        v.x = Tintwork::LinearToGammaSpace(v.x);
        v.y = Tintwork::LinearToGammaSpace(v.y);
        v.z = Tintwork::LinearToGammaSpace(v.z);
    }
    return v;
}

// ---- Textures -----------------------------------------------------------------------------------------------------

int ShaderPropertySheet::GetOrCreateTextureProperty(FastTexturePropertyName& names)
{
    const int offset = FindTextureOffset(names.name);
    if (offset >= 0)
    {
        m_Values.Own(m_Values.size());
        return offset;
    }
    return AddTextureFromInfo(names);
}

// Adds a texture record together with its three companion vectors. The expected dimension is
// recorded only when a default name is given; otherwise the record keeps its initial expectation.
int ShaderPropertySheet::AddTextureFromInfo(FastTexturePropertyName& names, const char* defaultName,
                                            TextureDimension expected)
{
    const int index = AddNewPropertyUninitialized(names.name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    // The offset is fetched once and used from here on. Adding companion vectors shifts the index
    // of the new texture, because vectors come before textures, but leaves its offset alone.
    const int offset = GetValueOffset(index);
    TextureProperty record = InitialTextureRecord();
    if (defaultName != nullptr)
    {
        record.texEnv.m_ExpectedTexDim = expected;
        Tintwork::FastPropertyName fallback;
        fallback.Init(defaultName);
        record.texEnv.m_DefaultTextureName = fallback.index;
    }
    // The record must be in place first: SetAuxiliary reads its index fields to decide whether
    // each companion vector already exists.
    std::memcpy(ValueAt(offset), &record, sizeof(record));
    SetTextureScaleOffsetValue(offset, names, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    SetTextureTexelSizeValue(offset, names, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureHDRDecodeValue(offset, names, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    return offset;
}

// Writes one companion vector of a texture: 0 is scale and offset, 1 is texel size, 2 is HDR
// decoding. The record remembers where each vector is, so the name search is needed only when that
// link is absent or out of range.
void ShaderPropertySheet::SetAuxiliary(int recordOffset, FastTexturePropertyName& names, int which,
                                       const Vector4f& value)
{
    static const char* const kSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
    Tintwork::FastPropertyName* auxNames[3] = {&names.scaleOffsetName, &names.texelSizeName, &names.hdrName};
    int32_t stored;
    // The three links follow the 24-byte binding, at bytes 24, 28 and 32 of the record. They are
    // read by memcpy from the raw value buffer.
    std::memcpy(&stored, ValueAt(recordOffset) + 24 + 4 * which, 4);
    if (stored < 0 || m_TypeBounds[kShaderPropVector] + stored >= m_TypeBounds[kShaderPropVector + 1])
    {
        Tintwork::FastPropertyName& aux = *auxNames[which];
        // The derived name is built only once per names object, which then keeps it. For a texture
        // named "_MainTex" and which 0 the result is "_MainTex_ST".
        if (!aux.IsValid())
            aux.Init((std::string(names.name.GetName()) + kSuffixes[which]).c_str());
        const int index = EnsurePropertyPresent(aux, kShaderPropVector, 1, 0);
        if (index < 0)
            return;
        m_Descriptors[index] |= kTextureAuxBit;
        // The link is relative to the start of the vector range, so adding floats, which moves
        // that range, does not break it. With vectors at indices 2 to 4, property 3 is stored as
        // 1.
        stored = index - m_TypeBounds[kShaderPropVector];
        // The address is computed afresh because adding the vector may have moved the value
        // buffer.
        std::memcpy(ValueAt(recordOffset) + 24 + 4 * which, &stored, 4);
    }
    StoreVector(ValueAt(GetValueOffset(m_TypeBounds[kShaderPropVector] + stored)), value);
}

void ShaderPropertySheet::SetTextureScaleOffsetValue(int recordOffset, FastTexturePropertyName& names,
                                                     const Vector4f& value)
{
    SetAuxiliary(recordOffset, names, 0, value);
}

void ShaderPropertySheet::SetTextureTexelSizeValue(int recordOffset, FastTexturePropertyName& names,
                                                   const Vector4f& value)
{
    SetAuxiliary(recordOffset, names, 1, value);
}

void ShaderPropertySheet::SetTextureHDRDecodeValue(int recordOffset, FastTexturePropertyName& names,
                                                   const Vector4f& value)
{
    SetAuxiliary(recordOffset, names, 2, value);
}

// Snaps a scale or offset that is within a millionth of identity to the exact value, but only when
// both of its components are that close. A scale of (1.0000005, 1) becomes (1, 1), while
// (1.0000005, 2) is kept. ComputeHash works on raw bytes, so snapped values hash the same as exact
// ones.
void ShaderPropertySheet::UpdateTextureST(int recordOffset, FastTexturePropertyName& names, float sx, float sy,
                                          float ox, float oy)
{
    const float kEpsilon = 0.000001f;
    if (std::fabs(sx - 1.0f) <= kEpsilon && std::fabs(sy - 1.0f) <= kEpsilon)
        sx = sy = 1.0f;
    if (std::fabs(ox) <= kEpsilon && std::fabs(oy) <= kEpsilon)
        ox = oy = 0.0f;
    SetTextureScaleOffsetValue(recordOffset, names, Vector4f(sx, sy, ox, oy));
}

void ShaderPropertySheet::SetTextureScaleAndOffset(FastTexturePropertyName& names, const Vector2f& scale,
                                                   const Vector2f& offset)
{
    const int record = GetOrCreateTextureProperty(names);
    if (record >= 0)
        UpdateTextureST(record, names, scale.x, scale.y, offset.x, offset.y);
}

// Components 0 and 1 are the scale, 2 and 3 the offset. The other three come from the linked
// vector, or from identity when the record has no valid link. A component outside 0 to 3 is
// ignored before any texture is added.
void ShaderPropertySheet::SetTextureScaleAndOffsetIndexed(FastTexturePropertyName& names, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int record = GetOrCreateTextureProperty(names);
    if (record < 0)
        return;
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    const int stored = GetTextureProperty(record).scaleOffsetIndex;
    if (stored >= 0 && m_TypeBounds[kShaderPropVector] + stored < m_TypeBounds[kShaderPropVector + 1])
        st = LoadVector(GetValueBuffer() + GetValueOffset(m_TypeBounds[kShaderPropVector] + stored));
    (&st.x)[component] = value;
    UpdateTextureST(record, names, st.x, st.y, st.z, st.w);
}

// Rebinds the texture and refreshes the vectors derived from it. A null reference and one with ID
// 0 both unbind: the dimension becomes kTexDimNone and texel size and HDR decoding return to their
// neutral values. Scale and offset are left alone.
void ShaderPropertySheet::UpdateTextureInfo(int recordOffset, FastTexturePropertyName& names, const TextureRef* texture)
{
    const bool bound = texture != nullptr && texture->textureID.m_ID != 0;
    SetTextureInfo(TextureAt(recordOffset).texEnv, bound ? texture->textureID : TextureID(),
                   bound ? texture->dimension : kTexDimNone, bound ? texture->vrUsage : 0,
                   bound && texture->multiSampled, names.name);
    SetTextureTexelSizeValue(recordOffset, names, bound ? texture->texelSize : Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureHDRDecodeValue(recordOffset, names, bound ? texture->decodeValues : Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
}

void ShaderPropertySheet::SetTextureFromTextureRef(FastTexturePropertyName& names, const TextureRef* texture)
{
    const int record = GetOrCreateTextureProperty(names);
    if (record >= 0)
        UpdateTextureInfo(record, names, texture);
}

void ShaderPropertySheet::SetTextureWithPlacement(FastTexturePropertyName& names, const TextureRef* texture,
                                                  const Vector2f& scale, const Vector2f& offset)
{
    const int record = GetOrCreateTextureProperty(names);
    if (record < 0)
        return;
    UpdateTextureInfo(record, names, texture);
    UpdateTextureST(record, names, scale.x, scale.y, offset.x, offset.y);
}

void ShaderPropertySheet::SetTextureWithExplicitSize(FastTexturePropertyName& names, TextureID texture, int width,
                                                     int height, float texelX, float texelY)
{
    TextureRef ref;
    ref.textureID = texture;
    ref.dimension = kTexDim2D;
    // The vector holds the texel steps first and the size in pixels after them, in the order x, y,
    // width, height.
    ref.texelSize = Vector4f(texelX, texelY, float(width), float(height));
    SetTextureFromTextureRef(names, &ref);
}

// Binds a texture without creating or updating companion vectors. If the record already has some,
// they keep describing the previous texture.
void ShaderPropertySheet::SetTextureWithNoAuxiliaryProperties(Tintwork::FastPropertyName name, TextureID texture,
                                                              TextureDimension dim, int32_t vrUsage)
{
    int offset = FindTextureOffset(name);
    if (offset < 0)
    {
        const int index = AddNewPropertyUninitialized(name, kShaderPropTexture, 1);
        if (index < 0)
            return;
        offset = GetValueOffset(index);
        const TextureProperty record = InitialTextureRecord();
        std::memcpy(ValueAt(offset), &record, sizeof(record));
    }
    else
        m_Values.Own(m_Values.size());
    // The reference from TextureAt is taken only after the buffer has been extended or copied,
    // since either step can move the record.
    SetTextureInfo(TextureAt(offset).texEnv, texture, dim, vrUsage, false, name);
}

// Copies the record byte for byte, including its links to companion vectors. Those links have
// meaning only in the sheet they came from, so a record taken from another sheet needs them reset
// first.
void ShaderPropertySheet::SetTextureProperty(Tintwork::FastPropertyName name, const TextureProperty& record)
{
    const int index = EnsurePropertyPresent(name, kShaderPropTexture, 1, 0);
    if (index >= 0)
        std::memcpy(ValueAt(GetValueOffset(index)), &record, sizeof(record));
}

void ShaderPropertySheet::CopyTextureWithAuxiliaryPropertiesFrom(Tintwork::FastPropertyName name,
                                                                 const ShaderPropertySheet& other)
{
    const int from = other.FindTextureOffset(name);
    if (from < 0)
        return;
    const TextureProperty source = other.GetTextureProperty(from);
    TextureProperty record = source;
    // The other sheet's vector positions do not apply here. The vectors are copied by name below,
    // and the next SetAuxiliary call finds each one by that name and restores the link.
    record.scaleOffsetIndex = record.texelSizeIndex = record.hdrIndex = -1;
    SetTextureProperty(name, record);
    const int auxIndices[3] = {source.scaleOffsetIndex, source.texelSizeIndex, source.hdrIndex};
    // A link that is negative or beyond the other sheet's vector range is skipped, so a texture
    // bound without companions copies only its record.
    for (int aux : auxIndices)
        if (aux >= 0 && other.m_TypeBounds[kShaderPropVector] + aux < other.m_TypeBounds[kShaderPropVector + 1])
            CopyVectorPropertyFrom(other, other.m_TypeBounds[kShaderPropVector] + aux);
}

// Drops each binding to the given texture, for instance before its ID goes away. Only the ID is
// reset; dimension, links and companion vectors stay. The sheet is made writable once up front,
// even if nothing matches.
void ShaderPropertySheet::SetMatchingTextureIDToNone(TextureID texture)
{
    m_Values.Own(m_Values.size());
    for (int i = m_TypeBounds[kShaderPropTexture]; i < m_TypeBounds[kShaderPropTexture + 1]; ++i)
    {
        TextureProperty& record = TextureAt(GetValueOffset(i));
        if (record.texEnv.m_TextureID.m_ID == texture.m_ID)
            record.texEnv.m_TextureID = TextureID();
    }
}

// ---- Whole sheets -------------------------------------------------------------------------------------------------

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::fill(std::begin(m_TypeBounds), std::end(m_TypeBounds), 0);
    m_Names.Clear(keepMemory);
    m_Descriptors.Clear(keepMemory);
    m_Values.Clear(keepMemory);
    m_Hash = m_LayoutHash = 0;
}

// Makes a deep copy into owned storage, even when the other sheet is adopted, so the result does
// not depend on external memory. The hashes are copied as stored. Copying onto itself returns
// early, as Assign needs a source separate from its own buffer.
void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (this == &other)
        return;
    std::copy(std::begin(other.m_TypeBounds), std::end(other.m_TypeBounds), m_TypeBounds);
    m_Names.Assign(other.m_Names.data(), other.m_Names.size());
    m_Descriptors.Assign(other.m_Descriptors.data(), other.m_Descriptors.size());
    m_Values.Assign(other.m_Values.data(), other.m_Values.size());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

// Reserving also turns adopted arrays into owned copies. A negative count is treated as zero.
void ShaderPropertySheet::ReservePropertyCount(int count)
{
    m_Names.Own(size_t(std::max(count, 0)));
    m_Descriptors.Own(size_t(std::max(count, 0)));
}

void ShaderPropertySheet::ReserveValueBuffer(size_t bytes)
{
    m_Values.Own(bytes);
}

// Setters do not refresh the hashes, so call this after the last change and before anything reads
// them. An empty sheet hashes to 0.
uint32_t ShaderPropertySheet::ComputeHash()
{
    const int n = GetPropertyCount();
    if (n == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return 0;
    }
    // Each hash seeds the next: names, then descriptors, then values. The layout hash therefore
    // covers names, offsets, counts and flags but no values, and two sheets differing only in a
    // value share it. Adding the same properties in another order changes both hashes.
    const uint32_t namesHash = XXH32(m_Names.data(), 4 * size_t(n), kSheetHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), 4 * size_t(n), namesHash);
    m_Hash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
    return m_Hash;
}

// Writes bounds, names, descriptors, values and the two hashes, back to back. The caller provides
// 24 + 8n + value bytes + 8: a sheet with one float and one vector takes 24 + 16 + 20 + 8 = 68
// bytes. The stored hashes are written as they are, so ComputeHash has to run first.
void ShaderPropertySheet::SerializeTo(uint8_t* bytes) const
{
    const size_t n = size_t(GetPropertyCount());
    std::memcpy(bytes, m_TypeBounds, kFlatHeaderSize);
    if (n != 0)
    {
        std::memcpy(bytes + kFlatHeaderSize, m_Names.data(), 4 * n);
        std::memcpy(bytes + kFlatHeaderSize + 4 * n, m_Descriptors.data(), 4 * n);
    }
    if (m_Values.size() != 0)
        std::memcpy(bytes + kFlatHeaderSize + 8 * n, m_Values.data(), m_Values.size());
    std::memcpy(bytes + kFlatHeaderSize + 8 * n + m_Values.size(), &m_Hash, 4);
    std::memcpy(bytes + kFlatHeaderSize + 8 * n + m_Values.size() + 4, &m_LayoutHash, 4);
}

// Reads the form written by SerializeTo and uses it in place, so the bytes must outlive the
// sheet's use of them. Nothing is adopted until the checks pass; on failure the sheet is empty and
// the result is false.
bool ShaderPropertySheet::SerializeFromExternal(const uint8_t* bytes, size_t size)
{
    Clear(false);
    // The smallest form is 32 bytes: the bounds and the two hashes. Four-byte alignment is needed
    // because names and descriptors are read directly from this memory.
    if (bytes == nullptr || size < size_t(kFlatHeaderSize) + 8 || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0)
    {
        ErrorString("A property sheet's flat form is too short or misaligned; the sheet is left empty.");
        return false;
    }
    int32_t bounds[kShaderPropTypeCount + 1];
    std::memcpy(bounds, bytes, kFlatHeaderSize);
    // Starting at zero and not decreasing means no bound is negative, so the last one can be used
    // as the property count.
    bool ok = bounds[0] == 0;
    for (int k = 0; ok && k < kShaderPropTypeCount; ++k)
        ok = bounds[k] <= bounds[k + 1];
    const size_t n = ok ? size_t(uint32_t(bounds[kShaderPropTypeCount])) : 0;
    // Dividing the space available avoids computing 8 * n from a count that has not been checked.
    // For a 68-byte form the limit is (68 - 32) / 8 = 4 properties; with n = 2, the values take up
    // m = 20 bytes.
    ok = ok && n <= (size - kFlatHeaderSize - 8) / 8;
    const size_t m = ok ? size - kFlatHeaderSize - 8 - 8 * n : 0;
    const uint32_t* descriptors = reinterpret_cast<const uint32_t*>(bytes + kFlatHeaderSize + 4 * n);
    for (int k = 0; ok && k < kShaderPropTypeCount; ++k)
        for (int i = bounds[k]; ok && i < bounds[k + 1]; ++i)
        {
            const uint32_t offset = descriptors[i] & kOffsetMask;
            const uint32_t count = (descriptors[i] >> kCountShift) & kCountMask;
            // Each property needs at least one element, a four-byte aligned offset and an end
            // inside the value bytes. In the 68-byte example, a vector at offset 4 ends at 20,
            // which just fits.
            ok = count != 0 && (offset & 3) == 0 && size_t(offset) + size_t(count) * kElementSize[k] <= m;
        }
    if (!ok)
    {
        ErrorString("A property sheet's flat form has bounds, counts or offsets outside its data; the sheet is left "
                    "empty.");
        return false;
    }
    std::copy(bounds, bounds + kShaderPropTypeCount + 1, m_TypeBounds);
    m_Names.Adopt(reinterpret_cast<const Tintwork::FastPropertyName*>(bytes + kFlatHeaderSize), n);
    m_Descriptors.Adopt(descriptors, n);
    m_Values.Adopt(bytes + kFlatHeaderSize + 8 * n, m);
    // The hashes are taken from the last eight bytes, not recomputed.
    std::memcpy(&m_Hash, bytes + size - 8, 4);
    std::memcpy(&m_LayoutHash, bytes + size - 4, 4);
    return true;
}

// Lists floats, vectors and matrices in that order, leaving out companion vectors of textures. The
// indices in the result hold only until a property is added.
std::vector<ShaderPropertySheet::PropertyInfo> ShaderPropertySheet::GetProperties() const
{
    std::vector<PropertyInfo> out;
    for (int k = kShaderPropFloat; k <= kShaderPropMatrix; ++k)
        for (int i = m_TypeBounds[k]; i < m_TypeBounds[k + 1]; ++i)
            if (!IsTextureAuxiliary(i))
                out.push_back({m_Names[i], ShaderPropertyType(k), i});
    return out;
}

std::vector<Tintwork::FastPropertyName> ShaderPropertySheet::GetTextureNames() const
{
    return std::vector<Tintwork::FastPropertyName>(m_Names.data() + m_TypeBounds[kShaderPropTexture],
                                                   m_Names.data() + m_TypeBounds[kShaderPropTexture + 1]);
}

// The sheet deletes itself when the last reference goes, so it must have been created with new,
// and a caller must not touch it after giving up its reference.
void ShaderPropertySheet::Release() const
{
    // Acquire-release: the last holder sees every other holder's writes before deleting.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// ---- Queued sheets ------------------------------------------------------------------------------------------------

void DynamicPropertySheet::SetVectorQueued(Tintwork::FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    const bool linear = IsLinear();
    if (FindPropertyIndex(name, kShaderPropVector) >= 0)
    {
        SetVector(name, value, flags);
        return;
    }
    for (QueueItem& item : m_Queue)
        if (item.name == name)
        {
            // A second value for a queued name overwrites the first.
            if (flags & kSetColor)
                item.descriptor |= kColorBit;
            // The colour mark on a queued entry persists, as it does for stored properties, so a
            // later value without kSetColor is still converted. The value is written over the
            // earlier bytes and the buffer does not grow.
            StoreVector(ValueAt(int(item.descriptor & kOffsetMask)),
                        (item.descriptor & kColorBit) && linear ? ToLinear(value) : value);
            return;
        }
    const size_t offset = m_Values.size();
    if (offset + 16 > kMaxValueBufferSize)
    {
        ErrorStringMsg("Property (%s) does not fit in the property sheet: its values would end at byte %zu, beyond "
                       "the %u bytes a sheet can address.",
                       name.GetName(), offset + 16, kMaxValueBufferSize);
        return;
    }
    m_Values.Resize(offset + 16);
    const bool color = (flags & kSetColor) != 0;
    StoreVector(ValueAt(int(offset)), color && linear ? ToLinear(value) : value);
    // The descriptor is complete already, with offset, a count of one and the colour bit, so
    // FlushQueue can copy it without touching the values.
    m_Queue.push_back({kShaderPropVector, name, (color ? kColorBit : 0u) | uint32_t(offset) | (1u << kCountShift)});
}

// Merges all queued entries into the sorted arrays in one pass. Existing entries keep their order
// and new ones follow them within each kind, so the vector links held by texture records remain
// valid.
void DynamicPropertySheet::FlushQueue()
{
    if (m_Queue.empty())
        return;
    int queued[kShaderPropTypeCount] = {};
    for (const QueueItem& item : m_Queue)
        ++queued[item.type];
    const size_t oldCount = size_t(GetPropertyCount());
    const size_t total = oldCount + m_Queue.size();
    // The arrays grow first, so that the ranges have room to move up; the old entries are still at
    // their old positions at this point.
    m_Names.Resize(total);
    m_Descriptors.Resize(total);
    int newBounds[kShaderPropTypeCount + 1];
    newBounds[0] = 0;
    // With bounds {0,1,3,4,4,4} and two queued vectors, the new bounds are {0,1,5,6,6,6}: the
    // matrix moves from index 3 to 5, and slots 3 and 4 open for the vectors.
    for (int k = 0; k < kShaderPropTypeCount; ++k)
        newBounds[k + 1] = newBounds[k] + (m_TypeBounds[k + 1] - m_TypeBounds[k]) + queued[k];
    // Highest kind first: every range moves towards the end, so nothing is overwritten.
    for (int k = kShaderPropTypeCount - 1; k >= 0; --k)
    {
        const int length = m_TypeBounds[k + 1] - m_TypeBounds[k];
        if (length == 0 || newBounds[k] == m_TypeBounds[k])
            continue;
        std::memmove(static_cast<void*>(m_Names.data() + newBounds[k]), m_Names.data() + m_TypeBounds[k], 4 * length);
        std::memmove(m_Descriptors.data() + newBounds[k], m_Descriptors.data() + m_TypeBounds[k], 4 * length);
    }
    // The next free slot of each kind comes right after its existing entries; in the example
    // above, vectors start at 3.
    int next[kShaderPropTypeCount];
    for (int k = 0; k < kShaderPropTypeCount; ++k)
        next[k] = newBounds[k] + (m_TypeBounds[k + 1] - m_TypeBounds[k]);
    for (const QueueItem& item : m_Queue)
    {
        m_Names[next[item.type]] = item.name;
        m_Descriptors[next[item.type]] = item.descriptor;
        ++next[item.type];
    }
    // The old bounds are needed for every calculation above, so they are replaced only now.
    std::copy(newBounds, newBounds + kShaderPropTypeCount + 1, m_TypeBounds);
    m_Queue.clear();
}

// ---- Lookups ------------------------------------------------------------------------------------------------------

namespace Tintwork
{
namespace
{
// Shared fallback values. Lookups return pointers to them, so they have static lifetime, and
// sixteen floats are enough for the largest kind they stand in for.
const float kZeroValues[16] = {};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// An unresolved matrix reads as identity and anything else as zeros. Offset -1 tells the caller
// that the value is in neither a sheet nor a built-in table.
PropertyLocation DefaultOf(ShaderPropertyType type, PropertySource source)
{
    return {type == kShaderPropMatrix ? kIdentity : kZeroValues, -1, 1, source};
}

// Resolves a name in a fixed order: invalid name, built-in, local sheet, global sheet, default.
// The result points straight into the sheet or the device's tables, so it goes stale once a
// sheet's buffer grows or is replaced. For built-ins the offset field holds the built-in's index.
PropertyLocation Get(const ShaderPropertySheet* local, const ShaderPropertySheet* global, FastPropertyName name,
                     ShaderPropertyType type)
{
    if (!name.IsValid())
        return DefaultOf(type, kPropertySourceUnset);
    if (name.IsBuiltin())
    {
        // Built-ins are the device's, whatever kind was asked for; sheets never hide them.
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        const int index = name.BuiltinIndex();
        switch (name.BuiltinKind())
        {
        case kBuiltinKindVector:
            if (index < kShaderVecBuiltinCount)
                return {&builtins.GetVectorParams()[index].x, index,
                        GetBuiltinVectorParamArraySize(static_cast<BuiltinShaderVectorParam>(index)),
                        kPropertySourceBuiltin};
            break;
        case kBuiltinKindMatrix:
            if (index < kShaderMatBuiltinCount)
                return {builtins.GetMatrixParams()[index].GetPtr(), index,
                        GetBuiltinMatrixParamArraySize(static_cast<BuiltinShaderMatrixParam>(index)),
                        kPropertySourceBuiltin};
            break;
        default:
            if (index < kShaderTexEnvBuiltinCount)
                return {&builtins.GetTexEnvParam(index), index, 1, kPropertySourceBuiltin};
            break;
        }
        // A built-in whose index is beyond its table gets the default; the sheets are not searched
        // for it.
        return DefaultOf(type, kPropertySourceMissing);
    }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        // The search is by kind, so a local float does not hide a global vector of the same name.
        const int index = sheets[s]->FindPropertyIndex(name, type);
        if (index >= 0)
            return {sheets[s]->GetValuePtr(index), sheets[s]->GetValueOffset(index), sheets[s]->GetArraySize(index),
                    s == 0 ? kPropertySourceLocal : kPropertySourceGlobal};
    }
    return DefaultOf(type, kPropertySourceMissing);
}
} // namespace

PropertyLocation shaderprops::GetFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                       FastPropertyName name)
{
    return Get(local, global, name, kShaderPropFloat);
}

PropertyLocation shaderprops::GetVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        FastPropertyName name)
{
    return Get(local, global, name, kShaderPropVector);
}

PropertyLocation shaderprops::GetMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                        FastPropertyName name)
{
    return Get(local, global, name, kShaderPropMatrix);
}

// Returns null unless the name is a texture built-in that has a texture bound and matches the
// requested dimension; kTexDimAny accepts any dimension. Callers then go on to their next
// fallback.
const TexEnv* GetBuiltinTexEnv(FastPropertyName name, TextureDimension dim)
{
    if (!name.IsBuiltin() || name.BuiltinKind() != kBuiltinKindTexEnv ||
        name.BuiltinIndex() >= kShaderTexEnvBuiltinCount)
        return nullptr;
    const TexEnv& env = GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(name.BuiltinIndex());
    if (env.m_TextureID.m_ID == 0 || (dim != kTexDimAny && dim != env.m_TexDim))
        return nullptr;
    return &env;
}

namespace
{
DefaultTexEnvProvider gDefaultTexEnvProvider = nullptr;
}

// Passing null returns GetDefaultTexEnv to its own table.
void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider)
{
    gDefaultTexEnvProvider = provider;
}

// The provider is asked only for dimensions from kTexDimNone to kTexDimCubeArray. Other values,
// and calls with no provider installed, use the table below.
const TexEnv& GetDefaultTexEnv(TextureDimension dim, bool multiSampled)
{
    if (gDefaultTexEnvProvider != nullptr && dim >= kTexDimNone && dim <= kTexDimCubeArray)
        return gDefaultTexEnvProvider(dim, multiSampled);
    struct Table
    {
        TexEnv envs[2][kTexDimBuffer + 1];
        Table()
        {
            for (int ms = 0; ms < 2; ++ms)
                for (int d = 0; d <= kTexDimBuffer; ++d)
                {
                    envs[ms][d].m_TexDim = TextureDimension(d);
                    envs[ms][d].m_MultiSampled = ms;
                }
        }
    };
    // Built on first use and kept for the life of the program, so returned references stay valid.
    // Its entries set just the dimension and the multisampling flag.
    static const Table s_Table;
    const int d = dim >= kTexDimNone && dim <= kTexDimBuffer ? int(dim) : int(kTexDimNone);
    return s_Table.envs[multiSampled ? 1 : 0][d];
}

// Fills in one texture binding for a draw. When texture and sampler disagree on multisampling, the
// default texture for the dimension takes the place of the bound one; an unbound texture gets the
// same substitute without an error.
void TexEnv::PrepareData(int textureUnit, int samplerUnit, bool samplerMultisampled, GfxTextureParam* out) const
{
    out->textureIndex = textureUnit;
    out->samplerIndex = samplerUnit;
    const bool multiSampled = m_MultiSampled != 0;
    if (multiSampled != samplerMultisampled)
    {
        // Per draw: logged once per text.
        LogRepeatingStringWithFlags(
            multiSampled ? "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to "
                           "avoid undefined behavior. Please use Texture2DMS in the shader."
                         : "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to "
                           "avoid undefined behavior. Please enable the bindMS flag on the texture.",
            kLogModeError);
        // Here the flag reports the texture's own setting, which is the opposite of the sampler's.
        out->multiSampled = multiSampled ? 1 : 0;
        out->texture = builtintex::GetDefaultTexture(m_TexDim);
        return;
    }
    out->multiSampled = samplerMultisampled ? 1 : 0;
    out->texture = m_TextureID.IsValid() ? m_TextureID : builtintex::GetDefaultTexture(m_TexDim);
}

// Searches for a usable texture: a bound built-in, then for each sheet the record and its named
// default, then the general default. Unlike the value lookups, a built-in name with nothing
// suitable bound goes on to the sheets.
const TexEnv& shaderprops::GetTexEnv(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                     FastPropertyName name, TextureDimension dim, bool multiSampled,
                                     PropertySource& outSource, int& outOffset)
{
    if (name.IsBuiltin())
        if (const TexEnv* builtin = GetBuiltinTexEnv(name, dim))
        {
            outSource = kPropertySourceBuiltin;
            outOffset = name.BuiltinIndex();
            return *builtin;
        }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2 && name.IsValid(); ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindTextureOffset(name);
        if (offset < 0)
            continue;
        const TexEnv& env = sheets[s]->GetTexEnv(offset);
        // A record counts only if it has a texture of the requested dimension, so a local cubemap
        // does not block a global 2D texture when 2D is wanted.
        if (env.m_TextureID.m_ID != 0 && (dim == kTexDimAny || env.m_TexDim == dim))
        {
            outSource = s == 0 ? kPropertySourceLocal : kPropertySourceGlobal;
            outOffset = offset;
            return env;
        }
        // The record's default name is tried before moving to the next sheet. An empty local
        // property whose default is a bound built-in therefore wins over a texture bound globally.
        // Default names that are not built-ins are ignored.
        const FastPropertyName fallback(env.m_DefaultTextureName);
        if (fallback.IsBuiltin())
            if (const TexEnv* builtin = GetBuiltinTexEnv(fallback, dim))
            {
                outSource = kPropertySourceBuiltin;
                outOffset = fallback.BuiltinIndex();
                return *builtin;
            }
    }
    outSource = name.IsValid() ? kPropertySourceMissing : kPropertySourceUnset;
    outOffset = -1;
    return GetDefaultTexEnv(dim, multiSampled);
}

// A local entry holding buffer ID 0 does not hide the global one; the search continues past it.
// When nothing is bound, the result is an empty ID with offset -1, and outSource tells an invalid
// name from a missing one.
ComputeBufferID shaderprops::GetComputeBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                              FastPropertyName name, PropertySource& outSource, int& outOffset)
{
    outOffset = -1;
    if (!name.IsValid())
    {
        outSource = kPropertySourceUnset;
        return ComputeBufferID();
    }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindComputeBufferOffset(name);
        if (offset >= 0 && sheets[s]->GetComputeBuffer(offset).m_ID != 0)
        {
            outSource = s == 0 ? kPropertySourceLocal : kPropertySourceGlobal;
            outOffset = offset;
            return sheets[s]->GetComputeBuffer(offset);
        }
    }
    outSource = kPropertySourceMissing;
    return ComputeBufferID();
}
} // namespace Tintwork

// Goes through GetDefaultTexEnv, so an installed provider decides the texture. It asks for the
// variant that is not multisampled, whatever the caller's sampler is.
TextureID builtintex::GetDefaultTexture(TextureDimension dim)
{
    return Tintwork::GetDefaultTexEnv(dim, false).m_TextureID;
}
