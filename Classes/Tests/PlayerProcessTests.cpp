// The built player as a process: its lifecycle lines under a scripted control
// input, termination by SIGTERM, and player preferences that survive a
// restart of the engine and a kill -9 at any moment.
#include <gtest/gtest.h>

#include "Runtime/Testing/ProcessTestSupport.h"

#include "Classes/Tests/ShellTestData.h"

#include "Platform/Foundation/NSUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Utilities/BuildPath.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// PlayerArguments puts this path first, and PlayerProcess::Start hands it to execv both as the
// program and as argv[0].
ORRERY_DECLARE_BUILD_PATH(ORRERY_PLAYER_EXECUTABLE);

namespace shell_player_process_tests
{
const char* const kFolderVariable = "ORRERY_PLAYER_PROCESS_TEST_FOLDER";

using testing_support::ChildChecks;

using testing_support::AppearsInOrder;

// The blob that goes with a counter value: a torn save would mix two of them.
std::string BlobFor(int64_t value)
{
    // Neighbouring values always get different letters, which is enough: after a kill the file may
    // hold only the last acknowledged value or the next one. Values 26 apart share a blob. The
    // value must not be negative, or the remainder would lead below 'a'.
    return std::string(8192, char('a' + value % 26));
}

// Prepares a folder with built game data under app and the player's data under root. The engine is
// never started in the test process itself: the [[noreturn]] methods are bodies for EXPECT_EXIT
// children, and the other tests run the player through PlayerProcess.
class PlayerProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style a death test starts the test program anew instead of carrying on from a
        // fork, so the child inherits no threads or engine state.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A death-test child re-runs the test from the start: it finds the
        // parent's folder through the variable, and passes the same death tests in order.
        m_SharedFolder.reset(
            new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-player-process-XXXXXX"));
        m_Folder = m_SharedFolder->Path();
        ASSERT_FALSE(m_Folder.empty());
        // The builder ends its process when it is done, so it has to run as a death test. That
        // also keeps whatever it sets up out of this process.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(AppFolder() + "/Data"), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_SharedFolder.reset(); }

    std::string AppFolder() const { return m_Folder + "/app"; }
    std::string DataRoot() const { return m_Folder + "/root"; }
    // KillWhileSavingChild reads this file directly, without an engine, to see what a killed
    // process left behind.
    std::string PreferencesPath() const { return DataRoot() + "/Library/Preferences/StandardUserDefaults.defaults"; }

    std::vector<std::string> PlayerArguments() const
    {
        return {ORRERY_PLAYER_EXECUTABLE, "-applicationDir", AppFolder(), "-dataRoot", DataRoot(), "-virtualClock"};
    }

    // Replaces one of the time manager's four settings in the built
    // "globalgamemanagers" (0 fixed timestep, 1 maximum allowed timestep, 2 time
    // scale, 3 maximum particle timestep), found by their default values.
    bool PatchTimeSetting(int field, float value) const
    {
        const std::string path = AppFolder() + "/Data/globalgamemanagers";
        std::string bytes;
        if (!testing_support::ReadWholeFile(path, bytes))
            return false;
        // These must equal the built values bit for bit, because the search compares raw bytes. If
        // a default changes in the data, the pattern is not found and the method returns false.
        const float defaults[4] = {0.02f, 1.0f / 3.0f, 1.0f, 0.03f};
        // The file's byte order is not assumed: this machine's order is tried first, then the
        // reverse. On a little-endian machine 1.0f is 00 00 80 3F, and 3F 80 00 00 when swapped.
        for (bool swap : {false, true})
        {
            auto encode = [swap](float f)
            {
                char raw[4];
                std::memcpy(raw, &f, 4);
                if (swap)
                    std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
                return std::string(raw, 4);
            };
            std::string pattern;
            for (float f : defaults)
                pattern += encode(f);
            const size_t at = bytes.find(pattern);
            // Only a single match counts. With none, or with two, the other byte order is tried
            // and then the method gives up, rather than change bytes that may belong to something
            // else.
            if (at == std::string::npos || bytes.find(pattern, at + 1) != std::string::npos)
                continue;
            // Field 2 starts 8 bytes into the match. Four bytes replace four, so everything after
            // them keeps its offset. `field` must be 0 to 3.
            bytes.replace(at + size_t(field) * 4, 4, encode(value));
            return testing_support::WriteWholeFile(path, bytes);
        }
        return false;
    }

    std::string WriteControlInput(const char* text) const
    {
        // One fixed name, emptied by each "w" open, so a test that calls this in a loop gets a
        // fresh script each time.
        const std::string path = m_Folder + "/control.txt";
        FILE* file = std::fopen(path.c_str(), "w");
        if (file != nullptr)
        {
            std::fputs(text, file);
            std::fclose(file);
        }
        return path;
    }

    // Starts the engine as the shell does, without the shell (a death-test child only).
    void StartEngine() const
    {
        // argv below points into these strings, so they have to stay alive and unchanged through
        // the calls that follow. The list is the one the player process gets, so both use the same
        // application folder and data root.
        const std::vector<std::string> args = PlayerArguments();
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // The closing null is part of the argv convention and is not counted in argc.
        argv.push_back(nullptr);
        const int argc = int(args.size());
        OrreryInitApplicationDir(argc, argv.data());
        OrreryInitDataRoot(argc, argv.data());
        OrreryInitStartupTime();
        OrreryInitRuntime(argc, argv.data());
        OrreryInitApplicationNoGraphics(AppFolder().c_str());
        OrreryInitApplicationGraphics();
        OrreryLoadApplication();
    }

    // First half of the restart test. ReadBackChild looks for the same two values from a later
    // process with the same data root.
    [[noreturn]] void SaveThenVanishChild()
    {
        StartEngine();
        PlayerPrefs::SetInt("coins", 42);
        PlayerPrefs::SetString("name", "orbit");
        // This call has to put the preferences on disk: _exit runs no destructors or exit
        // handlers, so nothing after it could.
        OrreryPause(1);
        // Gone without any clean-up, as a process the system kills in the background.
        _exit(0);
    }

    [[noreturn]] void ReadBackChild()
    {
        StartEngine();
        ChildChecks checks;
        // The default of -1 differs from 42, so a missing key fails the check.
        checks.Expect(PlayerPrefs::GetInt("coins", -1) == 42, "the integer survived");
        checks.Expect(PlayerPrefs::GetString("name") == "orbit", "the string survived");
        checks.Exit();
    }

    // Each of up to 30 rounds forks an engine that saves without pause, kills it and checks the
    // file it left. The data root is kept, so the counter carries on from round to round. The
    // first failure ends the loop, leaving that round's file as it was.
    [[noreturn]] void KillWhileSavingChild()
    {
        ChildChecks checks;
        // The fixed seed repeats the same delays on each run, though the point of a save they hit
        // still varies with timing.
        std::mt19937 rng(20261216u);
        const std::string path = PreferencesPath();
        for (int round = 0; round < 30 && checks.failures == 0; ++round)
        {
            int fds[2];
            checks.Expect(pipe(fds) == 0, "pipe");
            // The engine is started only in the forked process, so this one stays without an
            // engine and each round's fork begins from the same state.
            const pid_t pid = fork();
            if (pid == 0)
            {
                // If this copy stayed open, the child would count as a reader of its own pipe, and
                // its endless loop would block on a full pipe instead of ending when the parent is
                // gone.
                close(fds[0]);
                StartEngine();
                // Each value is acknowledged once its save has returned.
                for (int64_t value = PlayerPrefs::GetInt("counter", 0) + 1;; ++value)
                {
                    PlayerPrefs::SetInt("counter", int(value));
                    PlayerPrefs::SetString("blob", core::string(BlobFor(value).c_str()));
                    // Odd values pause and even ones resume. Either call must have saved by the
                    // time it returns, since the check below accepts nothing older than the last
                    // acknowledged value.
                    OrreryPause(int(value % 2));
                    // The newline marks a complete number, and a pipe write this short is not
                    // split, so a kill cannot leave half a number.
                    const std::string ack = std::to_string(value) + "\n";
                    if (write(fds[1], ack.data(), ack.size()) < 0)
                        _exit(4);
                }
            }
            // Without this the pipe would keep a writer, and the draining read after the kill
            // would never reach the end.
            close(fds[1]);
            // Wait for the first save of the round, then kill at a random moment.
            std::string acks;
            char buffer[256];
            while (acks.find('\n') == std::string::npos)
            {
                // A child that never gets going is killed after a minute.
                pollfd ready{fds[0], POLLIN, 0};
                if (poll(&ready, 1, 60000) <= 0)
                    break;
                const ssize_t count = read(fds[0], buffer, sizeof(buffer));
                if (count <= 0)
                    break;
                acks.append(buffer, size_t(count));
            }
            // A delay of 0 to 19999 microseconds, just under 20 ms, in which the child goes on
            // saving.
            usleep(useconds_t(rng() % 20000));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            // Acknowledgements written before the kill may still be in the pipe. Skipping them
            // would leave lastAcked too low and make a correct file look too new. The child is
            // gone, so the loop ends at the end of the pipe.
            for (ssize_t count; (count = read(fds[0], buffer, sizeof(buffer))) > 0;)
                acks.append(buffer, size_t(count));
            close(fds[0]);
            // Catches an engine that ended by itself before the signal, for example through _exit.
            checks.Expect(WIFSIGNALED(status), "round " + std::to_string(round) + ": killed");

            // The last complete line wins: "7\n8\n" gives 8, and text without a closing newline is
            // ignored.
            int64_t lastAcked = -1;
            for (size_t start = 0, end; (end = acks.find('\n', start)) != std::string::npos; start = end + 1)
                lastAcked = std::strtoll(acks.c_str() + start, nullptr, 10);
            NSUserDefaults saved(path);
            checks.Expect(saved.loadState() == NSUserDefaults::kLoaded,
                          "round " + std::to_string(round) + ": the file reads back");
            const int64_t value = saved.integerForKey("counter");
            // The kill may fall after a save but before its acknowledgement. With 41 as the last
            // one, 41 and 42 are both right; 40 would be a lost save, and 43 cannot occur because
            // 42 is acknowledged first.
            checks.Expect(value == lastAcked || value == lastAcked + 1,
                          "round " + std::to_string(round) + ": old or new value, saw " + std::to_string(value) +
                              " after " + std::to_string(lastAcked));
            checks.Expect(saved.stringForKey("blob") == BlobFor(value),
                          "round " + std::to_string(round) + ": the values of one save");
        }
        checks.Exit();
    }

    std::string m_Folder;
    std::unique_ptr<testing_support::InheritedTestFolder> m_SharedFolder;
};

// A started player with its standard output and error on a pipe.
struct PlayerProcess
{
    pid_t pid = -1;
    // The read end of the pipe. Finish and FinishWithin close it and also collect the child, so a
    // started player needs one of them, once.
    int output = -1;
    // Everything read so far. ReadUntil searches it from the beginning, so text that arrived
    // during an earlier call is found without reading.
    std::string text;

    // `environment`: extra NAME=value entries for the player only.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {})
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0)
        {
            // Both streams share one pipe, so the text keeps the order in which the player wrote
            // to them.
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // putenv keeps the pointer and makes no copy, so the strings must last until execv.
            // They do, as this forked process has its own copy of the caller's vector.
            for (const std::string& entry : environment)
                putenv(const_cast<char*>(entry.c_str()));
            // execv returns only on failure. Start has then already reported success in the
            // parent, and the problem shows as status 127 from Finish.
            execv(argv[0], argv.data());
            _exit(127);
        }
        // While this copy is open the pipe has a writer, and reading would never see the end of
        // the output.
        close(fds[1]);
        output = fds[0];
        return pid > 0;
    }
    // Reads until `needle` shows up, the output ends or `seconds` pass.
    bool ReadUntil(const char* needle, int seconds)
    {
        for (int waited = 0; text.find(needle) == std::string::npos;)
        {
            pollfd p{output, POLLIN, 0};
            const int ready = poll(&p, 1, 100);
            // Only polls that time out add to `waited`, so `seconds` measures quiet time in steps
            // of 100 ms. With 0 seconds the call takes what is there and returns at the first
            // quiet step.
            if (ready == 0 && (waited += 100) >= seconds * 1000)
                return false;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(output, buffer, sizeof(buffer));
            if (count <= 0)
                return text.find(needle) != std::string::npos;
            text.append(buffer, size_t(count));
        }
        return true;
    }
    // Reads the output until `path` exists (a frame the player wrote) or `seconds` pass.
    bool ReadUntilFileExists(const std::string& path, int seconds)
    {
        // Each round includes about 100 ms of quiet, hence ten rounds a second: 120 seconds make
        // 1200 rounds.
        for (int waited = 0; waited < seconds * 10; ++waited)
        {
            if (std::ifstream(path).good())
                return true;
            // The text looked for is not expected, so this simply empties the pipe. Without it the
            // player could block on a full pipe and never write the file.
            ReadUntil("\x01never printed\x01", 0);
        }
        return std::ifstream(path).good();
    }
    // As Finish, but a player still running after `seconds` is killed: -2.
    int FinishWithin(int seconds)
    {
        ReadUntil("\x01never printed\x01", seconds);
        int status = 0;
        // The output can end shortly before the process can be collected, so a player that is
        // still there gets up to two more seconds, in steps of 50 ms.
        if (waitpid(pid, &status, WNOHANG) == 0)
        {
            for (int waited = 0; waited < 2000 && waitpid(pid, &status, WNOHANG) == 0; waited += 50)
                usleep(50 * 1000);
            // If the loop has already collected the player, this call returns -1 and not 0, and
            // `status` keeps the value stored there.
            if (waitpid(pid, &status, WNOHANG) == 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                close(output);
                return -2;
            }
        }
        close(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads the rest and waits for the exit; the exit status, or -1 for a signal.
    int Finish()
    {
        // Reads to the end of the output, or for 120 quiet seconds. The wait below has no limit
        // and nothing is killed, so runs that might hang use FinishWithin.
        ReadUntil("\x01never printed\x01", 120);
        close(output);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(PlayerProcessTest, ScriptedLifecyclePrintsEachCallbackInOrderAndExitsZeroAfterTerminate)
{
    std::vector<std::string> args = PlayerArguments();
    args.push_back("-controlInput");
    args.push_back(WriteControlInput("wait 0.5\nresign\nbackground\nforeground\nactivate\nmemory-warning\n"
                                     "wait 0.5\nterminate\n"));
    PlayerProcess player;
    ASSERT_TRUE(player.Start(args));
    EXPECT_EQ(0, player.Finish()) << player.text;
    // applicationDidBecomeActive is listed twice: once for the start and once for the script's
    // activate after the foreground step.
    EXPECT_TRUE(AppearsInOrder(player.text, {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                                             "Orrery player: first scene loaded (5 game objects)",
                                             "-> applicationWillResignActive()", "-> applicationDidEnterBackground()",
                                             "-> applicationWillEnterForeground()", "-> applicationDidBecomeActive()",
                                             "WARNING -> applicationDidReceiveMemoryWarning()",
                                             "-> applicationWillTerminate()", "Orrery player: shut down"}));
}

TEST_F(PlayerProcessTest, RendersWithOpenGLESAndWritesPresentedFrames)
{
    const std::string frames = m_Folder + "/frames";
    std::vector<std::string> args = PlayerArguments();
    for (const char* extra : {"--frames", "3", "-write-frames"})
        args.push_back(extra);
    args.push_back(frames);
    // The folder has to exist before the start; FramesThatCannotBeWrittenAreReportedOnce covers a
    // missing one.
    ASSERT_EQ(0, mkdir(frames.c_str(), 0755));
    PlayerProcess player;
    ASSERT_TRUE(player.Start(args));
    EXPECT_EQ(0, player.Finish()) << player.text;
    EXPECT_TRUE(AppearsInOrder(player.text, {"Renderer: ", "Version:  OpenGL ES 3", "GLES:     3",
                                             "OPENGL LOG: Creating OpenGL ES 3.", "first scene loaded",
                                             "Orrery player: 3 frames run"}))
        << player.text;
    // The shell renders its first frame without presenting it: 3 frames, 2 presents.
    EXPECT_FALSE(std::ifstream(frames + "/frame-00002.png").good());
    for (const char* name : {"/frame-00000.png", "/frame-00001.png"})
    {
        FILE* file = std::fopen((frames + name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name << player.text;
        unsigned char signature[8] = {};
        EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
        std::fclose(file);
        // The eight bytes that open every PNG file. The picture itself is not compared.
        EXPECT_EQ(0, std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8));
    }
}

// The control-input reader logs through the engine: a frame count that ends
// the run while it still reads an endless input stops it before the engine's
// memory goes away (the sanitizer build reports any use after that).
TEST_F(PlayerProcessTest, AnEndlessControlInputIsStoppedBeforeTheEngineShutsDown)
{
    // The reader may be at a different point each time the frame count runs out, so one run would
    // prove little.
    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE(run);
        std::vector<std::string> args = PlayerArguments();
        for (const char* extra : {"--frames", "20", "-no-gles", "-controlInput", "/dev/urandom"})
            args.push_back(extra);
        PlayerProcess player;
        ASSERT_TRUE(player.Start(args));
        // A reader that keeps the player from ending shows up as -2 here instead of stalling the
        // test.
        EXPECT_EQ(0, player.FinishWithin(120));
        EXPECT_NE(player.text.find("Orrery player: shut down"), std::string::npos);
        for (const char* report : {"AddressSanitizer", "runtime error:"})
        {
            const size_t at = player.text.find(report);
            EXPECT_EQ(at, std::string::npos) << player.text.substr(at == std::string::npos ? 0 : at, 4000);
        }
    }
}

TEST_F(PlayerProcessTest, FramesThatCannotBeWrittenAreReportedOnce)
{
    std::vector<std::string> args = PlayerArguments();
    for (const char* extra : {"--frames", "5", "-write-frames"})
        args.push_back(extra);
    args.push_back(m_Folder + "/no-such-folder");
    PlayerProcess player;
    ASSERT_TRUE(player.Start(args));
    // Status 0 is part of the check: frames that cannot be written do not end the run or make it
    // fail.
    EXPECT_EQ(0, player.Finish()) << player.text;
    size_t count = 0;
    for (size_t at = player.text.find("-write-frames: could not write"); at != std::string::npos;
         at = player.text.find("-write-frames: could not write", at + 1))
        ++count;
    EXPECT_EQ(1u, count) << player.text;
}

TEST_F(PlayerProcessTest, WithoutAnOpenGLESContextThePlayerRunsHeadless)
{
    std::vector<std::string> args = PlayerArguments();
    for (const char* extra : {"--frames", "3", "-no-gles"})
        args.push_back(extra);
    PlayerProcess player;
    ASSERT_TRUE(player.Start(args));
    EXPECT_EQ(0, player.Finish()) << player.text;
    // With -no-gles the missing renderer is asked for, so neither a renderer line nor the failure
    // message may appear. The next test has the opposite case.
    EXPECT_EQ(player.text.find("Renderer: "), std::string::npos) << player.text;
    EXPECT_EQ(player.text.find("gfx device intialization failed"), std::string::npos) << player.text;
    EXPECT_TRUE(AppearsInOrder(player.text, {"first scene loaded", "Orrery player: 3 frames run"})) << player.text;
}

TEST_F(PlayerProcessTest, WhenEGLCannotMakeAContextThePlayerEndsAtStartUp)
{
    std::vector<std::string> args = PlayerArguments();
    for (const char* extra : {"--frames", "3"})
        args.push_back(extra);
    PlayerProcess player;
    // No EGL vendor library: EGL itself fails, as on a machine without Mesa.
    ASSERT_TRUE(player.Start(args, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json"}));
    // Without -no-gles there is no fall back to a headless run: the player reports the failure and
    // exits with 1 before a scene is loaded.
    EXPECT_EQ(1, player.Finish()) << player.text;
    EXPECT_NE(player.text.find("   gfx device intialization failed\n"), std::string::npos) << player.text;
    EXPECT_EQ(player.text.find("Renderer: "), std::string::npos) << player.text;
    EXPECT_EQ(player.text.find("first scene loaded"), std::string::npos) << player.text;
}

TEST_F(PlayerProcessTest, SigtermEndsThePlayerCleanlyWithStatusZero)
{
    // Signalled once a frame is presented: the first frames compile shaders on the software
    // rasteriser, which under a loaded machine can outlast the termination grace.
    const std::string frames = m_Folder + "/frames";
    ASSERT_EQ(0, mkdir(frames.c_str(), 0755));
    std::vector<std::string> args = PlayerArguments();
    args.push_back("-write-frames");
    args.push_back(frames);
    PlayerProcess player;
    ASSERT_TRUE(player.Start(args));
    // Kept in a variable and not asserted, because an early return would leave the player running.
    // It is checked once the process has been collected.
    const bool started = player.ReadUntil("first scene loaded", 120);
    EXPECT_TRUE(player.ReadUntilFileExists(frames + "/frame-00000.png", 120)) << player.text;
    kill(player.pid, SIGTERM);
    // Status 0 shows that the player handled the signal; being ended by SIGTERM itself would give
    // -1.
    EXPECT_EQ(0, player.Finish()) << player.text;
    EXPECT_TRUE(started) << player.text;
    EXPECT_TRUE(AppearsInOrder(player.text, {"-> applicationWillTerminate()", "Orrery player: shut down"}));
}

TEST_F(PlayerProcessTest, DamagedTimeSettingsInTheGlobalManagersNeitherHangTheFirstFrameNorTermination)
{
    // The field is an index for PatchTimeSetting. The step of 1.5e-38 vanishes when added to an
    // ordinary time: next to 1.0 a double resolves only about 2.2e-16, so a loop that advances by
    // this step would stand still.
    struct Case
    {
        int field;
        float value;
    };
    // One damaged value each: a time scale far out of range, a fixed step that rounds away.
    const Case cases[] = {{2, 5e27f}, {0, 1.5e-38f}};
    std::string built;
    // Kept so that each case can start from the built file. PatchTimeSetting looks for all four
    // defaults together and would not find them in a file already patched.
    ASSERT_TRUE(testing_support::ReadWholeFile(AppFolder() + "/Data/globalgamemanagers", built));
    for (const Case& c : cases)
    {
        SCOPED_TRACE("setting " + std::to_string(c.field));
        // The file as built, then one value replaced.
        ASSERT_TRUE(testing_support::WriteWholeFile(AppFolder() + "/Data/globalgamemanagers", built));
        ASSERT_TRUE(PatchTimeSetting(c.field, c.value));
        std::vector<std::string> args = PlayerArguments();
        args.push_back("-controlInput");
        args.push_back(WriteControlInput("wait 1\nterminate\n"));
        PlayerProcess player;
        ASSERT_TRUE(player.Start(args));
        EXPECT_EQ(0, player.FinishWithin(90)) << player.text;
        EXPECT_TRUE(AppearsInOrder(player.text, {"Orrery player: first scene loaded", "-> applicationWillTerminate()",
                                                 "Orrery player: shut down"}))
            << player.text;
    }
}

TEST_F(PlayerProcessTest, NamedPipeWithoutAWriterHoldsUpNeitherStartUpNorSigterm)
{
    const std::string fifo = m_Folder + "/control.fifo";
    // Opening a named pipe for reading normally blocks until someone opens it for writing. The
    // first run never has a writer, so neither start-up nor shutdown may wait for one.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string frames = m_Folder + "/frames";
    ASSERT_EQ(0, mkdir(frames.c_str(), 0755));
    std::vector<std::string> args = PlayerArguments();
    args.push_back("-controlInput");
    args.push_back(fifo);
    {
        std::vector<std::string> framed = args;
        framed.push_back("-write-frames");
        framed.push_back(frames);
        PlayerProcess player;
        ASSERT_TRUE(player.Start(framed));
        const bool started = player.ReadUntil("first scene loaded", 60);
        // A presented frame first, as in the plain SIGTERM test.
        EXPECT_TRUE(player.ReadUntilFileExists(frames + "/frame-00000.png", 120)) << player.text;
        kill(player.pid, SIGTERM);
        EXPECT_EQ(0, player.FinishWithin(60)) << player.text;
        EXPECT_TRUE(started) << player.text;
        EXPECT_TRUE(AppearsInOrder(player.text, {"-> applicationWillTerminate()", "Orrery player: shut down"}));
    }
    {
        // A writer that comes later is read like a file.
        PlayerProcess player;
        ASSERT_TRUE(player.Start(args));
        ASSERT_TRUE(player.ReadUntil("first scene loaded", 60)) << player.text;
        // This open waits until the player holds the reading end, so the write below has a reader.
        const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const char script[] = "resign\nterminate\n";
        // sizeof counts the closing zero of the string, which must not reach the player as input.
        EXPECT_EQ(ssize_t(sizeof(script) - 1), write(writer, script, sizeof(script) - 1));
        close(writer);
        EXPECT_EQ(0, player.FinishWithin(60)) << player.text;
        EXPECT_TRUE(AppearsInOrder(player.text, {"-> applicationWillResignActive()", "-> applicationWillTerminate()",
                                                 "Orrery player: shut down"}))
            << player.text;
    }
}

TEST_F(PlayerProcessTest, PreferencesSavedByAPauseSurviveARestartOfTheEngine)
{
    // Two processes, one after the other, that share only the files in the folder, so whatever the
    // second reads must have come from disk.
    EXPECT_EXIT(SaveThenVanishChild(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ReadBackChild(), testing::ExitedWithCode(0), "");
}

// The pause test ends its process after a finished save; this one cuts processes off at arbitrary
// points among many saves.
TEST_F(PlayerProcessTest, KillNineWhileSavingLeavesTheOldOrTheNewPreferences)
{
    // Inside a child, which forks one engine process per round and kills it.
    EXPECT_EXIT(KillWhileSavingChild(), testing::ExitedWithCode(0), "");
}
} // namespace shell_player_process_tests
