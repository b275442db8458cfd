/*
 * Translates engine enumeration numbers into Metal's through switches and constant tables, each
 * lookup standing on its own. Texture and render-texture formats carry a linear and an sRGB
 * answer, chosen at the end by a flag, and a pixel format of 0 means that there is no match. The
 * later queries take the resulting pixel format and classify it by number, so a format added to
 * the first tables may also need an entry in the block size and renderable lists.
 */
#include "Runtime/GfxDevice/metal/MetalFormats.h"

#include <algorithm>

namespace metal
{
// Several engine formats can share one pixel format, in which case the caller has to convert its
// data first. Format 3 with sRGB set returns 71 and writes 4 to convertTo.
MTLPixelFormat PixelFormat(TextureFormat format, bool sRGB, TextureFormat* convertTo)
{
    // Starts as the input, so a format that needs no conversion, or one that is not listed at all,
    // reports itself.
    TextureFormat out = format;
    // Both stay 0 for a number that no case handles, and the caller gets 0 as "no such format".
    MTLPixelFormat linear = 0, srgb = 0;
    const int f = int(format);
    switch (f)
    {
    case 1:
        linear = srgb = 1;
        break;
    case 2:
    case 13:
        linear = srgb = 42;
        out = TextureFormat(13);
        break;
    case 3:
    case 4:
    case 5:
    case 8:
        linear = 70;
        srgb = 71;
        out = TextureFormat(4);
        break;
    case 6:
    case 20:
        linear = srgb = 125;
        break;
    case 7:
        linear = srgb = 40;
        break;
    case 9:
        linear = srgb = 20;
        break;
    case 14:
        linear = 80;
        srgb = 81;
        break;
    case 15:
        linear = srgb = 25;
        break;
    case 16:
        linear = srgb = 65;
        break;
    case 17:
        linear = srgb = 115;
        break;
    case 18:
        linear = srgb = 55;
        break;
    case 19:
        linear = srgb = 105;
        break;
    case 21:
        linear = srgb = 240;
        break;
    case 22:
        linear = srgb = 93;
        break;
    case 30:
        linear = 160;
        srgb = 161;
        break;
    case 31:
        linear = 164;
        srgb = 165;
        break;
    case 32:
        linear = 162;
        srgb = 163;
        break;
    case 33:
        linear = 166;
        srgb = 167;
        break;
    case 34:
    case 45:
        linear = 180;
        srgb = 181;
        break;
    case 41:
        linear = srgb = 170;
        break;
    case 42:
        linear = srgb = 172;
        break;
    case 43:
        linear = srgb = 174;
        break;
    case 44:
        linear = srgb = 176;
        break;
    case 46:
        linear = 182;
        srgb = 183;
        break;
    case 47:
        linear = 178;
        srgb = 179;
        break;
    case 62:
        linear = 30;
        srgb = 31;
        break;
    case 63:
        linear = 10;
        srgb = 11;
        break;
    default:
        // Two consecutive runs of six share the same six entries, so the remainder picks the
        // block: 55 gives (55 - 48) % 6 = 1, hence 206 linear or 188 sRGB.
        if (f >= 48 && f <= 59)
        {
            static const MTLPixelFormat kLinear[6] = {204, 206, 208, 212, 216, 218};
            static const MTLPixelFormat kSRGB[6] = {186, 188, 190, 194, 198, 200};
            const int block = (f - 48) % 6;
            linear = kLinear[block];
            srgb = kSRGB[block];
        }
        break;
    }
    // The conversion target is optional; pass null when only the pixel format matters.
    if (convertTo != nullptr)
        *convertTo = out;
    return sRGB ? srgb : linear;
}

MTLPixelFormat RTPixelFormat(RenderTextureFormat format, bool sRGB)
{
    // Both tables are indexed by the engine value and must stay in step with its order. They
    // differ only where an sRGB twin is listed, such as index 7 with 70 and 71; elsewhere the sRGB
    // flag changes nothing.
    static const MTLPixelFormat kLinear[kRenderTextureFormatCount] = {80,  0,   115, 0,  40,  42, 41,  70,  90,  92,
                                                                      110, 125, 105, 65, 55,  25, 10,  123, 103, 53,
                                                                      80,  0,   92,  60, 113, 30, 552, 554};
    static const MTLPixelFormat kSRGB[kRenderTextureFormatCount] = {81,  0,   115, 0,  40,  42, 41,  71,  90,  92,
                                                                    110, 125, 105, 65, 55,  25, 11,  123, 103, 53,
                                                                    81,  0,   92,  60, 113, 31, 553, 555};
    const int index = int(format);
    // A negative or too large value would read outside the tables, so it gets the same 0 as an
    // entry without a format.
    if (index < 0 || index >= kRenderTextureFormatCount)
        return 0;
    return sRGB ? kSRGB[index] : kLinear[index];
}

MTLPixelFormat DepthPixelFormat(DepthBufferFormat format)
{
    // The depth precision asked for is not distinguished: everything but "none" becomes 32-bit
    // float. Stencil is a separate format, so a depth-stencil request needs StencilPixelFormat as
    // well.
    return format != kDepthFormatNone ? MTLPixelFormatDepth32Float : MTLPixelFormatInvalid;
}

MTLPixelFormat StencilPixelFormat(DepthBufferFormat format)
{
    return format == kDepthFormatMin24bits_Stencil ? MTLPixelFormatStencil8 : MTLPixelFormatInvalid;
}

// Not a full inverse of PixelFormat: 70 and 71 both give 4, so the sRGB property is lost, and an
// unlisted pixel format falls back to 14.
TextureFormat OrreryTextureFormat(MTLPixelFormat format)
{
    switch (format)
    {
    case 70:
    case 71:
        return TextureFormat(4);
    case 115:
        return TextureFormat(17);
    case 125:
        return TextureFormat(20);
    default:
        return TextureFormat(14);
    }
}

bool IsPVRTCFormat(MTLPixelFormat format)
{
    // Covers exactly the values that PixelFormat returns for engine formats 30 to 33, linear and
    // sRGB.
    return format >= 160 && format <= 167;
}

uint32_t TextureFormatBlockSize(MTLPixelFormat format)
{
    // Quick exit for numbers outside the compressed range handled below. Unassigned numbers inside
    // it, such as 187, reach the default and also give 1.
    if (format < 160 || format > 218)
        return 1;
    switch (format)
    {
    case 160:
    case 161:
    case 164:
    case 165:
        return 16;
    case 162:
    case 163:
    case 166:
    case 167:
        return 8;
    case 170:
    case 172:
    case 174:
    case 176:
    case 178:
    case 179:
    case 180:
    case 181:
    case 182:
    case 183:
        return 4;
    case 186:
    case 204:
        return 4;
    case 188:
    case 206:
        return 5;
    case 190:
    case 208:
        return 6;
    case 194:
    case 212:
        return 8;
    case 198:
    case 216:
        return 10;
    case 200:
    case 218:
        return 12;
    default:
        return 1;
    }
}

namespace
{
// Membership alone decides, by a linear search, so the order of the entries has no effect.
const MTLPixelFormat kRenderable[] = {10, 11, 20, 25, 30, 31, 40,  41,  42,  53,  55,  60,  65,  70,
                                      71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 554};
}

bool IsColorRenderable(MTLPixelFormat format)
{
    return std::find(std::begin(kRenderable), std::end(kRenderable), format) != std::end(kRenderable);
}

bool SupportsBlending(MTLPixelFormat format)
{
    // Being renderable is a precondition; the four exceptions can be drawn into but not blended.
    return IsColorRenderable(format) && format != 53 && format != 103 && format != 123 && format != 125;
}

MTLCompareFunction CompareFunction(int engineFunction)
{
    // Disabled compares always pass.
    static const MTLCompareFunction kTable[9] = {
        MTLCompareFunctionAlways,   MTLCompareFunctionNever,        MTLCompareFunctionLess,
        MTLCompareFunctionEqual,    MTLCompareFunctionLessEqual,    MTLCompareFunctionGreater,
        MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways};
    // Numbers outside 0 to 8 behave like a disabled compare instead of reading past the table.
    return engineFunction >= 0 && engineFunction < 9 ? kTable[engineFunction] : MTLCompareFunctionAlways;
}

MTLCompareFunction DepthCompareFunction(int engineFunction)
{
    // Less and greater change places, with or without equality, while the other entries match
    // CompareFunction. Engine value 2 is Less there and Greater here, because with reversed depth
    // the nearer fragment has the larger value.
    static const MTLCompareFunction kTable[9] = {
        MTLCompareFunctionAlways,   MTLCompareFunctionNever,        MTLCompareFunctionGreater,
        MTLCompareFunctionEqual,    MTLCompareFunctionGreaterEqual, MTLCompareFunctionLess,
        MTLCompareFunctionNotEqual, MTLCompareFunctionLessEqual,    MTLCompareFunctionAlways};
    return engineFunction >= 0 && engineFunction < 9 ? kTable[engineFunction] : MTLCompareFunctionAlways;
}

uint32_t StencilOperation(int engineOperation)
{
    // Metal: 0 keep, 1 zero, 2 replace, 3 incr-clamp, 4 decr-clamp, 5 invert, 6 incr-wrap, 7 decr-wrap.
    return engineOperation >= 0 && engineOperation < 8 ? uint32_t(engineOperation) : 0u;
}

MTLPrimitiveType Topology(int enginePrimitive)
{
    // 0, 2 and unknown numbers all end in the default and draw as a triangle list.
    switch (enginePrimitive)
    {
    case 1:
        return MTLPrimitiveTypeTriangleStrip;
    case 3:
        return MTLPrimitiveTypeLine;
    case 4:
        return MTLPrimitiveTypeLineStrip;
    case 5:
        return MTLPrimitiveTypePoint;
    default:
        return MTLPrimitiveTypeTriangle; // quads arrive as triangles
    }
}
} // namespace metal
