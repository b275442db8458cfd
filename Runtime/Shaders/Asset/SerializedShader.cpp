/*
 * Defines how the parsed form of a shader is written and read, and the builder methods that fill a
 * sub-program's parameter tables. One Transfer per record serves both directions, so the order of
 * its calls is the stored layout and must change only together with a version step. Parameter
 * names and keywords are not stored in their records: a pass numbers them in one shared table
 * before writing and turns the numbers back into texts and keyword sets after reading. The
 * builders depend on call order, because a parameter lands in whichever constant buffer was opened
 * last.
 */
#include "Runtime/Shaders/Asset/SerializedShader.h"

#include "Runtime/Serialize/TransferKinds.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace Tintwork
{
namespace
{
// A byte stored field held as a wider value in memory.
template <class Stored, class Held, class TransferFunction>
void TransferAs(TransferFunction& transfer, Held& value, const char* name)
{
    // The value is narrowed before it is transferred. With int8_t as the stored type, -128 to 127
    // come back unchanged.
    Stored stored = Stored(value);
    transfer.Transfer(stored, name);
    // The held value is assigned on reading alone, so writing leaves the record untouched.
    if (transfer.IsReading())
        value = Held(stored);
}

template <class TransferFunction> void TransferPropertyName(TransferFunction& transfer, FastPropertyName& name)
{
    // When reading, the old name is not fetched, because the text is about to be replaced.
    core::string text = transfer.IsReading() ? core::string() : core::string(name.GetName());
    transfer.Transfer(text, "name");
    if (transfer.IsReading())
        name.Init(text.c_str());
}
} // namespace

ShaderTagID SerializedTagMap::GetTag(ShaderTagID key) const
{
    // A missing key gives a default ShaderTagID, so callers cannot tell it apart from a tag stored
    // with that same value.
    auto it = tags.find(key);
    return it == tags.end() ? ShaderTagID() : it->second;
}

template <class TransferFunction> void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Texts in the stored form, in order of the key texts; a repeated key keeps its first value.
    std::map<core::string, core::string> texts;
    // The tags map is ordered by ID, so the texts are gathered in a second map, whose order
    // depends on the texts alone.
    if (!transfer.IsReading())
        for (const auto& pair : tags)
            texts.emplace(shadertag::GetShaderTagName(pair.first), shadertag::GetShaderTagName(pair.second));
    transfer.Transfer(texts, "tags");
    if (transfer.IsReading())
    {
        // Tags from before the read are dropped, so the record ends up with just those that were
        // stored.
        tags.clear();
        for (const auto& pair : texts)
            tags.emplace(shadertag::GetShaderTagID(pair.first.c_str()), shadertag::GetShaderTagID(pair.second.c_str()));
    }
}

template <class TransferFunction> void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    // The number is stored even when a property name is set, so both parts survive a round trip.
    TRANSFER(val);
    TransferPropertyName(transfer, name);
}

template <class TransferFunction> void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    TransferPropertyName(transfer, name);
}

template <class TransferFunction> void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

template <class TransferFunction> void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

template <class TransferFunction> void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    // Version 2 stores a blend state per render target; the IsOldVersion(1) branch below accepts
    // the earlier single one.
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    for (int i = 0; i < 8; ++i)
    {
        char name[24]; // room for any int, so the compiler sees no truncation
        // Each target gets a field name of its own, from "rtBlend0" to "rtBlend7"; these names are
        // part of the stored form.
        snprintf(name, sizeof(name), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], name);
    }
    TRANSFER(rtSeparateBlend);
    // The bool is narrower than the fields that follow, so the stream is realigned after it.
    transfer.Align();
    // This comes after the loop on purpose: the old values must be the last ones written to target
    // 0. Targets 1 to 7 keep what they held.
    if (transfer.IsOldVersion(1))
    {
        // One blend state at state level: it becomes target 0's.
        SerializedShaderRTBlendState& rt = rtBlend[0];
        transfer.Transfer(rt.srcBlend, "srcBlend");
        transfer.Transfer(rt.destBlend, "destBlend");
        transfer.Transfer(rt.srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(rt.destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(rt.blendOp, "blendOp");
        transfer.Transfer(rt.blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(rt.colMask, "colMask");
        // With a single blend state there is nothing to apply per target.
        rtSeparateBlend = false;
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    transfer.Align();
}

template <class TransferFunction> void SerializedVectorParameter::Transfer(TransferFunction& transfer)
{
    // m_Name is not transferred in this or the other parameter records. The index stands for it
    // and means something only with the name table of the owning pass.
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAs<int8_t>(transfer, m_Type, "m_Type");
    TransferAs<int8_t>(transfer, m_Dim, "m_Dim");
    // Two single-byte fields end the record, so it is aligned before the next array element
    // begins.
    transfer.Align();
}

template <class TransferFunction> void SerializedMatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAs<int8_t>(transfer, m_Type, "m_Type");
    TransferAs<int8_t>(transfer, m_RowCount, "m_RowCount");
    transfer.Align();
}

template <class TransferFunction> void SerializedTextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    TRANSFER(m_MultiSampled);
    // Together with the bool before it this makes two bytes, which the Align below pads.
    TransferAs<int8_t>(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template <class TransferFunction> void SerializedBufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

template <class TransferFunction> void SerializedStructParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_StructSize);
    // Members are full parameter records with name indices of their own, which ForEachNamedRecord
    // reaches through the struct.
    TRANSFER(m_VectorMembers);
    transfer.Align();
    TRANSFER(m_MatrixMembers);
    transfer.Align();
}

template <class TransferFunction> void SerializedConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    // Matrices go before vectors and the size comes last. Reordering these lines would change the
    // layout of stored data.
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_StructParams);
    transfer.Align();
    TRANSFER(m_Size);
}

template <class TransferFunction> void SerializedUAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

template <class TransferFunction> void SerializedSamplerParameter::Transfer(TransferFunction& transfer)
{
    // A sampler record has no name, so the name table passes skip it.
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

template <class TransferFunction> void SerializedBindChannel::Transfer(TransferFunction& transfer)
{
    // Two bytes with no alignment here; the owner aligns once after the whole array. Three
    // channels take 6 bytes and are then padded.
    TransferAs<int8_t>(transfer, source, "source");
    TransferAs<int8_t>(transfer, target, "target");
}

template <class TransferFunction> void SerializedBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Channels);
    transfer.Align();
    TRANSFER(m_SourceMap);
}

// Bits in m_SourceMap are added and not removed. After Bind(0, 0) and Bind(2, 0) the list holds
// the one entry {2, 0}, and the map is 1 | 4 = 5.
void SerializedBindChannels::Bind(int32_t channel, int32_t component)
{
    if (component != -1)
    {
        bool rebound = false;
        for (SerializedBindChannel& c : m_Channels)
            if (c.target == component)
            {
                c.source = channel;
                rebound = true;
                // Rebinding keeps one entry per component in a list built through this method, so
                // the first hit is enough.
                break;
            }
        if (!rebound)
            m_Channels.push_back({channel, component});
    }
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, hence the range
    // check. The unsigned 1 keeps channel 31 from overflowing a signed int.
    if (channel >= 0 && channel < 32)
        m_SourceMap |= int32_t(1u << channel);
}

SerializedSubProgram::SerializedSubProgram()
{
    // This sets capacity only; the lists stay empty. It spares the first few Add calls from
    // reallocating.
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

template <class TransferFunction> void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER(m_KeywordIndices);
    // The indices are 16 bits wide, so an odd count leaves the stream off a four-byte step: three
    // of them take 6 bytes.
    transfer.Align();
    TransferAs<int8_t>(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferAs<int8_t>(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_TextureParams);
    transfer.Align();
    TRANSFER(m_BufferParams);
    transfer.Align();
    TRANSFER(m_ConstantBuffers);
    transfer.Align();
    TRANSFER(m_ConstantBufferBindings);
    transfer.Align();
    TRANSFER(m_UAVParams);
    transfer.Align();
    TRANSFER(m_Samplers);
    transfer.Align();
    TRANSFER(m_ShaderRequirements);
}

namespace
{
// Splits "struct.member" and finds the struct among the buffer's; null when absent.
SerializedStructParameter* FindStructFor(SerializedConstantBuffer& cb, const char* name, const char** member)
{
    // The split is at the first dot, so "a.b.c" looks for struct "a" with member "b.c".
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t length = size_t(dot - name);
    // The lengths are compared as well, because strncmp alone would let a struct called "Lights"
    // match "Light.color". On success member points into the caller's name and lives no longer
    // than that text; on failure it is not written.
    for (SerializedStructParameter& s : cb.m_StructParams)
        if (s.m_Name.size() == length && std::strncmp(s.m_Name.c_str(), name, length) == 0)
        {
            *member = dot + 1;
            return &s;
        }
    return nullptr;
}

// Globals while no constant buffer exists, else the last buffer's list, or the
// member list of its struct when the name is "struct.member".
template <class Param>
void AddParamTo(SerializedSubProgram& sp, Param p, const char* name, std::vector<Param> SerializedSubProgram::*globals,
                std::vector<Param> SerializedConstantBuffer::*inBuffer,
                std::vector<Param> SerializedStructParameter::*members)
{
    // The member pointers let one body serve both vectors and matrices. Suppose the last buffer
    // has a struct "Light": "Light.color" goes to that struct's members as "color", while
    // "Fog.color" without a struct "Fog" goes to the buffer under its full name. Structs in
    // earlier buffers are not searched.
    std::vector<Param>* list = &(sp.*globals);
    p.m_Name = name;
    if (!sp.m_ConstantBuffers.empty())
    {
        SerializedConstantBuffer& cb = sp.m_ConstantBuffers.back();
        list = &(cb.*inBuffer);
        const char* member = nullptr;
        if (SerializedStructParameter* s = FindStructFor(cb, name, &member))
        {
            list = &(s->*members);
            p.m_Name = member;
        }
    }
    list->push_back(std::move(p));
}
} // namespace

// The new record's m_NameIndex stays -1 until CreateNamesTable numbers it. Call SetConstBuffer,
// and AddStructParam for struct members, before adding the parameters that belong inside.
void SerializedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dim)
{
    SerializedVectorParameter p;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_Dim = uint8_t(dim);
    AddParamTo(*this, std::move(p), name, &SerializedSubProgram::m_VectorParams,
               &SerializedConstantBuffer::m_VectorParams, &SerializedStructParameter::m_VectorMembers);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    SerializedMatrixParameter p;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_RowCount = uint8_t(rowCount);
    AddParamTo(*this, std::move(p), name, &SerializedSubProgram::m_MatrixParams,
               &SerializedConstantBuffer::m_MatrixParams, &SerializedStructParameter::m_MatrixMembers);
}

// Opens a buffer that later vector, matrix and struct parameters go into. Nothing closes it, so
// globals have to be added before the first call. A repeated name appends a second buffer instead
// of reopening the first.
void SerializedSubProgram::SetConstBuffer(const char* name, int size)
{
    SerializedConstantBuffer cb;
    cb.m_Name = name;
    cb.m_Size = size;
    m_ConstantBuffers.push_back(std::move(cb));
}

void SerializedSubProgram::AddStructParam(const char* name, int index, int arraySize, int structSize)
{
    // A struct exists only inside a constant buffer, so without one the call is dropped. Its
    // "struct.member" parameters would then become globals under their full names.
    if (m_ConstantBuffers.empty())
        return;
    SerializedStructParameter s;
    s.m_Name = name;
    s.m_Index = index;
    s.m_ArraySize = arraySize;
    s.m_StructSize = structSize;
    m_ConstantBuffers.back().m_StructParams.push_back(std::move(s));
}

// Records which slot a buffer name is bound to. It neither opens a buffer nor changes which one
// receives parameters.
void SerializedSubProgram::BindCB(const char* name, int index)
{
    SerializedBufferBinding b;
    b.m_Name = name;
    b.m_Index = index;
    m_ConstantBufferBindings.push_back(std::move(b));
}

void SerializedSubProgram::AddBufferParam(const char* name, int index)
{
    SerializedBufferBinding b;
    b.m_Name = name;
    b.m_Index = index;
    m_BufferParams.push_back(std::move(b));
}

// Textures, like UAVs, samplers and plain buffers, are kept on the sub-program itself, whether or
// not a constant buffer is open.
void SerializedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled, int dim)
{
    SerializedTextureParameter t;
    t.m_Name = name;
    t.m_Index = index;
    t.m_SamplerIndex = samplerIndex;
    t.m_MultiSampled = multiSampled;
    t.m_Dim = dim;
    m_TextureParams.push_back(std::move(t));
}

void SerializedSubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    SerializedUAVParameter u;
    u.m_Name = name;
    u.m_Index = index;
    u.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(std::move(u));
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int bindPoint)
{
    m_Samplers.push_back({sampler, bindPoint});
}

template <class TransferFunction> void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SubPrograms);
    transfer.Align();
}

namespace
{
// Visits every name-carrying record of a sub-program in table order.
template <class Visit> void ForEachNamedRecord(SerializedSubProgram& sp, Visit visit)
{
    // The visiting order decides which number a new name gets, so changing it renumbers the tables
    // written from then on. A new record type with a name has to be added here, or its name is
    // lost in the stored form.
    for (auto& p : sp.m_VectorParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sp.m_MatrixParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sp.m_TextureParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sp.m_UAVParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& cb : sp.m_ConstantBuffers)
        visit(cb.m_Name, cb.m_NameIndex);
    // A second loop over the same buffers: the names of all buffers are numbered before any of
    // their contents.
    for (auto& cb : sp.m_ConstantBuffers)
    {
        for (auto& p : cb.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (auto& p : cb.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
        for (auto& s : cb.m_StructParams)
        {
            visit(s.m_Name, s.m_NameIndex);
            for (auto& p : s.m_VectorMembers)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : s.m_MatrixMembers)
                visit(p.m_Name, p.m_NameIndex);
        }
    }
    for (auto& p : sp.m_ConstantBufferBindings)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sp.m_BufferParams)
        visit(p.m_Name, p.m_NameIndex);
}

int32_t GetIndexForName(std::map<core::string, int32_t>& table, const core::string& name)
{
    auto it = table.find(name);
    if (it != table.end())
        return it->second;
    // The size is taken before the insertion, which makes the numbers dense and in order of first
    // use. "_Color" gets 0, "_MainTex" gets 1, and a second "_Color" gets 0 again.
    const int32_t index = int32_t(table.size());
    table.emplace(name, index);
    return index;
}
} // namespace

void SerializedPass::CreateNamesTable()
{
    // Starting from an empty table drops names that no record uses any more. Numbers from an
    // earlier run are not kept, so every record in the active stages is renumbered below.
    m_NameIndices.clear();
    for (int stage = 0; stage < kSerializedProgramSlots; ++stage)
    {
        // Bit n of the mask stands for stage n: a mask of 6 (binary 110) processes stages 1 and 2.
        // Sub-programs in other stages keep whatever indices they had.
        if ((m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& sp : m_Programs[stage].m_SubPrograms)
        {
            ForEachNamedRecord(sp, [this](core::string& name, int32_t& index)
                               { index = GetIndexForName(m_NameIndices, name); });
            // Without the clear, each further write would append the same keywords again.
            sp.m_KeywordIndices.clear();
            // Keywords share the table with the parameter names, so equal texts share one number.
            // They are listed in ascending bit order, and the number must fit in 16 bits.
            for (int k = 0; k < kMaxShaderKeywords; ++k)
                if (sp.m_KeywordSet.test(size_t(k)))
                    sp.m_KeywordIndices.push_back(
                        uint16_t(GetIndexForName(m_NameIndices, core::string(keywords::GetKeywordName(k)))));
        }
    }
}

void SerializedPass::ReconstructNamesFromTable()
{
    // The table inverted, from number to text. The pointers refer to keys inside m_NameIndices,
    // which stays unchanged while they are in use, so no text is copied until a name is assigned.
    std::unordered_map<int32_t, const core::string*> names;
    names.reserve(m_NameIndices.size());
    for (const auto& pair : m_NameIndices)
        if (pair.second != -1)
            names.emplace(pair.second, &pair.first);
    for (int stage = 0; stage < kSerializedProgramSlots; ++stage)
    {
        if ((m_ProgramMask & (1u << stage)) == 0)
            continue;
        for (SerializedSubProgram& sp : m_Programs[stage].m_SubPrograms)
        {
            ForEachNamedRecord(sp,
                               [&names](core::string& name, int32_t& index)
                               {
                                   // An index of -1 means the record was not numbered, so its
                                   // present name is kept. A number absent from the table leaves
                                   // the name alone as well.
                                   if (index == -1)
                                       return;
                                   auto it = names.find(index);
                                   if (it != names.end())
                                       name = *it->second;
                               });
            // The set is rebuilt purely from the stored indices, so bits from before the read do
            // not linger.
            sp.m_KeywordSet.reset();
            for (uint16_t index : sp.m_KeywordIndices)
            {
                auto it = names.find(int32_t(index));
                if (it == names.end())
                    continue;
                // The stored number is a place in the name table, not a keyword bit. The bit is
                // looked up again from the text, so it may differ from the one at writing; a
                // negative result leaves the keyword out.
                const int bit = keywords::Create(it->second->c_str());
                if (bit >= 0)
                    sp.m_KeywordSet.set(size_t(bit));
            }
        }
    }
}

template <class TransferFunction> void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Has to run before the first field: the table is written first, and the programs further down
    // carry the indices it assigns. Writing therefore modifies the pass.
    if (!transfer.IsReading())
        CreateNamesTable();
    TRANSFER(m_NameIndices);
    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    // All five stages are transferred whatever the mask says, and an unused one is simply an empty
    // list. Stage numbers index the array directly, which is why slot 0 exists but has no line
    // here.
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    TRANSFER(m_HasInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);
    // Resolving needs the table, the mask and the programs, so it waits until everything has been
    // read.
    if (transfer.IsReading())
        ReconstructNamesFromTable();
}

template <class TransferFunction> void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    transfer.Align();
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template <class TransferFunction> void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}

template <class TransferFunction> void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    // An array of strings, followed by an alignment before the fixed-size fields.
    TRANSFER(m_Attributes);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    // The four defaults are stored as separate fields, and the brackets are part of their names.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    TRANSFER(m_DefTexture);
}

template <class TransferFunction> void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
    transfer.Align();
}

template <class TransferFunction> void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}

template <class TransferFunction> void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    transfer.Align();
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER(m_Dependencies);
    transfer.Align();
    // A lone byte at the end of the record, aligned so that whatever follows the shader starts
    // evenly.
    TRANSFER(m_DisableNoSubshadersMessage);
    transfer.Align();
}
} // namespace Tintwork

// The Transfer templates are defined in this source file, so types transferred directly from other
// files need a line here. Nested records such as SerializedProperty are instantiated through the
// types that contain them.
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedShader)
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedPass)
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedShaderState)
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedSubProgram)
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedShaderFloatValue)
INSTANTIATE_TEMPLATE_TRANSFER(Tintwork::SerializedTagMap)
