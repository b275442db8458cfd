/*
 * Describes pixel formats through one table indexed by GraphicsFormat value and built on first
 * use. Values 1 to 52 are computed from groups of four, 128 to 139 from block edges, and the
 * others are written out as rows; display names follow once the descriptions are complete. The
 * queries read a format's entry through GetDesc, which turns a value out of range into the entry
 * for no format. Mipmap sizes are worked out from the same entries, while two separate arrays lead
 * from texture and render texture formats back to a GraphicsFormat.
 */
#include "Runtime/Graphics/GraphicsFormat.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <string>

namespace graphics_format_detail
{
// Short names for the flag bits, so that a row can combine them in little space; C | S | N | U is
// a compressed, sRGB, normalised, unsigned format.
constexpr uint32_t C = kFmtCompressed, P = kFmtPacked, S = kFmtSrgb, N = kFmtNorm, U = kFmtUnsigned, Sg = kFmtSigned,
                   I = kFmtInteger, F = kFmtIEEE754, D = kFmtDepth, St = kFmtStencil, B = kFmtBlockMin;
constexpr int kNoRT = 28; // the render texture format column's "none"

// One row of the table for values 53 to 145: components as four digits.
struct Row
{
    // The index in the table where the row is stored, so the position of a row in the list does
    // not matter.
    int value;
    const char* name;
    // The size is for a whole block, not a pixel: a DXT1 row has 8 bytes for a block of 4 by 4 by
    // 1.
    int bytes, bw, bh, bd;
    int components; // e.g. 2103: blue, green, red, alpha
    int colour, alpha;
    // Written as plain numbers and cast to their enums in Make. For R5G6B5 they read: fallback 8,
    // alpha format 55, texture format 7, render texture format 4.
    int fallback, alphaFormat, textureFormat, renderTextureFormat;
    uint32_t flags;
};

// Rows of two (an sRGB format and its unsigned-normalised twin) are written out.
const Row kRows[] = {
    {53, "R5G6B5", 2, 1, 1, 1, 125, 3, 0, 8, 55, 7, 4, P | N | U},
    {54, "RGB5A1", 2, 1, 1, 1, 123, 3, 1, 8, 55, 0, 6, P | N | U},
    {55, "RGBA4", 2, 1, 1, 1, 123, 3, 1, 8, 55, 13, 5, P | N | U},
    {56, "RGB10A2", 4, 1, 1, 1, 123, 3, 1, 0, 56, 0, 8, P | N | U},
    {57, "RGB10A2", 4, 1, 1, 1, 123, 3, 1, 0, 57, 0, kNoRT, P | U | I},
    {58, "RGB10A2", 4, 1, 1, 1, 123, 3, 1, 0, 58, 0, kNoRT, P | Sg | I},
    {59, "RGB9E5", 4, 1, 1, 1, 125, 3, 0, 47, 48, 22, kNoRT, P | U | F},
    {60, "RG11B10", 4, 1, 1, 1, 125, 3, 0, 47, 48, 0, 22, P | U | F},
    {61, "", 1, 1, 1, 1, 4440, 0, 1, 8, 61, 1, kNoRT, N | U},
    {62, "", 2, 1, 1, 1, 4440, 0, 1, 61, 62, 9, kNoRT, N | U},
    {63, "", 3, 1, 1, 1, 2105, 3, 0, 3, 64, 8, kNoRT, S | N | U},
    {64, "", 4, 1, 1, 1, 2103, 3, 1, 4, 64, 14, 20, S | N | U},
    {65, "", 3, 1, 1, 1, 2105, 3, 0, 7, 66, 8, kNoRT, N | U},
    {66, "", 4, 1, 1, 1, 2103, 3, 1, 8, 66, 14, 20, N | U},
    {67, "", 3, 1, 1, 1, 2105, 3, 0, 11, 68, 0, kNoRT, N | Sg},
    {68, "", 4, 1, 1, 1, 2103, 3, 1, 12, 68, 0, kNoRT, N | Sg},
    {69, "", 3, 1, 1, 1, 2105, 3, 0, 15, 70, 0, kNoRT, U | I},
    {70, "", 4, 1, 1, 1, 2103, 3, 1, 16, 70, 0, kNoRT, U | I},
    {71, "", 3, 1, 1, 1, 2105, 3, 0, 19, 72, 0, kNoRT, Sg | I},
    {72, "", 4, 1, 1, 1, 2103, 3, 1, 20, 72, 0, kNoRT, Sg | I},
    {73, "B5G6B5", 2, 1, 1, 1, 2105, 3, 0, 53, 75, 0, kNoRT, P | N | U},
    {74, "BGR5A1", 2, 1, 1, 1, 2103, 3, 1, 54, 75, 0, kNoRT, P | N | U},
    {75, "BGRA4", 2, 1, 1, 1, 2103, 3, 1, 55, 75, 2, kNoRT, P | N | U},
    {76, "BGR10A2", 4, 1, 1, 1, 2103, 3, 1, 56, 76, 0, kNoRT, P | N | U},
    {77, "BGR10A2", 4, 1, 1, 1, 2103, 3, 1, 57, 77, 0, kNoRT, P | U | I},
    {78, "BGR10A2XR", 4, 1, 1, 1, 2103, 3, 1, 0, 78, 0, kNoRT, P | S | N | U},
    {79, "BGR10A2XR", 4, 1, 1, 1, 2103, 3, 1, 0, 79, 0, kNoRT, P | N | U},
    {80, "BGR10XR", 4, 1, 1, 1, 2105, 3, 0, 0, 82, 0, kNoRT, P | S | N | U},
    {81, "BGR10XR", 4, 1, 1, 1, 2105, 3, 0, 0, 83, 0, 27, P | N | U},
    {82, "BGRA10XR", 8, 1, 1, 1, 2103, 3, 1, 0, 82, 0, kNoRT, P | S | N | U},
    {83, "BGRA10XR", 8, 1, 1, 1, 2103, 3, 1, 0, 83, 0, 26, P | N | U},
    {84, "", 4, 1, 1, 1, 3012, 3, 1, 4, 84, 5, kNoRT, S | N | U},
    {85, "", 4, 1, 1, 1, 3012, 3, 1, 8, 85, 5, kNoRT, N | U},
    {86, "", 16, 1, 1, 1, 3012, 3, 1, 52, 86, 6, kNoRT, Sg | F},
    {87, "D16 UInt", 2, 1, 1, 1, 123, 1, 0, 0, 0, 0, kNoRT, P | I | D},
    {88, "D24 UInt", 3, 1, 1, 1, 123, 1, 0, 0, 0, 0, kNoRT, P | I | D},
    {89, "D24 UInt S8 UInt", 4, 1, 1, 1, 123, 2, 0, 0, 0, 0, kNoRT, P | I | D | St},
    {90, "D32 SFloat", 4, 1, 1, 1, 123, 1, 0, 0, 0, 0, kNoRT, P | F | D},
    {91, "D32 SFloat S8 UInt", 8, 1, 1, 1, 123, 2, 0, 0, 0, 0, kNoRT, P | F | D | St},
    {92, "S8 UInt", 1, 1, 1, 1, 123, 1, 0, 0, 0, 0, kNoRT, P | I | St},
    {93, "DXT1", 8, 4, 4, 1, 125, 3, 0, 4, 97, 10, kNoRT, C | S | N | U},
    {94, "DXT1", 8, 4, 4, 1, 125, 3, 0, 8, 98, 10, kNoRT, C | N | U},
    {95, "DXT3", 16, 4, 4, 1, 123, 3, 1, 4, 95, 11, kNoRT, C | S | N | U},
    {96, "DXT3", 16, 4, 4, 1, 123, 3, 1, 8, 96, 11, kNoRT, C | N | U},
    {97, "DXT5", 16, 4, 4, 1, 123, 3, 1, 4, 97, 12, kNoRT, C | S | N | U},
    {98, "DXT5", 16, 4, 4, 1, 123, 3, 1, 8, 98, 12, kNoRT, C | N | U},
    {99, "BC4", 8, 4, 4, 1, 445, 1, 0, 5, 0, 26, kNoRT, C | N | U},
    {100, "BC4", 8, 4, 4, 1, 445, 1, 0, 10, 0, 0, kNoRT, C | N | Sg},
    {101, "BC5", 16, 4, 4, 1, 145, 2, 0, 6, 0, 27, kNoRT, C | N | U},
    {102, "BC5", 16, 4, 4, 1, 145, 2, 0, 10, 0, 0, kNoRT, C | N | Sg},
    {103, "BC6H", 16, 4, 4, 1, 125, 3, 0, 48, 0, 24, kNoRT, C | U | F},
    {104, "BC6H", 16, 4, 4, 1, 125, 3, 0, 48, 0, 0, kNoRT, C | Sg | F},
    {105, "BC7", 16, 4, 4, 1, 123, 3, 1, 4, 105, 25, kNoRT, C | S | N | U},
    {106, "BC7", 16, 4, 4, 1, 123, 3, 1, 8, 106, 25, kNoRT, C | N | U},
    {107, "PVRTC 2BPP", 32, 16, 8, 1, 125, 3, 0, 4, 111, 30, kNoRT, C | S | N | U | B},
    {108, "PVRTC 2BPP", 32, 16, 8, 1, 125, 3, 0, 8, 112, 30, kNoRT, C | N | U | B},
    {109, "PVRTC 4BPP", 32, 8, 8, 1, 125, 3, 0, 4, 113, 32, kNoRT, C | S | N | U | B},
    {110, "PVRTC 4BPP", 32, 8, 8, 1, 125, 3, 0, 8, 114, 32, kNoRT, C | N | U | B},
    {111, "PVRTC 2BPP", 32, 16, 8, 1, 123, 3, 1, 4, 111, 31, kNoRT, C | S | N | U | B},
    {112, "PVRTC 2BPP", 32, 16, 8, 1, 123, 3, 1, 8, 112, 31, kNoRT, C | N | U | B},
    {113, "PVRTC 4BPP", 32, 8, 8, 1, 123, 3, 1, 4, 113, 33, kNoRT, C | S | N | U | B},
    {114, "PVRTC 4BPP", 32, 8, 8, 1, 123, 3, 1, 8, 114, 33, kNoRT, C | N | U | B},
    {115, "ATC", 8, 4, 4, 1, 125, 3, 0, 8, 116, 35, kNoRT, C | N | U},
    {116, "ATC", 16, 4, 4, 1, 123, 3, 1, 8, 116, 36, kNoRT, C | N | U},
    {117, "ETC", 8, 4, 4, 1, 125, 3, 0, 8, 123, 34, kNoRT, C | N | U | B},
    {118, "ETC2", 8, 4, 4, 1, 125, 3, 0, 4, 122, 45, kNoRT, C | S | N | U | B},
    {119, "ETC2", 8, 4, 4, 1, 125, 3, 0, 8, 123, 45, kNoRT, C | N | U | B},
    {120, "ETC2 punchthrough", 8, 4, 4, 1, 123, 3, 1, 4, 122, 46, kNoRT, C | S | N | U | B},
    {121, "ETC2 punchthrough", 8, 4, 4, 1, 123, 3, 1, 8, 123, 46, kNoRT, C | N | U | B},
    {122, "ETC2", 16, 4, 4, 1, 123, 3, 1, 4, 122, 47, kNoRT, C | S | N | U | B},
    {123, "ETC2", 16, 4, 4, 1, 123, 3, 1, 8, 123, 47, kNoRT, C | N | U | B},
    {124, "EAC", 8, 4, 4, 1, 445, 1, 0, 5, 0, 41, kNoRT, C | N | U | B},
    {125, "EAC", 8, 4, 4, 1, 445, 1, 0, 10, 0, 42, kNoRT, C | N | Sg | B},
    {126, "EAC", 16, 4, 4, 1, 145, 2, 0, 6, 0, 43, kNoRT, C | N | U | B},
    {127, "EAC", 16, 4, 4, 1, 145, 2, 0, 10, 0, 44, kNoRT, C | N | Sg | B},
    {140, "YUV", 2, 2, 2, 2, 4445, 3, 0, 0, 0, 21, kNoRT, 0},
    {141, "RGBA4", 2, 1, 1, 1, 123, 3, 1, 55, 141, 13, 7, P | N | U},
    {142, "RGBA4", 2, 1, 1, 1, 123, 3, 1, 55, 142, 13, 9, P | N | U},
    {143, "RGBA4", 2, 1, 1, 1, 123, 3, 1, 55, 0, 13, 1, P | N | U | D},
    {144, "RGBA4", 2, 1, 1, 1, 123, 3, 1, 55, 0, 13, 3, P | N | U | D},
    {145, "Video", 2, 2, 2, 2, 4445, 3, 0, 0, 0, 0, 21, 0},
};

// Components written as digits, the first digit first: 123 is 0, 1, 2, 3.
void SetComponents(FormatDesc& desc, int digits)
{
    // Digits are taken from the right, so the array fills from its last element down. A missing
    // leading digit becomes 0: 445 gives 0, 4, 4, 5.
    for (int i = 3; i >= 0; --i, digits /= 10)
        desc.components[i] = uint32_t(digits % 10);
}

// Builds the display name in three steps: the components or the row's own name, then the bits per
// component or the compression scheme, then the number type. An uncompressed RGBA format of 4
// bytes with kFmtNorm and kFmtUnsigned becomes "RGBA8 UNorm".
core::string BuildName(const FormatDesc& desc, GraphicsFormat format)
{
    if (format == kFormatNone)
        return "None";
    // Both video-style formats share this name and get no number type.
    if (format == kFormatYUV || format == kFormatYUV2)
        return "YUV";
    core::string name;
    // A packed format takes its row name, because its components may differ in width and one bit
    // count could not describe them.
    if (desc.flags & kFmtPacked)
        name = desc.name;
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        name = "Alpha";
    else
    {
        static const char* const kLetters[6] = {"R", "G", "B", "A", "", ""};
        // Ids 4 and 5 add no letter, so 2105 spells BGR. An id above 5 is treated as 4, which
        // keeps the index inside the array.
        for (uint32_t id : desc.components)
            name += kLetters[id < 6 ? id : 4];
    }
    const int components = desc.colorComponents + desc.alphaComponents;
    if (desc.flags & kFmtCompressed)
    {
        name += " Compressed ";
        name += desc.name;
    }
    else if (!(desc.flags & kFmtPacked))
        name += std::to_string(components > 0 ? desc.blockSize * 8 / components : 0).c_str();
    // Rows for depth and stencil already carry their number types in the name, as in "D24 UInt S8
    // UInt", so nothing more is added.
    if (desc.flags & (kFmtDepth | kFmtStencil))
        return name;
    const uint32_t f = desc.flags;
    // Floating-point formats lack kFmtNorm and so count as integer here. The chain below must
    // therefore test kFmtIEEE754 before it uses this value.
    const bool integer = !(f & kFmtNorm) || (f & kFmtInteger);
    // Tested before the normalised cases, because sRGB formats also carry kFmtNorm and
    // kFmtUnsigned and would otherwise end in UNorm.
    if (f & kFmtSrgb)
        name += " sRGB";
    else if ((f & kFmtIEEE754) && (f & kFmtUnsigned))
        name += " UFloat";
    else if ((f & kFmtIEEE754) && (f & kFmtSigned))
        name += " SFloat";
    else if ((f & kFmtNorm) && (f & kFmtUnsigned))
        name += " UNorm";
    else if ((f & kFmtNorm) && (f & kFmtSigned))
        name += " SNorm";
    else if (integer && (f & kFmtUnsigned))
        name += " UInt";
    else if (integer && (f & kFmtSigned))
        name += " SInt";
    return name;
}

// Both arrays use the format value as index. The strings live as long as the table, which is what
// allows GetFormatName to return a bare pointer.
struct Table
{
    FormatDesc descs[kGraphicsFormatCount];
    core::string names[kGraphicsFormatCount];
    Table();
};

// Turns the plain numbers of a row into a description. The parameters follow the order of the
// columns in Row, apart from the name and flags, which come last.
FormatDesc Make(int bytes, int bw, int bh, int bd, int components, int colour, int alpha, int fallback, int alphaFormat,
                int textureFormat, int renderTextureFormat, const char* name, uint32_t flags)
{
    FormatDesc desc{};
    // The sizes and counts used in this table are at most 32, so narrowing them to a byte loses
    // nothing.
    desc.blockSize = uint8_t(bytes);
    desc.blockWidth = uint8_t(bw);
    desc.blockHeight = uint8_t(bh);
    desc.blockDepth = uint8_t(bd);
    SetComponents(desc, components);
    desc.colorComponents = uint8_t(colour);
    desc.alphaComponents = uint8_t(alpha);
    desc.fallbackFormat = GraphicsFormat(fallback);
    desc.alphaFormat = GraphicsFormat(alphaFormat);
    desc.textureFormat = TextureFormat(textureFormat);
    desc.renderTextureFormat = RenderTextureFormat(renderTextureFormat);
    desc.name = name;
    desc.flags = flags;
    return desc;
}

Table::Table()
{
    // The entry for no format, also returned for values out of range. Its block size is 0 but its
    // block edges are 1, so dividing by an edge stays possible.
    descs[0] = Make(0, 1, 1, 1, 4445, 0, 0, 0, 0, 0, kNoRT, "None", 0);
    // 1 to 52: 13 groups of R, RG, RGB and RGBA.
    struct Group
    {
        // Width of one component; the block size follows from it and the number of components.
        int bits;
        uint32_t flags;
        int rgbaFallback;
        // When true, the R, RG and RGB members fall back to the RGBA member of their own group;
        // when false, they have no fallback.
        bool membersFallBack;
        // One entry per member, in the order R, RG, RGB, RGBA, as in the array below it.
        int textureFormats[4];
        int renderTextureFormats[4];
    };
    const int x = kNoRT;
    const Group groups[13] = {
        {8, S | N | U, 0, true, {63, 62, 3, 4}, {16, 25, x, 0}},
        {8, N | U, 0, true, {63, 62, 3, 4}, {16, 25, x, 0}},
        {8, N | Sg, 0, true, {0, 0, 0, 0}, {x, x, x, x}},
        {8, U | I, 0, true, {0, 0, 0, 0}, {x, x, x, x}},
        {8, Sg | I, 0, true, {0, 0, 0, 0}, {x, x, x, x}},
        {16, N | U, 0, true, {0, 0, 0, 0}, {x, 23, x, 10}},
        {16, N | Sg, 0, true, {0, 0, 0, 0}, {x, x, x, x}},
        {16, U | I, 0, true, {0, 0, 0, 0}, {x, x, x, 24}},
        {16, Sg | I, 0, true, {0, 0, 0, 0}, {x, x, x, x}},
        {32, U | I, 0, false, {0, 0, 0, 0}, {x, x, x, x}},
        {32, Sg | I, 0, false, {0, 0, 0, 0}, {19, 18, x, 17}},
        {16, Sg | F, 52, true, {15, 16, 0, 17}, {15, 13, x, 2}},
        {32, Sg | F, 0, true, {18, 19, 23, 20}, {14, 12, x, 11}},
    };
    for (int g = 0; g < 13; ++g)
        for (int m = 0; m < 4; ++m)
        {
            // Four consecutive values per group, starting at 1: group 1 holds 5 to 8, and its RGBA
            // member is 1 + 4 + 3 = 8.
            const int value = 1 + 4 * g + m;
            const int rgba = 1 + 4 * g + 3;
            const Group& group = groups[g];
            // In group 11, which starts at 45, the first three members fall back to 48, and 48
            // falls back to 52. In group 12 the RGBA member, 52, has no fallback, so the chain
            // ends there.
            const int fallback = m == 3 ? group.rgbaFallback : (group.membersFallBack ? rgba : 0);
            // Two components of 16 bits make 2 * 16 / 8 = 4 bytes. The RGBA member counts as three
            // colour components and one alpha; the others have colour only. The component ids
            // passed as 0 are replaced just below.
            descs[value] = Make((m + 1) * group.bits / 8, 1, 1, 1, 0, m == 3 ? 3 : m + 1, m == 3 ? 1 : 0, fallback,
                                rgba, group.textureFormats[m], group.renderTextureFormats[m], "", group.flags);
            // Component ids per member. Positions a member lacks hold 4, or 5 in the alpha place,
            // and both are left out of the name.
            static const uint32_t kIds[4][4] = {{0, 4, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}};
            for (int i = 0; i < 4; ++i)
                descs[value].components[i] = kIds[m][i];
        }
    // Each row goes to its own value, so the gap from 128 to 139 remains for the loop that
    // follows.
    for (const Row& r : kRows)
        descs[r.value] = Make(r.bytes, r.bw, r.bh, r.bd, r.components, r.colour, r.alpha, r.fallback, r.alphaFormat,
                              r.textureFormat, r.renderTextureFormat, r.name, r.flags);
    // 128 to 139: ASTC, an sRGB and an unsigned-normalised format per block size.
    const int kEdges[6] = {4, 5, 6, 8, 10, 12};
    static const char* const kASTCNames[6] = {"ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12"};
    for (int i = 0; i < 6; ++i)
        for (int srgb = 0; srgb < 2; ++srgb)
        {
            // The sRGB format comes first in each pair: for 6 by 6 blocks, where i is 2, it is 132
            // and its linear twin 133.
            const int value = 128 + 2 * i + (1 - srgb);
            // Each block takes 16 bytes whatever its edges, so larger blocks mean fewer bits per
            // pixel. The sRGB member falls back to 4, the other to 8, and both share texture
            // format 48 + i.
            descs[value] = Make(16, kEdges[i], kEdges[i], 1, 123, 3, 1, srgb ? 4 : 8, value, 48 + i, kNoRT,
                                kASTCNames[i], C | N | U | (srgb ? S : 0));
        }
    // A separate pass at the end, because BuildName reads the finished description, including the
    // component ids that are set after Make.
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        names[f] = BuildName(descs[f], GraphicsFormat(f));
}

const Table& GetTable()
{
    // A function-local static: built once, thread-safely, on first use.
    static const Table s_Table;
    return s_Table;
}
} // namespace graphics_format_detail

// The reference points into the static table, so callers may keep it and must not free it.
const FormatDesc& GetDesc(GraphicsFormat format)
{
    const graphics_format_detail::Table& table = graphics_format_detail::GetTable();
    // The cast turns a negative value into a very large one, so a single comparison rejects both
    // ends of the range.
    if (uint32_t(format) >= uint32_t(kGraphicsFormatCount))
        return table.descs[kFormatNone];
    return table.descs[format];
}

// The returned pointer belongs to the table's string and stays valid after the call; an unknown
// format gives "None".
const char* GetFormatName(GraphicsFormat format)
{
    if (uint32_t(format) >= uint32_t(kGraphicsFormatCount))
        format = kFormatNone;
    return graphics_format_detail::GetTable().names[format].c_str();
}

// Returns a string of its own, for callers that want to extend or keep the text; GetFormatName
// lends the table's.
core::string GetGraphicsFormatString(GraphicsFormat format)
{
    if (uint32_t(format) >= uint32_t(kGraphicsFormatCount))
        format = kFormatNone;
    return graphics_format_detail::GetTable().names[format];
}

bool IsCompressedFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtCompressed) != 0;
}

bool IsDepthFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtDepth) != 0;
}

// A combined format such as "D24 UInt S8 UInt" carries both flags, so it answers true here and in
// IsDepthFormat.
bool IsStencilFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtStencil) != 0;
}

// True for any width, including packed formats such as RG11B10 and compressed ones such as BC6H,
// which IsFloatFormat and IsHalfFormat leave out.
bool IsIEEE754Format(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtIEEE754) != 0;
}

namespace graphics_format_detail
{
int BytesPerComponent(const FormatDesc& desc)
{
    const int components = desc.colorComponents + desc.alphaComponents;
    // The division drops the remainder: RG11B10 has 4 bytes for three components and gives 1, so
    // it counts as neither float nor half. No components gives 0.
    return components > 0 ? desc.blockSize / components : 0;
}
} // namespace graphics_format_detail

bool IsFloatFormat(GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    // Four bytes per component means 32-bit floats. "D32 SFloat S8 UInt" also passes, since its 8
    // bytes are shared by two components.
    return (desc.flags & kFmtIEEE754) && graphics_format_detail::BytesPerComponent(desc) == 4;
}

bool IsHalfFormat(GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    // Two bytes per component: the 16-bit float group passes, for example 8 bytes over four
    // components.
    return (desc.flags & kFmtIEEE754) && graphics_format_detail::BytesPerComponent(desc) == 2;
}

bool IsIntegerFormat(GraphicsFormat format)
{
    const uint32_t flags = GetDesc(format).flags;
    // A missing kFmtNorm is enough, so floating-point formats and kFormatNone answer true as well.
    return !(flags & kFmtNorm) || (flags & kFmtInteger);
}

bool IsSRGBFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtSrgb) != 0;
}

bool IsAlphaOnlyFormat(GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    // Both counts matter: RGBA formats also have one alpha component, but three of colour.
    return desc.alphaComponents == 1 && desc.colorComponents == 0;
}

int GetColorComponentCount(GraphicsFormat format)
{
    // Depth and stencil count as colour components here: "D24 UInt S8 UInt" gives 2 and "D16 UInt"
    // gives 1.
    return GetDesc(format).colorComponents;
}

int GetAlphaComponentCount(GraphicsFormat format)
{
    return GetDesc(format).alphaComponents;
}

int GetBlockSize(GraphicsFormat format)
{
    // Bytes per block. For a format with blocks of one pixel this is also the size of a pixel.
    return GetDesc(format).blockSize;
}

TextureFormat GetTextureFormat(GraphicsFormat format)
{
    // The way back is not unique: formats 3 and 7 both give texture format 3, so whether the
    // format was sRGB is lost.
    return GetDesc(format).textureFormat;
}

int ComputeMinMipmapWidth(GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    // Only the PVRTC, ETC, ETC2 and EAC rows carry this flag. DXT and BC formats return 1, and
    // ComputeMipmapSize rounds those up to whole blocks itself.
    if (!(desc.flags & kFmtBlockMin))
        return 1;
    // The largest block edge serves for width and height alike: 16 for the 16 by 8 blocks of PVRTC
    // 2BPP, 4 for ETC.
    return std::max<int>(std::max<int>(desc.blockWidth, desc.blockHeight), desc.blockDepth);
}

// Counts how often the largest edge can be halved down to 1, plus the full-size level. An edge of
// 100 goes 100, 50, 25, 12, 6, 3, 1, which is 7 levels; the smaller edges do not matter.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    const int largest = std::max(std::max(width, height), depth);
    if (largest <= 0)
        return 0;
    int count = 1;
    for (unsigned v = unsigned(largest); v > 1; v >>= 1)
        ++count;
    return count;
}

// Size in bytes of one 2D level, by one of three routes: bits per pixel, whole blocks, or plain
// pixels. An empty or negative size gives 0.
size_t ComputeMipmapSize(int width, int height, GraphicsFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const FormatDesc& desc = GetDesc(format);
    const int m = ComputeMinMipmapWidth(format);
    // Widened to 64 bits before the products below, which could overflow an int for large
    // textures.
    const uint64_t w = uint64_t(std::max(width, m)), h = uint64_t(std::max(height, m));
    // The formats are picked by ranges of enum values, so each range must stay contiguous and free
    // of other kinds of format.
    const bool bitsPerPixel = (format >= kFormatRGB_PVRTC_2Bpp_SRGB && format <= kFormatRGBA_PVRTC_4Bpp_UNorm) ||
                              (format >= kFormatRGB_ETC_UNorm && format <= kFormatRG_EAC_SNorm);
    if (bitsPerPixel)
    {
        // Block bits shared out over the pixels: PVRTC 2BPP gives 32 * 8 / 16 / 8 = 2, and an
        // 8-byte ETC block gives 64 / 4 / 4 = 4.
        const uint64_t bits = uint64_t(desc.blockSize) * 8 / desc.blockWidth / desc.blockHeight;
        // Adding 7 rounds up to a whole byte. A 4 by 4 level in PVRTC 2BPP has already been raised
        // to 16 by 16, so it takes 2 * 256 / 8 = 64 bytes.
        return size_t((bits * std::max<uint64_t>(w, desc.blockWidth) * std::max<uint64_t>(h, desc.blockHeight) + 7) /
                      8);
    }
    // Edges round up to whole blocks: 5 by 5 pixels in DXT1 need 2 * 2 blocks of 8 bytes, 32 in
    // all, and a single pixel still takes one block.
    if (desc.flags & kFmtCompressed)
        return size_t((h + desc.blockHeight - 1) / desc.blockHeight * ((w + desc.blockWidth - 1) / desc.blockWidth) *
                      desc.blockSize);
    return size_t(w * h * desc.blockSize);
}

// A volume is stored as full 2D slices, so the size of one slice is multiplied by the depth; the
// block depth plays no part.
size_t ComputeMipmapSize(int width, int height, int depth, GraphicsFormat format)
{
    if (depth <= 0)
        return 0;
    return ComputeMipmapSize(width, height, format) * size_t(depth);
}

void PrintWarningAboutDecompressingTexture(GraphicsFormat format)
{
    // Only logs the message; the decompression itself is left to the caller.
    printf_console("WARNING: %s format is not supported, decompressing texture\n", GetFormatName(format));
}

MSAALevelDesc GetMSAALevelDesc(MSAALevel level)
{
    switch (level)
    {
    case kMSAALevel2:
        return {5, 2};
    case kMSAALevel4:
        return {6, 4};
    case kMSAALevel8:
        return {7, 8};
    // Levels without a case of their own share this entry, so the function returns a description
    // whatever it is given.
    default:
        return {4, 1};
    }
}

namespace graphics_format_detail
{
// (linear, sRGB) per render-texture format; the owners of textures fill the rest.
const GraphicsFormat kRenderTextureFormats[kRenderTextureFormatCount][2] = {
    {kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_SRGB},            // 0 the default format
    {kFormatNone, kFormatNone},                               // 1 depth
    {kFormatR16G16B16A16_SFloat, kFormatR16G16B16A16_SFloat}, // 2 the default HDR format
};
// (linear, sRGB) per texture format; 0 where there is none.
const GraphicsFormat kTextureFormats[kTextureFormatCount][2] = {
    {GraphicsFormat(0), GraphicsFormat(0)},     // 0
    {GraphicsFormat(61), GraphicsFormat(0)},    // 1
    {GraphicsFormat(75), GraphicsFormat(0)},    // 2
    {GraphicsFormat(7), GraphicsFormat(3)},     // 3
    {GraphicsFormat(8), GraphicsFormat(4)},     // 4
    {GraphicsFormat(85), GraphicsFormat(84)},   // 5
    {GraphicsFormat(86), GraphicsFormat(0)},    // 6
    {GraphicsFormat(53), GraphicsFormat(0)},    // 7
    {GraphicsFormat(65), GraphicsFormat(63)},   // 8
    {GraphicsFormat(62), GraphicsFormat(0)},    // 9
    {GraphicsFormat(94), GraphicsFormat(93)},   // 10
    {GraphicsFormat(96), GraphicsFormat(95)},   // 11
    {GraphicsFormat(98), GraphicsFormat(97)},   // 12
    {GraphicsFormat(55), GraphicsFormat(0)},    // 13
    {GraphicsFormat(66), GraphicsFormat(64)},   // 14
    {GraphicsFormat(45), GraphicsFormat(0)},    // 15
    {GraphicsFormat(46), GraphicsFormat(0)},    // 16
    {GraphicsFormat(48), GraphicsFormat(0)},    // 17
    {GraphicsFormat(49), GraphicsFormat(0)},    // 18
    {GraphicsFormat(50), GraphicsFormat(0)},    // 19
    {GraphicsFormat(52), GraphicsFormat(0)},    // 20
    {GraphicsFormat(140), GraphicsFormat(0)},   // 21
    {GraphicsFormat(59), GraphicsFormat(0)},    // 22
    {GraphicsFormat(51), GraphicsFormat(0)},    // 23
    {GraphicsFormat(103), GraphicsFormat(0)},   // 24
    {GraphicsFormat(106), GraphicsFormat(105)}, // 25
    {GraphicsFormat(99), GraphicsFormat(0)},    // 26
    {GraphicsFormat(101), GraphicsFormat(0)},   // 27
    {GraphicsFormat(94), GraphicsFormat(93)},   // 28
    {GraphicsFormat(98), GraphicsFormat(97)},   // 29
    {GraphicsFormat(108), GraphicsFormat(107)}, // 30
    {GraphicsFormat(112), GraphicsFormat(111)}, // 31
    {GraphicsFormat(110), GraphicsFormat(109)}, // 32
    {GraphicsFormat(114), GraphicsFormat(113)}, // 33
    {GraphicsFormat(117), GraphicsFormat(118)}, // 34
    {GraphicsFormat(115), GraphicsFormat(0)},   // 35
    {GraphicsFormat(116), GraphicsFormat(0)},   // 36
    {GraphicsFormat(0), GraphicsFormat(0)},     // 37
    {GraphicsFormat(0), GraphicsFormat(0)},     // 38
    {GraphicsFormat(0), GraphicsFormat(0)},     // 39
    {GraphicsFormat(0), GraphicsFormat(0)},     // 40
    {GraphicsFormat(124), GraphicsFormat(0)},   // 41
    {GraphicsFormat(125), GraphicsFormat(0)},   // 42
    {GraphicsFormat(126), GraphicsFormat(0)},   // 43
    {GraphicsFormat(127), GraphicsFormat(0)},   // 44
    {GraphicsFormat(119), GraphicsFormat(118)}, // 45
    {GraphicsFormat(121), GraphicsFormat(120)}, // 46
    {GraphicsFormat(123), GraphicsFormat(122)}, // 47
    {GraphicsFormat(129), GraphicsFormat(128)}, // 48
    {GraphicsFormat(131), GraphicsFormat(130)}, // 49
    {GraphicsFormat(133), GraphicsFormat(132)}, // 50
    {GraphicsFormat(135), GraphicsFormat(134)}, // 51
    {GraphicsFormat(137), GraphicsFormat(136)}, // 52
    {GraphicsFormat(139), GraphicsFormat(138)}, // 53
    {GraphicsFormat(129), GraphicsFormat(128)}, // 54
    {GraphicsFormat(131), GraphicsFormat(130)}, // 55
    {GraphicsFormat(133), GraphicsFormat(132)}, // 56
    {GraphicsFormat(135), GraphicsFormat(134)}, // 57
    {GraphicsFormat(137), GraphicsFormat(136)}, // 58
    {GraphicsFormat(139), GraphicsFormat(138)}, // 59
    {GraphicsFormat(117), GraphicsFormat(0)},   // 60
    {GraphicsFormat(123), GraphicsFormat(0)},   // 61
    {GraphicsFormat(6), GraphicsFormat(6)},     // 62
    {GraphicsFormat(5), GraphicsFormat(5)},     // 63
    {GraphicsFormat(117), GraphicsFormat(118)}, // 64
    {GraphicsFormat(123), GraphicsFormat(122)}, // 65
};
} // namespace graphics_format_detail

GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
        return kFormatNone;
    // The sRGB column is taken as it stands, with no fallback to the linear one. That is why the
    // half-float row repeats its format in both columns.
    return graphics_format_detail::kRenderTextureFormats[format][sRGB ? 1 : 0];
}

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    // Checked before the lookup, since the value is used directly as an array index.
    if (format < 0 || format >= kTextureFormatCount)
        return kFormatNone;
    const GraphicsFormat* entry = graphics_format_detail::kTextureFormats[format];
    // Without an sRGB twin the linear format is returned even when sRGB was asked for: texture
    // format 17 gives 48 either way, while 4 gives 8 or, for sRGB, 4.
    return sRGB && entry[1] != kFormatNone ? entry[1] : entry[0];
}
