/*
 * Turns serialized shader variants into SubProgram objects and picks, for one stage, the variant
 * whose keywords fit a request best. Records the device cannot run are dropped while a Program is
 * built; the rest sit in a list that runs parallel to a list of their keyword sets. A lookup
 * answers from a cache or scores those sets, then compiles the winner on first use. A variant that
 * fails to compile goes on an unsupported list that later scoring skips. Adding, removing or
 * marking variants raises one shared generation counter, so selections remembered elsewhere under
 * an older value are no longer used.
 */
#include "Runtime/Shaders/Asset/ShaderProgram.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Asset/GpuProgramBlob.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace Tintwork
{
namespace
{
// Messages take an instance ID, and 0 stands for no shader, so callers can warn without testing
// the pointer first.
int InstanceIDOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// With the null renderer no usable GPU program is expected: variants are kept without one, a
// failed compile is not treated as a failure, and missing blob data raises no warning.
bool IsNullRenderer()
{
    return GetUncheckedRealGfxDevice().GetRenderer() == kGfxRendererNull;
}

// GfxReleaseSubProgram takes this as a function pointer and calls it when the device is done with
// the variant, so callers here must not delete a variant that was handed to a Program themselves.
void DeleteSubProgram(SubProgram* sp)
{
    delete sp;
}

// Stereo and draw-call blocks the device fills itself, with the size it expects.
struct DeviceConstantBuffer
{
    const char* name;
    // Compared with a size already rounded up to 16 bytes, so a new entry must be a multiple of 16
    // or it can never match.
    int32_t size;
};
const DeviceConstantBuffer kDeviceConstantBuffers[] = {{"OrreryStereoGlobals", 1088},
                                                       {"OrreryStereoEyeIndex", 16},
                                                       {"OrreryStereoEyeIndices", 32},
                                                       {"OrreryDrawCallInfo", 16}};

// Sorts a constant buffer into one of three kinds: 1 for instancing buffers on any renderer, 2 for
// a block the device fills itself, 0 for the rest. The size passed in is the rounded one; a stored
// size of 1084 arrives as 1088 and still matches the first table entry.
int ConstantBufferKind(const core::string& name, int32_t size, const Shader* shader)
{
    // Compares exactly the 16 characters of the literal, so this is a prefix test: any suffix
    // after it still gives kind 1.
    if (std::strncmp(name.c_str(), "OrreryInstancing", 16) == 0)
        return 1;
    const int renderer = int(GetUncheckedRealGfxDevice().GetRenderer());
    // On other renderers a buffer with a listed name stays kind 0, and its size is not checked.
    if (renderer != 2 && renderer != 13 && renderer != kGfxRendererMetal)
        return 0;
    for (const DeviceConstantBuffer& b : kDeviceConstantBuffers)
    {
        if (name != b.name)
            continue;
        // The size has to match exactly. A listed name with another size is treated as an ordinary
        // buffer, after a warning, because the device would fill a block of a different layout.
        if (size == b.size)
            return 2;
        WarningStringObject(Format("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo "
                                   "rendering may not work.",
                                   b.name, b.size, size, GetShaderNameForMessages(shader))
                                .c_str(),
                            InstanceIDOf(shader));
        return 0;
    }
    return 0;
}

// A template so that the same code serves loose parameters, constant buffer members and struct
// members. A cb of -1 means outside any constant buffer, and a structIndex of -1 outside any
// struct.
template <class Vectors, class Matrices>
void AddGpuProgramParameters(GpuProgramParameters& params, const Vectors& vectors, const Matrices& matrices, int cb,
                             int structIndex, PropertyNamesSet* names)
{
    for (const auto& v : vectors)
        params.AddVectorParam(v.m_Name.c_str(), v.m_Index, v.m_ArraySize, ShaderParamType(v.m_Type), v.m_Dim, cb,
                              structIndex, names);
    for (const auto& m : matrices)
        params.AddMatrixParam(m.m_Name.c_str(), m.m_Index, m.m_ArraySize, ShaderParamType(m.m_Type), m.m_RowCount, 4,
                              cb, structIndex, names);
}
} // namespace

// Hashes the raw memory of the set, so a padding byte or an unrelated member added to
// ShaderKeywordSet could make equal sets hash differently and miss in the variant cache.
uint32_t HashKeywordSet(const ShaderKeywordSet& set)
{
    return XXH32(&set, sizeof(set), kShaderHashSeed);
}

int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& requested, const ShaderKeywordSet* variants,
                                     size_t variantCount, const std::vector<ShaderKeywordSet>* unsupported)
{
    int best = -1;
    int bestScore = std::numeric_limits<int>::min();
    for (size_t i = 0; i < variantCount; ++i)
    {
        const ShaderKeywordSet& v = variants[i];
        // Sets are compared for exact equality here; a variant that merely shares keywords with an
        // unsupported one stays a candidate.
        if (unsupported != nullptr && std::find(unsupported->begin(), unsupported->end(), v) != unsupported->end())
            continue;
        const int matching = int((v & requested).count());
        const int extra = int((v & ~requested).count());
        // For a request of {A, B}, variant {A, B} scores 2, {A} scores 1, the empty set 0 and {A,
        // B, C} 2 - 16 = -14. A variant with too few keywords therefore beats one with a keyword
        // nobody asked for, up to 16 matches.
        const int score = matching - 16 * extra;
        // The test for -1 accepts the first eligible variant whatever its score, so a request is
        // refused only when every variant is unsupported.
        if (best == -1 || score > bestScore)
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// The result may point into the shader's parsed form, so it must be copied if it is to outlive the
// shader. A shader with neither an object name nor a parsed form gives an empty string.
const char* GetShaderNameForMessages(const Shader* shader)
{
    if (shader == nullptr)
        return "<unknown shader>";
    const char* name = shader->GetName();
    if (name != nullptr && name[0] != '\0')
        return name;
    if (shader->GetParsedForm() != nullptr)
        return shader->GetParsedForm()->m_Name.c_str();
    return "";
}

bool IsGpuProgramUsable(int32_t programType)
{
    return CheckGpuProgramUsable(ShaderGpuProgramType(programType)) == kGpuProgramUsable;
}

// Keeps copies of the code and keywords and owns the parameter tables. The names set is only
// borrowed: Compile inserts into it later, so it must outlive that call. No GPU program exists
// yet.
SubProgram::SubProgram(const char* name, ShaderGpuProgramType type, const std::vector<uint8_t>& code,
                       PropertyNamesSet* names, const ShaderKeywordSet& keywordSet)
    : m_Parameters(new GpuProgramParameters()), m_Keywords(keywordSet), m_ProgramType(type), m_Code(code), m_Name(name),
      m_PropertyNames(names)
{
    // A slot of -1 means that no vertex channel feeds this source.
    std::fill(std::begin(m_TexCoordBindings), std::end(m_TexCoordBindings), -1);
}

SubProgram::~SubProgram()
{
    DestroyGpuProgram();
    delete m_Parameters;
}

void SubProgram::DestroyGpuProgram()
{
    // Taking the pointer out in one atomic step means that two calls cannot both destroy the same
    // program.
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program != nullptr)
        GetUncheckedRealGfxDevice().DestroyGpuProgram(program);
}

// Works from the cheapest test to the dearest: tier and requirements, then the program type, then
// the parameters and, on one renderer, the compile. A record that points to a blob is replaced by
// the record stored there, and the method calls itself with that one. The caller owns the result.
SubProgram* SubProgram::CreateFromSerializedSubProgram(const SerializedSubProgram& record, PropertyNamesSet* names,
                                                       const Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A value up to 2 names one tier and must equal the active one, while a larger value fits
    // every tier. With tier 1 active, a record for tier 2 is dropped and one marked 3 is kept.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != int32_t(caps.m_ActiveTier))
        return nullptr;
    // Every required bit must be among the device's: requirements 0b101 against caps 0b001 leave
    // 0b100, so the record is dropped.
    if ((uint32_t(record.m_ShaderRequirements) & ~caps.m_ShaderCaps) != 0)
        return nullptr;
    const char* shaderName = GetShaderNameForMessages(shader);

    // An index of all ones marks a record that carries its own code and parameters.
    if (record.m_BlobIndex != 0xFFFFFFFFu)
    {
        // A type of 0 says nothing about the program, so the decision then waits for the type read
        // from the blob. Any other type can rule the record out before the blob is fetched.
        if (record.m_GpuProgramType != 0 && !IsGpuProgramUsable(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (shader != nullptr && shader->GetBlobData(record.m_BlobIndex, data, size))
        {
            // Reading only the type first avoids loading a whole record that this device cannot
            // use.
            const int32_t type = GetGpuProgramTypeFromData(data, data + size);
            if (type != 0 && !IsGpuProgramUsable(type))
                return nullptr;
            std::unique_ptr<SerializedSubProgram> loaded(LoadGpuProgramFromData(data, data + size));
            if (loaded)
            {
                // The stored record chose the tier and requirements; the blob supplies the rest.
                loaded->m_ShaderHardwareTier = record.m_ShaderHardwareTier;
                loaded->m_ShaderRequirements = record.m_ShaderRequirements;
                // The loaded record is freed on return, so whatever the new variant keeps from it
                // must be a copy, as its code and keywords are.
                return CreateFromSerializedSubProgram(*loaded, names, shader);
            }
            WarningStringObject(
                Format("Failed to load GpuProgram from binary shader data in '%s'.", shaderName).c_str(),
                InstanceIDOf(shader));
        }
        else if (!IsNullRenderer())
            WarningStringObject(Format("Failed to find expected binary shader data in '%s'.", shaderName).c_str(),
                                InstanceIDOf(shader));
    }
    // Reached by records without a blob index and, when the blob was missing or did not load, by
    // those with one. From here on the record's own type, code and parameters count.
    if (!IsGpuProgramUsable(record.m_GpuProgramType))
        return nullptr;

    // Held by a unique_ptr so that the early returns below free the half-built variant along with
    // its parameters and any GPU program.
    std::unique_ptr<SubProgram> sp(new SubProgram(shaderName, ShaderGpuProgramType(record.m_GpuProgramType),
                                                  record.m_Code, names, record.m_KeywordSet));
    // Only sources 0 to 7 with targets 12 to 27 are kept, the target being stored from 0 to 15. A
    // channel from source 3 to target 14 sets m_TexCoordBindings[3] to 2.
    for (const SerializedBindChannel& c : record.m_Channels.m_Channels)
        if (c.source >= 0 && c.source < 8 && c.target >= 12 && c.target <= 27)
            sp->m_TexCoordBindings[c.source] = c.target - 12;
    // A stored map of 0 becomes 1, the member's default. Compile may replace the mask with the one
    // the device reports.
    sp->m_ChannelMask = record.m_Channels.m_SourceMap == 0 ? 1u : uint32_t(record.m_Channels.m_SourceMap);

    GpuProgramParameters& params = *sp->m_Parameters;
    AddGpuProgramParameters(params, record.m_VectorParams, record.m_MatrixParams, -1, -1, names);
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const SerializedConstantBuffer& cb = record.m_ConstantBuffers[i];
        // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
        const int32_t size = (cb.m_Size + 15) & ~15;
        // Stays -1 when no binding carries the buffer's name; the first match wins.
        int32_t bindIndex = -1;
        for (const SerializedBufferBinding& b : record.m_ConstantBufferBindings)
            if (b.m_Name == cb.m_Name)
            {
                bindIndex = b.m_Index;
                break;
            }
        // The buffer is added before its members because they refer to it by the index returned
        // here. Structs below follow the same order.
        const int cbIndex =
            params.AddConstantBuffer(cb.m_Name.c_str(), size, bindIndex, ConstantBufferKind(cb.m_Name, size, shader));
        FastPropertyName cbName;
        cbName.Init(cb.m_Name.c_str());
        // The key holds the name's index in its low 32 bits and the rounded size in its high 32,
        // so one name used with two sizes gives two keys. No data is passed at this point.
        GetUncheckedRealGfxDevice().UpdateConstantBuffer(CbKey(uint32_t(cbName.index)) | (CbKey(uint32_t(size)) << 32),
                                                         nullptr, 0);
        AddGpuProgramParameters(params, cb.m_VectorParams, cb.m_MatrixParams, cbIndex, -1, names);
        for (size_t s = 0; s < cb.m_StructParams.size(); ++s)
        {
            const SerializedStructParameter& st = cb.m_StructParams[s];
            const int structIndex =
                params.AddStructParam(cbIndex, st.m_Name.c_str(), st.m_Index, st.m_StructSize, st.m_ArraySize);
            AddGpuProgramParameters(params, st.m_VectorMembers, st.m_MatrixMembers, cbIndex, structIndex, names);
        }
    }
    // Exactly m_MaxTexUnits textures still pass. One more drops the whole variant, not just the
    // surplus texture, and the random write targets below are treated the same way.
    if (int(record.m_TextureParams.size()) > caps.m_MaxTexUnits)
    {
        LogRepeatingStringWithFlags(Format("Shader '%s' uses %d texture parameters, more than the %d supported by the "
                                           "current graphics device.",
                                           shaderName, int(record.m_TextureParams.size()), caps.m_MaxTexUnits),
                                    kLogModeWarning, InstanceIDOf(shader));
        return nullptr;
    }
    for (const SerializedTextureParameter& t : record.m_TextureParams)
        params.AddTextureParam(t.m_Name.c_str(), t.m_Index, t.m_SamplerIndex, t.m_MultiSampled,
                               TextureDimension(t.m_Dim), names);
    if (int(record.m_UAVParams.size()) > caps.m_MaxRandomWriteTargets)
    {
        LogRepeatingStringWithFlags(Format("Shader '%s' uses %d random write textures, more than the %d supported by "
                                           "the current graphics device.",
                                           shaderName, int(record.m_UAVParams.size()), caps.m_MaxRandomWriteTargets),
                                    kLogModeWarning, InstanceIDOf(shader));
        return nullptr;
    }
    for (const SerializedUAVParameter& u : record.m_UAVParams)
        params.AddUAVParam(u.m_Name.c_str(), u.m_Index, u.m_OriginalIndex, names);
    for (const SerializedSamplerParameter& s : record.m_Samplers)
        params.AddSamplerParam(s.bindPoint, s.sampler);
    for (const SerializedBufferBinding& b : record.m_BufferParams)
        params.AddBufferParam(b.m_Name.c_str(), b.m_Index, names, -1, -1);
    // Comes after all parameters have been added, so that it works on the full set.
    params.UpdatePrepareValuesMaximumBufferSize();

    // On this renderer a variant is compiled while loading and dropped if that fails. On others
    // the compile waits for EnsureCompiled, and a failure shows only at selection.
    if (int(GetUncheckedRealGfxDevice().GetRenderer()) == 13)
    {
        sp->Compile();
        if (sp->GetGpuProgram() == nullptr || !sp->GetGpuProgram()->IsSupported())
            return nullptr;
    }
    return sp.release();
}

// Hands the device copies of the code, parameters and keywords, then takes over what it reports
// back: property names, perhaps new parameter tables and a channel mask. The mutex is needed
// because EnsureCompiled tests the pointer without a lock, so several threads can arrive here
// together.
void SubProgram::Compile()
{
    std::lock_guard<std::mutex> lock(m_CompileMutex);
    // Another thread compiled it while this one waited: keep that program.
    if (m_GpuProgram.load(std::memory_order_acquire) != nullptr)
        return;
    CreateGpuProgramOutput output;
    PropertyNamesSet names;
    std::string name(m_Name.c_str());
    output.m_PropertyNames = &names;
    output.m_Source = &name;
    output.m_InputParams = *m_Parameters;
    output.m_KeywordSet = m_Keywords;
    GfxProgramBlob code(kMemTempAlloc);
    code.reserve(m_Code.size());
    for (uint8_t b : m_Code)
        code.push_back(b);
    GfxDevice& device = GetUncheckedRealGfxDevice();
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, code, output);
    // Has to run before m_Name is cleared below.
    if (program != nullptr && program->IsSupported())
        device.SetGpuProgramName(program, m_Name.c_str());
    if (m_PropertyNames != nullptr)
        m_PropertyNames->insert(names.begin(), names.end());
    // The device may return its own parameter tables, which then replace the serialized ones.
    // Clearing the pointer in output leaves this object as their one owner.
    if (output.m_Params != nullptr)
    {
        delete m_Parameters;
        m_Parameters = output.m_Params;
        output.m_Params = nullptr;
    }
    // A value of -1 means that the device reported no channels, so the mask from the record stays.
    if (output.m_ShaderChannels != -1)
        m_ChannelMask = uint32_t(output.m_ShaderChannels);
    // Code and name are dropped once a program exists, even an unsupported one. When the device
    // returns null they stay, so the next EnsureCompiled can try again.
    if (program != nullptr)
    {
        m_Code.clear();
        m_Code.shrink_to_fit();
        m_Name.clear();
    }
    // Must stay last: readers use m_Parameters and m_ChannelMask without the mutex as soon as they
    // see a program here.
    m_GpuProgram.store(program, std::memory_order_release);
}

// Starts above the zero that marks a pass that remembers no selection yet.
std::atomic<uint64_t> Program::s_SelectionGeneration{1};

Program::Program(int32_t stage, int32_t programGroupID) : m_ProgramGroupID(programGroupID), m_Stage(stage) {}

Program::~Program()
{
    // The device lets go of each first (a render thread after the draws recorded
    // before, which may still bind it), then it is freed.
    for (SubProgram* sp : m_SubPrograms)
        GfxReleaseSubProgram(sp, &DeleteSubProgram);
}

// The destructor is private, so this is how a Program ends. The caller must not touch the object
// afterwards, since its count may have been the last.
void Program::Release()
{
    // acq_rel: the destroying thread sees every other holder's last writes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Dropped records leave no gap, so an index in m_SubPrograms need not match the index in the
// serialized list. A Program comes back even when no record survives; IsSupported then returns
// false and ShaderState::SetProgram marks the pass unsupported.
Program* Program::CreateFromSerializedProgram(const SerializedProgram& serialized, int32_t stage,
                                              int32_t programGroupID, PropertyNamesSet* names, const Shader* shader)
{
    Program* program = new Program(stage, programGroupID);
    program->m_SubPrograms.reserve(serialized.m_SubPrograms.size());
    program->m_VariantKeywords.reserve(serialized.m_SubPrograms.size());
    bool first = true;
    for (const SerializedSubProgram& record : serialized.m_SubPrograms)
    {
        SubProgram* sp = SubProgram::CreateFromSerializedSubProgram(record, names, shader);
        if (sp == nullptr)
            continue;
        // Only the first surviving variant is compiled here, which lets AddSubProgram judge it at
        // once. The others wait until they are selected.
        if (first)
            sp->EnsureCompiled();
        first = false;
        program->AddSubProgram(sp);
    }
    return program;
}

// Takes ownership of the variant, whether it is kept or released. The variant cache is neither
// locked nor cleared, so variants have to be added before lookups begin.
void Program::AddSubProgram(SubProgram* sp)
{
    InvalidateSelections();
    // Set even when the variant is rejected below, so a program that had variants but none that
    // run can be told from an empty one.
    m_HasSubPrograms = true;
    GpuProgram* gpu = sp->GetGpuProgram();
    // A variant without a GPU program yet (never compiled, or failed) is judged when selected.
    if (gpu == nullptr || gpu->IsSupported() || IsNullRenderer())
    {
        m_SubPrograms.push_back(sp);
        m_VariantKeywords.push_back(sp->m_Keywords);
        return;
    }
    // The keywords must be recorded before the release, which may delete the variant that holds
    // them.
    MarkVariantAsUnsupported(sp->m_Keywords);
    GfxReleaseSubProgram(sp, &DeleteSubProgram);
}

// Looks for keyword bits 5, 6 and 7 in the variants that were kept. The result is stored, so it
// has to be computed again when the variants change.
void Program::ComputeSupportsShadows()
{
    m_SupportsShadows = false;
    for (const ShaderKeywordSet& set : m_VariantKeywords)
        if (set.test(5) || set.test(6) || set.test(7))
            m_SupportsShadows = true;
}

// The index applies to both parallel lists. Null means that every variant is marked unsupported or
// that there are none.
SubProgram* Program::FindBestMatchingSubProgram(const ShaderKeywordSet& keywordSet) const
{
    m_UnsupportedLock.ReadLock();
    const int index = FindBestMatchingShaderKeywordSet(keywordSet, m_VariantKeywords.data(), m_VariantKeywords.size(),
                                                       &m_UnsupportedVariants);
    m_UnsupportedLock.ReadUnlock();
    return index < 0 ? nullptr : m_SubPrograms[size_t(index)];
}

// Tries the last answer, then the map, then scoring. Null with kShaderSnippetOK means that no
// variant is left. On kShaderSnippetFailed the failed variant itself is returned, and outKeywords,
// which is otherwise left alone, receives its keywords.
SubProgram* Program::GetMatchingSubProgram(const ShaderKeywordSet& keywordSet, ShaderKeywordSet* outKeywords,
                                           ShaderSnippetResult& result)
{
    result = kShaderSnippetOK;
    if (m_SubPrograms.empty() && m_ProgramGroupID == -1)
        return nullptr;
    // Held through scoring and compiling, so RemoveVariants cannot reorder the lists or release
    // the variant in the meantime. Other lookups in this program wait that long as well.
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (m_HasLastLookup && m_LastKeywords == keywordSet)
        return m_LastSubProgram;
    const ShaderKeywordSetAndHash key{keywordSet, HashKeywordSet(keywordSet)};
    auto it = m_VariantCache.find(key);
    SubProgram* sp;
    if (it != m_VariantCache.end())
        sp = it->second;
    else
    {
        sp = FindBestMatchingSubProgram(keywordSet);
        if (sp != nullptr)
        {
            EnsureCompiledAndMarkUnsupportedIfFailed(sp, keywordSet, outKeywords, result);
            // A failure is not cached: the next request scores again and passes over the sets just
            // marked. A null answer, by contrast, is cached below.
            if (result == kShaderSnippetFailed)
                return sp;
        }
        m_VariantCache.emplace(key, sp);
    }
    m_LastKeywords = keywordSet;
    m_LastSubProgram = sp;
    m_HasLastLookup = true;
    return sp;
}

// If a request for {A, B} was served by variant {A} and that fails to compile, {A, B} is marked
// and, when outKeywords is given, {A} too. It is the second mark that keeps scoring from choosing
// the same variant again.
void Program::EnsureCompiledAndMarkUnsupportedIfFailed(SubProgram* sp, const ShaderKeywordSet& requested,
                                                       ShaderKeywordSet* outKeywords, ShaderSnippetResult& result)
{
    sp->EnsureCompiled();
    GpuProgram* gpu = sp->GetGpuProgram();
    if ((gpu != nullptr && gpu->IsSupported()) || IsNullRenderer())
        return;
    MarkVariantAsUnsupported(requested);
    if (outKeywords != nullptr)
    {
        MarkVariantAsUnsupported(sp->m_Keywords);
        *outKeywords = sp->m_Keywords;
    }
    result = kShaderSnippetFailed;
}

void Program::MarkVariantAsUnsupported(const ShaderKeywordSet& set)
{
    m_UnsupportedLock.WriteLock();
    if (std::find(m_UnsupportedVariants.begin(), m_UnsupportedVariants.end(), set) == m_UnsupportedVariants.end())
        m_UnsupportedVariants.push_back(set);
    // Raised even when the set was already listed, which costs remembered selections one new
    // choice and nothing more.
    InvalidateSelections();
    m_UnsupportedLock.WriteUnlock();
}

std::vector<ShaderKeywordSet> Program::GetUnsupportedVariants() const
{
    m_UnsupportedLock.ReadLock();
    std::vector<ShaderKeywordSet> copy = m_UnsupportedVariants;
    m_UnsupportedLock.ReadUnlock();
    return copy;
}

// Asks for an identical set, unlike the scoring. ShaderState uses it to find out whether a removal
// would change anything.
bool Program::HasMatchingVariants(const std::vector<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& s : sets)
        if (std::find(m_VariantKeywords.begin(), m_VariantKeywords.end(), s) != m_VariantKeywords.end())
            return true;
    return false;
}

// Fills each gap with the last variant, so the order changes. That can alter which of two equally
// scored variants wins and what GetSubProgram returns for an index.
void Program::RemoveVariants(const std::vector<ShaderKeywordSet>& sets)
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    // Inside the cache's lock: a selection that read the cache before it was
    // cleared also read the generation before this change.
    InvalidateSelections();
    // The cache holds plain pointers to variants, some of which are about to be released, so it is
    // emptied first.
    m_VariantCache.clear();
    m_HasLastLookup = false;
    for (size_t i = 0; i < m_SubPrograms.size();)
    {
        if (std::find(sets.begin(), sets.end(), m_VariantKeywords[i]) == sets.end())
        {
            ++i;
            continue;
        }
        // The index stays put after a removal because the variant moved into this slot has not
        // been tested yet. Removing A from [A, B, C] gives [C, B], and C is looked at next.
        GfxReleaseSubProgram(m_SubPrograms[i], &DeleteSubProgram);
        m_SubPrograms[i] = m_SubPrograms.back();
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_SubPrograms.pop_back();
        m_VariantKeywords.pop_back();
    }
}
} // namespace Tintwork
