// Every uncompressed format the device reports as sampleable, on Mesa: one texel
// uploaded through the device and fetched by a shader reads back as the value the
// format's bytes mean (channel order, normalisation, sRGB decode, swizzles of the
// alpha-only and BGR formats), at each device level. Also the forms of the table
// that depend on the level and the driver, and the reverse lookup.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESShaderFetch.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gles_format_table_tests
{
using Kind = GLESShaderFetch::Kind;

// One texel's bytes as they are uploaded, the RGBA a shader should read from them, and the kind of
// sampler to fetch with. Colour defaults to 0 and alpha to 1, which is what OpenGL ES returns for
// channels a format does not have.
struct Texel
{
    std::vector<uint8_t> bytes;
    float expected[4] = {0, 0, 0, 1};
    Kind kind = Kind::kFloat;
};

// Copies the value's own bytes, so a multi-byte value lands in the host's byte order. OpenGL ES
// reads client data in that same order, which lets the cases below write a packed texel as a plain
// number.
template <class T> void Append(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The standard sRGB curve: a straight line near black, a power above it. The byte 0x33 is 0.2,
// above the limit, and gives (0.255 / 1.055) ^ 2.4, about 0.033, so a missing decode is far
// outside the tests' tolerance.
float DecodeSRGB(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Channel values in memory order: R G B A for the R formats, B G R A for the BGR ones,
// A R G B for the legacy four-channel ones.
bool MakeTexel(GraphicsFormat format, Texel& texel)
{
    // Returns false for a format with no rule here, which fails the calling test. Packed formats
    // are spelled out in the switch; the default branch builds the others from the descriptor's
    // flags and channel size.
    const FormatDesc& desc = GetDesc(format);
    const int channels = desc.colorComponents + desc.alphaComponents;
    // Both this and the next test go by position in the enum, so a format added inside or moved
    // out of these ranges changes the channel order expected of it.
    const bool bgr = format >= kFormatB8G8R8_SRGB && format <= kFormatA2R10G10B10_SIntPack32;
    const bool alphaFirst = format >= kFormatRGBA_SRGB_Legacy && format <= kFormatRGBA_SFloat_Legacy;
    float values[4] = {0, 0, 0, 1};
    // Stores a value read at a memory position under the channel it stands for. With blue first,
    // positions 0, 1, 2, 3 become channels 2, 1, 0, 3; with alpha first they become 3, 0, 1, 2.
    auto place = [&](int memoryIndex, float value)
    {
        int channel = memoryIndex;
        if (bgr && memoryIndex < 3)
            channel = 2 - memoryIndex;
        if (alphaFirst)
            channel = (memoryIndex + 3) % 4;
        values[channel] = value;
    };
    const bool integer = (desc.flags & kFmtInteger) != 0;
    // Integer textures must be read through an integer sampler of matching sign, or the result is
    // undefined in OpenGL ES. Signed normalised formats carry the signed flag too, hence the test
    // for integer first.
    texel.kind = integer && (desc.flags & kFmtSigned) ? Kind::kSInt : integer ? Kind::kUInt : Kind::kFloat;
    switch (format)
    {
    case kFormatR5G6B5_UNormPack16:
    case kFormatB5G6R5_UNormPack16:
        // 7, 21 and 30 sit in fields of 5, 6 and 5 bits. They differ from one another, so
        // exchanged channels show up as wrong values.
        Append<uint16_t>(texel.bytes, uint16_t((7u << 11) | (21u << 5) | 30u));
        values[0] = 7 / 31.f, values[1] = 21 / 63.f, values[2] = 30 / 31.f;
        break;
    case kFormatR5G5B5A1_UNormPack16:
    case kFormatB5G5R5A1_UNormPack16:
        Append<uint16_t>(texel.bytes, uint16_t((7u << 11) | (21u << 6) | (30u << 1) | 1u));
        values[0] = 7 / 31.f, values[1] = 21 / 31.f, values[2] = 30 / 31.f;
        break;
    case kFormatR4G4B4A4_UNormPack16:
    case kFormatB4G4R4A4_UNormPack16:
        Append<uint16_t>(texel.bytes, 0x369C);
        values[0] = 3 / 15.f, values[1] = 6 / 15.f, values[2] = 9 / 15.f, values[3] = 12 / 15.f;
        break;
    case kFormatA4R4G4B4_UNormPack16:
        Append<uint16_t>(texel.bytes, 0xC369); // A R G B from the top bits
        values[0] = 3 / 15.f, values[1] = 6 / 15.f, values[2] = 9 / 15.f, values[3] = 12 / 15.f;
        break;
    case kFormatA4B4G4R4_UNormPack16:
        Append<uint16_t>(texel.bytes, 0xC963);
        values[0] = 3 / 15.f, values[1] = 6 / 15.f, values[2] = 9 / 15.f, values[3] = 12 / 15.f;
        break;
    case kFormatB4G4R4X4_UNormPack16:
        // The low four bits are unused and left at zero while alpha is still expected to be 1, so
        // a form that sampled them as alpha would read 0 and fail.
        Append<uint16_t>(texel.bytes, 0x9630);
        values[0] = 3 / 15.f, values[1] = 6 / 15.f, values[2] = 9 / 15.f;
        break;
    case kFormatR4G4B4X4_UNormPack16:
        Append<uint16_t>(texel.bytes, 0x3690);
        values[0] = 3 / 15.f, values[1] = 6 / 15.f, values[2] = 9 / 15.f;
        break;
    case kFormatA2B10G10R10_UNormPack32:
    case kFormatA2R10G10B10_UNormPack32:
        Append<uint32_t>(texel.bytes, (2u << 30) | (900u << 20) | (500u << 10) | 100u);
        // The lowest bits come first: 100 in bits 0 to 9, then 500, then 900. The top two bits
        // hold 2 out of a maximum of 3, hence 2 / 3.
        values[0] = 100 / 1023.f, values[1] = 500 / 1023.f, values[2] = 900 / 1023.f, values[3] = 2 / 3.f;
        break;
    case kFormatA2B10G10R10_UIntPack32:
    case kFormatA2R10G10B10_UIntPack32:
        Append<uint32_t>(texel.bytes, (2u << 30) | (900u << 20) | (500u << 10) | 100u);
        values[0] = 100, values[1] = 500, values[2] = 900, values[3] = 2;
        break;
    case kFormatE5B9G9R9_UFloatPack32:
        // Shared exponent 15 (2^0): mantissas / 512.
        Append<uint32_t>(texel.bytes, (15u << 27) | (128u << 18) | (256u << 9) | 384u);
        // The lowest field comes first: 384 / 512 is 0.75, 256 / 512 is 0.5 and 128 / 512 is 0.25.
        values[0] = 0.75f, values[1] = 0.5f, values[2] = 0.25f;
        break;
    case kFormatB10G11R11_UFloatPack32:
        // R and G: exponent 14 (0.5 times 1 + m/64); B: exponent 15 (1 + m/32).
        Append<uint32_t>(texel.bytes, (15u << 27) | (14u << 17) | (14u << 6));
        // The shifts 6, 17 and 27 are where the exponent fields start, above mantissas of 6, 6 and
        // 5 bits that are left at zero. Each channel is therefore a bare power of two.
        values[0] = 0.5f, values[1] = 0.5f, values[2] = 1.0f;
        break;
    case kFormatA8_UNorm:
        texel.bytes = {0x99};
        // Colour stays at its default of 0, so a form that leaves the byte in red instead of
        // moving it to alpha fails on both channels.
        values[3] = 0x99 / 255.f;
        break;
    case kFormatA16_UNorm:
        Append<uint16_t>(texel.bytes, 0x9999);
        values[3] = 0x9999 / 65535.f;
        break;
    default:
    {
        // The division is guarded against a format without channels. The condition after it also
        // rejects a block that does not split evenly: 4 bytes over 3 channels gives 1, and 1 * 3
        // is not 4.
        const int bytesPerChannel = channels > 0 ? desc.blockSize / channels : 0;
        if (channels == 0 || (desc.flags & (kFmtPacked | kFmtDepth | kFmtStencil | kFmtCompressed)) ||
            bytesPerChannel * channels != desc.blockSize)
            return false;
        static const float kFloats[4] = {0.5f, 0.25f, 2.0f, 1.5f};
        // The same four numbers as in kFloats, encoded as half floats: 0x3800 is 0.5 and 0x3E00 is
        // 1.5. The entries 2.0 and 1.5 lie above 1 so that clamping to the normalised range would
        // be noticed.
        static const uint16_t kHalves[4] = {0x3800, 0x3400, 0x4000, 0x3E00};
        static const int kSigned[4] = {-1, 2, -3, 4};
        for (int i = 0; i < channels; ++i)
        {
            if (IsHalfFormat(format))
            {
                Append<uint16_t>(texel.bytes, kHalves[i]);
                place(i, kFloats[i]);
            }
            else if (IsFloatFormat(format))
            {
                Append<float>(texel.bytes, kFloats[i]);
                place(i, kFloats[i]);
            }
            else if (desc.flags & kFmtInteger)
            {
                // Every channel gets a different number. The negative ones show whether the sign
                // survives, since -1 read as unsigned would be a large positive value.
                const int value = desc.flags & kFmtSigned ? kSigned[i] : i + 1;
                if (bytesPerChannel == 1)
                    Append<int8_t>(texel.bytes, int8_t(value));
                else if (bytesPerChannel == 2)
                    Append<int16_t>(texel.bytes, int16_t(value));
                else
                    Append<int32_t>(texel.bytes, value);
                place(i, float(value));
            }
            else if ((desc.flags & kFmtNorm) && (desc.flags & kFmtSigned))
            {
                // 64 and -64 of 127 (or 16384 of 32767): away from the clamp at -1.
                const int value = i % 2 == 0 ? 1 : -1;
                if (bytesPerChannel == 1)
                    Append<int8_t>(texel.bytes, int8_t(64 * value));
                else
                    Append<int16_t>(texel.bytes, int16_t(16384 * value));
                // Signed normalised values divide by the largest positive number, 127 or 32767,
                // not by 128 or 32768: 64 becomes 64 / 127, about 0.504.
                place(i, bytesPerChannel == 1 ? 64.f * value / 127.f : 16384.f * value / 32767.f);
            }
            else
            {
                static const uint8_t kUNorm[4] = {0x33, 0x66, 0x99, 0xCC};
                float value = 0;
                if (bytesPerChannel == 1)
                {
                    texel.bytes.push_back(kUNorm[i]);
                    value = kUNorm[i] / 255.f;
                }
                else
                {
                    // Multiplying by 257 repeats the byte in both halves: 0x33 becomes 0x3333. The
                    // fraction stays the same, 0.2, so the 8-bit and 16-bit formats expect equal
                    // values.
                    Append<uint16_t>(texel.bytes, uint16_t(kUNorm[i] * 257));
                    value = kUNorm[i] * 257 / 65535.f;
                }
                // sRGB decodes the colour channels, never alpha.
                const bool colour = i < desc.colorComponents;
                place(i, (desc.flags & kFmtSrgb) && colour ? DecodeSRGB(value) : value);
            }
        }
        // Returns here, ahead of the red and blue exchange at the end, because place() has already
        // put each value under its channel. Falling through would undo that for the BGR formats.
        std::memcpy(texel.expected, values, sizeof(values));
        return true;
    }
    }
    // Packed BGR formats hold blue where the RGB ones hold red.
    if (bgr)
        std::swap(values[0], values[2]);
    std::memcpy(texel.expected, values, sizeof(values));
    return true;
}

class GLESFormatTableTest : public GLESDeviceFixture, public testing::WithParamInterface<GfxDeviceLevelGL>
{
protected:
    void SetUp() override
    {
        // Assigned before the base set-up runs, so that the base already sees the level this
        // instance was parameterised with.
        m_Level = GetParam();
        GLESDeviceFixture::SetUp();
    }
    void TearDown() override
    {
        // Releasing needs the device, so it comes before the base tear-down.
        m_Fetch.Release(*m_Device);
        GLESDeviceFixture::TearDown();
    }

    GLESShaderFetch m_Fetch;
};

// Walks the whole format enum, so a format newly reported as sampleable is tested without being
// listed here; it fails until MakeTexel knows its bytes. A format the current driver has no form
// for must be refused by the upload and leave no texture record behind.
TEST_P(GLESFormatTableTest, EverySampleableFormatUploadsAndSamplesItsTexel)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Read from the live driver, these conditions decide which formats the loop expects to be
    // refused.
    const FormatConditionsGLES conditions = GetFormatConditionsGLES(m_Device->GetApi());
    int sampled = 0;
    std::vector<GraphicsFormat> refused;
    for (int f = 1; f < kGraphicsFormatCount; ++f)
    {
        const GraphicsFormat format = GraphicsFormat(f);
        if (!(caps.m_FormatUsageFlags[f] & kFormatUsageSample) || IsCompressedFormat(format) || IsDepthFormat(format) ||
            IsStencilFormat(format))
            continue;
        SCOPED_TRACE(GetFormatName(format));
        Texel texel;
        ASSERT_TRUE(MakeTexel(format, texel)) << "a sampleable format without a test texel";
        ASSERT_NE(0u, GetFormatDescGLES(format).internalFormat) << "sampleable, but no OpenGL ES form";
        const TextureID texture = m_Device->CreateTextureID();
        if (GetFormatDescGLES(format, conditions).internalFormat == 0)
        {
            LogCapture log;
            m_Device->UploadTexture2D(texture, kTexDim2D, texel.bytes.data(), int(texel.bytes.size()), 1, 1, format, 1,
                                      0, 0);
            EXPECT_TRUE(log.Contains("refused"));
            EXPECT_EQ(nullptr, m_Device->FindTexture(texture));
            refused.push_back(format);
            continue;
        }
        m_Device->UploadTexture2D(texture, kTexDim2D, texel.bytes.data(), int(texel.bytes.size()), 1, 1, format, 1, 0,
                                  0);
        // Checked before the fetch, so that a GL error is put down to the upload and not to the
        // shader read.
        ASSERT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "upload", __FILE__, __LINE__));
        const TextureGLES* record = m_Device->FindTexture(texture);
        ASSERT_NE(nullptr, record);
        // Integer textures are complete only with nearest filtering; sRGB ones decode.
        GfxTextureSamplingParams sampling;
        sampling.filterMode = 0;
        sampling.colorSpace = kTexColorSpaceSRGB;
        m_Device->SetTextureSamplingParams(texture, sampling);
        const std::vector<float> fetched = m_Fetch.Fetch(*m_Device, record->texture, texel.kind);
        // The tolerance leaves room for one step of 8-bit rounding. Neighbouring test values lie
        // much further apart, 0.2 between 0x33 and 0x66, and an integer that is off by one fails.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(texel.expected[i], fetched[i], 1.0f / 255.0f) << "channel " << i;
        m_Device->DeleteTexture(texture);
        ++sampled;
    }
    // Guards against passing with nothing tested: if the capabilities listed few or no sampleable
    // formats, the loop would skip them silently.
    EXPECT_GE(sampled, GetParam() == kGfxLevelES2 ? 5 : 40);
    // Only sRGB in BGRA order has no form without swizzles.
    EXPECT_EQ(GetParam() == kGfxLevelES2 ? std::vector<GraphicsFormat>{kFormatB8G8R8A8_SRGB}
                                         : std::vector<GraphicsFormat>{},
              refused);
}

// Textures made in the legacy formats (a script's default ARGB32 among them) hold
// alpha first in memory; they must sample as the colour they hold, not rotated.
TEST_P(GLESFormatTableTest, TheLegacyFormatsSampleTheirColourWithAlphaFirstInMemory)
{
    std::vector<uint8_t> bytes = {0xC0, 0x30, 0x60, 0x90}; // A R G B
    std::vector<uint8_t> floats;
    for (float v : {0.75f, 0.125f, 0.25f, 0.5f})
        Append<float>(floats, v);
    // OpenGL ES 2.0 here has no sRGB textures: the bytes sample as they are.
    auto srgb = [&](float c) { return GetParam() == kGfxLevelES2 ? c : DecodeSRGB(c); };
    // The texel member refers to the two vectors above, so they have to outlive the table.
    const struct
    {
        GraphicsFormat format;
        const std::vector<uint8_t>& texel;
        float expected[4];
    } cases[] = {
        {kFormatRGBA_UNorm_Legacy, bytes, {0x30 / 255.f, 0x60 / 255.f, 0x90 / 255.f, 0xC0 / 255.f}},
        {kFormatRGBA_SRGB_Legacy, bytes,
         {srgb(0x30 / 255.f), srgb(0x60 / 255.f), srgb(0x90 / 255.f), 0xC0 / 255.f}},
        {kFormatRGBA_SFloat_Legacy, floats, {0.125f, 0.25f, 0.5f, 0.75f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(GetFormatName(c.format));
        const TextureID texture = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(texture, kTexDim2D, c.texel.data(), int(c.texel.size()), 1, 1, c.format, 1, 0, 0);
        const TextureGLES* record = m_Device->FindTexture(texture);
        ASSERT_NE(nullptr, record);
        GfxTextureSamplingParams sampling;
        sampling.filterMode = 0;
        // Decoding is asked for in every case, including the linear ones, which must still return
        // their values undecoded.
        sampling.colorSpace = kTexColorSpaceSRGB;
        m_Device->SetTextureSamplingParams(texture, sampling);
        const std::vector<float> fetched = m_Fetch.Fetch(*m_Device, record->texture, Kind::kFloat);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], fetched[i], 1.0f / 255.0f) << "channel " << i;
        m_Device->DeleteTexture(texture);
    }
    // A script's SetPixels on such a texture updates it through sub-data uploads.
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDim2D, bytes.data(), 4, 1, 1, kFormatRGBA_UNorm_Legacy, 1, 0, 0);
    // Alpha first again: 0xFF is alpha, 0x00 red, 0x80 green and 0x40 blue, giving the expected 0,
    // 0x80, 0x40 and 1 below. All four bytes differ from the first upload, so an update that did
    // nothing, or that skipped the reordering, fails.
    const uint8_t update[4] = {0xFF, 0x00, 0x80, 0x40};
    m_Device->UploadTextureSubData2D(texture, update, 4, 0, 0, 0, 1, 1, kFormatRGBA_UNorm_Legacy);
    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(nullptr, record);
    GfxTextureSamplingParams sampling;
    sampling.filterMode = 0;
    m_Device->SetTextureSamplingParams(texture, sampling);
    const std::vector<float> fetched = m_Fetch.Fetch(*m_Device, record->texture, Kind::kFloat);
    const float expected[4] = {0.0f, 0x80 / 255.f, 0x40 / 255.f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], fetched[i], 1.0f / 255.0f) << "updated channel " << i;
    m_Device->DeleteTexture(texture);
}

// Runs each TEST_P above once per level. The names must be unique and alphanumeric, as gtest
// builds the test names from them.
INSTANTIATE_TEST_SUITE_P(Levels, GLESFormatTableTest, testing::Values(kGfxLevelES2, kGfxLevelES3, kGfxLevelES31AEP),
                         [](const testing::TestParamInfo<GfxDeviceLevelGL>& info) {
                             return info.param == kGfxLevelES2 ? "ES2" : info.param == kGfxLevelES3 ? "ES3" : "ES31AEP";
                         });

TEST(GLESFormatTableLevelsTest, FormsFollowTheLevelAndTheDriver)
{
    // Left at its defaults, which stand for OpenGL ES 3; the last loop of this test relies on
    // that. The ES2 sets below are copies with single abilities switched, so no device is needed.
    FormatConditionsGLES es3;
    FormatConditionsGLES es2;
    es2.es2 = true;
    es2.textureStorage = false;
    es2.swizzle = false;
    es2.depth24 = es2.packedDepthStencil = false;
    FormatConditionsGLES es2NoSRGB = es2;
    es2NoSRGB.srgb = false;
    FormatConditionsGLES es2Storage = es2;
    es2Storage.textureStorage = true;
    // Enumerants of extensions, which GLES3/gl32.h does not define.
    constexpr uint32_t kSRGBAlpha = 0x8C42, kHalfOES = 0x8D61, kBGRA = 0x80E1, kBGRA8 = 0x93A1, kAlpha8 = 0x803C;
    // Without texture storage, OpenGL ES 2.0 wants the internal format to equal the pixel format,
    // while storage wants a sized one: A8 goes from GL_ALPHA to kAlpha8. Compressed rows have no
    // pixel format or type, and three zeros mean the format has no form at all.
    const struct
    {
        const char* name;
        GraphicsFormat format;
        const FormatConditionsGLES& conditions;
        uint32_t internalFormat, pixelFormat, type;
        // An index into RGBA: 3 is alpha itself, 0 is red. A8 held in GL_R8 expects 0 because its
        // single byte arrives in the red channel.
        uint8_t alphaSwizzle; // where alpha is read from
    } cases[] = {
        {"sRGB at ES3", kFormatR8G8B8A8_SRGB, es3, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"sRGB at ES2 (unsized)", kFormatR8G8B8A8_SRGB, es2, kSRGBAlpha, kSRGBAlpha, GL_UNSIGNED_BYTE, 3},
        {"sRGB at ES2 without sRGB", kFormatR8G8B8A8_SRGB, es2NoSRGB, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"sRGB at ES2 with storage", kFormatR8G8B8A8_SRGB, es2Storage, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"half float at ES3", kFormatR16G16B16A16_SFloat, es3, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 3},
        {"half float at ES2", kFormatR16G16B16A16_SFloat, es2, GL_RGBA, GL_RGBA, kHalfOES, 3},
        {"half float at ES2 with storage", kFormatR16_SFloat, es2Storage, GL_R16F, GL_RED, kHalfOES, 3},
        {"alpha with swizzles", kFormatA8_UNorm, es3, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0},
        {"alpha without swizzles", kFormatA8_UNorm, es2, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 3},
        {"alpha with storage, without swizzles", kFormatA8_UNorm, es2Storage, kAlpha8, GL_ALPHA, GL_UNSIGNED_BYTE, 3},
        {"BGRA with swizzles", kFormatB8G8R8A8_UNorm, es3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"BGRA at ES2", kFormatB8G8R8A8_UNorm, es2, kBGRA, kBGRA, GL_UNSIGNED_BYTE, 3},
        {"BGRA at ES2 with storage", kFormatB8G8R8A8_UNorm, es2Storage, kBGRA8, kBGRA, GL_UNSIGNED_BYTE, 3},
        {"sRGB BGRA with swizzles", kFormatB8G8R8A8_SRGB, es3, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"no sRGB BGRA without swizzles", kFormatB8G8R8A8_SRGB, es2, 0, 0, 0, 3},
        {"RGB8 at ES2", kFormatR8G8B8_UNorm, es2, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {"depth 24 at ES3", kFormatD24_UNorm, es3, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 3},
        {"depth 24 without it", kFormatD24_UNorm, es2, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 3},
        {"packed depth-stencil", kFormatD24_UNorm_S8_UInt, es3, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8, 3},
        {"no packed depth-stencil", kFormatD24_UNorm_S8_UInt, es2Storage, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT,
         GL_UNSIGNED_SHORT, 3},
        {"legacy sRGB keeps its alpha", kFormatRGBA_SRGB_Legacy, es3, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 3},
        {"ETC at ES3 is ETC2", kFormatRGB_ETC_UNorm, es3, GL_COMPRESSED_RGB8_ETC2, 0, 0, 3},
        {"ETC at ES2 is ETC1", kFormatRGB_ETC_UNorm, es2, 0x8D64, 0, 0, 3},
        {"no form for signed 2-10-10-10", kFormatA2B10G10R10_SIntPack32, es3, 0, 0, 0, 3},
        {"no form for packed video data", kFormatYUV, es3, 0, 0, 0, 3},
        {"no form for video render data", kFormatYUV2, es3, 0, 0, 0, 3},
        {"ASTC 4x4 is the LDR form", kFormatRGBA_ASTC4X4_UNorm, es3, 0x93B0, 0, 0, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FormatDescGLES desc = GetFormatDescGLES(c.format, c.conditions);
        EXPECT_EQ(c.internalFormat, desc.internalFormat);
        EXPECT_EQ(c.pixelFormat, desc.format);
        EXPECT_EQ(c.type, desc.type);
        // Of the swizzle, just the alpha entry is compared here; the order of the colour channels
        // shows in the texels sampled by the tests above.
        EXPECT_EQ(c.alphaSwizzle, desc.swizzle[3]);
    }
    // The one-argument form is the OpenGL ES 3 one.
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        EXPECT_EQ(GetFormatDescGLES(GraphicsFormat(f)).internalFormat,
                  GetFormatDescGLES(GraphicsFormat(f), es3).internalFormat)
            << f;
}

// The forward table is not one-to-one, so the lookup has to settle on one answer: sized and
// unsized alpha both give A8, and ETC1 gives ETC2, whose decoders also read ETC1 data. An unknown
// number gives kFormatNone.
TEST(GLESFormatTableLevelsTest, InternalFormatsMapBackToTheirGraphicsFormats)
{
    const struct
    {
        uint32_t internalFormat;
        GraphicsFormat format;
    } cases[] = {
        {GL_RGBA8, kFormatR8G8B8A8_UNorm},
        {GL_RGB8, kFormatR8G8B8_UNorm},
        {GL_SRGB8_ALPHA8, kFormatR8G8B8A8_SRGB},
        {GL_ALPHA, kFormatA8_UNorm},
        {0x803C /* GL_ALPHA8 */, kFormatA8_UNorm},
        {0x803E /* GL_ALPHA16 */, kFormatA16_UNorm},
        {0x93A1 /* GL_BGRA8_EXT */, kFormatB8G8R8A8_UNorm},
        {GL_DEPTH_COMPONENT16, kFormatD16_UNorm},
        {GL_DEPTH_COMPONENT24, kFormatD24_UNorm},
        {GL_DEPTH24_STENCIL8, kFormatD24_UNorm_S8_UInt},
        {GL_COMPRESSED_RGBA_ASTC_4x4, kFormatRGBA_ASTC4X4_UNorm},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, kFormatRGBA_ETC2_UNorm},
        {GL_COMPRESSED_RGB8_ETC2, kFormatRGB_ETC2_UNorm},
        {0x8D64 /* GL_ETC1_RGB8_OES */, kFormatRGB_ETC2_UNorm},
        {0x8C92 /* GL_ATC_RGB_AMD */, kFormatRGB_ATC_UNorm},
        {GL_COMPRESSED_R11_EAC, kFormatR_EAC_UNorm},
        {0x1234, kFormatNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format, GetGraphicsFormatFromGL(c.internalFormat)) << std::hex << c.internalFormat;
}

} // namespace gles_format_table_tests

namespace gles_draw_detail
{
// Declared by hand for the tests below. The parameter types have to match the definition, or the
// test program does not link.
bool VertexComponent(uint8_t format, GfxDeviceLevelGL level, GLenum& type, GLboolean& normalized);
}

namespace gles_format_table_tests
{
TEST(GLESVertexFormatLevelsTest, HalfFloatVerticesTakeTheOESTypeAtOpenGLES2)
{
    const struct
    {
        uint8_t format;
        GfxDeviceLevelGL level;
        GLenum type;
        GLboolean normalized;
    } cases[] = {
        {kVertexFormatFloat16, kGfxLevelES2, 0x8D61 /* GL_HALF_FLOAT_OES */, GL_FALSE},
        {kVertexFormatFloat16, kGfxLevelES3, GL_HALF_FLOAT, GL_FALSE},
        {kVertexFormatFloat16, kGfxLevelES31AEP, GL_HALF_FLOAT, GL_FALSE},
        {kVertexFormatFloat, kGfxLevelES2, GL_FLOAT, GL_FALSE},
        {kVertexFormatColor, kGfxLevelES2, GL_UNSIGNED_BYTE, GL_TRUE},
        {kVertexFormatSNorm16, kGfxLevelES3, GL_SHORT, GL_TRUE},
        {kVertexFormatUInt16, kGfxLevelES3, GL_UNSIGNED_SHORT, GL_FALSE},
    };
    for (const auto& c : cases)
    {
        // Both outputs start with values that betray a function that leaves them alone: no case
        // expects type 0, and most expect GL_FALSE.
        GLenum type = 0;
        GLboolean normalized = GL_TRUE;
        ASSERT_TRUE(gles_draw_detail::VertexComponent(c.format, c.level, type, normalized)) << int(c.format);
        EXPECT_EQ(c.type, type) << int(c.format) << " at level " << int(c.level);
        EXPECT_EQ(c.normalized, normalized) << int(c.format);
    }
}

class GLESVertexHalfFloatTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        m_Level = kGfxLevelES2;
        GLESDeviceFixture::SetUp();
    }
};

TEST_F(GLESVertexHalfFloatTest, TheOESTypeIsTakenByADriverWithHalfFloatVertices)
{
    const ApiGLES& gl = m_Device->GetApi();
    // A precondition of the test: without this extension an OpenGL ES 2.0 driver may rightly
    // reject the type.
    ASSERT_TRUE(gl.GetCaps().HasExtension("GL_OES_vertex_half_float"));
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    ASSERT_TRUE(gles_draw_detail::VertexComponent(kVertexFormatFloat16, m_Device->GetLevel(), type, normalized));
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // 0x3C00 is 1.0 as a half float. The 8 bytes make two vertices of two components, matching the
    // stride of 4 below.
    const uint16_t halves[4] = {0x3C00, 0x3C00, 0x3C00, 0x3C00};
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(halves), halves, GL_STATIC_DRAW);
    // Nothing is drawn. The driver checks the type in this call and raises GL_INVALID_ENUM for one
    // it does not know, which the next line would see.
    gl.glVertexAttribPointer(0, 2, type, normalized, 4, nullptr);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);
    // The raw calls above changed the buffer binding and attribute 0 without going through the
    // device, so it is told before it is used again.
    m_Device->OnContextChanged();
}
} // namespace gles_format_table_tests
