#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() = default;

void LowerResBlitTexture::MainThreadCleanup()
{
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
