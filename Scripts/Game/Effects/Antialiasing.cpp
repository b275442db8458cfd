/*
 * Draws a camera's frame through one of seven antialiasing materials, picked afresh each time by
 * the integer `method`. CheckResources builds the materials from the assigned shaders and settles
 * whether the effect can run; OnRenderImage then sets the chosen material's parameters and blits
 * source to destination. The two share only the material fields and the support state kept in the
 * base class. Each branch of OnRenderImage tests its own material, so a missing one ends in a
 * plain copy instead of a draw without a material.
 */
#include "Scripts/Game/Effects/Antialiasing.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

// Looks the material up by `method` without creating anything, so the result is also null for a
// valid method whose material has not been built.
Material* Antialiasing::CurrentAAMaterial()
{
    switch (AAMode(method))
    {
    case AAMode::PlainA:
        return plainAMaterial;
    case AAMode::ThreeParameter:
        return threeParameterMaterial;
    case AAMode::AnisoSource:
        return anisoSourceMaterial;
    case AAMode::PlainB:
        return plainBMaterial;
    case AAMode::TwoParameter:
        return twoParameterMaterial;
    case AAMode::PlainC:
        return plainCMaterial;
    case AAMode::TwoStage:
        return twoStageMaterial;
    }
    // `method` is a plain integer that can hold values with no enumerator, such as 7; those match
    // no case and end here.
    return nullptr;
}

// Each material is passed back in with its shader and the field takes the result, so the fields
// must be written here before OnRenderImage tests them.
bool Antialiasing::CheckResources()
{
    CheckSupportDepth(false);
    anisoSourceMaterial = CreateMaterial(anisoSourceShader, anisoSourceMaterial);
    plainBMaterial = CreateMaterial(plainBShader, plainBMaterial);
    plainAMaterial = CreateMaterial(plainAShader, plainAMaterial);
    threeParameterMaterial = CreateMaterial(threeParameterShader, threeParameterMaterial);
    twoParameterMaterial = CreateMaterial(twoParameterShader, twoParameterMaterial);
    plainCMaterial = CreateMaterial(plainCShader, plainCMaterial);
    twoStageMaterial = CreateMaterial(twoStageShader, twoStageMaterial);
    // The method-5 shader is the probe; without one the device's support is unknown.
    if (!effects_detail::Alive(plainCShader) || !plainCShader->get_isSupported())
    {
        // The probe decides for all methods: with method 1 selected and its own material present,
        // a missing method-5 shader still lands here.
        NotSupported();
        ReportAutoDisable();
    }
    // Read last, after the probe's failure branch has had its turn.
    return effectSupported;
}

// Exactly one branch draws. Each condition pairs a method value with its material, so when that
// material is null no other branch can match and the final Blit copies the frame.
void Antialiasing::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Must come before the material tests; on false nothing below draws.
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    if (method == int32_t(AAMode::ThreeParameter) && threeParameterMaterial)
    {
        corvid::Ptr<Material> material = threeParameterMaterial;
        // The three parameters go into the material before the blit, because the draw uses the
        // values the material holds at that moment.
        material->SetFloat(Text(effect_names::kNameAAThresholdMin), threeParameterA);
        material->SetFloat(Text(effect_names::kNameAAThreshold), threeParameterB);
        material->SetFloat(Text(effect_names::kNameAASharpness), threeParameterC);
        Graphics::BlitMaterial(source, destination, material.Get());
    }
    else if (method == int32_t(AAMode::PlainB) && plainBMaterial)
        Graphics::BlitMaterial(source, destination, plainBMaterial);
    else if (method == int32_t(AAMode::AnisoSource) && anisoSourceMaterial)
    {
        // The anisotropic level belongs to the source texture, not to the material, so it is
        // raised just for this draw. Afterwards it is set to 0, not to the value it had before.
        frame->set_anisoLevel(4);
        Graphics::BlitMaterial(source, destination, anisoSourceMaterial);
        frame->set_anisoLevel(0);
    }
    else if (method == int32_t(AAMode::PlainA) && plainAMaterial)
        Graphics::BlitMaterial(source, destination, plainAMaterial);
    else if (method == int32_t(AAMode::PlainC) && plainCMaterial)
        Graphics::BlitMaterial(source, destination, plainCMaterial);
    else if (method == int32_t(AAMode::TwoStage) && twoStageMaterial)
    {
        frame->set_anisoLevel(0);
        // The second draw reads what the first one wrote, so the first needs a target of its own,
        // as large as the source: a 1920x1080 frame takes a 1920x1080 temporary.
        RenderTexture* stage = RenderTexture::GetTemporarySized(frame->get_width(), frame->get_height());
        Graphics::BlitMaterialPass(source, stage, twoStageMaterial, 0);
        // Reads the stage, not the source, so the stage can be released only after this draw.
        Graphics::BlitMaterialPass(stage, destination, twoStageMaterial, twoStageAltPass ? 2 : 1);
        RenderTexture::ReleaseTemporary(stage);
    }
    else if (method == int32_t(AAMode::TwoParameter) && twoParameterMaterial)
    {
        frame->set_anisoLevel(0);
        corvid::Ptr<Material> material = twoParameterMaterial;
        material->SetFloat(Text(effect_names::kNameAAOffset), twoParameterA);
        material->SetFloat(Text(effect_names::kNameAAGain), twoParameterB);
        // Both passes use the same two values set above; the flag changes only the pass index.
        Graphics::BlitMaterialPass(source, destination, material.Get(), twoParameterAltPass ? 1 : 0);
    }
    else
        Graphics::Blit(source, destination);
}

// Describes the class to the image under the names given as strings. The materials are marked
// private, unlike the shaders they are made from, and CheckResources is marked virtual because it
// overrides the base class's method. The Camera requirement fits an effect that works on a
// camera's frame.
void RegisterAntialiasing(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, Antialiasing, "", "Antialiasing")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Other/Antialiasing")
        .Field("method", &Antialiasing::method)
        .Field("twoParameterAltPass", &Antialiasing::twoParameterAltPass)
        .Field("twoParameterA", &Antialiasing::twoParameterA)
        .Field("twoParameterB", &Antialiasing::twoParameterB)
        .Field("threeParameterA", &Antialiasing::threeParameterA)
        .Field("threeParameterB", &Antialiasing::threeParameterB)
        .Field("threeParameterC", &Antialiasing::threeParameterC)
        .Field("twoStageAltPass", &Antialiasing::twoStageAltPass)
        .Field("plainCShader", &Antialiasing::plainCShader)
        .Field("plainCMaterial", &Antialiasing::plainCMaterial, kFieldPrivate)
        .Field("twoStageShader", &Antialiasing::twoStageShader)
        .Field("twoStageMaterial", &Antialiasing::twoStageMaterial, kFieldPrivate)
        .Field("twoParameterShader", &Antialiasing::twoParameterShader)
        .Field("twoParameterMaterial", &Antialiasing::twoParameterMaterial, kFieldPrivate)
        .Field("anisoSourceShader", &Antialiasing::anisoSourceShader)
        .Field("anisoSourceMaterial", &Antialiasing::anisoSourceMaterial, kFieldPrivate)
        .Field("plainBShader", &Antialiasing::plainBShader)
        .Field("plainBMaterial", &Antialiasing::plainBMaterial, kFieldPrivate)
        .Field("plainAShader", &Antialiasing::plainAShader)
        .Field("plainAMaterial", &Antialiasing::plainAMaterial, kFieldPrivate)
        .Field("threeParameterShader", &Antialiasing::threeParameterShader)
        .Field("threeParameterMaterial", &Antialiasing::threeParameterMaterial, kFieldPrivate)
        .Method<&Antialiasing::CurrentAAMaterial>("CurrentAAMaterial")
        .Method<&Antialiasing::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&Antialiasing::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
