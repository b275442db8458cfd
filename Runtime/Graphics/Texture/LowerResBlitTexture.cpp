/*
 * Supplies the screen manager with a texture that owns no pixels and borrows a native one.
 * InitializeClass installs the factory, UpdateFromNative points the texture's id at a native
 * texture and takes over its size, and MainThreadCleanup undoes the binding.
 */
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() = default;

namespace
{
LowerResBlitTexture* CreateBlitTexture()
{
    LowerResBlitTexture* texture = Object::Produce<LowerResBlitTexture>();
    if (texture == nullptr)
        return nullptr;
    // Reset and the awake call complete the new object before the screen manager receives it.
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(Object::kHideAndDontSave);
    return texture;
}
} // namespace

void LowerResBlitTexture::InitializeClass()
{
    ScreenManager::SetBlitTextureFactory(CreateBlitTexture);
}

void LowerResBlitTexture::CleanupClass()
{
    ScreenManager::SetBlitTextureFactory(nullptr);
}

void LowerResBlitTexture::MainThreadCleanup()
{
    // Unbinding needs the id, so it runs before the base class clean-up.
    if (GetTextureID().IsValid())
        GetGfxDevice().UnregisterNativeTexture(GetTextureID());
    Texture::MainThreadCleanup();
}

void LowerResBlitTexture::UpdateFromNative(int renderingApi, intptr_t nativeTexture, int width, int height)
{
    m_DataWidth = width;
    m_DataHeight = height;
    m_TexelHeightFlipped = renderingApi == kGfxRendererMetal;
    GetGfxDevice().RegisterNativeTexture(GetTextureID(), nativeTexture, kTexDim2D);
}

IMPLEMENT_REGISTER_CLASS(LowerResBlitTexture)
