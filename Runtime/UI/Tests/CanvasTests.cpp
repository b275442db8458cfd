/*
 * Exercises canvases mostly through the global canvas manager: a test builds a small hierarchy,
 * runs an update and reads back draw records, batches, depths, the canvas list or the calls a
 * recording graphics device received. Records and depths are filled by WillRenderCanvases, and
 * batches are read after a further wait for their generation. The manager outlives a test, so the
 * fixture destroys every game object and asset it handed out. Tests that swap in their own
 * graphics device or screen manager take it out again before they end. Snapping, hit tests, group
 * alpha and stored canvases are checked by direct calls.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace UI;

// The message callback is a plain function without captured state, so what it receives goes into
// this static list. The list lives on after a test, so clear it before the step to be measured.
std::vector<std::string>& DimensionMessages()
{
    static std::vector<std::string> s_Received;
    return s_Received;
}

void RecordDimensions(Object* receiver, int, MessageData&)
{
    DimensionMessages().push_back(receiver->GetName());
}

// Game objects under one root, destroyed with the fixture.
class CanvasHierarchy : public testing::Test
{
protected:
    ~CanvasHierarchy() override
    {
        // Objects go in the reverse of the order they were made, so a child, made after its
        // parent, is destroyed before it. The shared mesh, material and shader follow once no
        // renderer is left to use them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        for (Object* object : m_Assets)
            DestroySingleObject(object);
    }

    // Placed first and given its component after, as a loaded scene is.
    GameObject* Make(const char* name, GameObject* parent, const char* component = nullptr)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        if (component != nullptr)
            AddComponent(*go, component);
        m_Objects.push_back(go);
        return go;
    }

    // A rect transform of the size with its pivot at the lower left.
    GameObject* MakeRect(const char* name, GameObject* parent, const Vector2f& size, const char* component = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        RectTransform* rect = go->QueryComponent<RectTransform>();
        if (parent != nullptr)
            rect->SetParent(parent->QueryComponent<Transform>());
        // With the pivot at the lower left, GetRect starts at (0, 0): a size of 10 by 20 spans 0
        // to 10 and 0 to 20. The snapping and edge tests count on this.
        rect->SetPivot(Vector2f(0, 0));
        rect->SetSizeDelta(size);
        if (component != nullptr)
            AddComponent(*go, component);
        m_Objects.push_back(go);
        return go;
    }

    // A quad mesh of 4 vertices and 6 indices, with one live material.
    CanvasRenderer* Element(const char* name, GameObject* parent)
    {
        GameObject* go = Make(name, parent, "CanvasRenderer");
        CanvasRenderer* renderer = go->QueryComponent<CanvasRenderer>();
        // The assets are made on the first call and shared by all later elements, which is what
        // lets elements merge into one batch. Tests that use m_Material or m_Shader must therefore
        // create an element first.
        if (m_Mesh == nullptr)
        {
            m_Mesh = Object::Produce<Mesh>();
            const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0),
                                           Vector3f(10, 0, 0)};
            const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
            m_Mesh->SetVertices(positions, 4);
            m_Mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
            m_Shader = shader_test_support::LoadBuiltShader(R"(Shader "Test/Canvas"
SubShader
  Pass
    GLSL
#version 300 es
void main() {}
    ENDGLSL
  EndPass
EndSubShader
)");
            m_Material = Material::CreateMaterial(m_Shader, Object::kHideAndDontSave);
            // This replaces the whole list, so a test that adds an asset of its own must do so
            // after its first element, or the asset would be forgotten and not destroyed.
            m_Assets = {m_Mesh, m_Material, m_Shader};
        }
        renderer->SetMesh(m_Mesh);
        // The count comes first because SetMaterial refuses an index at or beyond it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material, 0);
        return renderer;
    }

    static Canvas* CanvasOf(GameObject* go) { return go->QueryComponent<Canvas>(); }

    // A canvas on the object, switched to an overlay as a loaded one would be.
    static Canvas* AddOverlayCanvas(GameObject* go)
    {
        Canvas* canvas = static_cast<Canvas*>(AddComponent(*go, "Canvas"));
        canvas->SetEnabled(false);
        canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
        canvas->SetEnabled(true);
        return canvas;
    }

    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
    Mesh* m_Mesh = nullptr;
    Material* m_Material = nullptr;
    Shader* m_Shader = nullptr;
};

TEST_F(CanvasHierarchy, NestedCanvasesTakeOnePlaceholderAndEventIndexesInterleave)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    CanvasRenderer* a = Element("A", root);
    GameObject* nested = Make("N", root, "Canvas");
    CanvasRenderer* c = Element("C", nested);
    CanvasRenderer* c2 = Element("C2", nested);
    GameObject* empty = Make("Empty", root, "Canvas");
    CanvasRenderer* b = Element("B", root);
    EXPECT_EQ(CanvasOf(root), CanvasOf(nested)->GetParentCanvas());
    // No update has run yet, so the renderer is not attached to a record and its depth is -1.
    EXPECT_EQ(-1, a->GetAbsoluteDepth());

    GetCanvasManager().WillRenderCanvases();
    const CanvasData& data = CanvasOf(root)->GetCanvasData();
    // The root's records are A, the placeholder for N, and B. C and C2 have their records in the
    // nested canvas.
    ASSERT_EQ(3u, data.instructions.size()); // the empty nested canvas has no placeholder
    EXPECT_TRUE(data.instructions[1].nestedCanvas);
    // Event indexes run through the nested canvas and not just through the root's own records: A
    // is 0, C and C2 take 1 and 2, and so B is 3 although its record has index 2. The placeholder
    // uses up no index.
    EXPECT_EQ(0, a->GetAbsoluteDepth());
    EXPECT_EQ(1, c->GetAbsoluteDepth());
    EXPECT_EQ(2, c2->GetAbsoluteDepth());
    EXPECT_EQ(3, b->GetAbsoluteDepth());
    EXPECT_EQ(CanvasOf(nested), c->GetParentCanvas());
    // Each element brings 4 vertices. The root counts A and B, 2 * 4 = 8, and leaves C and C2 to
    // the nested canvas, which also comes to 8.
    EXPECT_EQ(8u, data.potentialVertexCount);
    EXPECT_EQ(8u, CanvasOf(nested)->GetCanvasData().potentialVertexCount);
    EXPECT_EQ(0u, CanvasOf(empty)->GetCanvasData().instructions.size());
    // Only the root is drawn on its own; the nested canvases draw in its order.
    ASSERT_EQ(1u, GetCanvasManager().GetCanvases().size());
    EXPECT_EQ(1, GetCanvasManager().GetRenderOrder(CanvasOf(nested)));
    // Both canvases built their batches: one material, one batch each.
    CanvasOf(root)->WaitOnBatchGeneration();
    CanvasOf(nested)->WaitOnBatchGeneration();
    // A and B share a material but do not merge, because the nested canvas has to draw between
    // them.
    EXPECT_EQ(3u, CanvasOf(root)->GetBatches().batches.size()); // A, the nested marker, B
    EXPECT_TRUE(CanvasOf(root)->GetBatches().batches[1].nestedCanvas);
    ASSERT_EQ(1u, CanvasOf(nested)->GetBatches().batches.size());
    // C and C2 are neighbours with the same material, so their two quads end up in one sub-batch
    // of 2 * 4 = 8 vertices.
    EXPECT_EQ(8u, CanvasOf(nested)->GetBatches().subBatches[0].range.vertexCount);
}

TEST_F(CanvasHierarchy, MovingAnElementOrANestedCanvasAmongItsSiblingsRebuildsTheOrder)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    CanvasRenderer* a = Element("A", root);
    CanvasRenderer* b = Element("B", root);
    GameObject* nested = Make("N", root, "Canvas");
    CanvasRenderer* c = Element("C", nested);
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ((std::vector<int>{0, 1, 2}),
              (std::vector<int>{a->GetAbsoluteDepth(), b->GetAbsoluteDepth(), c->GetAbsoluteDepth()}));

    // The order becomes B, A, N, so A and B trade depths while C stays at 2. Nothing is marked
    // dirty by hand: the update has to notice the sibling change by itself.
    b->GetGameObject().QueryComponent<Transform>()->SetSiblingIndexInternal(0, true);
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ((std::vector<int>{1, 0, 2}),
              (std::vector<int>{a->GetAbsoluteDepth(), b->GetAbsoluteDepth(), c->GetAbsoluteDepth()}));

    // The order is now N, B, A. Moving the nested canvas brings its element along, so C goes from
    // 2 to 0 and B and A shift up by one.
    nested->QueryComponent<Transform>()->SetSiblingIndexInternal(0, true);
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ((std::vector<int>{2, 1, 0}),
              (std::vector<int>{a->GetAbsoluteDepth(), b->GetAbsoluteDepth(), c->GetAbsoluteDepth()}));
    EXPECT_TRUE(CanvasOf(root)->GetCanvasData().instructions[0].nestedCanvas);
}

TEST_F(CanvasHierarchy, PopInstructionsFollowTheChildrenAndCountTwice)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    CanvasRenderer* mask = Element("Mask", root);
    // A renderer with a pop instruction is drawn twice, once before its children and once after
    // them, and the second draw takes its materials from a list of its own. The records here are
    // Mask, Child and the pop of Mask.
    mask->SetHasPopInstruction(true);
    mask->SetPopMaterialCount(1);
    mask->SetPopMaterial(m_Material, 0);
    CanvasRenderer* child = Element("Child", mask->GetGameObjectPtr());
    GetCanvasManager().WillRenderCanvases();
    const CanvasData& data = CanvasOf(root)->GetCanvasData();
    ASSERT_EQ(3u, data.instructions.size());
    // The depth of the mask is that of its main record; the pop record at index 2 does not change
    // it.
    EXPECT_EQ(0, mask->GetAbsoluteDepth());
    EXPECT_EQ(1, child->GetAbsoluteDepth());
    // The mask's mesh counts for both of its records, 4 * 2, and the child adds 4, which makes 12.
    EXPECT_EQ(4u * 2u + 4u, data.potentialVertexCount);
    EXPECT_EQ(1, data.instructions[2].materialCount);
    // The pop record draws the mask's own mesh again, so it must carry mesh data although only a
    // pop material was set.
    EXPECT_NE(nullptr, data.instructions[2].sharedMeshData);
}

TEST_F(CanvasHierarchy, ChangesReachTheRecordOnTheNextUpdate)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    CanvasRenderer* element = Element("E", root);
    GetCanvasManager().WillRenderCanvases();
    // The update clears the flags, so whatever is found below comes from the setter under test
    // alone.
    EXPECT_EQ(0, element->GetDirtyFlags());
    element->SetColor(element->GetColor()); // the same colour is still sent again
    EXPECT_EQ(kDirtyBatch | kDirtyColor, element->GetDirtyFlags());
    EXPECT_TRUE(GetCanvasManager().IsDirty(CanvasOf(root), element));
    // These two changes pile up in the flags and reach the record with a single update. An alpha
    // of 0.5 has an exact float form, so it can be compared without a tolerance.
    element->SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    element->EnableRectClipping(UIClipRect{1, 2, 3, 4});
    GetCanvasManager().WillRenderCanvases();
    const UIInstruction& record = CanvasOf(root)->GetCanvasData().instructions[0];
    EXPECT_EQ(0.5f, record.color.a);
    EXPECT_TRUE(record.clipEnabled);
    EXPECT_EQ(4.0f, record.clipRect.height);
    EXPECT_FALSE(GetCanvasManager().IsDirty(CanvasOf(root), element));

    LogCapture log;
    // The element has one material, so 0 is the only valid index. Index 1 is reported in the log
    // and the call returns to the caller.
    element->SetMaterial(m_Material, 1);
    EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds."));
}

TEST_F(CanvasHierarchy, GroupsMultiplyUnlessOneIgnoresItsParents)
{
    GameObject* outer = Make("Outer", nullptr, "CanvasGroup");
    GameObject* inner = Make("Inner", outer, "CanvasGroup");
    GameObject* leaf = Make("Leaf", inner);
    outer->QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    inner->QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    Transform* start = leaf->QueryComponent<Transform>();
    // Leaf has no group of its own; the two groups above it give 1.0 * 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, CalculateNestedAlpha(start, nullptr, 1.0f));
    // The walk ends at the transform passed as second argument and leaves out its group, so only
    // the 0.5 of Inner counts.
    EXPECT_FLOAT_EQ(0.5f, CalculateNestedAlpha(start, outer->QueryComponent<Transform>(), 1.0f));
    inner->QueryComponent<CanvasGroup>()->SetIgnoreParentGroups(true);
    // Ignoring the parents drops the starting value as well as Outer's alpha: the result is 0.5,
    // where 0.8 * 0.5 would give 0.4.
    EXPECT_FLOAT_EQ(0.5f, CalculateNestedAlpha(start, nullptr, 0.8f));
    // Alpha is clamped on the way in, so 2.0 reads back as 1.0.
    inner->QueryComponent<CanvasGroup>()->SetAlpha(2.0f);
    EXPECT_EQ(1.0f, inner->QueryComponent<CanvasGroup>()->GetAlpha());
}

TEST_F(CanvasHierarchy, GroupAlphaReachesTheRecords)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    GameObject* panel = Make("Panel", root, "CanvasGroup");
    CanvasRenderer* element = Element("E", panel);
    // This first update clears the flags left by building the element, so the check below sees
    // what SetAlpha alone has marked.
    GetCanvasManager().WillRenderCanvases();
    panel->QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    EXPECT_EQ(kDirtyBatch | kDirtyInheritedAlpha, element->GetDirtyFlags());
    GetCanvasManager().WillRenderCanvases();
    // The group's alpha arrives in a field apart from the element's colour, so either can change
    // without the other being worked out again.
    EXPECT_EQ(0.5f, CanvasOf(root)->GetCanvasData().instructions[0].inheritedAlpha);
}

TEST_F(CanvasHierarchy, OverrideSortingMovesANestedCanvasToTheList)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    GameObject* nested = Make("N", root, "Canvas");
    CanvasManager& manager = GetCanvasManager();
    // A nested canvas is not in the list and reports the list's size as its order. Only the root
    // is listed here, so that is 1.
    EXPECT_EQ(int(manager.GetCanvases().size()), manager.GetRenderOrder(CanvasOf(nested)));
    CanvasOf(nested)->SetOverrideSorting(true);
    // With the override on, the canvas is listed beside the root and leaves the root's nested
    // list, yet it keeps its parent. Turning it off reverses both moves.
    EXPECT_EQ(2u, manager.GetCanvases().size());
    EXPECT_EQ(CanvasOf(root), CanvasOf(nested)->GetParentCanvas());
    EXPECT_TRUE(CanvasOf(root)->GetNestedCanvases().empty());
    CanvasOf(nested)->SetOverrideSorting(false);
    EXPECT_EQ(1u, manager.GetCanvases().size());
    ASSERT_EQ(1u, CanvasOf(root)->GetNestedCanvases().size());
    CanvasOf(root)->SetOverrideSorting(true); // a root has nothing to override
    EXPECT_FALSE(CanvasOf(root)->GetOverrideSorting());
    // A nested canvas without override reads its parent's order.
    CanvasOf(root)->SetSortingOrder(7);
    // The 3 is given to the nested canvas itself, but as long as the override is off the getter
    // answers with the root's 7.
    CanvasOf(nested)->SetSortingOrder(3);
    EXPECT_EQ(7, CanvasOf(nested)->GetSortingOrder());
}

TEST_F(CanvasHierarchy, ACanvasUnderADisabledObjectIsARootUntilItReturns)
{
    GameObject* outer = Make("Outer", nullptr, "Canvas");
    GameObject* holder = Make("Holder", outer);
    GameObject* inner = Make("Inner", holder, "Canvas");
    EXPECT_EQ(CanvasOf(outer), CanvasOf(inner)->GetParentCanvas());
    outer->QueryComponent<Canvas>()->SetEnabled(false);
    // A disabled canvas on an active object still counts as the parent.
    EXPECT_EQ(CanvasOf(outer), CanvasOf(inner)->GetParentCanvas());
    outer->QueryComponent<Canvas>()->SetEnabled(true);
    // The holder moves and the canvas goes with it, so the canvas's own parent transform stays the
    // same while the canvas above it is lost. It becomes a second root and the list grows to 2.
    holder->QueryComponent<Transform>()->SetParent(nullptr);
    CanvasOf(inner)->SyncTransformParent();
    EXPECT_EQ(nullptr, CanvasOf(inner)->GetParentCanvas());
    EXPECT_EQ(2u, GetCanvasManager().GetCanvases().size());
    holder->QueryComponent<Transform>()->SetParent(outer->QueryComponent<Transform>());
    // Back under Outer, the canvas is asked to look for its parent again; it finds Outer and
    // leaves the list, which shrinks to 1.
    CanvasOf(inner)->SyncTransformParent();
    EXPECT_EQ(CanvasOf(outer), CanvasOf(inner)->GetParentCanvas());
    EXPECT_EQ(1u, GetCanvasManager().GetCanvases().size());
}

TEST_F(CanvasHierarchy, OverlayCanvasesKeepArrivalOrderUntilAFullSort)
{
    GameObject* first = Make("First", nullptr);
    GameObject* second = Make("Second", nullptr);
    // Added through their components, second before first.
    for (GameObject* go : {second, first})
    {
        Canvas* canvas = static_cast<Canvas*>(AddComponent(*go, "Canvas"));
        canvas->SetEnabled(false);
        canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
        canvas->SetEnabled(true);
    }
    CanvasManager& manager = GetCanvasManager();
    ASSERT_EQ(2u, manager.GetCanvases().size());
    // Both canvases have the same sorting order, so the list shows the order of arrival, and
    // Second was added first.
    EXPECT_EQ(CanvasOf(second), manager.GetCanvases()[0]);
    manager.SortCanvases();
    // A full sort settles equal orders by instance ID, the lower one first. The test compares the
    // IDs instead of assuming which object got the lower one.
    const bool firstIsOlder = CanvasOf(first)->GetInstanceID() < CanvasOf(second)->GetInstanceID();
    EXPECT_EQ(firstIsOlder ? CanvasOf(first) : CanvasOf(second), manager.GetCanvases()[0]);
    // A higher order goes after both; a world canvas after every overlay.
    CanvasOf(first)->SetSortingOrder(5);
    // First now has the higher order and stands last. No SortCanvases call is needed, since
    // setting the order already moves the canvas in the list.
    EXPECT_EQ(CanvasOf(first), manager.GetCanvases()[1]);
}

TEST_F(CanvasHierarchy, OverlaysDrawOnTheirDisplayAfterOneStencilClear)
{
    GameObject* first = Make("First", nullptr);
    Canvas* canvas = AddOverlayCanvas(first);
    Element("A", first);
    CanvasRenderer* clipped = Element("B", first);
    // The clip rectangle does not break the batch, as the material is the same, but it splits it
    // into two sub-batches, one without clipping and one with it.
    clipped->EnableRectClipping(UIClipRect{0, 0, 5, 5});
    GetCanvasManager().WillRenderCanvases();
    canvas->WaitOnBatchGeneration();
    ASSERT_EQ(1u, canvas->GetBatches().batches.size());
    EXPECT_EQ(2, canvas->GetBatches().batches[0].subBatchCount);

    RecordingGfxDevice device;
    SetMainGfxDevice(&device);
    // The canvas is on display 0, so drawing display 1 must send neither a clear nor a draw.
    GetCanvasManager().RenderOverlays(1);
    EXPECT_TRUE(device.CallNames({"Clear", "DrawBuffers"}).empty());
    GetCanvasManager().RenderOverlays(0);
    const std::vector<std::string> calls = device.CallNames({"Clear", "DrawBuffers"});
    // The recording device is a local, so it is taken out before the ASSERT below, which could
    // leave the test early with the global still pointing to it.
    SetMainGfxDevice(nullptr);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("Clear(4, (0,0,0,0), 1, 0)", calls[0]); // the stencil only
    auto count = [&calls](const char* prefix)
    {
        // Recorded calls carry their arguments after the name, so a match at position 0 tests for
        // the name as a prefix.
        return std::count_if(calls.begin(), calls.end(),
                             [prefix](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(1, count("Clear"));
    EXPECT_EQ(2, count("DrawBuffers")); // one pass, two sub-batches
    // The clip keyword is the material's own again after drawing.
    EXPECT_FALSE(m_Material->IsKeywordEnabled("ORRERY_UI_CLIP_RECT"));
}

// A frame in which nothing changed draws the buffers of the last build again:
// no buffer is made, written or dropped and no geometry job runs; a change
// writes the same buffers once more.
TEST_F(CanvasHierarchy, AnUnchangedOverlayRedrawsItsKeptBuffersWithoutWritingThem)
{
    GameObject* root = Make("Root", nullptr);
    Canvas* canvas = AddOverlayCanvas(root);
    Element("A", root);
    CanvasRenderer* changing = Element("B", root);

    // Built on the default device, which keeps the buffers past the recording one.
    GetCanvasManager().WillRenderCanvases();
    canvas->WaitOnBatchGeneration();
    RecordingGfxDevice device;
    SetMainGfxDevice(&device);
    const auto frame = [&device, canvas]
    {
        // One frame as the player runs it: update, wait, draw. The wait has to come before the
        // calls are read, otherwise work done by the batch generation could be missing from the
        // list.
        device.ClearCalls();
        GetCanvasManager().WillRenderCanvases();
        canvas->WaitOnBatchGeneration();
        GetCanvasManager().RenderOverlays(0);
        return device.CallNames({"CreateBuffer", "UpdateBuffer", "BeginBufferWrite", "EndBufferWrite", "DeleteBuffer",
                                 "ScheduleGeometryJobsInternal", "DrawBuffers"});
    };
    const auto only = [](const std::vector<std::string>& calls, const char* name)
    {
        std::vector<std::string> named;
        // The bracket ends the name, so a call whose name merely begins with the same letters is
        // not taken along.
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(named),
                     [name](const std::string& call) { return call.rfind(std::string(name) + "(", 0) == 0; });
        return named;
    };
    const std::vector<std::string> kept = frame();
    changing->SetColor(ColorRGBAf(1, 0, 0, 1));
    const std::vector<std::string> changed = frame();
    SetMainGfxDevice(nullptr);

    // Without this check two empty lists would pass the comparison below and the test would prove
    // nothing.
    ASSERT_FALSE(kept.empty());
    // Filtering for draws leaves the list as it was, so an unchanged frame makes no other recorded
    // call.
    EXPECT_EQ(only(kept, "DrawBuffers"), kept);
    const std::vector<std::string> draws = only(changed, "DrawBuffers");
    // Here the filter must remove something: the changed frame has calls besides its draws, and
    // the next check shows that creating a buffer is not among them.
    EXPECT_NE(draws, changed); // a change does reach the device
    EXPECT_TRUE(only(changed, "CreateBuffer").empty());
    EXPECT_EQ(kept, draws); // the same buffers, ranges and layout, rewritten in place
}

TEST_F(CanvasHierarchy, WorldCanvasesHandOneRendererPerBatchToEveryCamera)
{
    GameObject* cameraObject = Make("Camera", nullptr, "Camera");
    Camera* camera = cameraObject->QueryComponent<Camera>();
    GameObject* world = Make("World", nullptr, "Canvas");
    Element("A", world);
    CanvasRenderer* other = Element("B", world);
    Material* second = Material::CreateMaterial(m_Shader, Object::kHideAndDontSave);
    // Handed to the fixture after the first element was made, because that call assigns the whole
    // asset list.
    m_Assets.push_back(second);
    // With two materials A and B cannot merge, so the canvas has two batches and hands over two
    // renderers. The empty canvas adds none to that count.
    other->SetMaterial(second, 0);
    GameObject* empty = Make("Empty", nullptr, "Canvas"); // nothing drawn: no renderer
    (void)empty;
    GetCanvasManager().WillRenderCanvases();
    IntermediateRendererManager& lists = GetIntermediateRendererManager();
    // The manager is global, so the camera's list is emptied first and the count covers this one
    // call.
    lists.ClearIntermediateRenderers(camera->GetInstanceID(), 0);
    GetCanvasManager().EmitGeometryForCamera(*camera);
    EXPECT_EQ(2u, lists.GetIntermediateRenderers(camera->GetInstanceID()).GetRendererCount());
    // The renderers are removed before the fixture destroys the canvas and the materials they draw
    // with.
    lists.ClearIntermediateRenderers(camera->GetInstanceID(), 0);
}

TEST_F(CanvasHierarchy, PixelAdjustSnapsToTheReferenceCanvasPixels)
{
    GameObject* root = MakeRect("Root", nullptr, Vector2f(100, 100), "Canvas");
    Canvas* canvas = CanvasOf(root);
    canvas->SetEnabled(false);
    canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
    canvas->SetEnabled(true);
    Transform* transform = root->QueryComponent<Transform>();
    const Rectf origin = root->QueryComponent<RectTransform>()->GetRect();
    // The reference rectangle must start at 0, or the snapped values below would be offset by its
    // corner.
    ASSERT_EQ(0.0f, origin.x);
    // Not pixel perfect: unchanged.
    canvas->SetScaleFactor(2.0f);
    // The scale factor alone does not turn snapping on, so the point comes back bit for bit and
    // can be compared exactly.
    EXPECT_EQ(10.3f, PixelAdjustPoint(Vector2f(10.3f, 10.2f), transform, canvas).x);
    canvas->SetPixelPerfect(true);
    const Vector2f snapped = PixelAdjustPoint(Vector2f(10.3f, 10.2f), transform, canvas);
    // At scale 2 a pixel is half a unit: 10.3 * 2 = 20.6 rounds to 21, which is 10.5, and 10.2 * 2
    // = 20.4 rounds to 20, which is 10.
    EXPECT_FLOAT_EQ(10.5f, snapped.x);
    EXPECT_FLOAT_EQ(10.0f, snapped.y);
    // Without a transform there is no space to snap in, so the point is returned as it came, even
    // on a pixel perfect canvas.
    EXPECT_EQ(7.3f, PixelAdjustPoint(Vector2f(7.3f, 0), nullptr, canvas).x);

    GameObject* child = MakeRect("Child", root, Vector2f(10.3f, 5.2f));
    child->QueryComponent<RectTransform>()->SetPivot(Vector2f(0, 0));
    // Parenting kept its world size under the canvas, now scaled by 2: one canvas unit again.
    child->QueryComponent<RectTransform>()->SetLocalScale(Vector3f(1, 1, 1));
    const Rectf adjusted = PixelAdjustRect(child->QueryComponent<RectTransform>(), canvas);
    EXPECT_FLOAT_EQ(0.0f, adjusted.x);
    // The right side goes from 10.3 to 10.5 and the top from 5.2 to 5.0 while the lower left
    // corner stays at 0, so the width grows and the height shrinks.
    EXPECT_FLOAT_EQ(10.5f, adjusted.width);
    EXPECT_FLOAT_EQ(5.0f, adjusted.height);
    EXPECT_EQ(0.0f, PixelAdjustRect(nullptr, canvas).width);
}

TEST_F(CanvasHierarchy, ScreenRootsApplyTheirScaleAtOnceAndTellTheirSubtreeOfNewDimensions)
{
    gameobject_tests::ScopedMessageHandler handler;
    handler->RegisterMessageCallback(TypeOf<Transform>(), kOnRectTransformDimensionsChange, &RecordDimensions, nullptr);
    handler->ResolveCallbacks();
    // A canvas added over a plain transform gets a rect transform from its check.
    GameObject* root = Make("Root", nullptr, "Canvas");
    Canvas* canvas = CanvasOf(root);
    // Looked up only now that the canvas has been added, because adding it is what gives the
    // object its rect transform.
    RectTransform* rect = root->QueryComponent<RectTransform>();
    ASSERT_NE(nullptr, rect);
    MakeRect("Child", root, Vector2f(4, 4));

    canvas->SetEnabled(false);
    canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
    canvas->SetEnabled(true);

    auto received = [](const char* name)
    {
        const std::vector<std::string>& all = DimensionMessages();
        return std::count(all.begin(), all.end(), std::string(name));
    };
    // Building and enabling may already have sent messages, so the list is emptied to count those
    // of the scale change alone.
    DimensionMessages().clear();
    canvas->SetScaleFactor(2.0f);
    // Each object hears of the change exactly once, the root itself as well as its child.
    EXPECT_EQ(1, received("Root"));
    EXPECT_EQ(1, received("Child"));
    EXPECT_EQ(2.0f, rect->GetLocalScale().x); // applied at once, not at the next frame
    DimensionMessages().clear();
    canvas->SetScaleFactor(2.0f);
    canvas->SetReferencePixelsPerUnit(canvas->GetReferencePixelsPerUnit());
    EXPECT_TRUE(DimensionMessages().empty()); // unchanged values say nothing
    canvas->SetReferencePixelsPerUnit(50.0f);
    EXPECT_EQ(1, received("Child"));
}

TEST_F(CanvasHierarchy, RectangleContainsItsEdgesWithoutACamera)
{
    GameObject* rect = MakeRect("Rect", nullptr, Vector2f(10, 20));
    RectTransform* transform = rect->QueryComponent<RectTransform>();
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    // The second and third points lie on the right edge and on the upper left corner, and both
    // count as inside; 0.01 beyond the right edge is already outside.
    const Case cases[] = {{Vector2f(5, 5), true},       {Vector2f(10, 5), true},   {Vector2f(0, 20), true},
                          {Vector2f(10.01f, 5), false}, {Vector2f(-1, -1), false}, {Vector2f(5, 20.5f), false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, PointInRectangle(c.point, transform, nullptr)) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(PointInRectangle(Vector2f(5, 5), nullptr, nullptr));
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
    // From (3, 0.5) the nearest point is (1, 0.5) on the right edge, 2 away. From (4, 5) it is the
    // corner (1, 1), and the offsets 3 and 4 give 5.
    EXPECT_FLOAT_EQ(2.0f, DistanceToRectangle(corners, Vector2f(3, 0.5f)));
    EXPECT_FLOAT_EQ(5.0f, DistanceToRectangle(corners, Vector2f(4, 5)));
}

TEST_F(CanvasHierarchy, ReparentingMovesElementsAndCanvases)
{
    GameObject* left = Make("Left", nullptr, "Canvas");
    GameObject* right = Make("Right", nullptr, "Canvas");
    CanvasRenderer* element = Element("E", left);
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(1u, CanvasOf(left)->GetCanvasData().instructions.size());
    // Only the transform is moved. The next update has to take the record out of the left canvas
    // and give the right one a record for the element.
    element->GetGameObject().QueryComponent<Transform>()->SetParent(right->QueryComponent<Transform>());
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(CanvasOf(right), element->GetParentCanvas());
    EXPECT_EQ(0u, CanvasOf(left)->GetCanvasData().instructions.size());
    EXPECT_EQ(1u, CanvasOf(right)->GetCanvasData().instructions.size());
    // A canvas moved under another becomes nested and leaves the list.
    right->QueryComponent<Transform>()->SetParent(left->QueryComponent<Transform>());
    // The new parent and the shorter list are visible at once; only the records wait for the next
    // update.
    EXPECT_EQ(CanvasOf(left), CanvasOf(right)->GetParentCanvas());
    EXPECT_EQ(1u, GetCanvasManager().GetCanvases().size());
    GetCanvasManager().WillRenderCanvases();
    EXPECT_EQ(1u, CanvasOf(left)->GetCanvasData().instructions.size()); // the placeholder
    // The left canvas's only record is a placeholder, which takes no index, so the element inside
    // the nested canvas is the first to be drawn and has depth 0.
    EXPECT_EQ(0, element->GetAbsoluteDepth());
}

// A stored canvas of an older version: only the fields the reader looks at.
struct OldCanvasRecord
{
    // Using the type name and field names of a real canvas lets the generated type tree stand for
    // a stored one.
    static const char* GetTypeString() { return "Canvas"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is a member, so the same struct can write records of either version under
        // test.
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(channels, "m_AdditionalShaderChannelsFlag");
    }
    int version = 2;
    int32_t renderMode = 1;
    int32_t channels = 3;
};

TEST_F(CanvasHierarchy, OldCanvasesCarryUv1NormalAndTangent)
{
    using namespace transfer_test_support;
    GameObject* go = Make("Root", nullptr, "Canvas");
    Canvas& canvas = *CanvasOf(go);
    canvas.SetEnabled(false); // read values only, not re-listed
    for (int version : {2, 3})
    {
        OldCanvasRecord record;
        record.version = version;
        TypeTree tree;
        GenerateTree(record, tree);
        SafeReadObject(canvas, tree, WriteValue(record));
        // Version 2 turns the stored 3 into 25 rather than merging the two, since 3 | 25 would be
        // 27. From version 3 on, the stored value is taken as it is.
        EXPECT_EQ(version == 2 ? 25 : 3, canvas.GetAdditionalShaderChannels()) << version;
    }
    // The current form round-trips.
    GameObject* other = Make("Other", nullptr, "Canvas");
    CanvasOf(other)->SetEnabled(false);
    ReadObject(*CanvasOf(other), WriteObject(canvas));
    // The loop ended with version 3, so the canvas written here holds 3 and the copy must hold the
    // same.
    EXPECT_EQ(3, CanvasOf(other)->GetAdditionalShaderChannels());
}

// A screen of a fixed size in pixels.
struct FixedScreen : ScreenManager
{
    // Fixed numbers make the expected sizes independent of the machine that runs the tests.
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 1000; }
};

TEST_F(CanvasHierarchy, ScreenSpaceRootsCoverTheirDisplayOrTheirCamerasView)
{
    FixedScreen screen;
    // The screen is a local, so the previous manager has to be restored at the end. The checks up
    // to there are EXPECTs, which do not leave the test early and skip it.
    ScreenManager* previous = GetScreenManagerPtr();
    SetScreenManagerPtr(&screen);
    GameObject* cameraObject = Make("Camera", nullptr, "Camera");
    Camera* camera = cameraObject->QueryComponent<Camera>();
    camera->SetOrthographic(true);
    // The orthographic size is half the height of the view: 5 means 10 units over 1000 pixels, or
    // 0.01 units for a pixel.
    camera->SetOrthographicSize(5.0f);
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));

    // Overlay: the display in pixels at scale factor 2, centred on it.
    GameObject* overlay = MakeRect("Overlay", nullptr, Vector2f(10, 10), "Canvas");
    CanvasOf(overlay)->SetEnabled(false);
    CanvasOf(overlay)->SetRenderMode(kRenderModeScreenSpaceOverlay);
    CanvasOf(overlay)->SetEnabled(true);
    CanvasOf(overlay)->SetScaleFactor(2.0f);
    // Camera: the orthographic view (10 units over 1000 pixels) at the plane distance, nested canvas left alone.
    GameObject* viewed = MakeRect("Viewed", nullptr, Vector2f(10, 10));
    Canvas* viewedCanvas = static_cast<Canvas*>(AddComponent(*viewed, "Canvas"));
    viewedCanvas->SetEnabled(false);
    viewedCanvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    viewedCanvas->SetCamera(PPtr<Camera>(camera));
    viewedCanvas->SetPlaneDistance(4.0f);
    viewedCanvas->SetEnabled(true);
    GameObject* inner = MakeRect("Inner", viewed, Vector2f(10, 10), "Canvas");
    // World space: untouched.
    GameObject* world = MakeRect("World", nullptr, Vector2f(10, 10));
    AddComponent(*world, "Canvas");
    CanvasOf(world)->SetEnabled(false);
    CanvasOf(world)->SetRenderMode(kRenderModeWorldSpace);
    CanvasOf(world)->SetEnabled(true);

    GetCanvasManager().UpdateCanvasRectTransform();
    GetCanvasManager().AlignCanvasRectTransformWithCamera();

    RectTransform* rect = overlay->QueryComponent<RectTransform>();
    // The size is the display divided by the scale factor, 800 / 2 and 1000 / 2. The position
    // below has the same numbers for another reason: with the pivot in the middle it is the centre
    // of the display in pixels.
    EXPECT_EQ(Vector2f(400, 500), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetPivot());
    EXPECT_EQ(Vector2f(0, 0), rect->GetAnchorMin());
    EXPECT_EQ(Vector3f(400, 500, 0), rect->GetPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), rect->GetLocalScale());

    rect = viewed->QueryComponent<RectTransform>();
    // This canvas keeps a scale factor of 1, so its size is the full 800 by 1000 pixels, and its
    // local scale of 0.01 shrinks that to the 8 by 10 units the camera sees.
    EXPECT_EQ(Vector2f(800, 1000), rect->GetSizeDelta());
    EXPECT_NEAR(0.01f, rect->GetLocalScale().x, 1e-6f);
    EXPECT_NEAR(0.01f, rect->GetLocalScale().z, 1e-6f);
    const Vector3f placed = rect->GetPosition();
    EXPECT_NEAR(1.0f, placed.x, 1e-5f);
    EXPECT_NEAR(2.0f, placed.y, 1e-5f);
    // The canvas sits in front of the camera at the plane distance, 3 + 4 = 7, and takes x and y
    // from the camera's position.
    EXPECT_NEAR(7.0f, placed.z, 1e-5f); // the camera looks along +z
    EXPECT_EQ(Vector2f(10, 10), inner->QueryComponent<RectTransform>()->GetSizeDelta());
    EXPECT_EQ(Vector2f(10, 10), world->QueryComponent<RectTransform>()->GetSizeDelta());
    SetScreenManagerPtr(previous);
}

TEST_F(CanvasHierarchy, ScaleFactorStaysPositive)
{
    GameObject* root = Make("Root", nullptr, "Canvas");
    Canvas* canvas = CanvasOf(root);
    canvas->SetScaleFactor(0.0f);
    // Zero is raised to the setter's lower limit, which keeps divisions by the scale factor
    // defined.
    EXPECT_FLOAT_EQ(0.0001f, canvas->GetScaleFactor());
    canvas->SetScaleFactor(0.0005f);
    // The consistency check has a higher limit than the setter: 0.0005 is accepted above and is
    // raised to 0.001 only here.
    canvas->CheckConsistency();
    EXPECT_FLOAT_EQ(0.001f, canvas->GetScaleFactor());
}
} // namespace
