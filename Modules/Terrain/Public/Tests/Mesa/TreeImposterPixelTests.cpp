// The imposter atlas drawn on Mesa's OpenGL ES, in process: a mesh tree's
// imposter material paints its picture into the prototype's rectangle over the
// atlas's grey background, unscaled and untinted, and the camera that was
// current before is current again.
#include <gtest/gtest.h>

#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Modules/Terrain/Public/TreeImposters.h"
#include "Modules/Terrain/Public/Tests/TerrainShaderSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tree_imposter_pixel_tests
{
// Draws an imposter atlas for a single mesh tree on a real OpenGL ES device and reads texels back
// from it. SetUp starts the device, makes it the main one and then loads the imposter shader.
// MakePrototype builds the mesh and material that the test puts in a TreeDatabase, from which
// ImposterRenderTexture paints the atlas. The database and atlas live inside the test body, so
// they are gone before TearDown destroys the kept objects, then the shader, then the device.
class TreeImposterPixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the device starts, so that TearDown can put the same values back.
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, so
        // it must cope with a shader that was never loaded.
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 64, 64, kGfxLevelES3));
        SetMainGfxDevice(m_Device.get());
        GetGraphicsCaps().SharedCapsPostInitialize();
        m_Shader = shader_test_support::LoadBuiltShader(terrain_tests::ReadShaderSource("TreeImposter.shader"),
                                                        ORRERY_TERRAIN_SHADER_SOURCES);
    }
    void TearDown() override
    {
        // Looking the objects up by ID leaves out those that are already gone, so none is
        // destroyed twice.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        // The global pointer is cleared before the device it refers to is shut down.
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Returns its argument so that it can wrap the creating call. The object must not be null,
    // since its ID is read at once.
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // A dark red quad from (-1, 2) to (1, 8) facing -z, in a tree 10 high and 5.7 wide.
    TreeDatabase::Prototype MakePrototype()
    {
        Mesh* mesh = Keep(Object::Produce<Mesh>());
        const Vector3f positions[4] = {Vector3f(-1, 2, 0), Vector3f(1, 2, 0), Vector3f(-1, 8, 0), Vector3f(1, 8, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
        // With a white texture and a white tint, the 200 of red read back later can only come from
        // these colours.
        const ColorRGBA32 colors[4] = {ColorRGBA32(200, 0, 0, 255), ColorRGBA32(200, 0, 0, 255),
                                       ColorRGBA32(200, 0, 0, 255), ColorRGBA32(200, 0, 0, 255)};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetUv(0, &uvs[0].x, 2, 4);
        mesh->SetColors(colors, 4);
        // Both triangles run clockwise as seen from -z, the side the normals face.
        const uint32_t indices[6] = {0, 2, 1, 1, 2, 3};
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        Material* material = Keep(Object::Produce<Material>());
        material->SetShader(m_Shader);
        Tintwork::FastPropertyName cutoff;
        cutoff.Init("_Cutoff");
        material->SetFloat(cutoff, 0.3f);
        Tintwork::FastPropertyName color;
        color.Init("_Color");
        material->SetColor(color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        // No built-in default textures exist here: the material names a white one.
        Texture2D* white = Keep(Object::Produce<Texture2D>());
        white->InitTexture(1, 1, kTexFormatRGBA32, Texture2D::kNoMipmap, 1);
        const ColorRGBA32 texel(255, 255, 255, 255);
        white->SetPixels32(0, &texel, 1);
        white->Apply(false, false);
        Tintwork::FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        material->SetTexture(mainTex, white);

        TreeDatabase::Prototype p;
        p.kind = kTreeKindMesh;
        p.mesh = PPtr<Mesh>(mesh);
        p.treeHeight = 10.0f;
        p.treeVisibleHeight = 10.0f;
        p.treeWidth = 5.7f;
        // Width over height, 5.7 / 10; the three values have to agree.
        p.treeAspectRatio = 0.57f;
        // The fixture's list still destroys the material, not the prototype.
        p.imposterMaterials.push_back(material);
        return p;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    // Kept out of m_Objects so that it is destroyed after the material that uses it.
    Shader* m_Shader = nullptr;
    std::vector<int> m_Objects;
};

TEST_F(TreeImposterPixelTest, TheAtlasHoldsEachMeshTreesPictureOverTheGreyBackground)
{
    ASSERT_NE(nullptr, m_Shader);
    camera_tests::CameraWorld world;
    Camera& before = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    // A current camera is needed beforehand, otherwise there would be nothing for the atlas update
    // to put back.
    GetRenderManager().SetCurrentCamera(&before);

    TreeDatabase database(nullptr);
    database.GetPrototypes().push_back(MakePrototype());
    ImposterRenderTexture atlas(database);
    // The texel positions below are worked out for this width.
    ASSERT_EQ(128, atlas.GetAtlasWidth());
    LogCapture log;
    ASSERT_TRUE(atlas.UpdateImposters(0.0f, 0.0f));
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    EXPECT_EQ(&before, GetRenderManager().GetCurrentCameraPtr());

    // Pixels are read from the active target, which has to be the atlas rather than the screen.
    RenderTexture::SetActive(atlas.GetPlainTexture());
    // The rectangle spans the atlas but a texel either side; the picture 5.7 wide and 10
    // high fills it, centred on half the tree's height: the quad covers columns about
    // 42 to 86 and rows about 51 to 205 (bottom row 0).
    struct Case
    {
        int x, y;
        bool tree;
        const char* what;
    };
    // Across, 126 texels for 5.7 units make about 22 a unit, so the quad's half width of 1 reaches
    // 22 columns either side of column 64. Upwards, 254 texels for 10 units make about 25 a unit,
    // so its lower edge at height 2 lies near row 51. The point (48, 60) is thus 6 columns and 9
    // rows inside.
    const Case cases[] = {{64, 128, true, "the middle of the quad"},
                          {48, 60, true, "near its lower left"},
                          {80, 196, true, "near its upper right"},
                          {64, 30, false, "below it"},
                          {64, 230, false, "above it"},
                          {20, 128, false, "beside it"},
                          {0, 128, false, "the texel outside the rectangle"}};
    for (const Case& c : cases)
    {
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, c.x, c.y);
        if (c.tree)
        {
            // Untinted and unlit: the vertex colour itself.
            EXPECT_NEAR(200, rgba[0], 3) << c.what << ": " << int(rgba[0]) << ", " << int(rgba[1]) << ", "
                                         << int(rgba[2]);
            // The bytes are added as ints, so the sum cannot wrap round to a small value.
            EXPECT_LT(rgba[1] + rgba[2], 6) << c.what;
        }
        else
        {
            // The background (0.2, 0.2, 0.2, 0).
            EXPECT_NEAR(51, rgba[0], 3) << c.what;
            // 0.2 * 255 = 51.
            EXPECT_NEAR(51, rgba[1], 3) << c.what;
            // Zero alpha shows that the clear colour is still there and the tree painted nothing.
            EXPECT_EQ(0, rgba[3]) << c.what;
        }
    }
    // Released before the atlas goes out of scope, so the device isn't left with a destroyed
    // target.
    RenderTexture::SetActive(nullptr);
}
} // namespace tree_imposter_pixel_tests
