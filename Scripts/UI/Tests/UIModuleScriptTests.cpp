// The UI module's script classes through their internal calls and the native
// canvas: canvas values read along the hierarchy, the will-render event run by
// the canvas manager, the renderer's material slots, the vertex-stream
// conversions and the rectangle helpers.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <cstring>
#include <string>
#include <vector>

namespace ui_module_script_tests
{
namespace oe = OrreryEngine;

using ui_test_support::Seen;

// Drives the engine's canvas, renderer, group and rectangle script classes and compares the
// results with the native components behind them. Test objects are built natively, wrapped through
// Script, changed on one side and read on the other. The will-render tests swap the static event
// for handlers that record their names in a shared list, and the fixture puts the former handlers
// back afterwards. The vertex tests send lists through the split and create calls, using values
// that identify both the record and the field, so a misplaced element changes a comparison.
class WillRenderRecorder : public corvid::Object
{
public:
    static void First() { Seen().push_back("first"); }
    static void Second() { Seen().push_back("second"); }
    static void Throws()
    {
        // The name is recorded before the exception is raised, so the list shows that the handler
        // was entered even though it never returns normally.
        Seen().push_back("throws");
        corvid::RaiseException("System", "InvalidOperationException", "rebuild failed");
    }
};

void PopulateUIModuleTestScripts(corvid::Image* image)
{
    // Handler() finds these methods by the strings registered here, with zero parameters, so the
    // names must stay in step with the ones the tests pass.
    CORVID_CLASS(image, WillRenderRecorder, "UIModuleTests", "WillRenderRecorder")
        .Method<&WillRenderRecorder::First>("First")
        .Method<&WillRenderRecorder::Second>("Second")
        .Method<&WillRenderRecorder::Throws>("Throws")
        .Register();
}

// Each call makes a new delegate over a static method, hence the null target. Removing a handler
// with another freshly made delegate therefore relies on delegates being equal by method and
// target, not by identity.
oe::Canvas::WillRenderCanvases* Handler(const char* name)
{
    const corvid::Method* method = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<WillRenderRecorder>::Get()), name, 0);
    return corvid::Delegate::Create<oe::Canvas::WillRenderCanvases>(nullptr, method);
}

const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateUIModuleTestScripts);

class UIModuleScriptTest : public ui_test_support::UITest
{
protected:
    // The handlers a test adds replace the registry's for its duration.
    void SetUp() override
    {
        UITest::SetUp();
        // Handlers registered elsewhere would run whenever canvases update and disturb the
        // recorded order, so the static event is emptied for the test. It is saved after the base
        // set-up, which means that anything added during set-up is kept as well.
        m_Saved = oe::Canvas::s_WillRenderCanvases;
        oe::Canvas::s_WillRenderCanvases = nullptr;
    }
    void TearDown() override
    {
        // The saved handlers go back before the base tear-down, so that code runs with the event
        // as it was after the base set-up. Any handler a test left behind is dropped by this
        // assignment.
        oe::Canvas::s_WillRenderCanvases = m_Saved;
        UITest::TearDown();
    }
    oe::Canvas::WillRenderCanvases* m_Saved = nullptr;
};

TEST_F(UIModuleScriptTest, CanvasValuesAreTheRootsOrTheNearestOverridingCanvas)
{
    GameObject* root = MakeRect("Root", nullptr, Vector2f(100, 100), "Canvas");
    UI::Canvas* native = root->QueryComponent<UI::Canvas>();
    // The render mode is changed while the canvas is disabled, and enabling it again makes it
    // start up in the new mode.
    native->SetEnabled(false);
    native->SetRenderMode(UI::kRenderModeScreenSpaceCamera); // no camera: reads as an overlay
    native->SetEnabled(true);
    GameObject* nested = MakeRect("Nested", root, Vector2f(10, 10), "Canvas");

    oe::Canvas* canvas = Script<oe::Canvas>(native);
    oe::Canvas* inner = Script<oe::Canvas>(nested->QueryComponent<UI::Canvas>());
    ASSERT_NE(nullptr, canvas);
    EXPECT_EQ(oe::RenderMode::ScreenSpaceOverlay, canvas->get_renderMode());
    EXPECT_EQ(oe::RenderMode::ScreenSpaceOverlay, inner->get_renderMode());
    EXPECT_TRUE(canvas->get_isRootCanvas());
    EXPECT_FALSE(inner->get_isRootCanvas());
    // The wrapper reached through the nested canvas must be the same object as the one obtained
    // for the root, not merely an equal one.
    EXPECT_EQ(canvas, inner->get_rootCanvas());
    EXPECT_EQ(nullptr, inner->get_worldCamera());

    // The nested canvas follows its root until it overrides sorting.
    canvas->set_sortingOrder(4);
    // This assignment has no visible effect, because without an override the nested canvas reports
    // the root's 4.
    inner->set_sortingOrder(9);
    EXPECT_EQ(4, inner->get_sortingOrder());
    inner->set_overrideSorting(true);
    // The order is assigned again once the override is on, so the test does not depend on whether
    // the earlier 9 was remembered. The root must still report 4 afterwards.
    inner->set_sortingOrder(9);
    EXPECT_EQ(9, inner->get_sortingOrder());
    EXPECT_EQ(4, canvas->get_sortingOrder());

    // Scale factors act on the root and stay positive.
    inner->set_scaleFactor(0.0f);
    EXPECT_FLOAT_EQ(0.0001f, canvas->get_scaleFactor());
    canvas->set_referencePixelsPerUnit(50.0f);
    EXPECT_EQ(50.0f, inner->get_referencePixelsPerUnit());
    EXPECT_EQ(UI::GetCanvasManager().GetRenderOrder(native), canvas->get_renderOrder());
}

TEST_F(UIModuleScriptTest, TheCanvasManagerRunsTheWillRenderHandlersInOrderAndLogsAFailure)
{
    // The failing handler sits in the middle on purpose: one entry before it must run, and the one
    // after it must not.
    oe::Canvas::add_willRenderCanvases(Handler("First"));
    oe::Canvas::add_willRenderCanvases(Handler("Throws"));
    oe::Canvas::add_willRenderCanvases(Handler("Second"));
    UI::GetCanvasManager().WillRenderCanvases();
    // A failing handler ends the chain there; the exception is logged and the frame goes on.
    EXPECT_EQ((std::vector<std::string>{"first", "throws"}), Seen());
    EXPECT_EQ(1, CountLogged("rebuild failed"));

    // With the failing handler gone, the forced update has to reach the second handler, which
    // shows that the earlier failure did not damage the rest of the chain.
    oe::Canvas::remove_willRenderCanvases(Handler("Throws"));
    Seen().clear();
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Seen());

    oe::Canvas::remove_willRenderCanvases(Handler("First"));
    oe::Canvas::remove_willRenderCanvases(Handler("Second"));
    // Removing the last handler leaves a null delegate instead of an empty one, and the manager's
    // pass below must cope with that null.
    EXPECT_EQ(nullptr, oe::Canvas::s_WillRenderCanvases);
    Seen().clear();
    UI::GetCanvasManager().WillRenderCanvases();
    EXPECT_TRUE(Seen().empty());
}

TEST_F(UIModuleScriptTest, SettingAMaterialWithATextureKeepsTheSlotsOrMakesOne)
{
    GameObject* root = MakeRect("Root", nullptr, Vector2f(100, 100), "Canvas");
    GameObject* element = MakeRect("Element", root, Vector2f(10, 10), "CanvasRenderer");
    UI::CanvasRenderer* native = element->QueryComponent<UI::CanvasRenderer>();
    oe::CanvasRenderer* renderer = Script<oe::CanvasRenderer>(native);

    // A new renderer has no slot for the material, so the call creates one. With three slots
    // already present, the same call leaves the count at three.
    renderer->SetMaterialAndTexture(nullptr, nullptr);
    EXPECT_EQ(1, native->GetMaterialCount());
    renderer->set_materialCount(3);
    renderer->SetMaterialAndTexture(nullptr, nullptr);
    EXPECT_EQ(3, renderer->get_materialCount());
    // Three slots have the indices 0 to 2, so index 3 is the first one out of range. It is
    // reported in the log and not raised.
    renderer->SetMaterial(nullptr, 3);
    EXPECT_EQ(1, CountLogged("Failed setting material. Index is out of bounds."));

    renderer->SetColor(oe::Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(0.5f, native->GetColor().g);
    renderer->set_cull(true);
    EXPECT_TRUE(renderer->get_cull());
    renderer->Clear();
    // Red was 0.25 before the clear, so reading 1 shows that the colour was reset along with the
    // material slots.
    EXPECT_EQ(1.0f, renderer->GetColor().r);
    EXPECT_EQ(0, renderer->get_materialCount());
    EXPECT_EQ(-1, renderer->get_absoluteDepth());
}

// Makes a vertex whose fields carry its index, so a test can tell which source a record came from:
// index 3 gives position (3, 6, 0), red 3 and uv3 (0, 3). Fields not set here keep the values from
// Plain. The red channel is a byte, so the index has to stay within 0 to 255.
oe::UIVertex Vertex(float index)
{
    oe::UIVertex vertex = oe::UIVertex::Plain();
    vertex.position = oe::Vector3(index, 2 * index, 0);
    vertex.color = oe::Color32(uint8_t(index), 0, 0, 255);
    vertex.uv0 = oe::Vector2(index, 0);
    vertex.uv3 = oe::Vector2(0, index);
    vertex.tangent = oe::Vector4(index, 0, 0, 1);
    return vertex;
}

TEST_F(UIModuleScriptTest, StreamConversionsReplaceTheListsContents)
{
    auto* vertices = corvid::List<oe::UIVertex>::New();
    for (int i = 0; i < 6; ++i)
        vertices->Add(Vertex(float(i)));
    auto* positions = corvid::List<oe::Vector3>::New();
    for (int i = 0; i < 9; ++i)
        positions->Add(oe::Vector3(-1, -1, -1)); // stale contents, more than needed
    auto* colors = corvid::List<oe::Color32>::New();
    // A capacity of 2 is too small for the six vertices, so the split has to grow this list, while
    // the positions list has to shrink from nine entries.
    auto* uv0 = corvid::List<oe::Vector2>::New(2);
    auto* uv1 = corvid::List<oe::Vector2>::New();
    auto* uv2 = corvid::List<oe::Vector2>::New();
    auto* uv3 = corvid::List<oe::Vector2>::New();
    auto* normals = corvid::List<oe::Vector3>::New();
    auto* tangents = corvid::List<oe::Vector4>::New();
    auto* indices = corvid::List<int32_t>::New();
    // A leftover index that must vanish: the split writes its own sequence 0 to 5 instead of
    // appending after 42.
    indices->Add(42);
    const int32_t version = positions->m_Version;

    oe::CanvasRenderer::SplitUIVertexStreams(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                                             indices);
    EXPECT_EQ(6, positions->Count());
    // The split must change the list's version, since that is how enumerators notice that a list
    // was modified under them.
    EXPECT_NE(version, positions->m_Version);
    EXPECT_EQ(6, tangents->Count());
    EXPECT_EQ(6, uv0->Count());
    EXPECT_EQ(5.0f, (*positions)[5].x);
    EXPECT_EQ(10.0f, (*positions)[5].y);
    EXPECT_EQ(4, (*colors)[4].r);
    EXPECT_EQ(3.0f, (*uv3)[3].y);
    // Vertex() does not set the normal, so this -1 is Plain's default carried through the split.
    EXPECT_EQ(-1.0f, (*normals)[0].z);
    ASSERT_EQ(6, indices->Count());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i, (*indices)[i]);

    // Four corners and two triangles: one record per index.
    positions->Clear();
    colors->Clear();
    uv0->Clear();
    uv1->Clear();
    uv2->Clear();
    uv3->Clear();
    normals->Clear();
    tangents->Clear();
    for (int i = 0; i < 4; ++i)
    {
        const oe::UIVertex v = Vertex(float(i));
        positions->Add(v.position);
        colors->Add(v.color);
        uv0->Add(v.uv0);
        uv1->Add(v.uv1);
        uv2->Add(v.uv2);
        uv3->Add(v.uv3);
        normals->Add(v.normal);
        tangents->Add(v.tangent);
    }
    indices->Clear();
    for (int32_t index : {0, 1, 2, 2, 3, 0})
        indices->Add(index);
    oe::CanvasRenderer::CreateUIVertexStream(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                                             indices);
    ASSERT_EQ(6, vertices->Count());
    // Record 4 is built from index 3. The list already held six records from the first half, with
    // x = 4 at this place, so reading 3 proves that it was rewritten. Record 5 likewise goes from
    // x = 5 to vertex 0.
    EXPECT_EQ(3.0f, (*vertices)[4].position.x);
    EXPECT_EQ(3, (*vertices)[4].color.r);
    EXPECT_EQ(3.0f, (*vertices)[4].uv3.y);
    EXPECT_EQ(0.0f, (*vertices)[5].position.x);

    // Bad input: a null list, an index past the streams (the output keeps its records).
    EXPECT_EQ("ArgumentException: The results list cannot be null",
              Message(
                  [&] {
                      oe::CanvasRenderer::AddUIVertexStream(vertices, nullptr, colors, uv0, uv1, uv2, uv3, normals,
                                                            tangents);
                  }));
    // The streams hold four vertices, so 4 is the first index past the end. The call must raise
    // without touching the six records already in the output.
    indices->Add(4);
    EXPECT_NE("", Message(
                      [&]
                      {
                          oe::CanvasRenderer::CreateUIVertexStream(vertices, positions, colors, uv0, uv1, uv2, uv3,
                                                                   normals, tangents, indices);
                      }));
    EXPECT_EQ(6, vertices->Count());
}

// Streams of every length around the pairs the split reads and the tails it ends with:
// each field of each record, all of them distinct, lands in its list and comes back whole.
TEST_F(UIModuleScriptTest, StreamConversionsKeepEveryFieldOfEveryRecord)
{
    auto* positions = corvid::List<oe::Vector3>::New();
    auto* colors = corvid::List<oe::Color32>::New();
    auto* uv0 = corvid::List<oe::Vector2>::New();
    auto* uv1 = corvid::List<oe::Vector2>::New();
    auto* uv2 = corvid::List<oe::Vector2>::New();
    auto* uv3 = corvid::List<oe::Vector2>::New();
    auto* normals = corvid::List<oe::Vector3>::New();
    auto* tangents = corvid::List<oe::Vector4>::New();
    auto* indices = corvid::List<int32_t>::New();
    auto* back = corvid::List<oe::UIVertex>::New();
    // The output lists are shared by all rounds, so the counts matter in sequence: they grow up to
    // 9, then fall to 8 and 3, where entries left over from a longer round would show up.
    for (int count : {1, 2, 3, 4, 5, 9, 8, 3})
    {
        auto* vertices = corvid::List<oe::UIVertex>::New();
        for (int i = 0; i < count; ++i)
        {
            // Records lie 32 apart and the fields use offsets 1 to 18, so no two floats are the
            // same: record 2 covers 65 to 82. Colour bytes advance by 4 per record and reach 36 at
            // the ninth, well within a byte.
            const float f = float(i * 32);
            oe::UIVertex v;
            v.position = oe::Vector3(f + 1, f + 2, f + 3);
            v.normal = oe::Vector3(f + 4, f + 5, f + 6);
            v.color = oe::Color32(uint8_t(i * 4 + 1), uint8_t(i * 4 + 2), uint8_t(i * 4 + 3), uint8_t(i * 4 + 4));
            v.uv0 = oe::Vector2(f + 7, f + 8);
            v.uv1 = oe::Vector2(f + 9, f + 10);
            v.uv2 = oe::Vector2(f + 11, f + 12);
            v.uv3 = oe::Vector2(f + 13, f + 14);
            v.tangent = oe::Vector4(f + 15, f + 16, f + 17, f + 18);
            vertices->Add(v);
        }
        oe::CanvasRenderer::SplitUIVertexStreams(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                                                 indices);
        ASSERT_EQ(count, positions->Count());
        for (int i = 0; i < count; ++i)
        {
            const oe::UIVertex& v = (*vertices)[i];
            // Comparing bytes makes the check exact, with no tolerance for a value that was
            // converted or rounded on the way.
            EXPECT_EQ(0, std::memcmp(&v.position, &(*positions)[i], sizeof(v.position))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.normal, &(*normals)[i], sizeof(v.normal))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.color, &(*colors)[i], sizeof(v.color))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.uv0, &(*uv0)[i], sizeof(v.uv0))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.uv1, &(*uv1)[i], sizeof(v.uv1))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.uv2, &(*uv2)[i], sizeof(v.uv2))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.uv3, &(*uv3)[i], sizeof(v.uv3))) << count << " " << i;
            EXPECT_EQ(0, std::memcmp(&v.tangent, &(*tangents)[i], sizeof(v.tangent))) << count << " " << i;
        }
        oe::CanvasRenderer::CreateUIVertexStream(back, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                                                 indices);
        ASSERT_EQ(count, back->Count());
        // The round trip compares whole records in the backing arrays. The length is taken from
        // the count because a reused list's array may be longer than its contents.
        EXPECT_EQ(0, std::memcmp(back->m_Items->Data(), vertices->m_Items->Data(), sizeof(oe::UIVertex) * count))
            << count;
    }
}

// Records built from vertex lists with and without a spare slot behind the last
// vertex (the slot holding stale values), in orders that end on the last vertex:
// each record equals the vertex its index names, nothing of the slot leaks in.
TEST_F(UIModuleScriptTest, StreamCreationReadsOnlyTheNamedVerticesWhateverTheCapacity)
{
    struct Case
    {
        int count;
        // In the loop below this flag sizes the position list and the next one sizes the normals,
        // which lets the mixed cases give spare room to just one of them.
        bool spareSlot; // both position and normal arrays longer than the vertices
        bool spareNormals;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {1, true, true, {0, 0, 0}},
        {1, false, false, {0}},
        {4, true, true, {0, 1, 2, 2, 3, 0, 3}},
        {4, false, false, {3, 2, 1, 0}},
        {4, true, false, {0, 3, 3}}, // positions spare, normals exact
        {5, false, true, {4, 0, 4}}, // normals spare, positions exact
        {7, true, true, {6, 5, 4, 3, 2, 1, 0, 6}},
    };
    for (const Case& c : cases)
    {
        const int capacity = c.count + 3;
        // Builds a list with exactly the needed capacity, or with three stale slots behind the
        // contents. For four vertices with spare room, seven entries of -7 are written and
        // cleared, then four real ones are added, leaving slots 4 to 6 stale. Filling only up to
        // the requested capacity keeps the exact case from growing.
        auto makePositions = [&](bool spare, float base)
        {
            auto* list = corvid::List<oe::Vector3>::New(spare ? capacity : c.count);
            for (int i = 0; i < (spare ? capacity : c.count); ++i)
                list->Add(oe::Vector3(-7, -7, -7)); // stale values the spare slots keep
            list->Clear();
            for (int i = 0; i < c.count; ++i)
                list->Add(oe::Vector3(base + i * 32, base + i * 32 + 1, base + i * 32 + 2));
            return list;
        };
        // The bases 1 and 4 keep the two lists apart: vertex 3 has position (97, 98, 99) and
        // normal (100, 101, 102), and neither can be mistaken for the stale -7.
        auto* positions = makePositions(c.spareSlot, 1);
        auto* normals = makePositions(c.spareNormals, 4);
        auto* colors = corvid::List<oe::Color32>::New(c.count);
        auto* uv0 = corvid::List<oe::Vector2>::New(c.count);
        auto* uv1 = corvid::List<oe::Vector2>::New(c.count);
        auto* uv2 = corvid::List<oe::Vector2>::New(c.count);
        auto* uv3 = corvid::List<oe::Vector2>::New(c.count);
        auto* tangents = corvid::List<oe::Vector4>::New(c.count);
        for (int i = 0; i < c.count; ++i)
        {
            const float f = float(i * 32);
            colors->Add(oe::Color32(uint8_t(i * 4 + 1), uint8_t(i * 4 + 2), uint8_t(i * 4 + 3), uint8_t(i * 4 + 4)));
            uv0->Add(oe::Vector2(f + 7, f + 8));
            uv1->Add(oe::Vector2(f + 9, f + 10));
            uv2->Add(oe::Vector2(f + 11, f + 12));
            uv3->Add(oe::Vector2(f + 13, f + 14));
            tangents->Add(oe::Vector4(f + 15, f + 16, f + 17, f + 18));
        }
        auto* indices = corvid::List<int32_t>::New();
        for (int32_t index : c.order)
            indices->Add(index);
        auto* stream = corvid::List<oe::UIVertex>::New();
        stream->Add(Vertex(99)); // replaced, not appended to
        oe::CanvasRenderer::CreateUIVertexStream(stream, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                                                 indices);
        ASSERT_EQ(int(c.order.size()), stream->Count()) << c.count;
        for (size_t j = 0; j < c.order.size(); ++j)
        {
            // Output record j must equal source vertex order[j], so repeated and descending
            // indices are checked as well as ascending ones.
            const int i = c.order[j];
            const oe::UIVertex& record = (*stream)[int(j)];
            EXPECT_EQ(0, std::memcmp(&record.position, &(*positions)[i], sizeof(record.position))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.normal, &(*normals)[i], sizeof(record.normal))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.color, &(*colors)[i], sizeof(record.color))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.uv0, &(*uv0)[i], sizeof(record.uv0))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.uv1, &(*uv1)[i], sizeof(record.uv1))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.uv2, &(*uv2)[i], sizeof(record.uv2))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.uv3, &(*uv3)[i], sizeof(record.uv3))) << c.count << j;
            EXPECT_EQ(0, std::memcmp(&record.tangent, &(*tangents)[i], sizeof(record.tangent))) << c.count << j;
        }

        // A stream shorter than the positions, or an index past them, raises and leaves
        // the output as it was.
        const int32_t version = stream->m_Version;
        // An index equal to the count is rejected even when the arrays have spare slots there, so
        // the limit is the list's count and not its capacity. With four vertices the message names
        // index 4 and four vertices.
        indices->Add(c.count);
        EXPECT_EQ("ArgumentException: The index " + std::to_string(c.count) + " is outside the vertex streams of " +
                      std::to_string(c.count) + " vertices.",
                  Message(
                      [&]
                      {
                          oe::CanvasRenderer::CreateUIVertexStream(stream, positions, colors, uv0, uv1, uv2, uv3,
                                                                   normals, tangents, indices);
                      }));
        // The bad index is taken out again so that the next failure can come from nothing but the
        // shortened uv2 stream.
        indices->RemoveAt(indices->Count() - 1);
        uv2->RemoveAt(0);
        EXPECT_EQ("ArgumentException: The vertex streams differ in length.",
                  Message(
                      [&]
                      {
                          oe::CanvasRenderer::CreateUIVertexStream(stream, positions, colors, uv0, uv1, uv2, uv3,
                                                                   normals, tangents, indices);
                      }));
        // An unchanged version after both failures is stronger than an unchanged count: it shows
        // that the output was not even cleared and refilled.
        EXPECT_EQ(version, stream->m_Version);
        EXPECT_EQ(int(c.order.size()), stream->Count());
    }
}

TEST_F(UIModuleScriptTest, RectangleHelpersFlipLayoutsAndCastRaysWithoutACamera)
{
    // Without a camera the screen point itself becomes the origin, moved back to z = -100, and the
    // ray points along positive z.
    const oe::Ray ray = oe::RectTransformUtility::ScreenPointToRay(nullptr, oe::Vector2(10, 20));
    EXPECT_EQ(10.0f, ray.origin.x);
    EXPECT_EQ(20.0f, ray.origin.y);
    EXPECT_EQ(-100.0f, ray.origin.z);
    EXPECT_EQ(1.0f, ray.direction.z);

    GameObject* go = MakeRect("Flip", nullptr, Vector2f(30, 40));
    oe::RectTransform* rect = Script<oe::RectTransform>(go->QueryComponent<UI::RectTransform>());
    rect->set_pivot(oe::Vector2(0.25f, 0.5f));
    rect->set_anchorMin(oe::Vector2(0, 0));
    rect->set_anchorMax(oe::Vector2(0.4f, 1));
    rect->set_anchoredPosition(oe::Vector2(10, 5));
    // The third argument keeps the position: the pivot is mirrored from 0.25 to 0.75 while the
    // anchored x stays at 10.
    oe::RectTransformUtility::FlipLayoutOnAxis(rect, 0, true, false);
    EXPECT_EQ(0.75f, rect->get_pivot().x);
    EXPECT_EQ(10.0f, rect->get_anchoredPosition().x);
    // Without keeping the position, the anchored x changes sign and the anchors are mirrored and
    // swapped: the old maximum 0.4 becomes the minimum 1 - 0.4 = 0.6, and the old minimum 0
    // becomes the maximum 1. The pivot returns to 0.25, and the y position is untouched.
    oe::RectTransformUtility::FlipLayoutOnAxis(rect, 0, false, false);
    EXPECT_EQ(0.25f, rect->get_pivot().x);
    EXPECT_EQ(-10.0f, rect->get_anchoredPosition().x);
    EXPECT_FLOAT_EQ(0.6f, rect->get_anchorMin().x);
    EXPECT_EQ(1.0f, rect->get_anchorMax().x);
    EXPECT_EQ(5.0f, rect->get_anchoredPosition().y);

    // Flipping the axes exchanges x and y: pivot (0.25, 0.5) gives x = 0.5, size (30, 40) gives a
    // width of 40, and the former x position of -10 moves to y. A second flip restores the pivot
    // and the size.
    oe::RectTransformUtility::FlipLayoutAxes(rect, false, true);
    EXPECT_EQ(0.5f, rect->get_pivot().x);
    EXPECT_EQ(40.0f, rect->get_sizeDelta().x);
    EXPECT_EQ(-10.0f, rect->get_anchoredPosition().y);
    oe::RectTransformUtility::FlipLayoutAxes(rect, false, true);
    EXPECT_EQ(0.25f, rect->get_pivot().x);
    EXPECT_EQ(30.0f, rect->get_sizeDelta().x);
    oe::RectTransformUtility::FlipLayoutOnAxis(nullptr, 0, false, true); // nothing

    // Screen points in the rectangle's plane, and the native containment test.
    oe::Vector2 local;
    EXPECT_TRUE(oe::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, oe::Vector2(12, 7), nullptr, local));
    oe::RectTransform* hit =
        Script<oe::RectTransform>(MakeRect("Hit", nullptr, Vector2f(10, 20))->QueryComponent<UI::RectTransform>());
    // The rectangle is 10 x 20, so (5, 5) falls inside and (-5, 5) outside. A null rectangle
    // contains no point and must answer false instead of raising.
    EXPECT_TRUE(oe::RectTransformUtility::RectangleContainsScreenPoint(hit, oe::Vector2(5, 5), nullptr));
    EXPECT_FALSE(oe::RectTransformUtility::RectangleContainsScreenPoint(hit, oe::Vector2(-5, 5), nullptr));
    EXPECT_FALSE(oe::RectTransformUtility::RectangleContainsScreenPoint(nullptr, oe::Vector2(5, 5), nullptr));
}

TEST_F(UIModuleScriptTest, PixelAdjustingSnapsOnlyOnAPixelPerfectScreenCanvas)
{
    GameObject* root = MakeRect("Root", nullptr, Vector2f(100, 100), "Canvas");
    UI::Canvas* native = root->QueryComponent<UI::Canvas>();
    native->SetEnabled(false);
    native->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    native->SetEnabled(true);
    oe::Canvas* canvas = Script<oe::Canvas>(native);
    oe::Transform* transform = Script<oe::Transform>(root->QueryComponent<Transform>());
    canvas->set_scaleFactor(2.0f);
    // Pixel-perfect is still off here, so the point comes back unchanged despite the scale factor
    // of 2.
    EXPECT_EQ(0.3f, oe::RectTransformUtility::PixelAdjustPoint(oe::Vector2(0.3f, 0), transform, canvas).x);
    native->SetPixelPerfect(true);
    // Snapping happens in pixels: 0.3 * 2 = 0.6 rounds to 1 pixel, which is 0.5 canvas units.
    EXPECT_FLOAT_EQ(0.5f, oe::RectTransformUtility::PixelAdjustPoint(oe::Vector2(0.3f, 0), transform, canvas).x);
    GameObject* child = MakeRect("Child", root, Vector2f(10.3f, 5.2f));
    // Parenting kept its world size under the canvas, now scaled by 2: one canvas unit again.
    child->QueryComponent<UI::RectTransform>()->SetLocalScale(Vector3f(1, 1, 1));
    const oe::Rect adjusted = oe::RectTransformUtility::PixelAdjustRect(
        Script<oe::RectTransform>(child->QueryComponent<UI::RectTransform>()), canvas);
    // Sizes snap the same way: 10.3 * 2 = 20.6 rounds to 21 pixels, or 10.5 units, and 5.2 * 2 =
    // 10.4 rounds to 10 pixels, or 5 units.
    EXPECT_FLOAT_EQ(10.5f, adjusted.width);
    EXPECT_FLOAT_EQ(5.0f, adjusted.height);
}

TEST_F(UIModuleScriptTest, AGroupsAlphaIsClampedAndItsRaycastAnswerIsItsBlockingFlag)
{
    GameObject* go = MakeRect("Group", nullptr, Vector2f(10, 10), "CanvasGroup");
    UI::CanvasGroup* native = go->QueryComponent<UI::CanvasGroup>();
    oe::CanvasGroup* group = Script<oe::CanvasGroup>(native);
    // The group is untouched at this point, so this checks the default answer, which lets the
    // raycast through without a camera.
    EXPECT_TRUE(group->IsRaycastLocationValid(oe::Vector2(5, 5), nullptr));
    // A value above the range is clamped to 1, while the 0.25 set next is within it and must reach
    // the native group unchanged.
    group->set_alpha(1.5f);
    EXPECT_EQ(1.0f, group->get_alpha());
    group->set_alpha(0.25f);
    EXPECT_EQ(0.25f, native->GetAlpha());
    EXPECT_TRUE(group->get_interactable());
    EXPECT_FALSE(group->get_ignoreParentGroups());
}
} // namespace ui_module_script_tests
