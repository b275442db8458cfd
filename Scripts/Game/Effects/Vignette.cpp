/*
 * Renders the border darkening and the colour fringes in up to three stages that hand textures
 * along. With blur set, the frame is shrunk to half size and smoothed there by two rounds of
 * vertical and horizontal blits. With blur or intensity set, the vignette material then combines
 * the frame with that result in a full-size temporary. The aberration material draws whichever
 * texture came last into the destination. The materials must have been made by CheckResources, and
 * the temporaries are given back at the end of the frame.
 */
#include "Scripts/Game/Effects/Vignette.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

namespace
{
// Non-zero, with a NaN counting as zero.
bool IsSet(float value)
{
    // A NaN is the one value that differs from itself, so the first comparison rejects it.
    return value == value && value != 0.0f;
}
} // namespace

// Makes or refreshes the three materials from their shaders and passes FinishCheck a single
// verdict. One missing material makes it false, even if the current settings would not use that
// material.
bool VignetteAndChromaticAberration::CheckResources()
{
    CheckSupportDepth(false);
    vignetteMaterial = CheckShaderAndCreateMaterial(vignetteShader, vignetteMaterial);
    separableBlurMaterial = CheckShaderAndCreateMaterial(separableBlurShader, separableBlurMaterial);
    chromAberrationMaterial = CheckShaderAndCreateMaterial(chromAberrationShader, chromAberrationMaterial);
    return FinishCheck(vignetteMaterial && separableBlurMaterial && chromAberrationMaterial);
}

void VignetteAndChromaticAberration::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    const int32_t w = frame->get_width();
    const int32_t h = frame->get_height();
    const int32_t format = frame->get_format();
    const float aspect = float(w) / float(h);
    // The default 0.75 gives about 0.00146.
    const float spread = blurSpread * (1.0f / 512.0f);
    const bool blurred = IsSet(blur);
    const bool prepass = blurred || IsSet(intensity);
    RenderTexture* vignetted = nullptr;
    RenderTexture* half = nullptr;
    if (prepass)
    {
        vignetted = RenderTexture::GetTemporaryWithFormat(w, h, 0, format);
        if (blurred)
        {
            half = RenderTexture::GetTemporaryWithFormat(w / 2, h / 2, 0, format);
            Graphics::BlitMaterialPass(source, half, chromAberrationMaterial, 0);
            corvid::Ptr<Material> blurMaterial = separableBlurMaterial;
            // In each round `half` is the input, then is released and taken again as the output,
            // so no more than two half-size temporaries are held at once. The last one stays alive
            // for the vignette pass.
            corvid::String* offsets = Text(effect_names::kNameVignetteBlurOffsets);
            for (int32_t i = 0; i < 2; ++i)
            {
                blurMaterial->SetVector(offsets, Vector4(0.0f, spread, 0.0f, 0.0f));
                RenderTexture* vertical = RenderTexture::GetTemporaryWithFormat(w / 2, h / 2, 0, format);
                Graphics::BlitMaterial(half, vertical, separableBlurMaterial);
                RenderTexture::ReleaseTemporary(half);
                // Dividing by the aspect evens out the two directions: spread / aspect times the
                // width equals spread times the height.
                blurMaterial->SetVector(offsets, Vector4(spread / aspect, 0.0f, 0.0f, 0.0f));
                half = RenderTexture::GetTemporaryWithFormat(w / 2, h / 2, 0, format);
                Graphics::BlitMaterial(vertical, half, separableBlurMaterial);
                RenderTexture::ReleaseTemporary(vertical);
            }
        }
        corvid::Ptr<Material> material = vignetteMaterial;
        // Maps 0 to 0 and climbs steeply towards 1: 0.5 gives 1 and 0.9 gives 9. The blur below
        // uses the same curve.
        material->SetFloat(Text(effect_names::kNameVignetteIntensity), 1.0f / (1.0f - intensity) - 1.0f);
        material->SetFloat(Text(effect_names::kNameVignetteBlur), 1.0f / (1.0f - blur) - 1.0f);
        // Without blur `half` is null here, which also replaces a texture left from an earlier
        // blurred frame.
        material->SetTexture(Text(effect_names::kNameVignetteBlurred), half);
        Graphics::BlitMaterialPass(source, vignetted, vignetteMaterial, 0);
    }
    corvid::Ptr<Material> aberration = chromAberrationMaterial;
    aberration->SetFloat(Text(effect_names::kNameAberrationAmount), chromaticAberration);
    aberration->SetFloat(Text(effect_names::kNameAberrationAxial), axialAberration);
    aberration->SetVector(Text(effect_names::kNameAberrationDistance),
                          Vector4(-blurDistance, blurDistance, 0.0f, 0.0f));
    // The setting is inverted, so 0.25 becomes 4; the Epsilon floor keeps a zero or negative
    // setting from dividing by zero or changing the sign.
    aberration->SetFloat(Text(effect_names::kNameAberrationLuminance),
                         1.0f / Mathf::Max(Mathf::Epsilon, luminanceDependency));
    RenderTexture* last = prepass ? vignetted : source;
    // Clamping makes samples beyond the edge repeat the border pixels instead of wrapping to the
    // opposite side. Without a prepass this changes the source texture itself.
    corvid::Ptr<RenderTexture>(last)->set_wrapMode(int32_t(TextureWrapMode::Clamp));
    // Pass 0 served the half-size copy; mode 1 picks pass 2 and every other mode falls back to
    // pass 1.
    Graphics::BlitMaterialPass(last, destination, chromAberrationMaterial, mode == 1 ? 2 : 1);
    if (vignetted)
        RenderTexture::ReleaseTemporary(vignetted);
    if (half)
        RenderTexture::ReleaseTemporary(half);
}

// Publishes the class under its script names. The materials are public in C++ but registered as
// private fields, since CheckResources fills them.
void RegisterVignette(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using V = VignetteAndChromaticAberration;
    CORVID_CLASS(image, VignetteAndChromaticAberration, "", "VignetteAndChromaticAberration")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Camera/Vignette and Chromatic Aberration")
        .Field("mode", &V::mode)
        .Field("intensity", &V::intensity)
        .Field("chromaticAberration", &V::chromaticAberration)
        .Field("axialAberration", &V::axialAberration)
        .Field("blur", &V::blur)
        .Field("blurSpread", &V::blurSpread)
        .Field("luminanceDependency", &V::luminanceDependency)
        .Field("blurDistance", &V::blurDistance)
        .Field("vignetteShader", &V::vignetteShader)
        .Field("separableBlurShader", &V::separableBlurShader)
        .Field("chromAberrationShader", &V::chromAberrationShader)
        .Field("vignetteMaterial", &V::vignetteMaterial, kFieldPrivate)
        .Field("separableBlurMaterial", &V::separableBlurMaterial, kFieldPrivate)
        .Field("chromAberrationMaterial", &V::chromAberrationMaterial, kFieldPrivate)
        .Method<&V::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&V::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
