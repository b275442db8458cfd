/*
 * Checks how stored texture settings become the sampling parameters a device receives, and how the
 * global anisotropy policy changes them. Corrections for mips, texture shape and device caps are
 * made on the parameters and leave the stored settings alone, while CheckConsistency and
 * ClearUnsupportedSettingsForColorFormat change the settings themselves. The anisotropy limits are
 * global, so the fixture resets them after each test. Records are also read back, including one in
 * the version 1 layout with a single wrap mode.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace texture_settings_tests
{
// Fixes the arguments that no test varies; the defaults describe a power-of-two 2D texture with
// mips.
GfxTextureSamplingParams Sampled(const TextureSettings& s, bool hasMips = true, bool npot = false,
                                 TextureDimension dim = kTexDim2D)
{
    return s.MakeSamplingParams(dim, hasMips, 0, kShadowSamplingNone, npot);
}

class TextureSettingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Setting a policy that is already in force changes nothing, so the limits that tests set
        // directly are put back by the second call. The policy goes first because it sets limits
        // of its own.
        Texture::SetAnisoLimit(Texture::kEnableAnisotropicFiltering);
        TextureSettings::SetAnisoLimits(1, 16);
    }
    TextureTestDevice m_Device;
};

TEST_F(TextureSettingsTest, AnisotropyFollowsTheFilterAndTheGlobalLimits)
{
    struct Case
    {
        int filter, aniso, minLimit, maxLimit, applied;
    };
    const Case cases[] = {
        {0, 4, 1, 16, 1},   // point filtering never filters anisotropically
        {1, 4, 9, 16, 9},   // forced anisotropy raises the level to its minimum
        {1, 20, 1, 16, 16}, // the maximum caps it
        {1, 0, 9, 16, 1},   // 0 means none, even when forced
        {2, 4, 1, 16, 4},
    };
    // A forced minimum lifts 4 to 9 and the maximum cuts 20 to 16, but filter 0 and level 0 give 1
    // whatever the limits are.
    for (const Case& c : cases)
    {
        TextureSettings::SetAnisoLimits(c.minLimit, c.maxLimit);
        TextureSettings s;
        s.m_FilterMode = c.filter;
        s.m_Aniso = c.aniso;
        EXPECT_EQ(c.applied, Sampled(s).anisoLevel) << c.filter << " " << c.aniso;
    }
}

TEST_F(TextureSettingsTest, ThePolicySetsTheLimitsAndReappliesEveryTexture)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    // Drops what the initialisation sent, so an entry for this texture must come from the policy
    // change.
    m_Device.sampling.clear();
    Texture::SetAnisoLimit(Texture::kForceEnableAnisotropicFiltering);
    EXPECT_EQ(9, TextureSettings::GetMinAnisoLimit());
    EXPECT_EQ(16, TextureSettings::GetMaxAnisoLimit());
    bool applied = false;
    // Other live textures may be in the list too, so the loop looks for this id instead of
    // expecting a certain count.
    for (const auto& s : m_Device.sampling)
        applied |= s.first == texture->GetTextureID();
    EXPECT_TRUE(applied);
    // Limits of 1 and 1 leave 1 as the only possible level, which turns anisotropy off.
    Texture::SetAnisoLimit(Texture::kDisableAnisotropicFiltering);
    EXPECT_EQ(1, TextureSettings::GetMinAnisoLimit());
    EXPECT_EQ(1, TextureSettings::GetMaxAnisoLimit());
    // The same setting again changes nothing.
    m_Device.sampling.clear();
    Texture::SetAnisoLimit(Texture::kDisableAnisotropicFiltering);
    EXPECT_TRUE(m_Device.sampling.empty());
    DestroySingleObject(texture);
}

TEST_F(TextureSettingsTest, OutOfRangeLimitsAreReportedAndKept)
{
    LogCapture log;
    // The limits are reported but not clamped, so both getters return the bad values until
    // TearDown resets them.
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    EXPECT_EQ(0, TextureSettings::GetMinAnisoLimit());
    EXPECT_EQ(17, TextureSettings::GetMaxAnisoLimit());
}

TEST_F(TextureSettingsTest, FilterAndWrapAreCorrectedForWhatTheTextureAndDeviceTake)
{
    TextureSettings s;
    s.m_FilterMode = 2;
    EXPECT_EQ(1, Sampled(s, false).filterMode) << "trilinear without mips samples bilinearly";
    // The downgrade is made in the returned parameters only, so the same settings give trilinear
    // again once the texture has mips.
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(2, Sampled(s, true).filterMode);

    // Level 1 is restricted support. It matters only when the texture is flagged as
    // non-power-of-two, as the last check of this group shows.
    GetGraphicsCaps().m_NPOTSupport = 1;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = 0;
    EXPECT_EQ(1, Sampled(s, true, true).wrapU) << "non-power-of-two 2D under restricted support clamps";
    EXPECT_EQ(1, Sampled(s, true, true).wrapV);
    EXPECT_EQ(0, Sampled(s, true, true, kTexDimCUBE).wrapU) << "cubes are not affected";
    EXPECT_EQ(0, Sampled(s, true, false).wrapU);

    s.m_WrapU = 7;
    // Stored values are clamped to the range 0 to 3 on the way to the device, so 7 becomes 3.
    EXPECT_EQ(3, Sampled(s).wrapU) << "stored wrap 7 applies as mirror once";
    GetGraphicsCaps().m_HasMirrorOnce = false;
    LogCapture log;
    EXPECT_EQ(2, Sampled(s).wrapU) << "mirror once falls back to mirror";
    // V and W are still 0, so only U can cause the message.
    EXPECT_EQ(1u, log.CountContaining("Using mirror once texture wrap mode which is not supported"));
}

TEST_F(TextureSettingsTest, ConsistencyClampsFilterAndWrapOnly)
{
    TextureSettings s;
    s.m_FilterMode = 5;
    s.m_WrapU = -2;
    s.m_WrapV = 9;
    s.m_Aniso = 99;
    s.m_MipBias = -3;
    // Filter is held to 0 to 2 and wrap to 0 to 3, so 5 becomes 2, -2 becomes 0 and 9 becomes 3.
    // Anisotropy and mip bias pass through, however odd.
    s.CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(0, s.m_WrapU);
    EXPECT_EQ(3, s.m_WrapV);
    EXPECT_EQ(99, s.m_Aniso);
    EXPECT_EQ(-3, s.m_MipBias);
}

TEST_F(TextureSettingsTest, FloatFormatsArePointSampledWhereTheDeviceCannotFilterThem)
{
    // The two caps are set differently, so a check that consulted the wrong one would fail.
    GetGraphicsCaps().m_HasHalfFloatFiltering = false;
    GetGraphicsCaps().m_HasFloatFiltering = true;
    // Starts at the default filter 1 and is reused. The method only lowers the filter here, so the
    // format that loses it comes last.
    TextureSettings s;
    s.ClearUnsupportedSettingsForColorFormat(kTexFormatRGBA32);
    EXPECT_EQ(1, s.m_FilterMode);
    s.ClearUnsupportedSettingsForColorFormat(TextureFormat(20));
    EXPECT_EQ(1, s.m_FilterMode);
    s.ClearUnsupportedSettingsForColorFormat(TextureFormat(17));
    EXPECT_EQ(0, s.m_FilterMode);
}

// The record as version 1 stored it: one wrap mode for all axes.
struct OldSettings
{
    // Declared under the name GLTextureSettings instead of the struct's own, so its record can
    // stand in for one of TextureSettings.
    DECLARE_SERIALIZE(GLTextureSettings)
    int m_FilterMode = 0, m_Aniso = 3;
    float m_MipBias = 0.5f;
    // 2 is not among the other values of this record, so finding it on an axis later shows that
    // the wrap mode was carried there.
    int m_WrapMode = 2;
};
template <class TransferFunction> void OldSettings::Transfer(TransferFunction& transfer)
{
    // The version in the record is what tells the reader that m_WrapMode stands for all axes.
    transfer.SetVersion(1);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    TRANSFER(m_WrapMode);
}

TEST_F(TextureSettingsTest, RecordsRoundTripAndVersionOneWrapModeAppliesToEveryAxis)
{
    TextureSettings s;
    s.m_FilterMode = 2;
    s.m_Aniso = 5;
    s.m_MipBias = -0.25f;
    // Three different wrap modes, so axes mixed up while reading or writing would show.
    s.m_WrapU = 1;
    s.m_WrapV = 2;
    s.m_WrapW = 3;
    TypeTree tree;
    transfer_test_support::GenerateTree(s, tree);
    transfer_test_support::ExpectRoundTripInBothByteOrders(s, tree,
                                                           [](const TextureSettings& a, const TextureSettings& b)
                                                           {
                                                               EXPECT_EQ(a.m_FilterMode, b.m_FilterMode);
                                                               EXPECT_EQ(a.m_Aniso, b.m_Aniso);
                                                               EXPECT_EQ(a.m_MipBias, b.m_MipBias);
                                                               EXPECT_EQ(a.m_WrapU, b.m_WrapU);
                                                               EXPECT_EQ(a.m_WrapV, b.m_WrapV);
                                                               EXPECT_EQ(a.m_WrapW, b.m_WrapW);
                                                           });

    OldSettings old;
    TypeTree oldTree;
    // The reader gets the old record's own tree, as the bytes do not follow the current field
    // layout.
    transfer_test_support::GenerateTree(old, oldTree);
    TextureSettings read;
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), read, 0, &oldTree);
    // Differs from the default filter 1, so the value was read and not left over.
    EXPECT_EQ(0, read.m_FilterMode);
    EXPECT_EQ(3, read.m_Aniso);
    EXPECT_EQ(0.5f, read.m_MipBias);
    // The single stored 2 is copied to U, V and W.
    EXPECT_EQ(2, read.m_WrapU);
    EXPECT_EQ(2, read.m_WrapV);
    EXPECT_EQ(2, read.m_WrapW);
}
} // namespace texture_settings_tests
