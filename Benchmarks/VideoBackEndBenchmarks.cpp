// The video back end's hot paths beside their baselines: a 1 MiB read buffer
// from the pool against malloc and free, and a block of 1024 stereo frames
// written to a video sink's ring against a plain memcpy of its bytes.
#include "Benchmarks/BenchmarkMain.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/VideoBufferManager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kBufferSize = 1048576;
constexpr uint32_t kFrames = 1024;

void BM_VideoBufferCheckoutCheckin(benchmark::State& state)
{
    VideoBufferManager::Checkin(VideoBufferManager::Checkout(kBufferSize), kBufferSize); // warm the bucket
    for (auto _ : state)
    {
        void* buffer = VideoBufferManager::Checkout(kBufferSize);
        benchmark::DoNotOptimize(buffer);
        static_cast<char*>(buffer)[0] = 1;
        VideoBufferManager::Checkin(buffer, kBufferSize);
    }
    VideoBufferManager::FreeAllBuffers();
}
BENCHMARK(BM_VideoBufferCheckoutCheckin);

void BM_MallocFree(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* buffer = std::malloc(kBufferSize);
        benchmark::DoNotOptimize(buffer);
        static_cast<char*>(buffer)[0] = 1;
        std::free(buffer);
    }
}
BENCHMARK(BM_MallocFree);

void BM_VideoRingWrite(benchmark::State& state)
{
    Ringbuffer ring(VideoAudioRingCapacity(2, 48000));
    std::vector<float> block(kFrames * 2, 0.25f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RingbufferTemplates::WriteValuesToRingBuffer(ring, block.data(), kFrames * 2, 2));
        ring.AdvanceRead(ring.GetFill()); // the mixer takes it
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 8);
}
BENCHMARK(BM_VideoRingWrite);

void BM_MemcpyBlock(benchmark::State& state)
{
    std::vector<uint8_t> storage(VideoAudioRingCapacity(2, 48000));
    std::vector<float> block(kFrames * 2, 0.25f);
    size_t place = 0;
    for (auto _ : state)
    {
        std::memcpy(storage.data() + place, block.data(), kFrames * 8);
        benchmark::ClobberMemory();
        place = (place + kFrames * 8) % storage.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 8);
}
BENCHMARK(BM_MemcpyBlock);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
