// Realtime GI: one dilation pass and one halving of a 512 × 512 RGBA8 albedo
// image beside memcpy of its bytes; and the kit's idle update (100 unchanged
// systems, 8 lights: only input comparisons) beside a 0.1 ms slice of the
// 13.3 ms frame, spun on the clock in the same run.
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GI/GIImagePostProcessing.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace gi_benchmarks
{
// The side is a multiple of 32, so the charts tile it exactly, 16 to a row. The chart numbering in
// BM_DilationPass has that 16 written in, so a change here must be carried there.
constexpr int kSide = 512;

// Charts of 30 × 30 texels with 2-texel gutters between them, as a packed
// system leaves them; or, the hard case, a checkerboard of 8 × 8 blocks (half
// the texels empty).
std::vector<ColorRGBA32> MakeAlbedo(bool checkerboard = false)
{
    std::vector<ColorRGBA32> image((size_t)kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            // In the chart layout, x = 32 and 33 fall in a gutter and x = 34 starts the next
            // chart. In the checkerboard, the block at (0, 0) is empty and the one at (8, 0) is
            // covered.
            const bool covered = checkerboard ? (((x >> 3) + (y >> 3)) & 1) != 0 : (x % 32) >= 2 && (y % 32) >= 2;
            if (covered)
                image[(size_t)y * kSide + x] = ColorRGBA32((uint8_t)x, (uint8_t)y, 128, 255);
        }
    return image;
}

void BM_MemcpyOfTheImage(benchmark::State& state)
{
    std::vector<ColorRGBA32> a = MakeAlbedo(), b(a.size());
    for (auto _ : state)
    {
        memcpy(b.data(), a.data(), a.size() * sizeof(ColorRGBA32));
        benchmark::DoNotOptimize(b.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop a copy that repeats
        // the last one.
        benchmark::ClobberMemory();
    }
    // One pass counts 512 × 512 × 4 = 1,048,576 bytes. The dilation and halving benchmarks count
    // their source image the same way, so the three rates compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)(a.size() * sizeof(ColorRGBA32)));
}

void BM_DilationPass(benchmark::State& state)
{
    std::vector<ColorRGBA32> a = MakeAlbedo(state.range(0) != 0), b(a.size());
    std::vector<int32_t> charts(a.size());
    // Numbers the 32 × 32 cells row by row from 0 to 255, gutters included: the texel at x = 70, y
    // = 40 gets 2 + 1 * 16 = 18. The checkerboard uses the same cells, so one chart there spans 4
    // × 4 blocks.
    for (size_t i = 0; i < charts.size(); ++i)
        charts[i] = (int32_t)((i % kSide) / 32 + (i / kSide) / 32 * 16);
    ChartMask mask{charts.data(), kSide, kSide};
    // wide:0 is the four-lane form alone, the reference for the eight-texel one.
    if (!SetWideDilation(state.range(1) != 0) && state.range(1) != 0)
        state.SkipWithError("no eight-lane form on this processor");
    for (auto _ : state)
    {
        // Set afresh in each iteration, so a pass starts with a as source and b as destination
        // whatever the last call did with the pointers.
        ColorRGBA32* source = a.data();
        ColorRGBA32* destination = b.data();
        Dilate(source, destination, kSide, kSide, kSide, &mask);
        benchmark::DoNotOptimize(source);
        benchmark::ClobberMemory();
    }
    // The choice of form outlives this call, so the wide one is switched back on for whatever runs
    // next. A skipped run gets here too, since its loop body doesn't execute.
    SetWideDilation(true);
    state.SetBytesProcessed(state.iterations() * (int64_t)(a.size() * sizeof(ColorRGBA32)));
}

void BM_Halving(benchmark::State& state)
{
    const std::vector<ColorRGBA32> source = MakeAlbedo();
    std::vector<ColorRGBA32> work = source;
    for (auto _ : state)
    {
        // The first quarter is overwritten; the work per call stays the same.
        Downsample(work.data(), kSide, kSide, kSide);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    // Counts the whole source image, though the halved result fills only 256 × 256 texels.
    state.SetBytesProcessed(state.iterations() * (int64_t)(source.size() * sizeof(ColorRGBA32)));
}

struct IdleScene
{
    enum
    {
        kSystems = 100,
        kLights = 8,
        kWidth = 32
    };
    // The manager is handed the addresses of core and workspace, and core points into texels, so a
    // System must stay where it is once set up.
    struct System
    {
        std::vector<Enlighten::SamplePoint> texels;
        Enlighten::RadSystemCore core{};
        Enlighten::InputWorkspace workspace{};
        std::vector<uint32_t> pixels;
    };

    // Texture and updater in one object over pixels it doesn't own. The updates are empty because
    // writes through the CPU pointer already land in the final memory.
    class CpuTexture : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
    {
    public:
        explicit CpuTexture(uint32_t* pixels) : m_Pixels(pixels) {}
        // Requires an object made with new, as the constructor of IdleScene does.
        void Release() override { delete this; }
        IGpuTextureUpdater* GetUpdater() override { return this; }
        void* GetCpuAccessiblePointer(int) override { return m_Pixels; }
        int GetRowPitch() const override { return kWidth * 4; }
        int GetSlicePitch() const override { return 0; }
        int GetNumMipLevels() const override { return 1; }
        void Update() override {}
        void Update(int, int, int, int) override {}
        void UpdateOnWorkerThread() override {}
        void UpdateOnWorkerThread(int, int, int, int) override {}
        bool IsFormat(int format) const override { return format == Enlighten::kGpuTextureRGB9E5; }

    private:
        uint32_t* m_Pixels;
    };

    // The vector gets its full size up front and never grows, which keeps the addresses given to
    // the manager valid.
    IdleScene() : systems(kSystems)
    {
        Enlighten::UpdateManagerProperties properties{Enlighten::kOutputFormatRGB9E5, 1, 0, 4, nullptr, ~0ull};
        manager.reset(new Enlighten::MultithreadCpuUpdateManager(properties));
        for (int i = 0; i < kSystems; ++i)
        {
            System& s = systems[(size_t)i];
            s.texels.assign(kWidth * kWidth, Enlighten::SamplePoint{{0, 0, 0}, {0, 1, 0}});
            s.pixels.assign(kWidth * kWidth, 0);
            // Systems take 1 to 100 and lights 100 to 107 in the first half; the second half, 7 or
            // 1, keeps system 99 and light 0 apart.
            const Geo::GeoGuid guid{(uint64_t)i + 1, 7};
            s.core = {guid, kWidth, kWidth, s.texels.data()};
            s.workspace = {guid, kWidth, kWidth, 0, nullptr};
            Enlighten::BaseSystem* system = manager->AllocateSystem(&s.core, &s.workspace, nullptr);
            // Only the first output slot gets a texture; the remaining ones are null.
            Enlighten::IGpuTexture* textures[Enlighten::kOutputTypeCount] = {new CpuTexture(s.pixels.data())};
            system->SetSystemSolutionSpace(
                manager->AllocateSystemSolutionSpace(&s.core, textures, Enlighten::kOutputFormatRGB9E5));
            manager->EnqueueAddSystem(system);
        }
        for (int i = 0; i < kLights; ++i)
        {
            Enlighten::PointLight light{};
            light.m_Type = 1;
            light.m_Position[0] = (float)i;
            light.m_Position[1] = 2.0f;
            light.m_Position[3] = 1.0f;
            light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
            light.m_Range = 10.0f;
            light.m_Guid = {100 + (uint64_t)i, 1};
            manager->EnqueueUpdateLight(light);
        }
        // Solved once, then unchanged.
        for (int i = 0; i < 3; ++i)
            manager->Update();
    }

    // Declared before the manager, so destroyed after it: the manager never outlives the cores,
    // texels and pixels it was given.
    std::vector<System> systems;
    std::unique_ptr<Enlighten::MultithreadCpuUpdateManager> manager;
};

void BM_IdleUpdate100Systems8Lights(benchmark::State& state)
{
    // Built outside the timed loop, which keeps the setup and the first solve out of the result.
    IdleScene scene;
    for (auto _ : state)
        scene.manager->Update();
    state.counters["systems"] = IdleScene::kSystems;
}

void BM_BudgetOf100Microseconds(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Spinning rather than sleeping makes the slice show up in CPU time as well as wall time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < end)
        {
        }
    }
}

BENCHMARK(BM_MemcpyOfTheImage);
// Runs all four combinations; the names follow the order of range(0) and range(1).
BENCHMARK(BM_DilationPass)->ArgNames({"checkerboard", "wide"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_Halving);
BENCHMARK(BM_IdleUpdate100Systems8Lights);
BENCHMARK(BM_BudgetOf100Microseconds);
} // namespace gi_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Scenes are locals of their benchmark functions, so their managers are gone before this
    // cleanup.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
