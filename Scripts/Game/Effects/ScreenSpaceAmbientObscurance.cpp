/*
 * Two camera image effects built as chains of full-screen passes: one darkens by an obscurance
 * term, the other adds light shafts from the sun. In both, OnRenderImage starts with BeginFrame
 * and leaves at once when that returns false, so the materials made by CheckResources are used
 * only past that point. Settings travel to the shaders as material properties, set just before the
 * blit that needs them. Intermediate images are pooled temporaries; each is released once the last
 * pass that reads it has been drawn. The registration function at the end describes both classes,
 * their fields and their callbacks to the script image.
 */
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
namespace scene_effects
{
using effect_names::Text;

// Obscurance passes.
constexpr int32_t kPassObscurance = 0;
constexpr int32_t kPassBlur = 1;
constexpr int32_t kPassCompose = 2;
// Pass numbers must match the order of passes in the shader assigned to aoShader. The sequence
// jumps from 2 to 4, and pass 3 is not drawn by this effect.
constexpr int32_t kPassUpsample = 4;
// Sun-shaft passes.
constexpr int32_t kPassScreenBlend = 0;
constexpr int32_t kPassRadialBlur = 1;
constexpr int32_t kPassDepthMask = 2;
constexpr int32_t kPassSkyboxMask = 3;
constexpr int32_t kPassAdd = 4;

constexpr int32_t kFormatDefault = 7;
constexpr int32_t kFormatDefaultHdr = 9;
// Turns a blur radius into an offset that does not depend on the real texture size. The default
// radius of 2.5 gives 2.5 / 768, about 0.0033.
constexpr float kShaftStep = 1.0f / 768.0f;

// The last argument asks for no depth buffer, since full-screen passes need none. The caller holds
// the texture until it passes it to ReleaseTemporary.
RenderTexture* Temporary(int32_t width, int32_t height)
{
    return RenderTexture::GetTemporaryWithDepth(width, height, 0);
}
} // namespace scene_effects

// Depth is asked for unconditionally, because the obscurance is worked out from it. FinishCheck
// receives false when no material could be made, and its answer is the result.
bool ScreenSpaceAmbientObscurance::CheckResources()
{
    CheckSupportDepth(true);
    aoMaterial = CheckShaderAndCreateMaterial(aoShader, aoMaterial);
    return FinishCheck(aoMaterial != nullptr);
}

void ScreenSpaceAmbientObscurance::OnDisable()
{
    // The effect also runs in edit mode, where Unity's delayed Destroy is not available, hence the
    // immediate form. Clearing the field afterwards makes the next CheckResources start from null
    // instead of a destroyed material.
    if (effects_detail::Alive(aoMaterial))
        Object::DestroyImmediate(aoMaterial, false);
    aoMaterial = nullptr;
}

// Draws the obscurance at reduced size, brings it to full size if needed, blurs it and composes it
// over the source. The variable obscurance always names the newest result, and the loop and the
// final pass rely on that.
void ScreenSpaceAmbientObscurance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    using scene_effects::Temporary;
    using scene_effects::Text;
    corvid::Ptr<Camera> camera = OwnCamera();
    corvid::Ptr<Material> material = aoMaterial;
    const Matrix4x4 projection = camera->get_projectionMatrix();
    const Matrix4x4 inverse = projection.get_inverse();
    const float* p = projection.Elements();
    // Scale in x and y, offset in z and w, for going from a pixel to a view-space slope. With p[2]
    // at 0, a width of 1000 and p[0] of 2 give x = -0.001 and z = 0.5, so x * pixel + z runs from
    // 0.5 at pixel 0 to -0.5 at pixel 1000.
    const Vector4 projectionInfo(-2.0f / (float(Screen::get_width()) * p[0]),
                                 -2.0f / (float(Screen::get_height()) * p[5]), (1.0f - p[2]) / p[0],
                                 (1.0f + p[6]) / p[5]);
    material->SetVector(Text(effect_names::kNameAoProjectionInfo), projectionInfo);
    material->SetMatrix(Text(effect_names::kNameAoInverseProjection), inverse);
    material->SetTexture(Text(effect_names::kNameAoRandom), randomTexture);
    material->SetFloat(Text(effect_names::kNameAoRadius), radius);
    material->SetFloat(Text(effect_names::kNameAoRadiusSquared), radius * radius);
    material->SetFloat(Text(effect_names::kNameAoIntensity), intensity);
    material->SetFloat(Text(effect_names::kNameAoBlurDistance), blurFilterDistance);

    corvid::Ptr<RenderTexture> src = source;
    const int32_t width = src->get_width();
    const int32_t height = src->get_height();
    // Script shifts use the low five bits of the count.
    const int32_t shift = downsample & 31;
    // A 1920x1080 source with downsample 1 gives 960x540 here; 0 keeps the full size.
    RenderTexture* obscurance = Temporary(width >> shift, height >> shift);
    Graphics::BlitMaterialPass(source, obscurance, material.Get(), scene_effects::kPassObscurance);
    // The blur textures below are full size, so a reduced result is enlarged first. With
    // downsample at 0 the first texture already has the right size and this pass is skipped.
    if (downsample > 0)
    {
        RenderTexture* full = Temporary(width, height);
        Graphics::BlitMaterialPass(obscurance, full, material.Get(), scene_effects::kPassUpsample);
        RenderTexture::ReleaseTemporary(obscurance);
        obscurance = full;
    }
    corvid::String* axis = Text(effect_names::kNameAoAxis);
    // Each turn blurs once across and once down, so two iterations draw four passes. With a count
    // of 0 or less the unblurred obscurance goes straight to the compose pass.
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        // The same pass serves both directions, so the axis has to be set before each blit.
        material->SetVector(axis, Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        RenderTexture* across = Temporary(width, height);
        Graphics::BlitMaterialPass(obscurance, across, material.Get(), scene_effects::kPassBlur);
        RenderTexture::ReleaseTemporary(obscurance);
        material->SetVector(axis, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        // The pool may return the texture released just above. Its content has already been read
        // into across, so overwriting it loses nothing.
        obscurance = Temporary(width, height);
        Graphics::BlitMaterialPass(across, obscurance, material.Get(), scene_effects::kPassBlur);
        RenderTexture::ReleaseTemporary(across);
    }
    material->SetTexture(Text(effect_names::kNameAoTexture), obscurance);
    // Source is the blit's input and the obscurance is read through the material, so the texture
    // may be released only after this draw.
    Graphics::BlitMaterialPass(source, destination, material.Get(), scene_effects::kPassCompose);
    RenderTexture::ReleaseTemporary(obscurance);
}

// Both materials are required, the second one for the border drawn on the mask. Depth support is
// asked for only when the mask is made from depth.
bool SunShafts::CheckResources()
{
    CheckSupportDepth(useDepthTexture);
    sunShaftsMaterial = CheckShaderAndCreateMaterial(sunShaftsShader, sunShaftsMaterial);
    simpleClearMaterial = CheckShaderAndCreateMaterial(simpleClearShader, simpleClearMaterial);
    return FinishCheck(sunShaftsMaterial != nullptr && simpleClearMaterial != nullptr);
}

// Builds a mask of bright areas in a reduced texture, blurs it repeatedly around the sun's
// viewport position, then combines it with the source.
void SunShafts::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    using scene_effects::Temporary;
    using scene_effects::Text;
    corvid::Ptr<Camera> camera = OwnCamera();
    // The depth bit is or-ed in, so modes that other effects have requested on this camera stay
    // set.
    if (useDepthTexture)
        camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));

    // Without a sun transform the shafts start from the middle of the screen. Its z of 0 still
    // passes the test for a sun in front of the camera.
    Vector3 sun(0.5f, 0.5f, 0.0f);
    if (effects_detail::Alive(sunTransform))
        sun = camera->WorldToViewportPoint(sunTransform->get_position());

    // For a 1920x1080 source, resolution 1 gives 960x540, 2 gives 1920x1080 and 0 gives 480x270.
    const int32_t divider = resolution == 1 ? 2 : (resolution == 2 ? 1 : 4);
    corvid::Ptr<RenderTexture> src = source;
    const int32_t rw = src->get_width() / divider;
    const int32_t rh = src->get_height() / divider;
    RenderTexture* shafts = Temporary(rw, rh);

    corvid::Ptr<Material> material = sunShaftsMaterial;
    corvid::String* blurRadius = Text(effect_names::kNameShaftBlurRadius);
    corvid::String* sunPosition = Text(effect_names::kNameShaftSunPosition);
    // The mask pass gets the plain radius, 2.5 by default. The radial blur reads the same property
    // in far smaller units, so it is set again before the loop.
    material->SetVector(blurRadius, Vector4(1.0f, 1.0f, 0.0f, 0.0f) * sunShaftBlurRadius);
    material->SetVector(sunPosition, Vector4(sun.x, sun.y, sun.z, maxRadius));
    material->SetVector(Text(effect_names::kNameShaftThreshold),
                        Vector4(sunThreshold.r, sunThreshold.g, sunThreshold.b, sunThreshold.a));

    if (useDepthTexture)
        Graphics::BlitMaterialPass(source, shafts, material.Get(), scene_effects::kPassDepthMask);
    else
    {
        // The sky is rendered in an HDR format when the camera uses HDR, so its values are not cut
        // off at 1 before the mask pass compares them with the frame.
        const int32_t format = camera->get_hdr() ? scene_effects::kFormatDefaultHdr : scene_effects::kFormatDefault;
        RenderTexture* sky = RenderTexture::GetTemporaryWithFormat(src->get_width(), src->get_height(), 0, format);
        // ClearWithSkybox draws into the active target, so the sky texture must be made active
        // first.
        RenderTexture::set_active(sky);
        GL::ClearWithSkybox(false, camera.Get());
        material->SetTexture(Text(effect_names::kNameShaftSkybox), sky);
        Graphics::BlitMaterialPass(source, shafts, material.Get(), scene_effects::kPassSkyboxMask);
        RenderTexture::ReleaseTemporary(sky);
    }
    // Has to come before the first radial blur, which would otherwise read the mask without its
    // border.
    DrawBorder(shafts, simpleClearMaterial);

    // The clamped count is written back to the field: a setting of 0 becomes 1 and 9 becomes 4.
    radialBlurIterations = Mathf::ClampInt(radialBlurIterations, 1, 4);
    float offset = sunShaftBlurRadius * scene_effects::kShaftStep;
    material->SetVector(blurRadius, Vector4(offset, offset, 0.0f, 0.0f));
    material->SetVector(sunPosition, Vector4(sun.x, sun.y, sun.z, maxRadius));
    // Each turn blurs twice and widens the offset after each blur. In units of radius *
    // kShaftStep, two iterations blur with 1, 6, 12 and 18; the 24 set at the end of the last turn
    // drives no further blur.
    for (int32_t i = 0; i < radialBlurIterations; ++i)
    {
        RenderTexture* blurred = Temporary(rw, rh);
        Graphics::BlitMaterialPass(shafts, blurred, material.Get(), scene_effects::kPassRadialBlur);
        RenderTexture::ReleaseTemporary(shafts);
        offset = sunShaftBlurRadius * (float(i * 2 + 1) * 6.0f) * scene_effects::kShaftStep;
        material->SetVector(blurRadius, Vector4(offset, offset, 0.0f, 0.0f));
        shafts = Temporary(rw, rh);
        Graphics::BlitMaterialPass(blurred, shafts, material.Get(), scene_effects::kPassRadialBlur);
        RenderTexture::ReleaseTemporary(blurred);
        offset = sunShaftBlurRadius * (float(i * 2 + 2) * 6.0f) * scene_effects::kShaftStep;
        material->SetVector(blurRadius, Vector4(offset, offset, 0.0f, 0.0f));
    }

    // A sun behind the camera casts no shafts.
    const Color colour = sun.z >= 0.0f ? sunColor * sunShaftIntensity : Color(0.0f, 0.0f, 0.0f, 0.0f);
    // With a sun behind the camera the colour is all zero, yet the final pass is still drawn
    // because the destination has to receive the frame.
    material->SetVector(Text(effect_names::kNameShaftColour), Vector4(colour.r, colour.g, colour.b, colour.a));
    material->SetTexture(Text(effect_names::kNameShaftColourBuffer), shafts);
    // Only 0 selects the screen blend; any other value adds.
    Graphics::BlitMaterialPass(source, destination, material.Get(),
                               screenBlendMode == 0 ? scene_effects::kPassScreenBlend : scene_effects::kPassAdd);
    RenderTexture::ReleaseTemporary(shafts);
}

// Field and method names are given as strings and are what the script side looks up, so renaming a
// C++ member does not rename them.
void RegisterDepthSceneEffects(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using A = ScreenSpaceAmbientObscurance;
    // ImageEffectOpaque follows OnRenderImage, the method it marks, and makes Unity run it before
    // transparent objects are drawn. The material is registered as private because CheckResources
    // creates it.
    CORVID_CLASS(image, ScreenSpaceAmbientObscurance, "", "ScreenSpaceAmbientObscurance")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Rendering/Screen Space Ambient Obscurance")
        .Field("intensity", &A::intensity)
        .Field("radius", &A::radius)
        .Field("blurIterations", &A::blurIterations)
        .Field("blurFilterDistance", &A::blurFilterDistance)
        .Field("downsample", &A::downsample)
        .Field("randomTexture", &A::randomTexture)
        .Field("aoShader", &A::aoShader)
        .Field("aoMaterial", &A::aoMaterial, kFieldPrivate)
        .Method<&A::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&A::OnDisable>("OnDisable")
        .Method<&A::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<ImageEffectOpaque>::Get())
        .Register();

    using S = SunShafts;
    // OnRenderImage has no opaque mark here, so the shafts are drawn after transparent objects as
    // well.
    CORVID_CLASS(image, SunShafts, "", "SunShafts")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Rendering/Sun Shafts")
        .Field("resolution", &S::resolution)
        .Field("screenBlendMode", &S::screenBlendMode)
        .Field("sunTransform", &S::sunTransform)
        .Field("radialBlurIterations", &S::radialBlurIterations)
        .Field("sunColor", &S::sunColor)
        .Field("sunThreshold", &S::sunThreshold)
        .Field("sunShaftBlurRadius", &S::sunShaftBlurRadius)
        .Field("sunShaftIntensity", &S::sunShaftIntensity)
        .Field("maxRadius", &S::maxRadius)
        .Field("useDepthTexture", &S::useDepthTexture)
        .Field("sunShaftsShader", &S::sunShaftsShader)
        .Field("sunShaftsMaterial", &S::sunShaftsMaterial, kFieldPrivate)
        .Field("simpleClearShader", &S::simpleClearShader)
        .Field("simpleClearMaterial", &S::simpleClearMaterial, kFieldPrivate)
        .Method<&S::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&S::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
