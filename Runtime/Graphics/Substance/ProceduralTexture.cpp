/*
 * Moves the pixels of one procedural output to the graphics device and records in m_OutputData
 * what is there: a flag says whether a device texture exists, uploadState says which kind. Loading
 * uploads the baked bytes or the placeholder, and a kit result later replaces either. The upload
 * paths share RemoveTexture, which resets that record, so each sets its own state afterwards.
 * Pixel reads use the CPU copy in m_BakedData, which a baked upload empties and a generated upload
 * on a readable material can fill again.
 */
#include "Runtime/Graphics/Substance/ProceduralTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

namespace procedural_texture_detail
{
// Format 85 holds A, R, G, B in memory: opaque blue.
const GraphicsFormat kPlaceholderFormat = kFormatRGBA_UNorm_Legacy;
const uint8_t kPlaceholderPixel[4] = {0xFF, 0x00, 0x00, 0xFF};
const int kDXT5nmUsageMode = 3;
const int kNormalMapUsageMode = 4;
} // namespace procedural_texture_detail

TextureFormat GetProceduralGenerationFormat(int format)
{
    switch (format)
    {
    case 1:
    case 3:
        return kTexFormatRGBA32;
    case 2:
        return kTexFormatPVRTC_RGB4;
    default:
        return kTexFormatPVRTC_RGBA4;
    }
}

// Formats outside the table give code 0, which the reverse table reads as kTexFormatRGBA32.
// Formats 32 and 33 share code 7, so a round trip from either ends at kTexFormatPVRTC_RGBA4.
int GetSubstanceKitFormatCode(TextureFormat format)
{
    switch (int(format))
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 19:
        return 80;
    case 20:
        return 64;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    default:
        return 0;
    }
}

// Writes format on every path: an unknown code such as 5 returns false but still leaves
// kTexFormatRGBA32 there.
bool GetTextureFormatFromSubstanceKitCode(int code, TextureFormat& format)
{
    switch (code)
    {
    case 1:
        format = TextureFormat(10);
        return true;
    case 17:
        format = TextureFormat(12);
        return true;
    case 80:
        format = TextureFormat(19);
        return true;
    case 64:
        format = TextureFormat(20);
        return true;
    case 7:
        format = kTexFormatPVRTC_RGBA4;
        return true;
    case 11:
        format = TextureFormat(34);
        return true;
    case 0:
        format = kTexFormatRGBA32;
        return true;
    default:
        format = kTexFormatRGBA32;
        return false;
    }
}

template <class TransferFunction> void ProceduralTexture::TextureParameters::Transfer(TransferFunction& transfer)
{
    TRANSFER(width);
    TRANSFER(height);
    TRANSFER(mipLevels);
    TRANSFER(textureFormat);
}
INSTANTIATE_TEMPLATE_TRANSFER(ProceduralTexture::TextureParameters)

ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture() = default;

// The quoted names are the keys in the asset and can differ from the members: m_UsageMode is
// stored as m_LightmapFormat. generationFormat, usageMode and textureInstanceID are not stored;
// the awake steps fill them in.
template <class TransferFunction> void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_OutputData.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_OutputData.type, "Type");
    transfer.Transfer(m_OutputData.alphaSource, "AlphaSource");
    transfer.Transfer(m_OutputData.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_OutputData.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_OutputData.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_OutputData.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_OutputData.format, "Format");
    if (m_OutputData.format > 3 || m_OutputData.format < 0)
        m_OutputData.format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_TextureParameters, "m_TextureParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    int32_t colorSpace = int32_t(m_ColorSpace);
    transfer.Transfer(colorSpace, "m_ColorSpace");
    m_ColorSpace = TextureColorSpace(colorSpace);
}

// Derives generationFormat from format; format 2, for example, gives kTexFormatPVRTC_RGB4. Both
// awake steps call it, and a second run changes nothing: usage mode 3 has already become 4, and 4
// is left alone.
void ProceduralTexture::UpdateFormatAndUsage()
{
    m_OutputData.generationFormat = GetProceduralGenerationFormat(m_OutputData.format);
    if (m_UsageMode == procedural_texture_detail::kDXT5nmUsageMode)
        m_UsageMode = procedural_texture_detail::kNormalMapUsageMode;
    m_OutputData.usageMode = m_UsageMode;
}

void ProceduralTexture::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    UpdateFormatAndUsage();
}

// Baked size and bytes give the baked texture, even over a placeholder; if either is missing, the
// placeholder goes up, but only when nothing is uploaded yet. States 3 and 4 are left as they are,
// so waking again does not replace baked or generated pixels.
void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_OutputData.textureInstanceID = GetInstanceID();
    if ((int(mode) & 2) == 0)
        (void)static_cast<ProceduralMaterial*>(m_SubstanceMaterial);
    const bool hasBaked = !m_BakedData.empty();
    if (m_BakedParameters.width != 0)
    {
        if (hasBaked && (m_OutputData.uploadState == kProceduralNothingUploaded ||
                         m_OutputData.uploadState == kProceduralPlaceholderUploaded))
            UploadBakedTexture();
        else if (!hasBaked && m_OutputData.uploadState == kProceduralNothingUploaded)
            UploadWaitingTexture();
    }
    else if (m_OutputData.uploadState == kProceduralNothingUploaded)
        UploadWaitingTexture();
    UpdateFormatAndUsage();
}

void ProceduralTexture::MainThreadCleanup()
{
    RemoveTexture();
    Super::MainThreadCleanup();
}

int ProceduralTexture::UploadColorSpace() const
{
    return GetActiveTextureColorSpace();
}

// Does nothing unless the on-device flag is set, so it can be called twice or before any upload.
void ProceduralTexture::RemoveTexture()
{
    if ((m_OutputData.flags & kProceduralOutputOnDevice) == 0)
        return;
    GetUncheckedGfxDevice().DeleteTexture(GetTextureID());
    m_OutputData.flags &= ~uint32_t(kProceduralOutputOnDevice);
    m_OutputData.uploadState = kProceduralNothingUploaded;
}

// Uploads a single 1x1 level of 4 bytes. m_TextureParameters is left alone, so GetDataWidth and
// GetDataHeight do not report the placeholder's size.
void ProceduralTexture::UploadWaitingTexture()
{
    RemoveTexture();
    GetUncheckedGfxDevice().UploadTexture2D(GetTextureID(), GetDimension(),
                                            procedural_texture_detail::kPlaceholderPixel, 4, 1, 1,
                                            procedural_texture_detail::kPlaceholderFormat, 1, 0, m_UsageMode);
    Texture::RegisterTextureID(GetTextureID(), this);
    m_OutputData.flags |= kProceduralOutputOnDevice;
    m_OutputData.uploadState = kProceduralPlaceholderUploaded;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), false, 0, GetShadowSamplingMode(), false);
}

// Hands a mip chain to the device under this texture's id.
void ProceduralTexture::UploadPixels(const uint8_t* data, uint64_t size, const TextureParameters& parameters)
{
    UploadTextureDataParams params;
    params.textureID = GetTextureID();
    params.data = data;
    params.dataSize = size;
    params.width = parameters.width;
    params.height = parameters.height;
    params.mipCount = parameters.mipLevels;
    params.format = TextureFormat(parameters.textureFormat);
    params.fallbackFormat = 0;
    params.usageMode = m_UsageMode;
    params.colorSpace = UploadColorSpace();
    params.masterTextureLimit = Texture::GetMasterTextureLimit();
    params.device = &GetUncheckedGfxDevice();
    UploadTexture2DData(params);
    Texture::RegisterTextureID(GetTextureID(), this);
    m_OutputData.flags |= kProceduralOutputOnDevice;
}

// Needs a non-zero baked width, because the texel size divides by it; the callers here check that
// first. The bytes are dropped at the end, so a later upload has to read them back from disk.
void ProceduralTexture::UploadBakedTexture()
{
    RemoveTexture();
    m_TexelSizeX = 1.0f / float(m_BakedParameters.width);
    m_TexelSizeY = 1.0f / float(std::max(m_BakedParameters.height, 1));
    UploadPixels(m_BakedData.data(), m_BakedData.size(), m_BakedParameters);
    m_OutputData.uploadState = kProceduralBakedUploaded;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_BakedParameters.mipLevels != 1, UploadColorSpace(),
                            GetShadowSamplingMode(), false);
    m_TextureParameters = m_BakedParameters;
    // The pixels now live on the device only.
    std::vector<uint8_t>().swap(m_BakedData);
}

// Fills in a missing mip count, turns the kit's code into a texture format, uploads, then updates
// the records the other methods read. A mip count of 0 is overwritten in the caller's struct.
void ProceduralTexture::UploadSubstanceTexture(SubstanceTexture_& texture)
{
    const int width = texture.level0Width, height = texture.level0Height;
    // A 256x128 result without a count gets 9 levels, from 256 down to 1.
    if (texture.mipmapCount == 0)
        texture.mipmapCount = uint8_t(CalculateMipMapCount3D(width, height, 1));
    TextureFormat format;
    if (!GetTextureFormatFromSubstanceKitCode(texture.pixelFormat, format))
        ErrorStringObject(Format("Substance output format %d is not supposed to be generated by the Substance engine",
                                 int(texture.pixelFormat))
                              .c_str(),
                          GetInstanceID());
    const int mips = texture.mipmapCount;
    const TextureParameters incoming{width, height, mips, int32_t(format)};
    // The device texture is kept only when generated content with the same size, mips and format
    // came before. Comparing parameters alone is not enough, because a baked upload sets
    // m_TextureParameters too.
    if (!m_HasGeneratedContent || !(incoming == m_TextureParameters))
        RemoveTexture();
    // The offset of the level after the last equals the size of the whole chain: 4x4 in RGBA32
    // with 3 levels is 64 + 16 + 4 = 84 bytes.
    const uint64_t size = CalculateMipMapOffset(width, height, format, mips);
    m_TexelSizeX = 1.0f / float(std::max(width, 1));
    m_TexelSizeY = 1.0f / float(std::max(height, 1));
    UploadPixels(static_cast<const uint8_t*>(texture.buffer), size, incoming);
    m_TextureParameters = incoming;
    m_HasGeneratedContent = width != 0;
    ProceduralMaterial* owner = GetOwnerMaterial();
    // The CPU copy for GetPixels32 is kept only for uncompressed 4-byte formats on a readable
    // material. It holds level 0 alone: 64x32 takes 64 * 32 * 4 = 8192 bytes.
    if (owner != nullptr && (format == kTexFormatRGBA32 || format == kTexFormatARGB32) &&
        owner->HasFlag(kProceduralReadable))
    {
        const uint8_t* pixels = static_cast<const uint8_t*>(texture.buffer);
        m_BakedData.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        m_BakedParameters = incoming;
    }
    // A clone takes its source's place in the material only now, when it has pixels of its own to
    // show.
    if ((m_OutputData.flags & kProceduralOutputCloneToAwake) != 0)
        AwakeClone();
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), mips != 1, UploadColorSpace(), GetShadowSamplingMode(),
                            false);
    m_OutputData.uploadState = kProceduralGeneratedUploaded;
}

// Brings back baked pixels only. A baked width without bytes is the state a baked upload leaves
// behind, and then the object is reloaded from disk.
void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->ReloadFromDisk(this);
    }
    else
        UploadBakedTexture();
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    RemoveTexture();
}

// The position arguments are ignored. The format must be raw, the owner, if there is one, must be
// readable, and a CPU copy in a 4-byte format must exist. The first two checks log a warning; the
// others just return false.
bool ProceduralTexture::GetPixels32(int, int, int width, int height, ColorRGBA32* colors) const
{
    ProceduralMaterial* owner = GetOwnerMaterial();
    const char* ownerName = owner != nullptr ? owner->GetName() : "";
    if (m_OutputData.format != 1)
    {
        WarningStringObject(
            Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", ownerName)
                .c_str(),
            GetInstanceID());
        return false;
    }
    if (owner != nullptr && !owner->HasFlag(kProceduralReadable))
    {
        WarningStringObject(Format("The isReadable property of Substance %s should be set to true in order to use "
                                   "GetPixels32 on its texture outputs.",
                                   ownerName)
                                .c_str(),
                            GetInstanceID());
        return false;
    }
    const TextureFormat format = TextureFormat(m_BakedParameters.textureFormat);
    if (m_BakedData.empty() || (format != kTexFormatRGBA32 && format != kTexFormatARGB32) || colors == nullptr)
        return false;
    // The whole level 0 is copied: the caller's buffer must hold exactly that.
    if (width != m_BakedParameters.width || height != m_BakedParameters.height ||
        m_BakedData.size() < size_t(width) * size_t(height) * 4)
        return false;
    ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
                          const_cast<uint8_t*>(m_BakedData.data()));
    ImageReference dest(width, height, width * 4, kTexFormatRGBA32, colors);
    dest.BlitImage(source, ImageReference::BLIT_COPY);
    return true;
}

// Writes straight into dest when it is RGBA32, of the baked size and without row padding, as
// GetPixels32 writes rows of width * 4 bytes. Otherwise the pixels go through a temporary image,
// and the blit fits them to dest.
bool ProceduralTexture::ExtractImageImpl(ImageReference* dest, int blitMode, bool, int) const
{
    if (dest == nullptr || dest->GetImageData() == nullptr)
        return false;
    const int width = m_BakedParameters.width, height = m_BakedParameters.height;
    const bool direct = dest->GetFormat() == kTexFormatRGBA32 && dest->GetWidth() == width &&
                        dest->GetHeight() == height && dest->GetRowBytes() == width * 4;
    Image temporary;
    if (!direct)
        temporary.SetImage(std::max(width, 1), std::max(height, 1), kTexFormatRGBA32, true);
    ColorRGBA32* pixels = direct ? reinterpret_cast<ColorRGBA32*>(dest->GetImageData())
                                 : reinterpret_cast<ColorRGBA32*>(temporary.GetImageData());
    if (pixels == nullptr)
        return false;
    if (!GetPixels32(0, 0, width, height, pixels))
    {
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
        return false;
    }
    if (!direct)
        dest->BlitImage(temporary, ImageReference::BlitMode(blitMode));
    return true;
}

ProceduralMaterial* ProceduralTexture::GetOwnerMaterial() const
{
    return m_OwnerMaterial;
}

// Transfer does not store the owner, unlike m_SubstanceMaterial, so it has to be set again after a
// load. Without it UploadSubstanceTexture keeps no readable copy.
void ProceduralTexture::SetOwnerMaterial(ProceduralMaterial* material)
{
    m_OwnerMaterial = material;
}

ProceduralMaterial* ProceduralTexture::GetSubstanceMaterial() const
{
    return m_SubstanceMaterial;
}

void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    m_SubstanceMaterial = material;
}

void ProceduralTexture::SetBakedData(const std::vector<uint8_t>& bytes, const TextureParameters& parameters)
{
    m_BakedData = bytes;
    m_BakedParameters = parameters;
}

// Makes a texture with the source's description but its own id and device state. No pixels are
// copied: the clone shows the placeholder until its first generated upload, which runs AwakeClone.
ProceduralTexture* ProceduralTexture::Clone(ProceduralMaterial* material)
{
    ProceduralTexture* clone = Object::Produce<ProceduralTexture>();
    clone->Reset();
    // Must come before the description is copied, because it uploads the placeholder and so sets
    // the flag and state that are kept below.
    clone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    clone->m_SubstanceMaterial = material;
    clone->m_OwnerMaterial = material;
    ProceduralTextureData description = m_OutputData;
    description.usageMode = m_UsageMode;
    description.ready = m_HasGeneratedContent && m_TextureParameters.width != 0;
    description.textureInstanceID = clone->GetInstanceID();
    // The clone-to-awake bit makes the first generated upload call AwakeClone. Source flags 0xA
    // lose 0x8 and gain 0x4, giving 0x6; the on-device bit 0x2 is then replaced by the clone's
    // own.
    description.flags = (description.flags & ~uint32_t(kProceduralOutputCloneSource)) | kProceduralOutputCloneToAwake;
    // The clone's device state is its own.
    description.flags = (description.flags & ~uint32_t(kProceduralOutputOnDevice)) |
                        (clone->m_OutputData.flags & kProceduralOutputOnDevice);
    description.uploadState = clone->m_OutputData.uploadState;
    clone->m_OutputData = description;
    clone->m_ClonedFromTextureID = GetTextureID();
    clone->SetName(GetName());
    clone->SetUsageMode(m_UsageMode);
    clone->m_ColorSpace = m_ColorSpace;
    return clone;
}

// Asks the owner to replace the source's texture id with this texture. The flag is cleared even
// without an owner, so later uploads do not try again.
void ProceduralTexture::AwakeClone()
{
    ProceduralMaterial* owner = GetOwnerMaterial();
    if (owner != nullptr)
        owner->ReplaceTextureID(m_ClonedFromTextureID, this);
    m_OutputData.flags &= ~uint32_t(kProceduralOutputCloneToAwake);
}

// uploadState and flags are kept, because they describe the device and may have changed since the
// description was copied. ready goes the other way: it is worked out here and written to the
// caller's description, not to m_OutputData.
void ProceduralTexture::OnSyncMaterial(ProceduralTextureData& description)
{
    const int32_t uploadState = m_OutputData.uploadState;
    const uint32_t flags = m_OutputData.flags;
    m_OutputData = description;
    m_OutputData.uploadState = uploadState;
    m_OutputData.flags = flags;
    description.ready = m_HasGeneratedContent && m_TextureParameters.width != 0;
}

IMPLEMENT_REGISTER_CLASS(ProceduralTexture)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)
