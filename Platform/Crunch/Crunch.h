#pragma once
// The crunch decompression kit's interface, over a container of its own: the
// 40-byte texture information record (little-endian words) followed, level by
// level and face by face, by the raw DXT or ETC blocks of each level in rows of
// ceil(width / 4) blocks. It carries no crunch-coded data: the tools write it
// with crn_write_container, and anything else fails to open.
//
//   crnd::crn_texture_info info;                       // m_struct_size = 40
//   if (crnd::crnd_get_texture_info(data, size, &info))
//   {
//       crnd::crnd_unpack_context context = crnd::crnd_unpack_begin(data, size);
//       void* faces[1] = {level0};
//       crnd::crnd_unpack_level(context, faces, levelBytes, rowPitch, 0);
//       crnd::crnd_unpack_end(context);
//   }
//
// Pure functions over caller-owned bytes; a context is used by one thread at a time.
#include <cstdint>
#include <vector>

namespace crnd
{
enum crn_format : uint32_t
{
    cCRNFmtDXT1 = 0,
    cCRNFmtDXT3 = 1,
    cCRNFmtDXT5 = 2,
    cCRNFmtDXT5_CCxY = 3,
    cCRNFmtDXT5_xGxR = 4,
    cCRNFmtDXT5_xGBR = 5,
    cCRNFmtDXT5_AGBR = 6,
    cCRNFmtDXN_XY = 7,
    cCRNFmtDXN_YX = 8,
    cCRNFmtDXT5A = 9,
    cCRNFmtETC1 = 10,
    cCRNFmtETC2 = 11,
    cCRNFmtETC2A = 12,
    cCRNFmtTotal = 13,
    cCRNFmtInvalid = 0xFFFFFFFFu
};

const uint32_t cCRNMaxFaces = 6;
const uint32_t cCRNMaxLevels = 16;
const uint32_t cCRNMaxSide = 16384;
// The container's tag, in the record's last word ("OCRN" in memory order).
const uint32_t cCRNContainerTag = 0x4E52434Fu;

struct crn_texture_info
{
    uint32_t m_struct_size = sizeof(crn_texture_info);
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    uint32_t m_faces = 0;
    uint32_t m_bytes_per_block = 0;
    uint32_t m_userdata0 = 0;
    uint32_t m_userdata1 = 0;
    crn_format m_format = cCRNFmtInvalid;
    uint32_t m_tag = cCRNContainerTag;
};
static_assert(sizeof(crn_texture_info) == 40, "the record is 40 bytes");

typedef void* crnd_unpack_context;

// 4 for the 8-byte-block formats, 8 for the 16-byte ones, 0 for none.
uint32_t crnd_get_crn_format_bits_per_texel(crn_format format);
// Bytes of one level of one face: ceil(w / 4) x ceil(h / 4) blocks.
uint32_t crnd_get_level_bytes(const crn_texture_info& info, uint32_t level);

// Fills the record from a container; false when the data is no whole, valid
// container or the caller's record is not 40 bytes.
bool crnd_get_texture_info(const void* data, uint32_t size, crn_texture_info* info);
// A context over the caller's bytes (which must outlive it), or null.
crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t size);
// Copies one level of every face into dst[face], row by row at the given pitch;
// false when the pitch is below a row of blocks or a face needs more than
// dst_size_in_bytes.
bool crnd_unpack_level(crnd_unpack_context context, void** dst, uint32_t dst_size_in_bytes, uint32_t row_pitch_in_bytes,
                       uint32_t level_index);
bool crnd_unpack_end(crnd_unpack_context context);

// The tools' side: a container of the record (its size, tag and bytes per
// block set here) and the levels' blocks, level by level, face by face;
// empty when the blocks' length is not what the record needs.
std::vector<uint8_t> crn_write_container(crn_texture_info info, const uint8_t* blocks, uint64_t size);
} // namespace crnd
