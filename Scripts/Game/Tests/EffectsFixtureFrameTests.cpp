// The game's image effects and water through the whole player on Mesa, on the
// data builder's effects fixtures (Tools/DataBuilder/EffectsFixture.h), under
// -virtualClock with -write-frames: the bloom brightens the black just outside
// the bright quad and an empty shader field leaves the frame as it was (and no
// build raises a script exception); the
// water mirrors the red cube where the reflection matrix puts it and shows its
// own colour elsewhere, its simple-tagged shader shows no red, the tiled water's
// planar reflection mirrors the cube too; two runs write the same frames. On
// the lake terrain the water covers the basin, leaves the shore as it was and
// mirrors the trees standing in it.
#include "Classes/Tests/ShellTestData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/GameAssembly.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/EffectsFixture.h"
#include "Tools/DataBuilder/TerrainFixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

extern char** environ;

namespace effects_fixture_frames
{
const char* const kFolderVariable = "ORRERY_EFFECTS_FIXTURE_TEST_FOLDER";
constexpr int kFrames = 2; // the last frame read; the player writes one frame fewer than it runs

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
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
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

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string FramePath(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
    return folder + name;
}

// The pixel (top row 0) at which a camera at eye, pitched down (no yaw, 60 degrees
// high), sees a world point.
void ProjectFrom(const float eye[3], float pitchDegrees, const Image& image, float x, float y, float z, int& px,
                 int& py)
{
    const float pitch = pitchDegrees * 3.14159265f / 180.0f;
    const float dx = x - eye[0], dy = y - eye[1], dz = z - eye[2];
    const float forward = -dy * std::sin(pitch) + dz * std::cos(pitch);
    const float up = dy * std::cos(pitch) + dz * std::sin(pitch);
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = float(image.width) / float(image.height);
    px = int((dx / (forward * tanHalf * aspect) * 0.5f + 0.5f) * float(image.width));
    py = image.height - 1 - int((up / (forward * tanHalf) * 0.5f + 0.5f) * float(image.height));
}

// The same for the effects fixture's camera.
void Project(const Image& image, float x, float y, float z, int& px, int& py)
{
    ProjectFrom(kEffectsFixtureCameraPosition, kEffectsFixtureCameraPitchDegrees, image, x, y, z, px, py);
}

// Red well above the other two channels: the cube or its mirror image.
bool IsRed(const std::array<int, 3>& c)
{
    return c[0] > 100 && c[0] > c[1] + 60 && c[0] > c[2] + 60;
}

// The screen box around the cube's mirror image in the water plane y = 0, shrunk a little.
std::array<int, 4> MirroredCubeBox(const Image& image)
{
    std::array<int, 4> box{image.width, -1, image.height, -1}; // left, right, top, bottom
    const float h = kEffectsFixtureCubeSide / 2.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        int x = 0, y = 0;
        Project(image, kEffectsFixtureCubePosition[0] + ((corner & 1) ? h : -h),
                -(kEffectsFixtureCubePosition[1] + ((corner & 2) ? h : -h)),
                kEffectsFixtureCubePosition[2] + ((corner & 4) ? h : -h), x, y);
        box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    }
    return box;
}

int CountRed(const Image& image, const std::array<int, 4>& box)
{
    int red = 0;
    for (int y = std::max(0, box[2]); y <= box[3] && y < image.height; ++y)
        for (int x = std::max(0, box[0]); x <= box[1] && x < image.width; ++x)
            red += IsRed(image.At(x, y)) ? 1 : 0;
    return red;
}

// Exceptions the scripts raise while the builder makes or tears down their behaviours.
int g_BuildExceptions = 0;
bool CountBuildExceptions(LogType, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    g_BuildExceptions += std::strstr(text, "Exception: ") != nullptr ? 1 : 0;
    return true;
}

// With lake: the default lit scene with the calm lake terrain instead of the black one.
[[noreturn]] void BuildDataAndExit(const std::string& dataFolder, int kind, bool lake)
{
    SetLogEntryHandler(CountBuildExceptions);
    bool ok = InitializeEngineNoGraphics();
    if (ok && GetFileSystem() == nullptr)
        ok = FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    ok = ok && RegisterEngineScriptAssemblies() && RegisterGameScriptAssembly();
    const char* arguments[1] = {""};
    ok = ok && InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments);
    DataBuilderOptions options;
    options.audio = false;
    options.assemblies.push_back(core::string(kGameScriptAssembly));
    options.effectsFixture = kind;
    options.lakeTerrain = lake;
    options.lakeTerrainCalm = lake;
    if (!lake)
    {
        options.litScene = false;
        options.cameraClearFlags = 2;
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::copy(black, black + 4, options.cameraBackground);
    }
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), options);
    std::fflush(stdout);
    _exit(!ok ? 3 : g_BuildExceptions != 0 ? 4 : 0);
}

class EffectsFixtureFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Shared.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-effects-XXXXXX"));
        m_Folder = m_Shared->Path();
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override { m_Shared.reset(); }

    // The kind's data under `app`. Every build comes before the first player run:
    // each build's child reruns the test up to its own build.
    void Build(const std::string& app, int kind, bool lake = false)
    {
        EXPECT_EXIT(BuildDataAndExit(m_Folder + "/" + app + "/Data", kind, lake), testing::ExitedWithCode(0), "");
    }
    // Runs the player over the app's data into `frames` until it has written
    // frames 0 to kFrames; reads the last.
    void Run(const std::string& app, const std::string& frames, Image& out)
    {
        const std::string appFolder = m_Folder + "/" + app;
        const std::string folder = m_Folder + "/" + frames;
        mkdir(folder.c_str(), 0755);
        const std::string root = m_Folder + "/root-" + frames;
        const std::string count = std::to_string(kFrames + 2);
        const std::string log = folder + ".log";
        std::vector<const char*> argv = {ORRERY_PLAYER_EXECUTABLE,
                                         "-applicationDir",
                                         appFolder.c_str(),
                                         "-dataRoot",
                                         root.c_str(),
                                         "-virtualClock",
                                         "--frames",
                                         count.c_str(),
                                         "-write-frames",
                                         folder.c_str(),
                                         nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(0, spawned);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player failed; see " << log;
        ASSERT_TRUE(ReadPNG(FramePath(folder, kFrames), out)) << FramePath(folder, kFrames);
    }

    std::string m_Folder;
    std::unique_ptr<testing_support::InheritedTestFolder> m_Shared;
};

// The quad alone, with the bloom, and with the bloom's shader field empty.
TEST_F(EffectsFixtureFrameTest, TheBloomBrightensAroundTheBrightQuadAndAMissingShaderLeavesTheFrame)
{
    Build("quad", kEffectsFixtureBrightQuad);
    Build("bloom", kEffectsFixtureBloom);
    Build("unshaded", kEffectsFixtureBloomWithoutShader);
    Image plain, bloomed, unshaded;
    Run("quad", "quad-frames", plain);
    Run("bloom", "bloom-frames", bloomed);
    Run("unshaded", "unshaded-frames", unshaded);
    ASSERT_EQ(plain.width, bloomed.width);
    ASSERT_EQ(plain.height, bloomed.height);
    // The quad's box in the plain frame: the white pixels.
    std::array<int, 4> box{plain.width, -1, plain.height, -1};
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            if (plain.Brightness(x, y) > 700)
                box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    ASSERT_GT(box[1] - box[0], 8) << "no bright quad in the plain frame";
    ASSERT_GT(box[3] - box[2], 8);
    const int midX = (box[0] + box[1]) / 2, midY = (box[2] + box[3]) / 2;
    const std::array<std::array<int, 2>, 4> outside = {
        {{box[0] - 3, midY}, {box[1] + 3, midY}, {midX, box[2] - 3}, {midX, box[3] + 3}}};
    for (const std::array<int, 2>& p : outside)
    {
        ASSERT_TRUE(plain.Inside(p[0], p[1]));
        EXPECT_LT(plain.Brightness(p[0], p[1]), 30) << p[0] << "," << p[1];
        EXPECT_GT(bloomed.Brightness(p[0], p[1]), plain.Brightness(p[0], p[1]) + 20) << p[0] << "," << p[1];
    }
    // The corners stay black; the missing shader copies the frame unchanged.
    EXPECT_LT(bloomed.Brightness(1, 1), 10);
    EXPECT_EQ(plain.rgba, unshaded.rgba);
    EXPECT_NE(plain.rgba, bloomed.rgba);
}

// The refractive water twice, its simple-tagged shader, and the tiled water.
TEST_F(EffectsFixtureFrameTest, TheWaterMirrorsTheCubeWhereTheReflectionPutsItAndRunsRepeat)
{
    Build("water", kEffectsFixtureWater);
    Build("simple", kEffectsFixtureSimpleWater);
    Build("tiled", kEffectsFixtureTiledWater);
    Image water, again, simple, tiled;
    Run("water", "water-frames", water);
    Run("water", "water-again", again);
    Run("simple", "simple-frames", simple);
    Run("tiled", "tiled-frames", tiled);
    for (int frame = 0; frame <= kFrames; ++frame)
    {
        const std::string first = ReadBytes(FramePath(m_Folder + "/water-frames", frame));
        EXPECT_FALSE(first.empty()) << frame;
        EXPECT_EQ(first, ReadBytes(FramePath(m_Folder + "/water-again", frame))) << "frame " << frame;
    }
    int mirrorX = 0, mirrorY = 0, sideX = 0, sideY = 0, cubeX = 0, cubeY = 0;
    Project(water, kEffectsFixtureCubePosition[0], -kEffectsFixtureCubePosition[1], kEffectsFixtureCubePosition[2],
            mirrorX, mirrorY);
    Project(water, -1.4f, 0.0f, 0.5f, sideX, sideY);
    Project(water, kEffectsFixtureCubePosition[0], kEffectsFixtureCubePosition[1], kEffectsFixtureCubePosition[2],
            cubeX, cubeY);
    ASSERT_TRUE(water.Inside(mirrorX, mirrorY) && water.Inside(sideX, sideY) && water.Inside(cubeX, cubeY));
    const std::array<int, 4> mirrorBox = MirroredCubeBox(water);
    struct Case
    {
        const char* name;
        const Image* image;
        bool mirrored;
    } cases[] = {{"refractive", &water, true}, {"simple", &simple, false}, {"tiled", &tiled, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Image& image = *c.image;
        ASSERT_EQ(water.width, image.width);
        EXPECT_TRUE(IsRed(image.At(cubeX, cubeY))) << "the cube itself";
        const std::array<int, 3> mirror = image.At(mirrorX, mirrorY);
        const std::array<int, 3> side = image.At(sideX, sideY);
        const int red = CountRed(image, mirrorBox);
        if (c.mirrored)
        {
            EXPECT_TRUE(IsRed(mirror)) << mirror[0] << " " << mirror[1] << " " << mirror[2];
            EXPECT_GT(red, 20);
        }
        else
        {
            EXPECT_EQ(0, red);
            EXPECT_EQ(side, mirror);
        }
        EXPECT_NEAR(kEffectsFixtureWaterColour.r, side[0], 6);
        EXPECT_NEAR(kEffectsFixtureWaterColour.g, side[1], 6);
        EXPECT_NEAR(kEffectsFixtureWaterColour.b, side[2], 6);
    }
}

// The lake terrain with and without its water.
TEST_F(EffectsFixtureFrameTest, TheLakeCarriesTheWaterInItsBasinAndMirrorsTheTreesStandingInIt)
{
    LakeTerrainSource lake;
    ASSERT_TRUE(LoadLakeTerrainSource(lake));
    ASSERT_FALSE(lake.trees.empty());
    Build("dry", kEffectsFixtureNone, true);
    Build("lake", kEffectsFixtureLakeWater, true);
    Image dry, wet;
    Run("dry", "dry-frames", dry);
    Run("lake", "lake-frames", wet);
    ASSERT_TRUE(dry.width == wet.width && dry.height == wet.height);
    const Vector3f centre = LakeWaterCentre(lake);
    const float level = centre.y;
    auto project = [&](const Vector3f& p, int& x, int& y)
    {
        ProjectFrom(kSceneCameraPosition, kSceneCameraPitchDegrees, wet, p.x, p.y, p.z, x, y);
        return wet.Inside(x, y);
    };
    auto difference = [&](int x, int y)
    {
        const std::array<int, 3> a = dry.At(x, y), b = wet.At(x, y);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    // Over the plane's square, on a grid: where the terrain lies well below the level the
    // frame changes (but where a crown or the scene's cube stands in front); where it lies
    // well above (the shore, under which the square's corners pass) it does not.
    const float half = LakeWaterSide(lake) / 2.0f - 1.0f;
    int water = 0, changed = 0, shore = 0, redness = 0;
    for (float dz = -half; dz <= half; dz += 1.5f)
        for (float dx = -half; dx <= half; dx += 1.5f)
        {
            const float height = lake.position.y + lake.Height(lake.lakeX + dx, lake.lakeZ + dz);
            int x = 0, y = 0;
            if (std::abs(height - level) < 0.5f || !project(centre + Vector3f(dx, height - level, dz), x, y))
                continue;
            if (height > level)
            {
                ++shore;
                EXPECT_EQ(0, difference(x, y)) << "the shore at " << dx << ", " << dz << " (" << x << "," << y << ")";
            }
            else if (++water && difference(x, y) > 30)
            {
                ++changed;
                redness += wet.At(x, y)[0] - wet.At(x, y)[2];
            }
        }
    ASSERT_GE(water, 20);
    EXPECT_GE(shore, 20);
    EXPECT_GT(changed * 10, water * 6) << changed << " of " << water << " points on the water";
    ASSERT_GT(changed, 0);
    redness /= changed;
    // Each crown's middle mirrored in the level shows the crown's red on the water, where the
    // dry basin shows sand (but where a nearer crown covers the mirror image in both frames).
    auto crownColoured = [](const std::array<int, 3>& c) { return c[0] > c[1] + 40 && c[0] > c[2] + 40; };
    int mirrors = 0;
    for (const Vector2f& at : lake.trees)
    {
        const float foot = lake.position.y + lake.Height(at.x, at.y);
        ASSERT_LT(foot, level) << "a tree out of the water";
        const float crown = foot + lake.treeHeight * 0.6f;
        ASSERT_GT(crown, level);
        int x = 0, y = 0;
        ASSERT_TRUE(project(Vector3f(lake.position.x + at.x, 2.0f * level - crown, lake.position.z + at.y), x, y));
        if (crownColoured(dry.At(x, y)))
            continue;
        ++mirrors;
        const std::array<int, 3> c = wet.At(x, y);
        EXPECT_GT(c[0] - c[2], redness + 40)
            << at.x << ", " << at.y << " at " << x << "," << y << ": " << c[0] << " " << c[1] << " " << c[2];
    }
    EXPECT_GE(mirrors, 2);
}
} // namespace effects_fixture_frames
