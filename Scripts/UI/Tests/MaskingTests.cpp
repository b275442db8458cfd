// Stencil masks and rect masks over the native canvas: the shared stencil
// variants and their reference counts, the stencil values of each nesting
// level (capped at the 8-bit stencil), and rectangle clipping and culling.
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "corvid/ClassBuilder.h"

#include <string>
#include <vector>

namespace masking_tests
{
namespace oe = OrreryEngine;
using oe::UI::Clipping;
using oe::UI::Graphic;
using oe::UI::Mask;
using oe::UI::MaskableGraphic;
using oe::UI::RectMask2D;
using oe::UI::StencilMaterial;

// Adds nothing to MaskableGraphic. It gives the tests a script class of their own that
// AddBehaviour can attach by name.
class TestMaskable : public MaskableGraphic
{
};

void PopulateMaskingTestScripts(corvid::Image* image)
{
    // The namespace and class strings here must match the ones passed to AddBehaviour in
    // MakeGraphic and in the rect mask test, since the class is looked up by them.
    CORVID_CLASS(image, TestMaskable, "UITests", "TestMaskable").Parent<MaskableGraphic>().Register();
}
// The initialiser is wanted for its side effect: it hands the populate step over during static
// initialisation, before any test body runs.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateMaskingTestScripts);

// The stencil state read back from one material. Expected values are written as brace lists, so
// field order matters, and it differs from the argument order of StencilMaterial::Add, which takes
// the colour mask before the two bit masks: Add(source, 1, 0, 3, 15, 1, 0) reads back as {1, 0, 3,
// 1, 0, 15}.
struct Stencil
{
    int ref, pass, compare, readMask, writeMask, colorMask;
    bool operator==(const Stencil& o) const
    {
        return ref == o.ref && pass == o.pass && compare == o.compare && readMask == o.readMask &&
               writeMask == o.writeMask && colorMask == o.colorMask;
    }
};
// Lets a failed EXPECT_EQ print the named values instead of raw bytes; googletest finds it by
// argument lookup, so it has to stay in the namespace of Stencil.
std::ostream& operator<<(std::ostream& out, const Stencil& s)
{
    return out << "ref " << s.ref << " pass " << s.pass << " comp " << s.compare << " read " << s.readMask << " write "
               << s.writeMask << " colour " << s.colorMask;
}
// Reads each property by name as a float and truncates it to int. The list below must follow the
// field order of Stencil, because nothing but position ties a property to its field.
Stencil StencilOf(oe::Material* material)
{
    auto get = [&](const char* name) { return int(material->GetFloat(corvid::NewString(name))); };
    return {get("_StencilRef"),      get("_StencilPass"),      get("_StencilCompare"),
            get("_StencilReadMask"), get("_StencilWriteMask"), get("_ColorWriteMask")};
}

class MaskingTest : public ui_test_support::UITest
{
protected:
    // Runs one more canvas pass before the base teardown, so that changes a test made after its
    // last pass are processed while the fixture is still set up.
    void TearDown() override
    {
        oe::Canvas::ForceUpdateCanvases();
        UITest::TearDown();
    }
    GameObject* MakeCanvas()
    {
        GameObject* root = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
        return root;
    }
    // A maskable graphic of the size under the parent, its rect at (x, y).
    TestMaskable* MakeGraphic(GameObject* parent, float x, float y, float width, float height,
                              GameObject** made = nullptr)
    {
        GameObject* go = MakeRect("Graphic", parent, Vector2f(width, height), "CanvasRenderer");
        // The rect is placed through its pivot, not its position: its left edge lies at -pivot *
        // width. For x = 300 and width = 10 the pivot is -30, which puts the edge at 300. Nested
        // objects therefore share one coordinate space, and x and y are not offsets from the
        // parent's corner. Width and height must not be zero.
        go->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(-x / width, -y / height));
        if (made)
            *made = go;
        return static_cast<TestMaskable*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", "TestMaskable"));
    }
    // A graphic with a mask on it under the parent.
    Mask* MakeMask(GameObject* parent, float x, float y, float width, float height, GameObject** made)
    {
        // The graphic goes on first, so the mask has one on its own object for get_graphic to
        // return. Unlike in MakeGraphic, made is required, because it is dereferenced to attach
        // the mask.
        MakeGraphic(parent, x, y, width, height, made);
        return static_cast<Mask*>(AddBehaviour(**made, kUIScriptAssembly, "OrreryEngine.UI", "Mask"));
    }
    RectMask2D* MakeRectMask(GameObject* parent, float x, float y, float width, float height, GameObject** made)
    {
        // No renderer or graphic is added: a rect mask needs only its rectangle. It is placed
        // through the pivot as in MakeGraphic, and made must not be null.
        GameObject* go = MakeRect("RectMask", parent, Vector2f(width, height));
        go->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(-x / width, -y / height));
        *made = go;
        return static_cast<RectMask2D*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "RectMask2D"));
    }
    static UI::CanvasRenderer* NativeRenderer(Graphic* graphic)
    {
        // Goes from the script-side wrapper to the native object behind it, so tests can check
        // what the renderer really received. Wrapped goes the other way.
        return reinterpret_cast<UI::CanvasRenderer*>(Scripting::GetCachedPtrFromScriptingWrapper(
            reinterpret_cast<ScriptingObjectPtr>(graphic->get_canvasRenderer())));
    }
    static oe::Material* Wrapped(::Material* material)
    {
        return reinterpret_cast<oe::Material*>(Scripting::ScriptingWrapperFor(static_cast<Object*>(material)));
    }
    // Compares with a small tolerance, since the clip rectangle is the result of float transform
    // arithmetic.
    static void ExpectRect(const UI::UIClipRect& r, float x, float y, float width, float height)
    {
        EXPECT_NEAR(x, r.x, 1e-3f);
        EXPECT_NEAR(y, r.y, 1e-3f);
        EXPECT_NEAR(width, r.width, 1e-3f);
        EXPECT_NEAR(height, r.height, 1e-3f);
    }
    // The material in the renderer's first slot. It reflects the last canvas pass, so a test that
    // changes a mask or graphic has to call ForceUpdateCanvases before reading it.
    static oe::Material* Drawn(Graphic* graphic) { return Wrapped(NativeRenderer(graphic)->GetMaterial(0)); }
    // The material drawn after the children to undo what a mask wrote to the stencil; read it only
    // for a graphic whose mask is active.
    static oe::Material* Popped(Graphic* graphic) { return Wrapped(NativeRenderer(graphic)->GetPopMaterial(0)); }
};

TEST_F(MaskingTest, VariantsAreSharedByKeyAndGoWithTheirLastHolder)
{
    oe::Material* source = Graphic::get_defaultGraphicMaterial();
    ASSERT_NE(nullptr, source);
    EXPECT_STREQ("Default UI Material", corvid::ToUTF8(source->get_name()).c_str());
    // The variant list is shared by everything in the process, so the test compares against this
    // starting count and not against zero.
    const int32_t before = StencilMaterial::Count();

    // Reference 0 with every channel: the source itself, and removing it does nothing.
    EXPECT_EQ(source, StencilMaterial::Add(source, 0, 2, 8, 15, 255, 255));
    StencilMaterial::Remove(source);
    EXPECT_EQ(before, StencilMaterial::Count());
    // Checks that Remove did not destroy the source, which was never a variant.
    EXPECT_TRUE(oe::Object::op_Implicit(source));

    oe::Material* first = StencilMaterial::Add(source, 1, 0, 3, 15, 1, 0);
    oe::Material* second = StencilMaterial::Add(source, 1, 0, 3, 15, 1, 0);
    // Differs from the first two in the colour mask alone, which is enough to make a separate
    // variant.
    oe::Material* noColour = StencilMaterial::Add(source, 1, 0, 3, 0, 1, 0);
    EXPECT_NE(source, first);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, noColour);
    // Three calls to Add gave two entries, because the first two share one key.
    EXPECT_EQ(before + 2, StencilMaterial::Count());
    EXPECT_EQ((Stencil{1, 0, 3, 1, 0, 15}), StencilOf(first));
    EXPECT_EQ((Stencil{1, 0, 3, 1, 0, 0}), StencilOf(noColour));

    StencilMaterial::Remove(first);
    EXPECT_EQ(before + 2, StencilMaterial::Count()); // one holder left
    // first and second are the same pointer, so this is the second release of one variant and the
    // one that drops its entry.
    StencilMaterial::Remove(second);
    StencilMaterial::Remove(noColour);
    EXPECT_EQ(before, StencilMaterial::Count());

    // Nothing to share: null comes back, and removing null or an unknown material does nothing.
    EXPECT_EQ(nullptr, StencilMaterial::Add(nullptr, 1, 0, 3, 15, 1, 0));
    StencilMaterial::Remove(nullptr);
    EXPECT_EQ(before, StencilMaterial::Count());
}

TEST_F(MaskingTest, AShaderWithoutStencilPropertiesWarnsAndDrawsUnmasked)
{
    std::vector<uint8_t> record;
    ASSERT_TRUE(BuildBuiltinShaderRecord("Unlit-Texture.shader", record));
    Shader* shader = Object::Produce<Shader>();
    // The shader is loaded as an asset would be: its fields are read from the built record, then
    // both awake steps run before a material is made from it.
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    ::Material* native = ::Material::CreateMaterial(shader, Object::kHideAndDontSave);
    oe::Material* plain = Wrapped(native);
    // The same pointer comes back, so the graphic would draw with its unmodified material.
    EXPECT_EQ(plain, StencilMaterial::Add(plain, 1, 0, 3, 15, 1, 0));
    EXPECT_EQ(1, CountLogged("doesn't have the stencil property _StencilRef"));
    // The material goes before the shader it was created from.
    DestroySingleObject(native);
    DestroySingleObject(shader);
}

// A graphic under d masks tests against (1 << d) - 1. A mask with d masks above it owns bit 1 <<
// d: for the third mask d is 2, its bit is 4, it reads 4 - 1 = 3 and writes 4 | 3 = 7.
TEST_F(MaskingTest, EachNestingLevelTestsTheBitsAboveAndWritesItsOwn)
{
    GameObject* canvas = MakeCanvas();
    GameObject* outer = nullptr;
    GameObject* middle = nullptr;
    GameObject* inner = nullptr;
    MakeMask(canvas, 0, 0, 100, 100, &outer);
    MakeMask(outer, 0, 0, 100, 100, &middle);
    Mask* third = MakeMask(middle, 0, 0, 100, 100, &inner);
    TestMaskable* first = MakeGraphic(outer, 0, 0, 10, 10);
    TestMaskable* deepest = MakeGraphic(inner, 0, 0, 10, 10);
    oe::Canvas::ForceUpdateCanvases();

    // Under one mask: reference 1, read 1, write 0, equal, keep.
    EXPECT_EQ((Stencil{1, 0, 3, 1, 0, 15}), StencilOf(Drawn(first)));
    // Under three: the three low bits.
    EXPECT_EQ((Stencil{7, 0, 3, 7, 0, 15}), StencilOf(Drawn(deepest)));
    // The mask at depth 2 draws where the low two bits are 3, writes 7 and pops back to 3.
    EXPECT_EQ((Stencil{7, 2, 3, 3, 7, 15}), StencilOf(Drawn(third->get_graphic())));
    // Writing 3 through write mask 7 clears bit 4 and leaves the two outer levels' bits set. The
    // colour mask is 0, so the pop changes the stencil without showing anything.
    EXPECT_EQ((Stencil{3, 2, 3, 3, 7, 0}), StencilOf(Popped(third->get_graphic())));
    EXPECT_TRUE(NativeRenderer(third->get_graphic())->GetHasPopInstruction());

    // A disabled mask counts for nothing below it.
    third->set_enabled(false);
    oe::Canvas::ForceUpdateCanvases();
    // Two enabled masks remain above the graphic, so its reference falls from 7 to 3.
    EXPECT_EQ((Stencil{3, 0, 3, 3, 0, 15}), StencilOf(Drawn(deepest)));
    EXPECT_FALSE(NativeRenderer(third->get_graphic())->GetHasPopInstruction());
}

TEST_F(MaskingTest, ATopLevelMaskReplacesAndPopsToZeroWithOrWithoutColour)
{
    GameObject* canvas = MakeCanvas();
    GameObject* maskObject = nullptr;
    Mask* mask = MakeMask(canvas, 0, 0, 100, 100, &maskObject);
    TestMaskable* child = MakeGraphic(maskObject, 0, 0, 10, 10);
    oe::Canvas::ForceUpdateCanvases();
    Graphic* maskGraphic = mask->get_graphic();
    // The mask's own graphic is written by the mask, not tested.
    EXPECT_EQ((Stencil{1, 2, 8, 255, 255, 15}), StencilOf(Drawn(maskGraphic)));
    // Pass operation 1 zeroes every bit under write mask 255, so nothing of this mask remains for
    // what is drawn after it.
    EXPECT_EQ((Stencil{1, 1, 8, 255, 255, 0}), StencilOf(Popped(maskGraphic)));
    EXPECT_EQ(1, NativeRenderer(maskGraphic)->GetPopMaterialCount());

    mask->set_showMaskGraphic(false);
    oe::Canvas::ForceUpdateCanvases();
    // A hidden mask graphic is still drawn, since its children depend on the stencil it writes;
    // only the colour mask drops to 0.
    EXPECT_EQ((Stencil{1, 2, 8, 255, 255, 0}), StencilOf(Drawn(maskGraphic)));

    // Not maskable: drawn with the plain material.
    child->set_maskable(false);
    oe::Canvas::ForceUpdateCanvases();
    // Compares pointers: the child uses the default material itself, not a variant with neutral
    // values.
    EXPECT_EQ(Graphic::get_defaultGraphicMaterial(), Drawn(child));
}

TEST_F(MaskingTest, MasksNestedPastEightLogAndGraphicsBelowStayWithinTheStencil)
{
    GameObject* canvas = MakeCanvas();
    GameObject* level = canvas;
    // Each turn passes the current level as parent and receives the new object in the same
    // variable, so the masks form one chain of ten.
    for (int i = 0; i < 10; ++i)
        MakeMask(level, 0, 0, 100, 100, &level);
    TestMaskable* graphic = MakeGraphic(level, 0, 0, 10, 10);
    oe::Canvas::ForceUpdateCanvases();
    // Requires at least one message and leaves open how many of the levels or passes log it.
    EXPECT_LE(1, CountLogged("Masks are nested too deep"));
    // Ten masks above; the depth is capped at the masks' limit of eight bits.
    EXPECT_EQ((Stencil{255, 0, 3, 255, 0, 15}), StencilOf(Drawn(graphic)));
}

TEST_F(MaskingTest, ClippingIntersectsTheRectanglesOfTheChain)
{
    struct Case
    {
        oe::Rect a, b, expected;
    };
    // In the first case x runs from max(0, 50) = 50 to min(100, 150) = 100, giving a width of 50.
    // Touching rectangles keep their position and height with zero width, while separate ones give
    // the zero rectangle and never a negative size.
    const Case cases[] = {
        {oe::Rect(0, 0, 100, 100), oe::Rect(50, 50, 100, 100), oe::Rect(50, 50, 50, 50)},
        {oe::Rect(0, 0, 10, 10), oe::Rect(10, 0, 10, 10), oe::Rect(10, 0, 0, 10)}, // touching: zero width
        {oe::Rect(0, 0, 10, 10), oe::Rect(20, 20, 10, 10), oe::Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const oe::Rect r = Clipping::RectIntersect(c.a, c.b);
        EXPECT_TRUE(oe::Rect::op_Equality(c.expected, r)) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }

    // Through masks: (0, 0, 10, 10) and (10, 0, 10, 10) only touch, so nothing is valid.
    GameObject* canvas = MakeCanvas();
    GameObject* left = nullptr;
    GameObject* right = nullptr;
    RectMask2D* a = MakeRectMask(canvas, 0, 0, 10, 10, &left);
    RectMask2D* b = MakeRectMask(canvas, 10, 0, 10, 10, &right);
    corvid::List<RectMask2D*>* chain = corvid::List<RectMask2D*>::New();
    chain->Add(a);
    chain->Add(b);
    // Starts as true, so the false expected below must have been written by the call.
    bool valid = true;
    EXPECT_TRUE(oe::Rect::op_Equality(oe::Rect(0, 0, 0, 0), Clipping::FindCullAndClipWorldRect(chain, valid)));
    EXPECT_FALSE(valid);
    // An empty chain has no rectangle to start from and is reported as invalid too.
    chain->Clear();
    EXPECT_TRUE(oe::Rect::op_Equality(oe::Rect(0, 0, 0, 0), Clipping::FindCullAndClipWorldRect(chain, valid)));
    EXPECT_FALSE(valid);
}

TEST_F(MaskingTest, RectMasksClipToTheirIntersectionAndCullWhatLiesOutside)
{
    GameObject* canvas = MakeCanvas();
    GameObject* outerObject = nullptr;
    GameObject* innerObject = nullptr;
    MakeRectMask(canvas, 0, 0, 100, 100, &outerObject);
    RectMask2D* inner = MakeRectMask(outerObject, 50, 50, 100, 100, &innerObject);
    TestMaskable* inside = MakeGraphic(innerObject, 60, 60, 10, 10);
    TestMaskable* outside = MakeGraphic(innerObject, 300, 300, 10, 10);
    // A rect mask does not clip a graphic on its own object.
    TestMaskable* own = static_cast<TestMaskable*>(AddBehaviour(
        *MakeRect("Own", canvas, Vector2f(10, 10), "CanvasRenderer"), "UITestScripts.dll", "UITests", "TestMaskable"));
    oe::Canvas::ForceUpdateCanvases();

    UI::CanvasRenderer* clipped = NativeRenderer(inside);
    ASSERT_TRUE(clipped->GetRectClipping());
    // The outer mask covers 0 to 100 and the inner one 50 to 150 on both axes, so 50 to 100 is
    // left. The graphic at 60 to 70 lies within it; the one at 300 does not.
    ExpectRect(clipped->GetClipRect(), 50, 50, 50, 50);
    EXPECT_FALSE(clipped->GetShouldCull());
    EXPECT_TRUE(NativeRenderer(outside)->GetShouldCull());
    // This object sits directly under the canvas, with no rect mask on it or above it.
    EXPECT_FALSE(NativeRenderer(own)->GetRectClipping());

    // Without the inner mask the graphic moves to the outer one, and is clipped to it alone.
    inner->set_enabled(false);
    oe::Canvas::ForceUpdateCanvases();
    ASSERT_TRUE(clipped->GetRectClipping());
    ExpectRect(clipped->GetClipRect(), 0, 0, 100, 100);
    // The clip rectangle grew to 0 to 100, but 300 is still beyond it.
    EXPECT_TRUE(NativeRenderer(outside)->GetShouldCull());

    // A culled graphic that moves into the rectangle is un-culled in the next pass.
    UI::RectTransform* moved = reinterpret_cast<UI::RectTransform*>(Scripting::GetCachedPtrFromScriptingWrapper(
        reinterpret_cast<ScriptingObjectPtr>(outside->get_rectTransform())));
    // With a size of 10 by 10, a pivot of -1 puts the rect at 10 to 20 on both axes, inside the
    // outer mask, the only one still enabled.
    moved->SetPivot(Vector2f(-1, -1));
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_FALSE(NativeRenderer(outside)->GetShouldCull());
}
} // namespace masking_tests
