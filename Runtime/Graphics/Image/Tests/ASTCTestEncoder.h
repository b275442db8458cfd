#pragma once
// Test helper: ASTC images encoded at test time by libastcenc's own compressor.
//
//   std::vector<uint8_t> blocks = EncodeASTC(rgba, 10, 10, 6);   // 2 x 2 blocks of 16 bytes
//
// Any thread; each call makes and frees its own codec context.
#include <astcenc.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> EncodeASTC(std::vector<uint8_t> rgba, int width, int height, int edge)
{
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FASTEST, 0, &config) !=
        ASTCENC_SUCCESS)
        return {};
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    void* slices[1] = {rgba.data()};
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge) * 16);
    const astcenc_error status = astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    return status == ASTCENC_SUCCESS ? blocks : std::vector<uint8_t>();
}
