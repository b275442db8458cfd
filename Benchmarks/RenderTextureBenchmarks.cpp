// Render textures and image loading, each beside a baseline in the same run:
// a temporary-pool GetTempBuffer/ReleaseTempBuffer cycle against creating and
// destroying a render texture with its surfaces (on the null device); a
// 1024 x 1024 PNG through LoadMemoryBufferIntoTexture against libpng's
// simplified read into a plain buffer, and a JPEG against a plain libjpeg
// scanline loop.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/ImageConversion.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace render_texture_benchmarks
{
constexpr int kSize = 1024;
std::vector<uint8_t> g_Png;
std::vector<uint8_t> g_Jpeg;

// Builds the two compressed inputs once, from one RGBA pattern, so the PNG and JPEG benchmarks
// decode the same picture. It has to run before any image benchmark, since those read g_Png and
// g_Jpeg without checking that they are filled.
void MakeImages()
{
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    // The second term makes rows differ. A row is 4096 bytes and i * 7 repeats in its low byte
    // after 256 steps, so alone it would give identical rows. At i = 4096 the first term's low
    // byte is 0 and i >> 11 is 2, so the second row starts with 2 where the first starts with 0.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t((i * 7) ^ (i >> 11));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null destination libpng writes nothing and stores the number of bytes needed in size,
    // which the next line uses to allocate. The row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    g_Png.resize(size);
    png_image_write_to_memory(&image, g_Png.data(), &size, 0, rgba.data(), 0, nullptr);
    // The second call stores the count of bytes written in size, so this drops any unused tail
    // before the vector's length is used as the PNG's length.
    g_Png.resize(size);

    jpeg_compress_struct info = {};
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
    // With a null buffer, libjpeg allocates the output itself and may replace it with a larger
    // block as it grows. The pointer and length are final once jpeg_finish_compress has run, which
    // is why they are read after that call.
    jpeg_mem_dest(&info, &buffer, &bytes);
    info.image_width = kSize;
    info.image_height = kSize;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // The defaults depend on in_color_space, so the colour space and component count must be set
    // first, and the quality afterwards or it would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = rgba.data() + size_t(info.next_scanline) * kSize * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    g_Jpeg.assign(buffer, buffer + bytes);
    jpeg_destroy_compress(&info);
    // The output block belongs to the caller: destroying the compressor does not release it, so it
    // is freed here after the copy into g_Jpeg.
    free(buffer);
}

RenderTextureDesc Desc()
{
    RenderTextureDesc desc;
    desc.width = 512;
    desc.height = 512;
    return desc;
}

void BM_TempBufferCycle(benchmark::State& state)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    // One untimed get and release, so that whatever the first request has to set up is not counted
    // in the loop.
    pool.ReleaseTempBuffer(pool.GetTempBuffer(Desc()));
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(Desc());
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
    }
    pool.Cleanup();
}

// Takes its size from the same Desc() as the pool benchmark, so the two times compare directly.
// Producing, creating and destroying the texture all fall inside the timing.
void BM_CreateAndDestroyRenderTexture(benchmark::State& state)
{
    for (auto _ : state)
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        texture->SetRenderTextureDesc(Desc());
        texture->Create();
        benchmark::DoNotOptimize(texture);
        DestroySingleObject(texture);
    }
}

void BM_LoadPngIntoTexture(benchmark::State& state)
{
    // One texture serves all iterations, which keeps its production and destruction out of the
    // measured time.
    Texture2D* texture = Object::Produce<Texture2D>();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LoadMemoryBufferIntoTextureInternal(*texture, g_Png.data(), g_Png.size(), kLoadImageUncompressed, false));
    DestroySingleObject(texture);
}

void BM_LibpngSimplifiedRead(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        // The struct is set up afresh per iteration because finish_read releases the state that
        // begin_read attached to it.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, g_Png.data(), g_Png.size());
        // Must come between the two calls: begin_read fills in the format found in the file, and
        // finish_read converts to whatever is set here.
        image.format = PNG_FORMAT_ARGB;
        // A negative stride stores the picture bottom-up, so the PNG's first row lands in the last
        // 4096 bytes of pixels.
        png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(kSize * 4), nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_LoadJpegIntoTexture(benchmark::State& state)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LoadMemoryBufferIntoTextureInternal(*texture, g_Jpeg.data(), g_Jpeg.size(), kLoadImageUncompressed, false));
    DestroySingleObject(texture);
}

void BM_LibjpegScanlineLoop(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info = {};
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, g_Jpeg.data(), g_Jpeg.size());
        jpeg_read_header(&info, TRUE);
        // Set after the header is read, which picks a default output colour space, and before
        // decompression starts, which fixes the conversion.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Flips the picture vertically: scanline 0 goes to row 1023, at byte 1023 * 3072 =
            // 3142656, and scanline 1023 goes to byte 0.
            JSAMPROW row = pixels.data() + size_t(kSize - 1 - info.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_TempBufferCycle);
BENCHMARK(BM_CreateAndDestroyRenderTexture);
BENCHMARK(BM_LoadPngIntoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegIntoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegScanlineLoop)->Unit(benchmark::kMillisecond);
} // namespace render_texture_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    // The capabilities are filled in by hand before anything creates a texture. Both size limits
    // of 4096 leave room for the 512 render textures and the 1024 images.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.m_SupportsRenderTextureFormat[0] = true;
    caps.m_MaxRenderTextureSize = 4096;
    caps.m_MaxTextureSize = 4096;
    caps.m_NPOTRenderTextureSupport = 2;
    render_texture_benchmarks::MakeImages();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
