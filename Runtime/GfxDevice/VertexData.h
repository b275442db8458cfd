#pragma once
// Vertex vocabulary: the eight shader channels, the thirteen component formats,
// the layout records that place channels in up to four interleaved streams, and
// VertexData, the block of vertex bytes a mesh owns.
//
//   VertexData data(kMemVertexData);
//   data.Resize(3, 0x0B, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
//   StrideIterator<Vector3f> p = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 0);
//   *p = Vector3f(1, 2, 3); ++p;                        // next vertex
//   VertexChannelsInfo key(data.GetChannels());         // a declaration cache key
//
// Stored meshes carry the format numbers, so they never change. Streams start
// on 16-byte boundaries inside one 32-byte aligned block with 16 spare bytes.
// No lock: one owner writes; a block shared with jobs is only read (the mesh
// copies it before an edit).
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

// Component formats; the numbers are those of stored meshes.
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2, // a component of a 32-bit RGBA colour
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
    kVertexFormatCount = 13
};

// Bytes of one component; 0 for a value outside the enumeration.
int GetVertexFormatSize(VertexFormat format);

struct VertexFormatAndDimension
{
    uint8_t format;
    uint8_t dimension;
};

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;    // VertexFormat
    uint8_t dimension; // 0: the channel is absent

    bool IsValid() const { return dimension != 0; }
    // Kept in 8 bits, as the layout arithmetic is.
    uint8_t GetDataSize() const { return uint8_t(GetVertexFormatSize(VertexFormat(format)) * dimension); }
};

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride; // 0: the stream is unused
};

struct VertexStreamsLayout
{
    uint32_t channelMasks[4];
};

struct VertexChannelsLayout
{
    VertexFormatAndDimension channels[kShaderChannelCount];
};

namespace VertexLayouts
{
extern const VertexStreamsLayout kVertexStreamsDefault;
extern const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit;
extern const VertexChannelsLayout kVertexChannelsDefault;
} // namespace VertexLayouts

// The eight channel records of a layout as one 32-byte key.
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];

    VertexChannelsInfo() { std::memset(this, 0, sizeof(*this)); }
    explicit VertexChannelsInfo(const ChannelInfo* source) { std::memcpy(channels, source, sizeof(channels)); }
    // Four 64-bit words (channels 0-1, 2-3, 4-5, 6-7), compared from the last.
    bool operator<(const VertexChannelsInfo& o) const;
    bool operator==(const VertexChannelsInfo& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
    ShaderChannelMask GetChannelMask() const;
};
static_assert(sizeof(VertexChannelsInfo) == 32, "a vertex layout key is 32 bytes");

// One vertex's value of a channel, and the step to the next vertex.
template <class T> class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* data, int stride) : m_Data(static_cast<uint8_t*>(data)), m_Stride(stride) {}
    T& operator*() const { return *reinterpret_cast<T*>(m_Data); }
    T* operator->() const { return reinterpret_cast<T*>(m_Data); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Data + i * size_t(m_Stride)); }
    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t n) const { return StrideIterator(m_Data + n * size_t(m_Stride), m_Stride); }
    bool operator==(const StrideIterator& o) const { return m_Data == o.m_Data; }
    bool operator!=(const StrideIterator& o) const { return m_Data != o.m_Data; }
    void* GetPointer() const { return m_Data; }
    int GetStride() const { return m_Stride; }

private:
    uint8_t* m_Data = nullptr;
    int m_Stride = 0;
};

// Describes vertex bytes (owned by somebody else unless this is a VertexData).
class VertexDataInfo
{
public:
    enum
    {
        kMaxStreams = 4,
        kVertexDataAlign = 32,
        kVertexStreamAlign = 16,
        kVertexDataPadding = 16
    };

    VertexDataInfo();

    // Lays every channel out again (no vertex byte is touched).
    void UpdateStreams(uint32_t vertexCount, ShaderChannelMask add, ShaderChannelMask remove,
                       const VertexStreamsLayout& streams, const VertexChannelsLayout& channels);
    VertexStreamsLayout GetStreamsLayout() const;
    VertexChannelsLayout GetChannelsLayout() const;
    // A fresh info over an outside array holding one tightly packed channel.
    void SetAsSingleChannel(void* data, uint32_t vertexCount, ShaderChannel channel, VertexFormatAndDimension format);

    template <class T> StrideIterator<T> MakeStrideIterator(ShaderChannel channel, uint32_t vertex = 0) const
    {
        if (channel == kShaderChannelNone || m_Data == nullptr || !HasChannel(channel))
            return StrideIterator<T>(nullptr, 1);
        const ChannelInfo& c = m_Channels[channel];
        const StreamInfo& s = m_Streams[c.stream];
        return StrideIterator<T>(m_Data + s.offset + c.offset + size_t(vertex) * s.stride, s.stride);
    }

    bool HasChannel(ShaderChannel channel) const { return m_Channels[channel].dimension != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    ShaderChannelMask GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    size_t GetDataSize() const { return size_t(m_DataSize); }
    bool IsDynamicBatchable() const { return m_DynamicBatchable; }
    // The end of the last used stream: what the layout needs of the block.
    uint64_t CalculateLayoutSize() const;

protected:
    void RefreshDynamicBatchable();

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    ShaderChannelMask m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_DynamicBatchable;
};

// Owns its vertex bytes, always under kMemVertexData.
class VertexData : public VertexDataInfo
{
public:
    explicit VertexData(MemLabelId label = kMemVertexData);
    // A copy holding only the kept channels, each in the stream, format and
    // dimension it had.
    VertexData(const VertexData& source, ShaderChannelMask keep, MemLabelId label);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Changes count and channel set; surviving channels keep their values, new
    // vertices and channels are zero. A count of 0 frees the block.
    void Resize(uint32_t vertexCount, ShaderChannelMask add, ShaderChannelMask remove,
                const VertexStreamsLayout& streams, const VertexChannelsLayout& channels);
    // Lays the block out for vertexCount vertices of exactly the given channels, their
    // values undefined: for a caller that writes every vertex byte next. The block is
    // reused when its size stays; nothing is zeroed but the padding behind it.
    void ResizeDiscarding(uint32_t vertexCount, ShaderChannelMask channelMask, const VertexStreamsLayout& streams,
                          const VertexChannelsLayout& channels);
    void Deallocate();
    void Swap(VertexData& other);
    // Reverses the bytes of every float and half component.
    void SwapEndianess();
    MemLabelId GetMemLabel() const { return m_MemLabel; }

    // The stored "m_VertexData" record. The body is in VertexDataTransfer.h.
    static const char* GetTypeString() { return "VertexData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void AllocateZeroed(uint64_t size);
    // The stored table and mask, laid out again; false for a table of unknown length.
    void RebuildFromStoredChannels(const ChannelInfo* stored, size_t count);

    MemLabelId m_MemLabel;
};

inline void swap(VertexData& a, VertexData& b)
{
    a.Swap(b);
}

// Colour bytes become 0xFF, every other channel 0, for the given vertices.
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, ShaderChannelMask channels,
                             VertexDataInfo& data);
// Bytes of one interleaved vertex of the mask's channels; each channel's running
// offset goes to offsets[channel] when offsets is given.
uint32_t CalculateVertexSize(ShaderChannelMask channels, const VertexChannelsLayout& layout,
                             uint32_t* offsets = nullptr);
// Single-stream records for the mask's channels; returns the stride.
uint32_t BuildSingleStreamChannelInfo(ShaderChannelMask channels, const VertexChannelsLayout& layout, ChannelInfo* out);
// The same over both masks; a channel of the first takes the first layout's format.
uint32_t BuildSingleStreamChannelInfo(ShaderChannelMask first, const VertexChannelsLayout& firstLayout,
                                      ShaderChannelMask second, const VertexChannelsLayout& secondLayout,
                                      ChannelInfo* out);

// Converts the chosen channels of vertexCount vertices between two layouts;
// an unsupported format pair is logged and that channel skipped.
void CopyChannels(uint32_t vertexCount, ShaderChannelMask channels, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData);
void CopyVertexDataChannels(uint32_t vertexCount, ShaderChannelMask channels, const VertexDataInfo& source,
                            VertexDataInfo& destination);

class GfxDevice;
class VertexDeclaration;
struct MeshVertexFormatCache;

// One vertex layout of a mesh's streams, the channels it provides, and the
// device declarations made of it per requested channel mask.
//
//   MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
//   VertexDeclaration* decl = format->GetVertexDeclaration(wanted, nullptr, false);
//
// Declaration lookups are lock-free from any thread; creation is serialised by
// the format's cache lock.
class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& info, uint32_t id = 0, bool realDevice = false);
    ~MeshVertexFormat();
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetID() const { return m_ID; }
    ShaderChannelMask GetAvailableChannels() const { return m_Available; }
    const VertexChannelsInfo& GetChannelsInfo() const { return m_Info; }
    // One more than the highest stream of a present channel (at least 1).
    int GetUsedStreamCount() const;
    // The device's declaration for the channels of the mask this format provides.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, ShaderChannelMask channels) const;
    // The declaration for the wanted channels: streams of the second format follow
    // this one's, missing channels that must always be fed read a default stream.
    VertexDeclaration* GetVertexDeclaration(ShaderChannelMask wanted, const MeshVertexFormat* second,
                                            bool floatDefaults) const;
    // Drops the cached declarations (their device is gone); no lookup may run meanwhile.
    void ForgetDeclarations();

private:
    VertexDeclaration* CreateVertexDeclaration(ShaderChannelMask mask, const MeshVertexFormat* second,
                                               bool floatDefaults) const;

    VertexChannelsInfo m_Info;
    ShaderChannelMask m_Available;
    uint32_t m_ID;
    bool m_RealDevice;
    MeshVertexFormatCache* m_Cache;
};

// One shared format per distinct layout, from start-up to shut-down.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    // The format of an equal layout, or a new one. Any thread: the map is locked,
    // since render jobs look formats up while the main thread adds them.
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& info);
    // Every format forgets its declarations: a device destroys the declarations it made, and
    // the next device must not be handed them.
    void ForgetDeclarations();

private:
    struct Impl;
    Impl* m_Impl = nullptr;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();
// The manager's ForgetDeclarations, when the manager exists (a device's destruction).
void ForgetMeshVertexDeclarations();

// A format for a fixed channel mask, given at graphics start-up; static objects.
class DefaultMeshVertexFormat
{
public:
    explicit DefaultMeshVertexFormat(ShaderChannelMask channels);
    MeshVertexFormat* GetVertexFormat() const { return m_Format; }
    ShaderChannelMask GetChannels() const { return m_Channels; }

private:
    friend void InitializeMeshVertexFormatManager();
    friend void CleanupMeshVertexFormatManager();
    ShaderChannelMask m_Channels;
    MeshVertexFormat* m_Format = nullptr;
    DefaultMeshVertexFormat* m_Next = nullptr;
};

// Graphics start-up and shut-down: the default formats get and lose their formats.
void InitializeMeshVertexFormatManager();
void CleanupMeshVertexFormatManager();
extern DefaultMeshVertexFormat gMotionVectorRenderFormat;
