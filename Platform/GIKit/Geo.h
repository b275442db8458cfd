#pragma once
// The GI kit's base layer: memory, printing, half floats, GUIDs, streams and
// the albedo texture the precompute writes. Nothing here knows the engine.
//
//   Geo::SetMemoryAllocator(&myAllocator);        // before any kit object exists
//   void* p = Geo::AlignedMalloc(64, 16, "tag");
//   Geo::AlignedFree(p, "tag");
//   Geo::SetMemoryAllocator(nullptr);             // back to the built-in allocator
#include <cstddef>
#include <cstdint>

namespace Geo
{
class MemoryAllocator
{
public:
    virtual ~MemoryAllocator() {}
    // Alignment is a power of two; the tag names the allocation for reports.
    virtual void* Allocate(size_t size, size_t alignment, const char* tag) = 0;
    virtual void Free(void* pointer, const char* tag) = 0;
};

// Plain aligned heap memory with a count of live blocks.
class AnsiAllocator : public MemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* tag) override;
    void Free(void* pointer, const char* tag) override;
    int GetLiveAllocations() const;

private:
    int m_Live = 0;
};

// Null puts the built-in allocator back.
void SetMemoryAllocator(MemoryAllocator* allocator);
MemoryAllocator* GetMemoryAllocator();
void* AlignedMalloc(size_t size, size_t alignment, const char* tag);
void AlignedFree(void* pointer, const char* tag);

// Kit messages; a host may route them (null restores stdout).
typedef void (*PrintHandler)(const char* text);
void SetPrintHandler(PrintHandler handler);
void GeoPrintf(const char* format, ...);

// IEEE half floats, round to nearest even; infinities and NaN kept.
float ConvertHalfToFloat(uint16_t half);
uint16_t ConvertFloatToHalf(float value);

struct GeoGuid
{
    uint64_t A;
    uint64_t B;

    static const GeoGuid Invalid;
    bool operator==(const GeoGuid& o) const { return A == o.A && B == o.B; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return A != o.A ? A < o.A : B < o.B; }
};

class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() {}
    // Returns the number of whole elements read.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // Reads everything from the position on into a kit allocation (freed with
    // AlignedFree, tag "ReadToEnd"); null when nothing could be read.
    virtual void* ReadToEnd(size_t& size);
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

class IGeoStream : public IGeoInputStream
{
public:
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
};

// A growable stream in memory, for the precompute and the tests.
class MemoryStream : public IGeoStream
{
public:
    MemoryStream();
    MemoryStream(const void* data, size_t size);
    ~MemoryStream() override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Position >= (int64_t)m_Size; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Capacity;
    int64_t m_Position;
    bool m_Ok;
};

// Little-endian fields on a stream; false (and the stream's ok flag down) on a short read.
bool ReadU32(IGeoInputStream& stream, uint32_t& value);
bool ReadI32(IGeoInputStream& stream, int32_t& value);
bool ReadF32(IGeoInputStream& stream, float& value);
bool ReadGuid(IGeoInputStream& stream, GeoGuid& value);
bool WriteU32(IGeoStream& stream, uint32_t value);
bool WriteI32(IGeoStream& stream, int32_t value);
bool WriteF32(IGeoStream& stream, float value);
bool WriteGuid(IGeoStream& stream, const GeoGuid& value);

// An RGBX image of 8-bit texels (x unused), as the precompute writes ".rgb" files:
// magic "GRGB", version, width, height, then width × height × 4 bytes.
class GeoRGBXTexture
{
public:
    static GeoRGBXTexture* Create();
    void Release();

    // version −1 reads the current version.
    bool Load(IGeoInputStream& stream, int version);
    bool Save(IGeoStream& stream) const;
    bool Resize(int width, int height);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    uint8_t* GetTexels() { return m_Texels; }
    const uint8_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() : m_Width(0), m_Height(0), m_Texels(nullptr) {}
    ~GeoRGBXTexture();
    int m_Width;
    int m_Height;
    uint8_t* m_Texels;
};

// Half-float RGBA pixels of an emission image.
struct GeoFp16Texture
{
    struct Pixel
    {
        uint16_t r, g, b, a;
    };
};
} // namespace Geo
