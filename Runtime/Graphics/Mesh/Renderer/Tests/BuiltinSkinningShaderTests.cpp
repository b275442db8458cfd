// The skinning compute shader as the player finds it: the data builder writes it into the
// built-in resource file from its source, and the compute-skinning source reads it back
// from there through the built-in resources.
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/Mesh/Renderer/BuiltinSkinningShader.h"
#include "Runtime/Misc/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/PlayerDataTestFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace builtin_skinning_shader_tests
{
class BuiltinSkinningShaderTest : public PlayerDataTest
{
protected:
    void TearDown() override
    {
        m_Builtins.Stop();
        // The reader keeps the file open, through the file system the fixture stops.
        CleanupAsyncReadManager();
        PlayerDataTest::TearDown();
    }

    builtin_resources_test_support::BuiltinResourcesFromFile m_Builtins;
};

TEST_F(BuiltinSkinningShaderTest, TheBuiltFileHoldsTheTwelveSkinningKernelsUnderRow17000)
{
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), DataBuilderOptions()));
    ASSERT_NO_FATAL_FAILURE(m_Builtins.Start(core::string((DataFolder() + "/orrery default resources").c_str())));
    ComputeShader* shader = GetBuiltinSkinningShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(m_Builtins.Builtins().GetResourceInstanceID(TypeOf<ComputeShader>(), "internalskinning.compute"),
              shader->GetInstanceID());
    EXPECT_EQ(shader, GetBuiltinSkinningShader());
    ASSERT_FALSE(shader->GetVariants().empty());
    const ComputeShaderVariant& variant = shader->GetVariants()[0];
    ASSERT_EQ(12u, variant.kernels.size());
    std::set<std::string> programs;
    for (const ComputeShaderKernel& kernel : variant.kernels)
    {
        EXPECT_FALSE(kernel.code.empty()) << kernel.name.GetName();
        programs.insert(std::string(kernel.code.begin(), kernel.code.end()));
    }
    EXPECT_EQ(12u, programs.size()) << "each kernel is its own program";
}
} // namespace builtin_skinning_shader_tests
