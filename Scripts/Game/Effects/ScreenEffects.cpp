#include "Scripts/Game/Effects/ScreenEffects.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

bool Fisheye::CheckResources()
{
    CheckSupportDepth(false);
    fisheyeMaterial = CheckShaderAndCreateMaterial(fishEyeShader, fisheyeMaterial);
    return FinishCheck(fisheyeMaterial != nullptr);
}

void Fisheye::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    const float aspect = float(frame->get_width()) / float(frame->get_height());
    constexpr float k = 0.15625f;
    corvid::Ptr<Material>(fisheyeMaterial)
        ->SetVector(Text(effect_names::kNameFisheyeIntensity),
                    Vector4(strengthX * aspect * k, strengthY * k, strengthX * aspect * k, strengthY * k));
    Graphics::BlitMaterial(source, destination, fisheyeMaterial);
}

bool ScreenOverlay::CheckResources()
{
    CheckSupportDepth(false);
    overlayMaterial = CheckShaderAndCreateMaterial(overlayShader, overlayMaterial);
    return FinishCheck(overlayMaterial != nullptr);
}

void ScreenOverlay::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<Material> material = overlayMaterial;
    material->SetVector(Text(effect_names::kNameOverlayTransform), Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    material->SetFloat(Text(effect_names::kNameOverlayIntensity), intensity);
    material->SetTexture(Text(effect_names::kNameOverlayTexture), texture);
    Graphics::BlitMaterialPass(source, destination, overlayMaterial, blendMode);
}

void RegisterScreenEffects(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, Fisheye, "", "Fisheye")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Displacement/Fisheye")
        .Field("strengthX", &Fisheye::strengthX)
        .Field("strengthY", &Fisheye::strengthY)
        .Field("fishEyeShader", &Fisheye::fishEyeShader)
        .Field("fisheyeMaterial", &Fisheye::fisheyeMaterial, kFieldPrivate)
        .Method<&Fisheye::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&Fisheye::OnRenderImage>("OnRenderImage")
        .Register();
    CORVID_CLASS(image, ScreenOverlay, "", "ScreenOverlay")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Other/Screen Overlay")
        .Field("blendMode", &ScreenOverlay::blendMode)
        .Field("intensity", &ScreenOverlay::intensity)
        .Field("texture", &ScreenOverlay::texture)
        .Field("overlayShader", &ScreenOverlay::overlayShader)
        .Field("overlayMaterial", &ScreenOverlay::overlayMaterial, kFieldPrivate)
        .Method<&ScreenOverlay::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&ScreenOverlay::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
