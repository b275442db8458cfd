/*
 * Packs a mesh's vertex channels, indices and skin into small bit streams and rebuilds them. The
 * packed vectors quantise floats, trim integers to the width of the largest and fold a quaternion
 * into 32 bits, through one pair of bit routines that advance a position held by the caller.
 * Compress fills a fresh record; Decompress has Validate compare the record's counts with its
 * bytes before it sizes and fills the mesh. The two halves agree by order alone, without
 * per-vertex lengths or markers, so a change to what one writes needs the same change in what the
 * other reads.
 */
#include "Runtime/Graphics/Mesh/Asset/CompressedMesh.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

const CompressedMeshQuality s_CompressedMeshQualities[4] = {
    {-1, -1, -1, -1}, {20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};

namespace compressed_mesh_detail
{
// Splits the value at byte borders, low bits first, and ORs the pieces in, so the bytes must be
// sized and zeroed beforehand, as the pack methods do with assign. Ten bits written at position 6
// put 2 bits in the top of byte 0 and 8 in byte 1, and leave the position at 16.
void WriteBits(std::vector<uint8_t>& data, uint64_t& bitPosition, uint32_t value, int bits)
{
    for (int done = 0; done < bits;)
    {
        const size_t byte = size_t(bitPosition >> 3);
        const int bit = int(bitPosition & 7);
        const int n = std::min(bits - done, 8 - bit);
        data[byte] = uint8_t(data[byte] | (((value >> done) & ((1u << n) - 1)) << bit));
        done += n;
        bitPosition += uint64_t(n);
    }
}

// Mirrors WriteBits piece by piece. It does not look at the stream's length, so callers must make
// sure the bytes reach before they call.
uint32_t ReadBits(const std::vector<uint8_t>& data, uint64_t& bitPosition, int bits)
{
    uint32_t value = 0;
    for (int done = 0; done < bits;)
    {
        const size_t byte = size_t(bitPosition >> 3);
        const int bit = int(bitPosition & 7);
        const int n = std::min(bits - done, 8 - bit);
        value |= ((uint32_t(data[byte]) >> bit) & ((1u << n) - 1)) << done;
        done += n;
        bitPosition += uint64_t(n);
    }
    return value;
}

// Rounds up to whole bytes: 3 items of 10 bits are 30 bits and take 4 bytes. The product is taken
// in 64 bits because a 32-bit count times the width can pass 32 bits.
size_t StreamBytes(uint64_t items, int bits)
{
    return size_t((items * uint64_t(bits) + 7) / 8);
}

// The width is tested first, which keeps the product within 64 bits and refuses items that
// ReadBits could not return. At 0 bits an empty stream passes whatever the count, which is why
// Validate caps such counts separately.
bool StreamHolds(const std::vector<uint8_t>& data, uint64_t items, int bits)
{
    return bits <= 32 && uint64_t(data.size()) * 8 >= items * uint64_t(bits);
}

// 5 gives 3 and 0 gives 0, so a stream of zeros is stored by PackInts as a bare count without
// bytes.
int BitLength(uint32_t value)
{
    int bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Shifting a 32-bit one by 32 is undefined, so the full width has its own case. Ten bits give
// 1023.
uint32_t MaxValue(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
} // namespace compressed_mesh_detail

using namespace compressed_mesh_detail;

// The first pass finds the range, the second stores each value as its place in it, from 0 for the
// minimum to the largest code for the maximum: 0, 1 and 4 at 8 bits become 0, 64 and 255. A chunk
// is a run of neighbouring floats, and chunkStride is the distance between chunk starts in bytes.
void PackedFloatVector::PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
                                   bool adjustBitSize)
{
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    auto value = [&](int chunk, int item)
    {
        float v;
        std::memcpy(&v, bytes + size_t(chunk) * size_t(chunkStride) + size_t(item) * 4, 4);
        return v;
    };
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            minimum = std::min(minimum, value(c, i));
            maximum = std::max(maximum, value(c, i));
        }
    const int items = itemsPerChunk * chunkCount;
    if (items == 0)
        minimum = maximum = 0.0f;
    m_Range = maximum - minimum;
    // Here bitSize means bits per unit of value: the width follows the range so that the step
    // stays about the same. At 10 bits a range of 4 uses 12 bits and a range of 0.25 uses 8. A
    // range of 0 is kept out because its logarithm is not finite.
    if (adjustBitSize && m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(m_Range)));
    // A float has 24 significant bits, so a wider code would add no detail, and its largest value
    // would not be exact in the float arithmetic below.
    bitSize = std::min(bitSize, 24);
    // A range so small that the bits vanish stores every value as the minimum.
    if (maximum == minimum || bitSize < 0)
        bitSize = 0;
    m_Start = minimum;
    m_NumItems = uint32_t(items);
    m_BitSize = uint8_t(bitSize);
    m_Data.assign(StreamBytes(m_NumItems, bitSize), 0);
    if (bitSize == 0)
        return;
    const float top = float(MaxValue(bitSize));
    uint64_t position = 0;
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float t = m_Range > 0.0f ? (value(c, i) - minimum) / m_Range : 0.0f;
            t = std::min(std::max(t, 0.0f), 1.0f);
            uint32_t q = uint32_t(top * t + 0.5f);
            // At 24 bits the top code plus 0.5 rounds to 16777216 in float, one past the largest
            // code. Without this clamp WriteBits would keep its low 24 bits, which are 0, and the
            // maximum would come back as the minimum.
            q = std::min(q, MaxValue(bitSize));
            WriteBits(m_Data, position, q, bitSize);
        }
}

// startItem counts floats, not chunks, which is how Decompress reaches a later uv set inside m_UV.
// Bytes between the chunks are left as they are, so one channel of an interleaved block can be
// filled.
void PackedFloatVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int startItem,
                                     int chunkCount) const
{
    if (itemsPerChunk <= 0 || startItem < 0 || m_BitSize > 32)
        return;
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(itemsPerChunk));
    const int bits = m_BitSize;
    // At 0 bits the code is 0, the scale drops out and each item comes back as m_Start, even where
    // m_Range holds a small value other than 0.
    const double scale = bits == 0 ? double(m_Range) : double(m_Range) / double(MaxValue(bits));
    uint64_t position = uint64_t(startItem) * uint64_t(bits);
    uint64_t item = uint64_t(startItem);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i, ++item)
        {
            // A short stream is decoded only as far as it goes.
            if (item >= m_NumItems || position + uint64_t(bits) > uint64_t(m_Data.size()) * 8)
                return;
            const uint32_t q = bits == 0 ? 0 : ReadBits(m_Data, position, bits);
            const float v = float(scale * double(q) + double(m_Start));
            std::memcpy(bytes + size_t(c) * size_t(chunkStride) + size_t(i) * 4, &v, 4);
        }
}

bool PackedFloatVector::IsConsistent() const
{
    return m_BitSize <= 32 && StreamHolds(m_Data, m_NumItems, m_BitSize);
}

// The width is that of the largest value: 3, 9 and 4 take 4 bits each, 12 bits in 2 bytes. A
// negative count is stored as no items.
template <class T> void PackedIntVector::PackInts(const T* data, int count)
{
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, uint32_t(data[i]));
    m_NumItems = uint32_t(std::max(count, 0));
    m_BitSize = uint8_t(BitLength(largest));
    m_Data.assign(StreamBytes(m_NumItems, m_BitSize), 0);
    uint64_t position = 0;
    for (int i = 0; i < count && m_BitSize != 0; ++i)
        WriteBits(m_Data, position, uint32_t(data[i]), m_BitSize);
}

// out must have room for m_NumItems elements. Unlike UnpackFloats, a stream too short for its
// count leaves out untouched instead of partly filled.
template <class T> void PackedIntVector::UnpackInts(T* out) const
{
    if (!IsConsistent())
        return;
    uint64_t position = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = T(m_BitSize == 0 ? 0 : ReadBits(m_Data, position, m_BitSize) & MaxValue(m_BitSize));
}

bool PackedIntVector::IsConsistent() const
{
    return m_BitSize <= 32 && StreamHolds(m_Data, m_NumItems, m_BitSize);
}

// The template bodies live in this source file, so other files can link just the element types
// instantiated here.
template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, int);
template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, int);
template void PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;
template void PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;

// A unit quaternion's fourth component follows from the other three, so the one of largest
// magnitude is dropped and rebuilt by UnpackQuats; the input must be of unit length. 3 bits of
// code and 9 + 10 + 10 bits of components fill the 4 bytes reserved for each item.
void PackedQuatVector::PackQuats(const Quaternionf* data, int count)
{
    m_NumItems = uint32_t(std::max(count, 0));
    m_Data.assign(size_t(m_NumItems) * 4, 0);
    uint64_t position = 0;
    for (int q = 0; q < count; ++q)
    {
        const float c[4] = {data[q].x, data[q].y, data[q].z, data[q].w};
        int largest = 0;
        for (int i = 1; i < 4; ++i)
            if (std::fabs(c[i]) > std::fabs(c[largest]))
                largest = i;
        // The low two bits name the dropped component and bit 2 holds its sign, which the square
        // root cannot recover: a negative w as the largest gives 3 | 4 = 7.
        const uint32_t code = uint32_t(largest) | (c[largest] < 0 ? 4u : 0u);
        WriteBits(m_Data, position, code, 3);
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            // The component after the dropped one, counting round from w to x, gives up a bit so
            // that the item fits 32. UnpackQuats picks its widths by the same rule.
            const int bits = i == (largest + 1) % 4 ? 9 : 10;
            // Maps -1 to 1 onto 0 to 1. At 10 bits 0.5 becomes 0.75, is stored as 767 and reads
            // back as about 0.4995.
            const float t = std::min(std::max((c[i] + 1.0f) / 2.0f, 0.0f), 1.0f);
            WriteBits(m_Data, position, uint32_t(float(MaxValue(bits)) * t), bits);
        }
    }
}

void PackedQuatVector::UnpackQuats(Quaternionf* out) const
{
    if (uint64_t(m_Data.size()) < uint64_t(m_NumItems) * 4)
        return;
    uint64_t position = 0;
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t code = ReadBits(m_Data, position, 3);
        const int largest = int(code & 3);
        float c[4];
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const int bits = i == (largest + 1) % 4 ? 9 : 10;
            const uint32_t v = ReadBits(m_Data, position, bits);
            c[i] = float(double(v) / (double(MaxValue(bits)) / 2.0) - 1.0);
            sum += c[i] * c[i];
        }
        // Three stored components may square to more than one: the fourth is then 0, not NaN.
        c[largest] = std::sqrt(std::max(1.0f - sum, 0.0f));
        if (code & 4)
            c[largest] = -c[largest];
        out[q].x = c[0];
        out[q].y = c[1];
        out[q].z = c[2];
        out[q].w = c[3];
    }
}

// Starts from an empty record, so a channel the mesh lacks stays an empty stream, which Decompress
// takes as absent.
void CompressedMesh::Compress(Mesh& mesh, const CompressedMeshQuality& quality)
{
    const uint32_t n = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();
    *this = CompressedMesh();

    if (data.HasChannel(kShaderChannelVertex))
    {
        std::vector<Vector3f> positions(n);
        mesh.ExtractVertexArray(positions.data());
        m_Vertices.PackFloats(&positions[0].x, 3, 12, int(n), quality.positionBits, false);
    }

    // The index bytes are packed as 16-bit words whatever the index format. A 32-bit index becomes
    // two words, and Decompress writes the same words back as bytes.
    const dynamic_array<uint8_t>& indexBytes = mesh.GetSharedMeshData().m_IndexBuffer;
    std::vector<uint16_t> words(indexBytes.size() / 2);
    if (!words.empty())
        std::memcpy(words.data(), indexBytes.data(), words.size() * 2);
    m_Triangles.PackInts(words.data(), int(words.size()));

    std::vector<float> uvs;
    for (int i = 0; i < 4; ++i)
    {
        const ChannelInfo& info = data.GetChannel(kShaderChannelTexCoord0 + i);
        if (!info.IsValid())
            continue;
        // Four bits describe each uv set: the low two hold the dimension less one and bit 2 marks
        // the set as present. Set 0 with 2 components and set 1 with 3 give 5 | (6 << 4) = 0x65.
        m_UVInfo |= (uint32_t(info.dimension - 1) | 4u) << (4 * i);
        const size_t start = uvs.size();
        uvs.resize(start + size_t(n) * info.dimension);
        mesh.ExtractUvArray(i, uvs.data() + start, info.dimension);
    }
    // The sets lie one after the other in a single stream and share one range, so a set with large
    // coordinates widens the codes of the others too.
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), int(uvs.size() * 4), 1, quality.uvBits, true);

    auto extract = [&](ShaderChannel channel, int dimension)
    {
        std::vector<float> values(size_t(n) * dimension);
        VertexDataInfo destination;
        destination.SetAsSingleChannel(values.data(), n, channel, {kVertexFormatFloat, uint8_t(dimension)});
        CopyVertexDataChannels(n, 1u << channel, data, destination);
        return values;
    };
    if (data.HasChannel(kShaderChannelNormal))
    {
        const std::vector<float> normals = extract(kShaderChannelNormal, 3);
        std::vector<float> xy(size_t(n) * 2);
        // Just x and y are quantised; z follows from unit length up to its sign, kept here as 1
        // for positive and 0 otherwise.
        std::vector<uint32_t> signs(n);
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = normals[3 * v];
            xy[2 * v + 1] = normals[3 * v + 1];
            signs[v] = normals[3 * v + 2] > 0.0f ? 1 : 0;
        }
        m_Normals.PackFloats(xy.data(), 2, 8, int(n), quality.normalBits, false);
        m_NormalSigns.PackInts(signs.data(), int(n));
    }
    if (data.HasChannel(kShaderChannelTangent))
    {
        const std::vector<float> tangents = extract(kShaderChannelTangent, 4);
        std::vector<float> xy(size_t(n) * 2);
        // Two signs per vertex, z and then w. The w of a tangent is reduced to its sign and comes
        // back as 1 or -1.
        std::vector<uint32_t> signs(size_t(n) * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = tangents[4 * v];
            xy[2 * v + 1] = tangents[4 * v + 1];
            signs[2 * v] = tangents[4 * v + 2] > 0.0f ? 1 : 0;
            signs[2 * v + 1] = tangents[4 * v + 3] > 0.0f ? 1 : 0;
        }
        m_Tangents.PackFloats(xy.data(), 2, 8, int(n), quality.normalBits, false);
        m_TangentSigns.PackInts(signs.data(), int(n) * 2);
    }
    if (data.HasChannel(kShaderChannelColor))
    {
        std::vector<ColorRGBAf> colors(n);
        mesh.ExtractColorArray(colors.data());
        m_FloatColors.PackFloats(&colors[0].r, 4, 16, int(n), quality.colorBits, false);
    }
    const dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        // Weights are stored in 31sts, and a vertex ends where its weights reach 31 or after three
        // of them, so no influence count is stored. Weights of 0.5 and 0.5 become 15 and 15, and
        // the last is raised to 16 to close the vertex.
        std::vector<uint32_t> weights, bones;
        for (const BoneWeights4& w : skin)
        {
            int last = 0;
            for (int l = 1; l < 4; ++l)
                if (w.weight[l] != 0.0f)
                    last = l;
            uint32_t total = 0;
            for (int l = 0; l < 3 && l <= last && total <= 30; ++l)
            {
                const uint32_t q = uint32_t(w.weight[l] * 31.0f);
                weights.push_back(q);
                bones.push_back(uint32_t(w.boneIndex[l]));
                total += q;
            }
            // A fourth influence stores its bone alone, as its weight is what the first three
            // leave of 31. With fewer influences, the part lost to rounding down goes to the last
            // stored weight, or the reader would run on into the next vertex.
            if (last == 3 && total <= 30)
                bones.push_back(uint32_t(w.boneIndex[3]));
            else if (last < 3 && total <= 30)
                weights.back() += 31 - total;
        }
        m_Weights.PackInts(weights.data(), int(weights.size()));
        m_BoneIndices.PackInts(bones.data(), int(bones.size()));
    }
}

// Must take weights and bones in the same steps as the skin loop of Decompress, which reads the
// bone stream without a check of its own and relies on the count made here.
int64_t CompressedMesh::CountWeightVertices() const
{
    // The vertices the weights describe, walked as Decompress reads them.
    std::vector<uint32_t> weights(m_Weights.m_NumItems);
    m_Weights.UnpackInts(weights.data());
    int64_t vertices = 0;
    uint64_t bones = 0;
    for (size_t w = 0; w < weights.size();)
    {
        uint32_t total = 0;
        int slots = 0;
        while (w < weights.size() && slots < 3 && total < 31)
        {
            total += weights[w++];
            ++bones;
            ++slots;
        }
        if (slots == 3 && total < 31)
            ++bones;
        ++vertices;
    }
    return bones <= m_BoneIndices.m_NumItems ? vertices : -1;
}

// Decompress trusts the counts after this returns true, so the sign streams must match the vertex
// count exactly: they are indexed there by vertex. The length of m_UV is left open because
// UnpackFloats stops where the items end.
bool CompressedMesh::Validate() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (!m_Normals.m_Data.empty() || m_Normals.m_NumItems != 0)
        if (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n)
            return false;
    if (!m_Tangents.m_Data.empty() || m_Tangents.m_NumItems != 0)
        if (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n)
            return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    for (const uint32_t items : {m_Vertices.m_BitSize == 0 ? m_Vertices.m_NumItems : 0u,
                                 m_Triangles.m_BitSize == 0 ? m_Triangles.m_NumItems : 0u})
        if (items > kMaxZeroBitItems)
            return false;
    // Every stream must hold its items; weights may describe no vertex that is not there.
    for (const PackedFloatVector* v : {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors})
        if (!v->IsConsistent())
            return false;
    for (const PackedIntVector* v : {&m_NormalSigns, &m_TangentSigns, &m_Weights, &m_BoneIndices, &m_Triangles})
        if (!v->IsConsistent())
            return false;
    // A vertex takes one to three weights: more than 3n describe more vertices
    // than there are, and are refused before they are unpacked.
    if (m_Weights.m_NumItems > 3 * n)
        return false;
    if (m_Weights.m_NumItems != 0)
    {
        const int64_t described = CountWeightVertices();
        if (described < 0 || uint64_t(described) > n)
            return false;
    }
    return n <= 0xFFFFFFFFu;
}

// Validation comes before the first write, so a refused record leaves the mesh as it was.
bool CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!Validate())
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }
    const uint32_t n = m_Vertices.m_NumItems / 3;
    mesh.UnshareMeshData();
    SharedMeshData& shared = *mesh.m_SharedMeshData;
    shared.m_IndexBuffer.resize_initialized(size_t(m_Triangles.m_NumItems) * 2);
    m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data()));

    VertexChannelsLayout layout = {};
    ShaderChannelMask channels = 0;
    auto use = [&](ShaderChannel c, VertexFormat format, int dimension)
    {
        channels |= 1u << c;
        layout.channels[c] = {format, uint8_t(dimension)};
    };
    if (m_Vertices.m_NumItems != 0)
        use(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (m_Normals.m_NumItems != 0)
        use(kShaderChannelNormal, kVertexFormatFloat, 3);
    // With no m_UVInfo the sets are taken to have two components, and the item count tells how
    // many there are: 2n floats mean one set, 4n mean two.
    if (m_UVInfo != 0)
    {
        for (int i = 0; i < 4; ++i)
            if ((m_UVInfo >> (4 * i)) & 4)
                use(ShaderChannel(kShaderChannelTexCoord0 + i), kVertexFormatFloat, int((m_UVInfo >> (4 * i)) & 3) + 1);
    }
    else if (m_UV.m_NumItems != 0)
    {
        use(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
        if (m_UV.m_NumItems == 4 * uint64_t(n))
            use(kShaderChannelTexCoord1, kVertexFormatFloat, 2);
    }
    if (m_Tangents.m_NumItems != 0)
        use(kShaderChannelTangent, kVertexFormatFloat, 4);
    bool byteColors = false;
    if (m_FloatColors.m_NumItems != 0)
    {
        // Colours whose whole range lies within 0 to 1 go into the 4-byte format, even if they
        // were floats when packed; others need floats to keep their values.
        byteColors = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
        use(kShaderChannelColor, byteColors ? kVertexFormatColor : kVertexFormatFloat, 4);
    }
    dynamic_array<BoneWeights4>& skin = shared.m_SkinningData.m_Skin;
    // The skin must be sized before the vertices are laid out, because CalculateStreamsLayout
    // picks the skinned layout by whether the skin is empty. The zeros serve the unused slots and
    // the vertices past the end of the weight stream.
    if (m_Weights.m_NumItems != 0)
    {
        skin.resize_initialized(n);
        std::memset(skin.data(), 0, sizeof(BoneWeights4) * n);
    }
    // Passing the channels as forced too has them laid out again in the formats chosen above, even
    // where the mesh already has them.
    mesh.ResizeVertices(n, channels, channels, layout, mesh.CalculateStreamsLayout());
    const VertexData& data = mesh.GetVertexData();
    if (data.GetDataPtr() == nullptr)
        return true;

    auto begin = [&](ShaderChannel c) { return data.MakeStrideIterator<float>(c, 0); };
    if (channels & (1u << kShaderChannelVertex))
        m_Vertices.UnpackFloats(&*begin(kShaderChannelVertex), 3, begin(kShaderChannelVertex).GetStride(), 0, int(n));
    // Counts floats already used by earlier sets, in the order Compress joined them: with 100
    // vertices and a two-component set 0, the next set starts at item 200.
    int uvStart = 0;
    for (int i = 0; i < 4; ++i)
    {
        const ShaderChannel c = ShaderChannel(kShaderChannelTexCoord0 + i);
        if (!(channels & (1u << c)))
            continue;
        const int dimension = layout.channels[c].dimension;
        m_UV.UnpackFloats(&*begin(c), dimension, begin(c).GetStride(), uvStart, int(n));
        uvStart += int(n) * dimension;
    }
    // Rebuilds z as the root of 1 - x² - y² and gives it the stored sign. signStride is 1 for
    // normals and 2 for tangents, whose second sign sets w.
    auto rebuild = [&](const PackedFloatVector& xy, const PackedIntVector& signs, int signStride, ShaderChannel c)
    {
        std::vector<float> values(size_t(n) * 2);
        std::vector<uint32_t> bits(signs.m_NumItems);
        xy.UnpackFloats(values.data(), 2, 8, 0, int(n));
        signs.UnpackInts(bits.data());
        StrideIterator<float> out = begin(c);
        for (uint32_t v = 0; v < n; ++v, ++out)
        {
            float x = values[2 * v], y = values[2 * v + 1];
            const float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                // Rounding can push x and y past unit length: 0.8 and 0.61 give a sum of squares
                // of 1.0121. Then z stays 0 and the two are scaled back by a length above 1, so
                // the division cannot meet 0.
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            if (bits[size_t(v) * signStride] == 0)
                z = -z;
            float* p = &*out;
            p[0] = x;
            p[1] = y;
            p[2] = z;
            if (c == kShaderChannelTangent)
                p[3] = bits[size_t(v) * signStride + 1] == 1 ? 1.0f : -1.0f;
        }
    };
    if (channels & (1u << kShaderChannelNormal))
        rebuild(m_Normals, m_NormalSigns, 1, kShaderChannelNormal);
    if (channels & (1u << kShaderChannelTangent))
        rebuild(m_Tangents, m_TangentSigns, 2, kShaderChannelTangent);
    if (channels & (1u << kShaderChannelColor))
    {
        std::vector<ColorRGBAf> colors(n);
        m_FloatColors.UnpackFloats(&colors[0].r, 4, 16, 0, int(n));
        if (byteColors)
        {
            StrideIterator<ColorRGBA32> out = data.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor, 0);
            for (uint32_t v = 0; v < n; ++v, ++out)
                *out = ColorRGBA32(uint8_t(colors[v].r * 255.0f + 0.5f), uint8_t(colors[v].g * 255.0f + 0.5f),
                                   uint8_t(colors[v].b * 255.0f + 0.5f), uint8_t(colors[v].a * 255.0f + 0.5f));
        }
        else
        {
            StrideIterator<ColorRGBAf> out = data.MakeStrideIterator<ColorRGBAf>(kShaderChannelColor, 0);
            for (uint32_t v = 0; v < n; ++v, ++out)
                *out = colors[v];
        }
    }
    if (m_Weights.m_NumItems != 0)
    {
        std::vector<uint32_t> weights(m_Weights.m_NumItems), bones(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        // Separate cursors are needed because a vertex with four influences takes three weights
        // but four bones.
        size_t w = 0, b = 0;
        for (uint32_t v = 0; v < n && w < weights.size(); ++v)
        {
            BoneWeights4& out = skin[v];
            uint32_t total = 0;
            int slot = 0;
            while (slot < 3 && total < 31 && w < weights.size())
            {
                out.weight[slot] = float(weights[w]) / 31.0f;
                out.boneIndex[slot] = int32_t(bones[b++]);
                total += weights[w++];
                ++slot;
            }
            if (slot == 3 && total < 31)
            {
                out.weight[3] = float(31 - total) / 31.0f;
                out.boneIndex[3] = int32_t(bones[b++]);
            }
        }
    }
    return true;
}
