/*
 * Computes how vertex channels are packed into up to four streams of one memory block, and
 * allocates, resizes, converts and rebuilds that block. UpdateStreams is the centre: it rewrites
 * the stream and channel tables and the total size but leaves the data alone, so Resize saves the
 * old tables first and then moves the values with CopyChannels. VertexData owns its block and
 * frees it, while VertexDataInfo merely points at one. The blocks allocated here carry
 * kVertexDataPadding extra bytes beyond m_DataSize. An allocation may fail and leave m_Data null
 * with the layout already updated, so code that uses the data tests the pointer.
 */
#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <utility>

namespace VertexLayouts
{
// Each entry is the channel mask of one stream; 0xFF puts the eight channels into stream 0.
const VertexStreamsLayout kVertexStreamsDefault = {{0xFF, 0, 0, 0}};
// 0x83 is bits 0, 1 and 7, which keeps position, normal and tangent together in stream 0; 0x7C is
// bits 2 to 6, the colour and the texture coordinates, in stream 1. The masks do not overlap, so
// no channel is stored twice.
const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit = {{0x83, 0x7C, 0, 0}};
// Indexed by channel number. With every channel present, a vertex takes 12 + 12 + 4 + 4 * 8 + 16 =
// 76 bytes.
const VertexChannelsLayout kVertexChannelsDefault = {{{kVertexFormatFloat, 3},
                                                      {kVertexFormatFloat, 3},
                                                      {kVertexFormatColor, 4},
                                                      {kVertexFormatFloat, 2},
                                                      {kVertexFormatFloat, 2},
                                                      {kVertexFormatFloat, 2},
                                                      {kVertexFormatFloat, 2},
                                                      {kVertexFormatFloat, 4}}};
} // namespace VertexLayouts

// Gives the bytes of one component. The table is indexed by the enum value, so its order has to
// follow the enum, and an unknown format yields 0.
int GetVertexFormatSize(VertexFormat format)
{
    static const uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < kVertexFormatCount ? kSizes[format] : 0;
}

// Gives a strict order for sorted containers by comparing the raw 32 bytes as four words, the last
// word first. The order has no meaning beyond that, and it depends on each byte of the object
// being set.
bool VertexChannelsInfo::operator<(const VertexChannelsInfo& o) const
{
    uint64_t a[4], b[4];
    std::memcpy(a, this, sizeof(a));
    std::memcpy(b, &o, sizeof(b));
    for (int i = 3; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// A dimension of 0 marks an absent channel, whatever its other fields hold.
ShaderChannelMask VertexChannelsInfo::GetChannelMask() const
{
    ShaderChannelMask mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (channels[i].dimension != 0)
            mask |= 1u << i;
    return mask;
}

VertexDataInfo::VertexDataInfo()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0), m_DynamicBatchable(true)
{
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
}

void VertexDataInfo::RefreshDynamicBatchable()
{
    // Batching transforms positions, normals and tangents as floats and copies
    // texture coordinates in 4-byte words.
    for (int c : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
        if (m_Channels[c].IsValid() && m_Channels[c].format != kVertexFormatFloat)
        {
            m_DynamicBatchable = false;
            return;
        }
    // Four-byte words can copy the coordinates only if their sizes add up to a multiple of 4: two
    // halves take 4 bytes and pass, three halves take 6 and fail. The sum is at most 4 * 16 = 64,
    // so the byte does not overflow.
    uint8_t uvBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        if (m_Channels[c].IsValid())
            uvBytes = uint8_t(uvBytes + m_Channels[c].GetDataSize());
    m_DynamicBatchable = (uvBytes % 4) == 0;
}

void VertexDataInfo::UpdateStreams(uint32_t vertexCount, ShaderChannelMask add, ShaderChannelMask remove,
                                   const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // A channel named in both masks stays, because add is applied last. Passing a mask as add and
    // its complement as remove therefore leaves exactly that mask, as ResizeDiscarding does.
    const ShaderChannelMask newMask = add | (m_CurrentChannels & ~remove);
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t offset = 0;
    for (int s = 0; s < kMaxStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        // The current mask is rebuilt from the streams, so a channel that no stream mask names
        // drops out even if it was asked for.
        stream.channelMask = streams.channelMasks[s] & newMask;
        if (stream.channelMask == 0)
            continue;
        m_CurrentChannels |= stream.channelMask;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (!(stream.channelMask & (1u << c)))
                continue;
            ChannelInfo& info = m_Channels[c];
            info.stream = uint8_t(s);
            // The stride so far is the channel's offset, which packs channels in index order
            // without gaps. SwapEndianess walks the vertex by that same rule.
            info.offset = stream.stride;
            // Only added channels take the requested format; those that were kept retain the
            // format they had.
            if (add & (1u << c))
            {
                info.format = channels.channels[c].format;
                info.dimension = channels.channels[c].dimension;
            }
            // Eight channels of four 4-byte components make 128 bytes, so the stride fits its
            // byte.
            stream.stride = uint8_t(stream.stride + info.GetDataSize());
        }
        // Rounds up to the stream alignment, which has to be a power of two for this mask to work.
        // Empty streams were skipped above and add no padding, and none follows the last stream.
        offset = (offset + kVertexStreamAlign - 1) & ~uint64_t(kVertexStreamAlign - 1);
        stream.offset = uint32_t(offset);
        offset += uint64_t(stream.stride) * vertexCount;
        m_VertexSize += stream.stride;
    }
    // Entries of absent channels are reset so that stale values cannot mislead the table
    // comparison in Resize.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (!(m_CurrentChannels & (1u << c)))
            m_Channels[c] = ChannelInfo();
    m_DataSize = offset;
    RefreshDynamicBatchable();
}

// Finds the furthest end of the non-empty streams from the tables alone. A stream at offset 0 with
// stride 24 and 10 vertices ends at 240.
uint64_t VertexDataInfo::CalculateLayoutSize() const
{
    uint64_t end = 0;
    for (const StreamInfo& s : m_Streams)
        if (s.stride != 0)
            end = std::max(end, uint64_t(s.offset) + uint64_t(s.stride) * m_VertexCount);
    return end;
}

// Together with GetChannelsLayout this turns the tables back into the input of UpdateStreams,
// which lets the copying constructor repeat the source's layout.
VertexStreamsLayout VertexDataInfo::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

VertexChannelsLayout VertexDataInfo::GetChannelsLayout() const
{
    VertexChannelsLayout layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
        layout.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return layout;
}

// Describes memory that the caller supplies and does not copy it, so it must outlive this object's
// use of it. Only stream 0 and the given channel are written; other entries stay as they were,
// which suits a freshly constructed object.
void VertexDataInfo::SetAsSingleChannel(void* data, uint32_t vertexCount, ShaderChannel channel,
                                        VertexFormatAndDimension format)
{
    const uint8_t size = uint8_t(GetVertexFormatSize(VertexFormat(format.format)) * format.dimension);
    m_Data = static_cast<uint8_t*>(data);
    m_VertexCount = vertexCount;
    m_VertexSize = size;
    m_DataSize = uint64_t(vertexCount) * size;
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = size;
    m_Streams[0].offset = 0;
    m_Channels[channel] = {0, 0, format.format, format.dimension};
    RefreshDynamicBatchable();
}

VertexData::VertexData(MemLabelId label) : m_MemLabel(label) {}

VertexData::VertexData(const VertexData& source, ShaderChannelMask keep, MemLabelId label) : m_MemLabel(label)
{
    // The source's stream masks limit the result, so keep may name channels that the source lacks.
    UpdateStreams(source.m_VertexCount, keep, 0, source.GetStreamsLayout(), source.GetChannelsLayout());
    // A source without data passes on its layout alone.
    if (source.m_Data == nullptr)
        return;
    AllocateZeroed(m_DataSize);
    if (m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, size_t(m_DataSize));
    else
        CopyChannels(m_VertexCount, m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                     m_Channels, m_Data);
}

VertexData::~VertexData()
{
    Deallocate();
}

// Clears the padding as well as the data, so reads slightly past the end see zeros. On failure
// m_Data is null and m_DataSize still describes the layout.
void VertexData::AllocateZeroed(uint64_t size)
{
    m_Data = static_cast<uint8_t*>(malloc_internal(size_t(size) + kVertexDataPadding, kVertexDataAlign, kMemVertexData,
                                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Data != nullptr)
        std::memset(m_Data, 0, size_t(size) + kVertexDataPadding);
}

void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        ORRERY_FREE(kMemVertexData, m_Data);
    // Resetting the pointer makes a second call harmless, for instance from the destructor after
    // Resize to zero vertices.
    m_Data = nullptr;
}

// Keeps the values of channels that exist before and after, converting them if the format changes.
// New channels and new vertices start as zero.
void VertexData::Resize(uint32_t vertexCount, ShaderChannelMask add, ShaderChannelMask remove,
                        const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // The old tables must be saved before UpdateStreams overwrites them, because they alone say
    // where the values lie in the old block.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint8_t* oldData = m_Data;
    const ShaderChannelMask oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;

    UpdateStreams(vertexCount, add, remove, streams, channels);

    if (vertexCount == 0)
    {
        Deallocate();
        return;
    }
    // Equal tables mean that each value keeps its offset, so the block can change size without
    // moving channels. With more than one stream, a new vertex count usually shifts the later
    // offsets and leads to the copying path instead.
    if (oldData != nullptr && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        if (m_DataSize != oldSize)
        {
            uint8_t* grown = static_cast<uint8_t*>(realloc_internal(oldData, size_t(m_DataSize) + kVertexDataPadding,
                                                                    kVertexDataAlign, kMemVertexData,
                                                                    kAllocateOptionNone, __FILE__, __LINE__));
            m_Data = grown;
            // Clearing starts at oldSize, where the old padding lay. With a stride of 24, growing
            // from 10 to 15 vertices clears bytes 240 to 359 and the new padding.
            if (m_Data != nullptr && m_DataSize > oldSize)
                std::memset(m_Data + oldSize, 0, size_t(m_DataSize - oldSize) + kVertexDataPadding);
        }
        return;
    }
    m_Data = nullptr;
    AllocateZeroed(m_DataSize);
    if (oldData != nullptr)
    {
        // Copies the vertices and channels that both layouts have; the rest keeps the zeros from
        // AllocateZeroed. The old block is read here, so it can be freed only afterwards.
        if (m_Data != nullptr)
            CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                         m_Streams, m_Channels, m_Data);
        ORRERY_FREE(kMemVertexData, oldData);
    }
}

// For callers that will write the vertices themselves: the content is undefined afterwards, which
// saves both the copy and the clearing.
void VertexData::ResizeDiscarding(uint32_t vertexCount, ShaderChannelMask channelMask,
                                  const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    const uint64_t oldSize = m_DataSize;
    UpdateStreams(vertexCount, channelMask, ~channelMask, streams, channels);
    if (vertexCount == 0)
    {
        Deallocate();
        return;
    }
    // An equal size lets the block be reused even if the layout inside it changed; the old bytes
    // stay in place.
    if (m_Data != nullptr && m_DataSize == oldSize)
        return;
    Deallocate();
    m_Data =
        static_cast<uint8_t*>(malloc_internal(size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlign, kMemVertexData,
                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // Only the padding is cleared, because the caller fills everything before it.
    if (m_Data != nullptr)
        std::memset(m_Data + m_DataSize, 0, kVertexDataPadding);
}

// Exchanges the tables together with the pointer, so each block stays with the layout that
// describes it and no vertex data is copied.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_MemLabel, other.m_MemLabel);
    std::swap(m_DynamicBatchable, other.m_DynamicBatchable);
}

// Reverses the bytes of each float and half component in place, so a second call restores the
// data.
void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0 || m_DataSize == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + size_t(v) * stream.stride;
            // Runs through the vertex in channel order instead of reading the stored offsets,
            // which agrees with the way UpdateStreams packs it. After three floats it stands at
            // 12, where a following pair of halves is reversed as bytes 12 to 13 and 14 to 15.
            uint32_t position = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if (!(stream.channelMask & (1u << c)))
                    continue;
                const ChannelInfo& info = m_Channels[c];
                const int componentSize = info.format == kVertexFormatFloat     ? 4
                                          : info.format == kVertexFormatFloat16 ? 2
                                                                                : 0;
                for (int k = 0; componentSize != 0 && k < info.dimension; ++k)
                    std::reverse(vertex + position + k * componentSize, vertex + position + (k + 1) * componentSize);
                position += info.GetDataSize();
            }
        }
    }
}

// Turns a stored channel table of eight, six or no entries into the current layout. It changes the
// tables and sizes but not the data, and takes the vertex count from m_VertexCount, which must be
// set before.
void VertexData::RebuildFromStoredChannels(const ChannelInfo* stored, size_t count)
{
    ChannelInfo table[kShaderChannelCount] = {};
    if (count == 8)
        std::memcpy(table, stored, sizeof(table));
    else if (count == 6)
    {
        std::memcpy(table, stored, 5 * sizeof(ChannelInfo));
        // In the six-entry form the last entry is the tangent, so it moves from index 5 to its
        // present place and the two texture coordinates in between stay empty.
        table[kShaderChannelTangent] = stored[5];
        if (table[kShaderChannelColor].format == kVertexFormatColor)
            table[kShaderChannelColor].dimension = 4;
    }
    else if (count == 0)
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) ? 0x80 : 0);
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }

    // A stored entry indexes the size and stream tables: one outside them is
    // dropped instead of followed.
    VertexStreamsLayout streams = {{0, 0, 0, 0}};
    VertexChannelsLayout formats = {};
    ShaderChannelMask present = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = table[c];
        if (info.dimension == 0)
            continue;
        if (info.format >= kVertexFormatCount || info.dimension > 4 || info.stream >= kMaxStreams)
        {
            ErrorString(Format("Invalid vertex channel %d (stream %d, format %d, dimension %d)", c, info.stream,
                               info.format, info.dimension)
                            .c_str());
            // Clearing the bit here keeps the fallback below from bringing the refused channel
            // back in the default format.
            m_CurrentChannels &= ~(1u << c);
            continue;
        }
        // Only stream, format and dimension are taken over; UpdateStreams computes the offsets
        // anew.
        streams.channelMasks[info.stream] |= 1u << c;
        formats.channels[c] = {info.format, info.dimension};
        present |= 1u << c;
    }
    std::memset(m_Channels, 0, sizeof(m_Channels));
    if (present != 0)
    {
        m_CurrentChannels = 0;
        UpdateStreams(m_VertexCount, present, ~present, streams, formats);
    }
    else
    {
        // Without a usable entry, the channel mask and the default formats define the layout. For
        // a count of 0 the mask was remapped above: 0x3F keeps its low five bits and moves bit 5
        // to bit 7, giving 0x9F.
        const ShaderChannelMask mask = m_CurrentChannels & 0xFF;
        m_CurrentChannels = 0;
        UpdateStreams(m_VertexCount, mask, ~mask, VertexLayouts::kVertexStreamsDefault,
                      VertexLayouts::kVertexChannelsDefault);
    }
}

// The vertex range is not compared with the vertex count, so the caller has to keep it inside the
// block.
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, ShaderChannelMask channels,
                             VertexDataInfo& data)
{
    if (data.GetDataPtr() == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(channels & (1u << c)) || !data.HasChannel(ShaderChannel(c)))
            continue;
        const ChannelInfo& info = data.GetChannel(c);
        const StreamInfo& stream = data.GetStream(info.stream);
        uint8_t* p = data.GetDataPtr() + stream.offset + info.offset + size_t(firstVertex) * stream.stride;
        // In an 8-bit colour, 0xFF means 1.0 for each component, so cleared colours are opaque
        // white and do not darken what they are multiplied with.
        const int value = c == kShaderChannelColor ? 0xFF : 0x00;
        for (uint32_t v = 0; v < vertexCount; ++v, p += stream.stride)
            std::memset(p, value, info.GetDataSize());
    }
}

uint32_t CalculateVertexSize(ShaderChannelMask channels, const VertexChannelsLayout& layout, uint32_t* offsets)
{
    // An empty mask, or one with the top bit set such as ~0, gives 0 and leaves the offsets
    // unwritten.
    if (int32_t(channels) <= 0)
        return 0;
    uint32_t size = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(channels & (1u << c)))
            continue;
        // Offsets are written just for the channels in the mask. With the default layout and
        // channels 0 and 2, they are 0 and 12 and the size is 16.
        if (offsets != nullptr)
            offsets[c] = size;
        size += uint32_t(GetVertexFormatSize(VertexFormat(layout.channels[c].format)) * layout.channels[c].dimension);
    }
    return size;
}

uint32_t BuildSingleStreamChannelInfo(ShaderChannelMask first, const VertexChannelsLayout& firstLayout,
                                      ShaderChannelMask second, const VertexChannelsLayout& secondLayout,
                                      ChannelInfo* out)
{
    uint32_t stride = 0;
    const ShaderChannelMask mask = first | second;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!(mask & (1u << c)))
            continue;
        // Where both masks name a channel, the first layout decides its format, and the channel is
        // stored once. Entries of out for channels in neither mask are not touched.
        const VertexFormatAndDimension f = (first & (1u << c)) ? firstLayout.channels[c] : secondLayout.channels[c];
        out[c] = {0, uint8_t(stride), f.format, f.dimension};
        stride += uint32_t(GetVertexFormatSize(VertexFormat(f.format)) * f.dimension);
    }
    return stride;
}

uint32_t BuildSingleStreamChannelInfo(ShaderChannelMask channels, const VertexChannelsLayout& layout, ChannelInfo* out)
{
    // The empty second mask means that the second layout is not consulted.
    return BuildSingleStreamChannelInfo(channels, layout, 0, layout, out);
}

// Does not allocate: the destination needs its layout and memory beforehand, and nothing is copied
// if either side has no data.
void CopyVertexDataChannels(uint32_t vertexCount, ShaderChannelMask channels, const VertexDataInfo& source,
                            VertexDataInfo& destination)
{
    CopyChannels(vertexCount, channels, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                 destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}
