// Dynamic fonts over FreeType with DejaVu Sans (fonts-dejavu-core): the embedded
// face, its metrics, glyph rendering with synthetic styles, and faces from
// fallback fonts when the embedded bytes are broken.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/TextRendering/DynamicFont.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dynamic_font_tests
{
using namespace TextRenderingPrivate;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the file once per process and keeps the bytes. A file that cannot be opened gives an empty
// vector, which the fixture's SetUp takes as missing.
const std::vector<char>& ReadFontFile()
{
    static const std::vector<char> s_Bytes = []
    {
        std::ifstream file(kDejaVuSans, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return s_Bytes;
}

// A dynamic font of size 16 with its own texture and the font file embedded. AwakeFromLoad is left
// to the test, so names, data and fallbacks can still be changed before the face is opened.
struct DejaVuFont
{
    // With keepBytes at 0 the whole file is embedded; another value embeds that many leading bytes
    // and must not exceed the file's size.
    explicit DejaVuFont(size_t keepBytes = 0)
    {
        font = Object::Produce<TextRendering::Font>();
        font->Reset();
        texture = Object::Produce<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kConvertCaseDynamic;
        // Deliberately not the family of the embedded file, so a test can see the face's own name
        // being added.
        impl.m_FontNames.push_back("Arial");
        const std::vector<char>& bytes = ReadFontFile();
        const size_t count = keepBytes ? keepBytes : bytes.size();
        impl.m_FontData.resize_initialized(count);
        std::memcpy(impl.m_FontData.data(), bytes.data(), count);
    }
    ~DejaVuFont()
    {
        // The font refers to the texture, so it is destroyed first.
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
    TextRendering::Font* font;
    Texture2D* texture;
};

class DynamicFont : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves m_SavedMax at 0, and TearDown then knows there is no limit to
        // restore.
        if (ReadFontFile().empty())
            GTEST_SKIP() << kDejaVuSans << " is missing (fonts-dejavu-core)";
        m_SavedMax = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        ASSERT_NE(nullptr, GetFreeTypeLibrary());
    }
    void TearDown() override
    {
        if (m_SavedMax)
            GetGraphicsCaps().m_MaxTextureSize = m_SavedMax;
    }

private:
    int m_SavedMax = 0;
};

TEST_F(DynamicFont, EmbeddedFaceNamesTheFontAndGivesItsMetrics)
{
    DejaVuFont dejavu;
    FontImpl& impl = dejavu.font->GetImpl();
    dejavu.font->AwakeFromLoad(AwakeFromLoadMode(1));
    // Loading puts the embedded face's family in front and moves the configured name to second
    // place.
    ASSERT_EQ(2u, impl.m_FontNames.size());
    EXPECT_EQ("DejaVu Sans", impl.m_FontNames[0]);
    EXPECT_EQ("Arial", impl.m_FontNames[1]);
    // DejaVu Sans: ascender 1901 and height 2384 of 2048 units, at 16 pixels.
    EXPECT_NEAR(1901.0f * 16.0f / 2048.0f, impl.m_Ascent, 0.01f);
    // In numbers, the ascent is 14.85 pixels and the line spacing 18.625.
    EXPECT_NEAR(2384.0f * 16.0f / 2048.0f, dejavu.font->GetLineSpacing(), 0.01f);
    EXPECT_EQ(256, dejavu.texture->GetDataWidth());
}

TEST_F(DynamicFont, GlyphsRenderWithSyntheticBoldAndItalic)
{
    DejaVuFont dejavu;
    FontImpl& impl = dejavu.font->GetImpl();
    dejavu.font->AwakeFromLoad(AwakeFromLoadMode(1));
    GlyphBitmap regular, bold, italic;
    ASSERT_TRUE(impl.GetCharacterBitmap(regular, 'H', 32, 1.0f, 0));
    ASSERT_NE(nullptr, regular.pixels);
    EXPECT_GT(regular.width, 10);
    EXPECT_GT(regular.rows, 20);
    EXPECT_GT(regular.advance, 15.0f);
    ASSERT_TRUE(impl.GetCharacterBitmap(bold, 'H', 32, 1.0f, kStyleBold));
    // The embedded face is a regular one, so a bold H has to come from thickening the same
    // outline, which widens its bitmap.
    EXPECT_GT(bold.width, regular.width);
    ASSERT_TRUE(impl.GetCharacterBitmap(italic, 'H', 32, 1.0f, kStyleItalic));
    EXPECT_GT(italic.width, regular.width); // sheared
    GlyphBitmap missing;
    EXPECT_FALSE(impl.GetCharacterBitmap(missing, 0xE000, 32, 1.0f, 0)); // a private-use code: no glyph
}

// The first 1000 bytes of the file are not enough to open a face. The good font is awakened first
// so that it has a face to lend, and being declared first it also outlives the broken font that
// points to it.
TEST_F(DynamicFont, TruncatedBytesLogAndTheTextDrawsFromAFallbackFont)
{
    DejaVuFont good;
    good.font->AwakeFromLoad(AwakeFromLoadMode(1));
    DejaVuFont broken(1000);
    FontImpl& impl = broken.font->GetImpl();
    impl.m_FontNames = {"DejaVu Sans"};
    impl.m_FallbackFonts.push_back(PPtr<TextRendering::Font>(good.font));
    LogCapture log;
    broken.font->AwakeFromLoad(AwakeFromLoadMode(1));
    EXPECT_EQ(1u, log.CountContaining("Failed to load font from memory"));
    EXPECT_GT(impl.m_Ascent, 0.0f); // the fallback's face gave the metrics

    dynamic_array<UI::UIVertex> vertices;
    // Two letters need eight vertices; the buffer has room for one more quad.
    vertices.resize_initialized(4 * 2 + 4);
    UTF16String text("Hi");
    NativeTextGenerator generator(text, impl, ColorRGBA32(255, 255, 255, 255), 16, 1.0f, Vector2f(0, 1e9f), true, 0,
                                  1.0f, 0, 4, true, 1.0f, 1.0f, false, false, vertices);
    generator.Setup();
    uint32_t errors = 0;
    EXPECT_TRUE(generator.ProcessString(errors));
    // Two quads of six indices each, so the extra quad in the buffer is not drawn.
    EXPECT_EQ(12u, generator.GetIndices(0).size());
    EXPECT_GT(generator.GetBounds().width, 10.0f);
}

// A device-font resolver that answers "Fixture Sans" with the DejaVu files (a
// substitute family: their own family is "DejaVu Sans"). A family name of its
// own keeps the process-wide device-font table of other tests out of the way.
std::vector<std::string>& ResolvedRequests()
{
    // The resolver is a free function without state, so its requests are kept in this shared list.
    // A test clears it before use.
    static std::vector<std::string> s_Requests;
    return s_Requests;
}

// Notes each request, marking bold ones, before deciding on an answer. A family other than Fixture
// Sans gets a default description, so the full name Fixture Sans Bold stays unresolved and the
// caller has to split off the style.
PlatformFontDescription ResolveDejaVu(const core::string& family, bool bold, bool)
{
    ResolvedRequests().push_back(std::string(family.c_str()) + (bold ? " +bold" : ""));
    PlatformFontDescription description;
    if (family != "Fixture Sans")
        return description;
    description.family = "DejaVu Sans";
    description.path = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : kDejaVuSans;
    description.bold = bold;
    return description;
}

TEST_F(DynamicFont, DeviceFontsResolveThroughThePlatformAndBoldNamesFallBackToTheFamily)
{
    SetPlatformFontServices(&ResolveDejaVu, nullptr);
    ResolvedRequests().clear();
    DejaVuFont device(1); // one byte: no embedded face
    FontImpl& impl = device.font->GetImpl();
    // Passing 0 to the constructor would embed the whole file, so one byte is copied and then
    // dropped.
    impl.m_FontData.clear();
    impl.m_FontNames = {"Fixture Sans Bold"};
    device.font->AwakeFromLoad(AwakeFromLoadMode(1));
    GlyphBitmap glyph;
    ASSERT_TRUE(impl.GetCharacterBitmap(glyph, 'H', 32, 1.0f, 0));
    EXPECT_NE(nullptr, glyph.pixels);
    // The full name is unknown; the family is asked for with the bold bit.
    ASSERT_GE(ResolvedRequests().size(), 2u);
    // The first request has no bold mark: the full name is tried as a plain family before its last
    // word is read as a style.
    EXPECT_EQ("Fixture Sans Bold", ResolvedRequests().front());
    EXPECT_NE(ResolvedRequests().end(),
              std::find(ResolvedRequests().begin(), ResolvedRequests().end(), "Fixture Sans +bold"));
    // The resolver is process-wide, so it must not stay installed for later tests.
    SetPlatformFontServices(nullptr, nullptr);
}

TEST(FreeType, LoadTargetsOfTheRenderingModes)
{
    struct Case
    {
        int mode, flags;
        bool logged;
    };
    // Modes 0 and 3 share the flags 2. Mode 7 is unknown and gets the same 2, but with a message.
    const Case cases[] = {{0, 2, false}, {1, 0, false}, {2, 0x20000, false}, {3, 2, false}, {7, 2, true}};
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.flags, GetLoadTarget(c.mode)) << c.mode;
        EXPECT_EQ(c.logged, log.Contains("Unknown font rendering mode.")) << c.mode;
    }
}

TEST(FreeType, FallbackFamiliesEndWithTheLastResort)
{
    const std::vector<core::string>& names = GetFallbacks();
    // Stops the test before names[8], front and back could read past a short list.
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ("Arial", names.front());
    EXPECT_EQ("Nirmala UI", names[8]);
    EXPECT_EQ("LastResort", names.back());
}
} // namespace dynamic_font_tests
