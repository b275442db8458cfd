/*
 * Imitates the Metal API on the CPU, with textures held as plain byte arrays. Clears, resolves,
 * blits and mipmaps change those bytes at the moment they are encoded, while draws and dispatches
 * only record their state in a shared call log. A committed command buffer goes to its queue's
 * worker thread, which completes buffers in commit order and runs their handlers. One lock and
 * condition variable serve every queue, so the MTLStandIn controls can hold buffers back and
 * release them by count. Objects are reference counted, and convenience constructors hand their
 * reference to the calling thread's innermost autorelease pool.
 */
#include "Platform/Metal/Metal.h"

#include "Platform/Foundation/NSBundle.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace metal_standin_detail
{
std::atomic<int> s_LiveObjects{0};

// Cube and cube-array textures keep six slices a cube.
bool IsCubeType(MTLTextureType type)
{
    return type == MTLTextureTypeCube || type == MTLTextureTypeCubeArray;
}

// The autorelease pools of one thread; the outermost is implicit and drained at thread exit.
struct PoolStack
{
    // Starts with one empty vector, the implicit pool, so autorelease has somewhere to push even
    // when no NSAutoreleasePool is open on the thread.
    std::vector<std::vector<MTLObject*>> pools{1};
    int explicitPools = 0;
    ~PoolStack()
    {
        while (!pools.empty())
        {
            std::vector<MTLObject*> objects = std::move(pools.back());
            pools.pop_back();
            for (MTLObject* object : objects)
                object->release();
        }
    }
};
thread_local PoolStack t_Pools;

// Guards both the log and the trace file.
std::mutex s_LogLock;
std::vector<MTLCall>& Log()
{
    // Allocated once and not destroyed at exit, so a worker thread that appends during shutdown
    // still finds a live vector.
    static std::vector<MTLCall>* log = new std::vector<MTLCall>();
    return *log;
}
FILE* s_CallTrace = nullptr; // under s_LogLock
// Writes the trace line and the log entry under one lock, so both keep the same order across
// threads. DescribeCall runs with the lock held and must therefore not append or read the log
// itself, because std::mutex is not recursive.
void Append(MTLCall&& call)
{
    std::lock_guard<std::mutex> lock(s_LogLock);
    if (s_CallTrace != nullptr)
    {
        const std::string line = MTLStandIn::DescribeCall(call) + "\n";
        std::fwrite(line.data(), 1, line.size(), s_CallTrace);
        std::fflush(s_CallTrace); // the process may end without closing it
    }
    // Moving comes last, since the description above still reads the call.
    Log().push_back(std::move(call));
}

// The "GPU": one lock for every queue's worker, so that manual completion spans queues.
struct Gpu
{
    std::mutex lock;
    // Shared by workers waiting for work and by callers waiting for completions, which is why
    // every signal is notify_all: waking a single thread could pick one whose condition is still
    // false.
    std::condition_variable changed;
    // When set, a worker takes a buffer only against a token, unless its queue is stopping.
    bool manual = false;
    // How many buffers the workers may still take in manual mode, whichever queue they belong to.
    int tokens = 0;
    // A running total that is not reset, so a waiter can compute a target value and wait until the
    // total reaches it.
    uint64_t completed = 0;
    int held = 0;
};
Gpu& GetGpu()
{
    // Kept past static destruction like the log, because worker threads may still lock it while
    // the process ends.
    static Gpu* gpu = new Gpu();
    return *gpu;
}

std::atomic<bool> s_DeviceAvailable{true};

// Tells how a component is converted to and from a number. Opaque pixels can be copied whole but
// not encoded or averaged.
enum ComponentKind
{
    kUnorm8,
    kUnorm16,
    kHalf,
    kFloat,
    kOpaque
};
// The layout of one pixel. Zero bytes marks a format without a per-pixel layout here, such as the
// block formats, and callers test for that before doing pixel arithmetic.
struct FormatInfo
{
    uint32_t bytes;
    uint32_t components;
    ComponentKind kind;
    bool srgb;
    bool bgra;
};
// Looks up the pixel layout on which clears, copies, resolves and mipmaps rely. A format missing
// from the table gets zero bytes, so getBytes and mipmap generation leave it alone, and
// replaceRegion and texture blits treat its images as whole blobs.
FormatInfo Info(MTLPixelFormat format)
{
    switch (format)
    {
    case MTLPixelFormatA8Unorm:
    case MTLPixelFormatR8Unorm:
        return {1, 1, kUnorm8, false, false};
    case MTLPixelFormatR8Unorm_sRGB:
        return {1, 1, kUnorm8, true, false};
    case MTLPixelFormatR16Unorm:
        return {2, 1, kUnorm16, false, false};
    case MTLPixelFormatR16Float:
        return {2, 1, kHalf, false, false};
    case MTLPixelFormatRG8Unorm:
        return {2, 2, kUnorm8, false, false};
    case MTLPixelFormatRG8Unorm_sRGB:
        return {2, 2, kUnorm8, true, false};
    // Several channels share the same bytes, so per-component writing does not apply. The pixel
    // size is still right, which keeps regions and blits working, but a clear writes zeros.
    case MTLPixelFormatB5G6R5Unorm:
    case MTLPixelFormatA1BGR5Unorm:
    case MTLPixelFormatABGR4Unorm:
        return {2, 1, kOpaque, false, false};
    case MTLPixelFormatR32Float:
    // Depth is handled as an ordinary single float, so it can be read back and averaged like a
    // colour.
    case MTLPixelFormatDepth32Float:
        return {4, 1, kFloat, false, false};
    case MTLPixelFormatRG16Float:
        return {4, 2, kHalf, false, false};
    case MTLPixelFormatRGBA8Unorm:
        return {4, 4, kUnorm8, false, false};
    case MTLPixelFormatRGBA8Unorm_sRGB:
        return {4, 4, kUnorm8, true, false};
    case MTLPixelFormatBGRA8Unorm:
        return {4, 4, kUnorm8, false, true};
    case MTLPixelFormatBGRA8Unorm_sRGB:
        return {4, 4, kUnorm8, true, true};
    case 53: // RG16Uint
    case 60: // RG16Snorm... stored opaquely
    case MTLPixelFormatRGB10A2Unorm:
    case 92:
    case 93:
    case 110:
    case 123:
    case MTLPixelFormatBGR10_XR:
    case MTLPixelFormatBGR10_XR_sRGB:
        return {4, 1, kOpaque, false, false};
    case 103:
    case MTLPixelFormatRG32Float:
        return {8, 2, kFloat, false, false};
    case MTLPixelFormatRGBA16Float:
        return {8, 4, kHalf, false, false};
    case 113:
        return {8, 1, kOpaque, false, false};
    case MTLPixelFormatRGBA32Float:
        return {16, 4, kFloat, false, false};
    case MTLPixelFormatStencil8:
        return {1, 1, kOpaque, false, false};
    case 240:
        return {2, 1, kOpaque, false, false};
    case 552:
    case 553:
        return {8, 1, kOpaque, false, false};
    default:
        return {0, 0, kOpaque, false, false};
    }
}

// Moves the exponent from bias 127 to bias 15 and drops the low 13 mantissa bits without rounding.
// For 1.0f the exponent is 127 - 127 + 15 = 15, and 15 << 10 gives 0x3C00. Values too small for a
// normal half become zero with their sign, and values from 65536 up become infinity.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    // memcpy reads the bits without breaking the aliasing rules that a pointer cast would.
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

// The reverse of FloatToHalf: 0x3C00 has exponent 15, which becomes 127 and gives 1.0f. Exponent 0
// reads as signed zero, subnormals included, which matches FloatToHalf producing none. Exponent 31
// stays infinity or NaN.
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
        bits = sign;
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The standard sRGB curve, straight near black and a power above. The clamp comes first, so pow is
// not given a negative number. Linear 0.5 gives about 0.735, which EncodePixel stores as 188 in an
// 8-bit channel.
float LinearToSRGB(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

// One pixel of `format` holding the colour (r, g, b, a).
std::vector<uint8_t> EncodePixel(MTLPixelFormat format, const double rgba[4])
{
    // An unknown format makes the pixel empty, which FillImage takes as nothing to write.
    const FormatInfo info = Info(format);
    std::vector<uint8_t> pixel(info.bytes, 0);
    float values[4] = {float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3])};
    // The only component of this format is alpha, so it moves to the slot that the loop reads
    // first.
    if (format == MTLPixelFormatA8Unorm)
        values[0] = values[3];
    // Swapped before the loop so that blue lands in the first byte. In BGRA8Unorm the colour (1,
    // 0.5, 0, 1) becomes the bytes 0, 128, 255, 255.
    if (info.bgra)
        std::swap(values[0], values[2]);
    // Opaque formats skip the loop and keep the zero bytes they were created with.
    for (uint32_t c = 0; c < info.components && info.kind != kOpaque; ++c)
    {
        float value = values[c];
        // Alpha, the fourth component, stays linear. After the BGRA swap the first three slots
        // still hold the colours.
        if (info.srgb && c < 3)
            value = LinearToSRGB(value);
        switch (info.kind)
        {
        case kUnorm8:
            pixel[c] = uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            break;
        case kUnorm16:
        {
            const uint16_t v = uint16_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
            std::memcpy(&pixel[2 * c], &v, 2);
            break;
        }
        case kHalf:
        {
            const uint16_t v = FloatToHalf(value);
            std::memcpy(&pixel[2 * c], &v, 2);
            break;
        }
        case kFloat:
            std::memcpy(&pixel[4 * c], &value, 4);
            break;
        default:
            break;
        }
    }
    return pixel;
}

// The average of `count` samples of one pixel, component by component.
void AverageSamples(const FormatInfo& info, const uint8_t* samples, uint32_t count, uint8_t* out)
{
    // A single sample needs no arithmetic, and opaque pixels have no components to average, so the
    // first sample stands for them all.
    if (count <= 1 || info.kind == kOpaque)
    {
        std::memcpy(out, samples, info.bytes);
        return;
    }
    for (uint32_t c = 0; c < info.components; ++c)
    {
        // Summed in double, so integer components add up exactly and rounding happens once at the
        // end. The bytes 10, 11, 11, 11 have the mean 10.75 and are stored as 11.
        double sum = 0;
        for (uint32_t s = 0; s < count; ++s)
        {
            const uint8_t* p = samples + s * info.bytes;
            switch (info.kind)
            {
            case kUnorm8:
                sum += p[c];
                break;
            case kUnorm16:
            {
                uint16_t v;
                std::memcpy(&v, p + 2 * c, 2);
                sum += v;
                break;
            }
            case kHalf:
            {
                uint16_t v;
                std::memcpy(&v, p + 2 * c, 2);
                sum += HalfToFloat(v);
                break;
            }
            default:
            {
                // The default case is the float kind, since opaque formats have already returned.
                float v;
                std::memcpy(&v, p + 4 * c, 4);
                sum += v;
                break;
            }
            }
        }
        const double mean = sum / count;
        switch (info.kind)
        {
        case kUnorm8:
            out[c] = uint8_t(std::lround(mean));
            break;
        case kUnorm16:
        {
            const uint16_t v = uint16_t(std::lround(mean));
            std::memcpy(out + 2 * c, &v, 2);
            break;
        }
        case kHalf:
        {
            const uint16_t v = FloatToHalf(float(mean));
            std::memcpy(out + 2 * c, &v, 2);
            break;
        }
        default:
        {
            const float v = float(mean);
            std::memcpy(out + 4 * c, &v, 4);
            break;
        }
        }
    }
}

// Block formats keep their bytes opaquely, 16 bytes per 4x4 block (enough for each of them).
bool IsBlockFormat(MTLPixelFormat format)
{
    // Pure range test on the format's number; both ends are included.
    return format >= 160 && format <= 218;
}

// Repeats one encoded pixel over a level of a slice, either in every depth plane or just in
// depthPlane. The plane size is computed from the pixel's own size, so the pixel should be encoded
// for the texture's format. A null texture, an empty pixel or an index out of range writes
// nothing.
void FillImage(MTLTexture* texture, uint32_t level, uint32_t slice, const std::vector<uint8_t>& pixel,
               uint32_t depthPlane, bool allPlanes)
{
    if (texture == nullptr || pixel.empty() || level >= texture->mipmapLevelCount() || slice >= texture->sliceCount())
        return;
    uint8_t* bytes = texture->imageBytes(level, slice);
    // Samples of a pixel lie side by side, so they multiply the plane: a 4x4 level with 4 samples
    // of 4 bytes takes 256 bytes.
    const size_t planeBytes = size_t(texture->levelWidth(level)) * texture->levelHeight(level) *
                              std::max(1u, texture->sampleCount()) * pixel.size();
    const uint32_t planes = texture->levelDepth(level);
    for (uint32_t z = 0; z < planes; ++z)
    {
        if (!allPlanes && z != depthPlane)
            continue;
        uint8_t* plane = bytes + planeBytes * z;
        for (size_t i = 0; i + pixel.size() <= planeBytes; i += pixel.size())
            std::memcpy(plane + i, pixel.data(), pixel.size());
    }
}

// Gives the attachment its contents at the start of a pass, touching only the level, slice and
// depth plane it names. Clear writes the given pixel, and DontCare writes a fixed 0xCD pattern, so
// code that relies on old contents shows up in a readback. With any other load action the bytes
// stay as they are.
void ApplyLoadAction(const MTLRenderPassAttachmentDescriptor& attachment, const std::vector<uint8_t>& clearPixel)
{
    MTLTexture* texture = attachment.texture.get();
    if (texture == nullptr)
        return;
    if (attachment.loadAction == MTLLoadActionClear)
        FillImage(texture, attachment.level, attachment.slice, clearPixel, attachment.depthPlane, false);
    else if (attachment.loadAction == MTLLoadActionDontCare)
        FillImage(texture, attachment.level, attachment.slice,
                  std::vector<uint8_t>(MTLPixelFormatBytesPerPixel(texture->pixelFormat()), 0xCD),
                  attachment.depthPlane, false);
}

// Resolves a multisampled attachment into its resolve texture by averaging the samples of each
// pixel. Nothing else needs storing, since passes and blits write straight into the texture's
// bytes.
void ApplyStoreAction(const MTLRenderPassAttachmentDescriptor& attachment)
{
    MTLTexture* source = attachment.texture.get();
    MTLTexture* target = attachment.resolveTexture.get();
    const bool resolve = attachment.storeAction == MTLStoreActionMultisampleResolve ||
                         attachment.storeAction == MTLStoreActionStoreAndMultisampleResolve;
    if (!resolve || source == nullptr || target == nullptr)
        return;
    const FormatInfo info = Info(source->pixelFormat());
    // The averaged pixel is written with the source's layout, so both textures must use equally
    // large pixels. The level and slice checks come before imageBytes, which does not check its
    // arguments.
    if (info.bytes == 0 || info.bytes != MTLPixelFormatBytesPerPixel(target->pixelFormat()) ||
        attachment.level >= source->mipmapLevelCount() || attachment.resolveLevel >= target->mipmapLevelCount() ||
        attachment.slice >= source->sliceCount() || attachment.resolveSlice >= target->sliceCount())
        return;
    // Only the area common to both levels is resolved, so neither image is read or written past
    // its end.
    const uint32_t width = std::min(source->levelWidth(attachment.level), target->levelWidth(attachment.resolveLevel));
    const uint32_t height =
        std::min(source->levelHeight(attachment.level), target->levelHeight(attachment.resolveLevel));
    const uint32_t samples = std::max(1u, source->sampleCount());
    const uint8_t* from = source->imageBytes(attachment.level, attachment.slice);
    uint8_t* to = target->imageBytes(attachment.resolveLevel, attachment.resolveSlice);
    const uint32_t sourceWidth = source->levelWidth(attachment.level);
    const uint32_t targetWidth = target->levelWidth(attachment.resolveLevel);
    // The two strides differ, because the source keeps all samples of a pixel together. With width
    // 100, 4 samples and 4-byte pixels, pixel (2, 1) starts at 102 * 16 = 1632 in the source and
    // at 102 * 4 = 408 in a target of equal width.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            AverageSamples(info, from + (size_t(y) * sourceWidth + x) * samples * info.bytes, samples,
                           to + (size_t(y) * targetWidth + x) * info.bytes);
}
} // namespace metal_standin_detail

using namespace metal_standin_detail;

// Objects.

MTLObject::MTLObject()
{
    s_LiveObjects.fetch_add(1, std::memory_order_relaxed); // relaxed: a count for tests
}

MTLObject::~MTLObject()
{
    s_LiveObjects.fetch_sub(1, std::memory_order_relaxed); // relaxed: a count for tests
}

MTLObject* MTLObject::retain()
{
    // Relaxed: taking a reference orders nothing.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void MTLObject::release()
{
    // acq_rel: this holder's accesses happen before another thread's destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Passes the caller's reference to the current thread's innermost pool without adding one. The
// object lives until that pool drains, so whoever needs it longer must retain it.
MTLObject* MTLObject::autorelease()
{
    t_Pools.pools.back().push_back(this);
    return this;
}

int MTLObject::LiveObjectCount()
{
    // Relaxed: a count for tests, read when the objects' threads are quiet.
    return s_LiveObjects.load(std::memory_order_relaxed);
}

// Opens a new innermost pool for this thread. The destructor takes whichever pool is last, so
// pools must be closed on the thread that opened them and in reverse order.
NSAutoreleasePool::NSAutoreleasePool()
{
    t_Pools.pools.emplace_back();
    ++t_Pools.explicitPools;
}

NSAutoreleasePool::~NSAutoreleasePool()
{
    // The pool is taken off the stack before its objects are released. If a destructor
    // autoreleases something, it goes to the enclosing pool instead of changing the vector being
    // walked.
    std::vector<MTLObject*> objects = std::move(t_Pools.pools.back());
    t_Pools.pools.pop_back();
    --t_Pools.explicitPools;
    for (MTLObject* object : objects)
        object->release();
}

// Counts the pools opened explicitly on the calling thread, without the implicit outermost one.
int NSAutoreleasePool::OpenPoolCount()
{
    return t_Pools.explicitPools;
}

// Returns 0 for block formats and for formats the table does not know.
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format)
{
    return Info(format).bytes;
}

// Textures.

struct MTLTextureStorage
{
    // Describes the texture as first created. Views share this storage and carry their own
    // descriptor, so level sizes are worked out from here and not from the view.
    MTLTextureDescriptor desc;
    uint32_t slices = 1;
    // With 3 levels, level 1 of slice 2 is image 2 * 3 + 1 = 7. Each image holds all depth planes
    // and samples of its level.
    std::vector<std::vector<uint8_t>> images; // slice * levels + level
};

MTLTextureDescriptor MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormat format, uint32_t width, uint32_t height,
                                                               bool mipmapped)
{
    MTLTextureDescriptor desc;
    desc.pixelFormat = format;
    desc.width = width;
    desc.height = height;
    if (mipmapped)
    {
        // Counts the halvings of the larger side down to 1: 256x64 gives 9 levels, from 256 to 1.
        uint32_t levels = 1;
        for (uint32_t size = std::max(width, height); size > 1; size >>= 1)
            ++levels;
        desc.mipmapLevelCount = levels;
    }
    return desc;
}

// A plain texture and a view are built alike. newTextureViewWithPixelFormat sets the first level
// and slice afterwards.
MTLTexture::MTLTexture(const MTLTextureDescriptor& desc, std::shared_ptr<MTLTextureStorage> storage)
    : m_Desc(desc), m_Format(desc.pixelFormat), m_Storage(std::move(storage)), m_LevelCount(desc.mipmapLevelCount)
{
}

// Counted from this object's own descriptor, so a view reports its own slices. A cube array with
// arrayLength 2 has 12.
uint32_t MTLTexture::sliceCount() const
{
    return m_Desc.arrayLength * (IsCubeType(m_Desc.textureType) ? 6 : 1);
}

// Shifts the size of the original texture by the view's first level plus the asked one. In a view
// that starts at level 2 of a 256 wide texture, level 1 is 256 >> 3 = 32 wide. The result does not
// fall below 1, as in long, thin mip chains.
uint32_t MTLTexture::levelWidth(uint32_t level) const
{
    return std::max(1u, m_Storage->desc.width >> (m_FirstLevel + level));
}
uint32_t MTLTexture::levelHeight(uint32_t level) const
{
    return std::max(1u, m_Storage->desc.height >> (m_FirstLevel + level));
}
uint32_t MTLTexture::levelDepth(uint32_t level) const
{
    // Only 3D textures lose depth from level to level; array layers and cube faces are slices
    // instead.
    return m_Storage->desc.textureType == MTLTextureType3D
               ? std::max(1u, m_Storage->desc.depth >> (m_FirstLevel + level))
               : 1u;
}

// Maps a level and slice of this texture or view to the shared image. In storage with 4 levels, a
// view starting at slice 6 and level 1 finds its slice 1, level 0 at 7 * 4 + 1 = 29. The arguments
// are not checked, so callers compare them with sliceCount and the level count first.
uint8_t* MTLTexture::imageBytes(uint32_t level, uint32_t slice)
{
    const uint32_t levels = m_Storage->desc.mipmapLevelCount;
    return m_Storage->images[size_t(m_FirstSlice + slice) * levels + m_FirstLevel + level].data();
}

// Looks at the first slice only, because every slice has the same size at a given level.
size_t MTLTexture::imageSize(uint32_t level) const
{
    const uint32_t levels = m_Storage->desc.mipmapLevelCount;
    return m_Storage->images[size_t(m_FirstSlice) * levels + m_FirstLevel + level].size();
}

void MTLTexture::replaceRegion(const MTLRegion& region, uint32_t level, uint32_t slice, const void* bytes,
                               uint32_t bytesPerRow, uint32_t bytesPerImage)
{
    // Bad arguments are ignored without an error, and the texture keeps its contents.
    if (bytes == nullptr || level >= m_LevelCount || slice >= sliceCount())
        return;
    uint8_t* image = imageBytes(level, slice);
    // The region's origin plays no part for these formats: data goes in from the first byte of the
    // image.
    if (IsBlockFormat(m_Format) || Info(m_Format).bytes == 0)
    {
        // Opaque: keep what fits from the start of the image.
        size_t given = bytesPerImage != 0 ? bytesPerImage : size_t(bytesPerRow) * region.size.height;
        if (given == 0 && m_Format >= 160 && m_Format <= 167)
        {
            // PVRTC levels are given without row sizes: the framework reads the level's own size.
            const bool twoBit = m_Format == 160 || m_Format == 161 || m_Format == 164 || m_Format == 165;
            // The encoding has a smallest size of 16x8 texels at 2 bits and 8x8 at 4 bits. An 8x8
            // level therefore takes 16 * 8 / 4 = 32 bytes in the first case and 8 * 8 / 2 = 32 in
            // the second.
            const size_t w = levelWidth(level), h = levelHeight(level);
            given = twoBit ? std::max<size_t>(w, 16) * std::max<size_t>(h, 8) / 4
                           : std::max<size_t>(w, 8) * std::max<size_t>(h, 8) / 2;
        }
        const size_t size = imageSize(level);
        // If the size is still unknown, a whole stored image is read, so the caller's data must be
        // at least that long. The min keeps oversized input inside the image.
        std::memcpy(image, bytes, std::min(given != 0 ? given : size, size));
        return;
    }
    const uint32_t pixel = Info(m_Format).bytes;
    const uint32_t width = levelWidth(level), height = levelHeight(level), depth = levelDepth(level);
    // This must come before the subtractions below, which are unsigned and would wrap around for
    // an origin outside the level.
    if (region.origin.x >= width || region.origin.y >= height || region.origin.z >= depth)
        return;
    // The region is clipped to the level rather than refused.
    const uint32_t copyWidth = std::min(region.size.width, width - region.origin.x);
    const uint32_t copyHeight = std::min(region.size.height, height - region.origin.y);
    const uint32_t copyDepth = std::min(std::max(region.size.depth, 1u), depth - region.origin.z);
    // A zero stride means tightly packed rows of the requested width, not of the clipped one. A 64
    // wide region at x = 224 in a 256 wide level copies 32 pixels per row, but the source still
    // advances by 64.
    const size_t rowBytes = bytesPerRow != 0 ? bytesPerRow : size_t(region.size.width) * pixel;
    const size_t planeBytes = bytesPerImage != 0 ? bytesPerImage : rowBytes * region.size.height;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // Copies row by row, as the stride of the source and that of the level usually differ.
    for (uint32_t z = 0; z < copyDepth; ++z)
        for (uint32_t y = 0; y < copyHeight; ++y)
            std::memcpy(image +
                            ((size_t(region.origin.z + z) * height + region.origin.y + y) * width + region.origin.x) *
                                pixel,
                        from + planeBytes * z + rowBytes * y, size_t(copyWidth) * pixel);
}

void MTLTexture::getBytes(void* out, uint32_t bytesPerRow, const MTLRegion& region, uint32_t level,
                          uint32_t slice) const
{
    if (out == nullptr || level >= m_LevelCount || slice >= sliceCount())
        return;
    const uint32_t pixel = Info(m_Format).bytes;
    // Formats without a pixel layout cannot be read back, and the output buffer is left untouched.
    if (pixel == 0)
        return;
    const uint32_t width = levelWidth(level), height = levelHeight(level);
    if (region.origin.x >= width || region.origin.y >= height || region.origin.z >= std::max(levelDepth(level), 1u))
        return;
    // Pixels of a multisampled texture are this many samples apart in memory.
    const uint32_t samples = std::max(1u, m_Desc.sampleCount);
    // One plane: a 3D level's planes follow each other.
    const uint8_t* image = const_cast<MTLTexture*>(this)->imageBytes(level, slice) +
                           size_t(region.origin.z) * height * width * samples * pixel;
    const uint32_t copyWidth = std::min(region.size.width, width - region.origin.x);
    const uint32_t copyHeight = std::min(region.size.height, height - region.origin.y);
    // As in replaceRegion, a zero stride stands for packed rows of the requested width.
    const size_t rowBytes = bytesPerRow != 0 ? bytesPerRow : size_t(region.size.width) * pixel;
    uint8_t* to = static_cast<uint8_t*>(out);
    // Goes pixel by pixel because of the samples in between: only the first sample of each pixel
    // is copied. Only the plane at the region's z origin is read.
    for (uint32_t y = 0; y < copyHeight; ++y)
        for (uint32_t x = 0; x < copyWidth; ++x)
            std::memcpy(to + rowBytes * y + size_t(x) * pixel,
                        image + ((size_t(region.origin.y + y) * width) + region.origin.x + x) * samples * pixel, pixel);
}

MTLTexture* MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, uint32_t firstLevel,
                                                      uint32_t levelCount, uint32_t firstSlice, uint32_t sliceCount)
{
    // The new format must have pixels of the same size, since the bytes are shared and not
    // converted. The level and slice ranges must be non-empty and lie within this texture, which
    // may itself be a view.
    if (Info(format).bytes != Info(m_Format).bytes || firstLevel + levelCount > m_LevelCount || levelCount == 0 ||
        firstSlice + sliceCount > this->sliceCount() || sliceCount == 0)
        return nullptr;
    // Starts from this texture's descriptor, so whatever is not replaced below, such as the sample
    // count, carries over.
    MTLTextureDescriptor desc = m_Desc;
    desc.pixelFormat = format;
    desc.textureType = type;
    // A view's size is that of its first level.
    desc.width = levelWidth(firstLevel);
    desc.height = levelHeight(firstLevel);
    desc.depth = std::max(1u, levelDepth(firstLevel));
    desc.mipmapLevelCount = levelCount;
    // For cubes, arrayLength counts cubes and not faces, so 12 slices become 2, which sliceCount
    // multiplies back to 12.
    desc.arrayLength = IsCubeType(type) ? std::max(1u, sliceCount / 6) : sliceCount;
    MTLTexture* view = new MTLTexture(desc, m_Storage);
    // Offsets add up, so a view of a view still indexes the original storage: level 1 of a view
    // that starts at level 2 is level 3 there.
    view->m_FirstLevel = m_FirstLevel + firstLevel;
    view->m_FirstSlice = m_FirstSlice + firstSlice;
    view->m_LevelCount = levelCount;
    // Not autoreleased, so the caller owns the reference and must release it.
    return view;
}

// Finds a function by searching the source text for the name as a whole word followed by a
// bracket, with spaces allowed between. Looking for "main" accepts "main (" but neither "my_main("
// nor "main_vs(". Nothing is parsed, so a call matches as well as a definition. The empty source
// of a failed compilation yields null for every name.
MTLFunction* MTLLibrary::newFunctionWithName(const std::string& name)
{
    if (name.empty())
        return nullptr;
    for (size_t at = m_Source.find(name); at != std::string::npos; at = m_Source.find(name, at + 1))
    {
        // The cast to uint8_t matters because isalnum is undefined for negative char values.
        const bool startsWord = at == 0 || !(std::isalnum(uint8_t(m_Source[at - 1])) || m_Source[at - 1] == '_');
        size_t next = at + name.size();
        while (next < m_Source.size() && std::isspace(uint8_t(m_Source[next])))
            ++next;
        if (startsWord && next < m_Source.size() && m_Source[next] == '(')
            return new MTLFunction(name);
    }
    return nullptr;
}

// Encoders.

void MTLCommandEncoder::endEncoding()
{
    // Ending twice is allowed, and the second call leaves no further entry in the log.
    if (m_Ended)
        return;
    m_Ended = true;
    MTLCall call{};
    call.kind = MTLCall::kEndEncoding;
    Append(std::move(call));
}

// Carries out the load actions at once, before the pass is logged, so attachments already hold
// their cleared contents when the constructor returns. It then sets the default viewport and
// scissor.
MTLRenderCommandEncoder::MTLRenderCommandEncoder(const MTLRenderPassDescriptor& pass) : m_Pass(pass)
{
    for (const MTLRenderPassColorAttachmentDescriptor& color : m_Pass.colorAttachments)
    {
        if (!color.texture)
            continue;
        const double rgba[4] = {color.clearColor.red, color.clearColor.green, color.clearColor.blue,
                                color.clearColor.alpha};
        ApplyLoadAction(color, EncodePixel(color.texture->pixelFormat(), rgba));
    }
    if (m_Pass.depthAttachment.texture)
    {
        const float depth = float(m_Pass.depthAttachment.clearDepth);
        std::vector<uint8_t> pixel(4);
        std::memcpy(pixel.data(), &depth, 4);
        // For other depth formats the pixel becomes zeros of the right length, and the clear depth
        // is not encoded.
        if (m_Pass.depthAttachment.texture->pixelFormat() != MTLPixelFormatDepth32Float)
            pixel.assign(MTLPixelFormatBytesPerPixel(m_Pass.depthAttachment.texture->pixelFormat()), 0);
        ApplyLoadAction(m_Pass.depthAttachment, pixel);
    }
    if (m_Pass.stencilAttachment.texture)
        ApplyLoadAction(m_Pass.stencilAttachment,
                        std::vector<uint8_t>(1, uint8_t(m_Pass.stencilAttachment.clearStencil)));
    // The defaults cover the whole level being rendered: level 1 of a 256x256 texture gives
    // 128x128. Without a first colour attachment the state keeps its initial values.
    if (const MTLTexture* target = m_Pass.colorAttachments[0].texture.get())
    {
        m_State.viewport.width = target->levelWidth(m_Pass.colorAttachments[0].level);
        m_State.viewport.height = target->levelHeight(m_Pass.colorAttachments[0].level);
        m_State.scissor.width = uint32_t(m_State.viewport.width);
        m_State.scissor.height = uint32_t(m_State.viewport.height);
    }
    MTLCall call{};
    call.kind = MTLCall::kRenderEncoder;
    // The log keeps its own copy of the pass, which DescribeCall later prints.
    call.pass = m_Pass;
    Append(std::move(call));
}

void MTLRenderCommandEncoder::endEncoding()
{
    // Tested here as well as in the base class, because the resolves below must not run again on a
    // second call.
    if (m_Ended)
        return;
    // Draws do not change pixels, so a resolve averages what the load action or earlier writes
    // left in the texture.
    for (const MTLRenderPassColorAttachmentDescriptor& color : m_Pass.colorAttachments)
        ApplyStoreAction(color);
    ApplyStoreAction(m_Pass.depthAttachment);
    ApplyStoreAction(m_Pass.stencilAttachment);
    // Last, since the base method sets the ended flag and logs the end of the pass.
    MTLCommandEncoder::endEncoding();
}

void MTLRenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    m_State.depthBias = bias;
    m_State.slopeScale = slopeScale;
    m_State.clamp = clamp;
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index)
{
    // Buffer and texture tables have 31 slots in every stage, and an index beyond them is ignored.
    // The setters below follow the same rule, with 16 slots for samplers.
    if (index < 31)
        m_State.vertexBuffers[index] = {MTLRef<MTLBuffer>(buffer), offset};
}
void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index)
{
    if (index < 31)
        m_State.fragmentBuffers[index] = {MTLRef<MTLBuffer>(buffer), offset};
}
void MTLRenderCommandEncoder::setVertexBufferOffset(uint32_t offset, uint32_t index)
{
    // Moves the offset and keeps the buffer bound, so the slot should have been filled by
    // setVertexBuffer before.
    if (index < 31)
        m_State.vertexBuffers[index].offset = offset;
}
void MTLRenderCommandEncoder::setFragmentBufferOffset(uint32_t offset, uint32_t index)
{
    if (index < 31)
        m_State.fragmentBuffers[index].offset = offset;
}
void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, uint32_t index)
{
    if (index < 31)
        m_State.vertexTextures[index] = texture;
}
void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, uint32_t index)
{
    if (index < 31)
        m_State.fragmentTextures[index] = texture;
}
void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, uint32_t index)
{
    if (index < 16)
        m_State.vertexSamplers[index] = sampler;
}
void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, uint32_t index)
{
    if (index < 16)
        m_State.fragmentSamplers[index] = sampler;
}

// Stores a full copy of the current state with the call, so later setter calls do not alter draws
// that are already logged. The call is moved from and must not be used afterwards.
void MTLRenderCommandEncoder::Record(MTLCall& call)
{
    call.render = m_State;
    Append(std::move(call));
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                                             uint32_t instanceCount)
{
    MTLCall call{};
    call.kind = MTLCall::kDraw;
    call.primitive = type;
    call.vertexStart = vertexStart;
    call.vertexCount = vertexCount;
    call.instanceCount = instanceCount;
    Record(call);
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, uint32_t indexCount, MTLIndexType indexType,
                                                    MTLBuffer* indexBuffer, uint32_t indexBufferOffset,
                                                    uint32_t instanceCount)
{
    MTLCall call{};
    call.kind = MTLCall::kDrawIndexed;
    call.primitive = type;
    // Also distinguishes the two indirect forms, which share a single call kind.
    call.indexed = true;
    call.indexCount = indexCount;
    call.indexType = indexType;
    call.indexBuffer = {MTLRef<MTLBuffer>(indexBuffer), indexBufferOffset};
    call.instanceCount = instanceCount;
    Record(call);
}

void MTLRenderCommandEncoder::drawPrimitivesIndirect(MTLPrimitiveType type, MTLBuffer* indirect, uint32_t offset)
{
    MTLCall call{};
    call.kind = MTLCall::kDrawIndirect;
    call.primitive = type;
    // The counts stay 0 in the log, because they are in the buffer and are not read here.
    call.indirectBuffer = {MTLRef<MTLBuffer>(indirect), offset};
    Record(call);
}

void MTLRenderCommandEncoder::drawIndexedPrimitivesIndirect(MTLPrimitiveType type, MTLIndexType indexType,
                                                            MTLBuffer* indexBuffer, uint32_t indexBufferOffset,
                                                            MTLBuffer* indirect, uint32_t offset)
{
    MTLCall call{};
    call.kind = MTLCall::kDrawIndirect;
    call.primitive = type;
    call.indexed = true;
    call.indexType = indexType;
    call.indexBuffer = {MTLRef<MTLBuffer>(indexBuffer), indexBufferOffset};
    call.indirectBuffer = {MTLRef<MTLBuffer>(indirect), offset};
    Record(call);
}

// Logs the call first, even one that cannot be carried out, and then copies immediately rather
// than at commit. Later uploads to the source therefore do not reach the destination.
void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                            MTLOrigin sourceOrigin, MTLSize sourceSize, MTLTexture* destination,
                                            uint32_t destinationSlice, uint32_t destinationLevel,
                                            MTLOrigin destinationOrigin)
{
    MTLCall call{};
    call.kind = MTLCall::kBlitCopyTexture;
    call.source = source;
    call.destination = destination;
    call.sourceSlice = sourceSlice;
    call.sourceLevel = sourceLevel;
    call.destinationSlice = destinationSlice;
    call.destinationLevel = destinationLevel;
    call.sourceOrigin = sourceOrigin;
    call.destinationOrigin = destinationOrigin;
    call.size = sourceSize;
    Append(std::move(call));
    if (source == nullptr || destination == nullptr || sourceLevel >= source->mipmapLevelCount() ||
        destinationLevel >= destination->mipmapLevelCount() || sourceSlice >= source->sliceCount() ||
        destinationSlice >= destination->sliceCount())
        return;
    const uint32_t pixel = MTLPixelFormatBytesPerPixel(source->pixelFormat());
    // The check includes differing pixel sizes, for which a per-pixel copy would make no sense. In
    // this branch the origins and the size are ignored.
    if (pixel == 0 || pixel != MTLPixelFormatBytesPerPixel(destination->pixelFormat()))
    {
        // Block formats: whole images only.
        if (source->imageSize(sourceLevel) == destination->imageSize(destinationLevel))
            std::memcpy(destination->imageBytes(destinationLevel, destinationSlice),
                        source->imageBytes(sourceLevel, sourceSlice), source->imageSize(sourceLevel));
        return;
    }
    const uint32_t sw = source->levelWidth(sourceLevel), sh = source->levelHeight(sourceLevel),
                   sd = source->levelDepth(sourceLevel);
    const uint32_t dw = destination->levelWidth(destinationLevel), dh = destination->levelHeight(destinationLevel),
                   dd = destination->levelDepth(destinationLevel);
    const uint8_t* from = source->imageBytes(sourceLevel, sourceSlice);
    uint8_t* to = destination->imageBytes(destinationLevel, destinationSlice);
    for (uint32_t z = 0; z < std::max(sourceSize.depth, 1u); ++z)
        for (uint32_t y = 0; y < sourceSize.height; ++y)
            for (uint32_t x = 0; x < sourceSize.width; ++x)
            {
                const uint32_t sx = sourceOrigin.x + x, sy = sourceOrigin.y + y, sz = sourceOrigin.z + z;
                const uint32_t dx = destinationOrigin.x + x, dy = destinationOrigin.y + y, dz = destinationOrigin.z + z;
                // Each pixel is tested against both levels, so a region that sticks out of either
                // is clipped and the rest is still copied.
                if (sx >= sw || sy >= sh || sz >= sd || dx >= dw || dy >= dh || dz >= dd)
                    continue;
                std::memcpy(to + ((size_t(dz) * dh + dy) * dw + dx) * pixel,
                            from + ((size_t(sz) * sh + sy) * sw + sx) * pixel, pixel);
            }
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, uint32_t sourceOffset, MTLBuffer* destination,
                                           uint32_t destinationOffset, uint32_t size)
{
    MTLCall call{};
    call.kind = MTLCall::kBlitCopyBuffer;
    // Reuses existing fields of the call: the source is logged as the index buffer and the
    // destination as the indirect buffer.
    call.indexBuffer = {MTLRef<MTLBuffer>(source), sourceOffset};
    call.indirectBuffer = {MTLRef<MTLBuffer>(destination), destinationOffset};
    call.size = {size, 1, 1};
    Append(std::move(call));
    // The sums are made in 64 bits, as an offset near the 32-bit limit would otherwise wrap around
    // and pass the test. A range that does not fit copies nothing at all.
    if (source == nullptr || destination == nullptr || uint64_t(sourceOffset) + size > source->length() ||
        uint64_t(destinationOffset) + size > destination->length())
        return;
    // memmove, because source and destination can be overlapping parts of one buffer.
    std::memmove(static_cast<uint8_t*>(destination->contents()) + destinationOffset,
                 static_cast<uint8_t*>(source->contents()) + sourceOffset, size);
}

// Builds each level from the one above it by averaging blocks of 2x2 pixels, so level 0 must be
// filled before the call. Multisampled textures and formats without numeric components are logged
// but left unchanged.
void MTLBlitCommandEncoder::generateMipmapsForTexture(MTLTexture* texture)
{
    MTLCall call{};
    call.kind = MTLCall::kGenerateMipmaps;
    call.destination = texture;
    Append(std::move(call));
    if (texture == nullptr || texture->sampleCount() > 1)
        return;
    const FormatInfo info = Info(texture->pixelFormat());
    if (info.bytes == 0 || info.kind == kOpaque)
        return;
    for (uint32_t slice = 0; slice < texture->sliceCount(); ++slice)
        for (uint32_t level = 1; level < texture->mipmapLevelCount(); ++level)
        {
            const uint32_t pw = texture->levelWidth(level - 1), ph = texture->levelHeight(level - 1);
            const uint32_t w = texture->levelWidth(level), h = texture->levelHeight(level);
            const uint8_t* from = texture->imageBytes(level - 1, slice);
            uint8_t* to = texture->imageBytes(level, slice);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    // Room for four pixels of 16 bytes, the largest pixel size in the format
                    // table.
                    uint8_t samples[4 * 16];
                    uint32_t count = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx)
                        {
                            // The clamp repeats the last row or column when the level above is
                            // only one pixel wide or high. With pw = 1 both reads take column 0,
                            // so it counts twice and the mean stays right.
                            const uint32_t sx = std::min(2 * x + dx, pw - 1), sy = std::min(2 * y + dy, ph - 1);
                            std::memcpy(samples + count * info.bytes, from + (size_t(sy) * pw + sx) * info.bytes,
                                        info.bytes);
                            ++count;
                        }
                    AverageSamples(info, samples, count, to + (size_t(y) * w + x) * info.bytes);
                }
        }
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, uint32_t offset, uint32_t index)
{
    if (index < 31)
        m_State.buffers[index] = {MTLRef<MTLBuffer>(buffer), offset};
}
void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, uint32_t index)
{
    if (index < 31)
        m_State.textures[index] = texture;
}
void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, uint32_t index)
{
    if (index < 16)
        m_State.samplers[index] = sampler;
}
void MTLComputeCommandEncoder::dispatchThreadgroups(MTLSize groups, MTLSize threadsPerGroup)
{
    MTLCall call{};
    call.kind = MTLCall::kDispatch;
    // The bindings are copied at this moment, as Record does for draws. No shader runs, so the
    // bound buffers and textures keep their contents.
    call.compute = m_State;
    call.groups = groups;
    call.threads = threadsPerGroup;
    Append(std::move(call));
}
void MTLComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirect, uint32_t offset,
                                                                      MTLSize threadsPerGroup)
{
    MTLCall call{};
    call.kind = MTLCall::kDispatchIndirect;
    call.compute = m_State;
    // The group counts are in this buffer, and the log shows them as zeros.
    call.indirectBuffer = {MTLRef<MTLBuffer>(indirect), offset};
    call.threads = threadsPerGroup;
    Append(std::move(call));
}

// Command buffers and queues.

struct MTLCommandQueue::Worker
{
    std::deque<MTLCommandBuffer*> pending; // retained; guarded by the GPU lock
    // Set by the queue's destructor under the GPU lock.
    bool stop = false;
    std::thread thread;

    // The body of a queue's thread. It takes buffers from the front one at a time, so they
    // complete in commit order, and it holds the GPU lock except while a buffer completes.
    void Run()
    {
        Gpu& gpu = GetGpu();
        std::unique_lock<std::mutex> lock(gpu.lock);
        for (;;)
        {
            // Wakes to stop, or for a pending buffer that may run: any buffer in automatic mode,
            // or one with a token available in manual mode.
            gpu.changed.wait(lock, [&] { return stop || (!pending.empty() && (!gpu.manual || gpu.tokens > 0)); });
            // A stop request alone does not end the loop. Buffers still pending are completed
            // first, without waiting for tokens.
            if (pending.empty())
                break; // stopping
            MTLCommandBuffer* buffer = pending.front();
            pending.pop_front();
            // The count is tested again because a stopping queue gets here with no token, and
            // tokens must not go below zero.
            if (gpu.manual && gpu.tokens > 0)
                --gpu.tokens;
            // Handlers may commit further buffers, and the release may destroy the queue. Both
            // take the GPU lock, so holding it here would deadlock.
            lock.unlock();
            buffer->Complete();
            buffer->release();
            lock.lock();
            // Counted after the handlers have returned, so CompleteHeldCommandBuffers comes back
            // only once they are done. Taking the lock again before notifying also means a waiter
            // in waitUntilCompleted cannot miss the change of status.
            ++gpu.completed;
            gpu.changed.notify_all();
        }
    }
};

namespace metal_standin_detail
{
std::vector<MTLCommandQueue::Worker*>& Workers() // guarded by the GPU lock
{
    // Holds plain pointers. The queue's constructor adds its worker and the destructor removes it
    // before the worker can go away.
    static std::vector<MTLCommandQueue::Worker*>* workers = new std::vector<MTLCommandQueue::Worker*>();
    return *workers;
}
} // namespace metal_standin_detail

MTLCommandQueue::MTLCommandQueue(MTLDevice* device) : m_Device(device), m_Worker(std::make_shared<Worker>())
{
    Worker* worker = m_Worker.get();
    {
        // Registered before the thread starts, so held buffers are counted from the first commit.
        std::lock_guard<std::mutex> lock(GetGpu().lock);
        Workers().push_back(worker);
    }
    // The thread holds the worker too: a queue can end on its own thread (below).
    worker->thread = std::thread([keep = m_Worker] { keep->Run(); });
}

MTLCommandQueue::~MTLCommandQueue()
{
    Gpu& gpu = GetGpu();
    {
        std::lock_guard<std::mutex> lock(gpu.lock);
        // Changed under the lock, so the worker cannot test its condition, miss the change and
        // then go to sleep.
        m_Worker->stop = true;
        std::vector<Worker*>& workers = Workers();
        workers.erase(std::remove(workers.begin(), workers.end(), m_Worker.get()), workers.end());
        gpu.changed.notify_all();
    }
    // A command buffer retains its queue, so the last release can come from the
    // buffer's completion on this queue's own thread: that thread then stops by
    // itself once it returns to its loop, and cannot be joined from within.
    if (m_Worker->thread.get_id() == std::this_thread::get_id())
        m_Worker->thread.detach();
    else
        m_Worker->thread.join();
}

// The buffer is autoreleased, so it lasts until the caller's pool drains. Once committed, the
// reference taken by Submit keeps it alive until completion.
MTLCommandBuffer* MTLCommandQueue::commandBuffer()
{
    return static_cast<MTLCommandBuffer*>((new MTLCommandBuffer(this))->autorelease());
}

void MTLCommandQueue::Submit(MTLCommandBuffer* buffer)
{
    Gpu& gpu = GetGpu();
    std::lock_guard<std::mutex> lock(gpu.lock);
    // Balanced by the release in the worker's loop.
    buffer->retain();
    m_Worker->pending.push_back(buffer);
    gpu.changed.notify_all();
}

MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue* queue) : m_Queue(queue) {}

// Only raises the status from its initial value. The exchange fails for a buffer that is already
// committed or completed, so a late call cannot set the status back. No place in the queue is
// reserved: the order comes from commit.
void MTLCommandBuffer::enqueue()
{
    uint32_t expected = MTLCommandBufferStatusNotEnqueued;
    // acq_rel: the status is read by waiters on other threads.
    m_Status.compare_exchange_strong(expected, MTLCommandBufferStatusEnqueued, std::memory_order_acq_rel);
}

void MTLCommandBuffer::commit()
{
    // Depends on the status values growing with progress, and makes a second commit do nothing.
    if (status() >= MTLCommandBufferStatusCommitted)
        return;
    // Must precede Submit. The worker can complete the buffer as soon as it is queued, and a later
    // store would overwrite the completed status and leave waiters blocked.
    m_Status.store(MTLCommandBufferStatusCommitted, std::memory_order_release); // release: see enqueue
    MTLCall call{};
    call.kind = MTLCall::kCommit;
    Append(std::move(call));
    // Scheduling is immediate here, so the drawables show before the GPU completes.
    std::vector<MTLRef<MTLDrawable>> drawables;
    // Takes the drawables out of the buffer, so their references end with this call and not with
    // the buffer.
    drawables.swap(m_Drawables);
    for (MTLRef<MTLDrawable>& drawable : drawables)
        drawable->present();
    if (m_Queue)
        m_Queue->Submit(this);
}

void MTLCommandBuffer::presentDrawable(MTLDrawable* drawable)
{
    // Presenting happens inside commit, so a drawable added later would not be shown and is
    // ignored.
    if (drawable != nullptr && status() < MTLCommandBufferStatusCommitted)
        m_Drawables.emplace_back(drawable);
}

void MTLCommandBuffer::waitUntilScheduled()
{
    // Scheduling is immediate here once committed.
}

void MTLCommandBuffer::waitUntilCompleted()
{
    // An uncommitted buffer would not complete, so waiting for it could block forever.
    if (status() < MTLCommandBufferStatusCommitted)
        return;
    Gpu& gpu = GetGpu();
    std::unique_lock<std::mutex> lock(gpu.lock);
    // In manual mode this blocks until another thread releases the buffer through the MTLStandIn
    // controls.
    gpu.changed.wait(lock, [&] { return status() == MTLCommandBufferStatusCompleted; });
}

void MTLCommandBuffer::addCompletedHandler(Handler handler)
{
    // After commit the worker walks the handlers without a lock, so adding one then would be a
    // data race. Late handlers are dropped.
    if (status() < MTLCommandBufferStatusCommitted)
        m_Handlers.push_back(std::move(handler));
}

// Runs on the queue's worker thread without the GPU lock, and calls the handlers in the order they
// were added. The status changes first, so a handler that asks for it already sees completed.
void MTLCommandBuffer::Complete()
{
    m_Status.store(MTLCommandBufferStatusCompleted, std::memory_order_release); // release: see enqueue
    for (Handler& handler : m_Handlers)
        handler(this);
    // Frees whatever the handlers captured now, even if someone keeps the buffer for longer.
    m_Handlers.clear();
    NSAutoreleasePool drain; // the handlers' autoreleased objects go with this completion
}

MTLRenderCommandEncoder* MTLCommandBuffer::renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor& pass)
{
    // No log entry here, because the encoder's constructor writes it. The blit and compute
    // encoders below are logged by their factory methods.
    return static_cast<MTLRenderCommandEncoder*>((new MTLRenderCommandEncoder(pass))->autorelease());
}

MTLBlitCommandEncoder* MTLCommandBuffer::blitCommandEncoder()
{
    MTLCall call{};
    call.kind = MTLCall::kBlitEncoder;
    Append(std::move(call));
    return static_cast<MTLBlitCommandEncoder*>((new MTLBlitCommandEncoder())->autorelease());
}

MTLComputeCommandEncoder* MTLCommandBuffer::computeCommandEncoder()
{
    MTLCall call{};
    call.kind = MTLCall::kComputeEncoder;
    Append(std::move(call));
    return static_cast<MTLComputeCommandEncoder*>((new MTLComputeCommandEncoder())->autorelease());
}

// The device.

MTLDevice::MTLDevice(const MTLDeviceAnswers& answers) : m_Answers(answers) {}

bool MTLDevice::supportsFeatureSet(int featureSet) const
{
    return std::find(m_Answers.featureSets.begin(), m_Answers.featureSets.end(), featureSet) !=
           m_Answers.featureSets.end();
}

namespace
{
// One method for all devices, in the way a method added to a class at run time serves every
// instance.
std::atomic<bool (*)(uint32_t)> s_AddedSampleCountMethod{nullptr};

// Bit n of the mask stands for n samples. A mask of 22 has bits 1, 2 and 4 set, so counts 1, 2 and
// 4 are supported and 8 is not. The upper limit keeps the shift within 32 bits, where it is
// defined.
bool SupportsSampleCount(const MTLDeviceAnswers& answers, uint32_t count)
{
    return count >= 1 && count < 32 && (answers.sampleCountMask & (1u << count)) != 0;
}
} // namespace

bool MTLDevice::supportsTextureSampleCount(uint32_t count) const
{
    // A device with its own query ignores the added method, which serves only devices that lack
    // one.
    if (m_Answers.respondsToSampleCountQuery)
        return SupportsSampleCount(m_Answers, count);
    bool (*added)(uint32_t) = s_AddedSampleCountMethod.load();
    return added != nullptr && added(count);
}

// True as well once a method has been added, so callers that test before asking then find the
// query on a device that lacked it.
bool MTLDevice::respondsToSupportsTextureSampleCount() const
{
    return m_Answers.respondsToSampleCountQuery || s_AddedSampleCountMethod.load() != nullptr;
}

// Replaces any method added before, and null takes it away again.
void MTLDevice::addSupportsTextureSampleCountMethod(bool (*method)(uint32_t count))
{
    s_AddedSampleCountMethod.store(method);
}

bool MTLDevice::renderEncoderDeclares(const std::string& selector) const
{
    // Knows this single selector and denies every other, whatever the device's answers are.
    return selector == "setVertexBufferOffset:atIndex:" ? m_Answers.declaresSetVertexBufferOffset : false;
}

bool MTLDevice::textureDeclares(const std::string& selector) const
{
    return selector == "newTextureViewWithPixelFormat:textureType:levels:slices:" ? m_Answers.declaresTextureViews
                                                                                  : false;
}

MTLCommandQueue* MTLDevice::newCommandQueue()
{
    // The new... methods of the device do not autorelease, so the caller owns the result and must
    // release it.
    return new MTLCommandQueue(this);
}

// The options are accepted but have no influence on the buffer.
MTLBuffer* MTLDevice::newBufferWithLength(size_t length, uint32_t)
{
    return new MTLBuffer(length);
}

MTLBuffer* MTLDevice::newBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    MTLBuffer* buffer = newBufferWithLength(length, options);
    // Without bytes the buffer is still returned, with the contents its constructor gave it.
    if (bytes != nullptr && length > 0)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

// Checks the descriptor against fixed limits and allocates every image up front, filled with
// zeros. An empty size, a side above 16384, a depth above 2048 or an unsupported sample count
// returns null. The sample count is checked against the mask even when the device does not answer
// the query.
MTLTexture* MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor& desc)
{
    if (desc.width == 0 || desc.height == 0 || desc.mipmapLevelCount == 0 || desc.arrayLength == 0 ||
        (desc.sampleCount > 1 && !SupportsSampleCount(m_Answers, desc.sampleCount)) || desc.width > 16384 ||
        desc.height > 16384 || desc.depth > 2048)
        return nullptr;
    auto storage = std::make_shared<MTLTextureStorage>();
    storage->desc = desc;
    // Depth and sample count may be given as 0, which means 1. The corrected values are kept, so
    // later size arithmetic can multiply by them.
    storage->desc.depth = std::max(desc.depth, 1u);
    storage->desc.sampleCount = std::max(desc.sampleCount, 1u);
    storage->slices = desc.arrayLength * (IsCubeType(desc.textureType) ? 6 : 1);
    const FormatInfo info = Info(desc.pixelFormat);
    // Slices outside and levels inside, the order in which imageBytes computes its index.
    for (uint32_t slice = 0; slice < storage->slices; ++slice)
        for (uint32_t level = 0; level < desc.mipmapLevelCount; ++level)
        {
            const size_t w = std::max(1u, desc.width >> level), h = std::max(1u, desc.height >> level);
            const size_t d = desc.textureType == MTLTextureType3D ? std::max(1u, desc.depth >> level) : 1;
            // Without a pixel size, room is reserved in blocks of 16 bytes, rounded up generously:
            // an 8x8 level gets 3 * 3 * 16 = 144 bytes, and even a 1x1 level gets 2 * 2 * 16 = 64,
            // enough for the smallest PVRTC level.
            const size_t bytes = info.bytes != 0 ? w * h * d * storage->desc.sampleCount * info.bytes
                                                 : ((w + 7) / 4) * ((h + 7) / 4) * d * 16;
            storage->images.emplace_back(bytes, 0);
        }
    // Copied from the storage and not from the argument, so the texture reports the corrected
    // depth and sample count.
    MTLTextureDescriptor textureDesc = storage->desc;
    return new MTLTexture(textureDesc, storage);
}

// Does not compile anything: it fails when told to, or when the text contains "#error" anywhere,
// even in a comment or an inactive branch. The result is not null in either case, so callers
// notice a failure through the error or because the library has no functions.
MTLLibrary* MTLDevice::newLibraryWithSource(const std::string& source, const MTLCompileOptions&, MTLNSError* error)
{
    const size_t marker = source.find("#error");
    if (m_Answers.failCompilation || marker != std::string::npos)
    {
        if (error != nullptr)
        {
            error->localizedDescription = "Compilation failed";
            // The reason runs from the marker to the end of its line, or to the end of the source
            // if no line break follows.
            error->localizedFailureReason = marker != std::string::npos
                                                ? source.substr(marker, source.find('\n', marker) - marker)
                                                : std::string("the stand-in was set to fail compilation");
        }
        return new MTLLibrary(std::string());
    }
    return new MTLLibrary(source);
}

MTLRenderPipelineState* MTLDevice::newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor& desc,
                                                                        MTLNSError* error)
{
    // Only the vertex function is required; a pipeline without a fragment function is accepted.
    if (m_Answers.failPipelines || !desc.vertexFunction)
    {
        if (error != nullptr)
        {
            error->localizedDescription = "Pipeline creation failed";
            error->localizedFailureReason =
                desc.vertexFunction ? "the stand-in was set to fail pipelines" : "no vertex function";
        }
        return nullptr;
    }
    return new MTLRenderPipelineState(desc);
}

MTLDepthStencilState* MTLDevice::newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor& desc)
{
    return new MTLDepthStencilState(desc);
}

MTLSamplerState* MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor& desc)
{
    return new MTLSamplerState(desc);
}

MTLComputePipelineState* MTLDevice::newComputePipelineStateWithFunction(MTLFunction* function, MTLNSError* error)
{
    if (function == nullptr)
    {
        if (error != nullptr)
            error->localizedDescription = "no compute function";
        return nullptr;
    }
    // The thread limit comes from the device's answers, not from the function.
    return new MTLComputePipelineState(function, m_Answers.maxTotalThreadsPerThreadgroup);
}

// The stand-in's controls.

namespace MTLStandIn
{
const char* const kFrameworkPath = "/System/Library/Frameworks/Metal.framework";

const std::vector<std::string>& ClassNames()
{
    // Built on first use, so the registrar below can ask for the names during static
    // initialisation, whatever the order of construction.
    static const std::vector<std::string> names = {"MTLDepthStencilDescriptor",
                                                   "MTLStencilDescriptor",
                                                   "MTLRenderPipelineDescriptor",
                                                   "MTLComputePipelineDescriptor",
                                                   "MTLRenderPipelineColorAttachmentDescriptor",
                                                   "MTLRenderPassDescriptor",
                                                   "MTLRenderPassAttachmentDescriptor",
                                                   "MTLRenderPassColorAttachmentDescriptor",
                                                   "MTLRenderPassDepthAttachmentDescriptor",
                                                   "MTLRenderPassStencilAttachmentDescriptor",
                                                   "MTLSamplerDescriptor",
                                                   "MTLVertexDescriptor",
                                                   "MTLVertexAttributeDescriptor",
                                                   "MTLVertexBufferLayoutDescriptor",
                                                   "MTLTextureDescriptor",
                                                   "MTLCompileOptions"};
    return names;
}

// One device for the whole process. The static pointer keeps the first reference, and the caller
// gets no reference of its own.
MTLDevice* DefaultDevice()
{
    static MTLDevice* device = new MTLDevice();
    return device;
}

void SetDeviceAvailable(bool available)
{
    s_DeviceAvailable.store(available, std::memory_order_relaxed); // relaxed: read at start-up by the same thread
}

bool IsDeviceAvailable()
{
    return s_DeviceAvailable.load(std::memory_order_relaxed); // relaxed: see SetDeviceAvailable
}

namespace
{
// Indexed by the call's kind, so the names must stay in the order of that enumeration.
const char* const kCallNames[] = {"renderEncoder",    "draw",        "drawIndexed",     "drawIndirect",   "blitEncoder",
                                  "copyTexture",      "copyBuffer",  "generateMipmaps", "computeEncoder", "dispatch",
                                  "dispatchIndirect", "endEncoding", "commit"};

void AppendTexture(std::string& out, const char* name, const MTLTexture* texture)
{
    if (texture == nullptr)
        return;
    char text[160];
    // Writes the size, the number of the pixel format, the sample count and the label, as in "
    // depth=640x480/f252/s4'Shadow'". snprintf cuts the text to the buffer, so a long label is
    // shortened.
    std::snprintf(text, sizeof(text), " %s=%ux%u/f%u/s%u'%s'", name, texture->width(), texture->height(),
                  unsigned(texture->pixelFormat()), texture->sampleCount(), texture->label().c_str());
    out += text;
}

void AppendAttachment(std::string& out, const char* name, const MTLRenderPassAttachmentDescriptor& attachment)
{
    if (!attachment.texture)
        return;
    AppendTexture(out, name, attachment.texture.get());
    char text[96];
    std::snprintf(text, sizeof(text), " load%u store%u level%u slice%u", unsigned(attachment.loadAction),
                  unsigned(attachment.storeAction), attachment.level, attachment.slice);
    out += text;
    // Adds nothing when the attachment has no resolve texture.
    AppendTexture(out, "resolve", attachment.resolveTexture.get());
}

// Lists only slots that hold a buffer, as offset and length: " vb0@256/1024" is slot 0, bound at
// byte 256 of a 1024-byte buffer. The array reference makes the compiler insist on exactly 31
// slots.
void AppendBindings(std::string& out, const char* name, const MTLBufferBinding (&bindings)[31])
{
    for (int i = 0; i < 31; ++i)
        if (bindings[i].buffer)
            out += std::string(" ") + name + std::to_string(i) + "@" + std::to_string(bindings[i].offset) + "/" +
                   std::to_string(bindings[i].buffer->length());
}
} // namespace

// Turns a call into one line of text for the trace. Append calls it with the log lock held, so it
// may only read the call it is given.
std::string DescribeCall(const MTLCall& call)
{
    const size_t kind = size_t(call.kind);
    // A kind without an entry in the table is printed as unknown instead of reading past its end.
    std::string out = kind < sizeof(kCallNames) / sizeof(kCallNames[0]) ? kCallNames[kind] : "unknown";
    char text[160];
    switch (call.kind)
    {
    case MTLCall::kRenderEncoder:
        for (int i = 0; i < 8; ++i)
        {
            const MTLRenderPassColorAttachmentDescriptor& color = call.pass.colorAttachments[i];
            AppendAttachment(out, ("color" + std::to_string(i)).c_str(), color);
            // The clear colour is shown only when it was used, that is with a clear load action.
            if (color.texture && color.loadAction == MTLLoadActionClear)
            {
                std::snprintf(text, sizeof(text), " clear(%g,%g,%g,%g)", color.clearColor.red, color.clearColor.green,
                              color.clearColor.blue, color.clearColor.alpha);
                out += text;
            }
        }
        AppendAttachment(out, "depth", call.pass.depthAttachment);
        if (call.pass.depthAttachment.texture && call.pass.depthAttachment.loadAction == MTLLoadActionClear)
            out += " clearDepth(" + std::to_string(call.pass.depthAttachment.clearDepth) + ")";
        AppendAttachment(out, "stencil", call.pass.stencilAttachment);
        break;
    case MTLCall::kDraw:
    case MTLCall::kDrawIndexed:
    case MTLCall::kDrawIndirect:
    {
        // All three kinds of draw share this layout, so fields that do not apply print as 0: an
        // indirect draw shows no vertices or indices.
        std::snprintf(text, sizeof(text), " primitive%u start%u vertices%u indices%u/%u instances%u",
                      unsigned(call.primitive), call.vertexStart, call.vertexCount, call.indexCount,
                      unsigned(call.indexType), call.instanceCount);
        out += text;
        if (const MTLRenderPipelineState* pipeline = call.render.pipeline.get())
        {
            const MTLRenderPipelineDescriptor& desc = pipeline->descriptor();
            out += " pipeline(" + (desc.vertexFunction ? desc.vertexFunction->name() : std::string()) + "," +
                   (desc.fragmentFunction ? desc.fragmentFunction->name() : std::string()) + ",f" +
                   std::to_string(unsigned(desc.colorAttachments[0].pixelFormat)) + ",s" +
                   std::to_string(desc.sampleCount) + ")";
        }
        std::snprintf(text, sizeof(text), " viewport(%g,%g,%g,%g)", call.render.viewport.originX,
                      call.render.viewport.originY, call.render.viewport.width, call.render.viewport.height);
        out += text;
        AppendBindings(out, "vb", call.render.vertexBuffers);
        AppendBindings(out, "fb", call.render.fragmentBuffers);
        // Fragment textures are listed, but vertex textures and samplers are not.
        for (int i = 0; i < 31; ++i)
            AppendTexture(out, ("ft" + std::to_string(i)).c_str(), call.render.fragmentTextures[i].get());
        if (call.indexBuffer.buffer)
            out += " ib@" + std::to_string(call.indexBuffer.offset);
        break;
    }
    case MTLCall::kBlitCopyTexture:
    case MTLCall::kGenerateMipmaps:
        // Mipmap generation sets just the destination, so its line has no "from" part and a size
        // of zeros.
        AppendTexture(out, "from", call.source.get());
        AppendTexture(out, "to", call.destination.get());
        std::snprintf(text, sizeof(text), " size(%u,%u,%u)", uint32_t(call.size.width), uint32_t(call.size.height),
                      uint32_t(call.size.depth));
        out += text;
        break;
    case MTLCall::kDispatch:
    case MTLCall::kDispatchIndirect:
        std::snprintf(text, sizeof(text), " groups(%u,%u,%u) threads(%u,%u,%u)", uint32_t(call.groups.width),
                      uint32_t(call.groups.height), uint32_t(call.groups.depth), uint32_t(call.threads.width),
                      uint32_t(call.threads.height), uint32_t(call.threads.depth));
        out += text;
        AppendBindings(out, "b", call.compute.buffers);
        break;
    // The other kinds, among them commits and buffer copies, consist of the name alone.
    default:
        break;
    }
    return out;
}

// Starts a trace in a new file, or ends tracing when the path is empty. If the file cannot be
// opened the result is false, and an earlier trace has been closed all the same.
bool SetCallTraceFile(const std::string& path)
{
    // Opened before the lock is taken, so other threads can go on logging in the meantime.
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    std::lock_guard<std::mutex> lock(s_LogLock);
    if (s_CallTrace != nullptr)
        std::fclose(s_CallTrace);
    s_CallTrace = file;
    return path.empty() || file != nullptr;
}

std::vector<MTLCall> CallLog()
{
    std::lock_guard<std::mutex> lock(s_LogLock);
    // Returns a copy, which stays unchanged while other threads go on logging.
    return Log();
}

void ClearCallLog()
{
    // Declared outside the locked block, so the old calls and the references they hold are
    // destroyed after the lock is free again.
    std::vector<MTLCall> old;
    {
        std::lock_guard<std::mutex> lock(s_LogLock);
        old.swap(Log());
    }
}

void SetManualCompletion(bool manual)
{
    Gpu& gpu = GetGpu();
    std::lock_guard<std::mutex> lock(gpu.lock);
    gpu.manual = manual;
    // Tokens left over from an earlier manual phase must not let buffers through in the next one.
    gpu.tokens = 0;
    // On return to automatic mode this wakes the workers, which then complete everything they were
    // holding.
    gpu.changed.notify_all();
}

int HeldCommandBufferCount()
{
    Gpu& gpu = GetGpu();
    std::lock_guard<std::mutex> lock(gpu.lock);
    size_t held = 0;
    // Adds up the waiting buffers of all queues. A buffer that a worker has already taken is no
    // longer included, even if its handlers are still running.
    for (MTLCommandQueue::Worker* worker : Workers())
        held += worker->pending.size();
    return int(held);
}

// Lets up to count held buffers complete and returns how many, after their handlers have run. It
// is meant for manual mode, as workers do not use tokens otherwise. The wait relies on the
// workers, so a completion handler that calls it can block its own queue.
int CompleteHeldCommandBuffers(int count)
{
    Gpu& gpu = GetGpu();
    std::unique_lock<std::mutex> lock(gpu.lock);
    size_t held = 0;
    for (MTLCommandQueue::Worker* worker : Workers())
        held += worker->pending.size();
    // Never more than are held, and 0 for a negative count. Surplus tokens would let through
    // buffers that are committed later.
    const int releasing = int(std::min<size_t>(held, size_t(std::max(count, 0))));
    // With 3 held, a count of 5 and 10 completed so far, it releases 3 and waits for a total of
    // 13.
    const uint64_t target = gpu.completed + uint64_t(releasing);
    gpu.tokens += releasing;
    gpu.changed.notify_all();
    gpu.changed.wait(lock, [&] { return gpu.completed >= target; });
    return releasing;
}

namespace
{
// The framework is announced with the process, as the system's is present before the application starts.
struct FrameworkRegistrar
{
    // The object below exists just so that this constructor runs during static initialisation,
    // before main.
    FrameworkRegistrar() { NSBundle::registerSystemFramework(kFrameworkPath, ClassNames()); }
} s_FrameworkRegistrar;
} // namespace
} // namespace MTLStandIn

// Returns the shared device with a reference added for the caller, whose release therefore does
// not destroy it. The result is null while SetDeviceAvailable has turned the device off, as on a
// machine without Metal.
extern "C" __attribute__((visibility("default"))) MTLDevice* MTLCreateSystemDefaultDevice()
{
    if (!MTLStandIn::IsDeviceAvailable())
        return nullptr;
    return static_cast<MTLDevice*>(MTLStandIn::DefaultDevice()->retain());
}
