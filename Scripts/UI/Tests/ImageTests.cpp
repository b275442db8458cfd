// Images and raw images: the property setters, stored values repaired on
// load, layout sizes, and the meshes of every image type (simple with its
// aspect, sliced, tiled with its repetition and vertex limit, the linear and
// radial fills) and of the raw image's UV rectangle.
#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace image_tests
{
namespace oe = OrreryEngine;
using oe::UI::CanvasUpdateRegistry;
using oe::UI::Image;
using oe::UI::RawImage;
using oe::UI::VertexHelper;

// Fixture for the image tests. Tests read meshes through Populate(), which calls the graphic
// directly, and read the effect of a setter through Queued(), which looks in the shared update
// queue. That queue keeps an entry until the canvases update, so a test that checks Queued() first
// calls ForceUpdateCanvases() to start from an empty queue.
class ImageTest : public ui_test_support::UITest
{
protected:
    void TearDown() override
    {
        // Runs rebuilds still queued while their sprites and textures exist; the loop below
        // destroys those.
        oe::Canvas::ForceUpdateCanvases();
        // Destroys each entry once, so a test that destroys one of these objects itself must first
        // take it out of the list.
        for (Object* object : m_Natives)
            DestroySingleObject(object);
        UITest::TearDown();
    }
    GameObject* Canvas() { return MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas"); }
    // An image of the size under a canvas, its rect at (0, 0) unless the pivot moves it.
    Image* MakeImage(float width, float height, const Vector2f& pivot = Vector2f(0, 0))
    {
        // Canvas() makes a new canvas on each call, so two images in one test never share one.
        GameObject* go = MakeRect("Image", Canvas(), Vector2f(width, height), "CanvasRenderer");
        // With the pivot at (0, 0) mesh positions run from 0 to the size; with (0.5, 0.5) a 100
        // wide rect runs from -50 to 50.
        go->QueryComponent<UI::RectTransform>()->SetPivot(pivot);
        return static_cast<Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
    }
    // A sprite covering all of a texture of its size, with borders (left, bottom, right, top).
    oe::Sprite* MakeSprite(float width, float height, const Vector4f& border = Vector4f(0, 0, 0, 0), int wrapMode = 1,
                           bool packed = false)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        // The texture goes into the list before its sprite. Tests rely on that order: right after
        // MakeSprite() the sprite is m_Natives.back() and the texture is the entry before it.
        m_Natives.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(int(width), int(height), kTexFormatRGBA32, 1));
        // The tiled test passes 0 to get a texture that repeats.
        texture->SetWrapMode(wrapMode);
        Sprite* sprite = Object::Produce<Sprite>();
        m_Natives.push_back(sprite);
        sprite->SetRect(Rectf(0, 0, width, height));
        sprite->SetBorder(border);
        sprite->GetWritableRenderData().texture = texture;
        sprite->GetWritableRenderData().textureRect = Rectf(0, 0, width, height);
        // The packed flags decide how a tiled image is built: with them it makes a quad for each
        // tile, without them it can repeat the UVs over one quad.
        if (packed)
            sprite->GetWritableRenderData().settingsRaw = kSpriteSettingsPacked | kSpriteSettingsRectanglePacking;
        // Callers get the script wrapper, while the native sprite stays in m_Natives for
        // TearDown() to destroy.
        return Script<oe::Sprite>(sprite);
    }
    // A copy of what a graphic generated, in the order it added its vertices. positions[i] and
    // uvs[i] belong to the same vertex, and quad q takes the entries 4q to 4q + 3.
    struct Mesh
    {
        std::vector<oe::Vector3> positions;
        std::vector<oe::Vector2> uvs;
        int32_t indices = 0;
        float MinX() const { return Extreme(false, true); }
        float MaxX() const { return Extreme(true, true); }
        float MinY() const { return Extreme(false, false); }
        float MaxY() const { return Extreme(true, false); }
        // Finds the largest or smallest x or y over the vertices. With no vertices it returns its
        // start value, -1e30 or 1e30, so tests of empty meshes compare the vertex count instead.
        float Extreme(bool max, bool x) const
        {
            float e = max ? -1e30f : 1e30f;
            for (const oe::Vector3& p : positions)
                e = max ? std::max(e, x ? p.x : p.y) : std::min(e, x ? p.x : p.y);
            return e;
        }
    };
    static Mesh Populate(oe::UI::Graphic* graphic)
    {
        // A new helper for each call keeps vertices of an earlier mesh out of this one.
        VertexHelper* helper = VertexHelper::New();
        graphic->OnPopulateMesh(helper);
        Mesh mesh;
        for (int32_t i = 0; i < helper->get_currentVertCount(); ++i)
        {
            mesh.positions.push_back((*helper->m_Positions)[i]);
            mesh.uvs.push_back((*helper->m_Uv0S)[i]);
        }
        mesh.indices = helper->get_currentIndexCount();
        return mesh;
    }
    // Gets the native object behind a script wrapper. The cast is unchecked, so N must be the
    // wrapper's real native type.
    template <class N> static N* Native(void* wrapper)
    {
        return static_cast<N*>(Scripting::GetCachedPtrFromScriptingWrapper(static_cast<ScriptingObjectPtr>(wrapper)));
    }
    // True from the moment a change marks the graphic until the next canvas update takes it out of
    // the queue. The queue holds ICanvasElement references, hence the conversion before the
    // lookup.
    static bool Queued(oe::UI::Graphic* graphic)
    {
        return CanvasUpdateRegistry::get_instance()->GraphicQueue().Contains(
            corvid::FromObject<oe::UI::ICanvasElement>(graphic));
    }

    std::vector<Object*> m_Natives;
};

TEST_F(ImageTest, SettersStoreOnlyChangesAndTheFillAmountIsClamped)
{
    Image* image = MakeImage(100, 100);
    // Making the image can queue it, so the queue is emptied here and the first case sees only
    // what the setter did.
    oe::Canvas::ForceUpdateCanvases();
    struct Case
    {
        float set, stored;
        bool dirties;
    };
    // The cases build on each other, so their order matters. 1.5 clamps to the 1 already stored
    // and queues nothing; -0.2 clamps to 0, a change; 0 is then no change; 0.25 is one again.
    for (const Case& c :
         {Case{1.5f, 1.0f, false}, Case{-0.2f, 0.0f, true}, Case{0.0f, 0.0f, false}, Case{0.25f, 0.25f, true}})
    {
        image->set_fillAmount(c.set);
        EXPECT_EQ(c.stored, image->get_fillAmount()) << c.set;
        EXPECT_EQ(c.dirties, Queued(image)) << c.set;
        // Empties the queue, or the next case would still find this one's entry.
        oe::Canvas::ForceUpdateCanvases();
    }
    // A new method resets the origin even when it would accept the old one.
    image->set_fillMethod(Image::Radial180);
    // Origin 1 is valid for Radial90 as well, so the 0 read below can only come from the change of
    // method.
    image->set_fillOrigin(1);
    image->set_fillMethod(Image::Radial90);
    EXPECT_EQ(0, image->get_fillOrigin());
    // Without an override the override reads back as the sprite.
    oe::Sprite* sprite = MakeSprite(10, 10);
    image->set_sprite(sprite);
    EXPECT_EQ(sprite, image->get_overrideSprite());
}

TEST_F(ImageTest, StoredOriginsOutsideTheirMethodsRangeLoadAsZero)
{
    Image* image = MakeImage(10, 10);
    struct Case
    {
        int32_t method, origin, loaded;
        float amount, loadedAmount;
    };
    // Horizontal and vertical fills accept origins 0 and 1, radial 360 accepts 0 to 3. So 2 is
    // replaced under Horizontal but kept under Radial360, where 4 is the first one out of range.
    // Amounts are clamped to 0 to 1 in the same pass.
    const Case cases[] = {{Image::Horizontal, 2, 0, 0.5f, 0.5f},
                          {Image::Radial360, 2, 2, 1.5f, 1.0f},
                          {Image::Radial360, 4, 0, -1.0f, 0.0f},
                          {Image::Vertical, -1, 0, 0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        // Writes the fields directly, as loading does. The setters would hide the bad values:
        // set_fillAmount() clamps and a new method resets the origin.
        image->m_FillMethod = c.method;
        image->m_FillOrigin = c.origin;
        image->m_FillAmount = c.amount;
        image->OnAfterDeserialize();
        EXPECT_EQ(c.loaded, image->m_FillOrigin) << c.method << " " << c.origin;
        EXPECT_EQ(c.loadedAmount, image->m_FillAmount);
    }
}

TEST_F(ImageTest, LayoutSizesAreTheSpritesInCanvasUnits)
{
    Image* image = MakeImage(10, 10);
    EXPECT_EQ(0.0f, image->get_preferredWidth()) << "no sprite";
    // The four borders differ so that a mixed-up side would show: left 4 + right 6 = 10 across,
    // bottom 2 + top 8 = 10 up.
    oe::Sprite* sprite = MakeSprite(64, 32, Vector4f(4, 2, 6, 8));
    image->set_sprite(sprite);
    EXPECT_EQ(1.0f, image->get_pixelsPerUnit()) << "100 pixels a unit on the default canvas";
    EXPECT_EQ(64.0f, image->get_preferredWidth());
    EXPECT_EQ(32.0f, image->get_preferredHeight());
    image->set_type(Image::Sliced);
    EXPECT_EQ(10.0f, image->get_preferredWidth()) << "the borders only";
    EXPECT_EQ(10.0f, image->get_preferredHeight());
    EXPECT_EQ(-1.0f, image->get_flexibleWidth());
    // The native size is the whole sprite even for a sliced image, 64 x 32 and not the 10 x 10 its
    // borders prefer.
    image->SetNativeSize();
    oe::Vector2 size = image->get_rectTransform()->get_sizeDelta();
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(32.0f, size.y);
}

TEST_F(ImageTest, LinearFillsCoverTheirShareAndTinyAmountsDrawNothing)
{
    Image* image = MakeImage(100, 50);
    image->set_sprite(MakeSprite(128, 64)); // powers of two: the UVs run 0 to 1
    image->set_type(Image::Filled);
    image->set_fillMethod(Image::Horizontal);
    // A quarter of the 100 wide rectangle, so the quad ends at x = 25.
    image->set_fillAmount(0.25f);
    Mesh mesh = Populate(image);
    ASSERT_EQ(4u, mesh.positions.size());
    EXPECT_EQ(0.0f, mesh.MinX());
    EXPECT_EQ(25.0f, mesh.MaxX());
    // Vertex 2 is the upper right corner, the one where both the x and the y of the fill show.
    EXPECT_EQ(0.25f, mesh.uvs[2].x) << "the UVs shrink with the fill";

    // The same 25 units now lie against the right edge, from 100 - 25 = 75 to 100.
    image->set_fillOrigin(1); // from the right
    mesh = Populate(image);
    EXPECT_EQ(75.0f, mesh.MinX());
    EXPECT_EQ(100.0f, mesh.MaxX());

    // Changing the method also puts the origin back to 0, so this fill starts at the bottom and
    // reaches 0.5 * 50 = 25.
    image->set_fillMethod(Image::Vertical);
    image->set_fillAmount(0.5f);
    mesh = Populate(image);
    EXPECT_EQ(0.0f, mesh.MinY());
    EXPECT_EQ(25.0f, mesh.MaxY());

    image->set_fillAmount(0.0005f);
    EXPECT_EQ(0u, Populate(image).positions.size());
    // At a full amount every method, radial ones included, draws one plain quad of 4 vertices.
    image->set_fillAmount(1.0f);
    // Counts through the methods by value, so it relies on Horizontal being the first and
    // Radial360 the last of a run without gaps.
    for (int32_t method = Image::Horizontal; method <= Image::Radial360; ++method)
    {
        image->set_fillMethod(method);
        EXPECT_EQ(4u, Populate(image).positions.size()) << method;
    }
}

TEST_F(ImageTest, RadialFillsKeepTheWedgesTheAmountSweeps)
{
    Image* image = MakeImage(100, 100);
    image->set_sprite(MakeSprite(100, 100));
    image->set_type(Image::Filled);
    struct Case
    {
        int32_t method;
        float amount;
        size_t vertices;
        float maxX, maxY;
    };
    // Radial 360 cuts the rectangle into four 50 x 50 quarters and radial 180 into two 50 x 100
    // halves, and each part the sweep reaches adds 4 vertices. An amount of 0.75 reaches three
    // quarters, 3 * 4 = 12; an amount of 0.5 reaches two quarters but only one half.
    const Case cases[] = {
        {Image::Radial360, 0.25f, 4, 50, 50}, // the lower-left quarter
        {Image::Radial360, 0.5f, 8, 50, 100}, // the left half
        {Image::Radial180, 0.5f, 4, 50, 100}, // the left half
        {Image::Radial360, 0.75f, 12, 100, 100},
    };
    for (const Case& c : cases)
    {
        // No case sets an origin: it is 0 at the start, and a change of method sets it to 0 again.
        image->set_fillMethod(c.method);
        image->set_fillAmount(c.amount);
        const Mesh mesh = Populate(image);
        ASSERT_EQ(c.vertices, mesh.positions.size()) << c.method << " " << c.amount;
        EXPECT_EQ(0.0f, mesh.MinX());
        EXPECT_NEAR(c.maxX, mesh.MaxX(), 1e-4f);
        EXPECT_NEAR(c.maxY, mesh.MaxY(), 1e-4f);
    }
    // Origins set past 3 are taken modulo 4: origin 4 draws as origin 0.
    image->set_fillMethod(Image::Radial360);
    image->set_fillAmount(0.25f);
    // The origin has to come after the method, because a new method would reset it. Unlike a
    // loaded value, one given to the setter may lie past the method's range.
    image->set_fillOrigin(4);
    const Mesh wrapped = Populate(image);
    ASSERT_EQ(4u, wrapped.positions.size());
    EXPECT_EQ(50.0f, wrapped.MaxX());
    EXPECT_EQ(50.0f, wrapped.MaxY());

    // At corner 0 counter-clockwise, a whole fill is the quad unchanged.
    oe::Vector3 xy[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // Corners run lower left, upper left, upper right, lower right. RadialCut() edits both arrays
    // in place, positions and UVs alike, and returns whether anything is left to draw.
    oe::Vector3 uv[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    EXPECT_TRUE(Image::RadialCut(xy, uv, 1.0f, false, 0));
    EXPECT_EQ(1.0f, xy[2].x);
    EXPECT_EQ(1.0f, xy[2].y);
    // An amount this small counts as empty, the same limit that leaves the linear fill above
    // without vertices.
    EXPECT_FALSE(Image::RadialCut(xy, uv, 0.0005f, false, 0));
}

TEST_F(ImageTest, SimpleSlicedAndAspectMeshes)
{
    // A 200 x 100 sprite kept in its aspect in a centred 100 x 100 rectangle: 100 x 50, centred.
    Image* image = MakeImage(100, 100, Vector2f(0.5f, 0.5f));
    // The sprite is twice as wide as high, so the width fills the 100 units and the height becomes
    // 100 / 2 = 50, from -25 to 25 around the centred pivot.
    image->set_sprite(MakeSprite(200, 100));
    image->set_preserveAspect(true);
    Mesh mesh = Populate(image);
    ASSERT_EQ(4u, mesh.positions.size());
    EXPECT_EQ((std::vector<float>{-50, 50, -25, 25}),
              (std::vector<float>{mesh.MinX(), mesh.MaxX(), mesh.MinY(), mesh.MaxY()}));

    // Sliced: nine quads, eight without the centre, in column order.
    Image* sliced = MakeImage(100, 100);
    // Borders of 8 cut the 100 unit rectangle at 0, 8, 92 and 100 on both axes, while the sprite's
    // own 16 pixel centre stretches to 84.
    sliced->set_sprite(MakeSprite(32, 32, Vector4f(8, 8, 8, 8)));
    sliced->set_type(Image::Sliced);
    EXPECT_EQ(36u, Populate(sliced).positions.size());
    sliced->set_fillCenter(false);
    mesh = Populate(sliced);
    ASSERT_EQ(32u, mesh.positions.size());
    // Quad 0, the lower left corner, takes vertices 0 to 3. Vertex 4 is then the lower left of the
    // middle row at y = 8, and vertex 5 its upper left at 100 - 8 = 92.
    EXPECT_EQ(8.0f, mesh.positions[4].y) << "the second quad is the left column's middle row";
    EXPECT_EQ(92.0f, mesh.positions[5].y);
    // Without borders a sliced image draws as a simple one.
    sliced->set_sprite(MakeSprite(32, 32));
    EXPECT_EQ(4u, Populate(sliced).positions.size());

    // A sprite whose size rounds to 0 draws nothing.
    Image* empty = MakeImage(10, 10);
    empty->set_sprite(MakeSprite(10, 10));
    // m_Natives.back() is the sprite made on the line above. Its width of 0.4 rounds to 0 while
    // its height stays 10, so one empty side is enough.
    static_cast<Sprite*>(m_Natives.back())->SetRect(Rectf(0, 0, 0.4f, 10));
    EXPECT_EQ(0u, Populate(empty).positions.size());
}

TEST_F(ImageTest, TiledImagesRepeatTheCentreAndStayWithinTheVertexLimit)
{
    // Packed: explicit tiles, 2.5 across (the last cut at half its UVs) and one up.
    Image* tiled = MakeImage(40, 16);
    // 40 / 16 = 2.5 gives columns at 0 to 16, 16 to 32 and 32 to 40, and 16 / 16 gives one row: 3
    // quads, 12 vertices.
    tiled->set_sprite(MakeSprite(16, 16, Vector4f(0, 0, 0, 0), 0, true));
    tiled->set_type(Image::Tiled);
    Mesh mesh = Populate(tiled);
    ASSERT_EQ(12u, mesh.positions.size());
    EXPECT_EQ(40.0f, mesh.MaxX());
    // Vertex 10 is the upper right of the third quad, whose vertices are 8 to 11. Only 8 of that
    // tile's 16 units fit, so its UV stops at 8 / 16 = 0.5.
    EXPECT_NEAR(0.5f, mesh.uvs[10].x, 1e-6f) << "the third column's far UV";

    // Not packed, no border, repeating texture: one quad whose UVs repeat 2.5 times.
    tiled->set_sprite(MakeSprite(16, 16, Vector4f(0, 0, 0, 0), 0, false));
    mesh = Populate(tiled);
    ASSERT_EQ(4u, mesh.positions.size());
    EXPECT_NEAR(2.5f, mesh.uvs[2].x, 1e-6f);
    EXPECT_NEAR(1.0f, mesh.uvs[2].y, 1e-6f);

    // Far too many tiles: one error each rebuild, and at most about 65000 vertices.
    Image* huge = MakeImage(4000, 4000);
    // Without its borders the sprite has a 2 x 2 centre, and 3998 / 2 = 1999 tiles each way would
    // need about 16 million vertices.
    huge->set_sprite(MakeSprite(4, 4, Vector4f(1, 1, 1, 1)));
    huge->set_type(Image::Tiled);
    mesh = Populate(huge);
    EXPECT_EQ(1, CountLogged("needs more than 65000 vertices for its tiles"));
    EXPECT_LT(mesh.positions.size(), 65536u);
    // The lower bound shows that the image uses most of the limit instead of giving up, and the
    // check of MaxX() that the tiles it does draw still reach the far edge.
    EXPECT_GT(mesh.positions.size(), 60000u);
    EXPECT_EQ(4000.0f, mesh.MaxX());

    // A border-only sprite in a rectangle no wider than its borders: no tile extent, nothing to repeat.
    Image* flat = MakeImage(2, 2);
    // Borders of 2 + 2 use up all 4 pixels of the sprite, so its centre is 0 wide and 0 high.
    flat->set_sprite(MakeSprite(4, 4, Vector4f(2, 2, 2, 2)));
    flat->set_type(Image::Tiled);
    EXPECT_EQ(0u, Populate(flat).positions.size());
}

TEST_F(ImageTest, ARawImageDrawsItsUVRectangle)
{
    GameObject* go = MakeRect("Raw", Canvas(), Vector2f(30, 20), "CanvasRenderer");
    RawImage* raw = static_cast<RawImage*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "RawImage"));
    oe::Sprite* sprite = MakeSprite(16, 8);
    oe::Texture2D* texture = sprite->get_texture();
    // Empties the queue of whatever making the object put there, so that the check below sees only
    // set_texture().
    oe::Canvas::ForceUpdateCanvases();
    raw->set_texture(texture);
    EXPECT_TRUE(Queued(raw));
    oe::Canvas::ForceUpdateCanvases();
    Mesh mesh = Populate(raw);
    ASSERT_EQ(4u, mesh.positions.size());
    // The UVs of the four corners in vertex order: lower left, upper left, upper right, lower
    // right.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}),
              (std::vector<float>{mesh.uvs[0].x, mesh.uvs[0].y, mesh.uvs[1].x, mesh.uvs[1].y, mesh.uvs[2].x,
                                  mesh.uvs[2].y, mesh.uvs[3].x, mesh.uvs[3].y}));
    // The queue was emptied before Populate(), so an entry found after these two calls could only
    // come from them.
    raw->set_texture(texture);
    raw->set_uvRect(oe::Rect(0, 0, 1, 1));
    EXPECT_FALSE(Queued(raw)) << "the same values again";
    raw->set_uvRect(oe::Rect(0, 0, 2, 2));
    EXPECT_TRUE(Queued(raw));
    EXPECT_NEAR(2.0f, Populate(raw).uvs[2].x, 1e-6f);
    // The native size is the texture's size times the UV rectangle's: 16 * 2 = 32 by 8 * 2 = 16.
    raw->SetNativeSize();
    const oe::Vector2 size = raw->get_rectTransform()->get_sizeDelta();
    EXPECT_EQ(32.0f, size.x);
    EXPECT_EQ(16.0f, size.y);
}

TEST_F(ImageTest, TheAlphaHitTestReadsTheSpritesAlphaUnderThePoint)
{
    // A 4 x 4 sprite: transparent on its left half, opaque on its right.
    oe::Sprite* sprite = MakeSprite(4, 4);
    // MakeSprite() adds the texture just before the sprite, so it is the last entry but one.
    Texture2D* texture = static_cast<Texture2D*>(m_Natives[m_Natives.size() - 2]);
    std::vector<ColorRGBA32> pixels(16);
    // i % 4 is the pixel's column. All four rows are alike, so only the x of a tested point
    // matters.
    for (int i = 0; i < 16; ++i)
        pixels[size_t(i)] = ColorRGBA32(255, 255, 255, i % 4 < 2 ? 0 : 255);
    ASSERT_TRUE(texture->SetPixels32(0, pixels.data(), 16));
    GameObject* go = MakeRect("Image", Canvas(), Vector2f(100, 100), "CanvasRenderer");
    go->QueryComponent<UI::RectTransform>()->SetPivot(Vector2f(0, 0));
    Image* image = static_cast<Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
    image->set_sprite(sprite);
    // The screen point over a local point of the image (an overlay canvas draws in screen units).
    auto screen = [&](float x, float y)
    {
        // The pivot at (0, 0) makes local x run from 0 to 100 over the 4 columns: x = 10 falls in
        // column 0, which is transparent, and x = 90 in column 3, which is opaque.
        const Vector3f world = go->QueryComponent<UI::RectTransform>()->TransformPoint(Vector3f(x, y, 0));
        return oe::Vector2(world.x, world.y);
    };
    struct Case
    {
        float threshold, x;
        bool hit;
    };
    // A threshold of 0 hits even where the sprite is transparent. An alpha equal to the threshold
    // still hits, as 1.0 over an opaque pixel shows, and 1.5 is more than any alpha can reach, so
    // nothing hits.
    const Case cases[] = {{0.0f, 10, true}, {0.5f, 10, false}, {0.5f, 90, true}, {1.0f, 90, true}, {1.5f, 90, false}};
    for (const Case& c : cases)
    {
        image->set_alphaHitTestMinimumThreshold(c.threshold);
        EXPECT_EQ(c.hit, image->IsRaycastLocationValid(screen(c.x, 50), nullptr)) << c.threshold << " at " << c.x;
    }
    // An unreadable texture counts as a hit, with an error.
    texture->SetIsReadable(false);
    image->set_alphaHitTestMinimumThreshold(0.5f);
    // Clears earlier messages so that the count below belongs to this one test of the point, which
    // missed at the same threshold while the texture was readable.
    Logged().clear();
    EXPECT_TRUE(image->IsRaycastLocationValid(screen(10, 50), nullptr));
    EXPECT_EQ(1u, Logged().size());
}
// Images whose sprites wait for an atlas are tracked once each, rebuild when
// an atlas that holds their sprite registers, and are dropped once rebuilt or
// disabled.
TEST_F(ImageTest, ImagesAwaitingAnAtlasRebuildOnceWhenTheirAtlasRegisters)
{
    // Counts the entries instead of asking whether there is one, so an image added twice shows up
    // as 2. The list pointer may still be null, which counts as 0.
    auto tracked = [](Image* image)
    {
        int count = 0;
        for (int32_t i = 0; Image::s_ImagesAwaitingAtlas && i < Image::s_ImagesAwaitingAtlas->Count(); ++i)
            count += (*Image::s_ImagesAwaitingAtlas)[i] == image ? 1 : 0;
        return count;
    };
    std::vector<Image*> images;
    std::vector<Sprite*> sprites;
    for (int k = 0; k < 3; ++k)
    {
        oe::Sprite* sprite = MakeSprite(8, 8);
        sprites.push_back(Native<Sprite>(sprite));
        sprites.back()->GetWritableRenderData().texture = nullptr; // packed into an atlas not loaded yet
        // The sprites share the GUID and differ in the second part, 10 to 12, so an atlas can hold
        // some of them and not others.
        sprites.back()->SetRenderDataKey(SpriteRenderDataKey(OrreryGUID(7, 7, 7, 7), 10 + k));
        images.push_back(MakeImage(10, 10));
        images.back()->set_sprite(sprite);
        // Disabling and enabling, then taking the sprite away and setting it again, each remove
        // and add the image. The count must still be 1 after both.
        images.back()->set_enabled(false);
        images.back()->set_enabled(true);
        images.back()->set_sprite(nullptr);
        images.back()->set_sprite(sprite);
        EXPECT_EQ(1, tracked(images.back())) << "image " << k;
    }
    Image* textured = MakeImage(10, 10);
    textured->set_sprite(MakeSprite(8, 8));
    EXPECT_EQ(0, tracked(textured)) << "a sprite with its texture needs no atlas";
    images[2]->set_enabled(false);
    EXPECT_EQ(0, tracked(images[2])) << "disabled";
    // Empties the queue, so that an image found in it later was put there by an atlas registering.
    oe::Canvas::ForceUpdateCanvases();

    // Makes an atlas with entries for the sprites at the given indices and announces it to the
    // waiting images. The entries carry default data only; what the images look for is the
    // sprite's key.
    auto post = [&](std::vector<int> held)
    {
        SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
        m_Natives.push_back(atlas);
        for (int k : held)
            atlas->AddRenderData(sprites[size_t(k)]->GetRenderDataKey(), SpriteAtlasData());
        oe::SpriteAtlasManager::PostRegisteredAtlas(Script<oe::SpriteAtlas>(atlas));
    };
    post({1});
    EXPECT_FALSE(Queued(images[0])) << "its sprite is not in the atlas";
    EXPECT_EQ(1, tracked(images[0]));
    EXPECT_TRUE(Queued(images[1]));
    EXPECT_EQ(0, tracked(images[1]));
    oe::Canvas::ForceUpdateCanvases();
    // This atlas holds all three sprites, but only image 0 is still waiting: image 1 left the list
    // at the first atlas and image 2 when it was disabled.
    post({0, 1, 2});
    EXPECT_TRUE(Queued(images[0]));
    EXPECT_FALSE(Queued(images[1])) << "rebuilt once already";
    EXPECT_EQ(0, tracked(images[0]) + tracked(images[1]) + tracked(images[2]));
    // The sprite's own texture is still null, so enabling the image puts it back on the list.
    images[2]->set_enabled(true);
    EXPECT_EQ(1, tracked(images[2])) << "enabled again, still without its atlas";
}

// A raw image draws its texture, else its material's, else the white texture.
TEST_F(ImageTest, ARawImageFallsBackToItsMaterialsTextureThenWhite)
{
    GameObject* go = MakeRect("Raw", Canvas(), Vector2f(30, 20), "CanvasRenderer");
    // The built-in textures are not made here: a stand-in takes the white one's place.
    oe::Texture2D* const savedWhite = oe::UI::Graphic::s_WhiteTextureCache;
    oe::Texture2D* white = MakeSprite(2, 2)->get_texture();
    oe::UI::Graphic::s_WhiteTextureCache = white;
    RawImage* raw = static_cast<RawImage*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "RawImage"));
    EXPECT_EQ(white, raw->get_mainTexture()) << "neither texture nor material texture";

    oe::Texture2D* own = MakeSprite(16, 8)->get_texture();
    oe::Texture2D* materials = MakeSprite(4, 4)->get_texture();
    // A copy of the default material, so that the texture set on it below does not reach the
    // default one, which the raw image uses again at the end.
    oe::Material* material = oe::Material::NewWithMaterial(oe::UI::Graphic::get_defaultGraphicMaterial());
    ASSERT_NE(nullptr, material);
    m_Natives.push_back(Native<Material>(material));
    raw->set_material(material);
    EXPECT_EQ(white, raw->get_mainTexture()) << "a material without a main texture";
    material->SetTexture(corvid::NewString("_MainTex"), materials);
    EXPECT_EQ(materials, raw->get_mainTexture());
    raw->set_texture(own);
    EXPECT_EQ(own, raw->get_mainTexture());
    // A destroyed texture falls back as a missing one does.
    Texture2D* nativeOwn = Native<Texture2D>(own);
    // The test destroys this texture itself, so it leaves the list first; otherwise TearDown()
    // would destroy it a second time.
    m_Natives.erase(std::find(m_Natives.begin(), m_Natives.end(), nativeOwn));
    DestroySingleObject(nativeOwn);
    // The raw image still refers to the wrapper of the destroyed texture, so a plain null check on
    // the reference would not be enough to get here.
    EXPECT_EQ(materials, raw->get_mainTexture());
    // Without a material of its own the image goes back to the default one, which has no main
    // texture, and so to white.
    raw->set_material(nullptr);
    EXPECT_EQ(white, raw->get_mainTexture());
    oe::UI::Graphic::s_WhiteTextureCache = savedWhite;
}
} // namespace image_tests
