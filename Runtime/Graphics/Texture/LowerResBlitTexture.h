#pragma once
// A texture without pixels of its own that stands for a native texture of the
// platform layer: when the game renders below the screen's resolution, the
// shell's blit to the back buffer wraps the rendered surface's native texture in
// it so that the blit shader can sample it.
//
//   LowerResBlitTexture* blit = Object::Produce<LowerResBlitTexture>();
//   blit->UpdateFromNative(kGfxRendererOpenGLES3x, glName, 960, 540);   // binds its id to glName
//   properties.SetTexture(name, MakeTextureRef(blit));
//
// Main thread.
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <cstdint>

class LowerResBlitTexture : public Texture
{
    DECLARE_RUNTIME_CLASS(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;
    // Installs the screen manager's factory of its blit texture.
    static void InitializeClass();
    static void CleanupClass();
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    // Unbinds the native texture from the id, then the texture's own clean-up.
    void MainThreadCleanup() override;
    void ApplySettings() override {}
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImageImpl(ImageReference*, int, bool, int) const override { return false; }
    virtual size_t GetStorageMemorySize() const { return 0; }

    // Takes the native texture's size (the texel height negated on Metal, whose
    // origin is at the top) and binds the texture's id to it through the device.
    // `renderingApi` is a GfxDeviceRenderer.
    void UpdateFromNative(int renderingApi, intptr_t nativeTexture, int width, int height);

private:
    int m_DataWidth = 0;
    int m_DataHeight = 0;
};
