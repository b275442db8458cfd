// The game's data scripts on the managed runtime, with the resources and the
// player preferences bound to in-memory stores: loading every table of the
// game's content (fish, baits, rods, four harbours) against reading the same
// texts without parsing them; a save of the whole progress (money, equipment,
// every mission's completion, counts and quest flag, the tutorial flag, both
// record arrays, the language) against one preference write.
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Data/Tests/InMemoryServices.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/Localization/LocalizationService.h"
#include "corvid/ClassLibrary.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

// Times content loading and progress saving, each beside a simpler baseline. Every benchmark first
// calls Started(), which on first use copies the table files into the in-memory resource map,
// registers the script assemblies, starts the runtime and binds the stores. From then on the
// loaders read from that map, not from disk. The benchmarks share the runtime, the stores and
// static script fields such as ReadFishData::fishData and Global::sceneNumber, so what one sets
// stays set for the next.
ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);

namespace game_data_benchmarks
{
// Each name is used twice: as the file name without ".csv" and, after "Tables/", as the resource
// key. "BaitTable" is read from Tables/BaitTable.csv and stored as "Tables/BaitTable".
const char* const kTables[7] = {"FishTable", "BaitTable", "RodTable", "Harbour0", "Harbour1", "Harbour2", "Harbour3"};

bool Start()
{
    for (const char* table : kTables)
    {
        // Binary mode keeps the file's bytes as they are, with no line-end translation.
        std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/" + table + ".csv", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // Catches a missing file as well as an empty one, since a stream that failed to open puts
        // nothing into text.
        if (text.str().empty())
            return false;
        in_memory_services::Resources()[std::string("Tables/") + table] = text.str();
    }
    // The order matters and short-circuits: both assembly registrations come before the runtime
    // starts, and the first failure stops the rest.
    if (!RegisterEngineScriptAssemblies() || !RegisterGameScriptAssembly() || !corvid_init("CORVID Root Domain"))
        return false;
    in_memory_services::Bind(nullptr);
    return true;
}

// The function-local static runs Start once and keeps its result, so after a failure every
// benchmark skips without a second try.
bool Started()
{
    static const bool s_Started = Start();
    return s_Started;
}

// The cast to T is unchecked; it relies on ClassOf<T> naming the class that was just instantiated.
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
        // The static item data and the count are reset on each pass, so the check for 12 fish
        // after the loop speaks of the last pass alone.
        ReadFishData::itemData = nullptr;
        fish->fishCount = 0;
        fish->ReadFish();
        baits->ReadBait();
        rods->ReadFishRod();
        for (int location = 0; location < 4; ++location)
        {
            ReadGameData* harbour = ReadGameData::New();
            harbour->ReadHarborData(game_scripts::Text(ReadGameData::kHarbourTables[location]));
            // Each harbour adds one if its mission 4 exists, so ten iterations must give 40.
            missions += harbour->GetMisson(4) ? 1 : 0;
        }
    }
    if (fish->fishCount != 12 || missions != 4 * int32_t(state.iterations()))
        state.SkipWithError("the tables did not read as authored");
    // Counts the stored bytes of the whole resource map, in the same way as the baseline, so the
    // two throughput figures can be compared.
    size_t bytes = 0;
    for (const auto& [path, text] : in_memory_services::Resources())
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
    // Keeps the summed lengths in use, so the compiler can't drop the sum as unused.
    benchmark::DoNotOptimize(units);
    size_t bytes = 0;
    for (const auto& [path, text] : in_memory_services::Resources())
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
    // Sixteen slots to match the index round & 15 below, which runs from 0 to 15.
    corvid::ArrayOf<float>* weights = corvid::NewArray<float>(16);
    corvid::ArrayOf<int32_t>* lengths = corvid::NewArray<int32_t>(16);
    corvid::ArrayOf<int32_t>* counts = corvid::NewArray<int32_t>(2);
    corvid::String* weightKey = game_scripts::Text(SavaData::kWeightKey);
    corvid::String* lengthKey = game_scripts::Text(SavaData::kLengthKey);
    corvid::String* language = game_scripts::Text("French");
    int32_t round = 0;
    for (auto _ : state)
    {
        // Makes the stored values change from one save to the next. Round 17 saves money 17,
        // completion 1 and a first count of 1, and puts 17 into slot 1 of both record arrays.
        ++round;
        Global::set_TotalMoney(round);
        Global::SetFishRodNum(1);
        Global::SetBaitSwitchNum(2);
        for (int32_t location = 0; location < 4; ++location)
            for (int32_t checkPoint = 1; checkPoint <= 5; ++checkPoint)
            {
                // SetSaveFish and SetSaveQuestGame are given no location, unlike
                // SetSaveGameCompleteAt, so the current scene and check point are set before them.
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
    // Worked out from the calls above, not measured: money, rod and bait make 3, the 4 x 5
    // missions make 20 x 3, then come the tutorial, two arrays and the language, 67 in all. It
    // must be changed by hand when the calls change.
    state.counters["writes_per_save"] = double(3 + 20 * 3 + 1 + 2 + 1);
}

// Baseline: one preference write through the same store.
void OnePreferenceWrite(benchmark::State& state)
{
    if (!Started())
        return state.SkipWithError("the runtime or the content did not start");
    // Made before the loop, so creating the string isn't timed.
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
