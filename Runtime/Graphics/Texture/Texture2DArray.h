#pragma once
// Stacks of equally sized 2D images in one CPU block, uploaded in one call:
// Texture2DArray (depth slices) and CubemapArray (cubemaps of six square
// faces; the element is one face). A texture that is not readable drops its
// block once uploaded.
//
//   Texture2DArray* a = Object::Produce<Texture2DArray>();
//   a->InitTexture(32, 32, 4, kTexFormatRGBA32, true);    // 4 slices of 6 mips, 0xFF-filled
//   a->UpdateImageData(true);                              // rebuild mips, upload
//
// Main thread, except the load path's threaded awake.
#include "Runtime/Graphics/Texture/Texture.h"

#include <cstdint>

class Texture2DArray : public Texture
{
    DECLARE_RUNTIME_CLASS(Texture2DArray, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode);
    ~Texture2DArray() override;
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& instruction, uint32_t value) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }

    // False, with a logged error and the texture unchanged, where the device has
    // no 2D arrays, the format is invalid, a size is out of range or the total
    // reaches 2 GB.
    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps);
    void UploadTexture();
    void UpdateImageData(bool rebuildMips);
    virtual void RebuildMipMap();
    void DeleteGfxTexture();

    bool CanReuploadDataToGfxDevice() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim2DArray; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImageImpl(ImageReference* dest, int blitMode, bool useSourceMip, int imageIndex) const override;

    TextureFormat GetTextureFormat() const { return m_Format; }
    uint8_t* GetRawImageData() { return m_Data; }
    const uint8_t* GetRawImageData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    // One slice (one face for cubemap arrays) with all its mips.
    uint32_t GetSliceDataSize() const { return m_SliceDataSize; }
    bool IsUploaded() const { return m_IsUploaded; }

protected:
    // The device can take this kind.
    virtual bool IsKindSupported() const;
    virtual void UploadToDevice(const uint8_t* data, GraphicsFormat format);
    virtual const char* KindName() const { return "2DArray"; }
    // The checks and allocation of both kinds: `count` stacks of `layersPerCount` layers.
    bool InitLayers(const char* kind, bool supported, int width, int height, int count, const char* countName,
                    int layersPerCount, TextureFormat format, bool mipmaps);
    // Installs a new block (the old one freed, the device texture deleted).
    void InstallData(uint8_t* data, uint32_t dataSize, uint32_t sliceSize);
    void FreeData();
    // Ends a record read: refuses stored sizes that disagree with the record.
    bool ValidateReadData(uint32_t storedDataSize, uint32_t byteCount, const char* className);
    template <class TransferFunction>
    void TransferPixels(TransferFunction& transfer, uint32_t storedDataSize, const char* className);

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0; // layers: slices, or cubemaps x 6
    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_SliceDataSize = 0;
    bool m_IsUploaded = false;
    bool m_IsReadable = true;
};

// Cubemaps of one face size stacked; its layers are cubemap count x 6.
class CubemapArray : public Texture2DArray
{
    DECLARE_RUNTIME_CLASS(CubemapArray, Texture2DArray)
    DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);
    ~CubemapArray() override;

    // The face edge is the width; the height is only range-checked.
    bool InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps);
    void RebuildMipMap() override;
    TextureDimension GetDimension() const override { return kTexDimCubeArray; }
    virtual int GetCubemapCount() const { return m_Depth / 6; }

protected:
    bool IsKindSupported() const override;
    void UploadToDevice(const uint8_t* data, GraphicsFormat format) override;
    const char* KindName() const override { return "CubemapArray"; }
};

// Whether the device samples 2D arrays and cubemap arrays.
bool HasTexture2DArraySupport();
bool HasCubemapArraySupport();
