// The game's data scripts on the managed runtime, with the resources and the
// player preferences bound to in-memory stores: loading every table of the
// game's content (fish, baits, rods, four harbours) against reading the same
// texts without parsing them; a save of the whole progress (money, equipment,
// every mission's completion, counts and quest flag, the tutorial flag, both
// record arrays, the language) against one preference write.
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Localization/LocalizationService.h"
#include "corvid/ClassLibrary.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <variant>

namespace game_data_benchmarks
{
const char* const kTables[7] = {"FishTable", "BaitTable", "RodTable", "Harbour0", "Harbour1", "Harbour2", "Harbour3"};

std::map<std::string, std::string>& Texts()
{
    static std::map<std::string, std::string> s_Texts;
    return s_Texts;
}
std::unordered_map<std::string, std::variant<int32_t, float, std::string>>& Store()
{
    static std::unordered_map<std::string, std::variant<int32_t, float, std::string>> s_Store;
    return s_Store;
}

std::string Key(corvid::Object* key)
{
    return corvid::ToUTF8(static_cast<corvid::String*>(key)).c_str();
}
template <class T> uint8_t Set(corvid::Object* key, T value)
{
    Store()[Key(key)] = value;
    return 1;
}
uint8_t SetString(corvid::Object* key, corvid::Object* value)
{
    Store()[Key(key)] = std::string(corvid::ToUTF8(static_cast<corvid::String*>(value)).c_str());
    return 1;
}
template <class T> T Get(corvid::Object* key, T fallback)
{
    auto found = Store().find(Key(key));
    return found == Store().end() || !std::holds_alternative<T>(found->second) ? fallback : std::get<T>(found->second);
}
corvid::Object* GetString(corvid::Object* key, corvid::Object* fallback)
{
    auto found = Store().find(Key(key));
    if (found == Store().end() || !std::holds_alternative<std::string>(found->second))
        return fallback;
    return corvid::NewString(std::get<std::string>(found->second).c_str());
}
uint8_t HasKey(corvid::Object* key)
{
    return Store().count(Key(key)) ? 1 : 0;
}
// The text stands in for its text asset, made from the stored bytes at each load.
corvid::Object* Load(corvid::Object* path, corvid::Object*)
{
    auto found = Texts().find(Key(path));
    return found == Texts().end() ? nullptr : corvid::NewString(found->second.c_str());
}
corvid::Object* TextOf(corvid::Object* self)
{
    return self;
}
void DropLog(int32_t, corvid::Object*, corvid::Object*) {}

bool Start()
{
    for (const char* table : kTables)
    {
        std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/" + table + ".csv", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (text.str().empty())
            return false;
        Texts()[std::string("Tables/") + table] = text.str();
    }
    if (!RegisterEngineScriptAssemblies() || !RegisterGameScriptAssembly() || !corvid_init("CORVID Root Domain"))
        return false;
    auto bind = [](const char* name, const void* function) { corvid_add_internal_call(name, function); };
    bind("OrreryEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&Set<int32_t>));
    bind("OrreryEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&Set<float>));
    bind("OrreryEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&SetString));
    bind("OrreryEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&Get<int32_t>));
    bind("OrreryEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&Get<float>));
    bind("OrreryEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&GetString));
    bind("OrreryEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&HasKey));
    bind("OrreryEngine.Resources::Load", reinterpret_cast<const void*>(&Load));
    bind("OrreryEngine.TextAsset::get_text", reinterpret_cast<const void*>(&TextOf));
    bind("OrreryEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&DropLog));
    return true;
}

bool Started()
{
    static const bool s_Started = Start();
    return s_Started;
}

template <class T> T* NewObject()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

void LoadingEveryTable(benchmark::State& state)
{
    if (!Started())
        return state.SkipWithError("the runtime or the content did not start");
    ReadFishData* fish = NewObject<ReadFishData>();
    ReadBaitData* baits = NewObject<ReadBaitData>();
    ReadFishRodData* rods = NewObject<ReadFishRodData>();
    int32_t missions = 0;
    for (auto _ : state)
    {
        ReadFishData::itemData = nullptr;
        fish->fishCount = 0;
        fish->ReadFish();
        baits->ReadBait();
        rods->ReadFishRod();
        for (int location = 0; location < 4; ++location)
        {
            ReadGameData* harbour = ReadGameData::New();
            harbour->ReadHarborData(game_scripts::Text(ReadGameData::kHarbourTables[location]));
            missions += harbour->GetMisson(4) ? 1 : 0;
        }
    }
    if (fish->fishCount != 12 || missions != 4 * int32_t(state.iterations()))
        state.SkipWithError("the tables did not read as authored");
    size_t bytes = 0;
    for (const auto& [path, text] : Texts())
        bytes += text.size();
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// Baseline: the same seven texts read through the same load, not parsed.
void ReadingTheSameTexts(benchmark::State& state)
{
    if (!Started())
        return state.SkipWithError("the runtime or the content did not start");
    int64_t units = 0;
    for (auto _ : state)
        for (const char* table : kTables)
            if (corvid::String* text =
                    game_scripts::LoadText(game_scripts::Text((std::string("Tables/") + table).c_str())))
                units += text->length;
    benchmark::DoNotOptimize(units);
    size_t bytes = 0;
    for (const auto& [path, text] : Texts())
        bytes += text.size();
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void SavingTheWholeProgress(benchmark::State& state)
{
    if (!Started())
        return state.SkipWithError("the runtime or the content did not start");
    // Record arrays of 16 slots, as for the authored fish table.
    ReadFishData::fishData = corvid::NewArray<FishDic*>(15);
    SavaData* save = SavaData::New();
    corvid::ArrayOf<float>* weights = corvid::NewArray<float>(16);
    corvid::ArrayOf<int32_t>* lengths = corvid::NewArray<int32_t>(16);
    corvid::ArrayOf<int32_t>* counts = corvid::NewArray<int32_t>(2);
    corvid::String* weightKey = game_scripts::Text(SavaData::kWeightKey);
    corvid::String* lengthKey = game_scripts::Text(SavaData::kLengthKey);
    corvid::String* language = game_scripts::Text("French");
    int32_t round = 0;
    for (auto _ : state)
    {
        ++round;
        Global::set_TotalMoney(round);
        Global::SetFishRodNum(1);
        Global::SetBaitSwitchNum(2);
        for (int32_t location = 0; location < 4; ++location)
            for (int32_t checkPoint = 1; checkPoint <= 5; ++checkPoint)
            {
                Global::sceneNumber = location;
                Global::checkPointNumber = checkPoint;
                save->SetSaveGameCompleteAt(round & 1, location, checkPoint);
                counts->Data()[0] = round & 3;
                save->SetSaveFish(counts);
                save->SetSaveQuestGame(1);
            }
        save->SetSaveTutorial(1);
        weights->Data()[round & 15] = float(round);
        lengths->Data()[round & 15] = round;
        PlayerPrefsX::SetFloatArray(weightKey, weights);
        PlayerPrefsX::SetIntArray(lengthKey, lengths);
        LocalizationService::SetLocalization(language);
    }
    state.counters["writes_per_save"] = double(3 + 20 * 3 + 1 + 2 + 1);
}

// Baseline: one preference write through the same store.
void OnePreferenceWrite(benchmark::State& state)
{
    if (!Started())
        return state.SkipWithError("the runtime or the content did not start");
    corvid::String* key = game_scripts::Text(Global::kMoneyKey);
    int32_t round = 0;
    for (auto _ : state)
        OrreryEngine::PlayerPrefs::SetInt(key, ++round);
}

BENCHMARK(LoadingEveryTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadingTheSameTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(SavingTheWholeProgress)->Unit(benchmark::kMicrosecond);
BENCHMARK(OnePreferenceWrite)->Unit(benchmark::kMicrosecond);
} // namespace game_data_benchmarks

BENCHMARK_MAIN();
