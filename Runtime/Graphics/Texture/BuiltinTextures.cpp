/*
 * Fills small images texel by texel on the CPU, uploads them, and keeps plain pointers to the
 * results in variables that the rest of the code reads. BuildTexture drives one generator function
 * over a 2D image, while cubes, volumes and arrays are filled directly by their own builders.
 * GenerateBuiltinTextures runs the builders, derives the default-binding table from their results,
 * installs GetDefaultTexEnv as provider and ends with ReinitBuiltinTextures, which copies texture
 * IDs into the device's built-in parameters. Lookups return null or an empty ID until that has
 * run, and again after CleanupBuiltinTextures. The shared variables have no lock.
 */
#include "Runtime/Graphics/Texture/BuiltinTextures.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Follows 1 / (1 + 25x) up to x = 0.64, then multiplies it by a linear fade that reaches zero at x
// = 1, so light ends without a step. The fade factor is 1 at 0.64, which keeps the curve
// continuous. For example, x = 0 gives 1, x = 0.64 gives 1/17 or about 0.059, x = 0.82 gives
// 1/21.5 halved or about 0.023, and anything above 1 gives 0.
float LightAttenuateNormalized(float x)
{
    const float start = 0.8f * 0.8f;
    const float value = 1.0f / (1.0f + 25.0f * x);
    if (x < start)
        return value;
    if (x <= 1.0f)
        return value * (1.0f - (x - start) / (1.0f - start));
    return 0.0f;
}

namespace builtintex
{
namespace
{
// Used for what BuildTexture makes; the dither masks and the layered textures take
// kHideAndDontSave instead.
const uint32_t kHideFlagsGenerated = 125;

bool s_TexturesGenerated = false;
Texture2D *s_NormalMapTex, *gWhiteTex, *gBlackTex, *s_RandomRotationTex, *s_RedTex, *s_GrayTex, *s_GrayRampTex,
    *gHaloTex, *gAttenuationTex, *gDitherMask2DTex, *s_NHxRoughnessTex, *s_Default2DTex;
Cubemap *gBlackCube, *s_DefaultCube;
// The volume, array and cube-array pointers stay null on a device without that kind, so each
// reader has to accept null.
Texture3D *gDitherMask3DTex, *s_Default3DTex;
Texture2DArray* s_Default2DArrayTex;
CubemapArray* s_DefaultCubeArrayTex;
// Indexed by TextureDimension, like the table below; the size 7 is repeated in the fill loop and
// in the range check of GetDefaultTexEnv.
Texture* gDefaultTextures[7];
Tintwork::TexEnv gDefaultTexEnvs[7];
Tintwork::TexEnv gDefaultTexEnvMS;

// xorshift-128, seeded from 0 the same way in every run.
struct RandomState
{
    // The product for w wraps modulo 2^32, as unsigned arithmetic does. At least one word must be
    // non-zero, because xorshift never leaves an all-zero state.
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1812433254u * 1812433253u + 1u;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
} gRandomSeed;

uint8_t Round8(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
uint16_t Round16(float v)
{
    return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
}
float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Writes the one texel at the given address. BuildTexture calls it row by row with x running
// fastest, and passes the requested width and height, not the GPU size.
typedef void (*Generator)(uint8_t* texel, int bytes, int x, int y, int width, int height);

// Lets one generator serve both one-byte and two-byte formats. The 16-bit value is copied with
// memcpy, so the texel address needs no alignment.
void Store(uint8_t* texel, int bytes, float value)
{
    if (bytes == 2)
    {
        const uint16_t v = Round16(value);
        std::memcpy(texel, &v, 2);
    }
    else
        *texel = Round8(value);
}

// The colour is a template argument because a Generator is a bare function pointer and can carry
// no state. Four bytes are written whatever the format, so this fits only four-byte formats.
template <uint8_t R, uint8_t G, uint8_t B, uint8_t A> void Constant(uint8_t* texel, int, int, int, int, int)
{
    texel[0] = R;
    texel[1] = G;
    texel[2] = B;
    texel[3] = A;
}

// The column number is the grey level, so a width of 256 covers 0 to 255 exactly once; a wider
// image would start again from 0.
void GrayscaleRamp(uint8_t* texel, int, int x, int, int, int)
{
    std::memset(texel, uint8_t(x), 4);
}

// Stores a random 2 x 2 rotation matrix as cos, -sin, sin, cos, each moved from -1..1 to 0..1. An
// angle of 0 gives 255, 128, 128, 255. Each texel draws one number from the shared generator, so
// the order of calls decides the picture.
void RandomRotation(uint8_t* texel, int, int, int, int, int)
{
    const float r = float(gRandomSeed.Next() & 0x7FFFFF) * (1.0f / 8388607.0f);
    const float a = r * 2.0f * 3.14159265f;
    const float c = std::cos(a), s = std::sin(a);
    texel[0] = Round8(Clamp01(0.5f * c + 0.5f));
    texel[1] = Round8(Clamp01(0.5f - 0.5f * s));
    texel[2] = Round8(Clamp01(0.5f * s + 0.5f));
    texel[3] = texel[0];
}

// Falls off with the squared distance from the centre. The half-texel offset measures from texel
// centres and keeps the image symmetric: in a width of 64, columns 31 and 32 lie at -0.5/32 and
// +0.5/32. The minimum holds the corners at 0. Width and height must be at least 2, or the halves
// are zero divisors.
void Halo(uint8_t* texel, int bytes, int x, int y, int width, int height)
{
    const int hw = width / 2, hh = height / 2;
    const float dx = (float(x - hw) + 0.5f) / float(hw), dy = (float(y - hh) + 0.5f) / float(hh);
    Store(texel, bytes, 1.0f - std::min(1.0f, dx * dx + dy * dy));
}

// The last texel is forced to exactly 0 so that a clamped lookup at or past the end gives no
// light. At width 1024 the formula alone would leave about 0.0001 there, which is 7 in a 16-bit
// texel.
void Attenuation(uint8_t* texel, int bytes, int x, int, int width, int)
{
    Store(texel, bytes, x < width - 1 ? LightAttenuateNormalized(float(x) / float(width)) : 0.0f);
}

// Tabulates a normalised specular power, with a column for the fourth power of the cosine and a
// row for roughness. The fourth root on x undoes that spacing, which gives more columns to values
// near 1, where the highlight changes fastest. Width must be at least 2.
void NHxRoughness(uint8_t* texel, int bytes, int x, int y, int width, int height)
{
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    // The half keeps r below 1: the last of 64 rows gives 63 / 63.5, about 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // The logarithm's argument stays between 0.03 and 0.998, so it is defined and never zero. Its
    // negative sign disappears when l is squared; the exponent n runs from about 3 million in row
    // 0 to about 1.1 in row 63.
    const float l = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = l * l * 0.25f;
    float v = Clamp01(std::pow(nh, n) * ((n + 2.0f) / (2.0f * 3.14159265f)) / 445.72195f);
    // Applies the standard sRGB encoding curve, linear near black and a power above it. A value of
    // exactly 1 passes unchanged.
    if (v <= 0.0f)
        v = 0.0f;
    else if (v <= 0.0031308f)
        v = 12.92f * v;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    // At full cosine the power is 1 for any exponent, so the smoothest rows would saturate. This
    // ramps them down to 0 in the last column: with 64 rows, rows 0 to 3 are scaled by 0, 0.31,
    // 0.63 and 0.94.
    if (x >= width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    Store(texel, bytes, v);
}

// Returns null when the object cannot be produced. When InitTexture fails it returns the object
// without a name or pixels, so a non-null result alone does not prove that the image was filled.
Texture2D* BuildTexture(const char* name, int width, int height, TextureFormat format, Generator generator,
                        int colorSpace, bool mipMaps)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(Object::HideFlags(kHideFlagsGenerated));
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1, -1, 0,
                              kTexDim2D))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(colorSpace));
    texture->SetName(name);
    texture->SetAnisoLevel(0);
    SharedTextureData* data = texture->GetTextureData();
    const int bytes = GetBytesFromTextureFormat(format);
    const int gw = texture->GetGPUWidth(), gh = texture->GetGPUHeight();
    uint8_t* texel = data->m_Data.data();
    // Bounded by both the GPU size and the requested size. The pointer moves only with generated
    // texels and skips nothing at a row's end, so rows are packed tightly. Only this one image is
    // filled, no smaller mip levels, which is why the update call below depends on mipMaps.
    for (int y = 0; y < gh && y < height; ++y)
        for (int x = 0; x < gw && x < width; ++x, texel += bytes)
            generator(texel, bytes, x, y, width, height);
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// Takes null, so the result of a failed build can be passed straight in.
void Clamp(Texture* texture)
{
    if (texture != nullptr)
        texture->SetWrapMode(1);
}

template <class T> T* CreateFromCode()
{
    T* texture = Object::Produce<T>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(Object::kHideAndDontSave);
    return texture;
}

// Each face is a single RGBA32 texel, so copying the four bytes of the colour fills it completely.
Cubemap* BuildEmptyCubeTexture(const char* name, const ColorRGBA32& color)
{
    Cubemap* cube = CreateFromCode<Cubemap>();
    if (cube == nullptr)
        return nullptr;
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, Texture2D::kNoMipmap, 6, -1, 0, kTexDimCUBE))
        return cube;
    cube->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
    cube->SetName(name);
    cube->UnshareTextureData();
    for (int face = 0; face < 6; ++face)
        std::memcpy(cube->GetTextureData()->GetImagePointer(face), &color, 4);
    cube->UpdateImageDataDontTouchMipmap();
    Clamp(cube);
    return cube;
}

// A 1 x 1 (x 1) grey default of each layered kind, made only where the device has that kind.
Texture3D* BuildDefault3D()
{
    if (!GetGraphicsCaps().m_Has3DTextures)
        return nullptr;
    Texture3D* texture = CreateFromCode<Texture3D>();
    if (texture == nullptr || !texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
    texture->SetName("OrreryDefault3D");
    std::memset(texture->GetRawImageData(), 128, 4);
    texture->UpdateImageData(false);
    return texture;
}

// The layer count only sizes the fill, at four bytes per 1 x 1 layer. A cube array of one element
// has six faces, hence 6 layers and 24 bytes.
template <class T> T* BuildDefaultArray(const char* name, bool supported, int layers)
{
    if (!supported)
        return nullptr;
    T* texture = CreateFromCode<T>();
    if (texture == nullptr || !texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
    texture->SetName(name);
    std::memset(texture->GetRawImageData(), 128, size_t(4 * layers));
    texture->UpdateImageData(false);
    return texture;
}

// 16 layers of 4 x 4 texels: layers 0 to 7 light 0 to 7 texels, 8 to 15 light 9 to 16.
Texture2D* GenerateDitherTextures()
{
    // The values 0 to 7 occur once each and give the order in which texels light up. The eight 9s
    // exceed every k, so those texels are lit only in layers 8 to 15.
    static const int kMask[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(Object::kHideAndDontSave);
    if (!texture->InitTexture(4, 64, kTexFormatAlpha8, Texture2D::kNoMipmap, 1, -1, 0, kTexDim2D))
        return texture;
    texture->SetName("OrreryDitherMask2D");
    uint8_t* bytes = texture->GetTextureData()->m_Data.data();
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
        {
            // Layer 15 - k is the exact complement of layer k. For k = 3, layer 3 lights the
            // texels holding 0, 1 and 2, at j = 0, 10 and 8, and layer 12 lights the other 13.
            bytes[k * 16 + j] = kMask[j] < k ? 255 : 0;
            bytes[(15 - k) * 16 + j] = kMask[j] >= k ? 255 : 0;
        }
    // The same layers as depth slices of a volume, where the device has volumes.
    if (GetGraphicsCaps().m_Has3DTextures)
    {
        gDitherMask3DTex = CreateFromCode<Texture3D>();
        if (gDitherMask3DTex != nullptr && gDitherMask3DTex->InitTexture(4, 4, 16, kTexFormatAlpha8, false))
        {
            gDitherMask3DTex->SetName("OrreryDitherMask3D");
            // The 4 x 64 image is 16 blocks of 16 bytes, the same layout as 16 slices of 4 x 4, so
            // one copy of 256 bytes is enough. It is made before the 2D texture is uploaded, so it
            // does not rely on the pixels outliving that upload.
            std::memcpy(gDitherMask3DTex->GetRawImageData(), bytes, 256);
            gDitherMask3DTex->GetSettings().m_FilterMode = 0;
            gDitherMask3DTex->GetSettings().m_Aniso = 0;
            gDitherMask3DTex->ApplySettings();
            gDitherMask3DTex->UpdateImageData(false);
        }
    }
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_Aniso = 0;
    texture->ApplySettings();
    texture->UpdateImageData();
    return texture;
}

TextureID IDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

Tintwork::TexEnv MakeTexEnv(const Texture* texture, TextureDimension dimension, bool multisampled)
{
    Tintwork::TexEnv env;
    env.m_TextureID = IDOf(texture);
    env.m_TexDim = dimension;
    env.m_MultiSampled = multisampled ? 1 : 0;
    return env;
}
} // namespace

void GenerateBuiltinTextures()
{
    if (s_TexturesGenerated)
        return;
    // Set before anything is built, so a failed build is not retried until CleanupBuiltinTextures
    // clears the flag.
    s_TexturesGenerated = true;
    // Falls back to one byte per texel where format 9 is unsupported. The generators follow
    // through the byte count they pass to Store.
    const TextureFormat alpha16 = GetGraphicsCaps().m_SupportsTextureFormat[9] ? TextureFormat(9) : kTexFormatAlpha8;
    s_NormalMapTex = BuildTexture("OrreryNormalMap", 4, 4, kTexFormatRGBA32, Constant<127, 127, 255, 255>, 0, false);
    gWhiteTex = BuildTexture("OrreryWhite", 4, 4, kTexFormatRGBA32, Constant<255, 255, 255, 255>, 1, false);
    gBlackTex = BuildTexture("OrreryBlack", 4, 4, kTexFormatRGBA32, Constant<0, 0, 0, 0>, 1, false);
    s_RandomRotationTex = BuildTexture("OrreryRandomRotation", 16, 16, kTexFormatRGBA32, RandomRotation, 0, false);
    s_RedTex = BuildTexture("OrreryRed", 4, 4, kTexFormatRGBA32, Constant<255, 0, 0, 0>, 1, true);
    s_GrayTex = BuildTexture("OrreryGrey", 4, 4, kTexFormatRGBA32, Constant<127, 127, 127, 127>, 1, false);
    s_GrayRampTex = BuildTexture("OrreryGrayscaleRamp", 256, 2, kTexFormatRGBA32, GrayscaleRamp, 0, false);
    Clamp(s_GrayRampTex);
    gHaloTex = BuildTexture("OrreryHalo", 64, 64, kTexFormatAlpha8, Halo, 0, false);
    Clamp(gHaloTex);
    gAttenuationTex = BuildTexture("OrreryAttenuation", 1024, 1, alpha16, Attenuation, 0, false);
    Clamp(gAttenuationTex);
    gBlackCube = BuildEmptyCubeTexture("OrreryBlackCube", ColorRGBA32(0, 0, 0, 0));
    s_Default2DTex = BuildTexture("OrreryDefault2D", 16, 16, kTexFormatRGBA32, Constant<128, 128, 128, 128>, 1, false);
    s_Default3DTex = BuildDefault3D();
    s_Default2DArrayTex = BuildDefaultArray<Texture2DArray>("OrreryDefault2DArray", HasTexture2DArraySupport(), 1);
    s_DefaultCubeArrayTex = BuildDefaultArray<CubemapArray>("OrreryDefaultCubeArray", HasCubemapArraySupport(), 6);
    s_DefaultCube = BuildEmptyCubeTexture("OrreryDefaultCube", ColorRGBA32(128, 128, 128, 128));
    std::fill(std::begin(gDefaultTextures), std::end(gDefaultTextures), nullptr);
    gDefaultTextures[kTexDim2D] = s_Default2DTex;
    gDefaultTextures[kTexDim3D] = s_Default3DTex;
    gDefaultTextures[kTexDimCUBE] = s_DefaultCube;
    gDefaultTextures[kTexDim2DArray] = s_Default2DArrayTex;
    gDefaultTextures[kTexDimCubeArray] = s_DefaultCubeArrayTex;
    // Must come after the assignments above, because each entry copies the texture's ID. A kind
    // the device lacks keeps its dimension but gets an empty ID.
    for (int d = 0; d < 7; ++d)
        gDefaultTexEnvs[d] = MakeTexEnv(gDefaultTextures[d], TextureDimension(d), false);
    gDefaultTexEnvMS = MakeTexEnv(s_Default2DTex, kTexDim2D, true);
    gDitherMask2DTex = GenerateDitherTextures();
    s_NHxRoughnessTex = BuildTexture("OrreryNHxRoughness", 256, 64, alpha16, NHxRoughness, 0, false);
    Clamp(s_NHxRoughnessTex);
    gDefaultTextures[kTexDimAny] = s_Default2DTex;
    // Installed only once the tables are filled, so no query meets a half-built one.
    Tintwork::SetDefaultTexEnvProvider(GetDefaultTexEnv);
    // Comes last because it reads the finished pointers, including the dither masks and the
    // roughness table made just above.
    ReinitBuiltinTextures();
}

// Creates nothing and only rebinds the current pointers, so it can be called again to restore the
// bindings. After CleanupBuiltinTextures it would bind empty IDs.
void ReinitBuiltinTextures()
{
    // The position in this list is the built-in parameter's index, so the order must match the
    // device's numbering; several indices share one texture. The volume dither mask can be null,
    // which binds an empty ID with kTexDimNone.
    const Texture* const kBound[21] = {
        gWhiteTex,           gBlackTex,         s_RedTex,   s_GrayTex, s_GrayTex,        s_GrayRampTex,
        s_GrayRampTex,       s_NormalMapTex,    gBlackCube, gBlackTex, gBlackTex,        gBlackTex,
        gWhiteTex,           gBlackTex,         gBlackTex,  gBlackTex, gDitherMask3DTex, gDitherMask2DTex,
        s_RandomRotationTex, s_NHxRoughnessTex, gBlackCube};
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetDirty(true);
    for (int k = 0; k < 21 && k < kShaderTexEnvBuiltinCount; ++k)
    {
        Tintwork::TexEnv& env = values.GetWritableTexEnvParam(k);
        env.m_TextureID = IDOf(kBound[k]);
        env.m_TexDim = kBound[k] != nullptr ? kBound[k]->GetDimension() : kTexDimNone;
        env.m_VRUsage = 0;
        env.m_MultiSampled = 0;
    }
}

// Withdraws the provider before clearing the tables it reads. No texture is destroyed and the
// device's parameters are not rewritten; clearing the flag lets a later GenerateBuiltinTextures
// build a new set.
void CleanupBuiltinTextures()
{
    s_TexturesGenerated = false;
    Tintwork::SetDefaultTexEnvProvider(nullptr);
    s_NormalMapTex = gWhiteTex = gBlackTex = s_RandomRotationTex = s_RedTex = s_GrayTex = s_GrayRampTex = gHaloTex =
        gAttenuationTex = gDitherMask2DTex = s_NHxRoughnessTex = s_Default2DTex = nullptr;
    gBlackCube = s_DefaultCube = nullptr;
    gDitherMask3DTex = s_Default3DTex = nullptr;
    s_Default2DArrayTex = nullptr;
    s_DefaultCubeArrayTex = nullptr;
    std::fill(std::begin(gDefaultTextures), std::end(gDefaultTextures), nullptr);
    std::fill(std::begin(gDefaultTexEnvs), std::end(gDefaultTexEnvs), Tintwork::TexEnv());
}

Texture2D* GetWhiteTexture()
{
    return gWhiteTex;
}
Texture2D* GetBlackTexture()
{
    return gBlackTex;
}
Texture2D* GetAttenuationTexture()
{
    return gAttenuationTex;
}
Texture2D* GetHaloTexture()
{
    return gHaloTex;
}
// Unlike the pointer getters, this can be called before generation without a null check, since
// IDOf turns null into an empty ID.
TextureID GetBlackTextureID()
{
    return IDOf(gBlackTex);
}
Cubemap* GetBlackCube()
{
    return gBlackCube;
}
TextureID GetBlackCubeTextureID()
{
    return IDOf(gBlackCube);
}

// Searches the 2D textures first, then the other kinds, skipping those that were not made. Names
// must match exactly, including case, and name must not be null because it goes to strcmp.
Texture* FindBuiltinTexture(const char* name)
{
    if (Texture2D* t = GetTextureByName(name))
        return t;
    Texture* const layered[] = {gBlackCube,     s_DefaultCube,       gDitherMask3DTex,
                                s_Default3DTex, s_Default2DArrayTex, s_DefaultCubeArrayTex};
    for (Texture* t : layered)
        if (t != nullptr && std::strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}

Texture2D* GetTextureByName(const char* name)
{
    Texture2D* const all[] = {s_NormalMapTex,  gWhiteTex,      gBlackTex,        s_RandomRotationTex,
                              s_RedTex,        s_GrayTex,      s_GrayRampTex,    gHaloTex,
                              gAttenuationTex, s_Default2DTex, gDitherMask2DTex, s_NHxRoughnessTex};
    for (Texture2D* t : all)
        if (t != nullptr && std::strcmp(t->GetName(), name) == 0)
            return t;
    return nullptr;
}

// Returns a reference into tables that GenerateBuiltinTextures and CleanupBuiltinTextures rewrite,
// so its contents can change after the call. A multisampled request ignores the dimension and gets
// the 2D default. A dimension outside 0 to 6 gets a static empty binding, which keeps the
// reference valid.
const Tintwork::TexEnv& GetDefaultTexEnv(TextureDimension dimension, bool multisampled)
{
    static const Tintwork::TexEnv kNone;
    if (multisampled)
        return gDefaultTexEnvMS;
    return dimension >= 0 && dimension < 7 ? gDefaultTexEnvs[dimension] : kNone;
}
} // namespace builtintex
