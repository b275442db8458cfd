#include "Runtime/Graphics/Texture/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <png.h>

#include <string>

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TextureID(GetGfxDevice().CreateTextureID())
{
}

Texture::~Texture() = default;

void Texture::MainThreadCleanup()
{
    // A global binding of a destroyed texture would name an id the device no longer knows.
    if (m_TextureID.IsValid() && Tintwork::g_SharedPassContext != nullptr &&
        Tintwork::g_SharedPassContext->globals != nullptr)
        const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals)
            ->SetMatchingTextureIDToNone(m_TextureID);
    GetGfxDevice().FreeTextureID(m_TextureID);
    m_TextureID = TextureID();
}

TextureRef MakeTextureRef(const Texture* texture)
{
    TextureRef ref;
    if (texture == nullptr || texture->IsMemoryless())
        return ref;
    ref.textureID = texture->GetTextureID();
    ref.dimension = texture->GetDimension();
    ref.vrUsage = texture->GetVRUsage();
    ref.multiSampled = texture->IsBoundMultisampled();
    ref.texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGPUWidth()),
                             float(texture->GetGPUHeight()));
    return ref;
}

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture2D::~Texture2D() = default;

bool Texture2D::InitTexture(int width, int height, TextureFormat format, int imageCount, TextureInitFlags)
{
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
    {
        ErrorString(
            ("Texture has out of range width / height: " + std::to_string(width) + " x " + std::to_string(height))
                .c_str());
        return false;
    }
    if (format != kTexFormatARGB32 || imageCount != 1)
    {
        ErrorString("Texture2D: only single ARGB32 images are supported");
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_ImageCount = imageCount;
    m_Texels.assign(size_t(width) * size_t(height) * 4, 0);
    return true;
}

bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (data == nullptr || size == 0 || !png_image_begin_read_from_memory(&png, data, size))
    {
        png_image_free(&png);
        ErrorString("LoadImage: the data is not a readable PNG image");
        return false;
    }
    if (png.width < 1 || png.height < 1 || png.width > png_uint_32(Texture2D::kMaxSize) ||
        png.height > png_uint_32(Texture2D::kMaxSize))
    {
        png_image_free(&png);
        ErrorString("LoadImage: the PNG image's size is out of range");
        return false;
    }
    png.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> texels(size_t(png.width) * size_t(png.height) * 4);
    if (!png_image_finish_read(&png, nullptr, texels.data(), png_int_32(png.width * 4), nullptr))
    {
        png_image_free(&png);
        ErrorString("LoadImage: the PNG image is damaged");
        return false;
    }
    texture.m_Width = int(png.width);
    texture.m_Height = int(png.height);
    texture.m_Format = kTexFormatARGB32;
    texture.m_ImageCount = 1;
    texture.m_Texels = std::move(texels);
    return true;
}

IMPLEMENT_REGISTER_CLASS(Texture)
IMPLEMENT_REGISTER_CLASS(Texture2D)
