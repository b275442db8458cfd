// The video back end's hot paths beside their baselines: a 1 MiB read buffer
// from the pool against malloc and free, a block of 1024 stereo frames
// written to a video sink's ring against a plain memcpy of its bytes, and a
// 1280 x 720 BGRA frame through the OpenGL ES texture cache against
// glTexSubImage2D of its bytes (Mesa, both finished with glFinish).
#include "Benchmarks/BenchmarkMain.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/VideoBufferManager.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/OpenGLES/EAGLContext.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kBufferSize = 1048576;
// One block is 1024 frames of 2 channels of 4-byte floats, so 2048 samples or 8192 bytes; the ring
// and the memcpy benchmark both move that much per pass.
constexpr uint32_t kFrames = 1024;

void BM_VideoBufferCheckoutCheckin(benchmark::State& state)
{
    VideoBufferManager::Checkin(VideoBufferManager::Checkout(kBufferSize), kBufferSize); // warm the bucket
    for (auto _ : state)
    {
        void* buffer = VideoBufferManager::Checkout(kBufferSize);
        benchmark::DoNotOptimize(buffer);
        // Writing one byte makes the pass use the memory it was given. BM_MallocFree does the
        // same, so the two loops differ just in where the buffer comes from.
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
        // The pointer has to escape here, because a compiler may remove a malloc and free pair
        // whose result nothing uses.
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
        // Dropping what was just written gives the next write the same empty ring. Without this
        // the fill would grow until a block no longer fits, and the loop would time something
        // other than a full write.
        ring.AdvanceRead(ring.GetFill()); // the mixer takes it
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 8);
}
BENCHMARK(BM_VideoRingWrite);

void BM_MemcpyBlock(benchmark::State& state)
{
    // Sized like the ring in BM_VideoRingWrite, so the copies walk over as much memory rather than
    // hitting one fixed block.
    std::vector<uint8_t> storage(VideoAudioRingCapacity(2, 48000));
    std::vector<float> block(kFrames * 2, 0.25f);
    size_t place = 0;
    for (auto _ : state)
    {
        std::memcpy(storage.data() + place, block.data(), kFrames * 8);
        // Makes the compiler assume that memory is read here, so it cannot drop the copies as
        // unused stores.
        benchmark::ClobberMemory();
        place = (place + kFrames * 8) % storage.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 8);
}
BENCHMARK(BM_MemcpyBlock);

constexpr int kFrameWidth = 1280, kFrameHeight = 720;

// A current OpenGL ES 3 context for the frame benchmarks.
std::shared_ptr<EAGLContext> MakeContext()
{
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    // A failed creation passes null on and leaves the current context alone, so both frame
    // benchmarks test for null before they make a GL call.
    if (context != nullptr)
        EAGLContext::setCurrentContext(context);
    return context;
}

void BM_TextureCacheFrame(benchmark::State& state)
{
    std::shared_ptr<EAGLContext> context = MakeContext();
    CVOpenGLESTextureCacheRef cache = nullptr;
    CVPixelBufferRef frame;
    // The tests short-circuit in order: the cache is created with a context that exists, and the
    // pixel buffer after the cache has succeeded.
    if (context == nullptr ||
        CVOpenGLESTextureCacheCreate(nullptr, nullptr, context.get(), nullptr, &cache) != kCVReturnSuccess ||
        CVPixelBufferCreate(nullptr, kFrameWidth, kFrameHeight, kCVPixelFormatType_32BGRA, nullptr, &frame) !=
            kCVReturnSuccess)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    for (auto _ : state)
    {
        CVOpenGLESTextureRef texture = nullptr;
        CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, frame, nullptr, GL_TEXTURE_2D, GL_RGBA,
                                                     kFrameWidth, kFrameHeight, 0x80E1, GL_UNSIGNED_BYTE, 0, &texture);
        // GL commands may be queued, so the pass waits for their completion; otherwise it would
        // time the submission and not the work.
        glFinish();
        CVOpenGLESTextureRelease(texture);
        CVOpenGLESTextureCacheFlush(cache, 0);
    }
    // One frame counts as 1280 x 720 x 4 = 3,686,400 bytes, the same figure BM_TexSubImageFrame
    // reports.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameWidth * kFrameHeight * 4);
    CVOpenGLESTextureCacheRelease(cache);
    EAGLContext::setCurrentContext(nullptr);
}
BENCHMARK(BM_TextureCacheFrame)->Unit(benchmark::kMicrosecond);

void BM_TexSubImageFrame(benchmark::State& state)
{
    std::shared_ptr<EAGLContext> context = MakeContext();
    if (context == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    std::vector<uint8_t> bytes(size_t(kFrameWidth) * kFrameHeight * 4, 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The null pointer allocates storage without uploading. Doing it once before the loop leaves
    // the passes timing the overwrite of an existing texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFrameWidth, kFrameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (auto _ : state)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrameWidth * kFrameHeight * 4);
    glDeleteTextures(1, &texture);
    EAGLContext::setCurrentContext(nullptr);
}
BENCHMARK(BM_TexSubImageFrame)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
