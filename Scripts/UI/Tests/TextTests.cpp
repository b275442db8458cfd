// Texts: the stored font settings and their clamping on load, the setters'
// dirty marks, the glyph mesh in layout units, the scale between layout units
// and the generator's pixels, the preferred sizes, and the font tracker with
// its response to a rebuilt glyph texture.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/UIAssembly.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace text_tests
{
namespace oe = OrreryEngine;
using oe::UI::CanvasUpdateRegistry;
using oe::UI::FontData;
using oe::UI::FontUpdateTracker;
using oe::UI::Text;
using oe::UI::VertexHelper;

// Builds texts on a small canvas over a fake font and checks what they store, queue, generate and
// track. A setter marks the text in the static canvas registry and its layout root in the
// rebuilder's table; ForceUpdateCanvases works both queues off, so tests call it to start from an
// unmarked state. The mesh is also made directly through Populate, which calls the text's own
// method and copies the result. The font tracker is static as well, and tests give up their fonts
// at the end so that no text of theirs stays in it.
class TextTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_SavedMaxTexture = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
    }
    void TearDown() override
    {
        // Works off what the test left queued while its objects still exist; the registry is
        // static and would carry the entries into the next test.
        oe::Canvas::ForceUpdateCanvases();
        GetGraphicsCaps().m_MaxTextureSize = m_SavedMaxTexture;
        UITest::TearDown();
    }
    oe::Font* Font(text_rendering_tests::FakeFont& font) { return Script<oe::Font>(font.font); }
    // Made at the first call and then shared, so the texts of a test are under the same canvas,
    // and changing its scale affects all of them.
    GameObject* Canvas()
    {
        if (!m_Canvas)
            m_Canvas = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
        return m_Canvas;
    }
    // Under a vertical layout group, so that layout marks queue the group.
    GameObject* Group()
    {
        if (!m_Group)
        {
            m_Group = MakeRect("Group", Canvas(), Vector2f(400, 400));
            AddBehaviour(*m_Group, kUIScriptAssembly, "OrreryEngine.UI", "VerticalLayoutGroup");
        }
        return m_Group;
    }
    // The pivot is set to the upper left corner before the text is added. The text goes in through
    // the setter, so it leaves here marked for an update. It has no font yet: a test gives it one
    // when tracking and generating should start.
    Text* MakeText(const char* text, float width = 300, float height = 100, GameObject* parent = nullptr)
    {
        GameObject* go = MakeRect("Text", parent ? parent : Canvas(), Vector2f(width, height), "CanvasRenderer");
        go->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(0, 1));
        Text* t = static_cast<Text*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Text"));
        t->set_text(corvid::NewString(text));
        return t;
    }
    // Looks into the registry's graphic queue, which holds elements by interface, hence the
    // conversion.
    static bool VerticesQueued(Text* t)
    {
        return CanvasUpdateRegistry::get_instance()->GraphicQueue().Contains(
            corvid::FromObject<oe::UI::ICanvasElement>(t));
    }
    // The table is keyed by the rect of the layout root, here the group, not by that of the text
    // that asked. Group() has to be called first, as m_Group is used without a test. No table at
    // all counts as not queued.
    bool LayoutQueued()
    {
        auto* queued = oe::UI::LayoutRebuilder::s_Queued;
        return queued && queued->ContainsKey(Script<oe::RectTransform>(m_Group->QueryComponent<UI::RectTransform>()));
    }
    struct Mesh
    {
        std::vector<oe::Vector3> positions;
        int32_t indices = 0;
        // The limits start far outside any real position, so the first vertex replaces both. An
        // empty mesh needs its own answer, or the result would be about -2e30.
        float Width() const
        {
            float lo = 1e30f, hi = -1e30f;
            for (const oe::Vector3& p : positions)
                lo = std::min(lo, p.x), hi = std::max(hi, p.x);
            return positions.empty() ? 0.0f : hi - lo;
        }
    };
    // Runs the text's mesh step at once, outside the canvas passes. The positions are copied, so a
    // later populate of the same helper does not change an earlier Mesh. Passing a helper in shows
    // what happens to vertices that it already holds.
    static Mesh Populate(Text* t, VertexHelper* helper = nullptr)
    {
        if (!helper)
            helper = VertexHelper::New();
        t->OnPopulateMesh(helper);
        Mesh mesh;
        for (int32_t i = 0; i < helper->get_currentVertCount(); ++i)
            mesh.positions.push_back((*helper->m_Positions)[i]);
        mesh.indices = helper->get_currentIndexCount();
        return mesh;
    }
    // Gives 0 both when nothing has been tracked yet and when the font has no entry, so a test
    // that cares about the entry itself has to look in the table.
    static int32_t TrackedCount(oe::Font* font)
    {
        oe::UI::Collections::IndexedSet* texts = nullptr;
        auto* tracked = FontUpdateTracker::m_TrackedTexts;
        return tracked && tracked->TryGetValue(font, texts) ? texts->get_Count() : 0;
    }

    text_rendering_tests::FakeFont m_Font;
    GameObject* m_Canvas = nullptr;
    GameObject* m_Group = nullptr;

private:
    int m_SavedMaxTexture = 0;
};

TEST_F(TextTest, FontDataDefaultsAndStoredSizesClampOnLoad)
{
    FontData* data = FontData::get_defaultFontData();
    EXPECT_EQ(14, data->m_FontSize);
    EXPECT_EQ(10, data->m_MinSize);
    EXPECT_EQ(40, data->m_MaxSize);
    EXPECT_TRUE(data->m_RichText);
    EXPECT_FALSE(data->m_BestFit);
    EXPECT_EQ(1.0f, data->m_LineSpacing);
    EXPECT_EQ(0, data->m_Alignment);

    struct Case
    {
        int32_t size, min, max, loadedSize, loadedMin, loadedMax;
    };
    // The size is clamped first, to 0 to 300; the minimum then to 0 up to that size, the maximum
    // to that size up to 300. So 400, 500, 10 loads as 300, 300, 300, and for a size of -3 a
    // minimum of 4 becomes 0, because the size itself has become 0.
    const Case cases[] = {{400, 500, 10, 300, 300, 300}, {20, -5, 10, 20, 0, 20}, {-3, 4, 50, 0, 0, 50}};
    for (const Case& c : cases)
    {
        data->m_FontSize = c.size;
        data->m_MinSize = c.min;
        data->m_MaxSize = c.max;
        data->OnAfterDeserialize();
        EXPECT_EQ(c.loadedSize, data->m_FontSize) << c.size;
        EXPECT_EQ(c.loadedMin, data->m_MinSize) << c.size;
        EXPECT_EQ(c.loadedMax, data->m_MaxSize) << c.size;
    }
    // A script's value is kept as set.
    Text* t = MakeText("A");
    t->set_fontSize(400);
    EXPECT_EQ(400, t->get_fontSize());
}

TEST_F(TextTest, AStoredTextLoadsItsSettingsWithTheSizesClamped)
{
    Text* t = MakeText("Copied", 300, 100, Canvas());
    t->set_font(Font(m_Font));
    t->set_fontSize(400);
    t->set_resizeTextMinSize(500);
    t->set_alignment(5);
    t->set_lineSpacing(1.5f);
    // Stored and read back into another text, as scene data loads.
    MonoBehaviour* original = static_cast<MonoBehaviour*>(Scripting::GetCachedPtrFromScriptingWrapper(
        reinterpret_cast<ScriptingObjectPtr>(static_cast<corvid::Object*>(t))));
    Text* copied = MakeText("Other");
    MonoBehaviour* target = static_cast<MonoBehaviour*>(Scripting::GetCachedPtrFromScriptingWrapper(
        reinterpret_cast<ScriptingObjectPtr>(static_cast<corvid::Object*>(copied))));
    ASSERT_NE(nullptr, original);
    ASSERT_NE(nullptr, target);
    // The clamping happens on the reading side, so the copy gets 300 for a size of 400 and a
    // minimum of 500, while the original is left alone.
    transfer_test_support::ReadObject(*target, transfer_test_support::WriteObject(*original));
    ASSERT_NE(t->m_FontData, copied->m_FontData);
    EXPECT_EQ(Font(m_Font), copied->get_font());
    EXPECT_EQ(300, copied->get_fontSize());
    EXPECT_EQ(300, copied->get_resizeTextMinSize());
    EXPECT_EQ(5, copied->get_alignment());
    EXPECT_EQ(1.5f, copied->get_lineSpacing());
    EXPECT_TRUE(corvid::collections_detail::StringsEqual(corvid::NewString("Copied"), copied->get_text()));
    // The original keeps what the script set.
    EXPECT_EQ(400, t->get_fontSize());
    // Takes both texts off the tracker while the font still exists.
    copied->set_font(nullptr);
    t->set_font(nullptr);
}

TEST_F(TextTest, SettersMarkVerticesAndLayoutOnlyOnAChange)
{
    Text* t = MakeText("Hello", 300, 100, Group());
    t->set_font(Font(m_Font));
    text_rendering_tests::FakeFont other;
    // One setter call and the marks it should leave. Geometry alignment and clearing the text mark
    // the vertices but not the layout; the other rows mark both. The font argument goes to each
    // row, and the font row is the one that uses it.
    struct Case
    {
        const char* what;
        void (*apply)(Text*, oe::Font*);
        bool vertices, layout;
    };
    const Case cases[] = {
        {"rich text", [](Text* x, oe::Font*) { x->set_supportRichText(false); }, true, true},
        {"best fit", [](Text* x, oe::Font*) { x->set_resizeTextForBestFit(true); }, true, true},
        {"min size", [](Text* x, oe::Font*) { x->set_resizeTextMinSize(4); }, true, true},
        {"max size", [](Text* x, oe::Font*) { x->set_resizeTextMaxSize(60); }, true, true},
        {"alignment", [](Text* x, oe::Font*) { x->set_alignment(4); }, true, true},
        {"geometry", [](Text* x, oe::Font*) { x->set_alignByGeometry(true); }, true, false},
        {"size", [](Text* x, oe::Font*) { x->set_fontSize(20); }, true, true},
        {"horizontal", [](Text* x, oe::Font*) { x->set_horizontalOverflow(1); }, true, true},
        {"vertical", [](Text* x, oe::Font*) { x->set_verticalOverflow(1); }, true, true},
        {"spacing", [](Text* x, oe::Font*) { x->set_lineSpacing(1.25f); }, true, true},
        {"style", [](Text* x, oe::Font*) { x->set_fontStyle(1); }, true, true},
        {"font", [](Text* x, oe::Font* f) { x->set_font(f); }, true, true},
        {"text", [](Text* x, oe::Font*) { x->set_text(corvid::NewString("World")); }, true, true},
        {"cleared", [](Text* x, oe::Font*) { x->set_text(nullptr); }, true, false},
    };
    for (const Case& c : cases)
    {
        // Two rounds for each row: empty the queues, apply, look for the marks; then empty them,
        // apply the same value and expect none. The rows work on one text and add up, so a row
        // must bring a value the text does not have yet.
        oe::Canvas::ForceUpdateCanvases();
        c.apply(t, Font(other));
        EXPECT_EQ(c.vertices, VerticesQueued(t)) << c.what;
        EXPECT_EQ(c.layout, LayoutQueued()) << c.what;
        oe::Canvas::ForceUpdateCanvases();
        // The text row creates a new string with the same content, so its second round also shows
        // that texts are compared by content, not by address.
        c.apply(t, Font(other));
        EXPECT_FALSE(VerticesQueued(t)) << c.what << " again";
        EXPECT_FALSE(LayoutQueued()) << c.what << " again";
    }
    // Clearing an empty text with an empty one changes nothing either.
    t->set_text(corvid::NewString(""));
    EXPECT_FALSE(VerticesQueued(t));
    t->set_font(nullptr);
}

TEST_F(TextTest, TheMeshHoldsTheGlyphQuadsWithoutTheFinalPosition)
{
    Text* t = MakeText("AB");
    VertexHelper* helper = VertexHelper::New();
    // A vertex put in beforehand, which shows whether a populate touched the helper.
    helper->AddVertSimple(oe::Vector3(1, 2, 3), oe::Color32(), oe::Vector2(0, 0));
    // Without a font the helper is left as it was.
    EXPECT_EQ(1u, Populate(t, helper).positions.size());

    t->set_font(Font(m_Font));
    Mesh mesh = Populate(t, helper);
    // Two quads of 4 vertices and 6 indices each. The generator also has a third quad for the
    // closing position, which is left out, and the vertex put in beforehand is gone.
    ASSERT_EQ(8u, mesh.positions.size());
    EXPECT_EQ(12, mesh.indices);
    // Pixel-snapped as a block: every corner on the pixel grid of a scale-1 canvas.
    for (const oe::Vector3& p : mesh.positions)
    {
        EXPECT_FLOAT_EQ(std::round(p.x), p.x);
        EXPECT_FLOAT_EQ(std::round(p.y), p.y);
    }
    // Everything but the position as the generator's records have it, the uv sets it
    // does not give empty, and each quad's triangles (0, 1, 2) and (2, 3, 0).
    corvid::List<oe::UIVertex>* records = t->get_cachedTextGenerator()->get_verts();
    for (int32_t i = 0; i < 8; ++i)
    {
        oe::UIVertex read;
        helper->PopulateUIVertex(read, i);
        oe::UIVertex expected = (*records)[i];
        expected.position = read.position;
        expected.uv2 = expected.uv3 = oe::Vector2(0, 0);
        EXPECT_EQ(0, std::memcmp(&expected, &read, sizeof(read))) << "vertex " << i;
    }
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < helper->get_currentIndexCount(); ++i)
        indices.push_back((*helper->m_Indices)[i]);
    // The second quad repeats the pattern of the first with 4 added to each index.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), indices);
    t->set_text(corvid::NewString(""));
    // An empty text still has the closing position in the generator; with that left out, no
    // vertices remain.
    EXPECT_TRUE(Populate(t, helper).positions.empty());
    EXPECT_FALSE(t->m_PopulatingMesh);
    t->set_font(nullptr);
}

TEST_F(TextTest, PixelsPerUnitFollowTheCanvasOrTheFixedFontsOwnSize)
{
    Text* t = MakeText("AB");
    t->set_fontSize(16);
    t->set_font(Font(m_Font));
    const float plainWidth = Populate(t).Width();
    EXPECT_EQ(1.0f, t->get_pixelsPerUnit());
    EXPECT_FLOAT_EQ(20.0f, t->get_preferredWidth());

    // A dynamic font on a canvas of scale 2: glyphs at twice the size, vertices halved.
    oe::Canvas* canvas = Script<oe::Canvas>(Canvas()->QueryComponent<UI::Canvas>());
    canvas->set_scaleFactor(2.0f);
    EXPECT_EQ(2.0f, t->get_pixelsPerUnit());
    // The settings stay in layout units: the size is still 16, and the canvas scale travels
    // separately as the pixels per unit. Multiplying the size here as well would scale the glyphs
    // twice.
    EXPECT_EQ(32, t->GetGenerationSettings(oe::Vector2{10, 10}).fontSize * 2);
    // Rendered on the finer grid: within a unit of the plain width, not twice it.
    EXPECT_NEAR(plainWidth, Populate(t).Width(), 1.0f);
    // Measured in pixels and divided by the scale again, so the preferred width does not depend on
    // the canvas.
    EXPECT_FLOAT_EQ(20.0f, t->get_preferredWidth());
    canvas->set_scaleFactor(1.0f);

    // A fixed-size font of its own size 32 shown at 16: two pixels per unit, whatever the canvas.
    m_Font.impl().m_ConvertCase = 0;
    m_Font.font->SetFontSize(32);
    // The font's own size over the size shown: 32 / 16 = 2.
    EXPECT_EQ(2.0f, t->get_pixelsPerUnit());
    const oe::TextGenerationSettings fixed = t->GetGenerationSettings(oe::Vector2{10, 10});
    // A fixed font cannot be asked for another size, so the size and the best-fit maximum are
    // given as 0.
    EXPECT_EQ(0, fixed.fontSize);
    EXPECT_EQ(0, fixed.resizeTextMaxSize);
    // With a size of 0 the ratio would divide by zero; the answer is 1 instead.
    t->set_fontSize(0);
    EXPECT_EQ(1.0f, t->get_pixelsPerUnit());
    m_Font.impl().m_ConvertCase = TextRenderingPrivate::kConvertCaseDynamic;
    m_Font.font->SetFontSize(16);

    // No canvas above: one.
    GameObject* loose = MakeRect("Loose", nullptr, Vector2f(100, 100), "CanvasRenderer");
    Text* alone = static_cast<Text*>(AddBehaviour(*loose, kUIScriptAssembly, "OrreryEngine.UI", "Text"));
    alone->set_font(Font(m_Font));
    EXPECT_EQ(1.0f, alone->get_pixelsPerUnit());
    t->set_font(nullptr);
    alone->set_font(nullptr);
}

TEST_F(TextTest, PreferredSizesUseTheirOwnGeneratorAndWrapAtTheWidth)
{
    Text* t = MakeText("AB AB", 25, 10);
    t->set_font(Font(m_Font));
    t->set_fontSize(16);
    // Gives the mesh generator a layout of its own first, so that a change to it by the measuring
    // calls would show.
    Populate(t);
    oe::TextGenerator* mesh = t->get_cachedTextGenerator();
    corvid::String* meshText = mesh->m_LastText;
    // Four letters of 10 make 40, which leaves 5 for the space. The width of 25 plays no part in
    // this measure.
    EXPECT_FLOAT_EQ(45.0f, t->get_preferredWidth());
    const float wrapped = t->get_preferredHeight();
    // The mesh generator keeps its own last layout.
    EXPECT_EQ(meshText, mesh->m_LastText);
    EXPECT_FLOAT_EQ(25.0f, mesh->m_LastSettings.extents.x);
    EXPECT_NE(mesh, t->get_cachedTextGeneratorForLayout());

    // The text may now run past its width, so it stays on one line and the preferred height falls
    // below the wrapped one.
    t->set_horizontalOverflow(1);
    EXPECT_LT(t->get_preferredHeight(), wrapped);
    t->set_font(nullptr);
}

TEST_F(TextTest, TheTrackerFollowsEnabledTextsAndTheirFonts)
{
    oe::Font* font = Font(m_Font);
    text_rendering_tests::FakeFont second;
    oe::Font* other = Font(second);
    // A starting condition: a text left in the tracker by an earlier test would have kept the
    // static event subscribed.
    ASSERT_EQ(nullptr, oe::Font::s_TextureRebuilt);
    Text* a = MakeText("A");
    Text* b = MakeText("B");
    a->set_font(font);
    b->set_font(font);
    EXPECT_EQ(2, TrackedCount(font));
    EXPECT_NE(nullptr, oe::Font::s_TextureRebuilt);

    // Changing the font moves the text from one font's set to the other's, so it is counted under
    // one of them.
    b->set_font(other);
    EXPECT_EQ(1, TrackedCount(font));
    EXPECT_EQ(1, TrackedCount(other));
    a->get_gameObject()->SetActive(false);
    EXPECT_EQ(0, TrackedCount(font));
    // A font's entry goes away with its last text, so the table holds no empty sets. When the last
    // entry goes, the tracker also leaves the font's event.
    EXPECT_FALSE(FontUpdateTracker::m_TrackedTexts->ContainsKey(font));
    b->get_gameObject()->SetActive(false);
    EXPECT_EQ(0, FontUpdateTracker::m_TrackedTexts->Count());
    EXPECT_EQ(nullptr, oe::Font::s_TextureRebuilt);

    // A disabled text given a font is tracked until it is next disabled.
    a->set_font(other);
    EXPECT_EQ(1, TrackedCount(other));
    // Enabling a text that is already tracked does not leave a second entry behind: one disabling
    // is enough to bring the count to 0.
    a->get_gameObject()->SetActive(true);
    a->get_gameObject()->SetActive(false);
    EXPECT_EQ(0, TrackedCount(other));
    b->get_gameObject()->SetActive(true);
    b->set_font(nullptr);
    EXPECT_EQ(nullptr, oe::Font::s_TextureRebuilt);
}

TEST_F(TextTest, ARebuiltGlyphTextureRegeneratesTheFontsTexts)
{
    oe::Font* font = Font(m_Font);
    Text* active = MakeText("A");
    Text* hidden = MakeText("B");
    active->set_font(font);
    hidden->set_font(font);
    oe::Canvas::ForceUpdateCanvases();
    hidden->set_enabled(false);
    // The font is taken away and given back because setting the same font again is no change and
    // would not register the text.
    hidden->set_font(nullptr);
    hidden->set_font(font); // tracked while disabled
    oe::Canvas::ForceUpdateCanvases();
    ASSERT_TRUE(active->get_cachedTextGenerator()->m_Generated);

    // Outside the canvas passes: invalidated and marked for the next pass.
    m_Font.impl().InvokeFontTextureRebuiltCallback();
    // Both marks are needed: without the invalidation the next pass would reuse the cached layout,
    // whose texture coordinates belong to the old texture.
    EXPECT_FALSE(active->get_cachedTextGenerator()->m_Generated);
    EXPECT_TRUE(VerticesQueued(active));
    EXPECT_FALSE(VerticesQueued(hidden));
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_TRUE(active->get_cachedTextGenerator()->m_Generated);

    // During a graphic pass: regenerated at once.
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::get_instance();
    // Set by hand to stand for a graphic pass in progress. A text cannot wait for the next pass
    // then, so it regenerates during the notification and is not queued.
    registry->m_PerformingGraphicUpdate = true;
    m_Font.impl().InvokeFontTextureRebuiltCallback();
    registry->m_PerformingGraphicUpdate = false;
    EXPECT_TRUE(active->get_cachedTextGenerator()->m_Generated);
    EXPECT_FALSE(VerticesQueued(active));

    // While a text populates its own mesh the notification passes it by.
    active->m_PopulatingMesh = true;
    m_Font.impl().InvokeFontTextureRebuiltCallback();
    active->m_PopulatingMesh = false;
    EXPECT_TRUE(active->get_cachedTextGenerator()->m_Generated);
    active->set_font(nullptr);
    hidden->set_font(nullptr);
}

// Glyphs too large for the font's texture make it rebuild in the middle of a
// text's own populate: that text keeps the mesh it is making, the font's
// other texts are invalidated and queued.
TEST_F(TextTest, AFontTextureRebuiltDuringAPopulateLeavesThePopulatingTextsMesh)
{
    oe::Font* font = Font(m_Font);
    Text* other = MakeText("A");
    // Wide enough for the seven large glyphs on one line: 7 * 101 = 707, below 800.
    Text* populating = MakeText("A", 800, 600);
    other->set_font(font);
    populating->set_font(font);
    oe::Canvas::ForceUpdateCanvases();
    ASSERT_TRUE(other->get_cachedTextGenerator()->m_Generated);
    const char* large = "BCDEFGH";
    for (const char* c = large; *c != 0; ++c)
        m_Font.source.glyphs[unsigned(*c)] = {100, 100, 101.0f};
    populating->set_text(corvid::NewString(large));
    // Makes sure that the mark found below comes from the rebuild and not from the new text of its
    // neighbour.
    ASSERT_FALSE(VerticesQueued(other));

    const Mesh mesh = Populate(populating);
    EXPECT_FALSE(other->get_cachedTextGenerator()->m_Generated) << "the texture was rebuilt";
    EXPECT_TRUE(VerticesQueued(other));
    // All seven letters have their quads, so the rebuild in the middle of the populate cost none
    // of them.
    EXPECT_EQ(4u * 7u, mesh.positions.size());
    EXPECT_EQ(6 * 7, mesh.indices);
    EXPECT_TRUE(populating->get_cachedTextGenerator()->m_Generated) << "its own notification passes it by";
    EXPECT_FALSE(populating->m_PopulatingMesh);
    other->set_font(nullptr);
    populating->set_font(nullptr);
}

TEST_F(TextTest, AnchorsGiveTheirPivots)
{
    // The anchors run by rows from the top and from left to right within a row: x is the column
    // over 2, y is 1 less the row over 2. Anchor 5 is row 1, column 2, which gives (1, 0.5).
    const oe::Vector2 expected[] = {{0, 1},    {0.5f, 1}, {1, 1},    {0, 0.5f}, {0.5f, 0.5f},
                                    {1, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0}};
    for (int32_t anchor = 0; anchor < 9; ++anchor)
    {
        EXPECT_EQ(expected[anchor].x, Text::GetTextAnchorPivot(anchor).x) << anchor;
        EXPECT_EQ(expected[anchor].y, Text::GetTextAnchorPivot(anchor).y) << anchor;
    }
    // Values outside the nine anchors do not raise; a pivot with y = 0 comes back.
    EXPECT_EQ(0.0f, Text::GetTextAnchorPivot(9).y);
    EXPECT_EQ(0.0f, Text::GetTextAnchorPivot(-1).y);
}
} // namespace text_tests
