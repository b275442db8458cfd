#pragma once
// The texture of one output of a procedural material. It shows a 1x1 opaque
// blue placeholder until something was generated, baked pixels stored in the
// asset, or the pixels the procedural-texture kit generated; its output
// description (ProceduralTextureData) travels with the material's state to the
// worker and back.
//
//   texture->UploadSubstanceTexture(kitTexture);   // a generated result, main thread
//   texture->GetPixels32(0, 0, w, h, colours);      // raw output of a readable material
//   ProceduralTexture* copy = texture->Clone(clonedMaterial);
//
// Main thread, except AwakeFromLoadThreaded (the loading thread).
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class ProceduralMaterial;

enum ProceduralUploadState
{
    kProceduralNothingUploaded = 0,
    kProceduralPlaceholderUploaded = 1,
    kProceduralBakedUploaded = 3,
    kProceduralGeneratedUploaded = 4,
};

enum ProceduralOutputFlags : uint32_t
{
    kProceduralOutputOnDevice = 0x2,
    kProceduralOutputCloneToAwake = 0x4,
    kProceduralOutputCloneSource = 0x8,
};

// Format field: 0 compressed with alpha, 1 raw, 2 compressed without alpha, 3 uncompressed.
TextureFormat GetProceduralGenerationFormat(int format);
// The kit's pixel-format code asked for a texture format, and the texture format a
// received code stands for (false for a code outside the table).
int GetSubstanceKitFormatCode(TextureFormat format);
bool GetTextureFormatFromSubstanceKitCode(int code, TextureFormat& format);

struct ProceduralTextureData
{
    void CopyFromData(const ProceduralTextureData& other) { *this = other; }
    uint32_t GetPackageUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t GetLinkedUID() const { return uint32_t(substanceTextureUID); }
    void SetLinkedUID(uint32_t uid) { substanceTextureUID = (substanceTextureUID & ~0xFFFFFFFFull) | uid; }
    uint32_t GetAlphaSourcePackageUID() const { return uint32_t(alphaSourceUID >> 32); }
    uint32_t GetAlphaSourceLinkedUID() const { return uint32_t(alphaSourceUID); }
    void SetAlphaSourceLinkedUID(uint32_t uid) { alphaSourceUID = (alphaSourceUID & ~0xFFFFFFFFull) | uid; }

    int32_t textureInstanceID = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    int32_t alphaSource = 0;
    uint32_t linkerSourceUID = 0;
    TextureFormat generationFormat = TextureFormat(0);
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t uploadState = kProceduralNothingUploaded;
    bool ready = false;
    int32_t usageMode = 0;
};

class ProceduralTexture : public Texture
{
    DECLARE_RUNTIME_CLASS(ProceduralTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct TextureParameters
    {
        DECLARE_SERIALIZE(TextureParameters)
        int32_t width = 0;
        int32_t height = 0;
        int32_t mipLevels = 0;
        int32_t textureFormat = 66; // past the last format: none
        bool operator==(const TextureParameters& other) const
        {
            return width == other.width && height == other.height && mipLevels == other.mipLevels &&
                   textureFormat == other.textureFormat;
        }
    };

    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return false; }

    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int GetDataWidth() const override { return m_TextureParameters.width; }
    int GetDataHeight() const override { return m_TextureParameters.height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* dest, int blitMode, bool useSourceMip, int imageIndex) const override;

    void UploadSubstanceTexture(SubstanceTexture_& texture);
    void UploadBakedTexture();
    void UploadWaitingTexture();
    void RemoveTexture();
    // The whole baked RGBA image into `colors`, which holds width x height pixels;
    // refused when that is not the baked size.
    bool GetPixels32(int x, int y, int width, int height, ColorRGBA32* colors) const;
    ProceduralTexture* Clone(ProceduralMaterial* material);
    void AwakeClone();
    void OnSyncMaterial(ProceduralTextureData& description);

    ProceduralMaterial* GetOwnerMaterial() const;
    void SetOwnerMaterial(ProceduralMaterial* material);
    ProceduralMaterial* GetSubstanceMaterial() const;
    void SetSubstanceMaterial(ProceduralMaterial* material);
    ProceduralTextureData& GetOutputData() { return m_OutputData; }
    const ProceduralTextureData& GetOutputData() const { return m_OutputData; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(const std::vector<uint8_t>& bytes, const TextureParameters& parameters);
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    bool HasGeneratedContent() const { return m_HasGeneratedContent; }
    TextureID GetClonedFromTextureID() const { return m_ClonedFromTextureID; }

private:
    void UploadPixels(const uint8_t* data, uint64_t size, const TextureParameters& parameters);
    void UpdateFormatAndUsage();
    int UploadColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    PPtr<ProceduralMaterial> m_OwnerMaterial;
    TextureParameters m_TextureParameters;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_ClonedFromTextureID;
    ProceduralTextureData m_OutputData;
    bool m_HasGeneratedContent = false;
};
