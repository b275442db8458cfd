/*
 * Builds GI textures from a per-type record of format, colour space, usage mode and filtering, and
 * holds two function pointers through which a realtime GI runtime reports on itself.
 * BuildSystemTexture looks up the record, initialises the texture, then clears its pixels and
 * uploads them before returning it. The setters replace plain file-level pointers without locking,
 * and the matching queries call whatever is installed at that moment, so an installer must
 * withdraw its function before that function stops being valid.
 */
#include "Runtime/GI/GISystemTextures.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
struct TypeRecord
{
    const char* suffix;
    TextureFormat format;
    TextureColorSpace colorSpace;
    TextureUsageMode usage;
    bool point;
};

TypeRecord GetTypeRecord(GITextureType type)
{
    const TextureColorSpace sRGB = kTexColorSpaceSRGB, linear = kTexColorSpaceLinear;
    switch (type)
    {
    case kGITextureTypeCharting:
        return {" Charting", kTexFormatRGBA32, sRGB, 0, true};
    case kGITextureTypeAlbedo:
        return {" Albedo", kTexFormatRGBA32, sRGB, 0, true};
    case kGITextureTypeEmissive:
        return {" Emissive fp16", kTexFormatRGBAHalf, linear, 0, true};
    case kGITextureTypeIrradiance:
        // Format, suffix and usage mode change together here: the RGB9e5 record has usage mode 0
        // and the RGBA32 fallback has 9. This is the one type whose record depends on the graphics
        // device.
        if (GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float])
            return {" Irradiance RGB9e5", kTexFormatRGB9e5Float, linear, 0, false};
        return {" Irradiance RGBM", kTexFormatRGBA32, linear, 9, false};
    case kGITextureTypeDirectionality:
        return {" Realtime Directionality", kTexFormatRGBA32, linear, 0, false};
    case kGITextureTypeBaked:
        return {" Baked", kTexFormatRGBA32, sRGB, 2, false};
    case kGITextureTypeBakedDirectional:
        return {" Baked Dir", kTexFormatRGBA32, sRGB, 0, false};
    case kGITextureTypeInputWorkspace:
        return {" Input Workspace", kTexFormatRGBA32, sRGB, 0, true};
    case kGITextureTypeBakedAlbedo:
        return {" Baked Albedo", kTexFormatARGB32, sRGB, 0, true};
    case kGITextureTypeBakedEmissive:
        return {" Baked Emissive fp16", kTexFormatRGBAHalf, linear, 0, true};
    case kGITextureTypeBakedCharting:
        return {" Baked Charting", kTexFormatRGBA32, sRGB, 0, true};
    case kGITextureTypeBakedTexelValidity:
        return {" Baked Texel Validity", kTexFormatRGBA32, sRGB, 0, true};
    // kGITextureTypeUnsupported also lands here. The error is logged, but a valid RGBA32 record
    // still comes back, so BuildSystemTexture goes on to create a texture with no suffix in its
    // name.
    default:
        ErrorString("Explicitly handle all the GI texture types in BuildSystemTexture.");
        return {"", kTexFormatRGBA32, sRGB, 0, false};
    }
}
} // namespace

Texture2D* BuildSystemTexture(int width, int height, GITextureType type)
{
    const TypeRecord record = GetTypeRecord(type);
    Texture2D* texture = Object::Produce<Texture2D>();
    if (!texture)
        return nullptr;
    texture->SetHideFlags(Object::kHideAndDontSave);
    if (!texture->InitTexture(width, height, record.format, Texture2D::kNoMipmap, 1, 1))
    {
        // The object already exists at this point, so a failed initialisation has to destroy it
        // before null is returned.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(Format("Orrery GI (%dx%d)%s", width, height, record.suffix).c_str());
    texture->SetUsageMode(record.usage);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpace(record.colorSpace);
    texture->UnshareTextureData();
    ImageReference pixels;
    if (texture->GetWriteImageReference(&pixels, 0, 0))
        for (int y = 0; y < pixels.GetHeight(); ++y)
            memset(pixels.GetRowPtr(y), 0, (size_t)pixels.GetRowBytes());
    // The upload follows the clearing loop so that the zeros, not the initial pixel contents, are
    // what gets sent.
    texture->UpdateImageDataDontTouchMipmap();
    if (record.point)
        texture->SetFilterMode(0);
    return texture;
}

namespace
{
bool (*gIrradianceIsRGB9e5)() = nullptr;
}

void SetRealtimeGIIrradianceFormatQuery(bool (*isRGB9e5)())
{
    gIrradianceIsRGB9e5 = isRGB9e5;
}

bool IsRealtimeGIIrradianceRGB9e5()
{
    return gIrradianceIsRGB9e5 != nullptr && gIrradianceIsRGB9e5();
}

namespace
{
RealtimeGIQuery gRealtimeGIConverged = nullptr;
}

RealtimeGIQuery SetRealtimeGIConvergenceQuery(RealtimeGIQuery isConverged)
{
    // The old pointer is read before it is overwritten, which lets a caller put it back later.
    const RealtimeGIQuery previous = gRealtimeGIConverged;
    gRealtimeGIConverged = isConverged;
    return previous;
}

bool IsRealtimeGIConverged()
{
    return gRealtimeGIConverged == nullptr || gRealtimeGIConverged();
}
