// Text layout: quads per character, tabs, wrapping, alignment, line records,
// rich text, the character cap and the script front end.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace text_generator_tests
{
using namespace TextRenderingPrivate;
using text_rendering_tests::FakeFont;

// The defaults describe an unwrapped, left-aligned layout without a height limit, so a test sets
// just the options it is about.
struct LayoutOptions
{
    // Zero turns wrapping off; lines then end at line breaks alone.
    float wrapWidth = 0.0f;
    float heightLimit = FLT_MAX;
    // 0 is left, 1 centred and 2 right. Other values, such as the 3 and 5 used below, leave the
    // lines unshifted.
    int alignment = 0;
    bool richText = true;
    bool pixelCorrect = false;
    float renderScale = 1.0f;
    int tabSize = 4;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    int style = 0;
    float lineSpacing = 1.0f;
};

// Runs one complete layout in its constructor and keeps the generator and its output, so that a
// test can read results straight after construction.
struct Layout
{
    typedef LayoutOptions Options;

    // The units borrow the storage of a local copy, so Setup and ProcessString both have to run
    // before the constructor returns. Setup comes first, and the result of ProcessString tells
    // whether the text fitted.
    Layout(FakeFont& font, const std::u16string& text, Options options = Options())
    {
        UTF16String units;
        std::vector<UTF16> copy(text.begin(), text.end());
        units.BorrowString(copy.data(), int(copy.size()));
        // Four vertices for each character and four more for the end of the text. They are
        // initialized because a layout that drops lines may leave the tail unwritten, and DigestOf
        // reads the whole array.
        vertices.resize_initialized(copy.size() * 4 + 4);
        generator = std::make_unique<NativeTextGenerator>(
            units, font.impl(), ColorRGBA32(255, 255, 255, 255), 16, 1.0f,
            Vector2f(options.wrapWidth, options.heightLimit), options.richText, options.style, options.lineSpacing,
            options.alignment, options.tabSize, options.pixelCorrect, options.renderScale, 1.0f,
            options.generateOutOfBounds, options.alignByGeometry, vertices);
        generator->Setup();
        fitted = generator->ProcessString(errors);
    }
    // Indexed by character of the source text, tags included. The index one past the last
    // character is valid too and gives the pen at the end of the text.
    Vector2f Pen(int i) const { return generator->GetCursorPositions()[i]; }
    const std::vector<LineInfo>& Lines() const { return generator->GetLines(); }

    // Declared before the generator, which was handed this array, so that the generator is
    // destroyed first.
    dynamic_array<UI::UIVertex> vertices;
    std::unique_ptr<NativeTextGenerator> generator;
    uint32_t errors = 0;
    bool fitted = false;
};

// Gives every test a new font and a fixed texture size limit. The limit lives in global graphics
// caps, so the old value is saved and put back for tests that run later.
class TextGenerator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMax = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
    }
    void TearDown() override { GetGraphicsCaps().m_MaxTextureSize = m_SavedMax; }

    // The test framework builds a new fixture for each test, so metrics or glyphs changed in one
    // test do not reach another.
    FakeFont font;

private:
    int m_SavedMax = 0;
};

// Even without characters the quad for the end of the text is written, which gives four vertices.
// Its corners share one x and no indices refer to it, so nothing is drawn.
TEST_F(TextGenerator, EmptyTextIsOneLineOfOneDegenerateQuad)
{
    Layout layout(font, u"");
    EXPECT_TRUE(layout.fitted);
    EXPECT_EQ(4, layout.generator->GetVertexCount());
    EXPECT_EQ(1u, layout.Lines().size());
    EXPECT_EQ(0.0f, layout.generator->GetBounds().width);
    for (int k = 1; k < 4; k++)
        EXPECT_EQ(layout.vertices[0].position.x, layout.vertices[k].position.x);
    EXPECT_TRUE(layout.generator->GetIndices(0).empty());
}

TEST_F(TextGenerator, GlyphQuadsSitOnTheFirstBaseline)
{
    Layout layout(font, u"ab");
    // Two glyph quads and the end quad. The index count below is 12, two quads of six, so the end
    // quad is not drawn.
    ASSERT_EQ(12, layout.generator->GetVertexCount());
    // Glyph 6 x 10 with one texel of padding: the quad runs from x -1 to 7, y 12 - 11 to 12 + 1.
    const UI::UIVertex* a = &layout.vertices[0];
    EXPECT_FLOAT_EQ(-1.0f, a[0].position.x);
    EXPECT_FLOAT_EQ(1.0f, a[0].position.y);
    EXPECT_FLOAT_EQ(7.0f, a[2].position.x);
    EXPECT_FLOAT_EQ(13.0f, a[2].position.y);
    // The advance is 10, so the second quad starts at -1 + 10.
    EXPECT_FLOAT_EQ(9.0f, layout.vertices[4].position.x);
    EXPECT_EQ(12u, layout.generator->GetIndices(0).size());
    EXPECT_EQ(1, layout.generator->GetIndices(0)[0]);
    const dynamic_array<uint16_t>& indices = layout.generator->GetIndices(0);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}),
              std::vector<uint16_t>(indices.begin(), indices.end())); // two triangles a quad, same winding
    EXPECT_EQ(0.0f, layout.Pen(0).y);                                 // the top of the line box
    // The width is the sum of two advances, not the span of the padded quads, which would run from
    // -1 to 17.
    EXPECT_FLOAT_EQ(20.0f, layout.generator->GetBounds().width);
    EXPECT_FLOAT_EQ(16.0f, layout.generator->GetBounds().height); // ascent 12, descent -4
}

// A space is 5 wide, so with the default tab size of 4 the stops lie 20 apart. A pen already on a
// stop moves on to the next one instead of staying.
TEST_F(TextGenerator, TabsStopAtMultiplesOfFourSpaces)
{
    Layout tabs(font, u"\t\t\t");
    EXPECT_FLOAT_EQ(20.0f, tabs.Pen(1).x);
    EXPECT_FLOAT_EQ(40.0f, tabs.Pen(2).x);
    EXPECT_FLOAT_EQ(60.0f, tabs.Pen(3).x);
    Layout afterText(font, u"aa\t");
    EXPECT_FLOAT_EQ(40.0f, afterText.Pen(3).x); // a tab at pen x 20 moves to 40
}

TEST_F(TextGenerator, WrapMovesTheNextWordAndCountsTheTrailingSpace)
{
    Layout::Options options;
    options.wrapWidth = 16.0f; // "a " is 15 wide, "a b" would be 25
    Layout layout(font, u"a b", options);
    EXPECT_TRUE(layout.fitted);
    ASSERT_EQ(2u, layout.Lines().size());
    // The space at index 1 stays on the first line and the b starts the second. The bounds
    // therefore measure 10 + 5, the space included.
    EXPECT_EQ(2, layout.Lines()[1].startCharIdx);
    EXPECT_FLOAT_EQ(0.0f, layout.Pen(2).x);
    EXPECT_FLOAT_EQ(18.0f, layout.Pen(2).y);
    EXPECT_FLOAT_EQ(15.0f, layout.generator->GetBounds().width);
}

// Two letters take 20 of the 25 units and a third would need 30, so the line is broken inside the
// word before the c. Both lines are still laid out, but the split alone makes the result count as
// not fitting.
TEST_F(TextGenerator, AWordWiderThanTheLineSplitsAndDoesNotFit)
{
    Layout::Options options;
    options.wrapWidth = 25.0f;
    Layout layout(font, u"abcd", options);
    EXPECT_FALSE(layout.fitted);
    ASSERT_EQ(2u, layout.Lines().size());
    EXPECT_EQ(2, layout.Lines()[1].startCharIdx);
    EXPECT_FLOAT_EQ(0.0f, layout.Pen(2).x);
    EXPECT_FLOAT_EQ(10.0f, layout.Pen(3).x);
}

// Without a wrap width the lines are aligned around x 0. The text is 20 wide, so centring moves it
// left by 10 and right alignment by 20, and the bounds move with it. Alignment 5 shows that an
// unlisted value shifts nothing.
TEST_F(TextGenerator, AlignmentShiftsLinesAndBounds)
{
    struct Case
    {
        int alignment;
        float firstPenX, boundsX;
    };
    const Case cases[] = {{0, 0.0f, 0.0f}, {1, -10.0f, -10.0f}, {2, -20.0f, -20.0f}, {5, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Layout::Options options;
        options.alignment = c.alignment;
        Layout layout(font, u"ab", options);
        EXPECT_FLOAT_EQ(c.firstPenX, layout.Pen(0).x) << c.alignment;
        EXPECT_FLOAT_EQ(c.boundsX, layout.generator->GetBounds().x) << c.alignment;
    }
}

TEST_F(TextGenerator, LineBreaksStackLinesAndDropThoseBeyondTheHeight)
{
    Layout layout(font, u"a\nb\nc");
    ASSERT_EQ(3u, layout.Lines().size());
    EXPECT_FLOAT_EQ(0.0f, layout.Lines()[0].topY);
    EXPECT_FLOAT_EQ(18.0f, layout.Lines()[1].topY);
    EXPECT_EQ(18, layout.Lines()[1].height);
    EXPECT_FLOAT_EQ(2.0f, layout.Lines()[1].leading); // 18 - (12 + 4)

    Layout::Options limited;
    limited.heightLimit = 40.0f; // two lines end at 34, a third at 52
    Layout cut(font, u"a\nb\nc", limited);
    EXPECT_FALSE(cut.fitted);
    EXPECT_EQ(2u, cut.Lines().size());
    // Four quads are left of the six that five characters and the end of the text would take.
    EXPECT_EQ(16, cut.generator->GetVertexCount());
}

TEST_F(TextGenerator, RichTextDrawsOnlyTheEnclosedGlyphs)
{
    Layout plain(font, u"<b>bold");
    // All seven characters are drawn, at six indices each.
    EXPECT_EQ(7u * 6u, plain.generator->GetIndices(0).size()); // invalid markup: its tags are text
    Layout rich(font, u"<b>bold</b>");
    EXPECT_EQ(4u * 6u, rich.generator->GetIndices(0).size());
    // The eleven characters of the markup and the end of the text keep a quad each, so quad i
    // still belongs to character i. Just the four letters get indices.
    EXPECT_EQ(48, rich.generator->GetVertexCount());
    EXPECT_FLOAT_EQ(0.0f, rich.Pen(3).x); // the tag's characters do not advance

    // Starts capturing before the layout, as the message is logged while the text is processed.
    // Material 9 is out of range and its letter falls back to material 0; the highest index in use
    // is then 3, which makes the count 4.
    LogCapture log;
    Layout material(font, u"<material=9>a</material><material=3>b</material>");
    EXPECT_EQ(1u, log.CountContaining("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(4, material.generator->GetMaterialCount());
    EXPECT_EQ(6u, material.generator->GetIndices(0).size());
    EXPECT_EQ(6u, material.generator->GetIndices(3).size());
}

TEST_F(TextGenerator, RepeatedCharactersTakeTheGlyphOfTheirOwnSizeAndStyle)
{
    // The same letters at several sizes and styles, inside and outside the ASCII range:
    // each quad and advance must be the font's record for that character, size and style.
    const std::u16string text = u"aa<size=32>aa</size>a<b>a</b>\u00e9<size=8>\u00e9\u00e9</size>a";
    Layout layout(font, text);
    struct Expected
    {
        int position, size;
        unsigned style;
    };
    // Positions count the tag characters. The first size tag fills 2 to 10, so its letters sit at
    // 11 and 12, and its closing tag fills 13 to 19, which puts the next letter at 20.
    const Expected cases[] = {{0, 16, 0},  {1, 16, 0},  {11, 32, 0}, {12, 32, 0}, {20, 16, 0},
                              {24, 16, 1}, {29, 16, 0}, {38, 8, 0},  {39, 8, 0},  {47, 16, 0}};
    for (const Expected& c : cases)
    {
        SCOPED_TRACE(c.position);
        const unsigned character = text[size_t(c.position)];
        Rectf vert, uv;
        bool flipped = false;
        // Asks the font directly for the same character, size and style, so the expected values do
        // not pass through the layout code under test.
        font.impl().GetCharacterRenderInfo(character, c.size, c.style, 1.0f, vert, uv, flipped, nullptr);
        // A glyph without width would let the comparisons below pass without showing anything, so
        // it stops the test.
        ASSERT_GT(vert.width, 0.0f);
        const UI::UIVertex* quad = &layout.vertices[size_t(c.position) * 4];
        EXPECT_FLOAT_EQ(vert.width, quad[1].position.x - quad[0].position.x);
        EXPECT_FLOAT_EQ(uv.x, std::min(quad[0].uv0.x, quad[1].uv0.x));
        // The texture may run either way along the quad. The span is therefore compared by size
        // and given the sign of the font's own record.
        EXPECT_FLOAT_EQ(uv.width, std::fabs(quad[1].uv0.x - quad[0].uv0.x) * (uv.width < 0.0f ? -1.0f : 1.0f));
        EXPECT_FLOAT_EQ(font.impl().GetCharacterAdvance(character, c.size, c.style, nullptr, 1.0f),
                        layout.generator->GetAdvances()[size_t(c.position)]);
        // One line: a pen sits the ascent of its own size (12 at 16) above the baseline.
        EXPECT_FLOAT_EQ(12.0f - 12.0f * float(c.size) / 16.0f, layout.Pen(c.position).y - layout.Pen(0).y);
    }
}

// Width and height are factors of the size: 2 * 20 gives 40 across and 1 * 20 gives 20 down, with
// no padding added. The whole advance falls on the first character of the tag, so the pen at index
// 1 is already at 40.
TEST_F(TextGenerator, QuadTagsPlaceAnImageOverTheirCharacters)
{
    Layout layout(font, u"<quad size=20 width=2 height=1>");
    EXPECT_EQ(6u, layout.generator->GetIndices(0).size());
    const UI::UIVertex* quad = &layout.vertices[0];
    EXPECT_FLOAT_EQ(40.0f, quad[1].position.x - quad[0].position.x);
    EXPECT_FLOAT_EQ(20.0f, quad[3].position.y - quad[0].position.y);
    EXPECT_FLOAT_EQ(20.0f, layout.generator->GetSizes()[0]);
    EXPECT_FLOAT_EQ(40.0f, layout.Pen(1).x);
}

TEST_F(TextGenerator, PixelCorrectSnapsToTheRenderScale)
{
    // The ascent, descent and advance are off the pixel grid on purpose; with whole numbers the
    // check would hold without any snapping.
    font.impl().m_Ascent = 12.3f;
    font.impl().m_Descent = -4.1f;
    font.source.glyphs['a'] = {6, 10, 9.3f};
    Layout::Options options;
    options.pixelCorrect = true;
    options.renderScale = 2.0f;
    // Several letters let the advance of 9.3 add up, and the second line brings the line spacing
    // into the check.
    Layout layout(font, u"aaa\naa", options);
    for (int i = 0; i < layout.generator->GetVertexCount(); i++)
    {
        // At scale 2 a pixel is half a unit, so each position doubled must be a whole number.
        EXPECT_FLOAT_EQ(0.0f, std::fmod(layout.vertices[i].position.x * 2.0f, 1.0f)) << i;
        EXPECT_FLOAT_EQ(0.0f, std::fmod(layout.vertices[i].position.y * 2.0f, 1.0f)) << i;
    }
}

TEST_F(TextGenerator, TooLongTextsAreCutOff)
{
    LogCapture log;
    // One character over the limit. The 16382 that remain and the end quad take 65532 vertices,
    // which the 16-bit indices can still address.
    Layout layout(font, std::u16string(16383, u'a'));
    EXPECT_EQ(1u, log.CountContaining("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(16382, layout.generator->GetCharacterCount());
    EXPECT_EQ(4 * 16382 + 4, layout.generator->GetVertexCount());
}

// The front end places the block inside its extents relative to the pivot and turns y upwards, so
// values that grow downwards in the generator come out with the opposite direction here.
TEST_F(TextGenerator, ScriptFrontEndPlacesTextByAnchorInUICoordinates)
{
    ScriptingTextGenerator result;
    ScriptingTextGenerator::Settings settings;
    settings.fontSize = 16;
    settings.extents = Vector2f(100.0f, 50.0f);
    settings.anchor = 4; // middle centre
    settings.pivot = Vector2f(0.5f, 0.5f);
    uint32_t errors = 0;
    result.GetStringRenderInfo("ab", font.font, settings, errors);
    ASSERT_TRUE(result.populated);
    EXPECT_EQ(12, result.vertexCount);
    // The two letters and an entry for the end of the text.
    EXPECT_EQ(3u, result.characters.size());
    EXPECT_EQ(1u, result.lines.size());
    // Centred: the line runs from -10 to 10; the 16-high block is centred vertically (y up).
    EXPECT_FLOAT_EQ(-10.0f, result.characters[0].cursorPos.x);
    EXPECT_FLOAT_EQ(8.0f, result.characters[0].cursorPos.y);
    EXPECT_FLOAT_EQ(8.0f, result.lines[0].topY);

    // Reuses the filled result on purpose: a call without a font must clear populated again, and
    // the error value must hold that one flag alone.
    result.GetStringRenderInfo("ab", nullptr, settings, errors);
    EXPECT_EQ(uint32_t(kTextErrorNoFont), errors);
    EXPECT_FALSE(result.populated);
}

// The text is 2.5 units wide per unit of size. Size 18 gives exactly 45 and 19 would give 47.5, so
// the search must end at 18 or below, and at 16 or above because 40 clearly fits. The height of
// 100 does not limit it.
TEST_F(TextGenerator, BestFitShrinksUntilTheTextFits)
{
    ScriptingTextGenerator result;
    ScriptingTextGenerator::Settings settings;
    settings.fontSize = 32;
    settings.bestFit = true;
    settings.minSize = 8;
    settings.maxSize = 32;
    settings.extents = Vector2f(45.0f, 100.0f); // "abcd" is 40 wide at 16, 80 at 32
    uint32_t errors = 0;
    result.GetStringRenderInfo("abcd", font.font, settings, errors);
    ASSERT_TRUE(result.populated);
    EXPECT_GE(result.fontSizeUsed, 16);
    EXPECT_LE(result.fontSizeUsed, 18);
}

// FNV-1a over everything a layout hands out, so a case's record covers every bit of it.
class Digest
{
public:
    // The count is in elements, not bytes. It hashes the bytes of each object as they lie in
    // memory, so 0.0 and -0.0 differ although they compare equal, and any padding in T counts as
    // well. An empty range leaves the value unchanged.
    template <typename T> void Add(const T* data, size_t count)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
        for (size_t i = 0; i < count * sizeof(T); i++)
            m_Value = (m_Value ^ bytes[i]) * 0x100000001b3ull;
    }
    template <typename T> void Add(const T& value) { Add(&value, 1); }
    uint64_t Value() const { return m_Value; }

private:
    // The 64-bit FNV offset basis, which goes with the prime that Add multiplies by. The unsigned
    // product wraps modulo 2 to the 64th, as the hash expects.
    uint64_t m_Value = 0xcbf29ce484222325ull;
};

// The order of the calls is part of the result: adding, removing or moving one changes every
// recorded digest in the test below.
uint64_t DigestOf(const Layout& layout)
{
    const NativeTextGenerator& generator = *layout.generator;
    Digest digest;
    // Covers the whole array instead of stopping at GetVertexCount, so a write past the reported
    // vertices shows up too.
    digest.Add(layout.vertices.data(), layout.vertices.size());
    for (int material = 0; material < kMaxTextMaterials; material++)
        digest.Add(generator.GetIndices(material).data(), generator.GetIndices(material).size());
    digest.Add(generator.GetCursorPositions().data(), generator.GetCursorPositions().size());
    digest.Add(generator.GetAdvances().data(), generator.GetAdvances().size());
    digest.Add(generator.GetSizes().data(), generator.GetSizes().size());
    digest.Add(generator.GetLines().data(), generator.GetLines().size());
    digest.Add(generator.GetBounds());
    digest.Add(generator.GetVertexCount());
    digest.Add(generator.GetMaterialCount());
    digest.Add(layout.errors);
    digest.Add(layout.fitted);
    return digest.Value();
}

// Every glyph and font value here is a small binary fraction, so the records hold on
// any conforming float unit. A fast path that takes a different arithmetic route, skips
// a step or drops a record changes a digest.
TEST_F(TextGenerator, LayoutsOfEveryKindKeepTheirRecordedOutput)
{
    // Holds a tab, a line break and enough words to wrap many times at the usual width of 100.
    const std::u16string prose = u"The quick brown fox\tjumps over the lazy dog; pack my box with five dozen "
                                 u"liquor jugs.\nSphinx of black quartz, judge my vow. Amazingly few discotheques";
    // Uses each kind of tag once, with plain text between them, so that formats are both entered
    // and left within lines.
    const std::u16string rich = u"<b>bold</b> and <i>it</i> <color=#FF000080>red</color> <size=24>big words "
                                u"here</size> <material=2>m</material> <quad size=20 width=2 height=1> end of it";
    struct Case
    {
        const char* name;
        std::u16string text;
        LayoutOptions options;
        // Changes the font before the layout. As a plain function pointer it accepts lambdas
        // without captures and nothing else.
        void (*prepare)(FakeFont&);
        uint64_t digest;
    };
    auto wrapped = [](int alignment, float width)
    {
        LayoutOptions options;
        options.alignment = alignment;
        options.wrapWidth = width;
        return options;
    };
    // Takes the options by value and returns the changed copy, so a case can adjust the result of
    // wrapped inside the table.
    auto with = [](LayoutOptions options, auto change)
    {
        change(options);
        return options;
    };
    // The loop calls prepare without a check, so a case that leaves the font alone still needs a
    // function here.
    auto noChange = [](FakeFont&) {};
    const Case cases[] = {
        {"left, wrapped", prose, wrapped(0, 100.0f), noChange, 0x7299922b45f85f43ull},
        {"centred, wrapped", prose, wrapped(1, 100.0f), noChange, 0xfcee6ec6b7edb27eull},
        {"right, wrapped", prose, wrapped(2, 100.0f), noChange, 0x7a9d954d15b63d72ull},
        {"no alignment", prose, wrapped(3, 100.0f), noChange, 0x1cf588b592a9462full},
        {"centred by geometry", prose, with(wrapped(1, 100.0f), [](LayoutOptions& o) { o.alignByGeometry = true; }),
         noChange, 0x380ec61fa486a980ull},
        {"right, pixel-correct at scale 2", prose,
         with(wrapped(2, 100.0f),
              [](LayoutOptions& o)
              {
                  o.pixelCorrect = true;
                  o.renderScale = 2.0f;
              }),
         noChange, 0x87765c7b352cdf46ull},
        {"unwrapped lines", prose, wrapped(1, 0.0f), noChange, 0x29eea3bc1cde4f9eull},
        {"words wider than the line", u"abcdefgh ij klmnopqrstu v", wrapped(1, 35.0f), noChange, 0x5daa923b396676bbull},
        {"tabs past the line", u"a\tb\tc\td\te\tf", wrapped(2, 50.0f), noChange, 0xca426b96cafba2acull},
        {"rich text", rich, wrapped(1, 120.0f), noChange, 0xb171587044b358a6ull},
        {"rich text off", rich, with(wrapped(2, 120.0f), [](LayoutOptions& o) { o.richText = false; }), noChange,
         0x3ec5cbd23cac57baull},
        {"kerning", u"ava va\nav vv AV", wrapped(2, 60.0f),
         [](FakeFont& font)
         {
             // Pairs are ordered: a before v closes up by 2 while v before a opens by 1.5. The
             // text also has a double v, which has no entry of its own.
             font.impl().m_KerningValues[FontImpl::KerningPair('a', 'v')] = -2.0f;
             font.impl().m_KerningValues[FontImpl::KerningPair('v', 'a')] = 1.5f;
             font.impl().m_KerningValues[FontImpl::KerningPair('A', 'V')] = -3.0f;
         },
         0x21c5f5ec60fdf1a0ull},
        {"missing glyphs",
         u"a\x01"
         u"b\rc d\x02\x03 e\u00e9\u4e2d f",
         wrapped(1, 40.0f), noChange, 0x56f7cc91473ea6f1ull},
        {"lines past the height", prose, with(wrapped(1, 100.0f), [](LayoutOptions& o) { o.heightLimit = 60.0f; }),
         noChange, 0xe4749d0fb88ca7abull},
        {"lines past the height, kept", prose,
         with(wrapped(2, 130.0f),
              [](LayoutOptions& o)
              {
                  // At 18 per line the third line ends at 52 and the fourth at 70, so three lines
                  // fit. This case records the layout with the option set that asks for the rest
                  // as well.
                  o.heightLimit = 60.0f;
                  o.generateOutOfBounds = true;
              }),
         noChange, 0x63087b717d75cdb0ull},
        {"no padding", prose, wrapped(1, 100.0f), [](FakeFont& font) { font.impl().m_CharacterPadding = 0; },
         0xaecb1a13e54e70a2ull},
        {"bold, wide spacing", prose,
         with(wrapped(0, 100.0f),
              [](LayoutOptions& o)
              {
                  // Style 1 is the bit that a bold tag sets, here applied to the whole text.
                  o.style = 1;
                  o.lineSpacing = 1.5f;
              }),
         noChange, 0x24169ab10a59dcf7ull},
        {"sizes and glyph shapes", u"wide WIDE tall | iii mmm", wrapped(1, 50.0f),
         [](FakeFont& font)
         {
             // Each record is glyph width, height and advance. Letters without an entry here, such
             // as the m, keep the fake font's usual glyph, so uneven and even widths meet in one
             // text.
             font.source.glyphs['W'] = {12, 8, 13.0f};
             font.source.glyphs['|'] = {2, 14, 4.5f};
             font.source.glyphs['i'] = {2, 10, 3.25f};
         },
         0xe98245c499bca900ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A font for each case instead of the fixture's, since prepare changes kerning, padding or
        // glyphs and those changes would otherwise reach the cases after it.
        FakeFont local;
        c.prepare(local);
        Layout layout(local, c.text, c.options);
        // A mismatch prints the new digest in hex, the notation of the table, and the trace above
        // names the case.
        EXPECT_EQ(c.digest, DigestOf(layout)) << std::hex << DigestOf(layout);
    }
}

// Records the front end's converted output, not the generator's, so the anchor offset, the flipped
// y axis and the size that best fit chose all enter the digest.
TEST_F(TextGenerator, BestFitAndAnchoringKeepTheirRecordedOutput)
{
    struct Case
    {
        int anchor;
        bool bestFit;
        bool richText;
        uint64_t digest;
    };
    const Case cases[] = {{0, true, true, 0x9648aedfa9b93b5dull},
                          {4, true, false, 0x572e8b4d951b2ffbull},
                          {8, false, true, 0x133d45dbe9fc3b28ull},
                          {5, true, true, 0x5e2844c899cd2721ull}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        ScriptingTextGenerator result;
        ScriptingTextGenerator::Settings settings;
        settings.fontSize = 32;
        settings.bestFit = c.bestFit;
        settings.richText = c.richText;
        settings.minSize = 8;
        settings.maxSize = 40;
        settings.anchor = c.anchor;
        settings.extents = Vector2f(90.0f, 70.0f);
        uint32_t errors = 0;
        result.GetStringRenderInfo("Best <b>fit</b> of a few words\nover <size=20>lines</size> too", font.font,
                                   settings, errors);
        ASSERT_TRUE(result.populated);
        Digest digest;
        digest.Add(result.vertices.data(), result.vertices.size());
        digest.Add(result.characters.data(), result.characters.size());
        digest.Add(result.lines.data(), result.lines.size());
        // Without best fit this still goes into the digest, so a change in how the size is
        // reported shows in every case.
        digest.Add(result.fontSizeUsed);
        digest.Add(result.vertexCount);
        digest.Add(result.extentsWidth);
        digest.Add(result.extentsHeight);
        digest.Add(errors);
        EXPECT_EQ(c.digest, digest.Value()) << std::hex << digest.Value();
    }
}

// Calls a static function with made-up bounds, so it needs neither a font nor the fixture.
TEST(TextOffset, AnchorsAndPivot)
{
    const Rectf bounds(0.0f, 2.0f, 30.0f, 16.0f);
    struct Case
    {
        int anchor;
        Vector2f expected;
    };
    // The pivot takes off 50 and 25, and the bounds' top another 2. Anchor 4 gives y (50 - 16) / 2
    // - 25 - 2 = -10 and anchor 8 gives 50 - 16 - 25 - 2 = 7. Anchor 9 ignores the bounds and
    // leaves -25. The width of 30 does not enter x.
    const Case cases[] = {{0, Vector2f(-50.0f, -27.0f)},
                          {4, Vector2f(0.0f, -10.0f)},
                          {8, Vector2f(50.0f, 7.0f)},
                          {9, Vector2f(-50.0f, -25.0f)}};
    for (const Case& c : cases)
    {
        const Vector2f offset = ScriptingTextGenerator::GetTextOffset(Vector2f(100.0f, 50.0f), bounds, c.anchor,
                                                                      Vector2f(0.5f, 0.5f), true);
        EXPECT_FLOAT_EQ(c.expected.x, offset.x) << c.anchor;
        EXPECT_FLOAT_EQ(c.expected.y, offset.y) << c.anchor;
    }
}
} // namespace text_generator_tests
