// The text mesh cache, the TextMesh component and the module's start and stop.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace text_mesh_tests
{
using namespace TextRenderingPrivate;
using text_rendering_tests::FakeFont;

const ColorRGBA32 kWhite(255, 255, 255, 255);

// The mesh cache is static and ages its entries by frame count, so each test gets its own time
// manager, published in the manager context, and leaves the cache empty for the next.
class TextMeshCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMax = GetGraphicsCaps().m_MaxTextureSize;
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        m_Time = Object::Produce<TimeManager>();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        // Flushed first, while the font that the entries were made from and the time manager both
        // still exist.
        TextMeshGeneratorImpl::Flush();
        // Taken out of the context before it is destroyed, so that the context does not point at a
        // dead object.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        GetGraphicsCaps().m_MaxTextureSize = m_SavedMax;
    }
    // Steps frame by frame until the count is reached, and does nothing if it already has been.
    // The loop ends because Update raises the frame count.
    void AdvanceTo(int frame)
    {
        while (m_Time->GetFrameCount() < frame)
            m_Time->Update();
    }
    // Fixes all arguments but four, so two calls differ just in text, anchor, colour or size. The
    // reference points at the cached entry itself, which lets tests compare addresses.
    TextMeshGeneratorImpl& Get(const char* text, int anchor = 0, ColorRGBA32 color = kWhite, int size = 0)
    {
        return TextMeshGeneratorImpl::Get(UTF16String(text), &font.impl(), anchor, 0, 0.0f, 4.0f, 1.0f, true, false,
                                          color, 1.0f, size, 0);
    }

    FakeFont font;
    TimeManager* m_Time = nullptr;

private:
    int m_SavedMax = 0;
};

// The entry was last used in frame 100. In frame 105 its age is 5 and it stays; in 106 the age is
// 6 and it goes. The loop does not request it again, since that would count as a use.
TEST_F(TextMeshCache, EntriesUnusedForMoreThanFiveFramesAreDropped)
{
    AdvanceTo(100);
    Get("Orrery");
    for (int frame = 101; frame <= 105; frame++)
    {
        AdvanceTo(frame);
        TextMeshGeneratorImpl::GarbageCollect();
        EXPECT_EQ(1u, TextMeshGeneratorImpl::GetCacheSize()) << frame;
    }
    AdvanceTo(106);
    TextMeshGeneratorImpl::GarbageCollect();
    EXPECT_EQ(0u, TextMeshGeneratorImpl::GetCacheSize());
}

TEST_F(TextMeshCache, AnchorNineMatchesAnyAndColoursMakeNewEntries)
{
    TextMeshGeneratorImpl& lowerRight = Get("a", 8);
    // Asking for anchor 9 finds the entry made for anchor 8 instead of adding one.
    EXPECT_EQ(&lowerRight, &Get("a", 9));
    EXPECT_EQ(1u, TextMeshGeneratorImpl::GetCacheSize());
    TextMeshGeneratorImpl& fresh = Get("b", 9);
    // With no entry to match, anchor 9 cannot be stored as it is and the new entry takes anchor 0.
    EXPECT_EQ(0, fresh.GetAnchor());
    TextMeshGeneratorImpl& red = Get("a", 8, ColorRGBA32(255, 0, 0, 255));
    // The comparison relies on entries keeping their address while others are added.
    EXPECT_NE(&lowerRight, &red);
    EXPECT_EQ(3u, TextMeshGeneratorImpl::GetCacheSize());
}

TEST_F(TextMeshCache, TheMeshHoldsTheLayout)
{
    TextMeshGeneratorImpl& entry = Get("<color=#FF0000FF>ab</color>");
    Mesh* mesh = entry.GetMesh();
    ASSERT_NE(nullptr, mesh);
    // The opening tag has 17 characters, the letters 2 and the closing tag 8; with the end of the
    // text that makes 28 quads. The 12 indices below draw just the two letters.
    EXPECT_EQ(4u * 28u, mesh->GetVertexCount());
    std::vector<uint32_t> indices;
    mesh->GetIndices(indices, 0, false);
    EXPECT_EQ(12u, indices.size());
    EXPECT_FLOAT_EQ(10.0f, mesh->GetBounds().m_Center.x); // bounds (0, 0, 20, 16)
    EXPECT_FLOAT_EQ(8.0f, mesh->GetBounds().m_Extent.y);
    EXPECT_EQ(0, entry.GetCursorIndexAtPosition(Rectf(0, 0, 100, 100), Vector2f(-5.0f, 5.0f)));
    // The pen before the b is at x 10 and index 18, the one after it at 20. The point at 14 is
    // closer to the first. A point left of the text, as above, gives index 0.
    EXPECT_EQ(18, entry.GetCursorIndexAtPosition(Rectf(0, 0, 100, 100), Vector2f(14.0f, 5.0f)));
    EXPECT_EQ(0, Get("").GetCursorIndexAtPosition(Rectf(0, 0, 100, 100), Vector2f(14.0f, 5.0f)));
}

TEST_F(TextMeshCache, StaticFontsWarnAboutOverrides)
{
    // This setting makes the fake font count as static, so the size of 20 passed below cannot be
    // honoured and must be reported.
    font.impl().m_ConvertCase = 0;
    LogCapture log;
    Get("a", 0, kWhite, 20);
    EXPECT_EQ(1u, log.CountContaining("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshCache, TextMeshAnchorsItsMeshAtTheOrigin)
{
    TextMesh* text = Object::Produce<TextMesh>();
    text->Reset();
    text->SetFont(PPtr<TextRendering::Font>(font.font));
    text->SetAnchor(8);            // lower right
    text->SetCharacterSize(10.0f); // with pixel scale 0.1: one unit per pixel
    text->SetText("ab");
    const AABB& bounds = text->GetMesh()->GetBounds();
    // Lower right at the origin means that the largest x and the smallest y are both 0. The
    // tolerance is there because the pixel scale of 0.1 has no exact float value.
    EXPECT_NEAR(0.0f, bounds.m_Center.x + bounds.m_Extent.x, 1e-4f);
    EXPECT_NEAR(0.0f, bounds.m_Center.y - bounds.m_Extent.y, 1e-4f);
    EXPECT_NEAR(20.0f, 2.0f * bounds.m_Extent.x, 1e-4f);

    const size_t entries = TextMeshGeneratorImpl::GetCacheSize();
    text->SetText("ab"); // unchanged: nothing to do
    EXPECT_EQ(entries, TextMeshGeneratorImpl::GetCacheSize());
    text->SetColor(ColorRGBA32(0, 255, 0, 255));
    // The colour is part of what identifies an entry, so a new colour adds one while the old entry
    // stays until it ages out or is flushed.
    EXPECT_EQ(entries + 1, TextMeshGeneratorImpl::GetCacheSize());
    DestroySingleObject(text);
}

// Follows the module from start to stop: it publishes its interface and callbacks, reacts to the
// device and load events, and takes every registration back.
TEST_F(TextMeshCache, ModulePublishesItselfAndRebuildsFontsThroughTheDeviceList)
{
    InitializeTextRenderingModule();
    TextRendering::ITextRendering* module = TextRendering::GetITextRendering();
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect);

    const UTF16 a = 'a';
    // Fills the glyph records first, so that finding them empty after the callback proves that the
    // font was rebuilt.
    font.impl().CacheFontForText(&a, 1, 16, 1.0f, 0, nullptr);
    EXPECT_FALSE(font.impl().m_CharacterRects.empty());
    Get("cached");
    GfxDeviceResourceCallbacks::InitializeGfxDeviceResourcesCallbacks().Invoke(); // LoadAllFonts
    EXPECT_TRUE(font.impl().m_CharacterRects.empty());
    EXPECT_EQ(0u, TextMeshGeneratorImpl::GetCacheSize()); // re-applying meshes flushed the cache

    // Refills the cache that the device callback has just emptied; otherwise the check after the
    // load event would pass without any flush.
    Get("cached");
    GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
    EXPECT_EQ(0u, TextMeshGeneratorImpl::GetCacheSize());

    const UTF16String text("aaaa");
    // Two letters take 20 of the 25 units and a third would need 30.
    EXPECT_EQ(2, module->FontGetNumCharactersThatFitWithinWidth(font.font, text, 25.0f, 16, 0));

    CleanupTextRenderingModule();
    EXPECT_EQ(nullptr, TextRendering::GetITextRendering());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect);
    // Zero shows that the module has unregistered. It also requires that nothing else has
    // registered with this list in the test process.
    EXPECT_EQ(0u, GfxDeviceResourceCallbacks::InitializeGfxDeviceResourcesCallbacks().GetNumRegistered());
}
} // namespace text_mesh_tests
