// Stage programs: building variants from records, choosing the best variant,
// the variant cache and the unsupported list.
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Tintwork;

namespace
{
// A name keeps its index within one set of tables, so sets built in separate calls can be
// compared. Call it after FreshTables, as it registers the names.
ShaderKeywordSet Set(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* n : names)
        set.set(size_t(keywords::Create(n)));
    return set;
}

// Requested keywords found in a variant raise its score and extra ones lower it. For {A} against
// {B} and {}, the first loses 16 for its extra keyword, so the empty variant at index 1 wins.
TEST(VariantSelection, ScoresAndTies)
{
    shader_test_support::FreshTables tables;
    struct Case
    {
        const char* what;
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        // Matched as whole sets: listing {A} rules out the variant {A} and leaves others that
        // contain A eligible.
        std::vector<ShaderKeywordSet> unsupported;
        // Position in variants, or -1 when no variant is eligible. A poor score is no reason for
        // -1: with nothing requested, {A, B} has two extras and {C, D, E} three, so index 0 is
        // still chosen.
        int expected;
    } cases[] = {
        {"exact beats partial and extra",
         Set({"A", "B"}),
         {Set({}), Set({"A"}), Set({"A", "C"}), Set({"A", "B"})},
         {},
         3},
        {"an extra keyword costs 16", Set({"A"}), {Set({"B"}), Set({})}, {}, 1},
        {"first of equal scores", Set({"A", "B"}), {Set({"A"}), Set({"B"})}, {}, 0},
        {"unsupported set skipped", Set({"A", "B"}), {Set({"A"}), Set({"B"})}, {Set({"A"})}, 1},
        {"all unsupported", Set({"A"}), {Set({"A"})}, {Set({"A"})}, -1},
        {"no variants", Set({"A"}), {}, {}, -1},
        {"lowest scores still chosen", Set({}), {Set({"A", "B"}), Set({"C", "D", "E"})}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  FindBestMatchingShaderKeywordSet(c.requested, c.variants.data(), c.variants.size(), &c.unsupported))
            << c.what;
}

// The code text steers the fake device: "FAIL" makes compilation fail, the other texts used here
// compile. The _Color parameter gives each variant a property name to report.
SerializedSubProgram Variant(std::initializer_list<const char*> names, const char* code)
{
    SerializedSubProgram sp;
    sp.m_GpuProgramType = kShaderGpuProgramGLES3;
    sp.m_KeywordSet = Set(names);
    sp.m_Code.assign(code, code + std::strlen(code));
    sp.AddVectorParam("_Color", 0, 0, 0, 4);
    return sp;
}

// Takes its list by value and moves it into the stage, so callers can pass a temporary or keep
// their own copy.
SerializedProgram Stage(std::vector<SerializedSubProgram> variants)
{
    SerializedProgram p;
    p.m_SubPrograms = std::move(variants);
    return p;
}

// The device's counter shows when compilation happens: once at load, once for the first FOG
// request, and not at all for the repeat.
TEST(StageProgram, OnlyTheFirstVariantCompilesAtLoadAndTheCacheAnswersRepeats)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    Program* program =
        Program::CreateFromSerializedProgram(Stage({Variant({}, "a"), Variant({"FOG"}, "b")}), 1, -1, &names, nullptr);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(1, device.m_Created.load());
    FastPropertyName color;
    color.Init("_Color");
    // Creating the program adds the names its parameters use to the caller's set.
    EXPECT_EQ(1u, names.count(color.index));

    ShaderSnippetResult result;
    SubProgram* fog = program->GetMatchingSubProgram(Set({"FOG"}), nullptr, result);
    EXPECT_EQ(kShaderSnippetOK, result);
    ASSERT_NE(nullptr, fog);
    EXPECT_EQ(Set({"FOG"}), fog->m_Keywords);
    EXPECT_EQ(2, device.m_Created.load());
    EXPECT_TRUE(fog->m_Code.empty()); // freed once compiled
    // The same pointer together with an unchanged count shows that the repeat came from the cache
    // and not from a second compile.
    EXPECT_EQ(fog, program->GetMatchingSubProgram(Set({"FOG"}), nullptr, result));
    EXPECT_EQ(2, device.m_Created.load());
    // Releasing the program frees its compiled variants through the device, so it has to happen
    // while the device still exists.
    program->Release();
    EXPECT_EQ(2, device.m_Destroyed);
}

// A variant that fails to compile is still returned, together with the failed result, so callers
// must check the result and not just the pointer. What gets listed as unsupported depends on
// whether an out set was passed.
TEST(StageProgram, AFailedVariantIsSkippedNextTimeWhenTheCallerAsksForItsSet)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    Program* program = Program::CreateFromSerializedProgram(
        Stage({Variant({}, "base"), Variant({"A"}, "FAIL"), Variant({"A", "B"}, "FAIL")}), 1, -1, &names, nullptr);
    ShaderSnippetResult result;
    // Without an out set only the requested set is listed: {A} can be chosen again for {A, B, C}.
    SubProgram* failed = program->GetMatchingSubProgram(Set({"A", "B"}), nullptr, result);
    EXPECT_EQ(kShaderSnippetFailed, result);
    EXPECT_EQ(Set({"A", "B"}), failed->m_Keywords);
    // With an out set the variant's own set is listed too, so the next best wins.
    ShaderKeywordSet chosen;
    // {A} is the exact match and {A, B} would carry an extra keyword, so {A} is tried here for the
    // first time and fails.
    SubProgram* again = program->GetMatchingSubProgram(Set({"A"}), &chosen, result);
    EXPECT_EQ(kShaderSnippetFailed, result);
    EXPECT_EQ(Set({"A"}), chosen);
    EXPECT_EQ(Set({"A"}), again->m_Keywords);
    // The same request again: {A} is now listed as unsupported, so the choice falls to the empty
    // variant, which compiled at load.
    SubProgram* base = program->GetMatchingSubProgram(Set({"A"}), &chosen, result);
    EXPECT_EQ(kShaderSnippetOK, result);
    EXPECT_EQ(Set({}), base->m_Keywords);
    program->Release();
}

// Finding nothing eligible is a valid answer, null with an OK result, and is kept in the cache
// like any other.
TEST(StageProgram, AllVariantsUnsupportedCachesTheEmptyAnswer)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    Program* program = Program::CreateFromSerializedProgram(Stage({Variant({"A"}, "x")}), 1, -1, &names, nullptr);
    program->MarkVariantAsUnsupported(Set({"A"}));
    // Marking a set again must not add a second entry.
    program->MarkVariantAsUnsupported(Set({"A"}));
    EXPECT_EQ(1u, program->GetUnsupportedVariants().size());
    ShaderSnippetResult result;
    EXPECT_EQ(nullptr, program->GetMatchingSubProgram(Set({"A"}), nullptr, result));
    EXPECT_EQ(kShaderSnippetOK, result);
    // True although no variant can be used, because the cached empty answer counts as a match for
    // the set.
    EXPECT_TRUE(program->HasMatchingVariants({Set({"A"})}));
    // Removal takes away the variant and the cached answer, which leaves the program with nothing
    // and therefore unsupported.
    program->RemoveVariants({Set({"A"})});
    EXPECT_FALSE(program->IsSupported());
    EXPECT_FALSE(program->HasMatchingVariants({Set({"A"})}));
    EXPECT_EQ(nullptr, program->GetMatchingSubProgram(Set({"A"}), nullptr, result));
    program->Release();
}

// Each record breaks one condition of the device and must give null. A missing blob entry is the
// exception, since the record can stand in for it.
TEST(StageProgram, RecordsThatDoNotFitTheDeviceYieldNoVariant)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    // These messages are logged once per text, so an earlier test with the same text would
    // otherwise swallow the ones counted here.
    ClearRepeatingLogMessageState();
    LogCapture log;
    PropertyNamesSet names;
    SerializedSubProgram otherTier = Variant({}, "a");
    // Picks a tier number other than the active one: 1 when kGraphicsTier1 is active, otherwise 0.
    otherTier.m_ShaderHardwareTier = GetGraphicsCaps().m_ActiveTier == kGraphicsTier1 ? 1 : 0;
    SerializedSubProgram needsCompute = Variant({}, "a");
    needsCompute.m_ShaderRequirements = int32_t(kShaderCapsCompute);
    // The capability is cleared explicitly, so the record is refused whatever the device reported.
    GetGraphicsCaps().m_ShaderCaps &= ~kShaderCapsCompute;
    SerializedSubProgram metal = Variant({}, "a");
    metal.m_GpuProgramType = kShaderGpuProgramMetalVS;
    SerializedSubProgram manyTextures = Variant({}, "a");
    // Nine textures, one more than the limit of 8.
    for (int i = 0; i < 9; ++i)
        manyTextures.AddTextureParam("_T", i, i, false, 2);
    SerializedSubProgram uav = Variant({}, "a");
    uav.AddUAVParam("_U", 0, 0);
    SerializedSubProgram missingBlob = Variant({}, "a");
    // No shader is passed when this record is created, so index 4 cannot be found and the message
    // has no shader name to print.
    missingBlob.m_BlobIndex = 4;
    const SerializedSubProgram* rejected[] = {&otherTier, &needsCompute, &metal, &manyTextures, &uav};
    for (const SerializedSubProgram* r : rejected)
        EXPECT_EQ(nullptr, SubProgram::CreateFromSerializedSubProgram(*r, &names, nullptr));
    EXPECT_EQ(1u, log.CountContaining("uses 9 texture parameters, more than the 8 supported"));
    EXPECT_EQ(1u, log.CountContaining("uses 1 random write textures, more than the 0 supported"));
    // A missing blob entry is reported and the record itself is used.
    SubProgram* fromRecord = SubProgram::CreateFromSerializedSubProgram(missingBlob, &names, nullptr);
    ASSERT_NE(nullptr, fromRecord);
    EXPECT_EQ(1u, log.CountContaining("Failed to find expected binary shader data in '<unknown shader>'."));
    // A sub-program created directly belongs to the caller; those made through a Program go with
    // its Release.
    delete fromRecord;
    // A too-many-textures message comes once per text.
    EXPECT_EQ(nullptr, SubProgram::CreateFromSerializedSubProgram(manyTextures, &names, nullptr));
    EXPECT_EQ(1u, log.CountContaining("uses 9 texture parameters"));
}

// Component 12 is texture coordinate 0, so 14 gives 14 - 12 = 2. The bindings are indexed by
// channel and hold -1 where nothing is bound.
TEST(StageProgram, TexCoordBindingsAndChannelMask)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    SerializedSubProgram r = Variant({}, "a");
    r.m_Channels.Bind(3, 14); // channel 3 reads texture coordinate 2
    r.m_Channels.Bind(9, 12); // channel out of range: ignored for bindings
    SubProgram* sp = SubProgram::CreateFromSerializedSubProgram(r, &names, nullptr);
    ASSERT_NE(nullptr, sp);
    EXPECT_EQ(2, sp->m_TexCoordBindings[3]);
    EXPECT_EQ(-1, sp->m_TexCoordBindings[0]);
    // The mask keeps bit 9 although that channel gets no binding: 8 + 512 = 520.
    EXPECT_EQ(uint32_t((1 << 3) | (1 << 9)), sp->m_ChannelMask);
    delete sp;
    SerializedSubProgram none = Variant({}, "a");
    sp = SubProgram::CreateFromSerializedSubProgram(none, &names, nullptr);
    // With nothing bound the mask is 1 and not 0, so channel 0 is still asked for.
    EXPECT_EQ(1u, sp->m_ChannelMask);
    delete sp;
}

// Four threads ask for the same eight variants 50 times, 1600 requests in all. Selection has to
// make sure that threads meeting on an uncompiled variant compile it once and share the result.
TEST(StageProgram, ConcurrentSelectionCompilesEachVariantOnce)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    std::vector<SerializedSubProgram> variants;
    const char* keywordNames[] = {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"};
    variants.push_back(Variant({}, "base"));
    for (const char* k : keywordNames)
        variants.push_back(Variant({k}, "v"));
    Program* program = Program::CreateFromSerializedProgram(Stage(variants), 1, -1, &names, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]()
            {
                // The first round is where threads can meet on an uncompiled variant; later rounds
                // mostly read the cache while others may still be filling it.
                for (int round = 0; round < 50; ++round)
                    for (const char* k : keywordNames)
                    {
                        ShaderSnippetResult result;
                        SubProgram* sp = program->GetMatchingSubProgram(Set({k}), nullptr, result);
                        EXPECT_TRUE(sp != nullptr && sp->m_Keywords == Set({k}));
                    }
            });
    // The threads use program and names by reference, so they must finish before the count is read
    // and the program is released.
    for (std::thread& t : threads)
        t.join();
    // The base variant compiled at load plus one for each of the eight keywords.
    EXPECT_EQ(9, device.m_Created.load());
    program->Release();
}
} // namespace
