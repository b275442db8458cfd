/*
 * Turns a camera's image into its displayed range, either with one blit or by adapting to the
 * scene's brightness. OnRenderImage sends types 0 to 4 straight through a fixed shader pass; type
 * 1 first bakes remapCurve into a texture. Types 5 and 6 shrink the frame step by step to one
 * texel of luminance, blend that into rt and tonemap with the result. rt carries the adapted
 * brightness from frame to frame, and CheckResources, CreateInternalRenderTexture and OnDisable
 * manage the lifetime of what is kept.
 */
#include "Scripts/Game/Effects/Tonemapping.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

#include <vector>

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::Alive;

namespace
{
// UpdateCurve counts its steps with a literal 255, so a new width has to be changed there too.
constexpr int32_t kCurveWidth = 256;
constexpr int32_t kStateHalfFloat = 2;
constexpr int32_t kStateFloat = 13;

// Pass numbers of the tonemapper shader.
constexpr int32_t kPassAdaptive = 0;
constexpr int32_t kPassLogLuminance = 1;
constexpr int32_t kPassAdapt = 2;
constexpr int32_t kPassAdaptFirst = 3;
// Passes 4 to 8 have no names here; OnRenderImage picks them through kFixedPasses.
constexpr int32_t kPassHalve = 9;
constexpr int32_t kPassAdaptiveWhite = 10;

// Skips an object that is not alive, so OnDisable may run before any of them was made.
void DestroyImmediately(Object* object)
{
    if (Alive(object))
        Object::DestroyImmediate(object, false);
}

// A null curve and a null key array both count as 0, which UpdateCurve answers with the default
// ramp.
int32_t KeyCount(AnimationCurve* curve)
{
    if (curve == nullptr)
        return 0;
    corvid::ArrayOf<Keyframe>* keys = curve->get_keys();
    return keys ? int32_t(keys->Length()) : 0;
}
} // namespace

// Largest power of two not above the request, and at least 2: 200 gives 128, 256 stays 256, and
// zero or a negative number gives 2. Comparing with half the request keeps the doubling from
// overflowing.
int32_t Tonemapping::LuminanceSize(int32_t requested)
{
    // Below 2 the chain would be empty while its first texture is drawn.
    int32_t size = 2;
    while (size <= requested / 2)
        size *= 2;
    return size;
}

bool Tonemapping::CheckResources()
{
    CheckSupportDepthHDR(false, true);
    tonemapMaterial = CheckShaderAndCreateMaterial(tonemapper, tonemapMaterial);
    // The curve texture is made when type 1 first needs it; the other types do without it.
    if (!Alive(curveTex) && type == 1)
    {
        curveTex = Texture2D::NewWithFormat(kCurveWidth, 1, int32_t(TextureFormat::ARGB32), false, true);
        corvid::Ptr<Texture2D> made = curveTex;
        made->set_filterMode(effects_detail::kFilterBilinear);
        // Clamping makes inputs beyond the last key read the last texel instead of wrapping round
        // to the dark end.
        made->set_wrapMode(int32_t(TextureWrapMode::Clamp));
        made->set_hideFlags(kEffectHideFlags);
    }
    return FinishCheck(tonemapMaterial != nullptr);
}

// Bakes the curve into curveTex as grey texels and returns the factor that maps an input in the
// curve's range to 0..1. With the default ramp the last key is at 2, so the sample points are
// stretched by 2 and the factor is 0.5. curveTex must exist, which CheckResources sees to for type
// 1.
float Tonemapping::UpdateCurve()
{
    float range = 1.0f;
    // A missing curve has no keys: it gets the default ramp like an empty one.
    if (KeyCount(remapCurve) == 0)
    {
        corvid::ArrayOf<Keyframe>* keys = corvid::NewArray<Keyframe>(2);
        (*keys)[0] = Keyframe(0.0f, 0.0f);
        (*keys)[1] = Keyframe(2.0f, 1.0f);
        remapCurve = AnimationCurve::New(keys);
    }
    // Taken after the default ramp may have been installed, since that replaces the field.
    corvid::Ptr<AnimationCurve> curve = remapCurve;
    const int32_t keyCount = KeyCount(remapCurve);
    if (keyCount > 0)
        range = curve->get_Item(keyCount - 1).get_time();
    corvid::Ptr<Texture2D> texture = curveTex;
    for (float i = 0.0f; i <= 1.0f; i += 1.0f / 255.0f)
    {
        const float c = curve->Evaluate(i * range);
        texture->SetPixel(Mathf::FloorToInt(i * 255.0f), 0, Color(c, c, c, 1.0f));
    }
    texture->ApplyAll();
    return 1.0f / range;
}

// Makes the 1x1 texture that remembers the adapted luminance. Returns true just when it was made
// now, which tells the caller that it holds no earlier value to blend with.
bool Tonemapping::CreateInternalRenderTexture()
{
    if (rt != nullptr)
        return false;
    rtFormat = SystemInfo::SupportsRenderTextureFormat(kStateFloat) ? kStateFloat : kStateHalfFloat;
    rt = RenderTexture::New(1, 1, 0, rtFormat);
    corvid::Ptr<RenderTexture>(rt)->set_hideFlags(kEffectHideFlags);
    return true;
}

void Tonemapping::OnDisable()
{
    DestroyImmediately(rt);
    // The pointer must be cleared as well: CreateInternalRenderTexture tests it against null alone
    // and would otherwise keep a destroyed texture. After enabling again, adaptation starts
    // afresh.
    rt = nullptr;
    DestroyImmediately(tonemapMaterial);
    tonemapMaterial = nullptr;
    DestroyImmediately(curveTex);
    curveTex = nullptr;
}

void Tonemapping::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    exposureAdjustment = Mathf::Max(exposureAdjustment, 0.001f);
    corvid::Ptr<Material> material = tonemapMaterial;
    corvid::String* exposure = Text(effect_names::kNameTonemapExposure);
    // Indexed by type: 0 uses pass 6, 1 uses 4, 2 uses 5, 3 uses 8 and 4 uses 7.
    static constexpr int32_t kFixedPasses[] = {6, 4, 5, 8, 7};
    if (type >= 0 && type <= 4)
    {
        if (type == 1)
        {
            material->SetFloat(Text(effect_names::kNameTonemapRangeScale), UpdateCurve());
            material->SetTexture(Text(effect_names::kNameTonemapCurve), curveTex);
        }
        else
        {
            // Type 4 gets half the exposure, so a setting of 1.5 is sent as 0.75.
            material->SetFloat(exposure, type == 4 ? exposureAdjustment * 0.5f : exposureAdjustment);
        }
        Graphics::BlitMaterialPass(source, destination, tonemapMaterial, kFixedPasses[type]);
        return;
    }

    // Has to come before the temporaries below, because it also settles the rtFormat they are
    // created with.
    const bool fresh = CreateInternalRenderTexture();
    adaptiveTextureSize = LuminanceSize(adaptiveTextureSize);
    RenderTexture* square =
        RenderTexture::GetTemporaryWithFormat(adaptiveTextureSize, adaptiveTextureSize, 0, rtFormat);
    Graphics::Blit(source, square);
    const int32_t width = corvid::Ptr<RenderTexture>(square)->get_width();
    // A square of 256 gives 8 levels with sides 128, 64 and so on down to 1. The minimum of 2 from
    // LuminanceSize gives one level, so chain[0] and chain.back() exist.
    const int32_t levels = int32_t(Mathf::Log(float(width), 2.0f));
    std::vector<RenderTexture*> chain;
    for (int32_t i = 0; i < levels; ++i)
    {
        const int32_t side = width / (1 << (i + 1));
        chain.push_back(RenderTexture::GetTemporaryWithFormat(side, side, 0, rtFormat));
    }
    // The first step both halves the square and converts it to log luminance; the rest of the
    // chain only shrinks that.
    Graphics::BlitMaterialPass(square, chain[0], tonemapMaterial, kPassLogLuminance);
    for (int32_t i = 0; i + 1 < levels; ++i)
    {
        if (type == 5)
            Graphics::Blit(chain[size_t(i)], chain[size_t(i) + 1]);
        else if (type == 6)
            Graphics::BlitMaterialPass(chain[size_t(i)], chain[size_t(i) + 1], tonemapMaterial, kPassHalve);
    }
    RenderTexture* luminance = chain.back();

    adaptionSpeed = Mathf::Max(adaptionSpeed, 0.001f);
    material->SetFloat(Text(effect_names::kNameTonemapAdaptionSpeed), adaptionSpeed);
    // The adaptation pass draws over the previous frame's value, so the old contents of rt are
    // wanted and their restore is intended.
    corvid::Ptr<RenderTexture>(rt)->MarkRestoreExpected();
    Graphics::BlitMaterialPass(luminance, rt, tonemapMaterial, fresh ? kPassAdaptFirst : kPassAdapt);

    middleGrey = Mathf::Max(middleGrey, 0.001f);
    // The white point is sent squared: white = 2 arrives as 4.
    material->SetVector(Text(effect_names::kNameTonemapHdrParams),
                        Vector4(middleGrey, middleGrey, middleGrey, white * white));
    material->SetTexture(Text(effect_names::kNameTonemapSmallTexture), rt);
    if (type == 5)
        Graphics::BlitMaterialPass(source, destination, tonemapMaterial, kPassAdaptive);
    else if (type == 6)
        Graphics::BlitMaterialPass(source, destination, tonemapMaterial, kPassAdaptiveWhite);
    else
    {
        // Reached for types below 0 or above 6. There is no early return, so the temporaries are
        // still released below.
        Debug::LogError(Text("Tonemapping: no such tonemapper type; the frame is passed on unchanged."));
        Graphics::Blit(source, destination);
    }
    // Released after the last blit. luminance is the chain's last entry and needs no release of
    // its own.
    for (RenderTexture* texture : chain)
        RenderTexture::ReleaseTemporary(texture);
    RenderTexture::ReleaseTemporary(square);
}

void RegisterTonemapping(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    // curveTex, tonemapMaterial, rt and rtFormat are registered as private because the component
    // fills them itself at run time; the public fields are its settings.
    CORVID_CLASS(image, Tonemapping, "", "Tonemapping")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Color Adjustments/Tonemapping")
        .Field("type", &Tonemapping::type)
        .Field("adaptiveTextureSize", &Tonemapping::adaptiveTextureSize)
        .Field("remapCurve", &Tonemapping::remapCurve)
        .Field("curveTex", &Tonemapping::curveTex, kFieldPrivate)
        .Field("exposureAdjustment", &Tonemapping::exposureAdjustment)
        .Field("middleGrey", &Tonemapping::middleGrey)
        .Field("white", &Tonemapping::white)
        .Field("adaptionSpeed", &Tonemapping::adaptionSpeed)
        .Field("tonemapper", &Tonemapping::tonemapper)
        .Field("tonemapMaterial", &Tonemapping::tonemapMaterial, kFieldPrivate)
        .Field("rt", &Tonemapping::rt, kFieldPrivate)
        .Field("rtFormat", &Tonemapping::rtFormat, kFieldPrivate)
        .Method<&Tonemapping::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&Tonemapping::UpdateCurve>("UpdateCurve")
        .Method<&Tonemapping::CreateInternalRenderTexture>("CreateInternalRenderTexture")
        .Method<&Tonemapping::OnDisable>("OnDisable")
        .Method<&Tonemapping::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<ImageEffectTransformsToLDR>::Get())
        .Register();
}
} // namespace OrreryEngine
