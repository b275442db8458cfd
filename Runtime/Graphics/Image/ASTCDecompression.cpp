// ASTC decoding through libastcenc: one decompress-only context per block size
// and user, lent out under a mutex so that no context serves two threads at once.
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace astc_detail
{
constexpr int kBlockSizes = 6;
constexpr int kContextsPerSize = 8;

int BlockSizeSlot(int edge)
{
    switch (edge)
    {
    case 4:
        return 0;
    case 5:
        return 1;
    case 6:
        return 2;
    case 8:
        return 3;
    case 10:
        return 4;
    case 12:
        return 5;
    default:
        return -1;
    }
}

// Idle contexts by block size; a context is either here or with one caller.
struct Pool
{
    astcenc_context* idle[kBlockSizes][kContextsPerSize];
    int count[kBlockSizes];
};

constinit std::mutex s_Mutex;
constinit std::atomic<bool> s_Initialized{false};
constinit Pool s_Pool{};

astcenc_context* TakeContext(int edge)
{
    const int slot = BlockSizeSlot(edge);
    if (slot < 0)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (s_Pool.count[slot] > 0)
            return s_Pool.idle[slot][--s_Pool.count[slot]];
    }
    astcenc_config config;
    astcenc_error status = astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FASTEST,
                                               ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    if (status == ASTCENC_SUCCESS)
        status = astcenc_context_alloc(&config, 1, &context);
    if (status != ASTCENC_SUCCESS)
    {
        astc_codec_internal_error(__FILE__, __LINE__);
        return nullptr;
    }
    return context;
}

void ReturnContext(int edge, astcenc_context* context)
{
    const int slot = BlockSizeSlot(edge);
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (s_Pool.count[slot] < kContextsPerSize)
        {
            s_Pool.idle[slot][s_Pool.count[slot]++] = context;
            return;
        }
    }
    astcenc_context_free(context);
}
} // namespace astc_detail

void astc_codec_internal_error(const char* filename, int linenumber)
{
    printf_console("ASTCenc: Internal error: File=%s Line=%d\n", filename, linenumber);
}

void ASTCCodec::EnsureInitialized()
{
    using namespace astc_detail;
    // acquire: a thread that sees the flag set also sees the pool it guards.
    if (s_Initialized.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_Initialized.load(std::memory_order_relaxed)) // relaxed: the mutex orders this read
        return;
    for (int& count : s_Pool.count)
        count = 0;
    // release: publishes the cleared pool to the flag's acquiring readers.
    s_Initialized.store(true, std::memory_order_release);
}

bool DecompressASTC(const uint8_t* source, int width, int height, int destWidth, int destHeight, uint8_t* destination,
                    int blockWidth, int blockHeight)
{
    using namespace astc_detail;
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0 ||
        blockWidth != blockHeight || BlockSizeSlot(blockWidth) < 0)
        return false;
    ASTCCodec::EnsureInitialized();
    astcenc_context* context = TakeContext(blockWidth);
    if (context == nullptr)
        return false;
    const size_t blocks =
        size_t((width + blockWidth - 1) / blockWidth) * size_t((height + blockHeight - 1) / blockHeight);
    // Straight into the destination when its rows are the image's; else through
    // an image of its own, clipped on the copy.
    const bool direct = destWidth == width && destHeight >= height;
    uint8_t* pixels = destination;
    if (!direct)
    {
        pixels = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemTempAlloc, size_t(width) * size_t(height) * 4));
        if (pixels == nullptr)
        {
            ReturnContext(blockWidth, context);
            return false;
        }
    }
    void* slices[1] = {pixels};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error status = astcenc_decompress_image(context, source, blocks * 16, &image, &identity, 0);
    ReturnContext(blockWidth, context);
    if (status != ASTCENC_SUCCESS)
        astc_codec_internal_error(__FILE__, __LINE__);
    if (!direct)
    {
        if (status == ASTCENC_SUCCESS)
        {
            const int rows = std::min(destHeight, height), columns = std::min(destWidth, width);
            for (int y = 0; y < rows; ++y)
                std::memcpy(destination + size_t(y) * size_t(destWidth) * 4, pixels + size_t(y) * size_t(width) * 4,
                            size_t(columns) * 4);
        }
        ORRERY_FREE(kMemTempAlloc, pixels);
    }
    return status == ASTCENC_SUCCESS;
}
