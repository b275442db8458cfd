// The font asset and its glyph cache: lookups, stored records of old versions,
// grid conversion, packing, growing and rebuilding.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace font_tests
{
using namespace TextRenderingPrivate;
using text_rendering_tests::FakeFont;

// Fixes the largest texture size at 4096 whatever the device reports, so growth and overflow
// depend on the test's glyphs alone. The old limit is put back afterwards.
class GlyphCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMax = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
    }
    void TearDown() override { GetGraphicsCaps().m_MaxTextureSize = m_SavedMax; }

private:
    int m_SavedMax = 0;
};

// A font with a single stored record, the letter A with advance 7, and no texture. Font size and
// case conversion are the caller's, since they decide which lookups find the record.
struct StaticFont
{
    StaticFont(int fontSize, int convertCase)
    {
        font = Object::Produce<TextRendering::Font>();
        font->Reset();
        font->SetFontSize(fontSize);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = convertCase;
        CharacterInfo info;
        info.index = 'A';
        info.advance = 7.0f;
        // The quad's top lies at 8 and its negative height runs down to the baseline at 0.
        info.vert = Rectf(0, 8, 6, -8);
        impl.m_CharacterRects.push_back(info);
        // Has to follow the push_back, or lookups would not see the new record.
        impl.CacheRects();
    }
    ~StaticFont() { DestroySingleObject(font); }
    TextRendering::Font* font;
};

// A static font cannot render what is asked for, so it drops a size or style override and reports
// that in the flags. The flag is set even when the lookup then fails, as in the row with font size
// 16 and requested size 20.
TEST(Font, StaticLookupsFoldCaseAndDropOverrides)
{
    struct Case
    {
        int fontSize, convertCase;
        unsigned character;
        int size;
        unsigned style;
        bool found;
        uint32_t flags;
    };
    const Case cases[] = {
        {16, 0, 'A', 0, 0, true, 0},
        {16, 0, 'a', 0, 0, false, 0},
        {16, 1, 'a', 0, 0, true, 0},     // folded to upper case
        {16, 1, 0x00E9, 0, 0, false, 0}, // folded fonts find nothing above 127
        {16, 0, 'A', 0, kStyleBold, true, kLookupStyleDropped},
        {16, 0, 'A', 20, 0, false, kLookupSizeDropped}, // records carry size 16
        {0, 0, 'A', 20, 0, true, kLookupSizeDropped},   // font size 0 finds them
    };
    for (const Case& c : cases)
    {
        StaticFont font(c.fontSize, c.convertCase);
        uint32_t flags = 0;
        EXPECT_EQ(c.found, font.font->GetImpl().HasCharacterInTexture(c.character, c.size, c.style, &flags, 1.0f))
            << c.character << " " << c.size;
        EXPECT_EQ(c.flags, flags) << c.character << " " << c.size;
        // The advance goes through the same lookup, and a character that is not found advances by
        // 0.
        const float advance = font.font->GetImpl().GetCharacterAdvance(c.character, c.size, c.style, nullptr, 1);
        EXPECT_FLOAT_EQ(c.found ? 7.0f : 0.0f, advance);
    }
}

// Caching and lookup cap the size alike, so 600 and 500 reach one entry. 499 lies below the cap
// and is a different key, which was never cached.
TEST_F(GlyphCache, DynamicSizesAreCappedAt500)
{
    FakeFont font;
    const UTF16 a = 'a';
    ASSERT_TRUE(font.impl().CacheFontForText(&a, 1, 600, 1.0f, 0, nullptr));
    EXPECT_TRUE(font.impl().HasCharacterInTexture('a', 600, 0, nullptr, 1.0f));
    EXPECT_TRUE(font.impl().HasCharacterInTexture('a', 500, 0, nullptr, 1.0f));
    EXPECT_FALSE(font.impl().HasCharacterInTexture('a', 499, 0, nullptr, 1.0f));
}

// A negative pixel scale holds the number of columns, here 16, until the texture is known. On 256
// texels a cell is 256 / 16 = 16 texels wide, so an advance and a line spacing of 1 cell become
// 16, and the scale turns into the positive 1/16.
TEST(Font, GridFontOnA256TexelTextureGetsPixelScaleOneSixteenth)
{
    StaticFont font(0, 0);
    Texture2D* texture = Object::Produce<Texture2D>();
    // The conversion needs the texture's width, so the texture gets its size before AwakeFromLoad.
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 1));
    font.font->SetTexture(PPtr<Texture>(texture));
    FontImpl& impl = font.font->GetImpl();
    // Removes the constructor's letter A, so that record 0 is the grid cell.
    impl.m_CharacterRects.clear();
    CharacterInfo cell;
    cell.advance = 1.0f;
    impl.m_CharacterRects.push_back(cell);
    impl.m_PixelScale = -16.0f;
    font.font->SetLineSpacing(1.0f);
    font.font->AwakeFromLoad(AwakeFromLoadMode(1));
    EXPECT_FLOAT_EQ(1.0f / 16.0f, impl.m_PixelScale);
    EXPECT_FLOAT_EQ(16.0f, impl.m_CharacterRects[0].vert.width);
    EXPECT_FLOAT_EQ(-16.0f, impl.m_CharacterRects[0].vert.height);
    EXPECT_FLOAT_EQ(16.0f, impl.m_CharacterRects[0].advance);
    EXPECT_FLOAT_EQ(16.0f, font.font->GetLineSpacing());
    DestroySingleObject(texture);
}

// An old stored font record: only the fields the conversions read.
struct OldFontRecord
{
    DECLARE_SERIALIZE(Font)
    int version = 1;
    float lineSpacing = 2.0f;
    float ascent = 10.0f;
    bool gridFont = false;
    int columns = 0, rows = 0;
    std::vector<std::pair<int, float>> kerning;
};

// Writes the record under the stored field names, in this order. SetVersion comes first and stamps
// the version that the font's conversions later test.
template <class TransferFunction> void OldFontRecord::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    core::string name("Old");
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(lineSpacing, "m_LineSpacing");
    transfer.Transfer(ascent, "m_Ascent");
    transfer.Transfer(gridFont, "m_GridFont");
    // The bool takes one byte; aligning puts the following integers back on a four-byte boundary.
    transfer.Align();
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    transfer.Transfer(kerning, "m_PerCharacterKerning");
}

// Generates the type tree from the old record, then reads the record's bytes into the font through
// that tree instead of the font's current layout. That way the old version number and the old
// fields reach the conversion code.
void ReadOld(OldFontRecord& record, TextRendering::Font& font)
{
    TypeTree tree;
    transfer_test_support::GenerateTree(record, tree);
    transfer_test_support::SafeReadObject(font, tree, transfer_test_support::WriteValue(record));
}

TEST(Font, OldVersionsConvertLineSpacingAndDescent)
{
    struct Case
    {
        int version;
        float lineSpacing, descent;
    };
    // The record holds line spacing 2 and ascent 10. Version 1 raises the spacing to 3. For
    // versions 1 and 4 the descent is the ascent less the resulting spacing, 10 - 3 = 7 and 10 - 2
    // = 8. Version 5 is converted no further, and as the record has no descent it stays 0.
    const Case cases[] = {{1, 3.0f, 7.0f}, {4, 2.0f, 8.0f}, {5, 2.0f, 0.0f}};
    for (const Case& c : cases)
    {
        OldFontRecord record;
        record.version = c.version;
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        ReadOld(record, *font);
        EXPECT_FLOAT_EQ(c.lineSpacing, font->GetLineSpacing()) << c.version;
        EXPECT_FLOAT_EQ(c.descent, font->GetImpl().m_Descent) << c.version;
        DestroySingleObject(font);
    }
}

TEST(Font, OldGridFontsMakeCellRecordsAndRefuseBadCounts)
{
    struct Case
    {
        int columns, rows;
        size_t records;
        bool logged;
    };
    // Zero and negative counts are refused with a message and leave no records. The last row is
    // about overflow: 65536 x 65537 is 4295032832, which wraps to 65536 in 32 bits and would then
    // look like a usable count.
    const Case cases[] = {{4, 2, 8, false}, {0, 5, 0, true}, {3, -1, 0, true}, {65536, 65537, 0, true}};
    for (const Case& c : cases)
    {
        OldFontRecord record;
        record.version = 3;
        record.gridFont = true;
        record.columns = c.columns;
        record.rows = c.rows;
        // One pair of cell index and advance: cell 2 gets 0.5, while cell 3, which has no pair,
        // keeps 1.
        record.kerning = {{2, 0.5f}};
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        LogCapture log;
        ReadOld(record, *font);
        FontImpl& impl = font->GetImpl();
        EXPECT_EQ(c.records, impl.m_CharacterRects.size()) << c.columns << " x " << c.rows;
        EXPECT_EQ(c.logged, log.Count() > 0) << c.columns << " x " << c.rows;
        // Refused grids have no records, so only the good one may be indexed.
        if (c.records == 8)
        {
            // The column count is stored negated until a texture is there to turn it into a real
            // scale.
            EXPECT_FLOAT_EQ(-4.0f, impl.m_PixelScale);
            // With 4 columns, 5 % 4 = 1 gives u = 1/4. Each of the 2 rows is 0.5 high, and row 1,
            // the last, starts at v = 0, so rows run downwards from the texture's top.
            const CharacterInfo& fifth = impl.m_CharacterRects[5]; // column 1, row 1
            EXPECT_FLOAT_EQ(0.25f, fifth.uv.x);
            EXPECT_FLOAT_EQ(0.0f, fifth.uv.y);
            EXPECT_FLOAT_EQ(0.5f, fifth.uv.height);
            EXPECT_FLOAT_EQ(0.5f, impl.m_CharacterRects[2].advance);
            EXPECT_FLOAT_EQ(1.0f, impl.m_CharacterRects[3].advance);
        }
        DestroySingleObject(font);
    }
}

// A dynamic font's character records are only its glyph cache, so they are left out when it is
// written. Both fonts hold one record here, yet the dynamic one takes fewer bytes.
TEST(Font, DynamicFontsStoreNoCharacterRecords)
{
    FakeFont dynamic;
    CharacterInfo info;
    dynamic.impl().m_CharacterRects.push_back(info);
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*dynamic.font);

    StaticFont staticFont(16, 0);
    const std::vector<uint8_t> staticBytes = transfer_test_support::WriteObject(*staticFont.font);
    EXPECT_LT(bytes.size(), staticBytes.size());

    TextRendering::Font* copy = Object::Produce<TextRendering::Font>();
    transfer_test_support::ReadObject(*copy, staticBytes);
    EXPECT_EQ(1u, copy->GetImpl().m_CharacterRects.size());
    // The copy still holds the static font's record, so an empty list afterwards shows that the
    // read cleared it.
    transfer_test_support::ReadObject(*copy, bytes);
    EXPECT_TRUE(copy->GetImpl().m_CharacterRects.empty());
    DestroySingleObject(copy);
}

TEST_F(GlyphCache, RepeatedLettersAreRenderedOncePerSizeAndStyle)
{
    FakeFont font;
    const std::u16string text = u"abab<size=32>abab</size>ab<b>aa</b>\u00e9\u00e9";
    const std::vector<UTF16> units(text.begin(), text.end());
    TextFormatChanges changes;
    // Collects the tags as changes of size and style, which CacheFontForText applies on top of the
    // base size 16 and style 0.
    GetFormatString(units.data(), int(units.size()), changes);
    ASSERT_TRUE(font.impl().CacheFontForText(units.data(), int(units.size()), 16, 1.0f, 0, &changes));
    EXPECT_EQ(6, font.source.calls); // a and b at 16 and 32, bold a, e acute
    const struct
    {
        unsigned character;
        int size;
        unsigned style;
    } cached[] = {{'a', 16, 0}, {'b', 16, 0}, {'a', 32, 0}, {'b', 32, 0}, {'a', 16, kStyleBold}, {0xE9, 16, 0}};
    for (const auto& c : cached)
        EXPECT_TRUE(font.impl().HasCharacterInTexture(c.character, c.size, c.style, nullptr, 1.0f))
            << c.character << " at " << c.size << " style " << c.style;
    // Only the letter a stands inside the bold tags; glyphs are cached per style, so a plain b
    // does not count as a bold one.
    EXPECT_FALSE(font.impl().HasCharacterInTexture('b', 16, kStyleBold, nullptr, 1.0f));
}

// The packer keeps a list of free corners. A 10 x 12 glyph at the origin uses up that corner and
// leaves one to its right at (10, 0) and one past its rows at (0, 12). The 4 x 4 glyph then takes
// the first that fits, (10, 0).
TEST_F(GlyphCache, CornersAfterAGlyphAndTheNextPlacement)
{
    FakeFont font;
    // Without padding the packed rectangles have exactly the glyphs' sizes.
    font.impl().m_CharacterPadding = 0;
    font.source.glyphs['a'] = {10, 12, 10.0f};
    font.source.glyphs['b'] = {4, 4, 4.0f};
    ASSERT_TRUE(font.impl().AddCharacterToTexture('a', 16, 1.0f, 0));
    std::vector<std::pair<int, int>> corners;
    for (const auto& corner : font.impl().m_FreePositions)
        corners.push_back({corner.x, corner.y});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 0}, {0, 12}}), corners);
    ASSERT_TRUE(font.impl().AddCharacterToTexture('b', 16, 1.0f, 0));
    EXPECT_EQ(10, font.impl().m_PackedRects[1].x);
    EXPECT_EQ(0, font.impl().m_PackedRects[1].y);
}

// A glyph of 20 x 8 is turned to 8 x 20 in the texture. Its texture rectangle has the turned
// sides, and the flipped flag tells the layout to swap the corners back.
TEST_F(GlyphCache, WideGlyphIsStoredRotated)
{
    FakeFont font;
    font.impl().m_CharacterPadding = 0;
    font.source.glyphs['w'] = {20, 8, 20.0f};
    ASSERT_TRUE(font.impl().AddCharacterToTexture('w', 16, 1.0f, 0));
    EXPECT_EQ(8, font.impl().m_PackedRects[0].width);
    EXPECT_EQ(20, font.impl().m_PackedRects[0].height);
    Rectf vert, uv;
    bool flipped = false;
    font.impl().GetCharacterRenderInfo('w', 16, 0, 1.0f, vert, uv, flipped, nullptr);
    EXPECT_TRUE(flipped);
    EXPECT_FLOAT_EQ(8.0f / 256.0f, uv.width);
    EXPECT_FLOAT_EQ(-20.0f / 256.0f, uv.height);
    EXPECT_FLOAT_EQ(20.0f, vert.width); // the quad keeps the glyph's own orientation
}

TEST_F(GlyphCache, PixelsLandWhereTheRecordSays)
{
    FakeFont font;
    font.source.glyphs['q'] = {3, 5, 4.0f};
    ASSERT_TRUE(font.impl().AddCharacterToTexture('q', 16, 1.0f, 0));
    Rectf vert, uv;
    bool flipped = false;
    font.impl().GetCharacterRenderInfo('q', 16, 0, 1.0f, vert, uv, flipped, nullptr);
    // Scales the coordinates to the 256-texel texture; adding 0.5 rounds to the nearest texel
    // instead of cutting off.
    const int x = int(uv.x * 256.0f + 0.5f), top = int(uv.y * 256.0f + 0.5f);
    const uint8_t* image = font.texture->GetImageData();
    // The fake source greys each glyph by its character: q is 0x71, so its pixels are 0xF1.
    const uint8_t glyphGrey = uint8_t(0x80 + 'q');
    EXPECT_EQ(glyphGrey, image[(top - 2) * 256 + x + 1]); // inside the padding ring
    EXPECT_EQ(0, image[(top - 1) * 256 + x]);             // the ring itself stays clear
    // The glyph's opposite corner: its 3 x 5 pixels lie in columns x + 1 to x + 3 and rows top - 6
    // to top - 2.
    EXPECT_EQ(glyphGrey, image[(top - 6) * 256 + x + 3]);
}

// A glyph whose rows are told apart by their grey level, top row first.
class StripedGlyphSource : public TextRenderingPrivate::GlyphSource
{
public:
    // Answers whatever the character, size or style. Rows run from 0x10 at the top to 0x50 at the
    // bottom, so a test can tell from one texel which way up the glyph was stored.
    bool GetCharacterBitmap(TextRenderingPrivate::FontImpl&, TextRenderingPrivate::GlyphBitmap& out, unsigned, int,
                            float, unsigned) override
    {
        out.width = 3;
        out.rows = 5;
        out.pitch = 3;
        out.vert = Rectf(0.0f, 5.0f, 3.0f, -5.0f);
        out.advance = 4.0f;
        for (int row = 0; row < 5; row++)
            for (int x = 0; x < 3; x++)
                m_Pixels[row * 3 + x] = uint8_t(0x10 * (row + 1));
        // Hands out a pointer into this object, so the source must live as long as the bitmap is
        // read.
        out.pixels = m_Pixels;
        return true;
    }

private:
    uint8_t m_Pixels[15] = {};
};

TEST_F(GlyphCache, TheGlyphsTopRowIsAtTheEdgeTheQuadsTopCornersSample)
{
    FakeFont font;
    StripedGlyphSource striped;
    font.impl().SetGlyphSource(&striped);
    ASSERT_TRUE(font.impl().AddCharacterToTexture('s', 16, 1.0f, 0));
    Rectf vert, uv;
    bool flipped = false;
    font.impl().GetCharacterRenderInfo('s', 16, 0, 1.0f, vert, uv, flipped, nullptr);
    // In a turned glyph the rows would run along x, and the texel positions below would mean
    // nothing.
    ASSERT_FALSE(flipped);
    // The layout gives a quad's top corners v = y + height, its bottom corners v = y.
    const int topEdge = int((uv.y + uv.height) * 256.0f + 0.5f), bottomEdge = int(uv.y * 256.0f + 0.5f);
    const int x = int(uv.x * 256.0f + 0.5f) + 1;
    const uint8_t* image = font.texture->GetImageData();
    // The height is negative, so the top edge has the smaller row number. The 5 rows and the
    // padding ring span 7 texels: the top row is at topEdge + 1, the bottom one at topEdge + 5,
    // which is bottomEdge - 2.
    EXPECT_EQ(0x10, image[(topEdge + 1) * 256 + x]);    // inside the padding ring
    EXPECT_EQ(0x50, image[(bottomEdge - 2) * 256 + x]); // the bottom row
}

// Glyphs are packed into squares, and a 256 x 256 texture has four squares of side 128. Each glyph
// here fills one, so the fourth ends in square 3 and the fifth finds no fresh one.
TEST_F(GlyphCache, FifthFreshSquareFails)
{
    FakeFont font;
    // With a padding ring a 128-pixel glyph would be larger than the square.
    font.impl().m_CharacterPadding = 0;
    font.impl().m_PackSide = 128;
    for (unsigned c = 'A'; c < 'A' + 5; c++)
        font.source.glyphs[c] = {128, 128, 10.0f};
    for (unsigned c = 'A'; c < 'A' + 4; c++)
        EXPECT_TRUE(font.impl().AddCharacterToTexture(c, 16, 1.0f, 0)) << char(c);
    EXPECT_EQ(3, font.impl().m_PackSquare);
    EXPECT_FALSE(font.impl().AddCharacterToTexture('A' + 4, 16, 1.0f, 0));
    // The squares sit side by side in the texture.
    Rectf vert, uv;
    bool flipped = false;
    font.impl().GetCharacterRenderInfo('D', 16, 0, 1.0f, vert, uv, flipped, nullptr);
    // D has the square in the second column and second row: its left edge is 128 / 256 = 0.5, and
    // its v starts at the far edge, (128 + 128) / 256 = 1.
    EXPECT_FLOAT_EQ(0.5f, uv.x);
    EXPECT_FLOAT_EQ(1.0f, uv.y);
}

TEST_F(GlyphCache, GrowsAlternatelyInHeightAndWidth)
{
    FakeFont font;
    // Height doubles first, so the texture is square again after every second step.
    font.impl().GrowTexture(10);
    EXPECT_EQ(256, font.impl().m_TexWidth);
    EXPECT_EQ(512, font.impl().m_TexHeight);
    font.impl().GrowTexture(10);
    EXPECT_EQ(512, font.impl().m_TexWidth);
    EXPECT_EQ(512, font.impl().m_TexHeight);
}

// 300 glyphs of 308 texels need 92400, against 65536 in the first texture. Growing discards the
// old placements, so glyphs already placed must be added again, all within one rebuild.
TEST_F(GlyphCache, TextThatDoesNotFitRebuildsLargerAndKeepsEveryGlyph)
{
    FakeFont font;
    int rebuilt = 0;
    // The hook is a lambda without captures, so it reaches the local counter through a static
    // pointer.
    static int* s_Rebuilt = nullptr;
    s_Rebuilt = &rebuilt;
    SetFontTextureRebuiltHook([](TextRendering::Font&) { (*s_Rebuilt)++; });
    std::vector<UTF16> text;
    for (unsigned c = 0x100; c < 0x100 + 300; c++)
        text.push_back(UTF16(c)); // 300 glyphs of 14 x 22 with padding: more than 256 x 256 holds
    ASSERT_TRUE(font.impl().CacheFontForText(text.data(), int(text.size()), 32, 1.0f, 0, nullptr));
    // The hook is process-wide and writes to a local variable, so it is removed before that goes
    // out of scope.
    SetFontTextureRebuiltHook(nullptr);
    EXPECT_EQ(1, rebuilt);
    EXPECT_GT(font.impl().m_TexWidth * font.impl().m_TexHeight, 256 * 256);
    EXPECT_EQ(font.impl().m_TexWidth, font.texture->GetDataWidth());
    for (UTF16 c : text)
        EXPECT_TRUE(font.impl().HasCharacterInTexture(c, 32, 0, nullptr, 1.0f)) << int(c);
}

// A rebuild keeps what this frame has used, even glyphs cached frames before:
// other texts of the frame still need them.
TEST_F(GlyphCache, ARebuildKeepsGlyphsCachedEarlierButUsedThisFrame)
{
    TimeManager* time = Object::Produce<TimeManager>();
    // The cache takes the current frame from the time manager in the context, so the test installs
    // one whose frames it can advance.
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    FakeFont font;
    std::vector<UTF16> first, second;
    // 150 glyphs of 308 texels are 46200 and fit; the 200 that follow add 61600 and bring the
    // total to 107800, beyond the 65536 available.
    for (unsigned c = 0x100; c < 0x100 + 150; c++)
        first.push_back(UTF16(c));
    for (unsigned c = 0x200; c < 0x200 + 200; c++)
        second.push_back(UTF16(c)); // with the first text, more than 256 x 256 holds
    ASSERT_TRUE(font.impl().CacheFontForText(first.data(), int(first.size()), 32, 1.0f, 0, nullptr));
    // If the texture had already grown, the second text might fit and no rebuild would be tested.
    ASSERT_EQ(256 * 256, font.impl().m_TexWidth * font.impl().m_TexHeight);
    const int cachedAt = time->GetFrameCount();
    // Repeats until the count really moves, so the test does not depend on one Update starting a
    // new frame.
    while (time->GetFrameCount() == cachedAt)
        time->Update();
    // The glyph is already cached; asking for it again only marks it as used in the new frame.
    ASSERT_TRUE(font.impl().CacheFontForText(first.data(), 1, 32, 1.0f, 0, nullptr)); // used again
    ASSERT_TRUE(font.impl().CacheFontForText(second.data(), int(second.size()), 32, 1.0f, 0, nullptr));
    EXPECT_GT(font.impl().m_TexWidth * font.impl().m_TexHeight, 256 * 256);
    EXPECT_TRUE(font.impl().HasCharacterInTexture(first[0], 32, 0, nullptr, 1.0f));
    EXPECT_FALSE(font.impl().HasCharacterInTexture(first[1], 32, 0, nullptr, 1.0f)); // not used this frame
    for (UTF16 c : second)
        EXPECT_TRUE(font.impl().HasCharacterInTexture(c, 32, 0, nullptr, 1.0f)) << int(c);
    // Cleared before the manager is destroyed, so that the context does not keep a dangling
    // pointer.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST_F(GlyphCache, OverflowBeyondTheMaximumIsLoggedAndFails)
{
    FakeFont font;
    // The texture already starts at 256 x 256, so with this limit no growth step is left.
    GetGraphicsCaps().m_MaxTextureSize = 256;
    std::vector<UTF16> text;
    for (unsigned c = 0x100; c < 0x100 + 40; c++)
        text.push_back(UTF16(c));
    LogCapture log;
    EXPECT_FALSE(font.impl().CacheFontForText(text.data(), int(text.size()), 128, 1.0f, 0, nullptr));
    EXPECT_EQ(1u, log.CountContaining("all the needed characters do not fit onto a single texture (max size 256)"));
    // A failed attempt must not leave the texture recorded larger than the limit.
    EXPECT_EQ(256, font.impl().m_TexWidth);
    EXPECT_EQ(256, font.impl().m_TexHeight);
}

// Static records are complete from the start, so resetting and caching both report success and
// leave the single record in place.
TEST(Font, StaticFontsNeedNoCache)
{
    StaticFont font(16, 0);
    const UTF16 a = 'A';
    EXPECT_TRUE(font.font->GetImpl().ResetCachedTexture());
    EXPECT_TRUE(font.font->GetImpl().CacheFontForText(&a, 1, 16, 1.0f, 0, nullptr));
    EXPECT_EQ(1u, font.font->GetImpl().m_CharacterRects.size());
}

TEST_F(GlyphCache, CharactersThatFitWithinAWidth)
{
    FakeFont font;
    const std::u16string text = u"abcd";
    const std::vector<UTF16> units(text.begin(), text.end());
    struct Case
    {
        float width;
        int count;
    };
    // The letters advance by 10 each. An exact fit counts, so width 10 holds one, while 35 holds
    // three because the fourth would end at 40.
    const Case cases[] = {{0.0f, 0}, {9.0f, 0}, {10.0f, 1}, {35.0f, 3}, {100.0f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.count, font.impl().GetNumCharactersThatFitWithinWidth(units.data(), 4, c.width, 16, 0)) << c.width;
    // An empty text gives 0 without needing a character to measure.
    EXPECT_EQ(0, font.impl().GetNumCharactersThatFitWithinWidth(units.data(), 0, 10.0f, 16, 0));
}
} // namespace font_tests

namespace font_tests
{
// Builds the object's type tree without writing any data and returns the names of the root's
// direct children in stored order. Fields nested inside them are not listed, and the root's
// version comes back through the out parameter.
std::vector<std::string> TopLevelFields(Object& object, int& version)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &object, sizeof(object));
    object.VirtualRedirectTransfer(transfer);
    version = int(tree.Root().GetNode()->m_Version);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name().c_str());
    return names;
}

TEST(Font, StoredFieldsInOrder)
{
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    int version = 0;
    // Names and order are the stored format, so a field added, removed, renamed or moved makes
    // this list fail.
    const std::vector<std::string> expected = {
        "m_Name",          "m_LineSpacing",       "m_DefaultMaterial",
        "m_FontSize",      "m_Texture",           "m_AsciiStartOffset",
        "m_Tracking",      "m_CharacterSpacing",  "m_CharacterPadding",
        "m_ConvertCase",   "m_CharacterRects",    "m_KerningValues",
        "m_PixelScale",    "m_FontData",          "m_Ascent",
        "m_Descent",       "m_DefaultStyle",      "m_FontNames",
        "m_FallbackFonts", "m_FontRenderingMode", "m_UseLegacyBoundsCalculation"};
    EXPECT_EQ(expected, TopLevelFields(*font, version));
    // The same version at which the conversion test above expects line spacing and descent to stay
    // untouched.
    EXPECT_EQ(5, version);
    DestroySingleObject(font);
}
} // namespace font_tests
