// The script face of fonts and text layout: settings equality, the generator's
// cached layout and its records, the validation of non-dynamic fonts, the
// preferred sizes, missing fonts and lists, disposal, and the relay of a
// font's rebuilt glyph texture.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Scripts/Engine/TextRendering/TextRenderingClasses.h"
#include "Scripts/UI/Tests/UITestSupport.h"

#include <string>
#include <vector>

namespace text_generation_tests
{
namespace oe = OrreryEngine;
using oe::TextGenerationSettings;
using oe::TextGenerator;
using ui_test_support::Seen;

// Runs fonts, text generators and text meshes from the script side over a fake font and checks
// them against known numbers and messages. The fixture's settings go into a generator, whose
// result is read back as counts and lists, while its fields, such as the last text and the fresh
// mark, tell a reused layout from a new one. The class here offers static script methods that
// serve as font callbacks and write to the shared record, which a test empties before it provokes
// a rebuild. Its registration is queued during static initialisation, ahead of the tests.
class RebuildRecorder : public corvid::Object
{
public:
    // Records the font's name, so that a test sees which font was handed over. A font without a
    // name leaves just "any " and does not crash the recorder.
    static void AnyFont(oe::Font* font)
    {
        corvid::String* name = font->get_name();
        Seen().push_back(std::string("any ") + (name ? corvid::ToUTF8(name).c_str() : ""));
    }
    static void OwnFont() { Seen().push_back("own"); }
};

// The strings given here are the names by which Handler finds the methods; a method missing from
// this list cannot become a callback.
void PopulateTextGenerationTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, RebuildRecorder, "TextGenerationTests", "RebuildRecorder")
        .Method<&RebuildRecorder::AnyFont>("AnyFont")
        .Method<&RebuildRecorder::OwnFont>("OwnFont")
        .Register();
}
// The initialiser does the work: it adds the step as the program starts, before a suite can build
// the script image.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateTextGenerationTestScripts);

// The name and the parameter count together pick the method, and the count has to suit D: 1 for
// the callback that receives a font, 0 for the font's own.
template <class D> D* Handler(const char* name, int parameters)
{
    const corvid::Method* method = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<RebuildRecorder>::Get()), name, parameters);
    // A null target, because the methods are static.
    return corvid::Delegate::Create<D>(nullptr, method);
}

class TextGenerationTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_SavedMaxTexture = GetGraphicsCaps().m_MaxTextureSize;
        // A fixed limit for the font's texture, so that the results do not depend on the machine
        // the tests run on. The old value is global state and is put back in TearDown.
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        // The warning test looks for this name in the log, and the rebuild test in the record.
        m_Font.font->SetName("Blocks");
    }
    void TearDown() override
    {
        GetGraphicsCaps().m_MaxTextureSize = m_SavedMaxTexture;
        UITest::TearDown();
    }
    oe::Font* Font() { return Script<oe::Font>(m_Font.font); }
    // Left-aligned, unwrapped by nothing but the extents, 16 points at scale 1.
    TextGenerationSettings Settings(float width = 1000.0f, float height = 1000.0f)
    {
        TextGenerationSettings settings;
        settings.font = Font();
        settings.color = oe::Color{1, 1, 1, 1};
        settings.fontSize = 16;
        settings.lineSpacing = 1.0f;
        settings.pixelsPerUnit = 1.0f;
        settings.extents = oe::Vector2{width, height};
        // Pivot (0, 1) is the upper left corner.
        settings.pivot = oe::Vector2{0, 1};
        return settings;
    }
    static corvid::String* Str(const char* text) { return corvid::NewString(text); }

    // Belongs to the fixture object, so each test gets a new font and no glyphs or sizes carry
    // over.
    text_rendering_tests::FakeFont m_Font;

private:
    int m_SavedMaxTexture = 0;
};

TEST_F(TextGenerationTest, SettingsEqualityIsApproximateAndIgnoresTheOverrunFlag)
{
    const TextGenerationSettings base = Settings();
    // One edit of the settings and whether the result still counts as equal. The edits are lambdas
    // without captures, so they fit a plain function pointer.
    struct Change
    {
        const char* what;
        void (*apply)(TextGenerationSettings&);
        bool equal;
    };
    // Adding 1e-7 to a colour or scale of 1 gives the next float above it, about 1.00000012. The
    // values really differ there, so an exact comparison would fail those rows.
    const Change changes[] = {
        {"overrun", [](TextGenerationSettings& s) { s.overrunRect = true; }, true},
        {"red within tolerance", [](TextGenerationSettings& s) { s.color.r += 1e-7f; }, true},
        {"red", [](TextGenerationSettings& s) { s.color.r = 0.5f; }, false},
        {"alpha", [](TextGenerationSettings& s) { s.color.a = 0.5f; }, false},
        {"size", [](TextGenerationSettings& s) { s.fontSize = 17; }, false},
        {"scale within tolerance", [](TextGenerationSettings& s) { s.pixelsPerUnit += 1e-7f; }, true},
        {"scale", [](TextGenerationSettings& s) { s.pixelsPerUnit = 2.0f; }, false},
        {"line spacing", [](TextGenerationSettings& s) { s.lineSpacing = 1.5f; }, false},
        {"style", [](TextGenerationSettings& s) { s.fontStyle = 1; }, false},
        {"rich text", [](TextGenerationSettings& s) { s.richText = true; }, false},
        {"alignment", [](TextGenerationSettings& s) { s.alignment = 4; }, false},
        {"geometry", [](TextGenerationSettings& s) { s.alignByGeometry = true; }, false},
        {"best fit", [](TextGenerationSettings& s) { s.resizeTextForBestFit = true; }, false},
        {"min size", [](TextGenerationSettings& s) { s.resizeTextMinSize = 2; }, false},
        {"max size", [](TextGenerationSettings& s) { s.resizeTextMaxSize = 40; }, false},
        {"bounds", [](TextGenerationSettings& s) { s.boundsFromText = true; }, false},
        {"horizontal", [](TextGenerationSettings& s) { s.horizontalOverflow = 1; }, false},
        {"vertical", [](TextGenerationSettings& s) { s.verticalOverflow = 1; }, false},
        {"extents within tolerance", [](TextGenerationSettings& s) { s.extents.x += 1e-5f; }, true},
        {"extents", [](TextGenerationSettings& s) { s.extents.y = 10.0f; }, false},
        {"pivot", [](TextGenerationSettings& s) { s.pivot.x = 0.5f; }, false},
        {"no font", [](TextGenerationSettings& s) { s.font = nullptr; }, false},
    };
    for (const Change& change : changes)
    {
        // A new copy for each row, so that an earlier change cannot hide or cause a later result.
        // The comparison is made both ways round, as it has to be symmetric.
        TextGenerationSettings changed = base;
        change.apply(changed);
        EXPECT_EQ(change.equal, changed.Equals(base)) << change.what;
        EXPECT_EQ(change.equal, base.Equals(changed)) << change.what;
    }
}

// A skipped run is seen from two fields. m_LastText is compared by address and still holds the
// first string if nothing ran. The fresh mark is set once the vertex list has been read, and a new
// layout clears it.
TEST_F(TextGenerationTest, SameInputsRunTheLayoutOnceUntilInvalidated)
{
    TextGenerator* generator = TextGenerator::New(8);
    corvid::String* first = Str("AB");
    ASSERT_TRUE(generator->Populate(first, Settings()));
    // Four vertices for each character and four more for the closing position after the text: (2 +
    // 1) * 4 = 12. "ABC" below gives (3 + 1) * 4 = 16.
    EXPECT_EQ(12, generator->get_verts()->Count());
    EXPECT_TRUE(generator->m_VertexListFresh);

    // An equal text in another string, equal settings but the overrun flag: no new run.
    TextGenerationSettings overrun = Settings();
    overrun.overrunRect = true;
    EXPECT_TRUE(generator->Populate(Str("AB"), overrun));
    EXPECT_EQ(first, generator->m_LastText);
    EXPECT_TRUE(generator->m_VertexListFresh);

    // After this even equal inputs run the layout: the new string takes the place of the first
    // one, and the vertex list has to be fetched again.
    generator->Invalidate();
    corvid::String* again = Str("AB");
    EXPECT_TRUE(generator->Populate(again, Settings()));
    EXPECT_EQ(again, generator->m_LastText);
    EXPECT_FALSE(generator->m_VertexListFresh);

    corvid::String* other = Str("ABC");
    EXPECT_TRUE(generator->Populate(other, Settings()));
    EXPECT_EQ(other, generator->m_LastText);
    EXPECT_EQ(16, generator->get_verts()->Count());
    generator->Dispose();
}

TEST_F(TextGenerationTest, ALayoutHandsOutItsCharactersLinesAndVertices)
{
    // Room for 2 characters, fewer than the layout produces, so the storage has to grow.
    TextGenerator* generator = TextGenerator::New(2);
    ASSERT_TRUE(generator->Populate(Str("AB\nC"), Settings()));
    // Three letters, the line break and the closing position make 5. The visible count is one
    // less, as it leaves out the closing position.
    EXPECT_EQ(5, generator->get_characterCount());
    EXPECT_EQ(4, generator->get_characterCountVisible());
    EXPECT_EQ(2, generator->get_lineCount());

    corvid::List<oe::UICharInfo>* characters = generator->get_characters();
    ASSERT_EQ(5, characters->Count());
    EXPECT_FLOAT_EQ(10.0f, characters->Get(0).advance);
    EXPECT_FLOAT_EQ(characters->Get(0).cursorPosition.x + 10.0f, characters->Get(1).cursorPosition.x);
    // Index 3 is the C after the line break at index 2, so it starts at the same x as the A.
    EXPECT_EQ(characters->Get(0).cursorPosition.x, characters->Get(3).cursorPosition.x);

    corvid::List<oe::UILineInfo>* lines = generator->get_lines();
    ASSERT_EQ(2, lines->Count());
    EXPECT_EQ(0, lines->Get(0).firstCharIndex);
    // The line break still belongs to the first line, so the second starts at 3. Since y points
    // up, the first line has the greater top.
    EXPECT_EQ(3, lines->Get(1).firstCharIndex);
    EXPECT_GT(lines->Get(0).top, lines->Get(1).top);

    // A caller's list is replaced by the records, its storage grown past the constructor's room.
    corvid::List<oe::UIVertex>* vertices = corvid::List<oe::UIVertex>::New();
    generator->GetVertices(vertices);
    EXPECT_EQ(20, vertices->Count());
    // A second fetch into the same list gives 20 again, not 40: the list is replaced, not appended
    // to.
    generator->GetVertices(vertices);
    EXPECT_EQ(20, vertices->Count());
    EXPECT_EQ(20, generator->get_verts()->Count());
    generator->Dispose();
}

TEST_F(TextGenerationTest, PreferredSizesMeasureTheTextAndTheHeightKeepsTheWidth)
{
    TextGenerator* generator = TextGenerator::New(8);
    // Extents far too small: the width ignores both of them.
    EXPECT_FLOAT_EQ(20.0f, generator->GetPreferredWidth(Str("AB"), Settings(5.0f, 5.0f)));
    const float oneLine = generator->GetPreferredHeight(Str("AB AB"), Settings(1000.0f, 5.0f));
    // "AB" is 20 wide and fits into 25, the whole text does not, so it breaks into two lines. The
    // result is checked as more than one and a half times the single line, which leaves the exact
    // line height open.
    const float wrapped = generator->GetPreferredHeight(Str("AB AB"), Settings(25.0f, 5.0f));
    EXPECT_GT(oneLine, 5.0f);
    EXPECT_GT(wrapped, oneLine * 1.5f);
    // A plain layout reports the given extents.
    ASSERT_TRUE(generator->Populate(Str("AB"), Settings(300.0f, 40.0f)));
    EXPECT_FLOAT_EQ(300.0f, generator->get_rectExtents().width);
    EXPECT_FLOAT_EQ(40.0f, generator->get_rectExtents().height);
    generator->Dispose();
}

TEST_F(TextGenerationTest, ANonDynamicFontWarnsOnceAndLaysOutAtItsOwnSize)
{
    // Makes the font non-dynamic, so that a size of 14 and best fit are both requests it cannot
    // meet.
    m_Font.impl().m_ConvertCase = 0;
    TextGenerator* generator = TextGenerator::New(8);
    TextGenerationSettings settings = Settings();
    settings.fontSize = 14;
    settings.resizeTextForBestFit = true;
    Logged().clear();
    generator->PopulateWithErrors(Str("AB"), settings, nullptr);
    // The same inputs again: the cached layout is used, so the two messages of the first call, one
    // for the size and one for best fit, are not repeated.
    generator->PopulateWithErrors(Str("AB"), settings, nullptr);
    ASSERT_EQ(2u, Logged().size());
    EXPECT_NE(std::string::npos, Logged()[0].find("Blocks"));
    EXPECT_NE(Logged()[0], Logged()[1]);
    // What was given is kept for the comparison; the layout had the font's own size.
    EXPECT_EQ(14, generator->m_LastSettings.fontSize);
    EXPECT_TRUE(generator->m_LastSettings.resizeTextForBestFit);
    generator->Dispose();
    m_Font.impl().m_ConvertCase = TextRenderingPrivate::kConvertCaseDynamic;
}

TEST_F(TextGenerationTest, WithoutAFontNothingIsGeneratedOrLogged)
{
    TextGenerator* generator = TextGenerator::New(8);
    EXPECT_EQ(0, generator->get_characterCount());
    // The visible count is the character count less one, and nothing has been generated yet: 0 - 1
    // = -1.
    EXPECT_EQ(-1, generator->get_characterCountVisible());
    TextGenerationSettings settings = Settings();
    settings.font = nullptr;
    Logged().clear();
    // The missing font is told by the result and the stored error, not by the log, although this
    // is the variant that logs errors.
    EXPECT_FALSE(generator->PopulateWithErrors(Str("AB"), settings, nullptr));
    EXPECT_EQ(oe::TextGenerationError::MissingFont, generator->m_LastError);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(0, generator->get_verts()->Count());

    // A font destroyed after a layout: the earlier records stand.
    ASSERT_TRUE(generator->Populate(Str("AB"), Settings()));
    // On the heap so that it can be destroyed in mid-test. The script reference is taken first and
    // outlives the font behind it.
    text_rendering_tests::FakeFont* doomed = new text_rendering_tests::FakeFont();
    TextGenerationSettings gone = Settings();
    gone.font = Script<oe::Font>(doomed->font);
    delete doomed;
    EXPECT_FALSE(generator->Populate(Str("ABC"), gone));
    // 3 is the count for "AB", two letters and the closing position. A layout of "ABC" would have
    // given 4.
    EXPECT_EQ(3, generator->get_characterCount());
    generator->Dispose();
}

TEST_F(TextGenerationTest, NullListsAndDisposedGeneratorsRaise)
{
    TextGenerator* generator = TextGenerator::New(8);
    ASSERT_TRUE(generator->Populate(Str("A"), Settings()));
    EXPECT_EQ("ArgumentException: The results list cannot be null", Message([&] { generator->GetVertices(nullptr); }));
    EXPECT_EQ("ArgumentException: The results list cannot be null",
              Message([&] { generator->GetCharacters(nullptr); }));
    EXPECT_EQ("ArgumentException: The results list cannot be null", Message([&] { generator->GetLines(nullptr); }));
    generator->Dispose();
    // A second disposal is allowed and does nothing; using the generator afterwards raises.
    EXPECT_EQ("", Message([&] { generator->Dispose(); }));
    // Found at position 0, so the message starts with the exception's type. The rest of its
    // wording is left open.
    EXPECT_EQ(0u, Message([&] { generator->get_characterCount(); }).find("NullReferenceException"));
}

TEST_F(TextGenerationTest, ARebuiltTextureReachesTheEventThenTheFontsOwnCallback)
{
    oe::Font* font = Font();
    auto* any = Handler<oe::Font::TextureRebuiltAction>("AnyFont", 1);
    // The event is static and serves all fonts, while the callback below is a field of this one
    // font. It therefore has to be removed again, or later tests would be notified too.
    oe::Font::add_textureRebuilt(any);
    font->m_FontTextureRebuildCallback = Handler<oe::Font::FontTextureRebuildCallback>("OwnFont", 0);
    Seen().clear();
    m_Font.impl().InvokeFontTextureRebuiltCallback();
    EXPECT_EQ((std::vector<std::string>{"any Blocks", "own"}), Seen());

    oe::Font::remove_textureRebuilt(any);
    font->m_FontTextureRebuildCallback = nullptr;
    Seen().clear();
    m_Font.impl().InvokeFontTextureRebuiltCallback();
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(0u, Message([] { oe::Font::InvokeTextureRebuilt_Internal(nullptr); }).find("NullReferenceException"));
}
// The text mesh's two script setters reach the component; a destroyed one raises.
TEST_F(TextGenerationTest, TextMeshSettersReachTheComponent)
{
    // The component names form a variable argument list that ends with the null pointer.
    GameObject* go = CreateGameObject("Label", "Transform", "MeshRenderer", "TextMesh", nullptr);
    ASSERT_NE(nullptr, go);
    auto* native = go->QueryComponent<TextRenderingPrivate::TextMesh>();
    ASSERT_NE(nullptr, native);
    oe::TextMesh* mesh = Script<oe::TextMesh>(native);
    mesh->set_text(Str("Orrery"));
    EXPECT_EQ("Orrery", std::string(native->GetText().c_str()));
    // A null string arrives at the component as an empty one.
    mesh->set_text(nullptr);
    EXPECT_EQ("", std::string(native->GetText().c_str()));
    mesh->set_color(oe::Color{1.0f, 0.0f, 0.2f, 0.6f});
    const ColorRGBA32 color = native->GetColor();
    // Channels are scaled by 255: 0.2 gives 51 and 0.6 gives 153.
    EXPECT_EQ((std::vector<int>{255, 0, 51, 153}), (std::vector<int>{color.r, color.g, color.b, color.a}));
    // Destroys the component along with its object. The script wrapper stays, and its setters
    // raise instead of reaching freed memory.
    DestroyObjectHighLevel(go);
    EXPECT_EQ(0u, Message([&] { mesh->set_text(Str("gone")); }).find("NullReferenceException"));
    EXPECT_EQ(0u, Message([&] { mesh->set_color(oe::Color{0, 0, 0, 1}); }).find("NullReferenceException"));
}
} // namespace text_generation_tests
