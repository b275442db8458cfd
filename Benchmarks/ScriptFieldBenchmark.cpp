// Reading script fields: 10,000 records of a script class (an int, a float, a
// vector, a bool, an int, a string and a float array) read into the script's
// instance through its cached command queue, against reading the same bytes
// into a plain C++ struct with a hand-written Transfer.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Scripts/Engine/EngineAssemblies.h"

#include <vector>

namespace
{
const int kRecords = 10000;
// Set once by Start and used by the script benchmark, whose reads overwrite this one instance
// again and again.
MonoBehaviour* g_Behaviour = nullptr;
std::vector<uint8_t> g_Records; // kRecords copies of one record's field bytes
size_t g_RecordSize = 0;

// The native counterpart of the script record. Its Transfer must visit the fields in the order in
// which the script's bytes were written, because both benchmarks read the same buffer.
struct PlainRecord
{
    int32_t id = 0;
    float speed = 0;
    float position[3] = {};
    bool active = false;
    int32_t score = 0;
    core::string title;
    dynamic_array<float> samples;

    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(speed, "speed");
        // The script's vector is read as three consecutive floats.
        transfer.Transfer(position[0], "x");
        transfer.Transfer(position[1], "y");
        transfer.Transfer(position[2], "z");
        transfer.Transfer(active, "active");
        // Skips the padding after the one-byte bool. Without it score, and the fields after it,
        // would be read from the wrong offset.
        transfer.Align();
        transfer.Transfer(score, "score");
        transfer.Transfer(title, "title");
        transfer.Transfer(samples, "samples");
    }
};

// Starts the script runtime, fills one script instance with sample values, serializes it and
// repeats the resulting bytes. It returns false as soon as a registration or initialization fails,
// before any record exists.
bool Start()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies() || !RegisterTestScriptAssembly() ||
        !RegisterFieldTestScriptAssembly())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("FieldScripts.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    GameObject* go = CreateGameObject("record", "Transform", nullptr);
    g_Behaviour = Object::Produce<MonoBehaviour>();
    g_Behaviour->SetClass(scripting_class_from_fullname("FieldScripts.dll", "FieldScripts", "Record"));
    go->AddComponentInternal(g_Behaviour);
    // The cast is valid because SetClass above chose the Record class of FieldScripts; a different
    // class there would make these writes land on an unrelated layout.
    auto* record = reinterpret_cast<FieldScripts::Record*>(g_Behaviour->GetInstance());
    record->id = 7;
    record->speed = 2.5f;
    record->position = {1, 2, 3};
    record->active = true;
    record->score = 100;
    record->title = corvid::NewString("a record title");
    record->samples = corvid::NewArray<float>(8);

    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite write;
    write.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    // Writes with the same function that the script benchmark reads with, so the bytes follow the
    // script's own field layout.
    TransferScriptingObject(write, g_Behaviour->GetInstance(), g_Behaviour->GetClass(), g_Behaviour->GetScriptCache());
    // The position after one transfer is the record's length, which later serves as the stride
    // between records.
    g_RecordSize = write.GetCachedWriter().GetPosition();
    write.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> one(g_RecordSize);
    // The written bytes sit in the sink's cache blocks, so they are read back through a block
    // reader into one contiguous vector.
    MemoryCacherReadBlocks blocks(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
    blocks.DirectRead(one.data(), 0, g_RecordSize);
    // Places the copies back to back, so record i starts at i * g_RecordSize.
    for (int i = 0; i < kRecords; ++i)
        g_Records.insert(g_Records.end(), one.begin(), one.end());
    return true;
}

// The timed loop shared by both benchmarks. Setting up and ending the reader costs the same on
// either side, so the difference in time comes from the callable passed as read.
template <class Read> void ReadAll(benchmark::State& state, Read read)
{
    // Presents the whole vector as a single block whose size equals the total length. The raw
    // pointer stays valid because g_Records is not changed after Start.
    uint8_t* blocks[1] = {g_Records.data()};
    MemoryCacherReadBlocks source(blocks, g_Records.size(), g_Records.size());
    for (auto _ : state)
        for (int i = 0; i < kRecords; ++i)
        {
            StreamedBinaryRead transfer;
            // Limits the reader to one record: for i = 3 it starts at 3 * g_RecordSize and covers
            // g_RecordSize bytes.
            transfer.GetCachedReader().InitRead(source, size_t(i) * g_RecordSize, g_RecordSize);
            read(transfer);
            transfer.GetCachedReader().End();
        }
    // Items are records and bytes are the full buffer, so both rates refer to one pass over all
    // 10000 records per iteration.
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * int64_t(g_Records.size()));
}

void BM_ScriptFieldQueueRead10000Records(benchmark::State& state)
{
    ReadAll(state,
            [](StreamedBinaryRead& transfer)
            {
                TransferScriptingObject(transfer, g_Behaviour->GetInstance(), g_Behaviour->GetClass(),
                                        g_Behaviour->GetScriptCache());
            });
}
BENCHMARK(BM_ScriptFieldQueueRead10000Records);

void BM_Baseline_PlainStructRead10000Records(benchmark::State& state)
{
    // Lives outside the loop, so a single struct is overwritten repeatedly, just as the script
    // benchmark reuses one instance.
    PlainRecord record;
    ReadAll(state,
            [&record](StreamedBinaryRead& transfer)
            {
                record.Transfer(transfer);
                benchmark::DoNotOptimize(record.score);
            });
}
BENCHMARK(BM_Baseline_PlainStructRead10000Records);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    // Must succeed before the benchmarks run, since they use g_Behaviour and g_Records without
    // checking them.
    if (!Start())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
