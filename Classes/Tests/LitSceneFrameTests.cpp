// The frames the player writes on Mesa under -virtualClock: the default scene's
// textured cube on its plane under the sky, lit by the sun and throwing its
// shadow; a fixture whose camera clears to a solid colour; two runs giving the
// same pixels; the cube's texture streamed from its resource file, and missing;
// a quad drawn by a procedural material, generated, cached on disk, or left to
// its placeholder; the cube made metallic inside a baked, then a realtime,
// reflection probe, beside a sphere lit by baked light probes; the plane lightmapped.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Tools/DataBuilder/AdditiveLightmapFixture.h"
#include "Tools/DataBuilder/EffectSources.h"
#include "Tools/DataBuilder/LightProbeFixture.h"
#include "Tools/DataBuilder/GIFixture.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Tools/DataBuilder/MotionVectorFixture.h"
#include "Tools/DataBuilder/SplashFixture.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <lz4.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <set>
#include <unistd.h>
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
    // The screen rectangle around the eight corners of the world box lo..hi.
    std::array<int, 4> ProjectBox(const std::array<float, 3>& lo, const std::array<float, 3>& hi) const
    {
        std::array<int, 4> box{width, -1, height, -1}; // left, right, top, bottom
        for (int corner = 0; corner < 8; ++corner)
        {
            int x = 0, y = 0;
            Project((corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2], x, y);
            box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
        }
        return box;
    }
};

// A pixel of the effects' sheet tile in its colour.
template <int Tile> bool IsSheetTile(const std::array<int, 3>& c)
{
    const ColorRGBA32 t = kEffectSheetTileColours[Tile];
    return std::abs(c[0] - t.r) <= 12 && std::abs(c[1] - t.g) <= 12 && std::abs(c[2] - t.b) <= 12;
}

namespace oe = OrreryEngine;
const char* const kStopAssembly = "ParticleStopTests.dll";
const char* const kStopNameSpace = "ParticleStopTests";

// The name of the game object of a script object's native component ("" for none).
std::string OwnerName(const void* managed)
{
    Object* native = Object::IDToPointer(
        Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(const_cast<void*>(managed))));
    if (native == nullptr || !native->Is<Orrery::Component>())
        return "";
    return static_cast<Orrery::Component*>(native)->GetGameObject().GetName();
}

// The owners of every "OnParticleSystemStopped" the scripts receive, and, per
// update of the callback effect's script, whether the destroying effect still exists.
std::vector<std::string>& StoppedOwners()
{
    static std::vector<std::string> s_Owners;
    return s_Owners;
}
std::vector<bool>& DestroyedEffectPresent()
{
    static std::vector<bool> s_Present;
    return s_Present;
}
// The name of a script object's native game object ("" for none).
std::string GameObjectName(const void* managed)
{
    Object* native = managed == nullptr ? nullptr
                                        : Object::IDToPointer(Scripting::GetInstanceIDFor(
                                              reinterpret_cast<ScriptingObjectPtr>(const_cast<void*>(managed))));
    return native != nullptr && native->Is<GameObject>() ? static_cast<GameObject*>(native)->GetName() : "";
}

// The game objects named by every "OnParticleCollision" the ledge's script receives.
std::vector<std::string>& CollisionPartners()
{
    static std::vector<std::string> s_Partners;
    return s_Partners;
}

// The owners of every "OnParticleTrigger" the scripts receive.
std::vector<std::string>& TriggerOwners()
{
    static std::vector<std::string> s_Owners;
    return s_Owners;
}

class StopLog : public oe::MonoBehaviour
{
public:
    void OnParticleSystemStopped() { StoppedOwners().push_back(OwnerName(this)); }
    void Update()
    {
        if (OwnerName(this) == "StopCallback")
            DestroyedEffectPresent().push_back(FindActiveTransformWithPath("StopDestroy") != nullptr);
    }
};

class CollisionLog : public oe::MonoBehaviour
{
public:
    void OnParticleCollision(oe::GameObject* other) { CollisionPartners().push_back(GameObjectName(other)); }
};

class TriggerLog : public oe::MonoBehaviour
{
public:
    void OnParticleTrigger() { TriggerOwners().push_back(OwnerName(this)); }
};

void RegisterStopScripts()
{
    corvid::AddAssembly(kStopAssembly,
                        [](corvid::Image* image)
                        {
                            CORVID_CLASS(image, StopLog, kStopNameSpace, "StopLog")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&StopLog::OnParticleSystemStopped>("OnParticleSystemStopped")
                                .Method<&StopLog::Update>("Update")
                                .Register();
                            CORVID_CLASS(image, CollisionLog, kStopNameSpace, "CollisionLog")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&CollisionLog::OnParticleCollision>("OnParticleCollision")
                                .Register();
                            CORVID_CLASS(image, TriggerLog, kStopNameSpace, "TriggerLog")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&TriggerLog::OnParticleTrigger>("OnParticleTrigger")
                                .Register();
                        });
}

const char* const kMotionAssembly = "MotionViewTests.dll";
const char* const kMotionNameSpace = "MotionViewTests";

// Asks its camera for depth and motion vectors (depth texture mode 5), which scenes do not store.
class MotionCamera : public oe::MonoBehaviour
{
public:
    void Awake()
    {
        ::Object* native =
            ::Object::IDToPointer(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(this)));
        if (native != nullptr && native->Is<Orrery::Component>())
            if (::Camera* camera = static_cast<Orrery::Component*>(native)->GetGameObject().QueryComponent<::Camera>())
                camera->SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    }
};

void RegisterMotionScripts()
{
    corvid::AddAssembly(kMotionAssembly,
                        [](corvid::Image* image)
                        {
                            CORVID_CLASS(image, MotionCamera, kMotionNameSpace, "MotionCamera")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&MotionCamera::Awake>("Awake")
                                .Register();
                        });
}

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
    // `extra` switches follow the others; `rootName` names the data root (default "root-<frames>").
    bool RunAndRead(const char* app, const char* frames, Image& out, int count = 3, int read = 1,
                    const char* log = nullptr, std::vector<const char*> extra = {}, const char* rootName = nullptr)
    {
        const std::string folder = m_Folder + "/" + frames;
        mkdir(folder.c_str(), 0755);
        const std::string appFolder = m_Folder + "/" + app;
        const std::string root = m_Folder + "/" + (rootName != nullptr ? rootName : "root-" + std::string(frames));
        const std::string frameCount = std::to_string(count);
        std::vector<const char*> argv = {
            ORRERY_PLAYER_EXECUTABLE, "-applicationDir", appFolder.c_str(),  "-dataRoot",     root.c_str(),
            "-virtualClock",          "--frames",        frameCount.c_str(), "-write-frames", folder.c_str()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (log != nullptr)
        {
            posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        const int spawned =
            posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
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
// The scene also holds the white sphere between baked light probes (metallic surfaces
// show their reflection alone, so the probes' light on the cube and plane is not seen).
TEST_F(LitSceneFrameTest, AMetallicCubeInsideABakedProbeReflectsTheProbesFaces)
{
    DataBuilderOptions options;
    options.reflectionProbeMetallic = 1.0f;
    options.lightProbeSphere = true;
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

    // The white spheres: the sun adds the same to each channel, the probes' blend (three
    // quarters of the first colour, a quarter of the second) its own colour, whatever the
    // normal. The second asks for its proxy volume, which OpenGL ES lacks: it blends probes too.
    float blend[3];
    for (int c = 0; c < 3; c++)
        blend[c] = 255.0f * (kSceneProbeSphereFirstWeight * kSceneProbeColours[0][c] +
                             (1.0f - kSceneProbeSphereFirstWeight) * kSceneProbeColours[1][c]);
    for (int k = 0; k < 2; k++)
    {
        const float* s = kSceneProbeSpherePositions[k];
        int cx = 0, cy = 0, ex = 0, ey = 0;
        camera.Project(s[0], s[1], s[2], cx, cy);
        camera.Project(s[0] + 0.5f, s[1], s[2], ex, ey);
        const int radius = std::abs(ex - cx);
        ASSERT_GT(radius, 6);
        ASSERT_TRUE(cx - radius >= 0 && cx + radius < image.width && cy - radius >= 0 && cy + radius < image.height)
            << "sphere " << k << " is not whole in the frame";
        int checked = 0;
        for (int dy = -radius; dy <= radius; dy++)
            for (int dx = -radius; dx <= radius; dx++)
            {
                if (dx * dx + dy * dy > radius * radius / 2)
                    continue;
                const std::array<int, 3> seen = image.At(cx + dx, cy + dy);
                if (std::max({seen[0], seen[1], seen[2]}) >= 250)
                    continue; // saturated where the sun is strongest
                checked++;
                const bool near = std::abs(float(seen[0] - seen[1]) - (blend[0] - blend[1])) <= 4.0f &&
                                  std::abs(float(seen[2] - seen[1]) - (blend[2] - blend[1])) <= 4.0f;
                ASSERT_TRUE(near) << "sphere " << k << " at (" << dx << ", " << dy << ") from its centre: " << seen[0]
                                  << " " << seen[1] << " " << seen[2];
            }
        EXPECT_GT(checked, radius) << "unsaturated pixels of sphere " << k;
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
    // A text mesh in the built-in font against the clear colour, above the cube.
    DataBuilderGameObject text;
    text.name = "Text";
    text.text = "Orrery";
    text.characterSize = 0.15f;
    const std::array<float, 3> textAt = {0.0f, 2.05f, -1.5f};
    text.position = Vector3f(textAt[0], textAt[1], textAt[2]);
    options.sceneObjects = {{text}};
    Build("fixture", options);
    Image image;
    ASSERT_TRUE(RunAndRead("fixture", "fixture-frames", image));
    for (const auto& corner : {std::array<int, 2>{1, 1}, std::array<int, 2>{image.width - 2, 1}})
        EXPECT_EQ((std::array<int, 3>{51, 102, 204}), image.At(corner[0], corner[1]));

    // 16-pixel glyphs at 0.015 units a pixel: "Orrery" is about 0.85 x 0.28 units around its centre.
    {
        const SceneCamera view{image.width, image.height};
        const std::array<int, 4> box = view.ProjectBox({textAt[0] - 0.55f, textAt[1] - 0.2f, textAt[2]},
                                                       {textAt[0] + 0.55f, textAt[1] + 0.2f, textAt[2]});
        ASSERT_GT(box[0], 4);
        ASSERT_LT(box[1], image.width - 5);
        int glyphPixels = 0, strayPixels = 0;
        for (int y = std::max(box[2] - 4, 0); y <= std::min(box[3] + 4, image.height - 1); y++)
            for (int x = 0; x < image.width; x++)
            {
                const bool background = image.At(x, y) == std::array<int, 3>{51, 102, 204};
                if (x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3])
                    glyphPixels += background ? 0 : 1;
                else
                    strayPixels += background ? 0 : 1;
            }
        EXPECT_GT(glyphPixels, 30) << "inside " << box[0] << ".." << box[1] << " x " << box[2] << ".." << box[3];
        EXPECT_EQ(0, strayPixels);
    }
    // The glyphs are rasterised and packed the same way each run: the same frame again.
    {
        const std::string firstRun = ReadBytes(m_LastFrame);
        Image again;
        ASSERT_TRUE(RunAndRead("fixture", "fixture-frames-again", again));
        EXPECT_TRUE(firstRun == ReadBytes(m_LastFrame)) << "two runs wrote different frames";
    }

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
// A point light of range 0.6 in front of the cube on the fixture (the solid-colour camera): every pixel
// it brightens lies inside the screen rectangle of its range's bounding box, the most its
// additive pass's scissor rectangle may cover, and it brightens the plane under it.
TEST_F(LitSceneFrameTest, APointLightBrightensPixelsOnlyInsideItsScissorRectangle)
{
    DataBuilderOptions options;
    options.cameraClearFlags = 2;
    Build("unlit-fixture", options);
    const Vector3f position(0.3f, 0.25f, -1.3f);
    options.pointLightRange = 0.6f;
    options.pointLightIntensity = 3.0f;
    options.pointLightPosition = position;
    Build("point-fixture", options);
    Image before, after;
    ASSERT_TRUE(RunAndRead("unlit-fixture", "unlit-fixture-frames", before));
    ASSERT_TRUE(RunAndRead("point-fixture", "point-fixture-frames", after));
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    const SceneCamera camera{after.width, after.height};

    int left = after.width, right = -1, top = after.height, bottom = -1;
    for (int corner = 0; corner < 8; corner++)
    {
        int x = 0, y = 0;
        camera.Project(position.x + ((corner & 1) ? 0.6f : -0.6f), position.y + ((corner & 2) ? 0.6f : -0.6f),
                       position.z + ((corner & 4) ? 0.6f : -0.6f), x, y);
        left = std::min(left, x - 1);
        right = std::max(right, x + 1);
        top = std::min(top, y - 1);
        bottom = std::max(bottom, y + 1);
    }
    ASSERT_LT(float(right - left) * float(bottom - top), 0.5f * float(after.width) * float(after.height))
        << "rectangle x " << left << ".." << right << ", y " << top << ".." << bottom << " of " << after.width << " x "
        << after.height;

    int brightened = 0, outside = 0, darkened = 0;
    for (int y = 0; y < after.height; y++)
        for (int x = 0; x < after.width; x++)
        {
            const int change = after.Brightness(x, y) - before.Brightness(x, y);
            darkened += change < -3 ? 1 : 0;
            if (change <= 3)
                continue;
            brightened++;
            outside += x < left || x > right || y < top || y > bottom ? 1 : 0;
        }
    int footX = 0, footY = 0;
    camera.Project(position.x, 0.0f, position.z, footX, footY);
    EXPECT_GT(after.Brightness(footX, footY), before.Brightness(footX, footY) + 100) << "the plane under the light";
    EXPECT_GT(brightened, 30);
    EXPECT_EQ(0, outside) << "rectangle x " << left << ".." << right << ", y " << top << ".." << bottom;
    EXPECT_EQ(0, darkened) << "an additive light only adds";
}
// Particle effects of the builder's sources: red billboards rising from a point
// above the cube, green mesh particles thrown up in front of it, blue trails
// left of it and gold sparks of a sub-emitter right of it; two short effects stop;
// magenta drops of a fountain land on a ledge (a static box collider right of the
// cube); billboards behind it, left, turn from orange to violet over their life;
// particles low in front of it light the plane cyan; pale motes drift under noise;
// pink billboards leave a cone above it, right, and teal ones a sphere's shell, left;
// yellow drops bounce off a collision plane far left, and mint billboards far right
// die entering a trigger box; billboards behind it, right, step through a sheet's four tiles.
TEST_F(LitSceneFrameTest, ParticleBillboardsStayInsideTheirBoundsAndMeshParticlesDraw)
{
    DataBuilderOptions options;
    options.effects = {core::string("RedSparks"),   core::string("CubeSparks"),    core::string("BlueTrails"),
                       core::string("GoldSpawner"), core::string("GoldSparks"),    core::string("StopCallback"),
                       core::string("StopDestroy"), core::string("CyanLamp"),      core::string("MagentaFountain"),
                       core::string("ColourRise"),  core::string("NoisyMotes"),    core::string("ConeFountain"),
                       core::string("SphereShell"), core::string("BouncingDrops"), core::string("TriggerSwarm"),
                       core::string("SheetRise")};
    // The ledge: its top face at y 0.4, under MagentaFountain's emitter.
    DataBuilderGameObject ledge;
    ledge.name = "Ledge";
    ledge.position = Vector3f(1.2f, 0.3f, 0.8f);
    ledge.boxSize = Vector3f(0.6f, 0.2f, 0.6f);
    options.sceneObjects = {{ledge}};
    Build("effects", options);
    // The same scene with a script on both short effects, run inside a child: the one
    // with stop action 3 hears it stopped once, the one with stop action 2 is destroyed;
    // the ledge's script hears the fountain's particles collide with it.
    DataBuilderOptions scripted = options;
    scripted.assemblies.push_back(core::string(kStopAssembly));
    scripted.scripts.push_back({core::string("StopLog"), core::string(kStopNameSpace), core::string(kStopAssembly), 0});
    scripted.scripts.push_back(
        {core::string("CollisionLog"), core::string(kStopNameSpace), core::string(kStopAssembly), 0});
    scripted.scripts.push_back(
        {core::string("TriggerLog"), core::string(kStopNameSpace), core::string(kStopAssembly), 0});
    scripted.sceneObjects[0][0].behaviours = {DataBuilderBehaviour(1)};
    scripted.effectBehaviours = {{core::string("StopCallback"), DataBuilderBehaviour(0)},
                                 {core::string("StopDestroy"), DataBuilderBehaviour(0)},
                                 {core::string("TriggerSwarm"), DataBuilderBehaviour(2)}};
    Build("effects-scripted", scripted);
    const std::string scriptedFrames = m_Folder + "/effect-frames-scripted";
    mkdir(scriptedFrames.c_str(), 0755);
    EXPECT_EXIT(
        {
            EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                        EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
            // A frame count would end the process inside the player: the run is ended by the system instead.
            UIControlInput::postScript("wait 0.7\nterminate\n");
            const int status =
                test_player::Run({"-applicationDir", m_Folder + "/effects-scripted", "-dataRoot",
                                  m_Folder + "/root-scripted", "-virtualClock", "-write-frames", scriptedFrames},
                                 &RegisterStopScripts);
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            std::string stopped;
            for (const std::string& owner : StoppedOwners())
                stopped += owner + "\n";
            checks.Expect(StoppedOwners() == std::vector<std::string>{"StopCallback"},
                          "only the callback effect hears OnParticleSystemStopped, once:\n" + stopped);
            const std::vector<bool>& present = DestroyedEffectPresent();
            std::string updates;
            for (bool p : present)
                updates += p ? '1' : '0';
            checks.Expect(!present.empty() && present.front() && !present.back() &&
                              std::is_sorted(present.rbegin(), present.rend()),
                          "the destroying effect exists, then is gone for good: " + updates);
            const std::vector<std::string>& partners = CollisionPartners();
            checks.Expect(!partners.empty() &&
                              std::all_of(partners.begin(), partners.end(),
                                          [](const std::string& name) { return name == "MagentaFountain"; }),
                          "the ledge hears OnParticleCollision from the fountain only (" +
                              std::to_string(partners.size()) + " messages)");
            const std::vector<std::string>& triggered = TriggerOwners();
            checks.Expect(!triggered.empty() &&
                              std::all_of(triggered.begin(), triggered.end(),
                                          [](const std::string& name) { return name == "TriggerSwarm"; }),
                          "the trigger effect's script hears OnParticleTrigger (" + std::to_string(triggered.size()) +
                              " messages)");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
    Image image;
    // Frame 4 for most effects; frame 18 (about 0.6 s in) once the fountain's first drops have landed.
    ASSERT_TRUE(RunAndRead("effects", "effect-frames", image, 20, 4));
    Image late;
    ASSERT_TRUE(ReadPNG(m_Folder + "/effect-frames/frame-00018.png", late));
    const SceneCamera camera{image.width, image.height};

    // Each effect's colour, and the world box its particles cannot leave.
    struct Effect
    {
        const char* name;
        bool (*colour)(const std::array<int, 3>&);
        std::array<float, 3> lo, hi;
        int least;
    };
    const Effect effects[] = {
        // RedSparks: from (0, 1.2, 0) up at 1 unit a second for at most 0.6 s, 0.2 wide.
        {"red billboards",
         [](const std::array<int, 3>& c) { return c[0] > 180 && c[1] < 60 && c[2] < 60; },
         {-0.2f, 1.05f, -0.2f},
         {0.2f, 1.95f, 0.2f},
         100},
        // BlueTrails: trail strips only, from (-0.6, 0.2, -1.4) up at 1.2 units a second for at most 0.7 s.
        {"trails",
         [](const std::array<int, 3>& c) { return c[2] > 200 && c[0] < 80 && c[1] < 110; },
         {-0.85f, 0.1f, -1.65f},
         {-0.35f, 1.15f, -1.15f},
         50},
        // GoldSparks: born along the invisible spawners' path from (0.7, 0.2, -1.4) up at 1 unit a
        // second for at most 0.7 s, drifting 0.06 at most.
        {"sub-emitter particles",
         [](const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 160 && c[2] < 90; },
         {0.55f, 0.1f, -1.55f},
         {0.85f, 1.0f, -1.25f},
         30},
        // ColourRise: from (-1.1, 0.3, 0.8) up at 1 unit a second for 1 s; orange while young, violet when old.
        {"young particles' colour",
         [](const std::array<int, 3>& c) { return c[0] > 235 && c[1] > 100 && c[1] < 180 && c[2] < 40; },
         {-1.2f, 0.2f, 0.7f},
         {-1.0f, 1.4f, 0.9f},
         20},
        {"old particles' colour",
         [](const std::array<int, 3>& c) { return c[0] < 150 && c[1] < 40 && c[2] > 200; },
         {-1.2f, 0.2f, 0.7f},
         {-1.0f, 1.4f, 0.9f},
         20},
        // SphereShell: born on a shell of radius 0.3 at (-0.55, 2.2, 0), drifting out at 0.05 a second
        // for 0.8 s, 0.08 wide.
        {"sphere shell particles",
         [](const std::array<int, 3>& c) { return c[0] < 30 && c[1] > 130 && c[1] < 175 && c[2] > 130 && c[2] < 175; },
         {-0.93f, 1.82f, -0.38f},
         {-0.17f, 2.58f, 0.38f},
         30},
    };
    auto expectInsideOnly = [&](const Image& frame, const Effect& effect)
    {
        const std::array<int, 4> box = camera.ProjectBox(effect.lo, effect.hi);
        int inside = 0, outside = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                if (effect.colour(frame.At(x, y)))
                    ++((x < box[0] || x > box[1] || y < box[2] || y > box[3]) ? outside : inside);
        EXPECT_GT(inside, effect.least) << "no " << effect.name;
        EXPECT_EQ(0, outside) << effect.name << " outside x " << box[0] << ".." << box[1] << ", y " << box[2] << ".."
                              << box[3];
    };
    for (const Effect& effect : effects)
        expectInsideOnly(image, effect);
    // MagentaFountain: from (1.2, 0.45, 0.8) up at 1.5 units a second in a cone of 8 degrees, falling
    // under gravity onto the ledge's top face (y 0.4) and resting there; none falls past it.
    const Effect fountain = {"fountain drops on the ledge",
                             [](const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 80 && c[2] > 200; },
                             {0.9f, 0.38f, 0.5f},
                             {1.5f, 0.7f, 1.1f},
                             30};
    expectInsideOnly(late, fountain);
    // ConeFountain: from a disc of radius 0.1 at (0.55, 1.1, 0) up at 1.5 units a second for 1 s
    // within 10 degrees of the axis, 0.12 wide at most.
    // Read late, when its oldest particles are furthest from the axis.
    const Effect cone = {"cone particles",
                         [](const std::array<int, 3>& c)
                         { return c[0] > 230 && c[1] > 130 && c[1] < 175 && c[2] > 185 && c[2] < 225; },
                         {0.13f, 1.04f, -0.42f},
                         {0.97f, 2.66f, 0.42f},
                         30};
    expectInsideOnly(late, cone);
    // BouncingDrops: from (-0.75, 1.5, 1.5) straight down at 1.5 units a second onto the plane at y 0.9,
    // back up to 1.5 at most within their 0.8 s; 0.08 wide.
    const Effect bounced = {"drops above the collision plane",
                            [](const std::array<int, 3>& c)
                            { return c[0] > 235 && c[1] > 235 && c[2] > 80 && c[2] < 150; },
                            {-0.85f, 0.85f, 1.4f},
                            {-0.65f, 1.6f, 1.6f},
                            20};
    expectInsideOnly(late, bounced);
    // TriggerSwarm: from (0.3, 0.05, -2.6) straight up at 1.5 units a second, killed entering the
    // trigger box whose bottom is at y 0.5; 0.08 wide.
    const Effect triggered = {"particles below the trigger box",
                              [](const std::array<int, 3>& c)
                              { return c[0] > 50 && c[0] < 110 && c[1] > 230 && c[2] > 150 && c[2] < 210; },
                              {0.2f, 0.0f, -2.7f},
                              {0.4f, 0.56f, -2.5f},
                              20};
    expectInsideOnly(late, triggered);
    // SheetRise: from (1.25, 1.2, 1.6) up at 1 unit a second for 1 s, 0.12 wide, a quarter of its
    // life on each tile in frame order: each tile's colour only in its box, and higher than the one before.
    double tileRows[4] = {0, 0, 0, 0};
    for (int tile = 0; tile < 4; ++tile)
    {
        SCOPED_TRACE(testing::Message() << "tile " << tile);
        bool (*const tileColour[4])(const std::array<int, 3>&) = {&IsSheetTile<0>, &IsSheetTile<1>, &IsSheetTile<2>,
                                                                  &IsSheetTile<3>};
        const Effect sheet = {"sheet tile colour", tileColour[tile], {1.15f, 1.1f, 1.5f}, {1.35f, 2.3f, 1.7f}, 20};
        expectInsideOnly(image, sheet);
        int count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (sheet.colour(image.At(x, y)))
                    tileRows[tile] += y, ++count;
        tileRows[tile] /= std::max(count, 1);
        if (tile > 0)
        {
            EXPECT_LT(tileRows[tile] + 30.0, tileRows[tile - 1]) << "not above the tile before";
        }
    }
    for (const std::array<int, 2>& corner :
         {std::array<int, 2>{2, 2}, {image.width - 3, 2}, {2, image.height - 3}, {image.width - 3, image.height - 3}})
        EXPECT_LT(image.At(corner[0], corner[1])[0] - image.At(corner[0], corner[1])[1], 100);
    int green = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const std::array<int, 3> c = image.At(x, y);
            green += (c[1] > 180 && c[0] < 120 && c[2] < 120) ? 1 : 0;
        }
    EXPECT_GT(green, 100) << "no mesh particles";

    // Colour over lifetime: the young (orange) particles are drawn below the old (violet) ones.
    double youngRow = 0.0, oldRow = 0.0;
    int young = 0, old = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            if (effects[3].colour(image.At(x, y)))
                youngRow += y, ++young;
            if (effects[4].colour(image.At(x, y)))
                oldRow += y, ++old;
        }
    ASSERT_TRUE(young > 0 && old > 0);
    EXPECT_GT(youngRow / young, oldRow / old + 50.0) << "young particles are not below old ones";

    // CyanLamp's lights, of range 0.45 at (-0.45, 0.1, -2.2): cyan (no red) added to the plane's orange
    // cell beside them, against the same cell out of their reach.
    int x = 0, y = 0;
    camera.Project(-0.3f, 0.0f, -2.2f, x, y);
    const std::array<int, 3> lit = image.At(x, y);
    camera.Project(-0.3f, 0.0f, -1.0f, x, y);
    const std::array<int, 3> unlit = image.At(x, y);
    EXPECT_GT(lit[1], unlit[1] + 60) << "green " << lit[1] << " against " << unlit[1];
    EXPECT_GT(lit[2], unlit[2] + 20) << "blue " << lit[2] << " against " << unlit[2];
    EXPECT_NEAR(lit[0], unlit[0], 4) << "red";

    // Fixed seeds: a second run writes the same frame, and so did the scripted one.
    const std::string firstRun = ReadBytes(m_LastFrame);
    Image again;
    ASSERT_TRUE(RunAndRead("effects", "effect-frames-again", again, 20, 18));
    EXPECT_TRUE(ReadBytes(m_Folder + "/effect-frames/frame-00018.png") == ReadBytes(m_LastFrame))
        << "two runs wrote different late frames";
    ASSERT_TRUE(ReadPNG(m_Folder + "/effect-frames-again/frame-00004.png", again));
    m_LastFrame = m_Folder + "/effect-frames-again/frame-00004.png";
    EXPECT_TRUE(firstRun == ReadBytes(m_LastFrame)) << "two runs wrote different frames";
    EXPECT_TRUE(firstRun == ReadBytes(scriptedFrames + "/frame-00004.png")) << "the scripted run drew differently";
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
// The spot-light scene on all three paths: the cube's hard shadow lies on the plane on the far
// side from the spot, where only the ambient light is left, so every path reads the same there and
// beside it; a second deferred run writes the same frame.
TEST_F(LitSceneFrameTest, EveryPathShowsTheSpotLightsHardShadowAndDeferredFramesRepeat)
{
    std::map<int, Image> frames;
    for (int path : {1, 2, 3})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        DataBuilderOptions options;
        options.spotShadowLight = true;
        options.cameraRenderingPath = path;
        const std::string app = "spot" + std::to_string(path);
        Build(app.c_str(), options);
        Image& image = frames[path];
        ASSERT_TRUE(RunAndRead(app.c_str(), (app + "-frames").c_str(), image));
        const SceneCamera view{image.width, image.height};
        int x = 0, y = 0;
        // Both in one cell of the plane's checker; the ray from the spot to the first crosses the cube.
        view.Project(-1.2f, 0.0f, 0.3f, x, y);
        const int shadowed = image.Brightness(x, y);
        view.Project(-1.2f, 0.0f, 1.4f, x, y);
        const int lit = image.Brightness(x, y);
        EXPECT_LT(shadowed * 4, lit) << "in the cube's shadow " << shadowed << ", beside it " << lit;
        const Image& forward = frames[1];
        EXPECT_NEAR(forward.Brightness(x, y), lit, 24) << "the lit plane";
        view.Project(-1.2f, 0.0f, 0.3f, x, y);
        EXPECT_NEAR(forward.Brightness(x, y), shadowed, 6) << "the shadow keeps only the ambient light";
    }
    const std::string first = ReadBytes(m_LastFrame);
    Image again;
    ASSERT_TRUE(RunAndRead("spot3", "spot3-frames-again", again));
    EXPECT_TRUE(first == ReadBytes(m_LastFrame)) << "two deferred runs wrote different frames";
}

// A camera with depth texture mode 5 over the cube falling onto the plane, its motion vectors
// shown over the whole view: motion texels lie only where the cube is, and some frames have them.
TEST_F(LitSceneFrameTest, MotionTexelsLieOnlyWhereTheFallingCubeIs)
{
    DataBuilderOptions options;
    options.motionVectorView = true;
    options.assemblies.push_back(core::string(kMotionAssembly));
    options.scripts.push_back(
        {core::string("MotionCamera"), core::string(kMotionNameSpace), core::string(kMotionAssembly), 0});
    options.sceneObjects = {{}};
    options.cameraBehaviours = {DataBuilderBehaviour(0)};
    Build("motion", options);
    const std::string frames = m_Folder + "/motion-frames";
    mkdir(frames.c_str(), 0755);
    EXPECT_EXIT(
        {
            EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                        EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
            UIControlInput::postScript("wait 0.5\nterminate\n");
            const int status = test_player::Run({"-applicationDir", m_Folder + "/motion", "-dataRoot",
                                                 m_Folder + "/root-motion", "-virtualClock", "-write-frames", frames},
                                                &RegisterMotionScripts);
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
    Image image;
    ASSERT_TRUE(ReadPNG(frames + "/frame-00004.png", image));
    const SceneCamera camera{image.width, image.height};
    // The cube (yawed, its corners within 0.71 of its axis) from its start down to the plane.
    std::array<int, 4> box =
        camera.ProjectBox({-0.75f, 0.0f, -0.75f}, {0.75f, kSceneMotionCubeStartHeight + 0.75f, 0.75f});
    box = {box[0] - 3, box[1] + 3, box[2] - 3, box[3] + 3};
    int inside = 0, framesWithMotion = 0, frame = 4;
    for (;; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        if (!ReadPNG(frames + name, image))
            break;
        int here = 0, outside = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const std::array<int, 3> c = image.At(x, y);
                if (c[0] > 40 || c[1] > 40)
                    ++((x < box[0] || x > box[1] || y < box[2] || y > box[3]) ? outside : here);
            }
        EXPECT_EQ(0, outside) << "frame " << frame << ": motion outside x " << box[0] << ".." << box[1] << ", y "
                              << box[2] << ".." << box[3];
        inside += here;
        framesWithMotion += here > 100 ? 1 : 0;
    }
    EXPECT_GE(frame, 12) << "the player wrote too few frames";
    EXPECT_GE(framesWithMotion, 5) << inside << " motion texels in all, frames 4 to " << frame - 1;
}
// The scene's procedural quad, drawn by a material of Content/Procedural/Checker.txt
// (red and green cells, four a side) with the switch on: the worker generates the
// checker, the quad shows only the placeholder or the checker until it does, and
// the material's cache folder keeps the texture. A package of other colours under
// the same hash finds the first run's texture; a cache file cut short is
// regenerated and rewritten. Without the switch the quad keeps its blue placeholder.
TEST_F(LitSceneFrameTest, AProceduralQuadShowsItsCheckerAndKeepsItInTheDiskCache)
{
    DataBuilderOptions options;
    options.proceduralPackage = "Checker";
    Build("procedural", options);
    options.proceduralPackage = "CheckerOther";
    Build("procedural-other", options);
    const std::vector<const char*> on = {"-procedural-textures"};
    auto cell = [](const Image& image, float u, float v)
    {
        const SceneCamera camera{image.width, image.height};
        int x = 0, y = 0;
        camera.Project(kSceneProceduralQuadPosition[0] + (u - 0.5f) * kSceneProceduralQuadSide,
                       kSceneProceduralQuadPosition[1] + (v - 0.5f) * kSceneProceduralQuadSide,
                       kSceneProceduralQuadPosition[2], x, y);
        return image.At(x, y);
    };
    auto dominant = [](const std::array<int, 3>& c, int channel)
    { return c[channel] > c[(channel + 1) % 3] + 40 && c[channel] > c[(channel + 2) % 3] + 40; };

    Image image;
    ASSERT_TRUE(RunAndRead("procedural", "procedural-frames", image, 32, 30, nullptr, on, "procedural-root"));
    const std::array<int, 3> first = cell(image, 0.125f, 0.125f), second = cell(image, 0.375f, 0.125f);
    EXPECT_TRUE((dominant(first, 0) && dominant(second, 1)) || (dominant(first, 1) && dominant(second, 0)))
        << first[0] << " " << first[1] << " " << first[2] << " / " << second[0] << " " << second[1] << " " << second[2];
    EXPECT_EQ(first, cell(image, 0.375f, 0.375f)) << "diagonal cells share a colour";
    EXPECT_EQ(second, cell(image, 0.625f, 0.375f));
    for (int frame = 1; frame < 30; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        Image earlier;
        ASSERT_TRUE(ReadPNG(m_Folder + "/procedural-frames" + name, earlier)) << frame;
        const std::array<int, 3> shown = cell(earlier, 0.125f, 0.125f);
        EXPECT_TRUE(shown == first || dominant(shown, 2)) << "frame " << frame << " shows neither";
    }

    // The cache folder is named by the hash's sixteen bytes in decimal.
    std::string folderName;
    for (uint64_t word : kSceneProceduralHash)
        for (int i = 0; i < 8; ++i)
            folderName += std::to_string(unsigned((word >> (8 * i)) & 0xFF));
    std::string cacheFile;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder + "/procedural-root"))
        if (entry.is_regular_file() && entry.path().extension() == ".cache" &&
            entry.path().parent_path().filename() == folderName)
            cacheFile = entry.path().string();
    ASSERT_FALSE(cacheFile.empty()) << "no cache file under a folder " << folderName;
    const std::string bytes = ReadBytes(cacheFile);
    ASSERT_GE(bytes.size(), 20u);
    auto word = [&](size_t at)
    {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(0xF0000D01u, word(0)) << "the file starts 01 0D 00 F0";
    const uint32_t compressed = word(12);
    EXPECT_EQ(size_t(compressed) + 20, bytes.size());
    const int side = 1 << kSceneProceduralOutputSizeLog2;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    ASSERT_EQ(pixels.size(), word(16)) << "one level of RGBA32";
    ASSERT_EQ(int(pixels.size()), LZ4_decompress_safe(bytes.data() + 20, reinterpret_cast<char*>(pixels.data()),
                                                      int(compressed), int(pixels.size())));
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 4)
        colours.insert(uint32_t(pixels[i]) << 24 | uint32_t(pixels[i + 1]) << 16 | uint32_t(pixels[i + 2]) << 8 |
                       pixels[i + 3]);
    EXPECT_EQ((std::set<uint32_t>{0xFF2010FFu, 0x10E020FFu}), colours);

    // Other colours under the same hash: the first run's texture from the cache.
    Image other;
    ASSERT_TRUE(
        RunAndRead("procedural-other", "procedural-other-frames", other, 32, 30, nullptr, on, "procedural-root"));
    EXPECT_EQ(first, cell(other, 0.125f, 0.125f));
    EXPECT_EQ(second, cell(other, 0.375f, 0.125f));

    // A file cut by one byte is deleted, regenerated and rewritten whole.
    ASSERT_EQ(0, truncate(cacheFile.c_str(), off_t(bytes.size() - 1)));
    Image cut;
    ASSERT_TRUE(RunAndRead("procedural", "procedural-cut-frames", cut, 32, 30, nullptr, on, "procedural-root"));
    EXPECT_EQ(bytes, ReadBytes(cacheFile));
    EXPECT_EQ(first, cell(cut, 0.125f, 0.125f));
    EXPECT_EQ(second, cell(cut, 0.375f, 0.125f));

    // Without the switch: the opaque blue placeholder, lit, and no cache.
    Image off;
    ASSERT_TRUE(RunAndRead("procedural", "procedural-off-frames", off, 32, 30));
    const std::array<int, 3> placeholder = cell(off, 0.125f, 0.125f);
    EXPECT_TRUE(dominant(placeholder, 2)) << placeholder[0] << " " << placeholder[1] << " " << placeholder[2];
    EXPECT_GT(placeholder[2], 60) << "lit";
    EXPECT_EQ(placeholder, cell(off, 0.375f, 0.125f));
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(m_Folder + "/root-procedural-off-frames", error))
        EXPECT_NE(folderName, entry.path().filename().string()) << "a cache folder without the switch";
}
// A damaged package: its link fails with the message naming the step, the
// material is broken, and the scene loads and draws with the quad on its placeholder.
TEST_F(LitSceneFrameTest, ADamagedProceduralPackageBreaksItsMaterialAndTheSceneStillDraws)
{
    DataBuilderOptions options;
    options.proceduralPackage = "Checker";
    options.proceduralPackageDamaged = true;
    Build("procedural-damaged", options);
    Image image;
    const std::string log = m_Folder + "/procedural-damaged.log";
    ASSERT_TRUE(RunAndRead("procedural-damaged", "procedural-damaged-frames", image, 12, 10, log.c_str(),
                           {"-procedural-textures"}));
    const std::string text = ReadBytes(log);
    EXPECT_NE(std::string::npos, text.find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"))
        << text;
    EXPECT_NE(std::string::npos, text.find("first scene loaded")) << text;
    const SceneCamera camera{image.width, image.height};
    int x = 0, y = 0;
    camera.Project(kSceneProceduralQuadPosition[0] - 0.375f * kSceneProceduralQuadSide,
                   kSceneProceduralQuadPosition[1] - 0.375f * kSceneProceduralQuadSide, kSceneProceduralQuadPosition[2],
                   x, y);
    const std::array<int, 3> quad = image.At(x, y);
    EXPECT_GT(quad[2], quad[0] + 40) << "the blue placeholder";
    EXPECT_GT(quad[2], quad[1] + 40);
    camera.ProjectOnCube(-0.25f, 0.5f, -0.25f, x, y);
    EXPECT_GT(image.At(x, y)[0], image.At(x, y)[2]) << "the cube's orange texel still draws";
}

const char* const kAdditiveAssembly = "AdditiveLightmapTests.dll";
const char* const kAdditiveNameSpace = "AdditiveLightmapTests";

// The frames at which the loader asked for scene 1, asked for scene 2, and unloaded scene 1.
std::vector<int>& LoaderSteps()
{
    static std::vector<int> s_Steps;
    return s_Steps;
}

OrreryScene* LoadedScene(int buildIndex)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    for (int i = 0; i < scenes.GetSceneCount(); i++)
        if (scenes.GetSceneAt(i)->GetBuildIndex() == buildIndex && scenes.GetSceneAt(i)->IsLoaded())
            return scenes.GetSceneAt(i);
    return nullptr;
}

// Loads scenes 1 and 2 over the first scene, one after the other, then unloads scene 1.
class AdditiveLoader : public oe::MonoBehaviour
{
public:
    void Update()
    {
        static int s_Frame = 0;
        std::vector<int>& steps = LoaderSteps();
        ++s_Frame;
        const bool load = (steps.empty() && s_Frame >= 3) || (steps.size() == 1 && LoadedScene(1) != nullptr);
        if (load)
        {
            LoadSceneOperation* operation =
                LoadSceneAsyncByNameOrBuildIndex("", int(steps.size()) + 1, RuntimeSceneManager::kAdditive, true);
            if (operation != nullptr)
                operation->Release();
            steps.push_back(s_Frame);
        }
        else if (steps.size() == 2 && LoadedScene(2) != nullptr && s_Frame >= steps[1] + 4 &&
                 GetSceneManager().UnloadScene(LoadedScene(1)))
            steps.push_back(s_Frame);
    }
};

void RegisterAdditiveScripts()
{
    corvid::AddAssembly(kAdditiveAssembly,
                        [](corvid::Image* image)
                        {
                            CORVID_CLASS(image, AdditiveLoader, kAdditiveNameSpace, "AdditiveLoader")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&AdditiveLoader::Update>("Update")
                                .Register();
                        });
}

// Two lightmapped scenes loaded over the lightmapped first scene, then the first of them
// unloaded: the first scene's plane keeps its pixels in every frame, each added quad shows
// its own scene's lightmap colour (scene 1's red, scene 2's blue), and scene 2's quad keeps
// its colour once scene 1's lightmaps leave the list and its index is renumbered.
TEST_F(LitSceneFrameTest, AdditiveScenesShowTheirOwnLightmapsAndLeaveTheFirstScenesPixels)
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery"), core::string("Assets/Scenes/level1.orrery"),
                      core::string("Assets/Scenes/level2.orrery")};
    options.lightmappedPlane = true;
    options.additiveLightmapScenes = true;
    options.assemblies.push_back(core::string(kAdditiveAssembly));
    options.scripts.push_back(
        {core::string("AdditiveLoader"), core::string(kAdditiveNameSpace), core::string(kAdditiveAssembly), 0});
    DataBuilderGameObject loader;
    loader.name = "Loader";
    loader.behaviours.push_back(DataBuilderBehaviour(0));
    options.sceneObjects = {{loader}};
    Build("additive", options);
    const std::string frames = m_Folder + "/additive-frames";
    mkdir(frames.c_str(), 0755);
    EXPECT_EXIT(
        {
            EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                        EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
            // On the virtual clock: 18 frames, the loads completing on the frame after each request.
            UIControlInput::postScript("wait 0.6\nterminate\n");
            const int status = test_player::Run({"-applicationDir", m_Folder + "/additive", "-dataRoot",
                                                 m_Folder + "/root-additive", "-virtualClock", "-write-frames", frames},
                                                &RegisterAdditiveScripts);
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(LoaderSteps().size() == 3, "the loader loads two scenes and unloads one");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");

    std::vector<Image> images;
    for (int i = 0;; i++)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", i);
        Image image;
        if (!ReadPNG(frames + name, image))
            break;
        images.push_back(image);
    }
    ASSERT_GT(images.size(), 10u);
    const SceneCamera camera{images[0].width, images[0].height};
    std::vector<std::array<int, 2>> planePoints, quadPoints;
    for (const auto& point : {std::array<float, 2>{0.0f, -1.6f}, {1.2f, -1.0f}, {-1.0f, -1.5f}})
    {
        int x = 0, y = 0;
        camera.Project(point[0], 0.0f, point[1], x, y);
        planePoints.push_back({x, y});
    }
    for (const auto& at : kAdditiveQuadPositions)
    {
        int x = 0, y = 0;
        camera.Project(at[0], at[1], at[2], x, y);
        quadPoints.push_back({x, y});
    }
    // A quad is shown where its pixel differs from the first frame's, before any load.
    auto shown = [&](const Image& image, int quad)
    {
        const std::array<int, 3> now = image.At(quadPoints[size_t(quad)][0], quadPoints[size_t(quad)][1]);
        const std::array<int, 3> before = images[0].At(quadPoints[size_t(quad)][0], quadPoints[size_t(quad)][1]);
        return std::abs(now[0] - before[0]) + std::abs(now[1] - before[1]) + std::abs(now[2] - before[2]) > 20;
    };
    int both = 0, secondAlone = 0;
    std::array<int, 3> secondColour = {-1, -1, -1};
    for (size_t f = 0; f < images.size(); f++)
    {
        const Image& image = images[f];
        for (const auto& p : planePoints)
            ASSERT_EQ(images[0].At(p[0], p[1]), image.At(p[0], p[1]))
                << "frame " << f << " at " << p[0] << ", " << p[1];
        const bool first = shown(image, 0), second = shown(image, 1);
        both += first && second;
        secondAlone += second && !first;
        if (first)
        {
            const std::array<int, 3> c = image.At(quadPoints[0][0], quadPoints[0][1]);
            EXPECT_TRUE(c[0] - c[1] > 35 && std::abs(c[2] - c[1]) < 15)
                << "scene 1's red lightmap in frame " << f << ": " << c[0] << " " << c[1] << " " << c[2];
        }
        if (second)
        {
            const std::array<int, 3> c = image.At(quadPoints[1][0], quadPoints[1][1]);
            EXPECT_TRUE(c[2] - c[1] > 35 && std::abs(c[0] - c[1]) < 15)
                << "scene 2's blue lightmap in frame " << f << ": " << c[0] << " " << c[1] << " " << c[2];
            if (secondColour[0] < 0)
                secondColour = c;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(secondColour[size_t(k)], c[size_t(k)], 2) << "frame " << f;
        }
    }
    EXPECT_GT(both, 0) << "no frame shows both added scenes";
    EXPECT_GT(secondAlone, 0) << "no frame after scene 1 unloaded";
    EXPECT_TRUE(shown(images.back(), 1) && !shown(images.back(), 0)) << "the last frame shows scene 2 alone";
}
} // namespace lit_scene_frame_tests

namespace lit_scene_frame_tests
{
const char* const kGIAssembly = "RealtimeGITests.dll";
const char* const kGINameSpace = "RealtimeGITests";
// The fixture script switches the sun off in its update of this frame; the run ends some frames later.
constexpr int kSunOffFrame = 30;

// What the watching script saw at the start of each frame's update.
struct GIFrameRecord
{
    int outputGeneration = 0;
    bool converged = false;
    size_t lights = 0;
    bool probeRendered = false;
    float probeSH0 = 0.0f;
    // The plane's realtime lightmap at the centres of its four quadrants, decoded (r, g, b), and
    // whether the texels were RGBM (else RGB9E5).
    std::array<std::array<float, 3>, 4> quadrants{};
    bool rgbm = false;
};
std::vector<GIFrameRecord>& GIRecords()
{
    static std::vector<GIFrameRecord> s_Records;
    return s_Records;
}

// A shared exponent of 5 bits (bias 15) over three 9-bit mantissas.
std::array<float, 3> DecodeRGB9E5Texel(uint32_t packed)
{
    const float scale = std::ldexp(1.0f, int(packed >> 27) - 15 - 9);
    return {float(packed & 511u) * scale, float((packed >> 9) & 511u) * scale, float((packed >> 18) & 511u) * scale};
}

class GIWatch : public oe::MonoBehaviour
{
public:
    void Update()
    {
        GIFrameRecord record;
        EnlightenRuntimeManager* gi = EnlightenRuntimeManager::Get();
        if (gi != nullptr)
        {
            record.outputGeneration = gi->GetOutputGeneration();
            record.converged = gi->IsConverged();
            record.lights = gi->GetRegisteredLightCount();
            if (!gi->GetPendingCoefficients().empty())
                record.probeSH0 = gi->GetPendingCoefficients()[0].sh[0];
            if (Texture2D* lightmap = gi->GetSystemTexture(kGIFixturePlaneSystem, 0))
            {
                record.rgbm = lightmap->GetTextureFormat() != kTexFormatRGB9e5Float;
                const int side = lightmap->GetDataWidth();
                const uint8_t* texels = lightmap->GetImageData();
                const int centres[4][2] = {{1, 1}, {side - 2, 1}, {1, side - 2}, {side - 2, side - 2}};
                for (int q = 0; q < 4 && texels != nullptr; ++q)
                {
                    const uint8_t* t = texels + (size_t(centres[q][1]) * size_t(side) + size_t(centres[q][0])) * 4;
                    uint32_t packed = 0;
                    std::memcpy(&packed, t, sizeof(packed));
                    record.quadrants[size_t(q)] = record.rgbm
                                                      ? std::array<float, 3>{5.0f * t[3] / 255.0f * t[0] / 255.0f,
                                                                             5.0f * t[3] / 255.0f * t[1] / 255.0f,
                                                                             5.0f * t[3] / 255.0f * t[2] / 255.0f}
                                                      : DecodeRGB9E5Texel(packed);
                }
            }
        }
        if (Transform* probe = FindActiveTransformWithPath(kGIFixtureReflectionProbeName))
            if (ReflectionProbe* reflection = probe->GetGameObject().QueryComponent<ReflectionProbe>())
                record.probeRendered = reflection->HasRealtimeTexture();
        GIRecords().push_back(record);
        if (int(GIRecords().size()) == kSunOffFrame)
            if (Transform* sun = FindActiveTransformWithPath("Sun"))
                sun->GetGameObject().Deactivate();
    }
};

void RegisterGIScripts()
{
    corvid::AddAssembly(kGIAssembly,
                        [](corvid::Image* image)
                        {
                            CORVID_CLASS(image, GIWatch, kGINameSpace, "GIWatch")
                                .Parent<oe::MonoBehaviour>()
                                .Method<&GIWatch::Update>("Update")
                                .Register();
                        });
}

// The scene, with the watching script on an object of its own, with or without the GI fixture; the
// player runs it in a child on the virtual clock until the frames after the sun went off, then
// `check` runs there on what the script saw.
void RunWatchedScene(const std::string& folder, const char* app, bool giFixture,
                     const std::function<void(testing_support::ChildChecks&)>& check)
{
    DataBuilderOptions options;
    options.giFixture = giFixture;
    options.assemblies.push_back(core::string(kGIAssembly));
    options.scripts.push_back({core::string("GIWatch"), core::string(kGINameSpace), core::string(kGIAssembly), 0});
    DataBuilderGameObject watcher;
    watcher.name = "GI Watch";
    watcher.behaviours = {DataBuilderBehaviour(0)};
    options.sceneObjects = {{watcher}};
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(folder + "/" + app + "/Data", options), testing::ExitedWithCode(0),
                "");
    const std::string frames = folder + "/" + app + "-frames";
    mkdir(frames.c_str(), 0755);
    EXPECT_EXIT(
        {
            EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                        EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
            UIControlInput::postScript("wait 1.2\nterminate\n");
            const int status =
                test_player::Run({"-applicationDir", folder + "/" + app, "-dataRoot", folder + "/" + app + "-root",
                                  "-virtualClock", "-write-frames", frames},
                                 &RegisterGIScripts);
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(int(GIRecords().size()) > kSunOffFrame + 4,
                          "frames after the sun went off: " + std::to_string(GIRecords().size()));
            if (int(GIRecords().size()) > kSunOffFrame + 4)
                check(checks);
            checks.Exit();
        },
        testing::ExitedWithCode(0), giFixture ? "Setting up [0-9]+ worker threads for Enlighten" : "");
}

std::string Describe(const std::array<float, 3>& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// The plane's realtime lightmap lights it: on the checker texels its pixels differ from those of the
// same scene without realtime GI by the texel colour times the decoded lightmap, gamma-encoded as the
// shader decodes it. The sun switched off takes its light out of the solve in the next update (a new
// output generation); the plane keeps the environment's term, and the sphere's probes darken with it.
// The on-awake reflection probe renders only once the GI has converged.
TEST_F(LitSceneFrameTest, TheRealtimeLightmapLightsThePlaneAndFollowsTheSunSwitchedOff)
{
    RunWatchedScene(m_Folder, "plain", false, [](testing_support::ChildChecks&) {});
    std::vector<GIFrameRecord> records;
    const std::string recordFile = m_Folder + "/gi-records.bin";
    RunWatchedScene(m_Folder, "gi", true,
                    [&](testing_support::ChildChecks& checks)
                    {
                        std::ofstream out(recordFile, std::ios::binary);
                        out.write(reinterpret_cast<const char*>(GIRecords().data()),
                                  std::streamsize(GIRecords().size() * sizeof(GIFrameRecord)));
                        checks.Expect(bool(out), "the records are written");
                    });
    const std::string bytes = ReadBytes(recordFile);
    records.resize(bytes.size() / sizeof(GIFrameRecord));
    ASSERT_GT(int(records.size()), kSunOffFrame + 4);
    std::memcpy(static_cast<void*>(records.data()), bytes.data(), records.size() * sizeof(GIFrameRecord));

    // Convergence, then the probe.
    int firstConverged = -1, firstRendered = -1;
    for (int k = 0; k < int(records.size()); ++k)
    {
        if (firstConverged < 0 && records[size_t(k)].converged)
            firstConverged = k;
        if (firstRendered < 0 && records[size_t(k)].probeRendered)
            firstRendered = k;
    }
    // (It keeps its texture while the sun's removal unsettles the solve.)
    EXPECT_GT(firstConverged, 0) << "the runtime needs updates to converge";
    EXPECT_GE(firstRendered, firstConverged) << "the probe rendered before convergence";

    // The sun's removal: one light until its frame, none after, and a new output generation.
    const GIFrameRecord& lit = records[size_t(kSunOffFrame - 2)];
    const GIFrameRecord& dark = records[size_t(kSunOffFrame + 3)];
    EXPECT_EQ(lit.lights, 1u);
    EXPECT_EQ(dark.lights, 0u);
    EXPECT_GT(records[size_t(kSunOffFrame + 1)].outputGeneration, records[size_t(kSunOffFrame - 1)].outputGeneration);
    EXPECT_LT(dark.probeSH0, lit.probeSH0) << "the sphere's probes darken";
    for (int q = 0; q < 4; ++q)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_GT(dark.quadrants[size_t(q)][size_t(c)], 0.0f) << "the environment still lights " << q;
            EXPECT_LT(dark.quadrants[size_t(q)][size_t(c)], lit.quadrants[size_t(q)][size_t(c)]) << q;
        }

    // The pixels, at two checker texels' centres of the plane, lit and dark.
    const int frameNumbers[2] = {kSunOffFrame - 4, kSunOffFrame + 3};
    const GIFrameRecord* states[2] = {&lit, &dark};
    // Off the checker's and the lightmap quadrants' edges, clear of the cube and the sphere's shadow.
    const float points[2][3] = {{-0.8f, 0.0f, -1.6f}, {-1.2f, 0.0f, 1.2f}};
    for (int s = 0; s < 2; ++s)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frameNumbers[s]);
        Image gi, plain;
        ASSERT_TRUE(ReadPNG(m_Folder + "/gi-frames" + name, gi)) << name;
        ASSERT_TRUE(ReadPNG(m_Folder + "/plain-frames" + name, plain)) << name;
        const SceneCamera camera{gi.width, gi.height};
        for (const float* point : points)
        {
            int x = 0, y = 0;
            camera.Project(point[0], point[1], point[2], x, y);
            ASSERT_TRUE(x >= 0 && x < gi.width && y >= 0 && y < gi.height) << x << ", " << y;
            const std::array<int, 3> withGI = gi.At(x, y), without = plain.At(x, y);
            // The texel's colour, told by its hue; the lightmap quadrant of the same albedo.
            const bool orange = without[0] > without[2];
            const ColorRGBA32 texel = kSceneTextureColours[orange ? 0 : 1];
            const std::array<float, 3>* quadrant = nullptr;
            for (const std::array<float, 3>& candidate : states[s]->quadrants)
                if ((candidate[0] > candidate[2]) == orange)
                    quadrant = &candidate;
            ASSERT_NE(quadrant, nullptr) << "a lightmap quadrant of the texel's colour";
            const float albedo[3] = {texel.r / 255.0f, texel.g / 255.0f, texel.b / 255.0f};
            for (int c = 0; c < 3; ++c)
            {
                // The frame's 8 bits clip the sunlit texels' brightest channel.
                const float added = 255.0f * albedo[c] * std::pow((*quadrant)[size_t(c)], 1.0f / 2.2f);
                EXPECT_NEAR(float(withGI[size_t(c)]), std::min(255.0f, float(without[size_t(c)]) + added), 2.0f)
                    << name << " at (" << x << ", " << y << ") channel " << c << ", without " << without[size_t(c)]
                    << ", lightmap " << Describe(*quadrant);
            }
        }
    }
}

// The start-up splash of the fixture: the first frames are its solid background to
// the corners, hiding the scene, with the engine logo fading in at the frame's centre.
TEST_F(LitSceneFrameTest, TheSplashCoversTheFirstFramesWithItsBackgroundAndFadesTheLogoInAtTheCentre)
{
    DataBuilderOptions options;
    options.splashFixture = true;
    Build("splash", options);
    Image first, second;
    // Long enough for the logo's time, the fade and some frames of the scene after it.
    const int kFrames = 96;
    ASSERT_TRUE(RunAndRead("splash", "splash-frames", first, kFrames, 1));
    ASSERT_TRUE(ReadPNG(m_Folder + "/splash-frames/frame-00002.png", second));
    ASSERT_TRUE(first.width == second.width && first.height == second.height);
    const int w = first.width, h = first.height;
    const ColorRGBA32 expected = kSplashFixtureBackground;
    for (const Image* image : {&first, &second})
        for (const std::array<int, 2>& corner : {std::array<int, 2>{2, 2}, std::array<int, 2>{w - 3, 2},
                                                 std::array<int, 2>{2, h - 3}, std::array<int, 2>{w - 3, h - 3}})
        {
            const std::array<int, 3> seen = image->At(corner[0], corner[1]);
            EXPECT_NEAR(expected.r, seen[0], 2) << corner[0] << ", " << corner[1];
            EXPECT_NEAR(expected.g, seen[1], 2) << corner[0] << ", " << corner[1];
            EXPECT_NEAR(expected.b, seen[2], 2) << corner[0] << ", " << corner[1];
        }
    // The light logo over the dark background, more opaque in each frame of its fade-in.
    const int background = expected.r + expected.g + expected.b;
    const int logoFirst = first.Brightness(w / 2, h / 2), logoSecond = second.Brightness(w / 2, h / 2);
    EXPECT_GT(logoFirst, background + 3);
    EXPECT_GT(logoSecond, logoFirst + 3);
    // Outside the logo's box (a fifth of the shorter side high), the background alone.
    EXPECT_NEAR(background, second.Brightness(w / 2, h / 2 + std::min(w, h) / 6), 6);

    // Then the splash fades onto the scene: a corner leaves the background through
    // frames between it and the scene, and ends on the scene's own colour.
    std::vector<std::array<int, 3>> corner;
    for (int frame = 1;; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        Image image;
        if (!ReadPNG(m_Folder + "/splash-frames" + name, image))
            break;
        corner.push_back(image.At(2, 2));
    }
    ASSERT_GE(int(corner.size()), kFrames - 2) << "every presented frame written";
    const int count = int(corner.size());
    const auto isBackground = [&](const std::array<int, 3>& c) {
        return std::abs(c[0] - expected.r) <= 2 && std::abs(c[1] - expected.g) <= 2 && std::abs(c[2] - expected.b) <= 2;
    };
    int lastSplash = 0;
    while (lastSplash + 1 < count && isBackground(corner[size_t(lastSplash + 1)]))
        ++lastSplash;
    ASSERT_GT(lastSplash, 2) << "the splash holds its background";
    ASSERT_LT(lastSplash, count - 8) << "the fade begins";
    const std::array<int, 3> scene = corner.back();
    EXPECT_FALSE(isBackground(scene)) << "the scene shows at the end";
    EXPECT_EQ(scene, corner[size_t(count - 2)]) << "and stays";
    const int backgroundRGB[3] = {expected.r, expected.g, expected.b};
    int between = 0;
    for (int frame = lastSplash + 1; frame < count; ++frame)
    {
        const std::array<int, 3>& c = corner[size_t(frame)];
        bool inside = c != scene;
        for (int k = 0; k < 3; ++k)
        {
            const int lo = std::min(backgroundRGB[k], scene[size_t(k)]) - 2;
            const int hi = std::max(backgroundRGB[k], scene[size_t(k)]) + 2;
            inside = inside && c[size_t(k)] >= lo && c[size_t(k)] <= hi;
        }
        between += inside ? 1 : 0;
    }
    EXPECT_GE(between, 3) << "frames blending the background into the scene";
}

// A point light that draws a halo (the fixture's camera clears to a solid colour): the
// glow brightens the light's screen position and fades towards its edge, and leaves
// pixels well away from it as they are without the halo.
TEST_F(LitSceneFrameTest, AHaloGlowsAroundItsLightsScreenPositionOnly)
{
    DataBuilderOptions options;
    options.cameraClearFlags = 2;
    options.pointLightRange = 1.2f; // a halo of half the range: 0.6
    options.pointLightIntensity = 3.0f;
    const Vector3f position(-0.9f, 1.6f, -0.5f); // above the cube's left, against the background
    options.pointLightPosition = position;
    Build("halo-off", options);
    options.haloFixture = true;
    Build("halo-on", options);
    Image off, on;
    ASSERT_TRUE(RunAndRead("halo-off", "halo-off-frames", off));
    ASSERT_TRUE(RunAndRead("halo-on", "halo-on-frames", on));
    ASSERT_TRUE(off.width == on.width && off.height == on.height);
    const SceneCamera camera{on.width, on.height};
    int x = 0, y = 0, edgeX = 0, edgeY = 0, farX = 0, farY = 0;
    camera.Project(position.x, position.y, position.z, x, y);
    camera.Project(position.x + 0.3f, position.y, position.z, edgeX, edgeY);
    camera.Project(position.x + 1.5f, position.y, position.z, farX, farY);
    ASSERT_TRUE(x > 0 && x < on.width && y > 0 && y < on.height) << x << ", " << y;
    const int centreGain = on.Brightness(x, y) - off.Brightness(x, y);
    const int edgeGain = on.Brightness(edgeX, edgeY) - off.Brightness(edgeX, edgeY);
    EXPECT_GT(centreGain, 60) << "at the light";
    EXPECT_GT(edgeGain, 3) << "half its size away";
    EXPECT_LT(edgeGain, centreGain);
    EXPECT_NEAR(on.Brightness(farX, farY), off.Brightness(farX, farY), 3) << "beyond the halo";
}
} // namespace lit_scene_frame_tests
