// The game's log file and frame-rate counters: one line per message (none
// doubled by the log event's echo), the file opened once and kept after every
// line, an existing file never deleted, and the counted rate and its colours.
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "Scripts/Game/Diagnostics/Diagnostics.h"
#include "corvid/ClassLibrary.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using game_data_tests::LoggedContaining;
using game_data_tests::New;
using game_data_tests::TextStandIn;
using game_data_tests::U;

namespace
{
std::string g_Persistent;

corvid::Object* PersistentPath()
{
    return corvid::NewString(g_Persistent.c_str());
}
corvid::Object* DataPath()
{
    return corvid::NewString("/app/Data");
}
corvid::Object* NoGameObject(corvid::Object*)
{
    return nullptr;
}
void LogCallbackDefined(uint8_t) {}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

class DiagnosticsTest : public GameDataFixture
{
protected:
    void SetUp() override
    {
        GameDataFixture::SetUp();
        auto bind = [](const char* name, const void* function) { corvid_add_internal_call(name, function); };
        bind("OrreryEngine.Application::get_persistentDataPath()", reinterpret_cast<const void*>(&PersistentPath));
        bind("OrreryEngine.Application::get_dataPath()", reinterpret_cast<const void*>(&DataPath));
        bind("OrreryEngine.Component::get_gameObject()", reinterpret_cast<const void*>(&NoGameObject));
        bind("OrreryEngine.Application::SetLogCallbackDefined(System.Boolean)",
             reinterpret_cast<const void*>(&LogCallbackDefined));
        char folder[] = "/tmp/orrery-gamelog-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        g_Persistent = m_Folder;
        // As the engine does: every message goes to the log event, and a
        // message logged inside a handler goes once more; deeper ones are dropped.
        game_data_tests::LogHook() = [](int32_t type, corvid::String* message)
        {
            static int s_Depth = 0;
            if (s_Depth >= 2)
                return;
            ++s_Depth;
            OrreryEngine::Application::CallLogCallback(message, corvid::NewString("at Game.Cast()\nat Game.Update()\n"),
                                                       OrreryEngine::LogType(type), true);
            --s_Depth;
        };
    }
    void TearDown() override
    {
        game_data_tests::LogHook() = nullptr;
        OrreryEngine::Application::s_LogMessageReceived = nullptr;
        // Only the folder this test made, whatever the persistent path was set to.
        if (m_Folder.rfind("/tmp/orrery-gamelog-", 0) == 0)
            std::filesystem::remove_all(m_Folder);
        GameDataFixture::TearDown();
    }

    std::string m_Folder;
};

TEST_F(DiagnosticsTest, EachMessageIsOneLineOfTheDatedFile)
{
    CrashesLog* log = New<CrashesLog>();
    log->Awake();
    const std::string path = U(log->logFilePath);
    EXPECT_EQ(path.rfind(g_Persistent + "/CrashesLog_", 0), 0u) << path;
    EXPECT_EQ(path.find(':', g_Persistent.size()), std::string::npos) << "no character the file system refuses";
    EXPECT_EQ(Lines(path), std::vector<std::string>{"Orrery game log"}) << "the header is there at once";
    log->OnEnable();
    OrreryEngine::Debug::LogWarning(corvid::NewString("line\nsnapped"));
    OrreryEngine::Debug::Log(corvid::NewString("cast"));
    // Written as they arrive: the file is complete while it stays open.
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u) << "one line per message, none doubled";
    EXPECT_NE(lines[1].find(" [Warning] line / snapped | at Game.Cast() / at Game.Update()"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(" [Log] cast | "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].size() > 19 && lines[2][4] == '-' && lines[2][13] == ':', true) << lines[2];
    log->OnDisable();
    OrreryEngine::Debug::Log(corvid::NewString("after"));
    EXPECT_EQ(Lines(path).size(), 3u) << "a disabled log writes nothing";
    log->OnEnable();
    log->OnDestroy();
    OrreryEngine::Debug::Log(corvid::NewString("closed"));
    EXPECT_EQ(Lines(path).size(), 3u);
}

// Fault mended: a start in the same second deleted the file of that name.
TEST_F(DiagnosticsTest, AnExistingFileOfTheSameNameIsKept)
{
    // Someone's files for this second and the next two.
    std::vector<std::string> theirs;
    const corvid::DateTime now = corvid::DateTimeNow();
    for (int second = 0; second < 3; ++second)
    {
        theirs.push_back(g_Persistent + "/CrashesLog_" +
                         corvid::FormatDateTimeText(corvid::AddSeconds(now, second), CrashesLog::kDateFormat) + ".txt");
        std::ofstream(theirs.back()) << "not the game's\n";
    }
    CrashesLog* log = New<CrashesLog>();
    log->Awake();
    for (const std::string& other : theirs)
    {
        EXPECT_EQ(Lines(other), std::vector<std::string>{"not the game's"}) << other;
        EXPECT_NE(U(log->logFilePath), other);
    }
    EXPECT_EQ(Lines(U(log->logFilePath)), std::vector<std::string>{"Orrery game log"});
    log->OnDestroy();
}

TEST_F(DiagnosticsTest, AFolderThatCannotBeWrittenIsReportedOnce)
{
    g_Persistent = "/nonexistent-orrery-folder/deeper";
    CrashesLog* log = New<CrashesLog>();
    log->Awake();
    log->OnEnable();
    OrreryEngine::Debug::Log(corvid::NewString("lost"));
    EXPECT_TRUE(LoggedContaining("error: CrashesLog: cannot write /nonexistent-orrery-folder/deeper/CrashesLog_"));
    log->OnDisable();
    LogHandler* handler = New<LogHandler>();
    handler->Awake();
    EXPECT_TRUE(LoggedContaining("error: LogHandler: cannot write"));
    handler->HandleLog(corvid::NewString("m"), corvid::NewString("t"), OrreryEngine::LogType::Log);
}

TEST_F(DiagnosticsTest, TheSecondLogFileClosesOnTheFirstPauseOrQuit)
{
    LogHandler* handler = New<LogHandler>();
    handler->Awake();
    handler->HandleLog(corvid::NewString("first"), corvid::NewString(""), OrreryEngine::LogType::Error);
    handler->OnApplicationPause(false);
    handler->HandleLog(corvid::NewString("late"), corvid::NewString(""), OrreryEngine::LogType::Error);
    handler->OnApplicationQuit();
    std::vector<std::string> lines = Lines(g_Persistent + "/LogHandler.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Orrery crash reports");
    EXPECT_NE(lines[1].find("[Error] first"), std::string::npos) << lines[1];
}

// The counting is handed the frame time and the time scale (the counters'
// Update reads them from Time), so it is tested without the engine's clock.
TEST_F(DiagnosticsTest, TheFrameRateIsTheMeanOfTheFrameRatesAndItsColourItsSpeed)
{
    struct Case
    {
        float frameTime;
        const char* text;
        float red, green;
    };
    const Case cases[] = {
        {0.2f, "5.00 FPS", 1.0f, 0.0f}, {0.04f, "25.00 FPS", 1.0f, 0.92156863f}, {0.03125f, "32.00 FPS", 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        HUDFPS* counter = New<HUDFPS>();
        TextStandIn* text = New<TextStandIn>();
        counter->fpsText = reinterpret_cast<OrreryEngine::Component*>(text);
        counter->Start();
        EXPECT_FLOAT_EQ(counter->timeLeft, 0.5f);
        float fps = 0.0f;
        int frames = 0;
        while (!CountFrame(counter->accum, counter->frames, counter->timeLeft, counter->updateInterval, c.frameTime,
                           1.0f, fps) &&
               frames < 100)
            ++frames;
        counter->Show(fps);
        EXPECT_EQ(U(text->text), c.text);
        EXPECT_FLOAT_EQ(text->color.r, c.red) << c.text;
        EXPECT_FLOAT_EQ(text->color.g, c.green) << c.text;
        EXPECT_EQ(counter->frames, 0);
        EXPECT_FLOAT_EQ(counter->timeLeft, 0.5f);
    }
    // Paused (time scale 0.0001, frame time scaled with it): the rate stays the
    // real one, but the interval is game time, so 1000 real frames end no interval.
    float accum = 0.0f;
    int32_t frames = 0;
    float timeLeft = 0.5f;
    float fps = 0.0f;
    for (int frame = 0; frame < 1000; ++frame)
        EXPECT_FALSE(CountFrame(accum, frames, timeLeft, 0.5f, 0.0001f / 30.0f, 0.0001f, fps));
    EXPECT_NEAR(accum / float(frames), 30.0f, 0.01f);
    timeLeft = 0.0f;
    ASSERT_TRUE(CountFrame(accum, frames, timeLeft, 0.5f, 0.0001f / 30.0f, 0.0001f, fps));
    FpsShow* shown = New<FpsShow>();
    TextStandIn* text = New<TextStandIn>();
    shown->fpsText = reinterpret_cast<OrreryEngine::Component*>(text);
    shown->Show(fps);
    EXPECT_EQ(U(text->text), "FPS 30.0");
}
