// ETC1, ETC2 and EAC blocks built from their bit layouts, decoded on the CPU,
// and random blocks checked against Mesa's decoder.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/ETCDecompression.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace etc_decoding_tests
{
using Texel = std::array<uint8_t, 4>;

// Block layouts number their bits from 63 down, with bit 63 the top bit of the first byte.
// Shifting the bytes out gives that order whatever the host's endianness.
void PutBigEndian(uint64_t word, uint8_t* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(word >> (56 - 8 * i));
}

// Nothing is masked here, so a value too wide for its field spills into the one above. Callers
// keep to the range, or mask first as Differential does for its deltas.
uint64_t Field(uint64_t value, int low)
{
    return value << low;
}

// Texel indices (msb, lsb) as the 32 index bits: texel (x, y) is bit 4x + y of each plane.
uint64_t Indices(const int index[4][4]) // [y][x]
{
    // The array reads row by row, but the block counts its texels down the columns. Index 2 at x =
    // 1, y = 2 has i = 6: its high bit is set at 22 and its low bit, 0, goes to 6.
    uint64_t bits = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = 4 * x + y;
            bits |= uint64_t((index[y][x] >> 1) & 1) << (16 + i);
            bits |= uint64_t(index[y][x] & 1) << i;
        }
    return bits;
}

// With the same index in every texel a whole plane is all ones or all zeros: index 1 gives
// 0x0000FFFF, index 2 0xFFFF0000 and index 3 0xFFFFFFFF.
uint64_t Uniform(int index)
{
    int all[4][4];
    for (auto& row : all)
        for (int& v : row)
            v = index;
    return Indices(all);
}

// Individual mode: two 4-bit colours, table codewords, flip.
uint64_t Individual(const int c1[3], const int c2[3], int cw1, int cw2, bool flip, uint64_t indices)
{
    // Colours are 0 to 15 and codewords 0 to 7. Bit 33, the diff bit, is left at 0, and that is
    // what makes the block an individual one.
    return Field(uint64_t(c1[0]), 60) | Field(uint64_t(c2[0]), 56) | Field(uint64_t(c1[1]), 52) |
           Field(uint64_t(c2[1]), 48) | Field(uint64_t(c1[2]), 44) | Field(uint64_t(c2[2]), 40) |
           Field(uint64_t(cw1), 37) | Field(uint64_t(cw2), 34) | Field(flip ? 1 : 0, 32) | indices;
}

// Differential mode: a 5-bit colour and 3-bit signed deltas; `diff` is the diff
// (or, for punch-through, opaque) bit.
uint64_t Differential(const int c[3], const int d[3], int cw1, int cw2, bool flip, bool diff, uint64_t indices)
{
    // A delta is masked to its three bits before the cast, so -3 becomes 5; unmasked, its sign
    // bits would flood the fields above. Each c + d must stay within 0 to 31, because in ETC2 a
    // sum out of range selects another block mode.
    return Field(uint64_t(c[0]), 59) | Field(uint64_t(d[0] & 7), 56) | Field(uint64_t(c[1]), 51) |
           Field(uint64_t(d[1] & 7), 48) | Field(uint64_t(c[2]), 43) | Field(uint64_t(d[2] & 7), 40) |
           Field(uint64_t(cw1), 37) | Field(uint64_t(cw2), 34) | Field(diff ? 1 : 0, 33) | Field(flip ? 1 : 0, 32) |
           indices;
}

// Words keep their order, so formats with 16-byte blocks are made by passing two words in a row,
// as the EAC tests do.
std::vector<uint8_t> Blocks(const std::vector<uint64_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 8);
    for (size_t i = 0; i < words.size(); ++i)
        PutBigEndian(words[i], &bytes[i * 8]);
    return bytes;
}

// `width` is the row length of the buffer in pixels, which need not be a multiple of the block's
// four.
Texel At(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ETCDecodingTest, IndividualAndDifferentialBlocksModulateTheirBaseColours)
{
    const int red[3] = {15, 8, 0}, blue[3] = {0, 0, 15};
    // Left half (x < 2) from colour 1 with +2, right half from colour 2 with +2.
    const std::vector<uint8_t> block = Blocks({Individual(red, blue, 0, 0, false, Uniform(0))});
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
    DecompressETC2_RGB8_RGBA8888(rgba.data(), block.data(), 4, 4, 4, 4);
    // The 4-bit values 15, 8 and 0 widen to 255, 136 and 0. Adding 2 gives 255 (clamped), 138 and
    // 2.
    EXPECT_EQ((Texel{255, 138, 2, 255}), At(rgba, 4, 1, 3));
    EXPECT_EQ((Texel{2, 2, 255, 255}), At(rgba, 4, 2, 0));
    // Flipped: the top two rows from colour 1; index 3 of table 7 is -183.
    const std::vector<uint8_t> flipped = Blocks({Individual(red, blue, 7, 7, true, Uniform(3))});
    DecompressETC2_RGB8_RGBA8888(rgba.data(), flipped.data(), 4, 4, 4, 4);
    // 255 - 183 = 72, while 136 - 183 and 0 - 183 clamp to 0. Texel (3, 1) would belong to colour
    // 2 without the flip bit, so this also proves the split is horizontal.
    EXPECT_EQ((Texel{72, 0, 0, 255}), At(rgba, 4, 3, 1));
    EXPECT_EQ((Texel{0, 0, 72, 255}), At(rgba, 4, 3, 2));
    // Differential: 5-bit base 16 (132) and delta -3 (13 -> 107), codeword 1 index 1: +17.
    const int base[3] = {16, 16, 16}, delta[3] = {-3, 0, 3};
    const std::vector<uint8_t> diff = Blocks({Differential(base, delta, 1, 1, false, true, Uniform(1))});
    DecompressETC2_RGB8_RGBA8888(rgba.data(), diff.data(), 4, 4, 4, 4);
    EXPECT_EQ((Texel{149, 149, 149, 255}), At(rgba, 4, 0, 0));
    // Blue has delta +3: 19 widens to 156, and 17 more is 173. Green has delta 0 and stays at 132
    // + 17 = 149.
    EXPECT_EQ((Texel{124, 149, 173, 255}), At(rgba, 4, 3, 3));
    // The same data through RGB565: the top bits of each channel.
    std::vector<uint16_t> words(16, 0xEEEE);
    DecompressETC2_RGB8_RGB565(reinterpret_cast<uint8_t*>(words.data()), diff.data(), 4, 4, 4, 4);
    // Element 15 is texel (3, 3). The channels become 15, 37 and 21, which pack to 0x7CB5 with red
    // in the top bits.
    EXPECT_EQ(uint16_t((124 >> 3) << 11 | (149 >> 2) << 5 | (173 >> 3)), words[15]);
}

TEST(ETCDecodingTest, PunchThroughBlocksWithoutTheOpaqueFlagHaveTransparentTexels)
{
    int index[4][4] = {{0, 1, 2, 3}, {2, 2, 2, 2}, {0, 0, 0, 0}, {3, 3, 3, 3}};
    const int base[3] = {16, 16, 16}, delta[3] = {0, 0, 0};
    // In this format bit 33 is the opaque flag and blocks without it are still differential. The
    // same word read as plain ETC2 RGB would be an individual block.
    const std::vector<uint8_t> block = Blocks({Differential(base, delta, 1, 1, false, false, Indices(index))});
    std::vector<uint8_t> rgba(64, 0xEE);
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatETC2_RGBA1, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, rgba.data()));
    EXPECT_EQ((Texel{0, 0, 0, 0}), At(rgba, 4, 2, 0)) << "index 2: transparent black";
    // Codeword 1 has the modifiers 5, 17, -5 and -17. Without the opaque flag, index 0 adds
    // nothing and index 2 means transparent, while 1 and 3 still give 132 + 17 = 149 and 132 - 17
    // = 115.
    EXPECT_EQ((Texel{132, 132, 132, 255}), At(rgba, 4, 0, 0)) << "index 0: no modifier";
    EXPECT_EQ((Texel{149, 149, 149, 255}), At(rgba, 4, 1, 0));
    EXPECT_EQ((Texel{115, 115, 115, 255}), At(rgba, 4, 3, 0));
    std::vector<uint16_t> words(16, 0xEEEE);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGBA1, kTexFormatRGBA4444, 4, 4, block.data(), 4, 4,
                                              words.data()));
    EXPECT_EQ(0, words[1 * 4 + 0]) << "a transparent texel is word 0";
    // 132 >> 4 is 8 for each colour, and the opaque alpha F sits in the lowest nibble.
    EXPECT_EQ(uint16_t(0x888F), words[0]);
    // With the opaque flag every texel is opaque and index 2 is modulated.
    const std::vector<uint8_t> opaque = Blocks({Differential(base, delta, 1, 1, false, true, Indices(index))});
    DecompressETC2_RGB8A1_RGBA8888(rgba.data(), opaque.data(), 4, 4, 4, 4);
    // Index 2 now has its usual modifier: 132 - 5 = 127.
    EXPECT_EQ((Texel{127, 127, 127, 255}), At(rgba, 4, 2, 0));
}

TEST(ETCDecodingTest, EACBlocksGiveTheirValuesInTheirChannels)
{
    // Base 100, multiplier 3, table 0, index 7 (+14): 142; index 0 (-3): 91.
    int idx[16];
    for (int i = 0; i < 16; ++i)
        idx[i] = i == 0 ? 0 : 7;
    // The base takes the top byte, then come four bits each of multiplier and table. Sixteen 3-bit
    // indices follow from bit 47 down, and like the colour indices they run down the columns.
    uint64_t eac = Field(100, 56) | Field(3, 52) | Field(0, 48);
    for (int i = 0; i < 16; ++i)
        eac |= uint64_t(idx[i]) << (45 - 3 * i);
    // All 48 index bits are set, yet a multiplier of 0 cancels the modifier, so each texel should
    // come out as the base, 77.
    const uint64_t flat = Field(77, 56) | Field(0, 52) | Field(5, 48) | 0xFFFFFFFFFFFFull; // multiplier 0
    std::vector<uint8_t> rgba(64, 0xEE);
    const std::vector<uint8_t> r = Blocks({eac});
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatRGBA32, 4, 4, r.data(), 4, 4, rgba.data()));
    // Channels the format lacks are filled in: 0 for green and blue, 255 for alpha. The buffer
    // held 0xEE before, so these are real writes.
    EXPECT_EQ((Texel{91, 0, 0, 255}), At(rgba, 4, 0, 0));
    EXPECT_EQ((Texel{142, 0, 0, 255}), At(rgba, 4, 0, 1)) << "texel (0, 1) is index 1";
    // The first word is the red block and the second the green one. Their values differ, so
    // swapped channels would fail.
    const std::vector<uint8_t> rg = Blocks({eac, flat});
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_RG, kTexFormatRGBA32, 4, 4, rg.data(), 4, 4, rgba.data()));
    EXPECT_EQ((Texel{91, 77, 0, 255}), At(rgba, 4, 0, 0));
    EXPECT_EQ((Texel{142, 77, 0, 255}), At(rgba, 4, 3, 3));
    // ETC2 RGBA: the alpha block first, then the colour block.
    const int grey[3] = {8, 8, 8};
    const std::vector<uint8_t> etc2rgba = Blocks({flat, Individual(grey, grey, 0, 0, false, Uniform(0))});
    DecompressETC2_RGBA8_RGBA8888(rgba.data(), etc2rgba.data(), 4, 4, 4, 4);
    // The grey 8 widens to 136 and takes +2 from the colour block; 77 is the flat alpha block's
    // base.
    EXPECT_EQ((Texel{138, 138, 138, 77}), At(rgba, 4, 2, 2));
    std::vector<uint16_t> words(16, 0xEEEE);
    DecompressETC2_RGBA8_RGBA4444(reinterpret_cast<uint8_t*>(words.data()), etc2rgba.data(), 4, 4, 4, 4);
    // 138 >> 4 is 8 and 77 >> 4 is 4.
    EXPECT_EQ(uint16_t(0x8884), words[5]) << "colour nibbles from the colour block, alpha from the EAC block";
    // Signed EAC has no decoder here.
    EXPECT_FALSE(
        DecompressNativeTextureFormat(kTexFormatEAC_R_SIGNED, kTexFormatRGBA32, 4, 4, r.data(), 4, 4, rgba.data()));
}

TEST(ETCDecodingTest, EdgeBlocksAreClippedToTheDestination)
{
    // Each block a distinct grey (individual mode, index 0: +2).
    std::vector<uint64_t> words;
    // The greys 0, 4, 8 and 12 widen to 0, 68, 136 and 204, so the blocks decode to 2, 70, 138 and
    // 206. A texel's value thus tells which block it came from.
    for (int i = 0; i < 4; ++i)
    {
        const int c[3] = {i * 4, i * 4, i * 4};
        words.push_back(Individual(c, c, 0, 0, false, Uniform(0)));
    }
    const std::vector<uint8_t> blocks = Blocks(words);
    // 6 x 6: the second column and row of blocks write 2 texels each; a guard row follows.
    std::vector<uint8_t> rgba(6 * 7 * 4, 0xEE);
    DecompressETC2_RGB8_RGBA8888(rgba.data(), blocks.data(), 6, 6, 6, 6);
    // Blocks run row by row: x = 5 on the top row falls in block 1, and (5, 5) in block 3.
    EXPECT_EQ((Texel{70, 70, 70, 255}), At(rgba, 6, 5, 0));
    EXPECT_EQ((Texel{206, 206, 206, 255}), At(rgba, 6, 5, 5));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ((Texel{0xEE, 0xEE, 0xEE, 0xEE}), At(rgba, 6, x, 6)) << "nothing past the last row";
    // A 2 x 2 level from one block: its lower row is decoded row 1.
    int rows[4][4] = {{0, 1, 0, 0}, {3, 2, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    // The base is 136. Row 0 would give 138 and 144 and the rows below the level 144, so the 128
    // and 134 expected here can come only from decoded row 1.
    const int grey[3] = {8, 8, 8};
    const std::vector<uint8_t> one = Blocks({Individual(grey, grey, 0, 0, false, Indices(rows))});
    std::vector<uint8_t> small(2 * 2 * 4 + 4, 0xEE);
    DecompressETC2_RGB8_RGBA8888(small.data(), one.data(), 2, 2, 2, 2);
    EXPECT_EQ((Texel{128, 128, 128, 255}), At(small, 2, 0, 1)) << "index 3: -8";
    EXPECT_EQ((Texel{134, 134, 134, 255}), At(small, 2, 1, 1)) << "index 2: -2";
    EXPECT_EQ(0xEE, small[16]);
    // Half size: 2 x 2 averaged texels a block, clipped to a destination under half the source.
    std::vector<uint8_t> half(3 * 3 * 4 + 4, 0xEE);
    // Half of 8 x 8 would be 4 x 4, so the last column and row of the 3 x 3 destination take just
    // one texel from their blocks. Each block is a single grey and averages to itself.
    DecompressETC2_RGB8_RGBA8888_Downscaled(half.data(), blocks.data(), 8, 8, 3, 3);
    EXPECT_EQ((Texel{70, 70, 70, 255}), At(half, 3, 2, 0));
    EXPECT_EQ((Texel{206, 206, 206, 255}), At(half, 3, 2, 2));
    EXPECT_EQ(0xEE, half[36]) << "nothing past 3 x 3";
}

TEST(ETCDecodingTest, ETC1DecodesAsETC2AndUnlistedDestinationsWriteNothing)
{
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<uint64_t> words(16);
    for (uint64_t& w : words)
        w = random() & ~(uint64_t(1) << 33); // individual mode: valid ETC1
    const std::vector<uint8_t> blocks = Blocks(words);
    std::vector<uint8_t> a(16 * 16 * 4), b(16 * 16 * 4);
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatRGBA32, 16, 16, blocks.data(), 16, 16, a.data()));
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatETC2_RGB, kTexFormatRGBA32, 16, 16, blocks.data(), 16, 16, b.data()));
    EXPECT_EQ(a, b);
    std::vector<uint8_t> untouched(16 * 16 * 2, 0xEE);
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, kTexFormatRGBA4444, 16, 16, blocks.data(), 16, 16,
                                               untouched.data()));
    // The refused pairs are crosswise: the RGB format does not go to RGBA4444, nor the RGBA one to
    // RGB565. The size drops to 8 x 8 because RGBA8 blocks take 16 bytes, and 16 x 16 would need
    // 256 bytes where `blocks` has 128.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGB565, 8, 8, blocks.data(), 8, 8,
                                               untouched.data()));
    EXPECT_EQ(std::vector<uint8_t>(untouched.size(), 0xEE), untouched);
}

// Mesa, headless, as an independent decoder: each texel fetched 1:1 into an RGBA8 target.
class MesaETCDecoder
{
public:
    // Each step needs the one before, and a failure returns early with m_Program still 0, which is
    // how Ready() reports it. The context is made current on the constructing thread, so Decode
    // and the destructor must run on that thread too.
    MesaETCDecoder()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return;
        // The surfaceless platform needs no window system or display server. The context is later
        // made current without a surface, which is enough because Decode draws into a framebuffer
        // object of its own.
        m_Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, nullptr, nullptr) ||
            !eglBindAPI(EGL_OPENGL_ES_API))
            return;
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_Display, configAttribs, &config, 1, &count) || count < 1)
            return;
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttribs);
        if (m_Context == EGL_NO_CONTEXT || !eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            return;
        m_Program = Program();
    }
    ~MesaETCDecoder()
    {
        // A context may exist without a program when a later step failed, so the two are checked
        // apart. The program goes first, while the context is still current; the context is then
        // released, since destroying a current one is deferred.
        if (m_Context != EGL_NO_CONTEXT)
        {
            if (m_Program != 0)
                glDeleteProgram(m_Program);
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_Display, m_Context);
        }
    }
    bool Ready() const { return m_Program != 0; }

    // Uploads the blocks as a compressed texture, draws one triangle that copies each texel to an
    // RGBA8 target of the same size, and reads that back. Call it only when Ready() is true. An
    // empty result means that GL reported an error.
    std::vector<uint8_t> Decode(GLenum format, const std::vector<uint8_t>& blocks, int width, int height) const
    {
        GLuint texture = 0, target = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLsizei(blocks.size()), blocks.data());
        // The default minifying filter expects mip levels. With level 0 alone the texture would be
        // incomplete and its fetches would not return the blocks' texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, width, height);
        glUseProgram(m_Program);
        glActiveTexture(GL_TEXTURE0);
        // Creating the target left it bound to this unit. Without binding the source again, the
        // shader would read the very texture it is drawing to.
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(m_Program, "blocks"), 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        // Fragment row 0 fetched texel row 0 and is read back first, so the rows are in the CPU
        // decoder's order and need no flip. Rows of four-byte pixels also satisfy the default pack
        // alignment without padding.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        glDeleteTextures(1, &texture);
        // GL keeps an error until it is asked for, so this one check covers the calls above. The
        // caller notices the empty vector by its size.
        return glGetError() == GL_NO_ERROR ? rgba : std::vector<uint8_t>();
    }

private:
    static GLuint Program()
    {
        // No vertex buffer is needed: ids 0, 1 and 2 give p = (0, 0), (2, 0) and (0, 2), hence the
        // corners (-1, -1), (3, -1) and (-1, 3). That one triangle covers the whole viewport
        // without a diagonal seam.
        const char* vertex = "#version 300 es\n"
                             "void main() {\n"
                             "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                             "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                             "}\n";
        // gl_FragCoord lies at pixel centres, so (5.5, 2.5) truncates to texel (5, 2). texelFetch
        // takes whole coordinates and does no filtering.
        const char* fragment = "#version 300 es\n"
                               "precision highp float;\n"
                               "uniform highp sampler2D blocks;\n"
                               "out vec4 colour;\n"
                               "void main() { colour = texelFetch(blocks, ivec2(gl_FragCoord.xy), 0); }\n";
        GLuint program = glCreateProgram();
        const char* sources[2] = {vertex, fragment};
        const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
        for (int i = 0; i < 2; ++i)
        {
            GLuint shader = glCreateShader(kinds[i]);
            glShaderSource(shader, 1, &sources[i], nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // An attached shader is only marked for deletion here and goes away with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // Compile results are not looked at one by one: a shader that failed to compile makes the
        // link fail, and the 0 returned then makes Ready() false.
        if (!linked)
        {
            glDeleteProgram(program);
            return 0;
        }
        return program;
    }

    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    GLuint m_Program = 0;
};

TEST(ETCDecodingTest, RandomBlocksDecodeAsMesaDecodesThem)
{
    MesaETCDecoder mesa;
    ASSERT_TRUE(mesa.Ready()) << "no OpenGL ES 3 context from Mesa";
    // `etc1` restricts the random words to blocks that ETC1 can express. ETC2 decodes such blocks
    // alike, which is why Mesa gets the ETC2 format for that row.
    struct Case
    {
        const char* name;
        TextureFormat format;
        GLenum glFormat;
        bool etc1;
    };
    const Case cases[] = {
        {"ETC1", kTexFormatETC_RGB4, GL_COMPRESSED_RGB8_ETC2, true},
        {"ETC2 RGB (every mode)", kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, false},
        {"ETC2 punch-through", kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, false},
    };
    const int width = 64, height = 32;
    // One generator serves all the cases in turn, so adding or reordering cases changes the blocks
    // that later ones get.
    std::mt19937_64 random(20261217);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> words(size_t(width / 4) * (height / 4));
        for (uint64_t& w : words)
        {
            w = random();
            // ETC1 blocks: differential ones whose second colour stays in range, or individual ones.
            if (c.etc1 && ((w >> 33) & 1))
                for (int channel = 0; channel < 3; ++channel)
                {
                    // The 5-bit bases start at bits 59, 51 and 43, each with its delta in the
                    // three bits below.
                    const int low = 59 - 8 * channel;
                    const int base = int((w >> low) & 31);
                    // Flipping the sign bit and subtracting 4 extends the sign: 5 becomes 1 - 4 =
                    // -3, and 3 becomes 7 - 4 = 3.
                    const int delta = int(((w >> (low - 3)) & 7) ^ 4) - 4;
                    // ETC2 would read such a sum as one of its extra modes. Clearing the diff bit
                    // turns the word into an individual block, which is valid for any other bits,
                    // so the remaining channels can go on being tested without harm.
                    if (base + delta < 0 || base + delta > 31)
                        w &= ~(uint64_t(1) << 33);
                }
        }
        const std::vector<uint8_t> blocks = Blocks(words);
        std::vector<uint8_t> cpu(size_t(width) * height * 4, 0xEE);
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, kTexFormatRGBA32, width, height, blocks.data(), width,
                                                  height, cpu.data()));
        const std::vector<uint8_t> gpu = mesa.Decode(c.glFormat, blocks, width, height);
        // Also stops here when Mesa failed and returned nothing, before At() would index an empty
        // vector.
        ASSERT_EQ(cpu.size(), gpu.size());
        int mismatches = 0;
        // The match must be exact, with no tolerance. Both loops stop after five mismatches, so a
        // broken mode does not flood the log, and the printed block word is enough to rebuild the
        // failing block.
        for (int y = 0; y < height && mismatches < 5; ++y)
            for (int x = 0; x < width && mismatches < 5; ++x)
                if (At(cpu, width, x, y) != At(gpu, width, x, y))
                {
                    ++mismatches;
                    ADD_FAILURE() << "texel " << x << ", " << y << " block word " << std::hex
                                  << words[size_t(y / 4) * (width / 4) + x / 4];
                }
    }
}
} // namespace etc_decoding_tests
