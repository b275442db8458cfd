/*
 * Holds a volume's texels and mips in one CPU block and mirrors them in a device texture. Sizes
 * are computed in 64 bits and checked before a new block is accepted, both in InitTexture and when
 * a record is read. UploadTexture sends the whole block, then frees it if the texture is not
 * readable, so pixel writes and mip rebuilds have to come first. On the load path Transfer fills
 * the fields, the threaded awake requests a file upload, and AwakeFromLoad uploads from the CPU
 * block only if that request did not complete. m_IsUploaded records that there is a device texture
 * to delete.
 */
#include "Runtime/Graphics/Texture/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

int VolumeSide(int size, int mip)
{
    // Each side halves on its own and stops at 1, so a 16x4x1 volume has a second level of 8x2x1.
    // The test on mip keeps the shift count below the width of int.
    return std::max(1, mip < 31 ? size >> mip : 0);
}

bool IsCompressedForVolume(int f)
{
    // InitTexture and ValidateReadData share this test, so a record cannot bring in a format that
    // InitTexture refuses.
    return f == 10 || f == 11 || f == 12 || (f >= 24 && f <= 36) || (f >= 41 && f <= 59) || f == 64 || f == 65;
}
} // namespace

uint64_t CalculateMipOffset3D(int mipCount, int width, int height, int depth, TextureFormat format)
{
    // Summing the levels below mipCount serves two purposes: a mip index gives that level's start,
    // and the full count gives the total size. For 4x4x4 texels of 4 bytes the levels take 256, 32
    // and 4 bytes, so level 2 starts at 288 and the total is 292.
    const uint64_t bytes = uint64_t(std::max(GetBytesFromTextureFormat(format), 0));
    uint64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
        total +=
            bytes * uint64_t(VolumeSide(width, i)) * uint64_t(VolumeSide(height, i)) * uint64_t(VolumeSide(depth, i));
    return total;
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    // Only the CPU block goes here. The device texture is deleted in MainThreadCleanup.
    FreeData();
}

void Texture3D::MainThreadCleanup()
{
    DeleteGfxTexture();
    Texture::MainThreadCleanup();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Modes 0 and 4 stop here when there is no CPU block. Any other mode goes on to check the file
    // upload.
    if ((int(mode) & ~0x4) == 0 && m_Data == nullptr)
        return;
    if (!VerifyFileTextureUploadCompletion())
        UploadTexture();
    else
    {
        // Streamed pixels went to the device only: no CPU copy is kept.
        FreeData();
        m_DataSize = 0;
    }
}

void Texture3D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    CreateFileTextureUploadInstruction(0, uint32_t(m_MipCount));
}

void Texture3D::UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& i, uint32_t)
{
    i.format = m_Format;
    i.path = StreamedResourcePath(m_StreamData);
    i.fileOffset = m_StreamData.offset;
    i.width = m_Width;
    i.height = m_Height;
    i.depth = m_Depth;
    // The size of crunched data does not follow from the dimensions, so the stored stream size is
    // used. For the rest the size is the sum of the levels.
    i.readSize = IsCompressedCrunchTextureFormat(m_Format)
                     ? m_StreamData.size
                     : CalculateMipOffset3D(i.GetMipCount(), m_Width, m_Height, m_Depth, m_Format);
    if (m_MipCount > 1)
        i.flags |= FileAssetUploadInstruction::kHasMips;
    // Set already when the upload is requested, so that a later DeleteGfxTexture deletes the
    // texture the upload fills.
    m_IsUploaded = true;
}

uint8_t* Texture3D::AllocateTextureData(uint64_t size, TextureFormat format, bool fill)
{
    const uint64_t total = size + uint64_t(std::max(GetBytesFromTextureFormat(format), 0));
    uint8_t* data = AllocateTexturePixels(total);
    if (data != nullptr && fill)
        std::memset(data, 0xCD, size_t(total));
    return data;
}

void Texture3D::FreeData()
{
    // m_DataSize is left as it is. Callers that end up without a block set it to 0 themselves.
    FreeTexturePixels(m_Data);
}

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    const bool pot = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height) && IsPowerOfTwoSize(depth);
    if (!pot && !IsNPOTTextureAllowed(mipmaps))
    {
        ErrorStringObject(Format("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth).c_str(),
                          GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(Format("Invalid texture format (%d) for Texture3D", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if (IsCompressedForVolume(int(format)))
    {
        ErrorStringObject(Format("Texture3D does not support compressed formats (format %d)", int(format)).c_str(),
                          GetInstanceID());
        return false;
    }
    // The unsigned comparison also catches negative sides: -1 becomes 4294967295. The tests
    // against 1 catch zero.
    if (uint32_t(width) > uint32_t(kMaxSize) || uint32_t(height) > uint32_t(kMaxSize) ||
        uint32_t(depth) > uint32_t(kMaxSize) || width < 1 || height < 1 || depth < 1)
    {
        ErrorStringObject(Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width,
                                 height, depth, kMaxSize)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = CalculateMipOffset3D(mipCount, width, height, depth, format);
    // The limit lets the size fit both the uint32_t member and the int that UploadTexture passes
    // on. 1024x1024x512 texels of 4 bytes without mips come to exactly 2^31 bytes and are refused.
    if (size >= (1ull << 31))
    {
        ErrorStringObject(
            Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth).c_str(),
            GetInstanceID());
        return false;
    }
    uint8_t* data = AllocateTextureData(size, format, true);
    if (data == nullptr)
        return false;
    // Nothing is changed until the new block exists, so an earlier return keeps the old texture
    // usable. The old block has to be freed before m_Data is overwritten, and the device texture
    // goes because it has the old size and format.
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    FreeData();
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = uint32_t(size);
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    return true;
}

void Texture3D::UploadTexture()
{
    // Returns without an error when there is nothing to send, which is also the case on a second
    // call after a texture that is not readable has dropped its block.
    if (!GetGraphicsCaps().m_Has3DTextures || m_Data == nullptr || m_DataSize == 0)
        return;
    GfxDevice& device = GetUncheckedGfxDevice();
    device.UploadTexture3D(GetTextureID(), m_Data, int(m_DataSize), m_Width, m_Height, m_Depth,
                           GetGraphicsFormat(m_Format, false), m_MipCount, 0);
    RegisterTextureID(GetTextureID(), this);
    ApplySettings();
    device.SetTextureName(GetTextureID(), GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
    {
        FreeData();
        m_DataSize = 0;
    }
}

void Texture3D::UpdateImageData(bool rebuildMips)
{
    // The rebuild needs the CPU block, which the upload may free, so this order matters.
    if (rebuildMips)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount <= 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::DeleteGfxTexture()
{
    // The flag makes repeated calls harmless: cleanup, InitTexture, unloading and record reads can
    // all call this without checking first.
    if (!m_IsUploaded)
        return;
    GetUncheckedGfxDevice().DeleteTexture(GetTextureID());
    m_IsUploaded = false;
}

bool Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mipLevel)
{
    if (count == 0 || colors == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    // The slices of a level are stacked into one tall image. Level 1 of a 16x16x16 volume is 8
    // wide and 8 x 8 = 64 high, and with 4-byte texels it starts at byte 16384. Only the CPU block
    // changes, so the device sees the colours after the next UploadTexture.
    const int w = VolumeSide(m_Width, mipLevel);
    const int h = VolumeSide(m_Height, mipLevel) * VolumeSide(m_Depth, mipLevel);
    uint8_t* level = m_Data + CalculateMipOffset3D(mipLevel, m_Width, m_Height, m_Depth, m_Format);
    return SetImagePixelBlock(level, w, h, m_Format, 0, 0, w, h, count, colors);
}

bool Texture3D::CanReuploadDataToGfxDevice() const
{
    return m_Data != nullptr || QueryPersistentManagerForDataAvailability();
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    // The CPU block stays, so UploadToGfxDevice can restore the texture from it.
    DeleteGfxTexture();
}

void Texture3D::UploadToGfxDevice()
{
    // Without a block the pixels have to come from storage. If the reload returns true, nothing is
    // left to do here.
    if (m_Data == nullptr && ReloadFromStorageIfNeeded(nullptr, false))
        return;
    UploadTexture();
}

bool Texture3D::ExtractImageImpl(ImageReference* dest, int blitMode, bool, int) const
{
    // Width, height and the start of the block describe the first slice of level 0. The image
    // index is ignored.
    return ExtractRawImage(m_Data, m_Width, m_Height, m_Format, dest, blitMode);
}

bool Texture3D::ValidateReadData(uint32_t storedDataSize, uint32_t byteCount)
{
    // Counts that disagree would send the upload and mip rebuilds past the block.
    const bool sizeOk = m_Width >= 1 && m_Height >= 1 && m_Depth >= 1 && m_Width <= kMaxSize && m_Height <= kMaxSize &&
                        m_Depth <= kMaxSize;
    // A bad size takes a chain of 1, so the mip count is computed only for sides from 1 to
    // kMaxSize.
    const int chain = sizeOk ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    if (!sizeOk || !IsValidTextureFormat(m_Format) || IsCompressedForVolume(int(m_Format)) || m_MipCount < 1 ||
        m_MipCount > chain)
    {
        ErrorStringObject(Format("Texture3D record is invalid (size %dx%dx%d, format %d, %d mips)", m_Width, m_Height,
                                 m_Depth, int(m_Format), m_MipCount)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    const uint64_t needed = CalculateMipOffset3D(m_MipCount, m_Width, m_Height, m_Depth, m_Format);
    // Compared in 64 bits, so a volume needing more than 4 GB cannot match by wrapping. 16x16x16
    // texels of 4 bytes with 5 mips need exactly 18724.
    if (uint64_t(storedDataSize) != needed)
    {
        ErrorStringObject(Format("Texture3D record holds m_DataSize %u where its size, format and mips need %llu",
                                 storedDataSize, static_cast<unsigned long long>(needed))
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // A count of 0 passes, which admits a record without image bytes of its own.
    if (byteCount != 0 && byteCount != storedDataSize)
    {
        ErrorStringObject(
            Format("Texture3D record holds %u bytes of image data where m_DataSize is %u", byteCount, storedDataSize)
                .c_str(),
            GetInstanceID());
        return false;
    }
    return true;
}

template <class TransferFunction> void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t format = int32_t(m_Format);
    // With no CPU block m_DataSize may be 0, so the size is worked out from the dimensions and a
    // written record still states the full size.
    uint32_t dataSize = m_Data != nullptr
                            ? m_DataSize
                            : uint32_t(CalculateMipOffset3D(m_MipCount, m_Width, m_Height, m_Depth, m_Format));
    transfer.Transfer(m_Width, "m_Width", kTextureRecordSizeFlags);
    transfer.Transfer(m_Height, "m_Height", kTextureRecordSizeFlags);
    transfer.Transfer(m_Depth, "m_Depth", kTextureRecordSizeFlags);
    transfer.Transfer(format, "m_Format");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        // Version 1 stored a flag in place of the count: true on 16x16x16 gives 5 mips. Sides of 0
        // or less take 1 here and are refused later by ValidateReadData.
        const bool sane = m_Width > 0 && m_Height > 0 && m_Depth > 0;
        m_MipCount = mipMap && sane ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(m_MipCount, "m_MipCount", kTextureRecordSizeFlags);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", kTextureRecordSizeFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();

    if (transfer.IsReading())
    {
        m_Format = TextureFormat(format);
        // The device texture was made from the fields just overwritten.
        DeleteGfxTexture();
    }
    // The pixels come last because the check in the lambda needs the size, format and mip count
    // already read.
    const bool kept = TransferTexturePixels(transfer, m_Data, m_DataSize, dataSize,
                                            uint32_t(std::max(GetBytesFromTextureFormat(m_Format), 0)), m_Format,
                                            m_StreamData, GetTypeStatic(), m_IsReadable, "Texture3D", GetInstanceID(),
                                            [&](uint32_t byteCount) { return ValidateReadData(dataSize, byteCount); });
    if (!transfer.IsReading())
        return;
    if (!kept)
    {
        // Refused: the texture keeps no pixels and no size.
        m_Width = m_Height = m_Depth = 0;
        m_MipCount = 1;
        return;
    }
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
}

IMPLEMENT_REGISTER_CLASS(Texture3D)
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
