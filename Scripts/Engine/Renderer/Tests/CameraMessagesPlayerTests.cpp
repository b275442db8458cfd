// The player on a Data folder made by the data builder, on the virtual clock:
// a script on the scene's camera hears "OnPreCull" every frame and turns the
// camera round at one frame; scripts on a cube in front of the camera and on one
// behind it hear "OnWillRenderObject" only while the camera sees them, and the
// turn brings one "OnBecameInvisible" to the first and one "OnBecameVisible" to
// the second. The player runs in a death-test child.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <memory>
#include <string>
#include <vector>

namespace camera_messages_player_tests
{
namespace oe = OrreryEngine;
// Names the environment variable handed to the test folder helper along with the path pattern.
const char* const kFolderVariable = "ORRERY_CAMERA_MESSAGES_PLAYER_TEST_FOLDER";
const char* const kAssembly = "CameraMessagesPlayerTests.dll";
const char* const kNameSpace = "CameraMessagesPlayerTests";
// Far enough in for the front cube to be seen first, and early enough to leave frames in which the
// other cube is seen.
const int kTurnFrame = 5;

// The values index both kListenerNames and the records in HeardBy, so kListenerCount must stay
// last.
enum Listener
{
    kCamera,
    kFront,
    kBehind,
    kListenerCount
};
const char* const kListenerNames[kListenerCount] = {"camera", "front cube", "behind cube"};

// The frames at which each listener heard each message (script objects hold only registered fields).
struct Heard
{
    std::vector<int> preCull, willRender, visible, invisible;
};
// The records live in statics of the child process that runs the player, so they have to be
// checked in that same process.
Heard& HeardBy(Listener listener)
{
    static Heard s_Heard[kListenerCount];
    return s_Heard[listener];
}
int Frame()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame is -1, a number the comparison with kTurnFrame can't match.
    return time != nullptr ? time->GetFrameCount() : -1;
}

class CameraWatcher : public oe::MonoBehaviour
{
public:
    void OnPreCull() { HeardBy(kCamera).preCull.push_back(Frame()); }
    // Looks back over its shoulder: the same pitch, turned half round.
    void Update()
    {
        // An equality test, so the turn is made at that one frame and the rotation is left alone
        // afterwards.
        if (Frame() == kTurnFrame)
            get_transform()->set_eulerAngles(oe::Vector3(26.0f, 180.0f, 0.0f));
    }
};

// The listener is a template argument, so one body gives two distinct script classes, each writing
// to its own record.
template <Listener L> class CubeWatcher : public oe::MonoBehaviour
{
public:
    void OnWillRenderObject() { HeardBy(L).willRender.push_back(Frame()); }
    void OnBecameVisible() { HeardBy(L).visible.push_back(Frame()); }
    void OnBecameInvisible() { HeardBy(L).invisible.push_back(Frame()); }
};
typedef CubeWatcher<kFront> FrontWatcher;
typedef CubeWatcher<kBehind> BehindWatcher;

// W is a dependent type here, so the chained member templates need the template keyword to parse.
template <class W> void RegisterCubeWatcher(corvid::Image* image, const char* name)
{
    CORVID_CLASS(image, W, kNameSpace, name)
        .template Parent<oe::MonoBehaviour>()
        .template Method<&W::OnWillRenderObject>("OnWillRenderObject")
        .template Method<&W::OnBecameVisible>("OnBecameVisible")
        .template Method<&W::OnBecameInvisible>("OnBecameInvisible")
        .Register();
}

// The class names must match the script names listed in WatchedCubesOptions, which is how the
// built data refers to them.
void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, CameraWatcher, kNameSpace, "CameraWatcher")
        .Parent<oe::MonoBehaviour>()
        .Method<&CameraWatcher::OnPreCull>("OnPreCull")
        .Method<&CameraWatcher::Update>("Update")
        .Register();
    RegisterCubeWatcher<FrontWatcher>(image, "FrontWatcher");
    RegisterCubeWatcher<BehindWatcher>(image, "BehindWatcher");
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

// The camera stands at (0, 2.4, -4.2) looking down at the origin; turned half
// round it looks down at (0, 0, -8.4).
DataBuilderOptions WatchedCubesOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string(kAssembly));
    // The order matters: behaviours name their script by position in this list, so 0 is
    // CameraWatcher, 1 is FrontWatcher and 2 is BehindWatcher.
    for (const char* script : {"CameraWatcher", "FrontWatcher", "BehindWatcher"})
        options.scripts.push_back({core::string(script), core::string(kNameSpace), core::string(kAssembly), 0});
    std::vector<DataBuilderGameObject> objects(2);
    objects[0].name = "Front";
    objects[0].position = Vector3f(0.0f, 0.5f, 0.0f);
    objects[0].mesh = "Cube.fbx";
    objects[0].behaviours.push_back({1, true});
    objects[1].name = "Behind";
    // The origin mirrored through the camera along z: the camera is at -4.2, and twice that is
    // -8.4. After the half turn this cube stands where the front one stood before.
    objects[1].position = Vector3f(0.0f, 0.5f, -8.4f);
    objects[1].mesh = "Cube.fbx";
    objects[1].behaviours.push_back({2, true});
    options.sceneObjects = {objects};
    options.cameraBehaviours.push_back({0, true});
    return options;
}

std::string Frames(const std::vector<int>& frames)
{
    std::string text;
    for (int frame : frames)
        text += std::to_string(frame) + " ";
    return text;
}

class CameraMessagesPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The threadsafe style starts the test program afresh for the child instead of carrying on
        // from a bare fork, so the child passes through SetUp again before it reaches its own
        // statement.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-cameramessages-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        // The data is built in a child of its own, which must exit with 0 for the step to pass.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", WatchedCubesOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    // Runs the player to its end and then checks what the scripts heard. The parent sees just the
    // exit code, so each check is made here, through ChildChecks.
    [[noreturn]] void RunPlayerChild()
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        // Posted before the player starts, because Run returns only when the player has ended, and
        // this script is what ends it.
        UIControlInput::postScript("wait 0.5\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);

        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        const std::vector<int>& culls = HeardBy(kCamera).preCull;
        // Asks for at least nine culls, so that frames on both sides of the turn are covered.
        bool everyFrame = culls.size() > size_t(kTurnFrame + 3);
        for (size_t i = 1; i < culls.size(); i++)
            everyFrame = everyFrame && culls[i] == culls[i - 1] + 1;
        checks.Expect(everyFrame, "the camera hears OnPreCull once every frame: " + Frames(culls));
        // The code below reads the last cull, which an empty list doesn't have.
        if (culls.empty())
            checks.Exit();
        const int last = culls.back();

        for (Listener cube : {kFront, kBehind})
        {
            const Heard& heard = HeardBy(cube);
            const std::string name = kListenerNames[cube];
            // Visible before the turn (front) or after it (behind): the frames the camera culled it in view.
            const bool seenBefore = cube == kFront;
            std::vector<int> expected;
            // For the front cube this keeps the culled frames below 5, for the one behind those
            // from 6 on. Frame 5 is left out for both.
            for (int frame : culls)
                if ((frame < kTurnFrame) == seenBefore && frame != kTurnFrame)
                    expected.push_back(frame);
            // The turn frame is dropped here too, so a message heard during it counts neither for
            // nor against.
            std::vector<int> heardOutsideTheTurn;
            for (int frame : heard.willRender)
                if (frame != kTurnFrame)
                    heardOutsideTheTurn.push_back(frame);
            // The lists must match exactly, so a message missing, out of place or heard twice in a
            // frame fails.
            checks.Expect(heardOutsideTheTurn == expected,
                          "the " + name + " hears OnWillRenderObject only while in view: " + Frames(heard.willRender) +
                              "against " + Frames(expected));
            // The renderers leaving the scene at shut-down (on the last frame) say nothing of the turn.
            std::vector<int> visible, invisible;
            for (int frame : heard.visible)
                if (frame < last)
                    visible.push_back(frame);
            for (int frame : heard.invisible)
                if (frame < last)
                    invisible.push_back(frame);
            // The front cube must appear before frame 5 and vanish in frames 5 to 7; the two
            // frames of slack allow the change to be reported a little after the turn.
            if (cube == kFront)
                checks.Expect(visible.size() == 1 && visible[0] < kTurnFrame && invisible.size() == 1 &&
                                  invisible[0] >= kTurnFrame && invisible[0] <= kTurnFrame + 2,
                              "the front cube becomes visible once at the start and invisible once at the turn: "
                              "visible " +
                                  Frames(heard.visible) + "invisible " + Frames(heard.invisible));
            else
                checks.Expect(visible.size() == 1 && visible[0] >= kTurnFrame && visible[0] <= kTurnFrame + 2 &&
                                  invisible.empty(),
                              "the cube behind becomes visible once at the turn: visible " + Frames(heard.visible) +
                                  "invisible " + Frames(heard.invisible));
        }
        // Ends the child; the parent expects exit code 0.
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(CameraMessagesPlayerTest, CameraAndRendererScriptsHearTheCullingMessagesAsTheCameraTurns)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace camera_messages_player_tests
