// The texture-sheet animation module: frame values over the whole sheet, one row
// and sprite lists, the record's clamps, animated settings, and the sprite frames
// the renderer draws with.
#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace uv_module_tests
{
// n particles with seeds 0, 1, 2, ... at the given age.
struct Aged
{
    // The frames buffer has four floats more than there are particles, so an update that writes in
    // groups of four and rounds up past the last particle stays in bounds. For one particle that
    // is five floats.
    explicit Aged(size_t n, float age = 50.0f) : store(kMemParticles), frames(n + 4, 0.0f)
    {
        store.array_reserve(64);
        store.array_resize(n);
        // Seeds equal to the index make each particle's random draws repeatable, and two stores of
        // this type give particle i the same draws whatever their ages.
        for (size_t i = 0; i < n; ++i)
            store.agePercent[i] = age, store.randomSeed[i] = uint32_t(i);
    }
    void SetAge(float age)
    {
        for (size_t i = 0; i < store.array_size(); ++i)
            store.agePercent[i] = age;
    }
    ParticleSystemParticles store;
    std::vector<float> frames;
};

TEST(UVModule, SeedZeroDrawsAndTheRowItPicks)
{
    // These pin the generator's output for three fixed inputs. If the generator changed, the
    // failure would show here first, and not only as a different row below.
    EXPECT_FLOAT_EQ(0.6147457f, GenerateRandom(0u + 0x13740583u));
    EXPECT_FLOAT_EQ(0.14242198f, GenerateRandom(0u + 0x56B3DBB0u));
    EXPECT_FLOAT_EQ(0.16890456f, GenerateRandom(0u + 0xAF502044u));
    UVModule module(kMemParticles);
    module.tilesX = 4, module.tilesY = 4;
    module.animationType = 1;
    Aged a(1, 0.0f);
    module.Update(a.store, a.frames.data());
    // At age 0 the ramp adds nothing within the row, so the value is the row's start alone: row 0
    // of 4 gives 0, row 1 would give 0.25.
    EXPECT_FLOAT_EQ(0.0f, a.frames[0]) << "random row 0 at birth";
}

TEST(UVModule, FrameValuesFollowAgeCyclesStartAndRows)
{
    struct Case
    {
        const char* what;
        int animationType;
        bool randomRow;
        int rowIndex;
        float cycles;
        int frameMode; // 0 default ramp, 1 constant 0.5
        float age;
        // Cases whose value is known exactly use lo equal to hi. The row cases with a span only
        // check that the value stays inside its row.
        float lo, hi; // every value lies in [lo, hi]
    };
    // Values are fractions of the whole sheet. Two cycles at age 75: the ramp gives 0.749925,
    // doubled is 1.49985, and dropping the whole part leaves 0.49985. A constant 0.5 over three
    // cycles is 1.5, which wraps to 0.5. Row 2 of 4 covers 0.5 to 0.75, and at age 60 the value is
    // about 0.65. Row 7 is held to row 3, which starts at 0.75, and row -2 to row 0.
    const Case cases[] = {
        {"default ramp at birth", 0, true, 0, 1.0f, 0, 0.0f, 0.0f, 0.0f},
        {"default ramp at the end", 0, true, 0, 1.0f, 0, 100.0f, 0.9999f, 0.9999f},
        {"two cycles wrap", 0, true, 0, 2.0f, 0, 75.0f, 0.49985f, 0.49985f},
        {"constant half, three cycles", 0, true, 0, 3.0f, 1, 80.0f, 0.5f, 0.5f},
        {"fixed row 2", 1, false, 2, 1.0f, 0, 60.0f, 0.5f, 0.75f},
        {"row 7 of 4 uses the last", 1, false, 7, 1.0f, 0, 0.0f, 0.75f, 0.75f},
        {"row -2 uses the first", 1, false, -2, 1.0f, 0, 99.0f, 0.0f, 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UVModule module(kMemParticles);
        module.tilesX = 4, module.tilesY = 4;
        module.animationType = c.animationType;
        module.randomRow = c.randomRow;
        module.rowIndex = c.rowIndex;
        module.cycles = c.cycles;
        // Only this mode replaces the curve, so the other cases exercise the ramp a newly made
        // module comes with.
        if (c.frameMode == 1)
            module.frameOverTime = []
            {
                MinMaxCurve half(kMemParticles);
                half.Reset(kMinMaxStateScalar, 0.5f);
                return half;
            }();
        Aged a(8, c.age);
        module.Update(a.store, a.frames.data());
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_GE(a.frames[i], c.lo - 1e-5f) << i;
            EXPECT_LE(a.frames[i], c.hi + 1e-5f) << i;
            // Checked without tolerance, since a value of exactly 1 multiplied by the frame count
            // would name a frame past the end of the sheet.
            EXPECT_LT(a.frames[i], 1.0f);
        }
    }
    // Fixed row 2 covers frames 8 to 11 over a life.
    UVModule row(kMemParticles);
    row.tilesX = 4, row.tilesY = 4, row.animationType = 1, row.randomRow = false, row.rowIndex = 2;
    std::set<int> shown;
    // Steps of 5 are exact in float, so the loop really reaches 100. There the value is 0.5 +
    // 0.9999 / 4 = 0.749975, and times 16 that is 11.9996, still frame 11 and not the first frame
    // of row 3.
    for (float age = 0.0f; age <= 100.0f; age += 5.0f)
    {
        Aged a(1, age);
        row.Update(a.store, a.frames.data());
        shown.insert(ParticleFrameIndex(a.frames[0], 16.0f));
    }
    EXPECT_EQ((std::set<int>{8, 9, 10, 11}), shown);
}

TEST(UVModule, RandomChoicesStayWithTheParticle)
{
    UVModule module(kMemParticles);
    // Eight rows of two columns, so that a row is one eighth of the value range and many different
    // rows can be drawn.
    module.tilesX = 2, module.tilesY = 8;
    module.animationType = 1; // random rows
    MinMaxCurve& start = module.startFrame.GetWritable();
    // The start frame becomes a random pick between 0 and 0.9999. Reset sets the upper scalar, the
    // next line the lower one, and Clamp comes after both because the edits went through a
    // reference to the curve.
    start.Reset(kMinMaxStateTwoScalars, 0.9999f);
    start.minScalar = 0.0f;
    module.startFrame.Clamp();
    // Both stores hold the same seeds at different ages, so a row that differs between them can
    // only come from age leaking into the random choice.
    Aged a(16, 10.0f), b(16, 70.0f);
    module.Update(a.store, a.frames.data());
    module.Update(b.store, b.frames.data());
    std::set<int> rows;
    for (size_t i = 0; i < 16; ++i)
    {
        // Multiplying by 8 and cutting off the fraction gives the row, since start frame and age
        // move the value only within the row's eighth. A value of 0.3 is 2.4, so row 2.
        const int rowA = int(a.frames[i] * 8.0f), rowB = int(b.frames[i] * 8.0f);
        EXPECT_EQ(rowA, rowB) << "a particle keeps its row";
        rows.insert(rowA);
    }
    // Guards against a choice that is stable merely because it is constant: one shared row would
    // pass the comparison above but fail here.
    EXPECT_GT(rows.size(), 2u);
}

TEST(UVModule, TheRecordClampsAndAnimatedSettings)
{
    UVModule module(kMemParticles);
    // Raw values outside the limits go in through GetWritable and are expected back in range after
    // writing and reading: mode 5 becomes 1, no columns become one, half a cycle becomes a whole
    // one, and a flip chance of 1.5 becomes 1.
    module.mode.GetWritable() = 5;
    module.tilesX.GetWritable() = 0;
    module.tilesY.GetWritable() = 5000; // past the renderer's 12 bits
    module.cycles.GetWritable() = 0.5f;
    module.flipU.GetWritable() = 1.5f;
    module.frameOverTime.GetWritable().scalar = 1.2f;
    module.frameOverTime.GetWritable().minScalar = -0.1f;
    UVModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_EQ(1, read.mode.Get());
    EXPECT_EQ(1, read.tilesX.Get());
    EXPECT_EQ(4095, read.tilesY.Get());
    EXPECT_EQ(1.0f, read.cycles.Get());
    EXPECT_EQ(1.0f, read.flipU.Get());
    // The frame curve's upper limit is 0.9999, not 1, for the same reason that frame values must
    // stay below 1.
    EXPECT_FLOAT_EQ(0.9999f, read.frameOverTime.Get().scalar);
    EXPECT_EQ(0.0f, read.frameOverTime.Get().minScalar);
    // No sprite was added, so the single entry is the one a new module starts with.
    EXPECT_EQ(1u, read.sprites.size());
    module.mode.GetWritable() = -1;
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_EQ(0, read.mode.Get());
    // The row limit depends on tilesY, so that has to be set before CheckConsistency. With four
    // rows the valid indices are 0 to 3, which turns 9 into 3 and -2 into 0.
    read.tilesY = 4;
    read.rowIndex = 9;
    read.CheckConsistency();
    EXPECT_EQ(3, read.rowIndex);
    read.rowIndex = -2;
    read.CheckConsistency();
    EXPECT_EQ(0, read.rowIndex);

    GameObject* go = CreateGameObject("sheet", "Transform", "ParticleSystem", nullptr);
    // Here the switch is also tried with a negative number: -0.5 is far enough from zero to count
    // as on, so the sign does not matter.
    const AnimatedPropertyCase cases[] = {{"UVModule.enabled", 0.0005f, 0.0f},
                                          {"UVModule.enabled", -0.5f, 1.0f},
                                          {"UVModule.frameOverTime.scalar", 2.0f, 0.9999f},
                                          {"UVModule.startFrame.minScalar", 0.25f, 0.25f}};
    ExpectAnimatedProperties(*go->QueryComponent<ParticleSystem>(), cases);
    DestroyObjectHighLevel(go);
}

// A texture and sprites on it, destroyed with the fixture.
struct SpriteSheet
{
    Texture2D* NewTexture(int size)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that has to return the texture.
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 1));
        objects.push_back(texture);
        return texture;
    }
    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        Sprite* sprite = Object::Produce<Sprite>();
        sprite->GetWritableRenderData().texture = PPtr<Texture2D>(texture);
        sprite->GetWritableRenderData().textureRect = rect;
        sprite->SetPivot(pivot);
        objects.push_back(sprite);
        return sprite;
    }
    ~SpriteSheet()
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
    // The fixture owns what NewTexture and NewSprite make. Tests must not destroy these objects
    // themselves, and must declare the fixture so that it outlives whatever uses them.
    std::vector<Object*> objects;
};

void SetSprites(UVModule& module, std::initializer_list<Object*> list)
{
    // Clearing first also drops the entry a new module already has, so the list holds exactly what
    // the caller gave.
    module.sprites.clear();
    for (Object* object : list)
    {
        UVModule::SpriteData entry;
        // The entry refers to a plain Object, which is what lets the tests put a null or a texture
        // where a sprite belongs.
        entry.sprite = PPtr<Object>(object);
        module.sprites.push_back(entry);
    }
}

TEST(UVModule, SpriteFramesKeepTheirRectanglesAspectAndTexture)
{
    SpriteSheet sheet;
    Texture2D* texture = sheet.NewTexture(256);
    Texture2D* other = sheet.NewTexture(128);
    Object* a = sheet.NewSprite(texture, Rectf(0, 0, 64, 64));
    Object* b = sheet.NewSprite(texture, Rectf(64, 0, 64, 64), Vector2f(0.0f, 0.0f));
    Object* c = sheet.NewSprite(texture, Rectf(128, 0, 128, 64));
    Object* elsewhere = sheet.NewSprite(other, Rectf(0, 0, 32, 32));

    UVModule module(kMemParticles);
    module.SetEnabled(true);
    module.mode = 1;
    SetSprites(module, {a, b, c});
    // The rectangles are built in this call, so it must be repeated after each change of the
    // sprite list before they are read. A null renderer is accepted.
    module.PrepareForRender(nullptr);
    ASSERT_EQ(3u, module.spriteRects.size());
    EXPECT_EQ(3, module.GetFrameCount());
    // Pixel edges divided by the texture's 256, stored as left, bottom, right, top. Sprite c spans
    // x 128 to 256 and y 0 to 64, which gives 0.5, 0, 1, 0.25.
    const Vector4f rects[3] = {Vector4f(0, 0, 0.25f, 0.25f), Vector4f(0.25f, 0, 0.5f, 0.25f),
                               Vector4f(0.5f, 0, 1, 0.25f)};
    // Scales compare each sprite with the first one. Sprite c is 128 by 64 against 64 by 64, so it
    // is drawn twice as wide and equally high.
    const Vector2f scales[3] = {Vector2f(1, 1), Vector2f(1, 1), Vector2f(2, 1)};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rects[i], module.spriteRects[i].uvRect) << i;
        EXPECT_EQ(scales[i], module.spriteRects[i].sizeScale) << i;
    }
    EXPECT_EQ(Vector2f(0.0f, 0.0f), module.spriteRects[0].pivotOffset);
    // The offset is measured from the middle: a pivot at the corner (0, 0) gives 0.5 on both axes,
    // a centred pivot gives 0.
    EXPECT_EQ(Vector2f(0.5f, 0.5f), module.spriteRects[1].pivotOffset);
    EXPECT_TRUE(module.hasCustomMainTexture);

    // A null entry and a texture (not a sprite) are skipped; sprites on two textures all show the first.
    SetSprites(module, {nullptr, texture, b});
    module.PrepareForRender(nullptr);
    EXPECT_EQ(1u, module.spriteRects.size());
    SetSprites(module, {a, elsewhere});
    module.PrepareForRender(nullptr);
    ASSERT_EQ(2u, module.spriteRects.size());
    EXPECT_EQ(module.spriteRects[0].uvRect, module.spriteRects[1].uvRect);

    // A first sprite without width scales every frame by 1, not infinitely.
    Object* thin = sheet.NewSprite(texture, Rectf(0, 0, 0, 64));
    SetSprites(module, {thin, c});
    module.PrepareForRender(nullptr);
    EXPECT_EQ(Vector2f(1.0f, 1.0f), module.spriteRects[1].sizeScale);

    // No usable sprite: one empty rectangle, and the override goes.
    SetSprites(module, {});
    module.PrepareForRender(nullptr);
    // One entry remains even for an empty list, so code that looks up frame 0 still finds a
    // rectangle.
    ASSERT_EQ(1u, module.spriteRects.size());
    EXPECT_EQ(Vector4f(0, 0, 0, 0), module.spriteRects[0].uvRect);
    EXPECT_FALSE(module.hasCustomMainTexture);
}

TEST(UVModule, TheRendererDrawsWithTheSpritesTextureUntilSpriteModeEnds)
{
    SpriteSheet sheet;
    Texture2D* texture = sheet.NewTexture(64);
    GameObject* go = CreateGameObject("sprites", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
    ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
    UVModule& module = go->QueryComponent<ParticleSystem>()->GetModules().uv;
    module.SetEnabled(true);
    module.mode = 1;
    SetSprites(module, {sheet.NewSprite(texture, Rectf(0, 0, 32, 32))});
    module.PrepareForRender(&renderer);
    // ASSERT stops the test here, since the pointer is used two lines further down.
    ASSERT_NE(nullptr, renderer.GetOwnProperties());
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    EXPECT_GE(renderer.GetOwnProperties()->FindTexturePropertyIndex(mainTex), 0);
    // Changing the mode alone does not touch the renderer. The next PrepareForRender removes the
    // texture, and as nothing else was set the renderer is left with no property sheet at all.
    module.mode = 0;
    module.PrepareForRender(&renderer);
    EXPECT_EQ(nullptr, renderer.GetOwnProperties());
    EXPECT_FALSE(module.hasCustomMainTexture);
    DestroyObjectHighLevel(go);
}

TEST(UVModule, AFrameValueOfOneStaysOnTheLastFrame)
{
    struct Case
    {
        float value, count;
        // The index is value times count, cut to a whole number and held between 0 and count - 1.
        // So 0.9999 of 16 is 15.998 and gives 15, 1 of 3 is 3 and gives 2, and -0.5 of 4 is held
        // at 0.
        int want;
    } cases[] = {{0.0f, 16.0f, 0}, {0.9999f, 16.0f, 15}, {1.0f, 16.0f, 15}, {1.0f, 3.0f, 2}, {-0.5f, 4.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.want, ParticleFrameIndex(c.value, c.count)) << c.value << " of " << c.count;
}
} // namespace uv_module_tests
