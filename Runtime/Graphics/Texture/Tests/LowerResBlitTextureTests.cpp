// The lower-resolution blit texture: a native texture's stand-in.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

namespace lower_res_blit_texture_tests
{
// The texture keeps one id for its whole life while the native texture behind it changes. Each
// UpdateFromNative points the id at another native handle and recomputes size and texel size, and
// destruction removes the mapping, so the last query returns 0.
TEST(LowerResBlitTextureTest, BindsItsIdToTheNativeTextureUntilDestroyed)
{
    // The id map is shared state that may already be running, so the test sets it up and cleans it
    // up only if it found none.
    const bool initialized = TextureIdMap::IsInitialized();
    if (!initialized)
        TextureIdMap::Initialize();
    LowerResBlitTexture* texture = Object::Produce<LowerResBlitTexture>();
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(Orrery::TypeHasAttribute<HasNoReferencesAttribute>(texture->GetType()));
    // Copied out because the last check needs the id after the texture is gone.
    const TextureID id = texture->GetTextureID();
    texture->UpdateFromNative(kGfxRendererOpenGLES3x, 0x1234, 960, 540);
    EXPECT_EQ(0x1234, TextureIdMap::QueryNativeTexture(id));
    EXPECT_EQ(960, texture->GetDataWidth());
    EXPECT_EQ(540, texture->GetDataHeight());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    EXPECT_FLOAT_EQ(1.0f / 960.0f, texture->GetTexelSizeX());
    EXPECT_FLOAT_EQ(1.0f / 540.0f, texture->GetTexelSizeY());
    // UpdateFromNative received a handle and a size but no pixels, so there is nothing to count or
    // extract.
    EXPECT_EQ(0u, texture->GetStorageMemorySize());
    EXPECT_FALSE(texture->ExtractImageImpl(nullptr, 0, false, 0));
    // Metal's origin is at the top: the texel height is negated.
    texture->UpdateFromNative(kGfxRendererMetal, 0x5678, 100, 50);
    EXPECT_FLOAT_EQ(-1.0f / 50.0f, texture->GetTexelSizeY());
    EXPECT_EQ(0x5678, TextureIdMap::QueryNativeTexture(id));
    DestroySingleObject(texture);
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(id));
    if (!initialized)
        TextureIdMap::Cleanup();
}
} // namespace lower_res_blit_texture_tests
