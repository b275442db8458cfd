// The game's data scripts through the player, headless, twice on one data
// root: a scene made by the data builder with the table readers, the data hub,
// the localisation service and the game's log file, and a probe that plays a
// short session: load every table, earn and spend money, equip the bought rod,
// land a catch and record it, switch to French. The first run is ended by a
// SIGTERM to the player process, the second by "terminate" on the control
// input; the second must find what the first saved.
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Data/DropChance.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/ReadData.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Localization/LocalizationService.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);

namespace gamesessionendtoend
{
// Handed to InheritedTestFolder so that the test and the children it starts agree on one folder:
// the parent reads run1.txt and run2.txt, which the children write there.
const char* const kFolderVariable = "ORRERY_GAME_SESSION_TEST_FOLDER";

// What a run saw, written by its child as "key=value" lines.
struct Seen
{
    // Written out by RunChild as one line for each entry, so a value must not contain a line
    // break.
    std::map<std::string, std::string> values;
    // Messages from Check, turned into the child's exit result once the player has returned.
    std::vector<std::string> failures;
    // Lets the probe act a single time, and tells RunChild that it got as far as acting.
    bool done = false;
    // Set by RunChild before the player starts, because the probe chooses its branch from it.
    bool secondRun = false;
};

// One object for the process, shared by RunChild and the probe, which the engine creates and which
// therefore can't be handed arguments. The two runs are separate processes, so nothing passes
// between them here; that goes through the folder and the environment.
Seen& Session()
{
    static Seen s_Seen;
    return s_Seen;
}

// A null string becomes the visible text "<null>", so a missing value shows up in a comparison
// instead of ending the run.
std::string Text(const corvid::String* text)
{
    return text ? std::string(corvid::ToUTF8(text).c_str()) : std::string("<null>");
}

corvid::String* S(const char* text)
{
    return corvid::NewString(text);
}

// Records the failure and carries on. A caller whose next step depends on the condition must test
// it again and return by itself.
void Check(bool condition, const std::string& what)
{
    if (!condition)
        Session().failures.push_back(what);
}

// The saved state as the game reads it back; the same reads in both runs.
void ReadSavedState(ReadData* hub, const std::string& id)
{
    // The default of -1 sets a key that was not saved apart from a saved 0.
    std::map<std::string, std::string>& v = Session().values;
    v["money"] = std::to_string(OrreryEngine::PlayerPrefs::GetInt(S(Global::kMoneyKey), -1));
    v["rod"] = std::to_string(OrreryEngine::PlayerPrefs::GetInt(S(Global::kRodKey), -1));
    v["language"] = Text(LocalizationService::get_Localization());
    v["menu_start"] = Text(LocalizationService::get_Instance()->GetTextByKey(S("menu_start")));
    v["weightRecord"] = Text(hub->GetFishWeightRecordText(S(id.c_str())));
    // The length record is read just for ids where CheckFishNO gives 1. Otherwise the fixed word
    // "item" is stored, which is the same in both runs and so still compares equal.
    v["lengthRecord"] = ReadFishData::CheckFishNO(S(id.c_str())) == 1 ? Text(hub->GetFishLenghtRecord(S(id.c_str())))
                                                                      : std::string("item");
    // The array is flattened to one string so that it fits the key=value file: counts 0, 2, 1
    // become "0 2 1 ", with the trailing space in both runs.
    std::string counts;
    corvid::ArrayOf<int32_t>* caught = PlayerPrefsX::GetIntArray(S("CatchCount01"));
    for (uintptr_t i = 0; i < caught->Length(); ++i)
        counts += std::to_string(caught->Data()[i]) + " ";
    v["catchCounts"] = counts;
    // The test process does not run the player, so it learns from this entry where to look for the
    // log files.
    v["persistent"] = Text(OrreryEngine::Application::get_persistentDataPath());
}

// Plays the session in an order that matters: the rod is paid for and selected before GetEqu, the
// catch is drawn before its records are written, and the state is read back last, when money,
// records and language have their final values.
void PlayFirstRun(ReadData* hub)
{
    std::map<std::string, std::string>& v = Session().values;
    // Every table: fish and items, baits, rods, the four harbours.
    Check(ReadFishData::GetFishRodLength() == 15 && ReadFishData::instance->fishCount == 12 &&
              ReadFishData::instance->itemCount == 3,
          "the fish table: " + std::to_string(ReadFishData::GetFishRodLength()));
    Check(ReadBaitData::GetBaitLength() == 5 && ReadFishRodData::GetFishRodLength() == 5, "the bait and rod tables");
    for (int32_t location = 0; location < 4; ++location)
    {
        // SetGameData comes first for each location, and the harbour is then taken from the slot
        // with the same index. The null test leads the condition so that an unfilled slot is
        // reported, not dereferenced.
        hub->SetGameData(location);
        ReadGameData* harbour = hub->harbourData->Data()[location];
        Check(harbour && harbour->GetMisson(4) && harbour->catchList5->Count() > 0,
              "harbour " + std::to_string(location));
    }
    // Earn, then buy and equip the second rod.
    Global::set_TotalMoney(OrreryEngine::PlayerPrefs::GetInt(S(Global::kMoneyKey), 0) + 100);
    // Rods count from 0, so 1 is the second one. The same number selects the rod below, picks its
    // model and comes back as the saved "rod" value.
    FishRodDic* reed = ReadFishRodData::instance->GetFishRodData(1);
    Check(Global::get_TotalMoney() >= reed->price, "money for the rod");
    Global::set_TotalMoney(Global::get_TotalMoney() - reed->price);
    Global::SetFishRodNum(1);
    // One catch at location 0, check point 1, cast near.
    Global::sceneNumber = 0;
    Global::checkPointNumber = 1;
    // Needs the rod, scene and check point numbers set above; the rod's name is checked right
    // after it.
    hub->GetEqu();
    Check(Text(hub->equippedRod->rodName) == "Reed Rod", "the bought rod is equipped");
    Check(hub->CheckRegin(1) == 1, "region 1 near the shore");
    // Draws the catch that GetDataFish, GetDataFishType and lootIndex describe from here on, so it
    // must precede them.
    hub->SetFishNumProbability(0);
    Check(hub->GetDataFish() >= 0, "something bites");
    // Check has only noted the failure. Without this return a negative number would go on into the
    // lookups below.
    if (hub->GetDataFish() < 0)
        return;
    // Kept as a plain string because it outlives this process: it is written to run1.txt and given
    // to the second run, which has to ask for the records of the same catch.
    const std::string id = Text(hub->dropChance->GetDropCurrency(hub->lootIndex)->itemId);
    v["id"] = id;
    hub->SetFishWeightRecord(S(id.c_str()), hub->GetFishWeightValue());
    hub->SetFishLengthtRecord(S(id.c_str()), hub->GetFishingLengthValue());
    hub->SetFishGameRecord(S(id.c_str()));
    // The number alone does not identify the catch: type 1 is looked up among the fish, another
    // type among the items. The price added below comes from the entry found here.
    FishDic* caught = hub->GetDataFishType() == 1 ? ReadFishData::instance->GetFishData(hub->GetDataFish())
                                                  : ReadFishData::instance->GetShoseData(hub->GetDataFish());
    Global::set_TotalMoney(Global::get_TotalMoney() + caught->price);
    // The bought rod's model: a copy of the scene's model, not the model itself.
    OrreryEngine::GameObject* model = ReadFishRodData::instance->CreatFishRodGameObject(1);
    // The copy's name is compared by its beginning, which leaves room for a suffix. The pointer
    // comparison is what tells the copy from the scene object.
    Check(model && model != ReadFishRodData::instance->rodModels->Get(1) &&
              Text(model->get_name()).rfind("RodModel1", 0) == 0,
          "the rod's model is copied: " + (model ? Text(model->get_name()) : std::string("none")));
    // The language.
    LocalizationService::get_Instance()->set_Localization(S("French"));
    // Comes after the switch to French, so menu_start is read in that language. It fills the same
    // map that v refers to, which the two checks below rely on.
    ReadSavedState(hub, id);
    Check(v["menu_start"] == "Commencer", "French texts: " + v["menu_start"]);
    // Holds because the data root is new and the balance starts at 0. With a rod at 40 and a catch
    // at 15 the result would be 100 - 40 + 15 = 75.
    Check(v["money"] == std::to_string(100 - reed->price + caught->price), "money: " + v["money"]);
}

// Drives the session from inside the player, as a script in the built scene. It reports through
// Session() alone.
class GameSessionProbe : public OrreryEngine::MonoBehaviour
{
public:
    int32_t frames = 0;

    void Update()
    {
        // Waits for its third update, which gives the scene's other scripts two frames to start
        // and publish their instances.
        if (++frames != 3 || Session().done)
            return;
        // Set before the hub is tested, so a missing hub is reported as that and not as a probe
        // that did not run.
        Session().done = true;
        ReadData* hub = ReadData::instance;
        Check(hub != nullptr, "the data hub is published");
        if (!hub)
            return;
        if (!Session().secondRun)
        {
            PlayFirstRun(hub);
            // Stopped from outside, as the system stops an app.
            Session().values["terminatedAtFrame"] = std::to_string(OrreryEngine::Time::get_frameCount());
            // The signal has to end in a normal return from test_player::Run. If it simply killed
            // the process, RunChild could not write run1.txt and the exit code would not be 0.
            kill(getpid(), SIGTERM);
            return;
        }
        // The second run: the menu restores the equipment from the preferences.
        Global::SetFishRodNum(OrreryEngine::PlayerPrefs::GetInt(S(Global::kRodKey), 0));
        Global::sceneNumber = 0;
        Global::checkPointNumber = 1;
        // Follows the restored rod number, so the name stored next shows whether the saved choice
        // was enough to equip the rod again.
        hub->GetEqu();
        Session().values["equipped"] = Text(hub->equippedRod->rodName);
        std::string id;
        // Nothing is caught in this run, so the id comes from the first one through the
        // environment variable that RunChild sets.
        if (const char* path = std::getenv("ORRERY_GAME_SESSION_ID"))
            id = path;
        Session().values["id"] = id;
        ReadSavedState(hub, id);
    }
};

// Used by the builder child and by both player children. The assembly, namespace and class names
// must match those in SessionOptions, since the built scene refers to the script by them.
void PopulateProbe(corvid::Image* image)
{
    CORVID_CLASS(image, GameSessionProbe, "GameSessionTests", "GameSessionProbe")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("frames", &GameSessionProbe::frames, corvid::kFieldPrivate)
        .Method<&GameSessionProbe::Update>("Update")
        .Register();
}

DataBuilderOptions SessionOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/GameData.orrery")};
    options.assemblies.push_back(core::string("Assembly-Game.dll"));
    options.assemblies.push_back(core::string("GameSessionTests.dll"));
    // The order is significant: behaviours below name their script by its index in
    // options.scripts. Here 0 to 3 are the three table readers and the data hub, 4 is the
    // localisation service and 5 the log.
    const char* const scripts[] = {"ReadFishData", "ReadBaitData",        "ReadFishRodData",
                                   "ReadData",     "LocalizationService", "CrashesLog"};
    for (const char* script : scripts)
        options.scripts.push_back({core::string(script), core::string(), core::string("Assembly-Game.dll"), 0});
    // Added last, which gives the probe index 6.
    options.scripts.push_back(
        {core::string("GameSessionProbe"), core::string("GameSessionTests"), core::string("GameSessionTests.dll"), 0});
    DataBuilderGameObject data;
    data.name = "GameData";
    for (int i = 0; i < 4; ++i)
        data.behaviours.push_back({i, true});
    // The rod reader's models: two inactive scene objects stand in for the prefabs.
    data.behaviours[2].fields = [](ScriptingObjectPtr instance, const std::vector<GameObject*>& objects)
    {
        // The cast is right only while entry 2 of the script list is ReadFishRodData.
        ReadFishRodData* rods = reinterpret_cast<ReadFishRodData*>(instance);
        rods->rodModels = corvid::List<OrreryEngine::GameObject*>::New();
        // Picks the models out of the scene's objects by name. RodModel0 has to land before
        // RodModel1, because the session compares rod 1 with the list's entry 1 and expects the
        // name RodModel1.
        for (GameObject* object : objects)
            if (std::string(object->GetName()).rfind("RodModel", 0) == 0)
                rods->rodModels->Add(
                    reinterpret_cast<OrreryEngine::GameObject*>(Scripting::ScriptingWrapperFor(object)));
    };
    DataBuilderGameObject rodModel0;
    rodModel0.name = "RodModel0";
    rodModel0.active = false;
    DataBuilderGameObject rodModel1;
    rodModel1.name = "RodModel1";
    rodModel1.active = false;
    DataBuilderGameObject localization;
    localization.name = "LocalizationService";
    localization.behaviours.push_back({4, true});
    DataBuilderGameObject log;
    log.name = "CrashesLog";
    log.behaviours.push_back({5, true});
    DataBuilderGameObject probe;
    probe.name = "GameSessionProbe";
    probe.behaviours.push_back({6, true});
    // The outer braces hold one list of objects for the one scene named in options.scenes.
    options.sceneObjects = {{log, data, localization, probe, rodModel0, rodModel1}};
    // The function returns options and no status, so a failed load of the texts is expressed as
    // options without a scene.
    if (!AddGameContentTextAssets(options, core::string(ORRERY_GAME_CONTENT_DIR)))
        options.scenes.clear();
    return options;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '=' are
// skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadValues(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::string text;
    testing_support::ReadWholeFile(path, text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find('=') != std::string::npos)
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return values;
}

// A folder that can't be opened gives an empty list, which the caller's count of two then rejects.
// The order is that of the directory, so callers must not rely on it.
std::vector<std::string> LogFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("CrashesLog_", 0) == 0)
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return files;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The builder writes the rod reader's fields through the script: the runtime runs.
[[noreturn]] void BuildDataAndExit(const std::string& dataFolder)
{
    // From here each step runs only if the ones before it succeeded. The script assemblies are
    // added before the runtime is initialised, and the data folder is built last because filling
    // the rod models creates script objects.
    bool ok = InitializeEngineNoGraphics();
    if (ok && GetFileSystem() == nullptr)
        ok = FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    ok = ok && RegisterEngineScriptAssemblies() && RegisterGameScriptAssembly() &&
         corvid::AddAssembly("GameSessionTests.dll", &PopulateProbe);
    const char* arguments[1] = {""};
    ok = ok && InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments);
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), SessionOptions());
    std::fflush(stdout);
    // Leaves without running exit handlers or static destructors. It does not flush stdio either,
    // hence the fflush before it. SetUp accepts only 0, so 3 marks a failed step.
    _exit(ok ? 0 : 3);
}

// Builds the data once per test and offers RunChild, the body of a player process. The engine runs
// in the death-test children, not in the test process itself.
class GameSessionEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style a child starts the test program anew and repeats the test up to its own
        // death statement, so SetUp runs there as well. The other death statements are skipped in
        // it, and the data is not built again.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-session-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(BuildDataAndExit(m_Folder->Path() + "/app/Data"), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    // Runs the player once in a death-test child, saves what the probe saw and exits with the
    // verdict. Both runs get the same application and data root, which is how saved state carries
    // over; log, control and result files are separate.
    [[noreturn]] void RunChild(bool secondRun)
    {
        std::vector<std::string> switches{"-applicationDir",
                                          m_Folder->Path() + "/app",
                                          "-dataRoot",
                                          m_Folder->Path() + "/root",
                                          "-virtualClock",
                                          "-logFile",
                                          m_Folder->Path() + (secondRun ? "/player2.log" : "/player1.log")};
        // The first run is stopped by the probe's SIGTERM long before its backstop.
        const std::string control = m_Folder->Path() + (secondRun ? "/control2.txt" : "/control1.txt");
        // The second run has no signal, so this "terminate" is its normal end. The wait before it
        // must leave the probe time to reach its third update.
        testing_support::WriteWholeFile(control, secondRun ? "wait 1\nterminate\n" : "wait 60\nterminate\n");
        switches.push_back("-controlInput");
        switches.push_back(control);
        if (secondRun)
        {
            // Must be set before the player starts, as the probe reads it while running.
            setenv("ORRERY_GAME_SESSION_ID", ReadValues(m_Folder->Path() + "/run1.txt")["id"].c_str(), 1);
        }
        Session().secondRun = secondRun;
        const int status =
            test_player::Run(switches, [] { corvid::AddAssembly("GameSessionTests.dll", &PopulateProbe); });
        // Saved before the checks, because checks.Exit() ends the process. A run with failures
        // therefore still leaves its values behind.
        std::string written;
        for (const auto& [key, value] : Session().values)
            written += key + "=" + value + "\n";
        testing_support::WriteWholeFile(m_Folder->Path() + (secondRun ? "/run2.txt" : "/run1.txt"), written);
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(Session().done, "the probe ran");
        for (const std::string& failure : Session().failures)
            checks.Expect(false, failure);
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

// The runs must keep this order: the second takes its id from the first one's file and reads the
// state it left.
TEST_F(GameSessionEndToEnd, ASecondRunFindsWhatTheFirstSaved)
{
    EXPECT_EXIT(RunChild(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunChild(true), testing::ExitedWithCode(0), "");
    std::map<std::string, std::string> first = ReadValues(m_Folder->Path() + "/run1.txt");
    std::map<std::string, std::string> second = ReadValues(m_Folder->Path() + "/run2.txt");
    // Indexing a map with an absent key yields an empty string, so two runs that saved nothing
    // would compare equal below. A recorded id shows that the first run got as far as a catch.
    ASSERT_FALSE(first["id"].empty());
    for (const char* key : {"money", "rod", "language", "menu_start", "weightRecord", "lengthRecord", "catchCounts"})
        EXPECT_EQ(second[key], first[key]) << key;
    EXPECT_EQ(first["rod"], "1");
    EXPECT_FALSE(first["terminatedAtFrame"].empty()) << "the first run ended by its SIGTERM";
    // The key is written only on the branch that sends the signal, so its absence shows that the
    // second run took the other one.
    EXPECT_TRUE(second["terminatedAtFrame"].empty());
    EXPECT_EQ(second["equipped"], "Reed Rod");
    EXPECT_EQ(second["language"], "French");
    // One log file per run, each message once.
    std::vector<std::string> logs = LogFiles(first["persistent"]);
    // Both runs share a data root, so the first run's folder is expected to hold the logs of both.
    ASSERT_EQ(logs.size(), 2u) << first["persistent"];
    for (const std::string& path : logs)
    {
        std::string text;
        ASSERT_TRUE(testing_support::ReadWholeFile(path, text));
        EXPECT_EQ(text.rfind("Orrery game log\n", 0), 0u) << path;
        EXPECT_EQ(Count(text, "ReadData: check point 1 of location 0"), 1u) << text;
    }
}
} // namespace gamesessionendtoend
