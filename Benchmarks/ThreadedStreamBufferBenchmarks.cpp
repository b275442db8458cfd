// Writer-to-reader bandwidth of the threaded stream buffer, beside the plain
// memcpy bandwidth of the same payload on one thread.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stream_buffer_benchmarks
{
// Holds sixteen chunks of 16 KiB. Even the smallest payload, 1 MiB, is four times the ring, so the
// writer cannot finish before the reader has begun to drain it.
const size_t kRingSize = 256 * 1024;
const uint32_t kChunkSize = 16 * 1024;

// A writer thread that streams one payload each time it is started, so thread
// creation stays out of the measurement.
struct Writer
{
    // The ring and the data belong to the benchmark function, which has to join the thread before
    // they go out of scope.
    ThreadedStreamBuffer* ring;
    const uint8_t* data;
    uint32_t size;
    Semaphore go;
    // Atomic because the benchmark thread sets it while the writer thread reads it.
    std::atomic<bool> quit{false};
    Thread thread;

    static void* Loop(void* self)
    {
        Writer* writer = static_cast<Writer*>(self);
        for (;;)
        {
            writer->go.WaitForSignal();
            // Checked between waking and writing, so the last signal ends the thread without
            // streaming another payload.
            if (writer->quit.load())
                return nullptr;
            writer->ring->WriteStreamingData(writer->data, writer->size, 16, kChunkSize);
        }
    }
};

void BM_StreamBufferWriterToReader(benchmark::State& state)
{
    const uint32_t payload = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> source(payload, 0x5A);
    std::vector<uint8_t> destination(payload);
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kRingSize, kMemThread);
    Writer writer;
    writer.ring = &ring;
    writer.data = source.data();
    writer.size = payload;
    writer.thread.SetName("StreamWriter");
    // Started only after the fields are set, as Loop reads them without a lock.
    writer.thread.Run(Writer::Loop, &writer);

    for (auto _ : state)
    {
        writer.go.Signal();
        // Returns once the whole payload has arrived. If the next signal comes before the writer
        // is waiting again, the semaphore keeps it.
        ring.ReadStreamingData(destination.data(), payload, 16, kChunkSize);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Set before the signal. The other way round, the writer could wake, miss the flag and block
    // on a payload that nobody reads, and the join would hang.
    writer.quit = true;
    writer.go.Signal();
    writer.thread.WaitForExit(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * payload);
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    const size_t payload = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> source(payload, 0x5A);
    std::vector<uint8_t> destination(payload);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), payload);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload));
}

BENCHMARK(BM_MemcpyBaseline)->Arg(1 << 20)->Arg(16 << 20);
// The reader spends part of its time blocked on the writer, which CPU time would leave out, so the
// rate is based on wall-clock time.
BENCHMARK(BM_StreamBufferWriterToReader)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime();
} // namespace stream_buffer_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MemoryManager::StaticDestroy();
    return 0;
}
