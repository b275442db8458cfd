// The Metal back end on the platform's stand-in, each beside its baseline:
// a draw's constants (a 64-byte matrix written into a constant buffer that the
// previous draw bound, so the block is copied on write, then bound) beside
// memcpy of the matrix into a bump-allocated ring and handing its offset to
// the same binder interface;
// and per-frame scratch reservations of 256 bytes beside a bump allocator over
// one fixed buffer.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <cstring>
#include <vector>

namespace
{
class CountingBinder : public MetalBufferBinder
{
public:
    void BindBuffer(ShaderType, int index, MTLBuffer* buffer, uint32_t offset) override
    {
        binds += index;
        last = buffer;
        lastOffset = offset;
    }
    uint64_t binds = 0;
    MTLBuffer* last = nullptr;
    uint32_t lastOffset = 0;
};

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
        cbs.Reset();
        cbs.ClearBindings();
        cbs.RegisterConstantBuffer(1, 64, false, kShaderVertex, 1);
        const int index = cbs.FindCbIndex(1);
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            matrix[0] = float(draw);
            cbs.WriteConstant(index, 0, matrix, sizeof(matrix));
            cbs.BindBuffers(binder);
        }
        scratch.SwapBuffers();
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
            offset = (offset + 63u) & ~63u;
            benchmark::DoNotOptimize(buffer.data() + offset);
            offset += 256;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ScratchReserve_BumpBaseline);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
