// The UI scripts' mesh generation beside the least work that produces the same
// mesh: a nine-sliced image (9 quads) and a tiled image of 10 x 10 centre tiles
// with its tiled borders (144 quads) generated through the image, against the
// same quads added to a vertex helper directly;
// and a graphic's raycast walk over three levels of canvas groups against a
// plain walk of the same transforms; a text of 100 characters drawn from its
// cached layout and with a new layout, against its quads copied into the
// helper as they come from the generator; the graphic raycaster's test of
// 1,000 graphics of a canvas against a plain loop of the same rectangle tests;
// an event-system frame with one moving touch over a canvas of 100 graphics
// (module, raycast, sort and pointer events) against the graphic raycaster's
// own pass over the same canvas; the registry's update of 1,000 dirty images
// (each rebuilt into the worker mesh and its canvas renderer), measured against
// the 13.3 ms frame; a vertex helper's 10,000 vertices taken out as a stream,
// put back and filled into a mesh, against copying the same 76-byte vertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/UIBindings.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/PointerInputModules.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"

namespace ui_script_benchmarks
{
namespace oe = OrreryEngine;

// Start fills these pointers once, and the benchmarks share them. g_Helper is the common target of
// the image, text and grid benchmarks, so a vertex counter has to be read before another benchmark
// writes to it.
oe::UI::Image* g_Sliced = nullptr;
oe::UI::Image* g_Tiled = nullptr;
oe::UI::VertexHelper* g_Helper = nullptr;
oe::UI::Image* g_Nested = nullptr;
Transform* g_NestedTransform = nullptr;
text_rendering_tests::FakeFont* g_Font = nullptr;
oe::UI::Text* g_Text = nullptr;
oe::UI::Text* g_ThousandGlyphs = nullptr;
// 1,000 images of 20 x 20 on a 40-pixel grid; the pointer lies over one of them.
corvid::List<corvid::Object*>* g_ManyGraphics = nullptr;
// Reused by the graphic test so that its list is not allocated anew in each iteration.
corvid::List<oe::UI::Graphic*>* g_Hits = nullptr;
// The native rectangles of the same 1,000 images, in creation order, for the plain loop of
// rectangle tests.
std::vector<UI::RectTransform*> g_ManyRects;
GameObject* g_ManyCanvas = nullptr;
// On the 40-pixel grid this is column 10, row 5, image 210, which covers 400 to 420 by 200 to 220.
// On the 80 x 60 grid it is column 5, row 3, graphic 35, which covers 400 to 460 by 180 to 220.
const oe::Vector2 kPointer(410, 210);

// One finger held on the screen; the benchmark moves it.
class OneTouchInput : public oe::EventSystems::BaseInput
{
public:
    oe::Touch m_Touch;
    bool get_mousePresent() override { return false; }
    bool get_touchSupported() override { return true; }
    int32_t get_touchCount() override { return 1; }
    oe::Touch GetTouch(int32_t index) override
    {
        (void)index;
        return m_Touch;
    }
    float GetAxisRaw(corvid::String* axisName) override
    {
        (void)axisName;
        return 0.0f;
    }
    bool GetButtonDown(corvid::String* buttonName) override
    {
        (void)buttonName;
        return false;
    }
    oe::Vector2 get_mousePosition() override { return oe::Vector2(); }
    oe::Vector2 get_mouseScrollDelta() override { return oe::Vector2(); }
    // Real button numbers start at 0, so the comparison is false for each of them and the mouse
    // never appears pressed.
    bool GetMouseButtonDown(int32_t button) override { return button < 0; }
    bool GetMouseButtonUp(int32_t button) override { return button < 0; }
    bool GetMouseButton(int32_t button) override { return button < 0; }
};

// Passed to AddAssembly in Start as the function that fills the benchmark's own assembly. The
// namespace and class name given here must match the ones Start passes to AddScript.
void PopulateBenchmarkScripts(corvid::Image* image)
{
    CORVID_CLASS(image, OneTouchInput, "UIBenchmarks", "OneTouchInput")
        .Parent<oe::EventSystems::BaseInput>()
        .NativeData(&OneTouchInput::m_Touch)
        .Register();
}

// Script time stands still unless a benchmark moves it; the event-system frame adds to it before
// each update.
float g_Now = 0.0f;
// Bound in Start to the scripts' unscaled time getter, so time read through that call comes from
// g_Now and not from a real clock.
float BenchmarkUnscaledTime()
{
    return g_Now;
}

// A fixed screen size with no window behind it, equal to the size of the first canvas and of the
// 100-graphic canvas.
class Screen800 : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};
// A global because SetScreenManagerPtr receives its address, which has to stay valid while the
// scripts run.
Screen800 g_Screen;
oe::EventSystems::EventSystem* g_System = nullptr;
OneTouchInput* g_Input = nullptr;
oe::EventSystems::GraphicRaycaster* g_HundredRaycaster = nullptr;
corvid::List<oe::EventSystems::RaycastResult>* g_Results = nullptr;
GameObject* g_HundredCanvas = nullptr;

// The cast is unchecked: the caller must name the class that the native object's wrapper really
// has.
template <class T> T* Script(Object* native)
{
    return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
}

// Builds a RectTransform object. A null parent leaves it a root, and a null component adds nothing
// more, as the event system's object needs.
GameObject* MakeRect(const char* name, GameObject* parent, const Vector2f& size, const char* component)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
    if (parent != nullptr)
        rect->SetParent(parent->QueryComponent<Transform>());
    // A pivot at the lower left puts the local origin in that corner, so a 20 x 20 rectangle spans
    // 0 to 20 on both axes and anchored positions place its corner.
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(size);
    if (component != nullptr)
        AddComponent(*go, component);
    return go;
}

// Attaches a script component by name and returns its managed wrapper as the base type; callers
// cast it to the class they asked for.
corvid::Object* AddScript(GameObject* go, const char* assembly, const char* nameSpace, const char* className)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    // The class is set before the component is attached and awakened, since the awake step has to
    // know which script to run and which object it belongs to.
    behaviour->SetClass(scripting_class_from_fullname(assembly, nameSpace, className));
    go->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return reinterpret_cast<corvid::Object*>(Scripting::ScriptingWrapperFor(behaviour));
}

// The event data has no event system behind it and carries just a position, which is all the
// direct raycasts here set.
oe::EventSystems::PointerEventData* PointerAt(oe::Vector2 position)
{
    oe::EventSystems::PointerEventData* pointer = oe::EventSystems::PointerEventData::New(nullptr);
    pointer->set_position(position);
    return pointer;
}

// The CanvasRenderer is already on the object when the image script wakes. Sprite and type are set
// afterwards through the script's own setters, as user code would do.
oe::UI::Image* MakeImage(GameObject* parent, const Vector2f& size, Sprite* sprite, int32_t type)
{
    GameObject* go = MakeRect("Image", parent, size, "CanvasRenderer");
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(scripting_class_from_fullname(kUIScriptAssembly, "OrreryEngine.UI", "Image"));
    go->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    auto* image = Script<oe::UI::Image>(behaviour);
    image->set_sprite(Script<oe::Sprite>(sprite));
    image->set_type(type);
    return image;
}

// A 32 x 32 sprite with 8-pixel borders over all of its repeating texture.
Sprite* MakeSprite()
{
    Texture2D* texture = Object::Produce<Texture2D>();
    texture->InitTexture(32, 32, kTexFormatRGBA32, 1);
    texture->SetWrapMode(0);
    Sprite* sprite = Object::Produce<Sprite>();
    sprite->SetRect(Rectf(0, 0, 32, 32));
    // The borders take 8 pixels from each side, which leaves a centre of 32 - 8 - 8 = 16 pixels.
    // The tiled image's size in Start is worked out from this.
    sprite->SetBorder(Vector4f(8, 8, 8, 8));
    // The render data is filled by hand with the whole texture, because the sprite is made in code
    // and not loaded as an asset.
    sprite->GetWritableRenderData().texture = texture;
    sprite->GetWritableRenderData().textureRect = Rectf(0, 0, 32, 32);
    return sprite;
}

// A text of `glyphs` letters in the fake font, its layout made and cached.
oe::UI::Text* MakeText(GameObject* canvas, const Vector2f& size, int glyphs)
{
    // Needs g_Font and g_Helper, so Start has to create both before the first call.
    GameObject* textObject = MakeRect("Text", canvas, size, "CanvasRenderer");
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(scripting_class_from_fullname(kUIScriptAssembly, "OrreryEngine.UI", "Text"));
    textObject->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    oe::UI::Text* text = Script<oe::UI::Text>(behaviour);
    text->set_font(Script<oe::Font>(g_Font->font));
    std::string letters;
    // The letters cycle through A to Z: 1,000 glyphs are 38 whole alphabets and the 12 letters A
    // to L.
    for (int i = 0; i < glyphs; ++i)
        letters += char('A' + i % 26);
    text->set_text(corvid::NewString(letters.c_str()));
    // Makes the layout now, so the first timed iteration of the cached benchmarks finds it ready.
    // It also leaves this text's vertices in g_Helper, which Start checks at its end.
    text->OnPopulateMesh(g_Helper);
    return text;
}

// Brings up the engine and scripting, then builds the scenes in the order their checks rely on. A
// false result means a step or a check failed, and main then exits without running a benchmark.
bool Start()
{
    // The script assemblies are registered before the scripting runtime starts. The first failure
    // ends the chain, so later steps do not run on a half-made engine.
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies() || !RegisterUIScriptAssembly() ||
        !corvid::AddAssembly("UIBenchmarkScripts.dll", &PopulateBenchmarkScripts))
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    // The native functions behind the script classes must be bound before a script calls them, so
    // all of this precedes the first canvas.
    RegisterCoreBindings();
    RegisterTransformBindings();
    RegisterTextureBindings();
    RegisterRenderingBindings();
    RegisterValueTypeBindings();
    RegisterUIBindings();
    MonoManager* mono = Object::Produce<MonoManager>();
    // The benchmark's own assembly is in the list as well, since AddScript later looks up
    // OneTouchInput in it by name.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("OrreryEngine.UIModule.dll"),
                            core::string("OrreryEngine.TextRenderingModule.dll"), core::string(kUIScriptAssembly),
                            core::string("UIBenchmarkScripts.dll")});
    // The manager is published in the context before it awakes and before the first script class
    // is looked up.
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    corvid_add_internal_call("OrreryEngine.Time::get_unscaledTime()",
                             reinterpret_cast<const void*>(&BenchmarkUnscaledTime));
    RegisterInputBindings(); // the input modules' devices, displays and cursor
    SetScreenManagerPtr(&g_Screen);
    mono->AwakeFromLoad(kDidLoadFromDisk);

    GameObject* canvas = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
    Sprite* sprite = MakeSprite();
    // Sliced: the corners at their size, the centre stretched.
    g_Sliced = MakeImage(canvas, Vector2f(200, 100), sprite, oe::UI::Image::Sliced);
    // Tiled: the 16 x 16 centre repeated 10 times each way, the borders tiled along the edges.
    g_Tiled = MakeImage(canvas, Vector2f(176, 176), sprite, oe::UI::Image::Tiled);
    // With the centre filled, 176 - 8 - 8 = 160 units hold 10 tiles of 16 each way: 100 centre
    // quads, 4 x 10 along the edges and 4 corners make 144. Without the centre 44 would remain,
    // and the baseline's count would no longer match.
    g_Tiled->set_fillCenter(true);
    // Created before the texts, because MakeText populates into it.
    g_Helper = oe::UI::VertexHelper::New();

    // Each group becomes the parent of the next, so after the loop this points to the innermost of
    // the three.
    GameObject* parent = canvas;
    for (int level = 0; level < 3; ++level)
        parent = MakeRect("Group", parent, Vector2f(400, 400), "CanvasGroup");
    g_Nested = MakeImage(parent, Vector2f(10, 10), sprite, oe::UI::Image::Simple);
    // The innermost group's transform, not the image's: the native walk starts here and passes
    // three groups and the canvas.
    g_NestedTransform = parent->QueryComponent<Transform>();

    // Set by hand because the engine was started without graphics, and done before the font and
    // texts are made.
    GetGraphicsCaps().m_MaxTextureSize = 4096;
    g_Font = new text_rendering_tests::FakeFont();
    // Made before the shorter text, because its 1,000 glyphs fill the helper with far more than
    // the 400 vertices expected at the end.
    g_ThousandGlyphs = MakeText(canvas, Vector2f(40000, 100), 1000);
    g_Text = MakeText(canvas, Vector2f(2000, 100), 100); // last: the helper is checked to hold its 400 vertices

    GameObject* many = MakeRect("Many", nullptr, Vector2f(1600, 1000), "Canvas");
    g_ManyCanvas = many;
    many->QueryComponent<UI::Canvas>()->SetRenderMode(0);
    for (int i = 0; i < 1000; ++i)
    {
        oe::UI::Image* image = MakeImage(many, Vector2f(20, 20), sprite, oe::UI::Image::Simple);
        // Goes from the script wrapper back to the native object to reach the rectangle, since
        // MakeImage returns only the script.
        UI::RectTransform* rect = static_cast<GameObject*>(image->get_gameObject()->GetCachedPtr().value)
                                      ->QueryComponent<UI::RectTransform>();
        // With both anchors at the lower-left corner, the position below is measured from the
        // canvas's corner and the size does not stretch with the canvas.
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        // Column and row come from the remainder and quotient by 40. The last image, 999, is at
        // column 39, row 24, so it starts at (1560, 960) and still ends inside the 1600 x 1000
        // canvas.
        rect->SetAnchoredPosition(Vector2f(float(i % 40) * 40.0f, float(i / 40) * 40.0f));
        g_ManyRects.push_back(rect);
    }
    // The dirty images are rebuilt first and the batches made after that. Waiting for the batch
    // job means that the raycast check below sees a finished canvas.
    oe::Canvas::ForceUpdateCanvases();
    many->QueryComponent<UI::Canvas>()->UpdateBatches(false);
    many->QueryComponent<UI::Canvas>()->WaitOnBatchGeneration();
    // This is the registry's own list and not a copy, so it follows any change in the canvas's
    // graphics.
    g_ManyGraphics =
        oe::UI::GraphicRegistry::GetGraphicsForCanvas(Script<oe::Canvas>(many->QueryComponent<UI::Canvas>()))
            ->m_ItemList;
    g_Hits = corvid::List<oe::UI::Graphic*>::New();
    oe::EventSystems::GraphicRaycaster::RaycastGraphics(nullptr, kPointer, g_ManyGraphics, g_Hits);
    // The timed graphic test is worth something only if all images are registered and the pointer
    // hits exactly one, so set-up fails otherwise.
    if (g_ManyGraphics->Count() != 1000 || g_Hits->Count() != 1)
        return false;

    // 100 graphics of 60 x 40 on an 80 x 60 grid, under an event system with one touch.
    g_HundredCanvas = MakeRect("Hundred", nullptr, Vector2f(800, 600), "Canvas");
    g_HundredCanvas->QueryComponent<UI::Canvas>()->SetRenderMode(0);
    for (int i = 0; i < 100; ++i)
    {
        oe::UI::Image* image = MakeImage(g_HundredCanvas, Vector2f(60, 40), sprite, oe::UI::Image::Simple);
        UI::RectTransform* rect = static_cast<GameObject*>(image->get_gameObject()->GetCachedPtr().value)
                                      ->QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        // Ten columns of 80 and ten rows of 60: graphic 99 starts at (720, 540) and ends at (780,
        // 580), inside the 800 x 600 canvas.
        rect->SetAnchoredPosition(Vector2f(float(i % 10) * 80.0f, float(i / 10) * 60.0f));
    }
    // Only this canvas is given a raycaster. The 1,000-image canvas also has an image under the
    // pointer, but it is tested by calling RaycastGraphics directly.
    g_HundredRaycaster = static_cast<oe::EventSystems::GraphicRaycaster*>(
        AddScript(g_HundredCanvas, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    oe::Canvas::ForceUpdateCanvases();
    g_HundredCanvas->QueryComponent<UI::Canvas>()->UpdateBatches(false);
    g_HundredCanvas->QueryComponent<UI::Canvas>()->WaitOnBatchGeneration();
    // The event system, its input module and the touch input sit on one object.
    GameObject* systemObject = MakeRect("EventSystem", nullptr, Vector2f(1, 1), nullptr);
    g_System = static_cast<oe::EventSystems::EventSystem*>(
        AddScript(systemObject, kUIScriptAssembly, "OrreryEngine.EventSystems", "EventSystem"));
    auto* module = static_cast<oe::EventSystems::StandaloneInputModule*>(
        AddScript(systemObject, kUIScriptAssembly, "OrreryEngine.EventSystems", "StandaloneInputModule"));
    g_Input =
        static_cast<OneTouchInput*>(AddScript(systemObject, "UIBenchmarkScripts.dll", "UIBenchmarks", "OneTouchInput"));
    if (!g_System || !module || !g_Input || !g_HundredRaycaster)
        return false;
    // Puts the simulated touch in place of the module's normal input source; it must happen before
    // the first Update reads input.
    module->m_Input = g_Input;
    // Forces the module to count as active, so its choice does not depend on detected devices.
    module->set_forceModuleActive(true);
    g_Input->m_Touch.m_FingerId = 1;
    g_Input->m_Touch.m_Position = oe::Vector2(410, 210);
    // Phase 0 stays set during the two updates below, which start the touch. It then becomes 1, so
    // the timed frames continue a moving touch and do not begin a new one each time.
    g_Input->m_Touch.m_Phase = 0;
    g_System->Update(); // activates the module
    g_System->Update(); // the touch begins
    g_Input->m_Touch.m_Phase = 1;
    g_Results = corvid::List<oe::EventSystems::RaycastResult>::New();
    // Goes through the event system and not the raycaster itself, which proves that the raycaster
    // is registered and finds one graphic at this point.
    g_System->RaycastAll(PointerAt(oe::Vector2(410, 210)), g_Results);
    if (g_Results->Count() != 1 || g_System->get_currentInputModule() != module)
        return false;
    // 100 glyphs x 4 vertices = 400. This holds only while nothing after g_Text populates
    // g_Helper, so a new scene that uses the helper must be added before that text.
    return g_Sliced && g_Tiled && g_Helper && g_Nested && g_Helper->get_currentVertCount() == 400;
}

void BM_ImageSlicedMesh(benchmark::State& state)
{
    for (auto _ : state)
        g_Sliced->OnPopulateMesh(g_Helper);
    // Read after the loop, so it shows the mesh of the last iteration; 9 quads of 4 vertices make
    // 36.
    state.counters["vertices"] = float(g_Helper->get_currentVertCount());
}
BENCHMARK(BM_ImageSlicedMesh);

void BM_ImageTiledMesh(benchmark::State& state)
{
    for (auto _ : state)
        g_Tiled->OnPopulateMesh(g_Helper);
    // 144 quads of 4 vertices make 576, the number AddGrid writes for the tiled baseline.
    state.counters["vertices"] = float(g_Helper->get_currentVertCount());
}
BENCHMARK(BM_ImageTiledMesh);

// The same vertex and triangle counts written to the helper with no geometry work.
void AddGrid(int quads, int verticesPerQuad)
{
    // Clearing first keeps the helper at one grid's size; otherwise each iteration would add to
    // the last and cost more.
    g_Helper->Clear();
    const oe::Color32 white(255, 255, 255, 255);
    for (int q = 0; q < quads; ++q)
    {
        // Ten quads to a row, 16 units apart: quad 23 is column 3, row 2, at (48, 32).
        const float x = float(q % 10) * 16.0f, y = float(q / 10) * 16.0f;
        // Taken before the vertices are added, so the triangle indices refer to this quad and not
        // to the start of the helper.
        const int32_t first = g_Helper->get_currentVertCount();
        // The low bit of v chooses x and the next bit chooses y, so v = 0 to 3 gives the corners
        // (0,0), (1,0), (0,1) and (1,1).
        for (int v = 0; v < verticesPerQuad; ++v)
            g_Helper->AddVertSimple(oe::Vector3(x + float(v & 1) * 16.0f, y + float(v >> 1) * 16.0f, 0.0f), white,
                                    oe::Vector2(float(v & 1), float(v >> 1)));
        g_Helper->AddTriangle(first, first + 1, first + 2);
        g_Helper->AddTriangle(first + 2, first + 3, first);
    }
}

void BM_Baseline_SlicedVerticesWritten(benchmark::State& state)
{
    for (auto _ : state)
        AddGrid(9, 4);
}
BENCHMARK(BM_Baseline_SlicedVerticesWritten);

void BM_Baseline_TiledVerticesWritten(benchmark::State& state)
{
    for (auto _ : state)
        AddGrid(144, 4);
}
BENCHMARK(BM_Baseline_TiledVerticesWritten);

void BM_GraphicRaycastThroughThreeGroups(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Nested->Raycast(oe::Vector2(5, 5), nullptr));
}
BENCHMARK(BM_GraphicRaycastThroughThreeGroups);

void BM_Baseline_NativeWalkOfTheSameTransforms(benchmark::State& state)
{
    for (auto _ : state)
    {
        int groups = 0;
        // Climbs until a transform has no parent. It visits four transforms and finds a
        // CanvasGroup on three, since the root carries the Canvas instead.
        for (Transform* t = g_NestedTransform; t != nullptr; t = t->GetParent())
            groups += t->GetGameObject().QueryComponent<UI::CanvasGroup>() != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_Baseline_NativeWalkOfTheSameTransforms);
void BM_TextMeshFromCachedLayout(benchmark::State& state)
{
    // Text, font and size do not change between iterations, so the layout made in Start is reused
    // and the time is that of turning it into a mesh.
    for (auto _ : state)
        g_Text->OnPopulateMesh(g_Helper);
    state.counters["vertices"] = float(g_Helper->get_currentVertCount());
}
BENCHMARK(BM_TextMeshFromCachedLayout);

void BM_TextMeshWithNewLayout(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Throws the cached layout away so that the next call has to make it again; without this
        // line the loop would measure the cached path.
        g_Text->get_cachedTextGenerator()->Invalidate();
        g_Text->OnPopulateMesh(g_Helper);
    }
}
BENCHMARK(BM_TextMeshWithNewLayout);

void BM_Baseline_TextQuadsCopied(benchmark::State& state)
{
    // Uses the layout that the text's generator already holds, so it relies on the text having
    // been populated before.
    corvid::List<oe::UIVertex>* verts = g_Text->get_cachedTextGenerator()->get_verts();
    // One array serves every quad, which keeps allocation out of the timed loop.
    corvid::ArrayOf<oe::UIVertex>* quad = corvid::NewArray<oe::UIVertex>(4);
    for (auto _ : state)
    {
        g_Helper->Clear();
        // The strict comparison leaves the last four vertices out: a list of 404 is copied for i =
        // 0 to 396, which is 100 quads.
        for (int32_t i = 0; i + 4 < verts->Count(); i += 4)
        {
            for (int32_t k = 0; k < 4; ++k)
                (*quad)[uintptr_t(k)] = (*verts)[i + k];
            g_Helper->AddUIVertexQuad(quad);
        }
    }
}
BENCHMARK(BM_Baseline_TextQuadsCopied);

void BM_TextMeshOfAThousandGlyphsFromCachedLayout(benchmark::State& state)
{
    for (auto _ : state)
        g_ThousandGlyphs->OnPopulateMesh(g_Helper);
    state.counters["vertices"] = float(g_Helper->get_currentVertCount());
}
BENCHMARK(BM_TextMeshOfAThousandGlyphsFromCachedLayout)->Unit(benchmark::kMicrosecond);

// The thousand glyphs' quads as 76-byte vertices, copied once.
void BM_Baseline_ThousandGlyphQuadsCopied(benchmark::State& state)
{
    // 1,000 glyphs x 4 vertices x 76 bytes = 304,000 bytes.
    const size_t bytes = 1000 * 4 * 76;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Tells the compiler that memory may be read here, so it cannot drop the copy whose result
        // nobody uses.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_ThousandGlyphQuadsCopied)->Unit(benchmark::kMicrosecond);

void BM_GraphicTestOfAThousandGraphics(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Emptied each time, so the counter after the loop shows the hits of one pass; Start has
        // checked that this is 1.
        g_Hits->Clear();
        oe::EventSystems::GraphicRaycaster::RaycastGraphics(nullptr, kPointer, g_ManyGraphics, g_Hits);
    }
    state.counters["hits"] = float(g_Hits->Count());
}
BENCHMARK(BM_GraphicTestOfAThousandGraphics);

void BM_Baseline_RectangleTestsOfTheSameGraphics(benchmark::State& state)
{
    for (auto _ : state)
    {
        int hits = 0;
        for (UI::RectTransform* rect : g_ManyRects)
        {
            // The pointer is moved into each image's own space because GetRect is local. For image
            // 210, whose corner is at (400, 200), an unscaled canvas gives (10, 10), inside its 20
            // x 20 rectangle. The loop does not stop at a hit, so all 1,000 are tested.
            const Vector3f local = rect->InverseTransformPoint(Vector3f(kPointer.x, kPointer.y, 0.0f));
            hits += rect->GetRect().Contains(local.x, local.y) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Baseline_RectangleTestsOfTheSameGraphics);

// A frame's event-system work with the touch held and moving between two graphics.
void BM_EventSystemFrameWithOneTouch(benchmark::State& state)
{
    int frame = 0;
    for (auto _ : state)
    {
        // Moves script time on by 1/75 s, about 13.3 ms, so each update sees a new frame time.
        g_Now += 1.0f / 75.0f;
        // Even frames go to x = 490 and odd ones to 410, that is graphics 36 and 35 in the fourth
        // row. The touch therefore leaves one graphic and enters the other on successive frames.
        g_Input->m_Touch.m_Position = oe::Vector2(frame++ % 2 ? 410.0f : 490.0f, 210.0f);
        g_System->Update();
    }
}
BENCHMARK(BM_EventSystemFrameWithOneTouch);

void BM_Baseline_GraphicRaycastOfTheSameCanvas(benchmark::State& state)
{
    // Made once outside the loop, so the timing holds the raycast and not the creation of event
    // data.
    oe::EventSystems::PointerEventData* pointer = PointerAt(oe::Vector2(410, 210));
    for (auto _ : state)
    {
        // The results are cleared to keep one pass's hits; the raycaster is then called directly,
        // without the event system's module, sorting or pointer events.
        g_Results->Clear();
        g_HundredRaycaster->Raycast(pointer, g_Results);
    }
    state.counters["hits"] = float(g_Results->Count());
}
BENCHMARK(BM_Baseline_GraphicRaycastOfTheSameCanvas);
// Every image of the 1,000-image canvas dirtied and rebuilt by the registry's
// update, as a frame does when all of them change.
void BM_RegistryUpdateOfAThousandDirtyImages(benchmark::State& state)
{
    oe::UI::CanvasUpdateRegistry* registry = oe::UI::CanvasUpdateRegistry::get_instance();
    for (auto _ : state)
    {
        // Must be repeated in each iteration: an update works off what was marked dirty, so a
        // second one without new marks would have nothing to rebuild.
        for (int32_t i = 0; i < g_ManyGraphics->Count(); ++i)
            static_cast<oe::UI::Graphic*>((*g_ManyGraphics)[i])->SetVerticesDirty();
        registry->PerformUpdate();
    }
    state.counters["images"] = float(g_ManyGraphics->Count());
    // A rate counter divides by the measured time, so this shows how many such updates fit into
    // one 13.3 ms frame. An update of 6.65 ms would show 2, and a value below 1 means that it
    // exceeds the frame.
    state.counters["frames"] = benchmark::Counter(13.3e-3 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegistryUpdateOfAThousandDirtyImages)->Unit(benchmark::kMicrosecond);

// 2,500 quads: 10,000 vertices and 15,000 indices.
oe::UI::VertexHelper* TenThousandVertices()
{
    // Built on the first call and kept, so both fill variants read the same vertices. Callers must
    // not change it.
    static oe::UI::VertexHelper* s_Helper = nullptr;
    if (s_Helper == nullptr)
    {
        s_Helper = oe::UI::VertexHelper::New();
        for (int q = 0; q < 2500; ++q)
        {
            // Fifty quads to a row, 10 units apart and 8 wide, so neighbours do not touch; quad
            // 2499 starts at (490, 490).
            const float x = float(q % 50) * 10.0f, y = float(q / 50) * 10.0f;
            const int32_t first = s_Helper->get_currentVertCount();
            s_Helper->AddVertSimple(oe::Vector3(x, y, 0), oe::Color32(255, 255, 255, 255), oe::Vector2(0, 0));
            s_Helper->AddVertSimple(oe::Vector3(x, y + 8, 0), oe::Color32(255, 255, 255, 255), oe::Vector2(0, 1));
            s_Helper->AddVertSimple(oe::Vector3(x + 8, y + 8, 0), oe::Color32(255, 255, 255, 255), oe::Vector2(1, 1));
            s_Helper->AddVertSimple(oe::Vector3(x + 8, y, 0), oe::Color32(255, 255, 255, 255), oe::Vector2(1, 0));
            // The corners were added in order around the quad, so these two triangles share the
            // diagonal from first to first + 2 and cover it without overlap.
            s_Helper->AddTriangle(first, first + 1, first + 2);
            s_Helper->AddTriangle(first + 2, first + 3, first);
        }
    }
    return s_Helper;
}

// The fill method is a template argument, so the two benchmarks run the same loop and differ only
// in the member function called at its end.
template <void (oe::UI::VertexHelper::*Fill)(oe::Mesh*)>
void StreamConversionsAndFillOfTenThousandVertices(benchmark::State& state)
{
    oe::UI::VertexHelper* helper = TenThousandVertices();
    oe::UI::VertexHelper* rebuilt = oe::UI::VertexHelper::New();
    auto* stream = corvid::List<oe::UIVertex>::New();
    // The mesh is the one that Graphic shares for its rebuilds; its contents are overwritten here.
    oe::Mesh* mesh = oe::UI::Graphic::get_workerMesh();
    for (auto _ : state)
    {
        // Stream and rebuilt helper both start empty in each pass, so every iteration handles the
        // same amount of data.
        stream->Clear();
        // A triangle stream has one vertex per index, so corners shared by two triangles appear
        // twice: 2,500 quads x 6 = 15,000 entries from 10,000 vertices.
        helper->GetUIVertexStream(stream);
        rebuilt->Clear();
        rebuilt->AddUIVertexTriangleStream(stream);
        (rebuilt->*Fill)(mesh);
    }
    state.counters["vertices"] = float(helper->get_currentVertCount());
    // Reported beside the source's vertex count to show how far the stream expands the shared
    // vertices.
    state.counters["streamed"] = float(stream->Count());
}

void BM_StreamConversionsAndFillMeshOfTenThousandVertices(benchmark::State& state)
{
    StreamConversionsAndFillOfTenThousandVertices<&oe::UI::VertexHelper::FillMesh>(state);
}
BENCHMARK(BM_StreamConversionsAndFillMeshOfTenThousandVertices)->Unit(benchmark::kMicrosecond);

// The same with the mesh filled channel by channel, the path before the one-pass fill.
void BM_Baseline_StreamConversionsAndChannelByChannelFill(benchmark::State& state)
{
    StreamConversionsAndFillOfTenThousandVertices<&oe::UI::VertexHelper::FillMeshByChannel>(state);
}
BENCHMARK(BM_Baseline_StreamConversionsAndChannelByChannelFill)->Unit(benchmark::kMicrosecond);

// The same vertices as 76-byte records copied twice: out as a stream and back.
void BM_Baseline_TenThousand76ByteVerticesCopied(benchmark::State& state)
{
    static_assert(sizeof(oe::UIVertex) >= 76, "a vertex record holds position, normal, tangent, colour, uvs");
    // 760,000 bytes for each of the two copies.
    const size_t bytes = 10000 * 76;
    std::vector<uint8_t> from(bytes, 1), through(bytes), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(through.data(), from.data(), bytes);
        // Reads what the first copy wrote, so the first one cannot be skipped as unused.
        std::memcpy(to.data(), through.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_TenThousand76ByteVerticesCopied)->Unit(benchmark::kMicrosecond);
} // namespace ui_script_benchmarks

int main(int argc, char** argv)
{
    // The runtime comes up before anything else, since Start creates engine objects and strings.
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    // Only set-up is covered: it runs script code that can raise a managed exception, which is
    // printed with its class and message before the program exits with 1.
    try
    {
        if (!ui_script_benchmarks::Start())
            return 1;
    }
    catch (const corvid::ManagedException& raised)
    {
        fprintf(stderr, "set-up raised %s: %s\n", raised.Get()->klass->name,
                corvid::ToUTF8(raised.Get()->message).c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The drawn canvas's batches go before the engine's static state does.
    DestroyObjectHighLevel(ui_script_benchmarks::g_ManyCanvas);
    DestroyObjectHighLevel(ui_script_benchmarks::g_HundredCanvas);
    return 0;
}
