#pragma once
// The compiled variants of one stage of a pass and the choice among them:
//
//   Tintwork::Program* program = Tintwork::Program::CreateFromSerializedProgram(
//       serializedPass.m_Programs[1], 1, groupID, &passNames, shader);     // count 1
//   ShaderSnippetResult result;
//   ShaderKeywordSet chosen;
//   Tintwork::SubProgram* variant = program->GetMatchingSubProgram(keywordSet, &chosen, result);
//   if (variant && variant->GetGpuProgram()) ...                          // compiled on first use
//   program->Release();
//
// Variant selection may run on several threads: the variant cache and the list
// of unsupported keyword sets take their own locks, and two threads compiling
// the same variant keep one GPU program. The reference count is atomic.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class Shader;

enum ShaderSnippetResult : int32_t
{
    kShaderSnippetOK = 0,
    kShaderSnippetFailed = 2
};

namespace Tintwork
{
struct SerializedProgram;
struct SerializedSubProgram;

// Seed of every shader-side XXH32 hash.
constexpr uint32_t kShaderHashSeed = 0x8f37154bu;
// XXH32 of the set's 32 bytes with the shaders' seed.
uint32_t HashKeywordSet(const ShaderKeywordSet& set);
// Index of the variant that best fits the request (shared keywords count 1,
// each keyword the request lacks costs 16, the first of equal scores wins),
// skipping sets listed as unsupported; -1 when none is left.
int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& requested, const ShaderKeywordSet* variants,
                                     size_t variantCount, const std::vector<ShaderKeywordSet>* unsupported);
// The shader's name for messages: object name, parsed name, or "<unknown shader>".
const char* GetShaderNameForMessages(const Shader* shader);
bool IsGpuProgramUsable(int32_t programType);

struct SubProgram
{
    SubProgram(const char* name, ShaderGpuProgramType type, const std::vector<uint8_t>& code, PropertyNamesSet* names,
               const ShaderKeywordSet& keywordSet);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // None when the record does not fit this device (tier, requirements, type,
    // too many textures or random-write targets).
    static SubProgram* CreateFromSerializedSubProgram(const SerializedSubProgram& record, PropertyNamesSet* names,
                                                      const Shader* shader);
    void EnsureCompiled()
    {
        if (m_GpuProgram.load(std::memory_order_acquire) == nullptr)
            Compile();
    }
    void Compile();
    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    void DestroyGpuProgram();

    GpuProgramParameters* m_Parameters;
    uint32_t m_ChannelMask = 1;
    int32_t m_TexCoordBindings[8];
    ShaderKeywordSet m_Keywords;
    ShaderGpuProgramType m_ProgramType;
    std::vector<uint8_t> m_Code;
    core::string m_Name;
    PropertyNamesSet* m_PropertyNames;

private:
    // Acquire/release: a thread that sees the program also sees what Compile stored before it.
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    std::mutex m_CompileMutex;
};

class Program
{
public:
    struct ShaderKeywordSetAndHash
    {
        ShaderKeywordSet set;
        uint32_t hash;
        bool operator==(const ShaderKeywordSetAndHash& o) const { return hash == o.hash && set == o.set; }
    };
    struct ShaderKeywordHashFunctor
    {
        size_t operator()(const ShaderKeywordSetAndHash& k) const { return k.hash; }
    };

    Program(int32_t stage, int32_t programGroupID);
    static Program* CreateFromSerializedProgram(const SerializedProgram& program, int32_t stage, int32_t programGroupID,
                                                PropertyNamesSet* names, const Shader* shader);

    // Relaxed is enough for a new holder; the last release orders the destruction after every use.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void AddSubProgram(SubProgram* subProgram);
    bool IsSupported() const { return !m_SubPrograms.empty(); }
    bool HasSubPrograms() const { return m_HasSubPrograms; }
    bool SupportsShadows() const { return m_SupportsShadows; }
    void ComputeSupportsShadows();
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgram(size_t i) const { return m_SubPrograms[i]; }
    int32_t GetStage() const { return m_Stage; }

    SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& keywordSet, ShaderKeywordSet* outKeywords,
                                      ShaderSnippetResult& result);
    SubProgram* FindBestMatchingSubProgram(const ShaderKeywordSet& keywordSet) const;
    void EnsureCompiledAndMarkUnsupportedIfFailed(SubProgram* subProgram, const ShaderKeywordSet& requested,
                                                  ShaderKeywordSet* outKeywords, ShaderSnippetResult& result);
    void MarkVariantAsUnsupported(const ShaderKeywordSet& set);
    // A copy of the unsupported list, read under the shared lock.
    std::vector<ShaderKeywordSet> GetUnsupportedVariants() const;
    bool HasMatchingVariants(const std::vector<ShaderKeywordSet>& sets) const;
    void RemoveVariants(const std::vector<ShaderKeywordSet>& sets);

    // Changes whenever any program's answer for some keyword set may change
    // (variants added, removed or marked unsupported, a pass's programs
    // replaced); a selection remembered under an older value is chosen anew.
    static uint64_t GetSelectionGeneration() { return s_SelectionGeneration.load(std::memory_order_acquire); }
    static void InvalidateSelections() { s_SelectionGeneration.fetch_add(1, std::memory_order_acq_rel); }

private:
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    static std::atomic<uint64_t> s_SelectionGeneration;

    std::atomic<int32_t> m_RefCount{1};
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_VariantKeywords;
    // A lookup and the insertion after it form one critical section.
    std::mutex m_CacheMutex;
    std::unordered_map<ShaderKeywordSetAndHash, SubProgram*, ShaderKeywordHashFunctor> m_VariantCache;
    // The cache's most recent answer: a pass drawn again with the same keywords
    // skips the hash and the map. Guarded by m_CacheMutex; cleared with the cache.
    ShaderKeywordSet m_LastKeywords;
    SubProgram* m_LastSubProgram = nullptr;
    bool m_HasLastLookup = false;
    mutable ReadWriteLock m_UnsupportedLock;
    std::vector<ShaderKeywordSet> m_UnsupportedVariants;
    int32_t m_ProgramGroupID;
    int32_t m_Stage;
    bool m_HasSubPrograms = false;
    bool m_SupportsShadows = false;
};
} // namespace Tintwork
