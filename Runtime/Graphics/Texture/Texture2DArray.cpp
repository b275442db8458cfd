/*
 * Holds array textures in CPU memory as one block of equally sized layers, each with its own mip
 * chain, and moves that block to the device and to and from serialized records. InitTexture or a
 * record read fills the block and the size fields, and UploadTexture then sends it through
 * UploadToDevice. The cubemap variant reuses this path, storing six square faces per cubemap as
 * layers and overriding the support check, the device call and the record layout. Pixels streamed
 * from a file reach the device without a CPU copy. m_IsUploaded records that a device texture may
 * exist, and DeleteGfxTexture relies on it.
 */
#include "Runtime/Graphics/Texture/Texture2DArray.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/TextureRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <vector>

namespace
{
// Totals must stay below this limit, which also lets InitLayers narrow them to the 32-bit size
// fields without loss.
const uint64_t kTwoGigabytes = 1ull << 31;

// The mips that fit the size: the full chain with mipmaps, else 1.
int ArrayMipCountFor(int width, int height, bool mipmaps)
{
    // Depth is passed as 1 because layers do not shrink from mip to mip: a 64x64 array has 7 mips
    // whatever its layer count.
    return mipmaps ? CalculateMipMapCount3D(width, height, 1) : 1;
}
} // namespace

bool HasTexture2DArraySupport()
{
    return (GetGraphicsCaps().m_ShaderCaps & kShaderCaps2DArrays) != 0;
}

bool HasCubemapArraySupport()
{
    return (GetGraphicsCaps().m_ShaderCaps & kShaderCapsCubeArrays) != 0;
}

// ---------------------------------------------------------------------------
// Texture2DArray

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

// Releases only the CPU block. The device texture goes in MainThreadCleanup, which must therefore
// run before destruction.
Texture2DArray::~Texture2DArray()
{
    FreeData();
}

void Texture2DArray::MainThreadCleanup()
{
    DeleteGfxTexture();
    Texture::MainThreadCleanup();
}

void Texture2DArray::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2DArray::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Modes 0 and 4 stop here when no pixels are in memory. Other modes go on to check the
    // streamed upload.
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

void Texture2DArray::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    CreateFileTextureUploadInstruction(0, uint32_t(m_MipCount));
}

void Texture2DArray::UpdateFileTextureUploadInstruction(FileAssetUploadInstruction& i, uint32_t)
{
    i.format = m_Format;
    i.path = StreamedResourcePath(m_StreamData);
    i.fileOffset = m_StreamData.offset;
    i.elementSize = m_SliceDataSize;
    i.width = m_Width;
    i.height = m_Height;
    i.depth = m_Depth;
    // Stays 0 for a plain array. A cubemap array with 12 layers reports 2.
    i.cubemapCount = GetDimension() == kTexDimCubeArray ? m_Depth / 6 : 0;
    // Crunched data has no size that follows from its dimensions, so the stream's own size is
    // used. Otherwise the read covers all layers, widened to 64 bits before multiplying so that
    // the product cannot wrap.
    i.readSize =
        IsCompressedCrunchTextureFormat(m_Format) ? m_StreamData.size : uint64_t(m_SliceDataSize) * uint64_t(m_Depth);
    if (m_MipCount > 1)
        i.flags |= FileAssetUploadInstruction::kHasMips;
    // Set as soon as the instruction is filled, so that a later DeleteGfxTexture releases the
    // device texture instead of returning early.
    m_IsUploaded = true;
}

// Leaves m_DataSize and m_SliceDataSize alone. Callers that drop the pixels for good clear
// m_DataSize themselves.
void Texture2DArray::FreeData()
{
    FreeTexturePixels(m_Data);
}

// Takes ownership of the block. The old pixels and the old device texture go first, since neither
// need match the new size or format.
void Texture2DArray::InstallData(uint8_t* data, uint32_t dataSize, uint32_t sliceSize)
{
    FreeData();
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = dataSize;
    m_SliceDataSize = sliceSize;
}

// Shared by both array kinds, with layersPerCount 1 for plain arrays and 6 for cubemaps. Every
// check and the allocation come before the first field is written, so a refused call leaves the
// previous texture intact.
bool Texture2DArray::InitLayers(const char* kind, bool supported, int width, int height, int count,
                                const char* countName, int layersPerCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto refuse = [&](const core::string& message)
    {
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    };
    if (!supported)
        return refuse(Format("%s is not supported on this platform/GPU", kind));
    if (!IsValidTextureFormat(format))
        return refuse(Format("Invalid texture format (%i) for %s", int(format), kind));
    const int maxSize = caps.m_MaxTextureSize;
    if (width < 1 || width > maxSize)
        return refuse(Format("%s has out of range width (got %i max supported %i)", kind, width, maxSize));
    if (height < 1 || height > maxSize)
        return refuse(Format("%s has out of range height (got %i max supported %i)", kind, height, maxSize));
    // The device limit counts faces, so it is divided down for cubemaps: a limit of 2048 slices
    // allows 341 cubemaps, or 2046 faces.
    const int maxCount = caps.m_MaxTextureArraySlices / layersPerCount;
    if (count < 1 || count > maxCount)
        return refuse(Format("%s has out of range %s (got %i max supported %i)", kind, countName, count, maxCount));
    // A cubemap array's faces are square: its height is only range-checked.
    const int faceHeight = layersPerCount == 6 ? width : height;
    const int mipCount = ArrayMipCountFor(width, faceHeight, mipmaps);
    const uint64_t sliceSize = CalculateMipMapOffset(width, faceHeight, format, mipCount);
    // For example, 1024x1024 RGBA32 without mips takes 4 MiB per layer, so 512 layers reach
    // exactly 2 GiB and are refused, while 511 pass this check.
    const uint64_t total = sliceSize * uint64_t(count) * uint64_t(layersPerCount);
    if (total >= kTwoGigabytes)
        return refuse(Format("%s is too large; only support up to 2GB sizes", kind));
    uint8_t* data = AllocateTexturePixels(total);
    if (data == nullptr)
        return false;
    // New layers start with every byte 0xFF, which is opaque white in RGBA32.
    std::memset(data, 0xFF, size_t(total));
    m_Width = width;
    m_Height = faceHeight;
    m_Depth = count * layersPerCount;
    m_Format = format;
    m_MipCount = mipCount;
    InstallData(data, uint32_t(total), uint32_t(sliceSize));
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(faceHeight);
    return true;
}

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipmaps)
{
    return InitLayers("Texture2DArray", HasTexture2DArraySupport(), width, height, depth, "depth", 1, format, mipmaps);
}

bool Texture2DArray::IsKindSupported() const
{
    return HasTexture2DArraySupport();
}

void Texture2DArray::UploadToDevice(const uint8_t* data, GraphicsFormat format)
{
    GetUncheckedGfxDevice().UploadTexture2DArray(GetTextureID(), data, m_SliceDataSize, m_Width, m_Height, m_Depth,
                                                 format, m_MipCount, 0);
}

// Does nothing without device support or pixels, so callers need not test first. IsKindSupported
// and UploadToDevice are virtual, which lets a cubemap array share the rest.
void Texture2DArray::UploadTexture()
{
    if (!IsKindSupported() || m_Data == nullptr || m_SliceDataSize == 0)
        return;
    const GraphicsFormat format = GetGraphicsFormat(m_Format, IsLinearRendering() && m_ColorSpace != 0);
    UploadToDevice(m_Data, format);
    RegisterTextureID(GetTextureID(), this);
    ApplySettings();
    GetUncheckedGfxDevice().SetTextureName(GetTextureID(), GetName());
    m_IsUploaded = true;
    // An unreadable texture drops its CPU copy once uploaded. m_SliceDataSize is kept, because
    // Transfer still derives the record's data size from it.
    if (!m_IsReadable)
    {
        FreeData();
        m_DataSize = 0;
    }
}

// Mips are rebuilt in the CPU block first, since the upload sends the whole chain and may free the
// block afterwards.
void Texture2DArray::UpdateImageData(bool rebuildMips)
{
    if (rebuildMips)
        RebuildMipMap();
    UploadTexture();
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount <= 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject(Format("Rebuilding mipmaps of compressed %s textures is not supported", KindName()).c_str(),
                          GetInstanceID());
        return;
    }
    // Layers lie back to back, so layer 3 starts at 3 * m_SliceDataSize. The 64-bit index keeps
    // that offset from wrapping.
    for (int slice = 0; slice < m_Depth; ++slice)
        CreateMipMap(m_Data + uint64_t(slice) * m_SliceDataSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::DeleteGfxTexture()
{
    if (!m_IsUploaded)
        return;
    GetUncheckedGfxDevice().DeleteTexture(GetTextureID());
    m_IsUploaded = false;
}

// A reupload needs either the pixels in memory or a stored copy that can be read again.
bool Texture2DArray::CanReuploadDataToGfxDevice() const
{
    return m_Data != nullptr || QueryPersistentManagerForDataAvailability();
}

void Texture2DArray::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

void Texture2DArray::UploadToGfxDevice()
{
    // When the pixels are gone, a successful reload from storage ends the call. Otherwise
    // UploadTexture runs, and returns at once if there is still no data.
    if (m_Data == nullptr && ReloadFromStorageIfNeeded(nullptr, false))
        return;
    UploadTexture();
}

// Reads from the start of the block, so it yields the first layer. The source mip and image index
// arguments are ignored.
bool Texture2DArray::ExtractImageImpl(ImageReference* dest, int blitMode, bool, int) const
{
    return ExtractRawImage(m_Data, m_Width, m_Height, m_Format, dest, blitMode);
}

// ---------------------------------------------------------------------------
// Records

bool Texture2DArray::ValidateReadData(uint32_t storedDataSize, uint32_t byteCount, const char* className)
{
    // Counts that disagree would send the upload and mip rebuilds past the block.
    const int chain = CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), 1);
    // The chain above is computed from sizes clamped to 1, so zero or negative stored sizes reach
    // this test and are refused here.
    if (m_Width < 1 || m_Height < 1 || m_Depth < 1 || !IsValidTextureFormat(m_Format) || m_MipCount < 1 ||
        m_MipCount > chain)
    {
        ErrorStringObject(Format("%s record is invalid (size %dx%d, %d layers, format %d, %d mips)", className, m_Width,
                                 m_Height, m_Depth, int(m_Format), m_MipCount)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    // Crunched formats skip this comparison because their length depends on the content. For
    // others the match must be exact: 64x64 RGBA32 with one mip and 4 layers needs 16384 * 4 =
    // 65536 bytes.
    if (!IsCompressedCrunchTextureFormat(m_Format))
    {
        const uint64_t needed = CalculateMipMapOffset(m_Width, m_Height, m_Format, m_MipCount) * uint64_t(m_Depth);
        if (uint64_t(storedDataSize) != needed)
        {
            ErrorStringObject(Format("%s record holds m_DataSize %u where its size, format, mips and layers need %llu",
                                     className, storedDataSize, static_cast<unsigned long long>(needed))
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
    }
    // A byte count of 0 is accepted, as a record need not hold its pixels inline.
    if (byteCount != 0 && byteCount != storedDataSize)
    {
        ErrorStringObject(Format("%s record holds %u bytes of image data where m_DataSize is %u", className, byteCount,
                                 storedDataSize)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    return true;
}

// Runs last in both Transfer methods, because ValidateReadData judges the pixels by the size,
// format and mip fields already read.
template <class TransferFunction>
void Texture2DArray::TransferPixels(TransferFunction& transfer, uint32_t storedDataSize, const char* className)
{
    // Reading replaces the content, so the old device texture is released. The zero slice size
    // stays if the record is refused, and UploadTexture then returns early.
    if (transfer.IsReading())
    {
        DeleteGfxTexture();
        m_SliceDataSize = 0;
    }
    const bool kept = TransferTexturePixels(transfer, m_Data, m_DataSize, storedDataSize, 0, m_Format, m_StreamData,
                                            GetTypeStatic(), m_IsReadable, className, GetInstanceID(),
                                            [&](uint32_t byteCount)
                                            { return ValidateReadData(storedDataSize, byteCount, className); });
    if (!transfer.IsReading())
        return;
    if (!kept)
    {
        // Refused: the texture keeps no pixels and no size.
        m_Width = m_Height = m_Depth = 0;
        m_MipCount = 1;
        return;
    }
    // The record stores only the total, so the layer stride is derived from it: 65536 bytes over 4
    // layers gives 16384. ValidateReadData refuses a layer count below 1, which would break this
    // division.
    m_SliceDataSize = storedDataSize / uint32_t(m_Depth);
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
}

template <class TransferFunction> void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    int32_t format = int32_t(m_Format);
    // After the CPU copy is dropped, m_DataSize is 0, so the size is rebuilt from the layer stride
    // and count. The clamp keeps a negative depth from turning into a huge unsigned value.
    uint32_t dataSize = m_Data != nullptr ? m_DataSize : m_SliceDataSize * uint32_t(std::max(m_Depth, 0));
    transfer.Transfer(m_Width, "m_Width", kTextureRecordSizeFlags);
    transfer.Transfer(m_Height, "m_Height", kTextureRecordSizeFlags);
    transfer.Transfer(m_Depth, "m_Depth", kTextureRecordSizeFlags);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kTextureRecordSizeFlags);
    transfer.Transfer(dataSize, "m_DataSize", kTextureRecordSizeFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    // Must precede TransferPixels, which passes m_Format on and validates against it. When
    // writing, this stores the same value back.
    m_Format = TextureFormat(format);
    TransferPixels(transfer, dataSize, "Texture2DArray");
}

// ---------------------------------------------------------------------------
// CubemapArray

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode) : Texture2DArray(label, mode) {}

CubemapArray::~CubemapArray() = default;

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps)
{
    return InitLayers("TextureCubeArray", HasCubemapArraySupport(), width, height, cubemapCount, "cubemap count", 6,
                      format, mipmaps);
}

// Makes the inherited UploadTexture test for cubemap array support, which is a separate capability
// from plain arrays.
bool CubemapArray::IsKindSupported() const
{
    return HasCubemapArraySupport();
}

// Passes one edge length and the number of cubemaps, where the plain array passes width, height
// and layer count.
void CubemapArray::UploadToDevice(const uint8_t* data, GraphicsFormat format)
{
    GetUncheckedGfxDevice().UploadTextureCubeArray(GetTextureID(), data, m_SliceDataSize, m_Width, GetCubemapCount(),
                                                   format, m_MipCount, 0);
}

void CubemapArray::RebuildMipMap()
{
    Texture2DArray::RebuildMipMap();
}

// Calls Texture::Transfer directly, because the record differs from the plain array's: it holds
// m_CubemapCount and has no height or depth.
template <class TransferFunction> void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    int32_t format = int32_t(m_Format);
    int32_t cubemapCount = m_Depth / 6;
    uint32_t dataSize = m_Data != nullptr ? m_DataSize : m_SliceDataSize * uint32_t(std::max(m_Depth, 0));
    transfer.Transfer(m_Width, "m_Width", kTextureRecordSizeFlags);
    transfer.Transfer(cubemapCount, "m_CubemapCount", kTextureRecordSizeFlags);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kTextureRecordSizeFlags);
    transfer.Transfer(dataSize, "m_DataSize", kTextureRecordSizeFlags);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Format = TextureFormat(format);
        m_Height = m_Width;
        // The bound of 0x7FFFFFFF / 6 = 357913941 keeps the multiplication within int. A count
        // outside the range becomes depth 0, which ValidateReadData refuses.
        m_Depth = cubemapCount > 0 && cubemapCount <= 0x7FFFFFFF / 6 ? cubemapCount * 6 : 0;
    }
    TransferPixels(transfer, dataSize, "CubemapArray");
}

IMPLEMENT_REGISTER_CLASS(Texture2DArray)
IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
IMPLEMENT_REGISTER_CLASS(CubemapArray)
IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
