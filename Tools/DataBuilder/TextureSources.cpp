#include "Tools/DataBuilder/TextureSources.h"

#include "Tools/DataBuilder/SkinTextures.h"

#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Format.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_TEXTURE_SOURCES);

namespace
{
struct TextureSource
{
    std::string kind = "2d";
    int width = 0, height = 0, depth = 1;
    TextureFormat format = kTexFormatRGBA32;
    bool mips = false;
    std::map<char, ColorRGBA32> palette;
    // Per layer: texels, rows bottom first as the textures keep them.
    std::vector<std::vector<ColorRGBA32>> layers;
};

uint32_t NextNoise(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

bool ParseFormat(const std::string& word, TextureFormat& format)
{
    static const std::pair<const char*, TextureFormat> kFormats[] = {{"RGBA32", kTexFormatRGBA32},
                                                                     {"RGB24", kTexFormatRGB24},
                                                                     {"Alpha8", kTexFormatAlpha8},
                                                                     {"ARGB32", kTexFormatARGB32}};
    for (const auto& entry : kFormats)
        if (word == entry.first)
        {
            format = entry.second;
            return true;
        }
    return false;
}

// Reads the statements; layers are filled top row first and flipped at the end.
bool Parse(const std::string& text, TextureSource& source, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    std::vector<std::vector<ColorRGBA32>> topFirst;
    auto current = [&]() -> std::vector<ColorRGBA32>&
    {
        if (topFirst.empty())
            topFirst.emplace_back();
        return topFirst.back();
    };
    auto colour = [&](const std::string& key, ColorRGBA32& out)
    {
        auto found = key.size() == 1 ? source.palette.find(key[0]) : source.palette.end();
        if (found == source.palette.end())
            return false;
        out = found->second;
        return true;
    };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        auto fail = [&](const char* what)
        {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (word == "kind")
        {
            if (!(words >> source.kind) ||
                (source.kind != "2d" && source.kind != "cube" && source.kind != "array" && source.kind != "volume"))
                return fail("kind is 2d, cube, array or volume");
        }
        else if (word == "size")
        {
            if (!(words >> source.width >> source.height) || source.width < 1 || source.height < 1 ||
                source.width > 4096 || source.height > 4096)
                return fail("size needs a width and height of 1 to 4096");
            if (!(words >> source.depth))
                source.depth = 1;
            if (source.depth < 1 || source.depth > 256)
                return fail("depth is 1 to 256");
        }
        else if (word == "format")
        {
            if (!(words >> word) || !ParseFormat(word, source.format))
                return fail("format is RGBA32, RGB24, Alpha8 or ARGB32");
        }
        else if (word == "mips")
        {
            words >> word;
            source.mips = word == "yes";
        }
        else if (word == "colour")
        {
            std::string key;
            int r, g, b, a;
            if (!(words >> key >> r >> g >> b >> a) || key.size() != 1)
                return fail("colour needs a letter and four channels");
            source.palette[key[0]] = ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
        }
        else if (word == "layer")
            topFirst.emplace_back();
        else if (word == "row")
        {
            std::string letters;
            words >> letters;
            if (int(letters.size()) != source.width)
                return fail("a row holds one letter per column");
            for (char c : letters)
            {
                ColorRGBA32 value;
                if (!colour(std::string(1, c), value))
                    return fail("a row letter is not in the palette");
                current().push_back(value);
            }
        }
        else if (word == "checker" || word == "gradient" || word == "noise")
        {
            if (source.width < 1)
                return fail("size comes before the pixels");
            std::vector<ColorRGBA32>& layer = current();
            if (!layer.empty())
                return fail("a generator fills a whole layer");
            layer.resize(size_t(source.width) * source.height);
            if (word == "noise")
            {
                uint32_t state = 0;
                if (!(words >> state))
                    return fail("noise needs a seed");
                state = state != 0 ? state : 1;
                for (ColorRGBA32& texel : layer)
                {
                    const uint8_t v = uint8_t(NextNoise(state) >> 24);
                    texel = ColorRGBA32(v, v, v, 255);
                }
                continue;
            }
            int cell = 1;
            std::string a, b;
            if (word == "checker" && (!(words >> cell) || cell < 1))
                return fail("checker needs a cell size");
            ColorRGBA32 first, second;
            if (!(words >> a >> b) || !colour(a, first) || !colour(b, second))
                return fail("the generator's colours are palette letters");
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x)
                {
                    ColorRGBA32& texel = layer[size_t(y) * source.width + x];
                    if (word == "checker")
                        texel = ((x / cell + y / cell) % 2) == 0 ? first : second;
                    else
                    {
                        const float t = source.width > 1 ? float(x) / float(source.width - 1) : 0.0f;
                        texel = ColorRGBA32(uint8_t(first.r + (second.r - first.r) * t + 0.5f),
                                            uint8_t(first.g + (second.g - first.g) * t + 0.5f),
                                            uint8_t(first.b + (second.b - first.b) * t + 0.5f),
                                            uint8_t(first.a + (second.a - first.a) * t + 0.5f));
                    }
                }
        }
        else
            return fail("unknown statement");
    }
    const int layers = source.kind == "cube" ? 6 : source.kind == "2d" ? 1 : source.depth;
    if (source.width < 1)
    {
        error = "no size";
        return false;
    }
    if (int(topFirst.size()) != layers)
    {
        error = "the source has " + std::to_string(topFirst.size()) + " layers where its kind needs " +
                std::to_string(layers);
        return false;
    }
    for (const std::vector<ColorRGBA32>& layer : topFirst)
    {
        if (layer.size() != size_t(source.width) * source.height)
        {
            error = "a layer does not hold width x height texels";
            return false;
        }
        std::vector<ColorRGBA32> flipped(layer.size());
        for (int y = 0; y < source.height; ++y)
            std::copy(layer.begin() + long(y) * source.width, layer.begin() + long(y + 1) * source.width,
                      flipped.begin() + long(source.height - 1 - y) * source.width);
        source.layers.push_back(std::move(flipped));
    }
    return true;
}

// Writes level 0 of one layer at `dest` in the texture's format.
void WriteLayer(const std::vector<ColorRGBA32>& texels, int width, int height, TextureFormat format, uint8_t* dest)
{
    std::vector<ColorRGBAf> colours(texels.begin(), texels.end());
    SetImagePixelBlock(dest, width, height, format, 0, 0, width, height, int(colours.size()), colours.data());
}
} // namespace

Texture* BuildTextureFromText(const core::string& text, const core::string& name, core::string& error)
{
    TextureSource source;
    std::string message;
    if (!Parse(text.c_str(), source, message))
    {
        error = Format("%s: %s", name.c_str(), message.c_str());
        return nullptr;
    }
    const int w = source.width, h = source.height;
    if (source.kind == "2d" || source.kind == "cube")
    {
        const bool cube = source.kind == "cube";
        Texture2D* texture = cube ? Object::Produce<Cubemap>() : Object::Produce<Texture2D>();
        texture->Reset();
        const Texture2D::EInitFlags flags = source.mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap;
        if (!texture->InitTexture(w, h, source.format, flags, int(source.layers.size())))
        {
            DestroySingleObject(texture);
            error = Format("%s: the size or format is refused", name.c_str());
            return nullptr;
        }
        texture->UnshareTextureData();
        for (size_t layer = 0; layer < source.layers.size(); ++layer)
            WriteLayer(source.layers[layer], w, h, source.format,
                       texture->GetTextureData()->GetImagePointer(int(layer)));
        texture->RebuildMipMap();
        texture->SetName(name.c_str());
        return texture;
    }
    uint8_t* data = nullptr;
    uint64_t layerSize = 0;
    Texture* result = nullptr;
    if (source.kind == "array")
    {
        Texture2DArray* array = Object::Produce<Texture2DArray>();
        array->Reset();
        if (array->InitTexture(w, h, source.depth, source.format, source.mips))
        {
            data = array->GetRawImageData();
            layerSize = array->GetSliceDataSize();
            for (int layer = 0; layer < source.depth; ++layer)
                WriteLayer(source.layers[layer], w, h, source.format, data + layerSize * uint64_t(layer));
            array->RebuildMipMap();
        }
        result = array;
    }
    else
    {
        Texture3D* volume = Object::Produce<Texture3D>();
        volume->Reset();
        if (volume->InitTexture(w, h, source.depth, source.format, source.mips))
        {
            data = volume->GetRawImageData();
            layerSize = uint64_t(w) * h * GetBytesFromTextureFormat(source.format);
            for (int layer = 0; layer < source.depth; ++layer)
                WriteLayer(source.layers[layer], w, h, source.format, data + layerSize * uint64_t(layer));
            volume->RebuildMipMap();
        }
        result = volume;
    }
    if (data == nullptr)
    {
        DestroySingleObject(result);
        error = Format("%s: the size or format is refused", name.c_str());
        return nullptr;
    }
    result->SetName(name.c_str());
    return result;
}

Texture* BuildTextureFromSource(const core::string& path, core::string& error)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file)
    {
        error = Format("cannot read %s", path.c_str());
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const std::string stem = std::filesystem::path(path.c_str()).stem().string();
    return BuildTextureFromText(text.str().c_str(), stem.c_str(), error);
}

core::string FindTextureSource(const char* resourceName)
{
    std::filesystem::path path = std::filesystem::path(ORRERY_TEXTURE_SOURCES) / resourceName;
    path.replace_extension(".texture");
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored) ? core::string(path.string().c_str()) : core::string();
}

Texture* BuildTextureForResource(const char* resourceName)
{
    const core::string path = FindTextureSource(resourceName);
    core::string error;
    if (path.empty())
    {
        // The built-in skin's textures have no source file: they are drawn by code.
        const core::string skin = GameSkinTextureSource(resourceName);
        Texture* texture = skin.empty() ? nullptr : BuildTextureFromText(skin, resourceName, error);
        if (texture == nullptr && !skin.empty())
            ErrorString(Format("Skin texture %s: %s", resourceName, error.c_str()).c_str());
        return texture;
    }
    Texture* texture = BuildTextureFromSource(path, error);
    if (texture == nullptr)
        ErrorString(Format("Texture source %s: %s", path.c_str(), error.c_str()).c_str());
    else
        texture->SetName(resourceName);
    return texture;
}
