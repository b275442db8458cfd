// The skinning compute shader as the player finds it: the data builder writes it into the
// built-in resource file from its source, and the compute-skinning source reads it back
// from there through the built-in resources.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/Mesh/Renderer/BuiltinSkinningShader.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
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
        if (m_Manager != nullptr)
        {
            file_folder_test_support::UnloadObjectsLoadedFromFiles();
            SetObjectPersistence(m_PreviousPersistence);
            SetGlobalManagerFiles(m_PreviousFiles);
            ORRERY_DELETE(m_Manager, kMemManager);
            GetBuiltinResourceManager()->InitializeResources(); // against the previous files again
        }
        // The reader keeps the file open, through the file system the fixture stops.
        CleanupAsyncReadManager();
        PlayerDataTest::TearDown();
    }
    // The built-in resources read from the data folder's "orrery default resources".
    void UseBuiltData()
    {
        ASSERT_NE(nullptr, GetBuiltinResourceManager());
        m_PreviousPersistence = GetObjectPersistence();
        m_PreviousFiles = GetGlobalManagerFiles();
        m_Manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
        SetObjectPersistence(m_Manager);
        SetGlobalManagerFiles(m_Manager);
        m_Manager->SetPathRemap("library/orrery default resources",
                                core::string((DataFolder() + "/orrery default resources").c_str()));
        GetBuiltinResourceManager()->InitializeResources();
    }

    IObjectPersistence* m_PreviousPersistence = nullptr;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
    PersistentManager* m_Manager = nullptr;
};

TEST_F(BuiltinSkinningShaderTest, TheBuiltFileHoldsTheTwelveSkinningKernelsUnderRow17000)
{
    ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), DataBuilderOptions()));
    ASSERT_NO_FATAL_FAILURE(UseBuiltData());
    ComputeShader* shader = GetBuiltinSkinningShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(GetBuiltinResourceManager()->GetResourceInstanceID(TypeOf<ComputeShader>(), "internalskinning.compute"),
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
