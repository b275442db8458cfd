// The managed heap: small-object allocation on the collector beside malloc and
// free of the same sizes, and the pause of a full collection with 10, 50 and
// 100 MB live, reported beside the 13.3 ms frame (75 frames per second).
#include "corvid/Class.h"
#include "corvid/Heap.h"
#include "corvid/HeapApi.h"
#include "corvid/Object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace managed_heap_benchmark
{
// Measures allocation throughput in batches and the length of explicit full collections. The class
// functions supply static type descriptors that tell the collector where references lie, and the
// allocation benchmarks and the live graph draw on them. FullCollectionPause builds its graph
// untimed, holds it through one root, then times each collection itself. The heap must be
// initialized before the benchmarks run, and each benchmark that uses it attaches its thread
// first.
constexpr int kBatch = 1024;
constexpr double kFrameMilliseconds = 13.3;

class Node : public corvid::Object
{
public:
    corvid::Object* next = nullptr;
    corvid::Object* payload = nullptr;
    int64_t value = 0;
    int64_t spare[3] = {};
};

// Byte offsets of next and payload in a Node. They must change with the field order or the base
// size, or the collector would look for references in the wrong places. The other fields hold no
// references and are not listed.
const uint32_t kNodeReferences[] = {16, 24};

corvid::Class MakeClass(const char* name, uint32_t size, uint32_t kind)
{
    corvid::Class klass;
    klass.name = name;
    klass.nameSpace = "Bench";
    klass.instanceSize = size;
    klass.kind = kind;
    return klass;
}

const corvid::Class& NodeClass()
{
    // Objects store a pointer to their class, so the descriptor is static and keeps one address
    // for the whole run.
    static const corvid::Class klass = []
    {
        corvid::Class k = MakeClass("Node", sizeof(Node), 0);
        k.referenceOffsets = kNodeReferences;
        k.referenceOffsetCount = 2;
        return k;
    }();
    return klass;
}

// 192 bytes of pointer-free payload per node: strings and value arrays.
const corvid::Class& PayloadClass()
{
    static const corvid::Class klass = MakeClass("Payload", 192, corvid::kClassPointerFree);
    return klass;
}

const corvid::Class& NodeArrayClass()
{
    static const corvid::Class klass = []
    {
        // The instance size is 0 because an array's size depends on its length; the caller passes
        // the full byte size when allocating.
        corvid::Class k = MakeClass("Node[]", 0, corvid::kClassArray | corvid::kClassElementIsReference);
        k.elementClass = &NodeClass();
        k.elementSize = sizeof(corvid::Object*);
        return k;
    }();
    return klass;
}

size_t SmallSize(int i)
{
    // Cycles through 14 different multiples of 8. For i = 5, 120 % 112 = 8 gives 24 bytes.
    return 16 + static_cast<size_t>((i * 24) % 112); // 16..120 bytes
}

void MallocFree(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = std::malloc(SmallSize(i));
        benchmark::DoNotOptimize(blocks);
        // Blocks are freed in the reverse of the order they were allocated, after the whole batch
        // has been live at once.
        for (int i = kBatch - 1; i >= 0; --i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Nothing is freed by hand: the collector's share (its pauses, with the
// marker threads) is in the wall-clock time.
void HeapAllocateScanned(benchmark::State& state)
{
    corvid_thread_attach(nullptr);
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = corvid::heap::AllocateScanned(SmallSize(i));
        benchmark::DoNotOptimize(blocks);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void HeapAllocateObject(benchmark::State& state)
{
    corvid_thread_attach(nullptr);
    corvid::Object* objects[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            objects[i] = corvid::heap::AllocateObject(&NodeClass(), sizeof(Node));
        benchmark::DoNotOptimize(objects);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Builds a live graph of about `megabytes` (nodes with a payload each, chained
// and held by one array under a strong handle) and times full collections.
void FullCollectionPause(benchmark::State& state)
{
    corvid_thread_attach(nullptr);
    const size_t liveBytes = static_cast<size_t>(state.range(0)) << 20;
    const size_t unitBytes = sizeof(Node) + PayloadClass().instanceSize;
    // With a 64-byte Node a unit is 256 bytes, so 10 MB gives 40,960 nodes. The array's 8 bytes
    // per node come on top. For 0 MB the count is 0 and the graph is an empty array.
    const uintptr_t count = liveBytes / unitBytes;

    corvid::Object* array = corvid::heap::AllocateObject(&NodeArrayClass(), corvid::kArrayDataOffset + count * 8);
    if (array == nullptr)
    {
        state.SkipWithError("out of memory building the live graph");
        return;
    }
    // The constructor runs before the class and length are written, so it cannot reset them.
    new (array) corvid::Object();
    array->klass = &NodeArrayClass();
    *reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(array) + corvid::kArrayLengthOffset) = count;
    // The handle is taken before the nodes are allocated, since any of those allocations may start
    // a collection.
    const uint32_t root = corvid_gchandle_new(array, 1);
    corvid::Object** slots =
        reinterpret_cast<corvid::Object**>(reinterpret_cast<char*>(array) + corvid::kArrayDataOffset);
    corvid::Object* previous = nullptr;
    for (uintptr_t i = 0; i < count; ++i)
    {
        Node* node = new (corvid::heap::AllocateObject(&NodeClass(), sizeof(Node))) Node();
        node->klass = &NodeClass();
        node->next = previous;
        node->payload = corvid::heap::AllocateObject(&PayloadClass(), PayloadClass().instanceSize);
        node->value = static_cast<int64_t>(i);
        // Every node is reachable both from its slot and through the next chain, so marking meets
        // each one by two routes.
        slots[i] = node;
        previous = node;
    }
    previous = nullptr;
    // An untimed collection first, so garbage from earlier benchmarks is not charged to the first
    // measured pause.
    corvid::heap::Collect();

    double totalMilliseconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        corvid::heap::Collect();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        // Reports the measured span as the iteration's time, which takes effect through
        // UseManualTime at the registration.
        state.SetIterationTime(seconds);
        totalMilliseconds += seconds * 1000.0;
    }
    const double pause = totalMilliseconds / static_cast<double>(state.iterations());
    state.counters["pause_ms"] = pause;
    state.counters["frame_ms"] = kFrameMilliseconds;
    // A mean pause of 26.6 ms would show as 2 frames.
    state.counters["frames_per_pause"] = pause / kFrameMilliseconds;
    state.counters["heap_MB"] = static_cast<double>(corvid::heap::HeapSize()) / (1 << 20);

    // Dropping the root and collecting lets the next size start without this graph.
    corvid_gchandle_free(root);
    corvid::heap::Collect();
}

BENCHMARK(MallocFree)->UseRealTime();
BENCHMARK(HeapAllocateScanned)->UseRealTime();
BENCHMARK(HeapAllocateObject)->UseRealTime();
// 0 MB: the fixed cost of a collection, the baseline for the others.
BENCHMARK(FullCollectionPause)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace managed_heap_benchmark

int main(int argc, char** argv)
{
    // Without a heap no benchmark can run, so a failed start ends the process with exit code 1.
    if (!corvid::heap::Initialize())
    {
        std::fprintf(stderr, "The managed heap did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
