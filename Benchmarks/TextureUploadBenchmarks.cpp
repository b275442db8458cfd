// 2D textures on the OpenGL ES device on Mesa, each beside a baseline in the
// same run: a 1024 x 1024 RGBA32 texture with mips uploaded through Texture2D
// against glTexImage2D of the same levels, and GetPixels32 of it against a
// memcpy of its bytes.
#include <benchmark/benchmark.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace texture_upload_benchmarks
{
constexpr int kSize = 1024;
GfxDeviceGLES* g_Device = nullptr;

Texture2D* MakeTexture()
{
    Texture2D* texture = Object::Produce<Texture2D>();
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);
    uint8_t* bytes = texture->GetTextureData()->m_Data.data();
    for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
        bytes[i] = uint8_t(i * 31);
    return texture;
}

void UploadThroughTexture2D(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    for (auto _ : state)
    {
        texture->UploadTexture(0);
        g_Device->GetApi().glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetImageDataSize()));
    DestroySingleObject(texture);
}

void GlTexImage2DBaseline(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    const uint8_t* bytes = texture->GetImageData();
    ApiGLES& gl = g_Device->GetApi();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    for (auto _ : state)
    {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t* level = bytes;
        for (int mip = 0, size = kSize; size >= 1; ++mip, size /= 2)
        {
            gl.glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t(size) * size * 4;
        }
        gl.glFinish();
    }
    gl.glDeleteTextures(1, &name);
    g_Device->OnContextChanged();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetImageDataSize()));
    DestroySingleObject(texture);
}

void GetPixels32OfTexture2D(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    std::vector<ColorRGBA32> colors(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        texture->GetPixels32(0, colors.data(), int(colors.size()));
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(colors.size() * 4));
    DestroySingleObject(texture);
}

void MemcpyBaseline(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    std::vector<ColorRGBA32> colors(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        std::memcpy(colors.data(), texture->GetImageData(), colors.size() * 4);
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(colors.size() * 4));
    DestroySingleObject(texture);
}

BENCHMARK(UploadThroughTexture2D)->Unit(benchmark::kMillisecond);
BENCHMARK(GlTexImage2DBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(GetPixels32OfTexture2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyBaseline)->Unit(benchmark::kMicrosecond);
} // namespace texture_upload_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    auto device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(kGfxLevelES3) || !ContextGLES::ResizeDefaultSurface(64, 64))
        return 1;
    texture_upload_benchmarks::g_Device = device.get();
    SetRealGfxDevice(device.get());
    SetMainGfxDevice(device.get());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    device.reset();
    TextureIdMap::Cleanup();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
