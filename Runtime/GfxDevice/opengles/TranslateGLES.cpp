/*
 * Translates the engine's enum values into the numbers OpenGL ES and desktop GL take, and some of
 * them back again. Pixel formats carry most of the logic: a description for a given device comes
 * first from the rows that depend on its level and extensions, then from the level-independent
 * tables, and OpenGL ES 2.0 may finally have its sized internal format replaced by an unsized one.
 * The reverse lookup searches tables of its own and then reuses the forward lookup for compressed
 * formats. Blend, depth, stencil, topology, wrap and swizzle values go through small index tables
 * or switches with a fallback for unknown input. No mutable state is shared; the tables are
 * constant.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <GLES3/gl32.h>

#include <cstring>

namespace translate_gles_detail
{
// GL_EXT_texture_norm16's sized formats (not in the core headers).
constexpr uint32_t kGL_R16 = 0x822A;
constexpr uint32_t kGL_RG16 = 0x822C;
constexpr uint32_t kGL_RGB16 = 0x8054;
constexpr uint32_t kGL_RGBA16 = 0x805B;
} // namespace translate_gles_detail

namespace translate_gles_rows
{
// Values of extensions the core headers lack.
constexpr uint32_t kSR8 = 0x8FBD, kSRG8 = 0x8FBE;               // GL_EXT_texture_sRGB_R8 / _RG8
// Each of these serves as internal format and as pixel format, because an unsized upload in OpenGL
// ES 2.0 needs the two to be equal.
constexpr uint32_t kSRGB = 0x8C40, kSRGBAlpha = 0x8C42;         // GL_EXT_sRGB's unsized forms
constexpr uint32_t kR16SNorm = 0x8F98, kRG16SNorm = 0x8F99;     // GL_EXT_render_snorm / norm16
constexpr uint32_t kRGB16SNorm = 0x8F9A, kRGBA16SNorm = 0x8F9B; //
// Not the same number as the core GL_HALF_FLOAT, so the two cannot be swapped: OpenGL ES 2.0 knows
// half floats only by this extension value, later levels by the core one.
constexpr uint32_t kHalfFloatOES = 0x8D61;                      // GL_OES_texture_half_float
constexpr uint32_t kBGRA = 0x80E1, kBGRA8 = 0x93A1;             // GL_EXT_texture_format_BGRA8888
constexpr uint32_t kAlpha8 = 0x803C, kAlpha16 = 0x803E;         // sized alpha (GL_EXT_texture_storage)
constexpr uint32_t kDepth16Nonlinear = 0x8E2C;                  // GL_NV_depth_nonlinear
constexpr uint32_t kETC1 = 0x8D64;                              // GL_OES_compressed_ETC1_RGB8_texture
// Indexed by channel count minus one, so [0] is the one-channel form and [2] the three-channel
// one.
constexpr uint32_t kNorm16[4] = {0x822A, 0x822C, 0x8054, 0x805B};

// Entries are the codes TranslateGLES::Swizzle reads: 0 to 3 pick red, green, blue and alpha, 4
// gives zero and 5 gives one. {4, 4, 4, 0} therefore samples as (0, 0, 0, stored red).
constexpr uint8_t kRedAsAlpha[4] = {4, 4, 4, 0}; // alpha-only data stored in red
// Texels in B, G, R, A order are uploaded as if they were RGBA, which leaves blue in GL's red
// channel. Reading red from channel 2 and blue from channel 0 puts them right when sampling,
// without touching the pixels.
constexpr uint8_t kBGR[4] = {2, 1, 0, 3};        // blue first in memory

// Builds an uncompressed row. The texel size is looked up from the engine format and not from the
// GL triple, so the tables need no size column. A null swizzle leaves the description's default in
// place; otherwise exactly four codes are read from the pointer.
FormatDescGLES Row(uint32_t internalFormat, uint32_t format, uint32_t type, GraphicsFormat graphicsFormat,
                   const uint8_t* swizzle = nullptr)
{
    FormatDescGLES desc;
    desc.internalFormat = internalFormat;
    desc.format = format;
    desc.type = type;
    desc.bytesPerPixel = GetDesc(graphicsFormat).blockSize;
    if (swizzle != nullptr)
        for (int i = 0; i < 4; ++i)
            desc.swizzle[i] = swizzle[i];
    return desc;
}

// Tells whether the row's internal format may be replaced by its pixel format on OpenGL ES 2.0.
// The pixel type decides first, then the pixel format rules out the cases where that type has no
// unsized counterpart.
bool HasUnsizedForm(const FormatDescGLES& desc)
{
    // These two use GL_RED and GL_RG with unsigned bytes, just like the linear formats. Without
    // this early exit they would pass the switch below and become plain GL_RED or GL_RG, losing
    // their sRGB decoding.
    if (desc.internalFormat == kSR8 || desc.internalFormat == kSRG8)
        return false;
    switch (desc.type)
    {
    case GL_UNSIGNED_BYTE:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case kHalfFloatOES:
    case GL_FLOAT:
        // The same types also describe integer, stencil and 32-bit float depth rows. Those are
        // refused here: GL_R8UI, for example, has type GL_UNSIGNED_BYTE but pixel format
        // GL_RED_INTEGER, and keeps its sized form.
        return desc.format != GL_RED_INTEGER && desc.format != GL_RG_INTEGER && desc.format != GL_RGB_INTEGER &&
               desc.format != GL_RGBA_INTEGER && desc.format != GL_STENCIL_INDEX && desc.format != GL_DEPTH_COMPONENT;
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_INT:
        // Only depth passes with these types. The 16-bit normalised colour formats share
        // GL_UNSIGNED_SHORT and must stay sized, as must the 16-bit and 32-bit integer ones.
        return desc.format == GL_DEPTH_COMPONENT;
    case GL_UNSIGNED_INT_24_8:
        return desc.format == GL_DEPTH_STENCIL;
    default:
        return false;
    }
}

// The rows whose form depends on the level and the driver; false for the others.
bool ConditionalRow(GraphicsFormat format, const FormatConditionsGLES& c, FormatDescGLES& desc)
{
    // Sized internal formats are used from OpenGL ES 3 on, and on ES 2.0 when texture storage is
    // present, since glTexStorage calls accept no unsized format.
    const bool sized = !c.es2 || c.textureStorage;
    const uint32_t half = c.es2 ? kHalfFloatOES : GL_HALF_FLOAT;
    // On ES 2.0 without texture storage and without sRGB support, the sRGB rows below pair this
    // unsized value with plain GL_RGB. GetFormatDescGLES then overwrites the internal format with
    // GL_RGB, so such textures end up stored without sRGB decoding.
    const uint32_t srgb = sized ? GL_SRGB8 : kSRGB;
    const uint32_t srgbAlpha = sized ? GL_SRGB8_ALPHA8 : kSRGBAlpha;
    const uint32_t depth16 = c.depthNonlinear ? kDepth16Nonlinear : GL_DEPTH_COMPONENT16;
    switch (format)
    {
    case kFormatR8G8B8_SRGB:
        desc = Row(srgb, sized || !c.srgb ? GL_RGB : kSRGB, GL_UNSIGNED_BYTE, format);
        return true;
    case kFormatR8G8B8A8_SRGB:
        desc = Row(srgbAlpha, sized || !c.srgb ? GL_RGBA : kSRGBAlpha, GL_UNSIGNED_BYTE, format);
        return true;
    // The legacy formats hold alpha, red, green, blue in memory: uploads reorder each
    // texel to the RGBA GL takes (a swizzle cannot, as sRGB decodes before it).
    // The sRGB one is stored as sRGB with alpha: a three-channel form cannot take four.
    case kFormatRGBA_SRGB_Legacy:
        desc = Row(srgbAlpha, sized || !c.srgb ? GL_RGBA : kSRGBAlpha, GL_UNSIGNED_BYTE, format);
        desc.alphaFirst = true;
        return true;
    case kFormatRGBA_UNorm_Legacy:
        desc = Row(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, format);
        desc.alphaFirst = true;
        return true;
    case kFormatRGBA_SFloat_Legacy:
        desc = Row(GL_RGBA32F, GL_RGBA, GL_FLOAT, format);
        desc.alphaFirst = true;
        return true;
    case kFormatR16_SFloat:
    case kFormatR16G16_SFloat:
    case kFormatR16G16B16_SFloat:
    case kFormatR16G16B16A16_SFloat:
    {
        static const uint32_t kInternal[] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
        static const uint32_t kPixel[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
        // Indexes both tables by distance from the one-channel format, so the four half float enum
        // values must stay consecutive and in channel order. kFormatR16G16B16_SFloat gives 2,
        // hence GL_RGB16F with GL_RGB.
        const int i = format - kFormatR16_SFloat;
        desc = Row(kInternal[i], kPixel[i], half, format);
        return true;
    }
    case kFormatA8_UNorm:
        // With swizzles the alpha lives in a red texture and is moved when sampling. Without them
        // a real alpha format is needed: sized when texture storage will allocate it, otherwise
        // GL_ALPHA for both internal and pixel format.
        desc = c.swizzle ? Row(GL_R8, GL_RED, GL_UNSIGNED_BYTE, format, kRedAsAlpha)
                         : Row(c.textureStorage ? kAlpha8 : GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, format);
        return true;
    case kFormatB8G8R8_SRGB:
        desc = Row(srgb, sized || !c.srgb ? GL_RGB : kSRGB, GL_UNSIGNED_BYTE, format, kBGR);
        return true;
    case kFormatB8G8R8A8_SRGB:
        // Without swizzles no GL form takes sRGB texels in BGRA order: sRGB internal
        // formats want RGBA pixels, and BGRA pixels a BGRA internal format.
        desc = c.swizzle ? Row(srgbAlpha, GL_RGBA, GL_UNSIGNED_BYTE, format, kBGR) : FormatDescGLES();
        // Returns true even when the row is empty. The format has been decided here, and false
        // would send the caller on to the level-independent tables, which would be asked for a row
        // this device cannot use.
        return true;
    case kFormatB8G8R8A8_UNorm:
        // With swizzles the bytes go up as RGBA and are exchanged when sampling. Without them the
        // pixel format itself is BGRA, and the internal format follows the device: GL_RGBA8 on
        // desktop, the sized BGRA form for texture storage, and otherwise the unsized one, which
        // equals the pixel format.
        if (c.swizzle)
            desc = Row(sized ? GL_RGBA8 : GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, format, kBGR);
        else
            desc = Row(c.desktop ? GL_RGBA8 : (c.textureStorage ? kBGRA8 : kBGRA), kBGRA, GL_UNSIGNED_BYTE, format);
        return true;
    case kFormatD16_UNorm:
        desc = Row(depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, format);
        return true;
    case kFormatD24_UNorm:
        // A device without 24-bit depth gets the 16-bit form, and the pixel type changes along
        // with it from GL_UNSIGNED_INT to GL_UNSIGNED_SHORT.
        desc = c.depth24 ? Row(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, format)
                         : Row(depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, format);
        return true;
    case kFormatD24_UNorm_S8_UInt:
        // Without packed depth and stencil only the depth part is kept: the call goes round once
        // more as kFormatD24_UNorm, which may in turn drop to 16 bits. That case never calls back
        // here, so the recursion is one level deep.
        if (c.packedDepthStencil)
            desc = Row(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, format);
        else
            return ConditionalRow(kFormatD24_UNorm, c, desc);
        return true;
    case kFormatRGB_ETC_UNorm:
        // ETC2 decoders read ETC1 blocks unchanged, so later levels can load the same data under
        // the ETC2 name while ES 2.0 needs the ETC1 extension value. Format and type are 0 because
        // compressed uploads take neither.
        desc = Row(c.es2 ? kETC1 : GL_COMPRESSED_RGB8_ETC2, 0, 0, format);
        // Row has filled in the size of a whole block, which is not a size per pixel, so it is
        // cleared again.
        desc.bytesPerPixel = 0;
        desc.compressed = true;
        return true;
    default:
        return false;
    }
}

// The other plain rows that read the same at every level.
bool FixedRow(GraphicsFormat format, FormatDescGLES& desc)
{
    struct Fixed
    {
        GraphicsFormat format;
        uint32_t internalFormat, pixelFormat, type;
        const uint8_t* swizzle;
    };
    // Formats whose packed order already matches GL carry no swizzle. Those with blue where GL
    // expects red use kBGR: in kFormatB5G6R5_UNormPack16 blue sits in the top five bits, which
    // GL_UNSIGNED_SHORT_5_6_5 reads as red.
    static const Fixed kFixed[] = {
        {kFormatR8_SRGB, kSR8, GL_RED, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8G8_SRGB, kSRG8, GL_RG, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8G8B8_UNorm, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8_SNorm, GL_R8_SNORM, GL_RED, GL_BYTE, nullptr},
        {kFormatR8G8_SNorm, GL_RG8_SNORM, GL_RG, GL_BYTE, nullptr},
        {kFormatR8G8B8_SNorm, GL_RGB8_SNORM, GL_RGB, GL_BYTE, nullptr},
        {kFormatR8G8B8A8_SNorm, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, nullptr},
        {kFormatR8_UInt, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8G8_UInt, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8G8B8_UInt, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8G8B8A8_UInt, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr},
        {kFormatR8_SInt, GL_R8I, GL_RED_INTEGER, GL_BYTE, nullptr},
        {kFormatR8G8_SInt, GL_RG8I, GL_RG_INTEGER, GL_BYTE, nullptr},
        {kFormatR8G8B8_SInt, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, nullptr},
        {kFormatR8G8B8A8_SInt, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, nullptr},
        {kFormatR16G16B16_UNorm, kNorm16[2], GL_RGB, GL_UNSIGNED_SHORT, nullptr},
        {kFormatR16_SNorm, kR16SNorm, GL_RED, GL_SHORT, nullptr},
        {kFormatR16G16_SNorm, kRG16SNorm, GL_RG, GL_SHORT, nullptr},
        {kFormatR16G16B16_SNorm, kRGB16SNorm, GL_RGB, GL_SHORT, nullptr},
        {kFormatR16G16B16A16_SNorm, kRGBA16SNorm, GL_RGBA, GL_SHORT, nullptr},
        {kFormatR16_UInt, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr},
        {kFormatR16G16_UInt, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, nullptr},
        {kFormatR16G16B16_UInt, GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT, nullptr},
        {kFormatR16_SInt, GL_R16I, GL_RED_INTEGER, GL_SHORT, nullptr},
        {kFormatR16G16_SInt, GL_RG16I, GL_RG_INTEGER, GL_SHORT, nullptr},
        {kFormatR16G16B16_SInt, GL_RGB16I, GL_RGB_INTEGER, GL_SHORT, nullptr},
        {kFormatR16G16B16A16_SInt, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, nullptr},
        {kFormatR32_UInt, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr},
        {kFormatR32G32_UInt, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, nullptr},
        {kFormatR32G32B32_UInt, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, nullptr},
        {kFormatR32G32B32A32_UInt, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, nullptr},
        {kFormatR32G32B32_SInt, GL_RGB32I, GL_RGB_INTEGER, GL_INT, nullptr},
        {kFormatR32G32B32_SFloat, GL_RGB32F, GL_RGB, GL_FLOAT, nullptr},
        {kFormatA2B10G10R10_UIntPack32, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, nullptr},
        {kFormatE5B9G9R9_UFloatPack32, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, nullptr},
        {kFormatA16_UNorm, kNorm16[0], GL_RED, GL_UNSIGNED_SHORT, kRedAsAlpha},
        {kFormatB8G8R8_UNorm, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, kBGR},
        {kFormatB8G8R8_SNorm, GL_RGB8_SNORM, GL_RGB, GL_BYTE, kBGR},
        {kFormatB8G8R8A8_SNorm, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, kBGR},
        {kFormatB8G8R8_UInt, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, kBGR},
        {kFormatB8G8R8A8_UInt, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, kBGR},
        {kFormatB8G8R8_SInt, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, kBGR},
        {kFormatB8G8R8A8_SInt, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, kBGR},
        {kFormatB5G6R5_UNormPack16, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kBGR},
        {kFormatB5G5R5A1_UNormPack16, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, kBGR},
        {kFormatB4G4R4A4_UNormPack16, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kBGR},
        {kFormatA2R10G10B10_UNormPack32, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, kBGR},
        {kFormatA2R10G10B10_UIntPack32, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, kBGR},
        {kFormatD32_SFloat, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr},
        {kFormatD32_SFloat_S8_UInt, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, nullptr},
        {kFormatS8_UInt, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, nullptr},
    };
    // The 4-bit orders other than RGBA: GL's 4_4_4_4 holds red in the top bits.
    static const uint8_t kARGB[4] = {1, 2, 3, 0}, kABGR[4] = {3, 2, 1, 0};
    // Code 5 makes the unused X bits sample as alpha one, whatever the data holds there.
    static const uint8_t kBGRX[4] = {2, 1, 0, 5}, kRGBX[4] = {0, 1, 2, 5};
    static const Fixed kFourBit[] = {
        {kFormatA4R4G4B4_UNormPack16, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kARGB},
        {kFormatA4B4G4R4_UNormPack16, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kABGR},
        {kFormatB4G4R4X4_UNormPack16, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kBGRX},
        {kFormatR4G4B4X4_UNormPack16, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kRGBX},
    };
    // The casts turn arrays of different lengths into one pointer type, which the braced list
    // needs. The length is lost that way and has to be found again inside the loop.
    for (const Fixed* table : {static_cast<const Fixed*>(kFixed), static_cast<const Fixed*>(kFourBit)})
    {
        // The 4 is the row count of kFourBit and must be changed together with that table; a row
        // added there alone would never be found.
        const size_t count = table == kFixed ? sizeof(kFixed) / sizeof(kFixed[0]) : 4;
        for (size_t i = 0; i < count; ++i)
            if (table[i].format == format)
            {
                desc = Row(table[i].internalFormat, table[i].pixelFormat, table[i].type, format, table[i].swizzle);
                return true;
            }
    }
    return false;
}
} // namespace translate_gles_rows

// Describes a format without knowing the device, so the answers are sized forms from the switch,
// or rows made with default conditions. The first place that knows the format wins: the switch,
// then the conditional rows, the fixed rows and the compressed table.
FormatDescGLES GetFormatDescGLES(GraphicsFormat format)
{
    // Some of these formats also have a conditional row. kFormatR16_SFloat gives GL_HALF_FLOAT
    // here, but the overload with conditions asks ConditionalRow first and gets the extension's
    // type on ES 2.0. A change to such a format has to be made in both places.
    switch (format)
    {
    case kFormatR8_UNorm:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case kFormatR8G8_UNorm:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case kFormatR8G8B8A8_UNorm:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kFormatR8G8B8A8_SRGB:
        return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kFormatR5G6B5_UNormPack16:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case kFormatR16G16B16A16_SFloat:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case kFormatR32_SFloat:
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case kFormatR32G32B32A32_SFloat:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    // Formats render textures are stored in; uploads take them as well.
    case kFormatR16_SFloat:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case kFormatR16G16_SFloat:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4};
    case kFormatR32G32_SFloat:
        return {GL_RG32F, GL_RG, GL_FLOAT, 8};
    case kFormatB10G11R11_UFloatPack32:
        return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4};
    case kFormatA2B10G10R10_UNormPack32:
        return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4};
    case kFormatR4G4B4A4_UNormPack16:
        return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2};
    case kFormatR5G5B5A1_UNormPack16:
        return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2};
    // 16-bit norms: GL_EXT_texture_norm16.
    case kFormatR16_UNorm:
        return {translate_gles_detail::kGL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
    case kFormatR16G16_UNorm:
        return {translate_gles_detail::kGL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4};
    case kFormatR16G16B16A16_UNorm:
        return {translate_gles_detail::kGL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8};
    case kFormatR16G16B16A16_UInt:
        return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8};
    case kFormatR32_SInt:
        return {GL_R32I, GL_RED_INTEGER, GL_INT, 4};
    case kFormatR32G32_SInt:
        return {GL_RG32I, GL_RG_INTEGER, GL_INT, 8};
    case kFormatR32G32B32A32_SInt:
        return {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16};
    default:
        break;
    }
    FormatDescGLES row;
    if (translate_gles_rows::ConditionalRow(format, FormatConditionsGLES(), row) ||
        translate_gles_rows::FixedRow(format, row))
        return row;
    // Compressed formats: GL_EXT_texture_compression_s3tc(_srgb), _rgtc, _bptc,
    // GL_IMG_texture_compression_pvrtc (and the sRGB EXT), ETC1/ETC2/EAC, ASTC LDR.
    struct Compressed
    {
        GraphicsFormat format;
        uint32_t internalFormat;
    };
    static const Compressed kCompressed[] = {
        {kFormatRGBA_DXT1_SRGB, 0x8C4D},       {kFormatRGBA_DXT1_UNorm, 0x83F1},
        {kFormatRGBA_DXT3_SRGB, 0x8C4E},       {kFormatRGBA_DXT3_UNorm, 0x83F2},
        {kFormatRGBA_DXT5_SRGB, 0x8C4F},       {kFormatRGBA_DXT5_UNorm, 0x83F3},
        {kFormatR_BC4_UNorm, 0x8DBB},          {kFormatR_BC4_SNorm, 0x8DBC},
        {kFormatRG_BC5_UNorm, 0x8DBD},         {kFormatRG_BC5_SNorm, 0x8DBE},
        {kFormatRGB_BC6H_UFloat, 0x8E8F},      {kFormatRGB_BC6H_SFloat, 0x8E8E},
        {kFormatRGBA_BC7_SRGB, 0x8E8D},        {kFormatRGBA_BC7_UNorm, 0x8E8C},
        {kFormatRGB_PVRTC_2Bpp_SRGB, 0x8A54},  {kFormatRGB_PVRTC_2Bpp_UNorm, 0x8C01},
        {kFormatRGB_PVRTC_4Bpp_SRGB, 0x8A55},  {kFormatRGB_PVRTC_4Bpp_UNorm, 0x8C00},
        {kFormatRGBA_PVRTC_2Bpp_SRGB, 0x8A56}, {kFormatRGBA_PVRTC_2Bpp_UNorm, 0x8C03},
        {kFormatRGBA_PVRTC_4Bpp_SRGB, 0x8A57}, {kFormatRGBA_PVRTC_4Bpp_UNorm, 0x8C02},
        {kFormatRGB_ETC_UNorm, 0x8D64},        {kFormatRGB_ETC2_SRGB, 0x9275},
        {kFormatRGB_ETC2_UNorm, 0x9274},       {kFormatRGB_A1_ETC2_SRGB, 0x9277},
        {kFormatRGB_A1_ETC2_UNorm, 0x9276},    {kFormatRGBA_ETC2_SRGB, 0x9279},
        {kFormatRGBA_ETC2_UNorm, 0x9278},      {kFormatR_EAC_UNorm, 0x9270},
        {kFormatR_EAC_SNorm, 0x9271},          {kFormatRG_EAC_UNorm, 0x9272},
        {kFormatRG_EAC_SNorm, 0x9273},         {kFormatRGBA_ASTC4X4_SRGB, 0x93D0},
        {kFormatRGBA_ASTC4X4_UNorm, 0x93B0},   {kFormatRGBA_ASTC5X5_SRGB, 0x93D2},
        {kFormatRGBA_ASTC5X5_UNorm, 0x93B2},   {kFormatRGBA_ASTC6X6_SRGB, 0x93D4},
        {kFormatRGBA_ASTC6X6_UNorm, 0x93B4},   {kFormatRGBA_ASTC8X8_SRGB, 0x93D7},
        {kFormatRGBA_ASTC8X8_UNorm, 0x93B7},   {kFormatRGBA_ASTC10X10_SRGB, 0x93DB},
        {kFormatRGBA_ASTC10X10_UNorm, 0x93BB}, {kFormatRGBA_ASTC12X12_SRGB, 0x93DD},
        {kFormatRGBA_ASTC12X12_UNorm, 0x93BD},
        {kFormatRGB_ATC_UNorm, 0x8C92},        {kFormatRGBA_ATC_UNorm, 0x87EE},
    };
    for (const Compressed& c : kCompressed)
        if (c.format == format)
        {
            // Only the internal format and the flag are set; pixel format and type keep their
            // defaults, as compressed uploads do not use them.
            FormatDescGLES desc;
            desc.internalFormat = c.internalFormat;
            desc.compressed = true;
            return desc;
        }
    return {};
}

// Searches in three stages and returns the first match, which matters because several engine
// formats share one GL format. GL_RGBA8 comes back as kFormatR8G8B8A8_UNorm, although
// kFormatB8G8R8A8_UNorm may be stored in it too: the swizzle cannot be told from the internal
// format. A value none of the stages finds gives kFormatNone.
GraphicsFormat GetGraphicsFormatFromGL(uint32_t internalFormat)
{
    // What a surface's storage reads back as. Integer storage keeps its own format: read
    // as 8-bit RGBA it would be a GL error. Depth, alpha and compressed storage have no
    // plain form here.
    struct Reverse
    {
        uint32_t internalFormat;
        GraphicsFormat format;
    };
    static const Reverse kReverse[] = {
        {GL_SRGB8, kFormatR8G8B8_SRGB},
        {GL_SRGB8_ALPHA8, kFormatR8G8B8A8_SRGB},
        {0x8C42 /* GL_SRGB_ALPHA_EXT */, kFormatR8G8B8A8_SRGB},
        {GL_R8, kFormatR8_UNorm},
        {GL_RG8, kFormatR8G8_UNorm},
        {GL_RGB8, kFormatR8G8B8_UNorm},
        {GL_RGBA8, kFormatR8G8B8A8_UNorm},
        {translate_gles_detail::kGL_R16, kFormatR16_UNorm},
        {translate_gles_detail::kGL_RG16, kFormatR16G16_UNorm},
        {translate_gles_detail::kGL_RGB16, kFormatR16G16B16_UNorm},
        {translate_gles_detail::kGL_RGBA16, kFormatR16G16B16A16_UNorm},
        {GL_R16F, kFormatR16_SFloat},
        {GL_RG16F, kFormatR16G16_SFloat},
        {GL_RGB16F, kFormatR16G16B16_SFloat},
        {GL_RGBA16F, kFormatR16G16B16A16_SFloat},
        {GL_R32F, kFormatR32_SFloat},
        {GL_RG32F, kFormatR32G32_SFloat},
        {GL_RGB32F, kFormatR32G32B32_SFloat},
        {GL_RGBA32F, kFormatR32G32B32A32_SFloat},
        {GL_RGB565, kFormatR5G6B5_UNormPack16},
        {GL_RGB5_A1, kFormatR5G5B5A1_UNormPack16},
        {GL_RGBA4, kFormatR4G4B4A4_UNormPack16},
        {GL_RGB10_A2, kFormatA2B10G10R10_UNormPack32},
        {GL_RGB9_E5, kFormatE5B9G9R9_UFloatPack32},
        {GL_R11F_G11F_B10F, kFormatB10G11R11_UFloatPack32},
        {GL_RGBA16UI, kFormatR16G16B16A16_UInt},
        {GL_R32I, kFormatR32_SInt},
        {GL_RG32I, kFormatR32G32_SInt},
        {GL_RGBA32I, kFormatR32G32B32A32_SInt},
    };
    for (const Reverse& entry : kReverse)
        if (entry.internalFormat == internalFormat)
            return entry.format;
    // Alpha, BGRA, depth and compressed storage: their own formats.
    static const Reverse kStorage[] = {
        {GL_ALPHA, kFormatA8_UNorm},
        {translate_gles_rows::kAlpha8, kFormatA8_UNorm},
        {translate_gles_rows::kAlpha16, kFormatA16_UNorm},
        {translate_gles_rows::kBGRA8, kFormatB8G8R8A8_UNorm},
        {GL_DEPTH_COMPONENT16, kFormatD16_UNorm},
        {translate_gles_rows::kDepth16Nonlinear, kFormatD16_UNorm},
        {GL_DEPTH_COMPONENT24, kFormatD24_UNorm},
        {GL_DEPTH24_STENCIL8, kFormatD24_UNorm_S8_UInt},
        {translate_gles_rows::kETC1, kFormatRGB_ETC2_UNorm},
    };
    for (const Reverse& entry : kStorage)
        if (entry.internalFormat == internalFormat)
            return entry.format;
    // Inverts the forward lookup by trying each enum value between the two bounds, so compressed
    // formats need no reverse table, but have to stay inside this range to be found.
    // kFormatRGB_ETC_UNorm is skipped because its row can carry the same GL value as
    // kFormatRGB_ETC2_UNorm and would compete with it.
    for (int format = kFormatRGBA_DXT1_SRGB; format <= kFormatRGBA_ASTC12X12_UNorm; ++format)
        if (format != kFormatRGB_ETC_UNorm &&
            GetFormatDescGLES(GraphicsFormat(format)).internalFormat == internalFormat)
            return GraphicsFormat(format);
    return kFormatNone;
}

// Gathers what ConditionalRow needs to know about a device. The comparisons rely on the order of
// the level enum: swizzles count as present from ES 3 upwards, and desktop levels start at
// kGfxLevelCore32.
FormatConditionsGLES GetFormatConditionsGLES(const ApiGLES& api)
{
    const DriverCapsGLES& caps = api.GetCaps();
    const GfxDeviceLevelGL level = api.GetLevel();
    FormatConditionsGLES c;
    c.es2 = level == kGfxLevelES2;
    c.textureStorage = caps.hasTextureStorage;
    c.srgb = caps.hasSRGB;
    c.swizzle = level >= kGfxLevelES3;
    c.desktop = level >= kGfxLevelCore32;
    // 24-bit depth and packed depth-stencil are core from OpenGL ES 3 on, so their extension
    // strings are consulted on ES 2.0 alone.
    c.depth24 = !c.es2 || caps.HasExtension("GL_OES_depth24");
    c.depthNonlinear = c.es2 && caps.HasExtension("GL_NV_depth_nonlinear");
    c.packedDepthStencil = !c.es2 || caps.HasExtension("GL_OES_packed_depth_stencil");
    return c;
}

// Describes a format for one particular device. ConditionalRow has to be asked before the plain
// overload, because the plain one also answers for formats that vary by device and would hide the
// difference. On ES 2.0 without texture storage, kFormatR8_UNorm starts as GL_R8 with GL_RED and
// leaves with GL_RED as its internal format.
FormatDescGLES GetFormatDescGLES(GraphicsFormat format, const FormatConditionsGLES& conditions)
{
    FormatDescGLES desc;
    if (!translate_gles_rows::ConditionalRow(format, conditions, desc))
        desc = GetFormatDescGLES(format);
    // OpenGL ES 2.0 allocates images by their unsized form, the pixel format, where one
    // exists: 8-bit, 16-bit packed, half and full float channels and depth. The rest
    // (sRGB red and red-green, and formats only later levels have) keep their sized form.
    if (conditions.es2 && !conditions.textureStorage && !desc.compressed && desc.internalFormat != 0 &&
        translate_gles_rows::HasUnsizedForm(desc))
        desc.internalFormat = desc.format;
    return desc;
}

// Sets state on whichever texture is bound to the target on the active unit, so the caller has to
// bind it first. The four entries say what the shader's red, green, blue and alpha read: {2, 1, 0,
// 3} makes red read GL_BLUE and blue read GL_RED.
void SetTextureSwizzleGLES(const ApiGLES& api, uint32_t target, const uint8_t swizzle[4])
{
    static const GLenum kNames[] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                    GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        api.glTexParameteri(target, kNames[i], GLint(TranslateGLES::Swizzle(swizzle[i])));
}

namespace TranslateGLES
{
// The position in the table is the engine's value, so the order must not change: 5 gives
// GL_SRC_ALPHA and 10 gives GL_ONE_MINUS_SRC_ALPHA. Values from 11 up fall back to GL_ONE.
uint32_t BlendFactor(uint8_t factor)
{
    static const GLenum kFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_DST_COLOR,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_ONE_MINUS_SRC_ALPHA};
    return factor < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[factor] : GL_ONE;
}

// Indexed from 0 for add to 4 for maximum; anything larger is treated as add.
uint32_t BlendEquation(uint8_t op)
{
    static const GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return op < sizeof(kOps) / sizeof(kOps[0]) ? kOps[op] : GL_FUNC_ADD;
}

uint32_t CompareFunction(uint8_t function)
{
    // 0 (disabled) is never reached as a GL function: the test is switched off instead.
    static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // Both ends of the table are GL_ALWAYS, and so is the fallback, so an unknown value lets
    // everything pass instead of hiding geometry. In between, 4 gives GL_LEQUAL.
    return function < sizeof(kFunctions) / sizeof(kFunctions[0]) ? kFunctions[function] : GL_ALWAYS;
}

// Values 3 and 4 clamp at the ends of the stencil range, whereas 6 and 7 wrap round. An unknown
// value leaves the stencil buffer as it is.
uint32_t StencilOperation(uint8_t op)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < sizeof(kOps) / sizeof(kOps[0]) ? kOps[op] : GL_KEEP;
}

// Values 0 and 2 have no case of their own and both come out as GL_TRIANGLES, like any unknown
// value.
uint32_t Topology(int topology)
{
    switch (topology)
    {
    case 1:
        return GL_TRIANGLE_STRIP;
    case 3:
        return GL_LINES;
    case 4:
        return GL_LINE_STRIP;
    case 5:
        return GL_POINTS;
    default:
        // Quads have no GL form: callers split them into triangles.
        return GL_TRIANGLES;
    }
}

// Decodes the codes kept in FormatDescGLES::swizzle. Codes 4 and 5 are the constants zero and one,
// and anything above 5 reads as zero.
uint32_t Swizzle(uint8_t swizzle)
{
    static const GLenum kChannels[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    return swizzle < sizeof(kChannels) / sizeof(kChannels[0]) ? kChannels[swizzle] : GL_ZERO;
}

uint32_t TextureWrap(int mode, bool hasMirrorOnce)
{
    constexpr GLenum kMirrorClampToEdge = 0x8743; // GL_EXT_texture_mirror_clamp_to_edge
    switch (mode)
    {
    case 1:
        return GL_CLAMP_TO_EDGE;
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        // Without the extension, mirrored repeat stands in. The two agree for coordinates from -1
        // to 1; beyond that the fallback goes on repeating where the real mode would hold the edge
        // texel.
        return hasMirrorOnce ? kMirrorClampToEdge : GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// Dimensions without a case here, unknown ones included, are treated as GL_TEXTURE_2D.
uint32_t TextureTarget(int dimension)
{
    switch (dimension)
    {
    case kTexDim3D:
        return GL_TEXTURE_3D;
    case kTexDimCUBE:
        return GL_TEXTURE_CUBE_MAP;
    case kTexDim2DArray:
        return GL_TEXTURE_2D_ARRAY;
    case kTexDimCubeArray:
        return GL_TEXTURE_CUBE_MAP_ARRAY;
    case kTexDimBuffer:
        return GL_TEXTURE_BUFFER;
    default:
        return GL_TEXTURE_2D;
    }
}
} // namespace TranslateGLES

// Moves alpha from the front to the back of each texel, for formats whose description has
// alphaFirst set. The result points into scratch, so it lasts only until that vector is changed or
// destroyed, and pixels must not point into scratch itself, as the resize may move its storage. A
// texel holds four components of equal size: 1 byte each for 4 bytes per pixel, 4 bytes each for
// 16.
const void* ReorderAlphaFirstGLES(const void* pixels, size_t bytes, uint32_t bytesPerPixel, std::vector<uint8_t>& scratch)
{
    const size_t component = bytesPerPixel / 4;
    // A null pointer is passed through, so an allocation without data stays one. Texels under 4
    // bytes give a component size of 0 and come back unchanged, which also keeps a zero size away
    // from the remainder below.
    if (pixels == nullptr || component == 0)
        return pixels;
    // Drops an incomplete texel at the end, so the loop never reads past the input: 10 bytes at 4
    // per pixel give 8, or two texels.
    scratch.resize(bytes - bytes % bytesPerPixel);
    const uint8_t* from = static_cast<const uint8_t*>(pixels);
    for (size_t texel = 0; texel < scratch.size(); texel += bytesPerPixel)
    {
        // A R G B -> R G B A
        std::memcpy(&scratch[texel], from + texel + component, 3 * component);
        // Alpha goes in after the three colour components. With one byte each, 10 20 30 40 becomes
        // 20 30 40 10.
        std::memcpy(&scratch[texel + 3 * component], from + texel, component);
    }
    return scratch.data();
}
