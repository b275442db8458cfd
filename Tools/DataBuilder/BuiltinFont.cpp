#include "Tools/DataBuilder/BuiltinFont.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>

const char kBuiltinFontSource[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace builtin_font_detail
{
// The font's nominal size; other sizes are rendered on demand.
constexpr int kFontSize = 16;
// The glyph cache starts at this size (the font's own default).
constexpr int kTextureSide = 256;
} // namespace builtin_font_detail

bool AddBuiltinFont(SerializedFileWriter& writer, std::vector<Object*>& made)
{
    using namespace builtin_font_detail;
    std::ifstream file(kBuiltinFontSource, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof())
        bytes.clear();
    if (bytes.empty())
    {
        ErrorStringMsg("The built-in font's face %s cannot be read (fonts-dejavu-core)", kBuiltinFontSource);
        return false;
    }

    // The shader record is written by its own row; references to it go to that row.
    Shader* shader = Object::Produce<Shader>();
    Texture2D* texture = Object::Produce<Texture2D>();
    Material* material = Object::Produce<Material>();
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    for (Object* object : {static_cast<Object*>(shader), static_cast<Object*>(texture), static_cast<Object*>(material),
                           static_cast<Object*>(font)})
        if (object != nullptr)
            made.push_back(object);
    if (shader == nullptr || texture == nullptr || material == nullptr || font == nullptr)
        return false;
    writer.MapExternalObject(shader->GetInstanceID(), 0, kBuiltinFontShaderFileID);

    // An empty glyph cache: the font clears and fills it when it loads.
    texture->SetName("Font Texture");
    if (!texture->InitTexture(kTextureSide, kTextureSide, kTexFormatAlpha8, Texture2D::kNoMipmap, 1))
        return false;
    ImageReference image;
    if (texture->GetWriteImageReference(&image, 0, 0))
        for (int row = 0; row < image.GetHeight(); row++)
            std::fill_n(image.GetRowPtr(row), size_t(image.GetWidth()), uint8_t(0));
    texture->SetIsReadable(true);

    material->SetName("Font Material");
    material->SetShader(shader);
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    OrreryPropertySheet::OrreryTexEnv env;
    env.m_Texture = PPtr<Texture>(texture);
    material->m_SavedProperties.m_TexEnvs[mainTex] = env;

    font->Reset();
    font->SetName("Arial");
    font->SetFontSize(kFontSize);
    font->SetMaterial(PPtr<Material>(material));
    font->SetTexture(PPtr<Texture>(texture));
    TextRenderingPrivate::FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = TextRenderingPrivate::kConvertCaseDynamic;
    impl.m_FontNames.push_back("Arial");
    impl.m_FontData.resize_initialized(bytes.size());
    std::copy(bytes.begin(), bytes.end(), impl.m_FontData.begin());
    // Opens the embedded face: its family name goes first, ascent and line spacing come from it.
    impl.SetupDynamicFont();
    if (impl.m_Ascent == 0.0f || impl.m_FontNames.size() < 2)
    {
        ErrorStringMsg("The built-in font's face %s does not open", kBuiltinFontSource);
        return false;
    }
    return writer.AddObject(kBuiltinFontMaterialFileID, *material) && writer.AddObject(kBuiltinFontFileID, *font) &&
           writer.AddObject(kBuiltinFontTextureFileID, *texture);
}
