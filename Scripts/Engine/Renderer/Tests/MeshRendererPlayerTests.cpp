// The player on a Data folder made by the data builder, on the virtual clock: a
// cube with a mesh filter and a mesh renderer loads with the mesh's bounds as its
// local bounds, and when its script moves it each frame the bounds job's world box
// follows the transform. The same script's bad mesh calls log their errors and
// leave its mesh as it was. The player runs in a death-test child, which reads the
// renderer whenever the camera culls the visible mesh renderers.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace mesh_renderer_player_tests
{
namespace oe = OrreryEngine;
const char* const kFolderVariable = "ORRERY_MESH_RENDERER_PLAYER_TEST_FOLDER";
const char* const kAssembly = "MeshRendererPlayerTests.dll";
const char* const kNameSpace = "MeshRendererPlayerTests";
// In view of the default camera, beside the default scene's cube.
const float kStartX = -2.0f;
// Eight steps of 0.25 from -2 end at x = 0. These values are exact in binary floating point, so
// the sums gather no rounding error.
const float kStep = 0.25f;
const int kMovingFrames = 8;

// What the script's bad calls did to its own mesh.
struct BadCalls
{
    bool done = false;
    uint32_t indicesBefore = 0, indicesAfterWrongSubMesh = 0, indicesAfterNullArray = 0;
    // The text of the exception raised by the null array call, expected to begin with its type
    // name.
    std::string nullArrayRaised;
};
BadCalls& Calls()
{
    static BadCalls s_Calls;
    return s_Calls;
}

std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}
// The type and the flag are ignored, and a null message is kept as an empty string, since a
// std::string can't be built from null.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back(data.message != nullptr ? data.message : "");
}

// Steps from the script object to the native mesh behind it. The result may be null, so the
// callers test it before use.
Mesh* NativeMesh(oe::Mesh* mesh)
{
    return static_cast<Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(mesh)));
}

// Script objects hold only registered fields: the frame count lives here.
int& MovedFrames()
{
    static int s_Frames = 0;
    return s_Frames;
}

// Moves its object along x by a quarter metre a frame for eight frames; on its
// first frame it makes a triangle mesh and calls it wrongly twice
// (a sub-mesh it lacks, a null index array with a count).
class Mover : public oe::MonoBehaviour
{
public:
    void Update()
    {
        if (!Calls().done)
            MakeBadCalls();
        int& frames = MovedFrames();
        // After the eighth step the cube stands still, and the remaining frames sample it at its
        // end position.
        if (frames >= kMovingFrames)
            return;
        // Counted before the move, so the first Update puts the cube at -1.75 and the eighth at 0.
        ++frames;
        get_transform()->set_position(oe::Vector3(kStartX + kStep * float(frames), 0.5f, 0.0f));
    }

private:
    void MakeBadCalls()
    {
        BadCalls& calls = Calls();
        // Set before the calls, so an exception escaping from one of them doesn't bring the whole
        // sequence back on the next frame.
        calls.done = true;
        oe::Mesh* mesh = oe::Mesh::New();
        corvid::List<oe::Vector3>* points = corvid::List<oe::Vector3>::New(3);
        points->Add(oe::Vector3(0, 0, 0));
        points->Add(oe::Vector3(1, 0, 0));
        points->Add(oe::Vector3(0, 1, 0));
        mesh->SetVertices(points);
        corvid::List<int32_t>* triangle = corvid::List<int32_t>::New(3);
        for (int32_t i : {0, 1, 2})
            triangle->Add(i);
        // A valid call first: sub-mesh 0 gets three indices, the count the two bad calls must
        // leave unchanged.
        mesh->SetTriangles(triangle, 0);
        Mesh* native = NativeMesh(mesh);
        // A missing native mesh is recorded as 0, which fails the later comparison with 3.
        calls.indicesBefore = native != nullptr ? native->GetTotalIndexCount() : 0;
        // The mesh has been given only sub-mesh 0. The refusal is looked for in the log, not as an
        // exception, so this call isn't wrapped.
        mesh->SetTriangles(triangle, 1);
        calls.indicesAfterWrongSubMesh = native != nullptr ? native->GetTotalIndexCount() : 0;
        // Goes straight to the inner method, because the list version has no way to pass a null
        // array together with a count of 3. This refusal arrives as an exception, whose text
        // RaisedBy returns.
        calls.nullArrayRaised = script_test_support::RaisedBy([&] { mesh->SetTrianglesImpl(0, nullptr, 3, true, 0); });
        calls.indicesAfterNullArray = native != nullptr ? native->GetTotalIndexCount() : 0;
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, Mover, kNameSpace, "Mover")
        .Parent<oe::MonoBehaviour>()
        .Method<&Mover::Update>("Update")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

DataBuilderOptions MovingCubeOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    std::vector<DataBuilderGameObject> objects(1);
    objects[0].name = "Mover";
    // The same start the script counts from, so the first step moves the cube by 0.25 and not by a
    // jump.
    objects[0].position = Vector3f(kStartX, 0.5f, 0.0f);
    objects[0].mesh = "Cube.fbx";
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("Mover"), core::string(kNameSpace), core::string(kAssembly), 0});
    // Position 0 in the scripts list, which is Mover.
    objects[0].behaviours.push_back({0, true});
    options.sceneObjects = {objects};
    return options;
}

// The mover's renderer as the culling sees it.
struct Sample
{
    bool found = false, hasMesh = false;
    Vector3f position, meshCenter, meshExtent, localCenter, localExtent, worldCenter, worldExtent;
};
std::vector<Sample>& Samples()
{
    static std::vector<Sample> s_Samples;
    return s_Samples;
}

// Called at each cull of this type. It finds the cube by its path and ignores the culling
// arguments, and it stores a sample even when the cube isn't there, with found left false.
void RecordSample(BaseRenderer**, size_t, const ScriptableCullingParameters&, const Matrix4x4f&)
{
    Sample sample;
    Transform* transform = FindActiveTransformWithPath("Mover");
    MeshRenderer* renderer = transform != nullptr ? transform->GetGameObject().QueryComponent<MeshRenderer>() : nullptr;
    if (renderer != nullptr)
    {
        sample.found = true;
        sample.position = transform->GetPosition();
        const TransformInfo& info = renderer->GetTransformInfo();
        sample.localCenter = info.localAABB.GetCenter();
        sample.localExtent = info.localAABB.GetExtent();
        sample.worldCenter = info.worldAABB.GetCenter();
        sample.worldExtent = info.worldAABB.GetExtent();
        // The mesh bounds are taken beside the local box, so the two can be compared for the same
        // moment.
        if (Mesh* mesh = renderer->GetCachedMesh())
        {
            sample.hasMesh = true;
            sample.meshCenter = mesh->GetBounds().GetCenter();
            sample.meshExtent = mesh->GetBounds().GetExtent();
        }
    }
    Samples().push_back(sample);
}

// Compares each axis on its own. The tolerance of 0.0001 is far below the 0.25 step, so two
// neighbouring positions can't pass as equal.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f;
}

std::string Text(const Vector3f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class MeshRendererPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With this style the child is a fresh start of the test program, so its statics begin
        // empty.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-meshrenderer-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", MovingCubeOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunPlayerChild()
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        // Registered before the player runs, so that the first culls are sampled too.
        GlobalCallbacks::Get().rendererCullingType1.Register(&RecordSample);
        UIControlInput::postScript("wait 0.5\nterminate\n");
        GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
        const int status = test_player::Run(switches, &RegisterScripts);
        bool wrongSubMeshLogged = false;
        // The line must match in full; one match anywhere in the log is enough.
        for (const std::string& line : Logged())
            wrongSubMeshLogged =
                wrongSubMeshLogged || line == "Failed getting triangles. Submesh index is out of bounds.";

        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        std::string all;
        std::vector<Sample> found;
        for (const Sample& s : Samples())
        {
            // Culls at which the cube wasn't found, such as any outside the life of its scene, say
            // nothing about its bounds.
            if (!s.found)
                continue;
            found.push_back(s);
            all += Text(s.position) + " world " + Text(s.worldCenter) + " " + Text(s.worldExtent) + "\n";
        }
        // At least nine samples are needed: eight moving frames leave one more for the cube at
        // rest.
        checks.Expect(found.size() > size_t(kMovingFrames), "the mover is culled on every frame:\n" + all);
        // front and back below need at least one sample.
        if (found.empty())
            checks.Exit();

        const Sample& first = found.front();
        checks.Expect(first.hasMesh, "the renderer has the filter's mesh");
        // Judged on the first sample, which shows that the box was right from the time the cube
        // was first culled.
        checks.Expect(Near(first.localCenter, first.meshCenter) && Near(first.localExtent, first.meshExtent),
                      "the local bounds are the mesh's: " + Text(first.localCenter) + " " + Text(first.localExtent) +
                          " against " + Text(first.meshCenter) + " " + Text(first.meshExtent));
        checks.Expect(Near(first.meshExtent, Vector3f(0.5f, 0.5f, 0.5f)), "the cube's extent is half a metre");

        // Every frame the world box is the local box moved to the transform.
        bool follows = true;
        for (const Sample& s : found)
            follows = follows && Near(s.worldCenter, s.position + s.localCenter) && Near(s.worldExtent, s.localExtent);
        checks.Expect(follows, "the world box follows the transform on every frame:\n" + all);
        const Sample& last = found.back();
        // The expected end is -2 + 0.25 * 8 = 0, so the cube rests at (0, 0.5, 0).
        checks.Expect(Near(last.position, Vector3f(kStartX + kStep * kMovingFrames, 0.5f, 0.0f)),
                      "the script moved the cube to its end: " + Text(last.position));
        // Guards against a box that never changes, which a comparison within single samples might
        // not reveal.
        checks.Expect(!Near(first.worldCenter, last.worldCenter), "the world box moved:\n" + all);

        const BadCalls& calls = Calls();
        // One triangle is three indices. This is checked first, since the two checks after it mean
        // little without a valid start.
        checks.Expect(calls.done && calls.indicesBefore == 3, "the script's mesh has one triangle");
        checks.Expect(wrongSubMeshLogged && calls.indicesAfterWrongSubMesh == 3,
                      "triangles for a sub-mesh the mesh lacks are refused with an error and change nothing");
        // rfind with position 0 tests for a prefix: the text has to start with the exception's
        // type, and the rest of the message is free.
        checks.Expect(calls.nullArrayRaised.rfind("ArgumentException: ", 0) == 0 && calls.indicesAfterNullArray == 3,
                      "a null index array with a count is refused and changes nothing: " + calls.nullArrayRaised);
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(MeshRendererPlayerTest, AMovedCubesWorldBoundsFollowItsTransformOnTheVirtualClock)
{
    // The child's checks reach this process as its exit code, so 0 stands for all of them having
    // passed.
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace mesh_renderer_player_tests
