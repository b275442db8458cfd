// The frames the player writes on Mesa under -virtualClock: the default scene's
// textured cube on its plane under the sky, lit by the sun and throwing its
// shadow; a fixture whose camera clears to a solid colour; two runs giving the
// same pixels; the cube's texture streamed from its resource file, and missing;
// the cube made metallic inside a baked, then a realtime, reflection probe; the
// plane lightmapped.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

extern char** environ;

namespace lit_scene_frame_tests
{
const char* const kFolderVariable = "ORRERY_LIT_SCENE_TEST_FOLDER";

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first

    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    int Brightness(int x, int y) const
    {
        const std::array<int, 3> c = At(x, y);
        return c[0] + c[1] + c[2];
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

// The pixel (top row 0) at which the scene's camera sees a world point.
struct SceneCamera
{
    int width, height;
    void Project(float x, float y, float z, int& px, int& py) const
    {
        const float pitch = kSceneCameraPitchDegrees * 3.14159265f / 180.0f;
        const float dx = x - kSceneCameraPosition[0], dy = y - kSceneCameraPosition[1],
                    dz = z - kSceneCameraPosition[2];
        const float forward = -dy * std::sin(pitch) + dz * std::cos(pitch);
        const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
        const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
        const float aspect = float(width) / float(height);
        const float ndcX = dx / (forward * tanHalf * aspect);
        const float ndcY = up / (forward * tanHalf);
        px = int((ndcX * 0.5f + 0.5f) * float(width));
        py = height - 1 - int((ndcY * 0.5f + 0.5f) * float(height));
    }
    // A point given in the cube's own space (centre at the origin, side 1).
    void ProjectOnCube(float x, float y, float z, int& px, int& py) const
    {
        const float yaw = kSceneCubeYawDegrees * 3.14159265f / 180.0f;
        Project(x * std::cos(yaw) + z * std::sin(yaw), y + 0.5f, -x * std::sin(yaw) + z * std::cos(yaw), px, py);
    }
};

class LitSceneFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Shared.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-lit-scene-XXXXXX"));
        m_Folder = m_Shared->Path();
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override { m_Shared.reset(); }

    void Build(const char* app, const DataBuilderOptions& options)
    {
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder + "/" + app + "/Data", options),
                    testing::ExitedWithCode(0), "");
    }

    // Runs the player over the app's data for three frames (or `count`); the presented frame `read`.
    // With `log` the player's output goes to that file.
    bool RunAndRead(const char* app, const char* frames, Image& out, int count = 3, int read = 1,
                    const char* log = nullptr)
    {
        const std::string folder = m_Folder + "/" + frames;
        mkdir(folder.c_str(), 0755);
        const std::string appFolder = m_Folder + "/" + app, root = m_Folder + "/root-" + frames;
        const std::string frameCount = std::to_string(count);
        const char* argv[] = {ORRERY_PLAYER_EXECUTABLE,
                              "-applicationDir",
                              appFolder.c_str(),
                              "-dataRoot",
                              root.c_str(),
                              "-virtualClock",
                              "--frames",
                              frameCount.c_str(),
                              "-write-frames",
                              folder.c_str(),
                              nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (log != nullptr)
        {
            posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return false;
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", read);
        m_LastFrame = folder + name;
        return ReadPNG(m_LastFrame, out);
    }

    std::string m_Folder;
    std::string m_LastFrame;
    std::unique_ptr<testing_support::InheritedTestFolder> m_Shared;
};

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(LitSceneFrameTest, TheDefaultSceneShowsALitTexturedCubeOnAPlaneUnderTheSky)
{
    Build("app", DataBuilderOptions());
    Image image;
    ASSERT_TRUE(RunAndRead("app", "frames", image));
    const SceneCamera camera{image.width, image.height};

    // Sky where nothing is drawn: the top of the frame, above the plane's far edge.
    const std::array<int, 3> sky = image.At(2, 2);
    EXPECT_GT(sky[0] + sky[1] + sky[2], 60) << "the sky is not black";
    EXPECT_EQ(sky, image.At(image.width - 3, 2));

    // The top face, lit head-on, is brighter than the darker of the two side faces in view.
    int x = 0, y = 0;
    camera.ProjectOnCube(-0.25f, 0.5f, -0.25f, x, y);
    const std::array<int, 3> topFirst = image.At(x, y);
    const int top = image.Brightness(x, y);
    camera.ProjectOnCube(0.25f, 0.5f, -0.25f, x, y);
    const std::array<int, 3> topSecond = image.At(x, y);
    int sideA = 0, sideB = 0;
    camera.ProjectOnCube(-0.2f, 0.0f, -0.5f, x, y);
    sideA = image.Brightness(x, y);
    camera.ProjectOnCube(0.5f, 0.0f, -0.2f, x, y);
    sideB = image.Brightness(x, y);
    EXPECT_GT(top, std::min(sideA, sideB) + 30) << top << " " << sideA << " " << sideB;

    // The texture's two colours, both scaled by the same light, where their texels fall.
    const ColorRGBA32 first = kSceneTextureColours[0], second = kSceneTextureColours[1];
    EXPECT_NE(topFirst, topSecond);
    const float scaleR = float(topFirst[0]) / float(first.r), scaleB = float(topSecond[2]) / float(second.b);
    EXPECT_GT(scaleR, 0.2f);
    EXPECT_NEAR(float(topFirst[2]) / float(first.b), scaleR, 0.2f);
    EXPECT_NEAR(float(topSecond[0]) / float(second.r), scaleB, 0.2f);
    EXPECT_GT(topFirst[0], topFirst[2]) << "the first colour is orange";
    EXPECT_GT(topSecond[2], topSecond[0]) << "the second colour is blue";

    // The plane below, in front of the cube, drawn over the sky.
    camera.Project(0.0f, 0.0f, -1.6f, x, y);
    EXPECT_NE(sky, image.At(x, y));
    EXPECT_GT(image.Brightness(x, y), 30);

    // The sun's hard shadow: the plane behind and left of the cube, against the same texel lit.
    camera.Project(-0.85f, 0.0f, 0.4f, x, y);
    const int shadowed = image.Brightness(x, y);
    camera.Project(-1.25f, 0.0f, 0.4f, x, y);
    const int litPlane = image.Brightness(x, y);
    EXPECT_LT(shadowed * 4, litPlane) << "in the cube's shadow " << shadowed << ", beside it " << litPlane;

    // A second run writes the same frame.
    const std::string firstRun = ReadBytes(m_LastFrame);
    Image again;
    ASSERT_TRUE(RunAndRead("app", "frames-again", again));
    EXPECT_TRUE(firstRun == ReadBytes(m_LastFrame)) << "two runs wrote different frames";
}

// The cube's texture streamed from "sharedassets0.assets.resS": the scene waits
// for its upload and draws the same two colours; without the file the failure is
// logged with the texture's name and path and the frames go on.
TEST_F(LitSceneFrameTest, AStreamedTextureDrawsItsPixelsAndAMissingResourceFileIsLogged)
{
    DataBuilderOptions options;
    options.streamTextures = true;
    Build("streamed", options);
    options.writeTextureResources = false;
    Build("unstreamed", options);
    struct stat info;
    ASSERT_EQ(0, stat((m_Folder + "/streamed/Data/sharedassets0.assets.resS").c_str(), &info));
    EXPECT_EQ(16, info.st_size) << "2 x 2 RGBA32 texels";

    Image image;
    const std::string log = m_Folder + "/streamed.log";
    ASSERT_TRUE(RunAndRead("streamed", "frames-streamed", image, 3, 1, log.c_str()));
    const SceneCamera camera{image.width, image.height};
    int x = 0, y = 0;
    camera.ProjectOnCube(-0.25f, 0.5f, -0.25f, x, y);
    const std::array<int, 3> topFirst = image.At(x, y);
    camera.ProjectOnCube(0.25f, 0.5f, -0.25f, x, y);
    const std::array<int, 3> topSecond = image.At(x, y);
    EXPECT_GT(topFirst[0], topFirst[2] + 20) << "the first colour is orange";
    EXPECT_GT(topSecond[2], topSecond[0] + 20) << "the second colour is blue";
    EXPECT_EQ(std::string::npos, ReadBytes(log).find("async texture load: failed")) << ReadBytes(log);

    const std::string missingLog = m_Folder + "/unstreamed.log";
    Image missing;
    ASSERT_TRUE(RunAndRead("unstreamed", "frames-unstreamed", missing, 3, 1, missingLog.c_str()))
        << "the frames go on without the texture";
    const std::string text = ReadBytes(missingLog);
    EXPECT_NE(std::string::npos, text.find("async texture load: failed to load Checker from " + m_Folder +
                                           "/unstreamed/Data/sharedassets0.assets.resS"))
        << text;
}

// A fully metallic cube inside a baked probe's box shows, on each face in view,
// the probe face its reflected view ray meets times the checker's texel: the top
// face +z (magenta), the face turned left -x (green), the one turned right +x (red).
TEST_F(LitSceneFrameTest, AMetallicCubeInsideABakedProbeReflectsTheProbesFaces)
{
    DataBuilderOptions options;
    options.reflectionProbeMetallic = 1.0f;
    Build("probe", options);
    Image image;
    ASSERT_TRUE(RunAndRead("probe", "probe-frames", image));
    const SceneCamera camera{image.width, image.height};
    struct Case
    {
        float x, y, z; // on the cube, in its own space
        int face;
    };
    const Case cases[] = {
        {-0.25f, 0.5f, -0.25f, 4}, {0.25f, 0.5f, -0.25f, 4}, {-0.2f, 0.0f, -0.5f, 1}, {0.5f, 0.0f, -0.2f, 0}};
    for (const Case& c : cases)
    {
        int x = 0, y = 0;
        camera.ProjectOnCube(c.x, c.y, c.z, x, y);
        const std::array<int, 3> seen = image.At(x, y);
        const ColorRGBA32 face = kSceneProbeFaceColours[c.face];
        bool matched = false;
        for (const ColorRGBA32& texel : kSceneTextureColours)
        {
            const std::array<int, 3> expected = {texel.r * face.r / 255, texel.g * face.g / 255,
                                                 texel.b * face.b / 255};
            bool near = true;
            for (int i = 0; i < 3; i++)
                near = near && std::abs(seen[size_t(i)] - expected[size_t(i)]) <= 4;
            matched = matched || near;
        }
        EXPECT_TRUE(matched) << "at (" << c.x << ", " << c.y << ", " << c.z << ") face " << c.face << ": " << seen[0]
                             << " " << seen[1] << " " << seen[2];
    }
}

// The same cube inside a realtime probe of 16-texel faces: after its first frames
// the top face shows both checker texels times one reflected colour, the sky's
// (bluer than it is red), which the probe drew into its faces.
TEST_F(LitSceneFrameTest, AMetallicCubeInsideARealtimeProbeReflectsTheSkyItDrew)
{
    DataBuilderOptions options;
    options.reflectionProbeMetallic = 1.0f;
    options.reflectionProbeRealtime = true;
    Build("realtime", options);
    Image image;
    const std::string log = m_Folder + "/realtime.log";
    ASSERT_TRUE(RunAndRead("realtime", "realtime-frames", image, 6, 4, log.c_str())) << ReadBytes(log);
    const SceneCamera camera{image.width, image.height};
    std::array<std::array<float, 3>, 2> reflected;
    const float points[2][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}};
    for (int k = 0; k < 2; k++)
    {
        int x = 0, y = 0;
        camera.ProjectOnCube(points[k][0], 0.5f, points[k][1], x, y);
        const std::array<int, 3> seen = image.At(x, y);
        const ColorRGBA32 texel = kSceneTextureColours[k];
        reflected[size_t(k)] = {float(seen[0]) / float(texel.r), float(seen[1]) / float(texel.g),
                                float(seen[2]) / float(texel.b)};
        EXPECT_GT(seen[0] + seen[1] + seen[2], 30) << "the reflection is not black";
    }
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(reflected[0][size_t(c)], reflected[1][size_t(c)], 0.12f) << "channel " << c;
    EXPECT_GT(reflected[0][2], reflected[0][0]) << "the sky is blue";
}

// The fixture's plane is also lightmapped. Its sunlit top and the cube's top face share the
// normal, the sun and the ambient light, so on the same checker texel they differ only by
// the lightmap's decoded RGBM colour (5 * a * rgb) times that texel.
TEST_F(LitSceneFrameTest, ASolidColourCameraClearsToItsColourExactly)
{
    DataBuilderOptions options;
    options.cameraClearFlags = 2;
    const float colour[4] = {51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f, 1.0f};
    std::copy(colour, colour + 4, options.cameraBackground);
    options.lightmappedPlane = true;
    Build("fixture", options);
    Image image;
    ASSERT_TRUE(RunAndRead("fixture", "fixture-frames", image));
    for (const auto& corner : {std::array<int, 2>{1, 1}, std::array<int, 2>{image.width - 2, 1}})
        EXPECT_EQ((std::array<int, 3>{51, 102, 204}), image.At(corner[0], corner[1]));

    const SceneCamera camera{image.width, image.height};
    std::array<std::array<int, 3>, 2> top;
    const float topPoints[2][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}};
    for (int k = 0; k < 2; k++)
    {
        int x = 0, y = 0;
        camera.ProjectOnCube(topPoints[k][0], 0.5f, topPoints[k][1], x, y);
        top[size_t(k)] = image.At(x, y);
    }
    const ColorRGBA32 lightmap = kSceneLightmapTexel;
    const float decoded[3] = {5.0f * lightmap.r * lightmap.a / (255.0f * 255.0f),
                              5.0f * lightmap.g * lightmap.a / (255.0f * 255.0f),
                              5.0f * lightmap.b * lightmap.a / (255.0f * 255.0f)};
    // Sunlit plane points on both sides of the cube (the shadow falls behind it, to the left).
    const float planePoints[][2] = {{0.0f, -1.6f}, {-1.25f, 0.4f}, {1.2f, -1.0f}};
    for (const auto& point : planePoints)
    {
        int x = 0, y = 0;
        camera.Project(point[0], 0.0f, point[1], x, y);
        const std::array<int, 3> seen = image.At(x, y);
        bool matched = false;
        for (int k = 0; k < 2; k++)
        {
            const ColorRGBA32 texel = kSceneTextureColours[k];
            const int channels[3] = {texel.r, texel.g, texel.b};
            bool near = true;
            for (int c = 0; c < 3; c++)
            {
                const float expected = std::min(255.0f, float(top[size_t(k)][size_t(c)]) + channels[c] * decoded[c]);
                near = near && std::abs(float(seen[size_t(c)]) - expected) <= 5.0f;
            }
            matched = matched || near;
        }
        EXPECT_TRUE(matched) << "the plane at (" << point[0] << ", " << point[1] << "): " << seen[0] << " " << seen[1]
                             << " " << seen[2] << "; the top face " << top[0][0] << " " << top[0][1] << " " << top[0][2]
                             << " and " << top[1][0] << " " << top[1][1] << " " << top[1][2];
    }
}
// Particle effects of the builder's sources: red billboards rising from a point
// above the cube and green mesh particles thrown up in front of it.
TEST_F(LitSceneFrameTest, ParticleBillboardsStayInsideTheirBoundsAndMeshParticlesDraw)
{
    DataBuilderOptions options;
    options.effects = {core::string("RedSparks"), core::string("CubeSparks")};
    Build("effects", options);
    Image image;
    ASSERT_TRUE(RunAndRead("effects", "effect-frames", image, 6, 4));
    const SceneCamera camera{image.width, image.height};

    // RedSparks: from (0, 1.2, 0) up at 1 unit a second for at most 0.6 s, 0.2 wide.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int corner = 0; corner < 8; ++corner)
    {
        int x = 0, y = 0;
        camera.Project((corner & 1) ? 0.2f : -0.2f, (corner & 2) ? 1.95f : 1.05f, (corner & 4) ? 0.2f : -0.2f, x, y);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    int red = 0, redOutside = 0, green = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const std::array<int, 3> c = image.At(x, y);
            if (c[0] > 180 && c[1] < 60 && c[2] < 60)
            {
                ++red;
                redOutside += (x < left || x > right || y < top || y > bottom) ? 1 : 0;
            }
            green += (c[1] > 180 && c[0] < 120 && c[2] < 120) ? 1 : 0;
        }
    EXPECT_GT(red, 100) << "no red billboards";
    EXPECT_EQ(0, redOutside) << "red outside x " << left << ".." << right << ", y " << top << ".." << bottom;
    for (const std::array<int, 2>& corner :
         {std::array<int, 2>{2, 2}, {image.width - 3, 2}, {2, image.height - 3}, {image.width - 3, image.height - 3}})
        EXPECT_LT(image.At(corner[0], corner[1])[0] - image.At(corner[0], corner[1])[1], 100);
    EXPECT_GT(green, 100) << "no mesh particles";

    // Fixed seeds: a second run writes the same frame.
    const std::string firstRun = ReadBytes(m_LastFrame);
    Image again;
    ASSERT_TRUE(RunAndRead("effects", "effect-frames-again", again, 6, 4));
    EXPECT_TRUE(firstRun == ReadBytes(m_LastFrame)) << "two runs wrote different frames";
}

// Cameras on the deferred shading and legacy prepass paths draw the default scene as the
// forward camera does: the lit plane beside the cube, and the sun's hard shadow behind it.
TEST_F(LitSceneFrameTest, DeferredAndPrepassCamerasShowTheSceneAndTheSunsShadowAsTheForwardOneDoes)
{
    Build("forward", DataBuilderOptions());
    Image forward;
    ASSERT_TRUE(RunAndRead("forward", "forward-frames", forward));
    const SceneCamera camera{forward.width, forward.height};
    int x = 0, y = 0;
    camera.Project(-0.85f, 0.0f, 0.4f, x, y);
    const std::array<int, 2> shadowPoint{x, y};
    camera.Project(-1.25f, 0.0f, 0.4f, x, y);
    const std::array<int, 2> litPoint{x, y};
    camera.ProjectOnCube(-0.25f, 0.5f, -0.25f, x, y);
    const std::array<int, 2> topPoint{x, y};
    for (int path : {3, 2})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        DataBuilderOptions options;
        options.cameraRenderingPath = path;
        const std::string app = "path" + std::to_string(path);
        Build(app.c_str(), options);
        Image image;
        ASSERT_TRUE(RunAndRead(app.c_str(), (app + "-frames").c_str(), image));
        const int shadowed = image.Brightness(shadowPoint[0], shadowPoint[1]);
        const int lit = image.Brightness(litPoint[0], litPoint[1]);
        EXPECT_LT(shadowed * 4, lit) << "in the cube's shadow " << shadowed << ", beside it " << lit;
        EXPECT_NEAR(forward.Brightness(litPoint[0], litPoint[1]), lit, 24) << "the lit plane";
        EXPECT_NEAR(forward.Brightness(topPoint[0], topPoint[1]), image.Brightness(topPoint[0], topPoint[1]), 24)
            << "the cube's top face";
        EXPECT_EQ(forward.At(2, 2), image.At(2, 2)) << "the sky where nothing is drawn";
    }
}
} // namespace lit_scene_frame_tests
