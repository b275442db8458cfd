// Property names, shader tags and keywords: ids, hashes, case rules, the keyword
// limit and the set <-> text conversions.
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Tintwork::FastPropertyName;

namespace
{
// Both hooks empty the name table, so the plain ids expected below count up from 1 whatever ran
// before. An index kept from an earlier test means nothing after the cleanup.
class PropertyNameTest : public ::testing::Test
{
protected:
    void SetUp() override { Tintwork::CleanupFastPropertyNames(); }
    void TearDown() override { Tintwork::CleanupFastPropertyNames(); }
};

TEST_F(PropertyNameTest, EmptyNameOwnsIdZeroAndPlainIdsFollowRegistration)
{
    EXPECT_EQ(0, Tintwork::GetFastPropertyIndexByName(""));
    EXPECT_EQ(1, Tintwork::GetFastPropertyIndexByName("_Color"));
    EXPECT_EQ(2, Tintwork::GetFastPropertyIndexByName("_color")); // names are case-sensitive
    EXPECT_EQ(1, Tintwork::GetFastPropertyIndexByName("_Color"));
    FastPropertyName a, b;
    a.Init("_Glossiness");
    b.Init("_Glossiness");
    EXPECT_EQ(a, b);
    EXPECT_STREQ("_Glossiness", a.GetName());
    // Before this call the ids 1, 2 and 3 were given to _Color, _color and _Glossiness. Cleanup
    // restarts the numbering, so _First gets 1 again, and a and b now hold an index from a table
    // that is gone.
    Tintwork::CleanupFastPropertyNames();
    FastPropertyName fresh;
    fresh.Init("_First");
    EXPECT_EQ(1, fresh.index) << "a fresh table starts with the empty name again";
    EXPECT_EQ(0, Tintwork::GetFastPropertyIndexByName(""));
}

TEST_F(PropertyNameTest, NoninitAndUnknownIds)
{
    FastPropertyName name;
    EXPECT_EQ(-1, name.index);
    EXPECT_STREQ("<noninit>", name.GetName());
    // The text that GetName returns for an unset name is reserved: Init maps it back to -1 instead
    // of registering it as a new property. An id that was not handed out, such as 12345, reads
    // back as the same text.
    name.Init("<noninit>");
    EXPECT_EQ(-1, name.index);
    EXPECT_STREQ("<noninit>", FastPropertyName(12345).GetName());
}

TEST_F(PropertyNameTest, BuiltinNamesGetTheirBuiltinIds)
{
    struct Case
    {
        const char* name;
        uint32_t kind;
    } cases[] = {{"_Time", Tintwork::kBuiltinKindVector},
                 {"white", Tintwork::kBuiltinKindTexEnv},
                 {"orrery_MatrixVP", Tintwork::kBuiltinKindMatrix}};
    for (const Case& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        // The index -1 has all its bits set, including the two top bits that the id of "white"
        // carries, so it is ruled out before IsBuiltin is asked. Without the continue, a failed
        // case would go on to ask for the kind of a missing name.
        if (name.index == -1 || !name.IsBuiltin())
        {
            ADD_FAILURE() << c.name << " is not a built-in";
            continue;
        }
        EXPECT_EQ(c.kind, name.BuiltinKind()) << c.name;
        EXPECT_STREQ(c.name, name.GetName());
    }
    // As a signed number this id is -1073741824. A negative index can therefore be a valid
    // built-in, and code that looks for a missing name must compare with -1, not test for less
    // than zero.
    EXPECT_EQ(int32_t(0xC0000000u), Tintwork::GetFastPropertyIndexByName("white"));
    // Built-ins take no plain id.
    EXPECT_EQ(1, Tintwork::GetFastPropertyIndexByName("_NextPlain"));
}

TEST_F(PropertyNameTest, TwentyEightBitHash)
{
    // The digits "123456789" are the usual CRC-32 check input with the result 0xCBF43926. Masking
    // off the top four bits leaves 0x0BF43926, which ties the hash to that CRC variant.
    struct Case
    {
        const char* name;
        uint32_t hash;
    } cases[] = {{"_MainTex", 0x0D6A83C9u}, {"", 0x0u}, {"123456789", 0xCBF43926u & 0x0FFFFFFFu}};
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, Tintwork::GenerateFastPropertyName28BitHash(c.name)) << c.name;

    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    FastPropertyName byHash;
    byHash.InitBy28BitHash(0x0D6A83C9u);
    EXPECT_EQ(mainTex, byHash);
    // The value becomes 0x1D6A83C9, whose low 28 bits still equal the hash of _MainTex. It must
    // miss, so the lookup compares the whole number and does not mask its input. The miss also
    // overwrites the index found just before with -1.
    byHash.InitBy28BitHash(0x0D6A83C9u | 0x10000000u); // top bits never match
    EXPECT_EQ(-1, byHash.index);
    // Computing a hash does not register the name, and a lookup by hash finds a name only once it
    // has been registered through its text.
    byHash.InitBy28BitHash(Tintwork::GenerateFastPropertyName28BitHash("_NeverRegistered"));
    EXPECT_EQ(-1, byHash.index);
}

TEST_F(PropertyNameTest, ConcurrentRegistrationGivesOneIdPerName)
{
    std::vector<std::thread> threads;
    // Each thread writes its own block of 64 slots, for example 128 to 191 for thread 2, so the
    // vector needs no lock. The results are read only after all the joins.
    std::vector<int32_t> ids(4 * 64);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &ids]
            {
                for (int i = 0; i < 64; ++i)
                    ids[size_t(t * 64 + i)] = Tintwork::GetFastPropertyIndexByName(("_P" + std::to_string(i)).c_str());
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 64; ++i)
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(ids[size_t(i)], ids[size_t(t * 64 + i)]);
    // The empty name holds 0 and the 64 shared names hold 1 to 64. A name registered twice by
    // racing threads would use up an extra id and push this one past 65.
    EXPECT_EQ(65, Tintwork::GetFastPropertyIndexByName("_After"));
}

TEST(ShaderTagTest, BuiltinTagIds)
{
    // Tag lookup ignores case, unlike property names: "Vertex" and "VERTEX" give one id. Empty
    // text maps to kInvalid and does not become a new tag.
    struct Case
    {
        const char* text;
        ShaderTagID id;
    } cases[] = {
        {"LIGHTMODE", shadertag::kLightMode},
        {"SHADOWCASTER", shadertag::kShadowCaster},
        {"SHADOWCOLLECTOR", shadertag::kShadowCollector},
        {"Vertex", shadertag::kVertex},
        {"VERTEX", shadertag::kVertex},
        {"VertexLM", shadertag::kVertexLM},
        {"VertexLMRGBM", shadertag::kVertexLMRGBM},
        {"true", shadertag::kTrue},
        {"queue", shadertag::kQueue},
        {"REQUIREOPTIONS", shadertag::kRequireOptions},
        {"FORCENOSHADOWCASTING", shadertag::kForceNoShadowCasting},
        {"IGNOREPROJECTOR", shadertag::kIgnoreProjector},
        {"SHADOWSUPPORT", shadertag::kShadowSupport},
        {"PASSFLAGS", shadertag::kPassFlags},
        {"RenderType", shadertag::kRenderType},
        {"DisableBatching", shadertag::kDisableBatching},
        {"LodFading", shadertag::kLodFading},
        {"RenderPipeline", shadertag::kRenderPipeline},
        {"", shadertag::kInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id.id, shadertag::GetShaderTagID(c.text).id) << c.text;
    // The name comes back in its stored spelling, so the tag found through "queue" above reads
    // "QUEUE". The invalid tag gives empty text, while an id beyond the table gives a visible
    // placeholder.
    EXPECT_EQ("QUEUE", std::string(shadertag::GetShaderTagName(shadertag::kQueue).c_str()));
    EXPECT_EQ("", std::string(shadertag::GetShaderTagName(shadertag::kInvalid).c_str()));
    EXPECT_EQ("<unknown tag>", std::string(shadertag::GetShaderTagName(ShaderTagID(100000)).c_str()));
}

TEST(ShaderTagTest, LightModeNamesInPassTypeOrder)
{
    // The position is the pass type and the value is the tag id, so type 0 has tag 18 and type 8
    // has tag 2. The ids do not follow the type order, so converting between the two needs the
    // table in both directions.
    const int32_t expected[kShaderPassTypeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < kShaderPassTypeCount; ++i)
    {
        EXPECT_EQ(expected[i], shadertag::kPassLightModeTagNameIDs[i].id) << shadertag::kPassLightModeNames[i];
        EXPECT_EQ(i,
                  shadertag::FindPassTypeByLightModeTag(shadertag::GetShaderTagID(shadertag::kPassLightModeNames[i])));
    }
    // kQueue is a valid tag but names no light mode, so the reverse search must answer -1 and not
    // some pass type.
    EXPECT_EQ(-1, shadertag::FindPassTypeByLightModeTag(shadertag::kQueue));
}

TEST(ShaderTagTest, NewTagsKeepTheirFirstSpelling)
{
    const ShaderTagID transparent = shadertag::GetShaderTagID("Transparent");
    // The built-in ids seen above end at 27, so a new tag starts at 28 or later. This is a plain
    // TEST that does not reset the tag table, hence a lower bound instead of an exact id.
    EXPECT_GE(transparent.id, 28);
    EXPECT_EQ(transparent, shadertag::GetShaderTagID("TRANSPARENT"));
    EXPECT_EQ("Transparent",
              std::string(shadertag::GetShaderTagName(shadertag::GetShaderTagID("transparent")).c_str()));
    EXPECT_NE(transparent, shadertag::GetShaderTagID("Transparent2"));
}

class KeywordTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Initialize must follow Cleanup, since the tests expect the built-in keywords to hold their
    // fixed bits already. Clearing the repeated-message state lets a once-only log message appear
    // again in the next test.
    static void Reset()
    {
        keywords::Cleanup();
        keywords::Initialize();
        ClearRepeatingLogMessageState();
    }
};

TEST_F(KeywordTest, BuiltinKeywordBits)
{
    struct Case
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0},
                 {"DIRECTIONAL", 1},
                 {"POINT_COOKIE", 4},
                 {"SHADOWS_SOFT", 8},
                 {"LIGHTMAP_ON", 11},
                 {"LIGHTPROBE_SH", 16},
                 {"FOG_LINEAR", 17},
                 {"FOG_EXP2", 19},
                 {"_EMISSION", 20},
                 {"ORRERY_HDR_ON", 23},
                 {"INSTANCING_ON", 26},
                 {"ORRERY_SINGLE_PASS_STEREO", 28},
                 {"STEREO_MULTIVIEW_ON", 31},
                 {"EDITOR_VISUALIZATION", 32}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.index, keywords::Create(c.name)) << c.name;
        EXPECT_STREQ(c.name, keywords::GetKeywordName(c.index));
    }
    // The built-ins end at bit 32, so the first new keyword gets 33. Creating it again returns the
    // same bit, and a different case makes a separate keyword.
    EXPECT_EQ(33, keywords::Create("MY_KEYWORD"));
    EXPECT_EQ(33, keywords::Create("MY_KEYWORD"));
    EXPECT_EQ(34, keywords::Create("my_keyword"));
    // 300 lies beyond the limit of 256, while 35 is within it but not yet taken. Both give an
    // empty name, not a null pointer.
    EXPECT_STREQ("", keywords::GetKeywordName(300));
    EXPECT_STREQ("", keywords::GetKeywordName(35));
    EXPECT_EQ(-1, keywords::Create(""));

    // Names come from program blobs: an overlong one is refused before it is stored.
    LogCapture log;
    // The limit is inclusive: 1024 characters are accepted, 1025 and 1026 are refused. The two
    // refusals share one log message and use no index, so the next keyword follows 35 with 36.
    const std::string longest(keywords::kMaxKeywordNameLength, 'L');
    EXPECT_EQ(35, keywords::Create(longest.c_str()));
    EXPECT_EQ(-1, keywords::Create((longest + "L").c_str()));
    EXPECT_EQ(-1, keywords::Create((longest + "LL").c_str()));
    EXPECT_EQ(1u, log.CountContaining("A shader keyword name longer than 1024 bytes is ignored."));
    EXPECT_EQ(36, keywords::Create("AFTER_THE_LONG_ONES"));
}

TEST_F(KeywordTest, TheKeywordBeyondTheLimitIsRefusedAndLoggedOnce)
{
    // This fills bits 33 to 255. It asserts because everything below relies on the table being
    // exactly full.
    for (int i = keywords::kBuiltinKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, keywords::Create(("K" + std::to_string(i)).c_str()));
    LogCapture log;
    EXPECT_EQ(-1, keywords::Create("ONE_TOO_MANY"));
    EXPECT_EQ(1u, log.CountContaining("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY"));
    // The list starts with DIRECTIONAL, bit 1, and not with SPOT, bit 0, so the names are not
    // listed in bit order.
    EXPECT_TRUE(log.Contains("Keywords used in project now: DIRECTIONAL"));
    EXPECT_EQ(-1, keywords::Create("ONE_TOO_MANY"));
    // The message lists every stored name: built once per table, not once per refused name.
    EXPECT_EQ(-1, keywords::Create("ANOTHER"));
    EXPECT_EQ(1u, log.CountContaining("Maximum number (256) of shader keywords exceeded"));
    // A full table refuses new names only; a stored one is still found.
    EXPECT_EQ(255, keywords::Create("K255"));

    // A refused keyword sets no bit: it never selects the 256th keyword's variants.
    ShaderKeywordSet set;
    keywords::StringToKeywordSet("SPOT ONE_TOO_MANY", set);
    EXPECT_EQ(1, int(set.count()));
    EXPECT_FALSE(set.test(255));
}

TEST_F(KeywordTest, TextToSetAndBack)
{
    // The way back sorts by name, not by bit: B_KEY is created first, yet A_KEY is printed first.
    // Runs of spaces and repeated words collapse, and a tab is no separator but part of the
    // keyword.
    struct Case
    {
        const char* text;
        const char* back;
        int count;
    } cases[] = {
        {"", "", 0},
        {" ", "", 0},
        {"FOG_EXP SPOT FOG_EXP", "FOG_EXP SPOT", 2},
        {"  SPOT  DIRECTIONAL ", "DIRECTIONAL SPOT", 2},
        {"B_KEY A_KEY", "A_KEY B_KEY", 2},
        {"TAB\tINSIDE", "TAB\tINSIDE", 1},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet set;
        // A bit set beforehand shows that the conversion replaces the set instead of adding to it;
        // otherwise the empty text would count 1.
        set.set(5);
        keywords::StringToKeywordSet(c.text, set);
        EXPECT_EQ(c.count, int(set.count())) << c.text;
        core::string back;
        keywords::KeywordSetToString(set, back);
        EXPECT_STREQ(c.back, back.c_str()) << c.text;
    }
}

TEST_F(KeywordTest, LongTextUsesTemporaryScratch)
{
    std::string text;
    // The words are 19 or 20 characters plus a space, 4100 characters in all. Only 20 of the 200
    // are different, so the expected count is 20.
    for (int i = 0; i < 200; ++i)
        text += "LONG_KEYWORD_NAME_" + std::to_string(i % 20) + " ";
    ASSERT_GT(text.size(), 2000u);
    ShaderKeywordSet set;
    keywords::StringToKeywordSet(text.c_str(), set);
    EXPECT_EQ(20, int(set.count()));
}

TEST(KeywordSetTest, IndexIsBitOfItsWord)
{
    ShaderKeywordSet set;
    // These bits sit at the word edges: 63 is the top bit of word 0, 64 the lowest of word 1, and
    // 255 is bit 63 of word 3, as 255 = 3 * 64 + 63. Copying the raw bytes pins the memory layout,
    // not just what test() reports.
    for (size_t bit : {0u, 63u, 64u, 255u})
        set.set(bit);
    uint64_t words[4];
    std::memcpy(words, &set, sizeof(words));
    EXPECT_EQ(0x8000000000000001ull, words[0]);
    EXPECT_EQ(1ull, words[1]);
    EXPECT_EQ(0ull, words[2]);
    EXPECT_EQ(0x8000000000000000ull, words[3]);
}

TEST(KeywordTextTest, JoinInGivenOrder)
{
    // Old content must be replaced even when the list is empty. The second call keeps B before A,
    // where KeywordSetToString would sort them.
    core::string text("stale");
    KeywordSetToStringDontSort({}, text);
    EXPECT_STREQ("", text.c_str());
    KeywordSetToStringDontSort({core::string("B"), core::string("A")}, text);
    EXPECT_STREQ("B A", text.c_str());
}
} // namespace
