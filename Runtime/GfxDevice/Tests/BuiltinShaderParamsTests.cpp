/*
 * Checks the lookups between built-in shader parameter names and their indices, the values a fresh
 * parameter block starts with, and the packed ids of property names. Names live in separate tables
 * for vectors, matrices, textures and per-instance matrices, and a lookup searches only its own
 * table. The fixture fills the tables before each test, because the lookups depend on them.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BuiltinShaderParamsTest : public testing::Test
{
protected:
    // Runs before each test in the same process, so the initialization has to tolerate being
    // repeated.
    void SetUp() override { InitializeBuiltinShaderParamNames(); }
};

TEST_F(BuiltinShaderParamsTest, ArraysSynonymsAndTables)
{
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("orrery_LightColor", &index));
    EXPECT_EQ(0, index);
    // The bare array name and the name of element 0 are synonyms for one index.
    ASSERT_TRUE(IsVectorBuiltinParam("orrery_LightColor0", &index));
    EXPECT_EQ(0, index);
    // The first element reports the length of the whole array, and the elements after it report 1.
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam(0)));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam(1)));
    ASSERT_TRUE(IsMatrixBuiltinParam("orrery_World2Shadow", &index));
    EXPECT_EQ(6, index);
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(BuiltinShaderMatrixParam(6)));
    ASSERT_TRUE(IsVectorBuiltinParam("glstate_light2_spotDirection", &index));
    EXPECT_EQ(18, index);
    // Per-instance matrices have their own numbering: orrery_MatrixV is 1 among the built-in
    // matrices and 2 here, so an index is meaningful only with its table.
    ASSERT_TRUE(IsShaderInstanceMatrixParam("_Object2World", &index));
    EXPECT_EQ(0, index);
    // The index pointer may be null when only the yes or no matters.
    EXPECT_FALSE(IsVectorBuiltinParam("_Object2World", nullptr));
    EXPECT_FALSE(IsMatrixBuiltinParam("_Object2World", nullptr));
    ASSERT_TRUE(IsMatrixBuiltinParam("orrery_MatrixV", &index));
    EXPECT_EQ(1, index);
    ASSERT_TRUE(IsShaderInstanceMatrixParam("orrery_MatrixV", &index));
    EXPECT_EQ(2, index);
    ASSERT_TRUE(IsTexEnvBuiltinParam("orrery_ProbeVolumeSH", &index));
    EXPECT_EQ(22, index);
    // A failed lookup must leave the caller's index untouched.
    index = 99;
    EXPECT_FALSE(IsVectorBuiltinParam("Orrery_LightColor0", &index)); // case matters
    EXPECT_EQ(99, index);
    EXPECT_STREQ("orrery_MotionVectorsParams", GetBuiltinVectorParamName(116));
    EXPECT_STREQ("orrery_MatrixNonJitteredVP", GetBuiltinMatrixParamName(21));
    EXPECT_STREQ("<noninit>", GetBuiltinTexEnvParamName(23));
    EXPECT_STREQ("<noninit>", GetBuiltinTexEnvParamName(-1));
    // 116 is the last vector, so 117 is one past the end; bad indices get the placeholder, not a
    // null pointer.
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(117));
}

// A round trip over each whole table catches a misplaced entry, a duplicate name, or a synonym
// that resolves elsewhere.
TEST_F(BuiltinShaderParamsTest, EveryTableNameResolvesToItsIndex)
{
    // Left unset because a successful lookup writes it, and the && compares it only after success.
    int index;
    for (int i = 0; i < kShaderVecBuiltinCount; ++i)
        ASSERT_TRUE(IsVectorBuiltinParam(GetBuiltinVectorParamName(i), &index) && index == i) << i;
    for (int i = 0; i < kShaderMatBuiltinCount; ++i)
        ASSERT_TRUE(IsMatrixBuiltinParam(GetBuiltinMatrixParamName(i), &index) && index == i) << i;
    for (int i = 0; i < kShaderTexEnvBuiltinCount; ++i)
        ASSERT_TRUE(IsTexEnvBuiltinParam(GetBuiltinTexEnvParamName(i), &index) && index == i) << i;
}

TEST_F(BuiltinShaderParamsTest, FreshValuesAndPropertyIds)
{
    BuiltinShaderParamValues values;
    EXPECT_EQ(1.0f, values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightPosition0 + 3)).x);
    EXPECT_EQ(0.0f, values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightPosition0 + 3)).y);
    // A fresh view matrix is all zeros, not the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, values.GetMatrixParam(kShaderMatView).GetPtr()[i]);
    EXPECT_EQ(-1, values.GetTexEnvParam(0).m_DefaultTextureName);
    EXPECT_FALSE(values.IsDirty());

    Tintwork::FastPropertyName vp;
    vp.Init("orrery_MatrixVP");
    // The kind sits in the top two bits and the table index below: matrix 3 is 0x80000003,
    // negative as an int32. A negative index therefore does not mean invalid; only -1 does.
    EXPECT_EQ(int32_t((2u << 30) | 3u), vp.index);
    EXPECT_STREQ("orrery_MatrixVP", vp.GetName());
    Tintwork::FastPropertyName white;
    white.Init("white");
    EXPECT_EQ(3u, white.BuiltinKind());
    Tintwork::FastPropertyName custom;
    custom.Init("_MyColor");
    EXPECT_FALSE(custom.IsBuiltin());
    Tintwork::FastPropertyName again;
    again.Init("_MyColor");
    // The same custom name gets the same id again, so names can be compared by index.
    EXPECT_EQ(custom, again);
    EXPECT_STREQ("_MyColor", again.GetName());
    Tintwork::FastPropertyName none;
    none.Init("<noninit>");
    EXPECT_EQ(-1, none.index);
    EXPECT_STREQ("<noninit>", Tintwork::FastPropertyName(-1).GetName());
    EXPECT_STREQ("<noninit>", Tintwork::FastPropertyName(1 << 24).GetName()); // an id never handed out
}
} // namespace
