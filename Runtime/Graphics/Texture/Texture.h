#pragma once
// The base of every texture kind: the device id, sampler settings, colour space
// and usage mode, the streamed-data location, mip count and texel size, and the
// interface through which the engine asks any texture for its size and
// sampling and unloads it from or re-uploads it to the device. Also the
// process-wide state: the registry from id to texture, the master texture
// limit (top mips skipped at upload) and the anisotropic policy.
//
//   Texture* t = Texture::FindTextureByID(id);          // an uploaded texture, or null
//   Texture::SetMasterTextureLimit(1, true);             // re-uploads every texture a level down
//   Texture::SetAnisoLimit(Texture::kForceEnableAnisotropicFiltering);   // levels 9 to 16
//   texture->SetWrapMode(1);                             // clamp, applied to the device at once
//
// Main thread, except construction (any thread that owns the new object).
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <cstdint>
#include <map>

struct TextureRef;
struct SharedTextureData;
struct FileAssetUploadInstruction;

inline bool IsPowerOfTwoSize(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
// The smallest power of two at or above the value (1 for values below 2).
inline int NextPowerOfTwoSize(int value)
{
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

// How the data of a texture is meant; 6 makes the padded or scaled copy the texture's GPU image.
typedef int32_t TextureUsageMode;

class Texture : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum AnisotropicFiltering
    {
        kDisableAnisotropicFiltering = 0,
        kEnableAnisotropicFiltering = 1,
        kForceEnableAnisotropicFiltering = 2
    };

    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;
    static void InitializeClass();
    static void CleanupClass();

    // Unregisters the id, unbinds it from the global shader properties and frees it.
    void MainThreadCleanup() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    // Tells the device the new name of a texture that has an id.
    void SetName(const char* name) override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The id the device and the property sheets know the texture by, made with the object.
    TextureID GetTextureID() const { return m_TextureID; }

    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TextureID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetNpotTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual ShadowSamplingMode GetShadowSamplingMode() const { return kShadowSamplingNone; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNPOTAllowed() const { return false; }
    virtual bool CanReuploadDataToGfxDevice() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual bool IsBoundMultisampled() const { return false; }
    virtual int GetDataWidth() const { return 0; }
    virtual int GetDataHeight() const { return 0; }
    virtual int GetTextureLayerCount() const { return 1; }
    virtual TextureDimension GetDimension() const { return kTexDim2D; }
    virtual int GetVRUsage() const { return 0; }
    // False without streamed data; otherwise registers the texture, finishes its
    // pending upload at once when the fence has not completed, and reports success.
    virtual bool VerifyFileTextureUploadCompletion();
    // Loading thread: queues the upload of pixels streamed from the resource file
    // (nothing without one); `value` is the kind's own (mips to skip, or the mip count).
    void CreateFileTextureUploadInstruction(TextureUploadFlags flags, uint32_t value);
    // Fills the kind's part of a queued upload.
    virtual void UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& /*instruction*/, uint32_t /*value*/) {}
    const AsyncFence& GetUploadFence() const { return m_UploadFence; }
    virtual bool GetIsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool /*forceUnloadAll*/) {}
    virtual void UploadToGfxDevice() {}
    // Copies one image of the texture into `dest` (false when it has none).
    virtual bool ExtractImageImpl(ImageReference* /*dest*/, int /*blitMode*/, bool /*useSourceMip*/,
                                  int /*imageIndex*/) const
    {
        return false;
    }

    // 1 / GPU width and height; the height is negative while the texture is
    // sampled upside down (render textures on devices with the origin at the top).
    float GetTexelSizeX() const { return GetGPUWidth() > 0 ? 1.0f / float(GetGPUWidth()) : 1.0f; }
    float GetTexelSizeY() const
    {
        return (GetGPUHeight() > 0 ? 1.0f / float(GetGPUHeight()) : 1.0f) * (m_TexelHeightFlipped ? -1.0f : 1.0f);
    }

    // Each setter stores a changed value and applies the settings; an equal value does nothing.
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    void SetFilterMode(int mode);
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    void SetAnisoLevel(int level);
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    void SetMipMapBias(float bias);
    // Sets wrap U, V and W.
    void SetWrapMode(int mode);
    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    void SetUsageMode(TextureUsageMode mode);
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }
    void SetStoredColorSpace(TextureColorSpace space);
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace space) { m_ColorSpace = space; }
    // The stored colour space while rendering is linear, else 0.
    int GetActiveTextureColorSpace() const;
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // Where the pixels lie in a resource file; a texture with a path writes none inline.
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }

    // False for an object not loaded from a file.
    bool QueryPersistentManagerForDataAvailability() const;

    static Texture* FindTextureByID(TextureID id);
    static void RegisterTextureID(TextureID id, Texture* texture);
    static void UnregisterTextureID(TextureID id);
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    // Unloads and/or re-uploads every loaded texture, by instance id.
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    static void SetAnisoLimit(int setting);
    static int GetAnisoLimit();
    // The quality level's texture values (textureQuality, anisotropicTextures).
    static void ApplyQualitySettings();

protected:
    // Reloads an object that keeps neither CPU data nor readability from its
    // file; true when it did (the load uploaded it).
    bool ReloadFromStorageIfNeeded(const SharedTextureData* data, bool readable);
    static void SetAnisoLimitEnumImpl(int setting, bool force);

    TextureSettings m_TextureSettings;
    SharedTextureData* m_TextureData = nullptr;
    TextureUsageMode m_UsageMode = 0;
    TextureColorSpace m_ColorSpace = TextureColorSpace(0);
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    StreamingInfo m_StreamData;
    bool m_TexelHeightFlipped = false;
    FileAssetUploadInstruction* m_UploadInstruction = nullptr;
    AsyncFence m_UploadFence;

private:
    TextureID m_TextureID;
};

// What a property sheet binds of a texture: its id, shape, texel size and decode
// values; a null or memoryless texture binds none.
TextureRef MakeTextureRef(const Texture* texture);
