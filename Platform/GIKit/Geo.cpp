/*
 * Supplies memory, printing, half-float conversion, binary streams and a small texture format.
 * Allocation and printing each go through a replaceable global hook, so a change of hook affects
 * the very next call. The integer, float and GUID helpers all end in ReadU32 or WriteU32, which
 * alone settle the byte order. GeoRGBXTexture joins these parts: its object and texels come from
 * the current allocator, and its header passes through the field helpers. MemoryStream keeps its
 * buffer on the C heap instead, outside the allocator hook.
 */
#include "Platform/GIKit/Geo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Geo
{
const GeoGuid GeoGuid::Invalid = {0, 0};

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    // posix_memalign rejects alignments smaller than a pointer, so small requests are raised
    // first.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    // A zero size becomes one byte, so success gives a real pointer and null can only mean
    // failure.
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    ++m_Live;
    return p;
}

void AnsiAllocator::Free(void* pointer, const char*)
{
    if (!pointer)
        return;
    --m_Live;
    free(pointer);
}

int AnsiAllocator::GetLiveAllocations() const
{
    return m_Live;
}

namespace
{
AnsiAllocator gBuiltinAllocator;
MemoryAllocator* gAllocator = &gBuiltinAllocator;
PrintHandler gPrintHandler = nullptr;
} // namespace

void SetMemoryAllocator(MemoryAllocator* allocator)
{
    // A block is freed through whichever allocator is current at that time, not the one that made
    // it. Swap only while no kit blocks are live.
    gAllocator = allocator ? allocator : &gBuiltinAllocator;
}

MemoryAllocator* GetMemoryAllocator()
{
    return gAllocator;
}

void* AlignedMalloc(size_t size, size_t alignment, const char* tag)
{
    return gAllocator->Allocate(size, alignment, tag);
}

void AlignedFree(void* pointer, const char* tag)
{
    if (pointer)
        gAllocator->Free(pointer, tag);
}

void SetPrintHandler(PrintHandler handler)
{
    gPrintHandler = handler;
}

void GeoPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf terminates the text within the buffer, so longer messages are cut to 1023
    // characters.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (gPrintHandler)
        gPrintHandler(buffer);
    else
        fputs(buffer, stdout);
}

float ConvertHalfToFloat(uint16_t half)
{
    const uint32_t sign = (uint32_t)(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f)
        bits = sign | 0x7f800000 | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal: normalise into a float exponent.
        int e = 113;
        // Each shift doubles the mantissa and lowers the exponent to match, until the implicit
        // leading bit appears. For 0x0001 ten shifts leave e at 103, which is 2^-24. The zero case
        // above must come first, or this loop would not end.
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | ((uint32_t)e << 23) | ((mantissa & 0x3ff) << 13);
    }
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

uint16_t ConvertFloatToHalf(float value)
{
    uint32_t f;
    memcpy(&f, &value, 4);
    const uint32_t sign = (f >> 16) & 0x8000;
    const int exponent = (int)((f >> 23) & 0xff);
    uint32_t mantissa = f & 0x7fffff;
    // The 0x200 bit keeps a NaN a NaN even when its payload lies only in the low 13 bits that are
    // shifted out.
    if (exponent == 0xff)
        return (uint16_t)(sign | 0x7c00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
    const int e = exponent - 112;
    if (e >= 31)
        return (uint16_t)(sign | 0x7c00);
    if (e <= 0)
    {
        // Magnitudes below 2^-25 are less than half the smallest subnormal, so they become a
        // signed zero.
        if (e < -10)
            return (uint16_t)sign;
        // Subnormal halves have no implicit bit, so the float's leading one is made explicit
        // before shifting. For 2^-15, e is 0 and the shift is 14, giving 0x200.
        mantissa |= 0x800000;
        const int shift = 14 - e;
        uint32_t h = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (h & 1)))
            ++h;
        return (uint16_t)(sign | h);
    }
    // A carry out of the mantissa rounds into the exponent (up to infinity).
    uint32_t h = ((uint32_t)e << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fff;
    // Ties go to the even neighbour. 65520 gives h = 0x7BFF with rest exactly 0x1000; h is odd, so
    // it steps up to 0x7C00, infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1)))
        ++h;
    return (uint16_t)(sign | h);
}

void* IGeoInputStream::ReadToEnd(size_t& size)
{
    size = 0;
    size_t capacity = 4096;
    uint8_t* data = (uint8_t*)AlignedMalloc(capacity, 16, "ReadToEnd");
    if (!data)
        return nullptr;
    for (;;)
    {
        // The buffer doubles only when full. A stream of exactly 4096 bytes therefore grows once,
        // reads nothing more and stops.
        if (size == capacity)
        {
            uint8_t* bigger = (uint8_t*)AlignedMalloc(capacity * 2, 16, "ReadToEnd");
            if (!bigger)
            {
                AlignedFree(data, "ReadToEnd");
                size = 0;
                return nullptr;
            }
            memcpy(bigger, data, size);
            AlignedFree(data, "ReadToEnd");
            data = bigger;
            capacity *= 2;
        }
        const size_t got = Read(data + size, 1, capacity - size);
        size += got;
        // A read that clears the ok flag may still have delivered bytes, so they are counted
        // before the loop ends.
        if (got == 0 || !IsOk())
            break;
    }
    if (size == 0)
    {
        AlignedFree(data, "ReadToEnd");
        return nullptr;
    }
    return data;
}

MemoryStream::MemoryStream() : m_Data(nullptr), m_Size(0), m_Capacity(0), m_Position(0), m_Ok(true) {}

MemoryStream::MemoryStream(const void* data, size_t size) : MemoryStream()
{
    Write(data, 1, size);
    // Write leaves the position at the end; rewinding lets the first Read start at the copied
    // data.
    m_Position = 0;
}

MemoryStream::~MemoryStream()
{
    // The buffer comes from realloc in Write, so it must go back through free and not AlignedFree.
    free(m_Data);
}

// Delivers whole elements only. With 10 bytes left, asking for three 4-byte elements copies two,
// advances 8 bytes and clears the ok flag. SetPosition does not raise that flag again.
size_t MemoryStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    const size_t available = m_Position < (int64_t)m_Size ? m_Size - (size_t)m_Position : 0;
    size_t whole = available / elementSize;
    if (whole > count)
        whole = count;
    if (whole)
        memcpy(destination, m_Data + m_Position, whole * elementSize);
    m_Position += (int64_t)(whole * elementSize);
    if (whole < count)
        m_Ok = false;
    return whole;
}

bool MemoryStream::SetPosition(int64_t position)
{
    if (position < 0)
        return false;
    // Positions past the end are accepted: Read finds nothing there, and Write fills the gap.
    m_Position = position;
    return true;
}

size_t MemoryStream::Write(const void* source, size_t elementSize, size_t count)
{
    const size_t n = elementSize * count;
    if (n == 0)
        return 0;
    const size_t end = (size_t)m_Position + n;
    if (end > m_Capacity)
    {
        size_t capacity = m_Capacity ? m_Capacity : 256;
        // Doubling from 256 keeps repeated small writes cheap; an end of 1000 gives a capacity of
        // 1024.
        while (capacity < end)
            capacity *= 2;
        // On failure realloc leaves the old block valid, so m_Data is replaced only after the
        // check and the contents survive.
        uint8_t* bigger = (uint8_t*)realloc(m_Data, capacity);
        if (!bigger)
        {
            m_Ok = false;
            return 0;
        }
        m_Data = bigger;
        m_Capacity = capacity;
    }
    // Grown memory is uninitialised, so a gap left by seeking is zeroed. With size 4 and position
    // 10, bytes 4 to 9 are cleared.
    if ((size_t)m_Position > m_Size)
        memset(m_Data + m_Size, 0, (size_t)m_Position - m_Size);
    memcpy(m_Data + m_Position, source, n);
    m_Position = (int64_t)end;
    if (end > m_Size)
        m_Size = end;
    return count;
}

bool ReadU32(IGeoInputStream& stream, uint32_t& value)
{
    uint8_t b[4];
    if (stream.Read(b, 4, 1) != 1)
        return false;
    // Building the value from bytes makes the result independent of the host's byte order.
    value = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return true;
}

bool ReadI32(IGeoInputStream& stream, int32_t& value)
{
    uint32_t u;
    if (!ReadU32(stream, u))
        return false;
    value = (int32_t)u;
    return true;
}

bool ReadF32(IGeoInputStream& stream, float& value)
{
    uint32_t u;
    if (!ReadU32(stream, u))
        return false;
    memcpy(&value, &u, 4);
    return true;
}

bool ReadGuid(IGeoInputStream& stream, GeoGuid& value)
{
    // All four words are read before the GUID is touched, so a short read leaves value unchanged.
    // The low word of each half comes first, matching WriteGuid.
    uint32_t w[4];
    for (uint32_t& x : w)
        if (!ReadU32(stream, x))
            return false;
    value.A = (uint64_t)w[0] | ((uint64_t)w[1] << 32);
    value.B = (uint64_t)w[2] | ((uint64_t)w[3] << 32);
    return true;
}

bool WriteU32(IGeoStream& stream, uint32_t value)
{
    const uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    return stream.Write(b, 4, 1) == 1;
}

bool WriteI32(IGeoStream& stream, int32_t value)
{
    return WriteU32(stream, (uint32_t)value);
}

bool WriteF32(IGeoStream& stream, float value)
{
    uint32_t u;
    memcpy(&u, &value, 4);
    return WriteU32(stream, u);
}

bool WriteGuid(IGeoStream& stream, const GeoGuid& value)
{
    return WriteU32(stream, (uint32_t)value.A) && WriteU32(stream, (uint32_t)(value.A >> 32)) &&
           WriteU32(stream, (uint32_t)value.B) && WriteU32(stream, (uint32_t)(value.B >> 32));
}

namespace
{
const uint32_t kRGBXMagic = 0x42475247; // "GRGB"
const uint32_t kRGBXVersion = 1;
// Bounds the texel block at 8192 × 8192 × 4 bytes, 256 MiB, whatever a file header asks for.
const int kMaxTextureSide = 8192;
} // namespace

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    void* memory = AlignedMalloc(sizeof(GeoRGBXTexture), 8, "GeoRGBXTexture");
    return memory ? new (memory) GeoRGBXTexture() : nullptr;
}

void GeoRGBXTexture::Release()
{
    // Placement new in Create calls for an explicit destructor call; it frees the texels before
    // the object's own block goes.
    this->~GeoRGBXTexture();
    AlignedFree(this, "GeoRGBXTexture");
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    AlignedFree(m_Texels, "GeoRGBXTexture texels");
}

// The new block is obtained before the old one is dropped, so a failure leaves the texture as it
// was. Success discards the old image and yields zeroed texels, or null texels if either side is
// 0.
bool GeoRGBXTexture::Resize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return false;
    uint8_t* texels = nullptr;
    const size_t bytes = (size_t)width * (size_t)height * 4;
    if (bytes)
    {
        texels = (uint8_t*)AlignedMalloc(bytes, 16, "GeoRGBXTexture texels");
        if (!texels)
            return false;
        memset(texels, 0, bytes);
    }
    AlignedFree(m_Texels, "GeoRGBXTexture texels");
    m_Texels = texels;
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoInputStream& stream, int version)
{
    uint32_t magic, fileVersion;
    int32_t width, height;
    if (!ReadU32(stream, magic) || magic != kRGBXMagic || !ReadU32(stream, fileVersion))
        return false;
    if (fileVersion != kRGBXVersion || (version != -1 && (uint32_t)version != fileVersion))
        return false;
    // Resize also validates the sides read from the stream, so the size computed below cannot come
    // from negative values. From here on a failed load has already replaced the previous image.
    if (!ReadI32(stream, width) || !ReadI32(stream, height) || !Resize(width, height))
        return false;
    const size_t bytes = (size_t)width * (size_t)height * 4;
    return bytes == 0 || (stream.Read(m_Texels, 1, bytes) == bytes && stream.IsOk());
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    const size_t bytes = (size_t)m_Width * (size_t)m_Height * 4;
    return WriteU32(stream, kRGBXMagic) && WriteU32(stream, kRGBXVersion) && WriteI32(stream, m_Width) &&
           WriteI32(stream, m_Height) && (bytes == 0 || stream.Write(m_Texels, 1, bytes) == bytes);
}
} // namespace Geo
