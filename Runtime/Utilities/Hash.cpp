/*
 * Computes a 64-bit CityHash without a seed and a 128-bit SpookyHash whose two seed words are
 * replaced by the result. Both pick a routine by input length: short inputs go to compact mixers,
 * while long ones run a block loop over a wider state. Loads are unaligned and little-endian, so
 * the same bytes hash alike on every platform. Constants, rotation counts and statement order are
 * part of the result, and changing any of them makes previously stored hashes stop matching.
 */
#include "Runtime/Utilities/Hash.h"

#include "Runtime/Logging/LogAssert.h"

#include <bit>
#include <cstring>
#include <utility>

namespace hashwords
{
// Unaligned little-endian loads; memcpy compiles to a plain load on the targets we build for.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    // Swapping on big-endian machines keeps hash values equal across platforms.
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

inline uint64_t RotateRight(uint64_t v, int shift)
{
    // A shift of 0 would otherwise shift left by 64, which is undefined for a 64-bit value.
    return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
}

// Has no check for 0, so shift must be 1 to 63; the counts used below are all constants in that
// range.
inline uint64_t RotateLeft(uint64_t v, int shift)
{
    return (v << shift) | (v >> (64 - shift));
}
} // namespace hashwords

namespace cityhash
{
using hashwords::Load32;
using hashwords::Load64;
using hashwords::RotateRight;

const uint64_t k0 = 0xC3A5C85C97CB3127ull;
const uint64_t k1 = 0xB492B66FBE98F273ull;
const uint64_t k2 = 0x9AE16A3B2F90404Full;
const uint64_t kMul = 0x9DDFEA08EB382D69ull;

// Folds the high 17 bits into the low ones, since multiplication carries changes upwards only.
inline uint64_t ShiftMix(uint64_t v)
{
    return v ^ (v >> 47);
}

// Reduces two words to one; each multiply spreads low bits upwards and each shift brings high bits
// back down.
inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

inline uint64_t HashLen16(uint64_t u, uint64_t v)
{
    return HashLen16(u, v, kMul);
}

// Lengths from 4 up are read as two loads, one from each end, which may overlap instead of needing
// a byte loop. The length enters the multiplier or a sum, so inputs whose loads look alike still
// differ by length.
uint64_t HashLen0to16(const uint8_t* s, size_t len)
{
    if (len >= 8)
    {
        // For 10 bytes the loads cover bytes 0 to 7 and 2 to 9.
        uint64_t mul = k2 + len * 2;
        uint64_t a = Load64(s) + k2;
        uint64_t b = Load64(s + len - 8);
        uint64_t c = RotateRight(b, 37) * mul + a;
        uint64_t d = (RotateRight(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        // For 5 bytes the loads cover bytes 0 to 3 and 1 to 4.
        uint64_t mul = k2 + len * 2;
        uint64_t a = Load32(s);
        return HashLen16(len + (a << 3), Load32(s + len - 4), mul);
    }
    if (len > 0)
    {
        // First, middle and last byte cover every input of 1 to 3 bytes: length 2 reads indexes 0,
        // 1, 1 and length 3 reads 0, 1, 2.
        uint8_t a = s[0];
        uint8_t b = s[len >> 1];
        uint8_t c = s[len - 1];
        uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Empty input hashes to this constant, and s is not read, so it may be null.
    return k2;
}

// Two loads from the front and two from the back cover the input: for 20 bytes they start at 0, 8,
// 12 and 4. Below 16 bytes the last offset would fall before the buffer.
uint64_t HashLen17to32(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = Load64(s) * k1;
    uint64_t b = Load64(s + 8);
    uint64_t c = Load64(s + len - 8) * mul;
    uint64_t d = Load64(s + len - 16) * k2;
    return HashLen16(RotateRight(a + b, 43) + RotateRight(c, 30) + d, a + RotateRight(b + k2, 18) + c, mul);
}

// Reads the first 32 and the last 32 bytes, which meet exactly at length 64 and overlap below it.
uint64_t HashLen33to64(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = Load64(s) * k2;
    uint64_t b = Load64(s + 8);
    uint64_t c = Load64(s + len - 24);
    uint64_t d = Load64(s + len - 32);
    uint64_t e = Load64(s + 16) * k2;
    uint64_t f = Load64(s + 24) * 9;
    uint64_t g = Load64(s + len - 8);
    uint64_t h = Load64(s + len - 16) * mul;
    uint64_t u = RotateRight(a + g, 43) + (RotateRight(b, 30) + c) * 9;
    uint64_t v = ((a + g) ^ d) + f + 1;
    // The byte swaps move the well-mixed high bytes of a product to the low end, where the next
    // multiply can spread them again.
    uint64_t w = __builtin_bswap64((u + v) * mul) + h;
    uint64_t x = RotateRight(e + f, 42) + c;
    uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    uint64_t z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

// A 16-byte hash of 32 input bytes and two seeds.
inline std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    uint64_t w = Load64(s);
    uint64_t x = Load64(s + 8);
    uint64_t y = Load64(s + 16);
    uint64_t z = Load64(s + 24);
    a += w;
    b = RotateRight(b + a + z, 21);
    // Keeps the sum of seed and first word, so the second result depends on it separately from the
    // full sum in the first.
    uint64_t c = a;
    a += x;
    a += y;
    b += RotateRight(a, 44);
    return std::make_pair(a + z, b + c);
}

uint64_t HashLongerThan64(const uint8_t* s, size_t len)
{
    // The tail is hashed first; the loop then keeps 56 bytes of state (v, w, x, y, z).
    uint64_t x = Load64(s + len - 40);
    uint64_t y = Load64(s + len - 16) + Load64(s + len - 56);
    // The length goes in here and as a seed of v below, because the loop sees only whole chunks.
    uint64_t z = HashLen16(Load64(s + len - 48) + len, Load64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Load64(s);

    // Whole 64-byte chunks; the last, possibly partial one was covered by the tail above.
    len = (len - 1) & ~static_cast<size_t>(63);
    // The rounded length is at least 64 because len exceeds 64, so the body can run before the
    // test. For 130 bytes it becomes 128, giving two chunks, and the tail has already covered
    // bytes 66 to 129.
    do
    {
        x = RotateRight(x + y + v.first + Load64(s + 8), 37) * k1;
        y = RotateRight(y + v.second + Load64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Load64(s + 40);
        z = RotateRight(z + w.first, 33) * k1;
        // v takes the first half of the chunk and w the second; w also uses the x, y and z just
        // updated, so these lines can't be reordered.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Load64(s + 16));
        // Exchanging the roles of x and z sends each through the other's update in the next round.
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    // Folds the seven state words into two, then into the result.
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}
} // namespace cityhash

// Null data with a nonzero length is logged and gives the same value as empty input.
uint64_t CityHash64(const void* data, size_t length)
{
    if (data == nullptr && length != 0)
    {
        ErrorString("CityHash64: null data with a nonzero length; hashing it as empty");
        length = 0;
    }
    const uint8_t* s = static_cast<const uint8_t*>(data);
    // The tests run in ascending order because each routine relies on the minimum length left by
    // the one before it.
    if (length <= 16)
        return cityhash::HashLen0to16(s, length);
    if (length <= 32)
        return cityhash::HashLen17to32(s, length);
    if (length <= 64)
        return cityhash::HashLen33to64(s, length);
    return cityhash::HashLongerThan64(s, length);
}

namespace spookyhash
{
using hashwords::Load32;
using hashwords::Load64;
using hashwords::RotateLeft;

// Stirs four words in place by rotate, add and xor. Each step can be undone, so no two states
// merge and no earlier input is lost.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // clang-format off
    h2 = RotateLeft(h2, 50); h2 += h3; h0 ^= h2;
    h3 = RotateLeft(h3, 52); h3 += h0; h1 ^= h3;
    h0 = RotateLeft(h0, 30); h0 += h1; h2 ^= h0;
    h1 = RotateLeft(h1, 41); h1 += h2; h3 ^= h1;
    h2 = RotateLeft(h2, 54); h2 += h3; h0 ^= h2;
    h3 = RotateLeft(h3, 48); h3 += h0; h1 ^= h3;
    h0 = RotateLeft(h0, 38); h0 += h1; h2 ^= h0;
    h1 = RotateLeft(h1, 37); h1 += h2; h3 ^= h1;
    h2 = RotateLeft(h2, 62); h2 += h3; h0 ^= h2;
    h3 = RotateLeft(h3, 34); h3 += h0; h1 ^= h3;
    h0 = RotateLeft(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = RotateLeft(h1, 36); h1 += h2; h3 ^= h1;
    // clang-format on
}

// Final scrambling after the last bytes are added, so that they too reach the two words returned.
inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // clang-format off
    h3 ^= h2; h2 = RotateLeft(h2, 15); h3 += h2;
    h0 ^= h3; h3 = RotateLeft(h3, 52); h0 += h3;
    h1 ^= h0; h0 = RotateLeft(h0, 26); h1 += h0;
    h2 ^= h1; h1 = RotateLeft(h1, 51); h2 += h1;
    h3 ^= h2; h2 = RotateLeft(h2, 28); h3 += h2;
    h0 ^= h3; h3 = RotateLeft(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = RotateLeft(h0, 47); h1 += h0;
    h2 ^= h1; h1 = RotateLeft(h1, 54); h2 += h1;
    h3 ^= h2; h2 = RotateLeft(h2, 32); h3 += h2;
    h0 ^= h3; h3 = RotateLeft(h3, 25); h0 += h3;
    h1 ^= h0; h0 = RotateLeft(h0, 63); h1 += h0;
    // clang-format on
}

// One 96-byte block into the 12-word state.
inline void Mix(const uint8_t* block, uint64_t* s)
{
    // Row i adds input word i and then works on the same pattern of neighbours, with indexes
    // advancing by one and wrapping at 12. Later rows use what earlier rows produced, so their
    // order is fixed.
    uint64_t d[SpookyHash::kNumVars];
    for (size_t i = 0; i < SpookyHash::kNumVars; ++i)
        d[i] = Load64(block + i * 8);
    // clang-format off
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = RotateLeft(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = RotateLeft(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = RotateLeft(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = RotateLeft(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = RotateLeft(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = RotateLeft(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = RotateLeft(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = RotateLeft(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = RotateLeft(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = RotateLeft(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = RotateLeft(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = RotateLeft(s[11], 46); s[10] += s[0];
    // clang-format on
}

// One round of final mixing without input; its rows shift their indexes by one each time, as in
// Mix.
inline void EndPartial(uint64_t* h)
{
    // clang-format off
    h[11] += h[1];  h[2] ^= h[11];  h[1] = RotateLeft(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = RotateLeft(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = RotateLeft(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = RotateLeft(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = RotateLeft(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = RotateLeft(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = RotateLeft(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = RotateLeft(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = RotateLeft(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = RotateLeft(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = RotateLeft(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = RotateLeft(h[0], 54);
    // clang-format on
}

// The last block is only added here, not mixed, so the rounds that follow have to spread it over
// the state.
inline void End(const uint8_t* block, uint64_t* h)
{
    for (size_t i = 0; i < SpookyHash::kNumVars; ++i)
        h[i] += Load64(block + i * 8);
    // A single round leaves some input bits with little effect on the first words, hence the
    // repetition.
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}
} // namespace spookyhash

// The two hash words are seeds on entry and results on return. If either pointer is null, nothing
// is written.
void SpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    using spookyhash::Load32;
    using spookyhash::Load64;
    if (hash1 == nullptr || hash2 == nullptr)
    {
        ErrorString("SpookyHash::Short: null seed/result word");
        return;
    }
    if (message == nullptr && length != 0)
    {
        ErrorString("SpookyHash::Short: null data with a nonzero length; hashing it as empty");
        length = 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    // Inputs of 15 bytes or fewer skip this block and get only the final scrambling.
    if (length > 15)
    {
        // For 50 bytes, one 32-byte round runs and 18 remain; the 16-byte step below takes those
        // down to 2.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            spookyhash::ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        // A half round: its 16 bytes go into c and d, leaving at most 15 for the switch.
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            spookyhash::ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes, and the length in the top byte.
    d += static_cast<uint64_t>(length) << 56;
    // Bytes 0 to 7 fill c and bytes 8 to 14 fill the low 56 bits of d, so they occupy other bits
    // than the length. Cases fall through to the next load that covers all remaining lower bytes.
    switch (remainder)
    {
    case 15:
        d += static_cast<uint64_t>(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += static_cast<uint64_t>(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += static_cast<uint64_t>(p[12]) << 32;
        [[fallthrough]];
    // Bytes 8 to 11 come from one 32-bit load and bytes 0 to 7 from one 64-bit load, so the
    // smaller cases are skipped.
    case 12:
        d += Load32(p + 8);
        c += Load64(p);
        break;
    case 11:
        d += static_cast<uint64_t>(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += static_cast<uint64_t>(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += static_cast<uint64_t>(p[8]);
        [[fallthrough]];
    case 8:
        c += Load64(p);
        break;
    case 7:
        c += static_cast<uint64_t>(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += static_cast<uint64_t>(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += static_cast<uint64_t>(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += Load32(p);
        break;
    case 3:
        c += static_cast<uint64_t>(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += static_cast<uint64_t>(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += static_cast<uint64_t>(p[0]);
        break;
    // Reached for empty input and for multiples of 16, where no tail bytes are left to add.
    case 0:
        c += kConst;
        d += kConst;
        break;
    }
    spookyhash::ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

// Uses the seeds and results in the same way as Short, which handles inputs below kBufferSize.
void SpookyHash::Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufferSize || message == nullptr || hash1 == nullptr || hash2 == nullptr)
    {
        // Short reports null arguments.
        Short(message, length, hash1, hash2);
        return;
    }

    uint64_t h[kNumVars];
    // Each seed fills every third word and the constant fills the rest, so both seeds take part
    // from the first block on.
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(message);
    // For 1000 bytes, ten blocks of 96 cover 960 and 40 are left for the tail.
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        spookyhash::Mix(p, h);

    // Only the final partial block is copied: zero-padded, its length in the last byte.
    size_t remainder = length - (end - static_cast<const uint8_t*>(message));
    // An exact multiple of the block size still finishes with this block, then all zeros.
    uint8_t last[kBlockSize];
    std::memcpy(last, end, remainder);
    std::memset(last + remainder, 0, kBlockSize - remainder);
    // The remainder is at most 95, so this byte is never input; it tells real trailing zeros from
    // padding.
    last[kBlockSize - 1] = static_cast<uint8_t>(remainder);

    spookyhash::End(last, h);
    *hash1 = h[0];
    *hash2 = h[1];
}
