// Main-thread cost of loading a 10,000-object file (5,000 game objects with a
// component each): the worst single frame of the time-sliced integration that
// a load operation gets in EarlyUpdate, beside the baseline of the same load
// waited for synchronously, which integrates everything in one frame. The
// iteration time of both is that worst frame; "budget_ms" is the per-frame
// budget of the loading thread's priority.
#include "Platform/Mach/MachTime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace integration_benchmark
{
const int kGameObjectCount = 5000;

// Filled once by WriteFile, then read by QueueLoad, which requests all the IDs for each load, and
// by main, which deletes the directory at the end.
struct Fixture
{
    std::string dir;
    core::string path;
    std::vector<int> instanceIDs;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

bool WriteFile()
{
    Fixture& fixture = GetFixture();
    char pattern[] = "/tmp/orrery_integration_XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. The
    // result points into that local array, hence the copy into the fixture.
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
        return false;
    // Stored before anything is written, so that main can delete the directory even when writing
    // the file fails.
    fixture.dir = dir;
    fixture.path = core::string((fixture.dir + "/sharedassets0.assets").c_str());

    std::vector<Object*> sources;
    SerializedFileWriter writer;
    for (int i = 0; i < kGameObjectCount; ++i)
    {
        GameObject* go = Object::Produce<GameObject>();
        go->SetName("Loaded");
        Orrery::Component* component = Object::Produce<Orrery::Component>();
        go->AddComponentInternal(component);
        // Game objects get the odd local IDs and their components the even ones: i = 0 gives 1 and
        // 2, i = 4999 gives 9999 and 10000. The IDs have no gaps, which the loop from 1 to 2 *
        // kGameObjectCount below relies on.
        writer.AddObject(2 * i + 1, *go);
        writer.AddObject(2 * i + 2, *component);
        sources.push_back(go);
        sources.push_back(component);
    }
    // The sources have to stay alive until the file is written. They are destroyed straight
    // afterwards, so the benchmarks work on objects loaded from the file.
    const bool written = writer.WriteToFile(fixture.path.c_str());
    for (Object* source : sources)
        DestroySingleObject(source);

    PersistentManager& manager = *GetPersistentManager();
    for (int localID = 1; localID <= 2 * kGameObjectCount; ++localID)
        fixture.instanceIDs.push_back(manager.GetInstanceIDFromPathAndFileID(fixture.path, localID));
    return written;
}

// Game objects first, so no component outlives its game object.
void UnloadLoadedObjects()
{
    // Pass 0 unloads the game objects and pass 1 whatever is left, including the components.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Collected afresh in each pass, so pass 1 never touches a pointer to an object that pass
        // 0 unloaded.
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
        for (Object* object : objects)
        {
            // Objects whose instance ID is zero or negative are left alone.
            if (object->GetInstanceID() > 0 && (pass == 1 || object->Is<GameObject>()))
                UnloadObject(object);
        }
    }
}

// The caller must call Release on the returned operation when done with it; until then it can go
// on polling IsDone.
LoadOperation* QueueLoad(PreloadManager& preload)
{
    LoadOperation* operation = ORRERY_NEW(LoadOperation, kMemDefault)(kMemDefault);
    for (int id : GetFixture().instanceIDs)
        operation->GetInstanceIDsToLoad().push_back(id);
    preload.AddToQueue(operation);
    return operation;
}

double MillisecondsSince(uint64_t start)
{
    // Nanoseconds to milliseconds: 2,500,000 ns becomes 2.5.
    return double(TimeToNanoseconds(mach::AbsoluteTime() - start)) * 1e-6;
}

void TimeSlicedIntegration(benchmark::State& state)
{
    PreloadManager preload;
    double worstOverall = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        LoadOperation* operation = QueueLoad(preload);
        double worst = 0.0;
        // Each UpdatePreloading call stands for one frame, and only the longest one counts: calls
        // of 0.1, 3 and 2 ms give 3. The loop does not sleep between calls, so frames with little
        // to integrate are counted too.
        while (!operation->IsDone())
        {
            const uint64_t start = mach::AbsoluteTime();
            preload.UpdatePreloading();
            worst = std::max(worst, MillisecondsSince(start));
            ++frames;
        }
        operation->Release();
        // SetIterationTime expects seconds, while worst is in milliseconds.
        state.SetIterationTime(worst * 1e-3);
        worstOverall = std::max(worstOverall, worst);

        state.PauseTiming();
        // Unloading makes the next iteration create the objects again. It comes after
        // SetIterationTime, so it is not part of the reported frame.
        UnloadLoadedObjects();
        state.ResumeTiming();
    }
    // The iteration time averages the worst frames, while this counter keeps the largest: 3, 4, 3,
    // 3 and 7 ms report a time of 4 and a counter of 7.
    state.counters["worst_frame_ms"] = worstOverall;
    state.counters["budget_ms"] = PreloadManager::GetIntegrationBudgetMs(preload.GetLoadingThreadPriority());
    // kAvgIterations divides the total by the iterations, so 600 frames over 5 loads show as 120.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

void SynchronousWaitBaseline(benchmark::State& state)
{
    PreloadManager preload;
    double worstOverall = 0.0;
    for (auto _ : state)
    {
        LoadOperation* operation = QueueLoad(preload);
        // The clock starts after queueing, as in the time-sliced benchmark, so building the ID
        // list is in neither figure.
        const uint64_t start = mach::AbsoluteTime();
        preload.WaitForAllAsyncOperationsToComplete();
        const double frame = MillisecondsSince(start);
        operation->Release();
        state.SetIterationTime(frame * 1e-3);
        worstOverall = std::max(worstOverall, frame);

        state.PauseTiming();
        UnloadLoadedObjects();
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = worstOverall;
}

// UseManualTime makes the values passed to SetIterationTime the reported ones.
BENCHMARK(TimeSlicedIntegration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SynchronousWaitBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace integration_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    // Remembered so that the end of main shuts the file system down only if it was started here.
    const bool startedFileSystem = GetFileSystem() == nullptr;
    if (startedFileSystem)
        FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    InitializeAsyncReadManager();
    InitPathNamePersistentManager();

    int result = 0;
    if (!integration_benchmark::WriteFile())
    {
        fprintf(stderr, "IntegrationBenchmark: could not write the fixture file\n");
        result = 1;
    }
    else
    {
        benchmark::Initialize(&argc, argv);
        // Failures set result instead of returning, so the cleanup below still runs and the
        // temporary directory is removed.
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    // Objects go first, while the persistent manager still exists; the managers then come down in
    // the reverse order of their start.
    integration_benchmark::UnloadLoadedObjects();
    CleanupPersistentManager();
    if (!integration_benchmark::GetFixture().dir.empty())
        DeleteFileOrDirectoryIfExists(core::string(integration_benchmark::GetFixture().dir.c_str()), true);
    CleanupAsyncReadManager();
    if (startedFileSystem)
        FileSystem::Shutdown();
    CleanupEngine();
    RuntimeCleanup();
    return result;
}
