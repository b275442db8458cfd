// The launch: the built player through UIApplicationMain on a Data folder made
// by the data builder, driven by a control input on the virtual clock; and,
// in death-test children (the start is once per process), the first
// activation's scheduling and the trampoline's version flags.
#include <gtest/gtest.h>

#include "Runtime/Testing/ProcessTestSupport.h"

#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIDevice.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

namespace shell_launch_tests
{
typedef testing_support::ProcessRun PlayerRun;

// The N of "Orrery player: N frames run", -1 when absent.
long FramesRun(const std::string& output)
{
    // Other lines of the player's output start with the same marker, such as "Orrery player: shut
    // down". The loop passes over them until a number and " frames run" follow, so "Orrery player:
    // 5 frames run" gives 5.
    const char* marker = "Orrery player: ";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
    {
        const char* text = output.c_str() + at + std::strlen(marker);
        char* end = nullptr;
        const long frames = std::strtol(text, &end, 10);
        // strtol leaves end at text when it reads no digits, which rules out the marker's other
        // lines. The 11 is the length of " frames run", so text after it does not matter.
        if (end != text && std::strncmp(end, " frames run", 11) == 0)
            return frames;
    }
    return -1;
}

// Gives each test its own application folder, with freshly built data, and its own data root. The
// player then runs as a separate process on them, and its exit status and printed output are what
// the tests check.
class ShellLaunchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so these have to be writable arrays and
        // not string literals.
        char app[] = "/tmp/orrery-shell-app-XXXXXX";
        char data[] = "/tmp/orrery-shell-data-XXXXXX";
        ASSERT_NE(mkdtemp(app), nullptr);
        ASSERT_NE(mkdtemp(data), nullptr);
        m_AppFolder = app;
        m_DataRoot = data;
        BuildDataFolder();
    }
    // Takes away the folders with all that the runs wrote into them, including the control script,
    // boot config, frames and call traces.
    void TearDown() override { std::system(("rm -rf '" + m_AppFolder + "' '" + m_DataRoot + "'").c_str()); }

    // The builder needs the engine's types; a child brings them up so this
    // process stays free for in-process launches.
    void BuildDataFolder(const std::vector<int32_t>& graphicsAPIs = DataBuilderOptions().graphicsAPIs)
    {
        const std::string dataFolder = m_AppFolder + "/Data";
        // The engine is initialized in the child alone. The parent just waits, so its own engine
        // state stays untouched.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
        {
            InitializeEngineNoGraphics();
            InitializeEngineGraphics(true);
            // A file system is started only if the engine's initialization has not already
            // installed one.
            if (GetFileSystem() == nullptr)
                FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
            DataBuilderOptions options;
            options.graphicsAPIs = graphicsAPIs;
            const bool ok = BuildPlayerDataFolder(core::string(dataFolder.c_str()), options);
            // _exit leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, so the test program's own output is not written twice.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // WIFEXITED is asked first because the exit code means something only after a normal exit;
        // a child killed by a signal counts as a failure too. When this fails during SetUp, gtest
        // skips the test body.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the data builder failed";
    }

    void WriteFile(const std::string& path, const char* text)
    {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr) << path;
        fputs(text, file);
        fclose(file);
    }

    PlayerRun Run(const std::string& arguments) const
    {
        // The paths are quoted here, but arguments goes in as it is so that it can carry several
        // options; callers quote their own paths. stderr is joined to stdout so that checks see
        // one stream, and stdin is empty so that the player cannot wait on a terminal.
        const std::string command = std::string("'") + ORRERY_PLAYER_EXECUTABLE + "' -applicationDir '" + m_AppFolder +
                                    "' -dataRoot '" + m_DataRoot + "' " + arguments + " 2>&1 </dev/null";
        return testing_support::RunCapturingOutput(command);
    }

    std::string m_AppFolder;
    std::string m_DataRoot;
};

TEST_F(ShellLaunchTest, OneVirtualSecondOfDisplayLinkFramesThenTermination)
{
    const std::string script = m_AppFolder + "/control.txt";
    // The script ends the run after one second on the virtual clock, so the number of frames does
    // not depend on the speed of the machine.
    WriteFile(script, "wait 1\nterminate\n");
    const PlayerRun run = Run("-virtualClock -controlInput '" + script + "'");
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_TRUE(testing_support::AppearsInOrder(
        run.output, {"OrreryPlayer[", "] -> registered mono modules 0x", "-> applicationDidFinishLaunching()",
                     "-> applicationDidBecomeActive()", "Orrery player: first scene loaded",
                     "-> applicationWillTerminate()", "frames run", "Orrery player: shut down"}));
    // The built data leave the target frame rate at its default (-1), which
    // the link runs at 30 per second; plus the two frames of showing the game UI.
    const long frames = FramesRun(run.output);
    // One second at 30 frames plus the two extra gives about 32. The bounds leave three frames of
    // room below and two above.
    EXPECT_GE(frames, 29) << run.output;
    EXPECT_LE(frames, 34) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("no boot config - using default values")) << run.output;
}

TEST_F(ShellLaunchTest, FrameLimitFromBootConfigQuitsThroughTheFrame)
{
    // The builder writes no boot.config, as the previous test's output shows, so this file is the
    // sole source of the limit.
    WriteFile(m_AppFolder + "/Data/boot.config", "frames=5\n");
    const PlayerRun run = Run("-virtualClock");
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_EQ(5, FramesRun(run.output)) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("no boot config")) << run.output;
    // Reaching the limit ends the player from within its frame, so the delegate's termination
    // callback, which the scripted run goes through, must not appear.
    EXPECT_EQ(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}

// Data listing Metal first run on the Metal stand-in; told it has no device, the
// player falls back to the next entry, OpenGL ES 3.
TEST_F(ShellLaunchTest, DataListingMetalFirstRunOnMetalAndFallBackWithoutADevice)
{
    // The list is in order of preference, and the checks below tie 16 to Metal and 11 to OpenGL ES
    // 3. The call builds again into the folder that SetUp has already filled.
    BuildDataFolder({16, 11, 8});
    const std::string frames = m_DataRoot + "/frames";
    // The directory for the frames is made before the player starts writing into it.
    ASSERT_EQ(0, std::system(("mkdir -p '" + frames + "'").c_str()));
    // The built data do not bake multithreaded rendering: the render thread is asked for.
    const std::string threadedTrace = m_DataRoot + "/threaded.trace", directTrace = m_DataRoot + "/direct.trace";
    // Three frames run, but the first is not presented, so two images are expected, numbered from
    // 00000. The call trace goes to a file of its own for the comparison with the direct run
    // below.
    const PlayerRun metal = Run("-virtualClock --frames 3 -force-gfx-mt -write-frames '" + frames +
                                "' -metal-call-trace '" + threadedTrace + "'");
    EXPECT_EQ(0, metal.exitStatus) << metal.output;
    EXPECT_EQ(3, FramesRun(metal.output)) << metal.output;
    EXPECT_NE(std::string::npos, metal.output.find("Initializing Metal device caps: ")) << metal.output;
    EXPECT_EQ(std::string::npos, metal.output.find("OpenGL ES 3")) << metal.output;
    // The presented drawables are written; the first frame is not presented, as on OpenGL ES.
    for (const char* name : {"/frame-00000.png", "/frame-00001.png"})
    {
        FILE* file = std::fopen((frames + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name << metal.output;
        unsigned char signature[8] = {};
        EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
        std::fclose(file);
        // Compares the eight bytes that open a PNG file, which shows that an image was written,
        // whatever its pixels are.
        EXPECT_EQ(0, std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8));
    }
    // A third image would mean that the unpresented first frame had been written as well.
    EXPECT_EQ(nullptr, std::fopen((frames + "/frame-00002.png").c_str(), "rb"));
    EXPECT_NE(std::string::npos, metal.output.find("GfxDevice: creating device client; threaded=1")) << metal.output;

    // Recorded straight on the device, the frames are the same bytes.
    const std::string direct = m_DataRoot + "/direct";
    ASSERT_EQ(0, std::system(("mkdir -p '" + direct + "'").c_str()));
    // The same three frames without a render thread. The missing "creating device client" line
    // confirms that the run really took the direct path, without which the comparison would prove
    // nothing.
    const PlayerRun once = Run("-virtualClock --frames 3 -force-gfx-direct -write-frames '" + direct +
                               "' -metal-call-trace '" + directTrace + "'");
    EXPECT_EQ(0, once.exitStatus) << once.output;
    EXPECT_EQ(std::string::npos, once.output.find("creating device client")) << once.output;
    for (const char* name : {"/frame-00000.png", "/frame-00001.png"})
    {
        std::string threadedBytes, directBytes;
        ASSERT_TRUE(testing_support::ReadWholeFile(frames + name, threadedBytes)) << name;
        ASSERT_TRUE(testing_support::ReadWholeFile(direct + name, directBytes)) << name << once.output;
        EXPECT_EQ(threadedBytes, directBytes) << name;
    }
    // The stand-in draws no pixels, so what the device asked of it is compared too.
    std::string threadedCalls, directCalls;
    ASSERT_TRUE(testing_support::ReadWholeFile(threadedTrace, threadedCalls));
    ASSERT_TRUE(testing_support::ReadWholeFile(directTrace, directCalls));
    // These two finds come before the comparison because two empty traces would also be equal.
    EXPECT_NE(std::string::npos, threadedCalls.find("renderEncoder color0=")) << threadedCalls;
    EXPECT_NE(std::string::npos, threadedCalls.find("commit")) << threadedCalls;
    // The whole traces must match, so moving the recording to the render thread may neither add,
    // drop nor reorder calls to the device.
    EXPECT_EQ(threadedCalls, directCalls);

    // Uses the same data as the Metal runs, so the change of renderer comes from the option alone.
    const PlayerRun fallback = Run("-virtualClock --frames 3 -no-metal");
    EXPECT_EQ(0, fallback.exitStatus) << fallback.output;
    EXPECT_EQ(3, FramesRun(fallback.output)) << fallback.output;
    EXPECT_EQ(std::string::npos, fallback.output.find("Initializing Metal device caps")) << fallback.output;
    EXPECT_NE(std::string::npos, fallback.output.find("OpenGL ES 3")) << fallback.output;

    // Metal alone and no device: nothing to fall back on.
    BuildDataFolder({16});
    // With one entry in the list the player has to give up: it exits with 1 and prints the reason,
    // instead of running without graphics.
    const PlayerRun none = Run("-virtualClock --frames 3 -no-metal");
    EXPECT_EQ(1, none.exitStatus) << none.output;
    EXPECT_NE(std::string::npos, none.output.find("gfx device intialization failed")) << none.output;

    // The default data keep OpenGL ES even where Metal is available.
    BuildDataFolder();
    // One frame is enough, as the check concerns just which device the player sets up.
    const PlayerRun gles = Run("-virtualClock --frames 1");
    EXPECT_EQ(std::string::npos, gles.output.find("Initializing Metal device caps")) << gles.output;
}

// Counts starts instead of starting the engine.
class StartCountingController : public OrreryAppController
{
public:
    // Overrides the engine start and leaves out the base class's version, so the test can count
    // the calls without bringing up an engine.
    void startOrrery(UIApplication*) override { ++starts; }
    int starts = 0;
};

TEST(ShellLaunchDeathTest, TwoActivationsBeforeTheFirstFrameScheduleTheStartOnce)
{
    // The threadsafe style runs the test program again for the child, so the once-per-process
    // start is still unused there, whatever this process has done before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Activates, resigns and activates again before the loop has run. The start must not happen
    // inside the first callback, and after half a virtual second it must have happened exactly
    // once. The child reports through its exit code: 0 when both hold, otherwise 3.
    EXPECT_EXIT(
        {
            foundation::VirtualClock clock;
            NSRunLoop loop(&clock);
            NSRunLoop::setMainRunLoop(&loop);
            StartCountingController controller;
            controller.applicationDidBecomeActive(nullptr);
            const bool notDuringCallback = controller.starts == 0;
            controller.applicationWillResignActive(nullptr);
            controller.applicationDidBecomeActive(nullptr);
            loop.runUntilDate(clock.Now() + 0.5);
            const bool once = controller.starts == 1;
            NSRunLoop::setMainRunLoop(nullptr);
            exit(notDuringCallback && once ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShellLaunchDeathTest, TrampolineSetsVersionFlagsNumericallyAndInstallsTheCallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        // "10.0" is the telling row: compared as text it sorts before "9.1", because '1' comes
        // before '9', and the 9.1 flag would be false.
        const char* version;
        bool ios91, ios100, ios112;
    };
    const Case cases[] = {
        {"9.3", true, false, false},
        {"10.0", true, true, false},
        {"11.2", true, true, true},
        {"8.0", false, false, false},
    };
    for (const Case& c : cases)
    {
        // The version flags are static members of the controller, so each version gets a child of
        // its own. The system version is set before OrreryInitTrampoline, which derives the flags
        // from it. The 7.0 and 8.0 flags are expected to be true in every row, 8.0 itself
        // included.
        EXPECT_EXIT(
            {
                UIDevice::currentDevice()->setSystemVersion(c.version);
                OrreryInitTrampoline();
                const OrreryShellCallbacks* callbacks = OrreryGetShellCallbacks();
                const bool installed = callbacks != nullptr && callbacks->RequestQuit == OrreryRequestQuit &&
                                       callbacks->SelectedRenderingAPI == OrrerySelectedRenderingAPI &&
                                       OrreryGetFramePresenter() != nullptr && callbacks->DeviceCPUCount != nullptr;
                const bool flags = OrreryAppController::_ios70orNewer && OrreryAppController::_ios80orNewer &&
                                   OrreryAppController::_ios91orNewer == c.ios91 &&
                                   OrreryAppController::_ios100orNewer == c.ios100 &&
                                   OrreryAppController::_ios112orNewer == c.ios112;
                exit(installed && flags ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << c.version;
    }
}

TEST(ShellVersions, NumericComparison)
{
    struct Case
    {
        const char* left;
        const char* right;
        int expected;
    };
    // The rows also fix the less obvious rules: a missing part ranks below a present one, so "8"
    // is less than "8.0"; leading zeros do not count; and a part of twenty digits, too big for a
    // 64-bit integer, still compares as the larger.
    const Case cases[] = {
        {"10.0", "9.1", 1},   {"9.1", "10.0", -1},  {"11.2", "11.2", 0},   {"8", "8.0", -1},
        {"10.10", "10.9", 1}, {"010.0", "10.0", 0}, {"11.2.1", "11.2", 1}, {"99999999999999999999.0", "9.0", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OrreryCompareVersions(c.left, c.right)) << c.left << " vs " << c.right;
}
} // namespace shell_launch_tests
