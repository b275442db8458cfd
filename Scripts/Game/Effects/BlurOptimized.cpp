/*
 * Shrinks the camera image into a temporary texture, blurs it there in pairs of one-directional
 * passes and stretches the result over the destination. A single material does the work:
 * CheckResources makes it from blurShader, and OnDisable destroys it. In OnRenderImage the
 * `working` texture carries the image from one round to the next, and each temporary is given back
 * before the method returns.
 */
#include "Scripts/Game/Effects/BlurOptimized.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
bool BlurOptimized::CheckResources()
{
    CheckSupportDepth(false);
    blurMaterial = CheckShaderAndCreateMaterial(blurShader, blurMaterial);
    return FinishCheck(blurMaterial != nullptr);
}

void BlurOptimized::OnDisable()
{
    // The material is made at run time for this component, so it goes away with it; the false
    // refuses to destroy an asset.
    if (effects_detail::Alive(blurMaterial))
        Object::DestroyImmediate(blurMaterial, false);
}

void BlurOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> from = source;
    corvid::Ptr<Material> material = blurMaterial;
    corvid::String* parameter = effect_names::Text(effect_names::kNameBlurParameter);
    // The offsets shrink along with the texture: a downsample of 2 gives 1 / 4, so a blurSize of 3
    // becomes 0.75.
    const float widthMod = 1.0f / (1.0f * float(1 << downsample));
    material->SetVector(parameter, Vector4(blurSize * widthMod, -blurSize * widthMod, 0.0f, 0.0f));
    // Set on the source itself, so that the shrinking pass blends neighbouring texels; it is not
    // set back afterwards.
    from->set_filterMode(effects_detail::kFilterBilinear);
    const int32_t width = from->get_width() >> downsample;
    const int32_t height = from->get_height() >> downsample;
    const int32_t format = from->get_format();
    RenderTexture* working = effects_detail::BilinearTemporary(width, height, format);
    Graphics::BlitMaterialPass(source, working, material.Get(), 0);
    const int32_t passOffset = blurVariant == 0 ? 0 : 2;
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        const float offset = float(i) * 1.0f;
        // Round i widens both offsets by i: blurSize 3 with downsample 1 gives 1.5, then 2.5.
        material->SetVector(parameter,
                            Vector4(blurSize * widthMod + offset, -blurSize * widthMod - offset, 0.0f, 0.0f));
        RenderTexture* vertical = effects_detail::BilinearTemporary(width, height, format);
        Graphics::BlitMaterialPass(working, vertical, material.Get(), 1 + passOffset);
        // Released before the next request, so the pool can reuse it; `vertical` must live until
        // the second pass has read it.
        RenderTexture::ReleaseTemporary(working);
        working = effects_detail::BilinearTemporary(width, height, format);
        Graphics::BlitMaterialPass(vertical, working, material.Get(), 2 + passOffset);
        RenderTexture::ReleaseTemporary(vertical);
    }
    Graphics::Blit(working, destination);
    RenderTexture::ReleaseTemporary(working);
}

void RegisterBlurOptimized(corvid::Image* image)
{
    using corvid::ClassOf;
    CORVID_CLASS(image, BlurOptimized, "", "BlurOptimized")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Blur/Blur (Optimized)")
        .Field("downsample", &BlurOptimized::downsample)
        .Field("blurSize", &BlurOptimized::blurSize)
        .Field("blurIterations", &BlurOptimized::blurIterations)
        .Field("blurVariant", &BlurOptimized::blurVariant)
        .Field("blurShader", &BlurOptimized::blurShader)
        .Field("blurMaterial", &BlurOptimized::blurMaterial, corvid::kFieldPrivate)
        .Method<&BlurOptimized::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&BlurOptimized::OnDisable>("OnDisable")
        .Method<&BlurOptimized::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
