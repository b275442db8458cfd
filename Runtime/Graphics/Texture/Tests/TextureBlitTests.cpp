/*
 * Checks that a ScreenManager creates its blit texture on the first request, returns the same one
 * later, and shares it with no other manager.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

namespace texture_blit_tests
{
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

TEST(TextureBlitTest, TheScreenManagerMakesOneHiddenBlitTextureOnFirstUse)
{
    FixedScreen screen;
    LowerResBlitTexture* blit = screen.GetBlitTexture();
    ASSERT_NE(nullptr, blit);
    EXPECT_EQ(blit, screen.GetBlitTexture());
    EXPECT_EQ(Object::kHideAndDontSave, blit->GetHideFlags());
    // The texture starts without a size; making it allocates no texels.
    EXPECT_EQ(0, blit->GetDataWidth());
    FixedScreen other;
    EXPECT_NE(blit, other.GetBlitTexture()) << "each manager keeps its own";
    DestroySingleObject(other.GetBlitTexture());
    DestroySingleObject(blit);
}
} // namespace texture_blit_tests
