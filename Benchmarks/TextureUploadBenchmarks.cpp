// 2D textures on the OpenGL ES device on Mesa, each beside a baseline in the
// same run: a 1024 x 1024 RGBA32 texture with mips uploaded through Texture2D
// against glTexImage2D of the same levels, and GetPixels32 of it against a
// memcpy of its bytes; sixteen 512 x 512 textures streamed from a file through
// the asynchronous upload manager against reading and uploading them in turn.
#include <benchmark/benchmark.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace texture_upload_benchmarks
{
// A power of two, so halving it ends exactly at 1: 1024, 512 and so on down to 1 make eleven
// levels.
constexpr int kSize = 1024;
// Borrowed from the unique_ptr in main, which sets it before the benchmarks run and outlives them.
GfxDeviceGLES* g_Device = nullptr;

// Creates the texture and fills its CPU-side bytes for every mip level, not just the top one. The
// caller owns the result and ends it with DestroySingleObject.
Texture2D* MakeTexture()
{
    Texture2D* texture = Object::Produce<Texture2D>();
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);
    uint8_t* bytes = texture->GetTextureData()->m_Data.data();
    // The product is cut to its low byte, so i = 9 gives 279 - 256 = 23. As 31 is odd, all 256
    // values occur before the pattern repeats.
    for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
        bytes[i] = uint8_t(i * 31);
    return texture;
}

// Uploads the same unchanged texture in each iteration; building and destroying it stay outside
// the timed loop.
void UploadThroughTexture2D(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    for (auto _ : state)
    {
        texture->UploadTexture(0);
        // GL may only queue the upload. Waiting for it to finish puts the whole cost inside the
        // iteration that caused it, and the baseline waits the same way.
        g_Device->GetApi().glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetImageDataSize()));
    DestroySingleObject(texture);
}

// Sends the bytes of an identical texture straight to GL, so the difference from
// UploadThroughTexture2D is the cost of the engine's own path. One GL name is reused, and its
// levels are specified anew in each iteration.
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
        // Runs for mip 0 to 10; after size 1 the integer division gives 0 and ends the loop.
        for (int mip = 0, size = kSize; size >= 1; ++mip, size /= 2)
        {
            gl.glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // The levels lie one after another without gaps, largest first: mip 1 starts at byte
            // 4194304 and mip 2 at 5242880.
            level += size_t(size) * size * 4;
        }
        gl.glFinish();
    }
    gl.glDeleteTextures(1, &name);
    // The calls above bind and delete a texture without going through the device, so it is told
    // before another benchmark relies on what it tracks about the context.
    g_Device->OnContextChanged();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetImageDataSize()));
    DestroySingleObject(texture);
}

// Reads mip 0 only, 1048576 colours or 4 MiB per iteration. The destination is allocated once,
// before timing starts.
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

// Copies as many bytes as GetPixels32OfTexture2D returns. Mip 0 comes first in the image data, so
// taking the first 4 MiB leaves the smaller levels out.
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

constexpr int kStreamedSize = 512;
constexpr int kStreamedCount = 16;
// One texture without mips takes 512 * 512 * 4 = 1048576 bytes, so the file of sixteen takes 16
// MiB.
constexpr size_t kStreamedBytes = size_t(kStreamedSize) * kStreamedSize * 4;

// The sixteen textures' pixels, one after another, in a temporary file.
const std::string& StreamedFile()
{
    // Set only after a complete write, so an empty path means that there is no file yet and the
    // next call tries again. Later calls return the stored path without writing.
    static std::string path;
    if (path.empty())
    {
        // mkstemp replaces the X characters in place, so this has to be a writable array; after
        // the call it holds the real file name.
        char pattern[] = "/tmp/orrery-streamed-XXXXXX";
        const int fd = mkstemp(pattern);
        std::vector<uint8_t> bytes(kStreamedBytes * kStreamedCount);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7);
        // A short write counts as failure and leaves the path empty; the descriptor is closed in
        // either case.
        if (fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
            path = pattern;
        if (fd >= 0)
            close(fd);
    }
    return path;
}

// Queues all sixteen reads at once, then drives the uploads from this thread until the batch is
// done. The manager and the texture ids are kept across iterations, so their creation is not
// timed.
void StreamedUploadOfSixteenTextures(benchmark::State& state)
{
    const std::string& path = StreamedFile();
    TextureUploadManager manager;
    std::vector<TextureID> ids(kStreamedCount);
    for (TextureID& id : ids)
        id = g_Device->CreateTextureID();
    for (auto _ : state)
    {
        AsyncFence fences[kStreamedCount];
        for (int k = 0; k < kStreamedCount; ++k)
        {
            FileAssetUploadInstruction* i = manager.CreateInstruction();
            i->textureID = ids[k];
            i->format = kTexFormatRGBA32;
            i->width = i->height = kStreamedSize;
            i->readSize = kStreamedBytes;
            // Texture k starts k whole textures into the file, for example at byte 3145728 for k =
            // 3.
            i->fileOffset = uint64_t(k) * kStreamedBytes;
            // Points into the static string of StreamedFile, which outlives the manager.
            i->path = path.c_str();
            i->packed = FileAssetUploadInstruction::Pack(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
            fences[k] = manager.UploadStreamingTexture(i);
        }
        // The quality level's default ring of 4 MiB: reads run up to three textures ahead of the uploads.
        while (!manager.HasCompleted(fences[kStreamedCount - 1]))
        {
            // Uploading and waiting for reads alternate until the last fence completes; that fence
            // stands for the whole batch.
            manager.AsyncResourceUpload(*g_Device, 1000, 4, TextureID());
            manager.WaitForActiveAsyncRead();
        }
        g_Device->GetApi().glFinish();
    }
    for (TextureID id : ids)
        g_Device->DeleteTexture(id);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamedBytes * kStreamedCount));
}

// Reads one texture, uploads it, then goes on to the next, so reading and uploading never overlap.
// A single buffer of one texture's size serves all sixteen.
void SynchronousReadAndUploadBaseline(benchmark::State& state)
{
    const std::string& path = StreamedFile();
    std::vector<uint8_t> buffer(kStreamedBytes);
    std::vector<TextureID> ids(kStreamedCount);
    for (TextureID& id : ids)
        id = g_Device->CreateTextureID();
    const GraphicsFormat format = GetGraphicsFormat(kTexFormatRGBA32, false);
    for (auto _ : state)
    {
        // Opened in each iteration, as the streamed upload is also given a path and not an open
        // file. If it cannot be opened, the loop below is skipped.
        FILE* file = std::fopen(path.c_str(), "rb");
        for (int k = 0; k < kStreamedCount && file != nullptr; ++k)
        {
            if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size())
                break;
            // The same device work as the streamed upload, which replaces each texture whole.
            g_Device->DeleteTexture(ids[k]);
            g_Device->UploadTexture2D(ids[k], kTexDim2D, buffer.data(), int(buffer.size()), kStreamedSize,
                                      kStreamedSize, format, 1, 0, 0);
        }
        if (file != nullptr)
            std::fclose(file);
        g_Device->GetApi().glFinish();
    }
    for (TextureID id : ids)
        g_Device->DeleteTexture(id);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamedBytes * kStreamedCount));
}

// Each benchmark is registered next to its baseline and in the same unit, so their rows can be
// compared directly.
BENCHMARK(StreamedUploadOfSixteenTextures)->Unit(benchmark::kMillisecond);
BENCHMARK(SynchronousReadAndUploadBaseline)->Unit(benchmark::kMillisecond);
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
    // Has to be set before the device below brings up Mesa. The final 0 keeps a value that is
    // already in the environment.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    auto device = std::make_unique<GfxDeviceGLES>();
    // The surface is resized only if the device initialized. Its size does not affect the results,
    // as the benchmarks draw nothing to it.
    if (!device->Init(kGfxLevelES3) || !ContextGLES::ResizeDefaultSurface(64, 64))
        return 1;
    texture_upload_benchmarks::g_Device = device.get();
    SetRealGfxDevice(device.get());
    SetMainGfxDevice(device.get());

    // Takes the benchmark library's own flags out of argv, so what remains is unknown and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InitializeAsyncReadManager();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!texture_upload_benchmarks::StreamedFile().empty())
        std::remove(texture_upload_benchmarks::StreamedFile().c_str());

    // Teardown runs against the order of setup: the global pointers are cleared before the device
    // they point to is destroyed, and the texture id map goes after the device.
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    device.reset();
    TextureIdMap::Cleanup();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
