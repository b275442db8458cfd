/*
 * Sizes, fills and uploads a cube texture on top of Texture2D, whose pixel data holds the six
 * faces one after another. InitTexture rejects bad sizes before the base class allocates,
 * RebuildMipMap works on the CPU pixels, and UploadTexture passes the block to UploadCubemapData,
 * which decompresses crunched data first. Streamed textures take another path:
 * UpdateFileTextureUploadInstruction describes a file read instead. Both paths set the wrap modes
 * to 1 and mark the texture uploaded.
 */
#include "Runtime/Graphics/Texture/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/TextureRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

// Crunched input is decompressed and sent through a second call of this function, so plain data
// has one route to the device. The faces are square, so the height argument is ignored. False
// means that nothing was handed to the device.
bool UploadCubemapData(TextureID textureID, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int width, int,
                       int mipCount, TextureFormat format, TextureUploadFlags uploadFlags, int colorSpace,
                       GfxDevice& device)
{
    if (IsCompressedCrunchTextureFormat(format))
    {
        if (data == nullptr)
            return false;
        // One crunched stream holds all six faces.
        dynamic_array<uint8_t> faces(kMemTempAlloc);
        uint64_t size = dataSize;
        // DecompressCrunch updates size and format to those of its output. The second test makes
        // sure the format really changed, as the call below would otherwise recurse on crunched
        // data.
        if (!DecompressCrunch(data, size, format, mipCount, width, width, Cubemap::kFaceCount, faces) ||
            IsCompressedCrunchTextureFormat(format))
            return false;
        // The face size follows from the decompressed size: 131064 bytes give 21844 per face. Bit
        // 0 of the flags is cleared for this copy, which lives in a temporary array that ends with
        // the call.
        return UploadCubemapData(textureID, faces.data(), size, size / Cubemap::kFaceCount, width, width, mipCount, format,
                                 TextureUploadFlags(uploadFlags & ~1u), colorSpace, device);
    }
    // The device takes both sizes as int, so larger data is refused before the casts below could
    // overflow.
    if (data == nullptr || dataSize > 0x7FFFFFFFull || faceSize > dataSize)
        return false;
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, colorSpace != 0);
    device.UploadTextureCube(textureID, data, int(dataSize), int(faceSize), width, graphicsFormat, mipCount,
                             uploadFlags);
    return true;
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    m_SourceTextures.resize_initialized(kFaceCount);
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int width, int height, TextureFormat format, EInitFlags flags, int, int mipCount,
                          intptr_t nativeTexture, TextureDimension)
{
    const bool withMips = (flags & kMipmapMask) != 0 && mipCount != 1;
    // Both size checks come before the base call, so a refused size does not reach the allocation.
    // A 100 x 100 request passes this one only if such sizes are allowed with the wanted mips.
    if ((!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height)) && !IsNPOTTextureAllowed(withMips))
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture, kTexDimCUBE))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

void Cubemap::UploadTexture(int)
{
    if (m_TextureData == nullptr || m_TextureData->m_Data.empty())
        return;
    // Fewer than six faces would be read past the data's end.
    if (GetGPUWidth() != GetGPUHeight() || GetImageCount() != kFaceCount || m_TextureData->m_ImageCount != kFaceCount)
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        return;
    }
    UnshareTextureData();
    SharedTextureData* data = m_TextureData;
    // This extra reference is for the device: ReleaseSharedTextureData takes it over after a
    // successful upload, and the failure path drops it by hand.
    data->AddRef();
    const uint64_t faceSize = data->m_ImageSize;
    const uint64_t dataSize =
        IsCompressedCrunchTextureFormat(data->m_Format) ? uint64_t(m_CompleteImageSize) : faceSize * kFaceCount;
    GfxDevice& device = GetUncheckedGfxDevice();
    if (!UploadCubemapData(GetTextureID(), data->m_Data.data(), dataSize, faceSize, GetGPUWidth(), GetGPUHeight(),
                           m_MipCount, data->m_Format, 1, GetActiveTextureColorSpace(), device))
    {
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        data->Release();
        return;
    }
    device.ReleaseSharedTextureData(data);
    RegisterTextureID(GetTextureID(), this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    ApplySettings();
    m_IsUploaded = true;
    device.SetTextureName(GetTextureID(), GetName());
    // The texture's own reference goes last, when nothing below needs the CPU pixels. Later
    // uploads and mip rebuilds return early on the null pointer.
    if (!m_IsReadable)
    {
        m_TextureData->Release();
        m_TextureData = nullptr;
    }
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap() || m_TextureData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TextureData->m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TextureData->m_ImageCount != kFaceCount)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Mips are written in place, so data shared with another owner must be split off first.
    UnshareTextureData();
    for (int face = 0; face < kFaceCount; ++face)
        CreateMipMap(m_TextureData->GetImagePointer(face), m_TextureData->m_Width, m_TextureData->m_Height, 1,
                     m_TextureData->m_Format);
}

void Cubemap::UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& i, uint32_t)
{
    i.format = m_TextureFormat;
    i.path = StreamedResourcePath(m_StreamData);
    i.fileOffset = m_StreamData.offset;
    // One read of every face: the upload splits it by the face size.
    i.readSize = uint64_t(m_CompleteImageSize) * uint64_t(std::max(m_ImageCount, 0));
    // This stays the size of one face while the count is 1, so six faces of 21844 bytes give a
    // readSize of 131064.
    i.imageSize = uint64_t(m_CompleteImageSize);
    i.imageCount = 1;
    i.width = m_Width;
    i.height = m_Height;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    // Three two-bit fields from bit 25 up get the value 1, in step with the wrap settings above:
    // 0x7E000000 is cleared, 0x2A000000 is set and the other bits stay.
    i.packed = (i.packed & ~(0x3Fu << 25)) | (1u << 25) | (1u << 27) | (1u << 29);
    if (HasMipMap())
        i.flags |= FileAssetUploadInstruction::kHasMips;
    m_IsUploaded = true;
}

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields, so changing it would misread
    // existing binary data.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(Cubemap)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
