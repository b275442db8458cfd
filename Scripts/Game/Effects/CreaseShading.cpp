/*
 * Shades folds and gaps by comparing scene depth with a blurred version of itself. OnRenderImage
 * writes depth into a full-size texture, copies it to half size, blurs the small copy blurPasses
 * times, and lets the apply material combine both with the source frame. The full-size depth stays
 * sharp throughout, since the comparison relies on the difference between the two. CheckResources
 * asks for the depth texture and prepares one material for each stage.
 */
#include "Scripts/Game/Effects/CreaseShading.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

// The true argument asks for the depth texture, without which the fetch stage has nothing to read.
// All three materials are needed, so one missing shader fails the check.
bool CreaseShading::CheckResources()
{
    CheckSupportDepth(true);
    blurMaterial = CheckShaderAndCreateMaterial(blurShader, blurMaterial);
    depthFetchMaterial = CheckShaderAndCreateMaterial(depthFetchShader, depthFetchMaterial);
    creaseApplyMaterial = CheckShaderAndCreateMaterial(creaseApplyShader, creaseApplyMaterial);
    return FinishCheck(blurMaterial && depthFetchMaterial && creaseApplyMaterial);
}

void CreaseShading::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    const int32_t width = frame->get_width();
    const int32_t height = frame->get_height();
    RenderTexture* full = RenderTexture::GetTemporaryWithDepth(width, height, 0);
    RenderTexture* low = RenderTexture::GetTemporaryWithDepth(width / 2, height / 2, 0);
    // The source is only passed through as the blit input; what lands in the full-size texture is
    // depth, which the next blit shrinks.
    Graphics::BlitMaterial(source, full, depthFetchMaterial);
    Graphics::Blit(full, low);

    corvid::Ptr<Material> blur = blurMaterial;
    corvid::String* offsets = Text(effect_names::kNameCreaseBlurOffsets);
    const float aspect = float(width) / float(height);
    // Each round blurs vertically into a new temporary and horizontally back into a new low
    // texture, so low holds the latest result. With blurPasses at 0 the half-size depth is used
    // unblurred.
    for (int32_t i = 0; i < blurPasses; ++i)
    {
        RenderTexture* vertical = RenderTexture::GetTemporaryWithDepth(width / 2, height / 2, 0);
        blur->SetVector(offsets, Vector4(0.0f, blurReach * (1.0f / 512.0f), 0.0f, 0.0f));
        Graphics::BlitMaterial(low, vertical, blur.Get());
        RenderTexture::ReleaseTemporary(low);
        low = RenderTexture::GetTemporaryWithDepth(width / 2, height / 2, 0);
        // Dividing by the aspect keeps the blur round on screen. At 1920 x 1080 and a reach of 1,
        // the vertical step is 1080/512, about 2.1 pixels, and the horizontal step is
        // 1920/512/1.778, also about 2.1.
        blur->SetVector(offsets, Vector4(blurReach * (1.0f / 512.0f) / aspect, 0.0f, 0.0f, 0.0f));
        Graphics::BlitMaterial(vertical, low, blur.Get());
        RenderTexture::ReleaseTemporary(vertical);
    }

    corvid::Ptr<Material> apply = creaseApplyMaterial;
    apply->SetTexture(Text(effect_names::kNameCreaseFullDepth), full);
    apply->SetTexture(Text(effect_names::kNameCreaseLowDepth), low);
    apply->SetFloat(Text(effect_names::kNameCreaseIntensity), creaseStrength);
    Graphics::BlitMaterial(source, destination, apply.Get());
    // Both depth textures are bound to the apply material, so they are held until its draw is
    // done.
    RenderTexture::ReleaseTemporary(full);
    RenderTexture::ReleaseTemporary(low);
}

void RegisterCreaseShading(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, CreaseShading, "", "CreaseShading")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Edge Detection/Crease Shading")
        .Field("creaseStrength", &CreaseShading::creaseStrength)
        .Field("blurPasses", &CreaseShading::blurPasses)
        .Field("blurReach", &CreaseShading::blurReach)
        .Field("blurShader", &CreaseShading::blurShader)
        .Field("blurMaterial", &CreaseShading::blurMaterial, kFieldPrivate)
        .Field("depthFetchShader", &CreaseShading::depthFetchShader)
        .Field("depthFetchMaterial", &CreaseShading::depthFetchMaterial, kFieldPrivate)
        .Field("creaseApplyShader", &CreaseShading::creaseApplyShader)
        .Field("creaseApplyMaterial", &CreaseShading::creaseApplyMaterial, kFieldPrivate)
        .Method<&CreaseShading::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&CreaseShading::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
