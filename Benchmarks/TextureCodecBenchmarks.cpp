// CPU image work beside its baselines in one run: a format-converting blit of
// 1024 x 1024 RGBA32 into ARGB32 beside memcpy of the same bytes; ASTC 6x6
// decoding through DecompressASTC beside astcenc_decompress_image called
// directly on a context made once; a high-quality halving beside stbir_resize
// called directly with the same settings.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <astcenc.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace texture_codec_benchmarks
{
// Three pairs of benchmarks each do one job through the engine's image code and through a plain
// baseline. Noise feeds the blit and resize pairs with repeatable bytes, and the decode pair
// shares one ASTC image that is encoded on first use. Setup stays outside the timed loops, and
// both halves of a pair report the same unit, bytes or texels, so their rates compare directly.
// main starts the engine services these calls need before any benchmark runs.
constexpr int kBlitSide = 1024;

// Takes the low byte of each draw from a generator with a fixed seed, so equal sizes give equal
// contents and both halves of a pair work on the same input.
std::vector<uint8_t> Noise(size_t bytes)
{
    std::mt19937 random(5);
    std::vector<uint8_t> v(bytes);
    for (uint8_t& b : v)
        b = uint8_t(random());
    return v;
}

void BM_BlitRGBA32ToARGB32(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kBlitSide) * kBlitSide * 4), dest(source.size());
    // Both references point into the vectors and use a row of 1024 * 4 = 4096 bytes; the vectors
    // must outlive them.
    const ImageReference from(kBlitSide, kBlitSide, kBlitSide * 4, kTexFormatRGBA32, source.data());
    ImageReference to(kBlitSide, kBlitSide, kBlitSide * 4, kTexFormatARGB32, dest.data());
    for (auto _ : state)
    {
        // Both formats use four bytes per pixel and differ in channel order, so the work is a
        // reordering and the output is as large as the input.
        to.BlitImage(from);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kBlitSide) * kBlitSide * 4), dest(source.size());
    for (auto _ : state)
    {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// A 6x6 ASTC image of 240 x 240 texels, encoded once.
struct ASTCImage
{
    // A multiple of 6, so the image divides into 40 x 40 whole blocks with none cut off at the
    // edges.
    static constexpr int kSide = 240;
    std::vector<uint8_t> blocks;
    ASTCImage()
    {
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
                // Coordinates stop at 239 and their XOR stays below 256, so the casts to a byte
                // lose nothing. Alpha is opaque throughout.
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
            }
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        // astcenc takes an array of slice pointers, one per depth layer; a 2D image has one.
        void* slices[1] = {rgba.data()};
        astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // An ASTC block takes 16 bytes whatever its footprint, so 40 * 40 * 16 = 25,600 bytes.
        blocks.resize(size_t(kSide / 6) * (kSide / 6) * 16);
        // The last argument is the thread index; the context was made for one thread, so 0 is the
        // only valid value.
        astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
        astcenc_context_free(context);
    }
};

const ASTCImage& GetASTCImage()
{
    // Encoded on the first call and kept until exit. Both decode benchmarks fetch it before their
    // loops, so encoding is not timed.
    static const ASTCImage s_Image;
    return s_Image;
}

void BM_DecompressASTC6x6(benchmark::State& state)
{
    const ASTCImage& image = GetASTCImage();
    std::vector<uint8_t> rgba(size_t(ASTCImage::kSide) * ASTCImage::kSide * 4);
    for (auto _ : state)
    {
        // The call gets only blocks, sizes and the output buffer, so any setup it does for itself
        // counts in the measured time, unlike the context in the baseline below.
        DecompressASTC(image.blocks.data(), ASTCImage::kSide, ASTCImage::kSide, ASTCImage::kSide, ASTCImage::kSide,
                       rgba.data(), 6, 6);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ASTCImage::kSide * ASTCImage::kSide);
}

void BM_AstcencDecompressImage(benchmark::State& state)
{
    const ASTCImage& image = GetASTCImage();
    astcenc_config config;
    // The block size and profile must match those the image was encoded with. A context made with
    // the decompress-only flag cannot compress.
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> rgba(size_t(ASTCImage::kSide) * ASTCImage::kSide * 4);
    void* slices[1] = {rgba.data()};
    // Wraps rgba through slices, so the decoder writes straight into that vector.
    astcenc_image out{ASTCImage::kSide, ASTCImage::kSide, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, image.blocks.data(), image.blocks.size(), &out, &identity, 0);
        benchmark::DoNotOptimize(rgba.data());
    }
    astcenc_context_free(context);
    state.SetItemsProcessed(int64_t(state.iterations()) * ASTCImage::kSide * ASTCImage::kSide);
}

constexpr int kScaleSide = 512;

void BM_HighQualityHalving(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kScaleSide) * kScaleSide * 4);
    // Allocated once at 256 x 256, so the loop measures scaling and not allocation.
    Image dest(kScaleSide / 2, kScaleSide / 2, kTexFormatRGBA32);
    const ImageReference from(kScaleSide, kScaleSide, kScaleSide * 4, kTexFormatRGBA32, source.data());
    for (auto _ : state)
    {
        dest.BlitImage(from, ImageReference::BLIT_HIGH_QUALITY_SCALE);
        benchmark::DoNotOptimize(dest.GetImageData());
    }
    // Counts source texels, 512 * 512 = 262,144 per iteration, and not the quarter as many
    // written.
    state.SetItemsProcessed(int64_t(state.iterations()) * kScaleSide * kScaleSide);
}

void BM_StbirResize(benchmark::State& state)
{
    std::vector<uint8_t> source = Noise(size_t(kScaleSide) * kScaleSide * 4);
    std::vector<uint8_t> dest(size_t(kScaleSide / 2) * (kScaleSide / 2) * 4);
    for (auto _ : state)
    {
        // Rows are 512 * 4 = 2048 bytes in the source and 512 * 2 = 1024 in the destination, which
        // is 256 texels of four bytes. Channel 3 is alpha, and the premultiplied flag tells stb
        // not to weight the colours by it. The linear colour space means no gamma conversion.
        stbir_resize(source.data(), kScaleSide, kScaleSide, kScaleSide * 4, dest.data(), kScaleSide / 2, kScaleSide / 2,
                     kScaleSide * 2, STBIR_TYPE_UINT8, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                     STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScaleSide * kScaleSide);
}

BENCHMARK(BM_BlitRGBA32ToARGB32);
BENCHMARK(BM_MemcpySameBytes);
BENCHMARK(BM_DecompressASTC6x6);
BENCHMARK(BM_AstcencDecompressImage);
BENCHMARK(BM_HighQualityHalving);
BENCHMARK(BM_StbirResize);
} // namespace texture_codec_benchmarks

int main(int argc, char** argv)
{
    // Startup runs in a fixed order: the main thread's id, then the memory manager, then the
    // registered initialisers, all before the benchmarks create images.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    // An unknown command-line flag ends the run with exit code 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark has finished, since those still use what the initialisers set
    // up.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
