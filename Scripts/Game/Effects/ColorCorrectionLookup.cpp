/*
 * Colours are remapped by sampling a cube-shaped lookup texture with each pixel's colour as the
 * coordinate. Convert and SetIdentityLut both fill an array with red varying fastest, then green,
 * then blue, and pass it to MakeLookup, which swaps the old texture for the new one. OnRenderImage
 * checks resources each frame, builds the identity lookup if none exists, and draws through the
 * material. The material lives until OnDisable, while the lookup texture is kept until OnDestroy.
 */
#include "Scripts/Game/Effects/ColorCorrectionLookup.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Renderer/RendererClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::Alive;

namespace
{
// Four 8-bit channels per texel, in RGBA order.
constexpr int32_t kLookupFormat = int32_t(TextureFormat::RGBA32);
constexpr int32_t kLinearColorSpace = 1;

// A d x d x d lookup holding the colours, replacing the previous one.
Texture3D* MakeLookup(Texture3D* previous, int32_t size, corvid::Array* colors)
{
    // The previous texture is gone after this call, so the caller must overwrite its own pointer
    // with the returned one; both callers assign the result to lookupTexture.
    if (Alive(previous))
        Object::DestroyImmediate(previous, false);
    // The last argument turns mip maps off; a lookup must be read at its one full-size level,
    // since smaller levels would average unrelated colours.
    Texture3D* lookup = Texture3D::New(size, size, size, kLookupFormat, false);
    corvid::Ptr<Texture3D> checked = lookup;
    // The array must hold size cubed colours, with x advancing fastest, then y, then z. Nothing
    // reaches the GPU until the apply call that follows.
    checked->SetPixelsAll(colors);
    checked->ApplyAll();
    return lookup;
}
} // namespace

// Runs at the start of each frame from OnRenderImage, so a material destroyed by OnDisable is
// requested again here. The result depends on the material; 3D texture support is tested
// separately by the caller.
bool ColorCorrectionLookup::CheckResources()
{
    CheckSupport();
    lookupMaterial = CheckShaderAndCreateMaterial(lookupShader, lookupMaterial);
    if (!effectSupported || !SystemInfo::get_supports3DTextures())
        ReportAutoDisable();
    return FinishCheck(lookupMaterial != nullptr);
}

// Nulling the field lets the next CheckResources ask for a new material. The lookup texture is
// left alone, so a converted lookup survives disabling and enabling.
void ColorCorrectionLookup::OnDisable()
{
    if (Alive(lookupMaterial))
        Object::DestroyImmediate(lookupMaterial, false);
    lookupMaterial = nullptr;
}

void ColorCorrectionLookup::OnDestroy()
{
    if (Alive(lookupTexture))
        Object::DestroyImmediate(lookupTexture, false);
    lookupTexture = nullptr;
}

// Builds a lookup that returns its input: each entry's colour equals its own position in the cube.
// With 16 levels the step is 1/15, so index 0 gives 0 and index 15 gives 1.
void ColorCorrectionLookup::SetIdentityLut()
{
    constexpr int32_t kSize = 16;
    corvid::ArrayOf<Color>* colors = corvid::NewArray<Color>(kSize * kSize * kSize);
    constexpr float kStep = 1.0f / (kSize - 1);
    for (int32_t i = 0; i < kSize; ++i)
        for (int32_t j = 0; j < kSize; ++j)
            for (int32_t k = 0; k < kSize; ++k)
                (*colors)[uintptr_t(i + kSize * j + kSize * kSize * k)] =
                    Color(float(i) * kStep, float(j) * kStep, float(k) * kStep, 1.0f);
    lookupTexture = MakeLookup(lookupTexture, kSize, reinterpret_cast<corvid::Array*>(colors));
    lookupSource = Text("");
}

// A 1024 x 32 strip passes, as the root of 1024 is 32 and 32 squared is 1024. The product is taken
// in 64 bits so that a large height cannot overflow.
bool ColorCorrectionLookup::ValidDimensions(Texture2D* texture)
{
    if (!Alive(texture))
        return false;
    corvid::Ptr<Texture2D> strip = texture;
    const int32_t width = strip->get_width();
    const int32_t height = strip->get_height();
    // Beyond the square-root test the width must be height^2: 1000 x 31 passes
    // the first, yet its tiles would not be square and the lookup would skew.
    return height == Mathf::FloorToInt(Mathf::Sqrt(float(width))) && int64_t(height) * height == width;
}

// Every check comes before MakeLookup, because that call destroys the current lookup; a rejected
// strip therefore leaves the texture in use untouched.
void ColorCorrectionLookup::Convert(Texture2D* texture, corvid::String* path)
{
    if (!Alive(texture))
    {
        Debug::LogError(Text("No 3D lookup made: the strip texture is missing."));
        return;
    }
    corvid::Ptr<Texture2D> strip = texture;
    const int32_t d = strip->get_height();
    if (!ValidDimensions(texture))
    {
        Debug::LogWarning(Text(("The texture " + effects_detail::Utf8(strip->get_name()) +
                                " is not a lookup strip (d tiles of d x d side by side); the lookup is unchanged.")
                                   .c_str()));
        lookupSource = Text("");
        return;
    }
    auto* pixels = reinterpret_cast<corvid::ArrayOf<Color>*>(strip->GetPixelsAll());
    const uintptr_t count = uintptr_t(d) * d * d;
    // The loops below index the whole strip, so a null or differently sized pixel array has to be
    // turned away first.
    if (pixels == nullptr || pixels->Length() != count)
    {
        Debug::LogWarning(Text(("The pixels of the texture " + effects_detail::Utf8(strip->get_name()) +
                                " cannot be read; the lookup is unchanged.")
                                   .c_str()));
        lookupSource = Text("");
        return;
    }
    corvid::ArrayOf<Color>* colors = corvid::NewArray<Color>(count);
    // Tile k starts at column d * k, and rows are flipped because pixel arrays start at the bottom
    // row while green 0 is at the top. For d = 16 and i, j, k = 1, 2, 3, entry 801 is read from 1
    // + 48 + 256 * 13 = 3377.
    for (int32_t i = 0; i < d; ++i)
        for (int32_t j = 0; j < d; ++j)
            for (int32_t k = 0; k < d; ++k)
                (*colors)[uintptr_t(i + d * j + d * d * k)] = (*pixels)[uintptr_t(i + d * k + d * d * (d - 1 - j))];
    lookupTexture = MakeLookup(lookupTexture, d, reinterpret_cast<corvid::Array*>(colors));
    lookupSource = path;
}

void ColorCorrectionLookup::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CheckResources() || !SystemInfo::get_supports3DTextures())
    {
        Graphics::Blit(source, destination);
        return;
    }
    if (lookupTexture == nullptr)
        SetIdentityLut();
    corvid::Ptr<Texture3D> lookup = lookupTexture;
    const int32_t size = lookup->get_width();
    // Without clamping, filtering at the edge of the cube could blend the brightest level with the
    // darkest.
    lookup->set_wrapMode(int32_t(TextureWrapMode::Clamp));
    corvid::Ptr<Material> checked = lookupMaterial;
    // Scale and offset move 0..1 onto texel centres. For size 16 they are 0.9375 and 0.03125, so 0
    // lands on 0.03125 and 1 on 0.96875, the middles of the first and last texels.
    checked->SetFloat(Text(effect_names::kNameLookupScale), float(size - 1) / float(size));
    checked->SetFloat(Text(effect_names::kNameLookupOffset), 1.0f / (2.0f * float(size)));
    checked->SetTexture(Text(effect_names::kNameLookupTexture), lookupTexture);
    // The shader has one pass per colour space: pass 1 when the project renders in linear space,
    // pass 0 otherwise.
    Graphics::BlitMaterialPass(source, destination, lookupMaterial,
                               QualitySettings::get_activeColorSpace() == kLinearColorSpace ? 1 : 0);
}

void RegisterColorCorrectionLookup(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, ColorCorrectionLookup, "", "ColorCorrectionLookup")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Color Adjustments/Color Correction (3D Lookup Texture)")
        .Field("lookupShader", &ColorCorrectionLookup::lookupShader)
        .Field("lookupMaterial", &ColorCorrectionLookup::lookupMaterial, kFieldPrivate)
        .Field("lookupTexture", &ColorCorrectionLookup::lookupTexture)
        .Field("lookupSource", &ColorCorrectionLookup::lookupSource)
        .Method<&ColorCorrectionLookup::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&ColorCorrectionLookup::OnDisable>("OnDisable")
        .Method<&ColorCorrectionLookup::OnDestroy>("OnDestroy")
        .Method<&ColorCorrectionLookup::SetIdentityLut>("SetIdentityLut")
        .Method<&ColorCorrectionLookup::ValidDimensions>("ValidDimensions")
        .Method<&ColorCorrectionLookup::Convert>("Convert")
        .Method<&ColorCorrectionLookup::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
