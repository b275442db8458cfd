/*
 * Turns the instancing constant buffers of a set of GPU programs into a layout, then writes
 * per-instance values into mapped buffers by that layout. BuildFrom gathers the constants of all
 * stages, merges neighbouring built-ins, and works out how many instances fit in one draw; the
 * fill and map methods rely on its result. A draw maps the buffers, fills them from either a
 * property sheet or an array of render nodes, unmaps them and then draws. Constant buffers are
 * known by their position in m_CbKeys, and the pointer, key, size and upper-bound arrays all
 * follow that order. The capability globals are refreshed by a callback when the graphics caps are
 * ready, so a layout should be built after that.
 */
#include "Runtime/GfxDevice/InstancingBatcher.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingRules.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Instancing
{
// Both globals stay zero until OnGraphicsCapsChanged runs, so instancing reads as disabled before
// then.
uint32_t gCaps = 0;
uint32_t gMaxCBSize = 0;

namespace instancing_batcher_detail
{
const uint32_t kMaxCbSize = 65536;
// The placeholder array size of variable-size instancing arrays.
const int kVariableArraySize = 2;
const uint32_t kDataTypeWidth[3] = {4, 2, 4}; // float, half, int

// The position in this table is the built-in's id: FindBuiltin returns the index, which is then
// compared with the kBuiltin constants. Reordering the names without those constants would send
// values to the wrong property.
const char* const kBuiltinNames[kBuiltinNamedCount] = {"orrery_LODFadeArray", "orrery_SpriteFlipArray",
                                                       "orrery_SpriteRendererColorArray", "orrery_ObjectToWorldArray",
                                                       "orrery_WorldToObjectArray"};
} // namespace instancing_batcher_detail
using namespace instancing_batcher_detail;

bool IsEnabled()
{
    return (gCaps & kCapsSupported) != 0;
}

bool NeedsShaderWarmup()
{
    // Compares against the full mask because both bits are required; a plain non-zero test would
    // accept either one.
    return (gCaps & (kCapsSizeAtDrawTime | kCapsRoundTo32)) == (kCapsSizeAtDrawTime | kCapsRoundTo32);
}

uint32_t ComputeCaps(bool supportsInstancing, int renderer, uint32_t maxConstantBufferSize)
{
    if (!supportsInstancing)
        return 0;
    uint32_t caps = kCapsSupported;
    static const int kSizedAtDrawTime[] = {2, 11, 13, 14, 16, 17, 18, 21, 23};
    const bool listed =
        std::find(std::begin(kSizedAtDrawTime), std::end(kSizedAtDrawTime), renderer) != std::end(kSizedAtDrawTime);
    // Without a known buffer size there is nothing to size against at draw time, so such a device
    // keeps the array sizes its shaders declare.
    if (maxConstantBufferSize == 0 || !listed)
        return caps;
    caps |= kCapsSizeAtDrawTime;
    // Only renderers in the list above get this far. For example 11 ends with the supported,
    // draw-time and round-to-32 bits, 16 with the supported, draw-time and exact-size bits, and 2
    // with the first two alone.
    if (renderer == 11 || renderer == 17)
        caps |= kCapsRoundTo32;
    if (renderer == 16 || renderer == 21)
        caps |= kCapsExactSize;
    return caps;
}

void OnGraphicsCapsChanged()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A negative size counts as 0, which turns off draw-time sizing in ComputeCaps. The next line
    // caps large sizes, so a reported 131072 is used as 65536.
    const uint32_t maxSize = uint32_t(std::max(caps.m_MaxConstantBufferSize, 0));
    gMaxCBSize = std::min(maxSize, kMaxCbSize);
    gCaps = ComputeCaps(caps.m_HasInstancing, int(GetGfxDevice().GetRenderer()), gMaxCBSize);
}

uint8_t FindBuiltin(Tintwork::FastPropertyName name)
{
    static int s_Ids[kBuiltinNamedCount];
    // The names are interned once, on the first call. Initialisation of a local static is
    // thread-safe in C++, so fill jobs and the main thread may both arrive here first.
    static const bool s_Interned = []
    {
        for (int i = 0; i < kBuiltinNamedCount; ++i)
        {
            Tintwork::FastPropertyName id;
            id.Init(kBuiltinNames[i]);
            s_Ids[i] = id.index;
        }
        return true;
    }();
    (void)s_Interned;
    for (int i = 0; i < kBuiltinNamedCount; ++i)
        if (s_Ids[i] == name.index)
            return uint8_t(i);
    return kNotBuiltin;
}

uint32_t DataTypeWidth(uint8_t kind)
{
    // Kinds beyond the table, kDataNone among them, have width 0.
    return kind < 3 ? kDataTypeWidth[kind] : 0;
}

uint8_t DataKindOf(ShaderParamType type)
{
    switch (type)
    {
    case kShaderParamFloat:
        return InstancingProps::kDataFloat;
    case kShaderParamInt:
    case kShaderParamUInt:
        return InstancingProps::kDataInt;
    case kShaderParamHalf:
        return InstancingProps::kDataHalf;
    default:
        return InstancingProps::kDataNone;
    }
}

int VariableArraySize()
{
    // BuildFrom takes an array of this size as a sign that the real length is chosen at draw time,
    // so shaders must declare such arrays with exactly this many elements.
    return kVariableArraySize;
}

namespace instancing_batcher_detail
{
void RegisterCapsCallback(void*)
{
    GlobalCallbacks::Get().graphicsCapsInitialized.Register(&OnGraphicsCapsChanged);
}

void UnregisterCapsCallback(void*)
{
    GlobalCallbacks::Get().graphicsCapsInitialized.Unregister(&OnGraphicsCapsChanged);
}

// Ties the callback to runtime start-up and shutdown, so it is registered before a device reports
// its caps and removed afterwards.
RegisterRuntimeInitializeAndCleanup s_CapsRegistration(RegisterCapsCallback, UnregisterCapsCallback, 0);

void (*s_SpriteDrawFunction)() = nullptr;
SpriteNodeReader s_SpriteReader = nullptr;
} // namespace instancing_batcher_detail

void SetSpriteNodes(void (*drawFunction)(), SpriteNodeReader reader)
{
    // The pair is stored whole or not at all: if either argument is null, both become null.
    // ReadSpriteNode depends on this, as it calls the reader unchecked for nodes that IsSpriteNode
    // accepted.
    instancing_batcher_detail::s_SpriteDrawFunction = reader != nullptr ? drawFunction : nullptr;
    instancing_batcher_detail::s_SpriteReader = drawFunction != nullptr ? reader : nullptr;
}

bool IsSpriteNode(const InstancingBatcher::NodeInstance& instance)
{
    // A node is recognised by its draw function, since rendererData is untyped and can be handed
    // to the sprite reader only when that function matches. The null test keeps nodes without a
    // function from matching an unset one.
    return instance.drawFunction != nullptr && instance.drawFunction == instancing_batcher_detail::s_SpriteDrawFunction;
}

bool CheckNodeIsSprite(const InstancingBatcher::NodeInstance& instance)
{
    if (IsSpriteNode(instance))
        return true;
    WarningStringMsg("Instancing: Renderer %d is not a sprite renderer: its sprite properties are undefined.",
                     instance.instanceID);
    return false;
}

void ReadSpriteNode(const InstancingBatcher::NodeInstance& instance, float* color, uint8_t& flipX, uint8_t& flipY)
{
    instancing_batcher_detail::s_SpriteReader(instance.rendererData, color, flipX, flipY);
}
} // namespace Instancing

uint32_t InstancingProps::Constant::GetWidth() const
{
    return Instancing::DataTypeWidth(GetDataKind());
}

InstancingProps::Constant* InstancingProps::NewConstant(int32_t name, uint8_t cbIndex, ShaderParamType type, int rows,
                                                        int cols, int stride, int offset)
{
    // The list is kept ordered by buffer and then offset, so this finds both the insertion place
    // and a duplicate. Several stages often declare the same buffer; the second declaration lands
    // on an existing offset and returns null, which keeps the caller from registering it twice.
    auto at = std::lower_bound(m_Constants.begin(), m_Constants.end(), std::pair<int, int>(cbIndex, offset),
                               [](const Constant& c, const std::pair<int, int>& key)
                               { return c.cbIndex != key.first ? c.cbIndex < key.first : c.offset < key.second; });
    if (at != m_Constants.end() && at->cbIndex == cbIndex && at->offset == offset)
        return nullptr;
    Tintwork::FastPropertyName id;
    id.index = name;
    const uint8_t kind = Instancing::DataKindOf(type);
    // Shape 0 is a scalar, 1 a vector and 2 a matrix. A 1x4 value has four columns and one row, so
    // it is a vector; a 4x4 one is a matrix.
    const uint8_t shape = cols == 1 ? 0 : (rows >= 2 ? 2 : 1);
    Constant constant{};
    constant.name = name;
    constant.cbIndex = cbIndex;
    // Packs three facts into 16 bits: the built-in id in the low byte, the data kind in bits 8 to
    // 11 and the shape from bit 12 up.
    constant.description =
        uint16_t(Instancing::FindBuiltin(id) | (uint16_t(kind & 0xF) << 8) | (uint16_t(shape) << 12));
    // An unsupported type leaves components, offset and stride at zero. The entry is still stored,
    // so the fills can warn about it by name, but null is returned and it is not registered as a
    // property.
    if (kind != kDataNone)
    {
        constant.components = uint8_t(rows * cols);
        constant.offset = uint16_t(offset);
        // Loose arrays pass a stride of 0 and are tightly packed: a half 1x4 value gets 2 * 1 * 4
        // = 8 bytes. Struct members pass the size of the whole struct instead.
        constant.stride = uint16_t(stride != 0 ? stride : int(Instancing::DataTypeWidth(kind)) * rows * cols);
    }
    const size_t position = size_t(at - m_Constants.begin());
    m_Constants.insert(m_Constants.begin() + position, 1, constant);
    // Points into the array, so it is good only until the next insertion.
    return kind != kDataNone ? &m_Constants[position] : nullptr;
}

const InstancingProps::Constant* InstancingProps::FindBuiltin(uint8_t builtin) const
{
    // Skips combined entries, which carry the name -1, so the result is a constant the shader
    // itself declared.
    for (const Constant& c : m_Constants)
        if (c.GetBuiltin() == builtin && c.name != -1)
            return &c;
    return nullptr;
}

bool InstancingProps::CombineBuiltin(uint8_t a, uint8_t b, uint8_t combined)
{
    Constant* first = const_cast<Constant*>(FindBuiltin(a));
    Constant* second = const_cast<Constant*>(FindBuiltin(b));
    // Merging needs both values in the same buffer, of one kind and stride, with the second
    // starting where the first ends. Only then can one write per instance cover both. Otherwise
    // the two stay separate and are filled one by one.
    if (first == nullptr || second == nullptr || first->cbIndex != second->cbIndex || first->stride != second->stride ||
        first->GetDataKind() != second->GetDataKind() || first->GetEnd() != second->offset)
        return false;
    // Bit 0x80 marks a part of a merged pair, which IsMerged lets the fills skip. The parts stay
    // in the list because FillExplicitInstances still writes sprite colour and flip separately.
    first->description |= 0x80;
    second->description |= 0x80;
    Constant constant{};
    constant.name = -1;
    constant.cbIndex = first->cbIndex;
    constant.description = uint16_t(combined | (uint16_t(first->GetDataKind()) << 8));
    // Gives 16 + 16 = 32 for the two world matrices and 4 + 2 = 6 for colour and flip, the counts
    // the writers check for.
    constant.components = uint8_t(first->components + second->components);
    constant.offset = first->offset;
    constant.stride = first->stride;
    // Going in before the first part keeps the offset order, as both have the same offset. The
    // insertion may move the array, so neither pointer may be used after it.
    m_Constants.insert(first, 1, constant);
    return true;
}

void InstancingBatcher::Reset()
{
    // Starts from what the device allows; BuildFrom clears it when a buffer's layout does not fit
    // the scheme.
    m_SizeAtDrawTime = (Instancing::gCaps & Instancing::kCapsSizeAtDrawTime) != 0;
    m_MaxInstances = kNoLimit;
    m_BuiltinMask = 0;
    m_MaterialSheet = nullptr;
    m_PropertyTypes.clear();
    m_CbKeys.clear();
    m_UpperBounds.clear();
    m_Props.Clear();
}

int InstancingBatcher::FindOrAddConstantBuffer(CbKey key)
{
    // The key joins name and size, so stages sharing a buffer get one index, while the same name
    // with another size counts as a separate buffer.
    for (size_t i = 0; i < m_CbKeys.size(); ++i)
        if (m_CbKeys[i] == key)
            return int(i);
    m_CbKeys.push_back(key);
    return int(m_CbKeys.size() - 1);
}

void InstancingBatcher::RegisterInstancingProperty(const InstancingProps::Constant& constant, uint8_t shape,
                                                   int32_t name)
{
    const uint8_t builtin = constant.GetBuiltin();
    // Built-ins go into a mask rather than the property table, because their values come from the
    // nodes or the matrix array and not from an ordinary sheet property.
    if (builtin < Instancing::kBuiltinNamedCount)
        m_BuiltinMask |= 1u << builtin;
    else
        m_PropertyTypes.emplace_back(name, PropertyType(shape));
}

void InstancingBatcher::BuildFrom(const GpuProgramParameters* const* stages, int count)
{
    Reset();
    for (int s = 0; s < count; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBuffer& cb : stages[s]->GetConstantBuffers())
        {
            if (cb.m_Kind != 1)
                continue;
            // Draw-time sizing works only if every instancing buffer is a single struct array of
            // the placeholder length with no loose values. One buffer that differs turns it off
            // for the whole batcher.
            if (!(cb.m_ValueParams.empty() && cb.m_StructParams.size() == 1 &&
                  cb.m_StructParams[0].m_ArraySize == Instancing::VariableArraySize()))
                m_SizeAtDrawTime = false;
            int cbIndex = -1;
            auto accept = [&](int arraySize)
            {
                // The index is taken on the first accepted array, so a buffer holding nothing but
                // ignored properties adds no key and is not mapped.
                if (cbIndex < 0)
                    cbIndex = FindOrAddConstantBuffer(cb.GetKey());
                // The shortest array decides: arrays of 500 and 250 elements allow 250 instances
                // in one draw.
                m_MaxInstances = std::min(m_MaxInstances, uint32_t(arraySize));
            };
            auto add =
                [&](Tintwork::FastPropertyName name, ShaderParamType type, int rows, int cols, int stride, int offset)
            {
                const uint8_t shape = cols == 1 ? 0 : (rows >= 2 ? 2 : 1);
                if (InstancingProps::Constant* c =
                        m_Props.NewConstant(name.index, uint8_t(cbIndex), type, rows, cols, stride, offset))
                    RegisterInstancingProperty(*c, shape, name.index);
            };
            for (const GpuProgramParameters::ValueParameter& p : cb.m_ValueParams)
            {
                if (p.m_ArraySize <= 0)
                {
                    WarningStringMsg("Instancing: Ignore non-array property '%s' declared in cb '%s'.",
                                     p.m_Name.GetName(), cb.m_Name.GetName());
                    continue;
                }
                accept(p.m_ArraySize);
                add(p.m_Name, p.m_Type, p.m_RowCount, p.m_ColCount, 0, p.m_Index);
            }
            for (const GpuProgramParameters::StructParameter& st : cb.m_StructParams)
            {
                if (st.m_ArraySize <= 0)
                {
                    WarningStringMsg("Instancing: Ignore non-array property '%s' declared in cb '%s'.",
                                     st.m_Name.GetName(), cb.m_Name.GetName());
                    continue;
                }
                accept(st.m_ArraySize);
                // Members of one struct share its size as stride, and their offsets are relative
                // to the struct, hence the sum. With the struct at 0 and a member at 64, instance
                // 1 of a 128-byte struct is written at 192.
                for (const GpuProgramParameters::StructParameter::Member& m : st.m_Members)
                    add(m.m_Name, m.m_Type, m.m_RowCount, m.m_ColCount, st.m_StructSize, st.m_Index + m.m_Index);
            }
        }
    }
    // No instancing array was found in any stage, so there is no layout to finish, and the
    // unchanged kNoLimit tells the draw methods to return early.
    if (m_MaxInstances == kNoLimit)
    {
        m_PropertyTypes.clear();
        return;
    }
    using namespace Instancing;
    // Merging has to come before the upper-bound search below, which stores indices into the
    // constant list that a later insertion would shift.
    if ((m_BuiltinMask & (1u << kBuiltinSpriteFlip)) && (m_BuiltinMask & (1u << kBuiltinSpriteRendererColor)))
        m_Props.CombineBuiltin(kBuiltinSpriteRendererColor, kBuiltinSpriteFlip, kBuiltinColorAndFlip);
    if ((m_BuiltinMask & (1u << kBuiltinObjectToWorld)) && (m_BuiltinMask & (1u << kBuiltinWorldToObject)))
        m_Props.CombineBuiltin(kBuiltinObjectToWorld, kBuiltinWorldToObject, kBuiltinWorldAndInverse);
    FindCBUpperBoundKonsts();
    if (m_SizeAtDrawTime)
    {
        uint32_t limit = kNoLimit;
        for (size_t b = 0; b < m_UpperBounds.size(); ++b)
        {
            const InstancingProps::Constant& u = m_Props.GetConstants()[m_UpperBounds[b]];
            // A buffer whose last constant has no stride (no supported type) sets no limit.
            const int fits = InstancingMaxInstances(gMaxCBSize, u.offset, u.stride);
            if (fits >= 0)
                limit = std::min(limit, uint32_t(fits));
        }
        // Replaces the placeholder length, since m_MaxInstances would otherwise still be 2 here.
        // The tightest buffer sets the value; if none sets a limit, the declared length stays.
        if (limit != kNoLimit)
            m_MaxInstances = limit;
    }
    for (int s = 0; s < count; ++s)
    {
        if (stages[s] == nullptr)
            continue;
        // Per-draw properties are added so that IsInstanceable can refuse a sheet that sets one:
        // such a value cannot differ between instances of a single draw.
        for (const GpuProgramParameters::ValueParameter& p : stages[s]->GetValueParams())
            m_PropertyTypes.emplace_back(p.m_Name.index, kPropertyNotInstanced);
        for (const GpuProgramParameters::ConstantBuffer& cb : stages[s]->GetConstantBuffers())
            if (cb.m_Kind != 1)
                for (const GpuProgramParameters::ValueParameter& p : cb.m_ValueParams)
                    m_PropertyTypes.emplace_back(p.m_Name.index, kPropertyNotInstanced);
    }
    // An instanced entry, added first, wins over a per-draw one of the same id.
    std::stable_sort(m_PropertyTypes.begin(), m_PropertyTypes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Keeps the first of each run of equal ids, which needs the stable sort above. GetPropertyType
    // then searches this sorted list by halves.
    m_PropertyTypes.erase(std::unique(m_PropertyTypes.begin(), m_PropertyTypes.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          m_PropertyTypes.end());
}

void InstancingBatcher::FindCBUpperBoundKonsts()
{
    m_UpperBounds.clear();
    const dynamic_array<InstancingProps::Constant>& constants = m_Props.GetConstants();
    for (size_t b = 0; b < m_CbKeys.size(); ++b)
    {
        // Adds one entry per buffer, so m_UpperBounds runs parallel to m_CbKeys. A buffer without
        // a constant of its own would get index 0.
        uint32_t best = 0;
        uint32_t bestEnd = 0;
        bool found = false;
        for (size_t i = 0; i < constants.size(); ++i)
        {
            if (constants[i].cbIndex != b)
                continue;
            const uint32_t end = constants[i].GetEnd();
            // The strict comparison keeps the earlier constant on a tie.
            if (!found || end > bestEnd)
            {
                best = uint32_t(i);
                bestEnd = end;
                found = true;
            }
        }
        m_UpperBounds.push_back(best);
    }
}

int InstancingBatcher::GetPropertyType(Tintwork::FastPropertyName name) const
{
    auto it = std::lower_bound(m_PropertyTypes.begin(), m_PropertyTypes.end(), name.index,
                               [](const auto& entry, int id) { return entry.first < id; });
    // Returns -1 for a name that the instanced and per-draw declarations do not contain.
    return it != m_PropertyTypes.end() && it->first == name.index ? int(it->second) : -1;
}

bool InstancingBatcher::IsInstanceable(const ShaderPropertySheet& sheet) const
{
    // Relies on the sheet being grouped by type, with floats first, then vectors, matrices and
    // textures. If the texture group starts at the property count, it is empty.
    if (sheet.GetTypeBound(kShaderPropTexture) != sheet.GetPropertyCount())
        return false; // a texture or buffer property
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        if (sheet.GetArraySize(i) != 1)
            return false;
        const int type = GetPropertyType(sheet.GetName(i));
        if (type < 0)
            continue; // not read by the programs
        // Derives the type from the position in the sheet, using the same numbers as the shapes:
        // with bounds 3 and 5, property 4 is a vector and gives 1. A float set for an instanced
        // vector therefore fails the test below.
        const int kind =
            i < sheet.GetTypeBound(kShaderPropVector) ? 0 : (i < sheet.GetTypeBound(kShaderPropMatrix) ? 1 : 2);
        if (type == kPropertyNotInstanced || type != kind)
            return false;
    }
    return true;
}

void InstancingBatcher::MapConstantBuffers(GfxDevice& device, void** pointers, CbKey* keys, size_t* sizes,
                                           uint32_t instanceCount)
{
    const size_t count = m_CbKeys.size();
    const bool roundTo32 = (Instancing::gCaps & Instancing::kCapsRoundTo32) != 0;
    const bool exact = (Instancing::gCaps & Instancing::kCapsExactSize) != 0;
    // The bound count can differ from the number of instances drawn, as the device may want it
    // rounded. It enters the key, while the mapped size follows the real count.
    const uint32_t bound =
        m_SizeAtDrawTime ? InstancingBoundCount(instanceCount, m_MaxInstances, roundTo32) : instanceCount;
    for (size_t b = 0; b < count; ++b)
    {
        keys[b] = m_CbKeys[b];
        // The constant that ends last decides how many bytes the buffer needs, so looking at this
        // one covers the others.
        const InstancingProps::Constant& u = m_Props.GetConstants()[m_UpperBounds[b]];
        const uint32_t last = u.GetWidth() * u.components;
        sizes[b] = InstancingBufferSize(instanceCount, u.stride, u.offset, last, true);
        if (m_SizeAtDrawTime)
        {
            const size_t keySize = exact ? sizes[b] : InstancingBufferSize(bound, u.stride, u.offset, last, false);
            // Keeps the name in the low half of the key and puts the draw-time size in the high
            // half, the same layout as ConstantBuffer::GetKey.
            keys[b] = (keys[b] & 0xFFFFFFFFull) | (uint64_t(keySize) << 32);
        }
    }
    // The programs' bindings still carry the declared keys, so they are moved to the new ones
    // before the buffers are mapped under them.
    if (m_SizeAtDrawTime)
        device.AdjustInstancingConstantBufferBindings(m_CbKeys.data(), keys, count, bound);
    device.MapConstantBuffers(pointers, keys, sizes, count);
}

namespace instancing_fill_detail
{
bool IsSupportedCount(uint8_t kind, uint32_t components)
{
    // Integers are accepted as scalars and vectors of up to four. The other kinds also allow the
    // matrix sizes listed: a 3x4 matrix has 12 components and passes, while a 3x3 one has 9 and is
    // refused.
    if (kind == InstancingProps::kDataInt)
        return components >= 1 && components <= 4;
    switch (components)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 12:
    case 16:
        return true;
    default:
        return false;
    }
}

// Writes n floats as the constant's data kind.
void WriteValues(uint8_t* out, uint8_t kind, const float* values, uint32_t n)
{
    for (uint32_t c = 0; c < n; ++c)
    {
        // Null values write zeros, which the callers use for missing properties and for padding.
        const float v = values != nullptr ? values[c] : 0.0f;
        if (kind == InstancingProps::kDataFloat)
            std::memcpy(out + 4 * c, &v, 4);
        else if (kind == InstancingProps::kDataInt)
        {
            // The conversion drops the fraction, so 2.9 is written as 2.
            const int32_t i = int32_t(v);
            std::memcpy(out + 4 * c, &i, 4);
        }
        else
        {
            // Halves advance by 2 bytes where the other kinds advance by 4, matching
            // DataTypeWidth.
            const uint16_t h = InstancingHalf(v);
            std::memcpy(out + 2 * c, &h, 2);
        }
    }
}

// The property of the constant's shape in a sheet, or -1.
int FindShaped(const ShaderPropertySheet* sheet, const InstancingProps::Constant& c)
{
    if (sheet == nullptr)
        return -1;
    Tintwork::FastPropertyName name;
    name.index = c.name;
    static const ShaderPropertyType kByShape[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
    // The lookup includes the type, so a vector of the same name does not stand in for a matrix
    // and is not read past its four floats.
    return sheet->FindPropertyIndex(name, kByShape[c.GetShape() < 3 ? c.GetShape() : 0]);
}

// The world-matrix built-ins (3, 4, 6) of count instances; matrixAt(k) is the k-th's.
template <class MatrixAt>
void WriteWorldMatrices(const InstancingProps::Constant& c, uint8_t* base, uint32_t count, MatrixAt matrixAt)
{
    const uint8_t builtin = c.GetBuiltin();
    // The combined constant holds the matrix followed by its inverse, 32 floats or 128 bytes per
    // instance. With a stride of 128, instance 2 has its matrix at 256 and its inverse at 320.
    const uint32_t wanted = builtin == Instancing::kBuiltinWorldAndInverse ? 32u : 16u;
    if (c.components != wanted || c.GetDataKind() != InstancingProps::kDataFloat)
    {
        Tintwork::FastPropertyName name;
        name.index = c.name;
        WarningStringMsg("Instancing: Unhandled property '%s'. Values are undefined.", name.GetName());
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        const float* m = matrixAt(k).GetPtr();
        uint8_t* out = base + size_t(k) * c.stride;
        if (builtin != Instancing::kBuiltinWorldToObject)
            std::memcpy(out, m, 64);
        if (builtin != Instancing::kBuiltinObjectToWorld)
        {
            // The inverse is built in a local array and then copied, so the mapped memory is only
            // written and not read back.
            float inverse[16];
            InvertMatrix4x4_General3D(m, inverse);
            std::memcpy(out + (builtin == Instancing::kBuiltinWorldAndInverse ? 64 : 0), inverse, 64);
        }
    }
}

bool IsWorldMatrixBuiltin(uint8_t builtin)
{
    return builtin == Instancing::kBuiltinObjectToWorld || builtin == Instancing::kBuiltinWorldToObject ||
           builtin == Instancing::kBuiltinWorldAndInverse;
}

// False, with the warning, for a kind and component count no fill writes.
bool CheckSupported(const InstancingProps::Constant& c)
{
    if (c.components != 0 && IsSupportedCount(c.GetDataKind(), c.components))
        return true;
    Tintwork::FastPropertyName name;
    name.index = c.name;
    // A count of 32 belongs to merged world matrices and gets the wording for unhandled properties
    // rather than for an unsupported type.
    WarningStringMsg(c.components == 32 ? "Instancing: Unhandled property '%s'. Values are undefined."
                                        : "Instancing: Ignore property '%s' because the data type is not "
                                          "supported. Values are undefined.",
                     name.GetName());
    return false;
}

uint32_t ElementFloats(const InstancingProps::Constant& c)
{
    // Floats that one element occupies in a sheet. It is used both as the step between array
    // elements and as the limit on what may be read.
    return c.GetShape() == 2 ? 16u : (c.GetShape() == 1 ? 4u : 1u);
}

// One instance's value (null: zero) as the constant's kind; past one element of its shape, zero.
void WriteInstanceValue(const InstancingProps::Constant& c, uint8_t* out, const float* values)
{
    // Stops at one sheet element, so a neighbouring value is not read. A 3x1 constant has shape 0
    // and three components: one float is copied and the other two become zero.
    const uint32_t n = std::min<uint32_t>(c.components, ElementFloats(c));
    WriteValues(out, c.GetDataKind(), values, n);
    if (n < c.components)
        WriteValues(out + c.GetWidth() * n, c.GetDataKind(), nullptr, c.components - n);
}
} // namespace instancing_fill_detail

void InstancingBatcher::FillExplicitInstances(void* const* pointers, const Matrix4x4f* matrices,
                                              const ShaderPropertySheet& sheet, uint32_t first, uint32_t count) const
{
    using namespace instancing_fill_detail;
    using namespace Instancing;
    for (const InstancingProps::Constant& c : m_Props.GetConstants())
    {
        const uint8_t builtin = c.GetBuiltin();
        // Here colour and flip are ordinary sheet properties with names of their own, so the two
        // parts are written and the nameless pair is skipped. World matrices go the other way: the
        // pair is written and its parts are skipped.
        if (builtin == kBuiltinColorAndFlip ||
            (c.IsMerged() && builtin != kBuiltinSpriteFlip && builtin != kBuiltinSpriteRendererColor))
            continue;
        if (c.components == 0)
        {
            CheckSupported(c);
            continue;
        }
        if (pointers[c.cbIndex] == nullptr)
            continue;
        uint8_t* base = static_cast<uint8_t*>(pointers[c.cbIndex]) + c.offset;
        if (IsWorldMatrixBuiltin(builtin))
        {
            WriteWorldMatrices(c, base, count, [&](uint32_t k) -> const Matrix4x4f& { return matrices[first + k]; });
            continue;
        }
        if (!CheckSupported(c))
            continue;
        // Instance i takes element i of the sheet's array, past its end the material's value.
        const int own = FindShaped(&sheet, c);
        // The material index is looked up once per constant, outside the instance loop, because it
        // is the same for all instances.
        const int material = FindShaped(m_MaterialSheet, c);
        const uint32_t ownSize = own >= 0 ? uint32_t(sheet.GetArraySize(own)) : 0u;
        for (uint32_t k = 0; k < count; ++k)
        {
            // The source index counts through the whole sheet, while the target index restarts
            // with each draw. With first at 500 and k at 2, element 502 goes into slot 2.
            const uint32_t i = first + k;
            const float* values = nullptr;
            if (i < ownSize)
                values = sheet.GetValuePtr(own) + size_t(i) * ElementFloats(c);
            else if (material >= 0)
                values = m_MaterialSheet->GetValuePtr(material);
            WriteInstanceValue(c, base + size_t(k) * c.stride, values);
        }
    }
}

namespace instancing_fill_detail
{
// Colour (4 floats), flip (1 - 2 flipX, 1 - 2 flipY) or both of each instance,
// as floats or halves. Nothing for a fill whose first node is not a sprite
// (spriteFill: -1 until asked); a later node that is not one gets zeros, its
// renderer data being of another kind.
void WriteSpriteValues(const InstancingProps::Constant& c, uint8_t* base,
                       const InstancingBatcher::NodeInstance* instances, uint32_t count, int& spriteFill)
{
    using namespace Instancing;
    const uint8_t builtin = c.GetBuiltin();
    const uint32_t components = builtin == kBuiltinSpriteFlip ? 2u : (builtin == kBuiltinSpriteRendererColor ? 4u : 6u);
    const uint8_t kind = c.GetDataKind();
    if (c.components != components || (kind != InstancingProps::kDataFloat && kind != InstancingProps::kDataHalf))
    {
        Tintwork::FastPropertyName name;
        name.index = c.name;
        WarningStringMsg("Instancing: Unhandled property '%s'. Values are undefined.", name.GetName());
        return;
    }
    // The answer is kept by the caller for the whole fill, so the check and its warning happen
    // once even when colour and flip are separate constants. An empty fill counts as having no
    // sprite.
    if (spriteFill < 0)
        spriteFill = count != 0 && CheckNodeIsSprite(instances[0]) ? 1 : 0;
    if (spriteFill == 0)
        return;
    for (uint32_t k = 0; k < count; ++k)
    {
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        uint8_t flipX = 0, flipY = 0;
        const bool sprite = IsSpriteNode(instances[k]);
        if (sprite)
            ReadSpriteNode(instances[k], color, flipX, flipY);
        // Packs colour first and flip after it, the order CombineBuiltin requires in the buffer. A
        // white sprite flipped only in x gives 1, 1, 1, 1, -1, 1.
        float values[6];
        uint32_t n = 0;
        if (builtin != kBuiltinSpriteFlip)
            for (float v : color)
                values[n++] = v;
        if (builtin != kBuiltinSpriteRendererColor)
        {
            values[n++] = 1.0f - 2.0f * float(flipX != 0);
            values[n++] = 1.0f - 2.0f * float(flipY != 0);
        }
        WriteValues(base + size_t(k) * c.stride, kind, sprite ? values : nullptr, n);
    }
}

void FillNodes(const dynamic_array<InstancingProps::Constant>& constants, const ShaderPropertySheet* material,
               void* const* pointers, const InstancingBatcher::NodeInstance* instances, uint32_t count)
{
    using namespace Instancing;
    int spriteFill = -1;
    for (const InstancingProps::Constant& c : constants)
    {
        // The combined entry covers both parts in one write, sprite values included, so the parts
        // have no work left here.
        if (c.IsMerged())
            continue;
        if (c.components == 0)
        {
            CheckSupported(c);
            continue;
        }
        // A buffer that was not mapped has a null pointer, and its constants are passed over.
        if (pointers[c.cbIndex] == nullptr)
            continue;
        const uint8_t builtin = c.GetBuiltin();
        uint8_t* base = static_cast<uint8_t*>(pointers[c.cbIndex]) + c.offset;
        if (builtin == kBuiltinSpriteFlip || builtin == kBuiltinSpriteRendererColor || builtin == kBuiltinColorAndFlip)
        {
            WriteSpriteValues(c, base, instances, count, spriteFill);
            continue;
        }
        if (IsWorldMatrixBuiltin(builtin))
        {
            WriteWorldMatrices(c, base, count, [&](uint32_t k) -> const Matrix4x4f& { return *instances[k].world; });
            continue;
        }
        if (builtin == kBuiltinLODFade)
        {
            if (c.components != 1 || c.GetDataKind() != InstancingProps::kDataFloat)
            {
                Tintwork::FastPropertyName name;
                name.index = c.name;
                WarningStringMsg("Instancing: Unhandled property '%s'. Values are undefined.", name.GetName());
                continue;
            }
            for (uint32_t k = 0; k < count; ++k)
            {
                const float fade = InstancingLODFade(instances[k].lodFade);
                std::memcpy(base + size_t(k) * c.stride, &fade, 4);
            }
            continue;
        }
        if (!CheckSupported(c))
            continue;
        const int materialIndex = FindShaped(material, c);
        // The lookup is made again only where the node's property hash changes.
        int own = -1;
        // Needed because the first node's hash may be 0, which would equal the initial lastHash
        // and skip the first lookup.
        bool looked = false;
        uint32_t lastHash = 0;
        for (uint32_t k = 0; k < count; ++k)
        {
            const InstancingBatcher::NodeInstance& instance = instances[k];
            if (!looked || instance.propertyHash != lastHash)
            {
                // Only the index is reused between nodes, so neighbours with equal hashes must
                // keep the property at the same index. The value itself is read from each node's
                // own sheet.
                own = FindShaped(instance.sheet, c);
                lastHash = instance.propertyHash;
                looked = true;
            }
            const float* values = nullptr;
            // The sheet is tested again because the index may come from an earlier node with the
            // same hash, while this node has no sheet.
            if (own >= 0 && instance.sheet != nullptr)
                values = instance.sheet->GetValuePtr(own);
            else if (materialIndex >= 0)
                values = material->GetValuePtr(materialIndex);
            WriteInstanceValue(c, base + size_t(k) * c.stride, values);
        }
    }
}

// What one fill job reads: its own copies, and counted references to the sheets.
struct NodeFillJob
{
    dynamic_array<InstancingProps::Constant> constants{kMemTempJobAlloc};
    const ShaderPropertySheet* material = nullptr;
    std::vector<void*> pointers;
    std::vector<InstancingBatcher::NodeInstance> instances;
};

void RunNodeFillJob(void* userData)
{
    NodeFillJob* job = static_cast<NodeFillJob*>(userData);
    FillNodes(job->constants, job->material, job->pointers.data(), job->instances.data(),
              uint32_t(job->instances.size()));
    // Gives back the reference taken when the job was scheduled. The job then deletes itself, so
    // the scheduling side must not touch it after handing it over.
    if (job->material != nullptr)
        job->material->Release();
    delete job;
}
} // namespace instancing_fill_detail

void InstancingBatcher::FillNodeInstances(void* const* pointers, const NodeInstance* instances, uint32_t count) const
{
    instancing_fill_detail::FillNodes(m_Props.GetConstants(), m_MaterialSheet, pointers, instances, count);
}

void InstancingBatcher::FillNodeInstancesWithJob(JobFence& fence, void* const* pointers, const NodeInstance* instances,
                                                 uint32_t count) const
{
    using namespace instancing_fill_detail;
    NodeFillJob* job = new NodeFillJob();
    job->constants = m_Props.GetConstants();
    // The reference is taken before scheduling, since the job may start at once and must find the
    // material alive even if the batcher is reset meanwhile.
    job->material = m_MaterialSheet;
    if (job->material != nullptr)
        job->material->AddRef();
    job->pointers.assign(pointers, pointers + m_CbKeys.size());
    // Copies the node records but not what they point to. World matrices, sheets and renderer data
    // must stay valid until the fence completes, and so must the mapped buffers.
    job->instances.assign(instances, instances + count);
    ScheduleJobInternal(fence, RunNodeFillJob, job);
}

void InstancingBatcher::RenderInstances(GfxDevice& device, const ShaderPropertySheet& instanceSheet,
                                        GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                        int streamCount, VertexDeclaration* vertexDecl, const DrawBuffersRange& range,
                                        ShaderChannelMask channels)
{
    static Tintwork::FastPropertyName s_Matrices, s_BaseInstance;
    static const bool s_Named = []
    {
        s_Matrices.Init("orrery_ObjectToWorldArray");
        s_BaseInstance.Init("orrery_BaseInstanceID");
        return true;
    }();
    (void)s_Named;
    device.SetBackfaceMode(false);
    const int matrices = instanceSheet.FindPropertyIndex(s_Matrices, kShaderPropMatrix);
    // Besides missing data this refuses a maximum of 0, with which the batch loop below would make
    // no progress.
    if (matrices < 0 || m_MaxInstances == kNoLimit || m_MaxInstances == 0 || m_CbKeys.empty())
        return;
    // The length of the matrix array sets how many instances are drawn; shorter property arrays
    // are topped up from the material.
    const uint32_t total = uint32_t(instanceSheet.GetArraySize(matrices));
    const Matrix4x4f* world = reinterpret_cast<const Matrix4x4f*>(instanceSheet.GetValuePtr(matrices));
    ShaderPropertySheet perDraw;
    perDraw.SetFloat(s_BaseInstance, 0.0f);
    // Collects the values shared by all instances into a sheet of their own, set once for all
    // batches. Instanced properties stay out because the fill writes them into the buffers.
    for (int i = 0; i < instanceSheet.GetPropertyCount(); ++i)
        if (GetPropertyType(instanceSheet.GetName(i)) == kPropertyNotInstanced)
        {
            const ShaderPropertyType type = i < instanceSheet.GetTypeBound(kShaderPropVector)   ? kShaderPropFloat
                                            : i < instanceSheet.GetTypeBound(kShaderPropMatrix) ? kShaderPropVector
                                                                                                : kShaderPropMatrix;
            if (i < instanceSheet.GetTypeBound(kShaderPropTexture))
                perDraw.SetArrayProperty(instanceSheet.GetName(i), type, instanceSheet.GetValuePtr(i),
                                         std::max(instanceSheet.GetArraySize(i), 1));
        }
    device.SetShaderPropertiesCopied(perDraw);
    const size_t count = m_CbKeys.size();
    dynamic_array<void*> pointers(kMemTempAlloc);
    dynamic_array<CbKey> keys(kMemTempAlloc);
    dynamic_array<size_t> sizes(kMemTempAlloc);
    pointers.resize_initialized(count);
    keys.resize_initialized(count);
    sizes.resize_initialized(count);
    for (uint32_t done = 0; done < total;)
    {
        // Splits the instances into draws of the permitted size: 1200 instances with a maximum of
        // 500 become draws of 500, 500 and 200.
        const uint32_t n = std::min(total - done, m_MaxInstances);
        MapConstantBuffers(device, pointers.data(), keys.data(), sizes.data(), n);
        FillExplicitInstances(pointers.data(), world, instanceSheet, done, n);
        // Filled on this thread: the fence is already complete.
        JobFence fence;
        device.UnmapConstantBuffers(fence, pointers.data(), keys.data(), sizes.data(), count);
        DrawBuffersRange draw = range;
        draw.instanceCount = n;
        // Starts at 0 in every batch because each one fills its buffers from slot 0; the offset
        // into the sheet was already applied by the fill.
        draw.firstInstance = 0;
        device.DrawBuffers(indexBuffer, indexStride, streams, streamCount, &draw, 1, vertexDecl, channels);
        done += n;
    }
    // Moves the bindings from the last draw-time keys back to the declared ones, which is the
    // state MapConstantBuffers starts from.
    if (m_SizeAtDrawTime)
        device.AdjustInstancingConstantBufferBindings(keys.data(), m_CbKeys.data(), count, 0);
}

bool InstancingBatcher::SetupForShaderWarmup()
{
    // Only layouts sized at draw time need this preparation, since the others already have their
    // declared sizes.
    if (!m_SizeAtDrawTime || m_MaxInstances == kNoLimit || m_CbKeys.empty())
        return false;
    GfxDevice& device = GetGfxDevice();
    const size_t count = m_CbKeys.size();
    std::vector<void*> pointers(count, nullptr);
    std::vector<CbKey> keys(count, 0);
    std::vector<size_t> sizes(count, 0);
    // Maps for the largest instance count, but the fill below writes one identity instance. The
    // empty sheet makes its properties fall back to the material's values, or to zero without one.
    MapConstantBuffers(device, pointers.data(), keys.data(), sizes.data(), m_MaxInstances);
    const ShaderPropertySheet empty;
    FillExplicitInstances(pointers.data(), &Matrix4x4f::identity, empty, 0, 1);
    JobFence fence;
    device.UnmapConstantBuffers(fence, pointers.data(), keys.data(), sizes.data(), count);
    // No draw is issued here, and the bindings keep their draw-time keys on return.
    return true;
}
