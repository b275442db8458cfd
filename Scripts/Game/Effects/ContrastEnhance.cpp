/*
 * Sharpens local contrast by comparing the frame with a blurred copy of a quarter of its width and
 * height. OnRenderImage shrinks the frame in two steps, blurs it vertically and then horizontally,
 * and hands the result to the composite material together with the untouched source. Each
 * temporary texture is released as soon as its last reader has drawn. CheckResources supplies the
 * two materials this needs.
 */
#include "Scripts/Game/Effects/ContrastEnhance.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

// Passing false means no depth texture is asked for, since only colours are compared. Both
// materials must exist for the check to succeed.
bool ContrastEnhance::CheckResources()
{
    CheckSupportDepth(false);
    contrastCompositeMaterial = CheckShaderAndCreateMaterial(contrastCompositeShader, contrastCompositeMaterial);
    separableBlurMaterial = CheckShaderAndCreateMaterial(separableBlurShader, separableBlurMaterial);
    return FinishCheck(contrastCompositeMaterial && separableBlurMaterial);
}

void ContrastEnhance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    const int32_t width = frame->get_width();
    const int32_t height = frame->get_height();
    // Halving twice lets bilinear filtering average more source pixels than one jump to a quarter
    // would: 1920 x 1080 goes through 960 x 540 to 480 x 270.
    RenderTexture* half = RenderTexture::GetTemporaryWithDepth(width / 2, height / 2, 0);
    Graphics::Blit(source, half);
    RenderTexture* quarter = RenderTexture::GetTemporaryWithDepth(width / 4, height / 4, 0);
    Graphics::Blit(half, quarter);
    RenderTexture::ReleaseTemporary(half);

    corvid::Ptr<Material> blur = separableBlurMaterial;
    corvid::String* offsets = Text(effect_names::kNameOldBloomOffsets);
    // The offset is in texture coordinates, so dividing by the target height makes blurSpread
    // count quarter-size texels: a spread of 1 at height 270 is 1/270.
    blur->SetVector(offsets, Vector4(0.0f, blurSpread / float(height / 4), 0.0f, 0.0f));
    RenderTexture* vertical = RenderTexture::GetTemporaryWithDepth(width / 4, height / 4, 0);
    Graphics::BlitMaterial(quarter, vertical, blur.Get());
    RenderTexture::ReleaseTemporary(quarter);
    blur->SetVector(offsets, Vector4(blurSpread / float(width / 4), 0.0f, 0.0f, 0.0f));
    // The first quarter texture has already been released; the variable now names a new temporary
    // that receives the finished blur.
    quarter = RenderTexture::GetTemporaryWithDepth(width / 4, height / 4, 0);
    Graphics::BlitMaterial(vertical, quarter, blur.Get());
    RenderTexture::ReleaseTemporary(vertical);

    corvid::Ptr<Material> composite = contrastCompositeMaterial;
    // The blurred texture is read during the composite draw, so it may only be released after that
    // blit.
    composite->SetTexture(Text(effect_names::kNameContrastBlurred), quarter);
    composite->SetFloat(Text(effect_names::kNameContrastIntensity), intensity);
    composite->SetFloat(Text(effect_names::kNameContrastThreshold), threshold);
    Graphics::BlitMaterial(source, destination, composite.Get());
    RenderTexture::ReleaseTemporary(quarter);
}

void RegisterContrastEnhance(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    // The camera requirement is declared here because the effect works on a camera's frame. Both
    // materials are registered as private, while the shaders they are made from are public fields.
    CORVID_CLASS(image, ContrastEnhance, "", "ContrastEnhance")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Color Adjustments/Contrast Enhance (Unsharp Mask)")
        .Field("intensity", &ContrastEnhance::intensity)
        .Field("threshold", &ContrastEnhance::threshold)
        .Field("separableBlurMaterial", &ContrastEnhance::separableBlurMaterial, kFieldPrivate)
        .Field("contrastCompositeMaterial", &ContrastEnhance::contrastCompositeMaterial, kFieldPrivate)
        .Field("blurSpread", &ContrastEnhance::blurSpread)
        .Field("separableBlurShader", &ContrastEnhance::separableBlurShader)
        .Field("contrastCompositeShader", &ContrastEnhance::contrastCompositeShader)
        .Method<&ContrastEnhance::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&ContrastEnhance::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
