/*
 * Checks blending and convolving cube maps on the GPU by looking at the quads drawn, not at
 * pixels. The device notes the active target, mip, face and depth as each quad ends, and Count
 * sums the quads that went to one level of one texture. LoadShaders has to run before a blend or
 * convolution can draw; without it they report failure. The last test checks the sample level
 * calculation alone and needs no device.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cmath>
#include <vector>

namespace cube_gpu_tests
{
// Each quad drawn: the render texture, mip and face current at its end, and its depth.
struct Quad
{
    RenderTexture* target;
    int mip, face;
    float depth;
};

class CubeDevice : public shader_test_support::FakeGLESDevice
{
public:
    void ImmediateVertex(float x, float y, float z) override
    {
        // Each vertex overwrites this, so a quad's recorded depth is that of its last vertex.
        lastDepth = z;
        FakeGLESDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        quads.push_back(Quad{RenderTexture::GetActive(0), GetActiveMipLevel(), GetActiveCubeFace(), lastDepth});
        FakeGLESDevice::ImmediateEnd();
    }
    std::vector<Quad> quads;
    float lastDepth = 0.0f;
};

class CubemapGPUTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The utility's materials go before the shaders they use, and the active target is unset
        // before the textures are destroyed.
        CleanupCubemapGPUUtilityMaterials();
        RenderTexture::SetActive(nullptr);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    void LoadShaders()
    {
        for (const char* file : {"CubeBlend.shader", "CubeBlur.shader", "CubeCopy.shader"})
        {
            std::vector<uint8_t> record;
            ASSERT_TRUE(BuildBuiltinShaderRecord(file, record)) << file;
            Shader* shader = Object::Produce<Shader>();
            transfer_test_support::ReadObject(*shader, record);
            shader->AwakeFromLoadThreaded();
            shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
            m_Objects.push_back(shader);
        }
    }
    RenderTexture* Cube(int width, bool autoMips = false)
    {
        RenderTexture* cube = Object::Produce<RenderTexture>();
        cube->SetWidth(width);
        cube->SetHeight(width);
        cube->SetDimension(kTexDimCUBE);
        cube->SetMipMap(true);
        cube->SetAutoGenerateMips(autoMips);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(cube->Create());
        // Cubes go to the front and shaders to the back, so TearDown destroys the textures before
        // the shaders whatever order a test makes them in.
        m_Objects.insert(m_Objects.begin(), cube);
        return cube;
    }
    size_t Count(RenderTexture* target, int mip) const
    {
        size_t n = 0;
        for (const Quad& q : device.quads)
            n += q.target == target && q.mip == mip;
        return n;
    }

    shader_test_support::FreshTables tables;
    CubeDevice device;
    std::vector<Object*> m_Objects;
};

TEST_F(CubemapGPUTest, MissingShadersOrTexturesDrawNothing)
{
    RenderTexture* cube = Cube(16);
    EXPECT_FALSE(CubemapGPUBlend(cube, cube, 1.0f, cube));
    EXPECT_EQ(-1, CubemapGPUConvolution(cube, cube, true, 63, 1, 1, false));
    LoadShaders();
    EXPECT_EQ(-1, CubemapGPUConvolution(nullptr, cube, true, 63, 1, 1, false));
    EXPECT_TRUE(device.quads.empty());
}

TEST_F(CubemapGPUTest, ABlendDrawsEverySixFacesOfEveryMipUnlessTheTargetMakesItsOwnMips)
{
    LoadShaders();
    RenderTexture* target = Cube(8);
    // The blend values 1.7 here and -0.2 below lie outside 0 to 1, and the blend must still go
    // ahead.
    ASSERT_TRUE(CubemapGPUBlend(target, target, 1.7f, target));
    // 8, 4, 2, 1: four levels.
    ASSERT_EQ(24u, device.quads.size());
    for (int mip = 0; mip < 4; mip++)
        EXPECT_EQ(6u, Count(target, mip)) << mip;
    EXPECT_EQ(5, device.quads[5].face);
    device.quads.clear();
    RenderTexture* automatic = Cube(8, true);
    ASSERT_TRUE(CubemapGPUBlend(target, target, -0.2f, automatic));
    EXPECT_EQ(6u, Count(automatic, 0));
    EXPECT_EQ(6u, device.quads.size());
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

TEST_F(CubemapGPUTest, ConvolvingLevelOneOfTwoFacesBlursIntoWorkAndCopiesBack)
{
    LoadShaders();
    RenderTexture* source = Cube(128);
    RenderTexture* work = Cube(128);
    // Mask 3 has bits 0 and 1 set, so two faces are handled: two quads blur into work and two copy
    // back, four in all.
    EXPECT_EQ(0, CubemapGPUConvolution(source, work, true, 3, 1, 1, false));
    ASSERT_EQ(4u, device.quads.size());
    EXPECT_EQ(2u, Count(work, 1));
    EXPECT_EQ(2u, Count(source, 1));
    // Each face one step of 2^-16 nearer than the one before.
    for (size_t i = 1; i < device.quads.size(); i++)
        EXPECT_FLOAT_EQ(device.quads[i - 1].depth - 1.0f / 65536.0f, device.quads[i].depth) << i;
    EXPECT_EQ(0, source->GetFilterMode());
}

TEST_F(CubemapGPUTest, TheFullChainResamplesAndFinishesWithFaceFive)
{
    LoadShaders();
    RenderTexture* source = Cube(16);
    RenderTexture* work = Cube(16);
    // Mask 63 takes all six faces. A cube 16 wide has levels 0 to 4, so the count below is 6 x 11
    // = 66 quads.
    EXPECT_EQ(1, CubemapGPUConvolution(source, work, true, 63, 2, 0xFFFFFFFFu, true));
    EXPECT_EQ(2, source->GetFilterMode());
    EXPECT_EQ(2, work->GetFilterMode());
    // Blurred levels 2 to 4, the gather of levels 0, 1, 2 and 4, then mips 1 to 4 re-sampled.
    EXPECT_EQ(6u * (3 + 4 + 4), device.quads.size());
}

TEST(CubemapGPUResample, TheSampleLevelGrowsWithTheMipAndSmallSourcesSampleLevelZero)
{
    const float s = 1.0f / 6.0f;
    // About 8.51 for s = 1/6, so the first case expects 2 + 0.51 / 8, about 2.063. The second
    // expects 7, the last level of a cube 128 wide.
    const float f = float(std::pow(double(s), 1.9) * 2.0 * 128.0);
    struct Case
    {
        float s;
        int width, n;
        float expected;
    };
    const Case cases[] = {{s, 128, 64, 2.0f + (f - 8.0f) / 8.0f}, {s, 128, 1, 7.0f}, {s, 8, 4, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, CalculateCubeResampleLevel(c.s, c.width, c.n)) << c.width << " " << c.n;
}
} // namespace cube_gpu_tests
