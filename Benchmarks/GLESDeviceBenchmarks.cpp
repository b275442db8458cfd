// The OpenGL ES device on Mesa: reading back a 1920x1080 frame through the
// device, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Color.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::unique_ptr<GfxDeviceGLES> MakeDevice()
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    auto device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(kGfxLevelES3) || !ContextGLES::ResizeDefaultSurface(kWidth, kHeight))
        return nullptr;
    return device;
}

void BM_ReadbackThroughDevice(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
    device->FinishRendering();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_ReadbackThroughDevice)->Unit(benchmark::kMillisecond);

void BM_ReadbackBaselineMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4, 7), pixels(source.size());
    for (auto _ : state)
    {
        std::memcpy(pixels.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_ReadbackBaselineMemcpy)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
