/*
 * Collects the parameters a shader program declares and writes their current values from property
 * sheets into a flat byte buffer. The add methods fill the lists, then
 * UpdatePrepareValuesMaximumBufferSize sorts the value lists and computes the expected size. It
 * belongs after the last add and before the first prepare, because prepared records name a value
 * by its position in the sorted list. A full prepare writes the loose values, one block per
 * constant buffer, then textures, buffers and samplers, and can record patches for later updates.
 * An overriding prepare keeps that block order but writes only what a single sheet holds.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <algorithm>

namespace gpu_program_parameters_detail
{
// The set receives the index of each non-built-in name resolved with it, so callers can learn
// which properties the program reads. Passing null resolves the name without recording it.
Tintwork::FastPropertyName Resolve(const char* name, PropertyNamesSet* names)
{
    Tintwork::FastPropertyName id;
    id.Init(name);
    // Built-ins are the device's; -1 is inserted like an ordinary name.
    if (names != nullptr && !id.IsBuiltin())
        names->insert(id.index);
    return id;
}

// Orders by rows, then columns, then puts unflagged entries before matrices of the same shape.
// Floats (1x1) thus lead, vectors (one row, several columns) follow, and matrices with more than
// one row come last. OptimizeValueParamsArray counts on these three runs.
bool SortsBefore(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
{
    if (a.m_RowCount != b.m_RowCount)
        return a.m_RowCount < b.m_RowCount;
    if (a.m_ColCount != b.m_ColCount)
        return a.m_ColCount < b.m_ColCount;
    return !(a.m_Flags & 1) && (b.m_Flags & 1);
}

// Appends bytes to a prepared buffer. The buffer is sized once for what the
// program is expected to write and written through a cursor; a write past that
// (parameters added after the size was computed) grows it. The buffer takes its
// final size when the writer goes.
class Writer
{
public:
    Writer(dynamic_array<uint8_t>& buffer, size_t expected) : m_Buffer(buffer)
    {
        const size_t old = buffer.size();
        // Growing to at least twice the capacity keeps repeated appends cheap. With size 40,
        // capacity 100 and 80 bytes expected, 120 are needed and 200 are reserved.
        if (buffer.capacity() < old + expected)
            buffer.reserve(std::max(old + expected, buffer.capacity() * 2));
        // The buffer is opened to its whole capacity, so writes only compare the cursor with the
        // end. Until the destructor trims it, its size says nothing about how much has been
        // written.
        buffer.resize_buffer(std::max(buffer.capacity(), old));
        m_Begin = buffer.data();
        m_Cursor = m_Begin + old;
        m_End = m_Begin + buffer.size();
    }
    ~Writer()
    {
        // After a failed growth the buffer has already been cut to its last good length, and the
        // cursor no longer marks the end of real data, so it must not be resized again.
        if (!m_Overflowed)
            m_Buffer.resize_buffer(Position());
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Hands out the next bytes uninitialised, and the caller must fill all of them. The pointer
    // holds only until the next reservation, since growing may move the buffer.
    uint8_t* Reserve(size_t bytes)
    {
        if (size_t(m_End - m_Cursor) < bytes)
            return Grow(bytes);
        uint8_t* at = m_Cursor;
        m_Cursor += bytes;
        return at;
    }
    void Word(uint32_t value) { std::memcpy(Reserve(4), &value, 4); }
    size_t Position() const { return size_t(m_Cursor - m_Begin); }

private:
    uint8_t* Grow(size_t bytes)
    {
        const size_t position = Position();
        if (!m_Overflowed)
        {
            // Takes the larger of what this write needs and double the current span, so one big
            // array fits in a single step and small overruns stay rare.
            m_Buffer.resize_buffer(std::max(position + bytes, size_t(m_End - m_Begin) * 2));
            if (m_Buffer.size() >= position + bytes)
            {
                m_Begin = m_Buffer.data();
                // The cursor is rebuilt from the saved offset, because the old pointers may refer
                // to storage that the resize released.
                m_Cursor = m_Begin + position + bytes;
                m_End = m_Begin + m_Buffer.size();
                return m_Begin + position;
            }
            // The buffer could not grow: it keeps what was written before, and the
            // rest is written nowhere rather than past its end.
            m_Buffer.resize_buffer(position);
            m_Overflowed = true;
        }
        // Callers still write through the returned pointer after a failure, so they get scratch
        // memory of sufficient size. It is per thread, and each discarded write overwrites the one
        // before.
        static thread_local std::vector<uint8_t> s_Discard;
        if (s_Discard.size() < bytes)
            s_Discard.resize(bytes);
        m_Cursor = m_End; // every later write is discarded too
        return s_Discard.data();
    }

    dynamic_array<uint8_t>& m_Buffer;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_Cursor = nullptr;
    uint8_t* m_End = nullptr;
    bool m_Overflowed = false;
};

// Bytes per array element: 64 for a matrix, 4 for a float, 16 for any other vector, so a
// three-component vector still takes 16. PatchType and Lookup make the same three-way choice, and
// all three must agree or the copied size will not match the value found.
size_t ElementSize(const GpuProgramParameters::ValueParameter& p)
{
    return (p.m_Flags & 1) ? 64 : (p.m_ColCount == 1 ? 4 : 16);
}

int PatchType(const GpuProgramParameters::ValueParameter& p)
{
    return (p.m_Flags & 1) ? GfxPatchInfo::kTypeMatrix
                           : (p.m_ColCount == 1 ? GfxPatchInfo::kTypeFloat : GfxPatchInfo::kTypeVector);
}

Tintwork::PropertyLocation Lookup(const GpuProgramParameters::ValueParameter& p, const ShaderPropertySheet* local,
                                  const ShaderPropertySheet* global)
{
    if (p.m_Flags & 1)
        return Tintwork::shaderprops::GetMatrix(local, global, p.m_Name);
    if (p.m_ColCount == 1)
        return Tintwork::shaderprops::GetFloat(local, global, p.m_Name);
    return Tintwork::shaderprops::GetVector(local, global, p.m_Name);
}

// The usual single value copied at a size the compiler knows.
inline void CopyOneElement(uint8_t* to, const void* from, size_t elementSize)
{
    if (elementSize == 16)
        std::memcpy(to, from, 16);
    else if (elementSize == 64)
        std::memcpy(to, from, 64);
    else
        std::memcpy(to, from, 4);
}

// Writes one record for each parameter, found or not: a header word, then the full declared array.
// The block ends with a marker word, as it carries no record count.
void PrepareFullBlock(const std::vector<GpuProgramParameters::ValueParameter>& params, const ShaderPropertySheet* local,
                      const ShaderPropertySheet* global, Writer& out, uint64_t baseOffset, GfxPatchInfo* patchInfo)
{
    for (size_t i = 0; i < params.size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& p = params[i];
        const Tintwork::PropertyLocation loc = Lookup(p, local, global);
        const uint32_t size = uint32_t(std::max(p.m_ArraySize, 1));
        // The declared size bounds the copy, and a negative available count is treated as zero. A
        // vector array declared with 4 elements of which the sheet holds 2 copies 32 bytes and
        // clears the other 32.
        const uint32_t count = std::min<uint32_t>(size, uint32_t(std::max(loc.availableCount, 0)));
        const size_t elementSize = ElementSize(p);
        // The header packs the element count in the high half and the list position in the low
        // half: 3 elements for parameter 2 give 0x00030002. Both have to fit 16 bits.
        out.Word((size << 16) | uint32_t(i & 0xFFFF));
        // Values from the local sheet need no patch. For the others the position is taken after
        // the header word, so the patch points at the value bytes themselves.
        if (patchInfo != nullptr && loc.source != Tintwork::kPropertySourceLocal)
        {
            const int type = PatchType(p);
            GfxPatch patch{
                baseOffset + out.Position(), p.m_Name.index, loc.sourceOffset, 0, 0, uint16_t(count), uint16_t(size)};
            patchInfo->patches[type].push_back(patch);
            patchInfo->elementCounts[type] += size;
        }
        uint8_t* data = out.Reserve(size * elementSize);
        if (count == 1)
            CopyOneElement(data, loc.data, elementSize);
        else
            std::memcpy(data, loc.data, count * elementSize);
        // Reserved bytes are not cleared beforehand, so without this the missing elements would
        // hold whatever the buffer contained.
        if (count < size)
            std::memset(data + count * elementSize, 0, (size - count) * elementSize);
    }
    out.Word(kPreparedValueBlockEnd);
}

void PrepareOverridingBlock(const std::vector<GpuProgramParameters::ValueParameter>& params,
                            const ShaderPropertySheet& sheet, Writer& out)
{
    for (size_t i = 0; i < params.size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& p = params[i];
        const ShaderPropertyType type =
            (p.m_Flags & 1) ? kShaderPropMatrix : (p.m_ColCount == 1 ? kShaderPropFloat : kShaderPropVector);
        const int index = sheet.FindPropertyIndex(p.m_Name, type);
        // A parameter absent from the sheet gets no record at all. Since the header holds the list
        // position i, the reader can still match the records that remain.
        if (index < 0)
            continue;
        // Only the elements the sheet has are written, up to the declared size, and no zero tail
        // follows. The count in the header therefore tells how far to advance to the next record.
        const uint32_t count = uint32_t(std::min(sheet.GetArraySize(index), std::max(p.m_ArraySize, 1)));
        const size_t elementSize = ElementSize(p);
        out.Word((count << 16) | uint32_t(i & 0xFFFF));
        std::memcpy(out.Reserve(count * elementSize), sheet.GetValuePtr(index), count * elementSize);
    }
    out.Word(kPreparedValueBlockEnd);
}
} // namespace gpu_program_parameters_detail

using namespace gpu_program_parameters_detail;

// Returns false so that a reader can report the bad record and fail in one statement.
bool ReportBadPreparedValue(uint32_t index, size_t paramCount)
{
    ErrorStringMsg("Prepared shader values: record %u does not fit the program's %u parameters", index,
                   unsigned(paramCount));
    return false;
}

// Adds the value to a structure when structIndex is not -1, otherwise to the constant buffer, or
// to the loose list when cbIndex names no existing buffer. The name is resolved first, so it
// reaches names even if the structure turns out to be missing.
void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, ShaderParamType type,
                                          int dimension, int cbIndex, int structIndex, PropertyNamesSet* names)
{
    const Tintwork::FastPropertyName id = Resolve(name, names);
    const bool inBuffer = cbIndex >= 0 && size_t(cbIndex) < m_ConstantBuffers.size();
    if (structIndex != -1)
    {
        if (!inBuffer || structIndex < 0 || size_t(structIndex) >= m_ConstantBuffers[cbIndex].m_StructParams.size())
        {
            ErrorStringMsg("GPU program parameter '%s' names a missing structure", name != nullptr ? name : "");
            return;
        }
        // A structure member carries no array size of its own; arraySize is not used on this path.
        StructParameter::Member member{id, index, type, 1, uint8_t(dimension)};
        m_ConstantBuffers[cbIndex].m_StructParams[structIndex].m_Members.push_back(member);
        return;
    }
    ValueParameter param;
    param.m_Name = id;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = 1;
    param.m_ColCount = uint8_t(dimension);
    (inBuffer ? m_ConstantBuffers[cbIndex].m_ValueParams : m_ValueParams).push_back(param);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, ShaderParamType type, int rows,
                                          int cols, int cbIndex, int structIndex, PropertyNamesSet* names)
{
    AddMatrixParamWithFlags(name, index, arraySize, type, rows, cols, cbIndex, structIndex, 1, names);
}

// Bit 1 of flags marks the value as a matrix for sorting, sizing and lookup; bit 2 is kept only as
// m_Vectorised on an instance matrix. Structure members store neither bit.
void GpuProgramParameters::AddMatrixParamWithFlags(const char* name, int index, int arraySize, ShaderParamType type,
                                                   int rows, int cols, int cbIndex, int structIndex, uint8_t flags,
                                                   PropertyNamesSet* names)
{
    const bool inBuffer = cbIndex >= 0 && size_t(cbIndex) < m_ConstantBuffers.size();
    if (structIndex != -1)
    {
        const Tintwork::FastPropertyName id = Resolve(name, names);
        if (!inBuffer || structIndex < 0 || size_t(structIndex) >= m_ConstantBuffers[cbIndex].m_StructParams.size())
        {
            ErrorStringMsg("GPU program parameter '%s' names a missing structure", name != nullptr ? name : "");
            return;
        }
        StructParameter::Member member{id, index, type, uint8_t(rows), uint8_t(cols)};
        m_ConstantBuffers[cbIndex].m_StructParams[structIndex].m_Members.push_back(member);
        return;
    }
    int slot;
    if (IsShaderInstanceMatrixParam(name, &slot))
    {
        InstanceMatrixParam& m = m_InstanceMatrices[slot];
        m.m_Index = index;
        m.m_RowCount = uint16_t(rows);
        m.m_ColCount = uint16_t(cols);
        // The buffer is remembered by key and not by index; 0 is stored when the matrix lies
        // outside any constant buffer.
        m.m_CbKey = inBuffer ? m_ConstantBuffers[cbIndex].GetKey() : 0;
        m.m_Vectorised = (flags & 2) ? 1 : 0;
        // Returning here also skips Resolve, so these two names never enter names and get no
        // record in the prepared values. Higher slots are stored as instance matrices and as
        // ordinary parameters too.
        if (slot < 2)
            return; // object-to-world and world-to-object are set per draw only
    }
    ValueParameter param;
    param.m_Name = Resolve(name, names);
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = uint8_t(rows);
    param.m_ColCount = uint8_t(cols);
    param.m_Flags = flags;
    (inBuffer ? m_ConstantBuffers[cbIndex].m_ValueParams : m_ValueParams).push_back(param);
}

void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, bool multiSampled,
                                           TextureDimension dim, PropertyNamesSet* names)
{
    TextureParameter param;
    param.m_Name = Resolve(name, names);
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_MultiSampled = multiSampled ? 1 : 0;
    param.m_Dim = dim;
    m_TextureParams.push_back(param);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, PropertyNamesSet* names)
{
    m_UAVParams.push_back({Resolve(name, names), index, originalIndex});
}

void GpuProgramParameters::AddBufferParam(const char* name, int index, PropertyNamesSet* names, int counterIndex,
                                          int counterOffset)
{
    m_BufferParams.push_back({Resolve(name, names), index, counterIndex, counterOffset});
}

// The returned position is what later adds take as cbIndex, so a buffer has to be added before its
// contents. An index stays valid as the list grows, while a reference into the vector may not.
int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindIndex, int kind)
{
    ConstantBuffer cb;
    cb.m_Name = Resolve(name, nullptr);
    cb.m_Size = size;
    cb.m_BindIndex = bindIndex;
    cb.m_Kind = kind;
    m_ConstantBuffers.push_back(cb);
    return int(m_ConstantBuffers.size() - 1);
}

int GpuProgramParameters::AddStructParam(int cbIndex, const char* name, int index, int structSize, int arraySize)
{
    // The -1 returned here equals the "no structure" value of the add methods, so a caller must
    // check it before passing it on as structIndex.
    if (cbIndex < 0 || size_t(cbIndex) >= m_ConstantBuffers.size())
        return -1;
    StructParameter param;
    param.m_Name = Resolve(name, nullptr);
    param.m_Index = index;
    param.m_StructSize = structSize;
    param.m_ArraySize = arraySize;
    m_ConstantBuffers[cbIndex].m_StructParams.push_back(param);
    return int(m_ConstantBuffers[cbIndex].m_StructParams.size() - 1);
}

// Sorts the list in place and measures the three runs. Positions change with the sort, so a buffer
// prepared before a reordering no longer matches the list.
void OptimizeValueParamsArray(std::vector<GpuProgramParameters::ValueParameter>& params, uint32_t& floatCount,
                              uint32_t& vectorCount, uint32_t& matrixCount)
{
    if (params.size() >= 2)
        std::sort(params.begin(), params.end(), SortsBefore);
    size_t i = 0;
    // Stops at the first entry that is not a plain float; the next loop goes on from there to the
    // first matrix. One float, two vectors and one matrix give counts of 1, 2 and 1.
    while (i < params.size() && params[i].m_ColCount == 1 && !(params[i].m_Flags & 1))
        ++i;
    floatCount = uint32_t(i);
    while (i < params.size() && !(params[i].m_Flags & 1))
        ++i;
    vectorCount = uint32_t(i) - floatCount;
    matrixCount = uint32_t(params.size()) - floatCount - vectorCount;
}

// Sizes a full block by position instead of by flags, so the counts must come from
// OptimizeValueParamsArray on this same list. The matrix count is unnamed because whatever lies
// past the floats and vectors is sized as a matrix. A float, a vector array of 3 and a matrix need
// 4 + 8 + 52 + 68 = 132 bytes.
uint32_t CalculateValueParametersSize(const std::vector<GpuProgramParameters::ValueParameter>& params,
                                      uint32_t floatCount, uint32_t vectorCount, uint32_t)
{
    // Starts with the 4 bytes of the end marker, which even an empty list writes.
    uint32_t size = 4;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const uint32_t elements = uint32_t(std::max(params[i].m_ArraySize, 1));
        const uint32_t elementSize = i < floatCount ? 4 : (i < floatCount + vectorCount ? 16 : 64);
        size += 4 + elementSize * elements;
    }
    return size;
}

void GpuProgramParameters::UpdatePrepareValuesMaximumBufferSize()
{
    OptimizeValueParamsArray(m_ValueParams, m_FloatCount, m_VectorCount, m_MatrixCount);
    uint32_t size = CalculateValueParametersSize(m_ValueParams, m_FloatCount, m_VectorCount, m_MatrixCount);
    for (ConstantBuffer& cb : m_ConstantBuffers)
    {
        OptimizeValueParamsArray(cb.m_ValueParams, cb.m_FloatCount, cb.m_VectorCount, cb.m_MatrixCount);
        // A buffer of non-zero kind adds just an end marker in a full prepare, hence 4 bytes.
        size += cb.m_Kind != 0 ? 4
                               : CalculateValueParametersSize(cb.m_ValueParams, cb.m_FloatCount, cb.m_VectorCount,
                                                              cb.m_MatrixCount);
    }
    size += 4 + 16 * uint32_t(m_TextureParams.size());
    size += 4 + 8 * uint32_t(m_SamplerParams.size());
    // A buffer record takes 8 bytes, an index and an id, so 20 for each leaves room to spare. The
    // 4 added afterwards cover the end marker of the buffer block.
    size += 20 * uint32_t(m_BufferParams.size());
    size += 4;
    m_MaxPreparedSize = size;
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                         dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GfxPatchInfo* patchInfo,
                                         bool* missingTexture) const
{
    // Constant buffers count even when they hold no values, since each adds an end marker that the
    // fixed four words below lack. UAVs are not tested because a prepare writes nothing for them.
    if (!m_ValueParams.empty() || !m_ConstantBuffers.empty() || !m_TextureParams.empty() || !m_BufferParams.empty() ||
        !m_SamplerParams.empty())
        return PrepareAllValues(local, global, buffer, baseOffset, patchInfo, missingTexture);
    // Nothing to look up: the four block ends a reader expects, in one write.
    static const uint32_t kEmpty[4] = {kPreparedValueBlockEnd, 0, kPreparedBufferBlockEnd, 0};
    const size_t old = buffer.size();
    buffer.resize_buffer(old + sizeof(kEmpty));
    // The copy is skipped if the buffer could not reach the new size.
    if (buffer.size() == old + sizeof(kEmpty))
        std::memcpy(buffer.data() + old, kEmpty, sizeof(kEmpty));
    if (missingTexture != nullptr)
        *missingTexture = false;
}

void GpuProgramParameters::PrepareAllValues(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                            dynamic_array<uint8_t>& buffer, uint64_t baseOffset,
                                            GfxPatchInfo* patchInfo, bool* missingTexture) const
{
    Writer out(buffer, m_MaxPreparedSize);
    PrepareFullBlock(m_ValueParams, local, global, out, baseOffset, patchInfo);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
    {
        // The marker is still written, so that blocks and constant buffers stay matched one to one
        // for the reader.
        if (cb.m_Kind != 0)
            out.Word(kPreparedValueBlockEnd);
        else
            PrepareFullBlock(cb.m_ValueParams, local, global, out, baseOffset, patchInfo);
    }

    bool missing = false;
    out.Word(uint32_t(m_TextureParams.size()));
    for (const TextureParameter& t : m_TextureParams)
    {
        Tintwork::PropertySource source;
        int offset;
        const Tintwork::TexEnv& env =
            Tintwork::shaderprops::GetTexEnv(local, global, t.m_Name, t.m_Dim, t.m_MultiSampled != 0, source, offset);
        const uint64_t position = baseOffset + out.Position();
        if (patchInfo != nullptr)
        {
            // Textures from the local sheet need no patch, because they are not looked up from a
            // shared source.
            if (source == Tintwork::kPropertySourceGlobal || source == Tintwork::kPropertySourceBuiltin)
            {
                // A global texture is patched by its name index. A built-in one is identified by
                // its offset with the top two bits set, so offset 5 becomes 0xC0000005, which is
                // negative as an int32_t.
                const int32_t nameIndex = source == Tintwork::kPropertySourceGlobal
                                              ? t.m_Name.index
                                              : int32_t(0xC0000000u | uint32_t(offset));
                GfxPatch patch{position, nameIndex, offset, t.m_Index, uint16_t(t.m_SamplerIndex), 1, 1};
                patchInfo->patches[GfxPatchInfo::kTypeTexture].push_back(patch);
                patchInfo->elementCounts[GfxPatchInfo::kTypeTexture] += 1;
            }
            else if (source == Tintwork::kPropertySourceMissing)
                missing = true;
        }
        GfxTextureParam param;
        // The record is filled in a local variable and then copied, so the write position in the
        // buffer needs no particular alignment.
        env.PrepareData(t.m_Index, t.m_SamplerIndex, t.m_MultiSampled != 0, &param);
        std::memcpy(out.Reserve(sizeof(param)), &param, sizeof(param));
    }
    if (missingTexture != nullptr)
        *missingTexture = missing;

    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        Tintwork::PropertySource source;
        int offset;
        const ComputeBufferID id =
            Tintwork::shaderprops::GetComputeBuffer(local, global, m_BufferParams[i].m_Name, source, offset);
        out.Word(uint32_t(i));
        if (patchInfo != nullptr && source != Tintwork::kPropertySourceLocal)
        {
            // The position is read after the index word, so the patch points at the id written
            // next.
            GfxPatch patch{baseOffset + out.Position(), m_BufferParams[i].m_Name.index, offset, 0, 0, 1, 1};
            patchInfo->patches[GfxPatchInfo::kTypeBuffer].push_back(patch);
            patchInfo->elementCounts[GfxPatchInfo::kTypeBuffer] += 1;
        }
        out.Word(id.m_ID);
    }
    out.Word(kPreparedBufferBlockEnd);

    // Samplers do not depend on the sheets and are copied as they stand, which relies on each
    // stored entry being exactly 8 bytes.
    out.Word(uint32_t(m_SamplerParams.size()));
    if (!m_SamplerParams.empty())
        std::memcpy(out.Reserve(8 * m_SamplerParams.size()), m_SamplerParams.data(), 8 * m_SamplerParams.size());
}

void GpuProgramParameters::PrepareOverridingValues(const ShaderPropertySheet& sheet,
                                                   dynamic_array<uint8_t>& buffer) const
{
    Writer out(buffer, m_MaxPreparedSize);
    PrepareOverridingBlock(m_ValueParams, sheet, out);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
    {
        if (cb.m_Kind == 2)
            out.Word(kPreparedValueBlockEnd);
        else
            PrepareOverridingBlock(cb.m_ValueParams, sheet, out);
    }
    // How many textures will be written is known only after the loop has skipped the unusable
    // ones, so a zero holds the place of the count.
    const size_t countPosition = out.Position();
    out.Word(0);
    uint32_t written = 0;
    for (const TextureParameter& t : m_TextureParams)
    {
        const int offset = sheet.FindTextureOffset(t.m_Name);
        if (offset < 0)
            continue;
        const Tintwork::TexEnv& env = sheet.GetTexEnv(offset);
        // An unset texture, or one whose dimension differs from the declared one, is left out and
        // not bound. Parameters declared with kTexDimAny accept any dimension.
        if (!env.m_TextureID.IsValid() || (t.m_Dim != kTexDimAny && env.m_TexDim != t.m_Dim))
            continue;
        GfxTextureParam param;
        param.textureIndex = t.m_Index;
        param.samplerIndex = t.m_SamplerIndex;
        param.multiSampled = t.m_MultiSampled;
        param.texture = env.m_TextureID;
        std::memcpy(out.Reserve(sizeof(param)), &param, sizeof(param));
        ++written;
    }
    std::memcpy(buffer.data() + countPosition, &written, 4);
    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        const int offset = sheet.FindComputeBufferOffset(m_BufferParams[i].m_Name);
        if (offset < 0)
            continue;
        // As with values, the stored index is the position in the full list, because absent
        // buffers leave gaps.
        out.Word(uint32_t(i));
        out.Word(sheet.GetComputeBuffer(offset).m_ID);
    }
    out.Word(kPreparedBufferBlockEnd);
    out.Word(0); // samplers are not overridden
}
