// The Metal back end on the platform's stand-in, each beside its baseline:
// a draw's constants (a 64-byte matrix written into a constant buffer that the
// previous draw bound, so the block is copied on write, then bound) beside
// memcpy of the matrix into a bump-allocated ring and handing its offset to
// the same binder interface;
// per-frame scratch reservations of 256 bytes beside a bump allocator over
// one fixed buffer; and pipeline-cache hits (the device's cache map and key
// hash) beside std::unordered_map with the standard library's hash of the
// same key bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// Receives the binds in place of an encoder and keeps the last buffer and offset, so the work has
// a visible result. The buffer pointer is not owned.
class CountingBinder : public MetalBufferBinder
{
public:
    void BindBuffer(ShaderType, int index, MTLBuffer* buffer, uint32_t offset) override
    {
        // Adds the slot index rather than one, so the sum equals the number of calls only when all
        // binds go to slot 1, as in the memcpy baseline.
        binds += index;
        last = buffer;
        lastOffset = offset;
    }
    uint64_t binds = 0;
    MTLBuffer* last = nullptr;
    uint32_t lastOffset = 0;
};

// Installs a device as metal::g_Device for the length of a scope. Declare it before anything that
// uses the device, as the benchmarks do with the scratch buffer, so that it is destroyed after it.
struct StandInDevice
{
    StandInDevice()
    {
        device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
        metal::g_Device = device;
    }
    ~StandInDevice() { metal::g_Device.reset(); }
    MTLRef<MTLDevice> device;
};

// Shared by the constant and scratch benchmarks and their baselines, so one iteration is the same
// amount of work in each.
constexpr int kDrawsPerFrame = 1000;

void BM_ConstantsPerDraw_Metal(benchmark::State& state)
{
    StandInDevice standIn;
    MetalScratchBuffer scratch(kMetalScratchDevice, 4 << 20, 16, 4);
    ConstantBuffersMetal cbs;
    cbs.SetScratchBuffer(&scratch);
    CountingBinder binder;
    float matrix[16] = {};
    for (auto _ : state)
    {
        // Every frame starts with no buffers and no bindings, so the buffer is registered again
        // and its index looked up afresh. Its 64 bytes are exactly the 16 floats of the matrix.
        cbs.Reset();
        cbs.ClearBindings();
        cbs.RegisterConstantBuffer(1, 64, false, kShaderVertex, 1);
        const int index = cbs.FindCbIndex(1);
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            // Changes the first float on each draw, so no two writes in a row carry the same
            // bytes.
            matrix[0] = float(draw);
            // The write has to come before the bind. From the second draw on it meets a block that
            // the previous draw bound, which is the case being measured.
            cbs.WriteConstant(index, 0, matrix, sizeof(matrix));
            cbs.BindBuffers(binder);
        }
        scratch.SwapBuffers();
        // Plays the part of a GPU that has finished the frame. The safe frame takes the current
        // count before the counter moves on: at frame 7 it becomes 7 and the counter 8. Without
        // this the scratch buffer would see no frame completed.
        metal::g_SafeFrame.store(metal::FrameCounter(), std::memory_order_release);
        metal::g_FrameCounter.fetch_add(1, std::memory_order_relaxed);
    }
    benchmark::DoNotOptimize(binder.binds);
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ConstantsPerDraw_Metal);

void BM_ConstantsPerDraw_MemcpyRingBaseline(benchmark::State& state)
{
    std::vector<uint8_t> ring(4 << 20);
    CountingBinder counting;
    MetalBufferBinder* binder = &counting;
    benchmark::DoNotOptimize(binder); // bound through the interface, as the device's table is
    float matrix[16] = {};
    for (auto _ : state)
    {
        // The offset restarts each frame. A frame fills 1000 * 64 = 64,000 of the 4,194,304 bytes,
        // so no wrap check is needed.
        uint32_t offset = 0;
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            matrix[0] = float(draw);
            std::memcpy(ring.data() + offset, matrix, sizeof(matrix));
            binder->BindBuffer(kShaderVertex, 1, nullptr, offset);
            offset += 64;
        }
        benchmark::DoNotOptimize(ring.data());
    }
    benchmark::DoNotOptimize(counting.binds);
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ConstantsPerDraw_MemcpyRingBaseline);

void BM_ScratchReserve_Metal(benchmark::State& state)
{
    StandInDevice standIn;
    MetalScratchBuffer scratch(kMetalScratchDevice, 4 << 20, 16, 4);
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            MetalScratchBufferArea area;
            // Reserves 256 bytes at 64-byte alignment, the same size and alignment as the bump
            // baseline. Only the reservation is timed; nothing is written into the area.
            benchmark::DoNotOptimize(scratch.Reserve(256, &area, 64));
        }
        scratch.SwapBuffers();
        metal::g_SafeFrame.store(metal::FrameCounter(), std::memory_order_release);
        metal::g_FrameCounter.fetch_add(1, std::memory_order_relaxed);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ScratchReserve_Metal);

void BM_ScratchReserve_BumpBaseline(benchmark::State& state)
{
    std::vector<uint8_t> buffer(4 << 20);
    for (auto _ : state)
    {
        uint32_t offset = 0;
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            // Rounds up to the next multiple of 64: 257 would become 320, while 256 stays 256.
            // With 256-byte steps the offset is already aligned, but the cost of the rounding is
            // still measured.
            offset = (offset + 63u) & ~63u;
            benchmark::DoNotOptimize(buffer.data() + offset);
            offset += 256;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ScratchReserve_BumpBaseline);

using PipeKey = GfxDeviceMetal::PipeKey;

// Makes 256 distinct keys: i % 16 and i / 16 together identify i. Key 37 gets vertex program
// 0x1140, fragment program 0x9080, declaration 0x20040, stride 16 and packed 2 << 14. The pointers
// are invented values that must never be dereferenced.
std::vector<PipeKey> PipeKeys()
{
    std::vector<PipeKey> keys(256);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        PipeKey& key = keys[i];
        // Clears padding as well as fields, because StandardBytesHash reads the raw bytes; stray
        // padding would give equal keys different hashes.
        std::memset(&key, 0, sizeof(key));
        key.vertexProgram = reinterpret_cast<const void*>(0x1000 + 64 * (i % 16));
        key.fragmentProgram = reinterpret_cast<const void*>(0x9000 + 64 * (i / 16));
        key.vertexDecl = reinterpret_cast<const void*>(0x20000 + 32 * (i % 5));
        key.strides[0] = uint8_t(12 + 4 * (i % 3));
        key.packed = uint32_t(i % 7) << 14;
    }
    return keys;
}

// Fills the map before timing and then looks up the same keys, so every lookup is a hit and found
// grows by 256 an iteration. The stored pointers are null, which is why a hit is judged by the
// iterator and not by the value.
template <class Map> void LookUpEveryKey(benchmark::State& state, Map& map, const std::vector<PipeKey>& keys)
{
    MTLRenderPipelineState* dummy = nullptr;
    for (const PipeKey& key : keys)
        map.emplace(key, dummy);
    size_t found = 0;
    for (auto _ : state)
    {
        for (const PipeKey& key : keys)
            found += map.find(key) != map.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

// Uses the same map type, keys and lookup loop as the baseline below; only the hash functor
// differs.
void BM_PipelineCacheHit_Metal(benchmark::State& state)
{
    std::unordered_map<PipeKey, MTLRenderPipelineState*, GfxDeviceMetal::PipeKeyHash> cache;
    LookUpEveryKey(state, cache, PipeKeys());
}
BENCHMARK(BM_PipelineCacheHit_Metal);

// Hashes the whole object representation of the key, so it suits only keys that were zeroed before
// being filled, as PipeKeys does.
struct StandardBytesHash
{
    size_t operator()(const PipeKey& key) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&key), sizeof(key)));
    }
};

void BM_PipelineCacheHit_UnorderedMapBaseline(benchmark::State& state)
{
    std::unordered_map<PipeKey, MTLRenderPipelineState*, StandardBytesHash> cache;
    LookUpEveryKey(state, cache, PipeKeys());
}
BENCHMARK(BM_PipelineCacheHit_UnorderedMapBaseline);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
