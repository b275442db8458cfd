// Shader property and keyword lookups as passes make them: property-sheet finds
// by interned name over a material-sized sheet beside a std::unordered_map from
// the name texts, keyword-name lookups beside the same map of texts, and variant
// selection answered from the variant cache beside an unlocked map lookup, and
// applying a pass whose state did not change beside a call that does nothing.
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderState.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace shader_benchmarks
{
// A typical lit material's values.
const char* const kPropertyNames[] = {"_Color",
                                      "_MainTex_ST",
                                      "_Cutoff",
                                      "_Glossiness",
                                      "_GlossMapScale",
                                      "_Metallic",
                                      "_BumpScale",
                                      "_Parallax",
                                      "_OcclusionStrength",
                                      "_EmissionColor",
                                      "_DetailNormalMapScale",
                                      "_UVSec",
                                      "_Mode",
                                      "_SrcBlend",
                                      "_DstBlend",
                                      "_ZWrite"};
// Taken from the array itself, 16 at present, so adding a name changes the sheet, the map and the
// item counts together.
constexpr int kPropertyCount = int(sizeof(kPropertyNames) / sizeof(kPropertyNames[0]));

// Stores the properties as vectors and asks for them back as vectors, so the type requested
// matches the type stored. The indices are summed so that the lookups have a used result.
void PropertySheetFindByFastName(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    std::vector<Tintwork::FastPropertyName> names(kPropertyCount);
    for (int i = 0; i < kPropertyCount; ++i)
    {
        // Names are prepared before timing, so the loop searches by prepared name and does not
        // touch the text.
        names[size_t(i)].Init(kPropertyNames[i]);
        sheet.SetVector(names[size_t(i)], Vector4f(float(i), 0, 0, 1));
    }
    for (auto _ : state)
    {
        int sum = 0;
        for (const Tintwork::FastPropertyName& name : names)
            sum += sheet.FindPropertyIndex(name, kShaderPropVector);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPropertyCount);
}
BENCHMARK(PropertySheetFindByFastName);

// The same names in a map keyed by text, where a lookup hashes and compares the string. The result
// of find is dereferenced without a check, which holds because the searched names are the ones
// inserted.
void BaselineUnorderedMapOfNames(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<std::string> names;
    for (int i = 0; i < kPropertyCount; ++i)
    {
        map.emplace(kPropertyNames[i], i);
        names.emplace_back(kPropertyNames[i]);
    }
    for (auto _ : state)
    {
        int sum = 0;
        for (const std::string& name : names)
            sum += map.find(name)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPropertyCount);
}
BENCHMARK(BaselineUnorderedMapOfNames);

void KeywordCreateExisting(benchmark::State& state)
{
    // The keyword table is initialised before the first Create call.
    keywords::Initialize();
    const char* names[] = {"SPOT", "FOG_EXP2", "INSTANCING_ON", "EDITOR_VISUALIZATION"};
    for (auto _ : state)
    {
        int sum = 0;
        // Create is asked for the same four names over and over, so after the first pass at the
        // latest they already exist and only the lookup is left.
        for (const char* name : names)
            sum += keywords::Create(name);
        benchmark::DoNotOptimize(sum);
    }
    // The 4 is the length of the names array and has to change with it.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(KeywordCreateExisting);

void BaselineKeywordUnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    // Filler entries bring the map to a size comparable with the built-in keyword table; the four
    // names that are searched for are added on top.
    for (int i = 0; i < keywords::kBuiltinKeywordCount; ++i)
        map.emplace("KEYWORD_" + std::to_string(i), i);
    // These values only feed the sum, 0 + 19 + 26 + 32 = 77 per iteration, and have no effect on
    // the cost of a lookup.
    map["SPOT"] = 0;
    map["FOG_EXP2"] = 19;
    map["INSTANCING_ON"] = 26;
    map["EDITOR_VISUALIZATION"] = 32;
    const char* names[] = {"SPOT", "FOG_EXP2", "INSTANCING_ON", "EDITOR_VISUALIZATION"};
    for (auto _ : state)
    {
        int sum = 0;
        for (const char* name : names)
            sum += map.find(name)->second; // the text is hashed per lookup, as Create compares it
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BaselineKeywordUnorderedMap);
} // namespace shader_benchmarks

// Benchmarks declared below this line are still run: they register themselves during static
// initialisation, before main starts.
BENCHMARK_MAIN();

namespace shader_benchmarks
{
// Eight variants with one keyword each plus the plain one; requests cycle over them.
struct VariantFixture
{
    // Builds two parallel lists of nine entries: request i holds the same keywords as subprogram
    // i. Entry 0 has no keywords, entry 1 has V0, and so on up to entry 8 with V7.
    VariantFixture()
    {
        keywords::Initialize();
        const char* names[] = {"V0", "V1", "V2", "V3", "V4", "V5", "V6", "V7"};
        Tintwork::SerializedProgram serialized;
        // The plain variant goes in first, with an empty keyword set, and is matched by the empty
        // request added next.
        serialized.m_SubPrograms.emplace_back();
        requests.emplace_back();
        for (const char* name : names)
        {
            ShaderKeywordSet set;
            // Create returns the keyword's index, which serves as the bit position in the set;
            // these sets therefore have exactly one bit on.
            set.set(size_t(keywords::Create(name)));
            requests.push_back(set);
            serialized.m_SubPrograms.emplace_back();
            serialized.m_SubPrograms.back().m_KeywordSet = set;
        }
        // Done once the list is complete, so the plain variant gets the same program type as the
        // others.
        for (Tintwork::SerializedSubProgram& sp : serialized.m_SubPrograms)
            sp.m_GpuProgramType = kShaderGpuProgramGLES3;
        // The names set is passed by address, so it is a member of the fixture and lives as long
        // as the program does.
        program = Tintwork::Program::CreateFromSerializedProgram(serialized, 1, -1, &names_, nullptr);
    }
    // Runs before the members are destroyed, so names_ still exists while the program is released.
    ~VariantFixture() { program->Release(); }
    PropertyNamesSet names_;
    std::vector<ShaderKeywordSet> requests;
    Tintwork::Program* program;
};

void VariantSelectionCacheHit(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count. The
    // fixture is then rebuilt, outside the timed loop, and asks for the same keyword names again.
    VariantFixture f;
    ShaderSnippetResult result;
    for (const ShaderKeywordSet& set : f.requests)
        f.program->GetMatchingSubProgram(set, nullptr, result); // fills the cache
    for (auto _ : state)
        for (const ShaderKeywordSet& set : f.requests)
            benchmark::DoNotOptimize(f.program->GetMatchingSubProgram(set, nullptr, result));
    state.SetItemsProcessed(state.iterations() * int64_t(f.requests.size()));
}
BENCHMARK(VariantSelectionCacheHit);

void BaselineKeywordSetMapLookup(benchmark::State& state)
{
    VariantFixture f;
    std::unordered_map<ShaderKeywordSet, Tintwork::SubProgram*> map;
    // Pairs request i with subprogram i, which relies on the fixture having added both in the same
    // order.
    for (size_t i = 0; i < f.requests.size(); ++i)
        map.emplace(f.requests[i], f.program->GetSubProgram(i));
    for (auto _ : state)
        for (const ShaderKeywordSet& set : f.requests)
            benchmark::DoNotOptimize(map.find(set)->second);
    // Nine requests per iteration, the same count as in the cache benchmark, so the two rates can
    // be compared.
    state.SetItemsProcessed(state.iterations() * int64_t(f.requests.size()));
}
BENCHMARK(BaselineKeywordSetMapLookup);
} // namespace shader_benchmarks

namespace shader_benchmarks
{
void PassApplicationUnchangedState(benchmark::State& state)
{
    VariantFixture f;
    Tintwork::ShaderState shaderState;
    shaderState.SetProgram(1, f.program, nullptr);
    // The depth values are set before AddDeviceStates. Nothing in the state or the context changes
    // after that, so the loop applies the same pass repeatedly.
    shaderState.m_Depth.zTest = Tintwork::FloatVal(4);
    shaderState.m_Depth.zWrite = Tintwork::FloatVal(1);
    shaderState.AddDeviceStates(0, nullptr, nullptr);
    Tintwork::ShaderPassContext context;
    // Request 1 is the set holding only V0, so the pass selects a keyword variant and not the
    // plain one.
    context.keywords = f.requests[1];
    for (auto _ : state)
        benchmark::DoNotOptimize(shaderState.ApplyShaderState(0, nullptr, context, nullptr, nullptr));
}
BENCHMARK(PassApplicationUnchangedState);

// The same call shape into a function that does nothing.
__attribute__((noinline)) uint32_t ApplyNothing(uint32_t key, const void*, const void*)
{
    // Noinline alone would still let the compiler drop a call without side effects; the barrier
    // gives the function one, so the calls stay in the loop.
    benchmark::ClobberMemory();
    return key;
}

void BaselineNoOpApplication(benchmark::State& state)
{
    // Created only so that its address can be passed, as in the real call.
    Tintwork::ShaderPassContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyNothing(0, nullptr, &context));
}
BENCHMARK(BaselineNoOpApplication);
} // namespace shader_benchmarks
