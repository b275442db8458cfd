/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and implements UTF16String, which either owns
 * its units or borrows them. Both UTF-8 readers loop over one shared decoder that tells a cut-off
 * sequence from an illegal one: the first ends the loop with success, the second fails the call.
 * The raw-buffer converters do not know the size of the target, so the caller must provide room
 * for the worst case. UTF16String changes its buffer through a release step followed by a copy or
 * borrow step, and the owns flag decides whether the release frees memory.
 */
#include "Runtime/Utilities/UTF8.h"

#include <cstring>

namespace
{
const UTF32 kUTFReplacementChar = 0xFFFD;
const UTF32 kUTFMaxBMP = 0xFFFF;
const UTF32 kUTFMaxLegalUTF32 = 0x10FFFF;
const UTF32 kUTFSurrogateHighStart = 0xD800;
const UTF32 kUTFSurrogateHighEnd = 0xDBFF;
const UTF32 kUTFSurrogateLowStart = 0xDC00;
const UTF32 kUTFSurrogateLowEnd = 0xDFFF;

// Trail bytes that follow each lead byte; 4 and 5 are never legal.
const unsigned char kUTF8TrailingBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// What the lead byte and trail bytes add beyond the code point, per trail count.
const UTF32 kUTF8Offsets[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Indexed by the total number of bytes, so entry 1 adds nothing and entry 3 gives the 0xE0 lead.
const unsigned char kUTF8FirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Legality of one sequence of the given length. Unlike the strict check,
// encoded surrogates (ED A0..BF) pass, so that they can become U+FFFD.
bool IsLegalUTF8Sequence(const unsigned char* source, int length)
{
    unsigned char a;
    // Trail bytes are checked from the last to the first, with each case falling through to the
    // next shorter length.
    const unsigned char* p = source + length;
    switch (length)
    {
    // Lengths 5 and 6, which the trail table can yield, end here.
    default:
        return false;
    case 4:
        if ((a = *--p) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = *--p) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        // Just the upper bound is tested here, because the lower bound of the second byte depends
        // on the lead byte.
        if ((a = *--p) > 0xBF)
            return false;
        switch (*source)
        {
        // A second byte below 0xA0 would encode a value under 0x800, which fits in two bytes; the
        // 0xF0 case likewise refuses values under 0x10000.
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        // F4 8F BF BF is U+10FFFF, the last code point, so a larger second byte goes out of range.
        case 0xF4:
            if (a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
        }
        [[fallthrough]];
    case 1:
        // Refuses trail bytes in lead position as well as C0 and C1, which could only start
        // overlong forms of ASCII.
        if (*source >= 0x80 && *source < 0xC2)
            return false;
    }
    return *source <= 0xF4;
}

// Truncated and illegal are separate results because the converters keep what they have after the
// first and fail on the second.
enum UTF8DecodeResult
{
    kUTF8Decoded,
    kUTF8Truncated,
    kUTF8Illegal
};

// Reads one code point and advances source.
UTF8DecodeResult DecodeUTF8(const unsigned char*& source, const unsigned char* end, UTF32& ch)
{
    int extra = kUTF8TrailingBytes[*source];
    // Must come before the legality check, which reads all trail bytes and would otherwise run
    // past the end. In both failure cases source is not advanced.
    if (extra >= end - source)
        return kUTF8Truncated;
    if (!IsLegalUTF8Sequence(source, extra + 1))
        return kUTF8Illegal;
    // The bytes are summed with their marker bits still in place, and one subtraction removes them
    // all. E2 82 AC adds up to 0xE412C, and taking away 0xE2080 leaves 0x20AC.
    ch = 0;
    for (int i = 0; i < extra; ++i)
    {
        ch += *source++;
        ch <<= 6;
    }
    ch += *source++;
    ch -= kUTF8Offsets[extra];
    return kUTF8Decoded;
}

// One range is enough because the low surrogates start right after the high ones end.
bool IsSurrogate(UTF32 ch)
{
    return ch >= kUTFSurrogateHighStart && ch <= kUTFSurrogateLowEnd;
}

bool CheckInput(const void* source, int length, const void* target, int& outLength)
{
    // Set before any test, so a caller that returns false early has already reported length zero.
    // Null pointers are accepted when there is nothing to convert.
    outLength = 0;
    return length <= 0 || (source != nullptr && target != nullptr);
}
} // namespace

bool ConvertUTF8toUTF16(const char* source, int length, UTF16* target, int& outLength)
{
    if (!CheckInput(source, length, target, outLength))
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    // A negative length is treated as zero, which keeps end from lying before p.
    const unsigned char* end = p + (length > 0 ? length : 0);
    // Counted locally and stored at the end, so illegal input leaves outLength at 0 even if units
    // were already written to the target.
    int produced = 0;
    while (p < end)
    {
        UTF32 ch;
        UTF8DecodeResult result = DecodeUTF8(p, end, ch);
        if (result == kUTF8Truncated)
            break;
        if (result == kUTF8Illegal)
            return false;
        // No surrogate pairs in the output; encoded surrogates are not characters.
        if (ch > kUTFMaxBMP || IsSurrogate(ch))
            ch = kUTFReplacementChar;
        target[produced++] = static_cast<UTF16>(ch);
    }
    outLength = produced;
    return true;
}

// The target needs up to three bytes per unit; a surrogate pair takes four bytes for its two
// units.
bool ConvertUTF16toUTF8(const UTF16* source, int count, char* target, int& outLength)
{
    if (!CheckInput(source, count, target, outLength))
        return false;
    const UTF16* p = source;
    const UTF16* end = source + (count > 0 ? count : 0);
    unsigned char* out = reinterpret_cast<unsigned char*>(target);
    while (p < end)
    {
        UTF32 ch = *p++;
        if (ch >= kUTFSurrogateHighStart && ch <= kUTFSurrogateHighEnd)
        {
            // A high surrogate at the very end is a cut-off pair.
            if (p == end)
                break;
            // The next unit is only looked at. If it is no low surrogate, it stays for the next
            // round and the lone high one is encoded by itself in three bytes.
            UTF32 ch2 = *p;
            if (ch2 >= kUTFSurrogateLowStart && ch2 <= kUTFSurrogateLowEnd)
            {
                // D83D DE00 gives 0x3D shifted to 0xF400, plus 0x200, plus 0x10000, which is
                // 0x1F600.
                ch = ((ch - kUTFSurrogateHighStart) << 10) + (ch2 - kUTFSurrogateLowStart) + 0x10000;
                ++p;
            }
        }
        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        // Steps past the whole sequence so that the bytes can be written backwards, lowest six
        // bits first; the same step after the switch moves past them again. For 0x20AC the bytes
        // come out as AC, 82, then E2.
        out += bytes;
        switch (bytes)
        {
        case 4:
            *--out = static_cast<unsigned char>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 3:
            *--out = static_cast<unsigned char>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 2:
            *--out = static_cast<unsigned char>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 1:
            *--out = static_cast<unsigned char>(ch | kUTF8FirstByteMark[bytes]);
        }
        out += bytes;
    }
    outLength = static_cast<int>(out - reinterpret_cast<unsigned char*>(target));
    return true;
}

bool ConvertUTF8toUTF32(const char* source, int length, UTF32* target, int& outLength)
{
    if (!CheckInput(source, length, target, outLength))
        return false;
    // Same loop as for UTF-16, with room needed for at most one element per input byte.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* end = p + (length > 0 ? length : 0);
    int produced = 0;
    while (p < end)
    {
        UTF32 ch;
        UTF8DecodeResult result = DecodeUTF8(p, end, ch);
        if (result == kUTF8Truncated)
            break;
        if (result == kUTF8Illegal)
            return false;
        // Code points above the BMP are kept as they are.
        if (IsSurrogate(ch) || ch > kUTFMaxLegalUTF32)
            ch = kUTFReplacementChar;
        target[produced++] = ch;
    }
    outLength = produced;
    return true;
}

bool ConvertUTF8toUTF32(const core::string& text, dynamic_array<unsigned int>& target)
{
    // A code point takes at least one byte, so the byte count is a sufficient size. The second
    // resize cuts it to what was produced, which is zero after a failure.
    target.resize_initialized(text.size());
    int produced = 0;
    bool ok = ConvertUTF8toUTF32(text.data(), static_cast<int>(text.size()), target.data(), produced);
    target.resize_initialized(static_cast<size_t>(produced));
    return ok;
}

bool IsUtf16InAsciiRange(const UTF16* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
    }
    return true;
}

UTF16String::UTF16String(MemLabelId memLabel) : text(nullptr), length(0), owns(0), label(memLabel) {}

UTF16String::UTF16String(const char* utf8, MemLabelId memLabel) : text(nullptr), length(0), owns(0), label(memLabel)
{
    // Null and empty text both return before allocating, leaving a null pointer that is not owned.
    size_t byteCount = utf8 != nullptr ? strlen(utf8) : 0;
    if (byteCount == 0)
        return;
    // Each UTF-16 unit takes at least one UTF-8 byte.
    text = static_cast<UTF16*>(ORRERY_MALLOC_ALIGNED(label, 2 * byteCount, 16));
    owns = 1;
    int produced = 0;
    // Success with no units is possible too, when the text is nothing but a cut-off sequence. The
    // buffer is then released so that an empty string has a null pointer.
    if (!ConvertUTF8toUTF16(utf8, static_cast<int>(byteCount), text, produced) || produced == 0)
    {
        ReleaseOwned();
        return;
    }
    length = produced;
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId memLabel)
    : text(nullptr), length(0), owns(0), label(memLabel)
{
    // An empty source makes CopyFrom return at once, so the fields must already hold their empty
    // values.
    CopyFrom(other.text, other.length);
}

UTF16String::~UTF16String()
{
    ReleaseOwned();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this test, self-assignment would free the units and clear the length before the copy
    // reads them.
    if (this == &other)
        return *this;
    // Has to come before CopyFrom, which overwrites the pointer without freeing it. The label is
    // left as it was, so the new buffer comes from this string's own label.
    ReleaseOwned();
    CopyFrom(other.text, other.length);
    return *this;
}

void UTF16String::BorrowString(const UTF16* units, int count)
{
    // Drops an owned buffer first and sets owns to 0, where it stays, so the borrowed units are
    // not freed later. The caller must keep them alive for as long as this string uses them.
    ReleaseOwned();
    if (units == nullptr || count <= 0)
        return;
    // Borrowed units are never written through this pointer.
    text = const_cast<UTF16*>(units);
    length = count;
}

void UTF16String::ReleaseOwned()
{
    // The free uses the label the buffer was allocated with, so label must not change while text
    // is owned. Clearing the fields makes a second call harmless.
    if (owns != 0 && text != nullptr)
        ORRERY_FREE(label, text);
    text = nullptr;
    length = 0;
    owns = 0;
}

void UTF16String::CopyFrom(const UTF16* units, int count)
{
    // Returns without touching the fields, so the caller must have emptied them beforehand.
    if (units == nullptr || count <= 0)
        return;
    text = static_cast<UTF16*>(ORRERY_MALLOC_ALIGNED(label, sizeof(UTF16) * static_cast<size_t>(count), 16));
    memcpy(text, units, sizeof(UTF16) * static_cast<size_t>(count));
    length = count;
    owns = 1;
}
