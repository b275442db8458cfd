// The built-in cube drawn on Mesa's OpenGL ES: written as the data builder
// writes it, loaded through the persistent manager (which uploads it), drawn
// with the built-in unlit colour shader from a render node's snapshot under a
// fixed matrix, and read back.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace mesh_pixel_tests
{
constexpr int kWidth = 32;
constexpr int kHeight = 16;

class MeshPixelTest : public persistent_manager_test_support::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        persistent_manager_test_support::PersistentManagerTest::SetUp();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        SetMainGfxDevice(m_Device.get());
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    }
    void TearDown() override
    {
        // Meshes and shaders read from files go before the device that holds their buffers.
        persistent_manager_test_support::PersistentManagerTest::TearDown();
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }

    std::array<uint8_t, 4> Pixel(int x, int y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
};

TEST_F(MeshPixelTest, TheBuiltinCubeLoadsUploadsAndDrawsInItsMaterialColour)
{
    Mesh* cube = BuildProceduralMesh("Cube.fbx");
    SerializedFileWriter writer;
    writer.SetEnableTypeTrees(false); // as player data is written
    ASSERT_TRUE(writer.AddObject(1, *cube));
    const core::string path = WriteFile(writer, "orrery default resources"); // the record is written here
    DestroySingleObject(cube);
    Mesh* loaded = PPtr<Mesh>(manager().GetInstanceIDFromPathAndFileID(path, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(24u, loaded->GetVertexCount());
    EXPECT_FALSE(loaded->GetVerticesDirty()); // uploaded when it awoke
    ASSERT_NE(nullptr, loaded->GetSharedMeshRenderingData().m_IndexBuffer);

    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/Unlit-Color.shader", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Shader* shader = shader_test_support::LoadBuiltShader(text.str(), ORRERY_BUILTIN_SHADER_SOURCES);
    ASSERT_TRUE(shader->IsSupported());
    ShaderPropertySheet material;
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material.SetVector(color, Vector4f(1.0f, 0.5f, 0.0f, 1.0f));

    // Object, view and projection all the identity: the cube covers the middle
    // half of the target in x and y.
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->UpdateViewProjectionMatrix();
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    Tintwork::ShaderPassContext context;
    Tintwork::Pass* pass = shader->GetTintworkShader()->GetActiveSubShader().GetPass(0);
    const uint32_t channels = pass->ApplyPass(0, &material, context, shader, nullptr);

    MeshRenderingData node;
    node.Init(*loaded, nullptr, 1);
    MeshBuffers buffers;
    DrawBuffersRange range;
    ASSERT_TRUE(node.ExtractMeshBuffersAndDrawRange(channels, 0, buffers, range));
    EXPECT_EQ(36u, range.indexCount);
    m_Device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                          buffers.vertexDecl, channels);
    node.Release();

    EXPECT_EQ((std::array<uint8_t, 4>{255, 128, 0, 255}), Pixel(kWidth / 2, kHeight / 2));
    for (const auto& corner : {std::array<int, 2>{1, 1}, {kWidth - 2, 1}, {1, kHeight - 2}, {kWidth - 2, kHeight - 2}})
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(corner[0], corner[1]));
    DestroySingleObject(shader);
}
} // namespace mesh_pixel_tests
