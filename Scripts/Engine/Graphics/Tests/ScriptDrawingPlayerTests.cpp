// The player on the virtual clock, writing its frames, with a camera whose
// script draws in "OnPostRender": a quad mesh built with SetVertices and
// SetTriangles, drawn by Graphics.DrawMeshNow after SetPass in a colour set by
// SetColor that changes every frame, and a GL quad under LoadOrtho over the
// lower-left quarter of the screen. The frames show both where the script says.
// The player runs in a death-test child.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace script_drawing_player_tests
{
namespace oe = OrreryEngine;
const char* const kFolderVariable = "ORRERY_SCRIPT_DRAWING_PLAYER_TEST_FOLDER";
const char* const kAssembly = "ScriptDrawingPlayerTests.dll";
const char* const kNameSpace = "ScriptDrawingPlayerTests";
const std::array<int, 3> kBackground{51, 102, 204};
const std::array<int, 3> kGLQuad{0, 255, 0};

// The quad's red in the frame drawn by the n-th post-render call.
int QuadRed(int n)
{
    return 40 + (n * 50) % 200;
}

// What the script drew, by post-render call (script objects hold only registered fields).
struct Drawn
{
    int calls = 0;
    std::vector<bool> passes;               // both SetPass calls succeeded
    std::vector<std::array<float, 4>> rect; // the mesh quad's screen box: min x, min y, max x, max y
};
Drawn& Seen()
{
    static Drawn s_Drawn;
    return s_Drawn;
}
// Static storage, which the collector scans.
oe::Mesh* g_Quad = nullptr;
oe::Material* g_QuadMaterial = nullptr;
oe::Material* g_GLMaterial = nullptr;

oe::Color Colour(const std::array<int, 3>& c)
{
    return oe::Color(float(c[0]) / 255.0f, float(c[1]) / 255.0f, float(c[2]) / 255.0f, 1.0f);
}

class ScriptDrawer : public oe::MonoBehaviour
{
public:
    void OnPostRender()
    {
        if (g_Quad == nullptr)
            Build();
        Drawn& seen = Seen();
        const int n = seen.calls++;
        // One unit square, a unit above the view axis five units ahead of the camera.
        oe::Camera* camera = GetComponentOfType<oe::Camera>();
        const oe::Matrix4x4 matrix =
            oe::Matrix4x4::op_Multiply(get_transform()->get_localToWorldMatrix(),
                                       oe::Matrix4x4::TRS(oe::Vector3(0.0f, 1.0f, 5.0f), oe::Quaternion::get_identity(),
                                                          oe::Vector3(1.0f, 1.0f, 1.0f)));
        std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const oe::Vector3& corner : Corners())
        {
            const oe::Vector3 screen = camera->WorldToScreenPoint(matrix.MultiplyPoint3x4(corner));
            box = {std::min(box[0], screen.x), std::min(box[1], screen.y), std::max(box[2], screen.x),
                   std::max(box[3], screen.y)};
        }
        seen.rect.push_back(box);

        g_QuadMaterial->SetColor(corvid::NewString("_Color"), Colour({QuadRed(n), 0, 0}));
        bool passes = g_QuadMaterial->SetPass(0);
        oe::Graphics::DrawMeshNow(g_Quad, matrix);

        // The pass is set before the ortho matrices, as scripts usually do: the quad still
        // takes the matrices in force when it is drawn.
        passes = g_GLMaterial->SetPass(0) && passes;
        oe::GL::PushMatrix();
        oe::GL::LoadOrtho();
        oe::GL::Begin(oe::GL::QUADS);
        oe::GL::Vertex3(0.0f, 0.0f, 0.0f);
        oe::GL::Vertex3(0.0f, 0.5f, 0.0f);
        oe::GL::Vertex3(0.5f, 0.5f, 0.0f);
        oe::GL::Vertex3(0.5f, 0.0f, 0.0f);
        oe::GL::End();
        oe::GL::PopMatrix();
        seen.passes.push_back(passes);
    }

private:
    static std::array<oe::Vector3, 4> Corners()
    {
        return {oe::Vector3(-0.5f, -0.5f, 0.0f), oe::Vector3(0.5f, -0.5f, 0.0f), oe::Vector3(0.5f, 0.5f, 0.0f),
                oe::Vector3(-0.5f, 0.5f, 0.0f)};
    }
    static void Build()
    {
        auto* shader = static_cast<oe::Shader*>(
            oe::Resources::GetBuiltinResource(oe::TypeOf<oe::Shader>(), corvid::NewString("Internal-Colored.shader")));
        g_QuadMaterial = oe::Material::NewWithShader(shader);
        g_GLMaterial = oe::Material::NewWithShader(shader);
        g_GLMaterial->SetColor(corvid::NewString("_Color"), Colour(kGLQuad));
        g_Quad = oe::Mesh::New();
        corvid::List<oe::Vector3>* points = corvid::List<oe::Vector3>::New(4);
        corvid::List<oe::Color32>* white = corvid::List<oe::Color32>::New(4);
        for (const oe::Vector3& corner : Corners())
        {
            points->Add(corner);
            white->Add(oe::Color32(255, 255, 255, 255));
        }
        g_Quad->SetVertices(points);
        g_Quad->SetColors(white);
        corvid::List<int32_t>* triangles = corvid::List<int32_t>::New(6);
        for (int32_t index : {0, 1, 2, 0, 2, 3})
            triangles->Add(index);
        g_Quad->SetTriangles(triangles, 0);
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, ScriptDrawer, kNameSpace, "ScriptDrawer")
        .Parent<oe::MonoBehaviour>()
        .Method<&ScriptDrawer::OnPostRender>("OnPostRender")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

// Scene 0 without the lit scene: the camera clears to a solid colour and carries the drawer.
DataBuilderOptions FixtureOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.litScene = false;
    options.cameraClearFlags = 2;
    for (int i = 0; i < 3; ++i)
        options.cameraBackground[i] = float(kBackground[size_t(i)]) / 255.0f;
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("ScriptDrawer"), core::string(kNameSpace), core::string(kAssembly), 0});
    // Behaviours are written with the scene's objects, of which it has none of its own.
    options.sceneObjects = {{}};
    options.cameraBehaviours.push_back({0, true});
    return options;
}

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first

    // A pixel in screen coordinates (origin bottom left).
    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

bool ReadPNG(const std::string& path, Image& out)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGBA;
    out.width = int(png.width);
    out.height = int(png.height);
    out.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

std::string Text(const std::array<int, 3>& c)
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

class ScriptDrawingPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-script-drawing-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", FixtureOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    std::string FramePath(int index) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", index);
        return m_Folder->Path() + "/frames" + name;
    }

    [[noreturn]] void RunPlayerChild()
    {
        mkdir((m_Folder->Path() + "/frames").c_str(), 0755);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        UIControlInput::postScript("wait 0.1\nterminate\n");
        const int status =
            test_player::Run({"-applicationDir", m_Folder->Path() + "/app", "-dataRoot", m_Folder->Path() + "/root",
                              "-virtualClock", "-write-frames", m_Folder->Path() + "/frames"},
                             &RegisterScripts);
        const Drawn& seen = Seen();
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(seen.calls >= 3, "the script draws in at least three frames: " + std::to_string(seen.calls));
        // The first written frame may come from the first or the second drawing call; every later
        // frame then shows the colour of the call one further on.
        int offset = -1;
        for (int n = 0; n < 3 && n + 1 < seen.calls; ++n)
        {
            const std::string frame = "frame " + std::to_string(n) + ": ";
            Image image;
            if (!ReadPNG(FramePath(n), image))
            {
                checks.Expect(false, frame + "written");
                continue;
            }
            // The GL quad fills the lower-left quarter: both of its triangles, up to their edges.
            const int w = image.width, h = image.height;
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                     {2, 2}, {w / 2 - 3, 2}, {2, h / 2 - 3}, {w / 2 - 3, h / 2 - 3}, {w / 8, h / 3}, {w / 3, h / 8}})
                checks.Expect(Near(image.At(x, y), kGLQuad), frame + "the GL quad covers (" + std::to_string(x) + ", " +
                                                                 std::to_string(y) + "): " + Text(image.At(x, y)));
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{{w / 2 + 3, 2}, {2, h / 2 + 3}})
                checks.Expect(Near(image.At(x, y), kBackground),
                              frame + "the GL quad ends at half the screen: " + Text(image.At(x, y)));
            // The mesh quad covers the box its corners project to, in this frame's colour.
            const std::array<float, 4>& box = seen.rect[size_t(n)];
            const int x0 = int(std::ceil(box[0])) + 2, y0 = int(std::ceil(box[1])) + 2;
            const int x1 = int(std::floor(box[2])) - 2, y1 = int(std::floor(box[3])) - 2;
            const bool inside = x0 > w / 2 || y0 > h / 2;
            checks.Expect(inside && x1 > x0 + 10 && y1 > y0 + 10 && x1 < w && y1 < h,
                          frame + "the mesh quad lies on screen, clear of the GL quad: " + std::to_string(x0) + "," +
                              std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1));
            if (!inside || x1 <= x0 || y1 <= y0 || x1 >= w || y1 >= h)
                continue;
            const std::array<int, 3> middle = image.At((x0 + x1) / 2, (y0 + y1) / 2);
            if (offset < 0)
                offset = Near(middle, {QuadRed(0), 0, 0}) ? 0 : 1;
            const int call = n + offset;
            checks.Expect(seen.passes[size_t(call)], frame + "both SetPass calls succeed");
            const std::array<int, 3> colour{QuadRed(call), 0, 0};
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                     {x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, {(x0 + x1) / 2, (y0 + y1) / 2}})
                checks.Expect(Near(image.At(x, y), colour), frame + "the mesh quad covers (" + std::to_string(x) +
                                                                ", " + std::to_string(y) + ") in " + Text(colour) +
                                                                ": " + Text(image.At(x, y)));
            for (const auto& [x, y] : std::vector<std::pair<int, int>>{{x0 - 6, (y0 + y1) / 2}, {x1 + 6, y1 + 6}})
                checks.Expect(Near(image.At(x, y), kBackground),
                              frame + "the mesh quad ends at its corners: " + Text(image.At(x, y)));
        }
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(ScriptDrawingPlayerTest, PostRenderDrawingCoversTheProjectedQuadAndTheLowerLeftQuarter)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace script_drawing_player_tests
