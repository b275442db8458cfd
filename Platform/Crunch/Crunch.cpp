/*
 * Encodes and decodes a container made of a ten-word record followed by raw block data. Both
 * opening calls go through ReadRecord, which accepts the bytes only when the record's fields agree
 * with each other and with the total length; unpacking relies on that when it indexes the payload.
 * crnd_unpack_begin allocates a context that borrows the caller's bytes and notes where each level
 * starts, crnd_unpack_level copies out of it, and crnd_unpack_end frees it. The writer applies the
 * same validation before it builds anything.
 */
#include "Platform/Crunch/Crunch.h"

#include <cstring>
#include <new>

namespace crnd
{
namespace
{
const uint32_t kRecordBytes = sizeof(crn_texture_info);

// Built from single bytes, so the host's byte order does not matter and p needs no alignment.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t LevelSide(uint32_t side, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. A side of 5 gives 2 at
    // level 1 and 0 at level 3, which becomes 1.
    const uint32_t s = level < 32 ? side >> level : 0;
    return s > 0 ? s : 1;
}

// Call it only after IsValidRecord has passed, because m_levels bounds the loop.
uint64_t PayloadBytes(const crn_texture_info& info)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < info.m_levels; ++level)
        total += uint64_t(crnd_get_level_bytes(info, level)) * info.m_faces;
    return total;
}

bool IsValidRecord(const crn_texture_info& info)
{
    if (info.m_tag != cCRNContainerTag || info.m_format >= cCRNFmtTotal)
        return false;
    if (info.m_width < 1 || info.m_height < 1 || info.m_width > cCRNMaxSide || info.m_height > cCRNMaxSide)
        return false;
    if (info.m_faces != 1 && info.m_faces != cCRNMaxFaces)
        return false;
    // No level past the one of 1 x 1.
    uint32_t levels = 1;
    // Halves the larger side down to 1: 8 x 2 goes 8, 4, 2, 1 and allows 4 levels. The largest
    // side, 16384, allows 15.
    for (uint32_t side = info.m_width > info.m_height ? info.m_width : info.m_height; side > 1; side >>= 1)
        ++levels;
    if (info.m_levels < 1 || info.m_levels > levels || info.m_levels > cCRNMaxLevels)
        return false;
    // A 4 x 4 block has 16 texels, so its bytes are bits * 16 / 8, or bits * 2: 4 bits give 8
    // bytes.
    return info.m_bytes_per_block == crnd_get_crn_format_bits_per_texel(info.m_format) * 2;
}

bool ReadRecord(const void* data, uint32_t size, crn_texture_info& info)
{
    // Must precede the reads below, and also keeps size - kRecordBytes from wrapping in the last
    // check.
    if (data == nullptr || size < kRecordBytes)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (ReadWord(p) != kRecordBytes)
        return false;
    info.m_struct_size = kRecordBytes;
    info.m_width = ReadWord(p + 4);
    info.m_height = ReadWord(p + 8);
    info.m_levels = ReadWord(p + 12);
    info.m_faces = ReadWord(p + 16);
    info.m_bytes_per_block = ReadWord(p + 20);
    info.m_userdata0 = ReadWord(p + 24);
    info.m_userdata1 = ReadWord(p + 28);
    info.m_format = crn_format(ReadWord(p + 32));
    info.m_tag = ReadWord(p + 36);
    // The length must match exactly, so trailing bytes are refused as well as missing ones. One 4
    // x 4 DXT1 level with one face needs 8 bytes, 48 with the record.
    return IsValidRecord(info) && PayloadBytes(info) == uint64_t(size - kRecordBytes);
}

struct UnpackContext
{
    crn_texture_info info;
    const uint8_t* payload;
    // Distance from payload to the level's first face; only the first info.m_levels entries are
    // set.
    uint64_t levelOffsets[cCRNMaxLevels];
};
} // namespace

uint32_t crnd_get_crn_format_bits_per_texel(crn_format format)
{
    switch (format)
    {
    case cCRNFmtDXT1:
    case cCRNFmtDXT5A:
    case cCRNFmtETC1:
    case cCRNFmtETC2:
        return 4;
    case cCRNFmtDXT3:
    case cCRNFmtDXT5:
    case cCRNFmtDXT5_CCxY:
    case cCRNFmtDXT5_xGxR:
    case cCRNFmtDXT5_xGBR:
    case cCRNFmtDXT5_AGBR:
    case cCRNFmtDXN_XY:
    case cCRNFmtDXN_YX:
    case cCRNFmtETC2A:
        return 8;
    default:
        return 0;
    }
}

uint32_t crnd_get_level_bytes(const crn_texture_info& info, uint32_t level)
{
    // Partial blocks count whole: a side of 5 takes (5 + 3) / 4 = 2 blocks.
    const uint64_t blocksWide = (LevelSide(info.m_width, level) + 3) / 4;
    const uint64_t blocksHigh = (LevelSide(info.m_height, level) + 3) / 4;
    const uint64_t bytes = blocksWide * blocksHigh * crnd_get_crn_format_bits_per_texel(info.m_format) * 2;
    // Zero stands for a size beyond 32 bits. Validated records stay below that: 4096 x 4096 blocks
    // of 16 bytes are 268435456.
    return bytes > 0xFFFFFFFFull ? 0 : uint32_t(bytes);
}

bool crnd_get_texture_info(const void* data, uint32_t size, crn_texture_info* info)
{
    if (info == nullptr || info->m_struct_size != kRecordBytes)
        return false;
    // Decoded into a local, so a failure leaves the caller's record untouched.
    crn_texture_info read;
    if (!ReadRecord(data, size, read))
        return false;
    *info = read;
    return true;
}

crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t size)
{
    crn_texture_info info;
    if (!ReadRecord(data, size, info))
        return nullptr;
    UnpackContext* context = new (std::nothrow) UnpackContext;
    if (context == nullptr)
        return nullptr;
    context->info = info;
    context->payload = static_cast<const uint8_t*>(data) + kRecordBytes;
    uint64_t offset = 0;
    for (uint32_t level = 0; level < info.m_levels; ++level)
    {
        // For an 8 x 8 DXT1 texture with one face, level 0 takes 32 bytes, so the offsets are 0
        // and 32.
        context->levelOffsets[level] = offset;
        offset += uint64_t(crnd_get_level_bytes(info, level)) * info.m_faces;
    }
    return context;
}

bool crnd_unpack_level(crnd_unpack_context context, void** dst, uint32_t dst_size_in_bytes, uint32_t row_pitch_in_bytes,
                       uint32_t level_index)
{
    const UnpackContext* c = static_cast<const UnpackContext*>(context);
    if (c == nullptr || dst == nullptr || level_index >= c->info.m_levels)
        return false;
    const crn_texture_info& info = c->info;
    const uint32_t rowBytes = (LevelSide(info.m_width, level_index) + 3) / 4 * info.m_bytes_per_block;
    const uint32_t rows = (LevelSide(info.m_height, level_index) + 3) / 4;
    // The last row needs no padding after it: two rows of 16 bytes at a pitch of 20 need 20 + 16 =
    // 36. LevelSide is at least 1, so rows - 1 cannot wrap.
    if (row_pitch_in_bytes < rowBytes || uint64_t(row_pitch_in_bytes) * (rows - 1) + rowBytes > dst_size_in_bytes)
        return false;
    const uint32_t faceBytes = crnd_get_level_bytes(info, level_index);
    for (uint32_t face = 0; face < info.m_faces; ++face)
    {
        // A null entry ends the call with the faces before it already copied.
        if (dst[face] == nullptr)
            return false;
        const uint8_t* source = c->payload + c->levelOffsets[level_index] + uint64_t(face) * faceBytes;
        uint8_t* dest = static_cast<uint8_t*>(dst[face]);
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(dest + uint64_t(row) * row_pitch_in_bytes, source + uint64_t(row) * rowBytes, rowBytes);
    }
    return true;
}

bool crnd_unpack_end(crnd_unpack_context context)
{
    if (context == nullptr)
        return false;
    delete static_cast<UnpackContext*>(context);
    return true;
}

std::vector<uint8_t> crn_write_container(crn_texture_info info, const uint8_t* blocks, uint64_t size)
{
    info.m_struct_size = kRecordBytes;
    info.m_tag = cCRNContainerTag;
    info.m_bytes_per_block = crnd_get_crn_format_bits_per_texel(info.m_format) * 2;
    // The last test keeps record and blocks together within the 32-bit size the readers take.
    if (!IsValidRecord(info) || PayloadBytes(info) != size || (size > 0 && blocks == nullptr) ||
        size > 0xFFFFFFFFull - kRecordBytes)
        return {};
    std::vector<uint8_t> out(kRecordBytes + size_t(size));
    // The order must match the offsets in ReadRecord.
    const uint32_t words[10] = {
        info.m_struct_size,     info.m_width,     info.m_height,    info.m_levels,           info.m_faces,
        info.m_bytes_per_block, info.m_userdata0, info.m_userdata1, uint32_t(info.m_format), info.m_tag};
    for (int i = 0; i < 10; ++i)
        WriteWord(out.data() + 4 * i, words[i]);
    if (size > 0)
        std::memcpy(out.data() + kRecordBytes, blocks, size_t(size));
    return out;
}
} // namespace crnd
