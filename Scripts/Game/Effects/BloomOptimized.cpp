/*
 * Makes a cheaper glow with a single material: OnRenderImage shrinks the source into a small
 * texture, blurs it in pairs of passes and combines it with the source in pass 0. One shader
 * vector carries blur size, threshold and intensity together, so each update has to write all of
 * them. CheckResources supplies the material and OnDisable destroys it.
 */
#include "Scripts/Game/Effects/BloomOptimized.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
bool BloomOptimized::CheckResources()
{
    CheckSupportDepth(false);
    fastBloomMaterial = CheckShaderAndCreateMaterial(fastBloomShader, fastBloomMaterial);
    return FinishCheck(fastBloomMaterial != nullptr);
}

// The material is created at run time, so it is destroyed here by hand; the check skips one that
// was never made or is already gone.
void BloomOptimized::OnDisable()
{
    if (effects_detail::Alive(fastBloomMaterial))
        Object::DestroyImmediate(fastBloomMaterial, false);
}

void BloomOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> from = source;
    corvid::Ptr<Material> material = fastBloomMaterial;
    corvid::String* parameter = effect_names::Text(effect_names::kNameBlurParameter);
    // With workingSize 0 a 1920x1080 frame is worked on at 480x270, otherwise at 960x540. The blur
    // size is halved along with the smaller image, which keeps the glow's width on screen about
    // the same.
    const int32_t divider = workingSize == 0 ? 4 : 2;
    const float widthMod = workingSize == 0 ? 0.5f : 1.0f;
    material->SetVector(parameter, Vector4(blurSize * widthMod, 0.0f, threshold, intensity));
    from->set_filterMode(effects_detail::kFilterBilinear);
    const int32_t width = from->get_width() / divider;
    const int32_t height = from->get_height() / divider;
    const int32_t format = from->get_format();
    RenderTexture* working = effects_detail::BilinearTemporary(width, height, format);
    Graphics::BlitMaterialPass(source, working, material.Get(), 1);
    // Variant 0 blurs with passes 2 and 3, any other value with 4 and 5.
    const int32_t passOffset = blurVariant == 0 ? 0 : 2;
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        // Each iteration widens the blur by one: a blurSize of 3 at workingSize 0 gives 1.5, 2.5,
        // 3.5.
        material->SetVector(parameter, Vector4(blurSize * widthMod + float(i) * 1.0f, 0.0f, threshold, intensity));
        RenderTexture* vertical = effects_detail::BilinearTemporary(width, height, format);
        Graphics::BlitMaterialPass(working, vertical, material.Get(), 2 + passOffset);
        // Each texture is released once the next has been drawn from it, so no more than two are
        // held at a time. With no iterations, working is still the downsampled image.
        RenderTexture::ReleaseTemporary(working);
        working = effects_detail::BilinearTemporary(width, height, format);
        Graphics::BlitMaterialPass(vertical, working, material.Get(), 3 + passOffset);
        RenderTexture::ReleaseTemporary(vertical);
    }
    material->SetTexture(effect_names::Text(effect_names::kNameBloomTexture), working);
    Graphics::BlitMaterialPass(source, destination, material.Get(), 0);
    // Only now can working go back to the pool, as the final blit samples it through the material.
    RenderTexture::ReleaseTemporary(working);
}

void RegisterBloomOptimized(corvid::Image* image)
{
    using corvid::ClassOf;
    // OnDisable and OnRenderImage are registered by name along with the fields, so a renamed
    // method needs its string looked at too.
    CORVID_CLASS(image, BloomOptimized, "", "BloomOptimized")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Bloom and Glow/Bloom (Optimized)")
        .Field("threshold", &BloomOptimized::threshold)
        .Field("intensity", &BloomOptimized::intensity)
        .Field("blurSize", &BloomOptimized::blurSize)
        .Field("workingSize", &BloomOptimized::workingSize)
        .Field("blurIterations", &BloomOptimized::blurIterations)
        .Field("blurVariant", &BloomOptimized::blurVariant)
        .Field("fastBloomShader", &BloomOptimized::fastBloomShader)
        .Field("fastBloomMaterial", &BloomOptimized::fastBloomMaterial, corvid::kFieldPrivate)
        .Method<&BloomOptimized::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&BloomOptimized::OnDisable>("OnDisable")
        .Method<&BloomOptimized::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
